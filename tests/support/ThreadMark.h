#pragma once
// The threads of the process at a moment, to tell when every thread started
// since has ended: what a test waits for before it says that nothing more
// comes of what it started.
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace testsupport {

class ThreadMark {
 public:
  ThreadMark() : before_(Threads()) {}

  // Every thread started since the mark has ended (a joined thread leaves
  // the process's task list a moment after its join returns).
  bool StartedSinceEnded() const {
    for (const std::string& id : Threads())
      if (!before_.contains(id)) return false;
    return true;
  }

 private:
  static std::set<std::string> Threads() {
    std::set<std::string> ids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
      ids.insert(entry.path().filename().string());
    return ids;
  }

  std::set<std::string> before_;
};

}  // namespace testsupport
