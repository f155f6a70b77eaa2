/*
 * Keeps an ordered list of heap items of one class and owns them. Insert builds each item through
 * the item class's Create and links it back to the collection, and deleting an item, directly or
 * through Delete or Clear, makes its destructor unlink it through RemoveItem. Insertions, removals
 * and item changes all go through Changed, which reaches the virtual Update and OnUpdate only
 * while update_count_ is zero. BeginUpdate and EndUpdate nest, and the last EndUpdate reports one
 * list-wide change.
 */
#include "platform/vcl/Collections.h"

#include <algorithm>

#include "platform/vcl/TypInfo.h"

namespace vcl {

VCL_IMPLEMENT_CLASS(TCollectionItem)
VCL_IMPLEMENT_CLASS(TCollection)

TCollectionItem::~TCollectionItem() {
  // Unlinking here is what lets Delete and Clear free an item with a plain delete without leaving
  // a dangling pointer in items_.
  if (collection_) collection_->RemoveItem(this);
}

void TCollectionItem::Changed() {
  if (collection_) collection_->Changed(this);
}

TCollection::TCollection(TClass item_class) : item_class_(item_class) {
  if (!item_class_ || !item_class_->InheritsFrom(TCollectionItem::StaticClass()))
    throw EInvalidOperation("Collection item class must descend from TCollectionItem");
}

TCollection::~TCollection() {
  // Setting the count to one, rather than adding to it, means it cannot fall back to zero: Clear's
  // BeginUpdate and EndUpdate move it from 1 to 2 and back to 1.
  update_count_ = 1;  // no change events while going away
  Clear();
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  return items_[index];
}

TCollectionItem* TCollection::Add() { return Insert(Count()); }

TCollectionItem* TCollection::Insert(int index) {
  if (index < 0 || index > Count()) throw EListError("List index out of bounds (" + IntToStr(index) + ")");
  TObject* object = item_class_->Create(nullptr);
  auto* item = dynamic_cast<TCollectionItem*>(object);
  if (!item) {
    delete object;
    throw EInvalidOperation("Collection item class must descend from TCollectionItem");
  }
  InsertItem(item, index);
  return item;
}

void TCollection::Delete(int index) { delete Items(index); }

void TCollection::Clear() {
  if (items_.empty()) return;
  // Batched so that the deletions report one change. Each delete of the back item shrinks items_
  // through RemoveItem, and that is what ends the loop.
  BeginUpdate();
  while (!items_.empty()) delete items_.back();
  EndUpdate();
}

void TCollection::BeginUpdate() { ++update_count_; }

void TCollection::EndUpdate() {
  if (update_count_ > 0 && --update_count_ == 0) Changed(nullptr);
}

void TCollection::InsertItem(TCollectionItem* item, int index) {
  items_.insert(items_.begin() + index, item);
  item->collection_ = this;
  Changed(nullptr);
}

void TCollection::RemoveItem(TCollectionItem* item) {
  auto it = std::find(items_.rbegin(), items_.rend(), item);
  if (it != items_.rend()) items_.erase(std::next(it).base());
  item->collection_ = nullptr;
  Changed(nullptr);
}

void TCollection::Changed(TCollectionItem* item) {
  if (update_count_ == 0) Update(item);
}

void TCollection::Update(TCollectionItem* item) {
  if (OnUpdate) OnUpdate(this, item);
}

void TCollection::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TCollection*>(source)) {
    if (other == this) return;
    BeginUpdate();
    try {
      Clear();
      for (int i = 0; i < other->Count(); ++i) Add()->Assign(other->Items(i));
    } catch (...) {
      // Balances BeginUpdate when Clear or an item's Assign throws, then rethrows.
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

}  // namespace vcl
