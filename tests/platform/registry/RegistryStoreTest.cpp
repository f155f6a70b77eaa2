// Notification, concurrency between threads and processes, and crash safety
// of the store.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "RegistryFixture.h"
#include "platform/kernel/Sync.h"

using namespace plat;

namespace regtest {
namespace {

// One row of the notification table. It names the key to watch under HKEY_CURRENT_USER, whether
// changes below it count, and the REG_NOTIFY filter bits. It holds the change to make and whether
// the listener must have been called by the time that change returns.
struct NotifyCase {
  const char* label;
  const char* watched;
  bool subtree;
  DWORD filter;
  std::function<void()> change;
  bool fires;
};

// Writes v as a 4-byte REG_DWORD, creating the key first. The table relies on this to rebuild
// W\A\B after W\A was deleted. A failed ASSERT_EQ here returns only from this helper, not from the
// test.
void SetDwordAt(const char* path, const char* name, DWORD v) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, path, &k), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(k);
}

// Each case rebuilds the same tree, W, W\A and W\A\B, each holding v=1, then makes one change and
// checks the listener count as soon as the change returns, so a listener must have run by then.
// Because v starts at 1, the "same value again" case writes 1 over 1, and the test expects no call
// for a write that changes nothing.
TEST_F(RegistryTest, ListenersHearChangesAtOrBelowTheWatchedKey) {
  constexpr DWORD kAll = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;
  const std::vector<NotifyCase> cases = {
      {"value of the key", "W", false, kAll, [] { SetDwordAt("W", "v", 2); }, true},
      {"same value again is no change", "W", false, kAll, [] { SetDwordAt("W", "v", 1); }, false},
      {"value of a child, not watched below", "W", false, kAll, [] { SetDwordAt("W\\A", "v", 2); }, false},
      {"value of a child, subtree", "W", true, kAll, [] { SetDwordAt("W\\A", "v", 2); }, true},
      {"value deep below, subtree", "W", true, kAll, [] { SetDwordAt("W\\A\\B", "v", 2); }, true},
      {"new child is a name change", "W", false, REG_NOTIFY_CHANGE_NAME, [] { SetDwordAt("W\\New", "v", 1); },
       true},
      {"new child, values only", "W", false, REG_NOTIFY_CHANGE_LAST_SET, [] { SetDwordAt("W\\New", "v", 1); },
       false},
      {"deleted child", "W", false, REG_NOTIFY_CHANGE_NAME,
       [] { EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "W\\A\\B"), ERROR_SUCCESS); }, false},
      {"deleted grandchild, subtree", "W", true, REG_NOTIFY_CHANGE_NAME,
       [] { EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "W\\A\\B"), ERROR_SUCCESS); }, true},
      {"the watched key deleted", "W\\A\\B", false, REG_NOTIFY_CHANGE_LAST_SET,
       [] { EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "W\\A\\B"), ERROR_SUCCESS); }, true},
      {"deleted value", "W", false, REG_NOTIFY_CHANGE_LAST_SET,
       [] {
         // A failed delete of a value that does not exist comes first and must not be what fires;
         // only removing v from W should call the listener.
         EXPECT_EQ(RegDeleteValueA(HKEY_CURRENT_USER, "nothing"), ERROR_FILE_NOT_FOUND);
         HKEY k;
         RegOpenKeyA(HKEY_CURRENT_USER, "W", &k);
         RegDeleteValueA(k, "v");
         RegCloseKey(k);
       },
       true},
      {"a sibling", "W\\A", true, kAll, [] { SetDwordAt("Other", "v", 2); }, false},
      {"root, subtree", "", true, kAll, [] { SetDwordAt("W\\A\\B", "v", 2); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Keys are deleted deepest first, B before A, because A cannot be deleted while it has a
    // subkey. A result is ignored where the key is already gone.
    RegDeleteKeyA(HKEY_CURRENT_USER, "W\\A\\B");
    RegDeleteKeyA(HKEY_CURRENT_USER, "W\\A");
    RegDeleteKeyA(HKEY_CURRENT_USER, "W\\New");
    // After this every case starts from the same tree, with v=1 in each key.
    SetDwordAt("W\\A\\B", "v", 1);
    SetDwordAt("W\\A", "v", 1);
    SetDwordAt("W", "v", 1);
    HKEY watched = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, c.watched, 0, KEY_READ, &watched), ERROR_SUCCESS);
    std::atomic<int> calls{0};
    auto token = RegistryAddChangeListener(
        watched, c.subtree, [&] { ++calls; }, c.filter);
    // A token of 0 means the listener was not registered.
    ASSERT_NE(token, 0u);
    c.change();
    // Only whether the listener was called is checked, not how many times.
    EXPECT_EQ(calls > 0, c.fires);
    EXPECT_TRUE(RegistryRemoveChangeListener(token));
    // A token can be removed only once; the second removal reports false.
    EXPECT_FALSE(RegistryRemoveChangeListener(token));
    RegCloseKey(watched);
  }
}

