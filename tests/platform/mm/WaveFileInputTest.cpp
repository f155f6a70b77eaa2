#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "WaveTestSupport.h"
#include "platform/mm/WaveFileInput.h"
#include "support/TempDir.h"

using namespace plat;
using namespace wavetest;

namespace {

void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v));
  s.push_back(static_cast<char>(v >> 8));
}

// A RIFF WAVE image with a chunk before "fmt " that readers must skip, and
// `tail` after the data; data_size overrides the size the data chunk claims.
// `extra` follows the 16 bytes of the format (an extensible header's 24).
std::string WaveImage(const WAVEFORMATEX& f, const std::vector<char>& samples, int64_t data_size = -1,
                      const std::string& tail = "", const std::string& extra = "") {
  std::string body = "WAVE";
  body += "junk";
  Put32(body, 3);
  body += "abc";
  body.push_back(0);  // pad byte of the odd chunk
  body += "fmt ";
  Put32(body, static_cast<uint32_t>(16 + extra.size()));
  Put16(body, f.wFormatTag);
  Put16(body, f.nChannels);
  Put32(body, f.nSamplesPerSec);
  Put32(body, f.nAvgBytesPerSec);
  Put16(body, f.nBlockAlign);
  Put16(body, f.wBitsPerSample);
  body += extra;
  body += "data";
  Put32(body, static_cast<uint32_t>(data_size >= 0 ? data_size : static_cast<int64_t>(samples.size())));
  body.append(samples.begin(), samples.end());
  if (samples.size() & 1) body.push_back(0);
  body += tail;
  std::string file = "RIFF";
  Put32(file, static_cast<uint32_t>(body.size()));
  return file + body;
}

// A PCM header at 44.1 kHz with `bits` in blocks of `block_align` bytes.
WAVEFORMATEX Container(WORD bits, WORD channels, WORD block_align) {
  WAVEFORMATEX f = PcmFormat(44100, bits, channels);
  f.nBlockAlign = block_align;
  f.nAvgBytesPerSec = 44100u * block_align;
  return f;
}

class WaveFileInput : public WaveFixture {
 protected:
  void SetUp() override {
    WaveFixture::SetUp();
    // CTest runs each case in its own process at once: the file lives in a
    // folder of this test alone.
    path_ = dir_.File("input.wav");
  }
  void TearDown() override {
    wavedev::SetFileInputPath("");
    std::remove(path_.c_str());
    WaveFixture::TearDown();
  }
  void Write(const std::string& image) { std::ofstream(path_, std::ios::binary) << image; }
  testsupport::TempDir dir_;
  ScopedManualClock clock_;
  std::string path_;
};

