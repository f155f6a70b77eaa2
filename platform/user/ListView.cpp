/*
 * Implements a report-style list control as a window procedure. A per-window ListViewState holds
 * the rows (column texts, image index, param, state bits, indent) and a child header control that
 * owns the columns. ListViewProc handles creation, painting, focus, scrolling and mouse and
 * keyboard input, and passes everything else to ListViewMessage for the LVM_ requests. Geometry is
 * computed on demand from the header height, the font's row height and the top index, so item
 * rects, hit tests and painting agree through RowTop and ColumnRect. Each state change goes
 * through SetState, which asks the parent with LVN_ITEMCHANGING, keeps the focus on one row (and
 * the selection on one row in single-selection views), then sends LVN_ITEMCHANGED.
 */
#include "platform/user/ListView.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Colors.h"
#include "platform/gdi/Text.h"
#include "platform/user/Cursor.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Header.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/user/ScrollBar.h"

namespace plat {

namespace list_view {
namespace {

// Marks a color that was never set; painting and the getters replace it with a system color,
// except text_back, which is returned as stored.
constexpr COLORREF kDefault = 0xFF000000;  // CLR_DEFAULT
// Pixels reserved at the left of column 0 when a small image list is set; RowHeight also keeps
// rows at least one pixel taller than this.
constexpr int kSmallIcon = 16;
// Paint shrinks each cell by half of this on each side, and AutoWidth adds twice this to the
// widest text.
constexpr int kCellMargin = 6;
constexpr int kHeaderId = 0;

// texts[c] is the text of column c and starts with one empty label, so texts[0] always exists;
// SortedPlace and FindItem read it without a size check, and OnDeleteColumn never erases it.
struct Row {
  std::vector<std::string> texts{std::string()};
  // -1 until LVIF_IMAGE sets an index.
  int image = -1;
  LPARAM param = 0;
  // LVIS_ bits; after insertion they change only through SetState.
  UINT state = 0;
  int indent = 0;
};

struct ListViewState {
  HWND header = nullptr;
  std::vector<Row> rows;
  // Index of the first visible row; UpdateScroll clamps it to 0..count-per_page.
  int top = 0;
  // -1 when unset; OnInsertItem and DeleteRow shift it so it stays on the same row.
  int mark = -1;  // where Shift selections start
  COLORREF back = kDefault, text = kDefault, text_back = kDefault;
  DWORD ex_style = 0;
  // Indexed by LVSIL_ value; only whether the small list is set affects layout.
  HIMAGELIST images[3] = {};
  HFONT font = nullptr;
  // Mirrors WM_SETFOCUS/WM_KILLFOCUS and picks highlight colors and whether the focus rectangle is
  // drawn.
  bool focused = false;
};

int Count(const ListViewState* s) { return static_cast<int>(s->rows.size()); }
bool Valid(const ListViewState* s, int i) { return i >= 0 && i < Count(s); }

// Font line height plus 4, with a floor of 17 so a 16-pixel icon fits: a 13-pixel font gives 17
// and a 15-pixel font gives 19.
int RowHeight(const ListViewState* s) { return std::max(user::FontLineHeight(s->font) + 4, kSmallIcon + 1); }

// Zero without a visible header (for example with LVS_NOCOLUMNHEADER), so the rows then start at
// the top of the client area.
int HeaderHeight(const ListViewState* s) {
  if (!s->header || !IsWindowVisible(s->header)) return 0;
  RECT r;
  GetWindowRect(s->header, &r);
  return r.bottom - r.top;
}

// Counts whole rows below the header: client 200, header 20, rows 18 gives 180/18 = 10. It is at
// least 1 so paging and scrolling always move.
int PerPage(HWND hwnd, const ListViewState* s) {
  RECT client;
  GetClientRect(hwnd, &client);
  return std::max(1, (client.bottom - HeaderHeight(s)) / RowHeight(s));
}

// Zero without a header; callers use max(1, Columns) so a view with no columns is painted and
// hit-tested as one column.
int Columns(const ListViewState* s) {
  return s->header ? static_cast<int>(SendMessageA(s->header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

// The column's extent across the view; column 0 spans the view when there are no columns.
RECT ColumnRect(HWND hwnd, const ListViewState* s, int column) {
  RECT r{};
  if (!s->header ||
      !SendMessageA(s->header, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&r))) {
    // When the header has no such item, column 0 spans the whole client width and any later column
    // is an empty strip at the right edge, so loops over columns find nothing there.
    GetClientRect(hwnd, &r);
    if (column > 0) r.left = r.right;
  }
  return r;
}

// The right edge of the widest-reaching column, where rows end; full-row bounds and the hit test's
// right cutoff use it.
int RowsRight(HWND hwnd, const ListViewState* s) {
  int right = 0;
  for (int c = 0; c < std::max(1, Columns(s)); ++c)
    right = std::max<int>(right, ColumnRect(hwnd, s, c).right);
  return right;
}

// Rows above top get negative y: header 20, rows 18, top 5, item 7 gives 20 + 2*18 = 56.
int RowTop(const ListViewState* s, int i) { return HeaderHeight(s) + (i - s->top) * RowHeight(s); }

// LVIR_ICON is the first 16 pixels of column 0 when a small image list is set (otherwise empty),
// LVIR_LABEL the rest of column 0, and LVIR_SELECTBOUNDS column 0 unless full-row select is on;
// LVIR_BOUNDS and any other code run from x=0 to RowsRight.
RECT ItemRect(HWND hwnd, const ListViewState* s, int i, int code) {
  const int y = RowTop(s, i);
  const int h = RowHeight(s);
  const RECT first = ColumnRect(hwnd, s, 0);
  const int icon = s->images[LVSIL_SMALL] ? kSmallIcon : 0;
  switch (code) {
    case LVIR_ICON:
      return RECT{first.left, y, first.left + icon, y + h};
    case LVIR_LABEL:
      return RECT{first.left + icon, y, first.right, y + h};
    case LVIR_SELECTBOUNDS:
      if (!(s->ex_style & LVS_EX_FULLROWSELECT)) return RECT{first.left, y, first.right, y + h};
      [[fallthrough]];
    default:
      return RECT{0, y, RowsRight(hwnd, s), y + h};
  }
}

// Passes FALSE for erase because Paint fills the background itself and WM_ERASEBKGND is answered
// with 1.
void Invalidate(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

void UpdateScroll(HWND hwnd, ListViewState* s) {
  const int per_page = PerPage(hwnd, s);
  // Runs even with LVS_NOSCROLL so top stays valid: 25 rows at 10 per page limit top to 0..15.
  s->top = std::clamp(s->top, 0, std::max(0, Count(s) - per_page));
  if (user::WindowStyle(hwnd) & LVS_NOSCROLL) return;
  SCROLLINFO info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  info.nMin = 0;
  // With nMax = count-1 and nPage = per_page the thumb can reach count-per_page, the same limit as
  // the clamp above.
  info.nMax = std::max(0, Count(s) - 1);
  info.nPage = static_cast<UINT>(per_page);
  info.nPos = s->top;
  SetScrollInfo(hwnd, SB_VERT, &info, TRUE);
}

// Accepts any requested top and lets UpdateScroll clamp it; it repaints only when the clamped top
// differs, so scrolling past either end draws nothing.
void ScrollTo(HWND hwnd, ListViewState* s, int top) {
  const int old = s->top;
  s->top = top;
  UpdateScroll(hwnd, s);
  if (s->top != old) Invalidate(hwnd);
}

// Scrolls as little as possible: an item above becomes the top row and one below becomes the
// bottom row, so top 0, 10 per page, item 14 gives top 5.
void EnsureVisible(HWND hwnd, ListViewState* s, int i) {
  if (!Valid(s, i)) return;
  const int per_page = PerPage(hwnd, s);
  if (i < s->top)
    ScrollTo(hwnd, s, i);
  else if (i >= s->top + per_page)
    ScrollTo(hwnd, s, i - per_page + 1);
}

// HDM_LAYOUT fills pos with the header's place and its height for the current font; moving the
// header changes HeaderHeight, so callers follow this with UpdateScroll.
void LayoutHeader(HWND hwnd, ListViewState* s) {
  if (!s->header) return;
  RECT client;
  GetClientRect(hwnd, &client);
  WINDOWPOS pos;
  HDLAYOUT layout{&client, &pos};
  SendMessageA(s->header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
  SetWindowPos(s->header, nullptr, pos.x, pos.y, pos.cx, pos.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Base notification for row i; lParam is filled only for a valid row, so callers may pass -1.
NMLISTVIEW Notice(const ListViewState* s, int i) {
  NMLISTVIEW nm;
  nm.iItem = i;
  if (Valid(s, i)) nm.lParam = s->rows[static_cast<size_t>(i)].param;
  return nm;
}

// Changes one item's state bits, asking the parent first; false when refused.
bool SetState(HWND hwnd, ListViewState* s, int i, UINT state, UINT mask) {
  Row& row = s->rows[static_cast<size_t>(i)];
  const UINT old = row.state;
  const UINT wanted = (old & ~mask) | (state & mask);
  if (wanted == old) return true;
  NMLISTVIEW nm = Notice(s, i);
  nm.uChanged = LVIF_STATE;
  nm.uOldState = old;
  nm.uNewState = wanted;
  if (user::SendNotify(hwnd, LVN_ITEMCHANGING, &nm.hdr)) return false;
  // One item has the focus; one is selected in a single-selection view.
  const UINT gained = wanted & ~old;
  for (int j = 0; j < Count(s); ++j) {
    if (j == i) continue;
    if ((gained & LVIS_FOCUSED) && (s->rows[static_cast<size_t>(j)].state & LVIS_FOCUSED))
      SetState(hwnd, s, j, 0, LVIS_FOCUSED);
    if ((gained & LVIS_SELECTED) && (user::WindowStyle(hwnd) & LVS_SINGLESEL) &&
        (s->rows[static_cast<size_t>(j)].state & LVIS_SELECTED))
      SetState(hwnd, s, j, 0, LVIS_SELECTED);
  }
  // Stored only after the other rows are cleared, so their notices still see this row's old state;
  // the notice is rebuilt so it carries the row's current param.
  s->rows[static_cast<size_t>(i)].state = wanted;
  Invalidate(hwnd);
  nm = Notice(s, i);
  nm.uChanged = LVIF_STATE;
  nm.uOldState = old;
  nm.uNewState = wanted;
  user::SendNotify(hwnd, LVN_ITEMCHANGED, &nm.hdr);
  return true;
}

// First focused row or -1; SetState keeps at most one row focused.
int FocusedItem(const ListViewState* s) {
  for (int i = 0; i < Count(s); ++i)
    if (s->rows[static_cast<size_t>(i)].state & LVIS_FOCUSED) return i;
  return -1;
}

// Selects exactly the items from `first` to `last`, then focuses `focus`.
void SelectRange(HWND hwnd, ListViewState* s, int first, int last, int focus) {
  // The ends may come in either order, so mark 8 and a click on 3 select 3..8.
  if (first > last) std::swap(first, last);
  // Rows outside the range are cleared first, so single-selection views never have to clear a row
  // the range then selects again.
  for (int j = 0; j < Count(s); ++j)
    if ((j < first || j > last) && (s->rows[static_cast<size_t>(j)].state & LVIS_SELECTED))
      SetState(hwnd, s, j, 0, LVIS_SELECTED);
  // The focused item gains both states in one change, as one notice.
  for (int j = first; j <= last; ++j) {
    // The focused row gains both states in one SetState call, so the parent sees one change
    // notice.
    const UINT bits = LVIS_SELECTED | (j == focus ? LVIS_FOCUSED : 0);
    SetState(hwnd, s, j, bits, bits);
  }
  // A focus outside the range only gains the focus.
  if (Valid(s, focus) && (focus < first || focus > last))
    SetState(hwnd, s, focus, LVIS_FOCUSED, LVIS_FOCUSED);
}

// Sets flags and subitem and returns the row or -1. Points above the header, below or beside the
// client area get edge flags and -1. The row is computed from y: header 20, rows 18, top 3, y 60
// gives 3 + 40/18 = 5. A row past the end or x beyond the last column gives LVHT_NOWHERE.
int HitTest(HWND hwnd, const ListViewState* s, POINT p, UINT* flags, int* subitem) {
  RECT client;
  GetClientRect(hwnd, &client);
  *flags = 0;
  *subitem = 0;
  if (p.y < HeaderHeight(s)) *flags |= LVHT_ABOVE;
  if (p.y >= client.bottom) *flags |= LVHT_BELOW;
  if (p.x < 0) *flags |= LVHT_TOLEFT;
  if (p.x >= client.right) *flags |= LVHT_TORIGHT;
  if (*flags) return -1;
  const int i = s->top + (p.y - HeaderHeight(s)) / RowHeight(s);
  const int right = RowsRight(hwnd, s);
  if (!Valid(s, i) || p.x >= right) {
    *flags = LVHT_NOWHERE;
    return -1;
  }
  for (int c = 0; c < std::max(1, Columns(s)); ++c) {
    const RECT col = ColumnRect(hwnd, s, c);
    // The column whose range holds x; with no match subitem stays 0.
    if (p.x >= col.left && p.x < col.right) *subitem = c;
  }
  const RECT icon = ItemRect(hwnd, s, i, LVIR_ICON);
  const RECT label = ItemRect(hwnd, s, i, LVIR_LABEL);
  // The icon area wins; the label, or anywhere in the row with full-row select, counts as the
  // label; the remaining parts of the row are LVHT_NOWHERE and return -1.
  if (PtInRect(&icon, p))
    *flags = LVHT_ONITEMICON;
  else if (PtInRect(&label, p) || (s->ex_style & LVS_EX_FULLROWSELECT))
    *flags = LVHT_ONITEMLABEL;
  else
    *flags = LVHT_NOWHERE;
  return *flags == LVHT_NOWHERE ? -1 : i;
}

// ---- painting ----------------------------------------------------------------

void FillColor(HDC hdc, const RECT& r, COLORREF color) {
  // A brush is created and deleted on every call, so no GDI object outlives the fill.
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(hdc, &r, brush);
  DeleteObject(brush);
}

// Fills the whole client area, then paints rows from top until one starts below the client bottom.
// The font and background mode are restored at the end.
void Paint(HWND hwnd, ListViewState* s, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  const COLORREF back = s->back == kDefault ? GetSysColor(COLOR_WINDOW) : s->back;
  FillColor(hdc, client, back);
  HGDIOBJ old_font = SelectObject(hdc, user::ControlFont(s->font));
  const int old_mode = SetBkMode(hdc, TRANSPARENT);
  // A selection shows only while focused or with LVS_SHOWSELALWAYS; unfocused, it is drawn in the
  // 3D face color.
  const bool show_selection = s->focused || (user::WindowStyle(hwnd) & LVS_SHOWSELALWAYS);
  const int columns = std::max(1, Columns(s));
  const int h = RowHeight(s);
  for (int i = s->top; i < Count(s) && RowTop(s, i) < client.bottom; ++i) {
    const Row& row = s->rows[static_cast<size_t>(i)];
    const RECT bounds = ItemRect(hwnd, s, i, LVIR_BOUNDS);
    const bool selected = (row.state & LVIS_SELECTED) && show_selection;
    // An owner-draw view hands the parent the whole row bounds and skips text, grid lines and
    // focus rectangle.
    if (user::WindowStyle(hwnd) & LVS_OWNERDRAWFIXED) {
      const UINT state =
          (selected ? ODS_SELECTED : 0) | ((row.state & LVIS_FOCUSED) && s->focused ? ODS_FOCUS : 0);
      user::SendDrawItem(hwnd, ODT_LISTVIEW, static_cast<UINT>(i), state, hdc, bounds,
                         static_cast<ULONG_PTR>(row.param));
      continue;
    }
    const RECT marked = ItemRect(hwnd, s, i, LVIR_SELECTBOUNDS);
    if (selected) FillColor(hdc, marked, GetSysColor(s->focused ? COLOR_HIGHLIGHT : COLOR_3DFACE));
    for (int c = 0; c < columns; ++c) {
      // Column 0 uses the label rect so text starts after the icon; every cell gets the row's top
      // and height.
      RECT cell = c == 0 ? ItemRect(hwnd, s, i, LVIR_LABEL) : ColumnRect(hwnd, s, c);
      cell.top = bounds.top;
      cell.bottom = bounds.top + h;
      // Cells other than column 0 take the selected text color only with full-row select.
      const bool cell_selected = selected && (c == 0 || (s->ex_style & LVS_EX_FULLROWSELECT));
      COLORREF color = s->text == kDefault ? GetSysColor(COLOR_WINDOWTEXT) : s->text;
      // The highlight text color is used only while focused; an unfocused selection keeps the
      // normal text color over the 3D face fill.
      if (cell_selected && s->focused) color = GetSysColor(COLOR_HIGHLIGHTTEXT);
      SetTextColor(hdc, color);
      // A column with no stored text draws as empty.
      const std::string& text =
          static_cast<size_t>(c) < row.texts.size() ? row.texts[static_cast<size_t>(c)] : "";
      int fmt = LVCFMT_LEFT;
      // Alignment comes from the header item's format; columns without a header item are drawn
      // left-aligned.
      if (s->header && c < Columns(s)) {
        HDITEMA item;
        item.mask = HDI_FORMAT;
        SendMessageA(s->header, HDM_GETITEMA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&item));
        fmt = item.fmt & HDF_JUSTIFYMASK;
      }
      // Indexed by the header justification: HDF_LEFT 0, HDF_RIGHT 1, HDF_CENTER 2.
      static constexpr UINT kAlign[3] = {DT_LEFT, DT_RIGHT, DT_CENTER};
      InflateRect(&cell, -kCellMargin / 2, 0);
      DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &cell,
                kAlign[fmt] | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    // Grid lines are a one-pixel bottom line across the row and a one-pixel line at the right edge
    // of each column.
    if (s->ex_style & LVS_EX_GRIDLINES) {
      RECT line{bounds.left, bounds.bottom - 1, bounds.right, bounds.bottom};
      FillRect(hdc, &line, GetSysColorBrush(COLOR_3DFACE));
      for (int c = 0; c < columns; ++c) {
        const RECT col = ColumnRect(hwnd, s, c);
        RECT v{col.right - 1, bounds.top, col.right, bounds.bottom};
        FillRect(hdc, &v, GetSysColorBrush(COLOR_3DFACE));
      }
    }
    // The focus rectangle surrounds the select bounds, so with full-row select it spans the row.
    if ((row.state & LVIS_FOCUSED) && s->focused) DrawFocusRect(hdc, &marked);
  }
  SetBkMode(hdc, old_mode);
  SelectObject(hdc, old_font);
}

// ---- input -------------------------------------------------------------------

bool ControlDown() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }
// The high bit of GetKeyState reports the key as held when the current input message was
// generated.
bool ShiftDown() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

// Accepts item -1, in which case lParam is not filled.
void NotifyActivate(HWND hwnd, ListViewState* s, UINT code, int item, POINT p) {
  NMITEMACTIVATE nm;
  nm.iItem = item;
  nm.ptAction = p;
  if (Valid(s, item)) nm.lParam = s->rows[static_cast<size_t>(item)].param;
  user::SendNotify(hwnd, code, &nm.hdr);
}

void ButtonDown(HWND hwnd, ListViewState* s, LPARAM lparam, bool right) {
  // Takes the focus first so the click's selection paints in focused colors and NM_SETFOCUS
  // reaches the parent before NM_CLICK.
  if (GetFocus() != hwnd) SetFocus(hwnd);
  const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  UINT flags = 0;
  int subitem = 0;
  const int i = HitTest(hwnd, s, p, &flags, &subitem);
  const bool single = (user::WindowStyle(hwnd) & LVS_SINGLESEL) != 0;
  // Ctrl or Shift clicks on empty space keep the selection.
  if (i < 0) {
    // A click on empty space clears the selection.
    if (!ControlDown() && !ShiftDown())
      for (int j = 0; j < Count(s); ++j) SetState(hwnd, s, j, 0, LVIS_SELECTED);
  } else if (right) {
    // A right click on a selected row keeps the whole selection for a context menu; on an
    // unselected row it selects only that row.
    if (!(s->rows[static_cast<size_t>(i)].state & LVIS_SELECTED)) SelectRange(hwnd, s, i, i, i);
  } else if (ControlDown() && !single) {
    // Ctrl toggles the row's selection, focuses it and makes it the new mark.
    const UINT selected = s->rows[static_cast<size_t>(i)].state & LVIS_SELECTED;
    SetState(hwnd, s, i, (selected ^ LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    s->mark = i;
  } else if (ShiftDown() && !single && Valid(s, s->mark)) {
    SelectRange(hwnd, s, s->mark, i, i);
  } else {
    SelectRange(hwnd, s, i, i, i);
    s->mark = i;
  }
  // Sent for every click, with item -1 on empty space.
  NotifyActivate(hwnd, s, right ? NM_RCLICK : NM_CLICK, i, p);
}

void KeyDown(HWND hwnd, ListViewState* s, int vk) {
  NMLVKEYDOWN nm;
  nm.wVKey = static_cast<WORD>(vk);
  // LVN_KEYDOWN is sent for every key, even with an empty list.
  user::SendNotify(hwnd, LVN_KEYDOWN, &nm.hdr);
  if (Count(s) == 0) return;
  const int focus = FocusedItem(s);
  // Without a focused row, movement is measured from row 0 and the arrows land on row 0.
  const int from = focus < 0 ? 0 : focus;
  int target = -1;
  switch (vk) {
    case VK_UP:
      target = focus < 0 ? 0 : std::max(0, from - 1);
      break;
    case VK_DOWN:
      target = focus < 0 ? 0 : std::min(Count(s) - 1, from + 1);
      break;
    case VK_HOME:
      target = 0;
      break;
    case VK_END:
      target = Count(s) - 1;
      break;
    case VK_PRIOR:
      // Moves a page less one so the old row stays in view: from 12 with 10 per page, PRIOR gives
      // 3 and NEXT gives 21, clamped to the last row.
      target = std::max(0, from - PerPage(hwnd, s) + 1);
      break;
    case VK_NEXT:
      target = std::min(Count(s) - 1, from + PerPage(hwnd, s) - 1);
      break;
    // Ctrl+Space toggles the focused row in a multi-selection view; plain Space only adds it to
    // the selection. Neither moves or scrolls.
    case VK_SPACE:
      if (focus >= 0) {
        const UINT selected = s->rows[static_cast<size_t>(focus)].state & LVIS_SELECTED;
        if (ControlDown() && !(user::WindowStyle(hwnd) & LVS_SINGLESEL))
          SetState(hwnd, s, focus, selected ^ LVIS_SELECTED, LVIS_SELECTED);
        else
          SetState(hwnd, s, focus, LVIS_SELECTED, LVIS_SELECTED);
      }
      return;
    // NM_RETURN goes out first, then LVN_ITEMACTIVATE for the focused row.
    case VK_RETURN: {
      NMHDR ret;
      user::SendNotify(hwnd, NM_RETURN, &ret);
      if (focus >= 0) NotifyActivate(hwnd, s, LVN_ITEMACTIVATE, focus, POINT{});
      return;
    }
    default:
      return;
  }
  const bool single = (user::WindowStyle(hwnd) & LVS_SINGLESEL) != 0;
  // Ctrl moves only the focus, leaving the selection as is.
  if (ControlDown() && !single) {
    SetState(hwnd, s, target, LVIS_FOCUSED, LVIS_FOCUSED);
  } else if (ShiftDown() && !single) {
    // With no mark, Shift ranges start from the row focused before the key.
    if (!Valid(s, s->mark)) s->mark = from;
    SelectRange(hwnd, s, s->mark, target, target);
  } else {
    SelectRange(hwnd, s, target, target, target);
    s->mark = target;
  }
  EnsureVisible(hwnd, s, target);
}

// Requires a valid i. Text goes to any column and grows the list: iSubItem 3 on a row with one
// text makes four, the middle ones empty, and a negative iSubItem writes the label.
void WriteItem(HWND hwnd, ListViewState* s, int i, const LVITEMA& item) {
  Row& row = s->rows[static_cast<size_t>(i)];
  if (item.mask & LVIF_TEXT) {
    const size_t sub = static_cast<size_t>(std::max(0, item.iSubItem));
    if (row.texts.size() <= sub) row.texts.resize(sub + 1);
    row.texts[sub] = item.pszText ? item.pszText : "";
  }
  // Image, param, indent and state belong to the row, so only iSubItem 0 sets them; state goes
  // through SetState and so can be refused.
  if (item.iSubItem == 0) {
    if (item.mask & LVIF_IMAGE) row.image = item.iImage;
    if (item.mask & LVIF_PARAM) row.param = item.lParam;
    if (item.mask & LVIF_INDENT) row.indent = item.iIndent;
    if (item.mask & LVIF_STATE) SetState(hwnd, s, i, item.state, item.stateMask);
  }
  Invalidate(hwnd);
}

// Case-insensitive linear scan by label, stopping only at a strictly later label, so equal labels
// keep insertion order: rows "a","c" and ascending "b" gives 1.
int SortedPlace(HWND hwnd, const ListViewState* s, const std::string& text) {
  const bool descending = (user::WindowStyle(hwnd) & LVS_SORTDESCENDING) != 0;
  int at = 0;
  for (; at < Count(s); ++at) {
    const int order = strcasecmp(text.c_str(), s->rows[static_cast<size_t>(at)].texts[0].c_str());
    if (descending ? order > 0 : order < 0) break;
  }
  return at;
}

// Widest text in the column plus two margins; with use_header the header text is measured too, and
// the last column is stretched to the client's right edge: right 400, column left 250 gives at
// least 150.
int AutoWidth(HWND hwnd, const ListViewState* s, int column, bool use_header) {
  int width = 0;
  for (const Row& row : s->rows)
    if (static_cast<size_t>(column) < row.texts.size())
      width = std::max(width, user::TextWidth(s->font, row.texts[static_cast<size_t>(column)]));
  width += 2 * kCellMargin;
  if (use_header && s->header) {
    // The header copies its text into this buffer, clipped to its size.
    char text[260] = {};
    HDITEMA item;
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(s->header, HDM_GETITEMA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
    width = std::max(width, user::TextWidth(s->font, text) + 2 * kCellMargin);
    // The last column fills the rest of the view.
    if (column == Columns(s) - 1) {
      RECT client;
      GetClientRect(hwnd, &client);
      width = std::max<int>(width, client.right - ColumnRect(hwnd, s, column).left);
    }
  }
  return width;
}

// Searches after start, so -1 begins at row 0. Without LVFI_WRAP it stops at the end; with it each
// row is visited once, ending at start: count 5, start 3 checks 4,0,1,2,3. LVFI_PARAM compares
// only params; otherwise labels compare case-insensitively, LVFI_PARTIAL as a prefix.
int FindItem(const ListViewState* s, int start, const LVFINDINFOA* find) {
  const int count = Count(s);
  for (int n = 0; n < count; ++n) {
    const int i = start + 1 + n;
    if (i >= count && !(find->flags & LVFI_WRAP)) break;
    const Row& row = s->rows[static_cast<size_t>(i % count)];
    if (find->flags & LVFI_PARAM) {
      if (row.param == find->lParam) return i % count;
      continue;
    }
    if (!find->psz) continue;
    const size_t length = std::strlen(find->psz);
    const bool match = (find->flags & LVFI_PARTIAL)
                           ? strncasecmp(row.texts[0].c_str(), find->psz, length) == 0
                           : strcasecmp(row.texts[0].c_str(), find->psz) == 0;
    if (match) return i % count;
  }
  return -1;
}

void DeleteRow(HWND hwnd, ListViewState* s, int i, bool notify) {
  // The notice goes out before the erase, so the parent still sees the row's param.
  if (notify) {
    NMLISTVIEW nm = Notice(s, i);
    user::SendNotify(hwnd, LVN_DELETEITEM, &nm.hdr);
  }
  s->rows.erase(s->rows.begin() + i);
  // The mark follows its row: mark 5 with row 2 deleted becomes 4. top is left for the caller's
  // UpdateScroll.
  if (s->mark == i)
    s->mark = -1;
  else if (s->mark > i)
    --s->mark;
}

// Stores the value as given, so the default marker can be set again; the reply is always TRUE.
LRESULT SetColor(COLORREF* slot, LPARAM lparam, HWND hwnd) {
  *slot = static_cast<COLORREF>(lparam);
  Invalidate(hwnd);
  return TRUE;
}

LRESULT OnCreate(HWND hwnd, ListViewState* s) {
  const DWORD style = user::WindowStyle(hwnd);
  DWORD header_style = WS_CHILD | HDS_HORZ;
  // HDS_BUTTONS makes header clicks arrive as HDN_ITEMCLICK, which becomes LVN_COLUMNCLICK.
  if (!(style & LVS_NOSORTHEADER)) header_style |= HDS_BUTTONS;
  if (!(style & LVS_NOCOLUMNHEADER))
    header_style |= WS_VISIBLE;
  else
    header_style |= HDS_HIDDEN;
  s->header = CreateWindowExA(0, WC_HEADERA, "", header_style, 0, 0, 0, 0, hwnd,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(kHeaderId)), nullptr, nullptr);
  LayoutHeader(hwnd, s);
  UpdateScroll(hwnd, s);
  // Returning -1 from WM_CREATE makes window creation fail when the header could not be made.
  return s->header ? 0 : -1;
}

// A new client size changes the header width and rows per page, so both are recomputed before
// repainting.
LRESULT OnSize(HWND hwnd, ListViewState* s) {
  LayoutHeader(hwnd, s);
  UpdateScroll(hwnd, s);
  Invalidate(hwnd);
  return 0;
}

// The font handle is stored, not copied. The header gets it first so HDM_LAYOUT measures the new
// height; the row height changes too, so the scroll range is redone.
LRESULT OnSetFont(HWND hwnd, ListViewState* s, WPARAM wparam, LPARAM lparam) {
  s->font = reinterpret_cast<HFONT>(wparam);
  if (s->header) SendMessageA(s->header, WM_SETFONT, wparam, lparam);
  LayoutHeader(hwnd, s);
  UpdateScroll(hwnd, s);
  Invalidate(hwnd);
  return 0;
}

// Repaints because selection colors and the focus rectangle depend on focus.
LRESULT OnFocus(HWND hwnd, ListViewState* s, UINT message) {
  s->focused = message == WM_SETFOCUS;
  Invalidate(hwnd);
  NMHDR nm;
  user::SendNotify(hwnd, s->focused ? NM_SETFOCUS : NM_KILLFOCUS, &nm);
  return 0;
}

LRESULT OnHeaderNotify(HWND hwnd, ListViewState* s, WPARAM wparam, LPARAM lparam) {
  auto* nm = reinterpret_cast<NMHDR*>(lparam);
  // Only the header's notifications are handled; other WM_NOTIFY messages get 0.
  if (!nm || nm->hwndFrom != s->header) return 0;
  // Column widths move the cells, so any header item change repaints.
  if (nm->code == HDN_ITEMCHANGED) Invalidate(hwnd);
  if (nm->code == HDN_ITEMCLICK) {
    NMLISTVIEW click;
    // A header click becomes LVN_COLUMNCLICK with the column in iSubItem and is not forwarded.
    click.iSubItem = reinterpret_cast<NMHEADERA*>(lparam)->iItem;
    user::SendNotify(hwnd, LVN_COLUMNCLICK, &click.hdr);
    return 0;
  }
  // The parent hears the header's notifications too, and may answer them.
  HWND parent = GetParent(hwnd);
  // The parent's reply is passed back, so the parent can answer header notifications itself.
  return parent ? SendMessageA(parent, WM_NOTIFY, wparam, lparam) : 0;
}

LRESULT OnVScroll(HWND hwnd, ListViewState* s, WPARAM wparam) {
  const WORD request = LOWORD(wparam);
  int top = s->top;
  // The thumb position is the signed 16-bit high word; other requests are turned into a new top by
  // LineScrollTarget, and requests it does not handle are ignored.
  if (request == SB_THUMBTRACK || request == SB_THUMBPOSITION)
    top = static_cast<SHORT>(HIWORD(wparam));
  else if (!user::LineScrollTarget(request, s->top, PerPage(hwnd, s), Count(s), &top))
    return 0;
  ScrollTo(hwnd, s, top);
  return 0;
}

LRESULT OnDoubleClick(HWND hwnd, ListViewState* s, LPARAM lparam) {
  const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  UINT flags = 0;
  int subitem = 0;
  const int i = HitTest(hwnd, s, p, &flags, &subitem);
  // NM_DBLCLK is sent even on empty space; activation only on a row. The button-down before it has
  // already updated the selection.
  NotifyActivate(hwnd, s, NM_DBLCLK, i, p);
  if (i >= 0) NotifyActivate(hwnd, s, LVN_ITEMACTIVATE, i, p);
  return 0;
}

LRESULT OnInsertItem(HWND hwnd, ListViewState* s, LPARAM lparam) {
  const auto* item = reinterpret_cast<const LVITEMA*>(lparam);
  // Negative indexes and subitem inserts are refused with -1; an index past the end appends.
  if (!item || item->iItem < 0 || item->iSubItem != 0) return -1;
  const std::string text = (item->mask & LVIF_TEXT) && item->pszText ? item->pszText : "";
  int at = std::min(item->iItem, Count(s));
  // Sorted styles ignore iItem and place the row by its label.
  if (user::WindowStyle(hwnd) & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) at = SortedPlace(hwnd, s, text);
  s->rows.insert(s->rows.begin() + at, Row{});
  if (s->mark >= at) ++s->mark;
  LVITEMA copy = *item;
  // Everything but state goes through WriteItem; state is then stored directly, so inserting sends
  // no change notices and cannot be refused.
  copy.mask &= ~LVIF_STATE;
  WriteItem(hwnd, s, at, copy);
  if (item->mask & LVIF_STATE) s->rows[static_cast<size_t>(at)].state = item->state & item->stateMask;
  NMLISTVIEW nm = Notice(s, at);
  user::SendNotify(hwnd, LVN_INSERTITEM, &nm.hdr);
  UpdateScroll(hwnd, s);
  // Returns the row's real index, which can differ from iItem.
  return at;
}

LRESULT OnSetItem(HWND hwnd, ListViewState* s, LPARAM lparam) {
  const auto* item = reinterpret_cast<const LVITEMA*>(lparam);
  if (!item || !Valid(s, item->iItem)) return FALSE;
  WriteItem(hwnd, s, item->iItem, *item);
  return TRUE;
}

LRESULT OnGetItem(ListViewState* s, LPARAM lparam) {
  auto* item = reinterpret_cast<LVITEMA*>(lparam);
  if (!item || !Valid(s, item->iItem)) return FALSE;
  const Row& row = s->rows[static_cast<size_t>(item->iItem)];
  if (item->mask & LVIF_TEXT) {
    const size_t sub = static_cast<size_t>(std::max(0, item->iSubItem));
    user::CopyText(sub < row.texts.size() ? row.texts[sub] : "", item->pszText, item->cchTextMax);
  }
  if (item->mask & LVIF_IMAGE) item->iImage = row.image;
  if (item->mask & LVIF_PARAM) item->lParam = row.param;
  // Only the bits in stateMask are reported.
  if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
  if (item->mask & LVIF_INDENT) item->iIndent = row.indent;
  return TRUE;
}

// The row comes from wparam and the column from iSubItem; only text is written.
LRESULT OnSetItemText(HWND hwnd, ListViewState* s, int index, LPARAM lparam) {
  const auto* item = reinterpret_cast<const LVITEMA*>(lparam);
  if (!item || !Valid(s, index)) return FALSE;
  LVITEMA copy;
  copy.mask = LVIF_TEXT;
  copy.iSubItem = item->iSubItem;
  copy.pszText = item->pszText;
  WriteItem(hwnd, s, index, copy);
  return TRUE;
}

LRESULT OnGetItemText(ListViewState* s, int index, LPARAM lparam) {
  auto* item = reinterpret_cast<LVITEMA*>(lparam);
  if (!item || !Valid(s, index)) return 0;
  const Row& row = s->rows[static_cast<size_t>(index)];
  const size_t sub = static_cast<size_t>(std::max(0, item->iSubItem));
  // Returns whatever CopyText returns for the chosen text.
  return user::CopyText(sub < row.texts.size() ? row.texts[sub] : "", item->pszText, item->cchTextMax);
}

LRESULT OnSetItemState(HWND hwnd, ListViewState* s, int index, LPARAM lparam) {
  const auto* item = reinterpret_cast<const LVITEMA*>(lparam);
  if (!item) return FALSE;
  // Index -1 applies the change to each row with its own notices and returns TRUE even when some
  // row refuses.
  if (index == -1) {
    for (int j = 0; j < Count(s); ++j) SetState(hwnd, s, j, item->state, item->stateMask);
    return TRUE;
  }
  if (!Valid(s, index)) return FALSE;
  return SetState(hwnd, s, index, item->state, item->stateMask) ? TRUE : FALSE;
}

// Searches strictly after index, or before it with LVNI_ABOVE, so -1 starts at row 0. Every
// requested flag must match; with none, the adjacent row is returned.
LRESULT OnGetNextItem(ListViewState* s, int index, LPARAM lparam) {
  const UINT flags = static_cast<UINT>(lparam);
  const bool above = (flags & LVNI_ABOVE) != 0;
  for (int i = above ? index - 1 : index + 1; i >= 0 && i < Count(s); i += above ? -1 : 1) {
    const UINT state = s->rows[static_cast<size_t>(i)].state;
    if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
    if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
    return i;
  }
  return -1;
}

LRESULT OnSetSelectionMark(ListViewState* s, LPARAM lparam) {
  const int old = s->mark;
  // Stored without checking; the previous mark is returned.
  s->mark = static_cast<int>(lparam);
  return old;
}

LRESULT OnDeleteItem(HWND hwnd, ListViewState* s, int index) {
  if (!Valid(s, index)) return FALSE;
  DeleteRow(hwnd, s, index, true);
  UpdateScroll(hwnd, s);
  Invalidate(hwnd);
  return TRUE;
}

LRESULT OnDeleteAllItems(HWND hwnd, ListViewState* s) {
  NMLISTVIEW nm = Notice(s, -1);
  // A nonzero reply to LVN_DELETEALLITEMS suppresses the per-row LVN_DELETEITEM notices.
  const bool quiet = user::SendNotify(hwnd, LVN_DELETEALLITEMS, &nm.hdr) != 0;
  while (!s->rows.empty()) DeleteRow(hwnd, s, 0, !quiet);
  s->top = 0;
  s->mark = -1;
  UpdateScroll(hwnd, s);
  Invalidate(hwnd);
  return TRUE;
}

LRESULT OnGetItemRect(HWND hwnd, ListViewState* s, int index, LPARAM lparam) {
  auto* r = reinterpret_cast<RECT*>(lparam);
  if (!r || !Valid(s, index)) return FALSE;
  *r = ItemRect(hwnd, s, index, r->left);
  return TRUE;
}

LRESULT OnGetSubItemRect(HWND hwnd, ListViewState* s, int index, LPARAM lparam) {
  auto* r = reinterpret_cast<RECT*>(lparam);
  if (!r || !Valid(s, index)) return FALSE;
  // On entry r->top carries the column and r->left the LVIR_ code; column 0 uses the item rect for
  // that code.
  const int sub = r->top;
  if (sub == 0) {
    *r = ItemRect(hwnd, s, index, r->left);
    return TRUE;
  }
  if (sub < 0 || sub >= Columns(s)) return FALSE;
  const RECT col = ColumnRect(hwnd, s, sub);
  *r = RECT{col.left, RowTop(s, index), col.right, RowTop(s, index) + RowHeight(s)};
  return TRUE;
}

LRESULT OnHitTest(HWND hwnd, ListViewState* s, UINT message, LPARAM lparam) {
  auto* info = reinterpret_cast<LVHITTESTINFO*>(lparam);
  if (!info) return -1;
  int subitem = 0;
  info->iItem = HitTest(hwnd, s, info->pt, &info->flags, &subitem);
  if (message == LVM_SUBITEMHITTEST) {
    // Any column of a row counts here, with or without full-row selection.
    if (info->iItem < 0 && info->flags == LVHT_NOWHERE) {
      // Recomputes the row from y, so points in a row outside icon and label still count when
      // full-row select is off.
      const int row = s->top + (info->pt.y - HeaderHeight(s)) / RowHeight(s);
      if (Valid(s, row) && info->pt.x < RowsRight(hwnd, s)) {
        info->iItem = row;
        info->flags = LVHT_ONITEMLABEL;
      }
    }
    // iSubItem is -1 when no row was hit.
    info->iSubItem = info->iItem >= 0 ? subitem : -1;
  }
  return info->iItem;
}

LRESULT OnInsertOrSetColumn(HWND hwnd, ListViewState* s, UINT message, WPARAM wparam, LPARAM lparam) {
  const auto* col = reinterpret_cast<const LVCOLUMNA*>(lparam);
  // Insert reports failure as -1 and set as FALSE, matching each message's result.
  if (!col || !s->header) return message == LVM_INSERTCOLUMNA ? -1 : FALSE;
  HDITEMA item;
  if (col->mask & LVCF_WIDTH) {
    item.mask |= HDI_WIDTH;
    item.cxy = col->cx;
  }
  if (col->mask & LVCF_TEXT) {
    item.mask |= HDI_TEXT;
    item.pszText = col->pszText;
  }
  if (col->mask & LVCF_FMT) {
    item.mask |= HDI_FORMAT;
    // Only the justification bits are kept, always with HDF_STRING.
    item.fmt = HDF_STRING | (col->fmt & LVCFMT_JUSTIFYMASK);
  }
  if (col->mask & LVCF_ORDER) {
    item.mask |= HDI_ORDER;
    item.iOrder = col->iOrder;
  }
  // Returns the header's result: the new column index for an insert, success for a set.
  const LRESULT result =
      SendMessageA(s->header, message == LVM_INSERTCOLUMNA ? HDM_INSERTITEMA : HDM_SETITEMA, wparam,
                   reinterpret_cast<LPARAM>(&item));
  Invalidate(hwnd);
  return result;
}

LRESULT OnGetColumn(ListViewState* s, int index, WPARAM wparam, LPARAM lparam) {
  auto* col = reinterpret_cast<LVCOLUMNA*>(lparam);
  if (!col || !s->header || index < 0 || index >= Columns(s)) return FALSE;
  HDITEMA item;
  // All fields are read from the header but only those in col->mask are copied back; text goes
  // straight into the caller's buffer.
  item.mask = HDI_WIDTH | HDI_FORMAT | HDI_ORDER | ((col->mask & LVCF_TEXT) ? HDI_TEXT : 0);
  item.pszText = col->pszText;
  item.cchTextMax = col->cchTextMax;
  SendMessageA(s->header, HDM_GETITEMA, wparam, reinterpret_cast<LPARAM>(&item));
  if (col->mask & LVCF_WIDTH) col->cx = item.cxy;
  if (col->mask & LVCF_FMT) col->fmt = item.fmt & HDF_JUSTIFYMASK;
  if (col->mask & LVCF_SUBITEM) col->iSubItem = index;
  if (col->mask & LVCF_ORDER) col->iOrder = item.iOrder;
  return TRUE;
}

LRESULT OnDeleteColumn(HWND hwnd, ListViewState* s, int index, WPARAM wparam) {
  // Texts change only after the header has deleted the column; later columns' texts shift left to
  // follow their columns, and column 0's label is never erased.
  if (!s->header || !SendMessageA(s->header, HDM_DELETEITEM, wparam, 0)) return FALSE;
  for (Row& row : s->rows)
    if (static_cast<size_t>(index) < row.texts.size() && index > 0)
      row.texts.erase(row.texts.begin() + index);
  Invalidate(hwnd);
  return TRUE;
}

LRESULT OnSetColumnWidth(HWND hwnd, ListViewState* s, int index, WPARAM wparam, LPARAM lparam) {
  if (index < 0 || index >= Columns(s)) return FALSE;
  // The low word is read as signed so the negative LVSCW_ autosize values come through.
  int width = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lparam)));
  if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER)
    width = AutoWidth(hwnd, s, index, width == LVSCW_AUTOSIZE_USEHEADER);
  HDITEMA item;
  item.mask = HDI_WIDTH;
  item.cxy = width;
  SendMessageA(s->header, HDM_SETITEMA, wparam, reinterpret_cast<LPARAM>(&item));
  Invalidate(hwnd);
  return TRUE;
}

LRESULT OnSetExtendedStyle(HWND hwnd, ListViewState* s, WPARAM wparam, LPARAM lparam) {
  // The previous extended style, as SetMaskedStyle reports it, is the reply.
  const DWORD old = user::SetMaskedStyle(&s->ex_style, wparam, lparam);
  Invalidate(hwnd);
  return old;
}

LRESULT OnSetImageList(HWND hwnd, ListViewState* s, WPARAM wparam, LPARAM lparam) {
  if (wparam > LVSIL_STATE) return 0;
  // Returns the previous list; setting or clearing the small list moves the label past or back
  // over the icon space.
  HIMAGELIST old = s->images[wparam];
  s->images[wparam] = reinterpret_cast<HIMAGELIST>(lparam);
  Invalidate(hwnd);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT OnSortItems(HWND hwnd, ListViewState* s, WPARAM wparam, LPARAM lparam) {
  auto compare = reinterpret_cast<PFNLVCOMPARE>(lparam);
  if (!compare) return FALSE;
  // The caller's function compares params with wparam as its third argument; the stable sort keeps
  // tied rows in order.
  std::stable_sort(s->rows.begin(), s->rows.end(), [&](const Row& a, const Row& b) {
    return compare(a.param, b.param, static_cast<LPARAM>(wparam)) < 0;
  });
  Invalidate(hwnd);
  return TRUE;
}

// The list view's own messages.
LRESULT ListViewMessage(HWND hwnd, ListViewState* s, UINT message, WPARAM wparam, LPARAM lparam) {
  // For most messages wparam carries the row or column index.
  const int index = static_cast<int>(wparam);
  switch (message) {
    case LVM_GETITEMCOUNT:
      return Count(s);
    case LVM_SETITEMCOUNT:
      // Only reserves capacity; no rows are added.
      s->rows.reserve(wparam);
      return TRUE;
    case LVM_INSERTITEMA:
      return OnInsertItem(hwnd, s, lparam);
    case LVM_SETITEMA:
      return OnSetItem(hwnd, s, lparam);
    case LVM_GETITEMA:
      return OnGetItem(s, lparam);
    case LVM_SETITEMTEXTA:
      return OnSetItemText(hwnd, s, index, lparam);
    case LVM_GETITEMTEXTA:
      return OnGetItemText(s, index, lparam);
    case LVM_SETITEMSTATE:
      return OnSetItemState(hwnd, s, index, lparam);
    case LVM_GETITEMSTATE:
      // Reports only the state bits asked for in lparam.
      return Valid(s, index) ? static_cast<LRESULT>(s->rows[static_cast<size_t>(index)].state & lparam) : 0;
    case LVM_GETNEXTITEM:
      return OnGetNextItem(s, index, lparam);
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s->rows.begin(), s->rows.end(),
                           [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_GETSELECTIONMARK:
      return s->mark;
    case LVM_SETSELECTIONMARK:
      return OnSetSelectionMark(s, lparam);
    case LVM_DELETEITEM:
      return OnDeleteItem(hwnd, s, index);
    case LVM_DELETEALLITEMS:
      return OnDeleteAllItems(hwnd, s);
    case LVM_GETITEMRECT:
      return OnGetItemRect(hwnd, s, index, lparam);
    case LVM_GETSUBITEMRECT:
      return OnGetSubItemRect(hwnd, s, index, lparam);
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST:
      return OnHitTest(hwnd, s, message, lparam);
    case LVM_ENSUREVISIBLE:
      // Scrolls only for a valid row; the reply says whether it was valid.
      EnsureVisible(hwnd, s, index);
      return Valid(s, index) ? TRUE : FALSE;
    case LVM_GETTOPINDEX:
      return s->top;
    case LVM_GETCOUNTPERPAGE:
      return PerPage(hwnd, s);
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
      Invalidate(hwnd);
      return TRUE;
    case LVM_INSERTCOLUMNA:
    case LVM_SETCOLUMNA:
      return OnInsertOrSetColumn(hwnd, s, message, wparam, lparam);
    case LVM_GETCOLUMNA:
      return OnGetColumn(s, index, wparam, lparam);
    case LVM_DELETECOLUMN:
      return OnDeleteColumn(hwnd, s, index, wparam);
    case LVM_GETCOLUMNWIDTH:
      if (index < 0 || index >= Columns(s)) return 0;
      // The width is the header item's extent.
      return ColumnRect(hwnd, s, index).right - ColumnRect(hwnd, s, index).left;
    case LVM_SETCOLUMNWIDTH:
      return OnSetColumnWidth(hwnd, s, index, wparam, lparam);
    case LVM_GETHEADER:
      return reinterpret_cast<LRESULT>(s->header);
    case LVM_GETSTRINGWIDTHA:
      return lparam ? user::TextWidth(s->font, reinterpret_cast<const char*>(lparam)) : 0;
    case LVM_GETBKCOLOR:
      // The color getters resolve the default marker to the system color.
      return static_cast<LRESULT>(s->back == kDefault ? GetSysColor(COLOR_WINDOW) : s->back);
    case LVM_SETBKCOLOR:
      return SetColor(&s->back, lparam, hwnd);
    case LVM_GETTEXTCOLOR:
      return static_cast<LRESULT>(s->text == kDefault ? GetSysColor(COLOR_WINDOWTEXT) : s->text);
    case LVM_SETTEXTCOLOR:
      return SetColor(&s->text, lparam, hwnd);
    case LVM_GETTEXTBKCOLOR:
      return static_cast<LRESULT>(s->text_back);
    case LVM_SETTEXTBKCOLOR:
      return SetColor(&s->text_back, lparam, hwnd);
    case LVM_SETEXTENDEDLISTVIEWSTYLE:
      return OnSetExtendedStyle(hwnd, s, wparam, lparam);
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return s->ex_style;
    case LVM_SETIMAGELIST:
      return OnSetImageList(hwnd, s, wparam, lparam);
    case LVM_GETIMAGELIST:
      return wparam <= LVSIL_STATE ? reinterpret_cast<LRESULT>(s->images[wparam]) : 0;
    case LVM_SORTITEMS:
      return OnSortItems(hwnd, s, wparam, lparam);
    case LVM_FINDITEMA: {
      const auto* find = reinterpret_cast<const LVFINDINFOA*>(lparam);
      // An empty list answers -1 before FindItem, which takes indexes modulo the row count.
      return find && Count(s) ? FindItem(s, index, find) : -1;
    }
    default:
      // Unknown messages get default window handling.
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

LRESULT ListViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* s = user::StateForMessage<ListViewState>(hwnd, message);
  // Without state the message gets default window handling.
  if (!s) return DefWindowProcA(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_CREATE:
      return OnCreate(hwnd, s);
    case WM_NCDESTROY:
      return user::DetachState(hwnd, s, message, wparam, lparam);
    case WM_GETDLGCODE:
      // Asks dialogs to pass arrows and characters here so keyboard navigation reaches KeyDown.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
      // Reports the background as erased because Paint fills it.
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return user::PaintMessage(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, s, hdc); });
    case WM_SIZE:
      return OnSize(hwnd, s);
    case WM_SETFONT:
      return OnSetFont(hwnd, s, wparam, lparam);
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return OnFocus(hwnd, s, message);
    case WM_NOTIFY:
      return OnHeaderNotify(hwnd, s, wparam, lparam);
    case WM_VSCROLL:
      return OnVScroll(hwnd, s, wparam);
    case WM_MOUSEWHEEL:
      // Three rows per wheel notch, up for positive delta: 120 scrolls up 3 rows, -240 down 6.
      ScrollTo(hwnd, s, s->top - 3 * GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      ButtonDown(hwnd, s, lparam, message == WM_RBUTTONDOWN);
      return 0;
    case WM_LBUTTONDBLCLK:
      return OnDoubleClick(hwnd, s, lparam);
    case WM_KEYDOWN:
      KeyDown(hwnd, s, static_cast<int>(wparam));
      return 0;
    default:
      return ListViewMessage(hwnd, s, message, wparam, lparam);
  }
}

}  // namespace
}  // namespace list_view

namespace user {

bool RegisterListViewClass() {
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive; CS_GLOBALCLASS makes the class usable
  // from any module in the process.
  return RegisterControlClass(WC_LISTVIEWA, list_view::ListViewProc, CS_DBLCLKS | CS_GLOBALCLASS);
}

}  // namespace user

}  // namespace plat
