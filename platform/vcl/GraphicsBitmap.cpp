/*
 * Implements the bitmap graphic on top of a GDI bitmap handle, which is kept either live or, after
 * Dormant, as BMP bytes in image_ that HandleNeeded turns back into a handle on demand. Changes of
 * size, handle type, pixel format and monochrome all go through Rebuild, which makes a fresh white
 * bitmap, copies the overlapping pixels from the old one, and only then frees the old handle. The
 * bitmap's canvas owns a memory DC with the handle and palette selected, so anything that replaces
 * either object first has the canvas free that DC. Non-empty loads from streams, form data and
 * resources end in LoadFromBytes, which parses the BMP and adopts the handle it yields.
 */
#include "platform/vcl/GraphicsBitmap.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/BmpFile.h"
#include "platform/gdi/Surface.h"
#include "platform/kernel/Resources.h"
#include "platform/vcl/GraphicsShared.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

using namespace plat;

VCL_IMPLEMENT_CLASS(TBitmapCanvas)

TBitmapCanvas::TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {
  // Drawing on the canvas changes the bitmap.
  OnChange = [bitmap](TObject* sender) { bitmap->Changed(sender); };
}

// Freeing the DC selects the original objects back in, so the bitmap and palette are no longer
// held by a DC when the bitmap deletes them.
TBitmapCanvas::~TBitmapCanvas() { FreeContext(); }

// HandleNeeded runs first so a dormant image becomes a handle; an empty bitmap still gets a DC,
// just with no bitmap selected.
void TBitmapCanvas::CreateHandle() {
  if (dc_ != nullptr) return;
  bitmap_->HandleNeeded();
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) throw EOutOfResources("Out of system resources");
  // The objects replaced by SelectObject are kept so FreeContext can restore them before deleting
  // the DC.
  if (bitmap_->handle_ != nullptr) old_bitmap_ = SelectObject(dc, bitmap_->handle_);
  if (bitmap_->palette_ != nullptr) {
    old_palette_ = SelectPalette(dc, bitmap_->palette_, TRUE);
    RealizePalette(dc);
  }
  // dc_ marks the DC as created here; SetHandle only lends it to the base canvas, so FreeContext
  // must delete it.
  dc_ = dc;
  SetHandle(dc);
}

// The base canvas is detached first so its font, pen and brush leave the DC, then the bitmap and
// palette are deselected, and only then is the DC deleted.
void TBitmapCanvas::FreeContext() {
  if (dc_ == nullptr) return;
  HDC dc = dc_;
  SetHandle(nullptr);
  if (old_bitmap_ != nullptr) SelectObject(dc, old_bitmap_);
  if (old_palette_ != nullptr) SelectPalette(dc, old_palette_, TRUE);
  DeleteDC(dc);
  dc_ = nullptr;
  old_bitmap_ = nullptr;
  old_palette_ = nullptr;
}

namespace {

// pf15bit and pf16bit both store 16 bits a pixel; pf32bit and every other format, pfDevice and
// pfCustom included, map to 32.
int BitsOf(TPixelFormat format) {
  switch (format) {
    case pf1bit:
      return 1;
    case pf4bit:
      return 4;
    case pf8bit:
      return 8;
    case pf15bit:
    case pf16bit:
      return 16;
    case pf24bit:
      return 24;
    default:
      return 32;
  }
}

// A DIB section of the format; indexed formats take `colors` or the default table.
HBITMAP CreateDib(int width, int height, TPixelFormat format, const std::vector<RGBQUAD>& colors) {
  int bpp = BitsOf(format);
  // Room for the header plus a full 256-entry table, which also holds the three 16-bit masks.
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  *h = BITMAPINFOHEADER{};
  h->biWidth = width;
  // A positive height makes the DIB bottom-up, which ScanLine relies on when it maps rows.
  h->biHeight = height;
  h->biBitCount = static_cast<WORD>(bpp);
  h->biCompression = BI_RGB;
  auto* table = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
  if (bpp <= 8) {
    std::vector<RGBQUAD> t = colors.empty() ? DefaultColorTable(bpp) : colors;
    // The table becomes exactly 2^bpp entries: for 4 bits a 2-entry source is padded to 16, with
    // zero entries after the first two.
    t.resize(size_t{1} << bpp);
    std::copy(t.begin(), t.end(), table);
    h->biClrUsed = static_cast<DWORD>(t.size());
  } else if (format == pf16bit) {
    h->biCompression = BI_BITFIELDS;
    // These masks give 5-6-5; pf15bit keeps BI_RGB, which a 16-bit DIB reads as 5-5-5.
    DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(table, masks, sizeof(masks));
  }
  void* bits = nullptr;
  // The bits pointer is dropped here; ScanLine finds it again through GetObject. A null result is
  // left to the callers, which throw.
  return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits, nullptr,
                          0);
}

