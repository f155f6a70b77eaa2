/*
 * Works on raw blocks of little-endian PCM bytes: it checks and builds formats, converts between 8
 * and 16 bits, applies fixed-point gain, scans for peaks and min/max, and searches for level
 * crossings. Most routines derive a two-flag layout from the format with LayoutOf and count whole
 * frames with FrameCount. They then walk the interleaved samples at index frame × channels +
 * channel, reading 16-bit values through Load16 and Store16 because buffers may be unaligned.
 * 8-bit samples are unsigned around 128, and routines subtract or compare against that silence
 * value. No routine keeps state between calls.
 */
#include "engine/MMPCMSup.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace engine {

// Load16 and Store16 copy bytes in native order, so the build refuses hosts where that order
// differs from the data's.
static_assert(std::endian::native == std::endian::little, "PCM data is little-endian");

namespace {

struct PcmLayout {
  bool eight_bit;
  bool stereo;
};

PcmLayout LayoutOf(const plat::WAVEFORMATEX& format) {
  // A 4-channel format is read with this layout as two interleaved channels.
  return {format.wBitsPerSample == 8, format.nChannels != 1};
}

// Samples per channel over whole frames only.
int32_t FrameCount(PcmLayout layout, int32_t bytes) {
  if (bytes <= 0) return 0;
  // 16-bit stereo uses 4 bytes per frame, so 1023 bytes give 255 frames and the partial frame is
  // ignored.
  return bytes / ((layout.eight_bit ? 1 : 2) * (layout.stereo ? 2 : 1));
}

int16_t Silence(PcmLayout layout) { return layout.eight_bit ? 128 : 0; }

}  // namespace

bool IsValidPCMFormat(const plat::WAVEFORMATEX* format) {
  // A null or non-PCM format is rejected before its other fields are read.
  if (format == nullptr || format->wFormatTag != plat::WAVE_FORMAT_PCM) return false;
  const plat::WORD channels = format->nChannels;
  return (format->wBitsPerSample == 8 || format->wBitsPerSample == 16) &&
         (channels == 1 || channels == 2 || channels == 4) && format->nSamplesPerSec >= 4000 &&
         format->nSamplesPerSec <= 100000;
}

void BuildPCMFormat(plat::WAVEFORMATEX& format, int32_t bits, int32_t channels, int32_t rate) {
  format.wFormatTag = plat::WAVE_FORMAT_PCM;
  format.nChannels = static_cast<plat::WORD>(channels);
  format.nSamplesPerSec = static_cast<plat::DWORD>(rate);
  format.wBitsPerSample = static_cast<plat::WORD>(bits);
  // 16 bits, 2 channels and 44100 Hz give a block align of 4 and 176400 bytes per second.
  format.nBlockAlign = static_cast<plat::WORD>(bits * channels / 8);
  format.nAvgBytesPerSec = static_cast<plat::DWORD>(format.nBlockAlign) * format.nSamplesPerSec;
  format.cbSize = 0;
}

