// Reading a project file through the INI reader, the way the main window's
// load does (one read of the file, then a look-up per setting), for projects
// far larger than the program writes: the time grows with the file's size,
// and a file past the INI files' limit is refused at its size without being
// read. Keys are split between one section and sections of their own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/vcl/IniFiles.h"

namespace {

std::string ProjectWithKeys(int64_t keys) {
  static char folder[] = "/tmp/quellix-bench-ini-XXXXXX";
  static const std::string made = mkdtemp(folder) ? folder : "/tmp";
  const std::string path = made + "/keys" + std::to_string(keys) + ".prj";
  std::ofstream out(path, std::ios::binary);
  std::string text = "[TmmLedSpin]\r\n";
  for (int64_t i = 0; i < keys / 2; ++i)
    text += "LedSpin" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  for (int64_t i = 0; i < keys - keys / 2; ++i) text += "[S" + std::to_string(i) + "]\r\nk=1\r\n";
  out << text;
  return path;
}

void BM_LoadProject(benchmark::State& state) {
  const std::string path = ProjectWithKeys(state.range(0));
  for (auto _ : state) {
    vcl::TMemIniFile ini(path);
    benchmark::DoNotOptimize(ini.ReadInteger("TmmLedSpin", "LedSpin0", -1));
    benchmark::DoNotOptimize(ini.ReadInteger("S" + std::to_string(state.range(0) / 2 - 1), "k", -1));
    state.SetLabel(ini.ReadProblem().empty() ? "read" : "refused: " + ini.ReadProblem());
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadProject)->Arg(123000)->Arg(300000)->Arg(2000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
