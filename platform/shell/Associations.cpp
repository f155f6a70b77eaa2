/*
 * Publishes file-type associations to the desktop's shared MIME and desktop-entry stores and
 * removes them again. ExportFileAssociation writes a mime-info package with the type's comment and
 * glob, then a hidden desktop entry whose Exec comes from the open verb, or from edit or print
 * when open is missing. It makes that entry the type's default in mimeapps.list and, on failure,
 * removes what it wrote. The MIME type read back from the previous package lets a renamed type
 * release its old default. SHChangeNotify only schedules a flush through SetTimer, with an atomic
 * flag merging repeated notices, and FlushAssociationChanges runs the two database tools under a
 * time limit.
 */
#include "platform/shell/Associations.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/shell/Xdg.h"
#include "platform/user/Messages.h"

extern char** environ;

namespace plat {

namespace fs = std::filesystem;

namespace {
// A tool still running after 30 seconds is killed.
constexpr int kToolTimeoutMs = 30000;
// SHChangeNotify sets it and FlushAssociationChanges clears it, so only the first notice schedules
// a timer until a flush runs.
std::atomic<bool> change_pending{false};

std::string ExtensionStem(const std::string& extension) {
  // ".txt" gives the stem of "txt"; a lone "." is passed on as it is.
  return SafeFileName(extension.size() > 1 && extension[0] == '.' ? extension.substr(1) : extension);
}

std::optional<std::string> XmlText(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // Any control byte refuses the whole text instead of being escaped; bytes from 0x80 pass
    // through.
    if (c < 0x20 || c == 0x7F) return std::nullopt;
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += static_cast<char>(c);
    }
  }
  return out;
}

