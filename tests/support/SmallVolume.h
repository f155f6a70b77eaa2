#pragma once
// A small file system of its own (a 1 MiB tmpfs) mounted on a folder for the
// length of a test, where the machine lets the test mount one: files on
// another volume, full and read-only disks made for real.
#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace testsupport {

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

}  // namespace testsupport
