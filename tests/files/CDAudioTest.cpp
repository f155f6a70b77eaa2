// CD audio through the CD module: times, the table of contents and CD-TEXT
// of generated disc images, names of track files, the reader's block buffer,
// copy modes and byte orders, refused images and tracks, the player source
// on the loopback pair, and the loader's failure paths.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/MMACM.h"
#include "engine/MMPeak.h"
#include "engine/MMWavIn.h"
#include "engine/MMWavOut.h"
#include "files/MMAudReg.h"
#include "files/MMAudioFile.h"
#include "files/MMCDA.h"
#include "files/MMCDRead.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Drives.h"
#include "platform/kernel/Files.h"
#include "platform/mm/Acm.h"
#include "platform/mm/WaveDevices.h"
#include "support/LoopbackEnvironment.h"
#include "support/TempDir.h"
#include "tests/files/CDFixtures.h"
#include "tests/files/PlayerClasses.h"

namespace filestest {
namespace {

using namespace files;

// The letter the tests' images are listed under.
constexpr char kDrive = 'E';

// Each test writes its disc images into its own temporary folder and shows them as drive E by
// pointing an environment variable named after the letter at the cue sheet; message boxes go to
// boxes_ so tests can check what would have been shown.
class CDAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set up first here and taken down last in TearDown, so the steps undo each other in reverse
    // order.
    plat::RegisterResourceTable(nullptr, ProgramResourceTable());
    // The sink keeps each box's text and answers 1, so no box waits for a user.
    vcl::SetMessageBoxSink([this](const std::string& text, const std::string&, unsigned) {
      boxes_.push_back(text);
      return 1;
    });
  }
  void TearDown() override {
    // The guard goes first so the variable holds its old value again before the rescan, and the
    // drive list no longer carries this test's image into the next test.
    env_.reset();
    RescanCDDrives();
    vcl::SetMessageBoxSink(nullptr);
    plat::UnregisterResourceTable(nullptr, ProgramResourceTable());
  }
  // Puts the image in drive E.
  std::string Insert(const CdImageSpec& spec, const std::string& name = "disc") {
    // The images land in dir_, and the returned path is the cue sheet the variable points at.
    const std::string cue = WriteCdImage(dir_.path().string(), name, spec);
    env_.reset();  // restores the old value before the new one is set
    // Without the reset above, make_unique would set the new value first and the old guard,
    // destroyed during the assignment, would then restore the older value over it.
    env_ = std::make_unique<testsupport::ScopedEnv>(std::string("QUELLIX_CDROM_") + kDrive, cue);
    // Drives are looked up again only on a rescan, so the new variable has no effect until this
    // call.
    RescanCDDrives();
    return cue;
  }
  // Builds a track file name on drive E with a two-digit number; Track(3) gives "E:\Track03.cda".
  static std::string Track(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "%c:\\Track%02d.cda", kDrive, n);
    return name;
  }
  // Everything the opened and started reader gives, in pieces of `piece`.
  static Bytes ReadTrack(TMMCDReader& reader, int32_t piece = 5000) {
    Bytes out, buffer(static_cast<size_t>(piece));
    // The first short read ends the loop; track 1 of the tone disc, 150 frames or 352800 bytes,
    // read in pieces of 5000 gives 70 full reads and then 2800 bytes. The guard of 10000 pieces
    // keeps a reader that never runs short from hanging the test.
    for (int guard = 0; guard < 10000; ++guard) {
      const int32_t n = reader.ReadData(buffer.data(), piece);
      out.insert(out.end(), buffer.begin(), buffer.begin() + n);
      // A track whose size is a whole number of pieces ends on a following read of 0 bytes, which
      // also counts as short.
      if (n < piece) break;
    }
    return out;
  }
  static void Run(TMMCDReader& reader) {
    // Opened comes before Started, and Halt undoes them in reverse order.
    reader.Opened();
    reader.Started();
  }
  static void Halt(TMMCDReader& reader) {
    reader.Stopped();
    reader.Closed();
  }

  // Holds every image written by the tests; env_ keeps the drive variable set until the next
  // Insert or TearDown.
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::ScopedEnv> env_;
  std::vector<std::string> boxes_;
};

