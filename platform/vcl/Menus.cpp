/*
 * Keeps trees of TMenuItem objects in step with platform menus and routes platform menu messages
 * back to the items. Each item takes a command from a process-wide pool when it is made and gives
 * it back when it is destroyed. Every setter ends in Changed, which rebuilds the item's own
 * platform menu and then each parent's up to the root, whose TMenu hears MenuChanged. TMenu finds
 * the item behind a WM_COMMAND, an opening submenu, a short-cut or an owner-draw request, and runs
 * its click, measuring or drawing. TMainMenu puts the root's handle on a window's bar; TPopupMenu
 * shows it with TrackPopupMenu through a utility window of its own.
 */
#include "platform/vcl/Menus.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

#include "platform/gdi/Colors.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Lists.h"
#include "platform/vcl/TypInfo.h"
#include "platform/vcl/UtilWindow.h"

namespace vcl {

namespace {

// Commands of live items, from 100 up. WM_COMMAND carries a command in 16
// bits, so freed commands are handed out again (the lowest first) rather than
// counting on past 65535, where a program that makes and frees items as it
// runs would get commands no click can reach.
class CommandPool {
 public:
  // Commands below kFirst, and 0 in particular, are never handed out; FindIn treats command 0 as
  // "no command".
  static constexpr plat::UINT kFirst = 100;
  static constexpr plat::UINT kLast = 0xFFFF;

  // Reuses the lowest freed command before counting on; for example, with 100 and 101 freed and
  // next_ at 250, the next two calls return 100 and 101, and the third returns 250.
  plat::UINT Take() {
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      const plat::UINT command = *free_.begin();
      free_.erase(free_.begin());
      return command;
    }
    // Every command in use: the item gets none and cannot be chosen.
    if (next_ > kLast) return 0;
    return next_++;
  }
  // Values outside the pool's range, such as the 0 given to an item when the pool ran out, are
  // ignored, so they never enter free_.
  void Give(plat::UINT command) {
    if (command < kFirst || command > kLast) return;
    std::lock_guard lock(mutex_);
    free_.insert(command);
  }