struct BitmapShape {
  int width = 0, height = 0, bpp = 0;
  bool dib = false, mono = false;
  bool bitfields_565 = false;
};

// GetObject fills a whole DIBSECTION only for a DIB section; a count of at least sizeof(BITMAP)
// means a device-dependent bitmap, read through dsBm, the leading BITMAP of the same structure;
// anything smaller yields an all-zero shape.
BitmapShape ShapeOf(HBITMAP handle) {
  BitmapShape shape;
  DIBSECTION ds;
  int n = GetObject(handle, sizeof(ds), &ds);
  if (n == static_cast<int>(sizeof(DIBSECTION))) {
    shape.dib = true;
    // The green mask 0x07E0 tells 5-6-5 from 5-5-5 when bitfields are present.
    shape.bitfields_565 = ds.dsBmih.biCompression == BI_BITFIELDS && ds.dsBitfields[1] == 0x07E0;
  } else if (n < static_cast<int>(sizeof(BITMAP))) {
    return shape;
  }
  shape.width = ds.dsBm.bmWidth;
  shape.height = ds.dsBm.bmHeight;
  shape.bpp = ds.dsBm.bmBitsPixel;
  // Only a 1-bit DDB sets mono; a 1-bit DIB counts as monochrome through its pf1bit format
  // instead.
  shape.mono = !shape.dib && shape.bpp == 1;
  return shape;
}

TPixelFormat FormatOfBits(int bpp, bool bitfields_565) {
  switch (bpp) {
    case 1:
      return pf1bit;
    case 4:
      return pf4bit;
    case 8:
      return pf8bit;
    case 16:
      return bitfields_565 ? pf16bit : pf15bit;
    case 24:
      return pf24bit;
    case 32:
      return pf32bit;
    default:
      return pfCustom;
  }
}

// Requires a DC with the DIB selected; the result is cut to the count GetDIBColorTable reports and
// is empty above 8 bits or without a DC.
std::vector<RGBQUAD> ColorTableOf(HDC dc, int bpp) {
  if (bpp > 8 || dc == nullptr) return {};
  std::vector<RGBQUAD> table(size_t{1} << bpp);
  UINT n = GetDIBColorTable(dc, 0, static_cast<UINT>(table.size()), table.data());
  table.resize(n);
  return table;
}

}  // namespace

VCL_IMPLEMENT_CLASS(TBitmap)

TBitmap::TBitmap() = default;

// The canvas goes first so its DC releases the handle and palette before they are freed.
TBitmap::~TBitmap() {
  canvas_.reset();
  FreeHandle();
  if (palette_ != nullptr) FreeGdiObject(palette_);
}

TCanvas* TBitmap::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TBitmapCanvas>(this);
  return canvas_.get();
}

HDC TBitmap::SourceDC() {
  // Reading the pixels is no change, so this bypasses Handle's OnChanging.
  Canvas()->RequiredState({csHandleValid});
  // dc_ is the canvas's memory DC, with the bitmap selected whenever a handle exists.
  return canvas_->dc_;
}

void TBitmap::HandleNeeded() {
  if (handle_ != nullptr || image_.empty()) return;
  // Back from Dormant: the image is the only copy.
  std::vector<uint8_t> image = std::move(image_);
  // Clearing the moved-from vector guarantees it is empty.
  image_.clear();
  BmpReadResult read = ReadBmp(image.data(), image.size());
  if (!read.ok) return;
  handle_ = BitmapFromDib(read.image);
}

HBITMAP TBitmap::Handle() {
  HandleNeeded();
  return handle_;
}

void TBitmap::FreeHandle() {
  if (canvas_) canvas_->FreeContext();
  if (handle_ != nullptr) FreeGdiObject(handle_);
  handle_ = nullptr;
}

