/*
 * Implements the progress bar control: each window's ProgressState holds its range, position,
 * step, colours and state, attached on demand and detached at WM_NCDESTROY. Messages change that
 * state and redraw. Painting fills the background, draws a sunken edge, then fills a length
 * proportional to the position, either solid or in chunks.
 */
#include "platform/user/Progress.h"

#include <algorithm>

#include "platform/gdi/Colors.h"
#include "platform/user/Cursor.h"
#include "platform/user/Geometry.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"

namespace plat {

namespace progress {
namespace {

// Sentinel colour meaning the system colour is used instead.
constexpr COLORREF kDefault = 0xFF000000;  // CLR_DEFAULT

struct ProgressState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  int state = PBST_NORMAL;
  // Both colours start as kDefault, so painting uses COLOR_HIGHLIGHT and COLOR_3DFACE until set.
  COLORREF bar = kDefault;
  COLORREF back = kDefault;
};

void FillColor(HDC hdc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(hdc, &r, brush);
  DeleteObject(brush);
}

// The filled length of `extent` pixels for the position.
int Filled(const ProgressState* s, int extent) {
  // 64-bit arithmetic keeps high - low and extent * done from overflowing; for range 0..100, pos
  // 30 and 200 pixels the result is 60; an empty or inverted range fills nothing.
  const int64_t range = static_cast<int64_t>(s->high) - s->low;
  if (range <= 0 || extent <= 0) return 0;
  const int64_t done = std::clamp<int64_t>(static_cast<int64_t>(s->pos) - s->low, 0, range);
  return static_cast<int>(extent * done / range);
}

void Paint(HWND hwnd, ProgressState* s, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  const bool vertical = (user::WindowStyle(hwnd) & PBS_VERTICAL) != 0;
  FillColor(hdc, client, s->back == kDefault ? GetSysColor(COLOR_3DFACE) : s->back);
  RECT inner = client;
  // BF_ADJUST shrinks `inner` by the edge width, so the bar stays inside the border.
  DrawEdge(hdc, &inner, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  const int extent = vertical ? inner.bottom - inner.top : inner.right - inner.left;
  const int filled = Filled(s, extent);
  if (filled <= 0) return;
  COLORREF color = s->bar == kDefault ? GetSysColor(COLOR_HIGHLIGHT) : s->bar;
  // The error and paused states override any bar colour.
  if (s->state == PBST_ERROR) color = RGB(192, 0, 0);
  if (s->state == PBST_PAUSED) color = RGB(192, 192, 0);
  // The filled part grows from the left, or from the bottom of a vertical bar.
  RECT bar = inner;
  if (vertical)
    bar.top = inner.bottom - filled;
  else
    bar.right = inner.left + filled;
  if (user::WindowStyle(hwnd) & PBS_SMOOTH) {
    FillColor(hdc, bar, color);
    return;
  }
  const int breadth = vertical ? inner.right - inner.left : inner.bottom - inner.top;
  // Chunks are two thirds of the bar's breadth, at least 2, with 2-pixel gaps: a breadth of 18
  // gives 12-pixel chunks at 0, 14, 28 and so on, the last one cut at `filled`.
  const int chunk = std::max(2, breadth * 2 / 3);
  constexpr int kGap = 2;
  for (int at = 0; at < filled; at += chunk + kGap) {
    const int end = std::min(filled, at + chunk);
    RECT piece = vertical ? RECT{inner.left, inner.bottom - end, inner.right, inner.bottom - at}
                          : RECT{inner.left + at, inner.top, inner.left + end, inner.bottom};
    FillColor(hdc, piece, color);
  }
}

int SetPos(HWND hwnd, ProgressState* s, int pos) {
  const int old = s->pos;
  // Clamping to low..max(low, high) pins the position to `low` when the range is inverted; only a
  // real change repaints.
  s->pos = std::clamp(pos, s->low, std::max(s->low, s->high));
  if (s->pos != old) user::Redraw(hwnd);
  return old;
}

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* s = user::StateForMessage<ProgressState>(hwnd, message);
  if (!s) return DefWindowProcA(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_NCDESTROY:
      return user::DetachState(hwnd, s, message, wparam, lparam);
    // Paint covers the whole client area itself, so no separate erase is done.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return user::PaintMessage(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, s, hdc); });
    case WM_SIZE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      // The old range is packed as 16-bit low and high words, truncating larger values.
      const LRESULT old =
          static_cast<LRESULT>(MAKELONG(static_cast<WORD>(s->low), static_cast<WORD>(s->high)));
      if (message == PBM_SETRANGE) {
        // PBM_SETRANGE takes two unsigned 16-bit halves of lparam (0..65535); PBM_SETRANGE32 takes
        // full ints.
        s->low = LOWORD(static_cast<uintptr_t>(lparam));
        s->high = HIWORD(static_cast<uintptr_t>(lparam));
      } else {
        s->low = static_cast<int>(wparam);
        s->high = static_cast<int>(lparam);
      }
      // The position is re-clamped so it stays inside the new range.
      s->pos = std::clamp(s->pos, s->low, std::max(s->low, s->high));
      user::Redraw(hwnd);
      return old;
    }
    case PBM_GETRANGE:
      if (lparam) *reinterpret_cast<PBRANGE*>(lparam) = {s->low, s->high};
      // A nonzero wparam asks for the low end, zero for the high end.
      return wparam ? s->low : s->high;
    case PBM_SETPOS:
      return SetPos(hwnd, s, static_cast<int>(wparam));
    case PBM_DELTAPOS:
      return SetPos(hwnd, s, s->pos + static_cast<int>(wparam));
    case PBM_GETPOS:
      return s->pos;
    case PBM_SETSTEP: {
      const int old = s->step;
      s->step = static_cast<int>(wparam);
      return old;
    }
    case PBM_GETSTEP:
      return s->step;
    case PBM_STEPIT: {
      int next = s->pos + s->step;
      // Stepping past an end wraps around: range 0..100, pos 95 and step 10 give 105, which
      // becomes 5; max(1, ...) avoids a modulo by zero on an empty range.
      if (next > s->high) next = s->low + (next - s->high) % std::max(1, s->high - s->low);
      if (next < s->low) next = s->high - (s->low - next) % std::max(1, s->high - s->low);
      return SetPos(hwnd, s, next);
    }
    case PBM_SETBARCOLOR:
    case PBM_SETBKCOLOR: {
      // One handler serves both colours by binding to the slot; setting kDefault brings back the
      // system colour.
      COLORREF& slot = message == PBM_SETBARCOLOR ? s->bar : s->back;
      const COLORREF old = slot;
      slot = static_cast<COLORREF>(lparam);
      user::Redraw(hwnd);
      return static_cast<LRESULT>(old);
    }
    case PBM_GETBARCOLOR:
      return static_cast<LRESULT>(s->bar);
    case PBM_GETBKCOLOR:
      return static_cast<LRESULT>(s->back);
    case PBM_SETSTATE: {
      const int old = s->state;
      const int state = static_cast<int>(wparam);
      // States outside normal..paused are rejected with 0 and leave the state unchanged.
      if (state < PBST_NORMAL || state > PBST_PAUSED) return 0;
      s->state = state;
      user::Redraw(hwnd);
      return old;
    }
    case PBM_GETSTATE:
      return s->state;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

}  // namespace
}  // namespace progress

namespace user {

bool RegisterProgressClass() {
  // CS_HREDRAW and CS_VREDRAW repaint the whole bar when its size changes.
  return RegisterControlClass(PROGRESS_CLASSA, progress::ProgressProc,
                              CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS);
}

}  // namespace user

}  // namespace plat
