/*
 * Keeps every device context in one process-wide table keyed by handle value and builds the
 * GDI-style entry points on it. Each call takes GdiLock, looks up the DeviceContext and reads or
 * changes its DCState, often through the WithDC, SetPoint, Exchange and Read helpers. A DC draws
 * either onto an attached window-system surface or, as a memory DC, onto the surface of whichever
 * bitmap is selected in it. The drawing helpers map logical coordinates to that surface, clip
 * against a memoised region, record touched bounds and write pixel values. Bitmap selection is
 * tracked through selected_in, so SelectObject refuses a bitmap that another DC holds.
 */
#include "platform/gdi/DeviceContext.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/gdi/HandleValues.h"
#include "platform/gdi/Raster.h"

namespace plat {

namespace {

// Owns every DC under its handle's numeric value; screen is the size GetDeviceCaps reports.
struct DCTable {
  std::map<uintptr_t, std::unique_ptr<DeviceContext>> dcs;
  SIZE screen{1280, 1024};
  HBITMAP default_bitmap = nullptr;
};

DCTable& Dcs() {
  // Created on first use and never freed, so the table stays usable while other static objects are
  // destroyed.
  static DCTable* t = new DCTable;
  return *t;
}

// Every memory DC starts with this shared 1x1 monochrome bitmap selected.
HBITMAP DefaultBitmap() {
  // Created lazily and marked stock. SetBitmapOwner ignores it, so any number of DCs can have it
  // selected at once.
  DCTable& t = Dcs();
  if (t.default_bitmap == nullptr) {
    auto bm = MakeBitmapObject(1, 1, 1, false);
    bm->surface.monochrome = true;
    bm->stock = true;
    t.default_bitmap = static_cast<HBITMAP>(RegisterGdiObject(bm));
  }
  return t.default_bitmap;
}

// The bitmap is not set here: memory DCs get the default bitmap afterwards, and surface DCs draw
// on their attached surface.
void InitState(DCState& s) {
  s.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  s.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  s.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  s.palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
}

HDC AddDC(std::unique_ptr<DeviceContext> dc) {
  HDC h = dc->Handle();
  // The table takes ownership of the DC; an entry already under that key would be replaced.
  Dcs().dcs[HandleValue(h)] = std::move(dc);
  return h;
}

void SetBitmapOwner(HBITMAP bitmap, HDC owner) {
  if (bitmap == nullptr || bitmap == Dcs().default_bitmap) return;
  if (auto* bm = LookupAs<BitmapObject>(bitmap, OBJ_BITMAP)) bm->selected_in = owner;
}

// A DC on a surface of the window system, limited to `visible` (taken over) when given.
HDC AddSurfaceDC(Surface* surface, POINT origin, Region* visible) {
  if (surface == nullptr) return nullptr;
  GdiLock lock;
  auto dc = std::make_unique<DeviceContext>(DeviceContext::Kind::Surface, HandleFrom<HDC>(NextHandleValue()));
  InitState(dc->State());
  dc->AttachSurface(surface, origin);
  // Moves out of *visible, which leaves the caller's region moved-from.
  if (visible != nullptr) dc->SetVisibleRegion(std::move(*visible));
  return AddDC(std::move(dc));
}

// Runs f on the DC's state when the handle is valid; else returns `fail`.
template <class R, class F>
R WithDC(HDC hdc, R fail, F f) {
  // The lock stays held for the whole of f.
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  return dc == nullptr ? fail : f(*dc, dc->State());
}

}  // namespace

DeviceContext* LookupDC(HDC hdc) {
  GdiLock lock;
  auto& dcs = Dcs().dcs;
  auto it = dcs.find(HandleValue(hdc));
  // The pointer is owned by the table and stays valid only until DeleteDC removes that handle.
  return it == dcs.end() ? nullptr : it->second.get();
}

std::vector<DeviceContext*> AllDCs() {
  GdiLock lock;
  std::vector<DeviceContext*> out;
  // A snapshot in ascending handle-value order; it does not keep the DCs alive.
  for (auto& [h, dc] : Dcs().dcs) out.push_back(dc.get());
  return out;
}

// ---- DeviceContext -----------------------------------------------------------

Surface* DeviceContext::GetSurface() const {
  // A memory DC draws on the selected bitmap's surface, or nowhere if that handle does not resolve
  // to a bitmap.
  if (kind_ == Kind::Surface) return external_;
  auto* bm = LookupAs<BitmapObject>(state_.bitmap, OBJ_BITMAP);
  return bm == nullptr ? nullptr : &bm->surface;
}

int DeviceContext::DeviceBits() const {
  // A surface DC follows its surface's depth; a memory DC reports the depth fixed at creation.
  if (kind_ == Kind::Surface && external_ != nullptr) return external_->bits_per_pixel;
  return device_bits_;
}

POINT DeviceContext::ToDevice(POINT p) const {
  // Only offsets apply: device = logical - window origin + viewport origin. For example, (15,15)
  // with window origin (10,0) and viewport origin (0,5) gives (5,20).
  return POINT{p.x - state_.window_org.x + state_.viewport_org.x,
               p.y - state_.window_org.y + state_.viewport_org.y};
}

POINT DeviceContext::ToSurface(POINT p) const {
  POINT d = ToDevice(p);
  return POINT{d.x + origin_.x, d.y + origin_.y};
}

RECT DeviceContext::ToSurface(const RECT& r) const {
  POINT a = ToSurface(POINT{r.left, r.top});
  POINT b = ToSurface(POINT{r.right, r.bottom});
  // min and max keep left <= right and top <= bottom, even for an inverted input rectangle.
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

POINT DeviceContext::DeviceToLogical(POINT d) const {
  // Inverse of ToDevice only. It does not remove origin_, so callers subtract that first, as
  // GetBoundsRect does.
  return POINT{d.x + state_.window_org.x - state_.viewport_org.x,
               d.y + state_.window_org.y - state_.viewport_org.y};
}

void DeviceContext::SetVisibleRegion(const Region* visible) {
  // Null removes the limit. Every change bumps visible_version_, because EffectiveClip compares
  // that counter, not the region, to judge its memo stale.
  has_visible_ = visible != nullptr;
  visible_ = visible != nullptr ? *visible : Region();
  ++visible_version_;
}

void DeviceContext::SetVisibleRegion(Region&& visible) {
  has_visible_ = true;
  visible_ = std::move(visible);
  ++visible_version_;
}

const Region& DeviceContext::EffectiveClip() const {
  Surface* s = GetSurface();
  ClipMemo& m = clip_memo_;
  const int width = s != nullptr ? s->width : 0;
  const int height = s != nullptr ? s->height : 0;
  // The memo is reused only when the surface pointer, its size, the origin, the visible version
  // and the application clip all match. Selecting another bitmap changes the surface pointer and
  // forces a rebuild.
  if (m.valid && m.surface == s && m.width == width && m.height == height && m.origin.x == origin_.x &&
      m.origin.y == origin_.y && m.visible_version == visible_version_ && m.has_clip == state_.has_clip &&
      (!state_.has_clip || m.clip == state_.clip))
    return m.result;
  m.valid = true;
  m.surface = s;
  m.width = width;
  m.height = height;
  m.origin = origin_;
  m.visible_version = visible_version_;
  m.has_clip = state_.has_clip;
  m.clip = state_.has_clip ? state_.clip : Region();
  if (s == nullptr) {
    m.result = Region();
    return m.result;
  }
  Region clip;
  // The visible region is in DC coordinates, so it is shifted by the origin and then cut to the
  // surface.
  if (has_visible_) {
    clip = visible_;
    clip.Offset(origin_.x, origin_.y);
    clip.ClipTo(RECT{0, 0, s->width, s->height});
  } else {
    clip = Region(RECT{0, 0, s->width, s->height});
  }
  if (state_.has_clip) {
    // The application clip is likewise shifted by the origin only, not by the window or viewport
    // origins.
    Region c = state_.clip;
    c.Offset(origin_.x, origin_.y);
    clip = clip.Intersect(c);
  }
  // Returns a reference into the memo, which the next recomputation replaces.
  m.result = std::move(clip);
  return m.result;
}

void DeviceContext::AddBoundsPart(const RECT& r) {
  auto area = [](const RECT& a) { return int64_t{a.right - a.left} * (a.bottom - a.top); };
  auto join = [](const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
  };
  for (size_t i = 0; i < part_count_; ++i) {
    const RECT& p = parts_[i];
    // A rectangle already inside a part adds nothing.
    if (r.left >= p.left && r.top >= p.top && r.right <= p.right && r.bottom <= p.bottom) return;
  }
  if (part_count_ < kBoundsParts) {
    parts_[part_count_++] = r;
    return;
  }
  // All parts in use: the new one joins the part it enlarges least.
  size_t best = 0;
  int64_t best_growth = INT64_MAX;
  for (size_t i = 0; i < part_count_; ++i) {
    // Growth is the extra area the union adds. For example, part {0,0,10,10} and new {10,0,12,10}
    // grow by 20. On a tie the earlier part is kept.
    const int64_t growth = area(join(parts_[i], r)) - area(parts_[i]);
    if (growth < best_growth) {
      best_growth = growth;
      best = i;
    }
  }
  parts_[best] = join(parts_[best], r);
}

COLORREF DeviceContext::ResolveColor(COLORREF color) const {
  // High byte 0x01 means the low 16 bits index the selected palette; a missing palette or an
  // out-of-range index gives black.
  if ((color & 0xFF000000u) == 0x01000000u) {
    auto* pal = LookupAs<PaletteObject>(state_.palette, OBJ_PAL);
    UINT i = color & 0xFFFF;
    if (pal != nullptr && i < pal->entries.size()) {
      const PALETTEENTRY& e = pal->entries[i];
      return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    return RGB(0, 0, 0);
  }
  // High word 0x10FF means the low 16 bits index the colour table of an indexed surface; otherwise
  // the result is black.
  if ((color & 0xFFFF0000u) == 0x10FF0000u) {
    Surface* s = GetSurface();
    UINT i = color & 0xFFFF;
    if (s != nullptr && s->Indexed() && i < s->colors.size()) return ColorFromQuad(s->colors[i]);
    return RGB(0, 0, 0);
  }
  return color & 0x00FFFFFFu;
}

uint32_t DeviceContext::PixelValue(COLORREF color) const {
  Surface* s = GetSurface();
  if (s == nullptr) return 0;
  // On indexed surfaces that index is written directly, masked to the pixel width, without going
  // through RGB matching.
  if ((color & 0xFFFF0000u) == 0x10FF0000u && s->Indexed()) return (color & 0xFFFF) & s->PixelMask();
  return s->FromColor(ResolveColor(color));
}

void DeviceContext::BlendCoverage(int sx, int sy, int width, int height, const uint8_t* coverage, int stride,
                                  COLORREF color) {
  Surface* s = GetSurface();
  if (s == nullptr || coverage == nullptr) return;
  COLORREF rgb = ResolveColor(color);
  uint32_t solid = PixelValue(color);
  // Bounds record the full requested rectangle before clipping.
  Touch(RECT{sx, sy, sx + width, sy + height});
  ForEachClippedSpan(EffectiveClip(), RECT{sx, sy, sx + width, sy + height}, [&](int y, int x0, int x1) {
    const uint8_t* src = coverage + static_cast<ptrdiff_t>(y - sy) * stride;
    for (int x = x0; x < x1; ++x) {
      int a = src[x - sx];
      if (a == 0) continue;
      // Full coverage, and any coverage on an indexed surface, becomes a hard threshold at 128.
      if (a == 255 || s->Indexed()) {
        if (a >= 128) s->Put(x, y, solid);
        continue;
      }
      COLORREF d = s->ToColor(s->Get(x, y));
      // Rounded linear mix: a = 128, fg 255 and bg 0 give (32640 + 127) / 255 = 128.
      auto mix = [a](int fg, int bg) { return static_cast<BYTE>((fg * a + bg * (255 - a) + 127) / 255); };
      s->Put(x, y,
             s->FromColor(RGB(mix(GetRValue(rgb), GetRValue(d)), mix(GetGValue(rgb), GetGValue(d)),
                              mix(GetBValue(rgb), GetBValue(d)))));
    }
  });
}

void DeviceContext::BlendMono(int sx, int sy, int width, int height, const uint8_t* bits, int stride,
                              COLORREF color) {
  Surface* s = GetSurface();
  if (s == nullptr || bits == nullptr) return;
  uint32_t solid = PixelValue(color);
  Touch(RECT{sx, sy, sx + width, sy + height});
  ForEachClippedSpan(EffectiveClip(), RECT{sx, sy, sx + width, sy + height}, [&](int y, int x0, int x1) {
    const uint8_t* src = bits + static_cast<ptrdiff_t>(y - sy) * stride;
    for (int x = x0; x < x1; ++x) {
      int i = x - sx;
      // Bits are read most significant first: i = 10 tests byte 1 with mask 0x20. Clear bits leave
      // the surface unchanged.
      if (src[i >> 3] & (0x80 >> (i & 7))) s->Put(x, y, solid);
    }
  });
}

// r is in surface coordinates, the same as Touch and EffectiveClip use.
void DeviceContext::FillSurfaceRect(const RECT& r, COLORREF color) {
  Surface* s = GetSurface();
  if (s == nullptr) return;
  uint32_t v = PixelValue(color);
  Touch(r);
  ForEachClippedSpan(EffectiveClip(), r, [&](int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x) s->Put(x, y, v);
  });
}

// ---- creation ------------------------------------------------------------------

HDC CreateCompatibleDC(HDC hdc) {
  GdiLock lock;
  // Without a reference DC the new DC reports 32 bits; an unknown reference handle makes the call
  // fail.
  int device_bits = 32;
  if (hdc != nullptr) {
    DeviceContext* parent = LookupDC(hdc);
    if (parent == nullptr) return nullptr;
    device_bits = parent->DeviceBits();
  }
  auto dc = std::make_unique<DeviceContext>(DeviceContext::Kind::Memory, HandleFrom<HDC>(NextHandleValue()));
  InitState(dc->State());
  dc->State().bitmap = DefaultBitmap();
  dc->SetDeviceBits(device_bits);
  return AddDC(std::move(dc));
}

HDC CreateDCForSurface(Surface* surface, POINT origin, const Region* visible) {
  if (visible == nullptr) return AddSurfaceDC(surface, origin, nullptr);
  // This overload copies the region first, so the caller's region is left intact.
  Region copy = *visible;
  return AddSurfaceDC(surface, origin, &copy);
}

HDC CreateDCForSurface(Surface* surface, POINT origin, Region&& visible) {
  return AddSurfaceDC(surface, origin, &visible);
}

BOOL DeleteDC(HDC hdc) {
  GdiLock lock;
  auto& dcs = Dcs().dcs;
  auto it = dcs.find(HandleValue(hdc));
  if (it == dcs.end()) return FALSE;
  // Releases the bitmaps of the live state and of every saved state so other DCs may select them.
  // Erasing the entry destroys the DeviceContext.
  SetBitmapOwner(it->second->State().bitmap, nullptr);
  for (const DCState& s : it->second->Saved()) SetBitmapOwner(s.bitmap, nullptr);
  dcs.erase(it);
  return TRUE;
}

DWORD GetObjectType(HDC hdc) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr) return 0;
  return dc->GetKind() == DeviceContext::Kind::Memory ? OBJ_MEMDC : OBJ_DC;
}