// Takes ownership of `handle` and re-reads size and format from it; re-adopting the current handle
// does not free it. A null handle gives zero size, bmDDB and pfDevice, and the old palette is
// always dropped.
void TBitmap::AdoptHandle(HBITMAP handle) {
  if (canvas_) canvas_->FreeContext();
  image_.clear();
  if (handle_ != nullptr && handle_ != handle) FreeGdiObject(handle_);
  handle_ = handle;
  BitmapShape shape = handle != nullptr ? ShapeOf(handle) : BitmapShape{};
  width_ = shape.width;
  height_ = shape.height;
  handle_type_ = shape.dib ? bmDIB : bmDDB;
  monochrome_ = shape.mono;
  pixel_format_ = shape.dib ? FormatOfBits(shape.bpp, shape.bitfields_565) : pfDevice;
  if (palette_ != nullptr) {
    FreeGdiObject(palette_);
    palette_ = nullptr;
  }
}

// A zero or negative size leaves no handle. Overlapping pixels are kept: 100x50 rebuilt as 80x60
// copies an 80x50 block, and the rest stays white.
void TBitmap::Rebuild(int width, int height, TPixelFormat format, TBitmapHandleType type, bool mono) {
  HandleNeeded();
  std::vector<RGBQUAD> colors;
  HDC old_dc = nullptr;
  if (handle_ != nullptr) {
    // The old pixels are read through the canvas DC, so the copy must happen before FreeHandle
    // releases that DC and handle.
    old_dc = SourceDC();
    // The old colour table survives only when a DIB stays a DIB of the same format; otherwise the
    // palette, if any, supplies the indexed colours.
    if (type == bmDIB && format == pixel_format_ && handle_type_ == bmDIB)
      colors = ColorTableOf(old_dc, BitsOf(format));
  }
  if (colors.empty() && palette_ != nullptr && type == bmDIB && BitsOf(format) <= 8) {
    std::vector<PALETTEENTRY> entries(256);
    UINT n = GetPaletteEntries(palette_, 0, 256, entries.data());
    for (UINT i = 0; i < n; ++i)
      colors.push_back(RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0});
  }
  HBITMAP fresh = nullptr;
  if (width > 0 && height > 0) {
    // Monochrome and DDB requests both use CreateBitmap, the DDB at 32 bits; pfDevice or pfCustom
    // asked of a DIB becomes pf32bit.
    if (mono)
      fresh = CreateBitmap(width, height, 1, 1, nullptr);
    else if (type == bmDDB)
      fresh = CreateBitmap(width, height, 1, 32, nullptr);
    else
      fresh = CreateDib(width, height, format == pfDevice || format == pfCustom ? pf32bit : format, colors);
    if (fresh == nullptr) throw EOutOfResources("Out of system resources");
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, fresh);
    // White first, so the area beyond the old size has a defined colour.
    PatBlt(dc, 0, 0, width, height, WHITENESS);
    if (old_dc != nullptr)
      BitBlt(dc, 0, 0, std::min(width, width_), std::min(height, height_), old_dc, 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  FreeHandle();
  handle_ = fresh;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // A monochrome bitmap is always a DDB, and every DDB reports pfDevice.
  handle_type_ = mono ? bmDDB : type;
  pixel_format_ =
      handle_type_ == bmDDB ? pfDevice : (format == pfDevice || format == pfCustom ? pf32bit : format);
  monochrome_ = mono;
}

void TBitmap::SetSize(int width, int height) {
  // Negative sizes clamp to zero; an unchanged size does nothing and fires no change.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  Rebuild(width, height, pixel_format_, handle_type_, monochrome_);
  Changed(this);
}

void TBitmap::SetHandleType(TBitmapHandleType value) {
  if (value == handle_type_) return;
  // Going to DIB picks pf1bit for a monochrome bitmap, which stays Monochrome through that format,
  // and pf32bit otherwise.
  Rebuild(width_, height_, value == bmDIB ? (monochrome_ ? pf1bit : pf32bit) : pfDevice, value, false);
  Changed(this);
}

void TBitmap::SetPixelFormat(TPixelFormat value) {
  if (value == PixelFormat()) return;
  // pfCustom has no layout to build; pfDevice turns the bitmap into a DDB, every other format into
  // a DIB.
  if (value == pfCustom) throw EInvalidGraphic("Invalid pixel format");
  Rebuild(width_, height_, value, value == pfDevice ? bmDDB : bmDIB, false);
  Changed(this);
}

