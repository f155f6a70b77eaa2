/*
 * Keeps each window's paint state (update region, owed erase and frame, internal paint) and turns
 * it into WM_PAINT, WM_NCPAINT and WM_ERASEBKGND for the owning thread. It also hands out DCs that
 * draw onto a top-level window's backend surface and presents the rectangles they changed.
 * Invalidation runs RedrawWindow → ApplyLocked, which grows update regions under WindowLock and
 * then wakes each owner thread's queue. That thread's paint source picks the first window needing
 * paint, parents before children, and BeginPaint takes its update region and returns a DC clipped
 * to it. Every DC handed out is registered in the dc_mutex-guarded map, so FinishDc can present
 * what it drew and CloseNativeWindow can point it at the 1×1 null surface. Presents made from a
 * thread that does not own the window are queued in present_pending and flushed when the owner
 * next asks for a paint message.
 */
#include "platform/user/Paint.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/gdi/Colors.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/WaitCore.h"
#include "platform/user/Geometry.h"
#include "platform/user/Messages.h"
#include "platform/user/NonClient.h"
#include "platform/user/WindowRecord.h"

namespace plat {

namespace {

using user::LookupWindow;
using user::LookupWindowLocked;
using user::WindowLock;

RECT Shifted(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
// The window's rectangle in its own coordinates: a window_rect of {100,50,400,250} gives
// {0,0,300,200}.
RECT WholeWindow(const user::WindowRecord& record) {
  return RECT{0, 0, user::Width(record.window_rect), user::Height(record.window_rect)};
}

// What the layer knows about a DC it handed out for a window.
struct WindowDc {
  // The window the DC was made for; WindowFromDC returns it.
  HWND hwnd = nullptr;
  // The top-level window whose surface the DC draws on; CloseNativeWindow nulls it, after which
  // FinishDc presents nothing.
  HWND top = nullptr;
  // The thread owning `top`; zero for desktop DCs.
  DWORD thread_id = 0;
};

// Taken last, before GdiLock only.
std::mutex dc_mutex;
// Heap-allocated once and never deleted, so the map is never destroyed at exit; keyed by every HDC
// from MakeWindowDc or GetDCEx until FinishDc erases it.
std::map<HDC, WindowDc>& Dcs() {
  static auto* dcs = new std::map<HDC, WindowDc>;
  return *dcs;
}

// A DC on nothing, for GetDC(null) and windows without a surface.
Surface& NullSurface() {
  // One static 32-bit pixel with a stride of 4 bytes; DCs on it are also given an empty visible
  // region, so their drawing reaches nothing visible.
  static auto* surface = [] {
    static uint32_t pixel = 0;
    auto* s = new Surface;
    s->width = 1;
    s->height = 1;
    s->stride = 4;
    s->bits = reinterpret_cast<uint8_t*>(&pixel);
    return s;
  }();
  return *surface;
}

// A copy of the region behind a GDI handle, or an empty Region when the handle is not a region.
Region RegionOf(HRGN handle) {
  GdiLock lock;
  auto* object = LookupAs<RegionObject>(handle, OBJ_REGION);
  return object ? object->region : Region();
}

bool IsRegion(HRGN handle) {
  GdiLock lock;
  return LookupAs<RegionObject>(handle, OBJ_REGION) != nullptr;
}

// Handles that are not regions are left alone without an error.
void StoreRegion(HRGN handle, const Region& region) {
  GdiLock lock;
  if (auto* object = LookupAs<RegionObject>(handle, OBJ_REGION)) object->region = region;
}

// The caller owns the returned handle and must DeleteObject it, as SendOwedFrameAndErase and
// ScrollWindowEx do.
HRGN NewRegion(const Region& region) {
  HRGN handle = CreateRectRgn(0, 0, 0, 0);
  StoreRegion(handle, region);
  return handle;
}

// The backing surface of a top-level window, asked each time: whoever closes
// the native window frees it.
Surface* SurfaceOf(HWND top, bool open) {
  // Null when there is no top-level window, its record says it is not open, or the backend no
  // longer has it; callers then fall back to NullSurface.
  if (!top || !open) return nullptr;
  auto& native = backend::Current();
  return native.IsOpen(top) ? native.WindowSurface(top) : nullptr;
}

// Tells the owner thread's queue that something needs painting or presenting.
void WakePainter(DWORD thread_id) {
  // The flag is set under the waitcore mutex, the one PaintSource holds while deciding to clear
  // it. An invalidation is either seen by that check or sets the flag after the clear.
  auto queue = FindThreadQueue(thread_id);
  if (!queue) return;
  {
    std::lock_guard lock(waitcore::Mutex());
    queue->paint_pending = true;
  }
  waitcore::NotifyThread(thread_id);
}

// A window needs a paint when its update region is non-empty, an internal paint was asked for, or
// a WM_NCPAINT is owed.
bool NeedsPaintLocked(const user::WindowRecord& record) {
  return !record.update.Empty() || record.internal_paint || record.frame_pending;
}

// Whether the children take part in an operation with these flags.
bool IncludeChildren(const user::WindowRecord& record, UINT flags) {
  // RDW_ALLCHILDREN is checked first, so it wins when both flags are given; with neither, children
  // take part only when the parent does not clip them.
  if (flags & RDW_ALLCHILDREN) return true;
  if (flags & RDW_NOCHILDREN) return false;
  return !(record.style & WS_CLIPCHILDREN);
}

// `region` is in hwnd's window coordinates. It is cut to the window's rectangle and window region,
// applied to the record, then passed to each child in that child's coordinates. Owner threads that
// must be woken are appended to `threads`, possibly more than once. A hidden window stops the walk
// for its whole subtree.
void ApplyLocked(HWND hwnd, const Region& region, UINT flags, std::vector<DWORD>* threads) {
  auto record = LookupWindowLocked(hwnd);
  if (!record || !(record->style & WS_VISIBLE)) return;
  Region area = region.Intersect(WholeWindow(*record));
  if (record->has_window_region) area = area.Intersect(record->window_region);
  // The frame is touched when any of the area lies outside the client rectangle.
  const bool touches_frame = !area.Subtract(Region(record->client_rect)).Empty();
  if (flags & RDW_INVALIDATE) {
    if (!area.Empty()) {
      record->update = record->update.Union(area);
      if (flags & RDW_ERASE) record->erase_pending = true;
      if ((flags & RDW_FRAME) && touches_frame) record->frame_pending = true;
    }
    // The owner is queued even when the area came out empty.
    threads->push_back(record->thread_id);
  } else if (flags & RDW_VALIDATE) {
    record->update = record->update.Subtract(area);
    if (flags & RDW_NOINTERNALPAINT) record->internal_paint = false;
    if ((flags & RDW_NOFRAME) && touches_frame) record->frame_pending = false;
    // Once nothing is left to paint, no erase or frame is owed either.
    if (record->update.Empty()) {
      record->erase_pending = false;
      record->frame_pending = false;
    } else if (flags & RDW_NOERASE) {
      record->erase_pending = false;
    }
  }
  // Applies on its own, alongside an invalidation or a validation.
  if (flags & RDW_INTERNALPAINT) {
    record->internal_paint = true;
    threads->push_back(record->thread_id);
  }
  if (!IncludeChildren(*record, flags)) return;
  const RECT client = record->client_rect;
  // Children sit inside the client area, so only that part of the region reaches them.
  Region inside = region.Intersect(client);
  if (inside.Empty()) return;
  for (HWND child : record->children) {
    auto c = LookupWindowLocked(child);
    if (!c) continue;
    Region part = inside;
    // Moves the area into the child's window coordinates: with the client at (4,24) and the child
    // at (10,10) in it, the point (20,40) becomes (6,6).
    part.Offset(-client.left - c->window_rect.left, -client.top - c->window_rect.top);
    ApplyLocked(child, part, flags, threads);
  }
}

// Windows that need painting and whose turn it is: parents before children.
HWND FindPaintableLocked(HWND hwnd, HWND filter, bool inside_filter) {
  auto record = LookupWindowLocked(hwnd);
  if (!record || !(record->style & WS_VISIBLE)) return nullptr;
  inside_filter = inside_filter || !filter || hwnd == filter;
  if (inside_filter && NeedsPaintLocked(*record)) return hwnd;
  for (HWND child : record->children)
    if (HWND found = FindPaintableLocked(child, filter, inside_filter)) return found;
  return nullptr;
}

// Takes the owner's queued presents out under WindowLock and presents them after releasing it,
// since PresentSurface takes WindowLock itself.
void PresentPendingOfThread(DWORD thread_id) {
  std::vector<std::pair<HWND, std::vector<RECT>>> work;
  {
    std::lock_guard lock(WindowLock());
    for (HWND top : user::TopLevelWindowsLocked()) {
      auto record = LookupWindowLocked(top);
      if (!record || record->thread_id != thread_id || record->present_pending.empty()) continue;
      work.emplace_back(top, std::move(record->present_pending));
      // Leaves the record's list defined-empty after the move.
      record->present_pending.clear();
    }
  }
  for (auto& [top, rects] : work) user::PresentSurface(top, rects);
}

// A window of the tree between its BeginPaint and EndPaint: its update
// region is taken, but its picture is still being drawn.
bool PaintingLocked(HWND hwnd) {
  // True when this visible window or any visible descendant is between BeginPaint and EndPaint.
  auto record = LookupWindowLocked(hwnd);
  if (!record || !(record->style & WS_VISIBLE)) return false;
  if (record->in_paint) return true;
  return std::any_of(record->children.begin(), record->children.end(),
                     [](HWND child) { return PaintingLocked(child); });
}

// The backend puts a window shown on the screen once its first picture is
// whole: it and every child have painted, and none is painting still (a
// frame drawn at BeginPaint is presented before the client's picture). It is
// asked when the thread looks for its next message, not as a paint presents:
// what a window procedure's caller draws after its EndPaint (a subclass
// drawing a control's skin over it) belongs to the first picture too.
void ShowIfPainted(HWND top) {
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(top);
    // The flag is cleared under the lock before showing, so each window is shown at most once per
    // request.
    if (!record || !record->show_when_painted || !(record->style & WS_VISIBLE) ||
        FindPaintableLocked(top, nullptr, false) || PaintingLocked(top))
      return;
    record->show_when_painted = false;
  }
  // The backend call runs under GdiLock only, after WindowLock is released.
  GdiLock gdi;
  backend::Current().ShowPainted(top);
}

// The paint message source for the current thread. It first flushes presents queued by other
// threads, then shows windows whose first picture is complete. It then walks this thread's
// top-level windows in z-order and returns a WM_PAINT for the first one needing paint. With a
// filter it returns false without touching paint_pending, since windows outside the filter may
// still need painting.
bool PaintSource(HWND filter, MSG* msg) {
  const DWORD me = GetCurrentThreadId();
  PresentPendingOfThread(me);
  std::vector<HWND> shown;
  {
    std::lock_guard lock(WindowLock());
    for (HWND top : user::TopLevelWindowsLocked()) {
      auto record = LookupWindowLocked(top);
      if (record && record->thread_id == me && record->show_when_painted) shown.push_back(top);
    }
  }
  for (HWND top : shown) ShowIfPainted(top);
  {
    std::lock_guard lock(WindowLock());
    for (HWND top : user::TopLevelZOrderLocked()) {
      auto record = LookupWindowLocked(top);
      if (!record || record->thread_id != me) continue;
      if (HWND found = FindPaintableLocked(top, filter, false)) {
        *msg = MSG{};
        msg->hwnd = found;
        msg->message = WM_PAINT;
        return true;
      }
    }
  }
  if (filter) return false;
  // Nothing left for this thread: the queue stops asking until the next invalidation.
  auto queue = CurrentThreadQueue();
  // Taken in the same order WakePainter and the invalidation use, and the whole check is repeated
  // under both locks before paint_pending is cleared.
  std::lock_guard wait_lock(waitcore::Mutex());
  std::lock_guard lock(WindowLock());
  for (HWND top : user::TopLevelWindowsLocked()) {
    auto record = LookupWindowLocked(top);
    if (record && record->thread_id == me &&
        (FindPaintableLocked(top, nullptr, false) || !record->present_pending.empty()))
      return false;
  }
  queue->paint_pending = false;
  return false;
}

// A DC for a window: `client` selects the client area; `extra` (surface
// coordinates) limits it further when given.
HDC MakeWindowDc(HWND hwnd, bool client, bool clip_children, const Region* extra,
                 const RECT* client_limit = nullptr) {
  // Everything about the tree is read in one WindowLock section; the surface and DC are made after
  // it is released.
  bool open = false;
  POINT origin;
  Region visible;
  HWND top = nullptr;
  DWORD thread_id = 0;
  {
    std::lock_guard lock(WindowLock());
    auto* record = user::FindWindowLocked(hwnd);
    if (!record) return nullptr;
    top = user::TopLevelOfLocked(hwnd);
    auto* top_record = user::FindWindowLocked(top);
    open = top_record && top_record->backend_open;
    thread_id = top_record ? top_record->thread_id : 0;
    // The surface position of hwnd's window, or of its client area when `client` is set.
    origin = user::SurfaceOriginLocked(hwnd, client);
    if (client_limit) {
      // `client_limit` is in client coordinates and is shifted by the origin into surface
      // coordinates.
      const RECT limit{client_limit->left + origin.x, client_limit->top + origin.y,
                       client_limit->right + origin.x, client_limit->bottom + origin.y};
      visible = user::VisibleRegionLocked(hwnd, client, clip_children, &limit);
    } else {
      visible = user::VisibleRegionLocked(hwnd, client, clip_children);
    }
  }
  if (extra) visible = visible.Intersect(*extra);
  Surface* surface = SurfaceOf(top, open);
  if (!surface) {
    surface = &NullSurface();
    // Without a surface nothing is visible, so drawing goes nowhere.
    visible = Region();
  }
  // The DC's visible region is kept in its own coordinates: a surface area of (8,30)-(108,130)
  // with origin (8,30) becomes (0,0)-(100,100).
  visible.Offset(-origin.x, -origin.y);
  HDC hdc = CreateDCForSurface(surface, origin, std::move(visible));
  if (!hdc) return nullptr;
  std::lock_guard lock(dc_mutex);
  // Registered with the owner of the top-level window, so FinishDc knows where to present and
  // CloseNativeWindow can find it.
  Dcs()[hdc] = WindowDc{hwnd, top, thread_id};
  return hdc;
}

// Surface rectangles a DC may have changed.
std::vector<RECT> DirtyOf(HDC hdc) {
  // Without bound tracking the whole clip box counts as changed.
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (!dc) return {};
  const RECT box = dc->EffectiveClip().Box();
  auto clipped = [&box](const RECT& r) {
    return RECT{std::max(box.left, r.left), std::max(box.top, r.top), std::min(box.right, r.right),
                std::min(box.bottom, r.bottom)};
  };
  auto empty = [](const RECT& r) { return r.right <= r.left || r.bottom <= r.top; };
  // An empty clip box means nothing could have been drawn.
  if (!dc->BoundsEnabled()) return empty(box) ? std::vector<RECT>{} : std::vector<RECT>{box};
  // Only what the drawing calls reached, when the DC kept count of it.
  std::vector<RECT> dirty;
  for (size_t i = 0; i < dc->BoundsPartCount(); ++i) {
    // Each bound part is cut to the clip box: a box of {0,0,100,100} and a part of {90,-5,120,20}
    // give {90,0,100,20}.
    const RECT r = clipped(dc->BoundsParts()[i]);
    if (!empty(r)) dirty.push_back(r);
  }
  return dirty;
}

void FinishDc(HDC hdc) {
  // Unregistering first means a DC is finished only once; a handle not in the map is neither
  // deleted nor presented.
  WindowDc info;
  {
    std::lock_guard lock(dc_mutex);
    auto found = Dcs().find(hdc);
    if (found == Dcs().end()) return;
    info = found->second;
    Dcs().erase(found);
  }
  // Read before DeleteDC, which ends the DC's record of its bounds.
  std::vector<RECT> dirty = DirtyOf(hdc);
  DeleteDC(hdc);
  // A null `top` (desktop DC or closed window) presents nothing.
  if (info.top && !dirty.empty()) user::PresentSurface(info.top, dirty);
}

// Sends WM_NCPAINT and WM_ERASEBKGND that are owed. Returns whether the
// background still needs erasing (WM_ERASEBKGND answered 0).
bool SendOwedFrameAndErase(HWND hwnd, HDC paint_dc, bool frame, bool erase, const Region& update) {
  // `update` is in window coordinates; adding the window's screen position gives the
  // screen-coordinate region WM_NCPAINT receives. The handle is deleted once the message returns.
  if (frame) {
    RECT screen = user::WindowRectOnScreen(hwnd);
    Region on_screen = update;
    on_screen.Offset(screen.left, screen.top);
    HRGN region = NewRegion(on_screen);
    SendMessageA(hwnd, WM_NCPAINT, reinterpret_cast<WPARAM>(region), 0);
    DeleteObject(region);
  }
  if (!erase) return false;
  bool own_dc = false;
  // With no paint DC, one clipped to the update region is fetched for the message and released
  // after it.
  if (!paint_dc) {
    paint_dc = GetDCEx(hwnd, nullptr, DCX_INTERSECTUPDATE);
    own_dc = true;
  }
  const bool erased = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint_dc), 0) != 0;
  if (own_dc) ReleaseDC(hwnd, paint_dc);
  return !erased;
}

