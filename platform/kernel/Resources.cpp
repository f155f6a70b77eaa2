/*
 * Answers Windows-style resource lookups from tables of entries registered per module handle.
 * RegisterResourceTable puts a table at the front of its module's list, so FindResourceA searches
 * newer tables first and returns a pointer to the matching entry as the HRSRC. LoadResource and
 * SizeofResource accept that pointer only if it lies inside a table still registered for that
 * module, then return the entry's bytes or size. LoadStringA builds on these by finding the block
 * that holds a string id and walking its length-prefixed strings. A null module means the
 * program's handle, and one mutex guards the registry.
 */
#include "platform/kernel/Resources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Modules.h"

namespace plat {

namespace {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A caller's type or name: an integer id, or a text in upper case. "#123" is the id 123.
struct Wanted {
  std::optional<WORD> id;
  std::string name;
};

std::optional<Wanted> Parse(const char* key) {
  if (!key) return std::nullopt;
  Wanted wanted;
  // An integer id passed in the pointer's place keeps its low 16 bits.
  if (IS_INTRESOURCE(key)) {
    wanted.id = static_cast<WORD>(reinterpret_cast<uintptr_t>(key));
    return wanted;
  }
  // Examples: "#123" gives id 123. "#70000" is too large and "#12a" has trailing text, so both
  // become the names "#70000" and "#12A". A lone "#" is a name, and the loop stops before value
  // can overflow.
  if (key[0] == '#' && key[1]) {
    unsigned long value = 0;
    const char* p = key + 1;
    for (; *p >= '0' && *p <= '9' && value <= 0xFFFF; ++p)
      value = value * 10 + static_cast<unsigned long>(*p - '0');
    if (!*p && value <= 0xFFFF) {
      wanted.id = static_cast<WORD>(value);
      return wanted;
    }
  }
  for (const char* p = key; *p; ++p) wanted.name += UpperChar(*p);
  return wanted;
}

bool Matches(const ResourceKey& key, const Wanted& wanted) {
  // An id matches only an entry keyed by id, never one keyed by name.
  if (wanted.id) return !key.name && key.id == *wanted.id;
  if (!key.name) return false;
  // Tables hold upper case, but a hand-written test table may not.
  const char* p = key.name;
  // Example: "icon" is held as "ICON" and matches an entry named "Icon". A shorter entry name
  // fails on its terminator, since the wanted name holds no zero byte.
  for (char c : wanted.name)
    if (UpperChar(*p++) != c) return false;
  return *p == '\0';
}

class Registry {
 public:
  std::mutex mutex;
  // Per module, newest first.
  std::map<HMODULE, std::vector<const ResourceTable*>> tables;

  // Rejects an entry pointer unless it falls inside one of the module's registered tables, so an
  // HRSRC whose table was unregistered, or a handle under another module, is refused.
  bool Knows(HMODULE module, const ResourceEntry* entry) {
    auto it = tables.find(module);
    if (it == tables.end()) return false;
    for (const ResourceTable* table : it->second)
      if (entry >= table->entries && entry < table->entries + table->count) return true;
    return false;
  }
};

Registry& Resources() {
  static Registry registry;
  return registry;
}

HMODULE Resolve(HMODULE module) { return module ? module : GetModuleHandleA(nullptr); }

const BYTE kEmpty[1] = {0};

}  // namespace

void RegisterResourceTable(HMODULE module, const ResourceTable& table) {
  module = Resolve(module);
  Registry& registry = Resources();
  std::lock_guard lock(registry.mutex);
  auto& list = registry.tables[module];
  // Registering the same table again keeps a single copy in its current place.
  if (std::find(list.begin(), list.end(), &table) == list.end()) list.insert(list.begin(), &table);
}

void UnregisterResourceTable(HMODULE module, const ResourceTable& table) {
  module = Resolve(module);
  Registry& registry = Resources();
  std::lock_guard lock(registry.mutex);
  auto it = registry.tables.find(module);
  if (it == registry.tables.end()) return;
  std::erase(it->second, &table);
  // A module left with no tables is removed from the map.
  if (it->second.empty()) registry.tables.erase(it);
}

HRSRC FindResourceA(HMODULE module, const char* name, const char* type) {
  auto wanted_name = Parse(name);
  auto wanted_type = Parse(type);
  // Parse fails only on a null pointer.
  if (!wanted_name || !wanted_type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  module = Resolve(module);
  Registry& registry = Resources();
  std::lock_guard lock(registry.mutex);
  bool type_seen = false;
  auto it = registry.tables.find(module);
  if (it != registry.tables.end()) {
    for (const ResourceTable* table : it->second) {
      for (size_t i = 0; i < table->count; ++i) {
        const ResourceEntry& entry = table->entries[i];
        if (!Matches(entry.type, *wanted_type)) continue;
        type_seen = true;
        // The newest table's match wins, so a later registration can override an entry. type_seen
        // turns a miss into "name not found" when the type exists, and "type not found" when it
        // does not.
        if (Matches(entry.name, *wanted_name))
          return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(&entry));
      }
    }
  }
  SetLastError(type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  const auto* entry = reinterpret_cast<const ResourceEntry*>(resource);
  module = Resolve(module);
  Registry& registry = Resources();
  std::lock_guard lock(registry.mutex);
  if (!entry || !registry.Knows(module, entry)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // The linked bytes are the loaded resource; an empty one still needs a non-null handle.
  return const_cast<BYTE*>(entry->data ? entry->data : kEmpty);
}

// LoadResource already returns the bytes, so locking only hands them back; FreeResource has
// nothing to free.
void* LockResource(HGLOBAL loaded) { return loaded; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  const auto* entry = reinterpret_cast<const ResourceEntry*>(resource);
  module = Resolve(module);
  Registry& registry = Resources();
  std::lock_guard lock(registry.mutex);
  if (!entry || !registry.Knows(module, entry)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return entry->size;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringA(HINSTANCE instance, UINT id, char* buffer, int size) {
  if (!buffer || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  buffer[0] = '\0';
  if (id > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  // Strings are stored 16 per block. Example: id 35 is in block 35/16 + 1 = 3, slot 35 & 15 = 3.
  HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(static_cast<WORD>((id >> 4) + 1)), RT_STRING);
  if (!found) return 0;
  const auto* block = static_cast<const BYTE*>(LockResource(LoadResource(instance, found)));
  const DWORD block_size = SizeofResource(instance, found);
  if (!block) return 0;
  // Walk to the string's slot; a short or malformed block means the string is missing.
  DWORD at = 0;
  for (UINT slot = 0;; ++slot) {
    // Each slot is a 2-byte little-endian byte count followed by that many bytes. An empty slot
    // copies "" and returns 0.
    if (at + 2 > block_size) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return 0;
    }
    const DWORD length = block[at] | (static_cast<DWORD>(block[at + 1]) << 8);
    at += 2;
    if (at + length > block_size) {
      SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
      return 0;
    }
    if (slot == (id & 15)) {
      // One byte is kept for the terminator. Example: size 3 with bytes 61 C3 A9 first gives count
      // 2; block[at+2] is the continuation byte A9, so count drops to 1 and "a" is returned.
      DWORD count = std::min<DWORD>(length, static_cast<DWORD>(size - 1));
      // Cut before a character that would not fit whole.
      if (count < length)
        while (count > 0 && (block[at + count] & 0xC0) == 0x80) --count;
      std::memcpy(buffer, block + at, count);
      buffer[count] = '\0';
      return static_cast<int>(count);
    }
    at += length;
  }
}

}  // namespace plat
