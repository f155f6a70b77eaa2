// The oscilloscope: its data conversions, bytes per refresh, layout, levels
// and rows, PointValues, the drawing of the kinds and the Scroll mode in the
// DIB, the writers' limits, the stored form, and on the headless screen the
// selection and read-out with the mouse, ended also by a lost capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <span>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "displays/DibCanvasTestSupport.h"
#include "displays/DisplayUnits.h"
#include "displays/MMConect.h"
#include "displays/MMOscope.h"
#include "displays/ScaleTextSupport.h"
#include "displays/ScreenTestSupport.h"
#include "engine/MMPCMSup.h"
#include "platform/kernel/Clock.h"
#include "platform/user/Cursor.h"
#include "platform/user/Messages.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/FormWriter.h"
#include "platform/vcl/SysUtils.h"
#include "support/ClockPusher.h"
#include "support/PcmFormat.h"

using namespace displays;
using engine::TMMBits;
using engine::TMMChannel;
using engine::TMMMode;

namespace {

// A scope whose drawing pass can run without a window.
class TTestScope : public TMMOscope {
 public:
  using TMMOscope::DrawTrace;
  using TMMOscope::TMMOscope;

  // Refreshes from 16-bit mono points, one per trace point, and draws the pass.
  void Show(const std::vector<int16_t>& points) {
    std::vector<int16_t> data(std::max(static_cast<size_t>(BytesPerRefresh()) / 2, points.size()) + 8, 0);
    std::copy(points.begin(), points.end(), data.begin());
    RefreshPCMData(data.data());
    DrawTrace(false);
  }
  uint32_t Pixel(int x, int y) const {
    return dibcvtest::RawPixel(*DIBCanvas(), DIBCanvas()->PixelBits(), x, y);
  }
  uint32_t Ink(vcl::TColor c) const { return static_cast<uint32_t>(DIBCanvas()->ColorToDIB(c)); }
  // The trace's pixels in the DIB, row by row.
  std::vector<uint32_t> TracePixels() const {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < TraceHeight(); ++y)
      for (int x = 0; x < PointCount(); ++x) pixels.push_back(Pixel(x, y));
    return pixels;
  }
};

using testsupport::Pcm;

