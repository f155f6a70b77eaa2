#pragma once
// Reading the labels of a display's scales off the screen. Each expected text
// is rendered as the scales render it (the scale font, the text colour on the
// background) into a bitmap and cut to its ink; the labels are then looked
// for, in order, among the presented pixels of the scale's label area, and
// the area must show exactly those labels: a label cut by an edge is not
// found, a label printed twice or a stray text leaves pixels over.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/MMUtilsBitmaps.h"
#include "platform/gdi/Text.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/GraphicsBitmap.h"

namespace displaytest {

// Pixels as 0x00RRGGBB, row by row.
struct PixelArea {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint32_t> pixels;

  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline uint32_t PixelOf(vcl::TColor c) {
  auto v = static_cast<uint32_t>(vcl::ColorToRGB(c));
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// A scale label's ink: the smallest box holding the pixels the text changes.
inline PixelArea RenderScaleText(const std::string& text, int orientation, vcl::TColor text_color,
                                 vcl::TColor back) {
  constexpr int kSize = 120, kAnchor = 60;
  vcl::TBitmap bitmap;
  bitmap.SetSize(kSize, kSize);
  vcl::TCanvas* c = bitmap.Canvas();
  c->Brush()->SetColor(back);
  c->Brush()->SetStyle(vcl::bsSolid);
  c->FillRect(vcl::Rect(0, 0, kSize, kSize));
  plat::SetTextColor(c->Handle(), vcl::ColorToRGB(text_color));
  plat::SetBkMode(c->Handle(), plat::TRANSPARENT);
  engine::DrawRotatedText(c->Handle(), kAnchor, kAnchor, text, "ARIAL", 10, orientation);
  const uint32_t background = PixelOf(back);
  int x0 = kSize, y0 = kSize, x1 = -1, y1 = -1;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (PixelOf(c->Pixels(x, y)) != background) {
        x0 = std::min(x0, x), y0 = std::min(y0, y);
        x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  PixelArea ink;
  if (x1 < 0) return ink;
  ink.width = x1 - x0 + 1;
  ink.height = y1 - y0 + 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) ink.pixels.push_back(PixelOf(c->Pixels(x, y)));
  return ink;
}

// The presented pixels of a rectangle, read with `at` (x, y in the form).
inline PixelArea Grab(const std::function<uint32_t(int, int)>& at, int left, int top, int width, int height) {
  PixelArea area{left, top, width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) area.pixels.push_back(at(left + x, top + y));
  return area;
}

inline bool InkAt(const PixelArea& area, const PixelArea& ink, int x, int y) {
  for (int v = 0; v < ink.height; ++v)
    for (int u = 0; u < ink.width; ++u)
      if (area.At(x + u, y + v) != ink.At(u, v)) return false;
  return true;
}

// Reads the labels of a scale in `area` (its label strip, without the axis
// and ticks): each of `texts` must be found whole, in order from the top
// (across, for a horizontal scale from the left), and nothing else may be
// drawn there. Returns the places found, the top-left of each ink box.
inline std::vector<plat::POINT> ExpectScaleLabels(const PixelArea& area,
                                                  const std::vector<std::string>& texts, int orientation,
                                                  bool across, vcl::TColor text_color, vcl::TColor back) {
  std::vector<plat::POINT> found;
  PixelArea expected = area;
  const uint32_t background = PixelOf(back);
  for (uint32_t& p : expected.pixels) p = background;
  int from = 0;
  for (const std::string& text : texts) {
    const PixelArea ink = RenderScaleText(text, orientation, text_color, back);
    std::optional<plat::POINT> at;
    if (across) {
      for (int x = from; !at && x + ink.width <= area.width; ++x)
        for (int y = 0; !at && y + ink.height <= area.height; ++y)
          if (InkAt(area, ink, x, y)) at = plat::POINT{x, y};
    } else {
      for (int y = from; !at && y + ink.height <= area.height; ++y)
        for (int x = 0; !at && x + ink.width <= area.width; ++x)
          if (InkAt(area, ink, x, y)) at = plat::POINT{x, y};
    }
    if (!at) {
      ADD_FAILURE() << "label \"" << text << "\" is not shown whole after " << (across ? "x " : "y ") << from
                    << " of the area at (" << area.left << ", " << area.top << ")";
      continue;
    }
    found.push_back(plat::POINT{area.left + at->x, area.top + at->y});
    for (int v = 0; v < ink.height; ++v)
      for (int u = 0; u < ink.width; ++u) expected.At(at->x + u, at->y + v) = ink.At(u, v);
    from = (across ? at->x + ink.width : at->y + ink.height);
  }
  if (found.size() != texts.size()) return found;
  int stray = 0;
  plat::POINT first{};
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x)
      if (area.At(x, y) != expected.At(x, y) && stray++ == 0)
        first = plat::POINT{area.left + x, area.top + y};
  EXPECT_EQ(stray, 0) << "pixels beside the expected labels, the first at (" << first.x << ", " << first.y
                      << ")";
  return found;
}

}  // namespace displaytest
