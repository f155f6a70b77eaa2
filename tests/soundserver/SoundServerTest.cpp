// Live sound through the servers users run: a private PulseAudio, and a
// private PipeWire with its PulseAudio protocol, each with a null sink
// ("qsink") and a source fed from its monitor ("qmic"). The program's device
// table lists them, captures on time for as long as sound plays, follows
// devices and the server as they come and go, and keeps the server fed.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/kernel/Sync.h"
#include "platform/mm/WaveDevices.h"
#include "platform/mm/WaveTestSupport.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"
#include "support/ClientProgram.h"
#include "support/Needs.h"
#include "support/SinePlayer.h"
#include "support/SoundServer.h"
#include "support/ThreadUse.h"

// The server's client library hands a stretch of sound it lost as a hole:
// no data, only its length. No server here loses sound on demand, so the
// client library's own peek is wrapped, and while holes are asked for it
// hands the next stretches it has as holes of their length, dropped as a
// real hole is.
namespace {
std::atomic<int> holes_wanted{0};
std::atomic<size_t> hole_bytes{0};
}  // namespace

struct pa_stream;
extern "C" int pa_stream_peek(pa_stream* stream, const void** data, size_t* bytes) {
  using Peek = int (*)(pa_stream*, const void**, size_t*);
  static const auto peek = reinterpret_cast<Peek>(dlsym(RTLD_NEXT, "pa_stream_peek"));
  const int result = peek(stream, data, bytes);
  if (result == 0 && *data && *bytes > 0 && holes_wanted.load() > 0) {
    holes_wanted.fetch_sub(1);
    hole_bytes.fetch_add(*bytes);
    *data = nullptr;
  }
  return result;
}

using namespace plat;
using Clock = std::chrono::steady_clock;
using testsupport::SinePlayer;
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

// The frequency of the strongest sine in the left channel of interleaved
// stereo, to a twentieth of the bin (1 Hz for a second of sound): where the
// Hann-windowed spectrum peaks, looked for around the rate the zero crossings
// give. A gap or a jump in the sound widens the peak; it does not move it.
double PeakHz(const int16_t* samples, size_t frames) {
  std::vector<double> windowed(frames);
  for (size_t i = 0; i < frames; ++i)
    windowed[i] = samples[2 * i] * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / frames));
  const auto power = [&](double hz) {
    const double c = 2 * std::cos(2 * M_PI * hz / kRate);
    double s1 = 0, s2 = 0;
    for (double x : windowed) {
      const double s0 = x + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
  };
  const double guess = Read(samples, frames).hz;
  double best = guess, best_power = -1;
  const auto search = [&](double from, double to, double step) {
    for (double hz = from; hz <= to; hz += step)
      if (const double p = power(hz); p > best_power) best = hz, best_power = p;
  };
  search(guess * 0.9, guess * 1.1, 1);
  search(best - 1, best + 1, 0.05);
  return best;
}

