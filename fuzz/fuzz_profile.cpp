// Reads arbitrary bytes as a profile file (the user's win.ini, the program's
// other INI files): every section and key the file lists reads back, a list
// cut short by a small buffer still ends in two zeros, a value written to a
// new key leaves the values there as they were, and a write refused leaves
// the file as it was.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/ScratchFiles.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Profile.h"

namespace {

// Each input's file; every call reads it again, so the checks look at a few
// names of each list only.
constexpr size_t kNamesChecked = 24;

constexpr const char* kProfileName = "win.ini";
std::string ProfileFile() { return fuzzsupport::ScratchFile(kProfileName); }

std::string Contents(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names of a list (null section: the sections; else that section's
// keys), split at the zeros the call says it wrote.
std::vector<std::string> List(const char* section, size_t room) {
  std::vector<char> out(room, '\x7F');
  const plat::DWORD n = plat::GetPrivateProfileStringA(section, nullptr, "", out.data(),
                                                       static_cast<plat::DWORD>(room), ProfileFile().c_str());
  // The list ends in two zeros: the last name's and its own.
  if (n + 1 > room || out[n] != '\0' || (n > 0 && out[n - 1] != '\0')) std::abort();
  std::vector<std::string> names;
  for (size_t at = 0; at < n;) {
    const size_t end = static_cast<size_t>(std::find(out.begin() + at, out.begin() + n, '\0') - out.begin());
    names.emplace_back(out.data() + at, end - at);
    at = end + 1;
  }
  // Cut short, it still ends in two zeros and says so.
  for (plat::DWORD small : {2u, 3u, 7u}) {
    if (small > n) break;
    std::vector<char> cut(small, '\x7F');
    if (plat::GetPrivateProfileStringA(section, nullptr, "", cut.data(), small, ProfileFile().c_str()) !=
            small - 2 ||
        cut[small - 2] != '\0' || cut[small - 1] != '\0')
      std::abort();
  }
  return names;
}

// Every value of the first sections' first keys, which must all be there.
std::map<std::pair<std::string, std::string>, std::string> Values(const std::vector<std::string>& sections,
                                                                  size_t room) {
  std::map<std::pair<std::string, std::string>, std::string> values;
  std::vector<char> out(room);
  for (size_t s = 0; s < sections.size() && s < kNamesChecked; ++s) {
    const std::vector<std::string> keys = List(sections[s].c_str(), room);
    for (size_t k = 0; k < keys.size() && k < kNamesChecked; ++k) {
      plat::SetLastError(0);
      const plat::DWORD n =
          plat::GetPrivateProfileStringA(sections[s].c_str(), keys[k].c_str(), "", out.data(),
                                         static_cast<plat::DWORD>(room), ProfileFile().c_str());
      if (plat::GetLastError() == static_cast<plat::DWORD>(plat::ERROR_FILE_NOT_FOUND)) std::abort();
      values[{sections[s], keys[k]}] = std::string(out.data(), n);
      plat::GetPrivateProfileIntA(sections[s].c_str(), keys[k].c_str(), -1, ProfileFile().c_str());
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzzsupport::WriteScratchFile(kProfileName, data, size);
  // The user's profile reads the same way and answers the locale's separators.
  setenv("QUELLIX_PROFILE", file.c_str(), 1);
  char separator[8];
  plat::GetProfileStringA("Intl", "sDecimal", "", separator, sizeof separator);
  plat::GetProfileIntA("Intl", "iCountry", 0);

  // A name holding a zero cannot be asked for by name.
  if (size > 0 && std::memchr(data, 0, size) != nullptr) return 0;
  // No list or value is longer than the file, with a zero for each line.
  const size_t room = 2 * size + 16;
  const std::vector<std::string> sections = List(nullptr, room);
  const auto before = Values(sections, room);

  const std::string section = sections.empty() ? "Fuzz" : sections[0];
  const std::string key = "QuellixFuzzKey";
  for (const auto& [where, value] : before)
    if (where.first == section && strcasecmp(where.second.c_str(), key.c_str()) == 0) return 0;
  const std::string old = Contents(file);
  if (!plat::WritePrivateProfileStringA(section.c_str(), key.c_str(), "written", file.c_str())) {
    if (Contents(file) != old) std::abort();
    return 0;
  }
  std::vector<char> out(room);
  if (plat::GetPrivateProfileStringA(section.c_str(), key.c_str(), "", out.data(),
                                     static_cast<plat::DWORD>(room), file.c_str()) != 7 ||
      std::strcmp(out.data(), "written") != 0)
    std::abort();
  for (const auto& [where, value] : Values(sections, room + 32)) {
    auto it = before.find(where);
    if (it != before.end() && it->second != value) std::abort();
  }
  return 0;
}
