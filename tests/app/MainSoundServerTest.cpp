// The main window on the desktop's sound server, with the machine's devices
// listed (QUELLIX_AUDIO unset): a private PulseAudio or PipeWire with a null
// sink "qsink" and a source "qmic" fed from its monitor. The input device
// dialog lists the server's devices by their descriptions and follows them
// while it is open; the spectrum shows a tone played into the sink; a server
// killed under the input is told once and the input closes; once the server
// is back, Run captures again. The chosen source is kept for what it is, the
// server's name for it, as sources come and go and while the server is down.
// With no server at all, the input device dialog says once why the sound
// card is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/vcl/StdCtrls.h"
#include "support/Needs.h"
#include "support/Pixels.h"
#include "support/SoundServer.h"

namespace {

using app::FrmMain;
using testsupport::SoundServer;
using testsupport::SoundServerKind;

// The main window as a user meets it on the machine's sound: the input device
// dialog opened from the menu, the spectrum and the peak frequency read off
// the screen. A device error reaches the user as in the program, through the
// application's own message box, not the fixture's list of errors.
class DesktopSoundTest : public mainwindow::MainWindowTest {
 protected:
  static plat::backend::HeadlessBackend& Screen() {
    return static_cast<plat::backend::HeadlessBackend&>(plat::backend::Current());
  }

  static void Click(vcl::TControl* control) { mainwindow::ClickMiddle(control); }

  static std::vector<std::string> Listed(vcl::TComboBox* combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->Items()->Count(); ++i) items.push_back(combo->Items()->Strings(i));
    return items;
  }

  static bool Lists(vcl::TComboBox* combo, const std::string& name) {
    return combo->Items()->IndexOf(name) >= 0;
  }

  static std::string Joined(const std::vector<std::string>& items) {
    std::string all;
    for (const std::string& item : items) all += "\n  \"" + item + "\"";
    return all;
  }

  void SetUp() override {
    testsupport::SetSoundEnvironment("QUELLIX_AUDIO", nullptr);    // audio_ puts it back
    testsupport::SetSoundEnvironment("SDL_AUDIODRIVER", nullptr);  // sdl_driver_ puts it back
    set_up_ = true;
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    vcl::Application->OnException = nullptr;
  }
  void TearDown() override {
    if (!set_up_) return;
    MainWindowTest::TearDown();
    testsupport::SetSoundEnvironment("QUELLIX_AUDIO", "virtual");
    plat::wavedev::RebuildDeviceTable();
  }

  // Preferences (Alt+C), then Input Device (I); `while_shown` runs once the
  // dialog shows and ends it with a click. False when it did not open or stayed.
  bool WithInputDialog(const std::function<void()>& while_shown) {
    return WithDeviceDialog(app::fDrvIn, 'I', while_shown);
  }
  // The same for either device dialog, by its menu item's letter.
  bool WithDeviceDialog(vcl::TCustomForm* dialog, char item, const std::function<void()>& while_shown) {
    bool answered = false;
    const bool shown = mainwindow::WhileModal(
        dialog,
        [&] {
          mainwindow::ChooseMenuKeys(Screen(), FrmMain->Handle(), 'C', item);
          PumpUntil([&] { return answered && !dialog->Visible(); }, 30000);
        },
        [&] {
          answered = true;
          while_shown();
        });
    return shown && !dialog->Visible();
  }

  // Pixels of the spectrum's bars in the columns of the band that holds `hz`,
  // as the screen presents them.
  int BarPixels(double hz) {
    app::TFrmMain* w = FrmMain;
    displays::TMMSpectrum* spectrum = w->MMSpectrum1;
    const app::TBandTable& table = w->Bands().Table();
    int32_t band = -1;
    for (int32_t i = 0; i <= table.Count; ++i)
      if (table.Lower[static_cast<size_t>(i)] <= hz && hz < table.Upper[static_cast<size_t>(i)]) band = i;
    if (band < 0) return 0;
    plat::RECT frame{};
    plat::GetWindowRect(w->Handle(), &frame);
    const vcl::TRect r = spectrum->DrawRect();
    const uint32_t bars[] = {testsupport::Rgb(spectrum->Bar1Color()), testsupport::Rgb(spectrum->Bar2Color()),
                             testsupport::Rgb(spectrum->Bar3Color())};
    int n = 0;
    for (int x = 0; x < spectrum->DrawWidth(); ++x) {
      if (spectrum->FirstBin(x) != band) continue;
      for (int y = r.top; y < r.bottom; ++y) {
        const vcl::TPoint p = spectrum->ClientToScreen({r.left + x, y});
        const uint32_t pixel =
            Screen().PresentedPixel(w->Handle(), p.x - frame.left, p.y - frame.top) & 0xFFFFFFu;
        for (uint32_t bar : bars) n += pixel == bar;
      }
    }
    return n;
  }

