/*
 * Implements a list of untyped pointers, an abstract string list with its text, comma and
 * name=value forms, a concrete string list that can be sorted, and a growable bit array. TStrings
 * builds its operations on the virtual accessors Count, Strings, Objects, Insert, Delete and
 * Clear, so TStringList overrides such as its sorted Add change what AddObject, AddStrings and
 * SetLines do. Bulk changes are bracketed by BeginUpdate/EndUpdate, and TStringList raises its
 * OnChanging/OnChange events only while the update count is zero, so a whole batch raises one
 * pair. Bad indexes raise EListError for TList and EStringListError for string lists, with the
 * same message.
 */
#include "platform/vcl/Lists.h"

#include <algorithm>

#include "platform/vcl/Filer.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

VCL_IMPLEMENT_CLASS(TList)
VCL_IMPLEMENT_CLASS(TStrings)
VCL_IMPLEMENT_CLASS(TStringList)
VCL_IMPLEMENT_CLASS(TBits)

namespace {
[[noreturn]] void ListIndexError(int index) {
  throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}
[[noreturn]] void StringListIndexError(int index) {
  throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
}
}  // namespace

// TList

void TList::Check(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
}

void* TList::Items(int index) const {
  Check(index);
  return items_[index];
}

int TList::Add(void* item) {
  items_.push_back(item);
  return Count() - 1;
}

void TList::Insert(int index, void* item) {
  // Unlike Check, index == Count is accepted here, which appends.
  if (index < 0 || index > Count()) ListIndexError(index);
  items_.insert(items_.begin() + index, item);
}

void TList::Delete(int index) {
  Check(index);
  items_.erase(items_.begin() + index);
}

