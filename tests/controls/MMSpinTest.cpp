// Spin buttons: the arrow bitmaps the build draws, the value rules, the
// minimum size of the layout, auto-repeat on the manual clock, the keys of the
// control and of a bound edit through its subclass chain, grip scrubbing over
// wide ranges, and presses and drags that end cleanly when capture is lost.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "controls/MMSpin.h"
#include "platform/kernel/Clock.h"
#include "platform/user/Input.h"
#include "platform/user/Subclass.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "resources/ProgramResources.h"

namespace controls {
namespace {

using vcl::TColor;

// Formats as "left,top WxH", the form the layout expectations are written in, such as "1,1 26x28".
std::string Bounds(const vcl::TControl* c) {
  return std::to_string(c->Left()) + "," + std::to_string(c->Top()) + " " + std::to_string(c->Width()) + "x" +
         std::to_string(c->Height());
}

using testing::Point;

class MMSpinTest : public testing::FormsTest {
 protected:
  // Registered once for the suite, so the arrow strips load by name and the control finds its
  // default arrows.
  static void SetUpTestSuite() { RegisterProgramResources(); }
  void SetUp() override {
    FormsTest::SetUp();
    // Every message box is recorded and answered IDOK, so none stops a test. The hook test checks
    // the recorded texts.
    vcl::SetMessageBoxSink([this](const std::string& text, const std::string&, unsigned) {
      boxes_.push_back(text);
      return vcl::IDOK;
    });
    form_ = std::make_unique<vcl::TForm>(nullptr);
    form_->SetBounds(0, 0, 300, 200);
    form_->HandleNeeded();
    // The form owns the spin button. A test that deletes it itself does so before TearDown frees
    // the form.
    spin_ = new TMMSpinButton(form_.get());
    spin_->SetParent(form_.get());
    spin_->HandleNeeded();  // the arrows hold capture through its window
    // log_ keeps changes and arrow events in the order they fire, with the value at the time of
    // each change.
    spin_->OnChange = [this](vcl::TObject*) { log_.push_back("change " + std::to_string(spin_->Value())); };
    spin_->OnUpClick = [this](vcl::TObject*) { log_.push_back("up"); };
    spin_->OnDownClick = [this](vcl::TObject*) { log_.push_back("down"); };
  }
  void TearDown() override {
    // Capture goes first, so a test that ends while an arrow or the grip is held leaves nothing
    // pointing at the destroyed windows.
    plat::ReleaseCapture();
    form_.reset();
    // Cleared only after the form is gone, so a box shown while it is destroyed is still recorded.
    vcl::SetMessageBoxSink(nullptr);
    FormsTest::TearDown();
  }

  // (3, 3) lies near the top-left of any arrow or grip it is sent to.
  static void Press(vcl::TControl* c, int x = 3, int y = 3) {
    c->Perform(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, Point(x, y));
  }
  static void Move(vcl::TControl* c, int x, int y) {
    c->Perform(plat::WM_MOUSEMOVE, plat::MK_LBUTTON, Point(x, y));
  }
  // wParam 0: no mouse button is held any more.
  static void Release(vcl::TControl* c, int x = 3, int y = 3) {
    c->Perform(plat::WM_LBUTTONUP, 0, Point(x, y));
  }
  // Advances the clock in 10 ms steps, pumping after each.
  static void Run(int ms) {
    // Moves in whole 10 ms steps: Run(520) makes 52 steps, and a value that is not a multiple of
    // 10 rounds up.
    for (int t = 0; t < ms; t += 10) {
      // The clock moves before the pump, so a timer due at the new time fires during this step.
      plat::clock::AdvanceMs(10);
      vcl::Application->ProcessMessages();
    }
  }