TEST_F(RegistryTest, ListenerMayUseTheRegistryAndStopsAfterRemoval) {
  HKEY key = Create("Live");
  DWORD seen = 0;
  // The listener reads the registry from inside its own callback. Seeing 7 right after the write
  // shows that the callback ran within SetDword.
  auto token = RegistryAddChangeListener(key, false, [&] { seen = GetDword(key, "v"); });
  SetDword(key, "v", 7);
  EXPECT_EQ(seen, 7u);
  RegistryRemoveChangeListener(token);
  SetDword(key, "v", 8);
  // After removal, the write of 8 must not reach the callback, so seen keeps 7.
  EXPECT_EQ(seen, 7u);
  // A handle value that no open call returned is refused with token 0.
  EXPECT_EQ(RegistryAddChangeListener(reinterpret_cast<HKEY>(0x999), false, [] {}), 0u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, NotifyEventIsSignalledOnceOnTheNextChange) {
  HKEY key = Create("Ev\\Sub");
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Ev", 0, KEY_READ, &key), ERROR_SUCCESS);
  // The event is manual-reset and starts unsignalled, so it stays signalled until ResetEvent and
  // can be polled with a zero timeout.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // This arms an asynchronous watch on Ev and its subtree for value writes only.
  ASSERT_EQ(RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  SetDwordAt("Ev\\Sub", "v", 1);
  // A write in the child key Ev\Sub signals the event because the watch covers the subtree.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ResetEvent(event);
  SetDwordAt("Ev\\Sub", "v", 2);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // one-shot until re-armed

  // Closing the key ends the registration.
  ASSERT_EQ(RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_LAST_SET, event, TRUE), ERROR_SUCCESS);
  // The registration is armed again before the key is closed. A write after the close must then
  // leave the event unsignalled.
  RegCloseKey(key);
  SetDwordAt("Ev\\Sub", "v", 3);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

  // A root key can be watched too.
  ASSERT_EQ(RegNotifyChangeKeyValue(HKEY_CURRENT_USER, TRUE, REG_NOTIFY_CHANGE_NAME, event, TRUE),
            ERROR_SUCCESS);
  // Creating a new key under the watched root is a name change and signals the event.
  RegCloseKey(Create("Ev\\Another"));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

  EXPECT_EQ(RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_NAME, event, TRUE), ERROR_INVALID_HANDLE);
  // An asynchronous watch without an event is rejected as an invalid handle.
  EXPECT_EQ(RegNotifyChangeKeyValue(HKEY_CURRENT_USER, TRUE, REG_NOTIFY_CHANGE_NAME, nullptr, TRUE),
            ERROR_INVALID_HANDLE);
  // A filter with no bits set is rejected.
  EXPECT_EQ(RegNotifyChangeKeyValue(HKEY_CURRENT_USER, TRUE, 0, event, TRUE), ERROR_INVALID_PARAMETER);
  HKEY no_notify = nullptr;
  // This handle is opened with KEY_QUERY_VALUE only, so it lacks notify access and watching
  // through it is denied.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Ev", 0, KEY_QUERY_VALUE, &no_notify), ERROR_SUCCESS);
  EXPECT_EQ(RegNotifyChangeKeyValue(no_notify, TRUE, REG_NOTIFY_CHANGE_NAME, event, TRUE),
            ERROR_ACCESS_DENIED);
  RegCloseKey(no_notify);
  CloseHandle(event);
}

