// The states the desktop holds, as the program shows them: maximised and
// restored by the caption's button or by the window manager's own commands,
// the keyboard with the window the user opened, the active caption drawn
// active, with and without a dock that takes a strip of the screen. After
// every change the window's shape is its whole size, and the windows it
// owns name it, the one window it keeps for its whole life.
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <utility>

#include "desktop/DesktopFixture.h"
// After the fixture, which brings Xlib after the test framework.
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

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

  // What is wrong with the window's shape (empty when nothing): it covers the
  // whole window, and each of its corners takes the pointer for the program.
  std::string ShapeFault(const TopWindow& window) {
    Display* x = Desk().X();
    Bool bounding = False, clip = False;
    int bx = 0, by = 0, cx = 0, cy = 0;
    unsigned bw = 0, bh = 0, cw = 0, ch = 0;
    if (!XShapeQueryExtents(x, window.id, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch))
      return "the shape of the window could not be read";
    std::string fault;
    if (bounding && (bx > 0 || by > 0 || static_cast<int>(bw) + bx < window.rect.width ||
                     static_cast<int>(bh) + by < window.rect.height))
      fault += "the shape's extents are " + std::to_string(bw) + "x" + std::to_string(bh) + "+" +
               std::to_string(bx) + "+" + std::to_string(by) + " in a window of " + Describe(window.rect) +
               "; ";
    const Rect& r = window.rect;
    for (const auto& [px, py] :
         {std::pair{r.x + 1, r.y + 1}, std::pair{r.Right() - 2, r.y + 1}, std::pair{r.x + 1, r.Bottom() - 2},
          std::pair{r.Right() - 2, r.Bottom() - 2}}) {
      // The deepest window at the point, as the X server routes the pointer.
      const Window root = DefaultRootWindow(x);
      Window at = root, child = 0;
      int dx = 0, dy = 0;
      for (int depth = 0; depth < 8 && XTranslateCoordinates(x, root, at, px, py, &dx, &dy, &child) && child;
           ++depth)
        at = child;
      if (at != window.id)
        fault +=
            "the pointer at (" + std::to_string(px) + ", " + std::to_string(py) + ") is not the window's; ";
    }
    return fault;
  }
  void CheckShape(const std::optional<TopWindow>& window, const std::string& when) {
    if (!window) return;
    std::string fault;
    // A size the program has just heard of may wait a frame for its shape.
    Desk().WaitUntil([&] { return (fault = ShapeFault(*window)).empty(); }, std::chrono::seconds(2));
    Check(fault.empty(), "the window is whole " + when + ": " + fault);
  }
  // The window the X server names as the window's owner, 0 for none.
  Window TransientFor(const TopWindow& window) {
    Window owner = 0;
    return XGetTransientForHint(Desk().X(), window.id, &owner) ? owner : 0;
  }
  bool ManagerHasIconic(Window window) {
    Display* x = Desk().X();
    const Atom wm_state = XInternAtom(x, "WM_STATE", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long state = -1;
    if (XGetWindowProperty(x, window, wm_state, 0, 2, False, wm_state, &type, &format, &count, &after,
                           &data) == Success &&
        data && count >= 1)
      state = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    return state == IconicState;
  }
  // Brings a minimised window back as a task bar does (without a window
  // manager: as a tool maps it again).
  void BringBack(Window window) {
    Display* x = Desk().X();
    if (GetParam() != WindowManager::kNone) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = window;
      e.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
      e.xclient.format = 32;
      e.xclient.data.l[0] = 2;  // from a pager or task bar
      XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
      XMapRaised(x, window);
    }
    XSync(x, False);
  }
  static Point MinBox(const TopWindow& main) { return Point{main.rect.Right() - 50, main.rect.y + 10}; }

  static bool Fills(const Rect& r, const Rect& area) {
    return r.x == area.x && r.y == area.y && r.width == area.width && r.height == area.height;
  }

  // The caption's maximise/restore box, beside the close box.
  static Point MaxBox(const TopWindow& main) { return Point{main.rect.Right() - 32, main.rect.y + 10}; }

  // The top-right corner of the window: the border, the caption's end and its boxes.
  std::optional<Image> Corner(const TopWindow& main) {
    return Desk().Settle(Rect{main.rect.Right() - 64, main.rect.y, 64, 22});
  }
  // Pixels that differ between two pictures of one size, wherever each was taken.
  static int Differing(const Image& a, const Image& b) {
    if (a.pixels.size() != b.pixels.size()) return static_cast<int>(a.pixels.size());
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
    return count;
  }

  // The program started, its main window restored by the caption's box.
  std::optional<TopWindow> LaunchRestored() {
    auto main = LaunchToMainWindow();
    return main ? Turn(*main, By::kCaption, false, "the caption's restore") : main;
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
    if (main) Desk().Settle(main->rect);
    return Desk().FindWindow(kMainTitle);
  }

  // A double click on the caption away from its boxes, as a person makes
  // one: the first press `held` until the program, and the window manager
  // that may take it for a move, have had it, and let go until the manager
  // has ended that move; or two quick clicks. The program pairs the presses
  // by X's stamps, and so does the test: a pair further apart than the
  // double-click time was two clicks, which do nothing there, and is made
  // again once its second press is too old to pair with the next. Gives the
  // X stamps of the last pair's presses.
  std::pair<Time, Time> DoubleClickCaption(const TopWindow& main, bool held) {
    const Point at{main.rect.x + main.rect.width / 2, main.rect.y + 8};
    Desk().MoveTo(at.x, at.y);
    Time first = 0, second = 0;
    long long apart = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (held) {
        Desk().Button(true);
        Desk().RoundTrip(main.id);
        Desk().Button(false);
      } else {
        Desk().Click(at.x, at.y);
      }
      Desk().RoundTrip(main.id);
      first = Desk().LastPressTime();
      Desk().Click(at.x, at.y);
      second = Desk().LastPressTime();
      if (!first || !second) {
        ADD_FAILURE() << "X did not tell the time of a press of the double click";
        break;
      }
      apart = StampsApart(first, second);
      if (std::getenv("QUELLIX_DESKTOP_TRACE")) std::printf("double click: presses %lld ms apart\n", apart);
      if (apart <= DesktopSession::kDoubleClickTime.count()) return {first, second};
      Desk().WaitSincePress(DesktopSession::kPastDoubleClick);
    }
    if (apart) {
      ADD_FAILURE() << "the two clicks of a double click came too far apart three times, the last " << apart
                    << " ms by X's clock";
    }
    return {first, second};
  }

  enum class By { kCaption, kDoubleClick, kQuickDoubleClick, kManager };
  // Maximises or restores the main window by its caption's box, a double
  // click on its caption or by the window manager's command, and waits until
  // it stands so: filling the work area, or narrower. Gives the window then;
  // nothing, with a failure that names `what`, when it does not stand so.
  std::optional<TopWindow> Turn(const TopWindow& main, By by, bool maximize, const std::string& what) {
    std::pair<Time, Time> pair{};
    if (by == By::kCaption) {
      // A click of its own, as a person's: a press at the box within the
      // double-click time of the last click there is the second half of a
      // double click, which the box ignores, however quickly the program and
      // the window manager changed the window between the two.
      Desk().WaitSincePress(DesktopSession::kPastDoubleClick);
      const Point box = MaxBox(main);
      Desk().Click(box.x, box.y);
    } else if (by == By::kDoubleClick || by == By::kQuickDoubleClick) {
      pair = DoubleClickCaption(main, by == By::kDoubleClick);
    } else {
      AskManager(main, maximize);
    }
    auto now = WaitMain(maximize);
    const Rect work = Desk().WorkArea();
    if (now && (maximize ? Fills(now->rect, work) : now->rect.width < work.width)) return now;
    std::ostringstream presses;
    // SDL notes the time of a press it hands the program, not of one it
    // hands the window manager for a move.
    if (pair.second) {
      presses << "; the double click's presses came at " << pair.first << " and " << pair.second
              << " by X's clock, the program last took one itself at " << Desk().UserTime(main.id);
    }
    ADD_FAILURE() << what << " did not show: the main window is " << (now ? Describe(now->rect) : "gone")
                  << ", the work area " << Describe(work) << presses.str();
    return std::nullopt;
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
    const bool manager = GetParam() != WindowManager::kNone;
    if (manager) {
      EXPECT_TRUE(ManagerSaysMaximized(*main)) << "the window manager was not told of the maximise";
    }
    const Window id = main->id;
    CheckShape(main, "at the start");
    const auto maximized_corner = Corner(*main);
    ASSERT_TRUE(maximized_corner);

    main = Turn(*main, By::kCaption, false, "the caption's restore");
    ASSERT_TRUE(main);
    if (manager) {
      EXPECT_FALSE(ManagerSaysMaximized(*main)) << "the window manager still holds it maximised";
    }
    CheckShape(main, "after the caption's restore");
    const auto restored_corner = Corner(*main);
    ASSERT_TRUE(restored_corner);
    EXPECT_GT(Differing(*restored_corner, *maximized_corner), 20)
        << "the restored frame looks as the maximised one";
    main = Turn(*main, By::kCaption, true, "the caption's maximise");
    ASSERT_TRUE(main);
    if (manager) {
      EXPECT_TRUE(ManagerSaysMaximized(*main));
    }
    CheckShape(main, "after the caption's maximise");
    EXPECT_EQ(main->id, id) << "the main window is another X window than at the start";
    if (!manager) return;

    // The manager restores: the frame gets its border and its maximise glyph,
    // and the box maximises again.
    main = Turn(*main, By::kManager, false, "the window manager's restore");
    ASSERT_TRUE(main);
    CheckShape(main, "after the manager's restore");
    auto corner = Corner(*main);
    ASSERT_TRUE(corner);
    EXPECT_EQ(Differing(*corner, *restored_corner), 0)
        << "after the manager's restore the frame is not the restored one";
    main = Turn(*main, By::kCaption, true, "after the manager's restore, the caption's maximise");
    ASSERT_TRUE(main);
    CheckShape(main, "after the manager's restore and the caption's maximise");

    // The manager restores, then maximises: the box restores again.
    main = Turn(*main, By::kManager, false, "the window manager's second restore");
    ASSERT_TRUE(main);
    main = Turn(*main, By::kManager, true, "the window manager's maximise");
    ASSERT_TRUE(main);
    CheckShape(main, "after the manager's maximise");
    corner = Corner(*main);
    ASSERT_TRUE(corner);
    EXPECT_EQ(Differing(*corner, *maximized_corner), 0)
        << "after the manager's maximise the frame is not the maximised one";
    main = Turn(*main, By::kCaption, false, "after the manager's maximise, the caption's restore");
    ASSERT_TRUE(main);
    CheckShape(main, "after the manager's maximise and the caption's restore");
    EXPECT_EQ(main->id, id) << "the main window is another X window than at the start";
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
  main = Turn(*main, By::kCaption, false, "the caption's restore");
  ASSERT_TRUE(main);
  main = Turn(*main, By::kManager, true, "the window manager's maximise");
  ASSERT_TRUE(main);
  main = Turn(*main, By::kCaption, false, "after the manager's maximise, the caption's restore");
  ASSERT_TRUE(main);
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
  // No event tells that the program will not end: a close the key began
  // serves messages, pings too, while it saves and stops the devices, so
  // round trips end before it does. The end is given a bounded time instead.
  EXPECT_FALSE(Desk().WaitUntil([&] { return !Desk().ProgramAlive(); }, std::chrono::milliseconds(1500)))
      << "Escape in the level settings ended the program";
  EXPECT_TRUE(Desk().FindWindow(kMainTitle)) << "Escape in the level settings closed the main window";
  ASSERT_TRUE(Desk().ProgramAlive());
  // A click on the maximised main window leaves the stay-on-top window above it.
  ASSERT_TRUE(ClickAndLetStackingSettle(Desk().FindWindow(kMainTitle).value_or(*main), main->rect.x + 40,
                                        main->rect.CentreY()))
      << "the click on the main window did not arrive";
  const auto shown = Desk().Windows();
  const auto tool_now = Find(shown, "Levels settings");
  const auto main_now = Find(shown, kMainTitle);
  ASSERT_TRUE(tool_now && main_now) << "windows:" << Windows();
  EXPECT_GT(tool_now->stacking, main_now->stacking) << "the main window came above the stay-on-top window";
}

