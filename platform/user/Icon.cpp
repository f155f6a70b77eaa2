/*
 * Keeps icons as decoded ARGB pictures in a process-wide handle table and provides the icon
 * functions over it. Module resources go through DecodeIconFile, which picks an .ico entry and has
 * DecodeImage turn its bitmap and mask into pixels; the picture is then scaled by nearest
 * neighbour. Shared icons, both module and system ones, are cached by key and never erased by
 * DestroyIcon, so the same handle comes back each time. CreateIconIndirect and GetIconInfo convert
 * between bitmaps and pictures, and DrawIconEx draws by an AND mask followed by an XOR colour
 * pass. DefIcons, installed once, answers WM_SETICON and WM_GETICON.
 */
#include "platform/user/Icon.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/kernel/ByteOrder.h"
#include "platform/kernel/Errors.h"
#include "platform/user/Controls.h"
#include "platform/user/Geometry.h"
#include "platform/user/IconBits.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/Window.h"
#include "platform/user/WindowRecord.h"

namespace plat {

namespace {

using user::IconImage;

struct IconRecord {
  IconImage image;
  bool shared = false;  // system or loaded with sharing: DestroyIcon leaves it
};

// One mutex guards all three maps. The system and loaded caches hold handles into icons; those
// entries are shared, so DestroyIcon leaves them and the cached handles stay valid.
struct IconTable {
  std::mutex mutex;
  std::map<uintptr_t, IconRecord> icons;
  std::map<WORD, HICON> system;  // by IDI_* number
  // Shared icons loaded from a module: by module, resource bytes and size.
  std::map<std::tuple<HINSTANCE, const void*, int, int>, HICON> loaded;
  // Each Add takes the next value as its handle.
  uintptr_t next_handle = 0x50000;
};

// Allocated once and never destroyed, so icon calls keep working during shutdown.
IconTable& Icons() {
  static auto* table = new IconTable;
  return *table;
}

// The picture moves into the table; its key, cast to HICON, is the handle.
HICON Add(IconImage image, bool shared) {
  auto& table = Icons();
  std::lock_guard lock(table.mutex);
  const uintptr_t key = table.next_handle++;
  table.icons[key] = IconRecord{std::move(image), shared};
  return reinterpret_cast<HICON>(key);
}

// Largest width or height of an icon picture; bitmap heights may be twice this where a mask has
// two halves.
constexpr int kMaxSide = 256;

// One image of an icon file: a bitmap header, colour table, XOR bits and AND mask, bottom-up.
std::optional<IconImage> DecodeImage(const BYTE* image, size_t bytes) {
  // The header fields read below reach offset 36, so anything under 40 bytes is refused.
  if (bytes < 40) return std::nullopt;
  const uint32_t header_size = Le32(image);
  const auto width = static_cast<int32_t>(Le32(image + 4));
  // This height counts the colour and the AND mask together, hence even and halved: a 32x32 image
  // says 64.
  const auto double_height = static_cast<int32_t>(Le32(image + 8));
  const uint16_t bit_count = Le16(image + 14);
  // The plane count at offset 12 must be 1 and the compression at offset 16 must be 0.
  if (header_size < 40 || header_size > bytes || Le16(image + 12) != 1 || Le32(image + 16) != 0)
    return std::nullopt;
  if (width <= 0 || width > kMaxSide || double_height <= 0 || double_height % 2 != 0 ||
      double_height > 2 * kMaxSide)
    return std::nullopt;
  if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 24 && bit_count != 32)
    return std::nullopt;
  const int height = double_height / 2;
  size_t colours = 0;
  if (bit_count <= 8) {
    const uint32_t used = Le32(image + 32);
    // A used-colours count of 0 means the full palette: 16 entries for 4 bits; more than the depth
    // allows is refused.
    colours = used == 0 ? size_t{1} << bit_count : used;
    if (colours > (size_t{1} << bit_count)) return std::nullopt;
  }
  // The palette, the XOR and AND bits and their row strides come from LocateIconBits; without them
  // the image is refused.
  const auto bits_at = user::LocateIconBits(image, bytes, header_size, colours, width, height, bit_count);
  if (!bits_at) return std::nullopt;
  const auto [table, xor_bits, and_bits, xor_stride, and_stride] = *bits_at;

