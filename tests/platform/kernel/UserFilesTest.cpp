#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/UserFiles.h"
#include "support/SmallVolume.h"
#include "support/TempDir.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

constexpr auto& Read = testsupport::ReadWhole;
constexpr auto& WriteText = testsupport::WriteWhole;
constexpr auto& Names = testsupport::FileNames;

TEST(UserFiles, OnlyRegularFilesWithinTheLimitsAreRead) {
  testsupport::TempDir dir;
  const UserFileLimits limits{64, 4, false};
  ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.File("zero"));
  fs::create_directories(dir.File("folder"));
  WriteText(dir.File("ok"), "a=1\r\nb=2\r\n");
  WriteText(dir.File("no end"), "a=1\nb");
  WriteText(dir.File("large"), std::string(65, 'x'));
  WriteText(dir.File("lines"), "1\n2\n3\n4\n5");
  WriteText(dir.File("full"), std::string(64, 'x'));
  struct Case {
    const char* name;
    UserFileResult result;
    std::string text;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"ok", UserFileResult::kRead, "a=1\r\nb=2\r\n", ""},
      {"no end", UserFileResult::kRead, "a=1\nb", ""},
      {"full", UserFileResult::kRead, std::string(64, 'x'), ""},
      {"missing", UserFileResult::kMissing, "", ""},
      {"missing/below", UserFileResult::kMissing, "", ""},
      // A pipe with no writer and an endless device: not waited for, not read.
      {"pipe", UserFileResult::kNotRegular, "", "is not a regular file"},
      {"zero", UserFileResult::kNotRegular, "", "is not a regular file"},
      {"folder", UserFileResult::kNotRegular, "", "is not a regular file"},
      {"large", UserFileResult::kTooLarge, "", "is larger than 64 bytes"},
      {"lines", UserFileResult::kTooManyLines, "", "has more than 4 lines"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const UserFile file = ReadUserFile(dir.File(c.name), limits);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.name;
    EXPECT_EQ(file.result, c.result) << c.name;
    EXPECT_EQ(file.text, c.text) << c.name;
    EXPECT_EQ(UserFileProblem(file, limits), c.problem) << c.name;
  }
  // A file the process may not read says why.
  if (::geteuid() != 0) {
    fs::permissions(dir.File("ok"), fs::perms::none);
    const UserFile file = ReadUserFile(dir.File("ok"), limits);
    EXPECT_EQ(UserFileProblem(file, limits), "cannot be read (Permission denied)");
  }

  // Readers that use only a file's start get that much of a long file.
  const UserFile start = ReadUserFile(dir.File("large"), {10, 0, true});
  EXPECT_EQ(start.result, UserFileResult::kRead);
  EXPECT_EQ(start.text, std::string(10, 'x'));
  EXPECT_TRUE(start.more);
  EXPECT_FALSE(ReadUserFile(dir.File("full"), {64, 0, true}).more);
  // The big limits are not read past either: a sparse file says its size.
  ASSERT_EQ(::truncate(dir.File("large").c_str(), static_cast<off_t>(kIniFileLimits.max_bytes + 1)), 0);
  EXPECT_EQ(ReadUserFile(dir.File("large"), kIniFileLimits).result, UserFileResult::kTooLarge);
  EXPECT_EQ(UserFileProblem(ReadUserFile(dir.File("large"), kIniFileLimits), kIniFileLimits),
            "is larger than 16 MiB");
}