 private:
  std::mutex mutex_;
  // The next command never handed out; it passes kLast only once every command up to 0xFFFF has
  // been taken.
  plat::UINT next_ = kFirst;
  std::set<plat::UINT> free_;
};

CommandPool& Commands() {
  // The pool is allocated on first use and never deleted, so it stays usable while other statics
  // are being destroyed.
  static auto* pool = new CommandPool;
  return *pool;
}

struct KeyName {
  uint16_t key;
  const char* name;
};

constexpr KeyName kKeyNames[] = {
    {plat::VK_BACK, "BkSp"},     {plat::VK_TAB, "Tab"},        {plat::VK_RETURN, "Enter"},
    {plat::VK_ESCAPE, "Esc"},    {plat::VK_SPACE, "Space"},    {plat::VK_PRIOR, "PgUp"},
    {plat::VK_NEXT, "PgDn"},     {plat::VK_END, "End"},        {plat::VK_HOME, "Home"},
    {plat::VK_LEFT, "Left"},     {plat::VK_UP, "Up"},          {plat::VK_RIGHT, "Right"},
    {plat::VK_DOWN, "Down"},     {plat::VK_INSERT, "Ins"},     {plat::VK_DELETE, "Del"},
    {plat::VK_NUMPAD0, "Num 0"}, {plat::VK_NUMPAD1, "Num 1"},  {plat::VK_NUMPAD2, "Num 2"},
    {plat::VK_NUMPAD3, "Num 3"}, {plat::VK_NUMPAD4, "Num 4"},  {plat::VK_MULTIPLY, "Num *"},
    {plat::VK_ADD, "Num +"},     {plat::VK_SUBTRACT, "Num -"}, {plat::VK_DIVIDE, "Num /"},
};

// Letters and digits are their own text; F1 to F24 come from the offset, so VK_F1 + 4 gives "F5";
// other keys come from kKeyNames, and a key with no name gives an empty string.
std::string KeyToText(uint16_t key) {
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return std::string(1, static_cast<char>(key));
  if (key >= plat::VK_F1 && key <= plat::VK_F1 + 23) return "F" + std::to_string(key - plat::VK_F1 + 1);
  for (const KeyName& k : kKeyNames)
    if (k.key == key) return k.name;
  return {};
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Inverts KeyToText by trying every key code from 8 to 255 and returning the first whose name
// matches without regard to case, so both "del" and "DEL" give VK_DELETE; unknown text gives 0.
uint16_t TextToKey(std::string_view text) {
  for (uint16_t key = 8; key < 256; ++key) {
    const std::string name = KeyToText(key);
    if (!name.empty() && SameLetters(name, text)) return key;
  }
  return 0;
}

}  // namespace

TShortCut ShortCut(uint16_t key, TShortCut modifiers) {
  // Keys with any bit in the high byte would collide with the modifier bits, so they give scNone;
  // modifiers other than the three flags are masked away. ShortCut('S', scCtrl) is 0x4053.
  if (key & 0xFF00) return scNone;
  return static_cast<TShortCut>(key | (modifiers & (scShift | scCtrl | scAlt)));
}

std::string ShortCutToText(TShortCut short_cut) {
  // An empty key name means the whole short-cut has no text; scNone ends here because key 0 has no
  // name.
  const std::string key = KeyToText(short_cut & 0xFF);
  if (key.empty()) return {};
  // Modifiers always come out in the order Shift, Ctrl, Alt, whatever order the short-cut was
  // built in.
  std::string text;
  if (short_cut & scShift) text += "Shift+";
  if (short_cut & scCtrl) text += "Ctrl+";
  if (short_cut & scAlt) text += "Alt+";
  return text + key;
}

TShortCut TextToShortCut(std::string_view text) {
  TShortCut modifiers = scNone;
  // Strips modifier prefixes in any order and any letter case until none is left: "ctrl+shift+f1"
  // takes Ctrl, then Shift, leaving "f1", which gives VK_F1 | scShift | scCtrl.
  for (;;) {
    auto take = [&](std::string_view prefix, TShortCut bit) {
      // The text must be longer than the prefix, so a bare "Ctrl+" is not consumed; it then goes
      // to TextToKey, finds no key, and the result is scNone.
      if (text.size() > prefix.size() && SameLetters(text.substr(0, prefix.size()), prefix)) {
        text.remove_prefix(prefix.size());
        modifiers |= bit;
        return true;
      }
      return false;
    };
    if (!take("Shift+", scShift) && !take("Ctrl+", scCtrl) && !take("Alt+", scAlt)) break;
  }
  const uint16_t key = TextToKey(text);
  return key ? ShortCut(key, modifiers) : scNone;
}

// ---- TMenuItem ------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(Commands().Take()) {}

// Called first so that Remove and Changed, which test csDestroying, can see this item is going.
TMenuItem::~TMenuItem() {
  Destroying();
  // Leaves the parent's list before the children are freed; the parent rebuilds unless it is being
  // destroyed too.
  if (parent_) parent_->Remove(this);
  while (!items_.empty()) delete items_.back();
  if (handle_) plat::DestroyMenu(handle_);
  // Returns the command to the pool only after the platform menu is gone, so no live platform item
  // still carries it.
  Commands().Give(command_);
}

void TMenuItem::SetCaption(const std::string& value) {
  if (caption_ == value) return;
  caption_ = value;
  Changed();
}

void TMenuItem::SetChecked(bool value) {
  if (checked_ == value) return;
  checked_ = value;
  // Checking a radio item clears the other checked radio items of its group among its siblings;
  // Changed then rebuilds the parent's menu, which shows their new state.
  if (value && radio_item_) TurnSiblingsOff();
  Changed();
}

void TMenuItem::SetRadioItem(bool value) {
  if (radio_item_ == value) return;
  radio_item_ = value;
  // Turning an already checked item into a radio item enforces the one-at-a-time rule at once.
  if (checked_ && value) TurnSiblingsOff();
  Changed();
}

void TMenuItem::SetGroupIndex(int value) {
  if (group_index_ == value) return;
  group_index_ = value;
  // Moving a checked radio item into another group clears the checked items of that group.
  if (checked_ && radio_item_) TurnSiblingsOff();
}

void TMenuItem::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  Changed();
}