bool TBitmap::Monochrome() const { return monochrome_ || (handle_type_ == bmDIB && pixel_format_ == pf1bit); }

// Always rebuilds as a DDB: true gives a 1-bit DDB, false a 32-bit one.
void TBitmap::SetMonochrome(bool value) {
  if (value == Monochrome()) return;
  Rebuild(width_, height_, pfDevice, bmDDB, value);
  Changed(this);
}

// Built lazily from an indexed DIB's colour table and cached in palette_, which the bitmap owns
// and frees.
HPALETTE TBitmap::Palette() {
  if (palette_ == nullptr && handle_type_ == bmDIB && BitsOf(pixel_format_) <= 8 && !Empty()) {
    std::vector<RGBQUAD> table = ColorTableOf(SourceDC(), BitsOf(pixel_format_));
    if (!table.empty()) {
      std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + table.size() * sizeof(PALETTEENTRY));
      auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
      // 0x300 is the LOGPALETTE version GDI expects.
      lp->palVersion = 0x300;
      lp->palNumEntries = static_cast<WORD>(table.size());
      for (size_t i = 0; i < table.size(); ++i)
        lp->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
      palette_ = CreatePalette(lp);
    }
  }
  return palette_;
}

// Takes ownership of `value` and frees the old palette; the canvas DC is freed first because the
// old palette may still be selected there.
void TBitmap::SetPalette(HPALETTE value) {
  if (value == palette_) return;
  if (canvas_) canvas_->FreeContext();
  if (palette_ != nullptr) FreeGdiObject(palette_);
  palette_ = value;
  // For an indexed DIB the palette entries are copied into the colour table, so existing pixel
  // indices show the new colours.
  if (value != nullptr && handle_type_ == bmDIB && BitsOf(pixel_format_) <= 8 && Handle() != nullptr) {
    std::vector<PALETTEENTRY> entries(256);
    UINT n = GetPaletteEntries(value, 0, 256, entries.data());
    std::vector<RGBQUAD> table;
    for (UINT i = 0; i < n; ++i)
      table.push_back(RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0});
    SetDIBColorTable(SourceDC(), 0, n, table.data());
  }
  Changed(this);
}

void* TBitmap::ScanLine(int row) {
  if (row < 0 || row >= height_ || Empty()) throw EInvalidGraphicOperation("Scan line index out of range");
  if (handle_type_ != bmDIB) SetHandleType(bmDIB);
  HandleNeeded();
  image_.clear();  // the caller writes the pixels directly
  // Pending GDI drawing is flushed before the caller touches the pixel memory directly.
  GdiFlush();
  DIBSECTION ds;
  if (GetObject(handle_, sizeof(ds), &ds) != static_cast<int>(sizeof(ds)) || ds.dsBm.bmBits == nullptr)
    throw EInvalidGraphicOperation("Scan line index out of range");
  bool bottom_up = ds.dsBmih.biHeight > 0;
  // Bottom-up rows are stored last first: with height 10, row 0 is stored row 9, at offset 9 *
  // bmWidthBytes.
  int stored = bottom_up ? height_ - 1 - row : row;
  return static_cast<uint8_t*>(ds.dsBm.bmBits) + static_cast<ptrdiff_t>(stored) * ds.dsBm.bmWidthBytes;
}

// A fixed colour wins; otherwise the bottom-left pixel (0, height - 1) is used, or white for a
// monochrome bitmap and clDefault for an empty one.
TColor TBitmap::TransparentColor() {
  if (transparent_mode_ == tmFixed && transparent_color_ != clDefault) return transparent_color_;
  if (Empty()) return clDefault;
  if (Monochrome()) return clWhite;
  return static_cast<TColor>(GetPixel(SourceDC(), 0, height_ - 1));
}

void TBitmap::SetTransparentColor(TColor value) {
  if (value == transparent_color_) return;
  // clDefault switches back to automatic; any other colour fixes the mode.
  transparent_mode_ = value == clDefault ? tmAuto : tmFixed;
  transparent_color_ = value;
  Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode value) {
  if (value == transparent_mode_) return;
  if (value == tmAuto)
    SetTransparentColor(clDefault);
  else
    SetTransparentColor(TransparentColor());
}