TEST_F(WaveFileInput, CapturesTheFileOverAndOver) {
  // 30 ms of file, captured into 100 ms: the file repeats.
  std::vector<char> samples(5292);
  FillPattern(samples, 3);
  Write(WaveImage(kCd, samples));
  wavedev::SetFileInputPath(path_);
  Recorder rec;
  HWAVEIN in = OpenIn("File Input", rec);
  Buffer b(17640);
  AddIn(in, b);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  clock::AdvanceMs(100);
  ASSERT_TRUE(b.header.dwFlags & WHDR_DONE);
  for (size_t pass = 0; pass < 3; ++pass)
    EXPECT_EQ(std::memcmp(b.data.data() + pass * samples.size(), samples.data(), samples.size()), 0) << pass;
  EXPECT_EQ(std::memcmp(b.data.data() + 3 * samples.size(), samples.data(), 17640 - 3 * samples.size()), 0);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

TEST_F(WaveFileInput, ConvertsTheFileToTheFormatAsked) {
  // 8-bit mono at 22050 Hz heard as 16-bit stereo at 44100 Hz.
  std::vector<char> samples = {char(0x80), char(0xC0), char(0x40), char(0xFF)};
  Write(WaveImage(PcmFormat(22050, 8, 1), samples));
  wavedev::SetFileInputPath(path_);
  Recorder rec;
  HWAVEIN in = OpenIn("File Input", rec);
  Buffer b(32);  // 8 frames
  AddIn(in, b);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  clock::AdvanceMs(1);
  ASSERT_TRUE(b.header.dwFlags & WHDR_DONE);
  int16_t frames[16];
  std::memcpy(frames, b.data.data(), sizeof(frames));
  const int16_t expected[8] = {0, 0, 0x4000, 0x4000, -0x4000, -0x4000, 0x7F00, 0x7F00};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(frames[2 * i], expected[i]) << i;
    EXPECT_EQ(frames[2 * i + 1], expected[i]) << i;
  }
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

// Every layout of the file heard through each format the device takes, in
// two steps that each cross the file's end: frame for frame the file's frame
// at that place, a mono device hearing the mean of the channels, a stereo
// device hearing a mono file on both.
TEST_F(WaveFileInput, EveryLayoutIsHeardFrameForFrameOverTheFilesEnd) {
  // Three frames, the low byte clear so that 8 bits hold them too.
  const int values[3][2] = {{0x1200, -0x3400}, {0x7F00, -0x8000}, {-0x0100, 0x0500}};
  struct Layout {
    WORD bits;
    WORD channels;
  };
  const Layout layouts[] = {{8, 1}, {8, 2}, {16, 1}, {16, 2}, {24, 2}, {32, 1}, {32, 2}};
  const WAVEFORMATEX devices[] = {PcmFormat(8000, 16, 2), PcmFormat(8000, 16, 1), PcmFormat(8000, 8, 1),
                                  PcmFormat(8000, 8, 2)};
  constexpr int kFrames = 16;  // 1 ms at 8 kHz, twice
  for (const Layout& layout : layouts) {
    const int bytes = layout.bits / 8;
    std::vector<char> samples;
    for (const auto& frame : values) {
      for (int c = 0; c < layout.channels; ++c) {
        const int v = frame[c];
        if (bytes == 1) {
          samples.push_back(static_cast<char>((v >> 8) + 128));
          continue;
        }
        for (int b = 0; b < bytes - 2; ++b)
          samples.push_back(static_cast<char>(0x5A + b));  // below the top 16 bits
        samples.push_back(static_cast<char>(v & 0xFF));
        samples.push_back(static_cast<char>(v >> 8));
      }
    }
    Write(WaveImage(PcmFormat(8000, layout.bits, layout.channels), samples));
    wavedev::SetFileInputPath(path_);
    for (const WAVEFORMATEX& device : devices) {
      SCOPED_TRACE(testing::Message()
                   << layout.bits << "-bit " << layout.channels << "-channel file, " << device.wBitsPerSample
                   << "-bit " << device.nChannels << "-channel device");
      Recorder rec;
      HWAVEIN in = OpenIn("File Input", rec, device);
      // A buffer for each step: each step's frames are made as its buffer is due.
      Buffer first(kFrames / 2 * device.nBlockAlign), second(kFrames / 2 * device.nBlockAlign);
      AddIn(in, first);
      AddIn(in, second);
      ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
      clock::AdvanceMs(1);
      clock::AdvanceMs(1);
      ASSERT_TRUE(first.header.dwFlags & WHDR_DONE);
      ASSERT_TRUE(second.header.dwFlags & WHDR_DONE);
      std::vector<char> heard = first.data;
      heard.insert(heard.end(), second.data.begin(), second.data.end());
      for (int i = 0; i < kFrames; ++i) {
        const auto& frame = values[i % 3];
        for (int c = 0; c < device.nChannels; ++c) {
          const int v = device.nChannels == 1 && layout.channels == 2 ? (frame[0] + frame[1]) / 2
                                                                      : frame[c < layout.channels ? c : 0];
          const char* at = heard.data() + i * device.nBlockAlign;
          if (device.wBitsPerSample == 8) {
            EXPECT_EQ(static_cast<unsigned char>(at[c]), (v >> 8) + 128) << "frame " << i << " channel " << c;
          } else {
            int16_t sample;
            std::memcpy(&sample, at + c * 2, 2);
            EXPECT_EQ(sample, v) << "frame " << i << " channel " << c;
          }
        }
      }
      EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    }
  }
}

// The samples are the data chunk's own size, as the engine's wave reader has
// them: no pad byte, no trailing chunk; a size never written is recovered.
TEST_F(WaveFileInput, DataEndsWhereItsChunkSays) {
  std::vector<char> odd(41), even(40);
  FillPattern(odd, 5);
  FillPattern(even, 9);
  std::string truncated = "LIST";
  Put32(truncated, 200);  // far more than follows
  truncated += "INFOabcdef";
  const WAVEFORMATEX mono8 = PcmFormat(8000, 8, 1);
  const struct {
    const char* what;
    std::string image;
    const std::vector<char>& samples;
  } cases[] = {
      {"a pad byte after odd-sized data", WaveImage(mono8, odd), odd},
      {"a trailing truncated chunk", WaveImage(mono8, even, -1, truncated), even},
      {"data size 0, recovered", WaveImage(mono8, even, 0), even},
      {"data size past the end, recovered", WaveImage(mono8, even, 100000), even},
  };
  for (const auto& c : cases) {
    Write(c.image);
    WAVEFORMATEX f;
    std::vector<BYTE> data;
    ASSERT_TRUE(wave::ReadWaveFile(path_, &f, &data)) << c.what;
    EXPECT_EQ(std::vector<char>(data.begin(), data.end()), c.samples) << c.what;
  }
}

// Samples in containers as the engine's wave reader takes them (a plain
// header's in the low bytes of a wider container, the way `arecord -f
// S24_LE` writes them; an extensible header's valid bits at the top) are
// heard as their top 16 bits.
TEST_F(WaveFileInput, SamplesInWideContainersAreHeardAsTheirTopBits) {
  std::string extensible_24;
  Put16(extensible_24, 22);
  Put16(extensible_24, 24);  // valid bits
  Put32(extensible_24, 0);   // channel mask
  Put16(extensible_24, WAVE_FORMAT_PCM);
  extensible_24 += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  WAVEFORMATEX extensible = Container(32, 1, 4);
  extensible.wFormatTag = 0xFFFE;
  struct Case {
    const char* what;
    WAVEFORMATEX format;
    std::vector<unsigned char> bytes;  // two frames, each the same sample in every channel
    int16_t first, second;
    std::string extra = "";
  };
  const Case cases[] = {
      {"24 bits in 3 bytes", Container(24, 1, 3), {0x56, 0x34, 0x12, 0x00, 0x00, 0xC0}, 0x1234, -0x4000},
      {"24 bits low in 4 bytes",
       Container(24, 1, 4),
       {0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0xC0, 0xFF},
       0x1234,
       -0x4000},
      {"32 bits", Container(32, 1, 4), {0x00, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0xC0}, 0x1234, -0x4000},
      {"extensible, 24 valid bits at the top of 4 bytes",
       extensible,
       {0x00, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0xC0},
       0x1234,
       -0x4000,
       extensible_24},
      {"20 bits in 3 bytes", Container(20, 1, 3), {0x50, 0x34, 0x12, 0x00, 0x00, 0xC0}, 0x1234, -0x4000},
      {"12 bits in 2 bytes", Container(12, 1, 2), {0x30, 0x12, 0x00, 0xC0}, 0x1230, -0x4000},
      // A block align of 0 is one sample of each channel, as the player takes it.
      {"16 bits, block align 0", Container(16, 1, 0), {0x34, 0x12, 0x00, 0xC0}, 0x1234, -0x4000},
      {"24 bits, block align 0", Container(24, 1, 0), {0x56, 0x34, 0x12, 0x00, 0x00, 0xC0}, 0x1234, -0x4000},
      {"stereo 16 bits, block align 0",
       Container(16, 2, 0),
       {0x34, 0x12, 0x34, 0x12, 0x00, 0xC0, 0x00, 0xC0},
       0x1234,
       -0x4000},
  };
  for (const Case& c : cases) {
    Write(WaveImage(c.format, std::vector<char>(c.bytes.begin(), c.bytes.end()), -1, "", c.extra));
    wavedev::SetFileInputPath(path_);
    Recorder rec;
    HWAVEIN in = OpenIn("File Input", rec);
    Buffer b(8);  // two frames of 16-bit stereo
    AddIn(in, b);
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR) << c.what;
    clock::AdvanceMs(1);
    ASSERT_TRUE(b.header.dwFlags & WHDR_DONE) << c.what;
    int16_t heard[4];
    std::memcpy(heard, b.data.data(), sizeof heard);
    EXPECT_EQ(heard[0], c.first) << c.what;
    EXPECT_EQ(heard[1], c.first) << c.what;
    EXPECT_EQ(heard[2], c.second) << c.what;
    EXPECT_EQ(heard[3], c.second) << c.what;
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR) << c.what;
  }
}

