/*
 * Tests the multimedia timers against a manual clock. clock::AdvanceMs moves time forward, so each
 * callback's time is an exact number of milliseconds. Callbacks run on a thread other than the
 * test's, as the blocking tests show, so Ticks keeps their times under a mutex and Get returns a
 * copy. The cases cover periodic and one-shot schedules, catching up after a late callback, kills
 * that wait for a callback that is running, a timer killing itself, throwing callbacks, event
 * handles used as callbacks, refused arguments, periods and device caps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/kernel/Threads.h"
#include "platform/mm/MMTime.h"

using namespace plat;

namespace {

// Callback times, relative to the start of the test, in milliseconds.
struct Ticks {
  // The clock reading taken just before the timer is set; each entry in at is measured from it.
  DWORD start = 0;
  std::mutex mutex;
  std::vector<DWORD> at;
  std::vector<DWORD> Get() {
    std::lock_guard lock(mutex);
    return at;
  }
};

// user carries the Ticks pointer; the other arguments are ignored.
void RecordTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* ticks = reinterpret_cast<Ticks*>(user);
  std::lock_guard lock(ticks->mutex);
  ticks->at.push_back(timeGetTime() - ticks->start);
}

}  // namespace

TEST(MultimediaTimers, FireOnTheManualClock) {
  struct Case {
    const char* what;
    UINT delay;
    UINT flags;
    int64_t advance_ms;
    std::vector<DWORD> expected;
  };
  // For example, a 30 ms period over 100 ms fires at 30, 60 and 90; 120 is not reached. A 101 ms
  // delay never comes due.
  const Case cases[] = {
      {"periodic 25 ms over 100 ms", 25, TIME_PERIODIC, 100, {25, 50, 75, 100}},
      {"periodic 30 ms over 100 ms", 30, TIME_PERIODIC, 100, {30, 60, 90}},
      {"one-shot fires once", 40, TIME_ONESHOT, 200, {40}},
      {"not yet due", 101, TIME_PERIODIC, 100, {}},
  };
  for (const Case& c : cases) {
    ScopedManualClock manual;
    Ticks ticks;
    ticks.start = timeGetTime();
    UINT id = timeSetEvent(c.delay, 0, RecordTick, reinterpret_cast<DWORD_PTR>(&ticks), c.flags);
    ASSERT_NE(id, 0u) << c.what;
    clock::AdvanceMs(c.advance_ms);
    EXPECT_EQ(ticks.Get(), c.expected) << c.what;
    MMRESULT killed = timeKillEvent(id);
    // A one-shot timer is gone once it has fired.
    EXPECT_EQ(killed, c.flags == TIME_ONESHOT && !c.expected.empty() ? MMSYSERR_INVALPARAM : TIMERR_NOERROR)
        << c.what;
    // Another 100 ms after the kill adds no ticks, so a killed timer stays silent.
    clock::AdvanceMs(100);
    EXPECT_EQ(ticks.Get().size(), c.expected.size()) << c.what;
  }
}

TEST(MultimediaTimers, LateTicksSkipToTheScheduleInsteadOfBursting) {
  ScopedManualClock manual;
  Ticks ticks;
  ticks.start = timeGetTime();
  // A callback that takes 60 ms of clock time on a 25 ms period.
  std::atomic<bool> slow{true};
  struct Context {
    Ticks* ticks;
    std::atomic<bool>* slow;
    HANDLE release;
  };
  // An auto-reset event, so one SetEvent releases exactly one wait.
  HANDLE release = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  Context context{&ticks, &slow, release};
  UINT id = timeSetEvent(
      25, 0,
      [](UINT id, UINT msg, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* context = reinterpret_cast<Context*>(user);
        RecordTick(id, msg, reinterpret_cast<DWORD_PTR>(context->ticks), 0, 0);
        // exchange returns true only on the first call, so only the tick at 25 blocks.
        if (context->slow->exchange(false)) WaitForSingleObject(context->release, INFINITE);
      },
      reinterpret_cast<DWORD_PTR>(&context), TIME_PERIODIC);
  clock::AdvanceMs(25);  // first tick starts and blocks
  clock::AdvanceMs(60);  // now 85: the ticks of 50 and 75 were missed
  SetEvent(release);
  ASSERT_TRUE(clock::WaitForTimedWaiters(1));  // the late tick ran, the next is planned
  clock::AdvanceMs(15);                        // to 100
  timeKillEvent(id);
  // 100 is the next multiple of 25 after the late tick at 85, so the schedule keeps its phase
  // instead of restarting from 85.
  EXPECT_EQ(ticks.Get(), (std::vector<DWORD>{25, 85, 100}));
  CloseHandle(release);
}

namespace {

struct Blocking {
  HANDLE entered;
  HANDLE release;
  std::atomic<bool> finished{false};
  std::atomic<int> calls{0};
};

void BlockingTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* blocking = reinterpret_cast<Blocking*>(user);
  ++blocking->calls;
  SetEvent(blocking->entered);
  WaitForSingleObject(blocking->release, INFINITE);
  blocking->finished = true;
}

}  // namespace

TEST(MultimediaTimers, KillWaitsForARunningCallback) {
  ScopedManualClock manual;
  Blocking blocking;
  blocking.entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  blocking.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  UINT id = timeSetEvent(25, 0, BlockingTick, reinterpret_cast<DWORD_PTR>(&blocking), TIME_PERIODIC);
  clock::AdvanceMs(25);
  ASSERT_EQ(WaitForSingleObject(blocking.entered, 5000), WAIT_OBJECT_0);
  std::atomic<bool> returned{false};
  std::atomic<bool> finished_before_return{false};
  std::atomic<DWORD> killer_id{0};
  std::thread killer([&] {
    killer_id = GetCurrentThreadId();
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    finished_before_return = blocking.finished.load();
    returned = true;
  });
  while (killer_id == 0) std::this_thread::yield();
  EXPECT_TRUE(clock::WaitForWaitingThread(killer_id)) << "the kill did not wait";
  EXPECT_FALSE(returned.load());
  SetEvent(blocking.release);
  killer.join();
  // The callback had finished before timeKillEvent returned.
  EXPECT_TRUE(finished_before_return.load());
  clock::AdvanceMs(100);
  // No second call happens over 100 more milliseconds, and the id is gone after the kill.
  EXPECT_EQ(blocking.calls.load(), 1);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
  CloseHandle(blocking.entered);
  CloseHandle(blocking.release);
}

namespace {

struct SelfKill {
  UINT id = 0;
  std::atomic<int> calls{0};
  std::atomic<MMRESULT> result{~0u};
};

}  // namespace

TEST(MultimediaTimers, KillFromInsideTheCallbackAndThrowingCallbacks) {
  ScopedManualClock manual;
  SelfKill self;
  self.id = timeSetEvent(
      10, 0,
      [](UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* self = reinterpret_cast<SelfKill*>(user);
        ++self->calls;
        // A kill from inside its own callback succeeds without waiting on itself, and no call
        // follows at 20, 30, 40 or 50.
        self->result = timeKillEvent(id);
      },
      reinterpret_cast<DWORD_PTR>(&self), TIME_PERIODIC);
  UINT thrower = timeSetEvent(
      10, 0, [](UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) { throw std::runtime_error("tick"); }, 0,
      TIME_PERIODIC);
  Ticks ticks;
  ticks.start = timeGetTime();
  UINT survivor = timeSetEvent(20, 0, RecordTick, reinterpret_cast<DWORD_PTR>(&ticks), TIME_PERIODIC);
  clock::AdvanceMs(50);
  EXPECT_EQ(self.calls.load(), 1);
  EXPECT_EQ(self.result.load(), TIMERR_NOERROR);
  // The exception from the throwing timer does not stop the other timers, and the thrower stays
  // registered until it is killed.
  EXPECT_EQ(ticks.Get(), (std::vector<DWORD>{20, 40}));
  EXPECT_EQ(timeKillEvent(thrower), TIMERR_NOERROR);
  EXPECT_EQ(timeKillEvent(survivor), TIMERR_NOERROR);
}

TEST(MultimediaTimers, EventCallbacksAndBadArguments) {
  ScopedManualClock manual;
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  UINT id =
      timeSetEvent(10, 0, reinterpret_cast<LPTIMECALLBACK>(event), 0, TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  clock::AdvanceMs(10);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);

  // A zero delay, a null callback, and an event-pulse flag with a function callback are each
  // refused with id 0.
  EXPECT_EQ(timeSetEvent(0, 0, RecordTick, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(10, 0, nullptr, 0, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(10, 0, RecordTick, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_PULSE), 0u);
  EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
  EXPECT_EQ(timeKillEvent(0xFFFFFF), MMSYSERR_INVALPARAM);
}

TEST(MultimediaTimers, ResolutionAndTime) {
  struct Case {
    UINT period;
    MMRESULT expected;
  };
  const Case cases[] = {{1, TIMERR_NOERROR},
                        {25, TIMERR_NOERROR},
                        {1000, TIMERR_NOERROR},
                        {0, TIMERR_NOCANDO},
                        {1001, TIMERR_NOCANDO}};
  for (const Case& c : cases) {
    // Each begin is matched by an end, so no period stays set between cases; 0 and 1001 fall
    // outside the accepted 1 to 1000.
    EXPECT_EQ(timeBeginPeriod(c.period), c.expected) << c.period;
    EXPECT_EQ(timeEndPeriod(c.period), c.expected) << c.period;
  }
  EXPECT_EQ(timeEndPeriod(25), TIMERR_NOCANDO);  // no begin left to end
  TIMECAPS caps;
  EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
  EXPECT_EQ(caps.wPeriodMin, 1u);
  EXPECT_EQ(caps.wPeriodMax, 1000000u);
  EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), TIMERR_NOCANDO);
  // The clock starts at 3,000,000 and timeGetTime reads 3000, so the argument is in microseconds.
  ScopedManualClock manual(3'000'000);
  EXPECT_EQ(timeGetTime(), 3000u);
  clock::AdvanceMs(17);
  EXPECT_EQ(timeGetTime(), 3017u);
}
