/*
 * Sums processor time and voluntary context switches over the threads listed in a /proc task
 * folder. UseOfThreads takes this process's threads whose comm equals a name, and UseOfProcess
 * takes every thread of the given process.
 */
#include "support/ThreadUse.h"

#include <filesystem>
#include <fstream>

namespace testsupport {

namespace {

// The threads in `tasks` (a /proc/.../task folder), those of `name` only
// where one is given.
ThreadUse UseOfTasks(const std::filesystem::path& tasks, const std::string* name) {
  ThreadUse use;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream comm(task.path() / "comm");
    std::string thread_name;
    // When a name is asked for, a thread whose comm cannot be read is skipped.
    if (name && (!std::getline(comm, thread_name) || thread_name != *name)) continue;
    // schedstat: nanoseconds on a processor first.
    std::ifstream schedstat(task.path() / "schedstat");
    uint64_t on_cpu_ns = 0;
    // A thread that ended after the folder was listed, so that its schedstat can't be read, is
    // left out and not counted.
    if (!(schedstat >> on_cpu_ns)) continue;
    std::ifstream status(task.path() / "status");
    uint64_t wakes = 0;
    // 24 is the length of the prefix; stoull skips the spaces that follow it.
    for (std::string entry; std::getline(status, entry);)
      if (entry.rfind("voluntary_ctxt_switches:", 0) == 0) wakes = std::stoull(entry.substr(24));
    use.cpu_seconds += static_cast<double>(on_cpu_ns) / 1e9;
    use.wakes += wakes;
    ++use.threads;
  }
  return use;
}

}  // namespace

ThreadUse UseOfThreads(const std::string& name) { return UseOfTasks("/proc/self/task", &name); }

ThreadUse UseOfProcess(pid_t pid) {
  return UseOfTasks(std::filesystem::path("/proc") / std::to_string(pid) / "task", nullptr);
}

}  // namespace testsupport
