#pragma once
// Shared by the control tests: small 24-bit DIBs whose pixels depend on a
// seed, so two of them differ everywhere and a copy can be compared byte for
// byte through its saved image; the ground that controls are painted on, pixels
// and mouse positions as the tests compare and send them; and the fixture with
// the application and the screen for tests that make forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/user/Input.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "platform/vcl/Streams.h"
#include "support/FormsFixture.h"

namespace controls::testing {

inline std::unique_ptr<vcl::TBitmap> PatternBitmap(int width, int height, int seed) {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetPixelFormat(vcl::pf24bit);
  bitmap->SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
    for (int x = 0; x < width; ++x) {
      // Blocks of flat colour with a gradient: both runs and copies occur.
      row[3 * x + 0] = static_cast<uint8_t>(seed * 37 + (x / 11) * 20);
      row[3 * x + 1] = static_cast<uint8_t>(seed * 91 + y * 3);
      row[3 * x + 2] = static_cast<uint8_t>((x + y + seed) % 7 == 0 ? 255 : seed * 13);
    }
  }
  return bitmap;
}

// Pixels that no coder can shorten.
inline std::unique_ptr<vcl::TBitmap> NoiseBitmap(int width, int height, uint32_t seed) {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetPixelFormat(vcl::pf24bit);
  bitmap->SetSize(width, height);
  uint32_t state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
    for (int i = 0; i < width * 3; ++i) {
      state = state * 1664525u + 1013904223u;
      row[i] = static_cast<uint8_t>(state >> 24);
    }
  }
  return bitmap;
}

// The image as the bitmap saves it.
inline std::vector<uint8_t> ImageOf(vcl::TBitmap& bitmap) {
  vcl::TMemoryStream stream;
  bitmap.SaveToStream(stream);
  return {stream.Memory(), stream.Memory() + stream.Size()};
}

// A ground that no control paints, so a test sees which pixels a control left.
inline constexpr vcl::TColor kGround = 0x030201;

// `c`, system colours resolved, as a pixel of a bitmap reads.
inline vcl::TColor Rgb(vcl::TColor c) { return static_cast<vcl::TColor>(vcl::ColorToRGB(c)); }

// The position of a mouse message.
inline plat::LPARAM Point(int x, int y) {
  return plat::MAKELPARAM(static_cast<plat::WORD>(x), static_cast<plat::WORD>(y));
}

using FormsTest = ::testsupport::FormsTest;

}  // namespace controls::testing