  // The peak frequency read-out, in Hz (0 while it shows none).
  static double PeakReadout() { return std::atof(FrmMain->lab_frq->Caption().c_str()); }

  // The spectrum shows a tone of `hz`: its band lit, well above the band
  // three octaves below (the click of a start may still be falling there),
  // and the peak frequency read-out on it.
  bool ShowsTone(double hz) {
    const int bar = BarPixels(hz);
    return bar > 0 && bar > 4 * BarPixels(hz / 8) && std::abs(PeakReadout() - hz) < 3;
  }
  std::string Seen(double hz) {
    return std::to_string(BarPixels(hz)) + " pixels of the bar at " + std::to_string(hz) + " Hz, " +
           std::to_string(BarPixels(hz / 8)) + " of the bar three octaves below, the peak read-out \"" +
           FrmMain->lab_frq->Caption() + "\"";
  }

  std::string AllMessages() const { return Joined(messages_); }

  bool set_up_ = false;

 private:
  testsupport::ScopedEnv sdl_driver_{"SDL_AUDIODRIVER", ""};
};

// Under a private server of each kind.
class OnSoundServerTest : public DesktopSoundTest, public ::testing::WithParamInterface<SoundServerKind> {
 protected:
  static constexpr int kRate = 44100;

  // A tone played into the sink, the program started and the server's source
  // chosen in the input dialog: false when the dialog did not take the choice.
  bool StartOnTheServersSource(std::unique_ptr<testsupport::TonePlayer>* tone) {
    std::string why;
    *tone = testsupport::TonePlayer::Start(*server_, "qsink", kRate, 1000, -12, &why);
    EXPECT_TRUE(*tone) << why;
    if (!*tone) return false;
    Start();
    return WithInputDialog([&] {
      app::fDrvIn->PlayCombo->SetItemIndex(app::fDrvIn->PlayCombo->Items()->IndexOf(source_));
      Click(app::fDrvIn->btnOk);
    });
  }

  void SetUp() override {
    std::string why;
    server_ = SoundServer::Start(GetParam(), &why);
    QUELLIX_NEEDS("soundserver", server_ != nullptr,
                  std::string(testsupport::SoundServerName(GetParam())) + " could not start here: " + why);
    DesktopSoundTest::SetUp();
    if (HasFatalFailure()) return;
    source_ = Description("sources", "qmic");
    monitor_ = Description("sources", "qsink.monitor");
    ASSERT_FALSE(source_.empty() || monitor_.empty());
  }
  void TearDown() override {
    DesktopSoundTest::TearDown();
    server_.reset();
  }

  // The server's own description of a device, as the device list holds it.
  std::string Description(const char* what, const std::string& name) {
    std::string description = server_->Description(what, name);
    EXPECT_FALSE(description.empty()) << "pactl lists no " << name << " among its " << what;
    return description;
  }

  // A source of the server's own, remapped from the sink's monitor: the
  // module's index, or -1.
  int LoadSource(const std::string& name, const std::string& description) {
    return server_->LoadModule("module-remap-source",
                               {"master=qsink.monitor", "source_name=" + name,
                                "source_properties=device.description=" + description});
  }

  // The program's device table lists an input of this name.
  static bool InTable(const std::string& name) {
    return plat::wavedev::FindWaveInDevice(name) != plat::WAVE_MAPPER;
  }

  std::unique_ptr<SoundServer> server_;
  std::string source_, monitor_;
};

