/*
 * A date picker control and the popup month calendar it drops down. The picker keeps the date and
 * draws it beside a drop button; a click on the button, or F4, shows the calendar below the picker
 * and gives it the mouse capture, so clicks go to the calendar until the drop ends. The calendar
 * reads the picker's date and font through its picker handle, steps months from its title row, and
 * on a day click closes up and sets the date, which sends DTN_DATETIMECHANGE. Losing focus, being
 * disabled, Escape, Enter, a click outside or capture taken elsewhere all end the drop through
 * CloseUp.
 */
#include "platform/user/DateTimePick.h"

#include <cstdio>
#include <string>

#include "platform/gdi/Colors.h"
#include "platform/gdi/Text.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"

namespace plat {

namespace date_time_pick {
namespace {

// Registered together with the picker's class.
constexpr const char* kCalendarClass = "SysDateTimePickCalendar";
// Six week rows fit any month under a title row.
constexpr int kColumns = 7, kRows = 6;

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// Every fourth year is leap except centuries not divisible by 400: 1900 is not, 2000 is.
bool Leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && Leap(year) ? 29 : days[month - 1];
}

// 0 = Sunday.
int DayOfWeek(int year, int month, int day) {
  // January and February count as months of the previous year so its leap day falls before them.
  // For year 2000, month 1, day 1 the year becomes 1999 and 1999 + 499 - 19 + 4 + 0 + 1 = 2484
  // leaves 6, a Saturday.
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + t[month - 1] + day) % 7;
}

bool Valid(const SYSTEMTIME& t) {
  // Years 1601 to 9999 only; the day of week and time fields are not checked.
  return t.wYear >= 1601 && t.wYear <= 9999 && t.wMonth >= 1 && t.wMonth <= 12 && t.wDay >= 1 &&
         t.wDay <= DaysIn(t.wYear, t.wMonth);
}

struct PickerState {
  // Set from the local time at WM_CREATE and afterwards only through SetDate, which also fills its
  // day of week.
  SYSTEMTIME date;
  HFONT font = nullptr;
  bool focused = false;
  // Kept while the picker lives; shown while dropped down.
  HWND calendar = nullptr;
  bool dropped = false;
};

struct CalendarState {
  HWND picker = nullptr;
  // May differ from the picker's month while the user browses.
  int year = 0, month = 0;  // the month shown
};

// The drop button is a full-height strip as wide as a vertical scroll bar, on the right, or on the
// left with WS_EX_LEFTSCROLLBAR.
RECT ButtonRect(HWND hwnd) {
  RECT client;
  GetClientRect(hwnd, &client);
  const int a = GetSystemMetrics(SM_CXVSCROLL);
  if (GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) return RECT{0, 0, a, client.bottom};
  return RECT{client.right - a, 0, client.right, client.bottom};
}

std::string DateText(HWND hwnd, const SYSTEMTIME& t) {
  char text[64];
  // The long form gives day, month name and year; the short form zero-pads year-month-day, so
  // month 3, day 5 ends in "-03-05".
  if (user::WindowStyle(hwnd) & DTS_LONGDATEFORMAT)
    std::snprintf(text, sizeof text, "%d %s %d", t.wDay, kMonths[t.wMonth - 1], t.wYear);
  else
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
  return text;
}

void PaintPicker(HWND hwnd, PickerState* s, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  const bool disabled = (user::WindowStyle(hwnd) & WS_DISABLED) != 0;
  // A disabled picker asks its parent for static colours, an enabled one for edit colours.
  FillRect(hdc, &client, user::ControlColors(hwnd, hdc, disabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT));
  RECT button = ButtonRect(hwnd);
  RECT text = client;
  // A button at x = 0 is on the left, so the text starts after it; otherwise the text stops before
  // it, two pixels clear either way.
  if (button.left == 0)
    text.left = button.right + 2;
  else
    text.right = button.left - 2;
  text.left += 2;
  HGDIOBJ old_font = SelectObject(hdc, user::ControlFont(s->font));
  const int old_mode = SetBkMode(hdc, TRANSPARENT);
  const COLORREF old_colour = SetTextColor(hdc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
  const std::string label = DateText(hwnd, s->date);
  DrawTextA(hdc, label.c_str(), static_cast<int>(label.size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  SetTextColor(hdc, old_colour);
  SetBkMode(hdc, old_mode);
  SelectObject(hdc, old_font);
  // The focus rectangle is left out while the calendar is shown.
  if (s->focused && !s->dropped) DrawFocusRect(hdc, &text);
  FillRect(hdc, &button, GetSysColorBrush(COLOR_3DFACE));
  RECT edge = button;
  // A dropped button looks pressed: a flat shadow frame instead of a raised edge.
  if (s->dropped)
    FrameRect(hdc, &edge, GetSysColorBrush(COLOR_3DSHADOW));
  else
    DrawEdge(hdc, &edge, EDGE_RAISED, BF_RECT);
  const int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 1;
  const COLORREF arrow = GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  // The arrow is four pixel rows, 7, 5, 3 and 1 wide, centred one pixel above the button's middle.
  for (int i = 0; i < 4; ++i)
    for (int x = cx - 3 + i; x <= cx + 3 - i; ++x) SetPixelV(hdc, x, cy + i, arrow);
}

void Notify(HWND hwnd, UINT code) {
  NMHDR header{};
  user::SendNotify(hwnd, code, &header);
}

// dropped is cleared first, so the calendar's WM_CAPTURECHANGED from ReleaseCapture, which calls
// CloseUp again, returns at once. The parent may destroy the picker while handling DTN_CLOSEUP,
// hence the IsWindow check before repainting.
void CloseUp(HWND hwnd, PickerState* s) {
  if (!s->dropped) return;
  s->dropped = false;
  if (GetCapture() == s->calendar) ReleaseCapture();
  ShowWindow(s->calendar, SW_HIDE);
  Notify(hwnd, DTN_CLOSEUP);
  if (IsWindow(hwnd)) user::Redraw(hwnd);
}

void SetDate(HWND hwnd, PickerState* s, const SYSTEMTIME& t, bool notify) {
  // Only year, month and day count: a change in the time fields alone sends no notification.
  const bool same = t.wYear == s->date.wYear && t.wMonth == s->date.wMonth && t.wDay == s->date.wDay;
  s->date = t;
  s->date.wDayOfWeek = static_cast<WORD>(DayOfWeek(t.wYear, t.wMonth, t.wDay));
  user::Redraw(hwnd);
  // The picker repaints in every case but notifies only on a real change when asked:
  // DTM_SETSYSTEMTIME passes false, a calendar click true.
  if (same || !notify) return;
  NMDATETIMECHANGE change{};
  change.dwFlags = static_cast<DWORD>(GDT_VALID);
  change.st = s->date;
  user::SendNotify(hwnd, DTN_DATETIMECHANGE, &change.nmhdr);
}

SIZE CalendarSize() {
  // Seven cells wide and seven high (title plus six weeks), with two extra pixels each way for the
  // border.
  return SIZE{kColumns * user::kCalendarCellWidth + 2, (kRows + 1) * user::kCalendarCellHeight + 2};
}

void DropDown(HWND hwnd, PickerState* s) {
  if (s->dropped || !s->calendar) return;
  Notify(hwnd, DTN_DROPDOWN);
  // The parent may destroy the picker while handling DTN_DROPDOWN.
  if (!IsWindow(hwnd)) return;
  auto* c = user::StateOf<CalendarState>(s->calendar);
  // The calendar opens on the picker's month.
  c->year = s->date.wYear;
  c->month = s->date.wMonth;
  RECT window;
  GetWindowRect(hwnd, &window);
  const SIZE size = CalendarSize();
  // Placed just below the picker's window, left edges aligned, in screen coordinates, and shown
  // without taking activation.
  SetWindowPos(s->calendar, HWND_TOPMOST, window.left, window.bottom, size.cx, size.cy,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  s->dropped = true;
  // With the capture, clicks outside the calendar still reach it and close the drop.
  SetCapture(s->calendar);
  user::Redraw(hwnd);
}

LRESULT PickerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* s = user::StateForMessage<PickerState>(hwnd, message);
  // Messages that come before the state exists go to the default procedure.
  if (!s) return DefWindowProcA(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_CREATE: {
      GetLocalTime(&s->date);
      // The calendar is a popup owned by the picker and made once here; creation fails with -1
      // when it cannot be made.
      s->calendar =
          CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kCalendarClass, "", WS_POPUP | WS_BORDER, 0, 0,
                          CalendarSize().cx, CalendarSize().cy, hwnd, nullptr, nullptr, nullptr);
      if (s->calendar) user::StateOf<CalendarState>(s->calendar)->picker = hwnd;
      return s->calendar ? 0 : -1;
    }
    case WM_NCDESTROY: {
      // The handle is taken out of the state before the popup is destroyed.
      HWND calendar = s->calendar;
      s->calendar = nullptr;
      if (calendar) DestroyWindow(calendar);
      return user::DetachState(hwnd, s, message, wparam, lparam);
    }
    case WM_ERASEBKGND:
      // PaintPicker fills the whole client area, so nothing is erased first.
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return user::PaintMessage(hwnd, message, wparam, [&](HDC hdc) { PaintPicker(hwnd, s, hdc); });
    case WM_SETFONT:
    case WM_GETFONT:
      return user::FontMessage(hwnd, message, wparam, lparam, &s->font);
    case WM_GETDLGCODE:
      // Only arrow keys are asked for, so Tab and Enter stay with the dialog.
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s->focused = message == WM_SETFOCUS;
      // Losing focus ends the drop.
      if (!s->focused) CloseUp(hwnd, s);
      user::Redraw(hwnd);
      return 0;
    case WM_ENABLE:
      if (!wparam) CloseUp(hwnd, s);
      user::Redraw(hwnd);
      return 0;
    case WM_LBUTTONDOWN: {
      // While dropped any click closes; otherwise only a click on the button opens the calendar.
      SetFocus(hwnd);
      const RECT button = ButtonRect(hwnd);
      if (s->dropped)
        CloseUp(hwnd, s);
      else if (PtInRect(&button, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}))
        DropDown(hwnd, s);
      return 0;
    }
    case WM_KEYDOWN:
      // F4 toggles the drop; Escape and Enter only close it; no key edits the date.
      if (wparam == VK_F4) {
        if (s->dropped)
          CloseUp(hwnd, s);
        else
          DropDown(hwnd, s);
      } else if (wparam == VK_ESCAPE || wparam == VK_RETURN) {
        CloseUp(hwnd, s);
      }
      return 0;
    case DTM_GETSYSTEMTIME:
      // A null buffer gives GDT_ERROR.
      if (!lparam) return GDT_ERROR;
      *reinterpret_cast<SYSTEMTIME*>(lparam) = s->date;
      return GDT_VALID;
    case DTM_SETSYSTEMTIME: {
      const auto* t = reinterpret_cast<const SYSTEMTIME*>(lparam);
      // Only GDT_VALID with a valid date is taken, and it is set without a change notification.
      if (static_cast<LRESULT>(wparam) != GDT_VALID || !t || !Valid(*t)) return FALSE;
      SetDate(hwnd, s, *t, false);
      return TRUE;
    }
    case DTM_GETMONTHCAL:
      // The calendar's handle only while it is shown.
      return s->dropped ? reinterpret_cast<LRESULT>(s->calendar) : 0;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

// ---- the dropped calendar ------------------------------------------------------

RECT CellRect(int row, int column) {
  // Grid row 0 sits under the title row, so cell (0, 0) spans y from h to 2h.
  const int w = user::kCalendarCellWidth, h = user::kCalendarCellHeight;
  return RECT{column * w, (row + 1) * h, (column + 1) * w, (row + 2) * h};
}

// The day of the shown month in a cell, or 0.
int DayAt(const CalendarState* c, int row, int column) {
  // For a month starting on Wednesday (3), row 0 column 3 gives day 1, column 0 gives -2, and row
  // 5 column 6 gives 39; the last two fall outside the month and give 0.
  const int day = row * kColumns + column - DayOfWeek(c->year, c->month, 1) + 1;
  return day >= 1 && day <= DaysIn(c->year, c->month) ? day : 0;
}

void PaintCalendar(HWND hwnd, CalendarState* c, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(hdc, &client, GetSysColorBrush(COLOR_WINDOW));
  // Without the picker's state the default font is used and no day is highlighted.
  auto* picker = user::StateOf<PickerState>(c->picker);
  HGDIOBJ old_font = SelectObject(hdc, user::ControlFont(picker ? picker->font : nullptr));
  const int old_mode = SetBkMode(hdc, TRANSPARENT);
  const int h = user::kCalendarCellHeight;
  char title[48];
  std::snprintf(title, sizeof title, "<   %s %d   >", kMonths[c->month - 1], c->year);
  RECT top{0, 0, client.right, h};
  FillRect(hdc, &top, GetSysColorBrush(COLOR_3DFACE));
  DrawTextA(hdc, title, -1, &top, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const int day = DayAt(c, row, column);
      if (!day) continue;
      RECT cell = CellRect(row, column);
      // A day is highlighted only when the shown month is the picker's month.
      const bool chosen = picker && picker->date.wYear == c->year && picker->date.wMonth == c->month &&
                          picker->date.wDay == day;
      if (chosen) FillRect(hdc, &cell, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(hdc, GetSysColor(chosen ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      const std::string number = std::to_string(day);
      DrawTextA(hdc, number.c_str(), -1, &cell, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    }
  }
  SetBkMode(hdc, old_mode);
  SelectObject(hdc, old_font);
}

void StepMonth(CalendarState* c, int by) {
  // Year and month fold into one month count so a step can cross years: year 1999, month 12 plus
  // one gives 24000, that is year 2000, month 1.
  int index = c->year * 12 + (c->month - 1) + by;
  // Steps before January 1601 or after December 9999 are ignored, the same range Valid accepts.
  if (index < 1601 * 12 || index > 9999 * 12 + 11) return;
  c->year = index / 12;
  c->month = index % 12 + 1;
}

void CalendarClick(HWND hwnd, CalendarState* c, POINT p) {
  HWND picker = c->picker;
  auto* s = user::StateOf<PickerState>(picker);
  if (!s) return;
  RECT client;
  GetClientRect(hwnd, &client);
  // Under the capture, a click outside the calendar arrives as a point outside its client area and
  // ends the drop.
  if (!PtInRect(&client, p)) {
    CloseUp(picker, s);
    return;
  }
  // The title row splits into thirds: the left third steps back a month, the right third forward,
  // and the middle only repaints.
  if (p.y < user::kCalendarCellHeight) {
    if (p.x < client.right / 3) StepMonth(c, -1);
    if (p.x >= client.right * 2 / 3) StepMonth(c, 1);
    user::Redraw(hwnd);
    return;
  }
  // The row and column checks drop points in the strip past the last cell.
  const int row = p.y / user::kCalendarCellHeight - 1, column = p.x / user::kCalendarCellWidth;
  const int day = row < kRows && column < kColumns ? DayAt(c, row, column) : 0;
  if (!day) return;
  // The picker's time fields are kept; only the date changes.
  SYSTEMTIME t = s->date;
  t.wYear = static_cast<WORD>(c->year);
  t.wMonth = static_cast<WORD>(c->month);
  t.wDay = static_cast<WORD>(day);
  // The drop closes before the date is set, so DTN_CLOSEUP comes before DTN_DATETIMECHANGE; the
  // parent may destroy the picker in between.
  CloseUp(picker, s);
  if (IsWindow(picker)) SetDate(picker, s, t, true);
}

LRESULT CalendarProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* c = user::StateForMessage<CalendarState>(hwnd, message);
  if (!c) return DefWindowProcA(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_NCDESTROY:
      return user::DetachState(hwnd, c, message, wparam, lparam);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return user::PaintMessage(hwnd, message, wparam, [&](HDC hdc) { PaintCalendar(hwnd, c, hdc); });
    case WM_MOUSEACTIVATE:
      // Clicks do not activate the popup, so the picker keeps focus and its WM_KILLFOCUS does not
      // end the drop.
      return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
      CalendarClick(hwnd, c, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      return 0;
    case WM_CAPTURECHANGED:
      // Capture taken elsewhere ends the drop.
      if (reinterpret_cast<HWND>(lparam) != hwnd)
        if (auto* s = user::StateOf<PickerState>(c->picker)) CloseUp(c->picker, s);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

}  // namespace
}  // namespace date_time_pick

namespace user {

bool RegisterDateTimePickClass() {
  // Registers both classes; the picker repaints whole when resized.
  return RegisterControlClass(DATETIMEPICK_CLASSA, date_time_pick::PickerProc,
                              CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS) &&
         RegisterControlClass(date_time_pick::kCalendarClass, date_time_pick::CalendarProc, CS_GLOBALCLASS);
}

}  // namespace user

}  // namespace plat
