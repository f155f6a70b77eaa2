#pragma once
// The any-format player source read without a device, with the file classes,
// the compression manager and the program's resources in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "WaveFixtures.h"
#include "engine/MMACM.h"
#include "files/MMAudReg.h"
#include "files/MMAudioFile.h"
#include "platform/kernel/Resources.h"
#include "platform/mm/Acm.h"
#include "resources/ProgramResources.h"
#include "support/TempDir.h"

namespace filestest {

using files::TMMAudioFile;

inline int16_t At(const Bytes& b, size_t sample) {
  int16_t v;
  std::memcpy(&v, b.data() + 2 * sample, 2);
  return v;
}

// Everything the source gives, read in pieces of `piece` bytes; `pulls` gets
// what each pull returned.
// At most `limit` bytes are kept.
inline Bytes ReadAll(TMMAudioFile& file, int32_t piece, std::vector<int32_t>* pulls = nullptr,
                     size_t limit = SIZE_MAX) {
  Bytes out;
  Bytes buf(static_cast<size_t>(piece));
  bool more = true;
  for (int guard = 0; guard < 100000 && out.size() < limit; ++guard) {
    const int32_t n = file.ReadBuffer(buf.data(), piece, more);
    if (pulls) pulls->push_back(n);
    out.insert(out.end(), buf.begin(), buf.begin() + n);
    if (!more && n == 0) break;
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

class AudioFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::RegisterResourceTable(nullptr, ProgramResourceTable());
    plat::RegisterAcmModule();
    engine::LoadACM();
    files::RegisterAudioFileClasses();
  }
  void TearDown() override {
    files::ClearFileClasses();
    engine::UnloadACM();
    plat::RegisterAcmModule();
    plat::UnregisterResourceTable(nullptr, ProgramResourceTable());
  }
  std::string Make(const plat::WAVEFORMATEX& f, const Bytes& data) {
    const std::string name = dir_.File("in.wav");
    WriteWave(name, f, data);
    return name;
  }
  void Start(TMMAudioFile& file, const std::string& name) {
    file.SetFileName(name);
    ASSERT_FALSE(file.IsEmpty());
    file.OpenChain(4096);
    file.StartChain();
  }

  testsupport::TempDir dir_;
};

}  // namespace filestest
