/*
 * Tests the engine's PCM helpers: building and validating formats, converting between 8- and
 * 16-bit samples, gain with clipping, peak and min/max searches, and level-crossing search.
 * Bytes16 and Samples16 move int16 samples into and out of byte buffers, so each expectation can
 * be written as sample values. Every test builds its formats with testsupport::Pcm and checks
 * numbers traced by hand from the inputs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/MMPCMSup.h"
#include "support/PcmFormat.h"

namespace {

using testsupport::Pcm;

// The output is twice the sample count, in the host's byte order, because it is a raw memcpy.
std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out(samples.size() * 2);
  std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

// Integer division drops an odd trailing byte, so only whole samples come back.
std::vector<int16_t> Samples16(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

TEST(MMPCMSupFormat, BuildsAndValidatesPCMFormats) {
  // With no rate given, 176400 bytes per second over a 4-byte block (2 channels × 2 bytes) means
  // 44100 frames per second.
  const plat::WAVEFORMATEX f = Pcm(16, 2);
  EXPECT_EQ(f.wFormatTag, plat::WAVE_FORMAT_PCM);
  EXPECT_EQ(f.nBlockAlign, 4);
  EXPECT_EQ(f.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(f.cbSize, 0);

  // The accepted rates run from 4000 to 100000 inclusive. 8-bit data accepts 1, 2 or 4 channels
  // but not 0 or 3. Widths of 24 and 0 bits are refused, and so are 6 channels at 16 bits.
  const struct {
    int bits, channels, rate;
    bool valid;
  } cases[] = {{16, 2, 4000, true},   {16, 2, 100000, true}, {16, 2, 3999, false}, {16, 2, 100001, false},
               {8, 4, 44100, true},   {8, 1, 44100, true},   {8, 3, 44100, false}, {8, 0, 44100, false},
               {24, 2, 44100, false}, {16, 6, 44100, false}, {0, 2, 44100, false}};
  for (const auto& c : cases) {
    const plat::WAVEFORMATEX g = Pcm(c.bits, c.channels, c.rate);
    EXPECT_EQ(engine::IsValidPCMFormat(&g), c.valid) << c.bits << "/" << c.channels << "/" << c.rate;
  }
  // A PCM-shaped format is still refused once its tag is not PCM.
  plat::WAVEFORMATEX adpcm = Pcm(16, 2);
  adpcm.wFormatTag = plat::WAVE_FORMAT_ADPCM;
  EXPECT_FALSE(engine::IsValidPCMFormat(&adpcm));
  EXPECT_FALSE(engine::IsValidPCMFormat(nullptr));
}

TEST(MMPCMSupConvert, ConvertsBetween8And16Bits) {
  // Going 16 to 8 bits, the sample is divided by 256 with truncation toward zero and then 128 is
  // added. So -1 gives 0+128=128, -257 gives -1+128=127, and -32768 gives -128+128=0. The return
  // is the count of bytes written.
  const std::vector<uint8_t> src = Bytes16({-1, -256, 255, 256, -32768, 32767, -257});
  std::vector<uint8_t> eight(7, 0xEE);
  EXPECT_EQ(engine::ConvertPCMBits(8, eight.data(), 16, src.data(), static_cast<int32_t>(src.size())), 7);
  EXPECT_EQ(eight, (std::vector<uint8_t>{128, 127, 128, 129, 0, 255, 127}));

  // Going 8 to 16 bits, the value is (byte-128)*256: 0 gives -32768, 255 gives 32512, and 129
  // gives 256.
  const std::vector<uint8_t> bytes{0, 255, 128, 129};
  std::vector<uint8_t> sixteen(8);
  EXPECT_EQ(engine::ConvertPCMBits(16, sixteen.data(), 8, bytes.data(), 4), 8);
  EXPECT_EQ(Samples16(sixteen), (std::vector<int16_t>{-32768, 32512, 0, 256}));

  // Equal widths copy the bytes unchanged.
  std::vector<uint8_t> copy(4);
  EXPECT_EQ(engine::ConvertPCMBits(8, copy.data(), 8, bytes.data(), 4), 4);
  EXPECT_EQ(copy, bytes);
}

TEST(MMPCMSupConvert, OddInputIsRefusedOrTruncatedToWholeSamples) {
  std::vector<uint8_t> out(8, 0xEE);
  const std::vector<uint8_t> src{1, 2, 3, 4, 5};
  // Five 16-bit source bytes hold two whole samples, so two bytes are written and out[2] keeps its
  // fill.
  EXPECT_EQ(engine::ConvertPCMBits(8, out.data(), 16, src.data(), 5), 2);  // the odd byte is not a sample
  EXPECT_EQ(out[2], 0xEE);
  // Widths other than 8 and 16 are not converted (a 4-bit source would have
  // no whole bytes per sample).
  EXPECT_EQ(engine::ConvertPCMBits(16, out.data(), 4, src.data(), 5), 0);
  EXPECT_EQ(engine::ConvertPCMBits(8, out.data(), 24, src.data(), 5), 0);
  // A negative size or a null destination writes nothing and returns 0.
  EXPECT_EQ(engine::ConvertPCMBits(16, out.data(), 8, src.data(), -1), 0);
  EXPECT_EQ(engine::ConvertPCMBits(16, nullptr, 8, src.data(), 5), 0);
}

TEST(MMPCMSupGain, UnityGainTouchesNothing) {
  const plat::WAVEFORMATEX f = Pcm(16, 2);
  std::vector<uint8_t> buf = Bytes16({32767, -32768, 20000, -1});
  const auto before = buf;
  // 16384 is unity gain. The false return means nothing clipped, and the buffer is left
  // byte-for-byte unchanged.
  EXPECT_FALSE(engine::ApplyPCMGain(&f, buf.data(), 8, 16384, 16384));
  EXPECT_EQ(buf, before);
  // Mono uses only the left gain.
  const plat::WAVEFORMATEX mono = Pcm(16, 1);
  // The right gain of 0 would silence the data if it were applied, so the unchanged buffer shows
  // mono ignores it.
  EXPECT_FALSE(engine::ApplyPCMGain(&mono, buf.data(), 8, 16384, 0));
  EXPECT_EQ(buf, before);
  plat::WAVEFORMATEX adpcm = f;
  adpcm.wFormatTag = plat::WAVE_FORMAT_ADPCM;
  // Zero gains on a non-PCM or null format still change nothing and report no clipping.
  EXPECT_FALSE(engine::ApplyPCMGain(&adpcm, buf.data(), 8, 0, 0));
  EXPECT_FALSE(engine::ApplyPCMGain(nullptr, buf.data(), 8, 0, 0));
  EXPECT_EQ(buf, before);
}

TEST(MMPCMSupGain, ScalesPerChannelAndReportsClipping) {
  const plat::WAVEFORMATEX f16 = Pcm(16, 1);
  std::vector<uint8_t> buf = Bytes16({20000, -20000, 100, -3});
  // A gain of 32768 doubles each sample. 20000 becomes 40000 and clamps to 32767, -20000 clamps to
  // -32768, and -3 becomes -6. The true return reports the clipping.
  EXPECT_TRUE(engine::ApplyPCMGain(&f16, buf.data(), 8, 32768, 16384));
  EXPECT_EQ(Samples16(buf), (std::vector<int16_t>{32767, -32768, 200, -6}));

  buf = Bytes16({100, -3});
  // A gain of 8192 halves each sample. -3×8192 is -24576, and shifted right by 14 that floors -1.5
  // down to -2.
  EXPECT_FALSE(engine::ApplyPCMGain(&f16, buf.data(), 4, 8192, 8192));
  EXPECT_EQ(Samples16(buf), (std::vector<int16_t>{50, -2}));  // arithmetic shift rounds down

  // A gain far above unity clips rather than wrapping the product.
  buf = Bytes16({30000, -30000});
  // A gain of 1<<20 is 64 times unity, so 30000 scales to 1,920,000 before clamping to 32767.
  EXPECT_TRUE(engine::ApplyPCMGain(&f16, buf.data(), 4, 1 << 20, 0));
  EXPECT_EQ(Samples16(buf), (std::vector<int16_t>{32767, -32768}));

  const plat::WAVEFORMATEX f8 = Pcm(8, 2);
  std::vector<uint8_t> b8{255, 255, 0, 0, 200, 60, 7};  // trailing byte: partial frame
  EXPECT_FALSE(engine::ApplyPCMGain(&f8, b8.data(), 7, 16384, 0));
  // In 8-bit stereo the right gain of 0 sets every right byte to 128, which is silence. The
  // trailing byte 7 is not a whole frame and stays as it was.
  EXPECT_EQ(b8, (std::vector<uint8_t>{255, 128, 0, 128, 200, 128, 7}));

  std::vector<uint8_t> loud{255, 0, 200};
  const plat::WAVEFORMATEX m8 = Pcm(8, 1);
  // 8-bit gain works on the distance from 128. 200 is +72, doubled to 144, clamped to 127, giving
  // 255. 0 is -128, doubled to -256, clamped to -128, giving 0.
  EXPECT_TRUE(engine::ApplyPCMGain(&m8, loud.data(), 3, 32768, 0));
  EXPECT_EQ(loud, (std::vector<uint8_t>{255, 0, 255}));
}

TEST(MMPCMSupClip, ClampsToTheSampleRanges) {
  EXPECT_EQ(engine::ClipToByteRange(200), 127);
  EXPECT_EQ(engine::ClipToByteRange(-200), -128);
  EXPECT_EQ(engine::ClipToByteRange(-5), -5);
  EXPECT_EQ(engine::ClipToWordRange(40000), 32767);
  EXPECT_EQ(engine::ClipToWordRange(-40000), -32768);
  EXPECT_EQ(engine::ClipToWordRange(-32768), -32768);
  EXPECT_EQ(engine::ClipToWordRange(12345), 12345);
}

// The found values are stored samples, not distances. A mono search writes the same value to both
// outputs.
TEST(MMPCMSupPeak, FindsTheFirstSampleFarthestFromSilence) {
  int16_t l = 1, r = 1;
  const plat::WAVEFORMATEX m16 = Pcm(16, 1);
  auto buf = Bytes16({100, -300, 300});
  engine::FindPeakSamples(&m16, buf.data(), 6, l, r);
  EXPECT_EQ(l, -300);
  EXPECT_EQ(r, -300);

  const plat::WAVEFORMATEX s8 = Pcm(8, 2);
  const std::vector<uint8_t> silence(10, 128);
  engine::FindPeakSamples(&s8, silence.data(), 10, l, r);
  // For 8-bit data the stored silence byte 128 is reported, not 0.
  EXPECT_EQ(l, 128);
  EXPECT_EQ(r, 128);

  // The right samples 140 and 100 lie 12 and 28 from silence, so 100 wins. The trailing 0 is never
  // read.
  const std::vector<uint8_t> b8{128, 128, 20, 140, 236, 100, 0};  // 0 is a partial frame
  engine::FindPeakSamples(&s8, b8.data(), 7, l, r);
  EXPECT_EQ(l, 20);  // |20-128| = |236-128|: the first wins
  EXPECT_EQ(r, 100);

  const plat::WAVEFORMATEX s16 = Pcm(16, 2);
  buf = Bytes16({5, -7, -32768, 3, 1000, 32767});
  engine::FindPeakSamples(&s16, buf.data(), 12, l, r);
  EXPECT_EQ(l, -32768);
  EXPECT_EQ(r, 32767);
  // Three bytes hold no 4-byte frame, so both outputs are reset to 0.
  engine::FindPeakSamples(&s16, buf.data(), 3, l, r);  // shorter than a frame
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 0);
}

// The distances agree with the samples FindPeakSamples finds, for each
// width and layout, full negative scale and a partial frame included.
TEST(MMPCMSupPeak, DistancesAreThoseOfThePeakSamples) {
  // The bytes are built low byte first. The 11 samples leave a partial frame for 2 and 4 channels,
  // and the sizes stepped over include odd ones.
  const std::vector<int16_t> words{5, -7, -32768, 3, 1000, 32767, -2, 9, 0, -32767, 77};
  std::vector<uint8_t> bytes16;
  for (const int16_t w : words) {
    bytes16.push_back(static_cast<uint8_t>(w & 0xFF));
    bytes16.push_back(static_cast<uint8_t>((w >> 8) & 0xFF));
  }
  const std::vector<uint8_t> bytes8{128, 128, 20, 140, 236, 100, 0, 255, 129, 127, 3};
  const struct {
    int bits, channels;
    const std::vector<uint8_t>* data;
  } cases[] = {{16, 1, &bytes16}, {16, 2, &bytes16}, {16, 4, &bytes16},
               {8, 1, &bytes8},   {8, 2, &bytes8},   {8, 4, &bytes8}};
  for (const auto& c : cases) {
    const plat::WAVEFORMATEX format = Pcm(c.bits, c.channels);
    // The distance of -32768 from silence is 32768, which does not fit in int16. This is why the
    // distances come back as int32.
    const int32_t silence = c.bits == 8 ? 128 : 0;
    for (int32_t size = 0; size <= static_cast<int32_t>(c.data->size()); ++size) {
      SCOPED_TRACE(testing::Message()
                   << c.bits << " bits, " << c.channels << " channels, " << size << " bytes");
      int16_t l = 0, r = 0;
      engine::FindPeakSamples(&format, c.data->data(), size, l, r);
      // Presetting -1 makes a call that writes nothing fail the comparison.
      int32_t left = -1, right = -1;
      engine::FindPeakDistances(&format, c.data->data(), size, left, right);
      EXPECT_EQ(left, std::abs(l - silence));
      EXPECT_EQ(right, std::abs(r - silence));
    }
  }
}

struct MinMaxResult {
  int16_t lf, ls, rf, rs;
  // The defaulted equality lets EXPECT_EQ compare all four outputs at once. PrintTo below gives
  // gtest a readable failure message.
  bool operator==(const MinMaxResult&) const = default;
};

void PrintTo(const MinMaxResult& m, std::ostream* os) {
  *os << "(" << m.lf << ", " << m.ls << " | " << m.rf << ", " << m.rs << ")";
}

MinMaxResult MinMax(const plat::WAVEFORMATEX& f, const std::vector<uint8_t>& buf, int32_t bytes) {
  // The outputs are preset to 1 so an output the call leaves unwritten shows up. Even a block
  // shorter than a frame overwrites them.
  MinMaxResult m{1, 1, 1, 1};
  engine::FindMinMaxOrdered(&f, buf.data(), bytes, m.lf, m.ls, m.rf, m.rs);
  return m;
}

TEST(MMPCMSupMinMax, KeepsTheOrderOfTheExtremes) {
  const plat::WAVEFORMATEX m16 = Pcm(16, 1);
  // The extreme that comes first in time comes first in the result. Here 500 comes before -200.
  EXPECT_EQ(MinMax(m16, Bytes16({0, 500, -200}), 6), (MinMaxResult{500, -200, 500, -200}));
  EXPECT_EQ(MinMax(m16, Bytes16({0, -200, 500}), 6), (MinMaxResult{-200, 500, -200, 500}));
  EXPECT_EQ(MinMax(m16, Bytes16({7}), 2), (MinMaxResult{7, 7, 7, 7}));  // one frame: minimum first
  EXPECT_EQ(MinMax(m16, Bytes16({7}), 1), (MinMaxResult{0, 0, 0, 0}));  // shorter than a frame
  // A block at negative full scale reports only values it holds.
  EXPECT_EQ(MinMax(m16, Bytes16({-32768, -32768}), 4), (MinMaxResult{-32768, -32768, -32768, -32768}));
  EXPECT_EQ(MinMax(m16, Bytes16({32767, 32767}), 4), (MinMaxResult{32767, 32767, 32767, 32767}));

  const plat::WAVEFORMATEX s16 = Pcm(16, 2);
  // Left holds 10, -10, 30, so -10 comes before 30. Right holds 0, 5, -5, so 5 comes before -5.
  EXPECT_EQ(MinMax(s16, Bytes16({10, 0, -10, 5, 30, -5}), 12), (MinMaxResult{-10, 30, 5, -5}));

  const plat::WAVEFORMATEX s8 = Pcm(8, 2);
  // The fifth byte is a partial stereo frame and is not scanned.
  EXPECT_EQ(MinMax(s8, {200, 10, 50, 250, 0}, 5), (MinMaxResult{200, 50, 10, 250}));
  EXPECT_EQ(MinMax(s8, {0, 255}, 2), (MinMaxResult{0, 0, 255, 255}));
  // A single byte holds no 8-bit stereo frame, so all four outputs are the silence value 128.
  EXPECT_EQ(MinMax(s8, {0}, 1), (MinMaxResult{128, 128, 128, 128}));
}

// The whole buffer is searched. The test comments name channel 1 as left and 2 as right. Slope 1
// finds rising crossings and 2 falling ones.
int32_t Crossing(const plat::WAVEFORMATEX& f, const std::vector<uint8_t>& buf, int32_t slope, int32_t level,
                 int32_t channel = 0) {
  return engine::FindLevelCrossing(&f, buf.data(), static_cast<int32_t>(buf.size()), channel, slope, level);
}

TEST(MMPCMSupCrossing, SixteenBitMono) {
  const plat::WAVEFORMATEX f = Pcm(16, 1);
  const auto rising = Bytes16({0, 1000, 5000, 9000});
  // 1000 lies below the threshold and 5000 reaches it, so the answer is the byte offset of the
  // third sample: 2×2=4.
  EXPECT_EQ(Crossing(f, rising, 1, 10), 4);  // T = 3270
  EXPECT_EQ(Crossing(f, rising, 2, 10), -1);
  EXPECT_EQ(Crossing(f, rising, 0, 10), -1);
  // A sample exactly at the threshold counts as a crossing, one below it does not.
  EXPECT_EQ(Crossing(f, Bytes16({0, 3270, 0}), 1, 10), 2);  // reaching the level counts
  EXPECT_EQ(Crossing(f, Bytes16({0, 3269, 0}), 1, 10), -1);
  const auto falling = Bytes16({0, -1000, -5000, -9000});
  EXPECT_EQ(Crossing(f, falling, 2, 10), 4);              // T = -3270
  EXPECT_EQ(Crossing(f, Bytes16({0, 5000}), 1, 10), -1);  // fewer than three samples
}

TEST(MMPCMSupCrossing, EightBitMonoAndStereo) {
  const plat::WAVEFORMATEX m = Pcm(8, 1);
  // T = 12 * 127 / 100 + 128 = 143 rising, -12 * 127 / 100 + 128 = 113 falling.
  EXPECT_EQ(Crossing(m, {128, 142, 143, 200}, 1, 12), 2);
  EXPECT_EQ(Crossing(m, {128, 114, 113, 0}, 2, 12), 2);
  EXPECT_EQ(Crossing(m, {128, 200}, 1, 12), -1);

  const plat::WAVEFORMATEX s = Pcm(8, 2);
  // Left crosses between frames 1 and 2, right between frames 0 and 1: right is found first.
  const std::vector<uint8_t> both{128, 128, 128, 200, 200, 200, 200, 200};
  // The stereo frames are (128,128), (128,200), (200,200). Right reaches 200 in frame 1, at byte
  // 1×2+1=3. Left reaches it only in frame 2, at byte 4.
  EXPECT_EQ(Crossing(s, both, 1, 12), 3);
  EXPECT_EQ(Crossing(s, both, 1, 12, 1), 4);  // left only
  EXPECT_EQ(Crossing(s, both, 1, 12, 2), 3);  // right only
  // Left rises in frame 1, at byte 2. Right stays at 128 throughout.
  EXPECT_EQ(Crossing(s, {128, 128, 200, 128, 200, 128, 200, 128}, 1, 12), 2);
}

TEST(MMPCMSupCrossing, SixteenBitStereoReportsWholeFrames) {
  const plat::WAVEFORMATEX f = Pcm(16, 2);
  // Left crosses only between frames 1 and 2; the right channel is loud throughout.
  const auto buf = Bytes16({0, 9000, 0, -9000, 9000, 9000, 9000, -9000});
  // Left rises in frame 2, and the result is that frame's starting byte, 2×4=8.
  EXPECT_EQ(Crossing(f, buf, 1, 10), 8);
  EXPECT_EQ(Crossing(f, buf, 2, 10), -1);
  // Right falls from 9000 to -9000 at frame 1, whose first byte is at offset 4.
  EXPECT_EQ(Crossing(f, buf, 2, 10, 2), 4);                     // right channel: falls between frames 0 and 1
  EXPECT_EQ(Crossing(f, Bytes16({0, 0, 9000, 0}), 1, 10), -1);  // two frames only
  // A null format yields -1.
  EXPECT_EQ(engine::FindLevelCrossing(nullptr, buf.data(), 16, 0, 1, 10), -1);
}

}  // namespace
