// Smoke test on a real X display: a small form with two coloured panels shown
// through the sdl backend, read back from the X screen itself. Where there is
// no display or SDL video cannot start it fails, unless QUELLIX_ALLOW_SKIP
// names "display".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "platform/user/Geometry.h"
#include "platform/user/Paint.h"
#include "platform/vcl/ExtCtrls.h"
#include "support/Pixels.h"
// Last: the X headers it pulls in define macros that clash with names above.
#include "app/ScreenSupport.h"
#include "support/Needs.h"

namespace {

using apptest::PumpScreenEvents;
using testsupport::Rgb;
#ifdef QUELLIX_HAVE_XLIB
using apptest::XScreenshot;
#endif

class SmokeTest : public apptest::ScreenTest {};

TEST_F(SmokeTest, FormWithTwoPanelsShowsTheirColoursOnTheScreen) {
  auto* form = new vcl::TForm(vcl::Application);
  form->SetBorderStyle(vcl::bsNone);
  form->SetBounds(40, 40, 240, 120);
  form->SetColor(vcl::clWhite);
  form->SetCaption("Smoke");
  struct PanelLook {
    int left;
    vcl::TColor color;
  };
  const PanelLook panels[] = {{10, vcl::clRed}, {130, vcl::clBlue}};
  for (const PanelLook& p : panels) {
    auto* panel = new vcl::TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(p.left, 10, 100, 100);
    panel->SetBevelOuter(vcl::bvNone);
    panel->SetColor(p.color);
  }
  form->Show();
  plat::UpdateWindow(form->Handle());

  struct Probe {
    plat::POINT client;
    vcl::TColor color;
  };
  const Probe probes[] = {{{60, 60}, vcl::clRed}, {{180, 60}, vcl::clBlue}, {{120, 5}, vcl::clWhite}};

  // The renderer's own frame first: it proves the window was painted.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto painted = [&] {
    for (const Probe& p : probes) {
      auto pixel = sdl_->ReadBackPixel(form->Handle(), p.client.x, p.client.y);
      if (!pixel || *pixel != Rgb(p.color)) return false;
    }
    return true;
  };
  while (!painted() && std::chrono::steady_clock::now() < deadline) PumpScreenEvents();
  ASSERT_TRUE(painted()) << "the window never showed its panels";

#ifdef QUELLIX_HAVE_XLIB
  XScreenshot shot;
  QUELLIX_NEEDS("display", shot.Ready(), "cannot read the X screen");
  // The X server may take a moment to show what was presented.
  std::optional<uint32_t> seen;
  for (const Probe& p : probes) {
    plat::POINT screen = p.client;
    plat::ClientToScreen(form->Handle(), &screen);
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < end;) {
      seen = shot.Pixel(screen.x, screen.y);
      if (seen && *seen == Rgb(p.color)) break;
      PumpScreenEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(seen.has_value()) << "the X screen has an unexpected pixel format";
    EXPECT_EQ(*seen, Rgb(p.color)) << "screen " << screen.x << "," << screen.y;
  }
  plat::RECT window{};
  plat::GetWindowRect(form->Handle(), &window);
  shot.SaveOnRequest(window, "smoke-panels");
#else
  QUELLIX_NEEDS("display", false, "built without Xlib's headers: the X screen cannot be read back");
#endif
}

}  // namespace
