// Before the X headers: they define macros such as None and Status.
#include "platform/backend/X11Desktop.h"
#include "platform/gdi/PngWriter.h"
// Then the session, which brings Xlib.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "desktop/driver/DesktopSession.h"
#include "support/XvfbScreen.h"

#ifndef QUELLIX_PROGRAM
#error "the build names the program under test in QUELLIX_PROGRAM"
#endif
#ifndef QUELLIX_SOURCE_DIR
#error "the build names the source folder in QUELLIX_SOURCE_DIR"
#endif

namespace desktop {

namespace {

// The pause between checks in every polling loop of the session, and the longest single poll() in
// Ping: about 66 checks a second.
constexpr auto kPoll = std::chrono::milliseconds(15);

// Windows of the program come and go between two requests: a request about
// one that is gone fails with its result, and the test goes on.
// The last error is kept for a failure's report.
XErrorEvent last_error{};
// Installed for the whole process by the constructor, so it serves both X connections. Returning 0
// lets the failing call come back with its failure status instead of ending the test.
int IgnoreErrors(Display*, XErrorEvent* e) {
  last_error = *e;
  return 0;
}

// An unset variable and an empty one both give the fallback: PATH="" yields "/usr/bin:/bin".
std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// A file that cannot be opened yields an empty string, so a missing log or wchan file reads as
// nothing rather than failing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One thread as /proc shows it: its name, its state letter, where in the
// kernel it waits and the processor time it has used.
struct ThreadState {
  // The name is the one between parentheses in the stat line; wchan is the kernel function the
  // thread sleeps in, as /proc names it.
  std::string name, wchan;
  // Stays '?' when the line could not be parsed this far.
  char state = '?';
  // utime plus stime, in clock ticks.
  long long cpu_ticks = 0;
};

// Keyed by thread id, the directory name under /proc/<pid>/task. A process that is gone gives an
// empty map, because the iterator's error is ignored.
std::map<std::string, ThreadState> Threads(pid_t pid) {
  std::map<std::string, ThreadState> threads;
  std::error_code ignored;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
    const std::string stat = ReadFile((task.path() / "stat").string());
    // The name runs from the first '(' to the last ')', because a thread name may itself hold
    // parentheses or spaces; searching for ')' from the right keeps the fields after it in place.
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    ThreadState t;
    t.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    std::string field;
    // The first field after the name is the single state letter, such as R, S or D.
    rest >> t.state;
    // After the state: ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime.
    for (int i = 0; i < 10; ++i) rest >> field;
    long long user = 0, system = 0;
    rest >> user >> system;
    // User and kernel time together, so a thread busy in either shows.
    t.cpu_ticks = user + system;
    t.wchan = ReadFile((task.path() / "wchan").string());
    // The same thread id in two readings pairs them in DescribeProcess.
    threads[task.path().filename().string()] = t;
  }
  return threads;
}

// Each thread of `pid` with its state, its kernel wait and the processor time
// it used over a half second.
std::string DescribeProcess(const char* role, pid_t pid) {
  // A pid of zero or below means the process was never started or is already reaped.
  if (pid <= 0) return std::string(role) + ": none\n";
  const auto before = Threads(pid);
  // Two readings half a second apart: the difference is the processor time used in that half
  // second, so a spinning thread shows near 500 ms and a waiting one 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto after = Threads(pid);
  // With 100 clock ticks a second this is 10 ms a tick.
  const long ms_per_tick = 1000 / sysconf(_SC_CLK_TCK);
  // An empty second reading means the process ended in the meantime.
  std::string text =
      std::string(role) + " (" + std::to_string(pid) + "):" + (after.empty() ? " gone" : "") + "\n";
  for (const auto& [tid, t] : after) {
    const auto was = before.find(tid);
    // A thread that appeared between the readings counts as 0 ms; otherwise 30 ticks used at 10 ms
    // each reads "300 ms of 500".
    const long long used = was == before.end() ? 0 : (t.cpu_ticks - was->second.cpu_ticks) * ms_per_tick;
    text += "  " + tid + " " + t.name + " " + t.state + " in " + (t.wchan.empty() ? "-" : t.wchan) + ", " +
            std::to_string(used) + " ms of 500\n";
  }
  return text;
}

}  // namespace

// mkdtemp replaces the XXXXXX in the buffer with unique characters and creates the folder;
// failing, the constructor throws, so no session runs without its folder.
TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quellix-desktop-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

// The error_code overload keeps the destructor from throwing when files cannot be removed.
TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// kNone and any value outside the enum both give "none".
const char* ModeName(WindowManager mode) {
  switch (mode) {
    case WindowManager::kOpenbox:
      return "openbox";
    case WindowManager::kXfwm4:
      return "xfwm4";
    case WindowManager::kNone:
      break;
  }
  return "none";
}

// X geometry form, width x height + x + y: the rect at (10, 20) of 300 by 200 gives
// "300x200+10+20".
std::string Describe(const Rect& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
         std::to_string(r.y);
}

// Only points inside r, inside this image and inside the other one are compared; a pixel outside
// any of the three is not counted, so images of areas that do not overlap give 0.
int Image::CountDifferent(const Image& other, const Rect& r) const {
  int count = 0;
  for (int y = std::max(r.y, area.y); y < std::min(r.Bottom(), area.Bottom()); ++y)
    for (int x = std::max(r.x, area.x); x < std::min(r.Right(), area.Right()); ++x)
      if (other.area.Contains(x, y) && At(x, y) != other.At(x, y)) ++count;
  return count;
}

// Clipped to this image's area as CountDifferent is; match is called once for each pixel inside
// both.
int Image::Count(const Rect& r, const std::function<bool(uint32_t)>& match) const {
  int count = 0;
  for (int y = std::max(r.y, area.y); y < std::min(r.Bottom(), area.Bottom()); ++y)
    for (int x = std::max(r.x, area.x); x < std::min(r.Right(), area.Right()); ++x)
      if (match(At(x, y))) ++count;
  return count;
}

// The error handler is set before any connection opens, so no X error can reach Xlib's default
// handler, which ends the process.
DesktopSession::DesktopSession(SessionOptions options) : options_(std::move(options)) {
  XSetErrorHandler(&IgnoreErrors);
}

