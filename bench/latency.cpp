// How long a sound takes from the input to the screen: the main window as the
// program starts it, on the headless screen and the real clock, its input on
// the virtual loopback input. The benchmark plays a full-scale 1 kHz tone into
// the loopback output; the clock time of its first sample is known to the
// frame, since the output plays what it is given from the clock time it is
// given it. The time of the first presented picture of the main window whose
// spectrum column of the tone or whose left level meter shows the tone,
// less the tone's start, is one trial's latency. Between trials the displays
// fall back to silence, and each tone starts at a random point of the input's
// buffer. Trials run for each delivery mode of the input; the input keeps
// the buffer size of the window's description. Each mode runs twice: on a
// quiet machine and under the load bench/load makes (a busy loop per core
// this process may run on, at normal priority).
//
// Then the same window listens through a desktop sound server the benchmark
// starts for itself (tests/support/SoundServer): a private PulseAudio, then a
// private PipeWire with its PulseAudio protocol, each with a null sink
// "qsink" and the source "qmic" fed from the sink's monitor. The input is set
// to qmic, found in the device table by the description the server gives it,
// in the window's own delivery mode, on a quiet machine; a playback stream of
// the benchmark's own plays the tone into qsink at -6 dBFS, keeping 50 ms
// ahead. A trial's time runs from the moment the new tone is at qmic: a
// record stream of the benchmark's own on qmic, in fragments of 2 ms, tells
// when the source hands it the tone's first frames. The source hands every
// reader the same frames at once, the program's input among them, so that is
// where the program's share begins, whatever the player kept ahead and
// whatever a server says of its latencies (the time from the write to the
// source is printed beside). A player that runs dry leaves gaps of silence
// in its tone, and a tone chopped so spreads over the spectrum: the 4 kHz
// column lights under the 1 kHz tone and only just under its own, and the
// picture no longer tells the program's delay. A trial in which the player
// ran dry (from an input buffer's time before the change to the picture) is
// therefore taken again, ten times a phase at most; past that the run fails,
// saying so. Each server runs two phases:
//  - from silence: silence, then 1 kHz, shown as above (its spectrum column
//    or the meter); back to silence until the displays fall back;
//  - after 60 s of signal: the 1 kHz tone plays on for 60 s, then each trial
//    changes it to 4 kHz, shown by the 4 kHz spectrum column (the meter shows
//    the tone throughout); back to 1 kHz until that column falls back. The
//    sound never stops, so what the server keeps for a slow reader would show
//    here as a later picture.
//
//   bench/latency [--load quiet|loaded|both|none] [--servers none|pulseaudio|pipewire|both]
//                 [--goal-ms MS]
//
// --load none leaves the loopback runs out. --servers defaults to each server
// whose programs are installed; a server that does not start, through
// which the window does not listen, or whose tone keeps running dry, fails
// the run (exit 1).
//
// Per mode and load, and per server and phase, it prints the median, the 95th
// percentile and what showed the tone first. A trial whose tone did not show
// within 3 s, or whose displays never fell back, timed out: it counts as
// slower than any that showed, so the percentiles take it in. The goal is a
// 95th percentile of at most 100 ms (or MS) in every mode, load, server and
// phase; the run fails (exit 1) when one is over it. It ends with lines for
// scripts: per mode and load
//   latency_ms_median_<mode>_<quiet|loaded>=<value>
//   latency_ms_p95_<mode>_<quiet|loaded>=<value>
// over all trials of the quiet run, then of the loaded run,
//   latency_ms_median=<value>
//   latency_ms_p95=<value>
//   latency_ms_median_loaded=<value>
//   latency_ms_p95_loaded=<value>
// and per server and phase
//   latency_ms_median_<pulseaudio|pipewire>_<silence|signal>=<value>
//   latency_ms_p95_<pulseaudio|pipewire>_<silence|signal>=<value>
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "bench/BusyLoad.h"
#include "bench/ProgramWindow.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/kernel/Clock.h"
#include "platform/mm/WaveDevices.h"
#include "platform/vcl/Application.h"
#include "support/SoundServer.h"

namespace {

constexpr int kTrialsPerMode = 30;
constexpr int kRate = 44100;
constexpr int kToneMs = 300;
// A display counts as fallen back once no picture has shown the tone for this long.
constexpr int64_t kQuietUs = 250'000;
// The servers' runs.
constexpr int kTrialsPerPhase = 30;
constexpr double kServerDbfs = -6.0;
constexpr double kFirstHz = 1000.0;
constexpr double kChangedHz = 4000.0;
constexpr int64_t kSignalUs = 60'000'000;

int64_t NowUs() { return plat::ClockNowMicroseconds(); }

// The clock time of a moment of the steady clock.
int64_t ClockUs(std::chrono::steady_clock::time_point at) {
  return NowUs() -
         std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - at).count();
}

// A client of the server that PULSE_SERVER names, with one stream, on a main
// loop thread of its own; the benchmark's player and its tap build on it.
class TServerStream {
 public:
  TServerStream(const TServerStream&) = delete;
  TServerStream& operator=(const TServerStream&) = delete;

 protected:
  TServerStream() = default;
  ~TServerStream() { Close(); }

