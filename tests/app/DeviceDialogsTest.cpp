// The device dialogs and the channel-pair commands on the virtual devices:
// inputs "Loopback", "File Input" and "Faulty Input" behind the mapper.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/DeviceDialogs.h"
#include "app/MainForm.h"
#include "app/MainWindowFixture.h"
#include "app/Settings.h"
#include "engine/MMWavIn.h"
#include "platform/mm/WaveFaulty.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace {

using app::FrmMain;
using engine::InvalidId;
using engine::MapperId;
using mainwindow::Pump;

// A store from before identities finds its devices by their names.
TEST(StoredDevice, IsFoundAgainByItsName) {
  const std::vector<plat::wavedev::WaveDeviceEntry> devices = {
      {"Loopback", "Loopback"}, {"USB Mic", "pulse:usb_mic"}, {"Faulty Input", "Faulty Input"}};
  struct Case {
    const char* what;
    int id;
    const char* name;
    engine::TMMDeviceId expected;
  };
  const Case cases[] = {
      {"mapper", MapperId, "", MapperId},       {"mapper whatever its name", MapperId, "Gone", MapperId},
      {"id alone, in the list", 2, "", 2},      {"id alone, past the list", 3, "", InvalidId},
      {"negative id alone", -2, "", InvalidId}, {"id and name agree", 1, "USB Mic", 1},
      {"device moved up", 2, "USB Mic", 1},     {"device moved past the old list", 7, "Faulty Input", 2},
      {"device gone", 1, "Headset", InvalidId},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::FindStoredDevice(c.id, c.name, "", devices), c.expected) << c.what;
  EXPECT_EQ(app::FindStoredDevice(0, "", "", {}), InvalidId);
}

// With its identity stored, a device is found by it alone: at its place or
// where it moved, under whatever name it has now; a device of the same name
// is not taken for it.
TEST(StoredDevice, IsFoundAgainByItsIdentity) {
  const std::vector<plat::wavedev::WaveDeviceEntry> devices = {{"Monitor of QSink", "pulse:qsink.monitor"},
                                                               {"USB Mic", "pulse:usb_mic"},
                                                               {"USB Mic 2", "pulse:usb_mic2"}};
  struct Case {
    const char* what;
    int id;
    const char* name;
    const char* identity;
    engine::TMMDeviceId expected;
  };
  const Case cases[] = {
      {"mapper", MapperId, "", "pulse:usb_mic", MapperId},
      {"at its place", 1, "USB Mic", "pulse:usb_mic", 1},
      {"moved up", 2, "USB Mic", "pulse:usb_mic", 1},
      {"moved past the old list", 9, "USB Mic", "pulse:usb_mic", 1},
      {"renamed as its twin went", 1, "USB Mic 2", "pulse:usb_mic2", 2},
      {"gone, its name now another's", 1, "USB Mic", "pulse:usb_headset", InvalidId},
      {"gone, its place now another's", 0, "", "pulse:usb_headset", InvalidId},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::FindStoredDevice(c.id, c.name, c.identity, devices), c.expected) << c.what;
}

TEST(StoredDevice, ItsIdentityIsStoredBesideItsName) {
  EXPECT_EQ(app::IdentityKey("DeviceName in"), "DeviceIdentity in");
  EXPECT_EQ(app::IdentityKey("DeviceName out"), "DeviceIdentity out");
  EXPECT_EQ(app::IdentityKey("DeviceName rec"), "DeviceIdentity rec");
  EXPECT_EQ(app::IdentityKey("RecName in"), "RecIdentity in");
  EXPECT_EQ(app::IdentityKey(app::MultiNameKey(3)), "multi_3 identity");
}

class DeviceDialogsTest : public mainwindow::MainWindowTest {
 protected:
  // The dialogs' tests choose the faulty pair too.
  void SetUp() override {
    plat::wavedev::ListFaultyDevices(true);
    MainWindowTest::SetUp();
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    plat::wavedev::ListFaultyDevices(false);
  }

