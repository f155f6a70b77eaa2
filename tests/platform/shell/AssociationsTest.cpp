// File-type associations exported into temporary desktop folders, read back
// by the desktop's own MIME database tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/shell/Associations.h"
#include "platform/shell/Xdg.h"
#include "support/TempDir.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// The data and config homes point into a temporary folder, so exports never touch the user's real
// desktop folders. temp_ is declared first, so it is constructed before the ScopedEnv members use
// it.
class Associations : public ::testing::Test {
 protected:
  std::string Read(const std::string& path) { return ReadFileText(path).value_or("<none>"); }

  testsupport::TempDir temp_;
  testsupport::ScopedEnv data_home_{"XDG_DATA_HOME", temp_.File("data")};
  testsupport::ScopedEnv config_home_{"XDG_CONFIG_HOME", temp_.File("config")};
};

TEST_F(Associations, ExportedReadBackAndRemoved) {
  fs::create_directories(temp_.File("config"));
  // This existing default must survive both the export and the removal unchanged.
  std::ofstream(temp_.File("config/mimeapps.list")) << "[Default Applications]\ntext/plain=editor.desktop;\n";
  FileAssociation a{".abc", "AbcFile", "Sonavex <data> & more", "/opt/q/abc.ico", {}};
  // The open command keeps its quoted path with a space, its "%1" becomes %f, and its literal 100%
  // is doubled to 100%%.
  a.verbs = {{"open", "", "\"/opt/my q/quellix\" \"%1\" 100%"},
             {"edit", "Edit it", "/opt/q/quellix --edit %1"},
             {"printto", "", "/opt/q/quellix --to %1"}};
  ASSERT_TRUE(ExportFileAssociation(a));

  std::string package = Read(AssociationPackagePath(".abc"));
  EXPECT_NE(package.find("<mime-type type=\"application/x-abcfile\">"), std::string::npos);
  EXPECT_NE(package.find("<comment>Sonavex &lt;data&gt; &amp; more</comment>"), std::string::npos);
  EXPECT_NE(package.find("<glob pattern=\"*.abc\"/>"), std::string::npos);
  std::string desktop = Read(AssociationDesktopPath(".abc"));
  EXPECT_NE(desktop.find("\nExec=\"/opt/my q/quellix\" %f 100%%\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("\nMimeType=application/x-abcfile;\n"), std::string::npos);
  // printto is left out of the desktop file, so edit is the only action listed.
  EXPECT_NE(desktop.find("\nActions=edit;\n"), std::string::npos);  // print-to has no counterpart
  EXPECT_NE(desktop.find("[Desktop Action edit]\nName=Edit it\nExec=/opt/q/quellix --edit %f\n"),
            std::string::npos);
  EXPECT_EQ(
      Read(temp_.File("config/mimeapps.list")),
      "[Default Applications]\ntext/plain=editor.desktop;\napplication/x-abcfile=quellix-abc.desktop;\n");

  // The desktop's own tool reads the package: the extension names the type.
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  // Two notices are raised, but the first flush refreshes once and the second finds nothing left
  // to do.
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  EXPECT_GE(FlushAssociationChanges(), 1);
  EXPECT_EQ(FlushAssociationChanges(), 0);  // both notices made one refresh
  // globs2 is written by the desktop's MIME tool under the data home, mapping the extension to the
  // type.
  EXPECT_NE(Read(temp_.File("data/mime/globs2")).find("application/x-abcfile:*.abc"), std::string::npos);

  EXPECT_TRUE(RemoveFileAssociation(".abc"));
  EXPECT_FALSE(fs::exists(AssociationPackagePath(".abc")));
  EXPECT_FALSE(fs::exists(AssociationDesktopPath(".abc")));
  // Removal restores mimeapps.list to exactly its starting text.
  EXPECT_EQ(Read(temp_.File("config/mimeapps.list")), "[Default Applications]\ntext/plain=editor.desktop;\n");
}

// The file can be exported only where %1 appears once and does not sit inside a quoted argument
// that contains a space; the last two rows break these rules. Quotes around an argument without
// spaces are dropped, and each literal % is doubled.
TEST_F(Associations, TheFileCanStandInsideAnArgument) {
  // The command as the registry holds it, and the Exec line a launcher runs
  // (empty: refused, since a field code cannot stand inside quotes).
  struct Case {
    const char* command;
    const char* exec;
  } cases[] = {
      {"/opt/q/quellix --edit=%1", "/opt/q/quellix --edit=%f"},
      {"/opt/q/quellix \"--out=%L.wav\" 50%", "/opt/q/quellix --out=%f.wav 50%%"},
      {"/opt/q/quellix %1", "/opt/q/quellix %f"},
      {"/opt/q/quellix \"--name=a b %1\"", ""},
      {"/opt/q/quellix --pair=%1,%1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    FileAssociation a{".abc", "AbcFile", "Abc", "", {{"open", "", c.command}}};
    const bool exported = ExportFileAssociation(a);
    // A non-empty exec string means the export must succeed.
    EXPECT_EQ(exported, *c.exec != 0);
    const std::string desktop = Read(AssociationDesktopPath(".abc"));
    if (exported)
      EXPECT_NE(desktop.find("\nExec=" + std::string(c.exec) + "\n"), std::string::npos) << desktop;
    else
      EXPECT_FALSE(fs::exists(AssociationDesktopPath(".abc")));
    // The association is removed so that each case starts with no files.
    RemoveFileAssociation(".abc");
  }
}

TEST_F(Associations, UnsafeTextIsRefused) {
  // A newline in the description is refused, and so is a tab in the command.
  FileAssociation a{".abc", "abcfile", "two\nlines", "", {{"open", "", "/q %1"}}};
  EXPECT_FALSE(ExportFileAssociation(a));
  a.description = "ok";
  a.verbs[0].command = "/q\t%1";
  EXPECT_FALSE(ExportFileAssociation(a));
  // A refused export leaves neither the package nor the desktop file behind.
  EXPECT_FALSE(fs::exists(AssociationPackagePath(".abc")));
  EXPECT_FALSE(fs::exists(AssociationDesktopPath(".abc")));
}

}  // namespace
}  // namespace plat
