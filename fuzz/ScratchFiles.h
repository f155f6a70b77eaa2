#pragma once
// The files a fuzz target hands the code under test: one private folder per
// run, made on first use, and the input written there whole.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzsupport {

inline std::string ScratchFile(const char* name) {
  static const std::string folder = [] {
    char pattern[] = "/tmp/quellix-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return std::string(made) + "/";
  }();
  return folder + name;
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
