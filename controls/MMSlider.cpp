/*
 * Implements a slider whose value lies in MinValue..MaxValue. The value can be mapped through a
 * logarithmic decibel axis and is drawn as a thumb on a bevelled groove, with optional end
 * pictures and a scale. current_position_ holds the raw thumb place. Position maps it out to a
 * value and SetPosition maps a value back, both through UpdatePosition, the only code that stores
 * it, repaints and fires OnChange. Paint composes everything in a cached off-screen bitmap and
 * stores thumb_rect_ for mouse hit tests. Keys and mouse move the raw place and report through
 * Track/TrackEnd, while one process-wide timer blinks the focused slider's thumb.
 */
#include "controls/MMSlider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "controls/MMBmpCtl.h"
#include "engine/MMUtilsBitmaps.h"
#include "platform/kernel/ScopeGuard.h"
#include "platform/user/Controls.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/vcl/ExtTimer.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"

namespace controls {

namespace {

// One blink timer for the process, serving the slider that has the focus.
std::unique_ptr<vcl::TTimer> blink_timer;
// The slider whose StartFocusBlink last armed the shared timer; the destructor and StartFocusBlink
// compare against it so a slider tears down only a timer it owns.
TMMCustomSlider* blink_owner = nullptr;

int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Halves to the even neighbour, as the processor rounds by default.
int64_t Nearest64(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

// a * b / c rounded with halves away from zero, as the window system's
// multiply-divide does, but in 64 bits and 0 for a zero divisor.
int64_t MulDiv64(int64_t a, int64_t b, int64_t c) {
  // A track no longer than the thumb has zero span here, so a drag over it moves nothing.
  if (c == 0) return 0;
  // Computed in long double so the fraction survives until llround, e.g. 7 * 10 / 4 = 17.5 gives
  // 18.
  const long double q = static_cast<long double>(a) * b / c;
  return static_cast<int64_t>(std::llround(q));
}

// Does nothing when there is no global Screen object.
void SetScreenCursor(vcl::TCursor cursor) {
  if (vcl::Screen) vcl::Screen->SetCursor(cursor);
}

}  // namespace

// Runs on each timer tick; DrawThumb reads blink_on_ to decide whether to lay the checker pattern
// over the thumb.
void BlinkTick(TMMCustomSlider* slider) {
  slider->blink_on_ = !slider->blink_on_;
  // A drag repaints often enough; the phase shows at its next paint.
  if (!slider->dragging_) slider->Invalidate();
}

VCL_IMPLEMENT_CLASS(TMMCustomSlider)

TMMCustomSlider::TMMCustomSlider(vcl::TComponent* owner)
    : TMMCustomControl(owner),
      groove_(std::make_unique<engine::TMMBevel>()),
      scale_(std::make_unique<displays::TMMScale>()),
      pic_left_(std::make_unique<vcl::TBitmap>()),
      pic_right_(std::make_unique<vcl::TBitmap>()) {
  // Each sub-object's change repaints the slider; the destructor clears these handlers first
  // because they capture this.
  groove_->OnChange = [this](vcl::TObject*) { Invalidate(); };
  // Hidden by default; ScaleShown and DrawScale both check Visible, so a hidden scale neither
  // moves the thumb nor draws.
  scale_->SetVisible(false);
  scale_->SetOrigin(engine::soOuter);
  scale_->SetConnect(true);
  scale_->OnChange = [this](vcl::TObject*) { Invalidate(); };
  pic_left_->OnChange = [this](vcl::TObject*) { Invalidate(); };
  pic_right_->OnChange = [this](vcl::TObject*) { Invalidate(); };
  // These match the published defaults: TabStop true, Width 200, Height 40.
  Bevel()->SetBorderWidth(5);
  SetTabStop(true);
  // Inside the constructor this calls this class's SetBounds, which also allocates the paint
  // buffer unless loading.
  SetBounds(Left(), Top(), 200, 40);
}

TMMCustomSlider::~TMMCustomSlider() {
  groove_->OnChange = nullptr;
  scale_->OnChange = nullptr;
  pic_left_->OnChange = nullptr;
  pic_right_->OnChange = nullptr;
  // Returns the bitmap obtained from GetCachedBitmap to the cache.
  ReleaseCachedBitmap(buffer_);
  buffer_ = nullptr;
  // Only the owning slider drops the shared timer, so destroying an unfocused slider leaves
  // another's blink running.
  if (blink_owner == this) {
    blink_timer.reset();
    blink_owner = nullptr;
  }
}

// True while properties are streamed in; setters then skip range fixing and change events, and
// Loaded allocates the buffer afterwards.
bool TMMCustomSlider::Loading() const {
  const vcl::TComponentState state = ComponentState();
  return state.Contains(vcl::csLoading) || state.Contains(vcl::csReading);
}

// Subtraction in 64 bits: MinValue -2147483648 and MaxValue 2147483647 give 4294967295. The floor
// of 1 keeps every division by Range defined.
int64_t TMMCustomSlider::Range() const {
  // While loading the bounds may still be equal or crossed.
  return std::max<int64_t>(int64_t{max_value_} - min_value_, 1);
}

// ---- properties ----

void TMMCustomSlider::SetFocusAction(TMMFocusAction value) {
  // No equality check: every call stops this slider's blink and rearms it only when the new action
  // asks for it.
  focus_action_ = value;
  StartFocusBlink(Enabled());
  Invalidate();
}

void TMMCustomSlider::SetColorIndex(int index, vcl::TColor value) {
  if (value == colors_[index]) return;
  colors_[index] = value;
  Invalidate();
}

void TMMCustomSlider::SetThumbBorder(bool value) {
  if (value == thumb_border_) return;
  thumb_border_ = value;
  Invalidate();
}

void TMMCustomSlider::SetThumbSize(int index, int value) {
  // Out-of-range sizes are clamped, e.g. 300 becomes 255 and -4 becomes 0.
  value = std::clamp(value, 0, 255);
  if (value == thumb_size_[index]) return;
  thumb_size_[index] = value;
  Invalidate();
}

void TMMCustomSlider::SetGrooveSize(int value) {
  // No equality check, so every call repaints.
  groove_size_ = std::clamp(value, 0, 255);
  Invalidate();
}

void TMMCustomSlider::SetThumbStyle(TMMThumbStyle value) {
  if (value == thumb_style_) return;
  thumb_style_ = value;
  Invalidate();
}

void TMMCustomSlider::SetGrooveStyle(TMMGrooveStyle value) {
  if (value == groove_style_) return;
  groove_style_ = value;
  Invalidate();
}

void TMMCustomSlider::SetScaleDistance(int value) {
  if (value == scale_distance_) return;
  scale_distance_ = value;
  Invalidate();
}

void TMMCustomSlider::SetScalePosition(engine::TMMScalePos value) {
  if (value == scale_position_) return;
  scale_position_ = value;
  Invalidate();
}

void TMMCustomSlider::SetLogarithmic(bool value) {
  if (value == logarithmic_) return;
  // The value is read under the old mapping and written under the new one, so the reported value
  // stays and the thumb moves.
  const int32_t position = Position();
  logarithmic_ = value;
  SetPosition(position);
}

void TMMCustomSlider::SetSensitivity(int32_t value) {
  // Sensitivity is the decibel span of the logarithmic axis: -96 to -20.
  value = std::clamp(value, -96, -20);
  if (value == sensitivity_) return;
  // Same re-mapping as for Logarithmic: the value is kept and the thumb moves.
  const int32_t position = Position();
  sensitivity_ = value;
  SetPosition(position);
}

void TMMCustomSlider::SetOrientation(TMMOrientation value) {
  if (value == orientation_) return;
  orientation_ = value;
  // Only at design time and not while streaming, so a loaded form keeps its stored thumb size and
  // bounds; e.g. 200x40 with thumb 11x23 becomes 40x200 with thumb 23x11.
  if (DesignMode() && !Loading()) {
    std::swap(thumb_size_[0], thumb_size_[1]);
    if ((value == orVertical && Width() > Height()) || (value == orHorizontal && Height() > Width()))
      SetBounds(Left(), Top(), Height(), Width());
  }
  Invalidate();
}

void TMMCustomSlider::SetRange(int32_t min, int32_t max) {
  // Unchanged bounds do nothing, not even a repaint.
  if (min == min_value_ && max == max_value_) return;
  // The value is read on the old axis and written on the new one: on a
  // logarithmic axis the same thumb place means another value once the
  // range changes.
  const int64_t value = Position();
  // While loading, bounds are stored as given, crossed or equal ones included; Range then treats
  // them as a span of 1.
  if (!Loading()) {
    // The range is never empty; with MinValue at the top of the type the
    // bounds give way downward rather than wrap.
    if (min == std::numeric_limits<int32_t>::max()) --min;
    // An empty or crossed range grows upward by one: 5..5 becomes 5..6; min + 1 cannot overflow
    // because of the step above.
    max = std::max(max, min + 1);
  }
  min_value_ = min;
  max_value_ = max;
  // Forces UpdatePosition to store, repaint and fire OnChange even when the new raw place equals
  // the old one.
  force_update_ = true;
  // The old value is clamped into the new bounds first, e.g. 50 with a new range 0..10 becomes 10.
  SetPosition(static_cast<int32_t>(Clamp64(value, min_value_, max_value_)));
  force_update_ = false;
  Invalidate();
}

// ---- position ----

int32_t TMMCustomSlider::Position() const {
  // The stored place is clamped first because, while loading, it may lie outside bounds set later.
  const int64_t p = Clamp64(current_position_, min_value_, max_value_);
  const int64_t rel = p - min_value_;
  // The bottom of the axis returns MinValue itself; the formula would give MinValue + Range *
  // 10^(sensitivity/20) instead.
  if (!logarithmic_ || rel == 0) return static_cast<int32_t>(p);
  const double r = static_cast<double>(Range());
  const double s = -static_cast<double>(sensitivity_);
  // With 0..100 and Sensitivity -24 (s = 24): rel 50 gives x = (12 - 24) / 20 = -0.6, 10^-0.6 *
  // 100 = 25.1, so 25; rel 100 gives x = 0, so 100.
  const double x = (s * static_cast<double>(rel) / r - s) / 20.0;
  const float linear = static_cast<float>(std::pow(10.0, x) * r);
  return static_cast<int32_t>(Clamp64(min_value_ + Nearest64(linear), min_value_, max_value_));
}

void TMMCustomSlider::SetPosition(int32_t value) {
  // The decibel axis starts at MinValue; values at or below it (a negative
  // one included) sit at the start.
  const int64_t rel = int64_t{value} - min_value_;
  // Linear axis, or a value at or below MinValue: stored unchanged, with UpdatePosition doing the
  // clamping.
  if (!logarithmic_ || rel <= 0) {
    UpdatePosition(value);
    return;
  }
  const double r = static_cast<double>(Range());
  const double s = -static_cast<double>(sensitivity_);
  // The value's level in decibels relative to the full range plus the axis span: value 25 of
  // 0..100 with s = 24 gives -12.04 + 24 = 11.96.
  const float level = static_cast<float>(20.0 * std::log10(static_cast<double>(rel) / r) + s);
  // Scales the level onto the raw axis: 100 * 11.96 / 24 = 49.8, so 50. Values under about 6.3
  // give a negative place and are clamped to the start.
  const int64_t p = min_value_ + Nearest64(r * level / s);
  UpdatePosition(Clamp64(p, min_value_, max_value_));
}

// Returns whether anything was stored; keyboard and mouse handlers fire OnTrack only on true.
bool TMMCustomSlider::UpdatePosition(int64_t value) {
  // Compared before clamping: the same out-of-range value again changes again.
  if (value == current_position_ && !force_update_) return false;
  current_position_ = static_cast<int32_t>(Clamp64(value, min_value_, max_value_));
  // At run time the slider repaints only when the thumb moves by at least a pixel, and OnChange
  // fires; at design time or while loading it always repaints and fires nothing.
  if (!DesignMode() && !Loading()) {
    const vcl::TRect rect = CalcThumbRect(TrackRect());
    if (!plat::EqualRect(&rect, &thumb_rect_)) Invalidate();
    Change();
  } else {
    Invalidate();
  }
  return true;
}

// Suppressed while loading, even when SetRange forces an update.
void TMMCustomSlider::Change() {
  if (!Loading() && OnChange) OnChange(this);
}

// Each call fires OnTrack and marks a run of tracking that the next TrackEnd closes.
void TMMCustomSlider::Track() {
  tracking_ = true;
  if (OnTrack) OnTrack(this);
}

void TMMCustomSlider::TrackEnd() {
  // KeyUp calls this for every key, so OnTrackEnd fires only after a Track since the last one.
  if (!tracking_) return;
  tracking_ = false;
  if (OnTrackEnd) OnTrackEnd(this);
}

// Owner-draw hook; nothing is drawn when no handler is set.
void TMMCustomSlider::DoDrawThumb(vcl::TCanvas* canvas, const vcl::TRect& rect, bool dragged, bool focused) {
  if (OnDrawThumb) OnDrawThumb(this, canvas, rect, dragged, focused);
}

void TMMCustomSlider::DoDrawGroove(vcl::TCanvas* canvas, vcl::TRect& rect) {
  if (OnDrawGroove) OnDrawGroove(this, canvas, rect);
}

// ---- geometry ----

bool TMMCustomSlider::ScaleShown(engine::TMMScalePos side) const {
  // spBoth matches neither one-sided position, so a scale on both sides leaves the thumb centred.
  return scale_->Visible() && scale_position_ == side;
}

// The bevel's client area shortened at each end by the picture there, along the slider's axis.
vcl::TRect TMMCustomSlider::TrackRect() const {
  vcl::TRect r = BevelClientRect();
  const bool vertical = orientation_ == orVertical;
  // Horizontal: the left picture's width comes off the left; vertical: its height comes off the
  // top.
  if (!pic_left_->Empty()) (vertical ? r.top : r.left) += vertical ? pic_left_->Height() : pic_left_->Width();
  if (!pic_right_->Empty())
    (vertical ? r.bottom : r.right) -= vertical ? pic_right_->Height() : pic_right_->Width();
  return r;
}

int TMMCustomSlider::ThumbAcross(int start, int extent, int thumb) const {
  // Beside a one-sided scale the thumb keeps to the track's far side from it.
  if (ScaleShown(engine::spBelowOrRight)) return start;
  if (ScaleShown(engine::spAboveOrLeft)) return start + extent - thumb;
  // Centred: start 5, extent 30, thumb 23 gives 5 + 15 - 11 = 9.
  return start + extent / 2 - thumb / 2;
}

// Maps the raw place linearly to pixels; the logarithmic mapping already lies in
// current_position_.
vcl::TRect TMMCustomSlider::CalcThumbRect(const vcl::TRect& track) const {
  const int w = track.right - track.left, h = track.bottom - track.top;
  const int tw = thumb_size_[0], th = thumb_size_[1];
  const int64_t r = Range();
  const int64_t rel = int64_t{current_position_} - min_value_;
  vcl::TRect rect{};
  if (orientation_ == orHorizontal) {
    const int span = w - tw;
    // Track width 200 with thumb 11 gives span 189; range 0..10 at 5 gives 94.5, rounded half to
    // even to 94.
    const int64_t left = span > 0 ? Clamp64(Nearest64(static_cast<double>(rel) * span / r), 0, span) : 0;
    rect.left = track.left + static_cast<int>(left);
    rect.top = ThumbAcross(track.top, h, th);
  } else {
    const int span = h - th;
    const int64_t top =
        span > 0 ? Clamp64(h - Nearest64(static_cast<double>(rel) * span / r) - th, 0, span) : 0;
    rect.top = track.top + static_cast<int>(top);
    rect.left = ThumbAcross(track.left, w, tw);
  }
  rect.right = rect.left + tw;
  rect.bottom = rect.top + th;
  return rect;
}

// The inverse of CalcThumbRect: a raw place that would centre the thumb on the point. MouseDown
// stores it directly, without the logarithmic mapping.
int32_t TMMCustomSlider::PosFromPoint(int x, int y) const {
  const vcl::TRect track = TrackRect();
  const int w = track.right - track.left, h = track.bottom - track.top;
  const double r = static_cast<double>(Range());
  double fraction;
  if (orientation_ == orHorizontal) {
    const int span = w - thumb_size_[0];
    // A track no longer than the thumb has one place only.
    if (span <= 0) return min_value_;
    // Track left 10, span 189, thumb 11, x 110: (110 - 10 - 5) / 189 = 0.503, times range 10 gives
    // 5.
    fraction = static_cast<double>(x - track.left - thumb_size_[0] / 2) / span;
  } else {
    const int span = h - thumb_size_[1];
    if (span <= 0) return min_value_;
    // Inverted like CalcThumbRect, so a point nearer the top gives a larger place.
    fraction = static_cast<double>(span - (y - track.top - thumb_size_[1] / 2)) / span;
  }
  return static_cast<int32_t>(Clamp64(Nearest64(fraction * r + min_value_), min_value_, max_value_));
}

// Half-open hit test against the thumb as last painted.
bool TMMCustomSlider::OnThumb(int x, int y) const {
  return x >= thumb_rect_.left && x < thumb_rect_.right && y >= thumb_rect_.top && y < thumb_rect_.bottom;
}

// ---- sizing and buffer ----

void TMMCustomSlider::SetBounds(int left, int top, int width, int height) {
  // The buffer is replaced only when the size changes or none exists, and before the base class
  // moves the control.
  if (width != Width() || height != Height() || !buffer_) ResizeBuffer(width, height);
  inherited::SetBounds(left, top, width, height);
}

void TMMCustomSlider::ResizeBuffer(int width, int height) {
  // Skipped while streaming; Loaded allocates the buffer once all properties are read.
  if (Loading()) return;
  ReleaseCachedBitmap(buffer_);
  // Negative sizes become 0; Paint skips an empty buffer.
  buffer_ = GetCachedBitmap(std::max(width, 0), std::max(height, 0));
  Invalidate();
}

void TMMCustomSlider::Loaded() {
  inherited::Loaded();
  ResizeBuffer(Width(), Height());
}

void TMMCustomSlider::Resize() {
  inherited::Resize();
  // Taller than wide makes the slider vertical; a square one is horizontal.
  SetOrientation(Height() > Width() ? orVertical : orHorizontal);
}

// ---- painting ----

vcl::TRect TMMCustomSlider::DrawPictures(vcl::TCanvas* canvas, vcl::TRect inner) {
  // Places each end picture at its end of inner, centred across on the line the thumb centre
  // follows, and returns inner minus the pictures as the track.
  const bool vertical = orientation_ == orVertical;
  int line = vertical ? (inner.left + inner.right) / 2 : (inner.top + inner.bottom) / 2;
  if (!vertical) {
    // With a one-sided scale the thumb keeps to the far side, so the pictures follow its centre:
    // scale above puts the line half a thumb above the bottom.
    if (ScaleShown(engine::spAboveOrLeft)) line = inner.bottom - thumb_size_[1] / 2;
    if (ScaleShown(engine::spBelowOrRight)) line = inner.top + thumb_size_[1] / 2;
  } else {
    if (ScaleShown(engine::spAboveOrLeft)) line = inner.right - thumb_size_[0] / 2;
    if (ScaleShown(engine::spBelowOrRight)) line = inner.left + thumb_size_[0] / 2;
  }
  auto draw = [&](vcl::TBitmap* pic, bool start) {
    if (pic->Empty()) return;
    const int pw = pic->Width(), ph = pic->Height();
    int x, y;
    if (!vertical) {
      // The picture sits at its edge and inner then shrinks past it, so the returned rect excludes
      // it.
      x = start ? inner.left : inner.right - pw;
      y = line - ph / 2;
      (start ? inner.left : inner.right) += start ? pw : -pw;
    } else {
      y = start ? inner.top : inner.bottom - ph;
      x = line - pw / 2;
      (start ? inner.top : inner.bottom) += start ? ph : -ph;
    }
    vcl::TCanvas* source = LockBitmap(pic);
    // The bitmap's canvas stays locked while drawing and is unlocked even if drawing throws.
    plat::ScopeExit unlock([source] { source->Unlock(); });
    engine::DrawTransparentBitmap(canvas->Handle(), pic->Handle(), x, y,
                                  engine::GetTransparentColor(pic->Handle()));
  };
  draw(pic_left_.get(), true);
  draw(pic_right_.get(), false);
  return inner;
}

// The scale spans the thumb centre's travel: the groove is inset by half a thumb at each end.
void TMMCustomSlider::DrawScale(vcl::TCanvas* canvas, vcl::TRect groove) {
  if (!scale_->Visible()) return;
  scale_->SetCanvas(canvas);
  const int extent = scale_->GetExtent();
  const bool vertical = orientation_ == orVertical;
  if (!vertical) {
    groove.left += thumb_size_[0] / 2;
    groove.right -= thumb_size_[0] / 2;
  } else {
    groove.top += thumb_size_[1] / 2;
    groove.bottom -= thumb_size_[1] / 2;
  }
  const engine::TMMScalePos pos = scale_position_;
  if (pos == engine::spAboveOrLeft || pos == engine::spBoth) {
    vcl::TRect r = groove;
    if (!vertical) {
      // Horizontal scales keep one extra pixel gap that vertical ones lack: groove top 20,
      // distance 10, extent 8 gives rows 1..9.
      r.bottom = groove.top - scale_distance_ - 1;
      r.top = r.bottom - extent;
    } else {
      r.right = groove.left - scale_distance_;
      r.left = r.right - extent;
    }
    scale_->Draw(canvas, r, true);
  }
  if (pos == engine::spBelowOrRight || pos == engine::spBoth) {
    vcl::TRect r = groove;
    if (!vertical) {
      r.top = groove.bottom + scale_distance_ + 1;
      r.bottom = r.top + extent;
    } else {
      r.left = groove.right + scale_distance_;
      r.right = r.left + extent;
    }
    scale_->Draw(canvas, r, false);
  }
  // Detached so the scale keeps no pointer to the buffer's canvas between paints.
  scale_->SetCanvas(nullptr);
}

// Groove thickness is twice the bevel extent plus GrooveSize, centred on the thumb centre line: g
// 2, size 3, track top 5 height 30 gives 5 + 15 - 2 - 1 = 17 to 24.
void TMMCustomSlider::DrawGroove(vcl::TCanvas* canvas, const vcl::TRect& track) {
  const int g = groove_->BevelExtent();
  const int half = groove_size_ / 2;
  vcl::TRect groove = track;
  if (orientation_ == orHorizontal) {
    if (ScaleShown(engine::spBelowOrRight))
      groove.top = track.top + thumb_size_[1] / 2 - g - half;
    else if (ScaleShown(engine::spAboveOrLeft))
      groove.top = track.bottom - thumb_size_[1] / 2 - g - half - 1;
    else
      groove.top = track.top + (track.bottom - track.top) / 2 - g - half;
    groove.bottom = groove.top + 2 * g + groove_size_;
  } else {
    if (ScaleShown(engine::spBelowOrRight))
      groove.left = track.left + thumb_size_[0] / 2 - g - half;
    else if (ScaleShown(engine::spAboveOrLeft))
      groove.left = track.right - thumb_size_[0] / 2 - g - half - 1;
    else
      groove.left = track.left + (track.right - track.left) / 2 - g - half;
    groove.right = groove.left + 2 * g + groove_size_;
  }
  // Drawn first, from the groove position just computed, so the groove and thumb paint over any
  // overlap.
  DrawScale(canvas, groove);
  vcl::TRect interior;
  if (groove_style_ == gsRect) {
    interior = groove_->Paint(canvas, groove, true);
  } else {
    interior = groove;
    interior.top += g;
    interior.bottom -= g;
    // The rect is passed by reference; a handler that changes it also moves the fill below.
    DoDrawGroove(canvas, interior);
  }
  canvas->Brush()->SetColor(GrooveColor());
  canvas->Brush()->SetStyle(vcl::bsSolid);
  if (Focused()) {
    if (focus_action_ == faFocusRect || focus_action_ == faAll) {
      vcl::TRect focus = track;
      engine::TMMBevel* bevel = Bevel();
      // The focus rectangle grows by one pixel around the track when there is a border without an
      // inner bevel, or border space.
      if ((bevel->BorderWidth() > 0 && bevel->BevelInner() == engine::bvNone) || bevel->BorderSpace() > 0)
        plat::InflateRect(&focus, 1, 1);
      canvas->DrawFocusRect(focus);
    }
    // The groove interior takes FocusColor instead of GrooveColor while focused.
    if (focus_action_ == faFocusColor || focus_action_ == faAll) canvas->Brush()->SetColor(FocusColor());
  }
  canvas->FillRect(interior);
}

void TMMCustomSlider::DrawThumb(vcl::TCanvas* canvas, vcl::TRect rect) {
  if (thumb_style_ == tsOwnerDraw) {
    DoDrawThumb(canvas, rect, dragging_, blink_on_);
    return;
  }
  canvas->Pen()->SetWidth(1);
  canvas->Brush()->SetStyle(vcl::bsSolid);
  // With a border the thumb gets a full frame and is inset by one; without, only a dark right and
  // bottom edge is drawn and the rect shrinks by one.
  if (thumb_border_) {
    canvas->Brush()->SetColor(vcl::clWindowFrame);
    canvas->FrameRect(rect);
    plat::InflateRect(&rect, -1, -1);
  } else {
    canvas->Pen()->SetColor(vcl::clWindowFrame);
    canvas->Polyline({vcl::Point(rect.right - 1, rect.top), vcl::Point(rect.right - 1, rect.bottom - 1),
                      vcl::Point(rect.left - 1, rect.bottom - 1)});
    --rect.right;
    --rect.bottom;
  }
  vcl::Frame3D(canvas, rect, vcl::clBtnHighlight, vcl::clBtnShadow, 1);
  // Two highlight pixels just outside the raised frame's corners.
  canvas->SetPixels(rect.right, rect.top - 1, vcl::clBtnHighlight);
  canvas->SetPixels(rect.left - 1, rect.bottom, vcl::clBtnHighlight);
  canvas->Brush()->SetColor(ThumbColor());
  canvas->FillRect(rect);
  // The checker shows when the control is disabled or in the blink's on phase.
  const bool checker = !Enabled() || blink_on_;
  if (!checker) return;
  // Black for the blink, DisabledColor when disabled; pixels where x and y share parity, e.g.
  // (0,0) and (1,1), are set.
  const vcl::TColor color = Enabled() ? vcl::clBlack : DisabledColor();
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x)
      if ((x & 1) == (y & 1)) canvas->SetPixels(x, y, color);
}

// Order matters: the thumb rect depends on the track left after the pictures, and the thumb is
// painted over the groove. Everything reaches the screen in one copy.
void TMMCustomSlider::Paint() {
  if (!buffer_ || buffer_->Empty()) return;
  vcl::TCanvas* canvas = buffer_->Canvas();
  vcl::TRect inner = Bevel()->Paint(canvas, ClientRect(), true);
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(vcl::bsSolid);
  canvas->FillRect(inner);
  const vcl::TRect track = DrawPictures(canvas, inner);
  thumb_rect_ = CalcThumbRect(track);
  DrawGroove(canvas, track);
  DrawThumb(canvas, thumb_rect_);
  Canvas()->Draw(0, 0, buffer_);
}

// ---- keys, mouse and focus ----

void TMMCustomSlider::KeyDown(uint16_t& key, vcl::TShiftState shift) {
  // Keys step the raw place, so on a logarithmic axis a step moves the thumb evenly, not the
  // value.
  const int64_t p = current_position_;
  const bool vertical = orientation_ == orVertical;
  int64_t target = p;
  bool known = true;
  switch (key) {
    case plat::VK_PRIOR:
      target = std::min<int64_t>(p + page_size_, max_value_);
      break;
    case plat::VK_NEXT:
      target = std::max<int64_t>(p - page_size_, min_value_);
      break;
    case plat::VK_END:
      // End and Home are swapped for vertical sliders, where MaxValue is at the top.
      target = vertical ? min_value_ : max_value_;
      break;
    case plat::VK_HOME:
      target = vertical ? max_value_ : min_value_;
      break;
    case plat::VK_LEFT:
    case plat::VK_DOWN:
      // Arrows are not clamped here; UpdatePosition clamps, e.g. 9 + 5 in 0..10 gives 10. At an
      // end the target stays put and nothing fires.
      target = p > min_value_ ? p - line_size_ : p;
      break;
    case plat::VK_RIGHT:
    case plat::VK_UP:
      target = p < max_value_ ? p + line_size_ : p;
      break;
    default:
      known = false;
      break;
  }
  // OnTrack fires only when the place changes; every key, handled or not, goes on to the base
  // class.
  if (known && UpdatePosition(target)) Track();
  inherited::KeyDown(key, shift);
}

void TMMCustomSlider::KeyUp(uint16_t& key, vcl::TShiftState shift) {
  TrackEnd();
  inherited::KeyUp(key, shift);
}

void TMMCustomSlider::UpdateCursor(bool over_thumb) {
  // HandCursor takes precedence over ThumbCursor.
  if (over_thumb)
    SetScreenCursor(hand_cursor_ ? kSliderHandCursor : thumb_cursor_);
  else
    SetScreenCursor(Cursor());
}

void TMMCustomSlider::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  if (CanFocus()) SetFocus();
  // A press on the thumb starts a drag only for the left button; other buttons just set the
  // cursor.
  if (OnThumb(x, y)) {
    if (button == vcl::mbLeft) dragging_ = true;
    UpdateCursor(true);
  }
  if (button == vcl::mbLeft) {
    // The start point and raw place anchor MouseMove's deltas, so the thumb keeps its offset from
    // the cursor.
    drag_start_coord_ = orientation_ == orVertical ? y : x;
    drag_start_pos_ = current_position_;
    if (!dragging_) {
      // A left press off the thumb jumps there; if the place is unchanged it still repaints. Track
      // fires for every left press.
      if (!UpdatePosition(PosFromPoint(x, y))) Invalidate();
    } else {
      Invalidate();
    }
    Track();
  }
  inherited::MouseDown(button, shift, x, y);
}

