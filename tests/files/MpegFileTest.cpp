// MPEG audio through the decoder module: stream information, positions in
// frames, channel modes, ID3v1 tags, what is refused as MPEG, the looping
// player class and the loader's failure paths; layer I and II at the lower
// rates, free-format streams, streams whose rate changes, seeks that decode
// exactly as the whole run, and files taken by their content whatever their
// name. Every stream is made by the test itself, and decoded output is
// compared with the decoding library's own straight run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/MMWaveHdr.h"
#include "files/MMAudioFile.h"
#include "files/MMMPEG.h"
#include "modules/mmmpeg32/MpegProbe.h"
#include "platform/kernel/Resources.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/VclThread.h"
#include "resources/ProgramResources.h"
#include "support/TempDir.h"
#include "tests/files/MpegFixtures.h"
#include "tests/files/PlayerClasses.h"
#include "tests/files/WaveFixtures.h"

namespace filestest {

using namespace files;

namespace {

// All decoded bytes of an opened decoder, read in pieces of `chunk`.
std::vector<int16_t> DecodeAll(TMMMpeg& mpeg, int32_t chunk = 10000) {
  std::vector<int16_t> out;
  std::vector<int16_t> buffer(static_cast<size_t>(chunk / 2));
  for (;;) {
    const int32_t n = mpeg.ReadData(buffer.data(), chunk);
    out.insert(out.end(), buffer.begin(), buffer.begin() + n / 2);
    if (n < chunk) break;
  }
  return out;
}

// The tone's frequency from the upward zero crossings of one channel over
// half a second, past the encoder's delay and before its padding.
double ToneHz(const std::vector<int16_t>& pcm, int channels, int channel, int rate) {
  int crossings = 0;
  size_t first = 0, last = 0;
  const size_t end =
      std::min(pcm.size(), static_cast<size_t>(channels) * (2000 + static_cast<size_t>(rate) / 2));
  for (size_t i = static_cast<size_t>(channel) + static_cast<size_t>(channels) * 2000; i + channels < end;
       i += static_cast<size_t>(channels)) {
    if (pcm[i] < 0 && pcm[i + static_cast<size_t>(channels)] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * static_cast<double>(rate) / (static_cast<double>(last - first) / channels);
}

double Rms(const std::vector<int16_t>& pcm, int channels, int channel) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = static_cast<size_t>(channel); i < pcm.size(); i += static_cast<size_t>(channels), ++n)
    sum += static_cast<double>(pcm[i]) * pcm[i];
  return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

// A 440 Hz tone in MPEG-2.5 layer III, mono at 8 kHz: frames of 576 samples.
Mp3Spec Mono8k(int kbps, double seconds) {
  Mp3Spec spec;
  spec.rate = 8000;
  spec.channels = 1;
  spec.kbps = kbps;
  spec.seconds = seconds;
  spec.left_hz = 440;
  return spec;
}

// A 440 Hz tone (1500 Hz on the right) in layer III.
Mp3Spec Mp3Tone(int rate, int channels, int kbps, double seconds) {
  Mp3Spec spec = Mono8k(kbps, seconds);
  spec.rate = rate;
  spec.channels = channels;
  spec.right_hz = 1500;
  return spec;
}

Mp3Spec VariableRate(Mp3Spec spec) {
  spec.vbr = true;
  return spec;
}

Mp3Spec WithCrc(Mp3Spec spec) {
  spec.crc = true;
  return spec;
}

class MpegFile : public ::testing::Test {
 protected:
  std::string Make(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir_.File(name);
    WriteBytes(path, bytes);
    return path;
  }
  testsupport::TempDir dir_;
};

TEST_F(MpegFile, StreamInformationAndDecodedLengthPerFormat) {
  struct Case {
    int rate, channels, kbps;
    TMpegVersion version;
    TSampleMode mode;
    int spf;  // samples per frame
    int32_t frame_bytes;
  };
  const Case cases[] = {
      {44100, 2, 128, v1, smJointStereo, 1152, 4608},
      {48000, 2, 160, v1, smJointStereo, 1152, 4608},
      {44100, 1, 64, v1, smSingleChannel, 1152, 2304},
      {22050, 2, 64, v2LSF, smJointStereo, 576, 2304},  // MPEG-2 reports MPEG-2
      {16000, 1, 32, v2LSF, smSingleChannel, 576, 1152},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Mp3Spec spec;
    spec.rate = c.rate;
    spec.channels = c.channels;
    spec.kbps = c.kbps;
    const std::string path = Make("tone.mp3", EncodeMp3(spec));
    TMMMpeg mpeg;
    mpeg.SetFileName(path);
    EXPECT_EQ(mpeg.FileName(), path);
    EXPECT_EQ(mpeg.Version(), c.version);
    EXPECT_EQ(mpeg.Layer(), 3);
    EXPECT_EQ(mpeg.Mode(), c.mode);
    EXPECT_EQ(mpeg.SampleRate(), c.rate);
    EXPECT_EQ(mpeg.BitRate(), c.kbps);
    EXPECT_NEAR(mpeg.FrameTime(), 1000.0 * c.spf / c.rate, 1e-6);
    EXPECT_EQ(mpeg.FrameBytes(), c.frame_bytes);
    // The input with the encoder's and the decoder's delay (576 + 529
    // samples) in whole frames; the info frame is not counted.
    const int frames = (c.rate + 1105 + c.spf - 1) / c.spf;
    EXPECT_EQ(mpeg.Frames(), frames);
    EXPECT_NEAR(mpeg.Time(), frames * mpeg.FrameTime(), 1.0);
    ASSERT_NE(mpeg.PCMFormat(), nullptr);
    EXPECT_EQ(mpeg.PCMFormat()->nChannels, c.channels);
    EXPECT_EQ(static_cast<int>(mpeg.PCMFormat()->nSamplesPerSec), c.rate);

    mpeg.Open();
    const std::vector<int16_t> pcm = DecodeAll(mpeg);
    EXPECT_TRUE(mpeg.Done());
    EXPECT_EQ(pcm.size(), static_cast<size_t>(frames * c.spf * c.channels));
    EXPECT_NEAR(ToneHz(pcm, c.channels, 0, c.rate), 1000.0, 2.0);
  }
}

TEST_F(MpegFile, AnEmptyDecoderReportsNothing) {
  TMMMpeg mpeg;
  EXPECT_TRUE(mpeg.IsEmpty());
  EXPECT_EQ(mpeg.Version(), v1);
  EXPECT_EQ(mpeg.Layer(), 0);
  EXPECT_EQ(mpeg.FrameBytes(), 0);
  EXPECT_EQ(mpeg.PCMFormat(), nullptr);
  EXPECT_EQ(mpeg.Time(), 0);
  TMMTagInfo tag;
  EXPECT_FALSE(mpeg.ReadTagInfo(tag));
  mpeg.SetExactposition(true);
  EXPECT_TRUE(mpeg.Exactposition());
}

TEST_F(MpegFile, PositionsCountWholeFramesAndSeekingLandsOnTheFrame) {
  const std::string path = Make("tone.mp3", EncodeMp3({}));
  TMMMpeg mpeg;
  mpeg.SetFileName(path);
  mpeg.Open();
  const std::vector<int16_t> whole = DecodeAll(mpeg);
  ASSERT_EQ(whole.size(), 40u * 1152 * 2);

  mpeg.SetPosition(10);
  EXPECT_EQ(mpeg.GetPosition(), 10);
  EXPECT_EQ(mpeg.GetSamplePosition(), 11520);
  std::vector<int16_t> frame(2304);
  ASSERT_EQ(mpeg.ReadData(frame.data(), 4608), 4608);
  EXPECT_EQ(mpeg.GetPosition(), 11);
  // The decoded frame is frame 10 of the straight run (the reservoir was rebuilt).
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), whole.begin() + 10 * 2304));

  mpeg.SetPosition(1);
  EXPECT_EQ(mpeg.GetPosition(), 1);
  mpeg.SetTimePosition(261);  // sample 11510, inside frame 9 of 26.122 ms
  EXPECT_EQ(mpeg.GetSamplePosition(), 11510);
  EXPECT_EQ(mpeg.GetPosition(), 9);
  EXPECT_EQ(mpeg.GetTimePosition(), 261);
  mpeg.Reset();
  EXPECT_EQ(mpeg.GetPosition(), 0);

  // Closed, a position waits for the next open.
  mpeg.Close();
  mpeg.SetPosition(30);
  mpeg.Open();
  EXPECT_EQ(mpeg.GetPosition(), 30);
  EXPECT_EQ(DecodeAll(mpeg).size(), 10u * 2304);
}

// A seek past the end lands on the last frame, which is then what plays.
TEST_F(MpegFile, SeekingPastTheEndReportsTheLastFrame) {
  TMMMpeg mpeg;
  mpeg.SetFileName(Make("tone.mp3", EncodeMp3({})));
  ASSERT_EQ(mpeg.Frames(), 40);
  mpeg.Open();
  const std::vector<int16_t> whole = DecodeAll(mpeg);
  const std::vector<int16_t> last(whole.end() - 2304, whole.end());
  for (const int32_t frame : {40, 41, 1000}) {
    SCOPED_TRACE(frame);
    mpeg.SetPosition(frame);
    EXPECT_EQ(mpeg.GetPosition(), 39);
    EXPECT_EQ(DecodeAll(mpeg).size(), last.size());
    EXPECT_TRUE(mpeg.Done());
  }
  mpeg.SetTimePosition(60000);
  EXPECT_EQ(mpeg.GetPosition(), 39);
  EXPECT_EQ(mpeg.GetTimePosition(), static_cast<int32_t>(std::nearbyint(39 * mpeg.FrameTime())));
  mpeg.Close();
  mpeg.SetPosition(500);
  mpeg.Open();
  EXPECT_EQ(mpeg.GetPosition(), 39);
  EXPECT_EQ(DecodeAll(mpeg).size(), last.size());
}

