/*
 * Wraps the platform registry API in a TRegistry object that holds a root key and at most one open
 * current key, together with that key's path. A path that starts with a backslash resolves against
 * the root key. Any other path resolves against the current key when one is open, and against the
 * root otherwise. OpenKey replaces the current key, and every value read, write, delete and query
 * acts on that current key, so a key must be opened first. Checked calls record their status in
 * last_error_, while write failures and typed reads of the wrong type throw ERegistryException.
 */
#include "platform/vcl/VclRegistry.h"

#include <cstring>
#include <vector>

#include "platform/vcl/TypInfo.h"

namespace vcl {

VCL_IMPLEMENT_CLASS(TRegistry)

namespace {

// An empty key counts as relative; "Software" is relative and "\Software" is absolute.
bool IsRelative(const std::string& key) { return key.empty() || key[0] != '\\'; }

// Drops only the single leading backslash, so "\A\B" becomes "A\B", and relative keys pass through
// unchanged.
std::string StripLeading(const std::string& key) { return IsRelative(key) ? key : key.substr(1); }

// Only these four platform types are recognised; every other type code gives rdUnknown.
TRegDataType DataTypeToRegData(plat::DWORD type) {
  switch (type) {
    case plat::REG_SZ:
      return rdString;
    case plat::REG_EXPAND_SZ:
      return rdExpandString;
    case plat::REG_DWORD:
      return rdInteger;
    case plat::REG_BINARY:
      return rdBinary;
    default:
      return rdUnknown;
  }
}

// Being noreturn lets callers test a type in an if statement and carry on as if the type matched.
[[noreturn]] void ReadError(const std::string& name) {
  throw ERegistryException("Invalid data type for '%s'", name);
}

}  // namespace

// Closes only the current key; the root key is never closed here.
TRegistry::~TRegistry() { CloseKey(); }

// Stores the status of each checked call, so last_error_ reflects the most recent call that went
// through Check.
bool TRegistry::Check(plat::LONG result) {
  last_error_ = result;
  return result == plat::ERROR_SUCCESS;
}

plat::HKEY TRegistry::BaseKey(bool relative) const {
  // The && binds tighter than ?:, so the current key is used only when one is open and the path is
  // relative; otherwise the root key is used.
  return current_key_ && relative ? current_key_ : root_key_;
}

// Returns a new handle that the caller must close, or nullptr with last_error_ set; the current
// key is left unchanged.
plat::HKEY TRegistry::GetKey(const std::string& key) {
  const bool relative = IsRelative(key);
  plat::HKEY result = nullptr;
  if (!Check(plat::RegOpenKeyExA(BaseKey(relative), StripLeading(key).c_str(), 0, access_, &result)))
    return nullptr;
  return result;
}

// Closes the previous handle before taking ownership of the new one, so the object never holds
// more than one open key.
void TRegistry::ChangeKey(plat::HKEY key, const std::string& path) {
  CloseKey();
  current_key_ = key;
  current_path_ = path;
}

bool TRegistry::OpenKey(const std::string& key, bool can_create) {
  const bool relative = IsRelative(key);
  std::string sub_key = StripLeading(key);
  plat::HKEY opened = nullptr;
  bool ok;
  if (can_create)
    ok = Check(plat::RegCreateKeyExA(BaseKey(relative), sub_key.c_str(), 0, nullptr,
                                     plat::REG_OPTION_NON_VOLATILE, access_, nullptr, &opened, nullptr));
  else
    ok = Check(plat::RegOpenKeyExA(BaseKey(relative), sub_key.c_str(), 0, access_, &opened));
  // On failure the old current key stays open and keeps its path.
  if (!ok) return false;
  // Keeps the stored path relative to the root: with current path "Software\App" and key "Sub",
  // the new path is "Software\App\Sub", while an absolute "\X" records just "X".
  if (current_key_ && relative) sub_key = current_path_ + '\\' + sub_key;
  ChangeKey(opened, sub_key);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  // access_ stays KEY_READ after this call, so later OpenKey calls also open read-only until
  // SetAccess changes it.
  SetAccess(plat::KEY_READ);
  return OpenKey(key, false);
}

void TRegistry::CloseKey() {
  if (!current_key_) return;
  plat::RegCloseKey(current_key_);
  current_key_ = nullptr;
  current_path_.clear();
}

// Changing the root closes the current key, because its path was relative to the old root; setting
// the same root keeps the key open.
void TRegistry::SetRootKey(plat::HKEY value) {
  if (value == root_key_) return;
  root_key_ = value;
  CloseKey();
}

// Uses full access regardless of access_ and closes the new handle at once, so the current key is
// unaffected; failure throws instead of returning false.
bool TRegistry::CreateKey(const std::string& key) {
  const bool relative = IsRelative(key);
  plat::HKEY made = nullptr;
  if (!Check(plat::RegCreateKeyExA(BaseKey(relative), StripLeading(key).c_str(), 0, nullptr,
                                   plat::REG_OPTION_NON_VOLATILE, plat::KEY_ALL_ACCESS, nullptr, &made,
                                   nullptr)))
    throw ERegistryException("Failed to create key %s", key);
  plat::RegCloseKey(made);
  return true;
}

// Collects every subkey name before deleting any, because deleting during enumeration by index
// would shift the later indices.
void TRegistry::DeleteTree(plat::HKEY key) {
  std::vector<std::string> names;
  char name[256];
  for (plat::DWORD i = 0;; ++i) {
    plat::DWORD size = sizeof name;
    if (plat::RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != plat::ERROR_SUCCESS)
      break;
    names.emplace_back(name, size);
  }
  for (const std::string& sub : names) {
    plat::HKEY child = nullptr;
    if (plat::RegOpenKeyExA(key, sub.c_str(), 0, plat::KEY_ALL_ACCESS, &child) == plat::ERROR_SUCCESS) {
      DeleteTree(child);
      plat::RegCloseKey(child);
    }
    // Deletes the child once its own subtree is emptied; errors are not recorded in last_error_.
    plat::RegDeleteKeyA(key, sub.c_str());
  }
}

// The subtree is emptied first, and only the status of the final delete is reported.
bool TRegistry::DeleteKey(const std::string& key) {
  const bool relative = IsRelative(key);
  const std::string sub_key = StripLeading(key);
  plat::HKEY doomed = nullptr;
  if (plat::RegOpenKeyExA(BaseKey(relative), sub_key.c_str(), 0, plat::KEY_ALL_ACCESS, &doomed) ==
      plat::ERROR_SUCCESS) {
    DeleteTree(doomed);
    plat::RegCloseKey(doomed);
  }
  return Check(plat::RegDeleteKeyA(BaseKey(relative), sub_key.c_str()));
}

bool TRegistry::DeleteValue(const std::string& name) {
  return Check(plat::RegDeleteValueA(current_key_, name.c_str()));
}

// Probes with read access only and then restores access_; last_error_ keeps the probe's status.
bool TRegistry::KeyExists(const std::string& key) {
  const plat::REGSAM old_access = access_;
  access_ = plat::KEY_READ;
  plat::HKEY probe = GetKey(key);
  access_ = old_access;
  if (probe) plat::RegCloseKey(probe);
  return probe != nullptr;
}

bool TRegistry::ValueExists(const std::string& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info);
}

