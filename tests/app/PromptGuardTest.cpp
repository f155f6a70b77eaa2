// The main window's fixture answers every message box the same way. A box
// that refuses that answer must fail the test quickly, not ask for ever.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "app/MainWindowFixture.h"

namespace {

using mainwindow::MainWindowTest;

int answered = 0;

void AskYesNoTwice() {
  // The fixture's OK is no button of a Yes/No box: the box asks again.
  answered = plat::MessageBoxA(nullptr, "Overwrite the file?", "Question", plat::MB_YESNO);
  answered = plat::MessageBoxA(nullptr, "Overwrite the file?", "Question", plat::MB_YESNO);
}

TEST_F(MainWindowTest, AYesNoBoxAskingForEverFailsTheTestAndEnds) {
  answered = 0;
  EXPECT_FATAL_FAILURE(AskYesNoTwice(), "asked 6 times in a row with the same answer");
  // Closed as a box without a Cancel button closes: on its default button.
  EXPECT_EQ(answered, plat::IDYES);
  // Asks past the limit are not collected: the list stays small.
  EXPECT_EQ(messages_.size(), 5u);
}

TEST_F(MainWindowTest, AnOkBoxShownAgainAndAgainInTurnWithAnotherPasses) {
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(plat::MessageBoxA(nullptr, "Saved.", "Note", plat::MB_OK), plat::IDOK);
    EXPECT_EQ(plat::MessageBoxA(nullptr, "Done.", "Note", plat::MB_OK), plat::IDOK);
  }
  EXPECT_EQ(messages_.size(), 20u);
}

}  // namespace