TEST_F(MpegFile, TheNameComesBackAsGivenHoweverLong) {
  const std::string folder = dir_.File(std::string(150, 'f'));
  std::filesystem::create_directories(folder + "/" + std::string(150, 'g'));
  const std::string path = folder + "/" + std::string(150, 'g') + "/Tone.mp3";
  WriteBytes(path, EncodeMp3({}));
  TMMMpeg mpeg;
  mpeg.SetFileName(path);
  EXPECT_EQ(mpeg.FileName(), path);
  // A name in another letter case or with backslashes finds the file and stays as written.
  std::string other = folder + "\\" + std::string(150, 'g') + "\\tone.MP3";
  mpeg.SetFileName(other);
  EXPECT_EQ(mpeg.FileName(), other);
  EXPECT_EQ(mpeg.Frames(), 40);
}

TEST_F(MpegFile, ChannelModesPickOneChannelOrTheMix) {
  Mp3Spec spec;
  spec.mode = STEREO;
  spec.right_hz = 0;  // left: the tone, right: silence
  const std::string path = Make("left.mp3", EncodeMp3(spec));
  TMMMpeg mpeg;
  mpeg.SetFileName(path);
  mpeg.Open();
  const std::vector<int16_t> both = DecodeAll(mpeg);
  EXPECT_THROW(mpeg.SetChannelMode(cmLeft), EMMMpegError);  // not while decoding
  mpeg.Close();

  struct Case {
    TChannelMode mode;
    double rms_ratio;  // against the left channel
  };
  const double left_rms = Rms(both, 2, 0);
  ASSERT_GT(left_rms, 5000);
  for (const Case c : {Case{cmLeft, 1.0}, Case{cmRight, 0.0}, Case{cmDownMix, 0.5}}) {
    SCOPED_TRACE(c.mode);
    mpeg.SetChannelMode(c.mode);
    EXPECT_EQ(mpeg.ChannelMode(), c.mode);
    ASSERT_EQ(mpeg.PCMFormat()->nChannels, 1);
    EXPECT_EQ(mpeg.FrameBytes(), 2304);
    mpeg.SetPosition(0);
    mpeg.Open();
    const std::vector<int16_t> mono = DecodeAll(mpeg);
    mpeg.Close();
    ASSERT_EQ(mono.size() * 2, both.size());
    EXPECT_NEAR(Rms(mono, 1, 0) / left_rms, c.rms_ratio, 0.02);
    if (c.mode == cmLeft) {
      for (size_t i = 0; i < mono.size(); i += 97) ASSERT_NEAR(mono[i], both[2 * i], 1) << i;
    }
  }
  mpeg.SetChannelMode(cmBoth);
  EXPECT_EQ(mpeg.PCMFormat()->nChannels, 2);
}

TEST_F(MpegFile, Id3v1TagsAreReadAsWritten) {
  struct Case {
    Id3Fields fields;
    TMMTagInfo want;
  };
  std::string title_with_nul = "Title";
  title_with_nul += '\0';
  title_with_nul += "junk";
  const Case cases[] = {
      {{title_with_nul, "  Artist  ", "Album", "2024", "Comment", 7, 17},
       {"Title", "Artist", "Album", "2024", "Comment", 7 << 8, 17, "Rock", 0}},
      {{"Caf\xE9", "A", "B", "1999", "A comment that fills thirty!!", -1, 126},
       {"Caf\xC3\xA9", "A", "B", "1999", "A comment that fills thirty!", 0, 126, "", 0}},
      {{"x", "", "", "", "", 1, 84}, {"x", "", "", "", "", 1 << 8, 84, "Fusion", 0}},
  };
  const std::vector<uint8_t> mp3 = EncodeMp3({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want.Title);
    std::vector<uint8_t> bytes = mp3;
    const std::vector<uint8_t> tag = Id3v1(c.fields);
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    const std::string path = Make("tagged.mp3", bytes);
    TMMMpeg mpeg;
    mpeg.SetFileName(path);
    EXPECT_EQ(std::memcmp(mpeg.Info().Tag, tag.data(), 128), 0);  // the image byte for byte
    EXPECT_EQ(mpeg.Frames(), 40);                                 // the tag is no frame
    TMMTagInfo got;
    ASSERT_TRUE(mpeg.ReadTagInfo(got));
    TMMFileInfo info;
    ASSERT_TRUE(TMMMPEGFile::GetFileInfo(path, info, false, 0, nullptr, nullptr));
    for (const TMMTagInfo* t : {&got, &info.Tag}) {
      EXPECT_EQ(t->Title, c.want.Title);
      EXPECT_EQ(t->Artist, c.want.Artist);
      EXPECT_EQ(t->Album, c.want.Album);
      EXPECT_EQ(t->Year, c.want.Year);
      EXPECT_EQ(t->Comment, c.want.Comment);
      EXPECT_EQ(t->Track, c.want.Track);
      EXPECT_EQ(t->Genre, c.want.Genre);
      EXPECT_EQ(t->GenreName, c.want.GenreName);
    }
    EXPECT_EQ(info.FileType, ftMpeg);
    EXPECT_EQ(info.Layer, 3);
    EXPECT_EQ(info.BitRate, 128);
    mpeg.Open();
    EXPECT_EQ(DecodeAll(mpeg).size(), 40u * 2304);
  }
  EXPECT_EQ(MpegGenreName(0), "Blues");
  EXPECT_EQ(MpegGenreName(125), "Dance Hall");
  EXPECT_EQ(MpegGenreName(126), "");
}

TEST_F(MpegFile, AVariableRateWithoutInfoFrameIsScannedUnlessAScanFileExists) {
  Mp3Spec spec;
  spec.vbr = true;
  spec.info_tag = false;
  spec.seconds = 3;
  spec.right_hz = 3000;
  const std::string path = Make("vbr.mp3", EncodeMp3(spec));
  TMMMpeg mpeg;
  mpeg.SetFileName(path);
  EXPECT_EQ(mpeg.BitRate(), 0);  // not known before a scan
  mpeg.Open();
  const int32_t decoded_frames = static_cast<int32_t>(DecodeAll(mpeg).size() / 2304);
  mpeg.Close();

  struct Case {
    bool scan, scn_file;
    bool scanned;
  };
  for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{true, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.scan << c.scn_file);
    if (c.scn_file) WriteBytes(dir_.File("vbr.scn"), {1});
    TMpegInfoRecord info{};
    ASSERT_TRUE(GetMpegFileInfo(path, info, c.scan, 0, nullptr, nullptr));
    const int32_t bit_rate = info.BitRate, frames = info.Frames;
    if (c.scanned) {
      EXPECT_GT(bit_rate, 8);
      EXPECT_EQ(frames, decoded_frames);
    } else {
      EXPECT_EQ(bit_rate, 0);
    }
  }
  mpeg.ScanFile();
  EXPECT_EQ(mpeg.Frames(), decoded_frames);
  EXPECT_GT(mpeg.BitRate(), 8);
}

// A variable rate without an info frame: the length is what the frames hold,
// found when the file is opened, also for a copy cut in the middle of a frame.
TEST_F(MpegFile, TheLengthOfAVariableRateWithoutInfoFrameIsWhatItsFramesHold) {
  Mp3Spec spec;
  spec.vbr = true;
  spec.info_tag = false;
  spec.seconds = 30;
  spec.left_hz = 440;
  spec.right_hz = 3000;
  const std::vector<uint8_t> whole = EncodeMp3(spec);
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 3));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    double min_ms, max_ms;
  };
  const Case cases[] = {{"whole.mp3", whole, 30000, 30100}, {"cut.mp3", cut, 9000, 11000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMMMpeg mpeg;
    mpeg.SetFileName(Make(c.name, c.bytes));
    mpeg.Open();
    const auto decoded_frames = static_cast<int32_t>(DecodeAll(mpeg).size() / 2304);
    EXPECT_EQ(mpeg.Frames(), decoded_frames);
    EXPECT_GE(mpeg.Time(), c.min_ms);
    EXPECT_LE(mpeg.Time(), c.max_ms);
    EXPECT_NEAR(mpeg.Time(), decoded_frames * mpeg.FrameTime(), 1.0);
    TMMFileInfo info;
    ASSERT_TRUE(TMMMPEGFile::GetFileInfo(Make(c.name, c.bytes), info, false, 0, nullptr, nullptr));
    EXPECT_EQ(info.Length, mpeg.Time());
  }
}

TEST_F(MpegFile, MpegInsideRiffIsDecodedFromTheDataChunkOnly) {
  const std::vector<uint8_t> mp3 = EncodeMp3({});
  const std::string path = Make("wrapped.wav", WrapInRiff(mp3, 44100, 2));
  EXPECT_TRUE(IsMpegFile(path));
  EXPECT_TRUE(TMMMPEGFile::CanOpenFile(path, nullptr, nullptr, 0));  // taken by its content, not its name
  const std::string no_ext = Make("wrapped", WrapInRiff(mp3, 44100, 2));
  EXPECT_TRUE(TMMMPEGFile::CanOpenFile(no_ext, nullptr, nullptr, 0));
  TMpegInfoRecord info{};
  ASSERT_TRUE(GetMpegFileInfo(path, info, true, 0, nullptr, nullptr));
  EXPECT_EQ(int32_t{info.Frames}, 40);
  TMMMpeg mpeg;
  mpeg.SetFileName(path);
  mpeg.Open();
  EXPECT_EQ(DecodeAll(mpeg).size(), 40u * 2304);
}

