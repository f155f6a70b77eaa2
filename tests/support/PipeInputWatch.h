#pragma once
// A pipe standing in for the desktop's connection in the waits of a thread
// that watches one: its read end is the watched descriptor, a byte written
// makes input come, and `in_hand` stands for input a library read ahead of
// the descriptor.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "platform/kernel/ThreadQueue.h"
#include "platform/kernel/WaitCore.h"

namespace testsupport {

class PipeInputWatch final : public plat::waitcore::InputWatch {
 public:
  PipeInputWatch() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
  }
  ~PipeInputWatch() override {
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }
  PipeInputWatch(const PipeInputWatch&) = delete;
  PipeInputWatch& operator=(const PipeInputWatch&) = delete;

  int Descriptor() override { return fds_[0]; }
  bool InputInHand() override { return in_hand.exchange(false); }
  void Watched(bool readable) override {
    if (readable) {
      char byte = 0;
      while (read(fds_[0], &byte, 1) > 0) {
      }
    }
    ++watched;
  }
  void ArrivedLocked() override {
    plat::CurrentThreadQueue()->input_pending = true;
    ++arrived;
  }
  void Send() {
    const char byte = 1;
    [[maybe_unused]] auto written = write(fds_[1], &byte, 1);
  }

  std::atomic<bool> in_hand{false};
  std::atomic<int> watched{0};
  std::atomic<int> arrived{0};

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace testsupport
