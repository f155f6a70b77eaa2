#pragma once
// A small file system of its own (a 1 MiB tmpfs) mounted on a folder for the
// length of a test, where the machine lets the test mount one: files on
// another volume, full and read-only disks made for real.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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