// Stores the pixels as BMP bytes in image_ and frees the GDI handle; if the conversion fails the
// handle is kept.
void TBitmap::Dormant() {
  if (handle_ == nullptr) return;
  if (canvas_) canvas_->FreeContext();
  DibImage img;
  if (!DibFromBitmap(handle_, 0, &img)) return;
  image_ = WriteBmp(img);
  FreeGdiObject(handle_);
  handle_ = nullptr;
}

void TBitmap::Assign(const TPersistent* source) {
  if (source == nullptr) {
    AdoptHandle(nullptr);
    Changed(this);
    return;
  }
  // A non-bitmap source is left to the base class; a bitmap source is copied into a fresh handle
  // of the same kind, so the two never share one.
  auto* src = dynamic_cast<const TBitmap*>(source);
  if (src == nullptr) {
    TGraphic::Assign(source);
    return;
  }
  if (src == this) return;
  // Reading the source's pixels needs its DC, which requires a non-const source.
  auto* from = const_cast<TBitmap*>(src);
  HBITMAP copy = nullptr;
  if (!from->Empty()) {
    from->HandleNeeded();
    HDC src_dc = from->SourceDC();
    int w = from->width_, h = from->height_;
    if (from->monochrome_)
      copy = CreateBitmap(w, h, 1, 1, nullptr);
    else if (from->handle_type_ == bmDDB)
      copy = CreateBitmap(w, h, 1, 32, nullptr);
    else
      copy = CreateDib(w, h, from->pixel_format_, ColorTableOf(src_dc, BitsOf(from->pixel_format_)));
    if (copy == nullptr) throw EOutOfResources("Out of system resources");
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, copy);
    BitBlt(dc, 0, 0, w, h, src_dc, 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  AdoptHandle(copy);
  // A null copy means the source was empty, so its size and format are copied without a handle.
  if (copy == nullptr) {
    width_ = from->width_;
    height_ = from->height_;
    pixel_format_ = from->pixel_format_;
    handle_type_ = from->handle_type_;
    monochrome_ = from->monochrome_;
  }
  transparent_mode_ = from->transparent_mode_;
  transparent_color_ = from->transparent_color_;
  SetTransparent(from->Transparent());
  Changed(this);
}

// Both failures throw before AdoptHandle, so the current image survives bad data.
void TBitmap::LoadFromBytes(const uint8_t* data, size_t size) {
  BmpReadResult read = ReadBmp(data, size);
  if (!read.ok) throw EInvalidGraphic("Bitmap image is not valid");
  HBITMAP h = BitmapFromDib(read.image);
  if (h == nullptr) throw EInvalidGraphic("Bitmap image is not valid");
  AdoptHandle(h);
  Changed(this);
}

void TBitmap::LoadFromStream(TStream& stream) {
  int64_t start = stream.Position();
  int64_t available = stream.Size() - start;
  if (available <= 0) {
    AdoptHandle(nullptr);
    Changed(this);
    return;
  }
  BITMAPFILEHEADER file_header;
  if (available < static_cast<int64_t>(sizeof(file_header)))
    throw EInvalidGraphic("Bitmap image is not valid");
  stream.ReadBuffer(&file_header, sizeof(file_header));
  // The header says how long the image is, so several can follow each other;
  // a size that cannot be right means "up to the end".
  int64_t length = file_header.bfSize;
  // The minimum is the file header plus the 12-byte core header; a bfSize of 0, for instance,
  // means reading to the end of the stream.
  if (length < static_cast<int64_t>(sizeof(file_header) + 12) || length > available) length = available;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  std::memcpy(bytes.data(), &file_header, sizeof(file_header));
  stream.ReadBuffer(bytes.data() + sizeof(file_header), length - static_cast<int64_t>(sizeof(file_header)));
  LoadFromBytes(bytes.data(), bytes.size());
}

// An empty bitmap writes nothing, which WriteData records as size 0 and ReadData reads back as
// empty.
void TBitmap::SaveToStream(TStream& stream) {
  HandleNeeded();
  if (handle_ == nullptr) return;
  DibImage img;
  if (!DibFromBitmap(handle_, 0, &img)) throw EInvalidGraphic("Bitmap image is not valid");
  std::vector<uint8_t> bytes = WriteBmp(img);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TBitmap::ReadData(TStream& stream) {
  int32_t size = 0;
  stream.ReadBuffer(&size, sizeof(size));
  // The length prefix is checked against the bytes left before anything is allocated.
  if (size < 0 || size > stream.Size() - stream.Position())
    throw EInvalidGraphic("Bitmap image is not valid");
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  stream.ReadBuffer(bytes.data(), size);
  if (size == 0) {
    AdoptHandle(nullptr);
    Changed(this);
    return;
  }
  LoadFromBytes(bytes.data(), bytes.size());
}

void TBitmap::WriteData(TStream& stream) {
  TMemoryStream image;
  SaveToStream(image);
  int32_t size = static_cast<int32_t>(image.Size());
  stream.WriteBuffer(&size, sizeof(size));
  stream.WriteBuffer(image.Memory(), size);
}

void TBitmap::LoadFromResourceName(HINSTANCE instance, const std::string& name) {
  HRSRC res = FindResourceA(instance, name.c_str(), RT_BITMAP);
  const auto* data =
      res != nullptr ? static_cast<const uint8_t*>(LockResource(LoadResource(instance, res))) : nullptr;
  if (data == nullptr) throw EResNotFound(Format("Resource %s not found", name));
  size_t size = SizeofResource(instance, res);
  // A resource may be a whole BMP file or a bare DIB. For an 8-bit 40-byte header with biClrUsed
  // 0, the pixels start at 14 + 40 + 1024 = 1078.
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    LoadFromBytes(data, size);
    return;
  }
  // A bare DIB, as resource compilers store them: give it a file header.
  if (size < sizeof(BITMAPCOREHEADER)) throw EInvalidGraphic("Bitmap image is not valid");
  DWORD header_size = 0;
  std::memcpy(&header_size, data, sizeof(header_size));
  size_t colors = 0, masks = 0;
  if (header_size >= sizeof(BITMAPINFOHEADER) && size >= sizeof(BITMAPINFOHEADER)) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof(h));
    colors = h.biClrUsed != 0 ? h.biClrUsed : (h.biBitCount <= 8 ? size_t{1} << h.biBitCount : 0);
    colors *= sizeof(RGBQUAD);
    // Separate masks follow only a 40-byte header; longer headers carry the masks inside.
    if (h.biCompression == BI_BITFIELDS && header_size == sizeof(BITMAPINFOHEADER)) masks = 12;
  } else {
    BITMAPCOREHEADER h;
    std::memcpy(&h, data, sizeof(h));
    colors = h.bcBitCount <= 8 ? (size_t{1} << h.bcBitCount) * sizeof(RGBTRIPLE) : 0;
  }
  BITMAPFILEHEADER fh;
  fh.bfSize = static_cast<DWORD>(sizeof(fh) + size);
  fh.bfOffBits = static_cast<DWORD>(sizeof(fh) + header_size + masks + colors);
  std::vector<uint8_t> bytes(sizeof(fh) + size);
  std::memcpy(bytes.data(), &fh, sizeof(fh));
  std::memcpy(bytes.data() + sizeof(fh), data, size);
  LoadFromBytes(bytes.data(), bytes.size());
}

