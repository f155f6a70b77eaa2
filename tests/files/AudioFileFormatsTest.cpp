// Files in the layouts other tools write, opened in one player: one format
// after another, samples in wider containers, and files the player cannot
// play, which are named for what they are and leave the open file alone.
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ADPCMFixtures.h"
#include "AudioFileFixture.h"
#include "MpegFixtures.h"
#include "engine/MMPeak.h"
#include "files/MMMPEG.h"
#include "platform/mm/AcmCodecs.h"

namespace filestest {
namespace {

constexpr int kToneRate = 44100;

void Put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void PutBytes(Bytes& b, int64_t v, int count) {
  for (int i = 0; i < count; ++i) b.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// The samples of the test: 1 kHz on the left, 440 Hz on the right.
std::vector<int16_t> Signal(int frames) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i)
    for (double hz : {1000.0, 440.0})
      s.push_back(static_cast<int16_t>(std::lround(14000 * std::sin(2 * M_PI * hz * i / kToneRate))));
  return s;
}

// A format chunk as writers lay it out: 16 bytes without extra bytes, else
// with cbSize and the extra bytes.
Bytes FormatChunk(int tag, int channels, int rate, int bits, int block_align, const Bytes& extra = {},
                  bool with_cb_size = false) {
  Bytes f;
  Put16(f, tag);
  Put16(f, channels);
  PutBytes(f, rate, 4);
  PutBytes(f, int64_t{rate} * block_align, 4);
  Put16(f, block_align);
  Put16(f, bits);
  if (with_cb_size || !extra.empty()) {
    Put16(f, static_cast<int>(extra.size()));
    f.insert(f.end(), extra.begin(), extra.end());
  }
  return f;
}

// The extensible format's extra bytes for a sub-format tag.
Bytes ExtensibleExtra(int valid_bits, int channels, int sub_tag) {
  Bytes e;
  Put16(e, valid_bits);
  PutBytes(e, channels == 2 ? 3 : 4, 4);
  Put16(e, sub_tag);
  e.insert(e.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  return e;
}

Bytes RiffImage(const char* form, const Bytes& fmt, const Bytes& data) {
  Bytes body = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  PutBytes(body, static_cast<int64_t>(fmt.size()), 4);
  body.insert(body.end(), fmt.begin(), fmt.end());
  body.insert(body.end(), {'d', 'a', 't', 'a'});
  PutBytes(body, static_cast<int64_t>(data.size()), 4);
  body.insert(body.end(), data.begin(), data.end());
  if (data.size() & 1) body.push_back(0);
  Bytes riff(form, form + 4);
  PutBytes(riff, static_cast<int64_t>(body.size()), 4);
  riff.insert(riff.end(), body.begin(), body.end());
  return riff;
}

// A RIFF WAVE image of the chunks given, each with its header and pad byte.
Bytes RiffChunks(const std::vector<std::pair<std::string, Bytes>>& chunks) {
  Bytes body = {'W', 'A', 'V', 'E'};
  for (const auto& [id, bytes] : chunks) {
    body.insert(body.end(), id.begin(), id.end());
    PutBytes(body, static_cast<int64_t>(bytes.size()), 4);
    body.insert(body.end(), bytes.begin(), bytes.end());
    if (bytes.size() & 1) body.push_back(0);
  }
  Bytes riff = {'R', 'I', 'F', 'F'};
  PutBytes(riff, static_cast<int64_t>(body.size()), 4);
  riff.insert(riff.end(), body.begin(), body.end());
  return riff;
}

// A Broadcast Wave "bext" chunk (version 1) with a coding history.
Bytes BextChunk() {
  Bytes b;
  auto text = [&b](const std::string& t, size_t size) {
    for (size_t i = 0; i < size; ++i) b.push_back(i < t.size() ? static_cast<uint8_t>(t[i]) : 0);
  };
  text("Room 2, left speaker", 256);
  text("Field recorder", 32);
  text("FR0123456789", 32);
  text("2026-03-01", 10);
  text("09:30:00", 8);
  PutBytes(b, 158760000, 8);  // time reference, in samples since midnight
  Put16(b, 1);
  text("", 64 + 190);  // UMID, reserved
  text("A=PCM,F=44100,W=16,M=stereo,T=recorder\r\n", 40);
  return b;
}

// ffmpeg's IMA ADPCM blocks: 1024 bytes for stereo, a 4-byte header per
// channel, then 8 frames at a time in 4 bytes per channel.
constexpr int kImaBlock = 1024, kImaFrames = 1017;

Bytes EncodeIma(const std::vector<int16_t>& stereo) {
  int predictor[2] = {0, 0}, index[2] = {0, 0};
  auto code = [&](int c, int sample) {
    int step = plat::acm::kImaStepTable[index[c]], diff = sample - predictor[c], nibble = 0;
    if (diff < 0) nibble = 8, diff = -diff;
    int delta = step >> 3;
    for (int bit = 4; bit > 0; bit >>= 1, step >>= 1)
      if (diff >= step) nibble |= bit, diff -= step, delta += step;
    predictor[c] = std::clamp(predictor[c] + (nibble & 8 ? -delta : delta), -32768, 32767);
    index[c] = std::clamp(index[c] + plat::acm::kImaIndexTable[nibble], 0, 88);
    return nibble;
  };
  const size_t frames = stereo.size() / 2;
  Bytes out;
  for (size_t start = 0; start + kImaFrames <= frames; start += kImaFrames) {
    for (int c = 0; c < 2; ++c) {
      predictor[c] = stereo[2 * start + c];
      Put16(out, predictor[c]);
      out.push_back(static_cast<uint8_t>(index[c]));
      out.push_back(0);
    }
    for (size_t group = start + 1; group < start + kImaFrames; group += 8)
      for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < 8; i += 2) {
          const int low = code(c, stereo[2 * (group + i) + c]);
          out.push_back(static_cast<uint8_t>(low | (code(c, stereo[2 * (group + i + 1) + c]) << 4)));
        }
  }
  return out;
}

void SetField32(Bytes& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each sample of `s` as `bytes` little-endian bytes of `value(sample)`.
template <typename F>
Bytes Samples(const std::vector<int16_t>& s, int bytes, F value) {
  Bytes b;
  for (int16_t v : s) PutBytes(b, value(v), bytes);
  return b;
}

// What the decoding library makes of an MP3 image, fed from memory, with
// every frame it holds (no gapless trimming, as the player plays it).
Bytes DecodeMp3(const Bytes& mp3) {
  int err = 0;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  EXPECT_NE(h, nullptr);
  if (!h) return {};
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_format_none(h);
  mpg123_format(h, kToneRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  Bytes out;
  if (mpg123_open_feed(h) == MPG123_OK) {
    std::vector<unsigned char> buffer(1 << 16);
    size_t got = 0;
    int result = mpg123_decode(h, mp3.data(), mp3.size(), buffer.data(), buffer.size(), &got);
    for (;;) {
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
      result = mpg123_decode(h, nullptr, 0, buffer.data(), buffer.size(), &got);
    }
  }
  mpg123_delete(h);
  return out;
}

class AudioFileFormatsTest : public AudioFileTest {
 protected:
  std::string Write(const std::string& name, const Bytes& image) {
    const std::string path = dir_.File(name);
    WriteBytes(path, image);
    return path;
  }
  // Opens `name` with a display behind the player that refuses what is not
  // PCM, as the page's displays do, then lets the player be read alone.
  void OpenBehindDisplay(TMMAudioFile& player, const std::string& name) {
    player.SetOutput(&display_);
    ASSERT_EQ(player.Output(), &display_);
    player.SetFileName(name);
    player.SetOutput(nullptr);
  }
  Bytes FirstBytes(TMMAudioFile& player, size_t n) {
    player.OpenChain(4096);
    player.StartChain();
    Bytes out = ReadAll(player, 4096, nullptr, n);
    player.StopChain();
    player.CloseChain();
    return out;
  }
  // The first 4096 bytes from `ms` on, seeked stopped or while playing.
  Bytes SeekAndRead(TMMAudioFile& player, int32_t ms, bool playing) {
    if (!playing) {
      player.SetPosition(ms);
      return FirstBytes(player, 4096);
    }
    player.OpenChain(4096);
    player.StartChain();
    ReadAll(player, 4096, nullptr, 8192);
    player.SetPosition(ms);
    Bytes out = ReadAll(player, 4096, nullptr, 4096);
    player.StopChain();
    player.CloseChain();
    return out;
  }

  engine::TMMPeakDetect display_{nullptr};
};

// Every ordered pair of a tour through all entries: each entry follows each
// other once.
std::vector<size_t> PairTour(size_t n) {
  std::vector<std::vector<size_t>> next(n);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      if (i != j) next[i].push_back(j);
  std::vector<size_t> stack{0}, tour;
  while (!stack.empty()) {
    const size_t v = stack.back();
    if (next[v].empty()) {
      tour.push_back(v);
      stack.pop_back();
    } else {
      stack.push_back(next[v].back());
      next[v].pop_back();
    }
  }
  std::reverse(tour.begin(), tour.end());
  return tour;
}

struct FormatRow {
  std::string name;
  std::string file;
  Bytes expected;  // the first second as the player gives it
};

// Whatever was open before, each file gives its first second exactly: the
// test's own samples where the format holds them, else a decode made
// outside the player (sox for the wave codings, the decoding library for MP3).
TEST_F(AudioFileFormatsTest, EachFormatPlaysExactlyAfterEveryOther) {
  const std::vector<int16_t> s = Signal(kToneRate * 6 / 5);
  const size_t second16 = size_t{kToneRate} * 4;
  const Bytes pcm16 = Samples(s, 2, [](int v) { return v; });
  const Bytes first16(pcm16.begin(), pcm16.begin() + static_cast<std::ptrdiff_t>(second16));
  std::vector<FormatRow> rows;
  auto wave = [&](const std::string& name, const Bytes& fmt, const Bytes& data, const Bytes& expected) {
    rows.push_back({name, Write(name + ".wav", RiffImage("RIFF", fmt, data)), expected});
  };
  const Bytes pcm8 = Samples(s, 1, [](int v) { return (v >> 8) + 128; });
  wave("pcm8", FormatChunk(1, 2, kToneRate, 8, 2), pcm8, Bytes(pcm8.begin(), pcm8.begin() + kToneRate * 2));
  wave("pcm16", FormatChunk(1, 2, kToneRate, 16, 4), pcm16, first16);
  wave("pcm24", FormatChunk(1, 2, kToneRate, 24, 6), Samples(s, 3, [](int v) { return v * 256; }), first16);
  wave("pcm32", FormatChunk(1, 2, kToneRate, 32, 8), Samples(s, 4, [](int v) { return v * 65536; }), first16);
  wave("float", FormatChunk(3, 2, kToneRate, 32, 8),
       Samples(s, 4,
               [](int v) {
                 const float f = static_cast<float>(v) / 32768.0f;
                 uint32_t u;
                 std::memcpy(&u, &f, 4);
                 return u;
               }),
       first16);
  wave("extensible", FormatChunk(0xFFFE, 2, kToneRate, 24, 6, ExtensibleExtra(24, 2, 1)),
       Samples(s, 3, [](int v) { return v * 256 + 0x21; }), first16);
  const std::string source = rows[1].file;
  for (const char* coding : {"a-law", "u-law", "ima-adpcm", "ms-adpcm"}) {
    const std::string coded = dir_.File(std::string(coding) + ".wav"), ref = coded + ".ref.wav";
    ASSERT_TRUE(Sox(source + " -e " + coding + " " + coded));
    ASSERT_TRUE(Sox(coded + " -e signed-integer -b 16 " + ref));
    const Bytes decoded = ReadWaveData(ref);
    ASSERT_GE(decoded.size(), second16) << coding;
    rows.push_back(
        {coding, coded, Bytes(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(second16))});
  }
  Mp3Spec spec;
  spec.seconds = 1.2;
  spec.right_hz = 440;
  const Bytes mp3 = EncodeMp3(spec);
  const Bytes decoded = DecodeMp3(mp3);
  ASSERT_GE(decoded.size(), second16);
  rows.push_back({"mp3", Write("tone.mp3", mp3), Bytes(decoded.begin(), decoded.begin() + second16)});

  TMMAudioFile player(nullptr);
  player.SetFadesOn(false);
  std::string before = "nothing";
  for (const size_t index : PairTour(rows.size())) {
    const FormatRow& row = rows[index];
    SCOPED_TRACE(before + " then " + row.name);
    before = row.name;
    try {
      OpenBehindDisplay(player, row.file);
    } catch (const vcl::Exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    ASSERT_EQ(player.FileName(), row.file);
    const Bytes out = FirstBytes(player, row.expected.size());
    ASSERT_EQ(out.size(), row.expected.size());
    const auto differ = std::mismatch(out.begin(), out.end(), row.expected.begin());
    EXPECT_EQ(differ.first, out.end()) << "first difference at byte " << (differ.first - out.begin());
  }
}

struct ContainerRow {
  const char* name;
  int tag, channels, bits, block_align;
  Bytes extra;
  int bytes;                   // each sample's stored bytes
  int64_t (*stored)(int16_t);  // the stored value of a sample
  int value_bits;              // the bits of that value, the sample at their top
};

// PCM in wider containers plays its samples at its true length: 24 bits in
// 4 bytes as arecord writes them (low-justified, tag 1), 20 bits in 3 bytes
// and 12 in 2 (left-justified), 24 valid bits in an extensible 32-bit
// container. 1.5 s of each; the first second must come out as the samples.
TEST_F(AudioFileFormatsTest, SamplesInWiderContainersPlayAtTheirTrueLength) {
  const ContainerRow rows[] = {
      {"arecord S24_LE stereo", 1, 2, 24, 8, {}, 4, [](int16_t v) { return int64_t{v} * 256 + 0x33; }, 24},
      {"arecord S24_LE mono", 1, 1, 24, 4, {}, 4, [](int16_t v) { return int64_t{v} * 256 + 0x7F; }, 24},
      {"20 bits in 3 bytes", 1, 2, 20, 6, {}, 3, [](int16_t v) { return (int64_t{v} * 16 + 5) * 16; }, 24},
      {"12 bits in 2 bytes", 1, 2, 12, 4, {}, 2, [](int16_t v) { return int64_t{v} / 16 * 16; }, 16},
      {"extensible 24 in 32", 0xFFFE, 2, 32, 8, ExtensibleExtra(24, 2, 1), 4,
       [](int16_t v) { return int64_t{v} * 65536 + 0x4200; }, 32},
      {"block align and byte rate 0", 1, 2, 16, 0, {}, 2, [](int16_t v) { return int64_t{v}; }, 16},
  };
  for (const ContainerRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<int16_t> samples;
    const std::vector<int16_t> stereo = Signal(kToneRate * 3 / 2);
    for (size_t i = 0; i < stereo.size(); i += 3 - row.channels) samples.push_back(stereo[i]);
    Bytes data;
    for (int16_t v : samples) PutBytes(data, row.stored(v), row.bytes);
    const std::string name = Write(
        "container.wav",
        RiffImage("RIFF", FormatChunk(row.tag, row.channels, kToneRate, row.bits, row.block_align, row.extra),
                  data));
    TMMAudioFile player(nullptr);
    player.SetFadesOn(false);
    OpenBehindDisplay(player, name);
    EXPECT_EQ(player.DataEnd(), 1500);
    // What a 16-bit sample of the stored value is: its top 16 bits.
    Bytes expected;
    for (size_t i = 0; i < size_t{kToneRate} * row.channels; ++i) {
      const int64_t stored = row.stored(samples[i]);
      Put16(expected, static_cast<int>(stored >> (row.value_bits - 16)));
    }
    const Bytes out = FirstBytes(player, expected.size());
    ASSERT_EQ(out.size(), expected.size());
    const auto differ = std::mismatch(out.begin(), out.end(), expected.begin());
    EXPECT_EQ(differ.first, out.end()) << "first difference at byte " << (differ.first - out.begin());
  }
}

// A file the player cannot play is refused with words that say what it is
// and what the player takes, and the file that was open stays open, in place
// and playing from where it was. A file without samples is one of them,
// whatever chunks follow its empty data chunk, and so is one cut inside its
// first block.
TEST_F(AudioFileFormatsTest, WhatCannotPlayIsNamedAndTheOpenFileStays) {
  const Bytes tone16 = Samples(Signal(kToneRate), 2, [](int v) { return v; });
  auto pcm = [&](int channels, int rate) {
    return RiffImage("RIFF", FormatChunk(1, channels, rate, 16, 2 * channels),
                     Bytes(tone16.begin(), tone16.begin() + channels * 2 * 800));
  };
  Bytes gsm_extra;
  Put16(gsm_extra, 320);
  // An id3 tag of 340 bytes and an INFO list, each behind an empty data chunk.
  Bytes id3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 2, 76};
  id3.resize(340, 0xFF);
  const Bytes info = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 2, 0, 0, 0, 'x', 0};
  // IMA ADPCM in blocks of 256 bytes, its data chunk cut inside the first
  // block and no "fact" chunk to count frames.
  Bytes ima_cut =
      RiffChunks({{"fmt ", FormatChunk(0x11, 1, 22050, 4, 256, {0xF9, 0x01})}, {"data", Bytes(512, 0)}});
  ima_cut.resize(292);
  Bytes guid_extra = ExtensibleExtra(16, 2, 0);
  for (size_t i = 0; i < 16; ++i) guid_extra[6 + i] = static_cast<uint8_t>(0x10 + i);
  struct Case {
    const char* file;
    Bytes image;
    std::string message;
  };
  const Case cases[] = {
      {"three.wav", pcm(3, kToneRate), "three.wav has 3 channels; the player plays 1, 2 or 4 channels."},
      {"five.wav", pcm(5, kToneRate), "five.wav has 5 channels; the player plays 1, 2 or 4 channels."},
      {"six.wav", pcm(6, kToneRate), "six.wav has 6 channels; the player plays 1, 2 or 4 channels."},
      {"eight.wav", pcm(8, kToneRate), "eight.wav has 8 channels; the player plays 1, 2 or 4 channels."},
      {"slow.wav", pcm(1, 2000),
       "slow.wav has a sample rate of 2000 Hz; the player plays rates from 4000 Hz up."},
      {"gsm.wav", RiffImage("RIFF", FormatChunk(0x31, 1, 8000, 0, 65, gsm_extra), Bytes(650, 0)),
       "gsm.wav holds GSM 6.10 audio, which the player cannot decode."},
      {"rf64.wav", RiffImage("RF64", FormatChunk(1, 2, kToneRate, 16, 4), Bytes(4000, 0)),
       "rf64.wav is an RF64 file, which the player cannot read."},
      {"rifx.wav", RiffImage("RIFX", FormatChunk(1, 2, kToneRate, 16, 4), Bytes(4000, 0)),
       "rifx.wav is a big-endian (RIFX) wave file, which the player cannot read."},
      {"odd.wav", RiffImage("RIFF", FormatChunk(1, 2, kToneRate, 16, 3), Bytes(3000, 0)),
       "odd.wav has 16-bit samples for 2 channels in blocks of 3 bytes, which fit no sample container."},
      {"wide.wav", RiffImage("RIFF", FormatChunk(1, 1, kToneRate, 16, 8), Bytes(8000, 0)),
       "wide.wav has 16-bit samples for 1 channel in blocks of 8 bytes, which fit no sample container."},
      {"gone.wav", {}, "was not found."},
      {"empty.wav", RiffImage("RIFF", FormatChunk(1, 2, kToneRate, 16, 4), {}),
       "empty.wav holds no samples."},
      {"cut.wav", ima_cut, "cut.wav holds no samples."},
      {"tagged.wav", RiffChunks({{"fmt ", FormatChunk(1, 2, kToneRate, 16, 4)}, {"data", {}}, {"id3 ", id3}}),
       "tagged.wav holds no samples."},
      {"listed.wav",
       RiffChunks({{"fmt ", FormatChunk(1, 2, kToneRate, 16, 4)}, {"data", {}}, {"LIST", info}}),
       "listed.wav holds no samples."},
      {"sub.wav",
       RiffImage("RIFF", FormatChunk(0xFFFE, 2, kToneRate, 16, 4, ExtensibleExtra(16, 2, 0x1234)),
                 Bytes(4000, 0)),
       "sub.wav holds format 0x1234 (extensible) audio, which the player cannot decode."},
      {"guid.wav", RiffImage("RIFF", FormatChunk(0xFFFE, 2, kToneRate, 16, 4, guid_extra), Bytes(4000, 0)),
       "guid.wav holds extensible sub-format {13121110-1514-1716-1819-1A1B1C1D1E1F} audio, which the player "
       "cannot decode."},
  };
  const std::string good = Write("good.wav", RiffImage("RIFF", FormatChunk(1, 2, kToneRate, 16, 4), tone16));
  TMMAudioFile player(nullptr);
  player.SetFadesOn(false);
  OpenBehindDisplay(player, good);
  player.SetPosition(250);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = c.image.empty() ? dir_.File(c.file) : Write(c.file, c.image);
    try {
      OpenBehindDisplay(player, name);
      ADD_FAILURE() << "opened";
    } catch (const files::EMMAudioError& e) {
      // A missing file is named with its folder, which may be what is wrong.
      EXPECT_EQ(std::string(e.what()), c.image.empty() ? name + " " + c.message : c.message);
    }
    EXPECT_EQ(player.FileName(), good);
    EXPECT_EQ(player.DataEnd(), 1000);
    EXPECT_EQ(player.GetPosition(), 250);
  }
  // Still in the chain and playing from where it was.
  const size_t from = size_t{kToneRate} / 4 * 4;
  const Bytes out = FirstBytes(player, 4096);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), tone16.begin() + static_cast<std::ptrdiff_t>(from)));
  // An empty name still closes it.
  player.SetFileName("");
  EXPECT_TRUE(player.IsEmpty());
}

