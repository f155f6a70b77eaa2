// The dot-matrix read-outs as a user sees them, headless: each page of the
// main window opened with its button, and the slot window opened with its
// shortcut, then every dot of every shown LED label read off the screen and
// sorted by what the font says it is: a lit dot, an unlit dot or ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/MainWindowFixture.h"
#include "app/SavBin.h"
#include "controls/MMLEDLbl.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "support/Pixels.h"

namespace {

using app::FrmMain;
using mainwindow::Pump;

plat::backend::HeadlessBackend* Screen() {
  return dynamic_cast<plat::backend::HeadlessBackend*>(&plat::backend::Current());
}

using testsupport::Rgb;

double Luminance(uint32_t rgb) {
  return 0.299 * ((rgb >> 16) & 0xFF) + 0.587 * ((rgb >> 8) & 0xFF) + 0.114 * (rgb & 0xFF);
}

// One kind of pixel of a label's cells: the colours it shows and its mean luminance.
struct Kind {
  std::set<uint32_t> colours;
  double sum = 0;
  int count = 0;
  void Add(uint32_t rgb) {
    colours.insert(rgb);
    sum += Luminance(rgb);
    ++count;
  }
  double Mean() const { return count ? sum / count : 0; }
};

struct Dots {
  Kind lit, unlit, ground;
  // Unlit dots and ground together: what the lit dots have to stand out from.
  Kind Rest() const {
    Kind rest;
    for (const Kind* k : {&unlit, &ground}) {
      rest.colours.insert(k->colours.begin(), k->colours.end());
      rest.sum += k->sum;
      rest.count += k->count;
    }
    return rest;
  }
};

// Every pixel of the label's character cells on the screen, sorted by the
// font's own picture of the character shown there (white lit, silver unlit,
// black ground).
Dots ReadDots(controls::TMMLEDLABEL* label, const plat::backend::BackingSurface& shot) {
  const controls::TMMLEDFont font = controls::LoadLEDFont(controls::LEDFontName(label->FontSize()), true,
                                                          vcl::clWhite, vcl::clSilver, vcl::clBlack);
  const int cw = font.cell_width, ch = font.cell_height, b = label->BevelExtent();
  const int pitch = cw + label->LEDSpace() - 1;
  const std::vector<int> codes = label->CellCodes();
  Dots dots;
  for (size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    const int fx = (code <= 94 ? code - 32 : code - 95) * cw, fy = code <= 94 ? 0 : ch + 2;
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        const uint32_t kind = Rgb(font.bitmap->Canvas()->Pixels(fx + x, fy + y));
        const vcl::TPoint p = label->ClientToScreen(vcl::TPoint{b + static_cast<int>(i) * pitch + x, b + y});
        const uint32_t shown = shot.Pixel(p.x, p.y) & 0xFFFFFF;
        (kind == 0xFFFFFF ? dots.lit : kind == 0xC0C0C0 ? dots.unlit : dots.ground).Add(shown);
      }
  }
  return dots;
}

// The labels of the form that show now, in the order of the form.
std::vector<controls::TMMLEDLABEL*> ShownLabels(vcl::TComponent* form) {
  std::vector<controls::TMMLEDLABEL*> shown;
  for (int i = 0; i < form->ComponentCount(); ++i) {
    auto* label = dynamic_cast<controls::TMMLEDLABEL*>(form->Components(i));
    if (!label) continue;
    bool showing = label->Visible();
    for (vcl::TControl* c = label->Parent(); c && showing; c = c->Parent()) showing = c->Visible();
    if (showing) shown.push_back(label);
  }
  return shown;
}

