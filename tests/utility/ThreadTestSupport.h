#pragma once
// The main thread served while the utility library's threads run in real time.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/kernel/ChangeNotify.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/VclThread.h"
#include "support/PumpUntil.h"

namespace utility::threadtest {

// Long enough for a change to arrive; short enough to show that none does.
constexpr int kArrives = 3000;
constexpr int kQuiet = 300;

inline void Serve() {
  vcl::CheckSynchronize();
  if (vcl::Application) vcl::Application->ProcessMessages();
}

// Serves the main thread until `done`; false when it does not happen in time.
inline bool Until(const std::function<bool()>& done, int limit_ms = kArrives) {
  return testsupport::PumpUntil(done, {.serve = Serve, .limit_ms = limit_ms});
}

// Serves the main thread for `ms` of real time.
inline void ServeFor(int ms) { testsupport::PumpUntil({}, {.serve = Serve, .limit_ms = ms}); }

// On the manual clock: steps it, serving the main thread, until `done`;
// false when it does not happen within `limit_ms` of clock time. A thread
// the clock wakes has done its work and waits again when a step ends.
inline bool UntilOnClock(const std::function<bool()>& done, int limit_ms = kArrives) {
  return testsupport::PumpUntil(done, {.serve = Serve, .clock_step_ms = 10, .limit_ms = limit_ms});
}
// Steps the manual clock by `ms`, serving the main thread.
inline void ServeForOnClock(int ms) { UntilOnClock({}, ms); }

// Serves the main thread until a worker has opened its watch of `folder`:
// a change made there from now on is heard.
inline bool Watching(const std::filesystem::path& folder) {
  return Until([&] { return plat::ChangeNotificationsOnFolder(folder.c_str()) > 0; });
}

// Until nothing watches `folder` any more.
inline bool Unwatched(const std::filesystem::path& folder) {
  return Until([&] { return plat::ChangeNotificationsOnFolder(folder.c_str()) == 0; });
}

// Waits, without serving the main thread, until `thread` waits in
// Synchronize for it: a call is on its way.
inline bool CallOnItsWay(const vcl::TThread* thread) {
  return testsupport::PumpUntil([thread] { return vcl::TThread::SynchronizePending(thread); },
                                {.limit_ms = kArrives});
}

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { vcl::InitApplication(); }
  void TearDown() override { vcl::DoneApplication(); }
};

}  // namespace utility::threadtest
