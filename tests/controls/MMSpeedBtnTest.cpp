// Speed buttons: groups with one button down and a shared AllowAllUp, the
// glyph's cell count, state images rendered once into a list shared by size
// with freed slots reused, the faces and glyph states by their pixels, and a
// press that ends cleanly when the window loses capture.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "controls/MMSpeedBtn.h"
#include "displays/ScreenTestSupport.h"
#include "platform/user/Input.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "support/PaintOnGround.h"

namespace controls {
namespace {

// Exposes the protected Paint and the base constructors and counts each Click before passing it
// on, so a test can tell whether a mouse release or an accelerator produced a click.
class TProbeSpeedButton : public TMMSpeedButton {
  // Paired with the VCL_IMPLEMENT_CLASS that follows both namespace blocks.
  VCL_DECLARE_CLASS(TProbeSpeedButton, TMMSpeedButton)
 public:
  using TMMSpeedButton::Paint;
  using TMMSpeedButton::TMMSpeedButton;
  // Tests that reuse one button set this back to zero before each case.
  int clicks = 0;
  void Click() override {
    ++clicks;
    // Calling the base keeps whatever the button itself does on a click, so counting adds to that
    // behaviour instead of replacing it.
    TMMSpeedButton::Click();
  }
};

}  // namespace
}  // namespace controls

// Written at global scope with the fully qualified name, which is why both namespaces are closed
// around it and then reopened.
VCL_IMPLEMENT_CLASS(controls::TProbeSpeedButton)

namespace controls {
namespace {

using vcl::TColor;

using testing::kGround;

// A strip of `cells` square-ish cells of w x h on olive (the transparent
// colour), each with an ink square from (2, 2) to (w - 3, h - 3).
std::unique_ptr<vcl::TBitmap> GlyphStrip(int w, int h, std::initializer_list<TColor> inks) {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetPixelFormat(vcl::pf24bit);
  // One cell per ink, side by side: a 9 x 9 strip with three inks is 27 x 9.
  bitmap->SetSize(w * static_cast<int>(inks.size()), h);
  vcl::TCanvas* canvas = bitmap->Canvas();
  canvas->Brush()->SetColor(vcl::clOlive);
  // The whole strip is filled first, so the two-pixel rim around each ink square stays olive.
  canvas->FillRect(vcl::Rect(0, 0, bitmap->Width(), h));
  int cell = 0;
  for (TColor ink : inks) {
    canvas->Brush()->SetColor(ink);
    // FillRect leaves out the right and bottom edges, so for w = 9 the second cell's ink covers x
    // 11 to 15 and y 2 to 6.
    canvas->FillRect(vcl::Rect(cell * w + 2, 2, cell * w + w - 2, h - 2));
    ++cell;
  }
  return bitmap;
}

// ColorToRGB turns system colours such as clBtnFace into concrete RGB values, so they compare
// equal to pixels read back from a bitmap.
plat::COLORREF Rgb(TColor c) { return vcl::ColorToRGB(c); }
plat::COLORREF At(vcl::TBitmap& b, int x, int y) { return Rgb(b.Canvas()->Pixels(x, y)); }

using testing::Point;

class MMSpeedBtnTest : public testing::FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    form_ = std::make_unique<vcl::TForm>(nullptr);
    form_->SetBounds(0, 0, 200, 100);
    // Creates the form's window now so the buttons parented to it can take mouse capture and be
    // painted straight away.
    form_->HandleNeeded();
  }
  void TearDown() override {
    // Capture is dropped before the form goes, so a test that ends during a press leaves no
    // capture behind on a destroyed window.
    plat::ReleaseCapture();
    form_.reset();
    FormsTest::TearDown();
  }

