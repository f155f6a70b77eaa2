// Every published skin class against the list of what it publishes:
// names, kinds and stored defaults, both ways. A form names these
// properties; one the class does not publish makes the whole form fail to
// load ("Property X does not exist").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "resources/ProgramResources.h"
#include "skin/SkinData.h"
#include "support/PublishedTable.h"

namespace skin {
namespace {

using published_table::ClassList;
using published_table::operator+;

// What every component and every placed control publishes from the class library.
const std::vector<std::string> kComponent = {"Name string = ''", "Tag int = 0"};
const std::vector<std::string> kPlaced = {"Left int = 0", "Top int = 0", "Cursor int = crDefault",
                                          "Hint string = ''"};

const std::vector<ClassList>& PublishedClasses() {
  static const std::vector<ClassList> classes = {
      {"TSkinData",
       kComponent +
           std::vector<std::string>{
               "Active bool = False", "DisableTag int = 99",
               "SkinControls set = "
               "[xcMainMenu,xcPopupMenu,xcToolbar,xcControlbar,xcCombo,xcCheckBox,xcRadioButton,xcProgress,"
               "xcScrollbar,xcEdit,xcButton,xcBitBtn,xcSpeedButton,xcSpin,xcPanel,xcGroupBox,xcStatusBar,"
               "xcTab,xcTrackBar,xcSystemMenu]",
               "Options set = [xoPreview,xoToolbarBK]", "Skin3rd object", "SkinFile string = ''",
               "SkinStore string = ''", "SkinFormtype enum = sfMainform", "Version string = '3.94.01.25'",
               "MenuUpdate bool = True", "MenuMerge bool = False", "OnFormSkin event", "OnSkinChanged event",
               "OnSkinControl event", "SkinStream binary"}},
  };
  return classes;
}

class PublishedSkinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterProgramResources();
    InitSkinDataUnit();
  }
  void SetUp() override {
    vcl::InitApplication();
    vcl::InitForms();
  }
  void TearDown() override {
    vcl::DoneForms();
    vcl::DoneApplication();
  }
};

TEST_F(PublishedSkinTest, EveryClassPublishesItsListAndNothingElse) {
  vcl::TForm owner(nullptr);
  for (const ClassList& cls : PublishedClasses()) {
    std::string report;
    for (const std::string& line : published_table::Differences(cls, &owner)) report += "\n  " + line;
    EXPECT_TRUE(report.empty()) << cls.class_name << ":" << report;
  }
}

}  // namespace
}  // namespace skin
