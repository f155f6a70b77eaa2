// Live sound through the servers users run: a private PulseAudio, and a
// private PipeWire with its PulseAudio protocol, each with a null sink
// ("qsink") and a source fed from its monitor ("qmic"). The program's device
// table lists them, captures on time for as long as sound plays, follows
// devices and the server as they come and go, and keeps the server fed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/Sync.h"
#include "platform/mm/WaveDevices.h"
#include "platform/mm/WaveTestSupport.h"
#include "support/Needs.h"
#include "support/SoundServer.h"

using namespace plat;
using Clock = std::chrono::steady_clock;
using testsupport::SoundServer;
using testsupport::SoundServerKind;

namespace {

constexpr int kRate = 44100;
constexpr size_t kFrameBytes = 4;                    // 16-bit stereo
constexpr size_t kBufferBytes = 1024 * kFrameBytes;  // 23 ms
constexpr int kBuffers = 16;

// The names of the table's devices of one direction, as their capabilities give them.
template <class CAPS, MMRESULT (*kCaps)(UINT, CAPS*, UINT)>
std::vector<std::string> Names(UINT count) {
  std::vector<std::string> names;
  for (UINT id = 0; id < count; ++id) {
    CAPS caps{};
    if (kCaps(id, &caps, sizeof caps) == MMSYSERR_NOERROR) names.push_back(caps.szPname);
  }
  return names;
}

std::vector<std::string> InputNames() { return Names<WAVEINCAPSA, &waveInGetDevCapsA>(waveInGetNumDevs()); }
std::vector<std::string> OutputNames() {
  return Names<WAVEOUTCAPSA, &waveOutGetDevCapsA>(waveOutGetNumDevs());
}

std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& name : names) all += "\n  \"" + name + "\"";
  return all;
}