// Packed MSF values hold the minute in the low byte, the second in the middle and the frame in the
// top byte, as FramesToMSF's outputs below show; 75 frames make a second and 4500 a minute.
TEST(CDTimes, PackingAndMilliseconds) {
  EXPECT_EQ(MSFToFrames(0x000200), 150u);  // 00:02:00
  // 0x4A3B02 is minute 2, second 59, frame 74: 2 * 4500 + 59 * 75 + 74 = 13499 frames.
  EXPECT_EQ(MSFToFrames(0x4A3B02), 2u * 4500 + 59 * 75 + 74);
  uint8_t m = 0, s = 0, f = 0;
  EXPECT_EQ(FramesToMSF(2 * 4500 + 59 * 75 + 74, &m, &s, &f), 0x4A3B02u);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(s, 59);
  EXPECT_EQ(f, 74);
  // Each case pairs a packed time with its milliseconds; 0x4A3B02 gives 2 * 60000 + 59 * 1000 +
  // 987 (74 frames, 986.67 rounded) = 179987.
  struct Case {
    uint32_t msf;
    uint32_t ms;
  };
  // 1000/75 rounded: 13.33 -> 13, 26.67 -> 27, 40; 00:01:00 -> 1000.
  for (const Case& c : {Case{0x010000, 13}, Case{0x020000, 27}, Case{0x030000, 40}, Case{0x000100, 1000},
                        Case{0x4A3B02, 179987}})
    EXPECT_EQ(MSFToMilliseconds(c.msf), c.ms) << std::hex << c.msf;
  // The frame part from a binary product: 500 * 0.075 lies just below 37.5.
  EXPECT_EQ(MillisecondsToMSF(500), 0x250000u);
  // 999 ms gives frame 75, which still counts as the next second.
  EXPECT_EQ(MillisecondsToMSF(999), 0x4B0000u);
  // Frame 75 is a whole second, so the packed value still converts back to 75 frames.
  EXPECT_EQ(MSFToFrames(MillisecondsToMSF(999)), 75u);
  // 61500 ms is minute 1, second 1 and half a second, which rounds to frame 37 as 500 ms does:
  // 0x250101.
  EXPECT_EQ(MillisecondsToMSF(61500), 0x250101u);
}