// The dialog lists the server's sources by their descriptions, each output's
// monitor among them, and while it stays open a headset plugged in appears
// in its list and goes again when it is taken away; the headset chosen and
// then taken away leaves the default device chosen, which OK starts.
TEST_P(OnSoundServerTest, TheInputDialogListsTheServersDevicesAndFollowsThemWhileOpen) {
  Start();
  app::TfDrvIn* dialog = app::fDrvIn;
  vcl::TComboBox* list = dialog->PlayCombo;
  const std::string headset_monitor = "Monitor of Headset";
  int module = -1;
  std::vector<std::string> first, plugged, unplugged;
  std::string chosen_after_unplug;
  ASSERT_TRUE(WithInputDialog([&] {
    first = Listed(list);
    module = server_->LoadModule("module-null-sink",
                                 {"sink_name=headset", "sink_properties=device.description=Headset"});
    if (module >= 0 && PumpUntil([&] { return Lists(list, headset_monitor); }, 5000))
      list->SetItemIndex(list->Items()->IndexOf(headset_monitor));
    plugged = Listed(list);
    if (module >= 0 && server_->UnloadModule(module)) {
      PumpUntil([&] { return !Lists(list, headset_monitor); }, 5000);
      module = -1;
    }
    unplugged = Listed(list);
    chosen_after_unplug = list->Text();
    Click(dialog->btnOk);
  })) << "the input device dialog did not open from the menu, or stayed after OK";

  for (const std::string& name : {source_, monitor_})
    EXPECT_NE(std::find(first.begin(), first.end(), name), first.end())
        << "no \"" << name << "\" among" << Joined(first);
  EXPECT_EQ(monitor_.rfind("Monitor of ", 0), 0u) << monitor_;
  EXPECT_NE(std::find(plugged.begin(), plugged.end(), headset_monitor), plugged.end())
      << "the headset plugged in while the dialog was open is not listed:" << Joined(plugged);
  EXPECT_EQ(std::find(unplugged.begin(), unplugged.end(), headset_monitor), unplugged.end())
      << "the headset taken away is still listed:" << Joined(unplugged);
  EXPECT_NE(std::find(unplugged.begin(), unplugged.end(), source_), unplugged.end()) << Joined(unplugged);
  EXPECT_EQ(chosen_after_unplug, engine::GetWaveInDeviceName(engine::MapperId));
  if (module >= 0) server_->UnloadModule(module);

  EXPECT_EQ(FrmMain->MMWaveIn1->DeviceID(), engine::MapperId);
  EXPECT_TRUE(FrmMain->MMWaveIn1->DeviceStarted());
  EXPECT_TRUE(messages_.empty()) << AllMessages();
}

// The server's source chosen in the dialog, with a tone played into the sink:
// the spectrum shows it. The server killed: one message names the device and
// says the server stopped answering, the input closes and the spectrum goes
// dark. The server back: Run captures again and the spectrum shows the new tone.
TEST_P(OnSoundServerTest, AServerKilledUnderTheInputIsToldOnceAndRunCapturesOnceItIsBack) {
  std::unique_ptr<testsupport::TonePlayer> tone;
  ASSERT_TRUE(StartOnTheServersSource(&tone));
  app::TFrmMain* w = FrmMain;
  ASSERT_EQ(engine::GetWaveInDeviceName(w->MMWaveIn1->DeviceID()), source_);
  ASSERT_TRUE(w->MMWaveIn1->DeviceStarted());
  EXPECT_TRUE(PumpUntil([&] { return ShowsTone(1000); }, 10000)) << Seen(1000);
  ASSERT_TRUE(messages_.empty()) << AllMessages();

  server_->Kill();
  EXPECT_TRUE(PumpUntil([&] { return !messages_.empty() && !w->MMWaveIn1->DeviceOpened(); }, 10000))
      << messages_.size() << " messages, the input " << (w->MMWaveIn1->DeviceOpened() ? "open" : "closed");
  // Once: nothing more comes of it while the program goes on without its server.
  PumpUntil({}, 2000);
  ASSERT_EQ(messages_.size(), 1u) << AllMessages();
  EXPECT_EQ(messages_[0], "WaveInAddBuffer:\n\rThe device \"" + source_ +
                              "\" is gone: the sound server stopped answering.");
  EXPECT_FALSE(w->MMWaveIn1->DeviceOpened());
  EXPECT_EQ(BarPixels(1000), 0) << "the spectrum still shows the sound from before the server went";

  tone.reset();
  std::string why;
  ASSERT_TRUE(server_->Restart(&why)) << why;
  tone = testsupport::TonePlayer::Start(*server_, "qsink", kRate, 2000, -12, &why);
  ASSERT_TRUE(tone) << why;
  // The program hears of the server within its second of trying again.
  ASSERT_TRUE(PumpUntil([&] { return plat::wavedev::FindWaveInDevice(source_) != plat::WAVE_MAPPER; }, 5000))
      << "the server's source is not listed again";
  Click(w->Button25);
  EXPECT_TRUE(w->MMWaveIn1->DeviceStarted());
  EXPECT_TRUE(PumpUntil([&] { return ShowsTone(2000); }, 10000)) << Seen(2000);
  EXPECT_EQ(messages_.size(), 1u) << AllMessages();
}

