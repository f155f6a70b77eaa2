/*
 * Connects the outfit dialog's controls to up to three displays, a main spectrum, a background
 * spectrum and an oscilloscope, which are set from outside and cleared through free notification
 * when destroyed. Spin and colour changes go straight to the main spectrum, or to the background
 * spectrum, where colour changes and the kind also call the refresh callback so the installed
 * background picture is drawn again. The constructor looks up every control by name in the form
 * description and throws when one is missing. The skin group hands a checked package to the main
 * window's skin component and stores the choice in the settings key. The form's resource must be
 * registered before the dialog is built.
 */
#include "app/SpectrumOutfit.h"

#include <string_view>

#include "app/Settings.h"
#include "controls/MMColBtn.h"
#include "controls/MMLEDSpin.h"
#include "displays/MMOscope.h"
#include "displays/MMSpectrum.h"
#include "engine/MMUtils.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Resources.h"
#include "platform/registry/Registry.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtTimer.h"
#include "platform/vcl/ImageCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Streams.h"
#include "skin/SkinData.h"
#include "skin/WinSkinData.h"

namespace app {

// Cleared by the destructor only when it still points at the dialog being destroyed.
TfOutfitSpec* fOutfitSpec = nullptr;

namespace {

// Skin packages in the order of rg_skin's items: SkinFileName maps an item index to one entry, so
// the list and the group's items must stay aligned. An index of 14 or more gives an empty name and
// the click does nothing.
constexpr std::array<const char*, 14> kSkinFiles = {
    "mxskin11.SKN", "mxskin20.skn", "mxskin15.skn", "mxskin60.skn", "mxskin24.skn",
    "mxskin28.skn", "mxskin29.SKN", "mxskin30.skn", "mxskin35.skn", "mxskin40.skn",
    "mxskin47.skn", "mxskin56.skn", "mxskin59.skn", "mxskin67.skn"};

// Every setting of this dialog goes under kSettingsKey of the current user.
void WriteSetting(const std::string& name, const plat::Variant& value) {
  engine::RegWriteVariant(plat::HKEY_CURRENT_USER, kSettingsKey, name, value);
}

// A missing component and one of another class both end in EOutfitSpecError, so a broken
// description fails at construction instead of leaving a null control for a handler.
template <class T>
T* FindNamed(vcl::TComponent* form, const std::string& name) {
  auto* found = dynamic_cast<T*>(form->FindComponent(name));
  if (!found) throw EOutfitSpecError("The outfit dialog's description lacks " + name);
  return found;
}

}  // namespace

VCL_IMPLEMENT_CLASS(TfOutfitSpec, Method("FormShow", &TfOutfitSpec::FormShow),
                    Method("FormClose", &TfOutfitSpec::FormClose),
                    Method("Timer1Timer", &TfOutfitSpec::Timer1Timer),
                    Method("MMLEDSpin55Change", &TfOutfitSpec::MMLEDSpin55Change),
                    Method("MMLEDSpin1Change", &TfOutfitSpec::MMLEDSpin1Change),
                    Method("MMLEDSpin2Change", &TfOutfitSpec::MMLEDSpin2Change),
                    Method("MMLEDSpin3Change", &TfOutfitSpec::MMLEDSpin3Change),
                    Method("MMLEDSpin4Change", &TfOutfitSpec::MMLEDSpin4Change),
                    Method("MMLEDSpin5Change", &TfOutfitSpec::MMLEDSpin5Change),
                    Method("MMLEDSpin6Change", &TfOutfitSpec::MMLEDSpin6Change),
                    Method("MMLEDSpin7Change", &TfOutfitSpec::MMLEDSpin7Change),
                    Method("MMLEDSpin8Change", &TfOutfitSpec::MMLEDSpin8Change),
                    Method("MMLEDSpin9Change", &TfOutfitSpec::MMLEDSpin9Change),
                    Method("MMColorButton1Change", &TfOutfitSpec::MMColorButton1Change),
                    Method("MMColorButton2Change", &TfOutfitSpec::MMColorButton2Change),
                    Method("MMColorButton3Change", &TfOutfitSpec::MMColorButton3Change),
                    Method("MMColorButton4Change", &TfOutfitSpec::MMColorButton4Change),
                    Method("MMColorButton5Change", &TfOutfitSpec::MMColorButton5Change),
                    Method("MMColorButton6Change", &TfOutfitSpec::MMColorButton6Change),
                    Method("MMColorButton7Change", &TfOutfitSpec::MMColorButton7Change),
                    Method("MMColorButton8Change", &TfOutfitSpec::MMColorButton8Change),
                    Method("MMColorButton9Change", &TfOutfitSpec::MMColorButton9Change),
                    Method("MMColorButton10Change", &TfOutfitSpec::MMColorButton10Change),
                    Method("MMColorButton11Change", &TfOutfitSpec::MMColorButton11Change),
                    Method("RadioGroup1Click", &TfOutfitSpec::RadioGroup1Click),
                    Method("rg_skinClick", &TfOutfitSpec::rg_skinClick),
                    Method("Button1Click", &TfOutfitSpec::Button1Click),
                    Method("Button2Click", &TfOutfitSpec::Button2Click))

TfOutfitSpec::TfOutfitSpec(vcl::TComponent* owner) : TForm(owner) {
  // Runs before the lookups below, which find the components by name in the form.
  vcl::InitForm(this);
  using controls::TMMLEDSpin;
  MMLEDSpin55 = FindNamed<TMMLEDSpin>(this, "MMLEDSpin55");
  MMLEDSpin1 = FindNamed<TMMLEDSpin>(this, "MMLEDSpin1");
  MMLEDSpin2 = FindNamed<TMMLEDSpin>(this, "MMLEDSpin2");
  MMLEDSpin3 = FindNamed<TMMLEDSpin>(this, "MMLEDSpin3");
  MMLEDSpin4 = FindNamed<TMMLEDSpin>(this, "MMLEDSpin4");
  MMLEDSpin5 = FindNamed<TMMLEDSpin>(this, "MMLEDSpin5");
  MMLEDSpin6 = FindNamed<TMMLEDSpin>(this, "MMLEDSpin6");
  MMLEDSpin7 = FindNamed<TMMLEDSpin>(this, "MMLEDSpin7");
  MMLEDSpin8 = FindNamed<TMMLEDSpin>(this, "MMLEDSpin8");
  MMLEDSpin9 = FindNamed<TMMLEDSpin>(this, "MMLEDSpin9");
  // Slot 0 is left unset: slot i holds "MMColorButton<i>", and the handlers read slots 1 to 11.
  for (size_t i = 1; i < MMColorButton.size(); ++i)
    MMColorButton[i] = FindNamed<controls::TMMColorButton>(this, "MMColorButton" + std::to_string(i));
  RadioGroup1 = FindNamed<vcl::TRadioGroup>(this, "RadioGroup1");
  Button1 = FindNamed<vcl::TButton>(this, "Button1");
  Button2 = FindNamed<vcl::TButton>(this, "Button2");
  rg_skin = FindNamed<vcl::TRadioGroup>(this, "rg_skin");
  Timer1 = FindNamed<vcl::TTimer>(this, "Timer1");
  // The last usable skin, put back when a chosen skin file is refused.
  skin_index_ = rg_skin->ItemIndex();
  // Refresh stays disabled until SetRefreshBackground hands over a callback.
  Button1->SetEnabled(false);
}

TfOutfitSpec::~TfOutfitSpec() {
  if (fOutfitSpec == this) fOutfitSpec = nullptr;
}

std::string TfOutfitSpec::SkinFileName(int index) {
  if (index < 0 || index >= static_cast<int>(kSkinFiles.size())) return {};
  return std::string("skins\\") + kSkinFiles[static_cast<size_t>(index)];
}

// Asks for free notification so that Notification can null the slot when the spectrum is
// destroyed. Setting the same spectrum again does nothing, and null just clears the slot.
void TfOutfitSpec::Link(displays::TMMSpectrum*& slot, displays::TMMSpectrum* spectrum) {
  if (slot == spectrum) return;
  slot = spectrum;
  if (slot) slot->FreeNotification(this);
}

void TfOutfitSpec::SetMainSpectrum(displays::TMMSpectrum* spectrum) { Link(main_, spectrum); }

void TfOutfitSpec::SetBackgroundSpectrum(displays::TMMSpectrum* spectrum) { Link(background_, spectrum); }

void TfOutfitSpec::SetOscope(displays::TMMOscope* oscope) {
  if (oscope_ == oscope) return;
  oscope_ = oscope;
  if (oscope_) oscope_->FreeNotification(this);
}

void TfOutfitSpec::SetRefreshBackground(std::function<void()> refresh) {
  refresh_background_ = std::move(refresh);
  // An empty function disables Refresh again.
  Button1->SetEnabled(static_cast<bool>(refresh_background_));
}

// Each display pointer is cleared on removal, so the null checks in the handlers skip a display
// that is gone.
void TfOutfitSpec::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  TForm::Notification(component, operation);
  if (operation != vcl::opRemove) return;
  if (component == main_) main_ = nullptr;
  if (component == background_) background_ = nullptr;
  if (component == oscope_) oscope_ = nullptr;
}

