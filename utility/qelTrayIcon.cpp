/*
 * Puts one icon into the shell's notification area and turns the shell's notices into component
 * events. Each add, change or removal goes through Shell_NotifyIconA with a record that FillData
 * builds fresh from the stored fields, so the setters only change fields and call Update while the
 * icon is shown. Notices reach WndProc, which hands mouse and balloon codes to Notify. The main
 * form's window is subclassed so that minimising it can move the program into the tray. Visible is
 * only stored while a form is read and is acted on in Loaded, and an icon that found no panel
 * waits until the taskbar message arrives.
 */
#include "utility/qelTrayIcon.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/Gdi.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Icon.h"
#include "platform/user/Input.h"
#include "platform/user/Subclass.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"
#include "utility/qelConsts.h"
#include "utility/qelSysUtils.h"
#include "utility/qelVclUtils.h"

namespace utility {

namespace {
// The panel's record: the extended form on this platform's profile.
size_t TipLimit() { return VersionFlags().RunningWin2000OrLater ? 127 : 63; }

// Copies at most `limit` characters and always leaves room for the terminator inside `size`.
// Example: a 200-character hint with limit 127 into a 128-byte field copies 127 characters and
// writes the terminator at index 127. An empty text writes only the terminator. `size` must be at
// least 1, or size - 1 wraps around.
void CopyText(char* into, size_t size, const std::string& text, size_t limit) {
  size_t n = std::min({text.size(), limit, size - 1});
  std::memcpy(into, text.data(), n);
  into[n] = '\0';
}

// The image list's picture at `index` as a new icon.
plat::HICON ListIcon(vcl::TCustomImageList* list, int index) {
  // Returns null for a missing list or for an index outside 0..Count-1. RefreshIcon passes that
  // null on to SetIcon, which clears the icon.
  if (!list || index < 0 || index >= list->Count()) return nullptr;
  vcl::TBitmap bitmap;
  list->GetBitmap(index, &bitmap);
  // Monochrome bitmap rows are padded to 16-bit words. For a 16×16 list, (16 + 15) / 16 * 2 gives
  // 2 bytes per row, and 16 rows give 32 bytes. All bytes are zero, so the mask lets every pixel
  // of the colour bitmap through.
  std::vector<uint8_t> zeros(static_cast<size_t>((list->Width() + 15) / 16 * 2 * list->Height()), 0);
  plat::HBITMAP mask = plat::CreateBitmap(list->Width(), list->Height(), 1, 1, zeros.data());
  plat::ICONINFO info;
  info.hbmColor = bitmap.Handle();
  info.hbmMask = mask;
  // CreateIconIndirect copies the bitmaps it is given, so the mask can be deleted at once, and the
  // colour bitmap goes away with `bitmap` at the end of scope. The caller owns the returned icon.
  plat::HICON icon = plat::CreateIconIndirect(&info);
  plat::DeleteObject(mask);
  return icon;
}
}  // namespace

// Publishes the properties to form streaming. The Default values match the field initialisers and
// the constructor, so a property left at its default is not written. The Icon property is written
// only while no image list supplies the icon.
VCL_IMPLEMENT_CLASS(
    TqelTrayIcon,
    BoolProp("CycleIcons", &TqelTrayIcon::CycleIcons, &TqelTrayIcon::SetCycleIcons).Default(false),
    IntProp("CycleInterval", &TqelTrayIcon::CycleInterval, &TqelTrayIcon::SetCycleInterval).Default(200),
    BoolProp("Enabled", &TqelTrayIcon::Enabled, &TqelTrayIcon::SetEnabled).Default(true),
    StrProp("Hint", &TqelTrayIcon::Hint, &TqelTrayIcon::SetHint),
    ObjProp("Icon", &TqelTrayIcon::IconObject, &TqelTrayIcon::SetIconObject)
        .Stored(&TqelTrayIcon::IsIconStored),
    RefProp("ImageList", &TqelTrayIcon::ImageList, &TqelTrayIcon::SetImageList),
    IntProp("ImageIndex", &TqelTrayIcon::ImageIndex, &TqelTrayIcon::SetImageIndex).Default(0),
    IntProp("IconID", &TqelTrayIcon::IconID, &TqelTrayIcon::SetIconID).Default(0),
    BoolProp("MinimizeToTray", &TqelTrayIcon::MinimizeToTray, &TqelTrayIcon::SetMinimizeToTray)
        .Default(false),
    BoolProp("MinimizeOnStart", &TqelTrayIcon::MinimizeOnStart, &TqelTrayIcon::SetMinimizeOnStart)
        .Default(false),
    RefProp("PopupMenu", &TqelTrayIcon::PopupMenu, &TqelTrayIcon::SetPopupMenu),
    BoolProp("PopupByLeft", &TqelTrayIcon::PopupByLeft, &TqelTrayIcon::SetPopupByLeft).Default(false),
    BoolProp("ShowHint", &TqelTrayIcon::ShowHint, &TqelTrayIcon::SetShowHint).Default(true),
    BoolProp("Visible", &TqelTrayIcon::Visible, &TqelTrayIcon::SetVisible).Default(false),
    BoolProp("VisibleOnDesigning", &TqelTrayIcon::VisibleOnDesigning, &TqelTrayIcon::SetVisibleOnDesigning)
        .Default(false),
    StrProp("InfoText", &TqelTrayIcon::InfoText, &TqelTrayIcon::SetInfoText),
    StrProp("InfoTitle", &TqelTrayIcon::InfoTitle, &TqelTrayIcon::SetInfoTitle),
    IntProp("InfoTimeout", &TqelTrayIcon::InfoTimeout, &TqelTrayIcon::SetInfoTimeout).Default(10000),
    EnumProp("InfoType", &TqelTrayIcon::InfoType, &TqelTrayIcon::SetInfoType,
             {"tiiNone", "tiiInfo", "tiiWarning", "tiiError"})
        .Default(tiiNone),
    EventProp("OnMinimize", &TqelTrayIcon::OnMinimize), EventProp("OnClick", &TqelTrayIcon::OnClick),
    EventProp("OnDblClick", &TqelTrayIcon::OnDblClick), EventProp("OnPopupMenu", &TqelTrayIcon::OnPopupMenu),
    EventProp("OnShow", &TqelTrayIcon::OnShow), EventProp("OnHide", &TqelTrayIcon::OnHide),
    EventProp("OnCycleIcons", &TqelTrayIcon::OnCycleIcons),
    EventProp("OnBalloonShow", &TqelTrayIcon::OnBalloonShow),
    EventProp("OnBalloonTimeout", &TqelTrayIcon::OnBalloonTimeout),
    EventProp("OnBalloonClick", &TqelTrayIcon::OnBalloonClick),
    EventProp("OnMouseMove", &TqelTrayIcon::OnMouseMove),
    EventProp("OnMouseDown", &TqelTrayIcon::OnMouseDown), EventProp("OnMouseUp", &TqelTrayIcon::OnMouseUp))

TqelTrayIcon::TqelTrayIcon(vcl::TComponent* owner) : TqelCustomTimer(owner) {
  // The timer runs only with a handler; the steps come from Timer.
  if (!Designing()) SetOnTimer([](vcl::TObject*) {});
  // Cycling is the inherited timer's Enabled flag, so the icon starts still. The interval matches
  // the published default of 200.
  SetCycleIcons(false);
  SetCycleInterval(200);
  // This only succeeds when the main form already has a window handle. Loaded and
  // SetMinimizeToTray try again later.
  HookApplication();
}

TqelTrayIcon::~TqelTrayIcon() {
  // Going away takes the icon along, and nothing else: no window is shown
  // while its owner may be going away too.
  // An icon still waiting for a panel goes as well.
  if (!Designing()) {
    plat::NOTIFYICONDATAA data;
    FillData(data);
    plat::Shell_NotifyIconA(plat::NIM_DELETE, &data);
    visible_ = false;
  }
  // The subclass is removed only while the form's window still exists, because AppSubclass clears
  // hooked_ on WM_NCDESTROY. The id is this object's address, the same one given in
  // HookApplication.
  if (hooked_)
    plat::RemoveWindowSubclass(hooked_, &TqelTrayIcon::AppSubclass, reinterpret_cast<plat::UINT_PTR>(this));
  // icon_ is the component's own copy made by SetIcon, so it is destroyed here.
  if (icon_) plat::DestroyIcon(icon_);
}

// True when this component or its owner is being destroyed. Hide uses it to leave the application
// and the owner window alone during teardown.
bool TqelTrayIcon::Destroying() const {
  if (ComponentState().Contains(vcl::csDestroying)) return true;
  return Owner() && Owner()->ComponentState().Contains(vcl::csDestroying);
}

// The main form stands for the application's window: its minimising is
// watched on the window's subclass chain, which others may join and leave
// in any order.
void TqelTrayIcon::HookApplication() {
  // The subclass is installed at most once per component and never at design time. Both the id and
  // the reference data are this object's address, so several tray icons can hook the same form
  // side by side.
  if (hooked_ || Designing()) return;
  vcl::TCustomForm* form = vcl::ApplicationMainForm();
  if (!form || !form->HandleAllocated()) return;
  hooked_ = form->Handle();
  plat::SetWindowSubclass(hooked_, &TqelTrayIcon::AppSubclass, reinterpret_cast<plat::UINT_PTR>(this),
                          reinterpret_cast<plat::DWORD_PTR>(this));
}

plat::LRESULT TqelTrayIcon::AppSubclass(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wparam,
                                        plat::LPARAM lparam, plat::UINT_PTR, plat::DWORD_PTR data) {
  auto* self = reinterpret_cast<TqelTrayIcon*>(data);
  // After WM_NCDESTROY the window is gone, so hooked_ is cleared to keep the destructor from
  // removing a subclass from a dead window. The message is still passed on.
  if (msg == plat::WM_NCDESTROY) self->hooked_ = nullptr;
  return self->AppWndProc(hwnd, msg, wparam, lparam);
}

plat::LRESULT TqelTrayIcon::AppWndProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wparam,
                                       plat::LPARAM lparam) {
  // Only a minimising resize with MinimizeToTray set moves the program to the tray. Every message,
  // this one included, continues down the chain through DefSubclassProc, so the form and other
  // subclasses still see it.
  if (msg == plat::WM_SIZE && wparam == plat::SIZE_MINIMIZED && minimize_to_tray_) Minimize();
  return plat::DefSubclassProc(hwnd, msg, wparam, lparam);
}