TEST_P(WindowState, TheActiveCaptionIsDrawnActiveAtStartAndAfterMinimiseAndRestore) {
  auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  const auto caption = [&](const TopWindow& w) {
    return Desk().Settle(Rect{w.rect.x + 8, w.rect.y + 3, 360, 12});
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
  const Point min_box = MinBox(*main);
  Desk().Click(min_box.x, min_box.y);
  ASSERT_TRUE(Desk().WaitGone(kMainTitle)) << "the main window did not minimise";
  BringBack(main->id);
  main = Desk().WaitWindow(kMainTitle);
  ASSERT_TRUE(main) << "the main window did not come back";
  CheckShape(main, "after minimise and restore");
  EXPECT_TRUE(active_again(*main)) << "the caption is not drawn active after minimise and restore";
}

// The main window starts maximised: from the first frame it shows on the
// screen its picture is whole, the caption's boxes at its right end, and
// never the picture of the maximised size cut to the window's first one.
// The screen is read back to back from the start; a fault that lasts less
// than one read may fall between two. Every read that finds the window on
// the screen judges it: a window shown before its picture shows black.
TEST_P(WindowState, TheMainWindowIsWholeInEveryFrameFromItsFirst) {
  ASSERT_TRUE(Launch(Registry(true, false)));
  Display* x = Desk().X();
  int looks = 0;  // the screen read with the window on it, from its first
  int unpainted_looks = 0;
  std::string fault;
  Desk().WaitUntil(
      [&] {
        // The window's size and its pixels as one moment of the screen.
        XGrabServer(x);
        const auto main = Desk().FindWindow(kMainTitle);
        std::optional<Image> top;
        if (main) top = Desk().Grab(Rect{main->rect.x, main->rect.y, main->rect.width, 24});
        XUngrabServer(x);
        XSync(x, False);
        if (!main || !top) return false;
        const Rect& r = main->rect;
        ++looks;
        const uint32_t caption = top->At(r.x + 200, r.y + 10);
        if (caption == 0 || top->At(r.x + 2, r.y + 10) == 0) {
          ++unpainted_looks;
          if (fault.empty())
            fault = "look " + std::to_string(looks) + ": the window is on the screen at " + Describe(r) +
                    " without its picture (its caption is black)";
          return false;
        }
        // The boxes' faces and glyphs against the caption; a part left
        // unpainted is black.
        const Rect right_end{r.Right() - 52, r.y + 3, 48, 16};
        const int boxes = top->Count(right_end, [&](uint32_t p) {
          return p != 0 && std::abs(Luminance(p) - Luminance(caption)) > 40;
        });
        const int unpainted = top->Count(right_end, [](uint32_t p) { return p == 0; });
        if ((boxes < 20 || unpainted > right_end.width * right_end.height / 4) && fault.empty())
          fault = "look " + std::to_string(looks) + ": no caption boxes at the right end of " + Describe(r) +
                  " (" + std::to_string(unpainted) + " black pixels there)";
        return r.width == Desk().WorkArea().width && looks >= 3;
      },
      std::chrono::seconds(40));
  EXPECT_GE(looks, 3) << "the main window was not seen whole; windows:" << Windows();
  EXPECT_TRUE(fault.empty()) << fault << "; " << unpainted_looks << " of " << looks
                             << " looks found the window without its picture";
}

// Minimised by its caption's box as soon as it shows, the main window is the
// same X window all along: the desktop holds it minimised and gives it back,
// maximised still. Its caption's box then restores it, the window manager
// agreeing, and maximises it again.
TEST_P(WindowState, MinimisedRightAfterTheStartItComesBackWholeAndRestores) {
  auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  const Point box = MinBox(*main);
  Desk().Click(box.x, box.y);
  ASSERT_TRUE(Desk().WaitGone(kMainTitle)) << "the main window did not minimise";
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(Desk().X(), main->id, &attributes))
      << "the main window's X window is gone: the program made another";
  if (GetParam() != WindowManager::kNone) {
    Check(Desk().WaitUntil([&] { return ManagerHasIconic(main->id); }),
          "the window manager holds the main window minimised (WM_STATE iconic)");
  }
  BringBack(main->id);
  auto back = Desk().WaitWindow(kMainTitle);
  ASSERT_TRUE(back) << "the main window did not come back; windows:" << Windows();
  EXPECT_EQ(back->id, main->id);
  CheckShape(back, "after it came back");
  back = WaitMain(true);
  ASSERT_TRUE(back && Fills(back->rect, Desk().WorkArea()))
      << "the main window did not come back maximised; windows:" << Windows();
  const bool manager = GetParam() != WindowManager::kNone;
  back = Turn(*back, By::kCaption, false, "after it came back, the caption's restore");
  ASSERT_TRUE(back);
  if (manager) {
    EXPECT_FALSE(ManagerSaysMaximized(*back)) << "the window manager still holds it maximised";
  }
  CheckShape(back, "after it came back and the caption restored it");
  back = Turn(*back, By::kCaption, true, "then the caption's maximise");
  ASSERT_TRUE(back);
  if (manager) {
    EXPECT_TRUE(ManagerSaysMaximized(*back)) << "the window manager was not told of the maximise";
  }
}

