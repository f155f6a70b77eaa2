// Every published skin class against the list of what it publishes:
// names, kinds and stored defaults, both ways. A form names these
// properties; one the class does not publish makes the whole form fail to
// load ("Property X does not exist").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/ProgramResources.h"
#include "skin/SkinData.h"
#include "support/FormsFixture.h"
#include "support/PublishedTable.h"

namespace skin {
namespace {

using namespace published_table;

const std::vector<ClassList>& PublishedClasses() {
  static const std::vector<ClassList> classes = {
      {"TSkinData",
       kComponent +
           Lines{"Active bool = False", "DisableTag int = 99",
                 "SkinControls set = "
                 "[xcMainMenu,xcPopupMenu,xcToolbar,xcControlbar,xcCombo,xcCheckBox,xcRadioButton,xcProgress,"
                 "xcScrollbar,xcEdit,xcButton,xcBitBtn,xcSpeedButton,xcSpin,xcPanel,xcGroupBox,xcStatusBar,"
                 "xcTab,xcTrackBar,xcSystemMenu]",
                 "Options set = [xoPreview,xoToolbarBK]", "Skin3rd object", "SkinFile string = ''",
                 "SkinStore string = ''", "SkinFormtype enum = sfMainform", "Version string = '3.94.01.25'",
                 "MenuUpdate bool = True", "MenuMerge bool = False", "OnFormSkin event",
                 "OnSkinChanged event", "OnSkinControl event", "SkinStream binary"}},
  };
  return classes;
}

class PublishedSkinTest : public testsupport::FormsTest {
 protected:
  static void SetUpTestSuite() {
    RegisterProgramResources();
    InitSkinDataUnit();
  }
};

TEST_F(PublishedSkinTest, EveryClassPublishesItsListAndNothingElse) {
  published_table::ExpectEveryClassPublishesItsList(PublishedClasses());
}

}  // namespace
}  // namespace skin
