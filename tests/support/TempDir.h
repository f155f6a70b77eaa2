#pragma once
// A temporary folder for one test, removed with everything in it afterwards.
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A file's bytes, all of them ("" for none); and a file written with `text`.
std::string ReadWhole(const std::string& path);
// The bytes of a file its user may not read (mode 000), read as its owner
// would after opening it for a moment; the mode stays as it was.
std::string ReadClosedFile(const std::string& path);
void WriteWhole(const std::string& path, const std::string& text);
// The names in `folder`, sorted.
std::vector<std::string> FileNames(const std::string& folder);

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::string old_;
  bool had_old_ = false;
};

}  // namespace testsupport
