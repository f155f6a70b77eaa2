// Reads arbitrary bytes as a spectrum value file (a frozen spectrum, the
// default.sav of the last store, a background) at the shortest and the
// longest FFT length: a line that is no integer refuses the whole load with
// one box naming the file and leaves every value as it was, nothing else is
// ever said, and the values a load leaves write back and read again the same,
// silently.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "displays/MMSpectrum.h"
#include "fuzz/ScratchFiles.h"
#include "platform/user/MessageBox.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"

namespace {

std::vector<std::string> boxes;

// A spectrum of each length and one to read its values back into, made once:
// a spectrum starts and stops the shared peak timer as it comes and goes.
struct Pair {
  displays::TMMSpectrum* loaded;
  displays::TMMSpectrum* again;
};

std::vector<Pair> MakePairs() {
  setenv("QUELLIX_BACKEND", "headless", 1);
  vcl::InitApplication();
  vcl::InitForms();
  // Every box is answered at once, and noted.
  plat::SetDialogScript([](const plat::DialogRequest& r) -> std::optional<plat::DialogAnswer> {
    boxes.push_back(r.title + ": " + r.text);
    return plat::DialogAnswer{};
  });
  std::vector<Pair> pairs;
  for (int32_t length : {8, displays::TMMSpectrum::kMaxFFTLength}) {
    Pair pair{new displays::TMMSpectrum(nullptr), new displays::TMMSpectrum(nullptr)};
    pair.loaded->SetFFTLength(length);
    pair.again->SetFFTLength(length);
    pairs.push_back(pair);
  }
  return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the process and never destroyed: the displays live to its end.
  static const std::vector<Pair>& pairs = *new std::vector<Pair>(MakePairs());
  const std::string file = fuzzsupport::WriteScratchFile("values.sav", data, size);
  const std::string copy = fuzzsupport::ScratchFile("copy.sav");
  for (const Pair& pair : pairs) {
    const int32_t lines = pair.loaded->FFTLength() / 2;
    for (int32_t k = 0; k < lines; ++k) {
      pair.loaded->SetDisplayValue(k, -12345);
      pair.again->SetDisplayValue(k, 54321);
    }
    boxes.clear();
    pair.loaded->LoadFromFile(file);
    if (boxes.size() > 1) std::abort();
    if (boxes.size() == 1) {
      if (!boxes[0].starts_with("code: sp 5039\n\"" + file + "\"")) std::abort();
      for (int32_t k = 0; k < lines; ++k)
        if (pair.loaded->DisplayValue(k) != -12345) std::abort();
    }

    boxes.clear();
    if (!pair.loaded->SaveToFile(copy)) std::abort();
    pair.again->LoadFromFile(copy);
    if (!boxes.empty()) std::abort();
    for (int32_t k = 0; k < lines; ++k)
      if (pair.again->DisplayValue(k) != pair.loaded->DisplayValue(k)) std::abort();
  }
  return 0;
}
