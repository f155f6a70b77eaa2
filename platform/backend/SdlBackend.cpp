#include "platform/backend/SdlBackend.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/backend/KeyMap.h"
#include "platform/backend/X11Desktop.h"
#include "platform/backend/X11Present.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/RunCounters.h"

namespace plat::backend {

namespace {

using Clock = LayerClock;
// A window is presented at most once a display frame (60 a second).
constexpr Clock::duration kFrame = std::chrono::microseconds(16667);
// More changed rectangles than this in one frame go as their bounding box.
constexpr size_t kMaxPendingRects = 24;
// The longest keys typed with a mouse button down wait for that button's
// press, where neither the press nor a sign of the button up comes (a
// window manager that has stopped answering): a last resort.
constexpr Clock::duration kKeyHoldLimit = std::chrono::seconds(5);
// How long X's connection may go unread while the driving thread, whose waits
// watch it, is too busy to wait.
constexpr Clock::duration kUnwatchedRead = std::chrono::milliseconds(10);

// A mouse button's bit in X's state of the pointer (Button1Mask...).
unsigned ButtonBit(MouseButton button) {
  switch (button) {
    case MouseButton::Left:
      return 0x100;
    case MouseButton::Middle:
      return 0x200;
    case MouseButton::Right:
      return 0x400;
    default:
      return 0;
  }
}

}  // namespace

struct SdlBackend::Window {
  explicit Window(const RECT& r) : rect(r), backing(r.right - r.left, r.bottom - r.top) {}
  ~Window() {
    if (sdl) SDL_DestroyWindow(sdl);
  }
  RECT rect;
  BackingSurface backing;
  // The shape the layer gave, in window coordinates; none: a plain
  // rectangle, as is one that covered the whole window when it was given.
  std::optional<std::vector<RECT>> shape;
  bool shaped = false;  // the X window has a shape of its own now
  SDL_Window* sdl = nullptr;
  // Surface rectangles changed since the window was last presented, held
  // until its next frame is due; `pending_all` asks for the whole surface.
  std::vector<RECT> pending;
  bool pending_all = true;
  // Moves of what the screen shows, in order, done before `pending` is put.
  std::vector<x11::ShmPresenter::Move> moves;
  Clock::time_point next_frame{};    // the earliest the window is presented again
  bool hidden_as_minimized = false;  // minimised without a window manager
  bool minimized_unowned = false;    // minimised under a window manager without its owner's name
  bool visible = false;
  bool topmost = false;
  bool popup = false;
  HWND focus_return = nullptr;  // a popup: the window that had the keyboard when it showed
  HWND owner = nullptr;
  bool modal = false;
  uint64_t raised = 0;   // when it last went to the top
  bool restate = false;  // shown under a window manager: states asked again once it draws
  // A window shown is kept off the screen until it has painted whole or
  // kMapWait has passed (map_by), counted from when its thread next serves
  // its messages.
  enum class MapWait {
    kNone,          // not waiting: on the screen or hidden, as `visible` says
    kForItsThread,  // shown; its time starts when its thread next serves its messages
    kForPicture,    // shown; on the screen at its first whole picture, or at map_by
  };
  MapWait map_wait = MapWait::kNone;
  Clock::time_point map_by{};
  bool MapPending() const { return map_wait != MapWait::kNone; }
  bool raise_on_map = false;      // raised while it waited
  bool activation_asked = false;  // made active (the manager asked), and without the keyboard yet
  // Maximised at the layer's request: the rectangle the manager gives back on restore.
  bool maximize_asked = false;
  RECT restore_rect;
  // Mapped while the manager was yet to give it the maximised size its
  // picture has: nothing shows until the window has that size or until
  // size_by, as a picture cut to the smaller window looks broken.
  bool awaits_size = false;
  Clock::time_point size_by{};
  // Presents without a round trip where X shares memory; SDL's surface otherwise.
  std::unique_ptr<x11::ShmPresenter> presenter;
  bool shm_refused = false;
};

struct SdlThunks {
  static SDL_HitTestResult SDLCALL HitTest(SDL_Window* window, const SDL_Point* point, void* self) {
    switch (DragActionForHit(
        static_cast<SdlBackend*>(self)->HitTest(SDL_GetWindowID(window), point->x, point->y))) {
      case DragAction::Move:
        return SDL_HITTEST_DRAGGABLE;
      case DragAction::Left:
        return SDL_HITTEST_RESIZE_LEFT;
      case DragAction::Right:
        return SDL_HITTEST_RESIZE_RIGHT;
      case DragAction::Top:
        return SDL_HITTEST_RESIZE_TOP;
      case DragAction::TopLeft:
        return SDL_HITTEST_RESIZE_TOPLEFT;
      case DragAction::TopRight:
        return SDL_HITTEST_RESIZE_TOPRIGHT;
      case DragAction::Bottom:
        return SDL_HITTEST_RESIZE_BOTTOM;
      case DragAction::BottomLeft:
        return SDL_HITTEST_RESIZE_BOTTOMLEFT;
      case DragAction::BottomRight:
        return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
      case DragAction::None:
        break;
    }
    return SDL_HITTEST_NORMAL;
  }
};

namespace {

SDL_SystemCursor SystemCursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::Arrow:
      return SDL_SYSTEM_CURSOR_ARROW;
    case CursorShape::IBeam:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorShape::Wait:
      return SDL_SYSTEM_CURSOR_WAIT;
    case CursorShape::AppStarting:
      return SDL_SYSTEM_CURSOR_WAITARROW;
    case CursorShape::Cross:
      return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorShape::SizeNWSE:
      return SDL_SYSTEM_CURSOR_SIZENWSE;
    case CursorShape::SizeNESW:
      return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorShape::SizeWE:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorShape::SizeNS:
      return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorShape::SizeAll:
      return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorShape::No:
      return SDL_SYSTEM_CURSOR_NO;
    case CursorShape::Hand:
      return SDL_SYSTEM_CURSOR_HAND;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

MouseButton ButtonFromSdl(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return MouseButton::Left;
    case SDL_BUTTON_RIGHT:
      return MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::Middle;
    case SDL_BUTTON_X1:
      return MouseButton::X1;
    case SDL_BUTTON_X2:
      return MouseButton::X2;
    default:
      return MouseButton::None;
  }
}

UINT HeldKeys() {
  const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
  const SDL_Keymod mod = SDL_GetModState();
  UINT keys = 0;
  if (buttons & SDL_BUTTON_LMASK) keys |= kMkLButton;
  if (buttons & SDL_BUTTON_RMASK) keys |= kMkRButton;
  if (buttons & SDL_BUTTON_MMASK) keys |= kMkMButton;
  if (buttons & SDL_BUTTON_X1MASK) keys |= kMkXButton1;
  if (buttons & SDL_BUTTON_X2MASK) keys |= kMkXButton2;
  if (mod & KMOD_SHIFT) keys |= kMkShift;
  if (mod & KMOD_CTRL) keys |= kMkControl;
  return keys;
}

bool AltHeld() { return (SDL_GetModState() & KMOD_ALT) != 0; }

SDL_Rect ToSdl(const RECT& r) { return SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; }

bool EnvSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

struct VideoState {
  bool ready = false;
  std::string error;
};

// SDL's video is one per process and is started once: every backend instance
// shares it, and it stays up to the end, as do the X libraries it loads.
const VideoState& Video() {
  static VideoState state;
  static std::once_flag once;
  std::call_once(once, [] {
    // The layer decides about capture, signals and quitting; SDL is not to.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The layer draws every pixel itself: the window surface puts them on the
    // screen through shared memory. SDL would otherwise back it with a GL
    // texture (a software rasteriser on most desktops without a GPU driver),
    // which costs a third of a second a window, most of the time a frame
    // takes and tens of megabytes.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // With no X display, no Wayland display and no runtime folder to find one
    // in, nothing can open; asking SDL anyway has the Wayland client library
    // print an "error:" line on a run that goes on fine without windows.
    if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY") && !EnvSet("XDG_RUNTIME_DIR") &&
        !EnvSet("SDL_VIDEODRIVER")) {
      state.error = "the display could not be opened: DISPLAY and WAYLAND_DISPLAY are not set";
      return;
    }
    // The windows are X windows: with an X display named and no Wayland one,
    // SDL is asked for that driver alone, so a display that does not answer
    // fails here rather than falling through to drivers that show nothing.
    const bool x_only = EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY") && !EnvSet("SDL_VIDEODRIVER");
    if (x_only) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      state.error = std::string("the display could not be opened: ") +
                    (x_only ? std::string("no X server answers at DISPLAY=") + std::getenv("DISPLAY") + " (" +
                                  SDL_GetError() + ")"
                            : std::string(SDL_GetError()));
      return;
    }
    // Where no display answers, SDL falls back to drivers that show nothing;
    // the program would then run unseen for ever. Only asked for by name are
    // they taken (the headless backend is the way to run without a screen).
    if (const char* driver = SDL_GetCurrentVideoDriver();
        driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !EnvSet("SDL_VIDEODRIVER")) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      const char* display = std::getenv("DISPLAY");
      const char* wayland = std::getenv("WAYLAND_DISPLAY");
      state.error = std::string("the display could not be opened: no display answers at ") +
                    (display && *display ? std::string("DISPLAY=") + display : std::string()) +
                    (display && *display && wayland && *wayland ? " or " : "") +
                    (wayland && *wayland ? std::string("WAYLAND_DISPLAY=") + wayland : std::string()) +
                    (!(display && *display) && !(wayland && *wayland) ? "the session's runtime folder" : "");
      return;
    }
    // SDL's own handler ends the process on the first X error, even one about
    // a window that has just gone.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::strcmp(driver, "x11") == 0) {
      x11::InstallErrorHandlers();
      // The X events themselves come too: a key's event tells which mouse
      // buttons were down when it was typed (see HoldKeyIfWaiting).
      SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    state.ready = true;
  });
  return state;
}

}  // namespace

