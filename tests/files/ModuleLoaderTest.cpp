// The one loader of the outside modules (the MPEG decoder, the CD reader and
// the MP3 encoder): entries bound by name, a module without a required one
// or of a version refused, the file looked for named, and an unload put off
// until the last user is done.
#include <gtest/gtest.h>

#include "files/ModuleLoader.h"
#include "platform/kernel/Files.h"

namespace files {
namespace {

using TLoadResult = TModuleLoader::TLoadResult;

struct Entries {
  plat::FARPROC init = nullptr;
  plat::FARPROC encode = nullptr;
  plat::FARPROC extra = nullptr;  // not required, and no module has it
};

constexpr const char* kNames[] = {"beInitStream", "beEncodeChunk", "beNoSuchEntry"};

TEST(ModuleLoader, BindsTheEntriesAndKeepsTheModuleForItsLastUser) {
  Entries entries;
  TModuleLoader loader("LAME_ENC.DLL", kNames, 2, &entries.init);
  ASSERT_EQ(loader.Load(), TLoadResult::loaded);
  EXPECT_TRUE(loader.Loaded());
  EXPECT_NE(entries.init, nullptr);
  EXPECT_NE(entries.encode, nullptr);
  EXPECT_EQ(entries.extra, nullptr);

  // An unload while a user lives waits for it.
  loader.AddUser();
  loader.Unload();
  EXPECT_TRUE(loader.Loaded());
  EXPECT_NE(entries.init, nullptr);
  loader.ReleaseUser();
  EXPECT_FALSE(loader.Loaded());
  EXPECT_EQ(entries.init, nullptr);

  // A load asked for in between keeps it.
  ASSERT_EQ(loader.Load(), TLoadResult::loaded);
  loader.AddUser();
  loader.Unload();
  ASSERT_EQ(loader.Load(), TLoadResult::loaded);
  loader.ReleaseUser();
  EXPECT_TRUE(loader.Loaded());
  loader.Unload();
  EXPECT_FALSE(loader.Loaded());
}

TEST(ModuleLoader, RefusesWhatWouldCrashAndNamesWhatIsMissing) {
  Entries entries;
  TModuleLoader loader("LAMETEST_NOENTRY.DLL", kNames, 2, &entries.init);
  EXPECT_EQ(loader.Load(), TLoadResult::refused);
  EXPECT_EQ(loader.MissingEntry(), "beEncodeChunk");
  EXPECT_FALSE(loader.Loaded());
  EXPECT_EQ(entries.init, nullptr) << "a refused module leaves no entry behind";

  loader.SetModuleName("LAME_ENC.DLL");
  EXPECT_EQ(loader.Load([] { return false; }), TLoadResult::refused);
  EXPECT_EQ(loader.MissingEntry(), "") << "refused for its version";
  EXPECT_FALSE(loader.Loaded());

  loader.SetModuleName("NO_SUCH_MODULE.DLL");
  EXPECT_EQ(loader.Load(), TLoadResult::notFound);
  EXPECT_EQ(loader.NotFoundText(),
            "Unable to load NO_SUCH_MODULE.DLL (" + plat::GetProgramFolder() + "no_such_module.so)");
  // Each use tries again: the module may have come since.
  loader.SetModuleName("LAME_ENC.DLL");
  EXPECT_EQ(loader.Load([] { return true; }), TLoadResult::loaded);
  loader.Unload();
}

}  // namespace
}  // namespace files
