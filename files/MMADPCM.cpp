/*
 * Checks, suggests and decodes tag-2 ADPCM. IsStandardMSADPCMFormat demands the exact standard
 * coefficient table, while IsDecodableMSADPCMFormat accepts any table that fits cbSize, as long as
 * the samples per block fit the block. SuggestMSADPCMFormat works both ways: from PCM to a
 * standard ADPCM format, and from standard ADPCM to PCM. DecodeMSADPCM walks whole blocks, writing
 * each block's two header samples per channel and then one sample per 4-bit code.
 */
#include "files/MMADPCM.h"

#include <algorithm>
#include <cstring>

#include "engine/MMPCMSup.h"
#include "platform/kernel/ByteOrder.h"

namespace files {

namespace {

// The table IsStandardMSADPCMFormat compares against and SuggestMSADPCMFormat writes out.
constexpr ADPCMCOEFSET kStandardCoef[kMSADPCMNumCoef] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                                         {240, 0}, {460, -208}, {392, -232}};

constexpr int64_t kMaxDelta = 1 << 24;

// Indexed by the unsigned nibble 0..15 and scaled by 256, since the product is shifted right by 8.
constexpr int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                     768, 614, 512, 409, 307, 230, 230, 230};

// The extra data behind the 18-byte record; callers have checked cbSize.
const uint8_t* Extra(const plat::WAVEFORMATEX* f) { return reinterpret_cast<const uint8_t*>(f + 1); }

// The extra data holds little-endian samples per block at offset 0, the coefficient count at 2,
// and 4-byte coefficient pairs from 4.
uint16_t SamplesPerBlock(const plat::WAVEFORMATEX* f) { return plat::Le16(Extra(f)); }
uint16_t NumCoef(const plat::WAVEFORMATEX* f) { return plat::Le16(Extra(f) + 2); }
ADPCMCOEFSET Coef(const plat::WAVEFORMATEX* f, int i) {
  const uint8_t* p = Extra(f) + 4 + 4 * i;
  return {engine::Load16(p), engine::Load16(p + 2)};
}

// The 16-bit form is stored low byte first; in the 8-bit form, 32767 becomes 255.
void Store(uint8_t*& out, int32_t sample, bool eight_bit) {
  if (eight_bit) {
    // Division rounds toward zero, so -1 is 128 and -32768 is 0.
    *out++ = static_cast<uint8_t>(sample / 256 + 128);
  } else {
    out[0] = static_cast<uint8_t>(sample & 0xFF);
    out[1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
    out += 2;
  }
}

}  // namespace

bool IsStandardMSADPCMFormat(const plat::WAVEFORMATEX* format) {
  if (format == nullptr || format->wFormatTag != plat::WAVE_FORMAT_ADPCM || format->wBitsPerSample != 4 ||
      format->nChannels < 1 || format->nChannels > 4 || format->cbSize < kMSADPCMExtraSize)
    return false;
  // The count must be exact, and cbSize has already been checked to hold the full table.
  if (NumCoef(format) != kMSADPCMNumCoef) return false;
  for (int i = 0; i < kMSADPCMNumCoef; ++i) {
    const ADPCMCOEFSET c = Coef(format, i);
    if (c.iCoef1 != kStandardCoef[i].iCoef1 || c.iCoef2 != kStandardCoef[i].iCoef2) return false;
  }
  return true;
}

bool IsDecodableMSADPCMFormat(const plat::WAVEFORMATEX* format) {
  // The decoder keeps per-channel state in arrays of 4, so at most 4 channels.
  if (format == nullptr || format->wFormatTag != plat::WAVE_FORMAT_ADPCM || format->wBitsPerSample != 4 ||
      format->nChannels < 1 || format->nChannels > 4 || format->cbSize < 4)
    return false;
  const int32_t n = format->nChannels;
  const int32_t num_coef = NumCoef(format);
  if (num_coef < 1 || format->cbSize < 4 + 4 * num_coef) return false;
  const int32_t align = format->nBlockAlign;
  const int32_t spb = SamplesPerBlock(format);
  // Each channel's header takes 7 bytes, and the first two samples come from it.
  if (align < 7 * n || spb < 2) return false;
  // The codes give two per byte, spread over the channels. Mono with align 256 allows up to
  // (249*2)/1+2 = 500 samples per block.
  return spb <= (align - 7 * n) * 2 / n + 2;
}