// An input kept running by its own buffers: what it captured, each buffer
// with the time it came back, and the first failure to queue one again.
// Frames and samples count 16-bit stereo, the format it opens with unless
// told another; Bytes gives what any format captured.
class Capture {
 public:
  explicit Capture(UINT id, const WAVEFORMATEX& format = wavetest::kCd)
      : block_(format.nBlockAlign), rate_(format.nSamplesPerSec) {
    buffers_.reserve(kBuffers);
    for (int i = 0; i < kBuffers; ++i) buffers_.emplace_back(kBufferBytes);
    opened_ = waveInOpen(&in_, id, &format, reinterpret_cast<DWORD_PTR>(&Capture::Proc),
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
    return bytes_.size() / block_;
  }
  // The samples from frame `from` on.
  std::vector<int16_t> Samples(size_t from = 0) {
    std::lock_guard lock(mutex_);
    std::vector<int16_t> samples(bytes_.size() / 2 - std::min(2 * from, bytes_.size() / 2));
    if (!samples.empty())
      std::memcpy(samples.data(), bytes_.data() + bytes_.size() - 2 * samples.size(), 2 * samples.size());
    return samples;
  }
  std::vector<uint8_t> Bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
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
  // What the input may have dropped by design: it keeps a quarter of a
  // second for a program held up, and drops what is older. A busy machine
  // that held the program up longer shows as a gap between two buffers'
  // returns; each such gap lets it drop the sound past that quarter second.
  uint64_t LossAllowed() {
    std::lock_guard lock(mutex_);
    double seconds = 0;
    for (size_t i = 1; i < blocks_.size(); ++i)
      seconds +=
          std::max(0.0, std::chrono::duration<double>(blocks_[i].at - blocks_[i - 1].at).count() - 0.25);
    return static_cast<uint64_t>(seconds * rate_) * block_;
  }

 private:
  static void Proc(HWAVEIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    if (message != WIM_DATA) return;
    auto* self = reinterpret_cast<Capture*>(instance);
    auto* header = reinterpret_cast<WAVEHDR*>(param1);
    {
      std::lock_guard lock(self->mutex_);
      const auto* data = reinterpret_cast<const uint8_t*>(header->lpData);
      self->bytes_.insert(self->bytes_.end(), data, data + header->dwBytesRecorded);
      self->blocks_.push_back({Clock::now(), self->bytes_.size() / self->block_});
    }
    if (self->closing_) return;
    const MMRESULT result = waveInAddBuffer(handle, header, sizeof(WAVEHDR));
    std::lock_guard lock(self->mutex_);
    if (result != MMSYSERR_NOERROR && self->requeue_failure_ == MMSYSERR_NOERROR)
      self->requeue_failure_ = result;
  }

  const size_t block_;
  const DWORD rate_;
  HWAVEIN in_ = nullptr;
  MMRESULT opened_ = MMSYSERR_ERROR;
  std::atomic<bool> closing_{false};
  std::vector<wavetest::Buffer> buffers_;
  std::mutex mutex_;
  std::vector<uint8_t> bytes_;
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
    if (description.empty()) {
      // pactl's answer now tells a device that went away from a server that
      // did not answer.
      std::string listing;
      const int status = server_->Pactl({"list", "short", what}, &listing);
      ADD_FAILURE() << "pactl lists no " << name << " among its " << what << "; pactl list short " << what
                    << " now ends with " << status << " and says:\n"
                    << listing;
    }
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
// fed by it: its frequency, the same as the server's own recorder reads on the
// same device at the same time (a busy machine may break the tone on its way
// to both), and its level.
TEST_P(SoundServerTest, ATonePlayedIntoTheSinkReadsAsItsFrequencyAndLevel) {
  std::string why;
  // A steady tone: pacat keeps 200 ms ahead, so that a busy machine does not
  // run it dry and play a gap into the second that is read.
  auto tone = testsupport::TonePlayer::Start(*server_, "qsink", kRate, 1000, -20, &why, 200);
  ASSERT_TRUE(tone) << why;
  const std::pair<std::string, std::string> devices[] = {{monitor_, "qsink.monitor"}, {source_, "qmic"}};
  for (const auto& [description, name] : devices) {
    SCOPED_TRACE(description);
    Capture capture(InputId(description));
    ASSERT_EQ(capture.opened(), MMSYSERR_NOERROR);
    auto control = testsupport::Recording::Start(*server_, name, kRate, 1.5, &why);
    ASSERT_TRUE(control) << why;
    ASSERT_TRUE(WaitFor([&] { return capture.Frames() >= kRate * 3 / 2; }, std::chrono::seconds(5)))
        << "captured " << capture.Frames() << " frames in 5 s";
    const auto samples = capture.Samples();
    const auto recorded = control->Finish(&why);
    ASSERT_GE(recorded.size(), static_cast<size_t>(2 * kRate)) << why;
    // The last second of each, clear of the start.
    const int16_t* last = samples.data() + samples.size() - 2 * kRate;
    const double hz = PeakHz(last, kRate);
    const double control_hz = PeakHz(recorded.data() + recorded.size() - 2 * kRate, kRate);
    EXPECT_NEAR(hz, control_hz, 1.0) << "parec read " << control_hz << " Hz";
    EXPECT_NEAR(Read(last, kRate).peak_db, -20.0, 0.5);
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
  EXPECT_LE(capture.Lost(), capture.LossAllowed()) << "captured bytes the input dropped, past its hold-ups";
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
  // The tone read as the server's own recorder reads it at the same time. A
  // busy machine may break the tone on its way to both: a round in which the
  // recorder did not read it cannot judge the program, and another is taken.
  bool judged = false;
  for (int round = 0; round < 5 && !judged; ++round) {
    auto control = testsupport::Recording::Start(*server_, "qmic", kRate, 1, &why);
    ASSERT_TRUE(control) << why;
    const size_t from = again.Frames();
    ASSERT_TRUE(WaitFor([&] { return again.Frames() >= from + kRate; }, std::chrono::seconds(5)));
    const auto samples = again.Samples();
    const auto recorded = control->Finish(&why);
    ASSERT_GE(recorded.size(), static_cast<size_t>(kRate)) << why;
    const double control_hz = PeakHz(recorded.data() + recorded.size() - kRate, kRate / 2);
    if (std::abs(control_hz - 1000) > 5) continue;
    judged = true;
    EXPECT_NEAR(PeakHz(samples.data() + samples.size() - kRate, kRate / 2), control_hz, 2.0)
        << "parec read " << control_hz << " Hz";
  }
  EXPECT_TRUE(judged) << "in five rounds the server's own recorder never read the 1 kHz tone";
}

// The program's server goes, and the server it finds in its place takes the
// connection and never answers (stopped with SIGSTOP): every use of the table
// returns at once meanwhile, and soon says that the server does not answer.
// Once that server goes on, its devices are listed and capture.
TEST_P(SoundServerTest, AStoppedServerLeavesTheTableAnsweringAndCapturesOnceItGoesOn) {
  ASSERT_NE(InputId(source_), WAVE_MAPPER);
  std::string why;
  // It points this process at itself while it lives.
  auto stopped = SoundServer::Start(GetParam(), &why);
  ASSERT_TRUE(stopped) << why;
  stopped->Stop();
  server_->Kill();
  auto longest = Clock::duration::zero();
  std::string absent;
  for (const auto end = Clock::now() + std::chrono::seconds(4); Clock::now() < end;) {
    const auto asked = Clock::now();
    waveInGetNumDevs();
    absent = wavedev::HostDevicesAbsent();
    longest = std::max(longest, Clock::now() - asked);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stopped->Continue();
  EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), 100)
      << "ms the table took to answer while the server was stopped";
  EXPECT_EQ(absent, "The sound server does not answer.");

  auto tone = testsupport::TonePlayer::Start(*stopped, "qsink", kRate, 1000, -20, &why, 200);
  ASSERT_TRUE(tone) << why;
  Capture capture(InputId(source_));
  ASSERT_EQ(capture.opened(), MMSYSERR_NOERROR) << "the device came back:" << Joined(InputNames());
  EXPECT_TRUE(WaitFor([&] { return capture.Frames() >= kRate; }, std::chrono::seconds(5)));
  EXPECT_EQ(wavedev::HostDevicesAbsent(), "");
}

// The server stopped (SIGSTOP) under a running capture: closing it, and
// opening inputs and closing one again, each return within a quarter of a
// second of the same with the server running (the control, in the same run:
// a busy machine slows them whatever the server does). Once it goes on, the
// input opened meanwhile captures, and the server keeps no recording of the
// program's but that one.
TEST_P(SoundServerTest, InputsOpenAndCloseAtOnceWhileTheServerIsStopped) {
  using std::chrono::milliseconds;
  std::string why;
  auto tone = testsupport::TonePlayer::Start(*server_, "qsink", kRate, 1000, -20, &why, 200);
  ASSERT_TRUE(tone) << why;
  const UINT id = InputId(source_);
  ASSERT_NE(id, WAVE_MAPPER);
  const auto recordings = [&] {
    std::string out;
    if (server_->Pactl({"list", "short", "source-outputs"}, &out) != 0) return -1;
    std::istringstream lines(out);
    int n = 0;
    for (std::string line; std::getline(lines, line);) n += !line.empty();
    return n;
  };
  const int others = recordings();
  ASSERT_GE(others, 0);
  const auto timed = [](const std::function<void()>& step) {
    const auto start = Clock::now();
    step();
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  };
  std::unique_ptr<Capture> running;
  milliseconds control_open{0}, control_close{0};
  for (int round = 0; round < 2; ++round) {
    control_open = std::max(control_open, timed([&] { running = std::make_unique<Capture>(id); }));
    ASSERT_EQ(running->opened(), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitFor([&] { return running->Frames() > 0; }, std::chrono::seconds(5)));
    if (round == 0) control_close = timed([&] { running.reset(); });
  }

  server_->Stop();
  std::unique_ptr<Capture> dropped, kept;
  const milliseconds closed = timed([&] { running.reset(); });
  const milliseconds opened = timed([&] { dropped = std::make_unique<Capture>(id); });
  const MMRESULT dropped_opened = dropped->opened();
  const milliseconds dropped_closed = timed([&] { dropped.reset(); });
  const milliseconds kept_opened = timed([&] { kept = std::make_unique<Capture>(id); });
  server_->Continue();
  for (const auto& [what, took, control] :
       {std::tuple{"closing the running input", closed, control_close},
        std::tuple{"opening an input", opened, control_open},
        std::tuple{"closing the input opened", dropped_closed, control_close},
        std::tuple{"opening another input", kept_opened, control_open}})
    EXPECT_LE(took.count(), control.count() + 250)
        << "ms " << what << " took with the server stopped (" << control.count() << " with it running)";
  EXPECT_EQ(dropped_opened, MMSYSERR_NOERROR);
  ASSERT_EQ(kept->opened(), MMSYSERR_NOERROR);
  EXPECT_TRUE(WaitFor([&] { return kept->Frames() >= kRate; }, std::chrono::seconds(5)))
      << "the input opened while the server was stopped captured " << kept->Frames()
      << " frames once it went on";
  EXPECT_EQ(kept->requeue_failure(), MMSYSERR_NOERROR);
  int now = -1;
  EXPECT_TRUE(WaitFor([&] { return (now = recordings()) == others + 1; }, std::chrono::seconds(5)))
      << now << " recordings of the server's, " << others << " before the program's input";
}

// The server's sound lost on the way (a hole in what it hands over) is
// captured as silence of the input's format: the middle value for unsigned
// 8-bit sound, not a full-scale sample.
TEST_P(SoundServerTest, EightBitCaptureReadsSilenceAcrossAHole) {
  std::string why;
  auto quiet = testsupport::TonePlayer::Start(*server_, "qsink", kRate, 0, -20, &why, 200);
  ASSERT_TRUE(quiet) << why;
  Capture capture(InputId(source_), wavetest::PcmFormat(kRate, 8, 1));
  ASSERT_EQ(capture.opened(), MMSYSERR_NOERROR);
  ASSERT_TRUE(WaitFor([&] { return capture.Frames() >= kRate / 4; }, std::chrono::seconds(5)));
  hole_bytes = 0;
  holes_wanted = 4;
  ASSERT_TRUE(WaitFor([&] { return holes_wanted == 0; }, std::chrono::seconds(5))) << "no sound came";
  const size_t after = capture.Frames() + hole_bytes + kRate / 4;
  ASSERT_TRUE(WaitFor([&] { return capture.Frames() >= after; }, std::chrono::seconds(5)));
  const auto bytes = capture.Bytes();
  const auto loud =
      std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return std::abs(b - 0x80) > 1; });
  EXPECT_EQ(loud, bytes.end()) << "byte " << (loud - bytes.begin()) << " of " << bytes.size() << " reads "
                               << int(loud == bytes.end() ? 0 : *loud) << " across holes of " << hole_bytes
                               << " bytes";
}

