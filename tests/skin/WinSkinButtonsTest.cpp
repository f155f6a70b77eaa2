// Buttons with glyphs, drop-down buttons, media players and other makers'
// check boxes on a skinned test form: where the glyph lands by layout,
// margin, spacing and alignment, the drop-down arrow, the player's buttons
// by pixels, hit testing and clicks, who frees the player's panel, and the
// glyph strips handed to check and radio boxes that paint themselves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/user/Controls.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/ScrollBar.h"
#include "platform/user/Window.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/MPlayer.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"
#include "skin/ButtonSkinFixture.h"
#include "skin/SkinBitmaps.h"
#include "skin/SkinFormFixture.h"
#include "skin/WinSkinBoxes.h"
#include "skin/WinSkinButtons.h"
#include "skin/WinSkinPlayer.h"

using namespace skin;
using namespace skin_test;
using displaytest::Rgb;

namespace {

// A button publishing everything the glyph painter reads, with a raw
// NumGlyphs as another maker's button may have.
class TFullBitBtn : public vcl::TBitBtn {
  VCL_DECLARE_CLASS(TFullBitBtn, vcl::TBitBtn)
 public:
  // Allocates the picture behind PngImage up front, so the property hands out a bitmap even when
  // nothing was set.
  explicit TFullBitBtn(vcl::TComponent* owner)
      : vcl::TBitBtn(owner), png_(std::make_unique<vcl::TBitmap>()) {}
  vcl::TAlignment Alignment() const { return alignment_; }
  void SetAlignment(vcl::TAlignment value) { alignment_ = value; }
  int RawNumGlyphs() const { return num_glyphs_; }
  // Stores the count as given, without limits, so a count of 0 reaches the painter.
  void SetRawNumGlyphs(int value) { num_glyphs_ = value; }
  vcl::TCustomImageList* Images() const { return images_; }
  void SetImages(vcl::TCustomImageList* value) { images_ = value; }
  int ImageIndex() const { return image_index_; }
  void SetImageIndex(int value) { image_index_ = value; }
  int DisabledIndex() const { return disabled_index_; }
  void SetDisabledIndex(int value) { disabled_index_ = value; }
  vcl::TBitmap* PngImage() const { return png_.get(); }
  // Assign copies the picture into the owned bitmap, and the caller keeps ownership of value.
  void SetPngImage(vcl::TBitmap* value) { png_->Assign(value); }

 private:
  vcl::TAlignment alignment_ = vcl::taLeftJustify;
  int num_glyphs_ = 1;
  vcl::TCustomImageList* images_ = nullptr;
  int image_index_ = -1;
  int disabled_index_ = -1;
  std::unique_ptr<vcl::TBitmap> png_;
};

// Check boxes that take a glyph strip: in a bitmap property of their own,
// or in the Glyph of their Properties object.
class TStripCheckBox : public vcl::TCustomControl {
  VCL_DECLARE_CLASS(TStripCheckBox, vcl::TCustomControl)
 public:
  explicit TStripCheckBox(vcl::TComponent* owner)
      : vcl::TCustomControl(owner), glyphs_(std::make_unique<vcl::TBitmap>()) {}
  vcl::TBitmap* CustomGlyphs() const { return glyphs_.get(); }
  // The strip handed in is copied into the box's own bitmap, as with PngImage above.
  void SetCustomGlyphs(vcl::TBitmap* value) { glyphs_->Assign(value); }
  bool UseCustomGlyphs() const { return use_; }
  void SetUseCustomGlyphs(bool value) {
    // Only a switch from off to on counts, so reloads tells how many times the skin turned the
    // custom glyphs on. A second count needs the flag cleared in between.
    if (value && !use_) ++reloads;
    use_ = value;
  }
  vcl::TColor TransparentColor() const { return key_; }
  void SetTransparentColor(vcl::TColor value) { key_ = value; }
  // Public so checks can read the number of off-to-on switches directly.
  int reloads = 0;

