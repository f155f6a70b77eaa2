/*
 * Drives the platform list box through messages, synthetic clicks and keys. It checks the item
 * store, sorting and search, selection in single, extended and multiple modes, the LBN_ notices
 * sent to the parent, scrolling geometry, owner drawing and painting. The fixture's List builds a
 * notifying, vertically scrolling box of "item N" rows, then clears the notices recorded while
 * building it so each test counts only its own. SetKeys writes Shift and Control into the thread's
 * keyboard state, where the control reads its modifiers. TearDown clears both keys so a held
 * modifier cannot leak into the next test.
 */
#include <gtest/gtest.h>

#include <string>

#include "ControlTestSupport.h"
#include "platform/user/Focus.h"
#include "platform/user/ListBox.h"
#include "platform/user/ScrollBar.h"

using namespace plat;

namespace {

class ListBox : public usertest::ControlTest {
 protected:
  void TearDown() override {
    SetKeys(false, false);
    ControlTest::TearDown();
  }
  // The control gets id 31, which the double-click test expects back in its notice. The default
  // height of 100 pixels is the figure the tests divide by the item height to get rows per page.
  HWND List(DWORD style, int items, int height = 100) {
    HWND list = Child(WC_LISTBOXA, "", WS_VSCROLL | LBS_NOTIFY | style, 10, 10, 120, height, 31);
    for (int i = 0; i < items; ++i) {
      const std::string text = "item " + std::to_string(i);
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // Drops whatever was recorded while the box was created and filled, so SelChanges and Commands
    // start from zero.
    notices_.clear();
    return list;
  }
  static std::string TextOf(HWND list, int index) {
    // Rows are short "item N" strings, so 64 bytes holds any of them; an invalid index writes
    // nothing and leaves the buffer empty.
    char buffer[64] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
  static void SetKeys(bool shift, bool ctrl) {
    BYTE keys[256];
    GetKeyboardState(keys);
    // 0x80 is the high bit that marks a key as down in the keyboard-state array; every other key
    // keeps its current state.
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
  }
  size_t SelChanges() const {
    size_t n = 0;
    // Counts only LBN_SELCHANGE among the recorded commands; other codes such as LBN_DBLCLK are
    // ignored.
    for (const auto& c : Commands()) n += c.code == LBN_SELCHANGE;
    return n;
  }
  int ItemHeight(HWND list) { return static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0)); }
};

TEST_F(ListBox, ItemsKeepTextDataAndSortOrder) {
  // LBS_SORT turns the insertion order pear, Apple, fig into Apple, fig, pear, compared without
  // regard to case.
  HWND list = Child(WC_LISTBOXA, "", LBS_SORT, 0, 0, 100, 100);
  for (const char* text : {"pear", "Apple", "fig"})
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(TextOf(list, 0), "Apple");
  EXPECT_EQ(TextOf(list, 2), "pear");
  EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, 2, 0), 4);
  // LB_INSERTSTRING places kiwi at index 1 even in a sorted box and returns that index, giving
  // Apple, kiwi, fig, pear.
  EXPECT_EQ(SendMessageA(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("kiwi")), 1);
  EXPECT_EQ(SendMessageA(list, LB_SETITEMDATA, 1, 77), TRUE);
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 77);
  // LB_FINDSTRING matches a case-insensitive prefix, so "PE" finds pear, now at 3.
  // LB_FINDSTRINGEXACT needs the whole text, so "fi" fails while "FIG" finds index 2.
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("PE")), 3);
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("fi")),
            LB_ERR);
  EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("FIG")),
            2);
  // With pear (3) selected, deleting Apple (0) returns the new count 3 and shifts pear, with its
  // selection, to index 2.
  SendMessageA(list, LB_SETCURSEL, 3, 0);
  EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 0, 0), 3);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2) << "the selection follows its item";
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 9, 0), LB_ERR);
  EXPECT_TRUE(Commands().empty()) << "changes from code do not notify";
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
}

struct ListBoxKeyCase {
  int vk;
  int from;
  int expected;
};