  // GetTickCount moves only with AdvanceMs, so repeat times are exact multiples of 10 ms.
  plat::ScopedManualClock clock_;
  std::unique_ptr<vcl::TForm> form_;
  TMMSpinButton* spin_ = nullptr;
  std::vector<std::string> log_;
  std::vector<std::string> boxes_;
};

// ---- resources ------------------------------------------------------------------

TEST_F(MMSpinTest, TheArrowStripsHaveThreeCellsOnSilver) {
  struct Case {
    const char* name;
    int width, height;
  };
  const Case cases[] = {
      {"MMSPINUPV", 57, 13}, {"MMSPINDOWNV", 57, 13}, {"MMSPINUPH", 39, 19}, {"MMSPINDOWNH", 39, 19}};
  std::vector<std::vector<plat::COLORREF>> normal_cells;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vcl::TBitmap strip;
    strip.LoadFromResourceName(nullptr, c.name);
    ASSERT_EQ(strip.Width(), c.width);
    ASSERT_EQ(strip.Height(), c.height);
    EXPECT_EQ(strip.PixelFormat(), vcl::pf4bit);
    // Silver, 192, 192, 192, is the transparent colour of every strip.
    EXPECT_EQ(vcl::ColorToRGB(strip.TransparentColor()), plat::RGB(192, 192, 192));
    const int cell = c.width / 3;
    // Counts the pixels of one colour inside cell k, which spans x from k * cell to (k + 1) * cell
    // - 1.
    auto count = [&](int k, plat::COLORREF color) {
      int n = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = k * cell; x < (k + 1) * cell; ++x)
          n += vcl::ColorToRGB(strip.Canvas()->Pixels(x, y)) == color;
      return n;
    };
    const plat::COLORREF green = plat::RGB(0, 128, 0), lime = plat::RGB(0, 255, 0),
                         grey = plat::RGB(128, 128, 128);
    // Cell 0 has green arrows, cell 1 has no green or lime and more grey than cell 0, and cell 2
    // has lime arrows.
    EXPECT_GT(count(0, green), 10);
    EXPECT_EQ(count(1, green) + count(1, lime), 0);
    EXPECT_GT(count(1, grey), count(0, grey));  // the outlined arrow
    EXPECT_GT(count(2, lime), 10);
    // Keeps the pixels of cell 0 so the up and down arrows of each orientation can be compared.
    std::vector<plat::COLORREF> pixels;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < cell; ++x) pixels.push_back(vcl::ColorToRGB(strip.Canvas()->Pixels(x, y)));
    normal_cells.push_back(pixels);
  }
  EXPECT_NE(normal_cells[0], normal_cells[1]);  // up and down differ
  EXPECT_NE(normal_cells[2], normal_cells[3]);
}

// ---- value ----------------------------------------------------------------------

TEST_F(MMSpinTest, ValueRulesAndArrowStates) {
  // Down starts disabled, so the value starts at the minimum.
  EXPECT_FALSE(spin_->DownButton()->Enabled());
  EXPECT_TRUE(spin_->UpButton()->Enabled());
  // Three cells, one for each section of the arrow strip.
  EXPECT_EQ(spin_->UpButton()->NumGlyphs(), 3);
  spin_->SetValue(100);
  EXPECT_FALSE(spin_->UpButton()->Enabled());
  EXPECT_TRUE(spin_->DownButton()->Enabled());
  // Setting the value it already has logs no second change.
  spin_->SetValue(100);
  // At the maximum, UpClick still raises its event but does not change the value.
  spin_->UpClick();  // at the maximum: the event, no change
  EXPECT_EQ(log_, (std::vector<std::string>{"change 100", "up"}));
  log_.clear();
  spin_->SetValue(10);
  log_.clear();
  // Raising the minimum above the value of 10 pulls the value up to 50 and reports the change.
  spin_->SetMinValue(50);
  EXPECT_EQ(log_, (std::vector<std::string>{"change 50"}));
  spin_->SetMinValue(10);
  // Maximum 0 is below minimum 10; the value clamps to 10.
  spin_->SetMaxValue(0);
  spin_->SetValue(5);
  EXPECT_EQ(spin_->Value(), 10);  // the lower bound wins
  spin_->SetEnabled(false);
  EXPECT_FALSE(spin_->UpButton()->Enabled());
  EXPECT_FALSE(spin_->DownButton()->Enabled());
  spin_->SetMaxValue(100);
  // Enabling again sets each arrow from the value: at the minimum of 10, down stays disabled.
  spin_->SetEnabled(true);
  EXPECT_TRUE(spin_->UpButton()->Enabled());
  EXPECT_FALSE(spin_->DownButton()->Enabled());
}

