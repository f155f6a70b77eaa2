#pragma once
// The one interface through which the window system reaches the screen and the
// input devices. `sdl` puts top-level windows on the desktop; `headless` keeps
// them in memory for tests. Nothing above platform/backend knows which runs.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/Events.h"
#include "platform/gdi/Surface.h"
#include "platform/kernel/Types.h"

namespace plat::backend {

// Answers of the hit-test callback that the window manager acts on; every
// other answer (HTCLIENT, caption buttons, ...) leaves the click to the layer.
constexpr int HTCLIENT = 1;
constexpr int HTCAPTION = 2;
constexpr int HTLEFT = 10;
constexpr int HTRIGHT = 11;
constexpr int HTTOP = 12;
constexpr int HTTOPLEFT = 13;
constexpr int HTTOPRIGHT = 14;
constexpr int HTBOTTOM = 15;
constexpr int HTBOTTOMLEFT = 16;
constexpr int HTBOTTOMRIGHT = 17;

// Native windows are kept between these sizes; the backing surface follows.
constexpr int kMinWindowSize = 1;
constexpr int kMaxWindowSize = 16384;

struct WindowParams {
  RECT rect{0, 0, 100, 100};  // screen coordinates of the whole window
  std::string title;
  bool visible = false;
  bool topmost = false;
  bool tool_window = false;  // no taskbar entry
  bool popup = false;        // menus and tips: no taskbar entry, placed above normal windows
};

enum class CursorShape {
  Arrow,
  IBeam,
  Wait,
  AppStarting,
  Cross,
  SizeNWSE,
  SizeNESW,
  SizeWE,
  SizeNS,
  SizeAll,
  No,
  Hand
};

// A cursor drawn by the program: 0xAARRGGBB pixels, top row first.
struct CursorImage {
  int width = 0;
  int height = 0;
  POINT hot_spot;
  std::vector<uint32_t> pixels;
};

// Receives what PollEvents delivers, on the thread that called PollEvents.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void OnEvent(const Event& event) = 0;
};

// Given a top-level window, the screen point of a left press on it and the
// press's time (as Event::time), answers with the hit-test code of the
// frame's part that a window manager is to move or size the window by (see
// DragActionForHit); any other code leaves the press to the window.
using HitTestCallback = std::function<int(HWND window, POINT screen_point, DWORD time)>;

// Windows are named by the HWND of the top-level window they show. Calls for a
// window that is not open do nothing and report failure. The `sdl` backend
// must be driven from the main thread; only Wake() may be called from others.
class Backend {
 public:
  virtual ~Backend() = default;

  virtual std::string_view Name() const = 0;
  // Starts the backend if it has not started; false with a reason when it cannot
  // (no display). Every other call starts it on first use as well.
  virtual bool Ready(std::string* error = nullptr) = 0;

  virtual bool OpenWindow(HWND window, const WindowParams& params) = 0;
  virtual void CloseWindow(HWND window) = 0;
  virtual bool IsOpen(HWND window) const = 0;

  // The whole window rectangle in screen coordinates. A new size resizes the
  // backing surface: what fits is kept, the rest is black.
  virtual bool SetWindowRect(HWND window, const RECT& rect) = 0;
  virtual std::optional<RECT> WindowRect(HWND window) const = 0;
  // A window shown may wait off the screen for ShowPainted, so that it never
  // shows a picture it has not finished; a backend that shows it at once
  // ignores ShowPainted.
  virtual bool Show(HWND window, bool visible) = 0;
  // The window shown has painted itself whole: it goes on the screen now.
  virtual void ShowPainted(HWND /*window*/) {}
  // To the top of its band, with keyboard focus.
  virtual bool Raise(HWND window) = 0;
  virtual bool Minimize(HWND window) = 0;
  virtual bool Maximize(HWND window) = 0;
  virtual bool Restore(HWND window) = 0;
  virtual bool SetTitle(HWND window, const std::string& title) = 0;
  virtual bool SetTopmost(HWND window, bool topmost) = 0;
  // The window that owns this one (it stays above its owner, and a window
  // manager keeps it with it) and whether it is modal for it. Set before the
  // window is shown; a backend without a desktop ignores it.
  virtual bool SetOwner(HWND /*window*/, HWND /*owner*/, bool /*modal*/) { return false; }
  // Whether a window manager of the desktop moves the focus and raises the
  // windows itself, so that focus changes it reports are not to be asked back.
  virtual bool WindowManagerRuns() { return false; }
  // Whether the window manager holds the window maximised now, or, while it
  // has yet to answer a maximise or restore asked of it, whether that was a
  // maximise. Only asked while one runs: without it the layer keeps the
  // state itself.
  virtual bool DesktopHoldsMaximized(HWND /*window*/) { return false; }
  // A window the layer maximised by itself while no window manager ran, now
  // that one runs: the manager is asked to hold it maximised, and a restore
  // puts it at `restored`. False when there is nothing to hand over (no
  // manager, or the manager was asked for the maximise).
  virtual bool HandOverMaximized(HWND /*window*/, const RECT& /*restored*/) { return false; }
  // The desktop made `from` active while `to` (enabled where `from` is not)
  // is the one to work in: `to` takes the keyboard, asked for now rather
  // than for the user's last input, which came before.
  virtual void PassActivation(HWND /*from*/, HWND to) { Raise(to); }