// Other threads wake the loop through an eventfd rather than an SDL event:
// SDL wakes a waiting loop by sending an X event to one of its windows, which
// may be a menu that the loop destroys before the event arrives.
SdlBackend::SdlBackend() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SdlBackend::~SdlBackend() {
  windows_.clear();
  if (custom_cursor_) SDL_FreeCursor(custom_cursor_);
  for (auto& [shape, cursor] : system_cursors_) SDL_FreeCursor(cursor);
  if (wake_fd_ >= 0) close(wake_fd_);
}

bool SdlBackend::Start() {
  if (started_) return video_ready_;
  started_ = true;
  const VideoState& video = Video();
  if (!video.ready) {
    error_ = video.error;
    return false;
  }
  video_ready_ = true;
  return true;
}

bool SdlBackend::Ready(std::string* error) {
  const bool ready = Start();
  if (!ready && error) *error = error_;
  return ready;
}

SdlBackend::Window* SdlBackend::Find(HWND window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.get();
}

const SdlBackend::Window* SdlBackend::Find(HWND window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.get();
}

SdlBackend::Window* SdlBackend::FindById(uint32_t id) {
  for (auto& [hwnd, w] : windows_)
    if (SDL_GetWindowID(w->sdl) == id) return w.get();
  return nullptr;
}