TEST_F(MMSpinTest, TheLayoutKeepsItsMinimumSize) {
  engine::TMMBevel bevel;
  bevel.SetBevelInner(engine::bvNone);
  bevel.SetBevelOuter(engine::bvRaised);
  bevel.SetBevelOuterWidth(1);
  bevel.SetBorderWidth(0);
  bevel.SetBorderSpace(0);
  bevel.SetBorderStyle(engine::bsNone);
  // Only the one-pixel raised outer bevel contributes, so the extent is 1 on each side.
  ASSERT_EQ(bevel.BevelExtent(), 1);
  spin_->SetBevel(&bevel);
  spin_->SetOrientation(orHorizontal);
  spin_->SetUpGlyph(nullptr);  // the horizontal arrows, 13 x 19 cells
  spin_->SetDownGlyph(nullptr);
  spin_->SetMiddleButton(true);
  struct Case {
    int width, height;
    int expected_width, expected_height;
  };
  // The minimum follows the 60 x 30 layout: 1 + 13 + 1 + 4 + 1 + 13 + 1 = 34 wide for 13-pixel
  // arrows, and 1 + 19 + 1 = 21 high. A side at or above its minimum is kept (34 x 22, 60 x 30).
  const Case cases[] = {{30, 20, 34, 21}, {34, 22, 34, 22}, {1, 1, 34, 21}, {60, 30, 60, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    spin_->SetBounds(0, 0, c.width, c.height);
    EXPECT_EQ(spin_->Width(), c.expected_width);
    EXPECT_EQ(spin_->Height(), c.expected_height);
  }
  // 60 x 30: down (1, 1, 26, 28), grip (28, 2, 4, 26), up (33, 1, 26, 28).
  EXPECT_EQ(Bounds(spin_->DownButton()), "1,1 26x28");
  // The grip sits one pixel further in than the arrows at top and bottom, with a one-pixel gap on
  // either side of it.
  EXPECT_EQ(Bounds(spin_->GripButton()), "28,2 4x26");
  EXPECT_EQ(Bounds(spin_->UpButton()), "33,1 26x28");
}

TEST_F(MMSpinTest, ArrowFacesAndTheSeparatorByTheirPixels) {
  spin_->SetButtonFace(true);
  spin_->SetBounds(0, 0, 25, 40);
  const int b = spin_->BevelExtent();
  TMMTimerSpeedButton* up = spin_->UpButton();
  TMMTimerSpeedButton* down = spin_->DownButton();
  // At 50 both arrows are enabled, so the press on down takes effect.
  spin_->SetValue(50);
  // Pressed before PaintTo, so the down arrow is drawn pressed; the release after it steps the
  // value down by one, which is not checked.
  Press(down);
  vcl::TBitmap image;
  image.SetPixelFormat(vcl::pf24bit);
  image.SetSize(spin_->Width(), spin_->Height());
  spin_->PaintTo(image.Canvas()->Handle(), 0, 0);
  Release(down);
  auto at = [&](int x, int y) { return vcl::ColorToRGB(image.Canvas()->Pixels(x, y)); };
  const plat::COLORREF hi = vcl::ColorToRGB(vcl::clBtnHighlight), sh = vcl::ColorToRGB(vcl::clBtnShadow);
  const int uh = up->Height();
  // One pixel row separates the arrows, at y = uh + b.
  EXPECT_EQ(down->Top(), b + uh + 1);
  // The raised up arrow, the separator line below it, the pressed down arrow.
  EXPECT_EQ(at(b, b + 5), hi);
  EXPECT_EQ(at(b + up->Width() - 1, b + 5), sh);
  // The separator is black across the whole inner width, from the left bevel edge to the right
  // one.
  for (int x : {b, b + 10, spin_->Width() - b - 1}) EXPECT_EQ(at(x, uh + b), plat::RGB(0, 0, 0)) << x;
  EXPECT_EQ(at(b, down->Top() + 5), sh);
  EXPECT_EQ(at(b + 5, down->Top()), sh);
  // A pressed face is shaded along its top, right up to the top-right corner.
  EXPECT_EQ(at(b + down->Width() - 1, down->Top()), sh);  // the corner pixel of a pressed face
}

// ---- auto-repeat ----------------------------------------------------------------

TEST_F(MMSpinTest, AHeldArrowRepeatsAfter400MsThenEvery50Ms) {
  TMMTimerSpeedButton* up = spin_->UpButton();
  std::vector<plat::DWORD> at;
  const plat::DWORD start = plat::GetTickCount();
  // Times are stored relative to the start, so the expectations read directly in milliseconds.
  spin_->OnUpClick = [&](vcl::TObject*) { at.push_back(plat::GetTickCount() - start); };
  Press(up);
  // The first repeat comes at 400 ms and then every 50 ms: 400, 450 and 500 fall within 520, and
  // 550 does not.
  Run(520);
  EXPECT_EQ(at, (std::vector<plat::DWORD>{400, 450, 500}));
  Release(up);  // over the arrow: one more
  EXPECT_EQ(at.size(), 4u);
  // From 0: three repeats and the release step make 4.
  EXPECT_EQ(spin_->Value(), 4);
  EXPECT_FALSE(up->Repeating());
  // 200 ms more bring no steps, so the repeat ended with the release.
  Run(200);
  EXPECT_EQ(spin_->Value(), 4);

  // A short click steps once, on release.
  Press(up);
  EXPECT_EQ(spin_->Value(), 4);
  // 100 ms is short of the 400 ms delay, so no repeat fires before the release.
  Run(100);
  Release(up);
  EXPECT_EQ(spin_->Value(), 5);
}

TEST_F(MMSpinTest, HoldingAnArrowToTheLimitEndsThePressAndReleasesCapture) {
  spin_->SetMaxValue(3);
  TMMTimerSpeedButton* up = spin_->UpButton();
  Press(up);
  // Repeats at 400, 450 and 500 ms take the value 0, 1, 2, 3. Reaching the maximum disables the up
  // arrow, and that ends the press without any release.
  Run(600);
  EXPECT_EQ(spin_->Value(), 3);
  EXPECT_FALSE(up->Enabled());
  EXPECT_EQ(vcl::GetCaptureControl(), nullptr);
  EXPECT_FALSE(up->Tracking());
  EXPECT_FALSE(up->Repeating());
  EXPECT_EQ(up->State(), vcl::bsUp);
  // The press is already over, so this release does not step past the maximum.
  Release(up);
  EXPECT_EQ(spin_->Value(), 3);
}

TEST_F(MMSpinTest, ALostCaptureStopsTheRepeatAndLeavesNoArrowPressed) {
  TMMTimerSpeedButton* down = spin_->DownButton();
  spin_->SetValue(50);
  Press(down);
  // In 420 ms only the repeat at 400 fires: 50 becomes 49.
  Run(420);
  EXPECT_EQ(spin_->Value(), 49);
  plat::ReleaseCapture();  // taken away, as by another window
  EXPECT_FALSE(down->Repeating());
  EXPECT_EQ(down->State(), vcl::bsUp);
  // No repeat in the next 300 ms, and the release after the lost capture does not step.
  Run(300);
  Release(down);
  EXPECT_EQ(spin_->Value(), 49);
}

// ---- grip -----------------------------------------------------------------------

TEST_F(MMSpinTest, GripScrubbingCoversWideRangesWithoutOverflow) {
  // A horizontal control with a middle button has the grip between its arrows.
  spin_->SetOrientation(orHorizontal);
  spin_->SetMiddleButton(true);
  TMMTimerSpeedButton* grip = spin_->GripButton();
  struct Case {
    int min, max, start;
    int moved_left;  // pixels
    int expected;
  };
  // Each pixel to the left adds a hundredth of the range, cut toward zero. 10 x 16384 / 100 =
  // 1638.4 gives 1638; 8000 - 491.52 gives 7509; one pixel over 4,000,000,000 is 40,000,000. Moves
  // that would pass a bound stop at it, even for the full int range.
  const Case cases[] = {
      {0, 16384, 0, 10, 1638},
      {0, 16384, 8000, -3, 7509},
      {-2000000000, 2000000000, 0, 1, 40000000},
      {-2000000000, 2000000000, 0, -7, -280000000},
      {-2000000000, 2000000000, 0, 60, 2000000000},
      {-2147483647, 2147483647, 0, -100, -2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.max) + " by " + std::to_string(c.moved_left));
    spin_->SetMinValue(c.min);
    spin_->SetMaxValue(c.max);
    spin_->SetValue(c.start);
    Press(grip, 2, 5);
    EXPECT_TRUE(grip->TimerFlags().Contains(tfDragging));
    // Positions are relative to the press at x = 2, so 2 - moved_left lies moved_left pixels to
    // the left.
    Move(grip, 2 - c.moved_left, 5);
    EXPECT_EQ(spin_->Value(), c.expected);
    Release(grip, 2 - c.moved_left, 5);
    EXPECT_FALSE(grip->TimerFlags().Contains(tfDragging));
  }
  // A lost capture ends the drag: later moves scrub nothing.
  spin_->SetValue(0);
  Press(grip, 2, 5);
  plat::ReleaseCapture();
  EXPECT_FALSE(grip->TimerFlags().Contains(tfDragging));
  Move(grip, -10, 5);
  EXPECT_EQ(spin_->Value(), 0);
}

