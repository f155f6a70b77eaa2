#pragma once
// The faulty pair, "Faulty Input" and "Faulty Output": virtual devices that
// tests configure to refuse formats, withhold notices or fail calls. Without
// configuration they behave like a silent input and a discarding output.
// They are test devices: the table lists them only where a test asks for
// them, never on a user's machine.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/mm/WaveDriver.h"

namespace plat::wavedev {

struct FaultyConfig {
  // True refuses the format with WAVERR_BADFORMAT (also for format queries).
  std::function<bool(const WAVEFORMATEX&)> refuse_format;
  // Calls that fail, with the code they return.
  std::map<wave::Call, MMRESULT> fail;
  // Notices (WIM_* / WOM_*) that are never delivered.
  std::set<UINT> withhold;
  // The standard formats the capabilities announce.
  DWORD formats = WAVE_FORMAT_STANDARD_ALL;
  // Positions asked in samples come back in bytes.
  bool position_in_bytes_only = false;
};

// Whether the next build of the device table lists the pair: where this
// process asked for it, or where QUELLIX_FAULTY_INPUT or QUELLIX_FAULTY_OUTPUT
// is set (a program that tests start in a process of its own).
void ListFaultyDevices(bool listed);
bool FaultyDevicesListed();

void SetFaultyInput(const FaultyConfig& config);
void SetFaultyOutput(const FaultyConfig& config);
// Both back to no faults.
void ResetFaulty();

// The calls a list names, for a program that tests start in a process of its
// own: comma-separated call names (open, close, prepare, unprepare, queue,
// start, stop, reset, pause, restart, breakloop, position, caps, getvolume,
// setvolume), each failing with MMSYSERR_ALLOCATED or with the code after
// "=" ("open=6"). False when a name or code is not understood; the calls
// understood are in `fail` all the same.
bool ParseFaultyCalls(const std::string& list, std::map<wave::Call, MMRESULT>* fail);
// Where QUELLIX_FAULTY_INPUT or QUELLIX_FAULTY_OUTPUT is set, the faulty
// input or output fails the calls it lists (and nothing else); a device
// without its variable keeps its configuration. The device table applies
// them each time it is built.
void ConfigureFaultyFromEnvironment();

}  // namespace plat::wavedev

namespace plat::wave {

// The output first, then the input.
std::vector<std::shared_ptr<WaveDevice>> MakeFaultyDevices();

}  // namespace plat::wave
