/*
 * Builds 32 x 32 monochrome cursor files, one per numbered entry of kShapes. A shape's draw
 * function marks black pixels in a fresh Ink through Line, Ring, Polygon, Rect and Pattern, which
 * test pixels against a distance or inside rule and only ever add ink. Some shapes then mirror or
 * transpose a base drawing. CursorFile derives a one-pixel white rim around the ink and writes a
 * one-entry cursor directory, a bitmap info header, a black-and-white colour table, the colour
 * plane and the transparency mask. DrawLibraryCursor finds the entry by number.
 */
#include "LibraryCursors.h"

#include <array>
#include <cmath>
#include <functional>
#include <utility>

namespace resgen {

namespace {

constexpr int kSize = 32;

struct Point {
  double x, y;
};

// The black part of a cursor; a pixel (x, y) is the point (x, y).
class Ink {
 public:
  // Writes outside the 32 x 32 grid are dropped, so shapes touching the edge are clipped.
  void Set(int x, int y, bool on = true) {
    if (x >= 0 && y >= 0 && x < kSize && y < kSize) bits_[y][x] = on;
  }
  // Anything outside the grid reads as empty, which lets the rim test look past the border.
  bool At(int x, int y) const { return x >= 0 && y >= 0 && x < kSize && y < kSize && bits_[y][x]; }

  void Each(const std::function<bool(double, double)>& inside) {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (inside(x, y)) bits_[y][x] = true;
  }
  // A stroke `width` pixels wide with round ends.
  void Line(double x1, double y1, double x2, double y2, double width) {
    // A pixel is inked when its distance to the segment is at most half the width: width 1 on (6,
    // 15)-(24, 15) marks just row 15, from x 6 to 24.
    Each([&](double x, double y) { return SegmentDistance({x, y}, {x1, y1}, {x2, y2}) <= width / 2; });
  }
  void Rect(int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) Set(x, y);
  }
  void Ring(double cx, double cy, double radius, double width) {
    Each([&](double x, double y) { return std::abs(std::hypot(x - cx, y - cy) - radius) <= width / 2; });
  }
  // Filled, edges included.
  void Polygon(std::initializer_list<Point> corners) {
    const std::vector<Point> p(corners);
    Each([&](double x, double y) {
      bool inside = false;
      // Even-odd test: j trails i, so every edge is checked once, including the one from the last
      // corner back to the first; each edge crossing a ray running right from the pixel flips
      // `inside`.
      for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
          inside = !inside;
        // Pixels within half a pixel of an edge count as inside, so thin tips and the outline
        // itself are drawn even where the crossing count misses them.
        if (SegmentDistance({x, y}, p[i], p[j]) <= 0.5) return true;
      }
      return inside;
    });
  }
  // "#" marks a 2 x 2 block, top-left at (x, y).
  void Pattern(int x, int y, std::initializer_list<const char*> rows) {
    // Each character is a 2 x 2 block, so a row of five characters covers ten pixels.
    int row = 0;
    for (const char* text : rows) {
      for (int col = 0; text[col]; ++col)
        if (text[col] == '#') Rect(x + 2 * col, y + 2 * row, x + 2 * col + 1, y + 2 * row + 1);
      ++row;
    }
  }

  // Remap's function maps each destination pixel to its source. Transposing turns a horizontal
  // shape vertical and leaves diagonal pixels such as (15, 15) in place.
  void Transpose() {
    Remap([](int x, int y) { return std::pair{y, x}; });
  }
  void FlipVertical() {
    Remap([](int x, int y) { return std::pair{x, kSize - 1 - y}; });
  }
  void FlipHorizontal() {
    Remap([](int x, int y) { return std::pair{kSize - 1 - x, y}; });
  }

 private:
  static double SegmentDistance(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // t is the projection of p onto the segment, clamped to 0..1 so points past an end measure to
    // that end, which gives round ends; a zero-length segment measures to a.
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::fmax(0, std::fmin(1, t));
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
  }
  template <class F>
  void Remap(F from) {
    // Works from a copy because source and destination pixels overlap.
    std::array<std::array<bool, kSize>, kSize> old = bits_;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        auto [sx, sy] = from(x, y);
        bits_[y][x] = old[sy][sx];
      }
  }

  std::array<std::array<bool, kSize>, kSize> bits_{};
};

// ---- shapes -----------------------------------------------------------------