// Splits a command line the way the registry's commands are written:
// spaces separate, double quotes group, \" is a quote inside a group.
std::vector<std::string> SplitCommand(const std::string& command) {
  std::vector<std::string> out;
  std::string current;
  // `any` lets an empty quoted argument "" survive as an empty string.
  bool quoted = false, any = false;
  for (size_t i = 0; i < command.size(); ++i) {
    char c = command[i];
    // \" yields a literal quote inside or outside a group; any other backslash is kept as it is.
    if (c == '\\' && i + 1 < command.size() && command[i + 1] == '"') {
      current += '"';
      ++i;
      any = true;
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      // A run of spaces yields no empty arguments.
      if (any) out.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) out.push_back(current);
  return out;
}

// Where the file's placeholder ("%1", "%L" or "%l") stands in an argument.
size_t FilePlaceholder(const std::string& arg) {
  // The first % followed by 1, L or l: "--edit=%1" gives 7, while "100%" and "%2" give npos.
  for (size_t at = arg.find('%'); at != std::string::npos && at + 1 < arg.size(); at = arg.find('%', at + 1))
    if (arg[at + 1] == '1' || arg[at + 1] == 'L' || arg[at + 1] == 'l') return at;
  return std::string::npos;
}

// The command as an Exec value: the file's placeholder becomes the file's
// field code, also inside an argument ("--edit=%1"), and everything else is
// quoted as one argument. A field code cannot stand inside quotes, so an
// argument that holds the placeholder and needs quoting is refused.
std::optional<std::string> ExecValue(const std::string& command) {
  std::vector<std::string> args = SplitCommand(command);
  if (args.empty()) return std::nullopt;
  std::string out;
  for (const std::string& arg : args) {
    if (!out.empty()) out += ' ';
    const size_t at = FilePlaceholder(arg);
    if (at == std::string::npos) {
      std::optional<std::string> quoted = DesktopExecArgument(arg);
      if (!quoted) return std::nullopt;
      out += *quoted;
      continue;
    }
    const std::string before = arg.substr(0, at), after = arg.substr(at + 2);
    // Only one placeholder per argument.
    if (FilePlaceholder(after) != std::string::npos) return std::nullopt;  // one file, one place
    for (const std::string& part : {before, after}) {
      if (part.empty()) continue;
      std::optional<std::string> plain = DesktopExecArgument(part);
      // The text around the placeholder must need no quoting, because quotes would wrap only part
      // of the argument.
      if (!plain || plain->front() == '"') return std::nullopt;
    }
    // The dereference relies on the loop above, which has already checked both parts.
    auto plain = [](const std::string& part) { return part.empty() ? part : *DesktopExecArgument(part); };
    // The argument %1, written with or without quotes, becomes %f.
    out += plain(before) + "%f" + plain(after);
  }
  return out;
}

std::optional<std::string> PackageText(const FileAssociation& a, const std::string& mime) {
  // The type name stands in when there is no description.
  std::optional<std::string> comment = XmlText(a.description.empty() ? a.type_name : a.description);
  std::optional<std::string> glob = XmlText("*" + a.extension);
  if (!comment || !glob) return std::nullopt;
  // PackageMimeType later reads the type back from this mime-type attribute.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"" +
         mime +
         "\">\n"
         "    <comment>" +
         *comment +
         "</comment>\n"
         "    <glob pattern=\"" +
         *glob +
         "\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

std::optional<std::string> DesktopText(const FileAssociation& a, const std::string& mime) {
  const FileAssociation::Verb* open = nullptr;
  std::vector<const FileAssociation::Verb*> actions;
  for (const FileAssociation::Verb& verb : a.verbs) {
    if (verb.command.empty()) continue;
    // Only open, edit and print with non-empty commands are used: open supplies Exec, and edit and
    // print become desktop actions.
    if (verb.name == "open")
      open = &verb;
    else if (verb.name == "edit" || verb.name == "print")
      actions.push_back(&verb);  // the others have no counterpart on the desktop
  }
  // Without open, the first of edit or print supplies Exec and is still listed as an action.
  if (!open) open = actions.empty() ? nullptr : actions.front();
  if (!open) return std::nullopt;
  std::optional<std::string> name = DesktopStringValue(a.description.empty() ? a.type_name : a.description);
  std::optional<std::string> exec = ExecValue(open->command);
  std::optional<std::string> icon = DesktopStringValue(a.icon_file);
  if (!name || !exec || !icon) return std::nullopt;
  std::string text = "[Desktop Entry]\nType=Application\nName=" + *name + "\nExec=" + *exec +
                     "\nMimeType=" + mime + ";\nNoDisplay=true\n";
  // The icon is checked even when empty, but an Icon line is written only for a non-empty one.
  if (!a.icon_file.empty()) text += "Icon=" + *icon + "\n";
  if (!actions.empty()) {
    text += "Actions=";
    for (const auto* verb : actions) text += verb->name + ";";
    text += "\n";
  }
  for (const auto* verb : actions) {
    std::string caption = verb->description.empty() ? verb->name : verb->description;
    // The first letter is upper-cased: "print" gives "Print".
    caption[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(caption[0])));
    std::optional<std::string> action_name = DesktopStringValue(caption);
    std::optional<std::string> action_exec = ExecValue(verb->command);
    if (!action_name || !action_exec) return std::nullopt;
    text += "\n[Desktop Action " + verb->name + "]\nName=" + *action_name + "\nExec=" + *action_exec + "\n";
  }
  return text;
}

std::string MimeAppsPath() { return XdgConfigHome() + "/mimeapps.list"; }

bool SetDefaultApplication(const std::string& mime, const std::string& entry) {
  // A missing file reads as empty text.
  std::string text = ReadFileText(MimeAppsPath()).value_or("");
  std::string out = WithDefaultApplication(text, mime, entry);
  // Unchanged text means no write.
  if (out == text) return true;
  std::error_code ec;
  fs::create_directories(XdgConfigHome(), ec);
  return ReplaceFileText(MimeAppsPath(), out);
}

// The type named in a package file this program wrote.
std::string PackageMimeType(const std::string& extension) {
  // Returns "" when the package or its attribute is missing.
  std::string text = ReadFileText(AssociationPackagePath(extension)).value_or("");
  size_t at = text.find("<mime-type type=\"");
  if (at == std::string::npos) return "";
  // 17 is the length of `<mime-type type="`.
  at += 17;
  return text.substr(at, text.find('"', at) - at);
}

bool RunTool(const char* tool, const std::string& folder) {
  std::string name = tool;
  std::vector<char*> argv = {name.data(), const_cast<char*>(folder.c_str()), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // The tool's standard output and error go to /dev/null.
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp searches PATH for the tool.
  int spawned = posix_spawnp(&pid, tool, &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return false;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kToolTimeoutMs);
  // Polls every 5 ms. On timeout the child is killed and then reaped, so no zombie remains.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // True only for a normal exit with status 0.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void CALLBACK_Flush(HWND, UINT, uintptr_t id, DWORD) {
  // Kills its own timer first, so each scheduled flush runs once.
  KillTimer(nullptr, id);
  FlushAssociationChanges();
}
}  // namespace

// Rewrites mimeapps.list text so that the [Default Applications] group maps mime to entry. The
// first mime= line there is replaced and later ones are dropped; otherwise the line goes at the
// group's end, or into a new group at the end. An empty entry removes every such line and adds
// none.
std::string WithDefaultApplication(std::string_view text, const std::string& mime, const std::string& entry) {
  std::istringstream in{std::string(text)};
  std::vector<std::string> lines;
  bool in_group = false, seen_group = false, done = entry.empty();
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '[') {
      // The group ends at the next header, so the mapping goes just before that header.
      if (in_group && !done) {
        lines.push_back(mime + "=" + entry + ";");
        done = true;
      }
      in_group = line == "[Default Applications]";
      seen_group = seen_group || in_group;
    } else if (in_group && line.rfind(mime + "=", 0) == 0) {
      if (!done) lines.push_back(mime + "=" + entry + ";");
      done = true;
      continue;
    }
    lines.push_back(line);
  }
  if (!done) {
    if (!seen_group) lines.push_back("[Default Applications]");
    lines.push_back(mime + "=" + entry + ";");
  }
  std::string out;
  // Every line ends in a newline, so text without a final one gains it.
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

