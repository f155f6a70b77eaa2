#pragma once
// A fixture for displays on the headless screen: the application and its
// forms for each test, the message pump, a white form to put a display on,
// and presented pixels as 0x00RRGGBB.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>

#include "platform/backend/Backend.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "support/FormsFixture.h"
#include "support/Pixels.h"

namespace displaytest {

using testsupport::Rgb;

// The forms' fixture, with what the closed forms leave in the queue handled
// before the application goes.
class ScreenTest : public testsupport::FormsTest {
 protected:
  void TearDown() override {
    vcl::DoneForms();
    Pump();
    vcl::DoneApplication();
  }

  static void Pump() {
    plat::user::PumpBackendEvents(0);
    plat::MSG msg;
    while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageA(&msg);
  }

  static plat::backend::HeadlessBackend* Screen() {
    return dynamic_cast<plat::backend::HeadlessBackend*>(&plat::backend::Current());
  }

  // A borderless white 200 x 120 form at (100, 100), not shown yet.
  vcl::TForm* NewForm() {
    form_ = new vcl::TForm(vcl::Application);
    form_->SetBorderStyle(vcl::bsNone);
    form_->SetBounds(100, 100, 200, 120);
    form_->SetColor(vcl::clWhite);
    return form_;
  }

  // The pointer to a point of the form from NewForm, as a person moves it.
  static void MoveTo(int x, int y) {
    Screen()->InjectMouseMove(plat::POINT{100 + x, 100 + y});
    Pump();
  }

  static void Button(bool down, plat::backend::MouseButton which = plat::backend::MouseButton::Left) {
    Screen()->InjectMouseButton(which, down);
    Pump();
  }

  // Shows the form and lets it paint.
  void ShowForm() {
    form_->Show();
    plat::UpdateWindow(form_->Handle());
    Pump();
  }

  // The presented pixel at a point of the form's client area.
  uint32_t At(int x, int y) { return Screen()->PresentedPixel(form_->Handle(), x, y); }

  // Whether a presented pixel in columns x0..x1 and rows y0..y1 from origin
  // has the colour.
  bool AnyIn(vcl::TPoint origin, int x0, int x1, int y0, int y1, vcl::TColor color) {
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y)
        if (At(origin.x + x, origin.y + y) == Rgb(color)) return true;
    return false;
  }

  // Where the presented w x h picture at (left, top) of the form first
  // differs from a display's DIB, read through `dib` (its memory DC) with
  // each column `shift` to the left of where the screen shows it; empty
  // when nothing does.
  std::string DifferenceFromDib(plat::HDC dib, int w, int h, int left, int top, int shift = 0) {
    for (int y = 0; y < h; ++y)
      for (int x = shift; x < w; ++x) {
        const uint32_t want = Rgb(static_cast<vcl::TColor>(plat::GetPixel(dib, x - shift, y)));
        const uint32_t shown = At(left + x, top + y);
        if (shown == want) continue;
        char text[96];
        std::snprintf(text, sizeof text, "at (%d, %d) the screen shows %06x where the picture has %06x", x, y,
                      shown, want);
        return text;
      }
    return {};
  }

  // A writer of a setting a display's pass reads, switched on and off while
  // a worker draws, and what a frame then shows (empty where no frame shows
  // the setting plainly).
  template <class Display>
  struct SettingCase {
    const char* name;
    std::function<void(Display& display, bool on)> set;
    std::function<bool(bool on)> shows;
  };

  // One round of switching: each setting of each display on or off by a bit
  // of the round, so the settings change together in ever other mixes.
  template <class Display>
  static void SwitchSettings(std::span<const SettingCase<Display>> settings, int round,
                             std::initializer_list<Display*> displays) {
    int bit = 0;
    for (const SettingCase<Display>& setting : settings) {
      const bool on = (round >> (bit++ % 5)) % 2 == 1;
      for (Display* display : displays) setting.set(*display, on);
    }
  }

  // From all off, each setting a frame shows on, off and on again: the frame
  // `draw` brings about shows what was set last.
  template <class Display>
  static void ExpectNextFramesShow(std::span<const SettingCase<Display>> settings, Display& display,
                                   const std::function<void()>& draw) {
    for (const SettingCase<Display>& setting : settings) setting.set(display, false);
    for (const SettingCase<Display>& setting : settings) {
      if (!setting.shows) continue;
      for (bool on : {true, false, true}) {
        SCOPED_TRACE(std::string(setting.name) + (on ? " on" : " off"));
        setting.set(display, on);
        draw();
        Pump();
        EXPECT_TRUE(setting.shows(on));
      }
      setting.set(display, false);
      Pump();
    }
  }

  vcl::TForm* form_ = nullptr;
};

}  // namespace displaytest