// RDW_UPDATENOW / RDW_ERASENOW on a window and, when included, its children.
void UpdateNow(HWND hwnd, UINT flags) {
  // State is copied under the lock and the messages are sent after it is released, since handlers
  // call back into this layer.
  bool needs = false;
  bool frame = false;
  bool erase = false;
  std::vector<HWND> children;
  bool include = false;
  Region update;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record || !user::IsVisibleLocked(hwnd)) return;
    needs = NeedsPaintLocked(*record);
    frame = record->frame_pending;
    erase = record->erase_pending;
    update = record->update;
    include = IncludeChildren(*record, flags);
    children = record->children;
    // For an erase-only pass the owed flags are cleared here so they are sent once; with
    // RDW_UPDATENOW they are left for BeginPaint to take.
    if (!(flags & RDW_UPDATENOW) && (frame || erase)) {
      record->frame_pending = false;
      record->erase_pending = false;
    }
  }
  if (needs) {
    if (flags & RDW_UPDATENOW)
      SendMessageA(hwnd, WM_PAINT, 0, 0);
    else if (frame || erase)
      SendOwedFrameAndErase(hwnd, nullptr, frame, erase, update);
  }
  // Children are visited from the copied list whether or not this window needed painting.
  if (include)
    for (HWND child : children) UpdateNow(child, flags);
}

