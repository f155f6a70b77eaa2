// The skin data component and the skin manager: defaults, the stored package
// and skin files (good, missing, older, damaged, without a description), the
// optional entry points, which windows get skinned, the scheduled actions,
// and the component going away while its windows are skinned.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/kernel/Modules.h"
#include "platform/user/MessageBox.h"
#include "platform/user/UserModule.h"
#include "platform/vcl/TypInfo.h"
#include "skin/SkinFormFixture.h"
#include "support/TempDir.h"

using namespace skin;
using namespace skin_test;

namespace {

class TPreviewForm : public vcl::TForm {
  VCL_DECLARE_CLASS(TPreviewForm, vcl::TForm)
 public:
  using vcl::TForm::TForm;
};
VCL_IMPLEMENT_CLASS(TPreviewForm)

class SkinDataTest : public SkinScreenTest {
 protected:
  // The script's lambda captures this, so it is cleared before the base teardown; otherwise a
  // dialog shown later would still reach this fixture's counters.
  void TearDown() override {
    plat::SetDialogScript(nullptr);
    SkinScreenTest::TearDown();
  }
  // The ofstream is a temporary, so it is flushed and closed at the end of the statement, before
  // the returned path is handed to SetSkinFile.
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_.File(name);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Counts the message boxes shown, answering each.
  int* CountMessages() {
    // Every dialog gets a default answer so none waits for input, but only message boxes are
    // counted, and the last text is kept for comparing with kOlderSkinText.
    plat::SetDialogScript([this](const plat::DialogRequest& r) -> std::optional<plat::DialogAnswer> {
      if (r.kind == plat::DialogKind::MessageBox) {
        ++messages_;
        last_message_ = r.text;
      }
      return plat::DialogAnswer{};
    });
    // A pointer rather than a count, so the test reads the live number after later calls.
    return &messages_;
  }