// A skin change, a restore by the caption and one by the window manager,
// with stay-on-top tool windows and then a modal dialog open: the main window
// is one X window all along, every owned window names a window that is
// there, and the modal dialog stays above the main window.
TEST_P(WindowState, OwnedWindowsNameTheLiveMainWindowThroughSkinChangesAndRestores) {
  auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  const Window id = main->id;
  ASSERT_TRUE(ChooseMenuItem(*main, 6, 5));  // Preferences > Level Settings
  ASSERT_TRUE(Desk().WaitWindow("Levels settings")) << "windows:" << Windows();
  ASSERT_TRUE(ChooseMenuItem(*main, 6, 3));  // Preferences > Spectrum outfit, which holds the skins
  const auto outfit = Desk().WaitWindow("Outfit preference");
  ASSERT_TRUE(outfit) << "windows:" << Windows();
  Desk().Settle(outfit->rect);
  // The skins' radio group: 14 items in 4 columns of 4 rows, under its caption.
  const Rect skins = ControlRectOnScreen(*outfit, FormLayout::Load("SpectrumOutfit"), "rg_skin");
  const auto before = Desk().GrabScreen();
  ASSERT_TRUE(before);
  const int row_height = (skins.height - 20) / 4;
  Desk().Click(skins.x + 24, skins.y + 16 + row_height + row_height / 2);  // Skin 2
  Check(Desk().WaitChange(*before, 2000), "the main window wears another skin");
  main = Desk().WaitWindow(kMainTitle);
  ASSERT_TRUE(main);
  Desk().Settle(main->rect);
  main = Desk().FindWindow(kMainTitle);
  ASSERT_TRUE(main);
  EXPECT_EQ(main->id, id) << "the skin change made the main window anew";
  CheckShape(main, "after the skin change");

  // The caption restores, the window manager (or a tool) maximises again.
  main = Turn(*main, By::kCaption, false, "the caption's restore");
  ASSERT_TRUE(main);
  CheckShape(main, "after the caption's restore");

  ASSERT_TRUE(ChooseMenuItem(*main, 6, 1));  // Preferences > Input Device, a modal dialog
  const auto dialog = Desk().WaitWindow(kInputTitle);
  ASSERT_TRUE(dialog) << "windows:" << Windows();
  // Minimised by the desktop and brought back, as a task bar does.
  if (GetParam() != WindowManager::kNone) {
    Display* x = Desk().X();
    XIconifyWindow(x, main->id, DefaultScreen(x));
    XSync(x, False);
    Check(Desk().WaitUntil([&] { return ManagerHasIconic(main->id); }),
          "the window manager holds the main window minimised (WM_STATE iconic)");
    BringBack(main->id);
  }
  main = Desk().WaitWindow(kMainTitle);
  ASSERT_TRUE(main);
  ASSERT_TRUE(ClickAndLetStackingSettle(*main, main->rect.x + 40, main->rect.CentreY()))
      << "the click on the main window did not arrive";
  main = Desk().FindWindow(kMainTitle);
  ASSERT_TRUE(main) << "windows:" << Windows();
  EXPECT_EQ(main->id, id) << "the main window is another X window than at the start";
  // Each names a window of the program that is there: the main window, or
  // the window it was opened from.
  const auto shown = Desk().Windows();
  for (const char* title : {"Levels settings", "Outfit preference", kInputTitle}) {
    const auto owned = Desk().FindWindow(title);
    if (!owned) {
      ADD_FAILURE() << title << " is not shown; windows:" << Windows();
      continue;
    }
    const Window owner = TransientFor(*owned);
    if (!owner) continue;
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const TopWindow& w) { return w.id == owner; }))
        << title << " names 0x" << std::hex << owner << " as its owner, which is not a window of the program";
  }
  const auto levels = Desk().FindWindow("Levels settings");
  EXPECT_TRUE(levels && TransientFor(*levels) == main->id)
      << "the level settings opened from the main window do not name it";
  const auto shown_now = Desk().Windows();
  const auto dialog_now = Find(shown_now, kInputTitle);
  const auto main_now = Find(shown_now, kMainTitle);
  ASSERT_TRUE(dialog_now && main_now) << "windows:" << Windows();
  EXPECT_GT(dialog_now->stacking, main_now->stacking) << "the main window came above its modal dialog";
  ClickControl(*dialog_now, FormLayout::Load("DrvIn"), "btnCancel");
  Check(Desk().WaitGone(kInputTitle), "the dialog closes on Cancel");
}

