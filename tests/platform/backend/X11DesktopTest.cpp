// The sdl backend's windows as the X server and a window manager see them,
// read over a connection of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BackendTestSupport.h"
#include "platform/backend/SdlBackend.h"
#include "platform/backend/X11Desktop.h"
#include "platform/backend/X11DesktopState.h"
#include "platform/backend/X11Present.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/ScopeGuard.h"
#include "support/Needs.h"
#include "support/XvfbScreen.h"

// After the other headers: X defines macros such as None and Status.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

using namespace plat;
using namespace plat::backend;
using namespace backendtest;

namespace {

// An SDL window of its own with a shared-memory presenter and a picture of
// the window's size, for the presenter's cases.
struct Presented {
  static constexpr int kWidth = 120, kHeight = 90;
  explicit Presented(const char* title) {
    window = SDL_CreateWindow(title, 100, 100, kWidth, kHeight, SDL_WINDOW_SHOWN);
    if (!window) return;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return;
    picture.width = kWidth;
    picture.height = kHeight;
    picture.stride = kWidth * 4;
    picture.bits = reinterpret_cast<uint8_t*>(pixels.data());
  }
  ~Presented() {
    presenter.reset();
    if (window) SDL_DestroyWindow(window);
  }
  x11::ShmPresenter::Result Put() {
    return presenter->Put(picture, {}, {RECT{0, 0, kWidth, kHeight}}, kWidth, kHeight);
  }

  SDL_Window* window = nullptr;
  SDL_SysWMinfo info{};
  std::unique_ptr<x11::ShmPresenter> presenter;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * kHeight, 0x00336699u);
  Surface picture;
};

// The test's connection names itself the window manager, as the desktop's
// conventions have a manager do, and does nothing more until it goes.
class NamedManager {
 public:
  explicit NamedManager(Display* display) : display_(display), root_(DefaultRootWindow(display)) {
    check_ = XCreateSimpleWindow(display_, root_, -10, -10, 1, 1, 0, 0, 0);
    Name(check_);
    Name(root_);
    XSync(display_, False);
  }
  ~NamedManager() {
    XDeleteProperty(display_, root_, CheckAtom());
    XDestroyWindow(display_, check_);
    XSync(display_, False);
  }
  NamedManager(const NamedManager&) = delete;
  NamedManager& operator=(const NamedManager&) = delete;

 private:
  Atom CheckAtom() const { return XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False); }
  void Name(Window on) {
    XChangeProperty(display_, on, CheckAtom(), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&check_), 1);
  }

  Display* display_;
  Window root_;
  Window check_ = 0;
};

