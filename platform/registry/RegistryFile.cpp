/*
 * Converts between the in-memory registry tree and its line-based text form, and implements the
 * tree's lookup and editing helpers. RegistryParseText splits the text into lines and opens each
 * `[ROOT\path]` section through OpenSection, which creates any missing keys. It hands each value
 * line to ParseValueLine and counts every line it refuses in the parse result. RegistryFormatText
 * walks each root with FormatRoot and FormatValue, choosing text, dword or hex form so that
 * parsing the output gives back the same names, types and bytes. Names compare without ASCII case
 * throughout: subkeys stay sorted by RegNameLess for binary search, and values are indexed by a
 * case-folding hash.
 */
#include "platform/registry/RegistryFile.h"

#include <algorithm>
#include <cstdio>

namespace plat {

const char* const kRegistryHeader = "Quellix Registry Store 1";

namespace {

// The order must match the root indices: RegRootIndex returns a position in this table, and
// RegistryTree names each root from it.
const char* const kRootNames[kRegRootCount] = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA",
};

// Folds only A to Z, so bytes above 127 compare as they are in both RegNamesEqual and RegNameLess.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Type codes given their own text form; every other type is written as hex(type).
constexpr DWORD kTypeSz = 1;
constexpr DWORD kTypeBinary = 3;
constexpr DWORD kTypeDword = 4;

// Also strips a carriage return, because lines are split on LF alone and CR LF text would
// otherwise keep a trailing CR.
std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to 8 hex digits, the whole of `s`.
bool ParseHex32(std::string_view s, DWORD& out) {
  // Nine or more digits would shift bits past 32, so they are refused rather than wrapped:
  // "1ffffffff" fails.
  if (s.empty() || s.size() > 8) return false;
  DWORD v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    // Each digit adds four bits: "1f" gives 0x1, then 0x1f = 31.
    v = (v << 4) | static_cast<DWORD>(d);
  }
  out = v;
  return true;
}

// A quoted name or text at the start of `s` with \" and \\ escapes; `s` is
// advanced past the closing quote.
bool ParseQuoted(std::string_view& s, std::string& out) {
  if (s.empty() || s.front() != '"') return false;
  out.clear();
  size_t i = 1;
  while (i < s.size()) {
    // Plain runs are taken whole: a store may hold long texts.
    const size_t special = s.find_first_of("\"\\", i);
    // With no closing quote on the line the text is malformed, and `s` is left unchanged.
    if (special == std::string_view::npos) return false;
    out.append(s.substr(i, special - i));
    i = special;
    if (s[i] == '"') {
      // The caller continues from just after the quote, for example at the `=` of a value line.
      s.remove_prefix(i + 1);
      return true;
    }
    // A backslash as the last character has nothing to escape.
    if (i + 1 >= s.size()) return false;
    char e = s[i + 1];
    // Only the two escapes that Quote writes are accepted; any other backslash pair fails.
    if (e != '"' && e != '\\') return false;
    out.push_back(e);
    i += 2;
  }
  return false;
}

// Comma-separated hex bytes of one or two digits each; blank input gives an empty list. "a, 0f,ff"
// gives {0x0a,0x0f,0xff}, while "100" and the empty token in "1,,2" fail.
bool ParseByteList(std::string_view s, std::vector<BYTE>& out) {
  out.clear();
  s = TrimRight(TrimLeft(s));
  if (s.empty()) return true;
  size_t pos = 0;
  while (true) {
    size_t comma = s.find(',', pos);
    std::string_view tok =
        TrimRight(TrimLeft(s.substr(pos, comma == std::string_view::npos ? s.npos : comma - pos)));
    DWORD v = 0;
    if (tok.size() > 2 || !ParseHex32(tok, v)) return false;
    out.push_back(static_cast<BYTE>(v));
    if (comma == std::string_view::npos) return true;
    pos = comma + 1;
  }
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  out.reserve(s.size() + 2);
  for (size_t at = 0; at < s.size();) {
    // min turns npos into the end, so the last plain run is appended by the same code.
    const size_t special = std::min(s.find_first_of("\"\\", at), s.size());
    out.append(s.substr(at, special - at));
    if (special == s.size()) break;
    out.push_back('\\');
    out.push_back(s[special]);
    at = special + 1;
  }
  out.push_back('"');
  return out;
}

// Text form only where reading it back gives exactly the same bytes.
bool IsPlainText(const RegValue& v) {
  // The type must be kTypeSz and the data must end in one zero. An inner zero or line break could
  // not survive parsing, because lines split on line ends and the parser adds one zero, so such
  // data is written as hex.
  if (v.type != kTypeSz || v.data.empty() || v.data.back() != 0) return false;
  for (size_t i = 0; i + 1 < v.data.size(); ++i) {
    BYTE b = v.data[i];
    if (b == 0 || b == '\n' || b == '\r') return false;
  }
  return true;
}

