// The DIB display base: DrawNow on the parent's window (moved, clipped, or not
// at all), the background picture switched at run time, at design time and
// from a description, and the canvas following the control.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "displays/MMDIBDisp.h"
#include "displays/ScreenTestSupport.h"
#include "platform/backend/Backend.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/FormWriter.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"
#include "support/PumpUntil.h"

using namespace displays;
using displaytest::Rgb;
using vcl::TColor;

namespace {

// A display that draws one frame: its background, copied to the canvas.
class TTestDisplay : public TMMDIBGraphicControl {
  // The using-declarations make the base's protected background, palette and depth members public,
  // so the tests can drive them directly on an unparented display as well as on a shown one.
  VCL_DECLARE_CLASS(TTestDisplay, TMMDIBGraphicControl)
 public:
  using TMMDIBGraphicControl::BackGroundDIB;
  using TMMDIBGraphicControl::DrawBackGround;
  using TMMDIBGraphicControl::PaletteMapped;
  using TMMDIBGraphicControl::PaletteRealize;
  using TMMDIBGraphicControl::SetBackGroundDIB;
  using TMMDIBGraphicControl::SetBitsPerPixel;
  using TMMDIBGraphicControl::SetPaletteMapped;
  using TMMDIBGraphicControl::SetUseBackGroundDIB;
  using TMMDIBGraphicControl::TMMDIBGraphicControl;
  using TMMDIBGraphicControl::UseBackGroundDIB;

  // Draws one whole frame: the background goes into the DIB inside a drawing pass, and the DIB's
  // full client rectangle is copied to the control's canvas handle. The argument is unused; it is
  // void* only so the method fits DrawNow's callback, and Paint calls it with nullptr.
  void DrawFrame(void*) {
    // The pass lives for the whole method, so DrawBackGround and DrawToDC both run while the DIB
    // is in its drawing state.
    TDIBDrawingPass pass(*DIBCanvas());
    DrawBackGround();
    DIBCanvas()->DrawToDC(Canvas()->Handle(), vcl::Rect(0, 0, Width(), Height()), 0, 0);
  }

  // The background with a lime row (none for -1), copied as changes.
  void DrawRow(int row) { DrawSpan(row, 0, Width()); }
  // The same with the lime only from column left to right - 1; the canvas
  // is told of the lime that went and the lime that came.
  void DrawSpan(int row, int left, int right) {
    // DrawNow runs the lambda with the control's canvas ready on its parent's window. Row and span
    // are fixed for each call, while lime_ is read and updated inside the callback.
    DrawNow(
        [this, row, left, right](void*) {
          TDIBDrawingPass pass(*DIBCanvas());
          DrawBackGround();
          // A negative row gives an empty rectangle. That skips the fill below and makes
          // DrawRow(-1) report only the old lime as changed.
          const vcl::TRect lime = row >= 0 ? vcl::Rect(left, row, right, row + 1) : vcl::TRect{};
          if (row >= 0) {
            DIBCanvas()->DIB_SetTColor(vcl::clLime);
            TMMDIBCanvas::DIB_FillRect(lime);
          }
          // Changes are reported only when the lime moved, so the same picture twice tells the
          // canvas nothing. Going from row 5 to row 7 on the 40-pixel display reports (0, 5, 40,
          // 6) and (0, 7, 40, 8).
          if (lime.left != lime_.left || lime.top != lime_.top || lime.right != lime_.right ||
              lime.bottom != lime_.bottom) {
            // The old rectangle is reported before lime_ is overwritten, so the place where the
            // lime was gets its red back on screen.
            DIBCanvas()->AreaChanged(lime_);
            DIBCanvas()->AreaChanged(lime);
            lime_ = lime;
          }
          // Copies the areas reported since the previous pass to the window. The tests below
          // expect a whole copy on a first pass, and after a repaint, a move or a whole DrawFrame.
          DIBCanvas()->DrawChangesToDC(Canvas()->Handle(), vcl::Rect(0, 0, Width(), Height()), 0, 0);
        },
        nullptr);
  }

 private:
  // The lime rectangle the screen last received, empty before the first pass; DrawSpan compares
  // the new rectangle against it to decide what to report.
  vcl::TRect lime_{};

 public:
 protected:
  // The control's own paint cycle draws the whole frame without lime, so after a repaint the
  // screen shows the red background without the lime.
  void Paint() override { DrawFrame(nullptr); }
};

}  // namespace

