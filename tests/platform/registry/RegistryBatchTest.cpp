// Batches: many changes reach the store's file in one replacement, none is
// lost to a failed write, a flush or another process.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "RegistryFixture.h"
#include "support/FileReplacements.h"

using namespace plat;

namespace regtest {
namespace {

// The DWORD values of HKEY_CURRENT_USER\<key> in the store's text, by name.
std::map<std::string, DWORD> DwordsOnDisk(const std::string& text, const char* key) {
  RegistryParseResult parsed = RegistryParseText(text);
  const RegKeyNode* node = parsed.tree.roots[1]->FindSubkey(key);
  std::map<std::string, DWORD> values;
  if (!node) return values;
  for (const RegValue& v : node->values) {
    DWORD d = 0;
    if (v.type == REG_DWORD && v.data.size() == 4) std::memcpy(&d, v.data.data(), 4);
    values[v.name] = d;
  }
  return values;
}

// Whether process `pid` has `path` open, waited for up to ten seconds: a
// writer that opened the store's lock file is trying to take the lock.
bool HoldsOpen(pid_t pid, const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
      std::error_code link_error;
      if (fs::read_symlink(entry.path(), link_error) == fs::path(path)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

TEST_F(RegistryTest, ABatchReplacesTheStoreOnceWithEveryChangeInIt) {
  HKEY key = Create("Batch");  // the store exists before the batch
  testsupport::FileReplacements saves(store_);
  ASSERT_TRUE(saves.Watching());
  std::map<std::string, DWORD> expected;
  {
    RegistryBatch batch;
    // Half through one open key, half each through a key opened and closed
    // for it, as settings are written.
    for (DWORD i = 0; i < 20; ++i) {
      const std::string name = "open" + std::to_string(i);
      SetDword(key, name.c_str(), i);
      expected[name] = i;
    }
    for (DWORD i = 0; i < 20; ++i) {
      const std::string name = "each" + std::to_string(i);
      HKEY each = Create("Batch");
      SetDword(each, name.c_str(), 100 + i);
      EXPECT_EQ(RegCloseKey(each), ERROR_SUCCESS);
      expected[name] = 100 + i;
    }
    // Seen at once by this process, not yet on disk.
    EXPECT_EQ(GetDword(key, "each19"), 119u);
    EXPECT_EQ(saves.Count(), 0);
    EXPECT_TRUE(DwordsOnDisk(ReadStore(), "Batch").empty());
    ASSERT_EQ(batch.End(), ERROR_SUCCESS);
    // On disk when End returns, in one replacement.
    EXPECT_EQ(saves.Count(), 1);
    EXPECT_EQ(DwordsOnDisk(ReadStore(), "Batch"), expected);
  }
  EXPECT_EQ(saves.Count(), 1) << "the batch's end wrote the store again";
  RegCloseKey(key);
}

TEST_F(RegistryTest, NestedBatchesWriteAtTheOutermostEndAndAFlushWritesAtOnce) {
  HKEY key = Create("Nest");
  testsupport::FileReplacements saves(store_);
  ASSERT_TRUE(saves.Watching());
  RegistryBatch outer;
  {
    RegistryBatch inner;
    SetDword(key, "a", 1);
  }
  EXPECT_EQ(saves.Count(), 0) << "an inner batch wrote the store";
  SetDword(key, "b", 2);
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  EXPECT_EQ(saves.Count(), 1);
  EXPECT_EQ(DwordsOnDisk(ReadStore(), "Nest"), (std::map<std::string, DWORD>{{"a", 1}, {"b", 2}}));
  // Setting a value to what it holds changes nothing to write.
  SetDword(key, "b", 2);
  EXPECT_EQ(outer.End(), ERROR_SUCCESS);
  EXPECT_EQ(saves.Count(), 1);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ABatchWhoseWriteFailsTakesItsChangesBackAndSaysSo) {
  // A folder where the store should be: locked fine, never replaced.
  store_ = temp_.File("a directory.reg");
  std::filesystem::create_directories(store_);
  RegistrySetStorePath(store_);
  RegistryBatch batch;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Lost", &key), ERROR_SUCCESS);
  SetDword(key, "v", 1);
  SetDword(key, "w", 2);
  size_t lost = 0;
  EXPECT_EQ(batch.End(&lost), ERROR_WRITE_FAULT);
  EXPECT_EQ(lost, 3u);
  EXPECT_NE(RegistryWriteProblem(), "");
  HKEY again = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Lost", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

// Another process that writes while a batch holds changes back waits for
// the batch, then adds its change to the file the batch wrote.
TEST_F(RegistryTest, AnotherProcessWritesAfterTheBatchWithoutLosingEitherChange) {
  HKEY key = Create("Shared");
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c;
    ::close(go[1]);
    if (::read(go[0], &c, 1) != 1) ::_exit(2);
    HKEY k = nullptr;
    const DWORD v = 7;
    const bool ok =
        RegCreateKeyA(HKEY_CURRENT_USER, "Shared", &k) == ERROR_SUCCESS &&
        RegSetValueExA(k, "theirs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) == ERROR_SUCCESS;
    ::_exit(ok ? 0 : 1);
  }
  ::close(go[0]);
  {
    RegistryBatch batch;
    SetDword(key, "ours", 1);
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    ASSERT_TRUE(HoldsOpen(child, store_ + ".lock")) << "the other process never came to the store's lock";
    EXPECT_EQ(DwordsOnDisk(ReadStore(), "Shared").count("theirs"), 0u) << "wrote under the batch";
    EXPECT_EQ(batch.End(), ERROR_SUCCESS);
  }
  ::close(go[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(DwordsOnDisk(ReadStore(), "Shared"), (std::map<std::string, DWORD>{{"ours", 1}, {"theirs", 7}}));
  // And this process reads the other's change.
  EXPECT_EQ(GetDword(key, "theirs"), 7u);
  RegCloseKey(key);
}

// A process that ends normally with a batch still open writes what the batch
// held back, and ends cleanly: nothing that write uses is gone by then.
TEST_F(RegistryTest, AProcessThatEndsInsideABatchWritesWhatItHeldBack) {
  RegCloseKey(Create("AtExit"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static auto* const never_ended = new RegistryBatch;
    (void)never_ended;
    HKEY k = nullptr;
    const DWORD v = 5;
    const bool ok =
        RegOpenKeyExA(HKEY_CURRENT_USER, "AtExit", 0, KEY_ALL_ACCESS, &k) == ERROR_SUCCESS &&
        RegSetValueExA(k, "held", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4) == ERROR_SUCCESS &&
        DwordsOnDisk(ReadStore(), "AtExit").empty();
    std::exit(ok ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(DwordsOnDisk(ReadStore(), "AtExit"), (std::map<std::string, DWORD>{{"held", 5}}));
}

}  // namespace
}  // namespace regtest
