/*
 * Binds the MP3 encoder module's entry points by name through one lazily built binding, and
 * exposes its loader, its table of entries, unloading and the module name; every accessor here
 * goes through that same function-local static.
 */
#include "files/LameEnc.h"

#include <iterator>

#include "files/ModuleLoader.h"

namespace files {

namespace {

// Bound by name in the order of TLameEncoder.
constexpr const char* kLameEntryNames[] = {"beInitStream",  "beEncodeChunk", "beDeinitStream",
                                           "beCloseStream", "beVersion",     "beWriteVBRHeader",
                                           "beWriteInfoTag"};
// Each name fills one pointer slot of TLameEncoder in order, so a name list and record that
// disagree in length fail to compile.
static_assert(std::size(kLameEntryNames) * sizeof(void*) == sizeof(TLameEncoder));
// The first four names, the stream entries, must bind for a load to succeed; the rest may stay
// null.
constexpr size_t kRequiredEntries = 4;

TModuleBinding<TLameEncoder>& LameBinding() {
  static TModuleBinding<TLameEncoder> binding("LAME_ENC.DLL", kLameEntryNames, kRequiredEntries);
  return binding;
}

}  // namespace

TModuleLoader& LameEncoderLoader() { return LameBinding().Loader(); }

const TLameEncoder& LameEncoder() { return LameBinding().Api(); }

void FreeLameEncoder() { LameEncoderLoader().Unload(); }

void SetLameEncoderModuleName(const std::string& name) { LameEncoderLoader().SetModuleName(name); }

}  // namespace files
