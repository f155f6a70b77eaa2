/*
 * Tests the INI-file classes against a real file in a fresh temporary folder: TIniFile, which the
 * tests expect to write each change to disk at once, and TMemIniFile, which keeps changes in
 * memory until UpdateFile. The fixture's ReadFile and WriteFile reach the file's bytes directly.
 * Each test can therefore compare the exact text produced, CRLF line ends included, or seed text
 * the classes must parse. The cases cover order and case-insensitive names, parsing with defaults,
 * locale separators, deletion, two objects on one file, refused and failing writes, large inputs,
 * and names that point at something other than a regular file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/Locale.h"
#include "platform/vcl/IniFiles.h"
#include "support/SmallVolume.h"
#include "support/TempDir.h"

using namespace vcl;

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  // Binary mode returns CRLF pairs unchanged; if the file cannot be opened, nothing is inserted
  // and the result is an empty string.
  std::string ReadFile() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Binary mode keeps the given line ends exactly, so a test can seed an LF-only file and see it
  // come back as CRLF after any change.
  void WriteFile(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }

  // Copies a TStrings into a vector so gtest can compare whole lists and print both sides when
  // they differ.
  static std::vector<std::string> List(TStrings& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.Strings(i));
    return items;
  }

  testsupport::TempDir temp_;
  // Members are initialised in declaration order, so temp_ must stay above path_, which asks it
  // for a file name.
  std::string path_ = temp_.File("Default.prj");
};

// A new section or key goes at the end of the file or section, and a case-insensitive rewrite
// keeps both its place and its first spelling; sections are separated by one blank line, with none
// after the last.
TEST_F(IniFileTest, KeepsFirstWrittenOrderAndReplacesInPlaceWithCrLf) {
  TIniFile ini(path_);
  ini.WriteInteger("TmmLedSpin", "LedSpin3", 20);
  ini.WriteInteger("TmmLedSpin", "LedSpin1", 10);
  ini.WriteBool("TCheckBox", "Checked2", true);
  ini.WriteInteger("TMMSpinButton", "SpinBnt4", -5);
  // Written again, under another letter case: same place, first spelling.
  ini.WriteInteger("tmmledspin", "LEDSPIN3", 30);
  ini.WriteBool("TCheckBox", "Checked1", false);
  EXPECT_EQ(ReadFile(),
            "[TmmLedSpin]\r\nLedSpin3=30\r\nLedSpin1=10\r\n\r\n"
            "[TCheckBox]\r\nChecked2=1\r\nChecked1=0\r\n\r\n"
            "[TMMSpinButton]\r\nSpinBnt4=-5\r\n");

  // One list is reused for every read, so each Read call must replace its contents; the zero count
  // after reading an absent section confirms this.
  TStringList list;
  ini.ReadSections(&list);
  EXPECT_EQ(List(list), (std::vector<std::string>{"TmmLedSpin", "TCheckBox", "TMMSpinButton"}));
  ini.ReadSection("TMMLEDSPIN", &list);
  EXPECT_EQ(List(list), (std::vector<std::string>{"LedSpin3", "LedSpin1"}));
  ini.ReadSectionValues("tcheckbox", &list);
  EXPECT_EQ(List(list), (std::vector<std::string>{"Checked2=1", "Checked1=0"}));
  ini.ReadSection("Nothing", &list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(ini.SectionExists("tcheckbox"));
  EXPECT_FALSE(ini.SectionExists("Nothing"));
  EXPECT_TRUE(ini.ValueExists("TmmLedSpin", "ledspin1"));
  EXPECT_FALSE(ini.ValueExists("TmmLedSpin", "LedSpin2"));
}

// The table shows how the three readers differ on the same text. For example, "0x1F" and "$10"
// read as integers 31 and 16, and ReadBool is true for them, but ReadFloat gives the default.
// "12.5" is no integer, so ReadInteger gives -1 and ReadBool gives the default false.
TEST_F(IniFileTest, ValuesReadBackWithTheirDefaults) {
  TIniFile ini(path_);
  ini.WriteString("Bars", "Bar1", "  padded  ");
  ini.WriteInteger("Bars", "Bar2", 8);
  ini.WriteString("Bars", "Hex", "0x1F");
  ini.WriteString("Bars", "Dollar", "$10");
  ini.WriteString("Bars", "Junk", "eight");
  ini.WriteBool("Bars", "On", true);
  ini.WriteString("Bars", "Two", "2");
  ini.WriteFloat("Bars", "Decay", 12.5);
  ini.WriteString("Bars", "BadFloat", "1.2.3");

  struct Case {
    const char* key;
    int integer;   // default -1
    bool boolean;  // default false
    double real;   // default -1
  };
  const Case cases[] = {
      {"Bar2", 8, true, 8},       {"Hex", 31, true, -1},       {"Dollar", 16, true, -1},
      {"Junk", -1, false, -1},    {"On", 1, true, 1},          {"Two", 2, true, 2},
      {"Missing", -1, false, -1}, {"BadFloat", -1, false, -1}, {"Decay", -1, false, 12.5},
  };
  // Streaming c.key names the failing row in the test output.
  for (const Case& c : cases) {
    EXPECT_EQ(ini.ReadInteger("Bars", c.key, -1), c.integer) << c.key;
    EXPECT_EQ(ini.ReadBool("Bars", c.key, false), c.boolean) << c.key;
    EXPECT_EQ(ini.ReadFloat("Bars", c.key, -1), c.real) << c.key;
  }
  // Surrounding spaces are trimmed on read, so a padded value does not round-trip.
  EXPECT_EQ(ini.ReadString("Bars", "Bar1", "x"), "padded");
  EXPECT_EQ(ini.ReadString("Bars", "Missing", "x"), "x");
  // A missing key returns the caller's default, whichever bool that is.
  EXPECT_TRUE(ini.ReadBool("Bars", "Missing", true));
}

// The inner block ends the TIniFile before the separators are reset to nullopt, so later tests see
// the default separators again; EXPECT failures do not abort, so the reset still runs.
TEST_F(IniFileTest, FloatsUseTheLocalesDecimalSeparator) {
  plat::SetLocaleSeparators(plat::LocaleSeparators{',', ';'});
  {
    TIniFile ini(path_);
    ini.WriteFloat("Decay", "deca", 0.75);
    // The stored text uses the comma. 0.75 is exact in binary, so reading it back under the same
    // separator compares equal.
    EXPECT_EQ(ini.ReadString("Decay", "deca", ""), "0,75");
    EXPECT_EQ(ini.ReadFloat("Decay", "deca", 0), 0.75);
  }
  plat::SetLocaleSeparators(std::nullopt);
}

// The seed uses LF ends, spaces around '=', comments and a repeated section spelt [a]. After any
// change the whole file is rewritten with CRLF, comments stay in place, the [a] block is merged
// into [A] after y, and its own header is dropped.
TEST_F(IniFileTest, DeletingKeysAndSectionsKeepsTheRestAndComments) {
  WriteFile("; project file\n[A]\nx = 1\n; keep me\ny=2\n\n[B]\nz=3\n[a]\nw=4\n");
  TIniFile ini(path_);
  // A repeated section continues the first one.
  EXPECT_EQ(ini.ReadString("A", "w", ""), "4");
  // X matches the key written as "x = 1" because names are trimmed and compared without regard to
  // case.
  ini.DeleteKey("A", "X");
  // Deleting a key that is not there is expected to do nothing and not throw.
  ini.DeleteKey("A", "nothing");
  ini.WriteString("A", "v", "5");
  EXPECT_EQ(ReadFile(), "; project file\r\n[A]\r\n; keep me\r\ny=2\r\nw=4\r\nv=5\r\n\r\n[B]\r\nz=3\r\n");
  // Erasing [B] leaves the blank line that came before it.
  ini.EraseSection("b");
  EXPECT_EQ(ReadFile(), "; project file\r\n[A]\r\n; keep me\r\ny=2\r\nw=4\r\nv=5\r\n\r\n");
  EXPECT_FALSE(ini.SectionExists("B"));

  // Nothing to delete in a file that does not exist: none is made.
  TIniFile absent(temp_.File("absent.ini"));
  absent.DeleteKey("A", "x");
  absent.EraseSection("A");
  EXPECT_FALSE(std::filesystem::exists(temp_.File("absent.ini")));
}

// Every TIniFile write goes to the file and every read looks at the file, so two objects on one
// path stay in step. The last write of Top1 through first must keep Top2, which second wrote in
// between.
TEST_F(IniFileTest, TwoObjectsOnOneFileSeeEachOthersWrites) {
  TIniFile first(path_);
  TIniFile second(path_);
  first.WriteInteger("Ballistic", "Top1", 3);
  EXPECT_EQ(second.ReadInteger("Ballistic", "Top1", 0), 3);
  second.WriteInteger("Ballistic", "Top2", 4);
  first.WriteInteger("Ballistic", "Top1", 5);
  TIniFile reread(path_);
  EXPECT_EQ(reread.ReadInteger("Ballistic", "Top1", 0), 5);
  EXPECT_EQ(reread.ReadInteger("Ballistic", "Top2", 0), 4);
  // Written through a temporary file that replaced the old one; none is left over.
  int files = 0;
  // Only regular files are counted; the folder should hold nothing but the project file, so any
  // extra file would be a leftover temporary.
  for (auto& entry : std::filesystem::directory_iterator(temp_.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

// Each bad triple would add a line break, put '=' in a key, put ']' in a section name, give an
// empty name, or start a key with '[' or ';'. Such a key would read back as a section header or a
// comment.
TEST_F(IniFileTest, RefusesWhatWouldBreakTheFileAndLeavesItAlone) {
  TIniFile ini(path_);
  ini.WriteString("A", "x", "1");
  const std::string before = ReadFile();
  const std::vector<std::array<std::string, 3>> bad = {
      {"A", "y", "two\nlines"}, {"A", "k=v", "1"}, {"A]", "y", "1"}, {"", "y", "1"},
      {"A", "", "1"},           {"A", "[z", "1"},  {"A", ";c", "1"},
  };
  // Every refused write must throw before it touches the file, which the byte comparison after the
  // loop checks.
  for (const auto& [section, key, value] : bad) {
    EXPECT_THROW(ini.WriteString(section, key, value), EIniFileException) << section << "/" << key;
  }
  EXPECT_EQ(ReadFile(), before);

  // Checks the message format: the path, then the reason after a colon.
  try {
    ini.WriteString("A", "y", "two\nlines");
    ADD_FAILURE() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(),
              "Unable to write to " + path_ + ": the name or value would break the file's lines");
  }
}

// Every refused write says why, in the system's words where the system refused.
TEST_F(IniFileTest, AWriteThatFailsSaysWhy) {
  // Three faults made for real: a missing parent folder, a directory where the file should be, and
  // a full small volume. Each must surface the system's own error text.
  const std::string nowhere = temp_.File("no/such/folder/x.ini");
  const std::string volume = temp_.File("small");
  testsupport::SmallVolume small(volume);
  struct Case {
    const char* label;
    std::string file;
    std::function<void()> make;  // the fault, made for real
    std::string why;
  };
  const std::vector<Case> cases = {
      {"no folder", nowhere, [] {}, "No such file or directory"},
      {"a folder in its place", temp_.File("Blocked.prj"),
       [&] { std::filesystem::create_directory(temp_.File("Blocked.prj")); }, "Is a directory"},
      {"a full disk", volume + "/Default.prj", [&] { ASSERT_TRUE(testsupport::FillLeaving(volume)); },
       "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // rfind(volume, 0) == 0 is a prefix test, so only the case under the small volume needs it
    // mounted.
    if (c.file.rfind(volume, 0) == 0)
      QUELLIX_NEEDS("mount", small.Mounted(), "cannot mount a small file system here");
    // The fault is made before the TMemIniFile is constructed, so it is already there when the
    // file is opened and when it is written.
    c.make();
    TMemIniFile ini(c.file);
    for (int i = 0; i < 2000; ++i) ini.WriteInteger("TmmLedSpin", "LedSpin" + std::to_string(i), i);
    try {
      // TMemIniFile writes only here, so this is where the fault must surface as an exception.
      ini.UpdateFile();
      ADD_FAILURE() << "no exception";
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.Message(), "Unable to write to " + c.file + ": " + c.why);
    }
  }
}

// Edits stay in memory until UpdateFile. After Clear, Rename with true brings the saved value
// back, so it reloads from the named file.
TEST_F(IniFileTest, MemIniFileWritesOnlyOnUpdateFile) {
  WriteFile("[A]\r\nx=1\r\n");
  TMemIniFile mem(path_);
  mem.WriteString("A", "x", "2");
  mem.WriteString("B", "y", "3");
  EXPECT_EQ(ReadFile(), "[A]\r\nx=1\r\n");
  EXPECT_EQ(mem.ReadString("A", "x", ""), "2");
  mem.UpdateFile();
  EXPECT_EQ(ReadFile(), "[A]\r\nx=2\r\n\r\n[B]\r\ny=3\r\n");
  mem.Clear();
  mem.Rename(path_, true);
  EXPECT_EQ(mem.ReadString("B", "y", ""), "3");
}

// A project of 123,000 keys, half in one section and half in sections of
// their own, some continued further down: found through indexes, it reads in
// time in proportion to its size. The bound is far above what that takes in
// a sanitizer build and far below what a search of every line for every key
// would.
TEST_F(IniFileTest, ManyKeysAndSectionsReadInTimeInProportionToTheirNumber) {
  // [Big] is split around the S sections, so finding its last key and listing its keys in order
  // both need the continued block merged.
  constexpr int kKeys = 41000;
  std::string text = "[Big]\r\n";
  for (int i = 0; i < kKeys; ++i) text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  for (int i = 0; i < kKeys; ++i) text += "[S" + std::to_string(i) + "]\r\nk=" + std::to_string(i) + "\r\n";
  text += "[Big]\r\n";
  for (int i = kKeys; i < 2 * kKeys; ++i)
    text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  WriteFile(text);
  const auto start = std::chrono::steady_clock::now();
  TMemIniFile ini(path_);
  // A lower-case section and key, and later an upper-case K, check that the indexes also ignore
  // letter case.
  EXPECT_EQ(ini.ReadInteger("big", "key" + std::to_string(2 * kKeys - 1), -1), 2 * kKeys - 1);
  EXPECT_EQ(ini.ReadInteger("S" + std::to_string(kKeys - 1), "K", -1), kKeys - 1);
  // 41,000 writes to a new section are timed too, not only loading and lookups.
  for (int i = 0; i < kKeys; ++i) ini.WriteInteger("New", "n" + std::to_string(i), i);
  TStringList sections;
  ini.ReadSections(&sections);
  // Big counts once even though it appears twice: 41,000 S sections plus Big plus New gives kKeys
  // + 2.
  EXPECT_EQ(sections.Count(), kKeys + 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  // The continued section's keys come after its first ones, as written.
  TStringList keys;
  ini.ReadSection("Big", &keys);
  ASSERT_EQ(keys.Count(), 2 * kKeys);
  // Index kKeys is the first key of the continued block, Key41000, so it must follow the 41,000
  // keys of the first block.
  EXPECT_EQ(keys.Strings(kKeys), "Key" + std::to_string(kKeys));
}

// What the file's name points at may be a pipe, a device or a file larger
// than any project: it is not waited for or read, reads give the defaults,
// and nothing is written through over it.
TEST_F(IniFileTest, FilesThatAreNoFileOrTooLargeAreNotReadNorWrittenOver) {
  struct Case {
    const char* label;
    std::function<void()> make;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"pipe", [&] { ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0); }, "is not a regular file"},
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", path_); },
       "is not a regular file"},
      {"too large",
       [&] {
         WriteFile("[A]\r\nx=1\r\n");
         // Extends the file to one byte over 16 MiB (16 << 20 is 16,777,216 bytes) without writing
         // the bytes.
         ASSERT_EQ(::truncate(path_.c_str(), (16 << 20) + 1), 0);
       },
       "is larger than 16 MiB"},
      {"too many lines", [&] { WriteFile("[A]\r\nx=1\r\n" + std::string(500000, '\n')); },
       "has more than 500000 lines"},
  };
  for (const Case& c : cases) {
    // Removes the last case's file, pipe or link so that each make starts with no file at the
    // name.
    std::filesystem::remove(path_);
    c.make();
    struct stat before;
    // lstat, not stat, so the inode and size recorded are those of the link when the name is a
    // symlink.
    ASSERT_EQ(::lstat(path_.c_str(), &before), 0) << c.label;
    const auto start = std::chrono::steady_clock::now();
    TIniFile ini(path_);
    EXPECT_EQ(ini.ReadProblem(), c.problem) << c.label;
    EXPECT_EQ(ini.ReadString("A", "x", "default"), "default") << c.label;
    EXPECT_THROW(ini.WriteString("A", "x", "2"), EIniFileException) << c.label;
    // Erasing and deleting must neither throw nor touch what is there.
    ini.EraseSection("A");
    ini.DeleteKey("A", "x");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.label;
    struct stat after;
    ASSERT_EQ(::lstat(path_.c_str(), &after), 0) << c.label;
    // The same inode and size mean nothing was written and the name was not replaced by a new
    // file.
    EXPECT_EQ(after.st_ino, before.st_ino) << c.label;
    EXPECT_EQ(after.st_size, before.st_size) << c.label;
    // A project built in memory and saved on purpose replaces it.
    TMemIniFile project(path_);
    project.WriteInteger("A", "x", 3);
    // UpdateFile on a TMemIniFile is expected to replace the pipe, link or oversized file with a
    // regular file holding only the new text.
    project.UpdateFile();
    EXPECT_EQ(ReadFile(), "[A]\r\nx=3\r\n") << c.label;
  }
}

}  // namespace
