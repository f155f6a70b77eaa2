#pragma once
// The program's registry values under HKEY_CURRENT_USER\Vantorel\Sonavex Pro Lab.
// A read passes the setting's current value as its default, so a missing or
// mistyped value leaves the setting as it is; writes create the key.
#include <string>

#include "platform/registry/Registry.h"

namespace app {

extern const char* const kSettingsKey;

int ReadInteger(const std::string& name, int current);
bool ReadBool(const std::string& name, bool current);
std::string ReadString(const std::string& name, const std::string& current);
void WriteInteger(const std::string& name, int value);
void WriteBool(const std::string& name, bool value);
void WriteString(const std::string& name, const std::string& value);
// Writes of the three above that could not be stored since the start (the
// store keeps what it had), and why the last of them failed. Single writes
// say nothing; where the user counts on a batch of them, as at close, the
// caller compares the count before and after and tells the user once.
unsigned FailedSettingWrites();
std::string SettingWriteProblem();

// Holds back the writes above made while it lives and stores them at its end
// in one write of the store (nested, at the outermost end). When the store
// cannot take them, each counts as a failed write.
class SettingsBatch {
 public:
  SettingsBatch() = default;
  ~SettingsBatch();
  SettingsBatch(const SettingsBatch&) = delete;
  SettingsBatch& operator=(const SettingsBatch&) = delete;

 private:
  plat::RegistryBatch batch_;
};

// Stored values are checked here before use, one rule per kind; a value that
// fails keeps the setting's current value. (Stored devices are found by
// their identities, or their names: TStoredDevices.)
// Window messages or a thread; driver callbacks only where the platform has them.
bool ValidCallBackMode(int stored);
// A radio group's choice: below 0 selects nothing, so it is refused; past the
// end the group selects its last entry.
bool ValidItemIndex(int stored);

}  // namespace app
