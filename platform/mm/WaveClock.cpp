/*
 * Drives a wave port from the layer's clock. ClockStream turns microseconds into frames at the
 * format's sample rate, and each Update hands over, or takes in, exactly the frames the clock has
 * passed since the port began running. By default, capture is given silence and played data is
 * dropped. NextDeadline tells a waiter when the port's pending bytes will complete, and RunChanged
 * anchors the frame count whenever the port starts. The converters below read each sample as 16
 * bits, then remix channels into the target layout.
 */
#include "platform/mm/WaveClock.h"

#include <algorithm>
#include <cstring>

namespace plat::wave {

namespace {

// Frames handed over per step, so a long stretch never needs a large buffer.
constexpr int64_t kChunkFrames = 16384;

// Rounds toward positive infinity for positive b: CeilDiv(5, 2) is 3 and CeilDiv(-5, 2) is -2.
int64_t CeilDiv(int64_t a, int64_t b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

}  // namespace

// Rounds down. At 48000 Hz, 1'500'000 us gives 48000 + 500000 * 48000 / 1'000'000 = 72000.
int64_t ClockStream::GridFrame(int64_t us) const {
  const int64_t rate = format_.nSamplesPerSec;
  // Split to keep the product in range for any clock value.
  return (us / 1'000'000) * rate + (us % 1'000'000) * rate / 1'000'000;
}

// Gives the first microsecond at which GridFrame reaches grid_frame. At 44100 Hz, frame 1 gives
// 23, because GridFrame(23) is 1 and GridFrame(22) is 0.
int64_t ClockStream::FrameTime(int64_t grid_frame) const {
  const int64_t rate = format_.nSamplesPerSec;
  return (grid_frame / rate) * 1'000'000 + CeilDiv((grid_frame % rate) * 1'000'000, rate);
}

void ClockStream::Update(WavePort& port, int64_t now) {
  const size_t align = format_.nBlockAlign;
  if (port.direction() == Direction::kOut) {
    BYTE none = 0;
    port.Play(&none, 0);  // headers of no length complete as soon as they are reached
  }
  if (!running_) return;
  // If 1000 frames passed before this run, the run began at grid 48000, and now is grid 48480,
  // then the target is 1480.
  const int64_t target = frames_before_run_ + GridFrame(now) - run_start_;
  while (processed_ < target) {
    const int64_t grid = run_start_ + processed_ - frames_before_run_;
    const int64_t frames = target - processed_;
    if (port.direction() == Direction::kIn) {
      // Only frames the port has room for are produced. The rest are reported lost, but processed_
      // still reaches the target so the stream never falls behind the clock.
      const size_t room = port.CaptureRoom(static_cast<size_t>(frames) * align);
      const int64_t fit = std::min<int64_t>(frames, CeilDiv(static_cast<int64_t>(room), align));
      const size_t bytes = static_cast<size_t>(fit) * align;
      Reserve(bytes);
      if (fit > 0) Produce(scratch_.data(), fit, grid, frames);
      const size_t taken = std::min(room, bytes);
      port.Capture(scratch_.data(), taken);
      port.CaptureLost(static_cast<size_t>(frames) * align - taken);
      processed_ = target;
    } else if (!port.HasData()) {
      // With nothing queued, the elapsed frames pass at once, with no data.
      Consume(nullptr, 0, frames, grid);
      processed_ = target;
    } else {
      // Chunking keeps scratch_ at most kChunkFrames frames long, and Play may take less than it
      // is offered.
      const int64_t step = std::min(frames, kChunkFrames);
      const size_t bytes = static_cast<size_t>(step) * align;
      Reserve(bytes);
      const size_t played = port.Play(scratch_.data(), bytes);
      Consume(scratch_.data(), played, step, grid);
      processed_ += step;
    }
  }
}

void ClockStream::Reserve(size_t bytes) {
  // Grown only: a step fills what it hands over, and the zeroing of a
  // resize each wake would be wasted.
  if (scratch_.size() < bytes) scratch_.resize(bytes);
}

int64_t ClockStream::NextDeadline(const WavePort& port) const {
  if (!running_) return waitcore::kNoDeadline;
  const int64_t bytes = port.BytesToCompletion();
  if (bytes < 0) return waitcore::kNoDeadline;
  const int64_t frames = CeilDiv(bytes, format_.nBlockAlign);
  // The pending bytes end at this grid frame, counted from the run's anchor just as Update's
  // target is.
  return FrameTime(run_start_ + processed_ + frames - frames_before_run_);
}

void ClockStream::RunChanged(WavePort& port, int64_t now) {
  running_ = port.running();
  if (running_) {
    // Anchoring here makes the next target equal processed_, so time spent stopped is never played
    // or captured.
    run_start_ = GridFrame(now);
    frames_before_run_ = processed_;
  }
}

void ClockStream::Produce(BYTE* out, int64_t frames, int64_t, int64_t) {
  std::memset(out, SilenceByte(format_), static_cast<size_t>(frames) * format_.nBlockAlign);
}

void ClockStream::Consume(const BYTE*, size_t, int64_t, int64_t) {}

namespace {

// Samples in containers of `Container` bytes (0: of `container` bytes, any
// width), as ReadSample reads them.
template <int Container>
int SampleAt(const BYTE* frame, int container, int channel) {
  if constexpr (Container == 1) {
    // Maps unsigned 8-bit to the 16-bit range: 0 becomes -32768 and 255 becomes 32512.
    return (static_cast<int>(frame[channel]) - 128) << 8;
  } else {
    const int width = Container == 0 ? container : Container;
    int16_t s;
    // Takes the two most significant bytes of a little-endian container. For 3-byte samples,
    // channel 1 reads bytes 4 and 5.
    std::memcpy(&s, frame + channel * width + width - 2, 2);
    return s;
  }
}

template <int Container, bool EightBitTarget>
void ConvertRun(const BYTE* source, const WAVEFORMATEX& sf, BYTE* target, const WAVEFORMATEX& tf,
                int64_t frames) {
  // Only a container of no fixed width is read from the format.
  const int container = Container != 0 ? Container : sf.nBlockAlign / sf.nChannels;
  const int channels = tf.nChannels;
  const bool mix = channels == 1 && sf.nChannels > 1;
  for (int64_t i = 0; i < frames; ++i, source += sf.nBlockAlign, target += tf.nBlockAlign) {
    for (int c = 0; c < channels; ++c) {
      int v;
      if (mix) {
        int sum = 0;
        // A multichannel source feeding a mono target is averaged across all its channels.
        for (int k = 0; k < sf.nChannels; ++k) sum += SampleAt<Container>(source, container, k);
        v = sum / sf.nChannels;
      } else {
        // Target channels beyond the source's repeat its last channel, so a mono source fills both
        // sides of a stereo target.
        v = SampleAt<Container>(source, container, std::min<int>(c, sf.nChannels - 1));
      }
      if constexpr (EightBitTarget) {
        // Turns the value back into unsigned 8-bit: -32768 becomes 0.
        target[c] = static_cast<BYTE>((v >> 8) + 128);
      } else {
        const auto s = static_cast<int16_t>(v);
        std::memcpy(target + c * 2, &s, 2);
      }
    }
  }
}

void CopyRun(const BYTE* source, const WAVEFORMATEX&, BYTE* target, const WAVEFORMATEX& tf, int64_t frames) {
  std::memcpy(target, source, static_cast<size_t>(frames) * tf.nBlockAlign);
}

template <bool EightBitTarget>
FrameConverter ConverterInto(int container) {
  switch (container) {
    // A format with no channels gives container 0 and is read as 8-bit, as ReadSample does.
    case 0:
    case 1:
      return &ConvertRun<1, EightBitTarget>;
    case 2:
      return &ConvertRun<2, EightBitTarget>;
    case 3:
      return &ConvertRun<3, EightBitTarget>;
    case 4:
      return &ConvertRun<4, EightBitTarget>;
    default:
      return &ConvertRun<0, EightBitTarget>;
  }
}

}  // namespace

int ReadSample(const BYTE* frame, const WAVEFORMATEX& format, int channel) {
  const int container = format.nChannels > 0 ? format.nBlockAlign / format.nChannels : 0;
  if (container <= 1) return SampleAt<1>(frame, container, channel);
  return SampleAt<0>(frame, container, channel);
}

FrameConverter ConverterFor(const WAVEFORMATEX& sf, const WAVEFORMATEX& tf) {
  // Identical layouts are copied byte for byte, with no rate or sample change.
  if (sf.nChannels == tf.nChannels && sf.wBitsPerSample == tf.wBitsPerSample &&
      sf.nBlockAlign == tf.nBlockAlign)
    return &CopyRun;
  const int container = sf.nChannels > 0 ? sf.nBlockAlign / sf.nChannels : 0;
  return tf.wBitsPerSample == 8 ? ConverterInto<true>(container) : ConverterInto<false>(container);
}

}  // namespace plat::wave