 private:
  std::unique_ptr<vcl::TBitmap> glyphs_;
  bool use_ = false;
  // Starts as olive, so a check can see the skin replace it with its key colour.
  vcl::TColor key_ = vcl::clOlive;
};

// Holds a single Glyph bitmap, standing for a control's Properties object.
class TStripProperties : public vcl::TPersistent {
  VCL_DECLARE_CLASS(TStripProperties, vcl::TPersistent)
 public:
  TStripProperties() : glyph_(std::make_unique<vcl::TBitmap>()) {}
  vcl::TBitmap* Glyph() const { return glyph_.get(); }
  void SetGlyph(vcl::TBitmap* value) { glyph_->Assign(value); }

 private:
  std::unique_ptr<vcl::TBitmap> glyph_;
};

class TPropertiesCheckBox : public vcl::TCustomControl {
  VCL_DECLARE_CLASS(TPropertiesCheckBox, vcl::TCustomControl)
 public:
  using vcl::TCustomControl::TCustomControl;
  TStripProperties* Properties() const { return properties_.get(); }
  // Ignores its argument: the properties object is made with the control and only edited in place
  // through its Glyph.
  void SetProperties(TStripProperties*) {}

 private:
  std::unique_ptr<TStripProperties> properties_ = std::make_unique<TStripProperties>();
};

}  // namespace

// Publishes the members under their property names, which is how the skin reaches them by name, as
// GlyphProperty does with "PngImage" below.
VCL_IMPLEMENT_CLASS(TFullBitBtn,
                    EnumProp("Alignment", &TFullBitBtn::Alignment, &TFullBitBtn::SetAlignment,
                             {"taLeftJustify", "taRightJustify", "taCenter"}),
                    IntProp("NumGlyphs", &TFullBitBtn::RawNumGlyphs, &TFullBitBtn::SetRawNumGlyphs),
                    RefProp("Images", &TFullBitBtn::Images, &TFullBitBtn::SetImages),
                    IntProp("ImageIndex", &TFullBitBtn::ImageIndex, &TFullBitBtn::SetImageIndex),
                    IntProp("DisabledIndex", &TFullBitBtn::DisabledIndex, &TFullBitBtn::SetDisabledIndex),
                    ObjProp("PngImage", &TFullBitBtn::PngImage, &TFullBitBtn::SetPngImage))
VCL_IMPLEMENT_CLASS(
    TStripCheckBox, ObjProp("CustomGlyphs", &TStripCheckBox::CustomGlyphs, &TStripCheckBox::SetCustomGlyphs),
    BoolProp("UseCustomGlyphs", &TStripCheckBox::UseCustomGlyphs, &TStripCheckBox::SetUseCustomGlyphs),
    ColorProp("TransparentColor", &TStripCheckBox::TransparentColor, &TStripCheckBox::SetTransparentColor))
VCL_IMPLEMENT_CLASS(TStripProperties, ObjProp("Glyph", &TStripProperties::Glyph, &TStripProperties::SetGlyph))
VCL_IMPLEMENT_CLASS(TPropertiesCheckBox, ObjProp("Properties", &TPropertiesCheckBox::Properties,
                                                 &TPropertiesCheckBox::SetProperties))