  // Stops the loop, so no callback runs after, and lets the server go.
  void Close() {
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_stop(loop_);
    if (stream_ != nullptr) {
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    if (context_ != nullptr) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    stream_ = nullptr;
    context_ = nullptr;
  }

  // Buffer attributes that leave every size to the server.
  static pa_buffer_attr ServerChooses() {
    const auto chooses = static_cast<uint32_t>(-1);
    return {chooses, chooses, chooses, chooses, chooses};
  }

  // A callback that wakes whoever waits on the loop; its data is the loop.
  static void Wake(void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

  // Connects as `name`, then makes stream_ and connects it by `connect` (the
  // loop's lock held) and waits until it is ready; false, with *why, when
  // either fails.
  bool Connect(const char* name, const std::function<bool()>& connect, std::string* why) {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr || pa_threaded_mainloop_start(loop_) < 0) {
      *why = "no main loop";
      return false;
    }
    pa_threaded_mainloop_lock(loop_);
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), name);
    pa_context_set_state_callback(
        context_, [](pa_context*, void* loop) { Wake(loop); }, loop_);
    bool ready = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0;
    while (ready && pa_context_get_state(context_) != PA_CONTEXT_READY) {
      ready = PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
      if (ready) pa_threaded_mainloop_wait(loop_);
    }
    if (ready) {
      stream_ = pa_stream_new(context_, name, &kSpec, nullptr);
      ready = stream_ != nullptr;
      if (ready) {
        pa_stream_set_state_callback(
            stream_, [](pa_stream*, void* loop) { Wake(loop); }, loop_);
        ready = connect();
      }
      while (ready && pa_stream_get_state(stream_) != PA_STREAM_READY) {
        ready = PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
        if (ready) pa_threaded_mainloop_wait(loop_);
      }
    }
    if (!ready) *why = pa_strerror(pa_context_errno(context_));
    pa_threaded_mainloop_unlock(loop_);
    return ready;
  }

  static constexpr pa_sample_spec kSpec{PA_SAMPLE_S16LE, kRate, 2};
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
};

// A tone into a sink through a playback stream of this process. It notes
// when the stream last ran dry, a gap of silence in the tone.
class TSinkTone : public TServerStream {
 public:
  static constexpr int kBlockFrames = 128;

  static std::unique_ptr<TSinkTone> Start(const std::string& sink, std::string* why) {
    std::unique_ptr<TSinkTone> tone(new TSinkTone());
    if (!tone->Connect(sink, why)) return nullptr;
    tone->thread_ = std::thread([t = tone.get()] { t->Write(); });
    return tone;
  }

  ~TSinkTone() {
    if (loop_ == nullptr) return;
    pa_threaded_mainloop_lock(loop_);
    stop_ = true;
    pa_threaded_mainloop_signal(loop_, 0);
    pa_threaded_mainloop_unlock(loop_);
    if (thread_.joinable()) thread_.join();
    Close();
  }

