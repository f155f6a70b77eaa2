/*
 * Runs the input, output and multi-pair device dialogs and stores their devices in the settings,
 * finding each stored device again among the platform's current list by identity, or by name when
 * no identity is stored. TStoredDevices reads and writes the id, name and identity keys, and
 * records in absent_ each device the mapper stood in for, so that a later write of the mapper puts
 * that device's values back instead of replacing them. TDeviceList fills a combo with the mapper,
 * the listed devices and a kept device that is not present, and maps the combo's item index back
 * to a device. TDeviceChoice pairs one such list with the delivery-mode buttons for the input and
 * output forms, which read the engine objects when shown and rebuild the list on WM_DEVICECHANGE
 * while visible.
 */
#include "app/DeviceDialogs.h"

#include <utility>

#include "app/MainForm.h"
#include "app/Settings.h"
#include "engine/MMWavIn.h"
#include "engine/MMWavOut.h"
#include "files/MMWRec.h"
#include "platform/mm/WaveDevices.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace app {

// Each is cleared by its form's destructor, and only while it still points to that form.
TfDrvIn* fDrvIn = nullptr;
TfDrvOut* fDrvOut = nullptr;
Tfmulti* fmulti = nullptr;

using plat::wavedev::WaveDeviceEntry;

std::vector<WaveDeviceEntry> WaveDevices(bool input) {
  return input ? plat::wavedev::WaveInDeviceEntries() : plat::wavedev::WaveOutDeviceEntries();
}

engine::TMMDeviceId FindStoredDevice(int id, const std::string& name, const std::string& identity,
                                     const std::vector<WaveDeviceEntry>& devices) {
  if (id == engine::MapperId) return engine::MapperId;
  const int count = static_cast<int>(devices.size());
  const bool in_list = id >= 0 && id < count;
  // A stored identity decides alone: a device with the same name but another identity is never
  // taken. The stored id is tried first so an unchanged place is kept. Example: id 2, identity
  // "X", list identities A, X, B: slot 2 holds B, so the loop returns 1.
  if (!identity.empty()) {
    if (in_list && devices[static_cast<size_t>(id)].identity == identity) return id;
    for (int i = 0; i < count; ++i)
      if (devices[static_cast<size_t>(i)].identity == identity) return i;
    return engine::InvalidId;
  }
  // A store with neither identity nor name keeps the id only while it is a place in the list; id 5
  // in a list of three gives InvalidId.
  if (name.empty()) return in_list ? id : engine::InvalidId;
  if (in_list && devices[static_cast<size_t>(id)].name == name) return id;
  for (int i = 0; i < count; ++i)
    if (devices[static_cast<size_t>(i)].name == name) return i;
  return engine::InvalidId;
}

// "Name" is searched for before "name", and substr(at + 4) skips the four letters of either.
// "RecName in" gives "RecIdentity in"; a key with neither word, such as "x", gives "x identity".
std::string IdentityKey(const std::string& name_key) {
  for (const auto& [word, identity] : {std::pair{"Name", "Identity"}, std::pair{"name", "identity"}})
    if (const size_t at = name_key.find(word); at != std::string::npos)
      return name_key.substr(0, at) + identity + name_key.substr(at + 4);
  return name_key + " identity";
}

namespace {

// The device of an entry of the table, as a choice.
engine::TMMChosenDevice EntryDevice(const std::vector<WaveDeviceEntry>& devices, engine::TMMDeviceId id) {
  // Precondition: id is a place in `devices`; neither the mapper nor InvalidId may reach here.
  const WaveDeviceEntry& entry = devices[static_cast<size_t>(id)];
  return {id, entry.identity, entry.name};
}

}  // namespace