// ToneDisc's tracks start at 150, 300 and 375 frames and last 150, 75 and 75 frames, that is 2 s,
// 1 s and 1 s, which the tag lengths of 2000 and 1000 ms below repeat.
TEST_F(CDAudio, TheTableOfContentsAndCDTextOfAGeneratedDisc) {
  Insert(ToneDisc());
  TMMCDReader reader(nullptr);
  // A negative index means the letter has no device, and nothing below could be read.
  const int32_t device = reader.FindDevice(kDrive);
  ASSERT_GE(device, 0);
  reader.SetDeviceID(device);
  EXPECT_EQ(reader.DriveLetter(), "E");
  // ReadTOC fills what TrackCount and the track number, start and length calls below return.
  ASSERT_TRUE(reader.ReadTOC());
  ASSERT_EQ(reader.TrackCount(), 3);
  const uint32_t starts[] = {150, 300, 375}, lengths[] = {150, 75, 75};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reader.TrackNumber(i), i + 1);
    EXPECT_TRUE(reader.TrackIsAudio(i));
    EXPECT_EQ(MSFToFrames(reader.TrackStartMSF(i)), starts[i]);
    EXPECT_EQ(MSFToFrames(reader.TrackLengthMSF(i)), lengths[i]);
  }
  // In the second argument 0 stands for the disc and 1 for the first track.
  ASSERT_TRUE(reader.ReadCDText());
  EXPECT_EQ(reader.CDTextTitle(0, 0), "Test Disc");
  EXPECT_EQ(reader.CDTextTitle(0, 1), "Tone 1k");
  EXPECT_EQ(reader.CDTextPerformer(0, 1), "Gen");

  // The tags: every track its own entry, a track without text its number.
  struct Case {
    int track;
    const char *title, *artist;
  };
  // A track without a CD-TEXT title gets "Track" and its two-digit number, as case 3 expects.
  for (const Case& c : {Case{1, "Tone 1k", "Gen"}, Case{2, "Tone 440", ""}, Case{3, "Track 03", ""}}) {
    SCOPED_TRACE(c.track);
    TMMFileInfo info;
    ASSERT_TRUE(TMMCDAFile::GetFileInfo(Track(c.track), info, false, 0, nullptr, {}));
    EXPECT_EQ(info.FileType, ftCDA);
    // Lengths in ms follow from the frames: 150 frames are 2000 ms, 75 frames 1000 ms.
    EXPECT_EQ(info.Length, c.track == 1 ? 2000 : 1000);
    EXPECT_EQ(info.Tag.Title, c.title);
    EXPECT_EQ(info.Tag.Artist, c.artist);
    EXPECT_EQ(info.Tag.Album, "Test Disc");
    EXPECT_EQ(info.Tag.Genre, 12);
  }
  // None of the calls above may have raised a message box.
  EXPECT_TRUE(boxes_.empty());
}

// Sector numbers, not the library's BCD fields: a track at 00:12:00 on the
// disc (10 s into the image) starts at sector 750.
TEST_F(CDAudio, ATrackAtTwelveSecondsStartsAtSector750) {
  CdImageSpec spec;
  // The first field of a track is its length in frames: track 1 takes 750 frames (10 s), so track
  // 2 starts at 150 + 750 = 900 frames, 00:12:00, which is sector 900 - 150 = 750, and ends 75
  // sectors later at 825.
  spec.tracks = {{750, 1000, "", ""}, {75, 440, "", ""}};
  Insert(spec);
  TMMCDAFile file(nullptr);
  file.SetFileName(Track(2));
  // TrackStartMSF counts the 150-frame lead-in; RangeStart and RangeEnd do not.
  EXPECT_EQ(file.Reader()->TrackStartMSF(1), 0x000C00u);
  EXPECT_EQ(file.Reader()->RangeStart(), 750);
  EXPECT_EQ(file.Reader()->RangeEnd(), 825);
}