void TqelTrayIcon::Loaded() {
  TqelCustomTimer::Loaded();
  // The main form may only have its handle by now.
  HookApplication();
  // Visible only arrived while the description was read: the icon is added
  // once, here (by Minimize when the program starts in the tray).
  bool& shown = Designing() ? visible_on_designing_ : visible_;
  // `shown` refers to visible_on_designing_ in the designer and to visible_ at run time. Clearing
  // it before showing lets Show, ShowOrWait and SetVisible see a real change. Example: with
  // Visible=true and MinimizeOnStart stored, visible_ drops to false, ShowOrWait adds the icon and
  // sets visible_ true again, and Minimize's SetVisible(true) then returns at once.
  bool show = shown;
  shown = false;
  // Loading never fails for want of a panel: the icon waits for one and the
  // program starts on the screen.
  if (!Designing() && minimize_on_start_) {
    if (!ShowOrWait()) return;
    // Keeps the main form from appearing at start-up, since it goes straight to the tray.
    if (vcl::Application) vcl::Application->SetShowMainForm(false);
    Minimize();
  } else if (show) {
    // In the designer a failure to add throws from Show; at run time it only waits.
    if (Designing())
      Show();
    else
      ShowOrWait();
  }
}

bool TqelTrayIcon::ShowOrWait() {
  // NIF_ICON must be in flags_ before Add so that FillData passes the icon.
  flags_ |= plat::NIF_ICON;
  if (!Add()) {
    // While this is set, WndProc retries the add when the taskbar message arrives.
    waiting_for_panel_ = true;
    return false;
  }
  waiting_for_panel_ = false;
  // OnShow fires only after the shell has accepted the icon.
  visible_ = true;
  if (OnShow) OnShow(this);
  return true;
}

