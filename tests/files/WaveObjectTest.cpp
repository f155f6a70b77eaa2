// The wave object: play ranges through a cut list, positions in every time
// format, the end of the data, and files written beside their target.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "WaveFixtures.h"
#include "files/MMWave.h"
#include "support/SmallVolume.h"
#include "support/TempDir.h"

namespace filestest {
namespace {

using files::EMMWaveError;
using files::TMMCutList;
using files::TMMCutRange;
using files::TMMWave;

// Collects the wave's play ranges as (start, length) pairs so a whole list can be compared with
// one EXPECT_EQ; the ranges are read without opening the file.
std::vector<std::pair<int64_t, int64_t>> Ranges(const TMMWave& wave) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (int32_t i = 0; i < wave.PlayRanges().Count(); ++i)
    out.emplace_back(wave.PlayRanges().GetRange(i).Start, wave.PlayRanges().GetRange(i).Length);
  return out;
}

// Reads `chunk` bytes at a time and keeps only the n bytes each call returns; the loop ends on 0
// or -1 alike. For example, 1000 bytes read 64 at a time take 15 full reads and one of 40.
Bytes ReadAll(TMMWave& wave, int32_t chunk) {
  Bytes out, buf(static_cast<size_t>(chunk));
  for (int32_t n; (n = wave.ReadData(buf.data(), chunk)) > 0;)
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  return out;
}

// Gives each test its own temporary folder, so the file names used below cannot clash between
// tests.
class WaveObject : public ::testing::Test {
 protected:
  testsupport::TempDir temp_;
};

// A wave with no file has no format, so its position, reads and writes report -1 and it counts as
// empty. A buffer size of 1000 is not kept: it reads back as 8192.
TEST(WaveObjectDefaults, WithoutAFormat) {
  TMMWave wave;
  EXPECT_EQ(wave.SampleRate(), 11025);
  EXPECT_EQ(wave.BitLength(), 0);
  EXPECT_EQ(wave.FormatTag(), 0);
  EXPECT_EQ(wave.DataSize(), 0);
  EXPECT_EQ(wave.FormatString(), "Unknown");
  EXPECT_EQ(wave.Mode(), engine::mMono);
  EXPECT_EQ(wave.GetPosition(), -1);
  EXPECT_EQ(wave.WriteData("x", 1), -1);
  char b[4];
  EXPECT_EQ(wave.ReadData(b, 4), -1);
  EXPECT_TRUE(wave.IsEmpty());
  EXPECT_EQ(wave.IOBufferSize(), 32768);
  wave.SetIOBufferSize(1000);
  EXPECT_EQ(wave.IOBufferSize(), 8192);
}

// Region 0..1000 of an 8-bit mono file; the cut list as given.
struct CutCase {
  // Shown by SCOPED_TRACE, so a failing case is named in the output.
  const char* name;
  // Cuts in samples, as given to AddRange; with 8-bit mono data a sample is one byte.
  std::vector<std::pair<int64_t, int64_t>> cuts;
  // The expected play ranges. When every sample is cut, this is a single empty range at the end
  // rather than an empty list.
  std::vector<std::pair<int64_t, int64_t>> ranges;
};

TEST_F(WaveObject, PlayRangesLeaveOutEveryCutSample) {
  const std::string file = temp_.File("cuts.wav");
  const Bytes data = Counting(1000);
  WriteWave(file, Pcm(8, 1, 8000), data);
  // A cut starting at 1000 lies past the data and changes nothing. The overlapping cuts join into
  // 50..500 and leave 0..50 and 500..1000.
  const CutCase cases[] = {
      {"none", {}, {{0, 1000}}},
      {"inside", {{100, 50}}, {{0, 100}, {150, 850}}},
      {"over the start", {{0, 200}}, {{200, 800}}},
      {"at the end", {{1000, 50}}, {{0, 1000}}},
      {"two", {{10, 10}, {990, 10}}, {{0, 10}, {20, 970}}},
      {"everything", {{0, 1000}}, {{1000, 0}}},
      // A later cut that an earlier, longer one covers brings nothing back.
      {"overlapping", {{100, 300}, {50, 450}}, {{0, 50}, {500, 500}}},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMMCutList cuts;
    // ASSERT inside the loop stops the whole test on the first cut the list refuses.
    for (auto [start, length] : c.cuts) ASSERT_TRUE(cuts.AddRange(CutRange(start, length)));
    TMMWave wave;
    wave.SetFileName(file);
    // The cut list is set before the file is opened, and the ranges are checked while it is still
    // closed.
    wave.SetCutList(&cuts);
    EXPECT_EQ(Ranges(wave), c.ranges);
    wave.OpenFile();
    Bytes expected;
    // With one byte a sample, the expected bytes are the data sliced by the ranges; an empty range
    // adds nothing.
    for (auto [start, length] : c.ranges)
      expected.insert(expected.end(), data.begin() + start, data.begin() + start + length);
    EXPECT_EQ(ReadAll(wave, 64), expected);
    char b[4];
    // Once the data is used up, ReadData reports -1, not 0.
    EXPECT_EQ(wave.ReadData(b, 4), -1);
    wave.CloseFile();
  }
}

// The file is 44100 Hz 16-bit stereo, so 4 bytes a frame and 176400 bytes a second; 88200 samples
// are 2000 ms or 352800 bytes. DataSize is reported in the current time format.
TEST_F(WaveObject, PositionsInEveryTimeFormat) {
  const std::string file = temp_.File("tone.wav");
  const plat::WAVEFORMATEX f = Pcm(16, 2, 44100);
  WriteWave(file, f, Tone(f, 88200));
  TMMWave wave;
  wave.SetFileName(file);
  struct Case {
    engine::TMMTimeFormats format;
    int64_t set, samples, get, data_size;
  } cases[] = {
      {engine::tfSample, 44100, 44100, 44100, 88200},
      {engine::tfMillisecond, 1000, 44100, 1000, 2000},
      {engine::tfByte, 176400, 44100, 176400, 352800},
      {engine::tfMillisecond, 1, 44, 1, 2000},  // 44.1 samples round to 44
      {engine::tfByte, 6, 2, 8, 352800},        // 1.5 frames round to 2
  };
  // The time format is set before the position, since SetPosition reads its value in the current
  // format. 1 ms gives 44 samples, which read back as 1 ms. 6 bytes are 1.5 frames, so 2 samples,
  // which read back as 8 bytes.
  for (const Case& c : cases) {
    wave.SetTimeFormat(c.format);
    wave.SetPosition(c.set);
    EXPECT_EQ(wave.PositionSamples(), c.samples) << c.format << " " << c.set;
    EXPECT_EQ(wave.GetPosition(), c.get) << c.format << " " << c.set;
    EXPECT_EQ(wave.DataSize(), c.data_size) << c.format;
  }
}

// In 8-bit mono, samples and bytes coincide, so a position of 300 starts reading at byte 300.
TEST_F(WaveObject, SeeksOnOpenAndEndsPastTheEnd) {
  const std::string file = temp_.File("seek.wav");
  const Bytes data = Counting(1000);
  WriteWave(file, Pcm(8, 1, 8000), data);
  TMMWave wave;
  wave.SetFileName(file);
  wave.SetPosition(300);  // closed: only stored
  EXPECT_FALSE(wave.Opened());
  EXPECT_EQ(wave.GetPosition(), 300);
  wave.OpenFile();
  uint8_t b[10];
  ASSERT_EQ(wave.ReadData(b, 10), 10);
  EXPECT_EQ(Bytes(b, b + 10), Bytes(data.begin() + 300, data.begin() + 310));
  EXPECT_EQ(wave.GetPosition(), 310);
  // 5000 lies past the 1000 samples: nothing is left and the read reports -1. From 995 only 5
  // bytes remain.
  wave.SetPosition(5000);
  EXPECT_EQ(wave.BytesLeft(), 0);
  EXPECT_EQ(wave.ReadData(b, 10), -1);
  wave.SetPosition(995);
  EXPECT_EQ(wave.ReadData(b, 10), 5);
}

// ReadRaw failing as a truncated file does.
class TFailingWave : public TMMWave {
 public:
  // Every raw read fails, so the first ReadData already meets the end of the data.
  int32_t ReadRaw(void*, int32_t) override { return -1; }
};

// The end block is one frame of silence: 128 for 8-bit and 0 for 16-bit. It is cut to the caller's
// size, so a 4-byte 16-bit stereo frame in a 2-byte buffer gives 2 bytes. The read after it
// reports -1.
TEST_F(WaveObject, TheEndBlockIsOneFrameOfSilenceWithinTheCallersBuffer) {
  struct Case {
    int bits, channels;
    int32_t size;
    Bytes block;
  } cases[] = {
      {8, 1, 2, {128}},
      {8, 2, 1, {128}},
      {16, 2, 2, {0, 0}},
      {16, 2, 100, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Every case writes the same name again, and FreeWave below releases the wave before the next
    // case does.
    const std::string file = temp_.File("end.wav");
    WriteWave(file, Pcm(c.bits, c.channels, 8000), Counting(400));
    TFailingWave wave;
    wave.SetFileName(file);
    wave.OpenFile();
    // Exactly the caller's size, so a byte more is an overflow ASan reports.
    std::vector<uint8_t> buffer(static_cast<size_t>(c.size));
    const int32_t n = wave.ReadData(buffer.data(), c.size);
    ASSERT_EQ(n, static_cast<int32_t>(c.block.size())) << c.bits << "/" << c.channels;
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + n), c.block);
    EXPECT_EQ(wave.ReadData(buffer.data(), c.size), -1);
    wave.FreeWave();
  }
}