bool SdlBackend::OpenWindow(HWND window, const WindowParams& params) {
  if (!Start() || !window || Find(window)) return false;
  auto w = std::make_unique<Window>(FitWindowRect(params.rect));
  Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE;
  flags |= params.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (params.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  // SDL takes at most one window type; a popup (menus, drop-down lists) wins.
  if (params.popup)
    flags |= SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_POPUP_MENU;
  else if (params.tool_window)
    flags |= SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY;
  const SDL_Rect r = ToSdl(w->rect);
  w->visible = params.visible;
  w->topmost = params.topmost;
  w->popup = params.popup;
  w->raised = ++raise_serial_;
  w->sdl = SDL_CreateWindow(params.title.c_str(), r.x, r.y, r.w, r.h, flags);
  if (!w->sdl) {
    error_ = std::string("a window could not be made: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowHitTest(w->sdl, &SdlThunks::HitTest, this);
  x11::SetClassHint(w->sdl);
  x11::SetTitle(w->sdl, params.title);
  if (x_fd_ < 0) x_fd_ = x11::ConnectionFd(w->sdl);
  windows_[window] = std::move(w);
  return true;
}

void SdlBackend::CloseWindow(HWND window) {
  if (capture_ == window) SetCapture(nullptr);
  // A popup that goes while shown gives the keyboard back as when it hides.
  if (Window* w = Find(window); w && w->popup && w->visible) Show(window, false);
  windows_.erase(window);
  if (windows_.empty()) x_fd_ = -1;
}

bool SdlBackend::IsOpen(HWND window) const { return Find(window) != nullptr; }

bool SdlBackend::SetWindowRect(HWND window, const RECT& rect) {
  Window* w = Find(window);
  if (!w) return false;
  const RECT old = w->rect;
  w->rect = FitWindowRect(rect);
  const SDL_Rect r = ToSdl(w->rect);
  SDL_SetWindowPosition(w->sdl, r.x, r.y);
  SDL_SetWindowSize(w->sdl, r.w, r.h);
  w->backing.Resize(r.w, r.h);
  if (r.w != old.right - old.left || r.h != old.bottom - old.top) ApplyShape(*w);
  return true;
}

std::optional<RECT> SdlBackend::WindowRect(HWND window) const {
  const Window* w = Find(window);
  if (!w) return std::nullopt;
  return w->rect;
}

bool SdlBackend::Show(HWND window, bool visible) {
  Window* w = Find(window);
  if (!w) return false;
  if (visible && !w->visible && !w->popup) {
    // Off the screen until its picture is whole: a window that shows black
    // boxes or an unskinned face for a moment looks broken.
    w->visible = true;
    w->map_wait = Window::MapWait::kForItsThread;
    return true;
  }
  if (visible && w->MapPending()) return true;
  if (!visible && w->MapPending()) {
    // Hidden before it was ever on the screen.
    w->map_wait = Window::MapWait::kNone;
    w->raise_on_map = false;
    w->visible = false;
    return true;
  }
  return ShowNow(*w, visible);
}

void SdlBackend::ShowPainted(HWND window) {
  if (Window* w = Find(window); w && w->MapPending()) Map(*w);
}

void SdlBackend::Map(Window& w) {
  w.map_wait = Window::MapWait::kNone;
  w.visible = false;
  if (w.maximize_asked) {
    int width = 0, height = 0;
    SDL_GetWindowSize(w.sdl, &width, &height);
    w.awaits_size = width != w.backing.width() || height != w.backing.height();
    w.size_by = Clock::now() + kMapWait;
  }
  // The picture goes under the window first, and the server shows it with
  // the map: the window's first frame is whole, however long its thread
  // takes to present it after the map.
  if (x11::ShmPresenter* presenter = Presenter(w)) {
    int width = 0, height = 0;
    SDL_GetWindowSize(w.sdl, &width, &height);
    presenter->PutUnder(w.backing.view(), width, height);
  }
  ShowNow(w, true);
  // The picture goes with it, whole.
  w.pending.clear();
  w.pending_all = true;
  Flush(w);
  if (std::exchange(w.raise_on_map, false)) {
    for (auto& [hwnd, other] : windows_)
      if (other.get() == &w) Raise(hwnd);
  }
}

bool SdlBackend::ShowNow(Window& window, bool visible) {
  Window* w = &window;
  // Without a window manager SDL gives the keyboard to every window it shows;
  // a menu or a drop-down list must leave it where it was, and nobody gives it
  // back when the popup goes: the window that had it gets it again.
  SDL_Window* focus_before = visible && w->popup ? SDL_GetKeyboardFocus() : nullptr;
  if (visible && w->popup && !w->visible) {
    w->focus_return = nullptr;
    for (auto& [hwnd, other] : windows_)
      if (other.get() != w && other->visible && x11::HasInputFocus(other->sdl)) w->focus_return = hwnd;
  }
  if (visible && !w->visible && !w->popup && WindowManager()) {
    // Shown for what the user just did: the window manager lets it take the focus.
    x11::SetUserTime(w->sdl, user_time_);
  }
  if (visible && !w->visible) {
    // The window manager dropped the states when the window was hidden last.
    x11::SetWmState(w->sdl, x11::WmState::kAbove, WantsAbove(*w));
    x11::SetWmState(w->sdl, x11::WmState::kModal, w->modal);
  }
  // The window with the focus goes while another was made active (a dialog
  // closed, its owner active again): that one is to have the keyboard.
  HWND heir = nullptr;
  if (!visible && w->visible && !w->popup && x11::HasInputFocus(w->sdl))
    for (auto& [hwnd, other] : windows_)
      if (other.get() != w && other->activation_asked && other->visible && !other->hidden_as_minimized)
        heir = hwnd;
  // A window manager that hears of the window gone before it has taken the
  // focus on may give it to a window of its own choice: the heir is asked for
  // again then (see SDL_WINDOWEVENT_FOCUS_GAINED).
  if (heir && WindowManager()) refocus_after_hide_ = heir;
  visible ? SDL_ShowWindow(w->sdl) : SDL_HideWindow(w->sdl);
  // Without one, nobody else gives it the keyboard.
  if (const Window* h = heir && !WindowManager() ? Find(heir) : nullptr) SDL_SetWindowInputFocus(h->sdl);
  if (visible && !w->visible && WindowManager()) {
    // A window manager behind with its events may take the window in again
    // before it has finished dropping it, and with it the states set above:
    // now that the window is mapped, the states are asked for once more.
    RestateWmStates(*w);
    w->restate = true;
  }
  if (focus_before && focus_before != w->sdl && SDL_GetKeyboardFocus() == w->sdl)
    SDL_SetWindowInputFocus(focus_before);
  if (!visible && w->popup && w->visible && !WindowManager()) {
    const Window* back = Find(std::exchange(w->focus_return, nullptr));
    if (back && back->visible && !back->hidden_as_minimized) SDL_SetWindowInputFocus(back->sdl);
  }
  if (visible && !w->visible) w->raised = ++raise_serial_;
  w->visible = visible;
  if (visible) KeepBands();
  return true;
}

bool SdlBackend::Raise(HWND window) {
  Window* w = Find(window);
  if (!w) return false;
  if (w->MapPending()) {
    w->raise_on_map = true;
    return true;
  }
  if (WindowManager() && !w->popup) {
    // The window manager raises and focuses; it is asked with the time of the
    // user's input that led here, so that it does not take it for a program
    // stealing the focus.
    if (w->visible && !w->hidden_as_minimized) {
      SDL_Window* current = nullptr;
      for (auto& [hwnd, other] : windows_)
        if (other.get() != w && other->visible && x11::HasInputFocus(other->sdl)) current = other->sdl;
      x11::RequestActivation(w->sdl, user_time_, current);
      w->activation_asked = true;
    }
  } else {
    SDL_RaiseWindow(w->sdl);
    // Made active without the keyboard: it takes it once the window that has
    // it goes (see ShowNow).
    if (!w->popup) w->activation_asked = true;
  }
  w->raised = ++raise_serial_;
  KeepBands();
  return true;
}

bool SdlBackend::WindowManager() {
  const uint32_t now = SDL_GetTicks();
  if (wm_known_ && now - wm_checked_ms_ < 1000) return wm_running_;
  for (auto& [hwnd, w] : windows_) {
    wm_running_ = x11::WindowManagerRunning(w->sdl);
    wm_known_ = true;
    wm_checked_ms_ = now;
    break;
  }
  return wm_running_;
}

void SdlBackend::KeepBands() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0 || WindowManager()) return;
  // 1: stay-on-top windows and what they own; 2: popups, above everything.
  auto band = [&](const Window& w) {
    if (w.popup) return 2;
    return WantsAbove(w) ? 1 : 0;
  };
  std::vector<std::pair<std::pair<int, uint64_t>, SDL_Window*>> above;
  for (auto& [hwnd, w] : windows_)
    if (w->visible && !w->hidden_as_minimized)
      if (const int b = band(*w); b > 0) above.push_back({{b, w->raised}, w->sdl});
  std::sort(above.begin(), above.end());
  for (auto& [key, sdl] : above) x11::RaiseWindow(sdl);
}

bool SdlBackend::Minimize(HWND window) {
  Window* w = Find(window);
  if (!w) return false;
  if (w->MapPending()) Map(*w);
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0 && !WindowManager()) {
    // Only a window manager iconifies; without one the window is taken off
    // the screen until it is restored.
    SDL_HideWindow(w->sdl);
    w->hidden_as_minimized = true;
    return true;
  }
  // A window manager may minimise an owned window's whole family with it
  // (openbox does): the window goes alone, without its owner's name, which
  // it takes again once it is back (see SDL_WINDOWEVENT_SHOWN).
  if (w->owner && WindowManager()) {
    x11::SetTransientFor(w->sdl, nullptr);
    w->minimized_unowned = true;
  }
  SDL_MinimizeWindow(w->sdl);
  return true;
}

