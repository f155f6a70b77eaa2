/*
 * Runs the program on a private X screen, under the window manager each test is given as its
 * parameter, and reads its windows back from the screen. SetUp checks that Xvfb and that manager
 * are installed and makes a session. A test then calls Launch or LaunchToMainWindow. At the end,
 * TearDown closes the program the way a user would and expects a clean exit with no reported
 * faults. Most helpers pass straight to Reader(); DroppedList and ClickAndLetStackingSettle poll
 * the session until the screen stops changing, and Check records each failure together with a
 * saved screen.
 */
#include "desktop/DesktopFixture.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>

#include "support/Needs.h"

namespace desktop {

namespace {

// How long a closed program may take to end, sanitizers' exit checks included.
constexpr std::chrono::seconds kCloseTime{10};

// PATH is split at each ':', and a folder counts when folder/program is executable for this
// process. When PATH is unset, only /usr/bin and /bin are searched.
bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace

std::string ModeParamName(const ::testing::TestParamInfo<WindowManager>& info) {
  return ModeName(info.param);
}

// kXfwm4 counts as installed only when dbus-run-session is on the path too. kNone needs nothing,
// and any value not handled in the switch also falls through to true.
bool ManagerInstalled(WindowManager manager) {
  switch (manager) {
    case WindowManager::kOpenbox:
      return OnPath("openbox");
    case WindowManager::kXfwm4:
      return OnPath("xfwm4") && OnPath("dbus-run-session");
    case WindowManager::kNone:
      break;
  }
  return true;
}

void DesktopTest::SetUp() {
  QUELLIX_NEEDS("xvfb", OnPath("Xvfb"), "Xvfb is not installed");
  QUELLIX_NEEDS_MANAGER(GetParam());
  // This session has no registry and no extra environment; Launch replaces it.
  session_ = std::make_unique<DesktopSession>(SessionOptions{GetParam(), "", {}, screen_});
}

void DesktopTest::TearDown() {
  // Nothing to report or close when no session was made or no test launched the program.
  if (!session_ || !launched_) return;
  if (HasFailure()) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '-');
    std::printf("screen at the failure: %s\nwindows: %s\n", Desk().SaveScreen(name).c_str(),
                Windows().c_str());
  }
  if (Desk().ProgramAlive()) {
    // Closed as a user closes it: by its main window, or before there is one by its largest.
    std::optional<TopWindow> main = Desk().FindWindow(kMainTitle);
    // Falls back to the largest window by area that is not override-redirect. For example, a
    // 400×300 window is chosen over a 200×100 one.
    if (!main)
      for (auto& w : Desk().Windows())
        if (!w.override_redirect &&
            (!main || w.rect.width * w.rect.height > main->rect.width * main->rect.height))
          main = w;
    // Only the text "exit 0" passes. When no window was found, the text "no window to close" fails
    // the expectation and brings in the program's errors.
    const std::string end = main ? Desk().CloseProgram(main->id, kCloseTime) : "no window to close";
    EXPECT_EQ(end, "exit 0") << "the program did not end cleanly when its " << (main ? main->title : "main")
                             << " window was closed; its errors:\n"
                             << Desk().ProgramErrors();
  } else {
    ADD_FAILURE() << "the program ended during the test (" << Desk().ProgramEnd() << "); its errors:\n"
                  << Desk().ProgramErrors();
  }
  Desk().StopProgram();
  // The faults are read after StopProgram, which runs whether the program was still alive or not.
  const std::string faults = Desk().ProgramFaults();
  EXPECT_TRUE(faults.empty()) << "the program reported:\n"
                              << faults << "\nall it wrote:\n"
                              << Desk().ProgramErrors();
}

bool DesktopTest::Launch(const std::string& registry, const std::vector<std::string>& environment) {
  // The screen_ value carries over unchanged into the new session.
  session_ = std::make_unique<DesktopSession>(SessionOptions{GetParam(), registry, environment, screen_});
  std::string why;
  if (!Desk().StartScreen(&why)) {
    ADD_FAILURE() << "no private screen: " << why;
    return false;
  }
  if (!Desk().StartProgram(&why)) {
    ADD_FAILURE() << why;
    return false;
  }
  // Set only after both the screen and the program have started, so TearDown closes only a program
  // that ran.
  launched_ = true;
  return true;
}

std::optional<TopWindow> DesktopTest::LaunchToMainWindow() {
  if (!Launch(Registry(true, false))) return std::nullopt;
  auto main = Desk().WaitWindow(kMainTitle, std::chrono::seconds(40));
  Check(main.has_value(), "the main window appears");
  if (!main) return std::nullopt;
  Check(Desk().WaitGone(kStartupTitle), "the start-up window closes once start-up is done");
  // Drawn: its menu bar shows the titles.
  Desk().WaitUntil(
      [&] { return MenuTitles(*(main = Desk().FindWindow(kMainTitle).value_or(*main))).size() >= 10; });
  // The wait's result is not checked. The window returned comes from a fresh lookup made after the
  // menu bar drew, not from main.
  return Desk().FindWindow(kMainTitle);
}

Rect DesktopTest::ControlRectOnScreen(const TopWindow& window, const FormLayout& form,
                                      const std::string& control) {
  const auto r = Reader().ControlRect(window, form, control);
  if (!r) ADD_FAILURE() << "the form description has no " << control;
  return r.value_or(Rect{});
}

