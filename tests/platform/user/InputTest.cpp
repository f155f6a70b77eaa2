/*
 * Drives the headless backend's injected clicks, moves, keys and text through the message queue.
 * It checks which window gets each message, with what coordinates, bits and states. The Input
 * fixture opens one top-level popup on the backend and switches the clock to manual so
 * double-click timing is exact. It also answers hit tests through the recording class's hook. Each
 * test creates children, injects input, then calls Pump, which turns backend events into messages,
 * dispatches them and returns the input messages seen.
 */
#include <gtest/gtest.h>

#include <memory>

#include "UserTestSupport.h"
#include "platform/backend/Backend.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Clock.h"
#include "platform/user/Controls.h"
#include "platform/user/Cursor.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"

using namespace plat;
using backend::HeadlessBackend;
using backend::MouseButton;

namespace {

// A copy of one queued input message, taken before dispatch.
struct Posted {
  HWND hwnd;
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};

// A top-level window at (100, 100) of 200 x 150 on the headless screen with
// children made by the tests; input is pumped and dispatched like a message loop.
class Input : public usertest::RecordingClass {
 protected:
  void SetUp() override {
    RecordingClass::SetUp();
    screen_ = dynamic_cast<HeadlessBackend*>(&backend::Current());
    if (!screen_) GTEST_SKIP() << "by design: needs the headless backend";
    clock::UseManual();
    // Hit tests answer HTTRANSPARENT for transparent_ and HTCLIENT for every other window reaching
    // the hook; other messages return false and take their usual path.
    on_message_ = [this](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT* result) {
      if (message != WM_NCHITTEST) return false;
      *result = hwnd == transparent_ ? HTTRANSPARENT : HTCLIENT;
      return true;
    };
    // The window and backend rectangles agree, so screen (100, 100) is top_'s client (0, 0) in the
    // coordinate checks below.
    top_ = At(nullptr, WS_POPUP | WS_VISIBLE, 100, 100, 200, 150);
    backend::WindowParams params;
    params.rect = RECT{100, 100, 300, 250};
    params.visible = true;
    screen_->OpenWindow(top_, params);
    Pump();
  }
  void TearDown() override {
    // SetUp may skip before screen_ is set and TearDown still runs, so then only the base teardown
    // runs.
    if (screen_) {
      ReleaseCapture();
      screen_->CloseWindow(top_);
      Pump();
      DestroyWindow(top_);
      clock::UseReal();
    }
    RecordingClass::TearDown();
  }

  // Creates a window of the recording class by default; a failure is reported but the null handle
  // is still returned.
  HWND At(HWND parent, DWORD style, int x, int y, int width, int height, const char* class_name = kClass) {
    HWND hwnd =
        CreateWindowExA(0, class_name, "", style, x, y, width, height, parent, nullptr, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    return hwnd;
  }

  // Turns pending input into messages and dispatches them; returns the input messages seen.
  std::vector<Posted> Pump() {
    // Moves pending backend events into the message queue before draining it.
    user::PumpBackendEvents(0);
    std::vector<Posted> seen;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Only keyboard, client mouse, non-client mouse and WM_MOUSELEAVE messages are recorded, but
      // every message is dispatched.
      if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
          (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
          (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK) ||
          msg.message == WM_MOUSELEAVE)
        seen.push_back({msg.hwnd, msg.message, msg.wParam, msg.lParam});
      DispatchMessageA(&msg);
    }
    return seen;
  }
  static std::vector<Posted> Only(const std::vector<Posted>& all, UINT message) {
    std::vector<Posted> out;
    for (auto& p : all)
      if (p.message == message) out.push_back(p);
    return out;
  }

