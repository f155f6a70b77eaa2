// What a user picks from: with no test variable set, the device dialogs list
// the mapper and the program's own devices, and no test device.
#include <X11/keysym.h>

#include "desktop/DesktopFixture.h"

namespace desktop {
namespace {

using DeviceList = DesktopTest;

TEST_P(DeviceList, TheDeviceDialogsListNoTestDevice) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  struct Case {
    int item;  // of the Preferences menu
    const char* title;
    const char* form;
    size_t rows;  // the mapper, then the loopback device (and the file input)
  };
  for (const Case& c : {Case{1, kInputTitle, "DrvIn", 3}, Case{2, kOutputTitle, "DrvOut", 2}}) {
    SCOPED_TRACE(c.title);
    const auto owner = Desk().FindWindow(kMainTitle);
    ASSERT_TRUE(owner);
    ASSERT_TRUE(ChooseMenuItem(*owner, 6, c.item));
    const auto dialog = Desk().WaitWindow(c.title);
    ASSERT_TRUE(dialog) << "no dialog; windows:" << Windows();
    Desk().Settle(dialog->rect);
    const FormLayout form = FormLayout::Load(c.form);
    const Rect combo = ControlRectOnScreen(*dialog, form, "PlayCombo");
    Desk().Click(combo.Right() - 9, combo.CentreY());
    const auto list = DroppedList(combo, DesktopSession::kWait);
    Check(list.has_value(), "the device list drops down under the combo box");
    ASSERT_TRUE(list);
    // Every row is drawn before it is counted.
    Desk().Settle(list->rect);
    const auto rows = ListRows(*list);
    Check(rows.size() == c.rows, "the list shows " + std::to_string(c.rows) + " devices (it shows " +
                                     std::to_string(rows.size()) + ")");
    Desk().Press(XK_Escape);
    Check(Desk().WaitUntil([&] { return !DroppedList(combo, std::chrono::milliseconds(0)); }),
          "the list closes on Escape");
    ClickControl(*dialog, form, "btnCancel");
    ASSERT_TRUE(Desk().WaitGone(c.title)) << "the dialog did not close on Cancel";
  }
}

QUELLIX_DESKTOP_MODES(DeviceList);

}  // namespace
}  // namespace desktop
