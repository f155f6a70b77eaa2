/*
 * Builds a composite control from an LED digit panel and a spin button, which it creates, places
 * side by side and keeps in step. Values flow through SetValue. The spin button's change notice
 * comes back through SpinChanged, which writes the panel first and then the spin button, and the
 * echo finds the value already equal and stops. The size is never taken from callers: SetBounds,
 * ArrangeParts and the WM_SIZE handler all reapply what Layout measures from the children. The
 * arranging_ flag turns away the resize notices that placing the children sends back. While
 * loading or reading, change notices are silenced, and Loaded lays the parts out once more at the
 * end.
 */
#include "controls/MMLEDSpin.h"

#include <algorithm>

#include "engine/MMUtils.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/vcl/TypInfo.h"

namespace controls {

// Most properties are the children's own, reached through the forwarding accessors. Color names
// the panel's background, and TabOrder goes through PublishedTabOrder. DownNumGlyphs and
// UpNumGlyphs carry NoDefault, so they are always stored.
VCL_IMPLEMENT_CLASS(
    TMMLEDSpin, ObjProp("Bevel", &TMMLEDSpin::Bevel, &TMMLEDSpin::SetBevel),
    BoolProp("ButtonFace", &TMMLEDSpin::ButtonFace, &TMMLEDSpin::SetButtonFace).Default(false),
    ColorProp("Color", &TMMLEDSpin::PanelColor, &TMMLEDSpin::SetPanelColor).Default(vcl::clBlack),
    EnumProp("DigitSize", &TMMLEDSpin::DigitSize, &TMMLEDSpin::SetDigitSize, LEDSizeIdents())
        .Default(ls13x21),
    ObjProp("DownGlyph", &TMMLEDSpin::DownGlyph, &TMMLEDSpin::SetDownGlyph),
    IntProp("DownNumGlyphs", &TMMLEDSpin::DownNumGlyphs, &TMMLEDSpin::SetDownNumGlyphs).NoDefault(),
    BoolProp("DrawInactive", &TMMLEDSpin::DrawInactive, &TMMLEDSpin::SetDrawInactive).Default(true),
    BoolProp("Enabled", &TMMLEDSpin::Enabled, &TMMLEDSpin::SetEnabled).Default(true),
    ColorProp("InactiveColor", &TMMLEDSpin::InactiveColor, &TMMLEDSpin::SetInactiveColor)
        .Default(vcl::clGreen),
    IntProp("Increment", &TMMLEDSpin::Increment, &TMMLEDSpin::SetIncrement).Default(1),
    ColorProp("LEDColor", &TMMLEDSpin::LEDColor, &TMMLEDSpin::SetLEDColor).Default(vcl::clLime),
    IntProp("LEDSpace", &TMMLEDSpin::LEDSpace, &TMMLEDSpin::SetLEDSpace).Default(1),
    IntProp("MaxValue", &TMMLEDSpin::MaxValue, &TMMLEDSpin::SetMaxValue).Default(100),
    BoolProp("MiddleButton", &TMMLEDSpin::MiddleButton, &TMMLEDSpin::SetMiddleButton).Default(false),
    IntProp("MinValue", &TMMLEDSpin::MinValue, &TMMLEDSpin::SetMinValue).Default(0),
    IntProp("NumDigits", &TMMLEDSpin::NumDigits, &TMMLEDSpin::SetNumDigits).Default(2),
    BoolProp("ParentShowHint", &TMMLEDSpin::ParentShowHint, &TMMLEDSpin::SetParentShowHint).Default(true),
    BoolProp("ShowHint", &TMMLEDSpin::ShowHint, &TMMLEDSpin::SetShowHint)
        .Default(false)
        .Stored(&TMMLEDSpin::IsShowHintStored),
    IntProp("Space", &TMMLEDSpin::Space, &TMMLEDSpin::SetSpace).Default(2),
    ObjProp("SpinBevel", &TMMLEDSpin::SpinBevel, &TMMLEDSpin::SetSpinBevel),
    IntProp("TabOrder", &TMMLEDSpin::PublishedTabOrder, &TMMLEDSpin::SetPublishedTabOrder).Default(-1),
    BoolProp("TabStop", &TMMLEDSpin::TabStop, &TMMLEDSpin::SetTabStop).Default(true),
    ObjProp("UpGlyph", &TMMLEDSpin::UpGlyph, &TMMLEDSpin::SetUpGlyph),
    IntProp("UpNumGlyphs", &TMMLEDSpin::UpNumGlyphs, &TMMLEDSpin::SetUpNumGlyphs).NoDefault(),
    IntProp("Value", &TMMLEDSpin::Value, &TMMLEDSpin::SetValue).Default(0),
    BoolProp("Visible", &TMMLEDSpin::Visible, &TMMLEDSpin::SetVisible).Default(true),
    BoolProp("ZeroBlank", &TMMLEDSpin::ZeroBlank, &TMMLEDSpin::SetZeroBlank).Default(false),
    EventProp("OnChange", &TMMLEDSpin::OnChange), EventProp("OnClick", &TMMLEDSpin::OnClick),
    EventProp("OnDblClick", &TMMLEDSpin::OnDblClick), EventProp("OnDownClick", &TMMLEDSpin::OnDownClick),
    EventProp("OnMouseDown", &TMMLEDSpin::OnMouseDown), EventProp("OnMouseMove", &TMMLEDSpin::OnMouseMove),
    EventProp("OnMouseUp", &TMMLEDSpin::OnMouseUp), EventProp("OnUpClick", &TMMLEDSpin::OnUpClick))

TMMLEDSpin::TMMLEDSpin(vcl::TComponent* owner) : TMMWinControl(owner) {
  spin_button_ = new TMMSpinButton(this);
  spin_button_->SetParent(this);
  // The spin button takes tab order 0 among the children, and focus is later handed to it by
  // FocusSpinButton.
  spin_button_->SetTabOrder(0);
  spin_button_->SetParentShowHint(false);
  spin_button_->SetFocusControl(this);
  // Up and down clicks are raised again by UpClick and DownClick, with this control as the sender.
  spin_button_->OnUpClick = [this](vcl::TObject* sender) { UpClick(sender); };
  spin_button_->OnDownClick = [this](vcl::TObject* sender) { DownClick(sender); };
  // The spin button's value changes come back through SpinChanged, which copies them to the panel.
  spin_button_->OnChange = [this](vcl::TObject* sender) { SpinChanged(sender); };
  // The spin button repaints on its bevel's changes; the layout follows too.
  engine::TMMBevel* spin_bevel = spin_button_->Bevel();
  // The bevel's earlier handler is captured by value and called first, so the spin button still
  // repaints before the layout is redone.
  spin_bevel->OnChange = [this, repaint = spin_bevel->OnChange](vcl::TObject* sender) {
    if (repaint) repaint(sender);
    ArrangeParts();
  };

  panel_ = new TMMLEDPanel(this);
  panel_->SetParent(this);
  panel_->SetTabStop(false);
  panel_->SetColor(vcl::clBlack);
  panel_->SetParentShowHint(false);
  // The panel's own change notices also reach SpinChanged, which drops them because the sender is
  // not the spin button.
  panel_->OnChange = [this](vcl::TObject* sender) { SpinChanged(sender); };
  // A panel resize, for example after NumDigits or DigitSize changes, runs the layout again.
  panel_->OnResize = [this](vcl::TObject*) { ArrangeParts(); };
  panel_->OnClick = [this](vcl::TObject*) { Click(); };
  panel_->OnDblClick = [this](vcl::TObject*) { DblClick(); };
  // Mouse events on the panel are raised as this control's own, with the panel's x and y passed as
  // given.
  panel_->OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
    MouseDown(b, s, x, y);
  };
  panel_->OnMouseMove = [this](vcl::TObject*, vcl::TShiftState s, int x, int y) { MouseMove(s, x, y); };
  panel_->OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
    MouseUp(b, s, x, y);
  };
  // The spin button takes the panel's range and then its value, so both children start equal.
  spin_button_->SetMinValue(panel_->MinValue());
  spin_button_->SetMaxValue(panel_->MaxValue());
  spin_button_->SetValue(panel_->Value());

  SetParentColor(true);
  SetTabStop(true);
  // Sizes the control to its children straight away.
  ArrangeParts();
}