engine::TMMChosenDevice TStoredDevices::Read(const std::string& id_key, const std::string& name_key,
                                             int current, bool input, const char* what) {
  const int id = ReadInteger(id_key, current);
  const std::string name = ReadString(name_key, "");
  const std::string identity = ReadString(IdentityKey(name_key), "");
  const std::vector<WaveDeviceEntry> devices = WaveDevices(input);
  const engine::TMMDeviceId found = FindStoredDevice(id, name, identity, devices);
  if (found != engine::InvalidId) {
    // A device found clears any absent record under this key, so a later write of the mapper
    // stores the mapper, not an old device.
    absent_.erase(id_key);
    return found == engine::MapperId ? engine::TMMChosenDevice{} : EntryDevice(devices, found);
  }
  // Kept so that Write puts these values back when the mapper is written under this key.
  absent_[id_key] = Stored{id, name, identity};
  // Start-up reads the values twice, and the recorder's under two keys: named once.
  if (what &&
      told_.insert(std::string(what) + '\n' + std::to_string(id) + '\n' + name + '\n' + identity).second) {
    std::string stored = std::to_string(id);
    if (!name.empty()) stored += " (\"" + name + "\")";
    vcl::ShowMessage(std::string("The stored ") + what + " device " + stored +
                     " is not present; the default device is used.");
  }
  return {};
}

void TStoredDevices::Write(const std::string& id_key, const std::string& name_key,
                           const engine::TMMChosenDevice& device, bool input) {
  const std::string identity_key = IdentityKey(name_key);
  // Only the mapper, with no identity, can bring back an absent record; any other choice erases it
  // just below.
  if (device.id == engine::MapperId && device.identity.empty()) {
    if (auto kept = absent_.find(id_key); kept != absent_.end()) {
      WriteInteger(id_key, kept->second.id);
      WriteString(name_key, kept->second.name);
      if (!kept->second.identity.empty()) WriteString(identity_key, kept->second.identity);
      return;
    }
  }
  absent_.erase(id_key);
  if (!device.identity.empty()) {
    const std::vector<WaveDeviceEntry> devices = WaveDevices(input);
    // An empty name makes the search go by identity only.
    const engine::TMMDeviceId found = FindStoredDevice(device.id, "", device.identity, devices);
    if (found == engine::InvalidId) {
      // Chosen but not present now (taken away, its server down): what is
      // stored for it stays as it is; only another device stored in its
      // place makes way for it.
      if (ReadString(identity_key, "") == device.identity) return;
      // A negative id is not a place, so the stored id is left as it is.
      if (device.id >= 0) WriteInteger(id_key, device.id);
      WriteString(name_key, device.name);
      WriteString(identity_key, device.identity);
      return;
    }
    // Present: the id written is its place in the current list, and the name is the one the list
    // gives, not the one the choice carried.
    WriteInteger(id_key, found);
    WriteString(name_key, devices[static_cast<size_t>(found)].name);
    WriteString(identity_key, device.identity);
    return;
  }
  // No identity: the id is stored as given and its name looked up; the mapper or any negative id
  // stores an empty name. The cleared identity makes a later Read go by name.
  WriteInteger(id_key, device.id);
  std::string name;
  if (device.id >= 0)
    name = input ? engine::GetWaveInDeviceName(device.id) : engine::GetWaveOutDeviceName(device.id);
  WriteString(name_key, name);
  WriteString(identity_key, "");
}

void TStoredDevices::MapperStandsIn(const std::string& id_key, const std::string& name_key) {
  // A missing id key records the mapper itself.
  absent_[id_key] = Stored{ReadInteger(id_key, engine::MapperId), ReadString(name_key, ""),
                           ReadString(IdentityKey(name_key), "")};
}

std::string NotPresentEntry(const std::string& name) { return name + " (not present)"; }

// Combo items and entries_ are added in the same order, so an item index is an entries_ index;
// Select and Selected rely on this.
void TDeviceList::Fill(bool input, const engine::TMMChosenDevice& kept) {
  kept_ = kept;
  entries_.clear();
  combo_->Items()->Clear();
  const std::vector<WaveDeviceEntry> devices = WaveDevices(input);
  // No devices: both stay empty, and the kept device is not listed either.
  if (devices.empty()) return;
  entries_.push_back({engine::MapperId, "",
                      input ? engine::GetWaveInDeviceName(engine::MapperId)
                            : engine::GetWaveOutDeviceName(engine::MapperId)});
  // A kept device without an identity counts as listed, so it never gets a not-present entry.
  bool kept_listed = kept_.identity.empty();
  for (size_t i = 0; i < devices.size(); ++i) {
    entries_.push_back(EntryDevice(devices, static_cast<engine::TMMDeviceId>(i)));
    kept_listed = kept_listed || devices[i].identity == kept_.identity;
  }
  for (const engine::TMMChosenDevice& entry : entries_) combo_->Items()->Add(entry.name);
  if (!kept_listed) {
    // The kept entry keeps its own id, which need not be a place in the current list.
    entries_.push_back(kept_);
    combo_->Items()->Add(NotPresentEntry(kept_.name));
  }
}

