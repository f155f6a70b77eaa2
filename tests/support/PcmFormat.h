#pragma once
// The PCM format tests describe their samples with.
#include <cstdint>

#include "engine/MMPCMSup.h"

namespace testsupport {

inline plat::WAVEFORMATEX Pcm(int bits, int channels, int rate = 44100) {
  plat::WAVEFORMATEX f{};
  engine::BuildPCMFormat(f, static_cast<uint16_t>(bits), static_cast<uint16_t>(channels),
                         static_cast<uint32_t>(rate));
  return f;
}

}  // namespace testsupport