TEST_F(ListBox, KeyboardMovesTheSelectionAndNotifies) {
  HWND list = List(0, 20);
  SetFocus(list);
  // Gives the rows that fit in the 100-pixel height. With a 16-pixel item height, page is 6, so
  // VK_NEXT from 0 lands on 5 and VK_PRIOR from 19 lands on 14.
  const int page = 100 / ItemHeight(list);
  const ListBoxKeyCase cases[] = {
      {VK_DOWN, 3, 4},
      {VK_UP, 3, 2},
      {VK_UP, 0, 0},
      {VK_HOME, 7, 0},
      {VK_END, 3, 19},
      {VK_NEXT, 0, page - 1},
      {VK_PRIOR, 19, 19 - (page - 1)},
  };
  for (const ListBoxKeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.vk << " from " << c.from);
    // Setting the start from code sends no notice. Clearing after it makes SelChanges count only
    // what the key caused: one notice when the selection moves, none for VK_UP at row 0.
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(c.from), 0);
    notices_.clear();
    Key(list, c.vk);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), c.expected);
    EXPECT_EQ(SelChanges(), c.from == c.expected ? 0u : 1u);
    const int top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
    EXPECT_LE(top, c.expected);
    // The top index must put the new selection inside the visible page, so every move scrolls it
    // into view.
    EXPECT_GT(top + page, c.expected) << "the selection is scrolled into view";
  }
  // The last case left the selection at 19 - (page - 1). Every row begins with "item", so 'i'
  // steps one row on, and the modulo wraps 19 to 0.
  SendMessageA(list, WM_CHAR, 'i', 1);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), static_cast<LRESULT>((19 - (page - 1) + 1) % 20))
      << "a letter moves to the next item that begins with it";
  // The scroll bar position follows the top index after the key-driven scrolling.
  EXPECT_EQ(GetScrollPos(list, SB_VERT), SendMessageA(list, LB_GETTOPINDEX, 0, 0));
}

TEST_F(ListBox, ExtendedSelectionWithShiftAndControl) {
  HWND list = List(LBS_EXTENDEDSEL, 10);
  const int h = ItemHeight(list);
  // y = 2h + 1 falls one pixel into row 2, since the top index is still 0.
  Click(list, 5, 2 * h + 1);
  // Shift-clicking row 5 extends from row 2, selecting rows 2 to 5, four items.
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(5, 5 * h + 1));
  SendMessageA(list, WM_LBUTTONUP, MK_SHIFT, At(5, 5 * h + 1));
  EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 4);
  // Ctrl-clicking row 3 toggles it off, leaving 2, 4 and 5, and moves the anchor to 3.
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, At(5, 3 * h + 1));
  SendMessageA(list, WM_LBUTTONUP, MK_CONTROL, At(5, 3 * h + 1));
  int items[10] = {};
  ASSERT_EQ(SendMessageA(list, LB_GETSELITEMS, 10, reinterpret_cast<LPARAM>(items)), 3);
  EXPECT_EQ(items[0], 2);
  EXPECT_EQ(items[1], 4);
  EXPECT_EQ(items[2], 5);
  // With Shift held, the down arrow moves the caret from 3 to 4 and reselects only the span from
  // the anchor.
  SetKeys(true, false);
  SetFocus(list);
  Key(list, VK_DOWN);
  EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 2) << "shift+down spans from the anchor (3) to 4";
  EXPECT_EQ(SendMessageA(list, LB_GETCARETINDEX, 0, 0), 4);
  EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 1, 0), LB_ERR) << "LB_SETCURSEL is for single selection";
}

TEST_F(ListBox, MultipleSelectionTogglesWithClicksAndSpace) {
  HWND list = List(LBS_MULTIPLESEL, 5);
  const int h = ItemHeight(list);
  // In LBS_MULTIPLESEL each click toggles its row: 0 on, 1 on, 0 off, for three notices.
  Click(list, 5, 1);
  Click(list, 5, h + 1);
  Click(list, 5, 1);
  EXPECT_EQ(SendMessageA(list, LB_GETSEL, 0, 0), 0);
  EXPECT_GT(SendMessageA(list, LB_GETSEL, 1, 0), 0);
  SetFocus(list);
  Key(list, VK_DOWN);
  Key(list, VK_DOWN);
  EXPECT_EQ(SendMessageA(list, LB_GETCARETINDEX, 0, 0), 2);
  EXPECT_EQ(SendMessageA(list, LB_GETSEL, 2, 0), 0) << "arrows only move the focus";
  // Space toggles the caret row and sends the fourth notice; the two arrow presses sent none.
  SendMessageA(list, WM_KEYDOWN, VK_SPACE, 1);
  EXPECT_GT(SendMessageA(list, LB_GETSEL, 2, 0), 0);
  EXPECT_EQ(SelChanges(), 4u);
  SendMessageA(list, LB_SETSEL, FALSE, -1);
  EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 0);
}

