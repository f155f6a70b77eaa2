// A store damaged on disk, as the user meets it: cut short by a full disk or
// a crash, damaged twice, closed to its user by its mode, or kept elsewhere
// and linked into place. What is read, what is told, and what is on disk
// afterwards, byte for byte.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "RegistryFixture.h"
#include "platform/kernel/UserFiles.h"
#include "support/ChildProcess.h"
#include "support/SmallVolume.h"

using namespace plat;

namespace regtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUnreadableStoreEnv = "QUELLIX_TEST_UNREADABLE_STORE";

constexpr auto& ReadFile = testsupport::ReadWhole;
constexpr auto& WriteFile = testsupport::WriteWhole;
constexpr auto& Names = testsupport::FileNames;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class DamagedStore : public RegistryTest {
 protected:
  // A store as the program writes it: a value before the one the cuts go
  // through, that one, and values after it.
  std::string RealStore() {
    HKEY key = Create("Software\\Vantorel\\Sonavex Pro Lab");
    SetDword(key, "average_c", 199);
    SetDword(key, "c_line", 0x00ffffff);
    SetString(key, "skin 1", "mxskin20.skn");
    SetDword(key, "c_bar_o", 0x0000ff00);
    RegCloseKey(key);
    return ReadStore();
  }

  // The value's type and bytes, or nothing when the key or value is missing.
  std::optional<std::vector<BYTE>> Value(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vantorel\\Sonavex Pro Lab", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return std::nullopt;
    DWORD type = 0;
    std::vector<BYTE> data;
    const LONG found = Get(key, name, type, data);
    RegCloseKey(key);
    if (found != ERROR_SUCCESS) return std::nullopt;
    return data;
  }

  void RemoveBackups() {
    for (const std::string& name : Names(fs::path(store_).parent_path().string()))
      if (name.find(".bak") != std::string::npos) fs::remove(fs::path(store_).parent_path() / name);
  }
};

// The store cut at every byte of one value line. A value whose line lost its
// end is never taken (a cut "dword:00f" is no 0000000f); the cut is told,
// naming the line, and the file as it was is kept byte for byte before the
// next save replaces it. Only a cut exactly between two lines leaves
// nothing to tell: the file then reads as a shorter store.
TEST_F(DamagedStore, ACutAtEveryByteOfAValueLineIsNeverTakenAndIsToldAndKept) {
  const std::string whole = RealStore();
  const std::string line = "\"c_line\"=dword:00ffffff\n";
  const size_t start = whole.find(line);
  ASSERT_NE(start, std::string::npos) << whole;
  const size_t line_number = static_cast<size_t>(std::count(whole.begin(), whole.begin() + start, '\n')) + 1;
  const std::vector<BYTE> white = {0xff, 0xff, 0xff, 0x00};
  struct Row {
    size_t cut;  // bytes of the line kept
    bool taken;  // c_line reads as it was
    bool told;   // the damage is told and kept
  };
  std::vector<Row> table;
  table.push_back({0, false, false});
  for (size_t kept = 1; kept < line.size(); ++kept) table.push_back({kept, false, true});
  table.push_back({line.size(), true, false});
  for (const Row& row : table) {
    const std::string cut = whole.substr(0, start + row.cut);
    SCOPED_TRACE("cut after \"" + line.substr(0, row.cut) + "\"");
    RemoveBackups();
    WriteFile(store_, cut);
    testing::internal::CaptureStderr();
    RegistryReload();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "");
    EXPECT_EQ(Value("average_c"), (std::vector<BYTE>{199, 0, 0, 0})) << "the value before the cut";
    EXPECT_EQ(Value("c_line"), row.taken ? std::optional<std::vector<BYTE>>(white) : std::nullopt);
    EXPECT_EQ(Value("c_bar_o"), std::nullopt) << "the values after the cut are gone";
    const std::optional<plat::RegistryDamage> damage = RegistryTakeDamage();
    ASSERT_EQ(damage.has_value(), row.told);
    if (!row.told) {
      EXPECT_FALSE(fs::exists(store_ + ".bak"));
      continue;
    }
    EXPECT_EQ(damage->store, store_);
    EXPECT_NE(damage->lost.find("has 1 line that could not be read: line " + std::to_string(line_number)),
              std::string::npos)
        << damage->lost;
    EXPECT_NE(damage->lost.find("ends in the middle of a line"), std::string::npos) << damage->lost;
    EXPECT_TRUE(damage->settings_lost);
    EXPECT_FALSE(damage->left_alone);
    EXPECT_EQ(damage->kept_as, store_ + ".bak");
    EXPECT_EQ(ReadFile(store_ + ".bak"), cut);
    // The next save writes a whole store; the copy stays as it was.
    HKEY key = Create("Software\\Vantorel\\Sonavex Pro Lab");
    SetDword(key, "c_line", 0x00808080);
    RegCloseKey(key);
    EXPECT_EQ(ReadFile(store_ + ".bak"), cut);
    EXPECT_EQ(ReadStore().back(), '\n');
    EXPECT_NE(ReadStore().find("\"c_line\"=dword:00808080\n"), std::string::npos);
    RegistryReload();
    EXPECT_EQ(RegistrySkippedLines(), 0u);
    EXPECT_FALSE(RegistryTakeDamage().has_value());
  }
}