TEST_F(RegistryTest, SynchronousNotifyReturnsAtTheChange) {
  HKEY key = Create("Block");
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    // With no event and asynchronous FALSE, this call blocks until a change arrives.
    EXPECT_EQ(RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, FALSE), ERROR_SUCCESS);
    returned = true;
  });
  // Changes until the waiter has registered and returned; bounded.
  for (int i = 0; i < 2000 && !returned; ++i) {
    SetDword(key, "v", static_cast<DWORD>(i));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  waiter.join();
  EXPECT_TRUE(returned);
  RegCloseKey(key);
}

TEST_F(RegistryTest, TwoThreadsWritingThroughTwoHandlesLoseNothing) {
  constexpr int kPerThread = 60;
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    // Each thread opens its own handle and writes distinct names, t0_0..t0_59 and t1_0..t1_59.
    threads.emplace_back([this, t] {
      HKEY key = Create("Threads");
      for (int i = 0; i < kPerThread; ++i)
        SetDword(key, ("t" + std::to_string(t) + "_" + std::to_string(i)).c_str(), static_cast<DWORD>(i));
      RegCloseKey(key);
    });
  }
  for (auto& th : threads) th.join();
  // The count is checked in memory first, then after RegistryReload, to show that the writes also
  // reached the store.
  for (bool reload : {false, true}) {
    if (reload) RegistryReload();
    HKEY key = Create("Threads");
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // The 120 expected values are 2 threads times 60 names each.
    EXPECT_EQ(values, 2u * kPerThread);
    EXPECT_EQ(GetDword(key, "t1_59"), 59u);
    RegCloseKey(key);
  }
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kPerProcess = 30;
  SetDwordAt("Shared", "seed", 1);  // both start from a store they have read
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HKEY key = nullptr;
      // failures counts a failed create as 1, then adds 1 for each failed set, so the exit code is
      // 0 only when every call succeeded.
      int failures = RegCreateKeyA(HKEY_CURRENT_USER, "Shared", &key) != ERROR_SUCCESS;
      for (int i = 0; i < kPerProcess; ++i) {
        DWORD v = static_cast<DWORD>(i);
        std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
        failures +=
            RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) != ERROR_SUCCESS;
      }
      // _exit ends the child without running the test framework's teardown in the forked copy.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The parent sees the other processes' writes without an explicit reload.
  HKEY key = Create("Shared");
  DWORD values = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                   nullptr, nullptr);
  // The expected 61 values are the seed plus 30 from each of the two children.
  EXPECT_EQ(values, 1u + 2 * kPerProcess);
  EXPECT_EQ(GetDword(key, "p0_29"), 29u);
  EXPECT_EQ(GetDword(key, "p1_0"), 0u);
  RegCloseKey(key);
}

// The store as a file on disk, read without the registry's own state.
struct CrashState {
  // present is true only when both values were found with the sizes the writer uses.
  // blob_consistent turns false if either value is missing or has the wrong size, or if any blob
  // byte after the first four differs from the low byte of blob_counter.
  bool present = false;
  DWORD counter = 0;
  DWORD blob_counter = 0;
  bool blob_consistent = true;
};

// The store text is parsed directly, so the result does not depend on the registry's loaded state.
// skipped and header_ok are passed back for the torn-read checks.
CrashState ReadCrashState(const std::string& text, size_t& skipped, bool& header_ok) {
  auto r = RegistryParseText(text);
  skipped = r.skipped_lines;
  header_ok = r.header_ok;
  CrashState s;
  // Crash is looked up under the second root; if it is absent, present stays false.
  const RegKeyNode* key = r.tree.roots[1]->FindSubkey("Crash");
  if (!key) return s;
  const RegValue* counter = key->FindValue("counter");
  const RegValue* blob = key->FindValue("blob");
  if (!counter || !blob || counter->data.size() != 4 || blob->data.size() != 8192) {
    s.blob_consistent = false;
    return s;
  }
  s.present = true;
  std::memcpy(&s.counter, counter->data.data(), 4);
  std::memcpy(&s.blob_counter, blob->data.data(), 4);
  // For example, a blob_counter of 300 requires every byte from index 4 to be 44, the low byte of
  // 300.
  for (size_t i = 4; i < blob->data.size(); ++i)
    if (blob->data[i] != static_cast<BYTE>(s.blob_counter)) s.blob_consistent = false;
  return s;
}