// A neighbour recording the same source in fragments of 2 ms makes the
// server hand over sound in pieces that small; the capture's worker still
// wakes about once per buffer the program gets, not once per piece.
TEST_P(SoundServerTest, ANeighbourInSmallFragmentsDoesNotSetTheCapturesWakeRate) {
  std::string why;
  auto tone = testsupport::TonePlayer::Start(*server_, "qsink", kRate, 1000, -20, &why, 200);
  ASSERT_TRUE(tone) << why;
  Capture capture(InputId(source_));
  ASSERT_EQ(capture.opened(), MMSYSERR_NOERROR);
  testsupport::ClientProgram neighbour({"parec", "-d", "qmic", "--latency-msec=2", "--raw"});
  ASSERT_TRUE(WaitFor([&] { return capture.Frames() >= kRate; }, std::chrono::seconds(5)));
  ASSERT_TRUE(neighbour.Running()) << "parec did not run";
  const auto worker = testsupport::UseOfThreads("wave worker");
  const size_t blocks = capture.Blocks().size();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double buffers = static_cast<double>(capture.Blocks().size() - blocks);
  const double wakes = static_cast<double>(testsupport::UseOfThreads("wave worker").wakes - worker.wakes);
  ASSERT_GT(buffers, 100) << "the capture stalled";
  EXPECT_LE(wakes / buffers, 2.5) << wakes << " wake-ups of the worker for " << buffers << " buffers";
  std::cout << SoundServerName(GetParam()) << ": beside the neighbour the worker woke " << wakes / buffers
            << " times a buffer\n";
}