// On a disk that fills up part-way, the file that was there stays whole and
// no temporary is left beside it.
TEST(UserFiles, AWriteThatFailsLeavesTheOldFile) {
  testsupport::TempDir dir;
  const std::string volume = dir.File("volume");
  testsupport::SmallVolume small(volume);
  QUELLIX_NEEDS("mount", small.Mounted(), "cannot mount a small file system here");
  WriteText(volume + "/settings.ini", "[a]\r\nb=1\r\n");
  ASSERT_TRUE(WriteFileWhole(volume + "/settings.ini", "[a]\r\nb=2\r\n"));
  EXPECT_EQ(Read(volume + "/settings.ini"), "[a]\r\nb=2\r\n");
  int error = 0;
  EXPECT_FALSE(WriteFileWhole(volume + "/settings.ini", std::string(2 << 20, 'x'), 0644, &error));
  EXPECT_EQ(error, ENOSPC);
  EXPECT_EQ(Read(volume + "/settings.ini"), "[a]\r\nb=2\r\n");
  EXPECT_EQ(Names(volume), std::vector<std::string>{"settings.ini"});
  EXPECT_FALSE(WriteFileWhole(volume + "/no/folder.ini", "x", 0644, &error));
  EXPECT_EQ(error, ENOENT);
}

