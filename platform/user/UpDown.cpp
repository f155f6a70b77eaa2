/*
 * Implements a spin control: a pair of arrow buttons, stacked or side by side, that step an
 * integer position within a range and can mirror it as text in a buddy window. UpDownProc sends
 * each message to helpers that share one UpDownState per window. A mouse press captures the mouse,
 * steps once and starts a repeat timer, and the step size grows with hold time from the accel
 * table. An arrow key steps once per key-down. Each step reads the buddy's text, lets the parent
 * adjust or cancel it through UDN_DELTAPOS, clamps or wraps, rewrites the buddy and sends a scroll
 * message to the parent.
 */
#include "platform/user/UpDown.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/Colors.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Locale.h"
#include "platform/user/Cursor.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/ScrollBar.h"
#include "platform/user/Subclass.h"

namespace plat {

namespace up_down {
namespace {

// Which arrow a point or press refers to; kNoPart means outside the client area, or no press in
// progress.
enum Part { kNoPart = 0, kIncrement = 1, kDecrement = 2 };

// Per-window state returned by user::StateForMessage; low and high may come in either order, so
// range checks go through Lowest and Highest.
struct UpDownState {
  int low = 0;
  int high = 100;
  int pos = 0;
  int base = 10;
  HWND buddy = nullptr;
  // Pairs of (seconds held, step), read in table order: by default the step is 1, then 5 after two
  // seconds and 20 after five.
  std::vector<UDACCEL> accels{{0, 1}, {2, 5}, {5, 20}};
  // pressed is the arrow the mouse went down on; under_mouse is the arrow currently under the
  // cursor; press_tick is when the press began.
  Part pressed = kNoPart;
  Part under_mouse = kNoPart;
  DWORD press_tick = 0;
};

// The separator is the opposite of the locale's decimal mark: '.' when decimals use ',', otherwise
// ','.
char ThousandsSeparator() { return GetLocaleSeparators().decimal == ',' ? '.' : ','; }

// Base 16 prints "0x" and at least four uppercase digits of the value's unsigned bits, so -1 gives
// 0xFFFFFFFF. Decimal formats the magnitude, groups it and then adds the sign.
std::string Format(HWND hwnd, const UpDownState* s, int value) {
  char buffer[32];
  if (s->base == 16) {
    std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(value));
    return buffer;
  }
  std::snprintf(buffer, sizeof buffer, "%d", value < 0 ? -value : value);
  std::string digits = buffer;
  // Inserting from the right keeps the remaining positions valid: for "1234567", at is 4 then 1,
  // giving "1234,567" and then "1,234,567".
  if (!(user::WindowStyle(hwnd) & UDS_NOTHOUSANDS))
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
      digits.insert(static_cast<size_t>(at), 1, ThousandsSeparator());
  return value < 0 ? "-" + digits : digits;
}

// Spaces and separators are dropped before strtol, so "1,234" reads as 1234; empty text, or text
// strtol does not consume fully such as "12a", is refused. In base 16, strtol accepts the optional
// 0x prefix that Format writes.
bool Parse(const UpDownState* s, const std::string& text, int* value) {
  std::string clean;
  for (char c : text)
    if (c != ' ' && c != ThousandsSeparator()) clean.push_back(c);
  if (clean.empty()) return false;
  char* end = nullptr;
  const long parsed = std::strtol(clean.c_str(), &end, s->base == 16 ? 16 : 10);
  if (*end) return false;
  *value = static_cast<int>(parsed);
  return true;
}

// Lowest and Highest give the bounds in ascending order, because UDM_SETRANGE may put the upper
// limit below the lower one.
int Lowest(const UpDownState* s) { return std::min(s->low, s->high); }
int Highest(const UpDownState* s) { return std::max(s->low, s->high); }

// Writes the position into the buddy only when UDS_SETBUDDYINT is set and the buddy still exists.
void ShowInBuddy(HWND hwnd, const UpDownState* s) {
  if (s->buddy && IsWindow(s->buddy) && (user::WindowStyle(hwnd) & UDS_SETBUDDYINT))
    SetWindowTextA(s->buddy, Format(hwnd, s, s->pos).c_str());
}

// Takes what the user typed into the buddy as the position; false when the
// text is no number.
bool ReadBuddy(HWND hwnd, UpDownState* s) {
  // With no integer buddy there is nothing to read, and the stored position counts as valid.
  if (!s->buddy || !IsWindow(s->buddy) || !(user::WindowStyle(hwnd) & UDS_SETBUDDYINT)) return true;
  int value = 0;
  if (!Parse(s, user::WindowText(s->buddy), &value)) return false;
  // Out-of-range text is clamped rather than refused: with range 0..100, typing "250" sets 100.
  s->pos = std::clamp(value, Lowest(s), Highest(s));
  return true;
}

// Key presses (held false) use the first entry's step. Held presses take the step of the last
// entry in table order whose nSec has passed since press_tick: with the defaults, three seconds
// gives 5 and six seconds gives 20. An empty table steps by 1.
int Increment(const UpDownState* s, bool held) {
  UINT inc = s->accels.empty() ? 1 : s->accels.front().nInc;
  if (held) {
    // Unsigned subtraction keeps the elapsed time right across a wrap-around of the tick counter.
    const DWORD seconds = (GetTickCount() - s->press_tick) / 1000;
    for (const UDACCEL& a : s->accels)
      if (a.nSec <= seconds) inc = a.nInc;
  }
  return static_cast<int>(inc);
}

// Sends WM_HSCROLL or WM_VSCROLL to the parent, depending on UDS_HORZ, with the position cut to 16
// bits in the high word and the control's handle as lparam.
void Notify(HWND hwnd, WORD code, int pos) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessageA(parent, (user::WindowStyle(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
               MAKEWPARAM(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
}

// One step towards the upper limit (kIncrement) or the lower one.
void Step(HWND hwnd, UpDownState* s, Part part, bool held) {
  // Reading first makes a freshly typed value the base of the step; when the text does not parse,
  // the stored position is used.
  ReadBuddy(hwnd, s);
  int delta = Increment(s, held);
  // "Up" always moves towards the upper limit, also when it is the smaller number.
  if ((part == kIncrement) != (s->high >= s->low)) delta = -delta;
  // The parent may rewrite iDelta in UDN_DELTAPOS, or return nonzero to cancel the step entirely.
  NMUPDOWN nm;
  nm.iPos = s->pos;
  nm.iDelta = delta;
  if (user::SendNotify(hwnd, UDN_DELTAPOS, &nm.hdr)) return;
  // Wrapping jumps to the opposite bound rather than carrying the remainder: with range 0..10,
  // position 9 and delta 5, the result is 0 with UDS_WRAP and 10 without it.
  int next = s->pos + nm.iDelta;
  const bool wrap = (user::WindowStyle(hwnd) & UDS_WRAP) != 0;
  if (next > Highest(s)) next = wrap ? Lowest(s) : Highest(s);
  if (next < Lowest(s)) next = wrap ? Highest(s) : Lowest(s);
  // A step that changes nothing, such as one at a bound without wrap, neither rewrites the buddy
  // nor notifies the parent.
  if (next == s->pos) return;
  s->pos = next;
  ShowInBuddy(hwnd, s);
  Notify(hwnd, SB_THUMBPOSITION, s->pos);
}

// Splits the client area in half: the increment arrow is on top in a vertical control and on the
// right in a horizontal one. Points outside give kNoPart, which lets a held press pause while the
// cursor is away.
Part PartAt(HWND hwnd, LPARAM lparam) {
  RECT client;
  GetClientRect(hwnd, &client);
  const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  if (!PtInRect(&client, p)) return kNoPart;
  if (user::WindowStyle(hwnd) & UDS_HORZ) return p.x >= client.right / 2 ? kIncrement : kDecrement;
  return p.y < client.bottom / 2 ? kIncrement : kDecrement;
}

// Uses the same halves as PartAt: for a height of 21, the increment arrow covers rows 0 to 9 and
// the decrement arrow rows 10 to 20, matching p.y < 10.
RECT PartRect(HWND hwnd, Part part) {
  RECT r;
  GetClientRect(hwnd, &r);
  if (user::WindowStyle(hwnd) & UDS_HORZ) {
    (part == kIncrement ? r.left : r.right) = r.right / 2;
  } else {
    (part == kIncrement ? r.bottom : r.top) = r.bottom / 2;
  }
  return r;
}

void EndPress(HWND hwnd, UpDownState* s) {
  // Returns at once when no press is active, so button-up, loss of capture and disabling can all
  // call it. pressed is cleared before ReleaseCapture, so the WM_CAPTURECHANGED that call brings
  // returns immediately.
  if (s->pressed == kNoPart) return;
  s->pressed = kNoPart;
  KillTimer(hwnd, user::kUpDownRepeatTimer);
  if (GetCapture() == hwnd) ReleaseCapture();
  Notify(hwnd, SB_ENDSCROLL, s->pos);
  user::Redraw(hwnd);
}

// ---- painting ----------------------------------------------------------------

// A filled triangle of rows narrowing towards the point, centred in `r`.
void DrawArrow(HDC hdc, const RECT& r, int direction, COLORREF color) {
  // size is a third of the shorter side, and at least 1. Row i is 2*(size-1-i)+1 pixels long, so a
  // 12-pixel square gives four rows of 7, 5, 3 and 1 pixels, placed size/2 either side of the
  // centre.
  const int size = std::max(1, std::min((r.right - r.left) / 3, (r.bottom - r.top) / 3));
  const int cx = (r.left + r.right) / 2;
  const int cy = (r.top + r.bottom) / 2;
  HBRUSH brush = CreateSolidBrush(color);
  for (int i = 0; i < size; ++i) {
    RECT row;
    const int half = size - 1 - i;  // i counts from the base towards the point
    switch (direction) {
      case VK_UP:
        row = {cx - half, cy + size / 2 - i, cx + half + 1, cy + size / 2 - i + 1};
        break;
      case VK_DOWN:
        row = {cx - half, cy - size / 2 + i, cx + half + 1, cy - size / 2 + i + 1};
        break;
      case VK_LEFT:
        row = {cx + size / 2 - i, cy - half, cx + size / 2 - i + 1, cy + half + 1};
        break;
      default:
        row = {cx - size / 2 + i, cy - half, cx - size / 2 + i + 1, cy + half + 1};
        break;
    }
    FillRect(hdc, &row, brush);
  }
  DeleteObject(brush);
}

// Each half is filled and gets a raised edge, or a sunken one while it is pressed and the cursor
// is still on it; a sunken arrow moves one pixel right and down. The arrow is drawn inside the
// rectangle that BF_ADJUST shrinks, in gray when the control is disabled.
void Paint(HWND hwnd, UpDownState* s, HDC hdc) {
  const bool horizontal = (user::WindowStyle(hwnd) & UDS_HORZ) != 0;
  const bool enabled = !(user::WindowStyle(hwnd) & WS_DISABLED);
  for (Part part : {kIncrement, kDecrement}) {
    RECT r = PartRect(hwnd, part);
    FillRect(hdc, &r, GetSysColorBrush(COLOR_3DFACE));
    const bool down = s->pressed == part && s->under_mouse == part;
    RECT edge = r;
    DrawEdge(hdc, &edge, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
    if (down) OffsetRect(&edge, 1, 1);
    const int direction =
        horizontal ? (part == kIncrement ? VK_RIGHT : VK_LEFT) : (part == kIncrement ? VK_UP : VK_DOWN);
    DrawArrow(hdc, edge, direction, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  }
}

// ---- the buddy -----------------------------------------------------------------

// The buddy's arrow keys step the up-down that owns it.
LRESULT BuddyKeys(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR ref) {
  // The reference data holds the up-down's handle. Up and down keys go to it only while it is
  // enabled, left and right stay with the buddy, and the buddy asks for arrow keys so dialog
  // navigation does not take them.
  HWND updown = reinterpret_cast<HWND>(ref);
  if ((message == WM_KEYDOWN || message == WM_KEYUP) && (wparam == VK_UP || wparam == VK_DOWN) &&
      IsWindow(updown) && IsWindowEnabled(updown))
    return SendMessageA(updown, message, wparam, lparam);
  if (message == WM_GETDLGCODE) return DefSubclassProc(hwnd, message, wparam, lparam) | DLGC_WANTARROWS;
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

void Detach(HWND hwnd, UpDownState* s) {
  // The subclass id is the up-down's handle, the same id Attach installs it with.
  if (s->buddy && IsWindow(s->buddy))
    RemoveWindowSubclass(s->buddy, BuddyKeys, reinterpret_cast<UINT_PTR>(hwnd));
  s->buddy = nullptr;
}

// Lays the up-down against the buddy's edge inside the buddy's old place.
void Align(HWND hwnd, HWND buddy) {
  const DWORD style = user::WindowStyle(hwnd);
  // Does nothing unless an alignment style is set. For a buddy 100 wide at x 10 and a control 16
  // wide, UDS_ALIGNRIGHT makes the buddy 84 wide at x 10 and puts the control at x 94, at the
  // buddy's height.
  if (!(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
  HWND parent = GetParent(hwnd);
  RECT b, me;
  GetWindowRect(buddy, &b);
  GetWindowRect(hwnd, &me);
  // Converts the buddy's screen rectangle to the parent's client coordinates, which MoveWindow
  // takes for child windows.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&b), 2);
  int width = me.right - me.left;
  // A control not yet sized takes the width of a vertical scroll bar; it is never made wider than
  // the buddy.
  if (width <= 0) width = GetSystemMetrics(SM_CXVSCROLL);
  width = std::min<int>(width, b.right - b.left);
  const int height = b.bottom - b.top;
  if (style & UDS_ALIGNRIGHT) {
    MoveWindow(buddy, b.left, b.top, b.right - b.left - width, height, TRUE);
    MoveWindow(hwnd, b.right - width, b.top, width, height, TRUE);
  } else {
    MoveWindow(buddy, b.left + width, b.top, b.right - b.left - width, height, TRUE);
    MoveWindow(hwnd, b.left, b.top, width, height, TRUE);
  }
}

HWND Attach(HWND hwnd, UpDownState* s, HWND buddy) {
  // Returns the previous buddy for UDM_SETBUDDY. A null or destroyed new buddy leaves the control
  // with none.
  HWND old = s->buddy;
  Detach(hwnd, s);
  if (!buddy || !IsWindow(buddy)) return old;
  s->buddy = buddy;
  if (user::WindowStyle(hwnd) & UDS_ARROWKEYS)
    SetWindowSubclass(buddy, BuddyKeys, reinterpret_cast<UINT_PTR>(hwnd), reinterpret_cast<DWORD_PTR>(hwnd));
  // Aligns first, then writes the current position into the new buddy.
  Align(hwnd, buddy);
  ShowInBuddy(hwnd, s);
  return old;
}

void SetPos(HWND hwnd, UpDownState* s, int pos) {
  // Clamps like the range messages; unlike Step it sends the parent neither UDN_DELTAPOS nor a
  // scroll message.
  s->pos = std::clamp(pos, Lowest(s), Highest(s));
  ShowInBuddy(hwnd, s);
}

// A press on an arrow steps once and starts the repeat timer.
void PressPart(HWND hwnd, UpDownState* s, LPARAM lparam) {
  if (user::WindowStyle(hwnd) & WS_DISABLED) return;
  const Part part = PartAt(hwnd, lparam);
  if (part == kNoPart) return;
  // Capture keeps mouse messages coming after the cursor leaves, so a release elsewhere still ends
  // the press. The first step is immediate, and repeats begin after kUpDownFirstDelayMs.
  SetCapture(hwnd);
  s->pressed = s->under_mouse = part;
  s->press_tick = GetTickCount();
  user::Redraw(hwnd);
  Step(hwnd, s, part, true);
  SetTimer(hwnd, user::kUpDownRepeatTimer, user::kUpDownFirstDelayMs, nullptr);
}

void FollowMouse(HWND hwnd, UpDownState* s, LPARAM lparam) {
  // Only tracks the arrow under the cursor during a press; repainting on a change raises the arrow
  // when the cursor leaves and sinks it again on return.
  if (s->pressed == kNoPart) return;
  const Part part = PartAt(hwnd, lparam);
  if (part != s->under_mouse) {
    s->under_mouse = part;
    user::Redraw(hwnd);
  }
}

void RepeatStep(HWND hwnd, UpDownState* s) {
  // A tick after the press has ended stops the timer.
  if (s->pressed == kNoPart) {
    KillTimer(hwnd, user::kUpDownRepeatTimer);
    return;
  }
  // The button repeats only while the mouse is on it, as a held push button would.
  if (s->under_mouse == s->pressed) Step(hwnd, s, s->pressed, true);
  // Re-arming on every tick moves from the longer first delay to kUpDownRepeatMs. The timer keeps
  // running while the cursor is away, so stepping resumes when it returns.
  SetTimer(hwnd, user::kUpDownRepeatTimer, user::kUpDownRepeatMs, nullptr);
}

// The arrow keys step as the arrows do; their release ends the scroll.
LRESULT StepByKey(HWND hwnd, UpDownState* s, UINT message, WPARAM wparam, LPARAM lparam) {
  const bool horizontal = (user::WindowStyle(hwnd) & UDS_HORZ) != 0;
  Part part = kNoPart;
  // Up and down always step; right and left step only in horizontal controls.
  if (wparam == VK_UP || (horizontal && wparam == VK_RIGHT)) part = kIncrement;
  if (wparam == VK_DOWN || (horizontal && wparam == VK_LEFT)) part = kDecrement;
  if (part == kNoPart || (user::WindowStyle(hwnd) & WS_DISABLED))
    return DefWindowProcA(hwnd, message, wparam, lparam);
  // Key-up only ends the scroll and does not touch a mouse press.
  if (message == WM_KEYDOWN)
    Step(hwnd, s, part, false);
  else
    Notify(hwnd, SB_ENDSCROLL, s->pos);
  return 0;
}

LRESULT UpDownProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* s = user::StateForMessage<UpDownState>(hwnd, message);
  // Messages that come before the state exists go to DefWindowProcA.
  if (!s) return DefWindowProcA(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_CREATE:
      // UDS_AUTOBUDDY takes the window before this one in z-order as the buddy.
      if (user::WindowStyle(hwnd) & UDS_AUTOBUDDY) Attach(hwnd, s, GetWindow(hwnd, GW_HWNDPREV));
      return 0;
    case WM_DESTROY:
      // The buddy's subclass is removed at WM_DESTROY, before the state is handed to DetachState
      // at WM_NCDESTROY.
      Detach(hwnd, s);
      return 0;
    case WM_NCDESTROY:
      return user::DetachState(hwnd, s, message, wparam, lparam);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_ERASEBKGND:
      // Reports the background as erased, since Paint fills both halves completely.
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return user::PaintMessage(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, s, hdc); });
    case WM_ENABLE:
      // Disabling the control ends any press in progress.
      if (!wparam) EndPress(hwnd, s);
      user::Redraw(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
    // Double clicks count as presses, so clicking quickly steps on every click (the class has
    // CS_DBLCLKS).
    case WM_LBUTTONDBLCLK:
      PressPart(hwnd, s, lparam);
      return 0;
    case WM_MOUSEMOVE:
      FollowMouse(hwnd, s, lparam);
      return 0;
    case WM_LBUTTONUP:
      EndPress(hwnd, s);
      return 0;
    case WM_CAPTURECHANGED:
      // lparam is the window gaining capture; the press ends only when another window takes it.
      if (reinterpret_cast<HWND>(lparam) != hwnd) EndPress(hwnd, s);
      return 0;
    case WM_TIMER:
      if (wparam != user::kUpDownRepeatTimer) return DefWindowProcA(hwnd, message, wparam, lparam);
      RepeatStep(hwnd, s);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      return StepByKey(hwnd, s, message, wparam, lparam);
    case UDM_SETRANGE:
      // The 16-bit form has the upper limit in the low word and the lower limit in the high word,
      // each sign-extended; MAKELONG(100, 0) sets 0..100. The position is clamped into the new
      // range.
      s->high = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lparam)));
      s->low = static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lparam)));
      s->pos = std::clamp(s->pos, Lowest(s), Highest(s));
      return 0;
    case UDM_GETRANGE:
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(s->high), static_cast<WORD>(s->low)));
    case UDM_SETRANGE32:
      // The 32-bit form takes the lower limit in wparam and the upper limit in lparam.
      s->low = static_cast<int>(wparam);
      s->high = static_cast<int>(lparam);
      s->pos = std::clamp(s->pos, Lowest(s), Highest(s));
      return 0;
    case UDM_GETRANGE32:
      if (wparam) *reinterpret_cast<int*>(wparam) = s->low;
      if (lparam) *reinterpret_cast<int*>(lparam) = s->high;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      // Both forms return the previous position; UDM_SETPOS takes a signed 16-bit value from the
      // low word.
      const int old = s->pos;
      SetPos(hwnd, s,
             message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lparam)))
                                   : static_cast<int>(lparam));
      return old;
    }
    case UDM_GETPOS: {
      const bool ok = ReadBuddy(hwnd, s);
      // The high word is nonzero when the buddy's text failed to parse; the position is cut to 16
      // bits.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(s->pos), ok ? 0 : 1));
    }
    case UDM_GETPOS32: {
      const bool ok = ReadBuddy(hwnd, s);
      // The error flag is TRUE exactly when the buddy's text failed to parse.
      if (lparam) *reinterpret_cast<BOOL*>(lparam) = ok ? FALSE : TRUE;
      return s->pos;
    }
    case UDM_SETBUDDY:
      return reinterpret_cast<LRESULT>(Attach(hwnd, s, reinterpret_cast<HWND>(wparam)));
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(s->buddy);
    case UDM_SETBASE: {
      // Only bases 10 and 16 are accepted; any other value returns 0 and changes nothing.
      if (wparam != 10 && wparam != 16) return 0;
      const int old = s->base;
      s->base = static_cast<int>(wparam);
      ShowInBuddy(hwnd, s);
      return old;
    }
    case UDM_GETBASE:
      return s->base;
    case UDM_SETACCEL: {
      const auto* accels = reinterpret_cast<const UDACCEL*>(lparam);
      // wparam is the entry count; a null array or a zero count is refused, so the table cannot be
      // emptied this way.
      if (!accels || wparam == 0) return FALSE;
      s->accels.assign(accels, accels + wparam);
      return TRUE;
    }
    case UDM_GETACCEL: {
      auto* out = reinterpret_cast<UDACCEL*>(lparam);
      if (out)
        for (size_t i = 0; i < std::min<size_t>(wparam, s->accels.size()); ++i) out[i] = s->accels[i];
      return static_cast<LRESULT>(s->accels.size());
    }
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

}  // namespace
}  // namespace up_down

namespace user {

bool RegisterUpDownClass() {
  // Registers the class as global, redrawn on every resize and receiving double clicks.
  return RegisterControlClass(UPDOWN_CLASSA, up_down::UpDownProc,
                              CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS | CS_GLOBALCLASS);
}

}  // namespace user

}  // namespace plat