// Lower-case two-digit bytes joined by commas, e.g. {0x0a,0xff} gives "0a,ff", which ParseByteList
// reads back.
void AppendHexBytes(std::string& out, const std::vector<BYTE>& data) {
  static const char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + data.size() * 3);
  for (size_t i = 0; i < data.size(); ++i) {
    if (i) out.push_back(',');
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
  }
}

void FormatValue(std::string& out, const RegValue& v) {
  // The default value's empty name is written as @, which ParseValueLine maps back to "".
  out += v.name.empty() ? std::string("@") : Quote(v.name);
  out.push_back('=');
  char buf[32];
  if (IsPlainText(v)) {
    // The stored terminating zero is left out; the parser appends it again.
    out += Quote(std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1));
  } else if (v.type == kTypeDword && v.data.size() == 4) {
    DWORD d = static_cast<DWORD>(v.data[0]) | (static_cast<DWORD>(v.data[1]) << 8) |
              (static_cast<DWORD>(v.data[2]) << 16) | (static_cast<DWORD>(v.data[3]) << 24);
    std::snprintf(buf, sizeof buf, "dword:%08x", d);
    out += buf;
  } else {
    if (v.type == kTypeBinary) {
      out += "hex:";
    } else {
      // The type number is kept in hex: type 7 gives "hex(7):".
      std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
      out += buf;
    }
    AppendHexBytes(out, v.data);
  }
  out.push_back('\n');
}

// Walks the tree with its own stack and one path string that grows and
// shrinks with the walk, so neither the depth nor the length of the paths
// costs stack or copies.
void FormatRoot(std::string& out, const RegKeyNode& root, std::string_view root_name) {
  struct Frame {
    const RegKeyNode* node;
    // Index of the next subkey to enter.
    size_t next_sub;
    size_t path_size;  // the path's length without this key's part
  };
  std::string path(root_name);
  std::vector<Frame> stack;
  auto enter = [&](const RegKeyNode& node, bool is_root) {
    size_t parent_size = path.size();
    if (!is_root) {
      path += '\\';
      path += node.name;
    }
    // A root gets a section only when it holds values; its subkeys still get sections with full
    // paths. Every other key gets one even when it has no values, so empty keys survive a round
    // trip.
    if (!is_root || !node.values.empty()) {
      out += '[';
      out += path;
      out += "]\n";
      for (const RegValue& v : node.values) FormatValue(out, v);
      out.push_back('\n');
    }
    stack.push_back({&node, 0, parent_size});
  };
  enter(root, true);
  while (!stack.empty()) {
    // The post-increment runs before enter pushes, so a reallocation of the stack inside enter
    // does not affect it.
    Frame& top = stack.back();
    if (top.next_sub < top.node->subkeys.size()) {
      enter(*top.node->subkeys[top.next_sub++], false);
    } else {
      // Cuts this key's `\name` from the path, so the parent's next subkey is appended to the
      // parent's path.
      path.resize(top.path_size);
      stack.pop_back();
    }
  }
}

// Order counts as well as content: the same values in another order are unequal. Names compare
// with case, and ids and last_write are not compared.
bool KeysEqual(const RegKeyNode& a, const RegKeyNode& b) {
  if (a.name != b.name || a.values.size() != b.values.size() || a.subkeys.size() != b.subkeys.size())
    return false;
  for (size_t i = 0; i < a.values.size(); ++i) {
    const RegValue& x = a.values[i];
    const RegValue& y = b.values[i];
    if (x.name != y.name || x.type != y.type || x.data != y.data) return false;
  }
  for (size_t i = 0; i < a.subkeys.size(); ++i)
    if (!KeysEqual(*a.subkeys[i], *b.subkeys[i])) return false;
  return true;
}

enum class LineResult { kRead, kMalformed, kTooManyValues };

