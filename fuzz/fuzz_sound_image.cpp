// Reads arbitrary bytes as a wave sound in memory: the parse must either
// refuse them or find a PCM format and a data region of whole blocks inside
// the bytes, and playing them reads nothing past them. The sound goes to the
// virtual loopback output with the clock stopped, a device that takes it and
// makes no sound, so no input waits for it to end: it is stopped at once.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/mm/PlaySound.h"
#include "platform/mm/WaveDevices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet_devices = [] {
    setenv("QUELLIX_AUDIO", "virtual", 1);
    plat::clock::UseManual();
    return plat::wavedev::RebuildDeviceTable();
  }();
  if (!quiet_devices) std::abort();
  // A copy of exactly `size` bytes, so a read past them is caught.
  std::vector<uint8_t> bytes(data, data + size);
  plat::WaveImage image;
  const bool parsed = plat::ParseWaveImage(bytes.data(), bytes.size(), &image);
  if (parsed) {
    if (image.data_offset > bytes.size() || image.data_size > bytes.size() - image.data_offset) std::abort();
    if (image.format.nBlockAlign == 0 || image.data_size % image.format.nBlockAlign != 0) std::abort();
  }
  const bool played =
      plat::PlaySoundMemory(bytes.data(), bytes.size(), plat::SND_ASYNC | plat::SND_NODEFAULT);
  if (played && !parsed) std::abort();
  // A sound with samples plays until it is stopped; silence returns at once.
  if (played && plat::IsSoundPlaying() != (image.data_size > 0)) std::abort();
  plat::PlaySoundA(nullptr, nullptr, 0);
  if (plat::IsSoundPlaying()) std::abort();
  return 0;
}
