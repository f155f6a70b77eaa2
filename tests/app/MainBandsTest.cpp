// The main window's display modes on the virtual loopback pair: a generator
// plays into the loopback output, the window's input hears it, and each
// refresh pass of the first connector builds the spectrum's bands from the
// first peak detector's maxima.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MainWindowFixture.h"
#include "engine/MMFXGen.h"
#include "engine/MMWavOut.h"
#include "platform/mm/WaveFileInput.h"
#include "platform/user/Geometry.h"
#include "support/ClockPusher.h"
#include "support/Pixels.h"
#include "tests/files/WaveFixtures.h"

namespace {

using app::TFrmMain;

class MainBandsTest : public mainwindow::LoopbackToneTest {
 protected:
  static plat::backend::HeadlessBackend* Screen() {
    return dynamic_cast<plat::backend::HeadlessBackend*>(&plat::backend::Current());
  }

  // Starts the window and counts its band passes.
  void StartWindow() {
    Start();
    w_ = app::FrmMain;
    auto pass = w_->MMConnector1->OnTrigger;
    ASSERT_TRUE(pass);
    w_->MMConnector1->OnTrigger = [this, pass](vcl::TObject* sender) {
      pass(sender);
      ++passes_;
      if (on_pass_) on_pass_();
    };
  }

  void Play(double hz) {
    generator_.SetFrequency(static_cast<float>(hz));
    if (!(tone_.State() & engine::TMMWaveOut::kStarted)) tone_.Start();
  }

  // The band of the largest value the last pass computed; the first of equal ones.
  int32_t LoudestBand() const {
    int32_t m = 0;
    for (int32_t i = 1; i <= w_->Bands().Count(); ++i)
      if (w_->Bands().Acc(i) > w_->Bands().Acc(m)) m = i;
    return m;
  }

  // Serves the window until `count` passes have run.
  bool Passes(int count) {
    const int64_t until = passes_ + count;
    return Await([&] { return passes_ >= until; }, 10000);
  }

  // Input buffers enough to fill the band detector's long transform, and one
  // more: after as many delivered since the tone changed, the transform holds
  // the tone alone, no buffer from before it, whose onset would spread over
  // the neighbours.
  int TransformBuffers() const {
    const int32_t frames = w_->MMWaveIn1->BufferSize() / 4;  // 16-bit stereo
    return static_cast<int>((w_->MMPeakDetect1->FFTLength() + frames - 1) / frames) + 1;
  }

  // Serves the window until `band` was the loudest after each of that many
  // input buffers running, all delivered after the call. Passes between
  // buffers read the same analysis again and do not count, however soon they
  // follow each other.
  bool Hears(int32_t band) {
    const int needed = TransformBuffers();
    int run = 0;
    int64_t analysed = w_->MMWaveIn1->BytesRecorded();
    on_pass_ = [&] {
      const int64_t recorded = w_->MMWaveIn1->BytesRecorded();
      if (recorded == analysed) return;
      analysed = recorded;
      run = LoudestBand() == band ? run + 1 : 0;
    };
    const bool heard = Await([&] { return run >= needed; }, 15000);
    on_pass_ = nullptr;
    return heard;
  }

  // Applies a display mode, also the one in force: the held bands start over.
  void Mode(int index) {
    if (w_->rg_octave->ItemIndex() == index)
      w_->rg_octaveClick(w_->rg_octave);
    else
      w_->rg_octave->SetItemIndex(index);
  }

  int32_t Shown(int32_t band) const { return w_->MMSpectrum1->DisplayValue(band); }

