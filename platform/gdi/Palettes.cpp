// Logical palettes and the system palette of 8-bit displays. The screen is
// normally 32-bit, where palettes only describe colours; a window surface of
// 8 bits takes its colour table from the system palette when a palette is
// realised or animated on it.
#include <algorithm>
#include <map>
#include <utility>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/HandleValues.h"

namespace plat {

namespace {

// Holds the 256 entries that 8-bit surfaces show. The first and last 10 slots take the 20 static
// colours, and realisation writes the slots between them.
struct SystemPalette {
  PALETTEENTRY entries[256];
  // Logical palette -> system slot of each entry, from the last realisation.
  std::map<uintptr_t, std::vector<int>> slots;

  SystemPalette() {
    for (int i = 0; i < 10; ++i) {
      entries[i] = StaticColors()[i];
      entries[246 + i] = StaticColors()[10 + i];
    }
  }
};

// Created once and never destroyed; callers in this file hold the GDI lock while using it.
SystemPalette& System() {
  static SystemPalette* p = new SystemPalette;
  return *p;
}

// 8-bit window surfaces show the system palette.
void PublishSystemPalette() {
  // Copies all 256 entries into the colour table of each 8-bit surface DC, growing the table to
  // 256 first; other DC kinds and depths are left alone.
  const SystemPalette& sys = System();
  for (DeviceContext* dc : AllDCs()) {
    if (dc->GetKind() != DeviceContext::Kind::Surface) continue;
    Surface* s = dc->GetSurface();
    if (s == nullptr || s->bits_per_pixel != 8) continue;
    s->colors.resize(256);
    for (int i = 0; i < 256; ++i)
      s->colors[i] = RGBQUAD{sys.entries[i].peBlue, sys.entries[i].peGreen, sys.entries[i].peRed, 0};
  }
}

}  // namespace

HPALETTE CreatePalette(const LOGPALETTE* lp) {
  // Needs a non-null palette with version 0x300 and at least one entry. The entries are copied, so
  // the caller's LOGPALETTE need not outlive the call.
  if (lp == nullptr || lp->palVersion != 0x300 || lp->palNumEntries == 0) return nullptr;
  auto pal = std::make_shared<PaletteObject>();
  pal->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return static_cast<HPALETTE>(RegisterGdiObject(pal));
}

// Returns the previously selected palette, or null if the DC or the palette is unknown; the third
// argument is ignored.
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr || LookupAs<PaletteObject>(palette, OBJ_PAL) == nullptr) return nullptr;
  return std::exchange(dc->State().palette, palette);
}

// Returns the number of entries placed in system slots. It returns 0 when the device is not 8-bit
// or the palette is stock, and GDI_ERROR for an unknown DC or when no palette is selected.
UINT RealizePalette(HDC hdc) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr) return GDI_ERROR;
  auto* pal = LookupAs<PaletteObject>(dc->State().palette, OBJ_PAL);
  if (pal == nullptr) return GDI_ERROR;
  if (dc->DeviceBits() != 8 || pal->stock) return 0;
  // Foreground realisation: the palette's entries take the free slots 10..245 in order.
  SystemPalette& sys = System();
  // The slot map is keyed by handle value and replaced on each realisation, so AnimatePalette can
  // find where each entry went.
  std::vector<int>& slots = sys.slots[HandleValue(dc->State().palette)];
  slots.assign(pal->entries.size(), -1);
  UINT mapped = 0;
  for (size_t i = 0; i < pal->entries.size(); ++i) {
    int slot = 10 + static_cast<int>(i);
    // Past the 236 free slots, an entry reuses the nearest colour already present. For example a
    // 240-entry palette fills slots 10..245 with entries 0..235, maps entries 236..239 by nearest
    // colour, and returns 236.
    if (slot > 245) {
      const PALETTEENTRY& e = pal->entries[i];
      slots[i] = static_cast<int>(NearestIndex(sys.entries, 256, RGB(e.peRed, e.peGreen, e.peBlue)));
      continue;
    }
    sys.entries[slot] = pal->entries[i];
    // Flags are cleared in the system copy.
    sys.entries[slot].peFlags = 0;
    slots[i] = slot;
    ++mapped;
  }
  PublishSystemPalette();
  return mapped;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
  GdiLock lock;
  auto* pal = LookupAs<PaletteObject>(palette, OBJ_PAL);
  if (pal == nullptr || pal->entries.empty()) return CLR_INVALID;
  // The top byte of the COLORREF is masked off, so only the RGB value is matched.
  return pal->Nearest(color & 0x00FFFFFFu);
}

