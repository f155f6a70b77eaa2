// Project files and the registry values kept with them: the keys pinned to
// the window's layout, a restart that restores what the user set, hostile
// files, a failing save on close, a save killed half-way, and the default
// project the program ships.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/AppForms.h"
#include "app/MainForm.h"
#include "app/MainWindowFixture.h"
#include "app/Projects.h"
#include "app/Settings.h"
#include "app/SpectrumOutfit.h"
#include "controls/MMLEDSpin.h"
#include "files/MMWRec.h"
#include "files/WaveFixtures.h"
#include "platform/backend/SdlBackend.h"
#include "platform/kernel/ByteOrder.h"
#include "platform/mm/WaveDevices.h"
#include "platform/registry/Registry.h"
#include "platform/user/Hooks.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/TypInfo.h"
#include "support/ChildProcess.h"
#include "support/FileReplacements.h"
#include "support/PumpUntil.h"
#include "support/SmallVolume.h"
#include "support/TempDir.h"
#include "support/XvfbScreen.h"

namespace {

using app::FrmMain;
using mainwindow::Pump;
namespace fs = std::filesystem;

constexpr const char* kKillChildEnv = "QUELLIX_TEST_SAVE_LOOP";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string Index(const char* name) {
  for (int i = 0; i < FrmMain->ComponentCount(); ++i)
    if (FrmMain->Components(i)->Name() == name) return std::to_string(i);
  ADD_FAILURE() << name << " is not on the main window";
  return "?";
}

// The outfit dialogs a project keeps values of, those the program has.
std::vector<vcl::TCustomForm*> Dialogs() {
  std::vector<vcl::TCustomForm*> found;
  for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
    vcl::TCustomForm* form = vcl::Screen->Forms(i);
    if (form->Name() == "fOutfitSpec" || form->Name() == "fOutfitL") found.push_back(form);
  }
  return found;
}

// Every setting a project or the registry keeps, by a readable name, as text.
std::map<std::string, std::string> Settings() {
  std::map<std::string, std::string> all;
  app::TFrmMain* w = FrmMain;
  for (int i = 0; i < w->ComponentCount(); ++i) {
    vcl::TComponent* c = w->Components(i);
    if (auto* led = dynamic_cast<controls::TMMLEDSpin*>(c)) all[c->Name()] = std::to_string(led->Value());
    if (auto* spin = dynamic_cast<controls::TMMSpinButton*>(c))
      all[c->Name()] = std::to_string(spin->Value());
    if (auto* check = dynamic_cast<vcl::TCheckBox*>(c)) all[c->Name()] = check->Checked() ? "1" : "0";
    if (auto* button = dynamic_cast<controls::TMMColorButton*>(c))
      all[c->Name()] = std::to_string(button->Value());
    if (auto* edit = dynamic_cast<controls::TMMNumberEdit*>(c)) all[c->Name()] = edit->Text();
  }
  for (auto* group : {w->rg_octave, w->rg_filter, w->rg_zoom})
    all[group->Name()] = std::to_string(group->ItemIndex());
  for (auto* item : {w->DisplayRMSLevelMeter1, w->DisplayNote1, w->DisplayCorrelationMeter1})
    all[item->Name()] = item->Checked() ? "1" : "0";
  all["MMWaveIn1.DeviceID"] = std::to_string(w->MMWaveIn1->DeviceID());
  all["MMWaveOut1.DeviceID"] = std::to_string(w->MMWaveOut1->DeviceID());
  all["wavRecorder.DeviceID"] = std::to_string(w->wavRecorder->DeviceID());
  for (size_t i = 0; i < w->BinSlotFiles.size(); ++i)
    all["BinSlotFiles" + std::to_string(i)] = w->BinSlotFiles[i];
  // The outfit dialogs' values, as far as the program has these dialogs.
  for (const vcl::TCustomForm* dialog : Dialogs()) {
    for (int i = 0; i < dialog->ComponentCount(); ++i) {
      vcl::TComponent* c = dialog->Components(i);
      const std::string name = dialog->Name() + "." + c->Name();
      if (vcl::IsPublishedProp(c, "ItemIndex"))
        all[name] = std::to_string(vcl::GetOrdProp(c, "ItemIndex"));
      else if (dynamic_cast<controls::TMMLEDSpin*>(c) || dynamic_cast<controls::TMMColorButton*>(c))
        all[name] = std::to_string(vcl::GetOrdProp(c, "Value"));
    }
  }
  return all;
}

// A value other than the current one, inside the control's range.
int Other(int value, int min, int max) { return value < max ? value + 1 : min; }

class SettingsTest : public mainwindow::MainWindowTest {
 protected:
  fs::path Projects() const { return app::ProjectsFolder(); }

  // Loads `text` as a project over a spin set to 40; messages_ then holds
  // what this load said.
  void LoadProjectText(const fs::path& file, const std::string& text) {
    WriteFile(file, text);
    FrmMain->MMLEDSpin19->SetValue(40);
    messages_.clear();
    FrmMain->LoadSettingsFile(file.string());
  }
};

// Projects key these controls by their place among the window's components:
// a change of the window's layout that moves one of them would load stored
// values into other controls, so it fails here until it is made on purpose.
TEST_F(SettingsTest, ProjectKeysPinTheIndexedControls) {
  struct Pinned {
    int index;
    const char* name;
    const char* kind;
  };
  const Pinned pinned[] = {
      {145, "CheckBox1", "TCheckBox"},         {146, "CheckBox2", "TCheckBox"},
      {147, "CheckBox5", "TCheckBox"},         {148, "CheckBox6", "TCheckBox"},
      {149, "ckbLeavePeak", "TCheckBox"},      {150, "cb_flat", "TCheckBox"},
      {156, "MMSpinButton1", "TMMSpinButton"}, {159, "MMSpinButton2", "TMMSpinButton"},
      {162, "MMSpinButton3", "TMMSpinButton"}, {165, "MMSpinButton4", "TMMSpinButton"},
      {169, "MMLEDSpin3", "TMMLEDSpin"},       {170, "MMLEDSpin19", "TMMLEDSpin"},
      {172, "sp_peaks", "TMMLEDSpin"},         {174, "spin_DecayA", "TMMLEDSpin"},
      {176, "MMLEDSpin2", "TMMLEDSpin"},       {220, "CheckBox8", "TCheckBox"},
      {222, "MMSpinButton7", "TMMSpinButton"}, {232, "SpinFreq1", "TMMLEDSpin"},
      {234, "MMSpinButton5", "TMMSpinButton"}, {236, "MMSpinButton6", "TMMSpinButton"},
      {239, "spLevel", "TMMSpinButton"},       {245, "freq1", "TMMLEDSpin"},
      {247, "MMLEDSpin5", "TMMLEDSpin"},       {249, "MMLEDSpin6", "TMMLEDSpin"},
      {251, "MMLEDSpin7", "TMMLEDSpin"},       {253, "MMLEDSpin8", "TMMLEDSpin"},
      {255, "MMLEDSpin9", "TMMLEDSpin"},       {257, "MMLEDSpin10", "TMMLEDSpin"},
      {259, "MMLEDSpin11", "TMMLEDSpin"},      {261, "MMLEDSpin12", "TMMLEDSpin"},
      {263, "MMLEDSpin13", "TMMLEDSpin"},      {265, "MMLEDSpin14", "TMMLEDSpin"},
      {267, "MMLEDSpin15", "TMMLEDSpin"},      {271, "MMLEDSpin16", "TMMLEDSpin"},
      {278, "MMLEDSpin17", "TMMLEDSpin"},      {279, "CheckBox9", "TCheckBox"},
      {280, "CheckBox10", "TCheckBox"},        {281, "CheckBox11", "TCheckBox"},
  };
  app::CreateForms();
  std::vector<std::string> live, expected;
  for (int i = 0; i < FrmMain->ComponentCount(); ++i) {
    vcl::TComponent* c = FrmMain->Components(i);
    const std::string kind = c->ClassName();
    if (kind == "TCheckBox" || kind == "TMMSpinButton" || kind == "TMMLEDSpin")
      live.push_back(std::to_string(i) + " " + c->Name() + " " + kind);
  }
  for (const Pinned& p : pinned) expected.push_back(std::to_string(p.index) + " " + p.name + " " + p.kind);
  EXPECT_EQ(live, expected);
}