int32_t ConvertPCMBits(int32_t dest_bits, void* dest, int32_t src_bits, const void* src, int32_t src_bytes) {
  // Dest must hold the returned count, which is twice src_bytes for 8 to 16 bits.
  if (dest == nullptr || src == nullptr || src_bytes <= 0) return 0;
  auto* out = static_cast<uint8_t*>(dest);
  const auto* in = static_cast<const uint8_t*>(src);
  if (dest_bits == src_bits) {
    // memmove also handles overlapping buffers.
    std::memmove(out, in, static_cast<size_t>(src_bytes));
    return src_bytes;
  }
  if (src_bits == 8 && dest_bits == 16) {
    // 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
    for (int32_t i = 0; i < src_bytes; ++i) Store16(out + 2 * i, static_cast<int16_t>((in[i] - 128) * 256));
    return 2 * src_bytes;
  }
  if (src_bits == 16 && dest_bits == 8) {
    const int32_t count = src_bytes / 2;
    // Division truncates toward zero: -32768 becomes 0, -1 becomes 128 and 32767 becomes 255. An
    // odd trailing byte is dropped.
    for (int32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(Load16(in + 2 * i) / 256 + 128);
    return count;
  }
  // Other widths would divide by a zero sample size or misread the data.
  return 0;
}

bool ApplyPCMGain(const plat::WAVEFORMATEX* format, void* buffer, int32_t bytes, int32_t left_gain,
                  int32_t right_gain) {
  if (format == nullptr || format->wFormatTag != plat::WAVE_FORMAT_PCM || buffer == nullptr) return false;
  const PcmLayout layout = LayoutOf(*format);
  // When every gain in use is unity, the buffer is left untouched and the result is false; mono
  // never reads the right gain.
  if (left_gain == kUnityGain && (!layout.stereo || right_gain == kUnityGain)) return false;
  const int32_t frames = FrameCount(layout, bytes);
  const int channels = layout.stereo ? 2 : 1;
  const int32_t gains[2] = {left_gain, right_gain};
  auto* p = static_cast<uint8_t*>(buffer);
  bool clipped = false;
  auto scale = [&](int32_t s, int32_t gain, int32_t lo, int32_t hi) {
    // 64-bit product: large gains must clip, not wrap.
    int64_t v = (static_cast<int64_t>(s) * gain) >> 14;
    // 16-bit 20000 at gain 32768 gives 20000 × 32768 >> 14 = 40000, which clips to 32767. The
    // shift rounds negative products down.
    if (v > hi) {
      v = hi;
      clipped = true;
    } else if (v < lo) {
      v = lo;
      clipped = true;
    }
    return static_cast<int32_t>(v);
  };
  for (int32_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      const int32_t i = f * channels + c;
      if (layout.eight_bit)
        p[i] = static_cast<uint8_t>(scale(p[i] - 128, gains[c], -128, 127) + 128);
      else
        Store16(p + 2 * i, static_cast<int16_t>(scale(Load16(p + 2 * i), gains[c], -32768, 32767)));
    }
  }
  // False also means nothing clipped, not only that nothing changed.
  return clipped;
}

int16_t ClipToByteRange(int16_t value) {
  // This bounds the signed 8-bit range, not the unsigned stored bytes.
  if (value > 127) return 127;
  if (value < -128) return -128;
  return value;
}

int16_t ClipToWordRange(int32_t value) {
  if (value > 32767) return 32767;
  if (value < -32768) return -32768;
  return static_cast<int16_t>(value);
}

void FindPeakSamples(const plat::WAVEFORMATEX* format, const void* buffer, int32_t bytes, int16_t& left_peak,
                     int16_t& right_peak) {
  // A null format gives 0 for both. A null buffer or no whole frame gives silence, since both
  // peaks start there.
  left_peak = right_peak = 0;
  if (format == nullptr) return;
  const PcmLayout layout = LayoutOf(*format);
  const int16_t silence = Silence(layout);
  int16_t peak[2] = {silence, silence};
  int32_t distance[2] = {0, 0};
  const int32_t frames = buffer != nullptr ? FrameCount(layout, bytes) : 0;
  const int channels = layout.stereo ? 2 : 1;
  const auto* p = static_cast<const uint8_t*>(buffer);
  for (int32_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      const int32_t i = f * channels + c;
      // 8-bit values stay in stored unsigned form, so their distance is measured from 128.
      const int16_t v = layout.eight_bit ? p[i] : Load16(p + 2 * i);
      const int32_t d = v > silence ? v - silence : silence - v;
      // The strict comparison keeps the earliest of equally distant samples.
      if (d > distance[c]) {
        distance[c] = d;
        peak[c] = v;
      }
    }
  }
  left_peak = peak[0];
  right_peak = layout.stereo ? peak[1] : peak[0];
}

