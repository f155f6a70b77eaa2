// SIGTERM, SIGINT and SIGHUP sent to a process of their own: the first is
// handed to the program once; a second one, or a program that does not end
// in time, ends the process at once with the signal's own status.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/kernel/EndSignals.h"
#include "support/ChildProcess.h"
#include "support/PumpUntil.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kChildEnv = "QUELLIX_TEST_END_SIGNALS";
// Set: the child starts with the hangup ignored, as under nohup.
constexpr const char* kHangupIgnoredEnv = "QUELLIX_TEST_END_HANGUP_IGNORED";

// Run in a process of its own by the tests below: notes each request in the
// folder the variable names ("<folder>/asked-<signal>"), then waits, as a
// program whose close hangs does.
TEST(EndSignals, ChildThatNeverEnds) {
  const char* folder = std::getenv(kChildEnv);
  if (!folder) GTEST_SKIP() << "by design: started by the tests of the end signals";
  const std::string notes = folder;
  const auto grace = std::chrono::milliseconds(std::atoi(std::getenv("QUELLIX_TEST_END_GRACE_MS")));
  ::signal(SIGHUP, std::getenv(kHangupIgnoredEnv) ? SIG_IGN : SIG_DFL);
  plat::CatchEndSignals(
      [notes](int signal) { std::ofstream(notes + "/asked-" + std::to_string(signal)) << "asked"; }, grace);
  std::ofstream(notes + "/ready") << "ready";
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

struct Child {
  pid_t pid = 0;
  testsupport::TempDir folder;

  explicit Child(int grace_ms, bool hangup_ignored = false) {
    testsupport::ScopedEnv notes(kChildEnv, folder.path().string());
    testsupport::ScopedEnv grace("QUELLIX_TEST_END_GRACE_MS", std::to_string(grace_ms));
    std::optional<testsupport::ScopedEnv> hangup;
    if (hangup_ignored) hangup.emplace(kHangupIgnoredEnv, "1");
    pid = testsupport::StartThisProgram("EndSignals.ChildThatNeverEnds");
    EXPECT_GT(pid, 0) << "the child could not be started";
    EXPECT_TRUE(pid > 0 && WaitFor("ready")) << "the child did not start";
  }
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // Whether the child has written the note `name` within `limit` of real time.
  bool WaitFor(const std::string& name, std::chrono::seconds limit = std::chrono::seconds(30)) {
    return testsupport::PumpUntil([&] { return fs::exists(folder.File(name)); },
                                  {{}, 0, static_cast<int>(limit.count() * 1000), 5000});
  }

  // The wait status once the child has ended, within `limit`; -1 otherwise.
  int WaitEnd(std::chrono::milliseconds limit) {
    const std::optional<int> status = testsupport::WaitForEnd(pid, limit);
    if (!status) return -1;
    pid = 0;
    return *status;
  }
};

// The first signal is handed over once; the second, of either kind, ends the
// process at once by that signal.
TEST(EndSignals, TheFirstIsHandedOverAndTheSecondEndsAtOnce) {
  const std::pair<int, int> orders[] = {
      {SIGTERM, SIGINT}, {SIGINT, SIGTERM}, {SIGTERM, SIGTERM}, {SIGHUP, SIGTERM}, {SIGTERM, SIGHUP}};
  for (const auto& [first, second] : orders) {
    SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
    Child child(600'000);
    ASSERT_EQ(::kill(child.pid, first), 0);
    ASSERT_TRUE(child.WaitFor("asked-" + std::to_string(first))) << "the request never came";
    EXPECT_EQ(child.WaitEnd(std::chrono::milliseconds(300)), -1) << "the first signal ended the process";
    const auto sent = Clock::now();
    ASSERT_EQ(::kill(child.pid, second), 0);
    const int status = child.WaitEnd(std::chrono::seconds(10));
    ASSERT_NE(status, -1) << "the second signal did not end the process";
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(5));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), second);
    EXPECT_EQ(fs::exists(child.folder.File("asked-" + std::to_string(second))), first == second)
        << "a second request was handed over";
  }
}

// A program whose close does not end within the grace is ended by it.
TEST(EndSignals, AProgramThatDoesNotEndIsEndedAfterTheGrace) {
  Child child(1000);
  const auto sent = Clock::now();
  ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
  const int status = child.WaitEnd(std::chrono::seconds(30));
  ASSERT_NE(status, -1) << "the process outlived its grace";
  EXPECT_GE(Clock::now() - sent, std::chrono::milliseconds(1000));
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(fs::exists(child.folder.File("asked-" + std::to_string(SIGTERM))));
}

// A program started with the hangup ignored (nohup) outlives its terminal;
// the other signals still end it.
TEST(EndSignals, AHangupIgnoredAtTheStartStaysIgnored) {
  Child child(600'000, true);
  ASSERT_EQ(::kill(child.pid, SIGHUP), 0);
  ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
  ASSERT_TRUE(child.WaitFor("asked-" + std::to_string(SIGTERM))) << "the request never came";
  EXPECT_FALSE(fs::exists(child.folder.File("asked-" + std::to_string(SIGHUP))))
      << "the hangup was handed over";
  EXPECT_EQ(child.WaitEnd(std::chrono::milliseconds(300)), -1) << "the hangup ended the process";
}

}  // namespace