// The program is stopped while the connection is still open, since finding and closing its main
// window uses it; then both connections close, then the window manager ends, as a group for xfwm4,
// and the X server goes last, after every process drawing on it.
DesktopSession::~DesktopSession() {
  if (program_ > 0) StopProgram(std::chrono::seconds(5));
  if (display_) XCloseDisplay(display_);
  if (presses_) XCloseDisplay(presses_);
  Reap(wm_, std::chrono::seconds(2), options_.window_manager == WindowManager::kXfwm4);
  screen_.reset();
}

// Returns the child's pid to the parent, or -1 when fork fails. The pointer arrays are built
// before fork from copies this frame owns, so they are writable char* and live until exec.
pid_t DesktopSession::Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                            const std::string& out, const std::string& err, bool own_group) {
  std::vector<std::string> args = argv, vars = env;
  std::vector<char*> arg_ptrs, env_ptrs;
  for (auto& a : args) arg_ptrs.push_back(a.data());
  arg_ptrs.push_back(nullptr);
  for (auto& e : vars) env_ptrs.push_back(e.data());
  env_ptrs.push_back(nullptr);
  // Taken before fork so the child can tell whether its parent is still the one that started it.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child ends with the test program, however that ends: killed by the
  // runner's timeout it would otherwise keep a screen and the runner's pipe.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A parent that ended between fork and prctl would never send the death signal, so the child
  // sees another parent and leaves.
  if (getppid() != parent) _exit(127);
  // With its own group the child's pid is also its group id, so Reap and SignalWindowManager can
  // signal -pid and reach what it starts, such as xfwm4 under dbus-run-session.
  if (own_group) setpgid(0, 0);
  // Appending lets out and err name the same file, as the window manager's log does, without one
  // descriptor overwriting the other, and keeps what earlier starts wrote.
  const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  const int null_fd = open("/dev/null", O_RDONLY);
  if (out_fd < 0 || err_fd < 0 || null_fd < 0) _exit(127);
  // Standard input reads from /dev/null, so nothing the child does waits on the terminal.
  dup2(null_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  // Every descriptor from 3 up closes, the test's X connections among them, so the child holds
  // none of them open.
  close_range(3, ~0u, 0);
  // 127 on a failed exec, as a shell reports a command it could not run.
  execvpe(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());
  _exit(127);
}

// pid is set to -1 at the end, so a second call does nothing. With group set every signal goes to
// -pid, the whole process group.
void DesktopSession::Reap(pid_t& pid, std::chrono::milliseconds grace, bool group) {
  if (pid <= 0) return;
  // Polls waitpid without blocking every kPoll until the limit passes.
  const auto wait_for = [&](std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
      if (waitpid(pid, &status, WNOHANG) == pid) return true;
      std::this_thread::sleep_for(kPoll);
    }
    return false;
  };
  // A stopped process (a test that played a slow desktop) ends too.
  kill(group ? -pid : pid, SIGCONT);
  // SIGTERM first so the process can end on its own terms within grace.
  kill(group ? -pid : pid, SIGTERM);
  // Past grace, SIGKILL and a waitpid that waits without a bound.
  if (!wait_for(grace)) {
    kill(group ? -pid : pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  } else if (group) {
    kill(-pid, SIGKILL);  // what the leader started and left behind
  }
  // Marks the process gone for every later check of pid > 0.
  pid = -1;
}

// Steps in order: Xvfb, the main connection, the atoms, XTEST, the press listener, then the window
// manager when one is asked for. The first step that fails fills why and returns false.
bool DesktopSession::StartScreen(std::string* why) {
  const std::string log = temp_.File("xvfb.log");
  screen_ = std::make_unique<testsupport::XvfbScreen>(testsupport::XvfbScreen::Options{
      .size = options_.screen, .log = log, .keep_state = true, .start_time = kWait});
  // An empty name means Xvfb reported no display number; its log holds the reason.
  if (screen_->Name().empty()) {
    *why = "Xvfb gave no display number: " + ReadFile(log);
    return false;
  }
  display_name_ = screen_->Name();
  const auto end = Clock::now() + kWait;
  // The server may not accept connections at once, so opening is retried until kWait has passed.
  while (Clock::now() < end && !(display_ = XOpenDisplay(display_name_.c_str())))
    std::this_thread::sleep_for(kPoll);
  if (!display_) {
    *why = "cannot open " + display_name_;
    return false;
  }
  // Interned once here and used by Ours, Title and WorkArea.
  net_wm_pid_ = XInternAtom(display_, "_NET_WM_PID", False);
  net_wm_name_ = XInternAtom(display_, "_NET_WM_NAME", False);
  utf8_ = XInternAtom(display_, "UTF8_STRING", False);
  wm_class_ = XA_WM_CLASS;
  wm_state_ = XInternAtom(display_, "WM_STATE", False);
  workarea_ = XInternAtom(display_, "_NET_WORKAREA", False);
  int event = 0, error = 0, major = 0, minor = 0;
  // Every click, move and key of the session goes through XTEST.
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    *why = "the X server has no XTEST";
    return false;
  }
  if (!ListenToPresses(why)) return false;
  if (options_.window_manager == WindowManager::kNone) return true;
  return StartWindowManager(options_.window_manager, why);
}

// The manager is recorded in options_ before it runs, so later calls (Reap's group flag, WorkArea,
// ManagerRoundTrip) treat it as present even when it does not take the screen.
bool DesktopSession::StartWindowManager(WindowManager manager, std::string* why) {
  options_.window_manager = manager;
  wm_ = SpawnWindowManager(manager, false);
  // The window manager has the screen once the root names its check window
  // and that window names itself.
  const bool ready = WaitUntil([&] { return ManagerCheckWindow() != 0; });
  // The log shows why the manager did not take the screen.
  if (!ready)
    *why = std::string(ModeName(manager)) + " did not take the screen: " + ReadFile(temp_.File("wm.log"));
  return ready;
}

