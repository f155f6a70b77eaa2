// Typing into edit controls as a person does: keys and their text from the
// headless backend in the order the desktop delivers them, through a message
// loop that translates keys into characters, and the clipboard shared with
// other programs through the backend.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "ControlTestSupport.h"
#include "platform/backend/Backend.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/user/Clipboard.h"
#include "platform/user/Edit.h"
#include "platform/user/Focus.h"
#include "support/Typist.h"

using namespace plat;

namespace {

// Fixture for typing into edit controls. Every test needs the headless backend, so SetUp skips the
// test on any other backend. typist_ is built only once that backend is found, so a test body that
// runs can always dereference it.
class Typing : public usertest::ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    // dynamic_cast yields null when the current backend is some other kind. GTEST_SKIP then
    // returns from SetUp, and the test body is not run.
    screen_ = dynamic_cast<backend::HeadlessBackend*>(&backend::Current());
    if (!screen_) GTEST_SKIP() << "by design: needs the headless backend";
    // emplace builds the Typist in place, bound to the backend. typist_ stays empty in a skipped
    // test.
    typist_.emplace(*screen_);
  }
  void TearDown() override {
    // The shared clipboard is emptied after each test, so text copied in one test cannot be pasted
    // by the next. If OpenClipboard fails, the clipboard is left as it is.
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      CloseClipboard();
    }
    ControlTest::TearDown();
  }

  // The program's message loops: characters from key-downs, then dispatch.
  static void Pump() {
    // Backend input is moved into the message queue first. TranslateMessage then posts WM_CHAR for
    // key-downs, and those characters are picked up by the same loop because PeekMessage runs
    // until the queue is empty.
    user::PumpBackendEvents(0);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // A bordered child edit at x 10 and the given y, 300 by 60. Its ID is 30 + y, so fields at
  // different heights differ, for example y 10 gives 40 and y 80 gives 110.
  HWND Field(DWORD style, int y) { return Child(WC_EDITA, "", WS_BORDER | style, 10, y, 300, 60, 30 + y); }
  static std::string Text(HWND edit) {
    // GetWindowTextA cuts longer text to fit and keeps the zero terminator. The texts in these
    // tests are far shorter than 512 bytes.
    char buffer[512] = {};
    GetWindowTextA(edit, buffer, sizeof buffer);
    return buffer;
  }
  static std::pair<DWORD, DWORD> Sel(HWND edit) {
    DWORD a = 0, b = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {a, b};
  }

  backend::HeadlessBackend* screen_ = nullptr;
  std::optional<testsupport::Typist> typist_;
};

// One case: a style added to WS_BORDER, the keystrokes played on the typist, and the text expected
// after a single pump.
struct TypingCase {
  const char* name;
  DWORD style;
  std::function<void(testsupport::Typist&)> keys;
  const char* text;
};

TEST_F(Typing, ControlKeysEditAsTheyAreTyped) {
  // ES_WANTRETURN lets Enter put a line break into the multi-line edit, as the expected "\r\n" in
  // the memo case shows.
  const DWORD multi = ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
  const TypingCase cases[] = {
      {"Backspace takes the last character", ES_AUTOHSCROLL,
       [](auto& t) {
         t.Type("abc");
         t.Press(VK_BACK);
         t.Type("d");
       },
       "abd"},
      {"Shift+Backspace still deletes", ES_AUTOHSCROLL,
       [](auto& t) {
         t.Type("abc");
         // The list passed to Press names modifier keys held down around the key.
         t.Press(VK_BACK, {VK_SHIFT});
       },
       "ab"},
      {"Enter breaks the line of a multi-line edit", multi,
       [](auto& t) {
         t.Type("Memo line one");
         t.Press(VK_RETURN);
         t.Type("Memo line two");
       },
       "Memo line one\r\nMemo line two"},
      {"Enter types nothing into a single line", ES_AUTOHSCROLL,
       [](auto& t) {
         t.Type("ab");
         t.Press(VK_RETURN);
         t.Type("c");
       },
       "abc"},
      {"Tab types a tab into a multi-line edit only", multi,
       [](auto& t) {
         t.Type("a");
         t.Press(VK_TAB);
         t.Type("b");
       },
       "a\tb"},
      {"Tab and Escape type nothing into a single line", ES_AUTOHSCROLL,
       [](auto& t) {
         t.Type("a");
         t.Press(VK_TAB);
         t.Press(VK_ESCAPE);
         t.Type("b");
       },
       "ab"},
      {"Ctrl+A selects everything, so typing replaces it", ES_AUTOHSCROLL,
       [](auto& t) {
         t.Type("old text");
         t.Ctrl('a');
         t.Type("new");
       },
       "new"},
      {"Ctrl+Shift+A and Caps Lock still select everything", ES_AUTOHSCROLL,
       [](auto& t) {
         t.Type("old");
         // Caps Lock is toggled on for the chord and off again before 'x'. The expected "x" shows
         // that Shift and Caps Lock do not stop Ctrl+A from selecting all.
         t.Press(VK_CAPITAL);
         t.Press('A', {VK_CONTROL, VK_SHIFT});
         t.Press(VK_CAPITAL);
         t.Type("x");
       },
       "x"},
      {"Ctrl+Backspace takes the word before the caret", ES_AUTOHSCROLL,
       [](auto& t) {
         t.Type("two words");
         // From "two words", Ctrl+Backspace removes "words" and keeps the space before it.
         t.Press(VK_BACK, {VK_CONTROL});
       },
       "two "},
      {"Ctrl+Z takes back the last change", ES_AUTOHSCROLL,
       [](auto& t) {
         t.Type("ab");
         t.Press(VK_BACK);
         // Ctrl+Z undoes the Backspace, so "ab" comes back.
         t.Ctrl('z');
       },
       "ab"},
      {"Ctrl+letters without a use type nothing", ES_AUTOHSCROLL,
       [](auto& t) {
         t.Type("a");
         t.Ctrl('q');
         t.Ctrl('s');
         t.Type("b");
       },
       "ab"},
  };
  // Each case gets a fresh field at the same place and with the same ID. The field is focused, the
  // keys are queued, one Pump runs, and the field is destroyed before the next case makes its own.
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    HWND edit = Field(c.style, 10);
    // The field is focused before typing so that the typed keys reach it.
    SetFocus(edit);
    c.keys(*typist_);
    Pump();
    EXPECT_EQ(Text(edit), c.text);
    DestroyWindow(edit);
  }
}

