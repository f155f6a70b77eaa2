#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "WaveTestSupport.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/kernel/Threads.h"
#include "platform/kernel/WaitCore.h"
#include "platform/user/Messages.h"
#include "support/Needs.h"
#include "support/PumpUntil.h"
#include "support/TempDir.h"

using namespace plat;
using namespace wavetest;

namespace {

// The sound card through SDL's dummy driver, which plays into nothing at
// real-time speed, or its disk driver, which records from a file at
// real-time speed. Where the sound card cannot start the cases fail, unless
// QUELLIX_ALLOW_SKIP names "sound".
class WaveHost : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The disk driver plays into this file rather than into the working folder.
    setenv("SDL_DISKAUDIOFILE", dir_.File("played.raw").c_str(), 1);
    unsetenv("QUELLIX_AUDIO");
    ASSERT_TRUE(wavedev::RebuildDeviceTable());
  }
  void TearDown() override {
    setenv("QUELLIX_AUDIO", "virtual", 1);
    wavedev::RebuildDeviceTable();
  }

  testsupport::TempDir dir_;
};

TEST_F(WaveHost, RealDevicesComeFirstAndVirtualHidesThem) {
  const UINT outputs = waveOutGetNumDevs();
  QUELLIX_NEEDS("sound", wavedev::IsRealWaveOutDevice(0), "no sound card here, not even SDL's dummy one");
  EXPECT_TRUE(wavedev::IsRealWaveOutDevice(wavedev::MappedWaveOutDevice()));
  EXPECT_LT(wavedev::MappedWaveOutDevice(), wavedev::FindWaveOutDevice("Loopback Output"));
  // A sound-card device is known by its audio system's own name for it, which
  // finds it again; its name is what the user reads.
  const std::string identity = wavedev::WaveOutDeviceIdentity(0);
  EXPECT_EQ(identity.rfind("sdl:", 0), 0u) << identity;
  EXPECT_EQ(wavedev::FindWaveOutDeviceByIdentity(identity), 0u);
  EXPECT_EQ(wavedev::WaveOutDeviceEntries()[0].identity, identity);

  // A buffer played through the sound card comes back done, at real-time speed.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &kCd, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT),
            MMSYSERR_NOERROR);
  Buffer b(17640);
  ASSERT_EQ(waveOutPrepareHeader(out, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(out, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  for (int i = 0; i < 100 && !(b.header.dwFlags & WHDR_DONE); ++i) WaitForSingleObject(event, 50);
  EXPECT_TRUE(b.header.dwFlags & WHDR_DONE);
  MMTIME t;
  t.wType = TIME_BYTES;
  ASSERT_EQ(waveOutGetPosition(out, &t, sizeof(t)), MMSYSERR_NOERROR);
  EXPECT_EQ(t.u.cb, 17640u);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  CloseHandle(event);

  setenv("QUELLIX_AUDIO", "virtual", 1);
  ASSERT_TRUE(wavedev::RebuildDeviceTable());
  // The loopback output alone: no test device is listed unless a test asks.
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
  EXPECT_LT(waveOutGetNumDevs(), outputs);
  for (UINT id = 0; id < waveOutGetNumDevs(); ++id) EXPECT_FALSE(wavedev::IsRealWaveOutDevice(id));
  for (UINT id = 0; id < waveInGetNumDevs(); ++id) EXPECT_FALSE(wavedev::IsRealWaveInDevice(id));
  EXPECT_EQ(wavedev::MappedWaveOutDevice(), wavedev::FindWaveOutDevice("Loopback Output"));
}

// The capture thread of the sound card never waits for the lock that every
// message queue shares: while the main thread posts and pumps messages flat
// out, seconds of 48 kHz stereo captured from a ramp arrive whole and in order.
TEST_F(WaveHost, CaptureLosesNothingWhileTheMainThreadIsBusy) {
  constexpr DWORD kRate = 48000;
  const WAVEFORMATEX format = PcmFormat(kRate, 16, 2);
  // Longer than the run, as the disk driver records silence after the file.
  std::vector<uint16_t> ramp(kRate * 2 * 6);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint16_t>(i);
  const std::string in_file = dir_.File("ramp.raw");
  std::ofstream(in_file, std::ios::binary)
      .write(reinterpret_cast<const char*>(ramp.data()), static_cast<std::streamsize>(ramp.size() * 2));
  testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  testsupport::ScopedEnv input("SDL_DISKAUDIOFILEIN", in_file);
  ASSERT_TRUE(wavedev::RebuildDeviceTable());
  QUELLIX_NEEDS("sound", waveInGetNumDevs() != 0 && wavedev::IsRealWaveInDevice(0),
                "SDL's disk driver is not available here");

  Recorder recorder;
  HWAVEIN in = nullptr;
  ASSERT_EQ(waveInOpen(&in, 0, &format, Recorder::InProc(), recorder.instance(), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  std::vector<std::unique_ptr<Buffer>> buffers;
  // Half a second queued: a test process starved for a moment by a loaded
  // machine still has a buffer free for the device.
  for (int i = 0; i < 20; ++i) {
    buffers.push_back(std::make_unique<Buffer>(4800));  // 25 ms each
    ASSERT_EQ(waveInPrepareHeader(in, &buffers.back()->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &buffers.back()->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  std::vector<uint16_t> captured;
  captured.reserve(ramp.size());
  size_t seen = 0;
  size_t added = buffers.size();
  auto take_done = [&](bool requeue) {
    const std::vector<Notice> data = recorder.Of(WIM_DATA);
    for (; seen < data.size(); ++seen) {
      WAVEHDR& h = *data[seen].header;
      const auto* words = reinterpret_cast<const uint16_t*>(h.lpData);
      captured.insert(captured.end(), words, words + data[seen].bytes / 2);
      if (requeue) {
        ASSERT_EQ(waveInAddBuffer(in, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ++added;
      }
    }
  };

  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  const DWORD start = GetTickCount();
  const DWORD self = GetCurrentThreadId();
  uint64_t pumped = 0;
  // Three seconds of sound, however long a loaded machine takes to record
  // them (the disk driver keeps the real clock's pace): the ramp is longer.
  for (int round = 0; captured.size() < kRate * 2 * 3 && GetTickCount() - start < 30000; ++round) {
    for (int i = 0; i < 16; ++i) PostThreadMessageA(self, WM_USER, 0, 0);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ++pumped;
    if (round % 64 == 0) take_done(true);
  }
  ASSERT_EQ(waveInStop(in), MMSYSERR_NOERROR);
  EXPECT_EQ(wavedev::LostCaptureBytes(in), 0u);
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  // The recorder reads each header as its notice arrives: the headers are
  // this thread's to change again once every notice has.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return recorder.Of(WIM_DATA).size() >= added; }, {}));
  for (auto& b : buffers) EXPECT_EQ(waveInUnprepareHeader(in, &b->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  // The close delivers the notices still owed first.
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  take_done(false);

  EXPECT_GT(pumped, 10000u);
  // Three seconds, in order from wherever the device was when started.
  ASSERT_GE(captured.size(), kRate * 2 * 3);
  size_t breaks = 0;
  for (size_t i = 1; i < captured.size(); ++i)
    if (captured[i] != static_cast<uint16_t>(captured[i - 1] + 1) && ++breaks <= 3)
      ADD_FAILURE() << "word " << i << " is " << captured[i] << " after " << captured[i - 1];
  EXPECT_EQ(breaks, 0u);
}

// Bytes the process has read from a file so far, as the kernel sees it.
uint64_t ReadPosition(const std::string& file) {
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(fd.path(), error) != file) continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    std::string key;
    uint64_t pos = 0;
    while (info >> key >> pos)
      if (key == "pos:") return pos;
  }
  return 0;
}

// Both directions keep moving data while another thread holds the lock that
// every queue and event shares: their callbacks only meet the port in a ring.
TEST_F(WaveHost, DevicesKeepRunningWhileTheSharedLockIsHeld) {
  const WAVEFORMATEX format = PcmFormat(48000, 16, 2);
  std::vector<char> sound(format.nAvgBytesPerSec * 4, 1);
  const std::string in_file = dir_.File("in.raw");
  const std::string out_file = dir_.File("played.raw");
  std::ofstream(in_file, std::ios::binary).write(sound.data(), static_cast<std::streamsize>(sound.size()));
  testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  testsupport::ScopedEnv input("SDL_DISKAUDIOFILEIN", in_file);
  ASSERT_TRUE(wavedev::RebuildDeviceTable());
  QUELLIX_NEEDS("sound",
                waveInGetNumDevs() != 0 && wavedev::IsRealWaveInDevice(0) && wavedev::IsRealWaveOutDevice(0),
                "SDL's disk driver is not available here");

  Recorder recorder;
  HWAVEIN in = nullptr;
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveInOpen(&in, 0, &format, Recorder::InProc(), recorder.instance(), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutOpen(&out, 0, &format, Recorder::OutProc(), recorder.instance(), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  Buffer captured(format.nAvgBytesPerSec * 2);
  Buffer played(format.nAvgBytesPerSec * 2, 7);
  ASSERT_EQ(waveInPrepareHeader(in, &captured.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInAddBuffer(in, &captured.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutPrepareHeader(out, &played.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutWrite(out, &played.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);

  // A device that waited for the lock would move at most a period or two
  // (a few thousand bytes), however long it is held; one that does not moves
  // a quarter of a second's bytes in a quarter of a second, which the ring
  // of a second or more keeps. The disk driver keeps SDL's own real time, so
  // the test waits for the bytes, bounded generously.
  const uint64_t quarter = format.nAvgBytesPerSec / 4;
  uint64_t read_while_held = 0, written_while_held = 0;
  {
    std::lock_guard hold(waitcore::Mutex());
    const uint64_t read_before = ReadPosition(in_file);
    const uint64_t written_before = std::filesystem::file_size(out_file);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((read_while_held <= quarter || written_while_held <= quarter) &&
           std::chrono::steady_clock::now() < bound) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      read_while_held = ReadPosition(in_file) - read_before;
      written_while_held = std::filesystem::file_size(out_file) - written_before;
    }
  }
  EXPECT_GT(read_while_held, quarter);
  EXPECT_GT(written_while_held, quarter);

  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
  EXPECT_EQ(wavedev::LostCaptureBytes(in), 0u);
  EXPECT_GT(captured.header.dwBytesRecorded, format.nAvgBytesPerSec / 4);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

// A program whose buffers are all out loses nothing it takes back within a
// quarter of a second; held up longer, it gets the sound of now when it comes
// back, and what it missed counts as lost to the frame. Each frame of the
// recorded file holds its own number.
TEST_F(WaveHost, CaptureWaitsAQuarterSecondForTheProgramThenKeepsTheNewest) {
  constexpr DWORD kRate = 48000;
  const WAVEFORMATEX format = PcmFormat(kRate, 16, 2);
  std::vector<uint16_t> frames(kRate * 2 * 6);
  for (size_t i = 0; i < frames.size() / 2; ++i) {
    frames[2 * i] = static_cast<uint16_t>(i);
    frames[2 * i + 1] = static_cast<uint16_t>(i >> 16);
  }
  const std::string in_file = dir_.File("numbered.raw");
  std::ofstream(in_file, std::ios::binary)
      .write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size() * 2));
  testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  testsupport::ScopedEnv input("SDL_DISKAUDIOFILEIN", in_file);
  ASSERT_TRUE(wavedev::RebuildDeviceTable());
  QUELLIX_NEEDS("sound", waveInGetNumDevs() != 0 && wavedev::IsRealWaveInDevice(0),
                "SDL's disk driver is not available here");

  // The first and last frame numbers of each buffer as it came back, how
  // many frames it held, the bytes counted lost by then and the frames the
  // device had read by then.
  struct Span {
    uint32_t first, last, frames;
    uint64_t lost, read;
  };
  std::mutex mutex;
  std::vector<Span> spans;
  HWAVEIN in = nullptr;
  Recorder recorder;
  recorder.on_notice = [&](const Notice& n) {
    if (n.message != WIM_DATA || n.bytes < 4) return;
    const auto* w = reinterpret_cast<const uint16_t*>(n.header->lpData);
    const size_t last = n.bytes / 4 - 1;
    const uint64_t lost = wavedev::LostCaptureBytes(in);
    const uint64_t read = ReadPosition(in_file) / 4;
    std::lock_guard lock(mutex);
    spans.push_back({w[0] | uint32_t{w[1]} << 16, w[2 * last] | uint32_t{w[2 * last + 1]} << 16,
                     static_cast<uint32_t>(last + 1), lost, read});
  };
  ASSERT_EQ(waveInOpen(&in, 0, &format, Recorder::InProc(), recorder.instance(), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  Buffer buffer(4800);  // 25 ms
  ASSERT_EQ(waveInPrepareHeader(in, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  const auto back_again = [&](size_t count) {
    return testsupport::PumpUntil(
        [&] {
          std::lock_guard lock(mutex);
          return spans.size() >= count;
        },
        {});
  };
  // The time the buffers are out is the input under test, and it passes in
  // real time: the device reads the file at real-time speed. It is counted
  // in the frames the device has read past the last one handed back.
  const auto out_until_read = [&](uint32_t last, uint64_t frames) {
    return testsupport::PumpUntil([&] { return ReadPosition(in_file) / 4 >= last + 1 + frames; },
                                  {.pause_us = 5000});
  };
  ASSERT_EQ(waveInAddBuffer(in, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(back_again(1));

  const auto take_back = [&] {
    buffer.header.dwBytesRecorded = 0;
    const size_t count = spans.size();
    return waveInAddBuffer(in, &buffer.header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR && back_again(count + 1);
  };

  // Out for a tenth of a second: the next buffer goes on from the last frame.
  // Where the device had read more than a quarter of a second and the
  // buffer's room by the time the buffer came back, the program was held up
  // longer than that after all (a busy machine), and the round cannot tell:
  // another is taken.
  bool judged = false;
  for (int round = 0; round < 5 && !judged; ++round) {
    const Span out = spans.back();
    ASSERT_TRUE(out_until_read(out.last, kRate / 10));
    ASSERT_TRUE(take_back());
    const Span back = spans.back();
    if (back.read > out.last + 1 + kRate / 4 + buffer.header.dwBufferLength / 4) continue;
    judged = true;
    EXPECT_EQ(back.first, out.last + 1);
    EXPECT_EQ(back.lost, out.lost);
  }
  EXPECT_TRUE(judged) << "in every round the program was held up longer than a quarter of a second";

  // Out for longer than a quarter of a second, if less than the second the
  // ring holds: the next buffer starts at most a quarter of a second and a
  // period or two behind what the device has read by then, and every frame
  // missing before it or inside it counts as lost.
  const Span before = spans.back();
  ASSERT_TRUE(out_until_read(before.last, kRate * 6 / 10));
  const uint64_t read = ReadPosition(in_file) / 4;
  ASSERT_TRUE(take_back());
  const Span after = spans.back();
  EXPECT_LE(read, after.first + kRate / 4 + 4096)
      << "the buffer holds older sound than a quarter of a second";
  const uint64_t missing = (after.first - before.last - 1) + (after.last - after.first + 1 - after.frames);
  EXPECT_EQ(after.lost - before.lost, missing * 4) << "what was dropped is what is missing";
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInUnprepareHeader(in, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

}  // namespace
