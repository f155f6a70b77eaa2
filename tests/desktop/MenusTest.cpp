// The main window's menus by mouse on a real screen: every item that opens a
// window opens it, the window answers its button, and menus opened and
// closed round after round leave the program alive and without an X
// error; beside another program, Alt+Tab leaves no menu behind and a menu
// closes when the other program takes the keyboard.
#include <X11/keysym.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "desktop/DesktopFixture.h"
// After the fixture, which brings Xlib after the test framework.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace desktop {
namespace {

// How a test answers a window: a button of its form, the box of a message,
// or the close box of the caption the program draws.
struct Answer {
  const char* form = nullptr;     // the form description; null: not a form of ours
  const char* control = nullptr;  // its button; null: the caption's close box
  bool message_box = false;
  bool file_dialog = false;  // the Cancel button in the lower right corner
};

struct MenuCase {
  int menu;           // position of the title in the menu bar
  int item;           // position of the item in its menu, separators left out
  int sub_item;       // position in the item's own menu, or -1
  const char* what;   // for messages: the menu path
  const char* title;  // the window it opens
  Answer answer;
};

// The items of the menu bar that open a window. Items that start another
// program (help, mail, the mixer) or only change the analysis are left out.
const MenuCase kCases[] = {
    {0,
     0,
     -1,
     "File > Load Analyzer Setting",
     "Load Sonavex Project File Data",
     {nullptr, nullptr, false, true}},
    {0,
     1,
     -1,
     "File > Save Analyzer Setting",
     "Save Sonavex Project File Data",
     {nullptr, nullptr, false, true}},
    {0, 2, -1, "File > Save Settings as Default", kMessageTitle, {nullptr, nullptr, true}},
    {1, 3, -1, "Analyzer Functions > LEQ calculator", "LEQ (m) calculator", {}},
    {4, 12, -1, "Analyzer Data > Analyzer Editor", "Load Keyboard short cut", {}},
    {6, 1, -1, "Preferences > Input Device", kInputTitle, {"DrvIn", "btnCancel"}},
    {6, 2, -1, "Preferences > Output Device", kOutputTitle, {"DrvOut", "btnCancel"}},
    {6, 3, -1, "Preferences > Spectrum outfit", "Outfit preference", {"SpectrumOutfit", "Button2"}},
    {6, 4, -1, "Preferences > Correlation Settings", "Correlation Meter Settings", {"Corre", "btn_okay"}},
    {6, 5, -1, "Preferences > Level Settings", "Levels settings", {"OutfitL", "Button1"}},
    {6,
     6,
     0,
     "Preferences > Multi Audio Drivers > Select Audio Driver",
     "Multi Mode Input Setup",
     {"multi", "btnCancel"}},
    {7, 0, -1, "Mp3/wav tools > Convert Mp3 to Wav", "MP3 To Wave file", {}},
    {7, 1, -1, "Mp3/wav tools > Convert Wav to Mp3", "Wave to Mp3 file ", {}},
    {7, 2, -1, "Mp3/wav tools > Normalize wave files", "Normalize Wave file", {}},
    {7,
     3,
     -1,
     "Mp3/wav tools > Splitt Stereo into 2 mono files",
     "Split Stereo Wave file in two Mono files",
     {}},
    {7, 4, -1, "Mp3/wav tools > Swap left with rigth channel", "Swap channels in a wave file", {}},
    {8, 0, -1, "Printer > Printer Setup", "Print", {}},
    {8, 1, -1, "Printer > Print Spectrum Setup", "Printer input", {}},
    {9, 1, -1, "Info > Short Keys", "Short Keys", {"ShortKeys", "Button1"}},
    {9, 4, -1, "Info > About", kStartupTitle, {"InfoForm", "Button1"}},
};

constexpr int kMenuTitles = 10;  // File ... Info

class Menus : public DesktopTest {
 protected:
  void AnswerWindow(const TopWindow& window, const Answer& answer) {
    Desk().Settle(window.rect);
    if (answer.message_box) {
      const auto button = MessageBoxButton(window);
      ASSERT_TRUE(button) << "no button in the message box";
      Desk().Click(button->x, button->y);
    } else if (answer.file_dialog) {
      Desk().Click(window.rect.Right() - 51, window.rect.Bottom() - 25);
    } else if (answer.control) {
      ClickControl(window, FormLayout::Load(answer.form), answer.control);
    } else {
      const Point box = CloseBox(window);
      Desk().Click(box.x, box.y);
    }
  }
};

TEST_P(Menus, EveryItemThatOpensAWindowOpensItAndTheWindowAnswersTheMouse) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  for (const MenuCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto now = Desk().FindWindow(kMainTitle);
    ASSERT_TRUE(now) << "the main window went away";
    if (!ChooseMenuItem(*now, c.menu, c.item, c.sub_item)) {
      Desk().Press(XK_Escape);
      Desk().Press(XK_Escape);
      continue;
    }
    const auto clicked = Clock::now();
    const auto window = Desk().WaitWindow(c.title);
    // From the click on the item to the window on the screen, found by
    // polling (every 15 ms and the time a look at the screen's windows takes).
    if (window) std::printf("shown after the click: %5lld ms  %s\n", MillisecondsSince(clicked), c.what);
    if (!window) {
      ADD_FAILURE() << "\"" << c.title << "\" did not appear; windows:" << Windows() << "\nscreen: "
                    << Desk().SaveScreen(std::string("menu-") + std::to_string(c.menu) + "-" +
                                         std::to_string(c.item));
      Desk().Press(XK_Escape);
      Desk().Press(XK_Escape);
      continue;
    }
    EXPECT_FALSE(ShownMenu()) << "a menu stays open over \"" << c.title << "\"";
    AnswerWindow(*window, c.answer);
    if (!Desk().WaitGone(c.title)) {
      ADD_FAILURE() << "\"" << c.title << "\" did not close on its button; screen: "
                    << Desk().SaveScreen(std::string("answer-") + std::to_string(c.menu) + "-" +
                                         std::to_string(c.item));
      Desk().AskToClose(window->id);
      Desk().WaitGone(c.title);
    }
    ASSERT_TRUE(Desk().ProgramAlive()) << "the program ended; its errors:\n" << Desk().ProgramErrors();
  }
}