  struct Answer {
    std::function<vcl::TForm*()> form;  // looked up while the modal loops run
    std::function<void()> act;
  };
  // Runs the answers in turn, each once its form shows; the modal loops'
  // idle time drives them.
  void AnswerInTurn(std::deque<Answer> answers) {
    idles_ = 0;
    answers_ = std::move(answers);
    vcl::Application->OnIdle = [this](vcl::TObject*, bool& done) {
      done = false;
      if (answers_.empty()) return;
      vcl::TForm* form = answers_.front().form();
      if (form && form->Visible()) {
        std::function<void()> act = std::move(answers_.front().act);
        answers_.pop_front();
        idles_ = 0;
        act();
      } else if (++idles_ > 2000 && form) {
        form->SetModalResult(vcl::mrAbort);  // the dialog never came
      }
    };
  }
  void AnswerWhenShown(vcl::TForm* form, std::function<void()> answer) {
    AnswerInTurn({{[form] { return form; }, std::move(answer)}});
  }

  static void NumPad(uint16_t vk) {
    auto& screen = static_cast<plat::backend::HeadlessBackend&>(plat::backend::Current());
    screen.InjectKey(vk, true);
    screen.InjectKey(vk, false);
    plat::user::PumpBackendEvents(0);
    plat::MSG msg;
    while (plat::PeekMessageA(&msg, nullptr, plat::WM_KEYDOWN, plat::WM_SYSDEADCHAR, plat::PM_REMOVE))
      plat::DispatchMessageA(&msg);
  }

  static vcl::TButton* RequireOk(vcl::TForm* form) {
    return app::RequireComponent<vcl::TButton>(form, "btnOk");
  }

  int idles_ = 0;
  std::deque<Answer> answers_;
};

