/*
 * Paints a small icon as palette indices on an n×n grid: a white sheet with a grey rim and a
 * folded top-right corner, holding a black screen with a green baseline and a lime decaying sine.
 * The grid is then encoded through WriteBmp4 with the standard palette.
 */
#include "WaveGlyph.h"

#include <cmath>
#include <numbers>

#include "BmpWriter.h"

namespace resgen {

std::vector<uint8_t> DrawWaveGlyph() {
  constexpr int n = kWaveGlyphSize;
  std::vector<uint8_t> pixels(static_cast<size_t>(n * n), kSilver);
  auto set = [&](int x, int y, uint8_t ink) {
    if (x >= 0 && y >= 0 && x < n && y < n) pixels[static_cast<size_t>(y * n + x)] = ink;
  };
  // The sheet: white with a dark rim and a folded top-right corner.
  constexpr int left = 4, right = 27, top = 2, bottom = 29, fold = 6;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      // Leaves the corner triangle silver: at y 2 every x from 22 is skipped, and at y 7 only x
      // 27.
      if (x > right - fold && y < top + fold && (x - (right - fold)) > (y - top)) continue;
      const bool rim = x == left || x == right || y == top || y == bottom;
      set(x, y, rim ? kGrey : kWhite);
    }
  for (int i = 0; i <= fold; ++i) {
    set(right - fold + i, top + i, kGrey);
    set(right - fold, top + i, kGrey);
    set(right - fold + i, top + fold, kGrey);
  }
  // A dark screen with a green decaying sine across it.
  constexpr int screen_top = 11, screen_bottom = 24;
  for (int y = screen_top; y <= screen_bottom; ++y)
    for (int x = left + 2; x <= right - 2; ++x) set(x, y, kBlack);
  const double middle = (screen_top + screen_bottom) / 2.0;
  for (int x = left + 3; x <= right - 3; ++x) {
    const double t = static_cast<double>(x - left - 3) / (right - left - 6);
    // t runs 0 to 1 over x 7 to 24, so 4π gives two full periods, and the amplitude shrinks from
    // 5.5 rows to 2.2. lround puts the baseline at row 18.
    const double v = std::sin(t * 4 * std::numbers::pi) * (1.0 - 0.6 * t) * 5.5;
    set(x, static_cast<int>(std::lround(middle)), kGreen);
    set(x, static_cast<int>(std::lround(middle - v)), kLime);
  }
  return WriteBmp4(n, n, kStandardPalette, pixels);
}

}  // namespace resgen