TEST_F(CDAudio, TrackNamesSelectTheirTrackAndBadOnesAreRefused) {
  CdImageSpec spec;
  // Ten one-second tracks; the fifth, index 4 and file Track05, is made a data track.
  for (int i = 0; i < 10; ++i) spec.tracks.push_back({75, 300.0 + 100 * i, "", ""});
  spec.tracks[4].data = true;
  Insert(spec);
  struct Case {
    std::string name;
    int32_t index;  // -1: refused
    const char* error;
  };
  // Track00 is accepted as index 0, and drive letter and name match without regard to case.
  const Case cases[] = {
      {Track(10), 9, nullptr},
      {Track(1), 0, nullptr},
      {std::string(1, kDrive) + ":\\Track00.cda", 0, nullptr},
      {"e:\\TRACK03.CDA", 2, nullptr},
      {Track(11), -1, "Unable to load CDA file"},  // past the disc's tracks
      {Track(55), -1, "Unable to load CDA file"},
      {Track(5), -1, "Unable to load CDA file"},  // a data track
      {"E:\\Song.cda", -1, "Unable to load CDA file"},
      {"Q:\\Track01.cda", -1, "Unable to load CDA file"},  // no such drive
      {"E:\\Track01.wav", -1, "This is not a valid CDA file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMMCDAFile file(nullptr);
    if (c.index >= 0) {
      // An accepted name is kept as written, each track is 75 frames so 1000 ms, and the reader
      // holds the media locked while the file has a name.
      file.SetFileName(c.name);
      EXPECT_EQ(file.TrackIndex(), c.index);
      EXPECT_EQ(file.GetFileName(), c.name);
      EXPECT_EQ(file.GetTime(), 1000);
      EXPECT_TRUE(file.Reader()->MediaLocked());
      continue;
    }
    try {
      // A refused name throws EMMAudioError; a wrong extension gives its own message, every other
      // refusal the general one.
      file.SetFileName(c.name);
      ADD_FAILURE() << "accepted";
    } catch (const EMMAudioError& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
    // After a refusal the file has no track and no lock remains on drive E.
    EXPECT_TRUE(file.IsEmpty());
    EXPECT_EQ(file.TrackIndex(), -1);
    EXPECT_EQ(CDDrives().LockCount(kDrive), 0);
  }
}

TEST_F(CDAudio, BadImagesAreRefusedCleanly) {
  // good is a well-formed cue for disc.bin and audio's size makes a .bin of one plausible track;
  // each case spoils one of the two.
  const std::string good = CueText(ToneDisc(), "disc.bin");
  const Bytes audio = CdTrackAudio(ToneDisc())[0];
  struct Case {
    const char* name;
    std::string cue;
    size_t bin_bytes;  // 0: no .bin
  };
  // "track past the data" gives ten sectors, fewer than the tracks need; "no time" uses 61
  // seconds; "not text" is built with an explicit length so its embedded zero byte stays in the
  // string.
  const Case cases[] = {
      {"bin named otherwise", "FILE \"other.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", audio.size()},
      {"no bin", good, 0},
      {"bin not whole sectors", good, audio.size() - 100},
      {"track past the data", good, 2352 * 10},
      {"wave data", "FILE \"disc.bin\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", audio.size()},
      {"no index", "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\n", audio.size()},
      {"tracks out of order", "FILE \"disc.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\n",
       audio.size()},
      {"no time", "FILE \"disc.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:61:00\n", audio.size()},
      {"not text", std::string("\x01\xff\x00garbage", 11), audio.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a folder of its own, named after it, so no file of an earlier case lies
    // beside the cue.
    const std::filesystem::path folder = dir_.path() / c.name;
    std::filesystem::create_directories(folder);
    WriteText((folder / "disc.cue").string(), c.cue);
    if (c.bin_bytes > 0) {
      // Only the .bin's size matters here, so its bytes are filler.
      Bytes bin(c.bin_bytes, 0x11);
      std::ofstream((folder / "disc.bin").string(), std::ios::binary)
          .write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
    }
    // Scoped to the iteration: the variable is restored at the end of each case, before the next
    // one is written.
    testsupport::ScopedEnv env(std::string("QUELLIX_CDROM_") + kDrive, (folder / "disc.cue").string());
    RescanCDDrives();
    // The drive is there without tracks; asked anyway, the file refuses.
    EXPECT_EQ(plat::GetDriveTypeA("E:\\"), plat::DRIVE_CDROM);
    // With no tracks listed, the track file does not exist for the file system either.
    EXPECT_EQ(plat::GetFileAttributesA(Track(1).c_str()), plat::INVALID_FILE_ATTRIBUTES);
    TMMCDAFile file(nullptr);
    EXPECT_THROW(file.SetFileName(Track(1)), EMMAudioError);
    EXPECT_TRUE(file.IsEmpty());
    // The failed load leaves the reader without a ready device.
    EXPECT_FALSE(file.Reader()->DeviceReady());
  }
}

// Every copy mode gives the track's samples, little-endian, from either byte
// order of image.
TEST_F(CDAudio, CopyModesAndByteOrdersDeliverTheSameSamples) {
  // Track 2's samples as the fixture generates them, the reference for both byte orders.
  const Bytes expected = CdTrackAudio(ToneDisc())[1];
  for (bool big_endian : {false, true}) {
    CdImageSpec spec = ToneDisc();
    spec.big_endian = big_endian;
    // Each byte order is written under its own name, and Insert points drive E at the newer one.
    Insert(spec, big_endian ? "motorola" : "intel");
    for (TMMCDCopyMode mode : {cmNormal, cmBurst, cmSync}) {
      SCOPED_TRACE(testing::Message() << "big-endian " << big_endian << " mode " << int{mode});
      // A fresh file per mode, so each read starts at the track's first frame.
      TMMCDAFile file(nullptr);
      file.SetFileName(Track(2));
      file.Reader()->SetCopyMode(mode);
      Run(*file.Reader());
      // Pieces of 7000 bytes do not divide 2352-byte sectors, so reads cross sector edges.
      const Bytes got = ReadTrack(*file.Reader(), 7000);
      Halt(*file.Reader());
      ASSERT_EQ(got.size(), expected.size());
      EXPECT_TRUE(got == expected);
    }
  }
}

TEST_F(CDAudio, TheBlockBufferServesSmallPulls) {
  Insert(ToneDisc());
  TMMCDAFile file(nullptr);
  file.SetFileName(Track(1));
  TMMCDReader& reader = *file.Reader();
  Run(reader);
  // With the default settings one read fetches 10 sectors, 23520 bytes.
  EXPECT_EQ(reader.FramesPerRead(), 10);
  const Bytes expected = CdTrackAudio(ToneDisc())[0];
  Bytes buffer(1000);
  EXPECT_EQ(reader.ReadData(buffer.data(), 1000), 1000);
  // 1000 bytes were asked for yet the reader moved on 10 frames; the other 22520 bytes wait in its
  // buffer.
  EXPECT_EQ(reader.CurrentFrame() - reader.RangeStart(), 10);  // 23520 bytes read
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), expected.begin()));
  // Twenty-two more pulls reach byte 23000, still inside the first 23520, so the frame does not
  // move and the last pull holds bytes 22000 to 22999.
  for (int i = 1; i < 23; ++i) ASSERT_EQ(reader.ReadData(buffer.data(), 1000), 1000);
  EXPECT_EQ(reader.CurrentFrame() - reader.RangeStart(), 10);  // still from the buffer
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), expected.begin() + 22000));
  Halt(reader);

  // Each case gives a block count, a mode and the sectors per read expected: in sync mode 14
  // becomes 7 while 13 stays 13, counts of 0 or less become 1, and too large a count stops at
  // kMaxBlockCount.
  struct Case {
    int32_t block_count;
    TMMCDCopyMode mode;
    int32_t frames_per_read;
  };
  // A count of 0 or less would never move the reader on.
  for (const Case& c :
       {Case{14, cmSync, 7}, Case{13, cmSync, 13}, Case{14, cmNormal, 14}, Case{0, cmNormal, 1},
        Case{-5, cmBurst, 1}, Case{100000, cmNormal, TMMCDReader::kMaxBlockCount}}) {
    SCOPED_TRACE(c.block_count);
    reader.SetBlockCount(c.block_count);
    reader.SetCopyMode(c.mode);
    // The previous run read to the end, so each case goes back to the track's start first.
    reader.SetPosition(reader.RangeStart());
    Run(reader);
    EXPECT_EQ(reader.FramesPerRead(), c.frames_per_read);
    // However many sectors a read takes, exactly the whole track must come out.
    EXPECT_EQ(ReadTrack(reader, 3000).size(), expected.size());
    Halt(reader);
  }
}