using MenuRounds = Menus;

// Round after round as a person clicks: a menu title, Escape, the next title,
// an item that opens a dialog, its Cancel button. Nothing waits longer than it
// takes the program to show each step. The test run takes 60 rounds, enough
// for every title ten times over; scripts/soak runs 500
// (QUELLIX_MENU_ROUNDS).
TEST_P(MenuRounds, RoundsOfMenusAndADialogLeaveTheProgramAliveWithoutAnXError) {
  const int rounds = [] {
    const char* text = std::getenv("QUELLIX_MENU_ROUNDS");
    const int asked = text ? std::atoi(text) : 0;
    return asked > 0 ? asked : 60;
  }();
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  const auto titles = MenuTitles(*main);
  ASSERT_EQ(static_cast<int>(titles.size()), kMenuTitles);
  const FormLayout drvin = FormLayout::Load("DrvIn");
  const auto started = Clock::now();
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Any title but Preferences, then Escape closes it.
    const Rect& first = titles[static_cast<size_t>(round % 6)];
    ASSERT_TRUE(OpenMenu(first)) << "the menu did not open; windows:" << Windows();
    Desk().Press(XK_Escape);
    ASSERT_TRUE(Desk().WaitUntil([&] { return !ShownMenu(); })) << "Escape did not close the menu";
    // Preferences > Input Device, then its Cancel.
    std::vector<Rect> items;
    const auto popup = OpenMenu(titles[6], &items);
    ASSERT_TRUE(popup) << "Preferences did not open; windows:" << Windows();
    ASSERT_GT(items.size(), 1u);
    Desk().Click(popup->rect.x + 40, items[1].CentreY());
    const auto dialog = Desk().WaitWindow(kInputTitle);
    ASSERT_TRUE(dialog) << "the input dialog did not open; windows:" << Windows();
    // Drawn before it is answered; no pause beyond that, so a click the
    // program takes too early is lost here first.
    Desk().Settle(dialog->rect);
    const Rect cancel = ControlRectOnScreen(*dialog, drvin, "btnCancel");
    Desk().Click(cancel.CentreX(), cancel.CentreY());
    ASSERT_TRUE(Desk().WaitGone(kInputTitle)) << "Cancel did not close the dialog";
    ASSERT_TRUE(Desk().ProgramAlive()) << "the program ended; its errors:\n" << Desk().ProgramErrors();
  }
  const long long ms = MillisecondsSince(started);
  std::printf("%d rounds in %.1f s (%.0f ms a round)\n", rounds, ms / 1000.0,
              static_cast<double>(ms) / rounds);
  RecordProperty("rounds_ms", static_cast<int>(ms));
  EXPECT_TRUE(Desk().ProgramFaults().empty()) << Desk().ProgramErrors();
}

