#pragma once
// How a display reads the data it is given, from the wave format the
// connector hands on: the sample rate and width, the samples in a frame and
// the mode its published Mode property shows. Every display takes its
// format through here. Of more than two channels the first two are
// analysed: "left" is a frame's first sample and "right" its second.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/MMTypes.h"
#include "platform/mm/MMSystem.h"

namespace displays {

struct TMMFrameLayout {
  int32_t sample_rate = 44100;
  engine::TMMBits bits = engine::b8Bit;
  int32_t channels = 1;

  // Three and more channels show as multi-channel.
  engine::TMMMode Mode() const;
  int32_t SampleBytes() const { return bits + 1; }
  int32_t FrameBytes() const { return SampleBytes() * channels; }
};

// The frames a Mode property names where no format gave them.
inline int32_t ChannelsOfMode(engine::TMMMode mode) { return mode + 1; }

// The layout of a format that passes IsValidPCMFormat; nothing for any other.
std::optional<TMMFrameLayout> FrameLayoutOf(const plat::WAVEFORMATEX* format);

// The library's "Invalid WaveFormat" message, which a display raises with
// its own error class for a format it cannot read.
std::string InvalidWaveFormatMessage();

// The layout of `format`, or E raised with that message.
template <class E>
TMMFrameLayout AcceptFrameLayout(const plat::WAVEFORMATEX* format) {
  const std::optional<TMMFrameLayout> layout = FrameLayoutOf(format);
  if (!layout) throw E(InvalidWaveFormatMessage());
  return *layout;
}

}  // namespace displays