std::tuple<int, int, int, int> Tuple(const vcl::TRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// A 16-bit mono scope of the given size with the default bevel, 24 bits deep.
void Shape(TTestScope& scope, int width, int height) {
  const auto format = Pcm(16, 1);
  scope.SetWaveFormat(&format);
  scope.SetBitsPerPixel(24);
  scope.SetBounds(0, 0, width, height);
}

// ---- the data path ---------------------------------------------------------

TEST(MMOscopeDataTest, ConversionsOfChannelsWidthsAndZoom) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    TMMBits bits;
    int32_t channels;
    TMMChannel channel;
    int32_t zoom;
    std::vector<int16_t> points;
  };
  auto pcm16 = [](std::vector<int16_t> v) {
    std::vector<uint8_t> b(v.size() * 2);
    std::memcpy(b.data(), v.data(), b.size());
    return b;
  };
  const Case cases[] = {
      {"16-bit stereo mix", pcm16({1001, -2000, -3, 0}), engine::b16Bit, 2, engine::chBoth, 1, {-499, -1}},
      {"16-bit left", pcm16({1001, -2000, -3, 0}), engine::b16Bit, 2, engine::chLeft, 1, {1001, -3}},
      {"16-bit right", pcm16({1001, -2000, -3, 0}), engine::b16Bit, 2, engine::chRight, 1, {-2000, 0}},
      {"16-bit mono ignores the channel", pcm16({7, -7}), engine::b16Bit, 1, engine::chRight, 1, {7, -7}},
      {"8-bit mono", {0, 128, 255}, engine::b8Bit, 1, engine::chBoth, 1, {-32768, 0, 32512}},
      {"8-bit stereo mix halves the stored bytes",
       {0, 255, 129, 130},
       engine::b8Bit,
       2,
       engine::chBoth,
       1,
       {-256, 256}},
      {"four channels: the second of each frame",
       pcm16({10, 20, 30, 40, 50, 60, 70, 80}),
       engine::b16Bit,
       4,
       engine::chRight,
       1,
       {20, 60}},
      {"zoom 3 skips frames",
       pcm16({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
       engine::b16Bit,
       1,
       engine::chBoth,
       3,
       {0, 3, 6, 9}},
      {"zoom -2 repeats frames",
       pcm16({0, 1, 2}),
       engine::b16Bit,
       1,
       engine::chBoth,
       -2,
       {0, 0, 0, 1, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> points(c.points.size());
    OscopeConvert(c.bytes.data(), points.data(), static_cast<int32_t>(points.size()),
                  TMMFrameLayout{44100, c.bits, c.channels}, c.channel, c.zoom);
    EXPECT_EQ(points, c.points);
  }
  // A long trace of every frame, as the correlation's scopes read it, down
  // to the last point that does not fill a run of many: each point its
  // frame's sample, and the mean of two toward zero, at the extremes too.
  std::vector<int16_t> stereo;
  for (int i = 0; i < 203; ++i) {
    stereo.push_back(static_cast<int16_t>(i % 7 == 0 ? -32768 : 311 * i - 32000));
    stereo.push_back(static_cast<int16_t>(i % 5 == 0 ? 32767 : 29000 - 277 * i));
  }
  const std::vector<uint8_t> bytes = pcm16(stereo);
  for (TMMChannel channel : {engine::chLeft, engine::chRight, engine::chBoth}) {
    SCOPED_TRACE(channel);
    std::vector<int16_t> points(203);
    OscopeConvert(bytes.data(), points.data(), 203, TMMFrameLayout{44100, engine::b16Bit, 2}, channel, 1);
    for (size_t i = 0; i < points.size(); ++i) {
      const int32_t l = stereo[2 * i], r = stereo[2 * i + 1];
      const int32_t want = channel == engine::chLeft ? l : channel == engine::chRight ? r : (l + r) / 2;
      ASSERT_EQ(points[i], want) << i;
    }
  }
}

TEST(MMOscopeDataTest, LowPassUsesTheUnfilteredPreviousValue) {
  const std::pair<std::vector<int16_t>, std::vector<int16_t>> cases[] = {
      {{1000, 1000, 1000}, {750, 1000, 1000}},
      {{-1, 0}, {0, 0}},
      {{32767, -32768, 32767}, {24575, -16384, 16383}},
  };
  for (auto [in, out] : cases) {
    OscopeLowPass(in.data(), static_cast<int32_t>(in.size()));
    EXPECT_EQ(in, out);
  }
}

TEST(MMOscopeDataTest, BytesPerRefreshCoverWhatTheTraceReads) {
  EXPECT_EQ(OscopeBytesPerRefresh(4, 495, 1, false, 256), 1980);
  EXPECT_EQ(OscopeBytesPerRefresh(4, 495, 3, false, 256), 5940);
  EXPECT_EQ(OscopeBytesPerRefresh(4, 495, -2, false, 256), 664);
  EXPECT_EQ(OscopeBytesPerRefresh(4, 495, 1, true, 256), 1024);
  // Every frame size, point count and zoom: the frames the points read fit.
  for (int32_t frame : {1, 2, 4})
    for (int32_t count = 4; count <= 2000; ++count)
      for (int32_t z = 1; z <= 9; ++z)
        for (int32_t zoom : {z, -z}) {
          const int32_t last = zoom > 0 ? (count - 1) * zoom : (count - 1) / (-zoom + 1);
          ASSERT_LE(frame * (last + 1), OscopeBytesPerRefresh(frame, count, zoom, false, 1))
              << frame << " " << count << " " << zoom;
        }
  // And the conversion itself stays inside a buffer of exactly that size.
  for (int32_t count : {4, 5, 7, 33, 197})
    for (int32_t zoom : {1, 2, 9, -1, -2, -9}) {
      std::vector<uint8_t> data(static_cast<size_t>(OscopeBytesPerRefresh(4, count, zoom, false, 1)));
      std::vector<int16_t> points(static_cast<size_t>(count));
      OscopeConvert(data.data(), points.data(), count, TMMFrameLayout{44100, engine::b16Bit, 2},
                    engine::chBoth, zoom);
    }
}

TEST(MMOscopeDataTest, LayoutOfTheAnalyserScopeAndAmpDivisions) {
  TTestScope scope(nullptr);
  const auto format = Pcm(16, 2);
  scope.SetWaveFormat(&format);
  scope.SetDrawAmpScale(true);
  scope.SetDrawTimeScale(true);
  scope.SetBounds(8, 12, 561, 197);
  EXPECT_EQ(scope.PointCount(), 495);
  EXPECT_EQ(scope.TraceHeight(), 155);
  EXPECT_EQ(Tuple(scope.TraceRect()), Tuple(vcl::Rect(33, 1, 528, 156)));
  EXPECT_EQ(scope.BytesPerRefresh(), 1980);
  // One refresh is 1980 bytes, 11.22 ms, not 11 whole ones; outside the trace 0.
  EXPECT_NEAR(scope.TimeAt({33 + 494, 50}), 11.2245, 1e-3);
  EXPECT_NEAR(scope.TimeAt({33, 50}), 11.2245 / 495, 1e-4);
  EXPECT_EQ(scope.TimeAt({32, 50}), 0);
  EXPECT_EQ(scope.AmplitudeAt({528, 50}), 0);
  scope.SetZoom(3);
  EXPECT_EQ(scope.BytesPerRefresh(), 5940);
  scope.SetZoom(-2);
  EXPECT_EQ(scope.BytesPerRefresh(), 664);
  scope.SetFFTLength(256);
  scope.SetScroll(true);
  EXPECT_EQ(scope.BytesPerRefresh(), 1024);
  // The scales' minimum size.
  scope.SetBounds(0, 0, 10, 10);
  EXPECT_EQ(scope.Width(), 2 + 66);
  EXPECT_EQ(scope.Height(), 2 + 42);

  const std::pair<int, int> divisions[] = {{198, 10}, {155, 10}, {70, 6}, {30, 2}};
  scope.SetDrawAmpScale(false);
  scope.SetDrawTimeScale(false);
  for (auto [height, expected] : divisions) {
    scope.SetBounds(0, 0, 100, height + 2);
    EXPECT_EQ(scope.AmpDivisions(), expected) << height;
  }
}

TEST(MMOscopeDataTest, LevelsRowsAndOverflowEvents) {
  struct Case {
    TMMOscopeKind kind;
    int32_t gain;
    int32_t value;
    int32_t level;
    int32_t row;
    int pcm_overflows;
    int gain_overflows;
  };
  const Case cases[] = {
      {okConLines, 0, 0, 98, 99, 0, 0},      {okConLines, 0, 32767, 197, 0, 1, 0},
      {okConLines, 0, -32768, 0, 197, 0, 0}, {okConLines, 8, 20000, 219, -22, 0, 1},
      {okConLines, -8, 20000, 98, 99, 0, 0}, {okConLines, -8, -32768, 98, 99, 0, 0},
      {okSpikes, 0, 20000, 120, 77, 0, 0},   {okSpikes, 0, -20000, 120, 77, 0, 0},
      {okSpikes, 0, 0, 0, 197, 0, 0},        {okSpikes, 0, -32768, 198, -1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " gain " << c.gain << " value " << c.value);
    TTestScope scope(nullptr);
    Shape(scope, 200, 200);
    ASSERT_EQ(scope.TraceHeight(), 198);
    scope.SetKind(c.kind);
    scope.SetGain(c.gain);
    EXPECT_EQ(scope.LevelOf(c.value), c.level);
    EXPECT_EQ(scope.RowOf(c.value), c.row);
    int pcm = 0, gain = 0;
    scope.OnPcmOverflow = [&](vcl::TObject*) { ++pcm; };
    scope.OnGainOverflow = [&](vcl::TObject*) { ++gain; };
    scope.SetSteps(9);
    scope.Show(std::vector<int16_t>(198, static_cast<int16_t>(c.value)));
    // Every point the pass tests: 0, 9, ..., 189 (okConLines leaves out the first).
    const int tested = c.kind == okConLines ? 21 : 22;
    EXPECT_EQ(pcm, c.pcm_overflows * tested);
    EXPECT_EQ(gain, c.gain_overflows * tested);
  }
}

// ---- PointValues -----------------------------------------------------------

TEST(MMOscopePointValuesTest, ValuesOfAKnownTraceInControlCoordinates) {
  TTestScope scope(nullptr);
  Shape(scope, 200, 200);
  scope.SetKind(okConLines);
  ASSERT_EQ(scope.PointCount(), 198);
  ASSERT_EQ(Tuple(scope.TraceRect()), Tuple(vcl::Rect(1, 1, 199, 199)));
  struct Case {
    int16_t sample;
    double value;
  };
  const Case cases[] = {{0, 0.0}, {32767, 1.0}, {-32768, -1.0}, {16384, 0.5051}, {-16384, -0.5051}};
  std::vector<int16_t> points(198, 0);
  for (size_t k = 0; k < std::size(cases); ++k) points[10 + k] = cases[k].sample;
  points[0] = 16384;  // point 0 gives no value
  int news = 0, fulls = 0;
  scope.OnArrayNew = [&](vcl::TObject*) { ++news; };
  scope.OnArrayFull = [&](vcl::TObject*) { ++fulls; };
  scope.Show(points);
  for (size_t k = 0; k < std::size(cases); ++k)
    EXPECT_NEAR(scope.PointValue(static_cast<int32_t>(10 + k)), cases[k].value, 1e-4) << cases[k].sample;
  EXPECT_EQ(news, 1);
  EXPECT_EQ(fulls, 197);
  EXPECT_EQ(scope.PointValue(0), 0.0);
  EXPECT_EQ(scope.PointValue(198), 0.0);
  EXPECT_EQ(scope.PointValue(199), 0.0);
  // A copied range holds the same values, and 0 past either end.
  std::array<double, 8> copied{};
  scope.CopyPointValues(9, copied);
  for (size_t k = 0; k < copied.size(); ++k)
    EXPECT_EQ(copied[k], scope.PointValue(static_cast<int32_t>(9 + k)));
  copied.fill(1.0);
  scope.CopyPointValues(-2, std::span(copied).first(3));
  scope.CopyPointValues(TMMOscope::kPointValueCount - 1, std::span(copied).last(2));
  EXPECT_EQ(copied, (std::array<double, 8>{0.0, 0.0, scope.PointValue(0), 1.0, 1.0, 1.0,
                                           scope.PointValue(TMMOscope::kPointValueCount - 1), 0.0}));

  // Clipped points hold the edge they were clipped to, never 0.
  scope.SetGain(8);
  scope.Show(std::vector<int16_t>(198, 30000));
  EXPECT_NEAR(scope.PointValue(50), 1.0, 1e-6);
  scope.Show(std::vector<int16_t>(198, -30000));
  EXPECT_NEAR(scope.PointValue(50), -1.0, 1e-6);

  // With an effect or in Scroll mode nothing is stored.
  const auto before = scope.PointValues();
  news = fulls = 0;
  scope.SetEffect(efPeak);
  scope.Show(std::vector<int16_t>(198, 1000));
  scope.SetEffect(efNone);
  scope.SetScroll(true);
  scope.Show(std::vector<int16_t>(198, 1000));
  EXPECT_EQ(scope.PointValues(), before);
  EXPECT_EQ(news + fulls, 0);
}

// ---- drawing in the DIB ----------------------------------------------------

TEST(MMOscopeDrawTest, KindsEffectsAndTheDisabledLine) {
  // okConLines with no point after the first: one level segment in InactiveColor.
  {
    TTestScope scope(nullptr);
    Shape(scope, 6, 12);
    scope.SetKind(okConLines);
    scope.SetSteps(9);
    scope.Show({0, 30000, 30000, 30000});
    const int row = scope.RowOf(0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(scope.Pixel(x, row), scope.Ink(vcl::clTeal)) << x;
    for (int x = 0; x < 4; ++x) EXPECT_EQ(scope.Pixel(x, scope.RowOf(30000)), scope.Ink(vcl::clBlack)) << x;
  }
  // Steps 3: segments to 3, 6, 9 and a level one from the last point onward.
  {
    TTestScope scope(nullptr);
    Shape(scope, 13, 22);  // 11 points, 20 rows
    scope.SetKind(okConLines);
    scope.SetSteps(3);
    std::vector<int16_t> v(11, 0);
    v[9] = 20000;
    scope.Show(v);
    const int high = scope.RowOf(20000);
    EXPECT_EQ(scope.Pixel(9, high), scope.Ink(vcl::clAqua));
    EXPECT_EQ(scope.Pixel(10, high), scope.Ink(vcl::clAqua));
    EXPECT_EQ(scope.Pixel(4, scope.RowOf(0)), scope.Ink(vcl::clAqua));
  }
  // efPeak bars on a 99-row trace: caps only on tips above row 33 or below row 66.
  {
    TTestScope scope(nullptr);
    Shape(scope, 12, 101);
    scope.SetKind(okVertLines);
    scope.SetEffect(efPeak);
    ASSERT_EQ(scope.EffectLow(), 33);
    ASSERT_EQ(scope.EffectHigh(), 66);
    scope.Show({30000, 5000, -30000, 0, 0, 0, 0, 0, 0, 0});
    const uint32_t effect = scope.Ink(vcl::clRed), fg = scope.Ink(vcl::clAqua);
    const int top = scope.RowOf(30000), mid = scope.RowOf(5000), low = scope.RowOf(-30000);
    ASSERT_LT(top, 33);
    ASSERT_GE(mid, 33);
    ASSERT_GT(low, 66);
    EXPECT_EQ(scope.Pixel(0, top), effect);
    EXPECT_EQ(scope.Pixel(0, top + 4), effect);
    EXPECT_EQ(scope.Pixel(0, top + 6), fg);
    EXPECT_EQ(scope.Pixel(1, mid), fg);
    EXPECT_EQ(scope.Pixel(2, low - 4), effect);
    EXPECT_EQ(scope.Pixel(2, low - 6), fg);
  }
  // Disabled: only the DisabledColor line from column 5 to PointCount - 5.
  {
    TTestScope scope(nullptr);
    Shape(scope, 22, 12);  // 20 points, 10 rows
    scope.SetKind(okConLines);
    scope.SetEnabled(false);
    scope.Show(std::vector<int16_t>(20, 30000));
    std::string row;
    for (int x = 0; x < 20; ++x) row += scope.Pixel(x, 5) == scope.Ink(vcl::clGray) ? '#' : '.';
    EXPECT_EQ(row, ".....##########.....");
    for (int y = 0; y < 10; ++y) {
      if (y == 5) continue;
      for (int x = 0; x < 20; ++x) ASSERT_EQ(scope.Pixel(x, y), scope.Ink(vcl::clBlack)) << x << "," << y;
    }
  }
}

TEST(MMOscopeDrawTest, ScrollModeAddsAColumnBehindTheBarThenScrolls) {
  TTestScope scope(nullptr);
  Shape(scope, 102, 22);  // 100 points, 20 rows
  scope.SetKind(okDots);
  scope.SetAccelerate(false);
  scope.SetFFTLength(4);
  scope.SetScroll(true);
  const uint32_t bar = scope.Ink(vcl::clGray), dot = scope.Ink(vcl::clAqua);
  // The first refresh draws column -5 (clipped away) and the bar at column 0.
  scope.Show({0, 0, 0, 0});
  EXPECT_EQ(scope.ScrollColumn(), -4);
  EXPECT_EQ(scope.BarPosition(), 1);
  EXPECT_EQ(scope.Pixel(0, 1), bar);
  EXPECT_EQ(scope.Pixel(0, 0), scope.Ink(vcl::clWhite));  // the top tick
  for (int i = 1; i < 100; ++i) scope.Show({0, 0, 0, 0});
  EXPECT_EQ(scope.BarPosition(), 100);
  EXPECT_EQ(scope.ScrollColumn(), 95);
  // Now each refresh draws at column 95 and the picture moves one left.
  scope.Show({20000, 20000, 20000, 20000});
  const int row = scope.RowOf(20000);
  EXPECT_EQ(scope.Pixel(94, row), dot);
  scope.Show({0, 0, 0, 0});
  EXPECT_EQ(scope.Pixel(93, row), dot);
  EXPECT_EQ(scope.Pixel(94, row), scope.Ink(vcl::clBlack));
  EXPECT_EQ(scope.ScrollColumn(), 95);
}

TEST(MMOscopeDrawTest, ScrollingScopesKeepTheirOwnLastPointAndMarkEachOther) {
  TTestScope a(nullptr), b(nullptr);
  for (TTestScope* s : {&a, &b}) {
    Shape(*s, 102, 42);
    s->SetKind(okConLines);
    s->SetAccelerate(false);
    s->SetFFTLength(4);
    s->SetScroll(true);
  }
  a.DrawTrace(true);
  EXPECT_TRUE(b.FullRepaint());
  EXPECT_FALSE(a.FullRepaint());
  for (int i = 0; i < 10; ++i) a.Show({32767, 32767, 32767, 32767});
  // b's first columns start from its own centre, not from a's top row.
  b.Show({0, 0, 0, 0});
  EXPECT_FALSE(b.FullRepaint());
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < b.RowOf(0) - 1; ++y) ASSERT_NE(b.Pixel(x, y), b.Ink(vcl::clAqua)) << x << "," << y;
}

// ---- writers and the stored form --------------------------------------------

TEST(MMOscopeWritersTest, LimitsAndFormat) {
  TTestScope scope(nullptr);
  scope.SetFFTLength(1000);
  EXPECT_EQ(scope.FFTLength(), 512);
  scope.SetFFTLength(5000);
  EXPECT_EQ(scope.FFTLength(), 4096);
  scope.SetFFTLength(0);
  EXPECT_EQ(scope.FFTLength(), 1);
  scope.SetSteps(20);
  EXPECT_EQ(scope.Steps(), 9);
  scope.SetSteps(0);
  EXPECT_EQ(scope.Steps(), 1);
  scope.SetZoom(0);
  EXPECT_EQ(scope.Zoom(), 1);
  scope.SetZoom(12);
  EXPECT_EQ(scope.Zoom(), 9);
  scope.SetGain(33);
  scope.SetGain(-9);
  EXPECT_EQ(scope.Gain(), 0);
  scope.SetSampleRate(96000);
  EXPECT_EQ(scope.SampleRate(), 88200);
  scope.SetBarWidth(-3);
  EXPECT_EQ(scope.BarWidth(), 1);
  scope.SetBounds(0, 0, 200, 101);
  scope.SetEffect(efPeak);
  scope.SetEffect(efNone);
  EXPECT_EQ(scope.EffectLow(), 33);

  auto bad = Pcm(16, 2);
  bad.wBitsPerSample = 12;
  EXPECT_THROW(scope.SetWaveFormat(&bad), EMMOscopeError);
  EXPECT_EQ(scope.BitLength(), engine::b8Bit);
  scope.SetZoom(1);
  const auto four = Pcm(16, 4);
  scope.SetWaveFormat(&four);
  EXPECT_EQ(scope.Mode(), engine::mMultiChannel);
  EXPECT_EQ(scope.BytesPerRefresh(), 8 * scope.PointCount());
}

TEST(MMOscopeWritersTest, DescriptionKeepsThePublishedSettings) {
  RegisterDisplayClasses();
  EXPECT_EQ(vcl::GetClass("TMMOscope"), TMMOscope::StaticClass());
  TMMOscope scope(nullptr);
  scope.SetName("Oscope1");
  scope.SetKind(okConLines);
  scope.SetForegroundColor(vcl::clYellow);
  scope.SetDrawAmpScale(true);
  scope.SetFFTLength(256);
  scope.SetZoom(-3);
  const std::string text = vcl::WriteFormText(&scope);
  EXPECT_NE(text.find("Kind = okConLines"), std::string::npos) << text;
  EXPECT_EQ(text.find("Enabled"), std::string::npos) << text;
  TMMOscope copy(nullptr);
  vcl::ReadFormText(&copy, text);
  EXPECT_EQ(copy.Kind(), okConLines);
  EXPECT_EQ(copy.ForegroundColor(), vcl::clYellow);
  EXPECT_TRUE(copy.DrawAmpScale());
  EXPECT_EQ(copy.FFTLength(), 256);
  EXPECT_EQ(copy.Zoom(), -3);
}

// ---- the mouse on the headless screen ---------------------------------------

class MMOscopeScreenTest : public displaytest::ScreenTest {
 protected:
  // A 100-point scope at (10, 10) of a shown form.
  TTestScope* ShowScope(bool amp_scale = false) {
    auto* scope = new TTestScope(NewForm());
    scope->SetParent(form_);
    const auto format = Pcm(16, 1);
    scope->SetWaveFormat(&format);
    scope->SetDrawAmpScale(amp_scale);
    scope->SetBounds(10, 10, amp_scale ? 166 : 102, 52);
    scope->SetBitsPerPixel(24);
    scope->SetKind(okConLines);
    form_->SetBounds(100, 100, 200, 120);
    ShowForm();
    return scope;
  }
  static plat::LPARAM Pos(int x, int y) { return plat::MAKELPARAM(x, y); }
  // Whether the screen shows the scope's trace at `value` in column x.
  bool Shows(TTestScope* scope, int x, int value) {
    const vcl::TRect trace = scope->TraceRect();
    return At(10 + trace.left + x, 10 + trace.top + scope->RowOf(value)) == displaytest::Rgb(vcl::clAqua);
  }
  // Starts `connector` feeding `scope` blocks of `frames` 16-bit mono frames
  // from its idle steps, every stretch at once.
  static void StartFeeding(TMMConnector& connector, TTestScope* scope, int frames, TMMTriggerMode trigger) {
    static const plat::WAVEFORMATEX format = Pcm(16, 1);
    connector.SetAutoTrigger(true);
    connector.SetSynchronize(false);
    connector.SetBufferSize(2 * frames);
    connector.SetFormat(&format);
    connector.SetTriggerMode(trigger);
    connector.SetDisplay(dgOscope, 0, scope);
    connector.Opened();
    connector.Started();
    Dispatch(MM_CONNECTOR_START, 1);
  }
  // Up to `limit` of the connector window's messages of one kind, on the
  // manual clock that the idle step's waits move on.
  static void Dispatch(plat::UINT kind, int limit) {
    testsupport::ClockPusher pusher;
    plat::MSG msg;
    for (int i = 0; i < limit && plat::PeekMessageA(&msg, ConnectorWindow(), kind, kind, plat::PM_REMOVE);
         ++i)
      plat::DispatchMessageA(&msg);
  }
};

TEST_F(MMOscopeScreenTest, AcceleratedScrollMovesTheScreenLeftOfTheBar) {
  ASSERT_NE(Screen(), nullptr);
  TTestScope* scope = ShowScope();
  scope->SetKind(okDots);
  scope->SetFFTLength(4);
  scope->SetScroll(true);
  ASSERT_TRUE(scope->Accelerate());
  scope->Repaint();
  const vcl::TRect trace = scope->TraceRect();
  const int row = scope->RowOf(20000);
  const uint32_t dot = displaytest::Rgb(vcl::clAqua);
  auto screen = [&](int column) {
    Pump();
    return At(10 + trace.left + column, 10 + trace.top + row);
  };
  for (int i = 0; i < 100; ++i) scope->RefreshPCMData(std::vector<int16_t>(8, 0).data());
  ASSERT_EQ(scope->BarPosition(), 100);
  // The new column goes to the screen at 95, then moves one left a refresh;
  // the bar's columns right of the scrolled area stay.
  scope->RefreshPCMData(std::vector<int16_t>(8, 20000).data());
  EXPECT_EQ(screen(94), dot);
  scope->RefreshPCMData(std::vector<int16_t>(8, 0).data());
  EXPECT_EQ(screen(93), dot);
  EXPECT_NE(screen(94), dot);
  for (int x = 96; x < 100; ++x) EXPECT_NE(screen(x), dot) << x;
}

// A trace that stands still (a steady tone the trigger holds in place) is
// sent once: the refreshes after it take no pass to the screen until a
// point moves, and one that moves sends its columns again.
TEST_F(MMOscopeScreenTest, AStandingTraceIsSentOnce) {
  ASSERT_NE(Screen(), nullptr);
  TTestScope* scope = ShowScope();
  std::vector<int16_t> block(static_cast<size_t>(scope->BytesPerRefresh()) / 2 + 8);
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * static_cast<double>(i) / 25));
  scope->RefreshPCMData(block.data());
  scope->RefreshPCMData(block.data());
  Pump();
  const int presents = Screen()->PresentCount(form_->Handle());
  for (int i = 0; i < 20; ++i) scope->RefreshPCMData(block.data());
  Pump();
  EXPECT_EQ(Screen()->PresentCount(form_->Handle()), presents);
  const vcl::TRect trace = scope->TraceRect();
  const int x = 10 + trace.left + 40;
  const int y = 10 + trace.top + scope->RowOf(30000);
  const uint32_t before = At(x, y);
  block[40] = 30000;
  scope->RefreshPCMData(block.data());
  Pump();
  EXPECT_EQ(Screen()->PresentCount(form_->Handle()), presents + 1);
  EXPECT_NE(At(x, y), before) << "the moved point is on the screen";
}

// A connected trace that moves from pass to pass leaves on the screen what
// its whole picture shows, after every pass: the points that moved, the
// segments on both sides of them and the rows they left; also where the
// scope lies partly above its window, whose rows that show keep up while
// the rest is not copied, and after it is moved back into view.
TEST_F(MMOscopeScreenTest, AMovingTraceShowsAsTheWholePictureWhereTheScopeShows) {
  ASSERT_NE(Screen(), nullptr);
  TTestScope* scope = ShowScope();
  const vcl::TRect trace = scope->TraceRect();
  auto screen_color = [&](uint32_t pixel) {
    for (vcl::TColor c : {vcl::clBlack, vcl::clAqua, vcl::clTeal, vcl::clRed})
      if (scope->Ink(c) == pixel) return displaytest::Rgb(c);
    ADD_FAILURE() << "no colour of the scope: " << pixel;
    return 0u;
  };
  // Every pixel of the trace in rows the window shows, with the scope's top at `top`.
  auto expect_shown = [&](int top, int pass) {
    Pump();
    for (int y = 0; y < scope->TraceHeight(); ++y) {
      const int row = top + trace.top + y;
      if (row < 0) continue;
      for (int x = 0; x < scope->PointCount(); ++x)
        ASSERT_EQ(At(10 + trace.left + x, row), screen_color(scope->Pixel(x, y)))
            << x << "," << y << " after pass " << pass;
    }
  };
  // A burst somewhere along the trace over a quiet line, its height and place
  // changing from pass to pass, now and then only in a few columns.
  auto pass = [&](int k) {
    std::vector<int16_t> points(static_cast<size_t>(scope->PointCount()), 0);
    const int at = (k * 37) % 80;
    for (int i = 0; i < 12; ++i)
      points[static_cast<size_t>(at + i)] =
          static_cast<int16_t>((k % 5 + 1) * 6000 * std::sin(i * std::numbers::pi / 6));
    if (k % 4 == 3) points[static_cast<size_t>(at)] = 30000;
    points.resize(static_cast<size_t>(scope->BytesPerRefresh()) / 2 + 8, 0);
    // Drawn at once, as a refresh outside an idle step draws.
    scope->RefreshPCMData(points.data());
  };
  for (int k = 0; k < 12; ++k) {
    pass(k);
    expect_shown(10, k);
  }
  scope->SetBounds(10, -30, 102, 52);
  Pump();
  for (int k = 12; k < 24; ++k) {
    pass(k);
    expect_shown(-30, k);
  }
  scope->SetBounds(10, 10, 102, 52);
  Pump();
  for (int k = 24; k < 30; ++k) {
    pass(k);
    expect_shown(10, k);
  }
}

// A scope its window shows in part, as the correlation's feeders lying above
// their panel, shows in the rows that show what a scope in full view shows,
// pass after pass; moved into view, or with its window grown under it, it
// shows the same picture from its next pass on, and at once where only its
// window grew, pixel for pixel.
TEST_F(MMOscopeScreenTest, APartlyHiddenScopeShowsAsAScopeInFullViewOnceUncovered) {
  ASSERT_NE(Screen(), nullptr);
  TTestScope* full = ShowScope();
  form_->SetBounds(100, 100, 220, 120);
  auto* part = new TTestScope(form_);
  part->SetParent(form_);
  const auto format = Pcm(16, 1);
  part->SetWaveFormat(&format);
  part->SetBitsPerPixel(24);
  part->SetKind(okConLines);
  auto pass = [&](int k) {
    std::vector<int16_t> points(static_cast<size_t>(full->BytesPerRefresh()) / 2 + 8, 0);
    for (size_t i = 0; i < points.size(); ++i)
      points[i] = static_cast<int16_t>((k % 4 + 1) * 7000 *
                                       std::sin(2 * std::numbers::pi * static_cast<double>(i + 3 * k) / 30));
    points[static_cast<size_t>((k * 13) % 90)] = k % 2 ? 32000 : -32000;
    full->RefreshPCMData(points.data());
    part->RefreshPCMData(points.data());
  };
  // Every pixel of `part` at (115, top) that its window shows against `full`
  // at (10, 10).
  auto expect_same = [&](int top, const char* when) {
    Pump();
    const int rows = form_->ClientHeight();
    int compared = 0;
    for (int y = 0; y < 52; ++y) {
      if (top + y < 0 || top + y >= rows) continue;
      for (int x = 0; x < 102; ++x, ++compared)
        ASSERT_EQ(At(115 + x, top + y), At(10 + x, 10 + y)) << x << "," << y << " " << when;
    }
    EXPECT_GT(compared, 0) << when;
  };
  part->SetBounds(115, -47, 102, 52);
  for (int k = 0; k < 8; ++k) {
    pass(k);
    expect_same(-47, "above the window");
  }
  part->SetBounds(115, 10, 102, 52);
  // A move lays the scope out anew, which clears its trace: the next pass shows.
  for (int k = 8; k < 12; ++k) {
    pass(k);
    expect_same(10, "in view");
  }
  // The window ends ten rows into the scope, then grows to show it whole.
  part->SetBounds(115, 60, 102, 52);
  form_->SetBounds(100, 100, 220, 70);
  for (int k = 12; k < 18; ++k) {
    pass(k);
    expect_same(60, "below the window's end");
  }
  form_->SetBounds(100, 100, 220, 120);
  expect_same(60, "the window grown");
  for (int k = 18; k < 22; ++k) {
    pass(k);
    expect_same(60, "in the grown window");
  }
}

// Scroll columns drawn in batches of any size, the accelerated way or not,
// leave the DIB as the plain path leaves it drawing each column at once, and
// the screen shows that DIB: behind the bar, as the bar reaches the end, and
// moving the picture by more than its width in one batch; also with a bar of
// one column, where the newest column stays at the right edge. Until a
// batch ends its columns are not drawn: the DIB and the screen still show
// the picture from before it.
TEST_F(MMOscopeScreenTest, ABatchOfScrollColumnsDrawsWhatTheColumnsDrawOneByOne) {
  ASSERT_NE(Screen(), nullptr);
  TTestScope* plain = ShowScope();
  auto* batched = new TTestScope(form_);
  batched->SetParent(form_);
  const auto format = Pcm(16, 1);
  batched->SetWaveFormat(&format);
  batched->SetBounds(10, 64, 102, 52);
  batched->SetBitsPerPixel(24);
  int batched_drawings = 0;
  batched->OnPostPaint = [&](vcl::TObject*) { ++batched_drawings; };
  const vcl::TRect trace = plain->TraceRect();
  // What a pixel of the DIB in one of the scope's colours shows on the screen.
  auto screen_color = [&](uint32_t pixel) {
    for (vcl::TColor c : {vcl::clBlack, vcl::clAqua, vcl::clTeal, vcl::clRed, vcl::clGray, vcl::clWhite})
      if (batched->Ink(c) == pixel) return displaytest::Rgb(c);
    ADD_FAILURE() << "no colour of the scope: " << pixel;
    return 0u;
  };
  // The batched scope's trace as the screen shows it.
  auto shown = [&] {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < plain->TraceHeight(); ++y)
      for (int x = 0; x < plain->PointCount(); ++x)
        pixels.push_back(At(10 + trace.left + x, 64 + trace.top + y));
    return pixels;
  };
  // Refreshes of four frames with extremes that differ from column to column.
  std::vector<std::vector<int16_t>> blocks;
  for (int i = 0; i < 250; ++i) {
    const auto v = static_cast<int16_t>((i * 7919) % 40000 - 20000);
    blocks.push_back({v, static_cast<int16_t>(-v / 2), static_cast<int16_t>(v / 3), 0, 0, 0, 0, 0});
  }
  for (TMMOscopeKind kind : {okDots, okConLines, okVertLines})
    for (bool accelerate : {false, true})
      for (auto [batch_size, bar_width] : {std::pair{1, 5}, {3, 1}, {40, 5}, {40, 1}, {120, 5}, {120, 1}}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind << ", accelerate " << accelerate << ", batches of "
                                        << batch_size << ", bar " << bar_width);
        for (TTestScope* s : {plain, batched}) {
          s->SetKind(kind);
          s->SetBarWidth(bar_width);
          s->SetAccelerate(false);
          s->SetFFTLength(4);
          s->SetScroll(false);
          s->SetScroll(true);
          s->Repaint();
        }
        Pump();
        batched->SetAccelerate(accelerate);
        batched_drawings = 0;
        for (const auto& block : blocks) plain->RefreshPCMData(block.data());
        for (size_t i = 0; i < blocks.size();) {
          const std::vector<uint32_t> before = batched->TracePixels();
          const std::vector<uint32_t> shown_before = shown();
          TMMDrawBatch batch;
          for (const size_t end = std::min(blocks.size(), i + static_cast<size_t>(batch_size)); i < end; ++i)
            batched->RefreshPCMData(blocks[i].data());
          ASSERT_EQ(batched->TracePixels(), before) << "a column was drawn before its batch ended, at " << i;
          ASSERT_EQ(shown(), shown_before) << "a column was shown before its batch ended, at " << i;
        }
        EXPECT_EQ(batched_drawings, static_cast<int>((blocks.size() + batch_size - 1) / batch_size));
        Pump();
        for (int y = 0; y < plain->TraceHeight(); ++y)
          for (int x = 0; x < plain->PointCount(); ++x) {
            ASSERT_EQ(batched->Pixel(x, y), plain->Pixel(x, y)) << x << "," << y;
            ASSERT_EQ(At(10 + trace.left + x, 64 + trace.top + y), screen_color(batched->Pixel(x, y)))
                << x << "," << y;
          }
      }
}