TEST_F(CDAudio, VolumePositionsAndLocks) {
  Insert(ToneDisc());
  TMMCDAFile file(nullptr);
  file.SetFileName(Track(1));
  TMMCDReader& reader = *file.Reader();
  reader.SetCopyVolume(40000);
  // Volumes above 32768 are held at 32768.
  EXPECT_EQ(reader.CopyVolume(), 32768);
  // At 8192 each sample is expected to come out at half its value, within 1.
  reader.SetCopyVolume(8192);
  const Bytes track = CdTrackAudio(ToneDisc())[0];

  // Seeking within the track: 500 ms is frame 37 (37.4999...).
  file.SetPosition(500);
  // 37 frames back in ms: 37 * 1000 / 75 = 493.33, given as 493.
  EXPECT_EQ(file.GetPosition(), 493);  // 37 frames
  Run(reader);
  Bytes got(4000);
  ASSERT_EQ(reader.ReadData(got.data(), 4000), 4000);
  // The first 1000 samples read are compared with the track's samples from frame 37 on, 37 * 2352
  // bytes into the track.
  for (size_t i = 0; i < 2000; i += 2) {
    int16_t in, out;
    std::memcpy(&in, track.data() + 37 * 2352 + i, 2);
    std::memcpy(&out, got.data() + i, 2);
    ASSERT_NEAR(out, in / 2, 1) << i;
  }
  Halt(reader);
  // Beyond the length the end, before the start the start.
  file.SetPosition(100000);
  // Positions past the end are held at the track's length and those before it at 0, and the
  // reader's frame follows both.
  EXPECT_EQ(file.GetPosition(), file.GetTime());
  EXPECT_EQ(reader.CurrentFrame(), reader.RangeEnd());
  file.SetPosition(-500);
  EXPECT_EQ(file.GetPosition(), 0);
  EXPECT_EQ(reader.CurrentFrame(), reader.RangeStart());
  // Streaming modes set their range up once: no seeking while open.
  reader.SetCopyMode(cmBurst);
  reader.Opened();
  // Once opened in burst mode, a seek and a change of copy mode both throw EMMCDDAError until
  // Closed.
  EXPECT_THROW(reader.SetPosition(reader.RangeStart() + 5), EMMCDDAError);
  EXPECT_THROW(reader.SetCopyMode(cmNormal), EMMCDDAError);
  reader.Closed();

  // A file holds the media locked; a second reader on the drive shares the lock.
  file.SetFileName(Track(2));
  // Setting a track name takes the file's lock on the drive.
  EXPECT_EQ(CDDrives().LockCount(kDrive), 1);
  {
    TMMCDReader other(nullptr);
    other.SetDeviceID(other.FindDevice(kDrive));
    other.LockMedia(true);
    other.LockMedia(true);  // a reader counts once
    EXPECT_EQ(CDDrives().LockCount(kDrive), 2);
    // Emptying the file's name gives up its lock; other's lock goes when it is destroyed at the
    // closing brace.
    file.SetFileName("");
    EXPECT_EQ(CDDrives().LockCount(kDrive), 1);
  }
  EXPECT_EQ(CDDrives().LockCount(kDrive), 0);
  // The device is locked when the first lock comes and unlocked with the last.
  EXPECT_TRUE(CDDrives().Lock(kDrive));
  EXPECT_FALSE(CDDrives().Lock(kDrive));
  EXPECT_FALSE(CDDrives().Unlock(kDrive));
  EXPECT_TRUE(CDDrives().Unlock(kDrive));
  EXPECT_FALSE(CDDrives().Unlock(kDrive));
  EXPECT_FALSE(CDDrives().Lock('Y'));  // not a drive
}

