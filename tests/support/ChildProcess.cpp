/*
 * Helpers that start a child process in one of several ways and collect what it reports.
 * ReplaceFileInChild forks a child that writes a sibling file and renames it over the target, and
 * RunCommand runs a shell command through popen. RunThisProgramWithoutModeBypass and
 * StartThisProgram both run the current executable again, found through /proc/self/exe, with a
 * --gtest_filter argument. The first forks, drops two capabilities and collects the merged output
 * through a pipe; the second spawns the program and returns without waiting. WaitForEnd then reaps
 * such a child within a time limit.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

bool ReplaceFileInChild(const std::string& path, const std::string& text) {
  // Made before the fork: the child only writes and renames.
  const std::string tmp = path + ".child";
  // The child exits 0 only when the whole text was written and the rename succeeded; _exit skips
  // the atexit handlers and stdio flushing the child inherited.
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) ::close(fd);
    _exit(ok && std::rename(tmp.c_str(), path.c_str()) == 0 ? 0 : 1);
  }
  int status = 0;
  // Death by a signal or any nonzero exit of the child gives false.
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

CommandRun RunCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  // exit_code stays -1 when popen fails or the command was ended by a signal.
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

CommandRun RunThisProgramWithoutModeBypass(const std::string& gtest_filter) {
  CommandRun run;
  // Everything the child needs is made before the fork: it only drops the
  // capabilities from its bounding set, which an exec then takes as the
  // limit of what it has, and execs.
  std::vector<char> self(4096, '\0');
  // The buffer is zero-filled and its last byte is held back, so the path readlink writes stays
  // nul-terminated for execv.
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return run;
  std::string filter = "--gtest_filter=" + gtest_filter;
  char* argv[] = {self.data(), filter.data(), nullptr};
  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the new program; the copies dup2 makes on descriptors 1
  // and 2 lack that flag, so only those survive the exec.
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return run;
  }
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    // Exit status 125 tells the caller the drop failed in a root child, which would otherwise
    // still read past file modes.
    if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0) {
      // Without the right to drop them there are none to drop but as root.
      if (::geteuid() == 0) _exit(125);
    }
    ::execv(self.data(), argv);
    // Status 126 means execv itself failed.
    _exit(126);
  }
  ::close(out[1]);
  char buffer[4096];
  ssize_t n;
  // The parent's write end is closed first, so read returns 0 once the child and anything it
  // started have closed their copies; EINTR loops again without appending.
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) run.output.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

pid_t StartThisProgram(const std::string& gtest_filter, const std::string& log) {
  std::vector<char> self(4096, '\0');
  // 0 signals failure, since no started child has that pid.
  if (::readlink("/proc/self/exe", self.data(), self.size() - 1) <= 0) return 0;
  std::string filter = "--gtest_filter=" + gtest_filter;
  char* argv[] = {self.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!log.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // File actions run in order, so this dup2 sends standard error to the log opened just above.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.data(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : 0;
}

std::optional<int> WaitForEnd(pid_t pid, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + limit;
  int status = 0;
  // The child's end makes its descriptor readable.
  const int watch = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    // Rounding up keeps a remainder of, say, 0.3 ms at 1 ms instead of 0, which would give up
    // before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    // A negative waitpid (not a child of this process, or another error) gives up at once instead
    // of waiting out the limit.
    if (ended < 0 || left.count() <= 0) {
      if (watch >= 0) ::close(watch);
      return std::nullopt;
    }
    if (watch >= 0) {
      pollfd p{watch, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
    } else {
      // A kernel without process descriptors.
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
    }
  }
  if (watch >= 0) ::close(watch);
  return status;
}

}  // namespace testsupport
