#pragma once
// Colours as the screen and 24-bit bitmaps hold their pixels: 0x00RRGGBB.
#include <cstdint>

#include "platform/vcl/Graphics.h"

namespace testsupport {

// `c`, system colours resolved, as a pixel reads.
inline uint32_t Rgb(vcl::TColor c) {
  const auto v = static_cast<uint32_t>(vcl::ColorToRGB(c));
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

}  // namespace testsupport