// What the user sets survives the program's end and the next start.
TEST_F(SettingsTest, RestartRestoresEverySetting) {
  Start();
  app::TFrmMain* w = FrmMain;
  for (int i = 0; i < w->ComponentCount(); ++i) {
    vcl::TComponent* c = w->Components(i);
    if (auto* led = dynamic_cast<controls::TMMLEDSpin*>(c)) {
      led->SetValue(Other(led->Value(), led->MinValue(), led->MaxValue()));
    } else if (auto* spin = dynamic_cast<controls::TMMSpinButton*>(c)) {
      spin->SetValue(Other(spin->Value(), spin->MinValue(), spin->MaxValue()));
    } else if (auto* check = dynamic_cast<vcl::TCheckBox*>(c)) {
      check->SetChecked(!check->Checked());
    }
  }
  // Choices first: the meters' ballistics choice brings its own overload points.
  ASSERT_EQ(Dialogs().size(), 2u) << "the program has both outfit dialogs";
  for (vcl::TCustomForm* dialog : Dialogs()) {
    for (int i = 0; i < dialog->ComponentCount(); ++i) {
      vcl::TComponent* c = dialog->Components(i);
      if (auto* group = dynamic_cast<vcl::TRadioGroup*>(c))
        group->SetItemIndex(Other(group->ItemIndex(), 0, group->Items()->Count() - 1));
    }
    for (int i = 0; i < dialog->ComponentCount(); ++i) {
      vcl::TComponent* c = dialog->Components(i);
      if (auto* led = dynamic_cast<controls::TMMLEDSpin*>(c))
        led->SetValue(Other(led->Value(), led->MinValue(), led->MaxValue()));
      // The spectrum's own background colour is the outfit dialog's, not the project's.
      if (auto* button = dynamic_cast<controls::TMMColorButton*>(c); button && c->Name() != "MMColorButton11")
        button->SetValue(0x123456 + i);
    }
  }
  w->rg_filter->SetItemIndex(2);
  w->ne_start2->SetValue(300);
  w->ne_end3->SetValue(2500);
  w->rg_zoom->SetItemIndex(1);
  w->rg_octave->SetItemIndex(1);
  for (auto* slot : {w->cb_F1, w->cb_F4, w->cb_F6}) slot->SetValue(slot->Value() ^ 0x00FF00);
  w->DisplayRMSLevelMeter1->SetChecked(!w->DisplayRMSLevelMeter1->Checked());
  w->DisplayNote1->SetChecked(!w->DisplayNote1->Checked());
  w->DisplayCorrelationMeter1->SetChecked(!w->DisplayCorrelationMeter1->Checked());
  w->BinSlotFiles = {"/data/one.sav", "", "C:\\old\\three.sav", ""};
  w->MMWaveIn1->Close();
  w->MMWaveIn1->SetDeviceID(0);
  w->wavRecorder->SetDeviceID(0);
  const auto before = Settings();
  Stop();

  Start();
  const auto after = Settings();
  for (const auto& [name, value] : before) EXPECT_EQ(after.at(name), value) << name;
  EXPECT_TRUE(FrmMain->MMWaveIn1->DeviceStarted());
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// The first start copies the shipped default project into the user's
// folder; loading it leaves the window as its description made it, so the
// first start runs the twelfth-octave analysis with the generator's level.
TEST_F(SettingsTest, FirstStartTakesTheShippedDefaultProject) {
  ASSERT_TRUE(fs::is_regular_file(app::ShippedDefaultProject())) << app::ShippedDefaultProject();
  ASSERT_FALSE(fs::exists(Projects()));
  Start();
  EXPECT_EQ(ReadFile(app::DefaultProjectPath()), ReadFile(app::ShippedDefaultProject()));
  app::TFrmMain* w = FrmMain;
  EXPECT_EQ(w->rg_octave->ItemIndex(), 2);
  EXPECT_FALSE(w->cb_flat->Checked());
  EXPECT_EQ(w->spLevel->Value(), 8122);
  EXPECT_EQ(w->SpinFreq1->Value(), 1000);
  EXPECT_EQ(w->MMLEDSpin17->Value(), 500);
  EXPECT_EQ(w->MMLEDSpin3->Value(), 20);
  EXPECT_EQ(app::fOutfitSpec->MMColorButton[1]->Value(), vcl::clYellow);
  EXPECT_EQ(app::fOutfitSpec->MMLEDSpin4->Value(), 1);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// The shipped project is what the program's writer makes of the window's
// description now; a stale one fails here.
TEST_F(SettingsTest, ShippedDefaultProjectIsTheWritersTextOfTheDescription) {
  app::CreateForms();
  const fs::path written = temp_.File("fresh.prj");
  FrmMain->SaveSettingsFile(written.string());
  const std::string text = ReadFile(written);
  EXPECT_EQ(text, ReadFile(app::ShippedDefaultProject()));
  // Sections in the order their first control occurs, one entry a line, CR LF.
  const std::string start = "[TCheckBox]\r\nChecked" + Index("CheckBox1") + "=1\r\n";
  EXPECT_EQ(text.substr(0, start.size()), start);
  size_t at = 0;
  for (const char* section : {"[TMMSpinButton]", "[TmmLedSpin]", "[Color]", "[Bars]"}) {
    const size_t found = text.find(std::string("\r\n\r\n") + section + "\r\n");
    ASSERT_NE(found, std::string::npos) << section;
    EXPECT_GT(found, at) << section;
    at = found;
  }
  EXPECT_NE(text.find("\r\nLedSpin" + Index("SpinFreq1") + "=1000\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nSpinBnt" + Index("spLevel") + "=8122\r\n"), std::string::npos);
  EXPECT_FALSE(text.ends_with("\r\n\r\n"));
  // Saving again over the file gives the same bytes.
  FrmMain->SaveSettingsFile(written.string());
  EXPECT_EQ(ReadFile(written), text);
}

// The registry part of a save: each value under its name, in the order the
// program writes them, and the close's own values after them.
TEST_F(SettingsTest, SaveWritesTheRegistryValuesInTheirOrder) {
  Start();
  FrmMain->SaveSettingsFile(temp_.File("order.prj"));
  FrmMain->Close();
  Pump();
  const std::string store = ReadFile(temp_.File("registry.reg"));
  std::vector<std::string> names;
  for (size_t at = store.find("\n\""); at != std::string::npos; at = store.find("\n\"", at + 1))
    names.push_back(store.substr(at + 2, store.find('"', at + 2) - at - 2));
  const std::vector<std::string> in_order = {
      "Lines/Bars",  "average_c", "c_bar_o",      "c_bar_m",    "c_bar_p",    "c_line",    "speed c",
      "DeviceID in", "CBMode in", "DeviceID out", "CBMode out", "RecID in",   "BinData0",  "BinData1",
      "BinData2",    "BinData3",  "spLevel",      "cb_f1",      "cb_f2",      "cb_f3",     "cb_f4",
      "cb_f5",       "cb_f6",     "rg_ovtave",    "rg_filter",  "rg_filter1", "ne_start1", "ne_stop1",
      "ne_start2",   "ne_stop2",  "ne_start3",    "ne_stop3",   "ne_start4",  "ne_stop4",  "Skin",
      "Show RMS",    "Show Note", "dela",         "RMS",        "Note",       "CORRE",     "top",
      "left",        "wide",      "hei"};
  auto next = names.begin();
  for (const std::string& name : in_order) {
    next = std::find(next, names.end(), name);
    ASSERT_NE(next, names.end()) << name << " missing or out of order";
  }
  for (const char* line :
       {"\"DeviceID in\"=dword:ffffffff", "\"BinData0\"=\"\"", "\"spLevel\"=dword:00001fba",
        "\"ne_start1\"=dword:00000014", "\"ne_stop4\"=dword:00005dc0", "\"Skin\"=dword:00000009",
        "\"Show RMS\"=dword:00000001", "\"dela\"=dword:00000014"})
    EXPECT_NE(store.find(line), std::string::npos) << line;
}

// Values that are no numbers, out of range or missing: each control keeps the
// value it has, one message names what was not taken, and nothing is written.
TEST_F(SettingsTest, HostileProjectLoadsWithDefaultsAndOneMessage) {
  Start();
  const fs::path file = temp_.File("hostile.prj");
  FrmMain->SaveSettingsFile(file.string());
  std::string text = ReadFile(file);
  auto replace = [&text](const std::string& line, const std::string& with) {
    const size_t at = text.find("\r\n" + line + "\r\n");
    ASSERT_NE(at, std::string::npos) << line;
    text.replace(at + 2, line.size(), with);
  };
  replace("LedSpin" + Index("MMLEDSpin19") + "=1", "LedSpin" + Index("MMLEDSpin19") + "=abc");
  replace("SpinBnt" + Index("MMSpinButton3") + "=4", "SpinBnt" + Index("MMSpinButton3") + "=99999999999");
  replace("Checked" + Index("CheckBox1") + "=1", "Checked" + Index("CheckBox1") + "=yes");
  // The display mode at start sets the spectrum decay.
  replace("LedSpin" + Index("spin_DecayA") + "=" + std::to_string(FrmMain->spin_DecayA->Value()), "");
  replace("LedSpin" + Index("MMLEDSpin2") + "=7", "LedSpin" + Index("MMLEDSpin2") + "=70000");
  WriteFile(file, text);
  FrmMain->CheckBox1->SetChecked(false);
  // Text, beyond 32 bits, not a number, missing: each control stays as it is.
  auto expected = Settings();
  expected["MMLEDSpin2"] = "12";  // a number past the range: clamped, no complaint
  const std::string registry = ReadFile(temp_.File("registry.reg"));
  messages_.clear();

  FrmMain->LoadSettingsFile(file.string());
  const auto loaded = Settings();
  for (const auto& [name, value] : expected) EXPECT_EQ(loaded.at(name), value) << name;
  ASSERT_EQ(messages_.size(), 1u);
  for (const std::string& part : {std::string("hostile.prj"), "LedSpin" + Index("MMLEDSpin19") + "=abc",
                                  "SpinBnt" + Index("MMSpinButton3") + "=99999999999",
                                  "Checked" + Index("CheckBox1") + "=yes", std::string("3 values")})
    EXPECT_NE(messages_[0].find(part), std::string::npos) << part << " in: " << messages_[0];
  EXPECT_EQ(messages_[0].find("=70000"), std::string::npos);
  EXPECT_EQ(ReadFile(file), text);
  EXPECT_EQ(ReadFile(temp_.File("registry.reg")), registry);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// How single entries read: the INI rules and the number rules of the format.
TEST_F(SettingsTest, ProjectEntriesReadByTheFormatsRules) {
  Start();
  const std::string led = "LedSpin" + Index("MMLEDSpin19");  // 0..50
  const std::string check = "Checked" + Index("cb_flat");
  struct Case {
    const char* what;
    std::string text;
    int led_value;
    bool checked;
    bool complaint;
  };
  const Case cases[] = {
      {"hexadecimal 0x", "[TmmLedSpin]\r\n" + led + "=0x10\r\n", 16, true, false},
      {"hexadecimal $", "[TmmLedSpin]\r\n" + led + "=$10\r\n", 16, true, false},
      {"blanks around", "[TmmLedSpin]\r\n" + led + " =  44 \r\n", 44, true, false},
      {"negative", "[TmmLedSpin]\r\n" + led + "=-5\r\n", 0, true, false},
      {"past the top", "[TmmLedSpin]\r\n" + led + "=300\r\n", 50, true, false},
      {"text", "[TmmLedSpin]\r\n" + led + "=abc\r\n", 40, true, true},
      {"first of two keys", "[TmmLedSpin]\r\n" + led + "=30\r\n" + led + "=40\r\n", 30, true, false},
      {"repeated section",
       "[TmmLedSpin]\r\nx=1\r\n[TCheckBox]\r\n" + check + "=0\r\n[TmmLedSpin]\r\n" + led + "=25\r\n", 25,
       false, false},
      {"other letter case", "[tmmledspin]\r\n" + std::string("ledspin") + led.substr(7) + "=12\r\n", 12, true,
       false},
      {"line without =", "[TmmLedSpin]\r\n" + led + "\r\n" + led + "=21\r\n", 21, true, false},
      {"check box 2", "[TCheckBox]\r\n" + check + "=2\r\n", 40, true, false},
      {"check box 0x0", "[TCheckBox]\r\n" + check + "=0x0\r\n", 40, false, false},
      {"no sections", "", 40, true, false},
  };
  const fs::path file = temp_.File("case.prj");
  const int colour = app::fOutfitSpec->MMColorButton[1]->Value();
  const int space = app::fOutfitSpec->MMLEDSpin4->Value();
  const int level = FrmMain->spLevel->Value();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A value missing or not taken leaves the spin at 40 and the box checked.
    FrmMain->cb_flat->SetChecked(true);
    LoadProjectText(file, c.text);
    EXPECT_EQ(FrmMain->MMLEDSpin19->Value(), c.led_value);
    EXPECT_EQ(FrmMain->cb_flat->Checked(), c.checked);
    // Files this small lack most settings, which the one message says; it
    // names a value that was not taken only where there is one.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("settings (it may be cut short"), std::string::npos) << messages_[0];
    EXPECT_EQ(messages_[0].find("not a whole number") != std::string::npos, c.complaint) << messages_[0];
  }
  // No file held the outfit's colours, its main space or the level: they are as they were.
  EXPECT_EQ(app::fOutfitSpec->MMColorButton[1]->Value(), colour);
  EXPECT_EQ(app::fOutfitSpec->MMLEDSpin4->Value(), space);
  EXPECT_EQ(FrmMain->spLevel->Value(), level);
}

// Stored registry values are checked before use: what does not fit keeps the
// current setting.
TEST_F(SettingsTest, StoredValuesThatDoNotFitKeepTheCurrentSetting) {
  Start();
  const fs::path file = temp_.File("plain.prj");
  FrmMain->SaveSettingsFile(file.string());
  struct Case {
    const char* what;
    std::function<void()> store;
    std::function<int()> setting;
    int expected;
  };
  app::TFrmMain* w = FrmMain;
  const Case cases[] = {
      {"zoom choice below 0", [] { app::WriteInteger("rg_filter1", -1); },
       [w] { return w->rg_zoom->ItemIndex(); }, w->rg_zoom->ItemIndex()},
      {"weighting past the end", [] { app::WriteInteger("rg_filter", 9); },
       [w] { return w->rg_filter->ItemIndex(); }, w->rg_filter->Items()->Count() - 1},
      {"unknown delivery mode", [] { app::WriteInteger("CBMode out", 3); },
       [w] { return static_cast<int>(w->MMWaveOut1->CallBackMode()); }, w->MMWaveOut1->CallBackMode()},
      {"device that is gone", [] { app::WriteInteger("DeviceID in", 99); },
       [w] { return w->MMWaveIn1->DeviceID(); }, w->MMWaveIn1->DeviceID()},
      {"level stored as text", [] { app::WriteString("spLevel", "9000"); },
       [w] { return w->spLevel->Value(); }, w->spLevel->Value()},
      {"skin file name under the skin choice's name", [] { app::WriteString("skin", "mxskin20.skn"); },
       [] { return app::fOutfitSpec->rg_skin->ItemIndex(); }, app::fOutfitSpec->rg_skin->ItemIndex()},
      {"name in other letter case", [] { app::WriteInteger("DELA", 33); },
       [w] { return w->MMLEDSpin3->Value(); }, 33},
      {"zoom range with equal ends",
       [] {
         app::WriteInteger("ne_start2", 700);
         app::WriteInteger("ne_stop2", 700);
       },
       [w] { return w->ne_start2->Value(); }, w->ne_start2->Value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.store();
    FrmMain->LoadSettingsFile(file.string());
    EXPECT_EQ(c.setting(), c.expected);
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A recording goes on with its device while a project loads; a closed
// recorder takes the project's.
TEST_F(SettingsTest, ARecordingKeepsItsDeviceWhileAProjectLoads) {
  Start();
  const fs::path file = temp_.File("plain.prj");
  FrmMain->SaveSettingsFile(file.string());
  files::TMMWaveRecorder* recorder = FrmMain->wavRecorder;
  ASSERT_EQ(recorder->DeviceID(), engine::MapperId);
  const auto loopback = static_cast<engine::TMMDeviceId>(plat::wavedev::FindWaveInDevice("Loopback Input"));
  FrmMain->MMWaveIn1->Close();
  recorder->SetDeviceID(loopback);
  recorder->Wave()->SetFileName(temp_.File("take.wav"));
  recorder->Record();
  ASSERT_NE(recorder->DeviceState() & files::TMMWaveRecorder::kStarted, 0);
  FrmMain->LoadSettingsFile(file.string());
  EXPECT_EQ(recorder->DeviceID(), loopback);
  EXPECT_NE(recorder->DeviceState() & files::TMMWaveRecorder::kStarted, 0);
  recorder->Stop();
  FrmMain->LoadSettingsFile(file.string());
  EXPECT_EQ(recorder->DeviceID(), engine::MapperId);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// The zoom choice builds its bands from the ranges of the project, not from
// the ranges shown before the load.
TEST_F(SettingsTest, ZoomChoiceSeesTheLoadedRanges) {
  Start();
  app::TFrmMain* w = FrmMain;
  const fs::path file = temp_.File("zoom.prj");
  w->SaveSettingsFile(file.string());
  std::vector<int> seen;  // ne_start4 at each zoom click
  w->rg_zoom->OnClick = [w, &seen](vcl::TObject*) {
    seen.push_back(w->ne_start4->Value());
    w->rg_octave->SetItemIndex(6);
  };
  struct Case {
    const char* what;
    int zoom_before, octave_before, stored_zoom, stored_octave, stored_start;
    std::vector<int> clicks;
  };
  const Case cases[] = {
      {"zoom choice changes", 0, 2, 3, 6, 900, {900}},
      {"same choice, new range", 3, 6, 3, 6, 800, {800}},
      {"same choice, same range", 3, 6, 3, 6, 800, {}},
      {"range changes outside zoom mode", 3, 2, 3, 2, 700, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w->rg_zoom->SetItemIndex(c.zoom_before);
    w->rg_octave->SetItemIndex(c.octave_before);
    app::WriteInteger("rg_filter1", c.stored_zoom);
    app::WriteInteger("rg_ovtave", c.stored_octave);
    app::WriteInteger("ne_start4", c.stored_start);
    app::WriteInteger("ne_stop4", 1100);
    seen.clear();
    w->LoadSettingsFile(file.string());
    EXPECT_EQ(seen, c.clicks);
    EXPECT_EQ(w->ne_start4->Value(), c.stored_start);
  }
}

// A project that cannot be written says so once; on close the window still
// closes and keeps the registry values of the close.
TEST_F(SettingsTest, SaveErrorsAreReportedAndNeverKeepTheWindowOpen) {
  Start();
  // Only a folder can stand where the file should go, whoever runs the test.
  fs::create_directories(Projects() / "Blocked.prj");
  const std::string registry = ReadFile(temp_.File("registry.reg"));
  try {
    FrmMain->SaveSettingsFile((Projects() / "Blocked.prj").string());
    ADD_FAILURE() << "the save reported nothing";
  } catch (const vcl::EIniFileException& e) {
    EXPECT_NE(e.Message().find("Unable to write to"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(ReadFile(temp_.File("registry.reg")), registry) << "a failed save wrote registry values";

  fs::remove(app::DefaultProjectPath());
  fs::create_directories(app::DefaultProjectPath());
  errors_.clear();
  messages_.clear();
  EXPECT_THROW(FrmMain->SaveasDefault1Click(FrmMain), vcl::EIniFileException);
  EXPECT_TRUE(messages_.empty()) << "success was reported: " << messages_.front();

  // The window opens maximised; the height stored is the restored window's.
  FrmMain->SetWindowState(vcl::wsNormal);
  FrmMain->SetHeight(333);
  FrmMain->Close();
  vcl::Application->ProcessMessages();
  EXPECT_TRUE(vcl::Application->Terminated()) << "the program goes on after the close";
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("Unable to write to"), std::string::npos) << errors_[0];
  EXPECT_EQ(app::ReadInteger("hei", 0), 333);
  EXPECT_EQ(app::ReadInteger("spLevel", -1), FrmMain->spLevel->Value());
}

// The registry values of the close on a store that cannot take them (a full
// disk, a read-only one): the user is told once where and why, and the store
// keeps what it held. A store that takes them says nothing.
TEST_F(SettingsTest, RegistryValuesTheCloseCannotStoreAreToldOnce) {
  enum class Fault { kNone, kFull, kReadOnly };
  struct Case {
    const char* what;
    Fault fault;
    const char* why;  // null: no message
  };
  const Case cases[] = {
      {"store writable", Fault::kNone, nullptr},
      {"disk full", Fault::kFull, "No space left on device"},
      {"disk read-only", Fault::kReadOnly, "Read-only file system"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = temp_.File("store" + std::to_string(++round));
    testsupport::SmallVolume volume(folder);
    QUELLIX_NEEDS("mount", volume.Mounted(), "cannot mount a small file system here");
    const std::string store = folder + "/registry.reg";
    plat::RegistrySetStorePath(store);
    MarkFirstRunDone();
    Start();
    if (c.fault == Fault::kFull) {
      ASSERT_TRUE(testsupport::FillLeaving(folder));
    }
    if (c.fault == Fault::kReadOnly) {
      ASSERT_TRUE(volume.MakeReadOnly());
    }
    const std::string before = ReadFile(store);
    // The user has made the window smaller: its height is among the values of the close.
    FrmMain->SetWindowState(vcl::wsNormal);
    FrmMain->SetHeight(300 + round);
    messages_.clear();
    Stop();
    std::vector<std::string> told;
    for (const std::string& m : messages_)
      if (m.find("could not be stored") != std::string::npos) told.push_back(m);
    if (!c.why) {
      EXPECT_TRUE(told.empty()) << told.front();
      EXPECT_EQ(app::ReadInteger("hei", 0), 300 + round);
    } else {
      ASSERT_EQ(told.size(), 1u);
      EXPECT_NE(told[0].find(store), std::string::npos) << told[0];
      EXPECT_NE(told[0].find(c.why), std::string::npos) << told[0];
      EXPECT_EQ(ReadFile(store), before) << "the store lost what it held";
      plat::RegistryReload();
      EXPECT_TRUE(app::ReadBool("soundIn", false));
      for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
    plat::RegistrySetStorePath(temp_.File("registry.reg"));
  }
}

// A settings folder the store cannot be written in (here a disk turned
// read-only under a store the last session wrote) is told at the start,
// once, with its path and the system's reason, and not again at the close.
TEST_F(SettingsTest, AnUnusableSettingsFolderIsToldOnceAtTheStart) {
  const std::string folder = temp_.File("config");
  testsupport::SmallVolume volume(folder);
  QUELLIX_NEEDS("mount", volume.Mounted(), "cannot mount a small file system here");
  plat::RegistrySetStorePath(folder + "/registry.reg");
  MarkFirstRunDone();
  ASSERT_TRUE(volume.MakeReadOnly());
  messages_.clear();
  Start();
  ASSERT_EQ(messages_.size(), 1u) << messages_.front();
  EXPECT_EQ(messages_[0], "The settings cannot be stored in the folder \"" + folder +
                              "\": Read-only file system. The settings of this session will not be stored.");
  messages_.clear();
  FrmMain->SetWindowState(vcl::wsNormal);
  FrmMain->SetHeight(321);
  Stop();
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  plat::RegistrySetStorePath(temp_.File("registry.reg"));
}

// ---- a start without HOME ----------------------------------------------------------------------

constexpr const char* kNoHomeEnv = "QUELLIX_TEST_NO_HOME";

// The child below gets a home folder of its own from the password database,
// so the user's real one is neither touched nor hidden (the checkout and its
// build may lie in it): in a mount namespace of its own, entered while it
// has one thread (any other user's test program is in one already, see
// SmallVolume.h), a copy of /etc/passwd that names that folder is mounted
// over the original.
const bool kOwnMountsForNoHome = [] {
  if (!std::getenv(kNoHomeEnv) || ::geteuid() != 0) return false;
  return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

std::string PasswordHome() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

// Writes to `copy` the password database with this user's home folder
// changed to `home` (an entry of its own where the file has none).
bool WritePasswordDatabaseNaming(const std::string& copy, const std::string& home) {
  std::ifstream original("/etc/passwd");
  std::ofstream out(copy);
  const std::string uid = std::to_string(::getuid());
  bool named = false;
  for (std::string line; std::getline(original, line);) {
    std::vector<std::string> fields;
    for (size_t from = 0, colon = 0; colon != std::string::npos; from = colon + 1)
      fields.push_back(line.substr(from, (colon = line.find(':', from)) - from));
    if (fields.size() == 7 && fields[2] == uid && !named) {
      fields[5] = home;
      line = fields[0];
      for (size_t i = 1; i < fields.size(); ++i) line += ':' + fields[i];
      named = true;
    }
    out << line << '\n';
  }
  if (!named) out << "quellix-test:x:" << uid << ':' << ::getgid() << "::" << home << ":/bin/sh\n";
  return static_cast<bool>(out.flush());
}

class NoHome : public mainwindow::MainWindowTest {};

// Run by the test below: started with no HOME and relative XDG folders, from
// a folder of its own.
TEST_F(NoHome, ChildStartedWithoutHome) {
  const char* cwd = std::getenv(kNoHomeEnv);
  if (!cwd) GTEST_SKIP() << "by design: started by TheSettingsGoToThePasswordDatabasesHome";
  ASSERT_TRUE(kOwnMountsForNoHome || ::geteuid() != 0);
  const std::string home = temp_.File("home of the password database");
  fs::create_directories(home);
  const std::string database = temp_.File("passwd");
  ASSERT_TRUE(WritePasswordDatabaseNaming(database, home));
  ASSERT_EQ(::mount(database.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
  ASSERT_EQ(PasswordHome(), home) << "the password database is not read from /etc/passwd here";
  ::unsetenv("HOME");
  ::setenv("XDG_CONFIG_HOME", "config", 1);
  ::setenv("XDG_DATA_HOME", "data", 1);
  ::unsetenv("QUELLIX_REGISTRY");
  plat::RegistrySetStorePath("");
  ASSERT_EQ(::chdir(cwd), 0);
  MarkFirstRunDone();
  Start();
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  Stop();
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_TRUE(fs::is_regular_file(home + "/.config/quellix/registry.reg"));
  EXPECT_TRUE(fs::is_regular_file(home + "/.local/share/quellix/Analyzer Projects/Default.prj"));
  EXPECT_TRUE(fs::is_empty(cwd)) << "files were written in the folder the program started from";
}

TEST_F(NoHome, TheSettingsGoToThePasswordDatabasesHome) {
  const std::string cwd = temp_.File("started from");
  fs::create_directories(cwd);
  testsupport::ScopedEnv given(kNoHomeEnv, cwd);
  const testsupport::CommandRun child =
      testsupport::RunThisProgramWithoutModeBypass("NoHome.ChildStartedWithoutHome");
  EXPECT_EQ(child.exit_code, 0) << child.output;
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

// Saved, loaded from the menu: both devices closed, the projects folder current.
TEST_F(SettingsTest, MenuSaveAndLoadGoThroughTheProjectsFolder) {
  Start();
  file_answers_.push_back((Projects() / "Mine.prj").string());
  FrmMain->MMLEDSpin3->SetValue(42);
  FrmMain->SaveProject1Click(FrmMain);
  ASSERT_TRUE(fs::is_regular_file(Projects() / "Mine.prj"));
  FrmMain->MMLEDSpin3->SetValue(5);
  file_answers_.push_back("Mine.prj");  // relative to the folder the dialog shows
  FrmMain->LoadPrject1Click(FrmMain);
  EXPECT_EQ(FrmMain->MMLEDSpin3->Value(), 42);
  EXPECT_FALSE(FrmMain->MMWaveIn1->DeviceStarted());
  EXPECT_EQ(fs::current_path(), fs::canonical(Projects()));
  ASSERT_EQ(file_dialogs_.size(), 2u);
  EXPECT_EQ(file_dialogs_[0].title, "Save Sonavex Project File Data");
  EXPECT_EQ(file_dialogs_[1].title, "Load Sonavex Project File Data");

  // The registry values of the save reach the store in one replacement of
  // its file, all of them there when the message is shown. (Values as the
  // store holds them change nothing: the file is then left alone.)
  const std::string store = plat::RegistryStorePath();
  testsupport::FileReplacements saves(store);
  ASSERT_TRUE(saves.Watching());
  FrmMain->BinSlotFiles = {"a.bin", "b.bin", "c.bin", "d.bin"};
  FrmMain->SaveasDefault1Click(FrmMain);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "All settings are saved as default!");
  EXPECT_EQ(saves.Count(), 1);
  const std::string stored = ReadFile(store);
  for (const char* name : {"\"spLevel\"", "\"c_line\"", "\"BinData0\"", "\"Show Note\"", "\"dela\""})
    EXPECT_NE(stored.find(name), std::string::npos) << name << " is not in the store:\n" << stored;
  plat::RegistryReload();
  EXPECT_EQ(app::ReadInteger("dela", -1), 42);
  EXPECT_EQ(app::ReadString("BinData3", ""), "d.bin");
  EXPECT_EQ(ReadFile(app::DefaultProjectPath()), ReadFile(Projects() / "Mine.prj"));
}

// The project fuzzer's saved inputs, loaded by the window: no crash, at most
// one message each.
TEST_F(SettingsTest, SavedFuzzInputsLoadIntoTheWindow) {
  Start();
  int files = 0;
  for (const auto& entry : fs::directory_iterator(QUELLIX_PROJECT_CORPUS)) {
    SCOPED_TRACE(entry.path().string());
    messages_.clear();
    FrmMain->LoadSettingsFile(entry.path().string());
    EXPECT_LE(messages_.size(), 1u);
    ++files;
  }
  EXPECT_GT(files, 0);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Two whole projects, told apart by every spin and check box of the window.
void SetState(int state) {
  for (int i = 0; i < FrmMain->ComponentCount(); ++i) {
    vcl::TComponent* c = FrmMain->Components(i);
    if (auto* led = dynamic_cast<controls::TMMLEDSpin*>(c)) {
      led->SetEnabled(true);
      led->SetValue(state ? led->MaxValue() : led->MinValue());
    } else if (auto* spin = dynamic_cast<controls::TMMSpinButton*>(c)) {
      spin->SetValue(state ? spin->MaxValue() : spin->MinValue());
    } else if (auto* check = dynamic_cast<vcl::TCheckBox*>(c)) {
      check->SetChecked(state != 0);
    }
  }
}

// Run by the test below in a process of its own: saves the two projects in
// turn until it is killed.
TEST_F(SettingsTest, SaveLoopUntilKilled) {
  const char* file = std::getenv(kKillChildEnv);
  if (!file) GTEST_SKIP() << "by design: started by KilledSaveLeavesTheOldOrTheNewFile";
  app::CreateForms();
  for (int round = 0;; ++round) {
    SetState(round % 2);
    FrmMain->SaveSettingsFile(file);
  }
}

TEST_F(SettingsTest, KilledSaveLeavesTheOldOrTheNewFile) {
  app::CreateForms();
  std::string whole[2];
  for (int state = 0; state < 2; ++state) {
    const fs::path path = temp_.File("state" + std::to_string(state) + ".prj");
    SetState(state);
    FrmMain->SaveSettingsFile(path.string());
    whole[state] = ReadFile(path);
  }
  ASSERT_NE(whole[0], whole[1]);

  const fs::path file = temp_.File("killed.prj");
  std::mt19937 random(20261211);
  for (int round = 0; round < 6; ++round) {
    fs::remove(file);
    testsupport::ScopedEnv child_env(kKillChildEnv, file.string());
    // The killed process cannot clean up after itself; its folders go with ours.
    testsupport::ScopedEnv child_temp("TMPDIR", temp_.path().string());
    const pid_t child = testsupport::StartThisProgram("SettingsTest.SaveLoopUntilKilled");
    ASSERT_GT(child, 0);
    // Killed once it has saved at least once, at a point of the loop left to chance.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<>(0, 400000)(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself";
    const std::string text = ReadFile(file);
    ASSERT_TRUE(text == whole[0] || text == whole[1]) << "round " << round << " left:\n" << text;
  }
}

// A project cut short, or an INI file of another program, loads what it has
// and says in one message which sections and keys it lacks.
TEST_F(SettingsTest, ATruncatedOrForeignProjectNamesWhatIsMissing) {
  Start();
  const fs::path file = temp_.File("cut.prj");
  FrmMain->MMLEDSpin19->SetValue(17);
  FrmMain->SaveSettingsFile(file.string());
  const std::string whole = ReadFile(file);
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> named;
    std::string not_named;
  };
  const size_t cut = whole.find("[Bars1]");
  ASSERT_NE(cut, std::string::npos);
  // Cut inside the line of "Bar2", before its '=': the rest is lost.
  const std::string cut_text = whole.substr(0, whole.find("Bar2=", cut) + 3);
  const Case cases[] = {
      {"cut inside [Bars1]",
       cut_text,
       {"lacks 9 settings", "[Bars1] Bar2", "[Bars1] Bar3", "[OL Top]", "[Decay]", "... and 1 more"},
       "[Bars1] Bar1"},
      {"another program's",
       "[General]\r\nWindow=3\r\n",
       {"[TmmLedSpin]", "[TMMSpinButton]", "[TCheckBox]", "... and "},
       "[General]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadProjectText(file, c.text);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("The project \"" + file.string() + "\""), std::string::npos) << messages_[0];
    for (const std::string& part : c.named)
      EXPECT_NE(messages_[0].find(part), std::string::npos) << part << " in: " << messages_[0];
    EXPECT_EQ(messages_[0].find(c.not_named), std::string::npos) << messages_[0];
    EXPECT_EQ(ReadFile(file), c.text) << "the load wrote the project";
  }
  // What the cut file still held was loaded.
  WriteFile(file, cut_text);
  FrmMain->LoadSettingsFile(file.string());
  EXPECT_EQ(FrmMain->MMLEDSpin19->Value(), 17);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A project that lacks values (cut short, without a section, written when
// the window had fewer settings) leaves each control whose value is missing
// as it is, here at its description's value; no value the file holds is
// overwritten by the absence of another key for the same control.
TEST_F(SettingsTest, MissingValuesLeaveTheirControlsAsTheyAre) {
  Start();
  const auto described = Settings();
  const fs::path file = temp_.File("damaged.prj");
  FrmMain->MMLEDSpin19->SetValue(17);
  const auto saved = Settings();
  FrmMain->SaveSettingsFile(file.string());
  const std::string whole = ReadFile(file);
  // The records' peak timer (LedSpin271), and the spectrum's two bars
  // (LedSpin257 and LedSpin259, also kept as [Bars] Bar11 and Bar12).
  const std::string timer = FrmMain->Components(271)->Name();
  for (const std::string& name : {timer, std::string("MMLEDSpin10"), std::string("MMLEDSpin11")}) {
    const auto* spin = dynamic_cast<controls::TMMLEDSpin*>(FrmMain->FindComponent(name));
    ASSERT_NE(spin, nullptr) << name;
    ASSERT_NE(spin->Value(), spin->MinValue()) << name << " is at its minimum: the test could not tell";
  }
  auto cut = [&](const std::string& from, const std::string& to) {
    const size_t start = whole.find(from);
    EXPECT_NE(start, std::string::npos) << from;
    const size_t end = to.empty() ? whole.size() : whole.find(to, start + from.size());
    return whole.substr(0, start) + whole.substr(end);
  };
  struct Case {
    const char* what;
    std::string text;
    const char* named;
  };
  const Case cases[] = {
      {"one line gone", cut("\r\nLedSpin271=", "\r\n"), "[TmmLedSpin] LedSpin271"},
      {"no [Bars] section", cut("[Bars]\r\n", "[Bars1]"), "[Bars]"},
      {"cut inside [Bars1]", whole.substr(0, whole.find("Bar2=", whole.find("[Bars1]")) + 3), "[Bars1] Bar2"},
      {"an older project", cut("[OL Top]", ""), "[OL Top]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrmMain->MMLEDSpin19->SetValue(std::stoi(described.at("MMLEDSpin19")));
    WriteFile(file, c.text);
    messages_.clear();
    FrmMain->LoadSettingsFile(file.string());
    const auto loaded = Settings();
    for (const auto& [name, value] : saved) EXPECT_EQ(loaded.at(name), value) << name;
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(c.named), std::string::npos) << messages_[0];
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A default project that did not load in full is kept under a name of its
// own before the window's close writes the default project again, anew from
// the settings and with a project's own mode, nothing of the damage or of
// what stood in its place carried over; a pipe in its place is not waited for
// at the start. Saves a kill cut off left their temporaries in the projects
// folder: the start clears them away.
struct BadDefaultProject {
  const char* name;
  // Puts the damage in the default project's place; gives what the kept
  // copy holds (empty: no copy is kept), or nothing when it could not.
  std::optional<std::string> (*make)(const fs::path& project);
  const char* said;  // in the message at the start
};

class BadDefaultProjectTest : public SettingsTest, public ::testing::WithParamInterface<BadDefaultProject> {
 protected:
  void StartAndClose() {
    const BadDefaultProject& c = GetParam();
    const fs::path project = app::DefaultProjectPath();
    fs::create_directories(Projects());
    const std::optional<std::string> made = c.make(project);
    ASSERT_TRUE(made) << "the damage was not made";
    const std::string& kept = *made;
    const fs::file_type type = fs::symlink_status(project).type();
    const std::string bytes = type == fs::file_type::regular ? ReadFile(project) : "";
    const char* said = c.said;
    const std::vector<std::string> killed = {".quellix-save-999999999-abcdef",
                                             ".Default.prj.999999999.3.part.tmp"};
    for (const std::string& name : killed) WriteFile(Projects() / name, "cut off");
    const auto start = std::chrono::steady_clock::now();
    Start();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    for (const std::string& name : killed) EXPECT_FALSE(fs::exists(Projects() / name)) << name;
    const fs::path copy = Projects() / "Default (damaged).prj";
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(said), std::string::npos) << messages_[0];
    EXPECT_EQ(messages_[0].find("\"" + copy.string() + "\"") != std::string::npos, !kept.empty())
        << messages_[0];
    // What a save of these settings into a new file holds.
    const fs::path fresh = temp_.File("fresh.prj");
    FrmMain->SaveSettingsFile(fresh.string());
    FrmMain->Close();
    vcl::Application->ProcessMessages();
    if (kept.empty()) {
      // Nothing of it could be kept: what stood there stays as it was.
      EXPECT_NE(messages_[0].find("The file is left as it is"), std::string::npos) << messages_[0];
      EXPECT_EQ(fs::symlink_status(project).type(), type);
      if (type == fs::file_type::regular) {
        EXPECT_EQ(ReadFile(project), bytes);
      }
      return;
    }
    EXPECT_EQ(fs::exists(copy), !kept.empty());
    if (!kept.empty()) {
      EXPECT_EQ(ReadFile(copy), kept);
    }
    // The close wrote a whole default project, which a load takes without a word.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(project)));
    EXPECT_EQ(ReadFile(project), ReadFile(fresh));
    EXPECT_EQ(fs::status(project).permissions(), fs::status(fresh).permissions());
    EXPECT_EQ(fs::status(project).permissions() & fs::perms::others_write, fs::perms::none);
    app::TProjectReader reread(project.string());
    for (int i = 1; i <= 15; ++i) reread.Integer("Bars", "Bar" + std::to_string(i), -1);
    reread.Integer("integerationrefer", "decaintref", 0);
    EXPECT_EQ(reread.LoadMessage(), "");
  }
};

TEST_P(BadDefaultProjectTest, IsToldOnceAndWrittenAnewAtTheClose) { StartAndClose(); }

const BadDefaultProject kBadDefaultProjects[] = {
    // The program's own default project, cut short as by a full disk.
    {"ACutShortOneIsKept",
     [](const fs::path& project) -> std::optional<std::string> {
       const std::string shipped = ReadFile(app::ShippedDefaultProject());
       const std::string cut = shipped.substr(0, shipped.find("[Bars]") + 12);
       WriteFile(project, cut);
       return cut;
     },
     "lacks"},
    // The partial line ("LedSp") is no line a reader takes, and goes.
    {"ACutShortOneInsideALineIsWrittenAnew",
     [](const fs::path& project) -> std::optional<std::string> {
       const std::string shipped = ReadFile(app::ShippedDefaultProject());
       const std::string cut =
           shipped.substr(0, shipped.find("\r\nLedSpin", shipped.find("[TmmLedSpin]")) + 7);
       WriteFile(project, cut);
       return cut;
     },
     "lacks"},
    // Nothing lost but a line no reader takes: told, kept, and gone from the project the close writes.
    {"AJunkLineIsToldKeptAndWrittenAway",
     [](const fs::path& project) -> std::optional<std::string> {
       const std::string with_junk = ReadFile(app::ShippedDefaultProject()) + "junk\r\n";
       WriteFile(project, with_junk);
       return with_junk;
     },
     "has 1 line that is no setting (junk, or a line cut short); a save does not keep it."},
    {"GarbageIsKeptAndWrittenAnew",
     [](const fs::path& project) -> std::optional<std::string> {
       std::string junk(4096, '\0');
       std::mt19937 random(56);
       for (char& c : junk) c = static_cast<char>(random());
       WriteFile(project, junk);
       return junk;
     },
     "lacks"},
    {"APipeIsNotWaitedForAndLeftAlone",
     [](const fs::path& project) -> std::optional<std::string> {
       if (mkfifo(project.c_str(), 0666) != 0) return std::nullopt;
       return std::string();
     },
     "is not a regular file; it was not read"},
    {"ALinkToADeviceIsLeftAlone",
     [](const fs::path& project) -> std::optional<std::string> {
       std::error_code error;
       fs::create_symlink("/dev/zero", project, error);
       if (error) return std::nullopt;
       return std::string();
     },
     "is not a regular file; it was not read"},
    // Every name for a copy taken: the damaged file is the only one, so it stays.
    {"ACutShortOneWithNoNameLeftForACopyIsLeftAlone",
     [](const fs::path& project) -> std::optional<std::string> {
       const std::string shipped = ReadFile(app::ShippedDefaultProject());
       WriteFile(project, shipped.substr(0, shipped.find("[Bars]") + 12));
       for (int n = 1; n <= 100; ++n)
         WriteFile(project.parent_path() /
                       (n == 1 ? "Default (damaged).prj" : "Default (damaged " + std::to_string(n) + ").prj"),
                   "an earlier copy");
       return std::string();
     },
     "No copy of it could be made (the 100 names for copies beside it are taken)"},
};

INSTANTIATE_TEST_SUITE_P(Damage, BadDefaultProjectTest, ::testing::ValuesIn(kBadDefaultProjects),
                         [](const ::testing::TestParamInfo<BadDefaultProject>& info) {
                           return info.param.name;
                         });

// A settings store that could not be read whole, found by the program's
// start: one message names the store, what was lost and where the file as
// it was is kept, byte for byte; the store written afterwards is the user's
// alone (0600), whatever stood in its place.
TEST_F(SettingsTest, ADamagedStoreIsToldOnceAtTheStart) {
  const std::string store = plat::RegistryStorePath();
  Start();
  Stop();
  const std::string whole = ReadFile(store);
  std::string junk(4096, '\0');
  std::mt19937 random(56);
  for (char& c : junk) c = static_cast<char>(random());
  const size_t middle = whole.find("\"hei\"=");
  ASSERT_NE(middle, std::string::npos);
  const std::string junk_line = std::to_string(std::count(whole.begin(), whole.end(), '\n') + 1);
  constexpr const char* kLacks = ". The settings it lacks start from their defaults.";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> said;
    std::string kept;  // what the backup holds; empty: no backup
    int lacks;         // a setting was lost, which is said: 1, or 0 when none was; -1: either
  };
  const fs::perms users_own = fs::perms::owner_read | fs::perms::owner_write;
  const Case cases[] = {
      {"cut in the middle of a line",
       [&] { WriteFile(store, whole.substr(0, middle + 4)); },
       {"\" has 1 line that could not be read: line ", "(\"hei); it ends in the middle of a line"},
       whole.substr(0, middle + 4),
       1},
      {"a junk line and nothing lost",
       [&] { WriteFile(store, whole + "this line is junk\n"); },
       {"\" has 1 line that could not be read: line " + junk_line + " (this line is junk).\n\n"},
       whole + "this line is junk\n",
       0},
      {"random bytes",
       [&] { WriteFile(store, junk); },
       {"\" does not begin as a settings store does, and has ",
        " lines that could not be read, the first being line "},
       junk,
       -1},
      {"a pipe",
       [&] { ASSERT_EQ(::mkfifo(store.c_str(), 0666), 0); },
       {"\" is not a regular file, so none of it was read.", "The file is left as it is"},
       "",
       1},
      {"a link to /dev/zero",
       [&] { fs::create_symlink("/dev/zero", store); },
       {"\" is not a regular file, so none of it was read.", "The file is left as it is"},
       "",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(store);
    fs::remove(store + ".bak");
    c.make();
    ASSERT_FALSE(HasFatalFailure()) << "the damage was not made";
    // A regular file keeps its mode; what stands in for one is left as it is.
    const fs::perms mode = c.kept.empty() ? users_own : fs::status(store).permissions();
    const fs::file_type type = fs::symlink_status(store).type();
    // The next start reads the store anew; its first start's questions are answered.
    plat::RegistrySetStorePath(store);
    MarkFirstRunDone();
    messages_.clear();
    Start();
    ASSERT_EQ(messages_.size(), 1u) << messages_.front();
    EXPECT_NE(messages_[0].find("The settings store \"" + store + "\""), std::string::npos) << messages_[0];
    for (const std::string& part : c.said)
      EXPECT_NE(messages_[0].find(part), std::string::npos) << messages_[0];
    if (c.lacks >= 0) {
      EXPECT_EQ(messages_[0].find(kLacks) != std::string::npos, c.lacks == 1) << messages_[0];
    }
    EXPECT_EQ(messages_[0].find("kept as \"" + store + ".bak\"") != std::string::npos, !c.kept.empty())
        << messages_[0];
    EXPECT_EQ(fs::exists(store + ".bak"), !c.kept.empty());
    if (!c.kept.empty()) {
      EXPECT_EQ(ReadFile(store + ".bak"), c.kept);
    }
    Stop();
    EXPECT_EQ(fs::symlink_status(store).type(), type);
    if (!c.kept.empty()) {
      EXPECT_EQ(fs::status(store).permissions(), mode);
    }
    EXPECT_TRUE(errors_.empty()) << errors_.front();
  }
}

// ---- damaged projects -------------------------------------------------------------------------

constexpr const char* kUnreadableDataEnv = "QUELLIX_TEST_UNREADABLE_PROJECT_DATA";

class DamagedProject : public mainwindow::MainWindowTest {};

// A project cut at every byte of one value line (the Records Peaks timer,
// "LedSpin271=500"). The program ends every line it writes, so a last line
// without its end is no value: its control keeps the value it had (never 5
// or 50 for 500), and the message lists it with the settings the file lacks.
TEST_F(DamagedProject, ACutAtEveryByteOfAValueLineLeavesItsControlAsItWas) {
  Start();
  auto* timer = dynamic_cast<controls::TMMLEDSpin*>(FrmMain->Components(271));
  ASSERT_NE(timer, nullptr);
  const int value = std::min(timer->MaxValue(), 500);
  ASSERT_GE(value, 100) << "the timer takes no value of three digits: the test could not tell";
  const int other = value - 1;
  timer->SetValue(value);
  const fs::path saved = temp_.File("whole.prj");
  FrmMain->SaveSettingsFile(saved.string());
  const std::string whole = ReadFile(saved);
  const std::string line = "LedSpin271=" + std::to_string(value) + "\r\n";
  const size_t start = whole.find("\r\n" + line);
  ASSERT_NE(start, std::string::npos) << whole;
  for (size_t kept = 0; kept <= line.size(); ++kept) {
    // Up to the CR the value is whole; a file cut between CR and LF ends its line.
    const bool taken = kept >= line.size() - 1;
    const std::string cut = whole.substr(0, start + 2 + kept);
    SCOPED_TRACE("cut after \"" + line.substr(0, kept) + "\"");
    // A file of its own per cut: the same message over and over is what a
    // prompt without end looks like.
    const fs::path file = temp_.File("cut " + std::to_string(kept) + ".prj");
    WriteFile(file, cut);
    timer->SetValue(other);
    messages_.clear();
    FrmMain->LoadSettingsFile(file.string());
    EXPECT_EQ(timer->Value(), taken ? value : other);
    ASSERT_EQ(messages_.size(), 1u) << "the values after the cut are missing and are told";
    EXPECT_NE(messages_[0].find("The project \"" + file.string() + "\" lacks"), std::string::npos)
        << messages_[0];
    EXPECT_EQ(messages_[0].find("[TmmLedSpin] LedSpin271\n") != std::string::npos, !taken) << messages_[0];
    EXPECT_EQ(messages_[0].find("LedSpin271="), std::string::npos) << "a cut value listed as read";
    EXPECT_EQ(messages_[0].find("defaults were used"), std::string::npos) << messages_[0];
    EXPECT_EQ(ReadFile(file), cut) << "the load wrote the project";
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Run by the test below without the capabilities that read past a mode.
TEST_F(DamagedProject, UnreadableDefaultProjectInAProcessThatHonoursModes) {
  const char* data = std::getenv(kUnreadableDataEnv);
  if (!data) GTEST_SKIP() << "by design: started by ADefaultProjectItsUserCannotReadIsLeftAsItIs";
  testsupport::ScopedEnv data_here("XDG_DATA_HOME", data);
  ASSERT_NE(::access(app::DefaultProjectPath().c_str(), F_OK), -1);
  ASSERT_LT(::open(app::DefaultProjectPath().c_str(), O_RDONLY), 0)
      << "this process can still read the project: the test proves nothing";
  Start();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0],
            "The project \"" + app::DefaultProjectPath() +
                "\" cannot be read (Permission denied); it was not read and the settings keep the "
                "values they had.\n\nThe file is left as it is: the settings of this session are "
                "not stored in it.");
  Stop();
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A default project at mode 000, met by a process that honours modes as a
// user's does: it is neither copied (the copy would be as closed) nor
// replaced at the close, start after start; the user is told why and where.
TEST_F(DamagedProject, ADefaultProjectItsUserCannotReadIsLeftAsItIs) {
  const std::string data = temp_.File("user data");
  testsupport::ScopedEnv data_here("XDG_DATA_HOME", data);
  fs::create_directories(app::ProjectsFolder());
  const std::string shipped = ReadFile(app::ShippedDefaultProject());
  ASSERT_FALSE(shipped.empty());
  WriteFile(app::DefaultProjectPath(), shipped);
  ASSERT_EQ(::chmod(app::DefaultProjectPath().c_str(), 0), 0);
  const std::vector<std::string> before = testsupport::FileNames(app::ProjectsFolder());
  testsupport::ScopedEnv given(kUnreadableDataEnv, data);
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const testsupport::CommandRun child = testsupport::RunThisProgramWithoutModeBypass(
        "DamagedProject.UnreadableDefaultProjectInAProcessThatHonoursModes");
    EXPECT_EQ(child.exit_code, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    struct stat st {};
    ASSERT_EQ(::stat(app::DefaultProjectPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0u);
    EXPECT_EQ(testsupport::ReadClosedFile(app::DefaultProjectPath()), shipped);
    EXPECT_EQ(testsupport::FileNames(app::ProjectsFolder()), before);
  }
}

// ---- the end of a session by a signal ---------------------------------------------------------

constexpr const char* kSessionEndEnv = "QUELLIX_TEST_SESSION_END";
constexpr int kChangedSpin = 17;

// The bytes of sound a whole wave file says it holds; -1 when its header
// does not say what the file holds (a recording cut off or never finished).
int64_t WholeWaveData(const std::string& bytes) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return -1;
  if (plat::Le32(bytes.data() + 4) != bytes.size() - 8) return -1;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = plat::Le32(bytes.data() + at + 4);
    if (bytes.compare(at, 4, "data") == 0) return at + 8 + size == bytes.size() ? size : -1;
    at += 8 + size + (size & 1);
  }
  return -1;
}

// The program as a child process: the main window with its settings in the
// child's folder, on the screen DISPLAY names when kOnScreenEnv is set (else
// in memory), until something ends it.
class SessionEnd : public mainwindow::MainWindowTest {
 protected:
  static constexpr const char* kOnScreenEnv = "QUELLIX_TEST_SESSION_END_ON_SCREEN";

  std::unique_ptr<plat::backend::Backend> MakeBackend() override {
    if (std::getenv(kSessionEndEnv) && std::getenv(kOnScreenEnv))
      return std::make_unique<plat::backend::SdlBackend>();
    return MainWindowTest::MakeBackend();
  }

  // Looks at `done` until it holds or `limit` has passed, in real time.
  static bool Until(const std::function<bool()>& done, std::chrono::seconds limit) {
    return testsupport::PumpUntil(done, {{}, 0, static_cast<int>(limit.count() * 1000), 10000});
  }

  // From here on the first modal loop (a box or a dialog waiting for the
  // user) makes the file `file`; returns the hook to unhook.
  static plat::HHOOK MarkModalLoopsIn(const std::string& file) {
    static std::string marked;
    marked = file;
    return plat::SetWindowsHookExA(
        plat::WH_MSGFILTER,
        [](int code, plat::WPARAM wparam, plat::LPARAM lparam) -> plat::LRESULT {
          if (code == plat::MSGF_DIALOGBOX && !fs::exists(marked)) WriteFile(marked, "");
          return plat::CallNextHookEx(nullptr, code, wparam, lparam);
        },
        nullptr, plat::GetCurrentThreadId());
  }

  // Starts the child case `child_test` with `env` naming `folder`, and waits
  // until it makes the file `ready` there; 0 (and a failure) when it ends or
  // hangs before.
  static pid_t StartChildUntil(const char* env, const testsupport::TempDir& folder, const char* child_test,
                               const char* ready) {
    pid_t child = 0;
    {
      testsupport::ScopedEnv given(env, folder.path().string());
      child = testsupport::StartThisProgram(child_test, folder.File("child.log"));
      if (child == 0) {
        ADD_FAILURE() << "the child could not be started";
        return 0;
      }
    }
    int status = 0;
    bool gone = false;
    Until(
        [&] {
          return fs::exists(folder.File(ready)) || (gone = ::waitpid(child, &status, WNOHANG) == child);
        },
        std::chrono::seconds(120));
    if (fs::exists(folder.File(ready))) return child;
    if (!gone) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    ADD_FAILURE() << "the child never made \"" << ready << "\":\n" << ReadFile(folder.File("child.log"));
    return 0;
  }

  // Starts the child in `folder` and waits until it records; 0 on failure.
  static pid_t StartRecordingChild(const testsupport::TempDir& folder) {
    return StartChildUntil(kSessionEndEnv, folder, "SessionEnd.ChildRecordingUntilEnded", "recording");
  }

  // The child's wait status once it has ended, within `limit` of now; it is
  // killed and fails the test when it outlives that.
  static int WaitEnd(pid_t child, std::chrono::seconds limit) {
    if (const std::optional<int> status = testsupport::WaitForEnd(child, limit)) return *status;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ADD_FAILURE() << "the program outlived its end";
    return -1;
  }

  // What File > Exit keeps: the recording whole under its own name with no
  // temporary left, the project the close writes, the window's place.
  static void ExpectKeptAsExitKeepsIt(const testsupport::TempDir& folder) {
    const std::string take = ReadFile(folder.File("take.wav"));
    EXPECT_GT(WholeWaveData(take), 0) << take.size() << " bytes";
    for (const std::string& name : testsupport::FileNames(folder.path().string()))
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    const std::string project = ReadFile(folder.File("data/quellix/Analyzer Projects/Default.prj"));
    const std::string changed = ReadFile(folder.File("recording"));
    EXPECT_NE(project.find("\r\n" + changed), std::string::npos) << changed << " in:\n" << project;
    const std::string store = ReadFile(folder.File("registry.reg"));
    EXPECT_NE(store.find("\"wide\"=dword:"), std::string::npos) << store;
  }
};

// Run by the tests below in a process of its own, as the program runs: its
// settings where the variable says, a setting changed, a recording going,
// then the application's own message loop until it ends.
TEST_F(SessionEnd, ChildRecordingUntilEnded) {
  const char* folder_env = std::getenv(kSessionEndEnv);
  if (!folder_env) GTEST_SKIP() << "by design: started by the other tests of SessionEnd";
  const std::string folder = folder_env;
  testsupport::ScopedEnv data_here("XDG_DATA_HOME", folder + "/data");
  plat::RegistrySetStorePath(folder + "/registry.reg");
  MarkFirstRunDone();
  Start();
  app::EndOnSignals(std::chrono::seconds(20));
  app::KeepSessionOnDisplayLoss();
  ASSERT_NE(FrmMain->MMLEDSpin19->Value(), kChangedSpin) << "the change would be none";
  FrmMain->MMLEDSpin19->SetValue(kChangedSpin);
  int index = 0;
  while (index < FrmMain->ComponentCount() && FrmMain->Components(index) != FrmMain->MMLEDSpin19) ++index;
  file_answers_.push_back(folder + "/take.wav");
  FrmMain->bntRecClick(FrmMain);
  FrmMain->bntRecClick(FrmMain);
  ASSERT_TRUE(FrmMain->Recording());
  ASSERT_TRUE(PumpUntil([] { return FrmMain->wavRecorder->Position() >= 300; }, 20000));
  // What the close is to write into the project, for the test to find.
  WriteFile(folder + "/recording",
            "LedSpin" + std::to_string(index) + "=" + std::to_string(kChangedSpin) + "\r\n");
  vcl::Application->Run();
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(SessionEnd, SignalsEndTheProgramAsExitDoes) {
  // The children start with the hangup's own action, even under nohup.
  const auto hangup = ::signal(SIGHUP, SIG_DFL);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    testsupport::TempDir folder;
    const pid_t child = StartRecordingChild(folder);
    ASSERT_NE(child, 0);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(child, signal), 0);
    const int status = WaitEnd(child, std::chrono::seconds(30));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
    const std::string log = ReadFile(folder.File("child.log"));
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "ended by the signal itself:\n" << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
    ExpectKeptAsExitKeepsIt(folder);
  }
  ::signal(SIGHUP, hangup);
}

constexpr const char* kLeftoverEnv = "QUELLIX_TEST_SESSION_END_LEFTOVER";

// Run by the test below in a process of its own, as the program runs: its
// start asks about a recording a crash cut off, and the question waits for
// the user (it says so by a file) until something ends the program.
TEST_F(SessionEnd, ChildAskingAboutALeftoverUntilEnded) {
  const char* folder_env = std::getenv(kLeftoverEnv);
  if (!folder_env) GTEST_SKIP() << "by design: started by the other tests of SessionEnd";
  testsupport::ScopedEnv data_here("XDG_DATA_HOME", std::string(folder_env) + "/data");
  plat::RegistrySetStorePath(std::string(folder_env) + "/registry.reg");
  MarkFirstRunDone();
  app::WriteString("Rec InitDir", std::string(folder_env) + "/records");
  plat::SetDialogScript({});
  const plat::HHOOK hook = MarkModalLoopsIn(std::string(folder_env) + "/asking");
  app::EndOnSignals(std::chrono::seconds(20));
  app::ShowStartupWindow();
  app::CreateForms();
  vcl::ApplicationRun();
  plat::UnhookWindowsHookEx(hook);
}

// A logout while the start-up question about a cut-off recording waits ends
// the program as File > Exit does, at once: the recording stays to be asked
// about at the next start, the settings are stored.
TEST_F(SessionEnd, ASignalEndsTheStartUpQuestion) {
  testsupport::TempDir folder;
  fs::create_directories(folder.File("records"));
  // Under the writer's temporary name, with a process id no process has.
  const std::string leftover = folder.File("records/.take.wav.4194304.7.tmp");
  filestest::WriteCutOffRecording(leftover, filestest::Pcm(16, 2, 44100),
                                  filestest::Tone(filestest::Pcm(16, 2, 44100), 4410));
  const filestest::Bytes wave = filestest::ReadFileBytes(leftover);
  const pid_t child =
      StartChildUntil(kLeftoverEnv, folder, "SessionEnd.ChildAskingAboutALeftoverUntilEnded", "asking");
  ASSERT_NE(child, 0) << "the question never waited";
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(child, SIGTERM), 0);
  const int status = WaitEnd(child, std::chrono::seconds(30));
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
  const std::string log = ReadFile(folder.File("child.log"));
  ASSERT_TRUE(status != -1 && WIFEXITED(status)) << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << log;
  EXPECT_EQ(filestest::ReadFileBytes(leftover), wave);
  EXPECT_NE(ReadFile(folder.File("registry.reg")).find("\"wide\"=dword:"), std::string::npos);
}

constexpr const char* kUnwritableStoreEnv = "QUELLIX_TEST_SESSION_END_UNWRITABLE_STORE";

// Run by the test below in a process of its own, as the program runs: its
// settings store on a small volume of the test's (store/), a setting of the
// close changed, then a message box would wait for a user who is not there
// (it says so by a file) until something ends the program.
TEST_F(SessionEnd, ChildWithAStoreTheCloseCannotWrite) {
  const char* folder_env = std::getenv(kUnwritableStoreEnv);
  if (!folder_env) GTEST_SKIP() << "by design: started by the other tests of SessionEnd";
  testsupport::ScopedEnv data_here("XDG_DATA_HOME", std::string(folder_env) + "/data");
  plat::RegistrySetStorePath(std::string(folder_env) + "/store/registry.reg");
  MarkFirstRunDone();
  Start();
  // The user has made the window smaller: its height is among the values of the close.
  FrmMain->SetWindowState(vcl::wsNormal);
  FrmMain->SetHeight(321);
  plat::SetDialogScript({});
  const plat::HHOOK hook = MarkModalLoopsIn(std::string(folder_env) + "/asked");
  app::EndOnSignals();
  WriteFile(std::string(folder_env) + "/started", "");
  vcl::Application->Run();
  plat::UnhookWindowsHookEx(hook);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A logout with a store the close may not write (its disk turned read-only
// while the program ran): the close opens no box, says on stderr what it
// could not store and why, and the program ends with status 0 within the
// bound, the store as it was.
TEST_F(SessionEnd, ASignalCloseThatCannotStoreAsksNothing) {
  testsupport::TempDir folder;
  testsupport::SmallVolume volume(folder.File("store"));
  QUELLIX_NEEDS("mount", volume.Mounted(), "cannot mount a small file system here");
  const pid_t child = StartChildUntil(kUnwritableStoreEnv, folder,
                                      "SessionEnd.ChildWithAStoreTheCloseCannotWrite", "started");
  ASSERT_NE(child, 0);
  const std::string store = folder.File("store/registry.reg");
  const std::string before = ReadFile(store);
  ASSERT_TRUE(volume.MakeReadOnly());
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(child, SIGTERM), 0);
  const int status = WaitEnd(child, std::chrono::seconds(30));
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10));
  const std::string log = ReadFile(folder.File("child.log"));
  ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "ended by the signal itself:\n" << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << log;
  EXPECT_FALSE(fs::exists(folder.File("asked"))) << "a box waited for an answer";
  EXPECT_NE(log.find("quellix: the settings could not be stored in " + store +
                     ": Read-only file system; the settings stored before are kept\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(ReadFile(store), before);
}

// The X server goes away under the program (a session torn down, a remote
// display dropped): it keeps what a close keeps, without drawing, says why
// it ends, and ends with status 1.
TEST_F(SessionEnd, ALostDisplayKeepsWhatExitKeeps) {
  testsupport::XvfbScreen server(testsupport::XvfbScreen::Options{.size = "800x600x24"});
  ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
  testsupport::TempDir folder;
  pid_t child = 0;
  {
    testsupport::ScopedEnv display("DISPLAY", server.Name());
    testsupport::ScopedEnv on_screen(kOnScreenEnv, "1");
    child = StartRecordingChild(folder);
  }
  ASSERT_NE(child, 0);
  const auto lost = std::chrono::steady_clock::now();
  server.Stop(std::chrono::milliseconds(0));
  const int status = WaitEnd(child, std::chrono::seconds(30));
  EXPECT_LT(std::chrono::steady_clock::now() - lost, std::chrono::seconds(5));
  const std::string log = ReadFile(folder.File("child.log"));
  ASSERT_TRUE(status != -1 && WIFEXITED(status)) << log;
  EXPECT_EQ(WEXITSTATUS(status), 1) << log;
  EXPECT_NE(log.find("quellix: the connection to the X display was lost\n"), std::string::npos) << log;
  ExpectKeptAsExitKeepsIt(folder);
}

}  // namespace