// A store damaged again after its first damage was kept: the first copy may
// hold the user's only settings, so each damage gets a copy of its own, and
// the one told is the one just made.
TEST_F(DamagedStore, EachDamageIsKeptWithoutWritingOverAnEarlierCopy) {
  const std::string whole = RealStore();
  const std::vector<std::string> damages = {
      whole.substr(0, whole.find("00ffffff") + 3),
      whole + "junk between the values\n",
      std::string(kRegistryHeader) + "\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:zz\n",
  };
  const std::vector<std::string> copies = {store_ + ".bak", store_ + ".bak.2", store_ + ".bak.3"};
  for (size_t i = 0; i < damages.size(); ++i) {
    SCOPED_TRACE(copies[i]);
    WriteFile(store_, damages[i]);
    RegistryReload();
    const std::optional<plat::RegistryDamage> damage = RegistryTakeDamage();
    ASSERT_TRUE(damage.has_value());
    EXPECT_EQ(damage->kept_as, copies[i]);
    HKEY key = Create("After");
    SetDword(key, "round", static_cast<DWORD>(i));
    RegCloseKey(key);
    for (size_t j = 0; j <= i; ++j) EXPECT_EQ(ReadFile(copies[j]), damages[j]) << copies[j];
  }
  // A copy made by the save itself, before the damage is told, is named as well.
  const std::string fourth = damages[0] + "junk once more\n";
  WriteFile(store_, fourth);
  RegistryReload();
  HKEY key = Create("After");
  SetDword(key, "round", 9);
  RegCloseKey(key);
  const std::optional<plat::RegistryDamage> damage = RegistryTakeDamage();
  ASSERT_TRUE(damage.has_value());
  EXPECT_EQ(damage->kept_as, store_ + ".bak.4");
  EXPECT_EQ(ReadFile(store_ + ".bak.4"), fourth);
  EXPECT_EQ(ReadFile(copies[0]), damages[0]);
}

