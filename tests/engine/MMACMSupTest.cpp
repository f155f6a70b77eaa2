// Format comparison, PCM proposals and block conversion through chains of streams.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "engine/MMACMSup.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/WaitCore.h"

namespace {

using plat::BYTE;
using plat::WAVEFORMATEX;

// Block align is channels times bytes per sample, and the average rate is the rate times that
// align. For 44100 Hz stereo 16-bit this gives an align of 4 and 176400 bytes per second, with no
// extra bytes.
WAVEFORMATEX PcmWfx(plat::DWORD rate, plat::WORD channels, plat::WORD bits) {
  plat::WORD align = static_cast<plat::WORD>(channels * bits / 8);
  return {plat::WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// IMA ADPCM with its samples-per-block word.
struct Ima {
  WAVEFORMATEX wfx;
  plat::WORD samples;
  // Samples per block are (align − 4·channels)·2/channels + 1. For 256-byte mono blocks this is
  // (256 − 4)·2 + 1 = 505, and for 512-byte stereo blocks it is (512 − 8)·2/2 + 1 = 505. The
  // average byte rate divides by that same 505; for 11025 Hz mono it is 11025·256/505 = 5588.
  explicit Ima(plat::DWORD rate, plat::WORD channels, plat::WORD align)
      : wfx{plat::WAVE_FORMAT_IMA_ADPCM, channels, rate, rate * align / 505, align, 4, 2},
        samples(static_cast<plat::WORD>((align - 4 * channels) * 2 / channels + 1)) {}
};

// A seeded generator gives the same bytes on every run, so a failing comparison repeats. Each byte
// is the low byte of one generator output.
std::vector<BYTE> Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<BYTE> v(n);
  for (BYTE& b : v) b = static_cast<BYTE>(rng());
  return v;
}

// Feeds `input` in the callers' pattern: up to `piece` bytes per call into the
// source buffer, output taken after each call, then the end flushed.
std::vector<BYTE> Drive(engine::TMMACMConversion* c, const std::vector<BYTE>& input, int32_t piece) {
  std::vector<BYTE> out;
  size_t offset = 0;
  // Appends only the unread part of the destination, DestRead up to DestLength, then marks it read
  // so the next call does not take it twice.
  auto take = [&] {
    auto* d = static_cast<BYTE*>(c->DestBuffer);
    out.insert(out.end(), d + c->DestRead, d + c->DestLength);
    c->DestRead = c->DestLength;
  };
  for (int guard = 0; offset < input.size(); ++guard) {
    // Each piece is capped by the conversion's SourceSize as well as by `piece`, so the copy never
    // writes past the source buffer.
    int32_t n =
        static_cast<int32_t>(std::min<size_t>({size_t(piece), size_t(c->SourceSize), input.size() - offset}));
    std::memcpy(c->SourceBuffer, input.data() + offset, n);
    offset += n;
    EXPECT_GE(engine::ACMConvertBlock(c, n), 0);
    take();
    // Stops the loop if the input somehow never runs out, rather than hanging the test.
    if (guard > 100000) break;
  }
  // ACMConvertEnd is called again while it reports more output, taking each result, with at most
  // 1000 calls.
  for (int guard = 0; guard < 1000 && engine::ACMConvertEnd(c, 0) > 0; ++guard) take();
  return out;
}

// The platform's direct conversion in one call, as the reference.
std::vector<BYTE> Direct(const WAVEFORMATEX* src, const WAVEFORMATEX* dst, const std::vector<BYTE>& input) {
  plat::HACMSTREAM has = nullptr;
  EXPECT_EQ(plat::acmStreamOpen(&has, nullptr, src, dst, nullptr, 0, 0, 0), 0u);
  plat::DWORD size = 0;
  // Asks the platform how large the destination must be for the whole input, so one buffer holds
  // the full result.
  EXPECT_EQ(plat::acmStreamSize(has, static_cast<plat::DWORD>(input.size()), &size, 0), 0u);
  std::vector<BYTE> in = input, out(size);
  plat::ACMSTREAMHEADER h{};
  h.cbStruct = sizeof h;
  h.pbSrc = in.data();
  h.cbSrcLength = static_cast<plat::DWORD>(in.size());
  h.pbDst = out.data();
  h.cbDstLength = size;
  EXPECT_EQ(plat::acmStreamPrepareHeader(has, &h, 0), 0u);
  // One call with the end flag converts and flushes everything. The output is then trimmed to the
  // bytes actually used.
  EXPECT_EQ(plat::acmStreamConvert(has, &h, plat::ACM_STREAMCONVERTF_END), 0u);
  out.resize(h.cbDstLengthUsed);
  plat::acmStreamUnprepareHeader(has, &h, 0);
  plat::acmStreamClose(has, 0);
  return out;
}

class MMACMSupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::RegisterAcmModule();
    engine::LoadACM();
    ASSERT_TRUE(engine::ACM().Loaded);
  }
  // The registration is redone after unloading because some tests replace MSACM32.DLL with their
  // own table of entries.
  void TearDown() override {
    engine::UnloadACM();
    plat::RegisterAcmModule();
  }
};

