#pragma once
// The program's units on a screen of the test's choosing, with a registry
// file per test and the errors the application would show collected: what
// the main window's tests and the tool windows' tests set up alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Units.h"
#include "displays/MMConect.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/UnitTable.h"
#include "platform/mm/WaveDevices.h"
#include "platform/registry/Registry.h"
#include "platform/user/Input.h"
#include "platform/user/MessageBox.h"
#include "platform/user/Messages.h"
#include "platform/vcl/Application.h"
#include "resources/ProgramResources.h"
#include "support/TempDir.h"

namespace mainwindow {

// One round: the messages waiting and what handling them brings, until the
// queue is empty. While connectors run, their idle step is always queued: it
// handles what waits, serves the displays' passes, waits for the next frame
// of the layer's clock (new work ends the wait) and queues the next, so the
// round ends once an idle step has run and no input is still to come (the
// backend's events taken, none held behind a click). `messages` bounds a
// round whose handlers keep posting to themselves.
inline void Pump(int messages = 500) {
  plat::user::PumpBackendEvents(0);
  plat::MSG msg;
  for (int i = 0; i < messages && plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE); ++i) {
    plat::DispatchMessageA(&msg);
    if (msg.message == displays::MM_CONNECTOR_IDLESTEP && plat::user::PumpBackendEvents(0) == 0 &&
        plat::user::HeldInputKinds() == 0)
      break;
  }
}

// Watches a script's answers to message boxes. A box that refuses an
// answer asks again, and a prompt the program repeats on the same answer
// asks for ever: past a few identical asks in a row the test fails at once
// and the box is closed as Esc would close it (no answer). Should the
// program still ask after that, the test is unwound: the run must end.
class RepeatedPromptGuard {
 public:
  static constexpr int kRepeatsAllowed = 5;
  static constexpr int kRepeatsBeforeUnwind = 100;

  struct Unwound : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  // The answer to give, or no answer when the same question has come too often.
  std::optional<plat::DialogAnswer> Check(const plat::DialogRequest& request, plat::DialogAnswer answer) {
    const bool same = request.text == text_ && request.flags == flags_ && answer.button == button_;
    repeats_ = same ? repeats_ + 1 : 0;
    text_ = request.text;
    flags_ = request.flags;
    button_ = answer.button;
    if (repeats_ < kRepeatsAllowed) return answer;
    if (repeats_ == kRepeatsAllowed) Fail(request.text);
    if (repeats_ >= kRepeatsBeforeUnwind) throw Unwound("message box asked for ever: " + request.text);
    return std::nullopt;
  }

  // Asks, including the repeats that failed the test.
  bool Repeating() const { return repeats_ >= kRepeatsAllowed; }

 private:
  static void Fail(const std::string& text) {
    FAIL() << "the message box \"" << text << "\" asked " << kRepeatsAllowed + 1
           << " times in a row with the same answer: a prompt without end";
  }

  std::string text_;
  plat::UINT flags_ = 0;
  int button_ = 0;
  int repeats_ = -1;
};

class ProgramUnitsTest : public ::testing::Test {
 protected:
  // The screen the windows show on; the smoke test puts the real one in.
  virtual std::unique_ptr<plat::backend::Backend> MakeBackend() {
    return std::make_unique<plat::backend::HeadlessBackend>();
  }

  void SetUp() override {
    cwd_ = std::filesystem::current_path();
    plat::backend::Install(MakeBackend());
    plat::RegistrySetStorePath(temp_.File("registry.reg"));
    ASSERT_TRUE(plat::wavedev::RebuildDeviceTable());
    RegisterProgramResources();
    app::RegisterAllUnits();
    plat::Units().Initialize();
    vcl::Application->OnException = [this](vcl::TObject*, const vcl::Exception& e) {
      errors_.push_back(e.Message());
    };
  }

  // After the test's windows are gone.
  void TearDown() override {
    Pump();
    plat::SetDialogScript({});
    plat::Units().Finalize();
    plat::backend::Install(nullptr);
    // Loading the default project makes the projects folder current; it goes with the test.
    std::filesystem::current_path(cwd_);
  }

  testsupport::TempDir temp_;
  std::vector<std::string> errors_;

 private:
  std::filesystem::path cwd_;
};

}  // namespace mainwindow