TEST_F(MpegFile, InputsThatAreNotMpegAreRefused) {
  const std::vector<uint8_t> mp3 = EncodeMp3({});
  const plat::WAVEFORMATEX pcm = Pcm(16, 2, 44100);
  const Bytes tone = Tone(pcm, 44100);
  // The first frame's header and a part of its body.
  std::vector<uint8_t> frame_cut(mp3.begin(), mp3.begin() + 300);
  // Past the window the first frame is looked for in.
  std::vector<uint8_t> junk_then_mp3(mpegmod::kSearchWindow + 5000, 0x55);
  junk_then_mp3.insert(junk_then_mp3.end(), mp3.begin(), mp3.end());
  // Three megabytes of random bytes, none of them a stream.
  std::vector<uint8_t> random_junk(3 << 20);
  std::mt19937 random(66);
  for (uint8_t& b : random_junk) b = static_cast<uint8_t>(random());
  // A single frame header in front of PCM.
  std::vector<uint8_t> header_then_pcm(mp3.begin(), mp3.begin() + 4);
  header_then_pcm.insert(header_then_pcm.end(), tone.begin(), tone.end());

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool wave = false;
  };
  const Case cases[] = {
      {"raw.mp3", tone},
      {"wave.mp3", {}, true},
      {"cut.mp3", frame_cut},
      {"junk.mp3", junk_then_mp3},
      {"random.mp3", random_junk},
      {"header.mp3", header_then_pcm},
      {"text.mp3", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}},
      {"empty.mp3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(c.name);
    if (c.wave) {
      WriteWave(path, pcm, tone);
    } else {
      WriteBytes(path, c.bytes);
    }
    EXPECT_FALSE(IsMpegFile(path));
    EXPECT_FALSE(TMMMPEGFile::CanOpenFile(path, nullptr, nullptr, 0));
    TMMFileInfo info;
    EXPECT_FALSE(TMMMPEGFile::GetFileInfo(path, info, true, 0, nullptr, nullptr));
    TMMMpeg mpeg;
    EXPECT_THROW(mpeg.SetFileName(path), EMMMpegError);
    EXPECT_TRUE(mpeg.IsEmpty());
  }
  EXPECT_FALSE(IsMpegFile(dir_.File("missing.mp3")));
  EXPECT_FALSE(IsMpegFile(""));

  // The same stream after an ID3v2 tag is taken.
  std::vector<uint8_t> id3v2 = {'I', 'D', '3', 3, 0, 0, 0, 0, 1, 0};  // 128 bytes of tag
  id3v2.resize(10 + 128, 0);
  id3v2.insert(id3v2.end(), mp3.begin(), mp3.end());
  EXPECT_TRUE(IsMpegFile(Make("id3v2.mp3", id3v2)));
}

// What writers leave before the first frame: padding after a tag, zeros,
// stray bytes (one of them a lone frame header), tags in a row. Each file
// decodes to exactly the stream's samples.
TEST_F(MpegFile, WhatRealFilesCarryBeforeTheFirstFrameIsSkipped) {
  const std::vector<uint8_t> mp3 = EncodeMp3({});
  TMMMpeg plain;
  plain.SetFileName(Make("plain.mp3", mp3));
  plain.Open();
  const std::vector<int16_t> expected = DecodeAll(plain);
  ASSERT_EQ(expected.size(), 40u * 2304);
  auto tag = [](int body) {
    std::vector<uint8_t> t = {
        'I', 'D', '3', 3, 0, 0, 0, 0, static_cast<uint8_t>(body >> 7), static_cast<uint8_t>(body & 0x7F)};
    t.resize(10 + static_cast<size_t>(body), 0);
    t[12] = 'T';
    return t;
  };
  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::vector<uint8_t> stray = {'j', 'u', 0xFF, 0xFB, 0x90, 0x64, 'n', 'k'};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"padding after the tag", join({tag(300), std::vector<uint8_t>(2048, 0), mp3})},
      {"leading zeros", join({std::vector<uint8_t>(1000, 0), mp3})},
      {"stray bytes", join({stray, mp3})},
      {"two tags in a row", join({tag(200), tag(40), mp3})},
      {"junk within the window", join({std::vector<uint8_t>(3000, 0x55), mp3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make("found.mp3", c.bytes);
    EXPECT_TRUE(IsMpegFile(path));
    EXPECT_TRUE(TMMMPEGFile::CanOpenFile(path, nullptr, nullptr, 0));
    TMMMpeg mpeg;
    mpeg.SetFileName(path);
    EXPECT_EQ(mpeg.Frames(), 40);
    mpeg.Open();
    EXPECT_EQ(DecodeAll(mpeg), expected);
  }
}

// Zeros or random bytes, 2 KB, 70 KB or 1 MiB of them, before the first
// frame or in the middle of a stream (a damaged download, a joined
// recording): the frames after them are found, counted in the length,
// decode as in the stream without the gap and can be sought to.
TEST_F(MpegFile, GapsOfAnySizeAreCrossedAndTheFramesAfterThemCount) {
  Mp3Spec spec;
  spec.seconds = 6;
  spec.left_hz = 440;
  spec.right_hz = 1500;
  const std::vector<uint8_t> mp3 = EncodeMp3(spec);
  std::vector<size_t> starts;  // 128 kbit/s at 44.1 kHz: 417 bytes and the padding byte
  for (size_t at = 0; at + 4 <= mp3.size(); at += 417 + ((mp3[at + 2] >> 1) & 1)) starts.push_back(at);
  const size_t gap_frame = starts.size() / 2;
  TMMMpeg clean;
  clean.SetFileName(Make("clean.mp3", mp3));
  clean.Open();
  const std::vector<int16_t> whole = DecodeAll(clean);
  const int32_t frames = clean.Frames();
  ASSERT_EQ(whole.size(), static_cast<size_t>(frames) * 2304);
  ASSERT_EQ(static_cast<size_t>(frames), starts.size() - 1);  // the info frame is not counted

  std::mt19937 random(66);
  for (const bool zeros : {true, false}) {
    for (const size_t size : {size_t{2048}, size_t{70000}, size_t{1} << 20}) {
      std::vector<uint8_t> junk(size, 0);
      if (!zeros)
        for (uint8_t& b : junk) b = static_cast<uint8_t>(random());
      for (const bool at_start : {true, false}) {
        SCOPED_TRACE(testing::Message() << size << (zeros ? " zeros" : " random bytes")
                                        << (at_start ? " at the start" : " in the middle"));
        std::vector<uint8_t> bytes = mp3;
        const size_t at = at_start ? 0 : starts[gap_frame];
        bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), junk.begin(), junk.end());
        const std::string path = Make("gap.mp3", bytes);
        ASSERT_TRUE(IsMpegFile(path));
        TMMMpeg mpeg;
        mpeg.SetFileName(path);
        EXPECT_EQ(mpeg.Frames(), frames);
        mpeg.Open();
        const std::vector<int16_t> heard = DecodeAll(mpeg);
        ASSERT_EQ(heard.size(), whole.size());
        // Right after a gap in the middle the decoder lacks the bytes the
        // first frames take from before it; two frames on it is exact.
        const size_t exact_from = at_start ? 0 : (gap_frame + 2) * 2304;
        EXPECT_TRUE(std::equal(heard.begin() + static_cast<ptrdiff_t>(exact_from), heard.end(),
                               whole.begin() + static_cast<ptrdiff_t>(exact_from)));
        for (const int32_t target : {static_cast<int32_t>(gap_frame) + 8, frames - 5}) {
          mpeg.SetPosition(target);
          EXPECT_EQ(mpeg.GetPosition(), target);
          std::vector<int16_t> part(3 * 2304);
          ASSERT_EQ(mpeg.ReadData(part.data(), static_cast<int32_t>(part.size() * 2)),
                    static_cast<int32_t>(part.size() * 2));
          EXPECT_TRUE(
              std::equal(part.begin(), part.end(), whole.begin() + static_cast<ptrdiff_t>(target) * 2304))
              << target;
        }
      }
    }
  }
}

