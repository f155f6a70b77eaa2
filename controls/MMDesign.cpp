/*
 * Keeps the designer's settings and turns each visible change into a repaint of its form, which
 * happens only in design mode with the form hooked. DesignStart runs at construction and on every
 * design-mode change. In design mode it hooks the form and redraws; otherwise it clears the view
 * and unhooks. Outside design mode only two paths touch the form: Loaded applies RuntimeHeight,
 * and SetShowButton asks the form's window to recompute its frame.
 */
#include "controls/MMDesign.h"

#include <algorithm>

#include "platform/user/Geometry.h"
#include "platform/vcl/TypInfo.h"

namespace controls {

VCL_IMPLEMENT_CLASS(
    TMMDesigner, BoolProp("Active", &TMMDesigner::Active, &TMMDesigner::SetActive).Default(true),
    ColorProp("Color", &TMMDesigner::Color, &TMMDesigner::SetColor).Default(vcl::clRed),
    IntProp("LineWidth", &TMMDesigner::LineWidth, &TMMDesigner::SetLineWidth).Default(1),
    IntProp("Margin", &TMMDesigner::Margin, &TMMDesigner::SetMargin).Default(6),
    BoolProp("AutoUpdate", &TMMDesigner::AutoUpdate, &TMMDesigner::SetAutoUpdate).Default(true),
    BoolProp("Update", &TMMDesigner::Update, &TMMDesigner::SetUpdate),
    BoolProp("Sound", &TMMDesigner::Sound, &TMMDesigner::SetSound).Default(true),
    BoolProp("ShowButton", &TMMDesigner::ShowButton, &TMMDesigner::SetShowButton).Default(false),
    IntProp("RuntimeHeight", &TMMDesigner::RuntimeHeight, &TMMDesigner::SetRuntimeHeight))

TMMDesigner::TMMDesigner(vcl::TComponent* owner) : TMMWndProcComponent(owner) { DesignStart(); }

TMMDesigner::~TMMDesigner() {
  // The view is cleared only while the form is still hooked.
  if (Hooked()) RemoveView();
}

void TMMDesigner::SetActive(bool value) {
  if (value)
    RedrawView();
  else
    RemoveView();
  active_ = value;
}

void TMMDesigner::SetColor(vcl::TColor value) {
  if (value == color_) return;
  color_ = value;
  RedrawView();
}

void TMMDesigner::SetLineWidth(int value) {
  if (value == line_width_) return;
  line_width_ = value;
  RedrawView();
}

void TMMDesigner::SetMargin(int value) {
  if (value == margin_) return;
  margin_ = value;
  RedrawView();
}

void TMMDesigner::SetUpdate(bool value) {
  // Only True acts. Switching Active off and then on clears the view and draws it again.
  if (!value) return;
  SetActive(false);
  SetActive(true);
}

void TMMDesigner::SetShowButton(bool value) {
  if (value == show_button_) return;
  show_button_ = value;
  vcl::TCustomForm* form = Form();
  // No frame update is asked of a form that is being destroyed or whose window does not exist yet.
  if (!form || form->ComponentState().Contains(vcl::csDestroying)) return;
  // With no move, size, Z-order or activation change, SWP_FRAMECHANGED only makes the window
  // recompute its frame.
  if (plat::HWND handle = form->Handle())
    plat::SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                       plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE |
                           plat::SWP_FRAMECHANGED);
}

void TMMDesigner::Loaded() {
  inherited::Loaded();
  vcl::TCustomForm* form = Form();
  // Only a running program with a stored height above 0 resizes its form.
  if (DesignMode() || runtime_height_ <= 0 || !form) return;
  // The frame is the part of the form's height outside its client area. With a frame of 30, a
  // RuntimeHeight of 32767 gives a client height of 32737.
  const int frame = form->Height() - form->ClientHeight();
  form->SetClientHeight(std::min(runtime_height_, kMaxFormHeight - frame));
}

void TMMDesigner::ChangeDesignMode(bool value) {
  inherited::ChangeDesignMode(value);
  DesignStart();
}

void TMMDesigner::DesignStart() {
  if (DesignMode()) {
    Hook();
    RedrawView();
  } else {
    RemoveView();
    Unhook();
  }
}

void TMMDesigner::RedrawView() {
  if (DesignMode() && active_ && Hooked() && Form()) Form()->Invalidate();
}

void TMMDesigner::RemoveView() {
  if (DesignMode() && Hooked() && Form()) Form()->Invalidate();
}

}  // namespace controls
