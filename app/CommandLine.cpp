#include "app/CommandLine.h"

#include <string_view>

namespace app {

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (arg == "-h" || arg == "--help") {
      result.action = CommandAction::ShowHelp;
      continue;
    }
    result.action = CommandAction::Fail;
    result.error = arg.starts_with('-') ? "unknown option '" + std::string(arg) + "'"
                                        : "unexpected argument '" + std::string(arg) + "'";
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
         "                      DBUS_SYSTEM_BUS_ADDRESS is asked to end the session\n";
}

}  // namespace app