// A store with one junk line and nothing lost, met at start after start: it
// is told and kept once, the next save writes it anew though no setting
// changed, and the start after that is clean. The same bytes met again are
// named by the copy that holds them, not copied again.
TEST_F(DamagedStore, AToldDamageIsRepairedByTheNextSaveAndKeptOnce) {
  const std::string whole = RealStore();
  const std::string damaged = whole + "; a comment\njunk\n";
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("the damaged store put in place, time " + std::to_string(start));
    WriteFile(store_, damaged);
    RegistryReload();
    const std::optional<plat::RegistryDamage> damage = RegistryTakeDamage();
    ASSERT_TRUE(damage.has_value());
    EXPECT_EQ(damage->kept_as, store_ + ".bak");
    EXPECT_NE(damage->lost.find("has 2 lines that could not be read, the first being line"),
              std::string::npos)
        << damage->lost;
    EXPECT_FALSE(damage->settings_lost) << "a comment and a junk line lose no setting";
    // The close stores what the store holds already.
    HKEY key = Create("Software\\Vantorel\\Sonavex Pro Lab");
    SetDword(key, "average_c", 199);
    RegCloseKey(key);
    EXPECT_EQ(ReadFile(store_), whole);
    RegistryReload();
    EXPECT_FALSE(RegistryTakeDamage().has_value());
  }
  EXPECT_EQ(ReadFile(store_ + ".bak"), damaged);
  std::vector<std::string> names = Names(fs::path(store_).parent_path().string());
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n.find(".bak") != std::string::npos; }),
            1);
}

// A damaged store whose name leaves no room for a copy's name beside it
// (".bak" takes the name past the longest a folder allows): the damage is
// told with no copy named, the file stays as it is, and a change is refused
// with the reason rather than written over the only copy.
TEST_F(DamagedStore, ADamagedStoreWithNoRoomForACopysNameIsToldAndNotWrittenOver) {
  const std::string whole = RealStore();
  const std::string damaged = whole.substr(0, whole.find("00ffffff") + 3);
  const std::string long_store = (fs::path(store_).parent_path() / (std::string(252, 'r'))).string();
  WriteFile(long_store, damaged);
  RegistrySetStorePath(long_store);
  EXPECT_EQ(Value("c_line"), std::nullopt);
  EXPECT_TRUE(Value("average_c").has_value());
  const std::optional<plat::RegistryDamage> damage = RegistryTakeDamage();
  ASSERT_TRUE(damage.has_value());
  EXPECT_EQ(damage->kept_as, "");
  HKEY key = nullptr;
  EXPECT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, "After", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_WRITE_FAULT);
  EXPECT_NE(RegistryWriteProblem(), "");
  EXPECT_EQ(ReadFile(long_store), damaged);
}

// A store too large to read, kept elsewhere and linked into place: the copy
// kept before the first save is that file itself, not a second link to it
// that the save then writes through.
TEST_F(DamagedStore, AStoreTooLargeToReadBehindALinkIsKeptAsItWas) {
  const std::string target = temp_.File("dotfiles/quellix/registry.reg");
  fs::create_directories(fs::path(target).parent_path());
  std::ofstream(target) << kRegistryHeader << "\n[HKEY_CURRENT_USER\\Old]\n";
  // Sparse: as large as it says, without the disk it would take.
  ASSERT_EQ(::truncate(target.c_str(), (64 << 20) + 1), 0);
  struct stat original;
  ASSERT_EQ(::stat(target.c_str(), &original), 0);
  fs::create_directories(fs::path(store_).parent_path());
  fs::remove(store_);
  fs::create_symlink(target, store_);
  testing::internal::CaptureStderr();
  RegistryReload();
  HKEY key = Create("Fresh");
  SetDword(key, "v", 7);
  RegCloseKey(key);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(fs::read_symlink(store_), target);
  EXPECT_NE(ReadFile(target).find("[HKEY_CURRENT_USER\\Fresh]"), std::string::npos);
  struct stat kept;
  ASSERT_EQ(::lstat((store_ + ".bak").c_str(), &kept), 0);
  EXPECT_TRUE(S_ISREG(kept.st_mode)) << "the copy is a link to what the save wrote";
  EXPECT_EQ(kept.st_ino, original.st_ino);
  EXPECT_EQ(kept.st_size, original.st_size);
}

