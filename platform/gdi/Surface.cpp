/*
 * Reads and writes single pixels and pixel rows in a surface's packed rows at 1, 4, 8, 16, 24 or
 * 32 bits per pixel, and converts between raw pixel values and COLORREF colours. Indexed surfaces
 * map through their colour table, using a nearest-colour search when going from colour to pixel.
 * Other surfaces either place red, green and blue in fixed byte positions or scale each channel
 * through a bit mask. Default colour tables for 1-, 4- and 8-bit surfaces are built here from two
 * fixed colour lists.
 */
#include "platform/gdi/Surface.h"

#include <bit>
#include <cstring>

#include "platform/kernel/ByteOrder.h"

namespace plat {

namespace {

// Reads four bytes at any alignment in host byte order, unlike the explicit little-endian Le16
// used for 16-bit pixels.
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Channel conversion for masked 16- and 32-bit formats.
uint32_t Extract(uint32_t value, uint32_t mask) {
  // A zero mask yields channel 0. Otherwise the field is scaled to 0-255 with truncation: mask
  // 0xF800 gives shift 11 and max 31, so field value 16 becomes 16*255/31 = 131 and 31 becomes
  // 255.
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  uint32_t max = mask >> shift;
  return ((value & mask) >> shift) * 255u / max;
}
// This is the inverse of Extract, rounded to nearest: channel 128 with max 31 gives
// (128*31+127)/255 = 16, which is shifted to 0x8000.
uint32_t Insert(uint32_t channel, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  uint32_t max = mask >> shift;
  return ((channel * max + 127u) / 255u) << shift;
}

// Only red in bits 16-23, green in 8-15 and blue in 0-7 counts as standard; such 32-bit surfaces
// then take the same direct byte path as 24-bit ones.
bool StandardMasks(const Surface& s) {
  return s.masks[0] == 0x00FF0000u && s.masks[1] == 0x0000FF00u && s.masks[2] == 0x000000FFu;
}

const PALETTEENTRY kStatic[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

const COLORREF kStandard16[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
};

}  // namespace

const PALETTEENTRY* StaticColors() { return kStatic; }

// Depths other than 1, 4 and 8 get an empty table.
std::vector<RGBQUAD> DefaultColorTable(int bits_per_pixel) {
  std::vector<RGBQUAD> table;
  if (bits_per_pixel == 1) {
    table = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  } else if (bits_per_pixel == 4) {
    for (COLORREF c : kStandard16) table.push_back(QuadFromColor(c));
  } else if (bits_per_pixel == 8) {
    table.resize(256);
    // The first ten kStatic entries fill slots 0-9 and the last ten fill 246-255, swapped into
    // RGBQUAD's blue, green, red field order.
    for (int i = 0; i < 10; ++i) {
      table[i] = RGBQUAD{kStatic[i].peBlue, kStatic[i].peGreen, kStatic[i].peRed, 0};
      table[246 + i] = RGBQUAD{kStatic[10 + i].peBlue, kStatic[10 + i].peGreen, kStatic[10 + i].peRed, 0};
    }
    // A 6x6x6 colour cube, then a grey ramp, between the static colours.
    int n = 10;
    // The cube fills slots 10-225 (216 entries), with each channel stepping by 51 so that step 5
    // reaches 255; red is outermost, so colour (r,g,b) sits at 10 + 36r + 6g + b.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          table[n++] =
              RGBQUAD{static_cast<BYTE>(b * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(r * 51), 0};
    // The remaining slots 226-245 take twenty greys starting at 8 in steps of 12, up to 236.
    for (int i = 0; n < 246; ++i, ++n) {
      BYTE v = static_cast<BYTE>(8 + i * 12);
      table[n] = RGBQUAD{v, v, v, 0};
    }
  }
  return table;
}

namespace {

// One search for both kinds of table: they name the three channels alike
// but keep them under different member names.
template <class Entry, class Red, class Green, class Blue>
uint32_t Nearest(const Entry* entries, size_t count, COLORREF rgb, Red red, Green green, Blue blue) {
  // This uses squared Euclidean distance in RGB. The strict comparison keeps the first of equally
  // near entries, and an exact match stops the scan early. For example, (130,0,0) against
  // (128,0,0) scores 4. With count 0 the result is index 0.
  const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  uint32_t best = 0;
  int best_d = 1 << 30;
  for (size_t i = 0; i < count; ++i) {
    const int dr = entries[i].*red - r, dg = entries[i].*green - g, db = entries[i].*blue - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = static_cast<uint32_t>(i);
      if (d == 0) break;
    }
  }
  return best;
}

}  // namespace

uint32_t NearestIndex(const RGBQUAD* colors, size_t count, COLORREF rgb) {
  return Nearest(colors, count, rgb, &RGBQUAD::rgbRed, &RGBQUAD::rgbGreen, &RGBQUAD::rgbBlue);
}

uint32_t NearestIndex(const PALETTEENTRY* entries, size_t count, COLORREF rgb) {
  return Nearest(entries, count, rgb, &PALETTEENTRY::peRed, &PALETTEENTRY::peGreen, &PALETTEENTRY::peBlue);
}

// Nothing here checks x and y against the surface; callers must keep them inside it.
uint32_t Surface::Get(int x, int y) const {
  const uint8_t* row = Row(y);
  switch (bits_per_pixel) {
    case 1:
      // Bits run from most to least significant, left to right: x = 10 reads byte 1, bit 5.
      return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
      // An even x is the high nibble and an odd x is the low nibble.
      return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    case 8:
      return row[x];
    case 16:
      // This decodes little-endian to match the byte order Put writes.
      return Le16(row + 2 * x);
    case 24: {
      const uint8_t* p = row + 3 * x;
      // The first byte becomes the low 8 bits, so a standard-mask value reads as blue, green, red
      // in memory.
      return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
    }
    default:
      // This covers 32 bits and any depth not listed above.
      return Load32(row + 4 * x);
  }
}

void Surface::Put(int x, int y, uint32_t v) {
  uint8_t* row = Row(y);
  switch (bits_per_pixel) {
    case 1: {
      // Only bit 0 of v is used, and the other seven pixels in the byte are kept.
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      if (v & 1)
        row[x >> 3] |= bit;
      else
        row[x >> 3] &= static_cast<uint8_t>(~bit);
      break;
    }
    case 4: {
      uint8_t& b = row[x >> 1];
      // The neighbouring pixel's nibble is preserved; v is cut to 4 bits.
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F))
                  : static_cast<uint8_t>((b & 0x0F) | ((v & 0x0F) << 4));
      break;
    }
    case 8:
      row[x] = static_cast<uint8_t>(v);
      break;
    case 16:
      row[2 * x] = static_cast<uint8_t>(v);
      row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
      break;
    case 24: {
      uint8_t* p = row + 3 * x;
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
      break;
    }
    default:
      // The value is written in host order, matching Load32 in Get.
      std::memcpy(row + 4 * x, &v, 4);
      break;
  }
}

