/*
 * Emulates a Windows-style module loader on top of dlopen. A process-wide table maps made-up
 * handle numbers to three kinds of module: the program itself, built-in modules whose exports come
 * from a registered name-to-function list, and shared libraries opened from disk. LoadLibraryA
 * turns a name into a built-in key or a ".so" path, reuses an entry with the same key by counting
 * references, and otherwise adds one. FreeLibrary counts down and closes the library at zero, but
 * resident entries are never removed. GetProcAddress, GetModuleHandleA and GetModuleFileNameA only
 * read the table, and every entry point holds the table's recursive mutex.
 */
#include "platform/kernel/Modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Files.h"

namespace plat {

namespace {

// Folds only ASCII A to Z, so the result does not depend on the process locale; other bytes, UTF-8
// included, pass through unchanged.
std::string LowerAscii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The key a built-in module is known by: lower case, no folder, no ".dll".
std::string BuiltinKey(std::string name) {
  // Example: "C:\\Sys\\KERNEL32.DLL" becomes "C:/Sys/KERNEL32.DLL", then "kernel32.dll", then
  // "kernel32". With no slash, npos + 1 wraps to 0, so the whole name is kept.
  std::replace(name.begin(), name.end(), '\\', '/');
  name = LowerAscii(name.substr(name.find_last_of('/') + 1));
  if (EndsWith(name, ".dll")) name.resize(name.size() - 4);
  return name;
}

enum class Kind { kProgram, kBuiltin, kShared };

// One table entry. key is what name lookups compare, and path is what GetModuleFileNameA returns;
// the program's path is empty, so it reports the running executable instead. references counts
// LoadLibraryA calls not yet matched by FreeLibrary.
struct Module {
  Kind kind = Kind::kShared;
  std::string key;   // built-in key or full file path
  std::string path;  // what GetModuleFileNameA reports
  void* library = nullptr;
  std::shared_ptr<const ModuleExports> exports;
  int references = 0;
  bool resident = false;
};

class ModuleTable {
 public:
  ModuleTable() {
    Module program;
    program.kind = Kind::kProgram;
    // Name lookups reach this entry only if a computed key equals it. A null handle or a null name
    // goes to program_ directly.
    program.key = "\x01program";
    // dlopen(nullptr) yields the main program's handle, so GetProcAddress on the program's handle
    // searches it with dlsym.
    program.library = dlopen(nullptr, RTLD_NOW);
    program.resident = true;
    program_ = Add(std::move(program));

    builtins_["kernel32"] = std::make_shared<const ModuleExports>(ModuleExports{
        {"GetDiskFreeSpaceExA", reinterpret_cast<FARPROC>(&plat::GetDiskFreeSpaceExA)},
        {"GetDiskFreeSpaceA", reinterpret_cast<FARPROC>(&plat::GetDiskFreeSpaceA)},
    });
    Module kernel;
    kernel.kind = Kind::kBuiltin;
    kernel.key = "kernel32";
    kernel.path = GetProgramFolder() + "kernel32.dll";
    kernel.exports = builtins_["kernel32"];
    kernel.resident = true;
    Add(std::move(kernel));
  }

  // Dynamic loading runs module constructors, which may load modules in turn.
  std::recursive_mutex mutex;
  // Shared, so a loaded module keeps the exports it was loaded with.
  std::map<std::string, std::shared_ptr<const ModuleExports>> builtins_;
  std::map<uintptr_t, Module> modules_;
  uintptr_t program_ = 0;
  uintptr_t next_id_ = 1;

  // Example: the program is added first with next_id_ 1 and gets 0x400000 + 0x10 = 0x400010;
  // kernel32 gets 0x400020. Whatever count the caller set is overwritten with 1.
  uintptr_t Add(Module module) {
    // Numbered in their own range, above the null page, never reused.
    uintptr_t handle = 0x400000 + (next_id_++ << 4);
    module.references = 1;
    modules_.emplace(handle, std::move(module));
    return handle;
  }

  Module* Find(HMODULE handle) {
    // A null handle stands for the program.
    auto it = modules_.find(handle ? reinterpret_cast<uintptr_t>(handle) : program_);
    return it == modules_.end() ? nullptr : &it->second;
  }

