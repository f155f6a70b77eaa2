/*
 * Skins a window's frame and menu bar and keeps the list of companions that skin its controls.
 * AttachForm or AttachHandle reads the window's styles, subclasses it, takes its menu off and
 * strips the caption where the flags allow. SKM_INITFORM then runs InitForm, which skins the child
 * controls and resizes the window around the skin's borders. RefreshSkin reapplies a changed skin;
 * RestoreWindow undoes everything, and DetachOnDestroy tears down without touching the window.
 * `phase_` orders these steps: 0 before init, 5 during the first resize, 1 normally, 3 during a
 * refresh, 4 while destroying and 6 afterwards. Messages pass through WindowProc, then
 * SecondStage, then ThirdStage (from phase 1 on), then the next procedure.
 */
#include "skin/WinSkinForm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/gdi/TextLayout.h"
#include "platform/kernel/ScopeGuard.h"
#include "platform/kernel/SystemInfo.h"
#include "platform/user/Controls.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Menu.h"
#include "platform/user/Messages.h"
#include "platform/user/NonClient.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/Subclass.h"
#include "platform/user/WindowMessages.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"
#include "skin/SkinData.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinDlg.h"
#include "skin/WinSkinMenu.h"
#include "skin/WinSkinMenuItems.h"
#include "skin/WinSkinScroll.h"
#include "skin/WinSkinWalk.h"
#include "skin/WinSubClass.h"

