#pragma once
// The sound card: one device per capture or playback device the backend's
// audio offers. The device's own thread and the port meet in a ring, so that
// thread never waits for the lock every queue and event shares.
#include <memory>
#include <string>
#include <vector>

#include "platform/mm/WaveDriver.h"

namespace plat::wave {

struct HostDevices {
  std::vector<std::shared_ptr<WaveDevice>> in;
  std::vector<std::shared_ptr<WaveDevice>> out;
  // The devices the mapper stands for.
  size_t default_in = 0;
  size_t default_out = 0;
  // Why there are none, when the sound server could not be reached.
  std::string absent;
};

// Asks the backend for its devices again (none where it has no sound).
HostDevices ScanHostDevices();
// The one listener of the backend's device changes, called on its thread.
void ListenToHostDevices(void (*listener)());

// The words of the last failure of a sound-card device ("The device "X" is
// gone: ..."), which the error text of its result code gives until the next.
void SetHostTrouble(MMRESULT result, const std::string& text);
bool HostTroubleText(MMRESULT result, std::string* text);

}  // namespace plat::wave
