/*
 * Checks the INI-style profile calls: private files read and written through
 * GetPrivateProfileStringA, GetPrivateProfileIntA and WritePrivateProfileStringA, and the user
 * profile reached through GetProfileStringA and WriteProfileStringA. The fixture gives each test a
 * temporary folder, with Settings.ini as its private file and QUELLIX_PROFILE pointed at win.ini
 * in the same folder. Its teardown clears any locale separators a test set. Most tests write the
 * file's bytes directly, call the API, then compare either the returned values or the raw file
 * text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Locale.h"
#include "platform/kernel/Profile.h"
#include "support/TempDir.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  // The separators are set process-wide, so resetting them here keeps one test's values out of the
  // Intl lookups of the next.
  void TearDown() override { SetLocaleSeparators(std::nullopt); }

  // Binary mode keeps "\r\n" as written, so Text compares exact bytes.
  void Write(const std::string& text) { std::ofstream(ini_, std::ios::binary) << text; }
  std::string Text() const {
    std::ifstream in(ini_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Builds the string from the returned count rather than up to the first zero, so the zero
  // separators of section and key lists survive; the "?" fallback makes a missing key visible.
  std::string Get(const char* section, const char* key, const char* fallback = "?") {
    char out[256];
    DWORD n = GetPrivateProfileStringA(section, key, fallback, out, sizeof out, ini_.c_str());
    return std::string(out, n);
  }
  std::string User(const char* section, const char* key, const char* fallback = "?") {
    char out[256];
    DWORD n = GetProfileStringA(section, key, fallback, out, sizeof out);
    return std::string(out, n);
  }

  // Declared first so it exists when ini_ and profile_ are built from it; profile_ restores
  // QUELLIX_PROFILE when the fixture ends.
  testsupport::TempDir dir_;
  std::string ini_ = dir_.File("Settings.ini");
  testsupport::ScopedEnv profile_{"QUELLIX_PROFILE", dir_.File("win.ini")};
};

TEST_F(ProfileTest, ReadsSectionsAndKeysWithoutLetterCase) {
  // Spaces around keys and values are trimmed, enclosing quotes are dropped while the spaces
  // inside them stay, and the default "dflt  " comes back as "dflt".
  Write("; comment=not a key\n[Main]\n  Rate = 44100  \nName=\"  quoted  \"\n\n[Other]\nRate=8000\n");
  struct Case {
    const char* section;
    const char* key;
    std::string value;
  } cases[] = {
      {"Main", "Rate", "44100"}, {"MAIN", "rate", "44100"},   {"main", "NAME", "  quoted  "},
      {"Other", "Rate", "8000"}, {"Main", "Missing", "dflt"}, {"Nowhere", "Rate", "dflt"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Get(c.section, c.key, "dflt  "), c.value) << c.section << "." << c.key;
  EXPECT_EQ(GetPrivateProfileIntA("main", "RATE", 7, ini_.c_str()), 44100u);
  // A null default reads as an empty string.
  EXPECT_EQ(Get("Main", "Rate", nullptr), "44100");
  EXPECT_EQ(Get("Main", "Missing", nullptr), "");
  // A missing file reads as empty.
  EXPECT_EQ(GetPrivateProfileStringA("Main", "Rate", "d", nullptr, 0, dir_.File("none.ini").c_str()), 0u);
  // The integer call on a missing file gives back its default 7.
  EXPECT_EQ(GetPrivateProfileIntA("Main", "Rate", 7, dir_.File("none.ini").c_str()), 7u);
}

TEST_F(ProfileTest, IntegersParseLikeTheModel) {
  Write("[N]\nplain=42\nneg=-17\nhex=0x1F\ntrail=12abc\nword=abc\nhuge=99999999999\nempty=\n");
  struct Case {
    const char* key;
    UINT value;
  } cases[] = {{"plain", 42}, {"neg", static_cast<UINT>(-17)}, {"hex", 31},  {"trail", 12},
               {"word", 0},   {"huge", 0xFFFFFFFFu},           {"empty", 5}, {"missing", 5}};
  // Traced values: "12abc" stops at the first non-digit and gives 12, "word" gives 0, "0x1F" reads
  // as hexadecimal 31, 99999999999 is past 32 bits and gives 0xFFFFFFFF, -17 comes back wrapped to
  // unsigned, and an empty value gives the default just as a missing key does.
  for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileIntA("N", c.key, 5, ini_.c_str()), c.value) << c.key;
}

TEST_F(ProfileTest, CopiesAtMostSizeMinusOneCharacters) {
  Write("[S]\nk=abcdef\n");
  char out[8];
  std::memset(out, 'x', sizeof out);
  // A size of 4 leaves room for three characters and the zero, so 3 is returned; out[4] still
  // holding 'x' shows nothing was written past the size. A size of 1 holds only the zero.
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", out, 4, ini_.c_str()), 3u);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(out[4], 'x');
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", out, 1, ini_.c_str()), 0u);
  EXPECT_STREQ(out, "");
}

TEST_F(ProfileTest, ListsSectionsAndKeysAsZeroSeparatedLists) {
  // "[one]" is merged into "One" without letter case: sections list "One" once, and its keys gain
  // d while A=dup is dropped as a repeat of a. The returned count covers each name's zero but not
  // the closing one.
  Write("[One]\na=1\nB=2\n[Two]\nc=3\n[one]\nA=dup\nd=4\n");
  EXPECT_EQ(Get(nullptr, nullptr), std::string("One\0Two\0", 8));
  EXPECT_EQ(Get("ONE", nullptr), std::string("a\0B\0d\0", 6));
  EXPECT_EQ(Get("None", nullptr), "");

  // A list cut short still ends in two zeros.
  char out[6];
  // With 6 bytes, "One\0" fits and "Two" does not, so Two is left out whole rather than cut; the
  // result is 4, the size minus the two closing zeros.
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", out, sizeof out, ini_.c_str()), 4u);
  EXPECT_EQ(std::string(out, 6), std::string("One\0T\0", 6).substr(0, 4) + std::string("\0\0", 2));
}

TEST_F(ProfileTest, WritesReplaceInPlaceAndKeepOrder) {
  Write("; settings\r\n[Main]\r\nRate=44100\r\nBits=16\r\n\r\n[View]\r\nZoom=2\r\n");
  // The key is matched without letter case and keeps its stored spelling "Rate"; a new key goes at
  // the end of its section before the blank line, a new section after a blank line, and "\r\n"
  // endings are kept. " spaced " is stored as given but reads back trimmed.
  EXPECT_EQ(WritePrivateProfileStringA("main", "RATE", "48000", ini_.c_str()), TRUE);
  EXPECT_EQ(WritePrivateProfileStringA("MAIN", "Channels", "2", ini_.c_str()), TRUE);
  EXPECT_EQ(WritePrivateProfileStringA("New", "Key", " spaced ", ini_.c_str()), TRUE);
  EXPECT_EQ(Text(),
            "; settings\r\n[Main]\r\nRate=48000\r\nBits=16\r\nChannels=2\r\n\r\n[View]\r\nZoom=2\r\n\r\n"
            "[New]\r\nKey= spaced \r\n");
  EXPECT_EQ(Get("new", "key"), "spaced");
}

TEST_F(ProfileTest, WriteCreatesAFileAndReadsBack) {
  std::string fresh = dir_.File("fresh.ini");
  ASSERT_EQ(WritePrivateProfileStringA("Device", "Name", "Loopback", fresh.c_str()), TRUE);
  char out[64];
  EXPECT_EQ(GetPrivateProfileStringA("device", "name", "", out, sizeof out, fresh.c_str()), 8u);
  EXPECT_STREQ(out, "Loopback");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator{}), 1);
}

TEST_F(ProfileTest, NullValueDeletesKeyAndNullKeyDeletesSection) {
  Write("[A]\nk1=1\nk2=2\n[B]\nk3=3\n[C]\nk4=4\n");
  // A null value removes one key; a null key removes the whole section with its lines, both
  // matched without letter case.
  EXPECT_EQ(WritePrivateProfileStringA("a", "K1", nullptr, ini_.c_str()), TRUE);
  EXPECT_EQ(WritePrivateProfileStringA("b", nullptr, nullptr, ini_.c_str()), TRUE);
  EXPECT_EQ(Text(), "[A]\nk2=2\n[C]\nk4=4\n");
  EXPECT_EQ(Get("A", "k1"), "?");

  // Deleting what is not there writes nothing, not even a new file.
  std::string absent = dir_.File("absent.ini");
  // Deleting from a file that does not exist still reports success.
  EXPECT_EQ(WritePrivateProfileStringA("A", "k", nullptr, absent.c_str()), TRUE);
  EXPECT_FALSE(fs::exists(absent));
}

TEST_F(ProfileTest, RefusesWritesThatWouldCorruptOtherEntries) {
  Write("[A]\nk=1\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"A", "k", "1\n[Evil]\nx=y"},
      {"A", "k\r\nz", "2"},
      {"A]x", "k", "2"},
      {"A", "a=b", "2"},
      {"A", "", "2"},
      {"", "k", "2"},
      {nullptr, "k", "2"},
  };
  // Each case would break a line, open a section, put '=' in a key, or leave the section or key
  // empty or null; every one must fail with ERROR_INVALID_PARAMETER, and the file's bytes are
  // checked unchanged after the loop.
  for (const Case& c : cases) {
    EXPECT_EQ(WritePrivateProfileStringA(c.section, c.key, c.value, ini_.c_str()), FALSE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(Text(), "[A]\nk=1\n");
}

TEST_F(ProfileTest, IntlSeparatorsFollowTheLocaleUnlessTheUserSetsThem) {
  // sDecimal and sList in Intl come from the locale separators while the user profile does not
  // hold them, found without letter case.
  SetLocaleSeparators(LocaleSeparators{',', ';'});
  EXPECT_EQ(User("Intl", "sDecimal"), ",");
  EXPECT_EQ(User("intl", "SLIST"), ";");
  EXPECT_EQ(User("Intl", "sThousand", "."), ".");  // other keys keep the caller's default
  SetLocaleSeparators(LocaleSeparators{'.', ','});
  EXPECT_EQ(User("Intl", "sDecimal"), ".");
  EXPECT_EQ(User("Intl", "sList"), ",");

  // A value the user writes takes the place of the locale's, for that key only.
  ASSERT_EQ(WriteProfileStringA("Intl", "sList", "|"), TRUE);
  EXPECT_EQ(User("Intl", "sList"), "|");
  EXPECT_EQ(User("Intl", "sDecimal"), ".");
  // Private files have no such fallback.
  EXPECT_EQ(Get("Intl", "sDecimal"), "?");
}

TEST_F(ProfileTest, UserProfileLivesInTheConfigurationFolder) {
  testsupport::TempDir home;
  // An empty QUELLIX_PROFILE stops the override, so the location comes from XDG_CONFIG_HOME.
  testsupport::ScopedEnv no_override("QUELLIX_PROFILE", "");
  {
    testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", home.File("config"));
    ASSERT_EQ(WriteProfileStringA("Main", "Key", "xdg"), TRUE);
    EXPECT_TRUE(fs::exists(home.File("config/quellix/win.ini")));
    // "xdg" is no number, so the found key gives 0 and not the default 3.
    EXPECT_EQ(GetProfileIntA("main", "key", 3), 0u);
    // A bare private file name lives beside it.
    ASSERT_EQ(WritePrivateProfileStringA("S", "k", "v", "extra.ini"), TRUE);
    EXPECT_TRUE(fs::exists(home.File("config/quellix/extra.ini")));
  }
  // With XDG_CONFIG_HOME empty, the profile moves under HOME in ".config/quellix".
  testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", "");
  testsupport::ScopedEnv home_env("HOME", home.path().string());
  ASSERT_EQ(WriteProfileStringA("Main", "Key", "home"), TRUE);
  EXPECT_TRUE(fs::exists(home.File(".config/quellix/win.ini")));
  EXPECT_EQ(User("Main", "Key"), "home");
}

// A profile that is a pipe or a link to an endless device is neither waited
// for nor read: reads give their defaults and writes are refused rather than
// put a one-entry file in its place.
TEST_F(ProfileTest, AProfileThatIsNoFileIsNotWaitedForNorWrittenOver) {
  const std::string user = dir_.File("win.ini");
  // Opening a FIFO with no writer for reading would block and /dev/zero never ends; the ten-second
  // bound at the end catches either wait.
  ASSERT_EQ(mkfifo(user.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", ini_);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(User("Main", "Rate"), "?");
  EXPECT_EQ(GetProfileIntA("Main", "Rate", 7), 7u);
  EXPECT_EQ(Get("Main", "Rate"), "?");
  EXPECT_FALSE(WriteProfileStringA("Main", "Rate", "1"));
  EXPECT_FALSE(WritePrivateProfileStringA("Main", "Rate", "1", ini_.c_str()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The refused writes leave both the FIFO and the link in place.
  EXPECT_TRUE(fs::is_fifo(user));
  EXPECT_TRUE(fs::is_symlink(ini_));
}

// Saves that were killed left their temporaries beside the profile; the first
// use of the profile's folder clears away those whose process is gone.
TEST_F(ProfileTest, TemporariesOfInterruptedSavesAreSweptAtFirstUse) {
  testsupport::TempDir config;
  testsupport::ScopedEnv profile("QUELLIX_PROFILE", config.File("win.ini"));
  // The first name carries a process id expected to have no running process; the second carries
  // this test's own id, so it must be kept.
  std::ofstream(config.File(".quellix-save-999999999-abcdef")) << "cut";
  std::ofstream(config.File(".quellix-save-" + std::to_string(::getpid()) + "-abcdef")) << "mine";
  // This read is the first use of the new folder and triggers the sweep.
  EXPECT_EQ(User("Main", "Rate"), "?");
  EXPECT_FALSE(fs::exists(config.File(".quellix-save-999999999-abcdef")));
  EXPECT_TRUE(fs::exists(config.File(".quellix-save-" + std::to_string(::getpid()) + "-abcdef")));
}

}  // namespace