  TFrmMain* w_ = nullptr;
  int64_t passes_ = 0;
  std::function<void()> on_pass_;
};

TEST_F(MainBandsTest, ToneLightsItsBandWithNeighboursFortyDecibelsLowerAndNamesItInThePeakLabel) {
  StartWindow();
  const struct {
    const char* what;
    int mode;
    double hz;
    int32_t band;
    float label;
    bool neighbours_40db_lower;
  } cases[] = {
      {"1 kHz, 1/3 octave", 0, 1000, 17, 1000, true},
      {"1 kHz, 1/12 octave", 2, 1000, 70, 1000, true},
      {"1 kHz, 1/24 octave", 3, 1000, 141, 1008, false},  // the band's own centre
      {"1100 Hz between the third-octave centres", 0, 1100, 18, 1250, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Play(c.hz);
    Mode(c.mode);
    ASSERT_TRUE(Hears(c.band)) << "loudest band " << LoudestBand();
    Mode(c.mode);
    ASSERT_TRUE(Passes(2));
    const int32_t n = w_->Bands().Count();
    const int32_t v = Shown(c.band);
    EXPECT_GT(v, 32767 * 120 / 20);
    for (int32_t i = 0; i <= n; ++i)
      if (i != c.band) {
        ASSERT_LT(Shown(i), v) << "band " << i;
      }
    if (c.neighbours_40db_lower) {
      EXPECT_LE(Shown(c.band - 1) * 100, v);
      EXPECT_LE(Shown(c.band + 1) * 100, v);
    }
    EXPECT_TRUE(w_->MMSpectrum1->ExternPeakFreq());
    EXPECT_EQ(w_->MMSpectrum1->ExternPeakValue(), c.label);
    const std::string label = vcl::Format("%0.1f Hz", static_cast<double>(c.label));
    EXPECT_TRUE(Await([&] { return w_->MMSpectrum1->PeakLabel() == label; })) << w_->MMSpectrum1->PeakLabel();
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(MainBandsTest, WhileTheLowestBandIsLoudestTheLabelKeepsItsFrequency) {
  StartWindow();
  Play(1000);
  Mode(0);
  ASSERT_TRUE(Hears(17));
  ASSERT_EQ(w_->MMSpectrum1->ExternPeakValue(), 1000.0f);
  Play(20);
  ASSERT_TRUE(Hears(0));
  Mode(0);
  ASSERT_TRUE(Passes(2));
  EXPECT_EQ(w_->MMSpectrum1->ExternPeakValue(), 1000.0f);
}

TEST_F(MainBandsTest, WeightingALowersAFiftyHertzBandByItsQuantisedStep) {
  StartWindow();
  Play(50);
  Mode(0);
  ASSERT_TRUE(Hears(4));
  const double off = w_->Bands().Acc(4);
  w_->rg_filter->SetItemIndex(1);  // read by every pass
  ASSERT_TRUE(Passes(2));
  const double weighted = w_->Bands().Acc(4);
  // A(49 Hz) = -30.6 dB, drawn in steps of 60/31 dB: 16 steps down.
  EXPECT_NEAR(20 * std::log10(weighted / off), -16 * 60.0 / 31, 0.25);
}

// A held band loses 1/((spin_DecayA + 5) * 10) of its value each pass once
// the tone is gone; the band modes start with spin_DecayA 4.
TEST_F(MainBandsTest, HeldBandsFallByTheDecayDivisor) {
  StartWindow();
  const struct {
    int decay;  // 0: as the mode sets it
    int32_t divisor;
  } cases[] = {{0, 90}, {1, 60}, {16, 210}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.divisor);
    generator_.SetAmplitude(engine::kMaxVolume);
    Play(1000);
    Mode(0);
    ASSERT_EQ(w_->spin_DecayA->Value(), 4);
    if (c.decay) w_->spin_DecayA->SetValue(c.decay);
    EXPECT_EQ(w_->MMSpectrum1->Decay(), w_->spin_DecayA->Value());
    ASSERT_TRUE(Hears(17));
    generator_.SetAmplitude(0);
    struct Seen {
      int32_t acc, shown, held, passes;
    };
    std::vector<Seen> seen;
    on_pass_ = [&] {
      seen.push_back(
          {w_->Bands().Acc(17), Shown(17), w_->Bands().Held(17), w_->MMConnector1->TriggerPasses()});
    };
    ASSERT_TRUE(Await(
        [&] {
          int silent = 0;
          for (const Seen& s : seen) silent += s.acc == 0;
          return silent >= 3;
        },
        15000));
    on_pass_ = nullptr;
    int checked = 0;
    for (size_t i = 1; i < seen.size(); ++i) {
      if (seen[i].acc != 0) continue;
      // One call stands for the passes of a frame: each but the last fell back before it was shown.
      int32_t shown = seen[i - 1].held;
      for (int32_t k = 1; k < seen[i].passes; ++k) shown -= shown / c.divisor;
      EXPECT_EQ(seen[i].shown, shown) << "pass " << i;
      EXPECT_EQ(seen[i].held, seen[i].shown - seen[i].shown / c.divisor) << "pass " << i;
      ++checked;
    }
    EXPECT_GE(checked, 2);
  }
}

TEST_F(MainBandsTest, ModeSwitchesSetTheSpectrumAndClearTheHeldBands) {
  StartWindow();
  Play(1000);
  const struct {
    int mode;
    int32_t bands;
    int32_t fft_length;
    bool filter, log_freq, labels, zoom_edits;
    int decay;
    const char* resolution;  // MMLabel53: the detector's resolution in the band modes
  } cases[] = {
      {0, 32, 64, true, false, true, false, 4, "Frequ resolution > 2.69"},
      {1, 64, 128, true, false, true, false, 4, "Frequ resolution > 2.69"},
      {4, 0, 2048, false, true, false, false, 7, "Frequ resolution > 21.53"},
      {3, 256, 512, true, false, true, false, 4, "Frequ resolution > 2.69"},
      {5, 0, 4096, false, true, false, false, 7, "Frequ resolution > 10.77"},
      {6, 256, 512, true, false, true, true, 4, "Frequ resolution > 2.69"},
      {2, 128, 256, true, false, true, false, 4, "Frequ resolution > 2.69"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Something held to clear, where the mode before had bands.
    if (w_->Bands().Count() > 0) {
      ASSERT_TRUE(Await([&] { return w_->Bands().Held(LoudestBand()) > 0; }, 10000));
    }
    Mode(c.mode);
    for (int32_t i = 0; i < app::kBandSlots; ++i) ASSERT_EQ(w_->Bands().Held(i), 0) << "band " << i;
    displays::TMMSpectrum* s = w_->MMSpectrum1;
    EXPECT_EQ(w_->Bands().Count(), c.bands);
    EXPECT_EQ(s->FFTLength(), c.fft_length);
    EXPECT_EQ(w_->rg_filter->Enabled(), c.filter);
    EXPECT_EQ(s->LogFreq(), c.log_freq);
    EXPECT_EQ(s->CustomFreqLabels(), c.labels);
    EXPECT_EQ(w_->rg_zoom->Enabled(), c.zoom_edits);
    EXPECT_EQ(w_->ne_end4->Enabled(), c.zoom_edits);
    EXPECT_EQ(w_->spin_DecayA->Value(), c.decay);
    EXPECT_EQ(s->Decay(), c.decay);
    EXPECT_TRUE(s->ExternPeakFreq());
    EXPECT_EQ(w_->MMLabel53->Caption(), c.resolution);
    if (c.bands == 0) {
      EXPECT_TRUE(s->Enabled()) << "the FFT modes analyse in the spectrum";
      EXPECT_EQ(s->PeakFreqOffset(), c.fft_length == 2048 ? 9.5f : -1.3f);  // at 44100 Hz
    } else if (!c.zoom_edits) {
      for (int j = 0; j < app::kFreqLabelCount; ++j)
        ASSERT_EQ(s->FreqLabel(j), app::kThirdOctaveLabels[static_cast<size_t>(j)]) << j;
    }
    ASSERT_TRUE(Passes(2));
    if (c.bands > 0) {
      EXPECT_FALSE(s->Enabled()) << "the band modes keep the values they are given";
    }
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(MainBandsTest, ZoomRangesAndTheRangesRefused) {
  StartWindow();
  Play(1000);
  w_->rg_zoom->SetItemIndex(2);  // 900 .. 1100 Hz
  ASSERT_EQ(w_->rg_octave->ItemIndex(), 6);
  const app::TBandTable& t = w_->Bands().Table();
  ASSERT_EQ(t.Count, 256);
  EXPECT_EQ(t.Centres[0], 900);
  displays::TMMSpectrum* s = w_->MMSpectrum1;
  EXPECT_EQ(s->FreqLabel(0), 900);
  EXPECT_EQ(s->FreqLabel(1), t.Centres[10]);
  EXPECT_EQ(s->FreqLabel(32), t.Centres[255] + 1);
  ASSERT_TRUE(AwaitInputBuffers(TransformBuffers()));
  ASSERT_TRUE(Passes(2));
  const int32_t m = LoudestBand();
  EXPECT_NEAR(t.Centres[m], 1000, 3);
  EXPECT_EQ(s->ExternPeakValue(), static_cast<float>(t.Centres[m]));

  // A range without bands per octave is refused: the controls go back to the
  // mode in force, whose table and held bands stay.
  const app::TBandTable before = t;
  const int32_t held = w_->Bands().Held(m);
  ASSERT_GT(held, 0);
  w_->ne_start1->SetValue(1000);
  w_->ne_end1->SetValue(1000);
  w_->ne_start2->SetText("5OO");
  const struct {
    const char* what;
    std::function<void()> choose;
    int octave, zoom;
  } refused[] = {
      {"equal ends", [&] { w_->rg_zoom->SetItemIndex(0); }, 6, 2},
      {"no number", [&] { w_->rg_zoom->SetItemIndex(1); }, 6, 2},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    const size_t beeps = Screen()->Beeps().size();
    r.choose();
    EXPECT_EQ(Screen()->Beeps().size(), beeps + 1);
    EXPECT_EQ(w_->rg_octave->ItemIndex(), r.octave);
    EXPECT_EQ(w_->rg_zoom->ItemIndex(), r.zoom);
    EXPECT_EQ(t.Centres, before.Centres);
    EXPECT_EQ(w_->Bands().Held(m), held);
  }
  // From a band mode the choice of zoom goes back to that mode.
  w_->rg_octave->SetItemIndex(1);
  w_->rg_zoom->SetEnabled(true);
  w_->rg_zoom->SetItemIndex(0);
  EXPECT_EQ(w_->rg_octave->ItemIndex(), 1);
  EXPECT_EQ(w_->Bands().Count(), 64);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(MainBandsTest, FlatMusicCurveAndPeakHold) {
  StartWindow();
  w_->rg_octave->SetItemIndex(3);
  w_->cb_flat->SetChecked(true);
  EXPECT_EQ(w_->rg_octave->ItemIndex(), 4);
  EXPECT_EQ(w_->MMSpectrum1->Gain(), displays::sg3db);
  EXPECT_EQ(w_->Bands().Count(), 0);
  w_->cb_flat->SetChecked(false);
  EXPECT_EQ(w_->rg_octave->ItemIndex(), 3);
  EXPECT_EQ(w_->MMSpectrum1->Gain(), displays::sgNone);
  EXPECT_EQ(w_->Bands().Count(), 256);

  EXPECT_TRUE(w_->MMSpectrum1->PeaksFall());
  w_->ckbLeavePeak->SetChecked(true);
  EXPECT_FALSE(w_->MMSpectrum1->PeaksFall());
  w_->ckbLeavePeak->SetChecked(false);
  EXPECT_TRUE(w_->MMSpectrum1->PeaksFall());
}

using testsupport::Rgb;

// Drawn headless and probed on the screen: the tone's band stands taller than
// its neighbours, and the level meters are lit.
TEST_F(MainBandsTest, TheWindowDrawsTheTonesBandTallerThanItsNeighboursAndLightsTheMeters) {
  StartWindow();
  Play(1000);
  Mode(0);
  ASSERT_TRUE(Hears(17));
  Mode(0);
  ASSERT_TRUE(Passes(2));
  ASSERT_TRUE(Await([&] { return !w_->MMSpectrum1->PeakLabel().empty(); }));
  mainwindow::Pump();
  const auto shot = Screen()->ScreenSnapshot();

  // Pixels of a control's column (x of its client area, from y0 to y1) in any of the colours.
  auto count = [&](vcl::TControl* control, int x, int y0, int y1, std::vector<vcl::TColor> colours) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      const vcl::TPoint p = control->ClientToScreen(vcl::TPoint{x, y});
      const uint32_t pixel = shot->Pixel(p.x, p.y);
      for (vcl::TColor c : colours) n += pixel == Rgb(c);
    }
    return n;
  };

  displays::TMMSpectrum* s = w_->MMSpectrum1;
  ASSERT_TRUE(s->Visible());
  const vcl::TRect r = s->DrawRect();
  // The middle column of each band's bar.
  auto middle = [&](int32_t band) {
    int first = -1, end = s->DrawWidth();
    for (int x = 0; x < s->DrawWidth(); ++x) {
      const int32_t bin = s->FirstBin(x);
      if (bin == band && first < 0) first = x;
      if (first >= 0 && bin != -1 && bin != band) {
        end = x;
        break;
      }
    }
    return first < 0 ? -1 : (first + end) / 2;
  };
  const std::vector<vcl::TColor> bars{s->Bar1Color(), s->Bar2Color(), s->Bar3Color()};
  auto height = [&](int32_t band) {
    const int x = middle(band);
    return x < 0 ? -1 : count(s, r.left + x, r.top, r.bottom, bars);
  };
  const int tone = height(17);
  EXPECT_GT(tone, (r.bottom - r.top) / 4);
  EXPECT_GT(tone, height(16));
  EXPECT_GT(tone, height(18));

  for (displays::TMMLevel* meter : {w_->MMLevel1, w_->MMLevel2}) {
    SCOPED_TRACE(meter->Name());
    ASSERT_TRUE(meter->Visible());
    EXPECT_GT(count(meter, meter->Width() / 2, 0, meter->Height(),
                    {meter->Bar1Color(), meter->Bar2Color(), meter->Bar3Color()}),
              meter->Height() / 4);
  }
}

// Without a format the detector has no bins to map frequencies onto: the
// pass leaves the spectrum's values and raises nothing.
TEST_F(MainBandsTest, APeakDetectorWithoutAFormatSkipsTheBandStep) {
  StartWindow();
  w_->MMWaveIn1->Close();
  w_->MMPeakDetect1->SetFormat(nullptr);
  ASSERT_EQ(w_->MMPeakDetect1->BinWidth(), 0.0f);
  for (int32_t i = 0; i <= w_->Bands().Count(); ++i) w_->MMSpectrum1->SetDisplayValue(i, 777);
  w_->MMConnector1Trigger(w_->MMConnector1);
  for (int32_t i = 0; i <= w_->Bands().Count(); ++i) ASSERT_EQ(w_->MMSpectrum1->DisplayValue(i), 777) << i;
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// What the window shows of a steady tone from the first frame drawn, through
// every change that restarts or re-sizes the analysis. The file input plays
// a 1 kHz sine at half of full scale from its first sample, so every block
// the analysis is given holds the tone and nothing else.
//
// The bound: below half the tone's frequency the windows in force leak at
// most -50 dB under the tone (Hamming over the spectrum's 2048 points; over
// 4096, -70 dB; the project's Gaussian -70 and -88 dB, Welch -80 and -78,
// Hanning -91 and -118, Blackman -99 and -126; Hamming over the detector's
// blocks of 4096 frames in the band modes -59 dB): what any frame shows
// below 500 Hz stays 40 dB under the tone, which leaves the decay and the
// rounding of the display values their room. The meters read at most 0.5 dB
// above their reading once the step has settled, and a peak read-out names a
// frequency within half an octave of the tone. On the screen, every picture
// of the spectrum shows the tone's bar lit from the foot to its level.
class FirstFrameTest : public mainwindow::MainWindowTest {
 protected:
  static constexpr double kTone = 1000;
  static constexpr double kBoundDb = -40;
  // A spot of the bars and its gap, in pixels.
  static constexpr int kSpot = 3;

  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // One second of the tone, 16-bit stereo: whole periods, which the device
    // plays round without a seam.
    const std::string file = temp_.File("tone.wav");
    const plat::WAVEFORMATEX format = filestest::Pcm(16, 2);
    filestest::WriteWave(file, format, filestest::Tone(format, 44100));
    ASSERT_FALSE(HasFatalFailure());
    plat::wavedev::SetFileInputPath(file);
    const auto id = plat::wavedev::FindWaveInDevice("File Input");
    ASSERT_GE(static_cast<int>(id), 0);
    app::WriteInteger("DeviceID in", static_cast<int>(id));
    app::WriteString("DeviceName in", "File Input");
    UseManualClockMovedByPasses();
    pump_round_ = 5;
  }
  void TearDown() override {
    testsupport::ClockPusher pusher;
    if (w_) w_->MMConnector1->OnTrigger = original_;
    MainWindowTest::TearDown();
    plat::wavedev::SetFileInputPath("");
  }

  // The main block up to the end of start-up, every pass looked at from the first.
  void StartWatching() {
    app::ShowStartupWindow();
    app::CreateForms();
    w_ = app::FrmMain;
    ASSERT_NE(w_, nullptr);
    original_ = w_->MMConnector1->OnTrigger;
    ASSERT_TRUE(original_);
    w_->MMConnector1->OnTrigger = [this](vcl::TObject* sender) {
      // What the spectrum drew of the block itself, then what the pass drew.
      Look("its own analysis");
      original_(sender);
      Look("the pass");
      ++passes_;
      for (int i = 0; i < 2; ++i) levels_[i].push_back((i == 0 ? w_->MMLevel1 : w_->MMLevel2)->LastLevel());
    };
    step_ = "start";
    w_->Show();
    ASSERT_TRUE(PumpUntil([] { return app::FrmMain->StartupDone(); }));
    Settle();
  }

  // The frequency a display value stands for.
  double FrequencyOf(int32_t index) const {
    const int32_t bands = w_->Bands().Count();
    if (bands > 0) return w_->Bands().Table().Centres.at(static_cast<size_t>(index));
    return static_cast<double>(index) * w_->MMSpectrum1->SampleRate() / w_->MMSpectrum1->FFTLength();
  }

  // How high the tone stands on the screen: the pixels lit in the bar
  // colours, from the plot's foot up, in the middle of the bar that shows
  // display value `index`; nothing before the window is on the screen.
  std::optional<int> ToneHeightOnScreen(int32_t index) {
    displays::TMMSpectrum* s = w_->MMSpectrum1;
    auto& screen = static_cast<plat::backend::HeadlessBackend&>(plat::backend::Current());
    // Judged once a picture of the spectrum has been presented since the
    // last look: until then the screen shows the frame judged before, laid
    // out as it was.
    const int presents = screen.PresentCount(w_->Handle());
    if (!screen.IsShown(w_->Handle()) || presents == judged_presents_) return std::nullopt;
    plat::RECT frame{};
    plat::GetWindowRect(w_->Handle(), &frame);
    const vcl::TPoint origin = s->ClientToScreen({0, 0});
    const plat::RECT control{origin.x - frame.left, origin.y - frame.top, origin.x - frame.left + s->Width(),
                             origin.y - frame.top + s->Height()};
    bool spectrum_presented = false;
    for (const plat::RECT& p : screen.LastPresented(w_->Handle()))
      spectrum_presented |= p.left < control.right && control.left < p.right && p.top < control.bottom &&
                            control.top < p.bottom;
    if (!spectrum_presented) return std::nullopt;
    judged_presents_ = presents;
    const vcl::TRect r = s->DrawRect();
    int32_t first = -1, end = -1;
    for (int32_t column = 0; column < r.right - r.left; ++column)
      if (s->FirstBin(column) <= index && index < std::max(s->EndBin(column), s->FirstBin(column) + 1)) {
        if (first < 0) first = column;
        end = column + 1;
      }
    if (first < 0) return 0;
    const uint32_t lit[] = {Rgb(s->Bar1Color()), Rgb(s->Bar2Color()), Rgb(s->Bar3Color())};
    const int32_t x = r.left + (first + end) / 2;
    // Up from the foot while the spots go on: a held peak's spot above a
    // gap is not the bar.
    int height = 0, gap = 0;
    const int most_gap = std::max<int>(2 * kSpot, static_cast<int>(r.bottom - r.top) / 8);
    for (int y = static_cast<int>(r.bottom) - 1; y >= r.top && gap <= most_gap; --y) {
      const vcl::TPoint p = s->ClientToScreen({x, y});
      const uint32_t pixel =
          screen.PresentedPixel(w_->Handle(), p.x - frame.left, p.y - frame.top) & 0xFFFFFF;
      if (std::find(std::begin(lit), std::end(lit), pixel) == std::end(lit)) {
        ++gap;
        continue;
      }
      height = static_cast<int>(r.bottom) - y;
      gap = 0;
    }
    return height;
  }

  void Look(const char* what) {
    displays::TMMSpectrum* s = w_->MMSpectrum1;
    const int32_t bands = w_->Bands().Count();
    const int32_t count = bands > 0 ? bands + 1 : s->FFTLength() / 2;
    std::vector<int32_t> values(static_cast<size_t>(count));
    s->CopyDisplayValues(values);
    int64_t tone = 0, low = 0;
    int32_t low_at = -1, tone_at = -1;
    for (int32_t i = 0; i < count; ++i) {
      const double f = FrequencyOf(i);
      const int64_t v = values[static_cast<size_t>(i)];
      if (f < kTone / 2 && v > low) {
        low = v;
        low_at = i;
      }
      if (f >= kTone / 2 && v > tone) {
        tone = v;
        tone_at = i;
      }
    }
    const auto fault = [&](const std::string& text) {
      if (faults_.size() < 12)
        faults_.push_back(step_ + ", pass " + std::to_string(passes_) + ", " + what + ": " + text);
    };
    if (low > 0 && 20 * std::log10(static_cast<double>(low) / std::max<int64_t>(tone, 1)) > kBoundDb)
      fault("value " + std::to_string(low) + " at " + std::to_string(FrequencyOf(low_at)) + " Hz against " +
            std::to_string(tone) + " for the tone");
    const std::string label = s->PeakLabel();
    if (!label.empty()) {
      const double hz = std::strtod(label.c_str(), nullptr);
      if (!(hz > kTone / std::sqrt(2.0) && hz < kTone * std::sqrt(2.0)))
        fault("peak read-out \"" + label + "\"");
    }
    // What the screen shows after the pass, against the step's settled height.
    if (std::string(what) != "the pass") return;
    if (const std::optional<int> height = ToneHeightOnScreen(tone_at)) heights_.push_back(*height);
  }

  // Serves the window for six input buffers' worth of clock; the meters'
  // last readings of the step are its settled level, and so is the tone's
  // last height on the screen: in every picture of the spectrum from the
  // step's first on, the tone stands lit no more than a spot below it, and
  // it stands high (a half-scale tone above everything else).
  void Settle() {
    const int64_t until = passes_ + 60;
    ASSERT_TRUE(PumpUntil([&] { return passes_ >= until; }, 20000)) << step_;
    ASSERT_FALSE(heights_.empty()) << step_;
    const int settled = heights_.back();
    const int plot = static_cast<int>(w_->MMSpectrum1->DrawRect().bottom - w_->MMSpectrum1->DrawRect().top);
    if (settled * 3 < plot && faults_.size() < 12)
      faults_.push_back(step_ + ": the tone stands " + std::to_string(settled) + " of " +
                        std::to_string(plot) + " pixels high once settled");
    for (size_t pass = 0; pass < heights_.size(); ++pass) {
      // Above it is the display's decay from a louder picture before.
      if (heights_[pass] >= settled - kSpot) continue;
      if (faults_.size() < 12)
        faults_.push_back(step_ + ", picture " + std::to_string(pass + 1) + " of the step: the tone stands " +
                          std::to_string(heights_[pass]) + " pixels high on the screen, settled at " +
                          std::to_string(settled));
      break;
    }
    heights_.clear();
    for (int i = 0; i < 2; ++i) {
      std::vector<int32_t>& seen = levels_[i];
      ASSERT_GE(seen.size(), 20u) << step_;
      const int32_t settled = seen.back();
      const int32_t most = *std::max_element(seen.begin(), seen.end());
      if (settled > 0 && 20 * std::log10(static_cast<double>(most) / settled) > 0.5 && faults_.size() < 12)
        faults_.push_back(step_ + ": meter " + std::to_string(i + 1) + " read " + std::to_string(most) +
                          ", settled at " + std::to_string(settled));
      seen.clear();
    }
  }

  void Step(const std::string& name, const std::function<void()>& change) {
    step_ = name;
    change();
    Settle();
  }

  app::TFrmMain* w_ = nullptr;
  vcl::TNotifyEvent original_;
  std::string step_;
  int64_t passes_ = 0;
  std::vector<int32_t> levels_[2];
  std::vector<int> heights_;
  int judged_presents_ = 0;
  std::vector<std::string> faults_;
};

TEST_F(FirstFrameTest, AToneShowsAsItselfFromTheFirstFrameThroughEveryChange) {
  StartWatching();
  const char* const modes[] = {"1/3 octave",    "1/6 octave",    "1/12 octave", "1/24 octave",
                               "FFT 2048 bars", "FFT 4096 bars", "zoom"};
  for (const int mode : {0, 1, 3, 4, 5, 6, 2}) Step(modes[mode], [&] { w_->rg_octave->SetItemIndex(mode); });
  Step("Run", [&] { w_->Button25->Click(); });
  Step("FFT 2048 bars again", [&] { w_->rg_octave->SetItemIndex(4); });
  for (const int window : {2, 3, 1, 5}) {
    Step("window " + std::to_string(window), [&] { w_->MMSpinButton3->SetValue(window); });
  }
  for (const int channel : {1, 2, 0}) {
    Step("channel " + std::to_string(channel), [&] { w_->MMSpinButton2->SetValue(channel); });
  }
  Step("1/12 octave again", [&] { w_->rg_octave->SetItemIndex(2); });
  // A change of device: channel pair 1's command, its input the file input.
  Step("device of pair 1", [&] {
    app::WriteInteger(app::MultiKey(1), static_cast<int>(plat::wavedev::FindWaveInDevice("File Input")));
    app::WriteString(app::MultiNameKey(1), "File Input");
    w_->S2Click(w_);
  });
  // The generator page's Start: the generator at the tone's frequency, the
  // analysis fed from the output as it plays.
  Step("generator start", [&] {
    w_->MMGenerator1->SetFrequency(kTone);
    w_->Button1->Click();
  });
  Step("FFT 2048 bars with the generator", [&] { w_->rg_octave->SetItemIndex(4); });
  Step("1/24 octave with the generator", [&] { w_->rg_octave->SetItemIndex(3); });
  std::string all;
  for (const std::string& f : faults_) all += "\n  " + f;
  EXPECT_TRUE(faults_.empty()) << all;
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

}  // namespace