void SdlBackend::OwnAgain(Window& w) {
  if (!std::exchange(w.minimized_unowned, false)) return;
  if (const Window* owner = w.owner ? Find(w.owner) : nullptr) x11::SetTransientFor(w.sdl, owner->sdl);
}

bool SdlBackend::Maximize(HWND window) {
  Window* w = Find(window);
  if (!w) return false;
  if (WindowManager() && !w->maximize_asked) {
    // The manager will fill the work area with the window; the surface takes
    // that size now, so that what is drawn meanwhile shows whole.
    w->maximize_asked = true;
    w->restore_rect = w->rect;
    const RECT area = WorkAreaOf(window);
    if (area.right > area.left && area.bottom > area.top) {
      w->rect = FitWindowRect(area);
      w->backing.Resize(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
      w->pending_all = true;
      ApplyShape(*w);
    }
  }
  SDL_MaximizeWindow(w->sdl);
  return true;
}

bool SdlBackend::DesktopMaximized(HWND window) {
  Window* w = Find(window);
  return w && WindowManager() && x11::Maximized(w->sdl);
}

void SdlBackend::NoteUserInput(Window& w) {
  // The user's own choice of window wins over one the layer asked for.
  refocus_after_hide_ = nullptr;
  if (const unsigned long time = x11::UserTime(w.sdl)) user_time_ = time;
}

bool SdlBackend::Restore(HWND window) {
  Window* w = Find(window);
  if (!w) return false;
  if (w->hidden_as_minimized) {
    w->hidden_as_minimized = false;
    SDL_ShowWindow(w->sdl);
    return true;
  }
  if (WindowManager() && w->maximize_asked) {
    // The manager puts the window back where it was before it was maximised.
    w->maximize_asked = false;
    w->rect = w->restore_rect;
    w->backing.Resize(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
    w->pending_all = true;
    ApplyShape(*w);
  }
  SDL_RestoreWindow(w->sdl);
  return true;
}

bool SdlBackend::SetTitle(HWND window, const std::string& title) {
  Window* w = Find(window);
  if (!w) return false;
  SDL_SetWindowTitle(w->sdl, title.c_str());
  x11::SetTitle(w->sdl, title);
  return true;
}

bool SdlBackend::StaysOnTop(const Window& w) const {
  const Window* at = &w;
  for (int depth = 0; at && depth < 8; ++depth, at = at->owner ? Find(at->owner) : nullptr)
    if (at->topmost) return true;
  return false;
}

bool SdlBackend::WantsAbove(const Window& w) const {
  if (StaysOnTop(w)) return true;
  // A window that belongs with another goes above the stay-on-top windows
  // that belong with that one too, and a modal one above all of the
  // program's: in the layer below theirs it would hold the keys unseen.
  if (!w.owner) return false;
  return std::any_of(windows_.begin(), windows_.end(), [&](const auto& entry) {
    const Window& other = *entry.second;
    return &other != &w && other.visible && !other.hidden_as_minimized && !other.popup &&
           (w.modal || other.owner == w.owner) && StaysOnTop(other);
  });
}

void SdlBackend::RestateWmStates(Window& w) {
  if (WantsAbove(w)) x11::SetWmState(w.sdl, x11::WmState::kAbove, true);
  if (w.modal) x11::SetWmState(w.sdl, x11::WmState::kModal, true);
}

void SdlBackend::ApplyAbove(Window& w) {
  const bool above = WantsAbove(w);
  const bool now = (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_ALWAYS_ON_TOP) != 0;
  if (above != now) SDL_SetWindowAlwaysOnTop(w.sdl, above ? SDL_TRUE : SDL_FALSE);
}

bool SdlBackend::SetOwner(HWND window, HWND owner, bool modal) {
  Window* w = Find(window);
  if (!w) return false;
  const Window* o = owner != window ? Find(owner) : nullptr;
  w->owner = o ? owner : nullptr;
  w->modal = modal && o;
  if (!w->minimized_unowned) x11::SetTransientFor(w->sdl, o ? o->sdl : nullptr);
  // A window that belongs with a stay-on-top window stays on top with it, as
  // a window manager keeps transients in their own layer only. SDL rewrites
  // the whole state of a hidden window for that, so the modal state follows.
  ApplyAbove(*w);
  x11::SetWmState(w->sdl, x11::WmState::kModal, w->modal);
  return true;
}

bool SdlBackend::SetTopmost(HWND window, bool topmost) {
  Window* w = Find(window);
  if (!w) return false;
  w->topmost = topmost;
  ApplyAbove(*w);
  return true;
}

Surface* SdlBackend::WindowSurface(HWND window) {
  Window* w = Find(window);
  return w ? w->backing.surface() : nullptr;
}

std::vector<RECT> SdlBackend::DueRects(const Window& w, int width, int height) {
  std::vector<RECT> rects;
  if (w.pending_all) {
    rects.push_back(RECT{0, 0, width, height});
  } else {
    rects.reserve(w.pending.size());
    for (const RECT& r : w.pending)
      if (const RECT c = ClipRect(r, width, height); !IsEmpty(c)) rects.push_back(c);
  }
  return rects;
}

x11::ShmPresenter* SdlBackend::Presenter(Window& w) {
  if (w.shm_refused) return nullptr;
  if (!w.presenter || w.presenter->Target() != w.sdl) {
    w.presenter = x11::ShmPresenter::Open(w.sdl);
    w.shm_refused = !w.presenter;
  }
  return w.presenter.get();
}

bool SdlBackend::FlushShared(Window& w) {
  if (!Presenter(w)) return false;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(w.sdl, &width, &height);
  const Surface& s = w.backing.view();
  const std::vector<RECT> rects = DueRects(w, std::min(width, s.width), std::min(height, s.height));
  const bool nothing = (rects.empty() || IsEmpty(rects.front())) && w.moves.empty();
  const auto result =
      nothing ? x11::ShmPresenter::Result::kDone : w.presenter->Put(s, w.moves, rects, width, height);
  if (result == x11::ShmPresenter::Result::kFailed) {
    w.presenter.reset();
    w.shm_refused = true;
    return false;
  }
  // Busy: the changes wait for the next frame.
  if (result == x11::ShmPresenter::Result::kDone) {
    if (!nothing) counters::CountPresent();
    w.pending.clear();
    w.pending_all = false;
    w.moves.clear();
  }
  return true;
}

bool SdlBackend::Flush(Window& w) {
  if (w.awaits_size) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(w.sdl, &width, &height);
    const Surface& s = w.backing.view();
    if ((width != s.width || height != s.height) && Clock::now() < w.size_by) return true;
    w.awaits_size = false;
  }
  if (FlushShared(w)) return true;
  // SDL's surface cannot move what it shows: the moved areas are put.
  for (const auto& m : w.moves) w.pending.push_back(m.dest);
  w.moves.clear();
  SDL_Surface* screen = SDL_GetWindowSurface(w.sdl);
  if (!screen) {
    error_ = std::string("a window could not be drawn to: ") + SDL_GetError();
    return false;
  }
  const Surface& s = w.backing.view();
  const std::vector<RECT> rects = DueRects(w, std::min(screen->w, s.width), std::min(screen->h, s.height));
  w.pending.clear();
  w.pending_all = false;
  if (rects.empty()) return true;
  // The surface's pixels are 0x00RRGGBB rows; X's are the same on a 24- or
  // 32-bit screen, and are converted otherwise.
  const bool same =
      screen->format->format == SDL_PIXELFORMAT_RGB888 || screen->format->format == SDL_PIXELFORMAT_ARGB8888;
  if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) != 0) return false;
  std::vector<SDL_Rect> areas;
  areas.reserve(rects.size());
  for (const RECT& c : rects) {
    const uint8_t* from = s.bits + static_cast<ptrdiff_t>(c.top) * s.stride + c.left * 4;
    auto* to = static_cast<uint8_t*>(screen->pixels) + static_cast<ptrdiff_t>(c.top) * screen->pitch +
               c.left * screen->format->BytesPerPixel;
    const int w_px = c.right - c.left;
    if (same) {
      for (int y = c.top; y < c.bottom; ++y, from += s.stride, to += screen->pitch)
        std::memcpy(to, from, static_cast<size_t>(w_px) * 4);
    } else {
      SDL_ConvertPixels(w_px, c.bottom - c.top, SDL_PIXELFORMAT_RGB888, from, s.stride,
                        screen->format->format, to, screen->pitch);
    }
    areas.push_back(ToSdl(c));
  }
  if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  counters::CountPresent();
  return SDL_UpdateWindowSurfaceRects(w.sdl, areas.data(), static_cast<int>(areas.size())) == 0;
}