  HeadlessBackend* screen_ = nullptr;
  HWND top_ = nullptr;
  HWND transparent_ = nullptr;
};

TEST_F(Input, ClickReachesTheChildUnderThePointInClientCoordinates) {
  HWND a = At(top_, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50);
  HWND b = At(top_, WS_CHILD | WS_VISIBLE, 100, 10, 50, 50);
  Pump();
  // a spans screen 110 to 160, so (125, 130) falls in it at client (15, 20).
  screen_->InjectClick(POINT{125, 130});
  auto seen = Pump();
  auto downs = Only(seen, WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].hwnd, a);
  EXPECT_EQ(GET_X_LPARAM(downs[0].lparam), 15);
  EXPECT_EQ(GET_Y_LPARAM(downs[0].lparam), 20);
  EXPECT_EQ(downs[0].wparam, MK_LBUTTON);
  EXPECT_EQ(Only(seen, WM_LBUTTONUP).size(), 1u);
  // The first WM_SETCURSOR logged goes to the child under the pointer.
  EXPECT_EQ(Log(WM_SETCURSOR).front().hwnd, a);
  // The click activated the window and the default procedure gave it the focus.
  EXPECT_EQ(GetActiveWindow(), top_);

  // Between the children the parent gets it; a child answering HTTRANSPARENT passes it on.
  screen_->InjectClick(POINT{180, 180});
  // (180, 180) is top_'s client (80, 80), outside both children.
  seen = Pump();
  ASSERT_EQ(Only(seen, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Only(seen, WM_LBUTTONDOWN)[0].hwnd, top_);
  transparent_ = b;
  // (210, 120) lies inside b, but b now answers HTTRANSPARENT, so the search goes on to top_.
  screen_->InjectClick(POINT{210, 120});
  seen = Pump();
  ASSERT_EQ(Only(seen, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Only(seen, WM_LBUTTONDOWN)[0].hwnd, top_);
}

// A window's region is its shape: a click outside it, inside its rectangle,
// goes to what lies beneath, as WindowFromPoint says.
TEST_F(Input, AClickOutsideAWindowsRegionGoesBeneathIt) {
  HWND round = At(top_, WS_CHILD | WS_VISIBLE, 10, 10, 60, 60);
  ASSERT_NE(SetWindowRgn(round, CreateEllipticRgn(0, 0, 60, 60), TRUE), 0);
  Pump();
  struct Case {
    POINT screen;
    HWND expected;
  };
  // round covers screen 110 to 170, but only its ellipse counts. (140, 140) is the centre; (112,
  // 112) is in the rectangle's corner outside the ellipse, so top_ gets it.
  for (const Case& c : {Case{{140, 140}, round}, Case{{112, 112}, top_}}) {
    EXPECT_EQ(WindowFromPoint(c.screen), c.expected);
    screen_->InjectClick(c.screen);
    const auto downs = Only(Pump(), WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].hwnd, c.expected) << c.screen.x << "," << c.screen.y;
  }
}

TEST_F(Input, CaptureKeepsTheMouseOutsideTheWindow) {
  HWND a = At(top_, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50);
  screen_->InjectMouseMove(POINT{120, 120});
  Pump();
  // SetCapture returns the previous capture window, none yet.
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(GetCapture(), a);
  // (700, 20) is off top_, yet capture sends the move to a in its client coordinates: 700 - 110 =
  // 590 and 20 - 110 = -90.
  screen_->InjectMouseMove(POINT{700, 20});
  auto moves = Only(Pump(), WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].hwnd, a);
  EXPECT_EQ(GET_X_LPARAM(moves[0].lparam), 700 - 110);
  EXPECT_EQ(GET_Y_LPARAM(moves[0].lparam), 20 - 110);

  HWND b = At(top_, WS_CHILD | WS_VISIBLE, 100, 10, 50, 50);
  ClearLog();
  // Moving capture from a to b sends a WM_CAPTURECHANGED; releasing it sends one more.
  SetCapture(b);
  auto changed = Log(WM_CAPTURECHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].hwnd, a);
  ClearLog();
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Log(WM_CAPTURECHANGED).size(), 1u);
  // With no capture, a move off top_ produces no WM_MOUSEMOVE.
  screen_->InjectMouseMove(POINT{700, 20});
  EXPECT_TRUE(Only(Pump(), WM_MOUSEMOVE).empty());
}

// Global because the class procedure is a plain function; cleared before each case.
std::vector<UINT> double_class_log;
LRESULT DoubleClickProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Answers hit tests itself so every press counts as a client click.
  if (message == WM_NCHITTEST) return HTCLIENT;
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN ||
      message == WM_RBUTTONDBLCLK)
    double_class_log.push_back(message);
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

