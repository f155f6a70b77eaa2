/*
 * Provides the library's plain system helpers: 1-based substring search and replacement, splitting
 * text into a string list, file-name handling that treats '\', '/' and ':' as delimiters, registry
 * writes, autostart entries, registry change notifications, the platform version flags and the
 * program's own paths. The version flags and the two paths live in function-local statics that
 * start empty or false. DetectVersion and InitProgramPaths fill them. Until both have run,
 * VersionFlags, LogFileName, ProgramPath, SystemDirectory and the service check in AddToAutoRun
 * and RemoveFromAutoRun give no real answer. RegNotifyStart, RegNotifyNext and RegNotifyClose form
 * one sequence over a single event and its TqelRegNotifyRec.
 */
#include "utility/qelSysUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/SystemInfo.h"
#include "platform/shell/Autostart.h"
#include "platform/user/Input.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/SysUtils.h"
#include "utility/qelConsts.h"

namespace utility {

int MinInt(int a, int b) { return a < b ? a : b; }

// GetKeyState reports a key held down by a negative value. Each of the three keys adds its own
// member, so holding Ctrl and Shift gives {ssShift, ssCtrl}.
vcl::TShiftState CurrentShiftState() {
  vcl::TShiftState state;
  if (plat::GetKeyState(plat::VK_SHIFT) < 0) state.Include(vcl::ssShift);
  if (plat::GetKeyState(plat::VK_MENU) < 0) state.Include(vcl::ssAlt);
  if (plat::GetKeyState(plat::VK_CONTROL) < 0) state.Include(vcl::ssCtrl);
  return state;
}

// Converts the 1-based start to a 0-based offset for find, and the found offset back to 1-based.
// Example: PosFrom("c", "abcabc", 4) searches from offset 3, finds offset 5 and returns 6; a start
// past the end returns 0.
int PosFrom(std::string_view sub_str, std::string_view s, int start) {
  if (sub_str.empty() || s.empty() || sub_str.size() > s.size()) return 0;
  size_t from = static_cast<size_t>(std::max(start, 1) - 1);
  if (from >= s.size()) return 0;
  size_t at = s.find(sub_str, from);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Walks backwards from the last 1-based position at which all of sub_str still fits before start,
// comparing slices. Example: sub_str "bc", s "abcabc", start 4 gives last 3; position 3 holds "ca"
// and position 2 holds "bc", so 2 is returned. A start beyond the string counts as its length.
int BackPosFrom(std::string_view sub_str, std::string_view s, int start) {
  if (sub_str.empty() || s.empty() || sub_str.size() > s.size()) return 0;
  int last = std::min(start, static_cast<int>(s.size())) - static_cast<int>(sub_str.size()) + 1;
  for (int pos = last; pos >= 1; --pos)
    if (s.substr(static_cast<size_t>(pos - 1), sub_str.size()) == sub_str) return pos;
  return 0;
}

// Searches the whole string, so BackPos("bc", "abcabc") returns 5.
int BackPos(std::string_view sub_str, std::string_view s) {
  return BackPosFrom(sub_str, s, static_cast<int>(s.size()));
}

// Replaces as many characters as old_text has, starting at the 1-based index, without checking
// that they equal old_text. An index of size()+1 appends new_text, and one outside 1..size()+1
// leaves s unchanged.
void ReplaceAt(std::string& s, int index, std::string_view old_text, std::string_view new_text) {
  if (index < 1 || static_cast<size_t>(index) > s.size() + 1) return;
  s.replace(static_cast<size_t>(index - 1), old_text.size(), new_text);
}

void ReplaceAll(std::string& s, std::string_view old_text, std::string_view new_text) {
  // An empty old_text would match everywhere, so it changes nothing.
  if (old_text.empty()) return;
  size_t at = s.find(old_text);
  while (at != std::string::npos) {
    s.replace(at, old_text.size(), new_text);
    // Searching on from just past the inserted text keeps it from being matched again. Example:
    // "aa" with "a" replaced by "aa" becomes "aaaa" after two replacements, then stops.
    at = s.find(old_text, at + new_text.size());
  }
}

void ReplaceChar(std::string& s, char old_char, char new_char) {
  std::replace(s.begin(), s.end(), old_char, new_char);
}

// An empty text adds no line at all. Example with ";": "a;;b" adds "a", "" and "b"; "a;b;" adds
// "a" and "b"; ";a" adds "" and "a".
void TextToStrings(std::string_view text, std::string_view separator, vcl::TStrings& strings) {
  if (text.empty()) return;
  if (separator.empty()) {
    strings.Add(std::string(text));
    return;
  }
  size_t from = 0;
  while (true) {
    size_t at = text.find(separator, from);
    if (at == std::string_view::npos) {
      // A separator at the very end closes the last line; it opens no new one.
      if (from < text.size()) strings.Add(std::string(text.substr(from)));
      return;
    }
    strings.Add(std::string(text.substr(from, at - from)));
    // Continues after the whole separator, so a multi-character one such as "\r\n" is consumed in
    // one step.
    from = at + separator.size();
  }
}

// An empty name is refused at once. The resolved name of an existing regular file answers true
// without being opened. Otherwise a new file is created with O_EXCL, then closed and unlinked
// straight away. A name that exists as a folder fails the create and gives false.
bool CanCreateFile(const std::string& name) {
  if (name.empty()) return false;
  std::string path = plat::ResolvePath(name);
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) return true;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(path.c_str());
  return true;
}

namespace {
// All three count as delimiters on every platform, so "C:f.txt" splits after the colon.
bool IsDelimiter(char c) { return c == '\\' || c == '/' || c == ':'; }

// Returns the index just after the last delimiter, or 0 when there is none. ExtractPathPart keeps
// everything before it, trailing delimiter included, and ExtractNamePart keeps the rest. Example:
// "C:\dir\f.txt" gives 7.
size_t NamePartStart(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsDelimiter(path[i - 1])) return i;
  return 0;
}

// The extension of a name part, with its dot; empty when there is none.
std::string ExtensionOf(const std::string& name) {
  // Only the last dot counts, so "a.tar.gz" gives ".gz" and ".profile" gives the whole name.
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool HasWildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }
}  // namespace

