#pragma once
// The fixture of the desktop tests: one private screen and one fresh program
// per test, run once without a window manager and once under openbox. It
// finds what a person sees through the screen reader (the main window, the
// menu titles in its menu bar, the items of an open menu, a form's controls
// where the program draws them) and fails the test where that is not seen.
// A failing test leaves a screenshot and the program's complaints.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/Needs.h"
// Last: Xlib's macros.
#include "desktop/driver/ScreenReader.h"

namespace desktop {

// True when `manager`, and what it runs in, can be started here (always for none).
bool ManagerInstalled(WindowManager manager);

// Ends the case unless `manager` can be started here: a failure, or a skip
// where QUELLIX_ALLOW_SKIP names it (tests/support/Needs.h).
#define QUELLIX_NEEDS_MANAGER(manager)                                                                   \
  do {                                                                                                   \
    const ::desktop::WindowManager needed_manager = (manager);                                           \
    if (needed_manager == ::desktop::WindowManager::kOpenbox)                                            \
      QUELLIX_NEEDS("openbox", ::desktop::ManagerInstalled(needed_manager), "openbox is not installed"); \
    if (needed_manager == ::desktop::WindowManager::kXfwm4)                                              \
      QUELLIX_NEEDS("xfwm4", ::desktop::ManagerInstalled(needed_manager),                                \
                    "xfwm4 or dbus-run-session is not installed");                                       \
  } while (false)

class DesktopTest : public ::testing::TestWithParam<WindowManager> {
 protected:
  void SetUp() override;
  void TearDown() override;

  DesktopSession& Desk() { return *session_; }
  ScreenReader Reader() { return ScreenReader(*session_); }
  // Starts the program with `registry` (empty: a first start) and the
  // NAME=value variables of `environment` ("-NAME" takes NAME out of the
  // desktop's own); false after a failure.
  bool Launch(const std::string& registry, const std::vector<std::string>& environment = {});
  // Starts a program whose devices are chosen and waits until its main window
  // is shown and the start-up window has closed.
  std::optional<TopWindow> LaunchToMainWindow();

  // The centre of a form's control on the screen, with the form shown as `window`.
  Point ControlCentre(const TopWindow& window, const FormLayout& form, const std::string& control);
  Rect ControlRectOnScreen(const TopWindow& window, const FormLayout& form, const std::string& control);
  void ClickControl(const TopWindow& window, const FormLayout& form, const std::string& control);
  // The close box of the caption the program draws.
  Point CloseBox(const TopWindow& window);

  // The menu titles of the main window's menu bar, read from its pixels, left to right.
  std::vector<Rect> MenuTitles(const TopWindow& main);
  // Clicks a menu title and waits for its menu to be drawn; gives its item rows too.
  std::optional<TopWindow> OpenMenu(const Rect& title, std::vector<Rect>* items = nullptr);
  // The rows of a shown menu's items (separators left out), top to bottom.
  std::vector<Rect> MenuItems(const TopWindow& menu);
  // Opens menu → item (→ sub-item, or -1) by mouse, by their positions (separators
  // left out); false with a failure when a step is not seen.
  bool ChooseMenuItem(const TopWindow& main, int menu, int item, int sub_item = -1);
  // Rows of `area` with text in columns [from_x, to_x), each row against its
  // own background at ground_x.
  std::vector<Rect> TextRows(const Rect& area, int ground_x, int from_x, int to_x);
  // Columns of `row` that hold text, against the background at its right end.
  std::vector<int> InkColumns(const Rect& row);
  // The drop-down list drawn under the combo box at `combo` (its screen
  // rectangle) with text in it, waited for up to `timeout`.
  std::optional<TopWindow> DroppedList(const Rect& combo, std::chrono::milliseconds timeout);
  // The list's rows of text, top to bottom.
  std::vector<Rect> ListRows(const TopWindow& list);
  // An open menu of the program, if any.
  std::optional<TopWindow> ShownMenu();
  // The one button of a message box, found by its frame under the text.
  std::optional<Point> MessageBoxButton(const TopWindow& box);

  // Clicks at (x, y) on `clicked` and waits until the program has had the
  // click and a round trip through the program and the window manager left
  // the windows' stacking as it was: whatever the click makes the desktop or
  // the program restack is done. False when the program did not hear of the
  // click.
  bool ClickAndLetStackingSettle(const TopWindow& clicked, int x, int y);

  // What is on the screen, for a failure message.
  std::string Windows();
  // Fails with the screen saved when `ok` does not hold.
  void Check(bool ok, const std::string& what);

  std::unique_ptr<DesktopSession> session_;
  // The screen the next Launch starts, as Xvfb takes its size.
  std::string screen_ = "1280x800x24";
  bool launched_ = false;
  int checks_failed_ = 0;
};

// The parameter's name in the test names.
std::string ModeParamName(const ::testing::TestParamInfo<WindowManager>& info);

}  // namespace desktop

// Each suite runs without a window manager and under openbox, as separate
// CTest entries (NoWm/Suite and Openbox/Suite), so they run side by side.
#define QUELLIX_DESKTOP_MODES(Suite)                                                              \
  INSTANTIATE_TEST_SUITE_P(NoWm, Suite, ::testing::Values(::desktop::WindowManager::kNone),       \
                           ::desktop::ModeParamName);                                             \
  INSTANTIATE_TEST_SUITE_P(Openbox, Suite, ::testing::Values(::desktop::WindowManager::kOpenbox), \
                           ::desktop::ModeParamName)

// The window-state, stacking, focus and typing cases run under xfwm4 too,
// whose ways with focus, transients and states differ from openbox's.
#define QUELLIX_DESKTOP_ALL_MANAGERS(Suite)                                                   \
  QUELLIX_DESKTOP_MODES(Suite);                                                               \
  INSTANTIATE_TEST_SUITE_P(Xfwm4, Suite, ::testing::Values(::desktop::WindowManager::kXfwm4), \
                           ::desktop::ModeParamName)