// `b` differs from `a` only in block align, average rate and extra size, so it must count as the
// same. `c` differs in rate. A null on either side also counts as not differing.
TEST_F(MMACMSupTest, FormatsDifferOnlyInTagBitsChannelsAndRate) {
  WAVEFORMATEX a = PcmWfx(44100, 2, 16), b = a;
  b.nBlockAlign = 7;
  b.nAvgBytesPerSec = 1;
  b.cbSize = 5;
  WAVEFORMATEX c = PcmWfx(48000, 2, 16);
  EXPECT_FALSE(engine::WaveFormatsDiffer(&a, nullptr));
  EXPECT_FALSE(engine::WaveFormatsDiffer(nullptr, &a));
  EXPECT_FALSE(engine::WaveFormatsDiffer(&a, &b));
  EXPECT_TRUE(engine::WaveFormatsDiffer(&a, &c));
}

// PCM input is copied byte for byte, even with an odd block align of 3. The A-law input should get
// 16-bit PCM at its own rate and channels.
TEST_F(MMACMSupTest, SuggestPcmCopiesPcmAndAsksTheManagerForOthers) {
  WAVEFORMATEX odd = PcmWfx(22050, 1, 8);
  odd.nBlockAlign = 3;
  WAVEFORMATEX out;
  engine::SuggestPCMFormat(&odd, out);
  EXPECT_EQ(std::memcmp(&out, &odd, sizeof out), 0);

  WAVEFORMATEX alaw{plat::WAVE_FORMAT_ALAW, 2, 8000, 16000, 2, 8, 0};
  engine::SuggestPCMFormat(&alaw, out);
  WAVEFORMATEX expected = PcmWfx(8000, 2, 16);
  EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0);

  WAVEFORMATEX mp3{0x0055, 2, 44100, 16000, 1, 0, 0};
  // The output is filled with 0xCC first, so the all-zero check proves the function cleared the
  // first 18 bytes when no codec handles tag 0x0055.
  std::memset(&out, 0xCC, sizeof out);
  engine::SuggestPCMFormat(&mp3, out);
  EXPECT_EQ(std::vector<BYTE>(reinterpret_cast<BYTE*>(&out), reinterpret_cast<BYTE*>(&out) + 18),
            std::vector<BYTE>(18, 0));

  // With the manager unloaded, a non-PCM source yields a zero tag.
  engine::UnloadACM();
  engine::SuggestPCMFormat(&alaw, out);
  EXPECT_EQ(out.wFormatTag, 0);
}

TEST_F(MMACMSupTest, CanConvertFormat) {
  WAVEFORMATEX mp3{0x0055, 2, 44100, 16000, 1, 0, 0};
  WAVEFORMATEX mulaw{plat::WAVE_FORMAT_MULAW, 1, 8000, 8000, 1, 8, 0};
  WAVEFORMATEX cd = PcmWfx(44100, 2, 16), low = PcmWfx(22050, 1, 8), phone = PcmWfx(8000, 1, 16);
  struct Case {
    const char* name;
    const WAVEFORMATEX *src, *dst;
    bool expected;
  } cases[] = {
      {"itself without a codec", &mp3, &mp3, true},
      {"mu-law to pcm", &mulaw, &phone, true},
      {"pcm rate and bits", &cd, &low, true},
      {"pcm to mu-law", &phone, &mulaw, false},
      {"no codec", &mp3, &cd, false},
      {"no destination", &cd, nullptr, false},
      {"no source", nullptr, &cd, false},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::CanConvertFormat(c.src, c.dst, true), c.expected) << c.name;
  // Once the manager is unloaded, even the mu-law to PCM case that passed above must fail.
  engine::UnloadACM();
  EXPECT_FALSE(engine::CanConvertFormat(&mulaw, &phone, true));
}