COLORREF GetNearestColor(HDC hdc, COLORREF color) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  Surface* s = dc != nullptr ? dc->GetSurface() : nullptr;
  if (s == nullptr) return CLR_INVALID;
  // Round-trips through the device's pixel value, which gives the colour the surface can actually
  // store.
  return s->ToColor(dc->PixelValue(color));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  GdiLock lock;
  auto* pal = LookupAs<PaletteObject>(palette, OBJ_PAL);
  if (pal == nullptr) return 0;
  UINT size = static_cast<UINT>(pal->entries.size());
  // A null buffer asks for the entry count.
  if (entries == nullptr) return size;
  if (start >= size) return 0;
  // Clamped to the entries that exist: size 16, start 10 and count 10 copy 6.
  UINT n = std::min(count, size - start);
  std::copy_n(pal->entries.begin() + start, n, entries);
  return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  GdiLock lock;
  auto* pal = LookupAs<PaletteObject>(palette, OBJ_PAL);
  if (pal == nullptr || entries == nullptr || pal->stock) return 0;
  UINT size = static_cast<UINT>(pal->entries.size());
  if (start >= size) return 0;
  UINT n = std::min(count, size - start);
  std::copy_n(entries, n, pal->entries.begin() + start);
  pal->EntriesChanged();
  return n;
}

BOOL ResizePalette(HPALETTE palette, UINT count) {
  GdiLock lock;
  auto* pal = LookupAs<PaletteObject>(palette, OBJ_PAL);
  // Stock palettes cannot be resized. The new size must be from 1 to 1024 entries, and added
  // entries are value-initialised.
  if (pal == nullptr || pal->stock || count == 0 || count > 1024) return FALSE;
  pal->entries.resize(count);
  pal->EntriesChanged();
  return TRUE;
}

BOOL AnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
  GdiLock lock;
  auto* pal = LookupAs<PaletteObject>(palette, OBJ_PAL);
  if (pal == nullptr || entries == nullptr || pal->stock) return FALSE;
  UINT size = static_cast<UINT>(pal->entries.size());
  if (start >= size) return FALSE;
  UINT n = std::min(count, size - start);
  SystemPalette& sys = System();
  // Finds where the palette was last realised, if ever; an unrealised palette still has its
  // entries updated, but nothing on screen changes.
  auto realized = sys.slots.find(HandleValue(palette));
  bool changed_screen = false;
  // Only entries reserved for animation change; pixels keep their indices.
  for (UINT i = 0; i < n; ++i) {
    PALETTEENTRY& e = pal->entries[start + i];
    if (!(e.peFlags & PC_RESERVED)) continue;
    e = entries[i];
    if (realized != sys.slots.end() && start + i < realized->second.size()) {
      int slot = realized->second[start + i];
      // Only slots in the free range 10..245 are written; entries matched by nearest colour to a
      // static slot leave the screen as it was.
      if (slot >= 10 && slot <= 245) {
        sys.entries[slot] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
        changed_screen = true;
      }
    }
  }
  pal->EntriesChanged();
  // Surfaces are republished only when a system slot actually changed.
  if (changed_screen) PublishSystemPalette();
  return TRUE;
}

UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* entries) {
  GdiLock lock;
  // A null DC is accepted, but a non-null one must be known.
  if (hdc != nullptr && LookupDC(hdc) == nullptr) return 0;
  // A null buffer asks for the size, which is always 256.
  if (entries == nullptr) return 256;
  if (start >= 256) return 0;
  UINT n = std::min<UINT>(count, 256 - start);
  std::copy_n(System().entries + start, n, entries);
  return n;
}

}  // namespace plat
