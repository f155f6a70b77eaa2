/*
 * Implements the level meter. A PCM block from the connector is reduced to one peak, scaled by the
 * reference and transfer curve of the chosen meter scale, optionally averaged over an integration
 * history, passed through the decay and turned into a count of lit spots. ShowLevels keeps the
 * held peak, whose fall the peak timer drives, and then either draws at once or hands the draw to
 * the draw batch. Drawing copies a template of unlit spots into the DIB and repaints only the
 * spots whose state differs from the bar drawn last.
 */
#include "displays/MMLevel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "engine/MMObj.h"
#include "engine/MMPCMSup.h"
#include "platform/user/Messages.h"
#include "platform/vcl/TypInfo.h"

namespace displays {

using engine::TMMBits;
using engine::TMMChannel;
using engine::TMMMode;

namespace {

// Saturates instead of wrapping, for example for a negated INT32_MIN offset or a 64-bit peak above
// 2147483647.
int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// To nearest, halves to even, as the level and spot formulas round.
int32_t RoundToInt(double value) { return TruncToInt(std::nearbyint(value)); }

// LevelBlockPeak without offsets, where every value fits 32 bits: sample
// `kPick` of each frame of `kChannels` (0: `channels`), or with kPick 2 the
// mean of the first two, in 16-bit units. A block's smallest and largest
// sample (around silence, which counts as one) give its peak; with the
// frame's width known, the compiler takes many frames at a time.
template <bool kWide, int kPick, int kChannels>
int32_t BlockPeakOf(const uint8_t* p, int32_t frames, int32_t channels) {
  using Sample = std::conditional_t<kWide, int16_t, uint8_t>;
  // One sample as stored, or the mean of two, whose halving needs 32 bits.
  using Value = std::conditional_t<kPick == 2, int32_t, Sample>;
  // A silent sample is 0 in signed 16-bit and 128 in unsigned 8-bit. Because low and high start
  // there, a block that never leaves silence gives peak 0.
  constexpr Value kSilence = kWide ? 0 : 128;
  // A fixed stride of one or two lets the compiler see the frame width; kChannels 0 takes the
  // width from the runtime count instead.
  const size_t stride = kChannels > 0 ? kChannels : static_cast<size_t>(channels);
  auto sample = [p, stride](int32_t frame, int c) {
    Sample v;  // at any byte offset
    // memcpy reads the sample without relying on alignment, so a block may start at an odd
    // address.
    std::memcpy(&v, p + (frame * stride + c) * sizeof(Sample), sizeof(Sample));
    return v;
  };
  Value low = kSilence;
  Value high = kSilence;
  for (int32_t i = 0; i < frames; ++i) {
    Value v;
    // For the mean, the two samples are summed in 32 bits and halved with truncation toward zero:
    // 16-bit -3 and 0 give -1.
    if constexpr (kPick == 2)
      v = (int32_t{sample(i, 0)} + sample(i, 1)) / 2;
    else
      v = sample(i, kPick);
    // Only the extremes are kept; the peak is whichever of them lies farther from silence.
    low = std::min(low, v);
    high = std::max(high, v);
  }
  // 8-bit samples are centred on 128 and scaled to 16-bit units.
  const int32_t scale = kWide ? 1 : 256;
  // For example, 8-bit samples with low 100 and high 140 give max(12, 28) x 256 = 7168. A 16-bit
  // -32768 gives 32768, which still fits in 32 bits.
  return std::max(int32_t{high} - kSilence, kSilence - int32_t{low}) * scale;
}

template <bool kWide, int kPick>
int32_t BlockPeakOf(const uint8_t* p, int32_t frames, int32_t channels) {
  // The two common channel counts go to fixed-stride instances; any other count uses the runtime
  // stride.
  if (channels == 1) return BlockPeakOf<kWide, kPick, 1>(p, frames, channels);
  if (channels == 2) return BlockPeakOf<kWide, kPick, 2>(p, frames, channels);
  return BlockPeakOf<kWide, kPick, 0>(p, frames, channels);
}

template <bool kWide>
int32_t BlockPeakOf(const uint8_t* p, int32_t frames, int32_t channels, TMMChannel channel) {
  // A channel count below 1 is read as one channel, so the stride is never zero.
  channels = std::max(channels, 1);
  // Mono always takes the first sample, whatever channel is chosen. chBoth on two or more channels
  // takes the mean of the first two.
  if (channels < 2 || channel == engine::chLeft) return BlockPeakOf<kWide, 0>(p, frames, channels);
  if (channel == engine::chRight) return BlockPeakOf<kWide, 1>(p, frames, channels);
  return BlockPeakOf<kWide, 2>(p, frames, channels);
}

}  // namespace

// ---- routines ----

int32_t LevelBlockPeak(const void* data, int32_t frames, TMMBits bits, int32_t channels, TMMChannel channel,
                       int32_t offset_left, int32_t offset_right) {
  const auto* p = static_cast<const uint8_t*>(data);
  const bool wide = bits == engine::b16Bit;
  // Without offsets no sum leaves 32 bits: the common case takes no wide arithmetic.
  if (offset_left == 0 && offset_right == 0)
    return wide ? BlockPeakOf<true>(p, frames, channels, channel)
                : BlockPeakOf<false>(p, frames, channels, channel);
  // With an offset, a sum can leave 32 bits, so this path works in 64 bits, one frame at a time.
  const int32_t sample_bytes = wide ? 2 : 1;
  const int32_t frame_bytes = sample_bytes * std::max(channels, 1);
  auto sample = [&](const uint8_t* at) -> int64_t {
    if (!wide) return *at;
    int16_t v;  // at any byte offset
    std::memcpy(&v, at, 2);
    return v;
  };
  // 8-bit samples are centred on 128 and scaled to 16-bit units.
  auto level = [&](int64_t s) { return wide ? s : (s - 128) * 256; };
  // The peak starts at 0, so a block of zero frames gives peak 0.
  int64_t peak = 0;
  for (int32_t i = 0; i < frames; ++i, p += frame_bytes) {
    int64_t s;
    // The offset is added before the 8-bit sample is centred, so it is in raw sample units: a
    // sample of 130 with offset -2 reads as 128 and gives level 0.
    if (channels < 2 || channel == engine::chLeft)
      s = sample(p) + offset_left;
    else if (channel == engine::chRight)
      s = sample(p + sample_bytes) + offset_right;
    else
      s = (sample(p) + offset_left + sample(p + sample_bytes) + offset_right) / 2;
    peak = std::max(peak, std::abs(level(s)));
  }
  // A large offset can push the 64-bit peak past 32 bits; the clamp keeps the returned value from
  // wrapping.
  return ClampToInt32(peak);
}

double LevelReferenceScale(int32_t meter_scale, double peak, bool minus18, bool minus20) {
  static constexpr double kMinus18[8] = {2.81765, 2.2462, 2.9917, 2.8038, 1, 1.16038, 2.43756, 2.9838};
  static constexpr double kMinus20[8] = {3.462525, 2.8352, 3.7111, 3.6284, 1, 1.46038, 3.0462, 3.7638};
  // Scale 4, and any scale outside 0..7, passes the peak through unchanged. Otherwise each
  // reference flag that is set multiplies the peak, and with both set both factors apply in turn.
  if (meter_scale < 0 || meter_scale > 7 || meter_scale == 4) return peak;
  if (minus18) peak = peak * 0.707 * kMinus18[meter_scale];
  if (minus20) peak = peak * 0.707 * kMinus20[meter_scale];
  return peak;
}

double LevelTransferCurve(int32_t meter_scale, double p, bool integration) {
  // The ranges are tested on the peak as it came, truncated.
  const double t = std::trunc(p);
  switch (meter_scale) {
    case 0:  // Nordic N9
      // From a truncated peak of 230 upward, Nordic adds the larger constant. Only without
      // integration is the sign of that result dropped.
      if (t >= 230) {
        const double v = -7.57611e-06 * p * p + 1.24245 * p + 181.712;
        return integration ? v : std::abs(v);
      }
      // Between 33 and 229 the same quadratic applies with the smaller constant; below 33 the peak
      // passes through unchanged.
      if (t >= 33) return -7.57611e-06 * p * p + 1.24245 * p + 70.712;
      return p;
    case 1:  // DIN 45406
      // Every peak of 0 or more takes a quadratic on DIN: the upper one from 5820, the lower one
      // below it.
      if (t >= 5820) return 3.3894e-05 * p * p - 0.121814 * p + 359.222;
      if (t >= 0) return 6.2408e-06 * p * p + 0.083969 * p + 4.92065;
      return p;
    case 2:  // BBC
      // Peaks below 1 (truncated to 0) pass through unchanged. Above that, integrating and plain
      // metering use different quadratics.
      if (t <= 0) return p;
      return integration ? 3e-05 * p * p + 1.662 * p + 111.2 : 5.3e-05 * p * p + 0.0662 * p + 111.2;
    case 3:  // EBU
      if (t <= 0) return p;
      return integration ? std::pow(p, 1.44751) * 0.0125575 : std::pow(p, 1.45118) * 0.00451076;
    case 5:  // K-20
      // Each K scale switches at a fixed truncated peak from a steeper power law to one close to
      // linear.
      return t > 213 ? std::pow(p, 0.9855) * 1.2406 : std::pow(p, 0.7747) * 3.9908;
    case 6:  // K-14
      return t > 404 ? std::pow(p, 0.9647) * (integration ? 1.2245 : 1.3245) : std::pow(p, 0.7043) * 5.8385;
    case 7:  // K-12
      return t > 518 ? std::pow(p, 0.9846) * 1.2774 : std::pow(p, 0.7303) * 6.4599;
    default:  // dBFS and unknown scales
      return p;
  }
}

// ---- TMMLevelDecay ----

void TMMLevelDecay::SetMode(TMMDecayMode value) {
  // A mode switch clears the hold and the ring, so the new mode starts from silence.
  if (value == mode_) return;
  mode_ = value;
  Clear();
}

void TMMLevelDecay::SetDecay(int32_t value) {
  // Decay is held to 1..16 for the two helper functions. Decay 1 gives factor 0.01 and uniform
  // length 1 (0 clamped up); Decay 2 gives 0.1 and 2.
  value = std::clamp(value, 1, 16);
  if (value == decay_) return;
  decay_ = value;
  factor_ = DecayFactorOf(value);
  uniform_length_ = UniformDecayLength(value);
  // Only the uniform ring depends on the length; the hold used by the other modes carries on.
  if (mode_ == dmUniform) Clear();
}

void TMMLevelDecay::Clear() {
  uniform_fill_ = 0;
  uniform_index_ = 0;
  uniform_sum_ = 0;
  hold_ = 0;
  ring_.fill(0);
}

int32_t TMMLevelDecay::Apply(int32_t level) {
  if (mode_ == dmNone) return level;
  // At or past the end: a shorter length set outside dmUniform must not
  // leave the index beyond the ring.
  if (++uniform_index_ >= uniform_length_) uniform_index_ = 0;
  // The index and fill advance in every mode, so a later switch to dmUniform finds them in range.
  // The fill is the divisor of the mean while the ring is still filling.
  uniform_fill_ = std::min(uniform_fill_ + 1, uniform_length_);
  switch (mode_) {
    case dmStepUp:
      // The hold falls by the factor on each call. A higher level replaces it; a lower one shows
      // the fallen hold instead. With factor 0.1, hold 1000 followed by level 0 shows 100.
      hold_ *= factor_;
      if (level > hold_)
        hold_ = level;
      else
        level = TruncToInt(hold_);
      return level;
    case dmExponential:
      // A first-order smoothing: with factor 0.1, starting from hold 0, level 1000 gives 900 and
      // then 990.
      hold_ = hold_ * factor_ + (1 - factor_) * level;
      return TruncToInt(std::floor(hold_));
    case dmUniform: {
      // The slot being overwritten holds the value from uniform_length_ calls ago, so the running
      // sum drops it as the new value enters. With length 2, levels 100 and then 300 show 100 and
      // then 200.
      int32_t& slot = ring_[static_cast<size_t>(uniform_index_)];
      uniform_sum_ += level - slot;
      slot = level;
      return static_cast<int32_t>(uniform_sum_ / uniform_fill_);
    }
    default:
      return level;
  }
}

// ---- TMMCustomLevel ----

VCL_IMPLEMENT_CLASS(TMMCustomLevel)

TMMCustomLevel::TMMCustomLevel(vcl::TComponent* owner)
    : TMMDIBGraphicControl(owner),
      template_(std::make_unique<TMMDIBCanvas>(this)),
      peak_timer_(
          DisplayLock(), [this] { return Enabled() && num_peaks_ > 0; },
          [this](int32_t ticks) { PeakTimerTick(ticks); }) {
  // template_ already exists at this point, so this SetBounds lays out the bar and its spots
  // through Changed.
  SetBounds(0, 0, 200, 17);
  SetColor(vcl::clBlack);
  SetParentFont(false);
  Font()->SetName("Small Fonts");
  Font()->SetSize(7);
  UpdateBytesPerRefresh();
  // The peak timer is added only outside the designer. Its predicate keeps it idle while the meter
  // is disabled or has no peaks.
  if (!DesignMode()) peak_timer_.Add();
}

TMMCustomLevel::~TMMCustomLevel() {
  // Pending deferred draws of this meter are dropped first, so a batch cannot call DrawChangedBar
  // on a meter being destroyed.
  TMMDrawBatch::Forget(this);
  // First of all, so no tick runs into a meter that is going.
  peak_timer_.Remove();
  template_.reset();
}

// Each tick counts peak_counter_ down. At 0 the peak drops one spot and then waits peak_speed_
// ticks; with speed 0 it vanishes at once. PeakDelay 20 sets the counter to 41 in ShowLevels, so
// the peak falls on the 41st tick. Ticks left over once the peak reaches 0 are dropped.
void TMMCustomLevel::PeakTimerTick(int32_t ticks) {
  for (; ticks > 0 && peak_spot_ > 0; --ticks) {
    if (--peak_counter_ > 0) continue;
    if (peak_speed_ == 0) {
      peak_spot_ = 0;
      peak_counter_ = 0;
    } else {
      --peak_spot_;
      peak_counter_ = peak_speed_;
    }
    // The next ShowLevel draws the change.
    peak_changed_ = true;
  }
}

void TMMCustomLevel::ChangeDesignMode(bool value) {
  inherited::ChangeDesignMode(value);
  // Leaving design mode adds the timer that the constructor skipped.
  if (!DesignMode()) peak_timer_.Add();
}

// ---- display protocol ----

void TMMCustomLevel::SetWaveFormat(const plat::WAVEFORMATEX* format) {
  // The format is checked before the lock is taken. On failure EMMLevelError is raised and no
  // setting changes.
  const TMMFrameLayout layout = AcceptFrameLayout<EMMLevelError>(format);
  std::lock_guard lock(DisplayLock());
  bit_length_ = layout.bits;
  mode_ = layout.Mode();
  channels_ = layout.channels;
  // For example, 16-bit stereo with 50 samples gives 2 x 2 x 50 = 200 bytes per refresh.
  UpdateBytesPerRefresh();
}

void TMMCustomLevel::UpdateBytesPerRefresh() {
  // bit_length_ + 1 is the sample size in bytes, as in TMMFrameLayout::SampleBytes.
  bytes_per_refresh_ = (bit_length_ + 1) * channels_ * samples_;
}

void TMMCustomLevel::RefreshPCMData(const void* data) {
  std::lock_guard lock(DisplayLock());
  // A null block, or a disabled or hidden meter, leaves the level, the peak and both histories as
  // they were.
  if (!data || !Enabled() || !Visible()) return;
  const int32_t peak =
      LevelBlockPeak(data, samples_, bit_length_, channels_, channel_, offset_left_, offset_right_);
  // OnPcmOverflow fires on the raw block peak, before any reference scaling or curve.
  if (peak >= kFullScale) PcmOverflow();
  double p = LevelReferenceScale(meter_scale_, peak, reference_minus18_, reference_minus20_);
  if (!integration_) {
    p = LevelTransferCurve(meter_scale_, p, false);
    // level_history_ is a ring written backward: level_newest_ steps down and wraps to the last
    // index, which lets LevelHistory read it newest first with one rotation.
    level_newest_ = level_newest_ == 0 ? kHistoryLength - 1 : level_newest_ - 1;
    // The stored magnitude is capped at 32768, whatever the curve returned.
    level_history_[static_cast<size_t>(level_newest_)] = p >= 32768.0 ? 32768 : TruncToInt(std::abs(p));
    ShowLevel(TruncToInt(p));
    return;
  }
  // A count outside the history would divide by zero or run past it.
  const int32_t count = std::clamp(integration_count_, 1, kMaxIntegrationCount);
  // Shifts the newest count values one place toward the end, dropping the oldest, so history_[0]
  // can take the new value. The shift writes up to history_[count].
  std::copy_backward(history_.begin(), history_.begin() + count, history_.begin() + count + 1);
  history_[0] = TruncToInt(LevelTransferCurve(meter_scale_, p, true));
  // Until the history is full, the mean of the values collected so far.
  integration_fill_ = std::min(integration_fill_ + 1, count);
  int64_t sum = 0;
  for (int32_t i = 0; i < integration_fill_; ++i) sum += history_[static_cast<size_t>(i)];
  // For example, with count 4 after two refreshes whose curved values are 100 and 300, the fill is
  // 2 and the level shown is 200.
  ShowLevel(static_cast<int32_t>(sum / integration_fill_));
}

bool TMMCustomLevel::PictureChanges() const {
  // A bar whose spots and peak stand defers no draw.
  std::lock_guard lock(DisplayLock());
  // True while a draw of this bar waits in the current batch. ShowLevels defers a draw only when
  // the spots or the peak changed.
  return TMMDrawBatch::Deferred(this);
}

// Called with the display lock held. It draws nothing; callers invalidate afterwards.
void TMMCustomLevel::ClearData() {
  peak_spot_ = 0;
  peak_counter_ = 0;
  lit_spots_ = 0;
  last_level_ = 0;
  peak_timer_.ClearMissed();
  decay_.Clear();
  // The averages and the RMS the application reads start from the next
  // refresh, not from levels of the sound before the reset.
  history_.fill(0);
  integration_fill_ = 0;
  level_history_.fill(0);
}

void TMMCustomLevel::ResetData() {
  {
    std::lock_guard lock(DisplayLock());
    ClearData();
  }
  // The repaint is requested after the lock is released; the paint takes the display lock again in
  // Dispatch.
  Invalidate();
}

// ---- levels ----

int32_t TMMCustomLevel::LevelToSpots(int32_t level) {
  // The thresholds cached in spots_from_ depend on these four settings, so any change drops them
  // all; -1 marks a threshold not yet found.
  const std::array<int32_t, 4> key{gain8_, sensitivy_, log_amp_, num_spots_};
  if (key != spots_key_) {
    spots_key_ = key;
    std::fill(spots_from_.begin(), spots_from_.end(), -1);
    spots_guess_ = 0;
  }
  // Counts beyond twice the spots (a symmetric bar halves them) all overflow alike.
  const int32_t top = std::min(2 * num_spots_ + 2, static_cast<int32_t>(spots_from_.size()) - 1);
  // With no room in the cache, the level is converted directly.
  if (top <= 0) return SpotsOf(level);
  // The walk starts from the last answer, because consecutive levels usually light nearby counts,
  // so only a few thresholds are looked up.
  int32_t spots = std::min(spots_guess_, top);
  while (spots > 0 && level < SpotsFrom(spots)) --spots;
  while (spots < top && level >= SpotsFrom(spots + 1)) ++spots;
  spots_guess_ = spots;
  // At top the real count may be higher still, so SpotsOf gives the exact count for the overflow
  // test in ShowLevels.
  return spots < top ? spots : SpotsOf(level);
}

int64_t TMMCustomLevel::SpotsFrom(int32_t spots) {
  int64_t& from = spots_from_[static_cast<size_t>(spots)];
  // Each threshold is the smallest level that lights at least `spots` spots. It is found once and
  // then kept until the key in LevelToSpots changes.
  if (from >= 0) return from;
  // Halving over all levels, past the largest for a count that none reaches.
  int64_t low = 0;
  // The halving needs SpotsOf to never fall as the level rises, which holds while gain8_ is at
  // least 0 and Sensitivy is negative. A result of 2^31 means no level reaches the count, so every
  // level compares below it.
  int64_t high = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  while (low < high) {
    const int64_t middle = low + (high - low) / 2;
    if (SpotsOf(static_cast<int32_t>(middle)) >= spots)
      high = middle;
    else
      low = middle + 1;
  }
  return from = low;
}

int32_t TMMCustomLevel::SpotsOf(int32_t level) const {
  // Gain is applied as level x gain8_ / 8 in 64-bit integers with truncation: Gain 0 leaves the
  // level, Gain 8 doubles it and Gain -8 makes it 0.
  const double g = static_cast<double>(static_cast<int64_t>(level) * gain8_ / 8);
  const double n = num_spots_;
  const double range = -static_cast<double>(sensitivy_);
  double spots;
  if (log_amp_) {
    // The bar spans from sensitivy_ dB up to 0 dB of full scale. With Sensitivy -35 and 20 spots,
    // half of full scale (about -6.02 dB) gives (28.98 x 20) / 35 ≈ 16.56, which rounds to 17. The
    // 0.000001 floor keeps log10 away from 0 and gives a negative count, which the clamp turns
    // into 0.
    const double db = 20 * std::log10(std::max(g / kFullScale, 0.000001));
    spots = (db - sensitivy_) * n / range;
  } else {
    // Levels up to kFullScale / 10^(range/20) light nothing, and kFullScale lights every spot.
    // Sensitivy -20 puts that floor at a tenth of full scale.
    const double floor = kFullScale / std::pow(10.0, range / 20);
    spots = (g - floor) * n / (kFullScale - floor);
  }
  // Levels above full scale give more spots than num_spots_, which ShowLevels reports as a gain
  // overflow.
  return std::max(RoundToInt(spots), 0);
}

void TMMCustomLevel::ShowLevel(int32_t value) { ShowLevels(value, 1); }

void TMMCustomLevel::ShowLevels(int32_t value, int32_t times) {
  if (times <= 0) return;
  std::lock_guard lock(DisplayLock());
  // The levels of one call follow each other within microseconds: the peak
  // ticks due are run before the first of them.
  peak_timer_.Catch();
  // A negative value, as a transfer curve can return, shows by its magnitude. Taking abs in 64
  // bits keeps INT32_MIN defined.
  const int32_t level = ClampToInt32(std::abs(static_cast<int64_t>(value)));
  last_level_ = level;
  // decayed -1 forces the first value of the call to be converted into spots.
  int32_t decayed = -1;
  int32_t scaled = 0;
  for (; times > 0; --times) {
    // Silence on a dark bar with nothing to redraw ends the call early, before the decay is
    // advanced.
    if (level == 0 && lit_spots_ == 0 && !peak_changed_) return;
    const int32_t v = decay_.Apply(level);
    // A level shown again lights the same spots.
    if (v != decayed) {
      decayed = v;
      scaled = LevelToSpots(v);
      // For example, 30 computed spots become 15 on a symmetric bar.
      if (direction_ == dirSymetric) scaled /= 2;
    }
    int32_t spots = scaled;
    const bool overflow = spots > num_spots_;
    if (overflow) {
      GainOverflow();
      spots = num_spots_;
      decayed = -1;  // the handler may have changed the scale
    }
    // A count at or above the held peak lifts the peak and restarts its hold of 2 x PeakDelay + 1
    // ticks. Lower counts leave the peak for the timer to lower.
    if (spots >= peak_spot_ && spots > 0 && num_peaks_ > 0) {
      // Caught again where it stands, the peak holds longer but shows the same.
      if (spots != peak_spot_) peak_changed_ = true;
      peak_spot_ = spots;
      peak_counter_ = 2 * peak_delay_ + 1;
    }
    if (spots == lit_spots_ && !peak_changed_) {
      // Without decay and overflow, every further level would do as this one did.
      if (decay_.Mode() == dmNone && !overflow) return;
      continue;
    }
    peak_changed_ = false;
    lit_spots_ = spots;
    // In a batch of passes the bar is drawn once, as the last of them left it.
    if (TMMDrawBatch::Defer(this, [this] { DrawChangedBar(); })) continue;
    // Outside a batch the bar is drawn at once. DrawNow takes the canvas lock after the display
    // lock already held here.
    if (Enabled() && Visible()) DrawNow([this](void*) { DrawBar(); }, nullptr);
  }
}

void TMMCustomLevel::DrawChangedBar() {
  // The deferred draw runs later, so it takes the lock again and checks Enabled and Visible as
  // they stand at that point.
  std::lock_guard lock(DisplayLock());
  if (Enabled() && Visible()) DrawNow([this](void*) { DrawBar(); }, nullptr);
}

void TMMCustomLevel::GainOverflow() {
  if (OnGainOverflow) OnGainOverflow(this);
}

void TMMCustomLevel::PcmOverflow() {
  if (OnPcmOverflow) OnPcmOverflow(this);
}

// Turns the lit spots back into a percentage. The linear scale maps the share directly: 10 of 20
// lit gives 50. The log scale inverts the dB mapping and divides out the gain: Sensitivy -35, half
// lit and Gain 0 give 100 x 10^-0.875 ≈ 13.
int32_t TMMCustomLevel::Value() const {
  std::lock_guard lock(DisplayLock());
  if (lit_spots_ == 0) return 0;
  const double share = static_cast<double>(lit_spots_) / num_spots_;
  if (!log_amp_) return RoundToInt(share * 100);
  // Gain -8 leaves no factor to divide by.
  if (gain8_ == 0) return 0;
  return RoundToInt(100 * std::pow(10.0, sensitivy_ * (1 - share) / 20) * 8 / gain8_);
}

void TMMCustomLevel::SetValue(int32_t value) {
  // The percentage of kFullScale goes through the normal ShowLevel path, so the decay, the peak
  // and the overflow events apply as they do for real data.
  ShowLevel(RoundToInt(std::clamp(value, 0, 100) * static_cast<double>(kFullScale) / 100));
}

int32_t TMMCustomLevel::LastLevel() const {
  std::lock_guard lock(DisplayLock());
  return last_level_;
}

std::array<int32_t, TMMCustomLevel::kHistoryLength> TMMCustomLevel::LevelHistory() const {
  std::lock_guard lock(DisplayLock());
  std::array<int32_t, kHistoryLength> newest_first;
  // Rotated so that the entry at level_newest_ comes first and the older ones follow in order.
  std::rotate_copy(level_history_.begin(), level_history_.begin() + level_newest_, level_history_.end(),
                   newest_first.begin());
  return newest_first;
}

int32_t TMMCustomLevel::LitSpots() const {
  std::lock_guard lock(DisplayLock());
  return lit_spots_;
}

int32_t TMMCustomLevel::PeakSpot() const {
  std::lock_guard lock(DisplayLock());
  // Due peak ticks are run first, so the spot returned is current.
  peak_timer_.Catch();
  return peak_spot_;
}

int32_t TMMCustomLevel::NumSpots() const {
  std::lock_guard lock(DisplayLock());
  return num_spots_;
}

// ---- writers ----

void TMMCustomLevel::LayoutChanged() {
  {
    std::lock_guard lock(DisplayLock());
    CalcSpots();
  }
  Invalidate();
}

void TMMCustomLevel::SetEnabled(bool value) {
  if (value == Enabled()) return;
  {
    std::lock_guard lock(DisplayLock());
    inherited::SetEnabled(value);
    // Enabling lays out the spots again; disabling clears the levels, the histories and the peak.
    if (value)
      CalcSpots();
    else
      ClearData();
  }
  // The timer is updated outside the display lock, because the timer's thread takes that lock
  // inside its own.
  peak_timer_.Update();
  Invalidate();
}

void TMMCustomLevel::SetKind(TMMLevelKind value) {
  if (value == kind_) return;
  {
    std::lock_guard lock(DisplayLock());
    kind_ = value;
    const bool tall = Height() > Width();
    // Turning the bar swaps its width and height when the shape no longer fits the kind: a 200 x
    // 17 horizontal bar becomes 17 x 200 when made vertical.
    if ((value == lkHorizontal && tall) || (value == lkVertical && Width() > Height()))
      SetBounds(Left(), Top(), Height(), Width());
  }
  LayoutChanged();
}

void TMMCustomLevel::SetSpotSpace(int32_t value) {
  value = std::clamp(value, 0, 10);
  if (!StoreLocked(spot_space_, value)) return;
  LayoutChanged();
}

void TMMCustomLevel::SetSpotWidth(int32_t value) {
  {
    std::lock_guard lock(DisplayLock());
    const int32_t length = kind_ == lkHorizontal ? bar_width_ : bar_height_;
    // A spot is at least one pixel and at most a third of the bar's length: a 200-pixel horizontal
    // bar allows up to 66.
    value = std::max(1, std::min(value, length / 3));
    if (value == spot_width_) return;
    spot_width_ = value;
  }
  LayoutChanged();
}

void TMMCustomLevel::SetZoneColor(int index, vcl::TColor value) {
  // Indices 0..2 are the lit zone colours and 3..5 the unlit ones, as DrawSpots reads them.
  if (value == colors_[static_cast<size_t>(index)]) return;
  {
    std::lock_guard lock(DisplayLock());
    colors_[static_cast<size_t>(index)] = value;
    // The template holds only the unlit colours, but it is redrawn for every index. The colour
    // change alters the bar key, so the next DrawBar repaints the whole bar.
    RedrawTemplate();
  }
  Invalidate();
}

void TMMCustomLevel::SetInactiveDoted(bool value) {
  if (StoreLocked(inactive_doted_, value, [&] { RedrawTemplate(); })) Invalidate();
}

void TMMCustomLevel::SetActiveDoted(bool value) {
  if (StoreLocked(active_doted_, value, [&] { RedrawTemplate(); })) Invalidate();
}

void TMMCustomLevel::SetPoint1(int32_t value) {
  // Both points are percentages of the spot count; CalcSpots turns them into zone limits.
  value = std::clamp(value, 1, 100);
  if (!StoreLocked(point1_, value)) return;
  LayoutChanged();
}

void TMMCustomLevel::SetPoint2(int32_t value) {
  value = std::clamp(value, 1, 100);
  if (!StoreLocked(point2_, value)) return;
  LayoutChanged();
}

void TMMCustomLevel::SetDirection(TMMLevelDirection value) {
  if (StoreLocked(direction_, value, [&] { RedrawTemplate(); })) Invalidate();
}

void TMMCustomLevel::SetBitLength(TMMBits value) {
  if (StoreLocked(bit_length_, value, [&] { UpdateBytesPerRefresh(); })) Invalidate();
}

void TMMCustomLevel::SetChannel(TMMChannel value) {
  if (StoreLocked(channel_, value, [&] { UpdateBytesPerRefresh(); })) Invalidate();
}

void TMMCustomLevel::SetMode(TMMMode value) {
  if (StoreLocked(mode_, value, [&] {
        // Without a format, the mode sets how many samples make up a frame: mStereo reads two per
        // frame.
        channels_ = ChannelsOfMode(value);
        UpdateBytesPerRefresh();
      }))
    Invalidate();
}

void TMMCustomLevel::SetGain(int32_t value) {
  // Out-of-range gains are ignored rather than clamped. gain8_ stores Gain + 8, so it is never
  // negative.
  if (value < -8 || value > 32 || value + 8 == gain8_) return;
  {
    std::lock_guard lock(DisplayLock());
    gain8_ = value + 8;
  }
  Invalidate();
}

void TMMCustomLevel::SetSamples(int32_t value) {
  // At least one sample, so every refresh consumes some bytes.
  value = std::max(value, 1);
  StoreLocked(samples_, value, [&] { UpdateBytesPerRefresh(); });
}

void TMMCustomLevel::SetSensitivy(int32_t value) {
  std::lock_guard lock(DisplayLock());
  // Held to -90..-9 and so never 0, which SpotsOf divides by. The change reaches the spot
  // thresholds through the key in LevelToSpots.
  sensitivy_ = std::clamp(value, -90, -9);
}

void TMMCustomLevel::SetLogAmp(bool value) {
  if (!StoreLocked(log_amp_, value)) return;
  Invalidate();
}

void TMMCustomLevel::SetNumPeaks(int32_t value) {
  value = std::clamp(value, 0, 5);
  if (value == num_peaks_) return;
  {
    std::lock_guard lock(DisplayLock());
    num_peaks_ = value;
    // Counter 0 makes the next tick lower the held peak at once.
    peak_counter_ = 0;
  }
  peak_timer_.Update();
  Invalidate();
}

void TMMCustomLevel::SetPeakDelay(int32_t value) {
  value = std::clamp(value, 0, 50);
  if (StoreLocked(peak_delay_, value, [&] { peak_counter_ = 0; })) Invalidate();
}

void TMMCustomLevel::SetPeakSpeed(int32_t value) {
  value = std::clamp(value, 0, 50);
  if (StoreLocked(peak_speed_, value, [&] { peak_counter_ = 0; })) Invalidate();
}

TMMDecayMode TMMCustomLevel::DecayMode() const {
  std::lock_guard lock(DisplayLock());
  return decay_.Mode();
}

void TMMCustomLevel::SetDecayMode(TMMDecayMode value) {
  std::lock_guard lock(DisplayLock());
  decay_.SetMode(value);
}

int32_t TMMCustomLevel::Decay() const {
  std::lock_guard lock(DisplayLock());
  return decay_.Decay();
}

void TMMCustomLevel::SetDecay(int32_t value) {
  std::lock_guard lock(DisplayLock());
  decay_.SetDecay(value);
}

void TMMCustomLevel::SetDCOffsetL(int32_t value) {
  std::lock_guard lock(DisplayLock());
  // Stored negated and added to each sample, so DCOffsetL names the offset to remove. Negating
  // INT32_MIN saturates.
  offset_left_ = ClampToInt32(-static_cast<int64_t>(value));
}

void TMMCustomLevel::SetDCOffsetR(int32_t value) {
  std::lock_guard lock(DisplayLock());
  offset_right_ = ClampToInt32(-static_cast<int64_t>(value));
}

void TMMCustomLevel::SetMeterScale(int32_t value) {
  std::lock_guard lock(DisplayLock());
  // Any value is kept; both the reference scaling and the transfer curve pass unknown scales
  // through unchanged.
  meter_scale_ = value;
}

void TMMCustomLevel::SetIntegration(bool value) {
  std::lock_guard lock(DisplayLock());
  integration_ = value;
}

void TMMCustomLevel::SetIntegrationCount(int32_t value) {
  std::lock_guard lock(DisplayLock());
  // Kept as given; RefreshPCMData clamps it to 1..kMaxIntegrationCount each time it is used.
  integration_count_ = value;
}

void TMMCustomLevel::SetReferenceMinus18(bool value) {
  std::lock_guard lock(DisplayLock());
  reference_minus18_ = value;
}

void TMMCustomLevel::SetReferenceMinus20(bool value) {
  std::lock_guard lock(DisplayLock());
  reference_minus20_ = value;
}

// ---- layout ----

void TMMCustomLevel::SetBounds(int left, int top, int width, int height) {
  std::lock_guard lock(DisplayLock());
  inherited::SetBounds(left, top, width, height);
  // The base constructor sizes the control before the template exists.
  if (template_) Changed();
}

void TMMCustomLevel::Changed() {
  if (!template_) return;
  {
    std::lock_guard lock(DisplayLock());
    // The bar fills the bevel's client area, at least 1 x 1, so later divisions by the bar size
    // never see zero.
    bar_rect_ = BevelClientRect();
    bar_width_ = std::max(bar_rect_.right - bar_rect_.left, 1);
    bar_height_ = std::max(bar_rect_.bottom - bar_rect_.top, 1);
    // The DIB and the template are sized alike, so DrawBar can copy the template pixel for pixel.
    DIBCanvas()->SetBounds(0, 0, bar_width_, bar_height_);
    template_->SetBounds(0, 0, bar_width_, bar_height_);
    template_valid_ = false;
    CalcSpots();
  }
  // The base's Changed runs after the display lock is released.
  inherited::Changed();
}

void TMMCustomLevel::SetBitsPerPixel(int32_t value) {
  std::lock_guard lock(DisplayLock());
  inherited::SetBitsPerPixel(value);
  // The template follows the DIB's depth so that copying between them stays pixel for pixel.
  template_->SetBitsPerPixel(value);
  RedrawTemplate();
}

void TMMCustomLevel::Loaded() {
  inherited::Loaded();
  {
    std::lock_guard lock(DisplayLock());
    // RedrawTemplate skips while csLoading is set, so the template is drawn here once with the
    // loaded settings.
    RedrawTemplate();
  }
  Invalidate();
}

void TMMCustomLevel::CMColorChanged(vcl::TMessage& message) {
  // First the copy the template is drawn with.
  inherited::CMColorChanged(message);
  std::lock_guard lock(DisplayLock());
  RedrawTemplate();
}

void TMMCustomLevel::CalcSpots() {
  spot_width_ = std::max(spot_width_, 1);
  const int32_t length = kind_ == lkHorizontal ? bar_width_ : bar_height_;
  const int32_t pitch = spot_width_ + spot_space_;
  // Spaces fall only between spots: length 200 with width 1 and space 1 gives (200 + 1) / 2 = 100
  // spots.
  num_spots_ = std::max((length + spot_space_) / pitch, 1);
  // The leftover pixels are split to centre the spots: length 17 with width 3 and space 2 fits 3
  // spots using 13 pixels, which leaves an offset of 2.
  first_offset_ = (length - (pitch * num_spots_ - spot_space_)) / 2;
  // Sized with the spots, found again with them.
  spots_from_.resize(static_cast<size_t>(2 * num_spots_ + 3));
  // A key no settings can match forces the threshold cache to refill.
  spots_key_.fill(-1);
  // Zone limits in spots, truncated: Point1 50 and Point2 85 on 20 spots give 10 and 17.
  zone1_ = point1_ * num_spots_ / 100;
  zone2_ = point2_ * num_spots_ / 100;
  RedrawTemplate();
  if (DesignMode() && Enabled()) {
    // A preview level in the designer: the middle of the highest zone.
    if (num_spots_ > zone2_)
      lit_spots_ = zone2_ + (num_spots_ - zone2_) / 2;
    else if (num_spots_ > zone1_)
      lit_spots_ = zone1_ + (num_spots_ - zone1_) / 2;
    else
      lit_spots_ = num_spots_ - num_spots_ / 4;
  } else {
    // Outside the designer, a new layout starts with a dark bar and no peak.
    peak_spot_ = 0;
    lit_spots_ = 0;
  }
}

// ---- drawing ----

vcl::TRect TMMCustomLevel::SpotRect(int32_t k) const {
  // Spot k counts from 1, and its start is measured from the end where the bar begins to fill.
  const int32_t start = first_offset_ + (k - 1) * (spot_width_ + spot_space_);
  const bool from_end = direction_ != dirNormal;
  if (kind_ == lkHorizontal) {
    const int32_t x = from_end ? bar_width_ - start - spot_width_ : start;
    return vcl::Rect(x, 0, x + spot_width_, bar_height_);
  }
  // Vertical bars grow upward unless reversed.
  const int32_t y = from_end ? start : bar_height_ - start - spot_width_;
  return vcl::Rect(0, y, bar_width_, y + spot_width_);
}

void TMMCustomLevel::DrawSpots(TMMDIBCanvas& canvas, int32_t n, int32_t peak, bool unlit,
                               const vcl::TRect* within) {
  // The zones' pixel values, each looked up once per pass at most.
  std::array<int32_t, 3> pixels{-1, -1, -1};
  auto color = [&](int32_t k) {
    // Spots up to zone1_ take the first colour, those up to zone2_ the second, and those above it
    // the third.
    const int zone = k > zone2_ ? 2 : k > zone1_ ? 1 : 0;
    int32_t& pixel = pixels[static_cast<size_t>(zone)];
    if (pixel < 0) pixel = canvas.ColorToDIB(colors_[static_cast<size_t>(unlit ? zone + 3 : zone)]);
    return pixel;
  };
  const bool dotted = unlit ? inactive_doted_ : active_doted_;
  auto fill = [&](int32_t k, int32_t pixel) {
    if (k < 1 || k > num_spots_) return;
    const vcl::TRect r = SpotRect(k);
    // Spots outside the area a pass redraws would put no pixel.
    if (within && (r.right <= within->left || r.left >= within->right || r.bottom <= within->top ||
                   r.top >= within->bottom))
      return;
    TMMDIBCanvas::DIB_SetColor(pixel);
    TMMDIBCanvas::DIB_FillRectDotted(r, dotted);
  };
  // Spots without space between them and of one colour are one rectangle.
  const bool touching = spot_space_ == 0 && !dotted;
  const bool symmetric = !unlit && direction_ == dirSymetric;
  if (!symmetric && touching) {
    // Runs of spots in one zone merge into one rectangle from the first spot to the last. With
    // zones 10 and 17 and 20 spots lit, that is three fills instead of 20.
    for (int32_t k = 1, last = std::min(n, num_spots_); k <= last; ++k) {
      const int32_t pixel = color(k);
      const int32_t first = k;
      while (k < last && color(k + 1) == pixel) ++k;
      vcl::TRect box = SpotRect(first);
      const vcl::TRect end = SpotRect(k);
      box = vcl::Rect(std::min(box.left, end.left), std::min(box.top, end.top),
                      std::max(box.right, end.right), std::max(box.bottom, end.bottom));
      TMMDIBCanvas::DIB_SetColor(pixel);
      TMMDIBCanvas::DIB_FillRect(box);
    }
  } else if (!symmetric) {
    for (int32_t k = 1; k <= n; ++k) fill(k, color(k));
  } else {
    // A block of five spots around the level, in the level's colour.
    n = std::clamp(n, 1, num_spots_);
    for (int32_t k = n - 2; k <= n + 2; ++k) fill(k, color(n));
  }
  // Peaks are drawn only above the lit spots: num_peaks_ spots downward from the peak, each in its
  // own zone colour.
  if (unlit || num_peaks_ <= 0 || peak <= n) return;
  // On a symmetric bar the peak starts at the top spot of the block, two above its centre.
  const int32_t first = symmetric ? peak + 2 : peak;
  for (int32_t k = first; k > first - num_peaks_; --k) fill(k, color(k));
}

int32_t TMMCustomLevel::SpotShown(int32_t k, int32_t n, int32_t peak) const {
  // Mirrors DrawSpots for a single spot: 0 for dark, or 1..3 for the zone colour it shows.
  // ChangedSpots compares this between the drawn state and the new one.
  auto zone = [this](int32_t spot) { return 1 + (spot > zone2_ ? 2 : spot > zone1_ ? 1 : 0); };
  if (k < 1 || k > num_spots_ || !Enabled()) return 0;
  const bool symmetric = direction_ == dirSymetric;
  if (symmetric) n = std::clamp(n, 1, num_spots_);
  int32_t shown = 0;
  if (!symmetric && k <= n) shown = zone(k);
  if (symmetric && k >= n - 2 && k <= n + 2) shown = zone(n);
  if (num_peaks_ > 0 && peak > n) {
    const int32_t first = symmetric ? peak + 2 : peak;
    if (k <= first && k > first - num_peaks_) shown = zone(k);
  }
  return shown;
}

vcl::TRect TMMCustomLevel::ChangedSpots() {
  // Collects everything besides the lit count and the peak that affects the pixels. Any difference
  // from the last drawn key means the whole bar is redrawn.
  TBarKey key;
  key.dib = DIBCanvas()->Generation();
  key.template_count = template_count_;
  key.colors = colors_;
  key.back = BackColor();
  key.layout = {bar_width_, bar_height_, num_spots_, spot_width_, spot_space_,
                zone1_,     zone2_,      direction_, num_peaks_,  active_doted_ << 1 | kind_};
  key.enabled = Enabled();
  // A DrawBar handler draws whatever it likes, so while one is set the whole bar is always
  // redrawn.
  key.handlers = static_cast<bool>(OnDrawBar);
  const bool whole = !bar_valid_ || !(key == drawn_key_) || key.handlers;
  vcl::TRect box{};
  if (!whole) {
    for (int32_t k = 1; k <= num_spots_; ++k) {
      // The union of the rectangles of every spot that shows differently: a change from 10 lit to
      // 12 covers spots 11 and 12.
      if (SpotShown(k, lit_spots_, peak_spot_) == SpotShown(k, drawn_lit_, drawn_peak_)) continue;
      const vcl::TRect r = SpotRect(k);
      box = box.left >= box.right ? r
                                  : vcl::Rect(std::min(box.left, r.left), std::min(box.top, r.top),
                                              std::max(box.right, r.right), std::max(box.bottom, r.bottom));
    }
  }
  // The state is recorded before drawing, so the next call compares against what this pass leaves.
  drawn_key_ = key;
  drawn_lit_ = lit_spots_;
  drawn_peak_ = peak_spot_;
  bar_valid_ = true;
  // An empty box means no spot changed, and DrawBar then fills nothing.
  return whole ? vcl::Rect(0, 0, bar_width_, bar_height_) : box;
}

void TMMCustomLevel::RedrawTemplate() {
  // With a DrawBar handler the handler draws the whole bar, so no template is kept. While loading,
  // drawing waits for Loaded.
  if (!template_ || ComponentState().Contains(vcl::csLoading) || OnDrawBar) {
    template_valid_ = false;
    return;
  }
  TDIBDrawingPass pass(*template_);
  template_->DIB_SetTColor(BackColor());
  TMMDIBCanvas::DIB_Clear();
  DrawSpots(*template_, num_spots_, 0, true);
  template_valid_ = true;
  // The count is part of the bar key, so a new template forces a full redraw.
  ++template_count_;
}

void TMMCustomLevel::DrawBar() {
  std::lock_guard lock(DisplayLock());
  peak_timer_.Catch();
  // OnPaint runs before the DIB is drawn, and its presence decides below whether the whole DIB
  // goes to the canvas.
  if (OnPaint) OnPaint(this);
  // Outside the meter's pass: the template opens its own.
  if (!OnDrawBar && !template_valid_) RedrawTemplate();
  TMMDIBCanvas& dib = *DIBCanvas();
  TDIBDrawingPass pass(dib);
  // Only the spots that show otherwise are drawn, as the whole bar would
  // leave them; the DIB holds the rest from the passes before.
  const vcl::TRect area = ChangedSpots();
  const bool whole =
      area.left <= 0 && area.top <= 0 && area.right >= bar_width_ && area.bottom >= bar_height_;
  if (OnDrawBar) {
    OnDrawBar(this, &dib, vcl::Rect(0, 0, bar_width_, bar_height_), lit_spots_, peak_spot_);
  } else if (area.left < area.right && area.top < area.bottom) {
    // Clips DIB drawing to the changed area, so the full-size template copy and the spots touch
    // only that part.
    if (!whole) TMMDIBCanvas::DIB_SetDrawArea(area);
    if (template_valid_) {
      TMMDIBCanvas::DIB_CopyRect(template_->PixelBits(), 0, 0, bar_width_, bar_height_, 0, 0);
    } else {
      dib.DIB_SetTColor(BackColor());
      TMMDIBCanvas::DIB_Clear();
    }
    if (Enabled()) DrawSpots(dib, lit_spots_, peak_spot_, false, whole ? nullptr : &area);
    TMMDIBCanvas::DIB_SetDrawArea(vcl::TRect{});
  }
  dib.AreaChanged(area);
  // The rectangle here is position and size.
  if (Canvas()->HandleAllocated()) {
    const vcl::TRect bar = vcl::Rect(bar_rect_.left, bar_rect_.top, bar_width_, bar_height_);
    // What a paint handler draws on the screen is not the DIB's.
    if (OnPaint)
      dib.DrawToDC(Canvas()->Handle(), bar, 0, 0);
    else
      dib.DrawChangesToDC(ScreenDC(), bar, 0, 0);
  }
}

void TMMCustomLevel::Paint() {
  inherited::Paint();
  // A paint redraws the bar through the same path as the data; ChangedSpots decides how much of
  // the DIB is redrawn.
  DrawBar();
}

void TMMCustomLevel::Dispatch(vcl::TMessage& message) {
  if (message.Msg != plat::WM_PAINT) return inherited::Dispatch(message);
  // Before the canvas lock the paint takes: display lock, then canvas lock.
  std::lock_guard lock(DisplayLock());
  inherited::Dispatch(message);
}

// ---- TMMLevel ----

VCL_IMPLEMENT_CLASS(
    TMMLevel,
    EnumProp("Align", &TMMLevel::Align, &TMMLevel::SetAlign,
             {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"})
        .Default(vcl::alNone),
    ObjProp("Bevel", &TMMLevel::Bevel, &TMMLevel::SetBevel),
    ColorProp("Color", &TMMLevel::Color, &TMMLevel::SetColor)
        .Default(vcl::clBlack)
        .Stored(&TMMLevel::IsColorStored),
    IntProp("DragCursor", &TMMLevel::DragCursor, &TMMLevel::SetDragCursor)
        .Default(vcl::crDrag)
        .Idents(vcl::CursorIdents()),
    BoolProp("ParentColor", &TMMLevel::ParentColor, &TMMLevel::SetParentColor).Default(false),
    BoolProp("ParentShowHint", &TMMLevel::ParentShowHint, &TMMLevel::SetParentShowHint).Default(true),
    RefProp("PopupMenu", &TMMLevel::PopupMenu, &TMMLevel::SetPopupMenu),
    BoolProp("ShowHint", &TMMLevel::ShowHint, &TMMLevel::SetShowHint)
        .Default(false)
        .Stored(&TMMLevel::IsShowHintStored),
    BoolProp("Visible", &TMMLevel::Visible, &TMMLevel::SetVisible).Default(true),
    BoolProp("Enabled", &TMMLevel::Enabled, &TMMLevel::SetEnabled).Default(true),
    EnumProp("Kind", &TMMLevel::Kind, &TMMLevel::SetKind, {"lkHorizontal", "lkVertical"})
        .Default(lkHorizontal),
    IntProp("SpotSpace", &TMMLevel::SpotSpace, &TMMLevel::SetSpotSpace).Default(1),
    IntProp("SpotWidth", &TMMLevel::SpotWidth, &TMMLevel::SetSpotWidth).Default(1),
    ColorProp("Bar1Color", &TMMLevel::Bar1Color, &TMMLevel::SetBar1Color).Default(vcl::clAqua),
    ColorProp("Bar2Color", &TMMLevel::Bar2Color, &TMMLevel::SetBar2Color).Default(vcl::clAqua),
    ColorProp("Bar3Color", &TMMLevel::Bar3Color, &TMMLevel::SetBar3Color).Default(vcl::clRed),
    ColorProp("Inactive1Color", &TMMLevel::Inactive1Color, &TMMLevel::SetInactive1Color).Default(vcl::clTeal),
    ColorProp("Inactive2Color", &TMMLevel::Inactive2Color, &TMMLevel::SetInactive2Color).Default(vcl::clTeal),
    ColorProp("Inactive3Color", &TMMLevel::Inactive3Color, &TMMLevel::SetInactive3Color)
        .Default(vcl::clMaroon),
    BoolProp("InactiveDoted", &TMMLevel::InactiveDoted, &TMMLevel::SetInactiveDoted).Default(false),
    BoolProp("ActiveDoted", &TMMLevel::ActiveDoted, &TMMLevel::SetActiveDoted).Default(false),
    IntProp("Point1", &TMMLevel::Point1, &TMMLevel::SetPoint1).Default(50),
    IntProp("Point2", &TMMLevel::Point2, &TMMLevel::SetPoint2).Default(85),
    EnumProp("Direction", &TMMLevel::Direction, &TMMLevel::SetDirection,
             {"dirNormal", "dirReversed", "dirSymetric"})
        .Default(dirNormal),
    EnumProp("BitLength", &TMMLevel::BitLength, &TMMLevel::SetBitLength, {"b8Bit", "b16Bit"})
        .Default(engine::b8Bit),
    EnumProp("Channel", &TMMLevel::Channel, &TMMLevel::SetChannel, {"chBoth", "chLeft", "chRight"})
        .Default(engine::chBoth),
    EnumProp("Mode", &TMMLevel::Mode, &TMMLevel::SetMode, {"mMono", "mStereo", "mMultiChannel"})
        .Default(engine::mMono),
    IntProp("Gain", &TMMLevel::Gain, &TMMLevel::SetGain).Default(0),
    IntProp("Samples", &TMMLevel::Samples, &TMMLevel::SetSamples).Default(50),
    IntProp("Sensitivy", &TMMLevel::Sensitivy, &TMMLevel::SetSensitivy).Default(-35),
    BoolProp("LogAmp", &TMMLevel::LogAmp, &TMMLevel::SetLogAmp).Default(true),
    IntProp("NumPeaks", &TMMLevel::NumPeaks, &TMMLevel::SetNumPeaks).Default(1),
    IntProp("PeakDelay", &TMMLevel::PeakDelay, &TMMLevel::SetPeakDelay).Default(20),
    IntProp("PeakSpeed", &TMMLevel::PeakSpeed, &TMMLevel::SetPeakSpeed).Default(0),
    EnumProp("DecayMode", &TMMLevel::DecayMode, &TMMLevel::SetDecayMode,
             {"dmNone", "dmStepUp", "dmExponential", "dmUniform"})
        .Default(dmNone),
    IntProp("Decay", &TMMLevel::Decay, &TMMLevel::SetDecay).Default(1),
    IntProp("Value", &TMMLevel::Value, &TMMLevel::SetValue).Default(0),
    IntProp("DCOffsetL", &TMMLevel::DCOffsetL, &TMMLevel::SetDCOffsetL).Default(0),
    IntProp("DCOffsetR", &TMMLevel::DCOffsetR, &TMMLevel::SetDCOffsetR).Default(0),
    EventProp("OnGainOverflow", &TMMLevel::OnGainOverflow),
    EventProp("OnPcmOverflow", &TMMLevel::OnPcmOverflow), EventProp("OnDrawBar", &TMMLevel::OnDrawBar),
    EventProp("OnPaint", &TMMLevel::OnPaint), EventProp("OnIntegral", &TMMLevel::OnIntegral),
    EventProp("OnClick", &TMMLevel::OnClick), EventProp("OnDblClick", &TMMLevel::OnDblClick),
    EventProp("OnMouseDown", &TMMLevel::OnMouseDown), EventProp("OnMouseMove", &TMMLevel::OnMouseMove),
    EventProp("OnMouseUp", &TMMLevel::OnMouseUp), EventProp("OnDragDrop", &TMMLevel::OnDragDrop),
    EventProp("OnDragOver", &TMMLevel::OnDragOver), EventProp("OnEndDrag", &TMMLevel::OnEndDrag),
    EventProp("OnStartDrag", &TMMLevel::OnStartDrag))

}  // namespace displays