// Declared ahead because DefPaint's WM_PRINT case calls it.
void PrintWindowInto(HWND hwnd, HDC hdc, LPARAM flags);

// Default handling for the paint messages; returns false for any other message so the caller tries
// other handlers.
bool DefPaint(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // An empty BeginPaint/EndPaint pair takes the update region, so the window stops being
      // returned as needing paint.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      *result = 0;
      return true;
    }
    case WM_ERASEBKGND: {
      auto record = LookupWindow(hwnd);
      HGDIOBJ_ brush = record ? record->window_class->background : nullptr;
      // Returns 0 (not erased) when the class has no background brush or no DC was passed;
      // BeginPaint then reports fErase TRUE.
      if (!brush || !wparam) {
        *result = 0;
        return true;
      }
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wparam), &client, static_cast<HBRUSH>(brush));
      *result = 1;
      return true;
    }
    case WM_SETREDRAW: {
      // Redrawing off hides the window from painting without hiding it.
      bool turned_on = false;
      {
        std::lock_guard lock(WindowLock());
        auto record = LookupWindowLocked(hwnd);
        if (!record) return true;
        // WS_VISIBLE is restored only when redraw_off hid it, so a window hidden some other way
        // stays hidden.
        if (wparam) {
          turned_on = record->redraw_off;
          if (record->redraw_off) record->style |= WS_VISIBLE;
          record->redraw_off = false;
        } else if (record->style & WS_VISIBLE) {
          // Without WS_VISIBLE, invalidation, painting and visible-region code all skip the window
          // and its subtree.
          record->style &= ~WS_VISIBLE;
          record->redraw_off = true;
        }
      }
      (void)turned_on;
      *result = 0;
      return true;
    }
    case WM_PRINT:
      PrintWindowInto(hwnd, reinterpret_cast<HDC>(wparam), lparam);
      *result = 0;
      return true;
    case WM_PRINTCLIENT:
      *result = 0;
      return true;
    case WM_SYNCPAINT:
      // Sends the owed frames and erases now for the whole tree.
      RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASENOW | RDW_ALLCHILDREN);
      *result = 0;
      return true;
    default:
      return false;
  }
}

