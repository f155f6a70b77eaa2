// The information windows, the Info menu's shell links and the help page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "app/InfoForm.h"
#include "app/InfoLinks.h"
#include "app/VstForm.h"
#include "platform/kernel/Files.h"
#include "platform/shell/ShellExecute.h"
#include "platform/user/Geometry.h"
#include "platform/vcl/Menus.h"

namespace {

namespace fs = std::filesystem;
using app::FrmMain;
using Args = std::vector<std::string>;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class InfoWindowsTest : public mainwindow::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Each stub is a shell script that exits 0 at once, so a link that does launch finds this
    // harmless program in the bin folder that path_ puts in PATH.
    for (const char* program : {"xdg-open", "pavucontrol"}) {
      const std::string path = Bin(program);
      fs::create_directories(fs::path(path).parent_path());
      // Without the execute bits, a launch through PATH would not run the stub.
      std::ofstream(path) << "#!/bin/sh\nexit 0\n";
      ::chmod(path.c_str(), 0755);
    }
    // Every shell request is recorded in calls_, so the test can count the requests per link and
    // compare their fields.
    plat::SetShellSink([this](const plat::ShellCall& call) { calls_.push_back(call); });
  }
  // The sink is cleared before the base teardown, so no later shell request reaches a lambda that
  // holds this fixture.
  void TearDown() override {
    plat::SetShellSink({});
    MainWindowTest::TearDown();
  }
  // For example, Bin("xdg-open") is the temp folder's bin/xdg-open, the same path the expected
  // argv in the test names.
  std::string Bin(const std::string& name) const { return temp_.File("bin") + "/" + name; }

  // PATH is set as the fixture is built, so it is in place before SetUp writes the stubs and stays
  // until the fixture is destroyed.
  testsupport::ScopedEnv path_{"PATH", temp_.File("bin")};
  std::vector<plat::ShellCall> calls_;
};