// Stretches the whole bitmap into `rect`, selecting its palette into the destination only for the
// duration of the draw.
void TBitmap::Draw(TCanvas* canvas, const TRect& rect) {
  HandleNeeded();
  if (handle_ == nullptr) return;
  HDC src = SourceDC();
  HDC dest = canvas->Handle();
  HPALETTE old_palette = nullptr;
  if (palette_ != nullptr) {
    old_palette = SelectPalette(dest, palette_, TRUE);
    RealizePalette(dest);
  }
  if (Transparent()) {
    TransparentStretch(dest, rect, src, 0, 0, width_, height_, ColorToRGB(TransparentColor()));
  } else {
    // COLORONCOLOR drops pixels rather than blending while stretching; the previous mode is
    // restored afterwards.
    int old_mode = SetStretchBltMode(dest, COLORONCOLOR);
    StretchBlt(dest, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, src, 0, 0, width_,
               height_, canvas->CopyMode());
    SetStretchBltMode(dest, old_mode);
  }
  if (old_palette != nullptr) SelectPalette(dest, old_palette, TRUE);
}

void TBitmap::Changed(TObject* sender) {
  // Once a handle exists, a dormant copy no longer matches the pixels, so it is dropped before
  // listeners are told.
  if (handle_ != nullptr) image_.clear();
  TGraphic::Changed(sender);
}

}  // namespace vcl