// Draws hwnd into `hdc`, whose origin is taken as the window's top-left corner. Each part is
// bracketed by SaveDC/RestoreDC, so offsets and clips from one part do not leak into the next.
void PrintWindowInto(HWND hwnd, HDC hdc, LPARAM flags) {
  if (!hdc) return;
  if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(hwnd)) return;
  RECT window_rect{};
  RECT client{};
  std::vector<HWND> children;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) return;
    window_rect = record->window_rect;
    client = record->client_rect;
    children = record->children;
  }
  if (flags & PRF_NONCLIENT) {
    char title[256] = {};
    GetWindowTextA(hwnd, title, sizeof title);
    bool active = false;
    if (auto record = LookupWindow(hwnd)) active = record->nc_active;
    const int saved = SaveDC(hdc);
    // The frame is drawn with the client area excluded, so only the non-client parts are touched.
    ExcludeClipRect(hdc, client.left, client.top, client.right, client.bottom);
    WindowFrame::Of(hwnd).Paint(hdc, title, active, 0);
    RestoreDC(hdc, saved);
  }
  const int saved = SaveDC(hdc);
  // Moves the origin to the client corner and clips to the client size, so WM_ERASEBKGND and
  // WM_PRINTCLIENT draw in client coordinates.
  OffsetViewportOrgEx(hdc, client.left, client.top, nullptr);
  IntersectClipRect(hdc, 0, 0, user::Width(client), user::Height(client));
  if (flags & PRF_ERASEBKGND) SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
  if (flags & PRF_CLIENT) SendMessageA(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(hdc), flags);
  if (flags & PRF_CHILDREN) {
    // Bottom child first, so the ones above cover it.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      RECT child_rect{};
      {
        std::lock_guard lock(WindowLock());
        auto c = LookupWindowLocked(*it);
        if (!c || !(c->style & WS_VISIBLE)) continue;
        child_rect = c->window_rect;
      }
      const int child_saved = SaveDC(hdc);
      // Offsets nest: a child at (10,10) inside a client area at (4,24) draws its top-left at
      // (14,34) of the DC.
      OffsetViewportOrgEx(hdc, child_rect.left, child_rect.top, nullptr);
      IntersectClipRect(hdc, 0, 0, user::Width(child_rect), user::Height(child_rect));
      // Children are always printed whole, whatever parts the parent was asked for.
      SendMessageA(*it, WM_PRINT, reinterpret_cast<WPARAM>(hdc),
                   flags | PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
      RestoreDC(hdc, child_saved);
    }
  }
  RestoreDC(hdc, saved);
  (void)window_rect;
}

}  // namespace

