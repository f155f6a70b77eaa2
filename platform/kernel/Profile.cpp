/*
 * Reads and writes INI profiles as plain text files. Each call loads the whole file into an
 * IniText of lines while holding profile_mutex. A read answers from that copy; a write edits the
 * lines in place and saves the whole text back, so comments, blank lines and the line-ending style
 * outside the touched entry survive. The public functions pick the file, either the user's profile
 * or a named file, and say whether the locale's "Intl" defaults apply. A file that exists but
 * cannot be read is reported once, reads of it fall back to defaults, and writes to it fail rather
 * than replace it.
 */
#include "platform/kernel/Profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/kernel/Environment.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Locale.h"
#include "platform/kernel/UserFiles.h"

namespace plat {

namespace profile {
namespace {

// Read-modify-write of a profile file is one step for every thread.
std::mutex profile_mutex;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string Folded(const std::string& s) {
  std::string folded = s;
  for (char& c : folded) c = Lower(c);
  return folded;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // Examples: "a/b.ini" gives "a", "/x.ini" gives "/", and "x.ini" gives ".".
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n";
  auto first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  // Example: "  k = v \r" becomes "k = v"; an all-blank string becomes empty.
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

std::string UserProfileFolder() { return XdgBaseFolder("XDG_CONFIG_HOME", "/.config") + "/quellix/"; }

std::string UserProfilePath() {
  const char* over = std::getenv("QUELLIX_PROFILE");
  // A non-empty QUELLIX_PROFILE names the user's profile file itself; an empty one counts as
  // unset.
  if (over && *over) return over;
  return UserProfileFolder() + "win.ini";
}

// A bare file name lives beside the user's profile, as the model keeps such
// files in its system folder; anything with a folder is taken as given.
std::string ProfilePath(const char* file_name) {
  if (!file_name) return UserProfilePath();
  std::string name = file_name;
  // Any '/', '\\' or ':' counts as a folder. Example: "app.ini" goes to the profile folder, while
  // "conf/app.ini" goes through ResolvePath as given.
  if (name.find_first_of("/\\:") == std::string::npos) return ResolvePath(UserProfileFolder() + name);
  return ResolvePath(name);
}

// A profile that is there but could not be read is said once per file: its
// readers go on with their defaults and its writers are refused, so the file
// stays as it is.
void TellUnread(const std::string& path, const std::string& problem) {
  // Kept for the life of the process, as readers may run while it ends.
  static auto* const mutex = new std::mutex;
  static auto* const told = new std::unordered_set<std::string>;
  std::lock_guard lock(*mutex);
  // insert fails for a path already told, so each path is reported at most once per process.
  if (!told->insert(path).second) return;
  std::fprintf(stderr,
               "quellix: profile %s %s; it was not read, its settings start from their defaults for this "
               "session and the file is left as it is\n",
               path.c_str(), problem.c_str());
}

class IniText {
 public:
  std::vector<std::string> lines;
  std::string eol = "\n";
  bool unread = false;  // there is a file, but it was not read: it must not be written over

  static IniText Load(const std::string& path) {
    IniText ini;
    SweepInterruptedSavesOnce(FolderOf(path));
    UserFile file = ReadUserFile(path, kIniFileLimits);
    // Only a file that was read or is missing counts as usable. A missing file loads as no lines,
    // and a write may create it.
    ini.unread = file.result != UserFileResult::kRead && file.result != UserFileResult::kMissing;
    if (ini.unread) TellUnread(path, UserFileProblem(file, kIniFileLimits));
    std::string_view text = file.text;
    bool first = true;
    // Splits on '\n'. A final newline adds no empty last line, because the loop stops at
    // text.size(): "a\n\n" loads as {"a", ""} and saves back as the same bytes.
    for (size_t pos = 0; pos < text.size();) {
      size_t eol = text.find('\n', pos);
      if (eol == std::string_view::npos) eol = text.size();
      std::string line(text.substr(pos, eol - pos));
      pos = eol + 1;
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
        // Only the first line decides the saved line ending. The '\r' is stripped from every line
        // either way.
        if (first) ini.eol = "\r\n";
      }
      first = false;
      ini.lines.push_back(std::move(line));
    }
    return ini;
  }

  static std::optional<std::string> SectionOf(const std::string& line) {
    std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return std::nullopt;
    // An unclosed header "[Sect" still names "Sect", and text after ']' is ignored. Example: "[
    // Intl ] ;x" gives "Intl".
    auto close = t.find(']');
    return Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  }

  static std::optional<std::pair<std::string, std::string>> EntryOf(const std::string& line) {
    std::string t = Trim(line);
    // ';' starts a comment, and a line without '=' is skipped. Only the first '=' splits: "a=b=c"
    // gives key "a" and value "b=c".
    if (t.empty() || t[0] == ';' || t[0] == '[') return std::nullopt;
    auto eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return std::make_pair(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
  }

  // Calls visit(index, section, key, value) for every entry, in file order.
  template <typename Visit>
  void ForEachEntry(Visit visit) const {
    // Entries before the first header belong to no section and are never visited.
    std::optional<std::string> section;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (auto s = SectionOf(lines[i])) {
        section = s;
      } else if (section) {
        if (auto e = EntryOf(lines[i])) visit(i, *section, e->first, e->second);
      }
    }
  }

  std::optional<std::string> Value(const std::string& section, const std::string& key) const {
    std::optional<std::string> found;
    ForEachEntry([&](size_t, const std::string& s, const std::string& k, const std::string& v) {
      // The first match in file order wins, even across repeated sections of the same name.
      if (!found && EqualNoCase(s, section) && EqualNoCase(k, key)) found = v;
    });
    // One pair of matching quotes is stripped on read only: "\"a b\"" gives "a b", while "'x\""
    // stays as it is.
    if (found && found->size() >= 2 && (found->front() == '"' || found->front() == '\'') &&
        found->back() == found->front())
      found = found->substr(1, found->size() - 2);
    return found;
  }

  std::vector<std::string> Sections() const {
    std::vector<std::string> names;
    // Duplicates are dropped without regard to case, keeping the first spelling; Keys below does
    // the same.
    std::unordered_set<std::string> seen;
    for (const std::string& line : lines)
      if (auto s = SectionOf(line))
        if (seen.insert(Folded(*s)).second) names.push_back(*s);
    return names;
  }

  std::vector<std::string> Keys(const std::string& section) const {
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    ForEachEntry([&](size_t, const std::string& s, const std::string& k, const std::string&) {
      if (EqualNoCase(s, section) && seen.insert(Folded(k)).second) keys.push_back(k);
    });
    return keys;
  }

  // [header, end) of every section of that name, in file order.
  std::vector<std::pair<size_t, size_t>> SectionRanges(const std::string& section) const {
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t i = 0; i < lines.size(); ++i) {
      auto s = SectionOf(lines[i]);
      if (!s) continue;
      // Each range ends at the next header of any name. Example: for section "a",
      // {"[A]","x=1","[B]","[a]","y=2"} gives (0,2) and (3,5).
      if (!ranges.empty() && ranges.back().second == SIZE_MAX) ranges.back().second = i;
      if (EqualNoCase(*s, section)) ranges.emplace_back(i, SIZE_MAX);
    }
    if (!ranges.empty() && ranges.back().second == SIZE_MAX) ranges.back().second = lines.size();
    return ranges;
  }