// Behind a connector's idle step, which serves every stretch due at once, the
// scope draws once, after the last of them, and shows that one: the newest
// stretch of a block, or with a trigger the newest triggered trace.
TEST_F(MMOscopeScreenTest, AnIdleStepDrawsTheScopeOnceFromTheNewestStretch) {
  ASSERT_NE(Screen(), nullptr);
  plat::ScopedManualClock clock;
  TTestScope* scope = ShowScope();
  int drawings = 0;
  scope->OnPostPaint = [&](vcl::TObject*) { ++drawings; };
  // 100 frames a stretch, 80 stretches a block.
  constexpr int kFrames = 8000;
  struct Case {
    const char* name;
    TMMTriggerMode trigger;
    std::function<int16_t(int)> frame;
  };
  const Case cases[] = {
      // Silence, but the last stretch steady at 20000.
      {"Untriggered", tmNone, [](int n) { return static_cast<int16_t>(n >= kFrames - 100 ? 20000 : 0); }},
      // A sine of 50 frames whose block starts away from a crossing.
      {"Triggered", tmUpFlank,
       [](int n) {
         return static_cast<int16_t>(std::lround(20000 * std::sin(2 * std::numbers::pi * (n + 7) / 50)));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMMConnector connector(nullptr);
    StartFeeding(connector, scope, kFrames, c.trigger);
    std::vector<int16_t> block(kFrames);
    for (int n = 0; n < kFrames; ++n) block[static_cast<size_t>(n)] = c.frame(n);
    int served = 0;
    connector.OnTrigger = [&](vcl::TObject*) { served += connector.TriggerPasses(); };
    drawings = 0;
    connector.StoreData(block.data(), 2 * kFrames);
    Dispatch(MM_CONNECTOR_IDLESTEP, 5);
    EXPECT_GT(served, 10);
    EXPECT_EQ(drawings, 1);
    const std::vector<int16_t> points = scope->TraceData();
    if (c.trigger == tmNone) {
      EXPECT_EQ(points.front(), 20000);
      for (int x = 5; x < 95; x += 10) EXPECT_TRUE(Shows(scope, x, 20000)) << x;
    } else {
      // From a rising crossing: the peak a quarter period on, the trough
      // three quarters on.
      EXPECT_GT(points[12], 18000);
      EXPECT_LT(points[37], -18000);
      for (int x : {0, 12, 25, 37, 62}) EXPECT_TRUE(Shows(scope, x, points[static_cast<size_t>(x)])) << x;
    }
    connector.Stopped();
    connector.Closed();
    Pump();
  }
}

// A block delivered on the main thread while the last one still has stretches
// due serves them first, but what they draw waits for the idle step that
// serves the new block: the scope draws once, from the newest stretch, and
// the screen never shows the older block's trace on its own.
TEST_F(MMOscopeScreenTest, ABlockStoredBetweenIdleStepsIsDrawnWithTheNextStep) {
  ASSERT_NE(Screen(), nullptr);
  plat::ScopedManualClock clock;
  TTestScope* scope = ShowScope();
  int drawings = 0;
  scope->OnPostPaint = [&](vcl::TObject*) { ++drawings; };
  constexpr int kFrames = 8000;
  TMMConnector connector(nullptr);
  StartFeeding(connector, scope, kFrames, tmNone);
  const std::vector<int16_t> low(kFrames, -20000);
  const std::vector<int16_t> high(kFrames, 20000);
  connector.StoreData(low.data(), 2 * kFrames);
  connector.StoreData(high.data(), 2 * kFrames);
  EXPECT_EQ(drawings, 0) << "the older block was drawn on its own";
  for (int x = 5; x < 95; x += 10)
    EXPECT_FALSE(Shows(scope, x, -20000)) << "the older block is on the screen, at " << x;
  Dispatch(MM_CONNECTOR_IDLESTEP, 5);
  EXPECT_EQ(drawings, 1);
  for (int x = 5; x < 95; x += 10) EXPECT_TRUE(Shows(scope, x, 20000)) << x;
  connector.Stopped();
  connector.Closed();
  Pump();
}

TEST_F(MMOscopeScreenTest, PaintPutsTheScalesAroundTheTrace) {
  ASSERT_NE(Screen(), nullptr);
  auto* scope = new TTestScope(NewForm());
  scope->SetParent(form_);
  scope->SetDrawAmpScale(true);
  scope->SetDrawTimeScale(true);
  scope->SetBounds(0, 0, 561, 197);
  form_->SetBounds(100, 100, 570, 200);
  ShowForm();
  const vcl::TRect trace = scope->TraceRect();
  ASSERT_EQ(trace.left, 33);
  ASSERT_EQ(trace.bottom, 156);
  const uint32_t white = displaytest::Rgb(vcl::clWhite), black = displaytest::Rgb(vcl::clBlack);
  // The trace's background; the strip between the scale and the bevel in the
  // parent's colour; the left scale's axis; the time scale's base line.
  EXPECT_EQ(At(trace.left + 10, 20), black);
  EXPECT_EQ(At(30, 50), white);
  EXPECT_EQ(At(28, 60), black);
  EXPECT_EQ(At(trace.left + 10, trace.bottom + 4), black);
  EXPECT_EQ(At(trace.left + 10, trace.bottom + 2), white);
  // The right scale mirrors the left one.
  EXPECT_EQ(At(561 - 29, 60), black);
}

// The generator page's scope: both amplitude scales read +1.00 to -1.00 with
// 0.00 once, and the time scale 0.0 to the trace's length, every label whole.
TEST_F(MMOscopeScreenTest, ScaleLabelsAreWholeAndPrintedOnce) {
  ASSERT_NE(Screen(), nullptr);
  auto* scope = new TTestScope(NewForm());
  scope->SetParent(form_);
  const auto format = Pcm(16, 2);
  scope->SetWaveFormat(&format);
  scope->SetKind(okConLines);
  scope->SetDrawAmpScale(true);
  scope->SetDrawTimeScale(true);
  scope->SetDrawGrid(true);
  scope->SetScaleTextColor(vcl::clBlack);
  scope->SetBounds(10, 10, 400, 220);
  form_->SetBounds(100, 100, 420, 240);
  ShowForm();
  ASSERT_EQ(scope->AmpDivisions(), 10);
  const std::vector<std::string> amp = {"+1.00", "+0.80", "+0.60", "+0.40", "+0.20", "0.00",
                                        "-0.20", "-0.40", "-0.60", "-0.80", "-1.00"};
  auto at = [this](int x, int y) { return At(x, y); };
  const int scale_h = scope->Height() - 40;
  // Each side's strip between the control's edge and the ticks.
  const auto left = displaytest::Grab(at, 10, 10, 25, scale_h);
  const auto right = displaytest::Grab(at, 10 + 400 - 26, 10, 26, scale_h);
  EXPECT_EQ(displaytest::ExpectScaleLabels(left, amp, 0, false, vcl::clBlack, vcl::clWhite).size(),
            amp.size());
  EXPECT_EQ(displaytest::ExpectScaleLabels(right, amp, 0, false, vcl::clBlack, vcl::clWhite).size(),
            amp.size());

  // 32 divisions of the trace's 334 points, 7.6 ms at 44100 Hz stereo.
  const vcl::TRect trace = scope->TraceRect();
  ASSERT_EQ(scope->PointCount(), 334);
  const float step = scope->TimeAt({trace.right - 1, trace.top}) / 32.0f;
  std::vector<std::string> times;
  for (int j = 0; j <= 32; ++j)
    times.push_back(vcl::Trim(vcl::Format("%4.1f", static_cast<double>(j * step))));
  EXPECT_EQ(times.back(), "7.6");
  // Below the ticks, from the left scale's edge to the right one's.
  const auto time_strip = displaytest::Grab(at, 10 + trace.left - 1, 10 + trace.bottom + 1 + 3 + 4,
                                            trace.right - trace.left + 2, 40 - 8);
  EXPECT_EQ(displaytest::ExpectScaleLabels(time_strip, times, 2, true, vcl::clBlack, vcl::clWhite).size(),
            times.size());
}

TEST_F(MMOscopeScreenTest, SetSelectionClampsOrdersAndDropsEmptySelections) {
  TTestScope* scope = ShowScope();
  struct Case {
    int32_t start, finish, sel_start, sel_end;
  };
  const Case cases[] = {{10, 5, 5, 10}, {7, 7, -1, -1}, {-5, 100 + 9, -1, 100}, {3, 4, 3, 4}};
  for (const Case& c : cases) {
    scope->SetSelection(c.start, c.finish, false);
    EXPECT_EQ(scope->SelStart(), c.sel_start) << c.start << " " << c.finish;
    EXPECT_EQ(scope->SelEnd(), c.sel_end) << c.start << " " << c.finish;
  }
}

TEST_F(MMOscopeScreenTest, RightButtonSelectsAndDragsTheSelection) {
  for (bool amp_scale : {false, true}) {
    SCOPED_TRACE(amp_scale ? "with amplitude scale" : "plain");
    TTestScope* scope = ShowScope(amp_scale);
    scope->SetUseSelection(true);
    const int l = scope->TraceRect().left;
    std::vector<std::string> log;
    scope->OnSelecting = [&](vcl::TObject*, int32_t a, int32_t b) {
      log.push_back("sel " + std::to_string(a) + "," + std::to_string(b));
    };
    scope->OnSelectEnd = [&](vcl::TObject*, int32_t a, int32_t b) {
      log.push_back("end " + std::to_string(a) + "," + std::to_string(b));
    };
    // A click: the selection starts under the cursor and is dropped again.
    scope->Perform(plat::WM_RBUTTONDOWN, plat::MK_RBUTTON, Pos(l + 40, 20));
    EXPECT_TRUE(scope->SelectDragging());
    scope->Perform(plat::WM_RBUTTONUP, 0, Pos(l + 40, 20));
    EXPECT_EQ(log, (std::vector<std::string>{"sel -1,-1", "sel 40,41", "sel -1,-1", "end -1,-1"}));
    EXPECT_FALSE(scope->SelectDragging());
    // Dragging 10..20 from its middle far right stops at the trace's end.
    scope->SetSelection(10, 20, false);
    scope->Perform(plat::WM_RBUTTONDOWN, plat::MK_RBUTTON, Pos(l + 15, 20));
    scope->Perform(plat::WM_MOUSEMOVE, plat::MK_RBUTTON, Pos(l + 400, 20));
    scope->Perform(plat::WM_RBUTTONUP, 0, Pos(l + 400, 20));
    EXPECT_EQ(scope->SelStart(), 89);
    EXPECT_EQ(scope->SelEnd(), 99);
    // Locked: the right button does nothing.
    log.clear();
    scope->SetLocked(true);
    scope->Perform(plat::WM_RBUTTONDOWN, plat::MK_RBUTTON, Pos(l + 5, 20));
    EXPECT_FALSE(scope->SelectDragging());
    EXPECT_TRUE(log.empty());
    delete scope;
  }
}

TEST_F(MMOscopeScreenTest, LostCaptureEndsASelectionDrag) {
  TTestScope* scope = ShowScope();
  scope->SetUseSelection(true);
  std::vector<std::string> ends;
  scope->OnSelectEnd = [&](vcl::TObject*, int32_t a, int32_t b) {
    ends.push_back(std::to_string(a) + "," + std::to_string(b));
  };
  const int l = scope->TraceRect().left;
  scope->Perform(plat::WM_RBUTTONDOWN, plat::MK_RBUTTON, Pos(l + 10, 20));
  scope->Perform(plat::WM_MOUSEMOVE, plat::MK_RBUTTON, Pos(l + 30, 20));
  ASSERT_TRUE(scope->SelectDragging());
  ASSERT_EQ(vcl::GetCaptureControl(), scope);
  // Another window takes the mouse; the release never comes.
  plat::ReleaseCapture();
  EXPECT_FALSE(scope->SelectDragging());
  EXPECT_EQ(ends, std::vector<std::string>{"10,30"});
  // The next press starts a new drag.
  scope->Perform(plat::WM_RBUTTONDOWN, plat::MK_RBUTTON, Pos(l + 50, 20));
  EXPECT_TRUE(scope->SelectDragging());
  scope->Perform(plat::WM_RBUTTONUP, 0, Pos(l + 50, 20));
}

TEST_F(MMOscopeScreenTest, ReadoutBoxFollowsTheCursorAndEndsOnReleaseOrLostCapture) {
  ASSERT_NE(Screen(), nullptr);
  TTestScope* scope = ShowScope();
  scope->SetShowHint(true);
  std::vector<int16_t> flat(100, 0);
  scope->Show(flat);
  const vcl::TRect trace = scope->TraceRect();
  const uint32_t white = 0xFFFFFF;
  auto box_at = [&](int x, int y) { return scope->Pixel(x, y) == white; };

  for (bool lose_capture : {false, true}) {
    SCOPED_TRACE(lose_capture ? "capture lost" : "released");
    // Screen position of the press: the form is at (100, 100), the scope at (10, 10).
    Screen()->InjectMouseMove(plat::POINT{110 + trace.left + 20, 110 + trace.top + 5});
    Screen()->InjectMouseButton(plat::backend::MouseButton::Left, true);
    Pump();
    ASSERT_TRUE(scope->ReadoutActive());
    EXPECT_FALSE(scope->ShowHint());
    plat::RECT clip{};
    plat::GetClipCursor(&clip);
    EXPECT_EQ(clip.left, 110 + trace.left);
    EXPECT_EQ(clip.right, 110 + trace.right);
    // The box hangs 15 pixels below the cursor, from the cursor's column
    // (its edge is black, its inside white).
    EXPECT_TRUE(box_at(21, 21));
    EXPECT_FALSE(box_at(19, 21));
    // Near the right edge the box ends at the trace's right edge; near the
    // bottom it jumps 40 pixels up.
    scope->Perform(plat::WM_MOUSEMOVE, plat::MK_LBUTTON, Pos(trace.left + 97, trace.top + 40));
    EXPECT_TRUE(box_at(98, 40 + 15 - 40 + 1));
    EXPECT_FALSE(box_at(21, 21));
    if (lose_capture) {
      plat::ReleaseCapture();
    } else {
      Screen()->InjectMouseMove(plat::POINT{300, 300});
      Screen()->InjectMouseButton(plat::backend::MouseButton::Left, false);
      Pump();
    }
    EXPECT_FALSE(scope->ReadoutActive());
    EXPECT_TRUE(scope->ShowHint());
    EXPECT_EQ(vcl::GetCaptureControl(), nullptr);
    plat::GetClipCursor(&clip);
    EXPECT_LT(clip.left, 110);
    EXPECT_GT(clip.right, 400);
    // The box is gone from the trace.
    for (int x = 0; x < 100; ++x) ASSERT_FALSE(box_at(x, 16) || box_at(x, 21)) << x;
  }
}

// Every writer of a setting the pass reads, switched by the main thread while
// a delivering thread refreshes and draws (the ThreadSanitizer build checks
// the locking); where a frame shows the setting, what was set last is what
// the next frame shows. Beside the shown scope the worker also draws one
// without a window, whose writers invalidate nothing: no lock of the window
// layer orders its writes before the pass by chance.
TEST_F(MMOscopeScreenTest, SettingsChangedWhileAWorkerDrawsShowInTheNextFrame) {
  ASSERT_NE(Screen(), nullptr);
  TTestScope* scope = ShowScope();
  TTestScope loose(nullptr);
  Shape(loose, 102, 52);
  scope->SetGridColor(vcl::clLime);
  scope->SetDisabledColor(vcl::clFuchsia);
  scope->SetBarColor(vcl::clYellow);
  // Filled in once the scope is back at its plain settings.
  vcl::TRect trace;
  std::map<int, int> row_of;
  auto screen = [&](int x, int y) { return At(10 + trace.left + x, 10 + trace.top + y); };
  auto dot_at = [&](int x, int value) {
    return screen(x, row_of.at(value)) == displaytest::Rgb(vcl::clAqua);
  };
  auto any_in = [&](int x0, int x1, int y0, int y1, vcl::TColor color) {
    return AnyIn({10 + trace.left, 10 + trace.top}, x0, x1, y0, y1, color);
  };
  // What a frame of 20000 throughout shows.
  const SettingCase<TTestScope> settings[] = {
      // The first point is filtered against silence before it: three quarters.
      {"LowPass", [](TTestScope& s, bool on) { s.SetLowPass(on); },
       [&](bool on) { return dot_at(0, 15000) == on && dot_at(0, 20000) == !on; }},
      // The rightmost grid line is dotted down the trace's last column.
      {"DrawGrid", [](TTestScope& s, bool on) { s.SetDrawGrid(on); },
       [&](bool on) { return any_in(99, 99, 0, 3, vcl::clLime) == on; }},
      {"DrawMidLine", [](TTestScope& s, bool on) { s.SetDrawMidLine(on); },
       [&](bool on) {
         const int mid = scope->TraceHeight() / 2;
         return any_in(0, 7, mid, mid, vcl::clFuchsia) == on;
       }},
      {"Gain", [](TTestScope& s, bool on) { s.SetGain(on ? -4 : 0); },
       [&](bool on) { return dot_at(5, 10000) == on && dot_at(5, 20000) == !on; }},
      {"Steps", [](TTestScope& s, bool on) { s.SetSteps(on ? 2 : 1); },
       [&](bool on) { return dot_at(1, 20000) == !on && dot_at(2, 20000); }},
      // The scrolling trace starts with the bar at its first column.
      {"Scroll", [](TTestScope& s, bool on) { s.SetScroll(on); },
       [&](bool on) { return any_in(0, 0, 1, 1, vcl::clYellow) == on; }},
      {"Color", [](TTestScope& s, bool on) { s.SetColor(on ? vcl::clNavy : vcl::clBlack); },
       [&](bool on) { return any_in(50, 50, 1, 1, vcl::clNavy) == on; }},
      {"Accelerate", [](TTestScope& s, bool on) { s.SetAccelerate(!on); }, nullptr},
      {"BarWidth", [](TTestScope& s, bool on) { s.SetBarWidth(on ? 9 : 5); }, nullptr},
      {"DrawAmpScale", [](TTestScope& s, bool on) { s.SetDrawAmpScale(on); }, nullptr},
      {"DrawTimeScale", [](TTestScope& s, bool on) { s.SetDrawTimeScale(on); }, nullptr},
      {"BitsPerPixel", [](TTestScope& s, bool on) { s.SetBitsPerPixel(on ? 8 : 24); }, nullptr},
  };

  std::atomic<bool> done{false};
  std::thread delivery([&] {
    // Enough for a refresh of any of the layouts and modes above.
    std::vector<int16_t> block(8192);
    for (int i = 0; i < 200; ++i) {
      for (size_t k = 0; k < block.size(); ++k)
        block[k] = static_cast<int16_t>((k * 997 + i * 311) % 40000 - 20000);
      scope->RefreshPCMData(block.data());
      loose.RefreshPCMData(block.data());
      loose.DrawTrace(false);
    }
    done = true;
  });
  for (int round = 0; !done; ++round) {
    SwitchSettings<TTestScope>(settings, round, {scope, &loose});
    scope->Repaint();
    Pump();
  }
  delivery.join();
  EXPECT_EQ(scope->Canvas()->LockCount(), 0);

  for (const auto& setting : settings) setting.set(*scope, false);
  scope->SetBounds(10, 10, 102, 52);
  scope->SetKind(okDots);
  trace = scope->TraceRect();
  for (int value : {10000, 15000, 20000}) row_of[value] = scope->RowOf(value);
  ExpectNextFramesShow<TTestScope>(settings, *scope, [&] {
    scope->RefreshPCMData(
        std::vector<int16_t>(static_cast<size_t>(scope->BytesPerRefresh()) / 2 + 8, 20000).data());
  });
}

TEST_F(MMOscopeScreenTest, ReadoutNeverPastesPixelsOfAnOlderFrame) {
  TTestScope* scope = ShowScope();
  const vcl::TRect trace = scope->TraceRect();
  const int old_row = scope->RowOf(0), new_row = scope->RowOf(20000);
  scope->Show(std::vector<int16_t>(100, 0));
  // The box (rows 17 on) lies over the old trace.
  scope->Perform(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, Pos(trace.left + 10, trace.top + 2));
  ASSERT_TRUE(scope->ReadoutActive());
  ASSERT_EQ(scope->Pixel(20, old_row), 0xFFFFFFu);
  // A refresh draws a new frame with the trace elsewhere; then the box moves.
  scope->Show(std::vector<int16_t>(100, 20000));
  scope->Perform(plat::WM_MOUSEMOVE, plat::MK_LBUTTON, Pos(trace.left + 70, trace.top + 2));
  // (The new box, pushed left by the trace's edge, starts further right.)
  for (int x = 10; x < 20; ++x) {
    EXPECT_EQ(scope->Pixel(x, old_row), scope->Ink(vcl::clBlack)) << x;
    EXPECT_EQ(scope->Pixel(x, new_row), scope->Ink(vcl::clAqua)) << x;
  }
  // ResetData ends the read-out as a release would.
  scope->ResetData();
  EXPECT_FALSE(scope->ReadoutActive());
  EXPECT_EQ(vcl::GetCaptureControl(), nullptr);
  plat::RECT clip{};
  plat::GetClipCursor(&clip);
  EXPECT_LT(clip.left, 110);
}

}  // namespace