TEST_F(WaveFileInput, BadOrMissingFilesDoNotOpen) {
  struct Case {
    const char* what;
    std::string image;
    const char* why;  // what the failed open says of the file
  };
  std::vector<char> samples(16);
  std::string truncated = WaveImage(kCd, samples);
  truncated.resize(20);
  WAVEFORMATEX adpcm = kCd;
  adpcm.wFormatTag = WAVE_FORMAT_ADPCM;
  WAVEFORMATEX float32 = Container(32, 2, 8);
  float32.wFormatTag = 3;  // IEEE floating point
  const std::string pcm = "holds no PCM samples the file input can play";
  const Case cases[] = {
      {"empty", "", "is empty"},
      {"not riff", "RIFX0000WAVE", "is not a wave file"},
      {"junk", std::string(100, '\x5a'), "is not a wave file"},
      {"cut in the format", truncated, "is cut short or damaged"},
      {"not pcm", WaveImage(adpcm, samples), pcm.c_str()},
      {"floating point", WaveImage(float32, samples), pcm.c_str()},
      {"8 bits in 2-byte containers", WaveImage(Container(8, 1, 2), samples), pcm.c_str()},
      {"16 bits in blocks of 5 bytes", WaveImage(Container(16, 1, 5), samples), pcm.c_str()},
      {"stereo in blocks of 5 bytes", WaveImage(Container(16, 2, 5), samples), pcm.c_str()},
      {"24 bits in 2-byte containers", WaveImage(Container(24, 1, 2), samples), pcm.c_str()},
  };
  auto refused = [&](const std::string& path, const std::string& why) {
    wavedev::SetFileInputPath(path);
    testing::internal::CaptureStderr();
    HWAVEIN in = nullptr;
    EXPECT_EQ(waveInOpen(&in, InId("File Input"), &kCd, 0, 0, CALLBACK_NULL), MMSYSERR_NOTENABLED);
    const std::string said = "the file input's file \"" + path + "\" " + why;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quellix: " + said + "; the device does not open\n");
    EXPECT_EQ(wavedev::TakeFileInputProblem(), said);
    EXPECT_EQ(wavedev::TakeFileInputProblem(), "") << "taken twice";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.image);
    WAVEFORMATEX f;
    std::vector<BYTE> data;
    std::string why;
    EXPECT_FALSE(wave::ReadWaveFile(path_, &f, &data, &why));
    EXPECT_EQ(why, c.why);
    refused(path_, c.why);
  }
  refused(path_ + ".missing", "does not exist");
  std::filesystem::create_directories(dir_.File("folder.wav"));
  refused(dir_.File("folder.wav"), "is not a regular file");
  // A file that opens leaves no reason behind.
  Write(WaveImage(kCd, samples));
  wavedev::SetFileInputPath(path_);
  HWAVEIN in = nullptr;
  ASSERT_EQ(waveInOpen(&in, InId("File Input"), &kCd, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(wavedev::TakeFileInputProblem(), "");
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

// What the file input is pointed at may be a pipe, a link to an endless
// device, or a file larger than the device will hold: it does not open, at
// once, and says why, instead of waiting or filling memory.
TEST_F(WaveFileInput, PipesDevicesAndHugeFilesDoNotOpen) {
  struct Case {
    const char* what;
    std::string name;
    const char* said;
  };
  ASSERT_EQ(mkfifo(dir_.File("pipe.wav").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", dir_.File("zero.wav").c_str()), 0);
  // A wave file whose samples run on to 1 GiB and one byte, sparse on disk.
  Write(WaveImage(kCd, std::vector<char>(16), 0x7FFFFFF0));
  ASSERT_EQ(truncate(path_.c_str(), (1 << 30) + 1), 0);
  const Case cases[] = {
      {"pipe", dir_.File("pipe.wav"), "is not a regular file"},
      {"device", dir_.File("zero.wav"), "is not a regular file"},
      {"huge", path_, "is larger than 1 GiB"},
  };
  for (const Case& c : cases) {
    wavedev::SetFileInputPath(c.name);
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    HWAVEIN in = nullptr;
    EXPECT_EQ(waveInOpen(&in, InId("File Input"), &kCd, 0, 0, CALLBACK_NULL), MMSYSERR_NOTENABLED) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("\"" + c.name + "\" " + c.said), std::string::npos) << said;
  }
}

}  // namespace