TEST_F(Input, DoubleClicksByTimeDistanceButtonAndClass) {
  WNDCLASSA wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = DoubleClickProc;
  wc.lpszClassName = "QuellixDoubleClicks";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND with = At(top_, WS_CHILD | WS_VISIBLE, 10, 10, 80, 80, "QuellixDoubleClicks");
  HWND without = At(top_, WS_CHILD | WS_VISIBLE, 110, 10, 80, 80);
  struct Case {
    const char* name;
    HWND hwnd;
    int wait_ms;
    int dx;
    MouseButton second;
    bool expected;
  };
  // The pairs show the limits: 500 ms still pairs and 501 does not, a 2-pixel move pairs and 3
  // does not, and a different button never pairs.
  const Case cases[] = {
      {"quick and still", with, 100, 0, MouseButton::Left, true},
      {"at the time limit", with, 500, 0, MouseButton::Left, true},
      {"too late", with, 501, 0, MouseButton::Left, false},
      {"moved two pixels", with, 100, 2, MouseButton::Left, true},
      {"moved three pixels", with, 100, 3, MouseButton::Left, false},
      {"other button", with, 100, 0, MouseButton::Right, false},
  };
  for (const Case& c : cases) {
    double_class_log.clear();
    clock::AdvanceMs(2000);  // no press before this case counts
    screen_->InjectClick(POINT{130, 130});
    Pump();
    clock::AdvanceMs(c.wait_ms);
    screen_->InjectClick(POINT{130 + c.dx, 130}, c.second);
    Pump();
    const UINT second = c.second == MouseButton::Left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    // The first press is always a plain WM_LBUTTONDOWN; the second becomes WM_LBUTTONDBLCLK or
    // stays a plain press of its own button.
    std::vector<UINT> expected = {WM_LBUTTONDOWN, c.expected ? WM_LBUTTONDBLCLK : second};
    EXPECT_EQ(double_class_log, expected) << c.name;
  }
  // A class without CS_DBLCLKS gets two plain presses.
  clock::AdvanceMs(2000);
  // These two clicks, with no time between them, land in without, whose class lacks CS_DBLCLKS.
  screen_->InjectClick(POINT{230, 130});
  screen_->InjectClick(POINT{230, 130});
  auto seen = Pump();
  EXPECT_EQ(Only(seen, WM_LBUTTONDOWN).size(), 2u);
  EXPECT_TRUE(Only(seen, WM_LBUTTONDBLCLK).empty());
  DestroyWindow(with);
  DestroyWindow(without);
  UnregisterClassA("QuellixDoubleClicks", nullptr);
}

TEST_F(Input, DisabledWindowsGetNoInput) {
  HWND child = At(top_, WS_CHILD | WS_VISIBLE | WS_DISABLED, 10, 10, 50, 50);
  // The disabled child spans screen 110 to 160; it is skipped and the click goes to its parent.
  screen_->InjectClick(POINT{120, 120});
  auto downs = Only(Pump(), WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].hwnd, top_);  // the parent, not the disabled child

  SetFocus(top_);
  // Once top_ itself is disabled, the click and the Enter press and release produce no input
  // message at all.
  SetWindowLongA(top_, GWL_STYLE, GetWindowLongA(top_, GWL_STYLE) | static_cast<LONG>(WS_DISABLED));
  screen_->InjectClick(POINT{120, 120});
  screen_->InjectKey(VK_RETURN, true);
  screen_->InjectKey(VK_RETURN, false);
  EXPECT_TRUE(Pump().empty());
  // SetFocus fails for a child of a disabled window and returns null rather than top_.
  EXPECT_EQ(SetFocus(child), nullptr);
  SetWindowLongA(top_, GWL_STYLE, GetWindowLongA(top_, GWL_STYLE) & ~static_cast<LONG>(WS_DISABLED));
}