void ArrowCursor(Ink& ink) { ink.Polygon({{1, 1}, {1, 17}, {5, 13}, {8, 20}, {11, 19}, {8, 12}, {13, 12}}); }

// The ring's centre (12, 12) matches the hot spot of every magnifier entry.
void Magnifier(Ink& ink) {
  ink.Ring(12, 12, 8, 3);
  ink.Line(19, 19, 27, 27, 4);
}

void HorizontalRange(Ink& ink) {
  ink.Line(3, 8, 3, 22, 1);
  ink.Line(27, 8, 27, 22, 1);
  ink.Line(6, 15, 24, 15, 1);
  ink.Polygon({{5, 15}, {10, 10}, {10, 20}});
  ink.Polygon({{25, 15}, {20, 10}, {20, 20}});
}

void ColumnSplit(Ink& ink) {
  ink.Line(13, 4, 13, 26, 1);
  ink.Line(17, 4, 17, 26, 1);
  ink.Line(4, 15, 11, 15, 1);
  ink.Line(19, 15, 26, 15, 1);
  ink.Polygon({{2, 15}, {7, 10}, {7, 20}});
  ink.Polygon({{28, 15}, {23, 10}, {23, 20}});
}

// The arrow's tip is at (15, 1). The flipped and transposed variants move it to (15, 30), (1, 15)
// and (30, 15), which are their hot spots.
void UpArrow(Ink& ink) {
  ink.Line(15, 10, 15, 29, 5);
  ink.Polygon({{15, 1}, {5, 12}, {25, 12}});
}

void CrossHair(Ink& ink) {
  ink.Line(15, 1, 15, 30, 1);
  ink.Line(1, 15, 30, 15, 1);
}

// The hot spot is in pixels from the top-left corner and goes into the cursor directory.
struct Shape {
  int number;
  int hot_x, hot_y;
  void (*draw)(Ink&);
};