// The mapper stands for the desktop's default: when the default source or
// sink changes under a running capture or playback, the mapper's stream
// moves with it, while a stream of a device chosen by name stays on it.
TEST_P(SoundServerTest, TheMapperFollowsTheDefaultAndANamedDeviceStaysPut) {
  ASSERT_GE(server_->LoadModule("module-null-sink",
                                {"sink_name=headset", "sink_properties=device.description=Headset"}),
            0);
  ASSERT_GE(server_->LoadModule("module-remap-source", {"master=headset.monitor", "source_name=hmic",
                                                        "source_properties=device.description=Headset-Mic"}),
            0);
  std::string why;
  auto low = testsupport::TonePlayer::Start(*server_, "qsink", kRate, 440, -12, &why, 200);
  ASSERT_TRUE(low) << why;
  auto high = testsupport::TonePlayer::Start(*server_, "headset", kRate, 1000, -12, &why, 200);
  ASSERT_TRUE(high) << why;
  // The tone the last quarter second of a capture reads.
  const auto hz = [](Capture& capture) {
    const auto samples = capture.Samples(capture.Frames() - std::min<size_t>(capture.Frames(), kRate / 4));
    return Read(samples.data(), samples.size() / 2).hz;
  };
  const auto reads = [&](Capture& capture, double tone) {
    return WaitFor([&] { return std::abs(hz(capture) - tone) < 5; }, std::chrono::seconds(5));
  };
  Capture mapped(WAVE_MAPPER);
  Capture named(InputId(source_));
  char text[MAXERRORLENGTH] = {};
  waveInGetErrorTextA(mapped.opened(), text, sizeof text);
  ASSERT_EQ(mapped.opened(), MMSYSERR_NOERROR) << text;
  ASSERT_EQ(named.opened(), MMSYSERR_NOERROR);
  ASSERT_TRUE(reads(mapped, 440)) << "the mapper reads " << hz(mapped) << " Hz from the first default";
  ASSERT_EQ(server_->Pactl({"set-default-source", "hmic"}), 0);
  EXPECT_TRUE(reads(mapped, 1000)) << "the mapper still reads " << hz(mapped) << " Hz";
  EXPECT_NEAR(hz(named), 440, 5) << "the named source's capture moved";
  EXPECT_EQ(mapped.requeue_failure(), MMSYSERR_NOERROR);

  // Playback: the mapper's output moves to the new default sink, heard on its monitor.
  low.reset();
  high.reset();
  Capture first(InputId(monitor_));
  Capture second(InputId(Description("sources", "headset.monitor")));
  SinePlayer player(WAVE_MAPPER);
  ASSERT_EQ(player.opened(), MMSYSERR_NOERROR);
  ASSERT_TRUE(reads(first, 1000)) << "the mapper's tone is not heard from the first default sink";
  ASSERT_EQ(server_->Pactl({"set-default-sink", "headset"}), 0);
  EXPECT_TRUE(reads(second, 1000)) << "the mapper's tone does not follow the default sink";
}