// A modal dialog disables its owner: the owner's controls take no click, and
// the click brings the active dialog forward instead.
TEST_F(Input, ADisabledTopLevelWindowBlocksItsControlsAndShowsItsModalDialog) {
  HWND button = At(top_, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50);
  HWND dialog = At(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE, 400, 100, 100, 100);
  backend::WindowParams params;
  params.rect = RECT{400, 100, 500, 200};
  params.visible = true;
  screen_->OpenWindow(dialog, params);
  SetActiveWindow(dialog);
  // The dialog is made active before top_ is disabled, and the backend then raises top_ so the
  // click at (120, 120) lands on the disabled window over its button.
  EnableWindow(top_, FALSE);
  screen_->Raise(top_);
  Pump();
  ASSERT_EQ(screen_->WindowAt(POINT{120, 120}), top_);

  screen_->InjectClick(POINT{120, 120});
  EXPECT_TRUE(Pump().empty()) << "the enabled button of a disabled window took the click";
  EXPECT_TRUE(Log(WM_LBUTTONDOWN).empty());
  EXPECT_EQ(GetActiveWindow(), dialog);
  // The click leaves the dialog active and the backend moves it to the front of its stacking
  // order.
  EXPECT_EQ(screen_->ZOrder().front(), dialog) << "the dialog came forward";
  (void)button;
  EnableWindow(top_, TRUE);
  screen_->CloseWindow(dialog);
  DestroyWindow(dialog);
}

// The click goes to the window the desktop shows under the pointer, whatever
// order the layer keeps.
TEST_F(Input, AClickGoesToTheWindowTheDesktopShowsThere) {
  HWND over = At(nullptr, WS_POPUP | WS_VISIBLE, 150, 150, 100, 100);
  SetWindowPos(over, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  backend::WindowParams params;
  params.rect = RECT{150, 150, 250, 250};
  params.visible = true;
  screen_->OpenWindow(over, params);
  // The desktop stacks it under the other window, though the layer keeps it on top.
  screen_->SetTopmost(over, false);
  screen_->Raise(top_);
  Pump();
  // The backend's stacking decides, not the layer's topmost flag.
  ASSERT_EQ(screen_->WindowAt(POINT{160, 160}), top_);
  screen_->InjectClick(POINT{160, 160});
  auto downs = Only(Pump(), WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].hwnd, top_);
  screen_->CloseWindow(over);
  DestroyWindow(over);
}

TEST_F(Input, TrackedWindowHearsTheMouseLeave) {
  HWND a = At(top_, WS_CHILD | WS_VISIBLE, 10, 10, 50, 50);
  screen_->InjectMouseMove(POINT{120, 120});
  Pump();
  TRACKMOUSEEVENT track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = a;
  EXPECT_TRUE(TrackMouseEvent(&track));
  // (125, 125) is still inside a, so no leave is sent.
  screen_->InjectMouseMove(POINT{125, 125});
  EXPECT_TRUE(Only(Pump(), WM_MOUSELEAVE).empty());
  // (250, 200) lies in top_ but outside a.
  screen_->InjectMouseMove(POINT{250, 200});
  auto leaves = Only(Pump(), WM_MOUSELEAVE);
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(leaves[0].hwnd, a);
  // Tracking ends with the notice; asking while outside gets one at once.
  screen_->InjectMouseMove(POINT{251, 200});
  EXPECT_TRUE(Only(Pump(), WM_MOUSELEAVE).empty());
  // Asking to track while the pointer is already outside a queues the leave at once.
  EXPECT_TRUE(TrackMouseEvent(&track));
  EXPECT_EQ(Only(Pump(), WM_MOUSELEAVE).size(), 1u);
}