// What each cursor is for: 2003 hovers over a movable selection, 2004 drags
// it, 2005 is the hand over a slider's thumb; the rest serve zooming,
// drawing, measuring, markers and the usual arrow badges.
const Shape kShapes[] = {
    {2001, 12, 12,
     [](Ink& ink) {  // zoom in
       Magnifier(ink);
       ink.Line(9, 12, 15, 12, 1);
       ink.Line(12, 9, 12, 15, 1);
     }},
    {2002, 12, 12,
     [](Ink& ink) {  // zoom out
       Magnifier(ink);
       ink.Line(9, 12, 15, 12, 1);
     }},
    {2003, 15, 15,
     [](Ink& ink) {  // open hand
       ink.Polygon({{8, 14}, {25, 14}, {25, 22}, {22, 28}, {11, 28}, {8, 22}});
       ink.Line(11, 14, 11, 5, 3);
       ink.Line(15, 14, 15, 3, 3);
       ink.Line(19, 14, 19, 4, 3);
       ink.Line(23, 14, 23, 7, 3);
       ink.Line(8, 22, 4, 15, 3);
     }},
    {2004, 15, 15,
     [](Ink& ink) {  // closed hand
       ink.Polygon({{8, 12}, {25, 12}, {25, 21}, {22, 27}, {11, 27}, {8, 21}});
       ink.Line(11, 12, 11, 9, 3);
       ink.Line(15, 12, 15, 8, 3);
       ink.Line(19, 12, 19, 8, 3);
       ink.Line(23, 12, 23, 9, 3);
       ink.Line(8, 19, 5, 15, 3);
     }},
    {2005, 12, 1,
     [](Ink& ink) {  // pointing hand
       ink.Polygon({{10, 15}, {26, 15}, {26, 23}, {23, 29}, {13, 29}, {10, 23}});
       ink.Line(12, 15, 12, 2, 3);
       ink.Line(16, 15, 16, 11, 3);
       ink.Line(20, 15, 20, 12, 3);
       ink.Line(24, 16, 24, 13, 3);
       ink.Line(10, 22, 6, 17, 3);
     }},
    {2006, 3, 28,
     [](Ink& ink) {  // pencil
       ink.Line(9, 22, 25, 6, 5);
       ink.Polygon({{3, 28}, {5, 21}, {10, 26}});
     }},
    {2007, 15, 15, CrossHair},
    {2008, 15, 15,
     [](Ink& ink) {  // cross-hair with a free centre
       ink.Line(15, 1, 15, 10, 1);
       ink.Line(15, 20, 15, 30, 1);
       ink.Line(1, 15, 10, 15, 1);
       ink.Line(20, 15, 30, 15, 1);
       ink.Ring(15, 15, 6, 1);
     }},
    {2009, 15, 15, HorizontalRange},
    {2010, 15, 15,
     [](Ink& ink) {
       HorizontalRange(ink);
       ink.Transpose();
     }},
    {2011, 15, 15, ColumnSplit},
    {2012, 15, 15,
     [](Ink& ink) {
       ColumnSplit(ink);
       ink.Transpose();
     }},
    {2013, 1, 1,
     [](Ink& ink) {  // add
       ArrowCursor(ink);
       ink.Line(19, 24, 29, 24, 3);
       ink.Line(24, 19, 24, 29, 3);
     }},
    {2014, 1, 1,
     [](Ink& ink) {  // remove
       ArrowCursor(ink);
       ink.Line(19, 24, 29, 24, 3);
     }},
    {2015, 1, 1,
     [](Ink& ink) {  // help
       ArrowCursor(ink);
       // Eight rows of five blocks cover x 19 to 28 and y 14 to 29.
       ink.Pattern(19, 14, {".###.", "#...#", "....#", "...#.", "..#..", "..#..", ".....", "..#.."});
     }},
    {2016, 1, 1,
     [](Ink& ink) {  // not allowed
       ArrowCursor(ink);
       ink.Ring(24, 24, 5, 3);
       ink.Line(20, 28, 28, 20, 3);
     }},
    {2017, 15, 15,
     [](Ink& ink) {  // move
       ink.Line(15, 5, 15, 25, 3);
       ink.Line(5, 15, 25, 15, 3);
       ink.Polygon({{15, 1}, {10, 6}, {20, 6}});
       ink.Polygon({{15, 30}, {10, 25}, {20, 25}});
       ink.Polygon({{1, 15}, {6, 10}, {6, 20}});
       ink.Polygon({{30, 15}, {25, 10}, {25, 20}});
     }},
    {2018, 12, 15,
     [](Ink& ink) {  // start marker
       ink.Line(12, 2, 12, 29, 1);
       ink.Polygon({{13, 2}, {21, 6}, {13, 10}});
     }},
    {2019, 19, 15,
     [](Ink& ink) {  // end marker
       ink.Line(19, 2, 19, 29, 1);
       ink.Polygon({{18, 2}, {10, 6}, {18, 10}});
     }},
    {2020, 15, 15,
     [](Ink& ink) {  // locator
       ink.Line(15, 6, 15, 29, 1);
       ink.Polygon({{9, 2}, {21, 2}, {15, 8}});
     }},
    {2021, 15, 15,
     [](Ink& ink) {  // cut
       // Dashes two pixels long start at y 7, 11, 15, 19 and 23.
       for (int y = 7; y <= 24; y += 4) ink.Line(15, y, 15, y + 1, 1);
       ink.Polygon({{10, 1}, {20, 1}, {15, 6}});
       ink.Polygon({{10, 30}, {20, 30}, {15, 25}});
     }},
    {2022, 1, 1,
     [](Ink& ink) {  // play
       ArrowCursor(ink);
       ink.Polygon({{20, 18}, {20, 30}, {29, 24}});
     }},
    {2023, 1, 1,
     [](Ink& ink) {  // levels
       ArrowCursor(ink);
       ink.Rect(19, 26, 20, 30);
       ink.Rect(23, 22, 24, 30);
       ink.Rect(27, 18, 28, 30);
     }},
    {2024, 15, 1, UpArrow},
    {2025, 15, 30,
     [](Ink& ink) {
       UpArrow(ink);
       ink.FlipVertical();
     }},
    {2026, 1, 15,
     [](Ink& ink) {
       UpArrow(ink);
       ink.Transpose();
     }},
    {2027, 30, 15,
     [](Ink& ink) {
       UpArrow(ink);
       ink.Transpose();
       ink.FlipHorizontal();
     }},
    {2028, 12, 12, Magnifier},
    {2029, 15, 15,
     [](Ink& ink) {  // measure
       CrossHair(ink);
       // Five-pixel ticks every 4 pixels along both hairs, none at the centre.
       for (int k : {-12, -8, -4, 4, 8, 12}) {
         ink.Line(15 + k, 13, 15 + k, 17, 1);
         ink.Line(13, 15 + k, 17, 15 + k, 1);
       }
     }},
    {2030, 1, 1,
     [](Ink& ink) {  // busy
       ArrowCursor(ink);
       ink.Polygon({{19, 17}, {29, 17}, {24, 23}});
       ink.Polygon({{24, 23}, {19, 30}, {29, 30}});
     }},
    {2031, 1, 1,
     [](Ink& ink) {  // drag
       ArrowCursor(ink);
       // Every other pixel from 17 to 29 on all four sides gives a dotted square.
       for (int i = 0; i <= 12; i += 2) {
         ink.Set(17 + i, 18);
         ink.Set(17 + i, 30);
         ink.Set(17, 18 + i);
         ink.Set(29, 18 + i);
       }
     }},
};

