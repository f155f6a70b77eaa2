// The main window's side of the Leq measurement: the menu item that opens the
// Leq window and the step of every refresh pass of the second connector that
// collects one level from the main meters, corrected by the peak frequency of
// this very pass.
#include <cmath>
#include <span>

#include "app/LeqWindow.h"
#include "app/MainForm.h"

namespace app {

void TFrmMain::LEQcalculator1Click(vcl::TObject*) {
  leq_.SetActive(true);
  if (fSetting) fSetting->Show();
}

void TFrmMain::LeqStep(int32_t passes) {
  if (!leq_.Active()) {
    leq_.CountPasses(passes);
    return;
  }
  // The passes of a frame see the same meters and the same bins: the level
  // and the peak are read once for them.
  int bin = 0;
  int value = 0;
  MMPeakDetect1->ReadPeakValues([&](std::span<const int32_t> bins) { FindPeak(bins, bin, value); });
  const int peak_frequency =
      static_cast<int>(std::trunc(static_cast<double>(MMPeakDetect1->BinWidth()) * bin));
  if (leq_.AddPasses(MMLevel1->LastLevel(), MMLevel2->LastLevel(), peak_frequency, passes) && fSetting)
    fSetting->ShowLeqNow(leq_.Now());
}

}  // namespace app
