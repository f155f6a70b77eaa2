/*
 * Drives the platform report-view list control with messages, clicks and keys. It checks columns
 * kept in its header, item and subitem text and data, item rectangles and hit tests, and selection
 * and focus under Ctrl, Shift and LVS_SINGLESEL. It also checks the LVN_ notices to the parent,
 * including the parent's power to veto a change, plus scrolling and highlight painting. Make
 * builds a fixed five-row table, then installs a parent handler that sorts WM_NOTIFY codes into
 * changes_ (item-changing and item-changed notices) and codes_ (all others). refuse_ turns each
 * LVN_ITEMCHANGING answer into a veto. A test that installs its own handler replaces this one, so
 * changes_ and codes_ stay empty there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "platform/user/Focus.h"
#include "platform/user/Header.h"
#include "platform/user/ListView.h"
#include "platform/user/ScrollBar.h"

using namespace plat;

namespace {

// One item-changing or item-changed notice as the parent saw it, compared whole against expected
// sequences.
struct Change {
  UINT code;
  int item;
  UINT old_state, new_state;
  bool operator==(const Change&) const = default;
};

class ListView : public usertest::ControlTest {
 protected:
  // Report view 300 x 200 with columns of 100 and 80 and five rows.
  HWND Make(DWORD style = 0) {
    // Id 8. Rows hold 125 << i Hz (125, 250, 500, 1000, 2000), levels of -6i dB, and lParam 100 +
    // i.
    HWND list = Child(WC_LISTVIEWA, "", LVS_REPORT | style, 0, 0, 300, 200, 8);
    AddColumn(list, 0, "Band", 100);
    AddColumn(list, 1, "Level", 80);
    for (int i = 0; i < 5; ++i) {
      const std::string band = std::to_string(125 << i) + " Hz";
      LVITEMA item;
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = i;
      item.pszText = const_cast<char*>(band.c_str());
      item.lParam = 100 + i;
      SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
      const std::string level = std::to_string(-i * 6) + " dB";
      // The same LVITEMA is reused: LVM_SETITEMTEXTA takes the row from wParam, and the subitem
      // and text from the struct.
      item.iSubItem = 1;
      item.pszText = const_cast<char*>(level.c_str());
      SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    // Installed after the rows are inserted, so insertion notices are not recorded.
    on_parent_ = [this](UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
      if (message != WM_NOTIFY) return false;
      const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lparam);
      if (nm->hdr.code == LVN_ITEMCHANGING || nm->hdr.code == LVN_ITEMCHANGED) {
        changes_.push_back({nm->hdr.code, nm->iItem, nm->uOldState, nm->uNewState});
        *result = nm->hdr.code == LVN_ITEMCHANGING && refuse_ ? TRUE : FALSE;
        return true;
      }
      // Other codes are logged and left to default handling by returning false.
      codes_.push_back(nm->hdr.code);
      return false;
    };
    return list;
  }
  static void AddColumn(HWND list, int index, const char* text, int width) {
    LVCOLUMNA col;
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<char*>(text);
    col.cx = width;
    SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col));
  }
  static RECT ItemRect(HWND list, int i, int code = LVIR_BOUNDS) {
    RECT r{};
    // LVM_GETITEMRECT reads the kind of rectangle wanted (LVIR_BOUNDS, LVIR_LABEL) from the left
    // field on input.
    r.left = code;
    EXPECT_TRUE(SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r)));
    return r;
  }
  static void ClickItem(HWND list, int i, int x = 20) {
    const RECT r = ItemRect(list, i);
    // Clicks at the row's vertical middle; x = 20 lies inside the first column's label.
    Click(list, x, (r.top + r.bottom) / 2);
  }
  static std::vector<int> Selected(HWND list) {
    std::vector<int> out;
    // Starting from -1, each LVM_GETNEXTITEM call returns the next selected row after i until it
    // answers -1, so the result comes out in ascending order.
    for (int i = -1; (i = static_cast<int>(
                          SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0;)
      out.push_back(i);
    return out;
  }
  static int Focused(HWND list) {
    return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  }
  static std::string Text(HWND list, int i, int sub) {
    char buffer[64] = {};
    LVITEMA item;
    item.iSubItem = sub;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  static void SetKeys(bool shift, bool ctrl) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
  }
  void TearDown() override {
    SetKeys(false, false);
    ControlTest::TearDown();
  }

  std::vector<Change> changes_;
  std::vector<UINT> codes_;
  bool refuse_ = false;
};

TEST_F(ListView, ColumnsLiveInTheHeaderAndItemsKeepSubitems) {
  HWND list = Make();
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0), 80);
  char name[16] = {};
  LVCOLUMNA col;
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.pszText = name;
  col.cchTextMax = sizeof name;
  ASSERT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&col)));
  EXPECT_STREQ(name, "Level");

  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 5);
  EXPECT_EQ(Text(list, 2, 0), "500 Hz");
  EXPECT_EQ(Text(list, 2, 1), "-12 dB");
  LVITEMA item;
  item.mask = LVIF_PARAM;
  item.iItem = 3;
  ASSERT_TRUE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(item.lParam, 103);

  LVFINDINFOA find;
  find.flags = LVFI_PARAM;
  find.lParam = 104;
  // LVFI_PARAM matches lParam exactly, so 104 is row 4. With LVFI_PARTIAL the text is a prefix, so
  // "25" finds "250 Hz" at row 1 rather than "125 Hz".
  EXPECT_EQ(SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 4);
  find.flags = LVFI_STRING | LVFI_PARTIAL;
  find.psz = "25";
  EXPECT_EQ(SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)), 1);

  // Deleting row 0 moves every row up by one, and the parent hears exactly one LVN_DELETEITEM.
  SendMessageA(list, LVM_DELETEITEM, 0, 0);
  EXPECT_EQ(Text(list, 0, 0), "250 Hz");
  EXPECT_EQ(std::count(codes_.begin(), codes_.end(), LVN_DELETEITEM), 1);
}

TEST_F(ListView, RowsLieUnderTheHeaderAndHitTestsFindThem) {
  HWND list = Make();
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  RECT head;
  GetWindowRect(header, &head);
  // Rows start directly under the header, so the first row's top equals the header's height.
  const int header_height = head.bottom - head.top;
  const RECT first = ItemRect(list, 0), second = ItemRect(list, 1);
  EXPECT_EQ(first.top, header_height);
  EXPECT_EQ(second.top, first.bottom);
  // Bounds span both columns (100 + 80 = 180), while the label rectangle covers only the first
  // column.
  EXPECT_EQ(first.right, 180) << "a row spans the columns";
  const RECT label = ItemRect(list, 1, LVIR_LABEL);
  EXPECT_EQ(label.right, 100);
  RECT sub{};
  // For LVM_GETSUBITEMRECT, top carries the subitem index and left the rectangle kind. Row 1,
  // subitem 1 spans the second column, from 100 to 180.
  sub.top = 1;
  sub.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageA(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&sub)));
  EXPECT_EQ(sub.left, 100);
  EXPECT_EQ(sub.right, 180);
  EXPECT_EQ(sub.top, second.top);
  RECT none{};
  // Index 5 is past the five rows.
  EXPECT_FALSE(SendMessageA(list, LVM_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&none)));

  struct HitCase {
    int x, y, item;
    UINT flags;
  };
  const int mid = (second.top + second.bottom) / 2;
  // x = 150 is in the second column and x = 250 is past both columns. y = 190 is below the last
  // row, and y = 2 is inside the header, which reports LVHT_ABOVE.
  const HitCase cases[] = {
      {20, mid, 1, LVHT_ONITEMLABEL},
      {150, mid, -1, LVHT_NOWHERE},  // beside the label, without full-row
                                     // selection
      {250, mid, -1, LVHT_NOWHERE},
      {20, 190, -1, LVHT_NOWHERE},
      {20, 2, -1, LVHT_ABOVE},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    LVHITTESTINFO info;
    info.pt = POINT{c.x, c.y};
    EXPECT_EQ(SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), c.item);
    EXPECT_EQ(info.flags, c.flags);
  }
  LVHITTESTINFO info;
  info.pt = POINT{150, mid};
  // LVM_SUBITEMHITTEST does find row 1 at x = 150 and names the column in iSubItem.
  EXPECT_EQ(SendMessageA(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&info)), 1);
  EXPECT_EQ(info.iSubItem, 1);
  // With LVS_EX_FULLROWSELECT, the same point that missed before now hits row 1.
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  info.pt = POINT{150, mid};
  EXPECT_EQ(SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), 1);
}

TEST_F(ListView, ClicksSelectAndEveryChangeIsNotified) {
  HWND list = Make();
  ClickItem(list, 1);
  // The first click selects and focuses row 1 in one change, sent as a changing notice followed by
  // a changed one with the same states.
  EXPECT_EQ(changes_, (std::vector<Change>{{LVN_ITEMCHANGING, 1, 0, LVIS_SELECTED | LVIS_FOCUSED},
                                           {LVN_ITEMCHANGED, 1, 0, LVIS_SELECTED | LVIS_FOCUSED}}));
  EXPECT_NE(std::find(codes_.begin(), codes_.end(), NM_CLICK), codes_.end());
  changes_.clear();
  ClickItem(list, 3);
  EXPECT_EQ(Selected(list), (std::vector<int>{3}));
  EXPECT_EQ(Focused(list), 3);
  EXPECT_EQ(changes_.front(), (Change{LVN_ITEMCHANGING, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_FOCUSED}))
      << "the old selection goes first";

  // With Ctrl held, the click adds row 0 and makes it the anchor. The Shift-click on 2 then
  // replaces the selection with rows 0 to 2, dropping 3.
  SetKeys(false, true);
  ClickItem(list, 0);
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 3}));
  SetKeys(true, false);
  ClickItem(list, 2);
  EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2})) << "Shift extends from the last plain or Ctrl click";
  SetKeys(false, false);
  // y = 190 lies below the last row.
  Click(list, 20, 190);
  EXPECT_TRUE(Selected(list).empty()) << "a click on empty space clears the selection";
  EXPECT_EQ(SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
}

TEST_F(ListView, SingleSelectionAndRefusedChanges) {
  HWND list = Make(LVS_SINGLESEL);
  ClickItem(list, 1);
  SetKeys(false, true);
  ClickItem(list, 2);
  EXPECT_EQ(Selected(list), (std::vector<int>{2})) << "Ctrl cannot add to a single selection";
  SetKeys(false, false);
  LVITEMA state;
  state.stateMask = LVIS_SELECTED;
  state.state = LVIS_SELECTED;
  // Selecting row 4 from code in a single-selection view deselects row 2.
  SendMessageA(list, LVM_SETITEMSTATE, 4, reinterpret_cast<LPARAM>(&state));
  EXPECT_EQ(Selected(list), (std::vector<int>{4}));

  // With refuse_ set, the parent refuses every LVN_ITEMCHANGING, so the click changes nothing and
  // only changing notices arrive.
  refuse_ = true;
  changes_.clear();
  ClickItem(list, 0);
  EXPECT_EQ(Selected(list), (std::vector<int>{4}));
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMSTATE, 0, LVIS_SELECTED), 0);
  for (const Change& c : changes_) EXPECT_EQ(c.code, LVN_ITEMCHANGING) << "nothing changed";
}

struct ListViewKeyCase {
  int vk;
  bool shift;
  std::vector<int> selected;
  int focused;
};

TEST_F(ListView, KeysMoveTheFocusAndSelection) {
  // Each case starts from a plain click on row 1. VK_NEXT lands on the last row because all five
  // rows fit on one page, and Shift+Down selects from the anchor 1 through 2.
  const ListViewKeyCase cases[] = {
      {VK_DOWN, false, {2}, 2}, {VK_UP, false, {0}, 0},     {VK_END, false, {4}, 4},
      {VK_HOME, false, {0}, 0}, {VK_DOWN, true, {1, 2}, 2}, {VK_NEXT, false, {4}, 4},
  };
  HWND list = Make();
  for (const ListViewKeyCase& c : cases) {
    SCOPED_TRACE(c.vk);
    // Modifiers are cleared before the set-up click so that it selects only row 1.
    SetKeys(false, false);
    ClickItem(list, 1);
    SetKeys(c.shift, false);
    Key(list, c.vk);
    EXPECT_EQ(Selected(list), c.selected);
    EXPECT_EQ(Focused(list), c.focused);
  }
  // After the last case row 4 is selected; the Ctrl-click adds row 0 to it.
  SetKeys(false, true);
  ClickItem(list, 0);  // adds 0 to the selection and takes the focus
  Key(list, VK_DOWN);
  EXPECT_EQ(Focused(list), 1);
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED), 0) << "Ctrl moves only the focus";
  // Ctrl is still held, and space selects the focused row 1.
  Key(list, VK_SPACE);
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMSTATE, 1, LVIS_SELECTED), static_cast<LRESULT>(LVIS_SELECTED));
  EXPECT_NE(std::find(codes_.begin(), codes_.end(), LVN_KEYDOWN), codes_.end());
}

TEST_F(ListView, ScrollsToShowTheFocusedItem) {
  // A 100-pixel-high view holds 30 one-column rows, more than fit, so the view adds WS_VSCROLL to
  // its own style.
  HWND list = Child(WC_LISTVIEWA, "", LVS_REPORT, 0, 0, 300, 100, 8);
  AddColumn(list, 0, "Band", 100);
  for (int i = 0; i < 30; ++i) {
    LVITEMA item;
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<char*>("x");
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  const int per_page = static_cast<int>(SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(per_page, 0);
  ASSERT_LT(per_page, 30);
  EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
  SendMessageA(list, WM_SETFOCUS, 0, 0);
  Key(list, VK_END);
  // VK_END scrolls until the last row sits on the bottom page, so top = 30 - per_page.
  EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 30 - per_page);
  const RECT last = ItemRect(list, 29);
  RECT client;
  GetClientRect(list, &client);
  EXPECT_LE(last.bottom, client.bottom);
  SendMessageA(list, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(SendMessageA(list, LVM_GETTOPINDEX, 0, 0), 0);
}

TEST_F(ListView, ColumnClicksAndHeaderNoticesReachTheParent) {
  HWND list = Make();
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  int column = -1;
  std::vector<UINT> from_header;
  // This handler replaces Make's, so changes_ and codes_ are not filled in this test.
  on_parent_ = [&](UINT message, WPARAM, LPARAM lparam, LRESULT*) {
    if (message != WM_NOTIFY) return false;
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lparam);
    if (nm->hdr.code == LVN_COLUMNCLICK) column = nm->iSubItem;
    if (nm->hdr.hwndFrom == header) from_header.push_back(nm->hdr.code);
    return false;
  };
  // x = 130 lies in column 1, which spans 100 to 180 of the header.
  Click(header, 130, 5);
  EXPECT_EQ(column, 1);
  // Narrowing column 0 to 60 moves the label's right edge. The header's HDN_ITEMCHANGED reaches
  // the list's parent with the header as sender.
  SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(60, 0));
  EXPECT_EQ(ItemRect(list, 0, LVIR_LABEL).right, 60);
  EXPECT_NE(std::find(from_header.begin(), from_header.end(), HDN_ITEMCHANGED), from_header.end());
}

TEST_F(ListView, SelectedRowsAreHighlightedWhileFocused) {
  // LVS_SHOWSELALWAYS keeps the selection drawn after the focus leaves.
  HWND list = Make(LVS_SHOWSELALWAYS);
  ClickItem(list, 1);
  const RECT r = ItemRect(list, 1);
  {
    Snapshot shot(list);
    // x = 95 is inside the 100-pixel label; x = 150 is in the second column.
    EXPECT_EQ(shot.At(95, r.top + 1), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(shot.At(150, r.top + 1), GetSysColor(COLOR_WINDOW))
        << "only the label without full-row selection";
  }
  // WM_KILLFOCUS, sent directly, switches the selection to the unfocused 3D-face colour.
  SendMessageA(list, WM_KILLFOCUS, 0, 0);
  Snapshot shot(list);
  EXPECT_EQ(shot.At(95, r.top + 1), GetSysColor(COLOR_3DFACE)) << "kept, dimmed, with LVS_SHOWSELALWAYS";
}

}  // namespace
