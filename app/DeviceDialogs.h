#pragma once
// The device dialogs: fDrvIn ("Input Preferences": input device, delivery
// mode, sample rate), fDrvOut ("Output Preferences": output device and
// delivery mode) and fmulti ("Multi Mode Input Setup": the input device of
// each of the channel pairs 1&2 .. 7&8). Main thread only.
//
// Device ids are places in the platform's device list, and that list moves
// when a device is plugged in or taken away, or the sound server goes. So a
// device is chosen and kept for what it is, its identity (the sound server's
// own name for it, "pulse:qsink.monitor"), and its place is looked up when
// needed. Each stored id has its device's name and identity beside it
// ("DeviceName in" and "DeviceIdentity in", and so "out", "rec", "RecName
// in" / "RecIdentity in", "multi_1 name" / "multi_1 identity" ..); a stored
// device is found again by its identity (by its name in a store from before
// identities), its id written as its place now. A stored device absent at
// start falls back to the mapper while it stays stored (TStoredDevices); a
// chosen device that goes while the program runs stays the choice, shown in
// the dialogs as not present, and opening it says it is missing. Nothing
// rewrites a stored device that is not present.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/AppForms.h"
#include "engine/MMDSPObj.h"
#include "engine/MMObj.h"
#include "engine/MMWaveDev.h"
#include "platform/mm/WaveDevices.h"

namespace vcl {
class TButton;
class TComboBox;
class TRadioButton;
class TRadioGroup;
}  // namespace vcl

namespace app {

// The devices 0 .. count - 1 of the input or the output list, with their identities.
std::vector<plat::wavedev::WaveDeviceEntry> WaveDevices(bool input);

// The device a stored id, name and identity stand for among `devices`: the
// mapper stays the mapper. With an identity, the device that has it (the id
// itself first), whatever its name. Without one (a store from before
// identities): the id itself while its device has the stored name (or no
// name was stored and the id is in the list); else the device of that name.
// InvalidId when none is there.
engine::TMMDeviceId FindStoredDevice(int id, const std::string& name, const std::string& identity,
                                     const std::vector<plat::wavedev::WaveDeviceEntry>& devices);

// The key of the identity beside a stored device's name: "DeviceName in"
// gives "DeviceIdentity in", "multi_1 name" "multi_1 identity".
std::string IdentityKey(const std::string& name_key);

// The stored devices of one main window. A stored device that is absent
// (unplugged, its server down, or its driver not loaded) gives the mapper for
// this run, but its id, name and identity stay stored: writing the mapper in
// its place keeps them, and only another device, which the user picked,
// replaces them. Each absent device is named once in a message.
class TStoredDevices {
 public:
  // The device the id under `id_key`, the name under `name_key` and the
  // identity beside it stand for; `current` is the id's default. An absent
  // one gives the mapper and a message naming `what` (none without it).
  engine::TMMChosenDevice Read(const std::string& id_key, const std::string& name_key, int current,
                               bool input, const char* what = nullptr);
  // Stores a device's id (its place now), name and identity. A device with
  // an identity that is not present now leaves the stored values as they
  // are when they are that device's; the mapper in place of an absent stored
  // device keeps that device.
  void Write(const std::string& id_key, const std::string& name_key, const engine::TMMChosenDevice& device,
             bool input);
  // The device stored under these keys is there but failed: the mapper takes
  // its place for this run and writing the mapper keeps it, as for an absent one.
  void MapperStandsIn(const std::string& id_key, const std::string& name_key);

 private:
  struct Stored {
    int id = engine::MapperId;
    std::string name;
    std::string identity;
  };
  // By id key: the absent devices the mapper stands in for.
  std::map<std::string, Stored> absent_;
  std::set<std::string> told_;
};

// How a device list names a chosen device that is not present.
std::string NotPresentEntry(const std::string& name);

// The entries of a device list: the mapper first, then the devices of the
// table, and last the device kept as the choice while the table lacks it
// (NotPresentEntry); empty without devices. An entry stands for a device, so
// the selection follows it by its identity as the list changes.
class TDeviceList {
 public:
  void Bind(vcl::TComboBox* combo) { combo_ = combo; }
  // Lists the devices; `kept` is listed last as not present while the table lacks it.
  void Fill(bool input, const engine::TMMChosenDevice& kept);
  // Selects the entry of `device`, by its identity (by its id when it has
  // none); the mapper's when the list lacks it.
  void Select(const engine::TMMChosenDevice& device);
  // The selected device: the mapper, a device of the table or the kept one;
  // InvalidId for an empty list.
  engine::TMMChosenDevice Selected() const;
  // Lists the devices again and keeps the selection: the mapper's when the
  // selected device went, unless it is the kept one, which stays selected.
  void Follow(bool input);

