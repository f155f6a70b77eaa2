#pragma once
// The one place where threads of the layer block. All waitable state (events,
// thread ends, message queues) is guarded by one mutex, so a wait can combine
// any conditions with a deadline on the layer's clock, real or manual. Each
// blocked thread has its own wake-up: a change of shared state (an event, a
// thread's end) wakes the waits that listen to every change, and a change of
// one thread's own state (its message queue, a device's or the timer
// service's worker) wakes that thread alone.
#include <cstdint>
#include <limits>
#include <mutex>
#include <type_traits>

#include "platform/kernel/Types.h"

namespace plat::waitcore {

constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();

std::mutex& Mutex();

// Clock time in microseconds; callable with or without the lock held.
int64_t Now();
// The same with Mutex() already held by the caller.
int64_t NowHeld();
// The deadline `milliseconds` from now; INFINITE gives kNoDeadline.
int64_t DeadlineAfterMs(DWORD milliseconds);

// What wakes a wait besides its deadline and NotifyThread of its own thread.
enum class Wakes {
  kAnyChange,  // every NotifyAll as well
  kOwnThread,  // nothing else: `ready` reads only state whose changes name this thread
};

// A wait's test, referred to for the length of the wait: a lambda of any
// size is passed without the allocation a std::function holding it makes.
class WaitTest {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, WaitTest>)
      WaitTest(F&& test)  // NOLINT: stands in for the callable itself
      : test_(const_cast<void*>(static_cast<const void*>(&test))),
        call_([](void* t) -> bool { return (*static_cast<std::remove_reference_t<F>*>(t))(); }) {}
  WaitTest() = default;  // no test: the wait ends by its deadline or a wake
  explicit operator bool() const { return test_ != nullptr; }
  bool operator()() const { return call_(test_); }

 private:
  void* test_ = nullptr;
  bool (*call_)(void*) = nullptr;
};

// Blocks until `ready()` (evaluated under the lock) holds or the clock reaches
// `deadline`. Returns true when ready. `lock` must own Mutex().
bool WaitUntil(std::unique_lock<std::mutex>& lock, int64_t deadline, const WaitTest& ready,
               Wakes wakes = Wakes::kAnyChange);

// The same for a thread that moves things on the clock's behalf (a virtual
// device's worker). Whatever wakes it, even another thread between advances,
// a manual advance waits until it waits again, so the clock never runs far
// ahead of the work it was woken for. An advance evaluates `ready` as well:
// it must be free of side effects.
bool WaitUntilFollowed(std::unique_lock<std::mutex>& lock, int64_t deadline, const WaitTest& ready,
                       Wakes wakes = Wakes::kAnyChange);

// Wakes every wait that listens to any change to re-evaluate its condition.
// Call after changing shared state, with or without Mutex() held.
void NotifyAll();
// Wakes the wait of one thread (any kind), after a change of state that only
// it waits for. Nothing when it is the calling thread, or when the id is 0.
void NotifyThread(DWORD thread_id);

// How many times the calling thread came back from blocking in a wait of the
// layer, for tests that check who a change woke.
uint64_t WakeUpsOfThisThread();

// A thread that leaves the layer for good (or stops following the clock)
// calls this, so a manual clock advance does not wait for it.
void ThreadIdle();

}  // namespace plat::waitcore
