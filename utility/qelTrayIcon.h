/*
 * Declares the tray icon component on top of the library's custom timer. CycleIcons and
 * CycleInterval are the timer's own Enabled and Interval, so cycling the image list simply means
 * the timer is running. The separate Enabled field only gates the panel's notices. The icon comes
 * from a stored TIcon whose change handler passes its handle to SetIcon, or from an image-list
 * entry that RefreshIcon turns into an icon. Either way it ends up in icon_, the owned copy that
 * every shell record carries.
 */
#pragma once
// The tray icon: an icon in the panel's notification area with its tooltip,
// mouse events, balloons, icon cycling and minimising to the tray. Panels
// send no mouse movement and no double clicks here: OnMouseMove and
// OnDblClick never fire from the panel.
#include <functional>
#include <memory>
#include <string>

#include "platform/shell/NotifyIcon.h"
#include "platform/user/Subclass.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/GraphicsIcon.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "utility/qelComponents.h"

namespace utility {

// The ordinals 0 to 3 go straight into the balloon's icon flags in ShowBalloon.
enum TqelTrayIconInfoType { tiiNone, tiiInfo, tiiWarning, tiiError };

// Thrown by Show when the shell takes no icon.
class EqelTrayIcon : public vcl::Exception {
 public:
  using Exception::Exception;
};

// The panel's notices arrive at the hidden window as this message.
constexpr plat::UINT kTrayCallbackMessage = 1235;

class TqelTrayIcon : public TqelCustomTimer {
  VCL_DECLARE_CLASS(TqelTrayIcon, TqelCustomTimer)
 public:
  explicit TqelTrayIcon(vcl::TComponent* owner);
  ~TqelTrayIcon() override;

  // Turning cycling on or off starts or stops the inherited timer.
  bool CycleIcons() const { return TqelCustomTimer::Enabled(); }
  void SetCycleIcons(bool value) { TqelCustomTimer::SetEnabled(value); }
  uint32_t CycleInterval() const { return Interval(); }
  void SetCycleInterval(uint32_t value) { SetInterval(value); }
  // Only decides whether WndProc handles panel notices; the timer and the setters ignore it.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value) { enabled_ = value; }
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& value);
  // The icon shown; the component keeps its own copy.
  plat::HICON Icon() const { return icon_; }
  // Keeps a copy of `value` and destroys the previous copy; null clears the icon.
  void SetIcon(plat::HICON value);
  // The icon as a form stores it; what is read into it becomes the icon
  // shown. Not stored while an image list gives the icon.
  vcl::TIcon* IconObject() const { return icon_object_.get(); }
  void SetIconObject(vcl::TIcon* value) { icon_object_->Assign(value); }
  bool IsIconStored() const { return image_list_ == nullptr; }
  vcl::TCustomImageList* ImageList() const { return image_list_; }
  void SetImageList(vcl::TCustomImageList* value);
  int ImageIndex() const { return image_index_; }
  // Any value is accepted. An out-of-range index clears the icon, and Timer restarts from 0.
  void SetImageIndex(int value);
  int IconID() const { return icon_id_; }
  // Changing it while the icon is shown moves the icon to the new identifier.
  void SetIconID(int value);
  bool MinimizeToTray() const { return minimize_to_tray_; }
  void SetMinimizeToTray(bool value);
  bool MinimizeOnStart() const { return minimize_on_start_; }
  // Read only by Loaded.
  void SetMinimizeOnStart(bool value) { minimize_on_start_ = value; }
  vcl::TPopupMenu* PopupMenu() const { return popup_menu_; }
  void SetPopupMenu(vcl::TPopupMenu* value);
  bool PopupByLeft() const { return popup_by_left_; }
  // With this set, the left button opens the menu and a double click no longer runs the menu's
  // default item.
  void SetPopupByLeft(bool value) { popup_by_left_ = value; }
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool VisibleOnDesigning() const { return visible_on_designing_; }
  void SetVisibleOnDesigning(bool value);
  const std::string& InfoText() const { return info_text_; }
  // The balloon fields reach the shell only when ShowBalloon is called; setting them shows
  // nothing.
  void SetInfoText(const std::string& value) { info_text_ = value; }
  const std::string& InfoTitle() const { return info_title_; }
  void SetInfoTitle(const std::string& value) { info_title_ = value; }
  int InfoTimeout() const { return info_timeout_; }
  void SetInfoTimeout(int value) { info_timeout_ = value; }
  TqelTrayIconInfoType InfoType() const { return info_type_; }
  void SetInfoType(TqelTrayIconInfoType value) { info_type_ = value; }

