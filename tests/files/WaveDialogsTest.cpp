// The wave open and save dialogs run headless and answered by the dialog
// script: the panel shows the selected file's format, draws its waveform,
// plays it on the loopback output (captured on the loopback input), and an
// open dialog refuses what is no wave file. And the format names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "WaveFixtures.h"
#include "engine/MMACM.h"
#include "engine/MMWavIn.h"
#include "engine/MMWavOut.h"
#include "files/MMACMDlg.h"
#include "files/MMCstDlg.h"
#include "platform/backend/Backend.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/gdi/Surface.h"
#include "platform/kernel/Clock.h"
#include "platform/mm/WaveDevices.h"
#include "platform/user/Button.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/ListBox.h"
#include "platform/user/MessageBox.h"
#include "platform/user/Messages.h"
#include "support/LoopbackEnvironment.h"
#include "support/Needs.h"
#include "support/TempDir.h"

namespace filestest {
namespace {

using files::TMMWaveOpenDialog;

using testsupport::kRate;

// A 1 kHz sine at full scale, the same on both channels.
Bytes FullScaleTone(int frames) {
  // Frames are interleaved stereo with 16-bit little-endian samples, so each frame takes 4 bytes
  // and the buffer holds 4 × frames bytes.
  Bytes b;
  for (int i = 0; i < frames; ++i) {
    // Scaling by 32767 and rounding puts the peaks at ±32767, so every full cycle reaches past the
    // ±32000 the waveform check demands.
    const auto s =
        static_cast<int16_t>(std::lround(32767 * std::sin(2 * 3.14159265358979 * 1000.0 * i / kRate)));
    for (int c = 0; c < 2; ++c) {
      b.push_back(static_cast<uint8_t>(s & 0xFF));
      b.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
  }
  return b;
}

// Reads at most 255 characters; a longer text comes back cut.
std::string Text(plat::HWND hwnd) {
  char text[256] = {};
  plat::GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

// A pixel of `control` as its top-level window shows it.
plat::COLORREF Shown(plat::HWND control, int x, int y) {
  // Climbs to the top-level window because only that window has a surface in the backend; the
  // point is then mapped to screen coordinates and made relative to that window's rectangle to
  // index the surface.
  plat::HWND top = control;
  while (plat::GetParent(top)) top = plat::GetParent(top);
  plat::POINT p{x, y};
  plat::MapWindowPoints(control, nullptr, &p, 1);
  plat::RECT window;
  plat::GetWindowRect(top, &window);
  const plat::Surface* surface = plat::backend::Current().WindowSurface(top);
  // A window the backend keeps no surface for gives CLR_INVALID, which matches no colour the tests
  // expect.
  if (!surface) return plat::CLR_INVALID;
  return surface->ToColor(surface->Get(p.x - window.left, p.y - window.top));
}

// Picks a file in the dialog's folder list as a click on its row would.
void Select(plat::HWND dialog, const std::string& name) {
  // A missing list fails the assertion and returns from Select only; the dialog script goes on.
  plat::HWND list = plat::user::ChildById(dialog, plat::kFileDialogListId);
  ASSERT_NE(list, nullptr);
  const int rows = static_cast<int>(plat::SendMessageA(list, plat::LB_GETCOUNT, 0, 0));
  for (int row = 0; row < rows; ++row) {
    char text[512] = {};
    plat::SendMessageA(list, plat::LB_GETTEXT, static_cast<plat::WPARAM>(row),
                       reinterpret_cast<plat::LPARAM>(text));
    // The row text must match the name exactly; a partial match is passed over.
    if (name != text) continue;
    // Setting the selection by message only moves the highlight, so the WM_COMMAND with
    // LBN_SELCHANGE follows, as a click would send it, to make the dialog load the file.
    plat::SendMessageA(list, plat::LB_SETCURSEL, static_cast<plat::WPARAM>(row), 0);
    plat::SendMessageA(dialog, plat::WM_COMMAND,
                       plat::MAKEWPARAM(plat::kFileDialogListId, plat::LBN_SELCHANGE),
                       reinterpret_cast<plat::LPARAM>(list));
    return;
  }
  // ADD_FAILURE rather than an assertion, so the dialog script still returns an answer and the
  // dialog can close.
  ADD_FAILURE() << name << " is not in the list";
}

class WaveDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment is set up before the skip, so TearDown, which gtest still runs after a skip
    // in SetUp, has something to take down.
    env_.SetUp();
    if (!dynamic_cast<plat::backend::HeadlessBackend*>(&plat::backend::Current()))
      GTEST_SKIP() << "by design: needs the headless backend";
  }
  void TearDown() override {
    // Drops the script so no later dialog calls a lambda that refers to locals of a finished test.
    plat::SetDialogScript(nullptr);
    env_.TearDown();
  }
  // Serves the dialog while the clock moves, as a user waits.
  static void Wait(int ms, const std::function<bool()>& done = {}) {
    // The clock moves in 10 ms steps and messages are served after each step; `done` is checked
    // before each step, so Wait(200, done) serves at most 20 steps and none if done already holds.
    for (int t = 0; t < ms && !(done && done()); t += 10) {
      plat::clock::AdvanceMs(10);
      vcl::Application->ProcessMessages();
    }
  }

  // The clock is manual, so time passes for the dialog and the devices only through Wait.
  plat::ScopedManualClock clock_;
  testsupport::LoopbackEnvironment env_;
  testsupport::TempDir temp_;
};

TEST_F(WaveDialogTest, TheOpenDialogShowsFormatsDrawsAndPlaysThePreviewAndRefusesOtherFiles) {
  const plat::WAVEFORMATEX f = Pcm(16, 2, kRate);
  // Half a second of the full-scale tone, long enough for the middle slice checked below.
  const Bytes tone = FullScaleTone(kRate / 2);
  WriteWave(temp_.File("tone.wav"), f, tone);
  // Four channels, so the preview box is disabled while the format text still shows.
  WriteWave(temp_.File("quad.wav"), Pcm(16, 4, kRate), Counting(8000));
  // Valid but with no data, so the panel is drawn grey.
  WriteWave(temp_.File("silent.wav"), f, {});
  // Not a wave file: the panel reports it as unknown, and OK on it brings up the refusal message.
  std::ofstream(temp_.File("song.mp3"), std::ios::binary) << "ID3\x03" << std::string(600, '\x55');

  // What the loopback output plays comes back on the loopback input.
  Bytes captured;
  engine::TMMWaveIn in(nullptr);
  // Capture runs at the tone's rate, 16 bits and stereo, so the captured bytes can be compared
  // with the tone's bytes directly.
  in.SetDeviceID(static_cast<engine::TMMDeviceId>(plat::wavedev::FindWaveInDevice("Loopback Input")));
  in.SetSampleRate(kRate);
  in.SetBitLength(engine::b16Bit);
  in.SetChannels(2);
  // A twentieth of a second per buffer: 4 bytes per frame times kRate / 20 frames.
  in.SetBufferSize(kRate * 4 / 20);
  in.OnBufferReady = [&](vcl::TObject*, plat::WAVEHDR* h) {
    captured.insert(captured.end(), h->lpData, h->lpData + h->dwBytesRecorded);
  };

  TMMWaveOpenDialog dialog(nullptr);
  // The trailing separator is dropped by SetInitialDir, as the folder test shows.
  dialog.SetInitialDir(temp_.path().string() + "/");
  dialog.SetFilter("Audio|*.wav;*.mp3");
  dialog.SetDeviceID(static_cast<engine::TMMDeviceId>(plat::wavedev::FindWaveOutDevice("Loopback Output")));
  dialog.SetPreview(true);
  // With auto play, selecting a file starts its preview; the script waits for that.
  dialog.SetAutoPlay(true);

  struct Seen {
    std::string text;
    bool play = false, preview_box = false;
  };
  // Reads the format text and whether the play button and the preview box are enabled, at the
  // moment it is called.
  auto seen = [&] {
    plat::HWND area = dialog.DialogWindow();
    return Seen{Text(plat::user::ChildById(area, files::kFormatTextId)),
                plat::IsWindowEnabled(plat::user::ChildById(area, files::kPlayButtonId)) != 0,
                plat::IsWindowEnabled(plat::user::ChildById(area, files::kPreviewBoxId)) != 0};
  };
  Seen tone_seen, mp3_seen, quad_seen;
  bool started = false, ended = false;
  int32_t buffer_size = 0;
  int full_columns = 0, columns = 0;
  plat::COLORREF top = 0, bottom = 0, grey_left = 0, grey_middle = 0;
  std::vector<plat::DialogRequest> asked;
  // The dialog calls this script for each request: first the open dialog, then the refusal message
  // box, then the open dialog again; each later open request just answers tone.wav.
  plat::SetDialogScript([&](const plat::DialogRequest& r) -> std::optional<plat::DialogAnswer> {
    asked.push_back(r);
    plat::DialogAnswer answer;
    // A default answer dismisses the message box.
    if (r.kind == plat::DialogKind::MessageBox) return answer;
    if (asked.size() > 1) {
      answer.file_name = "tone.wav";
      return answer;
    }
    // Capture starts before the file is selected, so the auto-played preview is caught from its
    // first buffer.
    in.Start();
    Select(r.dialog, "tone.wav");
    Wait(200, [&] { return dialog.Playing(); });
    started = dialog.Playing();
    tone_seen = seen();
    buffer_size = dialog.PreviewPlayer()->RequestedBufferSize();
    const std::vector<int16_t>& view = dialog.View();
    // The view is read as groups of four values per column; a column counts as full when its
    // lowest value is at most −32000 and its highest at least 32000.
    columns = static_cast<int>(view.size() / 4);
    for (int c = 0; c < columns; ++c) {
      const auto [low, high] = std::minmax({view[c * 4], view[c * 4 + 1], view[c * 4 + 2], view[c * 4 + 3]});
      full_columns += low <= -32000 && high >= 32000;
    }
    // Up to 1.5 s of clock for a half-second file, so the preview has ended unless playback hangs.
    Wait(1500, [&] { return !dialog.Playing(); });
    ended = !dialog.Playing();
    plat::HWND panel = plat::user::ChildById(dialog.DialogWindow(), files::kWavePanelId);
    plat::RECT client;
    plat::GetClientRect(panel, &client);
    // Paints the panel now so the pixels read below are current.
    plat::UpdateWindow(panel);
    // Two pixels in from the top and three up from the bottom, in the middle column; both fall on
    // the waveform only when it spans nearly the whole height.
    top = Shown(panel, client.right / 2, 2);
    bottom = Shown(panel, client.right / 2, client.bottom - 3);

    Select(r.dialog, "song.mp3");
    Wait(100);
    mp3_seen = seen();
    Select(r.dialog, "quad.wav");
    Wait(100);
    quad_seen = seen();
    Select(r.dialog, "silent.wav");
    Wait(100);
    plat::UpdateWindow(panel);
    // Six pixels in from the left and the centre both show grey for a file with no data.
    grey_left = Shown(panel, 6, client.bottom / 2);
    grey_middle = Shown(panel, client.right / 2, client.bottom / 2);
    // Capture stops before the dialog closes, so nothing more is appended to `captured`.
    in.Stop();
    // OK on the MP3 file, so the dialog refuses it, shows its message and asks again.
    answer.file_name = "song.mp3";
    return answer;
  });
  ASSERT_TRUE(dialog.Execute());
  // Cleared before `in` is closed, since the script refers to it.
  plat::SetDialogScript(nullptr);
  in.Close();
  EXPECT_EQ(std::filesystem::path(dialog.FileName()), temp_.path() / "tone.wav");
  EXPECT_EQ(dialog.PreviewPlayer(), nullptr);  // the chain went with the dialog

  std::string tag, format;
  ASSERT_TRUE(files::GetWaveFormatText(&f, tag, format));
  // Whole kilobytes: the file size divided by 1024, rounded down.
  const auto kb = std::to_string(std::filesystem::file_size(temp_.File("tone.wav")) / 1024);
  EXPECT_EQ(tone_seen.text, tag + "; " + format + "; " + kb + " KB");
  EXPECT_TRUE(tone_seen.play);
  EXPECT_TRUE(tone_seen.preview_box);
  // The size PreviewBufferSize gives for this rate at 16 bits.
  EXPECT_EQ(buffer_size, 6144);
  EXPECT_TRUE(started);
  EXPECT_TRUE(ended);
  // The waveform of a full-scale sine spans the whole height in ForeColor.
  EXPECT_GT(columns, 100);
  // One column may fall short of full scale.
  EXPECT_GE(full_columns, columns - 1);
  EXPECT_EQ(top, vcl::ColorToRGB(dialog.ForeColor()));
  EXPECT_EQ(bottom, vcl::ColorToRGB(dialog.ForeColor()));
  // Played on the loopback output: a tenth of a second from the middle of the file came back.
  const Bytes slice(tone.begin() + kRate * 4 / 5, tone.begin() + kRate * 4 * 3 / 10);
  // An exact byte match: the loopback has to return the played samples unchanged.
  EXPECT_NE(std::search(captured.begin(), captured.end(), slice.begin(), slice.end()), captured.end());

  EXPECT_EQ(mp3_seen.text, "Unknown");
  EXPECT_FALSE(mp3_seen.play);
  EXPECT_FALSE(quad_seen.preview_box);
  EXPECT_NE(quad_seen.text, "Unknown");
  EXPECT_EQ(grey_left, plat::RGB(128, 128, 128));
  EXPECT_EQ(grey_middle, plat::RGB(128, 128, 128));

  // OK on the MP3 file was refused with the message, then the wave file taken.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[1].kind, plat::DialogKind::MessageBox);
  EXPECT_EQ(asked[1].text, "Invalid WaveFile...");
  // gtest builds the streamed message only on failure, so front() is reached only when the list is
  // not empty.
  EXPECT_TRUE(env_.Errors().empty()) << env_.Errors().front();
}

// Each file picked hands the preview player the format its own decode gives,
// whatever was picked before: 16-bit PCM for MS ADPCM after a-law, after PCM
// and after IMA ADPCM, and a PCM file's own format after MS ADPCM.
TEST_F(WaveDialogTest, EachPickedFileGivesThePreviewItsOwnFormatWhateverCameBefore) {
  const std::string tone = temp_.File("tone.wav");
  WriteWave(tone, Pcm(16, 2, kRate), FullScaleTone(kRate / 10));
  // sox recodes the PCM tone into each coding; the test goes no further when sox fails.
  for (const char* coding : {"a-law", "ms-adpcm", "ima-adpcm"}) {
    const std::string coded = temp_.File(std::string(coding) + ".wav");
    QUELLIX_NEEDS("sox", std::system(("sox -q -V1 " + tone + " -e " + coding + " " + coded).c_str()) == 0,
                  "sox, which makes the coded files, is not installed or failed");
  }
  struct Seen {
    std::string name;
    plat::WORD tag = 0, bits = 0, channels = 0;
    bool play = false;
  };
  std::vector<Seen> seen;
  TMMWaveOpenDialog dialog(nullptr);
  dialog.SetInitialDir(temp_.path().string() + "/");
  dialog.SetFilter("Wave|*.wav");
  dialog.SetDeviceID(static_cast<engine::TMMDeviceId>(plat::wavedev::FindWaveOutDevice("Loopback Output")));
  plat::SetDialogScript([&](const plat::DialogRequest& r) -> std::optional<plat::DialogAnswer> {
    plat::DialogAnswer answer;
    if (r.kind == plat::DialogKind::MessageBox) return answer;
    // The order puts MS ADPCM after a-law, after PCM and after IMA ADPCM, and PCM after MS ADPCM,
    // so a format left over from the file before would show.
    for (const char* name : {"a-law.wav", "ms-adpcm.wav", "tone.wav", "ms-adpcm.wav", "ima-adpcm.wav",
                             "ms-adpcm.wav", "tone.wav"}) {
      Select(r.dialog, name);
      Wait(50);
      // A preview with no format is recorded as zeros, which fails the PCM checks below.
      const plat::WAVEFORMATEX* f = dialog.PreviewPlayer()->GetFormat();
      seen.push_back(
          {name, f ? f->wFormatTag : plat::WORD{0}, f ? f->wBitsPerSample : plat::WORD{0},
           f ? f->nChannels : plat::WORD{0},
           plat::IsWindowEnabled(plat::user::ChildById(dialog.DialogWindow(), files::kPlayButtonId)) != 0});
    }
    answer.file_name = "tone.wav";
    return answer;
  });
  ASSERT_TRUE(dialog.Execute());
  plat::SetDialogScript(nullptr);
  ASSERT_EQ(seen.size(), 7u);
  for (const Seen& s : seen) {
    SCOPED_TRACE(s.name);
    // The preview decodes MS ADPCM itself; a-law and IMA ADPCM reach its
    // device as they are stored.
    if (s.name == "a-law.wav" || s.name == "ima-adpcm.wav") continue;
    EXPECT_EQ(s.tag, plat::WAVE_FORMAT_PCM);
    EXPECT_EQ(s.bits, 16);
    EXPECT_EQ(s.channels, 2);
    EXPECT_TRUE(s.play);
  }
  EXPECT_TRUE(env_.Errors().empty()) << env_.Errors().front();
}

TEST_F(WaveDialogTest, TheSaveDialogTakesANewNameAndTitlesAreCut) {
  std::vector<plat::DialogRequest> asked;
  plat::SetDialogScript([&](const plat::DialogRequest& r) -> std::optional<plat::DialogAnswer> {
    asked.push_back(r);
    plat::DialogAnswer answer;
    // A name without extension; the dialog adds .wav.
    answer.file_name = "new";
    return answer;
  });
  files::TMMWaveSaveDialog save(nullptr);
  save.SetInitialDir(temp_.path().string());
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(std::filesystem::path(save.FileName()), temp_.path() / "new.wav");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, plat::DialogKind::Save);
  EXPECT_EQ(asked[0].title, "Save Wave File");

