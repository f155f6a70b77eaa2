// The program's streams on a desktop sound server, beside other clients of
// the same server, through the device layer as the program uses it: a private
// PulseAudio, then a private PipeWire with its PulseAudio protocol
// (tests/support/SoundServer, compiled in here), each with a null sink
// "qsink" and the source "qmic" fed from its monitor.
//
//  - capture: an input on qmic, its buffers handed back as they fill, while
//    a 1 kHz tone plays into qsink. The processor time and wake-ups of the
//    program's threads that carry the capture (the sound server's thread and
//    the wave worker) are measured alone and beside a neighbour, parec
//    recording qmic in fragments of 2 ms, in turns (alone, beside, alone,
//    ...) in one run. A control, parec recording qmic in the fragments the
//    program asks for (a period of 1024 frames), runs all the while and is
//    measured in the same turns. It fails when the program's share beside
//    the neighbour is over 1.2 times its share alone (medians of the turns);
//    under PulseAudio, which hands each reader every piece the source makes
//    whatever fragments it asked for, over 1.2 times the control's own ratio
//    where that is higher (the turns' medians vary by about a tenth).
//  - playback: a 1 kHz tone through the output of qsink, refilled from a
//    thread of its own as each buffer comes back (on the left channel), and
//    at the same time paplay playing a 1 kHz tone into qsink (on the right
//    channel); parec records qsink's monitor and the breaks in each channel
//    are counted (a break: a sample the two before it do not predict as a
//    sine's, a gap of silence or a jump). Quiet, then under bench/load (a
//    busy loop per core at normal priority). It fails when the program's
//    tone has more breaks than paplay's in the same run.
//  - peak: the main window as the program starts it (headless, on the real
//    clock) listening to qmic in its own delivery mode, while pink noise at
//    -20 dBFS RMS (or D) and a tone at -12 dBFS play into qsink, the tone
//    changed every C seconds and a random part of a second (so the changes
//    fall at every point of the read-out's second) for M minutes. After each
//    change, the time from the new tone's first block handed to the player
//    (pacat, 20 ms ahead) until the peak frequency read-out shows it, beside
//    the time until its detector's last published bins do, and how long the
//    read-out leaves the tone before the next change. It fails when a change
//    takes longer than the read-out's timer, the long transform's span and
//    two of the input's buffers allow (plus 0.2 s for the player and the
//    server), or never shows. With --load loaded, bench/load runs meanwhile;
//    with --neighbour-ms N, parec records qmic in fragments of N ms beside
//    it. With --binary PATH the program itself runs instead, on an Xvfb
//    screen of its own through SDL (QUELLIX_BACKEND overrides), with the
//    server's default source (qmic) as its input; its read-out is read from
//    the counters' snapshot it writes about once a second (QUELLIX_STATS),
//    which adds up to a second to every delay and to the goal.
//
//  - program: the program itself from its binary (--binary PATH, by default
//    the one built beside this benchmark), as in the peak part, capturing
//    from the server's default source (qmic) while a 1 kHz tone plays into
//    qsink: once its read-out shows the tone and a warm-up has passed, its
//    whole process's processor time, as a share of one core, and its
//    threads' wake-ups over S seconds (default 20), beside the load average
//    then. It fails when the share is over 2 % of a core, or the program
//    does not show the tone or ends.
//
//   bench/soundserver [--servers pulseaudio|pipewire|both]
//                     [--part capture|playback|peak|program|both|all]
//                     [--seconds S] [--minutes M] [--change-seconds C] [--load quiet|loaded]
//                     [--neighbour-ms N] [--noise-dbfs D] [--binary PATH]
//
// S is the length of a capture turn (default 5; three turns each way), of
// a playback run (default 30) and of the program's measuring stretch
// (default 20); M defaults to 20, C to 30; "both" is capture and playback,
// "all" every part. It ends with lines for scripts:
//   capture_cpu_percent_<server>_<alone|neighbour>=<value>
//   capture_wakes_per_s_<server>_<alone|neighbour>=<value>
//   capture_control_cpu_percent_<server>_<alone|neighbour>=<value>
//   capture_control_wakes_per_s_<server>_<alone|neighbour>=<value>
//   playback_breaks_<server>_<quiet|loaded>_<program|paplay>=<value>
//   peak_delay_s_<server>_<first|last|max>=<value>  (the first and last
//     fifth of the changes' medians, and the longest)
//   program_capture_cpu_percent_<server>=<value>
#include "support/SoundServer.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/MainForm.h"
#include "bench/BusyLoad.h"
#include "bench/ProgramWindow.h"
#include "platform/kernel/Sync.h"
#include "platform/mm/WaveDevices.h"
#include "support/ClientProgram.h"
#include "support/SinePlayer.h"
#include "support/ThreadUse.h"
#include "support/XvfbScreen.h"

