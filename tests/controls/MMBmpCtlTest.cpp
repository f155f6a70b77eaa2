// Bitmap cache sharing by size, the bitmap-list control's index, transparent
// colour rules and list tracking, and the panel fill's tiling, colour fill and
// stored link to its list.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ControlTestSupport.h"
#include "controls/MMBmpCtl.h"
#include "controls/MMBmpLst.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/FormWriter.h"
#include "platform/vcl/Forms.h"
#include "support/PaintOnGround.h"

namespace controls {
namespace {

using testing::PatternBitmap;
using vcl::TColor;

// Counts calls to the two protected hooks and then hands each on to the base class, so the control
// behaves as usual while tests read how often it reacted.
class TProbeListControl : public TMMCustomBitmapListControl {
  VCL_DECLARE_CLASS(TProbeListControl, TMMCustomBitmapListControl)
 public:
  using TMMCustomBitmapListControl::TMMCustomBitmapListControl;
  // changes counts BitmapChanged calls and messages counts CMBitmapListChanged calls; tests zero
  // changes before a step to measure that step alone.
  int changes = 0;
  int messages = 0;

 protected:
  void BitmapChanged() override {
    ++changes;
    TMMCustomBitmapListControl::BitmapChanged();
  }
  void CMBitmapListChanged(vcl::TMessage& message) override {
    ++messages;
    TMMCustomBitmapListControl::CMBitmapListChanged(message);
  }
};

// Makes the protected Paint public so the panel can be painted from outside the class, and adds
// nothing else.
class TProbePanelFill : public TMMPanelFill {
  VCL_DECLARE_CLASS(TProbePanelFill, TMMPanelFill)
 public:
  using TMMPanelFill::Paint;
  using TMMPanelFill::TMMPanelFill;
};

}  // namespace
}  // namespace controls

// Used at global scope with fully qualified names, which is why both namespaces are closed just
// above and reopened below.
VCL_IMPLEMENT_CLASS(controls::TProbeListControl)
VCL_IMPLEMENT_CLASS(controls::TProbePanelFill)

