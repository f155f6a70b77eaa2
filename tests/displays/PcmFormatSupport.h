#pragma once
// The PCM format the display tests describe their samples with.
#include "engine/MMPCMSup.h"

namespace displaytest {

inline plat::WAVEFORMATEX Format(int bits, int channels, int rate = 44100) {
  plat::WAVEFORMATEX format{};
  engine::BuildPCMFormat(format, bits, channels, rate);
  return format;
}

}  // namespace displaytest