pid_t DesktopSession::SpawnWindowManager(WindowManager manager, bool replace) {
  // The environment is built from nothing, and HOME and XDG_CONFIG_HOME point into the temporary
  // folder, so the manager reads no settings of the person running the tests.
  const std::vector<std::string> wm_env = {"DISPLAY=" + display_name_, "HOME=" + temp_.path().string(),
                                           "XDG_CONFIG_HOME=" + temp_.File("wm-config"),
                                           "XDG_RUNTIME_DIR=" + temp_.path().string(),
                                           "PATH=" + EnvOr("PATH", "/usr/bin:/bin")};
  const std::string wm_log = temp_.File("wm.log");
  std::vector<std::string> argv;
  if (manager == WindowManager::kXfwm4) {
    // Xfwm4 reads its settings over a session bus: one of its own.
    argv = {"dbus-run-session", "--", "xfwm4", "--compositor=off"};
  } else {
    argv = {"openbox", "--sm-disable"};
  }
  // --replace makes the new manager take the screen from the running one.
  if (replace) argv.push_back("--replace");
  // Only xfwm4 gets its own group, since dbus-run-session starts it as a child; openbox is
  // signalled by its pid alone.
  return Spawn(argv, wm_env, wm_log, wm_log, manager == WindowManager::kXfwm4);
}

bool DesktopSession::ReplaceWindowManager(WindowManager next, std::string* why) {
  // The old check window is kept so readiness means a check window other than this one.
  const Window before = ManagerCheckWindow();
  const WindowManager leaving = options_.window_manager;
  pid_t old = wm_;
  // A zero check window or no recorded pid: nothing to replace, and options_ is left as it was.
  if (before == 0 || old <= 0) {
    *why = "no window manager runs to be replaced";
    return false;
  }
  options_.window_manager = next;
  wm_ = SpawnWindowManager(next, true);
  // The new one has the screen once the root names a check window of its own;
  // the old one ends by itself once it has let go.
  const bool ready = WaitUntil([&] {
    const Window now = ManagerCheckWindow();
    return now != 0 && now != before;
  });
  // The old manager is given the usual wait to leave by itself after the new one takes over.
  const bool ended = WaitUntil([&] {
    int status = 0;
    return waitpid(old, &status, WNOHANG) == old;
  });
  // Reap sets old to -1, so the group id is kept first for the kill below.
  const pid_t group = old;
  if (!ended) Reap(old, std::chrono::seconds(2), leaving == WindowManager::kXfwm4);
  // What xfwm4's session left behind goes with it.
  if (leaving == WindowManager::kXfwm4 && group > 1) kill(-group, SIGKILL);
  // A new manager that did not take the screen is the reason reported before an old one that did
  // not end.
  if (!ready)
    *why = std::string(ModeName(next)) + " did not take the screen: " + ReadFile(temp_.File("wm.log"));
  else if (!ended)
    *why = std::string(ModeName(leaving)) + " did not end when it was replaced";
  return ready && ended;
}

// Uses RandR: finds a mode of exactly width by height or makes one, turns the first CRTC off,
// resizes the screen, then turns the CRTC on with that mode on the first output.
bool DesktopSession::SetScreenSize(int width, int height, std::string* why) {
  int event = 0, error = 0;
  if (!XRRQueryExtension(display_, &event, &error)) {
    *why = "the X server has no RandR";
    return false;
  }
  const Window root = DefaultRootWindow(display_);
  XRRScreenResources* resources = XRRGetScreenResources(display_, root);
  if (!resources || resources->ncrtc < 1 || resources->noutput < 1) {
    if (resources) XRRFreeScreenResources(resources);
    *why = "the X server names no output to change";
    return false;
  }
  RRMode mode = 0;
  // When several modes match, the last in the list is used.
  for (int i = 0; i < resources->nmode; ++i)
    if (static_cast<int>(resources->modes[i].width) == width &&
        static_cast<int>(resources->modes[i].height) == height)
      mode = resources->modes[i].id;
  // The new mode has no blanking: hTotal and vTotal equal the size, and a dot clock of width x
  // height x 60 makes 60 refreshes a second; 1024x768 gives 47185920.
  if (!mode) {
    const std::string name = std::to_string(width) + "x" + std::to_string(height);
    XRRModeInfo* info = XRRAllocModeInfo(name.c_str(), static_cast<int>(name.size()));
    info->width = static_cast<unsigned>(width);
    info->height = static_cast<unsigned>(height);
    info->hTotal = info->width;
    info->vTotal = info->height;
    info->dotClock = static_cast<unsigned long>(width) * static_cast<unsigned long>(height) * 60;
    mode = XRRCreateMode(display_, root, info);
    XRRFreeModeInfo(info);
    // The mode is added to the first output so the CRTC may drive it there.
    XRRAddOutputMode(display_, resources->outputs[0], mode);
  }
  // The output goes dark while the screen changes size, as a monitor does.
  const RRCrtc crtc = resources->crtcs[0];
  // RandR keeps the screen at least as large as each enabled CRTC, so the CRTC is turned off (mode
  // 0, no outputs) before the size changes.
  bool ok = XRRSetCrtcConfig(display_, resources, crtc, CurrentTime, 0, 0, 0, RR_Rotate_0, nullptr, 0) ==
            RRSetConfigSuccess;
  // The physical size scales with the pixels, keeping the dots per millimetre: 271 mm at 1024 px
  // becomes 542 mm at 2048; the max guards against a zero divisor and a zero size.
  const int mm_width = DisplayWidthMM(display_, DefaultScreen(display_)) * width /
                       std::max(DisplayWidth(display_, DefaultScreen(display_)), 1);
  const int mm_height = DisplayHeightMM(display_, DefaultScreen(display_)) * height /
                        std::max(DisplayHeight(display_, DefaultScreen(display_)), 1);
  XRRSetScreenSize(display_, root, width, height, std::max(mm_width, 1), std::max(mm_height, 1));
  RROutput output = resources->outputs[0];
  ok = ok && XRRSetCrtcConfig(display_, resources, crtc, CurrentTime, 0, 0, mode, RR_Rotate_0, &output, 1) ==
                 RRSetConfigSuccess;
  XRRFreeScreenResources(resources);
  // The sync makes the server finish the change before Screen reads the root size back.
  XSync(display_, False);
  const Rect now = Screen();
  // Success is judged by the root's size as the server reports it after the change.
  if (!ok || now.width != width || now.height != height) {
    *why = "the screen is " + Describe(now) + " after the change to " + std::to_string(width) + "x" +
           std::to_string(height);
    return false;
  }
  return true;
}

