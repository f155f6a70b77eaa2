#pragma once
// Top-level windows on the desktop through SDL2: one borderless SDL window
// per top-level window, the changed parts of its backing surface copied into
// SDL's window surface (which reaches X through shared memory) at most once a
// display frame, and the window manager moving and sizing windows through
// SDL's hit test.
// SDL wants its video calls on one thread: PollEvents and every window call
// run on the main thread; Wake() alone may come from any thread.
//
// Who keeps which state of a window on the desktop:
// - What the desktop says is the DesktopState's (X11DesktopState.h): the
//   screen, the work area, whether a manager runs, and of each window
//   whether the manager holds it maximised or minimised, and its take-in
//   by a manager that came after it showed. It is
//   fed by X's events as Translate meets them, before anything handled after
//   them asks (and, for what SDL takes off X's queue unseen, as SDL queues
//   them: Queued).
// - What the program asked of the desktop and has not yet heard answered is
//   the backend's Window record's (SdlBackendWindow.h): a maximise asked for
//   and the place to restore to, a maximise or restore (or a maximise handed
//   to a manager that came later) that the manager's state does not show
//   yet, with the place and size it gave the window meanwhile (a manager may
//   send the new size before the state; a maximise handed over is answered
//   by the manager's first change of the state once it has given the window
//   the restored size and then another), a window shown and waiting for its
//   first whole picture, a window hidden as minimised where no manager
//   minimises.
// - The window layer keeps the program's own view (minimised, maximised, the
//   restored place) and follows the events the backend sends it, asking
//   DesktopHoldsMaximized and WindowManagerRuns, which read the
//   DesktopState. A change of the screen, the work area or the manager
//   (DesktopChanged) says nothing of a window's own state: without a
//   manager the layer fits the windows it maximised to the new work area,
//   and a manager that has just come is handed the layer's maximise once it
//   takes the window in (TakenIn).
// The driving thread sleeps in its queue until X's connection has something
// (a thread of the backend's own watches it, see WatchInput), another thread
// puts an event in SDL's queue (SDL's event filter, see QueuePush), a frame is
// due or its own messages come; the waits that end on a time instead are
// last resorts against a peer that never answers, and each ends by itself
// when it runs out: kMapWait (a window whose picture never comes whole, a
// manager that never gives the maximised size or never answers a maximise
// or restore asked of it), kKeyHoldLimit (a manager that keeps a press) and
// the shared-memory present's wait for a stuck server.
#include <atomic>
#include <bitset>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/backend/BackingSurface.h"
#include "platform/backend/X11Desktop.h"
#include "platform/backend/X11DesktopState.h"
#include "platform/kernel/Clock.h"

struct SDL_Cursor;
union SDL_Event;

namespace plat::backend {

namespace x11 {
class ShmPresenter;
}

// The layer's clock as a std::chrono clock: the frames, the holds and the
// waits of the backend follow it, so tests drive them.
struct LayerClock {
  using duration = std::chrono::microseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<LayerClock>;
  static constexpr bool is_steady = true;
  static time_point now() { return time_point(duration(ClockNowMicroseconds())); }
};

class SdlBackend : public Backend {
 public:
  SdlBackend();
  ~SdlBackend() override;

  // The longest a window shown waits off the screen for its first whole
  // picture, counted from when its thread next serves its messages: a last
  // resort for a window whose picture never comes whole.
  static constexpr std::chrono::milliseconds kMapWait{5000};
  // The longest keys typed with a mouse button down wait for that button's
  // press, where neither the press nor a sign of the button up comes (a
  // window manager that has stopped answering): a last resort.
  static constexpr std::chrono::milliseconds kKeyHoldLimit{5000};
  // How long SDL reads X's connection on every poll after it took events
  // (its own delayed work, as a focus going out 200 ms later, is done as
  // it reads), and the longest it goes unread.
  static constexpr std::chrono::milliseconds kReadAfterEvents{1000};
  static constexpr std::chrono::milliseconds kReadAtLeast{1000};

  std::string_view Name() const override { return "sdl"; }
  bool Ready(std::string* error = nullptr) override;

