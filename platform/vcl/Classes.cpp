/*
 * Implements the object model: class names and ancestry through class entries, assignment between
 * persistent objects, component ownership, free notification and a class registry that ignores
 * letter case. An owner keeps components_ in insertion order and names_ keyed by lower-case name;
 * Insert, Remove and ChangeName update these together so they stay in step. Destruction runs in a
 * fixed order: mark the component as destroying, tell linked components, free owned components
 * last to first, then leave the owner.
 */
#include "platform/vcl/Classes.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/vcl/TypInfo.h"

namespace vcl {

TClass TObject::StaticClass() {
  // The root entry: no parent, no factory and an empty property table, built once as a
  // function-local static.
  static const TClassEntry entry("TObject", nullptr, nullptr, [] { return std::vector<TTableEntry>{}; });
  return &entry;
}

const std::string& TObject::ClassName() const { return ClassType()->ClassName(); }

bool TObject::InheritsFrom(TClass cls) const { return ClassType()->InheritsFrom(cls); }

// TPersistent

VCL_IMPLEMENT_CLASS(TPersistent)

void TPersistent::Assign(const TPersistent* source) {
  // Assign asks the source to copy itself into this object. Because the base AssignTo refuses, a
  // pair works only when one side overrides Assign or AssignTo; a null source raises with the name
  // "nil".
  if (source)
    source->AssignTo(this);
  else
    AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
  std::string source_name = source ? source->ClassName() : "nil";
  throw EConvertError("Cannot assign a " + source_name + " to a " + ClassName());
}

void TPersistent::DefineProperties(TFiler&) {}

// TComponent

VCL_IMPLEMENT_CLASS(TComponent, StrProp("Name", &TComponent::Name, &TComponent::SetName).Stored(false),
                    IntProp("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0))

TComponent::TComponent(TComponent* owner) {
  // Runs before any derived constructor has run, so the owner's Notification(opInsert) sees a
  // component whose derived part is not yet built.
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  RemoveFreeNotifications();
  DestroyComponents();
  // Leaving the owner comes last, after the component's own children are gone.
  if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return components_[index];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  auto it = names_.find(LowerCase(name));
  return it == names_.end() ? nullptr : it->second;
}

void TComponent::InsertComponent(TComponent* component) {
  // Null, or a component this owner already holds, is ignored. The name is checked before the old
  // owner is left, so a clash throws while the component still has its old owner.
  if (!component || component->owner_ == this) return;
  ValidateRename(component, std::string(), component->name_);
  if (component->owner_) component->owner_->RemoveComponent(component);
  Insert(component);
  if (state_.Contains(csDesigning)) component->SetDesigning(true);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  if (!component || component->owner_ != this) return;
  // The component is still in the list here, so every owned component, the leaving one included,
  // hears opRemove.
  Notification(component, opRemove);
  Remove(component);
}

void TComponent::Insert(TComponent* component) {
  components_.push_back(component);
  component->owner_ = this;
  if (!component->name_.empty()) names_[LowerCase(component->name_)] = component;
}

void TComponent::Remove(TComponent* component) {
  // Components usually leave from the end (destruction), so search backwards.
  auto it = std::find(components_.rbegin(), components_.rend(), component);
  // std::next(it).base() turns the reverse iterator into a forward one at the same element.
  if (it != components_.rend()) components_.erase(std::next(it).base());
  if (!component->name_.empty()) {
    auto n = names_.find(LowerCase(component->name_));
    // The entry is erased only if it points to this component, so a name held by another component
    // stays.
    if (n != names_.end() && n->second == component) names_.erase(n);
  }
  component->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    // Last first, which is the reverse of insertion; Destroying marks the component before its
    // siblings are told.
    TComponent* component = components_.back();
    component->Destroying();
    // Tell the remaining ones, so no sibling keeps a link to a freed component.
    RemoveComponent(component);
    delete component;
  }
}

void TComponent::ValidateRename(TComponent* component, const std::string&, const std::string& next) {
  // Unnamed components never clash.
  if (!component || next.empty()) return;
  TComponent* existing = FindComponent(next);
  // A child named like its owner would make references by that name ambiguous.
  if ((existing && existing != component) || (component != this && SameText(next, name_)))
    throw EComponentError("A component named " + next + " already exists");
}

void TComponent::SetName(const std::string& name) {
  if (name_ == name) return;
  if (!name.empty() && !IsValidIdent(name))
    throw EComponentError("'" + name + "' is not a valid component name");
  // The owner checks the new name against the siblings; the second check stops a component from
  // taking the name of one of its own children.
  if (owner_) owner_->ValidateRename(this, name_, name);
  ValidateRename(this, name_, name);
  // Reached only when both checks pass, so a rejected name leaves everything unchanged.
  ChangeName(name);
}

void TComponent::ChangeName(const std::string& name) {
  if (owner_) {
    if (!name_.empty()) {
      auto n = owner_->names_.find(LowerCase(name_));
      if (n != owner_->names_.end() && n->second == this) owner_->names_.erase(n);
    }
    if (!name.empty()) owner_->names_[LowerCase(name)] = this;
  }
  name_ = name;
}

void TComponent::SetTag(int tag) { tag_ = tag; }

void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  // Components of the same owner hear of each other through the owner.
  if (!owner_ || component->owner_ != owner_) {
    if (std::find(free_notifies_.begin(), free_notifies_.end(), component) == free_notifies_.end()) {
      free_notifies_.push_back(component);
      // Records the reverse link. The recursion stops after one round because this side then finds
      // the component already listed.
      component->FreeNotification(this);
    }
  }
  state_.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  auto it = std::find(free_notifies_.begin(), free_notifies_.end(), component);
  if (it == free_notifies_.end()) return;
  free_notifies_.erase(it);
  // Removes the reverse link; that call returns at once because this component is already gone
  // from its own list.
  component->RemoveFreeNotification(this);
}

void TComponent::RemoveFreeNotifications() {
  while (!free_notifies_.empty()) {
    TComponent* listener = free_notifies_.back();
    // Popped before calling out, so the loop ends even when a listener's Notification changes
    // lists.
    free_notifies_.pop_back();
    // Unlink first: an override of Notification need not call the inherited one.
    auto& theirs = listener->free_notifies_;
    // Removing this component from the listener's list first means that the listener's
    // RemoveFreeNotification finds nothing and does not call back into a component being
    // destroyed.
    theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
    listener->Notification(this, opRemove);
  }
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // Drops the link, so no pointer to the departing component is kept.
  if (operation == opRemove && component) RemoveFreeNotification(component);
  for (size_t i = components_.size(); i > 0; --i) {
    // A handler may free components; stay inside the list.
    if (i - 1 < components_.size()) components_[i - 1]->Notification(component, operation);
  }
}

void TComponent::Destroying() {
  // The flag stops repeated marking; the mark spreads down the whole ownership tree.
  if (state_.Contains(csDestroying)) return;
  state_.Include(csDestroying);
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::SetDesigning(bool value, bool set_children) {
  if (value)
    state_.Include(csDesigning);
  else
    state_.Exclude(csDesigning);
  if (set_children)
    for (TComponent* c : components_) c->SetDesigning(value, true);
}

void TComponent::SetParentComponent(TComponent*) {}

void TComponent::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  // Answers only for itself as root. Components that have a parent are left out here, because
  // their parent lists them.
  if (root != this) return;
  for (size_t i = 0; i < components_.size(); ++i)
    if (!components_[i]->HasParent()) proc(components_[i]);
}

void TComponent::Loaded() { state_.Exclude(csLoading); }

// Class registry

namespace {
std::mutex& RegistryLock() {
  // Function-local statics are initialised on first use, so registration works even when called
  // from other static initialisers.
  static std::mutex lock;
  return lock;
}
std::map<std::string, TClass>& Registry() {
  static std::map<std::string, TClass> classes;
  return classes;
}
}  // namespace

void RegisterClass(TClass cls) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  std::string key = LowerCase(cls->ClassName());
  auto it = Registry().find(key);
  if (it != Registry().end()) {
    // Registering the same class again does nothing; a different class under the same name, in any
    // letter case, raises EFilerError.
    if (it->second == cls) return;
    throw EFilerError("A class named " + cls->ClassName() + " already exists");
  }
  Registry()[key] = cls;
}

void RegisterClasses(std::initializer_list<TClass> classes) {
  for (TClass cls : classes) RegisterClass(cls);
}

TClass GetClass(std::string_view name) {
  std::lock_guard<std::mutex> guard(RegistryLock());
  auto it = Registry().find(LowerCase(name));
  return it == Registry().end() ? nullptr : it->second;
}

TClass FindClass(std::string_view name) {
  // Throws instead of returning nullptr for an unknown name.
  TClass cls = GetClass(name);
  if (!cls) throw EClassNotFound("Class " + std::string(name) + " not found");
  return cls;
}

}  // namespace vcl
