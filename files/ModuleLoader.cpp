/*
 * Loads a shared library by name, fills caller-supplied slots with its entry points in list order,
 * and refuses it when one of the first `required` entries is missing or the version check fails.
 * One lock guards the module handle, the name, the missing entry and the user count. Unload waits
 * while users counted by AddUser remain, and the last ReleaseUser then frees the library. Freeing
 * sets every slot back to null.
 */
#include "files/ModuleLoader.h"

#include <algorithm>
#include <cctype>

#include "platform/kernel/Files.h"
#include "platform/vcl/Application.h"

namespace files {

TModuleLoader::TModuleLoader(std::string module_name, std::span<const char* const> names, size_t required,
                             plat::FARPROC* slots)
    : module_name_(std::move(module_name)), names_(names), required_(required), slots_(slots) {}

TModuleLoader::TLoadResult TModuleLoader::Load(const std::function<bool()>& version_ok) {
  std::lock_guard guard(lock_);
  // A new Load cancels an unload deferred while users remained, even when the module is already
  // loaded.
  unload_pending_ = false;
  if (module_) return TLoadResult::loaded;
  missing_.clear();
  module_ = plat::LoadLibraryA(module_name_.c_str());
  if (!module_) return TLoadResult::notFound;
  for (size_t i = 0; i < names_.size(); ++i) {
    slots_[i] = plat::GetProcAddress(module_, names_[i]);
    // Only the first missing required name is kept; entries past `required` may stay null.
    if (!slots_[i] && i < required_ && missing_.empty()) missing_ = names_[i];
  }
  // A missing required entry or a failing version check frees the module, clears all slots and
  // returns refused.
  if (!missing_.empty() || (version_ok && !version_ok())) {
    FreeLocked();
    return TLoadResult::refused;
  }
  return TLoadResult::loaded;
}

bool TModuleLoader::LoadOrShow(const std::function<bool()>& version_ok, const std::string& refused_text) {
  const TLoadResult result = Load(version_ok);
  if (result == TLoadResult::loaded) return true;
  vcl::ShowMessageBox(result == TLoadResult::notFound ? NotFoundText() : refused_text, "Error",
                      vcl::MB_OK | vcl::MB_ICONSTOP);
  return false;
}

bool TModuleLoader::Loaded() const {
  std::lock_guard guard(lock_);
  return module_ != nullptr;
}

std::string TModuleLoader::ModuleName() const {
  std::lock_guard guard(lock_);
  return module_name_;
}

std::string TModuleLoader::ModulePath() const {
  std::string name = ModuleName();
  // Example: "Foo.DLL" becomes "foo.so" in the program folder; a name of just ".dll" is left
  // unchanged.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
    name.replace(name.size() - 4, 4, ".so");
  return plat::GetProgramFolder() + name;
}

std::string TModuleLoader::NotFoundText() const {
  return "Unable to load " + ModuleName() + " (" + ModulePath() + ")";
}

std::string TModuleLoader::MissingEntry() const {
  std::lock_guard guard(lock_);
  return missing_;
}

void TModuleLoader::AddUser() {
  std::lock_guard guard(lock_);
  ++users_;
}

void TModuleLoader::ReleaseUser() {
  std::lock_guard guard(lock_);
  // The library is freed only when the last user leaves after Unload was asked for.
  if (--users_ == 0 && unload_pending_) FreeLocked();
}

void TModuleLoader::Unload() {
  std::lock_guard guard(lock_);
  if (users_ > 0) {
    unload_pending_ = true;
    return;
  }
  FreeLocked();
}

void TModuleLoader::SetModuleName(const std::string& name) {
  std::lock_guard guard(lock_);
  // Any loaded module is freed, even while users remain.
  FreeLocked();
  module_name_ = name;
}

void TModuleLoader::FreeLocked() {
  if (module_) plat::FreeLibrary(module_);
  module_ = nullptr;
  unload_pending_ = false;
  std::fill(slots_, slots_ + names_.size(), nullptr);
}

}  // namespace files