// Reads one value line into `key`.
LineResult ParseValueLine(std::string_view line, RegKeyNode& key) {
  // Expects a trimmed, non-empty line starting with '"' or '@', which RegistryParseText checks
  // before calling.
  RegValue value;
  if (line.front() == '@') {
    line.remove_prefix(1);
  } else if (!ParseQuoted(line, value.name)) {
    return LineResult::kMalformed;
  }
  // The text form keeps each value on one line.
  if (value.name.find('\n') != std::string::npos) return LineResult::kMalformed;
  line = TrimLeft(line);
  if (line.empty() || line.front() != '=') return LineResult::kMalformed;
  line = TrimLeft(line.substr(1));
  if (!line.empty() && line.front() == '"') {
    std::string text;
    // Only spaces or tabs may follow the closing quote.
    if (!ParseQuoted(line, text) || !TrimLeft(line).empty()) return LineResult::kMalformed;
    value.type = kTypeSz;
    // The text's bytes plus a terminating zero: "ab" gives {'a','b',0}.
    value.data.assign(text.begin(), text.end());
    value.data.push_back(0);
  } else if (line.substr(0, 6) == "dword:") {
    DWORD d = 0;
    // One to eight hex digits: "dword:ff" gives 255, stored as {0xff,0,0,0}.
    if (!ParseHex32(line.substr(6), d)) return LineResult::kMalformed;
    value.type = kTypeDword;
    value.data = {static_cast<BYTE>(d), static_cast<BYTE>(d >> 8), static_cast<BYTE>(d >> 16),
                  static_cast<BYTE>(d >> 24)};
  } else if (line.substr(0, 4) == "hex:") {
    value.type = kTypeBinary;
    if (!ParseByteList(line.substr(4), value.data)) return LineResult::kMalformed;
  } else if (line.substr(0, 4) == "hex(") {
    size_t close = line.find("):");
    // The type is the hex between "hex(" and "):", so "hex(7):01" gives type 7.
    if (close == std::string_view::npos || !ParseHex32(line.substr(4, close - 4), value.type))
      return LineResult::kMalformed;
    if (!ParseByteList(line.substr(close + 2), value.data)) return LineResult::kMalformed;
  } else {
    return LineResult::kMalformed;
  }
  // The limit refuses only new names. An existing value, found without case, can still be
  // overwritten in a full key.
  if (key.values.size() >= kRegMaxValuesPerKey && !key.values.Find(value.name))
    return LineResult::kTooManyValues;
  // Set keeps the first spelling and position of the name, so a later duplicate line replaces only
  // type and data, and the last one wins.
  key.values.Set(std::move(value));
  return LineResult::kRead;
}

enum class SectionResult { kOpened, kMalformed, kTooDeep, kTooManySubkeys };

// Opens the key a section names, creating what is missing. Nothing is created
// for a section that goes past a limit.
SectionResult OpenSection(RegistryTree& tree, std::string_view path, RegKeyNode*& node) {
  // Stays null on every failure path, which the caller tests.
  node = nullptr;
  size_t slash = path.find('\\');
  int root = RegRootIndex(path.substr(0, slash));
  // The part before the first backslash must name a root, compared without case.
  if (root < 0) return SectionResult::kMalformed;
  std::vector<std::string_view> parts;
  while (slash != std::string_view::npos) {
    size_t start = slash + 1;
    slash = path.find('\\', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (part.empty()) continue;
    // Checked before any key is created, so a section that is too deep leaves the tree unchanged.
    // 512 parts pass; the 513th fails.
    if (parts.size() == kRegMaxDepth) return SectionResult::kTooDeep;
    parts.push_back(part);
  }
  RegKeyNode* at = tree.roots[root].get();
  size_t i = 0;
  for (; i < parts.size(); ++i) {
    RegKeyNode* next = at->FindSubkey(parts[i]);
    if (!next) break;
    at = next;
  }
  // Below the first new key every parent is new, so only that one can be full.
  if (i < parts.size() && at->subkeys.size() >= kRegMaxSubkeysPerKey) return SectionResult::kTooManySubkeys;
  // AddSubkey inserts in sorted position.
  for (; i < parts.size(); ++i) at = &at->AddSubkey(parts[i]);
  node = at;
  return SectionResult::kOpened;
}

}  // namespace

