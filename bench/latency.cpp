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
//   bench/latency [--load quiet|loaded|both] [--goal-ms MS]
//
// Per mode and load it prints the median, the 95th percentile and what showed
// the tone first. A trial whose tone did not show within 3 s, or whose
// displays never fell back to silence, timed out: it counts as slower than
// any that showed, so the percentiles take it in. The goal is a 95th
// percentile of at most 100 ms (or MS) in every mode and load; the run fails
// (exit 1) when one is over it. It ends with lines for scripts: per mode and load
//   latency_ms_median_<mode>_<quiet|loaded>=<value>
//   latency_ms_p95_<mode>_<quiet|loaded>=<value>
// and over all trials of the quiet run, then of the loaded run,
//   latency_ms_median=<value>
//   latency_ms_p95=<value>
//   latency_ms_median_loaded=<value>
//   latency_ms_p95_loaded=<value>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "bench/ProgramWindow.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/kernel/Clock.h"
#include "platform/mm/WaveDevices.h"
#include "platform/vcl/Application.h"

namespace {

constexpr int kTrialsPerMode = 30;
constexpr int kRate = 44100;
constexpr int kToneMs = 300;
// A display counts as fallen back once no picture has shown the tone for this long.
constexpr int64_t kQuietUs = 250'000;

int64_t NowUs() { return plat::ClockNowMicroseconds(); }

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

// bench/load for as long as it lives; it ends with this process too.
class TLoad {
 public:
  TLoad() {
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      execl(QUELLIX_BENCH_LOAD, QUELLIX_BENCH_LOAD, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TLoad() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  TLoad(const TLoad&) = delete;
  TLoad& operator=(const TLoad&) = delete;

  // False when it could not start or has ended.
  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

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

class TLatencyBench {
 public:
  TLatencyBench()
      : program_(std::make_unique<TWatchedScreen>(), [] { Pump(50'000); }),
        screen_(dynamic_cast<TWatchedScreen*>(&plat::backend::Current())) {
    PumpUntil([] { return app::FrmMain->StartupDone(); }, 10'000'000);
    screen_->on_present = [this](plat::HWND window, const plat::Surface& s) { Presented(window, s); };
    OpenTone();
  }
  ~TLatencyBench() {
    screen_->on_present = {};
    if (out_) {
      plat::waveOutReset(out_);
      plat::waveOutUnprepareHeader(out_, &header_, sizeof(header_));
      plat::waveOutClose(out_);
    }
  }
  TLatencyBench(const TLatencyBench&) = delete;
  TLatencyBench& operator=(const TLatencyBench&) = delete;

  bool Ready() const { return out_ != nullptr && app::FrmMain && app::FrmMain->StartupDone(); }

  // The input restarted in the delivery mode; false when it does not run.
  bool Deliver(engine::TMMCBMode mode) {
    app::TFrmMain* w = app::FrmMain;
    w->MMWaveIn1->Close();
    w->MMWaveIn1->SetCallBackMode(mode);
    w->MMWaveIn1->Start();
    Pump(1'000'000);  // the first buffers and pictures are not the steady state
    return w->MMWaveIn1->CallBackMode() == mode;
  }

  // The tone's spectrum column, found by playing it once and looking at every
  // column of the spectrum; the left meter's middle column.
  bool Calibrate() {
    app::TFrmMain* w = app::FrmMain;
    const plat::HWND window = w->Handle();
    const auto rect = screen_->WindowRect(window);
    if (!rect) return false;
    displays::TMMSpectrum* s = w->MMSpectrum1;
    const vcl::TRect r = s->DrawRect();
    const vcl::TPoint top = InWindow(s, r.left, r.top, *rect);
    const vcl::TPoint bottom = InWindow(s, r.left, r.bottom, *rect);
    spectrum_ = {0,
                 top.y,
                 bottom.y,
                 (r.bottom - r.top) / 4,
                 {Rgb(s->Bar1Color()), Rgb(s->Bar2Color()), Rgb(s->Bar3Color())}};
    displays::TMMLevel* m = w->MMLevel1;
    const vcl::TPoint meter_top = InWindow(m, m->Width() / 2, 0, *rect);
    meter_ = {meter_top.x,
              meter_top.y,
              meter_top.y + m->Height(),
              m->Height() / 4,
              {Rgb(m->Bar1Color()), Rgb(m->Bar2Color()), Rgb(m->Bar3Color())}};

    // Each column's most lit pixels in silence, then while the tone plays.
    const int width = r.right - r.left;
    std::vector<int> quiet(static_cast<size_t>(width)), loud(static_cast<size_t>(width));
    std::vector<int>* counts = &quiet;
    calibrate_ = [&](const plat::Surface& surface) {
      TColumn column = spectrum_;
      for (int x = 0; x < width; ++x) {
        column.x = top.x + x;
        int& n = (*counts)[static_cast<size_t>(x)];
        n = std::max(n, column.Count(surface));
      }
    };
    Pump(500'000);
    counts = &loud;
    PlayTone();
    Pump(kToneMs * 1000);
    calibrate_ = {};
    int best = -1;
    for (int x = 0; x < width; ++x)
      if (quiet[static_cast<size_t>(x)] <= spectrum_.threshold &&
          (best < 0 || loud[static_cast<size_t>(x)] > loud[static_cast<size_t>(best)]))
        best = x;
    if (best < 0) return false;
    spectrum_.x = top.x + best;
    std::printf("spectrum column %d: %d of %d pixels lit in silence, %d by the tone; meter column %d\n", best,
                quiet[static_cast<size_t>(best)], spectrum_.y1 - spectrum_.y0,
                loud[static_cast<size_t>(best)], meter_.x);
    return loud[static_cast<size_t>(best)] > spectrum_.threshold;
  }

  struct TTrial {
    double ms = 0;
    bool by_meter = false;
  };

  // One tone: waits for silence on both displays and a random part of a
  // buffer, then times the tone's way to the screen; nothing on a time-out.
  std::optional<TTrial> Trial(std::mt19937& random, int buffer_us) {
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

 private:
  void Presented(plat::HWND window, const plat::Surface& s) {
    if (!app::FrmMain || window != app::FrmMain->Handle()) return;
    if (calibrate_) {
      calibrate_(s);
      return;
    }
    if (spectrum_.colours.empty()) return;
    const bool by_spectrum = spectrum_.Lit(s);
    const bool by_meter = meter_.Lit(s);
    lit_ = by_spectrum || by_meter;
    if (!lit_) return;
    const int64_t now = NowUs();
    last_lit_us_ = now;
    if (armed_ && seen_us_ == 0) {
      seen_us_ = now;
      seen_by_meter_ = !by_spectrum;
    }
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

  // The clock time of the tone's first sample: the output plays a buffer from
  // the frame of the clock time it is written on.
  int64_t PlayTone() {
    const int64_t start = NowUs();
    plat::waveOutWrite(out_, &header_, sizeof(header_));
    return start;
  }

  static void HandleOne() {
    try {
      vcl::Application->HandleMessage();
    } catch (...) {
      vcl::Application->HandleException(vcl::Application);
    }
  }
  // The message loop for `us` microseconds, or until `done`.
  static bool PumpUntil(const std::function<bool()>& done, int64_t us) {
    const int64_t end = NowUs() + us;
    while (!done()) {
      if (NowUs() >= end) return false;
      HandleOne();
    }
    return true;
  }
  static void Pump(int64_t us) {
    PumpUntil([] { return false; }, us);
  }

  bench::TProgramWindow program_;
  TWatchedScreen* screen_ = nullptr;
  plat::HWAVEOUT out_ = nullptr;
  plat::WAVEHDR header_{};
  std::vector<int16_t> tone_;
  TColumn spectrum_, meter_;
  std::function<void(const plat::Surface&)> calibrate_;
  // Written by the presents on the main thread, read between messages on it.
  bool lit_ = false;
  int64_t last_lit_us_ = 0;
  bool armed_ = false;
  int64_t seen_us_ = 0;
  bool seen_by_meter_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  bool quiet = true, loaded = true;
  double goal_ms = 100.0;
  for (int i = 1; i < argc; i += 2) {
    const bool has_value = i + 1 < argc;
    if (has_value && std::strcmp(argv[i], "--load") == 0 && std::strcmp(argv[i + 1], "quiet") == 0) {
      loaded = false;
    } else if (has_value && std::strcmp(argv[i], "--load") == 0 && std::strcmp(argv[i + 1], "loaded") == 0) {
      quiet = false;
    } else if (has_value && std::strcmp(argv[i], "--load") == 0 && std::strcmp(argv[i + 1], "both") == 0) {
    } else if (has_value && std::strcmp(argv[i], "--goal-ms") == 0 && std::atof(argv[i + 1]) > 0) {
      goal_ms = std::atof(argv[i + 1]);
    } else {
      std::fprintf(stderr, "usage: latency [--load quiet|loaded|both] [--goal-ms MS]\n");
      return 2;
    }
  }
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
    for (const auto& [name, mode] :
         {std::pair{"window", engine::cmWindow}, std::pair{"thread", engine::cmThread}}) {
      if (!bench.Deliver(mode)) {
        std::printf("delivery %s: not available here\n", name);
        continue;
      }
      if (!calibrated && !(calibrated = bench.Calibrate())) {
        std::fprintf(stderr, "latency: the tone never showed in the spectrum\n");
        return 1;
      }
      std::vector<double> ms;
      int by_meter = 0, lost = 0;
      for (int i = 0; i < kTrialsPerMode; ++i) {
        if (const auto trial = bench.Trial(random, buffer_us)) {
          ms.push_back(trial->ms);
          by_meter += trial->by_meter;
        } else {
          // Slower than any that showed: it stays in the percentiles.
          ms.push_back(std::numeric_limits<double>::infinity());
          // Three are enough to say the mode is over its goal.
          if (++lost == 3) break;
        }
      }
      if (load && !load->Running()) {
        std::fprintf(stderr, "latency: the load (%s) did not run\n", QUELLIX_BENCH_LOAD);
        return 1;
      }
      const double median = Percentile(ms, 0.5), p95 = Percentile(ms, 0.95);
      const bool over = ms.empty() || !(p95 <= goal_ms);
      over_goal = over_goal || over;
      std::printf(
          "delivery %-6s %-6s trials %2zu  median %6.1f ms  p95 %6.1f ms  min %6.1f  max %6.1f  "
          "first shown by the meter %d, by the spectrum %zu; timed out %d%s\n",
          name, load_name, ms.size(), median, p95, ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()),
          ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()), by_meter, ms.size() - lost - by_meter,
          lost, over ? "  (p95 OVER the goal)" : "");
      if (!ms.empty()) {
        results.push_back("latency_ms_median_" + std::string(name) + "_" + load_name + "=" + Format(median));
        results.push_back("latency_ms_p95_" + std::string(name) + "_" + load_name + "=" + Format(p95));
      }
      all.insert(all.end(), ms.begin(), ms.end());
    }
    if (all.empty()) return 1;
    const std::string suffix = under_load ? "_loaded" : "";
    results.push_back("latency_ms_median" + suffix + "=" + Format(Percentile(all, 0.5)));
    results.push_back("latency_ms_p95" + suffix + "=" + Format(Percentile(all, 0.95)));
  }
  for (const std::string& line : results) std::printf("%s\n", line.c_str());
  if (over_goal) {
    std::fprintf(stderr, "latency: a 95th percentile is over the goal of %.1f ms\n", goal_ms);
    return 1;
  }
  return 0;
}
