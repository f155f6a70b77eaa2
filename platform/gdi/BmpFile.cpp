/*
 * Converts between BMP file bytes, the DibImage form and GDI bitmap handles. ReadBmp checks the
 * file header, info header, masks, colour table and pixel offset against the buffer size before it
 * copies anything into a DibImage. WriteBmp normalises a copy of an image and serialises it
 * through DibImage::Packed behind a 14-byte file header. DibFromBitmap and BitmapFromDib move
 * images into and out of bitmap handles, and LoadBitmapFromBmpFile chains file reading, ReadBmp
 * and BitmapFromDib. Images from ReadBmp and WriteBmp pass through ClearPadding, so their row
 * padding is zero.
 */
#include "platform/gdi/BmpFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/gdi/Surface.h"
#include "platform/kernel/ByteOrder.h"

namespace plat {

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
// Appends little-endian as two 16-bit halves, low half first: 0x11223344 becomes 44 33 22 11.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

constexpr LONG kPelsPerMetre = 3780;  // 96 dpi

BmpReadResult Fail(BmpError e) {
  BmpReadResult r;
  r.error = e;
  return r;
}

// Clears the bits past the last pixel of each row, so equal images give equal bytes.
void ClearPadding(DibImage& img) {
  int stride = img.Stride();
  // used_bits counts the meaningful bits per row, split into whole bytes (full) and leftover bits
  // (rest). For example, width 5 at 1 bit gives full 0 and rest 5.
  uint64_t used_bits = static_cast<uint64_t>(img.Width()) * img.header.biBitCount;
  size_t full = static_cast<size_t>(used_bits / 8);
  int rest = static_cast<int>(used_bits % 8);
  for (int y = 0; y < img.Height(); ++y) {
    uint8_t* row = img.bits.data() + static_cast<size_t>(y) * stride;
    size_t from = full;
    if (rest != 0) {
      // Pixels fill a byte from its high bit down, so only the top rest bits are kept. For
      // example, rest 3 gives 0xFF00 >> 3 = 0x1FE0, which casts to 0xE0.
      row[full] &= static_cast<uint8_t>(0xFF00 >> rest);
      ++from;
    }
    // from can equal the stride, and the memset then clears zero bytes.
    std::memset(row + from, 0, static_cast<size_t>(stride) - from);
  }
}

}  // namespace

int DibImage::Stride() const { return DibStride(header.biWidth, header.biBitCount); }