  // A folder of this run's own: another run or user may be testing beside it.
  testsupport::TempDir dir_;
  int messages_ = 0;
  std::string last_message_;
};

// Beyond the defaults, Loaded adjusts the control switches, and the skin manager's hook is
// installed.
TEST_F(SkinDataTest, DefaultsAndTheSwitchesLoadedSettles) {
  TSkinData data(nullptr);
  EXPECT_EQ(data.DisableTag(), 99);
  EXPECT_FALSE(data.SkinControls().Contains(xcMenuItem));
  EXPECT_FALSE(data.SkinControls().Contains(xcFastReport));
  EXPECT_TRUE(data.SkinControls().Contains(xcSystemMenu));
  EXPECT_EQ(data.Options(), (TSkinOptions{xoPreview, xoToolbarBK}));
  ASSERT_EQ(data.Skin3rd()->Count(), 116);
  EXPECT_EQ(data.Skin3rd()->Strings(0), "TPngBitBtn=pngbitbtn");
  EXPECT_EQ(data.Skin3rd()->Strings(3), "TTBXDockablePanel=Panel");
  EXPECT_EQ(data.Skin3rd()->Strings(115), "TOVCDBNUMERICFIELD=Edit");
  // The Version property ignores writes: setting "1.0" still reads back the fixed version string.
  vcl::SetStrProp(&data, "Version", "1.0");
  EXPECT_EQ(vcl::GetStrProp(&data, "Version"), "3.94.01.25");
  EXPECT_TRUE(data.NotLoaded());

  struct Case {
    TSkinControlTypes before;
    bool menu_item, system_menu;
  };
  // With xcMainMenu present, Loaded drops xcMenuItem and keeps xcSystemMenu; without it,
  // xcMenuItem stays and xcSystemMenu is removed.
  for (const Case& c : {Case{{xcMainMenu, xcMenuItem, xcSystemMenu}, false, true},
                        Case{{xcMenuItem, xcSystemMenu}, true, false}}) {
    TSkinData d(nullptr);
    d.SetSkinControls(c.before);
    d.Loaded();
    EXPECT_EQ(d.SkinControls().Contains(xcMenuItem), c.menu_item);
    EXPECT_EQ(d.SkinControls().Contains(xcSystemMenu), c.system_menu);
  }
  // Only one hook, however many main components load.
  EXPECT_TRUE(SkinManager()->HookInstalled());
}

// The stored form is a 4-byte length in host order, then that many package bytes; only a package
// that reads, decompresses and has its description counts as loaded.
TEST_F(SkinDataTest, TheStoredPackageIsTrustedOnlyAsFarAsItsBytes) {
  const std::vector<uint8_t> good = TestSkinPackage();
  struct Case {
    const char* name;
    std::vector<uint8_t> stored;
    bool loaded;
  };
  // For example, a length of 1000 ahead of 10 bytes is the "length past the bytes" case, which
  // must fail rather than read beyond the stream.
  auto with_length = [](uint32_t n, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out(4);
    memcpy(out.data(), &n, 4);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
  };
  TestSkinOptions no_description;
  no_description.with_description = false;
  const Case cases[] = {
      {"good", with_length(static_cast<uint32_t>(good.size()), good), true},
      {"empty", with_length(0, {}), false},
      {"length past the bytes", with_length(1000, std::vector<uint8_t>(10, 1)), false},
      {"no description",
       with_length(static_cast<uint32_t>(TestSkinPackage(no_description).size()),
                   TestSkinPackage(no_description)),
       false},
      {"damaged", with_length(200, std::vector<uint8_t>(200, 0xA5)), false},
  };
  for (const Case& c : cases) {
    TSkinData data(nullptr);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(c.stored.data(), static_cast<int64_t>(c.stored.size()));
    stream.SetPosition(0);
    data.ReadSkinStream(stream);
    EXPECT_EQ(!data.NotLoaded(), c.loaded) << c.name;
    // Good or bad, the whole stored value is consumed, leaving the stream at its end.
    EXPECT_EQ(stream.Position(), stream.Size()) << c.name;
    // Active is asked for before Loaded, but it only holds when the package loaded.
    data.SetActive(true);
    data.Loaded();
    EXPECT_EQ(data.Active(), c.loaded) << c.name;
    if (!c.loaded) continue;
    // Written back the same way.
    vcl::TMemoryStream out;
    // Written back byte for byte, length prefix included, so a stored skin survives a save
    // unchanged.
    data.WriteSkinStream(out);
    ASSERT_EQ(out.Size(), static_cast<int64_t>(c.stored.size()));
    EXPECT_EQ(memcmp(out.Memory(), c.stored.data(), c.stored.size()), 0);
  }
  EXPECT_EQ(SkinManager()->TimerRunning(), false);  // nothing shown yet: no timer
}

// A file read replaces the stored skin, a missing one unloads quietly, and an older one is refused
// with a message.
TEST_F(SkinDataTest, SkinFilesLoadRefreshOrStaySilent) {
  int* messages = CountMessages();
  data_ = NewSkinData(TestSkinPackage());
  vcl::TForm* form = NewSizeableForm();
  ShowAndSkin(form);
  ASSERT_NE(SkinOf(form), nullptr);
  int changed = 0;
  data_->OnSkinChanged = [&changed](vcl::TObject*) { ++changed; };

  TestSkinOptions wide;
  // Because the first of equal keys counts, this beats LeftFrame=2: left.bmp is 8 wide, so two
  // frames give 4 each and one frame gives 8.
  wide.personality = "LeftFrame=1\n";  // left border 8 wide
  data_->SetSkinFile(WriteFile("wide.skn", TestSkinPackage(wide)));
  EXPECT_FALSE(data_->NotLoaded());
  // The load only schedules an action; Tick applies it, fires OnSkinChanged once, and clears
  // CurrentSkinData.
  EXPECT_EQ(SkinManager()->PendingAction(), 3);
  SkinManager()->Tick();
  Pump();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(SkinOf(form)->BorderLeft(), 8);
  EXPECT_EQ(SkinManager()->CurrentSkinData(), nullptr);

  // A missing file leaves no message, forms already skinned keep their look, and forms shown
  // afterwards are not skinned because nothing is loaded.
  data_->SetSkinFile(dir_.File("missing.skn"));
  EXPECT_TRUE(data_->NotLoaded());
  EXPECT_EQ(*messages, 0);
  EXPECT_EQ(SkinOf(form)->BorderLeft(), 8);  // the old look stays
  vcl::TForm* later = NewSizeableForm();
  ShowAndSkin(later);
  EXPECT_EQ(SkinOf(later), nullptr);

  // A container built with 19999 is taken as older: one message box, and the component stays
  // unloaded.
  std::vector<uint8_t> older = skinpack::LzhCompress(Container({{"skin.ini", "[Personality]\n"}}, 19999));
  data_->SetSkinFile(WriteFile("older.skn", older));
  EXPECT_EQ(*messages, 1);
  EXPECT_EQ(last_message_, kOlderSkinText);
  EXPECT_TRUE(data_->NotLoaded());
}

// A new skin is applied a moment after it is read; until then, and until the
// frame is painted again, a press on a caption button still finds its button,
// not a bare caption (which the window manager takes as the start of a move).
TEST_F(SkinDataTest, CaptionButtonsAnswerWhileANewSkinIsApplied) {
  data_ = NewSkinData(TestSkinPackage());
  vcl::TForm* form = NewSizeableForm();
  ShowAndSkin(form);
  ASSERT_NE(SkinOf(form), nullptr);
  // Screen coordinates are made from the window's top-left, as WM_NCHITTEST expects them.
  const auto hit = [form](int x, int y) {
    plat::RECT r{};
    plat::GetWindowRect(form->Handle(), &r);
    return plat::SendMessageA(form->Handle(), plat::WM_NCHITTEST, 0, plat::MAKELPARAM(r.left + x, r.top + y));
  };
  // The boxes of the 640-wide form: close, maximise, minimise.
  const std::pair<int, plat::LRESULT> boxes[] = {
      {626, plat::HTCLOSE}, {608, plat::HTMAXBUTTON}, {590, plat::HTMINBUTTON}};
  // The buttons are placed from the right edge: close at Xcoord 22 spans 618 to 633 on a 640-wide
  // form, so 626 is inside it, as 608 and 590 are for 40 and 58; y 10 lies within 4 to 17 of the
  // 14-high buttons.
  for (auto [x, box] : boxes) ASSERT_EQ(hit(x, 10), box) << x;
  data_->SetSkinFile(WriteFile("again.skn", TestSkinPackage()));
  ASSERT_EQ(SkinManager()->PendingAction(), 3);
  for (auto [x, box] : boxes) EXPECT_EQ(hit(x, 10), box) << "read, not yet applied: " << x;
  SkinManager()->Tick();
  for (auto [x, box] : boxes) EXPECT_EQ(hit(x, 10), box) << "applied, not yet painted: " << x;
  Pump();
  for (auto [x, box] : boxes) EXPECT_EQ(hit(x, 10), box) << "painted: " << x;
}

// USER32.DLL is registered with no entry points, so binding finds none: Loaded drops xcScrollbar
// and the wrappers do nothing or return false.
TEST_F(SkinDataTest, WithoutTheScrollBarEntryPointScrollBarsAreNotSkinned) {
  plat::RegisterBuiltinModule("USER32.DLL", {});
  BindSkinEntryPoints();
  TSkinData bare(nullptr);
  bare.Loaded();
  EXPECT_FALSE(bare.SkinControls().Contains(xcScrollbar));
  SkinTrackMouseLeave(nullptr);  // does nothing
  EXPECT_FALSE(SkinScrollBarInfo(nullptr, 0, nullptr));
  // With the full user module bound again, a new component keeps xcScrollbar.
  plat::RegisterUserModule();
  BindSkinEntryPoints();
  TSkinData bound(nullptr);
  bound.Loaded();
  EXPECT_TRUE(bound.SkinControls().Contains(xcScrollbar));
  EXPECT_NE(SkinGetComboBoxInfo(), nullptr);
}

// The same fixture under its own suite name, for the manager's tests.
class SkinManageTest : public SkinDataTest {};

// State goes from 0 to 1 once a form is skinned; tag, size, class and the OnFormSkin handler each
// decide a case.
TEST_F(SkinManageTest, DecidesWhichWindowsAreSkinned) {
  data_ = NewSkinData(TestSkinPackage());
  TSkinManage& m = *SkinManager();
  EXPECT_EQ(m.State(), 0);
  EXPECT_FALSE(m.TimerRunning());
  std::vector<std::string> asked;

  struct Case {
    const char* name;
    std::function<vcl::TForm*()> make;
    bool skinned;
  };
  const Case cases[] = {
      {"plain form", [this] { return NewSizeableForm(); }, true},
      {"tag 99",
       [this] {
         vcl::TForm* f = NewSizeableForm();
         f->SetTag(99);
         return f;
       },
       false},
      {"zero size", [this] { return NewSizeableForm(0, 0); }, false},
      {"preview class",
       [] {
         auto* f = new TPreviewForm(vcl::Application);
         f->SetBounds(10, 10, 200, 100);
         return f;
       },
       true},
  };
  data_->SetDisableTag(5);  // the manager's test is the fixed 99
  for (const Case& c : cases) {
    vcl::TForm* f = c.make();
    ShowAndSkin(f);
    EXPECT_EQ(SkinOf(f) != nullptr, c.skinned) << c.name;
    if (SkinOf(f)) {
      // A skinned window answers SKM_ISSKINNED with 1, and SkinForm on an already skinned handle
      // returns false instead of adding a second skin.
      EXPECT_EQ(plat::SendMessageA(f->Handle(), SKM_ISSKINNED, 0, 0), 1);
      EXPECT_FALSE(m.SkinForm(f->Handle())) << "a second skin for " << c.name;
    }
  }
  EXPECT_EQ(m.State(), 1);

  // With xoPreview gone, a TPreviewForm is no longer skinned, while the same class was skinned
  // above.
  data_->SetOptions(TSkinOptions{xoToolbarBK});
  auto* preview = new TPreviewForm(vcl::Application);
  preview->SetBounds(10, 10, 200, 100);
  ShowAndSkin(preview);
  EXPECT_EQ(SkinOf(preview), nullptr);

  // The handler gets the class name; setting do_skin to false refuses the form, and the single
  // entry shows it ran once, for this form only.
  data_->OnFormSkin = [&asked](vcl::TObject*, const std::string& name, bool& do_skin) {
    asked.push_back(name);
    do_skin = name != "TForm";
  };
  data_->SetOptions(TSkinOptions{xoPreview});
  vcl::TForm* refused = NewSizeableForm();
  ShowAndSkin(refused);
  EXPECT_EQ(SkinOf(refused), nullptr);
  EXPECT_EQ(asked, std::vector<std::string>{"TForm"});
}

TEST_F(SkinManageTest, OnlyTheLastScheduledActionRuns) {
  data_ = NewSkinData(TestSkinPackage());
  std::vector<vcl::TForm*> forms;
  for (int i = 0; i < 3; ++i) {
    forms.push_back(NewSizeableForm(300 + 10 * i, 200));
    ShowAndSkin(forms.back());
  }
  TSkinManage& m = *SkinManager();
  ASSERT_EQ(m.FormCount(), 3);
  int changed = 0;
  data_->OnSkinChanged = [&changed](vcl::TObject*) { ++changed; };

  // Two changes before a Tick leave only the last one pending, so the skin is reapplied once and
  // no form is lost.
  data_->SetActive(false);
  data_->SetActive(true);
  EXPECT_EQ(m.PendingAction(), 1);
  EXPECT_TRUE(m.TimerRunning());
  m.Tick();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(m.FormCount(), 3);
  EXPECT_EQ(m.CurrentSkinData(), nullptr);

  // Unskin all: every window back to its own frame with its client area.
  std::vector<int> clients;
  // Client sizes are packed as width * 10000 + height, so one compare covers both; a 292 x 174
  // client packs as 2920174.
  for (vcl::TForm* f : forms) clients.push_back(f->ClientWidth() * 10000 + f->ClientHeight());
  data_->SetActive(false);
  m.Tick();
  Pump();
  // Unskinning every window releases them all but leaves the hook in place for forms shown later.
  EXPECT_EQ(m.FormCount(), 0);
  EXPECT_TRUE(m.HookInstalled());
  for (size_t i = 0; i < forms.size(); ++i) {
    EXPECT_EQ(forms[i]->ClientWidth() * 10000 + forms[i]->ClientHeight(), clients[i]);
    EXPECT_NE(plat::SendMessageA(forms[i]->Handle(), SKM_ISSKINNED, 0, 0), 1);
  }
}

// Destroying the component with an action still pending must leave the manager with no reference
// to it and no timer.
TEST_F(SkinManageTest, TheComponentGoesWhileItsWindowsAreSkinned) {
  data_ = NewSkinData(TestSkinPackage());
  vcl::TForm* form = NewSizeableForm();
  ShowAndSkin(form);
  ASSERT_NE(SkinOf(form), nullptr);
  const int client_width = form->ClientWidth();
  data_->SetActive(false);  // an action of it is pending
  data_.reset();
  TSkinManage& m = *SkinManager();
  EXPECT_EQ(m.MainSkinData(), nullptr);
  EXPECT_EQ(m.CurrentSkinData(), nullptr);
  EXPECT_FALSE(m.TimerRunning());
  EXPECT_EQ(m.FormCount(), 0);
  // The form's client area is unchanged by losing its skin.
  EXPECT_EQ(form->ClientWidth(), client_width);
  // A full non-client paint now draws the platform's own frame and must not reach the freed skin.
  plat::SendMessageA(form->Handle(), plat::WM_NCPAINT, 1, 0);  // its own frame again
  vcl::TForm* later = NewSizeableForm();
  ShowAndSkin(later);
  EXPECT_EQ(SkinOf(later), nullptr);
  // A Tick with nothing left to act on returns without effect.
  m.Tick();  // nothing left to act on
}

}  // namespace
