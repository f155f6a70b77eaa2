/*
 * Counts a display's held-peak ticks from elapsed clock time instead of with a timer thread, and
 * supplies the time that refresh passes on a thread should see. TMMPassClock objects nest on one
 * thread: each saves the outer reading and puts it back when it is destroyed, so Now returns the
 * innermost reading, or the engine clock when no reading is set. TMMPeakTimer counts due ticks as
 * whole periods since origin_us_ and passes the ones not yet in taken_ to the tick callback. Add,
 * Update and Resume call Restart whenever counting starts, so time spent not counting never
 * becomes ticks.
 */
#include "displays/MMPeakTimer.h"

#include <algorithm>
#include <utility>

#include "engine/MMTimer.h"
#include "engine/MMUtils.h"

namespace displays {

namespace {

// kMMTimerPeriod times 1000 turns the period from milliseconds into microseconds, the unit of the
// pass clock.
constexpr int64_t kTickUs = int64_t{engine::kMMTimerPeriod} * 1000;
// Ticks run at once at most: more than any held peak takes to fall from the
// top of a display, after a long spell without a drawing.
constexpr int64_t kMostTicksAtOnce = 1 << 14;

struct TPassReading {
  bool set = false;
  int64_t now = 0;
};
thread_local TPassReading t_pass_reading;

}  // namespace

TMMPassClock::TMMPassClock(int64_t now) : outer_set_(t_pass_reading.set), outer_now_(t_pass_reading.now) {
  t_pass_reading = {true, now};
}

TMMPassClock::~TMMPassClock() { t_pass_reading = {outer_set_, outer_now_}; }

void TMMPassClock::Set(int64_t now) { t_pass_reading.now = now; }

int64_t TMMPassClock::Now() {
  return t_pass_reading.set ? t_pass_reading.now : engine::GetTimeMicroseconds();
}

TMMPeakTimer::TMMPeakTimer(std::recursive_mutex& display_lock, std::function<bool()> should_run,
                           std::function<void(int32_t ticks)> tick)
    : display_lock_(display_lock), should_run_(std::move(should_run)), tick_(std::move(tick)) {}

int64_t TMMPeakTimer::DueTicks() const { return (TMMPassClock::Now() - origin_us_) / kTickUs; }

void TMMPeakTimer::Restart() {
  origin_us_ = TMMPassClock::Now();
  taken_ = 0;
}

void TMMPeakTimer::Add() {
  std::lock_guard lock(display_lock_);
  if (added_) return;
  added_ = true;
  running_ = should_run_();
  Restart();
}

void TMMPeakTimer::Remove() {
  std::lock_guard lock(display_lock_);
  added_ = false;
}

void TMMPeakTimer::Update() {
  std::lock_guard lock(display_lock_);
  if (!added_) return;
  const bool run = should_run_();
  if (run == running_) return;
  // Ticks due up to a stop are run while counting is still on, because Catch does nothing once
  // Counting() is false.
  if (!run) Catch();
  running_ = run;
  if (Counting()) Restart();
}

void TMMPeakTimer::Hold() {
  std::lock_guard lock(display_lock_);
  Catch();
  ++holds_;
}

void TMMPeakTimer::Resume() {
  std::lock_guard lock(display_lock_);
  if (holds_ == 0) return;
  --holds_;
  if (Counting()) Restart();
}

void TMMPeakTimer::ClearMissed() {
  if (Counting()) taken_ = DueTicks();
}

void TMMPeakTimer::Catch() const {
  if (!Counting()) return;
  const int64_t due = DueTicks();
  if (due <= taken_) return;
  // The count is capped before it is narrowed to int32_t; taken_ still moves to due, so ticks
  // beyond the cap are dropped rather than carried over.
  const int64_t ticks = std::min(due - taken_, kMostTicksAtOnce);
  taken_ = due;
  tick_(static_cast<int32_t>(ticks));
}

}  // namespace displays
