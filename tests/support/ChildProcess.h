#pragma once
// Another process's hand in a test: a forked child that does one plain thing.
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

}  // namespace testsupport
