// The level meter: block peaks, the broadcast transfer curves, decay, the dB
// and linear spot scales, Value, peak hold on the shared timer's manual
// clock, the writers' limits, the format it accepts, and the bar's pixels in
// 8- and 24-bit DIBs and on screen, also with a delivering thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "displays/DibCanvasTestSupport.h"
#include "displays/DisplayUnits.h"
#include "displays/MMConect.h"
#include "displays/MMLevel.h"
#include "displays/ScreenTestSupport.h"
#include "engine/MMObj.h"
#include "engine/MMPCMSup.h"
#include "engine/MMTimer.h"
#include "platform/kernel/Clock.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/FormWriter.h"
#include "support/PcmFormat.h"

using namespace displays;
using displaytest::Rgb;
using engine::TMMBits;
using engine::TMMChannel;
using vcl::TColor;

namespace {

// A meter whose bar can be drawn without a window.
class TBarMeter : public TMMLevel {
 public:
  using TMMLevel::DrawBar;
  using TMMLevel::TMMLevel;
};

// The level that lights exactly n of num_spots spots on the dB scale.
int32_t LevelFor(int n, int num_spots, int sensitivy = -35) {
  // Places n spots at sensitivy + n × |sensitivy| / num_spots dB. With the default −35 and 35
  // spots, n = 10 gives −25 dB and 32767 × 10^(−25/20) ≈ 1842.6, rounded to 1843; n = 35 gives 0
  // dB and 32767.
  const double db = sensitivy + n * -static_cast<double>(sensitivy) / num_spots;
  return static_cast<int32_t>(std::lround(32767 * std::pow(10.0, db / 20)));
}

using testsupport::Pcm;

// 35 spots inside the default one-pixel bevel, no peak hold.
void MakeThirtyFiveSpots(TMMCustomLevel& meter) {
  // On failure, the ASSERT_EQ here ends only this helper; the calling test carries on.
  meter.SetBounds(0, 0, 72, 17);
  ASSERT_EQ(meter.NumSpots(), 35);
}

// ---- spots, Value, peaks, curves and decay -----------------------------------

TEST(MMLevelTest, LevelsLightTheSpotsOfTheDbAndLinearScales) {
  struct Case {
    int32_t level;
    int32_t db_spots;
    int32_t linear_spots;
  };
  // Half scale, 16384, is about −6.02 dB, and (−6.02 + 35) × 35 / 35 rounds to 29 dB spots. On the
  // linear scale the floor is 32767 / 10^(35/20) ≈ 582.7, so (16384 − 582.7) × 35 / (32767 −
  // 582.7) ≈ 17.2 gives 17. A negative level lights what its magnitude lights.
  const Case cases[] = {
      {32767, 35, 35}, {23197, 32, 25}, {16384, 29, 17}, {10362, 25, 11}, {5827, 20, 6}, {4372, 18, 4},
      {3277, 15, 3},   {1843, 10, 1},   {1036, 5, 0},    {583, 0, 0},     {0, 0, 0},     {-16384, 29, 17},
  };
  TMMLevel meter(nullptr);
  MakeThirtyFiveSpots(meter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    for (bool log_amp : {true, false}) {
      meter.SetLogAmp(log_amp);
      // Reset between readings, so nothing of the previous level carries over.
      meter.ResetData();
      meter.ShowLevel(c.level);
      EXPECT_EQ(meter.LitSpots(), log_amp ? c.db_spots : c.linear_spots) << (log_amp ? "dB" : "linear");
      // LastLevel keeps the magnitude, so −16384 reads back as 16384.
      EXPECT_EQ(meter.LastLevel(), std::abs(c.level));
    }
  }
}

// The spots of the dB and linear scales as the meter defines them.
int32_t ScaleSpots(int64_t level, int gain, int sensitivy, bool log_amp, int num_spots) {
  // The gain factor (gain + 8) / 8 is applied in 64-bit integers before the conversion: gain 0
  // leaves the level, gain 8 doubles it, and gain −8 gives 0.
  const double g = static_cast<double>(level * (gain + 8) / 8);
  const double range = -sensitivy;
  double spots;
  if (log_amp) {
    // The dB scale maps sensitivy dB to 0 spots and 0 dB to num_spots. The ratio is floored at
    // 0.000001, so a zero level gives −120 dB instead of log10(0) and then clamps to 0 spots.
    spots = (20 * std::log10(std::max(g / 32767, 0.000001)) - sensitivy) * num_spots / range;
  } else {
    // The linear scale starts at the level that sensitivy dB stands for, so that level lights no
    // spot and full scale lights num_spots.
    const double floor = 32767 / std::pow(10.0, range / 20);
    spots = (g - floor) * num_spots / (32767 - floor);
  }
  // Rounded to nearest and never below 0; values above num_spots are left for the caller to cap.
  return static_cast<int32_t>(std::max(std::nearbyint(spots), 0.0));
}

// One meter through changes of every setting its spots depend on, each with
// levels rising, falling and jumping over the whole range: the lit spots are
// the scale's at every level, whatever level and settings came before.
TEST(MMLevelTest, SpotsFollowTheLevelWhateverCameBefore) {
  const struct {
    bool log_amp;
    int gain, sensitivy, width;
    TMMLevelDirection direction;
  } settings[] = {
      {true, 0, -35, 72, dirNormal},  {false, 0, -35, 72, dirNormal},   {true, 4, -35, 72, dirNormal},
      {true, 4, -90, 72, dirNormal},  {true, 4, -90, 400, dirNormal},   {false, 32, -9, 400, dirNormal},
      {true, -8, -35, 72, dirNormal}, {true, 0, -60, 200, dirSymetric}, {false, 0, -60, 1100, dirNormal},
  };
  std::vector<int32_t> levels;
  // Levels rise in steps of 7 and fall in steps of 5 across 0..40000, past full scale both ways.
  for (int32_t l = 0; l <= 40000; l += 7) levels.push_back(l);
  for (int32_t l = 40000; l >= 0; l -= 5) levels.push_back(l);
  uint32_t seed = 12345;
  for (int i = 0; i < 3000; ++i) {
    // A fixed-seed linear congruential generator makes the random levels the same on every run.
    // Every third one is seed >> 1, up to 2^31 − 1, far above full scale.
    seed = seed * 1664525u + 1013904223u;
    levels.push_back(static_cast<int32_t>(i % 3 == 0 ? seed >> 1 : seed % 40000));
  }
  TMMLevel meter(nullptr);
  // No peaks are held, so only the lit spots are compared.
  meter.SetNumPeaks(0);
  for (const auto& s : settings) {
    SCOPED_TRACE(testing::Message() << "log " << s.log_amp << ", gain " << s.gain << ", sensitivity "
                                    << s.sensitivy << ", width " << s.width);
    meter.SetLogAmp(s.log_amp);
    meter.SetGain(s.gain);
    meter.SetSensitivy(s.sensitivy);
    meter.SetDirection(s.direction);
    meter.SetBounds(0, 0, s.width, 17);
    // The spot count is read after the bounds change, since the width decides it.
    const int n = meter.NumSpots();
    for (const int32_t level : levels) {
      meter.ShowLevel(level);
      int32_t spots = ScaleSpots(level, s.gain, s.sensitivy, s.log_amp, n);
      // The symmetric bar lights half of what the scale gives, by integer division.
      if (s.direction == dirSymetric) spots /= 2;
      // Lit spots never exceed the spot count, whatever the level.
      ASSERT_EQ(meter.LitSpots(), std::min(spots, n)) << "level " << level;
    }
  }
}

TEST(MMLevelTest, ValueReadsTheLitSpotsBackAsPercent) {
  TMMLevel meter(nullptr);
  MakeThirtyFiveSpots(meter);
  struct Case {
    const char* name;
    std::function<void(TMMLevel&)> show;
    int32_t spots;
    int32_t value;
  };
  // Value reads the lit spots back as a percentage of full scale: 35 spots read 100 and none read
  // 0. Writing a Value above 100 lights the full bar and reads back 100.
  const Case cases[] = {
      {"full scale", [](TMMLevel& m) { m.ShowLevel(32767); }, 35, 100},
      {"-17.5 dB", [](TMMLevel& m) { m.ShowLevel(4372); }, 18, 14},
      {"one spot", [](TMMLevel& m) { m.ShowLevel(654); }, 1, 2},
      {"nothing lit", [](TMMLevel& m) { m.ShowLevel(0); }, 0, 0},
      {"Value 50", [](TMMLevel& m) { m.SetValue(50); }, 29, 50},
      {"Value above 100 is full scale", [](TMMLevel& m) { m.SetValue(150); }, 35, 100},
      {"linear Value 100",
       [](TMMLevel& m) {
         m.SetLogAmp(false);
         m.SetValue(100);
       },
       35, 100},
      {"linear Value 40",
       [](TMMLevel& m) {
         m.SetLogAmp(false);
         m.SetValue(40);
       },
       14, 40},
      // Gain -8 leaves no factor; the read must not divide by it.
      {"gain -8 after lighting",
       [](TMMLevel& m) {
         // The 35 spots lit before the gain change stay lit; only Value, read through the zero
         // factor, drops to 0.
         m.ShowLevel(32767);
         m.SetGain(-8);
       },
       35, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scale, gain and state go back to dB, 0 and reset before each case, since some cases change
    // them.
    meter.SetLogAmp(true);
    meter.SetGain(0);
    meter.ResetData();
    c.show(meter);
    EXPECT_EQ(meter.LitSpots(), c.spots);
    EXPECT_EQ(meter.Value(), c.value);
  }
}

TEST(MMLevelTest, BlockPeakFollowsWidthChannelsAndOffsets) {
  struct Case {
    const char* name;
    int bits;
    int channels;
    TMMChannel channel;
    std::vector<int16_t> samples;  // 8-bit ones as their byte values
    std::function<void(TMMLevel&)> setup;
    int32_t peak;
    bool pcm_overflow;
  };
  const auto none = [](TMMLevel&) {};
  // By these figures, 8-bit bytes count from 128 in steps of 256: 255 gives 32512, 0 gives 32768
  // and an overflow, and a left byte of 120 gives 2048. With both channels the pair is averaged
  // toward zero first, so (−3 + 0) / 2 gives −1, read as 1, and bytes (0 + 255) / 2 = 127 give
  // 256. Of four channels only the first two count: frames {100, 200} and {300, 500} give 400. The
  // right offset of −20 lifts 100 to 120.
  const Case cases[] = {
      {"16-bit stereo, both", 16, 2, engine::chBoth, {1000, -3000}, none, 1000, false},
      {"16-bit stereo, left", 16, 2, engine::chLeft, {1000, -3000}, none, 1000, false},
      {"16-bit stereo, right", 16, 2, engine::chRight, {1000, -3000}, none, 3000, false},
      {"16-bit mono, largest of the block", 16, 1, engine::chBoth, {5, -7, 3}, none, 7, false},
      {"16-bit full negative", 16, 1, engine::chBoth, {-32768}, none, 32768, true},
      {"8-bit mono 0", 8, 1, engine::chBoth, {0}, none, 32768, true},
      {"8-bit mono 255", 8, 1, engine::chBoth, {255}, none, 32512, false},
      {"8-bit stereo, both", 8, 2, engine::chBoth, {0, 255}, none, 256, false},
      {"16-bit stereo, both, halved toward zero", 16, 2, engine::chBoth, {-3, 0, 1, 0}, none, 1, false},
      {"16-bit stereo, both at full negative", 16, 2, engine::chBoth, {-32768, -32768}, none, 32768, true},
      {"8-bit stereo, right", 8, 2, engine::chRight, {128, 0, 128, 64}, none, 32768, true},
      {"16-bit four channels, right",
       16,
       4,
       engine::chRight,
       {100, 200, 30000, 30000, 300, -500, 9, 9},
       none,
       500,
       false},
      {"8-bit four channels, left",
       8,
       4,
       engine::chLeft,
       {120, 0, 0, 0, 130, 255, 255, 255},
       none,
       2048,
       false},
      {"DC offset subtracted, last write counts",
       16,
       1,
       engine::chBoth,
       {10},
       [](TMMLevel& m) {
         // Writing the left offset twice keeps the last value: 10 − 5 gives 5.
         m.SetDCOffsetL(-5);
         m.SetDCOffsetL(5);
       },
       5,
       false},
      {"right offset on the right channel",
       16,
       2,
       engine::chRight,
       {0, 100},
       [](TMMLevel& m) { m.SetDCOffsetR(-20); },
       120,
       false},
      // Four channels are valid PCM: whole frames are stepped over.
      {"16-bit four channels, first two",
       16,
       4,
       engine::chBoth,
       {100, 200, 30000, 30000, 300, 500, 9, 9},
       none,
       400,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMMLevel meter(nullptr);
    meter.SetMeterScale(4);  // no curve
    const plat::WAVEFORMATEX format = Pcm(c.bits, c.channels);
    meter.SetWaveFormat(&format);
    meter.SetChannel(c.channel);
    // Frames are whole sample groups, so 8 samples over 4 channels make 2 frames.
    const int frames = static_cast<int>(c.samples.size()) / c.channels;
    meter.SetSamples(frames);
    // BytesPerRefresh is frames times the format's block align; 2 frames of 16-bit four-channel
    // audio take 16 bytes.
    EXPECT_EQ(meter.BytesPerRefresh(), frames * format.nBlockAlign);
    c.setup(meter);
    int overflows = 0;
    // Counts overflow reports and checks that each one names the meter as its sender.
    meter.OnPcmOverflow = [&](vcl::TObject* sender) {
      EXPECT_EQ(sender, &meter);
      ++overflows;
    };
    std::vector<uint8_t> data;
    for (int16_t s : c.samples) {
      if (c.bits == 8) {
        data.push_back(static_cast<uint8_t>(s));
      } else {
        // 16-bit samples are written low byte first.
        data.push_back(static_cast<uint8_t>(s & 0xFF));
        data.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
      }
    }
    // The buffer must be exactly one refresh long, since RefreshPCMData is given only a pointer.
    ASSERT_EQ(static_cast<int>(data.size()), meter.BytesPerRefresh());
    meter.RefreshPCMData(data.data());
    EXPECT_EQ(meter.LastLevel(), c.peak);
    // LevelHistory[0] holds the newest block's peak.
    EXPECT_EQ(meter.LevelHistory()[0], c.peak);
    EXPECT_EQ(overflows, c.pcm_overflow ? 1 : 0);
  }
}

TEST(MMLevelTest, TransferCurvesOfTheMeterScales) {
  const int32_t inputs[] = {100, 1000, 10000, 32767};
  struct Case {
    int32_t scale;
    int32_t results[4];
  };
  // Scales 4 and 8 pass the input through unchanged; the others bend it, some of them above 32767.
  const Case cases[] = {
      {0, {194, 1416, 11848, 32758}}, {1, {13, 95, 2530, 32758}},     {2, {118, 230, 6073, 59185}},
      {3, {3, 101, 2877, 16105}},     {4, {100, 1000, 10000, 32767}}, {5, {141, 1122, 10855, 34961}},
      {6, {149, 1037, 9568, 30067}},  {7, {186, 1148, 11084, 35663}}, {8, {100, 1000, 10000, 32767}},
  };
  TMMLevel meter(nullptr);
  MakeThirtyFiveSpots(meter);
  const plat::WAVEFORMATEX format = Pcm(16, 1);
  meter.SetWaveFormat(&format);
  meter.SetSamples(1);
  int gain_overflows = 0;
  // Counts gain overflow reports; the count is reset before each refresh.
  meter.OnGainOverflow = [&](vcl::TObject*) { ++gain_overflows; };
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", input " << inputs[i]);
      meter.SetMeterScale(c.scale);
      gain_overflows = 0;
      // One 16-bit mono sample is one whole refresh, since Samples is 1.
      const auto sample = static_cast<int16_t>(inputs[i]);
      meter.RefreshPCMData(&sample);
      EXPECT_EQ(meter.LastLevel(), c.results[i]);
      // The history is capped at 32768 where the shown level is not: scale 2 at full scale shows
      // 59185 but keeps 32768.
      EXPECT_EQ(meter.LevelHistory()[0], std::min(c.results[i], 32768));
      // Half a dB above full scale rounds to a 36th spot: clipped, and said so.
      EXPECT_EQ(gain_overflows, c.results[i] > 34713 ? 1 : 0);
    }
  }
  // History: newest first, the older ones moved up.
  EXPECT_EQ(meter.LevelHistory()[1], 10000);

