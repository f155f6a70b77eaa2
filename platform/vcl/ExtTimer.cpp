/*
 * Runs a periodic callback on the main thread. It creates a utility window and asks the platform
 * to post timer messages to it under one fixed id, and the window procedure passes each tick
 * through Timer to OnTimer. The Enabled and Interval setters both go through UpdateTimer, which
 * stops any running timer and starts a new one only when the timer is enabled and the interval is
 * nonzero. running_ records whether a platform timer exists, so UpdateTimer and the destructor
 * kill only a timer that was started.
 */
#include "platform/vcl/ExtTimer.h"

#include "platform/kernel/ThreadQueue.h"
#include "platform/user/Messages.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/TypInfo.h"
#include "platform/vcl/UtilWindow.h"

namespace vcl {

VCL_IMPLEMENT_CLASS(TTimer, BoolProp("Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(true),
                    IntProp("Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000),
                    EventProp("OnTimer", &TTimer::OnTimer))

namespace {
// Each timer owns its own utility window, so one fixed id per window is enough.
constexpr plat::UINT_PTR kTimerId = 1;
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  if (!plat::IsMainThread()) throw EInvalidOperation("A timer must be made on the main thread");
  window_ = AllocateUtilityWindow(
      [this](plat::HWND hwnd, plat::UINT message, plat::WPARAM wparam, plat::LPARAM lparam) -> plat::LRESULT {
        if (message != plat::WM_TIMER) return plat::DefWindowProcA(hwnd, message, wparam, lparam);
        // A message loop run while the timer's form is read (a message box
        // telling of a failure) would call into a form half made.
        if (Loading(this)) return 0;
        try {
          Timer();
        } catch (...) {
          // With no Application object, the exception leaves the window procedure unhandled.
          if (!Application) throw;
          Application->HandleException(this);
        }
        return 0;
      });
  UpdateTimer();
}

TTimer::~TTimer() {
  if (running_) plat::KillTimer(window_, kTimerId);
  DeallocateUtilityWindow(window_);
}

void TTimer::UpdateTimer() {
  if (running_) plat::KillTimer(window_, kTimerId);
  running_ = false;
  // An interval of 0 counts as stopped, and running_ stays false.
  if (interval_ == 0 || !enabled_) return;
  if (!plat::SetTimer(window_, kTimerId, interval_, nullptr))
    throw EOutOfMemory("Not enough timers available");
  running_ = true;
}

void TTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  UpdateTimer();
}

void TTimer::SetInterval(unsigned value) {
  if (value == interval_) return;
  interval_ = value;
  UpdateTimer();
}

void TTimer::Timer() {
  // By copy: a handler may free its own timer.
  if (TNotifyEvent handler = OnTimer) handler(this);
}

}  // namespace vcl
