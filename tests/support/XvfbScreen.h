#pragma once
// An X server of the test's own. Xvfb picks a free display number and writes
// it to a pipe, so tests running side by side never meet on one screen and
// the caller's DISPLAY is never used. The server ends with the object, and
// with the test program however that ends (killed by the runner's timeout,
// it would otherwise keep a screen and the runner's pipe). Header only: the
// desktop driver, which the gallery tool links too, starts its screens here.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace testsupport {

class XvfbScreen {
 public:
  struct Options {
    std::string size = "1280x800x24";
    // Where the server's output goes, the reason it did not start included.
    std::string log = "/dev/null";
    // The server keeps its state when its last client goes (-noreset).
    bool keep_state = false;
    // The longest the server may take to name its display.
    std::chrono::milliseconds start_time{20000};
  };

  explicit XvfbScreen(const Options& options) { Start(options); }
  XvfbScreen() : XvfbScreen(Options{}) {}
  ~XvfbScreen() { Stop(std::chrono::seconds(5)); }
  XvfbScreen(const XvfbScreen&) = delete;
  XvfbScreen& operator=(const XvfbScreen&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& Name() const { return name_; }
  pid_t Pid() const { return pid_; }

  // Ends the server: asked to end, then killed once `grace` has passed. A
  // grace of 0 kills it at once, as a display that is lost goes.
  void Stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return;
    // A stopped server ends too.
    kill(pid_, SIGCONT);
    kill(pid_, grace.count() > 0 ? SIGTERM : SIGKILL);
    const auto end = std::chrono::steady_clock::now() + grace;
    while (waitpid(pid_, nullptr, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() >= end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    pid_ = -1;
  }

 private:
  void Start(const Options& options) {
    // Closed on exec: a process another thread starts meanwhile must not
    // hold the write end, or a server that ends without a number is not
    // heard until the time is up. The dup2 below hands the server its own.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      const int null_fd = open("/dev/null", O_RDONLY);
      const int log_fd = open(options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (null_fd < 0 || log_fd < 0) _exit(127);
      dup2(null_fd, 0);
      dup2(log_fd, 1);
      dup2(log_fd, 2);
      if (fds[1] == 3)
        fcntl(3, F_SETFD, 0);
      else
        dup2(fds[1], 3);
      close_range(4, ~0u, 0);
      // Without GLX, which nothing here draws with: its software renderer's
      // set-up moves the server onto one core after another, outside the
      // cores the test was given, and on a busy machine the start then
      // stalls for many seconds.
      if (options.keep_state)
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", options.size.c_str(), "-nolisten", "tcp",
               "-extension", "GLX", "-noreset", nullptr);
      else
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", options.size.c_str(), "-nolisten", "tcp",
               "-extension", "GLX", nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    const auto end = std::chrono::steady_clock::now() + options.start_time;
    while (pid_ > 0 && std::chrono::steady_clock::now() < end && number.find('\n') == std::string::npos) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[32];
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;  // the server ended without a number
      number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') != std::string::npos) name_ = ":" + number.substr(0, number.find('\n'));
  }

  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace testsupport