namespace user {

// Adds up each window's position and its parent's client offset until it reaches a window with no
// parent. The top-level window's own position is not added, so its top-left is (0,0) on the
// surface. A top-level client at (4,24) with a child at (10,10) gives the child an origin of
// (14,34).
POINT SurfaceOriginLocked(HWND hwnd, bool client) {
  POINT origin;
  auto record = FindWindowLocked(hwnd);
  if (!record) return origin;
  if (client) {
    origin.x = record->client_rect.left;
    origin.y = record->client_rect.top;
  }
  while (record->parent) {
    auto parent = FindWindowLocked(record->parent);
    if (!parent) break;
    origin.x += record->window_rect.left + parent->client_rect.left;
    origin.y += record->window_rect.top + parent->client_rect.top;
    record = parent;
  }
  return origin;
}

namespace {

// A window's shape in surface coordinates, its top left corner at `origin`.
Region ShapeAt(const WindowRecord& record, POINT origin) {
  // The window's size placed at `origin`, then cut by its window region moved to the same place.
  Region shape(RECT{origin.x, origin.y, origin.x + user::Width(record.window_rect),
                    origin.y + user::Height(record.window_rect)});
  if (record.has_window_region) {
    Region cut = record.window_region;
    cut.Offset(origin.x, origin.y);
    shape = shape.Intersect(cut);
  }
  return shape;
}

// The surface origin of a child of the window whose client area is at `client_origin`.
POINT ChildOrigin(const WindowRecord& child, POINT client_origin) {
  return POINT{client_origin.x + child.window_rect.left, client_origin.y + child.window_rect.top};
}

}  // namespace

// The part of the surface hwnd may draw on, in surface coordinates. It starts from the window's
// shape and is cut by each ancestor's client area and window region. Where WS_CLIPSIBLINGS is set,
// siblings listed before the window in its parent's children are removed; optionally its own
// visible children are removed too. A window that is missing or not visible gets an empty region.
Region VisibleRegionLocked(HWND hwnd, bool client, bool clip_children, const RECT* limit) {
  auto record = FindWindowLocked(hwnd);
  if (!record || !IsVisibleLocked(hwnd)) return Region();
  // The origins on the way up follow from one another: each window's from
  // its child's, without walking the chain again for each.
  POINT window_origin = SurfaceOriginLocked(hwnd, false);
  const POINT client_origin{window_origin.x + record->client_rect.left,
                            window_origin.y + record->client_rect.top};
  Region visible = ShapeAt(*record, window_origin);
  if (limit) visible.ClipTo(*limit);
  if (client) {
    visible.ClipTo(RECT{client_origin.x, client_origin.y, client_origin.x + user::Width(record->client_rect),
                        client_origin.y + user::Height(record->client_rect)});
  }
  // A window whose rectangle (its shape's bounds) misses what is left cuts
  // nothing from it: most of a form's children miss a small area.
  auto misses = [&visible](const WindowRecord& w, POINT parent_client) {
    // Compares only rectangles, so a miss skips a region subtraction; a hit may still remove
    // nothing.
    const RECT box = visible.Box();
    return parent_client.x + w.window_rect.right <= box.left ||
           parent_client.x + w.window_rect.left >= box.right ||
           parent_client.y + w.window_rect.bottom <= box.top ||
           parent_client.y + w.window_rect.top >= box.bottom;
  };
  // The walk stops early once nothing is left visible.
  for (auto child = record; child->parent && !visible.Empty();) {
    auto parent = FindWindowLocked(child->parent);
    if (!parent) break;
    // The child's window origin minus its position is the parent's client origin: (14,34) with the
    // child at (10,10) gives (4,24). Subtracting the parent's client offset then gives the
    // parent's window origin.
    const POINT origin{window_origin.x - child->window_rect.left, window_origin.y - child->window_rect.top};
    const POINT parent_origin{origin.x - parent->client_rect.left, origin.y - parent->client_rect.top};
    visible.ClipTo(RECT{origin.x, origin.y, origin.x + user::Width(parent->client_rect),
                        origin.y + user::Height(parent->client_rect)});
    if (parent->has_window_region) visible = visible.Intersect(ShapeAt(*parent, parent_origin));
    if (child->style & WS_CLIPSIBLINGS) {
      for (HWND sibling : parent->children) {
        // Only siblings listed before the window are above it; the ones after it are below.
        if (sibling == child->hwnd) break;
        auto s = FindWindowLocked(sibling);
        if (s && (s->style & WS_VISIBLE) && !misses(*s, origin))
          visible = visible.Subtract(ShapeAt(*s, ChildOrigin(*s, origin)));
      }
    }
    window_origin = parent_origin;
    child = parent;
  }
  // Clipping applies when asked for or when the window's own style asks for it.
  if (clip_children || (record->style & WS_CLIPCHILDREN)) {
    for (HWND child : record->children) {
      if (visible.Empty()) break;
      auto c = FindWindowLocked(child);
      if (c && (c->style & WS_VISIBLE) && !misses(*c, client_origin))
        visible = visible.Subtract(ShapeAt(*c, ChildOrigin(*c, client_origin)));
    }
  }
  return visible;
}

// Everything is applied under one WindowLock; the owners are then deduplicated so each thread is
// woken once, after the lock is released.
void InvalidateWindowRegion(HWND hwnd, const Region& region, UINT flags) {
  std::vector<DWORD> threads;
  {
    std::lock_guard lock(WindowLock());
    ApplyLocked(hwnd, region, flags, &threads);
  }
  std::sort(threads.begin(), threads.end());
  threads.erase(std::unique(threads.begin(), threads.end()), threads.end());
  for (DWORD thread : threads) WakePainter(thread);
}

// The backend's window takes the window region as its shape, where it can.
void SyncNativeShape(HWND hwnd) {
  std::optional<std::vector<RECT>> shape;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    // Only an open top-level window has a native shape to set.
    if (!record || record->parent || !record->backend_open) return;
    // Left empty when there is no window region, which the backend receives as no shape.
    if (record->has_window_region) shape = record->window_region.Rects();
  }
  backend::Current().SetWindowShape(hwnd, shape);
}

void OpenNativeWindow(HWND hwnd) {
  backend::WindowParams params;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    // Child windows, message-only windows and windows already open get no native window.
    if (!record || record->parent || record->message_only || record->backend_open) return;
    params.rect = backend::FitWindowRect(record->window_rect);
    params.title = record->text;
    // Opened hidden; showing is left to the backend's ShowPainted path.
    params.visible = false;
    params.topmost = record->ex_style & WS_EX_TOPMOST;
    params.tool_window = record->ex_style & WS_EX_TOOLWINDOW;
    // A bordered popup (a drop-down list, a calendar) is still a popup: only a caption makes it a window.
    // Menus, drop-down lists, calendars and tips: captionless tool popups.
    // A captionless form (a splash window) is an ordinary window to the desktop.
    params.popup = (record->style & WS_POPUP) && (record->style & WS_CAPTION) != WS_CAPTION &&
                   (record->ex_style & WS_EX_TOOLWINDOW);
  }
  // backend_open is set only after the backend succeeded.
  if (!backend::Current().OpenWindow(hwnd, params)) return;
  bool shaped = false;
  {
    std::lock_guard lock(WindowLock());
    if (auto record = LookupWindowLocked(hwnd)) {
      record->backend_open = true;
      shaped = record->has_window_region;
    }
  }
  // Applied after backend_open is set, since SyncNativeShape requires it.
  if (shaped) SyncNativeShape(hwnd);
}

void CloseNativeWindow(HWND hwnd) {
  {
    // dc_mutex is taken before GdiLock, the order its declaration gives.
    std::lock_guard lock(dc_mutex);
    // DCs still out draw into nothing once the surface is gone.
    for (auto it = Dcs().begin(); it != Dcs().end();) {
      if (it->second.top == hwnd) {
        GdiLock gdi;
        if (DeviceContext* dc = LookupDC(it->first)) {
          const Region nothing;
          dc->AttachSurface(&NullSurface(), POINT{});
          dc->SetVisibleRegion(&nothing);
        }
        it->second.top = nullptr;
      }
      ++it;
    }
  }
  bool open = false;
  {
    std::lock_guard lock(WindowLock());
    if (auto record = LookupWindowLocked(hwnd)) {
      open = record->backend_open;
      record->backend_open = false;
    } else {
      // With no record left, the backend window is still closed.
      open = true;
    }
  }
  if (open) {
    GdiLock gdi;
    backend::Current().CloseWindow(hwnd);
  }
}

