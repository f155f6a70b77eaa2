/*
 * Turns a resource folder into a sorted list of resources, then into C++ source. Collect walks
 * each type subfolder in name order. Files under strings are parsed into one id-to-text map, which
 * StringBlocks packs into string blocks. Text forms are keyed by their root class and have their
 * file and bitmap markers spliced in, and other files are taken as raw bytes keyed by folder and
 * file stem. Generator output is added when drawn is set, the whole list is sorted by type then
 * name, and equal keys are rejected. Emit and Listing only read that sorted list.
 */
#include "ResGen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

#include "Generators.h"
#include "controls/MMLZBlock.h"

namespace resgen {

namespace fs = std::filesystem;

namespace {

// Numeric types used for string blocks and for forms; they equal the STRING and RCDATA entries of
// TypeKey's table.
constexpr uint16_t kRtString = 6;
constexpr uint16_t kRtRcdata = 10;

// ASCII-only upper-casing that does not consult the locale, so keys compare the same on every
// host.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_';
}

// "123" or "#123" within 0..65535.
bool ParseId(const std::string& text, uint16_t& id) {
  // An optional leading '#' is skipped. At most five digits are allowed so the unsigned sum cannot
  // overflow, and the range check below still rejects values such as 70000. An empty text or a
  // lone '#' fails.
  size_t start = (!text.empty() && text[0] == '#') ? 1 : 0;
  if (start == text.size() || text.size() - start > 5) return false;
  unsigned value = 0;
  for (size_t i = start; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  if (value > 0xFFFF) return false;
  id = static_cast<uint16_t>(value);
  return true;
}

Key IdKey(uint16_t id) { return Key{true, id, {}}; }

// Structure only: lead bytes and their continuation bytes.
bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // extra is the number of continuation bytes the lead byte announces. A byte that matches no
    // lead pattern gives 4 and fails, as does a sequence cut off by the end of the text.
    size_t extra = c < 0x80             ? 0
                   : (c & 0xE0) == 0xC0 ? 1
                   : (c & 0xF0) == 0xE0 ? 2
                   : (c & 0xF8) == 0xF0 ? 3
                                        : 4;
    if (extra == 4 || s.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

// Returns -1 for a non-hex character so the \x loop stops there.
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one literal starting at the opening quote; `at` ends after the closing one.
std::string ReadLiteral(const std::string& line, size_t& at, const std::string& where) {
  std::string out;
  // Steps past the opening quote; the caller has already checked that line[at] is '"'.
  ++at;
  while (true) {
    if (at >= line.size()) throw Error(where + ": text not closed with '\"'");
    char c = line[at++];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (at >= line.size()) throw Error(where + ": escape at the end of the line");
    char e = line[at++];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'v':
        out += '\v';
        break;
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case '\'':
        out += '\'';
        break;
      case '?':
        out += '?';
        break;
      // Unlike C, \x takes at most two hex digits, so "\x41B" yields 'A' followed by 'B'.
      case 'x': {
        int value = 0, digits = 0;
        while (digits < 2 && at < line.size() && HexValue(line[at]) >= 0)
          value = value * 16 + HexValue(line[at++]), ++digits;
        if (digits == 0) throw Error(where + ": \\x without hex digits");
        out += static_cast<char>(value);
        break;
      }
      default:
        // Octal escapes take one to three digits; "\400" reaches 256 and is rejected because it
        // does not fit one byte.
        if (e >= '0' && e <= '7') {
          int value = e - '0', digits = 1;
          while (digits < 3 && at < line.size() && line[at] >= '0' && line[at] <= '7')
            value = value * 8 + (line[at++] - '0'), ++digits;
          if (value > 0xFF) throw Error(where + ": octal escape above \\377");
          out += static_cast<char>(value);
          break;
        }
        throw Error(where + ": unknown escape \\" + std::string(1, e));
    }
  }
}

// Binary mode keeps line endings and any leading bytes intact for the parsers, which handle them
// themselves.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(path.string() + ": cannot read");
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Names starting with '.' or ending in '~' are ignored wherever files or subfolders are listed.
bool Skipped(const fs::path& path) {
  std::string base = path.filename().string();
  return base.empty() || base[0] == '.' || base.back() == '~';
}

// Sorting by path makes resource order and error messages independent of directory iteration
// order. A nested folder is an error rather than being passed over.
std::vector<fs::path> FilesOf(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& item : fs::directory_iterator(folder)) {
    if (Skipped(item.path())) continue;
    if (!item.is_regular_file())
      throw Error(item.path().string() + ": only files belong in a resource type folder");
    files.push_back(item.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Quotes a name for the generated source: letters, digits, '_', ' ', '-' and '.' pass through, and
// every other byte becomes a three-digit octal escape, so "A+" gives "A\053". The fixed width
// keeps a following digit from joining the escape, which a hex escape would not.
std::string CString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (IsIdentChar(static_cast<char>(c)) || c == ' ' || c == '-' || c == '.') {
      out += static_cast<char>(c);
    } else {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
  return out + "\"";
}

// Gives {id, nullptr} for an id key and {0, "NAME"} for a named one.
std::string KeyInitializer(const Key& key) {
  return key.is_id ? "{" + std::to_string(key.id) + ", nullptr}" : "{0, " + CString(key.name) + "}";
}

}  // namespace

Key TypeKey(const std::string& text) {
  // Matched after upper-casing, so 'bitmap' and 'Bitmap' both give id 2; an unknown folder name
  // goes to NameKey as a number or name.
  static const std::map<std::string, uint16_t> known = {
      {"CURSOR", 1},        {"BITMAP", 2},        {"ICON", 3},        {"MENU", 4},        {"DIALOG", 5},
      {"STRING", 6},        {"FONTDIR", 7},       {"FONT", 8},        {"ACCELERATOR", 9}, {"RCDATA", 10},
      {"MESSAGETABLE", 11}, {"GROUP_CURSOR", 12}, {"GROUP_ICON", 14}, {"VERSION", 16},
  };
  std::string upper = Upper(text);
  if (auto it = known.find(upper); it != known.end()) return IdKey(it->second);
  return NameKey(text);
}

Key NameKey(const std::string& text) {
  // Numeric texts become ids, so "7" and "#7" are the same key; other names are upper-cased, which
  // makes name matching case-insensitive.
  if (text.empty()) throw Error("empty resource name");
  uint16_t id = 0;
  if (ParseId(text, id)) return IdKey(id);
  return Key{false, 0, Upper(text)};
}

// Ids print with a leading '#', a form ParseId accepts back.
std::string KeyText(const Key& key) { return key.is_id ? "#" + std::to_string(key.id) : key.name; }

std::map<uint16_t, std::string> ParseStringTable(const std::string& text, const std::string& origin) {
  std::map<uint16_t, std::string> strings;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string where = origin + ":" + std::to_string(number);
    // Dropping a trailing carriage return lets CRLF files parse like LF ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t at = line.find_first_not_of(" \t");
    // On the first line only, three lead bytes are skipped before looking for the first non-blank.
    if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) at = line.find_first_not_of(" \t", 3);
    // A line of only blanks gives npos and is skipped like a comment line.
    if (at == std::string::npos || line[at] == '#' || line.compare(at, 2, "//") == 0) continue;
    size_t id_end = at;
    while (id_end < line.size() && IsDigit(line[id_end])) ++id_end;
    uint16_t id = 0;
    // Only plain digits are taken here, so a '#' prefix is not accepted in string files. No digits
    // gives an empty text, which ParseId rejects.
    if (!ParseId(line.substr(at, id_end - at), id))
      throw Error(where + ": expected a string number from 0 to 65535");
    at = id_end;
    std::string value;
    bool any = false;
    // The number must be followed by a blank, so "12x" is an error rather than id 12.
    if (at < line.size() && line[at] != ' ' && line[at] != '\t')
      throw Error(where + ": expected a blank after the number");
    // Adjacent literals are joined: 5 "ab" "cd" stores "abcd". A '//' comment is allowed only
    // after the first literal, and anything else unquoted is an error.
    while (true) {
      size_t next = line.find_first_not_of(" \t", at);
      if (next == std::string::npos || (any && line.compare(next, 2, "//") == 0)) break;
      if (line[next] != '"') throw Error(where + ": expected a quoted text after the number");
      at = next;
      value += ReadLiteral(line, at, where);
      any = true;
    }
    if (!any) throw Error(where + ": expected a quoted text after the number");
    if (!ValidUtf8(value)) throw Error(where + ": the text is not valid UTF-8");
    // The limit matches the 16-bit length that StringBlocks writes before each string.
    if (value.size() > 0xFFFF) throw Error(where + ": the text is longer than 65535 bytes");
    if (!strings.emplace(id, std::move(value)).second)
      throw Error(where + ": string " + std::to_string(id) + " is defined twice");
  }
  return strings;
}

std::vector<Resource> StringBlocks(const std::map<uint16_t, std::string>& strings) {
  // The vector for each block is sized to 16 on first use, so ids that are absent stay null. For
  // example, id 35 goes to block 3, slot 3, and id 0 goes to block 1, slot 0.
  std::map<unsigned, std::vector<const std::string*>> blocks;
  for (const auto& [id, text] : strings) {
    auto& slots = blocks[id / 16u + 1];
    slots.resize(16, nullptr);
    slots[id % 16] = &text;
  }
  std::vector<Resource> out;
  // Blocks come out in ascending order because the map is ordered.
  for (const auto& [block, slots] : blocks) {
    Resource resource;
    resource.type = IdKey(kRtString);
    resource.name = IdKey(static_cast<uint16_t>(block));
    resource.origin = "string table block " + std::to_string(block);
    for (const std::string* text : slots) {
      // Each slot writes a two-byte little-endian length, then the bytes with no terminator. An
      // empty slot writes just 00 00, so every block holds 16 entries.
      size_t length = text ? text->size() : 0;
      resource.data.push_back(static_cast<uint8_t>(length & 0xFF));
      resource.data.push_back(static_cast<uint8_t>(length >> 8));
      if (text) resource.data.insert(resource.data.end(), text->begin(), text->end());
    }
    out.push_back(std::move(resource));
  }
  return out;
}

std::string FormClassName(const std::string& description, const std::string& origin) {
  // The binary form: "TPF0", then the class name as a counted string.
  if (description.compare(0, 4, "TPF0") == 0) {
    if (description.size() < 5) throw Error(origin + ": truncated binary form");
    // Byte 4 is the length of the class name; a length of zero, or one reaching past the end, is
    // rejected.
    size_t length = static_cast<unsigned char>(description[4]);
    if (length == 0 || description.size() < 5 + length) throw Error(origin + ": truncated binary form");
    return Upper(description.substr(5, length));
  }
  // Text: "object|inherited|inline Name: TClass" as the first statement.
  size_t at = description.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  auto skip_blanks = [&] {
    while (at < description.size() && std::isspace(static_cast<unsigned char>(description[at]))) ++at;
  };
  // Skips blanks, then takes a run of identifier characters, returning an empty text when none is
  // there.
  auto word = [&] {
    skip_blanks();
    size_t start = at;
    while (at < description.size() && IsIdentChar(description[at])) ++at;
    return description.substr(start, at - start);
  };
  std::string keyword = Upper(word());
  if (keyword != "OBJECT" && keyword != "INHERITED" && keyword != "INLINE")
    throw Error(origin + ": a form description starts with 'object', 'inherited' or 'inline'");
  std::string first = word();
  skip_blanks();
  std::string class_name = first;  // an unnamed root gives only its class
  // "object Form1: TForm1" takes the word after the colon, giving TFORM1; with no colon, the first
  // word is the class.
  if (at < description.size() && description[at] == ':') {
    ++at;
    class_name = word();
  }
  if (class_name.empty()) throw Error(origin + ": the form's class name is missing");
  return Upper(class_name);
}

namespace {

// Writes bytes as uppercase hex pairs inside braces, starting a new indented line every 32 bytes;
// a 40-byte block gives lines of 32 and 8 pairs.
void AppendHexBlock(std::string& out, const std::string& block) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '{';
  for (size_t i = 0; i < block.size(); ++i) {
    if (i % 32 == 0) out += "\n      ";
    const auto byte = static_cast<uint8_t>(block[i]);
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  out += '}';
}

// Lowest byte first, so 258 is written as 02 01 00 00.
void AppendInt32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The bitmap a generator draws under `name`.
std::vector<uint8_t> DrawnBitmap(const std::string& name, const std::string& origin) {
  // Draws again on every call. Types and names are compared as keys, so case and a '#' prefix make
  // no difference.
  for (const Generator& generator : Generators())
    if (TypeKey(generator.type) == TypeKey("BITMAP") && NameKey(generator.name) == NameKey(name))
      return generator.draw();
  throw Error(origin + ": no drawn bitmap " + name);
}

// A stored file: its size, then its bytes.
std::string FileBlock(const fs::path& files, const std::string& name, const std::string& origin) {
  // An empty path means Collect was given no folder of spliced files.
  if (files.empty()) throw Error(origin + ": " + name + " needs the folder of spliced files");
  const std::string bytes = ReadFile(files / name);
  if (bytes.size() > UINT32_MAX) throw Error((files / name).string() + ": too large to splice");
  std::string block;
  AppendInt32(block, static_cast<uint32_t>(bytes.size()));
  return block + bytes;
}

// A stored bitmap list of the drawn bitmaps the blank-separated `names` give.
std::string BitmapsBlock(const std::string& names, bool drawn, const std::string& origin) {
  // Names are split on whitespace; each must name a generator bitmap, and the images are coded in
  // the order given.
  if (!drawn) throw Error(origin + ": " + names + " needs the drawn resources");
  std::vector<std::vector<uint8_t>> images;
  std::istringstream words(names);
  for (std::string name; words >> name;) images.push_back(DrawnBitmap(name, origin));
  const std::vector<uint8_t> body = BitmapListBody(images);
  return std::string(body.begin(), body.end());
}

}  // namespace

std::vector<uint8_t> BitmapListBody(const std::vector<std::vector<uint8_t>>& images) {
  // The per-image length covers all of that image's chunks, each a 32-bit length plus one
  // compressed block of at most kLZChunkSize input bytes. An empty image gets a length of 0 and no
  // chunks.
  std::string out = "MBMC";
  AppendInt32(out, static_cast<uint32_t>(images.size()));
  for (const std::vector<uint8_t>& image : images) {
    std::string chunks;
    for (size_t done = 0; done < image.size();) {
      const size_t piece = std::min(image.size() - done, controls::kLZChunkSize);
      const std::vector<uint8_t> block = controls::LZCompressBlock(image.data() + done, piece);
      AppendInt32(chunks, static_cast<uint32_t>(block.size()));
      chunks.append(block.begin(), block.end());
      done += piece;
    }
    AppendInt32(out, static_cast<uint32_t>(chunks.size()));
    out += chunks;
  }
  return std::vector<uint8_t>(out.begin(), out.end());
}

std::string SpliceFiles(const std::string& description, const fs::path& files, const std::string& origin,
                        bool drawn) {
  static constexpr std::string_view kFile = "{@file:";
  static constexpr std::string_view kBitmaps = "{@bitmaps:";
  std::string out;
  size_t from = 0;
  while (true) {
    // Takes whichever marker comes first; when neither is present, both finds give npos and the
    // loop ends.
    const size_t file_at = description.find(kFile, from);
    const size_t at = std::min(file_at, description.find(kBitmaps, from));
    if (at == std::string::npos) break;
    const bool file = at == file_at;
    const std::string_view mark = file ? kFile : kBitmaps;
    // The closing '}' must come before the next newline, so a marker cannot span lines.
    const size_t end = description.find('}', at);
    const size_t line_end = description.find('\n', at);
    if (end == std::string::npos || end > line_end)
      throw Error(origin + ": '}' expected after " + std::string(mark));
    const std::string name = description.substr(at + mark.size(), end - at - mark.size());
    if (name.find_first_not_of(' ') == std::string::npos)
      throw Error(origin + ": " + (file ? "file" : "bitmap") + " name expected after " + std::string(mark));
    // Text between markers is copied unchanged, and each marker, braces included, is replaced by a
    // hex block.
    out.append(description, from, at - from);
    AppendHexBlock(out, file ? FileBlock(files, name, origin) : BitmapsBlock(name, drawn, origin));
    from = end + 1;
  }
  out.append(description, from, std::string::npos);
  return out;
}

std::vector<Resource> Collect(const fs::path& folder, bool drawn, const fs::path& files) {
  if (!fs::is_directory(folder)) throw Error(folder.string() + ": not a folder");
  std::vector<Resource> resources;
  std::map<uint16_t, std::string> strings;
  std::map<uint16_t, std::string> string_origin;

  std::vector<fs::path> subfolders;
  for (const auto& item : fs::directory_iterator(folder))
    if (item.is_directory() && !Skipped(item.path())) subfolders.push_back(item.path());
  std::sort(subfolders.begin(), subfolders.end());

  for (const fs::path& sub : subfolders) {
    const std::string kind = sub.filename().string();
    for (const fs::path& file : FilesOf(sub)) {
      const std::string origin = file.string();
      if (kind == "strings") {
        // Strings from all files go into one map, so an id in two files is an error naming both
        // files. The blocks are built after the loop.
        for (auto& [id, text] : ParseStringTable(ReadFile(file), origin)) {
          if (!strings.emplace(id, text).second)
            throw Error(origin + ": string " + std::to_string(id) + " is also defined in " +
                        string_origin[id]);
          string_origin[id] = origin;
        }
        continue;
      }
      Resource resource;
      resource.origin = origin;
      std::string content = ReadFile(file);
      if (kind == "forms") {
        resource.type = IdKey(kRtRcdata);
        resource.name = NameKey(FormClassName(content, origin));
        // Binary forms are stored exactly as read; only text forms get markers spliced.
        if (content.rfind("TPF0", 0) != 0) content = SpliceFiles(content, files, origin, drawn);
      } else {
        // The folder gives the type, and the file name without its last extension gives the name.
        resource.type = TypeKey(kind);
        resource.name = NameKey(file.stem().string());
      }
      resource.data.assign(content.begin(), content.end());
      resources.push_back(std::move(resource));
    }
  }
  for (Resource& block : StringBlocks(strings)) resources.push_back(std::move(block));
  // Generators are used only when drawn is set; otherwise an empty span is iterated.
  for (const Generator& generator : drawn ? Generators() : std::span<const Generator>()) {
    Resource resource;
    resource.type = TypeKey(generator.type);
    resource.name = NameKey(generator.name);
    resource.data = generator.draw();
    resource.origin = std::string("generator ") + generator.type + "/" + generator.name;
    resources.push_back(std::move(resource));
  }

  // Sorts by type then name, with ids before names. The sort is stable, so equal keys keep their
  // collection order, and duplicates end up adjacent, where one pass finds them.
  std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
    return a.type == b.type ? a.name < b.name : a.type < b.type;
  });
  for (size_t i = 1; i < resources.size(); ++i) {
    const Resource& a = resources[i - 1];
    const Resource& b = resources[i];
    if (a.type == b.type && a.name == b.name)
      throw Error(a.origin + " and " + b.origin + " both give resource " + KeyText(a.type) + " " +
                  KeyText(a.name));
  }
  return resources;
}