TEST_F(CDAudio, OnlyFilesWithTheExtensionCountAsCDAudio) {
  Insert(ToneDisc());
  // A folder whose name ends in .cda, holding a real wave file, shows that the extension alone is
  // not enough.
  const std::filesystem::path folder = dir_.path() / "rips.cda";
  std::filesystem::create_directories(folder);
  const plat::WAVEFORMATEX f = Pcm(16, 2, 44100);
  const std::string song = (folder / "song.wav").string();
  WriteWave(song, f, Tone(f, 4410));
  EXPECT_TRUE(TMMCDAFile::CanOpenFile(Track(1), {}, nullptr, 0));
  EXPECT_FALSE(TMMCDAFile::CanOpenFile(folder.string(), {}, nullptr, 0));
  EXPECT_FALSE(TMMCDAFile::CanOpenFile(song, {}, nullptr, 0));
  // Registering the file classes lets TMMAudioFile choose its reader by the file name;
  // ClearFileClasses undoes it for later tests.
  RegisterAudioFileClasses();
  {
    TMMAudioFile file(nullptr);
    file.SetFileName(song);
    EXPECT_EQ(file.GetFileType(), ftWave);
    file.SetFileName(Track(2));
    EXPECT_EQ(file.GetFileType(), ftCDA);
    // A block is one 2352-byte CD sector.
    EXPECT_EQ(file.GetBlockSize(), 2352);
  }
  ClearFileClasses();
}

