// The SDL backend's event pump: SDL's events translated for the layer, the
// holds that keep keys behind a click, and the waits for X input or a wake.
#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <utility>

#include "platform/backend/KeyMap.h"
#include "platform/backend/SdlBackend.h"
#include "platform/backend/SdlBackendWindow.h"
#include "platform/backend/X11Desktop.h"
#include "platform/kernel/RunCounters.h"
#include "platform/kernel/ThreadQueue.h"

namespace plat::backend {

namespace {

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

}  // namespace

void SdlBackend::NoteUserInput(Window& w) {
  // The user's own choice of window wins over one the layer asked for.
  refocus_after_hide_ = nullptr;
  if (const unsigned long time = x11::UserTime(w.sdl)) user_time_ = time;
}

void SdlBackend::TakenIn(unsigned long framed, std::vector<Event>& out) {
  for (auto& [hwnd, w] : windows_) {
    // One the manager was asked to maximise is in the manager's state
    // already; of any other the layer looks whether it holds a state of its
    // own that the manager is to take over.
    if (x11::WindowId(w->sdl) != framed || !w->visible || w->hidden_as_minimized || w->maximize_asked)
      continue;
    Event e;
    e.type = EventType::TakenIn;
    e.window = hwnd;
    e.rect = w->rect;
    out.push_back(std::move(e));
  }
}

void SdlBackend::StateChanged(unsigned long changed, std::vector<Event>& out) {
  for (auto& [hwnd, w] : windows_)
    if (w->awaited_maximized && x11::WindowId(w->sdl) == changed &&
        (DesktopHolds(*w).maximized == *w->awaited_maximized || w->hand_over == Window::HandOver::kResized))
      Answered(*w, out);
}

void SdlBackend::SizeGiven(unsigned long window, SIZE size) {
  for (auto& [hwnd, w] : windows_) {
    if (w->hand_over == Window::HandOver::kNone || x11::WindowId(w->sdl) != window) continue;
    const RECT& handed = w->restore_rect;
    const bool restored = size.cx == handed.right - handed.left && size.cy == handed.bottom - handed.top;
    if (w->hand_over == Window::HandOver::kAsked && restored) w->hand_over = Window::HandOver::kPlaced;
    if (w->hand_over == Window::HandOver::kPlaced && !restored) w->hand_over = Window::HandOver::kResized;
  }
}

void SdlBackend::AwaitAnswer(Window& w, bool maximized) {
  w.awaited_maximized = maximized;
  w.answer_by = Clock::now() + kMapWait;
  w.hand_over = Window::HandOver::kNone;
}

void SdlBackend::AnswersOverdue(std::vector<Event>& out) {
  for (auto& [hwnd, w] : windows_)
    if (w->awaited_maximized && !w->AwaitsAnswer()) Answered(*w, out);
}

void SdlBackend::Answered(Window& w, std::vector<Event>& out) {
  w.awaited_maximized.reset();
  w.hand_over = Window::HandOver::kNone;
  // The manager has the window restored (it may have restored it by itself
  // before the program read its maximise): there is nothing of the program's
  // asking left to give back.
  if (!DesktopHolds(w).maximized) w.maximize_asked = false;
  if (const auto place = std::exchange(w.held_place, std::nullopt)) TakePlace(w, place->x, place->y, out);
  if (const auto size = std::exchange(w.held_size, std::nullopt)) TakeSize(w, size->cx, size->cy, out);
}

void SdlBackend::TakePlace(Window& w, int x, int y, std::vector<Event>& out) {
  if (w.AwaitsAnswer()) {
    w.held_place = POINT{x, y};
    return;
  }
  // The layer's own moves come back too; only news is passed on.
  if (x == w.rect.left && y == w.rect.top) return;
  w.rect = RECT{x, y, x + (w.rect.right - w.rect.left), y + (w.rect.bottom - w.rect.top)};
  out.push_back(WindowEvent(EventType::Moved, w));
}

void SdlBackend::TakeSize(Window& w, int width, int height, std::vector<Event>& out) {
  if (w.AwaitsAnswer()) {
    w.held_size = SIZE{width, height};
    return;
  }
  const RECT fitted = FitWindowRect(RECT{w.rect.left, w.rect.top, w.rect.left + width, w.rect.top + height});
  if (fitted.right == w.rect.right && fitted.bottom == w.rect.bottom) return;
  w.rect = fitted;
  w.backing.Resize(fitted.right - fitted.left, fitted.bottom - fitted.top);
  ApplyShape(w);
  out.push_back(WindowEvent(EventType::Resized, w));
}

void SdlBackend::DesktopChanged(std::vector<Event>& out) {
  for (auto& [hwnd, w] : windows_) {
    if (w->popup) continue;
    Event e;
    e.type = EventType::DesktopChanged;
    e.window = hwnd;
    e.rect = w->rect;
    out.push_back(std::move(e));
  }
}

void SdlBackend::TakeKeyboardBackOnPress(Window& pressed) {
  if (pressed.popup) return;
  const unsigned long focus = x11::KeyboardFocus(pressed.sdl);
  for (auto& [hwnd, w] : windows_)
    if (focus != 0 && x11::WindowId(w->sdl) == focus) return;
  // No window of ours has the keyboard. A window manager gives it to the
  // window on this press; one that ended under the program left it to the
  // pointer's window (which SDL does not take for focus), and then nobody
  // gives it back but the program.
  if (!WindowManager()) SDL_SetWindowInputFocus(pressed.sdl);
}

int SdlBackend::MillisecondsToOwnWork() const {
  const auto now = Clock::now();
  int wait = MillisecondsToNextFrame(now);
  if (!held_keys_.empty()) wait = WaitUntil(wait, held_until_, now);
  for (const auto& [hwnd, w] : windows_)
    if (w->awaited_maximized) wait = WaitUntil(wait, w->answer_by, now);
  return wait;
}

void SdlBackend::Wake() {
  wake_pending_ = true;
  if (wake_fd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] auto written = write(wake_fd_, &one, sizeof one);
  }
}

