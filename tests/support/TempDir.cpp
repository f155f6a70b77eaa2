/*
 * Gives each test a private folder, made by mkdtemp under the system temp directory and removed
 * recursively when the TempDir dies, plus helpers that read or write whole files, list a folder's
 * names in sorted order, and set an environment variable for a scope.
 */
#include "support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quellix-test-XXXXXX").string();
  // mkdtemp fills in the trailing XXXXXX in place, so pattern becomes the created folder's path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing, so a folder that cannot be removed
  // is left behind silently.
  std::filesystem::remove_all(path_, ec);
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ReadClosedFile(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::perms mode = fs::status(path).permissions();
  // Only owner_read is added, and the saved mode is restored afterwards.
  fs::permissions(path, fs::perms::owner_read, fs::perm_options::add);
  std::string text = ReadWhole(path);
  fs::permissions(path, mode);
  return text;
}

void WriteWhole(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
  // The old value is copied before setenv can replace it, and had_old_ keeps a variable set to ""
  // apart from an unset one.
  if (const char* old = std::getenv(name_.c_str())) {
    old_ = old;
    had_old_ = true;
  }
  setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_old_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace testsupport
