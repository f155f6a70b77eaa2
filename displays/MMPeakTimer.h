#pragma once
// A display's count of the 25 ms ticks of its held peaks. It counts exactly
// while the owner's state allows (derived from the state, never a count of
// suspensions, so any order of the owner's writers is right). The ticks are
// not delivered by a timer thread, which would wake 40 times a second for a
// display whose peaks only matter when it draws: the display catches them
// up, all that came due since the last time, under its lock before it reads
// or changes its peaks (a new level, a drawing, a question about them).
#include <cstdint>
#include <functional>
#include <mutex>

namespace displays {

// The engine's clock as the refresh passes running on this thread see it: a
// connector reads the clock once for the passes of a wake and holds the
// reading here while they run, so a display that times something in its
// refresh (a held peak's fall) reads no clock of its own. Outside such
// passes, the clock itself.
class TMMPassClock {
 public:
  explicit TMMPassClock(int64_t now);
  ~TMMPassClock();
  TMMPassClock(const TMMPassClock&) = delete;
  TMMPassClock& operator=(const TMMPassClock&) = delete;

  // A later reading, for the passes still to come.
  void Set(int64_t now);
  static int64_t Now();

 private:
  bool outer_set_;
  int64_t outer_now_;
};

class TMMPeakTimer {
 public:
  // should_run is read under the display lock; tick runs under it with the
  // number of ticks due (1, or more when several came due meanwhile).
  TMMPeakTimer(std::recursive_mutex& display_lock, std::function<bool()> should_run,
               std::function<void(int32_t ticks)> tick);
  ~TMMPeakTimer() = default;
  TMMPeakTimer(const TMMPeakTimer&) = delete;
  TMMPeakTimer& operator=(const TMMPeakTimer&) = delete;

  // Starts counting when there is no count yet, running or not as the state says.
  void Add();
  // Stops counting; the ticks due until now are dropped.
  void Remove();
  // Starts or stops counting to match the state; ticks due until a stop are run.
  void Update();
  // Holds the count still while the owner rebuilds what the tick reads (the
  // ticks due until now are run first); Resume undoes one Hold.
  void Hold();
  void Resume();
  // Forgets the ticks due until now: they were for the peaks a reset drops.
  // Under the display lock.
  void ClearMissed();
  // Runs the ticks due since the last call. Under the display lock.
  void Catch() const;

 private:
  bool Counting() const { return added_ && running_ && holds_ == 0; }
  // The ticks due by now (on the pass clock) since counting began.
  int64_t DueTicks() const;
  void Restart();

  std::recursive_mutex& display_lock_;
  std::function<bool()> should_run_;
  std::function<void(int32_t)> tick_;
  // All below under the display lock.
  bool added_ = false;
  bool running_ = false;
  int32_t holds_ = 0;
  int64_t origin_us_ = 0;      // clock time counting began at
  mutable int64_t taken_ = 0;  // ticks run since then
};

}  // namespace displays