// Run by the test below without the capabilities that read past a mode.
TEST_F(DamagedStore, UnreadableStoreInAProcessThatHonoursModes) {
  const char* path = std::getenv(kUnreadableStoreEnv);
  if (!path) GTEST_SKIP() << "by design: started by AStoreItsUserCannotReadIsLeftAsItIs";
  const int fd = ::open(path, O_RDONLY);
  if (fd >= 0) ::close(fd);
  ASSERT_LT(fd, 0) << "this process can still read the store: the test proves nothing";
  store_ = path;
  RegistrySetStorePath(store_);
  const std::optional<plat::RegistryDamage> damage = RegistryTakeDamage();
  ASSERT_TRUE(damage.has_value());
  EXPECT_EQ(damage->store, store_);
  EXPECT_NE(damage->lost.find("cannot be read (Permission denied)"), std::string::npos) << damage->lost;
  EXPECT_TRUE(damage->left_alone);
  EXPECT_EQ(damage->kept_as, "");
  // The session goes on in memory: what it sets reads back, many times over.
  for (DWORD round = 0; round < 17; ++round) {
    HKEY key = Create("Software\\Vantorel\\Sonavex Pro Lab");
    SetDword(key, "c_line", round);
    EXPECT_EQ(GetDword(key, "c_line"), round);
    RegCloseKey(key);
  }
  EXPECT_FALSE(RegistryTakeDamage().has_value()) << "told twice";
}