// UseBackGroundDIB comes first, so a description sets it before the picture.
VCL_IMPLEMENT_CLASS(TTestDisplay,
                    BoolProp("UseBackGroundDIB", &TTestDisplay::UseBackGroundDIB,
                             &TTestDisplay::SetUseBackGroundDIB)
                        .Default(false),
                    ObjProp("BackGroundDIB", &TTestDisplay::BackGroundDIB, &TTestDisplay::SetBackGroundDIB),
                    ColorProp("Color", &TTestDisplay::Color, &TTestDisplay::SetColor))

namespace {

// Builds an 8 × 8 24-bit bitmap of one colour to use as a background picture. Callers keep the
// unique_ptr for as long as their displays refer to the bitmap.
std::unique_ptr<vcl::TBitmap> Picture(TColor color) {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetPixelFormat(vcl::pf24bit);
  bitmap->SetSize(8, 8);
  bitmap->Canvas()->Brush()->SetColor(color);
  bitmap->Canvas()->FillRect(vcl::Rect(0, 0, 8, 8));
  return bitmap;
}

// The colour DrawBackGround leaves at (x, y) of a 24-bit display.
TColor BackGroundPixel(TTestDisplay& display, int x, int y) {
  // Opens its own drawing pass, draws the background into the DIB and reads one pixel back before
  // the pass ends. At 24 bits the raw value can be compared with ColorToRGB of the expected
  // colour.
  TDIBDrawingPass pass(*display.DIBCanvas());
  display.DrawBackGround();
  return static_cast<TColor>(TMMDIBCanvas::DIB_GetPixel(x, y));
}

class MMDIBDispTest : public displaytest::ScreenTest {
 protected:
  // Registered once before the suite runs, so the class is known by name when a description of it
  // is written and read back.
  static void SetUpTestSuite() { vcl::RegisterClasses({TTestDisplay::StaticClass()}); }