class XDesktop : public ::testing::Test {
 protected:
  // A screen of the suite's own, without a window manager, so no other test
  // program's windows come and go on it. SDL opens its display once per
  // process; the suite's server becomes DISPLAY before that.
  static void SetUpTestSuite() {
    screen_ = new testsupport::XvfbScreen;
    if (!screen_->Name().empty()) setenv("DISPLAY", screen_->Name().c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete screen_;
    screen_ = nullptr;
  }
  void SetUp() override {
    if (screen_->Name().empty()) {
      QUELLIX_NEEDS("xvfb", system("command -v Xvfb >/dev/null 2>&1") == 0, "Xvfb is not installed");
      FAIL() << "Xvfb did not start";
    }
    std::string error;
    ASSERT_TRUE(sdl.Ready(&error)) << error;
    display = XOpenDisplay(screen_->Name().c_str());
    ASSERT_NE(display, nullptr);
    ASSERT_FALSE(WindowManagerRuns()) << "the suite's own screen has a window manager";
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }
  void Pump(int rounds = 5) {
    for (int i = 0; i < rounds; ++i) sdl.PollEvents(sink, 10);
    XSync(display, False);
  }
  Atom A(const char* name) { return XInternAtom(display, name, False); }

  // The X window whose UTF-8 title is `title`, among the root's children and theirs.
  Window Named(const std::string& title) {
    const Atom net_name = A("_NET_WM_NAME");
    const Atom utf8 = A("UTF8_STRING");
    std::vector<Window> level{DefaultRootWindow(display)};
    for (int depth = 0; depth < 3; ++depth) {
      std::vector<Window> next;
      for (Window parent : level) {
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, parent, &root, &up, &children, &count)) continue;
        for (unsigned i = 0; i < count; ++i) {
          if (Text(children[i], net_name, utf8) == title) {
            const Window found = children[i];
            XFree(children);
            return found;
          }
          next.push_back(children[i]);
        }
        if (children) XFree(children);
      }
      level = next;
    }
    return 0;
  }
  // Runs the layer's clock (a ScopedManualClock) past `bound` and reads what
  // that brings, without waiting on X for it.
  void RunPast(std::chrono::milliseconds bound) {
    clock::Advance(std::chrono::duration_cast<std::chrono::microseconds>(bound).count());
    for (int i = 0; i < 5; ++i) sdl.PollEvents(sink, 10);
  }
  // Opens and shows a window titled `title`; its X window, 0 if none shows.
  Window OpenNamed(HWND hwnd, WindowParams params, const std::string& title) {
    params.title = title;
    if (!sdl.OpenWindow(hwnd, params)) return 0;
    Pump();
    return Named(title);
  }
  // Shows the window of `shown` and opens its presenter.
  void OpenPresenter(Presented& shown) {
    ASSERT_NE(shown.window, nullptr) << SDL_GetError();
    Pump();
    shown.presenter = x11::ShmPresenter::Open(shown.window);
    ASSERT_NE(shown.presenter, nullptr) << "the screen shares no memory";
  }
  // A property's items: bytes for 8-bit ones, longs for 32-bit ones.
  template <class Item>
  std::vector<Item> Items(Window w, Atom property, Atom type) {
    Atom got = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Item> out;
    if (XGetWindowProperty(display, w, property, 0, 1024, False, type, &got, &format, &count, &after,
                           &data) == Success &&
        data) {
      const auto* items = reinterpret_cast<const Item*>(data);
      out.assign(items, items + count);
      XFree(data);
    }
    return out;
  }
  std::string Text(Window w, Atom property, Atom type) {
    const auto bytes = Items<char>(w, property, type);
    return std::string(bytes.begin(), bytes.end());
  }
  std::vector<Atom> States(Window w) {
    const auto atoms = Items<long>(w, A("_NET_WM_STATE"), XA_ATOM);
    return std::vector<Atom>(atoms.begin(), atoms.end());
  }
  // Children of the root, bottom first.
  std::vector<Window> Stack() {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count)) {
      out.assign(children, children + count);
      if (children) XFree(children);
    }
    return out;
  }
  bool WindowManagerRuns() {
    return !Text(DefaultRootWindow(display), A("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW).empty();
  }

  static testsupport::XvfbScreen* screen_;
  SdlBackend sdl;
  RecordingSink sink;
  Display* display = nullptr;
};

testsupport::XvfbScreen* XDesktop::screen_ = nullptr;

TEST_F(XDesktop, OwnedWindowsCarryWhatAWindowManagerReads) {
  WindowParams owner_params = Params(40, 40, 300, 200);
  owner_params.title = "Owner – ünïcode";
  WindowParams dialog_params = Params(80, 80, 240, 160, false);
  dialog_params.title = "Dialog";
  ASSERT_TRUE(sdl.OpenWindow(Hwnd(1), owner_params));
  ASSERT_TRUE(sdl.OpenWindow(Hwnd(2), dialog_params));
  ASSERT_TRUE(sdl.SetOwner(Hwnd(2), Hwnd(1), true));
  sdl.Show(Hwnd(2), true);
  Pump();
  const Window owner = Named("Owner – ünïcode");
  const Window dialog = Named("Dialog");
  ASSERT_NE(owner, 0u) << "the UTF-8 title is the X title";
  ASSERT_NE(dialog, 0u);

  Window transient_for = 0;
  ASSERT_TRUE(XGetTransientForHint(display, dialog, &transient_for));
  EXPECT_EQ(transient_for, owner);
  const auto states = States(dialog);
  EXPECT_NE(std::find(states.begin(), states.end(), A("_NET_WM_STATE_MODAL")), states.end());
  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(display, owner, &hint));
  EXPECT_STREQ(hint.res_name, "quellix");
  EXPECT_STREQ(hint.res_class, "quellix");
  XFree(hint.res_name);
  XFree(hint.res_class);

  // Shown again without a disabled owner, it is an ordinary window.
  sdl.Show(Hwnd(2), false);
  sdl.SetOwner(Hwnd(2), nullptr, false);
  sdl.Show(Hwnd(2), true);
  Pump();
  EXPECT_FALSE(XGetTransientForHint(display, dialog, &transient_for));
  const auto after = States(dialog);
  EXPECT_EQ(std::find(after.begin(), after.end(), A("_NET_WM_STATE_MODAL")), after.end());
}