DWORD GetObjectType(HGDIOBJ obj) {
  GdiLock lock;
  GdiObject* o = LookupGdiObject(obj);
  return o == nullptr ? 0 : o->Type();
}

// Returns the previously selected handle of the same kind, or null on failure.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  GdiObject* o = LookupGdiObject(obj);
  if (dc == nullptr || o == nullptr) return nullptr;
  DCState& s = dc->State();
  switch (o->Type()) {
    case OBJ_PEN: {
      HGDIOBJ old = s.pen;
      s.pen = static_cast<HPEN>(obj);
      return old;
    }
    case OBJ_BRUSH: {
      HGDIOBJ old = s.brush;
      s.brush = static_cast<HBRUSH>(obj);
      return old;
    }
    case OBJ_FONT: {
      HGDIOBJ old = s.font;
      s.font = static_cast<HFONT>(obj);
      return old;
    }
    case OBJ_BITMAP: {
      // Bitmaps go only into memory DCs, and not while another DC holds them; selecting again into
      // the same DC is allowed.
      if (dc->GetKind() != DeviceContext::Kind::Memory) return nullptr;
      auto* bm = static_cast<BitmapObject*>(o);
      if (bm->selected_in != nullptr && bm->selected_in != hdc) return nullptr;
      HGDIOBJ old = s.bitmap;
      // The old bitmap is released for other DCs and the new one is claimed for this DC.
      SetBitmapOwner(s.bitmap, nullptr);
      s.bitmap = static_cast<HBITMAP>(obj);
      SetBitmapOwner(s.bitmap, hdc);
      // A new bitmap starts with the whole surface visible.
      return old;
    }
    case OBJ_REGION: {
      int kind = SelectClipRgn(hdc, static_cast<HRGN>(obj));
      // A region is not kept as a selection. It sets the clip, and the region kind is returned
      // cast to a handle.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
    }
    default:
      return nullptr;  // palettes go through SelectPalette
  }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  return WithDC(hdc, HGDIOBJ{nullptr}, [type](DeviceContext&, DCState& s) -> HGDIOBJ {
    switch (type) {
      case OBJ_PEN:
        return s.pen;
      case OBJ_BRUSH:
        return s.brush;
      case OBJ_FONT:
        return s.font;
      case OBJ_PAL:
        return s.palette;
      case OBJ_BITMAP:
        return s.bitmap;
      default:
        return nullptr;
    }
  });
}