// A pause silences playback as soon as a start sounds it: what the server
// holds ahead waits there rather than playing on. Timed from the call to the
// sink's monitor, captured by the program, both ways in one run.
TEST_P(SoundServerTest, APauseSilencesPlaybackAsSoonAsARestartSoundsIt) {
  Capture monitor(InputId(monitor_));
  ASSERT_EQ(monitor.opened(), MMSYSERR_NOERROR);
  SinePlayer player(wavedev::FindWaveOutDevice(sink_));
  ASSERT_EQ(player.opened(), MMSYSERR_NOERROR);
  // The loudest sample of the last 10 ms captured.
  const auto peak = [&] {
    const auto samples = monitor.Samples(monitor.Frames() - std::min<size_t>(monitor.Frames(), kRate / 100));
    int loudest = 0;
    for (const int16_t s : samples) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    return loudest;
  };
  const auto until = [&](auto heard) {
    const auto start = Clock::now();
    EXPECT_TRUE(WaitFor(heard, std::chrono::seconds(3)));
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  };
  ASSERT_TRUE(WaitFor([&] { return peak() > 4000; }, std::chrono::seconds(5))) << "the tone is not heard";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(waveOutPause(player.handle()), MMSYSERR_NOERROR);
    const auto silenced = until([&] { return peak() < 100; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(waveOutRestart(player.handle()), MMSYSERR_NOERROR);
    const auto sounded = until([&] { return peak() > 4000; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(silenced, sounded + 100)
        << "a pause took " << silenced << " ms to be heard, a restart " << sounded;
    std::cout << SoundServerName(GetParam()) << ": a pause heard after " << silenced
              << " ms, a restart after " << sounded << " ms\n";
  }
}

// Where a recorded 1 kHz tone breaks in one channel, from its first sample to
// its last: each sample follows from the two before it as a sine's do (x[n] =
// 2cos(w) x[n-1] - x[n-2]); a gap of silence or a jump breaks that.
struct Broken {
  bool played = false;  // the tone lasted all but 3 s of `seconds`
  int count = 0;
  std::string where;
};
Broken Breaks(const std::vector<int16_t>& samples, int channel, double seconds) {
  const auto at = [&](size_t i) { return samples[2 * i + static_cast<size_t>(channel)]; };
  Broken broken;
  size_t first = 0, last = samples.size() / 2;
  while (first < last && std::abs(at(first)) < 100) ++first;
  while (last > first && std::abs(at(last - 1)) < 100) --last;
  broken.played = last - first >= static_cast<size_t>(kRate * (seconds - 3));
  if (!broken.played) return broken;
  // The tone's onset and end ring through the server's resampler: left out.
  first += kRate / 20;
  last -= kRate / 20;
  const double c = 2 * std::cos(2 * M_PI * 1000 / kRate);
  for (size_t i = first + 2; i < last; ++i) {
    const double predicted = c * at(i - 1) - at(i - 2);
    if (std::abs(predicted - at(i)) > 40) {
      if (++broken.count <= 5) broken.where += " " + std::to_string(static_cast<double>(i) / kRate) + " s";
      i += 64;  // one break counts once
    }
  }
  return broken;
}

std::string Told(const Broken& broken) {
  if (!broken.played) return "the tone hardly played";
  return std::to_string(broken.count) + " breaks" + (broken.where.empty() ? "" : ", at" + broken.where);
}

// paplay playing a 1 kHz tone into the sink's right channel, lasting well
// past a recording of `seconds`. It asks the server to keep four periods of
// 1024 frames (92 ms) ahead; the program's stream keeps a quarter of a
// second, so the control is never the one with more in hand.
std::unique_ptr<testsupport::FilePlayer> StartControlTone(const SoundServer& server, double seconds,
                                                          std::string* why) {
  const std::string file = server.folder() + "/control.raw";
  std::vector<int16_t> control(2 * static_cast<size_t>(kRate * (seconds + 15)));
  for (size_t i = 0; i < control.size() / 2; ++i)
    control[2 * i + 1] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * 1000 * i / kRate)));
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(control.data()), static_cast<std::streamsize>(control.size() * 2));
  return testsupport::FilePlayer::Start(server, "qsink", file, kRate, 4 * 1024 * 1000 / kRate, why);
}