// The header is copied as raw bytes. The masks are emitted only for BI_BITFIELDS, and each colour
// is written blue, green, red with a zero fourth byte.
std::vector<uint8_t> DibImage::Packed() const {
  std::vector<uint8_t> out(sizeof(BITMAPINFOHEADER));
  std::memcpy(out.data(), &header, sizeof header);
  if (header.biCompression == BI_BITFIELDS)
    for (uint32_t m : masks) Put32(out, m);
  for (const RGBQUAD& q : colors) out.insert(out.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
  out.insert(out.end(), bits.begin(), bits.end());
  return out;
}

BmpReadResult ReadBmp(const uint8_t* data, size_t size) {
  // Needs at least the 14-byte file header plus the smallest, 12-byte, info header before any
  // field is read.
  if (data == nullptr || size < 14 + 12) return Fail(BmpError::kTooShort);
  if (data[0] != 'B' || data[1] != 'M') return Fail(BmpError::kNotBmp);
  uint32_t off_bits = Le32(data + 10);
  const uint8_t* h = data + 14;
  uint32_t header_size = Le32(h);
  if (header_size != 12 && header_size != 40 && header_size != 52 && header_size != 56 && header_size != 64 &&
      header_size != 108 && header_size != 124)
    return Fail(BmpError::kBadHeader);
  // The whole info header must be inside the buffer, which also covers masks read from inside the
  // longer headers.
  if (size < 14 + uint64_t{header_size}) return Fail(BmpError::kTooShort);

  int64_t width, height;
  uint32_t planes, bpp, compression = BI_RGB, clr_used = 0;
  size_t entry = 4;
  // The 12-byte core header stores 16-bit unsigned sizes and 3-byte colour entries and has no
  // compression or colour-count fields, so those keep BI_RGB and 0.
  if (header_size == 12) {
    width = Le16(h + 4);
    height = Le16(h + 6);
    planes = Le16(h + 8);
    bpp = Le16(h + 10);
    entry = 3;
  } else {
    // Sizes are signed 32-bit values; a negative height is kept as given.
    width = static_cast<int32_t>(Le32(h + 4));
    height = static_cast<int32_t>(Le32(h + 8));
    planes = Le16(h + 12);
    bpp = Le16(h + 14);
    compression = Le32(h + 16);
    clr_used = Le32(h + 32);
  }
  // INT32_MIN is refused because DibImage::Height() negates negative heights and that value has no
  // positive int.
  if (planes != 1 || width <= 0 || height == 0 || height == INT32_MIN) return Fail(BmpError::kBadHeader);
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return Fail(BmpError::kBadHeader);
  if (header_size == 12 && (bpp == 16 || bpp == 32)) return Fail(BmpError::kBadHeader);
  if (compression == BI_BITFIELDS) {
    if (bpp != 16 && bpp != 32) return Fail(BmpError::kBadHeader);
  } else if (compression != BI_RGB) {
    return Fail(BmpError::kUnsupported);
  }
  int64_t rows = height < 0 ? -height : height;
  // Rows are padded to whole DWORDs: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes. The
  // size caps are checked before anything is allocated.
  uint64_t stride = (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
  if (width > 0x100000 || rows > 0x100000 || stride * static_cast<uint64_t>(rows) > kMaxBmpPixelBytes)
    return Fail(BmpError::kTooLarge);

  // Masks: after a 40-byte header, or inside the longer headers.
  uint64_t at = 14 + uint64_t{header_size};
  uint32_t masks[3] = {0, 0, 0};
  // With a 40-byte header the three masks follow it and move the colour table 12 bytes later.
  // Longer headers hold the masks at offset 40 inside themselves.
  if (compression == BI_BITFIELDS) {
    const uint8_t* m = h + 40;
    if (header_size == 40) {
      if (size < at + 12) return Fail(BmpError::kTooShort);
      m = data + at;
      at += 12;
    }
    for (int i = 0; i < 3; ++i) masks[i] = Le32(m + 4 * i);
  }
  // Up to 8 bits the table may hold at most 1 << bpp entries. Deeper images may carry up to 256
  // entries, which are skipped.
  uint64_t max_colors = bpp <= 8 ? uint64_t{1} << bpp : 256;
  if (clr_used > max_colors) return Fail(BmpError::kBadColors);
  // A zero count means the full table, for example 256 entries at 8 bits, and no table above 8
  // bits.
  uint64_t colors = clr_used != 0 ? clr_used : (bpp <= 8 ? uint64_t{1} << bpp : 0);
  uint64_t table_end = at + colors * entry;
  if (table_end > size) return Fail(BmpError::kTruncated);
  // Pixels may not start inside the headers or the table, but a gap after the table is allowed.
  if (off_bits < table_end || off_bits > size) return Fail(BmpError::kBadOffset);
  uint64_t pixel_bytes = stride * static_cast<uint64_t>(rows);
  // off_bits <= size was checked above, so this subtraction cannot wrap.
  if (size - off_bits < pixel_bytes) return Fail(BmpError::kTruncated);

  BmpReadResult r;
  DibImage& img = r.image;
  img.header = BITMAPINFOHEADER{};
  img.header.biWidth = static_cast<LONG>(width);
  img.header.biHeight = static_cast<LONG>(height);
  img.header.biBitCount = static_cast<WORD>(bpp);
  img.header.biCompression = compression;
  img.header.biSizeImage = static_cast<DWORD>(pixel_bytes);
  img.header.biXPelsPerMeter = img.header.biYPelsPerMeter = kPelsPerMetre;
  if (bpp <= 8) {
    // The stored table always has the full 1 << bpp entries, zero-filled past the file's count,
    // and biClrUsed records that full count.
    img.colors.assign(size_t{1} << bpp, RGBQUAD{});
    for (uint64_t i = 0; i < colors; ++i) {
      const uint8_t* e = data + at + i * entry;
      img.colors[i] = RGBQUAD{e[0], e[1], e[2], 0};
    }
    img.header.biClrUsed = static_cast<DWORD>(img.colors.size());
  }
  std::memcpy(img.masks, masks, sizeof masks);
  // Copies exactly stride * rows bytes; any bytes after that in the file are ignored.
  img.bits.assign(data + off_bits, data + off_bits + pixel_bytes);
  ClearPadding(img);
  r.ok = true;
  return r;
}

std::vector<uint8_t> WriteBmp(const DibImage& source) {
  DibImage img = source;
  BITMAPINFOHEADER& h = img.header;
  h.biSize = 40;
  h.biPlanes = 1;
  int bpp = h.biBitCount;
  if (bpp <= 8) {
    // Low depths get a full table, zero-padded or cut to 1 << bpp entries; higher depths drop any
    // table.
    img.colors.resize(size_t{1} << bpp);
    h.biClrUsed = static_cast<DWORD>(img.colors.size());
  } else {
    img.colors.clear();
    h.biClrUsed = 0;
  }
  if (h.biCompression != BI_BITFIELDS) h.biCompression = BI_RGB;
  h.biClrImportant = 0;
  h.biXPelsPerMeter = h.biYPelsPerMeter = kPelsPerMetre;
  size_t pixel_bytes = static_cast<size_t>(img.Stride()) * static_cast<size_t>(img.Height());
  // Bits are cut or zero-extended to exactly stride * height, so the size fields match the data
  // written.
  img.bits.resize(pixel_bytes);
  h.biSizeImage = static_cast<DWORD>(pixel_bytes);
  ClearPadding(img);
  std::vector<uint8_t> packed = img.Packed();
  std::vector<uint8_t> out;
  out.reserve(14 + packed.size());
  out.push_back('B');
  out.push_back('M');
  // File size, then two reserved 16-bit fields of 0, then the pixel offset, which equals
  // everything before the rows.
  Put32(out, static_cast<uint32_t>(14 + packed.size()));
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(14 + packed.size() - pixel_bytes));
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

bool DibFromBitmap(HBITMAP bitmap, int bpp, DibImage* out) {
  BITMAP bm;
  if (out == nullptr || GetObject(bitmap, sizeof bm, &bm) == 0) return false;
  if (bpp == 0) bpp = bm.bmBitsPixel;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // Room for the header, a 256-entry colour table and 12 bytes of masks after the header.
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD) + 12);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  *h = BITMAPINFOHEADER{};
  h->biWidth = bm.bmWidth;
  h->biHeight = bm.bmHeight;
  h->biBitCount = static_cast<WORD>(bpp);
  DibImage img;
  img.bits.resize(static_cast<size_t>(DibStride(bm.bmWidth, bpp)) * static_cast<size_t>(bm.bmHeight));
  HDC dc = CreateCompatibleDC(nullptr);
  int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), img.bits.data(),
                        reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
  DeleteDC(dc);
  if (lines != bm.bmHeight) return false;
  // The header is taken after the call, so any fields the call filled in are kept.
  img.header = *h;
  if (bpp <= 8) {
    auto* table = reinterpret_cast<const RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
    img.colors.assign(table, table + (size_t{1} << bpp));
    img.header.biClrUsed = static_cast<DWORD>(img.colors.size());
  }
  *out = std::move(img);
  return true;
}

HBITMAP BitmapFromDib(const DibImage& image) {
  std::vector<uint8_t> packed = image.Packed();
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(packed.data()), DIB_RGB_COLORS,
                                &bits, nullptr, 0);
  if (bm == nullptr) return nullptr;
  // Copies no more than both the image's bits and the section's stride * height allow.
  size_t n =
      std::min(image.bits.size(), static_cast<size_t>(image.Stride()) * static_cast<size_t>(image.Height()));
  std::memcpy(bits, image.bits.data(), n);
  return bm;
}

HBITMAP LoadBitmapFromBmpFile(const std::string& path, BmpError* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    // A file that cannot be opened is reported as kTooShort.
    if (error != nullptr) *error = BmpError::kTooShort;
    return nullptr;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  BmpReadResult r = ReadBmp(bytes.data(), bytes.size());
  if (error != nullptr) *error = r.error;
  return r.ok ? BitmapFromDib(r.image) : nullptr;
}

}  // namespace plat
