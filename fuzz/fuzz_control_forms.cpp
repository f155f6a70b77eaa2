// Reads arbitrary bytes as a form description holding the program's own
// controls, shows the form and paints it on the headless screen, then writes
// it: whatever reads must draw without fault and write a form that reads
// again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "controls/ControlUnits.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/FormWriter.h"
#include "platform/vcl/Forms.h"
#include "resources/ProgramResources.h"

namespace {

void Pump() {
  plat::user::PumpBackendEvents(0);
  plat::MSG msg;
  while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageA(&msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    setenv("QUELLIX_BACKEND", "headless", 0);
    vcl::InitApplication();
    vcl::InitForms();
    RegisterProgramResources();
    controls::RegisterControlClasses();
    return true;
  }();
  (void)ready;
  // The screen holds what a form can show; larger inputs only take longer.
  if (size > 64 * 1024) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string written;
  {
    vcl::TForm form(nullptr);
    try {
      vcl::ReadFormText(&form, text);
    } catch (const vcl::Exception&) {
      return 0;
    }
    form.Show();
    plat::UpdateWindow(form.Handle());
    Pump();
    form.Hide();
    written = vcl::WriteFormText(&form);
  }
  vcl::TForm again(nullptr);
  try {
    vcl::ReadFormText(&again, written);
  } catch (const vcl::Exception&) {
    std::abort();
  }
  return 0;
}