// A store at mode 000, met by a process that honours modes as a user's
// does: it is never replaced nor copied, the session runs on the defaults
// and what it sets in memory, and the user hears once why and where.
TEST_F(DamagedStore, AStoreItsUserCannotReadIsLeftAsItIs) {
  const std::string whole = RealStore();
  ASSERT_EQ(::chmod(store_.c_str(), 0), 0);
  const std::vector<std::string> before = Names(fs::path(store_).parent_path().string());
  testsupport::CommandRun child;
  {
    testsupport::ScopedEnv given(kUnreadableStoreEnv, store_);
    child = testsupport::RunThisProgramWithoutModeBypass(
        "DamagedStore.UnreadableStoreInAProcessThatHonoursModes");
  }
  EXPECT_EQ(child.exit_code, 0) << child.output;
  EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
  EXPECT_EQ(
      Count(child.output, "quellix: registry store " + store_ +
                              " cannot be read (Permission denied); it "
                              "was not read, the settings start from their defaults for this session and "
                              "the file is left as it is\n"),
      1u)
      << child.output;
  EXPECT_EQ(Count(child.output, "quellix:"), 1u) << child.output;
  struct stat st {};
  ASSERT_EQ(::stat(store_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0u);
  EXPECT_EQ(testsupport::ReadClosedFile(store_), whole);
  EXPECT_EQ(Names(fs::path(store_).parent_path().string()), before);
}

// What stands in the store's place and is no file to write over (a pipe, a
// link to a device) is left alone by the saves as by the read: the session's
// settings live in memory, and the read's damage says so. A link to a file
// not made yet is written through, making the file; a file with a second
// name (a hard link from a dotfiles folder) is written in place, so both
// names keep leading to it.
TEST_F(DamagedStore, WhatStandsInTheStoresPlaceIsLeftAloneOrWrittenThrough) {
  const std::string whole = RealStore();
  const std::string elsewhere = temp_.File("dotfiles/registry.reg");
  fs::create_directories(fs::path(elsewhere).parent_path());
  const struct {
    const char* what;
    std::function<bool()> make;
    bool left_alone;
  } cases[] = {
      {"a pipe", [&] { return ::mkfifo(store_.c_str(), 0600) == 0; }, true},
      {"a link to /dev/zero", [&] { return ::symlink("/dev/zero", store_.c_str()) == 0; }, true},
      {"a link to a file not made yet", [&] { return ::symlink(elsewhere.c_str(), store_.c_str()) == 0; },
       false},
      {"a file of two names",
       [&] {
         WriteFile(elsewhere, whole);
         return ::link(elsewhere.c_str(), store_.c_str()) == 0;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(store_);
    fs::remove(elsewhere);
    RemoveBackups();
    ASSERT_TRUE(c.make()) << std::strerror(errno);
    struct stat made {};
    ASSERT_EQ(::lstat(store_.c_str(), &made), 0);
    RegistryReload();
    const std::optional<plat::RegistryDamage> damage = RegistryTakeDamage();
    EXPECT_EQ(damage.has_value() && damage->left_alone, c.left_alone);
    HKEY key = Create("After");
    SetDword(key, "v", 7);
    RegCloseKey(key);
    struct stat now {};
    ASSERT_EQ(::lstat(store_.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & S_IFMT, made.st_mode & S_IFMT) << "what stood there was replaced";
    EXPECT_EQ(now.st_ino, made.st_ino);
    if (!c.left_alone) {
      EXPECT_NE(ReadFile(elsewhere).find("[HKEY_CURRENT_USER\\After]\n\"v\"=dword:00000007"),
                std::string::npos)
          << ReadFile(elsewhere);
      RegistryReload();
      EXPECT_FALSE(RegistryTakeDamage().has_value());
    }
  }
  fs::remove(store_);
}

// The store's folder is checked at the start: a regular file in its place
// is named with the system's reason; a folder that takes files is fine.
TEST_F(DamagedStore, AStoreFolderThatCannotTakeTheStoreIsNamed) {
  EXPECT_FALSE(RegistryCheckFolder().has_value());
  const std::string file = temp_.File("a file");
  WriteFile(file, "not a folder");
  RegistrySetStorePath(file + "/quellix/registry.reg");
  const std::optional<RegistryFolderProblem> problem = RegistryCheckFolder();
  ASSERT_TRUE(problem.has_value());
  EXPECT_EQ(problem->folder, file + "/quellix");
  EXPECT_EQ(problem->reason, "Not a directory");
}

// A linked store whose own folder refuses the save: the problem names that
// folder, not the link's.
TEST_F(DamagedStore, ALinkedStoreWhoseFolderRefusesNamesThatFolder) {
  const std::string whole = RealStore();
  const std::string volume = temp_.File("dotfiles");
  testsupport::SmallVolume small(volume);
  QUELLIX_NEEDS("mount", small.Mounted(), "cannot mount a small file system here");
  WriteFile(volume + "/registry.reg", whole);
  ASSERT_TRUE(small.MakeReadOnly());
  fs::remove(store_);
  fs::create_symlink(volume + "/registry.reg", store_);
  RegistryReload();
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, "After", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_WRITE_FAULT);
  EXPECT_EQ(RegistryWriteProblem(),
            "the folder \"" + volume + "\" that it leads to refused it (Read-only file system)");
  EXPECT_EQ(ReadFile(volume + "/registry.reg"), whole);
}

// Settings kept in a folder of their own and linked into the configuration
// folder: a save goes into the file the link leads to, and the link stays.
TEST_F(DamagedStore, AStoreLinkedIntoPlaceIsWrittenThroughItsLink) {
  const std::string whole = RealStore();
  const std::string target = temp_.File("dotfiles/quellix/registry.reg");
  fs::create_directories(fs::path(target).parent_path());
  WriteFile(target, whole);
  fs::remove(store_);
  fs::create_symlink(target, store_);
  RegistryReload();
  EXPECT_EQ(Value("c_line"), (std::vector<BYTE>{0xff, 0xff, 0xff, 0}));
  HKEY key = Create("Software\\Vantorel\\Sonavex Pro Lab");
  SetDword(key, "c_line", 0x00123456);
  RegCloseKey(key);
  EXPECT_TRUE(fs::is_symlink(store_));
  EXPECT_EQ(fs::read_symlink(store_), target);
  std::string expected = whole;
  expected.replace(expected.find("00ffffff"), 8, "00123456");
  EXPECT_EQ(ReadFile(target), expected);
  EXPECT_EQ(Names(fs::path(target).parent_path().string()), std::vector<std::string>{"registry.reg"});
  RegistryReload();
  EXPECT_FALSE(RegistryTakeDamage().has_value());
  EXPECT_EQ(Value("c_line"), (std::vector<BYTE>{0x56, 0x34, 0x12, 0}));
}

}  // namespace
}  // namespace regtest

namespace regtest {
namespace {

// A store as the program writes it, of exactly `lines` lines: keys of short
// values, the last value padded so the file is `bytes` long when that is given.
std::string StoreAtLimit(size_t lines, size_t bytes) {
  std::string text = std::string(kRegistryHeader) + "\n\n[HKEY_CURRENT_USER\\Bulk]\n\n";
  size_t used = 4;
  int key = 0;
  while (used < lines) {
    char name[16];
    std::snprintf(name, sizeof name, "k%03d", key++);
    text += "[HKEY_CURRENT_USER\\Bulk\\" + std::string(name) + "]\n";
    ++used;
    // A section ends with an empty line.
    for (size_t v = 0; v < kRegMaxValuesPerKey && used + 1 < lines; ++v, ++used) {
      std::string line = "\"" + std::to_string(v) + "\"=\"";
      if (used + 2 == lines && bytes) line += std::string(bytes - text.size() - line.size() - 3, 'x');
      text += line + "\"\n";
    }
    text += "\n";
    ++used;
  }
  return text;
}

// Stores at each of the reader's limits, as large as it takes: they load
// whole and the user hears that they are close to the limit; a save that
// would take them past it is not made and says why, so the next read takes
// the store as it was; a save that stays within is made and reads back.
TEST_F(DamagedStore, AStoreAtEachLimitIsNeverWrittenPastIt) {
  const struct {
    const char* what;
    size_t lines;
    size_t bytes;
    const char* refused;
  } cases[] = {
      {"the most lines", kRegistryStoreLimits.max_lines, 0, "more than 2000000 lines"},
      {"the most bytes less 30", 70000, kRegistryStoreLimits.max_bytes - 30, "larger than 64 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string store = StoreAtLimit(c.lines, c.bytes);
    ASSERT_EQ(static_cast<size_t>(std::count(store.begin(), store.end(), '\n')), c.lines);
    if (c.bytes) {
      ASSERT_EQ(store.size(), c.bytes);
    }
    // A store of its own per case, read at its first use.
    store_ = temp_.File(std::string(c.what) + "/registry.reg");
    fs::create_directories(fs::path(store_).parent_path());
    WriteFile(store_, store);
    RegistrySetStorePath(store_);
    EXPECT_EQ(RegistrySkippedLines(), 0u);
    EXPECT_NE(RegistryTakeNearLimit().find("close to the most it may hold"), std::string::npos);
    EXPECT_EQ(RegistryTakeNearLimit(), "") << "said once";
    // The close's values in a key of their own.
    {
      RegistryBatch batch;
      HKEY key = Create("Software\\Vantorel\\Sonavex Pro Lab");
      RegSetValueExA(key, "top", 0, REG_SZ, reinterpret_cast<const BYTE*>("10"), 3);
      RegCloseKey(key);
      EXPECT_EQ(batch.End(), ERROR_WRITE_FAULT);
    }
    EXPECT_NE(RegistryWriteProblem().find(c.refused), std::string::npos) << RegistryWriteProblem();
    EXPECT_EQ(Value("top"), std::nullopt) << "a change not stored is taken back";
    EXPECT_TRUE(ReadFile(store_) == store);
    // A change that keeps the size: the first value of the first key.
    HKEY bulk = Create("Bulk\\k000");
    EXPECT_EQ(RegSetValueExA(bulk, "0", 0, REG_SZ, reinterpret_cast<const BYTE*>("y"), 2), ERROR_SUCCESS);
    RegCloseKey(bulk);
    RegistryReload();
    EXPECT_EQ(RegistrySkippedLines(), 0u);
    EXPECT_FALSE(RegistryTakeDamage().has_value());
    bulk = Create("Bulk\\k000");
    DWORD type = 0;
    std::vector<BYTE> data;
    EXPECT_EQ(Get(bulk, "0", type, data), ERROR_SUCCESS);
    EXPECT_EQ(data, (std::vector<BYTE>{'y', 0}));
    RegCloseKey(bulk);
  }
}

}  // namespace
}  // namespace regtest