  IconImage out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * height);
  bool any_alpha = false;
  std::vector<bool> shown(out.pixels.size());
  for (int y = 0; y < height; ++y) {
    // Stored rows run bottom-up, so output row y reads stored row height - 1 - y.
    const size_t row = static_cast<size_t>(height - 1 - y);
    const BYTE* bits = xor_bits + row * xor_stride;
    for (int x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(y) * width + x;
      // AND bits are packed most significant first, a 0 bit marks a shown pixel; x = 10 reads byte
      // 1, bit 5.
      shown[at] = !((and_bits[row * and_stride + x / 8] >> (7 - x % 8)) & 1);
      uint32_t argb = 0;
      if (bit_count <= 8) {
        const int per_byte = 8 / bit_count;
        const int shift = (per_byte - 1 - x % per_byte) * bit_count;
        // For 4 bits, two pixels share a byte: x = 3 gives shift 0, the low nibble of byte 1. An
        // index past the palette stays black.
        const size_t index = (bits[x / per_byte] >> shift) & ((1u << bit_count) - 1);
        if (index < colours) {
          const BYTE* c = table + index * 4;
          // Palette entries are four bytes, blue, green, red, then one unused.
          argb = static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[0];
        }
      } else if (bit_count == 24) {
        const BYTE* p = bits + static_cast<size_t>(x) * 3;
        argb = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
      } else {
        const BYTE* p = bits + static_cast<size_t>(x) * 4;
        argb = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[1]) << 8 | p[0];
        // A single nonzero alpha byte makes the whole image use its alpha and ignore the mask.
        any_alpha = any_alpha || p[3] != 0;
      }
      out.pixels[at] = argb;
    }
  }
  // Without alpha (older 32-bit images and every paletted one) the mask decides.
  if (!any_alpha)
    for (size_t i = 0; i < out.pixels.size(); ++i)
      out.pixels[i] = shown[i] ? 0xFF000000u | (out.pixels[i] & 0x00FFFFFFu) : 0;
  return out;
}

// Nearest neighbour, which keeps the hard edges of small icons.
IconImage Scaled(const IconImage& from, int width, int height) {
  // The same size returns a copy unchanged.
  if (width == from.width && height == from.height) return from;
  IconImage out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.pixels[static_cast<size_t>(y) * width + x] =
          from.pixels[static_cast<size_t>(y * from.height / height) * from.width + x * from.width / width];
  return out;
}

// The system's icons, drawn here: a window for the application, round signs for the rest.
IconImage SystemIcon(WORD id) {
  IconImage out;
  out.width = out.height = 32;
  out.pixels.assign(32 * 32, 0);
  auto put = [&](int x, int y, uint32_t rgb) {
    out.pixels[static_cast<size_t>(y) * 32 + x] = 0xFF000000u | rgb;
  };
  // IDI_APPLICATION and IDI_WINLOGO share the window picture: black edge, dark title band, white
  // body.
  if (id == 32512 || id == 32517) {
    for (int y = 3; y < 29; ++y)
      for (int x = 2; x < 30; ++x) {
        const bool edge = x == 2 || x == 29 || y == 3 || y == 28;
        put(x, y, edge ? 0x000000 : y < 9 ? 0x000080 : 0xFFFFFF);
      }
    return out;
  }
  // IDI_HAND gets the 0xC00000 face, IDI_EXCLAMATION 0xE0C000, the other ids 0x0000C0.
  const uint32_t face = id == 32513 ? 0xC00000 : id == 32515 ? 0xE0C000 : 0x0000C0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const int dx = 2 * x - 31;
      // Doubled coordinates keep the disc centre at 15.5 in integers; the radius is 15 pixels.
      const int dy = 2 * y - 31;
      if (dx * dx + dy * dy <= 30 * 30) put(x, y, face);
    }
  // The sign's mark: a cross for errors, a bar with a dot for the others.
  for (int i = 9; i < 23; ++i) {
    if (id == 32513) {
      put(i, i, 0xFFFFFF);
      put(i + 1, i, 0xFFFFFF);
      put(31 - i, i, 0xFFFFFF);
      put(30 - i, i, 0xFFFFFF);
    } else if (i < 19) {
      put(15, i, 0xFFFFFF);
      put(16, i, 0xFFFFFF);
    }
  }
  if (id != 32513)
    for (int y = 21; y < 23; ++y) {
      put(15, y, 0xFFFFFF);
      put(16, y, 0xFFFFFF);
    }
  return out;
}