  // A linear scan over all entries. LoadLibraryA adds a key only after this finds nothing for it.
  std::optional<uintptr_t> FindByKey(const std::string& key) {
    for (auto& [handle, module] : modules_)
      if (module.key == key) return handle;
    return std::nullopt;
  }
};

// A function-local static, so the table is built on first use; C++ makes that first construction
// thread-safe.
ModuleTable& Modules() {
  static ModuleTable table;
  return table;
}

// The file a shared module is loaded from: lower case name, ".dll" -> ".so",
// in the program folder unless the caller gave a folder.
std::string SharedPath(const std::string& file_name) {
  // Examples: "Plugins\\Foo.DLL" gives ResolvePath("Plugins/") + "foo.so", and "bar" gives the
  // program folder + "bar.so". "x.bin" keeps its extension. Only the file name is lowered, never
  // the folder.
  std::string name = file_name;
  std::replace(name.begin(), name.end(), '\\', '/');
  auto slash = name.find_last_of('/');
  std::string folder =
      slash == std::string::npos ? GetProgramFolder() : ResolvePath(name.substr(0, slash + 1));
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::string base = LowerAscii(name.substr(slash == std::string::npos ? 0 : slash + 1));
  if (EndsWith(base, ".dll"))
    base.replace(base.size() - 4, 4, ".so");
  else if (base.find('.') == std::string::npos)
    base += ".so";
  return folder + base;
}

HMODULE AsHandle(uintptr_t value) { return reinterpret_cast<HMODULE>(value); }

}  // namespace

// Registering a key already present replaces its list for later loads only.
void RegisterBuiltinModule(const std::string& name, ModuleExports exports) {
  ModuleTable& table = Modules();
  std::lock_guard lock(table.mutex);
  table.builtins_[BuiltinKey(name)] = std::make_shared<const ModuleExports>(std::move(exports));
}

HMODULE LoadLibraryA(const char* file_name) {
  if (!file_name || !*file_name) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ModuleTable& table = Modules();
  std::lock_guard lock(table.mutex);
  // A registered built-in key wins: such a name never touches the file system, whatever folder it
  // carries.
  std::string key = BuiltinKey(file_name);
  auto builtin = table.builtins_.find(key);
  if (builtin == table.builtins_.end()) {
    key = SharedPath(file_name);
  }
  // A repeated load returns the same handle and adds one reference, so it needs one more
  // FreeLibrary.
  if (auto loaded = table.FindByKey(key)) {
    ++table.modules_[*loaded].references;
    return AsHandle(*loaded);
  }
  Module module;
  module.key = key;
  if (builtin != table.builtins_.end()) {
    module.kind = Kind::kBuiltin;
    module.exports = builtin->second;
    module.path = GetProgramFolder() + key + ".dll";
  } else {
    module.kind = Kind::kShared;
    module.path = key;
    // RTLD_LOCAL keeps the library's symbols out of the global namespace. Every dlopen failure is
    // reported as ERROR_MOD_NOT_FOUND.
    module.library = dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module.library) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    // A constructor of the library may itself have loaded it.
    if (auto loaded = table.FindByKey(key)) {
      dlclose(module.library);
      ++table.modules_[*loaded].references;
      return AsHandle(*loaded);
    }
  }
  return AsHandle(table.Add(std::move(module)));
}

FARPROC GetProcAddress(HMODULE module, const char* proc_name) {
  // Ordinals (values below 64 Ki in the name's place) are not offered.
  if (!proc_name || reinterpret_cast<uintptr_t>(proc_name) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  ModuleTable& table = Modules();
  std::lock_guard lock(table.mutex);
  Module* m = table.Find(module);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  FARPROC proc = nullptr;
  if (m->kind == Kind::kBuiltin) {
    // The comparison is case-sensitive and the loop does not stop, so with duplicate names the
    // last one wins.
    for (const auto& [name, entry] : *m->exports)
      if (name == proc_name) proc = entry;
  } else if (m->library) {
    proc = reinterpret_cast<FARPROC>(dlsym(m->library, proc_name));
  }
  if (!proc) SetLastError(ERROR_PROC_NOT_FOUND);
  return proc;
}

BOOL FreeLibrary(HMODULE module) {
  ModuleTable& table = Modules();
  std::lock_guard lock(table.mutex);
  Module* m = module ? table.Find(module) : nullptr;
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Resident entries, the program and kernel32, always report success. A null handle is rejected
  // here even though Find would map it to the program.
  if (m->resident || --m->references > 0) return TRUE;
  void* library = m->library;
  table.modules_.erase(reinterpret_cast<uintptr_t>(module));
  // After the entry is gone, so a destructor that loads modules sees a consistent table.
  if (library) dlclose(library);
  return TRUE;
}

HMODULE GetModuleHandleA(const char* name) {
  ModuleTable& table = Modules();
  std::lock_guard lock(table.mutex);
  // A null name returns the program without setting an error. An empty name is "not found". No
  // reference is added either way.
  if (!name) return AsHandle(table.program_);
  if (*name) {
    std::string key = BuiltinKey(name);
    if (table.builtins_.count(key) == 0) key = SharedPath(name);
    if (auto loaded = table.FindByKey(key)) return AsHandle(*loaded);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, char* out, DWORD size) {
  std::string path;
  {
    ModuleTable& table = Modules();
    std::lock_guard lock(table.mutex);
    Module* m = table.Find(module);
    if (!m) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    path = m->path;
  }
  // Only the program entry has an empty path. readlink writes no terminator, so n bytes are taken;
  // if it fails, the path stays empty and the call returns 0 with "" written.
  if (path.empty()) {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n > 0) path.assign(buffer, static_cast<size_t>(n));
  }
  if (!out || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Example: size 8 and the 10-byte path "/a/b/c/d/e" copy 7 bytes plus the terminator and return
  // 8, which equals size, with ERROR_INSUFFICIENT_BUFFER.
  if (path.size() >= size) {
    std::memcpy(out, path.data(), size - 1);
    out[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  // On success the return value is the length without the terminator.
  std::memcpy(out, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

}  // namespace plat