// The server stopped under a running capture, for 10 s: the window answers
// all the while, the input device dialog opens from the menu at once and,
// asking for the devices, says that the server does not answer; its OK,
// which starts the input again, closes it at once too. Once the server goes
// on, that input captures. A busy machine slows the window whatever the
// server does: the same dialog opened twice with the server running, its
// messages pumped for 2 s, is the control the stopped server's figures are
// held to, within half a second or half the control (its close within half a
// second). A wait on the server is 2 s; a busy machine's moment, a few hundred
// milliseconds, may fall on either.
TEST_P(OnSoundServerTest, AStoppedServerLeavesTheWindowAnsweringAndCaptureGoesOnAfter) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  std::unique_ptr<testsupport::TonePlayer> tone;
  ASSERT_TRUE(StartOnTheServersSource(&tone));
  app::TFrmMain* w = FrmMain;
  ASSERT_TRUE(w->MMWaveIn1->DeviceStarted());
  ASSERT_TRUE(PumpUntil([&] { return ShowsTone(1000); }, 10000)) << Seen(1000);
  ASSERT_TRUE(messages_.empty()) << AllMessages();

  // The dialog opened from the menu: the time from the keys to its showing
  // (looked for every 10 ms), the longest the window's messages waited
  // while `stay` holds it open (but for a message box shown: that answers),
  // and the time from the click on OK to the dialog gone.
  struct Figures {
    milliseconds shown{-1}, longest{0}, closed{-1};
  };
  const auto open = [&](const std::function<bool()>& stay) {
    Figures figures;
    const auto asked = Clock::now();
    Clock::time_point clicked;
    EXPECT_TRUE(WithInputDialog([&] {
      auto last = Clock::now();
      figures.shown = std::chrono::duration_cast<milliseconds>(last - asked);
      size_t told = messages_.size();
      PumpUntil(
          [&] {
            const auto now = Clock::now();
            if (messages_.size() == told)
              figures.longest =
                  std::max(figures.longest, std::chrono::duration_cast<milliseconds>(now - last));
            told = messages_.size();
            last = now;
            return !stay();
          },
          20000);
      clicked = Clock::now();
      Click(app::fDrvIn->btnOk);
    }));
    figures.closed = std::chrono::duration_cast<milliseconds>(Clock::now() - clicked);
    return figures;
  };
  Figures control;
  for (int round = 0; round < 2; ++round) {
    const auto until = Clock::now() + std::chrono::seconds(2);
    const Figures f = open([&] { return Clock::now() < until; });
    control.shown = std::max(control.shown, f.shown);
    control.longest = std::max(control.longest, f.longest);
    control.closed = std::max(control.closed, f.closed);
  }
  ASSERT_TRUE(messages_.empty()) << AllMessages();
  ASSERT_TRUE(PumpUntil([&] { return w->MMWaveIn1->DeviceStarted() && ShowsTone(1000); }, 10000));

  server_->Stop();
  const auto stopped = Clock::now();
  bool told = false;
  const Figures seen = open([&] {
    told = told || !messages_.empty();
    return Clock::now() - stopped < std::chrono::seconds(10);
  });
  server_->Continue();
  EXPECT_GE(seen.shown.count(), 0);
  // Within half a second of the control, or half of it where a busy machine
  // makes the control itself long: a wait on the server (2 s and more) fails both.
  const auto near_control = [](milliseconds c) { return c.count() + std::max<int64_t>(500, c.count() / 2); };
  EXPECT_LE(seen.shown.count(), near_control(control.shown))
      << "ms from the keys to the input device dialog (" << control.shown.count()
      << " with the server running)";
  EXPECT_LE(seen.longest.count(), near_control(control.longest))
      << "ms the window did not answer (" << control.longest.count() << " with the server running)";
  // The close starts the input again, which with the sanitizers on a busy
  // machine takes hundreds of milliseconds whatever the server does.
  EXPECT_LE(seen.closed.count(), control.closed.count() + 500)
      << "ms from OK to the dialog gone (" << control.closed.count() << " with the server running)";
  EXPECT_TRUE(told) << "the input device dialog did not say the server does not answer";
  EXPECT_EQ(AllMessages(), Joined({"The sound server does not answer."}));

  ASSERT_NE(tone->ChangeTone(2000, -12), Clock::time_point{}) << "the tone did not go on with its server";
  EXPECT_TRUE(PumpUntil([&] { return ShowsTone(2000); }, 10000)) << Seen(2000);
  EXPECT_TRUE(w->MMWaveIn1->DeviceStarted());
  EXPECT_EQ(AllMessages(), Joined({"The sound server does not answer."}));
}