// ---- keys and the bound edit ----------------------------------------------------

TEST_F(MMSpinTest, ArrowKeysStepTheControlAndABoundEditThroughItsSubclassChain) {
  spin_->SetValue(10);
  spin_->Perform(plat::WM_KEYDOWN, plat::VK_UP);
  spin_->Perform(plat::WM_KEYUP, plat::VK_UP);
  // A vertical control steps only on up and down: VK_UP takes 10 to 11, the key-up adds nothing,
  // and VK_RIGHT is ignored.
  spin_->Perform(plat::WM_KEYDOWN, plat::VK_RIGHT);  // not an arrow of a vertical control
  EXPECT_EQ(spin_->Value(), 11);

  auto* edit = new vcl::TEdit(form_.get());
  edit->SetParent(form_.get());
  edit->SetTop(50);
  // Another subclasser before and after the binding keeps its place.
  static int foreign_seen;
  foreign_seen = 0;
  // Counts key-downs and passes every message on down the chain.
  auto foreign = [](plat::HWND hwnd, plat::UINT msg, plat::WPARAM wp, plat::LPARAM lp, plat::UINT_PTR,
                    plat::DWORD_PTR) -> plat::LRESULT {
    if (msg == plat::WM_KEYDOWN) ++foreign_seen;
    return plat::DefSubclassProc(hwnd, msg, wp, lp);
  };
  spin_->SetFocusControl(edit);
  ASSERT_EQ(spin_->HookedWindow(), edit->Handle());
  // Installed after the binding, under id 1, so the foreign subclasser runs alongside the spin
  // button's hook on the same window.
  plat::SetWindowSubclass(edit->Handle(), foreign, 1, 0);
  int edit_keys = 0;
  edit->OnKeyDown = [&](vcl::TObject*, uint16_t&, vcl::TShiftState) { ++edit_keys; };

  // VK_DOWN steps 11 back to 10 and is kept from the edit.
  plat::SendMessageA(edit->Handle(), plat::WM_KEYDOWN, plat::VK_DOWN, 0);
  plat::SendMessageA(edit->Handle(), plat::WM_KEYUP, plat::VK_DOWN, 0);
  EXPECT_EQ(spin_->Value(), 10);
  EXPECT_EQ(edit_keys, 0);  // consumed
  plat::SendMessageA(edit->Handle(), plat::WM_KEYDOWN, plat::VK_HOME, 0);
  EXPECT_EQ(edit_keys, 1);  // passed on
  spin_->SetEnabled(false);
  // 10 becomes 11 although the spin button itself is disabled.
  plat::SendMessageA(edit->Handle(), plat::WM_KEYDOWN, plat::VK_UP, 0);
  EXPECT_EQ(spin_->Value(), 11);  // a bound edit steps a disabled control
  spin_->SetEnabled(true);

  // One edit, one spin button.
  auto* second = new TMMSpinButton(form_.get());
  second->SetParent(form_.get());
  // The edit is already hooked by spin_, so this binding is refused with one message box and
  // FocusControl stays empty.
  second->SetFocusControl(edit);
  EXPECT_EQ(second->FocusControl(), nullptr);
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Control is already Hooked"}));

  // Unbinding leaves the foreign subclasser in the chain.
  spin_->SetFocusControl(nullptr);
  const int before = foreign_seen;
  plat::SendMessageA(edit->Handle(), plat::WM_KEYDOWN, plat::VK_UP, 0);
  // The foreign subclasser still receives keys, while the edit now gets VK_UP as an ordinary key
  // without a step.
  EXPECT_EQ(foreign_seen, before + 1);
  EXPECT_EQ(spin_->Value(), 11);
  EXPECT_EQ(edit_keys, 2);
  plat::RemoveWindowSubclass(edit->Handle(), foreign, 1);
  // With spin_ unbound and the foreign subclasser removed, the edit can be bound again.
  second->SetFocusControl(edit);  // free again
  EXPECT_EQ(second->HookedWindow(), edit->Handle());
}

