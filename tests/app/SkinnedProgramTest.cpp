// The program as it ships wears its skin: started headless, the main window
// and every window opened by script show the default package's frame,
// caption, menu bar, buttons, check boxes and panels, while the program's own
// LED panels and panel fills keep their colours. Each theme the setup page
// offers repaints every open window in its colours. The expected pixels come
// from the themes the build draws its packages from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MainWindowFixture.h"
#include "ThemeColours.h"
#include "platform/shell/ShellExecute.h"
#include "platform/user/Geometry.h"
#include "platform/user/Paint.h"
#include "platform/vcl/ImageCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "skin/SkinData.h"
#include "skin/WinSkinDlg.h"
#include "skin/WinSkinForm.h"

namespace {

using app::FrmMain;
using skinpack::Theme;

using apptest::Hex;
using apptest::kBlack;
using apptest::kWhite;
using apptest::Mix;

uint32_t Hex(vcl::TColor c) {
  const auto v = static_cast<uint32_t>(vcl::ColorToRGB(c));
  return (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
}

// One pixel as the screen shows it, and the colour it should have: at (x, y)
// of `control`'s client area, or without a control at (x, y) of `window`
// counted from its top left corner (negative from its bottom right).
struct SkinProbe {
  std::string what;
  vcl::TControl* control;
  plat::HWND window;
  int x, y;
  uint32_t want;
};

// Where a probe lies now, in its window's coordinates; the frame may change
// while the test waits.
std::pair<plat::HWND, plat::POINT> Where(const SkinProbe& p) {
  plat::HWND window = p.control ? vcl::GetParentForm(p.control)->Handle() : p.window;
  plat::RECT frame{};
  plat::GetWindowRect(window, &frame);
  if (p.control) {
    const vcl::TPoint at = p.control->ClientToScreen(vcl::TPoint{p.x, p.y});
    return {window, {at.x - frame.left, at.y - frame.top}};
  }
  return {window,
          {p.x >= 0 ? p.x : frame.right - frame.left + p.x, p.y >= 0 ? p.y : frame.bottom - frame.top + p.y}};
}

class SkinnedProgramTest : public mainwindow::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Links the script might reach start nothing.
    plat::SetShellSink([](const plat::ShellCall&) {});
  }
  void TearDown() override {
    plat::SetShellSink({});
    MainWindowTest::TearDown();
  }

  static plat::backend::HeadlessBackend& Screen() {
    return dynamic_cast<plat::backend::HeadlessBackend&>(plat::backend::Current());
  }
  static skin::TSkinData& SkinData() {
    auto* data = dynamic_cast<skin::TSkinData*>(FrmMain->FindComponent("SkinData1"));
    EXPECT_NE(data, nullptr) << "the main window has no SkinData1";
    return *data;
  }
  static const Theme& ThemeOf(const std::string& file) {
    const Theme* theme = skinpack::FindTheme(file);
    EXPECT_NE(theme, nullptr) << file;
    return *theme;
  }

  // Pumps until the form's skin frames the window: its client area lies
  // within the skin's borders, caption and menu bar.
  bool AwaitFrame(vcl::TCustomForm* form) {
    return PumpUntil([form] {
      skin::TWinSkinForm* skinned =
          skin::SkinManager() ? skin::SkinManager()->FindForm(form->Handle()) : nullptr;
      if (!skinned || !skinned->FrameSkinned()) return false;
      plat::RECT frame{};
      plat::GetWindowRect(form->Handle(), &frame);
      const vcl::TPoint client = form->ClientToScreen(vcl::TPoint{0, 0});
      return client.x - frame.left == skinned->BorderLeft() &&
             client.y - frame.top == skinned->BorderTop() + skinned->MenuBarHeight();
    });
  }

  static SkinProbe At(const std::string& what, vcl::TControl* control, int x, int y, uint32_t want) {
    return {what, control, nullptr, x, y, want};
  }