TEST_F(XDesktop, StayOnTopWindowsAndWhatTheyOwnStayAboveWithoutAWindowManager) {
  WindowParams top_params = Params(10, 10, 200, 200);
  top_params.title = "On top";
  top_params.topmost = true;
  WindowParams plain_params = Params(50, 50, 400, 300);
  plain_params.title = "Plain";
  WindowParams owned_params = Params(60, 60, 160, 160, false);
  owned_params.title = "Owned";
  ASSERT_TRUE(sdl.OpenWindow(Hwnd(1), top_params));
  ASSERT_TRUE(sdl.OpenWindow(Hwnd(2), plain_params));
  ASSERT_TRUE(sdl.OpenWindow(Hwnd(3), owned_params));
  sdl.Raise(Hwnd(2));
  sdl.SetOwner(Hwnd(3), Hwnd(1), true);
  sdl.Show(Hwnd(3), true);
  sdl.Raise(Hwnd(2));
  Pump();
  // A window's place in a stack read from the server, bottom first.
  auto at = [&](const std::vector<Window>& stack, const char* title) {
    return std::find(stack.begin(), stack.end(), Named(title)) - stack.begin();
  };
  const std::vector<Window> stack = Stack();
  EXPECT_LT(at(stack, "Plain"), at(stack, "On top"));
  EXPECT_LT(at(stack, "On top"), at(stack, "Owned"));
  // The stay-on-top window raised again (clicked, or made active while its
  // dialog opened) takes its dialog along above it.
  sdl.Raise(Hwnd(1));
  Pump();
  const std::vector<Window> raised = Stack();
  EXPECT_LT(at(raised, "On top"), at(raised, "Owned")) << "the dialog went under the window it belongs with";
}

// Without a window manager nobody gives the keyboard back: a menu or a
// drop-down list that comes and goes leaves it with the window that had it.
TEST_F(XDesktop, APopupThatComesAndGoesLeavesTheKeyboardWhereItWas) {
  WindowParams main_params = Params(40, 40, 500, 400);
  main_params.title = "Has the keys";
  WindowParams menu_params = Params(60, 60, 200, 300, false);
  menu_params.title = "Menu";
  menu_params.popup = true;
  ASSERT_TRUE(sdl.OpenWindow(Hwnd(1), main_params));
  ASSERT_TRUE(sdl.OpenWindow(Hwnd(2), menu_params));
  Pump();
  const Window main = Named("Has the keys");
  ASSERT_NE(main, 0u);
  auto focus = [&] {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(display, &w, &revert);
    return w;
  };
  // Three rounds hide the menu; the last shows a drop-down list and destroys it.
  for (int round = 0; round < 4; ++round) {
    XSetInputFocus(display, main, RevertToParent, CurrentTime);
    Pump();
    ASSERT_EQ(focus(), main) << "round " << round;
    const bool destroy = round == 3;
    if (destroy) {
      WindowParams list_params = menu_params;
      list_params.title = "List";
      ASSERT_TRUE(sdl.OpenWindow(Hwnd(3), list_params));
    }
    const HWND shown = destroy ? Hwnd(3) : Hwnd(2);
    sdl.Show(shown, true);
    Pump();
    if (destroy) {
      sdl.CloseWindow(shown);
    } else {
      sdl.Show(shown, false);
    }
    Pump();
    EXPECT_EQ(focus(), main) << "round " << round << (destroy ? ", the list destroyed" : ", the menu hidden");
  }
}