template <class Done>
bool WaitFor(Done done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The frequency of the left channel of interleaved stereo, from its rising
// zero crossings (interpolated), and its level in dB of full scale (peak).
struct Reading {
  double hz = 0;
  double peak_db = -200;
};

Reading Read(const int16_t* samples, size_t frames) {
  Reading r;
  double first = -1, last = -1;
  int crossings = 0;
  int peak = 0;
  for (size_t i = 1; i < frames; ++i) {
    const int a = samples[2 * (i - 1)], b = samples[2 * i];
    peak = std::max(peak, std::abs(b));
    if (a < 0 && b >= 0) {
      const double at = static_cast<double>(i - 1) + static_cast<double>(-a) / (b - a);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings > 1) r.hz = (crossings - 1) * kRate / (last - first);
  if (peak > 0) r.peak_db = 20 * std::log10(peak / 32768.0);
  return r;
}

// An input kept running by its own buffers: what it captured, each buffer
// with the time it came back, and the first failure to queue one again.
class Capture {
 public:
  explicit Capture(UINT id) {
    buffers_.reserve(kBuffers);
    for (int i = 0; i < kBuffers; ++i) buffers_.emplace_back(kBufferBytes);
    opened_ = waveInOpen(&in_, id, &wavetest::kCd, reinterpret_cast<DWORD_PTR>(&Capture::Proc),
                         reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    if (opened_ != MMSYSERR_NOERROR) return;
    for (auto& b : buffers_) {
      waveInPrepareHeader(in_, &b.header, sizeof(WAVEHDR));
      waveInAddBuffer(in_, &b.header, sizeof(WAVEHDR));
    }
    waveInStart(in_);
  }
  ~Capture() { Close(); }

  MMRESULT opened() const { return opened_; }

  MMRESULT Close() {
    if (!in_) return MMSYSERR_NOERROR;
    closing_ = true;
    waveInReset(in_);
    for (auto& b : buffers_) waveInUnprepareHeader(in_, &b.header, sizeof(WAVEHDR));
    const MMRESULT result = waveInClose(in_);
    in_ = nullptr;
    return result;
  }

  // The frames captured so far, and the time each buffer's end came back.
  struct Block {
    Clock::time_point at;
    size_t end;  // frames captured up to here
  };
  size_t Frames() {
    std::lock_guard lock(mutex_);
    return samples_.size() / 2;
  }
  // The samples from frame `from` on.
  std::vector<int16_t> Samples(size_t from = 0) {
    std::lock_guard lock(mutex_);
    return {samples_.begin() + static_cast<ptrdiff_t>(std::min(2 * from, samples_.size())), samples_.end()};
  }
  std::vector<Block> Blocks() {
    std::lock_guard lock(mutex_);
    return blocks_;
  }
  MMRESULT requeue_failure() {
    std::lock_guard lock(mutex_);
    return requeue_failure_;
  }
  uint64_t Lost() { return in_ ? wavedev::LostCaptureBytes(in_) : 0; }

 private:
  static void Proc(HWAVEIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    if (message != WIM_DATA) return;
    auto* self = reinterpret_cast<Capture*>(instance);
    auto* header = reinterpret_cast<WAVEHDR*>(param1);
    {
      std::lock_guard lock(self->mutex_);
      const auto* data = reinterpret_cast<const int16_t*>(header->lpData);
      self->samples_.insert(self->samples_.end(), data, data + header->dwBytesRecorded / 2);
      self->blocks_.push_back({Clock::now(), self->samples_.size() / 2});
    }
    if (self->closing_) return;
    const MMRESULT result = waveInAddBuffer(handle, header, sizeof(WAVEHDR));
    std::lock_guard lock(self->mutex_);
    if (result != MMSYSERR_NOERROR && self->requeue_failure_ == MMSYSERR_NOERROR)
      self->requeue_failure_ = result;
  }

  HWAVEIN in_ = nullptr;
  MMRESULT opened_ = MMSYSERR_ERROR;
  std::atomic<bool> closing_{false};
  std::vector<wavetest::Buffer> buffers_;
  std::mutex mutex_;
  std::vector<int16_t> samples_;
  std::vector<Block> blocks_;
  MMRESULT requeue_failure_ = MMSYSERR_NOERROR;
};

class SoundServerTest : public ::testing::TestWithParam<SoundServerKind> {
 protected:
  void SetUp() override {
    std::string why;
    server_ = SoundServer::Start(GetParam(), &why);
    QUELLIX_NEEDS("soundserver", server_ != nullptr,
                  std::string(testsupport::SoundServerName(GetParam())) + " could not start here: " + why);
    testsupport::SetSoundEnvironment("SDL_AUDIODRIVER", nullptr);
    testsupport::SetSoundEnvironment("QUELLIX_AUDIO", nullptr);
    ASSERT_TRUE(wavedev::RebuildDeviceTable());
    // The server's own descriptions of its devices.
    source_ = Description("sources", "qmic");
    monitor_ = Description("sources", "qsink.monitor");
    sink_ = Description("sinks", "qsink");
    ASSERT_FALSE(source_.empty() || monitor_.empty() || sink_.empty());
  }
  void TearDown() override {
    testsupport::SetSoundEnvironment("QUELLIX_AUDIO", "virtual");
    wavedev::RebuildDeviceTable();
    server_.reset();
  }

  // The description `pactl list` gives the device of this name.
  std::string Description(const char* what, const std::string& name) {
    std::string description = server_->Description(what, name);
    EXPECT_FALSE(description.empty()) << "pactl lists no " << name << " among its " << what;
    return description;
  }

  UINT InputId(const std::string& name) {
    UINT id = WAVE_MAPPER;
    WaitFor([&] { return (id = wavedev::FindWaveInDevice(name)) != WAVE_MAPPER; }, std::chrono::seconds(5));
    return id;
  }

  std::unique_ptr<SoundServer> server_;
  std::string source_, monitor_, sink_;
};

TEST_P(SoundServerTest, ListsTheServersDevicesByTheirDescriptions) {
  const auto inputs = InputNames();
  const auto outputs = OutputNames();
  for (const std::string& name : {source_, monitor_})
    EXPECT_NE(std::find(inputs.begin(), inputs.end(), name), inputs.end())
        << "no input \"" << name << "\" among" << Joined(inputs);
  EXPECT_EQ(monitor_.rfind("Monitor of ", 0), 0u) << "the monitor reads \"" << monitor_ << "\"";
  EXPECT_NE(std::find(outputs.begin(), outputs.end(), sink_), outputs.end())
      << "no output \"" << sink_ << "\" among" << Joined(outputs);
  EXPECT_TRUE(wavedev::IsRealWaveInDevice(wavedev::MappedWaveInDevice()));
  EXPECT_EQ(wavedev::HostDevicesAbsent(), "");
  // Each is known by the server's own name for it, which finds it again.
  const struct {
    const std::string& description;
    const char* identity;
    bool input;
  } known[] = {
      {source_, "pulse:qmic", true}, {monitor_, "pulse:qsink.monitor", true}, {sink_, "pulse:qsink", false}};
  for (const auto& k : known) {
    const UINT id =
        k.input ? wavedev::FindWaveInDevice(k.description) : wavedev::FindWaveOutDevice(k.description);
    EXPECT_EQ(k.input ? wavedev::WaveInDeviceIdentity(id) : wavedev::WaveOutDeviceIdentity(id), k.identity);
    EXPECT_EQ(k.input ? wavedev::FindWaveInDeviceByIdentity(k.identity)
                      : wavedev::FindWaveOutDeviceByIdentity(k.identity),
              id)
        << k.identity;
  }
}

// A tone played into the sink is read from its monitor and from the source
// fed by it: its frequency and its level.
TEST_P(SoundServerTest, ATonePlayedIntoTheSinkReadsAsItsFrequencyAndLevel) {
  std::string why;
  // A steady tone: pacat keeps 200 ms ahead, so that a busy machine does not
  // run it dry and play a gap into the second that is read.
  auto tone = testsupport::TonePlayer::Start(*server_, "qsink", kRate, 1000, -20, &why, 200);
  ASSERT_TRUE(tone) << why;
  for (const std::string& name : {monitor_, source_}) {
    SCOPED_TRACE(name);
    Capture capture(InputId(name));
    ASSERT_EQ(capture.opened(), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return capture.Frames() >= kRate * 3 / 2; }, std::chrono::seconds(5)))
        << "captured " << capture.Frames() << " frames in 5 s";
    const auto samples = capture.Samples();
    // The last second, clear of the start.
    const Reading r = Read(samples.data() + samples.size() - 2 * kRate, kRate);
    EXPECT_NEAR(r.hz, 1000.0, 1.0);
    EXPECT_NEAR(r.peak_db, -20.0, 0.5);
  }
}

// After a minute of sound a change of tone reaches the input within 150 ms:
// the input takes all the server gives, however its fragments fall.
TEST_P(SoundServerTest, AChangeOfToneArrivesOnTimeAfterAMinuteOfSound) {
  std::string why;
  auto tone = testsupport::TonePlayer::Start(*server_, "qsink", kRate, 500, -12, &why);
  ASSERT_TRUE(tone) << why;
  Capture capture(InputId(source_));
  ASSERT_EQ(capture.opened(), MMSYSERR_NOERROR);
  const auto delay = [&](double hz) {
    const size_t from = capture.Frames();
    const auto changed = tone->ChangeTone(hz, -12);
    // The first block of 256 frames after `from` that reads the new tone.
    for (const auto end = changed + std::chrono::seconds(5); Clock::now() < end;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const auto samples = capture.Samples(from);
      for (size_t at = 0; at + 256 <= samples.size() / 2; at += 128) {
        if (std::abs(Read(samples.data() + 2 * at, 256).hz - hz) > hz * 0.05) continue;
        for (const auto& block : capture.Blocks())
          if (block.end >= from + at + 256)
            return std::chrono::duration_cast<std::chrono::milliseconds>(block.at - changed);
      }
    }
    return std::chrono::milliseconds(99999);
  };
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const auto early = delay(2000);
  std::this_thread::sleep_for(std::chrono::seconds(60));
  const auto late = delay(3000);
  EXPECT_LE(early.count(), 150) << "2 s into the sound";
  EXPECT_LE(late.count(), 150) << "a minute into the sound (" << early.count() << " ms at first)";
  EXPECT_EQ(capture.Lost(), 0u) << "captured bytes the input dropped";
  std::cout << SoundServerName(GetParam()) << ": a change of tone arrived after " << early.count()
            << " ms, and after " << late.count() << " ms a minute later\n";
}

// A device added while the program runs is listed, and one removed is not;
// a capture from a device that goes ends as a device error that names it.
TEST_P(SoundServerTest, DevicesThatComeAndGoFollowInTheList) {
  const int module = server_->LoadModule("module-null-sink",
                                         {"sink_name=headset", "sink_properties=device.description=Headset"});
  ASSERT_GE(module, 0);
  const std::string headset = Description("sinks", "headset");
  const std::string monitor = Description("sources", "headset.monitor");
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto names = OutputNames();
        return std::find(names.begin(), names.end(), headset) != names.end();
      },
      std::chrono::seconds(5)))
      << "the new output is not listed:" << Joined(OutputNames());
  Capture capture(InputId(monitor));
  ASSERT_EQ(capture.opened(), MMSYSERR_NOERROR);
  ASSERT_TRUE(WaitFor([&] { return capture.Frames() > kRate / 4; }, std::chrono::seconds(5)));

  ASSERT_TRUE(server_->UnloadModule(module));
  ASSERT_TRUE(WaitFor([&] { return capture.requeue_failure() != MMSYSERR_NOERROR; }, std::chrono::seconds(5)))
      << "the capture from the removed device went on";
  char text[MAXERRORLENGTH] = {};
  waveInGetErrorTextA(capture.requeue_failure(), text, sizeof text);
  EXPECT_NE(std::string(text).find("\"" + monitor + "\""), std::string::npos) << text;
  EXPECT_EQ(std::string(text).find("another client"), std::string::npos) << text;
  EXPECT_EQ(capture.Close(), MMSYSERR_NOERROR);
  ASSERT_TRUE(WaitFor(
      [&] {
        const auto names = InputNames();
        return std::find(names.begin(), names.end(), monitor) == names.end();
      },
      std::chrono::seconds(5)))
      << "the removed device is still listed:" << Joined(InputNames());
}

