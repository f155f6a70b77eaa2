/*
 * Turns a wave format that passes IsValidPCMFormat into the frame layout the displays read. It
 * also fetches the library message that a display raises for any other format.
 */
#include "displays/MMFrameLayout.h"

#include <algorithm>

#include "engine/MMObj.h"
#include "engine/MMPCMSup.h"

namespace displays {

engine::TMMMode TMMFrameLayout::Mode() const {
  return static_cast<engine::TMMMode>(
      std::clamp<int32_t>(channels - 1, engine::mMono, engine::mMultiChannel));
}

std::optional<TMMFrameLayout> FrameLayoutOf(const plat::WAVEFORMATEX* format) {
  if (!engine::IsValidPCMFormat(format)) return std::nullopt;
  TMMFrameLayout layout;
  layout.sample_rate = static_cast<int32_t>(format->nSamplesPerSec);
  // Any sample width other than 16 is stored as 8-bit.
  layout.bits = format->wBitsPerSample == 16 ? engine::b16Bit : engine::b8Bit;
  layout.channels = format->nChannels;
  return layout;
}

std::string InvalidWaveFormatMessage() {
  return engine::LoadLibraryMessage(engine::kInvalidWaveFormatMessage);
}

}  // namespace displays