using MenuAfterEscape = Menus;

// Escape closes the open menu, and a click on its title at once opens it
// again, whether the menu was seen first or the keys and clicks came as fast
// as the fingers give them: the click is a click of its own, not the second
// half of a double click with the one that opened the menu (which would
// leave the menu shut, restore or maximise the window, and let the user's
// next Escape end the program).
TEST_P(MenuAfterEscape, AClickOnATitleRightAfterEscapeClosedItsMenuOpensItAgain) {
  struct Case {
    int menu;
    bool seen_first;  // the menu is drawn before the Escape
  };
  const Case cases[] = {{0, true}, {6, true}, {9, true}, {0, false}, {3, false}};
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  const auto titles = MenuTitles(*main);
  ASSERT_EQ(static_cast<int>(titles.size()), kMenuTitles);
  for (const Case& c : cases) {
    SCOPED_TRACE("menu " + std::to_string(c.menu) + (c.seen_first ? ", seen first" : ", at once"));
    const Rect& title = titles[static_cast<size_t>(c.menu)];
    Window closed = 0;
    if (c.seen_first) {
      const auto first = OpenMenu(title);
      ASSERT_TRUE(first) << "the menu did not open; windows:" << Windows();
      closed = first->id;
    } else {
      Desk().Click(title.CentreX(), title.CentreY());
    }
    Desk().Press(XK_Escape);
    Desk().Click(title.CentreX(), title.CentreY());
    // A menu window made after the Escape, with its items drawn.
    std::optional<TopWindow> reopened;
    const bool opened = Desk().WaitUntil([&] {
      const auto shown = ShownMenu();
      if (shown && shown->id != closed && !MenuItems(*shown).empty()) reopened = shown;
      return reopened.has_value();
    });
    ASSERT_TRUE(opened) << "the click on the title right after Escape did not open its menu; windows:"
                        << Windows() << "\nscreen: " << Desk().SaveScreen("menu-after-escape");
    EXPECT_GE(reopened->rect.y, title.Bottom() - 4) << "the menu opened is not under its title";
    EXPECT_LT(std::abs(reopened->rect.x - title.x), 60) << "the menu opened is not under its title";
    // The next Escape closes that menu and nothing more.
    Desk().Press(XK_Escape);
    ASSERT_TRUE(Desk().WaitUntil([&] { return !ShownMenu(); })) << "Escape did not close the menu";
    const auto now = Desk().FindWindow(kMainTitle);
    ASSERT_TRUE(now && Desk().RoundTrip(now->id)) << "the main window went away";
    ASSERT_TRUE(Desk().ProgramAlive()) << "the program ended; its errors:\n" << Desk().ProgramErrors();
  }
  // No press was taken for a double click on the bar, which restores or
  // maximises the window.
  const auto now = Desk().FindWindow(kMainTitle);
  ASSERT_TRUE(now);
  EXPECT_EQ(Describe(now->rect), Describe(main->rect)) << "the main window changed its size";
}

// Another program on the screen, as a user keeps one beside this one: a
// plain window of a client of its own in one colour, kept above the
// program's maximised window where the File menu drops open.
class OtherProgram {
 public:
  static constexpr uint32_t kColour = 0x3070c0;