// A skinned window takes its shape once it is shown: the shape goes on the
// X window as it is, so the window keeps its id (which the windows it owns
// name), and a click the desktop sent it before arrives.
TEST_F(XDesktop, AShapeGoesOnTheWindowAsItIsAndFollowsItsSize) {
  const Window window = OpenNamed(Hwnd(1), Params(120, 100, 420, 300), "Shaped later");
  ASSERT_NE(window, 0u);
  sink.events.clear();
  // The pointer comes, then the button goes down and up, as XTest or a person makes them.
  for (const int type : {MotionNotify, ButtonPress, ButtonRelease}) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.display = display;
    e.xbutton.window = window;
    e.xbutton.root = DefaultRootWindow(display);
    e.xbutton.x = 150;
    e.xbutton.y = 60;
    e.xbutton.x_root = 270;
    e.xbutton.y_root = 160;
    e.xbutton.button = Button1;
    e.xbutton.same_screen = True;
    const long mask = type == MotionNotify  ? PointerMotionMask
                      : type == ButtonPress ? ButtonPressMask
                                            : ButtonReleaseMask;
    XSendEvent(display, window, False, mask, &e);
  }
  XSync(display, False);
  ASSERT_TRUE(sdl.SetWindowShape(Hwnd(1), std::vector<RECT>{RECT{0, 0, 300, 150}, RECT{0, 150, 150, 200}}));
  ASSERT_TRUE(sdl.IsShaped(Hwnd(1)));
  Pump();
  EXPECT_EQ(Named("Shaped later"), window) << "the shape made another X window";
  const auto downs = sink.Of(EventType::MouseDown);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].window, Hwnd(1));
  EXPECT_EQ(downs[0].screen.x, 270);
  EXPECT_EQ(downs[0].screen.y, 160);
  EXPECT_EQ(sink.Of(EventType::MouseUp).size(), 1u);

  // The shape as the X server has it: its extents, and where the pointer lands.
  const auto extents = [&] {
    XSync(display, False);
    Bool bounding = False, clip = False;
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned w = 0, h = 0, cw = 0, ch = 0;
    XShapeQueryExtents(display, window, &bounding, &x, &y, &w, &h, &clip, &cx, &cy, &cw, &ch);
    return std::vector<long>{bounding, x, y, static_cast<long>(w), static_cast<long>(h)};
  };
  EXPECT_EQ(extents(), (std::vector<long>{True, 0, 0, 300, 200}));
  // A window larger than before keeps the shape given; a shape that covers
  // the whole window is none, and grows with the window.
  ASSERT_TRUE(sdl.SetWindowRect(Hwnd(1), RECT{120, 100, 520, 400}));
  Pump();
  EXPECT_EQ(extents(), (std::vector<long>{True, 0, 0, 300, 200}));
  ASSERT_TRUE(sdl.SetWindowShape(Hwnd(1), std::vector<RECT>{RECT{0, 0, 400, 300}}));
  EXPECT_FALSE(sdl.IsShaped(Hwnd(1)));
  ASSERT_TRUE(sdl.SetWindowRect(Hwnd(1), RECT{100, 100, 700, 500}));
  Pump();
  EXPECT_EQ(extents(), (std::vector<long>{False, 0, 0, 600, 400}));
  EXPECT_EQ(Named("Shaped later"), window);
  sdl.CloseWindow(Hwnd(1));
}

// A window shown stays off the screen until its first picture is whole,
// however long that takes within the last-resort bound, which runs on the
// layer's clock; past the bound it shows anyway.
TEST_F(XDesktop, AWindowShowsOnceItsPictureIsWholeOrTheBoundHasPassed) {
  ScopedManualClock clock;
  const auto map_state = [&](const char* title) {
    XSync(display, False);
    XWindowAttributes a{};
    const Window w = Named(title);
    return w && XGetWindowAttributes(display, w, &a) ? a.map_state : -1;
  };
  for (const bool painted : {true, false}) {
    const char* title = painted ? "Painted" : "Never painted";
    WindowParams params = Params(100, 100, 300, 200, false);
    params.title = title;
    const HWND hwnd = Hwnd(painted ? 1 : 2);
    ASSERT_TRUE(sdl.OpenWindow(hwnd, params));
    ASSERT_TRUE(sdl.Show(hwnd, true));
    Pump();
    clock::AdvanceMs(1500);
    Pump();
    EXPECT_EQ(map_state(title), IsUnmapped) << title << ": on the screen before its picture is whole";
    if (painted) {
      sdl.ShowPainted(hwnd);
    } else {
      clock::Advance(std::chrono::duration_cast<std::chrono::microseconds>(SdlBackend::kMapWait).count());
      Pump();
    }
    EXPECT_EQ(map_state(title), IsViewable) << title;
    sdl.CloseWindow(hwnd);
  }
}

