// Runs a test program on an X server of its own:
//
//   quellix_own_screen PROGRAM [ARGS...]
//
// The test programs that draw on X run side by side, and on one shared
// screen with no window manager a window that one of them shows takes the
// keyboard from another's: a menu open there closes as the focus goes, as it
// should on a desktop. Each program run here gets its own screen, so nothing
// but the program itself moves its keyboard.
//
// Only where a display was given (the screen tests are wanted); where Xvfb
// does not start (not installed), the program runs on that display. The
// server ends with the program, and the program with this runner (killed by
// the runner's timeout).
// The exit status is the program's; a program ended by a signal ends this the
// same way.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/XvfbScreen.h"

namespace {

pid_t child = -1;

void Forward(int signal_number) {
  if (child > 0) kill(child, signal_number);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], argv[1], std::strerror(errno));
    return 127;
  }
  testsupport::XvfbScreen screen;
  if (screen.Name().empty()) {
    std::fprintf(stderr, "%s: Xvfb did not start; the program runs on %s\n", argv[0], display);
  } else {
    setenv("DISPLAY", screen.Name().c_str(), 1);
  }

  struct sigaction forward {};
  forward.sa_handler = Forward;
  sigemptyset(&forward.sa_mask);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(s, &forward, nullptr);

  const pid_t parent = getpid();
  child = fork();
  if (child < 0) {
    std::fprintf(stderr, "%s: cannot start %s: %s\n", argv[0], argv[1], std::strerror(errno));
    return 127;
  }
  if (child == 0) {
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(s, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], argv[1], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  screen.Stop(std::chrono::seconds(5));
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
    return 128 + WTERMSIG(status);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