TEST_F(MMACMSupTest, CreateRoundsTheBlockAndOwnsASourceWhenNoneIsGiven) {
  Ima ima(11025, 1, 256);
  WAVEFORMATEX pcm = PcmWfx(11025, 1, 16);
  // A requested source size of 1000 with 256-byte IMA blocks is rounded down to three whole
  // blocks, giving 768. With no buffer passed, the conversion allocates and owns one.
  engine::TMMACMConversion* c = engine::CreateACMConversion(&ima.wfx, &pcm, nullptr, 1000, true);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->SourceSize, 768);
  EXPECT_TRUE(c->OwnsSource);
  ASSERT_EQ(c->Stages.size(), 1u);
  EXPECT_EQ(c->Stages[0]->SourceSize, 3072);
  EXPECT_EQ(c->SourceBuffer, c->Stages[0]->SourceBuffer);
  EXPECT_EQ(c->DestBuffer, c->Stages[0]->DestBuffer);
  // Freeing takes the pointer by reference and clears it. That is why a second free gets null.
  engine::FreeACMConversion(c);
  EXPECT_EQ(c, nullptr);
  engine::FreeACMConversion(c);  // nil is fine

  EXPECT_EQ(engine::CreateACMConversion(&pcm, &pcm, nullptr, 1000, true), nullptr);
  // A 100-byte request is smaller than one 256-byte block, so no size can be rounded to, and
  // creation fails. Identical formats and a zero block align also fail.
  EXPECT_EQ(engine::CreateACMConversion(&ima.wfx, &pcm, nullptr, 100, true), nullptr);  // not one block
  WAVEFORMATEX zero_align = pcm;
  zero_align.nBlockAlign = 0;
  EXPECT_EQ(engine::CreateACMConversion(&zero_align, &pcm, nullptr, 1000, true), nullptr);
}

TEST_F(MMACMSupTest, ConvertBlockTakesAtMostTheSourceSize) {
  WAVEFORMATEX src = PcmWfx(8000, 2, 16), dst = PcmWfx(8000, 1, 8);
  std::vector<BYTE> buffer(400);
  engine::TMMACMConversion* c = engine::CreateACMConversion(&src, &dst, buffer.data(), 400, true);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->SourceBuffer, buffer.data());
  // Source frames are 4 bytes and destination frames 1 byte. The request of 1000 is clipped to the
  // caller's 400 bytes, giving 100 frames and 100 output bytes.
  EXPECT_EQ(engine::ACMConvertBlock(c, 1000), 100);
  EXPECT_EQ(c->DestLength, 100);
  EXPECT_EQ(c->DestRead, 0);
  EXPECT_FALSE(c->SourceLeft);
  // A partial frame stays with the stage for the next call.
  EXPECT_EQ(engine::ACMConvertBlock(c, 6), 1);
  EXPECT_TRUE(c->SourceLeft);
  EXPECT_EQ(engine::ACMConvertBlock(c, 2), 1);
  EXPECT_FALSE(c->SourceLeft);
  EXPECT_EQ(engine::ACMConvertBlock(nullptr, 10), -1);
  EXPECT_FALSE(engine::ResetACMConversion(nullptr));
  engine::FreeACMConversion(c);
}

TEST_F(MMACMSupTest, CarriedBytesStayInsideTheCallersBuffer) {
  // Pieces that cut blocks: the carry must neither overwrite nor overrun the
  // caller's buffer, and nothing may be lost.
  Ima ima(11025, 2, 512);
  WAVEFORMATEX pcm = PcmWfx(11025, 2, 16);
  std::vector<BYTE> input = Noise(512 * 12, 4);
  // The buffer starts 32 bytes into a vector filled with 0x5A. The last 32 bytes lie beyond
  // buffer+768, so writes before or after the region show up as changed guard bytes.
  std::vector<BYTE> guarded(768 + 64, 0x5A);
  BYTE* buffer = guarded.data() + 32;
  engine::TMMACMConversion* c = engine::CreateACMConversion(&ima.wfx, &pcm, buffer, 1000, true);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->SourceSize, 512);
  // Pieces of 300 bytes cut across the 512-byte blocks, so every call must carry a partial block
  // forward. Yet the joined output must equal one direct conversion.
  EXPECT_EQ(Drive(c, input, 300), Direct(&ima.wfx, &pcm, input));
  for (size_t i = 0; i < 32; ++i) {
    EXPECT_EQ(guarded[i], 0x5A);
    EXPECT_EQ(guarded[guarded.size() - 1 - i], 0x5A);
  }
  engine::FreeACMConversion(c);
}