TEST_F(RegistryTest, KillingAWriterLeavesTheOldOrTheNewStore) {
  // The fixed seed repeats the same kill delays on every run.
  std::mt19937 rng(12345);
  DWORD last_counter = 0;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HKEY key = nullptr;
      RegCreateKeyA(HKEY_CURRENT_USER, "Crash", &key);
      DWORD i = 0, size = 4;
      // The child continues from the counter left by earlier rounds. If the value is absent, the
      // query fails and i stays 0.
      RegQueryValueExA(key, "counter", nullptr, nullptr, reinterpret_cast<BYTE*>(&i), &size);
      std::vector<BYTE> blob(8192);
      for (;;) {
        ++i;
        RegSetValueExA(key, "counter", 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4);
        std::memcpy(blob.data(), &i, 4);
        std::fill(blob.begin() + 4, blob.end(), static_cast<BYTE>(i));
        RegSetValueExA(key, "blob", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
      }
    }
    // Let the child get going past where the last round stopped, then kill it
    // at a random moment.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t skipped = 0;
    bool header_ok = false;
    // A reader at any moment sees a whole store, never one half written.
    int torn_reads = 0;
    auto watch = [&] {
      CrashState seen = ReadCrashState(ReadStore(), skipped, header_ok);
      // In round 0 the key may not exist yet, so reads before the first write are not counted as
      // torn.
      if (round > 0 && (!header_ok || skipped != 0 || !seen.present || !seen.blob_consistent)) ++torn_reads;
      return seen;
    };
    // This busy-waits until the child has advanced at least 3 past the last round, giving up after
    // 10 seconds.
    while (std::chrono::steady_clock::now() < deadline && watch().counter < last_counter + 3) {
    }
    // The kill comes after a random delay of under 20000 microseconds, and the store is read all
    // the while.
    auto kill_at = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 20000);
    while (std::chrono::steady_clock::now() < kill_at) watch();
    kill(pid, SIGKILL);
    EXPECT_EQ(torn_reads, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    CrashState s = ReadCrashState(ReadStore(), skipped, header_ok);
    EXPECT_TRUE(header_ok);
    EXPECT_EQ(skipped, 0u);
    ASSERT_TRUE(s.present);
    EXPECT_TRUE(s.blob_consistent);
    EXPECT_TRUE(s.blob_counter == s.counter || s.blob_counter + 1 == s.counter)
        << s.counter << " " << s.blob_counter;
    // Each round must have moved the counter forward by at least 3. The surviving counter then
    // becomes the floor for the next round.
    EXPECT_GE(s.counter, last_counter + 3);
    last_counter = s.counter;
  }
  // The registry itself reads the store the killed writers left.
  HKEY key = Create("Crash");
  // The registry in this process must load the same counter the parser saw.
  EXPECT_EQ(GetDword(key, "counter"), last_counter);
  RegCloseKey(key);
}

// A writer killed in the middle of a save leaves its temporary beside the
// store; the next process to use the store clears it away.
TEST_F(RegistryTest, TemporariesOfKilledWritersAreSweptAtTheNextStart) {
  // Temporaries are looked for beside the store, as file names ending in .part.tmp.
  const std::string folder = std::filesystem::path(store_).parent_path().string();
  auto leftovers = [&] {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string().ends_with(".part.tmp"))
        names.push_back(entry.path().filename().string());
    return names;
  };
  // Rounds repeat, up to 100, until a kill leaves a temporary behind.
  for (int round = 0; round < 100 && leftovers().empty(); ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HKEY key = nullptr;
      RegCreateKeyA(HKEY_CURRENT_USER, "Crash", &key);
      // A 1 MiB blob makes each save long, so a kill is likely to land during one.
      std::vector<BYTE> blob(1 << 20);
      for (DWORD i = 0;; ++i) {
        blob[0] = static_cast<BYTE>(i);
        RegSetValueExA(key, "blob", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
      }
    }
    // The kill lands while a save is being written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The child is killed as soon as a temporary appears, or after 10 seconds.
    while (leftovers().empty() && std::chrono::steady_clock::now() < deadline) {
    }
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
  }
  ASSERT_FALSE(leftovers().empty()) << "no kill landed inside a save";
  // Opening a key through the registry is expected to remove the leftover temporaries.
  HKEY key = Create("Crash");
  EXPECT_TRUE(leftovers().empty());
  RegCloseKey(key);
}