Point DesktopTest::ControlCentre(const TopWindow& window, const FormLayout& form,
                                 const std::string& control) {
  const Rect r = ControlRectOnScreen(window, form, control);
  return {r.CentreX(), r.CentreY()};
}

void DesktopTest::ClickControl(const TopWindow& window, const FormLayout& form, const std::string& control) {
  const Point p = ControlCentre(window, form, control);
  Desk().Click(p.x, p.y);
}

Point DesktopTest::CloseBox(const TopWindow& window) { return Reader().CloseBox(window); }

std::vector<Rect> DesktopTest::MenuTitles(const TopWindow& main) { return Reader().MenuTitles(main); }

bool DesktopTest::ChooseMenuItem(const TopWindow& main, int menu, int item, int sub_item) {
  std::string why;
  const bool chosen = Reader().ChooseMenuItem(main, menu, item, sub_item, &why);
  if (!chosen) ADD_FAILURE() << (why.empty() ? "the menu item could not be chosen" : why);
  return chosen;
}

std::optional<TopWindow> DesktopTest::ShownMenu() { return Reader().ShownMenu(); }

std::optional<TopWindow> DesktopTest::OpenMenu(const Rect& title, std::vector<Rect>* items) {
  return Reader().OpenMenu(title, items);
}

std::vector<Rect> DesktopTest::TextRows(const Rect& r, int ground_x, int from_x, int to_x) {
  return Reader().TextRows(r, ground_x, from_x, to_x);
}

std::vector<Rect> DesktopTest::MenuItems(const TopWindow& menu) { return Reader().MenuItems(menu); }

std::vector<int> DesktopTest::InkColumns(const Rect& row) { return Reader().InkColumns(row); }

std::optional<TopWindow> DesktopTest::DroppedList(const Rect& combo, std::chrono::milliseconds timeout) {
  std::optional<TopWindow> list;
  // The list counts once it is above every window it covers: until then the
  // rows read at its place may be the dialog's under it.
  const auto above_what_it_covers = [](const TopWindow& w, const std::vector<TopWindow>& shown) {
    return std::all_of(shown.begin(), shown.end(), [&](const TopWindow& other) {
      // Edges that only touch do not overlap: a window whose x equals w's Right() does not count.
      const bool overlaps = other.rect.x < w.rect.Right() && w.rect.x < other.rect.Right() &&
                            other.rect.y < w.rect.Bottom() && w.rect.y < other.rect.Bottom();
      return other.id == w.id || !overlaps || other.stacking < w.stacking;
    });
  };
  Desk().WaitUntil(
      [&] {
        const auto shown = Desk().Windows();
        // Every matching window replaces the one before it, so the last match in Windows() order
        // wins. With the combo's bottom at 200, a window whose top is anywhere from 197 to 203
        // qualifies.
        for (auto& w : shown)
          if (w.rect.y >= combo.Bottom() - 3 && w.rect.y <= combo.Bottom() + 3 &&
              std::abs(w.rect.x - combo.x) <= 4 && w.rect.width >= combo.width - 4 &&
              above_what_it_covers(w, shown) && !ListRows(w).empty())
            list = w;
        return list.has_value();
      },
      timeout);
  return list;
}

std::vector<Rect> DesktopTest::ListRows(const TopWindow& list) {
  return TextRows(list.rect, list.rect.Right() - 4, list.rect.x + 2, list.rect.Right() - 4);
}

std::optional<Point> DesktopTest::MessageBoxButton(const TopWindow& box) {
  return Reader().MessageBoxButton(box);
}

bool DesktopTest::ClickAndLetStackingSettle(const TopWindow& clicked, int x, int y) {
  // SDL notes the time of every press it takes in the window's user time.
  const unsigned long before = Desk().UserTime(clicked.id);
  Desk().Click(x, y);
  // Returns false when the window's user time never changes, that is, when the press never reached
  // the program.
  if (!Desk().WaitUntil([&] { return Desk().UserTime(clicked.id) != before; })) return false;
  // Rounds through the program and the window manager until one leaves the
  // stacking as it found it: a restack that one side asks for in answer to
  // the other's is done by the end of the round after it.
  std::string last = Windows();
  const bool settled = Desk().WaitUntil([&] {
    if (!Desk().RoundTrip(clicked.id)) return false;
    std::string now = Windows();
    const bool same = now == last;
    last = std::move(now);
    return same;
  });
  if (!settled) ADD_FAILURE() << "the program or the window manager did not come round after the click";
  // Returns true even when the stacking never settled; that case is recorded only as a failure.
  return true;
}

std::string DesktopTest::Windows() { return Reader().Windows(); }

void DesktopTest::Check(bool ok, const std::string& what) {
  if (ok) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The counter gives each failed check its own screen file. For example, the suite
  // "Openbox/SlowDesktop" saves "Openbox-SlowDesktop-check-1" and then "-check-2".
  std::string name = std::string(info->test_suite_name()) + "-check-" + std::to_string(++checks_failed_);
  std::replace(name.begin(), name.end(), '/', '-');
  ADD_FAILURE() << "not seen: " << what << "\nwindows:" << Windows()
                << "\nscreen: " << Desk().SaveScreen(name);
}

}  // namespace desktop
