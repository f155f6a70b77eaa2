// A stored input device that is there but refuses to open, on a real screen:
// the program starts all the same, says why once, analyses from the default
// device, and the user reaches the input dialog through the menu to choose
// another.
#include <chrono>

#include "desktop/DesktopFixture.h"

namespace desktop {
namespace {

using StartupFailure = DesktopTest;

constexpr const char* kErrorTitle = "Error";

TEST_P(StartupFailure, AStoredInputThatFailsToOpenLeavesTheProgramToTheUser) {
  ASSERT_TRUE(
      Launch(Registry(true, false, "\"DeviceID in\"=dword:00000002\n\"DeviceName in\"=\"Faulty Input\"\n"),
             {"QUELLIX_FAULTY_INPUT=open"}));
  const auto box = Desk().WaitWindow(kErrorTitle, std::chrono::seconds(40));
  ASSERT_TRUE(box) << "no message about the input; windows:" << Windows() << "\nthe program "
                   << Desk().ProgramEnd() << ", its errors:\n"
                   << Desk().ProgramErrors();
  Desk().Settle(box->rect);
  const auto ok = MessageBoxButton(*box);
  ASSERT_TRUE(ok) << "no button in the message box";
  Desk().Click(ok->x, ok->y);
  Check(Desk().WaitGone(kErrorTitle), "the message box closes on its OK click");

  const auto main = Desk().WaitWindow(kMainTitle, std::chrono::seconds(30));
  ASSERT_TRUE(main) << "no main window; windows:" << Windows();
  Check(Desk().WaitGone(kStartupTitle), "the start-up window closes once start-up is done");
  Check(!Desk().WaitWindow(kErrorTitle, std::chrono::seconds(2)), "the failure is told once");
  Desk().WaitUntil([&] { return MenuTitles(Desk().FindWindow(kMainTitle).value_or(*main)).size() >= 10; });

  // Preferences > Input Device.
  const auto now = Desk().FindWindow(kMainTitle);
  ASSERT_TRUE(now);
  ASSERT_TRUE(ChooseMenuItem(*now, 6, 1));
  const auto input = Desk().WaitWindow(kInputTitle);
  ASSERT_TRUE(input) << "the input dialog did not open; windows:" << Windows();
  Desk().Settle(input->rect);
  ClickControl(*input, FormLayout::Load("DrvIn"), "btnCancel");
  Check(Desk().WaitGone(kInputTitle), "the input dialog closes on Cancel");
  EXPECT_TRUE(Desk().ProgramAlive()) << Desk().ProgramErrors();
}

QUELLIX_DESKTOP_MODES(StartupFailure);

}  // namespace
}  // namespace desktop
