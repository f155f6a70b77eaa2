#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using app::CommandAction;

TEST(CommandLine, HelpIsShownAndAnythingUnknownIsRefused) {
  const struct {
    std::vector<const char*> args;
    CommandAction action;
    const char* error;
  } cases[] = {
      {{}, CommandAction::Run, ""},
      {{"--help"}, CommandAction::ShowHelp, ""},
      {{"-h"}, CommandAction::ShowHelp, ""},
      {{"--hlep"}, CommandAction::Fail, "unknown option '--hlep'"},
      {{"-"}, CommandAction::Fail, "unknown option '-'"},
      {{"song.wav"}, CommandAction::Fail, "unexpected argument 'song.wav'"},
      // A bad word after a good one is not lost behind the help.
      {{"--help", "--verbose"}, CommandAction::Fail, "unknown option '--verbose'"},
      // What the terminal would take as its own commands is shown, not sent.
      {{"\x1b]0;owned\x07\x1b[2J"}, CommandAction::Fail, "unexpected argument '\\x1b]0;owned\\x07\\x1b[2J'"},
      {{"-a\\b\x7f\r\n"}, CommandAction::Fail, "unknown option '-a\\\\b\\x7f\\x0d\\x0a'"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv{"quellix"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const app::CommandLine line = app::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.error, c.error);
  }
}

TEST(CommandLine, UsageNamesTheOptionsAndTheVariablesThatChooseBackendAndAudio) {
  const std::string usage = app::UsageText();
  for (const char* word : {"--help", "QUELLIX_BACKEND", "headless", "QUELLIX_AUDIO", "virtual"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
}

// Every variable of ours the program can read is in its usage, the testing
// ones under a heading of their own. The program reads what its sources name:
// each string in them that starts with QUELLIX_ (a variable, or the stem of
// the drive letters' variables).
TEST(CommandLine, UsageNamesEveryVariableTheProgramReads) {
  const std::string usage = app::UsageText();
  const std::string testing = usage.substr(std::min(usage.find("Testing"), usage.size()));
  const std::regex literal("\"(QUELLIX_[A-Z_]*)");
  std::set<std::string> names;
  for (const char* folder : {"app", "controls", "displays", "engine", "files", "modules", "platform", "skin", "utility"})
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::filesystem::path(QUELLIX_SOURCE_DIR) / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") continue;
      std::ifstream in(entry.path());
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
        names.insert((*it)[1]);
    }
  EXPECT_GE(names.size(), 8u) << "too few names found: the sources are not where this test looks";
  for (const std::string& name : names) EXPECT_NE(usage.find(name), std::string::npos) << name;
  for (const char* name :
       {"QUELLIX_FAULTY_INPUT", "QUELLIX_FAULTY_OUTPUT", "QUELLIX_CDROM_", "QUELLIX_TESTING"})
    EXPECT_NE(testing.find(name), std::string::npos) << name << " is not under the heading for testing";
}

// The program beside this test program, run with no display to reach, as on
// a server or in a terminal without a desktop.
// `environment` adds NAME=value words; a run that has not ended in a minute
// is ended and fails.
testsupport::CommandRun RunProgram(const std::string& args, const std::string& environment = "") {
  const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quellix";
  return testsupport::RunCommand(
      "timeout -k 5 60 env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER "
      "QUELLIX_BACKEND=sdl " +
      environment + " '" + program.string() + "' " + args + " 2>&1");
}

// A display number no X server answers at on this machine.
std::string UnservedDisplay() {
  for (int n = 271;; ++n)
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
        !std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
      return ":" + std::to_string(n);
}

TEST(Program, RunsWithoutADisplayQuietlyAndRefusesUnknownOptions) {
  const struct {
    const char* args;
    int exit_code;
    const char* says;
  } cases[] = {
      {"", 1, "cannot open the analyser window"},
      {"--help", 0, "QUELLIX_BACKEND"},
      {"--frobnicate", 2, "unknown option '--frobnicate'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const testsupport::CommandRun run = RunProgram(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("error:", 0), 0u) << line;
  }
}

// A display that names no server: the program says it cannot open its
// window and ends, rather than run for ever on a driver that shows nothing.
TEST(Program, ADisplayWithNoServerEndsTheProgramWithItsMessage) {
  const std::string display = UnservedDisplay();
  const testsupport::CommandRun run = RunProgram("", "DISPLAY=" + display);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("quellix: cannot open the analyser window: the display could not be opened: no X "
                            "server answers at DISPLAY=" +
                            display),
            std::string::npos)
      << run.output;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) EXPECT_NE(line.rfind("error:", 0), 0u) << line;
}

// Variables set to what the program cannot use are told once at the start,
// each with what the program does instead.
TEST(Program, VariablesItCannotUseAreToldOnceAtTheStart) {
  testsupport::TempDir temp;
  const std::string folder = temp.path().string();
  const testsupport::CommandRun run = RunProgram(
      "", "QUELLIX_AUDIO=junk QUELLIX_STATS='" + folder + "' QUELLIX_PROFILE='" + folder +
              "' QUELLIX_CDROM_D=/nowhere/disc.cue QUELLIX_REGISTRY='" + folder + "/registry.reg'");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  const std::vector<std::string> said = {
      "quellix: QUELLIX_AUDIO \"junk\" is not \"virtual\" (the only value it takes); the machine's sound "
      "devices are listed\n",
      "quellix: QUELLIX_STATS \"" + folder + "\" is a folder; no figures are written\n",
      "quellix: profile " + folder + " is not a regular file; it was not read",
      "quellix: QUELLIX_CDROM_D \"/nowhere/disc.cue\" is no disc image (",
  };
  for (const std::string& line : said) {
    const size_t at = run.output.find(line);
    EXPECT_NE(at, std::string::npos) << line << " in:\n" << run.output;
    EXPECT_EQ(run.output.find(line, at + 1), std::string::npos) << "told twice: " << line;
  }
  // Usable values say nothing.
  const testsupport::CommandRun quiet = RunProgram("", "QUELLIX_AUDIO=virtual QUELLIX_STATS='" + folder +
                                                           "/stats' QUELLIX_REGISTRY='" + folder + "/r.reg'");
  EXPECT_EQ(quiet.output.find("QUELLIX_"), std::string::npos) << quiet.output;
}

}  // namespace
