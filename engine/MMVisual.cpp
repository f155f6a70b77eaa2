/*
 * Implements the visual bases declared alongside: registration of the streamable classes, the
 * shared design-mode and bevel plumbing, and each base's painting and alignment. A change to a
 * control's bevel fires its OnChange, which calls the virtual BevelChanged; by default that calls
 * Changed, which invalidates the control, and the panel realigns its children first. Each Paint
 * asks PaintBevel for the rectangle left inside the bevel, then fills it with Color through
 * FillInside, hands it to an event, or leaves it alone. The template methods are compiled once
 * here through explicit instantiations matching the extern declarations, so other units link
 * against these copies.
 */
#include "engine/MMVisual.h"

#include <type_traits>

#include "platform/gdi/Text.h"
#include "platform/gdi/TextLayout.h"
#include "platform/user/Geometry.h"
#include "platform/vcl/TypInfo.h"

namespace engine {

// Only TMMBevel and TMMPanel are registered here, so stored descriptions naming them can be read
// back.
void MMVisualInitialize() { vcl::RegisterClasses({TMMBevel::StaticClass(), TMMPanel::StaticClass()}); }

namespace {

// The inside of the bevel is filled with the control's colour.
void FillInside(vcl::TCanvas* canvas, const vcl::TRect& rect, vcl::TColor color) {
  canvas->Brush()->SetColor(color);
  // The style is set on every fill because TMMCustomPanel::Paint leaves the same canvas with
  // bsClear after drawing its caption; without it the next fill would paint nothing.
  canvas->Brush()->SetStyle(vcl::bsSolid);
  canvas->FillRect(rect);
}

}  // namespace

// ---- shared by the bases ----

template <class Control>
void TMMDesignControl<Control>::SetDesignMode(bool value) {
  // Compares against the csDesigning flag of ComponentState, so setting the current state again
  // does nothing.
  if (value != DesignMode()) ChangeDesignMode(value);
}

template <class Control>
void TMMDesignControl<Control>::ChangeDesignMode(bool value) {
  // The second argument carries the new state down to the child components as well.
  this->SetDesigning(value, true);
  // The branch is dropped at compile time for windowless bases such as TGraphicControl, which have
  // no UpdateControlState.
  if constexpr (std::is_base_of_v<vcl::TWinControl, Control>) this->UpdateControlState();
}

template <class Control>
TMMBevelControl<Control>::TMMBevelControl(vcl::TComponent* owner)
    : TMMDesignControl<Control>(owner), bevel_(std::make_unique<TMMBevel>()) {
  // The handler captures this, so it must be cleared before the control goes away; the destructor
  // does that.
  bevel_->OnChange = [this](vcl::TObject*) { BevelChanged(); };
}

template <class Control>
TMMBevelControl<Control>::~TMMBevelControl() {
  // Unhooked before the owned bevel is destroyed after this body, so nothing it raises from here
  // on reaches the control through the captured pointer.
  bevel_->OnChange = nullptr;
}

template <class Control>
vcl::TRect TMMBevelControl<Control>::BevelClientRect() const {
  const int extent = BevelExtent();
  // Uses the whole control size rather than ClientRect: with an extent of 2 and a 100 x 50 control
  // the result is (2, 2, 98, 48).
  return vcl::Rect(extent, extent, this->Width() - extent, this->Height() - extent);
}

template <class Control>
vcl::TRect TMMBevelControl<Control>::PaintBevel(bool fill_border) {
  // The bevel paints into the whole client rectangle and returns what is left inside it, which the
  // callers fill or hand on.
  return bevel_->Paint(this->Canvas(), this->ClientRect(), fill_border);
}

// These seven instantiations match the extern declarations; a new base kind needs a line here and
// there. TMMWinControl has no bevel, so there is no bevel version for TWinControl.
template class TMMDesignControl<vcl::TWinControl>;
template class TMMDesignControl<vcl::TCustomControl>;
template class TMMDesignControl<vcl::TCustomPanel>;
template class TMMDesignControl<vcl::TGraphicControl>;
template class TMMBevelControl<vcl::TCustomControl>;
template class TMMBevelControl<vcl::TCustomPanel>;
template class TMMBevelControl<vcl::TGraphicControl>;

// ---- TMMWinControl ----

VCL_IMPLEMENT_CLASS(TMMWinControl)

// ---- TMMCustomControl ----

VCL_IMPLEMENT_CLASS(TMMCustomControl)

TMMCustomControl::TMMCustomControl(vcl::TComponent* owner) : TMMBevelControl(owner) {
  // Opaque because Paint covers the whole client area: the border band is filled and the inside is
  // filled with Color.
  SetControlStyle(ControlStyle() + vcl::TControlStyle{vcl::csOpaque});
}

void TMMCustomControl::Paint() { FillInside(Canvas(), PaintBevel(true), Color()); }

// ---- TMMCustomPanel ----

VCL_IMPLEMENT_CLASS(TMMCustomPanel)

TMMCustomPanel::TMMCustomPanel(vcl::TComponent* owner) : TMMBevelControl(owner) {
  // The class library's own border and bevels are turned off so that only TMMBevel is drawn and
  // BevelExtent is the only inset that AlignControls applies.
  SetBorderWidth(0);
  SetBevelOuter(vcl::bvNone);
  SetBevelInner(vcl::bvNone);
}

void TMMCustomPanel::SetFillBorder(bool value) {
  if (fill_border_ == value) return;
  fill_border_ = value;
  // Only repaints; the reserved border band stays the same size, so the children need no
  // realignment.
  Invalidate();
}

void TMMCustomPanel::AlignControls(vcl::TControl* control, vcl::TRect& rect) {
  const int extent = BevelExtent();
  // The alignment area shrinks by the bevel on every side before the inherited layout, so aligned
  // children never cover it: extent 3 turns (0, 0, 200, 100) into (3, 3, 197, 97).
  plat::InflateRect(&rect, -extent, -extent);
  inherited::AlignControls(control, rect);
}

void TMMCustomPanel::Paint() {
  // The custom handler takes over all painting, the bevel included.
  if (OnCustomPaint) {
    OnCustomPaint(this);
    return;
  }
  vcl::TCanvas* canvas = Canvas();
  vcl::TRect r = PaintBevel(fill_border_);
  // The handler gets the rectangle inside the bevel and must paint it itself; nothing is filled
  // for it.
  if (OnPaintBackground)
    OnPaintBackground(this, canvas, r);
  else
    FillInside(canvas, r, Color());
  const std::string caption = Caption();
  if (caption.empty()) return;
  // A clear brush keeps the fill or custom background showing behind the text.
  canvas->Brush()->SetStyle(vcl::bsClear);
  canvas->SetFont(Font());
  const int h = canvas->TextHeight("W");
  // The rectangle is cut down to one text row centred in the inner area: with top 4, bottom 44 and
  // h 16, the row runs from 16 to 32.
  r.top = (r.top + r.bottom - h) / 2;
  r.bottom = r.top + h;
  // Indexed by Alignment(), in the same order as the Alignment property's names: left, right,
  // centre.
  static constexpr plat::UINT kAlignments[] = {plat::DT_LEFT, plat::DT_RIGHT, plat::DT_CENTER};
  // A length of -1 makes DrawTextA measure the caption up to its terminating null.
  plat::DrawTextA(canvas->Handle(), caption.c_str(), -1, &r,
                  plat::DT_EXPANDTABS | plat::DT_VCENTER | kAlignments[Alignment()]);
}

void TMMCustomPanel::BevelChanged() {
  // Children are moved inside the new bevel extent before the repaint.
  Realign();
  Changed();
}

// ---- TMMPanel ----

VCL_IMPLEMENT_CLASS(
    TMMPanel,
    EnumProp("Align", &TMMPanel::Align, &TMMPanel::SetAlign,
             {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"})
        .Default(vcl::alNone),
    EnumProp("Alignment", &TMMPanel::Alignment, &TMMPanel::SetAlignment,
             {"taLeftJustify", "taRightJustify", "taCenter"})
        .Default(vcl::taCenter),
    ObjProp("Bevel", &TMMPanel::Bevel, &TMMPanel::SetBevel),
    StrProp("Caption", &TMMPanel::Caption, &TMMPanel::SetCaption),
    ColorProp("Color", &TMMPanel::Color, &TMMPanel::SetColor)
        .Default(vcl::clBtnFace)
        .Stored(&TMMPanel::IsColorStored),
    BoolProp("Ctl3D", &TMMPanel::Ctl3D, &TMMPanel::SetCtl3D).Default(true),
    IntProp("DragCursor", &TMMPanel::DragCursor, &TMMPanel::SetDragCursor)
        .Default(vcl::crDrag)
        .Idents(vcl::CursorIdents()),
    EnumProp("DragMode", &TMMPanel::DragMode, &TMMPanel::SetDragMode, vcl::DragModeIdents())
        .Default(vcl::dmManual),
    BoolProp("Enabled", &TMMPanel::Enabled, &TMMPanel::SetEnabled).Default(true),
    ObjProp("Font", &TMMPanel::Font, &TMMPanel::SetFont).Stored(&TMMPanel::IsFontStored),
    BoolProp("ParentColor", &TMMPanel::ParentColor, &TMMPanel::SetParentColor).Default(false),
    BoolProp("ParentCtl3D", &TMMPanel::ParentCtl3D, &TMMPanel::SetParentCtl3D).Default(true),
    BoolProp("ParentFont", &TMMPanel::ParentFont, &TMMPanel::SetParentFont).Default(true),
    BoolProp("ParentShowHint", &TMMPanel::ParentShowHint, &TMMPanel::SetParentShowHint).Default(true),
    RefProp("PopupMenu", &TMMPanel::PopupMenu, &TMMPanel::SetPopupMenu),
    BoolProp("ShowHint", &TMMPanel::ShowHint, &TMMPanel::SetShowHint)
        .Default(false)
        .Stored(&TMMPanel::IsShowHintStored),
    IntProp("TabOrder", &TMMPanel::PublishedTabOrder, &TMMPanel::SetPublishedTabOrder).Default(-1),
    BoolProp("TabStop", &TMMPanel::TabStop, &TMMPanel::SetTabStop).Default(false),
    BoolProp("Visible", &TMMPanel::Visible, &TMMPanel::SetVisible).Default(true),
    EventProp("OnClick", &TMMPanel::OnClick), EventProp("OnDblClick", &TMMPanel::OnDblClick),
    EventProp("OnDragDrop", &TMMPanel::OnDragDrop), EventProp("OnDragOver", &TMMPanel::OnDragOver),
    EventProp("OnEndDrag", &TMMPanel::OnEndDrag), EventProp("OnEnter", &TMMPanel::OnEnter),
    EventProp("OnExit", &TMMPanel::OnExit), EventProp("OnMouseDown", &TMMPanel::OnMouseDown),
    EventProp("OnMouseMove", &TMMPanel::OnMouseMove), EventProp("OnMouseUp", &TMMPanel::OnMouseUp),
    EventProp("OnResize", &TMMPanel::OnResize), EventProp("OnStartDrag", &TMMPanel::OnStartDrag))

// ---- TMMGraphicControl ----

VCL_IMPLEMENT_CLASS(TMMGraphicControl)

TMMGraphicControl::TMMGraphicControl(vcl::TComponent* owner) : TMMBevelControl(owner) {
  // Opaque by default because Paint fills both the border band and the inside unless Transparent
  // is set.
  SetControlStyle(ControlStyle() + vcl::TControlStyle{vcl::csOpaque});
}

void TMMGraphicControl::SetTransparent(bool value) {
  if (transparent_ == value) return;
  transparent_ = value;
  // Dropping csOpaque lets the parent paint behind the control, since the inside is then left
  // unfilled.
  if (value)
    SetControlStyle(ControlStyle() - vcl::TControlStyle{vcl::csOpaque});
  else
    SetControlStyle(ControlStyle() + vcl::TControlStyle{vcl::csOpaque});
  Invalidate();
}

void TMMGraphicControl::Paint() {
  // The bevel is always drawn, the border band included; only the fill inside depends on
  // Transparent.
  const vcl::TRect inner = PaintBevel(true);
  if (!transparent_) FillInside(Canvas(), inner, Color());
}

// ---- TMMCommonDialog ----

VCL_IMPLEMENT_CLASS(TMMCommonDialog)

}  // namespace engine
