/*
 * Holds sets of appearance values (colours, font styles, visibility, cursors, sizes) that are
 * published as properties and report each change. Every setter compares first, stores only a new
 * value and then calls Changed. Changed calls the callback given at construction and then the
 * on_change_ event. Assign lets one description take over another's values through the virtual
 * CopyValues and then announces the result once. The VCL_IMPLEMENT_CLASS entries register each
 * class, with the published names, accessors, identifier lists and defaults that streaming uses.
 */
#include "utility/qelPropertyDesc.h"

#include "platform/vcl/TypInfo.h"

namespace utility {

VCL_IMPLEMENT_CLASS(TqelPropertyDesc)

TqelPropertyDesc::TqelPropertyDesc(vcl::TPersistent* owner, TqelChangeProc change)
    : owner_(owner), change_(std::move(change)) {}

void TqelPropertyDesc::Assign(const vcl::TPersistent* source) {
  // Assigning an object to itself returns before Changed, so no notification fires for it.
  if (source == this) return;
  auto* desc = dynamic_cast<const TqelPropertyDesc*>(source);
  // A source that is not a property description is passed to the TPersistent base Assign instead.
  if (!desc) {
    vcl::TPersistent::Assign(source);
    return;
  }
  // CopyValues writes the fields directly rather than through the setters, so an assignment raises
  // Changed once in all rather than once per field.
  CopyValues(*desc);
  Changed();
}

// The base class has no values of its own. Each subclass overrides this, copies only from a source
// of its own kind and leaves its values as they were otherwise.
void TqelPropertyDesc::CopyValues(const TqelPropertyDesc&) {}

void TqelPropertyDesc::Changed() {
  // The construction-time callback runs first and the on_change_ event second, with this object as
  // sender. Either one may be empty and is then skipped.
  if (change_) change_();
  if (on_change_) on_change_(this);
}

// Style is published as a set over four font-style identifiers, in the order of the font style
// enumeration.
VCL_IMPLEMENT_CLASS(TqelTextDecorationDesc,
                    ColorProp("Color", &TqelTextDecorationDesc::Color, &TqelTextDecorationDesc::SetColor),
                    SetOfProp("Style", &TqelTextDecorationDesc::Style, &TqelTextDecorationDesc::SetStyle,
                              {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}))

TqelTextDecorationDesc::TqelTextDecorationDesc(vcl::TPersistent* owner, TqelChangeProc change,
                                               vcl::TColor color, vcl::TFontStyles style)
    : TqelPropertyDesc(owner, std::move(change)), color_(color), style_(style) {}

void TqelTextDecorationDesc::SetColor(vcl::TColor value) {
  // An equal value returns early, so Changed fires only on a real change. The other setters below
  // follow the same rule.
  if (value == color_) return;
  color_ = value;
  Changed();
}

void TqelTextDecorationDesc::SetStyle(vcl::TFontStyles value) {
  if (value == style_) return;
  style_ = value;
  Changed();
}

void TqelTextDecorationDesc::CopyValues(const TqelPropertyDesc& source) {
  // A source of another derived kind copies nothing here, yet Assign still calls Changed
  // afterwards.
  if (auto* s = dynamic_cast<const TqelTextDecorationDesc*>(&source)) {
    color_ = s->color_;
    style_ = s->style_;
  }
}

VCL_IMPLEMENT_CLASS(TqelColorDecorationDesc,
                    ColorProp("Color", &TqelColorDecorationDesc::Color, &TqelColorDecorationDesc::SetColor),
                    BoolProp("Visible", &TqelColorDecorationDesc::Visible,
                             &TqelColorDecorationDesc::SetVisible))

TqelColorDecorationDesc::TqelColorDecorationDesc(vcl::TPersistent* owner, TqelChangeProc change,
                                                 vcl::TColor color, bool visible)
    : TqelPropertyDesc(owner, std::move(change)), color_(color), visible_(visible) {}

void TqelColorDecorationDesc::SetColor(vcl::TColor value) {
  if (value == color_) return;
  color_ = value;
  Changed();
}

void TqelColorDecorationDesc::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  Changed();
}

void TqelColorDecorationDesc::CopyValues(const TqelPropertyDesc& source) {
  if (auto* s = dynamic_cast<const TqelColorDecorationDesc*>(&source)) {
    color_ = s->color_;
    visible_ = s->visible_;
  }
}

VCL_IMPLEMENT_CLASS(TqelRunTimeDesc)

void TqelRunTimeDesc::SetState(TqelRunTimeState value) {
  if (value == state_) return;
  state_ = value;
  Changed();
}

void TqelRunTimeDesc::SetNormalOnly(bool value) {
  if (value == normal_only_) return;
  normal_only_ = value;
  Changed();
}