  // Reference scaling comes before the curve.
  meter.SetMeterScale(0);
  // With the reference switched on, full scale through scale 0 shows 49002, which the history caps
  // at 32768.
  meter.SetReferenceMinus18(true);
  const int16_t full = 32767;
  meter.RefreshPCMData(&full);
  EXPECT_EQ(meter.LastLevel(), 49002);
  EXPECT_EQ(meter.LevelHistory()[0], 32768);
  // LevelReferenceScale is also checked directly, outside a meter.
  EXPECT_NEAR(LevelReferenceScale(1, 1000, false, true), 1000 * 0.707 * 2.8352, 1e-9);
  EXPECT_EQ(LevelReferenceScale(4, 1000, true, true), 1000);
}

TEST(MMLevelTest, IntegrationAveragesTheLastCountValues) {
  struct Case {
    const char* name;
    int32_t count;
    std::vector<int16_t> inputs;
    std::vector<int32_t> shown;
  };
  // With count 2, the first value stands alone and each later one is averaged with the one before:
  // 100, then (100 + 300) / 2 = 200, (300 + 500) / 2 = 400 and (500 + 500) / 2 = 500.
  const Case cases[] = {
      {"count 2", 2, {100, 300, 500, 500}, {100, 200, 400, 500}},
      // Counts outside 1..300 are used clamped: no division by zero, no
      // write past the history.
      {"count 0 acts as 1", 0, {100, 300}, {100, 300}},
      {"count 1000 acts as 300", 1000, std::vector<int16_t>(400, 600), std::vector<int32_t>(400, 600)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMMLevel meter(nullptr);
    const plat::WAVEFORMATEX format = Pcm(16, 1);
    meter.SetWaveFormat(&format);
    meter.SetSamples(1);
    // The identity scale keeps the averages exact.
    meter.SetMeterScale(4);
    meter.SetIntegration(true);
    meter.SetIntegrationCount(c.count);
    std::vector<int32_t> shown;
    for (int16_t in : c.inputs) {
      meter.RefreshPCMData(&in);
      shown.push_back(meter.LastLevel());
    }
    EXPECT_EQ(shown, c.shown);
    // The application's RMS history follows the direct path only.
    EXPECT_EQ(meter.LevelHistory()[0], 0);
  }
  // The averaging variant of a curve.
  EXPECT_EQ(std::trunc(LevelTransferCurve(2, 1000, true)), 1803);
}

TEST(MMLevelTest, DecayModesAndTheDecayWriter) {
  struct Case {
    const char* name;
    TMMDecayMode mode;
    std::vector<int32_t> decays;  // written in order
    std::vector<int32_t> inputs;
    std::vector<int32_t> shown;
  };
  // Exponential mixes the new level with what was shown: with factor 0.01, 10000 shows as 10000 ×
  // 0.99 = 9900 and a following 0 as 9900 × 0.01 = 99. Step-up takes a rise at once and turns a
  // fall into the shown value times the factor, 10000 × 0.01 = 100. Uniform averages up to the
  // last four inputs: 400, 400 / 2, 400 / 3, 400 / 4, then 0.
  const Case cases[] = {
      {"none", dmNone, {}, {10000, 0}, {10000, 0}},
      {"exponential, factor 0.01", dmExponential, {3, 1}, {10000, 0}, {9900, 99}},
      {"step-up, factor 0.01", dmStepUp, {3, 1}, {10000, 0, 20000}, {10000, 100, 20000}},
      {"uniform over 4", dmUniform, {3}, {400, 0, 0, 0, 0}, {400, 200, 133, 100, 0}},
      {"exponential of a new meter, factor 0.0001", dmExponential, {1, 0}, {10000, 0}, {9999, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMMLevelDecay decay;
    decay.SetMode(c.mode);
    // Decays are written in order, so a case can show what an earlier write leaves behind: 3 then
    // 1 gives factor 0.01, where a fresh 1 gives 0.0001.
    for (int32_t d : c.decays) decay.SetDecay(d);
    std::vector<int32_t> shown;
    for (int32_t in : c.inputs) shown.push_back(decay.Apply(in));
    EXPECT_EQ(shown, c.shown);
  }

  struct WriterCase {
    std::vector<int32_t> writes;
    int32_t decay;
    double factor;
    int32_t uniform_length;
  };
  // Writes outside 1..16 are clamped, so 0 reads back as 1 and 17 as 16. The uniform length grows
  // with the decay, from 1 at decay 1 to 30 at decay 16.
  const WriterCase writers[] = {
      {{1}, 1, 0.0001, 1},  {{0}, 1, 0.0001, 1},  {{3, 0}, 1, 0.01, 1},    {{2}, 2, 0.1, 2},
      {{7}, 7, 0.9306, 12}, {{9}, 9, 0.9822, 16}, {{17}, 16, 0.99986, 30},
  };
  for (const WriterCase& w : writers) {
    SCOPED_TRACE(w.writes.back());
    TMMLevelDecay decay;
    for (int32_t d : w.writes) decay.SetDecay(d);
    EXPECT_EQ(decay.Decay(), w.decay);
    // Factors are compared to within 5e-5.
    EXPECT_NEAR(decay.Factor(), w.factor, 5e-5);
    EXPECT_EQ(decay.UniformLength(), w.uniform_length);
  }

  // On the meter: a held level falls by the factor at each level shown.
  TMMLevel meter(nullptr);
  MakeThirtyFiveSpots(meter);
  meter.SetDecayMode(dmStepUp);
  // Decay 2 has factor 0.1, so after full scale a silent level keeps 32767 × 0.1, truncated to
  // 3276.
  meter.SetDecay(2);
  meter.ShowLevel(32767);
  meter.ShowLevel(0);
  EXPECT_EQ(meter.LitSpots(), 15);  // 3276: -20 dB
  EXPECT_EQ(meter.Decay(), 2);
  EXPECT_EQ(meter.DecayMode(), dmStepUp);
}

// A level shown k times at once leaves the meter as k single calls do, in
// every decay mode: lit spots, held peak, last level and each overflow.
TEST(MMLevelTest, ALevelShownTimesOverIsEveryOneOfThem) {
  // The held peaks fall by the clock: it stands still between the two meters.
  plat::ScopedManualClock clock;
  struct Chunk {
    int32_t level;
    int32_t times;
  };
  // The chunks include a count of 0, a negative level, levels held for hundreds of calls, and full
  // scale, which overflows at gain 8.
  const std::vector<Chunk> chunks = {{32767, 3}, {0, 80},    {16384, 1}, {16384, 79}, {1843, 200},
                                     {0, 1},     {-4372, 7}, {0, 0},     {654, 40},   {0, 300}};
  for (TMMDecayMode mode : {dmNone, dmStepUp, dmExponential, dmUniform}) {
    for (int32_t gain : {0, 8}) {
      SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", gain " << gain);
      TMMLevel together(nullptr);
      TMMLevel single(nullptr);
      int overflows[2] = {0, 0};
      for (TMMLevel* meter : {&together, &single}) {
        MakeThirtyFiveSpots(*meter);
        meter->SetNumPeaks(1);
        meter->SetDecayMode(mode);
        meter->SetDecay(5);
        meter->SetGain(gain);
        // overflows[0] counts the together meter and overflows[1] the single one, chosen by meter
        // == &single.
        meter->OnGainOverflow = [&overflows, meter, &single](vcl::TObject*) {
          ++overflows[meter == &single];
        };
      }
      for (const Chunk& c : chunks) {
        // ShowLevels shows c.level c.times times in one call; the single meter gets the same level
        // as separate ShowLevel calls.
        together.ShowLevels(c.level, c.times);
        for (int32_t k = 0; k < c.times; ++k) single.ShowLevel(c.level);
        // ASSERT ends the case at the first chunk where the two meters differ.
        ASSERT_EQ(together.LitSpots(), single.LitSpots()) << c.level << " x " << c.times;
        ASSERT_EQ(together.PeakSpot(), single.PeakSpot()) << c.level << " x " << c.times;
        ASSERT_EQ(together.LastLevel(), single.LastLevel()) << c.level << " x " << c.times;
        ASSERT_EQ(overflows[0], overflows[1]) << c.level << " x " << c.times;
      }
    }
  }
}

// ---- writers and format ------------------------------------------------------------

TEST(MMLevelTest, WritersClampOrIgnoreOutOfRangeValues) {
  struct Case {
    const char* name;
    std::function<void(TMMLevel&)> write;
    std::function<int32_t(const TMMLevel&)> read;
    int32_t expected;
  };
  // Gain outside −8..32 is ignored and keeps the default 0; the other writers clamp to their
  // nearest bound.
  const Case cases[] = {
      {"Gain 8", [](TMMLevel& m) { m.SetGain(8); }, [](const TMMLevel& m) { return m.Gain(); }, 8},
      {"Gain 33 ignored", [](TMMLevel& m) { m.SetGain(33); }, [](const TMMLevel& m) { return m.Gain(); }, 0},
      {"Gain -9 ignored", [](TMMLevel& m) { m.SetGain(-9); }, [](const TMMLevel& m) { return m.Gain(); }, 0},
      {"Sensitivy -100", [](TMMLevel& m) { m.SetSensitivy(-100); },
       [](const TMMLevel& m) { return m.Sensitivy(); }, -90},
      {"Sensitivy 0", [](TMMLevel& m) { m.SetSensitivy(0); }, [](const TMMLevel& m) { return m.Sensitivy(); },
       -9},
      {"SpotSpace 11", [](TMMLevel& m) { m.SetSpotSpace(11); },
       [](const TMMLevel& m) { return m.SpotSpace(); }, 10},
      {"SpotWidth beyond a third of the bar", [](TMMLevel& m) { m.SetSpotWidth(100); },
       [](const TMMLevel& m) { return m.SpotWidth(); }, 66},
      {"SpotWidth 0", [](TMMLevel& m) { m.SetSpotWidth(0); }, [](const TMMLevel& m) { return m.SpotWidth(); },
       1},
      {"Point1 0", [](TMMLevel& m) { m.SetPoint1(0); }, [](const TMMLevel& m) { return m.Point1(); }, 1},
      {"Point2 101", [](TMMLevel& m) { m.SetPoint2(101); }, [](const TMMLevel& m) { return m.Point2(); },
       100},
      {"NumPeaks 6", [](TMMLevel& m) { m.SetNumPeaks(6); }, [](const TMMLevel& m) { return m.NumPeaks(); },
       5},
      {"PeakDelay 51", [](TMMLevel& m) { m.SetPeakDelay(51); },
       [](const TMMLevel& m) { return m.PeakDelay(); }, 50},
      {"PeakSpeed -1", [](TMMLevel& m) { m.SetPeakSpeed(-1); },
       [](const TMMLevel& m) { return m.PeakSpeed(); }, 0},
      {"Samples 0", [](TMMLevel& m) { m.SetSamples(0); }, [](const TMMLevel& m) { return m.Samples(); }, 1},
      {"Decay 17", [](TMMLevel& m) { m.SetDecay(17); }, [](const TMMLevel& m) { return m.Decay(); }, 16},
      {"DCOffsetL -5 then 5",
       [](TMMLevel& m) {
         m.SetDCOffsetL(-5);
         m.SetDCOffsetL(5);
       },
       [](const TMMLevel& m) { return m.DCOffsetL(); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh meter for each case, so each reading shows that one write alone.
    TMMLevel meter(nullptr);
    c.write(meter);
    EXPECT_EQ(c.read(meter), c.expected);
  }
  // Gain 8 doubles the level: half scale fills the bar.
  TMMLevel meter(nullptr);
  MakeThirtyFiveSpots(meter);
  // Gain 8 gives the factor (8 + 8) / 8 = 2, so 16384 becomes 32768 and lights all 35 spots.
  meter.SetGain(8);
  meter.ShowLevel(16384);
  EXPECT_EQ(meter.LitSpots(), 35);
}

TEST(MMLevelTest, FormatSetsWidthAndChannelsButNotTheRate) {
  TMMLevel meter(nullptr);
  // A new meter refreshes 50 bytes at a time, and the 8-bit mono checks below return to that
  // figure.
  EXPECT_EQ(meter.BytesPerRefresh(), 50);
  const plat::WAVEFORMATEX stereo = Pcm(16, 2, 22050);
  meter.SetWaveFormat(&stereo);
  EXPECT_EQ(meter.BitLength(), engine::b16Bit);
  EXPECT_EQ(meter.Mode(), engine::mStereo);
  // 16-bit stereo takes 4 bytes per frame, so 50 frames now need 200 bytes.
  EXPECT_EQ(meter.BytesPerRefresh(), 200);
  // The rate stays at 44100 although the format says 22050.
  EXPECT_EQ(meter.SampleRate(), 44100);

  // Each copy breaks one field, in turn the format tag, the sample width, the channel count and
  // the rate; a null pointer follows them.
  plat::WAVEFORMATEX bad[4] = {Pcm(16, 2), Pcm(16, 2), Pcm(16, 2), Pcm(16, 2)};
  bad[0].wFormatTag = 3;
  bad[1].wBitsPerSample = 12;
  bad[2].nChannels = 3;
  bad[3].nSamplesPerSec = 1000;
  const plat::WAVEFORMATEX mono8 = Pcm(8, 1);
  // Set first, so each rejection can be seen to leave 8-bit mono in place.
  meter.SetWaveFormat(&mono8);
  const plat::WAVEFORMATEX* formats[] = {&bad[0], &bad[1], &bad[2], &bad[3], nullptr};
  for (const plat::WAVEFORMATEX* format : formats) {
    try {
      meter.SetWaveFormat(format);
      ADD_FAILURE() << "accepted";
    } catch (const EMMLevelError& e) {
      EXPECT_EQ(std::string(e.what()), engine::LoadLibraryMessage(62));
    }
    EXPECT_EQ(meter.BitLength(), engine::b8Bit);
    EXPECT_EQ(meter.Mode(), engine::mMono);
    EXPECT_EQ(meter.BytesPerRefresh(), 50);
  }
}

TEST(MMLevelTest, DescriptionKeepsThePublishedSettings) {
  // Once registered, TMMLevel is found by its name.
  RegisterDisplayClasses();
  EXPECT_EQ(vcl::GetClass("TMMLevel"), TMMLevel::StaticClass());
  TMMLevel meter(nullptr);
  meter.SetName("Level1");
  meter.SetKind(lkVertical);
  meter.SetPoint2(90);
  meter.SetDecayMode(dmUniform);
  meter.SetBar3Color(vcl::clLime);
  meter.SetGain(-8);
  meter.SetDCOffsetR(3);
  const std::string text = vcl::WriteFormText(&meter);
  TMMLevel read(nullptr);
  vcl::ReadFormText(&read, text);
  EXPECT_EQ(read.Kind(), lkVertical);
  // The read meter comes back 17 × 200 although no bounds were set on either meter.
  EXPECT_EQ(read.Width(), 17);
  EXPECT_EQ(read.Height(), 200);
  EXPECT_EQ(read.Point2(), 90);
  EXPECT_EQ(read.DecayMode(), dmUniform);
  EXPECT_EQ(read.Bar3Color(), vcl::clLime);
  EXPECT_EQ(read.Gain(), -8);
  EXPECT_EQ(read.DCOffsetR(), 3);
  // Color was never set; black is what comes back.
  EXPECT_EQ(read.Color(), vcl::clBlack);
  EXPECT_EQ(text.find("Sensitivy"), std::string::npos) << text;
}

// ---- bar pixels ------------------------------------------------------------------------

// Bar1..3 are '1'..'3', Inactive1..3 'a'..'c', the control's Color '.'.
const TColor kColors[] = {vcl::clLime, vcl::clYellow, vcl::clRed, vcl::clGreen, vcl::clOlive, vcl::clMaroon};

// Sets all seven colours to ones ColorChar knows, so every pixel of a drawn bar maps to a
// character.
void Paint(TMMLevel& meter) {
  meter.SetColor(vcl::clBlack);
  meter.SetBar1Color(kColors[0]);
  meter.SetBar2Color(kColors[1]);
  meter.SetBar3Color(kColors[2]);
  meter.SetInactive1Color(kColors[3]);
  meter.SetInactive2Color(kColors[4]);
  meter.SetInactive3Color(kColors[5]);
}

char ColorChar(TMMDIBCanvas& dib, uint32_t pixel) {
  // Each colour goes through ColorToDIB, so the comparison uses the DIB's own pixel values at
  // either depth; any other value reads '?'.
  const char chars[] = "123abc";
  for (int i = 0; i < 6; ++i)
    if (pixel == static_cast<uint32_t>(dib.ColorToDIB(kColors[i]))) return chars[i];
  return pixel == static_cast<uint32_t>(dib.ColorToDIB(vcl::clBlack)) ? '.' : '?';
}

// The bar along its length, first row or column; every line across must match.
std::string BarPixels(TBarMeter& meter) {
  TMMDIBCanvas& dib = *meter.DIBCanvas();
  const bool horizontal = meter.Kind() == lkHorizontal;
  const int length = horizontal ? dib.Width() : dib.Height();
  const int across = horizontal ? dib.Height() : dib.Width();
  std::string lines[2];
  // Reads the first and last line across the bar and requires both to match, so a spot drawn over
  // only part of the bar's thickness fails.
  for (int a : {0, across - 1}) {
    std::string& line = lines[a == 0 ? 0 : 1];
    for (int i = 0; i < length; ++i) {
      const int x = horizontal ? i : a;
      const int y = horizontal ? a : i;
      line += ColorChar(dib, dibcvtest::RawPixel(dib, dib.PixelBits(), x, y));
    }
  }
  EXPECT_EQ(lines[0], lines[1]);
  return lines[0];
}

// offset gaps, then each spot's character `width` times with `space` gaps
// between, then gaps to `length`.
std::string Row(int length, int offset, int width, int space, const std::string& spots) {
  // Row(100, 1, 3, 2, …) with 20 spots holds one gap, 20 × 3 spot pixels and 19 × 2 gap pixels, 99
  // in all, and resize pads it to 100.
  std::string row(static_cast<size_t>(offset), '.');
  for (size_t k = 0; k < spots.size(); ++k) {
    if (k > 0) row += std::string(static_cast<size_t>(space), '.');
    row += std::string(static_cast<size_t>(width), spots[k]);
  }
  row.resize(static_cast<size_t>(length), '.');
  return row;
}

std::string Reversed(std::string s) { return {s.rbegin(), s.rend()}; }

// Every bar test runs at 8 and at 24 bits per pixel.
class MMLevelBarTest : public ::testing::TestWithParam<int> {};

TEST_P(MMLevelBarTest, SpotsZonesAndPeaksInTheDib) {
  struct Case {
    const char* name;
    std::function<void(TBarMeter&)> setup;
    int lit;
    int peak;  // shown first when above lit
    int num_spots;
    std::string pixels;
  };
  // Spots 3 wide with 2-pixel gaps give 20 spots in the 100-pixel bar.
  const auto normal = [](TBarMeter& m) {
    m.SetSpotWidth(3);
    m.SetSpotSpace(2);
  };
  // Peaks light the NumPeaks spots ending at the held peak, in their zone's lit colour: with peak
  // 23 and 3 peaks, spots 21 to 23 read '2', '3', '3' between the unlit 'b' and 'c'.
  const Case cases[] = {
      {"25 spots, no margin",
       [](TBarMeter& m) {
         m.SetSpotWidth(3);
         m.SetSpotSpace(1);
       },
       25, 0, 25, Row(100, 0, 3, 1, "1111111111112222222223333")},
      {"20 spots from x = 1, three zones", normal, 20, 0, 20, Row(100, 1, 3, 2, "11111111112222222333")},
      {"touching spots, lit with peaks",
       [](TBarMeter& m) {
         m.SetSpotWidth(4);
         m.SetSpotSpace(0);
         m.SetNumPeaks(3);
       },
       14, 23, 25, Row(100, 0, 4, 0, "11111111111122bbbbbb233cc")},
      {"touching spots, reversed",
       [](TBarMeter& m) {
         m.SetSpotWidth(4);
         m.SetSpotSpace(0);
         m.SetDirection(dirReversed);
       },
       14, 0, 25, Reversed(Row(100, 0, 4, 0, "11111111111122bbbbbbbcccc"))},
      {"unlit", normal, 0, 0, 20, Row(100, 1, 3, 2, "aaaaaaaaaabbbbbbbccc")},
      {"three peak spots below the peak",
       [&](TBarMeter& m) {
         normal(m);
         m.SetNumPeaks(3);
       },
       5, 12, 20, Row(100, 1, 3, 2, "11111aaaa122bbbbbccc")},
      {"peak at the level", normal, 5, 5, 20, Row(100, 1, 3, 2, "11111aaaaabbbbbbbccc")},
      {"reversed",
       [&](TBarMeter& m) {
         normal(m);
         m.SetDirection(dirReversed);
       },
       5, 12, 20, Reversed(Row(100, 1, 3, 2, "11111aaaaab2bbbbbccc"))},
      {"symmetric block and peak",
       [&](TBarMeter& m) {
         normal(m);
         m.SetDirection(dirSymetric);
         m.SetNumPeaks(2);
       },
       5, 12, 20, Reversed(Row(100, 1, 3, 2, "aa11111aaabb22bbbccc"))},
      {"disabled shows the unlit bar",
       [&](TBarMeter& m) {
         normal(m);
         m.SetEnabled(false);
       },
       5, 12, 20, Row(100, 1, 3, 2, "aaaaaaaaaabbbbbbbccc")},
      {"points 10 and 20",
       [&](TBarMeter& m) {
         normal(m);
         m.SetPoint1(10);
         m.SetPoint2(20);
       },
       20, 0, 20, Row(100, 1, 3, 2, "11223333333333333333")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBarMeter meter(nullptr);
    meter.SetBounds(0, 0, 102, 4);  // a 100 x 2 bar inside the bevel
    meter.SetBitsPerPixel(GetParam());
    Paint(meter);
    c.setup(meter);
    ASSERT_EQ(meter.NumSpots(), c.num_spots);
    // A symmetric bar lights half of the scale's spots, so its levels are worked out for twice the
    // spots.
    const int factor = meter.Direction() == dirSymetric ? 2 : 1;
    // The peak is shown first, so the later, lower level leaves it held.
    if (c.peak > c.lit) meter.ShowLevel(LevelFor(c.peak * factor, c.num_spots));
    meter.ShowLevel(LevelFor(c.lit * factor, c.num_spots));
    meter.DrawBar();
    EXPECT_EQ(BarPixels(meter), c.pixels);
  }
}

TEST_P(MMLevelBarTest, VerticalBarsGrowUpward) {
  TBarMeter meter(nullptr);
  meter.SetBounds(0, 0, 4, 22);
  meter.SetKind(lkVertical);
  ASSERT_EQ(meter.Width(), 4);
  meter.SetBitsPerPixel(GetParam());
  Paint(meter);
  ASSERT_EQ(meter.NumSpots(), 10);  // spots 1 px, gaps 1 px, in 20 px
  meter.ShowLevel(LevelFor(6, 10));
  meter.DrawBar();
  // Row 0 is the top, so a bar growing upward reads reversed from the top; dirReversed grows
  // downward and reads as built.
  EXPECT_EQ(BarPixels(meter), Reversed(Row(20, 0, 1, 1, "111112bbcc")));
  meter.SetDirection(dirReversed);
  meter.DrawBar();
  EXPECT_EQ(BarPixels(meter), Row(20, 0, 1, 1, "111112bbcc"));
}

TEST_P(MMLevelBarTest, DrawBarEventReplacesTheDrawingAndLeavesTheTemplate) {
  TBarMeter meter(nullptr);
  meter.SetBounds(0, 0, 102, 4);
  meter.SetBitsPerPixel(GetParam());
  Paint(meter);
  meter.SetSpotWidth(3);
  meter.SetSpotSpace(2);
  meter.ShowLevel(LevelFor(12, 20));
  meter.ShowLevel(LevelFor(5, 20));
  struct Call {
    vcl::TRect rect;
    int32_t n;
    int32_t peak;
  };
  std::vector<Call> calls;
  std::vector<std::string> order;
  // The two events record their order, and OnPaint must come before OnDrawBar.
  meter.OnPaint = [&](vcl::TObject*) { order.push_back("OnPaint"); };
  meter.OnDrawBar = [&](vcl::TObject* sender, TMMDIBCanvas* dib, const vcl::TRect& rect, int32_t n,
                        int32_t peak) {
    EXPECT_EQ(sender, &meter);
    EXPECT_TRUE(dib->Drawing());
    order.push_back("OnDrawBar");
    calls.push_back({rect, n, peak});
    // The event paints the whole DIB red, so every pixel reads '3'.
    dib->DIB_SetTColor(kColors[2]);
    TMMDIBCanvas::DIB_Clear();
  };
  // The template is not redrawn while the event draws.
  meter.SetInactive1Color(kColors[1]);
  meter.DrawBar();
  EXPECT_EQ(order, (std::vector<std::string>{"OnPaint", "OnDrawBar"}));
  ASSERT_EQ(calls.size(), 1u);
  // The rectangle is the 100 × 2 bar from (0, 0); n is the 5 lit spots and peak is the 12 held.
  EXPECT_EQ(calls[0].rect.right, 100);
  EXPECT_EQ(calls[0].rect.bottom, 2);
  EXPECT_EQ(calls[0].rect.left + calls[0].rect.top, 0);
  EXPECT_EQ(calls[0].n, 5);
  EXPECT_EQ(calls[0].peak, 12);
  EXPECT_EQ(BarPixels(meter), std::string(100, '3'));
  // Without the event the template is brought up to date first.
  meter.OnDrawBar = nullptr;
  meter.DrawBar();
  // Inactive1 is now yellow, the same colour as Bar2, so the unlit spots 6 to 10 read '2'; spot 12
  // is the held peak.
  EXPECT_EQ(BarPixels(meter), Row(100, 1, 3, 2, "1111122222b2bbbbbccc"));
}

TEST_P(MMLevelBarTest, BarShorterThanASpotStillHasOne) {
  TBarMeter meter(nullptr);
  meter.SetBounds(0, 0, 102, 4);
  meter.SetBitsPerPixel(GetParam());
  meter.SetSpotWidth(5);
  // Bounds of 5 × 4 leave a 3-pixel bar, narrower than one 5-pixel spot; the meter still counts
  // one spot, lights it at full scale and draws it.
  meter.SetBounds(0, 0, 5, 4);
  EXPECT_EQ(meter.NumSpots(), 1);
  meter.ShowLevel(32767);
  EXPECT_EQ(meter.LitSpots(), 1);
  meter.DrawBar();  // the spot is clipped to the 3-pixel bar
}

INSTANTIATE_TEST_SUITE_P(Depths, MMLevelBarTest, ::testing::Values(8, 24),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "Bit";
                         });

// ---- on screen, with the shared timer on the manual clock ------------------------------

class MMLevelScreenTest : public displaytest::ScreenTest {
 protected:
  void TearDown() override {
    // The timer count is read only after the base tear-down has run.
    ScreenTest::TearDown();
    // Every meter took its timer client with it.
    EXPECT_EQ(engine::TimerClientCount(), 0);
  }

  // A 35-spot meter at (10, 10) on a white form, painted, counting its drawings.
  TMMLevel* ShowMeter() {
    // NewForm returns the form, which owns the meter and deletes it along with itself.
    auto* meter = new TMMLevel(NewForm());
    meter->SetParent(form_);
    meter->SetBounds(10, 10, 72, 17);
    meter->SetBitsPerPixel(24);
    // Every drawing is counted, so the tests can tell whether a level redrew the bar.
    meter->OnPaint = [this](vcl::TObject*) { ++drawings_; };
    ShowForm();
    return meter;
  }

  static void Ticks(int count) {
    // Each tick moves the manual clock forward by one timer period.
    for (int i = 0; i < count; ++i) plat::clock::AdvanceMs(engine::kMMTimerPeriod);
  }

  plat::ScopedManualClock clock_;
  int drawings_ = 0;
};

TEST_F(MMLevelScreenTest, PaintAndShowLevelPutTheBarInsideTheBevel) {
  ASSERT_NE(Screen(), nullptr);
  TMMLevel* meter = ShowMeter();
  EXPECT_GE(drawings_, 1);
  // Spot k covers x = 2k - 2 of the bar, which starts at (11, 11).
  EXPECT_EQ(At(11, 12), Rgb(vcl::clTeal));
  EXPECT_EQ(At(12, 12), Rgb(vcl::clBlack));
  // (79, 25) is a pixel of the last spot near the bar's bottom edge; unlit it shows maroon, lit it
  // shows red.
  EXPECT_EQ(At(11 + 2 * 34, 25), Rgb(vcl::clMaroon));
  meter->ShowLevel(32767);
  EXPECT_EQ(At(11, 12), Rgb(vcl::clAqua));
  EXPECT_EQ(At(11 + 2 * 34, 25), Rgb(vcl::clRed));
  // The next paint shows the same level.
  meter->Invalidate();
  // UpdateWindow paints at once; Pump then drains whatever is left.
  plat::UpdateWindow(form_->Handle());
  Pump();
  EXPECT_EQ(At(11 + 2 * 34, 25), Rgb(vcl::clRed));
}

// The passes of one wake draw once, what the last of them left; a meter that
// goes inside the batch is not drawn at its end.
TEST_F(MMLevelScreenTest, ABatchOfLevelsDrawsOnceAtItsEnd) {
  ASSERT_NE(Screen(), nullptr);
  TMMLevel* meter = ShowMeter();
  const int before = drawings_;
  {
    // Batches nest: the inner one ending does not draw, and only the outermost one draws, once,
    // with the full bar.
    TMMDrawBatch batch;
    {
      TMMDrawBatch inner;
      for (int spots = 1; spots <= 35; ++spots) meter->ShowLevel(LevelFor(spots, 35));
    }
    meter->ShowLevel(32767);
    EXPECT_EQ(drawings_, before) << "drawn inside the batch";
    EXPECT_EQ(meter->LitSpots(), 35);
  }
  EXPECT_EQ(drawings_, before + 1);
  EXPECT_EQ(At(11 + 2 * 34, 25), Rgb(vcl::clRed));
  // Outside a batch each change draws at once again.
  meter->ShowLevel(LevelFor(10, 35));
  EXPECT_EQ(drawings_, before + 2);

  // A second meter, owned by the form, is deleted while a batch holds a level shown on it.
  auto* going = new TMMLevel(form_);
  going->SetParent(form_);
  going->SetBounds(10, 40, 72, 17);
  int going_drawings = 0;
  going->OnPaint = [&](vcl::TObject*) { ++going_drawings; };
  // Pump lets the new meter paint once; the counter is reset after that.
  Pump();
  going_drawings = 0;
  const int shown = drawings_;
  {
    TMMDrawBatch batch;
    going->ShowLevel(32767);
    meter->ShowLevel(32767);
    delete going;
  }
  EXPECT_EQ(going_drawings, 0);
  EXPECT_EQ(drawings_, shown + 1);
}

// A pass draws only the spots that show otherwise, yet the bar on the screen
// is what a whole redraw shows: a minute of changing levels, peaks held and
// falling on the clock, beside a twin meter drawn whole each frame.
TEST_F(MMLevelScreenTest, PassesOfChangedSpotsLeaveWhatAWholeRedrawShows) {
  ASSERT_NE(Screen(), nullptr);
  struct Case {
    TMMLevelKind kind;
    TMMLevelDirection direction;
    int32_t space;
    bool dotted;
    int32_t peaks;
  };
  // Covers both kinds, all three directions, gapless and 1-pixel spacing, dotted active spots, and
  // one to three peaks.
  const Case cases[] = {
      {lkHorizontal, dirNormal, 0, false, 1},
      {lkHorizontal, dirSymetric, 1, true, 2},
      {lkVertical, dirReversed, 1, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int{c.kind} << ", direction " << int{c.direction});
    NewForm();
    auto make = [&](int top) {
      auto* meter = new TMMLevel(form_);
      meter->SetParent(form_);
      meter->SetKind(c.kind);
      if (c.kind == lkVertical)
        meter->SetBounds(10 + top, 5, 17, 100);
      else
        meter->SetBounds(10, top, 100, 17);
      meter->SetBitsPerPixel(24);
      meter->SetDirection(c.direction);
      meter->SetSpotSpace(c.space);
      meter->SetActiveDoted(c.dotted);
      meter->SetNumPeaks(c.peaks);
      // A short peak delay lets the 8 ticks per frame move the held peaks.
      meter->SetPeakDelay(3);
      return meter;
    };
    TMMLevel* passes = make(10);
    TMMLevel* whole = make(60);
    ShowForm();
    for (int frame = 0; frame < 300; ++frame) {
      // Each frame moves the clock 8 ticks, so peaks are caught, held and dropped during the run.
      Ticks(8);
      const double t = frame / 5.0;
      // A wavering level between 1000 and 31000, with 6 silent frames out of every 40, so the bar
      // also falls to nothing.
      const auto v =
          static_cast<int32_t>(frame % 40 >= 34 ? 0 : 16000 + 15000 * std::sin(t * 1.3 + std::sin(t)));
      passes->ShowLevel(v);
      whole->ShowLevel(v);
      // A new DIB has nothing of its own: the twin draws its whole bar.
      whole->DIBCanvas()->RecreateDIB();
      // Repaint draws the twin from its fresh DIB, and Pump lets both meters reach the screen.
      whole->Repaint();
      Pump();
      bool same = true;
      for (int y = 0; y < 100 && same; ++y)
        for (int x = 0; x < 100 && same; ++x) {
          const bool vertical = c.kind == lkVertical;
          // Pixels beyond the meter's 17-pixel thickness are skipped.
          if (vertical ? (x >= 17) : (y >= 17)) continue;
          // The passes meter sits at (10, 10) or (20, 5), and its twin 50 pixels further down or
          // to the right.
          const uint32_t a = vertical ? At(20 + x, 5 + y) : At(10 + x, 10 + y);
          const uint32_t b = vertical ? At(70 + x, 5 + y) : At(10 + x, 60 + y);
          if (a != b) {
            ADD_FAILURE() << "frame " << frame << ": at (" << x << ", " << y << ") the passes left "
                          << std::hex << a << " where a whole redraw shows " << b;
            same = false;
          }
        }
      // The first differing pixel ends the case, so one fault gives one failure.
      if (!same) break;
    }
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(MMLevelScreenTest, HeldPeaksFallOnTheTimer) {
  struct Case {
    const char* name;
    int32_t peak_delay;
    int32_t peak_speed;
    std::vector<std::pair<int, int32_t>> ticks_peak;  // after this many ticks in all, PeakSpot
  };
  // Delay 20 holds a caught peak through 40 ticks and drops it at the 41st. With speed 2 it
  // instead falls one spot every 2 ticks, and delay 0 drops it after one tick.
  const Case cases[] = {
      {"held 41 ticks, then cleared", 20, 0, {{40, 35}, {41, 0}}},
      {"then one spot every 2 ticks", 20, 2, {{40, 35}, {41, 34}, {42, 34}, {43, 33}, {45, 32}}},
      {"no delay", 0, 0, {{1, 0}}},
  };
  ASSERT_NE(Screen(), nullptr);
  TMMLevel* meter = ShowMeter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same meter serves all cases, so its state is reset and the delays are set anew; the
    // clock keeps running between cases.
    meter->ResetData();
    meter->SetPeakDelay(c.peak_delay);
    meter->SetPeakSpeed(c.peak_speed);
    meter->ShowLevel(32767);
    // The second, lower level leaves spot 35 as the held peak.
    meter->ShowLevel(LevelFor(10, 35));
    ASSERT_EQ(meter->PeakSpot(), 35);
    int done = 0;
    for (auto [ticks, peak] : c.ticks_peak) {
      // ticks_peak counts ticks from the case's start, so only the difference is advanced.
      Ticks(ticks - done);
      done = ticks;
      EXPECT_EQ(meter->PeakSpot(), peak) << "after " << ticks << " ticks";
    }
    // The timer only marks the change; the next level draws it.
    const int before = drawings_;
    meter->ShowLevel(LevelFor(10, 35));
    EXPECT_EQ(drawings_, before + 1);
    EXPECT_EQ(meter->LitSpots(), 10);
  }
}

// Inside a pass the held peak falls by the pass's reading of the clock, as
// of one instant for all its refreshes; a nested pass reads its own, and the
// clock counts again once the passes end.
TEST_F(MMLevelScreenTest, HeldPeaksFallByThePassClockInsideAPass) {
  ASSERT_NE(Screen(), nullptr);
  TMMLevel* meter = ShowMeter();
  meter->SetPeakDelay(20);
  meter->SetPeakSpeed(0);
  meter->ShowLevel(32767);
  ASSERT_EQ(meter->PeakSpot(), 35);
  // The time before the 41 ticks, when the peak was still held.
  const int64_t start = engine::GetTimeMicroseconds();
  Ticks(41);
  {
    TMMPassClock pass(start);
    meter->ShowLevel(LevelFor(10, 35));
    EXPECT_EQ(meter->PeakSpot(), 35) << "the pass began before the peak fell";
    {
      // The nested pass reads the present time, after the drop, so a peak caught inside it is
      // caught at that time.
      TMMPassClock nested(engine::GetTimeMicroseconds());
      EXPECT_EQ(meter->PeakSpot(), 0);
      meter->ShowLevel(32767);
    }
    // Moving the outer pass to the present keeps the peak just caught.
    pass.Set(engine::GetTimeMicroseconds());
    EXPECT_EQ(meter->PeakSpot(), 35);
  }
  // Outside the passes, the fresh catch holds for 40 more ticks and drops at the 41st.
  Ticks(40);
  EXPECT_EQ(meter->PeakSpot(), 35);
  Ticks(1);
  EXPECT_EQ(meter->PeakSpot(), 0);
}

// A level that stands, its peak caught again at the same spot on every pass,
// is not drawn again; each catch still holds the peak its whole delay.
TEST_F(MMLevelScreenTest, AStandingLevelIsDrawnOnceAndItsPeakStaysHeld) {
  ASSERT_NE(Screen(), nullptr);
  TMMLevel* meter = ShowMeter();
  meter->SetPeakDelay(20);
  meter->SetPeakSpeed(0);
  meter->ShowLevel(32767);
  const int drawn = drawings_;
  // Thirty passes one tick apart catch the same full-scale peak without drawing; the last one, at
  // tick 30, starts the peak's final hold.
  for (int pass = 0; pass < 30; ++pass) {
    Ticks(1);
    meter->ShowLevel(32767);
  }
  EXPECT_EQ(drawings_, drawn) << "the standing bar was drawn again";
  meter->ShowLevel(LevelFor(10, 35));
  EXPECT_EQ(drawings_, drawn + 1);
  Ticks(40);
  EXPECT_EQ(meter->PeakSpot(), 35) << "the last catch holds the peak 41 ticks";
  Ticks(1);
  EXPECT_EQ(meter->PeakSpot(), 0);
}

TEST_F(MMLevelScreenTest, PeakTimerRunsExactlyWhileEnabledWithPeaks) {
  ASSERT_NE(Screen(), nullptr);
  TMMLevel* meter = ShowMeter();
  // With delay 0, a running timer drops a held peak at the first tick.
  meter->SetPeakDelay(0);

  meter->SetNumPeaks(0);
  meter->ShowLevel(32767);
  EXPECT_EQ(meter->PeakSpot(), 0);  // nothing captured

  // A peak held when NumPeaks goes to 0 stays while the timer is off.
  meter->SetNumPeaks(1);
  meter->ResetData();
  meter->ShowLevel(32767);
  // The timer stops once NumPeaks is 0, so 100 ticks leave the peak in place; raising NumPeaks
  // starts the timer, and one tick drops the peak.
  meter->SetNumPeaks(0);
  Ticks(100);
  EXPECT_EQ(meter->PeakSpot(), 35);
  meter->SetNumPeaks(1);
  Ticks(1);
  EXPECT_EQ(meter->PeakSpot(), 0);

  // Disabled, no peaks, peaks, enabled: the timer runs again.
  meter->SetEnabled(false);
  meter->SetNumPeaks(0);
  meter->SetNumPeaks(1);
  meter->SetEnabled(true);
  meter->ShowLevel(32767);
  EXPECT_EQ(meter->PeakSpot(), 35);
  Ticks(1);
  EXPECT_EQ(meter->PeakSpot(), 0);
}

// A delivering thread shows levels while the main thread paints and
// recolours and the peak timer ticks; the ThreadSanitizer build checks the
// locking.
TEST_F(MMLevelScreenTest, ShowLevelFromAWorkerWhilePaintingAndTicking) {
  ASSERT_NE(Screen(), nullptr);
  TMMLevel* meter = ShowMeter();
  // Delay 1 and speed 1 keep the timer moving the peak throughout the run.
  meter->SetPeakDelay(1);
  meter->SetPeakSpeed(1);
  const plat::WAVEFORMATEX format = Pcm(16, 2);
  meter->SetWaveFormat(&format);
  std::atomic<bool> done{false};
  std::thread delivery([&] {
    // One refresh of 16-bit stereo holds BytesPerRefresh bytes, which is half as many samples.
    std::vector<int16_t> block(static_cast<size_t>(meter->BytesPerRefresh() / 2));
    for (int i = 0; i < 300; ++i) {
      // Only the first sample changes, so each block's level varies.
      block[0] = static_cast<int16_t>((i * 997) % 32768);
      meter->RefreshPCMData(block.data());
      // ShowLevel is also called directly, with levels below 32768.
      meter->ShowLevel((i * 331) % 32768);
    }
    done = true;
  });
  // The main thread recolours, repaints and ticks until the worker is done, so all three overlap
  // with the worker's calls.
  for (int round = 0; !done; ++round) {
    meter->SetColor(round % 3 ? vcl::clBlack : vcl::clNavy);
    meter->Invalidate();
    plat::UpdateWindow(form_->Handle());
    Pump();
    Ticks(1);
  }
  delivery.join();
  // Whatever order the threads met in, at most 35 spots are lit and the canvas is left unlocked.
  EXPECT_LE(meter->LitSpots(), 35);
  EXPECT_EQ(meter->Canvas()->LockCount(), 0);
}

}  // namespace

// A connector told not to feed what is off the screen passes over a meter on
// a hidden panel, and feeds it again once the panel shows; told to feed
// everything, it feeds both.
TEST_F(MMLevelScreenTest, AConnectorFeedsAMeterOnAHiddenPanelOnlyWhenToldTo) {
  ASSERT_NE(Screen(), nullptr);
  // Each setting gets its own form, with one meter shown and one on a hidden panel.
  for (const bool feed_hidden : {false, true}) {
    SCOPED_TRACE(feed_hidden ? "feeding hidden meters" : "feeding shown meters only");
    TMMLevel* shown = ShowMeter();
    auto* panel = new vcl::TPanel(form_);
    panel->SetParent(form_);
    panel->SetBounds(10, 40, 100, 30);
    panel->SetVisible(false);
    auto* hidden = new TMMLevel(form_);
    hidden->SetParent(panel);
    hidden->SetBounds(0, 0, 72, 17);
    Pump();

    const plat::WAVEFORMATEX format = Pcm(16, 2);
    TMMConnector connector(nullptr);
    // The connector is fed by hand: feed below stores the data and calls Trigger.
    connector.SetAutoTrigger(false);
    connector.SetSynchronize(false);
    // 4096 bytes hold the 2048 samples of one loud block.
    connector.SetBufferSize(4096);
    connector.SetFormat(&format);
    connector.SetLevel1(shown);
    connector.SetLevel2(hidden);
    connector.SetFeedHidden(feed_hidden);
    // Opened and Started come before any data; Stopped and Closed end the case.
    connector.Opened();
    connector.Started();
    Pump();
    // A loud block: every sample at half scale.
    const std::vector<int16_t> loud(2048, 16384);
    auto feed = [&] {
      connector.StoreData(loud.data(), static_cast<uint32_t>(loud.size() * 2));
      connector.Trigger();
      Pump();
    };
    feed();
    // The shown meter's level is the reference for the hidden one.
    const int32_t fed = shown->LastLevel();
    EXPECT_GT(fed, 0);
    EXPECT_EQ(hidden->LastLevel(), feed_hidden ? fed : 0);

    // Once the panel shows, the hidden meter is fed under either setting.
    panel->SetVisible(true);
    Pump();
    feed();
    EXPECT_EQ(hidden->LastLevel(), fed);
    connector.Stopped();
    connector.Closed();
    // Deleting the form removes both meters and the panel, and form_ is cleared for the next
    // round.
    delete form_;
    form_ = nullptr;
    Pump();
  }
}

// In an idle step's batch a meter tells its connector whether what it was
// fed changes its picture: a new level does, the same level again does not.
TEST_F(MMLevelScreenTest, AMeterTellsWhetherItsFeedChangedItsPicture) {
  ASSERT_NE(Screen(), nullptr);
  TMMLevel* meter = ShowMeter();
  const plat::WAVEFORMATEX format = Pcm(16, 2);
  meter->SetWaveFormat(&format);
  // Two samples per frame, so each buffer is one stereo refresh.
  const std::vector<int16_t> loud(2 * meter->Samples(), 16384);
  const std::vector<int16_t> quiet(2 * meter->Samples(), 0);
  struct Case {
    const char* what;
    const std::vector<int16_t>* data;
    bool changes;
  };
  const Case cases[] = {{"a loud stretch", &loud, true},
                        {"the same again", &loud, false},
                        {"silence", &quiet, true},
                        {"silence again", &quiet, false}};
  for (const Case& c : cases) {
    // Each case gets its own batch, since PictureChanges is read inside one.
    TMMDrawBatch batch;
    meter->RefreshPCMData(c.data->data());
    EXPECT_EQ(meter->PictureChanges(), c.changes) << c.what;
  }
}
