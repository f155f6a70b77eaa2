// Stored forms with extreme integers in every integer property of every
// display class: the form reads, the display keeps to a size it can draw,
// and the window paints, with no arithmetic overflow on the way.
#include <gtest/gtest.h>

#include "displays/DisplayUnits.h"
#include "resources/ProgramResources.h"
#include "support/FormsFixture.h"
#include "support/HostileValues.h"

namespace displays {
namespace {

class HostileDisplayValuesTest : public testsupport::FormsTest {
 protected:
  static void SetUpTestSuite() {
    RegisterProgramResources();
    RegisterDisplayClasses();
  }
};

TEST_F(HostileDisplayValuesTest, ExtremeIntegersReadAndPaint) {
  testsupport::ReadAndPaintExtremes(
      {"TMMLevelScale", "TMMMeter", "TMMLevel", "TMMLight", "TMMSpectrogram", "TMMSpectrum", "TMMOscope"});
}

}  // namespace
}  // namespace displays
