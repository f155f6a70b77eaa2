#include "app/Projects.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "files/MMFileGuard.h"
#include "platform/kernel/Environment.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/UserFiles.h"
#include "platform/vcl/SysUtils.h"

namespace app {

const char* const kProjectsFolderName = "Analyzer Projects";
const char* const kDefaultProjectName = "Default.prj";

namespace {

// The messages name a few values; a file of junk would otherwise fill the screen.
constexpr size_t kNamedRejects = 8;

bool IsFile(const std::string& path) {
  const plat::DWORD attributes = plat::GetFileAttributesA(path.c_str());
  return attributes != plat::INVALID_FILE_ATTRIBUTES && !(attributes & plat::FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string UserDataFolder() { return plat::XdgBaseFolder("XDG_DATA_HOME", "/.local/share") + "/quellix/"; }

std::string PeakDataFolder() { return UserDataFolder() + "Analyzer Peak Data/"; }

bool PreparePeakDataFolder() {
  std::error_code ignored;
  std::filesystem::create_directories(PeakDataFolder(), ignored);
  return std::filesystem::is_directory(PeakDataFolder(), ignored);
}

void SaveLinesWhole(const vcl::TStrings& lines, const std::string& target) {
  const std::string temporary = files::TemporaryFileName(target);
  const auto fail = [&] {
    std::error_code ignored;
    std::filesystem::remove(plat::ResolvePath(temporary), ignored);
    return vcl::EFCreateError("Cannot create file \"" + target + "\"");
  };
  try {
    lines.SaveToFile(temporary);
  } catch (const vcl::EStreamError&) {
    throw fail();
  }
  if (!files::ReplaceFileWith(temporary, target)) throw fail();
}

std::string ProjectsFolder() { return UserDataFolder() + kProjectsFolderName + "/"; }

std::string DefaultProjectPath() { return ProjectsFolder() + kDefaultProjectName; }

std::string ShippedDefaultProject() {
  return plat::GetProgramFolder() + kProjectsFolderName + "/" + kDefaultProjectName;
}

void PrepareProjectsFolder() {
  std::error_code ignored;
  std::filesystem::create_directories(ProjectsFolder(), ignored);
  // Saves a kill or a crash cut off left their temporaries here.
  plat::SweepInterruptedSavesOnce(plat::ResolvePath(ProjectsFolder()));
  plat::SweepInterruptedSavesOnce(plat::ResolvePath(PeakDataFolder()));
  const std::string target = DefaultProjectPath();
  if (plat::GetFileAttributesA(target.c_str()) != plat::INVALID_FILE_ATTRIBUTES) return;
  const std::string shipped = ShippedDefaultProject();
  if (!IsFile(shipped)) return;
  // Through the INI writer, so the copy appears whole or not at all.
  try {
    vcl::TMemIniFile ini(shipped);
    ini.Rename(target, false);
    ini.UpdateFile();
  } catch (const vcl::EIniFileException&) {
    // The load then finds no file and keeps the description's values.
  }
}

std::string KeepDamagedProject(const std::string& file_name, std::string* why_not) {
  const std::string path = plat::ResolvePath(file_name);
  std::error_code error;
  // A pipe or a device holds nothing to keep.
  if (!std::filesystem::is_regular_file(path, error)) return {};
  const auto fail = [&](const std::string& why) {
    if (why_not) *why_not = why;
    return std::string();
  };
  const std::filesystem::path original(path);
  const std::string stem = original.stem().string();
  const std::string extension = original.extension().string();
  for (int n = 1; n <= 100; ++n) {
    const std::string copy =
        (original.parent_path() /
         (stem + (n == 1 ? " (damaged)" : " (damaged " + std::to_string(n) + ")") + extension))
            .string();
    if (std::filesystem::exists(std::filesystem::symlink_status(copy, error))) continue;
    // A second name for the same file costs no room on the disk; a save
    // replaces the project by a new file and this one stays.
    if (::link(path.c_str(), copy.c_str()) == 0) {
      plat::NoteKeptCopy(copy);
      return copy;
    }
    if (errno == EEXIST) continue;
    if (std::filesystem::copy_file(path, copy, error)) return copy;
    const std::string why = error.message();
    std::filesystem::remove(copy, error);
    return fail("\"" + copy + "\": " + why);
  }
  return fail("the 100 names for copies beside it are taken");
}

TProjectReader::TProjectReader(const std::string& file_name) : ini_(file_name) {
  const plat::DWORD attributes = plat::GetFileAttributesA(file_name.c_str());
  exists_ = attributes != plat::INVALID_FILE_ATTRIBUTES;
  // The program ends every line it writes: a last value without its line end
  // may be a part of the one that was there ("LedSpin271=5" of "=500"), so
  // it counts as missing and its control keeps its value.
  std::string section, key;
  if (ini_.CutEntry(&section, &key)) ini_.DeleteKey(section, key);
}

int TProjectReader::Integer(const std::string& section, const std::string& key, int default_value) {
  // A key that is there reads "" at most; the marker cannot be a value read
  // from a line, since values never hold line breaks.
  const std::string missing = "\n";
  const std::string text = ini_.ReadString(section, key, missing);
  if (text == missing) {
    if (exists_ && ReadProblem().empty()) missing_.emplace_back(section, key);
    return default_value;
  }
  int value;
  if (vcl::TryStrToInt(text, value)) return value;
  rejected_.push_back("[" + section + "] " + key + "=" + text);
  return default_value;
}

bool TProjectReader::Bool(const std::string& section, const std::string& key, bool default_value) {
  return Integer(section, key, default_value ? 1 : 0) != 0;
}

std::string TProjectReader::RejectedMessage() const {
  if (rejected_.empty()) return {};
  const bool one = rejected_.size() == 1;
  std::string text =
      "The project \"" + ini_.FileName() + "\" has " + std::to_string(rejected_.size()) +
      (one ? " value that is not a whole number in range; its setting keeps the value it had:"
           : " values that are not whole numbers in range; their settings keep the values they "
             "had:");
  for (size_t i = 0; i < rejected_.size() && i < kNamedRejects; ++i) text += "\n" + rejected_[i];
  if (rejected_.size() > kNamedRejects)
    text += "\n... and " + std::to_string(rejected_.size() - kNamedRejects) + " more";
  return text;
}

std::vector<std::string> TProjectReader::Missing() const {
  std::vector<std::string> names;
  std::map<std::string, bool> has_section;
  std::set<std::string> named_sections;
  for (const auto& [section, key] : missing_) {
    auto found = has_section.find(section);
    if (found == has_section.end())
      found = has_section.emplace(section, const_cast<vcl::TMemIniFile&>(ini_).SectionExists(section)).first;
    if (found->second)
      names.push_back("[" + section + "] " + key);
    else if (named_sections.insert(section).second)
      names.push_back("[" + section + "]");
  }
  return names;
}

std::string TProjectReader::LoadMessage() const {
  if (!exists_) return {};
  const std::string file = "\"" + ini_.FileName() + "\"";
  if (!ReadProblem().empty())
    return "The project " + file + " " + ReadProblem() +
           "; it was not read and the settings keep the values they had.";
  std::string text;
  if (const std::vector<std::string> missing = Missing(); !missing.empty()) {
    text = "The project " + file + " lacks " + std::to_string(missing_.size()) +
           (missing_.size() == 1 ? " setting" : " settings") +
           " (it may be cut short or not be a project of this program); these keep the values they had:";
    for (size_t i = 0; i < missing.size() && i < kNamedRejects; ++i) text += "\n" + missing[i];
    if (missing.size() > kNamedRejects)
      text += "\n... and " + std::to_string(missing.size() - kNamedRejects) + " more";
  }
  if (const std::string rejected = RejectedMessage(); !rejected.empty())
    text += (text.empty() ? "" : "\n\n") + rejected;
  // A save writes only settings: what else the file holds would go unsaid.
  if (const size_t unread = ini_.UnreadLines()) {
    text += (text.empty() ? "" : "\n\n") + std::string("The project ") + file + " has " +
            std::to_string(unread) + (unread == 1 ? " line that is" : " lines that are") +
            " no setting (junk, or a line cut short); a save does not keep " +
            (unread == 1 ? "it." : "them.");
  }
  return text;
}

}  // namespace app