  // The 32-bit backing surface of the window, top-down, 0x00RRGGBB. The object
  // lives as long as the window; its bits move when the window is resized.
  virtual Surface* WindowSurface(HWND window) = 0;
  // Puts the given rectangles (window coordinates) of the surface on screen;
  // none means the whole window.
  virtual bool Present(HWND window, const std::vector<RECT>& dirty) = 0;
  // Tells that the surface's pixels of `dest` (window coordinates) came from
  // `dest` moved back by (dx, dy) on the picture as it stood: a backend that
  // can move what the screen shows moves it and sends nothing more of it; any
  // other puts `dest` as Present would.
  virtual bool PresentMove(HWND window, const RECT& dest, int /*dx*/, int /*dy*/) {
    return Present(window, {dest});
  }
  // Holds (counted) the putting of what Present and PresentMove bring: the
  // last release puts what is due on the screen at once, as one picture.
  virtual void HoldPresents(bool /*hold*/) {}

  virtual SIZE ScreenSize() = 0;
  // The screen without panels and docks, where maximised windows go.
  virtual RECT WorkArea() = 0;
  // The work area of the monitor that holds most of the window.
  virtual RECT WorkAreaOf(HWND /*window*/) { return WorkArea(); }

  // Mouse input goes to `window` wherever the pointer is; nullptr releases.
  virtual void SetCapture(HWND window) = 0;
  virtual void SetCursor(CursorShape shape) = 0;
  virtual bool SetCursorImage(const CursorImage& image) = 0;
  // Keeps the pointer inside a screen rectangle; nullopt frees it.
  virtual void ClipCursor(const std::optional<RECT>& screen_rect) = 0;
  virtual POINT CursorPos() = 0;
  virtual void SetCursorPos(POINT screen_point) = 0;

  // Delivers every pending event to `sink`. With nothing pending it waits up to
  // `timeout_ms` (INFINITE: no limit) for an event or Wake(). Returns the
  // number of events delivered.
  virtual int PollEvents(EventSink& sink, DWORD timeout_ms) = 0;
  // Ends a wait in PollEvents early; callable from any thread.
  virtual void Wake() = 0;
  // True when events only arrive by asking (the caller's waits must be short
  // and poll); false when the backend signals the driving thread's queue.
  virtual bool NeedsPolling() const { return false; }
  // How the driving thread's next wait in its queue hears of input.
  enum class InputWatch {
    kPolled,   // it does not: the wait is short, and PollEvents asks (NeedsPolling)
    kWatched,  // input that arrives from now on marks the thread's queue (SignalQueueInput)
    kInHand,   // input is in hand already: the thread is not to wait
  };
  // Called by the driving thread (`thread_id`) before each wait in its queue.
  virtual InputWatch WatchInput(DWORD /*thread_id*/) { return InputWatch::kPolled; }
  // Milliseconds until a window's painted changes, held back by the screen's
  // frame rate, are due on the screen (PollEvents puts them there); -1 when
  // none wait.
  virtual int MillisecondsToNextPresent() const { return -1; }
  // Milliseconds until PollEvents has work of its own that no event
  // announces (pictures held back by the frame rate, keys held for a
  // press); -1 when none.
  virtual int MillisecondsToOwnWork() const { return MillisecondsToNextPresent(); }

  virtual void SetHitTest(HitTestCallback callback) = 0;

  // The window's shape: rectangles in window coordinates, outside which the
  // window is neither drawn nor hit; nullopt makes it a plain rectangle again.
  // False where the backend cannot shape windows: they stay rectangular.
  virtual bool SetWindowShape(HWND /*window*/, const std::optional<std::vector<RECT>>& /*shape*/) {
    return false;
  }

  // The system's sound for a MessageBeep type; a backend without sounds stays silent.
  virtual void Beep(UINT /*type*/) {}

  // The desktop's clipboard as UTF-8 text, shared with other programs.
  // Setting takes ownership of the clipboard; nullopt when it holds no text.
  virtual bool SetClipboardText(const std::string& text) = 0;
  virtual std::optional<std::string> ClipboardText() = 0;
};

// The backend of the process, made on first use from QUELLIX_BACKEND ("sdl",
// the default, or "headless").
Backend& Current();
// True once a backend has been chosen or installed (nothing is created).
bool HasCurrent();
// Replaces the backend (tests); nullptr makes the next Current() choose again.
// Install before the window system opens any window.
void Install(std::unique_ptr<Backend> backend);

// What the program does when the connection to its display is lost: finish
// what must not be lost (a recording, the session's settings) without
// drawing. It runs once, on the thread that met the loss, after which the
// process ends with status 1; a handler that takes longer than ten seconds,
// or that meets the display again, is cut short.
void SetDisplayLostHandler(std::function<void()> handler);
// Runs the handler (for the backend that lost its display).
void RunDisplayLostHandler();

// The rectangle with its size brought into kMinWindowSize..kMaxWindowSize.
RECT FitWindowRect(const RECT& rect);

// The rectangle shrunk to fit `area` where it is larger and moved inside it,
// as a desktop keeps a window on a screen that became smaller; an empty area
// leaves it as it is.
RECT FitIntoArea(const RECT& rect, const RECT& area);

// Maps a hit-test answer to the window-manager action it stands for.
enum class DragAction { None, Move, Left, Right, Top, TopLeft, TopRight, Bottom, BottomLeft, BottomRight };
DragAction DragActionForHit(int hit_test);
// The window rectangle after dragging `start` by (dx, dy) with `action`,
// keeping it at least kMinWindowSize on each side.
RECT ApplyDrag(DragAction action, const RECT& start, int dx, int dy);

}  // namespace plat::backend