// A new file gets the mode a plain create gives under the user's mask; a
// file that was there keeps its own, with the user's read and write added.
TEST(UserFiles, ModesFollowTheUsersMaskAndTheFileThatWasThere) {
  testsupport::TempDir dir;
  const mode_t mask = ::umask(077);
  const bool written = WriteFileWhole(dir.File("new.ini"), "a");
  ::umask(mask);
  ASSERT_TRUE(written);
  const std::vector<std::pair<mode_t, mode_t>> modes = {{0640, 0640}, {0444, 0644}, {0, 0600}, {0060, 0660}};
  for (const auto& [before, after] : modes) {
    WriteText(dir.File("kept.ini"), "a");
    ASSERT_EQ(::chmod(dir.File("kept.ini").c_str(), before), 0);
    ASSERT_TRUE(WriteFileWhole(dir.File("kept.ini"), "b"));
    struct stat kept {};
    ASSERT_EQ(::stat(dir.File("kept.ini").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 0777, after) << std::oct << before;
    ::unlink(dir.File("kept.ini").c_str());
  }
  struct stat made {};
  ASSERT_EQ(::stat(dir.File("new.ini").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0600u);

  // Anything but a regular file or a link to one in the file's place hands
  // on no mode: the written file takes the one asked for, less the mask. A
  // link to nothing yet makes the file it leads to and stays.
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> places = {
      {"link to /dev/zero",
       [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
      {"pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }},
      {"link to nothing",
       [&](const std::string& path) { ASSERT_EQ(::symlink(dir.File("gone.ini").c_str(), path.c_str()), 0); }},
  };
  for (const auto& [label, make] : places) {
    SCOPED_TRACE(label);
    const std::string path = dir.File("store.reg");
    ::unlink(path.c_str());
    make(path);
    ASSERT_TRUE(WriteFileWhole(path, "new", 0600));
    struct stat written {};
    ASSERT_EQ(::stat(path.c_str(), &written), 0);
    EXPECT_TRUE(S_ISREG(written.st_mode));
    EXPECT_EQ(written.st_mode & 07777, 0600u);
    EXPECT_EQ(Read(path), "new");
  }
  EXPECT_TRUE(fs::is_symlink(dir.File("store.reg")));
  EXPECT_EQ(Read(dir.File("gone.ini")), "new");
}

// Settings kept in a folder of their own and linked into place: a save
// replaces the file the link leads to, in that file's folder, with that
// file's mode, and the link stays a link. Through a chain of links too.
TEST(UserFiles, ALinkToARegularFileIsWrittenThrough) {
  testsupport::TempDir dir;
  fs::create_directories(dir.File("dotfiles/quellix"));
  fs::create_directories(dir.File("config"));
  const std::string target = dir.File("dotfiles/quellix/registry.reg");
  WriteText(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const std::string link = dir.File("config/registry.reg");
  ASSERT_EQ(::symlink("../dotfiles/quellix/registry.reg", link.c_str()), 0);
  const std::string second = dir.File("config/again.reg");
  ASSERT_EQ(::symlink(link.c_str(), second.c_str()), 0);

  ASSERT_TRUE(WriteFileWhole(link, "new", 0600));
  EXPECT_EQ(Read(target), "new");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "../dotfiles/quellix/registry.reg");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_TRUE(WriteFileWhole(second, "newer", 0600));
  EXPECT_EQ(Read(target), "newer");
  EXPECT_TRUE(fs::is_symlink(second));
  EXPECT_TRUE(fs::is_symlink(link));
  // No temporary is left in either folder.
  EXPECT_EQ(Names(dir.File("config")), (std::vector<std::string>{"again.reg", "registry.reg"}));
  EXPECT_EQ(Names(dir.File("dotfiles/quellix")), std::vector<std::string>{"registry.reg"});
}

// A process killed while it saves leaves its temporary; the next sweep of the
// folder removes it, and leaves those of processes that still run.
TEST(UserFiles, TemporariesOfKilledSavesAreSweptAndThoseOfLiveOnesKept) {
  testsupport::TempDir dir;
  const std::string folder = dir.File("saves");
  fs::create_directories(folder);
  const std::string big(4 << 20, 'v');
  std::vector<std::string> left;
  for (int round = 0; round < 100 && left.empty(); ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) WriteFileWhole(folder + "/values.sav", big);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + round % 7 * 3));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    for (const std::string& name : Names(folder))
      if (name != "values.sav") left.push_back(name);
  }
  ASSERT_FALSE(left.empty()) << "no kill landed inside a save";
  // One of a live process: this one's, and one in the registry store's style.
  WriteText(folder + "/.quellix-save-" + std::to_string(::getpid()) + "-abcdef", "live");
  WriteText(folder + "/registry.reg.tmp." + std::to_string(::getpid()) + ".3", "live");
  WriteText(folder + "/.values.sav." + std::to_string(::getpid()) + ".9.part.tmp", "live");
  // A recording a crash cut off is offered back at the start, not swept; a
  // wave file of a tool (".part") is swept.
  WriteText(folder + "/.take.wav.4194304.1.tmp", "recorded");
  WriteText(folder + "/.norm.wav.4194304.2.part.tmp", "cut");
  left.push_back(".norm.wav.4194304.2.part.tmp");
  // Not ours: kept whatever they are called.
  WriteText(folder + "/.quellix-save-notes", "mine");
  WriteText(folder + "/other.reg.tmp.1.1", "mine");
  // The INI writers' temporaries of before, which do not say whose they are:
  // swept once no save can still be writing them.
  WriteText(folder + "/.quellix-ini-Old123", "cut");
  WriteText(folder + "/.quellix-ini-New123", "being written");
  fs::last_write_time(folder + "/.quellix-ini-Old123",
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  left.push_back(".quellix-ini-Old123");
  std::sort(left.begin(), left.end());

  EXPECT_EQ(SweepInterruptedSaves(folder, {"registry.reg"}), left);
  std::vector<std::string> kept = {".quellix-save-" + std::to_string(::getpid()) + "-abcdef",
                                   ".quellix-ini-New123",
                                   ".quellix-save-notes",
                                   "other.reg.tmp.1.1",
                                   "registry.reg.tmp." + std::to_string(::getpid()) + ".3",
                                   ".values.sav." + std::to_string(::getpid()) + ".9.part.tmp",
                                   ".take.wav.4194304.1.tmp"};
  if (fs::exists(folder + "/values.sav")) kept.push_back("values.sav");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Names(folder), kept);
}

// The settings store's watcher thread sweeps on its own schedule, so a sweep
// may run while the program exits and destroys its static objects: the
// program still ends cleanly.
TEST(UserFiles, ASweepWhileTheProgramExitsDoesNotCrashIt) {
  testsupport::TempDir temp;
  for (int round = 0; round < 20; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::thread([folder = temp.path().string()] {
        for (int i = 0;; ++i) SweepInterruptedSavesOnce(folder + "/gone" + std::to_string(i));
      }).detach();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": status " << status;
  }
}

}  // namespace
