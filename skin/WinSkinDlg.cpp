/*
 * Skins a thread's windows through one shared manager. A CBT hook on the current thread skins
 * top-level windows as they are activated, skins popup-menu windows as they are created, and
 * forgets them as they are destroyed. Skin data objects register with the manager, which picks one
 * for each window by its form type. Changes are queued with ScheduleAction and carried out by Tick
 * on a timer once a window has been activated. The manager owns forms and popups; one removed
 * while its procedure is still running waits in a retired list until Sweep frees it.
 */
#include "skin/WinSkinDlg.h"

#include <algorithm>
#include <string>

#include "platform/kernel/ThreadQueue.h"
#include "platform/user/Geometry.h"
#include "platform/user/Hooks.h"
#include "platform/user/Messages.h"
#include "platform/user/ScrollBar.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"
#include "skin/SkinData.h"
#include "skin/WinSkinForm.h"
#include "skin/WinSkinMenu.h"
#include "skin/WinSkinWalk.h"

namespace skin {

namespace {

// The one manager; HookProc reads it because the hook procedure is static and is given no object.
TSkinManage* manager_instance = nullptr;

std::string ClassOf(plat::HWND window) {
  char name[256] = {};
  plat::GetClassNameA(window, name, sizeof name);
  return name;
}

}  // namespace

TSkinManage* SkinManager() { return manager_instance; }

// Creates the manager on the first call; later calls return the same one.
TSkinManage& CreateSkinManager() {
  if (!manager_instance) manager_instance = new TSkinManage();
  return *manager_instance;
}

// The pointer is cleared after the delete, so SkinManager and HookProc see no manager afterwards.
void FreeSkinManager() {
  TSkinManage* m = manager_instance;
  delete m;
  manager_instance = nullptr;
}

// The timer starts disabled at 250; ScheduleAction sets its interval and enables it, and its
// callback runs Tick on this manager.
TSkinManage::TSkinManage() : timer_(std::make_unique<vcl::TTimer>(nullptr)) {
  timer_->SetEnabled(false);
  timer_->SetInterval(250);
  timer_->OnTimer = [this](vcl::TObject*) { Tick(); };
}

TSkinManage::~TSkinManage() {
  // The manager is marked as shutting down and inactive before anything is freed, and the timer
  // goes first, so no Tick follows.
  state_ = 4;
  active_ = false;
  timer_.reset();
  // Windows that outlive the manager keep their own procedures.
  for (auto& form : forms_) form->DetachOnDestroy();
  forms_.clear();
  retired_.clear();
  popup_menus_.clear();
  retired_popups_.clear();
  // Unhooks only if InstallHook ran.
  if (hook_) plat::UnhookWindowsHookEx(hook_);
  hook_ = nullptr;
}

// Installs the CBT hook once, for this thread only; a second call does nothing.
void TSkinManage::InstallHook() {
  if (hook_) return;
  hook_ = plat::SetWindowsHookExA(plat::WH_CBT, &TSkinManage::HookProc, nullptr, plat::GetCurrentThreadId());
}

bool TSkinManage::TimerRunning() const { return timer_ && timer_->Enabled(); }

void TSkinManage::AddSkinData(TSkinData* data) {
  // Data already registered is ignored; the first main-form data added becomes the main one.
  if (std::find(skin_datas_.begin(), skin_datas_.end(), data) != skin_datas_.end()) return;
  skin_datas_.push_back(data);
  if (!main_skin_data_ && data->SkinFormtype() == sfMainform) main_skin_data_ = data;
}

void TSkinManage::RemoveSkinData(TSkinData* data) {
  // Windows drawn with it go back to their own look first.
  for (size_t i = 0; i < forms_.size();) {
    // The index moves on only when nothing was erased, because erase shifts the next form into
    // slot i.
    if (forms_[i]->SkinData() == data) {
      std::unique_ptr<TWinSkinForm> form = std::move(forms_[i]);
      forms_.erase(forms_.begin() + static_cast<std::ptrdiff_t>(i));
      RestoreAndFree(std::move(form));
    } else {
      ++i;
    }
  }
  std::erase(skin_datas_, data);
  // A pending change for the removed data is cancelled and the timer stopped, so Tick never acts
  // on it.
  if (current_skin_data_ == data) {
    current_skin_data_ = nullptr;
    pending_action_ = 0;
    if (timer_) timer_->SetEnabled(false);
  }
  // The main data falls to the first remaining main-form data, or to null if none is left.
  if (main_skin_data_ == data) {
    main_skin_data_ = nullptr;
    for (TSkinData* d : skin_datas_)
      if (d->SkinFormtype() == sfMainform) {
        main_skin_data_ = d;
        break;
      }
  }
}

// Forms below phase 4 are restored and repainted at once; later ones are only detached. Either way
// the form is freed on return, unless its procedure is still running; then it waits in retired_
// for Sweep.
void TSkinManage::RestoreAndFree(std::unique_ptr<TWinSkinForm> form) {
  if (form->Phase() < 4) {
    form->RestoreWindow();
    if (plat::IsWindow(form->Handle())) TWinSkinForm::RepaintWindowNow(form->Handle());
  } else {
    form->DetachOnDestroy();
  }
  if (form->InDispatch()) {
    form->SetRetired();
    retired_.push_back(std::move(form));
  }
}

// Removes the form from forms_ and hands over ownership; returns null when the manager does not
// hold it.
std::unique_ptr<TWinSkinForm> TSkinManage::Take(TWinSkinForm* form) {
  auto it = std::find_if(forms_.begin(), forms_.end(), [form](const auto& f) { return f.get() == form; });
  if (it == forms_.end()) return nullptr;
  std::unique_ptr<TWinSkinForm> taken = std::move(*it);
  forms_.erase(it);
  return taken;
}

// Moves the form from forms_ to retired_ without restoring it; Sweep frees it once it is out of
// dispatch.
void TSkinManage::FormGone(TWinSkinForm* form) {
  std::unique_ptr<TWinSkinForm> taken = Take(form);
  if (!taken) return;
  taken->SetRetired();
  retired_.push_back(std::move(taken));
}

// Frees retired forms and popups whose procedures have returned; the rest stay for a later sweep.
void TSkinManage::Sweep() {
  std::erase_if(retired_, [](const auto& f) { return !f->InDispatch(); });
  std::erase_if(retired_popups_, [](const auto& p) { return !p->InDispatch(); });
}

TWinSkinPopMenu* TSkinManage::FindPopupMenu(plat::HWND window) const {
  for (const auto& p : popup_menus_)
    if (p->Handle() == window) return p.get();
  return nullptr;
}

bool TSkinManage::SkinPopupMenu(plat::HWND window) {
  // Refuses when skinning is off, when the window is already tracked, or when the window itself
  // answers that it is skinned.
  if (!active_ || FindPopupMenu(window) || plat::SendMessageA(window, SKM_ISSKINNED, 0, 0) == 1) return false;
  Sweep();
  // The popup-menu class never matches the dialog classes, so dialog data is never chosen here.
  TSkinData* data = ChooseSkinData(window, "#32768");
  if (!data || data->NotLoaded()) return false;
  const TSkinControlTypes controls = data->SkinControls();
  // menu_kind_ picks the control flag that must be set: 0 for popup menus, 1 for the main menu or
  // menu items, 2 for the system menu. Any other value refuses.
  const bool allowed = menu_kind_ == 0   ? controls.Contains(xcPopupMenu)
                       : menu_kind_ == 1 ? controls.Contains(xcMainMenu) || controls.Contains(xcMenuItem)
                       : menu_kind_ == 2 ? controls.Contains(xcSystemMenu)
                                         : false;
  if (!allowed) return false;
  auto popup = std::make_unique<TWinSkinPopMenu>();
  popup->Attach(window, data, nullptr);
  // The popup takes on whether the current menu was opened from the menu bar.
  popup->SetFromBar(menu_from_bar_);
  popup_menus_.push_back(std::move(popup));
  return true;
}

void TSkinManage::MarkMenusFromBar() {
  for (const auto& p : popup_menus_) p->SetFromBar(true);
}

// Ties a menu handle to one popup. Nothing changes if a popup already owns it. Otherwise the first
// unowned popup whose window reports that menu gets it, and failing that the most recently added
// unowned popup.
void TSkinManage::SetMenuOwnerItem(plat::HMENU menu) {
  if (!menu) return;
  for (const auto& p : popup_menus_)
    if (p->OwnerMenu() == menu) return;
  for (const auto& p : popup_menus_)
    if (!p->OwnerMenu() &&
        reinterpret_cast<plat::HMENU>(plat::SendMessageA(p->Handle(), plat::MN_GETHMENU, 0, 0)) == menu) {
      p->SetOwnerMenu(menu);
      return;
    }
  for (auto it = popup_menus_.rbegin(); it != popup_menus_.rend(); ++it)
    if (!(*it)->OwnerMenu()) {
      (*it)->SetOwnerMenu(menu);
      return;
    }
}

// Returns the background bitmap of the popup that owns the menu, or null when none does.
vcl::TBitmap* TSkinManage::MenuBitmapOfItem(plat::HMENU menu) {
  if (!menu) return nullptr;
  for (const auto& p : popup_menus_)
    if (p->OwnerMenu() == menu) return p->Background();
  return nullptr;
}

bool TSkinManage::ForgetPopupMenu(plat::HWND window) {
  auto it = std::find_if(popup_menus_.begin(), popup_menus_.end(),
                         [window](const auto& p) { return p->Handle() == window; });
  if (it == popup_menus_.end()) return false;
  std::unique_ptr<TWinSkinPopMenu> popup = std::move(*it);
  popup_menus_.erase(it);
  popup->Detach();
  // Its procedure may still be on the way out: freed once it has left.
  if (popup->InDispatch()) retired_popups_.push_back(std::move(popup));
  // When the last popup closes, the menu kind and the menu-bar flag go back to their defaults for
  // the next menu.
  if (popup_menus_.empty()) {
    menu_kind_ = 0;
    menu_from_bar_ = false;
  }
  return true;
}

// Before any window has been activated (state_ 0) the timer is not started: action 1 or 2 only
// switches active_, and windows are skinned as the hook sees them activated. Otherwise Tick runs
// the action after the delay.
void TSkinManage::ScheduleAction(int action, unsigned delay) {
  pending_action_ = action;
  timer_->SetInterval(delay);
  if (state_ != 0) {
    timer_->SetEnabled(true);
    return;
  }
  // Nothing is shown yet: windows are skinned as they are activated.
  if (action == 1) active_ = true;
  if (action == 2) active_ = false;
}

TWinSkinForm* TSkinManage::FindForm(plat::HWND window) const {
  for (const auto& f : forms_)
    if (f->Handle() == window) return f.get();
  return nullptr;
}

// The order is: only-this-form data whose owner is this very window, then dialog data for message
// forms and #32770 dialogs, then main-form data, then the first data registered. Within one kind
// the last in the list wins. Example: a #32770 window, with main and dialog data registered, gets
// the dialog data.
TSkinData* TSkinManage::ChooseSkinData(plat::HWND window, const char* class_name) const {
  TSkinData* only = nullptr;
  TSkinData* dialog = nullptr;
  TSkinData* main = nullptr;
  const std::string lower = vcl::LowerCase(class_name);
  const bool is_dialog = lower == "tmessageform" || lower == "#32770";
  for (TSkinData* d : skin_datas_) {
    switch (d->SkinFormtype()) {
      case sfOnlyThisForm:
        if (auto* owner = dynamic_cast<vcl::TWinControl*>(d->Owner());
            owner && owner->HandleAllocated() && owner->Handle() == window)
          only = d;
        break;
      case sfDialog:
        if (is_dialog) dialog = d;
        break;
      case sfMainform:
        main = d;
        break;
      default:
        break;
    }
  }
  if (only) return only;
  if (dialog) return dialog;
  if (main) return main;
  return skin_datas_.empty() ? nullptr : skin_datas_.front();
}

// Returns true only when the window was added to forms_ and attached.
bool TSkinManage::SkinForm(plat::HWND window) {
  if (!active_ || !plat::IsWindow(window)) return false;
  Sweep();
  if (FindForm(window) || plat::SendMessageA(window, SKM_ISSKINNED, 0, 0) == 1) return false;
  vcl::TWinControl* control = vcl::TWinControl::FindControl(window);
  const auto style = static_cast<plat::DWORD>(plat::GetWindowLongA(window, plat::GWL_STYLE));
  const std::string class_name = ClassOf(window);
  const std::string lower = vcl::LowerCase(class_name);
  // Child windows pass only while Tick is skinning every form.
  if (!skinning_all_ && (style & plat::WS_CHILD)) {
    // Only child windows of a multi-document client would be skinned here,
    // and there are none on this platform.
    return false;
  }
  // A window passes if its instance handle reads zero, if it belongs to a known control, or if it
  // is a #32770 dialog.
  const bool own_module = plat::GetWindowLongPtrA(window, plat::GWLP_HINSTANCE) == 0;
  if (!own_module && !control && lower != "#32770") return false;
  plat::RECT r{};
  plat::GetWindowRect(window, &r);
  // Empty or inverted rectangles are skipped.
  if (r.right <= r.left || r.bottom <= r.top) return false;
  // A control tagged 99 opts out.
  if (control && control->Tag() == 99) return false;
  if (class_name.find("TcxPopupEditPopupWindow") != std::string::npos || class_name == "TApplication")
    return false;
  // With main data registered, preview windows are skipped unless xoPreview is set. An OnFormSkin
  // handler then has the final say on do_skin. Without one, month calendars are skipped, and Tfr
  // classes too when xcFastReport is set.
  if (main_skin_data_) {
    bool do_skin = true;
    if (!main_skin_data_->Options().Contains(xoPreview) && lower.find("preview") != std::string::npos)
      do_skin = false;
    if (main_skin_data_->OnFormSkin) {
      main_skin_data_->OnFormSkin(main_skin_data_, class_name, do_skin);
    } else {
      if (class_name == "SysMonthCal32") do_skin = false;
      if (main_skin_data_->SkinControls().Contains(xcFastReport) && class_name.rfind("Tfr", 0) == 0)
        do_skin = false;
    }
    if (!do_skin) return false;
  }
  TSkinData* data = ChooseSkinData(window, class_name.c_str());
  if (!data || data->NotLoaded()) return false;

  // The form joins forms_ before it is attached, so a FindForm made during the attach already
  // finds it.
  auto form = std::make_unique<TWinSkinForm>(window);
  TWinSkinForm* raw = form.get();
  forms_.push_back(std::move(form));
  if (auto* f = dynamic_cast<vcl::TCustomForm*>(control))
    raw->AttachForm(data, f);
  else
    raw->AttachHandle(data);
  // The init message is posted, not sent, so it is handled only when the message loop reaches it.
  plat::PostMessageA(window, SKM_INITFORM, 0, 1000);
  return true;
}

// Only visible top-level forms that have a handle are passed on.
void TSkinManage::SkinFormControl(vcl::TObject* object) {
  auto* form = dynamic_cast<vcl::TCustomForm*>(object);
  if (!form || !form->Visible() || !form->HandleAllocated()) return;
  if (plat::GetWindowLongA(form->Handle(), plat::GWL_STYLE) & plat::WS_CHILD) return;
  SkinForm(form->Handle());
}

void TSkinManage::RefreshSkinData() {
  // The old buttons name elements the new skin replaced; the new ones stand
  // in their places until the frame is built anew.
  for (const auto& f : forms_)
    if (f->SkinData() == current_skin_data_) f->BuildButtons();
}

// The timer is stopped first, so each scheduled action runs once; the action is read and cleared
// before it runs.
void TSkinManage::Tick() {
  timer_->SetEnabled(false);
  Sweep();
  TSkinData* data = current_skin_data_;
  if (!data) return;
  const int action = pending_action_;
  pending_action_ = 0;
  const bool only = data->SkinFormtype() == sfOnlyThisForm;
  auto owner_form = [data]() { return dynamic_cast<vcl::TCustomForm*>(data->Owner()); };
  switch (action) {
    case 1:
      active_ = true;
      // Action 1 skins only the owner form for only-this-form data. For other data it skins every
      // screen form from the last index down, with skinning_all_ set only during that loop.
      if (only) {
        if (vcl::TCustomForm* f = owner_form()) SkinFormControl(f);
      } else {
        skinning_all_ = true;
        for (int i = vcl::Screen->FormCount() - 1; i >= 0; --i) SkinFormControl(vcl::Screen->Forms(i));
        skinning_all_ = false;
      }
      break;
    case 2:
      active_ = false;
      // Action 2 restores the most recently added form that uses this data, or for other data
      // every form. Take removes each from forms_ first, so RestoreAndFree owns it.
      if (only) {
        for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
          if ((*it)->SkinData() == data) {
            RestoreAndFree(Take(it->get()));
            break;
          }
      } else {
        while (!forms_.empty()) RestoreAndFree(Take(forms_.front().get()));
      }
      break;
    case 3: {
      // Action 3 rebuilds the nonclient metrics of every form that uses this data (only the
      // earliest one for only-this-form data) before any refresh. Each is then refreshed only if
      // forms_ still holds it for its window.
      std::vector<TWinSkinForm*> users;
      for (const auto& f : forms_)
        if (f->SkinData() == data) users.push_back(f.get());
      if (only && users.size() > 1) users.resize(1);
      for (TWinSkinForm* f : users) {
        f->FreeNCObjects();
        f->BuildNCMetrics();
      }
      for (TWinSkinForm* f : users)
        if (FindForm(f->Handle()) == f) f->RefreshSkin();
      break;
    }
    default:
      break;
  }
  // OnSkinChanged fires after any action, even none, and the data then stops being current.
  if (data->OnSkinChanged) data->OnSkinChanged(data);
  current_skin_data_ = nullptr;
}

// Runs for every CBT event on the thread; negative codes, and events while no manager exists, are
// only passed on.
plat::LRESULT TSkinManage::HookProc(int code, plat::WPARAM wparam, plat::LPARAM lparam) {
  TSkinManage* self = manager_instance;
  if (code >= 0 && self) {
    auto window = reinterpret_cast<plat::HWND>(wparam);
    if (code == plat::HCBT_ACTIVATE) {
      // The first activation ends state 0, so later ScheduleAction calls use the timer.
      if (self->state_ == 0) self->state_ = 1;
      self->SkinForm(window);
    } else if (code == plat::HCBT_CREATEWND) {
      const auto* create = reinterpret_cast<const plat::CBT_CREATEWNDA*>(lparam);
      const plat::CREATESTRUCTA* cs = create ? create->lpcs : nullptr;
      const auto style = cs ? static_cast<plat::DWORD>(cs->style) : 0;
      const std::string class_name = cs ? ClassOf(window) : std::string();
      // A size grip made inside a skinned window (a sizeable dialog adds one
      // when it first shows) is not there for the form's walk: it is mapped
      // here, as it is made.
      if (cs && (style & plat::SBS_SIZEGRIP) && vcl::LowerCase(class_name) == "scrollbar")
        if (TWinSkinForm* parent = self->FindForm(cs->hwndParent))
          TSkinWalk(parent).SkinWindowByClass(window);
      // A top-level window of the popup-menu class is skinned as it is created.
      if (cs && !(style & plat::WS_CHILD) && class_name == "#32768") self->SkinPopupMenu(window);
    } else if (code == plat::HCBT_DESTROYWND) {
      // Windows that are not tracked popups are ignored here.
      self->ForgetPopupMenu(window);
    }
  }
  return plat::CallNextHookEx(self ? self->hook_ : nullptr, code, wparam, lparam);
}

}  // namespace skin