void TMMCustomSlider::MouseMove(vcl::TShiftState shift, int x, int y) {
  if (!dragging_) {
    UpdateCursor(OnThumb(x, y));
  } else if (shift.Contains(vcl::ssLeft)) {
    const vcl::TRect track = TrackRect();
    int64_t delta;
    if (orientation_ == orHorizontal)
      delta = MulDiv64(x - drag_start_coord_, Range(), (track.right - track.left) - thumb_size_[0]);
    else
      delta = MulDiv64(drag_start_coord_ - y, Range(), (track.bottom - track.top) - thumb_size_[1]);
    if (UpdatePosition(Clamp64(drag_start_pos_ + delta, min_value_, max_value_))) Track();
  }
  inherited::MouseMove(shift, x, y);
}

void TMMCustomSlider::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  if (button == vcl::mbLeft) {
    // Ends the drag even if it started elsewhere, repaints the thumb undragged and closes
    // tracking.
    dragging_ = false;
    Invalidate();
    TrackEnd();
  }
  inherited::MouseUp(button, shift, x, y);
}

// Ends a drag without its release when focus or capture is lost, mode is cancelled or the control
// is disabled.
void TMMCustomSlider::MovementLost() {
  if (dragging_) {
    dragging_ = false;
    Invalidate();
  }
  TrackEnd();
}