// A window manager that starts after a window showed takes it in by putting
// it in a frame of its own, which the layer hears of once. A manager hiding
// a window it holds, giving it back to the root or framing it before it
// shows takes nothing in. The test's connection plays the manager.
TEST_F(XDesktop, AWindowPutInAFrameWhileOnTheScreenIsTakenInOnce) {
  const Window client = OpenNamed(Hwnd(1), Params(40, 40, 200, 150), "Taken in");
  ASSERT_NE(client, 0u);
  const Window root = DefaultRootWindow(display);
  const Window frame = XCreateSimpleWindow(display, root, 30, 20, 220, 180, 0, 0, 0);
  XMapWindow(display, frame);
  sink.events.clear();
  const auto taken_in = [&] { return sink.Of(EventType::TakenIn).size(); };
  // What the manager asked is done before the program reads its events.
  const auto settle = [&] {
    XSync(display, False);
    Pump();
  };

  XReparentWindow(display, client, frame, 10, 20);
  settle();
  ASSERT_EQ(taken_in(), 1u) << "put in the frame on the screen";
  EXPECT_EQ(sink.Of(EventType::TakenIn)[0].window, Hwnd(1));

  XUnmapWindow(display, client);
  settle();
  XMapWindow(display, client);
  settle();
  EXPECT_EQ(taken_in(), 1u) << "hidden and shown in the frame";

  XReparentWindow(display, client, root, 40, 40);
  settle();
  EXPECT_EQ(taken_in(), 1u) << "given back to the root";

  // A manager that takes the window in and ends before the program reads
  // either: the take-in still shows, once.
  XReparentWindow(display, client, frame, 10, 20);
  XReparentWindow(display, client, root, 40, 40);
  settle();
  EXPECT_EQ(taken_in(), 2u) << "taken in and given back at once";

  XUnmapWindow(display, client);
  settle();
  XReparentWindow(display, client, frame, 10, 20);
  XMapWindow(display, client);
  settle();
  EXPECT_EQ(taken_in(), 2u) << "framed before it showed";

  XReparentWindow(display, client, root, 40, 40);
  XDestroyWindow(display, frame);
  settle();
  sdl.CloseWindow(Hwnd(1));
}

// The reparent of a take-in may reach X's queue only after SDL queued the
// unmap of the same request: SDL passes it on later, or finds it as it reads
// on and takes it unseen. The take-in shows all the same, once. Unmaps are
// fed to a desktop state of the test's own as SDL would, over the test's
// connection, whose queue holds no reparent; the frame is real.
TEST_F(XDesktop, AnUnmapWhoseReparentWasNotQueuedYetStillTakesTheWindowIn) {
  Presented shown("Read apart");
  ASSERT_NE(shown.window, nullptr) << SDL_GetError();
  x11::DesktopState state;
  state.Watch(shown.window);
  ASSERT_TRUE(state.Live());
  const Window client = shown.info.info.x11.window;
  const Window root = DefaultRootWindow(display);
  const Window frame = XCreateSimpleWindow(display, root, 30, 20, 220, 180, 0, 0, 0);
  ScopeExit gone([&] { XDestroyWindow(display, frame); });
  const auto feed = [&](const XEvent& e) {
    SDL_SysWMmsg m{};
    m.subsystem = SDL_SYSWM_X11;
    m.msg.x11.event = e;
    state.Queued(&m);
    return state.Feed(&m);
  };
  unsigned long serial = 100;
  const auto unmap = [&] {
    XEvent e{};
    e.xunmap = XUnmapEvent{UnmapNotify, ++serial, False, display, client, client, False};
    return feed(e);
  };
  const auto put_in = [&](Window parent) {
    XReparentWindow(display, client, parent, 10, 20);
    XSync(display, False);
  };

  put_in(frame);
  const auto change = unmap();
  EXPECT_TRUE(change.taken_in) << "put in the frame on the screen";
  EXPECT_EQ(change.window, client);
  EXPECT_FALSE(unmap().taken_in) << "hidden in its frame";
  put_in(root);
  EXPECT_FALSE(unmap().taken_in) << "given back to the root";
  put_in(frame);
  XEvent e{};
  e.xreparent =
      XReparentEvent{ReparentNotify, ++serial, False, display, client, client, frame, 10, 20, False};
  feed(e);
  EXPECT_FALSE(unmap().taken_in) << "framed while it was off the screen";
  put_in(root);
  state.Forget(shown.window);
}