 private:
  vcl::TComboBox* combo_ = nullptr;
  engine::TMMChosenDevice kept_;
  std::vector<engine::TMMChosenDevice> entries_;
};

// The controls the input and output dialogs share: the device list, the
// delivery-mode buttons, OK and Cancel.
struct TDeviceChoice {
  vcl::TComboBox* PlayCombo = nullptr;
  vcl::TRadioButton* radioWindow = nullptr;
  vcl::TRadioButton* radioThread = nullptr;
  vcl::TRadioButton* radioInterrupt = nullptr;
  vcl::TButton* btnOk = nullptr;
  vcl::TButton* btnCancel = nullptr;

  void BindChoice(vcl::TComponent* form);
  // Lists the devices and selects `chosen`, which is listed as not present
  // while it is, and `mode`; driver callbacks cannot be chosen. The server is
  // asked for its devices again meanwhile.
  void ShowChoice(bool input, const engine::TMMChosenDevice& chosen, engine::TMMCBMode mode);
  // The selected device (InvalidId for an empty list) and delivery mode.
  engine::TMMChosenDevice ChosenDevice() const;
  engine::TMMCBMode ChosenMode() const;
  // The sound server's devices came or went while the dialog is open: the
  // list is made again and keeps its selection by identity; the device the
  // dialog opened with stays listed, as not present while it is, and a
  // device picked here that went gives the mapper's.
  void FollowDevices(bool input);

 private:
  TDeviceList devices_;
};

class TfDrvIn : public vcl::TForm, public TDeviceChoice {
  VCL_DECLARE_CLASS(TfDrvIn, vcl::TForm)
 public:
  explicit TfDrvIn(vcl::TComponent* owner);
  ~TfDrvIn() override;

  vcl::TRadioGroup* rg_sample = nullptr;

  void FormShow(vcl::TObject* sender);
  void btnOkClick(vcl::TObject* sender);
  void btnCancelClick(vcl::TObject* sender);
  void rg_sampleClick(vcl::TObject* sender);
  void FormClose(vcl::TObject* sender, vcl::TCloseAction& action);

 protected:
  void Loaded() override;
  void WndProc(vcl::TMessage& message) override;

 private:
  // Why the sound card's devices are missing or not current, once for each
  // new reason (again after they were back).
  void TellAbsent();
  std::string told_absent_;
};

class TfDrvOut : public vcl::TForm, public TDeviceChoice {
  VCL_DECLARE_CLASS(TfDrvOut, vcl::TForm)
 public:
  explicit TfDrvOut(vcl::TComponent* owner);
  ~TfDrvOut() override;

  void FormShow(vcl::TObject* sender);
  void btnOkClick(vcl::TObject* sender);
  void btnCancelClick(vcl::TObject* sender);

 protected:
  void Loaded() override;
  void WndProc(vcl::TMessage& message) override;
};

class Tfmulti : public vcl::TForm {
  VCL_DECLARE_CLASS(Tfmulti, vcl::TForm)
 public:
  explicit Tfmulti(vcl::TComponent* owner);
  ~Tfmulti() override;

  // cb_1 .. cb_4.
  vcl::TComboBox* cb[4] = {};
  TDeviceList lists[4];

  void FormShow(vcl::TObject* sender);
  void btnOkClick(vcl::TObject* sender);
  void btnCancelClick(vcl::TObject* sender);

 protected:
  void Loaded() override;
};

// The registry names of pair 1..4's device id and name.
std::string MultiKey(int pair);
std::string MultiNameKey(int pair);

// Set by the main block.
extern TfDrvIn* fDrvIn;
extern TfDrvOut* fDrvOut;
extern Tfmulti* fmulti;

}  // namespace app