  // A white 200 x 120 form on screen with a red 40 x 30 display at (20, 20).
  TTestDisplay* ShowDisplay() {
    // NewForm sets form_, which owns the display, so deleting form_ deletes the display too.
    // Parent, bounds, colour and depth are all set before ShowForm, so the first paint already
    // shows red at (20, 20).
    NewForm();
    auto* display = new TTestDisplay(form_);
    display->SetParent(form_);
    display->SetBounds(20, 20, 40, 30);
    display->SetColor(vcl::clRed);
    display->SetBitsPerPixel(24);
    ShowForm();
    return display;
  }
};

// ---- DrawNow -----------------------------------------------------------------

TEST_F(MMDIBDispTest, DrawNowPaintsAtTheControlsPlaceClippedToIt) {
  ASSERT_NE(Screen(), nullptr);
  TTestDisplay* display = ShowDisplay();
  ASSERT_EQ(At(30, 30), Rgb(vcl::clRed));  // its own paint cycle
  // Everything the callback draws is moved to the control and stops at it.
  TColor blue = vcl::clBlue;
  // The colour travels through the void* argument and the callback casts it back; blue lives on
  // the stack for the whole DrawNow call.
  display->DrawNow(
      [display](void* arg) {
        display->Canvas()->Brush()->SetColor(*static_cast<TColor*>(arg));
        // The fill reaches 20 pixels past every edge of the 40 × 30 control. The checks below find
        // blue on its first and last pixels and white on each neighbour just outside, so DrawNow
        // both shifts to the control's origin and clips to it.
        display->Canvas()->FillRect(vcl::Rect(-20, -20, 80, 70));
      },
      &blue);
  EXPECT_EQ(At(20, 20), Rgb(vcl::clBlue));
  EXPECT_EQ(At(59, 49), Rgb(vcl::clBlue));
  for (plat::POINT outside :
       {plat::POINT{19, 20}, plat::POINT{60, 49}, plat::POINT{20, 19}, plat::POINT{59, 50}})
    EXPECT_EQ(At(outside.x, outside.y), Rgb(vcl::clWhite)) << outside.x << "," << outside.y;

  // The displays' own frame, drawn through the DIB canvas.
  display->DrawNow([display](void* arg) { display->DrawFrame(arg); }, nullptr);
  // DrawFrame puts the red background back over the blue.
  EXPECT_EQ(At(20, 20), Rgb(vcl::clRed));
  // Once DrawNow returns, the canvas is unlocked and no longer holds a device context.
  EXPECT_EQ(display->Canvas()->LockCount(), 0);
  EXPECT_FALSE(display->Canvas()->HandleAllocated());
}

// One way to make the control unreachable on screen, applied after the control has been shown;
// name labels the trace.
struct NothingCase {
  const char* name;
  std::function<void(vcl::TForm* form, TTestDisplay* display)> setup;
};

TEST_F(MMDIBDispTest, DrawNowDrawsNothingWhereTheControlCannotBeSeen) {
  const NothingCase cases[] = {
      {"outside the parent's client area",
       [](vcl::TForm*, TTestDisplay* d) { d->SetBounds(220, 20, 40, 30); }},
      {"below the parent's client area", [](vcl::TForm*, TTestDisplay* d) { d->SetBounds(20, 130, 40, 30); }},
      {"covered by a window",
       [](vcl::TForm* form, TTestDisplay*) {
         // The panel spans (10, 10) to (110, 70), wholly over the display at (20, 20) to (60, 50).
         auto* cover = new vcl::TPanel(form);
         cover->SetParent(form);
         cover->SetBounds(10, 10, 100, 60);
       }},
      {"hidden", [](vcl::TForm*, TTestDisplay* d) { d->SetVisible(false); }},
      {"without a parent", [](vcl::TForm*, TTestDisplay* d) { d->SetParent(nullptr); }},
      {"parent without a window",
       [](vcl::TForm* form, TTestDisplay* d) { d->SetParent(new vcl::TPanel(form)); }},
  };
  ASSERT_NE(Screen(), nullptr);
  for (const NothingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh form, so no earlier case's cover, move or reparenting remains.
    TTestDisplay* display = ShowDisplay();
    c.setup(form_, display);
    // Pump lets the form process the setup's moves and visibility changes before DrawNow looks at
    // where the control can be seen.
    Pump();
    int calls = 0;
    // The callback only counts. A count of zero means DrawNow skipped the drawing, and the lock
    // count shows the canvas was still left unlocked.
    display->DrawNow([&](void*) { ++calls; }, nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(display->Canvas()->LockCount(), 0);
    // Deleting the form also deletes the display and any panel the case made, since the form owns
    // them all.
    delete form_;
    Pump();
  }
}

TEST_F(MMDIBDispTest, DrawNowReleasesDcAndLockWhenThePaintRaises) {
  ASSERT_NE(Screen(), nullptr);
  TTestDisplay* display = ShowDisplay();
  // The callback's exception passes out of DrawNow to the caller, yet the canvas lock and DC must
  // still be released on the way.
  EXPECT_THROW(display->DrawNow([](void*) { throw std::runtime_error("paint failed"); }, nullptr),
               std::runtime_error);
  EXPECT_EQ(display->Canvas()->LockCount(), 0);
  EXPECT_FALSE(display->Canvas()->HandleAllocated());
  // The next delivery paints as usual.
  display->SetColor(vcl::clLime);
  display->DrawNow([display](void* arg) { display->DrawFrame(arg); }, nullptr);
  EXPECT_EQ(At(30, 30), Rgb(vcl::clLime));
}

TEST_F(MMDIBDispTest, DrawNowWorksFromADeliveringThread) {
  ASSERT_NE(Screen(), nullptr);
  TTestDisplay* display = ShowDisplay();
  display->SetColor(vcl::clYellow);
  // DrawNow runs on another thread; join waits for it to return, so the callback has finished
  // before the main thread pumps and looks.
  std::thread delivery(
      [display] { display->DrawNow([display](void* arg) { display->DrawFrame(arg); }, nullptr); });
  delivery.join();
  // The window's own thread puts what was drawn on screen.
  Pump();
  EXPECT_EQ(At(30, 30), Rgb(vcl::clYellow));
}

// While the main thread draws with a DC the canvas fetched for itself, a
// delivery's DrawNow waits for the canvas instead of releasing that DC.
TEST_F(MMDIBDispTest, DrawNowWaitsForTheCanvasBeforeLettingGoOfItsOwnDc) {
  ASSERT_NE(Screen(), nullptr);
  TTestDisplay* display = ShowDisplay();
  vcl::TCanvas* canvas = display->Canvas();
  // Locking first and then reading Handle makes the main thread the canvas's holder, with a DC the
  // canvas fetched itself. The delivery's DrawNow then has to wait on the lock.
  canvas->Lock();
  const plat::HDC own = canvas->Handle();
  ASSERT_NE(own, nullptr);
  std::atomic<bool> drawn{false};
  // drawn is atomic because the callback sets it on the delivery thread while the main thread
  // reads it.
  std::thread delivery([&] { display->DrawNow([&](void*) { drawn = true; }, nullptr); });
  // Pumps the main thread's messages until exactly one waiter sits on the canvas lock, and fails
  // if that never happens.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return canvas->LockWaiters() == 1; }, {}))
      << "the delivery did not wait for the canvas";
  EXPECT_FALSE(drawn);
  // While the delivery waits, the canvas keeps the DC the main thread fetched rather than having
  // it released or replaced.
  EXPECT_TRUE(canvas->HandleAllocated());
  if (canvas->HandleAllocated()) {
    EXPECT_EQ(canvas->Handle(), own);
  }
  // Unlocking lets the waiting DrawNow take the canvas and run; join returns once it has finished.
  canvas->Unlock();
  delivery.join();
  EXPECT_TRUE(drawn);
  EXPECT_EQ(canvas->LockCount(), 0);
}

// ---- background picture --------------------------------------------------------

struct BackGroundCase {
  const char* name;
  std::function<void(TTestDisplay&)> steps;
  // Expected UseBackGroundDIB after the steps.
  bool in_use;
  // Expected PaletteRealize, and also whether GetPalette returns a palette.
  bool realize;
  TColor pixel;  // what DrawBackGround leaves
};

TEST_F(MMDIBDispTest, BackGroundPictureFollowsItsSwitchAtRunAndDesignTime) {
  // One lime picture serves all cases; the const unique_ptr keeps it alive through the whole loop.
  const auto green = Picture(vcl::clLime);
  const BackGroundCase cases[] = {
      {"off by default", [](TTestDisplay&) {}, false, false, vcl::clRed},
      {"switched on",
       [&](TTestDisplay& d) {
         d.SetBackGroundDIB(green.get());
         d.SetUseBackGroundDIB(true);
       },
       true, true, vcl::clLime},
      {"switched on without a picture", [](TTestDisplay& d) { d.SetUseBackGroundDIB(true); }, false, false,
       vcl::clRed},
      {"picture removed while on",
       [&](TTestDisplay& d) {
         d.SetBackGroundDIB(green.get());
         d.SetUseBackGroundDIB(true);
         // Removing the picture leaves the switch and the palette on, yet DrawBackGround falls
         // back to the control's red.
         d.SetBackGroundDIB(nullptr);
       },
       true, true, vcl::clRed},
      {"switched off again",
       [&](TTestDisplay& d) {
         d.SetBackGroundDIB(green.get());
         d.SetUseBackGroundDIB(true);
         d.SetUseBackGroundDIB(false);
       },
       false, false, vcl::clRed},
      {"a picture at run time waits for the switch",
       [&](TTestDisplay& d) { d.SetBackGroundDIB(green.get()); }, false, false, vcl::clRed},
      {"a picture in the designer switches itself on",
       [&](TTestDisplay& d) {
         // In design mode, setting a picture turns the switch on by itself, unlike the run-time
         // case above.
         d.SetDesignMode(true);
         d.SetBackGroundDIB(green.get());
       },
       true, true, vcl::clLime},
      {"an empty picture in the designer switches off",
       [&](TTestDisplay& d) {
         d.SetDesignMode(true);
         d.SetBackGroundDIB(green.get());
         // PaletteMapped is switched on first, so the check after clearing the picture shows that
         // clearing it in the designer also switches PaletteMapped off.
         d.SetPaletteMapped(true);
         d.SetBackGroundDIB(nullptr);
         EXPECT_FALSE(d.PaletteMapped());
       },
       false, false, vcl::clRed},
  };
  for (const BackGroundCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh unparented 16 × 8 display. The pixel read at (12, 5) lies beyond the
    // picture's eight columns, so a lime result there shows the picture covering the display
    // beyond its own size.
    TTestDisplay display(nullptr);
    display.SetBounds(0, 0, 16, 8);
    display.SetColor(vcl::clRed);
    display.SetBitsPerPixel(24);
    c.steps(display);
    EXPECT_EQ(display.UseBackGroundDIB(), c.in_use);
    EXPECT_EQ(display.PaletteRealize(), c.realize);
    EXPECT_EQ(display.GetPalette() != nullptr, c.realize);
    // ColorToRGB turns the expected colour into the plain RGB value the 24-bit DIB holds.
    EXPECT_EQ(BackGroundPixel(display, 12, 5), static_cast<TColor>(vcl::ColorToRGB(c.pixel)));
  }
}

TEST_F(MMDIBDispTest, BackGroundSwitchReadBeforeThePictureStillTurnsItOn) {
  TTestDisplay display(nullptr);
  display.SetName("Display1");
  display.SetBounds(0, 0, 16, 8);
  display.SetColor(vcl::clRed);
  const auto blue = Picture(vcl::clBlue);
  display.SetBackGroundDIB(blue.get());
  display.SetUseBackGroundDIB(true);
  // Writes the display as form text; the picture's bytes appear under BackGroundDIB.Data.
  const std::string text = vcl::WriteFormText(&display);
  ASSERT_NE(text.find("BackGroundDIB.Data"), std::string::npos) << text;
  // The writer follows the registration order: the switch comes out before the picture data.
  ASSERT_LT(text.find("UseBackGroundDIB = True"), text.find("BackGroundDIB.Data")) << text;

  TTestDisplay read(nullptr);
  // Reading the switch before the picture still leaves the switch on and the palette realized at
  // the end.
  vcl::ReadFormText(&read, text);
  EXPECT_TRUE(read.UseBackGroundDIB());
  EXPECT_TRUE(read.PaletteRealize());
  // The read display starts at the default 8 bits; 24 bits are set before its pixel is compared
  // with an RGB value.
  read.SetBitsPerPixel(24);
  EXPECT_EQ(BackGroundPixel(read, 3, 3), static_cast<TColor>(vcl::ColorToRGB(vcl::clBlue)));
}

// ---- copies of changes ------------------------------------------------------------

namespace {

using Box = std::array<int, 4>;

// Paints the form's backing surface yellow behind everyone's back, runs
// `pass`, and gives the box (left, top, right, bottom) around the pixels the
// pass copied there; zeros when it copied none.
Box CopiedBy(vcl::TForm* form, const std::function<void()>& pass) {
  // The yellow fill goes straight into the form's 200 × 120 backing surface, past every control,
  // so any pixel that is not yellow afterwards was written by the pass.
  plat::Surface* surface = plat::backend::Current().WindowSurface(form->Handle());
  const uint32_t yellow = surface->FromColor(plat::RGB(255, 255, 0));
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x) surface->Put(x, y, yellow);
  pass();
  Box box{};
  bool any = false;
  // Grows the bounding box over every pixel that is not yellow; right and bottom are one past the
  // last such column and row. Neither the red background nor the lime is yellow, so every copied
  // pixel counts.
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x) {
      if (surface->Get(x, y) == yellow) continue;
      box = any ? Box{std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1),
                      std::max(box[3], y + 1)}
                : Box{x, y, x + 1, y + 1};
      any = true;
    }
  return box;
}

}  // namespace