std::string Emit(const std::vector<Resource>& resources, const std::string& name) {
  std::ostringstream out;
  out << "// Made by resgen from the resource folder; edit the resources, not this file.\n"
         "#include \"platform/kernel/Modules.h\"\n"
         "#include \"platform/kernel/Resources.h\"\n\n"
         "namespace {\n\n";
  // Each resource gets an array named by its index, which the entry table below refers to.
  for (size_t i = 0; i < resources.size(); ++i) {
    // A zero after the bytes lets text resources be read as C strings; aligned for headers.
    std::string label = KeyText(resources[i].type) + " " + KeyText(resources[i].name);
    // Control bytes and backslashes become '?', so a name cannot end the comment line early or
    // continue it onto the next line with a trailing backslash.
    for (char& c : label)
      if (static_cast<unsigned char>(c) < 0x20 || c == '\\') c = '?';
    out << "// " << label << "\n";
    out << "alignas(16) const plat::BYTE kData" << i << "[] = {";
    size_t column = 0;
    for (uint8_t byte : resources[i].data) {
      // Starts a new line before every 24th byte.
      if (column++ % 24 == 0) out << "\n";
      out << static_cast<unsigned>(byte) << ",";
    }
    // The extra zero is not counted in the size written to the entry table.
    out << "0};\n";
  }
  // An empty list writes a null table, because a C++ array cannot have zero elements.
  if (resources.empty()) {
    out << "const plat::ResourceTable kTable = {nullptr, 0};\n";
  } else {
    out << "\nconst plat::ResourceEntry kEntries[] = {\n";
    for (size_t i = 0; i < resources.size(); ++i)
      out << "    {" << KeyInitializer(resources[i].type) << ", " << KeyInitializer(resources[i].name)
          << ", kData" << i << ", " << resources[i].data.size() << "},\n";
    out << "};\n\nconst plat::ResourceTable kTable = {kEntries, " << resources.size() << "};\n";
  }
  out << "\n}  // namespace\n\n"
      << "const plat::ResourceTable& " << name << "ResourceTable() { return kTable; }\n\n"
      << "void Register" << name
      << "Resources() { plat::RegisterResourceTable(plat::GetModuleHandleA(nullptr), kTable); }\n";
  return out.str();
}

// Sizes are those of the stored data, without the zero Emit adds.
std::string Listing(const std::vector<Resource>& resources) {
  std::string out;
  for (const Resource& r : resources)
    out += KeyText(r.type) + " " + KeyText(r.name) + " " + std::to_string(r.data.size()) + "\n";
  return out;
}

}  // namespace resgen