// Sources come and go around the chosen one, as a USB microphone and a
// neighbour's virtual source do, and the chosen source is kept for what it
// is, not for its place in the list. A source listed before it goes: the
// dialog still selects it, a Cancel stores it, Run captures from it. The
// chosen source goes while the dialog is open: the dialog shows it selected
// as not present, a Cancel stores it still, and Run says it is missing. It
// comes back while the dialog is open again: the dialog selects it, and Run
// captures from it.
TEST_P(OnSoundServerTest, TheChosenSourceIsKeptForWhatItIsAsSourcesGoAndComeBack) {
  std::string why;
  auto tone = testsupport::TonePlayer::Start(*server_, "qsink", kRate, 1000, -12, &why);
  ASSERT_TRUE(tone) << why;
  const int before = LoadSource("qbefore", "BeforeSrc");
  int chosen = LoadSource("usbremap", "USBRemapSrc");
  ASSERT_GE(before, 0);
  ASSERT_GE(chosen, 0);
  const std::string before_name = Description("sources", "qbefore");
  const std::string chosen_name = Description("sources", "usbremap");
  const std::string chosen_absent = chosen_name + " (not present)";
  Start();
  app::TFrmMain* w = FrmMain;
  ASSERT_TRUE(PumpUntil([&] { return InTable(before_name) && InTable(chosen_name); }, 5000));
  ASSERT_LT(plat::wavedev::FindWaveInDevice(before_name), plat::wavedev::FindWaveInDevice(chosen_name))
      << "the source that is to go first is not listed before the chosen one";
  ASSERT_TRUE(WithInputDialog([&] {
    app::fDrvIn->PlayCombo->SetItemIndex(app::fDrvIn->PlayCombo->Items()->IndexOf(chosen_name));
    Click(app::fDrvIn->btnOk);
  }));
  ASSERT_TRUE(w->MMWaveIn1->DeviceStarted());
  ASSERT_TRUE(PumpUntil([&] { return ShowsTone(1000); }, 10000)) << Seen(1000);
  ASSERT_TRUE(messages_.empty()) << AllMessages();

  // A source before it goes: the chosen one moves up the list and stays the choice.
  ASSERT_TRUE(server_->UnloadModule(before));
  ASSERT_TRUE(PumpUntil([&] { return !InTable(before_name); }, 5000));
  const int moved_to = static_cast<int>(plat::wavedev::FindWaveInDevice(chosen_name));
  std::string selected;
  ASSERT_TRUE(WithInputDialog([&] {
    selected = app::fDrvIn->PlayCombo->Text();
    Click(app::fDrvIn->btnCancel);
  }));
  EXPECT_EQ(selected, chosen_name) << "the dialog does not show the chosen source after one before it went";
  EXPECT_EQ(app::ReadString("DeviceName in", ""), chosen_name) << "a Cancel stored another device";
  EXPECT_EQ(app::ReadInteger("DeviceID in", -9), moved_to) << "the stored id is not the source's place now";
  EXPECT_EQ(app::ReadString("DeviceName rec", ""), chosen_name);
  EXPECT_TRUE(w->MMWaveIn1->DeviceStarted());
  EXPECT_EQ(w->MMWaveIn1->ProductName(), chosen_name);
  EXPECT_TRUE(PumpUntil([&] { return ShowsTone(1000); }, 10000)) << Seen(1000);
  EXPECT_TRUE(messages_.empty()) << AllMessages();

  // The chosen source goes while the dialog is open.
  std::string selected_while_there, selected_once_gone;
  std::vector<std::string> listed_once_gone;
  ASSERT_TRUE(WithInputDialog([&] {
    vcl::TComboBox* list = app::fDrvIn->PlayCombo;
    selected_while_there = list->Text();
    if (server_->UnloadModule(chosen)) {
      chosen = -1;
      PumpUntil([&] { return !InTable(chosen_name) && Lists(list, chosen_absent); }, 5000);
    }
    selected_once_gone = list->Text();
    listed_once_gone = Listed(list);
    Click(app::fDrvIn->btnCancel);
  }));
  ASSERT_EQ(chosen, -1) << "the chosen source could not be unloaded";
  EXPECT_EQ(selected_while_there, chosen_name);
  EXPECT_EQ(selected_once_gone, chosen_absent) << "listed:" << Joined(listed_once_gone);
  EXPECT_EQ(std::find(listed_once_gone.begin(), listed_once_gone.end(), chosen_name), listed_once_gone.end())
      << "the source that went is listed as present:" << Joined(listed_once_gone);
  EXPECT_EQ(app::ReadString("DeviceName in", ""), chosen_name) << "a Cancel stored another device";
  EXPECT_EQ(app::ReadString("DeviceIdentity in", ""), "pulse:usbremap");
  EXPECT_EQ(app::ReadInteger("DeviceID in", -9), moved_to);
  EXPECT_EQ(app::ReadString("DeviceName rec", ""), chosen_name);
  EXPECT_FALSE(w->MMWaveIn1->DeviceStarted());
  // The start after the Cancel says the chosen source is missing, and so does Run.
  const std::string missing = "WaveInOpen:\n\rThe device \"" + chosen_name + "\" is not present.";
  ASSERT_EQ(messages_.size(), 1u) << AllMessages();
  EXPECT_EQ(messages_[0], missing);
  messages_.clear();
  Click(w->Button25);
  EXPECT_FALSE(w->MMWaveIn1->DeviceStarted());
  ASSERT_EQ(messages_.size(), 1u) << AllMessages();
  EXPECT_EQ(messages_[0], missing);
  messages_.clear();

  // It comes back while the dialog is open again.
  std::string selected_when_opened, selected_once_back;
  ASSERT_TRUE(WithInputDialog([&] {
    vcl::TComboBox* list = app::fDrvIn->PlayCombo;
    selected_when_opened = list->Text();
    chosen = LoadSource("usbremap", "USBRemapSrc");
    if (chosen >= 0) PumpUntil([&] { return Lists(list, chosen_name) && !Lists(list, chosen_absent); }, 5000);
    selected_once_back = list->Text();
    Click(app::fDrvIn->btnCancel);
  }));
  ASSERT_GE(chosen, 0);
  EXPECT_EQ(selected_when_opened, chosen_absent);
  EXPECT_EQ(selected_once_back, chosen_name);
  EXPECT_TRUE(w->MMWaveIn1->DeviceStarted()) << AllMessages();
  EXPECT_EQ(w->MMWaveIn1->ProductName(), chosen_name);
  Click(w->Button25);
  EXPECT_TRUE(w->MMWaveIn1->DeviceStarted()) << AllMessages();
  EXPECT_TRUE(PumpUntil([&] { return ShowsTone(1000); }, 10000)) << Seen(1000);
  EXPECT_EQ(app::ReadString("DeviceName in", ""), chosen_name);
  EXPECT_EQ(app::ReadString("DeviceIdentity in", ""), "pulse:usbremap");
  EXPECT_TRUE(messages_.empty()) << AllMessages();
  server_->UnloadModule(chosen);
}