void TMenuItem::SetVisible(bool value) {
  if (visible_ == value) return;
  visible_ = value;
  Changed();
}

void TMenuItem::SetDefault(bool value) {
  if (default_ == value) return;
  default_ = value;
  // At most one sibling is default; the others are cleared directly, and the parent's rebuild
  // through Changed picks up their new state.
  if (value && parent_)
    for (TMenuItem* sibling : parent_->items_)
      if (sibling != this) sibling->default_ = false;
  Changed();
}

void TMenuItem::SetShortCut(TShortCut value) {
  if (short_cut_ == value) return;
  short_cut_ = value;
  Changed();
}

void TMenuItem::TurnSiblingsOff() {
  if (!parent_) return;
  // Clears only siblings that are radio items of the same group, leaving other checked items
  // alone.
  for (TMenuItem* sibling : parent_->items_)
    if (sibling != this && sibling->radio_item_ && sibling->group_index_ == group_index_ &&
        sibling->checked_) {
      sibling->checked_ = false;
    }
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) throw EMenuError("Menu index out of range");
  return items_[index];
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) return;
  if (item->parent_) throw EMenuError("Menu inserted twice");
  // Out-of-range indexes are clamped, so Insert(-5, x) puts x first and Insert(1000, x) appends
  // it.
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  Changed();
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) throw EMenuError("Sub-menu is not in menu");
  items_.erase(it);
  item->parent_ = nullptr;
  // A parent that is being destroyed removes its children one by one and does not rebuild after
  // each.
  if (!(ComponentState().Contains(csDestroying))) Changed();
}

// Climbs to the root item; only the root carries menu_, so an item not yet added to a menu's tree
// gives null.
TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* item = this;
  while (item->parent_) item = item->parent_;
  return item->menu_;
}

plat::HMENU TMenuItem::Handle() {
  if (!handle_) {
    // Only the root of a main menu becomes a menu bar; every submenu, and the root of a popup
    // menu, becomes a popup menu.
    handle_ = (menu_ && !menu_->IsPopupMenu()) ? plat::CreateMenu() : plat::CreatePopupMenu();
    Rebuild();
  }
  return handle_;
}

// Fills the platform menu from the visible items; handles stay the same, so
// whoever holds them (a window's bar, a skin) keeps seeing the items.
void TMenuItem::Rebuild() {
  // Without a handle there is no platform menu to fill; Handle() calls this after making one.
  if (!handle_) return;
  while (plat::GetMenuItemCount(handle_) > 0) plat::RemoveMenu(handle_, 0, plat::MF_BYPOSITION);
  TMenu* menu = GetParentMenu();
  const bool owner_draw = menu && menu->OwnerDraw();
  for (TMenuItem* item : items_) {
    // Hidden items are left out, so positions in the platform menu can differ from indexes in
    // items_.
    if (!item->visible_) continue;
    plat::MENUITEMINFOA info;
    info.fMask = plat::MIIM_FTYPE | plat::MIIM_STATE | plat::MIIM_ID | plat::MIIM_STRING | plat::MIIM_DATA;
    info.fType = item->IsLine() ? plat::MFT_SEPARATOR : plat::MFT_STRING;
    if (item->radio_item_) info.fType |= plat::MFT_RADIOCHECK;
    // Lines too: whoever draws an owner-drawn menu draws all of it.
    if (owner_draw) info.fType |= plat::MFT_OWNERDRAW;
    info.fState = (item->checked_ ? plat::MFS_CHECKED : 0) | (item->enabled_ ? 0 : plat::MFS_GRAYED) |
                  (item->default_ ? plat::MFS_DEFAULT : 0);
    info.wID = item->command_;
    // The item's own address rides along as item data; ItemWithData matches it when owner-draw
    // messages arrive.
    info.dwItemData = reinterpret_cast<plat::ULONG_PTR>(item);
    std::string text = item->caption_;
    // The tab puts the short-cut text in the right-aligned column, as in "Save\tCtrl+S".
    if (const std::string keys = ShortCutToText(item->short_cut_); !keys.empty()) text += "\t" + keys;
    info.dwTypeData = text.data();
    if (!item->items_.empty()) {
      info.fMask |= plat::MIIM_SUBMENU;
      // Handle() creates and fills a new submenu; the Rebuild after it refreshes one that already
      // existed.
      info.hSubMenu = item->Handle();
      item->Rebuild();
    }
    // Appends at the current count, so visible items keep their order.
    plat::InsertMenuItemA(handle_, static_cast<plat::UINT>(plat::GetMenuItemCount(handle_)), plat::TRUE,
                          &info);
  }
}