// Where the frames of a layer III stream start, read from their headers, up
// to the first that is not a frame.
std::vector<size_t> FrameStarts(const std::vector<uint8_t>& stream) {
  static const int kKbps[2][16] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
                                   {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
  static const int kRates[4] = {44100, 48000, 32000, 0};
  std::vector<size_t> starts;
  for (size_t at = 0; at + 4 <= stream.size() && stream[at] == 0xFF && (stream[at + 1] & 0xE6) == 0xE2;) {
    const int version = (stream[at + 1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int kbps = kKbps[version == 3 ? 0 : 1][stream[at + 2] >> 4];
    const int rate = kRates[(stream[at + 2] >> 2) & 3] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    if (kbps == 0 || rate == 0 || version == 1) break;
    starts.push_back(at);
    at += static_cast<size_t>((version == 3 ? 144 : 72) * kbps * 1000 / rate + ((stream[at + 2] >> 1) & 1));
  }
  return starts;
}

// An ID3v2 tag of `bytes` bytes in all, its body zeros.
std::vector<uint8_t> Id3v2Tag(size_t bytes) {
  std::vector<uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
  for (const int shift : {21, 14, 7, 0}) tag.push_back(static_cast<uint8_t>((bytes - 10) >> shift & 0x7F));
  tag.resize(bytes, 0);
  return tag;
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A damaged stream as taggers and broken copies leave it: after a 2 KB
// ID3v2 tag, 320 kbit/s frames, one of them two bytes late, then where the
// next frame should start a kilobyte of bytes that are no frame, two frames
// and an ID3v1 tag. It reads as the decoding library reads the same bytes:
// the library takes the late frame and ends the stream at the kilobyte
// (more than it reads through), so the two frames after it are neither
// heard nor counted; past half a kilobyte it goes on, and so does the
// player. The length is the frames that decode. A frame cut short near the
// start leaves the frames before it heard, as the library hears them.
TEST_F(MpegFile, AStreamWithADamagedFrameReadsAsTheLibraryReadsIt) {
  Mp3Spec spec = Mp3Tone(44100, 2, 320, 0.6);
  spec.info_tag = false;
  const std::vector<uint8_t> mp3 = EncodeMp3(spec);
  const std::vector<size_t> starts = FrameStarts(mp3);
  ASSERT_GE(starts.size(), 21u);
  const auto frames = [&](size_t a, size_t b) {
    return std::vector<uint8_t>(mp3.begin() + static_cast<ptrdiff_t>(starts[a]),
                                mp3.begin() + static_cast<ptrdiff_t>(starts[b]));
  };
  const auto junk = [](size_t n) {
    std::vector<uint8_t> j(n);
    for (size_t i = 0; i < n; ++i) j[i] = static_cast<uint8_t>(i * 37 & 0x7F);
    return j;
  };
  struct Case {
    const char* name;
    size_t late;  // bytes before the last frame ahead of the junk
    size_t gap;
    int32_t frames;
    int32_t ms;
  };
  const Case cases[] = {
      {"a late frame, then a kilobyte of junk", 2, 1043, 16, 418},
      {"a kilobyte of junk", 0, 1043, 16, 418},
      {"half a kilobyte of junk", 0, 500, 18, 470},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        Make("damaged.mp3", Joined({Id3v2Tag(2048), frames(2, 17), junk(c.late), frames(17, 18), junk(c.gap),
                                    frames(18, 20), Id3v1({})}));
    const std::vector<int16_t> library = LibraryDecode(path);
    ASSERT_EQ(library.size(), static_cast<size_t>(c.frames) * 2304);
    TMMMpeg mpeg;
    mpeg.SetFileName(path);
    EXPECT_EQ(mpeg.Frames(), c.frames);
    EXPECT_EQ(mpeg.Time(), c.ms);
    mpeg.Open();
    EXPECT_EQ(DecodeAll(mpeg), library);
  }

  // The third frame cut short: the stream starts on the first frame, as the
  // library's does, not past the damage, where the first frames heard would
  // lack the bytes they take from the frames before them.
  const std::string path = Make(
      "cut_early.mp3", Joined({Id3v2Tag(2048), frames(2, 4),
                               std::vector<uint8_t>(mp3.begin() + static_cast<ptrdiff_t>(starts[4]),
                                                    mp3.begin() + static_cast<ptrdiff_t>(starts[4] + 300)),
                               frames(5, 20)}));
  const std::vector<int16_t> library = LibraryDecode(path);
  ASSERT_EQ(library.size(), 17u * 2304);
  TMMMpeg mpeg;
  mpeg.SetFileName(path);
  EXPECT_EQ(mpeg.Frames(), 17);
  mpeg.Open();
  EXPECT_EQ(DecodeAll(mpeg), library);
}

// An APEv2 tag with one item, header and footer, as taggers append it.
std::vector<uint8_t> ApeV2Tag() {
  const std::vector<uint8_t> item = {1, 0, 0, 0, 0, 0, 0, 0, 'T', 'i', 't', 'l', 'e', 0, 'x'};
  std::vector<uint8_t> tag;
  const auto frame = [&](uint32_t flags) {
    tag.insert(tag.end(), {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'});
    PutLe32(tag, 2000);
    PutLe32(tag, static_cast<uint32_t>(item.size() + 32));
    PutLe32(tag, 1);
    PutLe32(tag, flags);
    tag.resize(tag.size() + 8, 0);
  };
  frame(0xA0000000u);  // header
  tag.insert(tag.end(), item.begin(), item.end());
  frame(0x80000000u);  // footer
  return tag;
}

// A Lyrics3v2 tag with one field.
std::vector<uint8_t> Lyrics3v2Tag() {
  const std::string body = "LYRICSBEGININD0000210EAL00005Title";
  char size[8];
  std::snprintf(size, sizeof size, "%06zu", body.size());
  const std::string tag = body + size + "LYRICS200";
  return {tag.begin(), tag.end()};
}

// An encoder's Info frame first: the library reads it for the length and
// plays from the frame after it, whatever follows. Damage a few frames on
// (a frame cut short, its header wiped, a few bytes in its place), the
// frames before it are heard; a stream of three frames cut in its last one
// and followed by the tags taggers append, or cut anywhere so that the Info
// frame's byte count is far off the file, plays the frames the library
// decodes. Each is decoded as the library decodes the same bytes, and its
// length is those frames.
TEST_F(MpegFile, AnInfoFrameNeverDecidesWhichFramesAreSound) {
  const auto stream = [](int kbps, bool vbr) {
    Mp3Spec spec = Mp3Tone(44100, 2, kbps, 0.5);
    spec.vbr = vbr;
    return EncodeMp3(spec);
  };
  enum Damage { kCutToQuarter, kCutToHalf, kHeaderWiped, kReplaced };
  // Frame `k` (the Info frame is 0) damaged; `end` bytes of the result kept
  // (0: all), then `tail`.
  const auto damaged = [](const std::vector<uint8_t>& mp3, size_t k, Damage damage, size_t end = 0,
                          const std::vector<uint8_t>& tail = {}) {
    const std::vector<size_t> starts = FrameStarts(mp3);
    const size_t at = starts.at(k), next = k + 1 < starts.size() ? starts[k + 1] : mp3.size();
    std::vector<uint8_t> out(mp3.begin(), mp3.begin() + static_cast<ptrdiff_t>(at));
    if (damage == kHeaderWiped) {
      out.insert(out.end(), {0, 0});
      out.insert(out.end(), mp3.begin() + static_cast<ptrdiff_t>(at + 2),
                 mp3.begin() + static_cast<ptrdiff_t>(next));
    } else if (damage == kReplaced) {
      out.insert(out.end(), 7, 0x55);
    } else {
      const size_t keep = (next - at) / (damage == kCutToQuarter ? 4 : 2);
      out.insert(out.end(), mp3.begin() + static_cast<ptrdiff_t>(at),
                 mp3.begin() + static_cast<ptrdiff_t>(at + keep));
    }
    out.insert(out.end(), mp3.begin() + static_cast<ptrdiff_t>(next), mp3.end());
    if (end > 0) out.resize(end);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  };
  const std::vector<uint8_t> cbr64 = stream(64, false), cbr128 = stream(128, false),
                             cbr320 = stream(320, false), vbr = stream(128, true),
                             low = EncodeMp3(VariableRate(Mp3Tone(22050, 1, 48, 0.5)));
  const std::vector<uint8_t> tags = Joined({ApeV2Tag(), Lyrics3v2Tag()});
  // Three frames: the Info frame, one whole, the third cut `cut` bytes in.
  const auto three = [&](const std::vector<uint8_t>& mp3, size_t cut) {
    return damaged(mp3, 2, kCutToHalf, FrameStarts(mp3)[2] + cut, tags);
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t frames;         // what the library decodes
    size_t samples = 2304;  // a frame's, all channels
  };
  const Case cases[] = {
      {"64 kbit/s, the 3rd frame cut to half", damaged(cbr64, 2, kCutToHalf), 20},
      {"64 kbit/s, the 4th frame's header wiped", damaged(cbr64, 3, kHeaderWiped), 20},
      {"320 kbit/s, the 3rd frame cut to a quarter", damaged(cbr320, 2, kCutToQuarter), 20},
      {"320 kbit/s, 7 bytes for the 4th frame", damaged(cbr320, 3, kReplaced), 20},
      {"variable rate, the 3rd frame's header wiped", damaged(vbr, 2, kHeaderWiped), 20},
      {"variable rate, the 4th frame cut to half", damaged(vbr, 3, kCutToHalf), 20},
      {"128 kbit/s, three frames cut 300 bytes into the last, APEv2 and Lyrics3v2", three(cbr128, 300), 2},
      {"variable rate, three frames cut 100 bytes into the last, APEv2 and Lyrics3v2", three(vbr, 100), 2},
      {"variable rate, cut 100 bytes into its 5th frame: the byte count far off",
       damaged(vbr, 4, kCutToHalf, FrameStarts(vbr)[4] + 100), 3},
      {"128 kbit/s, cut 200 bytes into its 3rd frame",
       damaged(cbr128, 2, kCutToHalf, FrameStarts(cbr128)[2] + 200), 1},
      {"22.05 kHz mono, variable rate, the 4th frame's header wiped", damaged(low, 3, kHeaderWiped), 21, 576},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make("info.mp3", c.bytes);
    const std::vector<int16_t> library = LibraryDecode(path);
    ASSERT_EQ(library.size(),
              static_cast<size_t>(c.frames) * c.samples);  // its frames, no junk taken for one
    TMMMpeg mpeg;
    try {
      mpeg.SetFileName(path);
      EXPECT_EQ(mpeg.Frames(), c.frames);
      mpeg.Open();
      EXPECT_EQ(DecodeAll(mpeg), library);
    } catch (const EMMMpegError& e) {
      ADD_FAILURE() << "refused: " << e.Message();
    }
  }
}

// A seek that lands a few frames before a damaged one (the decoder starts a
// few frames early) hears the frames up to the damage as the whole run does,
// with or without an Info frame.
TEST_F(MpegFile, ASeekJustBeforeADamagedFrameDecodesAsTheWholeRun) {
  for (const bool info : {false, true}) {
    SCOPED_TRACE(info ? "an Info frame first" : "no Info frame");
    Mp3Spec spec = Mp3Tone(44100, 2, 64, 1.0);
    spec.info_tag = info;
    const std::vector<uint8_t> mp3 = EncodeMp3(spec);
    const std::vector<size_t> starts = FrameStarts(mp3);
    ASSERT_GE(starts.size(), 30u);
    const auto half = static_cast<ptrdiff_t>((starts[15] - starts[14]) / 2);
    const std::string path =
        Make("damaged.mp3", Joined({{mp3.begin(), mp3.begin() + static_cast<ptrdiff_t>(starts[14]) + half},
                                    {mp3.begin() + static_cast<ptrdiff_t>(starts[15]), mp3.end()}}));
    const std::vector<int16_t> whole = LibraryDecode(path);
    TMMMpeg mpeg;
    mpeg.SetFileName(path);
    ASSERT_EQ(static_cast<size_t>(mpeg.Frames()) * 2304, whole.size());
    mpeg.Open();
    for (int32_t target = 10; target < 22; ++target) {
      mpeg.SetPosition(target);
      const std::vector<int16_t> heard = DecodeAll(mpeg);
      EXPECT_TRUE(heard.size() + static_cast<size_t>(target) * 2304 == whole.size() &&
                  std::equal(heard.begin(), heard.end(), whole.begin() + target * 2304))
          << "frame " << target;
    }
  }
}

// Small files of one to three frames, some cut inside their last frame (a
// tagger's sample, the start of a download), in the wrappers they come in:
// each plays what the decoding library decodes of its frames, told that
// they are whole (it then decodes a stream of a single frame too; a
// free-format stream's frame size is found by looking ahead), and its
// length is those frames.
TEST_F(MpegFile, SmallAndCutStreamsPlayWhatTheLibraryDecodes) {
  Mp3Spec spec = Mp3Tone(44100, 2, 128, 0.2);
  spec.info_tag = false;
  const std::vector<uint8_t> mp3 = EncodeMp3(spec);
  const std::vector<size_t> starts = FrameStarts(mp3);
  ASSERT_GE(starts.size(), 6u);
  const auto frames = [&](size_t a, size_t b, size_t more = 0) {
    return std::vector<uint8_t>(mp3.begin() + static_cast<ptrdiff_t>(starts[a]),
                                mp3.begin() + static_cast<ptrdiff_t>(starts[b] + more));
  };
  Mp3Spec free_spec = Mp3Tone(44100, 2, 128, 0.1);
  free_spec.free_format = true;
  free_spec.info_tag = false;
  const std::vector<uint8_t> free_format = EncodeMp3(free_spec);
  Layer12Spec layer2;
  layer2.frames = 1;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<uint8_t> stream;  // what the library is given: the file's MPEG data
    int32_t frames;
    long flags =
        MPG123_NO_READAHEAD;  // a free-format stream's frame size is what the library looks ahead for
  };
  const Case cases[] = {
      {"one.mp3", frames(2, 3), frames(2, 3), 1},
      {"one_tagged.mp3", Joined({Id3v2Tag(4000), frames(2, 3), Id3v1({})}), frames(2, 3), 1},
      {"cut.mp3", frames(2, 4, 200), frames(2, 4, 200), 2},
      {"tagged_cut.mp3", Joined({Id3v2Tag(1000), frames(2, 5, 100)}), frames(2, 5, 100), 3},
      {"free_cut.mp3",
       {free_format.begin(), free_format.begin() + 1000},
       {free_format.begin(), free_format.begin() + 1000},
       2,
       0},
      {"one.mp2", MakeLayer12(layer2), MakeLayer12(layer2), 1},
      {"one.wav", WrapInRiff(frames(2, 3), 44100, 2), frames(2, 3), 1},
      {"tagged_riff.wav", Joined({Id3v2Tag(300), WrapInRiff(frames(2, 4), 44100, 2)}), frames(2, 4), 2},
      {"tagged.wav", Joined({Id3v2Tag(700), frames(2, 4)}), frames(2, 4), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int16_t> library = LibraryDecode(Make("stream.mp3", c.stream), c.flags);
    const std::string path = Make(c.name, c.file);
    EXPECT_TRUE(IsMpegFile(path));
    TMMMpeg mpeg;
    ASSERT_NO_THROW(mpeg.SetFileName(path));
    EXPECT_EQ(mpeg.Frames(), c.frames);
    const size_t channels = mpeg.Mode() == smSingleChannel ? 1 : 2;
    EXPECT_EQ(library.size(), static_cast<size_t>(c.frames) * 1152 * channels);  // layer II and III frames
    mpeg.Open();
    EXPECT_EQ(DecodeAll(mpeg), library);
  }
}

// A frame whose next header belongs to another stream (another rate, a
// free-format stream after it: what joined test vectors hold) is skipped by
// the library, which then plays a short stream after it that ends the data:
// two frames at least, each with a header that agrees after it or the end.
// Such a file plays what the library decodes; one where nothing is left
// after the skipped frames is refused as no MPEG file.
TEST_F(MpegFile, AShortStreamPastAFrameTheLibrarySkipsPlays) {
  const std::vector<uint8_t> at24k = MakeLayer12({2, 24000, 32, 1});
  const std::vector<uint8_t> at16k = MakeLayer12({2, 16000, 32, 1});
  const std::vector<uint8_t> layer1 = MakeLayer12({1, 24000, 64, 1});
  Mp3Spec spec = Mp3Tone(44100, 2, 128, 0.05);
  spec.free_format = true;
  spec.info_tag = false;
  const std::vector<uint8_t> free_format = EncodeMp3(spec);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t frames;  // what the library decodes; 0: refused
  };
  const Case cases[] = {
      {"24 kHz, then two at 16 kHz", Joined({at24k, at16k, at16k}), 2},
      {"24 kHz, then a free-format stream", Joined({at24k, free_format}), 3},
      {"24 kHz, 16 kHz, then a free-format stream", Joined({at24k, at16k, free_format}), 3},
      {"24 kHz, then one at 16 kHz", Joined({at24k, at16k}), 0},
      {"layer I, then layer II", Joined({layer1, at24k}), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make("joined.mp2", c.bytes);
    const std::vector<int16_t> library = LibraryDecode(path);
    if (c.frames == 0) {
      EXPECT_TRUE(library.empty());
      EXPECT_FALSE(IsMpegFile(path));
      continue;
    }
    EXPECT_TRUE(IsMpegFile(path));
    TMMMpeg mpeg;
    try {
      mpeg.SetFileName(path);
      EXPECT_EQ(mpeg.Frames(), c.frames);
      const size_t channels = mpeg.Mode() == smSingleChannel ? 1 : 2;
      EXPECT_EQ(library.size(), static_cast<size_t>(c.frames) * 1152 * channels);
      mpeg.Open();
      EXPECT_EQ(DecodeAll(mpeg), library);
    } catch (const EMMMpegError& e) {
      ADD_FAILURE() << "refused: " << e.Message();
    }
  }
}

TEST_F(MpegFile, AFormatChangeInsideTheStreamNeverChangesTheOutput) {
  Mp3Spec other;
  other.rate = 48000;
  other.channels = 1;
  std::vector<uint8_t> bytes = EncodeMp3({});
  const std::vector<uint8_t> second = EncodeMp3(other);
  bytes.insert(bytes.end(), second.begin(), second.end());
  TMMMpeg mpeg;
  mpeg.SetFileName(Make("joined.mp3", bytes));
  mpeg.Open();
  const std::vector<int16_t> pcm = DecodeAll(mpeg);
  EXPECT_TRUE(mpeg.Done());
  EXPECT_EQ(mpeg.PCMFormat()->nSamplesPerSec, 44100u);
  EXPECT_EQ(mpeg.PCMFormat()->nChannels, 2);
  // The first stream whole; whatever follows comes at the first stream's rate.
  ASSERT_GE(pcm.size(), 40u * 2304);
  EXPECT_NEAR(ToneHz(std::vector<int16_t>(pcm.begin(), pcm.begin() + 40 * 2304), 2, 0, 44100), 1000.0, 2.0);
}

TEST_F(MpegFile, ThePlayerClassLoopsAlsoWhenTheEndFallsOnABufferBoundary) {
  const std::string path = Make("tone.mp3", EncodeMp3({}));
  TMMMPEGFile file(nullptr);
  int changes = 0;
  file.OnChange = [&](vcl::TObject*) { ++changes; };
  file.SetFileName(path);
  EXPECT_GT(changes, 0);
  ASSERT_NE(file.GetFormat(), nullptr);
  EXPECT_EQ(file.GetFormat()->nChannels, 2);
  EXPECT_EQ(file.GetBlockSize(), 4608);
  EXPECT_EQ(file.GetChannels(), 2);
  file.Opened();
  file.Started();

  // 40 frames are exactly 5 buffers; one repeat plays them twice.
  std::vector<char> data(4608 * 8);
  engine::TMMWaveHdr hdr{};
  hdr.lpData = data.data();
  hdr.dwBufferLength = static_cast<plat::DWORD>(data.size());
  hdr.Looping = -1;
  hdr.LoopCount = 1;
  hdr.LoopsLeft = 1;
  int64_t total = 0;
  int loops = 0;
  for (int i = 0; i < 100; ++i) {
    bool more = false;
    hdr.LoopMark = 0;
    file.BufferLoad(&hdr, more);
    total += hdr.dwBytesRecorded;
    if (hdr.LoopMark == -1) ++loops;
    if (!more) break;
  }
  EXPECT_EQ(loops, 1);
  EXPECT_EQ(total, 2 * 40 * 4608);

  // Disabled, the file gives silence and keeps its place.
  file.SetPosition(5);
  file.SetEnabled(false);
  bool more = false;
  file.BufferLoad(&hdr, more);
  EXPECT_TRUE(more);
  EXPECT_EQ(hdr.dwBytesRecorded, hdr.dwBufferLength);
  EXPECT_EQ(file.GetPosition(), 5);
  file.Closed();
}

// Layer I and II at the lower rates: a frame lasts its own samples at the
// stream's rate (1152 samples at 24 kHz are 48 ms), so the length is what the
// frames hold and a seek to a time plays what the straight decode has there.
TEST_F(MpegFile, LayerOneAndTwoAtTheLowerRatesLastWhatTheirSamplesDo) {
  struct Case {
    int layer, rate, kbps, spf;
    const char* name;
  };
  const Case cases[] = {
      {1, 16000, 32, 384, "l1-16k.mp1"},  {1, 22050, 64, 384, "l1-22k.mp1"},
      {1, 24000, 48, 384, "l1-24k.mp1"},  {2, 16000, 32, 1152, "l2-16k.mp2"},
      {2, 22050, 40, 1152, "l2-22k.mp2"}, {2, 24000, 32, 1152, "l2-24k.mp2"},
      {2, 8000, 8, 1152, "l2-8k.mp2"},  // MPEG-2.5
  };
  constexpr int kFrames = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c.name, MakeLayer12({c.layer, c.rate, c.kbps, kFrames}));
    const std::vector<int16_t> whole = LibraryDecode(path);
    ASSERT_EQ(whole.size(), static_cast<size_t>(kFrames) * c.spf);
    const double frame_ms = 1000.0 * c.spf / c.rate;
    TMMMpeg mpeg;
    mpeg.SetFileName(path);
    EXPECT_EQ(mpeg.Layer(), c.layer);
    EXPECT_EQ(mpeg.Version(), v2LSF);
    EXPECT_EQ(mpeg.SampleRate(), c.rate);
    EXPECT_EQ(mpeg.BitRate(), c.kbps);
    EXPECT_EQ(mpeg.Frames(), kFrames);
    EXPECT_NEAR(mpeg.FrameTime(), frame_ms, 1e-9);
    EXPECT_EQ(mpeg.Time(), std::lround(kFrames * frame_ms));
    EXPECT_EQ(mpeg.FrameBytes(), c.spf * 2);
    mpeg.Open();
    EXPECT_EQ(DecodeAll(mpeg), whole);
    EXPECT_EQ(mpeg.GetTimePosition(), mpeg.Time());
    for (const int32_t ms : {1010, 5010}) {
      SCOPED_TRACE(ms);
      mpeg.SetTimePosition(ms);
      const int64_t sample = std::llround(ms * c.rate / 1000.0);
      EXPECT_EQ(mpeg.GetPosition(), sample / c.spf);
      EXPECT_EQ(mpeg.GetTimePosition(), ms);
      std::vector<int16_t> heard(static_cast<size_t>(c.spf) * 3);
      ASSERT_EQ(mpeg.ReadData(heard.data(), c.spf * 6), c.spf * 6);
      EXPECT_TRUE(std::equal(heard.begin(), heard.end(), whole.begin() + sample));
    }
  }
}

// A free-format stream (bit rate index 0 in every header) is found by the
// distance between its headers and decodes as the library decodes it.
TEST_F(MpegFile, AFreeFormatStreamOpensAndPlaysAsTheLibraryDecodesIt) {
  struct Case {
    int rate, channels, kbps;
  };
  for (const Case c : {Case{44100, 2, 128}, Case{22050, 1, 40}}) {
    SCOPED_TRACE(c.rate);
    Mp3Spec spec;
    spec.rate = c.rate;
    spec.channels = c.channels;
    spec.kbps = c.kbps;
    spec.seconds = 2;
    spec.free_format = true;
    spec.info_tag = false;
    const std::vector<uint8_t> bytes = EncodeMp3(spec);
    ASSERT_GT(bytes.size(), 4u);
    ASSERT_EQ(bytes[2] >> 4, 0) << "not free format";
    const std::string path = Make("free.mp3", bytes);
    const std::vector<int16_t> whole = LibraryDecode(path);
    const int spf = c.rate == 44100 ? 1152 : 576;
    ASSERT_GT(whole.size(), static_cast<size_t>(c.rate * c.channels));
    EXPECT_TRUE(IsMpegFile(path));
    TMMMpeg mpeg;
    mpeg.SetFileName(path);
    const auto frames = static_cast<int32_t>(whole.size() / static_cast<size_t>(spf * c.channels));
    EXPECT_EQ(mpeg.Frames(), frames);
    EXPECT_EQ(mpeg.Time(), std::lround(frames * 1000.0 * spf / c.rate));
    EXPECT_NEAR(mpeg.BitRate(), c.kbps, 2);
    mpeg.Open();
    EXPECT_EQ(DecodeAll(mpeg), whole);
    mpeg.SetPosition(frames / 2);
    std::vector<int16_t> heard(static_cast<size_t>(spf * c.channels));
    ASSERT_EQ(mpeg.ReadData(heard.data(), spf * c.channels * 2), spf * c.channels * 2);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(),
                           whole.begin() + static_cast<ptrdiff_t>(frames / 2) * spf * c.channels));
  }
}

// A layer III frame may take its data from up to 511 bytes before it; in a
// low-bit-rate stream that reaches many frames back. A seek decodes exactly
// what the whole run has from the frame it lands on.
TEST_F(MpegFile, SeeksIntoLowBitRateStreamsDecodeAsTheWholeRunDoes) {
  struct Case {
    int rate, channels, kbps;
  };
  const Case cases[] = {{8000, 1, 8}, {24000, 1, 8}, {16000, 2, 16}, {32000, 1, 32}, {48000, 2, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.kbps << " kbit/s");
    Mp3Spec spec;
    spec.rate = c.rate;
    spec.channels = c.channels;
    spec.kbps = c.kbps;
    spec.seconds = 4;
    spec.left_hz = 440;
    spec.right_hz = 1500;
    const std::string path = Make("low.mp3", EncodeMp3(spec));
    const std::vector<int16_t> whole = LibraryDecode(path);
    const size_t frame = (c.rate >= 32000 ? 1152u : 576u) * static_cast<size_t>(c.channels);
    TMMMpeg mpeg;
    mpeg.SetFileName(path);
    ASSERT_EQ(static_cast<size_t>(mpeg.Frames()) * frame, whole.size());
    mpeg.Open();
    for (const int32_t target : {3, 9, 20, 41, mpeg.Frames() - 4}) {
      SCOPED_TRACE(target);
      mpeg.SetPosition(target);
      EXPECT_EQ(mpeg.GetPosition(), target);
      std::vector<int16_t> heard(frame * 3);
      ASSERT_EQ(mpeg.ReadData(heard.data(), static_cast<int32_t>(heard.size() * 2)),
                static_cast<int32_t>(heard.size() * 2));
      const auto from = whole.begin() + static_cast<ptrdiff_t>(target * frame);
      EXPECT_TRUE(std::equal(heard.begin(), heard.end(), from));
    }
  }
}

// A seek to any frame decodes that frame and the next ones exactly as the
// whole run does, in every layer at the lower rates too, and in layer III
// streams whose frames reach far back for their data (at 8 kbit/s a frame
// the library fails before a seek and repairs after it must not leave the
// synthesis filter a step out of its cycle).
TEST_F(MpegFile, ASeekToAnyFrameDecodesAsTheWholeRun) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t samples;  // a frame's, all channels
  };
  const Case cases[] = {
      {"layer III, 8 kHz", EncodeMp3(Mono8k(16, 3)), 576},
      {"layer III, 8 kHz, 8 kbit/s", EncodeMp3(Mono8k(8, 4)), 576},
      {"layer III, 11.025 kHz", EncodeMp3(Mp3Tone(11025, 1, 8, 4)), 576},
      {"layer III, 16 kHz stereo", EncodeMp3(Mp3Tone(16000, 2, 8, 4)), 1152},
      {"layer III, 24 kHz", EncodeMp3(Mp3Tone(24000, 1, 16, 3)), 576},
      {"layer III, 32 kHz", EncodeMp3(Mp3Tone(32000, 1, 32, 3)), 1152},
      {"layer III, 48 kHz stereo", EncodeMp3(Mp3Tone(48000, 2, 32, 3)), 2304},
      {"layer III, 12 kHz, variable rate", EncodeMp3(VariableRate(Mp3Tone(12000, 1, 8, 4))), 576},
      {"layer III, 8 kHz, CRC", EncodeMp3(WithCrc(Mono8k(8, 4))), 576},
      {"layer II, 16 kHz", MakeLayer12({2, 16000, 32, 60}), 1152},
      {"layer I, 16 kHz", MakeLayer12({1, 16000, 64, 60}), 384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make("any.mp3", c.bytes);
    const std::vector<int16_t> whole = LibraryDecode(path);
    TMMMpeg mpeg;
    mpeg.SetFileName(path);
    ASSERT_EQ(static_cast<size_t>(mpeg.Frames()) * c.samples, whole.size());
    mpeg.Open();
    for (int32_t target = 1; target + 2 < mpeg.Frames(); ++target) {
      mpeg.SetPosition(target);
      std::vector<int16_t> heard(c.samples * 2);
      ASSERT_EQ(mpeg.ReadData(heard.data(), static_cast<int32_t>(heard.size() * 2)),
                static_cast<int32_t>(heard.size() * 2));
      EXPECT_TRUE(
          std::equal(heard.begin(), heard.end(), whole.begin() + static_cast<ptrdiff_t>(target * c.samples)))
          << "frame " << target;
    }
  }
}

// A seek to a time lands on its sample, inside a frame too: the position is
// the time asked for and what follows is the whole run's from that sample,
// bit for bit, neither a few LSB off while the decoder settles nor starting
// some milliseconds after the position shown. A place set while closed is
// where the next open starts.
TEST_F(MpegFile, ASeekToATimeLandsOnItsSample) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int rate, channels;
  };
  const Case cases[] = {
      {"layer II, 16 kHz", MakeLayer12({2, 16000, 32, 200}), 16000, 1},
      {"layer I, 22.05 kHz", MakeLayer12({1, 22050, 64, 600}), 22050, 1},
      {"layer III, 8 kHz, 8 kbit/s", EncodeMp3(Mono8k(8, 10)), 8000, 1},
      {"layer III, 16 kHz stereo", EncodeMp3(Mp3Tone(16000, 2, 16, 10)), 16000, 2},
      {"layer III, 44.1 kHz stereo", EncodeMp3(Mp3Tone(44100, 2, 128, 10)), 44100, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make("time.mp3", c.bytes);
    const std::vector<int16_t> whole = LibraryDecode(path);
    TMMMpeg mpeg;
    mpeg.SetFileName(path);
    ASSERT_GE(mpeg.Time(), 10000);
    const auto heard_from = [&](int32_t ms) {
      const auto at = static_cast<ptrdiff_t>(std::llround(ms * c.rate / 1000.0) * c.channels);
      std::vector<int16_t> heard(static_cast<size_t>(c.rate / 10 * c.channels));  // 100 ms
      const auto bytes = static_cast<int32_t>(heard.size() * 2);
      return mpeg.ReadData(heard.data(), bytes) == bytes &&
             std::equal(heard.begin(), heard.end(), whole.begin() + at);
    };
    mpeg.Open();
    for (const int32_t ms : {0, 1, 37, 250, 1010, 2222, 4321, 6007, 7500, 9001}) {
      mpeg.SetTimePosition(ms);
      EXPECT_EQ(mpeg.GetTimePosition(), ms);
      EXPECT_TRUE(heard_from(ms)) << ms << " ms";
    }
    mpeg.Close();
    mpeg.SetTimePosition(3333);
    mpeg.Open();
    EXPECT_EQ(mpeg.GetTimePosition(), 3333);
    EXPECT_TRUE(heard_from(3333));
  }
}

