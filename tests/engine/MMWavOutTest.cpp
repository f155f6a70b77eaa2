// The wave output on the manual clock and the virtual devices: what it plays
// reaches the loopback input byte for byte in every delivery mode, looping and
// rewinding, stops asked for inside a delivery, the driver's error texts,
// time-outs that leave buffers with the driver, and the property rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/MMUtils.h"
#include "engine/MMWavOut.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/SystemInfo.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/kernel/WaitCore.h"
#include "platform/mm/WaveFaulty.h"
#include "platform/user/Cursor.h"
#include "platform/vcl/Application.h"
#include "resources/ProgramResources.h"
#include "support/ClockPusher.h"
#include "support/PumpUntil.h"

namespace engine {
namespace {

// Never zero, so what was played stands out from the silence around it.
plat::BYTE PatternByte(size_t i) { return static_cast<plat::BYTE>(i % 251 + 1); }

// Expected bytes for a stream played once from its start. A looped stream restarts at index 0, so
// each pass compares equal to this same vector.
std::vector<plat::BYTE> OutPattern(size_t bytes) {
  std::vector<plat::BYTE> p(bytes);
  for (size_t i = 0; i < bytes; ++i) p[i] = PatternByte(i);
  return p;
}

// 16-bit stereo PCM: 2 channels × 2 bytes gives a block of 4, so 44100 × 4 = 176400 bytes per
// second. AwaitDeviceThread relies on that same rate.
plat::WAVEFORMATEX StereoFormat() {
  plat::WAVEFORMATEX f{};
  f.wFormatTag = plat::WAVE_FORMAT_PCM;
  f.nChannels = 2;
  f.nSamplesPerSec = 44100;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 4;
  f.nAvgBytesPerSec = 44100 * 4;
  return f;
}

// A source of `total` pattern bytes that loops as the file sources do.
class TOutPatternSource : public TMMDSPComponent {
  VCL_DECLARE_CLASS(TOutPatternSource, TMMDSPComponent)
 public:
  explicit TOutPatternSource(vcl::TComponent* owner) : TMMDSPComponent(owner) {}

  // Copies pattern bytes from pos into the header until the buffer is full or the stream ends. At
  // the end, when looping may go on, it jumps back to 0. If LoopsLeft were 2 on entry, the first
  // two ends take it to 1 and 0 and rewind, and the third takes it to -1 and stops: three passes.
  void BufferLoad(plat::WAVEHDR* lpwh, bool& more_buffers) override {
    auto* h = static_cast<TMMWaveHdr*>(lpwh);
    ++loads;
    plat::DWORD n = 0;
    while (n < h->dwBufferLength) {
      if (pos == total) {
        // Only a finite count (LoopCount above 0) is used up; LoopCount 0 loops without end.
        if (h->Looping && h->LoopCount > 0) --h->LoopsLeft;
        if (h->Looping && !(h->LoopCount > 0 && h->LoopsLeft < 0)) {
          pos = 0;
          // A nonzero LoopMark flags this buffer as holding a loop point; OnBufferReady counts it
          // there.
          h->LoopMark = -1;
          continue;
        }
        // The stream is over, so the buffer stays short and dwBytesRecorded says how much of it is
        // real.
        break;
      }
      // Bounded both by the room left in the buffer and by what is left of the stream.
      const size_t take = std::min<size_t>(h->dwBufferLength - n, total - pos);
      for (size_t i = 0; i < take; ++i) h->lpData[n + i] = static_cast<char>(PatternByte(pos + i));
      pos += take;
      n += static_cast<plat::DWORD>(take);
    }
    // With 1024-byte buffers and 40012 bytes, 39 buffers carry 1024 each and the last carries
    // 40012 − 39936 = 76.
    h->dwBytesRecorded = n;
    // Promises more while bytes remain or while loops remain. With LoopCount 0 this is always true
    // when looping.
    more_buffers = pos < total || (h->Looping && (h->LoopCount == 0 || h->LoopsLeft > 0));
  }
  // The Rewind test expects exactly one call here, and playing on from byte 0 afterwards.
  void Reset() override {
    pos = 0;
    ++resets;
  }