namespace {

// kGlyph is the glyph's body colour, and kKey is the key colour the skin is expected to put into
// check-box strips.
constexpr vcl::TColor kGlyph = 0x30C090;
constexpr vcl::TColor kKey = 0xFF00FF;

// Formats a rectangle as left,top,right,bottom so a failed comparison prints readable edges.
std::string Box(const vcl::TRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Frames count from 1. Across these cases frame 1 is normal, 2 pressed, 3 disabled and 4 focused.
uint32_t FrameColour(int frame) { return Rgb(kButtonStrip[static_cast<size_t>(frame - 1)]); }

// A w x h glyph of one colour with a bottom-left key pixel of another.
std::unique_ptr<vcl::TBitmap> Glyph(int w, int h, vcl::TColor colour) {
  auto glyph = Filled(w, h, colour);
  // The key pixel sits at (0, h - 1), and the probes below stay off it.
  glyph->Canvas()->SetPixels(0, h - 1, 0x00FF00);
  return glyph;
}

class WinSkinButtonsTest : public SkinControlFormTest {
 protected:
  // Button images go into the options before the form is skinned, so the skinned buttons here have
  // frames to draw.
  void SetUp() override {
    SkinControlFormTest::SetUp();
    TestSkinOptions o;
    AddButtonImages(o);
    SkinTheForm(o);
  }
};

TEST_F(WinSkinButtonsTest, BitButtonPlacesItsGlyphByLayout) {
  auto* button = Place(new TFullBitBtn(form_), 10, 10, 75, 25);
  // The caption is cleared so only the glyph decides the layout.
  button->SetCaption("");
  button->SetGlyph(Glyph(16, 16, kGlyph).get());
  auto* skin = Skin(new TSkinBitButton(button));
  // Each row sets layout, margin, spacing, alignment and height, then names the glyph's top-left
  // corner. Margin 5 on the left puts it at x 5, and on the right at 75 - 5 - 16 = 54. Margin 3 at
  // the bottom of a 60-high button gives 60 - 3 - 16 = 41. Centred alignment wins over the margin,
  // giving the same 29 as margin -1.
  struct Case {
    const char* layout;
    vcl::TButtonLayout kind;
    int margin, spacing;
    vcl::TAlignment alignment;
    int height;
    int x, y;  // where the glyph lands
  } cases[] = {
      {"left, centred", vcl::blGlyphLeft, -1, 4, vcl::taLeftJustify, 25, 29, 5},
      {"left, margin 5", vcl::blGlyphLeft, 5, -1, vcl::taLeftJustify, 25, 5, 5},
      {"left, margin 5 but centred alignment", vcl::blGlyphLeft, 5, 4, vcl::taCenter, 25, 29, 5},
      {"right, margin 5", vcl::blGlyphRight, 5, 4, vcl::taLeftJustify, 25, 54, 5},
      {"top, centred, 60 high", vcl::blGlyphTop, -1, 4, vcl::taLeftJustify, 60, 30, 22},
      {"bottom, margin 3, 60 high", vcl::blGlyphBottom, 3, 4, vcl::taLeftJustify, 60, 30, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    button->SetLayout(c.kind);
    button->SetMargin(c.margin);
    button->SetSpacing(c.spacing);
    button->SetAlignment(c.alignment);
    button->SetBounds(10, 10, 75, c.height);
    // Repaints after every change of bounds or layout so the probes read the new picture.
    skin->RepaintWindow();
    // Two probes lie inside the 16 x 16 glyph, at the top row and the bottom-right corner. Two lie
    // just outside it, one to its left and one a row below, and these must show the normal frame.
    EXPECT_EQ(At(button, c.x + 1, c.y), Rgb(kGlyph));
    EXPECT_EQ(At(button, c.x + 15, c.y + 15), Rgb(kGlyph));
    EXPECT_EQ(At(button, c.x - 1, c.y + 8), FrameColour(1));
    EXPECT_EQ(At(button, c.x + 8, c.y + 16), FrameColour(1));
  }
}

TEST_F(WinSkinButtonsTest, BitButtonGlyphCellsImagesAndNamedPictures) {
  auto* button = Place(new TFullBitBtn(form_), 10, 10, 75, 25);
  button->SetCaption("");
  // Two cells: normal and disabled.
  auto strip = Glyph(32, 16, kGlyph);
  // Fills the right cell with a second colour, leaving its bottom row in kGlyph.
  strip->Canvas()->Brush()->SetColor(0x2040E0);
  strip->Canvas()->FillRect(vcl::Rect(16, 0, 32, 15));
  button->SetGlyph(strip.get());
  // With two cells, the left is drawn while enabled and the right while disabled.
  button->SetRawNumGlyphs(2);
  auto* skin = Skin(new TSkinBitButton(button));
  // The 16-wide cell is centred: (75 - 16) / 2 = 29 across, and row 5 down.
  const int gx = (75 - 16) / 2, gy = 5;
  EXPECT_EQ(At(button, gx + 8, gy + 8), Rgb(kGlyph));
  button->SetEnabled(false);
  // The disabled cell appears in grey: the average of the 0xE0, 0x40 and 0x20 channels, 320 / 3 =
  // 106, in all three channels.
  const int grey = (0xE0 + 0x40 + 0x20) / 3;
  EXPECT_EQ(At(button, gx + 8, gy + 8), Rgb(vcl::TColor(grey | grey << 8 | grey << 16)));
  // Away from the glyph, a disabled button shows frame 3.
  EXPECT_EQ(At(button, 2, 2), FrameColour(3));
  // A count of 0 from the control is one cell: the whole strip, disabled, greyed.
  button->SetRawNumGlyphs(0);
  skin->RepaintWindow();
  // Treated as one cell, the whole 32-wide strip is centred at (75 - 32) / 2 = 21, so wide + 24
  // falls in its right half.
  const int wide = (75 - 32) / 2;
  EXPECT_EQ(At(button, wide + 24, gy + 8), Rgb(vcl::TColor(grey | grey << 8 | grey << 16)));
  button->SetEnabled(true);

  // Without a glyph: the image list's image.
  vcl::TBitmap empty;
  // An empty glyph makes the painter turn to the image list.
  button->SetGlyph(&empty);
  vcl::TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  images.Add(Filled(16, 16, 0x0080F0).get(), nullptr);
  button->SetImages(&images);
  button->SetImageIndex(0);
  skin->RepaintWindow();
  EXPECT_EQ(At(button, gx + 8, gy + 8), Rgb(0x0080F0));
  // Disabled: the disabled image (a 4 x 4 square on white, the white
  // transparent) in the list's disabled look.
  auto square = Filled(16, 16, vcl::clWhite);
  square->Canvas()->Brush()->SetColor(0x00F080);
  square->Canvas()->FillRect(vcl::Rect(6, 6, 10, 10));
  // The masked add becomes image 1, with white as its transparent colour.
  images.AddMasked(square.get(), vcl::clWhite);
  button->SetDisabledIndex(1);
  button->SetEnabled(false);
  // The square's centre is drawn in clBtnShadow, while a pixel outside the square shows the
  // disabled frame through the transparent white.
  EXPECT_EQ(At(button, gx + 8, gy + 8), Rgb(vcl::clBtnShadow));
  EXPECT_EQ(At(button, gx + 2, gy + 2), FrameColour(3));
  button->SetEnabled(true);
  // Clearing the list leaves the named picture as the only source for the next step.
  button->SetImages(nullptr);

  // A named picture is drawn whole: both halves of a 32-wide strip.
  skin->GlyphProperty = "PngImage";
  button->SetPngImage(strip.get());
  button->SetRawNumGlyphs(2);
  skin->RepaintWindow();
  // Both halves show despite a count of 2, each in its own colour, with the strip centred as one
  // 32-wide picture.
  EXPECT_EQ(At(button, wide + 8, gy + 8), Rgb(kGlyph));
  EXPECT_EQ(At(button, wide + 24, gy + 8), Rgb(0x2040E0));
}

TEST_F(WinSkinButtonsTest, MenuButtonShowsItsArrowAndTheHoverFrameWhenFocused) {
  // A second button to take the focus away in the unfocused cases.
  auto* other = Place(new vcl::TButton(form_), 200, 10, 40, 20);
  auto* button = Place(new vcl::TButton(form_), 10, 10, 100, 24);
  button->SetCaption("");
  auto* skin = Skin(new TSkinMenuButton(button));
  struct Case {
    const char* state;
    bool focused, enabled;
    int frame;
    vcl::TColor arrow;
  } cases[] = {
      {"normal", false, true, 1, vcl::clWindowText},
      {"focused", true, true, 4, vcl::clWindowText},
      {"disabled", false, false, 3, vcl::clBtnShadow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    button->SetEnabled(c.enabled);
    // Focus moves through the platform call, so the skin sees a real focus change before the
    // repaint.
    plat::SetFocus(c.focused ? button->Handle() : other->Handle());
    skin->RepaintWindow();
    EXPECT_EQ(At(button, 4, 4), FrameColour(c.frame));
    // The triangle (88,14), (85,11), (91,11).
    EXPECT_EQ(At(button, 88, 12), Rgb(c.arrow));
    EXPECT_EQ(At(button, 88, 14), Rgb(c.arrow));
    EXPECT_EQ(At(button, 85, 11), Rgb(c.arrow));
    EXPECT_EQ(At(button, 88, 16), FrameColour(c.frame));
    EXPECT_EQ(At(button, 84, 12), FrameColour(c.frame));
  }
}

class WinSkinPlayerTest : public WinSkinButtonsTest {
 protected:
  // A player of two visible buttons, play and stop, 100 x 30.
  vcl::TMediaPlayer* NewPlayer(vcl::TWinControl* parent = nullptr) {
    auto* player = Place(new vcl::TMediaPlayer(form_), 10, 10, 100, 30, parent);
    player->SetVisibleButtons(vcl::TButtonSet{vcl::btPlay, vcl::btStop});
    // Records each button the player reports clicked, in order, so a case can compare the whole
    // sequence.
    player->OnClick = [this](vcl::TObject*, vcl::TMPBtnType button, bool&) { clicks_.push_back(button); };
    return player;
  }
  // x and y are taken from the top-left of the control's window rectangle in screen coordinates.
  // The pointer moves only on a press, so a release happens wherever the pointer already is, and a
  // release elsewhere needs its own move first.
  void Press(vcl::TWinControl* control, int x, int y, bool down) {
    if (down) {
      plat::RECT r{};
      plat::GetWindowRect(control->Handle(), &r);
      Screen()->InjectMouseMove(plat::POINT{r.left + x, r.top + y});
    }
    Screen()->InjectMouseButton(plat::backend::MouseButton::Left, down);
    // Pumps the message queue so the injected input reaches the panel before the caller checks it.
    Pump();
  }
  std::vector<vcl::TMPBtnType> clicks_;
};

TEST_F(WinSkinPlayerTest, PanelLiesOverThePlayerAndShowsItsButtons) {
  vcl::TMediaPlayer* player = NewPlayer();
  auto* skin = Skin(new TSkinMP(player));
  // The skin puts a panel of its own over the player and draws the buttons on it.
  TWMediaPlayer* panel = skin->PlayerPanel;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Parent(), form_);
  EXPECT_EQ(Box(panel->BoundsRect()), Box(player->BoundsRect()));
  EXPECT_EQ(panel->Tag(), data_->DisableTag());
  struct Hit {
    int x, button;
  } hits[] = {
      {0, vcl::btPlay}, {50, vcl::btPlay}, {51, vcl::btStop}, {100, vcl::btStop}, {101, kPlayerNoButton}};
  for (const Hit& h : hits) EXPECT_EQ(panel->HitTest(h.x), h.button) << h.x;
  EXPECT_EQ(panel->ButtonWidth, 50);

  // Play coloured in frame 1, stop disabled in frame 3; the play glyph centred.
  player->SetEnabledButtons(vcl::TButtonSet{vcl::btPlay});
  panel->Invalidate();
  EXPECT_EQ(At(panel, 2, 2), FrameColour(1));
  EXPECT_EQ(At(panel, 53, 2), FrameColour(3));
  // The glyph is centred in its 50 x 30 cell.
  const int gx = (50 - vcl::kMediaGlyphWidth) / 2, gy = (30 - vcl::kMediaGlyphHeight) / 2;
  EXPECT_EQ(At(panel, gx + 5, gy + 5), Rgb(vcl::MediaGlyphColour(vcl::btPlay)));
  // The glyph's top-left pixel shows the frame, not the glyph colour.
  EXPECT_EQ(At(panel, gx + 0, gy + 0), FrameColour(1));
  // Pressed: frame 2 and the glyph a pixel further.
  Press(panel, 10, 10, true);
  EXPECT_EQ(At(panel, 2, 2), FrameColour(2));
  EXPECT_EQ(At(panel, gx + 10, gy + 6), Rgb(vcl::MediaGlyphColour(vcl::btPlay)));
  Press(panel, 10, 10, false);
  EXPECT_EQ(At(panel, 2, 2), FrameColour(1));
  // The click is reported on release, once, for the button pressed.
  EXPECT_EQ(clicks_, std::vector<vcl::TMPBtnType>{vcl::btPlay});

  // The panel follows the player.
  player->SetBounds(20, 50, 120, 30);
  Pump();
  EXPECT_EQ(Box(panel->BoundsRect()), Box(player->BoundsRect()));
  player->SetVisible(false);
  EXPECT_FALSE(panel->Visible());
}

TEST_F(WinSkinPlayerTest, ClickBelongsToTheButtonPressedAndReleased) {
  vcl::TMediaPlayer* player = NewPlayer();
  auto* skin = Skin(new TSkinMP(player));
  TWMediaPlayer* panel = skin->PlayerPanel;
  ASSERT_NE(panel, nullptr);
  // A press and release on the same button clicks it, with x 50 counting as the first button.
  // Moving to the other button before release clicks nothing, and IsPressed is clear after each
  // release.
  struct Case {
    const char* path;
    int down_x, up_x;
    std::vector<vcl::TMPBtnType> clicks;
  } cases[] = {
      {"on the border of the first", 50, 50, {vcl::btPlay}},
      {"on the second", 75, 75, {vcl::btStop}},
      {"pressed on one, released on the other", 20, 80, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    clicks_.clear();
    Press(panel, c.down_x, 10, true);
    plat::RECT r{};
    plat::GetWindowRect(panel->Handle(), &r);
    // The pointer moves before the release, since Press moves it only on the way down.
    Screen()->InjectMouseMove(plat::POINT{r.left + c.up_x, r.top + 10});
    Press(panel, c.up_x, 10, false);
    EXPECT_EQ(clicks_, c.clicks);
    EXPECT_FALSE(panel->IsPressed);
  }
}

TEST_F(WinSkinPlayerTest, PanelIsFreedOnceWhoeverGoesFirst) {
  // Three teardown orders, and in each the panel is freed once.
  struct Case {
    const char* first;
  } cases[] = {{"the companion unskinned"}, {"the player"}, {"the parent of both"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    // A panel of its own holds the player, so the last case can free player and panel by freeing
    // their parent.
    auto* holder = Place(new vcl::TPanel(form_), 0, 0, 200, 100);
    vcl::TMediaPlayer* player = NewPlayer(holder);
    auto* skin = Skin(new TSkinMP(player));
    ASSERT_NE(skin->PlayerPanel, nullptr);
    const std::string first = c.first;
    if (first == "the companion unskinned") {
      // Unskinning frees the panel at once: the skin drops its pointer and helpers, and only the
      // player stays in the holder.
      skin->Unskin();
      EXPECT_EQ(skin->PlayerPanel, nullptr);
      EXPECT_TRUE(skin->Helpers().empty());
      EXPECT_EQ(holder->ControlCount(), 1);
      delete holder;
    } else if (first == "the player") {
      TWMediaPlayer* panel = skin->PlayerPanel;
      // Deleting the player leaves the skin in the gone state and the panel hidden and cut loose
      // from it. The panel is still a child of the holder until the sweep.
      delete player;
      EXPECT_EQ(skin->SkinState(), kSkinWindowGone);
      EXPECT_FALSE(panel->Visible());
      EXPECT_EQ(panel->MediaPlayer, nullptr);
      // The sweep frees the companion, and the panel with it.
      skin_form_->SkinnedControls().Sweep();
      EXPECT_EQ(holder->ControlCount(), 0);
      delete holder;
    } else {
      // Freeing the parent takes the player and panel with it. The skin loses its pointer and
      // helpers, and the later sweep must find nothing left to free.
      delete holder;
      EXPECT_EQ(skin->PlayerPanel, nullptr);
      EXPECT_TRUE(skin->Helpers().empty());
      skin_form_->SkinnedControls().Sweep();
    }
    // Flushes messages left by the teardown before the next case.
    Pump();
  }
}

TEST_F(WinSkinButtonsTest, CheckBoxesOfTheirOwnPaintingGetAGlyphStrip) {
  const vcl::TColor c1 = kCheckStrip[0], c2 = kCheckStrip[1], c3 = kCheckStrip[2], c4 = kCheckStrip[3];
  // Samples pixel (6, 6) of each of count equal cells, and an empty strip gives an empty list.
  auto cells_of = [](vcl::TBitmap* strip, int count) {
    std::vector<vcl::TColor> cells;
    if (strip->Empty()) return cells;
    const int w = strip->Width() / count;
    for (int i = 0; i < count; ++i) cells.push_back(strip->Canvas()->Pixels(i * w + 6, 6));
    return cells;
  };
  auto* check = Place(new TStripCheckBox(form_), 10, 10, 100, 17);
  auto* radio = Place(new TStripCheckBox(form_), 10, 40, 100, 17);
  auto* other = Place(new TPropertiesCheckBox(form_), 10, 70, 100, 17);
  auto* check_skin = new TSkinObjImage(check);
  // GlyphKind 1 asks for a check strip, 2 for a radio strip and 3 for the strip in
  // Properties()->Glyph.
  check_skin->GlyphKind = 1;
  Skin(check_skin);
  auto* radio_skin = new TSkinObjImage(radio);
  radio_skin->GlyphKind = 2;
  Skin(radio_skin);
  auto* other_skin = new TSkinObjImage(other);
  other_skin->GlyphKind = 3;
  Skin(other_skin);
  // Nine cells in three looks of three. Each look holds two pictures and then the key colour where
  // a third picture would be, and the third look takes pictures 3 and 4. The strip is 13 pixels
  // high.
  EXPECT_EQ(cells_of(check->CustomGlyphs(), 9),
            (std::vector<vcl::TColor>{c1, c2, kKey, c1, c2, kKey, c3, c4, kKey}));
  EXPECT_EQ(check->CustomGlyphs()->Height(), 13);
  EXPECT_TRUE(check->UseCustomGlyphs());
  // Skinning turned UseCustomGlyphs on once and replaced the olive transparent colour with kKey.
  EXPECT_EQ(check->reloads, 1);
  EXPECT_EQ(check->TransparentColor(), kKey);
  // The radio box gets six cells: its first two pictures twice, then its third and fourth.
  EXPECT_EQ(cells_of(radio->CustomGlyphs(), 6),
            (std::vector<vcl::TColor>{kRadioStrip[0], kRadioStrip[1], kRadioStrip[0], kRadioStrip[1],
                                      kRadioStrip[2], kRadioStrip[3]}));
  // The Properties-based box gets two looks of three cells, with the key colour set on its Glyph.
  EXPECT_EQ(cells_of(other->Properties()->Glyph(), 6),
            (std::vector<vcl::TColor>{c1, c2, kKey, c1, c2, kKey}));
  EXPECT_EQ(other->Properties()->Glyph()->TransparentColor(), kKey);

  // A strip of five: the fifth picture in the third cell of each look.
  std::vector<vcl::TColor> five = kCheckStrip;
  five.push_back(0x405060);
  // Five pictures of 13 pixels make a 65-wide strip.
  const std::string bmp = FramesBmp(65, 13, 5, false, five);
  vcl::TMemoryStream in;
  in.WriteBuffer(bmp.data(), static_cast<int64_t>(bmp.size()));
  in.SetPosition(0);
  data_->Skin().Buttons->CheckBitmap.LoadFromStream(in);
  // Sets a frame count of 5, then RefreshSkin rebuilds the strip from the new bitmap.
  data_->Skin().Buttons->CheckButtonFrame = 5;
  check_skin->RefreshSkin();
  EXPECT_EQ(cells_of(check->CustomGlyphs(), 9),
            (std::vector<vcl::TColor>{c1, c2, five[4], c1, c2, five[4], c3, c4, five[4]}));
  // A second count needs the flag cleared and set again, so the refresh switched it off before
  // switching it on.
  EXPECT_EQ(check->reloads, 2);

  // Unskinned: the controls' own glyphs again.
  check_skin->Unskin();
  other_skin->Unskin();
  // Unskinning turns the custom glyphs off and empties the Properties glyph.
  EXPECT_FALSE(check->UseCustomGlyphs());
  EXPECT_TRUE(other->Properties()->Glyph()->Empty());
}

TEST_F(WinSkinButtonsTest, SizeGripTakesTheFace) {
  plat::RegisterStandardControls();  // the window class, also when this test runs alone
  // A size grip is a scrollbar window with SBS_SIZEGRIP, made directly by the platform rather than
  // through a VCL control.
  plat::HWND grip =
      plat::CreateWindowExA(0, "scrollbar", "", plat::WS_CHILD | plat::WS_VISIBLE | plat::SBS_SIZEGRIP, 10,
                            10, 20, 20, form_->Handle(), nullptr, nullptr, nullptr);
  ASSERT_NE(grip, nullptr);
  SkinWindow(new TSkinSizer(), grip);
  // Three pixels, at the corner, the centre and the far corner, must all be face.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{10, 10}, std::pair{19, 19}})
    EXPECT_EQ(ChildPixel(form_, grip, x, y), Rgb(kFace)) << x << "," << y;
  // The grip is destroyed here, since no control owns it.
  plat::DestroyWindow(grip);
}

TEST_F(WinSkinButtonsTest, SizeGripMadeInsideASkinnedWindowTakesTheFaceAsItIsMade) {
  // Made after the skin's walk, as a sizeable dialog adds its grip: in a
  // skinned window it wears the face, elsewhere its own look.
  plat::RegisterStandardControls();
  vcl::TForm* plain = NewSizeableForm(200, 100);
  plain->SetTag(99);  // never skinned
  // The form is shown, but skinning passes it by, as SkinOf confirms.
  ShowAndSkin(plain);
  ASSERT_EQ(SkinOf(plain), nullptr);
  for (vcl::TForm* parent : {form_, plain}) {
    SCOPED_TRACE(parent == form_ ? "skinned" : "plain");
    plat::HWND grip =
        plat::CreateWindowExA(0, "ScrollBar", "", plat::WS_CHILD | plat::WS_VISIBLE | plat::SBS_SIZEGRIP, 10,
                              10, 20, 20, parent->Handle(), nullptr, nullptr, nullptr);
    ASSERT_NE(grip, nullptr);
    // Skinned, the whole grip is face; its own look draws ridges on it.
    plat::InvalidateRect(grip, nullptr, plat::TRUE);
    Pump();
    // Counts the pixels of the 20 x 20 grip that differ from the face.
    int other = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) other += PresentedChildPixel(parent, grip, x, y) != Rgb(kFace);
    if (parent == form_)
      EXPECT_EQ(other, 0);
    else
      EXPECT_GT(other, 20);
    plat::DestroyWindow(grip);
  }
}

}  // namespace