TEST_F(Input, KeysReachTheFocusWithTheirBitsAndStates) {
  SetFocus(top_);
  ASSERT_EQ(GetFocus(), top_);
  // The keyboard's toggles outlive a window, as they do on a desktop.
  const int toggled_before = GetKeyState('A') & 1;
  screen_->InjectKey('A', true);
  screen_->InjectKey('A', true);  // held: auto-repeat
  auto seen = Pump();
  EXPECT_LT(GetKeyState('A'), 0);
  EXPECT_LT(GetAsyncKeyState('A'), 0);
  screen_->InjectKey('A', false);
  screen_->InjectText("a\xC3\xA9");  // a, e acute
  // Appends the second pump's messages to the first batch so all key messages are checked
  // together.
  seen = [&] {
    auto more = Pump();
    seen.insert(seen.end(), more.begin(), more.end());
    return seen;
  }();
  auto downs = Only(seen, WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(downs[0].hwnd, top_);
  EXPECT_EQ(downs[0].wparam, static_cast<WPARAM>('A'));
  // The low 16 bits carry a repeat count of 1 per message; the previous-state bit is clear on the
  // first press and set on the auto-repeat.
  EXPECT_EQ(downs[0].lparam & 0xFFFF, 1);
  EXPECT_EQ(downs[0].lparam & KF_REPEAT_BIT, 0);
  EXPECT_NE(downs[1].lparam & KF_REPEAT_BIT, 0);
  EXPECT_NE((downs[0].lparam >> 16) & 0xFF, 0);  // the scan code
  auto ups = Only(seen, WM_KEYUP);
  ASSERT_EQ(ups.size(), 1u);
  // A release carries both the up bit and the previous-state bit.
  EXPECT_NE(ups[0].lparam & KF_UP_BIT, 0);
  EXPECT_NE(ups[0].lparam & KF_REPEAT_BIT, 0);
  auto chars = Only(seen, WM_CHAR);
  // The two-byte UTF-8 sequence arrives as a single WM_CHAR, 0xE9, after 'a'.
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].wparam, static_cast<WPARAM>('a'));
  EXPECT_EQ(chars[1].wparam, 0xE9u);
  // After release the high bit is clear, and the toggle flipped only once because the auto-repeat
  // is not a new press.
  EXPECT_GE(GetKeyState('A'), 0);
  EXPECT_EQ(GetKeyState('A') & 1, toggled_before ^ 1);  // toggled by one press

  // With Alt held keys are system keys.
  screen_->InjectKey(VK_MENU, true);
  screen_->InjectKey('F', true);
  screen_->InjectKey('F', false);
  screen_->InjectKey(VK_MENU, false);
  seen = Pump();
  auto sys = Only(seen, WM_SYSKEYDOWN);
  // Both Alt and F arrive as WM_SYSKEYDOWN, and F carries the Alt-down bit.
  ASSERT_EQ(sys.size(), 2u);
  EXPECT_EQ(sys[1].wparam, static_cast<WPARAM>('F'));
  EXPECT_NE(sys[1].lparam & KF_ALTDOWN_BIT, 0);
  BYTE keys[256];
  ASSERT_TRUE(GetKeyboardState(keys));
  // After release, the Alt entry's down bit (0x80) is clear.
  EXPECT_EQ(keys[VK_MENU] & 0x80, 0);
}

// Typed at once after a click, before the program has handled anything: each
// key goes where the click before it put the focus.
TEST_F(Input, KeysTypedRightAfterAClickGoWhereTheClickPutTheFocus) {
  ASSERT_TRUE(RegisterStandardControls());
  HWND first = At(top_, WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 120, 24, WC_EDITA);
  HWND second = At(top_, WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 50, 120, 24, WC_EDITA);
  SetFocus(first);
  Pump();
  ASSERT_EQ(GetFocus(), first);
  const auto type = [&](UINT vk, const char* text) {
    // Key down, text, then key up; the text supplies the WM_CHAR the edit inserts.
    screen_->InjectKey(vk, true);
    screen_->InjectText(text);
    screen_->InjectKey(vk, false);
  };
  // first spans screen y 110 to 134 and second 150 to 174, so (150, 160) is in second and (150,
  // 120) in first. All input is queued before a single Pump.
  screen_->InjectClick(POINT{150, 160});  // into the second edit
  type('A', "a");
  type('B', "b");
  screen_->InjectClick(POINT{150, 120});  // back into the first
  type('C', "c");
  Pump();
  char text[16] = {};
  GetWindowTextA(first, text, sizeof text);
  EXPECT_STREQ(text, "c");
  GetWindowTextA(second, text, sizeof text);
  EXPECT_STREQ(text, "ab");
  EXPECT_EQ(GetFocus(), first);
}

LRESULT CursorProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Leaves WM_SETCURSOR to the default procedure.
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

