// Reads arbitrary bytes as the stored bytes of a file storage component: the
// read must either fail or take a count that fits in what follows, and what
// it took must write back as the same bytes. A wave sound reads them as its
// stored sound and plays them, reading nothing past the bytes stored, into
// the virtual loopback output with the clock stopped (no sound, no waiting).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/Clock.h"
#include "platform/mm/PlaySound.h"
#include "platform/mm/WaveDevices.h"
#include "platform/vcl/Streams.h"
#include "utility/qelFileStorage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet_devices = [] {
    setenv("QUELLIX_AUDIO", "virtual", 1);
    plat::clock::UseManual();
    return plat::wavedev::RebuildDeviceTable();
  }();
  if (!quiet_devices) std::abort();
  vcl::TMemoryStream input;
  input.WriteBuffer(data, static_cast<int64_t>(size));
  input.SetPosition(0);
  utility::TqelWav store(nullptr);
  store.SetPlayFrom(utility::pfDFM);
  try {
    store.ReadData(input);
  } catch (const vcl::Exception&) {
    if (store.DataSize() != 0) std::abort();  // a refused read keeps nothing
    return 0;
  }
  if (size < 4 || store.DataSize() > size - 4) std::abort();
  vcl::TMemoryStream output;
  store.WriteData(output);
  if (output.Size() != static_cast<int64_t>(4 + store.DataSize())) std::abort();
  if (std::memcmp(output.Memory(), data, static_cast<size_t>(output.Size())) != 0) std::abort();
  // The store holds exactly the bytes read, so a read past them is caught.
  store.Play();
  store.Stop();
  if (plat::IsSoundPlaying()) std::abort();
  return 0;
}