// The root's _NET_SUPPORTING_WM_CHECK names a window that must name itself too; a property left
// behind by a manager that ended points at a window that is gone or does not, and gives 0.
Window DesktopSession::ManagerCheckWindow() {
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  const auto named = [&](Window w) -> Window {
    unsigned long found = 0;
    return ReadCardinal(w, check, XA_WINDOW, &found) ? static_cast<Window>(found) : 0;
  };
  const Window w = named(DefaultRootWindow(display_));
  return w != 0 && named(w) == w ? w : 0;
}

// Without a recorded pid there is no manager to stop, and false comes back at once.
bool DesktopSession::StopWindowManager() {
  if (wm_ <= 0) return false;
  Reap(wm_, std::chrono::seconds(2), options_.window_manager == WindowManager::kXfwm4);
  // From here WorkArea and ManagerRoundTrip no longer expect a manager.
  options_.window_manager = WindowManager::kNone;
  // Gone once the server has closed its connection (its check window with
  // it) and handed the program's windows back to the root.
  return WaitUntil([&] {
    if (ManagerCheckWindow() != 0) return false;
    // A client whose root child is not itself still sits in a manager's frame.
    for (const TopWindow& w : Windows())
      if (w.frame != w.id) return false;
    return true;
  });
}

// Fails only when fork fails; a program that cannot exec ends with 127, which ProgramEnd reports.
bool DesktopSession::StartProgram(std::string* why) {
  const std::string registry = temp_.File("registry.reg");
  // With no registry text no file is written, but the program is still given the path.
  if (!options_.registry.empty()) std::ofstream(registry, std::ios::binary) << options_.registry;
  const std::string home = temp_.path().string();
  const std::string source = QUELLIX_SOURCE_DIR;
  // The environment is built from nothing; sanitizer options already set for the test run take the
  // place of these defaults.
  std::vector<std::string> env = {
      "DISPLAY=" + display_name_,
      "QUELLIX_BACKEND=sdl",
      "QUELLIX_AUDIO=virtual",
      "QUELLIX_REGISTRY=" + registry,
      "QUELLIX_PROFILE=" + temp_.File("profile.ini"),
      "HOME=" + home,
      "XDG_CONFIG_HOME=" + temp_.File("config"),
      "XDG_DATA_HOME=" + temp_.File("data"),
      "XDG_RUNTIME_DIR=" + home,
      // This desktop has no session bus: its address says so, and nothing
      // tries to launch one.
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/bus",
      "SDL_AUDIODRIVER=dummy",
      "PATH=" + EnvOr("PATH", "/usr/bin:/bin"),
      "ASAN_OPTIONS=" + EnvOr("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1"),
      "UBSAN_OPTIONS=" + EnvOr("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1"),
      "LSAN_OPTIONS=" +
          EnvOr("LSAN_OPTIONS", "suppressions=" + source + "/tests/lsan.supp:print_suppressions=0"),
  };
  // "-NAME" takes NAME out; NAME=value sets it.
  for (const std::string& entry : options_.environment) {
    // An entry starting with '-' only removes: "-QUELLIX_AUDIO" takes QUELLIX_AUDIO out. Otherwise
    // the name ends at '=', so "SDL_AUDIODRIVER=alsa" replaces the default; an entry without '='
    // is removed and then appended as it stands.
    const bool remove = !entry.empty() && entry[0] == '-';
    const std::string name = remove ? entry.substr(1) : entry.substr(0, entry.find('='));
    // Matching name plus '=' keeps PATH from also removing a variable such as PATHX.
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
    if (!remove) env.push_back(entry);
  }
  // Kept for ProgramErrors and ProgramFaults.
  stderr_path_ = temp_.File("program.err");
  // Not in a group of its own: signals to program_ reach only this process.
  program_ = Spawn({QUELLIX_PROGRAM}, env, temp_.File("program.out"), stderr_path_);
  if (program_ <= 0) {
    *why = "cannot start " + std::string(QUELLIX_PROGRAM);
    return false;
  }
  return true;
}

// xfwm4 is signalled as its process group, which holds its session bus too; false when no manager
// runs or kill fails.
bool DesktopSession::SignalWindowManager(int signal) {
  if (wm_ <= 0) return false;
  return kill(options_.window_manager == WindowManager::kXfwm4 ? -wm_ : wm_, signal) == 0;
}

// The first call after the program ended reaps it, stores its status and sets program_ to -1; from
// then on Windows returns nothing and waits stop checking the program.
bool DesktopSession::ProgramAlive() {
  if (program_ <= 0) return false;
  int status = 0;
  if (waitpid(program_, &status, WNOHANG) == program_) {
    program_status_ = status;
    program_ = -1;
    return false;
  }
  return true;
}

// Reaps first if the program just ended; a negative stored status means nothing was ever reaped.
std::string DesktopSession::ProgramEnd() {
  if (ProgramAlive()) return "running";
  if (program_status_ < 0) return "not started";
  if (WIFEXITED(program_status_)) return "exit " + std::to_string(WEXITSTATUS(program_status_));
  if (WIFSIGNALED(program_status_)) return "signal " + std::to_string(WTERMSIG(program_status_));
  return "status " + std::to_string(program_status_);
}

std::string DesktopSession::ProgramErrors() const {
  return stderr_path_.empty() ? "" : ReadFile(stderr_path_);
}

// Each line of the program's standard error is reported once, in file order, however many marks it
// holds.
std::string DesktopSession::ProgramFaults() const {
  static const char* const kMarks[] = {"X Error",          "BadWindow",     "BadMatch",       "BadDrawable",
                                       "AddressSanitizer", "LeakSanitizer", "runtime error:", "XIO:"};
  std::istringstream lines(ProgramErrors());
  std::string faults;
  for (std::string line; std::getline(lines, line);)
    for (const char* mark : kMarks)
      if (line.find(mark) != std::string::npos) {
        faults += line + "\n";
        break;
      }
  return faults;
}

// The root's size with origin 0,0; an empty rect when there is no connection or the query fails.
Rect DesktopSession::Screen() const {
  if (!display_) return {};
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display_, DefaultRootWindow(display_), &root, &x, &y, &width, &height, &border, &depth))
    return {};
  return {0, 0, static_cast<int>(width), static_cast<int>(height)};
}