void TDeviceList::Select(const engine::TMMChosenDevice& device) {
  if (entries_.empty()) {
    combo_->SetItemIndex(-1);
    return;
  }
  // A device the list lacks selects the mapper, so OK never stores a device
  // that is not there, unless it is the kept one.
  int index = 0;
  // The loop from 1 skips the mapper and also reaches the kept not-present entry, so a kept device
  // can stay selected.
  if (!device.identity.empty()) {
    for (size_t i = 1; i < entries_.size(); ++i)
      if (entries_[i].identity == device.identity) index = static_cast<int>(i);
  } else if (device.id >= 0 && device.id + 1 < static_cast<int>(entries_.size()) &&
             entries_[static_cast<size_t>(device.id) + 1].id == device.id) {
    // Without an identity the id maps past the mapper to entry id + 1, and only when that entry
    // still carries the same id: id 2 selects index 3 when entries_[3].id is 2.
    index = device.id + 1;
  }
  combo_->SetItemIndex(index);
}

engine::TMMChosenDevice TDeviceList::Selected() const {
  const int index = combo_->ItemIndex();
  // No selection or an empty list gives InvalidId with no name or identity.
  if (index < 0 || index >= static_cast<int>(entries_.size())) return {engine::InvalidId, "", ""};
  return entries_[static_cast<size_t>(index)];
}

void TDeviceList::Follow(bool input) {
  // Taken before Fill clears the combo, then found again by identity, or by id when it has none.
  const engine::TMMChosenDevice selected = Selected();
  // kept_ is passed again so the kept device survives every refill.
  Fill(input, kept_);
  Select(selected);
}

void TDeviceChoice::BindChoice(vcl::TComponent* form) {
  PlayCombo = RequireComponent<vcl::TComboBox>(form, "PlayCombo");
  radioWindow = RequireComponent<vcl::TRadioButton>(form, "radioWindow");
  radioThread = RequireComponent<vcl::TRadioButton>(form, "radioThread");
  radioInterrupt = RequireComponent<vcl::TRadioButton>(form, "radioInterrupt");
  btnOk = RequireComponent<vcl::TButton>(form, "btnOk");
  btnCancel = RequireComponent<vcl::TButton>(form, "btnCancel");
  devices_.Bind(PlayCombo);
}

void TDeviceChoice::ShowChoice(bool input, const engine::TMMChosenDevice& chosen, engine::TMMCBMode mode) {
  plat::wavedev::RescanHostDevices();
  devices_.Fill(input, chosen);
  devices_.Select(chosen);
  // The devices here refuse driver callbacks.
  radioInterrupt->SetEnabled(false);
  // A mode that matches none of the three leaves all of them unchecked.
  radioWindow->SetChecked(mode == engine::cmWindow);
  radioInterrupt->SetChecked(mode == engine::cmCallback);
  radioThread->SetChecked(mode == engine::cmThread);
}

engine::TMMChosenDevice TDeviceChoice::ChosenDevice() const { return devices_.Selected(); }

engine::TMMCBMode TDeviceChoice::ChosenMode() const {
  if (radioWindow->Checked()) return engine::cmWindow;
  // With neither window nor thread checked the result is cmCallback, though that button is
  // disabled.
  return radioThread->Checked() ? engine::cmThread : engine::cmCallback;
}

void TDeviceChoice::FollowDevices(bool input) { devices_.Follow(input); }

// Pairs are numbered 1..4; Tfmulti passes k + 1.
std::string MultiKey(int pair) { return "multi_" + std::to_string(pair); }
// IdentityKey turns the lowercase "name" here into "multi_1 identity" and so on.
std::string MultiNameKey(int pair) { return MultiKey(pair) + " name"; }

// ---- input dialog ----