// Lit dots in the label's LED colour, unlit ones in its inactive colour (or
// the ground's when it draws none), ground in its colour; and the lit dots
// stand out plainly from the unlit ones and from everything around them.
void ExpectReadable(controls::TMMLEDLABEL* label, const plat::backend::BackingSurface& shot) {
  SCOPED_TRACE(label->Name() + " '" + label->Caption() + "'");
  const Dots dots = ReadDots(label, shot);
  ASSERT_GT(dots.lit.count, 0) << "no lit dot";
  const uint32_t ground = Rgb(label->Color());
  EXPECT_EQ(dots.lit.colours, std::set<uint32_t>{Rgb(label->LEDColor())});
  EXPECT_EQ(dots.unlit.colours,
            std::set<uint32_t>{label->DrawInactive() ? Rgb(label->InactiveColor()) : ground});
  EXPECT_EQ(dots.ground.colours, std::set<uint32_t>{ground});
  EXPECT_GE(dots.lit.Mean() - dots.Rest().Mean(), 96) << "the lit dots are lost in their cells";
  if (label->DrawInactive()) {
    EXPECT_GE(dots.lit.Mean() - dots.unlit.Mean(), 64) << "lit and unlit look alike";
  }
}

// Cell by cell across the label's `cells` cells: the letters of `text`, then
// blank cells, every dot shown lit exactly where the font lights it. Returns
// how many cells show a lit dot.
int ExpectCellsShow(controls::TMMLEDLABEL* label, const plat::backend::BackingSurface& shot,
                    const std::string& text, int cells) {
  const controls::TMMLEDFont font = controls::LoadLEDFont(controls::LEDFontName(label->FontSize()), true,
                                                          vcl::clWhite, vcl::clSilver, vcl::clBlack);
  const int b = label->BevelExtent(), cw = font.cell_width, pitch = cw + label->LEDSpace() - 1;
  int lit_cells = 0;
  for (int cell = 0; cell < cells; ++cell) {
    const int code = cell < static_cast<int>(text.size()) ? text[static_cast<size_t>(cell)] : ' ';
    int lit = 0, wrong = 0;
    for (int y = 0; y < font.cell_height; ++y)
      for (int x = 0; x < cw; ++x) {
        const bool font_lit = Rgb(font.bitmap->Canvas()->Pixels((code - 32) * cw + x, y)) == 0xFFFFFF;
        const vcl::TPoint p = label->ClientToScreen(vcl::TPoint{b + cell * pitch + x, b + y});
        const bool shown_lit = (shot.Pixel(p.x, p.y) & 0xFFFFFF) == Rgb(label->LEDColor());
        lit += shown_lit;
        wrong += shown_lit != font_lit;
      }
    EXPECT_EQ(wrong, 0) << "cell " << cell << " of '" << text << "'";
    lit_cells += lit > 0;
  }
  return lit_cells;
}

class DotMatrixLabelsTest : public mainwindow::MainWindowTest {
 protected:
  // A click at the middle of the button on the screen.
  static void Press(vcl::TWinControl* button) {
    plat::RECT r{};
    plat::GetWindowRect(button->Handle(), &r);
    Screen()->InjectClick(plat::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    Pump();
  }
};

TEST_F(DotMatrixLabelsTest, EveryPagesReadoutsShowTheirLitDotsPlainly) {
  Start();
  ASSERT_NE(Screen(), nullptr);
  app::TFrmMain* w = FrmMain;
  const struct {
    vcl::TWinControl* button;
    std::vector<std::string> labels;
  } pages[] = {
      {w->btn_Generator, {"LEDWave1", "MMLED1"}},
      {w->btn_analyzer, {"LedLab1", "LedLab", "LedLab2", "LABDecay"}},
      {w->btn_Compare, {"LabIn", "LabOut"}},
      {w->btn_PeakD,
       {"DBDisp", "MMLEDLABEL1", "MMLEDLABEL2", "MMLEDLABEL3", "MMLEDLABEL4", "MMLEDLABEL5", "MMLEDLABEL6",
        "MMLEDLABEL7", "MMLEDLABEL8", "MMLEDLABEL9", "MMLEDLABEL10", "MMLEDLABEL11"}},
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.button->Caption());
    Press(page.button);
    const auto shot = Screen()->ScreenSnapshot();
    std::vector<std::string> names;
    for (controls::TMMLEDLABEL* label : ShownLabels(w)) {
      names.push_back(label->Name());
      ExpectReadable(label, *shot);
    }
    EXPECT_EQ(names, page.labels);
  }

