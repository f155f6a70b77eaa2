#pragma once
// One outside library the program loads by name on first use and shares
// between all its objects. Its entry points are looked up by name into a
// table of function pointers; a module that lacks a required one, or that is
// older than its callers want, is refused, since calling a missing entry
// later would crash. A failure names the file that was looked for. Objects
// that hold what the module made count as its users: an unload asked for
// while one lives happens when the last one goes.
#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <utility>

#include "platform/kernel/Modules.h"

namespace files {

class TModuleLoader {
 public:
  enum class TLoadResult { loaded, notFound, refused };

  // `slots` holds a function pointer for each of `names`, bound in that
  // order; the first `required` must all be found.
  TModuleLoader(std::string module_name, std::span<const char* const> names, size_t required,
                plat::FARPROC* slots);

  // Loads the module unless it is loaded; `version_ok` judges a module whose
  // required entries are all there. A load asked for cancels a pending unload.
  TLoadResult Load(const std::function<bool()>& version_ok = nullptr);
  // Load, a failure shown in an error box: the file looked for, or
  // `refused_text` for a module refused.
  bool LoadOrShow(const std::function<bool()>& version_ok, const std::string& refused_text);
  bool Loaded() const;
  std::string ModuleName() const;
  // The file the module is looked for as.
  std::string ModulePath() const;
  // "Unable to load NAME (PATH)".
  std::string NotFoundText() const;
  // The first required entry the last refused load lacked; empty when it
  // was refused for its version.
  std::string MissingEntry() const;

  void AddUser();
  void ReleaseUser();
  // Frees the module now, or when its last user goes.
  void Unload();
  // Frees the module at once and loads `name` the next time.
  void SetModuleName(const std::string& name);

  // Held while a caller uses the table across several calls.
  std::recursive_mutex& Mutex() const { return lock_; }

 private:
  void FreeLocked();

  mutable std::recursive_mutex lock_;
  std::string module_name_;
  std::span<const char* const> names_;
  size_t required_;
  plat::FARPROC* slots_;
  plat::HMODULE module_ = nullptr;
  std::string missing_;
  int users_ = 0;
  bool unload_pending_ = false;
};

// A module's loader together with the table of entry points it binds.
template <class Entries>
class TModuleBinding {
 public:
  TModuleBinding(std::string module_name, std::span<const char* const> names, size_t required)
      : loader_(std::move(module_name), names, required, reinterpret_cast<plat::FARPROC*>(&entries_)) {}
  TModuleLoader& Loader() { return loader_; }
  const Entries& Api() const { return entries_; }

 private:
  Entries entries_{};
  TModuleLoader loader_;
};

}  // namespace files