  // Returns whether anything changed.
  bool Write(const std::string& section, const char* key, const char* value) {
    auto ranges = SectionRanges(section);
    if (!key) {
      // A null key deletes every section of that name, header and blank lines included. Erasing
      // back to front keeps the earlier indices valid.
      for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
        lines.erase(lines.begin() + static_cast<long>(it->first),
                    lines.begin() + static_cast<long>(it->second));
      return !ranges.empty();
    }
    std::string k = Trim(key);
    std::vector<size_t> matches;
    ForEachEntry([&](size_t i, const std::string& s, const std::string& kk, const std::string&) {
      if (EqualNoCase(s, section) && EqualNoCase(kk, k)) matches.push_back(i);
    });
    if (!value) {
      // A null value deletes every matching entry in all same-named sections, again back to front.
      for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        lines.erase(lines.begin() + static_cast<long>(*it));
      return !matches.empty();
    }
    if (!matches.empty()) {
      // In place, under the key's own spelling.
      lines[matches[0]] = EntryOf(lines[matches[0]])->first + "=" + value;
      return true;
    }
    std::string entry = k + "=" + value;
    if (!ranges.empty()) {
      size_t at = ranges[0].second;
      while (at > ranges[0].first + 1 && Trim(lines[at - 1]).empty()) --at;
      lines.insert(lines.begin() + static_cast<long>(at), entry);
      return true;
    }
    // A new section is preceded by a blank line unless the file is empty or already ends in one.
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + section + "]");
    lines.push_back(entry);
    return true;
  }