// The program closed while the server is down keeps the chosen source
// stored as it was; the next start, with the server back, captures from it
// and its dialog shows it chosen.
TEST_P(OnSoundServerTest, AChoiceClosedWhileTheServerIsDownIsCapturedFromAtTheNextStart) {
  std::string why;
  auto tone = testsupport::TonePlayer::Start(*server_, "qsink", kRate, 1000, -12, &why);
  ASSERT_TRUE(tone) << why;
  Start();
  ASSERT_TRUE(PumpUntil([&] { return InTable(monitor_); }, 5000));
  ASSERT_TRUE(WithInputDialog([&] {
    app::fDrvIn->PlayCombo->SetItemIndex(app::fDrvIn->PlayCombo->Items()->IndexOf(monitor_));
    Click(app::fDrvIn->btnOk);
  }));
  ASSERT_EQ(FrmMain->MMWaveIn1->ProductName(), monitor_);
  ASSERT_TRUE(FrmMain->MMWaveIn1->DeviceStarted());
  EXPECT_TRUE(PumpUntil([&] { return ShowsTone(1000); }, 10000)) << Seen(1000);
  const int stored_id = app::ReadInteger("DeviceID in", -9);
  ASSERT_EQ(stored_id, static_cast<int>(plat::wavedev::FindWaveInDevice(monitor_)));
  ASSERT_EQ(app::ReadString("DeviceName in", ""), monitor_);

  tone.reset();
  server_->Kill();
  ASSERT_TRUE(PumpUntil([&] { return !InTable(monitor_) && !FrmMain->MMWaveIn1->DeviceOpened(); }, 10000));
  Stop();
  for (const char* key : {"DeviceName in", "DeviceName rec", "RecName in"})
    EXPECT_EQ(app::ReadString(key, ""), monitor_) << key << " was rewritten while the server was down";
  for (const char* key : {"DeviceID in", "DeviceID rec", "RecID in"})
    EXPECT_EQ(app::ReadInteger(key, -9), stored_id) << key << " was rewritten while the server was down";
  EXPECT_EQ(app::ReadString("DeviceIdentity in", ""), "pulse:qsink.monitor");

  ASSERT_TRUE(server_->Restart(&why)) << why;
  tone = testsupport::TonePlayer::Start(*server_, "qsink", kRate, 2000, -12, &why);
  ASSERT_TRUE(tone) << why;
  // The program's sound client hears of the server within its second of trying again.
  ASSERT_TRUE(PumpUntil([&] { return InTable(monitor_); }, 5000))
      << "the server's monitor is not listed again";
  messages_.clear();
  Start();
  app::TFrmMain* w = FrmMain;
  EXPECT_EQ(w->MMWaveIn1->ProductName(), monitor_);
  EXPECT_TRUE(w->MMWaveIn1->DeviceStarted());
  EXPECT_TRUE(PumpUntil([&] { return ShowsTone(2000); }, 10000)) << Seen(2000);
  std::string selected;
  ASSERT_TRUE(WithInputDialog([&] {
    selected = app::fDrvIn->PlayCombo->Text();
    Click(app::fDrvIn->btnCancel);
  }));
  EXPECT_EQ(selected, monitor_);
  EXPECT_EQ(w->MMWaveIn1->ProductName(), monitor_);
  EXPECT_TRUE(w->MMWaveIn1->DeviceStarted());
  EXPECT_TRUE(messages_.empty()) << AllMessages();
}

