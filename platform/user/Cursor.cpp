/*
 * Keeps a process-wide table that maps cursor handles to either a backend shape or a drawn image,
 * and shows the current one through the backend. System cursors (by IDC_* number) and cursors
 * decoded from a module's .cur resources are made once, flagged as shared and handed out again on
 * each load, while CreateCursor makes a private one that DestroyCursor removes. SetCursor and
 * ShowCursor change the table under its mutex and then call Present outside the lock, which reads
 * the table again and picks a shape, an image or a transparent pointer. A clip rectangle is kept
 * both here and in the backend, and SetCursorPos clamps to it.
 */
#include "platform/user/Cursor.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/kernel/ByteOrder.h"
#include "platform/kernel/Errors.h"
#include "platform/user/IconBits.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/WindowRecord.h"

namespace plat {

namespace {

using backend::CursorShape;

// One handle's content: when shape is set the backend draws that shape and image is ignored;
// otherwise image holds ARGB pixels.
struct CursorRecord {
  std::optional<CursorShape> shape;  // a system cursor
  backend::CursorImage image;        // a drawn one
  bool system = false;               // shared (system or loaded): DestroyCursor leaves it
};

// All cursor state, guarded by mutex; each function here locks it for its reads and writes, except
// AddLocked, which expects the caller to hold it.
struct CursorTable {
  std::mutex mutex;
  std::map<uintptr_t, CursorRecord> cursors;
  std::map<WORD, HCURSOR> system;  // by IDC_* number
  // Cursors loaded from a module's resources, by where their bytes live; the
  // bytes are kept too, so a table freed and another put in its place is not
  // mistaken for the old one.
  struct Loaded {
    std::vector<BYTE> bytes;
    HCURSOR handle = nullptr;
  };
  std::map<const void*, Loaded> loaded;
  // Handles are consecutive numbers from this counter cast to HCURSOR; the counter only grows, so
  // a destroyed handle's number is not handed out again.
  uintptr_t next_handle = 0x30000;
  HCURSOR current = nullptr;
  // ShowCursor's display counter: the pointer shows while it is 0 or more.
  int show_count = 0;
  // Empty when the pointer may move anywhere on the screen.
  std::optional<RECT> clip;
};

// Allocated once and never deleted, so the table stays usable from code that runs during static
// destruction.
CursorTable& Cursors() {
  static auto* table = new CursorTable;
  return *table;
}

// Translates an IDC_* number into a backend shape; several numbers fall back to the arrow, and an
// unknown number gives nullopt so loading it fails.
std::optional<CursorShape> ShapeOf(WORD id) {
  switch (id) {
    case 32512:
      return CursorShape::Arrow;
    case 32513:
      return CursorShape::IBeam;
    case 32514:
      return CursorShape::Wait;
    case 32515:
      return CursorShape::Cross;
    case 32516:
      return CursorShape::Arrow;  // up arrow: no shape of its own
    case 32640:
    case 32646:
      return CursorShape::SizeAll;
    case 32641:
      return CursorShape::Arrow;
    case 32642:
      return CursorShape::SizeNWSE;
    case 32643:
      return CursorShape::SizeNESW;
    case 32644:
      return CursorShape::SizeWE;
    case 32645:
      return CursorShape::SizeNS;
    case 32648:
      return CursorShape::No;
    case 32649:
      return CursorShape::Hand;
    case 32650:
      return CursorShape::AppStarting;
    case 32651:
      return CursorShape::Arrow;
    default:
      return std::nullopt;
  }
}

// The caller must hold table.mutex; the record is moved in under a fresh handle number.
HCURSOR AddLocked(CursorRecord record) {
  auto& table = Cursors();
  const uintptr_t key = table.next_handle++;
  table.cursors[key] = std::move(record);
  return reinterpret_cast<HCURSOR>(key);
}

// Shows what the table says on the backend. Called without the table lock.
void Present() {
  // Copies are taken under the lock so the backend calls below run without holding the table
  // mutex.
  std::optional<CursorShape> shape;
  backend::CursorImage image;
  {
    auto& table = Cursors();
    std::lock_guard lock(table.mutex);
    auto found = table.cursors.find(reinterpret_cast<uintptr_t>(table.current));
    // A null or destroyed current handle is not in the map, so it also shows as a transparent
    // pointer.
    const bool hidden = table.show_count < 0 || found == table.cursors.end();
    if (hidden) {
      // A hidden pointer is a transparent one.
      image.width = image.height = 1;
      image.pixels = {0};
    } else if (found->second.shape) {
      shape = found->second.shape;
    } else {
      image = found->second.image;
    }
  }
  auto& backend = backend::Current();
  if (shape)
    backend.SetCursor(*shape);
  else
    backend.SetCursorImage(image);
}

// Null for a string name or for a number ShapeOf does not know; otherwise the shared handle from
// LoadCursorA.
HCURSOR SystemCursor(const char* name) {
  const WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
  if (!IS_INTRESOURCE(name) || !ShapeOf(id)) return nullptr;
  HCURSOR cursor = LoadCursorA(nullptr, name);
  return cursor;
}

// Reads one bit of a 1-bit plane, most significant bit first: with stride 2, x = 10 and y = 1 it
// takes byte 3 and shifts it right by 5.
bool Bit(const BYTE* plane, int stride, int x, int y) {
  return (plane[y * stride + x / 8] >> (7 - x % 8)) & 1;
}

// The first image of a .cur file: 1-bit (two-colour table) or 32-bit BGRA,
// each with its AND mask; bottom-up rows padded to 32 bits. Everything is
// bounds-checked, since resource data may come from anywhere.
std::optional<backend::CursorImage> DecodeCursorFile(const BYTE* data, size_t size) {
  // Needs room for the six-byte directory and one sixteen-byte entry before any field is read;
  // only the first entry is used.
  if (!data || size < 6 + 16 || Le16(data) != 0 || Le16(data + 2) != 2 || Le16(data + 4) == 0)
    return std::nullopt;
  const BYTE* entry = data + 6;
  const uint32_t bytes = Le32(entry + 8);
  const uint32_t offset = Le32(entry + 12);
  // Comparing bytes with size - offset, after offset <= size is known, keeps the range check from
  // overflowing; 40 is the least header size accepted below.
  if (offset > size || bytes > size - offset || bytes < 40) return std::nullopt;
  const BYTE* image = data + offset;
  const uint32_t header_size = Le32(image);
  const auto width = static_cast<int32_t>(Le32(image + 4));
  // The bitmap's height covers the colour image and the AND mask stacked, so it must be even and
  // is halved below: a 32-pixel-high cursor stores 64.
  const auto double_height = static_cast<int32_t>(Le32(image + 8));
  const uint16_t bit_count = Le16(image + 14);
  if (header_size < 40 || header_size > bytes || Le16(image + 12) != 1 || Le32(image + 16) != 0)
    return std::nullopt;
  if (width <= 0 || width > 256 || double_height <= 0 || double_height % 2 != 0 || double_height > 512)
    return std::nullopt;
  if (bit_count != 1 && bit_count != 32) return std::nullopt;
  const int height = double_height / 2;
  // A 1-bit image has a two-entry colour table before its bits; a 32-bit image has none.
  const size_t colours = bit_count == 1 ? 2 : 0;
  // The lookup is given the sizes and either yields where the colour table, both planes and their
  // strides lie, or nothing, which rejects the file.
  const auto bits_at = user::LocateIconBits(image, bytes, header_size, colours, width, height, bit_count);
  if (!bits_at) return std::nullopt;
  const auto [table, xor_bits, and_bits, xor_stride, and_stride] = *bits_at;

  backend::CursorImage out;
  out.width = width;
  out.height = height;
  // The entry's hot spot is clamped into the image, so an out-of-range entry still gives a point
  // inside it.
  out.hot_spot =
      POINT{std::clamp<int>(Le16(entry + 4), 0, width - 1), std::clamp<int>(Le16(entry + 6), 0, height - 1)};
  out.pixels.resize(static_cast<size_t>(width) * height);
  // Only the 32-bit path fills shown, for the fallback after the loop.
  std::vector<bool> shown(out.pixels.size());
  bool any_alpha = false;
  for (int y = 0; y < height; ++y) {
    // Rows are stored bottom-up: with height 32, output row 0 reads stored row 31.
    const size_t row = static_cast<size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(y) * width + x;
      const bool mask = (and_bits[row * and_stride + x / 8] >> (7 - x % 8)) & 1;
      if (bit_count == 1) {
        const bool index = (xor_bits[row * xor_stride + x / 8] >> (7 - x % 8)) & 1;
        // Each table entry is four bytes in blue, green, red order, and index 1 takes the second
        // entry; a pixel the mask keeps whose colour is 0 stays 0, fully transparent.
        const BYTE* c = table + (index ? 4 : 0);
        const uint32_t rgb = static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[0];
        // A set mask bit keeps the screen, or inverts it where the colour is
        // set; inverting needs the screen, so that shows black.
        if (!mask)
          out.pixels[at] = 0xFF000000 | rgb;
        else if (rgb != 0)
          out.pixels[at] = 0xFF000000;
      } else {
        const BYTE* p = xor_bits + row * xor_stride + static_cast<size_t>(x) * 4;
        // The stored bytes run blue, green, red, alpha and are packed into one word as alpha, red,
        // green, blue.
        out.pixels[at] = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
                         static_cast<uint32_t>(p[1]) << 8 | p[0];
        // any_alpha decides after the loop whether the alpha bytes or the AND mask say which
        // pixels show.
        any_alpha = any_alpha || p[3] != 0;
        shown[at] = !mask;
      }
    }
  }
  // Older 32-bit images leave alpha at 0 and say everything through the mask.
  if (bit_count == 32 && !any_alpha)
    for (size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = shown[i] ? 0xFF000000 | out.pixels[i] : 0;
  return out;
}

// A cursor resource (a whole .cur file) of the module; shared like the system ones.
HCURSOR LoadModuleCursor(HMODULE module, const char* name) {
  // Any failure in finding, loading or locking the resource is reported as a missing name.
  HRSRC found = FindResourceA(module, name, RT_CURSOR);
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const auto* bytes = static_cast<const BYTE*>(data);
  const DWORD size = SizeofResource(module, found);
  // A cached entry matches only when its stored copy equals the resource's current bytes, not just
  // its address.
  auto same = [&](const CursorTable::Loaded& known) {
    return known.bytes.size() == size && std::equal(known.bytes.begin(), known.bytes.end(), bytes);
  };
  auto& table = Cursors();
  {
    std::lock_guard lock(table.mutex);
    if (auto it = table.loaded.find(data); it != table.loaded.end() && same(it->second))
      return it->second.handle;
  }
  // Decoding runs without the lock; two threads may both decode the same resource, and the check
  // under the lock below then keeps the handle stored first.
  auto image = DecodeCursorFile(bytes, size);
  if (!image) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard lock(table.mutex);
  auto& known = table.loaded[data];
  // A new slot, or one whose bytes differ at the same address, gets a new handle; the old handle's
  // record stays in the cursor map.
  if (!known.handle || !same(known)) {
    CursorRecord record;
    record.image = std::move(*image);
    // Marked shared so DestroyCursor keeps it for later loads of the same resource.
    record.system = true;
    known.bytes.assign(bytes, bytes + size);
    known.handle = AddLocked(std::move(record));
  }
  return known.handle;
}

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
  // With a module the name is looked up among its resources; without one only integer IDC_*
  // numbers that ShapeOf knows can load.
  if (instance) return LoadModuleCursor(instance, name);
  const WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
  const auto shape = IS_INTRESOURCE(name) ? ShapeOf(id) : std::nullopt;
  if (!shape) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  auto& table = Cursors();
  std::lock_guard lock(table.mutex);
  // One handle per IDC_* number, made on first use and returned by each later call.
  auto& handle = table.system[id];
  if (!handle) {
    CursorRecord record;
    record.shape = shape;
    record.system = true;
    handle = AddLocked(std::move(record));
  }
  return handle;
}

HCURSOR CreateCursor(HINSTANCE, int hot_x, int hot_y, int width, int height, const void* and_plane,
                     const void* xor_plane) {
  // Sides up to 256 pixels; both planes are required.
  if (width <= 0 || height <= 0 || width > 256 || height > 256 || !and_plane || !xor_plane) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  CursorRecord record;
  record.image.width = width;
  record.image.height = height;
  record.image.hot_spot = POINT{hot_x, hot_y};
  record.image.pixels.resize(static_cast<size_t>(width) * height);
  // Rows of both planes are top-down and padded to a multiple of 16 bits: a 20-pixel row takes (20
  // + 15) / 16 * 2 = 4 bytes.
  const int stride = (width + 15) / 16 * 2;
  auto* and_bits = static_cast<const BYTE*>(and_plane);
  auto* xor_bits = static_cast<const BYTE*>(xor_plane);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool a = Bit(and_bits, stride, x, y);
      const bool b = Bit(xor_bits, stride, x, y);
      uint32_t pixel = 0;  // transparent
      // An AND bit of 0 draws the XOR bit as white or black; an AND bit of 1 with XOR 0 leaves the
      // pixel transparent.
      if (!a) pixel = b ? 0xFFFFFFFF : 0xFF000000;
      if (a && b) pixel = 0xFF000000;  // inverting needs the screen; black is what shows best
      record.image.pixels[static_cast<size_t>(y) * width + x] = pixel;
    }
  }
  auto& table = Cursors();
  std::lock_guard lock(table.mutex);
  return AddLocked(std::move(record));
}

