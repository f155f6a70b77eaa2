/*
 * Exercises the edit control through its messages, keyboard and mouse input, clipboard and
 * painting, and checks the text, selection, notifications and pixels after each step. The Edit
 * fixture makes single-line edits through Child. It reads text and selection back with
 * GetWindowTextA and EM_GETSEL. It presses or releases Shift by rewriting the thread's keyboard
 * state, and it reduces the recorded Commands to their notification codes. TearDown releases Shift
 * and empties the clipboard before the base tears down, so neither carries into the next test.
 * Tests that need a multi-line or aligned edit call Child directly with their own style bits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ControlTestSupport.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/user/Caret.h"
#include "platform/user/Clipboard.h"
#include "platform/user/Edit.h"
#include "platform/user/Focus.h"
#include "platform/user/ScrollBar.h"

using namespace plat;

namespace {

class Edit : public usertest::ControlTest {
 protected:
  void TearDown() override {
    // Shift lives in the thread's keyboard state, not in any window, so a test that stopped while
    // Shift was down would otherwise leave every later key press shifted.
    SetShift(false);
    // The clipboard keeps its data for the process; leave it empty.
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
    ControlTest::TearDown();
  }
  // Every edit made here is 200x24 at (10,10) with a border. A caller passing its own style must
  // include ES_AUTOHSCROLL itself if it wants it, as StylesFilterWhatIsTyped does.
  HWND Single(const char* text, DWORD style = ES_AUTOHSCROLL) {
    return Child(WC_EDITA, text, WS_BORDER | style, 10, 10, 200, 24, 21);
  }
  static std::string Text(HWND edit) {
    // The zeroed buffer gives an empty string if nothing is copied, and 256 bytes is far more than
    // any text in these tests.
    char buffer[256] = {};
    GetWindowTextA(edit, buffer, sizeof(buffer));
    return buffer;
  }
  static std::pair<DWORD, DWORD> Sel(HWND edit) {
    DWORD a = 0, b = 0;
    // EM_GETSEL writes both ends through the two pointers, smaller offset first, even when the
    // selection was extended leftward (Home with the anchor at 2 reads back as {0,2}).
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {a, b};
  }
  static void SetShift(bool down) {
    // The whole table is read first so that only the Shift entry changes; the high bit 0x80 is
    // what marks a key as down.
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
  }
  std::vector<WORD> EditCodes() const {
    std::vector<WORD> codes;
    // Only the notification code of each recorded command is kept, so tests compare plain code
    // sequences.
    for (const auto& n : Commands()) codes.push_back(n.code);
    return codes;
  }
  // Returns an empty string when the clipboard cannot be opened or holds no CF_TEXT, so a missing
  // copy shows up as a failed comparison.
  static std::string ClipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE block = GetClipboardData(CF_TEXT)) {
      // The text is copied into the string before unlocking, since the locked pointer is only
      // valid until GlobalUnlock.
      text = static_cast<const char*>(GlobalLock(block));
      GlobalUnlock(block);
    }
    CloseClipboard();
    return text;
  }
};

TEST_F(Edit, TypingReplacesTheSelectionAndNotifiesUpdateThenChange) {
  HWND edit = Single("Hello world");
  SetFocus(edit);
  // Focusing sends EN_SETFOCUS, so clearing afterward leaves only what the typing causes.
  notices_.clear();
  SendMessageA(edit, EM_SETSEL, 6, 11);
  EXPECT_EQ(Sel(edit), (std::pair<DWORD, DWORD>{6, 11}));
  Type(edit, "there");
  EXPECT_EQ(Text(edit), "Hello there");
  EXPECT_EQ(Sel(edit), (std::pair<DWORD, DWORD>{11, 11}));
  std::vector<WORD> expected;
  // Each of the five typed characters yields EN_UPDATE then EN_CHANGE. The first replaces the
  // selected "world" and the other four insert at the caret.
  for (int i = 0; i < 5; ++i) expected.insert(expected.end(), {EN_UPDATE, EN_CHANGE});
  EXPECT_EQ(EditCodes(), expected);
  EXPECT_TRUE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
  // 0x08 is backspace; it removes the final 'e' before the caret.
  SendMessageA(edit, WM_CHAR, 0x08, 1);
  EXPECT_EQ(Text(edit), "Hello ther");
  // Undo reverses only the backspace, so the text returns to "Hello there" and not to "Hello
  // world".
  EXPECT_TRUE(SendMessageA(edit, EM_UNDO, 0, 0));
  EXPECT_EQ(Text(edit), "Hello there");
}

TEST_F(Edit, ShiftKeysAndTheMouseExtendTheSelection) {
  HWND edit = Single("abcdef");
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, 2, 2);
  // With Shift down the anchor stays at 2 while the caret moves. Two rights give 2..4, and Home
  // then gives 0..2.
  SetShift(true);
  Key(edit, VK_RIGHT);
  Key(edit, VK_RIGHT);
  EXPECT_EQ(Sel(edit), (std::pair<DWORD, DWORD>{2, 4}));
  Key(edit, VK_HOME);
  EXPECT_EQ(Sel(edit), (std::pair<DWORD, DWORD>{0, 2})) << "the anchor stays where the selection began";
  SetShift(false);
  // With Shift released, End collapses the selection at offset 6, the end of the text.
  Key(edit, VK_END);
  EXPECT_EQ(Sel(edit), (std::pair<DWORD, DWORD>{6, 6}));

  const LRESULT at_b = SendMessageA(edit, EM_POSFROMCHAR, 1, 0);
  const LRESULT at_e = SendMessageA(edit, EM_POSFROMCHAR, 4, 0);
  // Three pixels below the top of character 1 keeps both mouse points inside the text row.
  const int y = HIWORD(static_cast<uintptr_t>(at_b)) + 3;
  // Press at the left edge of 'b' (offset 1), drag to the left edge of 'e' (offset 4), then
  // release. The edit is expected to hold the capture only between press and release.
  SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, At(LOWORD(static_cast<uintptr_t>(at_b)), y));
  EXPECT_EQ(GetCapture(), edit);
  SendMessageA(edit, WM_MOUSEMOVE, MK_LBUTTON, At(LOWORD(static_cast<uintptr_t>(at_e)), y));
  SendMessageA(edit, WM_LBUTTONUP, 0, At(LOWORD(static_cast<uintptr_t>(at_e)), y));
  EXPECT_EQ(Sel(edit), (std::pair<DWORD, DWORD>{1, 4}));
  EXPECT_EQ(GetCapture(), nullptr);
  POINT caret;
  ASSERT_TRUE(GetCaretPos(&caret));
  EXPECT_EQ(caret.x, LOWORD(static_cast<uintptr_t>(at_e))) << "the caret sits at the moving end";
}

// One row per style: the characters typed and the text the control should hold afterward.
struct FilterCase {
  DWORD style;
  const char* typed;
  const char* result;
};

TEST_F(Edit, StylesFilterWhatIsTyped) {
  // ES_NUMBER drops the letter, ES_UPPERCASE folds lowercase, ES_READONLY accepts nothing, and a
  // plain single-line edit drops the carriage return.
  const FilterCase cases[] = {
      {ES_AUTOHSCROLL | ES_NUMBER, "1a2", "12"},
      {ES_AUTOHSCROLL | ES_UPPERCASE, "aBc", "ABC"},
      {ES_AUTOHSCROLL | ES_READONLY, "xyz", ""},
      {ES_AUTOHSCROLL, "a\rb", "ab"},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.typed);
    HWND edit = Single("", c.style);
    Type(edit, c.typed);
    EXPECT_EQ(Text(edit), c.result);
    // Each case gets a fresh edit so that text from one case does not carry into the next.
    DestroyWindow(edit);
  }
}

TEST_F(Edit, LimitStopsTypingAndReportsMaxText) {
  HWND edit = Single("");
  // With a limit of 3, the fourth typed character is refused and the last notification is
  // EN_MAXTEXT.
  SendMessageA(edit, EM_LIMITTEXT, 3, 0);
  EXPECT_EQ(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), 3);
  Type(edit, "abcd");
  EXPECT_EQ(Text(edit), "abc");
  EXPECT_EQ(EditCodes().back(), EN_MAXTEXT);
}

TEST_F(Edit, PasswordShowsMaskAndKeepsTheTextFromTheClipboard) {
  HWND edit = Single("secret", ES_AUTOHSCROLL | ES_PASSWORD);
  // '*' is the expected mask for ES_PASSWORD, while GetWindowTextA still returns the real text.
  EXPECT_EQ(SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0), '*');
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  // The clipboard is emptied first, so finding no CF_TEXT after WM_COPY means the copy wrote
  // nothing rather than old data being left behind.
  SendMessageA(edit, EM_SETSEL, 0, -1);
  SendMessageA(edit, WM_COPY, 0, 0);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(Text(edit), "secret");
}

TEST_F(Edit, CutCopyPasteAndClearGoThroughTheClipboard) {
  HWND edit = Single("one two");
  // Cutting 0..3 removes "one" and puts it on the clipboard. Pasting at offset 4, the end of "
  // two", then appends it.
  SendMessageA(edit, EM_SETSEL, 0, 3);
  SendMessageA(edit, WM_CUT, 0, 0);
  EXPECT_EQ(Text(edit), " two");
  EXPECT_EQ(ClipboardText(), "one");
  SendMessageA(edit, EM_SETSEL, 4, 4);
  SendMessageA(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(edit), " twoone");
  SendMessageA(edit, EM_SETSEL, 0, 1);
  SendMessageA(edit, WM_CLEAR, 0, 0);
  EXPECT_EQ(Text(edit), "twoone");
  // A paste of several lines keeps only the first in a single-line edit.
  ASSERT_TRUE(OpenClipboard(edit));
  EmptyClipboard();
  // Eight bytes hold the five copied bytes: 'x', CR, LF, 'y' and the terminating zero.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
  std::memcpy(GlobalLock(block), "x\r\ny", 5);
  GlobalUnlock(block);
  SetClipboardData(CF_TEXT, block);
  CloseClipboard();
  // Selecting everything first means the result shows only what the paste inserted.
  SendMessageA(edit, EM_SETSEL, 0, -1);
  SendMessageA(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(Text(edit), "x");
}

TEST_F(Edit, MultiLineCountsLinesAndTakesReturn) {
  HWND edit =
      Child(WC_EDITA, "first\r\nsecond",
            WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOHSCROLL | ES_WANTRETURN, 10, 10, 200, 60, 22);
  EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 1, 0), 7);
  EXPECT_EQ(SendMessageA(edit, EM_LINELENGTH, 8, 0), 6);
  EXPECT_EQ(SendMessageA(edit, EM_LINEFROMCHAR, 9, 0), 1);
  // A start of -1 removes any selection; offset 13 is then the end of the text.
  SendMessageA(edit, EM_SETSEL, -1, -1);
  SendMessageA(edit, EM_SETSEL, 13, 13);
  // With ES_WANTRETURN the typed '\r' becomes a CR LF pair and starts a third line.
  Type(edit, "\rthird");
  EXPECT_EQ(Text(edit), "first\r\nsecond\r\nthird");
  EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 3);
  char line[16] = {};
  // EM_GETLINE takes the buffer size from the buffer's first WORD, here 15 with a zero high byte.
  // The returned count excludes a terminating zero, so the string below is built with an explicit
  // length of 5.
  line[0] = sizeof(line) - 1;
  EXPECT_EQ(SendMessageA(edit, EM_GETLINE, 2, reinterpret_cast<LPARAM>(line)), 5);
  EXPECT_EQ(std::string(line, 5), "third");
  Key(edit, VK_UP);
  EXPECT_EQ(SendMessageA(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 1);
  SendMessageA(edit, WM_CHAR, 0x08, 1);
  SendMessageA(edit, EM_SETSEL, 7, 7);
  SendMessageA(edit, WM_CHAR, 0x08, 1);
  EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 2) << "backspace takes a whole line break";
}

TEST_F(Edit, MultiLineWrapsWithoutAutoHScrollAndScrolls) {
  // At 80 pixels wide and without ES_AUTOHSCROLL, the eight words have to wrap onto more than two
  // lines.
  HWND edit = Child(WC_EDITA, "", WS_VSCROLL | ES_MULTILINE, 10, 10, 80, 40, 23);
  SetWindowTextA(edit, "aaaa bbbb cccc dddd eeee ffff gggg hhhh");
  const LRESULT lines = SendMessageA(edit, EM_GETLINECOUNT, 0, 0);
  EXPECT_GT(lines, 2);
  EXPECT_FALSE(SendMessageA(edit, EM_GETMODIFY, 0, 0)) << "text set from code is not a modification";
  // One SB_LINEDOWN moves the first visible line by one, and the scroll bar position is expected
  // to follow it.
  SendMessageA(edit, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
  EXPECT_EQ(GetScrollPos(edit, SB_VERT), 1);
  SendMessageA(edit, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(Edit, EachLineFollowsTheAlignmentStyle) {
  // A long and a short line; each is placed on its own within the box.
  struct Case {
    DWORD style;
    const char* name;
  } cases[] = {{ES_LEFT, "left"}, {ES_CENTER, "centre"}, {ES_RIGHT, "right"}};
  for (const Case& c : cases) {
    // Each alignment is tried twice: multi-line with a long line then a short one, and single-line
    // with the long line only.
    for (const DWORD lines : {DWORD{ES_MULTILINE}, DWORD{0}}) {
      SCOPED_TRACE(::testing::Message() << c.name << (lines ? " multi-line" : " single-line"));
      HWND edit = Child(WC_EDITA, lines ? "MMMMMMMM\r\nMM" : "MMMMMMMM", c.style | lines, 10, 10, 200, 60);
      RECT client;
      GetClientRect(edit, &client);
      // Offset 10 is the first 'M' after the 8 M's and CR LF. Its top is the second line's top
      // and, since the first line starts at 0, also the line height. A single line uses the whole
      // client height instead.
      const int second_top =
          lines ? HIWORD(static_cast<uintptr_t>(SendMessageA(edit, EM_POSFROMCHAR, 10, 0))) : 0;
      const int line_h = lines ? second_top : client.bottom;
      Snapshot shot(edit);
      // Leftmost and rightmost inked column in one line's band of rows.
      auto ink = [&](int top) {
        // The span starts as (client width, -1), so a band with no ink leaves right below left and
        // fails the ASSERT below.
        std::pair<int, int> span{client.right, -1};
        for (int x = 0; x < client.right; ++x)
          for (int y = top; y < top + line_h && y < client.bottom; ++y)
            if (shot.At(x, y) != GetSysColor(COLOR_WINDOW)) {
              span.first = std::min(span.first, x);
              span.second = std::max(span.second, x);
            }
        return span;
      };
      std::vector<std::pair<int, int>> spans{ink(0)};
      if (lines) spans.push_back(ink(second_top));
      for (const auto& [left, right] : spans) {
        ASSERT_GE(right, left) << "the line is drawn";
        const int mid = (left + right) / 2;
        switch (c.style) {
          case ES_LEFT:
            // Left alignment must start within 6 px of the left edge, centring must put the middle
            // within 3 px of the centre, and right alignment must end within 6 px of the right
            // edge.
            EXPECT_LT(left, 6);
            break;
          case ES_CENTER:
            EXPECT_NEAR(mid, client.right / 2, 3);
            break;
          default:
            EXPECT_GT(right, client.right - 6);
            break;
        }
      }
      if (lines && c.style != ES_LEFT) {
        // For centre and right alignment, the short line must start more than 20 px to the right
        // of the long one, which shows that each line is placed on its own.
        EXPECT_GT(spans[1].first, spans[0].first + 20);
      }
      if (lines) {
        // A click just right of the short line's last letter puts the caret after it.
        Click(edit, spans[1].second + (c.style == ES_RIGHT ? 0 : 2), second_top + line_h / 2);
        EXPECT_EQ(Sel(edit), (std::pair<DWORD, DWORD>{12, 12}));
      }
      DestroyWindow(edit);
    }
  }
}

TEST_F(Edit, FocusNotifiesAndOwnsTheCaret) {
  HWND edit = Single("text");
  SetFocus(edit);
  POINT p;
  EXPECT_TRUE(GetCaretPos(&p));
  // Losing the focus is expected to take the caret away, so GetCaretPos then fails.
  SetFocus(parent_);
  EXPECT_FALSE(GetCaretPos(&p));
  EXPECT_EQ(EditCodes(), (std::vector<WORD>{EN_SETFOCUS, EN_KILLFOCUS}));
  // The expected code has no DLGC_WANTALLKEYS, so a single-line edit does not claim Enter or Tab
  // from a dialog.
  EXPECT_EQ(SendMessageA(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
}

TEST_F(Edit, SelectionIsPaintedInHighlightColours) {
  HWND edit = Single("MMMM");
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, 0, 2);
  // This point is one pixel inside the top-left of the first 'M', which lies in the selected range
  // 0..2.
  const int x = LOWORD(static_cast<uintptr_t>(SendMessageA(edit, EM_POSFROMCHAR, 0, 0))) + 1;
  const int y = HIWORD(static_cast<uintptr_t>(SendMessageA(edit, EM_POSFROMCHAR, 0, 0))) + 1;
  EXPECT_EQ(Snapshot(edit).At(x, y), GetSysColor(COLOR_HIGHLIGHT));
  SetFocus(parent_);
  EXPECT_EQ(Snapshot(edit).At(x, y), GetSysColor(COLOR_WINDOW)) << "the selection hides without the focus";
}

}  // namespace