INSTANTIATE_TEST_SUITE_P(Servers, OnSoundServerTest,
                         ::testing::Values(SoundServerKind::kPulseAudio, SoundServerKind::kPipeWire),
                         [](const auto& info) {
                           return std::string(testsupport::SoundServerName(info.param));
                         });

// No server answers: the address the client library is given leads nowhere,
// no sound server of the desktop runs in the runtime folder, and ALSA, which
// the program falls back on, knows no card (an empty configuration), as on a
// machine without one.
class NoSoundServerTest : public DesktopSoundTest {
 protected:
  void SetUp() override {
    const std::string runtime = temp_.File("runtime");
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string alsa = temp_.File("asound.conf");
    std::ofstream(alsa).flush();
    runtime_.emplace("XDG_RUNTIME_DIR", runtime);
    server_.emplace("PULSE_SERVER", "unix:" + runtime + "/pulse/native");
    alsa_.emplace("ALSA_CONFIG_PATH", alsa);
    DesktopSoundTest::SetUp();
  }

  std::optional<testsupport::ScopedEnv> runtime_, server_, alsa_;
};

// The first opening of the dialog says why the list holds only the program's
// own devices; the second says nothing.
TEST_F(NoSoundServerTest, TheInputDialogSaysOnceThatNoServerAnswered) {
  Start();
  ASSERT_TRUE(messages_.empty()) << AllMessages();
  std::vector<std::string> listed;
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    ASSERT_TRUE(WithInputDialog([&] {
      listed = Listed(app::fDrvIn->PlayCombo);
      Click(app::fDrvIn->btnCancel);
    }));
    ASSERT_EQ(messages_.size(), 1u) << AllMessages();
    EXPECT_EQ(listed, (std::vector<std::string>{engine::GetWaveInDeviceName(engine::MapperId),
                                                "Loopback Input", "File Input"}));
  }
  EXPECT_EQ(messages_[0], "No sound-card device is listed. No sound server answered: Connection refused.");
  EXPECT_TRUE(FrmMain->MMWaveIn1->DeviceStarted());
}

}  // namespace
