/*
 * Implements the INI classes. TCustomIniFile builds integers, booleans and floats on top of the
 * virtual ReadString and WriteString. TMemIniFile parses the file into a Model: preamble lines,
 * then sections, each a list of lines with a lower-cased key index. It answers from that model and
 * writes the rebuilt text back whole in UpdateFile. TIniFile overrides each operation to take one
 * mutex shared by the process, reload the file, act, and write through at once. Writes are refused
 * when the last load reported a problem.
 */
#include "platform/vcl/IniFiles.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/kernel/Files.h"
#include "platform/kernel/UserFiles.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

VCL_IMPLEMENT_CLASS(TCustomIniFile)
VCL_IMPLEMENT_CLASS(TMemIniFile)
VCL_IMPLEMENT_CLASS(TIniFile)

namespace {

// Read-modify-write of a file through TIniFile is one step for every thread.
std::mutex file_mutex;

// Only ASCII A to Z is lowered, so other bytes must match exactly for two names to compare equal.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Strips spaces and tabs from both ends only, so " a b\t" gives "a b". An all-blank string gives
// an empty one.
std::string TrimBlanks(const std::string& s) {
  const char* blanks = " \t";
  auto first = s.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// A CR or LF inside a name or value would split its line when the file is written.
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

}  // namespace

// A line of a section: an entry, or a comment or blank line kept as it was.
// Sections and keys are found through indexes by their lower-cased names, so
// reading or building a file of n lines takes time in proportion to n.
struct TMemIniFile::Model {
  // Entries keep key and value trimmed; every other line keeps its raw text, so Text writes
  // comments back unchanged.
  struct Line {
    bool entry = false;
    std::string key;
    std::string value;  // the raw text of a line that is not an entry
  };
  using LineList = std::list<Line>;
  // std::list keeps the iterators in keys and last_entry valid while other lines are inserted or
  // erased.
  struct Section {
    std::string name;
    LineList lines;
    std::unordered_map<std::string, LineList::iterator> keys;
    LineList::iterator last_entry;  // lines.end() while there is none
  };
  // Raw lines that come before the first section header; Text writes them first.
  std::vector<std::string> preamble;
  std::list<Section> sections;
  // Lines read that are neither a section, an entry, a comment nor blank.
  size_t unread_lines = 0;
  // The entry on a last line without its line end, as a file cut short has.
  std::string cut_section;
  // CutEntry treats an empty cut_key as meaning there is no cut entry.
  std::string cut_key;
  // Maps each folded section name to its place in sections, which stays valid until that section
  // is erased.
  std::unordered_map<std::string, std::list<Section>::iterator> index;

  // "Main" and "MAIN" both fold to "main", the form every index is keyed by.
  static std::string Folded(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) c = Lower(c);
    return folded;
  }

  Section* Find(const std::string& name) {
    auto it = index.find(Folded(name));
    return it == index.end() ? nullptr : &*it->second;
  }

  // No duplicate check is made here, so callers look the name up with Find first. last_entry is
  // set only after insertion, so it names the end of the list in its final place.
  Section& Add(const std::string& name) {
    auto it = sections.insert(sections.end(), Section{name, {}, {}, {}});
    it->last_entry = it->lines.end();
    index.emplace(Folded(name), it);
    return *it;
  }

  // The Line returned points into the section's list and stays valid until that line is removed.
  Line* FindKey(Section& section, const std::string& key) {
    auto it = section.keys.find(Folded(key));
    return it == section.keys.end() ? nullptr : &*it->second;
  }

  // Each section's key index goes with its section, so nothing in the model still refers to erased
  // lines.
  void Clear() {
    preamble.clear();
    sections.clear();
    index.clear();
    unread_lines = 0;
    cut_section.clear();
    cut_key.clear();
  }