// Without a window manager the whole screen; with one, the first four values of _NET_WORKAREA (x,
// y, width, height of the first desktop). A property with fewer values keeps the screen.
Rect DesktopSession::WorkArea() {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  Rect area = Screen();
  if (options_.window_manager != WindowManager::kNone &&
      XGetWindowProperty(display_, DefaultRootWindow(display_), workarea_, 0, 4, False, XA_CARDINAL, &type,
                         &format, &items, &after, &data) == Success &&
      data && items >= 4) {
    const long* v = reinterpret_cast<long*>(data);
    area = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
  }
  if (data) XFree(data);
  return area;
}

// _NET_WM_NAME as UTF-8 first, up to 1024 32-bit units (4096 bytes); an empty result falls back to
// WM_NAME through XFetchName.
std::string DesktopSession::Title(Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display_, w, net_wm_name_, 0, 1024, False, utf8_, &type, &format, &items, &after,
                         &data) == Success &&
      data && format == 8)
    title.assign(reinterpret_cast<char*>(data), items);
  if (data) XFree(data);
  if (!title.empty()) return title;
  char* name = nullptr;
  if (XFetchName(display_, w, &name) && name) title = name;
  if (name) XFree(name);
  return title;
}

// most is counted in 32-bit items. A failed read, no data or a format other than 32 gives an empty
// vector.
std::vector<long> DesktopSession::ReadLongs(Window window, Atom property, Atom type, long most) {
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  // Xlib hands 32-bit items over as longs.
  if (XGetWindowProperty(display_, window, property, 0, most, False, type, &actual, &format, &items, &after,
                         &data) == Success &&
      data && format == 32)
    values.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + items);
  if (data) XFree(data);
  return values;
}

// True only with exactly one value; on false *value is left untouched.
bool DesktopSession::ReadCardinal(Window window, Atom property, Atom type, unsigned long* value) {
  const std::vector<long> values = ReadLongs(window, property, type, 1);
  if (values.size() != 1) return false;
  *value = static_cast<unsigned long>(values[0]);
  return true;
}

// A window counts as the program's when its _NET_WM_PID is the running program's pid, or when its
// WM_CLASS name or class is "quellix"; the second test covers windows that carry no pid.
bool DesktopSession::Ours(Window w) {
  unsigned long pid = 0;
  bool ours = ReadCardinal(w, net_wm_pid_, XA_CARDINAL, &pid) && program_ > 0 &&
              pid == static_cast<unsigned long>(program_);
  if (ours) return true;
  XClassHint hint{};
  if (XGetClassHint(display_, w, &hint)) {
    ours = (hint.res_class && std::strcmp(hint.res_class, "quellix") == 0) ||
           (hint.res_name && std::strcmp(hint.res_name, "quellix") == 0);
    if (hint.res_class) XFree(hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
  }
  return ours;
}

// The program's window inside a root child: itself, or a window a few levels
// down in a window manager's frame.
Window DesktopSession::ClientOf(Window w, int depth) {
  // depth counts the levels still to search: Windows passes 3, so the root child and three levels
  // below it are searched depth first, and the first match wins.
  if (Ours(w)) return w;
  if (depth == 0) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = ClientOf(children[i], depth - 1);
  if (children) XFree(children);
  return found;
}

// XQueryTree lists the root's children from bottom to top, so a higher stacking is higher on the
// screen. Only viewable root children with a viewable client count; rect is the client's,
// translated to the root, without a frame's borders.
std::vector<TopWindow> DesktopSession::Windows() {
  std::vector<TopWindow> windows;
  // With no program running no window can be its own, so the list is empty.
  if (!display_ || program_ <= 0) return windows;
  const Window root_window = DefaultRootWindow(display_);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, root_window, &root, &parent, &children, &count)) return windows;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes frame{};
    if (!XGetWindowAttributes(display_, children[i], &frame) || frame.map_state != IsViewable) continue;
    const Window client = ClientOf(children[i], 3);
    XWindowAttributes a{};
    if (!client || !XGetWindowAttributes(display_, client, &a) || a.map_state != IsViewable) continue;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, client, root_window, 0, 0, &x, &y, &child)) continue;
    TopWindow w;
    w.id = client;
    w.frame = children[i];
    w.stacking = static_cast<int>(i);
    w.title = Title(client);
    w.rect = {x, y, a.width, a.height};
    w.override_redirect = frame.override_redirect;
    windows.push_back(std::move(w));
  }
  if (children) XFree(children);
  return windows;
}

// Windows lists bottom to top, so among windows of the same title the one with the highest
// stacking is returned; no match gives an empty optional.
std::optional<TopWindow> Find(const std::vector<TopWindow>& windows, const std::string& title) {
  std::optional<TopWindow> found;
  for (const auto& w : windows)
    if (w.title == title) found = w;  // the topmost of that title
  return found;
}

std::optional<TopWindow> DesktopSession::FindWindow(const std::string& title) {
  return Find(Windows(), title);
}

// The condition is checked before any sleep, so one already true returns at once. If the program
// has ended, the answer of one last check comes back without waiting out the timeout.
bool DesktopSession::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (true) {
    if (done()) return true;
    if (Clock::now() >= end) return false;
    if (program_ > 0 && !ProgramAlive()) return done();
    std::this_thread::sleep_for(kPoll);
  }
}

std::optional<TopWindow> DesktopSession::WaitWindow(const std::string& title,
                                                    std::chrono::milliseconds timeout) {
  std::optional<TopWindow> found;
  // found holds the last lookup, so a timeout returns an empty optional.
  WaitUntil([&] { return (found = FindWindow(title)).has_value(); }, timeout);
  return found;
}

bool DesktopSession::WaitGone(const std::string& title, std::chrono::milliseconds timeout) {
  // Missing, and still missing once the program and the window manager have
  // done all they had: a window the program restacks or remaps is out of the
  // tree for a moment, and back by then.
  const auto end = Clock::now() + timeout;
  return WaitUntil(
      [&] {
        if (FindWindow(title)) return false;
        // The time left before the shared end, never below zero, so a round trip cannot push the
        // wait past its timeout.
        const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()),
                                   std::chrono::milliseconds(0));
        std::optional<TopWindow> other;
        // The topmost of the program's windows that are not override-redirect takes the ping; with
        // none, only the window manager is asked to come round.
        for (auto& w : Windows())
          if (!w.override_redirect) other = w;
        const bool round = other ? RoundTrip(other->id, left) : ManagerRoundTrip(left);
        return round && !FindWindow(title);
      },
      timeout);
}