TEST_F(CDAudio, TheLoaderShowsWhatIsWrongAndTriesAgain) {
  struct Case {
    const char* module;
    const char* box;
  };
  // A module that is not there is named with the file looked for.
  const std::string missing = "Unable to load NO_SUCH_CDDA.DLL (" + plat::GetProgramFolder() + "no_such_cdda.so)";
  for (const Case& c : {Case{"NO_SUCH_CDDA.DLL", missing.c_str()},
                        Case{"MMCDDA32_NOENTRY.DLL", "Invalid CDDA DLL version"},
                        Case{"MMCDDA32_V19.DLL", "Invalid CDDA DLL version"}}) {
    SCOPED_TRACE(c.module);
    // Each module fails in a different way, and the first load must show exactly one box.
    SetCDDriverModule(c.module);
    boxes_.clear();
    EXPECT_FALSE(LoadCDDriver());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], c.box);
    // With no module loaded, constructing a CD file throws and shows one more box.
    try {
      TMMCDAFile file(nullptr);
      ADD_FAILURE() << "constructed without a module";
    } catch (const EMMCDDAError& e) {
      // The exception's text is the loader message followed by the module's name.
      EXPECT_EQ(e.Message(), engine::LoadLibraryMessage(40) + " " + c.module);
    }
    EXPECT_EQ(boxes_.size(), 2u);
  }
  // The working module is set back so later tests can load the driver, this time without any box.
  SetCDDriverModule("MMCDDA32.DLL");
  boxes_.clear();
  EXPECT_TRUE(LoadCDDriver());
  EXPECT_TRUE(boxes_.empty());
}