  // The level read-outs of the compare page: white dots on black, no unlit
  // dots, seven cells wide.
  Press(w->btn_Compare);
  const auto shot = Screen()->ScreenSnapshot();
  for (controls::TMMLEDLABEL* label : {w->LabIn, w->LabOut}) {
    SCOPED_TRACE(label->Name());
    const Dots dots = ReadDots(label, *shot);
    EXPECT_EQ(dots.lit.colours, std::set<uint32_t>{0xFFFFFF});
    EXPECT_EQ(dots.Rest().colours, std::set<uint32_t>{0x000000});
    EXPECT_EQ(label->Width(), 2 * label->BevelExtent() + 7 * label->CellWidth());
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// The slot window's labels of slots without a file say DEFAULT, whole, in
// labels as wide as the window's description makes them.
TEST_F(DotMatrixLabelsTest, UnassignedSlotsShowDefaultAcrossTheDescribedWidth) {
  // The width and cell count the slot window's description gives its labels.
  constexpr int kDescribedWidth = 182;
  constexpr int kCells = 16;
  Start();
  ASSERT_NE(Screen(), nullptr);
  ASSERT_NE(app::FrmSavBin, nullptr);
  // Ctrl+E, the shortcut of "Analyzer Editor", on the main window.
  Screen()->InjectKey(plat::VK_CONTROL, true);
  Screen()->InjectKey('E', true);
  Screen()->InjectKey('E', false);
  Screen()->InjectKey(plat::VK_CONTROL, false);
  ASSERT_TRUE(PumpUntil([] { return app::FrmSavBin->Visible(); })) << "the slot window did not open";
  Pump();
  const auto shot = Screen()->ScreenSnapshot();
  const std::vector<controls::TMMLEDLABEL*> labels = ShownLabels(app::FrmSavBin);
  ASSERT_EQ(labels.size(), 4u);
  for (controls::TMMLEDLABEL* label : labels) {
    SCOPED_TRACE(label->Name());
    EXPECT_EQ(label->Caption(), "DEFAULT");
    EXPECT_EQ(label->Width(), kDescribedWidth);
    ExpectReadable(label, *shot);
    // DEFAULT, then blank cells up to the label's right edge.
    EXPECT_EQ(ExpectCellsShow(label, *shot, "DEFAULT", kCells), 7);
    EXPECT_EQ(2 * label->BevelExtent() + kCells * label->CellWidth(), label->Width())
        << "the cells fill the label";
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// The generator's waveform read-out holds every waveform's whole name:
// stepped through with the spin button's up arrow, each name stands in the
// label's cells letter by letter, none cut, and the label lies wholly
// inside its page.
TEST_F(DotMatrixLabelsTest, TheGeneratorShowsEveryWaveformsWholeName) {
  Start();
  ASSERT_NE(Screen(), nullptr);
  app::TFrmMain* w = FrmMain;
  Press(w->btn_Generator);
  controls::TMMLEDLABEL* label = w->LEDWave1;
  const char* const names[] = {"SINE", "SQUARE", "TRIANGLE", "SAWTOOTH NEG", "SAWTOOTH POS", "WHITE NOISE"};
  for (size_t k = 0; k < std::size(names); ++k) {
    SCOPED_TRACE(names[k]);
    if (k > 0) {
      const vcl::TPoint p = w->MMSpinButton5->UpButton()->ClientToScreen(
          vcl::TPoint{w->MMSpinButton5->UpButton()->Width() / 2, w->MMSpinButton5->UpButton()->Height() / 2});
      Screen()->InjectClick(plat::POINT{p.x, p.y});
      Pump();
    }
    ASSERT_EQ(label->Caption(), names[k]);
    const std::string name = names[k];
    const int cells = (label->Width() - 2 * label->BevelExtent() + label->LEDSpace() - 1) /
                      (label->CellWidth() + label->LEDSpace() - 1);
    ASSERT_GE(cells, static_cast<int>(name.size())) << "the label has too few cells";
    const vcl::TRect page = label->Parent()->ClientRect();
    EXPECT_LE(label->Left() + label->Width(), page.right) << "the page cuts the label";
    const auto shot = Screen()->ScreenSnapshot();
    const int letters =
        static_cast<int>(name.size()) - static_cast<int>(std::count(name.begin(), name.end(), ' '));
    EXPECT_EQ(ExpectCellsShow(label, *shot, name, cells), letters);
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

}  // namespace