TEST_F(Input, DefaultSetCursorFollowsTheHitTestCode) {
  WNDCLASSA wc;
  wc.lpfnWndProc = CursorProc;
  wc.hCursor = LoadCursorA(nullptr, IDC_IBEAM);
  wc.lpszClassName = "QuellixCursorClass";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND hwnd = At(nullptr, WS_POPUP, 0, 0, 10, 10, "QuellixCursorClass");
  struct Case {
    LRESULT hit;
    const char* cursor;
    backend::CursorShape shape;
  };
  const Case cases[] = {
      {HTCLIENT, IDC_IBEAM, backend::CursorShape::IBeam},
      {HTLEFT, IDC_SIZEWE, backend::CursorShape::SizeWE},
      {HTRIGHT, IDC_SIZEWE, backend::CursorShape::SizeWE},
      {HTTOP, IDC_SIZENS, backend::CursorShape::SizeNS},
      {HTBOTTOM, IDC_SIZENS, backend::CursorShape::SizeNS},
      {HTTOPLEFT, IDC_SIZENWSE, backend::CursorShape::SizeNWSE},
      {HTBOTTOMRIGHT, IDC_SIZENWSE, backend::CursorShape::SizeNWSE},
      {HTTOPRIGHT, IDC_SIZENESW, backend::CursorShape::SizeNESW},
      {HTBOTTOMLEFT, IDC_SIZENESW, backend::CursorShape::SizeNESW},
      {HTCAPTION, IDC_ARROW, backend::CursorShape::Arrow},
  };
  for (const Case& c : cases) {
    // A different cursor is set before each case so a stale match cannot pass.
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // The hit-test code goes in the low word. HTCLIENT gives the class cursor, edges and corners
    // their sizing arrows, and HTCAPTION the arrow. TRUE means handled.
    EXPECT_TRUE(SendMessageA(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                             MAKELPARAM(static_cast<WORD>(c.hit), WM_MOUSEMOVE)));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, c.cursor)) << c.hit;
    EXPECT_EQ(screen_->Cursor(), c.shape) << c.hit;
  }
  DestroyWindow(hwnd);
  UnregisterClassA("QuellixCursorClass", nullptr);
}

TEST_F(Input, CursorTableAndPointer) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), arrow);  // shared
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
  // Each row is 2 bytes, one data byte and one pad. Only the top-left AND bit is 0, so that pixel
  // alone is drawn, and its XOR bit makes it white; the other three stay clear (0).
  const BYTE and_plane[2 * 2] = {0x7F, 0xFF, 0xFF, 0xFF};  // top-left pixel drawn
  const BYTE xor_plane[2 * 2] = {0x80, 0x00, 0x00, 0x00};  // white
  // Hot spot (1, 0), 2 x 2 pixels.
  HCURSOR drawn = CreateCursor(nullptr, 1, 0, 2, 2, and_plane, xor_plane);
  ASSERT_NE(drawn, nullptr);
  SetCursor(arrow);
  // SetCursor returns the cursor it replaces; a created cursor shows on the backend as a custom
  // image.
  EXPECT_EQ(SetCursor(drawn), arrow);
  auto image = screen_->CustomCursor();
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->pixels, (std::vector<uint32_t>{0xFFFFFFFF, 0, 0, 0}));
  EXPECT_EQ(image->hot_spot.x, 1);
  EXPECT_EQ(SetCursor(arrow), drawn);
  EXPECT_TRUE(DestroyCursor(drawn));
  // ShowCursor keeps a display counter and returns its new value: -1, then 0 again.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(ShowCursor(TRUE), 0);

  RECT clip{10, 10, 20, 20};
  EXPECT_TRUE(ClipCursor(&clip));
  RECT got;
  EXPECT_TRUE(GetClipCursor(&got));
  EXPECT_EQ(got.right, 20);
  // The clip admits x and y from 10 to 19, right and bottom edges excluded, so (50, 5) is clamped
  // to (19, 10).
  EXPECT_TRUE(SetCursorPos(50, 5));
  POINT pos;
  EXPECT_TRUE(GetCursorPos(&pos));
  EXPECT_EQ(pos.x, 19);
  EXPECT_EQ(pos.y, 10);
  // A null rectangle lifts the clip again.
  EXPECT_TRUE(ClipCursor(nullptr));
}

}  // namespace