void TMMCustomSlider::StartFocusBlink(bool active) {
  // Always stops this slider's own blink first, with the phase reset so the thumb shows plainly.
  if (blink_timer && blink_owner == this) {
    blink_timer.reset();
    blink_owner = nullptr;
    blink_on_ = false;
  }
  // Re-armed only at run time, when activated while focused, and for an action that blinks the
  // thumb.
  if (DesignMode() || !active || !Focused() || (focus_action_ != faFocusThumb && focus_action_ != faAll))
    return;
  // Created lazily without an owner; one slider taking over reassigns the callback to itself.
  if (!blink_timer) blink_timer = std::make_unique<vcl::TTimer>(nullptr);
  blink_owner = this;
  blink_timer->OnTimer = [this](vcl::TObject*) { BlinkTick(this); };
  blink_timer->SetInterval(kSliderBlinkInterval);
  blink_timer->SetEnabled(true);
}

void TMMCustomSlider::Dispatch(vcl::TMessage& message) {
  switch (message.Msg) {
    // Answers without calling the base so the dialog leaves arrow keys to the slider.
    case plat::WM_GETDLGCODE:
      message.Result = plat::DLGC_WANTARROWS;
      return;
    // The base class handles focus first, then the slider reports it and starts the blink.
    case plat::WM_SETFOCUS:
      inherited::Dispatch(message);
      if (OnGetFocus) OnGetFocus(this);
      if (focus_action_ != faNone) {
        StartFocusBlink(true);
        Invalidate();
      }
      return;
    // Losing focus also ends a drag and stops the blink.
    case plat::WM_KILLFOCUS:
      inherited::Dispatch(message);
      MovementLost();
      if (OnLostFocus) OnLostFocus(this);
      if (focus_action_ != faNone) {
        StartFocusBlink(false);
        Invalidate();
      }
      return;
    case plat::WM_CAPTURECHANGED:
      // LParam names the window gaining capture; only a move to another window ends the drag.
      if (reinterpret_cast<plat::HWND>(message.LParam) != (HandleAllocated() ? Handle() : nullptr))
        MovementLost();
      return inherited::Dispatch(message);
    case vcl::CM_CANCELMODE:
      MovementLost();
      return inherited::Dispatch(message);
    case vcl::CM_ENABLEDCHANGED:
      inherited::Dispatch(message);
      // Disabling ends a drag; the repaint shows the DisabledColor checker.
      if (!Enabled()) MovementLost();
      return Invalidate();
    default:
      return inherited::Dispatch(message);
  }
}