// A file asked about again is walked once; one rewritten in place, at once
// and to the same size, is walked anew.
TEST_F(MpegFile, AFileRewrittenInPlaceShowsItsNewLength) {
  const std::vector<uint8_t> layer2 = MakeLayer12({2, 24000, 32, 100});  // 100 frames of 48 ms
  const std::vector<uint8_t> layer1 = MakeLayer12({1, 24000, 64, 150});  // 150 frames of 16 ms
  ASSERT_EQ(layer1.size(), layer2.size());
  const std::string path = Make("same.mp2", layer2);
  for (int round = 0; round < 2; ++round) {
    TMMMpeg mpeg;
    mpeg.SetFileName(path);
    EXPECT_EQ(mpeg.Time(), 4800);
  }
  std::fstream(path, std::ios::in | std::ios::out | std::ios::binary)
      .write(reinterpret_cast<const char*>(layer1.data()), static_cast<std::streamsize>(layer1.size()));
  TMMMpeg mpeg;
  mpeg.SetFileName(path);
  EXPECT_EQ(mpeg.Layer(), 1);
  EXPECT_EQ(mpeg.Frames(), 150);
  EXPECT_EQ(mpeg.Time(), 2400);
}

// The player source over MPEG files, as the player page uses it: opened
// by the registry, positions and the length in milliseconds.
class MpegPlayer : public MpegFile {
 protected:
  void SetUp() override {
    plat::RegisterResourceTable(nullptr, ProgramResourceTable());
    SetUpPlayerClasses();
  }
  void TearDown() override {
    TearDownPlayerClasses();
    plat::UnregisterResourceTable(nullptr, ProgramResourceTable());
  }
  // Everything the started source gives until it has no more, as samples.
  static std::vector<int16_t> PlayToEnd(TMMAudioFile& file) {
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(2048);
    bool more = true;
    for (int guard = 0; guard < 100000 && more; ++guard) {
      const int32_t n = file.ReadBuffer(buffer.data(), 4096, more);
      out.insert(out.end(), buffer.begin(), buffer.begin() + n / 2);
    }
    return out;
  }
};

