#include "platform/kernel/RunCounters.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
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

namespace {

void Append(std::string& text, const char* key, std::string_view name, unsigned long long value) {
  text += key;
  text += name;
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  text += '=';
  text.append(digits, end);
  text += '\n';
}

// The snapshot's text, in storage kept from write to write.
const std::string& Snapshot() {
  static std::string text;
  text.clear();
  Append(text, "wall_ms", "", static_cast<unsigned long long>(Milliseconds(CLOCK_MONOTONIC)));
  Append(text, "cpu_ms", "", static_cast<unsigned long long>(Milliseconds(CLOCK_PROCESS_CPUTIME_ID)));
  Append(text, "presents", "", Presents());
  Append(text, "passes", "", RefreshPasses());
  std::lock_guard lock(sources_mutex);
  for (const auto& [name, count] : sources) Append(text, "passes.", name, count);
  for (const auto& [name, count] : wakes) Append(text, "wakes.", name, count);
  for (const auto& [name, value] : readings) {
    // As "%.3f" writes it, without the format's parsing.
    char digits[352];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
    text += "reading.";
    text += name;
    text += '=';
    if (ec == std::errc()) text.append(digits, end);
    text += '\n';
  }
  return text;
}

// Creates `name` anew, empty, for writing; -1 when it cannot.
int CreateForWriting(const std::string& name) {
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
}

}  // namespace

void WriteWhenDue() {
  const char* path = StatsPath();
  if (!path) return;
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last;
  const Clock::time_point now = Clock::now();
  if (now - last < std::chrono::seconds(1)) return;
  last = now;
  WriteSnapshot();
}

void WriteSnapshot() {
  const char* path = StatsPath();
  if (!path) return;
  // Written whole under another name and renamed, so a reader never sees
  // half. The name is this process's own and free after each rename: it is
  // found once, and again only if something took it meanwhile.
  static std::string temporary;
  int fd = temporary.empty() ? -1 : CreateForWriting(temporary);
  if (fd < 0) {
    temporary = TemporaryNameBeside(path);
    fd = CreateForWriting(temporary);
  }
  if (fd < 0) return;
  const std::string& text = Snapshot();
  // One small write: a short one is a full disk or a limit, and the snapshot is dropped.
  const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::close(fd) != 0 || !whole || ::rename(temporary.c_str(), path) != 0) ::unlink(temporary.c_str());
}

}  // namespace plat::counters