// Called from the owner thread, it presents at once under GdiLock. From any other thread, the
// rectangles are queued on the record and the owner is woken to present them from PaintSource.
// Nothing is presented for a window that is not open.
void PresentSurface(HWND top, const std::vector<RECT>& rects) {
  DWORD owner = 0;
  bool open = false;
  {
    std::lock_guard lock(WindowLock());
    auto* record = user::FindWindowLocked(top);
    if (!record) return;
    owner = record->thread_id;
    open = record->backend_open;
    if (open && owner != GetCurrentThreadId()) {
      record->present_pending.insert(record->present_pending.end(), rects.begin(), rects.end());
    }
  }
  if (!open) return;
  if (owner != GetCurrentThreadId()) {
    WakePainter(owner);
    return;
  }
  {
    GdiLock gdi;
    backend::Current().Present(top, rects);
  }
}

PresentHold::PresentHold() {
  // Holds presents only on the main thread with a backend; `held_` makes the destructor release
  // only a hold this object took.
  if (!IsMainThread() || !backend::HasCurrent()) return;
  GdiLock gdi;
  backend::Current().HoldPresents(true);
  held_ = true;
}

PresentHold::~PresentHold() {
  if (!held_ || !backend::HasCurrent()) return;
  GdiLock gdi;
  backend::Current().HoldPresents(false);
}

// Moves already-presented pixels on the screen by (dx,dy) into `dest` (surface coordinates) when
// that can keep the order of presents. Otherwise it presents `dest` normally.
void PresentSurfaceMove(HWND top, const RECT& dest, int dx, int dy) {
  bool own = false;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(top);
    if (!record || !record->backend_open) return;
    // Presents held for the owner came before the move and must reach the
    // screen before it.
    own = record->thread_id == GetCurrentThreadId() && record->present_pending.empty();
  }
  if (!own) {
    PresentSurface(top, {dest});
    return;
  }
  // What DCs still open have drawn on this surface reaches the screen
  // before the move takes the screen's pixels along.
  std::vector<HDC> open;
  {
    std::lock_guard lock(dc_mutex);
    for (const auto& [hdc, info] : Dcs())
      if (info.top == top) open.push_back(hdc);
  }
  std::vector<RECT> drawn;
  for (HDC hdc : open)
    for (const RECT& r : DirtyOf(hdc)) drawn.push_back(r);
  {
    // The flush and the move happen under one GdiLock, so nothing is presented between them.
    GdiLock gdi;
    if (!drawn.empty()) backend::Current().Present(top, drawn);
    backend::Current().PresentMove(top, dest, dx, dy);
  }
}

void InstallPainting() {
  static std::once_flag once;
  // Registers both handlers once, however often it is called.
  std::call_once(once, [] {
    SetPaintMessageSource(PaintSource);
    AddDefWindowProcHandler(DefPaint);
  });
}

}  // namespace user

// ---- invalidation -----------------------------------------------------------------

namespace {

// A client-coordinate area in window coordinates; null means the whole client area.
bool ClientAreaToWindow(HWND hwnd, const RECT* rect, const Region* region, Region* out) {
  // Moves a client-coordinate area into window coordinates by the client rectangle's top-left.
  // `region` wins over `rect`, and neither gives the whole client area. With the client at (4,24),
  // {0,0,50,20} becomes {4,24,54,44}. Returns false for an unknown window.
  std::lock_guard lock(WindowLock());
  auto record = LookupWindowLocked(hwnd);
  if (!record) return false;
  const RECT client = record->client_rect;
  if (region) {
    *out = *region;
    out->Offset(client.left, client.top);
  } else if (rect) {
    *out = Region(Shifted(*rect, client.left, client.top));
  } else {
    *out = Region(client);
  }
  return true;
}

}  // namespace

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  // A null window or the desktop redraws each top-level window with all of its children and always
  // succeeds.
  if (!hwnd || hwnd == GetDesktopWindow()) {
    for (HWND top : user::TopLevelZOrder()) RedrawWindow(top, nullptr, nullptr, flags | RDW_ALLCHILDREN);
    return TRUE;
  }
  Region area;
  Region given;
  if (region) given = RegionOf(region);
  if (!ClientAreaToWindow(hwnd, rect, region ? &given : nullptr, &area)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // With RDW_FRAME and no area given, the whole window is used, so the area reaches outside the
  // client and the frame counts as touched.
  if ((flags & RDW_FRAME) && !rect && !region) {
    auto record = LookupWindow(hwnd);
    std::lock_guard lock(WindowLock());
    area = Region(WholeWindow(*record));
  }
  // The state change comes before the update-now pass, so that pass sees it.
  if (flags & (RDW_INVALIDATE | RDW_VALIDATE | RDW_INTERNALPAINT))
    user::InvalidateWindowRegion(hwnd, area, flags);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateNow(hwnd, flags);
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  // Children take part unless the window clips them.
  return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  // Validates only this window and also drops any internal paint.
  return RedrawWindow(hwnd, rect, nullptr, RDW_VALIDATE | RDW_NOCHILDREN | RDW_NOINTERNALPAINT);
}

// Stores the client part of the update region, in client coordinates, and returns its kind. With
// `erase`, the owed WM_NCPAINT and WM_ERASEBKGND are sent first and their flags cleared, so
// BeginPaint will not send them again.
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase) {
  Region client_update;
  bool frame = false;
  bool owed = false;
  Region update;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return ERROR;
    }
    client_update = record->update.Intersect(record->client_rect);
    client_update.Offset(-record->client_rect.left, -record->client_rect.top);
    update = record->update;
    if (erase && (record->erase_pending || record->frame_pending)) {
      owed = record->erase_pending;
      frame = record->frame_pending;
      record->erase_pending = false;
      record->frame_pending = false;
    }
  }
  if (erase && (owed || frame)) SendOwedFrameAndErase(hwnd, nullptr, frame, owed, update);
  if (region) StoreRegion(region, client_update);
  return client_update.Kind();
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
  // A scratch region receives the update region and is deleted once copied.
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  const int kind = GetUpdateRgn(hwnd, region, erase);
  const Region copy = RegionOf(region);
  DeleteObject(region);
  if (rect) *rect = copy.Empty() ? RECT{} : copy.Box();
  // TRUE only when the update region is non-empty; an empty region gives an all-zero rectangle.
  return kind != ERROR && kind != NULLREGION ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Sends WM_PAINT straight to this window alone, and only when it needs painting.
  UpdateNow(hwnd, RDW_UPDATENOW | RDW_NOCHILDREN);
  return TRUE;
}