bool SdlBackend::QueuePush(SDL_Event& event) {
  // SDL asks the hit test while it handles X's press, after it queued the
  // press itself: its time is noted here for that question.
  if (event.type == SDL_SYSWMEVENT) {
    if (const auto place = x11::PointerPlaceOf(event.syswm.msg); place && place->button)
      button_time_ = static_cast<DWORD>(place->time);
    desktop_.Queued(event.syswm.msg);
  }
  // The driving thread takes what it puts there itself on its next look.
  const unsigned long driving = driving_thread_.load();
  if (driving == 0 || SDL_ThreadID() == driving) return false;
  // SDL would queue the event only after this returns: a wake before that
  // could find the queue as it was.
  if (SDL_PeepEvents(&event, 1, SDL_ADDEVENT, 0, 0) <= 0) return false;
  Wake();
  if (const DWORD thread = watching_for_.load()) SignalQueueInput(thread);
  return true;
}

Backend::InputWatch SdlBackend::WatchInput(DWORD thread_id) {
  driving_thread_ = SDL_ThreadID();
  if (!video_ready_ || windows_.empty()) return InputWatch::kPolled;
  SDL_Window* any = windows_.begin()->second->sdl;
  if (!watcher_.joinable()) {
    const int fd = x11::ConnectionFd(any);
    if (fd < 0) return InputWatch::kPolled;
    arm_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (arm_fd_ < 0) return InputWatch::kPolled;
    watched_fd_ = fd;
    watching_for_ = thread_id;
    watcher_ = std::thread([this] { WatchLoop(); });
  }
  if (thread_id != watching_for_) return InputWatch::kPolled;
  // Events SDL made itself (a window event of a size the program set), and
  // those Xlib read along with a reply, show no more on the connection:
  // they are asked for first, and the next poll takes them at once.
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || x11::EventsInHand(any)) {
    x_read_ = {};
    x_last_read_ = {};
    return InputWatch::kInHand;
  }
  if (!armed_.exchange(true)) {
    const uint64_t one = 1;
    [[maybe_unused]] auto written = write(arm_fd_, &one, sizeof one);
  }
  return InputWatch::kWatched;
}