void TqelTrayIcon::FillData(plat::NOTIFYICONDATAA& data) {
  // Starting from a zeroed record leaves every field this method does not set empty, the balloon
  // text included.
  data = plat::NOTIFYICONDATAA{};
  data.hWnd = WindowHandle();
  data.uID = static_cast<plat::UINT>(icon_id_);
  data.uFlags = flags_;
  data.uCallbackMessage = kTrayCallbackMessage;
  // icon_ is null when no icon has been set.
  data.hIcon = icon_;
  // With ShowHint off, NIF_TIP stays in the flags but the tip is an empty string.
  if (show_hint_) CopyText(data.szTip, sizeof data.szTip, hint_, TipLimit());
}

bool TqelTrayIcon::Add() {
  // The panel names the icon after the application.
  if (vcl::Application) plat::SetNotifyIconTitle(vcl::Application->Title());
  plat::NOTIFYICONDATAA data;
  FillData(data);
  // Returns whether the shell accepted the icon; each caller decides what a failure means.
  return plat::Shell_NotifyIconA(plat::NIM_ADD, &data);
}

void TqelTrayIcon::Show() {
  flags_ |= plat::NIF_ICON;
  // No panel that takes icons: the program must not vanish into nowhere.
  if (!Add()) throw EqelTrayIcon(vcl::Format(SqelInsertToTrayFailed, Name()));
  // Which flag is set depends on the mode, so the designer's VisibleOnDesigning and the run-time
  // Visible never mix.
  if (Designing())
    visible_on_designing_ = true;
  else
    visible_ = true;
  if (OnShow) OnShow(this);
}