namespace {

using namespace plat;
using Clock = std::chrono::steady_clock;
using testsupport::SoundServer;
using testsupport::SoundServerKind;

constexpr int kRate = 44100;
constexpr size_t kFrameBytes = 4;
constexpr double kToneHz = 1000;
constexpr int kTurns = 3;
constexpr double kGoalRatio = 1.2;
constexpr double kControlMargin = 1.2;

WAVEFORMATEX Cd() { return testsupport::SinePlayer::Format(); }

// The table's input or output of the description the server gives `name`.
UINT FindDevice(SoundServer& server, const char* what, const std::string& name) {
  const std::string description = server.Description(what, name);
  const bool input = std::strcmp(what, "sources") == 0;
  for (const auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
    const UINT id = input ? wavedev::FindWaveInDevice(description) : wavedev::FindWaveOutDevice(description);
    if (id != WAVE_MAPPER) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WAVE_MAPPER;
}

// An input kept running by its own buffers, handed back as they fill.
class Input {
 public:
  explicit Input(UINT id) {
    const WAVEFORMATEX format = Cd();
    for (auto& b : buffers_) {
      b.data.resize(4096);
      b.header.lpData = b.data.data();
      b.header.dwBufferLength = static_cast<DWORD>(b.data.size());
    }
    if (waveInOpen(&in_, id, &format, reinterpret_cast<DWORD_PTR>(&Input::Proc),
                   reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION)) {
      in_ = nullptr;
      return;
    }
    for (auto& b : buffers_) {
      waveInPrepareHeader(in_, &b.header, sizeof(WAVEHDR));
      waveInAddBuffer(in_, &b.header, sizeof(WAVEHDR));
    }
    waveInStart(in_);
  }
  ~Input() {
    if (!in_) return;
    closing_ = true;
    waveInReset(in_);
    for (auto& b : buffers_) waveInUnprepareHeader(in_, &b.header, sizeof(WAVEHDR));
    waveInClose(in_);
  }
  bool open() const { return in_ != nullptr; }
  uint64_t filled() const { return filled_; }

 private:
  static void Proc(HWAVEIN handle, UINT message, DWORD_PTR instance, DWORD_PTR header, DWORD_PTR) {
    auto* self = reinterpret_cast<Input*>(instance);
    if (message != WIM_DATA || self->closing_) return;
    ++self->filled_;
    waveInAddBuffer(handle, reinterpret_cast<WAVEHDR*>(header), sizeof(WAVEHDR));
  }
  struct Buffer {
    std::vector<char> data;
    WAVEHDR header{};
  };
  std::atomic<bool> closing_{false};
  std::atomic<uint64_t> filled_{0};
  HWAVEIN in_ = nullptr;
  Buffer buffers_[8];
};

struct Share {
  double cpu_percent = 0;
  double server_wakes_per_s = 0;
  double worker_wakes_per_s = 0;
  double control_cpu_percent = 0;
  double control_wakes_per_s = 0;
};

// Over `seconds`: the capture threads' share of a core and wake-ups a
// second, and the whole control process's (a recorder of the server's own).
Share Measure(double seconds, pid_t control) {
  using testsupport::UseOfProcess;
  using testsupport::UseOfThreads;
  const auto server = UseOfThreads("sound server"), worker = UseOfThreads("wave worker");
  const auto recorder = UseOfProcess(control);
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const auto server_after = UseOfThreads("sound server"), worker_after = UseOfThreads("wave worker");
  const auto recorder_after = UseOfProcess(control);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu =
      server_after.cpu_seconds + worker_after.cpu_seconds - server.cpu_seconds - worker.cpu_seconds;
  return {100 * cpu / elapsed, static_cast<double>(server_after.wakes - server.wakes) / elapsed,
          static_cast<double>(worker_after.wakes - worker.wakes) / elapsed,
          100 * (recorder_after.cpu_seconds - recorder.cpu_seconds) / elapsed,
          static_cast<double>(recorder_after.wakes - recorder.wakes) / elapsed};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Capture alone and beside a neighbour, and the control beside it all the
// while; false when over the goal or broken.
bool CaptureRun(SoundServer& server, const char* name, double seconds, bool held_to_control) {
  std::string why;
  auto tone = testsupport::TonePlayer::Start(server, "qsink", kRate, kToneHz, -12, &why, 200);
  if (!tone) {
    std::fprintf(stderr, "%s: the tone did not play: %s\n", name, why.c_str());
    return false;
  }
  Input input(FindDevice(server, "sources", "qmic"));
  if (!input.open()) {
    std::fprintf(stderr, "%s: the input on qmic did not open\n", name);
    return false;
  }
  // The server's own recorder asking for the fragments the program asks for:
  // a period of 1024 frames.
  testsupport::ClientProgram control(
      {"parec", "-d", "qmic", "--raw", "--latency=" + std::to_string(1024 * kFrameBytes)});
  std::this_thread::sleep_for(std::chrono::seconds(1));
  if (!control.Running()) {
    std::fprintf(stderr, "%s: the control (parec) did not run\n", name);
    return false;
  }
  std::vector<double> cpu[2], wakes[2], control_cpu[2], control_wakes[2];
  for (int turn = 0; turn < kTurns; ++turn) {
    for (const bool beside : {false, true}) {
      std::optional<testsupport::ClientProgram> neighbour;
      if (beside) {
        neighbour.emplace(std::vector<std::string>{"parec", "-d", "qmic", "--latency-msec=2", "--raw"});
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (!neighbour->Running()) {
          std::fprintf(stderr, "%s: the neighbour (parec) did not run\n", name);
          return false;
        }
      }
      const uint64_t filled = input.filled();
      const Share share = Measure(seconds, control.pid());
      const double buffers = static_cast<double>(input.filled() - filled) / seconds;
      std::printf(
          "%s capture, turn %d, %s: %.2f %% of a core, %.0f wake-ups/s (the sound server's thread "
          "%.0f, the wave worker %.0f), %.1f buffers/s; the control %.2f %%, %.0f wake-ups/s\n",
          name, turn + 1, beside ? "beside the neighbour" : "alone", share.cpu_percent,
          share.server_wakes_per_s + share.worker_wakes_per_s, share.server_wakes_per_s,
          share.worker_wakes_per_s, buffers, share.control_cpu_percent, share.control_wakes_per_s);
      cpu[beside].push_back(share.cpu_percent);
      wakes[beside].push_back(share.server_wakes_per_s + share.worker_wakes_per_s);
      control_cpu[beside].push_back(share.control_cpu_percent);
      control_wakes[beside].push_back(share.control_wakes_per_s);
    }
  }
  if (!control.Running()) {
    std::fprintf(stderr, "%s: the control (parec) ended\n", name);
    return false;
  }
  const double alone = Median(cpu[0]), beside = Median(cpu[1]);
  const double ratio = beside / std::max(alone, 1e-6);
  const double control_alone = Median(control_cpu[0]), control_beside = Median(control_cpu[1]);
  const double control_ratio = control_beside / std::max(control_alone, 1e-6);
  // Where the server hands every reader each piece its source makes, the
  // control pays per piece too: the program is held to it, with the margin
  // of the turns' spread; elsewhere to its own cost alone.
  const double goal = held_to_control ? std::max(kGoalRatio, control_ratio * kControlMargin) : kGoalRatio;
  std::printf(
      "%s capture: %.2f %% alone, %.2f %% beside a 2 ms neighbour: %.2f times; the control (parec) "
      "%.2f %% and %.2f %%: %.2f times (goal at most %.2f%s)\n",
      name, alone, beside, ratio, control_alone, control_beside, control_ratio, goal,
      held_to_control ? ", from the control's" : "");
  std::printf("capture_cpu_percent_%s_alone=%.3f\ncapture_cpu_percent_%s_neighbour=%.3f\n", name, alone, name,
              beside);
  std::printf("capture_wakes_per_s_%s_alone=%.0f\ncapture_wakes_per_s_%s_neighbour=%.0f\n", name,
              Median(wakes[0]), name, Median(wakes[1]));
  std::printf("capture_control_cpu_percent_%s_alone=%.3f\ncapture_control_cpu_percent_%s_neighbour=%.3f\n",
              name, control_alone, name, control_beside);
  std::printf("capture_control_wakes_per_s_%s_alone=%.0f\ncapture_control_wakes_per_s_%s_neighbour=%.0f\n",
              name, Median(control_wakes[0]), name, Median(control_wakes[1]));
  return ratio <= goal;
}

// `seconds` of a 1 kHz tone on the right channel, raw 16-bit stereo, for paplay.
bool WriteToneFile(const std::string& path, double seconds) {
  const auto frames = static_cast<size_t>(seconds * kRate);
  std::vector<int16_t> samples(2 * frames);
  for (size_t i = 0; i < frames; ++i)
    samples[2 * i + 1] = static_cast<int16_t>(std::lround(8000 * std::sin(2 * M_PI * kToneHz * i / kRate)));
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(samples.data()),
             static_cast<std::streamsize>(frames * kFrameBytes));
  return static_cast<bool>(file);
}

// The breaks in one channel's 1 kHz tone where it plays, its onset and end
// left out; -1 when it hardly played.
int Breaks(const std::vector<int16_t>& samples, int channel, double seconds) {
  const size_t frames = samples.size() / 2;
  const auto at = [&](size_t i) { return samples[2 * i + static_cast<size_t>(channel)]; };
  size_t first = 0, last = frames;
  while (first < last && std::abs(at(first)) < 100) ++first;
  while (last > first && std::abs(at(last - 1)) < 100) --last;
  if (last - first < static_cast<size_t>(kRate * seconds / 2)) return -1;
  first += kRate / 20;
  last -= kRate / 20;
  const double c = 2 * std::cos(2 * M_PI * kToneHz / kRate);
  int breaks = 0;
  for (size_t i = first + 2; i < last; ++i)
    if (std::abs(c * at(i - 1) - at(i - 2) - at(i)) > 40) {
      ++breaks;
      i += 64;  // one break counts once
    }
  return breaks;
}

// The program's tone and paplay's into qsink together, quiet and loaded;
// false when the program's breaks outnumber paplay's or a part failed.
bool PlaybackRun(SoundServer& server, const char* name, double seconds) {
  const std::string file = server.folder() + "/tone.raw";
  if (!WriteToneFile(file, seconds)) {
    std::fprintf(stderr, "%s: could not write %s\n", name, file.c_str());
    return false;
  }
  const UINT sink = FindDevice(server, "sinks", "qsink");
  bool ok = true;
  for (const bool loaded : {false, true}) {
    const char* load_name = loaded ? "loaded" : "quiet";
    std::optional<TLoad> load;
    if (loaded) load.emplace();
    std::string why;
    // The program's tone starts first, and paplay's runs within the recording.
    testsupport::SinePlayer player(sink);
    if (!player.open()) {
      std::fprintf(stderr, "%s: the output qsink did not open\n", name);
      return false;
    }
    auto recording = testsupport::Recording::Start(server, "qsink.monitor", kRate, seconds + 2, &why);
    if (!recording) {
      std::fprintf(stderr, "%s: parec did not record: %s\n", name, why.c_str());
      return false;
    }
    testsupport::ClientProgram paplay(
        {"paplay", "--raw", "--format=s16le", "--rate=44100", "--channels=2", "-d", "qsink", file});
    const auto samples = recording->Finish(&why);
    const bool played = paplay.Finish();
    const int program = Breaks(samples, 0, seconds), control = Breaks(samples, 1, seconds);
    std::printf("%s playback, %s: the program's tone broke %d times, paplay's %d times in %.0f s\n", name,
                load_name, program, control, seconds);
    std::printf("playback_breaks_%s_%s_program=%d\nplayback_breaks_%s_%s_paplay=%d\n", name, load_name,
                program, name, load_name, control);
    if (!played || program < 0 || control < 0) {
      std::fprintf(stderr, "%s: a tone did not play (%s)\n", name, why.c_str());
      ok = false;
    } else if (program > control) {
      ok = false;
    }
  }
  return ok;
}

// The main window on the server's source, its peak frequency read-out
// watched while the tone under pink noise changes; one per process.
class PeakWatch {
 public:
  PeakWatch() : program_(std::make_unique<plat::backend::HeadlessBackend>(), [] { Pump(50'000); }) {
    PumpUntil([] { return app::FrmMain->StartupDone(); }, 10'000'000);
  }

  static bool PumpUntil(const std::function<bool()>& done, int64_t us) {
    return bench::PumpMessagesUntil(done, us);
  }
  static void Pump(int64_t us) {
    PumpUntil([] { return false; }, us);
  }

  // The read-out, in Hz (0 while it shows none).
  static double Readout() { return std::atof(app::FrmMain->lab_frq->Caption().c_str()); }
  // The strongest bin the read-out's detector last published, in Hz.
  static double DetectorPeak() {
    static std::vector<int32_t> bins(engine::kMaxPeakFFTLength / 2);
    engine::TMMPeakDetect* detector = app::FrmMain->MMPeakDetect2;
    const int32_t count = detector->CopyPeakValues(bins);
    const auto strongest = std::max_element(bins.begin(), bins.begin() + count);
    return detector->BinWidth() * static_cast<float>(strongest - bins.begin());
  }

  // The input restarted on the device, in the window's own delivery mode.
  static bool Listen(UINT device, std::string* why) {
    engine::TMMWaveIn* in = app::FrmMain->MMWaveIn1;
    in->Close();
    in->SetDeviceID(static_cast<engine::TMMDeviceId>(device));
    try {
      in->Start();
    } catch (const vcl::Exception& e) {
      *why = e.Message();
      return false;
    }
    Pump(1'000'000);
    if (in->DeviceStarted()) return true;
    *why = "the input did not start on \"" + in->ProductName() + "\"";
    return false;
  }

 private:
  bench::TProgramWindow program_;
};

// The program itself, started from its binary on a screen of its own with
// a store of its own (the server's default source, qmic, as its input): its
// read-out as its counters' snapshot gives it, about once a second.
class BinaryWatch {
 public:
  BinaryWatch(const std::string& binary, const std::string& folder) : stats_(folder + "/stats") {
    if (screen_.Name().empty()) return;
    const std::string home = folder + "/program";
    std::filesystem::create_directories(home);
    std::ofstream(home + "/registry.reg") << "Quellix Registry Store 1\n\n[HKEY_CURRENT_USER\\Vantorel]\n\n"
                                             "[HKEY_CURRENT_USER\\Vantorel\\Sonavex Pro Lab]\n"
                                             "\"soundIn\"=dword:00000001\n\"soundOut\"=dword:00000001\n";
    // What this process printed and has not written yet would be written
    // again by the child's streams as they are opened anew.
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
      setenv("QUELLIX_REGISTRY", (home + "/registry.reg").c_str(), 1);
      setenv("QUELLIX_PROFILE", (home + "/win.ini").c_str(), 1);
      if (!getenv("QUELLIX_BACKEND")) setenv("QUELLIX_BACKEND", "sdl", 1);
      setenv("QUELLIX_STATS", stats_.c_str(), 1);
      setenv("DISPLAY", screen_.Name().c_str(), 1);
      const std::string out = home + "/out";
      freopen(out.c_str(), "w", stdout);
      freopen(out.c_str(), "a", stderr);
      execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~BinaryWatch() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  pid_t pid() const { return pid_; }
  double Readout() const {
    std::ifstream file(stats_);
    std::string line;
    while (std::getline(file, line))
      if (line.rfind("reading.peak_hz=", 0) == 0) return std::atof(line.c_str() + 16);
    return 0;
  }

 private:
  testsupport::XvfbScreen screen_;
  std::string stats_;
  pid_t pid_ = -1;
};

// M minutes of changes under one server; false when a change took longer
// than the read-out may, or a part did not run.
bool PeakRun(SoundServer& server, const char* name, double minutes, double change_seconds, bool loaded,
             const std::string& binary, int neighbour_ms, double noise_dbfs) {
  constexpr double kToneDbfs = -12;
  constexpr std::array<double, 6> kTones = {1000, 1500, 2200, 700, 3100, 4400};
  std::string why;
  auto player = testsupport::TonePlayer::Start(server, "qsink", kRate, kTones.back(), kToneDbfs, &why);
  if (!player) {
    std::fprintf(stderr, "%s: the tone did not play: %s\n", name, why.c_str());
    return false;
  }
  player->SetNoise(noise_dbfs);
  std::optional<BinaryWatch> program;
  std::function<double()> readout = PeakWatch::Readout;
  std::function<bool(const std::function<bool()>&, int64_t)> serve = PeakWatch::PumpUntil;
  // What the window's description gives the input and the read-out.
  double goal_s = 1.0 + 32768.0 / kRate + 2 * 16384.0 / (kRate * 4) + 0.2;
  if (!binary.empty()) {
    program.emplace(binary, server.folder());
    readout = [&program] { return program->Readout(); };
    serve = [&program](const std::function<bool()>& done, int64_t us) {
      const auto end = Clock::now() + std::chrono::microseconds(us);
      while (!done()) {
        if (Clock::now() >= end || !program->Running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return true;
    };
    // Its snapshot comes about once a second more.
    goal_s += 1.0;
    if (!serve([&] { return std::abs(readout() - kTones.back()) < 3; }, 30'000'000)) {
      std::fprintf(stderr, "%s: the program from %s does not show the tone\n", name, binary.c_str());
      return false;
    }
  } else {
    // The device table with the server's devices, the input on qmic.
    app::FrmMain->MMWaveIn1->Close();
    wavedev::RebuildDeviceTable();
    if (!PeakWatch::Listen(FindDevice(server, "sources", "qmic"), &why)) {
      std::fprintf(stderr, "%s: the window does not listen to qmic: %s\n", name, why.c_str());
      return false;
    }
    engine::TMMWaveIn* in = app::FrmMain->MMWaveIn1;
    const int rate = in->SampleRate();
    const double buffer_s = static_cast<double>(in->BufferSize()) / (rate * 4.0);
    const double transform_s = static_cast<double>(app::FrmMain->MMPeakDetect2->FFTLength()) / rate;
    const double timer_s = app::FrmMain->Timer3->Interval() / 1000.0;
    goal_s = timer_s + transform_s + 2 * buffer_s + 0.2;
  }
  std::printf("%s peak: at most %.2f s from a change to the read-out\n", name, goal_s);
  const auto pump = [&](int64_t us) { serve([] { return false; }, us); };
  std::optional<TLoad> load;
  if (loaded) load.emplace();
  std::optional<testsupport::ClientProgram> neighbour;
  if (neighbour_ms > 0)
    neighbour.emplace(std::vector<std::string>{"parec", "-d", "qmic",
                                               "--latency-msec=" + std::to_string(neighbour_ms), "--raw"});
  pump(2'000'000);
  std::vector<double> delays;
  bool ok = true;
  std::mt19937 random(94);
  std::uniform_real_distribution<double> part_of_second(0.0, 1.0);
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(minutes * 60);
  for (size_t change = 0; Clock::now() + std::chrono::duration<double>(change_seconds) <= end; ++change) {
    const double hz = kTones[change % kTones.size()];
    auto changed = std::async(std::launch::async, [&] { return player->ChangeTone(hz, kToneDbfs); });
    serve([&] { return changed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10'000'000);
    const Clock::time_point handed = changed.get();
    if (handed == Clock::time_point{}) {
      std::fprintf(stderr, "%s: the player stopped\n", name);
      return false;
    }
    const auto next = handed + std::chrono::duration<double>(change_seconds + part_of_second(random));
    const auto until = [&] {
      return std::chrono::duration_cast<std::chrono::microseconds>(next - Clock::now()).count();
    };
    // In the window's own process, the detector's part is told apart from the timer's.
    double detected = -1;
    const auto seen = [&] {
      if (detected < 0 && !program && std::abs(PeakWatch::DetectorPeak() - hz) < 3)
        detected = std::chrono::duration<double>(Clock::now() - handed).count();
      return std::abs(readout() - hz) < 3;
    };
    double delay = -1;
    if (serve(seen, until())) delay = std::chrono::duration<double>(Clock::now() - handed).count();
    const double at_min = std::chrono::duration<double>(handed - start).count() / 60;
    std::printf("%s peak: %5.2f min, %6.0f Hz after %.3f s (the detector's %.3f s)%s\n", name, at_min, hz,
                delay, detected,
                delay < 0        ? " (never shown)"
                : delay > goal_s ? " (OVER)"
                                 : "");
    std::fflush(stdout);
    delays.push_back(delay < 0 ? change_seconds : delay);
    if (delay < 0 || delay > goal_s) ok = false;
    // Until the next change: how long the read-out shows anything but the tone.
    double off_s = 0;
    for (auto last = Clock::now(); until() > 0;) {
      serve([] { return false; }, std::min<int64_t>(until(), 20'000));
      const auto now = Clock::now();
      if (delay >= 0 && std::abs(readout() - hz) >= 3)
        off_s += std::chrono::duration<double>(now - last).count();
      last = now;
    }
    if (off_s > 0) std::printf("%s peak:   the read-out left the tone for %.1f s\n", name, off_s);
  }
  if (load && !load->Running()) {
    std::fprintf(stderr, "%s: bench/load did not run\n", name);
    ok = false;
  }
  if (neighbour && !neighbour->Running()) {
    std::fprintf(stderr, "%s: the neighbour (parec) did not run\n", name);
    ok = false;
  }
  if (program && !program->Running()) {
    std::fprintf(stderr, "%s: the program ended\n", name);
    ok = false;
  }
  if (!program) app::FrmMain->MMWaveIn1->Close();
  if (delays.size() < 2) return false;
  const size_t fifth = std::max<size_t>(1, delays.size() / 5);
  const double first = Median({delays.begin(), delays.begin() + static_cast<std::ptrdiff_t>(fifth)});
  const double last = Median({delays.end() - static_cast<std::ptrdiff_t>(fifth), delays.end()});
  const double longest = *std::max_element(delays.begin(), delays.end());
  std::printf(
      "%s peak: %zu changes over %.0f min%s: median %.2f s in the first fifth, %.2f s in the last, "
      "longest %.2f s (goal at most %.2f s)\n",
      name, delays.size(), minutes, loaded ? " under load" : "", first, last, longest, goal_s);
  std::printf("peak_delay_s_%s_first=%.3f\npeak_delay_s_%s_last=%.3f\npeak_delay_s_%s_max=%.3f\n", name,
              first, name, last, name, longest);
  return ok;
}

// The load average of the last minute, as /proc gives it.
double LoadAverage() {
  double load = -1;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// The program from `binary` capturing the tone from the server's default
// source; false when over the goal or it did not run.
bool ProgramRun(SoundServer& server, const char* name, double seconds, const std::string& binary) {
  constexpr double kGoalPercent = 2.0;
  constexpr int kWarmupSeconds = 5;
  std::string why;
  auto tone = testsupport::TonePlayer::Start(server, "qsink", kRate, kToneHz, -12, &why, 200);
  if (!tone) {
    std::fprintf(stderr, "%s: the tone did not play: %s\n", name, why.c_str());
    return false;
  }
  BinaryWatch program(binary, server.folder());
  const auto shows_tone = [&program] {
    for (const auto end = Clock::now() + std::chrono::seconds(30); Clock::now() < end && program.Running();) {
      if (std::abs(program.Readout() - kToneHz) < 3) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  };
  if (!shows_tone()) {
    std::fprintf(stderr, "%s: the program from %s does not show the tone\n", name, binary.c_str());
    return false;
  }
  std::this_thread::sleep_for(std::chrono::seconds(kWarmupSeconds));
  const double load_before = LoadAverage();
  const auto before = testsupport::UseOfProcess(program.pid());
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const auto after = testsupport::UseOfProcess(program.pid());
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const double load_after = LoadAverage();
  if (!program.Running() || std::abs(program.Readout() - kToneHz) >= 3) {
    std::fprintf(stderr, "%s: the program ended or lost the tone while it was measured\n", name);
    return false;
  }
  const double percent = 100 * (after.cpu_seconds - before.cpu_seconds) / elapsed;
  std::printf(
      "%s program: %.2f %% of a core capturing the tone (goal at most %.0f %%), %.0f wake-ups/s of its "
      "threads, over %.0f s; load average %.2f, then %.2f\n",
      name, percent, kGoalPercent, static_cast<double>(after.wakes - before.wakes) / elapsed, elapsed,
      load_before, load_after);
  std::printf("program_capture_cpu_percent_%s=%.3f\n", name, percent);
  return percent <= kGoalPercent;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<SoundServerKind> servers = {SoundServerKind::kPulseAudio, SoundServerKind::kPipeWire};
  bool capture = true, playback = true, peak = false, program = false, loaded = false;
  double seconds = 0, minutes = 20, change_seconds = 30;
  std::string binary;
  int neighbour_ms = 0;
  double noise_dbfs = -20;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    const double number = std::atof(value.c_str());
    if (option == "--servers" && (value == "pulseaudio" || value == "pipewire" || value == "both")) {
      servers.clear();
      if (value != "pipewire") servers.push_back(SoundServerKind::kPulseAudio);
      if (value != "pulseaudio") servers.push_back(SoundServerKind::kPipeWire);
    } else if (option == "--part" && (value == "capture" || value == "playback" || value == "peak" ||
                                      value == "program" || value == "both" || value == "all")) {
      capture = value == "capture" || value == "both" || value == "all";
      playback = value == "playback" || value == "both" || value == "all";
      peak = value == "peak" || value == "all";
      program = value == "program" || value == "all";
    } else if (option == "--seconds" && number > 0) {
      seconds = number;
    } else if (option == "--minutes" && number > 0) {
      minutes = number;
    } else if (option == "--change-seconds" && number >= 5) {
      change_seconds = number;
    } else if (option == "--neighbour-ms" && number >= 1) {
      neighbour_ms = static_cast<int>(number);
    } else if (option == "--noise-dbfs" && number < 0) {
      noise_dbfs = number;
    } else if (option == "--binary") {
      binary = value;
    } else if (option == "--load" && (value == "quiet" || value == "loaded")) {
      loaded = value == "loaded";
    } else {
      std::fprintf(
          stderr,
          "usage: soundserver [--servers pulseaudio|pipewire|both] "
          "[--part capture|playback|peak|program|both|all] [--seconds S] [--minutes M] "
          "[--change-seconds C] [--load quiet|loaded] [--binary PATH] [--neighbour-ms N] [--noise-dbfs D]\n");
      return 2;
    }
  }
  if (argc % 2 == 0) {
    std::fprintf(stderr, "soundserver: every option takes a value\n");
    return 2;
  }
  // The program the program part runs: by default the one built beside this benchmark.
  std::string program_binary = binary;
  if (program && program_binary.empty()) program_binary = QUELLIX_BIN_DIR "/quellix";
  // The main window, started before any server, on the virtual devices.
  std::optional<PeakWatch> watch;
  if (peak && binary.empty()) watch.emplace();
  // The server's own client library carries the sound card's devices.
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("QUELLIX_AUDIO");
  bool ok = true;
  for (const SoundServerKind kind : servers) {
    std::string why;
    const auto server = SoundServer::Start(kind, &why);
    std::string name = testsupport::SoundServerName(kind);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!server) {
      std::fprintf(stderr, "%s did not start: %s\n", name.c_str(), why.c_str());
      ok = false;
      continue;
    }
    wavedev::RebuildDeviceTable();
    if (capture)
      ok = CaptureRun(*server, name.c_str(), seconds > 0 ? seconds : 5,
                      kind == SoundServerKind::kPulseAudio) &&
           ok;
    if (playback) ok = PlaybackRun(*server, name.c_str(), seconds > 0 ? seconds : 30) && ok;
    if (peak)
      ok =
          PeakRun(*server, name.c_str(), minutes, change_seconds, loaded, binary, neighbour_ms, noise_dbfs) &&
          ok;
    if (program) ok = ProgramRun(*server, name.c_str(), seconds > 0 ? seconds : 20, program_binary) && ok;
    setenv("QUELLIX_AUDIO", "virtual", 1);
    wavedev::RebuildDeviceTable();
    unsetenv("QUELLIX_AUDIO");
  }
  std::printf("%s\n", ok ? "within the goals" : "FAILED: over a goal, or a part did not run");
  return ok ? 0 : 1;
}