  // Replaces the file whole, so readers see the old or the new file, never a
  // torn one.
  bool Save(const std::string& path) const {
    std::string text;
    // Every line, the last included, gets eol, so a saved file always ends with a line break.
    for (const std::string& line : lines) text += line + eol;
    int error = 0;
    if (WriteFileWhole(path, text, 0644, &error)) return true;
    // The error code from WriteFileWhole becomes a Windows error; anything besides these cases is
    // a write fault.
    SetLastError(error == ENOENT                                       ? ERROR_PATH_NOT_FOUND
                 : error == EACCES || error == EPERM || error == EROFS ? ERROR_ACCESS_DENIED
                                                                       : ERROR_WRITE_FAULT);
    return false;
  }
};

// A null text counts as having no line break.
bool HasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

void MakeFolders(const std::string& path) {
  // Starting at index 1 skips the root slash. Each prefix that ends at a slash is created, mkdir's
  // result is not checked, and the final file name is never created.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
}

DWORD CopyText(const std::string& text, char* out, DWORD size) {
  if (!out || size == 0) return 0;
  // Example: size 4 and "hello" copy "hel", return 3 and set ERROR_MORE_DATA. A null buffer or a
  // zero size returns 0 without setting an error.
  DWORD n = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  if (n < text.size()) SetLastError(ERROR_MORE_DATA);
  return n;
}

// Each name zero-terminated, the list closed by a second zero. A list cut
// short still ends in two zeros and returns size - 2.
DWORD CopyList(const std::vector<std::string>& names, char* out, DWORD size) {
  if (!out || size == 0) return 0;
  std::string list;
  for (const std::string& name : names) {
    list += name;
    list += '\0';
  }
  // Example: {"A","BC"} gives "A\0BC\0", 5 bytes. Size 6 fits it and returns 5; size 5 copies
  // "A\0B" plus two zeros and returns 3.
  if (list.size() + 1 <= size) {
    std::memcpy(out, list.data(), list.size());
    out[list.size()] = '\0';
    return static_cast<DWORD>(list.size());
  }
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, list.data(), size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  SetLastError(ERROR_MORE_DATA);
  return size - 2;
}

std::optional<std::string> UserIntlDefault(const char* section, const char* key) {
  // The locale is consulted only when the file lacks the key, and only for sDecimal and sList.
  if (!section || !key || !EqualNoCase(section, "Intl")) return std::nullopt;
  LocaleSeparators separators = GetLocaleSeparators();
  if (EqualNoCase(key, "sDecimal")) return std::string(1, separators.decimal);
  if (EqualNoCase(key, "sList")) return std::string(1, separators.list);
  return std::nullopt;
}

DWORD GetString(const std::string& path, const char* section, const char* key, const char* default_value,
                char* out, DWORD size, bool user) {
  IniText ini;
  {
    std::lock_guard lock(profile_mutex);
    // The lock covers only the load; the lookups below use this private copy.
    ini = IniText::Load(path);
  }
  // A null section lists the sections whatever the key is, and a null key lists that section's
  // keys.
  if (!section) return CopyList(ini.Sections(), out, size);
  if (!key) return CopyList(ini.Keys(section), out, size);
  std::optional<std::string> value = ini.Value(section, key);
  if (!value && user) value = UserIntlDefault(section, key);
  if (!value) {
    // Example: the default "abc \t" gives "abc". The default is returned normally, yet
    // ERROR_FILE_NOT_FOUND is still set.
    value = default_value ? default_value : "";
    // The model drops trailing blanks of a default.
    while (!value->empty() && (value->back() == ' ' || value->back() == '\t')) value->pop_back();
    SetLastError(ERROR_FILE_NOT_FOUND);
  }
  return CopyText(*value, out, size);
}

// Reads an optional sign, an optional "0x" and then digits, stopping at the first other character.
// Examples: "42abc" gives 42, "0x1F" gives 31, "-5" gives 0xFFFFFFFB, and "abc" gives 0, not the
// default; only "" gives the default. Magnitudes stop at UINT_MAX, and negatives stop at INT_MIN.
UINT ParseInt(const std::string& text, int default_value) {
  const char* p = text.c_str();
  if (!*p) return static_cast<UINT>(default_value);
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  long long value = 0;
  for (; *p; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9')
      digit = *p - '0';
    else if (base == 16 && Lower(*p) >= 'a' && Lower(*p) <= 'f')
      digit = Lower(*p) - 'a' + 10;
    else
      break;
    value = std::min<long long>(value * base + digit, static_cast<long long>(UINT_MAX));
  }
  if (negative) value = std::max<long long>(-value, INT_MIN);
  return static_cast<UINT>(value);
}

UINT GetInt(const std::string& path, const char* section, const char* key, int default_value, bool user) {
  // A null section or key returns the default without opening the file.
  if (!section || !key) return static_cast<UINT>(default_value);
  std::optional<std::string> value;
  {
    std::lock_guard lock(profile_mutex);
    value = IniText::Load(path).Value(section, key);
  }
  if (!value && user) value = UserIntlDefault(section, key);
  if (!value) return static_cast<UINT>(default_value);
  return ParseInt(*value, default_value);
}

BOOL WriteString(const std::string& path, const char* section, const char* key, const char* value,
                 bool make_folders) {
  if (!section) {
    // All null only asks to flush a cache, and there is none.
    if (!key && !value) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A line break or a stray bracket or '=' would change other entries' meaning.
  std::string s = Trim(section);
  // A section is trimmed before it is written; a key may not hold '=' or start with '[' or ';'.
  // Values may contain '=' and ';'.
  if (s.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
      s.find(']') != std::string::npos ||
      (key && (std::strchr(key, '=') || Trim(key).empty() || Trim(key)[0] == '[' || Trim(key)[0] == ';'))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The lock spans load, edit and save, so two writers in this process cannot lose each other's
  // change.
  std::lock_guard lock(profile_mutex);
  IniText ini = IniText::Load(path);
  // A file that was not read would lose all but this entry.
  if (ini.unread) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // When nothing changed, the file is not touched, so deleting an absent key never creates it.
  if (!ini.Write(s, key, value)) return TRUE;
  // Folders are created only for the user's profile or a bare name. A folder the caller gave must
  // already exist.
  if (make_folders) MakeFolders(path);
  return ini.Save(path) ? TRUE : FALSE;
}

}  // namespace
}  // namespace profile

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* default_value, char* out,
                               DWORD size, const char* file_name) {
  // Only a null file name gets the locale's Intl defaults; a named file does not, whatever its
  // name.
  return profile::GetString(profile::ProfilePath(file_name), section, key, default_value, out, size,
                            file_name == nullptr);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int default_value, const char* file_name) {
  return profile::GetInt(profile::ProfilePath(file_name), section, key, default_value, file_name == nullptr);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* file_name) {
  bool bare = !file_name || std::strpbrk(file_name, "/\\:") == nullptr;
  return profile::WriteString(profile::ProfilePath(file_name), section, key, value, bare);
}

DWORD GetProfileStringA(const char* section, const char* key, const char* default_value, char* out,
                        DWORD size) {
  return profile::GetString(profile::UserProfilePath(), section, key, default_value, out, size, true);
}

UINT GetProfileIntA(const char* section, const char* key, int default_value) {
  return profile::GetInt(profile::UserProfilePath(), section, key, default_value, true);
}

BOOL WriteProfileStringA(const char* section, const char* key, const char* value) {
  return profile::WriteString(profile::UserProfilePath(), section, key, value, true);
}

void CheckUserProfile() {
  // Loading alone triggers the once-per-file report; the lines themselves are discarded.
  std::lock_guard lock(profile::profile_mutex);
  profile::IniText::Load(profile::UserProfilePath());
}

}  // namespace plat