int SaveDC(HDC hdc) {
  return WithDC(hdc, 0, [](DeviceContext& dc, DCState& s) {
    // The whole state is copied, and the returned level is the new stack depth, starting at 1.
    dc.Saved().push_back(s);
    return static_cast<int>(dc.Saved().size());
  });
}

BOOL RestoreDC(HDC hdc, int saved) {
  return WithDC(hdc, FALSE, [hdc, saved](DeviceContext& dc, DCState& s) {
    int levels = static_cast<int>(dc.Saved().size());
    // A negative value counts back from the newest. With 3 saved states, -1 targets 3, and
    // restoring level 2 leaves 1 saved state.
    int target = saved < 0 ? levels + 1 + saved : saved;
    if (saved == 0 || target < 1 || target > levels) return FALSE;
    SetBitmapOwner(s.bitmap, nullptr);
    s = dc.Saved()[static_cast<size_t>(target - 1)];
    dc.Saved().resize(static_cast<size_t>(target - 1));
    SetBitmapOwner(s.bitmap, hdc);
    return TRUE;
  });
}

// ---- attributes ----------------------------------------------------------------

namespace {

// member picks which POINT field of DCState to change; relative adds x and y to it instead of
// replacing it.
BOOL SetPoint(HDC hdc, POINT DCState::*member, int x, int y, POINT* old, bool relative) {
  return WithDC(hdc, FALSE, [=](DeviceContext&, DCState& s) {
    if (old != nullptr) *old = s.*member;
    if (relative)
      s.*member = POINT{(s.*member).x + x, (s.*member).y + y};
    else
      s.*member = POINT{x, y};
    return TRUE;
  });
}

BOOL GetPoint(HDC hdc, POINT DCState::*member, POINT* out) {
  return WithDC(hdc, FALSE, [=](DeviceContext&, DCState& s) {
    if (out != nullptr) *out = s.*member;
    return TRUE;
  });
}

template <class T>
T Exchange(HDC hdc, T DCState::*member, T value, T fail) {
  // Stores value and returns the old one, or fail when the handle is not a DC.
  return WithDC(hdc, fail, [=](DeviceContext&, DCState& s) { return std::exchange(s.*member, value); });
}

template <class T>
T Read(HDC hdc, T DCState::*member, T fail) {
  return WithDC(hdc, fail, [=](DeviceContext&, DCState& s) { return s.*member; });
}

}  // namespace

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
  return SetPoint(hdc, &DCState::viewport_org, x, y, old, false);
}
BOOL GetViewportOrgEx(HDC hdc, POINT* org) { return GetPoint(hdc, &DCState::viewport_org, org); }
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
  return SetPoint(hdc, &DCState::viewport_org, dx, dy, old, true);
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
  return SetPoint(hdc, &DCState::window_org, x, y, old, false);
}
BOOL GetWindowOrgEx(HDC hdc, POINT* org) { return GetPoint(hdc, &DCState::window_org, org); }
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
  return SetPoint(hdc, &DCState::brush_org, x, y, old, false);
}

