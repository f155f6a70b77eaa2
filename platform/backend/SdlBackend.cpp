#include "platform/backend/SdlBackend.h"

#include <SDL.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/backend/SdlBackendWindow.h"
#include "platform/backend/X11Desktop.h"

namespace plat::backend {

struct SdlThunks {
  static SDL_HitTestResult SDLCALL HitTest(SDL_Window* window, const SDL_Point* point, void* self) {
    auto* backend = static_cast<SdlBackend*>(self);
    backend->manager_drag_ = nullptr;
    // SDL hands a press on a frame to the window manager, which moves or
    // sizes the window. Without one nobody would: the press goes to the
    // window, which moves itself.
    if (!backend->WindowManager()) return SDL_HITTEST_NORMAL;
    // A press whose button is up again by now was a click: there is nothing
    // to move or size, and a manager asked to would wait for a release that
    // has come and take the next press for it, the second of a double click.
    if (!x11::LeftButtonHeld(window)) return SDL_HITTEST_NORMAL;
    const SDL_HitTestResult result = ForHit(backend->HitTest(SDL_GetWindowID(window), point->x, point->y));
    if (result != SDL_HITTEST_NORMAL) backend->manager_drag_ = window;
    return result;
  }
  // Called for every event about to go in SDL's queue, on the thread that
  // puts it there: 1 lets SDL queue it, 0 says it was queued here.
  static int SDLCALL Pushed(void* self, SDL_Event* event) {
    return static_cast<SdlBackend*>(self)->QueuePush(*event) ? 0 : 1;
  }

  static SDL_HitTestResult ForHit(int hit) {
    switch (DragActionForHit(hit)) {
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
      x11::DefineDecorationHint();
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
  // SDL calls its filter under a lock of its own: none runs after this.
  SDL_EventFilter filter = nullptr;
  void* filter_for = nullptr;
  if (SDL_GetEventFilter(&filter, &filter_for) && filter == &SdlThunks::Pushed && filter_for == this)
    SDL_SetEventFilter(nullptr, nullptr);
  if (watcher_.joinable()) {
    stopping_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] auto written = write(arm_fd_, &one, sizeof one);
    watcher_.join();
  }
  if (arm_fd_ >= 0) close(arm_fd_);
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
  SDL_SetEventFilter(&SdlThunks::Pushed, this);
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
  w->colormap = x11::MadeColormap(w->sdl);
  SDL_SetWindowHitTest(w->sdl, &SdlThunks::HitTest, this);
  x11::SetClassHint(w->sdl);
  x11::SetTitle(w->sdl, params.title);
  desktop_.Watch(w->sdl);
  windows_[window] = std::move(w);
  return true;
}

void SdlBackend::CloseWindow(HWND window) {
  if (capture_ == window) SetCapture(nullptr);
  // A popup that goes while shown gives the keyboard back as when it hides.
  if (Window* w = Find(window); w && w->popup && w->visible) Show(window, false);
  if (const Window* w = Find(window); w && w->sdl == manager_drag_) manager_drag_ = nullptr;
  if (const Window* w = Find(window)) desktop_.Forget(w->sdl);
  windows_.erase(window);
}

bool SdlBackend::IsOpen(HWND window) const { return Find(window) != nullptr; }

SIZE SdlBackend::ScreenSize() {
  // SDL keeps the screen's size from its start.
  if (desktop_.Live()) return SIZE{desktop_.Screen().right, desktop_.Screen().bottom};
  SDL_Rect r{};
  if (!Start() || SDL_GetDisplayBounds(0, &r) != 0) return SIZE{};
  return SIZE{r.w, r.h};
}

RECT SdlBackend::WorkArea() {
  if (desktop_.Live()) return desktop_.WorkArea();
  SDL_Rect r{};
  if (!Start() || SDL_GetDisplayUsableBounds(0, &r) != 0) return RECT{};
  return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
}

RECT SdlBackend::WorkAreaOf(HWND window) {
  if (desktop_.Live() && SDL_GetNumVideoDisplays() <= 1) return desktop_.WorkArea();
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
    if (candidate.get() == w) return hit_test_(hwnd, POINT{w->rect.left + x, w->rect.top + y}, button_time_);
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

}  // namespace plat::backend
