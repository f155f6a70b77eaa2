#pragma once
// A small file system of its own (a 1 MiB tmpfs) mounted on a folder for the
// length of a test: files on another volume, full and read-only disks made
// for real. Root mounts it as it is; any other user's test program enters a
// user and mount namespace of its own as it starts, where the kernel allows
// unprivileged ones, and mounts it there. Where neither works the cases that
// need it fail (tests/support/Needs.h: QUELLIX_ALLOW_SKIP=mount).
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Needs.h"

namespace testsupport {

// A new user namespace gives its first process every capability over the
// files of the ids it maps, its user's own among them: the ones that read,
// search and change past a file's mode go again, so that a mode binds the
// program as it binds its user outside (a file at mode 000 stays closed).
// Mounting stays allowed.
inline bool DropModeBypass() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  constexpr uint32_t kBypass = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
  data[0].effective &= ~kBypass;
  data[0].permitted &= ~kBypass;
  data[0].inheritable &= ~kBypass;
  return ::syscall(SYS_capset, &header, data) == 0;
}

// Run before main, while the program has one thread (a namespace cannot be
// entered later). The program keeps its own user and group ids inside, and
// its mounts stay private to it and its children.
inline bool EnterPrivateMountNamespace() {
  if (::geteuid() == 0) return false;
  {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("Threads:", 0) == 0 && std::stoi(line.substr(8)) != 1) return false;
  }
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  std::ofstream("/proc/self/setgroups") << "deny";
  std::ofstream("/proc/self/uid_map") << uid << ' ' << uid << " 1";
  std::ofstream("/proc/self/gid_map") << gid << ' ' << gid << " 1";
  return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 && DropModeBypass();
}
inline const bool kInPrivateMountNamespace = EnterPrivateMountNamespace();

class SmallVolume {
 public:
  // Makes `folder` and mounts the volume on it; Mounted() says whether that worked.
  explicit SmallVolume(std::string folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~SmallVolume() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  bool Mounted() const { return mounted_; }
  bool MakeReadOnly() {
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m") == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// Fills the file system of `folder` with one file, "filler", until nothing
// more fits, then gives `room` bytes of it back. Returns whether the file
// could be made.
inline bool FillLeaving(const std::filesystem::path& folder, off_t room = 0) {
  const std::string filler = (folder / "filler").string();
  const int fd = ::open(filler.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  if (fd < 0) return false;
  const std::vector<char> block(65536, 'f');
  off_t size = 0;
  for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;) size += n;
  const bool given_back = ::ftruncate(fd, std::max<off_t>(size - room, 0)) == 0;
  ::close(fd);
  return given_back;
}

}  // namespace testsupport