namespace {

// Per channel of `kChannels` interleaved ones the distance of the values
// farthest from `silence`: their smallest and largest first, in a loop of
// minima and maxima the compiler runs many values at a time.
template <typename T, int kChannels>
void PeakDistances(const uint8_t* p, int32_t frames, int32_t silence, int32_t (&distance)[2]) {
  // Low and high are seeded from frame 0, so callers must pass at least one frame;
  // FindPeakDistances checks this.
  T low[kChannels];
  T high[kChannels];
  for (int c = 0; c < kChannels; ++c) {
    std::memcpy(&low[c], p + c * sizeof(T), sizeof(T));
    high[c] = low[c];
  }
  for (int32_t f = 1; f < frames; ++f) {
    for (int c = 0; c < kChannels; ++c) {
      T v;
      std::memcpy(&v, p + (static_cast<size_t>(f) * kChannels + c) * sizeof(T), sizeof(T));
      low[c] = std::min(low[c], v);
      high[c] = std::max(high[c], v);
    }
  }
  // 8-bit values ranging 100..200 give max(200 - 128, 128 - 100) = 72. The int arithmetic keeps
  // 16-bit differences from wrapping.
  for (int c = 0; c < kChannels; ++c) distance[c] = std::max(high[c] - silence, silence - low[c]);
}

}  // namespace

void FindPeakDistances(const plat::WAVEFORMATEX* format, const void* buffer, int32_t bytes, int32_t& left,
                       int32_t& right) {
  left = right = 0;
  if (format == nullptr || buffer == nullptr) return;
  const PcmLayout layout = LayoutOf(*format);
  const int32_t frames = FrameCount(layout, bytes);
  if (frames == 0) return;
  const auto* p = static_cast<const uint8_t*>(buffer);
  const int32_t silence = Silence(layout);
  int32_t distance[2] = {0, 0};
  // Each of the four layouts gets its own instantiation, with a fixed type and channel count in
  // the inner loop.
  if (layout.eight_bit)
    layout.stereo ? PeakDistances<uint8_t, 2>(p, frames, silence, distance)
                  : PeakDistances<uint8_t, 1>(p, frames, silence, distance);
  else
    layout.stereo ? PeakDistances<int16_t, 2>(p, frames, silence, distance)
                  : PeakDistances<int16_t, 1>(p, frames, silence, distance);
  left = distance[0];
  right = layout.stereo ? distance[1] : distance[0];
}

void FindMinMaxOrdered(const plat::WAVEFORMATEX* format, const void* buffer, int32_t bytes,
                       int16_t& left_first, int16_t& left_second, int16_t& right_first,
                       int16_t& right_second) {
  left_first = left_second = right_first = right_second = 0;
  if (format == nullptr) return;
  const PcmLayout layout = LayoutOf(*format);
  const int16_t silence = Silence(layout);
  // Of more channels than two, the first two of each frame are read.
  const int32_t stride = std::max<int32_t>(format->nChannels, 1);
  // Here the stride is the real channel count: 16-bit 4-channel frames are 8 bytes, so 800 bytes
  // give 100 frames.
  const int32_t frames = buffer != nullptr && bytes > 0 ? bytes / ((layout.eight_bit ? 1 : 2) * stride) : 0;
  if (frames == 0) {
    left_first = left_second = right_first = right_second = silence;
    return;
  }
  const int channels = layout.stereo ? 2 : 1;
  const auto* p = static_cast<const uint8_t*>(buffer);
  // The running maximum starts at the smallest value, so a block that sits at
  // negative full scale reports that value and not one it never held.
  int32_t lo[2], hi[2], lo_frame[2] = {0, 0}, hi_frame[2] = {0, 0};
  for (int c = 0; c < 2; ++c) {
    // The minimum starts at the top of the range and the maximum at the bottom, so the first
    // sample sets both.
    lo[c] = layout.eight_bit ? 127 : 32767;
    hi[c] = layout.eight_bit ? -128 : -32768;
  }
  for (int32_t f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      const int32_t i = f * stride + c;
      // 8-bit samples are compared as signed values; the bias is added back when the results are
      // stored.
      const int32_t v = layout.eight_bit ? p[i] - 128 : Load16(p + 2 * i);
      if (v < lo[c]) {
        lo[c] = v;
        lo_frame[c] = f;
      }
      if (v > hi[c]) {
        hi[c] = v;
        hi_frame[c] = f;
      }
    }
  }
  const int32_t bias = layout.eight_bit ? 128 : 0;
  int16_t first[2], second[2];
  for (int c = 0; c < channels; ++c) {
    // Ties, as with a single frame, put the minimum first. A maximum at frame 3 and a minimum at
    // frame 7 give the maximum first.
    const bool max_first = hi_frame[c] < lo_frame[c];
    first[c] = static_cast<int16_t>((max_first ? hi[c] : lo[c]) + bias);
    second[c] = static_cast<int16_t>((max_first ? lo[c] : hi[c]) + bias);
  }
  // Mono uses index 0 for both sides, copying the left pair to the right.
  const int r = layout.stereo ? 1 : 0;
  left_first = first[0];
  left_second = second[0];
  right_first = first[r];
  right_second = second[r];
}