// Track file -> player source -> loopback output -> wave input -> peak
// detector: each track's tone arrives in its bin.
class CDAudioLoopback : public CDAudio {
 protected:
  // The base fixture comes up first and goes down last, around the loopback devices and the player
  // classes.
  void SetUp() override {
    CDAudio::SetUp();
    env_loop_.SetUp();
    SetUpPlayerClasses();
  }
  void TearDown() override {
    TearDownPlayerClasses();
    env_loop_.TearDown();
    CDAudio::TearDown();
  }
  // The detector's strongest bin per captured buffer of 100 ms (0 when silent).
  std::vector<int32_t> PlayBins(TMMAudioFile& file, int ms) {
    std::vector<int32_t> bins;
    engine::TMMWaveOut out(nullptr);
    out.SetDeviceID(static_cast<engine::TMMDeviceId>(plat::wavedev::FindWaveOutDevice("Loopback Output")));
    out.SetInput(&file);
    // Output buffers of 44100 * 4 / 20 = 8820 bytes are 50 ms of 16-bit stereo; the input's 17640
    // bytes are 100 ms, so the detector gives one result per 100 ms.
    out.SetBufferSize(44100 * 4 / 20);
    out.SetNumBuffers(10);
    engine::TMMWaveIn in(nullptr);
    in.SetDeviceID(static_cast<engine::TMMDeviceId>(plat::wavedev::FindWaveInDevice("Loopback Input")));
    in.SetSampleRate(44100);
    in.SetBitLength(engine::b16Bit);
    in.SetChannels(2);
    in.SetBufferSize(44100 * 4 / 10);
    in.SetNumBuffers(10);
    engine::TMMPeakDetect detector(nullptr);
    detector.SetFFTLength(1024);
    in.SetOutput(&detector);
    // The search starts with bin 0 as best; if even the strongest bin holds 0 the buffer counts as
    // silent and gives 0.
    detector.OnBufferReady = [&](vcl::TObject*, plat::WAVEHDR*) {
      int32_t best = 0;
      for (int32_t k = 1; k < detector.BinCount(); ++k)
        if (detector.PeakValue(k) > detector.PeakValue(best)) best = k;
      bins.push_back(detector.PeakValue(best) > 0 ? best : 0);
    };
    in.Start();
    out.Start();
    // Time moves only here: the manual clock advances 10 ms per step and pending messages run, so
    // 900 ms make 90 steps.
    for (int t = 0; t < ms; t += 10) {
      plat::clock::AdvanceMs(10);
      vcl::Application->ProcessMessages();
    }
    // Both sides stop before either is closed.
    in.Stop();
    out.Stop();
    in.Close();
    out.Close();
    return bins;
  }
  // Replaces the real clock for the fixture's lifetime, so playback advances only with the steps
  // in PlayBins.
  plat::ScopedManualClock clock_;
  testsupport::LoopbackEnvironment env_loop_;
};

TEST_F(CDAudioLoopback, EachTrackPlaysItsToneThroughThePlayerSource) {
  Insert(ToneDisc());
  {
    // Track 2 read whole: 75 frames, then the closing tail.
    TMMAudioFile file(nullptr);
    file.SetFileName(Track(2));
    ASSERT_EQ(file.GetFileType(), ftCDA);
    // OpenChain and StartChain come before ReadBuffer; StopChain and CloseChain undo them at the
    // end.
    file.OpenChain(4096);
    file.StartChain();
    Bytes buffer(4096);
    int64_t total = 0;
    bool more = true;
    // Reading ends once more is false and a read gives nothing; the guard caps it at 1000 reads.
    for (int guard = 0; guard < 1000; ++guard) {
      const int32_t n = file.ReadBuffer(buffer.data(), 4096, more);
      total += n;
      if (!more && n == 0) break;
    }
    EXPECT_EQ(total, 75 * 2352 + 4);
    file.StopChain();
    file.CloseChain();
  }
  struct Case {
    int track;
    int32_t bin;  // 43.07 Hz per bin
  };
  // A 1024-point FFT at 44100 Hz makes bins 44100 / 1024 = 43.07 Hz wide, so track 1's 1 kHz tone
  // lands in bin 23 (1000 / 43.07 = 23.2) and track 2's 440 Hz in bin 10.
  for (const Case& c : {Case{1, 23}, Case{2, 10}, Case{3, 46}}) {
    SCOPED_TRACE(c.track);
    TMMAudioFile file(nullptr);
    file.SetFileName(Track(c.track));
    const std::vector<int32_t> bins = PlayBins(file, 900);
    int heard = 0;
    for (int32_t bin : bins) {
      // Silent buffers, before the tone arrives and after it ends, are skipped; at least 5 buffers
      // must carry the tone.
      if (bin == 0) continue;
      ++heard;
      EXPECT_EQ(bin, c.bin);
    }
    EXPECT_GE(heard, 5);
  }
  // The loopback environment must have logged no errors during playback.
  EXPECT_TRUE(env_loop_.Errors().empty()) << env_loop_.Errors().front();
}

}  // namespace
}  // namespace filestest
