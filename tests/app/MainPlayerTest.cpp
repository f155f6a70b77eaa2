// The player page on the virtual devices: files opened with their read-outs,
// the transport, loops played on the loopback output, recordings from the
// loopback input opened in the player, and the page locked while a scan or a
// test signal drives the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "app/PeakRecords.h"
#include "app/Settings.h"
#include "engine/MMUtils.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/user/Geometry.h"
#include "platform/vcl/HintWindow.h"
#include "support/ClockPusher.h"
#include "support/SmallVolume.h"
#include "tests/files/MpegFixtures.h"
#include "tests/files/WaveFixtures.h"

namespace {

using app::FrmMain;
using mainwindow::MainWindowTest;

class PlayerPageTest : public MainWindowTest {
 protected:
  // While a file plays, every message round runs the connectors' passes.
  PlayerPageTest() { pump_round_ = 2; }
  // The player, the recorder and the page's timers follow the manual clock:
  // what a wait reads (positions, lengths recorded, where a loop wrapped) is
  // in clock time, however slowly the machine serves the devices.
  void SetUp() override {
    MainWindowTest::SetUp();
    UseManualClockMovedByPasses();
  }
  void TearDown() override {
    // Closing the devices may wait on the clock.
    testsupport::ClockPusher pusher;
    MainWindowTest::TearDown();
  }

  // A 44.1 kHz 16-bit stereo tone of `ms` milliseconds.
  std::string ToneFile(const std::string& name, int ms) {
    const std::string path = temp_.File(name);
    const plat::WAVEFORMATEX f = filestest::Pcm(16, 2, 44100);
    filestest::WriteWave(path, f, filestest::Tone(f, ms * 441 / 10));
    return path;
  }

  void Open(const std::string& path) {
    file_answers_.push_back(path);
    FrmMain->btn_ejectClick(FrmMain);
  }