TEST_F(MMACMSupTest, ResetStartsTheStreamsAfresh) {
  WAVEFORMATEX src = PcmWfx(22050, 1, 16), dst = PcmWfx(44100, 1, 16);
  std::vector<BYTE> a = Noise(3000, 1), b = Noise(3000, 2);
  engine::TMMACMConversion* c = engine::CreateACMConversion(&src, &dst, nullptr, 1024, true);
  ASSERT_NE(c, nullptr);
  std::memcpy(c->SourceBuffer, a.data(), 1000);
  ASSERT_GE(engine::ACMConvertBlock(c, 1000), 0);
  // Mono 16-bit frames are 2 bytes, so 3 bytes convert one frame and carry one byte. The reset
  // must then drop that byte.
  ASSERT_GE(engine::ACMConvertBlock(c, 3), 0);  // leaves a carried byte
  EXPECT_TRUE(engine::ResetACMConversion(c));
  EXPECT_EQ(c->DestRead, c->DestLength);
  EXPECT_FALSE(c->SourceLeft);
  EXPECT_EQ(c->Stages[0]->Left, 0);
  // After the reset, converting fresh input must match a conversion that never saw `a`.
  EXPECT_EQ(Drive(c, b, 1000), Direct(&src, &dst, b));
  engine::FreeACMConversion(c);
}

// A manager whose streams change either the coding or the shape of the
// audio, never both in one hop, as codecs usually do.
bool ChangesTagAndShape(const WAVEFORMATEX* a, const WAVEFORMATEX* b) {
  // Only a change of tag together with a change of channels or rate counts. A change of bits alone
  // does not.
  return a->wFormatTag != b->wFormatTag &&
         (a->nChannels != b->nChannels || a->nSamplesPerSec != b->nSamplesPerSec);
}
plat::MMRESULT OneHopOpen(plat::HACMSTREAM* phas, plat::HACMDRIVER had, const WAVEFORMATEX* src,
                          const WAVEFORMATEX* dst, const plat::WAVEFILTER* f, plat::DWORD_PTR cb,
                          plat::DWORD_PTR inst, plat::DWORD flags) {
  // Refuses to open any stream that would change both coding and shape in one hop.
  if (src && dst && ChangesTagAndShape(src, dst)) return plat::ACMERR_NOTPOSSIBLE;
  return plat::acmStreamOpen(phas, had, src, dst, f, cb, inst, flags);
}
plat::MMRESULT OneHopSuggest(plat::HACMDRIVER had, const WAVEFORMATEX* src, WAVEFORMATEX* dst,
                             plat::DWORD size, plat::DWORD flags) {
  // For a non-PCM source, suggestions that fix channels or rate to values other than the source's
  // are refused.
  if (src->wFormatTag != plat::WAVE_FORMAT_PCM &&
      (((flags & plat::ACM_FORMATSUGGESTF_NCHANNELS) && dst->nChannels != src->nChannels) ||
       ((flags & plat::ACM_FORMATSUGGESTF_NSAMPLESPERSEC) && dst->nSamplesPerSec != src->nSamplesPerSec)))
    return plat::ACMERR_NOTPOSSIBLE;
  return plat::acmFormatSuggest(had, src, dst, size, flags);
}