bool TRegistry::HasSubKeys() {
  TRegKeyInfo info;
  return GetKeyInfo(info) && info.NumSubKeys > 0;
}

// A null data buffer asks only for the type and size; info is reset first, so a failed query
// leaves default values.
bool TRegistry::GetDataInfo(const std::string& name, TRegDataInfo& info) {
  plat::DWORD type = 0, size = 0;
  info = TRegDataInfo();
  if (!Check(plat::RegQueryValueExA(current_key_, name.c_str(), nullptr, &type, nullptr, &size)))
    return false;
  info.RegData = DataTypeToRegData(type);
  info.DataSize = static_cast<int>(size);
  return true;
}

// -1 means the query failed, which keeps it distinct from a zero-length value.
int TRegistry::GetDataSize(const std::string& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.DataSize : -1;
}

TRegDataType TRegistry::GetDataType(const std::string& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.RegData : rdUnknown;
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& info) {
  info = TRegKeyInfo();
  plat::DWORD sub_keys = 0, max_sub_key = 0, values = 0, max_value_name = 0, max_data = 0;
  if (!Check(plat::RegQueryInfoKeyA(current_key_, nullptr, nullptr, nullptr, &sub_keys, &max_sub_key, nullptr,
                                    &values, &max_value_name, &max_data, nullptr, &info.FileTime)))
    return false;
  info.NumSubKeys = static_cast<int>(sub_keys);
  info.MaxSubKeyLen = static_cast<int>(max_sub_key);
  info.NumValues = static_cast<int>(values);
  info.MaxValueLen = static_cast<int>(max_value_name);
  info.MaxDataLen = static_cast<int>(max_data);
  return true;
}

void TRegistry::GetKeyNames(TStrings* strings) {
  strings->Clear();
  TRegKeyInfo info;
  if (!GetKeyInfo(info)) return;
  // Adds one byte for the terminating zero; on return, size holds the name length without it.
  std::vector<char> name(static_cast<size_t>(info.MaxSubKeyLen) + 1);
  for (plat::DWORD i = 0;; ++i) {
    plat::DWORD size = static_cast<plat::DWORD>(name.size());
    if (plat::RegEnumKeyExA(current_key_, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) !=
        plat::ERROR_SUCCESS)
      break;
    strings->Add(std::string(name.data(), size));
  }
}