int SetMapMode(HDC hdc, int mode) {
  // Only the text mapping mode exists: one logical unit is one pixel.
  if (mode != MM_TEXT) return 0;
  return Exchange(hdc, &DCState::map_mode, mode, 0);
}
int GetMapMode(HDC hdc) { return Read(hdc, &DCState::map_mode, 0); }

COLORREF SetBkColor(HDC hdc, COLORREF c) { return Exchange(hdc, &DCState::bk_color, c, CLR_INVALID); }
COLORREF GetBkColor(HDC hdc) { return Read(hdc, &DCState::bk_color, CLR_INVALID); }
COLORREF SetTextColor(HDC hdc, COLORREF c) { return Exchange(hdc, &DCState::text_color, c, CLR_INVALID); }
COLORREF GetTextColor(HDC hdc) { return Read(hdc, &DCState::text_color, CLR_INVALID); }

int SetBkMode(HDC hdc, int mode) {
  // An invalid mode returns 0 before the handle is looked up, and the DC stays unchanged.
  if (mode != OPAQUE && mode != TRANSPARENT) return 0;
  return Exchange(hdc, &DCState::bk_mode, mode, 0);
}
int GetBkMode(HDC hdc) { return Read(hdc, &DCState::bk_mode, 0); }

int SetROP2(HDC hdc, int rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  return Exchange(hdc, &DCState::rop2, rop2, 0);
}

