/*
 * Checks the combo box control in its drop-down-list, drop-down and simple kinds: how the list
 * drops, closes and picks, which notifications it sends and in what order, how it answers keys,
 * how its edit and list children are placed, and how it paints. The `ComboBox` fixture builds
 * numbered combos, collects `WM_COMMAND` notification codes and reads `GetComboBoxInfo` and window
 * text. Most tests send messages directly. `ComboOnScreen` instead runs on the headless backend
 * only: it injects real mouse, key, text and window events, pumps them into messages, and judges
 * whether each list row is hidden, shown or marked from the colour of one screen pixel in it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "ControlTestSupport.h"
#include "platform/backend/Backend.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/user/ComboBox.h"
#include "platform/user/Edit.h"
#include "platform/user/Focus.h"
#include "platform/user/ListBox.h"
#include "platform/user/NonClient.h"
#include "platform/user/Screen.h"

using namespace plat;

namespace {

class ComboBox : public usertest::ControlTest {
 protected:
  // Creates combo 41 with items "choice 0" up to "choice items-1", always adding `WS_VSCROLL`. It
  // then clears `notices_` so notices from adding items never reach a test.
  HWND Combo(DWORD kind, int items = 5) {
    HWND combo = Child(WC_COMBOBOXA, "", kind | WS_VSCROLL, 20, 20, 150, 200, 41);
    for (int i = 0; i < items; ++i) {
      const std::string text = "choice " + std::to_string(i);
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    notices_.clear();
    return combo;
  }
  // The notification codes of the collected `WM_COMMAND` notices, in the order they arrived.
  std::vector<WORD> Codes() const {
    std::vector<WORD> codes;
    for (const auto& n : Commands()) codes.push_back(n.code);
    return codes;
  }
  // Fails the test, without stopping it, when the combo box refuses the query.
  static COMBOBOXINFO Info(HWND combo) {
    COMBOBOXINFO info;
    EXPECT_TRUE(GetComboBoxInfo(combo, &info));
    return info;
  }
  // The zeroed buffer makes a failed read come back empty; longer text is cut to 63 characters.
  static std::string Text(HWND hwnd) {
    char buffer[64] = {};
    GetWindowTextA(hwnd, buffer, sizeof(buffer));
    return buffer;
  }
};

TEST_F(ComboBox, DropDownListPicksWithTheMouseAndNotifiesInOrder) {
  HWND combo = Combo(CBS_DROPDOWNLIST);
  // Choosing from code sends no notification.
  SendMessageA(combo, CB_SETCURSEL, 1, 0);
  EXPECT_TRUE(Commands().empty());
  RECT window;
  GetWindowRect(combo, &window);
  // Although 200 pixels were asked for, the window is only as high as its field.
  EXPECT_LT(window.bottom - window.top, 40) << "the combo box keeps only its field's height";
  // A press on the field drops the list, and the list takes the capture.
  SendMessageA(combo, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 5));
  ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  const COMBOBOXINFO info = Info(combo);
  EXPECT_TRUE(IsWindowVisible(info.hwndList));
  EXPECT_EQ(GetCapture(), info.hwndList);
  RECT list;
  GetWindowRect(info.hwndList, &list);
  EXPECT_EQ(list.top, window.bottom) << "the list opens below the field";
  // The release of the press that dropped the list, outside it, leaves it open.
  SendMessageA(combo, WM_LBUTTONUP, 0, At(10, 5));
  SendMessageA(info.hwndList, WM_LBUTTONUP, 0, At(10, -10));
  EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  const int h = static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
  // 3 * h + 2 falls in row 3 by integer division; with h = 16 it is y = 50, and row 3 spans 48 to
  // 63.
  SendMessageA(info.hwndList, WM_MOUSEMOVE, 0, At(10, 3 * h + 2));
  EXPECT_EQ(SendMessageA(info.hwndList, LB_GETCURSEL, 0, 0), 3) << "the list follows the mouse";
  SendMessageA(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 3 * h + 2));
  SendMessageA(info.hwndList, WM_LBUTTONUP, 0, At(10, 3 * h + 2));
  EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_FALSE(IsWindowVisible(info.hwndList));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(Text(combo), "choice 3");
  // `CBN_SETFOCUS` comes first because the press gave the combo box the focus; the choice is made
  // before the close-up, and the confirmation comes last.
  EXPECT_EQ(Codes(),
            (std::vector<WORD>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDOK}));
}

TEST_F(ComboBox, ClickOutsideOrEscapeCancelsTheDrop) {
  HWND combo = Combo(CBS_DROPDOWNLIST);
  SendMessageA(combo, CB_SETCURSEL, 2, 0);
  SetFocus(combo);
  // Cleared after `SetFocus`, so the focus notice is not among the expected codes.
  notices_.clear();
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  const COMBOBOXINFO info = Info(combo);
  EXPECT_EQ(info.stateButton, STATE_SYSTEM_PRESSED);
  // Hovering marks row 0 first. The press far above the list then cancels, so selection 2 is kept.
  SendMessageA(info.hwndList, WM_MOUSEMOVE, 0, At(10, 2));
  SendMessageA(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, At(10, -50));
  EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2) << "a cancelled drop keeps the old choice";
  EXPECT_EQ(Codes(), (std::vector<WORD>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELENDCANCEL}));

  notices_.clear();
  // F4 opens the list and Escape closes it, with the same cancel codes as the outside click.
  SendMessageA(combo, WM_KEYDOWN, VK_F4, 1);
  EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  SendMessageA(combo, WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(Codes(), (std::vector<WORD>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELENDCANCEL}));
}

TEST_F(ComboBox, ArrowKeysChangeTheChoiceWhileClosed) {
  HWND combo = Combo(CBS_DROPDOWNLIST);
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  SetFocus(combo);
  notices_.clear();
  // Closed, each arrow key chooses at once and notifies: 0 → 1 → 2 → 1.
  Key(combo, VK_DOWN);
  Key(combo, VK_DOWN);
  Key(combo, VK_UP);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Codes(), (std::vector<WORD>{CBN_SELCHANGE, CBN_SELCHANGE, CBN_SELCHANGE}));
  // All items begin with "c", so from 1 the next one beginning with it is 2.
  SendMessageA(combo, WM_CHAR, 'c', 1);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2) << "a letter picks the next item beginning with it";
}

TEST_F(ComboBox, DropDownHasAnEditThatReportsEditChanges) {
  HWND combo = Combo(CBS_DROPDOWN);
  const COMBOBOXINFO info = Info(combo);
  // A drop-down combo has its own edit child, distinct from the combo window.
  ASSERT_NE(info.hwndItem, combo);
  EXPECT_EQ(GetParent(info.hwndItem), combo);
  // 0 means the button is visible and not pressed.
  EXPECT_EQ(info.stateButton, 0u);
  EXPECT_GT(info.rcButton.right - info.rcButton.left, 0);
  EXPECT_LE(info.rcItem.right, info.rcButton.left);
  SendMessageA(combo, CB_SETCURSEL, 4, 0);
  EXPECT_EQ(Text(info.hwndItem), "choice 4");
  // Filling the edit from a choice sends neither edit notification.
  EXPECT_TRUE(Commands().empty()) << "the combo box's own text changes are no edit changes";
  SetFocus(combo);
  // Focusing the combo box passes the focus on to its edit.
  EXPECT_EQ(GetFocus(), info.hwndItem);
  notices_.clear();
  Type(info.hwndItem, "x");
  EXPECT_EQ(Codes(), (std::vector<WORD>{CBN_EDITUPDATE, CBN_EDITCHANGE}));
  // The dropped list is reached with the keys from the edit as well.
  notices_.clear();
  // Keys sent to the edit reach the combo box. F4 opens the list, Up moves from 4 to 3, and Return
  // closes the list and takes 3.
  SendMessageA(info.hwndItem, WM_KEYDOWN, VK_F4, 1);
  EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  SendMessageA(info.hwndItem, WM_KEYDOWN, VK_UP, 1);
  SendMessageA(info.hwndItem, WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(Text(combo), "choice 3");
  EXPECT_EQ(Codes(), (std::vector<WORD>{CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP, CBN_SELENDOK}));
}

TEST_F(ComboBox, SimpleComboShowsItsListAsAChild) {
  HWND combo = Combo(CBS_SIMPLE);
  const COMBOBOXINFO info = Info(combo);
  // A simple combo has no button; its list is a visible child of the combo box.
  EXPECT_EQ(info.stateButton, STATE_SYSTEM_INVISIBLE);
  EXPECT_EQ(GetParent(info.hwndList), combo);
  EXPECT_TRUE(GetWindowLongA(info.hwndList, GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(IsWindowVisible(info.hwndList));
  RECT r;
  GetWindowRect(combo, &r);
  EXPECT_EQ(r.bottom - r.top, 200) << "a simple combo box keeps its full height";
  const int h = static_cast<int>(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0));
  // y = 2 * h + 1 lies in row 2.
  Click(info.hwndList, 5, 2 * h + 1);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Text(info.hwndItem), "choice 2");
  // Only the last code is checked, since the click can send others before it.
  EXPECT_EQ(Codes().back(), CBN_SELCHANGE);
}

TEST_F(ComboBox, EditAndShownListFollowTheComboBoxSize) {
  for (DWORD kind : {DWORD{CBS_DROPDOWN}, DWORD{CBS_SIMPLE}}) {
    SCOPED_TRACE(kind);
    HWND combo = Combo(kind);
    // The combo box is shrunk to 120 by 120 and its children must follow.
    MoveWindow(combo, 20, 20, 120, 120, TRUE);
    const COMBOBOXINFO info = Info(combo);
    RECT c, edit;
    GetWindowRect(combo, &c);
    GetWindowRect(info.hwndItem, &edit);
    EXPECT_EQ(c.right - c.left, 120);
    if (kind == CBS_SIMPLE) {
      // In the simple kind, the edit reaches the right edge, and the list spans the full width
      // down to the bottom.
      EXPECT_EQ(edit.right, c.right);
      RECT list;
      GetWindowRect(info.hwndList, &list);
      EXPECT_EQ(list.right - list.left, 120);
      EXPECT_EQ(list.bottom, c.bottom);
    } else {
      // The edit ends before the button, which stays visible.
      EXPECT_EQ(edit.right, c.right - 3 - GetSystemMetrics(SM_CXVSCROLL));
      EXPECT_LE(edit.right, c.left + info.rcButton.left);
    }
    DestroyWindow(combo);
  }
}

TEST_F(ComboBox, ListMessagesMirrorTheListBox) {
  // No numbered items here. With `CBS_SORT`, the three strings are held as a, b, c.
  HWND combo = Combo(CBS_DROPDOWNLIST | CBS_SORT, 0);
  for (const char* text : {"b", "c", "a"})
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  char text[8] = {};
  SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "a");
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 2, 0), 1);
  // A start index of -1 searches the whole list.
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("c")),
            2);
  // Selecting "b" returns its index 1 and fills the field with it.
  EXPECT_EQ(SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("b")), 1);
  EXPECT_EQ(Text(combo), "b");
  SendMessageA(combo, CB_SETITEMDATA, 1, 42);
  EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 1, 0), 42);
  // An index out of range fails and leaves no selection, as the next line shows.
  EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  // In a drop-down list, setting the text selects the item that matches it.
  EXPECT_EQ(SetWindowTextA(combo, "c"), TRUE);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2) << "a drop-down list's text picks the matching item";
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
  COMBOBOXINFO wrong;
  // A size of 12 is not accepted as the structure's size.
  wrong.cbSize = 12;
  EXPECT_FALSE(GetComboBoxInfo(combo, &wrong));
  COMBOBOXINFO info;
  // `parent_` is no combo box.
  EXPECT_FALSE(GetComboBoxInfo(parent_, &info));
}

TEST_F(ComboBox, DroppedButtonIsPaintedPushed) {
  HWND combo = Combo(CBS_DROPDOWNLIST);
  const COMBOBOXINFO info = Info(combo);
  // One pixel inside the button's rectangle, where a raised button shows its highlight.
  const int x = info.rcButton.left + 1;
  const int y = info.rcButton.top + 1;
  EXPECT_EQ(Snapshot(combo).At(x, y), GetSysColor(COLOR_3DHILIGHT));
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  // Dropped, the button's corner turns to shadow and the inner pixel to face colour, as a pushed
  // face is painted.
  EXPECT_EQ(Snapshot(combo).At(info.rcButton.left, info.rcButton.top), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(Snapshot(combo).At(x, y), GetSysColor(COLOR_3DFACE));
  SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

// The class library asks every combo box for WS_VSCROLL: that bar is the
// list's, so the field keeps the whole width with its button inside the frame.
TEST_F(ComboBox, ScrollBarStylesGoToTheListNotTheField) {
  // Every scroll bar style is tried with both kinds that have a button.
  for (DWORD kind : {CBS_DROPDOWN, CBS_DROPDOWNLIST})
    for (DWORD bars : {WS_VSCROLL, WS_HSCROLL, WS_VSCROLL | WS_HSCROLL}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", bars " << std::hex << bars);
      HWND combo = Child(WC_COMBOBOXA, "", kind | bars, 20, 20, 120, 150);
      RECT window, client;
      GetWindowRect(combo, &window);
      GetClientRect(combo, &client);
      // The client area fills the whole window, so no scroll bar takes space from the field.
      EXPECT_EQ(client.right, window.right - window.left);
      EXPECT_EQ(client.bottom, window.bottom - window.top);
      // The scroll bar bits are gone from the combo box's own style.
      EXPECT_EQ(GetWindowLongA(combo, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL), 0);
      const COMBOBOXINFO info = Info(combo);
      EXPECT_EQ(info.rcButton.right, client.right - 2) << "the button sits inside the field's frame";
      const POINT button{window.left + (info.rcButton.left + info.rcButton.right) / 2,
                         window.top + (info.rcButton.top + info.rcButton.bottom) / 2};
      // The button's centre in screen coordinates hits the client area, not a scroll bar.
      EXPECT_EQ(SendMessageA(combo, WM_NCHITTEST, 0, MAKELPARAM(button.x, button.y)), HTCLIENT);
      // Its frame's shadow runs the full width along the top.
      Snapshot shot(combo);
      EXPECT_EQ(shot.At(client.right - 2, 0), GetSysColor(COLOR_3DSHADOW));
      DestroyWindow(combo);
    }
}

// A drop-down list on the headless screen, pressed with injected input and
// read back from the screen's pixels. Its items begin with different letters;
// "Bravo" is chosen and the combo box has the focus at the start.
class ComboOnScreen : public ComboBox {
 protected:
  // Each item begins with a different letter, so one typed letter picks exactly one item.
  static constexpr const char* kItems[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};

  // When the backend is not headless, `GTEST_SKIP` stops setup and the test body does not run.
  // Otherwise it builds combo 41 with "Bravo" chosen. It gives the parent the focus and then the
  // combo box, pumping after each, and clears the notices this causes.
  void SetUp() override {
    ComboBox::SetUp();
    screen_ = dynamic_cast<backend::HeadlessBackend*>(&backend::Current());
    if (!screen_) GTEST_SKIP() << "by design: needs the headless backend";
    combo_ = Child(WC_COMBOBOXA, "", CBS_DROPDOWNLIST | WS_VSCROLL, 20, 20, 150, 200, 41);
    for (const char* text : kItems) SendMessageA(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageA(combo_, CB_SETCURSEL, 1, 0);
    item_ = static_cast<int>(SendMessageA(combo_, CB_GETITEMHEIGHT, 0, 0));
    screen_->InjectWindowEvent(parent_, backend::EventType::FocusGained);
    Pump();
    SetFocus(combo_);
    Pump();
    notices_.clear();
  }

  void Pump() {
    user::PumpBackendEvents(0);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  RECT Field() const {
    RECT r;
    GetWindowRect(combo_, &r);
    return r;
  }
  // 8 pixels in from the field's right edge at its vertical middle, inside the drop button.
  void ClickArrow() {
    const RECT r = Field();
    screen_->InjectClick(POINT{r.right - 8, (r.top + r.bottom) / 2});
    Pump();
  }
  // Where item `index` of a list whose top edge is at `top` shows, right of its text.
  POINT Row(LONG top, int index) const {
    // x lies 110 pixels into the field, right of any item's text. y skips the list's 1-pixel top
    // border and lands in the middle of the row: with item_ = 16, top = 200 and index 2, y = 200 +
    // 1 + 32 + 8 = 241.
    return POINT{Field().left + 110, top + 1 + index * item_ + item_ / 2};
  }
  POINT RowBelow(int index) const { return Row(Field().bottom, index); }
  COLORREF OnScreen(POINT p) const {
    // The pixel is unpacked with red in bits 16–23, green in 8–15 and blue in 0–7, then rebuilt as
    // a `COLORREF` to compare with system colours.
    const uint32_t v = screen_->ScreenSnapshot()->Pixel(p.x, p.y);
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  }
  // The row's colour says whether the list shows there and whether the row is marked.
  enum class Shows { Nothing, Item, Marked };
  // The highlight colour means a marked row and the window colour an unmarked one; any other
  // colour means the list is not shown there.
  Shows RowShows(POINT p) const {
    const COLORREF c = OnScreen(p);
    return c == GetSysColor(COLOR_HIGHLIGHT) ? Shows::Marked
           : c == GetSysColor(COLOR_WINDOW)  ? Shows::Item
                                             : Shows::Nothing;
  }
  // Counts only `CBN_SELCHANGE` notices, i.e. changes of the choice.
  int Changes() const {
    int n = 0;
    for (const auto& notice : Commands()) n += notice.code == CBN_SELCHANGE;
    return n;
  }

  backend::HeadlessBackend* screen_ = nullptr;
  HWND combo_ = nullptr;
  int item_ = 0;
};

TEST_F(ComboOnScreen, ArrowOpensTheListUnderTheFieldOrAboveItAtTheBottom) {
  struct Case {
    const char* name;
    int parent_top;
    bool above;
  };
  const RECT area = user::WorkArea();
  // With the parent at the top of the work area less 40, there is no room below the field, so the
  // list must open above it.
  for (const Case& c : {Case{"room below", 100, false}, Case{"at the bottom", area.bottom - 40, true}}) {
    SCOPED_TRACE(c.name);
    SetWindowPos(parent_, nullptr, 100, c.parent_top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Pump();
    const RECT field = Field();
    // When the list opens above, it ends at the field's top: 5 rows plus 2 border pixels; with
    // item_ = 16 its top is 82 pixels above the field.
    const LONG top = c.above ? field.top - (5 * item_ + 2) : field.bottom;
    // Before the click, nothing shows at the list's place.
    EXPECT_EQ(RowShows(Row(top, 1)), Shows::Nothing);
    ClickArrow();
    EXPECT_EQ(RowShows(Row(top, 1)), Shows::Marked) << "the chosen item is marked in the open list";
    EXPECT_EQ(RowShows(Row(top, 0)), Shows::Item);
    EXPECT_EQ(RowShows(Row(top, 4)), Shows::Item);
    // Nothing shows on the other side of the field.
    EXPECT_EQ(RowShows(Row(c.above ? field.bottom : field.top - 5 * item_, 1)), Shows::Nothing);
    // The pointer marks the item it is over; only a click takes it.
    screen_->InjectMouseMove(Row(top, 3));
    Pump();
    EXPECT_EQ(RowShows(Row(top, 3)), Shows::Marked);
    EXPECT_EQ(RowShows(Row(top, 1)), Shows::Item);
    EXPECT_EQ(Changes(), 0);
    // Clicking row 2 closes the list, takes "Charlie", makes one change and ends with
    // `CBN_SELENDOK`.
    screen_->InjectClick(Row(top, 2));
    Pump();
    EXPECT_EQ(RowShows(Row(top, 2)), Shows::Nothing) << "the list closed";
    EXPECT_EQ(Text(combo_), "Charlie");
    EXPECT_EQ(Changes(), 1);
    EXPECT_EQ(Codes().back(), CBN_SELENDOK);
    // Restores "Bravo" and clears notices for the next case.
    SendMessageA(combo_, CB_SETCURSEL, 1, 0);
    notices_.clear();
  }
}

TEST_F(ComboOnScreen, KeysMoveTakeAndCancelLikeAUserExpects) {
  struct Step {
    UINT vk = 0;
    const char* text = nullptr;
    bool alt = false;
  };
  // Builders for a plain key, a key held with Alt, and typed text.
  const auto key = [](UINT vk) { return Step{vk, nullptr, false}; };
  const auto alt = [](UINT vk) { return Step{vk, nullptr, true}; };
  const auto type = [](const char* text) { return Step{0, text, false}; };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* shown;  // in the field
    int marked;         // the marked row of the open list; -1: the list is closed
    int changes;
  };
  // Each case starts closed with "Bravo" (1). With Down and Enter, Down marks 2 and Return takes
  // Charlie. With F4 after Up, Up marks Alpha and F4 takes it. Where the list is left open, Down
  // twice marks 3 while the field still shows Bravo. Closed, Down twice goes 1 → 2 → 3, which is
  // Delta, with 2 changes.
  const std::vector<Case> cases = {
      {"Down and Enter take the next item", {key(VK_F4), key(VK_DOWN), key(VK_RETURN)}, "Charlie", -1, 1},
      {"Escape keeps the old item", {key(VK_F4), key(VK_DOWN), key(VK_DOWN), key(VK_ESCAPE)}, "Bravo", -1, 0},
      {"a letter marks the next item beginning with it",
       {key(VK_F4), type("d"), key(VK_RETURN)},
       "Delta",
       -1,
       1},
      {"F4 closes and takes the marked item", {key(VK_F4), key(VK_UP), key(VK_F4)}, "Alpha", -1, 1},
      {"Alt+Down opens and Alt+Up closes", {alt(VK_DOWN), key(VK_DOWN), alt(VK_UP)}, "Charlie", -1, 1},
      {"the open list follows the keys", {key(VK_F4), key(VK_DOWN), key(VK_DOWN)}, "Bravo", 3, 0},
      {"closed, Down chooses at once", {key(VK_DOWN), key(VK_DOWN)}, "Delta", -1, 2},
      {"closed, a letter chooses at once", {type("e")}, "Echo", -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Step& step : c.steps) {
      // Alt is held by pressing `VK_MENU` before the key and releasing it after.
      if (step.alt) screen_->InjectKey(VK_MENU, true);
      if (step.text) {
        screen_->InjectText(step.text);
      } else {
        screen_->InjectKey(step.vk, true);
        screen_->InjectKey(step.vk, false);
      }
      if (step.alt) screen_->InjectKey(VK_MENU, false);
      Pump();
    }
    EXPECT_EQ(Text(combo_), c.shown);
    // Every row below the field is checked. A closed list shows nothing, and an open one marks
    // only `marked`.
    for (int row = 0; row < 5; ++row)
      EXPECT_EQ(RowShows(RowBelow(row)), c.marked < 0      ? Shows::Nothing
                                         : row == c.marked ? Shows::Marked
                                                           : Shows::Item)
          << "row " << row;
    EXPECT_EQ(Changes(), c.changes);
    // Closes the list and restores "Bravo" before the next case.
    SendMessageA(combo_, CB_SHOWDROPDOWN, FALSE, 0);
    SendMessageA(combo_, CB_SETCURSEL, 1, 0);
    Pump();
    notices_.clear();
  }
}

TEST_F(ComboOnScreen, LeavingTheComboBoxClosesTheListWithoutAChange) {
  // Another top-level window spanning 700–900 by 100–250 on screen; the click at (800, 175) lands
  // inside it.
  HWND other = CreateWindowExA(0, kClass, "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 100, 200, 150,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const std::vector<Case> cases = {
      {"a click on another window",
       [&] {
         screen_->InjectClick(POINT{800, 175});
       }},
      {"another window activated",
       [&] { screen_->InjectWindowEvent(other, backend::EventType::FocusGained); }},
      {"another program activated",
       [&] { screen_->InjectWindowEvent(parent_, backend::EventType::FocusLost); }},
      {"the window moved", [&] { MoveWindow(parent_, 120, 110, 400, 300, TRUE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case puts the parent back, gives it and the combo box the focus, opens the list and
    // marks row 3 by hovering.
    MoveWindow(parent_, 100, 100, 400, 300, TRUE);
    screen_->InjectWindowEvent(parent_, backend::EventType::FocusGained);
    Pump();
    SetFocus(combo_);
    ClickArrow();
    const POINT marked = RowBelow(3);
    screen_->InjectMouseMove(marked);
    Pump();
    ASSERT_EQ(RowShows(marked), Shows::Marked);
    notices_.clear();
    // Leaving must close the list, keep "Bravo", make no change and send `CBN_SELENDCANCEL`.
    c.leave();
    Pump();
    EXPECT_EQ(RowShows(marked), Shows::Nothing);
    EXPECT_FALSE(SendMessageA(combo_, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(Text(combo_), "Bravo");
    EXPECT_EQ(Changes(), 0);
    const std::vector<WORD> codes = Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), CBN_SELENDCANCEL), codes.end());
  }
  DestroyWindow(other);
}

TEST_F(ComboOnScreen, ALongListScrollsByItsBarAndTheWheelAndStaysOpen) {
  DestroyWindow(combo_);
  // A 100-pixel-high combo box with 20 items, so its list cannot show them all.
  combo_ = Child(WC_COMBOBOXA, "", CBS_DROPDOWNLIST | WS_VSCROLL, 20, 20, 150, 100, 42);
  for (int i = 0; i < 20; ++i) {
    const std::string text = "Item " + std::to_string(i);
    SendMessageA(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageA(combo_, CB_SETCURSEL, 0, 0);
  SetFocus(combo_);
  ClickArrow();
  ASSERT_EQ(RowShows(RowBelow(0)), Shows::Marked);
  RECT list;
  SendMessageA(combo_, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
  // The list's height less its 2 border pixels, divided by the row height.
  const int visible = (list.bottom - list.top - 2) / item_;
  ASSERT_LT(visible, 20) << "the list is longer than its window";
  // The bar's lower arrow, twice.
  for (int i = 0; i < 2; ++i) {
    // The middle of the scroll bar's width, 4 pixels above the list's bottom, on its lower arrow.
    screen_->InjectClick(POINT{list.right - 1 - GetSystemMetrics(SM_CXVSCROLL) / 2, list.bottom - 4});
    Pump();
  }
  EXPECT_TRUE(SendMessageA(combo_, CB_GETDROPPEDSTATE, 0, 0)) << "scrolling keeps the list open";
  // Row 0 is no longer marked because item 0 has scrolled out of view.
  EXPECT_EQ(RowShows(RowBelow(0)), Shows::Item) << "the marked first item scrolled away";
  // A notch of the wheel goes three items further.
  screen_->InjectMouseWheel(-WHEEL_DELTA);
  Pump();
  notices_.clear();
  // Two arrow clicks scroll by 2 items and the wheel notch by 3 more, so the top row now holds
  // Item 5.
  screen_->InjectClick(RowBelow(0));
  Pump();
  EXPECT_EQ(Text(combo_), "Item 5");
  EXPECT_EQ(Changes(), 1);
}

}  // namespace
