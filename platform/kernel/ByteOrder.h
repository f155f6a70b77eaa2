#pragma once
// Little-endian values in bytes at any alignment, as the file formats the
// program reads and writes (RIFF, icons, bitmaps, skins) store them. Header
// only: the decoder modules use it too.
#include <cstdint>

namespace plat {

inline uint16_t Le16(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t Le32(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void PutLe32(void* at, uint32_t value) {
  auto* p = static_cast<uint8_t*>(at);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace plat