int SetStretchBltMode(HDC hdc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return Exchange(hdc, &DCState::stretch_mode, mode, 0);
}
int GetStretchBltMode(HDC hdc) { return Read(hdc, &DCState::stretch_mode, 0); }

// The flags are not checked, so any value is stored.
UINT SetTextAlign(HDC hdc, UINT align) { return Exchange(hdc, &DCState::text_align, align, GDI_ERROR); }

int SetPolyFillMode(HDC hdc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return Exchange(hdc, &DCState::poly_fill_mode, mode, 0);
}

BOOL GdiFlush() { return TRUE; }  // drawing is never batched

UINT SetBoundsRect(HDC hdc, const RECT* rect, UINT flags) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr) return 0;
  const RECT before = dc->Bounds();
  // Reports the state before any change: the enable flag, plus whether the bounds are non-empty.
  const UINT state = (dc->BoundsEnabled() ? DCB_ENABLE : DCB_DISABLE) |
                     (before.left < before.right && before.top < before.bottom ? DCB_SET : DCB_RESET);
  // The reset runs first, so DCB_RESET together with DCB_ACCUMULATE leaves just the new rectangle.
  if (flags & DCB_RESET) dc->ResetBounds();
  if ((flags & DCB_ACCUMULATE) && rect != nullptr) {
    // Added whether or not accumulation is on, as the caller asked for it.
    const bool enabled = dc->BoundsEnabled();
    dc->EnableBounds(true);
    // The rectangle is logical; ToSurface converts it to the surface coordinates the bounds are
    // kept in.
    dc->Touch(dc->ToSurface(*rect));
    dc->EnableBounds(enabled);
  }
  if (flags & DCB_ENABLE) dc->EnableBounds(true);
  // Disable is applied last, so it wins when both flags are given.
  if (flags & DCB_DISABLE) dc->EnableBounds(false);
  return state;
}