  size_t total = 0;
  size_t pos = 0;
  // Atomic because tests read it from the main thread while loads may run on the device thread or
  // in the driver callback.
  std::atomic<int> loads{0};
  int resets = 0;
};

VCL_IMPLEMENT_CLASS(TOutPatternSource, DSPOutputProp())

// Raw capture of the loopback input: every byte it hears from its start on.
class LoopbackCapture {
 public:
  // Opens the device named "Loopback Input" with no callback and queues four buffers of one second
  // each. Recording starts at once, so build the capture before the output starts or the first
  // bytes are missed.
  explicit LoopbackCapture(const plat::WAVEFORMATEX& format) : blocks_(kBuffers) {
    const plat::UINT id = plat::wavedev::FindWaveInDevice("Loopback Input");
    // EXPECT rather than ASSERT, since a constructor cannot return early on failure.
    EXPECT_EQ(plat::waveInOpen(&handle_, id, &format, 0, 0, plat::CALLBACK_NULL), 0u);
    for (size_t i = 0; i < kBuffers; ++i) {
      blocks_[i].resize(format.nAvgBytesPerSec);
      headers_[i].lpData = reinterpret_cast<char*>(blocks_[i].data());
      headers_[i].dwBufferLength = static_cast<plat::DWORD>(blocks_[i].size());
      plat::waveInPrepareHeader(handle_, &headers_[i], sizeof(plat::WAVEHDR));
      plat::waveInAddBuffer(handle_, &headers_[i], sizeof(plat::WAVEHDR));
    }
    plat::waveInStart(handle_);
  }
  ~LoopbackCapture() {
    // Reset first so the driver hands back every queued buffer before it is unprepared and the
    // handle closed.
    plat::waveInReset(handle_);
    for (auto& h : headers_) plat::waveInUnprepareHeader(handle_, &h, sizeof(plat::WAVEHDR));
    plat::waveInClose(handle_);
  }
  // What was heard between the silence before and after it.
  std::vector<plat::BYTE> Heard() {
    // Stopping the recording gives back the partly filled buffers with dwBytesRecorded set. Their
    // contents are then joined in the order they were queued.
    plat::waveInReset(handle_);
    std::vector<plat::BYTE> all;
    for (size_t i = 0; i < kBuffers; ++i)
      all.insert(all.end(), blocks_[i].begin(), blocks_[i].begin() + headers_[i].dwBytesRecorded);
    // Pattern bytes are never zero, so trimming zeros from both ends cuts exactly the silence
    // around the played stream. Silence inside it, as in a pause, stays.
    auto first = std::find_if(all.begin(), all.end(), [](plat::BYTE b) { return b != 0; });
    auto last = std::find_if(all.rbegin(), all.rend(), [](plat::BYTE b) { return b != 0; }).base();
    // All silence gives an empty vector instead of an inverted range.
    return first < last ? std::vector<plat::BYTE>(first, last) : std::vector<plat::BYTE>();
  }

 private:
  // Four buffers of nAvgBytesPerSec hold four seconds, the most one capture can hear.
  static constexpr size_t kBuffers = 4;
  plat::HWAVEIN handle_ = nullptr;
  std::vector<std::vector<plat::BYTE>> blocks_;
  plat::WAVEHDR headers_[kBuffers];
};

// How the driver's notices reach the device.
struct Delivery {
  const char* name;
  TMMCBMode mode;
  // UseSystem hands platform and major to SetVersionProfile before MMUtilsInitialize runs.
  plat::DWORD platform;  // the system the device believes it runs on
  plat::DWORD major;
};
// Lets gtest print a parameter by its name.
void PrintTo(const Delivery& d, std::ostream* os) { *os << d.name; }

const Delivery kWindow{"window", cmWindow, plat::VER_PLATFORM_WIN32_NT, 10};
// Before NT 4 the hidden window itself is the driver's callback.
const Delivery kWindowCallback{"window_callback", cmWindow, plat::VER_PLATFORM_WIN32_NT, 3};
const Delivery kThread{"thread", cmThread, plat::VER_PLATFORM_WIN32_NT, 10};
// Callback mode is accepted only on the Windows platform profile; elsewhere SetCallBackMode keeps
// cmWindow, as the last test shows.
const Delivery kCallback{"callback", cmCallback, plat::VER_PLATFORM_WIN32_WINDOWS, 4};

class WaveOutTest : public ::testing::Test {
 protected:
  // The exception hook collects every message that reaches the application. The faulty devices are
  // listed before the device table is rebuilt, so "Faulty Output" gets an id alongside the
  // loopback one.
  void SetUp() override {
    RegisterProgramResources();
    vcl::InitApplication();
    vcl::Application->OnException = [this](vcl::TObject*, const vcl::Exception& e) {
      app_errors_.push_back(e.Message());
    };
    UseSystem(kWindow);
    plat::wavedev::ListFaultyDevices(true);
    ASSERT_TRUE(plat::wavedev::RebuildDeviceTable());
    plat::wavedev::ResetFaulty();
    loopback_ = static_cast<TMMDeviceId>(plat::wavedev::FindWaveOutDevice("Loopback Output"));
    faulty_ = static_cast<TMMDeviceId>(plat::wavedev::FindWaveOutDevice("Faulty Output"));
    // A device missing from the table is taken to have a negative id here; either one missing ends
    // the test.
    ASSERT_GE(loopback_, 0);
    ASSERT_GE(faulty_, 0);
  }
  void TearDown() override {
    // The output is destroyed before the source it holds as its input.
    out_.reset();
    source_.reset();
    plat::wavedev::ResetFaulty();
    plat::wavedev::ListFaultyDevices(false);
    vcl::Application->OnException = nullptr;
    MMUtilsFinalize();
    plat::SetVersionProfile(std::nullopt);
    vcl::DoneApplication();
  }

  void UseSystem(const Delivery& d) {
    // Finalize only after a previous Initialize, so each initialize is paired. The profile is set
    // before initializing so that the initialization runs under the chosen system.
    if (system_set_) MMUtilsFinalize();
    plat::OSVERSIONINFOA v;
    v.dwOSVersionInfoSize = sizeof v;
    v.dwPlatformId = d.platform;
    v.dwMajorVersion = d.major;
    plat::SetVersionProfile(v);
    MMUtilsInitialize();
    system_set_ = true;
  }

