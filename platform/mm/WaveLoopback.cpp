/*
 * Pairs a loopback output with loopback inputs that hear what it played, through one shared bus.
 * The output stream registers itself on the bus when built and, as its clock consumes played data,
 * files the bytes by their byte offset on the clock grid, trimming anything older than four
 * seconds. Before producing, an input first advances the output to the same clock time. It then
 * looks up each frame's bytes on the bus, converting format and rate, and gives silence where
 * nothing was played. Opening a second output while one exists fails; inputs open without limit.
 */
#include "platform/mm/WaveLoopback.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/mm/WaveClock.h"

namespace plat::wave {

namespace {

class LoopbackOutputStream;

// What the loopback output played, by byte offset on its clock grid. Guarded
// by the wait lock like the ports.
struct Bus {
  LoopbackOutputStream* output = nullptr;
  WavePort* output_port = nullptr;
  WAVEFORMATEX format{};
  std::map<int64_t, std::vector<BYTE>> segments;  // grid byte offset -> played bytes
};

Bus& TheBus() {
  static Bus* bus = new Bus;  // device threads may outlive static destruction
  return *bus;
}

// Played data is kept this long for inputs that read it late.
constexpr int64_t kKeepSeconds = 4;

class LoopbackOutputStream : public ClockStream {
 public:
  // Registering clears the played history, so a new player's inputs never hear an earlier player's
  // sound.
  LoopbackOutputStream(const WAVEFORMATEX& format, WavePort& port) : ClockStream(format) {
    std::lock_guard lock(waitcore::Mutex());
    Bus& bus = TheBus();
    bus.output = this;
    bus.output_port = &port;
    bus.format = format;
    bus.segments.clear();
  }
  // The segments stay after unregistering, but Produce reads them only while some output is
  // registered.
  ~LoopbackOutputStream() override {
    std::lock_guard lock(waitcore::Mutex());
    Bus& bus = TheBus();
    bus.output = nullptr;
    bus.output_port = nullptr;
  }

 protected:
  void Consume(const BYTE* data, size_t data_bytes, int64_t frames, int64_t grid_frame) override {
    Bus& bus = TheBus();
    const int64_t align = format_.nBlockAlign;
    if (data_bytes > 0) {
      const int64_t start = grid_frame * align;
      // Bytes that start exactly where the last segment ends extend it; after a gap on the grid
      // they start a new entry keyed by their own offset.
      auto last = bus.segments.empty() ? bus.segments.end() : std::prev(bus.segments.end());
      if (last != bus.segments.end() && last->first + static_cast<int64_t>(last->second.size()) == start)
        last->second.insert(last->second.end(), data, data + data_bytes);
      else
        bus.segments[start].assign(data, data + data_bytes);
    }
    // Example: at 8000 frames per second, 2-byte frames, grid_frame 40000 and frames 0, keep_from
    // is (40000 - 32000) * 2 = 16000 bytes.
    const int64_t keep_from = (grid_frame + frames - kKeepSeconds * format_.nSamplesPerSec) * align;
    while (!bus.segments.empty()) {
      auto first = bus.segments.begin();
      // A segment goes only when it ends at or before keep_from; one that straddles it is kept
      // whole.
      if (first->first + static_cast<int64_t>(first->second.size()) > keep_from) break;
      bus.segments.erase(first);
    }
  }
};

class LoopbackInputStream : public ClockStream {
 public:
  using ClockStream::ClockStream;

  void Update(WavePort& port, int64_t now) override {
    // The output plays up to now first, so a frame played at the same clock
    // time as it is captured is heard.
    Bus& bus = TheBus();
    if (bus.output) bus.output->Update(*bus.output_port, now);
    ClockStream::Update(port, now);
  }

 protected:
  void Produce(BYTE* out, int64_t frames, int64_t grid_frame, int64_t) override {
    const Bus& bus = TheBus();
    const WAVEFORMATEX& bf = bus.format;
    const int64_t balign = bf.nBlockAlign;
    const FrameConverter convert = ConverterFor(bf, format_);
    for (int64_t i = 0; i < frames; ++i) {
      BYTE* target = out + i * format_.nBlockAlign;
      const BYTE* source = nullptr;
      if (bus.output && !bus.segments.empty()) {
        // Rates that differ scale the grid frame: a 16000 Hz input at frame 100 reads frame 50 of
        // an 8000 Hz bus.
        const int64_t frame = bf.nSamplesPerSec == format_.nSamplesPerSec
                                  ? grid_frame + i
                                  : (grid_frame + i) * bf.nSamplesPerSec / format_.nSamplesPerSec;
        const int64_t offset = frame * balign;
        // Stepping back from upper_bound gives the last segment starting at or before the offset;
        // the frame counts only if all of its balign bytes lie inside that segment.
        auto it = bus.segments.upper_bound(offset);
        if (it != bus.segments.begin()) {
          --it;
          if (offset + balign <= it->first + static_cast<int64_t>(it->second.size()))
            source = it->second.data() + (offset - it->first);
        }
      }
      if (source)
        convert(source, bf, target, format_, 1);
      else
        std::memset(target, SilenceByte(format_), format_.nBlockAlign);
    }
  }
};

class LoopbackDevice : public WaveDevice {
 public:
  using WaveDevice::WaveDevice;
  DeviceCaps Caps() const override {
    DeviceCaps caps;
    caps.name = direction() == Direction::kOut ? "Loopback Output" : "Loopback Input";
    caps.pid = direction() == Direction::kOut ? 0x10 : 0x11;
    return caps;
  }
  MMRESULT Open(const WAVEFORMATEX& format, WavePort& port, std::unique_ptr<WaveStream>* stream) override {
    if (direction() == Direction::kIn) {
      *stream = std::make_unique<LoopbackInputStream>(format);
      return MMSYSERR_NOERROR;
    }
    {
      // One player at a time: the bus holds one stream of frames.
      std::lock_guard lock(waitcore::Mutex());
      // MMSYSERR_ALLOCATED here means another loopback output is already open.
      if (TheBus().output) return MMSYSERR_ALLOCATED;
    }
    *stream = std::make_unique<LoopbackOutputStream>(format, port);
    return MMSYSERR_NOERROR;
  }
};

}  // namespace

// The output comes first, then the input.
std::vector<std::shared_ptr<WaveDevice>> MakeLoopbackDevices() {
  return {std::make_shared<LoopbackDevice>(Direction::kOut),
          std::make_shared<LoopbackDevice>(Direction::kIn)};
}

}  // namespace plat::wave