void TfOutfitSpec::RefreshBackground() {
  if (refresh_background_) refresh_background_();
}

// ---- shown, closed, the first tick ------------------------------------------------------------

void TfOutfitSpec::FormShow(vcl::TObject*) { Timer1->SetEnabled(true); }

// The kind is written again on close, as RadioGroup1Click does on each change.
void TfOutfitSpec::FormClose(vcl::TObject*, vcl::TCloseAction&) {
  WriteSetting("Lines/Bars", static_cast<int32_t>(RadioGroup1->ItemIndex()));
}

// One tick only: FormShow enables the timer, and the first tick paints all ten spin panels black
// and turns it off.
void TfOutfitSpec::Timer1Timer(vcl::TObject*) {
  for (controls::TMMLEDSpin* spin : {MMLEDSpin55, MMLEDSpin1, MMLEDSpin2, MMLEDSpin3, MMLEDSpin4, MMLEDSpin5,
                                     MMLEDSpin6, MMLEDSpin7, MMLEDSpin8, MMLEDSpin9})
    spin->SetPanelColor(vcl::clBlack);
  Timer1->SetEnabled(false);
}

// ---- main spectrum ------------------------------------------------------------------------------

void TfOutfitSpec::MMLEDSpin55Change(vcl::TObject*) {
  // The spin numbers do not follow the settings: 55 sets Point1, 1 Point2, 4 Space, 3 SpotHeight
  // and 2 SpotSpace.
  if (main_) main_->SetPoint1(MMLEDSpin55->Value());
}
void TfOutfitSpec::MMLEDSpin1Change(vcl::TObject*) {
  if (main_) main_->SetPoint2(MMLEDSpin1->Value());
}
void TfOutfitSpec::MMLEDSpin4Change(vcl::TObject*) {
  if (main_) main_->SetSpace(MMLEDSpin4->Value());
}
void TfOutfitSpec::MMLEDSpin3Change(vcl::TObject*) {
  if (main_) main_->SetSpotHeight(MMLEDSpin3->Value());
}
void TfOutfitSpec::MMLEDSpin2Change(vcl::TObject*) {
  if (main_) main_->SetSpotSpace(MMLEDSpin2->Value());
}

