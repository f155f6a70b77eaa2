/*
 * Implements identifier maps, the lazily built class tables, and access to published properties by
 * name. TIdentMap does case-insensitive linear lookups. A colour property checks its own map
 * first, then the maps registered at run time, which are shared under a mutex. A TClassEntry
 * builds its tables once, on first use, by merging its parent's property list with its own
 * entries. Each Get/Set function finds the TPropInfo through the instance's class, checks its kind
 * and calls the stored accessor, converting ordinals to identifiers or set text and back where
 * needed.
 */
#include "platform/vcl/TypInfo.h"

#include <algorithm>
#include <mutex>

#include "platform/vcl/Colors.h"

namespace vcl {

// Each identifier is copied into an owned string, and the given order is kept, so IntToIdent
// returns the first identifier listed for a value.
TIdentMap::TIdentMap(std::initializer_list<std::pair<int64_t, const char*>> entries) {
  for (const auto& [value, ident] : entries) entries_.emplace_back(value, ident);
}

// Linear scan with case ignored. If an identifier is listed twice, the first entry wins. `value`
// is left untouched when nothing matches.
bool TIdentMap::IdentToInt(std::string_view ident, int64_t& value) const {
  for (const auto& [v, name] : entries_)
    if (SameText(name, ident)) {
      value = v;
      return true;
    }
  return false;
}

// Returns the first identifier listed for `value`; `ident` is left untouched when none matches.
bool TIdentMap::IntToIdent(int64_t value, std::string& ident) const {
  for (const auto& [v, name] : entries_)
    if (v == value) {
      ident = name;
      return true;
    }
  return false;
}

namespace published {
namespace {
// Registered at start-up, read by every colour property afterwards; never
// destroyed, so a late reader at shut-down finds it.
struct ExtraColorMaps {
  std::mutex mutex;
  std::vector<const TIdentMap*> maps;
};
ExtraColorMaps& ExtraColors() {
  // A function-local static, so it is initialised exactly once, even when the first calls come
  // from several threads.
  static auto* extra = new ExtraColorMaps;
  return *extra;
}
}  // namespace

void RegisterColorIdents(const TIdentMap& map) {
  auto& extra = ExtraColors();
  std::lock_guard lock(extra.mutex);
  // Duplicates are detected by address, so two distinct maps with equal contents both count.
  // Registration order sets lookup precedence.
  if (std::find(extra.maps.begin(), extra.maps.end(), &map) == extra.maps.end()) extra.maps.push_back(&map);
}

// Maps are searched in registration order, and the first map that knows the identifier supplies
// the value. The lock is held for the whole scan.
bool ExtraColorIdentToInt(std::string_view ident, int64_t& value) {
  auto& extra = ExtraColors();
  std::lock_guard lock(extra.mutex);
  for (const TIdentMap* map : extra.maps)
    if (map->IdentToInt(ident, value)) return true;
  return false;
}

bool ExtraColorIntToIdent(int64_t value, std::string& ident) {
  auto& extra = ExtraColors();
  std::lock_guard lock(extra.mutex);
  for (const TIdentMap* map : extra.maps)
    if (map->IntToIdent(value, ident)) return true;
  return false;
}

const TIdentMap& ColorIdents() {
  static const TIdentMap map{
      {clBlack, "clBlack"},
      {clMaroon, "clMaroon"},
      {clGreen, "clGreen"},
      {clOlive, "clOlive"},
      {clNavy, "clNavy"},
      {clPurple, "clPurple"},
      {clTeal, "clTeal"},
      {clGray, "clGray"},
      {clSilver, "clSilver"},
      {clRed, "clRed"},
      {clLime, "clLime"},
      {clYellow, "clYellow"},
      {clBlue, "clBlue"},
      {clFuchsia, "clFuchsia"},
      {clAqua, "clAqua"},
      {clWhite, "clWhite"},
      {clLtGray, "clLtGray"},
      {clDkGray, "clDkGray"},
      {clMoneyGreen, "clMoneyGreen"},
      {clSkyBlue, "clSkyBlue"},
      {clCream, "clCream"},
      {clMedGray, "clMedGray"},
      {clNone, "clNone"},
      {clDefault, "clDefault"},
      {clScrollBar, "clScrollBar"},
      {clBackground, "clBackground"},
      {clActiveCaption, "clActiveCaption"},
      {clInactiveCaption, "clInactiveCaption"},
      {clMenu, "clMenu"},
      {clWindow, "clWindow"},
      {clWindowFrame, "clWindowFrame"},
      {clMenuText, "clMenuText"},
      {clWindowText, "clWindowText"},
      {clCaptionText, "clCaptionText"},
      {clActiveBorder, "clActiveBorder"},
      {clInactiveBorder, "clInactiveBorder"},
      {clAppWorkSpace, "clAppWorkSpace"},
      {clHighlight, "clHighlight"},
      {clHighlightText, "clHighlightText"},
      {clBtnFace, "clBtnFace"},
      {clBtnShadow, "clBtnShadow"},
      {clGrayText, "clGrayText"},
      {clBtnText, "clBtnText"},
      {clInactiveCaptionText, "clInactiveCaptionText"},
      {clBtnHighlight, "clBtnHighlight"},
      {cl3DDkShadow, "cl3DDkShadow"},
      {cl3DLight, "cl3DLight"},
      {clInfoText, "clInfoText"},
      {clInfoBk, "clInfoBk"},
  };
  return map;
}
}  // namespace published

// TClassEntry

bool TClassEntry::InheritsFrom(TClass cls) const {
  // The walk starts at this class itself, so a class inherits from itself. A null `cls` never
  // matches, because the loop stops before `c` becomes null.
  for (TClass c = this; c; c = c->parent_)
    if (c == cls) return true;
  return false;
}

TObject* TClassEntry::Create(TComponent* owner) const {
  // ClassFactory leaves the factory null for abstract types and for types with neither an owner
  // nor a default constructor.
  if (!factory_) throw EInvalidOperation("Cannot create an instance of abstract class " + name_);
  return factory_(owner);
}

void TClassEntry::Build() const {
  // call_once runs the build only once, even with concurrent callers. If the builder throws, the
  // flag stays unset and the next call retries.
  std::call_once(built_, [this] {
    for (TTableEntry& entry : builder_()) {
      if (auto* p = std::get_if<TPropInfo>(&entry.item))
        own_props_.push_back(std::move(*p));
      else
        own_methods_.push_back(std::get<TMethodInfo>(std::move(entry.item)));
    }
    // Calls the parent's Properties(), so the parent is built first. The copied pointers point
    // into the parent's own_props_, which does not change after its build.
    if (parent_) all_props_ = parent_->Properties();
    // own_props_ is complete before any pointer to its elements is taken; appending to it later
    // could invalidate the pointers in all_props_.
    for (const TPropInfo& p : own_props_) {
      // Example: the parent has [Left, Top] and the child declares Top and Color; the merged list
      // is [Left, child's Top, Color].
      auto same = std::find_if(all_props_.begin(), all_props_.end(),
                               [&](const TPropInfo* q) { return SameText(q->name, p.name); });
      if (same != all_props_.end())
        *same = &p;  // republished: keeps the parent's position
      else
        all_props_.push_back(&p);
    }
  });
}

const std::vector<const TPropInfo*>& TClassEntry::Properties() const {
  Build();
  return all_props_;
}

// Searches the merged list, so a republished property yields the child's entry.
const TPropInfo* TClassEntry::FindProperty(std::string_view name) const {
  for (const TPropInfo* p : Properties())
    if (SameText(p->name, name)) return p;
  return nullptr;
}

const TMethodInfo* TClassEntry::FindMethod(std::string_view name) const {
  // Methods are not merged; each class is searched in turn from the most derived, so a child's
  // method hides a parent's method of the same name.
  for (TClass c = this; c; c = c->parent_) {
    c->Build();
    for (const TMethodInfo& m : c->own_methods_)
      if (SameText(m.name, name)) return &m;
  }
  return nullptr;
}

// Access by name

namespace {

// A null instance and an unknown name raise the same "does not exist" error.
const TPropInfo& Need(const TObject* instance, std::string_view name) {
  const TPropInfo* p = instance ? GetPropInfo(instance, name) : nullptr;
  if (!p) throw EPropertyError("Property " + std::string(name) + " does not exist");
  return *p;
}

bool IsOrdinal(TTypeKind kind) {
  return kind == tkInteger || kind == tkBoolean || kind == tkEnumeration || kind == tkSet || kind == tkColor;
}

[[noreturn]] void InvalidPropertyValue() { throw EPropertyError("Invalid property value"); }

[[noreturn]] void InvalidType(const TPropInfo& p) {
  throw EPropertyError("Invalid property type: " + p.name);
}

// The range comes from TPropInfo. Example: a uint8_t property has 0..255, so 256 throws; an
// enumeration with three identifiers has 0..2.
void CheckedSetOrd(const TPropInfo& p, TObject* instance, int64_t value) {
  if (value < p.min_ord || value > p.max_ord) throw EPropertyError("Invalid property value");
  p.set_ord(instance, value);
}

}  // namespace

const TPropInfo* GetPropInfo(TClass cls, std::string_view name) {
  return cls ? cls->FindProperty(name) : nullptr;
}

const TPropInfo* GetPropInfo(const TObject* instance, std::string_view name) {
  return instance ? instance->ClassType()->FindProperty(name) : nullptr;
}

bool IsPublishedProp(const TObject* instance, std::string_view name) {
  return GetPropInfo(instance, name) != nullptr;
}

bool IsPublishedProp(TClass cls, std::string_view name) { return GetPropInfo(cls, name) != nullptr; }

std::vector<const TPropInfo*> GetPropList(const TObject* instance) {
  return instance ? instance->ClassType()->Properties() : std::vector<const TPropInfo*>{};
}

int64_t GetOrdProp(const TObject* instance, std::string_view name) {
  const TPropInfo& p = Need(instance, name);
  // Accepts colours and sets too, since IsOrdinal counts them as ordinals.
  if (!IsOrdinal(p.kind)) InvalidType(p);
  return p.get_ord(instance);
}

void SetOrdProp(TObject* instance, std::string_view name, int64_t value) {
  const TPropInfo& p = Need(instance, name);
  if (!IsOrdinal(p.kind)) InvalidType(p);
  CheckedSetOrd(p, instance, value);
}

std::string GetStrProp(const TObject* instance, std::string_view name) {
  const TPropInfo& p = Need(instance, name);
  if (p.kind != tkString) InvalidType(p);
  return p.get_str(instance);
}

void SetStrProp(TObject* instance, std::string_view name, const std::string& value) {
  const TPropInfo& p = Need(instance, name);
  if (p.kind != tkString) InvalidType(p);
  p.set_str(instance, value);
}

TObject* GetObjectProp(const TObject* instance, std::string_view name, TClass min_class) {
  const TPropInfo& p = Need(instance, name);
  if (p.kind != tkComponent && p.kind != tkClass) InvalidType(p);
  TObject* o = p.get_obj(instance);
  // A mismatch returns nullptr rather than throwing; a null `min_class` skips the check.
  if (o && min_class && !o->InheritsFrom(min_class)) return nullptr;
  return o;
}

void SetObjectProp(TObject* instance, std::string_view name, TObject* value) {
  const TPropInfo& p = Need(instance, name);
  // A property with no writer, such as a read-only ObjProp, is reported as an invalid type.
  if ((p.kind != tkComponent && p.kind != tkClass) || !p.set_obj) InvalidType(p);
  // nullptr always passes the class check, so it can clear a link.
  if (value && p.ObjectClass() && !value->InheritsFrom(p.ObjectClass())) InvalidPropertyValue();
  p.set_obj(instance, value);
}

bool OrdToIdent(const TPropInfo& p, int64_t value, std::string& ident) {
  switch (p.kind) {
    case tkBoolean:
      // Any non-zero value reads as True.
      ident = value ? "True" : "False";
      return true;
    case tkEnumeration:
      // The range check comes before indexing, so an out-of-range value gives false instead of an
      // invalid index.
      if (value < 0 || value >= static_cast<int64_t>(p.idents.size())) return false;
      ident = p.idents[value];
      return true;
    case tkInteger:
      return p.ident_map && p.ident_map->IntToIdent(value, ident);
    case tkColor:
      // The property's own map is tried first; registered extra maps are consulted only when it
      // has no name for the value.
      return (p.ident_map && p.ident_map->IntToIdent(value, ident)) ||
             published::ExtraColorIntToIdent(value, ident);
    default:
      return false;
  }
}

bool IdentToOrd(const TPropInfo& p, std::string_view ident, int64_t& value) {
  switch (p.kind) {
    case tkBoolean:
      // The comma operator assigns `value` and then returns true.
      if (SameText(ident, "True")) return value = 1, true;
      if (SameText(ident, "False")) return value = 0, true;
      return false;
    case tkEnumeration:
      for (size_t i = 0; i < p.idents.size(); ++i)
        if (SameText(p.idents[i], ident)) return value = static_cast<int64_t>(i), true;
      return false;
    case tkInteger:
      return p.ident_map && p.ident_map->IdentToInt(ident, value);
    case tkColor:
      return (p.ident_map && p.ident_map->IdentToInt(ident, value)) ||
             published::ExtraColorIdentToInt(ident, value);
    default:
      return false;
  }
}

std::string SetToString(const TPropInfo& p, int64_t bits, bool brackets) {
  std::string out;
  // Only the first 64 identifiers can map to bits. Example: bits 0b101 with idents {a,b,c} gives
  // "a,c".
  for (size_t i = 0; i < p.idents.size() && i < 64; ++i)
    if (static_cast<uint64_t>(bits) & (uint64_t{1} << i)) {
      if (!out.empty()) out += ',';
      out += p.idents[i];
    }
  return brackets ? "[" + out + "]" : out;
}

int64_t StringToSet(const TPropInfo& p, std::string_view text) {
  // "[]" and "" both give 0. Text that opens with '[' but does not end with ']' is rejected.
  std::string s = Trim(text);
  if (!s.empty() && s.front() == '[') {
    if (s.back() != ']') InvalidPropertyValue();
    s = s.substr(1, s.size() - 2);
  }
  uint64_t bits = 0;
  size_t start = 0;
  // An empty segment is accepted only when it is the last one. "a," yields {a}, while ",a" or
  // "a,,b" throws.
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    std::string ident = Trim(
        std::string_view(s).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!ident.empty()) {
      size_t i = 0;
      while (i < p.idents.size() && !SameText(p.idents[i], ident)) ++i;
      // An identifier at position 64 or later cannot fit in the mask, so it is rejected like an
      // unknown one.
      if (i == p.idents.size() || i >= 64) throw EPropertyError("Invalid property element: " + ident);
      bits |= uint64_t{1} << i;
    } else if (comma != std::string::npos) {
      InvalidPropertyValue();
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return static_cast<int64_t>(bits);
}

std::string GetEnumProp(const TObject* instance, std::string_view name) {
  const TPropInfo& p = Need(instance, name);
  if (p.kind != tkEnumeration && p.kind != tkBoolean) InvalidType(p);
  std::string ident;
  // When the value has no identifier, for example an enumeration value past the list, the number
  // is returned as text.
  if (!OrdToIdent(p, p.get_ord(instance), ident)) return IntToStr(p.get_ord(instance));
  return ident;
}

void SetEnumProp(TObject* instance, std::string_view name, std::string_view ident) {
  const TPropInfo& p = Need(instance, name);
  if (p.kind != tkEnumeration && p.kind != tkBoolean) InvalidType(p);
  int64_t v;
  // Only identifiers are accepted here, not numbers. Indices from IdentToOrd lie within the
  // enumeration's range, so no range check follows.
  if (!IdentToOrd(p, ident, v)) throw EPropertyError("Invalid property element: " + std::string(ident));
  p.set_ord(instance, v);
}

std::string GetSetProp(const TObject* instance, std::string_view name, bool brackets) {
  const TPropInfo& p = Need(instance, name);
  if (p.kind != tkSet) InvalidType(p);
  return SetToString(p, p.get_ord(instance), brackets);
}

void SetSetProp(TObject* instance, std::string_view name, std::string_view text) {
  const TPropInfo& p = Need(instance, name);
  if (p.kind != tkSet) InvalidType(p);
  // CheckedSetOrd rejects masks above max_ord, which is the union of all declared bits.
  CheckedSetOrd(p, instance, StringToSet(p, text));
}

std::string GetMethodProp(const TObject* instance, std::string_view name) {
  const TPropInfo& p = Need(instance, name);
  if (p.kind != tkMethod) InvalidType(p);
  return p.get_handler(instance);
}

void SetMethodProp(TObject* instance, std::string_view name, TObject* root, std::string_view handler) {
  const TPropInfo& p = Need(instance, name);
  if (p.kind != tkMethod) InvalidType(p);
  // An empty name or "nil", in any case, clears the event.
  if (handler.empty() || SameText(handler, "nil")) {
    p.set_handler(instance, std::any());
    return;
  }
  // The handler is looked up on `root`'s class, not on `instance`'s, so a control's event binds to
  // a method of its root object.
  const TMethodInfo* m = root ? root->ClassType()->FindMethod(handler) : nullptr;
  if (!m)
    throw EMethodNotFound("Method " + std::string(handler) + " not found in " +
                          (root ? root->ClassName() : std::string("nil")));
  // Signatures must be the exact same type; a convertible signature is not enough.
  if (m->signature != p.signature)
    throw EPropertyError("Method " + m->name + " does not match the event " + p.name);
  // bind wraps the call in a TMethodRef, which lets GetMethodProp read the handler's name back.
  p.set_handler(instance, m->bind(root));
}

std::string GetPropValue(const TObject* instance, std::string_view name) {
  const TPropInfo& p = Need(instance, name);
  switch (p.kind) {
    case tkInteger:
    case tkColor:
    case tkBoolean:
    case tkEnumeration: {
      int64_t v = p.get_ord(instance);
      std::string ident;
      if (OrdToIdent(p, v, ident)) return ident;
      return IntToStr(v);
    }
    case tkSet:
      return SetToString(p, p.get_ord(instance), true);
    case tkFloat:
      return FloatToStr(p.get_float(instance));
    case tkString:
      return p.get_str(instance);
    case tkMethod:
      return p.get_handler(instance);
    // A component link is written as the target's Name. A null link, or a target that is not a
    // TComponent, gives an empty string.
    case tkComponent: {
      TObject* o = p.get_obj(instance);
      auto* c = dynamic_cast<TComponent*>(o);
      return c ? c->Name() : std::string();
    }
    default:
      // tkClass and tkBinary have no text form and raise EPropertyError.
      InvalidType(p);
  }
}

void SetPropValue(TObject* instance, std::string_view name, const std::string& value) {
  const TPropInfo& p = Need(instance, name);
  switch (p.kind) {
    case tkInteger:
    case tkColor:
    case tkBoolean:
    case tkEnumeration: {
      int64_t v;
      // Identifiers are tried before numbers, so "clRed" and "255" both work for a colour. Both
      // attempts use trimmed text.
      if (!IdentToOrd(p, Trim(value), v) && !TryStrToInt64(Trim(value), v)) InvalidPropertyValue();
      CheckedSetOrd(p, instance, v);
      return;
    }
    case tkSet:
      // Trimming and bracket handling happen inside StringToSet.
      CheckedSetOrd(p, instance, StringToSet(p, value));
      return;
    case tkFloat:
      p.set_float(instance, StrToFloat(value));
      return;
    case tkString:
      p.set_str(instance, value);
      return;
    default:
      // Events, component links, nested objects and binary data cannot be set from text here.
      InvalidType(p);
  }
}

}  // namespace vcl