int TList::Remove(void* item) {
  int index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

int TList::IndexOf(void* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TList::Exchange(int index1, int index2) {
  Check(index1);
  Check(index2);
  std::swap(items_[index1], items_[index2]);
}

// Both indexes must be valid; new_index is where the item ends up after it has been taken out.
// With [a,b,c], Move(0,2) gives [b,c,a].
void TList::Move(int cur_index, int new_index) {
  if (cur_index == new_index) return;
  // Items below checks cur_index. Because new_index < Count, it is still a valid insert position
  // once the list is one shorter.
  Check(new_index);
  void* item = Items(cur_index);
  items_.erase(items_.begin() + cur_index);
  items_.insert(items_.begin() + new_index, item);
}

void TList::Sort(const TListSortCompare& compare) {
  // The comparer returns a three-way int; only a negative result counts as "less", so zero and
  // positive both keep the original order.
  std::stable_sort(items_.begin(), items_.end(), [&](void* a, void* b) { return compare(a, b) < 0; });
}

void TList::Pack() { items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end()); }

// TStrings

int TStrings::Add(const std::string& s) {
  int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const std::string& s, TObject* object) {
  // Goes through the virtual Add. On a sorted TStringList that ignores duplicates, Add can return
  // the index of an existing equal line, and the object is then set on that line.
  int index = Add(s);
  SetObjects(index, object);
  return index;
}

void TStrings::InsertObject(int index, const std::string& s, TObject* object) {
  Insert(index, s);
  SetObjects(index, object);
}

void TStrings::AddStrings(const TStrings& strings) {
  // The catch keeps the update count balanced when an insert throws, so change events are not left
  // suppressed.
  BeginUpdate();
  try {
    for (int i = 0; i < strings.Count(); ++i) AddObject(strings.Strings(i), strings.Objects(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

int TStrings::CompareStrings(const std::string& a, const std::string& b) const { return CompareText(a, b); }

int TStrings::IndexOf(const std::string& s) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Strings(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = Strings(i);
    // Only the first '=' splits the line, so "a=b=c" has the name "a". Lines without '=' never
    // match.
    size_t eq = line.find('=');
    if (eq != std::string::npos && CompareStrings(line.substr(0, eq), name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (Objects(i) == object) return i;
  return -1;
}

void TStrings::Exchange(int index1, int index2) {
  BeginUpdate();
  std::string s = Strings(index1);
  TObject* o = Objects(index1);
  SetStrings(index1, Strings(index2));
  SetObjects(index1, Objects(index2));
  SetStrings(index2, s);
  SetObjects(index2, o);
  EndUpdate();
}

void TStrings::Move(int cur_index, int new_index) {
  if (cur_index == new_index) return;
  BeginUpdate();
  try {
    std::string s = Strings(cur_index);
    TObject* o = Objects(cur_index);
    // Deleting first shifts later lines down, so new_index is read against the shortened list.
    Delete(cur_index);
    InsertObject(new_index, s, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count()) return false;
  // Strings are compared exactly, ignoring case settings and the attached objects.
  for (int i = 0; i < Count(); ++i)
    if (Strings(i) != other.Strings(i)) return false;
  return true;
}

std::string TStrings::Text() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    out += Strings(i);
    // Every line gets CR LF, including the last. An empty list gives "".
    out += "\r\n";
  }
  return out;
}

void TStrings::SetText(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0, n = text.size();
  // A terminator at the end adds no empty line. "a\r\nb\n" gives [a,b], "a\r\r" gives [a,""] (each
  // CR ends a line unless LF follows), and "" gives no lines.
  while (i < n) {
    size_t start = i;
    while (i < n && text[i] != '\r' && text[i] != '\n') ++i;
    lines.emplace_back(text, start, i - start);
    if (i < n && text[i] == '\r') {
      ++i;
      if (i < n && text[i] == '\n') ++i;
    } else if (i < n) {
      ++i;
    }
  }
  SetLines(std::move(lines));
}

void TStrings::SetLines(std::vector<std::string> lines) {
  BeginUpdate();
  try {
    Clear();
    for (auto& line : lines) Add(line);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::CommaText() const {
  // Without the quotes a single empty line would be written as "", which SetCommaText reads back
  // as no lines.
  if (Count() == 1 && Strings(0).empty()) return "\"\"";
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    const std::string& s = Strings(i);
    // Bytes up to and including space, quotes and commas force quoting. An empty line among others
    // is written bare, so [a,"",b] becomes "a,,b", which reads back the same.
    bool quote = std::any_of(s.begin(), s.end(), [](char c) {
      return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',';
    });
    if (i > 0) out += ',';
    out += quote ? QuotedStr(s, '"') : s;
  }
  return out;
}

void TStrings::SetCommaText(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0, n = text.size();
  // Blanks are bytes 1 to 32. Byte 0 is excluded so the outer loop can stop at an embedded NUL.
  auto blank = [&](size_t k) { return k < n && text[k] >= 1 && static_cast<unsigned char>(text[k]) <= ' '; };
  while (blank(i)) ++i;
  while (i < n && text[i] != '\0') {
    std::string s;
    // Inside quotes a doubled quote stands for one quote. An unclosed quote runs to the end of the
    // text.
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            s += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        s += text[i++];
      }
    } else {
      size_t start = i;
      while (i<n&& static_cast<unsigned char>(text[i])> ' ' && text[i] != ',') ++i;
      s.assign(text, start, i - start);
    }
    lines.push_back(std::move(s));
    while (blank(i)) ++i;
    if (i < n && text[i] == ',') {
      // A comma at the very end still stands for an empty last item: "a," gives [a,""]. A comma
      // followed only by blanks adds nothing, because the loop then ends.
      if (i + 1 == n) lines.emplace_back();
      do ++i;
      while (blank(i));
    }
  }
  SetLines(std::move(lines));
}

std::string TStrings::Names(int index) const {
  const std::string& line = Strings(index);
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStrings::Values(const std::string& name) const {
  int index = IndexOfName(name);
  return index < 0 ? std::string() : ValueFromIndex(index);
}

std::string TStrings::ValueFromIndex(int index) const {
  const std::string& line = Strings(index);
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

void TStrings::SetValues(const std::string& name, const std::string& value) {
  int index = IndexOfName(name);
  // An empty value deletes the named line, if there is one, rather than writing "name=".
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  if (index < 0)
    Add(name + "=" + value);
  else
    SetStrings(index, name + "=" + value);
}

void TStrings::BeginUpdate() {
  // The state hook runs before the count is raised, so TStringList::Changing still sees zero and
  // fires OnChanging once for the whole update.
  if (update_count_ == 0) SetUpdateState(true);
  ++update_count_;
}

void TStrings::EndUpdate() {
  // The count is lowered before the hook, so Changed sees zero and fires OnChange. Extra EndUpdate
  // calls at zero do nothing.
  if (update_count_ > 0 && --update_count_ == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

void TStrings::LoadFromFile(const std::string& file_name) {
  TFileStream file(file_name, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TStrings::SaveToFile(const std::string& file_name) const {
  TFileStream file(file_name, fmCreate);
  SaveToStream(file);
}

void TStrings::LoadFromStream(TStream& stream) {
  // Reads only from the current position. The buffer is trimmed to the bytes actually read, and a
  // position past the end counts as zero bytes.
  int64_t size = stream.Size() - stream.Position();
  std::string text(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  text.resize(static_cast<size_t>(stream.Read(text.data(), static_cast<int64_t>(text.size()))));
  SetText(text);
}

void TStrings::SaveToStream(TStream& stream) const {
  std::string text = Text();
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TStrings::Assign(const TPersistent* source) {
  if (auto* strings = dynamic_cast<const TStrings*>(source)) {
    // Returning here avoids clearing this list before copying from it.
    if (strings == this) return;
    BeginUpdate();
    try {
      Clear();
      AddStrings(*strings);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

void TStrings::DefineProperties(TFiler& filer) {
  filer.DefineProperty(
      "Strings",
      [this](const TFormValue& value) {
        // Any non-list value, or a list with a non-string item, is rejected with EReadError. The
        // read lines replace the content through SetLines.
        if (value.type != vaList) throw EReadError("Invalid property value");
        std::vector<std::string> lines;
        lines.reserve(value.list.size());
        for (const TFormValue& item : value.list) {
          if (item.type != vaString) throw EReadError("Invalid property value");
          lines.push_back(item.text);
        }
        SetLines(std::move(lines));
      },
      [this]() {
        TFormValue value = TFormValue::List();
        for (int i = 0; i < Count(); ++i) value.list.push_back(TFormValue::String(Strings(i)));
        return value;
      },
      Count() > 0);
}

// TStringList

void TStringList::Check(int index) const {
  if (index < 0 || index >= Count()) StringListIndexError(index);
}

const std::string& TStringList::Strings(int index) const {
  Check(index);
  return items_[index].text;
}

void TStringList::SetStrings(int index, const std::string& s) {
  // Changing the text of a line could break the sort order, so a sorted list refuses it.
  if (sorted_) throw EStringListError("Operation not allowed on sorted string list");
  Check(index);
  Changing();
  items_[index].text = s;
  Changed();
}

TObject* TStringList::Objects(int index) const {
  Check(index);
  return items_[index].object;
}

void TStringList::SetObjects(int index, TObject* object) {
  Check(index);
  Changing();
  items_[index].object = object;
  Changed();
}

int TStringList::Add(const std::string& s) {
  int index = Count();
  if (sorted_) {
    // Find sets index to the insertion point or to an equal line. With dupAccept the new line is
    // inserted there, in front of its equals.
    if (Find(s, index)) {
      if (duplicates_ == dupIgnore) return index;
      if (duplicates_ == dupError) throw EStringListError("String list does not allow duplicates");
    }
  }
  InsertItem(index, s, nullptr);
  return index;
}

void TStringList::Insert(int index, const std::string& s) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted string list");
  if (index < 0 || index > Count()) StringListIndexError(index);
  InsertItem(index, s, nullptr);
}

void TStringList::InsertItem(int index, const std::string& s, TObject* object) {
  Changing();
  items_.insert(items_.begin() + index, TItem{s, object});
  Changed();
}

void TStringList::Delete(int index) {
  Check(index);
  Changing();
  items_.erase(items_.begin() + index);
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  items_.clear();
  Changed();
}

void TStringList::Exchange(int index1, int index2) {
  Check(index1);
  Check(index2);
  Changing();
  std::swap(items_[index1], items_[index2]);
  Changed();
}

int TStringList::CompareStrings(const std::string& a, const std::string& b) const {
  return case_sensitive_ ? CompareStr(a, b) : CompareText(a, b);
}

// Lower-bound search: on an equal or greater item it keeps moving left. With dupAccept the result
// is the first equal line. Otherwise it stops at the first match it hits: in [a,b,c], "b" gives 1
// and true, "bb" gives 2 and false. The list must be sorted by CompareStrings.
bool TStringList::Find(const std::string& s, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = CompareStrings(items_[mid].text, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (duplicates_ != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

int TStringList::IndexOf(const std::string& s) const {
  // An unsorted list is searched line by line; a sorted one by binary search.
  if (!sorted_) return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

void TStringList::Sort() {
  CustomSort([](TStringList& list, int a, int b) {
    return list.CompareStrings(list.items_[a].text, list.items_[b].text);
  });
}

void TStringList::CustomSort(const std::function<int(TStringList& list, int a, int b)>& compare) {
  // Lists shorter than two lines are left alone and raise no events.
  if (items_.size() < 2) return;
  Changing();
  // Sort an index permutation so the comparer can look at the list as it stands.
  std::vector<int> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<TItem> sorted;
  sorted.reserve(items_.size());
  // Each item is moved out once, following the sorted permutation.
  for (int i : order) sorted.push_back(std::move(items_[i]));
  items_ = std::move(sorted);
  Changed();
}

void TStringList::SetSorted(bool value) {
  if (sorted_ == value) return;
  // Sorting happens before the flag is set; turning sorting off keeps the current order.
  // Duplicates already present are kept.
  if (value) Sort();
  sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (case_sensitive_ == value) return;
  case_sensitive_ = value;
  // The order depends on the comparison, so a sorted list is re-sorted with the new rule.
  if (sorted_) Sort();
}

void TStringList::SetLines(std::vector<std::string> lines) {
  // One sort for the whole batch instead of a sorted insert per line; a
  // refused batch leaves the list as it was.
  std::vector<TItem> items;
  items.reserve(lines.size());
  // Objects are not carried over; every line starts with a null object.
  for (auto& line : lines) items.push_back(TItem{std::move(line), nullptr});
  if (sorted_) {
    // Added one by one, an accepted duplicate goes before its equals, an
    // ignored one leaves the first in place; the batch keeps both orders.
    if (duplicates_ == dupAccept) std::reverse(items.begin(), items.end());
    auto less = [this](const TItem& a, const TItem& b) { return CompareStrings(a.text, b.text) < 0; };
    std::stable_sort(items.begin(), items.end(), less);
    if (duplicates_ != dupAccept) {
      auto same = [this](const TItem& a, const TItem& b) { return CompareStrings(a.text, b.text) == 0; };
      if (duplicates_ == dupError && std::adjacent_find(items.begin(), items.end(), same) != items.end())
        throw EStringListError("String list does not allow duplicates");
      // After the stable sort the first of each run of equal lines is kept, as Add would keep it.
      items.erase(std::unique(items.begin(), items.end(), same), items.end());
    }
  }
  // Reached only after any duplicate error, so a rejected batch raises no events.
  Changing();
  items_ = std::move(items);
  Changed();
}

void TStringList::SetUpdateState(bool updating) {
  // At the outermost BeginUpdate/EndUpdate this gives exactly one OnChanging and one OnChange,
  // while the calls made inside the update stay silent.
  if (updating)
    Changing();
  else
    Changed();
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

// TBits

bool TBits::Bits(int index) const {
  // Reading never grows the array; index Size is already out of range.
  if (index < 0 || index >= Size()) throw EBitsError("Bits index out of range");
  return bits_[index];
}

void TBits::SetBits(int index, bool value) {
  if (index < 0) throw EBitsError("Bits index out of range");
  // Writing past the end grows the array to index + 1 bits, with the new bits clear.
  if (index >= Size()) bits_.resize(static_cast<size_t>(index) + 1, false);
  bits_[index] = value;
}

void TBits::SetSize(int size) {
  if (size < 0) throw EBitsError("Bits index out of range");
  // Shrinking drops the high bits; growing adds clear bits.
  bits_.resize(size, false);
}

int TBits::OpenBit() const {
  for (int i = 0; i < Size(); ++i)
    if (!bits_[i]) return i;
  // Also 0 for an empty array, so the result is always a usable index to write.
  return Size();
}

}  // namespace vcl
