// Every package the program ships, worn by forms on the headless screen and
// read back by what a user sees: the scroll bars' arrows point the way they
// scroll, a focused combo box keeps its arrow, a page's pane has a plain
// edge, a dialog's caption starts inside its frame and an inactive caption
// stays readable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Screen.h"
#include "platform/user/TabControl.h"
#include "platform/user/Window.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "skin/SkinBitmaps.h"
#include "skin/SkinFormFixture.h"
#include "skin/WinSkinEdits.h"
#include "skin/WinSkinScroll.h"
#include "skin/WinSkinTabs.h"

using namespace skin;
using namespace skin_test;

namespace {

// The packages the build lays out in skins/: the program's own, then the
// themes the setup page offers.
const char* const kShippedPackages[] = {
    "default.skn",  "mxskin11.SKN", "mxskin20.skn", "mxskin15.skn", "mxskin60.skn",
    "mxskin24.skn", "mxskin28.skn", "mxskin29.SKN", "mxskin30.skn", "mxskin35.skn",
    "mxskin40.skn", "mxskin47.skn", "mxskin56.skn", "mxskin59.skn", "mxskin67.skn",
};

// Pixels this much brighter or darker than what is around them are drawn
// on it, not part of it.
constexpr int kInk = 48;
// Caption text and its bar differ at least this much in brightness.
constexpr int kReadable = 80;

using PixelAt = std::function<uint32_t(int x, int y)>;

// A glyph drawn on a face: for each line across `r` (a row, or a column when
// `columns`), in order, how many of its pixels stand out from the face. Lines without any are left out, so
// the first and last entries are the glyph's two ends.
std::vector<int> GlyphLines(const PixelAt& at, const vcl::TRect& r, bool columns) {
  // The face: the middle brightness of the rectangle's outline, which the
  // glyph keeps clear of.
  std::vector<int> outline;
  for (int x = r.left; x < r.right; ++x)
    for (int y : {r.top, r.bottom - 1}) outline.push_back(Luminance(at(x, y)));
  for (int y = r.top; y < r.bottom; ++y)
    for (int x : {r.left, r.right - 1}) outline.push_back(Luminance(at(x, y)));
  if (outline.empty()) return {};
  std::nth_element(outline.begin(), outline.begin() + outline.size() / 2, outline.end());
  const int face = outline[outline.size() / 2];
  std::vector<int> lines;
  const int n = columns ? r.right - r.left : r.bottom - r.top;
  const int m = columns ? r.bottom - r.top : r.right - r.left;
  for (int i = 0; i < n; ++i) {
    int marked = 0;
    for (int j = 0; j < m; ++j) {
      const uint32_t p = columns ? at(r.left + i, r.top + j) : at(r.left + j, r.top + i);
      marked += std::abs(Luminance(p) - face) >= kInk ? 1 : 0;
    }
    if (marked > 0) lines.push_back(marked);
  }
  return lines;
}

// A pointed glyph: at least three lines, one end narrower than the other.
enum class Tip { None, First, Last };
Tip TipOf(const std::vector<int>& lines) {
  if (lines.size() < 3 || lines.front() == lines.back()) return Tip::None;
  return lines.front() < lines.back() ? Tip::First : Tip::Last;
}

int Median(std::vector<int> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

std::string Describe(const std::vector<int>& lines) {
  std::string s;
  for (int w : lines) s += std::to_string(w) + " ";
  return s.empty() ? "nothing drawn" : s;
}

class ShippedSkin : public SkinScreenTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    SkinScreenTest::SetUp();
    std::ifstream in(std::string(QUELLIX_SKINS_DIR) + "/" + GetParam(), std::ios::binary);
    ASSERT_TRUE(in) << GetParam();
    const std::vector<uint8_t> package{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    data_ = NewSkinData(package);
    ASSERT_TRUE(data_->Skin().ScrollBar && data_->Skin().ComboButton && data_->Skin().Tabs);
  }
  void TearDown() override {
    if (HasFailure()) {
      const std::string png = ::testing::TempDir() + "shipped-skin-" + GetParam() + ".png";
      Screen()->SaveScreenPng(png);
      std::printf("the screen: %s\n", png.c_str());
    }
    delete dialog_;
    delete form_;
    SkinScreenTest::TearDown();
  }

  // A pixel of a window, in that window's coordinates, as presented.
  PixelAt Pixels(plat::HWND window) {
    return [this, window](int x, int y) {
      plat::RECT outer{}, inner{};
      plat::GetWindowRect(top_, &outer);
      plat::GetWindowRect(window, &inner);
      return Screen()->PresentedPixel(top_, inner.left - outer.left + x, inner.top - outer.top + y) &
             0xFFFFFF;
    };
  }
  template <class C>
  C* CompanionOf(vcl::TForm* form, vcl::TControl* control) {
    TWinSkinForm* skinned = SkinOf(form);
    if (!skinned) return nullptr;
    TSkinControlList& list = skinned->SkinnedControls();
    for (int i = 0; i < list.Count(); ++i)
      if (list.Items(i)->Control() == control)
        if (auto* c = dynamic_cast<C*>(list.Items(i))) return c;
    return nullptr;
  }

  // The pixels a graphic control covers on its form, as presented.
  std::vector<uint32_t> Area(vcl::TForm* form, vcl::TControl* control) {
    control->Invalidate();
    Pump();
    plat::RECT outer{};
    plat::GetWindowRect(form->Handle(), &outer);
    plat::POINT origin{0, 0};
    plat::ClientToScreen(form->Handle(), &origin);
    std::vector<uint32_t> pixels;
    for (int y = control->Top(); y < control->Top() + control->Height(); ++y)
      for (int x = control->Left(); x < control->Left() + control->Width(); ++x)
        pixels.push_back(
            Screen()->PresentedPixel(form->Handle(), origin.x - outer.left + x, origin.y - outer.top + y) &
            0xFFFFFF);
    return pixels;
  }

  // The caption bar of the dialog, rows by columns, as presented.
  std::vector<std::vector<uint32_t>> CaptionBar() {
    Pump();
    TWinSkinForm* skinned = SkinOf(dialog_);
    std::vector<std::vector<uint32_t>> rows;
    for (int y = 0; y < skinned->BorderTop(); ++y) {
      rows.emplace_back();
      for (int x = 0; x < dialog_->Width(); ++x)
        rows.back().push_back(Screen()->PresentedPixel(dialog_->Handle(), x, y) & 0xFFFFFF);
    }
    return rows;
  }

  vcl::TForm* form_ = nullptr;
  vcl::TForm* dialog_ = nullptr;
  plat::HWND top_ = nullptr;
};

TEST_P(ShippedSkin, ControlsAndCaptionsMeanWhatTheyShow) {
  // A form with a memo scrolled both ways, a drop-down list and two pages,
  // skinned by the walk over them when it shows.
  form_ = NewSizeableForm(460, 340);
  auto* memo = new vcl::TMemo(form_);
  memo->SetParent(form_);
  memo->SetBounds(10, 10, 200, 120);
  memo->SetScrollBars(vcl::ssBoth);
  memo->SetWordWrap(false);
  for (int i = 0; i < 30; ++i) memo->Lines()->Add("a line wider than the memo shows " + std::to_string(i));
  auto* combo = new vcl::TComboBox(form_);
  combo->SetParent(form_);
  combo->SetBounds(230, 10, 150, 21);
  combo->SetStyle(vcl::csDropDownList);
  combo->Items()->Add("Loopback");
  auto* pages = new vcl::TPageControl(form_);
  pages->SetParent(form_);
  pages->SetBounds(10, 150, 260, 140);
  for (const char* caption : {"Input", "Output"}) {
    auto* sheet = new vcl::TTabSheet(form_);
    sheet->SetPageControl(pages);
    sheet->SetCaption(caption);
  }
  auto* label = new vcl::TLabel(form_);
  label->SetParent(form_);
  label->SetAutoSize(false);
  label->SetBounds(300, 60, 120, 20);
  ShowAndSkin(form_);
  top_ = form_->Handle();
  Screen()->InjectMouseMove(plat::POINT{5, 5});
  Pump();

  // Scroll bars: the first arrow of the vertical bar points up and its
  // second down; the horizontal bar's point left and right.
  auto* bars = CompanionOf<TSkinScrollbar>(form_, memo);
  ASSERT_NE(bars, nullptr) << "the memo's scroll bars are not skinned";
  for (TWScrollbar* bar : {bars->VScroll, bars->HScroll}) {
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->BarVisible);
    const bool vertical = bar == bars->VScroll;
    bar->Invalidate();
    Pump();
    const int breadth = vertical ? bar->Width() : bar->Height();
    const int length = vertical ? bar->Height() : bar->Width();
    const int arrow = std::min(plat::GetSystemMetrics(plat::SM_CXVSCROLL), length / 2);
    // The arrow squares without their edges.
    const vcl::TRect first =
        vertical ? vcl::Rect(3, 3, breadth - 3, arrow - 3) : vcl::Rect(3, 3, arrow - 3, breadth - 3);
    const vcl::TRect second = vertical ? vcl::Rect(3, length - arrow + 3, breadth - 3, length - 3)
                                       : vcl::Rect(length - arrow + 3, 3, length - 3, breadth - 3);
    const std::vector<int> a = GlyphLines(Pixels(bar->Handle()), first, !vertical);
    const std::vector<int> b = GlyphLines(Pixels(bar->Handle()), second, !vertical);
    EXPECT_EQ(TipOf(a), Tip::First) << (vertical ? "the top arrow does not point up: "
                                                 : "the left arrow does not point left: ")
                                    << Describe(a);
    EXPECT_EQ(TipOf(b), Tip::Last) << (vertical ? "the bottom arrow does not point down: "
                                                : "the right arrow does not point right: ")
                                   << Describe(b);
  }