void TqelTrayIcon::Hide() {
  // Hiding also ends any wait for a panel, so a later taskbar message does not bring the icon
  // back.
  waiting_for_panel_ = false;
  // With NIF_ICON removed, a later Update sends no icon until Show or ShowOrWait sets it again.
  flags_ &= ~plat::NIF_ICON;
  plat::NOTIFYICONDATAA data;
  FillData(data);
  plat::Shell_NotifyIconA(plat::NIM_DELETE, &data);
  if (Designing())
    visible_on_designing_ = false;
  else
    visible_ = false;
  if (OnHide) OnHide(this);
  // During teardown neither the owner nor the application is touched.
  if (Destroying()) return;
  // Brings the application back so that a program minimised to the tray is not left with neither a
  // window nor an icon. The owner is also shown if it was hidden.
  if (minimize_to_tray_) ShowApp();
  if (vcl::TWinControl* owner = OwnerControl(); owner && !owner->Visible()) owner->SetVisible(true);
}

void TqelTrayIcon::Update() {
  plat::NOTIFYICONDATAA data;
  FillData(data);
  // Sends the current record as a change. The setters call this only while visible_ is set.
  plat::Shell_NotifyIconA(plat::NIM_MODIFY, &data);
}

void TqelTrayIcon::ShowBalloon() {
  // Before Windows 2000 this returns without doing anything.
  if (!VersionFlags().RunningWin2000OrLater) return;
  plat::NOTIFYICONDATAA data;
  FillData(data);
  // The balloon alone: the stored flags stay as they are.
  data.uFlags = plat::NIF_INFO;
  // The text is capped at 255 characters and the title at 63, each also bounded by its field size.
  CopyText(data.szInfo, sizeof data.szInfo, info_text_, 255);
  CopyText(data.szInfoTitle, sizeof data.szInfoTitle, info_title_, 63);
  data.uTimeout = static_cast<plat::UINT>(info_timeout_);
  // The enumeration's ordinal, 0 for tiiNone up to 3 for tiiError, is passed unchanged as the
  // balloon's icon flag.
  data.dwInfoFlags = static_cast<plat::DWORD>(info_type_);
  plat::Shell_NotifyIconA(plat::NIM_MODIFY, &data);
}

// These are overridable points that forward to ShowApplication and HideApplication. Hide, DblClick
// and Minimize go through them.
void TqelTrayIcon::ShowApp() { ShowApplication(); }
void TqelTrayIcon::HideApp() { HideApplication(); }

