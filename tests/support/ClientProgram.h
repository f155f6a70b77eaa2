#pragma once
// Another client of the sound server this process is pointed at (see
// SoundServer): one of the server's command-line programs (parec, paplay,
// ...) started with this process's environment, its output thrown away,
// told to end (SIGTERM) when the object goes, and with this process.
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class ClientProgram {
 public:
  explicit ClientProgram(const std::vector<std::string>& args);
  ~ClientProgram();
  ClientProgram(const ClientProgram&) = delete;
  ClientProgram& operator=(const ClientProgram&) = delete;

  // False once it has ended (or never started).
  bool Running() const;
  // Waits for its end; true when it exited with status 0.
  bool Finish();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace testsupport