  // The frame and caption of a skinned window in the theme's caption colours,
  // and the left column of its first shown push button in the face's light.
  std::vector<SkinProbe> FrameProbes(vcl::TCustomForm* form, const Theme& theme) {
    skin::TWinSkinForm* skinned = skin::SkinManager()->FindForm(form->Handle());
    const apptest::FrameColours colours = apptest::FrameOf(theme, skinned->IsActive());
    const std::string name = form->Name();
    std::vector<SkinProbe> probes;
    if (form->BorderStyle() != vcl::bsNone) {
      probes.push_back({name + " left border", nullptr, form->Handle(), 1, -8, colours.border});
      probes.push_back({name + " caption", nullptr, form->Handle(), -30, 0, colours.caption_top});
    }
    for (int i = 0; i < form->ComponentCount(); ++i) {
      auto* button = dynamic_cast<vcl::TButton*>(form->Components(i));
      // A focused button wears its focus frame instead.
      if (!button || !button->Showing() || !button->Enabled() || button->Focused()) continue;
      probes.push_back(
          At(name + " " + button->Name(), button, 0, button->Height() / 2, Hex(Mix(theme.face, kWhite, 60))));
      break;
    }
    return probes;
  }

  // Pumps until every probe shows its colour, then reports those that do not.
  void ExpectProbes(const std::vector<SkinProbe>& probes) {
    auto seen = [](const SkinProbe& p) {
      const auto [window, at] = Where(p);
      return Screen().PresentedPixel(window, at.x, at.y) & 0xFFFFFF;
    };
    // What waits to be painted is painted now: the running analysis keeps
    // the queue from ever running dry, where paints would come on their own.
    PumpUntil(
        [&] {
          for (const SkinProbe& p : probes) plat::UpdateWindow(Where(p).first);
          for (const SkinProbe& p : probes)
            if (seen(p) != p.want) return false;
          return true;
        },
        3000);
    for (const SkinProbe& p : probes) {
      const plat::POINT at = Where(p).second;
      char text[64];
      std::snprintf(text, sizeof text, "%06x, not %06x, at %d,%d", seen(p), p.want, static_cast<int>(at.x),
                    static_cast<int>(at.y));
      EXPECT_EQ(seen(p), p.want) << p.what << ": " << text;
    }
  }