bool RegNamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Compares folded bytes as unsigned, so bytes above 127 sort after ASCII, and a prefix sorts
// first: "ab" < "AbC". It agrees with RegNamesEqual, so a lower bound lands on an equal name when
// there is one.
bool RegNameLess(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(Lower(a[i]));
    auto y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

RegKeyNode* RegKeyNode::FindSubkey(std::string_view key_name) const {
  // The binary search relies on subkeys being sorted by RegNameLess, which AddSubkey keeps.
  auto it = std::lower_bound(
      subkeys.begin(), subkeys.end(), key_name,
      [](const std::unique_ptr<RegKeyNode>& n, std::string_view k) { return RegNameLess(n->name, k); });
  if (it != subkeys.end() && RegNamesEqual((*it)->name, key_name)) return it->get();
  return nullptr;
}

RegKeyNode& RegKeyNode::AddSubkey(std::string_view key_name, bool* created) {
  auto it = std::lower_bound(
      subkeys.begin(), subkeys.end(), key_name,
      [](const std::unique_ptr<RegKeyNode>& n, std::string_view k) { return RegNameLess(n->name, k); });
  // An existing key of that name in any case is returned as it is and keeps its first spelling.
  if (it != subkeys.end() && RegNamesEqual((*it)->name, key_name)) {
    if (created) *created = false;
    return **it;
  }
  auto node = std::make_unique<RegKeyNode>();
  node->name = std::string(key_name);
  if (created) *created = true;
  // Inserting at the lower bound keeps the list sorted.
  return **subkeys.insert(it, std::move(node));
}

bool RegKeyNode::RemoveSubkey(std::string_view key_name) {
  for (auto it = subkeys.begin(); it != subkeys.end(); ++it) {
    if (RegNamesEqual((*it)->name, key_name)) {
      // Destroys the key with its whole subtree through unique_ptr.
      subkeys.erase(it);
      return true;
    }
  }
  return false;
}

size_t RegValueList::NameHash::operator()(std::string_view s) const {
  // FNV-1a over the lower-cased bytes, so names equal without case hash alike.
  uint64_t h = 14695981039346656037ull;
  for (char c : s) {
    h ^= static_cast<unsigned char>(Lower(c));
    h *= 1099511628211ull;
  }
  return static_cast<size_t>(h);
}

RegValue* RegValueList::Find(std::string_view name) {
  auto it = index_.find(name);
  // index_ holds positions in items_, which Set and Erase keep current.
  return it == index_.end() ? nullptr : &items_[it->second];
}

const RegValue* RegValueList::Find(std::string_view name) const {
  return const_cast<RegValueList*>(this)->Find(name);
}

void RegValueList::Set(RegValue value) {
  // When a match exists, value.name is ignored: Set "Foo" then Set "FOO" leaves the name "Foo".
  if (RegValue* existing = Find(value.name)) {
    existing->type = value.type;
    existing->data = std::move(value.data);
    return;
  }
  // The index entry copies the name before the value is moved into items_.
  index_.emplace(value.name, items_.size());
  items_.push_back(std::move(value));
}

bool RegValueList::Erase(std::string_view name) {
  auto it = index_.find(name);
  if (it == index_.end()) return false;
  size_t pos = it->second;
  index_.erase(it);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
  // Erasing shifted every later item down one place, so every larger position drops by one; this
  // takes a pass over the whole index.
  for (auto& entry : index_)
    if (entry.second > pos) --entry.second;
  return true;
}

RegValue* RegKeyNode::FindValue(std::string_view value_name) { return values.Find(value_name); }

const RegValue* RegKeyNode::FindValue(std::string_view value_name) const { return values.Find(value_name); }

// Deep copy, including id and last_write.
std::unique_ptr<RegKeyNode> RegKeyNode::Clone() const {
  auto copy = std::make_unique<RegKeyNode>();
  copy->name = name;
  copy->id = id;
  copy->last_write = last_write;
  copy->values = values;
  copy->subkeys.reserve(subkeys.size());
  for (const auto& sub : subkeys) copy->subkeys.push_back(sub->Clone());
  return copy;
}

RegistryTree::RegistryTree() {
  for (int i = 0; i < kRegRootCount; ++i) {
    roots[i] = std::make_unique<RegKeyNode>();
    roots[i]->name = kRootNames[i];
  }
}

RegistryTree RegistryTree::Clone() const {
  RegistryTree copy;
  // Replaces the fresh roots that the constructor made.
  for (int i = 0; i < kRegRootCount; ++i) copy.roots[i] = roots[i]->Clone();
  return copy;
}

// Linear and case-insensitive: "hkey_local_machine" gives 2.
int RegRootIndex(std::string_view name) {
  for (int i = 0; i < kRegRootCount; ++i)
    if (RegNamesEqual(name, kRootNames[i])) return i;
  return -1;
}

RegistryParseResult RegistryParseText(std::string_view text) {
  RegistryParseResult result;
  // A fixed three-byte prefix, if present, is dropped so the header check sees the first real
  // line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

  std::vector<std::string_view> lines;
  // "a\nb" gives {"a","b"}, and "a\n" gives only {"a"}: no empty line follows a final line end.
  for (size_t pos = 0; pos <= text.size();) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      if (pos < text.size()) lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }

  // A last line without its line end is where a file was cut short: what it
  // holds may be a part of the value that was there ("dword:00f" of
  // "dword:00ffffff"), so it is not taken.
  const bool cut_short = !text.empty() && text.back() != '\n' && text.back() != '\r';
  // first_skipped keeps the earliest line, counted from 1. With setting false, a line counts as
  // skipped but not as a lost setting.
  auto skip = [&result](size_t line, size_t count, bool setting = true) {
    if (!result.first_skipped) result.first_skipped = line + 1;
    result.skipped_lines += count;
    if (setting) result.skipped_settings += count;
  };
  bool seen_first = false;
  RegKeyNode* section = nullptr;
  size_t* refused_for = nullptr;  // the count of the limit that refused the current section
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = TrimRight(TrimLeft(lines[i]));
    if (line.empty()) continue;
    if (!seen_first) {
      seen_first = true;
      // Only the first non-empty line is compared with the header. When it differs, that line is
      // parsed like any other.
      if (line == kRegistryHeader) {
        result.header_ok = true;
        continue;
      }
    }
    // A comment is no setting, and the next save drops it: it counts with
    // the lines that were not taken, so its loss is told and kept.
    if (line.front() == ';') {
      skip(i, 1, false);
      continue;
    }
    if (line.front() == '[') {
      SectionResult opened = SectionResult::kMalformed;
      // Every section line resets the current section, so values under a refused or malformed
      // section are skipped instead of landing in the previous key.
      section = nullptr;
      if (line.size() >= 2 && line.back() == ']')
        opened = OpenSection(result.tree, line.substr(1, line.size() - 2), section);
      // Remembers which limit refused this section, so its value lines are counted against that
      // limit.
      refused_for = opened == SectionResult::kTooDeep          ? &result.too_deep_lines
                    : opened == SectionResult::kTooManySubkeys ? &result.too_many_subkeys_lines
                                                               : nullptr;
      if (refused_for) ++*refused_for;
      // A section line that opened nothing is a lost setting.
      if (!section) skip(i, 1);
      continue;
    }
    // Junk: skipped but not counted as a setting.
    if (line.front() != '"' && line.front() != '@') {
      skip(i, 1, false);
      continue;
    }
    // A byte list may go on over lines that end in a backslash.
    std::string joined;
    size_t used = 1;
    // Only hex forms continue onto the next line, so a quoted text ending in a backslash is left
    // alone.
    if (line.back() == '\\' && line.find("=hex") != std::string_view::npos) {
      joined.assign(line.substr(0, line.size() - 1));
      while (i + used < lines.size()) {
        std::string_view next = TrimRight(TrimLeft(lines[i + used]));
        ++used;
        if (!next.empty() && next.back() == '\\') {
          joined.append(next.substr(0, next.size() - 1));
          continue;
        }
        joined.append(next);
        break;
      }
      line = joined;
    }
    // A value is refused when its last consumed line is the unterminated end of the text.
    const bool cut_value = cut_short && i + used == lines.size();
    LineResult read = section && !cut_value ? ParseValueLine(line, *section) : LineResult::kMalformed;
    if (read == LineResult::kTooManyValues) result.too_many_values_lines += used;
    // Value lines under a section refused by a limit count against that limit; under a malformed
    // section they are only skipped.
    if (!section && refused_for) *refused_for += used;
    if (read != LineResult::kRead) skip(i, used);
    // Together with the loop's ++i, this moves past every continuation line.
    i += used - 1;
  }
  return result;
}

