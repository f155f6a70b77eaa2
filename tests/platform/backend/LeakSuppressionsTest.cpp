// The tests' leak suppressions name the caches of the system libraries, not
// the libraries: a leak of ours inside a callback those libraries make (SDL's
// audio callback, on SDL's own thread; a FreeType stream's read, under
// FreeType's frames) is still reported with the suppressions file in force,
// while SDL's own start and end stay quiet. Only a build with the leak
// checker (the sanitizer configurations) has these cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/ChildProcess.h"

#ifndef QUELLIX_SOURCE_DIR
#error "the build names the source folder in QUELLIX_SOURCE_DIR"
#endif

#if defined(__SANITIZE_ADDRESS__)
#define QUELLIX_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELLIX_LEAK_CHECKER 1
#endif
#endif

#ifdef QUELLIX_LEAK_CHECKER
namespace {

testsupport::CommandRun RunLeakProgram(const std::string& mode) {
  const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "leak_in_callback";
  return testsupport::RunCommand(
      "env SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=1 "
      "LSAN_OPTIONS=suppressions=" QUELLIX_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0 '" +
      program.string() + "' " + mode + " 2>&1");
}

TEST(LeakSuppressions, OurLeakInsideALibrarysCallbackIsReported) {
  struct Case {
    const char* mode;
    const char* ran;  // what the program prints once the library has called us
    const char* size;
    const char* function;
  };
  const Case cases[] = {
      {"leak", "callbacks", "4000 byte(s)", "LeakInAudioCallback"},
      {"font-leak", "font read ours", "3000 byte(s)", "LeakInFontRead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const testsupport::CommandRun run = RunLeakProgram(c.mode);
    EXPECT_NE(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find(c.ran), std::string::npos) << "the library never called us:\n" << run.output;
    EXPECT_NE(run.output.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(c.size), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.function), std::string::npos) << run.output;
  }
}

TEST(LeakSuppressions, SdlsOwnCachesStayQuiet) {
  const testsupport::CommandRun run = RunLeakProgram("quiet");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
}

}  // namespace
#endif