  // The form owns each button, so form_.reset() frees any button a test does not delete itself.
  // Group 0 means no group, and left offsets 30 apart keep buttons in one test from overlapping.
  TProbeSpeedButton* Button(int group = 0, int left = 0) {
    auto* b = new TProbeSpeedButton(form_.get());
    b->SetParent(form_.get());
    b->SetLeft(left);
    b->SetGroupIndex(group);
    return b;
  }
  // Coordinates are client coordinates. The default (5, 5) lies inside a button of default size,
  // which the hit cases below show to be 25 x 25.
  static void Press(TMMSpeedButton* b, int x = 5, int y = 5) {
    b->Perform(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, Point(x, y));
  }
  static void Release(TMMSpeedButton* b, int x = 5, int y = 5) {
    b->Perform(plat::WM_LBUTTONUP, 0, Point(x, y));
  }

  // Owns every button the tests create through Button().
  std::unique_ptr<vcl::TForm> form_;
};

// ---- groups ---------------------------------------------------------------------

TEST_F(MMSpeedBtnTest, AGroupKeepsOneButtonDownAndSharesAllowAllUp) {
  TProbeSpeedButton* lone = Button(0);
  lone->SetDown(true);
  EXPECT_FALSE(lone->Down());  // no group, never down

  // a and b share group 1; other_group is down in group 2 and must stay untouched by what happens
  // in group 1.
  TProbeSpeedButton* a = Button(1, 30);
  TProbeSpeedButton* b = Button(1, 60);
  TProbeSpeedButton* other_group = Button(2, 90);
  other_group->SetDown(true);
  a->SetDown(true);
  // A button held down by its group reports bsExclusive; bsDown is the state shown only during a
  // mouse press.
  EXPECT_EQ(a->State(), vcl::bsExclusive);
  b->SetDown(true);
  // Putting b down raises a, because a group keeps only one button down.
  EXPECT_FALSE(a->Down());
  EXPECT_EQ(a->State(), vcl::bsUp);
  EXPECT_TRUE(b->Down());
  EXPECT_TRUE(other_group->Down());
  b->SetDown(false);  // refused without AllowAllUp
  EXPECT_TRUE(b->Down());
  a->SetAllowAllUp(true);  // told to the group
  EXPECT_TRUE(b->AllowAllUp());
  // AllowAllUp spreads only within a group.
  EXPECT_FALSE(other_group->AllowAllUp());
  b->SetDown(false);
  EXPECT_FALSE(b->Down());
}

TEST_F(MMSpeedBtnTest, ClickingTheDownButtonReleasesItOnlyWithAllowAllUp) {
  for (bool allow_all_up : {false, true}) {
    SCOPED_TRACE(allow_all_up);
    // Each pass makes a fresh button in group 1 and deletes it, so the AllowAllUp value set in one
    // pass never reaches the next pass's button through the group.
    TProbeSpeedButton* b = Button(1);
    b->SetAllowAllUp(allow_all_up);
    b->SetDown(true);
    Press(b);
    Release(b);
    EXPECT_EQ(b->clicks, 1);
    // The release clicks in both passes; only whether the button stays down depends on AllowAllUp.
    EXPECT_EQ(b->Down(), !allow_all_up);
    // Drawn as it is: a button that stays down stays drawn down.
    EXPECT_EQ(b->State(), allow_all_up ? vcl::bsUp : vcl::bsExclusive);
    delete b;
  }
  // Pressing the second of two releases the first.
  TProbeSpeedButton* first = Button(3);
  TProbeSpeedButton* second = Button(3, 30);
  first->SetDown(true);
  Press(second);
  Release(second);
  EXPECT_TRUE(second->Down());
  EXPECT_FALSE(first->Down());
}

TEST_F(MMSpeedBtnTest, AReleaseClicksInsideAndOnTheRowJustBelow) {
  struct Case {
    int x, y;
    int clicks;
  };
  // A 25 x 25 button clicks at (24, 24) and also at y = 25, one row below, but not at y = 26, nor
  // at x = 25 or x = -1.
  const Case cases[] = {{0, 0, 1}, {24, 24, 1}, {12, 25, 1}, {12, 26, 0}, {25, 12, 0}, {-1, 12, 0}};
  TProbeSpeedButton* b = Button();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    b->clicks = 0;
    Press(b);
    // During the press the button is drawn in bsDown, whatever the release point turns out to be.
    EXPECT_EQ(b->State(), vcl::bsDown);
    Release(b, c.x, c.y);
    EXPECT_EQ(b->clicks, c.clicks);
    // Every release returns the button to bsUp, whether it clicked or not.
    EXPECT_EQ(b->State(), vcl::bsUp);
  }
}