// The server killed under a running capture: the capture ends as a device
// error that says so, the list empties with the reason, and once the server
// is back the same device captures again, with no restart of the program.
TEST_P(SoundServerTest, AServerKilledUnderACaptureIsToldAndCaptureResumesWhenItIsBack) {
  Capture capture(InputId(source_));
  ASSERT_EQ(capture.opened(), MMSYSERR_NOERROR);
  ASSERT_TRUE(WaitFor([&] { return capture.Frames() > kRate / 4; }, std::chrono::seconds(5)));
  server_->Kill();
  ASSERT_TRUE(WaitFor([&] { return capture.requeue_failure() != MMSYSERR_NOERROR; }, std::chrono::seconds(5)))
      << "the capture went on without its server";
  char text[MAXERRORLENGTH] = {};
  waveInGetErrorTextA(capture.requeue_failure(), text, sizeof text);
  EXPECT_NE(std::string(text).find("\"" + source_ + "\""), std::string::npos) << text;
  EXPECT_NE(std::string(text).find("sound server"), std::string::npos) << text;
  EXPECT_EQ(capture.Close(), MMSYSERR_NOERROR);
  EXPECT_TRUE(WaitFor([&] { return !wavedev::HostDevicesAbsent().empty(); }, std::chrono::seconds(5)))
      << "the list does not say why it has no sound-card device";
  EXPECT_EQ(wavedev::FindWaveInDevice(source_), WAVE_MAPPER);

  std::string why;
  ASSERT_TRUE(server_->Restart(&why)) << why;
  auto tone = testsupport::TonePlayer::Start(*server_, "qsink", kRate, 1000, -20, &why, 200);
  ASSERT_TRUE(tone) << why;
  Capture again(InputId(source_));
  ASSERT_EQ(again.opened(), MMSYSERR_NOERROR) << "the device came back:" << Joined(InputNames());
  ASSERT_TRUE(WaitFor([&] { return again.Frames() >= kRate; }, std::chrono::seconds(5)));
  const auto samples = again.Samples();
  EXPECT_NEAR(Read(samples.data() + samples.size() - kRate, kRate / 2).hz, 1000.0, 2.0);
}

