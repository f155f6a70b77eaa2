// Region objects and the clip region of device contexts.
#include <algorithm>
#include <cstring>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Raster.h"

namespace plat {

namespace {

// Wraps the region in a new shared RegionObject and registers it, so the returned handle owns its
// own copy of `r`.
HRGN NewRegion(Region r) {
  auto obj = std::make_shared<RegionObject>();
  obj->region = std::move(r);
  return static_cast<HRGN>(RegisterGdiObject(obj));
}

// Returns null for a handle that is not registered or is not a region, so every API below can
// reject a bad handle with one null check.
Region* Rgn(HRGN h) {
  auto* o = LookupAs<RegionObject>(h, OBJ_REGION);
  return o == nullptr ? nullptr : &o->region;
}

// The caller's clip, or the whole device when there is none.
Region CurrentClip(const DeviceContext& dc) {
  // The stored clip is used as is; the whole visible area is shifted back by the surface origin
  // into the same coordinates that `s.clip` is kept in, so it can be combined with the caller's
  // regions.
  if (dc.State().has_clip) return dc.State().clip;
  Region whole = dc.EffectiveClip();
  POINT o = dc.SurfaceOrigin();
  whole.Offset(-o.x, -o.y);
  return whole;
}

// Reports the kind of what is actually visible (EffectiveClip), not of the stored clip alone.
int ClipKind(const DeviceContext& dc) {
  Region visible = dc.EffectiveClip();
  return visible.Kind();
}

// Both corners are mapped and then reordered, because the mapping can flip an axis: with x
// mirrored, l=0 and r=10 may map to 10 and 0, which still give left 0 and right 10.
RECT DeviceRect(const DeviceContext& dc, int l, int t, int r, int b) {
  POINT a = dc.ToDevice(POINT{l, t}), c = dc.ToDevice(POINT{r, b});
  return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) {
  // Corners are ordered first, so CreateRectRgn(10, 0, 0, 5) and CreateRectRgn(0, 0, 10, 5) give
  // the same region.
  return NewRegion(Region(RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)}));
}

HRGN CreateEllipticRgn(int l, int t, int r, int b) { return NewRegion(Region::Ellipse(l, t, r, b)); }

HRGN CreatePolygonRgn(const POINT* points, int count, int fill_mode) {
  // Fewer than two points makes no polygon and yields a null handle; `&count` passes this single
  // ring's size as a one-element count array.
  if (points == nullptr || count < 2) return nullptr;
  return NewRegion(Region::FromPolygons(points, &count, 1, fill_mode));
}

HRGN ExtCreateRegion(const void* xform, DWORD size, const RGNDATA* data) {
  // Transforms are not supported; callers pass none.
  if (xform != nullptr || data == nullptr || size < sizeof(RGNDATAHEADER)) return nullptr;
  RGNDATAHEADER h;
  std::memcpy(static_cast<void*>(&h), data, sizeof h);
  // Only a rectangle list is accepted; dwSize may be larger than the header, and the rectangles
  // start right after dwSize bytes.
  if (h.iType != RDH_RECTANGLES || h.dwSize < sizeof(RGNDATAHEADER)) return nullptr;
  // The count is compared by dividing the bytes after the header by sizeof(RECT), so nCount is
  // never multiplied.
  if (h.nCount > (size - h.dwSize) / sizeof(RECT)) return nullptr;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(data) + h.dwSize;
  std::vector<std::pair<int, Region::Span>> rows;
  Region r;
  // Rectangles may overlap and come in any order: add them band by band.
  for (DWORD i = 0; i < h.nCount; ++i) {
    RECT rc;
    std::memcpy(&rc, p + i * sizeof(RECT), sizeof rc);
    // Empty or inverted rectangles add nothing and are skipped.
    if (rc.left >= rc.right || rc.top >= rc.bottom) continue;
    // Union merges overlaps and fixes the order, so the rectangles may come in any sequence.
    r = r.Union(Region(rc));
  }
  return NewRegion(std::move(r));
}

DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data) {
  GdiLock lock;
  Region* r = Rgn(region);
  if (r == nullptr) return 0;
  std::vector<RECT> rects = r->Rects();
  // A header followed by one RECT per rectangle of the region; three rectangles need
  // sizeof(RGNDATAHEADER) + 3 * sizeof(RECT) bytes.
  DWORD needed = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  // A null buffer asks only for the size, while a buffer that is too small returns 0 and writes
  // nothing.
  if (data == nullptr) return needed;
  if (size < needed) return 0;
  RGNDATAHEADER h;
  h.dwSize = sizeof(RGNDATAHEADER);
  h.iType = RDH_RECTANGLES;
  h.nCount = static_cast<DWORD>(rects.size());
  h.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  h.rcBound = r->Box();
  std::memcpy(static_cast<void*>(data), &h, sizeof h);
  if (!rects.empty()) std::memcpy(reinterpret_cast<uint8_t*>(data) + sizeof h, rects.data(), h.nRgnSize);
  return needed;
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  GdiLock lock;
  Region* d = Rgn(dest);
  Region* a = Rgn(src1);
  // Modes run from RGN_AND to RGN_COPY; src2 is looked up only for the modes that use it.
  if (d == nullptr || a == nullptr || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  if (mode == RGN_COPY) {
    *d = *a;
  } else {
    Region* b = Rgn(src2);
    if (b == nullptr) return ERROR;
    *d = Region::Combine(*a, *b, mode);
  }
  // Combine builds the result before it is assigned, so `dest` may be the same handle as a source.
  return d->Kind();
}

int OffsetRgn(HRGN region, int dx, int dy) {
  GdiLock lock;
  Region* r = Rgn(region);
  if (r == nullptr) return ERROR;
  r->Offset(dx, dy);
  return r->Kind();
}

BOOL SetRectRgn(HRGN region, int l, int t, int r, int b) {
  GdiLock lock;
  Region* rg = Rgn(region);
  if (rg == nullptr) return FALSE;
  *rg = Region(RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)});
  return TRUE;
}

BOOL PtInRegion(HRGN region, int x, int y) {
  GdiLock lock;
  Region* r = Rgn(region);
  return r != nullptr && r->Contains(x, y);
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
  GdiLock lock;
  Region* r = Rgn(region);
  if (r == nullptr || rect == nullptr) return FALSE;
  RECT n{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
         std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
  return r->Intersects(n);
}

int GetRgnBox(HRGN region, RECT* box) {
  GdiLock lock;
  Region* r = Rgn(region);
  if (r == nullptr || box == nullptr) return ERROR;
  *box = r->Box();
  return r->Kind();
}

BOOL EqualRgn(HRGN a, HRGN b) {
  GdiLock lock;
  Region* ra = Rgn(a);
  Region* rb = Rgn(b);
  if (ra == nullptr || rb == nullptr) return ERROR;
  return *ra == *rb;
}

BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  Region* r = Rgn(region);
  if (dc == nullptr || r == nullptr) return FALSE;
  Region area = *r;
  POINT o = dc->ToSurface(POINT{0, 0});
  area.Offset(o.x, o.y);
  // The region is moved by the logical-to-surface offset only; 0xF0 is PATCOPY, so the brush
  // replaces the pixels.
  PatArea(*dc, area, RealizeBrush(*dc, brush), 0xF0);
  return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN region, HBRUSH brush, int width, int height) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  Region* r = Rgn(region);
  if (dc == nullptr || r == nullptr || width < 1 || height < 1) return FALSE;
  // The frame is the region less its erosion by width x height.
  Region inner = *r;
  for (int dx = -width; dx <= width; ++dx) {
    Region s = *r;
    s.Offset(dx, 0);
    inner = inner.Intersect(s);
  }
  for (int dy = -height; dy <= height; ++dy) {
    Region s = *r;
    s.Offset(0, dy);
    inner = inner.Intersect(s);
  }
  Region frame = r->Subtract(inner);
  POINT o = dc->ToSurface(POINT{0, 0});
  frame.Offset(o.x, o.y);
  PatArea(*dc, frame, RealizeBrush(*dc, brush), 0xF0);
  return TRUE;
}