// ---- glyph ----------------------------------------------------------------------

TEST_F(MMSpeedBtnTest, TheGlyphsShapeSetsTheCellCount) {
  struct Case {
    int width, height;
    int num_glyphs;
  };
  // Starting from two cells: a width that is a whole multiple of the height gives that many square
  // cells (64 / 16 = 4, 48 / 16 = 3), a multiple above four gives 1 (80 / 16 = 5), and 30 x 16,
  // which is no whole multiple, keeps the previous 2.
  const Case cases[] = {{64, 16, 4}, {80, 16, 1}, {30, 16, 2}, {16, 16, 1}, {48, 16, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    TProbeSpeedButton* b = Button();
    // Starting at 2 separates a case that keeps the old count from one that falls back to 1.
    b->SetNumGlyphs(2);
    vcl::TBitmap glyph;
    glyph.SetSize(c.width, c.height);
    b->SetGlyph(&glyph);
    EXPECT_EQ(b->NumGlyphs(), c.num_glyphs);
    delete b;
  }
  TProbeSpeedButton* b = Button();
  b->SetNumGlyphs(9);
  // Nine is clamped to four cells.
  EXPECT_EQ(b->NumGlyphs(), 4);
  b->SetMargin(3);
  // A margin of -2 is refused and the earlier margin of 3 stays.
  b->SetMargin(-2);
  EXPECT_EQ(b->Margin(), 3);
}

TEST_F(MMSpeedBtnTest, StateImagesRenderOnceIntoAListSharedBySizeAndReuseFreedSlots) {
  TProbeSpeedButton* a = Button();
  TProbeSpeedButton* b = Button(0, 30);
  a->SetGlyph(GlyphStrip(9, 9, {vcl::clRed}).get());
  b->SetGlyph(GlyphStrip(9, 9, {vcl::clBlue}).get());
  // Painting each button renders its Up image. Both glyphs are 9 x 9, so both images go into one
  // list.
  testsupport::PaintOnGround(*a, kGround);
  testsupport::PaintOnGround(*b, kGround);
  TGlyphList* list = a->ButtonGlyph()->GlyphList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(b->ButtonGlyph()->GlyphList(), list);
  EXPECT_EQ(list->Count(), 2);
  // Repainting and the Down state of a one-cell glyph render nothing new.
  testsupport::PaintOnGround(*a, kGround);
  // A one-cell glyph has no separate Down image, so rendering Down returns the index of the Up
  // image instead of adding an entry.
  EXPECT_EQ(a->ButtonGlyph()->RenderStateImage(vcl::bsDown), a->ButtonGlyph()->StateImage(vcl::bsUp));
  EXPECT_EQ(list->Count(), 2);
  a->ButtonGlyph()->RenderStateImage(vcl::bsDisabled);
  a->ButtonGlyph()->RenderStateImage(vcl::bsExclusive);
  // Disabled and Exclusive each add one image: 2 + 2 = 4.
  EXPECT_EQ(list->Count(), 4);
  EXPECT_EQ(list->UsedCount(), 4);

  // A new glyph frees a's three slots; b's next image takes the first of them.
  const int freed = a->ButtonGlyph()->StateImage(vcl::bsUp);
  // a held three slots (Up, Disabled, Exclusive). The new glyph releases them, and since it has
  // not been painted yet, only b's Up slot stays in use.
  a->SetGlyph(GlyphStrip(9, 9, {vcl::clLime}).get());
  EXPECT_EQ(list->UsedCount(), 1);
  // b's new image goes into a's old Up slot, so the list grows no further than 4.
  EXPECT_EQ(b->ButtonGlyph()->RenderStateImage(vcl::bsExclusive), freed);
  EXPECT_EQ(list->Count(), 4);

  // Another size, another list; changed system colours drop the images.
  TProbeSpeedButton* c = Button(0, 60);
  // A 10 x 10 glyph does not fit the 9 x 9 list, so painting it adds a second list to the shared
  // cache.
  c->SetGlyph(GlyphStrip(10, 10, {vcl::clRed}).get());
  testsupport::PaintOnGround(*c, kGround);
  ASSERT_NE(SharedGlyphCache(), nullptr);
  EXPECT_EQ(SharedGlyphCache()->Count(), 2);
  // Sent to the form, the message reaches its buttons. Every image index goes back to -1 and the
  // cache holds no lists.
  form_->Perform(plat::WM_SYSCOLORCHANGE);
  EXPECT_EQ(c->ButtonGlyph()->StateImage(vcl::bsUp), -1);
  EXPECT_EQ(b->ButtonGlyph()->StateImage(vcl::bsUp), -1);
  EXPECT_EQ(SharedGlyphCache()->Count(), 0);

  // Destroying the form frees the buttons it owns, and with them the last glyphs.
  form_.reset();
  EXPECT_EQ(SharedGlyphCache(), nullptr);  // the last glyph took the cache with it
}

// ---- pixels ---------------------------------------------------------------------

TEST_F(MMSpeedBtnTest, FacesByTheirPixels) {
  // Maroon is no system button colour, so a maroon pixel can only come from the bevel.
  const TColor kBevel = vcl::clMaroon;
  const TColor hi = vcl::clBtnHighlight, sh = vcl::clBtnShadow, face = vcl::clBtnFace;
  struct Case {
    const char* name;
    vcl::TBevelStyle bevel;
    bool pressed;
    // (0,0), (24,24), (1,1), (23,23), (1,12), (24,12)
    TColor expected[6];
  };
  const Case cases[] = {
      {"raised", vcl::bsRaised, false, {hi, kBevel, face, sh, face, kBevel}},
      {"pressed", vcl::bsRaised, true, {kBevel, hi, sh, face, sh, hi}},
      {"etched", vcl::bsLowered, false, {kBevel, hi, hi, kBevel, hi, hi}},
  };
  // The outer corners, the inner corners one pixel in, and the middles of the left inner edge and
  // the right outer edge of a 25 x 25 button.
  const int points[6][2] = {{0, 0}, {24, 24}, {1, 1}, {23, 23}, {1, 12}, {24, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TProbeSpeedButton* b = Button();
    b->SetBevel(c.bevel);
    b->SetBevelColor(kBevel);
    // Pressing before painting makes the face draw in bsDown. In the pressed case the raised
    // colours swap: maroon moves to the top-left and highlight to the bottom-right.
    if (c.pressed) Press(b);
    auto image = testsupport::PaintOnGround(*b, kGround);
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(At(*image, points[i][0], points[i][1]), Rgb(c.expected[i]))
          << points[i][0] << "," << points[i][1];
    // Ending the press before the delete leaves no capture held for a deleted button.
    if (c.pressed) Release(b);
    delete b;
  }
}

TEST_F(MMSpeedBtnTest, AButtonThatStaysDownShowsTheCheckerboardThroughItsGlyph) {
  // Group 1 lets SetDown(true) stick; a button in group 0 never stays down.
  TProbeSpeedButton* b = Button(1);
  b->SetDownColor(vcl::clRed);
  b->SetGlyph(GlyphStrip(9, 9, {vcl::clBlue}).get());
  b->SetDown(true);
  auto image = testsupport::PaintOnGround(*b, kGround);
  // Inside the frame, away from the glyph: DownColor where x and y have equal parity.
  for (auto [x, y] : {std::pair{3, 3}, {4, 4}, {3, 4}, {20, 5}, {21, 5}, {5, 22}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    // (3, 3) has 3 + 3 = 6, which is even, so it is red; (3, 4) has 7, which is odd, so it shows
    // button face.
    EXPECT_EQ(At(*image, x, y), Rgb((x + y) % 2 == 0 ? vcl::clRed : vcl::clBtnFace));
  }
  // The glyph (content from 1,1 to 23,23: at 8,8 plus one) keeps its ink, and
  // its transparent rim shows the pattern.
  EXPECT_EQ(At(*image, 12, 12), Rgb(vcl::clBlue));
  // Drawn down, the cell starts at 9, so its ink spans 11 to 15 and (12, 12) is blue. (9, 9) is
  // olive rim with an even sum, so it shows red, and (9, 10) with an odd sum shows button face.
  EXPECT_EQ(At(*image, 9, 9), Rgb(vcl::clRed));
  EXPECT_EQ(At(*image, 9, 10), Rgb(vcl::clBtnFace));
}

TEST_F(MMSpeedBtnTest, GlyphStatesByTheirPixels) {
  // A 25 x 25 button centres a 9 x 9 cell at (8, 8), its ink from 10 to 14.
  struct Case {
    const char* name;
    std::initializer_list<TColor> cells;
    bool pressed, disabled;
    std::initializer_list<std::pair<vcl::TPoint, TColor>> expected;
  };
  const TColor face = vcl::clBtnFace;
  // Cells are taken in order: up, disabled, then down as the third. A one-cell glyph is drawn one
  // pixel lower and to the right when pressed (ink 11 to 15) and embossed when disabled, in shadow
  // with a white copy one pixel lower and to the right.
  const Case cases[] = {
      {"up", {vcl::clRed}, false, false, {{{10, 10}, vcl::clRed}, {{14, 14}, vcl::clRed}, {{15, 15}, face}}},
      {"down, one cell: shifted", {vcl::clRed}, true, false, {{{10, 10}, face}, {{15, 15}, vcl::clRed}}},
      {"disabled, two cells: cell 1", {vcl::clRed, vcl::clBlue}, false, true, {{{10, 10}, vcl::clBlue}}},
      {"disabled, one cell: embossed",
       {vcl::clBlack},
       false,
       true,
       {{{10, 10}, vcl::clBtnShadow},
        {{14, 14}, vcl::clBtnShadow},
        {{15, 15}, vcl::clWhite},
        {{9, 9}, face}}},
      {"down, three cells: cell 2",
       {vcl::clRed, vcl::clBlue, vcl::clLime},
       true,
       false,
       {{{15, 15}, vcl::clLime}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TProbeSpeedButton* b = Button();
    b->SetGlyph(GlyphStrip(9, 9, c.cells).get());
    // No case is both pressed and disabled, so the order of these two steps never matters here.
    if (c.pressed) Press(b);
    if (c.disabled) b->SetEnabled(false);
    auto image = testsupport::PaintOnGround(*b, kGround);
    for (const auto& [p, color] : c.expected)
      EXPECT_EQ(At(*image, p.x, p.y), Rgb(color)) << p.x << "," << p.y;
    if (c.pressed) Release(b);
    delete b;
  }
}

// ---- messages and capture -------------------------------------------------------

TEST_F(MMSpeedBtnTest, HintsAcceleratorsAndDoubleClicksFollowTheButtonsState) {
  TProbeSpeedButton* b = Button(1);
  // The ampersand makes R the accelerator; 'r' in lower case matches it below.
  b->SetCaption("&Run");
  // While the button is enabled the hint message returns 0; disabled, it returns nonzero.
  EXPECT_EQ(b->Perform(vcl::CM_HINTSHOW), 0);
  // A matching character clicks the button and reports that it was handled.
  EXPECT_NE(b->Perform(vcl::CM_DIALOGCHAR, 'r'), 0);
  EXPECT_EQ(b->clicks, 1);
  EXPECT_EQ(b->Perform(vcl::CM_DIALOGCHAR, 'x'), 0);
  int double_clicks = 0;
  b->OnDblClick = [&](vcl::TObject*) { ++double_clicks; };
  // Up, the button treats the double click as a press, and the release over it counts a click
  // without calling OnDblClick.
  b->Perform(plat::WM_LBUTTONDBLCLK, plat::MK_LBUTTON, Point(5, 5));
  Release(b);
  EXPECT_EQ(double_clicks, 0);  // only while down
  // In group 1 the button stays down, and now the double click reaches OnDblClick. The release
  // leaves it down because AllowAllUp is off.
  b->SetDown(true);
  b->Perform(plat::WM_LBUTTONDBLCLK, plat::MK_LBUTTON, Point(5, 5));
  Release(b);
  EXPECT_EQ(double_clicks, 1);
  b->SetEnabled(false);
  EXPECT_NE(b->Perform(vcl::CM_HINTSHOW), 0);
  EXPECT_EQ(b->Perform(vcl::CM_DIALOGCHAR, 'r'), 0);
  EXPECT_EQ(b->clicks, 3);  // the two releases over the button clicked; the disabled one did not
}

TEST_F(MMSpeedBtnTest, ALostCaptureEndsThePressWithoutAClick) {
  TProbeSpeedButton* b = Button();
  Press(b);
  // The press has taken capture for the button itself and started tracking.
  ASSERT_EQ(vcl::GetCaptureControl(), b);
  ASSERT_TRUE(b->Tracking());
  plat::ReleaseCapture();  // behind the button's back
  // The button notices the capture change on its own, with no message sent to it by the test.
  EXPECT_FALSE(b->Tracking());
  EXPECT_EQ(b->State(), vcl::bsUp);
  // With no press left to end, the release clicks nothing.
  Release(b);
  EXPECT_EQ(b->clicks, 0);
}

// ---- on the screen --------------------------------------------------------------

class MMSpeedBtnScreenTest : public displaytest::ScreenTest {
 protected:
  void TearDown() override {
    // The sink is cleared so tests that run later show message boxes in the usual way.
    vcl::SetMessageBoxSink(nullptr);
    ScreenTest::TearDown();
  }
};

TEST_F(MMSpeedBtnScreenTest, AGlyphNarrowerThanItsCellsIsReportedOnceAndTheButtonStillWorks) {
  ASSERT_NE(Screen(), nullptr);
  std::vector<std::string> reports;
  // Records each message text and answers 1, so no real box waits for input.
  vcl::SetMessageBoxSink([&](const std::string& text, const std::string&, unsigned) {
    reports.push_back(text);
    return 1;
  });
  NewForm();
  // form_ here belongs to the screen fixture, which owns the button through the form.
  auto* b = new TProbeSpeedButton(form_);
  b->SetParent(form_);
  b->SetBounds(10, 10, 40, 30);
  b->SetNumGlyphs(4);
  // With 4 cells, a 3-pixel strip leaves each cell zero pixels wide. 3 is no whole multiple of 16,
  // so the cell count set just before is kept.
  b->SetGlyph(GlyphStrip(3, 16, {vcl::clRed}).get());  // 3 pixels for 4 cells
  ASSERT_EQ(b->NumGlyphs(), 4);
  ShowForm();
  ASSERT_EQ(reports.size(), 1u) << "the first paint tells";
  // Presses, releases and plain repaints tell nothing more; the button clicks.
  for (int i = 0; i < 3; ++i) {
    MoveTo(30, 25);
    // Button here is the screen fixture's mouse press and release at the pointer, not a speed
    // button; (30, 25) lies inside the button's bounds of 10 to 50 by 10 to 40.
    Button(true);
    Button(false);
    // A forced repaint on each pass shows that later paints do not report again.
    b->Invalidate();
    Pump();
  }
  EXPECT_EQ(b->clicks, 3);
  EXPECT_EQ(reports.size(), 1u);
  // With no usable glyph, the face colour shows where the glyph would be.
  EXPECT_EQ(At(30, 25), displaytest::Rgb(vcl::clBtnFace)) << "the face is painted";
  // A glyph that fits is drawn again.
  b->SetNumGlyphs(1);
  b->SetGlyph(GlyphStrip(16, 16, {vcl::clRed}).get());
  Pump();
  // Centred in the 40 x 30 button, the glyph's ink reaches (30, 25).
  EXPECT_EQ(At(30, 25), displaytest::Rgb(vcl::clRed));
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
}  // namespace controls