HICON LoadModuleIcon(HINSTANCE module, const char* name, int width, int height, bool shared) {
  HRSRC found = FindResourceA(module, name, RT_ICON);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  auto& table = Icons();
  // The key uses the locked resource data, so the same resource at the same size finds the same
  // handle.
  const auto key = std::make_tuple(module, data, width, height);
  if (shared) {
    std::lock_guard lock(table.mutex);
    if (auto it = table.loaded.find(key); it != table.loaded.end()) return it->second;
  }
  // Decoding runs outside the lock; another thread may cache the same key meanwhile.
  auto image =
      user::DecodeIconFile(static_cast<const BYTE*>(data), SizeofResource(module, found), width, height);
  if (!image) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  HICON icon = Add(Scaled(*image, width, height), shared);
  if (shared) {
    std::lock_guard lock(table.mutex);
    auto [it, inserted] = table.loaded.emplace(key, icon);
    // Lost that race: this copy is dropped and the cached handle returned, so one key keeps one
    // handle.
    if (!inserted) {
      table.icons.erase(reinterpret_cast<uintptr_t>(icon));
      return it->second;
    }
  }
  return icon;
}

HICON LoadSystemIcon(const char* name) {
  const WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
  // Only integer names from 32512 to 32517 are system icons.
  if (!IS_INTRESOURCE(name) || id < 32512 || id > 32517) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  auto& table = Icons();
  {
    std::lock_guard lock(table.mutex);
    if (auto it = table.system.find(id); it != table.system.end()) return it->second;
  }
  HICON icon = Add(SystemIcon(id), true);
  std::lock_guard lock(table.mutex);
  auto [it, inserted] = table.system.emplace(id, icon);
  // As with module icons, a concurrent loader's handle wins and this copy is dropped.
  if (!inserted) table.icons.erase(reinterpret_cast<uintptr_t>(icon));
  return it->second;
}

// The bitmap's pixels as 32-bit values, top row first, or empty.
std::vector<uint32_t> ReadBitmap(HBITMAP bitmap, int& width, int& height) {
  BITMAP info;
  // Heights up to twice kMaxSide let a monochrome mask carry both halves.
  if (!bitmap || GetObject(bitmap, sizeof info, &info) != sizeof info || info.bmWidth <= 0 ||
      info.bmHeight <= 0 || info.bmWidth > kMaxSide || info.bmHeight > 2 * kMaxSide)
    return {};
  width = info.bmWidth;
  height = info.bmHeight;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  BITMAPINFO header;
  header.bmiHeader.biWidth = width;
  // A negative height asks for top-down rows, matching IconImage.
  header.bmiHeader.biHeight = -height;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  HDC dc = CreateCompatibleDC(nullptr);
  const int lines =
      GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &header, DIB_RGB_COLORS);
  DeleteDC(dc);
  // A partial read counts as failure, so callers see only whole pictures.
  if (lines != height) return {};
  return pixels;
}

// A 32-bit top-down DIB section holding `pixels` (0x00RRGGBB plus whatever high byte).
HBITMAP MakeBitmap(int width, int height, const std::vector<uint32_t>& pixels) {
  BITMAPINFO header;
  header.bmiHeader.biWidth = width;
  header.bmiHeader.biHeight = -height;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Pixels are copied only when the section was created with bits.
  if (bitmap && bits) std::copy(pixels.begin(), pixels.end(), static_cast<uint32_t*>(bits));
  return bitmap;
}

