#include "files/LameEnc.h"

#include <iterator>

#include "files/ModuleLoader.h"

namespace files {

namespace {

// Bound by name in the order of TLameEncoder.
constexpr const char* kEntryNames[] = {"beInitStream", "beEncodeChunk",    "beDeinitStream", "beCloseStream",
                                       "beVersion",    "beWriteVBRHeader", "beWriteInfoTag"};
static_assert(std::size(kEntryNames) * sizeof(void*) == sizeof(TLameEncoder));
constexpr size_t kRequiredEntries = 4;

TLameEncoder& Entries() {
  static TLameEncoder entries;
  return entries;
}

}  // namespace

TModuleLoader& LameEncoderLoader() {
  static TModuleLoader loader("LAME_ENC.DLL", kEntryNames, kRequiredEntries,
                              reinterpret_cast<plat::FARPROC*>(&Entries()));
  return loader;
}

const TLameEncoder& LameEncoder() { return Entries(); }

void FreeLameEncoder() { LameEncoderLoader().Unload(); }

void SetLameEncoderModuleName(const std::string& name) { LameEncoderLoader().SetModuleName(name); }

}  // namespace files