BOOL DestroyCursor(HCURSOR cursor) {
  auto& table = Cursors();
  std::lock_guard lock(table.mutex);
  auto found = table.cursors.find(reinterpret_cast<uintptr_t>(cursor));
  if (found == table.cursors.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A shared cursor reports success but stays, since every caller of LoadCursorA gets the same
  // handle.
  if (found->second.system) return TRUE;
  table.cursors.erase(found);
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = nullptr;
  {
    auto& table = Cursors();
    std::lock_guard lock(table.mutex);
    previous = table.current;
    // A non-null handle not in the table changes nothing; null is accepted and shows as a
    // transparent pointer in Present.
    if (cursor && !table.cursors.count(reinterpret_cast<uintptr_t>(cursor))) return previous;
    table.current = cursor;
    // Setting the current cursor again skips the backend call.
    if (previous == cursor) return previous;
  }
  Present();
  return previous;
}

HCURSOR GetCursor() {
  auto& table = Cursors();
  std::lock_guard lock(table.mutex);
  return table.current;
}

int ShowCursor(BOOL show) {
  int count = 0;
  bool changed = false;
  {
    auto& table = Cursors();
    std::lock_guard lock(table.mutex);
    // From 0, one hide gives -1 and hides; a second gives -2 with no backend call; a show then
    // gives -1 and the pointer stays hidden.
    const bool was_shown = table.show_count >= 0;
    table.show_count += show ? 1 : -1;
    count = table.show_count;
    changed = was_shown != (table.show_count >= 0);
  }
  if (changed) Present();
  return count;
}

BOOL ClipCursor(const RECT* rect) {
  std::optional<RECT> clip;
  if (rect) {
    // Rectangles of zero width or height pass; only inverted ones fail.
    if (rect->right < rect->left || rect->bottom < rect->top) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    clip = *rect;
  }
  {
    auto& table = Cursors();
    std::lock_guard lock(table.mutex);
    // A null rect ends clipping both here and in the backend.
    table.clip = clip;
  }
  backend::Current().ClipCursor(clip);
  return TRUE;
}

BOOL GetClipCursor(RECT* rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    auto& table = Cursors();
    std::lock_guard lock(table.mutex);
    if (table.clip) {
      *rect = *table.clip;
      return TRUE;
    }
  }
  // Without a clip the whole screen is reported.
  const SIZE screen = backend::Current().ScreenSize();
  *rect = RECT{0, 0, screen.cx, screen.cy};
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *point = backend::Current().CursorPos();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  POINT point{x, y};
  {
    auto& table = Cursors();
    std::lock_guard lock(table.mutex);
    // With clip {0, 0, 100, 50}, a request for (150, -5) moves the pointer to (99, 0); an empty
    // clip pins it to its left and top.
    if (table.clip) {
      // The clip rectangle excludes its right and bottom edges.
      point.x = std::max(table.clip->left, std::min(point.x, table.clip->right - 1));
      point.y = std::max(table.clip->top, std::min(point.y, table.clip->bottom - 1));
    }
  }
  backend::Current().SetCursorPos(point);
  return TRUE;
}