void SdlBackend::FlushDue(Clock::time_point now) {
  for (auto& [hwnd, w] : windows_) {
    if (w->MapPending()) {
      if (w->map_wait == Window::MapWait::kForPicture && now >= w->map_by) Map(*w);
      continue;
    }
    if (!w->pending_all && w->pending.empty()) continue;
    if (now < w->next_frame) continue;
    w->next_frame = now + kFrame;
    Flush(*w);
  }
}

int SdlBackend::MillisecondsToNextFrame(Clock::time_point now) const {
  int wait = -1;
  for (const auto& [hwnd, w] : windows_) {
    if (w->map_wait == Window::MapWait::kForItsThread) continue;
    if (!w->MapPending() && !w->pending_all && w->pending.empty()) continue;
    // A window awaiting its size hears of it as an event.
    const Clock::time_point due = w->MapPending()  ? w->map_by
                                  : w->awaits_size ? std::max(w->next_frame, w->size_by)
                                                   : w->next_frame;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
    const int ms = static_cast<int>(std::clamp<long long>(left + 1, 0, 1000));
    wait = wait < 0 ? ms : std::min(wait, ms);
  }
  return wait;
}

int SdlBackend::MillisecondsToNextPresent() const { return MillisecondsToNextFrame(Clock::now()); }

int SdlBackend::MillisecondsToOwnWork() const {
  const auto now = Clock::now();
  int wait = MillisecondsToNextFrame(now);
  if (!held_keys_.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(held_until_ - now).count() + 1;
    const int ms = static_cast<int>(std::clamp<long long>(left, 0, 1000));
    wait = wait < 0 ? ms : std::min(wait, ms);
  }
  return wait;
}

bool SdlBackend::InputInHand() {
  SDL_Window* any = windows_.empty() ? nullptr : windows_.begin()->second->sdl;
  // Xlib may hold events it read while answering a request, and SDL events
  // it made itself: neither shows on the connection.
  const bool in_hand = (any && x11::FlushAndCheckQueued(any)) ||
                       SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
  x_watched_ = true;
  if (in_hand) x_readable_ = true;
  return in_hand;
}

void SdlBackend::InputWatched(bool readable) {
  if (readable)
    x_readable_ = true;
  else
    x_read_ = Clock::now();  // nothing had come when the wait ended
}

bool SdlBackend::Present(HWND window, const std::vector<RECT>& dirty) {
  Window* w = Find(window);
  if (!w) return false;
  if (!w->pending_all) {
    const int width = w->backing.width();
    const int height = w->backing.height();
    for (const RECT& r : dirty) {
      const RECT c = ClipRect(r, width, height);
      if (IsEmpty(c)) continue;
      // A change inside one already waiting adds nothing.
      const bool inside = std::any_of(w->pending.begin(), w->pending.end(), [&c](const RECT& p) {
        return c.left >= p.left && c.top >= p.top && c.right <= p.right && c.bottom <= p.bottom;
      });
      if (!inside) w->pending.push_back(c);
    }
    if (dirty.empty()) w->pending_all = true;
    if (w->pending.size() > kMaxPendingRects) {
      RECT box = w->pending.front();
      for (const RECT& r : w->pending)
        box = RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                   std::max(box.bottom, r.bottom)};
      w->pending.assign(1, box);
    }
  }
  // The first change after a quiet spell shows at once; later ones in the
  // same frame wait for it and go together.
  FlushDue(Clock::now());
  return true;
}

bool SdlBackend::PresentMove(HWND window, const RECT& dest, int dx, int dy) {
  Window* w = Find(window);
  if (!w) return false;
  const RECT d = ClipRect(dest, w->backing.width(), w->backing.height());
  if (IsEmpty(d)) return true;
  if (!w->pending_all) {
    if (w->shm_refused || w->moves.size() >= kMaxPendingRects) return Present(window, {d});
    // What waits to be put inside the source moves along on the screen with
    // the rest: its place there is put again after the move.
    const RECT source{d.left - dx, d.top - dy, d.right - dx, d.bottom - dy};
    const size_t count = w->pending.size();
    for (size_t i = 0; i < count; ++i) {
      const RECT p = w->pending[i];
      const RECT in{std::max(p.left, source.left), std::max(p.top, source.top),
                    std::min(p.right, source.right), std::min(p.bottom, source.bottom)};
      if (IsEmpty(in)) continue;
      const RECT there{std::max(in.left + dx, d.left), std::max(in.top + dy, d.top),
                       std::min(in.right + dx, d.right), std::min(in.bottom + dy, d.bottom)};
      if (!IsEmpty(there)) w->pending.push_back(there);
    }
    w->moves.push_back(x11::ShmPresenter::Move{d, dx, dy});
  }
  FlushDue(Clock::now());
  return true;
}

