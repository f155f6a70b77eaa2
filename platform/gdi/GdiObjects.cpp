/*
 * Keeps every GDI object in one process-wide table keyed by a handle value, and builds creation,
 * lookup, description and deletion of pens, brushes, palettes and bitmaps on it. Create functions
 * build a shared object and pass it to RegisterGdiObject, which takes a fresh handle;
 * LookupGdiObject and GetObject map the handle back, and each type's Describe copies its public
 * structure out through CopyOut. Stock objects are made once in the table's initialiser, marked
 * stock, and kept at fixed handles that DeleteObject leaves in place. Each public function here
 * takes the recursive GdiMutex before touching the table, so functions that already hold it can
 * call each other.
 */
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/DibAccess.h"
#include "platform/gdi/HandleValues.h"

namespace plat {

namespace {

// Owns every registered object; stock maps a stock index to its handle value, with 0 for an index
// that was never filled.
struct ObjectTable {
  std::unordered_map<uintptr_t, std::shared_ptr<GdiObject>> objects;
  uintptr_t stock[STOCK_LAST + 1] = {};
};

// Negative widths become 0; only the x field of lopnWidth carries the width.
std::shared_ptr<PenObject> MakePen(UINT style, int width, COLORREF color) {
  auto pen = std::make_shared<PenObject>();
  pen->pen.lopnStyle = style;
  pen->pen.lopnWidth = POINT{width < 0 ? 0 : width, 0};
  pen->pen.lopnColor = color;
  return pen;
}

std::shared_ptr<BrushObject> MakeSolidBrush(COLORREF color) {
  auto brush = std::make_shared<BrushObject>();
  brush->brush = LOGBRUSH{BS_SOLID, color, 0};
  return brush;
}

// The first call registers each stock object under a fresh handle and records that handle in
// stock; as a function-local static, the initialiser runs once even if several threads call at the
// same time.
ObjectTable& Table() {
  // Made on first use under the lock and never destroyed, so objects may still
  // be released by other units' shut-down code.
  static ObjectTable* table = [] {
    auto* t = new ObjectTable;
    // Marks the object stock so DeleteObject and the palette setters leave it alone, then records
    // its handle at the given stock index.
    auto add = [t](int index, std::shared_ptr<GdiObject> o) {
      o->stock = true;
      uintptr_t h = NextHandleValue();
      t->objects[h] = std::move(o);
      t->stock[index] = h;
    };
    add(WHITE_BRUSH, MakeSolidBrush(RGB(255, 255, 255)));
    add(LTGRAY_BRUSH, MakeSolidBrush(RGB(192, 192, 192)));
    add(GRAY_BRUSH, MakeSolidBrush(RGB(128, 128, 128)));
    add(DKGRAY_BRUSH, MakeSolidBrush(RGB(64, 64, 64)));
    add(BLACK_BRUSH, MakeSolidBrush(RGB(0, 0, 0)));
    auto null_brush = std::make_shared<BrushObject>();
    null_brush->brush = LOGBRUSH{BS_NULL, 0, 0};
    add(NULL_BRUSH, null_brush);
    add(WHITE_PEN, MakePen(PS_SOLID, 0, RGB(255, 255, 255)));
    add(BLACK_PEN, MakePen(PS_SOLID, 0, RGB(0, 0, 0)));
    add(NULL_PEN, MakePen(PS_NULL, 0, 0));
    // Every stock font index gets its own placeholder object under its own handle.
    for (int f : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                  SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT})
      add(f, std::make_shared<StubFontObject>());
    auto palette = std::make_shared<PaletteObject>();
    // The default palette holds the 20 static colours, the same ones the system palette keeps at
    // its two ends.
    for (int i = 0; i < 20; ++i) palette->entries.push_back(StaticColors()[i]);
    add(DEFAULT_PALETTE, palette);
    // The DC brush and pen take their colour from the DC when used.
    add(DC_BRUSH, MakeSolidBrush(RGB(255, 255, 255)));
    add(DC_PEN, MakePen(PS_SOLID, 0, 0));
    return t;
  }();
  return *table;
}

// Checks the current state of every DC and every state returned by Saved(), so an object selected
// only in a saved state still counts as in use.
bool SelectedAnywhere(HGDIOBJ handle) {
  auto uses = [handle](const DCState& s) {
    return s.bitmap == handle || s.pen == handle || s.brush == handle || s.font == handle ||
           s.palette == handle;
  };
  for (DeviceContext* dc : AllDCs()) {
    if (uses(dc->State())) return true;
    for (const DCState& s : dc->Saved())
      if (uses(s)) return true;
  }
  return false;
}

// 8x8 hatch cells; true marks the hatch line.
bool HatchBit(int hatch, int x, int y) {
  // Lines sit on row or column 7 or on the diagonals of the cell; for example HS_BDIAGONAL marks
  // (2,5) because 2 + 5 == 7. Unknown styles mark nothing.
  switch (hatch) {
    case HS_HORIZONTAL:
      return y == 7;
    case HS_VERTICAL:
      return x == 7;
    case HS_FDIAGONAL:
      return x == y;
    case HS_BDIAGONAL:
      return x + y == 7;
    case HS_CROSS:
      return x == 7 || y == 7;
    case HS_DIAGCROSS:
      return x == y || x + y == 7;
    default:
      return false;
  }
}

// Copies at most size bytes of value, and a null out asks for the full size instead. For example a
// size of 4 copies the first 4 bytes and returns 4, and a size of 0 or less copies nothing and
// returns 0.
template <class T>
int CopyOut(const T& value, int size, void* out) {
  if (out == nullptr) return static_cast<int>(sizeof(T));
  int n = std::min<int>(size, sizeof(T));
  if (n <= 0) return 0;
  std::memcpy(out, &value, static_cast<size_t>(n));
  return n;
}

}  // namespace