TfDrvIn::TfDrvIn(vcl::TComponent* owner) : vcl::TForm(owner) { InitAppForm(this, fDrvIn); }

TfDrvIn::~TfDrvIn() {
  if (fDrvIn == this) fDrvIn = nullptr;
}

void TfDrvIn::Loaded() {
  vcl::TForm::Loaded();
  BindChoice(this);
  rg_sample = RequireComponent<vcl::TRadioGroup>(this, "rg_sample");
}

void TfDrvIn::FormShow(vcl::TObject*) {
  ShowChoice(true, FrmMain->MMWaveIn1->ChosenDevice(), FrmMain->MMWaveIn1->CallBackMode());
  TellAbsent();
}

void TfDrvIn::TellAbsent() {
  const std::string absent = plat::wavedev::HostDevicesAbsent();
  // Only a changed reason is shown; storing the empty string once the devices are back lets the
  // same reason be shown again later.
  if (absent == told_absent_) return;
  told_absent_ = absent;
  if (absent.empty()) return;
  // A server that stalled leaves its devices listed as it last gave them.
  const bool listed = plat::wavedev::IsRealWaveInDevice(plat::wavedev::MappedWaveInDevice());
  vcl::MessageDlg(listed ? absent : "No sound-card device is listed. " + absent, vcl::mtWarning, {vcl::mbOK},
                  0);
}

void TfDrvIn::WndProc(vcl::TMessage& message) {
  // Device changes are followed only while the dialog is visible; the message reaches the form's
  // own handling either way.
  if (message.Msg == plat::WM_DEVICECHANGE && Visible()) {
    FollowDevices(true);
    TellAbsent();
  }
  vcl::TForm::WndProc(message);
}

void TfDrvIn::btnOkClick(vcl::TObject*) {
  FrmMain->MMWaveIn1->SetChosenDevice(ChosenDevice());
  // Read back after setting it, so the recorder is compared with and given what the input object
  // holds now.
  const engine::TMMChosenDevice chosen = FrmMain->MMWaveIn1->ChosenDevice();
  // A running recording keeps its device; it takes the new one once stopped.
  files::TMMWaveRecorder* recorder = FrmMain->wavRecorder;
  if (!(recorder->ChosenDevice() == chosen) && (recorder->DeviceState() & files::TMMWaveRecorder::kClosed))
    recorder->SetChosenDevice(chosen);
  FrmMain->MMWaveIn1->SetCallBackMode(ChosenMode());
  Close();
}

void TfDrvIn::btnCancelClick(vcl::TObject*) { Close(); }

void TfDrvIn::rg_sampleClick(vcl::TObject*) {
  engine::TMMWaveIn* in = FrmMain->MMWaveIn1;
  // Index 0 and 1 give 44100 and 48000; any other index leaves the rate as it was.
  if (rg_sample->ItemIndex() == 0) in->SetSampleRate(44100);
  if (rg_sample->ItemIndex() == 1) in->SetSampleRate(48000);
  // A closed recorder takes the new rate; the generator follows the input's rate in every case.
  if (FrmMain->wavRecorder->DeviceState() & files::TMMWaveRecorder::kClosed)
    FrmMain->wavRecorder->SetSampleRate(in->SampleRate());
  FrmMain->MMGenerator1->SetSampleRate(in->SampleRate());
}

void TfDrvIn::FormClose(vcl::TObject*, vcl::TCloseAction&) {
  // This runs on every close, OK or Cancel, and stores what the input and recorder objects hold,
  // which Cancel leaves unchanged.
  WriteInteger("Samplerate", rg_sample->ItemIndex());
  TStoredDevices& stored = FrmMain->StoredDevices();
  stored.Write("DeviceID in", "DeviceName in", FrmMain->MMWaveIn1->ChosenDevice(), true);
  WriteInteger("CBMode in", FrmMain->MMWaveIn1->CallBackMode());
  stored.Write("DeviceID rec", "DeviceName rec", FrmMain->wavRecorder->ChosenDevice(), true);
  FrmMain->rg_octaveClick(FrmMain->rg_octave);
}

// ---- output dialog ----

TfDrvOut::TfDrvOut(vcl::TComponent* owner) : vcl::TForm(owner) { InitAppForm(this, fDrvOut); }