bool DesktopSession::WaitChange(const Image& before, int min_pixels, std::chrono::milliseconds timeout) {
  return WaitUntil(
      [&] {
        const auto now = Grab(before.area);
        // With an overlap of 100 by 80 and min_pixels 2000, a quarter of it must differ.
        return now && now->CountDifferent(before, before.area) >= min_pixels;
      },
      timeout);
}

namespace {

// A window the program has not painted yet is one colour, and steady too.
bool Painted(const std::optional<Image>& image) {
  // No image counts as unpainted; otherwise some pixel must differ from the first.
  return image && std::any_of(image->pixels.begin(), image->pixels.end(),
                              [&](uint32_t p) { return p != image->pixels.front(); });
}

}  // namespace

// Each try grabs the area, checks it is not one colour, runs a round trip through the window over
// its centre, and grabs again; equal grabs settle it. unsettled_ keeps the reason the last try
// failed.
std::optional<Image> DesktopSession::Settle(const Rect& area, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  std::optional<Image> settled;
  WaitUntil(
      [&] {
        auto before = Grab(area);
        if (!Painted(before)) {
          unsettled_ = before ? "the area was one colour"
                              : "the area " + Describe(area) + " could not be read on the screen " +
                                    Describe(Screen()) + " (the last X error: code " +
                                    std::to_string(last_error.error_code) + " of request " +
                                    std::to_string(last_error.request_code) + ")";
          return false;
        }
        // The program's topmost window over the area's centre paints it.
        Window painter = 0;
        // The last match in bottom-to-top order is the topmost window over the centre.
        for (const auto& w : Windows())
          if (w.rect.Contains(area.CentreX(), area.CentreY())) painter = w.id;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (!painter || !RoundTrip(painter, left)) {
          unsettled_ = painter ? "the round trip through the program and the manager failed"
                               : "no window of the program was over the area";
          return false;
        }
        auto after = Grab(area);
        // A picture unchanged across a full round trip means the program had nothing left to draw
        // there.
        if (after && after->pixels == before->pixels)
          settled = std::move(after);
        else
          unsettled_ = "the area changed across the round trip in " +
                       std::to_string(after ? after->CountDifferent(*before, after->area) : -1) + " pixels";
        return settled.has_value();
      },
      timeout);
  return settled;
}

// Resource counts by type name for the client that owns window; empty when the server has no
// X-Resource extension or the query fails.
std::map<std::string, unsigned> DesktopSession::ResourcesOf(Window window) {
  std::map<std::string, unsigned> counts;
  int event_base = 0, error_base = 0;
  if (!XResQueryExtension(display_, &event_base, &error_base)) return counts;
  int types = 0;
  XResType* list = nullptr;
  // The server finds the client by any resource of its own.
  if (!XResQueryClientResources(display_, window, &types, &list)) return counts;
  for (int i = 0; i < types; ++i) {
    char* name = XGetAtomName(display_, list[i].resource_type);
    // A type whose atom has no name is keyed by its number.
    counts[name ? name : std::to_string(list[i].resource_type)] = list[i].count;
    if (name) XFree(name);
  }
  if (list) XFree(list);
  return counts;
}

unsigned long DesktopSession::UserTime(Window window) {
  return plat::backend::x11::UserTime(display_, window);
}

// Sends _NET_WM_PING to window and waits until deadline for the answer with this ping's stamp;
// false when none came or the program ended.
bool DesktopSession::Ping(Window window, Clock::time_point deadline) {
  const Window root = DefaultRootWindow(display_);
  const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
  // The answer goes to the root for whoever listens to its children: the
  // session listens only while it waits, and its stamp tells its own answer
  // from a window manager's.
  XSelectInput(display_, root, SubstructureNotifyMask);
  // Each ping has a new stamp, so a late answer to an earlier ping is not taken for this one.
  const long stamp = ++ping_stamp_;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = static_cast<long>(window);
  // With no event mask the message goes to the client that created window.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
  const auto sent = Clock::now();
  bool answered = false;
  // Drains what is queued, then waits on the socket for at most kPoll before reading again.
  while (!answered && Clock::now() < deadline) {
    while (!answered && XPending(display_)) {
      XNextEvent(display_, &event);
      answered = event.type == ClientMessage && event.xclient.message_type == protocols &&
                 event.xclient.data.l[0] == static_cast<long>(ping) && event.xclient.data.l[1] == stamp;
    }
    // An ended program cannot answer, so the wait stops early.
    if (answered || (program_ > 0 && !ProgramAlive())) break;
    pollfd p{ConnectionNumber(display_), POLLIN, 0};
    poll(&p, 1, static_cast<int>(kPoll.count()));
  }
  XSelectInput(display_, root, NoEventMask);
  XSync(display_, True);  // what came while the session listened goes
  // Silence is reported only while the program still runs; an ended program is reported elsewhere.
  if (!answered && ProgramAlive()) ReportSilence("the program did not answer a ping", sent);
  return answered;
}

bool DesktopSession::ProgramRoundTrip(Window window, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // The first answer may come from a read of X that took the test's earlier
  // requests and the ping together; the second ping is sent after it, so
  // the program has come round its loop to read it.
  return Ping(window, deadline) && Ping(window, deadline);
}

// Without a window manager the X server alone handles requests, so XSync is a full round trip.
bool DesktopSession::ManagerRoundTrip(std::chrono::milliseconds timeout) {
  if (options_.window_manager == WindowManager::kNone || wm_ <= 0) {
    Sync();
    return true;
  }
  const Window root = DefaultRootWindow(display_);
  // A 1x1 window off the screen, never mapped, made once and kept for every later round trip.
  if (!probe_) probe_ = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
  const Atom extents = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
  // Deleting the answer first means only a reply to this request can set it.
  XDeleteProperty(display_, probe_, extents);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = probe_;
  event.xclient.message_type = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
  event.xclient.format = 32;
  // Sent to the root with the substructure masks so the manager, which selects redirection there,
  // receives it.
  XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  Sync();
  const auto sent = Clock::now();
  // The manager answers in the order it reads: by then it has handled all
  // that came before the request.
  const bool answered = WaitUntil(
      [&] {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Any value of type CARDINAL counts as the answer; its contents do not matter.
        const bool set = XGetWindowProperty(display_, probe_, extents, 0, 4, False, XA_CARDINAL, &type,
                                            &format, &items, &after, &data) == Success &&
                         type == XA_CARDINAL;
        if (data) XFree(data);
        return set;
      },
      timeout);
  if (!answered) ReportSilence("the window manager did not answer a request for frame extents", sent);
  return answered;
}