// ---- the paint cycle --------------------------------------------------------------

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  // The update region, owed flags and internal paint are all taken in one lock section, and
  // in_paint is set. PaintSource then stops returning the window, and ShowIfPainted waits for
  // EndPaint.
  if (!paint) return nullptr;
  *paint = PAINTSTRUCT{};
  Region update;
  bool frame = false;
  bool erase = false;
  RECT client{};
  POINT client_origin;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    update = record->update;
    frame = record->frame_pending;
    erase = record->erase_pending;
    record->update = Region();
    record->frame_pending = false;
    record->erase_pending = false;
    record->internal_paint = false;
    record->in_paint = true;
    client = record->client_rect;
    client_origin = user::SurfaceOriginLocked(hwnd, true);
  }
  // The frame is painted before the client DC is made, with the full update region.
  if (frame) SendOwedFrameAndErase(hwnd, nullptr, true, false, update);
  Region client_update = update.Intersect(client);
  client_update.Offset(-client.left, -client.top);
  Region on_surface = client_update;
  on_surface.Offset(client_origin.x, client_origin.y);
  // The DC is cut to the client part of the update region, moved into surface coordinates for
  // MakeWindowDc.
  HDC hdc = MakeWindowDc(hwnd, true, false, &on_surface);
  paint->hdc = hdc;
  // rcPaint is the bounding box of the client update in client coordinates, or all zeros when
  // empty.
  paint->rcPaint = client_update.Empty() ? RECT{} : client_update.Box();
  // fErase is TRUE when an erase was owed and WM_ERASEBKGND returned 0.
  if (erase && hdc) paint->fErase = SendOwedFrameAndErase(hwnd, hdc, false, true, update) ? TRUE : FALSE;
  return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  {
    std::lock_guard lock(WindowLock());
    // Cleared even when `paint` is null.
    if (auto record = LookupWindowLocked(hwnd)) record->in_paint = false;
  }
  if (paint && paint->hdc) FinishDc(paint->hdc);
  return TRUE;
}

// ---- device contexts --------------------------------------------------------------

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  // The desktop or a null window gets a DC on the null surface with nothing visible. It is
  // registered with an empty WindowDc, so ReleaseDC accepts it and nothing is presented.
  if (!hwnd || hwnd == GetDesktopWindow()) {
    Region nothing;
    HDC hdc = CreateDCForSurface(&NullSurface(), POINT{}, &nothing);
    std::lock_guard lock(dc_mutex);
    Dcs()[hdc] = WindowDc{};
    return hdc;
  }
  const bool client = !(flags & DCX_WINDOW);
  Region extra;
  bool limited = false;
  if (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN | DCX_INTERSECTUPDATE | DCX_EXCLUDEUPDATE)) {
    // Regions given here are in screen coordinates.
    RECT screen{};
    POINT top_screen;
    Region whole;
    Region update;
    {
      std::lock_guard lock(WindowLock());
      auto record = LookupWindowLocked(hwnd);
      if (!record) return nullptr;
      HWND top = user::TopLevelOfLocked(hwnd);
      RECT top_rect{};
      user::WindowRectOnScreenLocked(top, &top_rect, nullptr);
      top_screen = POINT{top_rect.left, top_rect.top};
      user::WindowRectOnScreenLocked(hwnd, &screen, nullptr);
      update = record->update;
      const POINT origin = user::SurfaceOriginLocked(hwnd, false);
      update.Offset(origin.x, origin.y);
      // A very large rectangle, so that excluding a region has something to subtract from.
      whole = Region(RECT{-(1 << 28), -(1 << 28), 1 << 28, 1 << 28});
    }
    extra = whole;
    if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
      Region given = RegionOf(clip);
      // The given region is in screen coordinates; the surface's origin is the top-level window's
      // screen corner, so subtracting that corner puts it in surface coordinates.
      given.Offset(-top_screen.x, -top_screen.y);
      extra = (flags & DCX_INTERSECTRGN) ? extra.Intersect(given) : extra.Subtract(given);
    }
    if (flags & DCX_INTERSECTUPDATE) extra = extra.Intersect(update);
    if (flags & DCX_EXCLUDEUPDATE) extra = extra.Subtract(update);
    limited = true;
    (void)screen;
  }
  HDC hdc = MakeWindowDc(hwnd, client, (flags & DCX_CLIPCHILDREN) != 0, limited ? &extra : nullptr);
  // The whole client area is validated once the DC clipped to the update exists.
  if (hdc && (flags & DCX_INTERSECTUPDATE) && (flags & DCX_VALIDATE)) ValidateRect(hwnd, nullptr);
  return hdc;
}

HDC GetDC(HWND hwnd) { return GetDCEx(hwnd, nullptr, 0); }

HDC GetDCWithin(HWND hwnd, const RECT& area) {
  if (!hwnd || hwnd == GetDesktopWindow()) return GetDC(hwnd);
  // `area` is in client coordinates.
  return MakeWindowDc(hwnd, true, false, nullptr, &area);
}

HDC GetWindowDC(HWND hwnd) { return GetDCEx(hwnd, nullptr, DCX_WINDOW); }

// The window argument is not used; 0 means the DC was not handed out by this layer or was already
// released.
int ReleaseDC(HWND, HDC hdc) {
  {
    std::lock_guard lock(dc_mutex);
    if (!Dcs().count(hdc)) return 0;
  }
  FinishDc(hdc);
  return 1;
}

HWND WindowFromDC(HDC hdc) {
  std::lock_guard lock(dc_mutex);
  auto found = Dcs().find(hdc);
  return found == Dcs().end() ? nullptr : found->second.hwnd;
}

