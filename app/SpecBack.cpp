/*
 * Renders saved spectrum files on a second spectrum display, SpeckBack, shaped like the main
 * window's MMSpectrum1, and captures the form's image as a bitmap. The spectrum and compare
 * backgrounds copy the main display's settings, fit SpeckBack to the plot area, load the file, and
 * install the image as the main display's background. ComposePairBackground draws two files over
 * each other and saves the result as analyzer.bmp. RenderBackgroundForExport sets SpeckBack up
 * like the main display, scales included, for an export picture. Most methods dereference FrmMain.
 * LoadFile also sets the load dialog's name, the main window's FrozenFileName and the process's
 * current directory.
 */
#include "app/SpecBack.h"

#include <array>

#include "app/Exports.h"
#include "app/MainForm.h"
#include "app/Projects.h"
#include "app/Settings.h"
#include "app/SpectrumOutfit.h"
#include "controls/MMColBtn.h"
#include "displays/MMSpectrum.h"
#include "platform/kernel/Files.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"

namespace app {

TfSpecBack* fSpecBack = nullptr;

namespace {

// These 33 values fill frequency-label indices 0..32, and their count also bounds the label loops
// below.
constexpr std::array<int32_t, 33> kRendererLabels = {
    20,   25,   31,   40,   50,   63,   80,   100,  125,  160,  200,   250,   315,   400,   500,   630,  800,
    1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000, 22050, 24000};
// The scale text of composed and exported pictures.
constexpr vcl::TColor kPictureTextColor = 15793151;

void SetBarColors(displays::TMMSpectrum* s, vcl::TColor c1, vcl::TColor c2, vcl::TColor c3) {
  s->SetBar1Color(c1);
  s->SetBar2Color(c2);
  s->SetBar3Color(c3);
}

void UseBackground(displays::TMMSpectrum* s, vcl::TBitmap* picture) {
  // A null picture only switches the background off and leaves the old DIB property set.
  if (picture) vcl::SetObjectProp(s, "BackGroundDIB", picture);
  vcl::SetOrdProp(s, "UseBackGroundDIB", picture ? 1 : 0);
}

void RemoveBackground(displays::TMMSpectrum* s) {
  vcl::TBitmap none;
  // An empty bitmap replaces the old picture before use is switched off.
  vcl::SetObjectProp(s, "BackGroundDIB", &none);
  vcl::SetOrdProp(s, "UseBackGroundDIB", 0);
}

}  // namespace

std::string AnalyzerPictureFile() { return UserDataFolder() + "analyzer.bmp"; }

TfSpecBack::TfSpecBack(vcl::TComponent* owner) : vcl::TForm(owner) { InitAppForm(this, fSpecBack); }

TfSpecBack::~TfSpecBack() {
  if (fSpecBack == this) fSpecBack = nullptr;
}

void TfSpecBack::Loaded() {
  vcl::TForm::Loaded();
  SpeckBack = dynamic_cast<displays::TMMSpectrum*>(FindComponent("SpeckBack"));
  // dynamic_cast gives null both when the component is missing and when it is of another type, so
  // this throw covers both cases.
  if (!SpeckBack) throw EAppFormError("The description of TfSpecBack lacks SpeckBack");
}

void TfSpecBack::FormCreate(vcl::TObject*) {
  // FormCreate can run before the main window exists; SpeckBack then keeps its own bounds and
  // points.
  if (FrmMain) {
    const displays::TMMSpectrum* main = FrmMain->MMSpectrum1;
    SpeckBack->SetBounds(0, 0, main->Width(), main->Height());
    SpeckBack->SetPoint1(main->Point1());
    SpeckBack->SetPoint2(main->Point2());
  }
  SpeckBack->SetEnabled(true);
  SpeckBack->SetCustomFreqLabels(true);
  for (size_t i = 0; i < kRendererLabels.size(); ++i)
    SpeckBack->SetFreqLabel(static_cast<int>(i), kRendererLabels[i]);
}

void TfSpecBack::CopySettings(bool scales) {
  const displays::TMMSpectrum* main = FrmMain->MMSpectrum1;
  SetClientWidth(main->Width());
  SetClientHeight(main->Height());
  SpeckBack->SetBounds(0, 0, main->Width(), main->Height());
  SpeckBack->SetLogAmp(main->LogAmp());
  SpeckBack->SetFFTLength(main->FFTLength());
  SpeckBack->SetLogFreq(main->LogFreq());
  SpeckBack->SetSpotSpace(main->SpotSpace());
  SpeckBack->SetGain(main->Gain());
  SpeckBack->SetDecayMode(main->DecayMode());
  SpeckBack->SetWindow(main->Window());
  SpeckBack->SetSampleRate(main->SampleRate());
  // Unlit segments only where the screen shows them.
  SpeckBack->SetDrawInactive(main->DrawInactive());
  // When scales is false, everything is copied except the vertical and frequency scales.
  if (!scales) return;
  SpeckBack->SetVerticalScale(main->VerticalScale());
  SpeckBack->SetFrequencyScale(main->FrequencyScale());
}

void TfSpecBack::CopyFrequencyLabels() {
  const displays::TMMSpectrum* main = FrmMain->MMSpectrum1;
  // The bands of the fractional-octave modes stand evenly spaced: only the
  // main spectrum's own labels name their frequencies.
  SpeckBack->SetCustomFreqLabels(main->CustomFreqLabels());
  for (size_t i = 0; i < kRendererLabels.size(); ++i)
    SpeckBack->SetFreqLabel(static_cast<int>(i), main->FreqLabel(static_cast<int>(i)));
}

void TfSpecBack::NoLabelsNoPeak() {
  SpeckBack->SetCustomFreqLabels(false);
  SpeckBack->SetExternPeakFreq(false);
  SpeckBack->SetDisplayPeak(false);
}

void TfSpecBack::LoadFile(const std::string& file_name) {
  const std::string folder = PeakDataFolder();
  // The process-wide current directory becomes the peak-data folder, so a relative file_name is
  // read from there.
  plat::SetCurrentDirectoryA(folder.c_str());
  FrmMain->LoadDialog1->SetFileName(file_name);
  FrmMain->FrozenFileName = file_name;
  SpeckBack->LoadFromFile(file_name);
}

std::unique_ptr<vcl::TBitmap> TfSpecBack::WindowImage() { return GetFormImage(); }

void TfSpecBack::Install() {
  // The picture is the form's whole client area, which FitToMainPlot has sized to the main plot.
  std::unique_ptr<vcl::TBitmap> picture = WindowImage();
  UseBackground(FrmMain->MMSpectrum1, picture.get());
}

void TfSpecBack::BackgroundOff() { RemoveBackground(SpeckBack); }

void TfSpecBack::FitToMainPlot() {
  const displays::TMMSpectrum* main = FrmMain->MMSpectrum1;
  // An export may have left them on.
  SpeckBack->SetDrawGrid(false);
  SpeckBack->SetDrawAmpScale(false);
  SpeckBack->SetDrawFreqScale(false);
  // The bevel lies outside the window's image, so the image is the plot alone.
  const int bevel = SpeckBack->BevelExtent();
  SetClientWidth(main->DrawWidth());
  SetClientHeight(main->DrawHeight());
  SpeckBack->SetBounds(-bevel, -bevel, main->DrawWidth() + 2 * bevel, main->DrawHeight() + 2 * bevel);
}

void TfSpecBack::PrepareBackground() {
  const int lines_or_bars =
      ReadInteger("Lines/Bars", fOutfitSpec ? fOutfitSpec->RadioGroup1->ItemIndex() : 0);
  SpeckBack->SetKind(lines_or_bars == 0 ? displays::skLines : displays::skBars);
  // The order matters: CopySettings sizes SpeckBack to the whole main display, and FitToMainPlot
  // then cuts it to the plot. The reverse order would leave the full size.
  CopySettings(true);
  FitToMainPlot();
  NoLabelsNoPeak();
  const displays::TMMSpectrum* main = FrmMain->MMSpectrum1;
  SpeckBack->SetScaleLineColor(main->ScaleLineColor());
  SpeckBack->SetGridColor(main->GridColor());
  SpeckBack->SetScaleTextColor(main->ScaleTextColor());
}

void TfSpecBack::LoadSpectrumBackground(const std::string& file_name) {
  PrepareBackground();
  // Without the outfit dialog, SpeckBack keeps whatever bar colours it last had.
  if (fOutfitSpec)
    SetBarColors(SpeckBack, fOutfitSpec->MMColorButton[6]->Value(), fOutfitSpec->MMColorButton[7]->Value(),
                 fOutfitSpec->MMColorButton[8]->Value());
  LoadFile(file_name);
  Install();
}

void TfSpecBack::LoadCompareBackground(const std::string& file_name) {
  // Old backgrounds come off both displays first, so the new picture holds only the compared
  // curve.
  BackgroundOff();
  FrmMain->SpectrumBackgroundOff();
  const displays::TMMSpectrum* main = FrmMain->MMSpectrum1;
  NoLabelsNoPeak();
  SpeckBack->SetKind(displays::skLines);
  // Both curves on the main spectrum's scales, in its plot.
  CopySettings(true);
  FitToMainPlot();
  SetBarColors(SpeckBack, main->Bar1Color(), main->Bar2Color(), main->Bar3Color());
  LoadFile(file_name);
  Install();
}

bool TfSpecBack::ComposePairBackground(const std::string& first_file, const std::string& second_file,
                                       std::string* why) {
  const displays::TMMSpectrum* main = FrmMain->MMSpectrum1;
  SpeckBack->SetKind(displays::skLines);
  CopySettings(true);
  NoLabelsNoPeak();
  SpeckBack->SetScaleLineColor(main->ScaleLineColor());
  SpeckBack->SetGridColor(main->GridColor());
  SpeckBack->SetScaleTextColor(kPictureTextColor);
  // Both curves in the colours of slots 1 and 2, whichever pair is drawn.
  const vcl::TColor first = FrmMain->cb_F1->Value();
  const vcl::TColor second = FrmMain->cb_F2->Value();
  SetBarColors(SpeckBack, first, first, first);
  // The first pass draws the first file with no grid or scales. Its image becomes SpeckBack's own
  // background, and the second file, drawn with the main display's grid and scales, lands on top
  // of it.
  SpeckBack->SetDrawGrid(false);
  SpeckBack->SetDrawAmpScale(false);
  SpeckBack->SetDrawFreqScale(false);
  SpeckBack->LoadFromFile(first_file);
  {
    // The captured bitmap belongs to this block and is released once it has been handed on.
    std::unique_ptr<vcl::TBitmap> under = WindowImage();
    UseBackground(SpeckBack, under.get());
  }
  SetBarColors(SpeckBack, second, second, second);
  SpeckBack->SetDrawGrid(main->DrawGrid());
  SpeckBack->SetDrawAmpScale(main->DrawAmpScale());
  SpeckBack->SetDrawFreqScale(main->DrawFreqScale());
  CopyFrequencyLabels();
  SpeckBack->LoadFromFile(second_file);
  bool written = true;
  // A failed save is caught so that the cleanup below still runs; why, when given, receives the
  // message.
  try {
    SaveGraphicFile(*WindowImage(), AnalyzerPictureFile());
  } catch (const vcl::Exception& e) {
    written = false;
    if (why) *why = e.Message();
  }
  // SpeckBack is left with no background and no grid or scales, as the other backgrounds expect.
  BackgroundOff();
  SpeckBack->SetDrawGrid(false);
  SpeckBack->SetDrawAmpScale(false);
  SpeckBack->SetDrawFreqScale(false);
  return written;
}

void TfSpecBack::RenderBackgroundForExport(const std::string& file_name) {
  const displays::TMMSpectrum* main = FrmMain->MMSpectrum1;
  SpeckBack->SetKind(main->Kind());
  CopySettings(true);
  SpeckBack->SetScaleLineColor(main->ScaleLineColor());
  SpeckBack->SetGridColor(main->GridColor());
  SpeckBack->SetScaleTextColor(kPictureTextColor);
  SpeckBack->SetDrawAmpScale(main->DrawAmpScale());
  SpeckBack->SetDrawFreqScale(main->DrawFreqScale());
  SpeckBack->SetDrawGrid(main->DrawGrid());
  NoLabelsNoPeak();
  SpeckBack->SetNumPeaks(main->NumPeaks());
  CopyFrequencyLabels();
  SetBarColors(SpeckBack, main->Bar1Color(), main->Bar2Color(), main->Bar3Color());
  LoadFile(file_name);
  // The loaded curve stays, but any background an earlier compose left on SpeckBack is removed.
  BackgroundOff();
}

void TfSpecBack::RefreshSpectrumBackground() {
  // The bar colours stay: the outfit dialog's colour buttons set them before they call.
  PrepareBackground();
  const std::string folder = PeakDataFolder();
  plat::SetCurrentDirectoryA(folder.c_str());
  // Unlike LoadFile, this reuses the load dialog's last name and leaves FrozenFileName unchanged.
  SpeckBack->LoadFromFile(FrmMain->LoadDialog1->FileName());
  Install();
}

}  // namespace app

using app::TfSpecBack;
// FormCreate is registered by name so that the form description can bind it.
VCL_IMPLEMENT_CLASS(TfSpecBack, Method("FormCreate", &TfSpecBack::FormCreate))