// The first start asks for the input device, then for the output device,
// and analyses what the chosen input hears; later starts ask nothing.
TEST_F(DeviceDialogsTest, FirstStartAsksForTheDevicesAndKeepsTheChoice) {
  plat::RegDeleteKeyA(plat::HKEY_CURRENT_USER, app::kSettingsKey);
  const auto loopback_in =
      static_cast<engine::TMMDeviceId>(plat::wavedev::FindWaveInDevice("Loopback Input"));
  const auto loopback_out =
      static_cast<engine::TMMDeviceId>(plat::wavedev::FindWaveOutDevice("Loopback Output"));
  std::vector<std::string> asked;
  auto choose = [&](const char* what, app::TDeviceChoice* dialog, engine::TMMDeviceId id) {
    asked.push_back(what);
    dialog->PlayCombo->SetItemIndex(id + 1);
    dialog->radioThread->SetChecked(true);
    dialog->btnOk->Click();
  };
  AnswerInTurn({{[] { return app::fDrvIn; }, [&] { choose("input", app::fDrvIn, loopback_in); }},
                {[] { return app::fDrvOut; }, [&] { choose("output", app::fDrvOut, loopback_out); }}});
  Start();
  EXPECT_EQ(asked, (std::vector<std::string>{"input", "output"}));
  app::TFrmMain* w = FrmMain;
  EXPECT_EQ(w->MMWaveIn1->DeviceID(), loopback_in);
  EXPECT_EQ(w->MMWaveIn1->CallBackMode(), engine::cmThread);
  EXPECT_TRUE(w->MMWaveIn1->DeviceStarted());
  EXPECT_EQ(w->MMConnector1->Input(), w->MMWaveIn1);
  EXPECT_EQ(w->wavRecorder->DeviceID(), loopback_in);
  EXPECT_EQ(w->MMWaveOut1->DeviceID(), loopback_out);
  EXPECT_EQ(w->MMWaveOut1->CallBackMode(), engine::cmThread);
  EXPECT_TRUE(w->SoundIn());
  EXPECT_TRUE(w->SoundOut());
  EXPECT_TRUE(app::ReadBool("soundIn", false));
  EXPECT_TRUE(app::ReadBool("soundOut", false));
  EXPECT_EQ(app::ReadString("DeviceName in", ""), "Loopback Input");
  EXPECT_EQ(app::ReadString("DeviceName rec", ""), "Loopback Input");
  EXPECT_EQ(app::ReadString("DeviceName out", ""), "Loopback Output");
  EXPECT_EQ(app::ReadInteger("CBMode in", -9), engine::cmThread);
  EXPECT_EQ(app::ReadInteger("CBMode out", -9), engine::cmThread);

  Stop();
  AnswerInTurn(
      {{[] { return app::fDrvIn; }, [&] { choose("input again", app::fDrvIn, engine::MapperId); }},
       {[] { return app::fDrvOut; }, [&] { choose("output again", app::fDrvOut, engine::MapperId); }}});
  Start();
  vcl::Application->OnIdle = nullptr;
  EXPECT_EQ(asked.size(), 2u) << asked.back();
  EXPECT_EQ(FrmMain->MMWaveIn1->DeviceID(), loopback_in);
  EXPECT_EQ(FrmMain->MMWaveOut1->DeviceID(), loopback_out);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(DeviceDialogsTest, ChosenDevicesAndModesAreStoredAndComeBack) {
  Start();
  app::TFrmMain* w = FrmMain;
  ASSERT_NE(app::fDrvIn, nullptr);
  app::TfDrvIn* in = app::fDrvIn;
  std::vector<std::string> shown;
  bool interrupt_enabled = true;
  AnswerWhenShown(in, [&] {
    for (int i = 0; i < in->PlayCombo->Items()->Count(); ++i)
      shown.push_back(in->PlayCombo->Items()->Strings(i));
    EXPECT_EQ(in->PlayCombo->ItemIndex(), 0);  // the mapper
    EXPECT_TRUE(in->radioWindow->Checked());
    interrupt_enabled = in->radioInterrupt->Enabled();
    in->PlayCombo->SetItemIndex(3);
    in->radioThread->SetChecked(true);
    in->rg_sample->SetItemIndex(0);
    in->btnOk->Click();
  });
  w->InputDevice1Click(w);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[3], "Faulty Input");
  EXPECT_FALSE(interrupt_enabled);
  EXPECT_EQ(w->MMWaveIn1->DeviceID(), 2);
  EXPECT_EQ(w->wavRecorder->DeviceID(), 2);
  EXPECT_EQ(w->MMWaveIn1->CallBackMode(), engine::cmThread);
  EXPECT_EQ(w->MMWaveIn1->SampleRate(), 44100);
  EXPECT_TRUE(w->MMWaveIn1->DeviceStarted());
  EXPECT_EQ(app::ReadInteger("Samplerate", -9), 0);
  EXPECT_EQ(app::ReadInteger("DeviceID in", -9), 2);
  EXPECT_EQ(app::ReadString("DeviceName in", ""), "Faulty Input");
  EXPECT_EQ(app::ReadInteger("CBMode in", -9), engine::cmThread);
  EXPECT_EQ(app::ReadInteger("DeviceID rec", -9), 2);

  // Cancel changes nothing but still stores what the devices have.
  app::WriteInteger("DeviceID in", 0);
  AnswerWhenShown(in, [&] {
    in->PlayCombo->SetItemIndex(1);
    in->btnCancel->Click();
  });
  w->InputDevice1Click(w);
  EXPECT_EQ(w->MMWaveIn1->DeviceID(), 2);
  EXPECT_EQ(app::ReadInteger("DeviceID in", -9), 2);

  // The output dialog leaves both devices closed.
  ASSERT_NE(app::fDrvOut, nullptr);
  app::TfDrvOut* out = app::fDrvOut;
  AnswerWhenShown(out, [&] {
    out->PlayCombo->SetItemIndex(1);
    out->btnOk->Click();
  });
  w->OutputDevice1Click(w);
  vcl::Application->OnIdle = nullptr;
  EXPECT_EQ(w->MMWaveOut1->DeviceID(), 0);
  EXPECT_EQ(app::ReadInteger("DeviceID out", -9), 0);
  EXPECT_EQ(app::ReadString("DeviceName out", ""), engine::GetWaveOutDeviceName(0));
  EXPECT_FALSE(w->MMWaveIn1->DeviceOpened());
  EXPECT_EQ(w->MMWaveOut1->State(), 0u);

  // The next start takes them again.
  Stop();
  Start();
  EXPECT_EQ(FrmMain->MMWaveIn1->DeviceID(), 2);
  EXPECT_EQ(FrmMain->MMWaveIn1->CallBackMode(), engine::cmThread);
  EXPECT_EQ(FrmMain->MMWaveIn1->SampleRate(), 44100);
  EXPECT_EQ(FrmMain->MMWaveOut1->DeviceID(), 0);
  EXPECT_EQ(app::fDrvIn->rg_sample->ItemIndex(), 0);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(DeviceDialogsTest, StoredDeviceIsFoundByNameOrFallsBackToTheMapper) {
  struct Case {
    const char* what;
    int id;
    std::string name;
    std::string identity;
    engine::TMMDeviceId expected;
    bool message;
  };
  const Case cases[] = {
      {"moved", 0, engine::GetWaveInDeviceName(2), "", 2, false},
      {"gone", 1, "Headset that was unplugged", "", MapperId, true},
      {"moved, by its identity", 0, "Its name when stored", engine::GetWaveInDeviceIdentity(2), 2, false},
      {"gone, its name now another's", 0, engine::GetWaveInDeviceName(0), "pulse:headset", MapperId, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::WriteInteger("DeviceID in", c.id);
    app::WriteString("DeviceName in", c.name);
    app::WriteString("DeviceIdentity in", c.identity);
    messages_.clear();
    Start();
    EXPECT_EQ(FrmMain->MMWaveIn1->DeviceID(), c.expected);
    EXPECT_TRUE(FrmMain->MMWaveIn1->DeviceStarted());
    if (c.message) {
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_NE(messages_[0].find(c.name), std::string::npos) << messages_[0];
    } else {
      EXPECT_TRUE(messages_.empty()) << messages_.front();
    }
    Stop();
    // The close stores the device found with its identity and its name and
    // place now; one that is gone stays stored as it was.
    const bool found = c.expected != MapperId;
    EXPECT_EQ(app::ReadInteger("DeviceID in", -9), found ? c.expected : c.id);
    EXPECT_EQ(app::ReadString("DeviceName in", ""), found ? engine::GetWaveInDeviceName(c.expected) : c.name);
    EXPECT_EQ(app::ReadString("DeviceIdentity in", ""),
              found ? engine::GetWaveInDeviceIdentity(c.expected) : c.identity);
  }

  // A project load finds them the same way, the recorder's too, and names a
  // gone device once.
  Start();
  const std::string project = temp_.File("devices.prj");
  FrmMain->SaveSettingsFile(project);
  const std::string moved = engine::GetWaveInDeviceName(2);
  for (const char* key : {"DeviceID in", "RecID in"}) app::WriteInteger(key, 0);
  for (const char* key : {"DeviceName in", "RecName in"}) app::WriteString(key, moved);
  // As a store from before identities has them.
  for (const char* key : {"DeviceIdentity in", "RecIdentity in", "DeviceIdentity out"})
    app::WriteString(key, "");
  app::WriteInteger("DeviceID out", 0);
  app::WriteString("DeviceName out", "Speaker that was unplugged");
  FrmMain->MMWaveOut1->Close();
  FrmMain->MMWaveOut1->SetDeviceID(0);
  messages_.clear();
  FrmMain->LoadSettingsFile(project);
  FrmMain->LoadSettingsFile(project);
  EXPECT_EQ(FrmMain->MMWaveIn1->DeviceID(), 2);
  EXPECT_EQ(FrmMain->wavRecorder->DeviceID(), 2);
  EXPECT_EQ(FrmMain->MMWaveOut1->DeviceID(), MapperId);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Speaker that was unplugged"), std::string::npos) << messages_[0];
  FrmMain->SaveSettingsFile(project);
  EXPECT_EQ(app::ReadString("RecName in", ""), moved);
  Stop();
}

// A stored device that is absent at start: the program analyses from the
// mapper, and the stored id and name stay in the registry through a dialog
// cancelled and the program's close, until the user picks another device.
TEST_F(DeviceDialogsTest, AnAbsentStoredDeviceStaysStoredUntilAnotherIsPicked) {
  struct Stored {
    const char* id_key;
    const char* name_key;
    int id;
    const char* name;
  };
  const Stored inputs[] = {
      {"DeviceID in", "DeviceName in", 1, "Headset that was unplugged"},
      {"DeviceID rec", "DeviceName rec", 1, "Headset that was unplugged"},
      {"RecID in", "RecName in", 1, "Headset that was unplugged"},
  };
  const Stored output = {"DeviceID out", "DeviceName out", 0, "Speaker that was unplugged"};
  for (const Stored& s : inputs) {
    app::WriteInteger(s.id_key, s.id);
    app::WriteString(s.name_key, s.name);
  }
  app::WriteInteger(output.id_key, output.id);
  app::WriteString(output.name_key, output.name);
  auto expect_stored = [](const Stored& s) {
    EXPECT_EQ(app::ReadInteger(s.id_key, -9), s.id) << s.id_key;
    EXPECT_EQ(app::ReadString(s.name_key, ""), s.name) << s.name_key;
  };
  auto click = [](vcl::TWinControl* control) {
    auto& screen = static_cast<plat::backend::HeadlessBackend&>(plat::backend::Current());
    plat::RECT r{};
    plat::GetWindowRect(control->Handle(), &r);
    screen.InjectClick(plat::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  };

  Start();
  app::TFrmMain* w = FrmMain;
  EXPECT_EQ(w->MMWaveIn1->DeviceID(), MapperId);
  EXPECT_EQ(w->MMWaveOut1->DeviceID(), MapperId);
  EXPECT_EQ(w->MMConnector1->Input(), w->MMWaveIn1);
  const int64_t recorded = w->MMWaveIn1->BytesRecorded();
  ASSERT_TRUE(PumpUntil([&] { return w->MMWaveIn1->BytesRecorded() > recorded; }))
      << "the mapper's input never delivered";
  // The input, the recorder and the output are each named once, though
  // start-up reads the values twice and the recorder's under two names.
  EXPECT_EQ(messages_.size(), 3u);

  // Cancelled, the input dialog keeps them.
  app::TfDrvIn* in = app::fDrvIn;
  ASSERT_TRUE(mainwindow::WhileModal(
      in, [w] { w->InputDevice1Click(w); },
      [&] {
        EXPECT_EQ(in->PlayCombo->ItemIndex(), 0) << "the mapper stands in";
        click(in->btnCancel);
      }));
  EXPECT_TRUE(w->MMWaveIn1->DeviceStarted());
  for (const Stored& s : inputs) expect_stored(s);

  // Another output device picked replaces the stored one.
  const auto loopback_out = static_cast<int>(plat::wavedev::FindWaveOutDevice("Loopback Output"));
  app::TfDrvOut* out = app::fDrvOut;
  ASSERT_TRUE(mainwindow::WhileModal(
      out, [w] { w->OutputDevice1Click(w); },
      [&] {
        out->PlayCombo->SetItemIndex(loopback_out + 1);
        click(out->btnOk);
      }));
  EXPECT_EQ(w->MMWaveOut1->DeviceID(), loopback_out);

  // Closed, the program stores the devices it has: the absent input's stays.
  Stop();
  for (const Stored& s : inputs) expect_stored(s);
  expect_stored({output.id_key, output.name_key, loopback_out, "Loopback Output"});
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A stored input that is there but will not start: start-up ends all the
// same with one message that names it, the mapper analyses for this run and
// the stored choice stays for the next.
TEST_F(DeviceDialogsTest, AStoredInputThatFailsToStartGivesOneMessageAndTheMapper) {
  struct Case {
    const char* what;
    plat::wave::Call call;
    plat::MMRESULT code;
  };
  const Case cases[] = {
      {"taken by another program", plat::wave::Call::kOpen, plat::MMSYSERR_ALLOCATED},
      {"its buffers refused", plat::wave::Call::kPrepare, plat::MMSYSERR_NOMEM},
      {"its start refused", plat::wave::Call::kStart, plat::MMSYSERR_NODRIVER},
  };
  const int faulty = static_cast<int>(plat::wavedev::FindWaveInDevice("Faulty Input"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::WriteInteger("DeviceID in", faulty);
    app::WriteString("DeviceName in", "Faulty Input");
    plat::wavedev::FaultyConfig config;
    config.fail[c.call] = c.code;
    plat::wavedev::SetFaultyInput(config);
    messages_.clear();
    Start();
    app::TFrmMain* w = FrmMain;
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("\"Faulty Input\" could not be started"), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find("The default device is used instead."), std::string::npos) << messages_[0];
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    EXPECT_EQ(w->MMWaveIn1->DeviceID(), MapperId);
    EXPECT_EQ(w->MMConnector1->Input(), w->MMWaveIn1);
    const int64_t recorded = w->MMWaveIn1->BytesRecorded();
    EXPECT_TRUE(PumpUntil([&] { return w->MMWaveIn1->BytesRecorded() > recorded; }))
        << "the mapper's input never delivered";
    EXPECT_FALSE(app::FrmInfo->Visible()) << "start-up did not end";
    Stop();
    EXPECT_EQ(app::ReadInteger("DeviceID in", -9), faulty);
    EXPECT_EQ(app::ReadString("DeviceName in", ""), "Faulty Input");
    plat::wavedev::ResetFaulty();
  }
}

// After such a start the user opens the input dialog from the menu by the
// keyboard and picks another device, which is then stored and started.
TEST_F(DeviceDialogsTest, AfterAStoredInputFailedTheUserPicksAnotherInTheDialog) {
  const int faulty = static_cast<int>(plat::wavedev::FindWaveInDevice("Faulty Input"));
  const int loopback = static_cast<int>(plat::wavedev::FindWaveInDevice("Loopback Input"));
  app::WriteInteger("DeviceID in", faulty);
  app::WriteString("DeviceName in", "Faulty Input");
  plat::wavedev::FaultyConfig config;
  config.fail[plat::wave::Call::kOpen] = plat::MMSYSERR_ALLOCATED;
  plat::wavedev::SetFaultyInput(config);
  Start();
  ASSERT_EQ(messages_.size(), 1u);
  app::TFrmMain* w = FrmMain;
  auto& screen = static_cast<plat::backend::HeadlessBackend&>(plat::backend::Current());
  app::TfDrvIn* in = app::fDrvIn;
  int shown_entry = -9;
  const bool shown = mainwindow::WhileModal(
      in,
      [&] {
        // Alt+C opens "Preferen&ces", I chooses "&Input Device".
        mainwindow::ChooseMenuKeys(screen, w->Handle(), 'C', 'I');
        PumpUntil([in] { return in->Visible(); }, 2000);
      },
      [&] {
        shown_entry = in->PlayCombo->ItemIndex();
        in->PlayCombo->SetItemIndex(loopback + 1);
        plat::RECT r{};
        plat::GetWindowRect(in->btnOk->Handle(), &r);
        screen.InjectClick(plat::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
      });
  plat::wavedev::ResetFaulty();
  ASSERT_TRUE(shown) << "the input dialog did not open from the menu";
  EXPECT_EQ(shown_entry, 0) << "the dialog shows the mapper that stands in";
  EXPECT_EQ(w->MMWaveIn1->DeviceID(), loopback);
  EXPECT_TRUE(w->MMWaveIn1->DeviceStarted());
  EXPECT_EQ(app::ReadString("DeviceName in", ""), "Loopback Input");
  EXPECT_EQ(messages_.size(), 1u) << messages_.back();
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Devices that fail later, while the program runs, go to the application's
// handler once each: the input whose driver stops taking its buffers back,
// the output that will not open when the generator starts. The program goes
// on, and real-time analysis starts again once the device works.
TEST_F(DeviceDialogsTest, DevicesThatFailWhileRunningAreReportedOnceEach) {
  app::WriteInteger("DeviceID in", static_cast<int>(plat::wavedev::FindWaveInDevice("Faulty Input")));
  app::WriteString("DeviceName in", "Faulty Input");
  app::WriteInteger("DeviceID out", static_cast<int>(plat::wavedev::FindWaveOutDevice("Faulty Output")));
  app::WriteString("DeviceName out", "Faulty Output");
  Start();
  app::TFrmMain* w = FrmMain;
  ASSERT_TRUE(w->MMWaveIn1->DeviceStarted());
  ASSERT_TRUE(errors_.empty()) << errors_.front();
  auto& screen = static_cast<plat::backend::HeadlessBackend&>(plat::backend::Current());
  auto click = [&](vcl::TWinControl* control) {
    plat::RECT r{};
    plat::GetWindowRect(control->Handle(), &r);
    screen.InjectClick(plat::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    Pump();
  };

  plat::wavedev::FaultyConfig config;
  config.fail[plat::wave::Call::kQueue] = plat::MMSYSERR_ERROR;
  plat::wavedev::SetFaultyInput(config);
  ASSERT_TRUE(PumpUntil([&] { return !errors_.empty(); })) << "the failed input was not reported";
  const int64_t recorded = w->MMWaveIn1->BytesRecorded();
  // Said once: the input closes, and what it left for the window is handled.
  ASSERT_TRUE(PumpUntil([&] { return !w->MMWaveIn1->DeviceOpened(); })) << "the failed input stays open";
  Pump();
  ASSERT_EQ(errors_.size(), 1u) << errors_.back();
  EXPECT_NE(errors_[0].find("WaveInAddBuffer"), std::string::npos) << errors_[0];
  EXPECT_FALSE(w->MMWaveIn1->DeviceOpened());
  EXPECT_EQ(w->MMWaveIn1->BytesRecorded(), recorded);
  plat::wavedev::ResetFaulty();

  config = {};
  config.fail[plat::wave::Call::kOpen] = plat::MMSYSERR_ALLOCATED;
  plat::wavedev::SetFaultyOutput(config);
  errors_.clear();
  click(w->btn_Generator);
  ASSERT_TRUE(w->PanGenerat->Visible());
  click(w->Button1);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("WaveOutOpen"), std::string::npos) << errors_[0];
  EXPECT_EQ(w->MMWaveOut1->State(), 0u) << "the output stays open";
  plat::wavedev::ResetFaulty();

  // Ctrl+R: real-time analysis again, on the input that works now.
  plat::SetFocus(w->Handle());
  screen.InjectKey(plat::VK_CONTROL, true);
  screen.InjectKey('R', true);
  screen.InjectKey('R', false);
  screen.InjectKey(plat::VK_CONTROL, false);
  ASSERT_TRUE(PumpUntil([&] { return w->MMWaveIn1->DeviceStarted(); }));
  const int64_t again = w->MMWaveIn1->BytesRecorded();
  EXPECT_TRUE(PumpUntil([&] { return w->MMWaveIn1->BytesRecorded() > again; }));
  EXPECT_EQ(errors_.size(), 1u) << errors_.back();
}

// The chosen input and output taken away while the program runs, as a USB
// headset unplugged (here the faulty pair, no longer listed): each dialog
// shows its device selected as not present, and a Cancel, an OK that keeps it
// and the program's close store it still, with its identity; starting the
// input or the generator says it is missing. Back at the next start, the
// program takes them again.
TEST_F(DeviceDialogsTest, AChosenDeviceThatWentStaysTheChoiceAndIsTakenAgainOnceBack) {
  const int faulty_in = static_cast<int>(plat::wavedev::FindWaveInDevice("Faulty Input"));
  const int faulty_out = static_cast<int>(plat::wavedev::FindWaveOutDevice("Faulty Output"));
  // A store from before identities.
  for (const char* key : {"DeviceID in", "DeviceID rec", "RecID in"}) app::WriteInteger(key, faulty_in);
  for (const char* key : {"DeviceName in", "DeviceName rec", "RecName in"})
    app::WriteString(key, "Faulty Input");
  app::WriteInteger("DeviceID out", faulty_out);
  app::WriteString("DeviceName out", "Faulty Output");
  Start();
  app::TFrmMain* w = FrmMain;
  ASSERT_EQ(w->MMWaveIn1->DeviceID(), faulty_in);
  ASSERT_TRUE(w->MMWaveIn1->DeviceStarted());
  ASSERT_EQ(w->MMWaveOut1->DeviceID(), faulty_out);
  ASSERT_TRUE(messages_.empty()) << messages_.front();

  // Taken away.
  w->MMWaveIn1->Close();
  plat::wavedev::ListFaultyDevices(false);
  ASSERT_TRUE(plat::wavedev::RebuildDeviceTable());
  const std::string in_absent = app::NotPresentEntry("Faulty Input");
  const std::string out_absent = app::NotPresentEntry("Faulty Output");
  struct Stored {
    const char* id_key;
    const char* name_key;
    const char* identity_key;
    int id;
    const char* name;
  };
  const Stored stored[] = {
      {"DeviceID in", "DeviceName in", "DeviceIdentity in", faulty_in, "Faulty Input"},
      {"DeviceID rec", "DeviceName rec", "DeviceIdentity rec", faulty_in, "Faulty Input"},
      {"RecID in", "RecName in", "RecIdentity in", faulty_in, "Faulty Input"},
      {"DeviceID out", "DeviceName out", "DeviceIdentity out", faulty_out, "Faulty Output"},
  };
  auto expect_stored = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const Stored& s : stored) {
      EXPECT_EQ(app::ReadInteger(s.id_key, -9), s.id) << s.id_key;
      EXPECT_EQ(app::ReadString(s.name_key, ""), s.name) << s.name_key;
      EXPECT_EQ(app::ReadString(s.identity_key, ""), s.name) << s.identity_key;
    }
  };

  app::TfDrvIn* in = app::fDrvIn;
  std::string in_selected;
  std::vector<std::string> in_listed;
  AnswerWhenShown(in, [&] {
    in_selected = in->PlayCombo->Text();
    for (int i = 0; i < in->PlayCombo->Items()->Count(); ++i)
      in_listed.push_back(in->PlayCombo->Items()->Strings(i));
    in->btnCancel->Click();
  });
  try {
    w->InputDevice1Click(w);
    ADD_FAILURE() << "the input started without its device";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message(), "WaveInOpen:\n\rThe device \"Faulty Input\" is not present.");
  }
  EXPECT_EQ(in_selected, in_absent);
  EXPECT_EQ(in_listed, (std::vector<std::string>{engine::GetWaveInDeviceName(MapperId), "Loopback Input",
                                                 "File Input", in_absent}));
  EXPECT_FALSE(w->MMWaveIn1->DeviceOpened());

  // OK with the device that went still selected keeps it.
  app::TfDrvOut* out = app::fDrvOut;
  std::string out_selected;
  AnswerWhenShown(out, [&] {
    out_selected = out->PlayCombo->Text();
    out->btnOk->Click();
  });
  w->OutputDevice1Click(w);
  vcl::Application->OnIdle = nullptr;
  EXPECT_EQ(out_selected, out_absent);
  EXPECT_EQ(w->MMWaveOut1->ProductName(), "Faulty Output");
  expect_stored("after the dialogs");

  // The generator says its output is missing.
  const auto click = [](vcl::TControl* control) { mainwindow::ClickMiddle(control); };
  click(w->btn_Generator);
  ASSERT_TRUE(w->PanGenerat->Visible());
  click(w->Button1);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "WaveOutOpen:\n\rThe device \"Faulty Output\" is not present.");
  EXPECT_EQ(w->MMWaveOut1->State(), 0u);

  Stop();
  expect_stored("after the close");

  // Back at the next start.
  plat::wavedev::ListFaultyDevices(true);
  ASSERT_TRUE(plat::wavedev::RebuildDeviceTable());
  messages_.clear();
  Start();
  EXPECT_EQ(FrmMain->MMWaveIn1->DeviceID(), faulty_in);
  EXPECT_TRUE(FrmMain->MMWaveIn1->DeviceStarted());
  EXPECT_EQ(FrmMain->MMWaveOut1->DeviceID(), faulty_out);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

TEST_F(DeviceDialogsTest, PairsAreSetUpAndNumberPadKeysSwitchTheInput) {
  app::WriteInteger("multi_2", 2);
  app::WriteInteger("multi_3", 7);  // a device that is gone
  Start();
  app::TFrmMain* w = FrmMain;
  ASSERT_NE(app::fmulti, nullptr);
  app::Tfmulti* multi = app::fmulti;
  w->S1Click(w);
  ASSERT_TRUE(multi->Visible());
  EXPECT_EQ(multi->cb[0]->ItemIndex(), 1);  // missing: the first device
  EXPECT_EQ(multi->cb[1]->ItemIndex(), 3);
  EXPECT_EQ(multi->cb[2]->ItemIndex(), 0);  // gone: the mapper
  const int faulty = static_cast<int>(plat::wavedev::FindWaveInDevice("Faulty Input"));
  const int loopback = static_cast<int>(plat::wavedev::FindWaveInDevice("Loopback Input"));
  multi->cb[0]->SetItemIndex(0);
  multi->cb[3]->SetItemIndex(loopback + 1);
  RequireOk(multi)->Click();
  EXPECT_FALSE(multi->Visible());
  EXPECT_EQ(app::ReadInteger("multi_1", -9), MapperId);
  EXPECT_EQ(app::ReadInteger("multi_2", -9), faulty);
  // Gone and not changed by the user: it stays stored.
  EXPECT_EQ(app::ReadInteger("multi_3", -9), 7);
  EXPECT_EQ(app::ReadString("multi_4 name", ""), "Loopback Input");

  plat::SetFocus(w->Handle());
  Pump();
  struct Case {
    uint16_t key;
    engine::TMMDeviceId device;
  };
  for (const Case& c :
       {Case{plat::VK_NUMPAD2, faulty}, Case{plat::VK_NUMPAD1, MapperId}, Case{plat::VK_NUMPAD4, loopback}}) {
    SCOPED_TRACE(c.key);
    NumPad(c.key);
    EXPECT_EQ(w->MMWaveIn1->DeviceID(), c.device);
    EXPECT_TRUE(w->MMWaveIn1->DeviceStarted());
  }

  // A pair whose device fails to start says so and leaves the input closed.
  plat::wavedev::FaultyConfig config;
  config.fail[plat::wave::Call::kOpen] = plat::MMSYSERR_ERROR;
  plat::wavedev::SetFaultyInput(config);
  messages_.clear();
  NumPad(plat::VK_NUMPAD2);
  plat::wavedev::ResetFaulty();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Can't start the sound driver!");
  EXPECT_FALSE(w->MMWaveIn1->DeviceOpened());
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

}  // namespace
