/*
 * TJPEGImage holds compressed JPEG bytes (data_), a decoded bitmap (bitmap_), or both, and makes
 * each from the other on demand. DIBNeeded decodes data_ into a 24-bit or 8-bit grey-palette
 * bitmap, and Compress encodes bitmap_ into data_. from_bitmap_ tells which of the two is the
 * source, so quality or grayscale changes drop only the derived one. Decode and Encode wrap
 * libjpeg with in-memory source and destination, and setjmp turns library failures into message
 * codes that RaiseJpeg throws as EJPEG.
 */
#include "platform/vcl/Jpeg.h"

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/BmpFile.h"
#include "platform/kernel/UnitTable.h"
#include "platform/vcl/GraphicsPicture.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

namespace {

// Decoding refuses images larger than this many pixels, so a forged header
// cannot ask for gigabytes.
constexpr int64_t kMaxPixels = int64_t{1} << 26;

// The library reports fatal errors by calling error_exit, which must not
// return: it jumps back to the setjmp of the call in progress. Only C frames
// lie between, and every C++ object of the jumping function is declared
// before its setjmp.
struct ErrorManager {
  // pub must be the first member, because ErrorExit casts the library's error pointer back to
  // ErrorManager.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  int code = 0;
};

extern "C" void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  // The code is saved before the jump, because the function that called setjmp reports it after
  // destroying the library state.
  err->code = cinfo->err->msg_code;
  std::longjmp(err->jump, 1);
}

// Warnings (corrupt but readable data) are not errors here.
extern "C" void SilentMessage(j_common_ptr) {}

void InitErrors(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = SilentMessage;
}

// The message carries only the library's message number.
[[noreturn]] void RaiseJpeg(int code) { throw EJPEG(Format("JPEG error #%d", code)); }

struct Decoded {
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<uint8_t> pixels;  // top-down rows, BGR or grey, packed
};

// 0, or the library's message code. With header_only, fills only the size.
int Decode(const std::vector<uint8_t>& data, bool grayscale, bool header_only, Decoded& out) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  InitErrors(err);
  cinfo.err = &err.pub;
  // A nonzero return means ErrorExit jumped here; destroying the object frees whatever the library
  // had allocated.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return err.code;
  }
  jpeg_create_decompress(&cinfo);
  // The library reads data in place, so data must live until decompression ends.
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  out.width = static_cast<int>(cinfo.image_width);
  out.height = static_cast<int>(cinfo.image_height);
  // Multiplied in 64 bits: 8192 by 8192 is exactly 2^26 and passes, while 70000 by 70000 is
  // refused without overflowing.
  if (static_cast<int64_t>(out.width) * out.height > kMaxPixels) {
    jpeg_destroy_decompress(&cinfo);
    // The library's own too-big code is reused for this limit.
    return JERR_IMAGE_TOO_BIG;
  }
  if (header_only) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  // A grey request or a one-component file gives one byte per pixel. Otherwise libjpeg-turbo's BGR
  // order matches 24-bit bitmap rows.
  cinfo.out_color_space = grayscale || cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);
  out.components = cinfo.output_components;
  // Rows are packed: width 10 with 3 components gives 30 bytes per row.
  size_t stride = static_cast<size_t>(cinfo.output_width) * static_cast<size_t>(cinfo.output_components);
  out.pixels.resize(stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.pixels.data() + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

// The library allocates the buffer; this code releases it with std::free on both the success and
// the error path.
struct MemoryDest {
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

// `rows`: top-down, `components` bytes per pixel (3: BGR, 1: grey).
int Encode(const uint8_t* rows, int width, int height, int components, int quality,
           std::vector<uint8_t>& out) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  // Declared before setjmp, so the error path can free any buffer the library already allocated.
  MemoryDest dest;
  InitErrors(err);
  cinfo.err = &err.pub;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(dest.buffer);
    return err.code;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &dest.buffer, &dest.size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  // The colour space must be set before jpeg_set_defaults, which picks its defaults from it.
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  size_t stride = static_cast<size_t>(width) * static_cast<size_t>(components);
  while (cinfo.next_scanline < cinfo.image_height) {
    // The library takes a non-const row pointer but only reads from it while compressing.
    JSAMPROW row = const_cast<uint8_t*>(rows + stride * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  out.assign(dest.buffer, dest.buffer + dest.size);
  std::free(dest.buffer);
  return 0;
}

}  // namespace

VCL_IMPLEMENT_CLASS(TJPEGImage)

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

// A null source empties the image and a TJPEGImage is copied member by member. A TBitmap becomes
// the source to compress later, with quality kept. Anything else goes to TGraphic::Assign.
void TJPEGImage::Assign(const TPersistent* source) {
  if (source == nullptr) {
    data_.clear();
    bitmap_.reset();
    from_bitmap_ = false;
    width_ = height_ = 0;
    Changed(this);
  } else if (auto* jpeg = dynamic_cast<const TJPEGImage*>(source)) {
    // Returning here keeps self-assignment from clearing data_ or bitmap_.
    if (jpeg == this) return;
    data_ = jpeg->data_;
    bitmap_.reset();
    if (jpeg->bitmap_) {
      bitmap_ = std::make_unique<TBitmap>();
      bitmap_->Assign(jpeg->bitmap_.get());
    }
    from_bitmap_ = jpeg->from_bitmap_;
    width_ = jpeg->width_;
    height_ = jpeg->height_;
    quality_ = jpeg->quality_;
    grayscale_ = jpeg->grayscale_;
    performance_ = jpeg->performance_;
    Changed(this);
  } else if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(bitmap);
    // The copy is made first, so if Assign throws, the old bitmap stays.
    bitmap_ = std::move(copy);
    data_.clear();
    from_bitmap_ = true;
    width_ = bitmap_->Width();
    height_ = bitmap_->Height();
    Changed(this);
  } else {
    TGraphic::Assign(source);
  }
}

void TJPEGImage::AssignTo(TPersistent* dest) const {
  if (auto* bitmap = dynamic_cast<TBitmap*>(dest)) {
    // Decoding fills the cached bitmap, hence const_cast; this may throw EJPEG for bad data.
    auto* self = const_cast<TJPEGImage*>(this);
    self->DIBNeeded();
    bitmap->Assign(self->bitmap_.get());
    return;
  }
  TGraphic::AssignTo(dest);
}

// The size comes only from the image itself.
void TJPEGImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
void TJPEGImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }

void TJPEGImage::SetCompressionQuality(int value) {
  // 0 becomes 1 and 150 becomes 100.
  value = std::clamp(value, 1, 100);
  if (value == quality_) return;
  quality_ = value;
  // Compressed data made from our own bitmap is redone at the new quality;
  // a loaded file is not recompressed behind the caller's back.
  if (from_bitmap_) data_.clear();
}

void TJPEGImage::SetGrayscale(bool value) {
  if (value == grayscale_) return;
  grayscale_ = value;
  // Only the derived form is dropped, so the next draw or save rebuilds it in the new mode.
  if (from_bitmap_)
    data_.clear();
  else
    bitmap_.reset();
  Changed(this);
}

// Returns null when there is neither compressed data nor a bitmap.
TBitmap* TJPEGImage::Bitmap() {
  DIBNeeded();
  return bitmap_.get();
}

void TJPEGImage::DIBNeeded() {
  // A cached bitmap is reused; decoding happens only when the bitmap is missing and there are
  // bytes to decode.
  if (bitmap_ || data_.empty()) return;
  Decoded image;
  if (int code = Decode(data_, grayscale_, false, image); code != 0) RaiseJpeg(code);
  auto bitmap = std::make_unique<TBitmap>();
  if (image.components == 1) {
    bitmap->SetPixelFormat(pf8bit);
    // Room for the header plus 256 entries. Entry i is (i, i, i), so each 8-bit pixel value shows
    // as that grey level.
    std::vector<uint8_t> buffer(sizeof(plat::LOGPALETTE) + 256 * sizeof(plat::PALETTEENTRY));
    auto* lp = reinterpret_cast<plat::LOGPALETTE*>(buffer.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
      auto v = static_cast<plat::BYTE>(i);
      lp->palPalEntry[i] = plat::PALETTEENTRY{v, v, v, 0};
    }
    bitmap->SetSize(image.width, image.height);
    bitmap->SetPalette(plat::CreatePalette(lp));
  } else {
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSize(image.width, image.height);
  }
  // Copied row by row because bitmap scan lines may carry padding that the packed decoded rows
  // lack.
  size_t stride = static_cast<size_t>(image.width) * static_cast<size_t>(image.components);
  for (int y = 0; y < image.height; ++y)
    std::memcpy(bitmap->ScanLine(y), image.pixels.data() + stride * static_cast<size_t>(y), stride);
  bitmap_ = std::move(bitmap);
}