// ---- scrolling ----------------------------------------------------------------------

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update_region,
                   RECT* update_rect, UINT flags) {
  bool open = false;
  HWND top = nullptr;
  POINT origin;
  Region visible;
  RECT client{};
  std::vector<HWND> children;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return ERROR;
    }
    top = user::TopLevelOfLocked(hwnd);
    if (auto t = LookupWindowLocked(top)) open = t->backend_open;
    origin = user::SurfaceOriginLocked(hwnd, true);
    visible = user::VisibleRegionLocked(hwnd, true, false);
    visible.Offset(-origin.x, -origin.y);
    client = RECT{0, 0, user::Width(record->client_rect), user::Height(record->client_rect)};
    children = record->children;
    // What was waiting to be painted moves with the pixels.
    Region source_update = record->update.Intersect(record->client_rect);
    if (!source_update.Empty()) {
      // Update inside the scroll area moves by (dx,dy) and is kept only inside the clip: an update
      // of {0,0,10,10} with dy = -5 becomes {0,0,10,5}.
      Region in_scroll = source_update;
      in_scroll.Offset(-record->client_rect.left, -record->client_rect.top);
      if (scroll) in_scroll = in_scroll.Intersect(*scroll);
      Region moved = in_scroll;
      moved.Offset(dx, dy);
      moved = moved.Intersect(clip ? Region(*clip).Intersect(client) : Region(client));
      moved.Offset(record->client_rect.left, record->client_rect.top);
      in_scroll.Offset(record->client_rect.left, record->client_rect.top);
      record->update = record->update.Subtract(in_scroll).Union(moved);
    }
  }
  Region source_area = scroll ? Region(*scroll).Intersect(client) : Region(client);
  Region dest_area = clip ? Region(*clip).Intersect(client) : Region(client);
  // `moved` is where visible source pixels land inside the visible clip. `uncovered` is what is
  // left of the visible source and clip overlap: for a fully visible 100×100 client with dy = 10,
  // moved covers y 10–100 and uncovered covers y 0–10.
  Region readable = source_area.Intersect(visible);
  Region moved = readable;
  moved.Offset(dx, dy);
  moved = moved.Intersect(dest_area).Intersect(visible);
  Region uncovered = source_area.Intersect(dest_area).Intersect(visible).Subtract(moved);
  Surface* surface = SurfaceOf(top, open);

  if (surface && !moved.Empty()) {
    GdiLock gdi;
    // Read every source row before writing, so overlapping moves stay intact.
    // Only pixels whose source and destination both lie on the surface move.
    struct Run {
      int x, y, count;
    };
    // Kept per thread: a window scrolled on every refresh would otherwise map
    // fresh memory for each move.
    thread_local std::vector<Run> runs;
    thread_local std::vector<uint32_t> values;
    runs.clear();
    values.clear();
    moved.ForEachSpan([&](int y, int left, int right) {
      const int ty = y + origin.y;
      // ty is the surface row written; sy is the row it is read from.
      const int sy = ty - dy;
      if (ty < 0 || sy < 0 || ty >= surface->height || sy >= surface->height) return;
      // Clamps so both the destination x and the source x (x - dx) stay on the surface: with a
      // width of 200, dx = 30 copies sources 0–170 to 30–200, and dx = -30 copies sources 30–200
      // to 0–170.
      const int lo = std::max({left + origin.x, 0, dx});
      const int hi = std::min({right + origin.x, surface->width, surface->width + dx});
      if (hi <= lo) return;
      const size_t at = values.size();
      values.resize(at + static_cast<size_t>(hi - lo));
      surface->GetRow(lo - dx, sy, hi - lo, values.data() + at);
      runs.push_back({lo, ty, hi - lo});
    });
    const uint32_t* from = values.data();
    for (const Run& run : runs) {
      surface->PutRow(run.x, run.y, run.count, from);
      from += run.count;
    }
  }
  if (flags & SW_SCROLLCHILDREN) {
    for (HWND child : children) {
      RECT r{};
      {
        std::lock_guard lock(WindowLock());
        auto c = LookupWindowLocked(child);
        if (!c) continue;
        r = c->window_rect;
      }
      // Children outside the scroll rectangle stay where they are.
      if (scroll && !Region(*scroll).Intersects(r)) continue;
      // Each child moves by (dx,dy) and keeps its size and z-order.
      SetWindowPos(child, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  // Both outputs are in client coordinates.
  if (update_region) StoreRegion(update_region, uncovered);
  if (update_rect) *update_rect = uncovered.Empty() ? RECT{} : uncovered.Box();
  if ((flags & SW_INVALIDATE) && !uncovered.Empty()) {
    HRGN handle = NewRegion(uncovered);
    // The region is passed in client coordinates, as RedrawWindow expects.
    RedrawWindow(hwnd, nullptr, handle,
                 RDW_INVALIDATE | ((flags & SW_ERASE) ? RDW_ERASE : 0) |
                     ((flags & SW_SCROLLCHILDREN) ? RDW_ALLCHILDREN : 0));
    DeleteObject(handle);
  }
  if (surface && !moved.Empty()) {
    // The moved area's bounding box in surface coordinates.
    const RECT box = Shifted(moved.Box(), origin.x, origin.y);
    // One rectangle moved whole: the screen can move it too.
    if (moved.Rects().size() == 1 && readable.Rects().size() == 1)
      user::PresentSurfaceMove(top, box, dx, dy);
    else
      user::PresentSurface(top, {box});
  }
  return uncovered.Kind();
}

// ---- window regions ---------------------------------------------------------------

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  Region shape;
  const bool has = region != nullptr;
  if (has) {
    // A handle that is not a region is rejected before anything changes.
    if (!IsRegion(region)) return 0;
    shape = RegionOf(region);
  }
  RECT old_rect{};
  bool child = false;
  Region old_shape;
  bool had = false;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    old_rect = record->window_rect;
    had = record->has_window_region;
    old_shape = record->window_region;
    child = record->parent != nullptr;
    record->has_window_region = has;
    record->window_region = shape;
  }
  // The layer owns the region from now on.
  if (has) DeleteObject(region);
  // Only a top-level window has a native shape to update.
  if (!child) user::SyncNativeShape(hwnd);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (redraw ? 0 : SWP_NOREDRAW));
  if (redraw) {
    if (child) {
      // The parent shows through where the window no longer is.
      Region before = had ? old_shape : Region(RECT{0, 0, user::Width(old_rect), user::Height(old_rect)});
      Region gone =
          before.Subtract(has ? shape : Region(RECT{0, 0, user::Width(old_rect), user::Height(old_rect)}));
      HWND parent = GetAncestor(hwnd, GA_PARENT);
      POINT offset;
      {
        std::lock_guard lock(WindowLock());
        if (auto p = LookupWindowLocked(parent)) offset = POINT{p->client_rect.left, p->client_rect.top};
      }
      // Moved into the parent's window coordinates: old position (10,10) in a client area at
      // (4,24) shifts the area by (14,34).
      gone.Offset(old_rect.left + offset.x, old_rect.top + offset.y);
      if (!gone.Empty())
        user::InvalidateWindowRegion(parent, gone, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
  Region shape;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    // ERROR when the window is unknown or has no window region.
    if (!record || !record->has_window_region) return ERROR;
    shape = record->window_region;
  }
  if (!region || !IsRegion(region)) return ERROR;
  // The shape is copied in window coordinates, and its kind is returned.
  StoreRegion(region, shape);
  return shape.Kind();
}

}  // namespace plat