TEST_F(Typing, CharactersKeepTheirOrderWhenTheKeysArriveTogether) {
  HWND edit = Field(ES_AUTOHSCROLL, 10);
  SetFocus(edit);
  // Typed faster than the loop turns: every key is queued before the first is taken.
  typist_->Type("abc");
  typist_->Press(VK_BACK);
  typist_->Press(VK_BACK);
  typist_->Type("xy");
  Pump();
  // "abc" is typed, two Backspaces remove "c" and "b", and "xy" follows, giving "axy". The
  // expected "axy" holds only if each key's character is handled in key order.
  EXPECT_EQ(Text(edit), "axy");
}

TEST_F(Typing, CopyAndPasteGoThroughTheDesktopClipboard) {
  HWND from = Field(ES_AUTOHSCROLL, 10);
  HWND to = Field(ES_AUTOHSCROLL, 80);
  SetFocus(from);
  typist_->Type("Peak 440 Hz");
  // Ctrl+A then Ctrl+C copies the whole field. ClipboardText shows what another program on the
  // desktop would read.
  typist_->Ctrl('a');
  typist_->Ctrl('c');
  Pump();
  EXPECT_EQ(screen_->ClipboardText(), "Peak 440 Hz");
  SetFocus(to);
  typist_->Type("at ");
  typist_->Ctrl('v');
  Pump();
  EXPECT_EQ(Text(to), "at Peak 440 Hz");
  // Copying leaves the source field unchanged.
  EXPECT_EQ(Text(from), "Peak 440 Hz");

  // Cut leaves the source empty and the desktop holding the text.
  SetFocus(from);
  typist_->Ctrl('a');
  typist_->Ctrl('x');
  Pump();
  EXPECT_EQ(Text(from), "");
  EXPECT_EQ(screen_->ClipboardText(), "Peak 440 Hz");

  // Lines reach the desktop with its line ends, and come back with ours.
  HWND memo = Field(ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 150);
  SetFocus(memo);
  typist_->Type("one");
  typist_->Press(VK_RETURN);
  typist_->Type("two");
  typist_->Ctrl('a');
  typist_->Ctrl('c');
  Pump();
  // The edit holds "\r\n", but the text the desktop receives has a bare "\n".
  EXPECT_EQ(screen_->ClipboardText(), "one\ntwo");
  // The memo's text is still selected after Ctrl+C, so the paste replaces all of it. Each "\n"
  // becomes "\r\n", and the trailing line end opens an empty third line, which is why
  // EM_GETLINECOUNT is 3.
  screen_->SetClipboardText("three\nfour\n");
  typist_->Ctrl('v');
  Pump();
  EXPECT_EQ(Text(memo), "three\r\nfour\r\n");
  EXPECT_EQ(SendMessageA(memo, EM_GETLINECOUNT, 0, 0), 3);

  // Text another program copied is what Ctrl+V pastes, in every text format.
  SetFocus(from);
  // Text placed on the backend is pasted as the same bytes. Reading CF_UNICODETEXT directly then
  // shows the same text offered as UTF-16.
  screen_->SetClipboardText("from elsewhere \xC3\xA9");
  typist_->Ctrl('v');
  Pump();
  EXPECT_EQ(Text(from), "from elsewhere \xC3\xA9");
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE wide = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(wide, nullptr);
  // GlobalLock gives a pointer into the clipboard block. The u16string is read up to its zero
  // terminator and compared before the block is unlocked.
  const auto* units = static_cast<const char16_t*>(GlobalLock(wide));
  EXPECT_EQ(std::u16string(units), u"from elsewhere \u00e9");
  GlobalUnlock(wide);
  CloseClipboard();
}

TEST_F(Typing, ThisProgramsClipboardAnswersForTheDesktop) {
  // Wide text set here reaches the desktop as UTF-8; emptying leaves it nothing.
  const std::u16string wide = u"Sweep \u2192 20 kHz";
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // The size counts the terminating zero: (size + 1) * sizeof(char16_t) bytes, which is also what
  // the memcpy copies.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(char16_t));
  std::memcpy(GlobalLock(block), wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  GlobalUnlock(block);
  // Once SetClipboardData is called, the clipboard holds the block, and the test does not free it.
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
  // The wide text reaches the backend converted to UTF-8. CF_TEXT is reported as available
  // although only CF_UNICODETEXT was set.
  EXPECT_EQ(screen_->ClipboardText(), "Sweep \xE2\x86\x92 20 kHz");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));

  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  // ClipboardText returns an optional. value_or("") accepts either an empty string or no value at
  // all.
  EXPECT_EQ(screen_->ClipboardText().value_or(""), "");
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));

  // A change on the desktop is seen without opening the clipboard too.
  screen_->SetClipboardText("copied elsewhere");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  // Text that came from the backend has no owner window in this program.
  EXPECT_EQ(GetClipboardOwner(), nullptr);
}

}  // namespace