bool SdlBackend::ApplyShape(Window& w) {
  // The shape goes on the X window as it is, which keeps its place, its
  // picture, its states and everything the desktop knows of it.
  const bool ok = x11::SetShape(w.sdl, w.shape ? &*w.shape : nullptr);
  w.shaped = ok && w.shape;
  return ok;
}

bool SdlBackend::SetWindowShape(HWND window, const std::optional<std::vector<RECT>>& shape) {
  Window* w = Find(window);
  if (!w) return false;
  // One rectangle over the whole window is no shape: the window stays a
  // plain rectangle, whatever size it takes later.
  const int width = w->rect.right - w->rect.left;
  const int height = w->rect.bottom - w->rect.top;
  const bool whole = shape && shape->size() == 1 && shape->front().left <= 0 && shape->front().top <= 0 &&
                     shape->front().right >= width && shape->front().bottom >= height;
  w->shape = whole ? std::nullopt : shape;
  if (!w->shape && !w->shaped) return true;
  return ApplyShape(*w);
}

bool SdlBackend::IsShaped(HWND window) const {
  const Window* w = Find(window);
  bool shaped = false;
  RECT extents{};
  return w && w->shaped && x11::ShapeExtents(w->sdl, &shaped, &extents) && shaped;
}

std::optional<uint32_t> SdlBackend::ReadBackPixel(HWND window, int x, int y) {
  Window* w = Find(window);
  if (!w) return std::nullopt;
  if (w->pending_all || !w->pending.empty()) Flush(*w);
  // What went through shared memory is in the presenter's image.
  if (w->presenter) {
    if (x >= w->backing.width() || y >= w->backing.height()) return std::nullopt;
    return w->presenter->Pixel(x, y);
  }
  SDL_Surface* screen = SDL_GetWindowSurface(w->sdl);
  if (!screen || x < 0 || y < 0 || x >= std::min(screen->w, w->backing.width()) ||
      y >= std::min(screen->h, w->backing.height()))
    return std::nullopt;
  uint32_t pixel = 0;
  const auto* at = static_cast<const uint8_t*>(screen->pixels) + static_cast<ptrdiff_t>(y) * screen->pitch +
                   x * screen->format->BytesPerPixel;
  if (SDL_ConvertPixels(1, 1, screen->format->format, at, screen->pitch, SDL_PIXELFORMAT_RGB888, &pixel, 4) !=
      0)
    return std::nullopt;
  return pixel & 0x00FFFFFFu;
}

SIZE SdlBackend::ScreenSize() {
  SDL_Rect r{};
  if (!Start() || SDL_GetDisplayBounds(0, &r) != 0) return SIZE{};
  return SIZE{r.w, r.h};
}

RECT SdlBackend::WorkArea() {
  SDL_Rect r{};
  if (!Start() || SDL_GetDisplayUsableBounds(0, &r) != 0) return RECT{};
  return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
}

RECT SdlBackend::WorkAreaOf(HWND window) {
  const Window* w = Find(window);
  const int display = w ? SDL_GetWindowDisplayIndex(w->sdl) : 0;
  SDL_Rect r{};
  if (!Start() || SDL_GetDisplayUsableBounds(std::max(display, 0), &r) != 0) return WorkArea();
  return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
}

void SdlBackend::SetCapture(HWND window) {
  if (!Start()) return;
  capture_ = Find(window) ? window : nullptr;
  // SDL keeps reporting the pointer outside the windows while captured.
  SDL_CaptureMouse(capture_ ? SDL_TRUE : SDL_FALSE);
}

void SdlBackend::SetCursor(CursorShape shape) {
  if (!Start()) return;
  SDL_Cursor*& cursor = system_cursors_[shape];
  if (!cursor) cursor = SDL_CreateSystemCursor(SystemCursor(shape));
  if (cursor) SDL_SetCursor(cursor);
  if (custom_cursor_) {
    SDL_FreeCursor(custom_cursor_);
    custom_cursor_ = nullptr;
  }
}

bool SdlBackend::SetCursorImage(const CursorImage& image) {
  if (!Start() || image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    return false;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(image.pixels.data()), image.width,
                                         image.height, 32, image.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return false;
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, image.hot_spot.x, image.hot_spot.y);
  SDL_FreeSurface(surface);
  if (!cursor) return false;
  SDL_SetCursor(cursor);
  // SDL must not be left pointing at a freed cursor, so the old one goes after.
  if (custom_cursor_) SDL_FreeCursor(custom_cursor_);
  custom_cursor_ = cursor;
  return true;
}

void SdlBackend::ApplyClip() {
  SDL_Window* focus = SDL_GetKeyboardFocus();
  for (auto& [hwnd, w] : windows_) {
    if (!clip_ || w->sdl != focus) {
      SDL_SetWindowMouseRect(w->sdl, nullptr);
      continue;
    }
    const RECT local = ClipRect(RECT{clip_->left - w->rect.left, clip_->top - w->rect.top,
                                     clip_->right - w->rect.left, clip_->bottom - w->rect.top},
                                w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
    const SDL_Rect r = ToSdl(local);
    SDL_SetWindowMouseRect(w->sdl, IsEmpty(local) ? nullptr : &r);
  }
}

void SdlBackend::ClipCursor(const std::optional<RECT>& screen_rect) {
  if (!Start()) return;
  // SDL confines the pointer per window: the rectangle applies to the focused one.
  clip_ = screen_rect;
  ApplyClip();
}

POINT SdlBackend::CursorPos() {
  int x = 0, y = 0;
  if (Start()) SDL_GetGlobalMouseState(&x, &y);
  return POINT{x, y};
}

void SdlBackend::SetCursorPos(POINT screen_point) {
  if (Start()) SDL_WarpMouseGlobal(screen_point.x, screen_point.y);
}

void SdlBackend::SetHitTest(HitTestCallback callback) { hit_test_ = std::move(callback); }

int SdlBackend::HitTest(uint32_t sdl_window_id, int x, int y) {
  Window* w = FindById(sdl_window_id);
  if (!w || !hit_test_) return HTCLIENT;
  for (auto& [hwnd, candidate] : windows_)
    if (candidate.get() == w) return hit_test_(hwnd, POINT{w->rect.left + x, w->rect.top + y});
  return HTCLIENT;
}

bool SdlBackend::SetClipboardText(const std::string& text) {
  return Start() && SDL_SetClipboardText(text.c_str()) == 0;
}

std::optional<std::string> SdlBackend::ClipboardText() {
  if (!Start() || !SDL_HasClipboardText()) return std::nullopt;
  char* text = SDL_GetClipboardText();
  if (!text) return std::nullopt;
  std::string out(text);
  SDL_free(text);
  return out;
}

void SdlBackend::Wake() {
  wake_pending_ = true;
  if (wake_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] auto written = write(wake_fd_, &one, sizeof one);
  }
}