void TMenuItem::Changed() {
  // Nothing is rebuilt while the item is being destroyed or loaded from a form description.
  if (ComponentState().Contains(csDestroying) || ComponentState().Contains(csLoading)) return;
  if (handle_) Rebuild();
  // The change climbs the tree: a caption set three levels down rebuilds every parent's handle up
  // to the root, and the root then calls its menu's MenuChanged.
  if (parent_) {
    parent_->Changed();
  } else if (menu_) {
    menu_->MenuChanged();
  }
}

void TMenuItem::Click() {
  if (!enabled_) return;
  // Goes through SetChecked, so a radio item toggled on clears its group and the menu is rebuilt
  // before OnClick runs.
  if (auto_check_) SetChecked(!checked_);
  if (OnClick) OnClick(this);
}

TComponent* TMenuItem::GetParentComponent() const {
  // Items directly under a menu's hidden root report the TMenu as their parent, so the root item
  // never appears as a component parent.
  if (parent_ && parent_->menu_) return parent_->menu_;
  return parent_;
}

void TMenuItem::SetParentComponent(TComponent* parent) {
  // A parent that is neither a TMenu nor a TMenuItem leaves the item detached.
  if (parent_) parent_->Remove(this);
  if (auto* menu = dynamic_cast<TMenu*>(parent))
    menu->Items()->Add(this);
  else if (auto* item = dynamic_cast<TMenuItem*>(parent))
    item->Add(this);
}

void TMenuItem::GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) {
  for (TMenuItem* item : items_) proc(item);
}

void TMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height) {
  if (OnMeasureItem) {
    OnMeasureItem(this, canvas, width, height);
    return;
  }
  MeasureDefault(canvas, width, height);
}

void TMenuItem::MeasureDefault(TCanvas* canvas, int& width, int& height) const {
  // A separator is 8 high and keeps whatever width it was given.
  if (IsLine()) {
    height = 8;
    return;
  }
  std::string text = caption_;
  if (const std::string keys = ShortCutToText(short_cut_); !keys.empty()) text += "    " + keys;
  // For a text 60 wide this gives 90; with a 16-wide image list the second bound is 60 + 16 + 14 =
  // 90, so the width stays 90.
  width = canvas->TextWidth(text) + 30;
  height = std::max(canvas->TextHeight("Wg") + 4, 18);
  if (TMenu* menu = GetParentMenu(); menu && menu->Images()) {
    width = std::max(width, canvas->TextWidth(text) + menu->Images()->Width() + 14);
    height = std::max(height, menu->Images()->Height() + 2);
  }
}

void TMenuItem::DrawItem(TCanvas* canvas, TRect rect, bool selected) {
  if (OnDrawItem) {
    OnDrawItem(this, canvas, rect, selected);
    return;
  }
  DrawDefault(canvas, rect, selected);
}

void TMenuItem::DrawDefault(TCanvas* canvas, TRect rect, bool selected) const {
  canvas->Brush()->SetColor(selected ? clHighlight : clMenu);
  canvas->FillRect(rect);
  if (IsLine()) {
    // A two-pixel band at the vertical middle, one pixel in from each side, whose top edge is
    // drawn etched.
    plat::RECT line{rect.left + 1, (rect.top + rect.bottom) / 2 - 1, rect.right - 1,
                    (rect.top + rect.bottom) / 2 + 1};
    plat::DrawEdge(canvas->Handle(), &line, plat::EDGE_ETCHED, plat::BF_TOP);
    return;
  }
  // The glyph from the menu's images, in the column left of the caption.
  TMenu* menu = GetParentMenu();
  if (TCustomImageList* images = menu ? menu->Images() : nullptr;
      images && image_index_ >= 0 && image_index_ < images->Count())
    images->Draw(canvas, rect.left + 1, rect.top + (rect.bottom - rect.top - images->Height()) / 2,
                 image_index_, enabled_);
  canvas->Font()->SetColor(!enabled_ ? clGrayText : selected ? clHighlightText : clMenuText);
  canvas->Brush()->SetStyle(bsClear);
  // The caption always starts 18 pixels in, whatever the image width, over the highlight or menu
  // color filled above.
  canvas->TextOut(rect.left + 18, rect.top + 2, caption_);
}