// Alt+F4 closes a dialog (by the window manager's binding or the program's
// own); the Alt's release then reaches the main window, which opens no menu
// for a key whose press went elsewhere.
TEST_P(WindowState, AltF4OnADialogClosesItAndLeavesNoMenuOpen) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  ASSERT_TRUE(ChooseMenuItem(*main, 6, 1));  // Preferences > Input Device
  const auto dialog = Desk().WaitWindow(kInputTitle);
  ASSERT_TRUE(dialog) << "windows:" << Windows();
  Desk().Settle(dialog->rect);
  // Alt is let go once the dialog has gone, as a person does.
  Display* x = Desk().X();
  const KeyCode alt = XKeysymToKeycode(x, XK_Alt_L);
  XTestFakeKeyEvent(x, alt, True, CurrentTime);
  Desk().Press(XK_F4);
  const bool gone = Desk().WaitGone(kInputTitle);
  XTestFakeKeyEvent(x, alt, False, CurrentTime);
  XSync(x, False);
  ASSERT_TRUE(gone) << "Alt+F4 did not close the dialog";
  // A menu the release opened is shown once the program has read it and come round its loop.
  EXPECT_TRUE(Desk().RoundTrip(main->id)) << "the program did not come round after Alt's release";
  EXPECT_FALSE(ShownMenu()) << "a menu opened after the dialog closed; windows:" << Windows();
  EXPECT_TRUE(Desk().FindWindow(kMainTitle)) << "the main window went too";
}

// A tool window's minimise box minimises that window alone (a window
// manager may take a transient's whole family with it); brought back, it
// names its owner again.
TEST_P(WindowState, AToolWindowMinimisesAlone) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  ASSERT_TRUE(ChooseMenuItem(*main, 2, 10));  // the big peak display
  const auto tool = Desk().WaitWindow("Max Peak Frequency");
  ASSERT_TRUE(tool) << "windows:" << Windows();
  Desk().Settle(tool->rect);
  const Window owner = TransientFor(*tool);
  Desk().Click(tool->rect.Right() - 48, tool->rect.y + 10);
  ASSERT_TRUE(Desk().WaitGone("Max Peak Frequency")) << "the tool window did not minimise";
  // A manager that takes the family along does so as it handles the minimise.
  ASSERT_TRUE(Desk().ManagerRoundTrip()) << "the window manager did not answer";
  EXPECT_TRUE(Desk().FindWindow(kMainTitle)) << "the main window went with the tool window";
  BringBack(tool->id);
  const auto back = Desk().WaitWindow("Max Peak Frequency");
  ASSERT_TRUE(back) << "the tool window did not come back; windows:" << Windows();
  EXPECT_TRUE(Desk().WaitUntil([&] { return TransientFor(*back) == owner; }, std::chrono::seconds(3)))
      << "the tool window names 0x" << std::hex << TransientFor(*back) << " as its owner, before 0x" << owner;
  EXPECT_TRUE(Desk().FindWindow(kMainTitle));
}