  // A source of `bytes` feeding a wave output on `device`, events recorded.
  void MakeChain(size_t bytes, TMMDeviceId device, const Delivery& d = kWindow) {
    // May be called again in one test; each call replaces the source and the output and reselects
    // the system for `d`.
    UseSystem(d);
    source_ = std::make_unique<TOutPatternSource>(nullptr);
    source_->total = bytes;
    out_ = std::make_unique<TMMWaveOut>(nullptr);
    out_->SetInput(source_.get());
    const plat::WAVEFORMATEX f = StereoFormat();
    source_->SetFormat(&f);
    out_->SetDeviceID(device);
    out_->SetBufferSize(1024);
    // A ring of four 1024-byte buffers; the tests that push 100000 bytes therefore keep many loads
    // still to come.
    out_->SetNumBuffers(4);
    out_->SetCallBackMode(d.mode);
    // Fails the test if the mode was refused, as cmCallback is outside the Windows profile.
    ASSERT_EQ(out_->CallBackMode(), d.mode);
    out_->OnError = [this](vcl::TObject*) { ++errors_; };
    out_->OnStop = [this](vcl::TObject*) {
      ++stops_;
      // Records the thread of the latest OnStop; the tests expect the main thread in every mode.
      stop_on_main_ = plat::IsMainThread();
    };
    out_->OnClose = [this](vcl::TObject*) { ++closes_; };
    out_->OnBufferFilled = [this](vcl::TObject*, plat::WAVEHDR* h) {
      std::lock_guard guard(filled_mutex_);
      // Keeps running end offsets of the filled buffers: fills of 1024, 1024 and 76 give 1024,
      // 2048 and 2124. AwaitDeviceThread compares these with the bytes the clock says have played.
      filled_ends_.push_back((filled_ends_.empty() ? 0 : filled_ends_.back()) + h->dwBytesRecorded);
    };
    out_->OnBufferReady = [this](vcl::TObject*, plat::WAVEHDR* h) {
      ready_bytes_ += h->dwBytesRecorded;
      // Counted before the buffer: a wait that sees the buffer sees its loop point too.
      if (static_cast<TMMWaveHdr*>(h)->LoopMark != 0) ++loop_points_;
      ++readies_;
      // Runs after the counts, so inside on_ready_ readies_ already includes this buffer.
      if (on_ready_) on_ready_();
    };
    out_->OnLooping = [this](vcl::TObject*) {
      // The position read at each loop; the LoopCount test expects 0 there every time.
      const int64_t position = out_->GetPosition();
      {
        std::lock_guard guard(filled_mutex_);
        loop_positions_.push_back(position);
      }
      ++loops_;
    };
  }

  void Start() {
    out_->Start();
    // The base from which AwaitDeviceThread estimates how much has played; it is taken after Start
    // returns.
    start_us_ = plat::ClockNowMicroseconds();
  }
  // Lets the clock run in small steps, serving the main thread as a program
  // would, for `ms` or until `until` holds.
  void Run(int ms, const std::function<bool()>& until = {}) {
    auto serve = [this] {
      vcl::Application->ProcessMessages();
      // Only in thread mode is there a device thread whose work a clock step does not wait for.
      if (out_ && out_->CallBackMode() == cmThread) AwaitDeviceThread();
    };
    // Each step pushes the manual clock 2 ms and serves the main thread, until `until` holds or
    // `ms` of clock time has passed.
    testsupport::PumpUntil(until, {.serve = serve, .clock_step_ms = 2, .limit_ms = ms});
  }
  // A clock advance does not wait for the device thread that the driver's
  // notices wake, so wait until it has pushed down what the driver has played,
  // and has told of the loop points among it: the position it reads there
  // would run on with the clock.
  void AwaitDeviceThread() {
    // Elapsed microseconds × 176400 / 1000000, less a margin of 8 bytes (two frames). After 10 ms
    // that is 1764 − 8 = 1756 bytes, so with ends 1024 and 2048 one buffer counts as completed.
    const int64_t played = (plat::ClockNowMicroseconds() - start_us_) * 176400 / 1000000 - 8;
    size_t completed = 0;
    {
      std::lock_guard guard(filled_mutex_);
      // Counts the buffers whose last byte lies within what has played.
      while (completed < filled_ends_.size() && static_cast<int64_t>(filled_ends_[completed]) <= played)
        ++completed;
    }
    // Served meanwhile: a stop the device thread hands over ends the wait.
    testsupport::PumpUntil(
        [&] { return (readies_ >= static_cast<int>(completed) && loops_ >= loop_points_) || stops_ != 0; },
        {.serve = [] { vcl::Application->ProcessMessages(); }, .limit_ms = 2000, .pause_us = 100});
  }
  void RunUntilStopped(int max_ms = 3000) {
    // Three seconds of clock time is enough to play and capture the streams used here.
    Run(max_ms, [this] { return stops_ != 0; });
  }