// 200 bytes of 16-bit mono are 100 samples. Naming the same file again fires no OnChange.
TEST_F(WaveObject, FileNamesAttachRefuseAndStay) {
  const std::string file = temp_.File("a.wav");
  WriteWave(file, Pcm(16, 1, 22050), Counting(200));
  TMMWave wave;
  int changes = 0;
  wave.OnChange = [&](vcl::TObject*) { ++changes; };
  wave.SetFileName(file);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(wave.SampleRate(), 22050);
  EXPECT_EQ(wave.DataSize(), 100);
  wave.SetFileName(file);  // same name, same size
  EXPECT_EQ(changes, 1);

  // A missing file and a file that is not a wave both throw, and the wave keeps its earlier file
  // and format.
  EXPECT_THROW(wave.SetFileName(temp_.File("missing.wav")), EMMWaveError);
  std::ofstream(temp_.File("text.wav")) << "not a wave file";
  EXPECT_THROW(wave.SetFileName(temp_.File("text.wav")), EMMWaveError);
  EXPECT_EQ(wave.FileName(), file);  // the old file stays
  EXPECT_EQ(wave.SampleRate(), 22050);

  // Without the need for the file to exist, a missing file is taken as a name only, with no format
  // and no data.
  wave.SetFileMustExist(false);
  wave.SetFileName(temp_.File("missing.wav"));
  EXPECT_EQ(wave.FileName(), temp_.File("missing.wav"));
  EXPECT_EQ(wave.GetPWaveFormat(), nullptr);
  EXPECT_TRUE(wave.IsEmpty());
  wave.SetFileName("");
  EXPECT_EQ(wave.FileName(), "");
}

