#pragma once
// A case that needs what this machine lacks (a tool, a right, a display)
// cannot judge, so it fails. QUELLIX_ALLOW_SKIP, a comma-separated list of
// the names below, lets such a case skip instead on a machine known to lack
// them; scripts/test lists every skip:
//   mount    a small file system of the test's own (tests/support/SmallVolume.h)
//   display  an X display the tests can draw on and read back
//   xvfb     Xvfb, for the tests that start their own screens
//   openbox  the window manager the desktop tests run under
//   xfwm4    the second window manager they run under (with dbus-run-session)
//   poppler  pdftoppm and pdfinfo, which read the printed pages back
//   sox      sox, which makes the coded files other tools write
//   sound    an SDL audio driver (the dummy or the disk one)
//   soundserver  PulseAudio and PipeWire (with pipewire-pulse and wireplumber),
//            started privately by the tests
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testsupport {

inline bool SkipAllowed(const std::string& what) {
  const char* allowed = std::getenv("QUELLIX_ALLOW_SKIP");
  if (allowed == nullptr) return false;
  return ("," + std::string(allowed) + ",").find("," + what + ",") != std::string::npos;
}

}  // namespace testsupport

// Ends the case unless `have` holds: a skip where QUELLIX_ALLOW_SKIP names
// `what` (a string literal from the list above), a failure otherwise.
#define QUELLIX_NEEDS(what, have, why)                                           \
  do {                                                                           \
    if (!(have)) {                                                               \
      if (::testsupport::SkipAllowed(what))                                      \
        GTEST_SKIP() << "allowed by QUELLIX_ALLOW_SKIP=" what ": " << why;       \
      FAIL() << why << " (QUELLIX_ALLOW_SKIP=" what " would let the case skip)"; \
    }                                                                            \
  } while (false)