  bool OpenWindow(HWND window, const WindowParams& params) override;
  void CloseWindow(HWND window) override;
  bool IsOpen(HWND window) const override;
  bool SetWindowRect(HWND window, const RECT& rect) override;
  std::optional<RECT> WindowRect(HWND window) const override;
  // A window shown is put on the screen by ShowPainted, or by PollEvents
  // once kMapWait has passed without it; popups too.
  bool Show(HWND window, bool visible) override;
  void ShowPainted(HWND window) override;
  bool Raise(HWND window) override;
  bool Minimize(HWND window) override;
  bool Maximize(HWND window) override;
  bool Restore(HWND window) override;
  bool SetTitle(HWND window, const std::string& title) override;
  bool SetTopmost(HWND window, bool topmost) override;
  bool SetOwner(HWND window, HWND owner, bool modal) override;
  bool WindowManagerRuns() override { return WindowManager(); }
  bool DesktopHoldsMaximized(HWND window) override;
  bool HandOverMaximized(HWND window, const RECT& restored) override;
  void PassActivation(HWND from, HWND to) override;
  Surface* WindowSurface(HWND window) override;
  bool Present(HWND window, const std::vector<RECT>& dirty) override;
  bool PresentMove(HWND window, const RECT& dest, int dx, int dy) override;
  void HoldPresents(bool hold) override;
  SIZE ScreenSize() override;
  RECT WorkArea() override;
  RECT WorkAreaOf(HWND window) override;
  void SetCapture(HWND window) override;
  void SetCursor(CursorShape shape) override;
  bool SetCursorImage(const CursorImage& image) override;
  void ClipCursor(const std::optional<RECT>& screen_rect) override;
  POINT CursorPos() override;
  void SetCursorPos(POINT screen_point) override;
  int PollEvents(EventSink& sink, DWORD timeout_ms) override;
  void Wake() override;
  // True while PollEvents blocks for input; any thread may ask.
  bool WaitingForInput() const { return waiting_for_input_; }
  bool SetClipboardText(const std::string& text) override;
  std::optional<std::string> ClipboardText() override;
  bool NeedsPolling() const override { return true; }
  // Once a window gives X's connection, a thread of the backend's own
  // watches it while the driving thread waits (see WatchLoop).
  InputWatch WatchInput(DWORD thread_id) override;
  int MillisecondsToNextPresent() const override;
  int MillisecondsToOwnWork() const override;
  void SetHitTest(HitTestCallback callback) override;
  // The shape goes on the window's one X window for its whole life, through
  // the X server's shape extension; where the server has none, the window
  // stays rectangular and false is returned.
  bool SetWindowShape(HWND window, const std::optional<std::vector<RECT>>& shape) override;
  // True while the X window has a shape of its own (tests).
  bool IsShaped(HWND window) const;

  // What the window shows at a pixel, 0x00RRGGBB, read back from SDL's window
  // surface once every change waiting for a frame is on it (tests).
  std::optional<uint32_t> ReadBackPixel(HWND window, int x, int y);

 private:
  using Clock = LayerClock;
  struct Window;

