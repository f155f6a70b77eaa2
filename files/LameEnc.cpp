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

TModuleBinding<TLameEncoder>& Binding() {
  static TModuleBinding<TLameEncoder> binding("LAME_ENC.DLL", kEntryNames, kRequiredEntries);
  return binding;
}

}  // namespace

TModuleLoader& LameEncoderLoader() { return Binding().Loader(); }

const TLameEncoder& LameEncoder() { return Binding().Api(); }

void FreeLameEncoder() { LameEncoderLoader().Unload(); }

void SetLameEncoderModuleName(const std::string& name) { LameEncoderLoader().SetModuleName(name); }

}  // namespace files