// The page's length, its time after a seek and where the player stands when
// the sound has ended, for layer II at 24 kHz and for two streams joined,
// 16 kHz then 44.1 kHz: the length is the frames' own durations added, and
// after the end the position is the length, so Play starts again.
TEST_F(MpegPlayer, TheLengthIsTheFramesDurationsAndTheEndOfTheSoundIsTheLength) {
  Mp3Spec low;
  low.rate = 16000;
  low.kbps = 32;
  low.seconds = 12;
  Mp3Spec high;
  high.seconds = 12;
  high.info_tag = false;  // an info frame inside a stream is an ordinary silent frame
  const std::string low_path = Make("low.mp3", EncodeMp3(low));
  const std::string high_path = Make("high.mp3", EncodeMp3(high));
  std::vector<uint8_t> joined = EncodeMp3(low);
  const std::vector<uint8_t> second = EncodeMp3(high);
  joined.insert(joined.end(), second.begin(), second.end());
  const size_t low_frames = LibraryDecode(low_path).size() / (576 * 2);
  const size_t high_frames = LibraryDecode(high_path).size() / (1152 * 2);
  ASSERT_GT(low_frames, 300u);
  ASSERT_GT(high_frames, 400u);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int rate, channels;
    double length_ms;
  };
  const Case cases[] = {
      {"layer2.mp2", MakeLayer12({2, 24000, 32, 630}), 24000, 1, 630 * 48.0},
      {"joined.mp3", joined, 16000, 2, low_frames * 36.0 + high_frames * 1152000.0 / 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c.name, c.bytes);
    const std::vector<int16_t> whole = LibraryDecode(path);
    TMMAudioFile file(nullptr);
    file.SetFileName(path);
    ASSERT_EQ(file.GetFileType(), ftMpeg);
    EXPECT_EQ(file.DataEnd(), std::lround(c.length_ms));
    // A seek to 10 s while stopped: the position and what plays from there.
    file.SetPosition(10000);
    EXPECT_EQ(file.GetPosition(), 10000);
    file.OpenChain(4096);
    file.StartChain();
    // From the place the seek landed on to the end, and the closing tail of
    // two silent samples; past the run's fade-in, the next two seconds are
    // exactly the straight decode's (a later rate is resampled, and where
    // the resampling starts moves its samples).
    std::vector<int16_t> heard = PlayToEnd(file);
    ASSERT_GT(heard.size(), 2u);
    heard.resize(heard.size() - 2);
    EXPECT_NEAR(heard.size() / c.channels * 1000.0 / c.rate, c.length_ms - 10000, 2);
    const auto at = [&](double ms) {
      return static_cast<ptrdiff_t>(std::lround(ms * c.rate / 1000) * c.channels);
    };
    ASSERT_GT(heard.size(), static_cast<size_t>(at(2000)));
    EXPECT_TRUE(std::equal(heard.begin() + at(10), heard.begin() + at(2000), whole.begin() + at(10010)));
    file.StopChain();
    EXPECT_GE(file.GetPosition(), file.DataEnd());
    file.CloseChain();
    EXPECT_GE(file.GetPosition(), file.DataEnd());
  }
}