  bool Start();
  Window* Find(HWND window);
  const Window* Find(HWND window) const;
  Window* FindById(uint32_t sdl_window_id);
  // Waits up to `timeout_ms` (-1: no limit) for X input or Wake(); true when
  // woken. `x_input` is false when nothing can have come from X meanwhile.
  bool WaitForInput(int timeout_ms, bool* x_input);
  // Whether a window manager runs, as the desktop's state has it.
  bool WindowManager() const;
  // The window's state as the desktop holds it (nothing known: all false).
  x11::DesktopState::WindowState DesktopHolds(const Window& w) const;
  // Without a window manager nobody keeps stay-on-top windows, the windows
  // they own and popups above the rest: after a window goes up, they follow.
  void KeepBands();
  // The window's own stay-on-top setting or its owner's.
  bool StaysOnTop(const Window& w) const;
  // Stay-on-top on the desktop: a window that stays on top, an owned window
  // while another of its owner stays on top, and a modal window while any of
  // the program's windows stays on top.
  bool WantsAbove(const Window& w) const;
  // Puts a window shown and waiting for its picture on the screen.
  void Map(Window& w);
  bool ShowNow(Window& w, bool visible);
  void ApplyAbove(Window& w);
  // Asks a window manager for the stay-on-top and modal states the window has.
  void RestateWmStates(Window& w);
  // The desktop as X's events tell it (X11DesktopState.h): the screen, the
  // work area, the manager and each window's state there.
  x11::DesktopState desktop_;
  // The screen, the work area or the manager changed: every top-level window hears of it.
  void DesktopChanged(std::vector<Event>& out);
  uint64_t raise_serial_ = 0;
  // The X time of the user's last key or button press in any of our windows:
  // what a window shown or activated for it is asked for with.
  unsigned long user_time_ = 0;
  void NoteUserInput(Window& w);
  // Without a window manager, a press in a window gives it the keyboard
  // when no window of ours has it.
  void TakeKeyboardBackOnPress(Window& pressed);
  // The window asked to be activated when the window with the focus went
  // (see ShowNow); it is asked again should the focus land elsewhere.
  HWND refocus_after_hide_ = nullptr;
  // Copies the window's waiting changes to its SDL window surface and shows
  // them; false on failure.
  bool Flush(Window& w);
  // The window's presenter through X's shared memory (X11Present.h), opened
  // when first asked for; null when the window is presented through SDL's
  // surface instead.
  x11::ShmPresenter* Presenter(Window& w);
  // Flush through X's shared memory; false when the window is presented
  // through SDL's surface instead.
  bool FlushShared(Window& w);
  // The window's waiting changes cut to width x height, or all of it.
  static std::vector<RECT> DueRects(const Window& w, int width, int height);
  // Presents every window with changes whose frame is due.
  void FlushDue(LayerClock::time_point now);
  // Until the first waiting window's frame is due, -1 when none waits.
  int MillisecondsToNextFrame(LayerClock::time_point now) const;
  // `wait` (milliseconds, -1 for none) shortened to end at `due`: at least
  // 0, at most a second, a millisecond past `due` so that it has come.
  static int WaitUntil(int wait, LayerClock::time_point due, LayerClock::time_point now);
  // Names the owner again in a window minimised without it, once it is back.
  void OwnAgain(Window& w);
  // The window of X id `framed` is in a window manager's frame now: the layer hears of it.
  void TakenIn(unsigned long framed, std::vector<Event>& out);
  // The manager's state of the window of X id `changed` changed: a maximise
  // or restore it was asked for that it shows now is answered.
  void StateChanged(unsigned long changed, std::vector<Event>& out);
  // X gave the window of X id `window` this size: a hand-over's progress.
  void SizeGiven(unsigned long window, SIZE size);
  // The manager answered what was asked of `w` (or the wait for it ran out):
  // the place and size held meanwhile are news now.
  void Answered(Window& w, std::vector<Event>& out);
  // Waits for the manager to show `w` maximised or restored.
  static void AwaitAnswer(Window& w, bool maximized);
  // The windows whose wait for the manager's answer has run out are answered.
  void AnswersOverdue(std::vector<Event>& out);
  // A place or size the manager gave the window, passed on when it is news.
  void TakePlace(Window& w, int x, int y, std::vector<Event>& out);
  void TakeSize(Window& w, int width, int height, std::vector<Event>& out);
  // An event of `w` with its rectangle as the backend has it.
  Event WindowEvent(EventType type, const Window& w) const;
  // Puts the kept shape on the X window (after every change of size too).
  bool ApplyShape(Window& w);
  void ApplyClip();
  void Translate(const SDL_Event& sdl, std::vector<Event>& out);
  // Keys never overtake a click. A window manager that takes a press with its
  // focus grab hands it on only after keys typed meanwhile have reached us;
  // those keys were typed with the button down, as their X events say: they
  // are held until the press comes, or until an X event says the button is
  // up (the press went elsewhere), or at the last for kKeyHoldLimit. Takes a
  // key into the hold (starting one where it must wait) and says so; false
  // leaves it to be delivered.
  bool HoldKeyIfWaiting(const Event& e);
  void Deliver(const Event& e, EventSink& sink, int* delivered);
  void ReleaseHeldKeys(EventSink& sink, int* delivered);
  unsigned key_buttons_ = 0;   // X's mouse buttons down when the last key was typed
  unsigned buttons_down_ = 0;  // the buttons whose presses we have had, in the same bits
  std::vector<Event> held_keys_;
  bool x_keys_seen_ = false;    // X's key events come along (the X11 driver)
  bool x_key_press_ = false;    // the X key press behind the next SDL key press
  bool x_key_release_ = false;  // the X key release behind the next SDL key release
  // The keys (by SDL scan code) held when another client took the keyboard:
  // their releases are not the program's.
  std::bitset<512> taken_keys_;
  unsigned held_for_ = 0;      // the buttons whose presses the held keys wait for
  bool release_held_ = false;  // an event showed those buttons up
  LayerClock::time_point held_until_{};
  bool hold_given_up_ = false;  // the press held for went elsewhere: no more holding until it is up
  void TranslateWindowEvent(const SDL_Event& sdl, Window& w, std::vector<Event>& out);
  Event PointerEvent(EventType type, Window& w, int x, int y);
  // The X pointer event behind the next SDL pointer event: its place on the
  // screen stands, where the window's place may already be one the program
  // has asked for and the server not yet made (a window following the
  // pointer as it moves itself).
  std::optional<x11::PointerPlace> x_pointer_;
  // X's time of the last button event SDL queued (QueuePush); read by the
  // hit test SDL asks while it handles that event, on the same thread.
  std::atomic<DWORD> button_time_{0};
  // The hit-test answer for a point of a window, in window coordinates.
  int HitTest(uint32_t sdl_window_id, int x, int y);
  friend struct SdlThunks;
  // The window whose last left press SDL handed to the window manager for a
  // move or a size; its release reaching the window ends that (see Translate).
  SDL_Window* manager_drag_ = nullptr;

