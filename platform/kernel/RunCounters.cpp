#include "platform/kernel/RunCounters.h"

#include <pthread.h>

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
// Wake-ups of the main thread by cause, under the same lock.
std::vector<std::pair<std::string, uint64_t>> wakes;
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

void CountNamed(std::vector<std::pair<std::string, uint64_t>>& counts, std::string_view key, uint64_t n = 1) {
  std::lock_guard lock(sources_mutex);
  for (auto& [name, count] : counts) {
    if (name == key) {
      count += n;
      return;
    }
  }
  counts.emplace_back(std::string(key), n);
}

}  // namespace

void CountPresent() { presents.fetch_add(1, std::memory_order_relaxed); }

void CountRefreshPass(std::string_view source, uint64_t passes) {
  if (passes == 0) return;
  refresh_passes.fetch_add(passes, std::memory_order_relaxed);
  if (StatsPath()) CountNamed(sources, source, passes);
}

void CountWake(std::string_view cause) {
  if (StatsPath()) CountNamed(wakes, cause);
}

thread_local const char* deadline_name = nullptr;

void NameNextDeadline(const char* cause) { deadline_name = cause; }

const char* TakeDeadlineName(const char* otherwise) {
  const char* name = deadline_name ? deadline_name : otherwise;
  deadline_name = nullptr;
  return name;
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
    for (const auto& [name, count] : wakes)
      std::fprintf(f, "wakes.%s=%llu\n", name.c_str(), static_cast<unsigned long long>(count));
    for (const auto& [name, value] : readings) std::fprintf(f, "reading.%s=%.3f\n", name.c_str(), value);
  }
  if (std::fclose(f) != 0 || std::rename(temporary.c_str(), path) != 0) std::remove(temporary.c_str());
}

}  // namespace plat::counters
