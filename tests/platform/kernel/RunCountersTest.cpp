#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/RunCounters.h"
#include "support/TempDir.h"

using namespace plat;

namespace {

// The snapshot's lines after the clocks, as the benchmarks read them.
std::string CountsOf(const std::string& snapshot) {
  const size_t at = snapshot.find("presents=");
  return at == std::string::npos ? "" : snapshot.substr(at);
}

// The file is named once per process: the whole case runs on one file, and
// no case before it in the same process may count or write a snapshot.
TEST(RunCounters, SnapshotsReplaceTheFileWholeAndLeaveNothingBeside) {
  testsupport::TempDir dir;
  const std::string path = dir.File("stats");
  setenv("QUELLIX_STATS", path.c_str(), 1);
  counters::CountPresent();
  counters::CountRefreshPass("one");
  counters::CountRefreshPass("two");
  counters::CountRefreshPass("one");
  counters::CountWake("frame");
  counters::SetReading("peak_hz", 999.9996);
  counters::WriteWhenDue();
  const std::string first = testsupport::ReadWhole(path);
  EXPECT_EQ(first.rfind("wall_ms=", 0), 0u) << first;
  EXPECT_NE(first.find("\ncpu_ms="), std::string::npos) << first;
  EXPECT_EQ(CountsOf(first),
            "presents=1\npasses=3\npasses.one=2\npasses.two=1\nwakes.frame=1\nreading.peak_hz=1000.000\n");
  EXPECT_EQ(testsupport::FileNames(dir.path().string()), std::vector<std::string>{"stats"});

  // A reader that reads while the file is replaced sees one snapshot or
  // the next, never a part of one.
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::string> partial;
  std::thread reader([&] {
    while (!stop) {
      const std::string seen = testsupport::ReadWhole(path);
      ++reads;
      if (seen.rfind("wall_ms=", 0) != 0 || !seen.ends_with("reading.peak_hz=1000.000\n"))
        partial.push_back(seen);
    }
  });
  counters::CountPresent();
  for (int i = 0; i < 2000; ++i) counters::WriteSnapshot();
  stop = true;
  reader.join();
  EXPECT_TRUE(partial.empty()) << partial.size() << " of " << reads << " reads saw part of a snapshot, as:\n"
                               << partial.front();
  EXPECT_EQ(CountsOf(testsupport::ReadWhole(path)),
            "presents=2\npasses=3\npasses.one=2\npasses.two=1\nwakes.frame=1\nreading.peak_hz=1000.000\n");
  EXPECT_EQ(testsupport::FileNames(dir.path().string()), std::vector<std::string>{"stats"});
}

}  // namespace
