// Codec speed as a multiple of real time for 44.1 kHz stereo: the counter
// x_realtime is seconds of audio handled per second of CPU time.
//
// Encoding: TMMMP3Encoder at its defaults (160 kbit/s) and at a VBR setting,
// fed a second of a two-tone signal in 4608-byte pushes, the encoded blocks
// going to its event only, so no disk time is counted.
//
// Decoding: TMMMpeg reading ten seconds of a 128 kbit/s joint-stereo tone
// (encoded once at start) in 4608-byte pulls, as the player pulls it.
//
// A one-hour 128 kbit/s file (ten seconds of frames, over and over, written
// by the benchmark): opened as the player opens it (its frames counted
// elsewhere, the first block decoded), goal at most 10 ms, and its frames
// counted as the count the player starts beside it does, goal at most
// 0.15 s. The run fails over either goal, or when the count misses a frame.
// Beside them, without a goal, a seek to 55 minutes right after the open.
// It ends with lines for scripts:
//   mpeg_hour_open_ms=<median>
//   mpeg_hour_far_seek_ms=<median>
//   mpeg_hour_count_s=<median>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/MMDSPObj.h"
#include "engine/MMPCMSup.h"
#include "files/LameEnc.h"
#include "files/MMAudioFile.h"
#include "files/MMLame.h"
#include "files/MMMPEG.h"
#include "tests/files/MpegFixtures.h"
#include "tests/files/PlayerClasses.h"

namespace {

constexpr int kRate = 44100;

// Above the encoder: hands down its format.
class TBenchFeed : public engine::TMMDSPComponent {
  VCL_DECLARE_CLASS(TBenchFeed, engine::TMMDSPComponent)
 public:
  explicit TBenchFeed(vcl::TComponent* owner) : engine::TMMDSPComponent(owner) {}
};
VCL_IMPLEMENT_CLASS(TBenchFeed, engine::DSPOutputProp())

std::vector<int16_t> TwoTones(int frames) {
  std::vector<int16_t> pcm;
  pcm.reserve(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    pcm.push_back(static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * t)));
    pcm.push_back(static_cast<int16_t>(12000 * std::sin(2 * M_PI * 3000 * t)));
  }
  return pcm;
}

