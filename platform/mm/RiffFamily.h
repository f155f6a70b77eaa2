#pragma once
// The wave containers of the RIFF family, told apart by a file's first bytes,
// and the ID3v2 tags taggers put in front of them.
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

// The bytes of the ID3v2 tag (header, body and footer) the `size` bytes at
// `head` begin with; 0 where they begin with none, or with one whose size is
// not a tag's. Taggers put such tags in front of wave files too.
inline uint64_t Id3v2TagSize(const uint8_t* head, size_t size) {
  if (size < 10 || std::memcmp(head, "ID3", 3) != 0 || ((head[6] | head[7] | head[8] | head[9]) & 0x80))
    return 0;
  const uint64_t body = static_cast<uint64_t>(head[6]) << 21 | head[7] << 14 | head[8] << 7 | head[9];
  return 10 + body + ((head[5] & 0x10) ? 10 : 0);
}

}  // namespace plat
