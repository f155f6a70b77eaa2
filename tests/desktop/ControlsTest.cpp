// Controls of the program's dialogs by mouse and keys on a real screen: a
// drop-down list opens under its combo box and the item clicked shows in it;
// an edit and a memo take typed text, Backspace and Enter.
#include <X11/keysym.h>

#include <algorithm>

#include "desktop/DesktopFixture.h"

namespace desktop {
namespace {

// The width a text takes, from its first column with ink to its last: the
// four devices' names all differ in it.
int TextWidth(const std::vector<int>& columns) {
  return columns.empty() ? 0 : columns.back() - columns.front() + 1;
}

using DropDown = DesktopTest;

TEST_P(DropDown, TheListOpensUnderTheComboBoxAndTheItemClickedShowsInIt) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  ASSERT_TRUE(ChooseMenuItem(*main, 6, 1));  // Preferences > Input Device
  const auto dialog = Desk().WaitWindow(kInputTitle);
  ASSERT_TRUE(dialog) << "no input dialog; windows:" << Windows();
  Desk().Settle(dialog->rect);
  const FormLayout drvin = FormLayout::Load("DrvIn");
  const Rect combo = ControlRectOnScreen(*dialog, drvin, "PlayCombo");
  // Inside the focus rectangle the combo box draws around its text.
  const Rect text{combo.x + 4, combo.y + 4, combo.width - 34, combo.height - 11};
  const auto before = Desk().Grab(text);
  ASSERT_TRUE(before);

  // The arrow at the combo box's right end.
  Desk().Click(combo.Right() - 9, combo.CentreY());
  auto list = DroppedList(combo, std::chrono::seconds(4));
  if (!list) {
    // Told apart from a list that never opens: the program lost the click.
    ADD_FAILURE() << "the first click on the arrow opened no list; screen: "
                  << Desk().SaveScreen("drop-down-first-click");
    Desk().Click(combo.Right() - 9, combo.CentreY());
    list = DroppedList(combo, DesktopSession::kWait);
  }
  Check(list.has_value(), "the drop-down list is drawn under the combo box");
  ASSERT_TRUE(list);
  const auto dialog_now = Desk().FindWindow(kInputTitle);
  ASSERT_TRUE(dialog_now);
  EXPECT_GT(list->stacking, dialog_now->stacking) << "the list is under its dialog";
  const auto rows = ListRows(*list);
  ASSERT_GE(rows.size(), 2u) << "the list shows fewer than two devices";
  // The second device; its text as the list draws it.
  const Rect chosen{list->rect.x + 3, rows[1].y, list->rect.width - 8, rows[1].height};
  const int chosen_width = TextWidth(InkColumns(chosen));
  ASSERT_GT(chosen_width, 0);
  Desk().Click(list->rect.x + 30, rows[1].CentreY());
  Check(Desk().WaitUntil([&] {
    const auto shown = Desk().Windows();
    return std::none_of(shown.begin(), shown.end(), [&](const TopWindow& w) { return w.id == list->id; });
  }),
        "the list closes on the click");
  Check(Desk().WaitChange(*before, 10), "the combo box shows another text");
  // The combo box shows the clicked item's text.
  int shown_width = 0;
  Desk().WaitUntil([&] { return std::abs((shown_width = TextWidth(InkColumns(text))) - chosen_width) <= 2; });
  Check(std::abs(shown_width - chosen_width) <= 2,
        "the combo box shows the clicked item's text (it is " + std::to_string(shown_width) +
            " pixels wide, the item " + std::to_string(chosen_width) + ")");
  ClickControl(*dialog, drvin, "btnCancel");
  Check(Desk().WaitGone(kInputTitle), "the dialog closes on Cancel");
}

using Typing = DesktopTest;

// Printer > Print Spectrum Setup: an edit with a label text and a memo.
TEST_P(Typing, AnEditTakesTypedTextAndBackspaceAndAMemoStartsALineOnEnter) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  ASSERT_TRUE(ChooseMenuItem(*main, 8, 1));
  const auto dialog = Desk().WaitWindow("Printer input");
  ASSERT_TRUE(dialog) << "no print setup window; windows:" << Windows();
  Desk().Settle(dialog->rect);
  const FormLayout form = FormLayout::Load("SetupPrint");
  const Rect edit = ControlRectOnScreen(*dialog, form, "edMain");
  const Rect inside{edit.x + 2, edit.y + 2, edit.width - 4, edit.height - 4};
  // The text's right end; the caret may stand one or two pixels after it.
  const auto text_end = [&] {
    const auto columns = InkColumns(inside);
    return columns.empty() ? inside.x : columns.back();
  };
  Desk().Click(inside.Right() - 10, inside.CentreY());  // after the text: the caret goes to its end
  Desk().Press(XK_End);
  Desk().WaitSteady(inside);
  const int start = text_end();
  Desk().Type("W");
  int one = 0;
  Check(Desk().WaitUntil([&] { return (one = text_end()) >= start + 6; }),
        "the typed W shows at the text's end");
  Desk().Type("W");
  int two = 0;
  Check(Desk().WaitUntil([&] { return (two = text_end()) >= one + 6; }), "the second W shows");
  Desk().Press(XK_BackSpace);
  Check(Desk().WaitUntil([&] { return std::abs(text_end() - one) <= 3; }),
        "Backspace takes the last W away (the text ends where it did after one W)");

  // The memo: two words, Enter between them, start a second line. The click
  // and the first keys come in one burst: the keys go where the click put
  // the focus, however soon they follow it.
  const Rect memo = ControlRectOnScreen(*dialog, form, "Memo1");
  const Rect memo_text{memo.x + 3, memo.y + 2, memo.width - 24, memo.height - 4};
  const int edit_end = text_end();
  // Openbox takes the press with its focus grab and hands it on after the
  // keys typed meanwhile have reached the program.
  Desk().Click(memo_text.x + 40, memo_text.y + 30);
  Desk().Type("Ab");
  std::vector<Rect> lines;
  Check(Desk().WaitUntil([&] {
    return (lines = TextRows(memo_text, memo_text.Right() - 2, memo_text.x, memo_text.Right() - 2)).size() ==
           1;
  }),
        "the typed text shows on the memo's first line");
  // Its caret goes with the focus; a letter would add six pixels or more.
  Check(text_end() <= edit_end + 3, "the edit left by the click keeps its text");
  Desk().Press(XK_Return);
  Desk().Type("Cd");
  Check(Desk().WaitUntil([&] {
    return (lines = TextRows(memo_text, memo_text.Right() - 2, memo_text.x, memo_text.Right() - 2)).size() ==
           2;
  }),
        "Enter starts a second line, which shows the text typed after it");
  Desk().Press(XK_BackSpace);
  Desk().Press(XK_BackSpace);
  Desk().Press(XK_BackSpace);
  Check(Desk().WaitUntil([&] {
    return TextRows(memo_text, memo_text.Right() - 2, memo_text.x, memo_text.Right() - 2).size() == 1;
  }),
        "Backspace at a line's start joins it to the line above");
  const Point close = CloseBox(*dialog);
  Desk().Click(close.x, close.y);
  Check(Desk().WaitGone("Printer input"), "the window closes by its close box");
}

QUELLIX_DESKTOP_MODES(DropDown);
QUELLIX_DESKTOP_MODES(Typing);

}  // namespace
}  // namespace desktop
