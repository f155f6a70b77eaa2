#pragma once
// What the program's command line asks for. The analyser takes no arguments
// yet beyond its usage; anything else is refused rather than ignored, so a
// mistyped option is noticed.
#include <string>
#include <string_view>
#include <vector>

namespace app {

enum class CommandAction { Run, ShowHelp, Fail };

struct CommandLine {
  CommandAction action = CommandAction::Run;
  std::string error;  // why the line was refused (Fail)
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// The options and the environment variables the program reads.
std::string UsageText();

// `text` as it may go to a terminal: control bytes (an escape sequence
// would act on the terminal) written as \xNN, a backslash as \\.
std::string Printable(std::string_view text);

// One line for each of the program's variables that is set to a value it
// cannot use, saying what it does instead; empty when all are usable.
std::vector<std::string> EnvironmentProblems();

}  // namespace app