void TqelRunTimeDesc::CopyValues(const TqelPropertyDesc& source) {
  if (auto* s = dynamic_cast<const TqelRunTimeDesc*>(&source)) state_ = s->state_;
}

VCL_IMPLEMENT_CLASS(TqelRunTimeColorDesc,
                    ColorProp("Normal", &TqelRunTimeColorDesc::Normal, &TqelRunTimeColorDesc::SetNormal),
                    ColorProp("Selected", &TqelRunTimeColorDesc::Selected,
                              &TqelRunTimeColorDesc::SetSelected),
                    ColorProp("Active", &TqelRunTimeColorDesc::Active, &TqelRunTimeColorDesc::SetActive),
                    ColorProp("Disabled", &TqelRunTimeColorDesc::Disabled,
                              &TqelRunTimeColorDesc::SetDisabled))

// Cursors are filed by their names, as every cursor property is.
VCL_IMPLEMENT_CLASS(TqelRunTimeCursorDesc,
                    IntProp("Normal", &TqelRunTimeCursorDesc::Normal, &TqelRunTimeCursorDesc::SetNormal)
                        .Idents(vcl::CursorIdents()),
                    IntProp("Selected", &TqelRunTimeCursorDesc::Selected, &TqelRunTimeCursorDesc::SetSelected)
                        .Idents(vcl::CursorIdents()),
                    IntProp("Active", &TqelRunTimeCursorDesc::Active, &TqelRunTimeCursorDesc::SetActive)
                        .Idents(vcl::CursorIdents()),
                    IntProp("Disabled", &TqelRunTimeCursorDesc::Disabled, &TqelRunTimeCursorDesc::SetDisabled)
                        .Idents(vcl::CursorIdents()))

VCL_IMPLEMENT_CLASS(TqelRunTimeTextDecorationDesc,
                    ObjProp("Normal", &TqelRunTimeTextDecorationDesc::Normal,
                            &TqelRunTimeTextDecorationDesc::SetNormal),
                    ObjProp("Selected", &TqelRunTimeTextDecorationDesc::Selected,
                            &TqelRunTimeTextDecorationDesc::SetSelected),
                    ObjProp("Active", &TqelRunTimeTextDecorationDesc::Active,
                            &TqelRunTimeTextDecorationDesc::SetActive),
                    ObjProp("Disabled", &TqelRunTimeTextDecorationDesc::Disabled,
                            &TqelRunTimeTextDecorationDesc::SetDisabled))

VCL_IMPLEMENT_CLASS(
    TqelRunTimeColorDecorationDesc,
    ObjProp("Normal", &TqelRunTimeColorDecorationDesc::Normal, &TqelRunTimeColorDecorationDesc::SetNormal),
    ObjProp("Selected", &TqelRunTimeColorDecorationDesc::Selected,
            &TqelRunTimeColorDecorationDesc::SetSelected),
    ObjProp("Active", &TqelRunTimeColorDecorationDesc::Active, &TqelRunTimeColorDecorationDesc::SetActive),
    ObjProp("Disabled", &TqelRunTimeColorDecorationDesc::Disabled,
            &TqelRunTimeColorDecorationDesc::SetDisabled),
    IntProp("SizeX", &TqelRunTimeColorDecorationDesc::SizeX, &TqelRunTimeColorDecorationDesc::SetSizeX)
        .Default(1),
    IntProp("SizeY", &TqelRunTimeColorDecorationDesc::SizeY, &TqelRunTimeColorDecorationDesc::SetSizeY)
        .Default(1))

void TqelRunTimeColorDecorationDesc::SetSizeX(int value) {
  // SizeX and SizeY are published with a default of 1.
  if (value == size_x_) return;
  size_x_ = value;
  Changed();
}

void TqelRunTimeColorDecorationDesc::SetSizeY(int value) {
  if (value == size_y_) return;
  size_y_ = value;
  Changed();
}

void TqelRunTimeColorDecorationDesc::CopyValues(const TqelPropertyDesc& source) {
  // The two sizes are copied only from a source of this same class.
  if (auto* s = dynamic_cast<const TqelRunTimeColorDecorationDesc*>(&source)) {
    size_x_ = s->size_x_;
    size_y_ = s->size_y_;
  }
  // The same source is then handed to TqelRunTimeParts::CopyValues, whether or not the cast above
  // matched.
  TqelRunTimeParts::CopyValues(source);
}

// These classes are registered with no property list in this file.
VCL_IMPLEMENT_CLASS(TqelActiveLabelColors)
VCL_IMPLEMENT_CLASS(TqelActiveLabelCursors)
VCL_IMPLEMENT_CLASS(TqelActiveLabelTextDecorations)
VCL_IMPLEMENT_CLASS(TqelActiveLabelColorDecorations)

}  // namespace utility