TEST_F(MMDIBDispTest, APassCopiesOnlyTheAreasItToldOfSinceTheLast) {
  ASSERT_NE(Screen(), nullptr);
  TTestDisplay* display = ShowDisplay();
  // The first pass copies the whole display, the same picture again nothing.
  EXPECT_EQ(CopiedBy(form_, [display] { display->DrawRow(5); }), (Box{20, 20, 60, 50}));
  EXPECT_EQ(CopiedBy(form_, [display] { display->DrawRow(5); }), Box{});
  // Rows 5 and 7 of the display are form rows 25 and 27. The box also spans row 26 between them,
  // which the pass did not touch.
  EXPECT_EQ(CopiedBy(form_, [display] { display->DrawRow(7); }), (Box{20, 25, 60, 28}));
  EXPECT_EQ(At(30, 25), Rgb(vcl::clRed));
  EXPECT_EQ(At(30, 27), Rgb(vcl::clLime));
}

// A change anywhere in a row, at its ends too, is copied to exactly its
// columns; the 24-bit rows are 120 bytes.
TEST_F(MMDIBDispTest, AChangeInARowIsCopiedToItsOwnColumns) {
  ASSERT_NE(Screen(), nullptr);
  TTestDisplay* display = ShowDisplay();
  // A first pass without lime makes the whole-display copy a first pass makes, so each span below
  // is measured against a settled screen.
  display->DrawRow(-1);
  const std::array<int, 2> spans[] = {{0, 1}, {2, 3}, {3, 6}, {13, 21}, {39, 40}, {5, 35}, {0, 40}};
  for (const auto& [left, right] : spans) {
    SCOPED_TRACE(testing::Message() << left << ".." << right);
    // Row 9 of the display is form row 29. Drawing the span, and then erasing it with DrawRow(-1),
    // must each copy columns left to right − 1, shifted by the display's 20.
    EXPECT_EQ(CopiedBy(form_, [&] { display->DrawSpan(9, left, right); }),
              (Box{20 + left, 29, 20 + right, 30}));
    EXPECT_EQ(CopiedBy(form_, [&] { display->DrawRow(-1); }), (Box{20 + left, 29, 20 + right, 30}));
  }
}