// ---- published ----

VCL_IMPLEMENT_CLASS(
    TMMSlider, EventProp("OnEnter", &TMMSlider::OnEnter), EventProp("OnExit", &TMMSlider::OnExit),
    EventProp("OnKeyDown", &TMMSlider::OnKeyDown), EventProp("OnKeyPress", &TMMSlider::OnKeyPress),
    EventProp("OnKeyUp", &TMMSlider::OnKeyUp), EventProp("OnChange", &TMMSlider::OnChange),
    EventProp("OnTrack", &TMMSlider::OnTrack), EventProp("OnTrackEnd", &TMMSlider::OnTrackEnd),
    EventProp("OnDrawThumb", &TMMSlider::OnDrawThumb), EventProp("OnDrawGroove", &TMMSlider::OnDrawGroove),
    EventProp("OnMouseEnter", &TMMSlider::OnMouseEnter), EventProp("OnMouseLeave", &TMMSlider::OnMouseLeave),
    EventProp("OnGetFocus", &TMMSlider::OnGetFocus), EventProp("OnLostFocus", &TMMSlider::OnLostFocus),
    EventProp("OnMouseDown", &TMMSlider::OnMouseDown), EventProp("OnMouseMove", &TMMSlider::OnMouseMove),
    EventProp("OnMouseUp", &TMMSlider::OnMouseUp),
    EnumProp("Align", &TMMSlider::Align, &TMMSlider::SetAlign,
             {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"})
        .Default(vcl::alNone),
    BoolProp("Visible", &TMMSlider::Visible, &TMMSlider::SetVisible).Default(true),
    ColorProp("Color", &TMMSlider::Color, &TMMSlider::SetColor)
        .Default(vcl::clWindow)
        .Stored(&TMMSlider::IsColorStored),
    BoolProp("Enabled", &TMMSlider::Enabled, &TMMSlider::SetEnabled).Default(true),
    BoolProp("ParentShowHint", &TMMSlider::ParentShowHint, &TMMSlider::SetParentShowHint).Default(true),
    BoolProp("ShowHint", &TMMSlider::ShowHint, &TMMSlider::SetShowHint).Stored(&TMMSlider::IsShowHintStored),
    RefProp("PopupMenu", &TMMSlider::PopupMenu, &TMMSlider::SetPopupMenu),
    IntProp("TabOrder", &TMMSlider::TabOrder, &TMMSlider::SetTabOrder).Default(-1),
    BoolProp("TabStop", &TMMSlider::TabStop, &TMMSlider::SetTabStop).Default(true),
    IntProp("Width", &TMMSlider::Width, &TMMSlider::SetWidth).Default(200),
    IntProp("Height", &TMMSlider::Height, &TMMSlider::SetHeight).Default(40),
    ObjProp("Bevel", &TMMSlider::Bevel, &TMMSlider::SetBevel),
    ObjProp("Groove", &TMMSlider::Groove, &TMMSlider::SetGroove),
    EnumProp("FocusAction", &TMMSlider::FocusAction, &TMMSlider::SetFocusAction,
             {"faNone", "faFocusThumb", "faFocusRect", "faFocusColor", "faAll"})
        .Default(faFocusRect),
    ColorProp("FocusColor", &TMMSlider::FocusColor, &TMMSlider::SetFocusColor).Default(vcl::clActiveCaption),
    ColorProp("GrooveColor", &TMMSlider::GrooveColor, &TMMSlider::SetGrooveColor).Default(vcl::clBtnFace),
    ColorProp("ThumbColor", &TMMSlider::ThumbColor, &TMMSlider::SetThumbColor).Default(vcl::clBtnFace),
    BoolProp("ThumbBorder", &TMMSlider::ThumbBorder, &TMMSlider::SetThumbBorder).Default(true),
    ColorProp("DisabledColor", &TMMSlider::DisabledColor, &TMMSlider::SetDisabledColor).Default(0xFFFFFF),
    BoolProp("HandCursor", &TMMSlider::HandCursor, &TMMSlider::SetHandCursor).Default(false),
    IntProp("ThumbCursor", &TMMSlider::ThumbCursor, &TMMSlider::SetThumbCursor)
        .Default(vcl::crDefault)
        .Idents(vcl::CursorIdents()),
    IntProp("MinValue", &TMMSlider::MinValue, &TMMSlider::SetMinValue).Default(0),
    IntProp("MaxValue", &TMMSlider::MaxValue, &TMMSlider::SetMaxValue).Default(10),
    IntProp("LineSize", &TMMSlider::LineSize, &TMMSlider::SetLineSize).Default(1),
    IntProp("PageSize", &TMMSlider::PageSize, &TMMSlider::SetPageSize).Default(5),
    EnumProp("Orientation", &TMMSlider::Orientation, &TMMSlider::SetOrientation,
             {"orVertical", "orHorizontal"})
        .Default(orHorizontal),
    IntProp("Position", &TMMSlider::Position, &TMMSlider::SetPosition).Default(0),
    IntProp("GrooveSize", &TMMSlider::GrooveSize, &TMMSlider::SetGrooveSize).Default(3),
    IntProp("ThumbWidth", &TMMSlider::ThumbWidth, &TMMSlider::SetThumbWidth).Default(11),
    IntProp("ThumbHeight", &TMMSlider::ThumbHeight, &TMMSlider::SetThumbHeight).Default(23),
    EnumProp("ThumbStyle", &TMMSlider::ThumbStyle, &TMMSlider::SetThumbStyle, {"tsRect", "tsOwnerDraw"})
        .Default(tsRect),
    EnumProp("GrooveStyle", &TMMSlider::GrooveStyle, &TMMSlider::SetGrooveStyle, {"gsRect", "gsOwnerDraw"})
        .Default(gsRect),
    IntProp("ScaleDistance", &TMMSlider::ScaleDistance, &TMMSlider::SetScaleDistance).Default(10),
    EnumProp("ScalePosition", &TMMSlider::ScalePosition, &TMMSlider::SetScalePosition,
             {"spAboveOrLeft", "spBelowOrRight", "spBoth"})
        .Default(engine::spBelowOrRight),
    ObjProp("Scale", &TMMSlider::Scale, &TMMSlider::SetScale),
    ObjProp("PicLeft", &TMMSlider::PicLeft, &TMMSlider::SetPicLeft),
    ObjProp("PicRight", &TMMSlider::PicRight, &TMMSlider::SetPicRight),
    BoolProp("Logarithmic", &TMMSlider::Logarithmic, &TMMSlider::SetLogarithmic).Default(false),
    IntProp("Sensitivity", &TMMSlider::Sensitivity, &TMMSlider::SetSensitivity).Default(-24))

}  // namespace controls
