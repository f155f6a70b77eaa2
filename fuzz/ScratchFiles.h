#pragma once
// The files a fuzz target hands the code under test: one private folder per
// run in the temporary folder ($TMPDIR, else the memory file system
// /dev/shm where there is one, else /tmp), made on first use and removed with
// what it holds when the run ends, and the input written there whole. The
// program's writes end with fsync of the file and its folder, as they must:
// on a disk each costs milliseconds and would set the pace of a target that
// writes (a few dozen inputs a second), on a memory file system nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzsupport {

class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    const char* base = tmp && *tmp == '/' ? tmp : access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/quellix-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern + "/";
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string ScratchFile(const char* name) {
  static const ScratchFolder folder;
  return folder.path() + name;
}

// The input as the scratch file of that name; returns its path.
inline std::string WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
  std::string file = ScratchFile(name);
  if (FILE* out = std::fopen(file.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  return file;
}

}  // namespace fuzzsupport