bool SuggestMSADPCMFormat(const plat::WAVEFORMATEX* source, ADPCMWAVEFORMAT& dest, int32_t bits,
                          int32_t channels, int32_t sample_rate) {
  // Zero or negative bits, channels and rate mean taking them from the source, or 16 bits.
  if (engine::IsValidPCMFormat(source)) {
    const int32_t n = channels > 0 ? channels : source->nChannels;
    const int32_t rate = sample_rate > 0 ? sample_rate : static_cast<int32_t>(source->nSamplesPerSec);
    ADPCMWAVEFORMAT f{};
    f.wfx.wFormatTag = plat::WAVE_FORMAT_ADPCM;
    f.wfx.nChannels = static_cast<plat::WORD>(n);
    f.wfx.nSamplesPerSec = static_cast<plat::DWORD>(rate);
    f.wfx.wBitsPerSample = 4;
    int32_t align = 256 * n;
    // For mono at 22050, align is 2*256 = 512 and samples per block are (505*8)/4+2 = 1012.
    if (rate > 11025) align = (rate / 11000) * 256 * n;
    f.wfx.nBlockAlign = static_cast<plat::WORD>(align);
    f.wSamplesPerBlock = static_cast<uint16_t>(((align - 7 * n) * 8) / (4 * n) + 2);
    const int32_t b = (4 * n * rate) / 8;
    // For mono at 22050, b is 11025, 11025/512 is 21, and the result is 147+11025+7 = 11179.
    f.wfx.nAvgBytesPerSec = static_cast<plat::DWORD>((b / align) * 7 * n + b + 7 * n);
    f.wfx.cbSize = kMSADPCMExtraSize;
    f.wNumCoef = kMSADPCMNumCoef;
    std::memcpy(f.aCoef, kStandardCoef, sizeof(kStandardCoef));
    dest = f;
    return true;
  }
  if (IsStandardMSADPCMFormat(source)) {
    ADPCMWAVEFORMAT f{};
    // The PCM direction ignores the channels and rate arguments.
    engine::BuildPCMFormat(f.wfx, bits > 0 ? bits : 16, source->nChannels,
                           static_cast<int32_t>(source->nSamplesPerSec));
    dest = f;
    return true;
  }
  return false;
}

int32_t MSADPCMBlockOutputBytes(const plat::WAVEFORMATEX* source_format, int32_t dest_bits) {
  if (!IsDecodableMSADPCMFormat(source_format)) return 0;
  // A full block's samples times channels times bytes per sample; zero when the format is
  // undecodable.
  return SamplesPerBlock(source_format) * source_format->nChannels * (dest_bits == 8 ? 1 : 2);
}

// Returns the bytes written. It returns 0 on bad arguments or on any out-of-range predictor index,
// even after earlier blocks have been written.
int32_t DecodeMSADPCM(const plat::WAVEFORMATEX* source_format, const plat::WAVEFORMATEX* dest_format,
                      const void* source, void* dest, int32_t source_bytes, int32_t dest_bytes) {
  if (!IsDecodableMSADPCMFormat(source_format) || dest_format == nullptr || source == nullptr ||
      dest == nullptr || source_bytes <= 0 || dest_bytes <= 0)
    return 0;
  const int32_t n = source_format->nChannels;
  const int32_t align = source_format->nBlockAlign;
  const int32_t spb = SamplesPerBlock(source_format);
  const int32_t num_coef = NumCoef(source_format);
  const bool eight_bit = dest_format->wBitsPerSample == 8;
  const int32_t sample_bytes = eight_bit ? 1 : 2;
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(dest);
  int32_t written = 0;

  for (int32_t offset = 0; offset < source_bytes; offset += align) {
    const int32_t avail = std::min(align, source_bytes - offset);
    // A trailing fragment shorter than the headers ends decoding.
    if (avail < 7 * n) break;
    // A short last block gives the whole frames its codes hold.
    const int32_t frames = 2 + std::min(spb - 2, (avail - 7 * n) * 2 / n);
    const int32_t block_out = frames * n * sample_bytes;
    // Stops before a block would overrun the destination, so only whole blocks are written.
    if (written + block_out > dest_bytes) break;

    const uint8_t* p = in + offset;
    ADPCMCOEFSET coef[4];
    int32_t delta[4], s1[4], s2[4];
    for (int32_t c = 0; c < n; ++c) {
      // The header holds n predictor bytes, then n deltas, n first samples and n second samples,
      // each 16-bit.
      const int32_t index = p[c];
      if (index >= num_coef) return 0;
      coef[c] = Coef(source_format, index);
    }
    for (int32_t c = 0; c < n; ++c) {
      delta[c] = engine::Load16(p + n + 2 * c);
      s1[c] = engine::Load16(p + 3 * n + 2 * c);
      s2[c] = engine::Load16(p + 5 * n + 2 * c);
    }
    // The older sample s2 is written before s1.
    for (int32_t c = 0; c < n; ++c) Store(out, s2[c], eight_bit);
    for (int32_t c = 0; c < n; ++c) Store(out, s1[c], eight_bit);

    const uint8_t* codes = p + 7 * n;
    int32_t k = 0;
    for (int32_t f = 2; f < frames; ++f) {
      for (int32_t c = 0; c < n; ++c, ++k) {
        // k counts codes across channels, and the high nibble comes first.
        const uint8_t byte = codes[k / 2];
        const int32_t nibble = (k % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
        // Nibbles 8..15 become codes -8..-1.
        const int32_t code = nibble >= 8 ? nibble - 16 : nibble;
        // The sample uses the old delta, and the adapted delta applies to the next code.
        const int64_t old = delta[c];
        // Past kMaxDelta every code but 0 saturates anyway; the cap keeps a
        // crafted block from overflowing the step.
        delta[c] = static_cast<int32_t>(std::clamp<int64_t>((kAdaptation[nibble] * old) >> 8, 16, kMaxDelta));
        // 64-bit because the coefficients come from the file and may be large.
        const int64_t predicted =
            (static_cast<int64_t>(s1[c]) * coef[c].iCoef1 + static_cast<int64_t>(s2[c]) * coef[c].iCoef2) >>
            8;
        const auto sample = static_cast<int32_t>(std::clamp<int64_t>(predicted + code * old, -32768, 32767));
        Store(out, sample, eight_bit);
        s2[c] = s1[c];
        s1[c] = sample;
      }
    }
    written += block_out;
  }
  return written;
}

}  // namespace files