  TMMWaveOpenDialog open(nullptr);
  open.SetInitialDir(temp_.path().string());
  open.SetTitle(std::string(100, 'T'));
  plat::SetDialogScript([&](const plat::DialogRequest& r) -> std::optional<plat::DialogAnswer> {
    asked.push_back(r);
    // No answer: the dialog is cancelled and Execute returns false.
    return std::nullopt;
  });
  EXPECT_FALSE(open.Execute());
  ASSERT_EQ(asked.size(), 2u);
  // The dialog shows only the first 79 characters of the title, while the Title property keeps all
  // 100.
  EXPECT_EQ(asked[1].title, std::string(79, 'T'));
  EXPECT_EQ(open.Title(), std::string(100, 'T'));
}

TEST(WaveDialogs, InitialFoldersLoseOneTrailingSeparatorExceptAtADriveOrTheRoot) {
  const struct {
    const char* given;
    const char* kept;
  } cases[] = {{"C:\\Sounds\\", "C:\\Sounds"},  {"C:\\", "C:\\"}, {"C:\\Sounds", "C:\\Sounds"},
               {"/tmp/sounds/", "/tmp/sounds"}, {"/", "/"},       {"", ""}};
  files::TMMCustomOpenDialog dialog(nullptr);
  for (const auto& c : cases) {
    dialog.SetInitialDir(c.given);
    EXPECT_EQ(dialog.InitialDir(), c.kept) << c.given;
  }
}

TEST(WaveDialogs, PreviewBuffersFollowRateAndSampleSize) {
  const struct {
    int rate, bits, size;
  } cases[] = {{44100, 16, 6144}, {11025, 8, 2048},   {22050, 16, 2048}, {32000, 8, 8192},
               {48000, 16, 6144}, {96000, 16, 65536}, {22050, 4, 128},   {8000, 1, 32}};
  for (const auto& c : cases) {
    plat::WAVEFORMATEX f{};
    f.nSamplesPerSec = static_cast<plat::DWORD>(c.rate);
    f.wBitsPerSample = static_cast<plat::WORD>(c.bits);
    EXPECT_EQ(TMMWaveOpenDialog::PreviewBufferSize(&f), c.size) << c.rate << " Hz, " << c.bits << " bits";
  }
}

TEST(WaveDialogs, FormatTextComesFromTheCompressionManagerWhenItIsLoaded) {
  // Remembered so the test leaves the manager loaded or unloaded as it found it.
  const bool was_loaded = engine::ACMUsable();
  const plat::WAVEFORMATEX pcm = Pcm(16, 2, kRate);
  std::string tag, text;
  // No format gives no text.
  EXPECT_FALSE(files::GetWaveFormatText(nullptr, tag, text));

  // Without the manager, both texts come from the engine's own names.
  engine::UnloadACM();
  ASSERT_TRUE(files::GetWaveFormatText(&pcm, tag, text));
  EXPECT_EQ(tag, engine::GetFormatTagName(&pcm));
  EXPECT_EQ(text, engine::GetWaveFormatDescription(&pcm));

  // Registers the module again before loading, in the same order SetUpPlayerClasses uses.
  plat::RegisterAcmModule();
  engine::LoadACM();
  ASSERT_TRUE(engine::ACMUsable());
  plat::ACMFORMATTAGDETAILSA tag_details{};
  tag_details.cbStruct = sizeof tag_details;
  tag_details.dwFormatTag = plat::WAVE_FORMAT_PCM;
  // Asks the manager directly for the PCM tag's name and this format's description; the dialog's
  // texts must match them.
  ASSERT_EQ(plat::acmFormatTagDetailsA(nullptr, &tag_details, plat::ACM_FORMATTAGDETAILSF_FORMATTAG), 0u);
  plat::ACMFORMATDETAILSA details{};
  details.cbStruct = sizeof details;
  details.dwFormatTag = plat::WAVE_FORMAT_PCM;
  details.pwfx = const_cast<plat::WAVEFORMATEX*>(&pcm);
  details.cbwfx = 18;
  ASSERT_EQ(plat::acmFormatDetailsA(nullptr, &details, plat::ACM_FORMATDETAILSF_FORMAT), 0u);
  ASSERT_TRUE(files::GetWaveFormatText(&pcm, tag, text));
  EXPECT_EQ(tag, tag_details.szFormatTag);
  EXPECT_EQ(text, details.szFormat);
  // A tag the manager does not know falls back for that text alone.
  plat::WAVEFORMATEX odd = pcm;
  odd.wFormatTag = 0x7777;
  ASSERT_TRUE(files::GetWaveFormatText(&odd, tag, text));
  EXPECT_EQ(tag, engine::GetFormatTagName(&odd));
  // Unloads again only if it was unloaded before, then registers the module as
  // TearDownPlayerClasses does.
  if (!was_loaded) engine::UnloadACM();
  plat::RegisterAcmModule();
}

}  // namespace
}  // namespace filestest