// A seek while playing into the middle of a long frame (72 ms at 8 kHz)
// lands on the time asked for: the position shown right after it is that
// time, where the sound goes on, and what plays is the whole decode from
// that sample (a layer III frame at the lower rates holds 576 samples: the
// synthesis filter's cycle comes round every 8 frames, not every 4, and the
// decoder starts on such a frame).
TEST_F(MpegPlayer, AfterASeekWhilePlayingThePositionIsWhereTheSoundGoesOn) {
  const std::string path = Make("slow.mp3", EncodeMp3(Mono8k(8, 6)));
  const std::vector<int16_t> whole = LibraryDecode(path);
  TMMAudioFile file(nullptr);
  file.SetFadesOn(false);
  file.SetFileName(path);
  ASSERT_EQ(file.GetFileType(), ftMpeg);
  file.OpenChain(4096);
  file.StartChain();
  std::vector<int16_t> buffer(2048);
  bool more = true;
  file.ReadBuffer(buffer.data(), 4096, more);
  for (const int32_t ms : {1000, 2050, 3030, 4100, 13, 5555, 999, 4, 2017, 3600}) {
    SCOPED_TRACE(ms);
    file.SetPosition(ms);
    EXPECT_EQ(file.GetPosition(), ms);
    ASSERT_EQ(file.ReadBuffer(buffer.data(), 4096, more), 4096);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), whole.begin() + ms * 8));
  }
  file.StopChain();
  file.CloseChain();
}

