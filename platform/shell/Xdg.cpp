/*
 * Supports the XDG base directories and desktop-entry files. It reads folders from the
 * environment, accepting only absolute values, and escapes string values and Exec arguments for
 * .desktop files. It also maps names to a safe set of file-name characters and reads or replaces
 * whole files.
 */
#include "platform/shell/Xdg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/kernel/Environment.h"
#include "platform/kernel/UserFiles.h"

namespace plat {

namespace {
// Only absolute paths count; the base-directory rules ignore relative ones.
std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? value : "";
}

bool HasControl(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}
}  // namespace

std::string XdgConfigHome() {
  return XdgBaseFolder("XDG_CONFIG_HOME", "/.config");
}

// Returns the first absolute entry of XDG_CONFIG_DIRS, skipping empty and relative ones:
// "rel::/opt/xdg:/etc/xdg" gives "/opt/xdg". When the variable is unset or has no absolute entry,
// the result is "/etc/xdg".
std::string XdgFirstConfigDir() {
  if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) {
    std::string_view all = dirs;
    while (!all.empty()) {
      size_t colon = all.find(':');
      std::string_view one = all.substr(0, colon);
      if (!one.empty() && one[0] == '/') return std::string(one);
      if (colon == std::string_view::npos) break;
      all.remove_prefix(colon + 1);
    }
  }
  return "/etc/xdg";
}

std::string XdgDataHome() {
  return XdgBaseFolder("XDG_DATA_HOME", "/.local/share");
}

// Empty when the variable is unset or not absolute.
std::string XdgRuntimeDir() { return AbsoluteEnv("XDG_RUNTIME_DIR"); }

std::optional<std::string> DesktopExecArgument(std::string_view arg) {
  if (HasControl(arg)) return std::nullopt;
  static constexpr std::string_view kReserved = " \t\"'\\><~|&;$*?#()`";
  // Quotes an empty argument or one with a reserved character. Inside quotes, '"', '`', '$' and
  // '\' get a backslash, and '%' is doubled in every case. So a$b becomes "a\$b" and then "a\\$b"
  // after string escaping, while 100% becomes 100%%.
  bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  if (quote) out += '"';
  // The Exec key is a string value too: its backslashes are escaped once more.
  return DesktopStringValue(out);
}

// Doubles each backslash and writes only a leading space as \s. Control characters make the value
// unusable, so none is returned.
std::optional<std::string> DesktopStringValue(std::string_view text) {
  if (HasControl(text)) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\')
      out += "\\\\";
    else if (text[i] == ' ' && i == 0)
      out += "\\s";
    else
      out += text[i];
  }
  return out;
}

// Every byte outside A-Z, a-z, 0-9, '.', '_' and '-' becomes '_', so "a/b" gives "a_b". Empty, "."
// and ".." become "entry".
std::string SafeFileName(std::string_view name) {
  std::string out;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-';
    out += ok ? c : '_';
  }
  if (out.empty() || out == "." || out == "..") out = "entry";
  return out;
}

bool ReplaceFileText(const std::string& path, const std::string& text) {
  int error = 0;
  if (WriteFileWhole(path, text, 0644, &error)) return true;
  // The write error is passed on through errno.
  errno = error;
  return false;
}

std::optional<std::string> ReadFileText(const std::string& path) {
  // Binary mode keeps the bytes as they are; no value is returned only when the file cannot be
  // opened.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace plat
