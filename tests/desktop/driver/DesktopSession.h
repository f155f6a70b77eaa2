#pragma once
// The real program on a private X screen: its own Xvfb (and openbox or xfwm4
// when the test asks for a window manager), the program started fresh in a temporary
// home, its top-level windows found by their process id and titles, input
// through XTest at screen positions and the screen read back. Every wait
// polls against a deadline, so a loaded machine only makes a test slower.
// Include it after other headers: X defines macros such as None and Status.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {
class XvfbScreen;
}

namespace desktop {

// A folder of its own in the system's temporary folder, removed with all it
// holds when the session ends.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

using Clock = std::chrono::steady_clock;

enum class WindowManager { kNone, kOpenbox, kXfwm4 };
const char* ModeName(WindowManager mode);

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  int Right() const { return x + width; }
  int Bottom() const { return y + height; }
  int CentreX() const { return x + width / 2; }
  int CentreY() const { return y + height / 2; }
  bool Contains(int px, int py) const { return px >= x && px < Right() && py >= y && py < Bottom(); }
  bool Empty() const { return width <= 0 || height <= 0; }
};
std::string Describe(const Rect& r);

// One top-level window of the program as X shows it.
struct TopWindow {
  Window id = 0;     // the program's own window
  Window frame = 0;  // the root's child that holds it (the window manager's frame, or itself)
  int stacking = 0;  // position among the root's children, higher is above
  std::string title;
  Rect rect;  // the program's window on the screen, without a window manager's frame
  bool override_redirect = false;
};

// Rows of 0x00RRGGBB pixels of a screen rectangle.
struct Image {
  Rect area;
  std::vector<uint32_t> pixels;
  uint32_t At(int screen_x, int screen_y) const {
    return pixels[static_cast<size_t>(screen_y - area.y) * static_cast<size_t>(area.width) +
                  static_cast<size_t>(screen_x - area.x)];
  }
  // Pixels in `r` (screen coordinates, clipped to the image) that differ from `other`'s.
  int CountDifferent(const Image& other, const Rect& r) const;
  int Count(const Rect& r, const std::function<bool(uint32_t)>& match) const;
};

struct SessionOptions {
  WindowManager window_manager = WindowManager::kNone;
  // Registry text the program finds at start (empty: a first start).
  std::string registry;
  // More NAME=value variables for the program, such as the file its file input plays.
  std::vector<std::string> environment;
  // The screen's size at the start, as Xvfb takes it; a test may make it
  // smaller later (SetScreenSize), never larger.
  std::string screen = "1280x800x24";
};

class DesktopSession {
 public:
  explicit DesktopSession(SessionOptions options);
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // The X server (and window manager) up; false with the reason otherwise.
  bool StartScreen(std::string* why);
  bool StartProgram(std::string* why);
  // A window manager coming or going while the program runs: started, it has
  // taken the screen; stopped, it has handed the windows back to the root.
  bool StartWindowManager(WindowManager manager, std::string* why);
  bool StopWindowManager();
  // Another window manager takes the screen from the one that runs, as
  // `--replace` does it on a desktop: started, it has the screen, and the
  // one before has let go of it and ended.
  bool ReplaceWindowManager(WindowManager next, std::string* why);
  // The screen changes its size as a monitor's mode change does (RandR):
  // the output is given a mode of that size and the screen follows. The
  // mode is the session's own, so the size holds while the session does.
  bool SetScreenSize(int width, int height, std::string* why);

  const TempFolder& Temp() const { return temp_; }
  Display* X() const { return display_; }
  const std::string& DisplayName() const { return display_name_; }
  pid_t ProgramPid() const { return program_; }
  bool ProgramAlive();
  std::string ProgramErrors() const;  // the program's stderr so far
  // How the program ended ("exit 1", "signal 6"), or "running".
  std::string ProgramEnd();
  // Lines of its stderr that report an X error or a sanitizer finding.
  std::string ProgramFaults() const;
  // The screen as the X server has it now (a round trip: its size may change).
  Rect Screen() const;
  // The work area the window manager gives windows (the whole screen without one).
  Rect WorkArea();