namespace controls {
namespace {

using testing::kGround;

// Always passes kGround, so every panel test paints the same way and only the panel's own settings
// change the pixels.
template <class C>
std::unique_ptr<vcl::TBitmap> PaintOnGround(C& control) {
  return testsupport::PaintOnGround(control, kGround);
}

class MMBmpCtlTest : public testing::FormsTest {
 protected:
  // Eight bitmaps, as the main window holds.
  static void FillEight(TMMBitmapList& list) {
    // Each entry is 13 x 7 with pattern seeds 1 to 8, so the entries differ in content but share
    // one size; the tiling test depends on that 13 x 7 period.
    for (int i = 0; i < 8; ++i) list.Add(PatternBitmap(13, 7, i + 1).get());
  }
};

// ---- cache ------------------------------------------------------------------------

TEST_F(MMBmpCtlTest, CachedBitmapsAreSharedBySizeAndFreedWithTheirLastHolder) {
  // Bitmaps are shared per size: the two 100 x 20 requests return one bitmap, while 20 x 100 is a
  // separate entry.
  vcl::TBitmap* a = GetCachedBitmap(100, 20);
  vcl::TBitmap* b = GetCachedBitmap(100, 20);
  vcl::TBitmap* other = GetCachedBitmap(20, 100);
  // A 0 x 0 request still yields a shared, empty bitmap, and it is the third entry in the count
  // below.
  vcl::TBitmap* none1 = GetCachedBitmap(0, 0);
  vcl::TBitmap* none2 = GetCachedBitmap(0, 0);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
  EXPECT_EQ(none1, none2);
  EXPECT_TRUE(none1->Empty());
  EXPECT_EQ(a->Width(), 100);
  EXPECT_EQ(a->Height(), 20);
  ASSERT_NE(BitmapCache(), nullptr);
  EXPECT_EQ(BitmapCache()->Count(), 3);

  // A bitmap the cache never handed out is ignored: the pointer is left as it is and the count
  // stays at 3.
  vcl::TBitmap stranger;
  vcl::TBitmap* not_cached = &stranger;
  ReleaseCachedBitmap(not_cached);
  EXPECT_EQ(not_cached, &stranger);
  EXPECT_EQ(BitmapCache()->Count(), 3);

  // While another holder remains, the pointer is left as it is. Only the last release frees the
  // bitmap, drops its size entry and sets the pointer to nullptr, as b shows.
  ReleaseCachedBitmap(a);
  EXPECT_EQ(a, b);  // still held by b
  EXPECT_EQ(BitmapCache()->Count(), 3);
  ReleaseCachedBitmap(b);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(BitmapCache()->Count(), 2);
  ReleaseCachedBitmap(other);
  ReleaseCachedBitmap(none1);
  ReleaseCachedBitmap(none2);
  EXPECT_EQ(none2, nullptr);
  // When the last entry goes, the cache object itself is freed. A later release with no cache does
  // nothing.
  EXPECT_EQ(BitmapCache(), nullptr);
  vcl::TBitmap* gone = nullptr;
  ReleaseCachedBitmap(gone);  // no cache: nothing happens
}

// ---- bitmap-list control -------------------------------------------------------------

TEST_F(MMBmpCtlTest, ControlIndexClampsAndValidityFollowsTheList) {
  TMMBitmapList list(nullptr);
  FillEight(list);
  TProbeListControl control(nullptr);
  // The control does not claim csOpaque.
  EXPECT_FALSE(control.ControlStyle().Contains(vcl::csOpaque));
  EXPECT_EQ(control.BitmapIndex(), -1);
  // Negative indices clamp to -1, the no-bitmap value.
  control.SetBitmapIndex(-5);
  EXPECT_EQ(control.BitmapIndex(), -1);
  // Validity needs both a list and an index from 0 to Count-1. With eight entries, 7 is valid and
  // 8 is not, and a missing list makes even 0 invalid. Indices past the end are kept as given
  // rather than clamped. Every invalid case reports no current bitmap and clDefault as its
  // transparent colour.
  struct Case {
    TMMBitmapList* list;
    int index;
    bool valid;
  } cases[] = {
      {nullptr, 0, false}, {&list, -1, false}, {&list, 0, true}, {&list, 7, true}, {&list, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    control.SetBitmapList(c.list);
    control.SetBitmapIndex(c.index);
    EXPECT_EQ(control.BitmapValid(), c.valid);
    EXPECT_EQ(control.CurrentBitmap(), c.valid ? list.GetBitmap(c.index) : nullptr);
    if (!c.valid) {
      EXPECT_EQ(control.GetBitmapTransparentColor(), vcl::clDefault);
    }
  }
  // Setting the same list again still repaints; the list's changes repaint.
  control.changes = 0;
  control.SetBitmapList(&list);
  EXPECT_EQ(control.changes, 1);
  list.Add(PatternBitmap(2, 2, 9).get());
  EXPECT_EQ(control.changes, 2);
  list.BeginUpdate();
  list.Delete(0);
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ(control.changes, 3);
}

TEST_F(MMBmpCtlTest, TransparentModeFreezesTheBottomLeftPixelAndAnyColourFixesIt) {
  TMMBitmapList list(nullptr);
  auto bitmap = PatternBitmap(10, 6, 1);
  // In a 10 x 6 bitmap, (0, 5) is the bottom-left pixel and (0, 0) the top-left. Making them
  // differ shows that the automatic colour comes from the bottom-left.
  bitmap->Canvas()->SetPixels(0, 5, vcl::clFuchsia);
  bitmap->Canvas()->SetPixels(0, 0, vcl::clLime);
  list.Add(bitmap.get());
  TProbeListControl control(nullptr);
  control.SetBitmapList(&list);
  control.SetBitmapIndex(0);
  EXPECT_EQ(control.GetBitmapTransparentColor(), vcl::clFuchsia);
  EXPECT_EQ(control.GetEffectiveTransparentColor(), vcl::clFuchsia);

  // Switching to tmFixed keeps the colour that auto mode found, fuchsia. Switching back to tmAuto
  // resets the stored colour to clDefault. Each switch sends one list-change message.
  control.SetTransparentMode(vcl::tmFixed);
  EXPECT_EQ(control.TransparentColor(), vcl::clFuchsia);
  EXPECT_EQ(control.TransparentMode(), vcl::tmFixed);
  EXPECT_EQ(control.messages, 1);
  control.SetTransparentMode(vcl::tmAuto);
  EXPECT_EQ(control.TransparentColor(), vcl::clDefault);
  EXPECT_EQ(control.messages, 2);

  // Setting any colour forces tmFixed. Setting the same colour again sends no message, so the
  // count is 3, not 4.
  control.SetTransparentColor(vcl::clRed);
  EXPECT_EQ(control.TransparentMode(), vcl::tmFixed);
  EXPECT_EQ(control.GetEffectiveTransparentColor(), vcl::clRed);
  control.SetTransparentColor(vcl::clRed);
  EXPECT_EQ(control.messages, 3);
  // System colours are resolved.
  control.SetTransparentColor(vcl::clBtnFace);
  EXPECT_EQ(control.GetEffectiveTransparentColor(), static_cast<TColor>(vcl::ColorToRGB(vcl::clBtnFace)));
  // clDefault is the inverse of setting a colour: it puts the control back into tmAuto.
  control.SetTransparentColor(vcl::clDefault);
  EXPECT_EQ(control.TransparentMode(), vcl::tmAuto);
}

TEST_F(MMBmpCtlTest, DestroyingTheListFirstLeavesControlsWithoutAList) {
  auto list = std::make_unique<TMMBitmapList>(nullptr);
  FillEight(*list);
  // On a form with a window, so changes paint at once.
  vcl::TForm form(nullptr);
  // Handle() is called only for its side effect of creating the form's window before the children
  // are attached.
  form.Handle();
  TProbeListControl control(nullptr);
  control.SetParent(&form);
  TProbePanelFill panel(nullptr);
  panel.SetParent(&form);
  control.SetBitmapList(list.get());
  control.SetBitmapIndex(2);
  panel.SetBitmapList(list.get());
  control.changes = 0;
  // Destroying the list clears the link in both users, the panel included, and the indexed control
  // becomes invalid.
  list.reset();
  EXPECT_EQ(control.BitmapList(), nullptr);
  EXPECT_EQ(panel.BitmapList(), nullptr);
  EXPECT_FALSE(control.BitmapValid());
  // The clearing notice, then the removal.
  EXPECT_EQ(control.changes, 2);
  control.SetParent(nullptr);
  panel.SetParent(nullptr);

  // And the other way round: a control going first leaves the list alone.
  TMMBitmapList kept(nullptr);
  {
    // The list must stay usable after a linked control has been destroyed, which the Add and Count
    // below check.
    TProbeListControl short_lived(nullptr);
    short_lived.SetBitmapList(&kept);
  }
  kept.Add(PatternBitmap(2, 2, 1).get());
  EXPECT_EQ(kept.Count(), 1);
}

// ---- panel fill ------------------------------------------------------------------------

TEST_F(MMBmpCtlTest, PanelFillTilesItsEntryOrFillsWithItsColour) {
  TMMBitmapList list(nullptr);
  FillEight(list);
  TProbePanelFill panel(nullptr);
  panel.SetBounds(0, 0, 30, 16);
  // With no outer bevel, the fill reaches the panel's edge, so (0, 0) is part of it.
  panel.Bevel()->SetBevelOuter(engine::bvNone);
  panel.SetColor(vcl::clBlue);
  panel.SetBitmapList(&list);
  // FillBevel is on by default.
  EXPECT_TRUE(panel.FillBevel());

  // An invalid index gives a plain colour fill, checked at two corners and near the middle.
  panel.SetBitmapIndex(8);  // one past the eight
  auto filled = PaintOnGround(panel);
  for (auto [x, y] : {std::pair{0, 0}, {15, 8}, {29, 15}})
    EXPECT_EQ(filled->Canvas()->Pixels(x, y), vcl::clBlue);

  panel.SetBitmapIndex(3);
  vcl::TBitmap* entry = list.GetBitmap(3);
  entry->Canvas()->Pixels(0, 0);  // its canvas holds the bitmap now
  auto tiled = PaintOnGround(panel);
  // Copies start at the top-left corner and repeat every 13 x 7; the last
  // row and column are cut.
  for (auto [x, y] : {std::pair{0, 0}, {5, 3}, {12, 6}, {13, 0}, {20, 9}, {29, 15}})
    EXPECT_EQ(tiled->Canvas()->Pixels(x, y), entry->Canvas()->Pixels(x % 13, y % 7)) << x << "," << y;

  // A handler in OnFillPanel replaces the tiling: it gets the canvas and a rectangle. (20, 9), a
  // tile pixel just before, now comes out yellow.
  panel.OnFillPanel = [](vcl::TObject*, vcl::TCanvas* canvas, const vcl::TRect& r) {
    canvas->Brush()->SetColor(vcl::clYellow);
    canvas->FillRect(r);
  };
  auto custom = PaintOnGround(panel);
  EXPECT_EQ(custom->Canvas()->Pixels(20, 9), vcl::clYellow);

  // Both indices clamp negative values to -1, as the list control does.
  panel.SetBitmapIndex(-5);
  panel.SetBitmapBackIndex(-7);
  EXPECT_EQ(panel.BitmapIndex(), -1);
  EXPECT_EQ(panel.BitmapBackIndex(), -1);
}

TEST_F(MMBmpCtlTest, PanelFillLeavesTheBevelBorderBandUnpaintedByDefault) {
  TProbePanelFill panel(nullptr);
  panel.SetBounds(0, 0, 20, 12);
  panel.Bevel()->SetBevelOuter(engine::bvNone);
  // A 2-pixel border band in red; (1, 1) lies inside the band and (10, 6) lies in the middle.
  panel.Bevel()->SetBorderWidth(2);
  panel.Bevel()->SetBorderColor(vcl::clRed);
  panel.SetColor(vcl::clBlue);
  // The fill covers the whole client area; with FillBevel the border band
  // keeps it instead of the border colour.
  EXPECT_EQ(PaintOnGround(panel)->Canvas()->Pixels(1, 1), vcl::clBlue);
  // With FillBevel off, the band takes the border colour while the middle keeps the fill colour.
  panel.SetFillBevel(false);
  EXPECT_EQ(PaintOnGround(panel)->Canvas()->Pixels(1, 1), vcl::clRed);
  EXPECT_EQ(PaintOnGround(panel)->Canvas()->Pixels(10, 6), vcl::clBlue);
}

TEST_F(MMBmpCtlTest, APanelFillReadFromAFormFindsItsList) {
  // Registration lets the form reader create both classes from the names in the text.
  vcl::RegisterClasses({TMMBitmapList::StaticClass(), TMMPanelFill::StaticClass()});
  vcl::TForm form(nullptr);
  form.SetName("Main");
  auto* list = new TMMBitmapList(&form);
  list->SetName("Glyphs");
  list->SetCompressed(true);
  FillEight(*list);
  auto* panel = new TMMPanelFill(&form);
  panel->SetName("Fill1");
  panel->SetParent(&form);
  panel->SetBitmapList(list);
  // 10 is past the eight entries. It is stored as given and reads back as 10, yet it is still
  // invalid.
  panel->SetBitmapIndex(10);
  const std::string text = vcl::WriteFormText(&form);
  // The link is written as the list's component name. FillBevel is left out because it keeps its
  // default value.
  EXPECT_NE(text.find("BitmapList = Glyphs"), std::string::npos);
  EXPECT_EQ(text.find("FillBevel"), std::string::npos);

  vcl::TForm read(nullptr);
  vcl::ReadFormText(&read, text);
  auto* back = dynamic_cast<TMMPanelFill*>(read.FindComponent("Fill1"));
  ASSERT_NE(back, nullptr);
  // The name resolves to the list created on the new form, not to the original one.
  EXPECT_EQ(back->BitmapList(), read.FindComponent("Glyphs"));
  EXPECT_EQ(back->BitmapIndex(), 10);
  EXPECT_EQ(back->BitmapList()->Count(), 8);
  EXPECT_FALSE(back->BitmapValid());
}

}  // namespace
}  // namespace controls