// A window manager asked to maximise a window that never says it has: the
// place and size it gives the window meanwhile wait for that answer, and
// once the bound has run out on the layer's clock they reach the layer by
// themselves, with nothing else happening to the window. The test's
// connection plays a manager that names itself and does nothing more.
TEST_F(XDesktop, AMaximiseTheManagerNeverAnswersEndsAtItsBound) {
  ScopedManualClock clock;
  const Window client = OpenNamed(Hwnd(1), Params(40, 40, 300, 200), "Unanswered");
  ASSERT_NE(client, 0u);
  const NamedManager manager(display);
  Pump();
  ASSERT_TRUE(sdl.WindowManagerRuns());

  ASSERT_TRUE(sdl.Maximize(Hwnd(1)));
  Pump();
  sink.events.clear();
  XMoveResizeWindow(display, client, 20, 30, 500, 400);
  XSync(display, False);
  Pump();
  EXPECT_TRUE(sink.Of(EventType::Resized).empty())
      << "a size the manager gave before its answer was passed on";

  RunPast(SdlBackend::kMapWait);
  const auto resized = sink.Of(EventType::Resized);
  ASSERT_FALSE(resized.empty()) << "the size the manager gave never reached the layer";
  EXPECT_EQ(Rects({resized.back().rect}), Rects({RECT{20, 30, 520, 430}}));
  sdl.CloseWindow(Hwnd(1));
}

// A maximise handed to a manager that came since goes with the restored
// size; once the manager has given the window that size and then another,
// its next change of the state answers the maximise, even where the program
// reads it only after the manager has restored the window again (a loaded
// machine). The test's connection plays the manager, and the layer's clock
// stands still, so no bound ends a wait.
TEST_F(XDesktop, AHandedOverMaximiseIsAnsweredThoughTheManagerRestoredItBeforeItWasRead) {
  ScopedManualClock clock;
  const NamedManager manager(display);
  const Atom state = A("_NET_WM_STATE");
  const auto set_state = [&](Window w, bool maximized) {
    long atoms[] = {static_cast<long>(A("_NET_WM_STATE_MAXIMIZED_VERT")),
                    static_cast<long>(A("_NET_WM_STATE_MAXIMIZED_HORZ"))};
    XChangeProperty(display, w, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms),
                    maximized ? 2 : 0);
  };
  const struct {
    const char* what;
    bool restored_again;
  } cases[] = {{"maximised", false}, {"maximised and restored again before the program read either", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Window client = OpenNamed(Hwnd(1), Params(0, 0, 600, 440), "Handed over");
    ASSERT_NE(client, 0u);
    Pump();
    ASSERT_TRUE(sdl.WindowManagerRuns());
    sink.events.clear();

    ASSERT_TRUE(sdl.HandOverMaximized(Hwnd(1), RECT{50, 40, 350, 240}));
    Pump();  // nothing redirects the window's requests: it takes the restored size at once
    XMoveResizeWindow(display, client, 0, 0, 640, 480);
    set_state(client, true);
    if (c.restored_again) {
      XMoveResizeWindow(display, client, 50, 40, 300, 200);
      set_state(client, false);
    }
    XSync(display, False);
    Pump();

    EXPECT_EQ(sdl.DesktopHoldsMaximized(Hwnd(1)), !c.restored_again) << "the answer was not taken";
    const auto resized = sink.Of(EventType::Resized);
    ASSERT_FALSE(resized.empty()) << "the size the manager gave never reached the layer";
    const LONG width = c.restored_again ? 300 : 640;
    EXPECT_EQ(resized.back().rect.right - resized.back().rect.left, width);
    sdl.CloseWindow(Hwnd(1));
    Pump();
  }
}