// The program's playback keeps the server fed as well as a desktop player
// keeping as far ahead, and its capture takes every sample the server gives
// as well as the server's own recorder does. For 30 s the program plays a tone
// on the sink's left channel while paplay plays one on its right, and the
// sink's monitor is recorded by parec and captured by the program at once. A
// busy machine may break the sound anywhere on its way, so the program is held
// to the controls on the same path in the same run: its channel breaks no more
// often than paplay's in the recording, and its capture no more often than the
// recording over the same stretch.
TEST_P(SoundServerTest, PlaybackKeepsTheServerFedAndCaptureTakesEverySample) {
  UINT id = WAVE_MAPPER;
  ASSERT_TRUE(WaitFor([&] { return (id = wavedev::FindWaveOutDevice(sink_)) != WAVE_MAPPER; },
                      std::chrono::seconds(5)));
  constexpr double kSeconds = 30;
  std::string why;
  auto control = StartControlTone(*server_, kSeconds, &why);
  ASSERT_TRUE(control) << why;
  SinePlayer player(id);
  ASSERT_EQ(player.opened(), MMSYSERR_NOERROR);
  Capture capture(InputId(monitor_));
  ASSERT_EQ(capture.opened(), MMSYSERR_NOERROR);
  auto recording = testsupport::Recording::Start(*server_, "qsink.monitor", kRate, kSeconds, &why);
  ASSERT_TRUE(recording) << why;
  // The recording's first sound came (parec hands it over within its 1 s
  // latency): what the program captured from half a second after this to
  // 1.5 s before the recording's end lies within the recording.
  const auto recording_began = Clock::now();
  const auto recorded = recording->Finish(&why);
  ASSERT_GE(recorded.size(), static_cast<size_t>(2 * kRate * (kSeconds - 2))) << why;
  size_t from = 0, to = 0;
  for (const auto& block : capture.Blocks()) {
    if (block.at <= recording_began + std::chrono::milliseconds(500)) from = block.end;
    if (block.at <= recording_began + std::chrono::milliseconds(static_cast<int>(kSeconds * 1000 - 1500)))
      to = block.end;
  }
  const auto all = capture.Samples(from);
  const std::vector<int16_t> captured(all.begin(), all.begin() + static_cast<ptrdiff_t>(2 * (to - from)));
  const double captured_seconds = static_cast<double>(to - from) / kRate;
  EXPECT_EQ(player.refused(), MMSYSERR_NOERROR);

  const Broken played = Breaks(recorded, 0, kSeconds), control_played = Breaks(recorded, 1, kSeconds);
  ASSERT_TRUE(control_played.played) << "paplay's tone, recorded: " << Told(control_played);
  EXPECT_TRUE(played.played && played.count <= control_played.count)
      << "the program's tone, recorded: " << Told(played) << "; paplay's: " << Told(control_played);
  for (int channel : {0, 1}) {
    SCOPED_TRACE(channel == 0 ? "the program's tone" : "paplay's tone");
    const Broken got = Breaks(captured, channel, captured_seconds),
                 control = Breaks(recorded, channel, kSeconds);
    EXPECT_TRUE(got.played && got.count <= control.count)
        << "captured " << captured_seconds << " s: " << Told(got) << "; recorded: " << Told(control)
        << "; captured bytes the input dropped: " << capture.Lost();
  }
  EXPECT_LE(capture.Lost(), capture.LossAllowed()) << "captured bytes the input dropped, past its hold-ups";
  std::cout << SoundServerName(GetParam()) << ": the program's tone broke " << played.count
            << " times, paplay's " << control_played.count << "; the capture broke "
            << Breaks(captured, 0, captured_seconds).count << " times in " << captured_seconds << " s\n";
}

