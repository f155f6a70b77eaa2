#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "support/ChildProcess.h"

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

// Every variable of ours the program can read is in its usage: each name the
// program's file holds, the testing ones under a heading of their own.
TEST(CommandLine, UsageNamesEveryVariableTheProgramReads) {
  const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quellix";
  std::ifstream in(program, std::ios::binary);
  ASSERT_TRUE(in) << program;
  // In one read: the sanitized program is hundreds of megabytes, too many
  // to take a character at a time.
  std::string bytes(std::filesystem::file_size(program), '\0');
  ASSERT_TRUE(in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) << program;
  const std::string usage = app::UsageText();
  const std::string testing = usage.substr(std::min(usage.find("Testing"), usage.size()));
  std::set<std::string> names;
  for (size_t at = bytes.find("QUELLIX_"); at != std::string::npos; at = bytes.find("QUELLIX_", at + 1)) {
    size_t end = at + 8;
    while (end < bytes.size() && (std::isupper(static_cast<unsigned char>(bytes[end])) || bytes[end] == '_'))
      ++end;
    names.insert(bytes.substr(at, end - at));
  }
  EXPECT_GE(names.size(), 8u) << "too few names found: the program's file is not what this test thinks";
  for (const std::string& name : names) EXPECT_NE(usage.find(name), std::string::npos) << name;
  for (const char* name :
       {"QUELLIX_FAULTY_INPUT", "QUELLIX_FAULTY_OUTPUT", "QUELLIX_CDROM_", "QUELLIX_TESTING"})
    EXPECT_NE(testing.find(name), std::string::npos) << name << " is not under the heading for testing";
}

// The program beside this test program, run with no display to reach, as on
// a server or in a terminal without a desktop.
testsupport::CommandRun RunProgram(const std::string& args) {
  const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quellix";
  return testsupport::RunCommand(
      "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER QUELLIX_BACKEND=sdl '" +
      program.string() + "' " + args + " 2>&1");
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

}  // namespace