TEST_F(ListBox, MouseSelectsDragsAndDoubleClicks) {
  HWND list = List(0, 10);
  const int h = ItemHeight(list);
  // Button-down selects row 1 and captures the mouse, so the move to row 3 drags the selection
  // there, one LBN_SELCHANGE per move.
  SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, At(5, h + 1));
  EXPECT_EQ(GetCapture(), list);
  SendMessageA(list, WM_MOUSEMOVE, MK_LBUTTON, At(5, 3 * h + 1));
  SendMessageA(list, WM_LBUTTONUP, 0, At(5, 3 * h + 1));
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(SelChanges(), 2u);
  SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, At(5, 3 * h + 1));
  // The notice carries the id 31 given by List and the list's own handle.
  EXPECT_EQ(Commands().back(), (usertest::Notice{WM_COMMAND, LBN_DBLCLK, 31, list}));
}

TEST_F(ListBox, GeometryQueriesAndScrolling) {
  HWND list = List(0, 30);
  const int h = ItemHeight(list);
  // With row 5 on top, row 7 sits two rows down, from 2h to 3h.
  SendMessageA(list, LB_SETTOPINDEX, 5, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 5);
  RECT r;
  ASSERT_EQ(SendMessageA(list, LB_GETITEMRECT, 7, reinterpret_cast<LPARAM>(&r)), 1);
  EXPECT_EQ(r.top, 2 * h);
  EXPECT_EQ(r.bottom, 3 * h);
  // LB_ITEMFROMPOINT packs the row into the low word and puts 0 in the high word for a point
  // inside the client area.
  const LRESULT hit = SendMessageA(list, LB_ITEMFROMPOINT, 0, At(5, 2 * h + 2));
  EXPECT_EQ(LOWORD(static_cast<uintptr_t>(hit)), 7);
  EXPECT_EQ(HIWORD(static_cast<uintptr_t>(hit)), 0);
  SendMessageA(list, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 6);
  // SB_BOTTOM stops once the last row fills the bottom, so top = count - rows per page. The scroll
  // info gives nMax as count - 1 and nPage as rows per page.
  SendMessageA(list, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 30 - 100 / h);
  SCROLLINFO info;
  info.fMask = SIF_ALL;
  GetScrollInfo(list, SB_VERT, &info);
  EXPECT_EQ(info.nMax, 29);
  EXPECT_EQ(info.nPage, static_cast<UINT>(100 / h));
}

TEST_F(ListBox, OwnerDrawAsksTheParentToMeasureAndDraw) {
  std::vector<UINT> drawn;
  // Answers every measure with a height of 20 and records each drawn item as its id, adding 0x100
  // when it is drawn selected. Each item's top must be 20 times its id because the top index is 0.
  on_parent_ = [&](UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
    if (message == WM_MEASUREITEM) {
      reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->itemHeight = 20;
      *result = TRUE;
      return true;
    }
    if (message == WM_DRAWITEM) {
      const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      EXPECT_EQ(dis->CtlType, ODT_LISTBOX);
      drawn.push_back(dis->itemID | (dis->itemState & ODS_SELECTED ? 0x100u : 0u));
      EXPECT_EQ(dis->rcItem.top, static_cast<LONG>(20 * dis->itemID));
      *result = TRUE;
      return true;
    }
    return false;
  };
  // With LBS_OWNERDRAWFIXED and no LBS_HASSTRINGS, the height comes from the parent's measure, and
  // LB_ADDSTRING's lParam is stored as the item's data.
  HWND list = Child(WC_LISTBOXA, "", LBS_OWNERDRAWFIXED, 0, 0, 100, 100);
  EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0), 20);
  SendMessageA(list, LB_ADDSTRING, 0, 1111);
  SendMessageA(list, LB_ADDSTRING, 0, 2222);
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 2222)
      << "without LBS_HASSTRINGS the value is the item's data";
  SendMessageA(list, LB_SETCURSEL, 1, 0);
  drawn.clear();
  // Taking the snapshot paints the box: item 0 is drawn plain and item 1, the selected one, as
  // 0x101.
  Snapshot shot(list);
  EXPECT_EQ(drawn, (std::vector<UINT>{0u, 0x101u}));
  // The handler captures drawn by reference, so it is removed before drawn goes out of scope.
  on_parent_ = nullptr;
}

TEST_F(ListBox, SelectedItemIsPaintedHighlighted) {
  HWND list = List(0, 3);
  const int h = ItemHeight(list);
  SendMessageA(list, LB_SETCURSEL, 1, 0);
  Snapshot shot(list);
  // x = 60 lies inside the 120-pixel rows; y = h + 1 is in selected row 1 and y = 1 in unselected
  // row 0.
  EXPECT_EQ(shot.At(60, h + 1), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(shot.At(60, 1), GetSysColor(COLOR_WINDOW));
}

}  // namespace
