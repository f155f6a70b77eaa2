// Controls of the program's dialogs by mouse and keys on a real screen: a
// drop-down list opens under its combo box and the item clicked shows in it;
// an edit and a memo take typed text, Backspace and Enter.
#include <X11/keysym.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "desktop/DesktopFixture.h"
#include "desktop/driver/MapWatch.h"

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
  MapWatch watch(Desk().DisplayName());
  ASSERT_TRUE(watch.Listening());
  Desk().Click(combo.Right() - 9, combo.CentreY());
  const auto click = Desk().LastClick();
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
  // Its rows from its first frame: a list mapped before it has painted shows
  // the dialog under it for a moment.
  const auto shown_list = watch.WaitFollowed(list->id, click, std::chrono::seconds(5));
  ASSERT_TRUE(shown_list && shown_list->followed && shown_list->area > 0) << "the list's map was not heard";
  EXPECT_LT(shown_list->largest_change * 20, shown_list->area)
      << "the list at its map differs from its later picture in " << shown_list->largest_change << " of "
      << shown_list->area << " pixels";
  const auto shown = Desk().Windows();
  const auto list_now =
      std::find_if(shown.begin(), shown.end(), [&](const TopWindow& w) { return w.id == list->id; });
  const auto dialog_now = Find(shown, kInputTitle);
  ASSERT_TRUE(list_now != shown.end() && dialog_now) << "windows:" << Windows();
  EXPECT_GT(list_now->stacking, dialog_now->stacking) << "the list is under its dialog";
  // Whole from its map (see above): the rows read now are the list's.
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

// Printer > Print Spectrum Setup: an edit with a label text and a memo.
class PrintSetup : public DesktopTest {
 protected:
  // Opens the window; false with a failure when it does not show.
  bool Open() {
    const auto main = LaunchToMainWindow();
    if (!main || !ChooseMenuItem(*main, 8, 1)) return false;
    dialog = Desk().WaitWindow("Printer input");
    if (!dialog) {
      ADD_FAILURE() << "no print setup window; windows:" << Windows();
      return false;
    }
    Desk().Settle(dialog->rect);
    const Rect edit = ControlRectOnScreen(*dialog, form, "edMain");
    inside = Rect{edit.x + 2, edit.y + 2, edit.width - 4, edit.height - 4};
    const Rect memo = ControlRectOnScreen(*dialog, form, "Memo1");
    memo_text = Rect{memo.x + 3, memo.y + 2, memo.width - 24, memo.height - 4};
    return true;
  }
  // The edit's text's right end; the caret may stand one or two pixels after it.
  int EditTextEnd() {
    const auto columns = InkColumns(inside);
    return columns.empty() ? inside.x : columns.back();
  }
  size_t MemoLines() {
    return TextRows(memo_text, memo_text.Right() - 2, memo_text.x, memo_text.Right() - 2).size();
  }

  const FormLayout form = FormLayout::Load("SetupPrint");
  std::optional<TopWindow> dialog;
  Rect inside;     // the edit's text area
  Rect memo_text;  // the memo's, without its scroll bar
};

class Typing : public PrintSetup {};

TEST_P(Typing, AnEditTakesTypedTextAndBackspaceAndAMemoStartsALineOnEnter) {
  ASSERT_TRUE(Open());
  const auto text_end = [&] { return EditTextEnd(); };
  Desk().Click(inside.Right() - 10, inside.CentreY());  // after the text: the caret goes to its end
  Desk().Press(XK_End);
  Desk().Settle(inside);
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

// A window manager that answers late: stopped for 1.5 s of every 1.65 s
// while the test clicks and types, as on a desktop under heavy load.
class SlowWindowManager {
 public:
  explicit SlowWindowManager(DesktopSession& desk) : desk_(desk), pacer_([this] { Run(); }) {}
  ~SlowWindowManager() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    pacer_.join();
    desk_.SignalWindowManager(SIGCONT);
  }
  SlowWindowManager(const SlowWindowManager&) = delete;
  SlowWindowManager& operator=(const SlowWindowManager&) = delete;

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      desk_.SignalWindowManager(SIGSTOP);
      if (wake_.wait_for(lock, std::chrono::milliseconds(1500), [&] { return done_; })) break;
      desk_.SignalWindowManager(SIGCONT);
      wake_.wait_for(lock, std::chrono::milliseconds(150), [&] { return done_; });
    }
  }
  DesktopSession& desk_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread pacer_;
};

class SlowDesktop : public PrintSetup {};

// The window manager takes the press with its focus grab and hands it on
// only when it runs again, long after the keys typed behind the click have
// reached the program: they still go where the click puts the focus.
TEST_P(SlowDesktop, KeysTypedAfterAClickGoWhereTheClickPutsTheFocus) {
  ASSERT_TRUE(Open());
  Desk().Click(inside.Right() - 10, inside.CentreY());
  Desk().Press(XK_End);
  Desk().Settle(inside);
  const int edit_end = EditTextEnd();
  {
    SlowWindowManager slow(Desk());
    Desk().Click(memo_text.x + 40, memo_text.y + 30);
    Desk().Type("Ab");
    Check(Desk().WaitUntil([&] { return MemoLines() == 1; }),
          "the text typed after the click shows in the memo");
  }
  Desk().Settle(inside);
  // A letter would add six pixels or more.
  Check(EditTextEnd() <= edit_end + 3, "the edit the click left keeps its text");
  const Point close = CloseBox(*dialog);
  Desk().Click(close.x, close.y);
  Check(Desk().WaitGone("Printer input"), "the window closes by its close box");
}

QUELLIX_DESKTOP_MODES(DropDown);
QUELLIX_DESKTOP_ALL_MANAGERS(Typing);
// Only a window manager takes clicks first.
INSTANTIATE_TEST_SUITE_P(Openbox, SlowDesktop, ::testing::Values(WindowManager::kOpenbox), ModeParamName);
INSTANTIATE_TEST_SUITE_P(Xfwm4, SlowDesktop, ::testing::Values(WindowManager::kXfwm4), ModeParamName);

}  // namespace
}  // namespace desktop
