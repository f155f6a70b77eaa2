// The button, check box, radio button, group box, panel and status bar
// companions on a skinned test form: each family's states read back as
// pixels from the screen, and the button's mouse and key handling.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/user/Button.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/StatusBar.h"
#include "platform/user/Window.h"
#include "platform/user/WindowMessages.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "skin/ButtonSkinFixture.h"
#include "skin/SkinFormFixture.h"
#include "skin/WinSkinBoxes.h"
#include "skin/WinSkinButtons.h"

using namespace skin;
using namespace skin_test;
using displaytest::Rgb;

namespace {

// Status bar edges of 3, extra images of 5.
const std::vector<vcl::TColor> kEdges = {0x0000A0, 0x00A000, 0xA00000};
// Five colours for the extra-images strip, matching the five frames passed to FramesBmp in SetUp;
// the size-grip probes expect the fifth entry.
const std::vector<vcl::TColor> kExtra = {0x000011, 0x000022, 0x000033, 0x000044, 0xFFFF00};

// Fixture whose SetUp adds button images plus two more sections and bitmaps to the skin options,
// then skins the form once; every test then places controls and reads pixels back through At or
// AtClient.
class WinSkinControlsTest : public SkinControlFormTest {
 protected:
  void SetUp() override {
    SkinControlFormTest::SetUp();
    TestSkinOptions o;
    AddButtonImages(o);
    // These section names must match the member names pushed next, or the loader would find no
    // image for the status bar edges or extra images.
    o.buttons += "[StatusBarEdges]\nImage=edges.bmp\n[ExtraImages]\nImage=extra.bmp\n";
    // The frame count passed to FramesBmp equals the colour list's length: 3 for kEdges here, 5
    // for kExtra below.
    o.extra.push_back({"edges.bmp", FramesBmp(30, 10, 3, false, kEdges)});
    o.extra.push_back({"extra.bmp", FramesBmp(60, 12, 5, false, kExtra)});
    // Skinning comes last so the options it reads already hold the appended sections and both
    // extra members.
    SkinTheForm(o);
  }
  // A pixel of the form's client area.
  uint32_t AtClient(int x, int y) {
    // Pump first so any pending repaint has reached the screen before the pixel is read.
    Pump();
    plat::RECT form{};
    plat::GetWindowRect(form_->Handle(), &form);
    plat::POINT p{x, y};
    plat::ClientToScreen(form_->Handle(), &p);
    // PresentedPixel takes coordinates from the window's top-left corner, so the client point is
    // turned into screen coordinates and then offset by the window rectangle. Example: window at
    // (100, 50), client origin at screen (108, 80): client (10, 10) becomes screen (118, 90), then
    // (18, 40) within the window.
    return Screen()->PresentedPixel(form_->Handle(), p.x - form.left, p.y - form.top);
  }
};

// Each state is built from a reset starting point by running its steps in order, then checked both
// through the skin's frame number and through two pixels near opposite corners of the button.
TEST_F(WinSkinControlsTest, ButtonShowsTheFrameOfItsState) {
  // A second button that can take focus during reset, so no case inherits focus from the one
  // before.
  auto* other = Place(new vcl::TButton(form_), 200, 10, 40, 20);
  auto* button = Place(new vcl::TButton(form_), 10, 10, 60, 24);
  // With no caption, the probes at (4, 4) and (55, 20) land on the strip's colour rather than on
  // text.
  button->SetCaption("");
  auto* skin = Skin(new TSkinButton(button));
  plat::HWND h = button->Handle();
  bool down = false;
  // Returns to the normal look: moves the pointer off the button, releases a held left button,
  // re-enables the button and moves focus to the other button, pumping so the skin sees each
  // change.
  auto reset = [&] {
    Screen()->InjectMouseMove(plat::POINT{2, 2});
    // Only a case that pressed sends a release, so no stray button-up reaches the form.
    if (down) Screen()->InjectMouseButton(plat::backend::MouseButton::Left, false);
    down = false;
    Pump();
    plat::EnableWindow(h, plat::TRUE);
    plat::SetFocus(other->Handle());
    Pump();
  };
  auto focus = [&] { plat::SetFocus(h); };
  auto hover = [&] { MoveTo(button, 5, 5); };
  auto press = [&] {
    Screen()->InjectMouseButton(plat::backend::MouseButton::Left, true);
    down = true;
  };
  auto disable = [&] { plat::EnableWindow(h, plat::FALSE); };
  // The frame is 1-based into kButtonStrip. The table sets precedence: disabled (3) beats
  // everything, pressed (2) beats hover, hover (4) beats focus (5), and 1 is the plain look.
  struct Case {
    const char* state;
    std::vector<std::function<void()>> steps;
    int frame;
  } cases[] = {
      {"normal", {}, 1},
      {"focused", {focus}, 5},
      {"hovered", {hover}, 4},
      {"hovered and focused", {focus, hover}, 4},
      {"pressed (hovered, focused)", {hover, press}, 2},
      {"disabled", {disable}, 3},
      {"disabled, hovered", {hover, disable}, 3},
      {"disabled, pressed and focused", {hover, press, disable}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    reset();
    for (const auto& step : c.steps) {
      step();
      // Pumping after each step delivers the messages in order, so that for example the press
      // arrives after the hover that puts the pointer over the button.
      Pump();
    }
    EXPECT_EQ(skin->CurrentFrame(), c.frame);
    // kButtonStrip is 0-based while frames count from 1, hence the subtraction; frame 4 reads
    // entry 3.
    EXPECT_EQ(At(button, 4, 4), Rgb(kButtonStrip[static_cast<size_t>(c.frame - 1)]));
    EXPECT_EQ(At(button, 55, 20), Rgb(kButtonStrip[static_cast<size_t>(c.frame - 1)]));
  }
  reset();
  // Leaving the button ends the hover look.
  hover();
  Pump();
  // Hover alone gives frame 4, since reset just moved focus to the other button.
  EXPECT_EQ(skin->CurrentFrame(), 4);
  reset();
  // Reset moves the pointer away, and the skin drops back to frame 1, the first strip colour.
  EXPECT_EQ(At(button, 4, 4), Rgb(kButtonStrip[0]));
}

// Three pointer paths from one press: a click counts only when the release happens over the
// button, while OnMouseDown fires once per press whatever the path.
TEST_F(WinSkinControlsTest, ButtonClicksOnlyWhenReleasedInside) {
  auto* button = Place(new vcl::TButton(form_), 10, 10, 60, 24);
  int clicks = 0, downs = 0;
  button->OnClick = [&](vcl::TObject*) { ++clicks; };
  button->OnMouseDown = [&](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { ++downs; };
  auto* skin = Skin(new TSkinButton(button));
  plat::HWND h = button->Handle();
  struct Case {
    const char* path;
    std::vector<std::pair<int, int>> moves;  // after the press, before the release
    int clicks;
    // The look after release: 4 (hovered) when released inside; 5 (focused) when released outside,
    // because the press gave the button focus.
    int frame_after;
  } cases[] = {
      {"press and release inside", {}, 1, 4},
      {"press, leave, release outside", {{100, 5}}, 0, 5},
      {"press, leave, come back, release", {{100, 5}, {6, 6}}, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    clicks = downs = 0;
    MoveTo(button, 5, 5);
    Screen()->InjectMouseButton(plat::backend::MouseButton::Left, true);
    Pump();
    // A press inside captures the mouse and takes focus, which is what lets the later moves
    // outside still be routed to the button.
    EXPECT_EQ(plat::GetCapture(), h);
    EXPECT_EQ(plat::GetFocus(), h);
    EXPECT_EQ(skin->CurrentFrame(), 2);
    EXPECT_EQ(At(button, 4, 4), Rgb(kButtonStrip[1]));
    for (auto [x, y] : c.moves) {
      MoveTo(button, x, y);
      Pump();
      // Outside while held the button does not look pressed, but the press goes on.
      EXPECT_EQ(skin->CurrentFrame(), x < 60 ? 2 : 5) << x;
    }
    Screen()->InjectMouseButton(plat::backend::MouseButton::Left, false);
    Pump();
    // Release always ends the capture, whether the pointer is inside or outside.
    EXPECT_EQ(plat::GetCapture(), nullptr);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(skin->CurrentFrame(), c.frame_after);
    EXPECT_EQ(At(button, 4, 4), Rgb(kButtonStrip[static_cast<size_t>(c.frame_after - 1)]));
  }
  // The space key: pressed while down, one click through the button's own handling.
  clicks = 0;
  // Pointer moved away first so that after the key the look is focused (5), not hovered (4).
  Screen()->InjectMouseMove(plat::POINT{2, 2});
  plat::SetFocus(h);
  Pump();
  // SendMessageA runs the handler before it returns, so the pressed frame can be checked without a
  // pump.
  plat::SendMessageA(h, plat::WM_KEYDOWN, plat::VK_SPACE, 0);
  EXPECT_EQ(skin->CurrentFrame(), 2);
  plat::SendMessageA(h, plat::WM_KEYUP, plat::VK_SPACE, 0);
  Pump();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(skin->CurrentFrame(), 5);
}

// A raw window of the "button" class with no VCL control behind it: the skin is attached straight
// to the handle and must still deliver the click as a command to the parent.
TEST_F(WinSkinControlsTest, BareButtonPostsItsCommandToItsParent) {
  plat::HWND h = plat::CreateWindowExA(
      0, "button", "", plat::WS_CHILD | plat::WS_VISIBLE | plat::BS_PUSHBUTTON, 10, 10, 60, 24,
      form_->Handle(), reinterpret_cast<plat::HMENU>(static_cast<uintptr_t>(1001)), nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  auto* skin = new TSkinButton();
  skin->AttachWindow(h, data_.get(), skin_form_, skin_form_->WorkCanvas());
  plat::SendMessageA(h, plat::WM_LBUTTONDOWN, 0, Point(5, 5));
  plat::SendMessageA(h, plat::WM_LBUTTONUP, 0, Point(5, 5));
  plat::MSG msg{};
  // The command was posted, not sent, so it waits in the form's queue; PM_REMOVE takes it out, and
  // the assertion stops the test before msg is read if none came.
  ASSERT_TRUE(plat::PeekMessageA(&msg, form_->Handle(), plat::WM_COMMAND, plat::WM_COMMAND, plat::PM_REMOVE));
  // Low word is the id and high word is the notification code 0, the click notification for
  // buttons.
  EXPECT_EQ(msg.wParam, plat::MAKEWPARAM(1001, 0));
  EXPECT_EQ(msg.lParam, reinterpret_cast<plat::LPARAM>(h));
  plat::DestroyWindow(h);
}

TEST_F(WinSkinControlsTest, CheckAndRadioBoxesShowTheirStripFrames) {
  auto* check = Place(new vcl::TCheckBox(form_), 10, 10, 120, 17);
  // Grayed states are accepted only when AllowGrayed is set, so the cbGrayed rows would not apply
  // without it.
  check->SetAllowGrayed(true);
  auto* right = Place(new vcl::TCheckBox(form_), 10, 40, 120, 17);
  // Text on the left puts the box against the control's right edge.
  right->SetAlignment(vcl::taLeftJustify);
  auto* radio = Place(new vcl::TRadioButton(form_), 10, 70, 120, 17);
  auto* radio_right = Place(new vcl::TRadioButton(form_), 10, 100, 120, 17);
  radio_right->SetAlignment(vcl::taLeftJustify);
  Skin(new TSkinCheckBox(check));
  Skin(new TSkinCheckBox(right));
  Skin(new TSkinRadioButton(radio));
  Skin(new TSkinRadioButton(radio_right));
  // Four-frame check strip: checked-disabled and both grey states share frame 4. With a
  // twelve-frame strip, grey gets frames of its own (see the twelve-frame test).
  struct Case {
    const char* state;
    vcl::TCheckBoxState check;
    bool enabled;
    int frame;
  } checks[] = {
      {"unchecked", vcl::cbUnchecked, true, 1},
      {"checked", vcl::cbChecked, true, 2},
      {"unchecked, disabled", vcl::cbUnchecked, false, 3},
      {"checked, disabled", vcl::cbChecked, false, 4},
      {"grey", vcl::cbGrayed, true, 4},
      {"grey, disabled", vcl::cbGrayed, false, 4},
  };
  for (const Case& c : checks) {
    SCOPED_TRACE(c.state);
    check->SetEnabled(c.enabled);
    check->SetState(c.check);
    EXPECT_EQ(At(check, 6, 8), Rgb(kCheckStrip[static_cast<size_t>(c.frame - 1)]));
    EXPECT_EQ(At(check, 0, 2), Rgb(kCheckStrip[static_cast<size_t>(c.frame - 1)]));
    // Row 1 above the box is still face while row 2 is box, which pins the box's top edge at row
    // 2.
    EXPECT_EQ(At(check, 0, 1), Rgb(kFace));
  }
  // With the text on the left the box touches the right edge.
  EXPECT_EQ(At(right, 107, 2), Rgb(kCheckStrip[0]));
  // Columns 107 through 119 of the 120-wide control are box, ending on the last column.
  EXPECT_EQ(At(right, 119, 14), Rgb(kCheckStrip[0]));
  // The radio strip is indexed differently from the check strip: checked adds 4 to the frame, and
  // unchecked disabled uses frame 4.
  struct RadioCase {
    const char* state;
    bool checked;
    bool enabled;
    int frame;
  } radios[] = {
      {"unchecked", false, true, 1},
      {"checked", true, true, 5},
      {"unchecked, disabled", false, false, 4},
      {"checked, disabled", true, false, 8},
  };
  for (const RadioCase& c : radios) {
    SCOPED_TRACE(c.state);
    radio->SetEnabled(c.enabled);
    radio->SetChecked(c.checked);
    EXPECT_EQ(At(radio, 6, 8), Rgb(kRadioStrip[static_cast<size_t>(c.frame - 1)]));
  }
  // A radio box on the right keeps one pixel from the edge.
  EXPECT_EQ(At(radio_right, 106, 8), Rgb(kRadioStrip[0]));
  EXPECT_EQ(At(radio_right, 118, 8), Rgb(kRadioStrip[0]));
  // Box columns 106 through 118 leave column 119 as face: one pixel of margin, unlike the check
  // box.
  EXPECT_EQ(At(radio_right, 119, 8), Rgb(kFace));
}

// With an empty check image the skin gives up on drawing: Mode starts at 1 after attaching and
// drops to 0 after the first repaint.
TEST_F(WinSkinControlsTest, CheckBoxWithoutImageIsLeftToItself) {
  vcl::TBitmap empty;
  // An empty bitmap is assigned before the skin attaches, so the skin sees no image from the
  // start.
  data_->Skin().Buttons->CheckBitmap.Assign(&empty);
  auto* check = Place(new vcl::TCheckBox(form_), 10, 10, 120, 17);
  auto* skin = new TSkinCheckBox(check);
  skin->AttachControl(skin_form_, data_.get(), false, skin_form_->WorkCanvas());
  EXPECT_EQ(skin->Mode, 1);
  skin->RepaintWindow();
  Pump();
  EXPECT_EQ(skin->Mode, 0);
  // From now on the control paints itself: its own box is not the face.
  skin->RepaintWindow();
  // With Mode 0 the control's own box is drawn, so the pixel differs from the face.
  EXPECT_NE(At(check, 6, 8), Rgb(kFace));
}

TEST_F(WinSkinControlsTest, GroupBoxPanelAndStatusBarTakeTheSkin) {
  auto* group = Place(new vcl::TGroupBox(form_), 10, 10, 200, 100);
  group->SetCaption("");
  Skin(new TSkinGroupBox(group), true);
  // The rounded frame in the shadow colour, the face inside.
  EXPECT_EQ(At(group, 1, 50), Rgb(kShadow));
  EXPECT_EQ(At(group, 198, 50), Rgb(kShadow));
  EXPECT_EQ(At(group, 100, 98), Rgb(kShadow));
  EXPECT_EQ(At(group, 100, 50), Rgb(kFace));

  auto* panel = Place(new vcl::TPanel(form_), 220, 10, 80, 40);
  panel->SetColor(0x123456);
  auto* box = Skin(new TSkinBox(panel), true);
  // Skinning replaces the panel's colour with the face; Unskin puts back the colour it had before.
  EXPECT_EQ(panel->Color(), kFace);
  box->Unskin();
  EXPECT_EQ(panel->Color(), vcl::TColor(0x123456));
  EXPECT_EQ(box->SkinState(), kSkinPanelRemoved);

  auto* bar = Place(new vcl::TStatusBar(form_), 10, 150, 200, 19);
  // alNone stops the bar from docking to the form's edge, and the bounds are set again so it keeps
  // exactly these.
  bar->SetAlign(vcl::alNone);
  bar->SetBounds(10, 150, 200, 19);
  // Two panels: the first 80 wide with a lowered bevel, the second with none, so the two edge
  // frames can be told apart.
  bar->Panels()->Add()->SetWidth(80);
  bar->Panels()->Items(0)->SetBevel(vcl::pbLowered);
  bar->Panels()->Add()->SetBevel(vcl::pbNone);
  Skin(new TSkinStatusBar(bar));
  plat::RECT r0{}, r1{};
  // The panel rectangles come from the control itself, so the probes follow its own layout.
  plat::SendMessageA(bar->Handle(), plat::SB_GETRECT, 0, reinterpret_cast<plat::LPARAM>(&r0));
  plat::SendMessageA(bar->Handle(), plat::SB_GETRECT, 1, reinterpret_cast<plat::LPARAM>(&r1));
  EXPECT_EQ(At(bar, r0.left + 1, 3), Rgb(kEdges[0]));
  EXPECT_EQ(At(bar, r0.right + 1, 3), Rgb(kEdges[0]));  // two pixels wider
  // Lowered shows edge frame 1 (kEdges[0]) and no bevel shows frame 3 (kEdges[2]); raised, checked
  // next, shows frame 2.
  EXPECT_EQ(At(bar, r1.left + 4, 3), Rgb(kEdges[2]));
  bar->Panels()->Items(1)->SetBevel(vcl::pbRaised);
  EXPECT_EQ(At(bar, r1.left + 4, 3), Rgb(kEdges[1]));
  // The size grip: frame 5 of the extra images in the bottom-right corner.
  if (plat::GetWindowLongA(bar->Handle(), plat::GWL_STYLE) & plat::SBARS_SIZEGRIP) {
    EXPECT_EQ(At(bar, 193, 12), Rgb(kExtra[4]));
    EXPECT_EQ(At(bar, 187, 6), Rgb(kExtra[4]));
    EXPECT_NE(At(bar, 199, 18), Rgb(kExtra[4]));
  }
}

// A speed button has no window of its own, so the skin attaches as a graphic and pixels are read
// through the form's client area.
TEST_F(WinSkinControlsTest, SpeedButtonShowsItsStatesAndPlacesItsGlyph) {
  auto* speed = Place(new vcl::TSpeedButton(form_), 20, 100, 75, 25);
  speed->SetAllowAllUp(true);
  auto* skin = new TSkinSpeedButton(speed);
  skin->AttachGraphic(skin_form_, data_.get(), skin_form_->WorkCanvas());
  EXPECT_EQ(skin->Handle(), nullptr);
  auto frame_at = [&](int x, int y) {
    // Invalidate forces a repaint, so each read reflects the settings just made; the offsets (20,
    // 100) are the button's position on the form.
    speed->Invalidate();
    return AtClient(20 + x, 100 + y);
  };
  auto colour = [](int frame) { return Rgb(kButtonStrip[static_cast<size_t>(frame - 1)]); };
  // A client point inside the button, turned into screen coordinates before being given to
  // InjectMouseMove.
  plat::POINT inside{40, 110};
  plat::ClientToScreen(form_->Handle(), &inside);
  struct Case {
    const char* state;
    bool flat;
    bool hover;
    bool press;
    bool enabled;
    bool down;
    uint32_t pixel;
  } cases[] = {
      {"normal", false, false, false, true, false, colour(1)},
      {"hovered", false, true, false, true, false, colour(4)},
      {"pressed", false, true, true, true, false, colour(2)},
      {"disabled", false, false, false, false, false, colour(3)},
      {"down in its group", false, false, false, true, true, colour(2)},
      {"flat", true, false, false, true, false, Rgb(kFace)},
      {"flat, hovered", true, true, false, true, false, colour(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Screen()->InjectMouseMove(plat::POINT{2, 2});
    Pump();
    speed->SetFlat(c.flat);
    speed->SetEnabled(c.enabled);
    // Down only sticks for a button in a group, and AllowAllUp (set above) lets SetDown(false)
    // clear it again.
    speed->SetGroupIndex(1);
    speed->SetDown(c.down);
    if (c.hover) Screen()->InjectMouseMove(inside);
    if (c.press) Screen()->InjectMouseButton(plat::backend::MouseButton::Left, true);
    Pump();
    EXPECT_EQ(frame_at(3, 3), c.pixel);
    // Released after the probe so the next case starts with the button up.
    if (c.press) Screen()->InjectMouseButton(plat::backend::MouseButton::Left, false);
    Pump();
  }
  // A glyph of one cell, centred with no caption; greyed when disabled.
  Screen()->InjectMouseMove(plat::POINT{2, 2});
  Pump();
  // Group 0, not flat and enabled: the button returns to frame 1 around the glyph.
  speed->SetGroupIndex(0);
  speed->SetFlat(false);
  speed->SetEnabled(true);
  vcl::TBitmap glyph;
  glyph.SetPixelFormat(vcl::pf24bit);
  glyph.SetSize(16, 16);
  glyph.Canvas()->Brush()->SetColor(0x30C090);
  glyph.Canvas()->FillRect(vcl::Rect(0, 0, 16, 16));
  // VCL glyphs take their bottom-left pixel as the transparent colour, so that one pixel is set
  // apart from the fill, which then stays visible.
  glyph.Canvas()->SetPixels(0, 15, 0x00FF00);
  speed->SetGlyph(&glyph);
  speed->SetCaption("");
  // With no caption, GlyphBlockPlace gives 29 for a 16-pixel glyph in 75 pixels, and a speed
  // button adds one, so the glyph starts at 30 and column 29 is still frame 1.
  EXPECT_EQ(frame_at(30 + 8, 5 + 8), Rgb(0x30C090));
  EXPECT_EQ(frame_at(29, 13), colour(1));
  speed->SetEnabled(false);
  // The disabled glyph is the channel average: 0x90 + 0xC0 + 0x30 = 384, / 3 = 128, repeated in
  // all three bytes.
  const int grey = (0x90 + 0xC0 + 0x30) / 3;
  EXPECT_EQ(frame_at(38, 13), Rgb(vcl::TColor(grey | grey << 8 | grey << 16)));
}

// GlyphBlockPlace takes the length along the layout axis, glyph and text sizes, margin and spacing
// (-1 meaning computed) and two switches, and returns the glyph and text offsets.
TEST(GlyphBlockPlaceTest, GlyphAndTextAlongTheLayoutAxis) {
  // A 75-pixel button, a 16-pixel glyph and a 15-pixel text unless noted.
  struct Case {
    const char* layout;
    int c, g, t, margin, spacing;
    bool far_side, speed;
    // Centred as one block: 16 + 4 + 15 = 35, so (75 - 35) / 2 = 20 for the glyph and 20 + 16 + 4
    // = 40 for the text. Thirds: (75 - 16 - 15) / 3 = 14, so the text is at 14 + 16 + 14 = 44. A
    // speed button adds one in the near case and takes one off on the far side.
    int glyph, text;
  } cases[] = {
      {"centred as one block", 75, 16, 15, -1, 4, false, false, 20, 40},
      {"margin and spacing a third each", 75, 16, 15, -1, -1, false, false, 14, 44},
      {"the rest split around the text", 75, 16, 15, 5, -1, false, false, 5, 40},
      {"glyph on the far side", 75, 16, 15, -1, 4, true, false, 39, 20},
      {"glyph on top, 60 high", 60, 16, 13, -1, 4, false, false, 13, 33},
      {"no text: no spacing", 75, 16, 0, -1, 4, false, false, 29, 45},
      {"speed button: one pixel on", 75, 16, 15, -1, 4, false, true, 21, 41},
      {"speed button, far side", 75, 16, 15, -1, 4, true, true, 38, 19},
      {"speed button, thirds", 75, 16, 15, -1, -1, false, true, 14, 44},
  };
  for (const Case& c : cases) {
    TGlyphPlace p = GlyphBlockPlace(c.c, c.g, c.t, c.margin, c.spacing, c.far_side, c.speed);
    EXPECT_EQ(p.glyph, c.glyph) << c.layout;
    EXPECT_EQ(p.text, c.text) << c.layout;
  }
}

// A strip of twelve frames, each with its own colour, so every state can be tied to exactly one
// frame number.
TEST_F(WinSkinControlsTest, TwelveFrameCheckStripHasALookPerState) {
  std::vector<vcl::TColor> twelve;
  // Each frame's colour differs by a step in the high byte, so all twelve are distinct.
  for (int k = 0; k < 12; ++k) twelve.push_back(vcl::TColor(0x100000 * (k + 1) + 0x40));
  const std::string bmp = FramesBmp(156, 13, 12, false, twelve);
  vcl::TMemoryStream in;
  in.WriteBuffer(bmp.data(), static_cast<int64_t>(bmp.size()));
  // The stream is rewound after writing; otherwise the load would start reading at its end.
  in.SetPosition(0);
  data_->Skin().Buttons->CheckBitmap.LoadFromStream(in);
  // The frame count is set next to the image because the strip alone does not say how it divides.
  data_->Skin().Buttons->CheckButtonFrame = 12;
  auto* check = Place(new vcl::TCheckBox(form_), 10, 10, 120, 17);
  check->SetAllowGrayed(true);
  Skin(new TSkinCheckBox(check));
  struct Case {
    vcl::TCheckBoxState state;
    bool enabled;
    int frame;
  } cases[] = {
      {vcl::cbUnchecked, true, 1}, {vcl::cbChecked, true, 5}, {vcl::cbUnchecked, false, 4},
      {vcl::cbChecked, false, 8},  {vcl::cbGrayed, true, 9},  {vcl::cbGrayed, false, 12},
  };
  for (const Case& c : cases) {
    check->SetEnabled(c.enabled);
    check->SetState(c.state);
    EXPECT_EQ(At(check, 6, 8), Rgb(twelve[static_cast<size_t>(c.frame - 1)])) << c.frame;
  }
}

// Three containers that take the face colour: a dialog pane through its static-colour reply, a tab
// sheet, and a raw group box.
TEST_F(WinSkinControlsTest, PanesSheetsAndBareGroupBoxesTakeTheFace) {
  // A dialog pane: its statics' letters sit on the face, not on a box of their own.
  plat::HWND pane = plat::user::CreateChildDialog(form_->Handle(), nullptr, 0,
                                                  plat::WS_CHILD | plat::WS_VISIBLE, 10, 10, 100, 60);
  ASSERT_NE(pane, nullptr);
  auto* pane_skin = new TSkinBoxH();
  pane_skin->AttachWindow(pane, data_.get(), skin_form_, skin_form_->WorkCanvas());
  plat::HDC dc = plat::CreateCompatibleDC(nullptr);
  // The DC's background is set to white first, so a face colour read back afterwards shows the
  // skin changed it.
  plat::SetBkColor(dc, 0x00FFFFFF);
  const plat::LRESULT brush =
      plat::SendMessageA(pane, plat::WM_CTLCOLORSTATIC, reinterpret_cast<plat::WPARAM>(dc), 0);
  // The reply to WM_CTLCOLORSTATIC is the skin's face brush, so statics fill behind their text
  // with the face.
  EXPECT_EQ(brush, reinterpret_cast<plat::LRESULT>(data_->Skin().FaceBrush.Handle()));
  EXPECT_EQ(plat::GetBkColor(dc), vcl::ColorToRGB(kFace));
  plat::DeleteDC(dc);
  plat::InvalidateRect(pane, nullptr, plat::TRUE);
  plat::UpdateWindow(pane);
  // Client (60, 40) lies inside the pane placed at (10, 10) with size 100 by 60.
  EXPECT_EQ(AtClient(60, 40), Rgb(kFace));
  plat::DestroyWindow(pane);

  auto* pages = Place(new vcl::TPageControl(form_), 120, 10, 150, 100);
  auto* sheet = new vcl::TTabSheet(form_);
  sheet->SetPageControl(pages);
  sheet->SetCaption("A");
  // Pump before skinning so the page control has laid out the new sheet.
  Pump();
  Skin(new TSkinTabSheet(sheet));
  sheet->Invalidate();
  EXPECT_EQ(At(sheet, 20, 20), Rgb(kFace));

  // A bare group box: its own frame covered with the face, then the rounded one.
  plat::HWND group =
      plat::CreateWindowExA(0, "button", "", plat::WS_CHILD | plat::WS_VISIBLE | plat::BS_GROUPBOX, 10, 120,
                            100, 80, form_->Handle(), nullptr, nullptr, nullptr);
  auto* group_skin = new TSkinGroupBox();
  group_skin->AttachWindow(group, data_.get(), skin_form_, skin_form_->WorkCanvas());
  // A group box attached by handle starts in Mode 0.
  EXPECT_EQ(group_skin->Mode, 0);
  plat::InvalidateRect(group, nullptr, plat::TRUE);
  plat::UpdateWindow(group);
  // Column 0 of the box is face, covering the native frame, and columns 1 and 98 hold the rounded
  // frame in the shadow colour.
  EXPECT_EQ(AtClient(10 + 0, 120 + 40), Rgb(kFace));
  EXPECT_EQ(AtClient(10 + 1, 120 + 40), Rgb(kShadow));
  EXPECT_EQ(AtClient(10 + 98, 120 + 40), Rgb(kShadow));
  EXPECT_EQ(AtClient(10 + 99, 120 + 40), Rgb(kFace));
  plat::DestroyWindow(group);
}

TEST_F(WinSkinControlsTest, ButtonCaptionTakesTheColourOfItsState) {
  // Giving the skin a normal text colour of its own makes frame 1 draw the caption in that colour
  // instead of the font's.
  TDataSkinButton* e = data_->Skin().Buttons.get();
  e->HasNormalColour2 = 1;
  e->NormalColour2 = 0x0000FF;
  auto* button = Place(new vcl::TButton(form_), 10, 10, 80, 24);
  button->SetCaption("MMMM");
  button->Font()->SetColor(0x00FF00);
  auto* skin = Skin(new TSkinButton(button));
  // Repaints, then counts pixels of one colour across the whole 80 by 24 button; the wide caption
  // letters give well over 10 hits for the colour actually used.
  auto count = [&](vcl::TColor colour) {
    skin->RepaintWindow();
    Pump();
    int n = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 80; ++x) n += At(button, x, y) == Rgb(colour) ? 1 : 0;
    return n;
  };
  // Frame 1: the skin's normal text colour; focused (no colour of its own
  // for it): the control's font colour; disabled: the shadow colour.
  EXPECT_GT(count(0x0000FF), 10);
  EXPECT_EQ(count(0x00FF00), 0);
  plat::SetFocus(button->Handle());
  EXPECT_GT(count(0x00FF00), 10);
  EXPECT_EQ(count(0x0000FF), 0);
  button->SetEnabled(false);
  EXPECT_GT(count(vcl::clBtnShadow), 10);
  EXPECT_EQ(count(0x00FF00), 0);
}

}  // namespace