// A program whose buffers' notices wait for its busy main thread still
// plays what it has queued: the server is fed from the buffers queued with
// the device, not by the thread that delivers their notices. For 12 s the
// program plays a second's worth of buffers on the left channel while paplay
// plays on the right; each notice hands its buffer to a window of the main
// thread and waits for its answer, and the main thread turns from its
// messages for half a second in every one and a half. The program's tone
// breaks no more often than paplay's.
TEST_P(SoundServerTest, PlaybackGoesOnWhileItsNoticesWaitForABusyMainThread) {
  UINT id = WAVE_MAPPER;
  ASSERT_TRUE(WaitFor([&] { return (id = wavedev::FindWaveOutDevice(sink_)) != WAVE_MAPPER; },
                      std::chrono::seconds(5)));
  constexpr double kSeconds = 12;
  static HANDLE answered = nullptr;
  answered = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    if (message != WM_USER) return DefWindowProcA(hwnd, message, wparam, lparam);
    SetEvent(answered);
    return 0;
  };
  window_class.lpszClassName = "BusyMainThreadWindow";
  RegisterClassA(&window_class);
  HWND window =
      CreateWindowExA(0, "BusyMainThreadWindow", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  std::atomic<bool> handing{true};
  std::string why;
  auto control = StartControlTone(*server_, kSeconds, &why);
  ASSERT_TRUE(control) << why;
  {
    // 24 buffers of 46 ms; a notice waits for the window at most 2 s.
    SinePlayer player(id, 24, [&] {
      if (!handing.load()) return;
      PostMessageA(window, WM_USER, 0, 0);
      WaitForSingleObject(answered, 2000);
    });
    ASSERT_EQ(player.opened(), MMSYSERR_NOERROR);
    auto recording = testsupport::Recording::Start(*server_, "qsink.monitor", kRate, kSeconds, &why);
    ASSERT_TRUE(recording) << why;
    const auto serve = [](Clock::duration span) {
      for (const auto end = Clock::now() + span; Clock::now() < end;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    };
    int busy_spells = 0;
    for (const auto end = Clock::now() + std::chrono::seconds(static_cast<int>(kSeconds));
         Clock::now() < end;) {
      serve(std::chrono::seconds(1));
      // Busy, away from its messages.
      for (const auto busy_end = Clock::now() + std::chrono::milliseconds(500); Clock::now() < busy_end;) {
      }
      ++busy_spells;
    }
    handing = false;
    serve(std::chrono::milliseconds(100));
    const auto recorded = recording->Finish(&why);
    ASSERT_GE(recorded.size(), static_cast<size_t>(2 * kRate * (kSeconds - 2))) << why;
    EXPECT_EQ(player.refused(), MMSYSERR_NOERROR);
    const Broken played = Breaks(recorded, 0, kSeconds), control_played = Breaks(recorded, 1, kSeconds);
    ASSERT_TRUE(control_played.played) << "paplay's tone, recorded: " << Told(control_played);
    EXPECT_TRUE(played.played && played.count <= control_played.count)
        << "the program's tone, recorded: " << Told(played) << "; paplay's: " << Told(control_played);
    std::cout << SoundServerName(GetParam()) << ": with the main thread busy " << busy_spells
              << " times, the program's tone broke " << played.count << " times, paplay's "
              << control_played.count << "\n";
  }
  DestroyWindow(window);
  CloseHandle(answered);
}

INSTANTIATE_TEST_SUITE_P(Servers, SoundServerTest,
                         ::testing::Values(SoundServerKind::kPulseAudio, SoundServerKind::kPipeWire),
                         [](const auto& info) {
                           return std::string(testsupport::SoundServerName(info.param));
                         });

}  // namespace
