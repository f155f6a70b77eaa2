#pragma once
// The wave containers of the RIFF family, told apart by a file's first bytes.
// A file that begins with one of their headers is a wave file or nothing:
// readers of other formats (the MPEG probe) never search it. Header only:
// the decoder modules use it too.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plat {

enum class RiffFamily { kNone, kRiff, kRifx, kRf64, kBw64, kWave64 };

// Wave64 names its chunks by GUID; the whole file is its "riff" chunk.
inline constexpr uint8_t kWave64RiffGuid[16] = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                                                0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};

// The container whose header the first `size` bytes at `head` begin with.
inline RiffFamily RiffFamilyOf(const uint8_t* head, size_t size) {
  if (size >= sizeof kWave64RiffGuid && std::memcmp(head, kWave64RiffGuid, sizeof kWave64RiffGuid) == 0)
    return RiffFamily::kWave64;
  if (size < 4) return RiffFamily::kNone;
  if (std::memcmp(head, "RIFF", 4) == 0) return RiffFamily::kRiff;
  if (std::memcmp(head, "RIFX", 4) == 0) return RiffFamily::kRifx;
  if (std::memcmp(head, "RF64", 4) == 0) return RiffFamily::kRf64;
  if (std::memcmp(head, "BW64", 4) == 0) return RiffFamily::kBw64;
  return RiffFamily::kNone;
}

}  // namespace plat