bool SdlBackend::WaitForInput(int timeout_ms, bool* x_input) {
  SDL_Window* any = windows_.empty() ? nullptr : windows_.begin()->second->sdl;
  *x_input = true;
  // Xlib may already hold events it read while answering another request.
  if (any && x11::FlushAndCheckQueued(any)) return false;
  pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {any ? x11::ConnectionFd(any) : -1, POLLIN, 0}};
  const int ready = wake_fd_ >= 0 || fds[1].fd >= 0 ? poll(fds, 2, timeout_ms) : 0;
  if (ready <= 0 && wake_fd_ < 0 && fds[1].fd < 0 && timeout_ms != 0) {
    // Neither descriptor exists (another video driver): SDL waits instead.
    SDL_WaitEventTimeout(nullptr, timeout_ms < 0 ? 10 : std::min(timeout_ms, 10));
  }
  // Nothing came on X's connection, and Xlib held nothing before the wait.
  if (fds[1].fd >= 0 && !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) *x_input = false;
  if (wake_fd_ >= 0 && (fds[0].revents & POLLIN)) {
    uint64_t count = 0;
    [[maybe_unused]] auto got = read(wake_fd_, &count, sizeof count);
    return true;
  }
  return false;
}

Event SdlBackend::PointerEvent(EventType type, Window& w, int x, int y) {
  Event e;
  e.type = type;
  e.screen = POINT{w.rect.left + x, w.rect.top + y};
  Window* target = &w;
  if (Window* captured = Find(capture_)) target = captured;
  for (auto& [hwnd, candidate] : windows_)
    if (candidate.get() == target) e.window = hwnd;
  e.point = POINT{e.screen.x - target->rect.left, e.screen.y - target->rect.top};
  e.keys = HeldKeys();
  e.alt = AltHeld();
  return e;
}

void SdlBackend::TranslateWindowEvent(const SDL_Event& sdl, Window& w, std::vector<Event>& out) {
  HWND hwnd = nullptr;
  for (auto& [h, candidate] : windows_)
    if (candidate.get() == &w) hwnd = h;
  auto emit = [&](EventType type) {
    Event e;
    e.type = type;
    e.window = hwnd;
    e.rect = w.rect;
    out.push_back(std::move(e));
  };
  const int data1 = sdl.window.data1;
  const int data2 = sdl.window.data2;
  switch (sdl.window.event) {
    case SDL_WINDOWEVENT_MOVED: {
      int x = data1, y = data2;
      x11::RootPosition(w.sdl, &x, &y);
      // The layer's own moves come back too; only news is passed on.
      if (x == w.rect.left && y == w.rect.top) break;
      w.rect = RECT{x, y, x + (w.rect.right - w.rect.left), y + (w.rect.bottom - w.rect.top)};
      emit(EventType::Moved);
      break;
    }
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      // SDL makes the window's surface anew at its new size.
      w.pending_all = true;
      const RECT fitted =
          FitWindowRect(RECT{w.rect.left, w.rect.top, w.rect.left + data1, w.rect.top + data2});
      if (fitted.right == w.rect.right && fitted.bottom == w.rect.bottom) break;
      w.rect = fitted;
      w.backing.Resize(fitted.right - fitted.left, fitted.bottom - fitted.top);
      ApplyShape(w);
      emit(EventType::Resized);
      break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
      emit(EventType::Minimized);
      break;
    case SDL_WINDOWEVENT_SHOWN:
      OwnAgain(w);
      // Hidden for a minimise, and mapped again by another program (a pager,
      // a tool): it is back.
      if (w.hidden_as_minimized) {
        w.hidden_as_minimized = false;
        emit(EventType::Restored);
      }
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      emit(EventType::Maximized);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      if (!x11::Maximized(w.sdl)) w.maximize_asked = false;
      emit(EventType::Restored);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // The picture laid under the window for its map has been shown.
      if (w.presenter) w.presenter->TakeFromUnder();
      // The window manager has taken the window in by the time it is exposed.
      if (w.restate) {
        w.restate = false;
        RestateWmStates(w);
      }
      // The surface still holds the picture, so it is shown again at the next frame.
      w.pending_all = true;
      emit(EventType::Exposed);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // Popups never take the focus (see Show); SDL's passing focus is not news.
      if (w.popup) break;
      if (Window* asked = Find(std::exchange(refocus_after_hide_, nullptr));
          asked && asked != &w && asked->visible && !asked->hidden_as_minimized) {
        // Not followed: the focus goes on to the window the layer made
        // active. The manager's choice came after the user's input, so the
        // request carries the time now: a manager that refuses requests older
        // than its last focus change would refuse the input's time.
        x11::RequestActivation(asked->sdl, x11::ServerTime(w.sdl), w.sdl);
        break;
      }
      w.activation_asked = false;
      emit(EventType::FocusGained);
      if (clip_) ApplyClip();
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      if (w.popup) break;
      // Lost to a popup of ours, or already given back: the window still has it.
      SDL_Window* now = SDL_GetKeyboardFocus();
      if (now == w.sdl) break;
      bool to_popup = false;
      for (auto& [h, other] : windows_)
        if (other->sdl == now && other->popup) to_popup = true;
      if (to_popup) break;
      emit(EventType::FocusLost);
      break;
    }
    case SDL_WINDOWEVENT_LEAVE:
      if (!capture_) emit(EventType::MouseLeave);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      emit(EventType::CloseRequested);
      break;
    default:
      break;
  }
}

