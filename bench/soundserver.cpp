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
//
//   bench/soundserver [--servers pulseaudio|pipewire|both] [--part capture|playback|both]
//                     [--seconds S]
//
// S is the length of a capture turn (default 5; three turns each way) and of
// a playback run (default 30). It ends with lines for scripts:
//   capture_cpu_percent_<server>_<alone|neighbour>=<value>
//   capture_wakes_per_s_<server>_<alone|neighbour>=<value>
//   capture_control_cpu_percent_<server>_<alone|neighbour>=<value>
//   capture_control_wakes_per_s_<server>_<alone|neighbour>=<value>
//   playback_breaks_<server>_<quiet|loaded>_<program|paplay>=<value>
#include "support/SoundServer.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BusyLoad.h"
#include "platform/kernel/Sync.h"
#include "platform/mm/WaveDevices.h"
#include "support/ClientProgram.h"
#include "support/SinePlayer.h"
#include "support/ThreadUse.h"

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

}  // namespace

int main(int argc, char** argv) {
  std::vector<SoundServerKind> servers = {SoundServerKind::kPulseAudio, SoundServerKind::kPipeWire};
  bool capture = true, playback = true;
  double seconds = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--servers" && (value == "pulseaudio" || value == "pipewire" || value == "both")) {
      servers.clear();
      if (value != "pipewire") servers.push_back(SoundServerKind::kPulseAudio);
      if (value != "pulseaudio") servers.push_back(SoundServerKind::kPipeWire);
    } else if (option == "--part" && (value == "capture" || value == "playback" || value == "both")) {
      capture = value != "playback";
      playback = value != "capture";
    } else if (option == "--seconds" && std::atof(value.c_str()) > 0) {
      seconds = std::atof(value.c_str());
    } else {
      std::fprintf(stderr,
                   "usage: soundserver [--servers pulseaudio|pipewire|both] [--part capture|playback|both] "
                   "[--seconds S]\n");
      return 2;
    }
  }
  if (argc % 2 == 0) {
    std::fprintf(stderr, "soundserver: every option takes a value\n");
    return 2;
  }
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
    setenv("QUELLIX_AUDIO", "virtual", 1);
    wavedev::RebuildDeviceTable();
    unsetenv("QUELLIX_AUDIO");
  }
  std::printf("%s\n", ok ? "within the goals" : "FAILED: over a goal, or a part did not run");
  return ok ? 0 : 1;
}