TfDrvOut::~TfDrvOut() {
  if (fDrvOut == this) fDrvOut = nullptr;
}

void TfDrvOut::Loaded() {
  vcl::TForm::Loaded();
  BindChoice(this);
}

void TfDrvOut::FormShow(vcl::TObject*) {
  ShowChoice(false, FrmMain->MMWaveOut1->ChosenDevice(), FrmMain->MMWaveOut1->CallBackMode());
}

void TfDrvOut::WndProc(vcl::TMessage& message) {
  if (message.Msg == plat::WM_DEVICECHANGE && Visible()) FollowDevices(false);
  vcl::TForm::WndProc(message);
}

void TfDrvOut::btnOkClick(vcl::TObject*) {
  FrmMain->MMWaveOut1->SetChosenDevice(ChosenDevice());
  FrmMain->MMWaveOut1->SetCallBackMode(ChosenMode());
  // Unlike the input dialog, the output device is stored on OK, not on close.
  FrmMain->StoredDevices().Write("DeviceID out", "DeviceName out", FrmMain->MMWaveOut1->ChosenDevice(),
                                 false);
  WriteInteger("CBMode out", FrmMain->MMWaveOut1->CallBackMode());
  Close();
}

void TfDrvOut::btnCancelClick(vcl::TObject*) { Close(); }

// ---- multi-driver dialog ----

Tfmulti::Tfmulti(vcl::TComponent* owner) : vcl::TForm(owner) { InitAppForm(this, fmulti); }

Tfmulti::~Tfmulti() {
  if (fmulti == this) fmulti = nullptr;
}

void Tfmulti::Loaded() {
  vcl::TForm::Loaded();
  // cb_1 .. cb_4, each bound to its own list.
  for (int k = 0; k < 4; ++k) {
    cb[k] = RequireComponent<vcl::TComboBox>(this, "cb_" + std::to_string(k + 1));
    lists[k].Bind(cb[k]);
  }
}

void Tfmulti::FormShow(vcl::TObject*) {
  // No kept device, so an absent stored device gets no not-present entry here.
  for (TDeviceList& list : lists) list.Fill(true, {});
  // Without devices the lists stay empty and nothing is read.
  if (cb[0]->Items()->Count() == 0) return;
  // Read gets default id 0 and no `what`, so a pair with nothing stored takes device 0 and an
  // absent one brings no message.
  for (int k = 0; k < 4; ++k) {
    // A pair whose device moved is shown at its new place; one that is gone
    // shows the mapper and stays stored unless another device is chosen.
    lists[k].Select(FrmMain->StoredDevices().Read(MultiKey(k + 1), MultiNameKey(k + 1), 0, true));
  }
}

void Tfmulti::btnOkClick(vcl::TObject*) {
  for (int k = 0; k < 4; ++k)
    FrmMain->StoredDevices().Write(MultiKey(k + 1), MultiNameKey(k + 1), lists[k].Selected(), true);
  Close();
}

void Tfmulti::btnCancelClick(vcl::TObject*) { Close(); }

}  // namespace app

using app::TfDrvIn;
using app::TfDrvOut;
using app::Tfmulti;
// The event handlers are registered under the names the form's events refer to.
VCL_IMPLEMENT_CLASS(TfDrvIn, Method("FormShow", &TfDrvIn::FormShow),
                    Method("btnOkClick", &TfDrvIn::btnOkClick),
                    Method("btnCancelClick", &TfDrvIn::btnCancelClick),
                    Method("rg_sampleClick", &TfDrvIn::rg_sampleClick),
                    Method("FormClose", &TfDrvIn::FormClose))
VCL_IMPLEMENT_CLASS(TfDrvOut, Method("FormShow", &TfDrvOut::FormShow),
                    Method("btnOkClick", &TfDrvOut::btnOkClick),
                    Method("btnCancelClick", &TfDrvOut::btnCancelClick))
VCL_IMPLEMENT_CLASS(Tfmulti, Method("FormShow", &Tfmulti::FormShow),
                    Method("btnOkClick", &Tfmulti::btnOkClick),
                    Method("btnCancelClick", &Tfmulti::btnCancelClick))
