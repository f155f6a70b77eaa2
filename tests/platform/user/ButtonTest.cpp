/*
 * Drives the button control through its fixture's helpers and checks what each kind of button does
 * when pressed, clicked, keyed, grouped, checked by identifier and painted. Each test builds
 * children of `parent_` with `Child`, acts on them with sent messages, clicks or backend input,
 * and reads back check state, capture, focus and pixels. The `BN_CLICKED` notices the parent
 * receives are read with `Commands()`, and `notices_` is cleared wherever a test needs to count
 * only its own notices. The injected-input test runs only on the headless backend and is skipped
 * elsewhere.
 */
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "platform/backend/Backend.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/user/Button.h"
#include "platform/user/Focus.h"

using namespace plat;

namespace {

class Button : public usertest::ControlTest {};

// One row of the table: a button style, how many clicks to give it, and the `BM_GETCHECK` result
// expected after them.
struct ClickCase {
  DWORD kind;
  int clicks;
  LRESULT check;
};

TEST_F(Button, ClicksMoveTheCheckStateByKindAndAlwaysNotify) {
  // Auto three-state buttons step unchecked, checked, indeterminate, then unchecked again, so 2
  // clicks give indeterminate and 3 come back to unchecked; plain check boxes and push buttons
  // keep their check whatever the clicks.
  const ClickCase cases[] = {
      {BS_AUTOCHECKBOX, 1, BST_CHECKED},     {BS_AUTOCHECKBOX, 2, BST_UNCHECKED},
      {BS_AUTO3STATE, 2, BST_INDETERMINATE}, {BS_AUTO3STATE, 3, BST_UNCHECKED},
      {BS_CHECKBOX, 1, BST_UNCHECKED},       {BS_PUSHBUTTON, 1, BST_UNCHECKED},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", clicks " << c.clicks);
    // Cleared per case so the notice count below holds only this button's clicks.
    notices_.clear();
    HWND button = Child(WC_BUTTONA, "Option", c.kind, 10, 10, 120, 20, 7);
    for (int i = 0; i < c.clicks; ++i) Click(button, 5, 5);
    EXPECT_EQ(SendMessageA(button, BM_GETCHECK, 0, 0), c.check);
    // Each click notifies, even where the check does not move; the ASSERT also keeps
    // `Commands()[0]` in range.
    ASSERT_EQ(Commands().size(), static_cast<size_t>(c.clicks));
    // The last `Child` argument, 7, is the identifier that comes back in the notice.
    EXPECT_EQ(Commands()[0], (usertest::Notice{WM_COMMAND, BN_CLICKED, 7, button}));
    DestroyWindow(button);
  }
}