// OnResize is cleared and both members are nulled before either child is deleted. Resize and
// layout calls made while the children go away then hit the null tests in ArrangeParts and
// SetBounds.
TMMLEDSpin::~TMMLEDSpin() {
  panel_->OnResize = nullptr;
  TMMLEDPanel* panel = panel_;
  TMMSpinButton* spin = spin_button_;
  panel_ = nullptr;
  spin_button_ = nullptr;
  delete panel;
  delete spin;
}

// True while a stored description is loaded or read. Change and SpinChanged stay silent then, and
// SetValue is let through even when the control is disabled.
bool TMMLEDSpin::Quiet() const {
  return ComponentState().Contains(vcl::csLoading) || ComponentState().Contains(vcl::csReading);
}

// ---- layout ----

vcl::TPoint TMMLEDSpin::Layout() {
  // Asked for 1 x 1, the spin button takes its own smallest size.
  spin_button_->SetBounds(spin_button_->Left(), spin_button_->Top(), 1, 1);
  // Example: a panel of 50 x 25, a smallest spin button of 15 x 20 and space_ 2 give 67 x 25. The
  // spin button goes to x 52 at the full height of 25, and the panel to y 0. A spin button 30 high
  // would make h 30 and push the panel down to y 5.
  const int sw = spin_button_->Width(), pw = panel_->Width(), ph = panel_->Height();
  const int w = pw + sw + space_, h = std::max(ph, spin_button_->Height());
  spin_button_->SetBounds(w - sw, 0, sw, h);
  panel_->SetBounds(0, h - ph, pw, ph);
  return {w, h};
}

