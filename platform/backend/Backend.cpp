/*
 * Holds the process's one backend behind a mutex. It is chosen from QUELLIX_BACKEND on the first
 * Current() or set by Install(). The display-lost handler sits behind a second mutex, so any
 * thread can set it, and it runs once for the backend that lost its display. The rest are geometry
 * helpers the backends share: fitting a window rectangle to the allowed size and to a screen,
 * mapping a hit-test code to a drag, and applying that drag to the rectangle the drag began with.
 */
#include "platform/backend/Backend.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/backend/HeadlessBackend.h"
#include "platform/backend/SdlBackend.h"

namespace plat::backend {

namespace {

// Function-local statics are built on their first call, so Current() works even when reached
// during another file's static initialisation.
std::mutex& InstanceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unique_ptr<Backend>& Instance() {
  static std::unique_ptr<Backend> instance;
  return instance;
}

// An unset or empty variable picks sdl silently; any value other than headless or sdl is reported
// on stderr and also gets sdl.
std::unique_ptr<Backend> FromEnvironment() {
  const char* name = std::getenv("QUELLIX_BACKEND");
  std::string choice = name ? name : "";
  if (choice == "headless") return std::make_unique<HeadlessBackend>();
  if (!choice.empty() && choice != "sdl")
    std::fprintf(stderr, "quellix: unknown QUELLIX_BACKEND \"%s\", using sdl\n", choice.c_str());
  return std::make_unique<SdlBackend>();
}

}  // namespace

namespace {

std::mutex& LostMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void()>& LostHandler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

void SetDisplayLostHandler(std::function<void()> handler) {
  std::lock_guard lock(LostMutex());
  LostHandler() = std::move(handler);
}

void RunDisplayLostHandler() {
  // Set on the first call and never cleared, so any later call, from inside the handler or from
  // another thread, ends the process at once, even when no handler was set.
  static std::atomic<bool> running{false};
  // Met again from inside the handler: what it was doing touched the display.
  if (running.exchange(true)) _exit(1);
  std::function<void()> handler;
  {
    std::lock_guard lock(LostMutex());
    // The handler is copied under the lock and called outside it, so a handler that calls
    // SetDisplayLostHandler does not deadlock on LostMutex.
    handler = LostHandler();
  }
  if (!handler) return;
  // The watchdog ends the process ten seconds later unless it has ended by then. It uses write and
  // _exit rather than stdio and exit, so it takes no stdio lock the stuck handler may hold and
  // runs no static destructors.
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    static const char message[] = "quellix: the work left at the loss of the display did not end in time\n";
    [[maybe_unused]] auto written = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(1);
  }).detach();
  try {
    handler();
  } catch (...) {
    // The process ends next whatever happened.
  }
}

// The backend is created under InstanceMutex, so two threads that both find no instance still make
// only one.
Backend& Current() {
  std::lock_guard lock(InstanceMutex());
  auto& instance = Instance();
  if (!instance) instance = FromEnvironment();
  return *instance;
}

// Only looks; unlike Current() it never creates a backend.
bool HasCurrent() {
  std::lock_guard lock(InstanceMutex());
  return Instance() != nullptr;
}

void Install(std::unique_ptr<Backend> backend) {
  std::unique_ptr<Backend> old;
  {
    std::lock_guard lock(InstanceMutex());
    // The old backend is moved into a local and destroyed after the lock is released, so a
    // destructor that reaches Current() or HasCurrent() does not block on InstanceMutex.
    old = std::exchange(Instance(), std::move(backend));
  }
}

RECT FitWindowRect(const RECT& rect) {
  // Far-off positions are pulled in so that right and bottom never overflow.
  constexpr LONG kFar = 1 << 24;
  // Widths are taken in 64 bits so that right - left cannot overflow. For example, {10, 20, 10,
  // 20} has width 0, which becomes 1 and yields {10, 20, 11, 21}. With left held within 1 << 24
  // and the width at most 16384, right stays within LONG.
  const int64_t width = std::clamp<int64_t>(int64_t{rect.right} - rect.left, kMinWindowSize, kMaxWindowSize);
  const int64_t height = std::clamp<int64_t>(int64_t{rect.bottom} - rect.top, kMinWindowSize, kMaxWindowSize);
  const LONG left = std::clamp<LONG>(rect.left, -kFar, kFar);
  const LONG top = std::clamp<LONG>(rect.top, -kFar, kFar);
  return RECT{left, top, left + static_cast<LONG>(width), top + static_cast<LONG>(height)};
}

// Every code not listed, HTCLIENT included, maps to None, which leaves the press to the window.
DragAction DragActionForHit(int hit_test) {
  switch (hit_test) {
    case HTCAPTION:
      return DragAction::Move;
    case HTLEFT:
      return DragAction::Left;
    case HTRIGHT:
      return DragAction::Right;
    case HTTOP:
      return DragAction::Top;
    case HTTOPLEFT:
      return DragAction::TopLeft;
    case HTTOPRIGHT:
      return DragAction::TopRight;
    case HTBOTTOM:
      return DragAction::Bottom;
    case HTBOTTOMLEFT:
      return DragAction::BottomLeft;
    case HTBOTTOMRIGHT:
      return DragAction::BottomRight;
    default:
      return DragAction::None;
  }
}

RECT FitIntoArea(const RECT& rect, const RECT& area) {
  // Example: area {0, 0, 800, 600} and rect {700, 500, 1000, 700} give width 300 and height 200.
  // Left is clamped into 0..500 and top into 0..400, giving {500, 400, 800, 600}.
  if (area.right <= area.left || area.bottom <= area.top) return rect;
  const LONG width = std::min(rect.right - rect.left, area.right - area.left);
  const LONG height = std::min(rect.bottom - rect.top, area.bottom - area.top);
  const LONG left = std::clamp<LONG>(rect.left, area.left, area.right - width);
  const LONG top = std::clamp<LONG>(rect.top, area.top, area.bottom - height);
  return RECT{left, top, left + width, top + height};
}

RECT ApplyDrag(DragAction action, const RECT& start, int dx, int dy) {
  RECT r = start;
  if (action == DragAction::Move) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    return r;
  }
  // Corner actions set two of these flags. For example, Left on {100, 100, 300, 200} with dx = 250
  // clamps left to 300 - 1 = 299, a width of 1; dx = -20000 stops left at 300 - 16384.
  const bool left =
      action == DragAction::Left || action == DragAction::TopLeft || action == DragAction::BottomLeft;
  const bool right =
      action == DragAction::Right || action == DragAction::TopRight || action == DragAction::BottomRight;
  const bool top =
      action == DragAction::Top || action == DragAction::TopLeft || action == DragAction::TopRight;
  const bool bottom =
      action == DragAction::Bottom || action == DragAction::BottomLeft || action == DragAction::BottomRight;
  // The opposite edge stays put; the dragged one stops where the size would leave the allowed range.
  if (left)
    r.left = std::clamp<LONG>(start.left + dx, start.right - kMaxWindowSize, start.right - kMinWindowSize);
  if (right)
    r.right = std::clamp<LONG>(start.right + dx, start.left + kMinWindowSize, start.left + kMaxWindowSize);
  if (top)
    r.top = std::clamp<LONG>(start.top + dy, start.bottom - kMaxWindowSize, start.bottom - kMinWindowSize);
  if (bottom)
    r.bottom = std::clamp<LONG>(start.bottom + dy, start.top + kMinWindowSize, start.top + kMaxWindowSize);
  return r;
}

}  // namespace plat::backend