void SdlBackend::Translate(const SDL_Event& sdl, std::vector<Event>& out) {
  switch (sdl.type) {
    case SDL_SYSWMEVENT:
      if (const auto buttons = x11::ButtonsDownAtKey(sdl.syswm.msg)) {
        x_keys_seen_ = true;
        x_key_press_ = x11::IsKeyPress(sdl.syswm.msg);
        key_buttons_ = *buttons;
        // A button up when the key was typed was released before it, where
        // the release went (the window manager keeps those of its own drags).
        buttons_down_ &= key_buttons_;
      }
      // The button the held keys wait for is up by this event's word: its
      // press went elsewhere, and the keys go on, ahead of this event.
      if (const auto buttons = x11::ButtonsDownAt(sdl.syswm.msg);
          buttons && !held_keys_.empty() && (*buttons & held_for_) == 0)
        release_held_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (Window* w = FindById(sdl.window.windowID)) TranslateWindowEvent(sdl, *w, out);
      break;
    case SDL_MOUSEMOTION:
      if (Window* w = FindById(sdl.motion.windowID))
        out.push_back(PointerEvent(EventType::MouseMove, *w, sdl.motion.x, sdl.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (Window* w = FindById(sdl.button.windowID)) {
        if (sdl.type == SDL_MOUSEBUTTONDOWN) NoteUserInput(*w);
        Event e = PointerEvent(sdl.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp,
                               *w, sdl.button.x, sdl.button.y);
        e.button = ButtonFromSdl(sdl.button.button);
        const unsigned bit = ButtonBit(e.button);
        buttons_down_ = sdl.type == SDL_MOUSEBUTTONDOWN ? buttons_down_ | bit : buttons_down_ & ~bit;
        if (e.button != MouseButton::None) out.push_back(std::move(e));
      }
      break;
    case SDL_MOUSEWHEEL:
      if (Window* w = FindById(sdl.wheel.windowID)) {
        const float flip = sdl.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        const int x = static_cast<int>(std::lround(sdl.wheel.preciseX * flip * 120.0f));
        const int y = static_cast<int>(std::lround(sdl.wheel.preciseY * flip * 120.0f));
        int gx = 0, gy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        for (int axis = 0; axis < 2; ++axis) {
          const int delta = axis == 0 ? y : x;
          if (delta == 0) continue;
          Event e = PointerEvent(EventType::MouseWheel, *w, gx - w->rect.left, gy - w->rect.top);
          e.wheel_delta = delta;
          e.horizontal = axis == 1;
          out.push_back(std::move(e));
        }
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // A window that takes the focus while keys are held down hears of them
      // from SDL as pressed in it, with no X event behind them: their presses
      // went to another window, and the window does not act on them.
      if (sdl.type == SDL_KEYDOWN && x_keys_seen_ && !std::exchange(x_key_press_, false)) break;
      const KeyCode code =
          MapSdlKey(sdl.key.keysym.sym, sdl.key.keysym.scancode, (sdl.key.keysym.mod & KMOD_NUM) != 0);
      if (code.vk == 0) break;
      if (sdl.type == SDL_KEYDOWN)
        if (Window* w = FindById(sdl.key.windowID)) NoteUserInput(*w);
      Event e;
      e.type = sdl.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
      for (auto& [hwnd, w] : windows_)
        if (SDL_GetWindowID(w->sdl) == sdl.key.windowID) e.window = hwnd;
      e.vk = code.vk;
      e.scan = code.scan;
      e.extended = code.extended;
      e.repeat = sdl.key.repeat != 0;
      e.keys = HeldKeys();
      e.alt = (sdl.key.keysym.mod & KMOD_ALT) != 0;
      out.push_back(std::move(e));
      break;
    }
    case SDL_TEXTINPUT: {
      Event e;
      e.type = EventType::Text;
      for (auto& [hwnd, w] : windows_)
        if (SDL_GetWindowID(w->sdl) == sdl.text.windowID) e.window = hwnd;
      e.text = sdl.text.text;
      out.push_back(std::move(e));
      break;
    }
    default:
      break;
  }
}

bool SdlBackend::HoldKeyIfWaiting(const Event& e) {
  if (e.type != EventType::KeyDown && e.type != EventType::KeyUp && e.type != EventType::Text) return false;
  if (held_keys_.empty()) {
    if ((key_buttons_ & ~buttons_down_) == 0) {
      hold_given_up_ = false;
      return false;
    }
    if (hold_given_up_) return false;
    // A new hold, for the presses of the buttons down when the key was typed.
    held_for_ = key_buttons_ & ~buttons_down_;
    held_until_ = Clock::now() + kKeyHoldLimit;
  }
  held_keys_.push_back(e);
  return true;
}

void SdlBackend::Deliver(const Event& e, EventSink& sink, int* delivered) {
  // The sink may open, close or resize windows; nothing above refers into the map.
  if (HoldKeyIfWaiting(e)) return;
  sink.OnEvent(e);
  ++*delivered;
  if (e.type == EventType::MouseDown && !held_keys_.empty()) {
    hold_given_up_ = false;
    ReleaseHeldKeys(sink, delivered);
  }
}

void SdlBackend::ReleaseHeldKeys(EventSink& sink, int* delivered) {
  std::vector<Event> keys;
  keys.swap(held_keys_);
  for (const Event& k : keys) sink.OnEvent(k);
  *delivered += static_cast<int>(keys.size());
}

int SdlBackend::PollEvents(EventSink& sink, DWORD timeout_ms) {
  if (!Start()) return 0;
  bool woken = wake_pending_.exchange(false);
  int delivered = 0;
  std::vector<Event> out;
  auto handle = [&](const SDL_Event& sdl) {
    out.clear();
    Translate(sdl, out);
    if (std::exchange(release_held_, false) && !held_keys_.empty()) ReleaseHeldKeys(sink, &delivered);
    for (const Event& e : out) Deliver(e, sink, &delivered);
  };
  // Keys held for a press that never came (it went to another program or the
  // desktop) go where they would have gone, and later ones are not held for it.
  auto release_late = [&] {
    if (held_keys_.empty() || Clock::now() < held_until_) return;
    hold_given_up_ = true;
    ReleaseHeldKeys(sink, &delivered);
  };
  // A window waiting for its picture is given its time from when its thread
  // first serves its messages, painting included, not from a busy spell
  // before that.
  for (auto& [hwnd, w] : windows_)
    if (w->map_wait == Window::MapWait::kForItsThread) {
      w->map_wait = Window::MapWait::kForPicture;
      w->map_by = Clock::now() + kMapWait;
    }
  SDL_Event sdl;
  // SDL reads X's connection on every poll, and the message loop peeks far
  // more often than anything comes. While the driving thread's waits watch
  // the connection it is read when a wait saw it readable, and otherwise at
  // most every kUnwatchedRead while the thread is too busy to wait; else at
  // most once a millisecond. SDL's own queue is taken every time.
  const auto now = Clock::now();
  // On a manual clock the waits block as any other, without the watch.
  if (x_watched_ && clock::IsManual()) x_watched_ = false;
  if (x_watched_ ? x_readable_ || now - x_read_ >= kUnwatchedRead
                 : now - x_read_ >= std::chrono::milliseconds(1)) {
    x_read_ = now;
    x_readable_ = false;
    while (SDL_PollEvent(&sdl)) handle(sdl);
  } else {
    while (SDL_PeepEvents(&sdl, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(sdl);
  }
  release_late();
  FlushDue(Clock::now());
  if (delivered == 0 && !woken && timeout_ms != 0) {
    int wait_ms = timeout_ms == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(timeout_ms, INT_MAX));
    // A window with changes waiting wakes the loop when its frame is due.
    if (const int frame = MillisecondsToNextFrame(Clock::now()); frame >= 0)
      wait_ms = wait_ms < 0 ? frame : std::min(wait_ms, frame);
    if (!held_keys_.empty()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(held_until_ - Clock::now()).count() + 1;
      const int ms = static_cast<int>(std::clamp<long long>(left, 0, 1000));
      wait_ms = wait_ms < 0 ? ms : std::min(wait_ms, ms);
    }
    bool x_input = true;
    woken = WaitForInput(wait_ms, &x_input);
    if (x_input) {
      x_read_ = Clock::now();
      x_readable_ = false;
      while (SDL_PollEvent(&sdl)) handle(sdl);
    } else {
      // A wake or a due frame, not X: SDL's queue is taken without reading
      // X's connection again, where nothing can have arrived.
      while (SDL_PeepEvents(&sdl, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(sdl);
    }
    release_late();
    FlushDue(Clock::now());
  }
  counters::WriteWhenDue();
  return delivered;
}

}  // namespace plat::backend
