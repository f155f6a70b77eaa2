// Every display reads the frames of every format the same way: one table of
// mono, stereo and four-channel formats, each with a different tone on each
// channel, through the spectrum's peak, the spectrogram's strongest bin and
// the oscilloscope's trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "displays/MMOscope.h"
#include "displays/MMSpectrogram.h"
#include "displays/MMSpectrum.h"

namespace displays {
namespace {

constexpr int kN = 2048;
constexpr int kRate = 44100;

struct ChannelsCase {
  const char* name;
  plat::WORD bits;
  plat::WORD channels;
  engine::TMMChannel channel;
  double hz;  // the tone the display must find
};

void PrintTo(const ChannelsCase& c, std::ostream* os) { *os << c.name; }

plat::WAVEFORMATEX FormatOf(const ChannelsCase& c) {
  const auto align = static_cast<plat::WORD>(c.channels * c.bits / 8);
  return {
      plat::WAVE_FORMAT_PCM, c.channels, kRate, static_cast<plat::DWORD>(kRate * align), align, c.bits, 0};
}

// `frames` frames at 44.1 kHz: 1 kHz at half scale on the first channel,
// 3 kHz at a quarter on the second, and a louder 7 kHz on any further one.
std::vector<uint8_t> Tones(const ChannelsCase& c, int frames) {
  const int sample_bytes = c.bits / 8;
  const int align = c.channels * sample_bytes;
  std::vector<uint8_t> block(static_cast<size_t>(frames * align));
  for (int f = 0; f < frames; ++f)
    for (int ch = 0; ch < c.channels; ++ch) {
      const double hz = ch == 0 ? 1000 : ch == 1 ? 3000 : 7000;
      const double amplitude = ch == 0 ? 0.5 : ch == 1 ? 0.25 : 0.9;
      const double v = amplitude * std::sin(2 * std::numbers::pi * hz * f / kRate);
      uint8_t* at = &block[static_cast<size_t>(f * align + ch * sample_bytes)];
      if (sample_bytes == 2) {
        const auto w = static_cast<int16_t>(std::lround(v * 32767));
        std::memcpy(at, &w, 2);
      } else {
        *at = static_cast<uint8_t>(128 + std::lround(v * 127));
      }
    }
  return block;
}

class ChannelLayoutTest : public ::testing::TestWithParam<ChannelsCase> {};

class TTestSpectrum : public TMMSpectrum {
 public:
  using TMMSpectrum::DrawSpectrum;
  using TMMSpectrum::TMMSpectrum;
};

// Three FFT frames of the case's tones into `display`, stretch after stretch
// as the connector hands them on; `check` looks after each.
template <class Display, class Check>
void FeedThreeFrames(Display& display, const ChannelsCase& c, Check check) {
  const plat::WAVEFORMATEX format = FormatOf(c);
  display.SetFFTLength(kN);
  display.SetWaveFormat(&format);
  display.SetChannel(c.channel);
  const std::vector<uint8_t> block = Tones(c, 3 * kN);
  const int32_t step = display.BytesPerRefresh();
  ASSERT_EQ(step, kN * format.nBlockAlign);
  for (size_t at = 0; at + static_cast<size_t>(step) <= block.size(); at += static_cast<size_t>(step)) {
    SCOPED_TRACE(at);
    display.RefreshPCMData(block.data() + at);
    check();
  }
}

TEST_P(ChannelLayoutTest, TheSpectrumPeaksAtTheToneOfTheChosenChannel) {
  const ChannelsCase& c = GetParam();
  TTestSpectrum s(nullptr);
  s.SetBounds(0, 0, 1026, 89);  // a column per bin
  int stretches = 0;
  FeedThreeFrames(s, c, [&] {
    s.DrawSpectrum(false);
    TMMSpectrumPeak peak;
    s.GetPeak(peak);
    EXPECT_NEAR(peak.Frequency, c.hz, static_cast<double>(kRate) / kN);
    ++stretches;
  });
  EXPECT_EQ(stretches, 3);
}

TEST_P(ChannelLayoutTest, TheSpectrogramsStrongestBinIsTheToneOfTheChosenChannel) {
  const ChannelsCase& c = GetParam();
  TMMSpectrogram s(nullptr);
  s.SetBounds(0, 0, 102, 52);
  FeedThreeFrames(s, c, [&] {
    const std::vector<int32_t> bins = s.BinValues();
    const auto strongest = std::max_element(bins.begin(), bins.end()) - bins.begin();
    EXPECT_NEAR(static_cast<double>(strongest) * kRate / kN, c.hz, static_cast<double>(kRate) / kN);
  });
}

// The trace is the chosen channel's own wave: of the table's tones, its
// strongest is the one expected, and its samples are that channel's.
TEST_P(ChannelLayoutTest, TheOscilloscopeTracesTheChosenChannel) {
  const ChannelsCase& c = GetParam();
  const plat::WAVEFORMATEX format = FormatOf(c);
  TMMOscope scope(nullptr);
  scope.SetBounds(0, 0, 1000, 200);
  scope.SetZoom(1);
  scope.SetWaveFormat(&format);
  scope.SetChannel(c.channel);
  const int32_t points = scope.PointCount();
  ASSERT_GT(points, 400);
  ASSERT_EQ(scope.BytesPerRefresh(), points * format.nBlockAlign);
  const std::vector<uint8_t> block = Tones(c, points);
  scope.RefreshPCMData(block.data());
  const std::vector<int16_t> trace = scope.TraceData();
  ASSERT_EQ(trace.size(), static_cast<size_t>(points));
  auto power = [&](double hz) {
    double re = 0, im = 0;
    for (int i = 0; i < points; ++i) {
      re += trace[static_cast<size_t>(i)] * std::cos(2 * std::numbers::pi * hz * i / kRate);
      im += trace[static_cast<size_t>(i)] * std::sin(2 * std::numbers::pi * hz * i / kRate);
    }
    return re * re + im * im;
  };
  double strongest = 0;
  for (double hz : {1000.0, 3000.0, 7000.0})
    if (power(hz) > power(strongest)) strongest = hz;
  EXPECT_EQ(strongest, c.hz);
  // A single channel chosen (or the only one): the trace is its samples.
  // Both of two or more: the mean of the first two, 16-bit samples truncated
  // toward zero, 8-bit stored bytes halved (the left channel alone, or the
  // right, is far from it).
  const bool both = c.channels > 1 && c.channel == engine::chBoth;
  const int ch = c.channels == 1 || c.channel == engine::chLeft ? 0 : 1;
  const int sample_bytes = c.bits / 8;
  auto stored = [&](int f, int channel) -> int32_t {
    const uint8_t* at = &block[static_cast<size_t>(f * format.nBlockAlign + channel * sample_bytes)];
    if (sample_bytes == 1) return *at;
    int16_t v;
    std::memcpy(&v, at, 2);
    return v;
  };
  for (int f = 0; f < points; ++f) {
    const int32_t value =
        both ? (sample_bytes == 2 ? (stored(f, 0) + stored(f, 1)) / 2 : (stored(f, 0) + stored(f, 1)) >> 1)
             : stored(f, ch);
    const auto expected = static_cast<int16_t>(sample_bytes == 2 ? value : (value - 128) * 256);
    ASSERT_EQ(trace[static_cast<size_t>(f)], expected) << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ChannelLayoutTest,
                         ::testing::Values(ChannelsCase{"Mono16", 16, 1, engine::chBoth, 1000},
                                           ChannelsCase{"Mono8Right", 8, 1, engine::chRight, 1000},
                                           ChannelsCase{"Stereo16Right", 16, 2, engine::chRight, 3000},
                                           ChannelsCase{"Stereo8Both", 8, 2, engine::chBoth, 1000},
                                           ChannelsCase{"Four16Both", 16, 4, engine::chBoth, 1000},
                                           ChannelsCase{"Four16Left", 16, 4, engine::chLeft, 1000},
                                           ChannelsCase{"Four16Right", 16, 4, engine::chRight, 3000},
                                           ChannelsCase{"Four8Both", 8, 4, engine::chBoth, 1000},
                                           ChannelsCase{"Four8Left", 8, 4, engine::chLeft, 1000},
                                           ChannelsCase{"Four8Right", 8, 4, engine::chRight, 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace displays