void BM_EncodeMP3(benchmark::State& state) {
  // The module sits beside the test programs, not beside the benchmarks.
  files::SetLameEncoderModuleName(QUELLIX_BIN_DIR "/lame_enc.so");
  plat::WAVEFORMATEX format{};
  engine::BuildPCMFormat(format, 16, 2, kRate);
  const std::vector<int16_t> pcm = TwoTones(kRate);
  std::vector<char> block(4608);
  plat::WAVEHDR hdr{};
  hdr.lpData = block.data();
  hdr.dwBufferLength = static_cast<plat::DWORD>(block.size());
  int64_t encoded = 0;
  for (auto _ : state) {
    TBenchFeed feed(nullptr);
    files::TMMMP3Encoder enc(nullptr);
    feed.SetFormat(&format);
    enc.SetInput(&feed);
    if (state.range(0)) {
      enc.SetVBREnabled(true);
      enc.SetVBRMethod(files::vbrMTRH);
    }
    enc.OnBufferReady = [&](vcl::TObject*, plat::WAVEHDR* h) { encoded += h->dwBytesRecorded; };
    enc.Opened();
    enc.Started();
    const auto* bytes = reinterpret_cast<const char*>(pcm.data());
    const size_t total = pcm.size() * 2;
    for (size_t at = 0; at < total; at += block.size()) {
      const size_t n = std::min(block.size(), total - at);
      std::copy(bytes + at, bytes + at + n, block.data());
      hdr.dwBytesRecorded = static_cast<plat::DWORD>(n);
      enc.BufferReady(&hdr);
    }
    enc.Stopped();
    enc.Closed();
  }
  benchmark::DoNotOptimize(encoded);
  state.SetLabel(state.range(0) ? "VBR (MTRH, quality 5)" : "CBR 160 kbit/s, quality 2");
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeMP3)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DecodeMP3(benchmark::State& state) {
  files::SetMpegDecoderModule(QUELLIX_BIN_DIR "/mmmpeg32.so");
  filestest::Mp3Spec spec;
  spec.seconds = 10;
  spec.right_hz = 3000;
  const std::string path = std::string(QUELLIX_BIN_DIR) + "/bench_codecs_decode.mp3";
  filestest::WriteBytes(path, filestest::EncodeMp3(spec));
  files::TMMMpeg mpeg;
  mpeg.SetFileName(path);
  mpeg.Open();
  std::vector<char> block(4608);
  int64_t decoded = 0;
  for (auto _ : state) {
    mpeg.Reset();
    int32_t n = 0;
    do {
      n = mpeg.ReadData(block.data(), static_cast<int32_t>(block.size()));
      decoded += n;
    } while (n == static_cast<int32_t>(block.size()));
  }
  mpeg.Close();
  std::remove(path.c_str());
  benchmark::DoNotOptimize(decoded);
  state.SetLabel("128 kbit/s joint stereo");
  // Seconds of audio per second of CPU time.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(decoded) / (kRate * 4.0), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMP3)->Unit(benchmark::kMillisecond);

// 3600 s of 1152-sample frames at 44.1 kHz.
constexpr int32_t kHourFrames = 137813;

// The hour file, written once in a folder of its own; empty when it could not be.
class HourFile {
 public:
  HourFile() {
    files::SetMpegDecoderModule(QUELLIX_BIN_DIR "/mmmpeg32.so");
    char folder[] = "/tmp/quellix-codecs-XXXXXX";
    if (!mkdtemp(folder)) return;
    folder_ = folder;
    filestest::Mp3Spec spec;
    spec.seconds = 10;
    spec.right_hz = 3000;
    spec.info_tag = false;  // it would count ten seconds
    const std::vector<uint8_t> ten = filestest::EncodeMp3(spec);
    // Whole frames of the ten seconds; each run of them starts with an
    // empty reservoir, so the runs join into one stream.
    struct Frame {
      size_t start, length;
    };
    std::vector<Frame> frames;
    for (size_t at = 0; at + 4 <= ten.size() && ten[at] == 0xFF;) {
      const size_t length = 144 * 128000 / 44100 + ((ten[at + 2] >> 1) & 1);
      if (at + length > ten.size()) break;
      frames.push_back({at, length});
      at += length;
    }
    if (frames.empty()) return;
    std::vector<uint8_t> hour;
    hour.reserve(static_cast<size_t>(kHourFrames) * 418);
    for (int32_t f = 0; f < kHourFrames; ++f) {
      const Frame& frame = frames[static_cast<size_t>(f) % frames.size()];
      hour.insert(hour.end(), ten.begin() + static_cast<ptrdiff_t>(frame.start),
                  ten.begin() + static_cast<ptrdiff_t>(frame.start + frame.length));
    }
    path_ = folder_ + "/hour.mp3";
    filestest::WriteBytes(path_, hour);
  }
  ~HourFile() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

HourFile& Hour() {
  static HourFile file;
  return file;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double open_ms = -1;
double far_seek_ms = -1;
bool open_complete = true;
double count_s = -1;
bool count_complete = true;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// As the player opens a file: the player source asks the file classes which
// one takes it, opens it with its frames counted on a worker thread (held
// here, so that it takes no time from the open) and hands out the first block.
void BM_OpenHourMP3(benchmark::State& state) {
  if (Hour().Path().empty()) {
    state.SkipWithError("the hour file could not be written");
    open_complete = false;
    return;
  }
  filestest::SetUpPlayerClasses();
  files::HoldMpegScans(true);
  std::vector<char> block(4608);
  // Seconds to the first block, then to the block after a seek to 55
  // minutes (before the count has ended, the decoder reads its way there);
  // -1 where a block did not come.
  const auto open = [&] {
    files::TMMAudioFile player(nullptr);
    player.SetScanInBackground(true);
    const auto start = std::chrono::steady_clock::now();
    player.SetFileName(Hour().Path());
    player.OpenChain(static_cast<int32_t>(block.size()));
    player.StartChain();
    bool more = true;
    const auto size = static_cast<int32_t>(block.size());
    const bool opened = player.ReadBuffer(block.data(), size, more) == size;
    const double open_seconds = SecondsSince(start);
    const auto seek_start = std::chrono::steady_clock::now();
    player.SetPosition(55 * 60 * 1000);
    const bool sought = player.ReadBuffer(block.data(), size, more) == size;
    const double seek_seconds = SecondsSince(seek_start);
    player.StopChain();
    player.CloseChain();
    const bool mpeg = player.GetFileType() == files::ftMpeg;
    return std::pair(mpeg && opened ? open_seconds : -1.0, mpeg && sought ? seek_seconds : -1.0);
  };
  // The program has loaded its decoder before the user opens a file.
  open();
  std::vector<double> times, seeks;
  for (auto _ : state) {
    const auto [seconds, seek] = open();
    if (seconds < 0 || seek < 0) {
      state.SkipWithError("a block did not decode");
      open_complete = false;
      break;
    }
    times.push_back(seconds);
    seeks.push_back(seek);
    state.SetIterationTime(seconds);
  }
  files::HoldMpegScans(false);
  filestest::TearDownPlayerClasses();
  open_ms = Median(times) * 1000;
  far_seek_ms = Median(seeks) * 1000;
  state.counters["median_ms"] = open_ms;
  state.counters["far_seek_median_ms"] = far_seek_ms;
}
BENCHMARK(BM_OpenHourMP3)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

// The count the player starts beside the open: a decoder of its own names
// the file and walks its frames (asked to walk again, as this process keeps
// the walks it made).
void BM_CountHourMP3(benchmark::State& state) {
  if (Hour().Path().empty()) {
    state.SkipWithError("the hour file could not be written");
    count_complete = false;
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    files::TMMMpeg mpeg;
    const auto start = std::chrono::steady_clock::now();
    mpeg.SetFileName(Hour().Path());
    mpeg.ScanFile(1);
    const double seconds = SecondsSince(start);
    if (mpeg.Frames() != kHourFrames) {
      std::fprintf(stderr, "codecs: the count found %d frames of %d\n", mpeg.Frames(), kHourFrames);
      count_complete = false;
    }
    times.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  count_s = Median(times);
  state.counters["median_s"] = count_s;
}
BENCHMARK(BM_CountHourMP3)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  int rc = 0;
  if (!open_complete) {
    std::fprintf(stderr, "codecs: the hour file was not written, or did not play after its open or a seek\n");
    rc = 1;
  } else if (open_ms >= 0) {
    std::printf("mpeg_hour_open_ms=%.2f\n", open_ms);
    std::printf("mpeg_hour_far_seek_ms=%.1f\n", far_seek_ms);
    if (!(open_ms <= 10)) {
      std::fprintf(stderr, "codecs: the hour file opens in %.2f ms, over its goal of 10 ms\n", open_ms);
      rc = 1;
    }
  }
  if (!count_complete) {
    std::fprintf(stderr, "codecs: the hour file was not written, or its count missed frames\n");
    rc = 1;
  } else if (count_s >= 0) {
    std::printf("mpeg_hour_count_s=%.3f\n", count_s);
    if (!(count_s <= 0.15)) {
      std::fprintf(stderr, "codecs: the hour file is counted in %.3f s, over its goal of 0.15 s\n", count_s);
      rc = 1;
    }
  }
  return rc;
}