// Created once and never destroyed, so locking still works from code that runs during static
// destruction.
std::recursive_mutex& GdiMutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

uintptr_t NextHandleValue() {
  // Handles are multiples of 16 from 0x10000 up: never reused, never mistaken
  // for the small system colour numbers callers pass as brushes.
  static uintptr_t next = 0x10000;
  // next is shared, so the increment happens under the lock; the mutex is recursive, so callers
  // that already hold it can call this.
  GdiLock lock;
  next += 16;
  return next;
}

// A null object gets no handle. The table's shared_ptr keeps the object alive until DeleteObject
// erases its entry.
HGDIOBJ RegisterGdiObject(std::shared_ptr<GdiObject> object) {
  if (!object) return nullptr;
  GdiLock lock;
  uintptr_t h = NextHandleValue();
  Table().objects[h] = std::move(object);
  return HandleFrom<HGDIOBJ>(h);
}

// Returns a raw pointer owned by the table, valid only while the handle stays registered; unknown
// handles give null.
GdiObject* LookupGdiObject(HGDIOBJ handle) {
  GdiLock lock;
  auto& objects = Table().objects;
  auto it = objects.find(HandleValue(handle));
  return it == objects.end() ? nullptr : it->second.get();
}

// Swaps the object behind an existing stock handle, so code already holding that handle sees the
// new object. Out-of-range indices, slots never filled and null objects are ignored.
void SetStockObjectImpl(int index, std::shared_ptr<GdiObject> object) {
  if (index < 0 || index > STOCK_LAST || !object) return;
  GdiLock lock;
  ObjectTable& t = Table();
  if (t.stock[index] == 0) return;
  object->stock = true;
  t.objects[t.stock[index]] = std::move(object);
}

// Linear scan of the stock slots, giving -1 for a handle that is not stock; zero slots are
// skipped, so a zero handle never matches an unset index.
int StockIndexOf(HGDIOBJ handle) {
  GdiLock lock;
  ObjectTable& t = Table();
  for (int i = 0; i <= STOCK_LAST; ++i)
    if (t.stock[i] != 0 && t.stock[i] == HandleValue(handle)) return i;
  return -1;
}

// Out-of-range indices give null; an index that was never filled gives the handle made from 0.
HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index > STOCK_LAST) return nullptr;
  GdiLock lock;
  return HandleFrom<HGDIOBJ>(Table().stock[index]);
}

BOOL DeleteObject(HGDIOBJ handle) {
  GdiLock lock;
  auto& objects = Table().objects;
  auto it = objects.find(HandleValue(handle));
  if (it == objects.end()) return FALSE;
  // Stock objects report success but stay registered.
  if (it->second->stock) return TRUE;
  // A selected object stays alive; callers deselect it first.
  if (it->second->Type() == OBJ_BITMAP &&
      static_cast<BitmapObject*>(it->second.get())->selected_in != nullptr)
    return FALSE;
  // Also covers objects selected only in saved DC states; anything in use is kept and the call
  // fails.
  if (SelectedAnywhere(handle)) return FALSE;
  objects.erase(it);
  return TRUE;
}

// Describe writes the object's public structure; with a null out it returns the size it needs, and
// an unknown handle gives 0.
int GetObject(HGDIOBJ handle, int size, void* out) {
  GdiLock lock;
  GdiObject* o = LookupGdiObject(handle);
  return o == nullptr ? 0 : o->Describe(size, out);
}

int PenObject::Describe(int size, void* out) const { return CopyOut(pen, size, out); }
int BrushObject::Describe(int size, void* out) const { return CopyOut(brush, size, out); }
int PaletteObject::Describe(int size, void* out) const {
  // A palette describes itself only by its entry count, as a WORD.
  return CopyOut(static_cast<WORD>(entries.size()), size, out);
}

// Checks the small ring of recent lookups first; on a miss it computes the index with NearestIndex
// and overwrites the oldest remembered slot, with next_ wrapping at kRemembered.
UINT PaletteObject::Nearest(COLORREF rgb) const {
  for (size_t i = 0; i < remembered_; ++i)
    if (recent_[i].first == rgb) return recent_[i].second;
  const UINT index = NearestIndex(entries.data(), entries.size(), rgb);
  recent_[next_] = {rgb, index};
  next_ = (next_ + 1) % kRemembered;
  remembered_ = std::min(remembered_ + 1, kRemembered);
  return index;
}