namespace skin {

namespace {

constexpr plat::UINT_PTR kSubclassId = 0x534B;  // one chain entry per form skin
// Tested against the window style when the caption is full and the frame is not thick; a match
// selects border kind 3.
constexpr plat::DWORD kDsModalFrame = 0x80;
// Sits in caption_flags_ above the 8, 2 and 1 bits taken from the system-menu, minimize and
// maximize styles. When set, the caption style is removed while the window is skinned.
constexpr int kStripCaption = 0x10;
// Text against its ground below this ratio is hard to read.
constexpr double kReadableContrast = 4.5;

double RelativeLuminance(vcl::TColor colour) {
  // ColorToRGB puts red in the low byte, green in the next and blue in the third. Each channel is
  // linearised and then weighted, so white gives 1.0 and black 0.0.
  const auto rgb = static_cast<uint32_t>(vcl::ColorToRGB(colour));
  auto linear = [](uint32_t v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(rgb & 0xFF) + 0.7152 * linear(rgb >> 8 & 0xFF) + 0.0722 * linear(rgb >> 16 & 0xFF);
}

double Contrast(vcl::TColor a, vcl::TColor b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  // The ratio runs from 1 for equal colours to 21 for white against black: 1.05 / 0.05.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// True when a label standing on `parent`'s ground (directly or through
// containers that take their parent's colour) has text that reads on `own`
// but would not on `face`.
bool TextWantsOwnGround(const vcl::TWinControl* parent, vcl::TColor own, vcl::TColor face) {
  // Labels with their own opaque colour are skipped, because they paint their own ground. Only
  // containers that take their parent's colour are searched in turn. For example, white text on a
  // light face falls below 4.5, and a dark own colour contrasts better, so the result is true.
  for (int i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* control = parent->Controls(i);
    if (auto* label = dynamic_cast<vcl::TCustomLabel*>(control)) {
      if (!label->Transparent() && !label->ParentColor()) continue;
      const vcl::TColor text = label->Font()->Color();
      if (Contrast(text, face) < kReadableContrast && Contrast(text, own) > Contrast(text, face)) return true;
    } else if (auto* box = dynamic_cast<vcl::TWinControl*>(control); box && box->ParentColor()) {
      if (TextWantsOwnGround(box, own, face)) return true;
    }
  }
  return false;
}

// The skin's face stands in for a form's colour, except where the form's
// description chose a colour its text needs (light labels on a dark form).
vcl::TColor SkinnedGround(const vcl::TCustomForm* form, vcl::TColor own, vcl::TColor face) {
  return TextWantsOwnGround(form, own, face) ? own : face;
}

}  // namespace

// The companion list is created here and lives as long as this object.
TWinSkinForm::TWinSkinForm(plat::HWND window)
    : vcl::TComponent(nullptr), handle_(window), skin_controls_(std::make_unique<TSkinControlList>()) {}

// Companions are unskinned before the subclass is removed, and the menu bar and non-client objects
// are released last.
TWinSkinForm::~TWinSkinForm() {
  skin_controls_->UnskinAll();
  if (attached_) Detach();
  if (form_) form_->RemoveFreeNotification(this);
  menu_bar_.reset();
  FreeNCObjects();
  system_popup_.reset();
}

void TWinSkinForm::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  vcl::TComponent::Notification(component, operation);
  // Once the form is freed it is forgotten, together with its hook flag, so that Detach and
  // RestoreWindow do not touch it.
  if (operation == vcl::opRemove && component == form_) {
    form_ = nullptr;
    form_hooked_ = false;
  }
}

// AutoScroll is turned off when the form publishes it. The window hook is added only for a skinned
// frame, and only once. The form's colour is saved before it is replaced, and RestoreWindow puts
// the saved colour back.
void TWinSkinForm::AttachForm(TSkinData* skin_data, vcl::TCustomForm* form) {
  form_ = form;
  if (form_) {
    form_->FreeNotification(this);
    if (vcl::IsPublishedProp(form_, "AutoScroll")) vcl::SetPropValue(form_, "AutoScroll", "False");
  }
  AttachHandle(skin_data);
  if (form_ && frame_skinned_ && !form_hooked_)
    form_hooked_ = form_->AddWindowProcHook(
        this, [this](vcl::TMessage& m, const vcl::TWndHookNext& next) { FormHook(m, next); });
  if (form_) {
    saved_colour_ = form_->Color();
    colour_saved_ = true;
    form_->SetColor(SkinnedGround(form_, saved_colour_, skin_data->Skin().ButtonFace));
    if (skin_data->SkinControls().Contains(xcMenuItem)) SetMainMenusOwnerDraw(skin_data, form_, true);
  }
}

// Runs once per attachment. A manager still in state 0 moves to 1. The hover timer is made on
// first use, disabled, with a 250 ms interval.
void TWinSkinForm::AttachHandle(TSkinData* skin_data) {
  if (attached_) return;
  if (TSkinManage* manager = SkinManager(); manager && manager->State() == 0) manager->SetState(1);
  skin_data_ = skin_data;
  if (!hover_timer_) {
    hover_timer_ = std::make_unique<vcl::TTimer>(nullptr);
    hover_timer_->SetEnabled(false);
    hover_timer_->SetInterval(250);
    hover_timer_->OnTimer = [this](vcl::TObject*) { HoverTick(); };
  }
  frame_skinned_ = skin_data->SkinControls().Contains(xcMainMenu);
  style_ = static_cast<plat::DWORD>(plat::GetWindowLongA(handle_, plat::GWL_STYLE));
  ex_style_ = static_cast<plat::DWORD>(plat::GetWindowLongA(handle_, plat::GWL_EXSTYLE));
  right_to_left_ = (ex_style_ & plat::WS_EX_LEFTSCROLLBAR) != 0;
  child_ = (style_ & plat::WS_CHILD) != 0;
  char name[101] = {};
  plat::GetClassNameA(handle_, name, sizeof name);
  class_name_ = name;
  owner_ = plat::GetWindow(handle_, plat::GW_OWNER);

  caption_flags_ = 0;
  if (style_ & plat::WS_SYSMENU) caption_flags_ |= 8;
  if (style_ & plat::WS_MINIMIZEBOX) caption_flags_ |= 2;
  if (style_ & plat::WS_MAXIMIZEBOX) caption_flags_ |= 1;
  ReadWindowState();
  thick_frame_ = (style_ & plat::WS_THICKFRAME) != 0;

  // Border kinds: 0 is a full caption with a thick frame, 3 is a modal frame, 1 is a full caption
  // otherwise and 2 is no full caption. The extended modal-frame style and the dialog class names
  // below force kind 3.
  border_kind_ = 1;
  if ((style_ & plat::WS_CAPTION) == plat::WS_CAPTION)
    border_kind_ = thick_frame_ ? 0 : (style_ & kDsModalFrame) ? 3 : 1;
  else
    border_kind_ = 2;
  if (ex_style_ & plat::WS_EX_DLGMODALFRAME) border_kind_ = 3;

  // The platform's version profile decides whether the caption style is
  // taken off while skinned: application windows and ownerless windows.
  plat::OSVERSIONINFOA version;
  version.dwOSVersionInfoSize = sizeof version;
  if (plat::GetVersionExA(&version) && version.dwMajorVersion >= 5 && version.dwMinorVersion == 0 &&
      ((ex_style_ & plat::WS_EX_APPWINDOW) || !owner_))
    caption_flags_ |= kStripCaption;

  std::string lower = vcl::LowerCase(class_name_);
  if (lower == "#32770" || lower == "tmessageform") {
    border_kind_ = 3;
    dialog_ = true;
  }
  // Top-level framed windows stop redrawing here; InitForm turns redrawing back on.
  if (!child_ && frame_skinned_ && border_kind_ != 2)
    plat::SendMessageA(handle_, plat::WM_SETREDRAW, plat::FALSE, 0);

  plat::SetWindowSubclass(handle_, &TWinSkinForm::SubclassProc, kSubclassId,
                          reinterpret_cast<plat::DWORD_PTR>(this));
  attached_ = true;

  if (frame_skinned_) {
    // The skinned bar takes the menu off the window and draws it itself.
    if (plat::GetMenu(handle_)) {
      had_menu_ = true;
      menu_bar_height_ = plat::GetSystemMetrics(plat::SM_CYMENU);
      auto* menu = form_ ? dynamic_cast<vcl::TMenu*>(form_->Menu()) : nullptr;
      menu_bar_ = std::make_unique<TWinSkinMenu>(this, skin_data, menu);
      menu_bar_->ReadMenu();
    }
    // A minimized window keeps its caption style; SecondStage sets it again on WM_GETMINMAXINFO.
    if (window_state_ != 2) SetCaptionStyle(false);
    BuildNCMetrics();
  } else {
    // Without a skinned frame there is no first resize, so the window goes straight to the normal
    // phase.
    phase_ = 1;
  }
}

void TWinSkinForm::ReadWindowState() {
  // 2 means minimized, 1 maximized and 0 anything else; the state is left unchanged when the
  // placement cannot be read.
  plat::WINDOWPLACEMENT placement;
  placement.length = sizeof placement;
  if (!plat::GetWindowPlacement(handle_, &placement)) return;
  switch (placement.showCmd) {
    case plat::SW_SHOWMINIMIZED:
    case plat::SW_MINIMIZE:
    case plat::SW_SHOWMINNOACTIVE:
      window_state_ = 2;
      break;
    case plat::SW_SHOWMAXIMIZED:
      window_state_ = 1;
      break;
    default:
      window_state_ = 0;
  }
}

void TWinSkinForm::ReattachScroll(plat::HWND old_window) {
  // The control made a new window: the companion of the old one goes and one
  // of the same family takes the control again, with its settings.
  auto* old = dynamic_cast<TSkinScrollbar*>(old_window ? skin_controls_->Find(old_window) : nullptr);
  if (!old) return;
  // The control and the old companion's settings are copied before Free, which ends the old
  // companion.
  vcl::TWinControl* control = old->Control();
  const bool list_view = dynamic_cast<TSkinListView*>(old) != nullptr;
  const int mode = old->Mode;
  const bool colour = old->UseSkinColour;
  const bool border = old->DrawBorder;
  TSkinControl::Free(old);
  if (!control || !control->HandleAllocated() || !skin_data_) return;
  TSkinScrollbar* companion = list_view ? new TSkinListView(control) : new TSkinScrollbar(control);
  companion->Mode = mode;
  companion->DrawBorder = border;
  companion->AttachControl(this, skin_data_, colour, WorkCanvas());
  // A companion that failed to attach is freed rather than kept in the list.
  if (!companion->Attached()) TSkinControl::Free(companion);
}

void TWinSkinForm::InitForm() {
  init_done_ = true;
  system_menu_ = plat::GetSystemMenu(handle_, plat::FALSE);
  LoadWindowIcon();
  plat::RECT window{}, client{};
  plat::GetWindowRect(handle_, &window);
  plat::GetClientRect(handle_, &client);
  // The platform frame's size is recorded so that RestoreWindow can undo the skin's borders. For
  // example, a 408x300 window with a 400x273 client gives 8 and 27.
  std_nc_width_ = (window.right - window.left) - (client.right - client.left);
  std_nc_height_ = (window.bottom - window.top) - (client.bottom - client.top);
  client_at_init_ = client;
  if (!child_ && frame_skinned_) {
    plat::SendMessageA(handle_, plat::WM_SETREDRAW, plat::TRUE, 0);
    plat::RedrawWindow(handle_, nullptr, nullptr,
                       plat::RDW_INVALIDATE | plat::RDW_ERASE | plat::RDW_INTERNALPAINT | plat::RDW_FRAME);
  }
  TSkinWalk walk(this);
  if (form_)
    walk.SkinFormControls(form_);
  else
    walk.WalkChildWindows(handle_);
  // Done only on the first init, for a top-level window with a caption frame that is not
  // minimized. A maximized window only has its frame recalculated; any other gets its region.
  if (phase_ == 0 && !child_ && border_kind_ != 2 && window_state_ != 2) {
    phase_ = 5;
    ResizeForSkin(false);
    phase_ = 1;
    if (window_state_ == 1)
      plat::SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                         plat::SWP_NOSIZE | plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE |
                             plat::SWP_FRAMECHANGED);
    else
      BuildRegion();
  }
  phase_ = 1;
}

// Adds the skin's borders and the menu strip to a client size. For example, a form client of
// 400x270, a 20-pixel menu and borders of 4, 4, 30 and 4 give 408 by 250+30+4+20 = 304. A
// maximized window only has its frame recalculated.
void TWinSkinForm::ResizeForSkin(bool keep_client) {
  plat::UINT flags = plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_FRAMECHANGED;
  if (phase_ == 3) flags |= plat::SWP_NOACTIVATE;
  if (window_state_ == 1) {
    plat::SetWindowPos(handle_, nullptr, 0, 0, 0, 0, flags | plat::SWP_NOSIZE);
    return;
  }
  int cw, ch;
  plat::RECT now{};
  plat::GetClientRect(handle_, &now);
  if (keep_client && phase_ == 3) {
    // A new skin on a framed window: the client area is already the skinned
    // one. Taking the menu strip off again would shrink a form with a menu
    // by its height at every change of skin.
    cw = now.right - now.left;
    ch = now.bottom - now.top;
  } else if (form_) {
    // The client area took the strip of the menu that was taken off.
    cw = form_->ClientWidth();
    ch = form_->ClientHeight() - menu_bar_height_;
  } else {
    cw = client_at_init_.right - client_at_init_.left;
    ch = client_at_init_.bottom - client_at_init_.top;
  }
  int width = cw + border_left_ + border_right_;
  int height = ch + border_top_ + border_bottom_ + menu_bar_height_;
  // A dialog is widened to fit its caption text, measured in the caption font, plus the title's
  // text offsets. Its children are moved right by half of the extra width; for example, a width of
  // 200 and a need of 260 move each child 30 pixels.
  if (dialog_ && !keep_client) {
    std::string text(1000, '\0');
    // The caption is read into a 1000-character buffer and trimmed to the length actually
    // returned.
    text.resize(static_cast<size_t>(plat::GetWindowTextA(handle_, text.data(), 1000)));
    text = caption_prefix_ + text + caption_suffix_;
    int text_width = 0;
    if (plat::HDC dc = plat::GetDC(nullptr)) {
      plat::HGDIOBJ old = plat::SelectObject(dc, skin_data_->CaptionFont()->Handle());
      plat::RECT r{0, 0, 0, 0};
      SkinDrawText(dc, text, &r, plat::DT_CALCRECT | plat::DT_SINGLELINE);
      text_width = r.right - r.left;
      plat::SelectObject(dc, old);
      plat::ReleaseDC(nullptr, dc);
    }
    const TDataSkinTitle* title = skin_data_->Skin().Title.get();
    int needed = text_width + (title ? title->TextShift() + title->TextRightClip() : 0);
    if (width < needed) {
      int shift = (needed - width) / 2;
      for (plat::HWND c = plat::GetWindow(handle_, plat::GW_CHILD); c;
           c = plat::GetWindow(c, plat::GW_HWNDNEXT)) {
        plat::RECT r{};
        plat::GetWindowRect(c, &r);
        plat::POINT p{r.left, r.top};
        plat::ScreenToClient(handle_, &p);
        plat::SetWindowPos(
            c, nullptr, p.x + shift, p.y, 0, 0,
            plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_NOSENDCHANGING);
      }
      width = needed;
    }
  }
  plat::SetWindowPos(handle_, nullptr, 0, 0, width, height, flags);
}

// Acts only when the strip bit is set. `flag` true puts the caption style back and false takes it
// off; the style is written only when it changes.
void TWinSkinForm::SetCaptionStyle(bool flag) {
  if (!(caption_flags_ & kStripCaption)) return;
  auto style = static_cast<plat::DWORD>(plat::GetWindowLongA(handle_, plat::GWL_STYLE));
  plat::DWORD next = flag ? style | plat::WS_CAPTION : style & ~plat::WS_CAPTION;
  if (next != style) plat::SetWindowLongA(handle_, plat::GWL_STYLE, static_cast<plat::LONG>(next));
}

// Acts only when the caption is not stripped. `flag` true removes the system menu style; false
// restores it only if the window had it at attach time.
void TWinSkinForm::SetSysMenuStyle(bool flag) {
  if (caption_flags_ & kStripCaption) return;
  auto style = static_cast<plat::DWORD>(plat::GetWindowLongA(handle_, plat::GWL_STYLE));
  plat::DWORD next = style;
  if (flag)
    next &= ~plat::WS_SYSMENU;
  else if (caption_flags_ & 8)
    next |= plat::WS_SYSMENU;
  if (next != style) plat::SetWindowLongA(handle_, plat::GWL_STYLE, static_cast<plat::LONG>(next));
}

// The timer and the form hook are always released; the subclass is removed only while attached.
void TWinSkinForm::Detach() {
  StopHoverTimer();
  if (form_ && form_hooked_) form_->RemoveWindowProcHook(this);
  form_hooked_ = false;
  if (!attached_) return;
  plat::RemoveWindowSubclass(handle_, &TWinSkinForm::SubclassProc, kSubclassId);
  attached_ = false;
}

bool TWinSkinForm::AddSkinControl(TSkinControl* companion) { return skin_controls_->Add(companion); }

void TWinSkinForm::RemoveSkinControl(TSkinControl* companion) { skin_controls_->Remove(companion); }

void TWinSkinForm::RestoreWindow() {
  skin_controls_->UnskinAll();
  // The form's menus lose the skin's handlers (and only those).
  if (form_ && phase_ != 4) {
    SetPopupMenusOwnerDraw(skin_data_, form_, false);
    SetMainMenusOwnerDraw(skin_data_, form_, false);
  }
  if (!frame_skinned_) {
    // Only the controls were skinned: the window's procedure goes back.
    if (form_ && colour_saved_ && phase_ != 4) form_->SetColor(saved_colour_);
    Detach();
    return;
  }
  Detach();
  if (form_ && colour_saved_ && phase_ != 4) form_->SetColor(saved_colour_);
  SetSysMenuStyle(false);
  SetCaptionStyle(true);
  if (menu_bar_) {
    // The window gets back the menu the bar shows; with it, the strip is the
    // platform's again.
    if (plat::IsMenu(menu_bar_->MenuHandle())) plat::SetMenu(handle_, menu_bar_->MenuHandle());
    menu_bar_.reset();
  }
  if (phase_ != 4 && !child_) {
    plat::RECT r{};
    plat::GetWindowRect(handle_, &r);
    // The skin's borders are swapped back for the platform frame's. For example, a 412-wide window
    // with borders of 12 and a platform frame of 8 becomes 408 wide.
    int width = (r.right - r.left) - (border_left_ + border_right_ - std_nc_width_);
    int height = (r.bottom - r.top) - (border_top_ + border_bottom_ - std_nc_height_);
    if (!init_done_) {
      // Never resized for the skin: the platform's frame comes back as it was.
      width = r.right - r.left;
      height = r.bottom - r.top;
    }
    plat::SetWindowPos(handle_, nullptr, 0, 0, width, height,
                       plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_FRAMECHANGED);
  }
  if (region_owned_) {
    plat::SetWindowRgn(handle_, nullptr, plat::TRUE);
    region_owned_ = false;
  }
}

// Releases only what this object holds, with no resizing, region or colour change, because the
// window is being destroyed.
void TWinSkinForm::DetachOnDestroy() {
  Detach();
  skin_controls_->UnskinAll();
  menu_bar_.reset();
  FreeNCObjects();
}

void TWinSkinForm::RefreshSkin() {
  if (form_) {
    const vcl::TColor face = skin_data_->Skin().ButtonFace;
    // The main form and every form among its components are recoloured against the new face.
    form_->SetColor(SkinnedGround(form_, colour_saved_ ? saved_colour_ : form_->Color(), face));
    for (int i = 0; i < form_->ComponentCount(); ++i)
      if (auto* f = dynamic_cast<vcl::TCustomForm*>(form_->Components(i)))
        f->SetColor(SkinnedGround(f, f->Color(), face));
  }
  skin_controls_->RefreshAll();
  // Phase 3 makes ResizeForSkin keep the current client size and skip activation.
  phase_ = 3;
  if (frame_skinned_ && form_) {
    SetPopupMenusOwnerDraw(skin_data_, form_, true);
    ResizeForSkin(true);
    int h = form_->Height();
    // The height is moved up by one and back, so the form goes through a real size change.
    form_->SetHeight(h + 1);
    form_->SetHeight(h);
    // -1 is a size no window has, set just before the region is rebuilt.
    region_width_ = region_height_ = -1;
    BuildRegion();
  }
  phase_ = 1;
}

void TWinSkinForm::RepaintWindowNow(plat::HWND window) {
  plat::RedrawWindow(
      window, nullptr, nullptr,
      plat::RDW_INVALIDATE | plat::RDW_ERASE | plat::RDW_FRAME | plat::RDW_ALLCHILDREN | plat::RDW_UPDATENOW);
}

plat::LRESULT TWinSkinForm::SubclassProc(plat::HWND, plat::UINT message, plat::WPARAM wparam,
                                         plat::LPARAM lparam, plat::UINT_PTR, plat::DWORD_PTR ref) {
  auto* self = reinterpret_cast<TWinSkinForm*>(ref);
  // Counts nested calls on this form. ScopeExit lowers the count however WindowProc ends, so the
  // sweep runs only on the outermost return.
  ++self->depth_;
  plat::LRESULT result = 0;
  {
    plat::ScopeExit leave([self] { --self->depth_; });
    result = self->WindowProc(message, wparam, lparam);
  }
  // A form skin retired while its handlers ran is freed once they are done.
  if (self->depth_ == 0 && self->retired_)
    if (TSkinManage* manager = SkinManager()) manager->Sweep();
  return result;
}

plat::LRESULT TWinSkinForm::PassOn(plat::UINT message, plat::WPARAM wparam, plat::LPARAM lparam) {
  return plat::DefSubclassProc(handle_, message, wparam, lparam);
}

plat::LRESULT TWinSkinForm::WindowProc(plat::UINT message, plat::WPARAM wparam, plat::LPARAM lparam) {
  // Before init no non-client paint reaches the window, which was stopped from redrawing at
  // attach.
  if (message == plat::WM_NCPAINT && phase_ == 0) return 0;
  // Windows without a class-library form get transparent control text and the skin's face brush
  // for static controls and for the background.
  const bool foreign = form_ == nullptr;
  switch (message) {
    case plat::WM_CTLCOLORBTN: {
      plat::LRESULT r = PassOn(message, wparam, lparam);
      if (foreign) plat::SetBkMode(reinterpret_cast<plat::HDC>(wparam), plat::TRANSPARENT);
      return r;
    }
    case plat::WM_CTLCOLORSTATIC: {
      plat::LRESULT r = PassOn(message, wparam, lparam);
      if (!foreign) return r;
      plat::SetBkMode(reinterpret_cast<plat::HDC>(wparam), plat::TRANSPARENT);
      return reinterpret_cast<plat::LRESULT>(skin_data_->Skin().FaceBrush.Handle());
    }
    case plat::WM_ERASEBKGND: {
      plat::LRESULT r = PassOn(message, wparam, lparam);
      if (!foreign) return r;
      plat::RECT client{};
      plat::GetClientRect(handle_, &client);
      plat::FillRect(reinterpret_cast<plat::HDC>(wparam), &client, skin_data_->Skin().FaceBrush.Handle());
      return 1;
    }
    case plat::WM_NCDESTROY: {
      // Phase 4 lasts while everything is released, and the window still gets its own WM_NCDESTROY
      // before phase 6 and the manager's notice.
      phase_ = 4;
      DetachOnDestroy();
      plat::LRESULT r = PassOn(message, wparam, lparam);
      phase_ = 6;
      if (TSkinManage* manager = SkinManager()) manager->FormGone(this);
      return r;
    }
    case plat::WM_NCACTIVATE:
      if (phase_ == 0) return 0;
      break;
    case plat::WM_INITMENUPOPUP:
      // A bar popup's own item has had its command posted; its submenus are
      // announced as on the platform's bar, so their items' clicks run.
      if (menu_tracking_ && reinterpret_cast<plat::HMENU>(wparam) == open_popup_) return 0;
      // Kind 2 marks the system menu and kind 1 any other popup.
      if (TSkinManage* manager = SkinManager())
        manager->SetMenuKind(reinterpret_cast<plat::HMENU>(wparam) == system_menu_ ? 2 : 1);
      return PassOn(message, wparam, lparam);
    case SKM_INITFORM:
      InitForm();
      return 0;
    case SKM_ISSKINNED:
      return 1;
    case SKM_REATTACHSCROLL:
      ReattachScroll(reinterpret_cast<plat::HWND>(wparam));
      return 0;
    case SKM_REFRESHSKIN:
      // A form hears it on its hook, however it arrives.
      if (form_hooked_) return PassOn(message, wparam, lparam);
      RefreshSkin();
      return 0;
    default:
      break;
  }
  // Windows with only their controls skinned, and child windows, get no frame handling.
  if (!frame_skinned_) return PassOn(message, wparam, lparam);
  if (child_) return PassOn(message, wparam, lparam);
  bool handled = false;
  plat::LRESULT r = SecondStage(message, wparam, lparam, handled);
  if (handled) return r;
  if (phase_ != 0) {
    r = ThirdStage(message, wparam, lparam, handled);
    if (handled) return r;
  }
  return PassOn(message, wparam, lparam);
}

plat::LRESULT TWinSkinForm::SecondStage(plat::UINT message, plat::WPARAM wparam, plat::LPARAM lparam,
                                        bool& handled) {
  // Preset to true; the default case clears it. WM_ACTIVATE and WM_NCACTIVATE only record whether
  // the window is active and leave the rest to later stages.
  handled = true;
  switch (message) {
    case plat::WM_SIZE: {
      plat::LRESULT r = PassOn(message, wparam, lparam);
      // WM_SIZE gives the new state. The region is rebuilt only in phases 1 and 3, and never for a
      // minimized window.
      window_state_ = wparam == plat::SIZE_MINIMIZED ? 2 : wparam == plat::SIZE_MAXIMIZED ? 1 : 0;
      if (window_state_ != 2 && (phase_ == 1 || phase_ == 3)) BuildRegion();
      return r;
    }
    case plat::WM_ACTIVATE:
      active_ = plat::LOWORD(wparam) != 0;
      handled = false;
      return 0;
    case plat::WM_NCACTIVATE:
      active_ = wparam != 0;
      handled = false;
      return 0;
    case plat::WM_GETMINMAXINFO: {
      plat::LRESULT r = PassOn(message, wparam, lparam);
      ReadWindowState();
      // The caption style is back while minimized and taken off otherwise.
      SetCaptionStyle(window_state_ == 2);
      return r;
    }
    case plat::WM_WINDOWPOSCHANGED:
      ReadWindowState();
      return PassOn(message, wparam, lparam);
    case plat::WM_COMMAND: {
      // Command ids equal to a system command are posted again as WM_SYSCOMMAND with that id.
      plat::WPARAM id = plat::LOWORD(wparam);
      switch (id) {
        case plat::SC_SIZE:
        case plat::SC_MOVE:
        case plat::SC_MINIMIZE:
        case plat::SC_MAXIMIZE:
        case plat::SC_NEXTWINDOW:
        case plat::SC_PREVWINDOW:
        case plat::SC_CLOSE:
        case plat::SC_RESTORE:
          plat::PostMessageA(handle_, plat::WM_SYSCOMMAND, id, 0);
          return 0;
        default:
          return PassOn(message, wparam, lparam);
      }
    }
    case plat::WM_SYSCOMMAND:
      // The low byte of lparam is the key. A space opens the system menu at the client origin. A
      // zero key opens the first bar button, a letter opens the button with that accelerator, and
      // an unmatched letter goes to the platform.
      if ((wparam & 0xFFF0) == plat::SC_KEYMENU && !menu_tracking_) {
        const char key = static_cast<char>(lparam & 0xFF);
        if (key == ' ') {
          plat::POINT origin{0, 0};
          plat::ClientToScreen(handle_, &origin);
          PopupSystemMenu(origin);
          return 0;
        }
        if (key != '-' && !plat::GetCapture()) {
          TMenuBtn* button = nullptr;
          if (menu_bar_) {
            button = key ? menu_bar_->FindAccelButton(key)
                         : (menu_bar_->BarButtons().empty() ? nullptr : menu_bar_->BarButtons()[0].get());
          }
          if (!key || button) {
            if (button) OpenMenuButton(*button);
            // Answered as handled for a zero key even when the bar has no buttons.
            return 1;
          }
        }
      }
      // The state is recorded from the command before the platform acts on it.
      switch (wparam & 0xFFF0) {
        case plat::SC_MINIMIZE:
          window_state_ = 2;
          break;
        case plat::SC_MAXIMIZE:
          window_state_ = 1;
          break;
        case plat::SC_RESTORE:
          window_state_ = 0;
          break;
        default:
          break;
      }
      return PassOn(message, wparam, lparam);
    case vcl::CM_MENUCHANGED: {
      // The class library re-sets the menu; no frame is painted meanwhile,
      // and the flag comes back however the pass-on ends.
      plat::LRESULT r = 0;
      {
        skin_data_->SetFramePaint(false);
        plat::ScopeExit restore([this] { skin_data_->SetFramePaint(true); });
        r = PassOn(message, wparam, lparam);
      }
      // The bar reads the new menu only when the skin asks for menu updates. The menu is then
      // taken off the window again, so the platform draws no bar of its own.
      if (menu_bar_ && skin_data_->MenuUpdate() && plat::GetMenu(handle_)) {
        menu_bar_->SetMenuHandle(plat::GetMenu(handle_));
        menu_bar_->ReadMenu();
      }
      if (plat::GetMenu(handle_)) plat::SetMenu(handle_, nullptr);
      PaintFrame();
      return r;
    }
    case SKM_OPENMENUAT: {
      // lparam packs signed screen x in its low word and y in its high word.
      const plat::POINT screen{static_cast<plat::SHORT>(plat::LOWORD(static_cast<uintptr_t>(lparam))),
                               static_cast<plat::SHORT>(plat::HIWORD(static_cast<uintptr_t>(lparam)))};
      if (menu_bar_)
        if (TMenuBtn* button = menu_bar_->ButtonAt(ToWindowPoint(screen))) OpenMenuButton(*button);
      return 0;
    }
    case plat::WM_SETTEXT: {
      // A form hears it on its hook; another window's caption changes here,
      // so its own painter never leaves the platform's caption on the skin.
      plat::LRESULT r = PassOn(message, wparam, lparam);
      if (!form_hooked_) FrameChanged();
      return r;
    }
    default:
      handled = false;
      return 0;
  }
}

plat::LRESULT TWinSkinForm::ThirdStage(plat::UINT message, plat::WPARAM wparam, plat::LPARAM lparam,
                                       bool& handled) {
  handled = true;
  switch (message) {
    case plat::WM_NCCALCSIZE:
      return OnNCCalcSize(wparam, lparam);
    case plat::WM_NCPAINT:
      return OnNCPaint(wparam, lparam);
    case plat::WM_NCACTIVATE:
      return OnNCActivate(wparam);
    case SKM_REPAINTFRAME:
      PaintFrame();
      return 0;
    case plat::WM_MEASUREITEM: {
      bool ours = false;
      const plat::LRESULT r = OnMeasureItem(lparam, ours);
      return ours ? r : PassOn(message, wparam, lparam);
    }
    case plat::WM_DRAWITEM: {
      bool ours = false;
      const plat::LRESULT r = OnDrawItem(lparam, ours);
      return ours ? r : PassOn(message, wparam, lparam);
    }
    default:
      return OnNCMouse(message, wparam, lparam, handled);
  }
}

// Only in phases 1 and 3. A minimized window is painted directly; otherwise a frame change makes
// the platform recalculate and repaint the non-client area.
void TWinSkinForm::FrameChanged() {
  if (phase_ != 1 && phase_ != 3) return;
  if (window_state_ == 2)
    PaintFrame();
  else
    plat::SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                       plat::SWP_NOSIZE | plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE |
                           plat::SWP_FRAMECHANGED);
}

void TWinSkinForm::FormHook(vcl::TMessage& message, const vcl::TWndHookNext& next) {
  switch (message.Msg) {
    case plat::WM_SETTEXT:
      next(message);
      FrameChanged();
      return;
    case SKM_REFRESHSKIN:
      RefreshSkin();
      return;
    case vcl::CM_DIALOGCHAR: {
      next(message);
      // Runs only when no one else handled the key and a bar exists. Alt alone with a matching
      // accelerator clicks that button and marks the message handled.
      if (message.Result || !menu_bar_) return;
      const vcl::TShiftState shift = vcl::KeyDataToShiftState(message.LParam);
      if (shift == vcl::TShiftState{vcl::ssAlt})
        if (TMenuBtn* button = menu_bar_->FindAccelButton(static_cast<char>(message.WParam))) {
          ClickMenuButton(*button);
          message.Result = 1;
        }
      return;
    }
    default:
      next(message);
      return;
  }
}

}  // namespace skin
