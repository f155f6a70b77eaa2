// Runs a fuzz target over corpus files and folders (searched recursively), so
// the saved corpus is replayed as an ordinary test.
//
//   <target>_replay [--time-limit=SECONDS] FILE_OR_FOLDER...
//
// With a time limit, an input that takes more processor time than that fails
// the replay (after all inputs ran): a parse that slows down with the size of
// its input shows on the inputs the fuzzer made.
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Present when a sanitizer is linked in.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// The input being replayed, named when the target dies on it.
std::string current;

void SayWhichInput() {
  static bool said = false;
  if (said || current.empty()) return;
  said = true;
  const char* what = "replay: failed on ";
  ssize_t ignored = ::write(2, what, std::strlen(what));
  ignored = ::write(2, current.data(), current.size());
  ignored = ::write(2, "\n", 1);
  (void)ignored;
}

void OnAbort(int sig) {
  SayWhichInput();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

double ProcessorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Seconds of processor time an input may take; 0: no limit.
double time_limit = 0;
int too_slow = 0;

bool ReplayFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  current = path.string();
  const double start = ProcessorSeconds();
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  const double took = ProcessorSeconds() - start;
  current.clear();
  if (time_limit > 0 && took > time_limit) {
    std::fprintf(stderr, "replay: %s took %.3f s, more than the %g s an input may take\n", path.c_str(), took,
                 time_limit);
    ++too_slow;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(SayWhichInput);
  std::signal(SIGABRT, OnAbort);
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    constexpr const char* kLimit = "--time-limit=";
    if (std::strncmp(argv[i], kLimit, std::strlen(kLimit)) == 0) {
      char* end = nullptr;
      time_limit = std::strtod(argv[i] + std::strlen(kLimit), &end);
      if (end == argv[i] + std::strlen(kLimit) || *end != '\0' || !(time_limit >= 0)) {
        std::fprintf(stderr, "replay: not a number of seconds: %s\n", argv[i]);
        return 2;
      }
      continue;
    }
    std::filesystem::path root(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_regular_file(root, ec)) {
      if (!ReplayFile(root)) return 1;
      ++files;
      continue;
    }
    if (!std::filesystem::is_directory(root, ec)) {
      std::fprintf(stderr, "replay: no such corpus file or folder: %s\n", argv[i]);
      return 1;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      if (!ReplayFile(entry.path())) return 1;
      ++files;
    }
  }
  std::printf("replayed %d corpus files\n", files);
  if (too_slow > 0) {
    std::fprintf(stderr, "replay: %d of them took too long\n", too_slow);
    return 1;
  }
  return files > 0 ? 0 : 1;
}