  explicit OtherProgram(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (!x_) return;
    const Window root = DefaultRootWindow(x_);
    window_ = XCreateSimpleWindow(x_, root, 40, 120, 320, 280, 0, 0, kColour);
    XStoreName(x_, window_, "Other program");
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(x_, window_, &hints);
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = 40;
    size.y = 120;
    size.width = 320;
    size.height = 280;
    XSetWMNormalHints(x_, window_, &size);
    const Atom above = XInternAtom(x_, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(x_, window_, XInternAtom(x_, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&above), 1);
    XMapWindow(x_, window_);
    XSync(x_, False);
  }
  ~OtherProgram() {
    if (!x_) return;
    XDestroyWindow(x_, window_);
    XCloseDisplay(x_);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  Window Id() const { return window_; }
  // Where it is on the screen now; empty until it is shown.
  Rect OnScreen() const {
    XWindowAttributes a{};
    if (!x_ || !XGetWindowAttributes(x_, window_, &a) || a.map_state != IsViewable) return Rect{};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(x_, window_, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    return Rect{x, y, a.width, a.height};
  }

 private:
  Display* x_;
  Window window_ = 0;
};

using MenusBesideAnotherProgram = Menus;

// Alt+Tab and Alt+Shift+Tab, as a person types them: Alt held while the
// window manager takes the Tab and shows its choice, then let go. Each
// press moves the keyboard between the program and the other one; none
// leaves a menu of the program open, on the screen or in X's window list,
// and an Alt tapped alone in the program afterwards still opens its File
// menu: no menu loop was left running. Then a menu that is open when the
// other program takes the keyboard, by a click on it or a pager's
// activation (as xdotool windowactivate asks), closes.
TEST_P(MenusBesideAnotherProgram, AltTabLeavesNoMenuOpenAndAMenuClosesWhenAnotherProgramTakesTheKeys) {
  auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  const auto titles = MenuTitles(*main);
  ASSERT_EQ(static_cast<int>(titles.size()), kMenuTitles);
  OtherProgram other(Desk().DisplayName());
  Rect other_rect;
  ASSERT_TRUE(Desk().WaitUntil([&] { return !(other_rect = other.OnScreen()).Empty(); }))
      << "the other program's window did not show";
  Display* x = Desk().X();
  // The X focus on a window or on the window manager's frame around it.
  const auto focused = [&](Window w) {
    for (Window at = Desk().Focus(); at && at != DefaultRootWindow(x);) {
      if (at == w) return true;
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(x, at, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      at = parent;
    }
    return false;
  };
  const auto activate = [&](Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from a pager
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(x, False);
  };
  // Nothing but the other program's colour where it shows: no menu over it.
  const auto covered = [&] {
    const auto image = Desk().Grab(other_rect);
    return image ? image->Count(other_rect, [](uint32_t p) { return p != OtherProgram::kColour; }) : -1;
  };
  // A menu the keys opened shows once the program has read them and come round its loop.
  const auto menu_left = [&](const std::string& when) {
    EXPECT_TRUE(Desk().RoundTrip(main->id)) << "the program did not come round " << when;
    const auto menu = ShownMenu();
    const int over = covered();
    EXPECT_FALSE(menu) << "a menu of the program is open " << when << "; windows:" << Windows();
    EXPECT_EQ(over, 0) << over << " pixels of the other program are covered " << when
                       << "; screen: " << Desk().SaveScreen("beside-another-program");
    return menu.has_value() || over != 0;
  };
  activate(main->id);
  ASSERT_TRUE(Desk().WaitUntil([&] { return focused(main->id); })) << "the program did not get the keys back";

  const KeyCode alt = XKeysymToKeycode(x, XK_Alt_L);
  const KeyCode shift = XKeysymToKeycode(x, XK_Shift_L);
  for (const bool backwards : {false, true}) {
    for (int press = 0; press < 10; ++press) {
      const bool to_other = focused(main->id);
      const std::string what = std::string(backwards ? "Alt+Shift+Tab " : "Alt+Tab ") +
                               std::to_string(press + 1) + (to_other ? " to the other program" : " back");
      SCOPED_TRACE(what);
      XTestFakeKeyEvent(x, alt, True, CurrentTime);
      if (backwards) XTestFakeKeyEvent(x, shift, True, CurrentTime);
      Desk().Press(XK_Tab);
      ASSERT_TRUE(Desk().ManagerRoundTrip()) << "the window manager did not answer";
      if (backwards) XTestFakeKeyEvent(x, shift, False, CurrentTime);
      XTestFakeKeyEvent(x, alt, False, CurrentTime);
      XSync(x, False);
      ASSERT_TRUE(Desk().WaitUntil([&] { return focused(to_other ? other.Id() : main->id); }))
          << what << " did not move the keys; they are with 0x" << std::hex << Desk().Focus();
      ASSERT_TRUE(Desk().ManagerRoundTrip());
      if (menu_left("after " + what)) {
        Desk().Press(XK_Escape);
        Desk().WaitUntil([&] { return !ShownMenu(); });
      }
    }
  }

  // The keys with the program, an Alt tapped alone opens the File menu.
  if (!focused(main->id)) activate(main->id);
  ASSERT_TRUE(Desk().WaitUntil([&] { return focused(main->id); }));
  Desk().Press(XK_Alt_L);
  std::optional<TopWindow> file;
  EXPECT_TRUE(Desk().WaitUntil([&] { return (file = ShownMenu()).has_value(); }))
      << "an Alt tapped alone in the program opened no menu";
  if (file) {
    EXPECT_LT(std::abs(file->rect.x - titles[0].x), 60) << "the menu Alt opened is not the File menu";
    Desk().Press(XK_Escape);
    ASSERT_TRUE(Desk().WaitUntil([&] { return !ShownMenu(); })) << "Escape did not close the menu";
  }

  enum class Taken { kClick, kActivation };
  for (const Taken taken : {Taken::kClick, Taken::kActivation}) {
    const std::string what = taken == Taken::kClick ? "a click on the other program" : "a pager's activation";
    SCOPED_TRACE(what);
    if (!focused(main->id)) activate(main->id);
    ASSERT_TRUE(Desk().WaitUntil([&] { return focused(main->id); }));
    ASSERT_TRUE(OpenMenu(titles[0])) << "the File menu did not open; windows:" << Windows();
    if (taken == Taken::kClick)
      Desk().Click(other_rect.x + 200, other_rect.Bottom() - 30);
    else
      activate(other.Id());
    ASSERT_TRUE(Desk().WaitUntil([&] { return focused(other.Id()); }))
        << what << " did not give the other program the keys";
    EXPECT_TRUE(Desk().WaitUntil([&] { return !ShownMenu(); }))
        << "the menu stays open after " << what << "; windows:" << Windows();
    EXPECT_TRUE(Desk().WaitUntil([&] { return covered() == 0; }))
        << "the other program is covered after " << what << "; screen: " << Desk().SaveScreen("menu-left");
  }
  // The menu loop ended with its menu: the keys back, Alt opens the File menu again.
  activate(main->id);
  ASSERT_TRUE(Desk().WaitUntil([&] { return focused(main->id); }));
  Desk().Press(XK_Alt_L);
  EXPECT_TRUE(Desk().WaitUntil([&] { return ShownMenu().has_value(); }))
      << "Alt opened no menu after the menus closed: a menu loop runs still";
  Desk().Press(XK_Escape);
  EXPECT_TRUE(Desk().WaitUntil([&] { return !ShownMenu(); }));
}

QUELLIX_DESKTOP_MODES(Menus);
QUELLIX_DESKTOP_MODES(MenuRounds);
QUELLIX_DESKTOP_ALL_MANAGERS(MenuAfterEscape);
INSTANTIATE_TEST_SUITE_P(Openbox, MenusBesideAnotherProgram, ::testing::Values(WindowManager::kOpenbox),
                         ModeParamName);
INSTANTIATE_TEST_SUITE_P(Xfwm4, MenusBesideAnotherProgram, ::testing::Values(WindowManager::kXfwm4),
                         ModeParamName);

}  // namespace
}  // namespace desktop