void PutWord(std::vector<uint8_t>& out, unsigned value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutDword(std::vector<uint8_t>& out, unsigned value) {
  PutWord(out, value & 0xFFFF);
  PutWord(out, value >> 16);
}

std::vector<uint8_t> CursorFile(const Ink& ink, int hot_x, int hot_y) {
  constexpr unsigned kStride = kSize / 8;  // 32 pixels of 1 bit: already a multiple of 4 bytes
  // A 40-byte header and an 8-byte colour table come first, then the colour plane and the mask at
  // 4 x 32 = 128 bytes each, for 296 bytes in all.
  constexpr unsigned kImageBytes = 40 + 8 + 2 * kStride * kSize;
  std::vector<uint8_t> out;
  // Directory with one entry.
  PutWord(out, 0);
  // Type 2 marks a cursor file; one image follows.
  PutWord(out, 2);
  PutWord(out, 1);
  // Width, height, 2 colours and a reserved byte, one byte each.
  out.insert(out.end(), {kSize, kSize, 2, 0});
  // In a cursor entry these two words hold the hot spot.
  PutWord(out, static_cast<unsigned>(hot_x));
  PutWord(out, static_cast<unsigned>(hot_y));
  PutDword(out, kImageBytes);
  // The image starts after the 6-byte directory header and the 16-byte entry.
  PutDword(out, 22);
  // Header: the height counts the colour plane and the mask.
  PutDword(out, 40);
  PutDword(out, kSize);
  PutDword(out, 2 * kSize);
  PutWord(out, 1);
  PutWord(out, 1);
  PutDword(out, 0);
  PutDword(out, 2 * kStride * kSize);
  PutDword(out, 0);
  PutDword(out, 0);
  PutDword(out, 2);
  PutDword(out, 0);
  // Entry 0 is black and entry 1 is white, each stored as blue, green, red and a reserved byte.
  out.insert(out.end(), {0, 0, 0, 0, 255, 255, 255, 0});
  // The white rim: pixels next to the ink that are not ink themselves.
  auto rim = [&](int x, int y) {
    if (ink.At(x, y)) return false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (ink.At(x + dx, y + dy)) return true;
    return false;
  };
  // The colour plane comes first, then the mask. A set mask bit lets the screen show through where
  // the colour bit is 0. So the ink draws black (mask 0, colour 0), the rim draws white (mask 0,
  // colour 1) and everything else stays transparent.
  for (bool mask : {false, true}) {
    for (int y = kSize - 1; y >= 0; --y) {  // bottom-up
      for (unsigned byte = 0; byte < kStride; ++byte) {
        uint8_t bits = 0;
        for (int bit = 0; bit < 8; ++bit) {
          const int x = static_cast<int>(byte) * 8 + bit;
          const bool set = mask ? !ink.At(x, y) && !rim(x, y) : rim(x, y);
          // The leftmost pixel of each byte takes the most significant bit.
          if (set) bits |= static_cast<uint8_t>(0x80 >> bit);
        }
        out.push_back(bits);
      }
    }
  }
  return out;
}

}  // namespace

// Linear search over kShapes; an empty result means no cursor has that number.
std::vector<uint8_t> DrawLibraryCursor(int number) {
  for (const Shape& shape : kShapes) {
    if (shape.number != number) continue;
    Ink ink;
    // A fresh Ink per call keeps drawings from mixing.
    shape.draw(ink);
    return CursorFile(ink, shape.hot_x, shape.hot_y);
  }
  return {};
}

}  // namespace resgen
