/*
 * Draws the scale that goes beside a level meter: optional strips of tick marks from a TMMLevScale
 * painter, and dB labels. Paint fills the background, and PaintTicks draws one or two tick strips
 * and returns the area they leave. PaintLabels writes the labels into that area. The labels and
 * the tick zones take their colours from the Point1 and Point2 percentages. Each setter clamps its
 * value where needed and goes through Store, which repaints only when something changes.
 */
#include "displays/MMLevelScale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/MMMulDiv.h"
#include "platform/kernel/MulDiv.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"

namespace displays {

// The published properties and their defaults. Font and Color are stored only when IsFontStored
// and IsColorStored allow it.
VCL_IMPLEMENT_CLASS(
    TMMLevelScale,
    EnumProp("Align", &TMMLevelScale::Align, &TMMLevelScale::SetAlign,
             {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"})
        .Default(vcl::alNone),
    IntProp("Width", &TMMLevelScale::Width, &TMMLevelScale::SetWidth).Default(200),
    IntProp("Height", &TMMLevelScale::Height, &TMMLevelScale::SetHeight).Default(7),
    BoolProp("Visible", &TMMLevelScale::Visible, &TMMLevelScale::SetVisible).Default(true),
    BoolProp("Enabled", &TMMLevelScale::Enabled, &TMMLevelScale::SetEnabled).Default(true),
    RefProp("PopupMenu", &TMMLevelScale::PopupMenu, &TMMLevelScale::SetPopupMenu),
    BoolProp("ParentShowHint", &TMMLevelScale::ParentShowHint, &TMMLevelScale::SetParentShowHint)
        .Default(true),
    BoolProp("ParentFont", &TMMLevelScale::ParentFont, &TMMLevelScale::SetParentFont).Default(false),
    ObjProp("Font", &TMMLevelScale::Font, &TMMLevelScale::SetFont).Stored(&TMMLevelScale::IsFontStored),
    ColorProp("Color", &TMMLevelScale::Color, &TMMLevelScale::SetColor)
        .Default(vcl::clBlack)
        .Stored(&TMMLevelScale::IsColorStored),
    IntProp("ScaleTicks", &TMMLevelScale::ScaleTicks, &TMMLevelScale::SetScaleTicks).Default(8),
    IntProp("Point1", &TMMLevelScale::Point1, &TMMLevelScale::SetPoint1).Default(50),
    IntProp("Point2", &TMMLevelScale::Point2, &TMMLevelScale::SetPoint2).Default(85),
    ColorProp("Scale1Color", &TMMLevelScale::Scale1Color, &TMMLevelScale::SetScale1Color)
        .Default(vcl::clWhite),
    ColorProp("Scale2Color", &TMMLevelScale::Scale2Color, &TMMLevelScale::SetScale2Color)
        .Default(vcl::clWhite),
    ColorProp("Scale3Color", &TMMLevelScale::Scale3Color, &TMMLevelScale::SetScale3Color).Default(vcl::clRed),
    EnumProp("Kind", &TMMLevelScale::Kind, &TMMLevelScale::SetKind, {"lkHorizontal", "lkVertical"})
        .Default(lkHorizontal),
    EnumProp("Direction", &TMMLevelScale::Direction, &TMMLevelScale::SetDirection,
             {"dirNormal", "dirReversed", "dirSymetric"})
        .Default(dirNormal),
    IntProp("Sensitivy", &TMMLevelScale::Sensitivy, &TMMLevelScale::SetSensitivy).Default(-35),
    BoolProp("LogAmp", &TMMLevelScale::LogAmp, &TMMLevelScale::SetLogAmp).Default(true),
    ObjProp("Scale", &TMMLevelScale::Scale, &TMMLevelScale::SetScale),
    EnumProp("ScalePos", &TMMLevelScale::ScalePos, &TMMLevelScale::SetScalePos,
             {"spAboveOrLeft", "spBelowOrRight", "spBoth"})
        .Default(engine::spBoth),
    EventProp("OnClick", &TMMLevelScale::OnClick), EventProp("OnDblClick", &TMMLevelScale::OnDblClick),
    EventProp("OnMouseDown", &TMMLevelScale::OnMouseDown),
    EventProp("OnMouseMove", &TMMLevelScale::OnMouseMove), EventProp("OnMouseUp", &TMMLevelScale::OnMouseUp))

TMMLevelScale::TMMLevelScale(vcl::TComponent* owner)
    : TMMGraphicControl(owner), scale_(std::make_unique<TMMLevScale>()) {
  SetParentFont(false);
  Font()->SetName("Small Fonts");
  Font()->SetSize(6);
  SetColor(vcl::clBlack);
  // The default size of 200 × 7 matches the Width and Height defaults in the property table.
  SetBounds(Left(), Top(), 200, 7);
  // The tick painter starts hidden, so Paint draws only labels until Scale is made visible.
  scale_->SetVisible(false);
  // Any change to the painter repaints the whole control.
  scale_->OnChange = [this](vcl::TObject*) { Invalidate(); };
}

TMMLevelScale::~TMMLevelScale() {
  // The handler is detached first, so no change notice from the painter reaches Invalidate while
  // the control is being destroyed.
  scale_->OnChange = nullptr;
  scale_.reset();
}

// Assigns the value and invalidates only when it differs, so writing the current value costs no
// repaint.
template <class T>
void TMMLevelScale::Store(T& field, T value) {
  if (field == value) return;
  field = value;
  Invalidate();
}

// The lower bound keeps `last` in PaintLabels at 1 or more, so its divisions by `last` never
// divide by zero.
void TMMLevelScale::SetScaleTicks(int value) { Store(scale_ticks_, std::clamp(value, 2, kMaxScaleTicks)); }
void TMMLevelScale::SetPoint1(int value) { Store(point1_, std::clamp(value, 1, 100)); }
void TMMLevelScale::SetPoint2(int value) { Store(point2_, std::clamp(value, 1, 100)); }
void TMMLevelScale::SetScale1Color(vcl::TColor value) { Store(scale1_color_, value); }
void TMMLevelScale::SetScale2Color(vcl::TColor value) { Store(scale2_color_, value); }
void TMMLevelScale::SetScale3Color(vcl::TColor value) { Store(scale3_color_, value); }
void TMMLevelScale::SetDirection(TMMLevelDirection value) { Store(direction_, value); }
void TMMLevelScale::SetSensitivy(int value) { Store(sensitivy_, std::clamp(value, -90, -9)); }
void TMMLevelScale::SetLogAmp(bool value) { Store(log_amp_, value); }
void TMMLevelScale::SetScalePos(engine::TMMScalePos value) { Store(scale_pos_, value); }

// A shape that does not fit the new kind is turned round. For example, a 200 × 7 horizontal scale
// made vertical becomes 7 × 200. A square control keeps its shape.
void TMMLevelScale::SetKind(TMMLevelKind value) {
  if (kind_ == value) return;
  kind_ = value;
  const bool taller = Height() > Width();
  if ((kind_ == lkHorizontal && taller) || (kind_ == lkVertical && Width() > Height()))
    SetBounds(Left(), Top(), Height(), Width());
  Invalidate();
}

void TMMLevelScale::Paint() {
  vcl::TCanvas* canvas = Canvas();
  const vcl::TRect client = ClientRect();
  canvas->Brush()->SetStyle(vcl::bsSolid);
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(client);
  canvas->SetFont(Font());
  // Half a digit's width, or half its height when vertical, is passed on to shift the tick strips.
  const int half = kind_ == lkHorizontal ? canvas->TextWidth("0") / 2 : canvas->TextHeight("0") / 2;
  vcl::TRect r = client;
  if (scale_->Visible()) r = PaintTicks(r, half);
  // Labels are drawn only if the tick strips left a rectangle that is not inverted.
  if (r.top <= r.bottom && r.left <= r.right) PaintLabels(r);
}

vcl::TRect TMMLevelScale::PaintTicks(vcl::TRect r, int half) {
  scale_->SetCanvas(Canvas());
  // The painter counts its zones from the near edge; a vertical scale and a
  // reversed one grow the other way.
  const bool flipped = (kind_ == lkVertical) != (direction_ == dirReversed);
  // When flipped, the zone points are mirrored and the colours are passed in reverse order. For
  // example, Point1 50 and Point2 85 become 15 and 50, so the third colour lies at the near edge.
  // Each point becomes a tick index, e.g. 50 with 8 ticks gives 49 × 8 / 100 ≈ 3.9, rounded by
  // MulDiv.
  const int ticks = scale_->TickCount();
  const int point_a = flipped ? 100 - point2_ : point1_;
  const int point_b = flipped ? 100 - point1_ : point2_;
  if (flipped)
    scale_->SetZones(scale3_color_, scale2_color_, scale1_color_, plat::MulDiv(point_a - 1, ticks, 100),
                     plat::MulDiv(point_b - 1, ticks, 100));
  else
    scale_->SetZones(scale1_color_, scale2_color_, scale3_color_, plat::MulDiv(point_a - 1, ticks, 100),
                     plat::MulDiv(point_b - 1, ticks, 100));

  // The strips reach half a label past each end so the ticks sit under the
  // labels' centres.
  const int e = scale_->GetExtent();
  const bool horizontal = kind_ == lkHorizontal;
  const bool reversed = direction_ == dirReversed;
  auto strip_along = [&](int from, int to) {
    // `from`/`to` bound the strip across the scale.
    if (horizontal)
      return reversed ? vcl::Rect(r.left + half, from, r.right + half - 1, to)
                      : vcl::Rect(r.left - half - 1, from, r.right - half - 1, to);
    return reversed ? vcl::Rect(from, r.top - half, to, r.bottom - half - 1)
                    : vcl::Rect(from, r.top + half, to, r.bottom + half - 1);
  };
  // The strip goes on the top or left side, and `r` loses that thickness so the labels use what
  // remains.
  if (scale_pos_ == engine::spAboveOrLeft || scale_pos_ == engine::spBoth) {
    if (horizontal) {
      scale_->Draw(Canvas(), strip_along(r.top, r.top + e), true);
      r.top += e;
    } else {
      scale_->Draw(Canvas(), strip_along(r.left, r.left + e), true);
      r.left += e;
    }
  }
  // The same applies on the bottom or right side. With spBoth, both sides are taken off.
  if (scale_pos_ == engine::spBelowOrRight || scale_pos_ == engine::spBoth) {
    if (horizontal) {
      scale_->Draw(Canvas(), strip_along(r.bottom - e, r.bottom), false);
      r.bottom -= e;
    } else {
      scale_->Draw(Canvas(), strip_along(r.right - e, r.right), false);
      r.right -= e;
    }
  }
  return r;
}

void TMMLevelScale::PaintLabels(const vcl::TRect& r) {
  vcl::TCanvas* canvas = Canvas();
  const bool horizontal = kind_ == lkHorizontal;
  const bool reversed = direction_ == dirReversed;
  const bool symmetric = direction_ == dirSymetric;
  const int last = scale_ticks_ - 1;
  const int th = canvas->TextHeight("W");
  const int tw = canvas->TextWidth(vcl::IntToStr(sensitivy_));  // the widest label

  // Every k-th position gets a label, k as small as lets the labels fit. When
  // not even one fits (k would pass the last position) there are none.
  int room = horizontal ? Width() : Height();
  if (symmetric) room /= 2;
  const int label_size = horizontal ? tw : th;
  int k = 1;
  while (k <= last && (last / k) * label_size > room) ++k;
  if (k > last) return;

  // `span` is the pixel length the positions spread over. It is halved for a symmetric scale,
  // whose positions run from the middle.
  int span = horizontal ? r.right - r.left - 1 : r.bottom - r.top - 1;
  if (symmetric) span /= 2;
  if (span < 0) return;

  // Horizontal scales are walked from the right end, vertical ones from the
  // top; reversing turns both round.
  const bool downward = horizontal != reversed;
  // Positions count up from the left or the bottom, where the level is low.
  const bool mirrored = horizontal ? reversed : !reversed;
  // The sample value at the bottom of the scale. For example, -35 dB gives 32767 / 10^1.75 ≈
  // 582.7.
  const double floor_level = 32767.0 / std::pow(10.0, -sensitivy_ / 20.0);
  const int text_y = r.top + (r.bottom - r.top - th) / 2;

  for (int count = 0; count <= last; ++count) {
    if (count % k != 0) continue;
    const int i = downward ? last - count : count;

    // The position's share of full scale chooses the colour. With Point2 at 85, levels above 27852
    // take Scale3Color.
    int level = plat::MulDiv(32767, i, last);
    if (mirrored) level = 32767 - level;
    vcl::TColor color = scale1_color_;
    if (level > point2_ * 32767.0 / 100)
      color = scale3_color_;
    else if (level > point1_ * 32767.0 / 100)
      color = scale2_color_;
    canvas->Font()->SetColor(color);

    int v;
    // Logarithmic labels step evenly in dB from 0 to the sensitivity. For example, with `last` 7,
    // `j` 2 and -35 the label is -10.
    if (log_amp_) {
      const int j = horizontal != reversed ? last - i : i;
      v = plat::MulDiv(j, sensitivy_, last);
    } else {
      const int j = mirrored ? last - i : i;
      // Linear labels step evenly in amplitude from the floor to full scale. Halfway gives (32767
      // − 582.7) × 0.5 + 582.7 ≈ 16675, which is 20·log10(0.509) ≈ -6 dB.
      const double amplitude = ((32767.0 - floor_level) * j / last + floor_level) / 32767.0;
      v = static_cast<int>(std::nearbyint(20.0 * std::log10(amplitude)));
    }
    const std::string text = vcl::IntToStr(v);
    const int w = canvas->TextWidth(text);
    // `p` is the position's rounded pixel offset along `span`.
    int p = static_cast<int>(engine::MulDivRoundU(i, span, last));
    // The column of the vertical labels: right-aligned in a column of the
    // widest label's width, centred across the control.
    const int column_x = r.right - (r.right - r.left) / 2 - tw / 2 + (tw - w) - 1;

    if (!symmetric) {
      if (horizontal) {
        // When walking down from the far end, a label ends at its position instead of starting
        // there. Any label that would leave the control is skipped.
        if (downward) p -= w;
        if (p >= 0 && p + w <= Width()) canvas->TextOut(r.left + p, text_y, text);
      } else {
        if (downward) p -= th;
        if (p >= 0 && p + th <= Height()) canvas->TextOut(column_x, r.top + p, text);
      }
      continue;
    }
    // Symmetric: the unsigned labels fall from the middle one way, their "+"
    // twins the other way.
    const std::string twin = "+" + vcl::IntToStr(std::abs(v));
    if (horizontal) {
      const int m = (r.right - r.left) / 2;
      // Labels are centred on their positions, with the twin at the mirror point 2m − p. When p =
      // span, both would land in the middle, so the twin is left out.
      if (p < 0 || w > p) continue;
      canvas->TextOut(r.left + p - w / 2, text_y, text);
      if (i != last) canvas->TextOut(2 * m + r.left - p - 1 - w / 2, text_y, twin);
    } else {
      const int m = (r.bottom - r.top) / 2;
      // Here the middle is position 0, where the label and its twin would meet, so that twin is
      // left out.
      if (p < 0 || p + th > m) continue;
      canvas->TextOut(column_x, r.top + m + 1 + p - th / 2, text);
      if (i != 0) canvas->TextOut(column_x, r.top + m + 1 - p - th / 2, twin);
    }
  }
}

}  // namespace displays
