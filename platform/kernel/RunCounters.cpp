#include "platform/kernel/RunCounters.h"

#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/UserFiles.h"

namespace plat::counters {

namespace {

std::atomic<uint64_t> presents{0};
std::atomic<uint64_t> refresh_passes{0};

// Passes per source, in the order the sources first counted. Only counted
// where a snapshot is written, so the plain program takes no lock.
std::mutex sources_mutex;
std::vector<std::pair<std::string, uint64_t>> sources;
// Readings, by name, under the same lock.
std::vector<std::pair<std::string, double>> readings;

const char* StatsPath() {
  static const char* path = [] {
    const char* p = std::getenv("QUELLIX_STATS");
    return p && *p ? p : nullptr;
  }();
  return path;
}

int64_t Milliseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

std::string ReadSmallFile(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buffer[4096];
    const size_t n = std::fread(buffer, 1, sizeof buffer, f);
    text.assign(buffer, n);
    std::fclose(f);
  }
  return text;
}

long long StatusValue(const std::string& status, const char* key) {
  const size_t at = status.find(key);
  return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + std::strlen(key));
}

// One line per thread: "thread.<tid>=<name> <cpu ms> <voluntary> <involuntary>".
void WriteThreads(FILE* f) {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return;
  const long ticks = sysconf(_SC_CLK_TCK);
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string folder = std::string("/proc/self/task/") + entry->d_name;
    std::string name = ReadSmallFile(folder + "/comm");
    while (!name.empty() && name.back() == '\n') name.pop_back();
    for (char& c : name) {
      if (c == ' ' || c == '=') c = '_';
    }
    // utime and stime are the 14th and 15th fields, counted after the name's
    // closing parenthesis, which may itself hold spaces.
    const std::string stat = ReadSmallFile(folder + "/stat");
    long long cpu_ticks = 0;
    const size_t close = stat.rfind(')');
    if (close != std::string::npos) {
      unsigned long long utime = 0, stime = 0;
      if (std::sscanf(stat.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                      &utime, &stime) == 2) {
        cpu_ticks = static_cast<long long>(utime + stime);
      }
    }
    const std::string status = ReadSmallFile(folder + "/status");
    std::fprintf(f, "thread.%s=%s %lld %lld %lld\n", entry->d_name, name.c_str(), cpu_ticks * 1000 / ticks,
                 StatusValue(status, "voluntary_ctxt_switches:"),
                 StatusValue(status, "nonvoluntary_ctxt_switches:"));
  }
  closedir(tasks);
}

}  // namespace

void CountPresent() { presents.fetch_add(1, std::memory_order_relaxed); }

void CountRefreshPass(std::string_view source) {
  refresh_passes.fetch_add(1, std::memory_order_relaxed);
  if (!StatsPath()) return;
  std::lock_guard lock(sources_mutex);
  for (auto& [name, count] : sources) {
    if (name == source) {
      ++count;
      return;
    }
  }
  sources.emplace_back(std::string(source), 1);
}

void SetReading(std::string_view name, double value) {
  if (!StatsPath()) return;
  std::lock_guard lock(sources_mutex);
  for (auto& [kept, v] : readings) {
    if (kept == name) {
      v = value;
      return;
    }
  }
  readings.emplace_back(std::string(name), value);
}

uint64_t Presents() { return presents.load(std::memory_order_relaxed); }
uint64_t RefreshPasses() { return refresh_passes.load(std::memory_order_relaxed); }

void NameThisThread(const char* name) {
  char kept[16] = {};
  std::strncpy(kept, name, sizeof kept - 1);
  pthread_setname_np(pthread_self(), kept);
}

void WriteWhenDue() {
  const char* path = StatsPath();
  if (!path) return;
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last;
  const Clock::time_point now = Clock::now();
  if (now - last < std::chrono::seconds(1)) return;
  last = now;
  // Written whole under another name and renamed, so a reader never sees half.
  const std::string temporary = TemporaryNameBeside(path);
  FILE* f = std::fopen(temporary.c_str(), "w");
  if (!f) return;
  std::fprintf(f, "wall_ms=%lld\ncpu_ms=%lld\npresents=%llu\npasses=%llu\n",
               static_cast<long long>(Milliseconds(CLOCK_MONOTONIC)),
               static_cast<long long>(Milliseconds(CLOCK_PROCESS_CPUTIME_ID)),
               static_cast<unsigned long long>(Presents()), static_cast<unsigned long long>(RefreshPasses()));
  {
    std::lock_guard lock(sources_mutex);
    for (const auto& [name, count] : sources) {
      std::fprintf(f, "passes.%s=%llu\n", name.c_str(), static_cast<unsigned long long>(count));
    }
    for (const auto& [name, value] : readings) std::fprintf(f, "reading.%s=%.3f\n", name.c_str(), value);
  }
  WriteThreads(f);
  if (std::fclose(f) != 0 || std::rename(temporary.c_str(), path) != 0) std::remove(temporary.c_str());
}

}  // namespace plat::counters
