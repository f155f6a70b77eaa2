#pragma once
// bench/load (a busy loop per core at normal priority) for as long as this
// object lives; it ends with this process too.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class TLoad {
 public:
  TLoad() {
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      execl(QUELLIX_BENCH_LOAD, QUELLIX_BENCH_LOAD, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TLoad() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  TLoad(const TLoad&) = delete;
  TLoad& operator=(const TLoad&) = delete;

  // False when it could not start or has ended.
  bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};