// A 1 kHz tone played through an output of the table, fed as the program
// feeds it: from a thread that refills each buffer as it comes back, whatever
// the test's own thread waits for.
class SinePlayer {
 public:
  explicit SinePlayer(UINT id) {
    done_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    opened_ = waveOutOpen(&out_, id, &wavetest::kCd, reinterpret_cast<DWORD_PTR>(done_), 0, CALLBACK_EVENT);
    if (opened_ != MMSYSERR_NOERROR) return;
    for (int i = 0; i < 4; ++i) buffers_.emplace_back(2048 * kFrameBytes);
    for (auto& b : buffers_) {
      Fill(b.header.lpData, b.header.dwBufferLength);
      waveOutPrepareHeader(out_, &b.header, sizeof(WAVEHDR));
      waveOutWrite(out_, &b.header, sizeof(WAVEHDR));
    }
    feeder_ = std::thread([this] {
      while (!stop_) {
        WaitForSingleObject(done_, 100);
        for (auto& b : buffers_) {
          if (!(b.header.dwFlags & WHDR_DONE)) continue;
          Fill(b.header.lpData, b.header.dwBufferLength);
          if (const MMRESULT r = waveOutWrite(out_, &b.header, sizeof(WAVEHDR))) refused_ = r;
        }
      }
    });
  }
  ~SinePlayer() {
    stop_ = true;
    if (feeder_.joinable()) feeder_.join();
    if (out_) {
      waveOutReset(out_);
      for (auto& b : buffers_) waveOutUnprepareHeader(out_, &b.header, sizeof(WAVEHDR));
      waveOutClose(out_);
    }
    CloseHandle(done_);
  }
  MMRESULT opened() const { return opened_; }
  MMRESULT refused() const { return refused_; }