int32_t FindLevelCrossing(const plat::WAVEFORMATEX* format, const void* buffer, int32_t bytes,
                          int32_t channel, int32_t slope, int32_t level) {
  // Only slopes 1 and 2 are searched; any other value gives -1.
  if (format == nullptr || buffer == nullptr || bytes <= 0 || (slope != 1 && slope != 2)) return -1;
  const PcmLayout layout = LayoutOf(*format);
  const int64_t signed_level = slope == 2 ? -static_cast<int64_t>(level) : level;
  // A level of 50 gives 191 for 8-bit and 16350 for 16-bit. Falling 50 gives -6350 / 100 = -63
  // plus 128, which is 65.
  const int64_t t = layout.eight_bit ? signed_level * 127 / 100 + 128 : signed_level * 327;
  // Rising needs the earlier sample below t and the later one at or above it; falling mirrors
  // that.
  auto crosses = [&](int64_t a, int64_t b) { return slope == 1 ? (a < t && t <= b) : (a > t && t >= b); };
  const auto* p = static_cast<const uint8_t*>(buffer);

  if (!layout.stereo) {
    if (layout.eight_bit) {
      for (int32_t k = 0; k + 2 < bytes; ++k)
        if (crosses(p[k], p[k + 1])) return k + 1;
    } else {
      // An odd trailing byte is not read.
      const int32_t n = bytes & ~1;
      for (int32_t k = 0; 2 * k + 4 < n; ++k)
        if (crosses(Load16(p + 2 * k), Load16(p + 2 * k + 2))) return 2 * k + 2;
    }
    return -1;
  }
  if (layout.eight_bit) {
    const int32_t n = bytes & ~1;
    for (int32_t i = 0; i + 4 < n; i += 2) {
      // Left samples sit at even offsets and right samples at odd ones. Within a frame the left is
      // tested first, so channel 0 reports whichever crossing comes earlier.
      if (channel != 2 && crosses(p[i], p[i + 2])) return i + 2;
      if (channel != 1 && crosses(p[i + 1], p[i + 3])) return i + 3;
    }
    return -1;
  }
  // 16-bit stereo searches one channel and reports whole frames.
  const int32_t n = bytes & ~3;
  // Channel 2 reads the right sample at byte 2 of each 4-byte frame; any other value reads the
  // left.
  const int32_t c = channel == 2 ? 2 : 0;
  for (int32_t i = 0; i + 8 < n; i += 4) {
    // The result is the byte offset at the start of the later frame.
    if (crosses(Load16(p + i + c), Load16(p + i + 4 + c))) return i + 4;
    if (crosses(Load16(p + i + 4 + c), Load16(p + i + 8 + c))) return i + 8;
  }
  return -1;
}

}  // namespace engine