  // Each event is checked before it is called, so any of them may be left empty.
  vcl::TNotifyEvent OnMinimize, OnClick, OnDblClick, OnPopupMenu, OnShow, OnHide, OnCycleIcons, OnBalloonShow,
      OnBalloonTimeout, OnBalloonClick;
  vcl::TMouseMoveEvent OnMouseMove;
  vcl::TMouseEvent OnMouseDown, OnMouseUp;

  void Loaded() override;
  // Builds the whole record from the fields each time it is called.
  virtual void FillData(plat::NOTIFYICONDATAA& data);
  virtual void Update();
  virtual void Show();
  virtual void Hide();
  virtual void PopupAtCursor();
  virtual void ShowApp();
  virtual void HideApp();
  virtual void ShowBalloon();

 protected:
  plat::LRESULT WndProc(plat::UINT msg, plat::WPARAM wparam, plat::LPARAM lparam) override;
  // An override should end in DefSubclassProc as this one does, or the form and later subclasses
  // stop getting their messages.
  virtual plat::LRESULT AppWndProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wparam, plat::LPARAM lparam);
  void Timer() override;
  virtual void MouseMove(vcl::TShiftState shift, int x, int y);
  virtual void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
  virtual void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y);
  virtual void Click();
  virtual void DblClick();
  virtual void Minimize();
  void Notification(vcl::TComponent* component, vcl::TOperation operation) override;

 private:
  static plat::LRESULT AppSubclass(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wparam, plat::LPARAM lparam,
                                   plat::UINT_PTR id, plat::DWORD_PTR data);
  // Design-time and loading states come from the component's own state only, unlike Destroying,
  // which also asks the owner.
  bool Designing() const { return ComponentState().Contains(vcl::csDesigning); }
  bool Reading() const { return ComponentState().Contains(vcl::csLoading); }
  bool Destroying() const;
  void HookApplication();
  void RefreshIcon();
  void Notify(plat::UINT notice);
  bool Add();
  // Adds the icon, or leaves it waiting for a panel: false then.
  bool ShowOrWait();
  vcl::TWinControl* OwnerControl() const;
  // The handler reads icon_object_ when it runs, not when it is built, so it works once the member
  // holds this very object.
  std::unique_ptr<vcl::TIcon> MakeIconObject() {
    auto icon = std::make_unique<vcl::TIcon>();
    icon->OnChange = [this](vcl::TObject*) { SetIcon(icon_object_->Handle()); };
    return icon;
  }

  bool enabled_ = true;
  std::string hint_;
  // Owned: created by CopyIcon in SetIcon and destroyed there or in the destructor.
  plat::HICON icon_ = nullptr;
  std::unique_ptr<vcl::TIcon> icon_object_ = MakeIconObject();
  vcl::TCustomImageList* image_list_ = nullptr;
  int image_index_ = 0;
  int icon_id_ = 0;
  bool minimize_to_tray_ = false;
  bool minimize_on_start_ = false;
  vcl::TPopupMenu* popup_menu_ = nullptr;
  bool popup_by_left_ = false;
  bool show_hint_ = true;
  // At run time this tracks whether the icon is in the panel. While reading it only holds the
  // stored value until Loaded.
  bool visible_ = false;
  bool visible_on_designing_ = false;
  bool waiting_for_panel_ = false;  // stored visible, no panel yet
  std::string info_text_;
  std::string info_title_;
  int info_timeout_ = 10000;
  TqelTrayIconInfoType info_type_ = tiiNone;
  // Show and ShowOrWait add NIF_ICON and Hide removes it; the message and tip flags stay.
  plat::UINT flags_ = plat::NIF_MESSAGE | plat::NIF_TIP;
  // Set by a left press on the icon and cleared on the release.
  bool click_pending_ = false;
  // The main form's window while it is subclassed, and null otherwise.
  plat::HWND hooked_ = nullptr;
};

}  // namespace utility