// Reports the surface as a BITMAP, or as a DIBSECTION for DIB sections when out is null or size
// holds a whole DIBSECTION. A smaller buffer for a DIB section gets only the BITMAP part, with
// stride and bits filled in.
int BitmapObject::Describe(int size, void* out) const {
  BITMAP bm;
  bm.bmType = 0;
  bm.bmWidth = surface.width;
  bm.bmHeight = surface.height;
  bm.bmPlanes = 1;
  bm.bmBitsPixel = static_cast<WORD>(surface.bits_per_pixel);
  if (dib_section) {
    bm.bmWidthBytes = surface.stride;
    bm.bmBits = surface.bits;
    if (out == nullptr || size >= static_cast<int>(sizeof(DIBSECTION))) {
      DIBSECTION ds;
      ds.dsBm = bm;
      ds.dsBmih = dib_header;
      // biSizeImage is derived from the stored rows, stride times height.
      ds.dsBmih.biSizeImage = static_cast<DWORD>(surface.stride) * static_cast<DWORD>(surface.height);
      // Colour masks are reported only at 16 and 32 bits per pixel.
      if (surface.bits_per_pixel == 16 || surface.bits_per_pixel == 32)
        for (int i = 0; i < 3; ++i) ds.dsBitfields[i] = surface.masks[i];
      return out == nullptr ? static_cast<int>(sizeof(DIBSECTION)) : CopyOut(ds, size, out);
    }
  } else {
    // Device-dependent bitmaps report WORD-aligned rows and no bits pointer.
    bm.bmWidthBytes = ((surface.width * surface.bits_per_pixel + 15) / 16) * 2;
  }
  return CopyOut(bm, size, out);
}

// Returns null for a non-positive size, an unsupported depth, an oversized buffer or a failed
// allocation. Rows are padded to 4 bytes: width 10 at 24 bpp gives (240 + 31) / 32 * 4 = 32 bytes
// per row. The pixel buffer is zero-filled.
std::shared_ptr<BitmapObject> MakeBitmapObject(int width, int height, int bpp, bool top_down) {
  if (width <= 0 || height <= 0) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  int64_t stride = (static_cast<int64_t>(width) * bpp + 31) / 32 * 4;
  int64_t bytes = stride * height;
  // The limits are checked on 64-bit values before the size_t allocation.
  if (stride > (1 << 28) || bytes > (int64_t{1} << 30)) return nullptr;
  auto bm = std::make_shared<BitmapObject>();
  bm->storage.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]());
  if (!bm->storage) return nullptr;
  Surface& s = bm->surface;
  s.width = width;
  s.height = height;
  s.bits_per_pixel = bpp;
  s.stride = static_cast<int>(stride);
  s.top_down = top_down;
  s.bits = bm->storage.get();
  // Depths up to 8 get a default colour table; 16-bit surfaces get fixed channel masks.
  if (bpp <= 8) s.colors = DefaultColorTable(bpp);
  if (bpp == 16) {
    s.masks[0] = 0x7C00;
    s.masks[1] = 0x03E0;
    s.masks[2] = 0x001F;
  }
  return bm;
}

// ---- pens and brushes --------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color) {
  // Only the style bits are checked, and styles beyond PS_INSIDEFRAME are rejected; the other bits
  // of style are kept in the pen.
  if ((style & PS_STYLE_MASK) > PS_INSIDEFRAME) return nullptr;
  return static_cast<HPEN>(RegisterGdiObject(MakePen(static_cast<UINT>(style), width, color)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  return static_cast<HBRUSH>(RegisterGdiObject(MakeSolidBrush(color)));
}

// Builds the pattern from HatchBit as 64 row-major bools, one per pixel of the 8x8 cell.
HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto brush = std::make_shared<BrushObject>();
  brush->brush = LOGBRUSH{BS_HATCHED, color, static_cast<ULONG_PTR>(hatch)};
  brush->pattern_width = brush->pattern_height = 8;
  brush->pattern_mono = true;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) brush->pattern_bits.push_back(HatchBit(hatch, x, y));
  return static_cast<HBRUSH>(RegisterGdiObject(brush));
}

// The lock is held while the bitmap is read. Pixels are copied when the brush is made, so later
// drawing on the bitmap does not change the brush; monochrome bitmaps give bools, others give
// colours through ToColor.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  GdiLock lock;
  auto* bm = LookupAs<BitmapObject>(bitmap, OBJ_BITMAP);
  if (bm == nullptr) return nullptr;
  const Surface& s = bm->surface;
  auto brush = std::make_shared<BrushObject>();
  brush->brush = LOGBRUSH{BS_PATTERN, 0, 0};
  brush->pattern_width = s.width;
  brush->pattern_height = s.height;
  brush->pattern_mono = s.monochrome;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      uint32_t v = s.Get(x, y);
      if (s.monochrome)
        brush->pattern_bits.push_back(v != 0);
      else
        brush->pattern_colors.push_back(s.ToColor(v));
    }
  return static_cast<HBRUSH>(RegisterGdiObject(brush));
}

}  // namespace plat