  // A skins folder for the setup page in the test's folder: the shipped
  // packages, then `damaged` written over some of them.
  std::string SkinsFolder(const std::map<std::string, std::vector<uint8_t>>& damaged) {
    const std::string folder = temp_.File("skins") + "/";
    std::filesystem::create_directory(folder);
    for (int index = 0; index < 14; ++index) {
      const std::string file = app::TfOutfitSpec::SkinFileName(index);
      const std::string name = file.substr(file.find('\\') + 1);
      std::filesystem::copy_file(plat::GetProgramFolder() + "skins/" + name, folder + name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    for (const auto& [name, bytes] : damaged)
      std::ofstream(folder + name, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return folder;
  }
  static std::vector<uint8_t> ShippedPackage(const std::string& name) {
    std::ifstream in(plat::GetProgramFolder() + "skins/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The first two thirds of a shipped package.
  static std::vector<uint8_t> CutShort(const std::string& name) {
    std::vector<uint8_t> bytes = ShippedPackage(name);
    bytes.resize(bytes.size() * 2 / 3);
    return bytes;
  }
  // A click where the user clicks on the control.
  static void ClickOn(vcl::TControl* control) {
    const vcl::TPoint p = control->ClientToScreen({control->Height() / 2, control->Height() / 2});
    Screen().InjectClick(plat::POINT{p.x, p.y});
    mainwindow::Pump();
  }

  // The main window large enough for every page to lie inside it.
  void StartSkinned() {
    Start();
    FrmMain->SetBounds(0, 0, 1100, 760);
    ASSERT_TRUE(AwaitFrame(FrmMain)) << "the main window was not skinned";
    // The new size lays the pages out again.
    ASSERT_TRUE(PumpUntil([] { return !FrmMain->tResize->Enabled(); }));
  }
};

TEST_F(SkinnedProgramTest, TheMainWindowAndEveryWindowWearTheDefaultSkin) {
  StartSkinned();
  const Theme& theme = ThemeOf("default.skn");
  skin::TSkinData& data = SkinData();
  EXPECT_EQ(data.Skin().SkinName, theme.name);

  // The frame: 4-pixel borders and a 22-pixel caption, the skinned menu bar
  // below it, the client area within them.
  skin::TWinSkinForm* frame = skin::SkinManager()->FindForm(FrmMain->Handle());
  EXPECT_EQ(frame->BorderLeft(), 4);
  EXPECT_EQ(frame->BorderRight(), 4);
  EXPECT_EQ(frame->BorderTop(), 22);
  EXPECT_GT(frame->MenuBarHeight(), 0);

  const uint32_t face = Hex(theme.face);
  // The panel fill keeps its own colour, and its check boxes show it around their text.
  const uint32_t fill = Hex(FrmMain->PanAna1->Color());
  ASSERT_NE(fill, face) << "the panel fill's colour would not tell the two apart";
  FrmMain->btn_analyzer->Click();
  std::vector<SkinProbe> probes = FrameProbes(FrmMain, theme);
  probes.push_back({"menu bar's lower edge", nullptr, FrmMain->Handle(), -12, 22 + frame->MenuBarHeight() - 1,
                    Hex(Mix(theme.face, kBlack, 35))});
  vcl::TCheckBox* box = FrmMain->CheckBox1;
  const int box_top = (box->Height() - 13) / 2;
  probes.push_back(At("check box inside", box, 10, box_top + 3, Hex(theme.window)));
  probes.push_back(At("check box ground on the panel fill", box, box->Width() - 2, box->Height() / 2, fill));
  probes.push_back(At("panel fill", FrmMain->PanAna1, FrmMain->PanAna1->Width() - 4, 130, fill));
  probes.push_back(At("button", FrmMain->btn_freeze, 0, 12, Hex(Mix(theme.face, kWhite, 60))));
  probes.push_back(At("panel", FrmMain->pan_top, 2, 2, face));
  ExpectProbes(probes);

  // The LED panels of the player page keep their colours.
  FrmMain->btn_wavPlayer->Click();
  probes.clear();
  for (controls::TMMLEDPanel* led :
       {FrmMain->MMLEDPanel6, FrmMain->MMLEDPanel7, FrmMain->MMLEDPanel1, FrmMain->mpkbit}) {
    EXPECT_EQ(led->Color(), vcl::clBlack) << led->Name();
    probes.push_back(At(led->Name(), led, 2, 2, Hex(vcl::clBlack)));
  }
  ExpectProbes(probes);

  // Every window opened by script is framed and its buttons skinned.
  for (const mainwindow::ProgramWindow& w : mainwindow::ProgramWindows()) {
    SCOPED_TRACE(w.name);
    vcl::TCustomForm* form = w.form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(OpenAndClose(form, w.open, [&] {
      ASSERT_TRUE(AwaitFrame(form)) << "not skinned";
      ExpectProbes(FrameProbes(form, theme));
    })) << "did not open and close";
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  Stop();
}

// A menu item the program checks (the display menu's switches) changes the
// menu: the skinned bar stays as it was, in its own font and places, and the
// client area stays where it was; the platform's own bar never shows.
TEST_F(SkinnedProgramTest, TheMenuBarKeepsItsLookWhenAMenuItemChanges) {
  StartSkinned();
  skin::TWinSkinForm* frame = skin::SkinManager()->FindForm(FrmMain->Handle());
  const int top = frame->BorderTop(), bottom = top + frame->MenuBarHeight();
  const int width = FrmMain->Width();
  const auto bar = [&] {
    std::vector<uint32_t> pixels;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(Screen().PresentedPixel(FrmMain->Handle(), x, y));
    return pixels;
  };
  const auto differing = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
  };
  plat::UpdateWindow(FrmMain->Handle());
  mainwindow::Pump();
  const std::vector<uint32_t> before = bar();
  const vcl::TPoint client = FrmMain->ClientToScreen(vcl::TPoint{0, 0});

  vcl::TMenuItem* item = FrmMain->DisplayNote1;
  for (int round = 0; round < 2; ++round) {
    item->SetChecked(!item->Checked());
    EXPECT_EQ(differing(bar(), before), 0) << "the bar right after the change, round " << round;
    mainwindow::Pump();
    plat::UpdateWindow(FrmMain->Handle());
    EXPECT_EQ(differing(bar(), before), 0) << "the bar once the change is painted, round " << round;
    const vcl::TPoint now = FrmMain->ClientToScreen(vcl::TPoint{0, 0});
    EXPECT_EQ(now.x, client.x);
    EXPECT_EQ(now.y, client.y);
  }
  Stop();
}

TEST_F(SkinnedProgramTest, EachThemeOfTheSetupPageRepaintsEveryOpenWindow) {
  StartSkinned();
  FrmMain->Spectrum1->Click();
  FrmMain->CorrelationSettings1->Click();
  FrmMain->LevelSettings1->Click();
  const std::vector<vcl::TCustomForm*> open = {FrmMain, app::fOutfitSpec, app::fCorre, app::fOutfitL};
  std::map<vcl::TCustomForm*, std::pair<int, int>> sizes;
  for (vcl::TCustomForm* form : open) {
    ASSERT_TRUE(AwaitFrame(form)) << form->Name() << " was not skinned";
    sizes[form] = {form->Width(), form->Height()};
  }

  skin::TSkinData& data = SkinData();
  vcl::TRadioGroup* choice = app::fOutfitSpec->rg_skin;
  for (int index = 0; index < choice->Items()->Count(); ++index) {
    const std::string file = app::TfOutfitSpec::SkinFileName(index);
    SCOPED_TRACE(file);
    const Theme& theme = ThemeOf(file.substr(file.find('\\') + 1));
    choice->SetItemIndex(index);
    EXPECT_FALSE(data.NotLoaded());
    EXPECT_EQ(data.Skin().SkinName, theme.name);
    // The manager refreshes every window it framed.
    ASSERT_EQ(skin::SkinManager()->PendingAction(), 3);
    skin::SkinManager()->Tick();
    // A new skin keeps every window's size.
    for (vcl::TCustomForm* form : open) {
      ASSERT_TRUE(AwaitFrame(form)) << form->Name();
      EXPECT_EQ(form->Width(), sizes[form].first) << form->Name();
      EXPECT_EQ(form->Height(), sizes[form].second) << form->Name();
    }
    std::vector<SkinProbe> probes;
    for (vcl::TCustomForm* form : open) {
      std::vector<SkinProbe> more = FrameProbes(form, theme);
      probes.insert(probes.end(), more.begin(), more.end());
    }
    probes.push_back(At("panel", FrmMain->pan_top, 2, 2, Hex(theme.face)));
    ExpectProbes(probes);
  }
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  Stop();
}

// The contrast between two screen colours, as text against its ground is
// judged: 1 for equal colours, 21 for black against white.
double Contrast(uint32_t a, uint32_t b) {
  auto luminance = [](uint32_t rgb) {
    auto linear = [](uint32_t v) {
      const double c = v / 255.0;
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(rgb >> 16 & 0xFF) + 0.7152 * linear(rgb >> 8 & 0xFF) + 0.0722 * linear(rgb & 0xFF);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every label shown on the windows whose descriptions give them colours of
// their own (the Analyzer Editor's and the peak window's light text on black,
// the main window's) reads plainly under the default skin and each theme of
// the setup page: its letters against the ground around them, as the screen
// shows them.
TEST_F(SkinnedProgramTest, LabelsReadPlainlyUnderEverySkin) {
  StartSkinned();
  FrmMain->Spectrum1->Click();
  FrmMain->AnalyzerEditor1->Click();
  FrmMain->Show1->Click();
  const std::vector<vcl::TCustomForm*> forms = {FrmMain, app::FrmSavBin, app::fPeak};
  for (vcl::TCustomForm* form : forms) ASSERT_TRUE(AwaitFrame(form)) << form->Name() << " was not skinned";

  auto expect_readable = [&] {
    for (vcl::TCustomForm* form : forms) {
      plat::UpdateWindow(form->Handle());
      mainwindow::Pump();
      plat::RECT frame{};
      plat::GetWindowRect(form->Handle(), &frame);
      int checked = 0;
      for (int i = 0; i < form->ComponentCount(); ++i) {
        auto* label = dynamic_cast<vcl::TCustomLabel*>(form->Components(i));
        if (!label || label->Caption().empty() || label->Width() <= 0 || label->Height() <= 0) continue;
        bool shown = label->Visible();
        for (vcl::TControl* c = label->Parent(); c && shown; c = c->Parent()) shown = c->Visible();
        if (!shown) continue;
        // The ground is the label's commonest colour; its letters, the colour
        // that stands out most from it.
        std::map<uint32_t, int> counts;
        const vcl::TPoint at = label->ClientToScreen(vcl::TPoint{0, 0});
        for (int y = 0; y < label->Height(); ++y)
          for (int x = 0; x < label->Width(); ++x)
            ++counts[Screen().PresentedPixel(form->Handle(), at.x - frame.left + x, at.y - frame.top + y) &
                     0xFFFFFF];
        uint32_t ground = counts.begin()->first;
        for (const auto& [colour, n] : counts)
          if (n > counts[ground]) ground = colour;
        double best = 1;
        for (const auto& [colour, n] : counts) best = std::max(best, Contrast(colour, ground));
        char text[96];
        std::snprintf(text, sizeof text, "ground %06x, contrast %.2f", ground, best);
        EXPECT_GE(best, 4.5) << form->Name() << " " << label->Name() << " '" << label->Caption()
                             << "': " << text;
        ++checked;
      }
      EXPECT_GT(checked, 0) << form->Name();
    }
  };
  {
    SCOPED_TRACE("default.skn");
    expect_readable();
  }
  skin::TSkinData& data = SkinData();
  vcl::TRadioGroup* choice = app::fOutfitSpec->rg_skin;
  for (int index = 0; index < choice->Items()->Count(); ++index) {
    const std::string file = app::TfOutfitSpec::SkinFileName(index);
    SCOPED_TRACE(file);
    choice->SetItemIndex(index);
    ASSERT_EQ(data.Skin().SkinName, ThemeOf(file.substr(file.find('\\') + 1)).name);
    skin::SkinManager()->Tick();
    for (vcl::TCustomForm* form : forms) ASSERT_TRUE(AwaitFrame(form)) << form->Name();
    expect_readable();
  }
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  Stop();
}

// Packages damaged on disk: the setup page's choice of one tells the user
// which file it could not take, and every window keeps the skin it wears,
// caption and frame.
TEST_F(SkinnedProgramTest, TheSetupPageRefusesADamagedSkinAndKeepsTheOneWorn) {
  StartSkinned();
  const std::string folder =
      SkinsFolder({{"mxskin15.skn", CutShort("mxskin15.skn")}, {"mxskin60.skn", {0, 0, 0, 1}}});
  app::fOutfitSpec->SetSkinFolder(folder);
  FrmMain->Spectrum1->Click();
  ASSERT_TRUE(AwaitFrame(app::fOutfitSpec));
  vcl::TRadioGroup* choice = app::fOutfitSpec->rg_skin;
  skin::TSkinData& data = SkinData();

  ClickOn(choice->Buttons(0));
  const Theme& worn = ThemeOf("mxskin11.SKN");
  ASSERT_EQ(choice->ItemIndex(), 0);
  ASSERT_EQ(data.Skin().SkinName, worn.name);
  ASSERT_TRUE(messages_.empty()) << messages_.front();
  skin::SkinManager()->Tick();

  struct Case {
    const char* what;
    int index;
    const char* file;
  };
  for (const Case& c :
       {Case{"cut short", 2, "mxskin15.skn"}, Case{"4 bytes announcing 16 MiB", 3, "mxskin60.skn"}}) {
    SCOPED_TRACE(c.what);
    messages_.clear();
    ClickOn(choice->Buttons(c.index));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(folder + c.file), std::string::npos) << messages_[0];
    EXPECT_EQ(choice->ItemIndex(), 0);
    EXPECT_FALSE(data.NotLoaded());
    EXPECT_EQ(data.SkinFile(), folder + "mxskin11.SKN");
    EXPECT_EQ(data.Skin().SkinName, worn.name);
    std::vector<SkinProbe> probes = FrameProbes(FrmMain, worn);
    std::vector<SkinProbe> dialog = FrameProbes(app::fOutfitSpec, worn);
    probes.insert(probes.end(), dialog.begin(), dialog.end());
    ExpectProbes(probes);
  }
  Stop();
}

// The skin choice stored by the last run names a file damaged since: start-up
// says which file, and the windows wear the skin the program stores.
TEST_F(SkinnedProgramTest, AStoredSkinChoiceOfADamagedFileLeavesTheStoredSkin) {
  app::WriteInteger("Skin", 2);
  const std::string folder = SkinsFolder({{"mxskin15.skn", CutShort("mxskin15.skn")}});
  app::ShowStartupWindow();
  app::CreateForms();
  ASSERT_NE(app::fOutfitSpec, nullptr);
  app::fOutfitSpec->SetSkinFolder(folder);
  FrmMain->Show();
  ASSERT_TRUE(PumpUntil([] { return FrmMain->StartupDone(); }));
  FrmMain->SetBounds(0, 0, 1100, 760);
  ASSERT_TRUE(AwaitFrame(FrmMain)) << "the main window was not skinned";

  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find(folder + "mxskin15.skn"), std::string::npos) << messages_[0];
  const Theme& stored = ThemeOf("default.skn");
  EXPECT_FALSE(SkinData().NotLoaded());
  EXPECT_EQ(SkinData().Skin().SkinName, stored.name);
  ExpectProbes(FrameProbes(FrmMain, stored));
  Stop();
}

}  // namespace