// Alpha of 128 or more counts as opaque where a two-level mask is needed: 0x80 shows, 0x7F is
// clear.
bool Opaque(uint32_t argb) { return (argb >> 24) >= 128; }

}  // namespace

HICON LoadIconA(HINSTANCE instance, const char* name) {
  if (!instance) return LoadSystemIcon(name);
  // Module icons from LoadIconA are always shared and sized to SM_CXICON x SM_CYICON.
  return LoadModuleIcon(instance, name, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), true);
}

HANDLE LoadImageA(HINSTANCE instance, const char* name, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_ICON || cx < 0 || cy < 0 || cx > kMaxSide || cy > kMaxSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (cx == 0) cx = GetSystemMetrics(SM_CXICON);
  if (cy == 0) cy = GetSystemMetrics(SM_CYICON);
  if (!instance) {
    HICON system = LoadSystemIcon(name);
    // A shared system icon ignores cx and cy; otherwise the caller gets its own scaled copy, which
    // DestroyIcon does free.
    if (!system || (flags & LR_SHARED)) return system;
    return CopyImage(system, IMAGE_ICON, cx, cy, 0);
  }
  return LoadModuleIcon(instance, name, cx, cy, (flags & LR_SHARED) != 0);
}

HICON CreateIconIndirect(const ICONINFO* info) {
  if (!info || !info->hbmMask) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int mask_width = 0;
  int mask_height = 0;
  const std::vector<uint32_t> mask = ReadBitmap(info->hbmMask, mask_width, mask_height);
  if (mask.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  IconImage image;
  if (info->hbmColor) {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> colour = ReadBitmap(info->hbmColor, width, height);
    // The mask may be taller than the colour bitmap, as a two-half mask is, but must be as wide.
    if (colour.empty() || width != mask_width || height > mask_height || height > kMaxSide) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // With any alpha in the colour bitmap, alpha alone decides and the mask is not read.
    const bool alpha = std::any_of(colour.begin(), colour.end(), [](uint32_t p) { return (p >> 24) != 0; });
    image.width = width;
    image.height = height;
    image.pixels.resize(colour.size());
    for (size_t i = 0; i < colour.size(); ++i) {
      const bool keep = (mask[i] & 0x00FFFFFFu) != 0;
      // A white mask pixel makes the pixel clear; otherwise the colour is opaque.
      image.pixels[i] = alpha ? colour[i] : keep ? 0 : 0xFF000000u | (colour[i] & 0x00FFFFFFu);
    }
  } else {
    // A mask-only icon needs two equal halves.
    if (mask_height % 2 != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // AND half above the XOR half; where both are set the screen is inverted,
    // which an icon cannot show over any picture, so that is black.
    image.width = mask_width;
    image.height = mask_height / 2;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    const size_t half = image.pixels.size();
    for (size_t i = 0; i < half; ++i) {
      const bool keep = (mask[i] & 0x00FFFFFFu) != 0;
      const bool set = (mask[half + i] & 0x00FFFFFFu) != 0;
      // AND 0 with XOR 0 is black, AND 0 with XOR 1 white, AND 1 with XOR 0 clear.
      image.pixels[i] = keep ? (set ? 0xFF000000u : 0) : (set ? 0xFFFFFFFFu : 0xFF000000u);
    }
  }
  return Add(std::move(image), false);
}

BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  auto picture = user::IconPicture(icon);
  if (!picture || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<uint32_t> mask(picture->pixels.size());
  // White marks clear pixels, matching the ICONINFO mask convention.
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = Opaque(picture->pixels[i]) ? 0 : 0x00FFFFFFu;
  info->fIcon = TRUE;
  // The hotspot is the centre: 16, 16 for a 32x32 icon.
  info->xHotspot = static_cast<DWORD>(picture->width / 2);
  info->yHotspot = static_cast<DWORD>(picture->height / 2);
  info->hbmColor = MakeBitmap(picture->width, picture->height, picture->pixels);
  // The mask as a monochrome bitmap, rows padded to 16 bits as CreateBitmap wants them.
  const size_t stride = (static_cast<size_t>(picture->width) + 15) / 16 * 2;
  std::vector<BYTE> bits(stride * picture->height, 0);
  for (int y = 0; y < picture->height; ++y)
    for (int x = 0; x < picture->width; ++x)
      if (mask[static_cast<size_t>(y) * picture->width + x])
        bits[y * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
  info->hbmMask = CreateBitmap(picture->width, picture->height, 1, 1, bits.data());
  // FALSE when either bitmap could not be made.
  return info->hbmColor && info->hbmMask;
}

// Sizes of 0 keep the icon's own size.
HICON CopyIcon(HICON icon) { return static_cast<HICON>(CopyImage(icon, IMAGE_ICON, 0, 0, 0)); }

HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags) {
  auto picture = type == IMAGE_ICON ? user::IconPicture(static_cast<HICON>(image)) : std::nullopt;
  if (!picture || cx < 0 || cy < 0 || cx > kMaxSide || cy > kMaxSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The copy is always a new, unshared icon, even when the original is shared.
  HICON copy = Add(Scaled(*picture, cx ? cx : picture->width, cy ? cy : picture->height), false);
  // The original goes only after the copy exists; a shared original stays in the table.
  if (flags & LR_COPYDELETEORG) DestroyIcon(static_cast<HICON>(image));
  return copy;
}

BOOL DestroyIcon(HICON icon) {
  auto& table = Icons();
  std::lock_guard lock(table.mutex);
  auto it = table.icons.find(reinterpret_cast<uintptr_t>(icon));
  if (it == table.icons.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Shared icons stay in the table, yet the call succeeds.
  if (!it->second.shared) table.icons.erase(it);
  return TRUE;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH flicker_free, UINT flags) {
  auto picture = user::IconPicture(icon);
  if (!dc || !picture || cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : picture->width;
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : picture->height;
  // Up to four times the largest icon side, after the defaults are applied.
  if (cx > 4 * kMaxSide || cy > 4 * kMaxSide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Neither DI_MASK nor DI_IMAGE set draws both.
  if ((flags & DI_NORMAL) == 0) flags |= DI_NORMAL;
  const IconImage at_size = Scaled(*picture, cx, cy);
  if (flicker_free) {
    const RECT area{x, y, x + cx, y + cy};
    // The brush fills the whole target first, so the icon lands on the brush colour.
    FillRect(dc, &area, flicker_free);
  }
  // The mask keeps the picture below (white) where the icon is clear; the
  // colour, black where clear, is then laid in by XOR.
  std::vector<uint32_t> mask(at_size.pixels.size());
  std::vector<uint32_t> colour(at_size.pixels.size());
  for (size_t i = 0; i < at_size.pixels.size(); ++i) {
    const bool opaque = Opaque(at_size.pixels[i]);
    mask[i] = opaque ? 0 : 0x00FFFFFFu;
    colour[i] = opaque ? at_size.pixels[i] & 0x00FFFFFFu : 0;
  }
  HDC source = CreateCompatibleDC(dc);
  bool ok = source != nullptr;
  // Each pass makes and frees its own bitmap at the drawn size; any failure leaves ok false.
  auto blit = [&](const std::vector<uint32_t>& pixels, DWORD rop) {
    HBITMAP bitmap = MakeBitmap(cx, cy, pixels);
    if (!bitmap) {
      ok = false;
      return;
    }
    HGDIOBJ old = SelectObject(source, bitmap);
    ok = BitBlt(dc, x, y, cx, cy, source, 0, 0, rop) && ok;
    SelectObject(source, old);
    DeleteObject(bitmap);
  };
  if (ok) {
    const UINT parts = flags & DI_NORMAL;
    if (parts == DI_NORMAL) {
      // AND keeps the destination where the mask is white and blackens it under opaque pixels; XOR
      // then adds the colour there and leaves the rest, where colour is 0, as it was.
      blit(mask, SRCAND);
      blit(colour, SRCINVERT);
    } else if (parts == DI_MASK) {
      blit(mask, SRCCOPY);
    } else {
      // DI_IMAGE alone copies the colour, black where clear.
      blit(colour, SRCCOPY);
    }
    DeleteDC(source);
  }
  return ok ? TRUE : FALSE;
}

}  // namespace plat

namespace plat::user {

std::optional<IconImage> DecodeIconFile(const BYTE* data, size_t size, int want_width, int want_height) {
  // The file header needs reserved 0 and type 1, then a count of 16-byte directory entries.
  if (!data || size < 6 || Le16(data) != 0 || Le16(data + 2) != 1) return std::nullopt;
  const size_t count = Le16(data + 4);
  if (count == 0 || size < 6 + 16 * count) return std::nullopt;
  struct Choice {
    int distance;
    int depth;
    size_t index;
  };
  std::vector<Choice> order;
  for (size_t i = 0; i < count; ++i) {
    const BYTE* entry = data + 6 + 16 * i;
    // A width or height byte of 0 means 256.
    const int width = entry[0] ? entry[0] : 256;
    const int height = entry[1] ? entry[1] : 256;
    // Distance is the sum of the width and height differences; the depth is the entry's bit count
    // at offset 6. Wanting 32x32, a 48x48 entry and a 16x16 one both score 32.
    order.push_back({std::abs(width - want_width) + std::abs(height - want_height), Le16(entry + 6), i});
  }
  // The nearest size first, the deepest colours among equals.
  std::stable_sort(order.begin(), order.end(), [](const Choice& a, const Choice& b) {
    // Stable sorting keeps file order among entries equal in both.
    return a.distance != b.distance ? a.distance < b.distance : a.depth > b.depth;
  });
  for (const Choice& choice : order) {
    const BYTE* entry = data + 6 + 16 * choice.index;
    const uint32_t bytes = Le32(entry + 8);
    const uint32_t offset = Le32(entry + 12);
    // Written so that offset plus size cannot overflow.
    if (offset > size || bytes > size - offset) continue;
    // A damaged or unsupported entry falls through to the next best one.
    if (auto image = DecodeImage(data + offset, bytes)) return image;
  }
  return std::nullopt;
}

std::optional<IconImage> IconPicture(HICON icon) {
  auto& table = Icons();
  std::lock_guard lock(table.mutex);
  auto it = table.icons.find(reinterpret_cast<uintptr_t>(icon));
  if (it == table.icons.end()) return std::nullopt;
  // The picture is returned as a copy, made under the lock.
  return it->second.image;
}

HICON CaptionIcon(HWND hwnd) {
  std::lock_guard lock(WindowLock());
  auto record = LookupWindowLocked(hwnd);
  if (!record) return nullptr;
  if (record->icon_small) return record->icon_small;
  if (record->icon_big) return record->icon_big;
  if (!record->window_class) return nullptr;
  // The class's small icon, else its big one; null without a class.
  return record->window_class->icon_small ? record->window_class->icon_small : record->window_class->icon;
}

namespace {

bool DefIcons(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  // Other messages return false and are left to other handlers.
  if (message != WM_SETICON && message != WM_GETICON) return false;
  bool caption = false;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) return false;
    if (message == WM_GETICON) {
      HICON icon = wparam == ICON_BIG ? record->icon_big : record->icon_small;
      // ICON_SMALL2 falls back to the big icon when no small one is set.
      if (wparam == ICON_SMALL2 && !icon) icon = record->icon_big;
      *result = reinterpret_cast<LRESULT>(icon);
      return true;
    }
    // Any wparam other than ICON_BIG sets the small icon; the old handle is the result.
    HICON& slot = wparam == ICON_BIG ? record->icon_big : record->icon_small;
    *result = reinterpret_cast<LRESULT>(slot);
    slot = reinterpret_cast<HICON>(lparam);
    // Only a window with the full caption style and a system menu shows the icon.
    caption = (record->style & WS_CAPTION) == WS_CAPTION && (record->style & WS_SYSMENU);
  }
  // The caption shows the small icon: draw it again.
  if (caption) RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  return true;
}

}  // namespace

void InstallIcons() {
  static std::once_flag once;
  // Registered once however many times this is called.
  std::call_once(once, [] { AddDefWindowProcHandler(DefIcons); });
}

}  // namespace plat::user
