#pragma once
// The file input: a capture device that plays a wave file as if it were
// heard, over and over. The file comes from QUELLIX_AUDIO_FILE or from
// SetFileInputPath.
#include <memory>
#include <string>
#include <vector>

#include "platform/mm/WaveDriver.h"

namespace plat::wave {

std::shared_ptr<WaveDevice> MakeFileInputDevice();

// Reads the format and the samples of a PCM RIFF WAVE file. The one place
// that knows the file layout, so it can move onto the file layer later.
// On failure `problem` (when given) says why, as the end of a sentence about
// the file ("is empty", "is not a wave file", "cannot be read (Permission
// denied)").
bool ReadWaveFile(const std::string& path, WAVEFORMATEX* format, std::vector<BYTE>* data,
                  std::string* problem = nullptr);

}  // namespace plat::wave

namespace plat::wavedev {

// The file the file input plays from its next open; empty goes back to the
// environment variable.
void SetFileInputPath(const std::string& path);

// Why the last open of the file input on this thread failed, naming the file
// ("the file input's file \"/x.wav\" is empty"); empty when the last open
// worked or gave no reason. Taking it clears it.
std::string TakeFileInputProblem();

}  // namespace plat::wavedev