// A window maximised under a manager is shown with a picture of the size
// the manager is to give it. Later pictures wait for that size, as a picture
// cut to the smaller window looks broken, and go to the screen once the
// manager gives it or, from a manager that never does, once the bound has
// run out on the layer's clock. The screen is read back over the test's
// connection; the test's connection plays the manager.
TEST_F(XDesktop, PicturesOfAMaximisedWindowWaitForItsSizeOnlyUntilTheBound) {
  ScopedManualClock clock;
  const NamedManager manager(display);
  constexpr uint32_t kFirst = 0x00336699, kLater = 0x00CC8844;
  const auto on_screen = [&](Window w) -> uint32_t {
    XSync(display, False);
    XImage* image = XGetImage(display, w, 10, 10, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFF;
    const auto pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0x00FFFFFF;
    XDestroyImage(image);
    return pixel;
  };
  for (const bool given : {true, false}) {
    SCOPED_TRACE(given ? "the manager gives the size" : "the manager never gives the size");
    WindowParams params = Params(100, 100, 300, 200, false);
    params.title = "Awaits its size";
    ASSERT_TRUE(sdl.OpenWindow(Hwnd(1), params));
    Pump();
    ASSERT_TRUE(sdl.WindowManagerRuns());
    ASSERT_TRUE(sdl.Maximize(Hwnd(1)));
    Surface* s = sdl.WindowSurface(Hwnd(1));
    ASSERT_NE(s, nullptr);
    ASSERT_GT(s->width, 300) << "the surface did not take the maximised size";
    Fill(*s, kFirst);
    ASSERT_TRUE(sdl.Show(Hwnd(1), true));
    sdl.ShowPainted(Hwnd(1));
    Pump();
    const Window client = Named("Awaits its size");
    ASSERT_NE(client, 0u);
    EXPECT_EQ(on_screen(client), kFirst) << "the window did not show with its picture";

    Fill(*s, kLater);
    clock::AdvanceMs(20);  // a frame is due
    ASSERT_TRUE(sdl.Present(Hwnd(1), {}));
    Pump();
    EXPECT_EQ(on_screen(client), kFirst) << "a picture went out before the window had its size";
    if (given) {
      XResizeWindow(display, client, s->width, s->height);
      XSync(display, False);
      clock::AdvanceMs(20);  // the next frame is due
      Pump();
    } else {
      RunPast(SdlBackend::kMapWait);
    }
    EXPECT_EQ(on_screen(client), kLater) << "the waiting picture never went out";
    sdl.CloseWindow(Hwnd(1));
    Pump();
  }
}

// Keys typed while a mouse button is down wait for that button's press (a
// manager hands a press on late). A press that went to another program and
// a button that stays down give no sign: the keys reach the layer once
// their bound has run out on the layer's clock, by themselves.
TEST_F(XDesktop, KeysHeldForAPressThatNeverComesGoOnAtTheirBound) {
  ScopedManualClock clock;
  const Window client = OpenNamed(Hwnd(1), Params(40, 40, 300, 200), "Typed into");
  ASSERT_NE(client, 0u);
  // Another program's window, which takes the press.
  const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 400, 300, 100, 100, 0, 0, 0);
  XSelectInput(display, other, ButtonPressMask | ButtonReleaseMask);
  XMapRaised(display, other);
  XSetInputFocus(display, client, RevertToParent, CurrentTime);
  XSync(display, False);
  Pump();
  ASSERT_EQ(std::system("xdotool mousemove 450 350 mousedown 1 key a"), 0);
  ScopeExit up([&] {
    [[maybe_unused]] const int released = std::system("xdotool mouseup 1");
    XDestroyWindow(display, other);
    XSync(display, False);
  });
  sink.events.clear();
  Pump();
  EXPECT_TRUE(sink.Of(EventType::KeyDown).empty())
      << "a key typed with the button down did not wait for its press";

  RunPast(SdlBackend::kKeyHoldLimit);
  const auto keys = sink.Of(EventType::KeyDown);
  ASSERT_EQ(keys.size(), 1u) << "the held key never reached the layer";
  EXPECT_EQ(keys[0].vk, static_cast<UINT>('A'));
  EXPECT_EQ(keys[0].window, Hwnd(1));
  EXPECT_EQ(sink.Of(EventType::KeyUp).size(), 1u);
}