UINT GetBoundsRect(HDC hdc, RECT* rect, UINT flags) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr || rect == nullptr) return 0;
  const RECT box = dc->Bounds();
  const bool empty = box.left >= box.right || box.top >= box.bottom;
  const POINT o = dc->SurfaceOrigin();
  // Bounds are kept in surface coordinates, so the origin is removed first and then the window and
  // viewport offsets.
  const POINT a = dc->DeviceToLogical(POINT{box.left - o.x, box.top - o.y});
  const POINT b = dc->DeviceToLogical(POINT{box.right - o.x, box.bottom - o.y});
  *rect = empty ? RECT{} : RECT{a.x, a.y, b.x, b.y};
  // The rectangle is filled before the reset, so the caller gets the accumulated bounds.
  if (flags & DCB_RESET) dc->ResetBounds();
  return empty ? DCB_RESET : DCB_SET;
}

int GetDeviceCaps(HDC hdc, int index) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr) return 0;
  int bits = dc->DeviceBits();
  SIZE screen = Dcs().screen;
  switch (index) {
    case DRIVERVERSION:
      return 0x4000;
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZRES:
      return screen.cx;
    case VERTRES:
      return screen.cy;
    case HORZSIZE:
      // Millimetres at 96 dpi, pixels * 25.4 / 96: 1280 gives 338.
      return static_cast<int>(screen.cx * 254 / 960);
    case VERTSIZE:
      return static_cast<int>(screen.cy * 254 / 960);
    case BITSPIXEL:
      return bits;
    case PLANES:
      return 1;
    case NUMBRUSHES:
    case NUMPENS:
      return -1;
    case NUMFONTS:
      return 0;
    case NUMCOLORS:
      // 8-bit devices report 20 colours, matching NUMRESERVED, and a 256-entry palette. Below 8
      // bits they report all 1 << bits colours, and above 8 bits -1.
      return bits == 8 ? 20 : bits < 8 ? 1 << bits : -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (bits == 8 ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case SIZEPALETTE:
      return bits == 8 ? 256 : 0;
    case NUMRESERVED:
      return bits == 8 ? 20 : 0;
    case COLORRES:
      return bits == 8 ? 18 : 24;
    default:
      return 0;
  }
}

}  // namespace plat
