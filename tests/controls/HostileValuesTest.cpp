// Stored forms with extreme integers in every integer property of every
// control class: the form reads, the control keeps to a size it can draw,
// and the window paints, with no arithmetic overflow on the way.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "controls/ControlUnits.h"
#include "resources/ProgramResources.h"
#include "support/HostileValues.h"

namespace controls {
namespace {

class HostileValuesTest : public testing::FormsTest {
 protected:
  static void SetUpTestSuite() {
    RegisterProgramResources();
    RegisterControlClasses();
  }
};

TEST_F(HostileValuesTest, ExtremeIntegersReadAndPaint) {
  testsupport::ReadAndPaintExtremes({"TMMPanelFill", "TMMNumberEdit", "TMMGauge", "TMMLabel", "TMMLED",
                                     "TMMLEDMode", "TMMLEDDigit", "TMMLEDPanel", "TMMLEDLABEL",
                                     "TMMBitmapButton", "TMMSlider", "TMMSpeedButton", "TMMSpinButton",
                                     "TMMLEDSpin", "TMMColorButton"});
}

}  // namespace
}  // namespace controls