void DesktopSession::ReportSilence(const std::string& what, Clock::time_point since) {
  // A wait near the end of a longer one may have had no time at all.
  if (Clock::now() - since < std::chrono::seconds(1)) return;
  // Each process described adds half a second of sampling, so a report takes about 1.5 s.
  std::fprintf(stderr, "desktop session: %s in %lld ms\n%s%s%s", what.c_str(), MillisecondsSince(since),
               DescribeProcess("program", program_).c_str(), DescribeProcess("window manager", wm_).c_str(),
               DescribeProcess("X server", screen_ ? screen_->Pid() : -1).c_str());
}

// The program comes round first, then the manager gets what is left of the timeout, clamped at
// zero.
bool DesktopSession::RoundTrip(Window window, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  if (!ProgramRoundTrip(window, timeout)) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return ManagerRoundTrip(std::max(left, std::chrono::milliseconds(0)));
}

void DesktopSession::Sync() { XSync(display_, False); }

// Synced so the pointer has moved before any button event that follows.
void DesktopSession::MoveTo(int x, int y) {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  Sync();
}

// A second connection of its own keeps these events apart from the main connection's queue, which
// Ping reads and whose leftovers it discards.
bool DesktopSession::ListenToPresses(std::string* why) {
  presses_ = XOpenDisplay(display_name_.c_str());
  int event = 0, error = 0;
  // Asks for XInput 2.2; the call fails on a server without version 2.
  int major = 2, minor = 2;
  if (!presses_ || !XQueryExtension(presses_, "XInputExtension", &input_opcode_, &event, &error) ||
      XIQueryVersion(presses_, &major, &minor) != Success) {
    *why = "the X server has no XInput 2 to report presses with their time";
    return false;
  }
  // Raw events reach the root whatever grabs a window manager holds; the
  // master pointer reports each press once.
  unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(mask, XI_RawButtonPress);
  XIEventMask raw{XIAllMasterDevices, static_cast<int>(sizeof mask), mask};
  XISelectEvents(presses_, DefaultRootWindow(presses_), &raw, 1);
  // A 1x1 unmapped window whose property changes ServerTime uses to read the server's clock.
  clock_window_ = XCreateSimpleWindow(presses_, DefaultRootWindow(presses_), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(presses_, clock_window_, PropertyChangeMask);
  XSync(presses_, False);
  return true;
}

void DesktopSession::NotePress(unsigned button) {
  // X has done the press request, so its raw event is queued for the other
  // connection before the answer to a round trip there. A window manager's
  // grab may hold it back a while: its stamp is still the press's.
  last_press_time_ = 0;
  const auto heard = [&] {
    XSync(presses_, False);
    while (XPending(presses_)) {
      XEvent event{};
      XNextEvent(presses_, &event);
      XGenericEventCookie* cookie = &event.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != input_opcode_ ||
          !XGetEventData(presses_, cookie))
        continue;
      const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
      // Only a raw press of the same button sets the stamp; other events are read and dropped.
      if (cookie->evtype == XI_RawButtonPress && static_cast<unsigned>(raw->detail) == button)
        last_press_time_ = raw->time;
      XFreeEventData(presses_, cookie);
    }
    return last_press_time_ != 0;
  };
  // A press never heard leaves the stamp at 0, and WaitSincePress then falls back to the test's
  // clock.
  if (!WaitUntil(heard, std::chrono::seconds(5)))
    std::fprintf(stderr, "desktop session: X did not report the press of button %u\n", button);
}

Time DesktopSession::ServerTime() {
  // A property change is stamped with the server's clock as it stands.
  const Atom stamp = XInternAtom(presses_, "QUELLIX_CLOCK", False);
  // Appending zero items leaves the property's contents as they are but still makes a
  // PropertyNotify carrying the server's time.
  XChangeProperty(presses_, clock_window_, stamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
  Time now = 0;
  WaitUntil(
      [&] {
        XSync(presses_, False);
        XEvent event{};
        while (!now && XCheckTypedWindowEvent(presses_, clock_window_, PropertyNotify, &event))
          now = event.xproperty.time;
        return now != 0;
      },
      std::chrono::seconds(5));
  // 0 when no notice came within five seconds.
  return now;
}

void DesktopSession::WaitSincePress(std::chrono::milliseconds gap) {
  // Without a stamp, by the test's clock from the last click, which X stamped a little before.
  if (!last_press_time_) {
    std::this_thread::sleep_until(last_click_ + gap);
    return;
  }
  // kWait beyond the gap bounds the loop for a clock that never moves far enough.
  const auto deadline = Clock::now() + gap + kWait;
  while (Clock::now() < deadline) {
    const Time now = ServerTime();
    if (!now) break;
    // Both stamps are X server times in milliseconds.
    const long long passed = StampsApart(last_press_time_, now);
    if (passed >= gap.count()) return;
    // Sleeps the rest and reads again: a gap of 500 with 320 passed sleeps 180.
    std::this_thread::sleep_for(gap - std::chrono::milliseconds(passed));
  }
  // An unreadable server clock, or a deadline passed, ends in a plain sleep of the whole gap.
  std::this_thread::sleep_for(gap);
}

void DesktopSession::Button(bool down, unsigned button) {
  XTestFakeButtonEvent(display_, button, down, CurrentTime);
  Sync();
  // Only presses are noted; a release has no stamp to wait for.
  if (down) NotePress(button);
}

void DesktopSession::Click(int x, int y, int button) {
  if (std::getenv("QUELLIX_DESKTOP_TRACE")) std::printf("click %d,%d\n", x, y);
  MoveTo(x, y);
  Button(true, static_cast<unsigned>(button));
  // Taken once X has reported the press, so it follows the press's own stamp.
  last_click_ = Clock::now();
  XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
  Sync();
  WaitButtonUp(static_cast<unsigned>(button));
}

// A window manager that focuses or raises a window on a press in it takes
// the press with a grab that holds the pointer's events until it lets the
// press go on to the window. What the pointer does meanwhile waits in X's
// queue, and a release and the next press queued there were seen lost when
// the manager let go (X handed them to nobody). A person's hand would not
// outrun a manager that way but under a heavy load, so a click ends once X
// has taken its release: the button shows up in the pointer's state. The
// bound is for a manager that never lets go.
void DesktopSession::WaitButtonUp(unsigned button) {
  // Button1Mask shifted by the button's number less one: button 3 gives Button3Mask. The pointer
  // state has bits for buttons 1 to 5.
  const unsigned mask = Button1Mask << (button - 1);
  WaitUntil([&] {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned state = 0;
    // A failed query counts as up, so the wait ends.
    return !XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &state) ||
           (state & mask) == 0;
  });
}