// A double click on the caption, away from its boxes, restores the maximised
// main window and maximises the restored one, the window manager agreeing:
// with presses held as long as the program and a window manager take to
// hear of them, and with quick clicks.
TEST_P(WindowState, ADoubleClickOnTheCaptionRestoresAndMaximises) {
  auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  const bool manager = GetParam() != WindowManager::kNone;
  for (const By by : {By::kDoubleClick, By::kQuickDoubleClick})
    for (const bool maximize : {false, true}) {
      const std::string what =
          std::string(by == By::kDoubleClick ? "the double click's " : "the quick one's ") +
          (maximize ? "maximise" : "restore");
      main = Turn(*main, by, maximize, what);
      ASSERT_TRUE(main);
      if (manager) {
        EXPECT_EQ(ManagerSaysMaximized(*main), maximize)
            << "the window manager does not agree after " << what;
      }
      CheckShape(main, "after " + what);
    }
}

// Two clicks on the caption made further apart than a double click are two
// clicks, however late the program reads them: here it is stopped while they
// are made and reads both at once. Taken for a double click, they would
// maximise the window.
TEST_P(WindowState, TwoClicksOnTheCaptionReadTogetherAreNoDoubleClick) {
  auto main = LaunchRestored();
  ASSERT_TRUE(main);
  const Rect restored = main->rect;
  const Point at{restored.x + restored.width / 2, restored.y + 8};
  Desk().MoveTo(at.x, at.y);
  ASSERT_TRUE(Desk().RoundTrip(main->id));
  ASSERT_EQ(kill(Desk().ProgramPid(), SIGSTOP), 0);
  Desk().Click(at.x, at.y);
  Desk().WaitSincePress(std::chrono::milliseconds(700));
  Desk().Click(at.x, at.y);
  ASSERT_EQ(kill(Desk().ProgramPid(), SIGCONT), 0);
  // The program takes its input in order: by the time the menu that Alt+F
  // opens shows, it has handled the two clicks, and after a round trip the
  // manager has handled what they asked of it. A key, not a click: a press
  // held down meanwhile could be taken for the caption's drag.
  Desk().Press(XK_f, {XK_Alt_L});
  const bool menu = Desk().WaitUntil([&] { return ShownMenu().has_value(); });
  ASSERT_TRUE(Desk().RoundTrip(main->id));
  main = Desk().FindWindow(kMainTitle);
  ASSERT_TRUE(main);
  EXPECT_EQ(Describe(main->rect), Describe(restored))
      << "two clicks read together were taken for a double click on the caption";
  EXPECT_TRUE(menu) << "Alt+F after them opened no menu";
  if (menu) Desk().Press(XK_Escape);
}

// The restored main window follows its caption dragged by the mouse: the
// window manager moves it, or without one the program itself.
TEST_P(WindowState, TheCaptionDraggedMovesTheWindow) {
  auto main = LaunchRestored();
  ASSERT_TRUE(main);
  const Rect before = main->rect;
  const Point from{before.x + before.width / 2, before.y + 8};
  Desk().Drag(main->id, from.x, from.y, from.x + 90, from.y + 60);
  EXPECT_TRUE(Desk().WaitUntil([&] {
    main = Desk().FindWindow(kMainTitle);
    return main && main->rect.x == before.x + 90 && main->rect.y == before.y + 60;
  })) << "the main window stands at "
      << (main ? Describe(main->rect) : "nowhere") << ", before at " << Describe(before);
}

QUELLIX_DESKTOP_ALL_MANAGERS(WindowState);

// The desktop changes under the running program: the screen shrinks, the
// window manager is replaced, the manager minimises and restores the owner of
// a modal dialog. What the program shows after each is what the desktop is now.
class DesktopChanges : public WindowState {
 protected:
  static bool Inside(const Rect& r, const Rect& area) {
    return r.x >= area.x && r.y >= area.y && r.Right() <= area.Right() && r.Bottom() <= area.Bottom();
  }
  // Waits until the main window neither fills the work area nor is off it,
  // the restore done; gives it as it stands then.
  std::optional<TopWindow> WaitRestoredInside() {
    std::optional<TopWindow> main;
    Desk().WaitUntil([&] {
      main = Desk().FindWindow(kMainTitle);
      const Rect work = Desk().WorkArea();
      return main && !Fills(main->rect, work) && Inside(main->rect, work);
    });
    if (main) Desk().Settle(main->rect);
    return Desk().FindWindow(kMainTitle);
  }
  // The window's top right corner once the program has drawn it for the
  // smaller screen: until then the middle of its wider caption shows where
  // its boxes go, as on `wide`, the screen before it shrank. Nothing, with a
  // failure that saves the corner as `name`, when it is not drawn again.
  std::optional<Image> CornerDrawnAgain(const TopWindow& main, const Image& wide, const std::string& name) {
    std::optional<Image> corner;
    if (Desk().WaitUntil(
            [&] { return (corner = Corner(main)) && corner->CountDifferent(wide, corner->area) > 20; }))
      return corner;
    ADD_FAILURE() << "the window was not drawn again for the smaller screen: its top right corner "
                  << (corner ? Desk().SaveImage(*corner, name) : "was not read: " + Desk().WhyUnsettled());
    return std::nullopt;
  }
  // The manager minimises the main window, and a pager's map (`by_map`) or
  // a task bar's activation brings it back; false with a failure when the
  // manager does not hold it minimised.
  bool MinimiseAndBringBack(Window main, bool by_map) {
    Display* x = Desk().X();
    XIconifyWindow(x, main, DefaultScreen(x));
    XSync(x, False);
    if (!Desk().WaitUntil([&] { return ManagerHasIconic(main); })) {
      ADD_FAILURE() << "the window manager does not hold the main window minimised";
      return false;
    }
    if (by_map) {
      XMapWindow(x, main);
      XSync(x, False);
    } else {
      BringBack(main);
    }
    return true;
  }
  bool HasKeys(const TopWindow& w) {
    const Window focus = Desk().Focus();
    return focus == w.id || focus == w.frame;
  }
  // Another window manager replaces the one that runs; waits until it has
  // taken the main window in and holds it maximised.
  void ReplaceManager(WindowManager to) {
    std::string why;
    ASSERT_TRUE(Desk().ReplaceWindowManager(to, &why)) << why;
    std::optional<TopWindow> main;
    EXPECT_TRUE(Desk().WaitUntil([&] {
      main = Desk().FindWindow(kMainTitle);
      return main && main->frame != main->id && ManagerSaysMaximized(*main) &&
             Fills(main->rect, Desk().WorkArea());
    })) << ModeName(to)
        << " does not hold the main window maximised: " << (main ? Describe(main->rect) : "gone")
        << ", the work area " << Describe(Desk().WorkArea()) << "; windows:" << Windows();
  }
};