  bool OutputStarted() const { return (FrmMain->MMWaveOut1->State() & engine::TMMWaveOut::kStarted) != 0; }
  bool OutputPaused() const { return (FrmMain->MMWaveOut1->State() & engine::TMMWaveOut::kPaused) != 0; }
};

TEST_F(PlayerPageTest, OpenedFilesShowTheirFormatAndSetTheLoopLimits) {
  Start();
  app::TFrmMain* w = FrmMain;
  // Cancelled with no file: the loop ends follow the empty player.
  w->edte1->SetValue(7);
  w->btn_ejectClick(w);
  EXPECT_EQ(w->edte1->MaxValue(), 0);
  EXPECT_EQ(w->edte1->Value(), 0);
  EXPECT_FALSE(w->TrackBar->Enabled());

  const std::string wave = ToneFile("tone.wav", 10500);
  Open(wave);
  EXPECT_EQ(w->MMWaveOut1->Input(), w->waveplayer) << "opening a file routes the player";
  EXPECT_TRUE(w->TrackBar->Enabled());
  EXPECT_EQ(w->TrackBar->MaxValue(), 10500);
  EXPECT_EQ(w->TrackBar->Position(), 0);
  EXPECT_EQ(w->labLeft->Caption(), "0:10.500");
  EXPECT_EQ(w->MMLEDPanel6->Value(), 44100);
  EXPECT_EQ(w->MMLEDPanel7->Value(), 16);
  EXPECT_EQ(w->MMLEDMode2->Mode(), controls::mStereo);
  EXPECT_EQ(w->MMLEDPanel1->Value(), (44 + 1852200) / 1024);
  EXPECT_EQ(w->LabFile->Caption(), "tone.wav");
  EXPECT_EQ(w->mpkbit->Value(), 0);
  EXPECT_EQ(w->lblLayer2->Caption(), "");
  EXPECT_EQ(w->edte1->MaxValue(), 10);
  EXPECT_EQ(w->edte1->Value(), 10);
  EXPECT_EQ(w->edte2->MaxValue(), 10);
  EXPECT_EQ(w->edte3->MaxValue(), 10);
  EXPECT_EQ(app::ReadString("InitDir", "unset"), vcl::ExtractFileDir(wave));

  filestest::Mp3Spec spec;
  spec.kbps = 160;
  spec.seconds = 2.0;
  const std::string mp3 = temp_.File("tone.mp3");
  filestest::WriteBytes(mp3, filestest::EncodeMp3(spec));
  Open(mp3);
  EXPECT_EQ(w->LabFile->Caption(), "tone.mp3");
  EXPECT_EQ(w->mpkbit->Value(), 160);
  EXPECT_EQ(w->lblLayer2->Caption(), "III");
  EXPECT_TRUE(w->lblLayer2->Visible());
  EXPECT_EQ(w->MMLEDPanel7->Value(), 16) << "the panel holds the sample rate within its range";
  EXPECT_EQ(w->MMLEDMode2->Mode(), controls::mStereo);
  EXPECT_EQ(w->edte1->MaxValue(), 2);

  // A file no class takes, one the player cannot play and a mistyped name
  // each say why once; the player, the page and the dialog's folder keep the
  // file that was open.
  const std::string junk = temp_.File("junk.wav");
  filestest::WriteBytes(junk, std::vector<uint8_t>(300, 0x5A));
  const std::string six = temp_.File("six.wav");
  const plat::WAVEFORMATEX six_channels = filestest::Pcm(16, 6, 44100);
  filestest::WriteWave(six, six_channels, filestest::Tone(six_channels, 4410));
  std::filesystem::create_directory(temp_.File("other"));
  const std::string mistyped = temp_.File("other/tnoe.wav");
  const std::string mistyped_folder = temp_.File("no folder/tone.wav");
  w->TrackBar->SetPosition(1000);
  const int32_t position = w->waveplayer->GetPosition();  // where the seek to 1 s landed
  const std::vector<std::string> expected = {
      "This is not a valid Audiofile", "six.wav has 6 channels; the player plays 1, 2 or 4 channels.",
      mistyped + " was not found.", mistyped_folder + " was not found."};
  for (const std::string& name : {junk, six, mistyped, mistyped_folder}) Open(name);
  EXPECT_EQ(errors_, expected);
  EXPECT_EQ(w->waveplayer->FileName(), mp3);
  EXPECT_EQ(w->waveplayer->GetPosition(), position);
  EXPECT_EQ(w->LabFile->Caption(), "tone.mp3");
  EXPECT_EQ(w->lblLayer2->Caption(), "III");
  EXPECT_EQ(w->mpkbit->Value(), 160);
  EXPECT_TRUE(w->TrackBar->Enabled());
  EXPECT_EQ(w->TrackBar->Position(), 1000);
  EXPECT_EQ(w->labLeft->Caption(), engine::TimeToTextMS(w->waveplayer->DataEnd() - 1000));
  EXPECT_EQ(w->edte1->MaxValue(), 2);
  EXPECT_EQ(app::ReadString("InitDir", "unset"), vcl::ExtractFileDir(mp3));
  // The next dialog opens where the last file was opened.
  file_dialogs_.clear();
  w->btn_ejectClick(w);
  ASSERT_EQ(file_dialogs_.size(), 1u);
  EXPECT_EQ(file_dialogs_[0].text, vcl::ExtractFileDir(mp3));
}

TEST_F(PlayerPageTest, TransportPlaysPausesSeeksAndStops) {
  Start();
  app::TFrmMain* w = FrmMain;
  // The menu shows the page with a clear spectrum.
  w->MMSpectrum1->SetDisplayValue(40, 5000);
  w->WavePlayer1Click(w);
  EXPECT_TRUE(w->PanPlayer->Visible());
  EXPECT_EQ(w->MMSpectrum1->DisplayValue(40), 0);
  w->btn_playClick(w);
  ASSERT_EQ(messages_, std::vector<std::string>{"Please select a Wave / Mp3 File !"});
  Open(ToneFile("tone.wav", 10500));

  // After the generator page the output is fed from the generator: Play routes again.
  w->MMWaveOut1->SetInput(w->MMGenerator1);
  w->btn_playClick(w);
  EXPECT_EQ(w->MMWaveOut1->Input(), w->waveplayer);
  EXPECT_TRUE(OutputStarted());
  EXPECT_TRUE(w->WaveTimer->Enabled());
  EXPECT_TRUE(w->btn_play->Down());
  ASSERT_TRUE(PumpUntil([&] { return w->TrackBar->Position() > 0; }));

  w->btn_pauseClick(w);
  EXPECT_TRUE(w->PlayerPaused());
  EXPECT_TRUE(OutputPaused());
  EXPECT_TRUE(w->btn_pause->Down());
  w->btn_playClick(w);
  EXPECT_FALSE(OutputPaused()) << "Play after Pause resumes";
  EXPECT_FALSE(w->PlayerPaused()) << "the resume leaves the paused state";
  EXPECT_FALSE(w->btn_pause->Down());

  w->btn_stopClick(w);
  EXPECT_FALSE(OutputStarted());
  EXPECT_FALSE(w->PlayerPaused());
  EXPECT_FALSE(w->WaveTimer->Enabled());
  EXPECT_FALSE(w->btn_play->Down());
  EXPECT_EQ(w->waveplayer->GetPosition(), w->TrackBar->Position());

  struct Seek {
    const char* what;
    int from;
    void (app::TFrmMain::*button)(vcl::TObject*);
    int to;
  };
  const Seek seeks[] = {
      {"rewind near the start stops at the start", 500, &app::TFrmMain::btn_backwardClick, 0},
      {"rewind", 5000, &app::TFrmMain::btn_backwardClick, 3950},
      {"forward", 5000, &app::TFrmMain::btn_forwardClick, 6050},
      {"forward near the end stops at the end", 10000, &app::TFrmMain::btn_forwardClick, 10500}};
  for (const Seek& s : seeks) {
    SCOPED_TRACE(s.what);
    w->waveplayer->SetPosition(s.from);
    (w->*s.button)(w);
    EXPECT_EQ(w->waveplayer->GetPosition(), s.to);
    EXPECT_EQ(w->TrackBar->Position(), s.to);
  }
  // The slider moves the stopped player and shows the times.
  w->TrackBar->SetPosition(2500);
  EXPECT_EQ(w->waveplayer->GetPosition(), 2500);
  EXPECT_EQ(w->Label10->Caption(), "0:02.500");
  EXPECT_EQ(w->labLeft->Caption(), "0:08.000");

  // Played from where the slider put the stopped player, not from where the
  // output was opened.
  w->TrackBar->SetPosition(6000);
  w->btn_playClick(w);
  EXPECT_GE(w->waveplayer->GetPosition(), 6000);
  w->btn_stopClick(w);

  // Play at the file's end plays it from its start.
  w->TrackBar->SetPosition(10500);
  w->btn_playClick(w);
  ASSERT_TRUE(OutputStarted());
  EXPECT_LT(w->waveplayer->GetPosition(), 1000);

  int closes = 0;
  w->OnPlayerOutputClose = [&](vcl::TObject*) { ++closes; };
  w->MMWaveOut1->Close();
  EXPECT_FALSE(w->MMLevel5->Enabled());
  EXPECT_FALSE(w->MMLevel6->Enabled());
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// MPEG files whose frames the library times wrongly or whose rate changes:
// the page shows the length the frames last, its slider and times follow
// it, and after the sound has ended Play starts the file again.
TEST_F(PlayerPageTest, MpegFilesShowTheLengthTheirFramesLastAndEndThere) {
  Start();
  app::TFrmMain* w = FrmMain;
  filestest::Mp3Spec low;
  low.rate = 16000;
  low.kbps = 32;
  low.seconds = 1.5;
  filestest::Mp3Spec high;
  high.seconds = 1.5;
  high.info_tag = false;
  std::vector<uint8_t> joined = filestest::EncodeMp3(low);
  const std::vector<uint8_t> second = filestest::EncodeMp3(high);
  joined.insert(joined.end(), second.begin(), second.end());
  // 1.5 s and the coders' delays in whole frames: 44 frames of 36 ms at
  // 16 kHz, then 59 of 1152 samples at 44.1 kHz.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* layer;
    int length_ms;
  };
  const Case cases[] = {
      {"layer2.mp2", filestest::MakeLayer12({2, 24000, 32, 63}), "II", 3024},
      {"joined.mp3", joined, "III", static_cast<int>(std::lround(44 * 36 + 59 * 1152000.0 / 44100))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = temp_.File(c.name);
    filestest::WriteBytes(path, c.bytes);
    Open(path);
    EXPECT_EQ(w->LabFile->Caption(), c.name);
    EXPECT_EQ(w->lblLayer2->Caption(), c.layer);
    EXPECT_EQ(w->TrackBar->MaxValue(), c.length_ms);
    EXPECT_EQ(w->labLeft->Caption(), engine::TimeToTextMS(c.length_ms));
    w->TrackBar->SetPosition(1000);
    EXPECT_EQ(w->Label10->Caption(), "0:01.000");
    EXPECT_EQ(w->labLeft->Caption(), engine::TimeToTextMS(c.length_ms - 1000));

    w->btn_playClick(w);
    ASSERT_TRUE(OutputStarted());
    ASSERT_TRUE(PumpUntil([&] { return !OutputStarted(); }, 60000));
    EXPECT_GE(w->waveplayer->GetPosition(), c.length_ms) << "the end of the sound is the end";
    w->btn_playClick(w);
    ASSERT_TRUE(OutputStarted());
    EXPECT_LT(w->waveplayer->GetPosition(), 1000) << "Play after the end plays from the start";
    w->btn_stopClick(w);
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// The "Bit" read-out shows the bits per sample the file's header declares,
// whatever container holds them.
TEST_F(PlayerPageTest, TheBitReadoutShowsTheFilesBitsPerSample) {
  Start();
  app::TFrmMain* w = FrmMain;
  auto le = [](std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  struct Case {
    const char* name;
    int tag, channels, bits, block_align, valid_bits, shown;
  };
  const Case cases[] = {
      {"32-bit", 1, 2, 32, 8, 0, 32},
      {"8-bit", 1, 2, 8, 2, 0, 8},
      {"8-bit mono", 1, 1, 8, 1, 0, 8},
      {"16-bit", 1, 2, 16, 4, 0, 16},
      {"24-bit", 1, 2, 24, 6, 0, 24},
      {"24 bits in 4 bytes", 1, 2, 24, 8, 0, 24},
      {"extensible, 24 valid bits in 32", 0xFFFE, 2, 32, 8, 24, 24},
      {"float", 3, 2, 32, 8, 0, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> fmt;
    le(fmt, static_cast<uint32_t>(c.tag), 2);
    le(fmt, static_cast<uint32_t>(c.channels), 2);
    le(fmt, 44100, 4);
    le(fmt, 44100u * static_cast<uint32_t>(c.block_align), 4);
    le(fmt, static_cast<uint32_t>(c.block_align), 2);
    le(fmt, static_cast<uint32_t>(c.bits), 2);
    if (c.tag == 0xFFFE) {
      le(fmt, 22, 2);
      le(fmt, static_cast<uint32_t>(c.valid_bits), 2);
      le(fmt, 3, 4);
      const uint8_t pcm_guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
      fmt.insert(fmt.end(), pcm_guid, pcm_guid + 16);
    }
    const uint32_t data_bytes = 4410u * static_cast<uint32_t>(c.block_align);
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    le(file, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data_bytes), 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    le(file, static_cast<uint32_t>(fmt.size()), 4);
    file.insert(file.end(), fmt.begin(), fmt.end());
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    le(file, data_bytes, 4);
    file.resize(file.size() + data_bytes, 0);
    const std::string path = temp_.File(std::string(c.name) + ".wav");
    filestest::WriteBytes(path, file);
    Open(path);
    ASSERT_EQ(w->waveplayer->FileName(), path) << (errors_.empty() ? "" : errors_.back());
    EXPECT_EQ(w->MMLEDPanel7->Value(), c.shown);
    // The chain behind the player takes 16-bit samples whatever the file holds.
    ASSERT_NE(w->waveplayer->GetFormat(), nullptr);
    EXPECT_EQ(w->waveplayer->GetFormat()->wBitsPerSample, 16);
    EXPECT_EQ(w->TrackBar->MaxValue(), 100);
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A long file opens without holding the window: the window's timers run and
// the file plays while its frames are counted on a worker thread; after half
// a second the count's progress shows beside the file's name, and when it
// ends the slider, the remain read-out and the loop limits take the true
// length while the play goes on.
TEST_F(PlayerPageTest, ALongFileOpensWithoutHoldingTheWindowAndShowsItsLengthWhenCounted) {
  Start();
  app::TFrmMain* w = FrmMain;
  // 50 small frames, so the estimate from the first frame's size is far off,
  // then 1200 large ones: 1250 frames of 48 ms, past the size counted at once.
  std::vector<uint8_t> bytes = filestest::MakeLayer12({2, 24000, 8, 50});
  const std::vector<uint8_t> large = filestest::MakeLayer12({2, 24000, 160, 1200});
  bytes.insert(bytes.end(), large.begin(), large.end());
  const std::string path = temp_.File("long.mp2");
  filestest::WriteBytes(path, bytes);
  constexpr int kLength = 1250 * 48;

  struct Held {
    Held() { files::HoldMpegScans(true); }
    ~Held() { files::HoldMpegScans(false); }
  } held;
  Open(path);
  ASSERT_EQ(w->waveplayer->ScanProgress(), 0) << "the count runs after the open returned";
  EXPECT_EQ(w->LabFile->Caption(), "long.mp2");
  EXPECT_EQ(w->lblLayer2->Caption(), "II");
  EXPECT_GT(w->TrackBar->MaxValue(), kLength) << "until the count ends, the estimate";

  vcl::TTimer timer(nullptr);
  int ticks = 0;
  timer.SetInterval(100);
  timer.OnTimer = [&](vcl::TObject*) { ++ticks; };
  w->btn_playClick(w);
  ASSERT_TRUE(OutputStarted());
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 3 && w->TrackBar->Position() >= 300; }));
  EXPECT_EQ(w->waveplayer->ScanProgress(), 0);
  EXPECT_EQ(w->LabFile->Caption(), "long.mp2") << "no progress in the first half second";
  ASSERT_TRUE(PumpUntil([&] { return w->LabFile->Caption() != "long.mp2"; }));
  EXPECT_EQ(w->LabFile->Caption(), "long.mp2 (counting frames: 0 %)");

  files::HoldMpegScans(false);
  ASSERT_TRUE(PumpUntil([&] { return w->waveplayer->ScanProgress() < 0; }, 30000)) << "the count never ended";
  EXPECT_EQ(w->LabFile->Caption(), "long.mp2");
  EXPECT_EQ(w->TrackBar->MaxValue(), kLength);
  EXPECT_EQ(w->edte1->MaxValue(), kLength / 1000);
  EXPECT_EQ(w->edte1->Value(), kLength / 1000);
  EXPECT_TRUE(OutputStarted()) << "the play goes on";
  ASSERT_TRUE(PumpUntil([&] { return w->TrackBar->Position() >= 2000; }, 30000));
  EXPECT_EQ(w->labLeft->Caption(), engine::TimeToTextMS(kLength - w->TrackBar->Position()));
  w->btn_stopClick(w);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(PlayerPageTest, LoopsWrapAtTheirEndAndRefuseAStartNotBeforeTheEnd) {
  Start();
  app::TFrmMain* w = FrmMain;
  w->bntloopClick(w->bntloop1);
  EXPECT_EQ(messages_, std::vector<std::string>{"Please select a Wave / Mp3 File !"});
  Open(ToneFile("tone.wav", 3000));
  messages_.clear();

  // The window's own restart: the records page clears its memo and starts a
  // band recording that names the loop.
  int restarts = 0;
  const vcl::TNotifyEvent record_restart = w->OnLoopRecordRestart;
  ASSERT_TRUE(record_restart);
  w->OnLoopRecordRestart = [&](vcl::TObject* sender) {
    ++restarts;
    record_restart(sender);
  };
  auto band_recording_restarted = [w] {
    const std::string memo = w->Memo1->Lines()->Text();
    const bool restarted =
        w->RecordState().record_bands && w->Timer1->Enabled() &&
        memo.find("left from before") == std::string::npos &&
        memo.find(app::SyncLoopLine(1, w->edts1->Text(), w->edte1->Text())) != std::string::npos;
    w->Button3Click(w);  // the recording stops; the loop goes on
    w->Memo1->Lines()->Add("left from before");
    return restarted;
  };
  w->Memo1->Lines()->Add("left from before");
  w->CheckBox9->SetChecked(true);
  w->edts1->SetValue(1);
  w->edte1->SetValue(2);
  w->bntloopClick(w->bntloop1);
  EXPECT_TRUE(w->LoopActive(1));
  EXPECT_TRUE(w->bntloop1->Down());
  EXPECT_FALSE(w->bntloop2->Down());
  EXPECT_TRUE(OutputStarted());
  EXPECT_EQ(restarts, 1) << "a synced loop restarts the peak record as it starts";
  EXPECT_TRUE(band_recording_restarted());
  // Each wrap pauses the output past the end (what is queued runs ahead of
  // what is heard) and resumes it at the start.
  std::vector<int> paused_at, resumed_at;
  const vcl::TNotifyEvent on_pause = w->MMWaveOut1->OnPause;
  const vcl::TNotifyEvent on_restart = w->MMWaveOut1->OnRestart;
  w->MMWaveOut1->OnPause = [&](vcl::TObject* sender) {
    paused_at.push_back(w->waveplayer->GetPosition());
    on_pause(sender);
  };
  w->MMWaveOut1->OnRestart = [&](vcl::TObject* sender) {
    resumed_at.push_back(w->waveplayer->GetPosition());
    on_restart(sender);
  };
  ASSERT_TRUE(PumpUntil([&] { return resumed_at.size() >= 2; }, 8000)) << "the loop never wrapped twice";
  for (int p : paused_at) {
    EXPECT_GE(p, 2000);
    EXPECT_LT(p, 2000 + 200 + 600) << "the wrap comes within a tick and the queue";
  }
  for (int p : resumed_at) EXPECT_EQ(p, 1000);
  w->MMWaveOut1->OnPause = on_pause;
  w->MMWaveOut1->OnRestart = on_restart;
  EXPECT_EQ(restarts, 2);
  EXPECT_TRUE(band_recording_restarted()) << "at the first wrap";
  EXPECT_FALSE(w->CheckBox9->Checked()) << "the sync box is for the first wrap only";
  EXPECT_TRUE(w->LoopActive(1));

  // A loop that ends at the file's end: when the output runs dry before a
  // tick has passed the end, the next tick starts the loop again.
  w->btn_stopClick(w);
  ASSERT_FALSE(PumpUntil([] { return false; }, 300));
  w->edtS2->SetValue(2);
  w->edte2->SetValue(3);
  w->bntloopClick(w->bntloop2);
  EXPECT_FALSE(w->LoopActive(1));
  EXPECT_TRUE(w->LoopActive(2));
  w->WaveTimer->SetEnabled(false);
  ASSERT_TRUE(PumpUntil([&] { return !OutputStarted(); }, 8000)) << "the file never ended";
  EXPECT_TRUE(w->LoopActive(2));
  w->WaveTimer->SetEnabled(true);
  ASSERT_TRUE(PumpUntil([&] { return OutputStarted(); })) << "the loop died at the file's end";
  EXPECT_LT(w->waveplayer->GetPosition(), 3000);

  // An end moved to the start while the loop plays pauses it at the next tick.
  w->edte2->SetValue(2);
  ASSERT_TRUE(PumpUntil([&] { return !w->WaveTimer->Enabled(); }));
  EXPECT_TRUE(OutputPaused());
  EXPECT_EQ(messages_, std::vector<std::string>{"Starting time must be lower than the Ending time2!"});

  // An emptied box reads as 0 s.
  w->edte3->SetText("");
  messages_.clear();
  w->bntloopClick(w->bntloop3);
  EXPECT_EQ(messages_, std::vector<std::string>{"Starting time must be lower than the Ending time!"});

  struct Refused {
    int start, end;
  };
  // Starts beyond any file: the seconds are taken to milliseconds without overflow.
  const Refused refused[] = {{2, 1}, {2, 2}, {3000000, 3000001}, {100000000, 100000000}};
  for (const Refused& r : refused) {
    SCOPED_TRACE(std::to_string(r.start) + " to " + std::to_string(r.end));
    messages_.clear();
    w->edts3->SetValue(r.start);
    w->edte3->SetMaxValue(100000000);
    w->edte3->SetValue(r.end);
    w->bntloopClick(w->bntloop3);
    EXPECT_EQ(messages_, std::vector<std::string>{"Starting time must be lower than the Ending time!"});
    EXPECT_FALSE(w->LoopActive(3));
    EXPECT_FALSE(OutputStarted());
    EXPECT_FALSE(w->WaveTimer->Enabled());
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(PlayerPageTest, RecordingFromTheLoopbackInputOpensInThePlayer) {
  Start();
  app::TFrmMain* w = FrmMain;
  auto recorder_file = [w] { return w->wavRecorder->Wave()->FileName(); };
  // The first click asks for the file; cancelled, the dialog's empty folder is kept.
  w->bntRecClick(w);
  EXPECT_EQ(file_dialogs_.size(), 1u);
  EXPECT_EQ(recorder_file(), "");
  EXPECT_EQ(app::ReadString("Rec InitDir", "unset"), "");
  // A name another measurement left in the recorder is never recorded over.
  const std::string measurement = temp_.File("Mic_pink noise.wav");
  w->wavRecorder->Wave()->SetFileName(measurement);
  const std::string rec = temp_.File("rec.wav");
  file_answers_.push_back(rec);
  w->bntRecClick(w);
  EXPECT_EQ(file_dialogs_.size(), 2u);
  EXPECT_EQ(recorder_file(), rec);
  EXPECT_FALSE(std::filesystem::exists(measurement));

  // The player's tone on the loopback output is what the loopback input records.
  Open(ToneFile("tone.wav", 10000));
  w->btn_playClick(w);
  ASSERT_TRUE(OutputStarted());
  w->bntRecClick(w);
  ASSERT_TRUE(w->Recording());
  EXPECT_TRUE(w->bntRec->Down());
  EXPECT_EQ(w->labRec->Caption(), "rec.wav");
  EXPECT_EQ(w->MMConnector1->Input(), w->wavRecorder) << "the displays show what is recorded";
  EXPECT_FALSE(w->MMWaveIn1->DeviceOpened());
  for (controls::TMMBitmapButton* b : {w->btn_play, w->btn_eject, w->bntloop1, w->btn_forward})
    EXPECT_FALSE(b->Enabled()) << b->Name();
  EXPECT_TRUE(w->btn_stop->Enabled());
  ASSERT_TRUE(PumpUntil([&] { return w->wavRecorder->Position() >= 1000; }));

  w->btn_stopClick(w);
  EXPECT_FALSE(w->Recording());
  EXPECT_EQ(w->waveplayer->FileName(), rec);
  EXPECT_EQ(w->LabFile->Caption(), "rec.wav");
  EXPECT_EQ(w->labRec->Caption(), "");
  EXPECT_EQ(recorder_file(), "");
  EXPECT_FALSE(w->bntRec->Down());
  EXPECT_FALSE(w->MMWaveIn1->DeviceOpened()) << "the input stays closed after recording";
  EXPECT_EQ(w->MMWaveOut1->Input(), w->waveplayer);
  EXPECT_EQ(w->MMConnector1->Input(), w->MMWaveOut1);
  EXPECT_TRUE(w->btn_play->Enabled());
  EXPECT_EQ(w->MMLEDPanel7->Value(), 16) << "the recording's bits per sample";
  const int first_length = w->waveplayer->DataEnd();
  EXPECT_GE(first_length, 800) << "about the second recorded";
  EXPECT_EQ(w->TrackBar->MaxValue(), first_length);
  plat::WAVEFORMATEX format{};
  const filestest::Bytes data = filestest::ReadWaveData(rec, &format);
  EXPECT_EQ(format.nSamplesPerSec, 44100u);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_GE(data.size(), 150000u);
  EXPECT_TRUE(std::any_of(data.begin(), data.end(), [](uint8_t b) { return b != 0; })) << "silence recorded";

  // Recording again onto the file the player holds: the player lets go of it
  // and opens the new recording, not the old one.
  file_answers_.push_back(rec);
  w->bntRecClick(w);
  w->bntRecClick(w);
  ASSERT_TRUE(w->Recording());
  EXPECT_TRUE(w->waveplayer->IsEmpty());
  ASSERT_TRUE(PumpUntil([&] { return w->wavRecorder->Position() >= 300; }));
  w->btn_stopClick(w);
  EXPECT_EQ(w->waveplayer->FileName(), rec);
  EXPECT_LT(w->waveplayer->DataEnd(), first_length);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(PlayerPageTest, LockedPageIgnoresItsButtonsUntilReleased) {
  Start();
  app::TFrmMain* w = FrmMain;
  Open(ToneFile("tone.wav", 2000));
  controls::TMMBitmapButton* const transport[] = {w->btn_backward, w->btn_play,  w->btn_pause,
                                                  w->btn_forward,  w->btn_eject, w->bntRec,
                                                  w->bntloop1,     w->bntloop2,  w->bntloop3};
  struct Case {
    bool locked, keep_stop;
  };
  for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(std::to_string(c.locked) + std::to_string(c.keep_stop));
    w->SetPlayerLocked(c.locked, c.keep_stop);
    for (controls::TMMBitmapButton* b : transport) EXPECT_EQ(b->Enabled(), !c.locked) << b->Name();
    EXPECT_EQ(w->btn_stop->Enabled(), !c.locked || c.keep_stop);
    EXPECT_EQ(w->TrackBar->Enabled(), !c.locked);
  }
  w->SetPlayerLocked(true);
  const size_t dialogs = file_dialogs_.size();
  w->btn_playClick(w);
  w->bntloopClick(w->bntloop1);
  w->btn_ejectClick(w);
  w->bntRecClick(w);
  EXPECT_FALSE(OutputStarted());
  EXPECT_EQ(file_dialogs_.size(), dialogs);
  w->SetPlayerLocked(false);
  w->btn_playClick(w);
  EXPECT_TRUE(OutputStarted());
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// The main window's bitmap list holds the eight player strips the build draws,
// stored compressed in the description byte for byte as a list writes them.
TEST_F(PlayerPageTest, TheBitmapListStoresThePlayerStripsAsTheListWritesThem) {
  Start();
  controls::TMMBitmapList* list = FrmMain->MMBitmapList1;
  const char* const strips[] = {"PLAYER_RECORD", "PLAYER_PLAY",    "PLAYER_STOP",  "PLAYER_PAUSE",
                                "PLAYER_REWIND", "PLAYER_FORWARD", "PLAYER_EJECT", "PLAYER_LOOP"};
  auto image = [](vcl::TBitmap& bitmap) {
    vcl::TMemoryStream stream;
    bitmap.SaveToStream(stream);
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
  };
  ASSERT_EQ(list->Count(), 8);
  EXPECT_TRUE(list->Compressed());
  for (int i = 0; i < 8; ++i) {
    vcl::TBitmap strip;
    strip.LoadFromResourceName(nullptr, strips[i]);
    strip.SetHandleType(vcl::bmDDB);  // as the list hands its bitmaps out
    EXPECT_EQ(image(*list->GetBitmap(i)), image(strip)) << strips[i];
  }

  // The stored "ListItems" block of the description, from its hexadecimal digits.
  plat::HRSRC resource = plat::FindResourceA(nullptr, "TFRMMAIN", plat::RT_RCDATA);
  ASSERT_NE(resource, nullptr);
  const std::string description(
      static_cast<const char*>(plat::LockResource(plat::LoadResource(nullptr, resource))),
      plat::SizeofResource(nullptr, resource));
  const size_t start = description.find("ListItems = {");
  ASSERT_NE(start, std::string::npos);
  const size_t end = description.find('}', start);
  std::vector<uint8_t> stored;
  std::string digits;
  for (size_t i = start + 13; i < end; ++i)
    if (std::isxdigit(static_cast<unsigned char>(description[i]))) digits += description[i];
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    stored.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  ASSERT_GE(stored.size(), 8u);
  // Read into a list that keeps device-independent bitmaps, so the images
  // stay the 24-bit files drawn, and written again: the same bytes.
  controls::TMMBitmapList copy(nullptr);
  copy.SetHandleType(vcl::bmDIB);
  vcl::TMemoryStream read;
  read.WriteBuffer(stored.data(), static_cast<int64_t>(stored.size()));
  read.SetPosition(0);
  copy.ReadData(read);
  copy.SetCompressed(true);
  vcl::TMemoryStream written;
  copy.WriteData(written);
  EXPECT_EQ(std::vector<uint8_t>(written.Memory(), written.Memory() + written.Size()), stored);
  EXPECT_EQ(std::string(stored.begin(), stored.begin() + 4), "MBMC");
  EXPECT_LT(stored.size(), 8u * 14310u / 4) << "the strips are stored compressed";
}

// ---- the page as the user sees it ----

class PlayerScreenTest : public PlayerPageTest {
 protected:
  static plat::backend::HeadlessBackend& Screen() {
    return dynamic_cast<plat::backend::HeadlessBackend&>(plat::backend::Current());
  }
  // Where a control is on the screen.
  static vcl::TRect ScreenRect(vcl::TControl* control) {
    const vcl::TPoint origin =
        control->Parent()->ClientToScreen(vcl::TPoint{control->Left(), control->Top()});
    return vcl::Bounds(origin.x, origin.y, control->Width(), control->Height());
  }
  void Click(vcl::TControl* control) {
    const vcl::TRect r = ScreenRect(control);
    Screen().InjectClick(plat::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    mainwindow::Pump();
  }
  // The page as a user opens it: the page button of the bottom bar.
  void ShowPage() {
    plat::RECT r{};
    plat::GetWindowRect(FrmMain->btn_wavPlayer->Handle(), &r);
    Screen().InjectClick(plat::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    mainwindow::Pump();
    ASSERT_TRUE(FrmMain->PanPlayer->Visible());
  }
  // 0x00RRGGBB pixels of a screen rectangle, row by row.
  static std::vector<uint32_t> ScreenPixels(const vcl::TRect& r) {
    mainwindow::Pump();
    const auto screen = Screen().ScreenSnapshot();
    std::vector<uint32_t> pixels;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) pixels.push_back(screen->Pixel(x, y) & 0xFFFFFF);
    return pixels;
  }
  // What a 44 x 36 cell of a player strip looks like on a button of colour
  // `face`: the cell, with the colour of its bottom-left pixel let through.
  static std::vector<uint32_t> CellOnButton(const char* strip_name, int cell, uint32_t face) {
    vcl::TBitmap strip;
    strip.LoadFromResourceName(nullptr, strip_name);
    auto pixel = [&](int x, int y) {
      const auto* p = static_cast<const uint8_t*>(strip.ScanLine(y)) + 3 * (cell * 44 + x);
      return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    };
    const uint32_t see_through = pixel(0, 35);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 44; ++x) pixels.push_back(pixel(x, y) == see_through ? face : pixel(x, y));
    return pixels;
  }
  // Empty when `shown` is `expected`, else how many of the 44-wide rows' pixels differ and where the first
  // is.
  static std::string Differences(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& expected) {
    if (shown == expected) return "";
    if (shown.size() != expected.size()) return "sizes differ";
    size_t count = 0, first = shown.size();
    for (size_t i = 0; i < shown.size(); ++i)
      if (shown[i] != expected[i]) ++count, first = std::min(first, i);
    char text[120];
    std::snprintf(text, sizeof text, "%zu pixels differ, the first at (%zu, %zu): %06X for %06X", count,
                  first % 44, first / 44, shown[first], expected[first]);
    return text;
  }
  static int CountOf(const std::vector<uint32_t>& pixels, uint32_t colour) {
    return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
  }
  struct Button {
    controls::TMMBitmapButton* app::TFrmMain::*button;
    const char* strip;
  };
  static constexpr Button kButtons[] = {
      {&app::TFrmMain::btn_backward, "PLAYER_REWIND"}, {&app::TFrmMain::btn_stop, "PLAYER_STOP"},
      {&app::TFrmMain::bntRec, "PLAYER_RECORD"},       {&app::TFrmMain::btn_play, "PLAYER_PLAY"},
      {&app::TFrmMain::btn_pause, "PLAYER_PAUSE"},     {&app::TFrmMain::btn_forward, "PLAYER_FORWARD"},
      {&app::TFrmMain::btn_eject, "PLAYER_EJECT"},     {&app::TFrmMain::bntloop1, "PLAYER_LOOP"},
      {&app::TFrmMain::bntloop2, "PLAYER_LOOP"},       {&app::TFrmMain::bntloop3, "PLAYER_LOOP"},
  };
  static constexpr uint32_t kBlack = 0x000000;
  static constexpr uint32_t kWhite = 0xFFFFFF;
};

// Every transport button shows its own picture on the black panel, side by
// side and whole: the up cell of its strip, 44 x 36.
TEST_F(PlayerScreenTest, EveryTransportButtonShowsItsPicture) {
  Start();
  ShowPage();
  app::TFrmMain* w = FrmMain;
  std::vector<vcl::TRect> places;
  for (const Button& b : kButtons) {
    controls::TMMBitmapButton* button = w->*b.button;
    SCOPED_TRACE(button->Name());
    const vcl::TRect r = ScreenRect(button);
    EXPECT_EQ(r.right - r.left, 44);
    EXPECT_EQ(r.bottom - r.top, 36);
    for (const vcl::TRect& other : places) {
      vcl::TRect overlap{};
      EXPECT_FALSE(plat::IntersectRect(&overlap, &r, &other)) << "buttons overlap";
    }
    places.push_back(r);
    EXPECT_EQ(Differences(ScreenPixels(r), CellOnButton(b.strip, 0, kBlack)), "");
  }
}

// A press shows the pressed picture while the button is held; the latched
// play button keeps it while the file plays; the buttons a recording locks
// show the disabled picture. Eject, Play, Record and Stop work by clicks.
TEST_F(PlayerScreenTest, ClicksPlayAndStopAndTheButtonsShowTheirStates) {
  Start();
  ShowPage();
  app::TFrmMain* w = FrmMain;
  // The eject button asks for the file.
  file_answers_.push_back(ToneFile("tone.wav", 10000));
  Click(w->btn_eject);
  ASSERT_EQ(w->LabFile->Caption(), "tone.wav");
  const vcl::TRect stop = ScreenRect(w->btn_stop), play = ScreenRect(w->btn_play);

  // Held down inside the button: the pressed cell; let go: the up cell.
  Screen().InjectMouseMove(plat::POINT{(stop.left + stop.right) / 2, (stop.top + stop.bottom) / 2});
  Screen().InjectMouseButton(plat::backend::MouseButton::Left, true);
  mainwindow::Pump();
  EXPECT_EQ(Differences(ScreenPixels(stop), CellOnButton("PLAYER_STOP", 2, kBlack)), "");
  EXPECT_NE(CellOnButton("PLAYER_STOP", 2, kBlack), CellOnButton("PLAYER_STOP", 0, kBlack));
  Screen().InjectMouseButton(plat::backend::MouseButton::Left, false);
  mainwindow::Pump();
  EXPECT_EQ(Differences(ScreenPixels(stop), CellOnButton("PLAYER_STOP", 0, kBlack)), "");

  Click(w->btn_play);
  EXPECT_TRUE(OutputStarted());
  ASSERT_TRUE(PumpUntil([&] { return w->TrackBar->Position() > 0; }));
  EXPECT_EQ(Differences(ScreenPixels(play), CellOnButton("PLAYER_PLAY", 2, kBlack)), "")
      << "play stays down while playing";
  Click(w->btn_stop);
  EXPECT_FALSE(OutputStarted());
  EXPECT_EQ(Differences(ScreenPixels(play), CellOnButton("PLAYER_PLAY", 0, kBlack)), "");

  // Recording: the first click asks for the file, the second records.
  file_answers_.push_back(temp_.File("rec.wav"));
  Click(w->bntRec);
  Click(w->bntRec);
  ASSERT_TRUE(w->Recording());
  EXPECT_EQ(Differences(ScreenPixels(ScreenRect(w->bntRec)), CellOnButton("PLAYER_RECORD", 2, kBlack)), "");
  for (const Button& b : kButtons) {
    controls::TMMBitmapButton* button = w->*b.button;
    if (button->Enabled()) continue;
    SCOPED_TRACE(button->Name());
    EXPECT_EQ(Differences(ScreenPixels(ScreenRect(button)), CellOnButton(b.strip, 1, kBlack)), "");
    EXPECT_NE(CellOnButton(b.strip, 1, kBlack), CellOnButton(b.strip, 0, kBlack));
  }
  EXPECT_FALSE(w->btn_play->Enabled());
  // A click on a disabled button does nothing.
  Click(w->btn_play);
  EXPECT_FALSE(OutputStarted());
  ASSERT_TRUE(PumpUntil([&] { return w->wavRecorder->Position() >= 300; }));
  Click(w->btn_stop);
  EXPECT_FALSE(w->Recording());
  EXPECT_EQ(w->LabFile->Caption(), "rec.wav");
  EXPECT_EQ(Differences(ScreenPixels(play), CellOnButton("PLAYER_PLAY", 0, kBlack)), "");
  Click(w->btn_play);
  EXPECT_TRUE(OutputStarted()) << "the recording plays";
  Click(w->btn_stop);
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Play once the file has run to its end plays it again from its start,
// whatever was pressed on the way: a pause and a resume, or nothing.
TEST_F(PlayerScreenTest, PlayAtTheEndStartsAgainWhateverCameBefore) {
  Start();
  ShowPage();
  app::TFrmMain* w = FrmMain;
  file_answers_.push_back(ToneFile("short.wav", 1500));
  Click(w->btn_eject);
  ASSERT_EQ(w->LabFile->Caption(), "short.wav");
  const struct {
    const char* what;
    bool pause;
  } histories[] = {
      {"paused and resumed", true}, {"played through", false}, {"paused and resumed again", true}};
  for (const auto& h : histories) {
    SCOPED_TRACE(h.what);
    Click(w->btn_play);
    ASSERT_TRUE(OutputStarted());
    if (h.pause) {
      ASSERT_TRUE(PumpUntil([&] { return w->TrackBar->Position() >= 300; }));
      Click(w->btn_pause);
      ASSERT_TRUE(OutputPaused());
      Click(w->btn_play);
      ASSERT_TRUE(OutputStarted());
      ASSERT_FALSE(OutputPaused());
    }
    ASSERT_TRUE(PumpUntil([&] { return !OutputStarted(); })) << "the file did not play to its end";
    ASSERT_GE(w->waveplayer->GetPosition() + 1, w->waveplayer->DataEnd());
    Click(w->btn_play);
    EXPECT_TRUE(OutputStarted()) << "Play at the end did nothing";
    EXPECT_LT(w->waveplayer->GetPosition(), 1000) << "not from the start";
    ASSERT_TRUE(PumpUntil([&] { return w->TrackBar->Position() > 0 && w->TrackBar->Position() < 1000; }));
    // The next round starts from the end again.
    ASSERT_TRUE(PumpUntil([&] { return !OutputStarted(); }));
  }
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A recording that fills the disk: it stops by itself, the user is told once
// where what was recorded is, the page ends it as Stop would, with the
// recording open in the player, and the next click asks for a new file
// instead of recording over it.
TEST_F(PlayerScreenTest, ARecordingThatFillsTheDiskIsKeptAndTheUserToldOnce) {
  const std::filesystem::path volume = temp_.path() / "small";
  testsupport::SmallVolume small(volume.string());
  QUELLIX_NEEDS("mount", small.Mounted(), "no tmpfs can be mounted here");
  // All of the volume but 320 KiB: about a second and a half of recording.
  ASSERT_TRUE(testsupport::FillLeaving(volume, 320 * 1024));
  Start();
  ShowPage();
  app::TFrmMain* w = FrmMain;
  const std::string rec = (volume / "rec.wav").string();
  file_answers_.push_back(rec);
  Click(w->bntRec);
  Click(w->bntRec);
  ASSERT_TRUE(w->Recording());
  ASSERT_TRUE(PumpUntil([w] { return !w->Recording(); }, 20000));
  ASSERT_TRUE(PumpUntil([this] { return !messages_.empty(); }));
  // Told once: the input that fed the recording has stopped, or the buffers
  // it delivers next, which a recording still going would write, bring no
  // second message; what it left for the window is handled.
  const int64_t heard = w->MMWaveIn1->BytesRecorded() + 4 * int64_t{w->MMWaveIn1->BufferSize()};
  ASSERT_TRUE(PumpUntil(
      [w, heard] { return !w->MMWaveIn1->DeviceStarted() || w->MMWaveIn1->BytesRecorded() >= heard; }));
  mainwindow::Pump();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("disk is full"), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find("kept in " + rec), std::string::npos) << messages_[0];

  EXPECT_FALSE(w->bntRec->Down());
  EXPECT_EQ(w->labRec->Caption(), "");
  EXPECT_EQ(w->waveplayer->FileName(), rec);
  EXPECT_EQ(w->LabFile->Caption(), "rec.wav");
  EXPECT_TRUE(w->btn_play->Enabled());
  plat::WAVEFORMATEX format{};
  const filestest::Bytes data = filestest::ReadWaveData(rec, &format);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_GE(data.size(), 100000u);
  EXPECT_EQ(data.size() % 4, 0u);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(volume)) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"filler", "rec.wav"}));

  // The next click asks for a file; cancelled, nothing is recorded.
  const size_t dialogs = file_dialogs_.size();
  Click(w->bntRec);
  EXPECT_EQ(file_dialogs_.size(), dialogs + 1);
  EXPECT_FALSE(w->Recording());
  EXPECT_EQ(filestest::ReadWaveData(rec), data);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// The panel is black and its texts white, each label whole beside its read-out.
TEST_F(PlayerScreenTest, LabelsReadWhiteOnBlackBesideTheirReadouts) {
  Start();
  ShowPage();
  app::TFrmMain* w = FrmMain;
  const std::vector<uint32_t> panel = ScreenPixels(ScreenRect(w->Panel3));
  EXPECT_GT(CountOf(panel, kBlack), static_cast<int>(panel.size()) / 2) << "the panel is black";
  for (vcl::TControl* label :
       {static_cast<vcl::TControl*>(w->LabFile), static_cast<vcl::TControl*>(w->Label_Time),
        static_cast<vcl::TControl*>(w->Label_Remain), static_cast<vcl::TControl*>(w->Label10),
        static_cast<vcl::TControl*>(w->labLeft)}) {
    SCOPED_TRACE(label->Name());
    const std::vector<uint32_t> text = ScreenPixels(ScreenRect(label));
    EXPECT_GT(CountOf(text, kWhite), 5) << "no white text";
    EXPECT_GT(CountOf(text, kBlack), static_cast<int>(text.size()) / 3) << "not on black";
  }
  const struct {
    vcl::TControl* readout;
    vcl::TControl* unit;
  } units[] = {{w->MMLEDPanel6, w->Label_Hz},
               {w->MMLEDPanel7, w->Label_Bit},
               {w->MMLEDPanel1, w->Label_kb},
               {w->mpkbit, w->Label_kbit}};
  for (const auto& u : units) {
    SCOPED_TRACE(u.unit->Name());
    const vcl::TRect readout = ScreenRect(u.readout), unit = ScreenRect(u.unit);
    vcl::TRect overlap{};
    EXPECT_FALSE(plat::IntersectRect(&overlap, &readout, &unit)) << "the read-out covers its unit";
    EXPECT_GT(CountOf(ScreenPixels(unit), kWhite), 5) << "the unit is not shown";
  }
}

// Resting the pointer on a loop's edits tells which time each one takes.
TEST_F(PlayerScreenTest, LoopEditsHintTheirTimes) {
  Start();
  ShowPage();
  app::TFrmMain* w = FrmMain;
  const struct {
    vcl::TControl* edit;
    const char* hint;
  } edits[] = {{w->edts1, " Start time in sec    "}, {w->edte1, " End time in sec    "},
               {w->edtS2, " Start time in sec    "}, {w->edte2, " End time in sec    "},
               {w->edts3, " Start time in sec    "}, {w->edte3, " End time in sec    "}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.edit->Name());
    const vcl::TRect r = ScreenRect(e.edit);
    Screen().InjectMouseMove(plat::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    ASSERT_TRUE(PumpUntil([&] {
      return vcl::Application->HintControl() == e.edit && vcl::Application->HintWindow() &&
             vcl::Application->HintWindow()->HintShowing();
    }));
    EXPECT_EQ(vcl::Application->HintWindow()->Caption(), e.hint);
  }
}

// The RMS meters fall to nothing when what fed them stops: playback, the
// generator, or a scan at its file's end. Each is started and stopped with
// the buttons a user presses, and the meters are read off the screen.
class RmsAtStopTest : public PlayerPageTest {
 protected:
  static plat::backend::HeadlessBackend& Screen() {
    return static_cast<plat::backend::HeadlessBackend&>(plat::backend::Current());
  }
  static void ClickOn(vcl::TControl* control) { mainwindow::ClickMiddle(control); }
  // Pixels of the RMS meters in their bar colours, as presented.
  static int LitPixels() {
    plat::RECT frame{};
    plat::GetWindowRect(FrmMain->Handle(), &frame);
    int lit = 0;
    for (displays::TMMLevel* meter : {FrmMain->MMLevel5, FrmMain->MMLevel6}) {
      const std::array<uint32_t, 3> bar = {vcl::ColorToRGB(meter->Bar1Color()) & 0xFFFFFFu,
                                           vcl::ColorToRGB(meter->Bar2Color()) & 0xFFFFFFu,
                                           vcl::ColorToRGB(meter->Bar3Color()) & 0xFFFFFFu};
      // The part of the meter its panel shows.
      vcl::TWinControl* panel = meter->Parent();
      const vcl::TPoint top = panel->ClientToScreen({0, 0});
      // Inside the bevel, whose light edge may be white.
      const int bevel = meter->BevelExtent();
      for (int y = bevel; y < meter->Height() - bevel; y += 2)
        for (int x = bevel; x < meter->Width() - bevel; ++x) {
          const vcl::TPoint p = meter->ClientToScreen({x, y});
          if (p.x < top.x || p.y < top.y || p.x >= top.x + panel->ClientWidth() ||
              p.y >= top.y + panel->ClientHeight())
            continue;
          const uint32_t pixel =
              Screen().PresentedPixel(FrmMain->Handle(), p.x - frame.left, p.y - frame.top);
          // Bar colours as RGB; the surface keeps them as 0x00RRGGBB.
          for (uint32_t c : bar)
            if ((pixel & 0xFFFFFFu) == (((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF))) ++lit;
        }
    }
    return lit;
  }
  static bool RmsShown() {
    return FrmMain->MMLevel5->LitSpots() > 0 && FrmMain->MMLevel6->LitSpots() > 0 && LitPixels() > 0;
  }
  static bool RmsGone() {
    return FrmMain->MMLevel5->LitSpots() == 0 && FrmMain->MMLevel6->LitSpots() == 0 && LitPixels() == 0;
  }
  // A scan goes through its file as fast as the machine analyses it, whatever
  // the clock says, while the rounds that serve the window move the clock on
  // as fast as they turn: its end is awaited in real time. Bounded by the
  // clock, the wait would end after so many rounds, however little real time
  // they gave the scan.
  bool PumpUntilInRealTime(const std::function<bool()>& done, int limit_ms) {
    const int round = pump_round_;
    return testsupport::PumpUntil(done,
                                  testsupport::Pumping{[round] { mainwindow::Pump(round); }, 0, limit_ms});
  }
};

TEST_F(RmsAtStopTest, RmsMetersFallToNothingWhenPlaybackTheGeneratorOrAScanStops) {
  Start();
  app::TFrmMain* w = FrmMain;
  ASSERT_TRUE(w->DisplayRMSLevelMeter1->Checked());
  const std::string tone = ToneFile("tone.wav", 20000);

  // Playback: the player page, a file, Play, then Stop.
  ClickOn(w->btn_wavPlayer);
  file_answers_.push_back(tone);
  ClickOn(w->btn_eject);
  ASSERT_EQ(w->LabFile->Caption(), "tone.wav");
  ClickOn(w->btn_play);
  ASSERT_TRUE(OutputStarted());
  ASSERT_TRUE(PumpUntil(RmsShown)) << "playback: the RMS meters never showed the tone";
  ClickOn(w->btn_stop);
  ASSERT_FALSE(OutputStarted());
  EXPECT_TRUE(PumpUntil(RmsGone, 1000)) << "playback: " << LitPixels() << " lit pixels after Stop";

  // The generator: its page, Start, then Stop.
  ClickOn(w->btn_Generator);
  ClickOn(w->Button1);
  ASSERT_TRUE(OutputStarted());
  ASSERT_TRUE(PumpUntil(RmsShown)) << "generator: the RMS meters never showed the tone";
  ClickOn(w->Button2);
  ASSERT_FALSE(OutputStarted());
  EXPECT_TRUE(PumpUntil(RmsGone, 1000)) << "generator: " << LitPixels() << " lit pixels after Stop";

  // A scan: the average page, "Load File 1" with the tone, to the file's end.
  ClickOn(w->btn_average);
  // The average page starts with the RMS meters as marked.
  file_answers_.push_back(tone);
  ClickOn(w->Button14);
  ASSERT_TRUE(w->ScanRunning());
  bool shown = false;
  ASSERT_TRUE(PumpUntilInRealTime(
      [&] {
        shown = shown || RmsShown();
        return !w->ScanRunning();
      },
      60000));
  EXPECT_TRUE(shown) << "scan: the RMS meters never showed the tone";
  EXPECT_TRUE(PumpUntil(RmsGone, 1000)) << "scan: " << LitPixels() << " lit pixels after its end";
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

}  // namespace