void TMMLEDSpin::ArrangeParts() {
  // Placing the children resizes them, which comes back here.
  if (arranging_ || !panel_ || !spin_button_) return;
  arranging_ = true;
  try {
    const vcl::TPoint size = Layout();
    // When the size already matches, a repaint is enough. Otherwise SetBounds lays the parts out
    // again inside the flag and resizes the control.
    if (size.x == Width() && size.y == Height())
      Invalidate();
    else
      SetBounds(Left(), Top(), size.x, size.y);
  } catch (...) {
    // The flag is cleared on an exception as well, or every later layout would be skipped.
    arranging_ = false;
    throw;
  }
  arranging_ = false;
}

void TMMLEDSpin::SetBounds(int left, int top, int width, int height) {
  if (panel_ && spin_button_) {
    // outer is false when called from ArrangeParts, so only the caller that raised arranging_
    // clears it. The flag stays up while Layout moves the children, so their resize notices return
    // early.
    const bool outer = !arranging_;
    arranging_ = true;
    vcl::TPoint size;
    try {
      size = Layout();
    } catch (...) {
      if (outer) arranging_ = false;
      throw;
    }
    if (outer) arranging_ = false;
    // The requested width and height are replaced by the layout's, while left and top are kept.
    // Before both children exist, the request passes through unchanged.
    width = size.x;
    height = size.y;
  }
  inherited::SetBounds(left, top, width, height);
}

void TMMLEDSpin::SetSpace(int value) {
  // Example: -3 becomes 0, and anything above kMaxLEDSpace becomes kMaxLEDSpace.
  value = std::clamp(value, 0, kMaxLEDSpace);
  if (value == space_) return;
  space_ = value;
  ArrangeParts();
}

