/*
 * Checks a message-driven timer against a manual clock: ticks come only when the message loop is
 * pumped, and one pump gives one tick however much time passed. The tests also cover restarts on
 * Interval or Enabled changes, errors in the handler, timers inside a form being read, and freeing
 * by the owner or from the handler itself. The fixture routes message boxes into shown_ and makes
 * a 100 ms timer whose handler records each tick as milliseconds since start_. Run moves the clock
 * on in steps and pumps after each step, so a tick lands on the first step at or past its due
 * time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/user/Messages.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ExtTimer.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/TypInfo.h"

using namespace vcl;

namespace {

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitApplication();
    // Message boxes are captured and answered with IDOK, so the error test can read their texts
    // without a dialog.
    SetMessageBoxSink([this](const std::string& text, const std::string&, unsigned) {
      shown_.push_back(text);
      return IDOK;
    });
    timer_ = std::make_unique<TTimer>(nullptr);
    timer_->SetInterval(100);
    // The recorded value is the clock offset from start_; a first pump after AdvanceMs(250)
    // records 250.
    timer_->OnTimer = [this](TObject* sender) {
      EXPECT_EQ(sender, timer_.get());
      ticks_.push_back(plat::GetTickCount() - start_);
    };
  }
  // Releases in the reverse of SetUp's order: timer, sink, then application.
  void TearDown() override {
    timer_.reset();
    SetMessageBoxSink(nullptr);
    DoneApplication();
  }

  // Advances the clock in steps of `step` ms up to `total`, pumping after each.
  void Run(int total, int step = 10) {
    // Run(250) with step 10 makes 25 advances and 25 pumps, so ticks are seen only to the nearest
    // 10 ms.
    for (int t = 0; t < total; t += step) {
      plat::clock::AdvanceMs(step);
      Application->ProcessMessages();
    }
  }

  // Declared before start_, so it is constructed first and start_'s GetTickCount runs after it.
  plat::ScopedManualClock clock_;
  plat::DWORD start_ = plat::GetTickCount();
  std::unique_ptr<TTimer> timer_;
  std::vector<plat::DWORD> ticks_;
  std::vector<std::string> shown_;
};

TEST_F(TimerTest, FiresEveryIntervalFromTheMessageLoopOnly) {
  EXPECT_TRUE(timer_->Enabled());
  plat::clock::AdvanceMs(250);
  EXPECT_TRUE(ticks_.empty());  // nobody pumped
  Application->ProcessMessages();
  // One tick however long the loop was away; the next counts from there.
  EXPECT_EQ(ticks_, std::vector<plat::DWORD>{250});
  // From the tick at 250 the next falls due at 350 and then 450; 550 lies past the 500 that Run
  // reaches.
  Run(250);
  EXPECT_EQ(ticks_, (std::vector<plat::DWORD>{250, 350, 450}));
}

TEST_F(TimerTest, ChangingIntervalOrEnabledRestartsTheCount) {
  Run(80);
  timer_->SetInterval(50);  // restarts at 80: due at 130, 180
  Run(120);
  EXPECT_EQ(ticks_, (std::vector<plat::DWORD>{130, 180}));
  timer_->SetInterval(50);  // unchanged: no restart
  Run(30);
  EXPECT_EQ(ticks_.back(), 230u);

  ticks_.clear();
  // Disabled at 230; Run(200) reaches 430, where enabling starts a fresh 100 ms count.
  timer_->SetEnabled(false);
  Run(200);
  EXPECT_TRUE(ticks_.empty());
  timer_->SetEnabled(true);  // at 430: due at 480
  Run(60);
  EXPECT_EQ(ticks_, std::vector<plat::DWORD>{480});

  ticks_.clear();
  // An interval of 0 gives no ticks at all over 300 ms.
  timer_->SetInterval(0);
  Run(300);
  EXPECT_TRUE(ticks_.empty());
}

TEST_F(TimerTest, DisablingDropsATickAlreadyDue) {
  // The tick is due now but not yet delivered; disabling before the pump must drop it.
  plat::clock::AdvanceMs(100);
  timer_->SetEnabled(false);
  Application->ProcessMessages();
  EXPECT_TRUE(ticks_.empty());
}

TEST_F(TimerTest, AnErrorInOnTimerGoesToTheApplicationAndTheTimerGoesOn) {
  int calls = 0;
  timer_->OnTimer = [&](TObject*) {
    ++calls;
    throw EInvalidOperation("Device busy");
  };
  // Ticks at 100 and 200 give two calls; each message is shown with a full stop added to the
  // raised text.
  Run(200);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(shown_, (std::vector<std::string>{"Device busy.", "Device busy."}));
}

// A part whose making runs the message loop for a while, as a part that
// tells the user of a failure in a message box does.
class TLoopingPart : public TComponent {
  VCL_DECLARE_CLASS(TLoopingPart, TComponent)
 public:
  // Making this part moves the clock 500 ms and pumps five times, so a timer read earlier in the
  // same form would tick here if it already ran.
  explicit TLoopingPart(TComponent* owner) : TComponent(owner) {
    for (int i = 0; i < 5; ++i) {
      plat::clock::AdvanceMs(100);
      Application->ProcessMessages();
    }
  }
};

class TTimedForm : public TComponent {
  VCL_DECLARE_CLASS(TTimedForm, TComponent)
 public:
  using TComponent::TComponent;
  void Tick(TObject*) { ++ticks; }
  int ticks = 0;
};

}  // namespace

VCL_IMPLEMENT_CLASS(TLoopingPart)
VCL_IMPLEMENT_CLASS(TTimedForm, Method("Tick", &TTimedForm::Tick))

namespace {

TEST_F(TimerTest, ATimerOfAFormBeingReadTicksOnlyOnceTheFormIsLoaded) {
  // The text reads T (a 100 ms timer whose OnTimer is bound by name to the published Tick) and
  // then L, whose making pumps the loop.
  RegisterClasses({TTimer::StaticClass(), TLoopingPart::StaticClass(), TTimedForm::StaticClass()});
  TTimedForm form(nullptr);
  ReadFormText(&form,
               "object F: TTimedForm\n  object T: TTimer\n    Interval = 100\n    OnTimer = Tick\n  end\n"
               "  object L: TLoopingPart\n  end\nend\n");
  EXPECT_EQ(form.ticks, 0) << "the timer ticked while its form was read";
  Run(100);
  EXPECT_EQ(form.ticks, 1);
}

TEST_F(TimerTest, IsFreedWithItsOwnerAndMayFreeItselfInItsHandler) {
  auto owner = std::make_unique<TComponent>(nullptr);
  // The owner deletes this timer, which is why it is never deleted here.
  auto* owned = new TTimer(owner.get());
  owned->SetInterval(10);
  int owned_ticks = 0;
  owned->OnTimer = [&](TObject*) { ++owned_ticks; };
  Run(10);
  EXPECT_EQ(owned_ticks, 1);
  // After the owner is freed, 30 ms of pumping brings no further ticks.
  owner.reset();
  Run(30);
  EXPECT_EQ(owned_ticks, 1);

  // The handler frees its own timer in the middle of its call; the pumps after that must not touch
  // it.
  timer_->OnTimer = [this](TObject*) { timer_.reset(); };
  Run(100);
  EXPECT_EQ(timer_, nullptr);
}

}  // namespace