std::string AssociationMimeType(const std::string& type_name) {
  std::string lower = SafeFileName(type_name);
  // Lower-cases ASCII letters only.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return "application/x-" + lower;
}

std::string AssociationPackagePath(const std::string& extension) {
  return XdgDataHome() + "/mime/packages/quellix-" + ExtensionStem(extension) + ".xml";
}

std::string AssociationDesktopPath(const std::string& extension) {
  return XdgDataHome() + "/applications/quellix-" + ExtensionStem(extension) + ".desktop";
}

bool ExportFileAssociation(const FileAssociation& association) {
  std::string mime = AssociationMimeType(association.type_name);
  std::optional<std::string> package = PackageText(association, mime);
  if (!package) return false;
  std::optional<std::string> desktop = DesktopText(association, mime);
  // A type without a command is only named; nothing opens it.
  bool has_command = std::any_of(association.verbs.begin(), association.verbs.end(),
                                 [](const FileAssociation::Verb& v) { return !v.command.empty(); });
  // A type with commands but no writable entry writes nothing.
  if (has_command && !desktop) return false;
  std::error_code ec;
  std::string package_path = AssociationPackagePath(association.extension);
  std::string desktop_path = AssociationDesktopPath(association.extension);
  fs::create_directories(fs::path(package_path).parent_path(), ec);
  fs::create_directories(fs::path(desktop_path).parent_path(), ec);
  // Read before the package is overwritten, while it still names the previous type.
  std::string old_mime = PackageMimeType(association.extension);
  if (!ReplaceFileText(package_path, *package)) return false;
  bool ok = true;
  if (desktop) {
    ok = ReplaceFileText(desktop_path, *desktop) &&
         SetDefaultApplication(mime, fs::path(desktop_path).filename().string());
  } else {
    // Without an entry, any stale one from an earlier export is removed.
    fs::remove(desktop_path, ec);
  }
  // The old type's default is released only after everything succeeded.
  if (ok && !old_mime.empty() && old_mime != mime) SetDefaultApplication(old_mime, "");
  // Failure rolls back both files and the new default.
  if (!ok) RemoveFileAssociation(association.extension);
  return ok;
}

bool RemoveFileAssociation(const std::string& extension) {
  std::string mime = PackageMimeType(extension);
  // The default is released first, because its type is read from the package that is deleted next.
  if (!mime.empty()) SetDefaultApplication(mime, "");
  std::error_code ec;
  fs::remove(AssociationPackagePath(extension), ec);
  fs::remove(AssociationDesktopPath(extension), ec);
  // Success means neither file remains, including when neither existed.
  return !fs::exists(AssociationPackagePath(extension), ec) &&
         !fs::exists(AssociationDesktopPath(extension), ec);
}

void SHChangeNotify(LONG event, UINT, const void*, const void*) {
  // Only association changes schedule a flush.
  if (!(event & SHCNE_ASSOCCHANGED)) return;
  if (change_pending.exchange(true)) return;
  SetTimer(nullptr, 0, 0, CALLBACK_Flush);
}

int FlushAssociationChanges() {
  // The flag is cleared before the tools run, so a notice during the run schedules another flush.
  if (!change_pending.exchange(false)) return 0;
  int runs = 0;
  std::string mime = XdgDataHome() + "/mime";
  std::string applications = XdgDataHome() + "/applications";
  std::error_code ec;
  // runs counts the tools that succeeded, from 0 to 2.
  if (fs::exists(mime + "/packages", ec)) runs += RunTool("update-mime-database", mime);
  if (fs::exists(applications, ec)) runs += RunTool("update-desktop-database", applications);
  return runs;
}

}  // namespace plat
