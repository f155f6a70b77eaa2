#pragma once
// Another process's hand in a test: a forked child that does one plain thing.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace testsupport {

// A child process writes `text` beside `path` and renames it over `path`, as
// a program saving a file safely does. True when the child succeeded. The
// child makes no call into the program's own code.
bool ReplaceFileInChild(const std::string& path, const std::string& text);

// A shell command's exit status (-1 when it did not exit by itself) and all
// it wrote, standard output and error together when the command says 2>&1.
struct CommandRun {
  int exit_code = -1;
  std::string output;
};
CommandRun RunCommand(const std::string& command);

// This test program again, running only the tests `gtest_filter` names, as
// a user runs programs: without the capabilities that let root read and
// write past a file's mode (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH), so a
// file at mode 000 is as closed to it as to its owner. It inherits this
// process's environment; its output and error come back together.
CommandRun RunThisProgramWithoutModeBypass(const std::string& gtest_filter);

// This test program again, running only the tests `gtest_filter` names, with
// this process's environment, its output and error written to `log` (this
// process's own when empty). Its pid, or 0 when it could not be started.
pid_t StartThisProgram(const std::string& gtest_filter, const std::string& log = "");

// The wait status of the child `pid` once it has ended, heard as it ends;
// nothing when it still runs after `limit` (it is left running then).
std::optional<int> WaitForEnd(pid_t pid, std::chrono::milliseconds limit);

}  // namespace testsupport