std::string IncludeBackslash(const std::string& path) {
  // A folder already ending in a delimiter of either kind gets none added.
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) return path;
  // An empty path becomes a lone backslash.
  return path + '\\';
}

// Each adjacent pair of backslashes yields one, so a run of two becomes one and a run of three
// becomes two. The leading pair is copied before the loop, so the loop never sees it.
std::string RemoveDoubleBackslashes(const std::string& path) {
  std::string out;
  size_t i = 0;
  if (path.rfind("\\\\", 0) == 0) {
    out = "\\\\";
    i = 2;
  }
  while (i < path.size()) {
    out += path[i];
    i += (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '\\') ? 2 : 1;
  }
  return out;
}

std::string ExtractNamePart(const std::string& path) { return path.substr(NamePartStart(path)); }

std::string ExtractPathPart(const std::string& path) { return path.substr(0, NamePartStart(path)); }

// Removes the extension of the name part only, so dots in folder names never count:
// "C:\v1.2\app.exe" gives "app".
std::string ExtractBareName(const std::string& path) {
  std::string name = ExtractNamePart(path);
  return name.substr(0, name.size() - ExtensionOf(name).size());
}

// Takes each of folder, bare name and extension from the mask when the mask gives it without
// wildcards, otherwise from source; a blank mask returns source unchanged. Example: source
// "C:\in\data.txt" with mask "*.bak" gives "C:\in\data.bak", and with mask "D:\out\" gives
// "D:\out\data.txt".
std::string ApplyFileMask(const std::string& source, const std::string& mask) {
  if (vcl::Trim(mask).empty()) return source;
  std::string result = ExtractPathPart(mask);
  if (result.empty()) result = ExtractPathPart(source);
  std::string mask_name = ExtractBareName(mask);
  result += (!mask_name.empty() && !HasWildcards(mask_name)) ? mask_name : ExtractBareName(source);
  std::string mask_ext = ExtensionOf(ExtractNamePart(mask));
  result += (!mask_ext.empty() && !HasWildcards(mask_ext)) ? mask_ext : ExtensionOf(ExtractNamePart(source));
  return result;
}