  // Lines end at LF and a trailing CR is dropped. A last line without LF is still read, and text
  // ending in LF adds no empty line after it.
  void Parse(std::string_view text) {
    Clear();
    Section* current = nullptr;
    // True while the current section repeats an earlier name. Its entries are then inserted after
    // that section's last entry, not after its closing comments.
    bool merging = false;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t eol = text.find('\n', pos);
      if (eol == std::string_view::npos) eol = text.size();
      std::string raw(text.substr(pos, eol - pos));
      // On a last line without LF, eol equals the size, so pos passes the end and the loop stops.
      pos = eol + 1;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      std::string t = TrimBlanks(raw);
      if (!t.empty() && t[0] == '[') {
        auto close = t.find(']');
        // Read as a section still, but a name without its end is a line cut short.
        if (close == std::string::npos) ++unread_lines;
        // "[ ab ]" gives "ab". "[ab" has no close, so everything after '[' is taken and the line
        // is also counted as unread.
        std::string name =
            TrimBlanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        // A repeated section continues the first one of that name.
        current = Find(name);
        merging = current != nullptr;
        if (!current) current = &Add(name);
        continue;
      }
      Line line;
      auto eq = t.find('=');
      // A line with '=' before any section is not an entry; it goes to the preamble and counts as
      // unread.
      if (current && !t.empty() && t[0] != ';' && eq != std::string::npos) {
        line.entry = true;
        line.key = TrimBlanks(t.substr(0, eq));
        line.value = TrimBlanks(t.substr(eq + 1));
        // Only the line that runs to the end of the text is cut, and only when the text ends in
        // neither LF nor CR.
        if (eol == text.size() && !text.empty() && text.back() != '\r') {
          cut_section = current->name;
          cut_key = line.key;
        }
        // The first of two equal keys is the one that counts.
        if (FindKey(*current, line.key)) continue;
        if (merging) {
          Insert(*current, std::move(line));
          continue;
        }
      } else {
        // Comments and junk keep their untrimmed text; only non-blank lines that are not comments
        // count as unread.
        line.value = raw;
        if (!t.empty() && t[0] != ';') ++unread_lines;
      }
      if (!current) {
        preamble.push_back(raw);
        continue;
      }
      const bool entry = line.entry;
      // Lines of a section seen for the first time are appended in file order, and each entry
      // becomes the last one.
      auto it = current->lines.insert(current->lines.end(), std::move(line));
      if (entry) {
        current->keys.emplace(Folded(it->key), it);
        current->last_entry = it;
      }
    }
  }

  // Headers and entries are rebuilt as "[name]" and "key=value", so blanks around them are lost.
  // Every line ends in CR LF, and an empty model gives an empty string.
  std::string Text() const {
    std::string text;
    for (const std::string& line : preamble) text += line + "\r\n";
    for (const Section& s : sections) {
      text += "[" + s.name + "]\r\n";
      for (const Line& line : s.lines)
        text += (line.entry ? line.key + "=" + line.value : line.value) + "\r\n";
    }
    return text;
  }

  void Write(const std::string& section, const std::string& key, const std::string& value) {
    Section* s = Find(section);
    if (!s) {
      // A blank line between sections, as people write them.
      if (!sections.empty()) {
        auto& last = sections.back().lines;
        // A previous section ending in "; note" gets a blank line added; one already ending in a
        // blank line does not.
        if (last.empty() || last.back().entry || !TrimBlanks(last.back().value).empty())
          last.push_back(Line{});
      }
      s = &Add(section);
    }
    // A rewritten key keeps its line and the spelling it was first written with; only the value
    // changes.
    if (Line* line = FindKey(*s, key)) {
      line->value = value;
      return;
    }
    Insert(*s, Line{true, key, value});
  }

  // A new entry goes after the section's last entry, before the comments and
  // blank lines that close it.
  static void Insert(Section& section, Line line) {
    // With no entry yet, the entry goes before the first blank line, after the section's leading
    // comments. In [";c", "", ";d"] it lands before "", or at the end when there is no blank line.
    LineList::iterator at;
    if (section.last_entry != section.lines.end())
      at = std::next(section.last_entry);
    else
      at = std::find_if(section.lines.begin(), section.lines.end(),
                        [](const Line& l) { return TrimBlanks(l.value).empty(); });
    auto it = section.lines.insert(at, std::move(line));
    // emplace never replaces an existing mapping, so both callers check FindKey before inserting.
    section.keys.emplace(Folded(it->key), it);
    section.last_entry = it;
  }

  // The section's lines go with it, but a blank line written before it stays at the end of the
  // previous section.
  bool RemoveSection(const std::string& name) {
    auto it = index.find(Folded(name));
    if (it == index.end()) return false;
    sections.erase(it->second);
    index.erase(it);
    return true;
  }

  bool RemoveKey(const std::string& section, const std::string& key) {
    Section* s = Find(section);
    if (!s) return false;
    auto found = s->keys.find(Folded(key));
    if (found == s->keys.end()) return false;
    LineList::iterator line = found->second;
    s->keys.erase(found);
    // Only when the removed line closed the entries is a walk back needed, to the nearest earlier
    // entry; with none, the section has no entries.
    if (line == s->last_entry) {
      // The entry before it, if any, closes the section's entries now.
      s->last_entry = s->lines.end();
      for (auto back = line; back != s->lines.begin();) {
        --back;
        if (back->entry) {
          s->last_entry = back;
          break;
        }
      }
    }
    s->lines.erase(line);
    return true;
  }
};

