/*
 * Tests the registry store's text form directly through RegistryParseText and RegistryFormatText,
 * then through the fixture's store file, where RegistryReload reads it and a later set or close
 * saves it. The parse tests cover each value form, how malformed lines are counted and dropped,
 * how repeated keys and values merge, and whether formatting then parsing returns the same tree.
 * They also load stores up to the depth, value and subkey limits within fixed time and memory. The
 * file tests follow one order: write the store, reload, check what stderr says, save, then compare
 * the `.bak` backup with the bytes first written.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "RegistryFixture.h"
#include "support/SmallVolume.h"

using namespace plat;

namespace regtest {
namespace {

// Walks down from one root by subkey names; a missing root or any missing step gives nullptr.
const RegKeyNode* Find(const RegistryTree& tree, int root, std::initializer_list<const char*> path) {
  const RegKeyNode* node = tree.roots[root].get();
  for (const char* part : path) {
    if (!node) return nullptr;
    node = node->FindSubkey(part);
  }
  return node;
}

// Index into `tree.roots` that HKEY_CURRENT_USER sections land in; the test below finds an
// hkey_local_machine section under index 2.
constexpr int kUser = 1;

// CRLF line ends are accepted; the last section ends in a bare LF and spells its root in lower
// case, and it must still be found.
TEST(RegistryFileTest, ReadsEachValueForm) {
  std::string text = std::string(kRegistryHeader) +
                     "\r\n"
                     "[HKEY_CURRENT_USER\\Vantorel\\Sonavex Pro Lab]\r\n"
                     "\"i\"=dword:0000002a\r\n"
                     "\"short\"=dword:7\r\n"
                     "\"s\"=\"a \\\"q\\\" b\\\\c\"\r\n"
                     "@=\"def\"\r\n"
                     "\"b\"=hex:01,ff,00\r\n"
                     "\"e\"=hex:\r\n"
                     "\"x\"=hex(7):61,00,00\r\n"
                     "\"wrapped\"=hex:01,02,\\\r\n"
                     "  03,04\r\n"
                     "; a comment\r\n"
                     "[hkey_local_machine\\Other]\n";
  auto r = RegistryParseText(text);
  EXPECT_TRUE(r.header_ok);
  // The comment, which no save keeps, is counted with what was not taken.
  EXPECT_EQ(r.skipped_lines, 1u);
  EXPECT_EQ(r.first_skipped, 12u);
  // Looked up in a case the file does not use, so FindSubkey matches names regardless of case.
  const RegKeyNode* lab = Find(r.tree, kUser, {"vantorel", "SONAVEX PRO LAB"});
  ASSERT_NE(lab, nullptr);
  struct Expect {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
  };
  // The `"short"` dword:7 is padded to four little-endian bytes, and each text value is unescaped
  // and gets a NUL after it. `@` is the value with the empty name, hex(7) gives REG_MULTI_SZ, and
  // the trailing backslash joins the two hex lines.
  const std::vector<Expect> expected = {
      {"i", REG_DWORD, {0x2a, 0, 0, 0}},
      {"short", REG_DWORD, {7, 0, 0, 0}},
      {"s", REG_SZ, {'a', ' ', '"', 'q', '"', ' ', 'b', '\\', 'c', 0}},
      {"", REG_SZ, {'d', 'e', 'f', 0}},
      {"b", REG_BINARY, {1, 0xff, 0}},
      {"e", REG_BINARY, {}},
      {"x", REG_MULTI_SZ, {'a', 0, 0}},
      {"wrapped", REG_BINARY, {1, 2, 3, 4}},
  };
  // Values are kept in the order their lines appear in the file.
  ASSERT_EQ(lab->values.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lab->values[i].name, expected[i].name);
    EXPECT_EQ(lab->values[i].type, expected[i].type) << expected[i].name;
    EXPECT_EQ(lab->values[i].data, expected[i].data) << expected[i].name;
  }
  EXPECT_NE(Find(r.tree, 2, {"Other"}), nullptr);
}

TEST(RegistryFileTest, SkipsMalformedLinesAndCountsThem) {
  struct Case {
    const char* label;
    const char* body;
    size_t skipped;
  };
  // Counts are per line: a section under an unknown root is skipped together with each value under
  // it, and a broken continued list loses both its lines.
  const std::vector<Case> cases = {
      {"value before any section", "\"a\"=dword:1\n[HKEY_CURRENT_USER\\K]\n", 1},
      {"unknown root and its values", "[HKEY_NOWHERE\\K]\n\"a\"=dword:1\n\"b\"=dword:2\n", 3},
      {"section without closing bracket", "[HKEY_CURRENT_USER\\K\n", 1},
      {"unterminated name", "[HKEY_CURRENT_USER\\K]\n\"a=dword:1\n", 1},
      {"unknown escape", "[HKEY_CURRENT_USER\\K]\n\"a\\n\"=dword:1\n", 1},
      {"dword too long", "[HKEY_CURRENT_USER\\K]\n\"a\"=dword:123456789\n", 1},
      {"dword not hex", "[HKEY_CURRENT_USER\\K]\n\"a\"=dword:xyz\n", 1},
      {"byte too wide", "[HKEY_CURRENT_USER\\K]\n\"a\"=hex:100\n", 1},
      {"empty byte", "[HKEY_CURRENT_USER\\K]\n\"a\"=hex:01,,02\n", 1},
      {"junk after text", "[HKEY_CURRENT_USER\\K]\n\"a\"=\"x\" y\n", 1},
      {"unknown kind", "[HKEY_CURRENT_USER\\K]\n\"a\"=qword:1\n", 1},
      {"no equals", "[HKEY_CURRENT_USER\\K]\n\"a\" dword:1\n", 1},
      {"plain junk", "[HKEY_CURRENT_USER\\K]\nhello\n\x01\x02\n", 2},
      {"continuation into the end", "[HKEY_CURRENT_USER\\K]\n\"a\"=hex:01,\\\n", 1},
      {"broken continued list", "[HKEY_CURRENT_USER\\K]\n\"a\"=hex:01,\\\n  zz\n", 2},
  };
  for (const auto& c : cases) {
    auto r = RegistryParseText(std::string(kRegistryHeader) + "\n" + c.body);
    EXPECT_EQ(r.skipped_lines, c.skipped) << c.label;
    const RegKeyNode* k = Find(r.tree, kUser, {"K"});
    // A case whose section itself fails leaves no K; when K exists, no bad value line may have put
    // a partial value in it.
    if (k) {
      EXPECT_TRUE(k->values.empty()) << c.label;
    }
  }
  // Without the header the rest is still read, and the header's absence shows.
  auto r = RegistryParseText("[HKEY_CURRENT_USER\\K]\n\"a\"=dword:1\n");
  EXPECT_FALSE(r.header_ok);
  EXPECT_NE(Find(r.tree, kUser, {"K"}), nullptr);
}

// The second section differs only in case and merges into the first. The key keeps its first
// spelling, and `"a"` replaces `"A"` in place, keeping the name "A" and slot 0 but taking the type
// REG_SZ.
TEST(RegistryFileTest, DuplicatesMergeAndTheLastValueWins) {
  auto r = RegistryParseText(std::string(kRegistryHeader) +
                             "\n[HKEY_CURRENT_USER\\Key]\n\"A\"=dword:1\n\"b\"=dword:2\n"
                             "[HKEY_CURRENT_USER\\KEY]\n\"a\"=\"x\"\n");
  const RegKeyNode* k = Find(r.tree, kUser, {"key"});
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->name, "Key");
  ASSERT_EQ(k->values.size(), 2u);
  EXPECT_EQ(k->values[0].name, "A");
  EXPECT_EQ(k->values[0].type, REG_SZ);
}

// Names with brackets, quotes, backslashes and spaces, text with an inner NUL or no terminator, a
// three-byte dword and an unknown type must all be written in a form that parses back to the same
// type and bytes.
TEST(RegistryFileTest, FormatThenParseGivesTheSameTree) {
  RegistryTree tree;
  RegKeyNode& k = tree.roots[kUser]->AddSubkey("Odd ]names[");
  k.values.Set({"", REG_SZ, {'x', 0}});
  k.values.Set({"q\"uote\\", REG_SZ, {'a', '\\', '"', 0}});
  k.values.Set({"nul inside", REG_SZ, {'a', 0, 'b', 0}});
  k.values.Set({"no terminator", REG_SZ, {'a'}});
  k.values.Set({"cr", REG_SZ, {'a', '\r', 0}});
  k.values.Set({"three byte dword", REG_DWORD, {1, 2, 3}});
  k.values.Set({"big type", 0x12345678, {1}});
  k.AddSubkey(" spaced ").AddSubkey("deep");
  tree.roots[0]->values.Set({"root value", REG_DWORD, {1, 0, 0, 0}});
  std::string text = RegistryFormatText(tree);
  auto back = RegistryParseText(text);
  EXPECT_TRUE(back.header_ok);
  EXPECT_EQ(back.skipped_lines, 0u);
  EXPECT_TRUE(RegistryTreesEqual(tree, back.tree)) << text;
  // Formatting the parsed tree again must give the same text, so the output does not drift from
  // one save to the next.
  EXPECT_EQ(RegistryFormatText(back.tree), text);
}

// Store text with one section `depth` keys deep holding `values` values, then
// `subkeys` sibling keys written in falling order (the worst case for a
// sorted insert).
std::string LimitStore(size_t depth, size_t values, size_t subkeys) {
  std::string text = std::string(kRegistryHeader) + "\n[HKEY_CURRENT_USER";
  for (size_t i = 0; i < depth; ++i) text += "\\k";
  text += "]\n";
  for (size_t i = 0; i < values; ++i) text += "\"v" + std::to_string(i) + "\"=dword:1\n";
  if (values) text += "\"v0\"=dword:2\n";  // a name already in stays writable when the key is full
  // `i-- > 0` runs i from subkeys-1 down to 0, so the last line written is s0.
  for (size_t i = subkeys; i-- > 0;) text += "[HKEY_CURRENT_USER\\Wide\\s" + std::to_string(i) + "]\n";
  return text;
}

// ru_maxrss is the process's peak resident size, in kilobytes on Linux. A case that uses less than
// an earlier peak shows a growth of 0.
long PeakRssKb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(RegistryFileTest, DeepAndCrowdedStoresLoadUpToTheLimitsInBoundedTimeAndMemory) {
  struct Case {
    const char* label;
    size_t depth, values, subkeys;
    size_t loaded_depth, loaded_values, loaded_subkeys;
    size_t too_deep, too_many_values, too_many_subkeys;
  };
  constexpr size_t D = kRegMaxDepth, V = kRegMaxValuesPerKey, S = kRegMaxSubkeysPerKey;
  // For "one level too deep", 5 lines are dropped: the section, its 3 values and the re-set. For
  // "100000 values", the first V values are taken and the other 100000-V are counted. The re-set
  // of v0 is not counted, since v0 is already in the key.
  const std::vector<Case> cases = {
      {"deep", 100, 3, 0, 100, 3, 0, 0, 0, 0},
      {"deepest allowed", D, 3, 0, D, 3, 0, 0, 0, 0},
      {"one level too deep", D + 1, 3, 0, 0, 0, 0, 5, 0, 0},  // the section, its values, the re-set
      {"20000 levels in 40 KB", 20000, 1, 0, 0, 0, 0, 3, 0, 0},
      {"values up to the limit", 1, V, 0, 1, V, 0, 0, 0, 0},
      {"100000 values", 1, 100000, 0, 1, V, 0, 0, 100000 - V, 0},
      {"subkeys up to the limit", 1, 0, S, 1, 0, S, 0, 0, 0},
      {"10000 subkeys", 1, 0, 10000, 1, 0, S, 0, 0, 10000 - S},
  };
  for (const auto& c : cases) {
    const std::string text = LimitStore(c.depth, c.values, c.subkeys);
    const long rss_before = PeakRssKb();
    const auto start = std::chrono::steady_clock::now();
    // Parse, format and parse again are timed together, because the loaded tree must also survive
    // being written back.
    auto r = RegistryParseText(text);
    const std::string formatted = RegistryFormatText(r.tree);
    auto back = RegistryParseText(formatted);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long grown_mb = (PeakRssKb() - rss_before) / 1024;
    // Far above what the work needs, far below what a quadratic walk or
    // per-key path copies would take.
    EXPECT_LT(seconds, 60.0) << c.label;
    EXPECT_LT(grown_mb, 1024) << c.label;

    EXPECT_EQ(r.too_deep_lines, c.too_deep) << c.label;
    EXPECT_EQ(r.too_many_values_lines, c.too_many_values) << c.label;
    EXPECT_EQ(r.too_many_subkeys_lines, c.too_many_subkeys) << c.label;
    EXPECT_EQ(r.skipped_lines, c.too_deep + c.too_many_values + c.too_many_subkeys) << c.label;
    // A limit problem is reported exactly when some line was skipped; every case here skips only
    // lines past a limit.
    EXPECT_EQ(RegistryLimitProblem(r).empty(), r.skipped_lines == 0) << c.label;
    // What was loaded writes back and reads again without loss.
    EXPECT_EQ(back.skipped_lines, 0u) << c.label;
    EXPECT_TRUE(RegistryTreesEqual(r.tree, back.tree)) << c.label;

    // Follows the `k` chain as far as it was loaded. A section that was too deep leaves depth 0,
    // and then the checks below look at the root.
    const RegKeyNode* node = r.tree.roots[kUser].get();
    size_t depth = 0;
    while (const RegKeyNode* next = node->FindSubkey("k")) {
      node = next;
      ++depth;
    }
    EXPECT_EQ(depth, c.loaded_depth) << c.label;
    EXPECT_EQ(node->values.size(), c.loaded_values) << c.label;
    if (c.loaded_values) {
      // Found under a different case; 2 shows that the closing re-set of v0 was taken even in a
      // full key.
      EXPECT_EQ(node->FindValue("V0")->data[0], 2) << c.label;
      EXPECT_NE(node->FindValue("v" + std::to_string(c.loaded_values - 1)), nullptr) << c.label;
      EXPECT_EQ(node->FindValue("v" + std::to_string(c.loaded_values)), nullptr) << c.label;
    }
    const RegKeyNode* wide = Find(r.tree, kUser, {"Wide"});
    EXPECT_EQ(wide ? wide->subkeys.size() : 0u, c.loaded_subkeys) << c.label;
  }
}

TEST_F(RegistryTest, StoreWithJunkOrPastTheLimitsIsReadAndKeptAsABackupBeforeItIsReplaced) {
  struct Case {
    const char* label;
    std::string text;
    size_t skipped;
    const char* said;  // on stderr; "" for nothing
  };
  const std::string kept = "[HKEY_CURRENT_USER\\Kept]\n\"v\"=dword:00000003\n";
  const std::vector<Case> cases = {
      {"junk", std::string(kRegistryHeader) + "\n" + kept + "garbage line\n\"w\"=dword:zz\n", 2, ""},
      // The deep section, its two values and the re-set.
      {"too deep", LimitStore(kRegMaxDepth + 1, 2, 0) + kept, 4,
       "4 lines of keys nested deeper than 512 levels"},
  };
  std::filesystem::create_directories(std::filesystem::path(store_).parent_path());
  for (const auto& c : cases) {
    // Removed so the backup checked below can only come from this round's save.
    std::filesystem::remove(store_ + ".bak");
    { std::ofstream(store_, std::ios::binary) << c.text; }
    testing::internal::CaptureStderr();
    RegistryReload();
    const std::string said = testing::internal::GetCapturedStderr();
    // Junk lines alone print nothing, while a store past a limit prints which limit and where the
    // backup is. In both cases the store is backed up before it is replaced.
    if (*c.said) {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
      EXPECT_NE(said.find(store_ + ".bak"), std::string::npos) << said;
    } else {
      EXPECT_EQ(said, "") << c.label;
    }
    EXPECT_EQ(RegistrySkippedLines(), c.skipped) << c.label;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Kept", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS) << c.label;
    EXPECT_EQ(GetDword(key, "v"), 3u) << c.label;
    // This save is what copies the damaged text to `.bak` before the store file is rewritten.
    SetDword(key, "x", 4);
    RegCloseKey(key);
    std::ifstream bak(store_ + ".bak", std::ios::binary);
    std::stringstream ss;
    ss << bak.rdbuf();
    EXPECT_EQ(ss.str(), c.text) << c.label;
    // The rewritten store holds only what was loaded, so a reload skips nothing.
    RegistryReload();
    EXPECT_EQ(RegistrySkippedLines(), 0u) << c.label;
  }
}

// What sits where the store should be may be no store at all: a pipe, a link
// to an endless device, a file far past any size a store reaches. The
// program's start neither waits nor fills memory on it. A pipe or a device
// is left as it is by the saves too; a regular file is kept as the backup
// and the first save puts a store there.
TEST_F(RegistryTest, AStoreThatIsNoFileOrTooLargeIsNotReadAndTheFileIsKept) {
  struct Case {
    const char* label;
    std::function<void()> make;
    const char* said;
    bool kept;
  };
  // Only the over-large regular file is expected as the backup; a pipe or a device is neither read
  // nor replaced.
  const std::vector<Case> cases = {
      {"pipe", [&] { ASSERT_EQ(mkfifo(store_.c_str(), 0600), 0); }, "is not a regular file", false},
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", store_); },
       "is not a regular file", false},
      // Sparse: as large as it says, without the disk it would take.
      {"too large",
       [&] {
         std::ofstream(store_) << kRegistryHeader << "\n[HKEY_CURRENT_USER\\Old]\n";
         ASSERT_EQ(::truncate(store_.c_str(), (64 << 20) + 1), 0);
       },
       "is larger than 64 MiB", true},
  };
  std::filesystem::create_directories(std::filesystem::path(store_).parent_path());
  for (const Case& c : cases) {
    std::filesystem::remove(store_);
    std::filesystem::remove(store_ + ".bak");
    c.make();
    struct stat before;
    // lstat so that the link itself, not /dev/zero, is what is compared after the save.
    ASSERT_EQ(::lstat(store_.c_str(), &before), 0) << c.label;
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    RegistryReload();
    HKEY key = Create("Fresh");
    // The reload and first use must return quickly: the reader must not block on the pipe or keep
    // reading the endless device.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.label;
    const std::string said = testing::internal::GetCapturedStderr();
    // Each case gives the same message form: the path, the reason, then "; it was not read".
    EXPECT_NE(said.find(store_ + " " + c.said + "; it was not read"), std::string::npos) << said;
    SetDword(key, "v", 7);
    RegCloseKey(key);
    struct stat after;
    ASSERT_EQ(::lstat(store_.c_str(), &after), 0) << c.label;
    // The entry keeps its type (still a pipe or a link) and no backup is made.
    if (!c.kept) {
      EXPECT_NE(said.find("the file is left as it is"), std::string::npos) << said;
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << c.label;
      EXPECT_NE(::stat((store_ + ".bak").c_str(), &after), 0) << c.label;
      continue;
    }
    // The store is a regular file now, and reads back.
    EXPECT_TRUE(S_ISREG(after.st_mode)) << c.label;
    EXPECT_NE(ReadStore().find("[HKEY_CURRENT_USER\\Fresh]"), std::string::npos) << c.label;
    struct stat bak;
    if (c.kept) {
      ASSERT_EQ(::stat((store_ + ".bak").c_str(), &bak), 0) << c.label;
      // Same inode and size as before: the backup is the original file under a new name, not a
      // copy of its bytes.
      EXPECT_EQ(bak.st_ino, before.st_ino) << c.label;
      EXPECT_EQ(bak.st_size, before.st_size) << c.label;
    } else {
      EXPECT_NE(::stat((store_ + ".bak").c_str(), &bak), 0) << c.label;
    }
    RegistryReload();
    EXPECT_EQ(RegistrySkippedLines(), 0u) << c.label;
  }
}

// On a full disk the backup of a damaged store cannot be written: the store
// is then not saved either, so the lines it could not read stay on disk until
// a save can keep them.
TEST_F(RegistryTest, TheBackupOfADamagedStoreIsWrittenBeforeTheStoreIsReplaced) {
  const std::string volume = temp_.File("volume");
  testsupport::SmallVolume small(volume);
  // Skips the test where a small file system cannot be mounted.
  QUELLIX_NEEDS("mount", small.Mounted(), "cannot mount a small file system here");
  store_ = volume + "/registry.reg";
  RegistrySetStorePath(store_);
  // The `"w"` line is the damage. The 20000 semicolons are a comment line that makes the backup
  // far larger than the fill can leave free, since the fill stops at the first failed 4096-byte
  // write.
  const std::string damaged = std::string(kRegistryHeader) +
                              "\n[HKEY_CURRENT_USER\\Kept]\n\"v\"=dword:00000003\n\"w\"=dword:zz\n" +
                              std::string(20000, ';') + "\n";
  std::ofstream(store_, std::ios::binary) << damaged;
  // The rest of the volume goes to another file.
  {
    std::ofstream fill(volume + "/fill", std::ios::binary);
    const std::string block(4096, 'f');
    while (fill.write(block.data(), block.size()) && fill.flush()) {
    }
  }
  testing::internal::CaptureStderr();
  HKEY key = nullptr;
  // The store path was set without a reload; this open is the first use, which reads the damaged
  // store.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Kept", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  DWORD four = 4;
  // The save must write the backup first; when that fails, the set is refused rather than writing
  // over the unread line.
  EXPECT_EQ(RegSetValueExA(key, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&four), 4),
            ERROR_WRITE_FAULT);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the backup " + store_ + ".bak cannot be written (No space left on device)"),
            std::string::npos)
      << said;
  // Nothing was written, and no part of a backup was left behind.
  EXPECT_EQ(ReadStore(), damaged);
  EXPECT_FALSE(std::filesystem::exists(store_ + ".bak"));

  // With room again, the backup holds the store as it was and the save goes on.
  std::filesystem::remove(volume + "/fill");
  // The same set now succeeds: the backup is written first, then the store.
  SetDword(key, "x", 4);
  RegCloseKey(key);
  std::ifstream bak(store_ + ".bak", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(bak), {}), damaged);
  RegistryReload();
  EXPECT_EQ(RegistrySkippedLines(), 0u);
  // After a reload, both the value read from the damaged store and the one set afterwards are on
  // disk.
  key = Create("Kept");
  EXPECT_EQ(GetDword(key, "v"), 3u);
  EXPECT_EQ(GetDword(key, "x"), 4u);
  RegCloseKey(key);
}

}  // namespace
}  // namespace regtest