  bool started_ = false;
  int present_holds_ = 0;  // while above 0 a present only notes what changed
  std::string error_;
  std::atomic<bool> video_ready_{false};
  std::atomic<bool> wake_pending_{false};
  std::atomic<bool> waiting_for_input_{false};
  // When SDL last read X's connection, or PollEvents last looked whether
  // there was anything to read.
  LayerClock::time_point x_read_{};
  // Whether SDL is to read X's connection on a poll: only where it may find
  // something (see x11::MayHoldEvents), for a while after it last took
  // events (it delays some of its own, as a focus going out), and at least
  // once a second (it keeps the screen saver off as it reads).
  bool XReadDue(LayerClock::time_point now);
  // Notes a read of X's connection that took `events` events.
  void NoteXRead(LayerClock::time_point now, int events);
  LayerClock::time_point x_last_read_{};
  LayerClock::time_point x_events_taken_{};
  unsigned long x_next_request_ = 0;  // the next request's number after the last read
  int wake_fd_ = -1;                  // an eventfd other threads write to end a wait
  // The watch of X's connection for the driving thread's waits in its queue:
  // armed by WatchInput before each wait (when nothing is in hand), it
  // marks that thread's queue once X's connection has something to read,
  // and is then unarmed until the next wait. It never reads the connection:
  // SDL and the driving thread alone do.
  void WatchLoop();
  // An event is about to go in SDL's queue, on the calling thread. One from
  // another thread than the driving one is queued here and the driving
  // thread woken after it is in (true); SDL queues the others (false).
  bool QueuePush(SDL_Event& event);
  std::thread watcher_;
  int arm_fd_ = -1;  // an eventfd: armed, or the backend ends
  int watched_fd_ = -1;
  std::atomic<DWORD> watching_for_{0};
  std::atomic<bool> armed_{false};
  // Events SDL's own threads (audio devices coming and going) and other
  // threads put in SDL's queue show nowhere on X's connection: each one
  // wakes the driving thread's waits as Wake() does (see QueuePush).
  std::atomic<unsigned long> driving_thread_{0};  // SDL's id of the thread that polls
  std::atomic<bool> stopping_{false};
  std::map<HWND, std::unique_ptr<Window>> windows_;
  HWND capture_ = nullptr;
  std::optional<RECT> clip_;
  HitTestCallback hit_test_;
  std::map<CursorShape, SDL_Cursor*> system_cursors_;
  SDL_Cursor* custom_cursor_ = nullptr;
};

}  // namespace plat::backend