TEST_F(Button, PressFollowsTheMouseAndOnlyAReleaseInsideClicks) {
  HWND button = Child(WC_BUTTONA, "Go", BS_PUSHBUTTON, 10, 10, 80, 24);
  // A press captures the mouse and takes the focus, so the state holds the pushed and focus bits
  // together.
  SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
  EXPECT_EQ(GetCapture(), button);
  EXPECT_EQ(GetFocus(), button);
  EXPECT_EQ(SendMessageA(button, BM_GETSTATE, 0, 0), BST_PUSHED | BST_FOCUS);
  // x = 200 lies outside the 80-pixel-wide button, so the pushed bit drops while the capture
  // stays.
  SendMessageA(button, WM_MOUSEMOVE, MK_LBUTTON, At(200, 5));
  EXPECT_EQ(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
  // Releasing outside ends the capture without a click.
  SendMessageA(button, WM_LBUTTONUP, 0, At(200, 5));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_TRUE(Commands().empty());

  // Leaving and coming back inside pushes the button again, so this release inside gives exactly
  // one click.
  SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
  SendMessageA(button, WM_MOUSEMOVE, MK_LBUTTON, At(200, 5));
  SendMessageA(button, WM_MOUSEMOVE, MK_LBUTTON, At(6, 6));
  SendMessageA(button, WM_LBUTTONUP, 0, At(6, 6));
  EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(Button, InjectedClickTogglesACheckBox) {
  auto* screen = dynamic_cast<backend::HeadlessBackend*>(&backend::Current());
  if (!screen) GTEST_SKIP() << "by design: needs the headless backend";
  HWND box = Child(WC_BUTTONA, "Check", BS_AUTOCHECKBOX, 10, 10, 120, 20, 8);
  // Turns pending backend events into messages, then dispatches everything queued.
  auto pump = [] {
    user::PumpBackendEvents(0);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  };
  // The point must land inside the check box in screen coordinates for the press to reach it.
  screen->InjectMouseMove(POINT{100 + 15, 100 + 15});
  screen->InjectMouseButton(backend::MouseButton::Left, true);
  pump();
  EXPECT_EQ(GetCapture(), box);
  EXPECT_TRUE(SendMessageA(box, BM_GETSTATE, 0, 0) & BST_PUSHED);
  screen->InjectMouseButton(backend::MouseButton::Left, false);
  pump();
  // The release inside toggles the auto check box and sends one notice with identifier 8.
  EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(Commands(), (std::vector<usertest::Notice>{{WM_COMMAND, BN_CLICKED, 8, box}}));
}

TEST_F(Button, SpaceKeyPushesAndClicksOnRelease) {
  HWND box = Child(WC_BUTTONA, "Check", BS_AUTOCHECKBOX, 10, 10, 120, 20);
  SetFocus(box);
  // lParam 1 is a repeat count of one.
  SendMessageA(box, WM_KEYDOWN, VK_SPACE, 1);
  EXPECT_TRUE(SendMessageA(box, BM_GETSTATE, 0, 0) & BST_PUSHED);
  EXPECT_TRUE(Commands().empty());
  // A key-up lParam: repeat count one with the previous-state and transition bits set.
  SendMessageA(box, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0000001u));
  // The release clears the pushed bit and leaves the box checked with the focus.
  EXPECT_EQ(SendMessageA(box, BM_GETSTATE, 0, 0), BST_CHECKED | BST_FOCUS);
  EXPECT_EQ(Commands().size(), 1u);
  // Losing the focus while the key is down cancels the click.
  SendMessageA(box, WM_KEYDOWN, VK_SPACE, 1);
  // Moving the focus away while Space is down means the later release does not click.
  SetFocus(parent_);
  SendMessageA(box, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0000001u));
  EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(Button, AutoRadioButtonClearsOnlyItsOwnGroup) {
  // `WS_GROUP` on A starts the group A, B, C; on D it starts another group.
  HWND a = Child(WC_BUTTONA, "A", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10, 80, 20, 1);
  HWND b = Child(WC_BUTTONA, "B", BS_AUTORADIOBUTTON, 10, 30, 80, 20, 2);
  HWND c = Child(WC_BUTTONA, "C", BS_AUTORADIOBUTTON, 10, 50, 80, 20, 3);
  HWND other = Child(WC_BUTTONA, "D", BS_AUTORADIOBUTTON | WS_GROUP, 10, 70, 80, 20, 4);
  // Set from code, two buttons of one group can be checked at once, and no notice is sent.
  SendMessageA(a, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(c, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageA(other, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_TRUE(Commands().empty()) << "setting a check from code notifies nothing";
  // Clicking B clears A and C but leaves D, which belongs to the next group.
  Click(b, 5, 5);
  EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageA(c, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(other, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(GetWindowLongA(b, GWL_STYLE) & WS_TABSTOP) << "the checked button is the group's tab stop";
  EXPECT_EQ(Commands(), (std::vector<usertest::Notice>{{WM_COMMAND, BN_CLICKED, 2, b}}));
  EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_RADIOBUTTON);
}

TEST_F(Button, DialogHelpersCheckByIdentifier) {
  Child(WC_BUTTONA, "A", BS_RADIOBUTTON, 10, 10, 80, 20, 11);
  Child(WC_BUTTONA, "B", BS_RADIOBUTTON, 10, 30, 80, 20, 12);
  HWND check = Child(WC_BUTTONA, "C", BS_3STATE, 10, 50, 80, 20, 13);
  // Checks 12 and clears every other button from 11 to 12; identifier 99 has no control, so
  // `CheckDlgButton` fails.
  EXPECT_TRUE(CheckRadioButton(parent_, 11, 12, 12));
  EXPECT_EQ(IsDlgButtonChecked(parent_, 11), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 12), BST_CHECKED);
  EXPECT_TRUE(CheckDlgButton(parent_, 13, BST_INDETERMINATE));
  EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  EXPECT_FALSE(CheckDlgButton(parent_, 99, BST_CHECKED));
}

TEST_F(Button, CheckMarkAndPushedFaceArePainted) {
  HWND box = Child(WC_BUTTONA, "", BS_CHECKBOX, 0, 0, 60, 13);
  // The box is the 13-pixel square at the left; the tick's middle column runs through (6, 7).
  EXPECT_EQ(Snapshot(box).At(6, 7), GetSysColor(COLOR_WINDOW));
  SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(Snapshot(box).At(6, 7), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(Snapshot(box).At(0, 0), GetSysColor(COLOR_3DSHADOW)) << "sunken box edge";

  HWND push = Child(WC_BUTTONA, "", BS_PUSHBUTTON, 0, 20, 60, 24);
  // A raised push button shows the highlight one pixel in; once pushed, its corner turns to shadow
  // and that pixel to face colour.
  EXPECT_EQ(Snapshot(push).At(1, 1), GetSysColor(COLOR_3DHILIGHT));
  SendMessageA(push, BM_SETSTATE, TRUE, 0);
  EXPECT_EQ(Snapshot(push).At(0, 0), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(Snapshot(push).At(1, 1), GetSysColor(COLOR_3DFACE));
  // Only the pushed bit, since this button never had the focus.
  EXPECT_EQ(SendMessageA(push, BM_GETSTATE, 0, 0), BST_PUSHED);
}

TEST_F(Button, ParentColoursTheBackground) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // Answers `WM_CTLCOLORSTATIC` with the red brush, and the box paints its background with it at
  // (40, 10), right of the box.
  on_parent_ = [&](UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != WM_CTLCOLORSTATIC) return false;
    *result = reinterpret_cast<LRESULT>(red);
    return true;
  };
  HWND box = Child(WC_BUTTONA, "", BS_AUTOCHECKBOX, 0, 0, 60, 20);
  EXPECT_EQ(Snapshot(box).At(40, 10), RGB(255, 0, 0));
  // The hook is dropped before the brush is deleted, so no later paint can get the deleted brush.
  on_parent_ = nullptr;
  DeleteObject(red);
}

}  // namespace