// The oscilloscope's foreground follows the first bar colour, even when no main spectrum is set.
void TfOutfitSpec::MMColorButton1Change(vcl::TObject*) {
  const vcl::TColor color = MMColorButton[1]->Value();
  if (main_) main_->SetBar1Color(color);
  if (oscope_) oscope_->SetForegroundColor(color);
}
void TfOutfitSpec::MMColorButton2Change(vcl::TObject*) {
  if (main_) main_->SetBar2Color(MMColorButton[2]->Value());
}
void TfOutfitSpec::MMColorButton3Change(vcl::TObject*) {
  if (main_) main_->SetBar3Color(MMColorButton[3]->Value());
}
void TfOutfitSpec::MMColorButton4Change(vcl::TObject*) {
  if (main_) main_->SetGridColor(MMColorButton[4]->Value());
}
// One button sets scale lines and scale text alike.
void TfOutfitSpec::MMColorButton5Change(vcl::TObject*) {
  if (!main_) return;
  main_->SetScaleLineColor(MMColorButton[5]->Value());
  main_->SetScaleTextColor(MMColorButton[5]->Value());
}
void TfOutfitSpec::MMColorButton11Change(vcl::TObject*) {
  if (main_) main_->SetColor(MMColorButton[11]->Value());
}

// ---- background spectrum ------------------------------------------------------------------------

void TfOutfitSpec::MMLEDSpin5Change(vcl::TObject*) {
  // The background spins follow the same pattern: 5 Point1, 6 Point2, 9 Space, 8 SpotHeight, 7
  // SpotSpace. Unlike the background colours they call no refresh, so the installed picture shows
  // them only after the next refresh.
  if (background_) background_->SetPoint1(MMLEDSpin5->Value());
}
void TfOutfitSpec::MMLEDSpin6Change(vcl::TObject*) {
  if (background_) background_->SetPoint2(MMLEDSpin6->Value());
}
void TfOutfitSpec::MMLEDSpin9Change(vcl::TObject*) {
  if (background_) background_->SetSpace(MMLEDSpin9->Value());
}
void TfOutfitSpec::MMLEDSpin8Change(vcl::TObject*) {
  if (background_) background_->SetSpotHeight(MMLEDSpin8->Value());
}
void TfOutfitSpec::MMLEDSpin7Change(vcl::TObject*) {
  if (background_) background_->SetSpotSpace(MMLEDSpin7->Value());
}

// The bar colour and its inactive colour get one value. Index 1 and 2 pick their own bars, and any
// other index picks the third.
void TfOutfitSpec::SetBackgroundBarColor(int index, vcl::TColor color) {
  if (background_) {
    switch (index) {
      case 1:
        background_->SetBar1Color(color);
        background_->SetInactive1Color(color);
        break;
      case 2:
        background_->SetBar2Color(color);
        background_->SetInactive2Color(color);
        break;
      default:
        background_->SetBar3Color(color);
        background_->SetInactive3Color(color);
        break;
    }
  }
  // Runs whether or not background_ is set.
  RefreshBackground();
}

