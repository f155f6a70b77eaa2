#pragma once
// Compares what a class publishes (its property table) with a list written
// as data, one line per property:
//
//   "Kind enum = gkHorizontalBar", "Font object", "OnClick event"
//
// The kinds are int, bool, float, string, enum, set, color, ref, object,
// binary and event. A value after "=" is the stored default the table gives;
// where the table keeps none (floats, strings, properties always written),
// it is the value a freshly made object holds. A line without a value checks
// the name and kind alone (for values that follow others, such as a size
// taken from the content). Every difference is reported, both ways, so one
// run shows all that a class lacks or has too much.
//
// Also here: the groups of lines many classes share, the test that every
// class of a table publishes its list, and the test that values survive a
// form written and read again.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/FormWriter.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"

namespace published_table {

using Lines = std::vector<std::string>;

struct ClassList {
  std::string class_name;
  Lines props;
  // For classes forms never name (objects a control owns): where the class is.
  vcl::TClass (*static_class)() = nullptr;
};

// Lists joined, so groups shared by many classes are written once.
inline Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What every component and every placed control publishes from the class library.
inline const Lines kComponent = {"Name string = ''", "Tag int = 0"};
inline const Lines kPlaced = {"Left int = 0", "Top int = 0", "Cursor int = crDefault", "Hint string = ''"};

// Groups that many controls publish alike.
inline const Lines kShowing = {"Enabled bool = True", "Visible bool = True", "ParentShowHint bool = True",
                               "ShowHint bool = False"};
inline const Lines kMouseEvents = {"OnClick event", "OnDblClick event", "OnMouseDown event",
                                   "OnMouseMove event", "OnMouseUp event"};
inline const Lines kDragEvents = {"OnDragDrop event", "OnDragOver event", "OnEndDrag event",
                                  "OnStartDrag event"};

inline const char* KindName(vcl::TTypeKind kind) {
  switch (kind) {
    case vcl::tkInteger:
      return "int";
    case vcl::tkBoolean:
      return "bool";
    case vcl::tkFloat:
      return "float";
    case vcl::tkString:
      return "string";
    case vcl::tkEnumeration:
      return "enum";
    case vcl::tkSet:
      return "set";
    case vcl::tkColor:
      return "color";
    case vcl::tkComponent:
      return "ref";
    case vcl::tkClass:
      return "object";
    case vcl::tkBinary:
      return "binary";
    case vcl::tkMethod:
      return "event";
  }
  return "?";
}

inline std::string OrdText(const vcl::TPropInfo& p, int64_t value) {
  std::string ident;
  if (p.kind == vcl::tkSet) return vcl::SetToString(p, value, true);
  if (vcl::OrdToIdent(p, value, ident)) return ident;
  char buffer[32];
  if (p.kind == vcl::tkColor)
    std::snprintf(buffer, sizeof buffer, "$%08" PRIX64, static_cast<uint64_t>(value) & 0xFFFFFFFFu);
  else
    std::snprintf(buffer, sizeof buffer, "%" PRId64, value);
  return buffer;
}

inline std::string FloatText(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// The value part of a property's line: the stored default, else what `fresh` holds.
inline std::string ValueText(const vcl::TPropInfo& p, const vcl::TObject* fresh) {
  switch (p.kind) {
    case vcl::tkInteger:
    case vcl::tkBoolean:
    case vcl::tkEnumeration:
    case vcl::tkSet:
    case vcl::tkColor:
      if (p.default_ord) return OrdText(p, *p.default_ord);
      return fresh ? OrdText(p, p.get_ord(fresh)) : std::string();
    case vcl::tkFloat:
      return fresh ? FloatText(p.get_float(fresh)) : std::string();
    case vcl::tkString:
      return fresh ? "'" + p.get_str(fresh) + "'" : std::string();
    default:
      return {};
  }
}

struct Expected {
  std::string kind;
  std::string value;  // empty: not checked
};

inline Expected ParseLine(std::string_view line, std::string& name) {
  auto word = [&line]() {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    size_t end = line.find(' ');
    std::string w(line.substr(0, end));
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return w;
  };
  name = word();
  Expected e;
  e.kind = word();
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (!line.empty() && line.front() == '=') {
    line.remove_prefix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    e.value = std::string(line);
  }
  return e;
}

// All differences between `expected` and the class's table, one line each;
// empty when they agree. `owner` owns the fresh object for the duration.
inline std::vector<std::string> Differences(const ClassList& expected, vcl::TComponent* owner) {
  std::vector<std::string> out;
  vcl::TClass cls = expected.static_class ? expected.static_class() : vcl::GetClass(expected.class_name);
  if (!cls) return {expected.class_name + " is not a registered class"};
  if (cls->ClassName() != expected.class_name) return {expected.class_name + " is " + cls->ClassName()};
  vcl::TObject* fresh = cls->CanCreate() ? cls->Create(owner) : nullptr;
  struct Free {
    vcl::TObject* object;
    ~Free() { delete object; }
  } free{fresh};

  std::map<std::string, Expected> wanted;
  for (const std::string& line : expected.props) {
    std::string name;
    Expected e = ParseLine(line, name);
    if (!wanted.emplace(name, e).second) out.push_back(name + " is listed twice");
  }
  std::map<std::string, const vcl::TPropInfo*> have;
  for (const vcl::TPropInfo* p : cls->Properties()) have[p->name] = p;

  for (const auto& [name, e] : wanted) {
    auto it = have.find(name);
    if (it == have.end()) {
      out.push_back(name + " (" + e.kind + ") is not published");
      continue;
    }
    const vcl::TPropInfo& p = *it->second;
    if (e.kind != KindName(p.kind)) out.push_back(name + " is " + KindName(p.kind) + ", not " + e.kind);
    if (!e.value.empty()) {
      const std::string got = ValueText(p, fresh);
      if (got != e.value) out.push_back(name + " = " + got + ", not " + e.value);
    }
  }
  for (const auto& [name, p] : have) {
    auto listed = wanted.find(name);
    if (listed == wanted.end()) {
      out.push_back(name + " (" + KindName(p->kind) + ") is published but not listed");
      continue;
    }
    // A stored default the constructor does not give is lost on the way
    // through a form: a value equal to it is not written, and reading the
    // form leaves the constructor's value. Values listed without one follow
    // other properties (a size taken from the content) and are not checked.
    if (fresh && !listed->second.value.empty() && p->default_ord &&
        (p->kind == vcl::tkInteger || p->kind == vcl::tkBoolean || p->kind == vcl::tkEnumeration ||
         p->kind == vcl::tkSet || p->kind == vcl::tkColor)) {
      const int64_t now = p->get_ord(fresh);
      if (now != *p->default_ord)
        out.push_back(name + " has the stored default " + OrdText(*p, *p->default_ord) +
                      " but a new object holds " + OrdText(*p, now));
    }
  }
  return out;
}

// Every class of `classes` against its list; a failure names the class and
// all its differences.
inline void ExpectEveryClassPublishesItsList(const std::vector<ClassList>& classes) {
  vcl::TForm owner(nullptr);
  for (const ClassList& cls : classes) {
    std::string report;
    for (const std::string& line : Differences(cls, &owner)) report += "\n  " + line;
    EXPECT_TRUE(report.empty()) << cls.class_name << ":" << report;
  }
}

// One object of class `cls` holding `prop = value` in a form; `prop` may
// name a property of an object the control owns ("Constraints.MaxWidth").
struct ValueCase {
  const char* cls;
  const char* prop;
  const char* value;
};

// The value at `path` below `object`, as text.
inline std::string PathValue(const vcl::TObject* object, std::string_view path) {
  size_t dot;
  while (object && (dot = path.find('.')) != std::string_view::npos) {
    object = vcl::GetObjectProp(object, path.substr(0, dot));
    path.remove_prefix(dot + 1);
  }
  if (!object) return "(no object)";
  return vcl::GetPropValue(object, path);
}

// Each case's form reads in with the value, and the form written and read
// again holds it still.
inline void ExpectValuesSurviveAFormWrittenAndReadAgain(const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + "." + c.prop);
    const std::string text = std::string("object Main: TForm\n  object C1: ") + c.cls + "\n    " + c.prop +
                             " = " + c.value + "\n  end\nend\n";
    vcl::TForm form(nullptr);
    ASSERT_NO_THROW(vcl::ReadFormText(&form, text));
    ASSERT_NE(form.FindComponent("C1"), nullptr);
    EXPECT_EQ(PathValue(form.FindComponent("C1"), c.prop), c.value);

    vcl::TForm again(nullptr);
    ASSERT_NO_THROW(vcl::ReadFormText(&again, vcl::WriteFormText(&form)));
    EXPECT_EQ(PathValue(again.FindComponent("C1"), c.prop), c.value);
  }
}

}  // namespace published_table
