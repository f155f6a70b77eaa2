#pragma once
// The compression manager and the registered audio file classes, with which
// the player source opens and converts files: set up for a test, taken down
// after it.
#include "engine/MMACM.h"
#include "files/MMAudReg.h"
#include "platform/mm/Acm.h"

namespace filestest {

inline void SetUpPlayerClasses() {
  plat::RegisterAcmModule();
  engine::LoadACM();
  files::RegisterAudioFileClasses();
}

inline void TearDownPlayerClasses() {
  files::ClearFileClasses();
  engine::UnloadACM();
  plat::RegisterAcmModule();
}

}  // namespace filestest
