#include "platform/kernel/RunCounters.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/kernel/UserFiles.h"

namespace plat::counters {

namespace {

std::atomic<uint64_t> presents{0};
std::atomic<uint64_t> refresh_passes{0};

const char* StatsPath() {
  static const char* path = [] {
    const char* p = std::getenv("QUELLIX_STATS");
    return p && *p ? p : nullptr;
  }();
  return path;
}

}  // namespace

void CountPresent() { presents.fetch_add(1, std::memory_order_relaxed); }
void CountRefreshPass() { refresh_passes.fetch_add(1, std::memory_order_relaxed); }
uint64_t Presents() { return presents.load(std::memory_order_relaxed); }
uint64_t RefreshPasses() { return refresh_passes.load(std::memory_order_relaxed); }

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
  std::fprintf(f, "presents=%llu\npasses=%llu\n", static_cast<unsigned long long>(Presents()),
               static_cast<unsigned long long>(RefreshPasses()));
  if (std::fclose(f) != 0 || std::rename(temporary.c_str(), path) != 0) std::remove(temporary.c_str());
}

}  // namespace plat::counters
