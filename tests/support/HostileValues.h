#pragma once
// Reads a form holding one control with an extreme value in one integer
// property, for every integer property of each given class and of the
// objects of this library it owns (its bevel, its scale, as
// "Bevel.BorderWidth"), shows the form and paints it on the headless screen.
// A sanitizer report ends the program at once; UBSAN_OPTIONS=print_stacktrace=1
// shows the writer or painter it came from. Header only: the test programs
// that use it link the class library themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"

namespace testsupport {

// Placement and size belong to the class library and the form; a control's
// own integers are what it must hold in range.
inline bool IsPlacement(const std::string& name) {
  return name == "Left" || name == "Top" || name == "Width" || name == "Height" || name == "TabOrder";
}

inline std::vector<std::pair<std::string, const vcl::TPropInfo*>> IntegerPaths(vcl::TClass cls) {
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

inline void PumpScreen() {
  plat::user::PumpBackendEvents(0);
  plat::MSG msg;
  while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageA(&msg);
}

inline void ReadAndPaintExtremes(const std::vector<const char*>& classes) {
  // Past every clamp, past the signed range (read back as -1 by a signed
  // writer), and large but without overflow.
  const int64_t extremes[] = {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<uint32_t>::max(), 1 << 20, -(1 << 20)};
  for (const char* name : classes) {
    vcl::TClass cls = vcl::GetClass(name);
    ASSERT_NE(cls, nullptr) << name;
    for (const auto& [path, p] : IntegerPaths(cls)) {
      for (int64_t value : extremes) {
        if (value < p->min_ord || value > p->max_ord) continue;
        const std::string assignment = path + " = " + std::to_string(value);
        SCOPED_TRACE(std::string(name) + "." + assignment);
        const std::string text =
            std::string("object Main: TForm\n  Width = 400\n  Height = 300\n  object C1: ") + name +
            "\n    " + assignment + "\n  end\nend\n";
        vcl::TForm form(nullptr);
        ASSERT_NO_THROW(vcl::ReadFormText(&form, text));
        auto* control = dynamic_cast<vcl::TControl*>(form.FindComponent("C1"));
        ASSERT_NE(control, nullptr);
        // A size the screen can hold: the window layer draws in 16-bit
        // device coordinates.
        EXPECT_GE(control->Width(), 0);
        EXPECT_LE(control->Width(), 32767);
        EXPECT_GE(control->Height(), 0);
        EXPECT_LE(control->Height(), 32767);
        form.Show();
        plat::UpdateWindow(form.Handle());
        PumpScreen();
        form.Hide();
      }
    }
  }
}

}  // namespace testsupport