std::string RegistryFormatText(const RegistryTree& tree) {
  // The header and a blank line come first, then the roots in index order.
  std::string out = kRegistryHeader;
  out += "\n\n";
  for (int i = 0; i < kRegRootCount; ++i) FormatRoot(out, *tree.roots[i], kRootNames[i]);
  return out;
}

// Builds, for example, "not loaded: 3 lines of keys nested deeper than 512 levels; 1 values past
// 65536 in one key". Zero counts are left out.
std::string RegistryLimitProblem(const RegistryParseResult& result) {
  std::string text;
  auto add = [&](size_t count, const std::string& what) {
    if (!count) return;
    text += text.empty() ? "not loaded: " : "; ";
    text += std::to_string(count) + " " + what;
  };
  add(result.too_deep_lines, "lines of keys nested deeper than " + std::to_string(kRegMaxDepth) + " levels");
  add(result.too_many_values_lines, "values past " + std::to_string(kRegMaxValuesPerKey) + " in one key");
  add(result.too_many_subkeys_lines,
      "lines of keys past " + std::to_string(kRegMaxSubkeysPerKey) + " subkeys of one key");
  return text;
}

bool RegistryTreesEqual(const RegistryTree& a, const RegistryTree& b) {
  for (int i = 0; i < kRegRootCount; ++i)
    if (!KeysEqual(*a.roots[i], *b.roots[i])) return false;
  return true;
}

}  // namespace plat