  // Time only moves when the test pushes it, so every test sees the same timings.
  plat::ScopedManualClock clock_;
  int64_t start_us_ = 0;
  std::mutex filled_mutex_;
  std::vector<size_t> filled_ends_;
  bool system_set_ = false;
  TMMDeviceId loopback_ = InvalidId;
  TMMDeviceId faulty_ = InvalidId;
  std::unique_ptr<TOutPatternSource> source_;
  std::unique_ptr<TMMWaveOut> out_;
  // A per-test hook run from OnBufferReady, in whatever thread or context delivers that buffer.
  std::function<void()> on_ready_;
  // These counters are atomic because handlers may run off the main thread in thread and callback
  // modes while the test reads them.
  std::atomic<int> errors_{0};
  std::atomic<int> stops_{0};
  std::atomic<int> closes_{0};
  std::atomic<int> readies_{0};
  std::atomic<int> loop_points_{0};
  std::atomic<int> loops_{0};
  std::vector<int64_t> loop_positions_;  // guarded by filled_mutex_
  std::atomic<size_t> ready_bytes_{0};
  std::atomic<bool> stop_on_main_{false};
  // Filled by Application->OnException, the path errors take when nothing catches them.
  std::vector<std::string> app_errors_;
};

// ---- Playing through the loopback pair ----

class WaveOutDeliveryTest : public WaveOutTest, public ::testing::WithParamInterface<Delivery> {};

TEST_P(WaveOutDeliveryTest, PlaysTheSourceByteForByteAndStopsOnTheMainThread) {
  // Not a whole number of buffers, so the last one is short.
  const size_t bytes = 40000 + 12;
  // 40012 bytes makes 39 full 1024-byte buffers and a last one of 76.
  MakeChain(bytes, loopback_, GetParam());
  LoopbackCapture capture(StereoFormat());
  Start();
  // Start opens the device as well, so both flags are set.
  EXPECT_EQ(out_->State(), TMMWaveOut::kOpened | TMMWaveOut::kStarted);
  RunUntilStopped();

  EXPECT_EQ(stops_, 1);
  EXPECT_TRUE(stop_on_main_);
  // A finished stream stops the output but leaves it open; only Close clears the state.
  EXPECT_EQ(out_->State(), TMMWaveOut::kOpened);
  EXPECT_EQ(ready_bytes_, bytes);
  EXPECT_EQ(capture.Heard(), OutPattern(bytes));
  EXPECT_EQ(errors_, 0);
  out_->Close();
  EXPECT_EQ(out_->State(), 0u);
  EXPECT_EQ(closes_, 1);
}

// LoopCount 2 means two repeats after the first pass: two loop points, three passes.
TEST_P(WaveOutDeliveryTest, LoopCountTwoPlaysTheStreamThreeTimes) {
  const size_t bytes = 3000;
  MakeChain(bytes, loopback_, GetParam());
  out_->SetLooping(true);
  // The count is set after SetLooping; the source sees both through the headers it fills.
  out_->SetLoopCount(2);
  LoopbackCapture capture(StereoFormat());
  Start();
  RunUntilStopped();

  EXPECT_EQ(stops_, 1);
  // The position counts again from each loop point.
  {
    std::lock_guard guard(filled_mutex_);
    EXPECT_EQ(loop_positions_, (std::vector<int64_t>{0, 0}));
  }
  EXPECT_EQ(ready_bytes_, 3 * bytes);
  std::vector<plat::BYTE> three = OutPattern(bytes);
  // The expected bytes: the pattern, then the pattern again, then a third copy of its first
  // `bytes`.
  three.insert(three.end(), three.begin(), three.end());
  three.insert(three.end(), three.begin(), three.begin() + bytes);
  EXPECT_EQ(capture.Heard(), three);
}

TEST_P(WaveOutDeliveryTest, StopInsideADeliveryCompletesLaterOnTheMainThread) {
  MakeChain(100000, loopback_, GetParam());
  std::atomic<uint32_t> state_after_stop{0};
  std::atomic<int> stops_inside{-1};
  std::atomic<int> loads_at_stop{0};
  on_ready_ = [&] {
    // The stop is asked for from inside the delivery of the second buffer.
    if (readies_ != 2) return;
    out_->Stop();
    state_after_stop = out_->State();
    stops_inside = stops_.load();
    loads_at_stop = source_->loads.load();
  };
  Start();
  RunUntilStopped();

  // A stop asked for inside a delivery is deferred: when Stop returns, kStarted is still set and
  // OnStop has not yet run.
  EXPECT_EQ(state_after_stop & TMMWaveOut::kStarted, TMMWaveOut::kStarted);
  EXPECT_EQ(stops_inside, 0);
  EXPECT_EQ(stops_, 1);
  EXPECT_TRUE(stop_on_main_);
  // Nothing is pulled or pushed after the buffer that asked for the stop.
  EXPECT_EQ(source_->loads, loads_at_stop);
  // The buffer that asked for the stop is the last to be delivered.
  EXPECT_EQ(readies_, 2);
  EXPECT_EQ(out_->State(), TMMWaveOut::kOpened);
}

TEST_P(WaveOutDeliveryTest, CloseDuringADeferredStopClosesOnceTheStopCompletes) {
  MakeChain(100000, loopback_, GetParam());
  std::atomic<uint32_t> state_after_close{0};
  on_ready_ = [&] {
    // Stop and Close are both asked for inside the first delivery, so the close has to wait behind
    // the deferred stop.
    if (readies_ != 1) return;
    out_->Stop();
    out_->Close();
    state_after_close = out_->State();
  };
  Start();
  RunUntilStopped();
  Run(10);

  // The close is deferred too: when Close returns, the device still reports opened.
  EXPECT_NE(state_after_close & TMMWaveOut::kOpened, 0u);
  EXPECT_EQ(stops_, 1);
  EXPECT_EQ(closes_, 1);
  EXPECT_EQ(out_->State(), 0u);
  // The driver let go of the device: another client gets it.
  plat::HWAVEOUT raw = nullptr;
  const plat::WAVEFORMATEX f = StereoFormat();
  // Opening the device directly through the driver succeeds only if the output really released it.
  ASSERT_EQ(plat::waveOutOpen(&raw, static_cast<plat::UINT>(loopback_), &f, 0, 0, plat::CALLBACK_NULL), 0u);
  plat::waveOutClose(raw);
}

// Stop or Close on the main thread while a delivery runs on another thread:
// they wait for it and return with the device stopped (and closed), and
// nothing is pulled or played after.
TEST_F(WaveOutTest, StopOrCloseDuringADeliveryOnAnotherThreadWaitsForIt) {
  // Covers the two modes that deliver away from the main thread, each with Stop and with Close.
  for (const Delivery& d : {kThread, kCallback}) {
    for (bool close : {false, true}) {
      SCOPED_TRACE(std::string(d.name) + (close ? ", close" : ", stop"));
      MakeChain(100000, loopback_, d);
      // A manual-reset event, initially unset; the first delivery blocks on it until the releaser
      // sets it.
      plat::HANDLE release = plat::CreateEventA(nullptr, plat::TRUE, plat::FALSE, nullptr);
      std::atomic<bool> inside{false};
      std::atomic<int> loads_at_release{-1};
      on_ready_ = [&] {
        if (readies_ != 1) return;
        inside = true;
        plat::WaitForSingleObject(release, plat::INFINITE);
        loads_at_release = source_->loads.load();
      };
      // The fixture is shared across the iterations, so the counters the checks read are reset for
      // each one.
      stops_ = 0;
      closes_ = 0;
      readies_ = 0;
      Start();
      // Runs until the first delivery is blocked inside the hook.
      Run(500, [&] { return inside.load(); });
      ASSERT_TRUE(inside);
      // Released once the stop or close waits for the delivery.
      std::atomic<bool> waited{false};
      std::thread releaser([&] {
        // Sets the event once it has seen the output waiting for the delivery, or when polling
        // ends. Either way the blocked delivery is let go.
        waited = testsupport::PumpUntil([&] { return out_->WaitsForDelivery(); }, {});
        plat::SetEvent(release);
      });
      if (close)
        out_->Close();
      else
        out_->Stop();
      releaser.join();
      EXPECT_TRUE(waited) << "it did not wait for the delivery";
      plat::CloseHandle(release);
      // Stop leaves the output open and Close leaves it closed, and both have returned by this
      // point.
      EXPECT_EQ(out_->State(), close ? 0u : TMMWaveOut::kOpened);
      EXPECT_EQ(stops_, 1);
      EXPECT_TRUE(stop_on_main_);
      EXPECT_EQ(closes_, close ? 1 : 0);
      // More clock time shows that no further buffer or load follows the one that was blocked.
      Run(100);
      EXPECT_EQ(readies_, 1);
      EXPECT_EQ(source_->loads, loads_at_release);
      EXPECT_EQ(errors_, 0);
      out_->Close();
      EXPECT_EQ(out_->State(), 0u);
      // Drops the hook, whose captured locals end with this iteration.
      on_ready_ = nullptr;
    }
  }
}

// Test names take the delivery's name, such as "Modes/WaveOutDeliveryTest.x/thread".
INSTANTIATE_TEST_SUITE_P(Modes, WaveOutDeliveryTest,
                         ::testing::Values(kWindow, kWindowCallback, kThread, kCallback),
                         [](const ::testing::TestParamInfo<Delivery>& info) { return info.param.name; });

TEST_F(WaveOutTest, RewindPlaysAgainFromTheSourcesStart) {
  const size_t bytes = 20000;
  MakeChain(bytes, loopback_);
  LoopbackCapture capture(StereoFormat());
  out_->Start();
  // 40 ms of clock time plays about 40 × 176.4 ≈ 7056 bytes before the rewind.
  Run(40);
  // Rewind resets the source and brings the position back to 0 while playing goes on.
  out_->Rewind();
  EXPECT_EQ(source_->resets, 1);
  EXPECT_EQ(out_->GetPosition(), 0);
  RunUntilStopped();

  EXPECT_EQ(stops_, 1);
  // The part played before the rewind, then the whole stream once more.
  const std::vector<plat::BYTE> heard = capture.Heard();
  ASSERT_GT(heard.size(), bytes);
  // Whatever exceeds one full stream is the part played before the rewind. If 26000 bytes are
  // heard, the first 6000 must be the stream's first 6000.
  const size_t before = heard.size() - bytes;
  EXPECT_EQ(std::vector<plat::BYTE>(heard.begin(), heard.begin() + before), OutPattern(before));
  EXPECT_EQ(std::vector<plat::BYTE>(heard.begin() + before, heard.end()), OutPattern(bytes));
}

TEST_F(WaveOutTest, PauseAndRestartResumeWhereThePlayingPaused) {
  const size_t bytes = 20000;
  MakeChain(bytes, loopback_);
  LoopbackCapture capture(StereoFormat());
  out_->Start();
  Run(20);
  out_->Pause();
  // 20 ms of playing has moved the position past 0.
  const int64_t paused_at = out_->GetPosition();
  EXPECT_GT(paused_at, 0);
  Run(50);
  // While paused, the position holds even though the clock runs on.
  EXPECT_EQ(out_->GetPosition(), paused_at);
  out_->Restart();
  RunUntilStopped();
  // The silence of the pause splits the stream; nothing of it is lost.
  std::vector<plat::BYTE> heard = capture.Heard();
  // Only silence is zero, so removing zeros rejoins the two halves around the pause.
  std::erase(heard, plat::BYTE{0});
  EXPECT_EQ(heard, OutPattern(bytes));
}

TEST_F(WaveOutTest, HourGlassShowsWhileALargeRingFills) {
  const plat::HCURSOR wait = plat::LoadCursorA(nullptr, plat::IDC_WAIT);
  struct Case {
    int32_t num_buffers;
    bool shown;
  };
  // Ten 16384-byte buffers show the wait cursor while Start fills them; two do not.
  for (const Case c : {Case{10, true}, Case{2, false}}) {
    SCOPED_TRACE(c.num_buffers);
    MakeChain(1000000, loopback_);
    out_->SetBufferSize(16384);
    out_->SetNumBuffers(c.num_buffers);
    // Starting from no cursor makes any wait cursor seen in a load come from the output.
    plat::SetCursor(nullptr);
    bool shown = false;
    out_->OnBufferLoad = [&](vcl::TObject*, plat::WAVEHDR*, bool&) {
      // Sampled in each load, that is, while the ring is being filled.
      shown = shown || plat::GetCursor() == wait;
    };
    out_->Start();
    EXPECT_EQ(shown, c.shown);
    // Whatever cursor Start set is taken down again before it returns.
    EXPECT_EQ(plat::GetCursor(), nullptr);
    out_->Close();
  }
}

// ---- Errors ----

TEST_F(WaveOutTest, DriverFailuresRaiseTheirTextAndLeaveTheDeviceClosed) {
  using plat::wave::Call;
  struct Case {
    const char* name;
    plat::wavedev::FaultyConfig config;
    size_t source_bytes;
    std::string message;
  };
  // Refuses every format, so the open fails on the format check.
  plat::wavedev::FaultyConfig refuse;
  refuse.refuse_format = [](const plat::WAVEFORMATEX&) { return true; };
  // Builds a config in which the one given driver call returns `code`.
  auto failing = [](Call call, plat::MMRESULT code) {
    plat::wavedev::FaultyConfig c;
    c.fail[call] = code;
    return c;
  };
  // Each case lists the expected message exactly as the output composes it: the call name, "\n\r",
  // then the driver's text. A code the table does not know gets the out-of-range text, and a
  // source with no bytes fails the start itself.
  const Case cases[] = {
      {"open", failing(Call::kOpen, plat::MMSYSERR_ALLOCATED), 8000,
       "WaveOutOpen:\n\rThe device is already in use by another client."},
      {"format", refuse, 8000, "WaveOutOpen:\n\rThe actual device can''t play this format"},
      {"pause", failing(Call::kPause, plat::MMSYSERR_NOTSUPPORTED), 8000,
       "WaveOutPause:\n\rThe device does not support this operation."},
      {"write", failing(Call::kQueue, plat::MMSYSERR_NOMEM), 8000,
       "WaveOutWrite:\n\rNot enough memory is available for the operation."},
      {"unknown code", failing(Call::kRestart, 999), 8000,
       "WaveOutRestart:\n\rSpecified error number is out of range (unknown error)"},
      {"no data", {}, 0, "WaveOutStart:\n\rUnable to start device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fault is configured before the chain is built and opened on the faulty device.
    plat::wavedev::SetFaultyOutput(c.config);
    MakeChain(c.source_bytes, faulty_);
    errors_ = 0;
    try {
      out_->Start();
      ADD_FAILURE() << "no error";
    } catch (const EMMWaveOutError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_GE(errors_, 1);
    // Whichever call failed, the device ends closed.
    EXPECT_EQ(out_->State(), 0u);
    // No buffers were left with the driver, so none are quarantined.
    EXPECT_EQ(QuarantinedWaveOutDevices(), 0u);
    plat::wavedev::ResetFaulty();
  }
}

TEST_F(WaveOutTest, OpenChecksComeBeforeTheDriver) {
  MakeChain(8000, loopback_);
  // Id 7 lies beyond the devices, so it is stored as InvalidId and Open fails without calling the
  // driver.
  out_->SetDeviceID(7);
  EXPECT_EQ(out_->DeviceID(), InvalidId);
  EXPECT_THROW(
      {
        try {
          out_->Open();
        } catch (const EMMWaveOutError& e) {
          EXPECT_EQ(e.Message(), "Invalid DeviceID");
          // Rethrown so that EXPECT_THROW sees the exception whose message was just checked.
          throw;
        }
      },
      EMMWaveOutError);
  out_->SetDeviceID(loopback_);
  // With no format, Open fails on its own check before reaching the driver.
  out_->SetFormat(nullptr);
  try {
    out_->Open();
    ADD_FAILURE() << "no error";
  } catch (const EMMWaveOutError& e) {
    EXPECT_EQ(e.Message(), "WaveOutOpen:\n\rInvalid wave format");
  }
  EXPECT_EQ(out_->State(), 0u);
}

TEST_F(WaveOutTest, OpenNoticeThatNeverComesTimesOutClosed) {
  plat::wavedev::FaultyConfig config;
  // The driver never sends its open notice, so Open has to give up on its own.
  config.withhold = {plat::WOM_OPEN};
  plat::wavedev::SetFaultyOutput(config);
  MakeChain(8000, faulty_);
  {
    // Main is blocked inside Open, so the pusher advances the clock in 200 µs steps from
    // elsewhere; that is what lets the wait time out. Leaving the scope ends the pushing.
    testsupport::ClockPusher pusher(std::chrono::microseconds(200));
    try {
      out_->Open();
      ADD_FAILURE() << "no error";
    } catch (const EMMWaveOutError& e) {
      EXPECT_EQ(e.Message(), "WaveOutOpen:\n\rUnable to open device");
    }
  }
  EXPECT_EQ(out_->State(), 0u);
  EXPECT_EQ(QuarantinedWaveOutDevices(), 0u);
}

TEST_F(WaveOutTest, AFailingOnCloseReachesTheApplicationAndTheDeviceEndsClosed) {
  MakeChain(100000, loopback_);
  // A handler that throws during Close.
  out_->OnClose = [](vcl::TObject*) { throw EMMWaveOutError("close handler failed"); };
  out_->Start();
  // The exception does not leave Close: it goes to the application's OnException, and the output
  // still ends closed.
  EXPECT_NO_THROW(out_->Close());
  EXPECT_EQ(out_->State(), 0u);
  EXPECT_EQ(app_errors_, std::vector<std::string>{"close handler failed"});
}

TEST_F(WaveOutTest, BuffersTheDriverKeepsAreQuarantinedUntilItLetsGo) {
  plat::wavedev::FaultyConfig config;
  // The driver refuses to reset, so the buffers it holds cannot be taken back.
  config.fail[plat::wave::Call::kReset] = plat::MMSYSERR_ERROR;
  plat::wavedev::SetFaultyOutput(config);
  MakeChain(100000, faulty_);
  std::vector<std::string> messages;
  // Replaces the counting handler; only the thrown message is checked here.
  out_->OnError = [&](vcl::TObject*) {};
  out_->Start();
  try {
    out_->Stop();
    ADD_FAILURE() << "no error";
  } catch (const EMMWaveOutError& e) {
    messages.push_back(e.Message());
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"WaveOutReset:\n\rAn unspecified error occurred."}));
  EXPECT_EQ(out_->State(), 0u);
  // The failed reset leaves the output closed and its buffers counted as quarantined, kept alive
  // rather than freed.
  EXPECT_EQ(QuarantinedWaveOutDevices(), 1u);
  // Playing on does not touch freed memory: the blocks still exist.
  Run(50);

  // Once the driver can give them back, the next open lets them go.
  plat::wavedev::ResetFaulty();
  // A new chain on a working device; opening it releases the quarantine once the driver can return
  // the buffers.
  MakeChain(100000, loopback_);
  out_->Open();
  EXPECT_EQ(QuarantinedWaveOutDevices(), 0u);
}

TEST_F(WaveOutTest, SourceThatPromisesMoreAndBringsNothingFailsTheDelivery) {
  MakeChain(100000, loopback_);
  int loads = 0;
  out_->OnBufferLoad = [&](vcl::TObject*, plat::WAVEHDR*, bool&) { ++loads; };
  out_->Start();
  // The next load writes nothing although the last one promised more; the output reports this
  // through the application and closes.
  source_->total = source_->pos;  // the data is gone, but the last pull said more
  Run(100);
  EXPECT_EQ(app_errors_, (std::vector<std::string>{"Error filling wave buffer"}));
  EXPECT_EQ(out_->State(), 0u);
}

// ---- Properties ----

TEST_F(WaveOutTest, PropertyWritesAreClampedOrIgnored) {
  MakeChain(8000, loopback_);
  struct IntCase {
    const char* name;
    void (TMMWaveOut::*set)(int32_t);
    int32_t (TMMWaveOut::*get)() const;
    int32_t written;
    int32_t read;
  };
  // The rows run in order on one output, and each one reads what the rows before it left. Writing
  // 1 for NumBuffers reads 500, the value the previous row left.
  const IntCase cases[] = {
      {"NumBuffers above the ring", &TMMWaveOut::SetNumBuffers, &TMMWaveOut::NumBuffers, 600, 500},
      {"NumBuffers below two", &TMMWaveOut::SetNumBuffers, &TMMWaveOut::NumBuffers, 1, 500},
      {"NumBuffers two", &TMMWaveOut::SetNumBuffers, &TMMWaveOut::NumBuffers, 2, 2},
      {"BufferSize below 32", &TMMWaveOut::SetBufferSize, &TMMWaveOut::RequestedBufferSize, 10, 32},
      {"BufferSize", &TMMWaveOut::SetBufferSize, &TMMWaveOut::RequestedBufferSize, 4099, 4099},
      {"DeviceID beyond the devices", &TMMWaveOut::SetDeviceID, &TMMWaveOut::DeviceID, 7, InvalidId},
      {"DeviceID the mapper", &TMMWaveOut::SetDeviceID, &TMMWaveOut::DeviceID, MapperId, MapperId},
      {"DeviceID below the mapper", &TMMWaveOut::SetDeviceID, &TMMWaveOut::DeviceID, -5, InvalidId},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.name);
    (out_.get()->*c.set)(c.written);
    EXPECT_EQ((out_.get()->*c.get)(), c.read);
  }
  // An invalid id reads as the text for "no device"; the product name follows the device and
  // cannot be written.
  out_->SetDeviceID(InvalidId);
  EXPECT_EQ(out_->ProductName(), "No wave audio playing device found");
  out_->SetDeviceID(loopback_);
  EXPECT_EQ(out_->ProductName(), "Loopback Output");
  out_->SetProductName("ignored");
  EXPECT_EQ(out_->ProductName(), "Loopback Output");
}

// The chosen device is kept by its identity: taken away, it stays the choice
// and opening it says it is missing; back, it opens at its place. The same
// id written again takes the device now at that place.
TEST_F(WaveOutTest, TheChosenDeviceIsKeptByItsIdentityWhileItIsAway) {
  MakeChain(8000, faulty_);
  // The choice holds the id together with the device's name, given twice.
  EXPECT_EQ(out_->ChosenDevice(), (TMMChosenDevice{faulty_, "Faulty Output", "Faulty Output"}));
  EXPECT_EQ(GetWaveOutDeviceIdentity(loopback_), "Loopback Output");
  // The mapper has an empty identity.
  EXPECT_EQ(GetWaveOutDeviceIdentity(MapperId), "");
  const TMMChosenDevice chosen = out_->ChosenDevice();
  // Unlisting the faulty devices and rebuilding the table takes "Faulty Output" away.
  plat::wavedev::ListFaultyDevices(false);
  ASSERT_TRUE(plat::wavedev::RebuildDeviceTable());
  // Written back while the device is away, the choice keeps its identity instead of falling to
  // another device.
  out_->SetChosenDevice(chosen);
  EXPECT_EQ(out_->ChosenDevice().identity, "Faulty Output");
  try {
    out_->Open();
    ADD_FAILURE() << "the output opened without its device";
  } catch (const EMMWaveOutError& e) {
    EXPECT_EQ(e.Message(), "WaveOutOpen:\n\rThe device \"Faulty Output\" is not present.");
  }
  EXPECT_EQ(out_->State(), 0u);

  // Once the device is listed again, the same choice opens at the device's place in the table.
  plat::wavedev::ListFaultyDevices(true);
  ASSERT_TRUE(plat::wavedev::RebuildDeviceTable());
  out_->Open();
  EXPECT_EQ(out_->State(), TMMWaveOut::kOpened);
  EXPECT_EQ(out_->DeviceID(), faulty_);
  out_->Close();
  // Writing an id takes the identity of the device now at that place.
  out_->SetDeviceID(loopback_);
  EXPECT_EQ(out_->ChosenDevice().identity, "Loopback Output");
}

TEST_F(WaveOutTest, DeviceSettingsCannotChangeWhileOpen) {
  MakeChain(8000, loopback_);
  // All four writes below need the device open to be refused.
  out_->Open();
  struct Case {
    const char* name;
    std::function<void()> write;
    std::function<bool()> kept;
  };
  // Each row pairs a write with a check that the value set by MakeChain is still in place.
  const Case cases[] = {
      {"NumBuffers", [&] { out_->SetNumBuffers(8); }, [&] { return out_->NumBuffers() == 4; }},
      {"BufferSize", [&] { out_->SetBufferSize(4096); }, [&] { return out_->RequestedBufferSize() == 1024; }},
      {"DeviceID", [&] { out_->SetDeviceID(faulty_); }, [&] { return out_->DeviceID() == loopback_; }},
      {"CallBackMode", [&] { out_->SetCallBackMode(cmThread); },
       [&] { return out_->CallBackMode() == cmWindow; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.write();
      ADD_FAILURE() << "no error";
    } catch (const EMMWaveOutError& e) {
      EXPECT_EQ(e.Message(), "Change to property while device was open");
    }
    EXPECT_TRUE(c.kept());
  }
  // The refused writes leave the device open.
  EXPECT_EQ(out_->State(), TMMWaveOut::kOpened);
}

TEST_F(WaveOutTest, CallbackModeIsRefusedOutsideWindows95) {
  MakeChain(8000, loopback_);
  std::vector<std::string> boxes;
  // Captures each message box as "caption|text" and answers OK, so no dialog blocks the test.
  vcl::SetMessageBoxSink([&](const std::string& text, const std::string& caption, unsigned) {
    boxes.push_back(caption + "|" + text);
    return vcl::IDOK;
  });
  out_->SetCallBackMode(cmCallback);
  // The sink is cleared before the checks so that a failing check cannot leave it installed.
  vcl::SetMessageBoxSink({});
  // The refused mode leaves cmWindow, the mode MakeChain set.
  EXPECT_EQ(out_->CallBackMode(), cmWindow);
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "TMMWaveOut|\"CallBacks\" are called at interrupt time !\n\rThis is currently only "
                       "supported under Windows 95"}));
}

}  // namespace
}  // namespace engine
