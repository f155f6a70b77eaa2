#pragma once
// The drawn bitmaps' file format: uncompressed BMP, bottom-up, 24-bit or
// 4-bit with a colour table.
#include <cstdint>
#include <vector>

namespace resgen {

struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The standard 16-colour table the 4-bit pictures are written with, and the
// indices into it they draw in.
enum StandardInk : uint8_t { kBlack = 0, kGreen = 2, kSilver = 7, kGrey = 8, kLime = 10, kWhite = 15 };
inline constexpr Rgb kStandardPalette[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                             {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                             {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                             {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// `pixels` row by row from the top, width * height of them.
std::vector<uint8_t> WriteBmp24(int width, int height, const std::vector<Rgb>& pixels);
// `indices` into the 16-entry `palette`, row by row from the top.
std::vector<uint8_t> WriteBmp4(int width, int height, const Rgb (&palette)[16],
                               const std::vector<uint8_t>& indices);

}  // namespace resgen