// The test checks the information window's fixed texts, the short-key and plug-in dialogs, and
// then each menu item or label that opens an address.
TEST_F(InfoWindowsTest, WindowsOpenAndCloseAndEachLinkIsOneShellOpen) {
  Start();
  ASSERT_NE(app::FrmInfo, nullptr);
  ASSERT_NE(app::fVst, nullptr);
  ASSERT_NE(app::Form1, nullptr);
  app::TFrmInfo* info = app::FrmInfo;
  EXPECT_EQ(info->Caption(), "Programm Info");
  EXPECT_EQ(info->StatusBar1->Panels()->Items(0)->Text(), "Sonavex  ");
  EXPECT_EQ(info->StatusBar2->Panels()->Items(0)->Text(), "pro Lab   ");
  EXPECT_GT(info->Image1->Picture()->Width(), 0) << "the window's picture";
  EXPECT_FALSE(info->Visible()) << "start-up closed the information window";

  // About shows the one information window, and only brings it forward when it is open.
  for (int i = 0; i < 2; ++i) {
    // The second pass clicks while the window is already open, so the window must stay shown and
    // the global must still be the same object.
    FrmMain->About1->Click();
    EXPECT_TRUE(info->Visible());
    EXPECT_EQ(app::FrmInfo, info);
  }
  info->Button1->Click();
  EXPECT_FALSE(info->Visible());

  // The short-key list, its text as the user reads it.
  const std::vector<std::string> keys = {"Short Key's",
                                         "",
                                         "F1 = 1/3 Octave",
                                         "F2 = 1/6 Octave",
                                         "F3 = 1/12 Octave",
                                         "F4 = 1/24 Octave",
                                         "F5 = FFT 2048",
                                         "F6 = FFT 4096",
                                         "",
                                         "F7 = Nordic N9",
                                         "F8 = DIN 45406 ",
                                         "F9 = BBC",
                                         "F10 = EBU",
                                         "F11 =  dB Full Scale",
                                         "",
                                         "Space = Start or Stops the Line In displaying",
                                         "Delete = Reset of all max values(Level, Corre)",
                                         "",
                                         "NUMBER PAD 1 = DispayDriver 1 & 2",
                                         "NUMBER PAD 2 = DispayDriver 3 & 4",
                                         "NUMBER PAD 3 = DispayDriver 5 & 6",
                                         "NUMBER PAD 4 = DispayDriver 7 & 8",
                                         "",
                                         "NUMBER PAD + = Fullscreen",
                                         "NUMBER PAD - = Normal screen"};
  // The lines are copied inside the modal callback, while the dialog is up, before its button
  // closes it.
  std::vector<std::string> shown;
  EXPECT_TRUE(mainwindow::WhileModal(
      app::Form1, [] { FrmMain->H1->Click(); },
      [&] {
        for (int i = 0; i < app::Form1->Memo1->Lines()->Count(); ++i)
          shown.push_back(app::Form1->Memo1->Lines()->Strings(i));
        app::Form1->Button1->Click();
      }));
  EXPECT_EQ(shown, keys);
  EXPECT_EQ(app::Form1->Caption(), "Short Keys");
  EXPECT_FALSE(app::Form1->Visible());

  // Without the plug-in host's key the plug-in switch only tells how to install it.
  EXPECT_TRUE(mainwindow::WhileModal(
      app::fVst, [] { FrmMain->btn_run->Click(); }, [] { app::fVst->Button2->Click(); }));
  // The dialog's caption is read after it has closed, so it has to outlive the modal run.
  EXPECT_EQ(app::fVst->Caption(), "VST Plugin Information");
  EXPECT_FALSE(app::fVst->Visible());
  EXPECT_EQ(FrmMain->btn_run->Caption(), "VST Plugin On");
  // No shell request may come from the plug-in switch, since it only shows the dialog.
  EXPECT_TRUE(calls_.empty());

  // Each row pairs a click with the argv its single open must carry. Only the help link also fixes
  // the working directory.
  struct Link {
    const char* what;
    std::function<void()> click;
    Args argv;
    std::string cwd;  // empty: any
  };
  const std::string help = plat::GetProgramFolder() + "Help";
  const Link links[] = {
      {"help", [] { FrmMain->HelpFile1->Click(); }, {Bin("xdg-open"), help + "/Sonavex pro.html"}, help},
      {"mixer", [] { FrmMain->StandardMixer1->Click(); }, {Bin("pavucontrol")}, ""},
      {"contact", [] { FrmMain->ContacttoVantorel1->Click(); }, {Bin("xdg-open"), app::kMakerMail}, ""},
      {"home page", [] { FrmMain->HomepageVantorel1->Click(); }, {Bin("xdg-open"), app::kMakerHomePage}, ""},
      {"workshop", [] { FrmMain->Label20->Click(); }, {Bin("xdg-open"), app::kWorkshopPage}, ""},
      {"web label", [info] { info->MMLabel3->Click(); }, {Bin("xdg-open"), app::kMakerWebPage}, ""},
      {"mail label", [info] { info->MMLabel7->Click(); }, {Bin("xdg-open"), app::kMakerMail}, ""},
  };
  // calls_ is emptied before each click, so the count covers this link alone. ASSERT stops at the
  // first link that makes no request or several.
  for (const Link& link : links) {
    calls_.clear();
    link.click();
    ASSERT_EQ(calls_.size(), 1u) << link.what;
    const plat::ShellCall& call = calls_[0];
    EXPECT_EQ(call.verb, "open") << link.what;
    EXPECT_EQ(call.parameters, "") << link.what;
    EXPECT_EQ(call.directory, "") << link.what;
    EXPECT_EQ(call.show, plat::SW_SHOWNORMAL) << link.what;
    EXPECT_EQ(call.argv, link.argv) << link.what;
    if (!link.cwd.empty()) {
      EXPECT_EQ(fs::path(call.current_directory), fs::path(link.cwd)) << link.what;
    }
  }
  // The help page leaves its folder current.
  EXPECT_EQ(fs::current_path(), fs::path(help));
  EXPECT_EQ(FrmMain->Label20->Parent(), FrmMain->PanAverage);
  EXPECT_EQ(FrmMain->Label20->Caption(), "Get help from the workshop");
  // gtest builds the streamed message only on failure, so front() is never called on an empty
  // list.
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// The page is in "Help" beside the program; every link on it leads somewhere:
// its own anchors, files beside it, or the addresses the program opens.
TEST(HelpPage, ExistsBesideTheProgramAndItsLinksResolve) {
  // The page is read from the program's folder, not from the source tree, so the test checks what
  // is installed beside the program.
  const std::string folder = plat::GetProgramFolder() + app::kHelpFolder;
  const std::string page = folder + "/" + app::kHelpPage;
  ASSERT_TRUE(fs::is_regular_file(page)) << page;
  const std::string html = ReadAll(page);
  std::set<std::string> ids;
  // The leading \s keeps attributes such as data-id="x" out of the set, because there '-' comes
  // before id.
  const std::regex id_pattern(R"re(\sid="([^"]+)")re");
  for (std::sregex_iterator it(html.begin(), html.end(), id_pattern), end; it != end; ++it) {
    // A false second from insert means the id was already in the set, so the page defines it
    // twice.
    EXPECT_TRUE(ids.insert((*it)[1]).second) << "id " << (*it)[1] << " twice";
  }
  const std::set<std::string> addresses = {app::kMakerMail, app::kMakerWebPage, app::kMakerHomePage,
                                           app::kWorkshopPage};
  const std::regex href_pattern(R"re(href="([^"]*)")re");
  int links = 0;
  // links counts every href, including external addresses and plain file links, for the lower
  // bound at the end.
  for (std::sregex_iterator it(html.begin(), html.end(), href_pattern), end; it != end; ++it, ++links) {
    const std::string href = (*it)[1];
    // rfind with position 0 only tests the prefix. Any https or mailto link must be one of the
    // program's four addresses.
    if (href.rfind("https:", 0) == 0 || href.rfind("mailto:", 0) == 0) {
      EXPECT_TRUE(addresses.count(href)) << href << " is none of the program's addresses";
      continue;
    }
    // "a.html#x" splits into the file "a.html" and the anchor "x". "#top" gives an empty file.
    // With no '#', substr(0, npos) is the whole href.
    const size_t hash = href.find('#');
    const std::string file = href.substr(0, hash);
    if (!file.empty()) {
      EXPECT_TRUE(fs::is_regular_file(folder + "/" + file)) << href;
    }
    // Anchors are checked only against this page's ids: for a bare "#x", or for a link to the page
    // itself. Anchors into other files are not looked up.
    if (hash != std::string::npos && (file.empty() || file == app::kHelpPage)) {
      EXPECT_TRUE(ids.count(href.substr(hash + 1))) << href;
    }
  }
  // At least 11 hrefs must be found, so a page that lost its links fails the test.
  EXPECT_GT(links, 10);
}

}  // namespace