HRGN CreateRegionFromMask(HBITMAP bitmap, COLORREF transparent) {
  GdiLock lock;
  auto* bm = LookupAs<BitmapObject>(bitmap, OBJ_BITMAP);
  if (bm == nullptr) return nullptr;
  const Surface& s = bm->surface;
  std::vector<std::pair<int, Region::Span>> rows;
  // The top byte of the COLORREF is dropped so only its RGB part is compared with each pixel's
  // colour.
  COLORREF key = transparent & 0x00FFFFFFu;
  for (int y = 0; y < s.height; ++y) {
    int x = 0;
    // Each row is scanned as alternating runs: key pixels are skipped, and each run of other
    // pixels becomes one span, so the row K A A K B (K the key) gives [1,3) and [4,5).
    while (x < s.width) {
      while (x < s.width && s.ToColor(s.Get(x, y)) == key) ++x;
      int start = x;
      while (x < s.width && s.ToColor(s.Get(x, y)) != key) ++x;
      if (start < x) rows.push_back({y, {start, x}});
    }
  }
  return NewRegion(Region::FromRows(std::move(rows)));
}

// ---- clipping ------------------------------------------------------------------

int ExtSelectClipRgn(HDC hdc, HRGN region, int mode) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr) return ERROR;
  DCState& s = dc->State();
  // A null region removes the clip, but only with RGN_COPY.
  if (region == nullptr) {
    if (mode != RGN_COPY) return ERROR;
    s.has_clip = false;
    s.clip = Region();
    return ClipKind(*dc);
  }
  Region* r = Rgn(region);
  if (r == nullptr) return ERROR;
  // RGN_COPY replaces the clip; the other modes combine with CurrentClip, so with no clip set,
  // RGN_AND against the whole device gives the region itself clipped to the device.
  if (mode == RGN_COPY) {
    s.clip = *r;
  } else {
    if (mode < RGN_AND || mode > RGN_DIFF) return ERROR;
    s.clip = Region::Combine(CurrentClip(*dc), *r, mode);
  }
  s.has_clip = true;
  return ClipKind(*dc);
}

int SelectClipRgn(HDC hdc, HRGN region) { return ExtSelectClipRgn(hdc, region, RGN_COPY); }

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr) return ERROR;
  DCState& s = dc->State();
  // The rectangle arrives in logical coordinates and is mapped to device coordinates before it is
  // intersected.
  s.clip = CurrentClip(*dc).Intersect(DeviceRect(*dc, l, t, r, b));
  s.has_clip = true;
  return ClipKind(*dc);
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr) return ERROR;
  DCState& s = dc->State();
  s.clip = CurrentClip(*dc).Subtract(Region(DeviceRect(*dc, l, t, r, b)));
  s.has_clip = true;
  return ClipKind(*dc);
}

int GetClipBox(HDC hdc, RECT* rect) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr || rect == nullptr) return ERROR;
  const Region& visible = dc->EffectiveClip();
  RECT box = visible.Box();
  POINT o = dc->SurfaceOrigin();
  // The visible box is in surface coordinates: the origin is removed and both corners are mapped
  // back to logical units.
  POINT a = dc->DeviceToLogical(POINT{box.left - o.x, box.top - o.y});
  POINT b = dc->DeviceToLogical(POINT{box.right - o.x, box.bottom - o.y});
  *rect = visible.Empty() ? RECT{} : RECT{a.x, a.y, b.x, b.y};
  return visible.Kind();
}

BOOL RectVisible(HDC hdc, const RECT* rect) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr || rect == nullptr) return FALSE;
  // Both the rectangle and the point are tested in surface coordinates, the space that
  // EffectiveClip is in.
  return dc->EffectiveClip().Intersects(dc->ToSurface(*rect));
}

BOOL PtVisible(HDC hdc, int x, int y) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr) return FALSE;
  POINT p = dc->ToSurface(POINT{x, y});
  return dc->EffectiveClip().Contains(p.x, p.y);
}

}  // namespace plat
