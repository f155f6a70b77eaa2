/*
 * Reads and writes named values under one key of HKEY_CURRENT_USER through the engine's variant
 * registry calls. Each read passes the caller's current value as its default. Every failed write
 * reports to one shared record: a single write through Written, a batch through ~SettingsBatch.
 * That record keeps a running count and the latest reason, and FailedSettingWrites and
 * SettingWriteProblem return them.
 */
#include "app/Settings.h"

#include "engine/MMUtils.h"
#include "engine/MMWavIn.h"
#include "platform/registry/Registry.h"

namespace app {

const char* const kSettingsKey = "Vantorel\\Sonavex Pro Lab";

namespace {

struct FailedWrites {
  unsigned count = 0;
  std::string why;
};

FailedWrites& Failed() {
  // This static is built on first use, so writes made during static start-up still find it.
  static FailedWrites failed;
  return failed;
}

void Written(bool stored) {
  if (stored) return;
  ++Failed().count;
  const std::string why = plat::RegistryWriteProblem();
  // The latest reason replaces the earlier one; generic text stands in when the platform gives
  // none.
  Failed().why = why.empty() ? "the store could not be written" : why;
}

}  // namespace

int ReadInteger(const std::string& name, int current) {
  return engine::RegReadVariant(plat::HKEY_CURRENT_USER, kSettingsKey, name, plat::Variant(int32_t{current}))
      .AsInteger();
}

bool ReadBool(const std::string& name, bool current) {
  return engine::RegReadVariant(plat::HKEY_CURRENT_USER, kSettingsKey, name, plat::Variant(current))
      .AsBoolean();
}

std::string ReadString(const std::string& name, const std::string& current) {
  return engine::RegReadVariant(plat::HKEY_CURRENT_USER, kSettingsKey, name, plat::Variant(current))
      .AsString();
}

void WriteInteger(const std::string& name, int value) {
  Written(
      engine::RegWriteVariant(plat::HKEY_CURRENT_USER, kSettingsKey, name, plat::Variant(int32_t{value})));
}

void WriteBool(const std::string& name, bool value) {
  Written(engine::RegWriteVariant(plat::HKEY_CURRENT_USER, kSettingsKey, name, plat::Variant(value)));
}

void WriteString(const std::string& name, const std::string& value) {
  Written(engine::RegWriteVariant(plat::HKEY_CURRENT_USER, kSettingsKey, name, plat::Variant(value)));
}

SettingsBatch::~SettingsBatch() {
  size_t lost = 0;
  // On success nothing is counted. On failure, End reports through lost how many held-back writes
  // were not stored, and each of them counts as one failed write.
  if (batch_.End(&lost) == plat::ERROR_SUCCESS) return;
  Failed().count += static_cast<unsigned>(lost);
  const std::string why = plat::RegistryWriteProblem();
  Failed().why = why.empty() ? "the store could not be written" : why;
}

unsigned FailedSettingWrites() { return Failed().count; }

std::string SettingWriteProblem() { return Failed().why; }

bool ValidCallBackMode(int stored) {
  return stored == engine::cmWindow || stored == engine::cmThread ||
         (stored == engine::cmCallback && engine::OSIsWin95());
}

// For example, -1 is refused and 7 is accepted, since the group itself clamps values past its end.
bool ValidItemIndex(int stored) { return stored >= 0; }

}  // namespace app