TEST_F(MMSpinTest, TheHookGoesWithTheEditsWindowAndAComboBoxIsNotHooked) {
  auto* combo = new vcl::TComboBox(form_.get());
  combo->SetParent(form_.get());
  // A combo box is kept as FocusControl but gets no hook.
  spin_->SetFocusControl(combo);
  EXPECT_EQ(spin_->FocusControl(), combo);
  EXPECT_EQ(spin_->HookedWindow(), nullptr);

  auto* edit = new vcl::TEdit(form_.get());
  edit->SetParent(form_.get());
  spin_->SetFocusControl(edit);
  ASSERT_NE(spin_->HookedWindow(), nullptr);
  // Losing its window removes the hook but keeps the binding to the control.
  edit->DestroyHandle();
  EXPECT_EQ(spin_->HookedWindow(), nullptr);
  EXPECT_EQ(spin_->FocusControl(), edit);
  // Deleting the edit clears FocusControl as well.
  delete edit;  // the binding goes with the control
  EXPECT_EQ(spin_->FocusControl(), nullptr);
  auto* other = new vcl::TEdit(form_.get());
  other->SetParent(form_.get());
  spin_->SetFocusControl(other);
  EXPECT_NE(spin_->HookedWindow(), nullptr);
  // After the spin button is deleted, a key sent to the edit must not reach it; no message box
  // appears either.
  delete spin_;  // unhooks
  plat::SendMessageA(other->Handle(), plat::WM_KEYDOWN, plat::VK_UP, 0);
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace controls