// After the press a round trip lets the window see it before the pointer moves; the move is four
// steps, so from 0 to 100 the pointer stands at 25, 50, 75 and 100, and a second round trip comes
// before the release.
void DesktopSession::Drag(Window window, int x0, int y0, int x1, int y1) {
  MoveTo(x0, y0);
  Button(true);
  RoundTrip(window);
  constexpr int kSteps = 4;
  for (int i = 1; i <= kSteps; ++i) MoveTo(x0 + (x1 - x0) * i / kSteps, y0 + (y1 - y0) * i / kSteps);
  RoundTrip(window);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  Sync();
  WaitButtonUp(1);
}

void DesktopSession::Press(KeySym key, const std::vector<KeySym>& modifiers) {
  // Modifiers go down in the given order and come up in reverse after the key.
  for (KeySym m : modifiers) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), True, CurrentTime);
  const KeyCode code = XKeysymToKeycode(display_, key);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *m), False, CurrentTime);
  Sync();
}

void DesktopSession::Type(const std::string& text) {
  for (const char c : text) {
    if (c == '\n') {
      Press(XK_Return);
      continue;
    }
    // Latin-1 characters are their own key symbols; those on a key's second
    // level need Shift on the server's US layout.
    const KeySym key = static_cast<unsigned char>(c);
    const KeyCode code = XKeysymToKeycode(display_, key);
    // The key's first symbol on level 0 decides: 'A' shares a key with 'a', whose level 0 is XK_a,
    // so it is pressed with Shift; a character with no key gets no Shift.
    const bool shifted = code && XkbKeycodeToKeysym(display_, code, 0, 0) != key;
    Press(key, shifted ? std::vector<KeySym>{XK_Shift_L} : std::vector<KeySym>{});
  }
}

// The keyboard focus as the server has it; tests compare it with a client or its frame.
Window DesktopSession::Focus() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  return focus;
}

// The wanted rect is clipped to the screen: {-10, 5, 50, 20} on a 1024-wide screen becomes {0, 5,
// 40, 20}. An area wholly off the screen gives no image.
std::optional<Image> DesktopSession::Grab(const Rect& wanted) {
  const Rect screen = Screen();
  Rect r;
  r.x = std::max(wanted.x, 0);
  r.y = std::max(wanted.y, 0);
  r.width = std::min(wanted.Right(), screen.width) - r.x;
  r.height = std::min(wanted.Bottom(), screen.height) - r.y;
  if (!display_ || r.Empty()) return std::nullopt;
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), r.x, r.y, static_cast<unsigned>(r.width),
                            static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  Image out;
  out.area = r;
  out.pixels.resize(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      out.pixels[static_cast<size_t>(y) * static_cast<size_t>(r.width) + static_cast<size_t>(x)] =
          static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
  XDestroyImage(image);
  return out;
}

// The returned text is the file's path, or a note when the screen could not be read.
std::string DesktopSession::SaveScreen(const std::string& name) {
  auto image = GrabScreen();
  if (!image) return "(the screen could not be read)";
  return SaveImage(*image, name);
}

// Returns the path written to, or the path with the writer's error.
std::string DesktopSession::SaveImage(const Image& image, const std::string& name) {
  // The test's own folder goes with it: a person looks at the screens afterwards.
  const std::string folder = EnvOr(
      "QUELLIX_SCREEN_PNG", (std::filesystem::temp_directory_path() / "quellix-desktop-screens").string());
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::string path = folder + "/" + name + ".png";
  plat::Surface surface;
  surface.width = image.area.width;
  surface.height = image.area.height;
  // Four bytes for each pixel, rows packed with no padding.
  surface.stride = surface.width * 4;
  // Only read: the writer takes the same surface as the screen's drawing does.
  surface.bits = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(image.pixels.data()));
  std::string error;
  if (!plat::SaveSurfacePng(surface, path, &error)) return path + " (not written: " + error + ")";
  return path;
}

// The same request a close box sends: WM_DELETE_WINDOW through WM_PROTOCOLS, with CurrentTime as
// its time.
void DesktopSession::AskToClose(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  Sync();
}

// A program already ended only has its end reported; one still running after within is stopped
// with no further grace.
std::string DesktopSession::CloseProgram(Window main, std::chrono::milliseconds within) {
  if (!ProgramAlive()) return ProgramEnd();
  AskToClose(main);
  if (WaitUntil([&] { return !ProgramAlive(); }, within)) return ProgramEnd();
  StopProgram(std::chrono::milliseconds(0));
  return "still running " + std::to_string(within.count()) + " ms after its main window was asked to close";
}

// Returns the stored status. Escalates: closing the main window, SIGTERM after grace, then SIGKILL
// and a blocking wait after five more seconds.
int DesktopSession::StopProgram(std::chrono::milliseconds grace) {
  if (program_ <= 0) return program_status_;
  // The main window is the largest one; closing it ends the program.
  std::optional<TopWindow> main;
  // Override-redirect windows are left out; with equal areas the lower-stacked window found first
  // stays.
  for (auto& w : Windows())
    if (!w.override_redirect &&
        (!main || w.rect.width * w.rect.height > main->rect.width * main->rect.height))
      main = w;
  if (main) AskToClose(main->id);
  if (!WaitUntil([&] { return !ProgramAlive(); }, grace)) {
    kill(program_, SIGTERM);
    if (!WaitUntil([&] { return !ProgramAlive(); }, std::chrono::seconds(5))) {
      kill(program_, SIGKILL);
      int status = 0;
      waitpid(program_, &status, 0);
      program_status_ = status;
      program_ = -1;
    }
  }
  return program_status_;
}

}  // namespace desktop
