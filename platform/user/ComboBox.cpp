/*
 * Implements the combo box window class: a field that shows one item of a list box, plus,
 * depending on the style's kind, an edit child and either a popup list that drops below or above
 * the field or a child list that is always shown. ComboProc routes each message to a handler that
 * works on a ComboState attached to the window. CB_* messages either pass straight through to the
 * list or act on the field. While the list is down, its selection is only a proposal and the field
 * keeps showing sel_on_drop. Drop and CloseUp bracket that period and hook the top-level window so
 * that moving or deactivating it closes the list. Text the combo box writes into its own edit is
 * marked with setting_text, so the edit's change notices are not echoed to the parent.
 */
#include "platform/user/ComboBox.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/Colors.h"
#include "platform/gdi/Text.h"
#include "platform/kernel/Errors.h"
#include "platform/user/Cursor.h"
#include "platform/user/Edit.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/ListBox.h"
#include "platform/user/Messages.h"
#include "platform/user/NonClient.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/Subclass.h"

namespace plat {

namespace combo_box {
namespace {

// Per-window state, attached in OnNcCreate and detached at WM_NCDESTROY.
struct ComboState {
  // Null for a drop-down list, which has no edit; its field is painted by Paint.
  HWND edit = nullptr;
  // A popup owned by the combo box for the drop-down kinds, or a child below the field for a
  // simple combo box.
  HWND list = nullptr;
  bool dropped = false;
  // Selection when the list opened; CloseUp restores it on cancel and compares against it on
  // accept.
  int sel_on_drop = -1;
  // Popup height limit, set in Create from the requested height minus the field.
  int dropped_height = 100;
  // Zero means the combo box's own width; DroppedRect and OnGetDroppedWidth take the larger of the
  // two.
  int dropped_width = 0;
  // Font line height plus 6; CB_GETITEMHEIGHT(-1) reports this value minus 6.
  int field_height = 20;
  // Null until WM_SETFONT; every use goes through user::ControlFont.
  HFONT font = nullptr;
  bool focused = false;
  // Checked by OnEditNotice, so text written by the combo box raises no CBN_EDITCHANGE or
  // CBN_EDITUPDATE.
  bool setting_text = false;  // the combo box itself writes the edit's text
  // When set, a plain Down key opens the list instead of moving the selection.
  bool extended_ui = false;
};

// The low two style bits give the kind: CBS_SIMPLE 1, CBS_DROPDOWN 2, CBS_DROPDOWNLIST 3.
DWORD ComboKind(HWND hwnd) { return user::WindowStyle(hwnd) & 0x3; }

void Notify(HWND hwnd, WORD code) { user::NotifyParent(hwnd, code); }

int ButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

// Empty for a simple combo box. Otherwise the button is inset 2 pixels inside the field's right
// edge; with client right 120, button width 17 and field height 22 it is {101, 2, 118, 20}.
RECT ButtonRect(HWND hwnd, const ComboState* s) {
  if (ComboKind(hwnd) == CBS_SIMPLE) return RECT{};
  RECT client;
  GetClientRect(hwnd, &client);
  return RECT{client.right - 2 - ButtonWidth(), 2, client.right - 2, s->field_height - 2};
}

// The area inside the field's sunken edge, stopping 1 pixel short of the button; a simple combo
// box uses the whole field strip.
RECT ItemRect(HWND hwnd, const ComboState* s) {
  RECT client;
  GetClientRect(hwnd, &client);
  if (ComboKind(hwnd) == CBS_SIMPLE) return RECT{0, 0, client.right, s->field_height};
  return RECT{3, 3, ButtonRect(hwnd, s).left - 1, s->field_height - 3};
}

int CurSel(const ComboState* s) { return static_cast<int>(SendMessageA(s->list, LB_GETCURSEL, 0, 0)); }

// The item the field stands for: while the list is down, the one it was dropped with.
int Chosen(const ComboState* s) { return s->dropped ? s->sel_on_drop : CurSel(s); }

// Returns an empty string when the list reports a negative length, as it does for a bad index. The
// buffer leaves room past the reported length for the terminator and a pointer-sized value, and
// the resize cuts it back to exactly that length.
std::string ItemText(const ComboState* s, int index) {
  const LRESULT length = SendMessageA(s->list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  std::string text(static_cast<size_t>(length) + sizeof(ULONG_PTR) + 1, '\0');
  SendMessageA(s->list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// The field shows the selected item.
void UpdateText(HWND hwnd, ComboState* s) {
  // The edit text is replaced and fully selected under setting_text, so the parent hears no
  // edit-change notices. A drop-down list only needs the repaint, because Paint reads the item
  // itself.
  if (s->edit) {
    const int sel = CurSel(s);
    const std::string text = sel >= 0 ? ItemText(s, sel) : std::string();
    s->setting_text = true;
    SetWindowTextA(s->edit, text.c_str());
    SendMessageA(s->edit, EM_SETSEL, 0, -1);
    s->setting_text = false;
  }
  user::Redraw(hwnd);
}

// Under the field, or above it where the work area has no room below; where
// neither side holds the whole list, the roomier side takes as many whole
// items as fit.
RECT DroppedRect(HWND hwnd, const ComboState* s) {
  // Example: 10 items of 16 pixels under a 100 limit give min(100, 162) = 100. With 28 pixels
  // below and 718 above, up is true and 100 fits. With only 60 pixels of room on the chosen side,
  // height becomes max(16, 58 / 16 * 16) + 2 = 50, three whole items.
  RECT window;
  GetWindowRect(hwnd, &window);
  const int count = static_cast<int>(SendMessageA(s->list, LB_GETCOUNT, 0, 0));
  const int item = std::max(1, static_cast<int>(SendMessageA(s->list, LB_GETITEMHEIGHT, 0, 0)));
  // An empty list still gets one item's height; the +2 is the room outside the items.
  int height = std::min(s->dropped_height, std::max(1, count) * item + 2);
  const int width = std::max<int>(s->dropped_width, window.right - window.left);
  const RECT area = user::WorkArea();
  const int below = static_cast<int>(area.bottom - window.bottom);
  const int above = static_cast<int>(window.top - area.top);
  const bool up = height > below && above > below;
  const int room = up ? above : below;
  if (height > room) height = std::max(item, (room - 2) / item * item) + 2;
  int left = static_cast<int>(window.left);
  // A list that would cross the work area's right edge shifts left. The left-edge clamp is applied
  // last, so it wins when the list is wider than the area.
  if (left + width > area.right) left = static_cast<int>(area.right) - width;
  left = std::max(left, static_cast<int>(area.left));
  const int top = up ? static_cast<int>(window.top) - height : static_cast<int>(window.bottom);
  return RECT{left, top, left + width, top + height};
}

// While the list is down, what happens to the combo box's top-level window
// closes it: another window activated, this one moved, sized or left.
LRESULT WatchTopLevel(HWND top, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR combo_value) {
  // The subclass data carries the combo box's handle; IsWindow guards against a combo box that is
  // already gone.
  HWND combo = reinterpret_cast<HWND>(combo_value);
  bool close = false;
  if (message == WM_ACTIVATE) close = LOWORD(wparam) == WA_INACTIVE;
  if (message == WM_NCACTIVATE) close = wparam == FALSE;
  if (message == WM_WINDOWPOSCHANGED) {
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
    // Closes when either a move or a size happened, that is, when the flags lack SWP_NOMOVE or
    // SWP_NOSIZE.
    close = pos && (~pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != 0;
  }
  if (message == WM_ENTERSIZEMOVE) close = true;
  // FALSE makes CloseUp treat this as a cancel.
  if (close && IsWindow(combo)) SendMessageA(combo, user::kComboListDone, FALSE, 0);
  return DefSubclassProc(top, message, wparam, lparam);
}

void WatchTop(HWND hwnd, bool on) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  // A combo box that is its own root has no top-level window to watch.
  if (!top || top == hwnd) return;
  // The subclass id is the combo box's handle, so several combo boxes under one top-level window
  // each install and remove their own hook.
  const auto id = reinterpret_cast<UINT_PTR>(hwnd);
  if (on)
    SetWindowSubclass(top, WatchTopLevel, id, reinterpret_cast<DWORD_PTR>(hwnd));
  else
    RemoveWindowSubclass(top, WatchTopLevel, id);
}

// CBN_DROPDOWN goes out before anything is measured, so a parent that fills the list in response
// is sized for. The parent may destroy the combo box meanwhile, hence the IsWindow check.
void Drop(HWND hwnd, ComboState* s, bool from_mouse) {
  if (s->dropped || ComboKind(hwnd) == CBS_SIMPLE) return;
  Notify(hwnd, CBN_DROPDOWN);
  if (!IsWindow(hwnd)) return;
  s->sel_on_drop = CurSel(s);
  const RECT r = DroppedRect(hwnd, s);
  // The list is shown topmost without activation, so the focus stays with the combo box or its
  // edit.
  SetWindowPos(s->list, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  if (s->sel_on_drop >= 0) SendMessageA(s->list, LB_SETCARETINDEX, static_cast<WPARAM>(s->sel_on_drop), 0);
  s->dropped = true;
  // dropped is already true here, so CB_GETDROPPEDSTATE reports the list as open from the moment
  // the list starts tracking.
  SendMessageA(s->list, user::kListStartTrack, from_mouse ? TRUE : FALSE, 0);
  WatchTop(hwnd, true);
  user::Redraw(hwnd);
}

// While the list is down its selection is only a proposal: the field and the
// parent learn of it when it is taken (a click, Enter), and a cancel (Escape,
// a click outside, the focus gone) puts the old item back without a word.
void CloseUp(HWND hwnd, ComboState* s, bool ok) {
  // dropped is cleared first, so a CloseUp reached again from the notices below, or from focus
  // loss, returns at once.
  if (!s->dropped) return;
  s->dropped = false;
  WatchTop(hwnd, false);
  SendMessageA(s->list, user::kListEndTrack, 0, 0);
  ShowWindow(s->list, SW_HIDE);
  const int sel = CurSel(s);
  // Putting the old item back on cancel sets the list directly; with sel_on_drop at -1 this clears
  // the selection.
  const bool changed = ok && sel != s->sel_on_drop;
  if (!ok && sel != s->sel_on_drop)
    SendMessageA(s->list, LB_SETCURSEL, static_cast<WPARAM>(s->sel_on_drop), 0);
  if (changed) {
    UpdateText(hwnd, s);
    Notify(hwnd, CBN_SELCHANGE);
  }
  // Order of notices: CBN_SELCHANGE only for an accepted change, then CBN_CLOSEUP, then
  // CBN_SELENDOK or CBN_SELENDCANCEL.
  Notify(hwnd, CBN_CLOSEUP);
  Notify(hwnd, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  user::Redraw(hwnd);
}

void Paint(HWND hwnd, ComboState* s, HDC hdc) {
  RECT client;
  GetClientRect(hwnd, &client);
  HGDIOBJ old_font = SelectObject(hdc, user::ControlFont(s->font));
  const bool disabled = (user::WindowStyle(hwnd) & WS_DISABLED) != 0;
  // The field's brush comes from user::ControlColors, using the static-color message when the
  // combo box is disabled and the edit-color message otherwise.
  HBRUSH back = user::ControlColors(hwnd, hdc, disabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  FillRect(hdc, &client, GetSysColorBrush(COLOR_3DFACE));
  const DWORD kind = ComboKind(hwnd);
  // A simple combo box's edit and list are child windows that paint themselves, so only the
  // background is filled.
  if (kind == CBS_SIMPLE) {
    SelectObject(hdc, old_font);
    return;
  }
  RECT field{0, 0, client.right, s->field_height};
  FillRect(hdc, &field, back);
  RECT edge = field;
  DrawEdge(hdc, &edge, EDGE_SUNKEN, BF_RECT);
  if (kind == CBS_DROPDOWNLIST) {
    const RECT item = ItemRect(hwnd, s);
    // The focus highlight is shown only while the list is closed, since an open list shows its
    // own.
    const bool hot = s->focused && !s->dropped;
    if (hot) FillRect(hdc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
    const int sel = Chosen(s);
    const DWORD style = user::WindowStyle(hwnd);
    if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
      const ULONG_PTR data =
          sel >= 0
              ? static_cast<ULONG_PTR>(SendMessageA(s->list, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0))
              : 0;
      // With no selection, sel of -1 converts to the UINT all-ones value and the item data is 0.
      user::SendDrawItem(hwnd, ODT_COMBOBOX, static_cast<UINT>(sel),
                         (hot ? ODS_SELECTED | ODS_FOCUS : 0) | (disabled ? ODS_DISABLED : 0), hdc, item,
                         data);
    } else if (sel >= 0) {
      const std::string text = ItemText(s, sel);
      const int old_mode = SetBkMode(hdc, TRANSPARENT);
      const COLORREF old_color = SetTextColor(hdc, hot        ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                   : disabled ? GetSysColor(COLOR_GRAYTEXT)
                                                              : GetTextColor(hdc));
      RECT tr = item;
      tr.left += 2;
      DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &tr,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      SetTextColor(hdc, old_color);
      SetBkMode(hdc, old_mode);
    }
    if (hot) DrawFocusRect(hdc, &item);
  }
  RECT button = ButtonRect(hwnd, s);
  FillRect(hdc, &button, GetSysColorBrush(COLOR_3DFACE));
  if (s->dropped) {
    FrameRect(hdc, &button, GetSysColorBrush(COLOR_3DSHADOW));
  } else {
    RECT e = button;
    DrawEdge(hdc, &e, EDGE_RAISED, BF_RECT);
  }
  // A dropped button is drawn flat, and its arrow shifts 1 pixel right and down.
  const int offset = s->dropped ? 1 : 0;
  const int cx = (button.left + button.right) / 2 + offset;
  const int cy = (button.top + button.bottom) / 2 - 1 + offset;
  const COLORREF arrow = GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  // Four rows, each two pixels narrower than the last, 7, 5, 3 and 1 pixels wide, centred on cx.
  for (int i = 0; i < 4; ++i)
    for (int x = cx - 3 + i; x <= cx + 3 - i; ++x) SetPixelV(hdc, x, cy + i, arrow);
  SelectObject(hdc, old_font);
}

// Keys the edit of a drop-down combo box passes to its combo box.
LRESULT EditForward(HWND edit, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR combo_value) {
  // Navigation keys always go to the combo box. Enter and Escape go there only while the list is
  // down; otherwise they reach the edit and the dialog.
  HWND combo = reinterpret_cast<HWND>(combo_value);
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    const int vk = static_cast<int>(wparam);
    const bool dropped = SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
    if (vk == VK_UP || vk == VK_DOWN || vk == VK_F4 || vk == VK_PRIOR || vk == VK_NEXT ||
        ((vk == VK_RETURN || vk == VK_ESCAPE) && dropped))
      return SendMessageA(combo, message, wparam, lparam);
  }
  // While the list is down, the characters checked here are swallowed, so the key that closed the
  // list does nothing more in the edit.
  if (message == WM_CHAR && (wparam == '\r' || wparam == 0x1B) &&
      SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0))
    return 0;
  // Asking for all keys while dropped keeps a dialog from taking Enter or Escape before the edit
  // forwards them.
  if (message == WM_GETDLGCODE && SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0))
    return DefSubclassProc(edit, message, wparam, lparam) | DLGC_WANTALLKEYS;
  return DefSubclassProc(edit, message, wparam, lparam);
}

void Create(HWND hwnd, ComboState* s, const CREATESTRUCTA* cs) {
  const DWORD style = user::WindowStyle(hwnd);
  const DWORD kind = style & 0x3;
  const int item_height = user::FontLineHeight(s->font);
  // With a 16-pixel line the field is 22 high.
  s->field_height = item_height + 6;
  const int width = cs ? cs->cx : 100;
  const int height = cs ? cs->cy : 100;
  DWORD list_style = LBS_COMBOBOX | LBS_NOTIFY | WS_VSCROLL | WS_BORDER;
  if (style & CBS_SORT) list_style |= LBS_SORT;
  if (style & CBS_OWNERDRAWFIXED) list_style |= LBS_OWNERDRAWFIXED;
  if (style & CBS_OWNERDRAWVARIABLE) list_style |= LBS_OWNERDRAWVARIABLE;
  if (style & CBS_HASSTRINGS) list_style |= LBS_HASSTRINGS;
  if (style & CBS_DISABLENOSCROLL) list_style |= LBS_DISABLENOSCROLL;
  // A simple combo box's list is a child filling everything below the field.
  if (kind == CBS_SIMPLE) {
    s->list =
        CreateWindowExA(0, WC_COMBOLBOXA, "", WS_CHILD | WS_VISIBLE | list_style, 0, s->field_height, width,
                        std::max(0, height - s->field_height), hwnd,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(user::kComboListId)), nullptr, nullptr);
  } else {
    // For the drop-down kinds the requested height sets only the popup's height, at least one item
    // plus 2. A requested height of 200 with a 22 field gives 178, and the window itself is then
    // shrunk to the field.
    s->dropped_height = std::max(height - s->field_height, item_height + 2);
    s->list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, WC_COMBOLBOXA, "", WS_POPUP | list_style, 0,
                              0, width, s->dropped_height, hwnd, nullptr, nullptr, nullptr);
  }
  // Tells the list which combo box it belongs to.
  if (s->list) SendMessageA(s->list, user::kListSetCombo, reinterpret_cast<WPARAM>(hwnd), 0);
  if (kind == CBS_SIMPLE || kind == CBS_DROPDOWN) {
    DWORD edit_style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
    if (style & CBS_UPPERCASE) edit_style |= ES_UPPERCASE;
    if (style & CBS_LOWERCASE) edit_style |= ES_LOWERCASE;
    // A drop-down's edit stops 3 pixels short of the button and sits inside the field's sunken
    // edge. A simple combo box's edit spans the full width with its own client edge.
    const int right = kind == CBS_SIMPLE ? width : width - 3 - ButtonWidth();
    const int inset = kind == CBS_SIMPLE ? 0 : 3;
    s->edit =
        CreateWindowExA(kind == CBS_SIMPLE ? WS_EX_CLIENTEDGE : 0, WC_EDITA, "", edit_style, inset, inset,
                        std::max(1, right - inset), s->field_height - 2 * inset, hwnd,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(user::kComboEditId)), nullptr, nullptr);
    if (s->edit) SetWindowSubclass(s->edit, EditForward, 1, reinterpret_cast<DWORD_PTR>(hwnd));
  }
  if (kind != CBS_SIMPLE)
    SetWindowPos(hwnd, nullptr, 0, 0, width, s->field_height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The edit (and a simple combo box's list) follow the combo box's size.
LRESULT OnSize(HWND hwnd, ComboState* s, LPARAM lparam) {
  // The new client width and height come from the low and high words.
  const int width = LOWORD(lparam), height = HIWORD(lparam);
  const bool simple = ComboKind(hwnd) == CBS_SIMPLE;
  if (s->edit) {
    const int right = simple ? width : width - 3 - ButtonWidth();
    const int inset = simple ? 0 : 3;
    MoveWindow(s->edit, inset, inset, std::max(1, right - inset), s->field_height - 2 * inset, TRUE);
  }
  if (simple && s->list)
    MoveWindow(s->list, 0, s->field_height, width, std::max(0, height - s->field_height), TRUE);
  return 0;
}

void FillInfo(HWND hwnd, ComboState* s, COMBOBOXINFO* info) {
  info->rcItem = ItemRect(hwnd, s);
  info->rcButton = ButtonRect(hwnd, s);
  info->stateButton = ComboKind(hwnd) == CBS_SIMPLE ? STATE_SYSTEM_INVISIBLE
                      : s->dropped                  ? STATE_SYSTEM_PRESSED
                                                    : 0;
  info->hwndCombo = hwnd;
  // A drop-down list reports itself as the item window.
  info->hwndItem = s->edit ? s->edit : hwnd;
  info->hwndList = s->list;
}

LRESULT ToList(ComboState* s, UINT message, WPARAM wparam, LPARAM lparam) {
  return SendMessageA(s->list, message, wparam, lparam);
}

void ToggleDrop(HWND hwnd, ComboState* s, bool from_mouse) {
  if (s->dropped)
    CloseUp(hwnd, s, true);
  else
    Drop(hwnd, s, from_mouse);
}

void SetEditText(ComboState* s, const char* text) {
  s->setting_text = true;
  SetWindowTextA(s->edit, text);
  s->setting_text = false;
}

// ---- message handlers ---------------------------------------------------------

LRESULT OnNcCreate(HWND hwnd, WPARAM wparam, LPARAM lparam) {
  // State is attached before DefWindowProcA runs, so every later message, including WM_CREATE,
  // finds it in ComboProc.
  user::AttachState<ComboState>(hwnd);
  // Scroll bars asked of a combo box are its list's: a frame bar of its own
  // would narrow the field and show its arrows beside the button.
  const DWORD style = user::WindowStyle(hwnd);
  if (style & (WS_VSCROLL | WS_HSCROLL))
    SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(style & ~(WS_VSCROLL | WS_HSCROLL)));
  return DefWindowProcA(hwnd, WM_NCCREATE, wparam, lparam);
}

LRESULT OnDestroy(HWND hwnd, ComboState* s) {
  // The top-level hook exists only while the list is down.
  if (s->dropped) WatchTop(hwnd, false);
  // Only the popup list is destroyed here; a simple combo box's list is its child.
  if (s->list && IsWindow(s->list) && ComboKind(hwnd) != CBS_SIMPLE) DestroyWindow(s->list);
  s->list = nullptr;
  return 0;
}

LRESULT OnSetFont(HWND hwnd, ComboState* s, WPARAM wparam, LPARAM lparam) {
  s->font = reinterpret_cast<HFONT>(wparam);
  if (s->edit) SendMessageA(s->edit, WM_SETFONT, wparam, lparam);
  if (s->list) SendMessageA(s->list, WM_SETFONT, wparam, lparam);
  // The low word of lparam asks for a repaint.
  if (LOWORD(lparam)) user::Redraw(hwnd);
  return 0;
}

LRESULT OnEnable(HWND hwnd, ComboState* s, WPARAM wparam) {
  if (s->edit) EnableWindow(s->edit, static_cast<BOOL>(wparam));
  user::Redraw(hwnd);
  return 0;
}

// The edit holds a drop-down's text; a drop-down list's text picks its item.
LRESULT OnSetText(HWND hwnd, ComboState* s, LPARAM lparam) {
  if (s->edit) {
    SetEditText(s, reinterpret_cast<const char*>(lparam));
    return TRUE;
  }
  // Searching from -1 covers the whole list. When no exact match is found, the selection is left
  // as it was and CB_ERR is returned.
  const LRESULT found = ToList(s, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lparam);
  if (found < 0) return CB_ERR;
  ToList(s, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
  user::Redraw(hwnd);
  return TRUE;
}

LRESULT OnGetText(ComboState* s, UINT message, WPARAM wparam, LPARAM lparam) {
  if (s->edit) return SendMessageA(s->edit, message, wparam, lparam);
  // A drop-down list reports the item the field shows, which while dropped is the one it was
  // opened with.
  const int sel = Chosen(s);
  const std::string text = sel >= 0 ? ItemText(s, sel) : std::string();
  if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
  if (!wparam || !lparam) return 0;
  // wparam is the buffer size, terminator included: "Apple" into a 4-byte buffer copies "App" and
  // returns 3.
  const size_t n = std::min(text.size(), static_cast<size_t>(wparam) - 1);
  text.copy(reinterpret_cast<char*>(lparam), n);
  reinterpret_cast<char*>(lparam)[n] = '\0';
  return static_cast<LRESULT>(n);
}

// With an edit, focus lives there and the edit's notices report it.
LRESULT OnSetFocus(HWND hwnd, ComboState* s) {
  // The edit's EN_SETFOCUS then sets focused and notifies, in OnEditNotice.
  if (s->edit) {
    SetFocus(s->edit);
    return 0;
  }
  s->focused = true;
  user::Redraw(hwnd);
  Notify(hwnd, CBN_SETFOCUS);
  return 0;
}

LRESULT OnKillFocus(HWND hwnd, ComboState* s) {
  // Focus loss is handled at the edit's EN_KILLFOCUS instead.
  if (s->edit) return 0;
  s->focused = false;
  CloseUp(hwnd, s, false);
  user::Redraw(hwnd);
  Notify(hwnd, CBN_KILLFOCUS);
  return 0;
}

LRESULT OnLButtonDown(HWND hwnd, ComboState* s, LPARAM lparam) {
  // The press first moves the focus where it belongs: to the edit when there is one, otherwise to
  // the combo box.
  if (GetFocus() != (s->edit ? s->edit : hwnd)) SetFocus(s->edit ? s->edit : hwnd);
  const DWORD kind = ComboKind(hwnd);
  if (kind == CBS_SIMPLE) return 0;
  const RECT button = ButtonRect(hwnd, s);
  const POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  // A drop-down list opens on a press anywhere; a drop-down with an edit opens only on its button.
  // Double clicks come here too, so a fast second click toggles again.
  if (kind == CBS_DROPDOWNLIST || PtInRect(&button, p)) ToggleDrop(hwnd, s, true);
  return 0;
}

LRESULT OnSysKeyDown(HWND hwnd, ComboState* s, WPARAM wparam, LPARAM lparam) {
  // Alt+Up and Alt+Down toggle the list.
  if ((wparam == static_cast<WPARAM>(VK_DOWN) || wparam == static_cast<WPARAM>(VK_UP)) &&
      ComboKind(hwnd) != CBS_SIMPLE) {
    ToggleDrop(hwnd, s, false);
    return 0;
  }
  return DefWindowProcA(hwnd, WM_SYSKEYDOWN, wparam, lparam);
}

LRESULT OnKeyDown(HWND hwnd, ComboState* s, WPARAM wparam, LPARAM lparam) {
  const int vk = static_cast<int>(wparam);
  if (vk == VK_F4 && ComboKind(hwnd) != CBS_SIMPLE) {
    ToggleDrop(hwnd, s, false);
    return 0;
  }
  if (s->dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    CloseUp(hwnd, s, vk == VK_RETURN);
    return 0;
  }
  if (vk == VK_DOWN && s->extended_ui && !s->dropped && ComboKind(hwnd) != CBS_SIMPLE) {
    Drop(hwnd, s, false);
    return 0;
  }
  // Navigation keys go to the list, whose LBN_SELCHANGE updates the field at once when closed and
  // is held back while dropped. Home and End stay with an edit, which uses them for its caret.
  if (vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT ||
      ((vk == VK_HOME || vk == VK_END) && !s->edit)) {
    SendMessageA(s->list, WM_KEYDOWN, wparam, lparam);
    return 0;
  }
  return DefWindowProcA(hwnd, WM_KEYDOWN, wparam, lparam);
}

void OnListNotice(HWND hwnd, ComboState* s, WORD code) {
  if (code == LBN_SELCHANGE) {
    if (s->dropped) return;  // taken or dropped when the list closes
    UpdateText(hwnd, s);
    Notify(hwnd, CBN_SELCHANGE);
  } else if (code == LBN_DBLCLK) {
    Notify(hwnd, CBN_DBLCLK);
  }
}

// Edit-change notices are passed on only for typing, not for text the combo box wrote itself.
void OnEditNotice(HWND hwnd, ComboState* s, WORD code) {
  switch (code) {
    case EN_CHANGE:
      if (!s->setting_text) Notify(hwnd, CBN_EDITCHANGE);
      break;
    case EN_UPDATE:
      if (!s->setting_text) Notify(hwnd, CBN_EDITUPDATE);
      break;
    case EN_SETFOCUS:
      s->focused = true;
      Notify(hwnd, CBN_SETFOCUS);
      break;
    case EN_KILLFOCUS:
      s->focused = false;
      CloseUp(hwnd, s, false);
      Notify(hwnd, CBN_KILLFOCUS);
      break;
    default:
      break;
  }
}

LRESULT OnCommand(HWND hwnd, ComboState* s, WPARAM wparam, LPARAM lparam) {
  const HWND from = reinterpret_cast<HWND>(lparam);
  // A command with no sender window did not come from the edit or the list.
  if (!from) return 0;
  if (from == s->list) OnListNotice(hwnd, s, HIWORD(wparam));
  if (from == s->edit) OnEditNotice(hwnd, s, HIWORD(wparam));
  return 0;
}

LRESULT OnResetContent(HWND hwnd, ComboState* s) {
  ToList(s, LB_RESETCONTENT, 0, 0);
  if (s->edit) SetEditText(s, "");
  user::Redraw(hwnd);
  return CB_OKAY;
}

// wparam is the index the search starts after; the found index is returned and the field is
// updated.
LRESULT OnSelectString(HWND hwnd, ComboState* s, WPARAM wparam, LPARAM lparam) {
  const LRESULT found = ToList(s, LB_FINDSTRING, wparam, lparam);
  if (found < 0) return CB_ERR;
  ToList(s, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
  UpdateText(hwnd, s);
  return found;
}

LRESULT OnGetItemHeight(ComboState* s, WPARAM wparam) {
  // -1 asks for the field's height, the inverse of OnSetItemHeight: SetItemHeight(-1, 18) makes
  // the field 24, and this then returns 18.
  if (static_cast<int>(wparam) == -1) return s->field_height - 6;
  return ToList(s, LB_GETITEMHEIGHT, wparam, 0);
}

// -1 is the field: the combo box takes the new height unless it is simple.
LRESULT OnSetItemHeight(HWND hwnd, ComboState* s, WPARAM wparam, LPARAM lparam) {
  if (static_cast<int>(wparam) != -1) return ToList(s, LB_SETITEMHEIGHT, wparam, lparam);
  // A zero height is refused with CB_ERR.
  if (LOWORD(lparam) == 0) return CB_ERR;
  s->field_height = LOWORD(lparam) + 6;
  // Only the drop-down kinds resize the window to the new field height.
  if (ComboKind(hwnd) != CBS_SIMPLE) {
    RECT window;
    GetWindowRect(hwnd, &window);
    SetWindowPos(hwnd, nullptr, 0, 0, window.right - window.left, s->field_height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  user::Redraw(hwnd);
  return CB_OKAY;
}

LRESULT OnGetDroppedWidth(HWND hwnd, ComboState* s) {
  RECT window;
  GetWindowRect(hwnd, &window);
  return std::max<LRESULT>(s->dropped_width, window.right - window.left);
}

LRESULT OnSetEditSel(ComboState* s, LPARAM lparam) {
  if (!s->edit) return CB_ERR;
  // Each word is sign-extended from 16 bits, so a high word of 0xFFFF reaches EM_SETSEL as -1.
  SendMessageA(s->edit, EM_SETSEL,
               static_cast<WPARAM>(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lparam)))),
               static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lparam))));
  return TRUE;
}

LRESULT OnLimitText(ComboState* s, WPARAM wparam) {
  if (!s->edit) return CB_ERR;
  SendMessageA(s->edit, EM_LIMITTEXT, wparam, 0);
  return TRUE;
}

LRESULT OnGetComboBoxInfo(HWND hwnd, ComboState* s, LPARAM lparam) {
  auto* info = reinterpret_cast<COMBOBOXINFO*>(lparam);
  if (!info) return FALSE;
  FillInfo(hwnd, s, info);
  return TRUE;
}

// The list messages that pass straight to the list box, and their LB_* twins.
struct ListForward {
  UINT combo;
  UINT list;
  // Set only for deletion, which can remove the item the field shows.
  bool redraw;  // the field may show what changed
};
constexpr ListForward kListForwards[] = {
    {CB_ADDSTRING, LB_ADDSTRING, false},
    {CB_INSERTSTRING, LB_INSERTSTRING, false},
    {CB_DELETESTRING, LB_DELETESTRING, true},
    {CB_GETCOUNT, LB_GETCOUNT, false},
    {CB_GETCURSEL, LB_GETCURSEL, false},
    {CB_GETLBTEXT, LB_GETTEXT, false},
    {CB_GETLBTEXTLEN, LB_GETTEXTLEN, false},
    {CB_FINDSTRING, LB_FINDSTRING, false},
    {CB_FINDSTRINGEXACT, LB_FINDSTRINGEXACT, false},
    {CB_GETITEMDATA, LB_GETITEMDATA, false},
    {CB_SETITEMDATA, LB_SETITEMDATA, false},
    {CB_GETTOPINDEX, LB_GETTOPINDEX, false},
    {CB_SETTOPINDEX, LB_SETTOPINDEX, false},
};

const ListForward* FindListForward(UINT message) {
  for (const ListForward& f : kListForwards)
    if (f.combo == message) return &f;
  return nullptr;
}

// The CB_* messages: the list's own pass to it, the rest are the field's.
LRESULT ComboMessage(HWND hwnd, ComboState* s, UINT message, WPARAM wparam, LPARAM lparam) {
  // Answered before the table, so callers see the item the field shows: while dropped, the one it
  // opened with.
  if (message == CB_GETCURSEL) return Chosen(s);
  if (const ListForward* forward = FindListForward(message)) {
    const LRESULT r = ToList(s, forward->list, wparam, lparam);
    if (forward->redraw) user::Redraw(hwnd);
    return r;
  }
  switch (message) {
    case CB_RESETCONTENT:
      return OnResetContent(hwnd, s);
    case CB_SETCURSEL: {
      const LRESULT r = ToList(s, LB_SETCURSEL, wparam, 0);
      // A selection set while dropped becomes the baseline, so a later cancel keeps it instead of
      // undoing it.
      if (s->dropped) s->sel_on_drop = CurSel(s);
      UpdateText(hwnd, s);
      return r;
    }
    case CB_SELECTSTRING:
      return OnSelectString(hwnd, s, wparam, lparam);
    case CB_GETITEMHEIGHT:
      return OnGetItemHeight(s, wparam);
    case CB_SETITEMHEIGHT:
      return OnSetItemHeight(hwnd, s, wparam, lparam);
    case CB_SHOWDROPDOWN:
      // A close through CB_SHOWDROPDOWN counts as accepted.
      if (wparam)
        Drop(hwnd, s, false);
      else
        CloseUp(hwnd, s, true);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return s->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT:
      if (lparam) *reinterpret_cast<RECT*>(lparam) = DroppedRect(hwnd, s);
      return TRUE;
    case CB_GETDROPPEDWIDTH:
      return OnGetDroppedWidth(hwnd, s);
    case CB_SETDROPPEDWIDTH:
      s->dropped_width = static_cast<int>(wparam);
      return s->dropped_width;
    case CB_SETEXTENDEDUI:
      s->extended_ui = wparam != 0;
      return CB_OKAY;
    case CB_GETEXTENDEDUI:
      return s->extended_ui ? TRUE : FALSE;
    case CB_GETEDITSEL:
      return s->edit ? SendMessageA(s->edit, EM_GETSEL, wparam, lparam) : CB_ERR;
    case CB_SETEDITSEL:
      return OnSetEditSel(s, lparam);
    case CB_LIMITTEXT:
      return OnLimitText(s, wparam);
    case CB_GETCOMBOBOXINFO:
      return OnGetComboBoxInfo(hwnd, s, lparam);
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

// Until OnNcCreate attaches the state, every message except WM_NCCREATE goes to DefWindowProcA.
LRESULT ComboProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* s = user::StateOf<ComboState>(hwnd);
  if (!s) {
    if (message == WM_NCCREATE) return OnNcCreate(hwnd, wparam, lparam);
    return DefWindowProcA(hwnd, message, wparam, lparam);
  }
  // Every message from CB_GETEDITSEL through CB_GETCOMBOBOXINFO goes to ComboMessage; any code in
  // that range it does not handle falls to its default.
  if (message >= CB_GETEDITSEL && message <= CB_GETCOMBOBOXINFO)
    return ComboMessage(hwnd, s, message, wparam, lparam);
  switch (message) {
    case WM_CREATE:
      Create(hwnd, s, reinterpret_cast<const CREATESTRUCTA*>(lparam));
      // Returning -1 from WM_CREATE fails the window's creation when the list could not be made.
      return s->list ? 0 : -1;
    case WM_DESTROY:
      return OnDestroy(hwnd, s);
    case WM_SIZE:
      return OnSize(hwnd, s, lparam);
    case WM_NCDESTROY:
      return user::DetachState(hwnd, s, message, wparam, lparam);
    case WM_GETDLGCODE:
      // Enter and Escape close the dropped list instead of pressing the form's buttons.
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (s->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_ERASEBKGND:
      // Paint fills the whole client area itself, so there is nothing to erase.
      return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return user::PaintMessage(hwnd, message, wparam, [&](HDC hdc) { Paint(hwnd, s, hdc); });
    case WM_SETFONT:
      return OnSetFont(hwnd, s, wparam, lparam);
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s->font);
    case WM_ENABLE:
      return OnEnable(hwnd, s, wparam);
    case WM_SETTEXT:
      return OnSetText(hwnd, s, lparam);
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      return OnGetText(s, message, wparam, lparam);
    case WM_SETFOCUS:
      return OnSetFocus(hwnd, s);
    case WM_KILLFOCUS:
      return OnKillFocus(hwnd, s);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return OnLButtonDown(hwnd, s, lparam);
    case WM_SYSKEYDOWN:
      return OnSysKeyDown(hwnd, s, wparam, lparam);
    case WM_KEYDOWN:
      return OnKeyDown(hwnd, s, wparam, lparam);
    case WM_CHAR:
      // Without an edit, typed characters go to the list.
      if (!s->edit) SendMessageA(s->list, WM_CHAR, wparam, lparam);
      return 0;
    case WM_MOUSEWHEEL:
      // The wheel scrolls the open list under the pointer.
      if (s->dropped) return SendMessageA(s->list, message, wparam, lparam);
      return DefWindowProcA(hwnd, message, wparam, lparam);
    case WM_COMMAND:
      return OnCommand(hwnd, s, wparam, lparam);
    // Sent by WatchTopLevel as a cancel; wparam says whether the selection is taken.
    case user::kComboListDone:
      CloseUp(hwnd, s, wparam != 0);
      return 0;
    default:
      return DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

}  // namespace
}  // namespace combo_box

BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info) {
  // Only a size mismatch or a null pointer sets ERROR_INVALID_PARAMETER. A dead window or a
  // different class returns FALSE without setting an error.
  if (!info || info->cbSize != sizeof(COMBOBOXINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsWindow(combo)) return FALSE;
  char name[16] = {};
  GetClassNameA(combo, name, sizeof(name));
  if (std::string_view(name) != WC_COMBOBOXA) return FALSE;
  return static_cast<BOOL>(SendMessageA(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)));
}

namespace user {

bool RegisterComboBoxClass() {
  // CS_DBLCLKS makes second clicks arrive as WM_LBUTTONDBLCLK, which ComboProc handles as a press.
  return RegisterControlClass(WC_COMBOBOXA, combo_box::ComboProc,
                              CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS);
}

}  // namespace user

}  // namespace plat