void TRegistry::GetValueNames(TStrings* strings) {
  strings->Clear();
  TRegKeyInfo info;
  if (!GetKeyInfo(info)) return;
  std::vector<char> name(static_cast<size_t>(info.MaxValueLen) + 1);
  for (plat::DWORD i = 0;; ++i) {
    plat::DWORD size = static_cast<plat::DWORD>(name.size());
    if (plat::RegEnumValueA(current_key_, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) !=
        plat::ERROR_SUCCESS)
      break;
    strings->Add(std::string(name.data(), size));
  }
}

// size is in bytes and is narrowed to DWORD; on failure the call throws with the value name.
void TRegistry::PutData(const std::string& name, const void* data, size_t size, plat::DWORD type) {
  if (!Check(plat::RegSetValueExA(current_key_, name.c_str(), 0, type, static_cast<const plat::BYTE*>(data),
                                  static_cast<plat::DWORD>(size))))
    throw ERegistryException("Failed to set data for '%s'", name);
}

// size is the buffer capacity in bytes, and any failed query throws, including one where the
// buffer is too small.
TRegDataType TRegistry::GetData(const std::string& name, void* buffer, plat::DWORD size) {
  plat::DWORD type = 0;
  if (!Check(plat::RegQueryValueExA(current_key_, name.c_str(), nullptr, &type,
                                    static_cast<plat::BYTE*>(buffer), &size)))
    throw ERegistryException("Failed to get data for '%s'", name);
  return DataTypeToRegData(type);
}

std::string TRegistry::ReadString(const std::string& name) {
  TRegDataInfo info;
  // A missing or empty value yields an empty string rather than an error; only an existing value
  // of a non-string type throws.
  if (!GetDataInfo(name, info) || info.DataSize <= 0) return {};
  if (info.RegData != rdString && info.RegData != rdExpandString) ReadError(name);
  // DataSize includes the stored zero: "abc" written by WriteString has size 4, and strlen trims
  // the result back to 3.
  std::string text(static_cast<size_t>(info.DataSize), '\0');
  GetData(name, text.data(), static_cast<plat::DWORD>(text.size()));
  // Up to the terminating zero.
  text.resize(std::strlen(text.c_str()));
  return text;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  // The extra byte stores the terminating zero along with the text.
  PutData(name, value.c_str(), value.size() + 1, plat::REG_SZ);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  PutData(name, value.c_str(), value.size() + 1, plat::REG_EXPAND_SZ);
}

int TRegistry::ReadInteger(const std::string& name) {
  TRegDataInfo info;
  // A value of another type and size is a type error, not a failed read.
  if (GetDataInfo(name, info) && info.RegData != rdInteger) ReadError(name);
  int32_t value = 0;
  // For a missing value GetDataInfo fails, so the call reaches this point and GetData throws
  // "Failed to get data".
  if (GetData(name, &value, sizeof value) != rdInteger) ReadError(name);
  return value;
}

void TRegistry::WriteInteger(const std::string& name, int value) {
  // int32_t fixes the stored size at 4 bytes, matching REG_DWORD.
  int32_t data = value;
  PutData(name, &data, sizeof data, plat::REG_DWORD);
}

// Any nonzero stored integer reads as true.
bool TRegistry::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

void TRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

double TRegistry::ReadFloat(const std::string& name) {
  TRegDataInfo info;
  // Floats are stored as raw 8-byte binary by WriteFloat, so binary data of any other length
  // counts as a type error.
  if (GetDataInfo(name, info) && (info.RegData != rdBinary || info.DataSize != sizeof(double)))
    ReadError(name);
  double value = 0;
  if (GetData(name, &value, sizeof value) != rdBinary) ReadError(name);
  return value;
}

void TRegistry::WriteFloat(const std::string& name, double value) {
  PutData(name, &value, sizeof value, plat::REG_BINARY);
}

// Returns 0 for a missing value and otherwise the byte count; rdUnknown data is read as raw bytes,
// and data larger than buffer_size throws instead of being truncated.
int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int buffer_size) {
  TRegDataInfo info;
  if (!GetDataInfo(name, info)) return 0;
  if ((info.RegData != rdBinary && info.RegData != rdUnknown) || info.DataSize > buffer_size) ReadError(name);
  GetData(name, buffer, static_cast<plat::DWORD>(info.DataSize));
  return info.DataSize;
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int buffer_size) {
  PutData(name, buffer, static_cast<size_t>(buffer_size), plat::REG_BINARY);
}

}  // namespace vcl