// Each Default matches the member's initializer; ShortCut's 0 is scNone and ImageIndex's -1 means
// no glyph.
VCL_IMPLEMENT_CLASS(TMenuItem, StrProp("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption).Default(""),
                    BoolProp("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck).Default(false),
                    BoolProp("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(false),
                    BoolProp("Default", &TMenuItem::Default, &TMenuItem::SetDefault).Default(false),
                    BoolProp("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(true),
                    IntProp("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex).Default(0),
                    StrProp("Hint", &TMenuItem::Hint, &TMenuItem::SetHint).Default(""),
                    IntProp("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex).Default(-1),
                    BoolProp("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem).Default(false),
                    IntProp("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut).Default(0),
                    BoolProp("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(true),
                    EventProp("OnClick", &TMenuItem::OnClick),
                    EventProp("OnDrawItem", &TMenuItem::OnDrawItem),
                    EventProp("OnMeasureItem", &TMenuItem::OnMeasureItem))

// ---- TMenu ----------------------------------------------------------------------

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) { items_->menu_ = this; }

// The root item and, through its destructor, the whole tree and its platform menus go with the
// menu.
TMenu::~TMenu() {
  Destroying();
  delete items_;
}

void TMenu::SetImages(TCustomImageList* value) {
  if (images_ == value) return;
  // The free notification makes Notification clear images_ when the list is destroyed, so the menu
  // never keeps a dangling list.
  if (images_) images_->RemoveFreeNotification(this);
  images_ = value;
  if (images_) images_->FreeNotification(this);
  // Rebuilding through the root lets owner-drawn items be measured again against the new image
  // size.
  items_->Changed();
}

void TMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == images_) {
    images_ = nullptr;
    items_->Changed();
  }
}

void TMenu::SetOwnerDraw(bool value) {
  if (owner_draw_ == value) return;
  owner_draw_ = value;
  // The rebuild adds or drops MFT_OWNERDRAW on every item.
  items_->Changed();
}

namespace {

// Searches depth first in item order, and the first match wins; the root itself is never compared.
TMenuItem* FindIn(TMenuItem* root, uintptr_t value, TFindItemKind kind) {
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Items(i);
    switch (kind) {
      case fkCommand:
        // Command 0 belongs to items the pool could not serve, so it never matches.
        if (value != 0 && item->Command() == value) return item;
        break;
      case fkHandle:
        // Only items with children are compared; calling Handle() makes their submenus if they do
        // not exist yet.
        if (item->Count() > 0 && reinterpret_cast<uintptr_t>(item->Handle()) == value) return item;
        break;
      case fkShortCut:
        // Items without a short-cut never match, so searching for scNone finds nothing.
        if (item->ShortCut() != scNone && item->ShortCut() == value) return item;
        break;
    }
    if (TMenuItem* found = FindIn(item, value, kind)) return found;
  }
  return nullptr;
}

// The item of the tree whose address is `data`; the pointer is compared,
// never followed, until it is found.
TMenuItem* ItemWithData(TMenuItem* root, uintptr_t data) {
  // Zero item data cannot be any item's address.
  if (!data) return nullptr;
  for (int i = 0; i < root->Count(); ++i) {
    TMenuItem* item = root->Items(i);
    if (reinterpret_cast<uintptr_t>(item) == data) return item;
    if (TMenuItem* found = ItemWithData(item, data)) return found;
  }
  return nullptr;
}

// The item and all its parents are enabled and visible.
bool Reachable(TMenuItem* item) {
  // Stops at the root item, whose flags are not checked; an item under a hidden parent cannot be
  // reached even if it is visible itself.
  for (TMenuItem* i = item; i && i->Parent(); i = i->Parent())
    if (!i->Enabled() || !i->Visible()) return false;
  return true;
}

}  // namespace

TMenuItem* TMenu::FindItem(uintptr_t value, TFindItemKind kind) const { return FindIn(items_, value, kind); }

bool TMenu::IsShortCut(uint16_t key, TShortCut modifiers) { return IsShortCut(ShortCut(key, modifiers)); }

bool TMenu::IsShortCut(TShortCut short_cut) {
  if (short_cut == scNone) return false;
  TMenuItem* item = FindItem(short_cut, fkShortCut);
  if (!item || !Reachable(item)) return false;
  // The parents hear their clicks first, as when their submenus open, so
  // they can update the item before it runs.
  std::vector<TMenuItem*> chain;
  // Collects the parents from the top-level item down, leaving out the root; for File > Export >
  // PDF the chain is File, Export.
  for (TMenuItem* p = item->Parent(); p && p->Parent(); p = p->Parent()) chain.insert(chain.begin(), p);
  for (TMenuItem* p : chain) p->Click();
  // A parent's click may have disabled the item, so its state is checked again after the chain
  // ran.
  if (!item->Enabled()) return false;
  item->Click();
  return true;
}

bool TMenu::DispatchCommand(plat::UINT command) {
  // WM_COMMAND arrives with the item's command; commands are unique in the process, so the item is
  // found only if it belongs to this menu.
  TMenuItem* item = FindItem(command, fkCommand);
  if (!item) return false;
  item->Click();
  return true;
}

bool TMenu::DispatchPopup(plat::HMENU submenu) {
  // The click lets OnClick update the submenu's items before it is shown.
  TMenuItem* item = FindItem(reinterpret_cast<uintptr_t>(submenu), fkHandle);
  if (!item) return false;
  item->Click();
  return true;
}

bool TMenu::MeasureItem(plat::MEASUREITEMSTRUCT& measure) {
  if (measure.CtlType != plat::ODT_MENU) return false;
  // By its data: an item with a submenu is reported without its command.
  TMenuItem* item = ItemWithData(items_, measure.itemData);
  if (!item) return false;
  // The screen DC serves for text measurements; the canvas is detached before the DC is released.
  plat::HDC dc = plat::GetDC(nullptr);
  TCanvas canvas;
  canvas.SetHandle(dc);
  // Starts from the sizes the system passed in; negative results from OnMeasureItem are clamped to
  // 0.
  int width = static_cast<int>(measure.itemWidth);
  int height = static_cast<int>(measure.itemHeight);
  item->MeasureItem(&canvas, width, height);
  canvas.SetHandle(nullptr);
  plat::ReleaseDC(nullptr, dc);
  measure.itemWidth = static_cast<plat::UINT>(std::max(width, 0));
  measure.itemHeight = static_cast<plat::UINT>(std::max(height, 0));
  return true;
}

bool TMenu::DrawItem(const plat::DRAWITEMSTRUCT& draw) {
  if (draw.CtlType != plat::ODT_MENU) return false;
  TMenuItem* item = ItemWithData(items_, draw.itemData);
  if (!item) return false;
  TCanvas canvas;
  // Saving and restoring the DC keeps brush and font changes from the drawing out of the system's
  // later use of it.
  const int saved = plat::SaveDC(draw.hDC);
  canvas.SetHandle(draw.hDC);
  item->DrawItem(&canvas, draw.rcItem, (draw.itemState & plat::ODS_SELECTED) != 0);
  canvas.SetHandle(nullptr);
  plat::RestoreDC(draw.hDC, saved);
  return true;
}

void TMenu::GetChildren(const std::function<void(TComponent*)>& proc, TComponent*) {
  for (int i = 0; i < items_->Count(); ++i) proc(items_->Items(i));
}

VCL_IMPLEMENT_CLASS(TMenu, RefProp("Images", &TMenu::Images, &TMenu::SetImages),
                    BoolProp("OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw).Default(false))

// ---- TMainMenu ------------------------------------------------------------------

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner) {}

TMainMenu::~TMainMenu() {
  // Clears the bar only if the window still exists and still shows this menu's handle, so a bar
  // since given another menu is left alone.
  if (window_ && plat::IsWindow(window_) && plat::GetMenu(window_) == Handle())
    plat::SetMenu(window_, nullptr);
}

void TMainMenu::SetWindowHandle(plat::HWND value) {
  if (window_ == value) return;
  // Detaches from the old window under the same conditions as the destructor.
  if (window_ && plat::IsWindow(window_) && plat::GetMenu(window_) == Handle())
    plat::SetMenu(window_, nullptr);
  window_ = value;
  // Handle() makes and fills the bar on first use.
  if (window_) plat::SetMenu(window_, Handle());
}

// The window's control hears of the change (CM_MENUCHANGED), so whoever
// chains its WindowProc sees it; the form then shows the bar again.
void TMainMenu::MenuChanged() {
  // A destroyed or missing window has no bar to update.
  if (!window_ || !plat::IsWindow(window_)) return;
  if (TWinControl* control = TWinControl::FindControl(window_))
    control->Perform(CM_MENUCHANGED, 0, reinterpret_cast<plat::LPARAM>(this));
  else
    plat::DrawMenuBar(window_);
}

VCL_IMPLEMENT_CLASS(TMainMenu)

// ---- TPopupMenu -----------------------------------------------------------------

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

TPopupMenu::~TPopupMenu() {
  // The utility window exists only after the first Popup.
  if (window_) DeallocateUtilityWindow(window_);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TMenu::Notification(component, operation);
  // Forgets the component that popped the menu up once it is removed.
  if (operation == opRemove && component == popup_component_) popup_component_ = nullptr;
}

void TPopupMenu::Popup(int x, int y) {
  // Runs before the handle is built or shown, so OnPopup can change the items first.
  if (OnPopup) OnPopup(this);
  if (!window_) {
    // Made on first Popup; this window owns the tracked menu and receives its owner-draw and
    // submenu messages.
    window_ = AllocateUtilityWindow(
        [this](plat::HWND hwnd, plat::UINT message, plat::WPARAM wparam, plat::LPARAM lparam) {
          switch (message) {
            case plat::WM_INITMENUPOPUP:
              // The top popup is the root item, which FindIn never compares, so only submenus
              // reach an item's click.
              DispatchPopup(reinterpret_cast<plat::HMENU>(wparam));
              return plat::LRESULT{0};
            case plat::WM_MEASUREITEM:
              if (MeasureItem(*reinterpret_cast<plat::MEASUREITEMSTRUCT*>(lparam)))
                return plat::LRESULT{plat::TRUE};
              break;
            case plat::WM_DRAWITEM:
              if (DrawItem(*reinterpret_cast<const plat::DRAWITEMSTRUCT*>(lparam)))
                return plat::LRESULT{plat::TRUE};
              break;
            default:
              break;
          }
          return plat::DefWindowProcA(hwnd, message, wparam, lparam);
        });
  }
  const plat::UINT align = alignment_ == paRight    ? plat::TPM_RIGHTALIGN
                           : alignment_ == paCenter ? plat::TPM_CENTERALIGN
                                                    : plat::TPM_LEFTALIGN;
  // TPM_RETURNCMD returns the chosen command instead of posting WM_COMMAND, so the click runs here
  // after the menu closed; 0 means nothing was chosen.
  const plat::UINT command = static_cast<plat::UINT>(plat::TrackPopupMenu(
      Handle(), align | plat::TPM_RIGHTBUTTON | plat::TPM_RETURNCMD, x, y, 0, window_, nullptr));
  if (command) DispatchCommand(command);
}

VCL_IMPLEMENT_CLASS(TPopupMenu,
                    BoolProp("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup).Default(true),
                    EnumProp("Alignment", &TPopupMenu::Alignment, &TPopupMenu::SetAlignment,
                             {"paLeft", "paRight", "paCenter"})
                        .Default(paLeft),
                    EventProp("OnPopup", &TPopupMenu::OnPopup))

void RegisterMenuClasses() {
  // TMenu is not registered because its IsPopupMenu is pure virtual.
  RegisterClasses({TMenuItem::StaticClass(), TMainMenu::StaticClass(), TPopupMenu::StaticClass()});
}

}  // namespace vcl