struct BetweenPassesCase {
  const char* name;
  // Runs after two identical passes and before a third.
  std::function<void(vcl::TForm* form, TTestDisplay* display)> between;
  Box copied;  // by the next pass of the same picture, on the form
};

TEST_F(MMDIBDispTest, WhatElseReachesTheScreenBetweenPassesIsCopiedOver) {
  ASSERT_NE(Screen(), nullptr);
  const BetweenPassesCase cases[] = {
      {"a repaint",
       [](vcl::TForm* form, TTestDisplay*) {
         // Invalidating and updating the form runs Paint at once, which draws the frame without
         // the lime.
         form->Invalidate();
         plat::UpdateWindow(form->Handle());
       },
       {20, 20, 60, 50}},
      {"a move before the repaint",
       [](vcl::TForm*, TTestDisplay* d) { d->SetBounds(70, 20, 40, 30); },
       {70, 20, 110, 50}},
      {"a whole copy",
       [](vcl::TForm*, TTestDisplay* d) { d->DrawNow([d](void*) { d->DrawFrame(nullptr); }, nullptr); },
       {20, 20, 60, 50}},
      {"a drawing over the picture that says so",
       [](vcl::TForm*, TTestDisplay* d) { d->DIBCanvas()->ScreenDrawnOver(vcl::Rect(2, 3, 10, 6)); },
       {22, 23, 30, 26}},
  };
  for (const BetweenPassesCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTestDisplay* display = ShowDisplay();
    // Two equal passes leave the screen and lime_ in step, so with nothing in between the third
    // pass would copy nothing, as the first copy test shows.
    display->DrawRow(5);
    display->DrawRow(5);
    c.between(form_, display);
    EXPECT_EQ(CopiedBy(form_, [display] { display->DrawRow(5); }), c.copied);
    delete form_;
    form_ = nullptr;
  }
}