// Null when the owner is not a windowed control; every caller checks for that.
vcl::TWinControl* TqelTrayIcon::OwnerControl() const { return dynamic_cast<vcl::TWinControl*>(Owner()); }

plat::LRESULT TqelTrayIcon::WndProc(plat::UINT msg, plat::WPARAM wparam, plat::LPARAM lparam) {
  // Panel notices are handled only at run time and only while Enabled. The notice code arrives in
  // lparam.
  if (msg == kTrayCallbackMessage && !Designing() && enabled_) {
    try {
      Notify(static_cast<plat::UINT>(lparam));
    } catch (...) {
      if (!vcl::Application) throw;
      vcl::Application->HandleException(this);
    }
    // Tray notices stop here and never reach the base window procedure.
    return 0;
  }
  // The zero check keeps message 0 from being taken for the taskbar message when TaskbarMessage
  // returns 0.
  if (msg == TaskbarMessage() && TaskbarMessage() != 0) {
    // The panel came back: the icon is added again, and nothing else
    // changes (a program minimised to the tray stays there). An icon
    // stored visible that found no panel at start shows now.
    if (visible_)
      Add();
    else if (waiting_for_panel_)
      ShowOrWait();
  }
  // Every other message, the taskbar message included, still goes to the base timer's window
  // procedure.
  return TqelCustomTimer::WndProc(msg, wparam, lparam);
}

void TqelTrayIcon::Notify(plat::UINT notice) {
  // The position is read from the shell for this icon's identifier, not from the message.
  plat::POINT pos = plat::NotifyIconEventPos(WindowHandle(), static_cast<plat::UINT>(icon_id_));
  vcl::TShiftState shift = CurrentShiftState();
  switch (notice) {
    case plat::WM_MOUSEMOVE:
      MouseMove(shift, pos.x, pos.y);
      break;
    case plat::WM_LBUTTONDOWN:
      // Each button event adds its own button to the shift set.
      MouseDown(vcl::mbLeft, shift + vcl::TShiftState{vcl::ssLeft}, pos.x, pos.y);
      // A click needs both halves on this icon. A release whose press did not come through here
      // only raises OnMouseUp. Example: a press then a release gives OnMouseDown, OnMouseUp and
      // OnClick, followed by the menu when PopupByLeft is set.
      click_pending_ = true;
      break;
    case plat::WM_LBUTTONUP:
      MouseUp(vcl::mbLeft, shift + vcl::TShiftState{vcl::ssLeft}, pos.x, pos.y);
      if (click_pending_) Click();
      if (popup_by_left_) PopupAtCursor();
      // Cleared after each release, so the next click needs a new press.
      click_pending_ = false;
      break;
    case plat::WM_LBUTTONDBLCLK:
      // The double-click notice raises no down, up or click events of its own.
      DblClick();
      break;
    case plat::WM_RBUTTONDOWN:
      MouseDown(vcl::mbRight, shift + vcl::TShiftState{vcl::ssRight}, pos.x, pos.y);
      break;
    case plat::WM_RBUTTONUP:
      MouseUp(vcl::mbRight, shift + vcl::TShiftState{vcl::ssRight}, pos.x, pos.y);
      // The right button always tries the menu. PopupAtCursor returns when there is no menu or it
      // does not pop up automatically.
      PopupAtCursor();
      break;
    case plat::WM_MBUTTONDOWN:
      MouseDown(vcl::mbMiddle, shift + vcl::TShiftState{vcl::ssMiddle}, pos.x, pos.y);
      break;
    case plat::WM_MBUTTONUP:
      MouseUp(vcl::mbMiddle, shift + vcl::TShiftState{vcl::ssMiddle}, pos.x, pos.y);
      break;
    case plat::NIN_BALLOONSHOW:
      if (OnBalloonShow) OnBalloonShow(this);
      break;
    case plat::NIN_BALLOONTIMEOUT:
      if (OnBalloonTimeout) OnBalloonTimeout(this);
      break;
    case plat::NIN_BALLOONUSERCLICK:
      if (OnBalloonClick) OnBalloonClick(this);
      break;
  }
}