// Maximised on a large screen that then shrinks (a monitor's mode changed),
// the window's restore keeps it on the screen as it is now, whole, as a
// desktop keeps its windows: no larger than the work area and inside it. Its
// caption's boxes answer there: the frame turns restored and maximised again.
TEST_P(DesktopChanges, ARestoreAfterTheScreenShrankKeepsTheWindowOnTheScreen) {
  screen_ = "1920x1080x24";
  auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  ASSERT_TRUE(Fills(main->rect, Desk().WorkArea()))
      << "the main window opens maximised: " << Describe(main->rect);
  // The screen as it was: until the program draws for the smaller screen,
  // the window shows the middle of its wider caption where its boxes go.
  const auto wide = Desk().GrabScreen();
  ASSERT_TRUE(wide);
  std::string why;
  ASSERT_TRUE(Desk().SetScreenSize(1280, 800, &why)) << why;
  ASSERT_TRUE(Desk().WaitUntil([&] {
    // One read of the work area: a manager that has not yet heard of the
    // smaller screen names the old one, which the old size fills.
    const Rect work = Desk().WorkArea();
    main = Desk().FindWindow(kMainTitle);
    return main && work.width <= 1280 && Fills(main->rect, work);
  })) << "the maximised window did not follow the screen: it is "
      << (main ? Describe(main->rect) : "gone") << ", the work area " << Describe(Desk().WorkArea());
  const auto maximized_corner = CornerDrawnAgain(*main, *wide, "shrunk-screen-corner-before");
  ASSERT_TRUE(maximized_corner);
  const bool manager = GetParam() != WindowManager::kNone;

  // Restored, the window is inside the work area and its frame is the
  // restored one (its border, the maximise glyph), the manager agreeing.
  const auto restore = [&](const std::string& what) {
    Desk().Click(MaxBox(*main).x, MaxBox(*main).y);
    std::optional<Image> corner;
    const bool restored = Desk().WaitUntil([&] {
      main = Desk().FindWindow(kMainTitle);
      if (!main || !Inside(main->rect, Desk().WorkArea()) || (manager && ManagerSaysMaximized(*main)))
        return false;
      corner = Corner(*main);
      return corner && Differing(*corner, *maximized_corner) > 20;
    });
    EXPECT_TRUE(restored) << what << " leaves the main window at "
                          << (main ? Describe(main->rect) : "nothing") << " in the work area "
                          << Describe(Desk().WorkArea())
                          << (corner && Differing(*corner, *maximized_corner) <= 20 ? ", its frame maximised"
                                                                                    : "");
    if (restored) CheckShape(main, "after " + what);
    return restored;
  };
  ASSERT_TRUE(restore("the restore on the smaller screen"));
  // Two clicks, not a double click on the box.
  Desk().WaitSincePress(DesktopSession::kPastDoubleClick);
  Desk().Click(MaxBox(*main).x, MaxBox(*main).y);
  std::optional<Image> corner;
  const bool maximized = Desk().WaitUntil([&] {
    main = Desk().FindWindow(kMainTitle);
    return main && Fills(main->rect, Desk().WorkArea()) && (corner = Corner(*main)) &&
           Differing(*corner, *maximized_corner) == 0;
  });
  EXPECT_TRUE(maximized) << "the caption's maximise on the smaller screen leaves the main window at "
                         << (main ? Describe(main->rect) : "nothing") << "; its top right corner "
                         << (corner ? Desk().SaveImage(*corner, "shrunk-screen-corner") : "was not read")
                         << ", as it was maximised before the restore "
                         << Desk().SaveImage(*maximized_corner, "shrunk-screen-corner-before");
  ASSERT_TRUE(main);
  Desk().WaitSincePress(DesktopSession::kPastDoubleClick);
  EXPECT_TRUE(restore("the second restore"));
}