  // Changes the tone, keeping its phase; waits until its first block is
  // written and returns when that was. Nothing when the stream failed or took
  // no sound for 5 s.
  std::optional<std::chrono::steady_clock::time_point> ChangeTone(double hz, double dbfs) {
    pa_threaded_mainloop_lock(loop_);
    hz_ = hz;
    amplitude_ = hz == 0 ? 0 : 32767.0 * std::pow(10.0, dbfs / 20.0);
    const uint64_t asked = ++asked_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!failed_ && written_ < asked && std::chrono::steady_clock::now() < end) {
      pa_threaded_mainloop_unlock(loop_);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      pa_threaded_mainloop_lock(loop_);
    }
    std::optional<std::chrono::steady_clock::time_point> change;
    if (!failed_ && written_ >= asked) change = written_at_;
    pa_threaded_mainloop_unlock(loop_);
    return change;
  }

  bool Playing() {
    pa_threaded_mainloop_lock(loop_);
    const bool playing = !failed_;
    pa_threaded_mainloop_unlock(loop_);
    return playing;
  }

  // When the server last told that the stream ran dry; the zero time point
  // when it never did.
  std::chrono::steady_clock::time_point LastUnderrun() {
    pa_threaded_mainloop_lock(loop_);
    const auto at = last_underrun_;
    pa_threaded_mainloop_unlock(loop_);
    return at;
  }

 private:
  TSinkTone() = default;

  bool Connect(const std::string& sink, std::string* why) {
    return TServerStream::Connect(
        "tone",
        [&] {
          pa_buffer_attr attr = ServerChooses();
          // 5 ms ran dry more than a hundred times a second under PulseAudio,
          // 20 ms still within most trials on a busy machine, under either
          // server; the server's own prebuffer and request sizes go with it.
          attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(50'000, &kSpec));
          pa_stream_set_write_callback(
              stream_, [](pa_stream*, size_t, void* loop) { Wake(loop); }, loop_);
          pa_stream_set_underflow_callback(
              stream_,
              [](pa_stream*, void* self) {
                static_cast<TSinkTone*>(self)->last_underrun_ = std::chrono::steady_clock::now();
              },
              this);
          return pa_stream_connect_playback(stream_, sink.c_str(), &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                            nullptr) == 0;
        },
        why);
  }

  // Keeps the stream fed, a block whenever it has room for one.
  void Write() {
    const size_t bytes = kBlockFrames * 2 * sizeof(int16_t);
    std::vector<int16_t> block(2 * kBlockFrames);
    double phase = 0;
    auto last_write = std::chrono::steady_clock::now();
    pa_threaded_mainloop_lock(loop_);
    while (!stop_ && !failed_) {
      if (pa_stream_get_state(stream_) != PA_STREAM_READY ||
          std::chrono::steady_clock::now() - last_write > std::chrono::seconds(5)) {
        failed_ = true;
        break;
      }
      if (pa_stream_writable_size(stream_) < bytes) {
        pa_threaded_mainloop_wait(loop_);
        continue;
      }
      const uint64_t asked = asked_;
      for (int i = 0; i < kBlockFrames; ++i) {
        const auto v = static_cast<int16_t>(std::lround(amplitude_ * std::sin(phase)));
        block[2 * i] = block[2 * i + 1] = v;
        phase = std::fmod(phase + 2 * M_PI * hz_ / kRate, 2 * M_PI);
      }
      if (pa_stream_write(stream_, block.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        failed_ = true;
        break;
      }
      last_write = std::chrono::steady_clock::now();
      if (asked > written_) {
        written_at_ = last_write;
        written_ = asked;
      }
    }
    pa_threaded_mainloop_unlock(loop_);
  }

  std::thread thread_;
  bool stop_ = false;
  bool failed_ = false;
  double hz_ = 0;
  double amplitude_ = 0;
  uint64_t asked_ = 0;
  uint64_t written_ = 0;
  std::chrono::steady_clock::time_point written_at_{};
  std::chrono::steady_clock::time_point last_underrun_{};
};

// A record stream of this process on a source, in fragments of 2 ms, that
// listens for a change of tone: from silence, a level over -40 dBFS; from
// one tone, another, once a 128-frame Hann window holds more of the new
// tone's frequency than of the old. The change's first frame is taken as the
// window's middle, and the moment it was heard is when the fragment holding
// that frame came in.
class TSourceTap : public TServerStream {
 public:
  ~TSourceTap() { Close(); }

  static std::unique_ptr<TSourceTap> Start(const std::string& source, std::string* why) {
    std::unique_ptr<TSourceTap> tap(new TSourceTap());
    if (!tap->Connect(source, why)) return nullptr;
    return tap;
  }

  // Listens for `to_hz` after `from_hz` (0: silence) in what comes in from now on.
  void Listen(double from_hz, double to_hz) {
    pa_threaded_mainloop_lock(loop_);
    from_hz_ = from_hz;
    to_hz_ = to_hz;
    heard_.reset();
    listening_ = true;
    pa_threaded_mainloop_unlock(loop_);
  }

  // When the change came in; nothing yet.
  std::optional<std::chrono::steady_clock::time_point> Heard() {
    pa_threaded_mainloop_lock(loop_);
    const auto heard = heard_;
    pa_threaded_mainloop_unlock(loop_);
    return heard;
  }

 private:
  static constexpr int kWindow = 128;
  struct TFragment {
    uint64_t end = 0;  // the frame after its last
    std::chrono::steady_clock::time_point at{};
  };

  TSourceTap() = default;

  bool Connect(const std::string& source, std::string* why) {
    return TServerStream::Connect(
        "tap",
        [&] {
          pa_buffer_attr attr = ServerChooses();
          attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(2'000, &kSpec));
          pa_stream_set_read_callback(
              stream_,
              [](pa_stream* stream, size_t, void* self) { static_cast<TSourceTap*>(self)->Read(stream); },
              this);
          return pa_stream_connect_record(stream_, source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) == 0;
        },
        why);
  }

  // The power at `hz` in the window, by the Goertzel recurrence.
  double Power(double hz) const {
    const double coefficient = 2 * std::cos(2 * M_PI * hz / kRate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < kWindow; ++i) {
      const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * i / (kWindow - 1));
      const double s0 = window_[(next_ + static_cast<size_t>(i)) % kWindow] * hann + coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  }

  bool Changed() const {
    if (from_hz_ != 0) return Power(to_hz_) > Power(from_hz_);
    double energy = 0;
    for (const double v : window_) energy += v * v;
    return energy / kWindow > 1e-4;
  }

  // On the main loop's thread, the lock held.
  void Read(pa_stream* stream) {
    const auto now = std::chrono::steady_clock::now();
    while (pa_stream_readable_size(stream) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
      const size_t frames = bytes / 4;
      fragments_[fragment_++ % fragments_.size()] = {frame_ + frames, now};
      for (size_t f = 0; f < frames; ++f) {
        // A hole the server left is silence.
        window_[next_] = data ? static_cast<const int16_t*>(data)[2 * f] / 32768.0 : 0.0;
        next_ = (next_ + 1) % kWindow;
        ++frame_;
        if (!listening_ || frame_ % 16 != 0 || !Changed()) continue;
        listening_ = false;
        const uint64_t first = frame_ - kWindow / 2;
        heard_ = now;
        for (const TFragment& fragment : fragments_)
          if (fragment.end > first && fragment.at < *heard_) heard_ = fragment.at;
      }
      pa_stream_drop(stream);
    }
  }

  std::array<double, kWindow> window_{};
  size_t next_ = 0;  // the window's oldest frame, where the next goes
  uint64_t frame_ = 0;
  std::array<TFragment, 64> fragments_{};
  size_t fragment_ = 0;
  bool listening_ = false;
  double from_hz_ = 0, to_hz_ = 0;
  std::optional<std::chrono::steady_clock::time_point> heard_;
};

// The memory screen, telling the benchmark of every picture presented.
class TWatchedScreen : public plat::backend::HeadlessBackend {
 public:
  std::function<void(plat::HWND, const plat::Surface&)> on_present;

  bool Present(plat::HWND window, const std::vector<plat::RECT>& dirty) override {
    const bool presented = HeadlessBackend::Present(window, dirty);
    if (on_present)
      if (const plat::Surface* surface = WindowSurface(window)) on_present(window, *surface);
    return presented;
  }
};

uint32_t Rgb(vcl::TColor c) {
  const auto v = static_cast<uint32_t>(vcl::ColorToRGB(c));
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// A column of a display in the window's surface, lit when more than
// `threshold` of its pixels have one of the bar colours.
struct TColumn {
  int x = 0, y0 = 0, y1 = 0, threshold = 0;
  std::vector<uint32_t> colours;

  int Count(const plat::Surface& s) const {
    if (x < 0 || x >= s.width || s.bits_per_pixel != 32) return 0;
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, s.height); ++y) {
      const int row = s.top_down ? y : s.height - 1 - y;
      const auto pixel =
          reinterpret_cast<const uint32_t*>(s.bits + static_cast<ptrdiff_t>(row) * s.stride)[x] & 0xFFFFFFu;
      n += std::find(colours.begin(), colours.end(), pixel) != colours.end();
    }
    return n;
  }
  bool Lit(const plat::Surface& s) const { return Count(s) > threshold; }
};

// Window surface coordinates of a point of a control's client area.
vcl::TPoint InWindow(vcl::TControl* control, int x, int y, const plat::RECT& window) {
  const vcl::TPoint p = control->ClientToScreen(vcl::TPoint{x, y});
  return {p.x - window.left, p.y - window.top};
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double rank = p * static_cast<double>(v.size() - 1);
  const auto low = static_cast<size_t>(std::floor(rank));
  const size_t high = std::min(low + 1, v.size() - 1);
  // A timed-out trial is infinitely slow: only a rank past it reaches it,
  // and between two of them there is nothing to interpolate.
  const double part = rank - static_cast<double>(low);
  if (part == 0 || v[low] == v[high]) return v[low];
  return v[low] + (v[high] - v[low]) * part;
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string Format(double ms) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", ms);
  return text;
}

const char* ModeName(engine::TMMCBMode mode) {
  switch (mode) {
    case engine::cmWindow:
      return "window";
    case engine::cmThread:
      return "thread";
    case engine::cmCallback:
      return "callback";
  }
  return "?";
}

// "pulseaudio", "pipewire": as the lines for scripts name it.
std::string ServerKey(testsupport::SoundServerKind kind) {
  std::string key = testsupport::SoundServerName(kind);
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// The trials of one mode and load, or one server and phase.
struct TTrials {
  std::vector<double> ms;
  int by_meter = 0;
  int lost = 0;
};

class TLatencyBench {
 public:
  TLatencyBench()
      : program_(std::make_unique<TWatchedScreen>(), [] { Pump(50'000); }),
        screen_(dynamic_cast<TWatchedScreen*>(&plat::backend::Current())) {
    PumpUntil([] { return app::FrmMain->StartupDone(); }, 10'000'000);
    if (app::FrmMain) window_mode_ = app::FrmMain->MMWaveIn1->CallBackMode();
    screen_->on_present = [this](plat::HWND window, const plat::Surface& s) { Presented(window, s); };
    OpenTone();
  }
  ~TLatencyBench() {
    screen_->on_present = {};
    CloseTone();
  }
  TLatencyBench(const TLatencyBench&) = delete;
  TLatencyBench& operator=(const TLatencyBench&) = delete;

  bool Ready() const { return out_ != nullptr && app::FrmMain && app::FrmMain->StartupDone(); }

  // The delivery mode of the window's input as the program starts it.
  engine::TMMCBMode WindowMode() const { return window_mode_; }

  // The input restarted in the delivery mode; false when it does not run.
  bool Deliver(engine::TMMCBMode mode) {
    app::TFrmMain* w = app::FrmMain;
    w->MMWaveIn1->Close();
    w->MMWaveIn1->SetCallBackMode(mode);
    w->MMWaveIn1->Start();
    Pump(1'000'000);  // the first buffers and pictures are not the steady state
    return w->MMWaveIn1->CallBackMode() == mode;
  }

  // The input restarted on the device, as the input dialog chooses it, in
  // the delivery mode; false, with *why, when it does not run.
  bool Listen(plat::UINT device, engine::TMMCBMode mode, std::string* why) {
    engine::TMMWaveIn* in = app::FrmMain->MMWaveIn1;
    in->Close();
    in->SetDeviceID(static_cast<engine::TMMDeviceId>(device));
    in->SetCallBackMode(mode);
    try {
      in->Start();
    } catch (const vcl::Exception& e) {
      *why = e.Message();
      return false;
    }
    Pump(1'000'000);
    if (in->DeviceID() == static_cast<engine::TMMDeviceId>(device) && in->CallBackMode() == mode &&
        in->DeviceStarted())
      return true;
    *why = "the input runs on \"" + in->ProductName() + "\" in delivery mode " +
           ModeName(in->CallBackMode()) + (in->DeviceStarted() ? "" : ", stopped");
    return false;
  }

  // The device table built again, with the sound card's devices or only the
  // virtual ones. Every device is closed first: the input, and for good the
  // loopback output the loopback trials play into.
  bool RebuildDevices(bool virtual_only) {
    app::FrmMain->MMWaveIn1->Close();
    CloseTone();
    if (virtual_only)
      setenv("QUELLIX_AUDIO", "virtual", 1);
    else
      unsetenv("QUELLIX_AUDIO");
    return plat::wavedev::RebuildDeviceTable();
  }

  // The tone's spectrum column, found by playing it once and looking at every
  // column of the spectrum; the left meter's middle column.
  bool Calibrate() {
    const std::optional<int> column = FindColumn([] {}, [this] { PlayTone(); }, kToneMs * 1000);
    if (!column) return false;
    tone_column_ = *column;
    return true;
  }

  // The spectrum columns of the server's two tones: the first against
  // silence, the changed one against the first. Ends in silence.
  bool CalibrateServer(TSinkTone& player) {
    const std::optional<int> first = FindColumn([&] { ChangeTone(player, 0, kServerDbfs); },
                                                [&] { ChangeTone(player, kFirstHz, kServerDbfs); }, 500'000);
    const std::optional<int> changed =
        first ? FindColumn([&] { ChangeTone(player, kFirstHz, kServerDbfs); },
                           [&] { ChangeTone(player, kChangedHz, kServerDbfs); }, 500'000)
              : std::nullopt;
    ChangeTone(player, 0, kServerDbfs);
    if (!first || !changed) return false;
    tone_column_ = *first;
    changed_column_ = *changed;
    return true;
  }

  struct TTrial {
    double ms = 0;
    bool by_meter = false;
  };

  // One tone on the loopback: waits for silence on both displays and a
  // random part of a buffer, then times the tone's way to the screen;
  // nothing on a time-out.
  std::optional<TTrial> Trial(std::mt19937& random, int buffer_us) {
    Watch(tone_column_, true);
    if (!PumpUntil(
            [this] {
              return !lit_ && NowUs() - last_lit_us_ >= kQuietUs && (header_.dwFlags & plat::WHDR_DONE);
            },
            20'000'000))
      return std::nullopt;
    Pump(std::uniform_int_distribution<int>(0, buffer_us)(random));
    seen_us_ = 0;
    const int64_t start = PlayTone();
    armed_ = true;
    const bool seen = PumpUntil([this] { return seen_us_ != 0; }, 3'000'000);
    armed_ = false;
    if (!seen) return std::nullopt;
    return TTrial{static_cast<double>(seen_us_ - start) / 1000.0, seen_by_meter_};
  }

  // One change of the server's tone from `from_hz` (0: silence) to `to_hz`:
  // waits until the displays that tell the new tone have fallen back and a
  // random part of a buffer, changes the tone and times its way from the
  // source (as `tap` hears it there) to the screen, then changes it back;
  // nothing on a time-out, or when the tap never heard the change. *ran_dry
  // tells whether the player's stream ran dry meanwhile, or in the input
  // buffer's time before the change, which the spectrum still shows.
  std::optional<TTrial> ServerTrial(TSinkTone& player, TSourceTap& tap, double from_hz, double to_hz,
                                    std::mt19937& random, int buffer_us, bool* ran_dry) {
    // From silence the meter tells the tone too; from a tone it shows one all along.
    Watch(from_hz == 0 ? tone_column_ : changed_column_, from_hz == 0);
    const bool quiet = PumpUntil([this] { return !lit_ && NowUs() - last_lit_us_ >= kQuietUs; }, 20'000'000);
    bool seen = false;
    std::optional<std::chrono::steady_clock::time_point> heard;
    auto shown_from = std::chrono::steady_clock::now();
    if (quiet) {
      Pump(std::uniform_int_distribution<int>(0, buffer_us)(random));
      shown_from = std::chrono::steady_clock::now() - std::chrono::microseconds(buffer_us);
      seen_us_ = 0;
      armed_ = true;
      tap.Listen(from_hz, to_hz);
      const auto written = ChangeTone(player, to_hz, kServerDbfs);
      seen = written && PumpUntil([this] { return seen_us_ != 0; }, 3'000'000);
      armed_ = false;
      // The source has the change before any picture can show it; the tap's
      // thread may tell a little later.
      if (written) PumpUntil([&] { return tap.Heard().has_value(); }, 1'000'000);
      heard = tap.Heard();
      if (written && heard)
        player_us_.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(*heard - *written).count());
      ChangeTone(player, from_hz, kServerDbfs);
    }
    // The server tells of a run dry a little after it: the change back has
    // waited for a block of its own since.
    *ran_dry = player.LastUnderrun() >= shown_from;
    if (!seen || !heard) return std::nullopt;
    return TTrial{static_cast<double>(seen_us_ - ClockUs(*heard)) / 1000.0, seen_by_meter_};
  }

  // The server's tone changed, the window served meanwhile: when the new
  // tone's first block was written, or nothing when the player has stopped.
  std::optional<std::chrono::steady_clock::time_point> ChangeTone(TSinkTone& player, double hz, double dbfs) {
    auto change = std::async(std::launch::async, [&player, hz, dbfs] { return player.ChangeTone(hz, dbfs); });
    PumpUntil([&] { return change.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
              10'000'000);
    return change.get();
  }

  // The median time so far from a tone's write to the source, in ms.
  double PlayerShareMs() {
    if (player_us_.empty()) return 0;
    std::vector<int64_t> sorted = player_us_;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    return static_cast<double>(sorted[sorted.size() / 2]) / 1000.0;
  }

  // The message loop for `us` microseconds.
  static void Pump(int64_t us) {
    PumpUntil([] { return false; }, us);
  }

 private:
  // The player's share of each change so far: from the write to the source.
  std::vector<int64_t> player_us_;
  void Presented(plat::HWND window, const plat::Surface& s) {
    if (!app::FrmMain || window != app::FrmMain->Handle()) return;
    if (calibrate_) {
      calibrate_(s);
      return;
    }
    if (watched_.colours.empty()) return;
    const bool by_spectrum = watched_.Lit(s);
    const bool by_meter = watch_meter_ && meter_.Lit(s);
    lit_ = by_spectrum || by_meter;
    if (!lit_) return;
    const int64_t now = NowUs();
    last_lit_us_ = now;
    if (armed_ && seen_us_ == 0) {
      seen_us_ = now;
      seen_by_meter_ = !by_spectrum;
    }
  }

  // The trials that follow look at this spectrum column, and at the meter
  // when `meter`. What the pictures showed before is forgotten.
  void Watch(int column, bool meter) {
    if (watched_.x == column && watch_meter_ == meter && !watched_.colours.empty()) return;
    watched_ = spectrum_;
    watched_.x = column;
    watch_meter_ = meter;
    lit_ = true;
    last_lit_us_ = NowUs();
  }

  // The spectrum's and the meter's place in the window.
  bool Locate() {
    app::TFrmMain* w = app::FrmMain;
    const auto rect = screen_->WindowRect(w->Handle());
    if (!rect) return false;
    displays::TMMSpectrum* s = w->MMSpectrum1;
    const vcl::TRect r = s->DrawRect();
    const vcl::TPoint top = InWindow(s, r.left, r.top, *rect);
    const vcl::TPoint bottom = InWindow(s, r.left, r.bottom, *rect);
    spectrum_ = {top.x,
                 top.y,
                 bottom.y,
                 (r.bottom - r.top) / 4,
                 {Rgb(s->Bar1Color()), Rgb(s->Bar2Color()), Rgb(s->Bar3Color())}};
    spectrum_width_ = r.right - r.left;
    displays::TMMLevel* m = w->MMLevel1;
    const vcl::TPoint meter_top = InWindow(m, m->Width() / 2, 0, *rect);
    meter_ = {meter_top.x,
              meter_top.y,
              meter_top.y + m->Height(),
              m->Height() / 4,
              {Rgb(m->Bar1Color()), Rgb(m->Bar2Color()), Rgb(m->Bar3Color())}};
    return true;
  }

  // The spectrum column a tone lights most of those unlit before it: each
  // column's most lit pixels for half a second after `before`, then for
  // `tone_us` after `tone`. Its window x, or nothing.
  std::optional<int> FindColumn(const std::function<void()>& before, const std::function<void()>& tone,
                                int64_t tone_us) {
    if (!Locate()) return std::nullopt;
    const int width = spectrum_width_;
    std::vector<int> quiet(static_cast<size_t>(width)), loud(static_cast<size_t>(width));
    std::vector<int>* counts = &quiet;
    calibrate_ = [&](const plat::Surface& surface) {
      TColumn column = spectrum_;
      for (int x = 0; x < width; ++x) {
        column.x = spectrum_.x + x;
        int& n = (*counts)[static_cast<size_t>(x)];
        n = std::max(n, column.Count(surface));
      }
    };
    before();
    Pump(500'000);
    counts = &loud;
    tone();
    Pump(tone_us);
    calibrate_ = {};
    int best = -1;
    for (int x = 0; x < width; ++x)
      if (quiet[static_cast<size_t>(x)] <= spectrum_.threshold &&
          (best < 0 || loud[static_cast<size_t>(x)] > loud[static_cast<size_t>(best)]))
        best = x;
    if (best < 0) return std::nullopt;
    std::printf("spectrum column %d: %d of %d pixels lit before, %d by the tone; meter column %d\n", best,
                quiet[static_cast<size_t>(best)], spectrum_.y1 - spectrum_.y0,
                loud[static_cast<size_t>(best)], meter_.x);
    if (loud[static_cast<size_t>(best)] <= spectrum_.threshold) return std::nullopt;
    return spectrum_.x + best;
  }

  void OpenTone() {
    plat::WAVEFORMATEX format{};
    format.wFormatTag = plat::WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = kRate * 4;
    const plat::UINT device = plat::wavedev::FindWaveOutDevice("Loopback Output");
    if (plat::waveOutOpen(&out_, device, &format, 0, 0, plat::CALLBACK_NULL) != plat::MMSYSERR_NOERROR) {
      out_ = nullptr;
      return;
    }
    const int frames = kRate * kToneMs / 1000;
    tone_.resize(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
      const auto v = static_cast<int16_t>(std::lround(32000.0 * std::sin(2 * M_PI * 1000.0 * i / kRate)));
      tone_[2 * static_cast<size_t>(i)] = tone_[2 * static_cast<size_t>(i) + 1] = v;
    }
    header_.lpData = reinterpret_cast<char*>(tone_.data());
    header_.dwBufferLength = static_cast<plat::DWORD>(tone_.size() * sizeof(int16_t));
    plat::waveOutPrepareHeader(out_, &header_, sizeof(header_));
    header_.dwFlags |= plat::WHDR_DONE;
  }

  void CloseTone() {
    if (!out_) return;
    plat::waveOutReset(out_);
    plat::waveOutUnprepareHeader(out_, &header_, sizeof(header_));
    plat::waveOutClose(out_);
    out_ = nullptr;
  }

  // The clock time of the tone's first sample: the output plays a buffer from
  // the frame of the clock time it is written on.
  int64_t PlayTone() {
    const int64_t start = NowUs();
    plat::waveOutWrite(out_, &header_, sizeof(header_));
    return start;
  }

  static bool PumpUntil(const std::function<bool()>& done, int64_t us) {
    return bench::PumpMessagesUntil(done, us);
  }

  bench::TProgramWindow program_;
  TWatchedScreen* screen_ = nullptr;
  engine::TMMCBMode window_mode_ = engine::cmWindow;
  plat::HWAVEOUT out_ = nullptr;
  plat::WAVEHDR header_{};
  std::vector<int16_t> tone_;
  // The spectrum's drawing area (x its left edge) and width; the meter's column.
  TColumn spectrum_, meter_;
  int spectrum_width_ = 0;
  // The columns of the 1 kHz tone and of the server's changed tone.
  int tone_column_ = 0, changed_column_ = 0;
  // What the trials look at.
  TColumn watched_;
  bool watch_meter_ = true;
  std::function<void(const plat::Surface&)> calibrate_;
  // Written by the presents on the main thread, read between messages on it.
  bool lit_ = false;
  int64_t last_lit_us_ = 0;
  bool armed_ = false;
  int64_t seen_us_ = 0;
  bool seen_by_meter_ = false;
};

// Prints a run's figures beside the goal and adds its lines for scripts under
// `key`; true when its 95th percentile is over the goal.
bool Report(const std::string& label, const std::string& key, const TTrials& trials,
            const std::string& shown_by, double goal_ms, std::vector<std::string>& results) {
  const std::vector<double>& ms = trials.ms;
  const double median = Percentile(ms, 0.5), p95 = Percentile(ms, 0.95);
  const bool over = ms.empty() || !(p95 <= goal_ms);
  std::printf(
      "%s trials %2zu  median %6.1f ms  p95 %6.1f ms  min %6.1f  max %6.1f  "
      "first shown by %s; timed out %d%s\n",
      label.c_str(), ms.size(), median, p95, ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()),
      ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()), shown_by.c_str(), trials.lost,
      over ? "  (p95 OVER the goal)" : "");
  if (!ms.empty()) {
    results.push_back("latency_ms_median_" + key + "=" + Format(median));
    results.push_back("latency_ms_p95_" + key + "=" + Format(p95));
  }
  return over;
}

// Which display showed the tone first in the trials that it showed in.
std::string ShownBy(const TTrials& trials) {
  return "the meter " + std::to_string(trials.by_meter) + ", by the spectrum " +
         std::to_string(static_cast<int>(trials.ms.size()) - trials.lost - trials.by_meter);
}

// Adds a trial's time; false once three have timed out, which is enough to
// say the run is over its goal.
bool Take(TTrials& trials, const std::optional<TLatencyBench::TTrial>& trial) {
  if (trial) {
    trials.ms.push_back(trial->ms);
    trials.by_meter += trial->by_meter;
    return true;
  }
  // Slower than any that showed: it stays in the percentiles.
  trials.ms.push_back(std::numeric_limits<double>::infinity());
  return ++trials.lost < 3;
}

// The two phases through a private server of this kind. False when the run
// could not be made (the reason on stderr); *over_goal tells of the figures.
bool RunServer(TLatencyBench& bench, testsupport::SoundServerKind kind, std::mt19937& random, int buffer_us,
               double goal_ms, std::vector<std::string>& results, bool* over_goal) {
  const char* name = testsupport::SoundServerName(kind);
  const std::string key = ServerKey(kind);
  std::string why;
  auto server = testsupport::SoundServer::Start(kind, &why);
  if (!server) {
    std::fprintf(stderr, "latency: %s did not start: %s\n", name, why.c_str());
    return false;
  }
  std::printf("%s: load average %s\n", name, LoadAverage().c_str());
  // However this run ends, the input is closed and the table holds only the
  // virtual devices again before the server goes: no device vanishes under
  // the window.
  struct TBack {
    TLatencyBench& bench;
    ~TBack() { bench.RebuildDevices(true); }
  };
  if (!bench.RebuildDevices(false)) {
    std::fprintf(stderr, "latency: the device table was not built again (a device is open)\n");
    return false;
  }
  TBack back{bench};
  const std::string source = server->Description("sources", "qmic");
  plat::UINT device = plat::WAVE_MAPPER;
  for (const int64_t end = NowUs() + 5'000'000; !source.empty() && NowUs() < end;) {
    if ((device = plat::wavedev::FindWaveInDevice(source)) != plat::WAVE_MAPPER) break;
    TLatencyBench::Pump(20'000);
  }
  if (device == plat::WAVE_MAPPER) {
    std::fprintf(stderr, "latency: the device table has no input for %s's qmic (\"%s\")\n", name,
                 source.c_str());
    return false;
  }
  // The capture runs before the player starts: a sink nothing reads from is
  // slow to take a new player in.
  const engine::TMMCBMode mode = bench.WindowMode();
  if (!bench.Listen(device, mode, &why)) {
    std::fprintf(stderr, "latency: the input on \"%s\" did not run: %s\n", source.c_str(), why.c_str());
    return false;
  }
  auto player = TSinkTone::Start("qsink", &why);
  if (!player) {
    std::fprintf(stderr, "latency: no tone into %s's qsink: %s\n", name, why.c_str());
    return false;
  }
  auto tap = TSourceTap::Start("qmic", &why);
  if (!tap) {
    std::fprintf(stderr, "latency: no record stream on %s's qmic: %s\n", name, why.c_str());
    return false;
  }
  TLatencyBench::Pump(1'000'000);
  std::printf("%s: input \"%s\", delivery %s; the tone at %.0f dBFS into qsink\n", name, source.c_str(),
              ModeName(mode), kServerDbfs);
  if (!bench.CalibrateServer(*player)) {
    std::fprintf(stderr, "latency: the tones through %s never showed in the spectrum\n", name);
    return false;
  }

  // A phase's trials; one in which the player ran dry is taken again, ten
  // times a phase at most. False when that was not enough.
  const auto phase = [&](double from_hz, double to_hz, TTrials& trials) {
    int retaken = 0;
    for (int i = 0; i < kTrialsPerPhase;) {
      bool ran_dry = false;
      const auto trial = bench.ServerTrial(*player, *tap, from_hz, to_hz, random, buffer_us, &ran_dry);
      if (ran_dry) {
        if (++retaken > 10) {
          std::fprintf(stderr, "latency: the tone into %s's qsink ran dry in %d trials; no figure\n", name,
                       retaken);
          return false;
        }
        continue;
      }
      ++i;
      if (!Take(trials, trial)) break;
    }
    if (retaken > 0) std::printf("%s: %d trials taken again, the tone having run dry\n", name, retaken);
    return true;
  };
  TTrials silence;
  if (!phase(0, kFirstHz, silence)) return false;
  const bool playing = player->Playing();
  char label[64];
  std::snprintf(label, sizeof(label), "%-10s %-21s", name, "from silence");
  *over_goal = Report(label, key + "_silence", silence, ShownBy(silence), goal_ms, results) || *over_goal;

  bench.ChangeTone(*player, kFirstHz, kServerDbfs);
  TLatencyBench::Pump(kSignalUs);
  TTrials signal;
  if (!phase(kFirstHz, kChangedHz, signal)) return false;
  std::snprintf(label, sizeof(label), "%-10s %-21s", name, "after 60 s of signal");
  const std::string by_column =
      "the 4 kHz column " + std::to_string(static_cast<int>(signal.ms.size()) - signal.lost);
  *over_goal = Report(label, key + "_signal", signal, by_column, goal_ms, results) || *over_goal;
  std::printf("%s: from a tone's write to the source, median %.1f ms (not counted above)\n", name,
              bench.PlayerShareMs());
  if (!playing || !player->Playing()) {
    std::fprintf(stderr, "latency: the tone into %s's qsink stopped playing\n", name);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using testsupport::SoundServerKind;
  bool quiet = true, loaded = true;
  double goal_ms = 100.0;
  std::vector<SoundServerKind> servers;
  bool servers_named = false;
  for (int i = 1; i < argc; i += 2) {
    const bool has_value = i + 1 < argc;
    const std::string value = has_value ? argv[i + 1] : "";
    if (has_value && std::strcmp(argv[i], "--load") == 0 &&
        (value == "quiet" || value == "loaded" || value == "both" || value == "none")) {
      quiet = value == "quiet" || value == "both";
      loaded = value == "loaded" || value == "both";
    } else if (has_value && std::strcmp(argv[i], "--servers") == 0 &&
               (value == "none" || value == "pulseaudio" || value == "pipewire" || value == "both")) {
      servers_named = true;
      servers.clear();
      if (value == "pulseaudio" || value == "both") servers.push_back(SoundServerKind::kPulseAudio);
      if (value == "pipewire" || value == "both") servers.push_back(SoundServerKind::kPipeWire);
    } else if (has_value && std::strcmp(argv[i], "--goal-ms") == 0 && std::atof(argv[i + 1]) > 0) {
      goal_ms = std::atof(argv[i + 1]);
    } else {
      std::fprintf(stderr,
                   "usage: latency [--load quiet|loaded|both|none] [--servers none|pulseaudio|pipewire|both] "
                   "[--goal-ms MS]\n");
      return 2;
    }
  }
  if (!servers_named)
    for (const SoundServerKind kind : {SoundServerKind::kPulseAudio, SoundServerKind::kPipeWire}) {
      if (testsupport::SoundServerInstalled(kind))
        servers.push_back(kind);
      else
        std::printf("%s: its programs are not all installed; left out\n", testsupport::SoundServerName(kind));
    }
  if (!quiet && !loaded && servers.empty()) {
    std::fprintf(stderr, "latency: nothing to run\n");
    return 2;
  }
  // The server's own client library carries the sound card's devices, not
  // SDL's audio.
  if (!servers.empty()) unsetenv("SDL_AUDIODRIVER");
  TLatencyBench bench;
  if (!bench.Ready()) {
    std::fprintf(stderr, "latency: the main window or the loopback output did not start\n");
    return 1;
  }
  const int32_t buffer_bytes = app::FrmMain->MMWaveIn1->BufferSize();
  const int buffer_us = static_cast<int>(int64_t{buffer_bytes} / 4 * 1'000'000 / kRate);
  std::printf("input buffer %d bytes = %.1f ms of 44.1 kHz 16-bit stereo; goal: p95 at most %.1f ms\n",
              buffer_bytes, buffer_us / 1000.0, goal_ms);
  bool over_goal = false;
  std::mt19937 random(12345);
  std::vector<std::string> results;
  bool calibrated = false;
  for (const bool under_load : {false, true}) {
    if (under_load ? !loaded : !quiet) continue;
    const char* load_name = under_load ? "loaded" : "quiet";
    std::optional<TLoad> load;
    if (under_load) load.emplace();
    std::printf("%s: load average %s\n", load_name, LoadAverage().c_str());
    std::vector<double> all;
    for (const engine::TMMCBMode mode : {engine::cmWindow, engine::cmThread}) {
      const char* name = ModeName(mode);
      if (!bench.Deliver(mode)) {
        std::printf("delivery %s: not available here\n", name);
        continue;
      }
      if (!calibrated && !(calibrated = bench.Calibrate())) {
        std::fprintf(stderr, "latency: the tone never showed in the spectrum\n");
        return 1;
      }
      TTrials trials;
      for (int i = 0; i < kTrialsPerMode; ++i)
        if (!Take(trials, bench.Trial(random, buffer_us))) break;
      if (load && !load->Running()) {
        std::fprintf(stderr, "latency: the load (%s) did not run\n", QUELLIX_BENCH_LOAD);
        return 1;
      }
      char label[64];
      std::snprintf(label, sizeof(label), "delivery %-6s %-6s", name, load_name);
      over_goal =
          Report(label, std::string(name) + "_" + load_name, trials, ShownBy(trials), goal_ms, results) ||
          over_goal;
      all.insert(all.end(), trials.ms.begin(), trials.ms.end());
    }
    if (all.empty()) return 1;
    const std::string suffix = under_load ? "_loaded" : "";
    results.push_back("latency_ms_median" + suffix + "=" + Format(Percentile(all, 0.5)));
    results.push_back("latency_ms_p95" + suffix + "=" + Format(Percentile(all, 0.95)));
  }

  // Between the servers, and while one starts, this process's clients find
  // no server rather than the desktop's own; as it was once they are done.
  const char* desktop_server = std::getenv("PULSE_SERVER");
  const std::optional<std::string> saved_server =
      desktop_server ? std::optional<std::string>(desktop_server) : std::nullopt;
  bool server_failed = false;
  for (const SoundServerKind kind : servers) {
    setenv("PULSE_SERVER", "unix:/dev/null/no-server", 1);
    server_failed = !RunServer(bench, kind, random, buffer_us, goal_ms, results, &over_goal) || server_failed;
  }
  if (!servers.empty()) {
    if (saved_server)
      setenv("PULSE_SERVER", saved_server->c_str(), 1);
    else
      unsetenv("PULSE_SERVER");
  }

  for (const std::string& line : results) std::printf("%s\n", line.c_str());
  if (server_failed) return 1;
  if (over_goal) {
    std::fprintf(stderr, "latency: a 95th percentile is over the goal of %.1f ms\n", goal_ms);
    return 1;
  }
  return 0;
}