// Other threads wake the loop while windows come and go as fast as menus do:
// no wake-up may reach a window that is gone and end the program.
TEST_F(XDesktop, WakeUpsNeverReachWindowsThatAreGone) {
  std::atomic<bool> done{false};
  std::thread waker([&] {
    while (!done) {
      sdl.Wake();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const int reported = x11::ReportedErrors();
  for (int round = 0; round < 300; ++round) {
    WindowParams menu = Params(100 + round % 50, 100, 220, 180);
    menu.popup = true;
    const HWND hwnd = Hwnd(100 + round);
    ASSERT_TRUE(sdl.OpenWindow(hwnd, menu));
    sdl.PollEvents(sink, round % 3);
    sdl.CloseWindow(hwnd);
    sdl.PollEvents(sink, 1);
  }
  done = true;
  waker.join();
  // A request about a window that is gone fails on its own as well.
  XSync(display, False);
  EXPECT_EQ(x11::ReportedErrors(), reported);
}

// A put the server refuses (its window destroyed by another client) brings
// no completion: the presenter must not wait for one at every later put.
TEST_F(XDesktop, APutTheServerRefusedHoldsUpNoLaterPut) {
  using Result = x11::ShmPresenter::Result;
  Presented shown("Refused");
  ASSERT_NO_FATAL_FAILURE(OpenPresenter(shown));
  ASSERT_EQ(shown.Put(), Result::kDone);
  ASSERT_EQ(shown.Put(), Result::kDone) << "the first put's completion never came";

  XDestroyWindow(display, shown.info.info.x11.window);
  XSync(display, False);
  EXPECT_EQ(shown.Put(), Result::kDone);  // the server refuses it
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(shown.Put(), Result::kDone) << "put " << i << " after the refused one";
}

// A server another client holds (a window manager grabs it while it draws a
// move's outline) takes no picture. A put that waits for the one before
// gives up within its bound, rather than stall the program for as long as
// the hold lasts, and the puts go on once the server is let go.
TEST_F(XDesktop, AServerHeldByAnotherClientHoldsUpAPutOnlyForItsBound) {
  using Result = x11::ShmPresenter::Result;
  Presented shown("Held");
  ASSERT_NO_FATAL_FAILURE(OpenPresenter(shown));
  ASSERT_EQ(shown.Put(), Result::kDone);

  XGrabServer(display);
  XSync(display, False);
  // Lets go after 5 s whatever happens, so a put that waits without end
  // shows as a slow put rather than a test that never ends.
  std::mutex lock;
  std::condition_variable let_go_changed;
  bool let_go = false;
  std::thread holder([&] {
    std::unique_lock held(lock);
    let_go_changed.wait_for(held, std::chrono::seconds(5), [&] { return let_go; });
    XUngrabServer(display);
    XFlush(display);
  });
  // The first put after the hold may still find the last one taken; the
  // one after it waits for a picture the server does not take.
  const auto start = std::chrono::steady_clock::now();
  std::vector<Result> held;
  for (int i = 0; i < 2; ++i) held.push_back(shown.Put());
  const auto waited = std::chrono::steady_clock::now() - start;
  {
    std::lock_guard guard(lock);
    let_go = true;
  }
  let_go_changed.notify_one();
  holder.join();
  XSync(display, False);
  EXPECT_NE(std::find(held.begin(), held.end(), Result::kBusy), held.end())
      << "no put gave up while the server was held";
  EXPECT_LT(waited, std::chrono::seconds(1)) << "the puts waited for the held server";
  Result after = Result::kBusy;
  for (int i = 0; i < 50 && after == Result::kBusy; ++i) after = shown.Put();
  EXPECT_EQ(after, Result::kDone) << "the puts did not go on after the server was let go";
}

}  // namespace