// Restored and larger than the screen it shrinks to (a monitor's mode
// changed), the window comes back on the screen by itself where no window
// manager could bring it: its caption's boxes are there and answer clicks.
TEST_P(DesktopChanges, ARestoredWindowLargerThanTheShrunkScreenKeepsItsCaptionBoxesOnIt) {
  if (GetParam() != WindowManager::kNone)
    GTEST_SKIP() << "by design: a window manager places the windows it holds on a changed screen";
  screen_ = "1920x1080x24";
  auto main = LaunchRestored();
  ASSERT_TRUE(main);
  // Moved to the screen's corner by its caption, then sized by its lower
  // right corner to 1440x810: wider and taller than the screen to come.
  const Rect start = main->rect;
  Desk().Drag(main->id, start.x + start.width / 2, start.y + 8, start.width / 2, 8);
  ASSERT_TRUE(Desk().WaitUntil([&] {
    main = Desk().FindWindow(kMainTitle);
    return main && main->rect.x == 0 && main->rect.y == 0;
  })) << "the caption's drag left the window at "
      << (main ? Describe(main->rect) : "nothing");
  const Rect moved = main->rect;
  Desk().Drag(main->id, moved.Right() - 2, moved.Bottom() - 2, 1440 - 2, 810 - 2);
  ASSERT_TRUE(Desk().WaitUntil([&] {
    main = Desk().FindWindow(kMainTitle);
    return main && main->rect.width == 1440 && main->rect.height == 810;
  })) << "the corner's drag left the window at "
      << (main ? Describe(main->rect) : "nothing");
  Desk().Settle(main->rect);
  const auto wide = Desk().GrabScreen();
  ASSERT_TRUE(wide);

  std::string why;
  ASSERT_TRUE(Desk().SetScreenSize(1280, 800, &why)) << why;
  EXPECT_TRUE(Desk().WaitUntil([&] {
    main = Desk().FindWindow(kMainTitle);
    return main && Inside(main->rect, Desk().WorkArea());
  })) << "the window stays at "
      << (main ? Describe(main->rect) : "nothing") << " on a screen of " << Describe(Desk().Screen());
  ASSERT_TRUE(main);
  const auto restored_corner = CornerDrawnAgain(*main, *wide, "shrunk-restored-corner-before");
  ASSERT_TRUE(restored_corner);
  // Fitted to the screen it may fill it: the boxes tell by the frame they
  // give, maximised (no border, the restore glyph) and restored again.
  for (const bool maximize : {true, false}) {
    Desk().WaitSincePress(DesktopSession::kPastDoubleClick);
    Desk().Click(MaxBox(*main).x, MaxBox(*main).y);
    std::optional<Image> corner;
    EXPECT_TRUE(Desk().WaitUntil([&] {
      main = Desk().FindWindow(kMainTitle);
      if (!main || !(corner = Corner(*main))) return false;
      const int differing = Differing(*corner, *restored_corner);
      return maximize ? differing > 20 : differing == 0;
    })) << "the caption's "
        << (maximize ? "maximise" : "restore") << " box did not answer: the window is "
        << (main ? Describe(main->rect) : "gone") << ", its top right corner "
        << (corner ? Desk().SaveImage(*corner, "shrunk-restored-corner") : "was not read");
    ASSERT_TRUE(main);
  }
  EXPECT_TRUE(Inside(main->rect, Desk().WorkArea())) << "restored to " << Describe(main->rect);
}

// The window manager is replaced while the main window is maximised, and
// back again: the caption's restore then gives the size it had restored
// before, which the manager of the moment never saw.
TEST_P(DesktopChanges, TheRestoredSizeOutlivesAChangeOfWindowManager) {
  if (GetParam() == WindowManager::kNone)
    GTEST_SKIP() << "by design: without a window manager there is none to replace";
  auto main = LaunchRestored();
  ASSERT_TRUE(main);
  const Rect restored = main->rect;
  main = Turn(*main, By::kCaption, true, "the caption's maximise");
  ASSERT_TRUE(main);

  const WindowManager first = GetParam();
  const WindowManager other =
      first == WindowManager::kOpenbox ? WindowManager::kXfwm4 : WindowManager::kOpenbox;
  ReplaceManager(other);
  if (HasFatalFailure()) return;
  ReplaceManager(first);
  if (HasFatalFailure()) return;
  main = Desk().FindWindow(kMainTitle);
  ASSERT_TRUE(main);
  Desk().Settle(main->rect);

  Desk().Click(MaxBox(*main).x, MaxBox(*main).y);
  main = WaitRestoredInside();
  ASSERT_TRUE(main);
  EXPECT_EQ(main->rect.width, restored.width)
      << "restored to " << Describe(main->rect) << ", before " << Describe(restored);
  EXPECT_EQ(main->rect.height, restored.height)
      << "restored to " << Describe(main->rect) << ", before " << Describe(restored);
  EXPECT_FALSE(ManagerSaysMaximized(*main)) << "the window manager still holds it maximised";
  CheckShape(main, "after the restore under the manager of the start");
}

// The manager minimises the main window while a modal dialog of it is open,
// and a pager maps it again: the dialog has the keyboard again and its
// caption is drawn active, whichever window the manager gave the focus.
TEST_P(DesktopChanges, AModalDialogHasTheKeysAgainWhenItsOwnerComesBack) {
  if (GetParam() == WindowManager::kNone)
    GTEST_SKIP() << "by design: without a window manager nobody but the program minimises a window, and "
                    "its modal dialog holds the program's input";
  auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  ASSERT_TRUE(ChooseMenuItem(*main, 6, 1));  // Preferences > Input Device, a modal dialog
  auto dialog = Desk().WaitWindow(kInputTitle);
  ASSERT_TRUE(dialog) << "windows:" << Windows();
  ASSERT_TRUE(Desk().WaitUntil([&] { return HasKeys(*dialog); })) << "the dialog does not have the keyboard";
  const auto caption = [&](const TopWindow& w) {
    return Desk().Settle(Rect{w.rect.x + 8, w.rect.y + 3, std::min(300, w.rect.width - 80), 12});
  };
  const auto active = caption(*dialog);
  ASSERT_TRUE(active);

  // Mapped again, as a pager or a task bar that follows the desktop's
  // first conventions brings an iconified window back.
  ASSERT_TRUE(MinimiseAndBringBack(main->id, true));
  main = Desk().WaitWindow(kMainTitle);
  ASSERT_TRUE(main) << "the main window did not come back";
  dialog = Desk().WaitWindow(kInputTitle);
  ASSERT_TRUE(dialog) << "the dialog did not come back; windows:" << Windows();
  EXPECT_TRUE(Desk().WaitUntil([&] { return HasKeys(*dialog); }))
      << "the dialog does not have the keyboard again: 0x" << std::hex << Desk().Focus() << " has it";
  std::optional<Image> now;
  EXPECT_TRUE(Desk().WaitUntil([&] { return (now = caption(*dialog)) && Differing(*now, *active) == 0; }))
      << "the dialog's caption is not drawn active: " << (now ? Differing(*now, *active) : -1)
      << " pixels differ";
  ClickControl(*dialog, FormLayout::Load("DrvIn"), "btnCancel");
  Check(Desk().WaitGone(kInputTitle), "the dialog closes on Cancel");
}