namespace user {

// Handles WM_SETCURSOR only; any other message, or an unknown window, returns false so the caller
// goes on with it. When it handles the message it stores the answer in result.
bool DefaultSetCursor(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  if (message != WM_SETCURSOR) return false;
  HWND parent = nullptr;
  HCURSOR class_cursor = nullptr;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) return false;
    // Only child windows offer the choice to their parent first.
    if (record->style & WS_CHILD) parent = record->parent;
    // Copied out under the window lock so that lock is not held across SendMessageA below.
    class_cursor = record->window_class->cursor;
  }
  // A parent may choose the cursor for its children.
  if (parent && SendMessageA(parent, WM_SETCURSOR, wparam, lparam)) {
    *result = TRUE;
    return true;
  }
  // The hit-test code sits in the low word of lParam, read as signed so negative codes stay
  // negative.
  const auto hit = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lparam)));
  const char* name = IDC_ARROW;
  switch (hit) {
    case HTCLIENT:
      *result = class_cursor ? TRUE : FALSE;
      if (class_cursor) SetCursor(class_cursor);
      return true;
    case HTLEFT:
    case HTRIGHT:
      name = IDC_SIZEWE;
      break;
    case HTTOP:
    case HTBOTTOM:
      name = IDC_SIZENS;
      break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
    case HTGROWBOX:
      name = IDC_SIZENWSE;
      break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      name = IDC_SIZENESW;
      break;
    default:
      break;
  }
  // Hit codes not listed above, such as the caption, show the arrow.
  SetCursor(SystemCursor(name));
  *result = TRUE;
  return true;
}

}  // namespace user

}  // namespace plat
