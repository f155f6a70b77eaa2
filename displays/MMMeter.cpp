/*
 * Turns blocks of PCM audio into the angle of an analogue needle and paints the needle over a dB
 * or linear scale. SetWaveFormat fixes the sample width and channel count, and from these
 * BytesPerRefresh gives the block size. RefreshPCMData takes the block's largest sample through
 * BlockPeak, then ShowNeedleLocked applies decay and gain, maps the result to 0..FullScale with
 * Position, raises the peak needle and redraws. A timer client runs PeakTick to lower the peak
 * needle, and it is suspended while the meter is disabled or the peak is hidden. Fields that both
 * the audio path and the painting path use are read and written under DisplayLock. A full paint
 * saves the scale to a bitmap, so later redraws only add the needles to it.
 */
#include "displays/MMMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

#include "displays/MMDIBDisp.h"
#include "engine/MMMath.h"
#include "engine/MMMulDiv.h"
#include "engine/MMObj.h"
#include "engine/MMPCMSup.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/TextLayout.h"
#include "platform/user/Messages.h"
#include "platform/vcl/TypInfo.h"

namespace displays {

namespace {

// Levels far above full scale all put the needle at the right end, whatever
// the gain; bounding them keeps the gain product and the decay state in range
// for any DC offset.
constexpr int64_t kMaxLevel = int64_t{1} << 20;

// Rounds to the nearest integer, halves to even, within the Integer range.
int64_t RoundEven(long double x) {
  // This is the Integer maximum; clamping to it keeps the cast defined, and nearbyint in the
  // default rounding mode sends halves to even, so 2.5 gives 2 and 3.5 gives 4.
  constexpr long double kLimit = 2147483647.0L;
  return static_cast<int64_t>(std::nearbyint(std::clamp(x, -kLimit, kLimit)));
}

}  // namespace

// ---- TMMCustomMeter ----

VCL_IMPLEMENT_CLASS(TMMCustomMeter)

TMMCustomMeter::TMMCustomMeter(vcl::TComponent* owner)
    : engine::TMMGraphicControl(owner),
      colors_{vcl::clGreen, vcl::clYellow, vcl::clRed, vcl::clWhite, vcl::clRed},
      frame_bitmap_(std::make_unique<vcl::TBitmap>()),
      scale_bitmap_(std::make_unique<vcl::TBitmap>()),
      background_(std::make_unique<vcl::TBitmap>()) {
  // Any change to the background bitmap repaints the meter; the destructor detaches this handler.
  background_->OnChange = [this](vcl::TObject*) { Invalidate(); };
  SetColor(vcl::clBlack);
  SetParentFont(false);
  Font()->SetColor(vcl::clSilver);
  Font()->SetStyle(vcl::TFontStyles{vcl::fsBold});
  SetCaption("dB");
  // SetBounds also runs Changed, which sizes both bitmaps to the bevel's client area.
  SetBounds(Left(), Top(), 170, 90);
  // Returns early in design mode; ChangeDesignMode tries again when that mode is left.
  AddPeakClient();
}

TMMCustomMeter::~TMMCustomMeter() {
  // First, so no tick runs on a meter that is going.
  engine::RemoveTimerClient(timer_client_);
  timer_client_ = nullptr;
  // The bitmap's handler captured this meter, so it is cleared before the meter goes.
  background_->OnChange = nullptr;
}

// ---- the peak needle's timer ----

void TMMCustomMeter::AddPeakClient() {
  // At most one client per meter, and none while designing.
  if (DesignMode() || timer_client_) return;
  bool suspended;
  {
    Lock lock(DisplayLock());
    // The client starts suspended unless the meter is enabled and shows its peak.
    suspended = !(enabled_ && show_peak_);
  }
  // The callback casts data back to this meter, so the client must be removed before the meter is
  // destroyed.
  timer_client_ = engine::AddTimerClient(
      engine::kMMTimerPeriod, suspended,
      [](engine::TMMTimerClient*, void* data) { static_cast<TMMCustomMeter*>(data)->PeakTick(); }, this);
  // Recording the state lets UpdatePeakClient call Suspend or Resume only on a real change.
  client_suspended_ = suspended;
}

void TMMCustomMeter::UpdatePeakClient() {
  if (!timer_client_) return;
  bool suspend;
  {
    Lock lock(DisplayLock());
    suspend = !(enabled_ && show_peak_);
  }
  // Outside the display lock: the timer's lock is taken before it in a tick.
  if (suspend == client_suspended_) return;
  client_suspended_ = suspend;
  if (suspend)
    engine::SuspendTimerClient(timer_client_);
  else
    engine::ResumeTimerClient(timer_client_);
}

// Runs once per timer period and lowers the peak needle after its hold time has run out.
void TMMCustomMeter::PeakTick() {
  Lock lock(DisplayLock());
  // A peak at rest has nothing to fall to.
  if (peak_pos_ <= 0) return;
  // The counter holds the peak for that many ticks; only when it reaches zero does the peak move.
  if (--peak_counter_ > 0) return;
  if (peak_speed_ == 0) {
    // With speed 0 the peak drops straight to the needle and stays there until a higher position
    // sets a new hold.
    peak_pos_ = needle_pos_;
    peak_counter_ = 0;
  } else {
    // Drops 500 units every peak_speed_ ticks but never below the needle; e.g. peak 20000, needle
    // 5000, speed 2 gives 19500, then 19000 two ticks later.
    peak_pos_ = std::max(peak_pos_ - 500, needle_pos_);
    peak_counter_ = peak_speed_;
  }
  // The next ShowNeedle draws it.
  peak_changed_ = true;
}

void TMMCustomMeter::ChangeDesignMode(bool value) {
  inherited::ChangeDesignMode(value);
  // Leaving design mode creates the timer client that the constructor skipped.
  AddPeakClient();
}

// ---- display protocol ----

void TMMCustomMeter::SetWaveFormat(const plat::WAVEFORMATEX* format) {
  const TMMFrameLayout layout = AcceptFrameLayout<EMMMeterError>(format);
  SetBitLength(layout.bits);
  // SetMode sets channels_ from the mode, so the Store after it must stay last for the format's
  // own count to win.
  SetMode(layout.Mode());
  // Four channels are one mode with three: the frames are as wide as the format says.
  Store(channels_, layout.channels);
}

int32_t TMMCustomMeter::BytesPerRefresh() const {
  Lock lock(DisplayLock());
  // bits_ + 1 is bytes per sample (b8Bit comes first in the enum), so 16-bit stereo with 50
  // samples needs 2*2*50 = 200 bytes.
  return (bits_ + 1) * channels_ * samples_;
}

void TMMCustomMeter::RefreshPCMData(const void* data) {
  Lock lock(DisplayLock());
  // A disabled or hidden meter drops the block and its needle stays where it was.
  if (!enabled_ || !Visible()) return;
  const int32_t peak = BlockPeak(static_cast<const uint8_t*>(data));
  // Checks the raw peak before gain; GainOverflow is raised separately once gain is applied.
  if (peak >= FullScale) PcmOverflow();
  // The lock is already held here, so the locked variant is used.
  ShowNeedleLocked(peak);
}

void TMMCustomMeter::ResetData() {
  Lock lock(DisplayLock());
  // Needles and decay state return to rest and are drawn at once.
  ResetLocked();
  DrawMeterNow();
}

void TMMCustomMeter::ResetLocked() {
  peak_pos_ = 0;
  peak_counter_ = 0;
  needle_pos_ = 0;
  ClearDecay();
}

void TMMCustomMeter::ClearDecay() {
  // Clears every decay mode's state together, so a switch of mode starts from silence.
  uniform_ring_.fill(0);
  uniform_fill_ = 0;
  uniform_index_ = 0;
  uniform_sum_ = 0;
  hold_ = 0.0f;
}

// The largest absolute sample of the block; of more channels than one the
// first two of each frame are read.
int32_t TMMCustomMeter::BlockPeak(const uint8_t* data) const {
  // Offsets are stored negated by SetDCOffsetL/R, so adding them removes the DC offset that was
  // set.
  const int64_t off_l = offset_left_;
  const int64_t off_r = offset_right_;
  const bool mono = channels_ < 2;
  const int32_t frame_bytes = (bits_ + 1) * channels_;
  const bool right = channel_ == engine::chRight;
  const int64_t off = right ? off_r : off_l;
  int64_t peak = 0;
  for (int32_t i = 0; i < samples_; ++i) {
    int64_t v;
    if (bits_ == engine::b8Bit) {
      if (mono) {
        // Unsigned 8-bit samples are centred on 128 and scaled to the 16-bit range; byte 255 with
        // no offset gives 127*256 = 32512. Mono uses the left offset.
        v = (data[i] + off_l - 128) * 256;
      } else {
        const uint8_t* frame = data + frame_bytes * i;
        if (channel_ == engine::chBoth)
          // The left sum is taken modulo 16 bits before the right is added.
          v = (((frame[0] + off_l) % 65536 + frame[1] + off_r) / 2 - 128) * 256;
        else
          v = (frame[right ? 1 : 0] + off - 128) * 256;
      }
    } else {
      if (mono) {
        // 16-bit mono also takes the left offset.
        v = engine::Load16(data + 2 * i) + off_l;
      } else {
        const uint8_t* frame = data + frame_bytes * i;
        if (channel_ == engine::chBoth)
          v = (engine::Load16(frame) + off_l + engine::Load16(frame + 2) + off_r) / 2;
        else
          v = engine::Load16(frame + (right ? 2 : 0)) + off;
      }
    }
    // The sign is dropped, so a negative swing counts the same as a positive one.
    peak = std::max(peak, std::abs(v));
  }
  // Bounded so the result fits int32 and stays safe to multiply by the gain.
  return static_cast<int32_t>(std::min(peak, kMaxLevel));
}

// ---- the needle ----

void TMMCustomMeter::ShowNeedle(int32_t level) {
  Lock lock(DisplayLock());
  ShowNeedleLocked(level);
}

void TMMCustomMeter::ShowNeedleLocked(int64_t level) {
  // Negative levels are mirrored and bounded the same way as sample peaks.
  int64_t l = std::min(std::abs(level), kMaxLevel);
  // Silence with the needle at rest skips everything, the decay update included.
  if (l == 0 && needle_pos_ == 0 && !peak_changed_) return;
  // Decay works on the level before gain.
  l = Decayed(l);
  // gain_factor_ is Gain+8 over 8, so Gain 0 is unity and Gain 8 doubles: 16000*16/8 = 32000. Even
  // kMaxLevel*40 fits int32.
  int32_t pos = Position(engine::MulDiv32(static_cast<int32_t>(l), gain_factor_, 8));
  // The needle is pinned at the right end and the overflow event fires.
  if (pos >= FullScale) {
    GainOverflow();
    pos = FullScale;
  }
  if (pos > peak_pos_ && show_peak_) {
    peak_changed_ = true;
    peak_pos_ = pos;
    // The hold is counted in timer ticks; PeakDelay 20 holds for 41 ticks.
    peak_counter_ = peak_delay_ * 2 + 1;
  }
  // An unchanged position with no peak change needs no redraw.
  if (pos == needle_pos_ && !peak_changed_) return;
  peak_changed_ = false;
  needle_pos_ = pos;
  if (enabled_ && Visible()) DrawMeterNow();
}

int64_t TMMCustomMeter::Decayed(int64_t level) {
  if (decay_mode_ == dmNone) return level;
  // Wraps at or past the length: a Decay change outside dmUniform leaves the
  // index wherever it was.
  if (++uniform_index_ >= uniform_length_) uniform_index_ = 0;
  // fill counts the filled ring slots up to the length and is the divisor for the uniform average.
  uniform_fill_ = std::min(uniform_fill_ + 1, uniform_length_);
  switch (decay_mode_) {
    case dmStepUp:
      // Step-up: the held level shrinks geometrically on each call, and any louder level replaces
      // it at once.
      hold_ *= decay_factor_;
      if (static_cast<float>(level) >= hold_)
        hold_ = static_cast<float>(level);
      else
        level = static_cast<int64_t>(hold_);
      break;
    case dmExponential:
      // Exponential: a one-pole smoother; a factor of 0.5 with hold 1000 and level 0 gives 500.
      hold_ = static_cast<float>(static_cast<long double>(hold_) * decay_factor_ +
                                 (1.0L - decay_factor_) * static_cast<long double>(level));
      level = engine::FloatFloor(hold_);
      break;
    case dmUniform: {
      int32_t& slot = uniform_ring_[static_cast<size_t>(uniform_index_)];
      // Keeps a running sum by swapping the oldest slot's value for the new level.
      uniform_sum_ += level - slot;
      slot = static_cast<int32_t>(level);
      // Averages over the filled slots only, so the first call returns the level unchanged.
      level = uniform_sum_ / uniform_fill_;
      break;
    }
    case dmNone:
      break;
  }
  return level;
}

float TMMCustomMeter::LinearFloor() const {
  // FullScale*10^(sensitivity/20) is the amplitude that maps to position 0 in linear mode; at -50
  // dB that is about 0.32% of full scale.
  return static_cast<float>(FullScale / engine::FloatPower(10.0L, -sensitivity_ / 20.0L));
}

// Position 0..FullScale of a gained level; FullScale also for anything above.
int32_t TMMCustomMeter::Position(int64_t gained) const {
  const auto g = static_cast<long double>(gained);
  long double pos;
  if (log_amp_) {
    // dB relative to full scale, floored at 1e-5 (-100 dB) so that silence never takes log of
    // zero.
    const auto db = static_cast<float>(engine::FloatLog10(std::max(g / FullScale, 0.00001L)) * 20);
    // Maps the sensitivity to 0 and 0 dB to FullScale; at -50 dB sensitivity, -25 dB lands at half
    // scale.
    pos = (db - sensitivity_) * static_cast<long double>(FullScale) / -sensitivity_;
  } else {
    const float m = LinearFloor();
    // Linear mode maps the floor to 0 and FullScale to FullScale.
    pos = (g - m) * FullScale / (FullScale - m);
  }
  return static_cast<int32_t>(std::clamp<int64_t>(RoundEven(pos), 0, FullScale));
}

void TMMCustomMeter::NeedlePoint(vcl::TPoint& p, int32_t position, int32_t radius) const {
  Lock lock(DisplayLock());
  // a0 is half of the angle the scale leaves unused; at ScaleAngle 90 it is 45 degrees and span is
  // 90 degrees.
  const auto a0 = static_cast<float>((180 - scale_angle_) * std::numbers::pi_v<long double> / 360);
  const auto span = static_cast<float>((std::numbers::pi_v<long double> - a0) - a0);
  const auto a = static_cast<float>(static_cast<long double>(span) * position / FullScale + a0);
  // Position 0 sits at angle a0, where the cosine is positive, so it lands left of centre; the
  // pivot sits needle_offset_ below the meter's bottom.
  p.x = static_cast<int32_t>(meter_width_ / 2 - RoundEven(std::cos(static_cast<long double>(a)) * radius));
  p.y = static_cast<int32_t>(meter_height_ + needle_offset_ -
                             RoundEven(std::sin(static_cast<long double>(a)) * radius));
}

int32_t TMMCustomMeter::Value() const {
  Lock lock(DisplayLock());
  if (needle_pos_ == 0) return 0;
  // Linear mode reads back the needle as a percent of full scale.
  if (!log_amp_) return static_cast<int32_t>(RoundEven(needle_pos_ * 100.0L / FullScale));
  // A gain of -8 shows nothing but silence; there is no level to read back.
  if (gain_factor_ == 0) return 0;
  const int32_t product = sensitivity_ * needle_pos_;
  // Inverts the log mapping: position FullScale gives 10^0 = 1; half scale at -50 dB gives
  // 10^(-25/20), about 0.056.
  const long double amplitude =
      engine::FloatPower(10.0L, (sensitivity_ - static_cast<long double>(product) / FullScale) / 20);
  // The gain is undone and the result is scaled to percent, so the example above reads 6 at Gain
  // 0.
  return static_cast<int32_t>(RoundEven(amplitude * 8 / gain_factor_ * 100));
}

void TMMCustomMeter::SetValue(int32_t value) {
  value = std::clamp(value, 0, 100);
  // The percent becomes a raw level that still passes through decay, gain and scale, so in log
  // mode Value need not return the same number.
  ShowNeedle(static_cast<int32_t>(RoundEven(static_cast<long double>(value) * FullScale / 100)));
}

int32_t TMMCustomMeter::NeedlePos() const {
  // Getters lock because the audio path writes these fields.
  Lock lock(DisplayLock());
  return needle_pos_;
}

int32_t TMMCustomMeter::PeakPos() const {
  Lock lock(DisplayLock());
  return peak_pos_;
}

int32_t TMMCustomMeter::PeakCounter() const {
  Lock lock(DisplayLock());
  return peak_counter_;
}

int32_t TMMCustomMeter::MeterWidth() const {
  Lock lock(DisplayLock());
  return meter_width_;
}

int32_t TMMCustomMeter::MeterHeight() const {
  Lock lock(DisplayLock());
  return meter_height_;
}

void TMMCustomMeter::GainOverflow() {
  // Called from ShowNeedleLocked, so the handler runs with the display lock held.
  if (OnGainOverflow) OnGainOverflow(this);
}

void TMMCustomMeter::PcmOverflow() {
  // Raised from RefreshPCMData with the display lock held.
  if (OnPcmOverflow) OnPcmOverflow(this);
}

// ---- drawing ----

void TMMCustomMeter::Dispatch(vcl::TMessage& message) {
  if (message.Msg != plat::WM_PAINT) return inherited::Dispatch(message);
  // Before the canvas lock the paint takes, as a pass does.
  Lock lock(DisplayLock());
  inherited::Dispatch(message);
}

void TMMCustomMeter::Paint() {
  Lock lock(DisplayLock());
  // A paint always takes the full path, which rebuilds the saved scale.
  PaintBevel(true);
  DrawMeter(false);
}

void TMMCustomMeter::DrawMeterNow() {
  Lock lock(DisplayLock());
  // Redraws straight away on the fast path, reusing the scale saved by the last paint.
  DrawControlNow(*this, [this] { DrawMeter(true); });
}

void TMMCustomMeter::DrawMeter(bool fast) {
  vcl::TCanvas* frame = frame_bitmap_->Canvas();
  // The fast path needs a full draw to have filled scale_bitmap_ first.
  if (fast) {
    frame->Draw(0, 0, scale_bitmap_.get());
  } else {
    DrawMeterScale(frame);
    DrawCaption(frame);
    // Saves background, scale and caption without needles for the fast path.
    scale_bitmap_->Canvas()->Draw(0, 0, frame_bitmap_.get());
  }
  DrawNeedles(frame);
  // The frame is composed off screen and copied onto the meter's area in one step.
  Canvas()->CopyRect(meter_rect_, frame, vcl::Rect(0, 0, meter_width_, meter_height_));
  if (OnPostPaint) OnPostPaint(this);
}

void TMMCustomMeter::DrawMeterScale(vcl::TCanvas* canvas) {
  const vcl::TRect all = vcl::Rect(0, 0, meter_width_, meter_height_);
  // Without a background bitmap the meter area is filled with the control's colour.
  if (background_->Empty()) {
    canvas->Brush()->SetStyle(vcl::bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(all);
  } else {
    canvas->StretchDraw(all, background_.get());
  }
  if (!draw_scale_) return;
  // Ticks sit just inside the needle's tip radius.
  const int32_t r0 = meter_height_ + needle_offset_ - top_space_;
  canvas->Pen()->SetWidth(1);
  canvas->Brush()->SetStyle(vcl::bsClear);
  canvas->Font()->SetName("Small Fonts");
  canvas->Font()->SetSize(6);
  canvas->Font()->SetStyle(vcl::TFontStyles{});
  canvas->Font()->SetColor(Font()->Color());
  // Fewer than two ticks draw nothing, and last is never zero in the division below.
  if (scale_ticks_ <= 1) return;
  const int32_t last = scale_ticks_ - 1;
  const int32_t outer = r0 - 2;
  // Full ticks run from inner to outer, scale_height_[1] long.
  const int32_t inner = outer - scale_height_[1];
  const float linear_floor = LinearFloor();
  for (int32_t i = 0; i < scale_ticks_; ++i) {
    // Ticks are spread evenly; with 41 ticks tick i sits at FullScale*i/40.
    const int32_t v = engine::MulDiv32(FullScale, i, last);
    int32_t from = inner;
    int32_t to = outer;
    // Minor ticks are cut to scale_height_[0], at the outer end for soOuter and the inner end
    // otherwise; the last tick is always full length.
    if (enlarge_every_ != 0 && i != last && i % enlarge_every_ != 0) {
      if (scale_origin_ == engine::soOuter)
        from = inner + scale_height_[0];
      else
        to = inner + scale_height_[0];
    }
    // Colour zones follow points_ as percents of full scale: above points_[1] colour 2, above
    // points_[0] colour 1.
    vcl::TColor color = colors_[0];
    if (v > points_[1] * FullScale / 100.0L)
      color = colors_[2];
    else if (v > points_[0] * FullScale / 100.0L)
      color = colors_[1];
    canvas->Pen()->SetColor(color);
    vcl::TPoint a, b;
    NeedlePoint(a, v, from);
    NeedlePoint(b, v, to);
    canvas->MoveTo(a.x, a.y);
    canvas->LineTo(b.x, b.y);
    // Only every text_every_-th tick is labelled; 0 or less labels none.
    if (text_every_ <= 0 || i % text_every_ != 0) continue;
    int32_t n;
    if (log_amp_) {
      // Log labels run from the sensitivity at the left to 0 at the right; at -50 with 41 ticks,
      // tick 8 reads (40-8)*-50/40 = -40.
      n = engine::MulDiv32(last - i, sensitivity_, last);
    } else {
      // Linear labels give the dB of the amplitude at that tick.
      const long double x = (FullScale - linear_floor) * i / last + linear_floor;
      n = static_cast<int32_t>(RoundEven(engine::FloatLog10(x / FullScale) * 20));
    }
    // The digits centred on the tick, a minus sign to their left.
    vcl::TPoint p;
    NeedlePoint(p, v, outer);
    const std::string text = std::to_string(n);
    const int32_t x = p.x + canvas->TextWidth(std::to_string(std::abs(n))) / 2 - canvas->TextWidth(text) + 1;
    // Labels are drawn above the tick's outer end.
    canvas->TextOut(x, p.y - canvas->TextHeight("0") - 3, text);
  }
}

void TMMCustomMeter::DrawCaption(vcl::TCanvas* canvas) {
  const std::string caption = Caption();
  // An empty caption draws nothing.
  if (caption.empty()) return;
  canvas->Brush()->SetStyle(vcl::bsClear);
  canvas->SetFont(Font());
  // The caption's line ends one sixteenth of the height above the bottom.
  const int32_t bottom = meter_height_ - meter_height_ / 16;
  plat::RECT r{0, bottom - canvas->TextHeight("W"), meter_width_, bottom};
  plat::DrawTextA(canvas->Handle(), caption.c_str(), -1, &r,
                  plat::DT_CENTER | plat::DT_SINGLELINE | plat::DT_VCENTER);
}

void TMMCustomMeter::DrawNeedles(vcl::TCanvas* canvas) {
  // Same radius as the scale, so needles reach the ticks' outer radius.
  const int32_t radius = meter_height_ + needle_offset_ - top_space_;
  const vcl::TPoint pivot{meter_width_ / 2, meter_height_ + needle_offset_};
  auto needle = [&](vcl::TColor color, int32_t position) {
    canvas->Pen()->SetColor(color);
    canvas->Pen()->SetWidth(needle_width_);
    vcl::TPoint p;
    NeedlePoint(p, position, radius);
    canvas->MoveTo(pivot.x, pivot.y);
    canvas->LineTo(p.x, p.y);
  };
  // The needle goes over the peak needle.
  if (show_peak_) needle(colors_[4], peak_pos_);
  needle(colors_[3], needle_pos_);
}

plat::HPALETTE TMMCustomMeter::GetPalette() const {
  // Only a background bitmap supplies a palette.
  return background_->Empty() ? nullptr : background_->Palette();
}

// ---- layout ----

void TMMCustomMeter::SetBounds(int left, int top, int width, int height) {
  {
    // A pass on another thread places its frame by the control's bounds.
    Lock lock(DisplayLock());
    inherited::SetBounds(left, top, width, height);
  }
  // The base constructor sizes the control before the bitmaps exist.
  if (frame_bitmap_) Changed();
}

void TMMCustomMeter::Changed() {
  {
    Lock lock(DisplayLock());
    // The meter's area is the bevel's client rect; negative sizes are clamped to 0 for the
    // bitmaps.
    meter_rect_ = BevelClientRect();
    meter_width_ = meter_rect_.right - meter_rect_.left;
    meter_height_ = meter_rect_.bottom - meter_rect_.top;
    frame_bitmap_->SetSize(std::max(meter_width_, 0), std::max(meter_height_, 0));
    scale_bitmap_->SetSize(std::max(meter_width_, 0), std::max(meter_height_, 0));
    // Needles and decay restart at rest after any layout change.
    ResetLocked();
  }
  // Called after the display lock is released.
  inherited::Changed();
}

// ---- properties ----

template <class T>
void TMMCustomMeter::Store(T& field, T value) {
  {
    // Compares and assigns under the lock, and invalidates outside it only on a real change.
    Lock lock(DisplayLock());
    if (field == value) return;
    field = value;
  }
  Invalidate();
}

void TMMCustomMeter::SetEnabled(bool value) {
  {
    Lock lock(DisplayLock());
    if (enabled_ == value) return;
    enabled_ = value;
    // Toggling restarts needles and decay from rest.
    ResetLocked();
  }
  // Outside the display lock, as UpdatePeakClient needs.
  UpdatePeakClient();
  Invalidate();
}

// Slots 0..2 colour the scale zones, 3 the needle and 4 the peak needle.
void TMMCustomMeter::SetColorAt(int index, vcl::TColor value) { Store(colors_[index], value); }
void TMMCustomMeter::SetNeedleOffset(int32_t value) {
  Store(needle_offset_, std::clamp(value, 0, kMaxMeterExtent));
}
void TMMCustomMeter::SetNeedleWidth(int32_t value) {
  Store(needle_width_, std::clamp(value, 0, kMaxMeterExtent));
}
void TMMCustomMeter::SetScaleOrigin(engine::TMMScaleOrigin value) { Store(scale_origin_, value); }
void TMMCustomMeter::SetScaleHeightAt(int index, int32_t value) {
  Store(scale_height_[index], std::clamp(value, 0, kMaxMeterExtent));
}
// The arc spans 45 to 180 degrees.
void TMMCustomMeter::SetScaleAngle(int32_t value) { Store(scale_angle_, std::clamp(value, 45, 180)); }
// Only an upper bound; one tick or fewer draws no scale ticks.
void TMMCustomMeter::SetScaleTicks(int32_t value) { Store(scale_ticks_, std::min(value, kMaxMeterExtent)); }
void TMMCustomMeter::SetScaleTicksEnlargeEvery(int32_t value) { Store(enlarge_every_, value); }
void TMMCustomMeter::SetScaleTicksTextEvery(int32_t value) { Store(text_every_, value); }
void TMMCustomMeter::SetDrawScale(bool value) { Store(draw_scale_, value); }
void TMMCustomMeter::SetTopSpace(int32_t value) {
  Store(top_space_, std::clamp(value, -kMaxMeterExtent, kMaxMeterExtent));
}
void TMMCustomMeter::SetPointAt(int index, int32_t value) {
  Store(points_[index], std::clamp(value, 1, 100));
}
void TMMCustomMeter::SetBitLength(engine::TMMBits value) { Store(bits_, value); }
void TMMCustomMeter::SetChannel(engine::TMMChannel value) { Store(channel_, value); }
void TMMCustomMeter::SetMode(engine::TMMMode value) {
  // Returning early keeps the channel count from SetWaveFormat when the mode is unchanged.
  if (value == mode_) return;
  Store(mode_, value);
  Store(channels_, ChannelsOfMode(value));
}
// Sensitivity is the dB at the left end of the scale, -90 to -9.
void TMMCustomMeter::SetSensitivy(int32_t value) { Store(sensitivity_, std::clamp(value, -90, -9)); }
void TMMCustomMeter::SetLogAmp(bool value) { Store(log_amp_, value); }

void TMMCustomMeter::SetGain(int32_t value) {
  // Out-of-range gains are ignored, not clamped; the stored factor runs 0..40.
  if (value < -8 || value > 32) return;
  Store(gain_factor_, value + 8);
}

void TMMCustomMeter::SetSamples(int32_t value) {
  Lock lock(DisplayLock());
  // At least one sample per block; no repaint is needed.
  samples_ = std::max(value, 1);
}

void TMMCustomMeter::SetDecayMode(TMMDecayMode value) {
  Lock lock(DisplayLock());
  if (decay_mode_ == value) return;
  decay_mode_ = value;
  // A new mode starts from cleared decay state.
  ClearDecay();
}

void TMMCustomMeter::SetDecay(int32_t value) {
  Lock lock(DisplayLock());
  // Decay runs 1..16 and sets both the factor and the ring length.
  value = std::clamp(value, 1, 16);
  // A new meter keeps its creation factor until Decay really changes.
  if (decay_ == value) return;
  decay_ = value;
  decay_factor_ = static_cast<float>(DecayFactorOf(value));
  uniform_length_ = UniformDecayLength(value);
  // Only the uniform ring restarts; the other modes keep their held level.
  if (decay_mode_ == dmUniform) ClearDecay();
}

void TMMCustomMeter::SetShowPeak(bool value) {
  {
    Lock lock(DisplayLock());
    if (show_peak_ == value) return;
    show_peak_ = value;
    // Toggling the peak restarts its hold count.
    peak_counter_ = 0;
  }
  UpdatePeakClient();
  Invalidate();
}

void TMMCustomMeter::SetPeakSpeed(int32_t value) {
  {
    Lock lock(DisplayLock());
    value = std::clamp(value, 0, 50);
    if (peak_speed_ == value) return;
    peak_speed_ = value;
    // A new speed takes effect from a fresh count.
    peak_counter_ = 0;
  }
  Invalidate();
}

void TMMCustomMeter::SetPeakDelay(int32_t value) {
  {
    Lock lock(DisplayLock());
    value = std::clamp(value, 0, 50);
    if (peak_delay_ == value) return;
    peak_delay_ = value;
    // A new delay takes effect at the next new peak.
    peak_counter_ = 0;
  }
  Invalidate();
}

void TMMCustomMeter::SetBackGroundDIB(vcl::TBitmap* value) {
  Lock lock(DisplayLock());
  // Copies the bitmap in under the lock; repainting comes from the OnChange handler set in the
  // constructor.
  background_->Assign(value);
}

void TMMCustomMeter::SetDCOffsetL(int32_t value) {
  Lock lock(DisplayLock());
  // Stored negated so BlockPeak can add it; an offset of 100 takes 100 off each left sample.
  offset_left_ = -int64_t{value};
}

void TMMCustomMeter::SetDCOffsetR(int32_t value) {
  Lock lock(DisplayLock());
  // Same as the left offset, for the second channel of each frame.
  offset_right_ = -int64_t{value};
}

// ---- TMMMeter ----

VCL_IMPLEMENT_CLASS(
    TMMMeter,
    EnumProp("Align", &TMMMeter::Align, &TMMMeter::SetAlign,
             {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"})
        .Default(vcl::alNone),
    ObjProp("Bevel", &TMMMeter::Bevel, &TMMMeter::SetBevel),
    IntProp("Width", &TMMMeter::Width, &TMMMeter::SetWidth).Default(170),
    IntProp("Height", &TMMMeter::Height, &TMMMeter::SetHeight).Default(90),
    StrProp("Caption", &TMMMeter::Caption, &TMMMeter::SetCaption),
    ColorProp("Color", &TMMMeter::Color, &TMMMeter::SetColor)
        .Default(vcl::clBlack)
        .Stored(&TMMMeter::IsColorStored),
    ObjProp("Font", &TMMMeter::Font, &TMMMeter::SetFont).Stored(&TMMMeter::IsFontStored),
    BoolProp("ParentColor", &TMMMeter::ParentColor, &TMMMeter::SetParentColor).Default(false),
    BoolProp("ParentFont", &TMMMeter::ParentFont, &TMMMeter::SetParentFont).Default(false),
    BoolProp("ParentShowHint", &TMMMeter::ParentShowHint, &TMMMeter::SetParentShowHint).Default(true),
    RefProp("PopupMenu", &TMMMeter::PopupMenu, &TMMMeter::SetPopupMenu),
    BoolProp("ShowHint", &TMMMeter::ShowHint, &TMMMeter::SetShowHint)
        .Default(false)
        .Stored(&TMMMeter::IsShowHintStored),
    BoolProp("Visible", &TMMMeter::Visible, &TMMMeter::SetVisible).Default(true),
    BoolProp("Enabled", &TMMMeter::Enabled, &TMMMeter::SetEnabled).Default(true),
    ColorProp("Scale1Color", &TMMMeter::Scale1Color, &TMMMeter::SetScale1Color).Default(vcl::clGreen),
    ColorProp("Scale2Color", &TMMMeter::Scale2Color, &TMMMeter::SetScale2Color).Default(vcl::clYellow),
    ColorProp("Scale3Color", &TMMMeter::Scale3Color, &TMMMeter::SetScale3Color).Default(vcl::clRed),
    ColorProp("NeedleColor", &TMMMeter::NeedleColor, &TMMMeter::SetNeedleColor).Default(vcl::clWhite),
    ColorProp("PeakColor", &TMMMeter::PeakColor, &TMMMeter::SetPeakColor).Default(vcl::clRed),
    IntProp("NeedleOffset", &TMMMeter::NeedleOffset, &TMMMeter::SetNeedleOffset).Default(30),
    IntProp("NeedleWidth", &TMMMeter::NeedleWidth, &TMMMeter::SetNeedleWidth).Default(1),
    EnumProp("ScaleOrigin", &TMMMeter::ScaleOrigin, &TMMMeter::SetScaleOrigin, {"soInner", "soOuter"})
        .Default(engine::soInner),
    IntProp("ScaleHeight1", &TMMMeter::ScaleHeight1, &TMMMeter::SetScaleHeight1).Default(4),
    IntProp("ScaleHeight2", &TMMMeter::ScaleHeight2, &TMMMeter::SetScaleHeight2).Default(8),
    IntProp("ScaleAngle", &TMMMeter::ScaleAngle, &TMMMeter::SetScaleAngle).Default(90),
    IntProp("ScaleTicks", &TMMMeter::ScaleTicks, &TMMMeter::SetScaleTicks).Default(41),
    IntProp("ScaleTicksEnlargeEvery", &TMMMeter::ScaleTicksEnlargeEvery, &TMMMeter::SetScaleTicksEnlargeEvery)
        .Default(4),
    IntProp("ScaleTicksTextEvery", &TMMMeter::ScaleTicksTextEvery, &TMMMeter::SetScaleTicksTextEvery)
        .Default(8),
    BoolProp("DrawScale", &TMMMeter::DrawScale, &TMMMeter::SetDrawScale).Default(true),
    IntProp("TopSpace", &TMMMeter::TopSpace, &TMMMeter::SetTopSpace).Default(14),
    IntProp("Point1", &TMMMeter::Point1, &TMMMeter::SetPoint1).Default(60),
    IntProp("Point2", &TMMMeter::Point2, &TMMMeter::SetPoint2).Default(80),
    EnumProp("BitLength", &TMMMeter::BitLength, &TMMMeter::SetBitLength, {"b8Bit", "b16Bit"})
        .Default(engine::b8Bit),
    EnumProp("Channel", &TMMMeter::Channel, &TMMMeter::SetChannel, {"chBoth", "chLeft", "chRight"})
        .Default(engine::chBoth),
    EnumProp("Mode", &TMMMeter::Mode, &TMMMeter::SetMode, {"mMono", "mStereo", "mMultiChannel"})
        .Default(engine::mMono),
    IntProp("Gain", &TMMMeter::Gain, &TMMMeter::SetGain).Default(0),
    IntProp("Samples", &TMMMeter::Samples, &TMMMeter::SetSamples).Default(50),
    IntProp("Sensitivy", &TMMMeter::Sensitivy, &TMMMeter::SetSensitivy).Default(-50),
    BoolProp("LogAmp", &TMMMeter::LogAmp, &TMMMeter::SetLogAmp).Default(true),
    EnumProp("DecayMode", &TMMMeter::DecayMode, &TMMMeter::SetDecayMode,
             {"dmNone", "dmStepUp", "dmExponential", "dmUniform"})
        .Default(dmNone),
    IntProp("Decay", &TMMMeter::Decay, &TMMMeter::SetDecay).Default(1),
    BoolProp("ShowPeak", &TMMMeter::ShowPeak, &TMMMeter::SetShowPeak).Default(true),
    IntProp("PeakSpeed", &TMMMeter::PeakSpeed, &TMMMeter::SetPeakSpeed).Default(0),
    IntProp("PeakDelay", &TMMMeter::PeakDelay, &TMMMeter::SetPeakDelay).Default(20),
    ObjProp("BackGroundDIB", &TMMMeter::BackGroundDIB, &TMMMeter::SetBackGroundDIB),
    IntProp("Value", &TMMMeter::Value, &TMMMeter::SetValue).Default(0).Stored(false),
    IntProp("DCOffsetL", &TMMMeter::DCOffsetL, &TMMMeter::SetDCOffsetL).Default(0),
    IntProp("DCOffsetR", &TMMMeter::DCOffsetR, &TMMMeter::SetDCOffsetR).Default(0),
    EventProp("OnGainOverflow", &TMMMeter::OnGainOverflow),
    EventProp("OnPcmOverflow", &TMMMeter::OnPcmOverflow), EventProp("OnPostPaint", &TMMMeter::OnPostPaint),
    EventProp("OnClick", &TMMMeter::OnClick), EventProp("OnDblClick", &TMMMeter::OnDblClick),
    EventProp("OnMouseDown", &TMMMeter::OnMouseDown), EventProp("OnMouseMove", &TMMMeter::OnMouseMove),
    EventProp("OnMouseUp", &TMMMeter::OnMouseUp), EventProp("OnDragDrop", &TMMMeter::OnDragDrop),
    EventProp("OnDragOver", &TMMMeter::OnDragOver), EventProp("OnEndDrag", &TMMMeter::OnEndDrag),
    EventProp("OnStartDrag", &TMMMeter::OnStartDrag))

}  // namespace displays