void TMMLEDSpin::SetButtonFace(bool value) {
  if (value == ButtonFace()) return;
  // Both options change the spin button's own size, so the layout is redone.
  spin_button_->SetButtonFace(value);
  ArrangeParts();
}

void TMMLEDSpin::SetMiddleButton(bool value) {
  if (value == MiddleButton()) return;
  spin_button_->SetMiddleButton(value);
  ArrangeParts();
}

void TMMLEDSpin::Loaded() {
  // Children sized during loading are placed once the whole description is in.
  inherited::Loaded();
  ArrangeParts();
}

// ---- value ----

void TMMLEDSpin::SetValue(int value) {
  // A stored disabled control still reads its value back.
  if (value == panel_->Value() || (!Enabled() && !Quiet())) return;
  const int v = engine::IntClamp(value, panel_->MinValue(), panel_->MaxValue());
  // The panel is written before the spin button. If the spin button reports the change,
  // SpinChanged calls SetValue with the value the panel already shows, and that call returns at
  // the first test.
  panel_->SetValue(v);
  spin_button_->SetValue(v);
  Change();
}

void TMMLEDSpin::SetMinValue(int value) {
  // Each child applies the bound itself. The panel's own OnChange from pulling its value along is
  // dropped by SpinChanged.
  panel_->SetMinValue(value);
  spin_button_->SetMinValue(value);
}

void TMMLEDSpin::SetMaxValue(int value) {
  panel_->SetMaxValue(value);
  spin_button_->SetMaxValue(value);
}

void TMMLEDSpin::SpinChanged(vcl::TObject* sender) {
  // Only the spin button's value is taken, and nothing is copied while loading or reading.
  if (Quiet() || sender != spin_button_) return;
  SetValue(spin_button_->Value());
}

void TMMLEDSpin::Change() {
  // OnChange is held back while loading or reading, so restoring Value raises nothing.
  if (!Quiet() && OnChange) OnChange(this);
}

void TMMLEDSpin::UpClick(vcl::TObject*) {
  if (OnUpClick) OnUpClick(this);
}

void TMMLEDSpin::DownClick(vcl::TObject*) {
  if (OnDownClick) OnDownClick(this);
}

// ---- state and focus ----

void TMMLEDSpin::SetEnabled(bool value) {
  // The inherited state is set first; SetValue consults Enabled() for this control, and the
  // children follow it.
  inherited::SetEnabled(value);
  spin_button_->SetEnabled(value);
  panel_->SetEnabled(value);
}

void TMMLEDSpin::FocusSpinButton() {
  // With TabStop off, the focus stays where it is, and a spin button that already has the focus is
  // not focused again.
  if (TabStop() && spin_button_->CanFocus() && !spin_button_->Focused()) spin_button_->SetFocus();
}

void TMMLEDSpin::Click() {
  // The focus moves before OnClick is raised, so a click handler sees the spin button focused
  // whenever it could take the focus.
  FocusSpinButton();
  inherited::Click();
}

void TMMLEDSpin::Dispatch(vcl::TMessage& message) {
  switch (message.Msg) {
    case plat::WM_SIZE:
      inherited::Dispatch(message);
      // A size change from outside is followed by a layout, which sets the size back to what the
      // children need.
      ArrangeParts();
      return;
    case plat::WM_SETFOCUS:
      inherited::Dispatch(message);
      // Focus given to the control is handed on to the spin button.
      FocusSpinButton();
      return;
    case vcl::CM_TABSTOPCHANGED:
      inherited::Dispatch(message);
      // The spin button's TabStop follows the control's; the step is skipped while spin_button_ is
      // null.
      if (spin_button_) spin_button_->SetTabStop(TabStop());
      return;
    default:
      inherited::Dispatch(message);
  }
}

}  // namespace controls
