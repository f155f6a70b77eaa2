/*
 * Keeps one registry of item classes and their read and write procedures, keyed by class name
 * without regard to case and built on first use.
 */
#include "files/MMObjLst.h"

#include <map>

#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"

namespace files {

namespace {

struct LessText {
  bool operator()(const std::string& a, const std::string& b) const { return vcl::CompareText(a, b) < 0; }
};

std::map<std::string, TItemClassRec, LessText>& ItemClasses() {
  static std::map<std::string, TItemClassRec, LessText> registry;
  return registry;
}

}  // namespace

void RegisterItemClass(TItemReadProc read_proc, TItemWriteProc write_proc, vcl::TClass item_class) {
  if (item_class == nullptr) return;
  // emplace keeps the first entry for a name, so a later class with the same name, in any case, is
  // ignored.
  ItemClasses().emplace(item_class->ClassName(), TItemClassRec{item_class, read_proc, write_proc});
}

const TItemClassRec* FindItemClass(const std::string& class_name) {
  auto it = ItemClasses().find(class_name);
  return it == ItemClasses().end() ? nullptr : &it->second;
}

int ItemClassCount() { return static_cast<int>(ItemClasses().size()); }

void ClearItemClasses() { ItemClasses().clear(); }

}  // namespace files