// The owner of an open File > Load dialog is minimised and brought back,
// round after round, and a word is typed as soon as X gives the dialog the
// keyboard: each word shows whole in the File name field, and Backspace takes
// it away again. The rounds take turns at the ways back: a task bar's
// activation and a pager's map. The test run takes 8 rounds;
// QUELLIX_RESTORE_ROUNDS asks for more.
TEST_P(DesktopChanges, AWordTypedIntoAFileDialogAsItsOwnerComesBackReachesItsField) {
  if (GetParam() == WindowManager::kNone)
    GTEST_SKIP() << "by design: without a window manager nobody but the program minimises a window, and "
                    "its modal dialog holds the program's input";
  const int rounds = [] {
    const char* text = std::getenv("QUELLIX_RESTORE_ROUNDS");
    const int asked = text ? std::atoi(text) : 0;
    return asked > 0 ? asked : 8;
  }();
  auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  const char* title = "Load Sonavex Project File Data";
  ASSERT_TRUE(ChooseMenuItem(*main, 0, 0));  // File > Load Analyzer Setting
  auto dialog = Desk().WaitWindow(title);
  ASSERT_TRUE(dialog) << "windows:" << Windows();
  Desk().Settle(dialog->rect);
  // The inside of the File name field's sunken edge, 373 and 61 pixels in
  // from the dialog's lower right corner (its Cancel button's middle is 51
  // and 25 in).
  const Rect field{dialog->rect.Right() - 373, dialog->rect.Bottom() - 61, 274, 17};
  // Where the field's text ends; the caret, when it shows, a pixel or two after it.
  const auto text_end = [&] {
    const auto columns = InkColumns(field);
    return columns.empty() ? field.x : columns.back();
  };
  ASSERT_TRUE(Desk().WaitUntil([&] { return HasKeys(*dialog); })) << "the dialog does not have the keyboard";
  // The word typed once with nothing in its way: where its text ends.
  Desk().Press(XK_End);
  const auto settled = Desk().Settle(field);
  ASSERT_TRUE(settled);
  const int start = text_end();
  Desk().Type("word");
  int word_end = start;
  ASSERT_TRUE(Desk().WaitUntil([&] { return (word_end = text_end()) >= start + 20; }))
      << "the word typed did not show: the text ends " << word_end - start << " pixels past where it did";
  Desk().Settle(field);
  word_end = text_end();
  const auto erase = [&] {
    for (int i = 0; i < 4; ++i) Desk().Press(XK_BackSpace);
    return Desk().WaitUntil([&] { return text_end() <= start + 2; });
  };
  ASSERT_TRUE(erase()) << "Backspace did not take the word away";

  const auto started = Clock::now();
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // By the desktop: the modal dialog holds the owner's caption boxes.
    ASSERT_TRUE(MinimiseAndBringBack(main->id, round % 2 == 1));
    main = Desk().WaitWindow(kMainTitle);
    ASSERT_TRUE(main) << "the main window did not come back";
    dialog = Desk().WaitWindow(title);
    ASSERT_TRUE(dialog) << "the dialog did not come back; windows:" << Windows();
    ASSERT_TRUE(Desk().WaitUntil([&] { return HasKeys(*dialog); }))
        << "the dialog does not have the keyboard again: 0x" << std::hex << Desk().Focus() << " has it";
    // At once, as a user types into the window the desktop shows active.
    Desk().Type("word");
    int end = start;
    ASSERT_TRUE(Desk().WaitUntil([&] { return std::abs((end = text_end()) - word_end) <= 3; }))
        << "the word typed did not show whole in the File name field: the text ends " << end - start
        << " pixels past where it did, the word alone " << word_end - start
        << "; screen: " << Desk().SaveScreen("restore-and-type");
    ASSERT_TRUE(erase()) << "Backspace did not take the word away";
  }
  std::printf("%d rounds in %.1f s\n", rounds, MillisecondsSince(started) / 1000.0);
  Desk().Press(XK_Escape);
  Check(Desk().WaitGone(title), "the dialog closes on Escape");
}

QUELLIX_DESKTOP_ALL_MANAGERS(DesktopChanges);

// A window manager started after the program, which had maximised its
// window by itself: the manager holds the window maximised, and a restore,
// the caption's or the manager's own, gives it the size it had restored
// before the manager came.
class LateManagerState : public WindowState {
 protected:
  void HandOverAndRestore(WindowManager late, By restore_by) {
    QUELLIX_NEEDS_MANAGER(late);
    auto main = LaunchToMainWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(Fills(main->rect, Desk().WorkArea()));
    main = Turn(*main, By::kCaption, false, "the caption's restore without a manager");
    ASSERT_TRUE(main);
    const Rect restored = main->rect;
    main = Turn(*main, By::kCaption, true, "the caption's maximise without a manager");
    ASSERT_TRUE(main);

    std::string why;
    ASSERT_TRUE(Desk().StartWindowManager(late, &why)) << why;
    ASSERT_TRUE(Desk().WaitUntil([&] {
      main = Desk().FindWindow(kMainTitle);
      return main && main->frame != main->id;
    })) << ModeName(late)
        << " did not take the main window in; windows:" << Windows();
    EXPECT_TRUE(Desk().WaitUntil([&] { return ManagerSaysMaximized(*main); }))
        << ModeName(late) << " does not hold the main window maximised";
    main = Desk().FindWindow(kMainTitle);
    ASSERT_TRUE(main);
    EXPECT_TRUE(Fills(main->rect, Desk().WorkArea())) << "the main window is " << Describe(main->rect);

    main = Turn(*main, restore_by, false, "the restore under the new manager");
    ASSERT_TRUE(main);
    EXPECT_EQ(Describe(main->rect), Describe(restored)) << "the restore does not give the restored size";
    EXPECT_FALSE(ManagerSaysMaximized(*main));
    main = Turn(*main, By::kCaption, true, "the caption's maximise under the new manager");
    ASSERT_TRUE(main);
    EXPECT_TRUE(ManagerSaysMaximized(*main));
  }
};

TEST_P(LateManagerState, OpenboxHoldsTheMaximisedWindowAndTheCaptionRestoresIt) {
  HandOverAndRestore(WindowManager::kOpenbox, By::kCaption);
}

TEST_P(LateManagerState, Xfwm4HoldsTheMaximisedWindowAndItsOwnRestoreGivesTheRestoredSize) {
  HandOverAndRestore(WindowManager::kXfwm4, By::kManager);
}

INSTANTIATE_TEST_SUITE_P(NoWm, LateManagerState, ::testing::Values(WindowManager::kNone), ModeParamName);

}  // namespace
}  // namespace desktop