// ---- canvas and depth ------------------------------------------------------------

TEST_F(MMDIBDispTest, CanvasFollowsTheControlAndRefusesOtherDepths) {
  TTestDisplay display(nullptr);
  // An unparented display starts at 8 bits per pixel, and its DIB canvas already matches the
  // control's size.
  EXPECT_EQ(display.BitsPerPixel(), 8);
  EXPECT_EQ(display.DIBCanvas()->Width(), display.Width());
  EXPECT_EQ(display.DIBCanvas()->Height(), display.Height());
  // Changing the bounds resizes the canvas to 33 × 21 at once.
  display.SetBounds(5, 7, 33, 21);
  EXPECT_EQ(display.DIBCanvas()->Width(), 33);
  EXPECT_EQ(display.DIBCanvas()->Height(), 21);
  EXPECT_EQ(display.DIBCanvas()->Owner(), &display);
  // 0, 16 and 32 are refused with EMMDIBError and leave the depth at 8; 24 is accepted below.
  for (int bits : {0, 16, 32}) {
    SCOPED_TRACE(bits);
    EXPECT_THROW(display.SetBitsPerPixel(bits), EMMDIBError);
    EXPECT_EQ(display.BitsPerPixel(), 8);
  }
  display.SetBitsPerPixel(24);
  EXPECT_EQ(display.BitsPerPixel(), 24);
  // Tag2 starts at 0 and is reached by name through the property information as well as through
  // its accessor.
  EXPECT_EQ(vcl::GetOrdProp(&display, "Tag2"), 0);
  vcl::SetOrdProp(&display, "Tag2", 42);
  EXPECT_EQ(display.Tag2(), 42);
}

}  // namespace