// A store with a second name (a hard link from a dotfiles folder) is saved in
// place. The saving process is stopped at each point of that save and
// killed there for real; the next start finds the old text or the new under
// both names, and once the new text was whole on the disk, the new one: it
// is never lost, and no damage is told.
TEST_F(RegistryTest, AHardLinkedStoreKilledAtAnyPointOfItsSaveIsOldOrNewUnderBothNames) {
  // Larger than what one write in place hands the system, so a kill can
  // land between two of them.
  std::vector<BYTE> blob(200 << 10, 0x11);
  // Each call rewrites the whole blob in this process's own store.
  auto set_blob = [&](BYTE fill) {
    std::fill(blob.begin(), blob.end(), fill);
    HKEY key = Create("Crash");
    ASSERT_EQ(RegSetValueExA(key, "blob", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  };
  set_blob(0x11);
  // old_text and new_text differ only in the blob's fill, 0x11 versus 0x22.
  const std::string old_text = ReadStore();
  set_blob(0x22);
  const std::string new_text = ReadStore();
  ASSERT_NE(old_text, new_text);

  namespace fs = std::filesystem;
  const struct {
    const char* point;
    bool new_kept;  // the whole new text was on the disk when the kill came
  } cases[] = {
      {"beside", false}, {"kept", true}, {"truncated", true}, {"first block", true}, {"written", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    // A folder of its own, first used by the start after the kill.
    const std::string folder = temp_.File(std::string("killed at ") + c.point);
    const std::string store = folder + "/registry.reg";
    const std::string other = folder + "/dotfiles/registry.reg";
    fs::create_directories(folder + "/dotfiles");
    std::ofstream(store, std::ios::binary) << old_text;
    // The hard link gives the same file a second name under dotfiles.
    ASSERT_EQ(::link(store.c_str(), other.c_str()), 0);

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::alarm(60);  // a child that hangs ends
      ::setenv("QUELLIX_STOP_SAVE_AT", c.point, 1);
      RegistrySetStorePath(store);
      std::fill(blob.begin(), blob.end(), 0x22);
      HKEY key = nullptr;
      RegCreateKeyA(HKEY_CURRENT_USER, "Crash", &key);
      RegSetValueExA(key, "blob", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
      ::_exit(0);
    }
    int status = 0;
    // WUNTRACED makes waitpid return when the child stops as well as when it exits.
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    // A child that exited instead of stopping never reached the named point.
    if (!WIFSTOPPED(status)) {
      ADD_FAILURE() << "the save never came to this point";
    } else {
      ASSERT_EQ(::kill(pid, SIGKILL), 0);
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status));
    }
    // The size left by the kill is used only in the failure message.
    const uintmax_t left = fs::file_size(store);

    // The next start.
    RegistrySetStorePath(store);
    HKEY key = Create("Crash");
    std::vector<BYTE> data;
    DWORD type = 0;
    EXPECT_EQ(Get(key, "blob", type, data), ERROR_SUCCESS);
    RegCloseKey(key);
    // A start after any of these kills must report no damage.
    EXPECT_FALSE(RegistryTakeDamage().has_value()) << "damage told";
    const std::string text = [&] {
      std::ifstream in(store, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    const std::string through_other = [&] {
      std::ifstream in(other, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    EXPECT_TRUE(text == old_text || text == new_text)
        << "the kill left " << left << " bytes, the start " << text.size();
    EXPECT_TRUE(through_other == text) << "the names lead to different texts";
    // If a save put a new file under one name, the two names would point to different files. This
    // check catches that.
    EXPECT_TRUE(fs::equivalent(store, other)) << "the second name was cut off";
    if (c.new_kept) {
      EXPECT_TRUE(text == new_text) << "the new text was lost";
      EXPECT_EQ(data, blob);
    }
    // No temporary of any kind may remain beside the store.
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
}

}  // namespace
}  // namespace regtest
