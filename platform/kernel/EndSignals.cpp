#include "platform/kernel/EndSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

namespace plat {

namespace {

volatile sig_atomic_t requested = 0;
int pipe_write = -1;

// Only what a signal handler may call: the request goes through a pipe to the
// thread that acts on it.
void OnEndSignal(int signal) {
  if (requested) {
    // The second: the signal's own action, which ends the process.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  requested = signal;
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t put = ::write(pipe_write, &byte, 1);
  errno = saved;
}

void Serve(int pipe_read, std::function<void(int)> on_request, std::chrono::milliseconds grace) {
  char byte = 0;
  while (::read(pipe_read, &byte, 1) < 0 && errno == EINTR) {
  }
  const int signal = static_cast<unsigned char>(byte);
  on_request(signal);
  // The program ends before this wait does; one that cannot (a wait that
  // does not return) is ended here.
  std::this_thread::sleep_for(grace);
  std::fprintf(stderr, "quellix: did not end within %lld ms of signal %d; ending now\n",
               static_cast<long long>(grace.count()), signal);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void CatchEndSignals(std::function<void(int signal)> on_request, std::chrono::milliseconds grace) {
  int fds[2];
  if (pipe_write >= 0 || ::pipe2(fds, O_CLOEXEC) != 0) return;
  pipe_write = fds[1];
  std::thread(Serve, fds[0], std::move(on_request), grace).detach();
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  struct sigaction hangup {};
  if (::sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN)
    ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace plat