// Fills out[0..count-1] with the pixels x..x+count-1 of row y. Depths 8, 24 and 32 are unpacked
// directly, and any other depth falls back to Get per pixel; out must hold count values.
void Surface::GetRow(int x, int y, int count, uint32_t* out) const {
  const uint8_t* row = Row(y);
  switch (bits_per_pixel) {
    case 8:
      for (int i = 0; i < count; ++i) out[i] = row[x + i];
      return;
    case 24:
      for (int i = 0; i < count; ++i) {
        const uint8_t* p = row + 3 * (x + i);
        out[i] = p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
      }
      return;
    case 32:
      // Raw 32-bit pixels are copied as is, which gives the same values as Load32.
      std::memcpy(out, row + 4 * x, static_cast<size_t>(count) * 4);
      return;
    default:
      for (int i = 0; i < count; ++i) out[i] = Get(x + i, y);
  }
}

// This is the mirror of GetRow: depths 8, 24 and 32 are written in place, and others go pixel by
// pixel through Put.
void Surface::PutRow(int x, int y, int count, const uint32_t* values) {
  uint8_t* row = Row(y);
  switch (bits_per_pixel) {
    case 8:
      for (int i = 0; i < count; ++i) row[x + i] = static_cast<uint8_t>(values[i]);
      return;
    case 24:
      for (int i = 0; i < count; ++i) {
        uint8_t* p = row + 3 * (x + i);
        p[0] = static_cast<uint8_t>(values[i]);
        p[1] = static_cast<uint8_t>(values[i] >> 8);
        p[2] = static_cast<uint8_t>(values[i] >> 16);
      }
      return;
    case 32:
      std::memcpy(row + 4 * x, values, static_cast<size_t>(count) * 4);
      return;
    default:
      for (int i = 0; i < count; ++i) Put(x + i, y, values[i]);
  }
}

COLORREF Surface::ToColor(uint32_t v) const {
  if (Indexed()) {
    // The value is first cut to the pixel's width. An index past the end of the colour table reads
    // as black.
    v &= PixelMask();
    return v < colors.size() ? ColorFromQuad(colors[v]) : RGB(0, 0, 0);
  }
  if (bits_per_pixel == 24 || (bits_per_pixel == 32 && StandardMasks(*this)))
    return RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
  // This covers every other direct-colour case, such as 16-bit or 32-bit surfaces with
  // non-standard masks; masks[0], [1] and [2] are taken as red, green and blue.
  return RGB(static_cast<BYTE>(Extract(v, masks[0])), static_cast<BYTE>(Extract(v, masks[1])),
             static_cast<BYTE>(Extract(v, masks[2])));
}

uint32_t Surface::FromColor(COLORREF c) const {
  // Indexed surfaces pick the closest table entry, so the result may not reproduce c exactly. An
  // empty table gives 0.
  if (Indexed()) return NearestIndex(colors.data(), colors.size(), c);
  uint32_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  if (bits_per_pixel == 24 || (bits_per_pixel == 32 && StandardMasks(*this))) return (r << 16) | (g << 8) | b;
  // Each channel is packed into its mask with Insert's rounding; channels with a zero mask
  // contribute nothing.
  return Insert(r, masks[0]) | Insert(g, masks[1]) | Insert(b, masks[2]);
}

}  // namespace plat