std::string ExpandRelativePath(const std::string& base, const std::string& path) {
  bool has_drive = path.size() >= 2 && path[1] == ':';
  bool absolute = !path.empty() && path[0] == '/';
  bool network = path.rfind("\\\\", 0) == 0;
  if (has_drive || absolute || network) return path;
  // Otherwise base gets a trailing backslash, path is appended and doubled backslashes are
  // collapsed. Example: base "C:\app" with "logs\a.txt" gives "C:\app\logs\a.txt".
  return RemoveDoubleBackslashes(IncludeBackslash(base) + path);
}

// Empty until InitProgramPaths has run.
std::string SystemDirectory() { return ProgramPath(); }

namespace {
// The write's result; a key that cannot be made raises.
plat::LONG WriteString(plat::HKEY root, const std::string& key, const std::string& name,
                       const std::string& value) {
  plat::HKEY handle = nullptr;
  if (plat::RegCreateKeyExA(root, key.c_str(), 0, nullptr, plat::REG_OPTION_NON_VOLATILE, plat::KEY_WRITE,
                            nullptr, &handle, nullptr) != plat::ERROR_SUCCESS)
    throw EqelRegistry(vcl::Format(SqelCannotOpenKey, key));
  // A value holding a '%' is stored as an expandable string, any other as a plain string. The size
  // passed counts the terminating NUL.
  plat::DWORD type = value.find('%') != std::string::npos ? plat::REG_EXPAND_SZ : plat::REG_SZ;
  plat::LONG result =
      plat::RegSetValueExA(handle, name.c_str(), 0, type, reinterpret_cast<const plat::BYTE*>(value.c_str()),
                           static_cast<plat::DWORD>(value.size() + 1));
  // The key is closed whatever the write returned.
  plat::RegCloseKey(handle);
  return result;
}
}  // namespace

void WriteRegistryString(plat::HKEY root, const std::string& key, const std::string& name,
                         const std::string& value) {
  // Only a key that cannot be made surfaces here, as the exception; the write's own result is not
  // passed on.
  WriteString(root, key, name, value);
}

// Both choices follow the enum's order. The two user kinds use the current user's root and all
// others the local machine's, and the suffix is picked by the kind's ordinal, so kind must lie
// within the six members. Example: aekUserRunOnce (3) gives HKEY_CURRENT_USER and the "RunOnce"
// key.
void GetAutoRunKey(TqelAutoExecKind kind, plat::HKEY& root, std::string& key) {
  static const char* const kSuffix[] = {"Run", "RunOnce", "Run", "RunOnce", "RunServices", "RunServicesOnce"};
  root = (kind == aekUserRun || kind == aekUserRunOnce) ? plat::HKEY_CURRENT_USER : plat::HKEY_LOCAL_MACHINE;
  key = std::string("Software\\Microsoft\\Windows\\CurrentVersion\\") + kSuffix[kind];
}

namespace {
bool IsServiceKind(TqelAutoExecKind kind) { return kind == aekServiceRun || kind == aekServiceRunOnce; }
}  // namespace

namespace {
plat::AutostartScope ScopeOf(TqelAutoExecKind kind) {
  return kind == aekUserRun || kind == aekUserRunOnce ? plat::AutostartScope::user
                                                      : plat::AutostartScope::machine;
}
}  // namespace