  // The drop-down list shows a downward arrow on its button, focused or not.
  auto* combo_skin = CompanionOf<TSkinComBox>(form_, combo);
  ASSERT_NE(combo_skin, nullptr) << "the combo box is not skinned";
  const int button = plat::GetSystemMetrics(plat::SM_CXHSCROLL) + 2;
  const vcl::TRect glyph = vcl::Rect(combo->Width() - button + 2, 3, combo->Width() - 2, combo->Height() - 3);
  for (bool focused : {false, true}) {
    SCOPED_TRACE(focused ? "focused" : "not focused");
    plat::SetFocus(focused ? combo->Handle() : memo->Handle());
    plat::InvalidateRect(combo->Handle(), nullptr, plat::TRUE);
    Pump();
    ASSERT_EQ(plat::GetFocus() == combo->Handle(), focused);
    const std::vector<int> lines = GlyphLines(Pixels(combo->Handle()), glyph, false);
    EXPECT_EQ(TipOf(lines), Tip::Last) << "no downward arrow on the combo box's button: " << Describe(lines);
  }

  // The pane under the tabs: its edge around the page is plain, every line
  // of it one colour along the page.
  ASSERT_NE(CompanionOf<TSkinTab>(form_, pages), nullptr) << "the page control is not skinned";
  plat::RECT pane{};
  plat::GetClientRect(pages->Handle(), &pane);
  plat::SendMessageA(pages->Handle(), plat::TCM_ADJUSTRECT, plat::FALSE,
                     reinterpret_cast<plat::LPARAM>(&pane));
  plat::InflateRect(&pane, 4, 4);
  pane.top += 1;
  plat::InvalidateRect(pages->Handle(), nullptr, plat::TRUE);
  Pump();
  const PixelAt at = Pixels(pages->Handle());
  auto plain = [&](int x0, int y0, int x1, int y1) {
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y)
        if (at(x, y) != at(x0, y0)) return false;
    return true;
  };
  for (int y = pane.bottom - 4; y < pane.bottom; ++y)
    EXPECT_TRUE(plain(pane.left + 4, y, pane.right - 5, y)) << "marks on the pane's bottom edge, row " << y;
  for (int x = pane.left; x < pane.left + 4; ++x)
    EXPECT_TRUE(plain(x, pane.top + 5, x, pane.bottom - 5)) << "marks on the pane's left edge, column " << x;
  for (int x = pane.right - 4; x < pane.right; ++x)
    EXPECT_TRUE(plain(x, pane.top + 5, x, pane.bottom - 5)) << "marks on the pane's right edge, column " << x;

  // A label on the form's face, enabled and disabled: where its letters are
  // drawn when enabled, the disabled label's own ink stands out from the
  // face too, not just its engraving.
  label->SetCaption("");
  const auto blank = Area(form_, label);
  label->SetCaption("Channels");
  const auto enabled = Area(form_, label);
  label->SetEnabled(false);
  const auto disabled = Area(form_, label);
  std::vector<int> ink, greyed;
  for (size_t i = 0; i < blank.size(); ++i) {
    const int face = Luminance(blank[i]);
    if (std::abs(Luminance(enabled[i]) - face) < kInk) continue;
    ink.push_back(std::abs(Luminance(enabled[i]) - face));
    greyed.push_back(std::abs(Luminance(disabled[i]) - face));
  }
  ASSERT_GT(ink.size(), 20u) << "no label text";
  EXPECT_GE(Median(ink), kReadable) << "the label is hard to read on the face";
  EXPECT_GE(Median(greyed), kInk) << "the disabled label is hard to read on the face";

  // A dialog's caption: where the text goes is what changes when it is set.
  dialog_ = new vcl::TForm(vcl::Application);
  dialog_->SetBorderStyle(vcl::bsDialog);
  dialog_->SetBounds(200, 120, 360, 200);
  dialog_->SetCaption("");
  ShowAndSkin(dialog_);
  top_ = dialog_->Handle();
  TWinSkinForm* skinned = SkinOf(dialog_);
  ASSERT_NE(skinned, nullptr);
  ASSERT_TRUE(skinned->IsActive());
  const auto bare = CaptionBar();
  dialog_->SetCaption("Input Preferences");
  const auto titled = CaptionBar();
  int first_column = dialog_->Width();
  for (size_t y = 0; y < titled.size(); ++y)
    for (size_t x = 0; x < titled[y].size(); ++x)
      if (titled[y][x] != bare[y][x]) first_column = std::min(first_column, static_cast<int>(x));
  ASSERT_LT(first_column, dialog_->Width()) << "no caption text";
  EXPECT_GE(first_column, skinned->BorderLeft()) << "the caption's first letter lies on the left border";

  // Another window takes the activation; the dialog's caption text still
  // stands out from its bar across the bar's middle.
  form_->Show();
  plat::SetActiveWindow(form_->Handle());
  Pump();
  ASSERT_FALSE(skinned->IsActive());
  const auto inactive = CaptionBar();
  dialog_->SetCaption("");
  const auto inactive_bare = CaptionBar();
  int contrast = 0;
  const size_t middle = inactive.size() / 2;
  for (size_t y = middle - 1; y <= middle + 1; ++y)
    for (size_t x = static_cast<size_t>(skinned->BorderLeft()); x < inactive[y].size(); ++x)
      contrast = std::max(contrast, std::abs(Luminance(inactive[y][x]) - Luminance(inactive_bare[y][x])));
  EXPECT_GE(contrast, kReadable) << "the inactive caption's text is hard to tell from its bar";
}

INSTANTIATE_TEST_SUITE_P(Packages, ShippedSkin, ::testing::ValuesIn(kShippedPackages),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           name = name.substr(0, name.find('.'));
                           return name;
                         });

}  // namespace