// What a file is, its content says: MPEG audio named .mp1, .mpga, in capitals,
// without or with another extension plays; the filters name every pattern
// they list.

// A long stream of layer II frames at 24 kHz, 48 ms each: a few small frames
// first, so the estimate from the first frame's size is far off, then
// `frames` large ones; past the size walked where it is opened.
std::vector<uint8_t> LongLayer2(int frames) {
  std::vector<uint8_t> bytes = MakeLayer12({2, 24000, 8, 50});
  const std::vector<uint8_t> large = MakeLayer12({2, 24000, 160, frames});
  bytes.insert(bytes.end(), large.begin(), large.end());
  return bytes;
}

// Releases the hold on the walks however a test ends.
struct ScansHeld {
  ScansHeld() { HoldMpegScans(true); }
  ~ScansHeld() { HoldMpegScans(false); }
};

// Runs the main thread's queued work until `done`, for at most `ms`.
template <class F>
bool ServeUntil(F done, int ms = 20000) {
  for (int waited = 0; !done() && waited < ms; waited += 20) vcl::CheckSynchronize(20);
  return done();
}

// A long file opens at once: its frames are counted on a worker thread while
// it plays from the start, and the true length takes over when the count
// ends, without a break in the sound. A second decoder opening the file
// meanwhile joins the same count.
TEST_F(MpegPlayer, ALongFileOpensAtOncePlaysWhileItsFramesAreCountedAndThenShowsItsLength) {
  const std::string path = Make("long.mp2", LongLayer2(1200));
  ASSERT_GT(std::filesystem::file_size(path), 1u << 20);
  const std::vector<int16_t> whole = LibraryDecode(path);
  ASSERT_EQ(whole.size(), 1250u * 1152);
  constexpr int32_t kLength = 1250 * 48;

  ScansHeld held;
  TMMAudioFile file(nullptr);
  file.SetScanInBackground(true);
  std::vector<int32_t> progress;
  file.OnScanProgress = [&](vcl::TObject*) { progress.push_back(file.ScanProgress()); };
  file.SetFileName(path);
  ASSERT_EQ(file.GetFileType(), ftMpeg);
  EXPECT_EQ(file.ScanProgress(), 0) << "the count runs after the open returned";
  EXPECT_GT(file.DataEnd(), kLength) << "until then the length is the first frame's estimate";
  TMMMPEGFile info(nullptr);
  info.SetScanInBackground(true);
  info.SetFileName(path);
  EXPECT_EQ(info.ScanProgress(), 0);

  // The first second plays while the count waits.
  file.OpenChain(4800);
  file.StartChain();
  std::vector<int16_t> heard(24000);
  bool more = true;
  ASSERT_EQ(file.ReadBuffer(heard.data(), 48000, more), 48000);
  EXPECT_TRUE(more);
  EXPECT_TRUE(std::equal(heard.begin() + 240, heard.end(), whole.begin() + 240));
  EXPECT_EQ(file.ScanProgress(), 0);
  EXPECT_TRUE(progress.empty());

  HoldMpegScans(false);
  ASSERT_TRUE(ServeUntil([&] { return file.ScanProgress() < 0 && info.ScanProgress() < 0; }))
      << "the count never ended";
  EXPECT_EQ(file.DataEnd(), kLength);
  EXPECT_EQ(file.Handler()->GetTime(), kLength);
  EXPECT_EQ(info.Time(), kLength);
  EXPECT_EQ(info.Frames(), 1250);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), -1);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end() - 1));

  // The sound goes on where it was, to the true end.
  std::vector<int16_t> rest = PlayToEnd(file);
  ASSERT_GE(rest.size(), whole.size() - heard.size());
  EXPECT_TRUE(std::equal(whole.begin() + 24000, whole.end(), rest.begin()));
  EXPECT_GE(file.GetPosition(), kLength);
  file.StopChain();
  file.CloseChain();
}

// Closing the file, opening another or freeing the player while the count
// runs (or waits) ends it at once: nothing is told afterwards.
TEST_F(MpegPlayer, ClosingTheFileWhileItsFramesAreCountedEndsTheCount) {
  const std::string path = Make("long.mp2", LongLayer2(1200));
  const std::string other = Make("short.mp2", MakeLayer12({2, 24000, 32, 63}));
  int told = 0;
  {
    ScansHeld held;
    TMMAudioFile file(nullptr);
    file.SetScanInBackground(true);
    file.OnScanProgress = [&](vcl::TObject*) { ++told; };
    file.SetFileName(path);
    ASSERT_EQ(file.ScanProgress(), 0);
    file.CloseFile();
    EXPECT_EQ(file.ScanProgress(), -1);
    file.SetFileName(path);
    file.SetFileName(other);
    EXPECT_EQ(file.ScanProgress(), -1) << "a short file is counted where it opens";
    EXPECT_EQ(file.DataEnd(), 63 * 48);
    file.SetFileName(path);
  }
  // Unheld, freed while the walk runs or has just ended.
  for (int round = 0; round < 3; ++round) {
    TMMAudioFile file(nullptr);
    file.SetScanInBackground(true);
    file.OnScanProgress = [&](vcl::TObject*) { ++told; };
    file.SetFileName(path);
  }
  ServeUntil([] { return false; }, 200);
  EXPECT_EQ(told, 0);
}

TEST_F(MpegPlayer, TheContentDecidesWhatAFileIsAndTheFilterListsWhatItNames) {
  const std::vector<uint8_t> mp3 = EncodeMp3({});
  const std::vector<uint8_t> layer1 = MakeLayer12({1, 16000, 32, 60});
  const std::vector<uint8_t> layer2 = MakeLayer12({2, 22050, 32, 60});
  struct Case {
    const char* name;
    const std::vector<uint8_t>& bytes;
  };
  const Case cases[] = {{"a.mp1", layer1}, {"b.mpga", layer2}, {"c.mp1", mp3}, {"d.mpga", mp3},
                        {"E.MP3", mp3},    {"f", mp3},         {"g.mp4", mp3}, {"h.dat", layer2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c.name, c.bytes);
    EXPECT_TRUE(TMMMPEGFile::CanOpenFile(path, nullptr, nullptr, 0));
    TMMAudioFile file(nullptr);
    ASSERT_NO_THROW(file.SetFileName(path));
    EXPECT_EQ(file.GetFileType(), ftMpeg);
    file.OpenChain(4096);
    file.StartChain();
    const std::vector<int16_t> heard = PlayToEnd(file);
    const std::vector<int16_t> whole = LibraryDecode(path);
    ASSERT_GE(heard.size(), whole.size());
    EXPECT_TRUE(std::equal(whole.begin() + 2000, whole.end(), heard.begin() + 2000));
    file.StopChain();
    file.CloseChain();
  }
  // Every filter entry's label names exactly the patterns it lists.
  TMMAudioFile file(nullptr);
  const std::string filter = file.GetFilter();
  size_t at = 0;
  int entries = 0;
  while (at < filter.size()) {
    const size_t bar = filter.find('|', at);
    ASSERT_NE(bar, std::string::npos);
    const size_t next = std::min(filter.find('|', bar + 1), filter.size());
    const std::string label = filter.substr(at, bar - at), patterns = filter.substr(bar + 1, next - bar - 1);
    SCOPED_TRACE(label);
    const size_t open = label.find('('), close = label.find(')');
    ASSERT_NE(open, std::string::npos);
    EXPECT_EQ(label.substr(open + 1, close - open - 1), patterns);
    at = next + 1;
    ++entries;
  }
  EXPECT_GE(entries, 3);
  for (const char* pattern : {"*.mp1", "*.mp2", "*.mp3", "*.mpga"})
    EXPECT_NE(filter.find(pattern), std::string::npos) << pattern;
}

TEST(MpegLoader, FailuresShowTheErrorAndRaiseOnConstruction) {
  std::vector<std::string> boxes;
  vcl::SetMessageBoxSink([&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return 1;
  });
  struct Case {
    const char* module;
    const char* box;
  };
  const Case cases[] = {
      {"NO_SUCH_MPEG.DLL", "Unable to load NO_SUCH_MPEG.DLL"},
      {"MMMPEG32_NOENTRY.DLL", "Invalid Mpeg Decoder DLL version"},
      {"MMMPEG32_V24.DLL", "Invalid Mpeg Decoder DLL version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    SetMpegDecoderModule(c.module);
    boxes.clear();
    EXPECT_FALSE(LoadMpegDecoder());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(c.box, 0), 0u) << boxes[0];
    // Each later use tries again.
    try {
      TMMMpeg mpeg;
      ADD_FAILURE() << "constructed without a decoder";
    } catch (const EMMMpegError& e) {
      EXPECT_EQ(e.Message(), engine::LoadLibraryMessage(40) + " " + c.module);
    }
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_FALSE(IsMpegFile("/"));
  }
  boxes.clear();
  SetMpegDecoderModule("MMMPEG32.DLL");
  EXPECT_TRUE(LoadMpegDecoder());
  EXPECT_TRUE(boxes.empty());
  vcl::SetMessageBoxSink(nullptr);
}

}  // namespace

}  // namespace filestest
