#pragma once
// What this process's threads of one name cost, read from /proc: their
// processor time and their wake-ups (voluntary context switches), summed.
// Two readings a stretch apart give rates.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace testsupport {

struct ThreadUse {
  double cpu_seconds = 0;
  uint64_t wakes = 0;
  int threads = 0;
};

ThreadUse UseOfThreads(const std::string& name);
// All the threads of another process (a client program's).
ThreadUse UseOfProcess(pid_t pid);

}  // namespace testsupport