  // The program's shown top-level windows, bottom to top.
  std::vector<TopWindow> Windows();
  std::optional<TopWindow> FindWindow(const std::string& title);
  std::optional<TopWindow> WaitWindow(const std::string& title, std::chrono::milliseconds timeout = kWait);
  // Waits until no window of `title` shows, nor does once the program and the
  // window manager have come round (RoundTrip through another of its windows).
  bool WaitGone(const std::string& title, std::chrono::milliseconds timeout = kWait);
  // Polls `done` until it holds or the deadline passes; the program's death ends the wait early.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kWait);
  // Waits until `area` differs from `before` in at least `min_pixels` pixels.
  bool WaitChange(const Image& before, int min_pixels = 20, std::chrono::milliseconds timeout = kWait);
  // Waits until `area` shows a painted picture that stays the same across a
  // round trip through the program's window there and the window manager:
  // drawing has settled, as a test wants before it answers a window that just
  // opened or compares what it shows.
  std::optional<Image> Settle(const Rect& area, std::chrono::milliseconds timeout = kWait);
  // Why the last Settle that failed did: what its last look found.
  const std::string& WhyUnsettled() const { return unsettled_; }

  // The program has read everything sent to `window` before the call and come
  // back to read X again: it answered two pings (_NET_WM_PING) one after the
  // other. False when it did not answer within the deadline.
  bool ProgramRoundTrip(Window window, std::chrono::milliseconds timeout = kWait);
  // The window manager has handled everything the server had for it before
  // the call: it answered a request for a window of the session's own (the
  // frame extents it would give it). True at once without a window manager,
  // where the server has done every request once it answered.
  bool ManagerRoundTrip(std::chrono::milliseconds timeout = kWait);
  // Both, in that order: whatever the program asked of the window manager on
  // what it had read is done.
  bool RoundTrip(Window window, std::chrono::milliseconds timeout = kWait);
  // The X server time of the last press (of a button or a key) the program
  // took in `window`, as SDL notes it in _NET_WM_USER_TIME; 0 before any.
  unsigned long UserTime(Window window);

  // Input as a person gives it.
  void MoveTo(int x, int y);
  void Click(int x, int y, int button = 1);
  // Presses or lets go of `button` where the pointer is.
  void Button(bool down, unsigned button = 1);
  // Presses the left button at (x0, y0) in `window`, moves to (x1, y1) and
  // lets go; each step once the program and the window manager have taken
  // the one before (a manager starts a move on the program's word).
  void Drag(Window window, int x0, int y0, int x1, int y1);
  // When the last click's button was about to go up (most windows open on the release).
  Clock::time_point LastClick() const { return last_click_; }
  // The X server's stamp of the last press the session made, the time the
  // program reads on that press and pairs double clicks by; 0 before any,
  // or when X did not tell the session of it.
  Time LastPressTime() const { return last_press_time_; }
  // The X server's clock now; 0 when it did not answer within the bound.
  Time ServerTime();
  // Waits until the last press the session made lies further back than
  // `gap` by the X server's clock: a press after that is no second half of
  // a double click with it, however late the program reads the two.
  void WaitSincePress(std::chrono::milliseconds gap);
  void Press(KeySym key, const std::vector<KeySym>& modifiers = {});
  void Type(const std::string& text);
  // The window that has the keyboard focus, as the X server says.
  Window Focus();

  std::optional<Image> Grab(const Rect& r);
  std::optional<Image> GrabScreen() { return Grab(Screen()); }
  // Saves the screen as `name`.png in QUELLIX_SCREEN_PNG's folder, else in
  // quellix-desktop-screens in the system's temporary folder; gives the path.
  std::string SaveScreen(const std::string& name);
  // Saves a picture taken earlier the same way; its path.
  std::string SaveImage(const Image& image, const std::string& name);

  // The 32-bit items of a window's property of `type`, at most `most` (none
  // where it has no such property).
  std::vector<long> ReadLongs(Window window, Atom property, Atom type, long most);

