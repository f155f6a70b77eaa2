#include "platform/vcl/Controls.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/ScopeGuard.h"
#include "platform/user/CommonDialogs.h"  // WM_NOTIFY and its header
#include "platform/user/Controls.h"
#include "platform/user/Cursor.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/NonClient.h"
#include "platform/user/Paint.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

// Pairs each cursor constant with its name so the Cursor property is filed by name; the
// function-local static is built once, on the first call.
const TIdentMap& CursorIdents() {
  static const TIdentMap map{
      {crDefault, "crDefault"},     {crNone, "crNone"},           {crArrow, "crArrow"},
      {crCross, "crCross"},         {crIBeam, "crIBeam"},         {crSizeNESW, "crSizeNESW"},
      {crSizeNS, "crSizeNS"},       {crSizeNWSE, "crSizeNWSE"},   {crSizeWE, "crSizeWE"},
      {crUpArrow, "crUpArrow"},     {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
      {crNoDrop, "crNoDrop"},       {crHSplit, "crHSplit"},       {crVSplit, "crVSplit"},
      {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"},     {crNo, "crNo"},
      {crAppStart, "crAppStart"},   {crHelp, "crHelp"},           {crHandPoint, "crHandPoint"},
      {crSizeAll, "crSizeAll"}};
  return map;
}

// Left, Top, Width and Height are marked NoDefault; Cursor defaults to crDefault and uses the
// names from CursorIdents.
VCL_IMPLEMENT_CLASS(
    TControl, IntProp("Left", &TControl::Left, &TControl::SetLeft).NoDefault(),
    IntProp("Top", &TControl::Top, &TControl::SetTop).NoDefault(),
    IntProp("Width", &TControl::Width, &TControl::SetWidth).NoDefault(),
    IntProp("Height", &TControl::Height, &TControl::SetHeight).NoDefault(),
    IntProp("Cursor", &TControl::Cursor, &TControl::SetCursor).Default(crDefault).Idents(CursorIdents()),
    StrProp("Hint", &TControl::Hint, &TControl::SetHint))

const std::vector<std::string>& DragModeIdents() {
  // Built once on first use; the returned reference stays valid for the rest of the program.
  static const std::vector<std::string> idents{"dmManual", "dmAutomatic"};
  return idents;
}

const std::vector<std::string>& DragKindIdents() {
  static const std::vector<std::string> idents{"dkDrag", "dkDock"};
  return idents;
}

const std::vector<std::string>& BiDiModeIdents() {
  static const std::vector<std::string> idents{"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign",
                                               "bdRightToLeftReadingOnly"};
  return idents;
}

// All four limits default to 0, which for a maximum means no limit (see Apply) and for a minimum
// only keeps a size from going below zero.
VCL_IMPLEMENT_CLASS(
    TSizeConstraints,
    IntProp("MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight).Default(0),
    IntProp("MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth).Default(0),
    IntProp("MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight).Default(0),
    IntProp("MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth).Default(0))

void TSizeConstraints::Assign(const TPersistent* source) {
  // Any other kind of source goes to the base class. Copying itself changes nothing and runs no
  // Change.
  const auto* other = dynamic_cast<const TSizeConstraints*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  if (other == this) return;
  // The four fields are copied as they are, without StoreLimit's clamping or cross-adjusting, and
  // Change runs once for all of them rather than once per field.
  min_width_ = other->min_width_;
  min_height_ = other->min_height_;
  max_width_ = other->max_width_;
  max_height_ = other->max_height_;
  Change();
}

namespace {

// Stores a limit in range; a maximum below the minimum, or a minimum above
// the maximum, takes the other along. False when nothing changed.
bool StoreLimit(int& field, int& other, int value, bool is_max) {
  // Example: setting the maximum width to 80 while the minimum is 100 lowers the minimum to 80;
  // setting the minimum to 120 while the maximum is 80 raises the maximum to 120. A maximum of 0
  // means no limit and leaves the minimum as it is.
  value = std::clamp(value, 0, TSizeConstraints::kMaxLimit);
  // An unchanged value returns false, so the setter runs no Change and the owning control does not
  // re-apply its bounds.
  if (value == field) return false;
  field = value;
  if (is_max ? value > 0 && value < other : other > 0 && value > other) other = value;
  return true;
}

}  // namespace

// Each setter runs Change only when StoreLimit reports a change; the paired limit may have moved
// with it.
void TSizeConstraints::SetMinWidth(int value) {
  if (StoreLimit(min_width_, max_width_, value, false)) Change();
}
void TSizeConstraints::SetMinHeight(int value) {
  if (StoreLimit(min_height_, max_height_, value, false)) Change();
}
void TSizeConstraints::SetMaxWidth(int value) {
  if (StoreLimit(max_width_, min_width_, value, true)) Change();
}
void TSizeConstraints::SetMaxHeight(int value) {
  if (StoreLimit(max_height_, min_height_, value, true)) Change();
}

// The maximum is applied first and the minimum last, so the minimum decides if the two disagree.
// Example: width 300, max 200, min 50 gives 200; width -10 with min 0 gives 0.
void TSizeConstraints::Apply(int& width, int& height) const {
  if (max_width_ > 0) width = std::min(width, max_width_);
  width = std::max(width, min_width_);
  if (max_height_ > 0) height = std::min(height, max_height_);
  height = std::max(height, min_height_);
}

// TControl's constructor points OnChange at a SetBounds with the current bounds, so new limits
// take effect at once.
void TSizeConstraints::Change() {
  if (OnChange) OnChange(this);
}

// These classes are registered with no filed properties of their own here.
VCL_IMPLEMENT_CLASS(TWinControl)
VCL_IMPLEMENT_CLASS(TGraphicControl)
VCL_IMPLEMENT_CLASS(TCustomControl)
VCL_IMPLEMENT_CLASS(TControlCanvas)

namespace {

// The control holding mouse capture; a windowless one holds it through its parent's window.
// Cleared when its holder is destroyed, loses its window or gives the capture up.
TControl* capture_control = nullptr;
// The control under the pointer, for CM_MOUSEENTER / CM_MOUSELEAVE.
TControl* mouse_control = nullptr;

// Windows made by this library and their objects. The window thread owns
// both, but lookups may come from any thread that sends to the window.
std::mutex& ControlMapMutex() {
  // Guards ControlMap: lookups in StaticWndProc and FindControl may run on any thread that sends
  // to a window.
  static std::mutex m;
  return m;
}
std::unordered_map<plat::HWND, TWinControl*>& ControlMap() {
  // Allocated once and never freed, so it can still be used while static objects are destroyed.
  static auto* map = new std::unordered_map<plat::HWND, TWinControl*>;
  return *map;
}
// The object whose window is being made; it binds on the first message.
thread_local TWinControl* creation_control = nullptr;

// True for the whole platform mouse-message range: moves, button presses, releases and double
// clicks.
bool IsMouseMessage(plat::UINT msg) { return msg >= plat::WM_MOUSEFIRST && msg <= plat::WM_MOUSELAST; }

TPoint MessagePoint(const TMessage& m) {
  // GET_X_LPARAM and GET_Y_LPARAM sign-extend, so a point left of or above the window (possible
  // while the mouse is captured) stays negative.
  return TPoint{plat::GET_X_LPARAM(m.LParam), plat::GET_Y_LPARAM(m.LParam)};
}

plat::LPARAM PointToLParam(TPoint p) {
  // Each coordinate is cut to a signed 16-bit value before packing: -5 becomes 0xFFFB, which
  // MessagePoint reads back as -5.
  return plat::MAKELPARAM(static_cast<plat::WORD>(static_cast<int16_t>(p.x)),
                          static_cast<plat::WORD>(static_cast<int16_t>(p.y)));
}

bool SameRect(const TRect& a, const TRect& b) {
  // Compares all four edges; used to tell whether a window really moved or changed size.
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// Reads the key flags that mouse messages carry in WParam. Alt is not among them, so it comes from
// the keyboard state, where a negative GetKeyState means the key is down.
TShiftState KeysToShiftState(plat::WPARAM keys) {
  TShiftState s;
  if (keys & plat::MK_SHIFT) s.Include(ssShift);
  if (keys & plat::MK_CONTROL) s.Include(ssCtrl);
  if (keys & plat::MK_LBUTTON) s.Include(ssLeft);
  if (keys & plat::MK_RBUTTON) s.Include(ssRight);
  if (keys & plat::MK_MBUTTON) s.Include(ssMiddle);
  if (plat::GetKeyState(plat::VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

// For key messages: Shift and Ctrl come from the keyboard state, Alt from the Alt-down flag of the
// message's key data.
TShiftState KeyDataToShiftState(plat::LPARAM key_data) {
  TShiftState s;
  if (plat::GetKeyState(plat::VK_SHIFT) < 0) s.Include(ssShift);
  if (plat::GetKeyState(plat::VK_CONTROL) < 0) s.Include(ssCtrl);
  if (key_data & plat::KF_ALTDOWN_BIT) s.Include(ssAlt);
  return s;
}

TControl* GetCaptureControl() { return capture_control; }

void SetCaptureControl(TControl* control) {
  // Cleared first: a control giving up or handing over capture on purpose is
  // not told that it lost it.
  capture_control = nullptr;
  // ReleaseCapture sends WM_CAPTURECHANGED; because capture_control is already null,
  // WMCaptureChanged passes no loss on to the control.
  plat::ReleaseCapture();
  if (!control) return;
  // A windowed control captures through its own window; a windowless one through its parent's,
  // whose IsControlMouseMsg then routes every mouse message to it.
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    // Without a window no capture is taken and capture_control stays null.
    if (!win->HandleAllocated()) return;
    plat::SetCapture(win->Handle());
  } else {
    TWinControl* parent = control->Parent();
    if (!parent || !parent->HandleAllocated()) return;
    plat::SetCapture(parent->Handle());
  }
  // Recorded only after SetCapture was called on an existing window.
  capture_control = control;
}

// ---- TControl ---------------------------------------------------------------

TControl::TControl(TComponent* owner)
    : TComponent(owner),
      font_(std::make_unique<TFont>()),
      constraints_(std::make_unique<TSizeConstraints>()) {
  // With no hooks, messages go straight to WndProc. Otherwise the shared list is copied into a
  // local shared_ptr so it stays alive and unchanged even if a hook adds or removes hooks during
  // the message; RunHooks starts at the most recently added hook.
  WindowProc = [this](TMessage& m) {
    if (!hooks_) {
      WndProc(m);
      return;
    }
    const std::shared_ptr<const TWndHookNext::List> list = hooks_;
    RunHooks(m, *list, list->size());
  };
  // A change to the font object (from code or from the parent) reaches FontChanged, which decides
  // whether the font is still inherited.
  font_->OnChange = [this](TObject* sender) { FontChanged(sender); };
  // A change of the constraints re-applies the current bounds through SetBounds, which clamps them
  // to the new limits.
  constraints_->OnChange = [this](TObject*) { SetBounds(left_, top_, width_, height_); };
}

// Clears each global reference to this control so hint, capture and mouse tracking never point at
// a destroyed object.
TControl::~TControl() {
  if (Application && Application->HintControl() == this) Application->CancelHint();
  if (capture_control == this) SetCaptureControl(nullptr);
  if (mouse_control == this) mouse_control = nullptr;
  if (parent_) parent_->RemoveControl(this);
  // The lambdas capture this; they are disconnected because font_ and constraints_ are destroyed
  // after this body has run.
  font_->OnChange = nullptr;
  constraints_->OnChange = nullptr;
}

void TControl::SetParent(TWinControl* value) {
  if (parent_ == value) return;
  // Only the direct case is caught here; deeper cycles are caught by InsertControl.
  if (value == this) throw EInvalidOperation("A control cannot have itself as its parent");
  // InsertControl on the new parent sets parent_; removal from the old one clears it first.
  if (parent_) parent_->RemoveControl(this);
  if (value) value->InsertControl(this);
}

TComponent* TControl::GetParentComponent() const { return parent_; }

// Used while reading a form description; a parent that is not windowed is ignored.
void TControl::SetParentComponent(TComponent* parent) {
  if (auto* win = dynamic_cast<TWinControl*>(parent)) SetParent(win);
}

// Stores the rectangle with no side effects. Example: (10, 20, 110, 70) gives left 10, top 20,
// width 100, height 50.
void TControl::UpdateBoundsRect(const TRect& r) {
  left_ = r.left;
  top_ = r.top;
  width_ = r.right - r.left;
  height_ = r.bottom - r.top;
}

// Records the position, the size and the parent's client size as the reference AlignControls later
// scales anchored controls from. Skipped while the parent aligns, so positions set by alignment do
// not replace the rule.
void TControl::UpdateAnchorRules() {
  if (!parent_ || parent_->aligning_) return;
  anchor_origin_ = TPoint{left_, top_};
  anchor_extent_ = TPoint{width_, height_};
  TRect client = parent_->ClientRect();
  anchor_size_ = TPoint{client.right - client.left, client.bottom - client.top};
}

// CanResize may refuse the whole change. Constraints apply before the comparison, so a request
// that clamps to the current bounds does nothing.
void TControl::SetBounds(int left, int top, int width, int height) {
  if (!CanResize(width, height)) return;
  constraints_->Apply(width, height);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool resized = width != width_ || height != height_;
  // The old area is invalidated before the move and the new one after, so both the uncovered and
  // the covered parts of the parent repaint.
  InvalidateControl(visible_, false);
  UpdateBoundsRect(Bounds(left, top, width, height));
  UpdateAnchorRules();
  InvalidateControl(visible_, false);
  RequestAlign();
  // Resize runs only when the size changed, not for a move, and not while the control is loading.
  if (resized && !ComponentState().Contains(csLoading)) Resize();
}

// A windowless control's client area is its whole bounds, starting at 0, 0.
TRect TControl::GetClientRect() const { return Rect(0, 0, width_, height_); }

// Adds up the parent chain's client origins to give screen coordinates; with no parent the
// control's own left and top are returned.
TPoint TControl::GetClientOrigin() const {
  if (!parent_) return TPoint{left_, top_};
  TPoint p = parent_->ClientOrigin();
  return TPoint{p.x + left_, p.y + top_};
}

int TControl::ClientWidth() const {
  TRect r = ClientRect();
  return r.right - r.left;
}

int TControl::ClientHeight() const {
  TRect r = ClientRect();
  return r.bottom - r.top;
}

// Keeps the non-client part: width 120 with client width 100, set to 150, becomes width 170.
void TControl::SetClientWidth(int value) { SetBounds(left_, top_, width_ - ClientWidth() + value, height_); }

void TControl::SetClientHeight(int value) {
  SetBounds(left_, top_, width_, height_ - ClientHeight() + value);
}

TPoint TControl::ClientToScreen(TPoint point) const {
  TPoint origin = ClientOrigin();
  return TPoint{point.x + origin.x, point.y + origin.y};
}

TPoint TControl::ScreenToClient(TPoint point) const {
  TPoint origin = ClientOrigin();
  return TPoint{point.x - origin.x, point.y - origin.y};
}

void TControl::SetAlign(TAlign value) {
  if (align_ == value) return;
  TAlign old = align_;
  align_ = value;
  // The anchors are reset from the AnchorAlign table for the new alignment, overwriting any set
  // before.
  anchors_ = AnchorAlign[value];
  // A control leaving alClient keeps a usable size.
  if (old == alTop || old == alBottom || old == alLeft || old == alRight || old == alClient) {
    // The rule is taken from the bounds alignment left, so the control stays where it was and
    // anchors from there.
    if (value == alNone && !ComponentState().Contains(csLoading)) UpdateAnchorRules();
  }
  // Alignment may now include or leave out this control, so the parent lays its children out
  // again.
  RequestAlign();
}

void TControl::SetAnchors(TAnchors value) {
  // The rule is rebased on the current layout, so new anchors take effect from here, not from
  // older bounds.
  if (anchors_ == value) return;
  anchors_ = value;
  UpdateAnchorRules();
}

void TControl::RequestAlign() {
  if (parent_) parent_->AlignControl(this);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::SetVisible(bool value) {
  if (visible_ == value) return;
  // VisibleChanging runs while the old value is still in place.
  VisibleChanging();
  visible_ = value;
  Perform(CM_VISIBLECHANGED, value ? 1 : 0);
  // AlignControls skips hidden controls, so the parent lays out again to close or open the space.
  RequestAlign();
}

void TControl::Show() {
  // The parent chain is asked to show itself first, so the control does not become visible inside
  // a hidden parent.
  if (parent_) parent_->ShowControl(this);
  SetVisible(true);
}

void TControl::Hide() { SetVisible(false); }

void TControl::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  Perform(CM_ENABLEDCHANGED);
}

void TControl::SetColor(TColor value) {
  if (color_ == value) return;
  color_ = value;
  // An explicitly set color stops following the parent's color.
  parent_color_ = false;
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool value) {
  if (parent_color_ == value) return;
  parent_color_ = value;
  // Turning inheritance on pulls the parent's current color now; turning it off keeps the color as
  // it is.
  if (parent_ && value) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::FontChanged(TObject*) {
  // A change not made by CMParentFontChanged marks the font as the control's own, so later parent
  // font changes no longer overwrite it.
  if (!updating_font_) parent_font_ = false;
  Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool value) {
  if (parent_font_ == value) return;
  parent_font_ = value;
  if (parent_ && value) Perform(CM_PARENTFONTCHANGED);
}

void TControl::SetShowHint(bool value) {
  if (show_hint_ == value) return;
  show_hint_ = value;
  // An explicit value stops following the parent's ShowHint.
  parent_show_hint_ = false;
  Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool value) {
  if (parent_show_hint_ == value) return;
  parent_show_hint_ = value;
  if (parent_ && value) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetText(const std::string& value) {
  // Compared with GetText, so for a window-layer control the text the user typed is what counts.
  if (GetText() == value) return;
  text_ = value;
  // Setting the window text sends WM_SETTEXT, whose handler in Dispatch stores text_ as well.
  if (auto* win = dynamic_cast<TWinControl*>(this); win && win->HandleAllocated())
    plat::SetWindowTextA(win->handle_, value.c_str());
  Perform(CM_TEXTCHANGED);
}

void TControl::SetCursor(TCursor value) {
  if (cursor_ == value) return;
  cursor_ = value;
  Perform(CM_CURSORCHANGED);
}

void TControl::SetPopupMenu(TComponent* value) {
  if (popup_menu_ == value) return;
  // The free notification on the menu makes Notification clear popup_menu_ when the menu is
  // destroyed, so the pointer never dangles.
  if (popup_menu_) popup_menu_->RemoveFreeNotification(this);
  popup_menu_ = value;
  if (value) value->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == popup_menu_) popup_menu_ = nullptr;
}

void TControl::Loaded() {
  TComponent::Loaded();
  // Inherited values arrive now that the parent has its own.
  if (parent_) {
    if (parent_color_) Perform(CM_PARENTCOLORCHANGED);
    if (parent_font_) Perform(CM_PARENTFONTCHANGED);
    if (parent_show_hint_) Perform(CM_PARENTSHOWHINTCHANGED);
  }
  // The anchor rule and the alignment wait until loading ends, when the final bounds and the
  // parent's size are known.
  UpdateAnchorRules();
  RequestAlign();
}

// Runs the message synchronously through WindowProc, so the hooks see it as well; the Result
// starts at 0 and is returned.
plat::LRESULT TControl::Perform(plat::UINT msg, plat::WPARAM wparam, plat::LPARAM lparam) {
  TMessage m{msg, wparam, lparam, 0};
  if (WindowProc)
    WindowProc(m);
  else
    WndProc(m);
  return m.Result;
}

// The removed flag is shared by every list holding this entry, so a message still walking an older
// list skips a hook removed meanwhile.
struct TWndHookNext::Entry {
  const void* key;
  TWndHook hook;
  bool removed = false;
};

// A hook calls this to pass the message on to the next older hook and, at the end, to WndProc.
void TWndHookNext::operator()(TMessage& message) const { control_->RunHooks(message, *list_, index_); }

// index counts the entries not yet run. Example: with list [A, B], WindowProc calls with 2, B runs
// and its next holds 1, A runs and its next holds 0, then WndProc. A hook that does not call next
// swallows the message.
void TControl::RunHooks(TMessage& message, const TWndHookNext::List& list, size_t index) {
  while (index > 0 && list[index - 1]->removed) --index;
  if (index == 0) {
    WndProc(message);
    return;
  }
  const TWndHookNext::Entry& entry = *list[index - 1];
  entry.hook(message, TWndHookNext(this, &list, index - 1));
}

// Copy-on-write: the new list replaces hooks_, so a message in progress keeps the old list and the
// new hook applies from the next message. A duplicate key or an empty hook is refused.
bool TControl::AddWindowProcHook(const void* key, TWndHook hook) {
  if (!hook || HasWindowProcHook(key)) return false;
  auto next = hooks_ ? std::make_shared<TWndHookNext::List>(*hooks_) : std::make_shared<TWndHookNext::List>();
  next->push_back(std::make_shared<TWndHookNext::Entry>(TWndHookNext::Entry{key, std::move(hook)}));
  hooks_ = std::move(next);
  return true;
}

// Builds a new list without the first entry of that key; an emptied list becomes null so
// WindowProc takes the direct path again.
bool TControl::RemoveWindowProcHook(const void* key) {
  if (!hooks_) return false;
  auto next = std::make_shared<TWndHookNext::List>();
  bool found = false;
  for (const auto& entry : *hooks_) {
    if (entry->key == key && !found) {
      // A message already on its way holds the old list; it skips this one.
      entry->removed = true;
      found = true;
    } else {
      next->push_back(entry);
    }
  }
  if (found) hooks_ = next->empty() ? nullptr : std::shared_ptr<const TWndHookNext::List>(std::move(next));
  return found;
}

bool TControl::HasWindowProcHook(const void* key) const {
  if (!hooks_) return false;
  return std::any_of(hooks_->begin(), hooks_->end(), [key](const auto& e) { return e->key == key; });
}

void TControl::WndProc(TMessage& message) {
  // A press ends whatever mode another control is in (a drag, a tracking popup).
  if (message.Msg == plat::WM_LBUTTONDOWN || message.Msg == plat::WM_LBUTTONDBLCLK) SendCancelMode();
  // Dispatch is virtual, so each class decides which handler a message reaches.
  Dispatch(message);
}

void TControl::SendCancelMode() {
  // Another control that holds the capture is told to drop it and forget its press.
  if (capture_control && capture_control != this) capture_control->Perform(CM_CANCELMODE);
}

namespace {

// One row per platform button message; dbl marks the double-click form, which also counts as a
// press.
struct MouseButtonMsg {
  plat::UINT msg;
  TMouseButton button;
  bool down;
  bool dbl;
};

// Every button message a window can get, so Dispatch can turn each into one MouseButtonMessage
// call.
constexpr MouseButtonMsg kMouseButtonMsgs[] = {
    {plat::WM_LBUTTONDOWN, mbLeft, true, false},   {plat::WM_LBUTTONDBLCLK, mbLeft, true, true},
    {plat::WM_LBUTTONUP, mbLeft, false, false},    {plat::WM_RBUTTONDOWN, mbRight, true, false},
    {plat::WM_RBUTTONDBLCLK, mbRight, true, true}, {plat::WM_RBUTTONUP, mbRight, false, false},
    {plat::WM_MBUTTONDOWN, mbMiddle, true, false}, {plat::WM_MBUTTONDBLCLK, mbMiddle, true, true},
    {plat::WM_MBUTTONUP, mbMiddle, false, false},
};

}  // namespace

void TControl::MouseButtonMessage(TMessage& m, TMouseButton button, bool down, bool dbl) {
  TPoint p = MessagePoint(m);
  TShiftState shift = KeysToShiftState(m.WParam);
  // Any press removes the hint on display.
  if (down && Application) Application->CancelHint();
  if (down) {
    if (dbl) {
      shift.Include(ssDouble);
      // DblClick runs only for the left button and only with csDoubleClicks, before MouseDown gets
      // the press with ssDouble.
      if (button == mbLeft && control_style_.Contains(csDoubleClicks)) DblClick();
    }
    if (button == mbLeft) {
      // A left press captures the mouse so the release arrives even outside the control, and marks
      // csClicked so the release can become a click.
      if (control_style_.Contains(csCaptureMouse)) SetMouseCapture(true);
      if (control_style_.Contains(csClickEvents)) control_state_.Include(csClicked);
      control_state_.Include(csLButtonDown);
    }
    MouseDown(button, shift, p.x, p.y);
  } else {
    bool clicked = false;
    if (button == mbLeft) {
      if (control_style_.Contains(csCaptureMouse)) SetMouseCapture(false);
      // A click needs a left press in this control that was not cancelled and a release inside the
      // client area. Example: a control 100 wide and 30 high released at (120, 10) runs MouseUp
      // but no Click.
      clicked = control_state_.Contains(csClicked);
      control_state_.Exclude(csClicked);
      control_state_.Exclude(csLButtonDown);
      TRect client = ClientRect();
      if (clicked && !plat::PtInRect(&client, p)) clicked = false;
    }
    MouseUp(button, shift, p.x, p.y);
    // MouseUp comes before Click.
    if (clicked) Click();
  }
}

void TControl::Dispatch(TMessage& m) {
  // Button messages are looked up in the table first and never reach the switch.
  for (const MouseButtonMsg& b : kMouseButtonMsgs)
    if (m.Msg == b.msg) return MouseButtonMessage(m, b.button, b.down, b.dbl);
  switch (m.Msg) {
    case plat::WM_MOUSEMOVE: {
      TPoint p = MessagePoint(m);
      // The hint system gets the pointer in screen coordinates.
      if (Application) Application->HintMouseMessage(this, ClientToScreen(p));
      MouseMove(KeysToShiftState(m.WParam), p.x, p.y);
      return;
    }
    case CM_CANCELMODE:
      if (capture_control == this) SetCaptureControl(nullptr);
      // Forgetting the press keeps a later release from becoming a click.
      control_state_ = control_state_ - TControlState{csClicked, csLButtonDown};
      return;
    case plat::WM_CAPTURECHANGED:
      // Capture went elsewhere: the press can no longer end in a click.
      control_state_ = control_state_ - TControlState{csClicked, csLButtonDown};
      return;
    case CM_ENABLEDCHANGED:
      return CMEnabledChanged(m);
    case CM_VISIBLECHANGED:
      return CMVisibleChanged(m);
    case CM_FONTCHANGED:
      return CMFontChanged(m);
    case CM_COLORCHANGED:
      return CMColorChanged(m);
    case CM_TEXTCHANGED:
      return CMTextChanged(m);
    case CM_PARENTFONTCHANGED:
      return CMParentFontChanged(m);
    case CM_PARENTCOLORCHANGED:
      return CMParentColorChanged(m);
    case CM_PARENTSHOWHINTCHANGED:
      return CMParentShowHintChanged(m);
    case CM_MOUSEENTER:
      return CMMouseEnter(m);
    case CM_MOUSELEAVE:
      return CMMouseLeave(m);
    case CM_HITTEST:
      return CMHitTest(m);
    default:
      // Anything unhandled goes to DefaultHandler, which TWinControl overrides to reach the window
      // class.
      DefaultHandler(m);
  }
}

// A windowless control answers only WM_GETTEXTLENGTH; every other message keeps Result 0.
void TControl::DefaultHandler(TMessage& m) {
  switch (m.Msg) {
    case plat::WM_GETTEXTLENGTH:
      m.Result = static_cast<plat::LRESULT>(text_.size());
      break;
    default:
      break;
  }
}

void TControl::CMEnabledChanged(TMessage&) { Invalidate(); }

// Both showing and hiding invalidate the area; the background is erased unless the control is
// opaque and now visible, so what lies behind a hidden control repaints.
void TControl::CMVisibleChanged(TMessage&) {
  InvalidateControl(true, visible_ && control_style_.Contains(csOpaque));
}

void TControl::CMFontChanged(TMessage&) { Invalidate(); }

void TControl::CMColorChanged(TMessage&) { Invalidate(); }

void TControl::CMTextChanged(TMessage&) { Invalidate(); }

// updating_font_ makes the FontChanged run by Assign keep parent_font_ set; it is reset on an
// exception too, so later changes are not mistaken for inherited ones.
void TControl::CMParentFontChanged(TMessage&) {
  if (!parent_font_ || !parent_) return;
  updating_font_ = true;
  try {
    font_->Assign(parent_->Font());
  } catch (...) {
    updating_font_ = false;
    throw;
  }
  updating_font_ = false;
}

// The field is set directly, so parent_color_ stays true; CM_COLORCHANGED runs only when the color
// differs.
void TControl::CMParentColorChanged(TMessage&) {
  if (!parent_color_ || !parent_) return;
  if (color_ != parent_->Color()) {
    color_ = parent_->Color();
    Perform(CM_COLORCHANGED);
  }
}

void TControl::CMParentShowHintChanged(TMessage&) {
  if (!parent_show_hint_ || !parent_) return;
  if (show_hint_ != parent_->ShowHint()) {
    show_hint_ = parent_->ShowHint();
    Perform(CM_SHOWHINTCHANGED);
  }
}

void TControl::CMMouseEnter(TMessage& m) {
  // Only a control's own entry fires its event; parents hear of children through LParam.
  if (m.LParam == 0 && OnMouseEnter) OnMouseEnter(this);
  // Ancestors hear of the child through LParam. Example: a button in a panel in a form gets LParam
  // 0 and runs its event; the panel gets the button's address, runs no event and passes the same
  // LParam on to the form.
  if (parent_) parent_->Perform(CM_MOUSEENTER, 0, m.LParam ? m.LParam : reinterpret_cast<plat::LPARAM>(this));
}

void TControl::CMMouseLeave(TMessage& m) {
  if (m.LParam == 0 && OnMouseLeave) OnMouseLeave(this);
  if (parent_) parent_->Perform(CM_MOUSELEAVE, 0, m.LParam ? m.LParam : reinterpret_cast<plat::LPARAM>(this));
}

// Any point inside the bounds counts as a hit; ControlAtPos treats a nonzero Result as a hit.
void TControl::CMHitTest(TMessage& m) { m.Result = plat::HTCLIENT; }

// A windowless control has no window, so its rectangle is invalidated in the parent's window;
// erase is asked only when the control is not opaque.
void TControl::InvalidateControl(bool is_visible, bool is_opaque) {
  if (!is_visible || !parent_ || !parent_->HandleAllocated()) return;
  TRect r = BoundsRect();
  plat::InvalidateRect(parent_->handle_, &r, is_opaque ? plat::FALSE : plat::TRUE);
}

void TControl::Invalidate() { InvalidateControl(visible_, control_style_.Contains(csOpaque)); }

// A windowless control paints with its parent, so updating means updating the parent's window.
void TControl::Update() {
  if (parent_) parent_->Update();
}

void TControl::Repaint() {
  if (!visible_ || !parent_ || !parent_->HandleAllocated()) return;
  Invalidate();
  parent_->Update();
}

// controls_ order is the paint order (last painted on top) and, reversed, the hit-test order, so
// the topmost control goes to the end.
void TControl::SetZOrder(bool top) {
  if (!parent_) return;
  auto& list = parent_->controls_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  if (top)
    list.push_back(this);
  else
    list.insert(list.begin(), this);
  // Invalidated as opaque, with no erase, since the covered area stays the same.
  InvalidateControl(visible_, true);
}

bool TControl::MouseCapture() const { return capture_control == this; }

// Capture is taken or given up only on a real change.
void TControl::SetMouseCapture(bool value) {
  if (MouseCapture() == value) return;
  SetCaptureControl(value ? this : nullptr);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

// ---- TControlCanvas ---------------------------------------------------------

TControlCanvas::~TControlCanvas() { FreeHandle(); }

// A DC taken for the old control is released first.
void TControlCanvas::SetControl(TControl* value) {
  if (control_ == value) return;
  FreeHandle();
  control_ = value;
}

// The fields are cleared and the canvas detached before ReleaseDC, so nothing uses the DC after it
// goes.
void TControlCanvas::FreeHandle() {
  if (!dc_) return;
  plat::HDC dc = dc_;
  dc_ = nullptr;
  SetHandle(nullptr);
  plat::ReleaseDC(window_, dc);
  window_ = nullptr;
}

void TControlCanvas::PaintOn(plat::HDC dc, const std::function<void()>& paint) {
  // Locked before the own DC goes: another thread may still be drawing with it.
  Lock();
  // The canvas now draws only on the DC given, which the caller owns and releases; the handle is
  // set back to null afterwards so the canvas keeps no borrowed DC.
  FreeHandle();
  try {
    SetHandle(dc);
    paint();
  } catch (...) {
    SetHandle(nullptr);
    Unlock();
    throw;
  }
  SetHandle(nullptr);
  Unlock();
}

// A windowed control draws on its own window, which Handle may create. A windowless one borrows
// the parent's DC, moved and clipped: for a control at (40, 10) of size 50 by 20, (0, 0) lands at
// (40, 10) and drawing is clipped to 50 by 20.
void TControlCanvas::CreateHandle() {
  if (!control_) return;
  if (auto* win = dynamic_cast<TWinControl*>(control_)) {
    window_ = win->Handle();
    dc_ = plat::GetDC(window_);
  } else {
    TWinControl* parent = control_->Parent();
    if (!parent) return;
    window_ = parent->Handle();
    dc_ = plat::GetDC(window_);
    if (dc_) {
      plat::OffsetViewportOrgEx(dc_, control_->Left(), control_->Top(), nullptr);
      plat::IntersectClipRect(dc_, 0, 0, control_->Width(), control_->Height());
    }
  }
  if (dc_) SetHandle(dc_);
}

// ---- TWinControl ------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner), brush_(std::make_unique<TBrush>()) {
  // The brush fills the background in WMEraseBkgnd; CMColorChanged keeps it in step with the
  // color.
  brush_->SetColor(Color());
}

TWinControl::~TWinControl() {
  Destroying();
  // The control leaves its parent and the form's focus bookkeeping, and its window goes, before
  // its children are destroyed.
  if (parent_) parent_->RemoveControl(this);
  if (TCustomForm* form = GetParentForm(this); form && form != this) form->ControlDestroying(this);
  if (HandleAllocated()) DestroyHandle();
  // Children go with their parent, whoever owns them.
  while (!controls_.empty() || !win_controls_.empty()) {
    // Windowed children go first, the last added first, then the windowless ones.
    TControl* child =
        !win_controls_.empty() ? static_cast<TControl*>(win_controls_.back()) : controls_.back();
    // Remove clears the child's parent_, so the child's destructor does not call back into this
    // half-destroyed parent.
    Remove(child);
    delete child;
  }
}

// Only windows registered by this library are found; a null window gives null at once.
TWinControl* TWinControl::FindControl(plat::HWND window) {
  if (!window) return nullptr;
  std::lock_guard lock(ControlMapMutex());
  auto it = ControlMap().find(window);
  return it == ControlMap().end() ? nullptr : it->second;
}

plat::LRESULT TWinControl::StaticWndProc(plat::HWND hwnd, plat::UINT msg, plat::WPARAM wparam,
                                         plat::LPARAM lparam) {
  TWinControl* control = FindControl(hwnd);
  // The first message of a window made by CreateWindowHandle arrives before CreateWindowExA
  // returns; it binds the window to creation_control, which is thread-local so windows made on
  // other threads do not mix.
  if (!control && creation_control) {
    control = creation_control;
    creation_control = nullptr;
    control->handle_ = hwnd;
    std::lock_guard lock(ControlMapMutex());
    ControlMap()[hwnd] = control;
  }
  // A window no object claims gets the platform's default processing.
  if (!control) return plat::DefWindowProcA(hwnd, msg, wparam, lparam);
  TMessage m{msg, wparam, lparam, 0};
  control->MainWndProc(m);
  // WM_NCDESTROY is the last message of a window, so its entry is removed; handle_ is cleared only
  // if the object still refers to this window and not to one made since.
  if (msg == plat::WM_NCDESTROY) {
    {
      std::lock_guard lock(ControlMapMutex());
      ControlMap().erase(hwnd);
    }
    if (control->handle_ == hwnd) {
      control->handle_ = nullptr;
      control->showing_ = false;
    }
  }
  return m.Result;
}

// Exceptions never return into the platform's window procedure: the application reports them, or,
// without an application, they propagate.
void TWinControl::MainWndProc(TMessage& message) {
  try {
    if (WindowProc)
      WindowProc(message);
    else
      WndProc(message);
  } catch (...) {
    if (!Application) throw;
    Application->HandleException(this);
  }
}

plat::HWND TWinControl::Handle() {
  HandleNeeded();
  return handle_;
}

void TWinControl::HandleNeeded() {
  if (handle_) return;
  // The parent's window comes first, because CreateParams takes the parent's handle as the
  // window's parent.
  if (parent_) parent_->HandleNeeded();
  CreateHandle();
}

void TWinControl::CreateParams(TCreateParams& params) {
  params = TCreateParams{};
  params.Caption = text_;
  // Clipping children and siblings keeps overlapping windows from painting over each other.
  params.Style = plat::WS_CHILD | plat::WS_CLIPCHILDREN | plat::WS_CLIPSIBLINGS;
  if (!enabled_) params.Style |= plat::WS_DISABLED;
  params.X = left_;
  params.Y = top_;
  params.Width = width_;
  params.Height = height_;
  params.WndParent = parent_ ? parent_->handle_ : parent_window_;
  // With no parent object and no parent window the window is made top-level.
  if (!parent_ && !parent_window_) params.Style &= ~plat::WS_CHILD;
  // CS_DBLCLKS lets the window get the double-click messages in the button table.
  params.WindowClass.style = plat::CS_VREDRAW | plat::CS_HREDRAW | plat::CS_DBLCLKS;
  params.WindowClass.lpfnWndProc = &TWinControl::StaticWndProc;
  params.WindowClass.hCursor = plat::LoadCursorA(nullptr, plat::IDC_ARROW);
  // The class name is the control's class name, so each class registers and reuses its own window
  // class.
  params.WinClassName = ClassName();
}

void TWinControl::CreateHandle() {
  if (handle_) return;
  CreateWnd();
  // The window may adjust the requested bounds, so the object takes over what the window really
  // has.
  ReadWindowBounds();
  // The children's anchor rules are rebased on the client area now measured from the window.
  for (TControl* c : controls_) c->UpdateAnchorRules();
  // Only visible windowed children get windows now; hidden ones get theirs when needed.
  for (TWinControl* c : win_controls_)
    if (c->Visible()) c->HandleNeeded();
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  // A child window cannot be made without a parent window.
  if (params.WndParent == nullptr && (params.Style & plat::WS_CHILD) && !parent_window_)
    throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  plat::WNDCLASSA existing;
  // Points into params, which lives until the window is made.
  params.WindowClass.lpszClassName = params.WinClassName.c_str();
  // A class of the window layer (CreateSubClass) keeps its own procedure.
  const bool subclass = params.WindowClass.lpfnWndProc != &TWinControl::StaticWndProc;
  // The class is registered when it does not exist or exists with another procedure; such a
  // registration is removed first.
  if (!subclass && (!plat::GetClassInfoA(nullptr, params.WinClassName.c_str(), &existing) ||
                    existing.lpfnWndProc != &TWinControl::StaticWndProc)) {
    if (existing.lpfnWndProc != nullptr && existing.lpfnWndProc != &TWinControl::StaticWndProc)
      plat::UnregisterClassA(params.WinClassName.c_str(), nullptr);
    if (!plat::RegisterClassA(&params.WindowClass))
      throw EOutOfResources("Error creating window class " + params.WinClassName);
  }
  // DefaultHandler forwards to this: the window-layer class's own procedure for a subclassed
  // control, the platform default otherwise.
  default_proc_ = subclass ? params.WindowClass.lpfnWndProc : &plat::DefWindowProcA;
  CreateWindowHandle(params);
  if (!handle_) throw EOutOfResources("Error creating window");
  // A window-layer class creates its window with its own procedure, so StaticWndProc saw no
  // creation message; the window is bound here by putting StaticWndProc in place and registering
  // it in the map.
  if (subclass) {
    plat::SetWindowLongPtrA(handle_, plat::GWLP_WNDPROC,
                            reinterpret_cast<plat::LONG_PTR>(&TWinControl::StaticWndProc));
    std::lock_guard lock(ControlMapMutex());
    ControlMap()[handle_] = this;
  }
  if (parent_) {
    // Keep the windows stacked as the children list says.
    plat::SetWindowPos(handle_, plat::HWND_TOP, 0, 0, 0, 0,
                       plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE);
  }
}

// Copies the class's WNDCLASS, procedure included; CreateWnd tells a subclassed control by that
// procedure differing from StaticWndProc.
void TWinControl::CreateSubClass(TCreateParams& params, const char* control_class) {
  plat::RegisterStandardControls();
  plat::WNDCLASSA wc;
  if (!plat::GetClassInfoA(nullptr, control_class, &wc))
    throw EOutOfResources(std::string("Error creating window class ") + control_class);
  params.WinClassName = control_class;
  params.WindowClass = wc;
}

void TWinControl::CreateWindowHandle(const TCreateParams& params) {
  // creation_control is reset on an exception too, so a later window does not bind to this object.
  creation_control = this;
  plat::HWND hwnd = nullptr;
  try {
    hwnd = plat::CreateWindowExA(params.ExStyle, params.WinClassName.c_str(), params.Caption.c_str(),
                                 params.Style, params.X, params.Y, params.Width, params.Height,
                                 params.WndParent, nullptr, nullptr, params.Param);
  } catch (...) {
    creation_control = nullptr;
    throw;
  }
  creation_control = nullptr;
  // For a library window StaticWndProc has already stored the handle during creation.
  if (hwnd) handle_ = hwnd;
}

void TWinControl::DestroyHandle() {
  if (!handle_) return;
  // Children first, so each child's DestroyWindowHandle runs, and keeps its text, before the
  // platform destroys them with this window.
  for (TWinControl* c : win_controls_) c->DestroyHandle();
  DestroyWnd();
}

void TWinControl::DestroyWnd() {
  // csDestroyingHandle is set only while the window is being destroyed.
  control_state_.Include(csDestroyingHandle);
  DestroyWindowHandle();
  control_state_.Exclude(csDestroyingHandle);
}

void TWinControl::DestroyWindowHandle() {
  if (!handle_) return;
  // Capture held by this window, or by a windowless child through it, is forgotten.
  if (capture_control == this || (capture_control && capture_control->parent_ == this))
    capture_control = nullptr;
  plat::HWND hwnd = handle_;
  // A control of the window layer keeps what the user typed for the next window.
  if (IsSubClassed()) text_ = GetText();
  // Destroying sends WM_NCDESTROY through StaticWndProc, which already removes the entry; erasing
  // again changes nothing.
  plat::DestroyWindow(hwnd);
  {
    std::lock_guard lock(ControlMapMutex());
    ControlMap().erase(hwnd);
  }
  handle_ = nullptr;
  showing_ = false;
}

void TWinControl::RecreateWnd() {
  if (!handle_) return;
  // Told first, while the old window still exists: whatever hooked it (a
  // skin's companion) can follow the control to its new window.
  Perform(CM_RECREATEWND, 0, 0);
  // A handler of CM_RECREATEWND may already have destroyed the window.
  if (!handle_) return;
  DestroyHandle();
  // A new window is made at once only if the chain is showing; otherwise Handle makes it when
  // first needed.
  UpdateControlState();
}

void TWinControl::SetParentWindow(plat::HWND value) {
  if (parent_window_ == value) return;
  parent_window_ = value;
  // Only a control with no parent object uses the parent window, so only then is its window remade
  // under the new one.
  if (!parent_) {
    if (handle_) DestroyHandle();
    UpdateControlState();
  }
}

void TWinControl::ReadWindowBounds() {
  if (!handle_) return;
  plat::RECT r;
  plat::GetWindowRect(handle_, &r);
  plat::HWND parent = plat::GetParent(handle_);
  // GetWindowRect is in screen coordinates; for a child window both corners are mapped into the
  // parent's client coordinates. Example: parent client at screen (100, 50), window at (110, 60,
  // 210, 90) gives (10, 10, 110, 40).
  if (parent && (plat::GetWindowLongA(handle_, plat::GWL_STYLE) & plat::WS_CHILD))
    plat::MapWindowPoints(nullptr, parent, reinterpret_cast<plat::POINT*>(&r), 2);
  UpdateBoundsRect(r);
}

void TWinControl::ApplyWindowPos() {
  if (!handle_) return;
  // applying_bounds_ tells WMSize and WMWindowPosChanged the change came from here, so they do not
  // read it back or realign; it is reset on an exception too.
  applying_bounds_ = true;
  try {
    plat::SetWindowPos(handle_, nullptr, left_, top_, width_, height_,
                       plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
  } catch (...) {
    applying_bounds_ = false;
    throw;
  }
  applying_bounds_ = false;
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  if (!CanResize(width, height)) return;
  constraints_->Apply(width, height);
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  bool resized = width != width_ || height != height_;
  // The window is moved and sized, unlike TControl::SetBounds, which invalidates the parent's area
  // instead.
  UpdateBoundsRect(Bounds(left, top, width, height));
  ApplyWindowPos();
  UpdateAnchorRules();
  RequestAlign();
  if (resized) {
    // On a size change the children are laid out again in the new client area; AlignControl itself
    // defers this while loading.
    Realign();
    if (!ComponentState().Contains(csLoading)) Resize();
  }
}

TRect TWinControl::GetClientRect() const {
  if (handle_) {
    plat::RECT r;
    // With a window the client area comes from the platform.
    if (plat::GetClientRect(handle_, &r)) return r;
  }
  TSize nc = NonClientSize();
  // Without a window it is estimated as the bounds less the non-client size, never below zero.
  return Rect(0, 0, std::max(0, width_ - nc.cx), std::max(0, height_ - nc.cy));
}

TPoint TWinControl::GetClientOrigin() const {
  if (handle_) {
    plat::POINT p{0, 0};
    plat::ClientToScreen(handle_, &p);
    return p;
  }
  return TControl::GetClientOrigin();
}

std::string TWinControl::GetText() const {
  // The user changes the text of an edit or combo box without WM_SETTEXT.
  if (handle_ && IsSubClassed()) {
    int n = plat::GetWindowTextLengthA(handle_);
    // One byte more for the terminator; the string is then cut to the count copied. Example: a
    // length of 5 gives a buffer of 6 and the text of 5 characters.
    std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    n = plat::GetWindowTextA(handle_, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return text;
  }
  return text_;
}

TControl* TWinControl::Controls(int index) const {
  int n = static_cast<int>(controls_.size());
  if (index < 0 || index >= ControlCount())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  // Windowless children come first, then windowed ones. Example: with 2 windowless and 3 windowed
  // children, index 3 gives win_controls_[1].
  return index < n ? controls_[index] : win_controls_[index - n];
}

bool TWinControl::ContainsControl(const TControl* control) const {
  while (control && control != this) control = control->parent_;
  // True for this control itself as well as any descendant.
  return control == this;
}

void TWinControl::Insert(TControl* control) {
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    // Only windowed children enter the tab order, at its end.
    win_controls_.push_back(win);
    tab_list_.push_back(win);
  } else {
    controls_.push_back(control);
  }
  control->parent_ = this;
}

void TWinControl::Remove(TControl* control) {
  // By address: a control being destroyed no longer knows it was windowed.
  std::erase(tab_list_, control);
  std::erase(win_controls_, control);
  std::erase(controls_, control);
  // A tab order read but not yet applied is dropped with the control.
  tab_orders_.erase(control);
  control->parent_ = nullptr;
}

void TWinControl::InsertControl(TControl* control) {
  if (control->parent_ == this) return;
  // Refuses a windowed control that already contains this one, which would make a cycle.
  if (control == this ||
      (dynamic_cast<TWinControl*>(control) && static_cast<TWinControl*>(control)->ContainsControl(this)))
    throw EInvalidOperation("A control cannot be its own parent");
  Insert(control);
  // A description read into the control names only the font attributes it
  // changes: they apply over the parent's font, not the class's.
  if (control->ComponentState().Contains(csReading)) control->Perform(CM_PARENTFONTCHANGED);
  // Outside reading, the child takes the parent's inherited values now.
  if (!control->ComponentState().Contains(csReading)) {
    control->Perform(CM_PARENTCOLORCHANGED);
    control->Perform(CM_PARENTFONTCHANGED);
    control->Perform(CM_PARENTSHOWHINTCHANGED);
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
      win->UpdateAnchorRules();
      // UpdateControlState may make and show the child's window at once if the chain is showing.
      win->UpdateControlState();
    } else if (handle_) {
      control->UpdateAnchorRules();
      control->Invalidate();
    }
    AlignControl(control);
  }
  // CM_CONTROLCHANGE has 1 after insertion; RemoveControl sends 0 before removal, so handlers
  // always see the child attached.
  Perform(CM_CONTROLCHANGE, reinterpret_cast<plat::WPARAM>(control), 1);
}

void TWinControl::RemoveControl(TControl* control) {
  if (control->parent_ != this) return;
  Perform(CM_CONTROLCHANGE, reinterpret_cast<plat::WPARAM>(control), 0);
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    if (TCustomForm* form = GetParentForm(this)) form->ControlDestroying(win);
    // The child's window was a child of this window, so it goes before the control is detached.
    win->DestroyHandle();
  } else {
    control->Invalidate();
  }
  if (capture_control == control) SetCaptureControl(nullptr);
  Remove(control);
  // The remaining children are laid out again to fill the gap.
  Realign();
}

// ---- alignment --------------------------------------------------------------

void TWinControl::DisableAlign() { ++align_level_; }

void TWinControl::EnableAlign() {
  // Extra calls at level 0 are ignored; a realign deferred meanwhile runs when the level returns
  // to 0.
  if (align_level_ == 0) return;
  if (--align_level_ == 0) {
    if (control_state_.Contains(csAlignmentNeeded)) Realign();
  }
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl* control) {
  if (ComponentState().Contains(csDestroying)) return;
  // While alignment is disabled or the control loads, only the need is recorded; EnableAlign or
  // Loaded runs it later.
  if (align_level_ != 0 || ComponentState().Contains(csLoading)) {
    control_state_.Include(csAlignmentNeeded);
    return;
  }
  // Level 1 during the work makes the children's own RequestAlign calls only set the flag; the
  // flag is cleared before EnableAlign, so those requests cause no second pass.
  DisableAlign();
  try {
    TRect rect = ClientRect();
    AlignControls(control, rect);
  } catch (...) {
    control_state_.Exclude(csAlignmentNeeded);
    EnableAlign();
    throw;
  }
  control_state_.Exclude(csAlignmentNeeded);
  EnableAlign();
}

void TWinControl::AlignControls(TControl* control, TRect& rect) {
  // aligning_ keeps children's UpdateAnchorRules from recording positions set here; TReset clears
  // it even on an exception.
  aligning_ = true;
  struct TReset {
    bool& flag;
    ~TReset() { flag = false; }
  } reset{aligning_};
  // Windowless children come first, then windowed ones, which decides ties below.
  std::vector<TControl*> all(controls_.begin(), controls_.end());
  all.insert(all.end(), win_controls_.begin(), win_controls_.end());

  // Anchored controls follow the change of the client size since their rule was made.
  TSize client{rect.right - rect.left, rect.bottom - rect.top};
  for (TControl* c : all) {
    if (c->align_ != alNone || !c->visible_) continue;
    // A control anchored left and top keeps its place.
    if (c->anchors_ == TAnchors{akLeft, akTop}) continue;
    // A control with no recorded rule is not moved.
    if (c->anchor_size_.x == 0 && c->anchor_size_.y == 0) continue;
    // Example: the rule was made with client width 200, left 150, width 40; the client is now 260,
    // so dx is 60. Right only: left 210. Left and right: width 100. Neither: left 180, kept
    // centered.
    int dx = client.cx - c->anchor_size_.x, dy = client.cy - c->anchor_size_.y;
    int l = c->anchor_origin_.x, w = c->anchor_extent_.x;
    int t = c->anchor_origin_.y, h = c->anchor_extent_.y;
    if (c->anchors_.Contains(akRight)) {
      if (c->anchors_.Contains(akLeft))
        w += dx;
      else
        l += dx;
    } else if (!c->anchors_.Contains(akLeft)) {
      l += dx / 2;
    }
    if (c->anchors_.Contains(akBottom)) {
      if (c->anchors_.Contains(akTop))
        h += dy;
      else
        t += dy;
    } else if (!c->anchors_.Contains(akTop)) {
      t += dy / 2;
    }
    c->SetBounds(l, t, std::max(0, w), std::max(0, h));
  }

  // The classic order: top, bottom, left, right, client. Within one kind the
  // controls go by position; the control being moved wins a tie.
  auto before = [](TControl* a, TControl* b, TAlign align) {
    switch (align) {
      case alTop:
        return a->top_ < b->top_;
      case alBottom:
        return a->top_ + a->height_ > b->top_ + b->height_;
      case alLeft:
        return a->left_ < b->left_;
      case alRight:
        return a->left_ + a->width_ > b->left_ + b->width_;
      default:
        return false;
    }
  };
  for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> list;
    // The control being moved is put first; the others are inserted only before controls they
    // strictly precede, so among equal positions it stays first and the rest keep their list
    // order.
    if (control && control->align_ == align && control->visible_ && control->parent_ == this)
      list.push_back(control);
    for (TControl* c : all) {
      if (c == control || c->align_ != align || !c->visible_) continue;
      size_t j = 0;
      while (j < list.size() && !before(c, list[j], align)) ++j;
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(j), c);
    }
    for (TControl* c : list) {
      // Example: client (0, 0, 300, 200); an alTop of height 30 gets (0, 0, 300, 30) and the top
      // becomes 30; an alLeft of width 50 gets (0, 30, 50, 200); an alClient gets the rest, (50,
      // 30, 300, 200).
      int w = rect.right - rect.left, h = rect.bottom - rect.top;
      switch (align) {
        case alTop:
          c->SetBounds(rect.left, rect.top, w, c->height_);
          // The edge moves by the height the control kept after SetBounds, constraints included.
          rect.top += c->height_;
          break;
        case alBottom:
          c->SetBounds(rect.left, rect.bottom - c->height_, w, c->height_);
          rect.bottom -= c->height_;
          break;
        case alLeft:
          c->SetBounds(rect.left, rect.top, c->width_, h);
          rect.left += c->width_;
          break;
        case alRight:
          c->SetBounds(rect.right - c->width_, rect.top, c->width_, h);
          rect.right -= c->width_;
          break;
        default:
          c->SetBounds(rect.left, rect.top, w, h);
          break;
      }
    }
  }
}

// ---- showing, z-order -------------------------------------------------------

void TWinControl::UpdateShowing() {
  // A control being destroyed counts as hidden.
  bool show = visible_ && !ComponentState().Contains(csDestroying);
  if (show) {
    // A shown control needs a window; its children update after it.
    if (!handle_) CreateHandle();
    // Child windows first, so they appear with their parent.
    for (TWinControl* c : win_controls_) c->UpdateShowing();
  }
  // Nothing to do without a window or when the state is unchanged.
  if (!handle_ || show == showing_) return;
  showing_ = show;
  try {
    Perform(CM_SHOWINGCHANGED);
  } catch (...) {
    // On an exception the recorded state goes back, so it still matches the window.
    showing_ = !show;
    throw;
  }
}

void TWinControl::UpdateControlState() {
  // Only a chain that reaches a shown top-level window makes windows appear.
  const TWinControl* c = this;
  while (c->parent_) {
    c = c->parent_;
    if (!c->showing_) return;
  }
  // The root must be a form or have a parent window.
  if (dynamic_cast<const TCustomForm*>(c) || c->parent_window_) UpdateShowing();
}

void TWinControl::CMShowingChanged(TMessage&) {
  // Shows or hides the window without moving, sizing, restacking or activating it.
  plat::SetWindowPos(handle_, nullptr, 0, 0, 0, 0,
                     plat::SWP_NOSIZE | plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE |
                         (showing_ ? plat::SWP_SHOWWINDOW : plat::SWP_HIDEWINDOW));
}

void TWinControl::ShowControl(TControl*) {
  // Passes the request up the parent chain; the argument is not used here.
  if (parent_) parent_->ShowControl(this);
}

// Changes only the order in win_controls_, clamped to its ends; SetZOrder also restacks the
// window.
void TWinControl::SetZOrderPosition(int position) {
  if (!parent_) return;
  auto& list = parent_->win_controls_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  position = std::clamp(position, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + position, this);
}

void TWinControl::SetZOrder(bool top) {
  if (parent_) {
    SetZOrderPosition(top ? static_cast<int>(parent_->win_controls_.size()) : 0);
  }
  if (handle_) {
    plat::SetWindowPos(handle_, top ? plat::HWND_TOP : plat::HWND_BOTTOM, 0, 0, 0, 0,
                       plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE);
  }
}

// ---- tab order and focus ----------------------------------------------------

TTabOrder TWinControl::TabOrder() const {
  // -1 with no parent or when not in the tab list.
  if (!parent_) return -1;
  auto& list = parent_->tab_list_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(TTabOrder value) {
  if (!parent_) return;
  // While reading, siblings may not exist yet, so the order is kept and Loaded applies it.
  if (ComponentState().Contains(csReading)) {
    parent_->tab_orders_[this] = value;
    return;
  }
  auto& list = parent_->tab_list_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  int current = static_cast<int>(it - list.begin());
  // Out of range means last: with 3 siblings, 7 gives 2.
  if (value < 0 || value >= static_cast<int>(list.size())) value = static_cast<int>(list.size()) - 1;
  if (value == current) return;
  list.erase(it);
  list.insert(list.begin() + value, this);
}

void TWinControl::SetTabStop(bool value) {
  if (tab_stop_ == value) return;
  tab_stop_ = value;
  Perform(CM_TABSTOPCHANGED);
}

// Depth-first: each control is followed by its own descendants.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
  for (TWinControl* c : tab_list_) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool go_forward, bool check_tab_stop,
                                          bool check_parent) {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = static_cast<int>(list.size());
  auto it = std::find(list.begin(), list.end(), current);
  // With an unknown current control the start is set so the first step lands on the first control
  // (forward) or the last (backward): with 4, forward starts at 3 and lands on 0.
  int start = it == list.end() ? (go_forward ? n - 1 : 0) : static_cast<int>(it - list.begin());
  int i = start;
  for (int step = 0; step < n; ++step) {
    i = go_forward ? (i + 1) % n : (i - 1 + n) % n;
    TWinControl* c = list[i];
    // Stops after a full turn back to the current control.
    if (c == current) break;
    if ((!check_tab_stop || c->tab_stop_) && (!check_parent || c->parent_ == this) && c->CanFocus()) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool go_forward, bool check_tab_stop) {
  // Without the tab-stop check, only direct children qualify.
  if (TWinControl* next = FindNextControl(current, go_forward, check_tab_stop, !check_tab_stop))
    next->SetFocus();
}

// Every control up to the form must be visible and enabled. Without a form in the chain, the
// answer is whether this control has a parent window.
bool TWinControl::CanFocus() const {
  const TWinControl* c = this;
  while (c) {
    if (!c->visible_ || !c->enabled_) return false;
    if (dynamic_cast<const TCustomForm*>(c)) return true;
    c = c->parent_;
  }
  return parent_window_ != nullptr;
}

bool TWinControl::Focused() const { return handle_ && plat::GetFocus() == handle_; }

void TWinControl::SetFocus() {
  if (TCustomForm* form = GetParentForm(this)) {
    // Within a form, the form sets the focus and keeps track of it.
    form->FocusControl(this);
  } else if (parent_window_) {
    plat::SetFocus(Handle());
  } else {
    throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  }
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

bool TWinControl::DoKeyDown(uint16_t& key, TShiftState shift) {
  TCustomForm* form = GetParentForm(this);
  // A form with KeyPreview sees the key first; true, whether the form handled it or a handler
  // cleared the key, means the caller skips default processing.
  if (form && form != this && form->KeyPreview() && form->DoKeyDown(key, shift)) return true;
  KeyDown(key, shift);
  return key == 0;
}

bool TWinControl::DoKeyPress(char& key) {
  TCustomForm* form = GetParentForm(this);
  if (form && form != this && form->KeyPreview() && form->DoKeyPress(key)) return true;
  KeyPress(key);
  return key == 0;
}

void TWinControl::KeyDown(uint16_t& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(uint16_t& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

// ---- messages ---------------------------------------------------------------

void TWinControl::Broadcast(TMessage& m) {
  // A handler may add or remove children; walk a copy.
  std::vector<TControl*> all(controls_.begin(), controls_.end());
  // Windowless children first, then windowed ones.
  all.insert(all.end(), win_controls_.begin(), win_controls_.end());
  for (TControl* c : all) {
    m.Result = c->Perform(m.Msg, m.WParam, m.LParam);
    // Stops at the first child that answers nonzero, so a dialog key goes to at most one child.
    if (m.Result != 0) return;
  }
}

void TWinControl::NotifyControls(plat::UINT msg) {
  // A handler may add or remove children; walk a copy.
  std::vector<TControl*> all(controls_.begin(), controls_.end());
  all.insert(all.end(), win_controls_.begin(), win_controls_.end());
  // Every child hears the message; results are ignored.
  for (TControl* c : all) c->Perform(msg);
}

void TWinControl::CMEnabledChanged(TMessage& m) {
  if (handle_) plat::EnableWindow(handle_, enabled_ ? plat::TRUE : plat::FALSE);
  TControl::CMEnabledChanged(m);
}

// Showing or hiding goes through UpdateControlState, which shows or hides the window only if the
// chain is showing.
void TWinControl::CMVisibleChanged(TMessage&) { UpdateControlState(); }

void TWinControl::CMFontChanged(TMessage& m) {
  TControl::CMFontChanged(m);
  // Children that inherit the font follow it.
  NotifyControls(CM_PARENTFONTCHANGED);
}

void TWinControl::CMColorChanged(TMessage& m) {
  // The brush changes first, so the next erase uses the new color.
  brush_->SetColor(color_);
  TControl::CMColorChanged(m);
  NotifyControls(CM_PARENTCOLORCHANGED);
}

void TWinControl::CMTextChanged(TMessage& m) { TControl::CMTextChanged(m); }

bool TWinControl::IsControlMouseMsg(TMessage& m) {
  TControl* control = nullptr;
  // A windowless child holding the capture gets every message while this window has it; otherwise
  // the child under the pointer gets it.
  if (capture_control && capture_control->parent_ == this && plat::GetCapture() == handle_) {
    control = capture_control;
  } else {
    control = ControlAtPos(MessagePoint(m), false);
  }
  if (!control) return false;
  TPoint p = MessagePoint(m);
  // The point becomes child-relative: a child at (20, 30) clicked at (25, 40) gets (5, 10).
  // Returning true keeps the window from handling the message itself.
  p.x -= control->left_;
  p.y -= control->top_;
  m.Result = control->Perform(m.Msg, m.WParam, PointToLParam(p));
  return true;
}

TControl* TWinControl::ControlAtPos(TPoint point, bool allow_disabled, bool allow_win_controls) const {
  auto hit = [&](TControl* c) {
    if (!c->visible_ || (!allow_disabled && !c->enabled_)) return false;
    TRect r = c->BoundsRect();
    if (!plat::PtInRect(&r, point)) return false;
    TPoint local{point.x - c->left_, point.y - c->top_};
    return c->Perform(CM_HITTEST, 0, PointToLParam(local)) != 0;
  };
  // Windowed children are tested before windowless ones, topmost first within each list.
  if (allow_win_controls)
    for (auto it = win_controls_.rbegin(); it != win_controls_.rend(); ++it)
      if (hit(*it)) return *it;
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
    if (hit(*it)) return *it;
  return nullptr;
}

void TWinControl::WndProc(TMessage& m) {
  if (m.Msg == plat::WM_RBUTTONUP && handle_) {
    // The window layer sends no WM_CONTEXTMENU of its own after a right click.
    plat::HWND hwnd = handle_;
    TPoint p = ClientToScreen(MessagePoint(m));
    WndProcMouse(m);
    // WM_CONTEXTMENU is sent only if the window still exists and still belongs to this object.
    if (plat::IsWindow(hwnd) && FindControl(hwnd) == this)
      plat::SendMessageA(hwnd, plat::WM_CONTEXTMENU, reinterpret_cast<plat::WPARAM>(hwnd), PointToLParam(p));
    return;
  }
  WndProcMouse(m);
}

void TWinControl::WndProcMouse(TMessage& m) {
  if (IsMouseMessage(m.Msg)) {
    TControl* target = nullptr;
    bool to_child = IsControlMouseMsg(m);
    if (m.Msg == plat::WM_MOUSEMOVE) {
      // The target is the captured or hovered windowless child, or this control itself.
      target = to_child ? (capture_control && capture_control->parent_ == this
                               ? capture_control
                               : ControlAtPos(MessagePoint(m), false))
                        : this;
      // The old control hears it was left before the new one hears it was entered.
      if (target != mouse_control) {
        TControl* old = mouse_control;
        mouse_control = target;
        if (old) old->Perform(CM_MOUSELEAVE);
        if (target) target->Perform(CM_MOUSEENTER);
      }
      plat::TRACKMOUSEEVENT track;
      track.dwFlags = plat::TME_LEAVE;
      track.hwndTrack = handle_;
      // Asks again on each move for WM_MOUSELEAVE when the pointer leaves this window.
      if (handle_) plat::TrackMouseEvent(&track);
    }
    // A message rerouted to a windowless child is not handled by the window too.
    if (to_child) return;
  } else if (m.Msg == plat::WM_MOUSELEAVE) {
    // Only this window or one of its windowless children is told; a windowed child gets its own
    // WM_MOUSELEAVE.
    if (mouse_control == this ||
        (mouse_control && mouse_control->parent_ == this && !dynamic_cast<TWinControl*>(mouse_control))) {
      TControl* old = mouse_control;
      mouse_control = nullptr;
      old->Perform(CM_MOUSELEAVE);
    }
  }
  TControl::WndProc(m);
}

bool TWinControl::ReflectToChild(TMessage& m) {
  plat::HWND child = nullptr;
  switch (m.Msg) {
    case plat::WM_COMMAND:
    case plat::WM_HSCROLL:
    case plat::WM_VSCROLL:
    case plat::WM_CTLCOLORMSGBOX:
    case plat::WM_CTLCOLOREDIT:
    case plat::WM_CTLCOLORLISTBOX:
    case plat::WM_CTLCOLORBTN:
    case plat::WM_CTLCOLORDLG:
    case plat::WM_CTLCOLORSCROLLBAR:
    case plat::WM_CTLCOLORSTATIC:
      // For these messages LParam is the child window that sent them.
      child = reinterpret_cast<plat::HWND>(m.LParam);
      break;
    case plat::WM_NOTIFY:
      if (m.LParam) child = reinterpret_cast<const plat::NMHDR*>(m.LParam)->hwndFrom;
      break;
    case plat::WM_DRAWITEM:
      if (m.LParam) {
        const auto* draw = reinterpret_cast<const plat::DRAWITEMSTRUCT*>(m.LParam);
        // Menu items have no child window and stay with this control.
        if (draw->CtlType != plat::ODT_MENU) child = draw->hwndItem;
      }
      break;
    default:
      return false;
  }
  // A message from this window itself is not reflected.
  if (!child || child == handle_) return false;
  TWinControl* control = FindControl(child);
  if (!control) return false;
  // The child gets the message as CN_BASE plus the original number, and its Result goes back to
  // the platform. Example: WM_COMMAND from an edit reaches the edit as CN_BASE + WM_COMMAND.
  m.Result = control->Perform(CN_BASE + m.Msg, m.WParam, m.LParam);
  return true;
}

bool TWinControl::DoContextPopup(TMessage& m) {
  TPoint screen{plat::GET_X_LPARAM(m.LParam), plat::GET_Y_LPARAM(m.LParam)};
  TControl* target = this;
  // (-1, -1) comes from the keyboard; the menu then opens at this control's client origin.
  if (screen.x == -1 && screen.y == -1) {
    screen = ClientToScreen(TPoint{0, 0});  // from the keyboard
  } else if (TControl* c = ControlAtPos(ScreenToClient(screen), false)) {
    target = c;
  }
  // From the target up to this control, the first popup menu with AutoPopup opens and ends the
  // search.
  for (TControl* c = target; c; c = c == this ? nullptr : c->parent_) {
    auto* menu = dynamic_cast<TPopupMenu*>(c->PopupMenu());
    if (menu && menu->AutoPopup()) {
      menu->SetPopupComponent(c);
      menu->Popup(screen.x, screen.y);
      m.Result = 1;
      return true;
    }
  }
  return false;
}

bool TWinControl::DispatchToClass(TMessage& m) {
  switch (m.Msg) {
    case plat::WM_PAINT:
      // The class paints itself; windowless children are then painted over it on a window DC, only
      // for a real paint (WParam 0), not for PaintTo's DC.
      DefaultHandler(m);
      if (!controls_.empty() && handle_ && m.WParam == 0) {
        plat::HDC dc = plat::GetDC(handle_);
        // ScopeExit releases the DC even if painting throws.
        plat::ScopeExit release([&] { plat::ReleaseDC(handle_, dc); });
        PaintControls(dc, nullptr);
      }
      return true;
    case plat::WM_ERASEBKGND:
      DefaultHandler(m);
      return true;
    default: {
      if (!IsMouseMessage(m.Msg)) return false;
      // The class may report a click whose handler frees this control.
      const std::weak_ptr<const char> alive = life_;
      DefaultHandler(m);
      // True (stop) only when the control is gone; otherwise false, so the message still goes
      // through the library's own handling after the class's.
      return alive.expired();
    }
  }
}

void TWinControl::WMContextMenu(TMessage& m) {
  if (DoContextPopup(m)) return;
  // Unanswered, the parent gets its turn, as the default procedure does elsewhere.
  if (parent_ && parent_->handle_)
    m.Result = plat::SendMessageA(parent_->handle_, plat::WM_CONTEXTMENU, m.WParam, m.LParam);
  else
    DefaultHandler(m);
}

void TWinControl::WMEraseBkgnd(TMessage& m) {
  auto dc = reinterpret_cast<plat::HDC>(m.WParam);
  TRect r = ClientRect();
  // Fills the client area with the control's brush; Result 1 reports the background as erased.
  plat::FillRect(dc, &r, brush_->Handle());
  m.Result = 1;
}

void TWinControl::WMSize(TMessage& m) {
  DefaultHandler(m);
  // The new client size is in the low and high words of LParam.
  const TPoint client{static_cast<int>(m.LParam & 0xFFFF), static_cast<int>((m.LParam >> 16) & 0xFFFF)};
  // A negative x means no client size was seen yet; the first WM_SIZE only records it.
  const bool known = client_seen_.x >= 0;
  const bool changed = client.x != client_seen_.x || client.y != client_seen_.y;
  client_seen_ = client;
  if (!known || !changed || applying_bounds_ || !handle_ || !plat::IsWindowVisible(handle_) ||
      ComponentState().Contains(csDestroying))
    return;
  // The client area of a shown window changed inside an unchanged window
  // (its frame changed): the children follow it as they follow a new size.
  plat::RECT window{};
  if (!plat::GetWindowRect(handle_, &window)) return;
  // The window size must equal the stored bounds; a real resize is handled by SetBounds or
  // WMWindowPosChanged. Example: window 200 by 100 unchanged while the client goes from 196 by 96
  // to 190 by 90 realigns the children.
  if (window.right - window.left != width_ || window.bottom - window.top != height_) return;
  RequestAlign();
  Realign();
  if (!ComponentState().Contains(csLoading)) Resize();
}

void TWinControl::WMWindowPosChanged(TMessage& m) {
  DefaultHandler(m);
  if (applying_bounds_ || !handle_) return;
  // Moved or sized from outside (the window manager, the layer): take it over.
  TRect old = BoundsRect();
  ReadWindowBounds();
  TRect now = BoundsRect();
  if (!SameRect(old, now)) {
    RequestAlign();
    // Only a size change realigns and runs Resize; a move just asks the parent to realign.
    if (old.right - old.left != now.right - now.left || old.bottom - old.top != now.bottom - now.top) {
      Realign();
      Resize();
    }
  }
}

void TWinControl::WMSetFocus(TMessage& m) {
  if (TCustomForm* form = GetParentForm(this); form && form != this) {
    // The form may refuse the focus; then the message is not passed on.
    if (!form->SetFocusedControl(this)) return;
  } else if (!GetParentForm(this)) {
    // Without a form, OnEnter runs here; a form getting focus itself runs neither branch.
    DoEnter();
  }
  DefaultHandler(m);
}

void TWinControl::WMKeyDown(TMessage& m) {
  uint16_t key = static_cast<uint16_t>(m.WParam);
  TShiftState shift = KeyDataToShiftState(m.LParam);
  // Menu short-cuts come before the form's and the control's key handlers.
  if (TCustomForm* form = GetParentForm(this)) {
    if (form->IsShortCut(key, shift)) return;
    // Enter and Escape go to the form's buttons unless this control keeps them (a multi-line edit).
    if ((key == plat::VK_RETURN || key == plat::VK_ESCAPE) &&
        !(Perform(plat::WM_GETDLGCODE) & plat::DLGC_WANTALLKEYS) &&
        form->Perform(CM_DIALOGKEY, key, m.LParam) != 0)
      return;
  }
  // Default processing happens only when no handler took the key.
  if (!DoKeyDown(key, shift)) DefaultHandler(m);
}

void TWinControl::WMCaptureChanged(TMessage& m) {
  // LParam is the window gaining capture; nothing is lost when it is this window.
  if (capture_control && reinterpret_cast<plat::HWND>(m.LParam) != handle_) {
    if (capture_control == this) {
      capture_control = nullptr;
    } else if (capture_control->parent_ == this) {
      // A windowless control holds capture through this window; it hears
      // the loss as its own WM_CAPTURECHANGED so its drag or read-out ends.
      TControl* lost = capture_control;
      capture_control = nullptr;
      lost->Perform(plat::WM_CAPTURECHANGED, 0, m.LParam);
    }
  }
  DefaultHandler(m);
}

void TWinControl::WMSetCursor(TMessage& m) {
  // Only for the client area of this window itself; child windows set their own cursors.
  if (static_cast<plat::LRESULT>(plat::LOWORD(static_cast<uintptr_t>(m.LParam))) == plat::HTCLIENT &&
      reinterpret_cast<plat::HWND>(m.WParam) == handle_) {
    TCursor cursor = Screen ? Screen->Cursor() : crDefault;
    // A screen cursor other than crDefault wins; otherwise the windowless child under the pointer,
    // or this control, chooses. Still crDefault, the class's cursor is left to the default
    // handler.
    if (cursor == crDefault) {
      plat::POINT p;
      plat::GetCursorPos(&p);
      plat::ScreenToClient(handle_, &p);
      TControl* c = ControlAtPos(p, false);
      cursor = c ? c->Cursor() : Cursor();
    }
    if (cursor != crDefault && Screen) {
      plat::SetCursor(Screen->Cursors(cursor));
      m.Result = 1;
      return;
    }
  }
  DefaultHandler(m);
}

void TWinControl::Dispatch(TMessage& m) {
  // Reflection comes first, then a window-layer class, then the library's handlers.
  if (ReflectToChild(m)) return;
  if (IsSubClassed() && DispatchToClass(m)) return;
  switch (m.Msg) {
    case plat::WM_PAINT:
      return PaintHandler(m);
    case plat::WM_CONTEXTMENU:
      return WMContextMenu(m);
    case plat::WM_ERASEBKGND:
      return WMEraseBkgnd(m);
    case plat::WM_SETTEXT:
      // text_ follows the window text, then the class stores it.
      text_ = m.LParam ? reinterpret_cast<const char*>(m.LParam) : "";
      DefaultHandler(m);
      return;
    case plat::WM_SIZE:
      return WMSize(m);
    case plat::WM_WINDOWPOSCHANGED:
      return WMWindowPosChanged(m);
    case plat::WM_SETFOCUS:
      return WMSetFocus(m);
    case plat::WM_KILLFOCUS:
      DefaultHandler(m);
      return;
    case plat::WM_KEYDOWN:
    case plat::WM_SYSKEYDOWN:
      return WMKeyDown(m);
    case plat::WM_KEYUP:
    case plat::WM_SYSKEYUP: {
      uint16_t key = static_cast<uint16_t>(m.WParam);
      KeyUp(key, KeyDataToShiftState(m.LParam));
      if (key != 0) DefaultHandler(m);
      return;
    }
    case plat::WM_CHAR: {
      char key = static_cast<char>(m.WParam);
      if (!DoKeyPress(key)) DefaultHandler(m);
      return;
    }
    case plat::WM_CAPTURECHANGED:
      return WMCaptureChanged(m);
    case plat::WM_SETCURSOR:
      return WMSetCursor(m);
    case CM_SHOWINGCHANGED:
      return CMShowingChanged(m);
    case CM_SHOWHINTCHANGED:
      NotifyControls(CM_PARENTSHOWHINTCHANGED);
      return;
    case CM_INVALIDATE:
      Invalidate();
      return;
    case CM_DIALOGKEY:
      // Dialog keys go to children until one answers nonzero.
      return Broadcast(m);
    // System colour and settings changes reach children as library messages before the class
    // handles them.
    case plat::WM_SYSCOLORCHANGE:
      NotifyControls(CM_SYSCOLORCHANGE);
      DefaultHandler(m);
      return;
    case CM_SYSCOLORCHANGE:
      NotifyControls(CM_SYSCOLORCHANGE);
      return;
    case plat::WM_SETTINGCHANGE:
      NotifyControls(CM_WININICHANGE);
      DefaultHandler(m);
      return;
    case CM_WININICHANGE:
      NotifyControls(CM_WININICHANGE);
      return;
    default:
      TControl::Dispatch(m);
  }
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  // Components this root owns are filed first, then the children it owns, in Controls order.
  if (root == this) TComponent::GetChildren(proc, root);
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (c->Owner() == root) proc(c);
  }
}

void TWinControl::DefaultHandler(TMessage& m) {
  // With a window, the message goes to the class's procedure (default_proc_); without one, to
  // TControl's handler.
  if (handle_ && default_proc_) {
    m.Result = plat::CallWindowProcA(default_proc_, handle_, m.Msg, m.WParam, m.LParam);
    return;
  }
  TControl::DefaultHandler(m);
}

// ---- painting ---------------------------------------------------------------

void TWinControl::PaintWindow(plat::HDC) {}

void TWinControl::PaintHandler(TMessage& m) {
  auto dc = reinterpret_cast<plat::HDC>(m.WParam);
  plat::PAINTSTRUCT ps;
  // A DC in WParam comes from PaintControls or PaintTo and is not released here; BeginPaint and
  // EndPaint apply only to a real paint.
  bool own_dc = dc == nullptr;
  if (own_dc) {
    if (!handle_) return;
    dc = plat::BeginPaint(handle_, &ps);
  }
  try {
    if (controls_.empty()) {
      PaintWindow(dc);
    } else {
      // The window's own paint leaves out what opaque children cover.
      int saved = plat::SaveDC(dc);
      // Each visible opaque windowless child's rectangle is cut out of the clip region.
      for (TControl* c : controls_) {
        if (c->visible_ && c->control_style_.Contains(csOpaque)) {
          plat::ExcludeClipRect(dc, c->left_, c->top_, c->left_ + c->width_, c->top_ + c->height_);
        }
      }
      PaintWindow(dc);
      // The clip region is restored, so the children paint with the full region.
      plat::RestoreDC(dc, saved);
      PaintControls(dc, nullptr);
    }
  } catch (...) {
    if (own_dc) plat::EndPaint(handle_, &ps);
    throw;
  }
  if (own_dc) plat::EndPaint(handle_, &ps);
}

void TWinControl::PaintControls(plat::HDC dc, TControl* first) {
  auto it = controls_.begin();
  // Painting starts at first, or at the beginning if first is not a child.
  if (first) {
    it = std::find(controls_.begin(), controls_.end(), first);
    if (it == controls_.end()) it = controls_.begin();
  }
  for (; it != controls_.end(); ++it) {
    TControl* c = *it;
    if (!c->visible_ || c->width_ <= 0 || c->height_ <= 0) continue;
    TRect r = c->BoundsRect();
    // Children outside the clip or update region are skipped.
    if (!plat::RectVisible(dc, &r)) continue;
    int saved = plat::SaveDC(dc);
    // Each child paints in its own coordinates, clipped to its size, with the DC in WParam.
    plat::OffsetViewportOrgEx(dc, c->left_, c->top_, nullptr);
    plat::IntersectClipRect(dc, 0, 0, c->width_, c->height_);
    try {
      c->Perform(plat::WM_PAINT, reinterpret_cast<plat::WPARAM>(dc), 0);
    } catch (...) {
      plat::RestoreDC(dc, saved);
      throw;
    }
    plat::RestoreDC(dc, saved);
  }
}

// Paints this control and its windowed children onto any DC; the offsets add up through nested
// SaveDC calls, so PaintTo(dc, 10, 10) draws a child at (5, 5) at (15, 15).
void TWinControl::PaintTo(plat::HDC dc, int x, int y) {
  int saved = plat::SaveDC(dc);
  plat::OffsetViewportOrgEx(dc, x, y, nullptr);
  TRect client = ClientRect();
  plat::IntersectClipRect(dc, 0, 0, client.right - client.left, client.bottom - client.top);
  try {
    Perform(plat::WM_ERASEBKGND, reinterpret_cast<plat::WPARAM>(dc), 0);
    Perform(plat::WM_PAINT, reinterpret_cast<plat::WPARAM>(dc), 0);
    for (TWinControl* c : win_controls_)
      if (c->visible_) c->PaintTo(dc, c->left_, c->top_);
  } catch (...) {
    plat::RestoreDC(dc, saved);
    throw;
  }
  plat::RestoreDC(dc, saved);
}

void TWinControl::Invalidate() {
  // Erase is asked only for a control that is not opaque.
  if (handle_)
    plat::InvalidateRect(handle_, nullptr, control_style_.Contains(csOpaque) ? plat::FALSE : plat::TRUE);
}

void TWinControl::Update() {
  if (handle_) plat::UpdateWindow(handle_);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::Loaded() {
  TControl::Loaded();
  if (!tab_orders_.empty()) {
    // Tab orders read before all siblings existed are applied in order now.
    std::stable_sort(tab_list_.begin(), tab_list_.end(), [this](TWinControl* a, TWinControl* b) {
      auto ia = tab_orders_.find(a), ib = tab_orders_.find(b);
      // Controls with no read order get 1 << 30 and go last; the stable sort keeps list order
      // among equals. Example: A with 2, B with none, C with 0 give C, A, B.
      int oa = ia == tab_orders_.end() ? 1 << 30 : ia->second;
      int ob = ib == tab_orders_.end() ? 1 << 30 : ib->second;
      return oa < ob;
    });
    tab_orders_.clear();
  }
  // Runs the alignment deferred while loading.
  Realign();
}

// ---- TGraphicControl, TCustomControl ----------------------------------------

TGraphicControl::TGraphicControl(TComponent* owner)
    : TControl(owner), canvas_(std::make_unique<TControlCanvas>()) {
  // The canvas draws for this control, through its parent's DC.
  canvas_->SetControl(this);
}

TGraphicControl::~TGraphicControl() { canvas_->SetControl(nullptr); }

void TGraphicControl::Dispatch(TMessage& m) {
  if (m.Msg != plat::WM_PAINT) return TControl::Dispatch(m);
  auto dc = reinterpret_cast<plat::HDC>(m.WParam);
  // Without a window it paints only on the DC its parent's PaintControls passes; a WM_PAINT
  // without one does nothing.
  if (!dc) return;
  canvas_->PaintOn(dc, [this] { Paint(); });
}

TCustomControl::TCustomControl(TComponent* owner)
    : TWinControl(owner), canvas_(std::make_unique<TControlCanvas>()) {
  // The canvas draws on this control's own window.
  canvas_->SetControl(this);
}

TCustomControl::~TCustomControl() { canvas_->SetControl(nullptr); }

void TCustomControl::PaintWindow(plat::HDC dc) {
  // PaintHandler passes the DC of the paint in progress; the canvas borrows it only for Paint.
  canvas_->PaintOn(dc, [this] { Paint(); });
}

}  // namespace vcl
