// Stored forms with extreme integers in every integer property of every
// control class: the form reads, the control keeps to a size it can draw,
// and the window paints, with no arithmetic overflow on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "controls/ControlUnits.h"
#include "platform/backend/Backend.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/FormReader.h"
#include "resources/ProgramResources.h"

// Present when a sanitizer is linked in.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace controls {
namespace {

// A sanitizer report ends the program before the test can say which value
// it was reading, so the value is named on the way out.
std::string current_case;
void NameCurrentCase() { std::fprintf(stderr, "while reading and painting %s\n", current_case.c_str()); }

const char* const kControlClasses[] = {"TMMPanelFill",  "TMMNumberEdit",   "TMMGauge",      "TMMLabel",
                                       "TMMLED",        "TMMLEDMode",      "TMMLEDDigit",   "TMMLEDPanel",
                                       "TMMLEDLABEL",   "TMMBitmapButton", "TMMSlider",     "TMMSpeedButton",
                                       "TMMSpinButton", "TMMLEDSpin",      "TMMColorButton"};

// Placement and size belong to the class library and the form; a control's
// own integers are what it must hold in range.
bool IsPlacement(const std::string& name) {
  return name == "Left" || name == "Top" || name == "Width" || name == "Height" || name == "TabOrder";
}

class HostileValuesTest : public testing::FormsTest {
 protected:
  static void SetUpTestSuite() {
    RegisterProgramResources();
    RegisterControlClasses();
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(NameCurrentCase);
  }
  static void Pump() {
    plat::user::PumpBackendEvents(0);
    plat::MSG msg;
    while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageA(&msg);
  }
};

// Each integer a control's description can hold: its own, and those of the
// objects of this library it owns (its bevel, its scale), as "Bevel.BorderWidth".
std::vector<std::pair<std::string, const vcl::TPropInfo*>> IntegerPaths(vcl::TClass cls) {
  std::vector<std::pair<std::string, const vcl::TPropInfo*>> paths;
  for (const vcl::TPropInfo* p : cls->Properties()) {
    if (p->kind == vcl::tkInteger && !IsPlacement(p->name)) paths.emplace_back(p->name, p);
    // The class library's own objects (fonts, bitmaps) are not the controls' to clamp.
    if (p->kind != vcl::tkClass || !p->ObjectClass() || p->ObjectClass()->ClassName().rfind("TMM", 0) != 0)
      continue;
    for (const vcl::TPropInfo* sub : p->ObjectClass()->Properties())
      if (sub->kind == vcl::tkInteger) paths.emplace_back(p->name + "." + sub->name, sub);
  }
  return paths;
}

TEST_F(HostileValuesTest, ExtremeIntegersReadAndPaint) {
  // Past every clamp, past the signed range (read back as -1 by a signed
  // writer), and large but without overflow.
  const int64_t extremes[] = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<uint32_t>::max(), 1 << 20, -(1 << 20)};
  for (const char* name : kControlClasses) {
    vcl::TClass cls = vcl::GetClass(name);
    ASSERT_NE(cls, nullptr) << name;
    for (const auto& [path, p] : IntegerPaths(cls)) {
      for (int64_t value : extremes) {
        if (value < p->min_ord || value > p->max_ord) continue;
        const std::string assignment = path + " = " + std::to_string(value);
        SCOPED_TRACE(std::string(name) + "." + assignment);
        current_case = std::string(name) + "." + assignment;
        const std::string text =
            std::string("object Main: TForm\n  Width = 400\n  Height = 300\n  object C1: ") + name +
            "\n    " + assignment + "\n  end\nend\n";
        vcl::TForm form(nullptr);
        ASSERT_NO_THROW(vcl::ReadFormText(&form, text));
        auto* control = dynamic_cast<vcl::TControl*>(form.FindComponent("C1"));
        ASSERT_NE(control, nullptr);
        // A size the screen can hold: the window layer draws in 16-bit device
        // coordinates.
        EXPECT_GE(control->Width(), 0);
        EXPECT_LE(control->Width(), 32767);
        EXPECT_GE(control->Height(), 0);
        EXPECT_LE(control->Height(), 32767);
        form.Show();
        plat::UpdateWindow(form.Handle());
        Pump();
        form.Hide();
      }
    }
  }
}

}  // namespace
}  // namespace controls