TEST_F(MMACMSupTest, ConversionGoesThroughAnIntermediateFormatWhenItMust) {
  engine::UnloadACM();
  auto fp = [](auto f) { return reinterpret_cast<plat::FARPROC>(f); };
  // Only format suggestion and stream opening are wrapped. The other entries pass straight to the
  // platform.
  plat::RegisterBuiltinModule("MSACM32.DLL",
                              {{"acmGetVersion", fp(&plat::acmGetVersion)},
                               {"acmFormatSuggest", fp(&OneHopSuggest)},
                               {"acmStreamOpen", fp(&OneHopOpen)},
                               {"acmStreamClose", fp(&plat::acmStreamClose)},
                               {"acmStreamSize", fp(&plat::acmStreamSize)},
                               {"acmStreamConvert", fp(&plat::acmStreamConvert)},
                               {"acmStreamPrepareHeader", fp(&plat::acmStreamPrepareHeader)},
                               {"acmStreamUnprepareHeader", fp(&plat::acmStreamUnprepareHeader)}});
  engine::LoadACM();
  ASSERT_TRUE(engine::ACM().Loaded);
  Ima ima(11025, 1, 256);
  WAVEFORMATEX pcm = PcmWfx(44100, 2, 16);
  EXPECT_TRUE(engine::CanConvertFormat(&ima.wfx, &pcm, true));
  // IMA mono at 11025 Hz to PCM stereo at 44100 Hz changes tag and shape together. It therefore
  // needs two stages, the second reading the first's destination.
  engine::TMMACMConversion* c = engine::CreateACMConversion(&ima.wfx, &pcm, nullptr, 2048, true);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->Stages.size(), 2u);
  EXPECT_EQ(c->Stages[1]->SourceBuffer, c->Stages[0]->DestBuffer);
  std::vector<BYTE> input = Noise(256 * 30, 8);
  auto out = Drive(c, input, 1000);
  // `Direct` calls the platform's stream open itself, so the reference does the conversion in one
  // hop.
  EXPECT_EQ(out, Direct(&ima.wfx, &pcm, input));
  engine::FreeACMConversion(c);
}

// Takes the block and never reports it finished.
plat::MMRESULT NeverDoneConvert(plat::HACMSTREAM has, plat::ACMSTREAMHEADER* h, plat::DWORD flags) {
  const plat::MMRESULT r = plat::acmStreamConvert(has, h, flags);
  // The real conversion runs, but the done flag is cleared, so the caller keeps waiting.
  h->fdwStatus &= ~plat::ACMSTREAMHEADER_STATUSF_DONE;
  return r;
}

TEST_F(MMACMSupTest, AHeaderThatNeverFinishesFailsTheBlockAfterASecondOfTheClock) {
  engine::UnloadACM();
  auto fp = [](auto f) { return reinterpret_cast<plat::FARPROC>(f); };
  plat::RegisterBuiltinModule("MSACM32.DLL",
                              {{"acmGetVersion", fp(&plat::acmGetVersion)},
                               {"acmFormatSuggest", fp(&plat::acmFormatSuggest)},
                               {"acmStreamOpen", fp(&plat::acmStreamOpen)},
                               {"acmStreamClose", fp(&plat::acmStreamClose)},
                               {"acmStreamSize", fp(&plat::acmStreamSize)},
                               {"acmStreamConvert", fp(&NeverDoneConvert)},
                               {"acmStreamPrepareHeader", fp(&plat::acmStreamPrepareHeader)},
                               {"acmStreamUnprepareHeader", fp(&plat::acmStreamUnprepareHeader)}});
  engine::LoadACM();
  Ima ima(11025, 1, 256);
  WAVEFORMATEX pcm = PcmWfx(11025, 1, 16);
  engine::TMMACMConversion* c = engine::CreateACMConversion(&ima.wfx, &pcm, nullptr, 2048, true);
  ASSERT_NE(c, nullptr);
  plat::ScopedManualClock clock;
  const int64_t start = plat::ClockNowMicroseconds();
  std::atomic<bool> done{false};
  // The clock is manual, so a separate thread moves it 100 ms per turn. This lets the conversion's
  // wait on the clock run out.
  std::thread pusher([&] {
    while (!done) {
      plat::clock::AdvanceMs(100);
      std::this_thread::yield();
    }
    plat::waitcore::ThreadIdle();
  });
  const std::vector<BYTE> input = Noise(256 * 4, 3);
  std::memcpy(c->SourceBuffer, input.data(), input.size());
  EXPECT_EQ(engine::ACMConvertBlock(c, static_cast<int32_t>(input.size())), -1);
  done = true;
  pusher.join();
  // The block may fail only after at least one second of the manual clock has passed.
  EXPECT_GE(plat::ClockNowMicroseconds() - start, 1'000'000);
  engine::FreeACMConversion(c);
}

}  // namespace