// Frames whose headers are all `header` and whose bodies are zeros: what a
// frame sync search takes for a stream.
Bytes MpegLikeFrames(const Bytes& header, size_t frame_bytes, int frames) {
  Bytes b;
  for (int i = 0; i < frames; ++i) {
    b.insert(b.end(), header.begin(), header.end());
    b.resize(b.size() + frame_bytes - header.size(), 0);
  }
  return b;
}

void PutBigEndian(Bytes& b, uint32_t v, int count) {
  for (int i = count - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A big-endian wave file, 8 kHz mono 16-bit.
Bytes RifxImage(const Bytes& data) {
  const std::pair<uint32_t, int> fields[] = {{1, 2}, {1, 2}, {8000, 4}, {16000, 4}, {2, 2}, {16, 2}};
  Bytes fmt;
  for (const auto& [value, bytes] : fields) PutBigEndian(fmt, value, bytes);
  Bytes body = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  PutBigEndian(body, static_cast<uint32_t>(fmt.size()), 4);
  body.insert(body.end(), fmt.begin(), fmt.end());
  body.insert(body.end(), {'d', 'a', 't', 'a'});
  PutBigEndian(body, static_cast<uint32_t>(data.size()), 4);
  body.insert(body.end(), data.begin(), data.end());
  Bytes file = {'R', 'I', 'F', 'X'};
  PutBigEndian(file, static_cast<uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// An RF64 (or BW64) file, 24-bit stereo: its 32-bit sizes say -1, the "ds64"
// chunk holds the real ones.
Bytes Rf64Image(const char* form, const Bytes& data) {
  const Bytes fmt = FormatChunk(1, 2, kToneRate, 24, 6);
  const size_t size = 4 + (8 + 28) + (8 + fmt.size()) + (8 + data.size());
  Bytes file(form, form + 4);
  PutBytes(file, 0xFFFFFFFF, 4);
  file.insert(file.end(), {'W', 'A', 'V', 'E', 'd', 's', '6', '4'});
  PutBytes(file, 28, 4);
  PutBytes(file, static_cast<int64_t>(size), 8);
  PutBytes(file, static_cast<int64_t>(data.size()), 8);
  PutBytes(file, static_cast<int64_t>(data.size() / 6), 8);
  PutBytes(file, 0, 4);
  file.insert(file.end(), {'f', 'm', 't', ' '});
  PutBytes(file, static_cast<int64_t>(fmt.size()), 4);
  file.insert(file.end(), fmt.begin(), fmt.end());
  file.insert(file.end(), {'d', 'a', 't', 'a'});
  PutBytes(file, 0xFFFFFFFF, 4);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// A Wave64 file, 16-bit stereo: chunks named by GUID, with 64-bit sizes that
// count their 24-byte header, each starting on 8 bytes.
Bytes Wave64Image(const Bytes& data) {
  auto guid = [](const char* id) {
    Bytes g(id, id + 4);
    g.insert(g.end(), {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A});
    return g;
  };
  auto chunk = [](Bytes id, const Bytes& body) {
    PutBytes(id, static_cast<int64_t>(24 + body.size()), 8);
    id.insert(id.end(), body.begin(), body.end());
    id.resize((id.size() + 7) / 8 * 8, 0);
    return id;
  };
  Bytes body = guid("wave");
  for (const Bytes& c : {chunk(guid("fmt "), FormatChunk(1, 2, kToneRate, 16, 4)), chunk(guid("data"), data)})
    body.insert(body.end(), c.begin(), c.end());
  Bytes file = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
  PutBytes(file, static_cast<int64_t>(24 + body.size()), 8);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// A file of the RIFF family is a wave file or nothing: where the player
// cannot read its kind, it is refused by that kind, however much its samples
// look like MPEG frames (layer III at 128 kbit/s, layer I at 288 kbit/s,
// both 44.1 kHz), and the MPEG probe never takes it. So is a wave file a
// tagger put an ID3v2 tag in front of.
TEST_F(AudioFileFormatsTest, WaveFilesOfKindsThePlayerCannotReadAreNeverPlayedAsMpeg) {
  const Bytes layer3 = MpegLikeFrames({0xFF, 0xFB, 0x90, 0x64}, 417, 8);
  const Bytes layer1 = MpegLikeFrames({0xFF, 0xFF, 0x90, 0xC0}, 312, 8);
  Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 1, 0};  // 128 bytes of tag
  tagged.resize(10 + 128, 0);
  const Bytes wave = RiffImage("RIFF", FormatChunk(1, 2, kToneRate, 16, 4), layer3);
  tagged.insert(tagged.end(), wave.begin(), wave.end());
  struct Case {
    const char* file;
    Bytes image;
    std::string message;
  };
  const Case cases[] = {
      {"rifx.wav", RifxImage(layer3),
       "rifx.wav is a big-endian (RIFX) wave file, which the player cannot read."},
      {"rf64.wav", Rf64Image("RF64", layer1), "rf64.wav is an RF64 file, which the player cannot read."},
      {"bw64.wav", Rf64Image("BW64", layer3), "bw64.wav is a BW64 file, which the player cannot read."},
      {"take.w64", Wave64Image(layer3), "take.w64 is a Wave64 file, which the player cannot read."},
      {"take.wav", Wave64Image(layer1), "take.wav is a Wave64 file, which the player cannot read."},
      {"tagged.wav", tagged, "tagged.wav is a wave file behind an ID3v2 tag, which the player cannot read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = Write(c.file, c.image);
    EXPECT_FALSE(files::IsMpegFile(name));
    TMMAudioFile player(nullptr);
    try {
      OpenBehindDisplay(player, name);
      ADD_FAILURE() << "opened as file type " << static_cast<int>(player.GetFileType()) << " at "
                    << player.GetSampleRate() << " Hz";
    } catch (const files::EMMAudioError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_TRUE(player.IsEmpty());
  }
}

// A wave file's content decides, whatever its name: a Broadcast Wave file
// (with its "bext" chunk) opens as .bwf, .wave, .tmp and misnamed .mp3,
// after another file, and plays its samples at its length.
TEST_F(AudioFileFormatsTest, WaveFilesOpenByTheirContentUnderAnyName) {
  const std::vector<int16_t> s = Signal(kToneRate / 2);
  const Bytes pcm16 = Samples(s, 2, [](int v) { return v; });
  const Bytes bwf =
      RiffChunks({{"bext", BextChunk()}, {"fmt ", FormatChunk(1, 2, kToneRate, 16, 4)}, {"data", pcm16}});
  const std::string other =
      Write("other.wav", RiffImage("RIFF", FormatChunk(1, 1, 8000, 16, 2), Bytes(1600, 0)));
  TMMAudioFile player(nullptr);
  player.SetFadesOn(false);
  for (const char* name : {"take.bwf", "take.wave", "take.BWF", "take.tmp", "take.mp3", "take"}) {
    SCOPED_TRACE(name);
    OpenBehindDisplay(player, other);
    const std::string file = Write(name, bwf);
    try {
      OpenBehindDisplay(player, file);
    } catch (const vcl::Exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_EQ(player.FileName(), file);
    EXPECT_EQ(player.GetFileType(), files::ftWave);
    EXPECT_EQ(player.DataEnd(), 500);
    EXPECT_EQ(FirstBytes(player, pcm16.size()), pcm16);
  }
}

// An MP3 with a megabyte of zeros or 70 KB of random bytes in its middle,
// opened while another file is open: its length is the stream's without the
// gap, and it plays to the end of it.
TEST_F(AudioFileFormatsTest, AGappedMp3OpensAfterAnotherFileAtItsWholeLength) {
  Mp3Spec spec;
  spec.seconds = 6;
  const Bytes mp3 = EncodeMp3(spec);
  const size_t middle = mp3.size() / 2 / 417 * 417;  // 128 kbit/s: frames of 417 and 418 bytes
  size_t at = 0;
  while (at + 417 <= middle) at += 417 + ((mp3[at + 2] >> 1) & 1);
  const std::string clean = Write("clean.mp3", mp3);
  const std::string other =
      Write("other.wav", RiffImage("RIFF", FormatChunk(1, 1, 8000, 16, 2), Bytes(1600, 0)));
  TMMAudioFile player(nullptr);
  player.SetFadesOn(false);
  OpenBehindDisplay(player, clean);
  const int32_t length = player.DataEnd();
  const size_t whole = FirstBytes(player, SIZE_MAX).size();
  std::mt19937 random(66);
  Bytes noise(70000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  for (const Bytes& gap : {Bytes(1 << 20, 0), noise}) {
    SCOPED_TRACE(gap.size());
    Bytes gapped = mp3;
    gapped.insert(gapped.begin() + static_cast<std::ptrdiff_t>(at), gap.begin(), gap.end());
    const std::string file = Write("gapped.mp3", gapped);
    OpenBehindDisplay(player, other);
    OpenBehindDisplay(player, file);
    ASSERT_EQ(player.FileName(), file);
    EXPECT_EQ(player.DataEnd(), length);
    EXPECT_EQ(FirstBytes(player, SIZE_MAX).size(), whole);
  }
}

// Files above the devices' rates play converted to a half or a quarter of
// their rate. After a seek, stopped or while playing, the sound from the
// place on is the whole run's from there, within 2 LSB: the rate changer is
// primed with the input before the place and does not start cold.
TEST_F(AudioFileFormatsTest, SeeksAboveTheDevicesRatesPlayAsTheWholeRun) {
  for (const int rate : {192000, 176400, 384000}) {
    SCOPED_TRACE(rate);
    const int frames = rate * 2;
    Bytes data;
    for (int i = 0; i < frames; ++i)
      for (double hz : {1000.0, 13000.0}) {
        const double t = static_cast<double>(i) / rate;
        Put16(data, static_cast<int>(std::lround(9000 * std::sin(2 * M_PI * hz * t) +
                                                 6000 * std::sin(2 * M_PI * 37000.0 * t + hz))));
      }
    const std::string file = Write("high.wav", RiffImage("RIFF", FormatChunk(1, 2, rate, 16, 4), data));
    TMMAudioFile player(nullptr);
    player.SetFadesOn(false);
    OpenBehindDisplay(player, file);
    const Bytes whole = FirstBytes(player, SIZE_MAX);
    const int out_rate = rate > 200000 ? rate / 4 : rate / 2;
    ASSERT_NEAR(static_cast<double>(whole.size()), 2.0 * out_rate * 4, 4.0 * 64);
    for (int i = 0; i < 10; ++i) {
      const int32_t ms = 37 + i * 181;
      const bool playing = i % 2 == 1;
      SCOPED_TRACE(testing::Message() << ms << " ms" << (playing ? ", while playing" : ""));
      const int64_t at = (int64_t{ms} * rate + 500) / 1000 / (rate / out_rate) * (rate / out_rate);
      const size_t from = static_cast<size_t>(at / (rate / out_rate)) * 4;
      const Bytes out = SeekAndRead(player, ms, playing);
      ASSERT_EQ(out.size(), 4096u);
      int worst = 0;
      for (size_t k = 0; k < out.size() / 2; ++k)
        worst = std::max(worst, std::abs(At(out, k) - At(whole, from / 2 + k)));
      EXPECT_LE(worst, 2);
    }
  }
}

// The same high-rate samples under each header the player reads them in:
// plain PCM, extensible PCM of 16 and 24 bits, and floats plain and
// extensible. Converted to half the rate, every seek plays from the place
// on as the whole run has it there, whatever the header. The rate changer
// works in blocks counted from where its input began, so a primed run may
// round a few samples the other way: one LSB, never more.
TEST_F(AudioFileFormatsTest, SeeksAboveTheDevicesRatesMatchTheWholeRunUnderEveryHeader) {
  constexpr int kRate = 192000, kOutRate = kRate / 2, kFrames = kRate * 2;
  struct Row {
    const char* name;
    int tag, bits, bytes;
    Bytes extra;
  };
  const Row rows[] = {
      {"plain 24-bit PCM", 1, 24, 3, {}},
      {"extensible 16-bit PCM", 0xFFFE, 16, 2, ExtensibleExtra(16, 2, 1)},
      {"extensible 24-bit PCM", 0xFFFE, 24, 3, ExtensibleExtra(24, 2, 1)},
      {"plain float", 3, 32, 4, {}},
      {"extensible float", 0xFFFE, 32, 4, ExtensibleExtra(32, 2, 3)},
  };
  // Two tones in the band and one above what the output rate carries, on
  // noise, so that a cold rate changer shows in every output sample.
  std::mt19937 random(192);
  std::uniform_real_distribution<double> noise(-0.02, 0.02);
  std::vector<double> signal;
  for (int i = 0; i < kFrames; ++i)
    for (double hz : {1000.0, 13000.0}) {
      const double t = static_cast<double>(i) / kRate;
      signal.push_back(0.3 * std::sin(2 * M_PI * hz * t) + 0.2 * std::sin(2 * M_PI * 37000.0 * t + hz) +
                       noise(random));
    }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes data;
    for (double v : signal) {
      if (row.bits == 32) {
        const float f = static_cast<float>(v);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        PutBytes(data, u, 4);
      } else {
        PutBytes(data, std::lround(v * (1 << (row.bits - 1))), row.bytes);
      }
    }
    const std::string file =
        Write("high.wav",
              RiffImage("RIFF", FormatChunk(row.tag, 2, kRate, row.bits, 2 * row.bytes, row.extra), data));
    TMMAudioFile player(nullptr);
    player.SetFadesOn(false);
    OpenBehindDisplay(player, file);
    const Bytes whole = FirstBytes(player, SIZE_MAX);
    ASSERT_NEAR(static_cast<double>(whole.size()), 2.0 * kOutRate * 4, 4.0 * 64);
    for (int i = 0; i < 10; ++i) {
      const int32_t ms = 37 + i * 181;
      const bool playing = i % 2 == 1;
      SCOPED_TRACE(testing::Message() << ms << " ms" << (playing ? ", while playing" : ""));
      const int64_t at = (int64_t{ms} * kRate + 500) / 1000 / 2;  // in output frames
      const Bytes out = SeekAndRead(player, ms, playing);
      ASSERT_EQ(out.size(), 4096u);
      int worst = 0, differing = 0;
      for (size_t k = 0; k < out.size() / 2; ++k) {
        const int d = std::abs(At(out, k) - At(whole, static_cast<size_t>(at) * 2 + k));
        worst = std::max(worst, d);
        differing += d != 0;
      }
      EXPECT_LE(worst, 1) << differing << " of " << out.size() / 2 << " samples differ";
    }
  }
}

// IMA and MS ADPCM files with the headers ffmpeg writes: byte rate 16000,
// 1024-byte blocks, a "fact" count and a LIST chunk. Their length is that
// of their blocks, as sox gives it, and every seek plays from the start of
// the block that holds the time, exactly as sox's whole decode has it from
// there.
TEST_F(AudioFileFormatsTest, AdpcmLengthsAndSeeksComeFromTheBlocks) {
  struct Row {
    std::string name;
    Bytes image;
    int rate, channels, frames_per_block;
  };
  std::vector<Row> rows;
  Bytes list = {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 14, 0, 0, 0};
  for (char c : std::string("Lavf59.27.100")) list.push_back(static_cast<uint8_t>(c));
  list.push_back(0);
  {
    // 4 s of IMA ADPCM stereo at 44.1 kHz: 174 blocks of 1017 frames.
    const Bytes data = EncodeIma(Signal(174 * kImaFrames));
    ASSERT_EQ(data.size(), size_t{174} * kImaBlock);
    Bytes extra;
    Put16(extra, kImaFrames);
    Bytes fmt = FormatChunk(0x11, 2, kToneRate, 4, kImaBlock, extra);
    SetField32(fmt, 8, 16000);
    Bytes fact;
    PutBytes(fact, 174 * kImaFrames, 4);
    rows.push_back({"ima", RiffChunks({{"fmt ", fmt}, {"fact", fact}, {"LIST", list}, {"data", data}}),
                    kToneRate, 2, kImaFrames});
  }
  {
    // 12 s of MS ADPCM mono at 8 kHz in ffmpeg's 1024-byte blocks of 2036
    // frames: the blocks sox codes at 44.1 kHz, the header saying 8 kHz.
    const std::string tone = dir_.File("tone.wav"), coded = dir_.File("coded.wav");
    ASSERT_TRUE(Sox("-n -r 44100 -c 1 -b 16 " + tone + " synth 2.2 sine 1650 vol 0.5"));
    ASSERT_TRUE(Sox(tone + " -e ms-adpcm " + coded));
    const WaveImage sox_image = ReadWaveImage(coded);
    ASSERT_EQ(sox_image.format.size(), 18u + 32);
    ASSERT_EQ(sox_image.fmt()->nBlockAlign, 1024);
    Bytes fmt = sox_image.format;
    SetField32(fmt, 4, 8000);
    SetField32(fmt, 8, 16000);
    const int block = 1024, frames = fmt[18] | (fmt[19] << 8);
    ASSERT_EQ(frames, 2036);
    const size_t blocks = sox_image.data.size() / block;
    Bytes fact;
    PutBytes(fact, static_cast<int64_t>(blocks) * frames, 4);
    rows.push_back(
        {"ms-adpcm",
         RiffChunks({{"fmt ", fmt},
                     {"fact", fact},
                     {"LIST", list},
                     {"data", Bytes(sox_image.data.begin(),
                                    sox_image.data.begin() + static_cast<std::ptrdiff_t>(blocks * block))}}),
         8000, 1, frames});
  }
  TMMAudioFile player(nullptr);
  player.SetFadesOn(false);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = Write(row.name + ".wav", row.image), ref = file + ".ref.wav";
    ASSERT_TRUE(Sox(file + " -e signed-integer -b 16 " + ref));
    const Bytes whole = ReadWaveData(ref);
    const int frame_bytes = 2 * row.channels;
    const int64_t frames = static_cast<int64_t>(whole.size()) / frame_bytes;
    OpenBehindDisplay(player, file);
    ASSERT_EQ(player.FileName(), file);
    EXPECT_EQ(player.DataEnd(), (frames * 1000 + row.rate / 2) / row.rate);
    const int64_t length_ms = frames * 1000 / row.rate;
    for (int i = 0; i < 10; ++i) {
      const int32_t ms = static_cast<int32_t>(length_ms * (i * 97 % 100) / 100);
      SCOPED_TRACE(ms);
      player.SetPosition(ms);
      const int64_t frame = int64_t{ms} * row.rate / 1000;
      const int64_t from = frame / row.frames_per_block * row.frames_per_block;
      const size_t n = std::min<size_t>(8192, whole.size() - static_cast<size_t>(from * frame_bytes));
      const Bytes out = FirstBytes(player, n);
      ASSERT_EQ(out.size(), n);
      const auto at = whole.begin() + static_cast<std::ptrdiff_t>(from * frame_bytes);
      const auto differ = std::mismatch(out.begin(), out.end(), at);
      EXPECT_EQ(differ.first, out.end()) << "first difference at byte " << (differ.first - out.begin());
    }
  }
}

}  // namespace
}  // namespace filestest