void TJPEGImage::JPEGNeeded() {
  if (data_.empty()) Compress();
}

void TJPEGImage::Compress() {
  // With no bitmap, data_ stays empty and SaveToStream writes nothing.
  if (!bitmap_ || bitmap_->Empty()) return;
  plat::DibImage dib;
  if (!plat::DibFromBitmap(bitmap_->Handle(), 24, &dib)) throw EInvalidGraphic("Bitmap image is not valid");
  int w = dib.Width(), h = dib.Height();
  // A positive biHeight means rows are stored bottom-up, so with h = 4 output row 0 comes from
  // stored row 3.
  bool bottom_up = dib.header.biHeight > 0;
  int components = grayscale_ ? 1 : 3;
  std::vector<uint8_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h) *
                            static_cast<size_t>(components));
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = dib.bits.data() + static_cast<size_t>(bottom_up ? h - 1 - y : y) * dib.Stride();
    uint8_t* dst = rows.data() + static_cast<size_t>(y) * w * components;
    if (components == 3) {
      std::memcpy(dst, src, static_cast<size_t>(w) * 3);
    } else {
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = src + x * 3;  // B, G, R
        // The weights sum to 256 and 128 rounds the shift, so white gives (255*256+128)>>8 = 255.
        dst[x] = static_cast<uint8_t>((p[0] * 29 + p[1] * 150 + p[2] * 77 + 128) >> 8);
      }
    }
  }
  std::vector<uint8_t> out;
  if (int code = Encode(rows.data(), w, h, components, quality_, out); code != 0) RaiseJpeg(code);
  data_ = std::move(out);
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  // A stream positioned past its end gives a count of zero, not a negative size.
  int64_t count = stream.Size() - stream.Position();
  std::vector<uint8_t> data(static_cast<size_t>(std::max<int64_t>(count, 0)));
  stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  Decoded header;
  // The header is checked before anything is replaced, so a bad stream leaves the image as it was.
  if (int code = Decode(data, grayscale_, true, header); code != 0) RaiseJpeg(code);
  data_ = std::move(data);
  bitmap_.reset();
  from_bitmap_ = false;
  width_ = header.width;
  height_ = header.height;
  Changed(this);
}

void TJPEGImage::SaveToStream(TStream& stream) {
  JPEGNeeded();
  // A loaded file is written back byte for byte; only a bitmap source is encoded here.
  stream.WriteBuffer(data_.data(), static_cast<int64_t>(data_.size()));
}

void TJPEGImage::ReadData(TStream& stream) {
  int32_t size = 0;
  stream.ReadBuffer(&size, sizeof(size));
  // A negative length or one past the stream's remaining bytes is refused before any copy is made.
  if (size < 0 || size > stream.Size() - stream.Position()) RaiseJpeg(JERR_INPUT_EOF);
  if (size == 0) {
    Assign(nullptr);
    return;
  }
  // Copied into its own stream because LoadFromStream reads to the end, which must be the end of
  // this block.
  TMemoryStream part;
  part.CopyFrom(stream, size);
  part.SetPosition(0);
  LoadFromStream(part);
}

void TJPEGImage::WriteData(TStream& stream) {
  JPEGNeeded();
  // The block is a 4-byte length followed by the bytes, the layout ReadData expects.
  int32_t size = static_cast<int32_t>(data_.size());
  stream.WriteBuffer(&size, sizeof(size));
  stream.WriteBuffer(data_.data(), size);
}

void TJPEGImage::Draw(TCanvas* canvas, const TRect& rect) {
  DIBNeeded();
  // Stretched to fill rect; an empty image draws nothing.
  if (bitmap_) canvas->StretchDraw(rect, bitmap_.get());
}

void RegisterJpegFileFormat() {
  RegisterClass(TJPEGImage::StaticClass());
  // Both extensions map to the same class.
  TPicture::RegisterFileFormat("jpg", "JPEG Image File", TJPEGImage::StaticClass());
  TPicture::RegisterFileFormat("jpeg", "JPEG Image File", TJPEGImage::StaticClass());
}

void RegisterJpegUnit(plat::UnitTable& table) {
  // The second function undoes the registration by removing TJPEGImage from TPicture's graphic
  // classes.
  table.Register("Jpeg", plat::rankPlatform + 50, RegisterJpegFileFormat,
                 [] { TPicture::UnregisterGraphicClass(TJPEGImage::StaticClass()); });
}

}  // namespace vcl
