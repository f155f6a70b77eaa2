// The states the desktop holds, as the program shows them: maximised and
// restored by the caption's button or by the window manager's own commands,
// the keyboard with the window the user opened, the active caption drawn
// active, with and without a dock that takes a strip of the screen.
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>

#include "desktop/DesktopFixture.h"

namespace desktop {
namespace {

// A dock along the bottom of the screen, as a panel reserves it: the window
// manager takes its strip off the work area.
class Dock {
 public:
  Dock(Display* x, int height) : x_(x) {
    const int screen = DefaultScreen(x);
    const int width = DisplayWidth(x, screen);
    const int top = DisplayHeight(x, screen) - height;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x404040;
    window_ = XCreateWindow(x, DefaultRootWindow(x), 0, top, width, height, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWBackPixel, &attributes);
    const Atom dock = XInternAtom(x, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(x, window_, XInternAtom(x, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dock), 1);
    // left, right, top, bottom, then the strips' ends along their edges.
    const long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
    XChangeProperty(x, window_, XInternAtom(x, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
    XChangeProperty(x, window_, XInternAtom(x, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 4);
    XMapWindow(x, window_);
    XSync(x, False);
  }
  ~Dock() {
    XDestroyWindow(x_, window_);
    XSync(x_, False);
  }
  Dock(const Dock&) = delete;
  Dock& operator=(const Dock&) = delete;

 private:
  Display* x_;
  Window window_ = 0;
};

class WindowState : public DesktopTest {
 protected:
  // The window manager's own maximise or restore, as its menu or a pager
  // asks for it: a message to the root window.
  void AskManager(const TopWindow& window, bool maximized) {
    Display* x = Desk().X();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window.id;
    e.xclient.message_type = XInternAtom(x, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = maximized ? 1 : 0;
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    e.xclient.data.l[2] = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    e.xclient.data.l[3] = 2;  // from a pager or the user's own tool
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(x, False);
  }

  // Whether the window manager holds the window maximised.
  bool ManagerSaysMaximized(const TopWindow& window) {
    Display* x = Desk().X();
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int found = 0;
    if (XGetWindowProperty(x, window.id, XInternAtom(x, "_NET_WM_STATE", False), 0, 32, False, XA_ATOM, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
      const auto* atoms = reinterpret_cast<const long*>(data);
      for (unsigned long i = 0; i < count; ++i)
        if (atoms[i] == static_cast<long>(XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_VERT", False)) ||
            atoms[i] == static_cast<long>(XInternAtom(x, "_NET_WM_STATE_MAXIMIZED_HORZ", False)))
          ++found;
      XFree(data);
    }
    return found == 2;
  }

  static bool Fills(const Rect& r, const Rect& area) {
    return r.x == area.x && r.y == area.y && r.width == area.width && r.height == area.height;
  }

  // The caption's maximise/restore box, beside the close box.
  static Point MaxBox(const TopWindow& main, bool /*maximized*/) {
    return Point{main.rect.Right() - 32, main.rect.y + 10};
  }

  // The top-right corner of the window: the border, the caption's end and its boxes.
  std::optional<Image> Corner(const TopWindow& main) {
    return Desk().WaitSteady(Rect{main.rect.Right() - 64, main.rect.y, 64, 22});
  }
  // Pixels that differ between two pictures of one size, wherever each was taken.
  static int Differing(const Image& a, const Image& b) {
    if (a.pixels.size() != b.pixels.size()) return static_cast<int>(a.pixels.size());
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
    return count;
  }

  // Waits until the main window is maximised (filling the work area) or restored (smaller).
  std::optional<TopWindow> WaitMain(bool maximized) {
    std::optional<TopWindow> main;
    Desk().WaitUntil([&] {
      main = Desk().FindWindow(kMainTitle);
      if (!main) return false;
      const bool fills = Fills(main->rect, Desk().WorkArea());
      return maximized ? fills : main->rect.width < Desk().WorkArea().width;
    });
    if (main) Desk().WaitSteady(main->rect);
    return Desk().FindWindow(kMainTitle);
  }

  // Restores and maximises the main window by its caption's box and, under a
  // window manager, by the manager's own commands; after each the window
  // stands as the manager has it and its frame is the one of that state: a
  // click on the box then does the opposite.
  void MaximiseAndRestoreEveryWay() {
    auto main = LaunchToMainWindow();
    ASSERT_TRUE(main);
    const Rect work = Desk().WorkArea();
    ASSERT_TRUE(Fills(main->rect, work)) << "the main window opens maximised: it is " << Describe(main->rect)
                                         << ", the work area " << Describe(work);
    const bool manager = GetParam() == WindowManager::kOpenbox;
    if (manager) {
      EXPECT_TRUE(ManagerSaysMaximized(*main)) << "the window manager was not told of the maximise";
    }
    const auto maximized_corner = Corner(*main);
    ASSERT_TRUE(maximized_corner);

    Point box = MaxBox(*main, true);
    Desk().Click(box.x, box.y);
    main = WaitMain(false);
    ASSERT_TRUE(main && main->rect.width < work.width) << "the caption's box did not restore the window";
    if (manager) {
      EXPECT_FALSE(ManagerSaysMaximized(*main)) << "the window manager still holds it maximised";
    }
    const auto restored_corner = Corner(*main);
    ASSERT_TRUE(restored_corner);
    EXPECT_GT(Differing(*restored_corner, *maximized_corner), 20)
        << "the restored frame looks as the maximised one";
    box = MaxBox(*main, false);
    Desk().Click(box.x, box.y);
    main = WaitMain(true);
    ASSERT_TRUE(main && Fills(main->rect, Desk().WorkArea()))
        << "the caption's box did not maximise the window again";
    if (manager) {
      EXPECT_TRUE(ManagerSaysMaximized(*main));
    }
    if (!manager) return;

    // The manager restores: the frame gets its border and its maximise glyph,
    // and the box maximises again.
    AskManager(*main, false);
    main = WaitMain(false);
    ASSERT_TRUE(main && main->rect.width < work.width) << "the window manager's restore did not show";
    auto corner = Corner(*main);
    ASSERT_TRUE(corner);
    EXPECT_EQ(Differing(*corner, *restored_corner), 0)
        << "after the manager's restore the frame is not the restored one";
    box = MaxBox(*main, false);
    Desk().Click(box.x, box.y);
    main = WaitMain(true);
    ASSERT_TRUE(main && Fills(main->rect, Desk().WorkArea()))
        << "after the manager's restore the caption's box did not maximise";

    // The manager restores, then maximises: the box restores again.
    AskManager(*main, false);
    main = WaitMain(false);
    ASSERT_TRUE(main);
    AskManager(*main, true);
    main = WaitMain(true);
    ASSERT_TRUE(main && Fills(main->rect, Desk().WorkArea())) << "the window manager's maximise did not show";
    corner = Corner(*main);
    ASSERT_TRUE(corner);
    EXPECT_EQ(Differing(*corner, *maximized_corner), 0)
        << "after the manager's maximise the frame is not the maximised one";
    box = MaxBox(*main, true);
    Desk().Click(box.x, box.y);
    main = WaitMain(false);
    ASSERT_TRUE(main && main->rect.width < work.width)
        << "after the manager's maximise the caption's box did not restore";
  }
};

TEST_P(WindowState, MaximiseAndRestoreByTheCaptionAndByTheWindowManager) { MaximiseAndRestoreEveryWay(); }

TEST_P(WindowState, MaximiseAndRestoreBesideADock) {
  if (GetParam() == WindowManager::kNone)
    GTEST_SKIP() << "by design: without a window manager nobody keeps a work area for docks";
  // The dock comes once the screen is up and before the program starts.
  ASSERT_TRUE(Launch(Registry(true, false)));
  Dock dock(Desk().X(), 40);
  ASSERT_TRUE(Desk().WaitUntil([&] { return Desk().WorkArea().height == Desk().Screen().height - 40; }))
      << "the window manager did not take the dock's strip off the work area";
  auto main = Desk().WaitWindow(kMainTitle, std::chrono::seconds(40));
  ASSERT_TRUE(main);
  ASSERT_TRUE(Desk().WaitGone(kStartupTitle));
  ASSERT_TRUE(Desk().WaitUntil([&] {
    main = Desk().FindWindow(kMainTitle);
    return main && Fills(main->rect, Desk().WorkArea()) && MenuTitles(*main).size() >= 10;
  })) << "the maximised window "
      << (main ? Describe(main->rect) : "") << " does not fill the work area " << Describe(Desk().WorkArea());
  Point box = MaxBox(*main, true);
  Desk().Click(box.x, box.y);
  main = WaitMain(false);
  ASSERT_TRUE(main && main->rect.width < Desk().WorkArea().width);
  AskManager(*main, true);
  main = WaitMain(true);
  ASSERT_TRUE(main && Fills(main->rect, Desk().WorkArea()))
      << "the window manager's maximise: " << (main ? Describe(main->rect) : "");
  box = MaxBox(*main, true);
  Desk().Click(box.x, box.y);
  main = WaitMain(false);
  ASSERT_TRUE(main && main->rect.width < Desk().WorkArea().width)
      << "after the manager's maximise the caption's box did not restore";
}

TEST_P(WindowState, TheWindowTheUserOpensTakesTheKeysAndEscapeLeavesTheProgramRunning) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  ASSERT_TRUE(ChooseMenuItem(*main, 6, 5));  // Preferences > Level Settings, a stay-on-top tool window
  const auto tool = Desk().WaitWindow("Levels settings");
  ASSERT_TRUE(tool) << "no level settings; windows:" << Windows();
  Check(Desk().WaitUntil([&] {
    const Window focus = Desk().Focus();
    return focus == tool->id || focus == tool->frame;
  }),
        "the level settings window has the keyboard focus");
  Desk().Settle(tool->rect);
  // Escape in the tool window is not the main window's Escape, which ends the program.
  Desk().Press(XK_Escape);
  EXPECT_FALSE(Desk().WaitGone(kMainTitle, std::chrono::milliseconds(1500)))
      << "Escape in the level settings ended the program";
  ASSERT_TRUE(Desk().ProgramAlive());
  // A click on the maximised main window leaves the stay-on-top window above it.
  ASSERT_TRUE(ClickAndLetStackingSettle(Desk().FindWindow(kMainTitle).value_or(*main), main->rect.x + 40,
                                        main->rect.CentreY()))
      << "the click on the main window did not arrive";
  const auto tool_now = Desk().FindWindow("Levels settings");
  const auto main_now = Desk().FindWindow(kMainTitle);
  ASSERT_TRUE(tool_now && main_now) << "windows:" << Windows();
  EXPECT_GT(tool_now->stacking, main_now->stacking) << "the main window came above the stay-on-top window";
}

TEST_P(WindowState, TheActiveCaptionIsDrawnActiveAtStartAndAfterMinimiseAndRestore) {
  auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  const auto caption = [&](const TopWindow& w) {
    return Desk().WaitSteady(Rect{w.rect.x + 8, w.rect.y + 3, 360, 12});
  };
  const auto has_focus = [&](const TopWindow& w) {
    return Desk().WaitUntil([&] {
      const Window focus = Desk().Focus();
      return focus == w.id || focus == w.frame;
    });
  };
  ASSERT_TRUE(has_focus(*main)) << "the main window does not have the focus after start";
  const auto at_start = caption(*main);
  ASSERT_TRUE(at_start);

  // Another window of the program takes the focus: the main caption turns inactive.
  ASSERT_TRUE(ChooseMenuItem(*main, 6, 5));
  const auto tool = Desk().WaitWindow("Levels settings");
  ASSERT_TRUE(tool && has_focus(*tool));
  const auto inactive = caption(*main);
  ASSERT_TRUE(inactive);
  EXPECT_GT(Differing(*inactive, *at_start), 50) << "the caption at start looks as an inactive one";
  // A click into the main window makes it the active one again.
  const auto active_again = [&](const TopWindow& w) {
    Desk().Click(w.rect.x + 40, w.rect.CentreY());
    std::optional<Image> now;
    Desk().WaitUntil([&] { return (now = caption(w)) && Differing(*now, *at_start) == 0; });
    return now && Differing(*now, *at_start) == 0;
  };
  EXPECT_TRUE(active_again(*main)) << "the caption is not drawn active after a click";

  // Minimised by its caption's box, then brought back as a task bar does.
  const Point min_box{main->rect.Right() - 50, main->rect.y + 10};
  Desk().Click(min_box.x, min_box.y);
  ASSERT_TRUE(Desk().WaitGone(kMainTitle)) << "the main window did not minimise";
  Display* x = Desk().X();
  if (GetParam() == WindowManager::kOpenbox) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = main->id;
    e.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from a pager or task bar
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  } else {
    XMapRaised(x, main->id);
  }
  XSync(x, False);
  main = Desk().WaitWindow(kMainTitle);
  ASSERT_TRUE(main) << "the main window did not come back";
  EXPECT_TRUE(active_again(*main)) << "the caption is not drawn active after minimise and restore";
}

QUELLIX_DESKTOP_MODES(WindowState);

}  // namespace
}  // namespace desktop
