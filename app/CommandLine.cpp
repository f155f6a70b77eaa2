/*
 * Turns the command line into an action, supplies the usage text and finds environment variables
 * set to values the program cannot use. ParseCommandLine only knows the help flags and refuses
 * every other argument. EnvironmentProblems builds one message per unusable variable. Values from
 * the command line and the environment pass through Printable before they go into a message, so no
 * control byte reaches a terminal raw.
 */
#include "app/CommandLine.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/kernel/CueSheet.h"
#include "platform/kernel/Profile.h"

namespace app {

// Each byte below 0x20, and 0x7F, becomes \xNN; for example a tab in "a<tab>b" gives a\x09b. A
// backslash is doubled, so a real \x in the text cannot be mistaken for an escape. Bytes 0x80 and
// above pass unchanged.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      // "\x%02x" writes four characters plus the terminator, which fits in 8.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

std::string Quoted(const char* value) { return "\"" + Printable(value) + "\""; }

// Why `path` cannot take a file the program writes; empty when it can.
std::string UnwritablePlace(const std::string& path) {
  struct stat st;
  // Any existing entry other than a folder is accepted; its write permission is not checked.
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? "is a folder" : "";
  const size_t slash = path.find_last_of('/');
  // The folder is everything before the last slash: "a.txt" gives ".", "/x" gives "/", "/tmp/q/s"
  // gives "/tmp/q".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "is in a folder that does not exist";
  return "";
}

}  // namespace

std::vector<std::string> EnvironmentProblems() {
  std::vector<std::string> problems;
  // An empty value counts as unset, like a missing one; "virtual" is the only value accepted.
  if (const char* audio = std::getenv("QUELLIX_AUDIO");
      audio && *audio && std::string_view(audio) != "virtual")
    problems.push_back(
        "QUELLIX_AUDIO " + Quoted(audio) +
        " is not \"virtual\" (the only value it takes); the machine's sound devices are listed");
  if (const char* stats = std::getenv("QUELLIX_STATS"); stats && *stats)
    if (const std::string why = UnwritablePlace(stats); !why.empty())
      problems.push_back("QUELLIX_STATS " + Quoted(stats) + " " + why + "; no figures are written");
  // The profile is read once now, so one it cannot read is told at start.
  plat::CheckUserProfile();
  // Checks the 23 variables QUELLIX_CDROM_D to QUELLIX_CDROM_Z. Only whether ReadCueImage succeeds
  // matters: the sheet, data and sector count it fills are thrown away.
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    const std::string name = std::string("QUELLIX_CDROM_") + letter;
    const char* cue = std::getenv(name.c_str());
    if (!cue || !*cue) continue;
    plat::CueSheet sheet;
    std::string data, error;
    int64_t sectors = 0;
    if (!plat::ReadCueImage(cue, sheet, data, sectors, error))
      problems.push_back(name + " " + Quoted(cue) + " is no disc image (" + Printable(error) +
                         "); the drive shows no tracks");
  }
  return problems;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  // A help flag may repeat and does not stop the scan. Any other argument ends it at once with
  // Fail, even after a help flag: "-h x" fails. No arguments leaves Run.
  for (int i = 1; i < argc; ++i) {
    // A null entry is read as an empty argument, which is then refused as unexpected.
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == "-h" || arg == "--help") {
      result.action = CommandAction::ShowHelp;
      continue;
    }
    result.action = CommandAction::Fail;
    // An argument that starts with a dash is reported as an option, anything else as an argument.
    result.error = arg.starts_with('-') ? "unknown option '" + Printable(arg) + "'"
                                        : "unexpected argument '" + Printable(arg) + "'";
    return result;
  }
  return result;
}

std::string UsageText() {
  return "Usage: quellix [-h | --help]\n"
         "A real-time audio spectrum analyser.\n"
         "\n"
         "Options:\n"
         "  -h, --help          print this help and exit\n"
         "\n"
         "Environment:\n"
         "  QUELLIX_BACKEND     where windows are shown: \"sdl\" (the default; needs a display)\n"
         "                      or \"headless\" (kept in memory, nothing on the screen)\n"
         "  QUELLIX_AUDIO       \"virtual\" hides the real sound devices; only the loopback\n"
         "                      and file input devices are listed (unset: real devices too)\n"
         "  QUELLIX_AUDIO_FILE  the wave file the file input device plays, over and over\n"
         "  QUELLIX_REGISTRY    the settings store (default: $XDG_CONFIG_HOME/quellix/registry.reg,\n"
         "                      or ~/.config/quellix/registry.reg)\n"
         "  QUELLIX_PROFILE     the profile file (default: win.ini in the same folder)\n"
         "  QUELLIX_STATS       a file the program rewrites once a second with the frames it has\n"
         "                      presented and its refresh passes (for measuring it)\n"
         "  XDG_DATA_HOME       the analyser projects are kept in $XDG_DATA_HOME/quellix/Analyzer Projects\n"
         "                      (default: ~/.local/share/quellix/Analyzer Projects)\n"
         "\n"
         "Testing (set by the program's own tests; not for everyday use):\n"
         "  QUELLIX_FAULTY_INPUT, QUELLIX_FAULTY_OUTPUT\n"
         "                      list the test devices \"Faulty Input\" and \"Faulty Output\",\n"
         "                      failing the calls named (\"open,start\", \"open=4\"; empty: none)\n"
         "  QUELLIX_CDROM_<letter>\n"
         "                      a disc image (.cue) shown as the CD drive <letter> (D to Z)\n"
         "  QUELLIX_TESTING     refuse the machine's system bus: only a private one given by\n"
         "                      DBUS_SYSTEM_BUS_ADDRESS is asked to end the session\n"
         "  QUELLIX_STOP_SAVE_AT\n"
         "                      stop the program (SIGSTOP) at the named point of a save of a\n"
         "                      file with other names, for a test to kill it there\n";
}

}  // namespace app
