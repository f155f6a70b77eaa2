// Saving a settings store as large as the reader takes, the way the
// program's close does: one batch of the session's values (most of them as
// stored, a few changed), written once. A save that a logout's signal
// interrupts loses the session, so this has to stay well under a second.
// The store is 2,000,000 lines (about 24 MB): keys of 65,536 short values.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/kernel/UserFiles.h"
#include "platform/registry/Registry.h"

namespace {

std::string StoreOfLines(size_t lines) {
  static char folder[] = "/tmp/quellix-bench-store-XXXXXX";
  static const std::string made = mkdtemp(folder) ? folder : "/tmp";
  const std::string path = made + "/registry" + std::to_string(lines) + ".reg";
  std::string text = "Quellix Registry Store 1\n\n";
  size_t used = 2;
  for (int key = 0; used < lines; ++key) {
    text += "[HKEY_CURRENT_USER\\Bulk\\k" + std::to_string(key) + "]\n";
    ++used;
    for (size_t v = 0; v < 65536 && used < lines; ++v, ++used)
      text += "\"" + std::to_string(v) + "\"=\"x\"\n";
  }
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// What the close writes: about 200 values of one key, `changed` of them new.
void WriteSession(int round, int changed) {
  plat::RegistryBatch batch;
  for (int i = 0; i < 200; ++i) {
    plat::HKEY key = nullptr;
    if (plat::RegCreateKeyExA(plat::HKEY_CURRENT_USER, "Vantorel\\Sonavex Pro Lab", 0, nullptr, 0,
                              plat::KEY_ALL_ACCESS, nullptr, &key, nullptr) != plat::ERROR_SUCCESS)
      std::abort();
    const plat::DWORD value = i < changed ? static_cast<plat::DWORD>(round) : 7u;
    plat::RegSetValueExA(key, ("v" + std::to_string(i)).c_str(), 0, plat::REG_DWORD,
                         reinterpret_cast<const plat::BYTE*>(&value), sizeof value);
    plat::RegCloseKey(key);
  }
  if (batch.End() != plat::ERROR_SUCCESS) std::abort();
}

void BM_SaveLargestStore(benchmark::State& state) {
  const std::string path = StoreOfLines(plat::kRegistryStoreLimits.max_lines - 250);
  plat::RegistrySetStorePath(path);
  plat::RegistryReload();
  if (plat::RegistrySkippedLines() != 0) std::abort();
  WriteSession(0, 200);
  int round = 1;
  for (auto _ : state) WriteSession(++round, 4);
  std::ifstream written(path, std::ios::binary | std::ios::ate);
  state.counters["bytes"] = static_cast<double>(written.tellg());
  state.SetLabel("a store of " + std::to_string(plat::kRegistryStoreLimits.max_lines - 250) + " lines");
  std::remove(path.c_str());
}
BENCHMARK(BM_SaveLargestStore)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