  // The X resources the client that made `window` holds now, counted by the
  // server per type (WINDOW, PIXMAP, COLORMAP, ...); empty when the server
  // cannot tell (no X-Resource extension, or the window is gone).
  std::map<std::string, unsigned> ResourcesOf(Window window);

  // Sends `signal` to the window manager (with its session bus where it has
  // one): tests stop and continue it to play a slow desktop. False without one.
  bool SignalWindowManager(int signal);

  // Asks a window to close as the window manager's close button does.
  void AskToClose(Window window);
  // Ends the program as a user does, by a close request to `main`. Gives how it
  // ended ("exit 0", "signal 6"), or says it still ran after `within`; then it is killed.
  std::string CloseProgram(Window main, std::chrono::milliseconds within);
  // Ends the program: a close request to its main window, then SIGTERM, then SIGKILL.
  // Gives its exit status as wait() reports it, or -1.
  int StopProgram(std::chrono::milliseconds grace = std::chrono::seconds(15));

  static constexpr std::chrono::milliseconds kWait{20000};
  // The program's double-click time: its second press at most this long
  // after the first, by X's stamps, makes a double click.
  static constexpr std::chrono::milliseconds kDoubleClickTime{500};
  // Presses further apart than this, by X's stamps, are surely two clicks.
  static constexpr std::chrono::milliseconds kPastDoubleClick{600};

 private:
  // `own_group`: the process and what it starts form a process group, which
  // Reap ends whole (a window manager with its session bus).
  pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::string& out, const std::string& err, bool own_group = false);
  void Reap(pid_t& pid, std::chrono::milliseconds grace, bool group = false);
  // Starts `manager` on the screen, taking it from one that runs where `replace`.
  pid_t SpawnWindowManager(WindowManager manager, bool replace);
  std::string Title(Window w);
  // One _NET_WM_PING to `window`, its answer waited for.
  bool Ping(Window window, Clock::time_point deadline);
  // Reads one 32-bit property of `window`; false when it has none of `type`.
  bool ReadCardinal(Window window, Atom property, Atom type, unsigned long* value);
  // The check window of the window manager that has the screen, or 0.
  Window ManagerCheckWindow();
  bool Ours(Window w);
  Window ClientOf(Window w, int depth);
  void Sync();
  // Waits until X has taken the release of `button` (1-5).
  void WaitButtonUp(unsigned button);
  // Listens on a connection of its own for the raw presses X reports, each
  // with the server's stamp; false when X cannot report them.
  bool ListenToPresses(std::string* why);
  // Notes the server's stamp of the press of `button` just made.
  void NotePress(unsigned button);
  // Says on the test's output what went unanswered since `since`, and what
  // the program, the window manager and the X server were doing then.
  void ReportSilence(const std::string& what, Clock::time_point since);

  SessionOptions options_;
  TempFolder temp_;
  std::string display_name_;
  std::unique_ptr<testsupport::XvfbScreen> screen_;
  pid_t wm_ = -1, program_ = -1;
  int program_status_ = -1;
  Display* display_ = nullptr;
  Atom net_wm_pid_ = 0, net_wm_name_ = 0, utf8_ = 0, wm_class_ = 0, wm_state_ = 0, workarea_ = 0;
  long ping_stamp_ = 0;
  Window probe_ = 0;  // the session's own unmapped window, for rounds through the manager
  std::string stderr_path_;
  std::string unsettled_;  // why the last Settle that failed did
  Clock::time_point last_click_{};
  // The connection that hears raw presses, apart from the one whose events
  // the pings take and throw away; its window is where the server's clock is read.
  Display* presses_ = nullptr;
  int input_opcode_ = 0;
  Window clock_window_ = 0;
  Time last_press_time_ = 0;
};

// The topmost window of `title` in one reading of the windows, for
// comparisons that must see the windows at one instant.
std::optional<TopWindow> Find(const std::vector<TopWindow>& windows, const std::string& title);

// Milliseconds from one X server stamp to a later one: X's clock is 32 bits
// of milliseconds and wraps.
inline long long StampsApart(Time from, Time to) {
  return static_cast<int32_t>(static_cast<uint32_t>(to - from));
}

// Milliseconds since `start`, for the times the tests print.
inline long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace desktop