void TfOutfitSpec::MMColorButton6Change(vcl::TObject*) {
  SetBackgroundBarColor(1, MMColorButton[6]->Value());
}
void TfOutfitSpec::MMColorButton7Change(vcl::TObject*) {
  SetBackgroundBarColor(2, MMColorButton[7]->Value());
}
void TfOutfitSpec::MMColorButton8Change(vcl::TObject*) {
  SetBackgroundBarColor(3, MMColorButton[8]->Value());
}
void TfOutfitSpec::MMColorButton9Change(vcl::TObject*) {
  if (background_) background_->SetGridColor(MMColorButton[9]->Value());
  RefreshBackground();
}
void TfOutfitSpec::MMColorButton10Change(vcl::TObject*) {
  if (background_) {
    background_->SetScaleLineColor(MMColorButton[10]->Value());
    background_->SetScaleTextColor(MMColorButton[10]->Value());
  }
  RefreshBackground();
}

// Stored before the refresh, so a render that reads "Lines/Bars" sees the new choice.
void TfOutfitSpec::RadioGroup1Click(vcl::TObject*) {
  WriteSetting("Lines/Bars", static_cast<int32_t>(RadioGroup1->ItemIndex()));
  RefreshBackground();
}

void TfOutfitSpec::Button1Click(vcl::TObject*) { RefreshBackground(); }

// ---- skins --------------------------------------------------------------------------------------

void TfOutfitSpec::rg_skinClick(vcl::TObject*) {
  // Setting ItemIndex back below may call this handler again; the flag makes that inner call
  // return at once.
  if (restoring_skin_index_) return;
  const int index = rg_skin->ItemIndex();
  const std::string file = SkinFileName(index);
  if (file.empty()) return;
  // Strips the "skins\" prefix that SkinFileName adds: index 0 gives "skins\mxskin11.SKN" and the
  // name "mxskin11.SKN".
  const std::string name = file.substr(file.find('\\') + 1);
  // A set skin_folder_ replaces the program's skins folder. It must end in a separator, since the
  // name is appended directly.
  const std::string path =
      (skin_folder_.empty() ? plat::GetProgramFolder() + "skins\\" : skin_folder_) + name;
  std::string problem;
  // A file that fails the check never reaches the skin component.
  if (!skin::SkinFileUsable(path, &problem)) {
    // The skin component would drop the skin in use and take none.
    restoring_skin_index_ = true;
    rg_skin->SetItemIndex(skin_index_);
    restoring_skin_index_ = false;
    vcl::ShowMessage("The skin file \"" + plat::ResolvePath(path) + "\" " + problem +
                     "; the skin stays as it was.");
    return;
  }
  // skin_file_ and skin_index_ change only after the check, so Button2 saves the last usable skin.
  skin_file_ = path;
  skin_index_ = index;
  vcl::TCustomForm* main = vcl::ApplicationMainForm();
  // The main window's skin component loads the package and repaints every
  // skinned window in it.
  if (auto* skin_data = main ? dynamic_cast<skin::TSkinData*>(main->FindComponent("SkinData1")) : nullptr) {
    skin_data->SetSkinFile(skin_file_);
  }
  // The name without its folder is stored as "skin 1". The form colour comes from the main window
  // when there is one, else from this dialog.
  WriteSetting("skin 1", name);
  WriteSetting("skin_form", static_cast<int32_t>(main ? main->Color() : Color()));
}

// The full path is stored under "skin" only when the user confirms; a choice alone writes just
// "skin 1".
void TfOutfitSpec::Button2Click(vcl::TObject*) {
  WriteSetting("skin", skin_file_);
  Close();
}

// ---- registration -------------------------------------------------------------------------------

void RegisterOutfitSpecForm() {
  // The classes named in the form description must be registered before the description is read.
  vcl::RegisterClasses({vcl::TTimer::StaticClass(), vcl::TLabel::StaticClass(), vcl::TGroupBox::StaticClass(),
                        vcl::TRadioGroup::StaticClass(), vcl::TButton::StaticClass(),
                        TfOutfitSpec::StaticClass()});
  const char* name = "TfOutfitSpec";
  // The description lives in an RCDATA resource named after the class; a missing resource throws.
  plat::HRSRC res = plat::FindResourceA(nullptr, name, plat::RT_RCDATA);
  if (!res) throw EOutfitSpecError(std::string("Resource ") + name + " not found");
  const auto* data = static_cast<const char*>(plat::LockResource(plat::LoadResource(nullptr, res)));
  // The length comes from SizeofResource, so the data need not end in a zero byte.
  vcl::RegisterFormResource(name, std::string(data, plat::SizeofResource(nullptr, res)));
}

}  // namespace app