 private:
  // The sine's phase runs on through the buffers as they are played again.
  void Fill(char* data, size_t bytes) {
    auto* s = reinterpret_cast<int16_t*>(data);
    for (size_t i = 0; i < bytes / kFrameBytes; ++i) {
      s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(std::lround(8000 * std::sin(phase_)));
      phase_ = std::fmod(phase_ + 2 * M_PI * 1000 / kRate, 2 * M_PI);
    }
  }

  HANDLE done_ = nullptr;
  HWAVEOUT out_ = nullptr;
  MMRESULT opened_ = MMSYSERR_ERROR;
  std::vector<wavetest::Buffer> buffers_;
  double phase_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<MMRESULT> refused_{MMSYSERR_NOERROR};
  std::thread feeder_;
};

// Where a recorded 1 kHz tone breaks, from its first sample to its last: each
// sample follows from the two before it as a sine's do (x[n] = 2cos(w) x[n-1]
// - x[n-2]); a gap of silence or a jump breaks that. Empty when it runs whole.
std::string Breaks(const std::vector<int16_t>& samples, double seconds) {
  size_t first = 0, last = samples.size() / 2;
  while (first < last && std::abs(samples[2 * first]) < 100) ++first;
  while (last > first && std::abs(samples[2 * (last - 1)]) < 100) --last;
  if (last - first < static_cast<size_t>(kRate * (seconds - 3))) return " (the tone hardly played)";
  // The tone's onset and end ring through the server's resampler: left out.
  first += kRate / 20;
  last -= kRate / 20;
  const double c = 2 * std::cos(2 * M_PI * 1000 / kRate);
  int breaks = 0;
  std::string where;
  for (size_t i = first + 2; i < last; ++i) {
    const double predicted = c * samples[2 * (i - 1)] - samples[2 * (i - 2)];
    if (std::abs(predicted - samples[2 * i]) > 40) {
      if (++breaks <= 5) where += " " + std::to_string(static_cast<double>(i) / kRate) + " s";
      i += 64;  // one break counts once
    }
  }
  return breaks == 0 ? std::string() : std::to_string(breaks) + " breaks, at" + where;
}

// Playback keeps the server fed, and capture takes every sample it gives: a
// tone played for 30 s runs without a gap or a jump, recorded from the sink's
// monitor by another program and captured from it by the program.
TEST_P(SoundServerTest, PlaybackKeepsTheServerFedAndCaptureTakesEverySample) {
  UINT id = WAVE_MAPPER;
  ASSERT_TRUE(WaitFor([&] { return (id = wavedev::FindWaveOutDevice(sink_)) != WAVE_MAPPER; },
                      std::chrono::seconds(5)));
  constexpr double kSeconds = 30;
  SinePlayer player(id);
  ASSERT_EQ(player.opened(), MMSYSERR_NOERROR);
  Capture capture(InputId(monitor_));
  ASSERT_EQ(capture.opened(), MMSYSERR_NOERROR);
  std::string why;
  auto recording = testsupport::Recording::Start(*server_, "qsink.monitor", kRate, kSeconds, &why);
  ASSERT_TRUE(recording) << why;
  const auto recorded = recording->Finish(&why);
  ASSERT_GE(recorded.size(), static_cast<size_t>(2 * kRate * (kSeconds - 2))) << why;
  EXPECT_EQ(player.refused(), MMSYSERR_NOERROR);
  EXPECT_EQ(Breaks(recorded, kSeconds), "") << "played";
  EXPECT_EQ(Breaks(capture.Samples(), kSeconds), "") << "captured";
  EXPECT_EQ(capture.Lost(), 0u) << "captured bytes the input dropped";
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundServerTest,
                         ::testing::Values(SoundServerKind::kPulseAudio, SoundServerKind::kPipeWire),
                         [](const auto& info) {
                           return std::string(testsupport::SoundServerName(info.param));
                         });

}  // namespace