void SdlBackend::WatchLoop() {
  for (;;) {
    const bool armed = armed_.load();
    pollfd fds[2] = {{arm_fd_, POLLIN, 0}, {armed ? watched_fd_ : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
      uint64_t count = 0;
      [[maybe_unused]] auto got = read(arm_fd_, &count, sizeof count);
    }
    if (stopping_) return;
    if (armed && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      armed_ = false;
      SignalQueueInput(watching_for_);
    }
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
  // SDL gives a button's place as the last motion's, in the window as it
  // stood then; X's own event has it where it was.
  const bool button = type == EventType::MouseDown || type == EventType::MouseUp;
  if (x_pointer_ && x_pointer_->button == button &&
      (button || (x_pointer_->in_window.x == x && x_pointer_->in_window.y == y))) {
    e.screen = x_pointer_->on_screen;
    if (button) e.time = static_cast<DWORD>(x_pointer_->time);
    x_pointer_.reset();
  }
  // The window X gave the event to: while the pointer is captured, the
  // captured one. Not the capture as it stands now: the event may wait
  // behind a click whose release ends that capture.
  for (auto& [hwnd, candidate] : windows_)
    if (candidate.get() == &w) e.window = hwnd;
  e.point = POINT{e.screen.x - w.rect.left, e.screen.y - w.rect.top};
  e.keys = HeldKeys();
  e.alt = AltHeld();
  return e;
}

Event SdlBackend::WindowEvent(EventType type, const Window& w) const {
  Event e;
  e.type = type;
  for (const auto& [hwnd, candidate] : windows_)
    if (candidate.get() == &w) e.window = hwnd;
  e.rect = w.rect;
  return e;
}

void SdlBackend::TranslateWindowEvent(const SDL_Event& sdl, Window& w, std::vector<Event>& out) {
  auto emit = [&](EventType type) { out.push_back(WindowEvent(type, w)); };
  const int data1 = sdl.window.data1;
  const int data2 = sdl.window.data2;
  // An answer that never came: what was held is news after all.
  if (w.awaited_maximized && !w.AwaitsAnswer()) Answered(w, out);
  switch (sdl.window.event) {
    case SDL_WINDOWEVENT_MOVED: {
      int x = data1, y = data2;
      x11::RootPosition(w.sdl, &x, &y);
      TakePlace(w, x, y, out);
      break;
    }
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // SDL makes the window's surface anew at its new size.
      w.pending_all = true;
      TakeSize(w, data1, data2, out);
      break;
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
      if (!DesktopHolds(w).maximized) w.maximize_asked = false;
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
      x_pointer_ = x11::PointerPlaceOf(sdl.syswm.msg);
      // The release of a press handed to the window manager came to the
      // window: the manager had not taken the pointer yet, and once it has
      // it would wait for a release that has come. It is told to let go.
      if (manager_drag_ && x11::IsLeftRelease(sdl.syswm.msg))
        x11::CancelMoveResize(std::exchange(manager_drag_, nullptr));
      // The desktop's state follows X's events first: what is handled
      // after reads it as of this event.
      if (const auto change = desktop_.Feed(sdl.syswm.msg)) {
        if (change.taken_in) TakenIn(change.window, out);
        if (change.desktop) DesktopChanged(out);
        if (change.window) StateChanged(change.window, out);
      }
      if (const auto given = x11::SizeGivenBy(sdl.syswm.msg)) SizeGiven(given->window, given->size);
      if (const auto buttons = x11::ButtonsDownAtKey(sdl.syswm.msg)) {
        x_keys_seen_ = true;
        x_key_press_ = x11::IsKeyPress(sdl.syswm.msg);
        x_key_release_ = x11::IsKeyRelease(sdl.syswm.msg);
        key_buttons_ = *buttons;
        // A button up when the key was typed was released before it, where
        // the release went (the window manager keeps those of its own drags).
        buttons_down_ &= key_buttons_;
      }
      // A window manager's Alt+Tab or a global hot key: what is held now is
      // let go where that client has the keyboard.
      if (x11::IsKeyboardTaken(sdl.syswm.msg)) {
        const Uint8* held = SDL_GetKeyboardState(nullptr);
        for (size_t k = 0; k < taken_keys_.size() && k < SDL_NUM_SCANCODES; ++k)
          if (held[k]) taken_keys_.set(k);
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
        if (sdl.type == SDL_MOUSEBUTTONDOWN) {
          NoteUserInput(*w);
          TakeKeyboardBackOnPress(*w);
        }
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
      // A release with no X event behind it is SDL letting go of the keys
      // held as the focus went; one of a key held when another client took
      // the keyboard was let go there. Neither is the program's.
      bool elsewhere = false;
      if (const size_t k = static_cast<size_t>(sdl.key.keysym.scancode); k < taken_keys_.size()) {
        if (sdl.type == SDL_KEYUP) elsewhere = taken_keys_.test(k);
        taken_keys_.reset(k);
      }
      if (sdl.type == SDL_KEYUP && x_keys_seen_ && !std::exchange(x_key_release_, false)) elsewhere = true;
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
      e.released_elsewhere = elsewhere;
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

bool SdlBackend::XReadDue(Clock::time_point now) {
  if (windows_.empty() || now - x_events_taken_ < kReadAfterEvents || now - x_last_read_ >= kReadAtLeast)
    return true;
  return x11::MayHoldEvents(windows_.begin()->second->sdl, x_next_request_);
}

void SdlBackend::NoteXRead(Clock::time_point now, int events) {
  x_read_ = x_last_read_ = now;
  if (events > 0) x_events_taken_ = now;
  x_next_request_ = windows_.empty() ? 0 : x11::NextRequestNumber(windows_.begin()->second->sdl);
}

int SdlBackend::PollEvents(EventSink& sink, DWORD timeout_ms) {
  if (!Start()) return 0;
  driving_thread_ = SDL_ThreadID();
  bool woken = wake_pending_.exchange(false);
  int delivered = 0;
  int taken = 0;
  std::vector<Event> out;
  auto handle = [&](const SDL_Event& sdl) {
    ++taken;
    out.clear();
    Translate(sdl, out);
    if (std::exchange(release_held_, false) && !held_keys_.empty()) ReleaseHeldKeys(sink, &delivered);
    for (const Event& e : out) Deliver(e, sink, &delivered);
  };
  // Keys held for a press that never came (it went to another program or the
  // desktop) go where they would have gone, and later ones are not held for
  // it. What a manager that never answered did to a window meanwhile is news
  // after all.
  auto release_late = [&] {
    if (!held_keys_.empty() && Clock::now() >= held_until_) {
      hold_given_up_ = true;
      ReleaseHeldKeys(sink, &delivered);
    }
    out.clear();
    AnswersOverdue(out);
    for (const Event& e : out) Deliver(e, sink, &delivered);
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
  // more often than anything comes: the connection is read at most once a
  // millisecond, and only where it may hold something. SDL's own queue is
  // taken every time.
  const auto now = Clock::now();
  const bool look = now - x_read_ >= std::chrono::milliseconds(1);
  if (look) x_read_ = now;
  if (look && XReadDue(now)) {
    while (SDL_PollEvent(&sdl)) handle(sdl);
    NoteXRead(now, taken);
  } else {
    while (SDL_PeepEvents(&sdl, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(sdl);
  }
  release_late();
  FlushDue(Clock::now());
  if (delivered == 0 && !woken && timeout_ms != 0) {
    int wait_ms = timeout_ms == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(timeout_ms, INT_MAX));
    // A window with changes waiting wakes the loop when its frame is due, a
    // last resort when its bound runs out.
    if (const int own = MillisecondsToOwnWork(); own >= 0)
      wait_ms = wait_ms < 0 ? own : std::min(wait_ms, own);
    bool x_input = true;
    waiting_for_input_ = true;
    woken = WaitForInput(wait_ms, &x_input);
    waiting_for_input_ = false;
    if (x_input) {
      const int before = taken;
      while (SDL_PollEvent(&sdl)) handle(sdl);
      NoteXRead(Clock::now(), taken - before);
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