// Assign copies the file name, time format and buffer size, and fires one OnChange on the target.
// The 500 samples at 8 kHz last 62.5 ms, which reads back as 63; Assign(nullptr) clears the name.
TEST_F(WaveObject, AssignCopiesTheFileAndSettings) {
  const std::string file = temp_.File("a.wav");
  WriteWave(file, Pcm(8, 1, 8000), Counting(500));
  TMMWave a;
  a.SetFileName(file);
  a.SetTimeFormat(engine::tfMillisecond);
  a.SetIOBufferSize(20000);
  TMMWave b;
  int changes = 0;
  b.OnChange = [&](vcl::TObject*) { ++changes; };
  b.Assign(&a);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(b.FileName(), file);
  EXPECT_EQ(b.TimeFormat(), engine::tfMillisecond);
  EXPECT_EQ(b.IOBufferSize(), 20000);
  EXPECT_EQ(b.DataSize(), 63);  // 500 samples at 8 kHz: 62.5 ms
  b.Assign(nullptr);
  EXPECT_EQ(b.FileName(), "");
}

// CreateFile writes a separate file, so the old target keeps its bytes until CloseFile replaces
// it. After that only one regular file is left in the folder.
TEST_F(WaveObject, AFileIsWrittenBesideItsTargetAndReplacesItWhenClosed) {
  const std::string target = temp_.File("out.wav");
  const plat::WAVEFORMATEX f = Pcm(16, 2, 44100);
  const Bytes old_data = Counting(4000);
  WriteWave(target, f, old_data);
  const Bytes old_file = ReadFileBytes(target);

  TMMWave wave;
  wave.CreateFile(target, &f);
  EXPECT_EQ(wave.FileName(), target);
  const Bytes tone = Tone(f, 1000);
  EXPECT_EQ(wave.WriteData(tone.data(), static_cast<int32_t>(tone.size())),
            static_cast<int32_t>(tone.size()));
  EXPECT_EQ(ReadFileBytes(target), old_file);  // untouched while writing
  wave.CloseFile();
  EXPECT_EQ(ReadWaveData(target), tone);
  // Only the target is left in the folder.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(temp_.path()))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

// A recording into a folder that takes no file (a read-only disk, or one
// that is not there) names the file and the system's reason.
TEST_F(WaveObject, AFileThatCannotBeMadeIsNamedWithTheReason) {
  // The test depends on a small mounted file system and is skipped where none can be mounted.
  const std::filesystem::path volume = temp_.path() / "read-only";
  testsupport::SmallVolume small(volume.string());
  QUELLIX_NEEDS("mount", small.Mounted(), "cannot mount a small file system here");
  ASSERT_TRUE(small.MakeReadOnly());
  const plat::WAVEFORMATEX f = Pcm(16, 2, 44100);
  const struct {
    std::string target;
    const char* why;
  } cases[] = {
      {(volume / "rec.wav").string(), "Read-only file system"},
      {(temp_.path() / "no folder" / "rec.wav").string(), "No such file or directory"},
  };
  // The third argument marks the file as a recording. The message quotes the path and adds the
  // system's reason in parentheses.
  for (const auto& c : cases) {
    TMMWave wave;
    try {
      wave.CreateFile(c.target, &f, true);
      ADD_FAILURE() << "made " << c.target;
    } catch (const EMMWaveError& e) {
      EXPECT_EQ(e.Message(), "Unable to create wave file: \"" + c.target + "\" (" + c.why + ")");
    }
  }
}

// The close of a file meeting a disk that filled after the last check of
// its room, the closing chunk ("fact", after the data of a coded format)
// finding no page left: a recording keeps what it holds, in its target,
// sizes set to what it holds, and says so; any other file is dropped and its
// target keeps what it held.
TEST_F(WaveObject, ARecordingWhoseCloseFailsOnAFullDiskIsKept) {
  // The volume holds the target and, after CreateFile, a temporary whose name starts with
  // ".rec.wav."; its size then is the header written so far.
  const std::filesystem::path volume = temp_.path() / "small";
  testsupport::SmallVolume small(volume.string());
  QUELLIX_NEEDS("mount", small.Mounted(), "cannot mount a small file system here");
  plat::WAVEFORMATEX alaw{};
  alaw.wFormatTag = 6;  // A-law: one byte a sample, and a "fact" chunk at the close
  alaw.nChannels = 1;
  alaw.nSamplesPerSec = 8000;
  alaw.nAvgBytesPerSec = 8000;
  alaw.nBlockAlign = 1;
  alaw.wBitsPerSample = 8;
  const std::string target = (volume / "rec.wav").string();
  for (const bool recording : {true, false}) {
    SCOPED_TRACE(recording ? "a recording" : "a tool's output");
    WriteWave(target, Pcm(16, 2, 44100), Counting(400));
    const Bytes old_file = ReadFileBytes(target);
    TMMWave wave;
    wave.CreateFile(target, &alaw, recording);
    // The data ends the file on a page of the disk's, so the closing chunk needs a new one.
    uintmax_t header = 0;
    for (const auto& entry : std::filesystem::directory_iterator(volume))
      if (entry.path().filename().string().starts_with(".rec.wav.")) header = entry.file_size();
    ASSERT_GT(header, 0u);
    // Header plus data come to 204800 bytes, exactly 50 pages of 4096. The varying byte pattern
    // makes a misplaced block show in the comparison.
    Bytes data(50 * 4096 - header);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    for (size_t at = 0; at < data.size(); at += 4000) {
      const auto block = static_cast<int32_t>(std::min<size_t>(4000, data.size() - at));
      ASSERT_EQ(wave.WriteData(data.data() + at, block), block);
    }
    // The volume is filled, leaving the file "filler", so the closing chunk finds no room and
    // CloseFile must throw. Only a recording names its target as "kept in".
    ASSERT_TRUE(testsupport::FillLeaving(volume));
    try {
      wave.CloseFile();
      ADD_FAILURE() << "the close reported no failure";
    } catch (const EMMWaveError& e) {
      EXPECT_EQ(e.Message().find("kept in " + target) != std::string::npos, recording) << e.Message();
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(volume))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    // In both cases the temporary is gone; only the filler and the target remain.
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "rec.wav"}));
    if (recording) {
      EXPECT_EQ(wave.PartKeptIn(), target);
      plat::WAVEFORMATEX format{};
      EXPECT_EQ(ReadWaveData(target, &format), data);
      EXPECT_EQ(format.wFormatTag, 6);
    } else {
      EXPECT_EQ(ReadFileBytes(target), old_file);
    }
    // The filler is removed so that the next case has room to write.
    std::filesystem::remove(volume / "filler");
  }
}