// The entries are desktop autostart files: the user's folder for the user
// kinds, the machine's for the others.
bool AddToAutoRun(TqelAutoExecKind kind, const std::string& file_name) {
  // The flags are only set after DetectVersion. Before it has run, RunningWinNT is false and
  // service kinds are not refused here.
  if (IsServiceKind(kind) && VersionFlags().RunningWinNT) return false;
  // Any of the three RunOnce kinds asks for a one-time entry. The title is the application's when
  // one exists, otherwise the file's bare name.
  bool run_once = kind == aekMachineRunOnce || kind == aekUserRunOnce || kind == aekServiceRunOnce;
  std::string title = vcl::Application ? vcl::Application->Title() : ExtractBareName(file_name);
  // Text the entry cannot hold gives false. A folder that cannot be written falls through to the
  // exception naming that folder.
  switch (plat::WriteAutostartEntry(ScopeOf(kind), file_name, title, run_once)) {
    case plat::AutostartResult::done:
      return true;
    case plat::AutostartResult::badText:
      return false;
    case plat::AutostartResult::cannotWrite:
      break;
  }
  throw EqelRegistry(vcl::Format(SqelCannotOpenKey, plat::AutostartFolder(ScopeOf(kind))));
}

bool RemoveFromAutoRun(TqelAutoExecKind kind, const std::string& file_name) {
  if (IsServiceKind(kind) && VersionFlags().RunningWinNT) return false;
  return plat::RemoveAutostartEntry(ScopeOf(kind), file_name);
}

void RegisterClassOnce(vcl::TClass cls) {
  // Lookup is by class name, so a different class sharing the name of one already registered is
  // skipped.
  if (!vcl::GetClass(cls->ClassName())) vcl::RegisterClass(cls);
}

void RegisterClassesOnce(std::initializer_list<vcl::TClass> classes) {
  for (vcl::TClass cls : classes) RegisterClassOnce(cls);
}

plat::HANDLE RegNotifyStart(plat::HKEY key, bool watch_subtree, plat::DWORD filter, TqelRegNotifyRec& rec) {
  // Stores the request in rec for RegNotifyNext, with watch_subtree as -1 or 0.
  rec.key = key;
  rec.watch_subtree = watch_subtree ? -1 : 0;
  rec.filter = filter;
  // Manual-reset and initially unsignalled. The request is asynchronous, so the call returns at
  // once and the next change signals the event.
  plat::HANDLE event = plat::CreateEventA(nullptr, plat::TRUE, plat::FALSE, nullptr);
  plat::LONG r = plat::RegNotifyChangeKeyValue(key, watch_subtree, filter, event, plat::TRUE);
  // Signalled at once: ask again, for the change after this one.
  if (r == plat::ERROR_SUCCESS && plat::WaitForSingleObject(event, 0) == plat::WAIT_OBJECT_0) {
    plat::ResetEvent(event);
    r = plat::RegNotifyChangeKeyValue(key, watch_subtree, filter, event, plat::TRUE);
  }
  if (r == plat::ERROR_SUCCESS) return event;
  // The event is closed before the registry's code is made the last error, so the caller sees the
  // registry's reason rather than any code left by CloseHandle.
  plat::CloseHandle(event);
  plat::SetLastError(static_cast<plat::DWORD>(r));
  return plat::INVALID_HANDLE_VALUE;
}

bool RegNotifyNext(plat::HANDLE event, TqelRegNotifyRec& rec) {
  // The manual-reset event must be reset before re-arming; left signalled, the next wait would
  // return at once for a change already handled. rec must be the one RegNotifyStart filled.
  if (event == plat::INVALID_HANDLE_VALUE || !plat::ResetEvent(event)) return false;
  plat::LONG r =
      plat::RegNotifyChangeKeyValue(rec.key, rec.watch_subtree != 0, rec.filter, event, plat::TRUE);
  if (r == plat::ERROR_SUCCESS) return true;
  plat::SetLastError(static_cast<plat::DWORD>(r));
  return false;
}

void RegNotifyClose(plat::HANDLE event) {
  if (event != plat::INVALID_HANDLE_VALUE) plat::CloseHandle(event);
}

namespace {
TqelVersionFlags& Flags() {
  // Default-constructed, so every flag is false and code is 0 until DetectVersion assigns it.
  static TqelVersionFlags flags;
  return flags;
}
}  // namespace