void TqelTrayIcon::MouseMove(vcl::TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TqelTrayIcon::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TqelTrayIcon::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // The owner's window is brought to the foreground on every release, before the handler runs.
  if (vcl::TWinControl* owner = OwnerControl(); owner && owner->HandleAllocated())
    plat::SetForegroundWindow(owner->Handle());
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TqelTrayIcon::Click() {
  if (OnClick) OnClick(this);
}

void TqelTrayIcon::DblClick() {
  vcl::TWinControl* owner = OwnerControl();
  // With a menu that pops up on the right button, a double click runs the menu's default item
  // instead of toggling the application. Only the first top-level item marked Default is clicked.
  if (popup_menu_ && popup_menu_->AutoPopup() && !popup_by_left_) {
    for (int i = 0; i < popup_menu_->Items()->Count(); ++i) {
      vcl::TMenuItem* item = popup_menu_->Items()->Items(i);
      if (item->Default()) {
        item->Click();
        break;
      }
    }
    if (OnDblClick) OnDblClick(this);
    // The owner comes to the front after the handlers. The early return skips the tray toggle
    // below.
    if (owner && owner->HandleAllocated()) plat::SetForegroundWindow(owner->Handle());
    return;
  }
  // Otherwise, at run time, a double click toggles the application: a visible owner is hidden into
  // the tray and a hidden one is brought back.
  if (!Designing() && minimize_to_tray_ && owner) {
    if (owner->Visible())
      HideApp();
    else
      ShowApp();
  }
  if (OnDblClick) OnDblClick(this);
}

void TqelTrayIcon::PopupAtCursor() {
  // Without a menu, or with AutoPopup off, nothing happens and OnPopupMenu does not fire.
  if (!popup_menu_ || !popup_menu_->AutoPopup()) return;
  plat::POINT pos = plat::NotifyIconEventPos(WindowHandle(), static_cast<plat::UINT>(icon_id_));
  // Pending messages are handled before the menu opens.
  if (vcl::Application) vcl::Application->ProcessMessages();
  vcl::TWinControl* owner = OwnerControl();
  // Bringing the owner to the foreground before the menu and posting WM_NULL after it follows the
  // TrackPopupMenu rules, so the menu closes when the user clicks elsewhere.
  if (owner && owner->HandleAllocated()) plat::SetForegroundWindow(owner->Handle());
  // Lets the menu's handlers reach this component through PopupComponent.
  popup_menu_->SetPopupComponent(this);
  popup_menu_->Popup(pos.x, pos.y);
  if (owner && owner->HandleAllocated()) plat::PostMessageA(owner->Handle(), plat::WM_NULL, 0, 0);
  // OnPopupMenu fires only after Popup returns.
  if (OnPopupMenu) OnPopupMenu(this);
}

void TqelTrayIcon::Minimize() {
  if (Designing()) return;
  // The icon first: without a panel to hold it the application stays where it is.
  SetVisible(true);
  // SetVisible(true) does nothing when the icon is already shown, so minimising again adds no
  // second icon.
  HideApp();
  if (OnMinimize) OnMinimize(this);
}

void TqelTrayIcon::Timer() {
  // The base Timer runs first.
  TqelCustomTimer::Timer();
  // An empty list has nothing to step through.
  if (!image_list_ || image_list_->Count() == 0) return;
  // Wraps to the first image after the last one, and also when the index is out of range. With 3
  // images, 0 goes to 1, 1 to 2 and 2 to 0, while 5 or -1 go to 0. SetImageIndex then rebuilds the
  // icon.
  SetImageIndex(image_index_ >= image_list_->Count() - 1 ? 0 : image_index_ + 1);
  if (OnCycleIcons) OnCycleIcons(this);
}

void TqelTrayIcon::SetHint(const std::string& value) {
  // An equal value changes nothing. A new tip reaches the shell at once only while the icon is
  // shown; otherwise the next Add carries it.
  if (value == hint_) return;
  hint_ = value;
  if (visible_) Update();
}

void TqelTrayIcon::SetShowHint(bool value) {
  if (value == show_hint_) return;
  show_hint_ = value;
  if (visible_) Update();
}

void TqelTrayIcon::SetIcon(plat::HICON value) {
  // The previous copy is destroyed first. Only a copy of `value` is kept, so the caller still owns
  // it, and null clears the icon.
  if (icon_) plat::DestroyIcon(icon_);
  icon_ = value ? plat::CopyIcon(value) : nullptr;
  if (visible_) Update();
}

void TqelTrayIcon::RefreshIcon() {
  // With no image list, the current icon stays.
  if (!image_list_) return;
  plat::HICON icon = ListIcon(image_list_, image_index_);
  SetIcon(icon);
  // The temporary icon from ListIcon is freed because SetIcon has kept its own copy.
  if (icon) plat::DestroyIcon(icon);
}

void TqelTrayIcon::SetImageList(vcl::TCustomImageList* value) {
  if (value == image_list_) return;
  // Free notifications move to the new list, so Notification clears image_list_ if that list is
  // freed.
  if (image_list_) image_list_->RemoveFreeNotification(this);
  image_list_ = value;
  if (image_list_) image_list_->FreeNotification(this);
  // While reading, the icon is not rebuilt.
  if (!Reading()) RefreshIcon();
}

void TqelTrayIcon::SetImageIndex(int value) {
  // There is no equality check, so setting the same index rebuilds the icon from the list.
  image_index_ = value;
  if (!Reading()) RefreshIcon();
}

void TqelTrayIcon::SetIconID(int value) {
  if (value == icon_id_) return;
  // A hidden icon, or one being read, only stores the number; the next Add uses it.
  if (!visible_ || Reading()) {
    icon_id_ = value;
    return;
  }
  // The icon moves to its new identifier; the application is not touched.
  plat::NOTIFYICONDATAA data;
  // The delete must go out under the old identifier before icon_id_ changes, since FillData reads
  // that field.
  FillData(data);
  plat::Shell_NotifyIconA(plat::NIM_DELETE, &data);
  icon_id_ = value;
  Add();
}

void TqelTrayIcon::SetMinimizeToTray(bool value) {
  minimize_to_tray_ = value;
  // Tries to hook the main form in case it has a window handle by now. An existing hook stays when
  // the flag is turned off, and AppWndProc checks the flag.
  HookApplication();
}

void TqelTrayIcon::SetPopupMenu(vcl::TPopupMenu* value) {
  if (value == popup_menu_) return;
  // As with the image list, free notifications follow the pointer.
  if (popup_menu_) popup_menu_->RemoveFreeNotification(this);
  popup_menu_ = value;
  if (popup_menu_) popup_menu_->FreeNotification(this);
}

void TqelTrayIcon::SetVisible(bool value) {
  // A waiting icon has visible_ false, so this case must come before the equality check below.
  // Otherwise SetVisible(false) would return without ending the wait.
  if (!value && waiting_for_panel_) {
    // Not shown yet: it only stops waiting.
    waiting_for_panel_ = false;
    plat::NOTIFYICONDATAA data;
    FillData(data);
    plat::Shell_NotifyIconA(plat::NIM_DELETE, &data);
    return;
  }
  // In the designer Visible does not touch the panel; VisibleOnDesigning does.
  if (Designing() || value == visible_) return;
  // While the description is read the value only arrives; Loaded shows it.
  if (Reading()) {
    visible_ = value;
    return;
  }
  if (value)
    Show();
  else
    Hide();
}

void TqelTrayIcon::SetVisibleOnDesigning(bool value) {
  // At run time, or while reading, the value is only stored, and Loaded acts on it in the
  // designer.
  if (!Designing() || Reading()) {
    visible_on_designing_ = value;
    return;
  }
  // Show and Hide set visible_on_designing_ themselves.
  if (value != visible_on_designing_) value ? Show() : Hide();
}

void TqelTrayIcon::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  TqelCustomTimer::Notification(component, operation);
  // Only removals matter: a freed menu or image list is forgotten so its pointer is not used
  // again.
  if (operation != vcl::opRemove) return;
  if (component == popup_menu_) popup_menu_ = nullptr;
  if (component == image_list_) image_list_ = nullptr;
}

}  // namespace utility