// A path with "/./" in it names the file a reader holds, and it is refused without touching the
// file. Once the reader frees it, the same target can be created.
TEST_F(WaveObject, ATargetAnotherWaveReadsIsRefused) {
  const std::string file = temp_.File("in.wav");
  const plat::WAVEFORMATEX f = Pcm(8, 1, 8000);
  WriteWave(file, f, Counting(300));
  const Bytes before = ReadFileBytes(file);
  TMMWave reader;
  reader.SetFileName(file);
  TMMWave writer;
  // Another spelling of the same file.
  const std::string other = (temp_.path() / "." / "in.wav").string();
  EXPECT_THROW(writer.CreateFile(other, &f), EMMWaveError);
  EXPECT_EQ(ReadFileBytes(file), before);
  reader.FreeWave();
  writer.CreateFile(file, &f);  // no reader now
  writer.CloseFile();
}

// Both the new file and FreeWave notify the observer, each time passing the wave as the data: two
// notices in all.
TEST_F(WaveObject, ObserversHearEveryChange) {
  const std::string file = temp_.File("a.wav");
  WriteWave(file, Pcm(8, 1, 8000), Counting(10));
  TMMWave wave;
  engine::TMMObserver observer;
  int notices = 0;
  observer.OnNotify = [&](engine::TMMObserver*, void* data) {
    EXPECT_EQ(data, &wave);
    ++notices;
  };
  wave.AddObserver(&observer);
  wave.SetFileName(file);
  wave.FreeWave();
  EXPECT_EQ(notices, 2);
  wave.RemoveObserver(&observer);
}

}  // namespace
}  // namespace filestest