const TqelVersionFlags& VersionFlags() { return Flags(); }

void DetectVersion() {
  // Built in a local copy and assigned whole at the end, so a failed GetVersionExA leaves code 0
  // and every flag false.
  TqelVersionFlags f;
  plat::OSVERSIONINFOA info;
  info.dwOSVersionInfoSize = sizeof(info);
  if (plat::GetVersionExA(&info)) {
    std::string csd = info.szCSDVersion;
    plat::DWORD build = info.dwBuildNumber;
    if (info.dwPlatformId == plat::VER_PLATFORM_WIN32_WINDOWS) {
      // On the 9x platform only the low 16 bits of the build number are compared.
      build &= 0xFFFF;
      // Example: minor version 10 with service string "A" gives code 4 and so RunningWin98SE.
      if (info.dwMinorVersion == 0)
        f.code = csd == "B" ? 2 : 1;
      else if (info.dwMinorVersion == 10)
        f.code = csd == "A" ? 4 : 3;
      else if (info.dwMinorVersion == 90)
        f.code = 8;
      // Also true for an unrecognised 9x minor version, whose code stays 0.
      f.RunningWin98OrLater = f.code != 1 && f.code != 2;
    } else if (info.dwPlatformId == plat::VER_PLATFORM_WIN32_NT) {
      f.RunningWinNT = true;
      if (info.dwMajorVersion == 3)
        f.code = 5;
      else if (info.dwMajorVersion == 4)
        f.code = 6;
      else if (info.dwMajorVersion == 5)
        f.code = info.dwMinorVersion == 0 ? 7 : 9;
      // Also true for an unrecognised NT major version, whose code stays 0.
      f.RunningWin2000OrLater = f.code != 5 && f.code != 6;
      f.RunningWinXPOrLater = f.RunningWin2000OrLater && f.code != 7;
    }
    static const plat::DWORD kExpectedBuild[] = {0, 0, 1111, 1998, 2222, 0, 1381, 2195, 3000, 2600};
    // Indexed by code. A zero entry skips the check; any other must equal the build, or code
    // becomes 0. The OrLater flags were set above and keep their values, while the exact-version
    // flags below follow the final code.
    if (f.code > 0 && kExpectedBuild[f.code] != 0 && kExpectedBuild[f.code] != build) f.code = 0;
  }
  f.RunningWin95 = f.code == 1;
  f.RunningWin95OSR2 = f.code == 2;
  f.RunningWin98 = f.code == 3;
  f.RunningWin98SE = f.code == 4;
  f.RunningWinNT3 = f.code == 5;
  f.RunningWinNT4 = f.code == 6;
  f.RunningWin2000 = f.code == 7;
  f.RunningWinME = f.code == 8;
  f.RunningWinXP = f.code == 9;
  Flags() = f;
}

namespace {
struct ProgramPaths {
  std::string log_file_name;
  std::string program_path;
};
ProgramPaths& Paths() {
  static ProgramPaths paths;
  return paths;
}
}  // namespace

const std::string& LogFileName() { return Paths().log_file_name; }
const std::string& ProgramPath() { return Paths().program_path; }

void InitProgramPaths() {
  char buffer[4096] = {};
  // Only the length GetModuleFileNameA returns is copied out of the zeroed buffer.
  plat::DWORD length = plat::GetModuleFileNameA(nullptr, buffer, sizeof(buffer));
  std::string exe(buffer, length);
  std::string name = ExtractNamePart(exe);
  std::string ext = ExtensionOf(name);
  Paths().program_path = ExtractPathPart(exe);
  // Example: "C:\app\tool.exe" gives ProgramPath "C:\app\" and LogFileName "C:\app\tool.log". A
  // name with no extension gets ".log" appended.
  Paths().log_file_name = exe.substr(0, exe.size() - ext.size()) + ".log";
  // An entry that was to start the program once has done so now.
  plat::RemoveRunOnceEntries(exe);
}

}  // namespace utility