// ---- TCustomIniFile -------------------------------------------------------

int TCustomIniFile::ReadInteger(const std::string& section, const std::string& ident, int default_value) {
  std::string text = ReadString(section, ident, "");
  // "0x1F" becomes "$1F", which StrToIntDef reads as hexadecimal; "0x" alone is left as it is.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = "$" + text.substr(2);
  return StrToIntDef(text, default_value);
}

void TCustomIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const std::string& section, const std::string& ident, bool default_value) {
  // "2" and "-1" read as true, "0" as false, and text such as "yes" or a missing key gives the
  // default.
  return StrToIntDef(ReadString(section, ident, ""), default_value ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const std::string& section, const std::string& ident, double default_value) {
  std::string text = ReadString(section, ident, "");
  double value;
  // An empty or missing value gives the default without calling TryStrToFloat.
  return !text.empty() && TryStrToFloat(text, value) ? value : default_value;
}

void TCustomIniFile::WriteFloat(const std::string& section, const std::string& ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

// Goes through the virtual ReadSection, so a section holding only comments counts as absent, and a
// TIniFile reads the file again.
bool TCustomIniFile::SectionExists(const std::string& section) {
  TStringList keys;
  ReadSection(section, &keys);
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const std::string& section, const std::string& ident) {
  TStringList keys;
  ReadSection(section, &keys);
  // Whether letter case matters here is up to TStrings::IndexOf, not the model's folded index.
  return keys.IndexOf(ident) >= 0;
}

// ---- TMemIniFile ----------------------------------------------------------

TMemIniFile::TMemIniFile(const std::string& file_name) : TCustomIniFile(file_name), model_(new Model) {
  Reload();
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::Reload() {
  // Parse runs whatever the result, so every unsaved change is replaced by what this load gives.
  const plat::UserFile file = plat::ReadUserFile(plat::ResolvePath(FileName()), plat::kIniFileLimits);
  read_problem_ = plat::UserFileProblem(file, plat::kIniFileLimits);
  read_refused_ = file.result == plat::UserFileResult::kUnreadable;
  model_->Parse(file.text);
}

void TMemIniFile::Rename(const std::string& file_name, bool reload) {
  SetFileName(file_name);
  // Without reload the model stays, and the next UpdateFile writes it under the new name.
  if (reload) Reload();
}

void TMemIniFile::Clear() { model_->Clear(); }

size_t TMemIniFile::UnreadLines() const { return model_->unread_lines; }

bool TMemIniFile::CutEntry(std::string* section, std::string* key) const {
  if (model_->cut_key.empty()) return false;
  *section = model_->cut_section;
  *key = model_->cut_key;
  return true;
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& default_value) {
  // An existing empty value returns "", not the default.
  if (Model::Section* s = model_->Find(section))
    if (Model::Line* line = model_->FindKey(*s, ident)) return line->value;
  return default_value;
}

void TMemIniFile::WriteString(const std::string& section, const std::string& ident,
                              const std::string& value) {
  // Anything that would read back as other lines, sections or comments.
  const std::string s = TrimBlanks(section), k = TrimBlanks(ident);
  // These would read back differently. Key "a=b" would become key "a", a key starting with '[' or
  // ';' would become a header or a comment, and ']' would cut a section name short. k[0] is
  // reached only after k is known to be non-empty.
  if (s.empty() || k.empty() || HasLineBreak(section) || HasLineBreak(ident) || HasLineBreak(value) ||
      s.find(']') != std::string::npos || k.find('=') != std::string::npos || k[0] == '[' || k[0] == ';')
    throw EIniFileException("Unable to write to %s: the name or value would break the file's lines",
                            FileName());
  // The value is stored trimmed, as Parse would trim it on reading anyway.
  model_->Write(s, k, TrimBlanks(value));
}

// Keys come in file order, spelled as first written; BeginUpdate and EndUpdate bracket the refill.
void TMemIniFile::ReadSection(const std::string& section, TStrings* strings) {
  strings->BeginUpdate();
  strings->Clear();
  if (Model::Section* s = model_->Find(section))
    for (const Model::Line& line : s->lines)
      if (line.entry) strings->Add(line.key);
  strings->EndUpdate();
}

void TMemIniFile::ReadSections(TStrings* strings) {
  strings->BeginUpdate();
  strings->Clear();
  // Sections with no entries are listed too.
  for (const Model::Section& s : model_->sections) strings->Add(s.name);
  strings->EndUpdate();
}

void TMemIniFile::ReadSectionValues(const std::string& section, TStrings* strings) {
  strings->BeginUpdate();
  strings->Clear();
  if (Model::Section* s = model_->Find(section))
    for (const Model::Line& line : s->lines)
      if (line.entry) strings->Add(line.key + "=" + line.value);
  strings->EndUpdate();
}

bool TMemIniFile::RemoveSection(const std::string& section) { return model_->RemoveSection(section); }

bool TMemIniFile::RemoveKey(const std::string& section, const std::string& ident) {
  return model_->RemoveKey(section, ident);
}

void TMemIniFile::EraseSection(const std::string& section) { RemoveSection(section); }

void TMemIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  RemoveKey(section, ident);
}

void TMemIniFile::UpdateFile() {
  int error = 0;
  // The model's whole text replaces the file. On failure, error holds the code that strerror turns
  // into the message.
  if (!plat::WriteFileWhole(plat::ResolvePath(FileName()), model_->Text(), 0666, &error))
    throw EIniFileException("Unable to write to %s: %s", FileName(), std::string(std::strerror(error)));
}

// ---- TIniFile -------------------------------------------------------------

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& default_value) {
  // The lock covers reload and lookup together, so a write by another TIniFile in this process
  // cannot come between them.
  std::lock_guard lock(file_mutex);
  Reload();
  return TMemIniFile::ReadString(section, ident, default_value);
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  std::lock_guard lock(file_mutex);
  // Reloading first applies the change to the file as it is now, not to a stale copy.
  Reload();
  // Written through, the entry would replace all that was not read.
  if (!ReadProblem().empty())
    throw EIniFileException("Unable to write to %s: it %s and was not read", FileName(), ReadProblem());
  TMemIniFile::WriteString(section, ident, value);
  // Written while the lock is still held, so the read-modify-write is one step among threads.
  TMemIniFile::UpdateFile();
}

void TIniFile::ReadSection(const std::string& section, TStrings* strings) {
  std::lock_guard lock(file_mutex);
  Reload();
  TMemIniFile::ReadSection(section, strings);
}

void TIniFile::ReadSections(TStrings* strings) {
  std::lock_guard lock(file_mutex);
  Reload();
  TMemIniFile::ReadSections(strings);
}

void TIniFile::ReadSectionValues(const std::string& section, TStrings* strings) {
  std::lock_guard lock(file_mutex);
  Reload();
  TMemIniFile::ReadSectionValues(section, strings);
}

void TIniFile::EraseSection(const std::string& section) {
  std::lock_guard lock(file_mutex);
  Reload();
  // Unlike WriteString, a read problem or a missing section is silently ignored and nothing is
  // written.
  if (ReadProblem().empty() && RemoveSection(section)) TMemIniFile::UpdateFile();
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  std::lock_guard lock(file_mutex);
  Reload();
  if (ReadProblem().empty() && RemoveKey(section, ident)) TMemIniFile::UpdateFile();
}

}  // namespace vcl
