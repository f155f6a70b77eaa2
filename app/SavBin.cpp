/*
 * Holds the four frozen-spectrum slots, each showing its file's name on an LED label. A slot's
 * load button asks the main window for a value file. The chosen name goes onto the slot's label,
 * into the main window's BinSlotFiles entry, and becomes the main window's FrozenFileName. The
 * global FrmSavBin points at the live form and is cleared when that form is destroyed.
 */
#include "app/SavBin.h"

#include "app/MainForm.h"
#include "app/Projects.h"
#include "controls/MMLEDLbl.h"
#include "platform/vcl/Dialogs.h"

namespace app {

TFrmSavBin* FrmSavBin = nullptr;

std::string SlotCaption(const std::string& file_name) {
  // For example, "/data/Bass.sav" shows as "BASS.SAV".
  return file_name.empty() ? "DEFAULT" : vcl::UpperCase(vcl::ExtractFileName(file_name));
}

TFrmSavBin::TFrmSavBin(vcl::TComponent* owner) : vcl::TForm(owner) { InitAppForm(this, FrmSavBin); }

TFrmSavBin::~TFrmSavBin() {
  // The pointer is cleared only when it still names this form, so a newer instance is left alone.
  if (FrmSavBin == this) FrmSavBin = nullptr;
}

void TFrmSavBin::Loaded() {
  vcl::TForm::Loaded();
  // The order of the names sets the order of the slots: index 0 is slot 1.
  const char* names[] = {"MMLEDLABEL11", "MMLEDLABEL21", "MMLEDLABEL31", "MMLEDLABEL41"};
  for (size_t i = 0; i < SlotLabels.size(); ++i)
    SlotLabels[i] = RequireComponent<controls::TMMLEDLABEL>(this, names[i]);
}

void TFrmSavBin::ShowSlotFile(int slot, const std::string& file_name) {
  // Slot 1..4 maps to index 0..3; at() throws std::out_of_range for any other slot number.
  SlotLabels.at(static_cast<size_t>(slot - 1))->SetCaption(SlotCaption(file_name));
}

void TFrmSavBin::LoadSlot(int slot) {
  // A slot takes a value file.
  if (!FrmMain->AskSpectrumValueFile()) return;
  vcl::TOpenDialog* dialog = FrmMain->LoadDialog1;
  ShowSlotFile(slot, dialog->FileName());
  FrmMain->BinSlotFiles.at(static_cast<size_t>(slot - 1)) = dialog->FileName();
  FrmMain->FrozenFileName = dialog->FileName();
}

// Buttons 7, 9, 11 and 13 serve slots 1 to 4.
void TFrmSavBin::SpeedButton7Click(vcl::TObject*) { LoadSlot(1); }
void TFrmSavBin::SpeedButton9Click(vcl::TObject*) { LoadSlot(2); }
void TFrmSavBin::SpeedButton11Click(vcl::TObject*) { LoadSlot(3); }
void TFrmSavBin::SpeedButton13Click(vcl::TObject*) { LoadSlot(4); }

}  // namespace app

using app::TFrmSavBin;
VCL_IMPLEMENT_CLASS(TFrmSavBin, Method("SpeedButton7Click", &TFrmSavBin::SpeedButton7Click),
                    Method("SpeedButton9Click", &TFrmSavBin::SpeedButton9Click),
                    Method("SpeedButton11Click", &TFrmSavBin::SpeedButton11Click),
                    Method("SpeedButton13Click", &TFrmSavBin::SpeedButton13Click))
