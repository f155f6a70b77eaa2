// Reads arbitrary bytes as the wave file the file input plays: an accepted
// file gives PCM in whole containers of 1 to 4 bytes, and samples that are
// bytes of the file lying right after the header of a data chunk (samples
// of 3 and 4-byte containers may have moved to the top of their containers).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/ScratchFiles.h"
#include "platform/mm/WaveFileInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzzsupport::WriteScratchFile("input.wav", data, size);
  plat::WAVEFORMATEX format{};
  std::vector<plat::BYTE> samples;
  if (!plat::wave::ReadWaveFile(file, &format, &samples)) return 0;
  if (format.wFormatTag != plat::WAVE_FORMAT_PCM || format.nChannels == 0 || format.nSamplesPerSec == 0 ||
      format.wBitsPerSample % 8 != 0 || format.wBitsPerSample < 8 || format.wBitsPerSample > 32 ||
      format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8)
    std::abort();
  if (samples.size() > size) std::abort();
  // Some data chunk's header is followed by exactly these bytes.
  const bool moved = format.wBitsPerSample > 16;
  for (size_t at = 12; at + 8 <= size - samples.size(); ++at)
    if (std::memcmp(data + at, "data", 4) == 0 &&
        (samples.empty() || moved || std::memcmp(data + at + 8, samples.data(), samples.size()) == 0))
      return 0;
  std::abort();
}
