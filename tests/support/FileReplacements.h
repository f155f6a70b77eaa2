#pragma once
// Counts the times a file is put in place by a rename into its folder, as a
// whole-file save replaces it, from the time the counter is made.
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testsupport {

class FileReplacements {
 public:
  explicit FileReplacements(const std::string& file)
      : name_(std::filesystem::path(file).filename()), fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    watching_ = fd_ >= 0 &&
                inotify_add_watch(fd_, std::filesystem::path(file).parent_path().c_str(), IN_MOVED_TO) >= 0;
  }
  ~FileReplacements() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileReplacements(const FileReplacements&) = delete;
  FileReplacements& operator=(const FileReplacements&) = delete;
  bool Watching() const { return watching_; }
  // The replacements so far; the events are queued by the kernel as the
  // renames happen, so they are all there when the rename has returned.
  int Count() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (const char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len && name_ == event->name) ++count_;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return count_;
  }

 private:
  std::string name_;
  int fd_;
  bool watching_ = false;
  int count_ = 0;
};

}  // namespace testsupport
