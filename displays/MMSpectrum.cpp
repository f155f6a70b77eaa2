/*
 * The spectrum display, drawn as bars, dots, lines, peaks or a scroll. Each refresh reads a block
 * of PCM frames, filters and windows them, runs a real FFT and turns the bin powers into display
 * values, either as log units or as magnitudes passed through an optional decay. BuildFreqMap
 * assigns every image column a first bin and an end bin, and BuildAmpTables derives from that map
 * the per-column factors or per-bin log offsets. ComputeHeights groups columns into runs and turns
 * the values into column records that the peak timer later lowers. Changed rebuilds in a fixed
 * order: sizes, spots, byte count, map (which builds the tables), reset. Every step reading or
 * writing this state holds the display lock.
 */
#include "displays/MMSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <utility>

#include "engine/MMObj.h"
#include "engine/MMPCMSup.h"
#include "engine/MMUtils.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/UserFiles.h"
#include "platform/user/Cursor.h"
#include "platform/user/MessageBox.h"
#include "platform/user/Messages.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/TypInfo.h"

namespace displays {

using engine::TMMBits;
using engine::TMMChannel;
using engine::TMMMode;
using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// Log units per natural-log unit of power: 8192 per octave of power.
const float kLogUnits = static_cast<float>(8192 / std::numbers::ln2);
// Log units per dB.
const double kUnitsPerDb = 819.2 * std::numbers::ln10 / std::numbers::ln2;
// The log axis spans 60 dB, its top at full scale.
constexpr int32_t kLogTop = 6;
// The log axis spans (kLogTop - kLogBottom) * 10 = 60 dB; BuildAmpTables uses that span to derive
// the pixels per log unit.
constexpr int32_t kLogBottom = 0;

// Out-of-range doubles clamp instead of converting with undefined behaviour: 3e9 gives 2147483647,
// -3e9 gives the minimum, and NaN gives 0.
int32_t SaturateToInt(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(value, lo, hi));
}

// The 64-bit counterpart clamps to the int32 range. It takes products such as v * amp factor that
// can pass 2^31.
int32_t SaturateToInt(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Returns the largest power of two not above value and sets order to its exponent. For example,
// 100 gives 64 with order 6, and 1 or less gives 1 with order 0.
int32_t PowerOfTwoBelow(int32_t value, int32_t& order) {
  order = 0;
  while ((value >> 1) > 0) {
    value >>= 1;
    ++order;
  }
  return 1 << order;
}

// memcpy reads a native-order 16-bit sample from any address, aligned or not.
int16_t Sample16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

// ---- construction ----

TMMSpectrum::TMMSpectrum(vcl::TComponent* owner)
    : TMMDIBGraphicControl(owner),
      template_(std::make_unique<TMMDIBCanvas>(this)),
      window_table_(kMaxFFTLength),
      frame_(kMaxFFTLength),
      fft_out_(kMaxFFTLength),
      values_(kMaxBins),
      decay_state_(kMaxBins),
      uniform_sum_(kMaxBins),
      log_offsets_(kMaxBins),
      history_(static_cast<size_t>(kHistoryLength) * kMaxBins),
      peak_timer_(
          DisplayLock(), [this] { return Enabled() && num_peaks_ > 0; },
          [this](int32_t ticks) { PeakTimerTick(ticks); }) {
  // An FFT object exists from the start. SetFFTLength below frees it and creates one of the new
  // order whenever the length changes.
  fft_ = engine::CreateFFT(8);
  SetColor(vcl::clBlack);
  SetCursor(-3);
  // SetBounds calls Changed because template_ already exists. That lays out the buffers and map at
  // the published default size of 194 x 89.
  SetBounds(0, 0, 194, 89);
  SetFFTLength(128);
  // In design mode the timer is not added. ChangeDesignMode adds it once the control leaves design
  // mode.
  if (!DesignMode()) peak_timer_.Add();
}

// The timer is removed before anything else is freed, so a tick cannot read the records while they
// are being torn down.
TMMSpectrum::~TMMSpectrum() {
  // First of all, so no tick runs into a spectrum that is going.
  peak_timer_.Remove();
  // If a read-out is still active, the cursor confinement is released.
  if (readout_active_) plat::ClipCursor(nullptr);
  engine::FreeFFT(fft_);
  template_.reset();
}

// Reading counts as loading too. While it holds, BuildAmpTables, BuildFreqMap and RequestReset do
// nothing, and Loaded builds them once at the end.
bool TMMSpectrum::Loading() const {
  return ComponentState().Contains(vcl::csLoading) || ComponentState().Contains(vcl::csReading);
}

// ---- peak timer ----

void TMMSpectrum::PeakTimerTick(int32_t ticks) {
  // With no peaks shown, or while a read-out is active, ticks are dropped, so held peaks stay
  // frozen.
  if (num_peaks_ < 1 || readout_active_) return;
  // ticks can be more than one, so missed ticks are run in a row.
  for (; ticks > 0; --ticks) {
    // The walk stops at the terminator record (First == -1) that ComputeHeights writes, or after
    // width_ records.
    for (size_t i = 0; i < records_.size() && static_cast<int32_t>(i) < width_ && records_[i].First != -1;
         ++i) {
      TColumnRecord& r = records_[i];
      // A peak only moves when its counter runs down to zero. For example, HoldPeak with PeakDelay
      // 20 sets 41, so the 41st tick acts. With PeakSpeed 0 the peak then vanishes. With PeaksFall
      // it drops one level every PeakSpeed ticks. Otherwise the counter stays at zero and the peak
      // is held until a new HoldPeak or ClearPeaks.
      if (r.Peak <= 0 || --r.Counter > 0) continue;
      if (peak_speed_ == 0) {
        r.Peak = 0;
        r.Counter = 0;
      } else if (peaks_fall_) {
        --r.Peak;
        r.Counter = peak_speed_;
      } else {
        r.Counter = 0;
      }
    }
  }
}

// Reset runs under the lock, so values shown in design mode (random, or from OnNeedData) are
// replaced when the mode changes.
void TMMSpectrum::ChangeDesignMode(bool value) {
  inherited::ChangeDesignMode(value);
  if (!DesignMode()) peak_timer_.Add();
  Lock lock(DisplayLock());
  Reset();
}

// ---- display protocol ----

void TMMSpectrum::SetWaveFormat(const plat::WAVEFORMATEX* format) {
  const TMMFrameLayout layout = AcceptFrameLayout<EMMSpectrumError>(format);
  // Each setter takes the lock itself. SetMode also sets channels_ from the mode, and that is why
  // the count is overwritten below.
  SetSampleRate(layout.sample_rate);
  SetBitLength(layout.bits);
  SetMode(layout.Mode());
  // Four channels are one mode with three; the frames are as wide as the
  // format says, and a refresh takes whole ones.
  Lock lock(DisplayLock());
  // The real channel count from the format replaces the one SetMode derived. A four-channel format
  // therefore keeps four-sample frames and is not read as three.
  channels_ = layout.channels;
  UpdateBytesPerRefresh();
}

void TMMSpectrum::UpdateBytesPerRefresh() {
  // bit_length_ + 1 is the bytes per sample (b8Bit 0, b16Bit 1). For example, 16-bit stereo with
  // FFTLength 128 needs 2 * 2 * 128 = 512 bytes per refresh.
  bytes_per_refresh_ = (bit_length_ + 1) * channels_ * fft_length_;
}

void TMMSpectrum::RefreshPCMData(const void* data) {
  Lock lock(DisplayLock());
  // Nothing is analysed while disabled, hidden or during a read-out, so the shown picture and
  // values stay as they were.
  if (!data || !Enabled() || !Visible() || readout_active_) return;
  ReadFrame(data);
  // The transform runs in place on the float frame. Dividing by n / 2 below brings its outputs
  // back into the int16 range of fft_out_, which holds re and im of bin k at 2k and 2k + 1.
  engine::RealFFT(fft_, frame_.data(), 1);
  const int32_t n = fft_length_;
  const float half = static_cast<float>(n / 2);
  for (int32_t i = 0; i < n; ++i) {
    // Saturated rather than wrapped: a loud tilted tone must not fold over.
    const float v = std::trunc(frame_[static_cast<size_t>(i)] / half);
    fft_out_[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(v, -32767.0f, 32767.0f));
  }
  ComputeDisplayValues();
  // The frame interval only throttles drawing; the values are computed on every refresh. For
  // example, with 40 ms a refresh 10 ms after the last draw is not drawn, and it marks the picture
  // as changed for PictureChanges.
  if (frame_interval_ms_ > 0) {
    const int64_t now = engine::GetTimeMicroseconds();
    if (refresh_drawn_ && now - refresh_drawn_us_ < int64_t{frame_interval_ms_} * 1000) {
      changed_since_asked_ = true;
      return;
    }
    // After SetFrameInterval clears refresh_drawn_, the next refresh always draws and starts the
    // interval again.
    refresh_drawn_ = true;
    refresh_drawn_us_ = now;
  }
  DrawRefresh();
}

// std::exchange clears the flag on each call, so a second call right after returns false unless a
// read-out is active. An active read-out always counts as a change.
bool TMMSpectrum::PictureChanges() const {
  Lock lock(DisplayLock());
  // Disabled, it shows values that others set and draw (DrawValues): its
  // picture changed when one of those draws showed something new.
  return std::exchange(changed_since_asked_, false) || readout_active_;
}

void TMMSpectrum::SetFrameInterval(int32_t ms) {
  Lock lock(DisplayLock());
  // Negative intervals become 0, which turns off the throttle. Clearing refresh_drawn_ makes the
  // next refresh draw.
  frame_interval_ms_ = std::max(ms, 0);
  refresh_drawn_ = false;
}

void TMMSpectrum::ReadFrame(const void* data) {
  const auto* p = static_cast<const uint8_t*>(data);
  const int32_t n = fft_length_;
  const bool wide = bit_length_ == engine::b16Bit;
  // Of more channels than two, the first two are analysed.
  const bool stereo = channels_ > 1;
  const int32_t sample_bytes = wide ? 2 : 1;
  const int32_t frame_bytes = sample_bytes * channels_;
  auto raw = [&](int32_t i, int32_t ch) -> int32_t {
    const uint8_t* at = p + i * frame_bytes + ch * sample_bytes;
    // 8-bit samples are read unsigned (0..255) and 16-bit samples signed.
    return wide ? Sample16(at) : *at;
  };
  // The value that counts as clipping. For 16-bit it is only the positive limit.
  const int32_t full = wide ? 32767 : 255;
  // The channel index is used only for frames with two or more channels: 1 for the right channel,
  // and 0 for the left or for both.
  const int32_t ch = channel_ == engine::chRight ? 1 : 0;
  // Before the first sample the tilt sees the first value read at offset 0
  // of the frame's channel.
  const int32_t first = raw(0, stereo ? ch : 0);
  int32_t s1 = first;
  int32_t s2 = first;
  // Gain values run sgNone..sg12db as 0..4, so steps is 0, 0, 1, 1, 2. The odd (3 dB) gains add no
  // filtering here; BuildAmpTables and GetPeak apply their tilt.
  const int32_t steps = gain_ / 2;
  // After windowing, 8-bit values are divided by 128 and 16-bit ones by 32768. An 8-bit swing of
  // ±128 and a 16-bit swing of ±32768 then give the same result.
  const int32_t divisor = wide ? 32768 : 128;
  for (int32_t i = 0; i < n; ++i) {
    int32_t s;
    bool overflow;
    if (!stereo) {
      s = raw(i, 0);
      overflow = s == full;
    } else if (channel_ == engine::chBoth) {
      // Both channels are averaged. In 16-bit the threshold 32766 also counts a mix of two
      // near-full samples as clipping.
      s = wide ? (raw(i, 0) + raw(i, 1)) / 2 : (raw(i, 0) + raw(i, 1)) >> 1;
      overflow = wide ? s >= 32766 : s == 255;
    } else {
      s = raw(i, ch);
      overflow = s == full;
    }
    // The event fires once for every clipping sample, so a loud block can raise it many times in
    // one refresh.
    if (overflow) PcmOverflow();
    int32_t v;
    // Without filtering, 8-bit samples are centred by subtracting 128. The difference filters need
    // no centring because the offset cancels. For example, samples 130, 132, 135 give first
    // differences 2 and 3 and a second difference of 1.
    if (steps == 0)
      v = wide ? s : s - 128;
    else if (steps == 1)
      v = s - s1;
    else
      v = s - 2 * s1 + s2;
    s2 = s1;
    s1 = s;
    // The product is taken in 64 bits so a full-scale sample times a window entry cannot overflow.
    // The division truncates toward zero.
    const int64_t w = static_cast<int64_t>(v) * window_table_[static_cast<size_t>(i)] / divisor;
    frame_[static_cast<size_t>(i)] = static_cast<float>(w);
  }
}

void TMMSpectrum::ComputeDisplayValues() {
  const int32_t bins = fft_length_ / 2;
  auto power = [&](int32_t k) {
    const int64_t re = fft_out_[static_cast<size_t>(2 * k)];
    const int64_t im = fft_out_[static_cast<size_t>(2 * k + 1)];
    return re * re + im * im;
  };
  // Without decay, the log scale stores each bin's power as log units minus its per-bin offset,
  // floored at 0. A doubling of power adds kLogUnits * ln 2 = 8192 units. A zero-power bin stays
  // at 0.
  if (decay_mode_ == dmNone && log_amp_) {
    for (int32_t k = 0; k < bins; ++k) {
      const int64_t p = power(k);
      int32_t v = 0;
      if (p > 0)
        v = std::max(SaturateToInt(std::trunc(kLogUnits * std::log(static_cast<double>(p)) -
                                              log_offsets_[static_cast<size_t>(k)])),
                     0);
      values_[static_cast<size_t>(k)] = v;
    }
    return;
  }
  // The ring slot advances before it is written, and ring_count_ grows up to uniform_length_.
  // Early uniform averages therefore divide only by the refreshes seen so far.
  if (++ring_index_ >= uniform_length_) ring_index_ = 0;
  ring_count_ = std::min(ring_count_ + 1, uniform_length_);
  int32_t* history = history_.data() + static_cast<size_t>(ring_index_) * kMaxBins;
  for (int32_t k = 0; k < bins; ++k) {
    const auto idx = static_cast<size_t>(k);
    // The magnitude is stored times 16 (four fraction bits). GetPeak and the decayed log path in
    // ComputeHeights divide the 16 out again.
    const int32_t m = static_cast<int32_t>(std::sqrt(static_cast<double>(power(k))) * 16);
    float& state = decay_state_[idx];
    switch (decay_mode_) {
      case dmStepUp:
        // Step-up decays the held value on every refresh and jumps straight to any louder
        // magnitude.
        state *= decay_factor_;
        if (static_cast<float>(m) >= state) {
          state = static_cast<float>(m);
          values_[idx] = m;
        } else {
          values_[idx] = static_cast<int32_t>(state);
        }
        break;
      case dmExponential:
        // Exponential blends old and new values. For example, with factor 0.5, state 100 and a
        // silent bin, the state becomes 50 and then 25.
        state = state * decay_factor_ + (1 - decay_factor_) * static_cast<float>(m);
        values_[idx] = static_cast<int32_t>(std::floor(state));
        break;
      case dmUniform:
        // Uniform keeps a running sum per bin. It adds the new magnitude and subtracts the one
        // stored in this ring slot uniform_length_ refreshes ago, so the value is the mean of the
        // last ring_count_ magnitudes.
        uniform_sum_[idx] += m - history[idx];
        history[idx] = m;
        values_[idx] = uniform_sum_[idx] / ring_count_;
        break;
      default:
        values_[idx] = m;
        break;
    }
  }
}

// Clears every decay state and the whole ring, so the next refresh starts averaging from nothing.
void TMMSpectrum::ClearHistory() {
  ring_index_ = 0;
  ring_count_ = 0;
  std::fill(decay_state_.begin(), decay_state_.end(), 0.0f);
  std::fill(uniform_sum_.begin(), uniform_sum_.end(), 0);
  std::fill(history_.begin(), history_.end(), 0);
}

void TMMSpectrum::ResetData() {
  // The read-out ends before the lock is taken; Invalidate runs after the lock is released.
  EndReadout();
  {
    Lock lock(DisplayLock());
    Reset();
  }
  Invalidate();
}

void TMMSpectrum::GainOverflow() {
  if (OnGainOverflow) OnGainOverflow(this);
}

void TMMSpectrum::PcmOverflow() {
  if (OnPcmOverflow) OnPcmOverflow(this);
}

// ---- amplitude tables and frequency map ----

void TMMSpectrum::BuildAmpTables() {
  // While loading nothing is built; Loaded (through BuildFreqMap) builds the tables once.
  if (Loading()) return;
  // The heights kept with the bars were reckoned with the old tables.
  runs_valid_ = false;
  // steps is the difference-filter count from the gain, and three_db marks the odd gains with a 3
  // dB per octave tilt.
  const int32_t steps = gain_ / 2;
  const bool three_db = gain_ % 2 == 1;
  const double sr = sample_rate_;
  const double ref = ref_freq_;
  const int32_t n = fft_length_;
  const double span = (kLogTop - kLogBottom) * 10;
  if (log_amp_) {
    // The pixels per log unit spread 60 dB over the image height. For example, a 100-row image
    // gives 100 / (60 * 2721.3) ≈ 6.12e-4.
    pixels_per_unit_ = static_cast<float>(height_ / (span * kUnitsPerDb));
    int32_t shift = 0;
    while (static_cast<double>(pixels_per_unit_) * std::ldexp(1.0, shift) < 4096) ++shift;
    amp_shift_ = shift;
    const int32_t factor = static_cast<int32_t>(
        std::floor(static_cast<double>(pixels_per_unit_) * std::ldexp(1.0, shift) + 0.5));
    std::fill(amp_factors_.begin(), amp_factors_.end(), factor);
    // The full-scale level of 32768 minus 60 dB puts the bottom of the axis 60 dB below full
    // scale.
    double base = 20 * std::log10(32768.0) - 10 * kLogTop;
    // Each difference step gains 20 log10(sr / (2π ref)) dB at the reference frequency, and that
    // gain is taken out so the reference reads as if unfiltered. For example, at 11025 Hz with ref
    // 1000 this is about 4.88 dB per step.
    base -= steps * 20 * std::log10(sr / (2 * std::numbers::pi * ref));
    for (int32_t k = 0; k < kMaxBins; ++k) {
      double offset = base * kUnitsPerDb + 0.5;
      // The 3 dB gains lower a bin's offset by 10 log10(f / ref), with f the bin's upper edge. A
      // bin one octave above ref is raised by about 3.01 dB, which is 8192 log units.
      if (three_db) offset -= 10 * std::log10(((k + 1) * sr / n) / ref) * kUnitsPerDb;
      log_offsets_[static_cast<size_t>(k)] = SaturateToInt(std::floor(offset));
    }
    return;
  }
  // The linear factor maps a magnitude of 32768 * sqrt(ref) * vertical factor to the full height.
  // The starting shift of 4 takes out the ×16 that ComputeDisplayValues put into the values.
  double f = height_ / (static_cast<double>(vertical_factor_) * 32768 * std::sqrt(ref));
  int32_t shift = 4;
  // Multiplying by the inverse of the filter gain at ref makes a tone at the reference frequency
  // reach the same height as without filtering.
  if (steps == 1) f *= sr / (2 * std::numbers::pi * ref);
  if (steps == 2) f *= sr * sr / (4 * std::numbers::pi * std::numbers::pi * ref * ref);
  // Without tilt the sqrt(ref) cancels out. Doubling f while raising the shift keeps f / 2^shift
  // the same and gains precision until f reaches 4096.
  if (!three_db) {
    f *= std::sqrt(ref);
    while (f < 4096) {
      f *= 2;
      ++shift;
    }
  } else {
    // With tilt each column's factor also grows with sqrt of its frequency. The loop therefore
    // scales by the largest one, at sr / 2.
    while (std::sqrt(sr / 2) * f < 4096) {
      f *= 2;
      ++shift;
    }
  }
  amp_shift_ = shift;
  for (int32_t i = 0; i < width_; ++i) {
    const int32_t first = first_bins_[static_cast<size_t>(i)];
    int32_t factor = 0;
    if (first != -1)
      factor = three_db ? SaturateToInt(std::nearbyint(std::sqrt((first + 1) * sr / n) * f + 0.5))
                        : SaturateToInt(std::floor(f + 0.5));
    amp_factors_[static_cast<size_t>(i)] = factor;
  }
}

void TMMSpectrum::BuildFreqMap() {
  if (Loading()) return;
  const int32_t n = fft_length_;
  const int32_t bins = n / 2;
  const double sr = sample_rate_;
  // FrequencyScale is kept within 1..16 before any division by it.
  frequency_scale_ = std::clamp(frequency_scale_, 1.0f, 16.0f);
  const double fs = frequency_scale_;
  if (log_freq_) {
    // On a log axis the start lies between one bin width (sr / n) and the value that still leaves
    // bins^(1 / fs) of range above it. For example, at 11025 Hz, n = 128 and fs = 1, both limits
    // are 86.1 Hz, and with fs = 2 the upper one is about 689 Hz.
    const double hi = (sr / 2) / std::pow(bins, 1 / fs);
    start_freq_ = static_cast<float>(std::max(sr / n, std::min<double>(start_freq_, hi)));
  } else {
    // On a linear axis the shown span sr / (2 fs) must fit under Nyquist. For example, at 11025 Hz
    // with fs = 2 the start is limited to 2756.25 Hz.
    start_freq_ = std::max(start_freq_, 0.0f);
    if (start_freq_ + sr / (2 * fs) > sr / 2) start_freq_ = static_cast<float>(sr / 2 - sr / (2 * fs));
  }
  runs_valid_ = false;
  std::fill(first_bins_.begin(), first_bins_.end(), -1);
  std::fill(end_bins_.begin(), end_bins_.end(), 0);
  if (OnGetXScale) {
    OnGetXScale(this, first_bins_.data(), end_bins_.data());
    // The handler may write anything; the heights index the bins with them.
    for (int32_t i = 0; i < width_; ++i) {
      int32_t& first = first_bins_[static_cast<size_t>(i)];
      int32_t& end = end_bins_[static_cast<size_t>(i)];
      first = std::clamp(first, -1, bins - 1);
      end = std::clamp(end, 0, bins);
      if (first == -1) end = 0;
    }
  } else {
    const double start = start_freq_;
    const double w = width_;
    // The loop runs to width_ inclusive because each boundary i is the first bin of column i and
    // the end bin of column i - 1. For example, with n = 128, width 64, fs 1 and start 0, column i
    // starts at bin i and ends at i + 1.
    for (int32_t i = 0; i <= width_; ++i) {
      double b;
      if (log_freq_)
        b = std::floor(std::pow((n + 1) / 2.0, (i - 0.45) / (w * fs)) * n * start / sr + 0.51) - 1;
      else
        b = std::floor(i * static_cast<double>(n) / (2 * w * fs) + start * n / sr + 0.01);
      // Boundaries beyond the last bin clamp to bins - 1, so columns near the top of a narrow
      // scale share the last bin.
      const int32_t bin = std::clamp(SaturateToInt(b), 0, bins - 1);
      if (i < width_) first_bins_[static_cast<size_t>(i)] = bin;
      if (i > 0) end_bins_[static_cast<size_t>(i - 1)] = bin;
    }
    // A range of one bin (end at most first + 1) is marked by end 0. That holds for every column
    // in the example above.
    for (int32_t i = 0; i < width_; ++i)
      if (end_bins_[static_cast<size_t>(i)] <= first_bins_[static_cast<size_t>(i)] + 1)
        end_bins_[static_cast<size_t>(i)] = 0;
  }
  // Walking from the right compares each column with a neighbour that is still unchanged, so only
  // the leftmost column of equal first bins keeps its bin. For example, 3, 3, 3, 4 becomes 3, -1,
  // -1, 4. Handler maps pass through this step too.
  for (int32_t i = width_ - 1; i >= 1; --i) {
    if (first_bins_[static_cast<size_t>(i)] == first_bins_[static_cast<size_t>(i - 1)]) {
      first_bins_[static_cast<size_t>(i)] = -1;
      end_bins_[static_cast<size_t>(i)] = 0;
    }
  }
  // The tables come after the map, because the tilted linear factors are taken from each column's
  // first bin.
  BuildAmpTables();
  RedrawTemplate();
  // In design mode the whole control repaints; at run time only the frequency scale, if shown, is
  // drawn at once.
  if (DesignMode())
    Invalidate();
  else if (draw_freq_scale_)
    DrawNow([this](void*) { PaintFreqScale(); }, nullptr);
}

// ---- heights and peaks ----

void TMMSpectrum::BuildColumnRuns() {
  // A run is a column with a bin plus the -1 columns after it; next is the first column of the
  // following run, or width_. Rebuilding the runs also drops their cached log heights.
  runs_.clear();
  for (int32_t i = 0; i < width_; ++i) {
    const int32_t first = first_bins_[static_cast<size_t>(i)];
    if (first == -1) continue;
    int32_t next = i + 1;
    while (next < width_ && first_bins_[static_cast<size_t>(next)] == -1) ++next;
    const int32_t end_bin = end_bins_[static_cast<size_t>(i)];
    TColumnRun run;
    run.first = i;
    run.next = next;
    run.first_bin = first;
    // last_bin is exclusive, so an end of 0 becomes first + 1 and the run reads a single bin.
    run.last_bin = end_bin == 0 ? first + 1 : end_bin;
    runs_.push_back(run);
  }
  runs_valid_ = true;
}

void TMMSpectrum::ComputeHeights() {
  highest_height_ = 0;
  highest_bin_ = 0;
  if (!runs_valid_) BuildColumnRuns();
  // With decay the values are linear magnitudes ×16 but the axis is logarithmic, so the logarithm
  // is taken here per run rather than per bin.
  const bool decayed_log = decay_mode_ != dmNone && log_amp_;
  size_t r = 0;
  for (TColumnRun& run : runs_) {
    const int32_t first = run.first_bin;
    const int32_t last_bin = run.last_bin;
    int64_t height = 0;
    if (decayed_log) {
      // Loaded or averaged values may be anything: 64 bits and a clamp.
      int64_t v = static_cast<int64_t>(values_[static_cast<size_t>(first)] * 2.1);
      int32_t peak_bin = first;
      for (int32_t b = first; b < last_bin; ++b)
        if (values_[static_cast<size_t>(b)] > v) {
          v = values_[static_cast<size_t>(b)];
          peak_bin = b;
        }
      if (v > 0) {
        // A steady bar keeps its height without another logarithm.
        if (v != run.log_value || peak_bin != run.log_bin) {
          // log(v / 16) * 2 is the natural log of the power, in the same units as the undecayed
          // log values. For example, doubling the magnitude adds 16384 units, which is 6.02 dB.
          const double h =
              (std::log(v / 16.0) * 2 * kLogUnits - log_offsets_[static_cast<size_t>(peak_bin)]) *
              pixels_per_unit_;
          run.log_value = v;
          run.log_bin = peak_bin;
          run.log_height = SaturateToInt(std::trunc(h));
        }
        height = run.log_height;
      }
    } else {
      // The run shows the largest value among its bins. In the 100-row log example, 163278 units
      // (60 dB) times 5134 >> 23 gives a height of about 99.9 rows.
      int64_t v = values_[static_cast<size_t>(first)];
      for (int32_t b = first + 1; b < last_bin; ++b)
        v = std::max<int64_t>(v, values_[static_cast<size_t>(b)]);
      // A 64-bit product: the loudest bins pass 2^31 with a 32-bit one.
      if (v > 0) height = (v * amp_factors_[static_cast<size_t>(run.first)]) >> amp_shift_;
    }
    // Records are packed from index 0, one per run. records_ has width_ + 1 entries, so the
    // terminator always fits.
    TColumnRecord& rec = records_[r++];
    rec.First = run.first;
    rec.End = run.next;
    rec.Height = std::max(SaturateToInt(height), 0);
    // A strict greater-than keeps the leftmost run when two are equally high.
    if (rec.Height > highest_height_) {
      highest_height_ = rec.Height;
      highest_bin_ = first;
      highest_column_ = run.first;
    }
    // The event fires for every run that reaches the top, so it can fire several times in one
    // pass.
    if (rec.Height >= height_) GainOverflow();
  }
  records_[r].First = -1;
}

// A peak is only raised, never lowered here, and a level of 0 holds nothing. The counter 2 * delay
// + 1 is counted down in timer ticks.
void TMMSpectrum::HoldPeak(TColumnRecord& record, int32_t level) const {
  if (level >= record.Peak && level >= 1) {
    record.Peak = level;
    record.Counter = peak_delay_ * 2 + 1;
  }
}

void TMMSpectrum::ClearPeaks() {
  for (TColumnRecord& r : records_) {
    r.Peak = 0;
    r.Counter = 0;
  }
}

// The amplitude of the highest run's bin relative to full scale comes from the decayed value / 16
// with decay, or from the raw FFT bin otherwise.
void TMMSpectrum::GetPeak(TMMSpectrumPeak& peak) {
  Lock lock(DisplayLock());
  const int32_t b = highest_bin_;
  const int32_t n = fft_length_;
  const double sr = sample_rate_;
  double amp;
  if (decay_mode_ != dmNone) {
    amp = values_[static_cast<size_t>(b)] / 16.0;
  } else {
    const double re = fft_out_[static_cast<size_t>(2 * b)];
    const double im = fft_out_[static_cast<size_t>(2 * b + 1)];
    amp = std::sqrt(re * re + im * im);
  }
  amp /= 32768;
  // The tilt and the difference-filter gain are divided out in the same way as in BuildAmpTables,
  // so the level refers to the reference frequency.
  if (gain_ % 2 == 1) amp *= std::sqrt(((b + 1) * sr / n) / ref_freq_);
  for (int32_t s = 0; s < gain_ / 2; ++s) amp *= sr / (2 * std::numbers::pi * ref_freq_);
  // Silence, or a peak below one row, reports frequency 0 and level -100 dB.
  if (amp == 0 || highest_height_ < 1) {
    peak_.Frequency = 0;
    peak_.Amplitude = 0;
    peak_.Level = -100;
  } else {
    peak_.Amplitude = static_cast<float>(amp);
    peak_.Level = static_cast<float>(20 * std::log10(amp));
    // A linear axis reports the bin centre; a log axis reports the bin start, with bins 0 and 1
    // moved up a quarter bin. For example, at 11025 Hz, n = 128 and bin 10, these give 904.4 Hz
    // and 861.3 Hz.
    if (!log_freq_)
      peak_.Frequency = static_cast<float>((b + 0.5) * sr / n);
    else
      peak_.Frequency = static_cast<float>((b < 2 ? b + 0.25 : b) * sr / n);
  }
  peak_.Height = highest_height_;
  peak_.Bin = b;
  peak_.Column = highest_column_;
  peak = peak_;
}

// ---- reset ----

void TMMSpectrum::RequestReset() {
  // Requests wait while loading and do not nest for this spectrum; another
  // spectrum's reset running elsewhere does not matter.
  if (Loading() || resetting_) return;
  // The flag is cleared on both paths, so a Reset that throws does not block later requests.
  resetting_ = true;
  try {
    Reset();
  } catch (...) {
    resetting_ = false;
    throw;
  }
  resetting_ = false;
}

void TMMSpectrum::Reset() {
  std::fill(values_.begin(), values_.end(), 0);
  std::fill(fft_out_.begin(), fft_out_.end(), 0);
  // Records keep First and End, which belong to the layout, and every other field is zeroed, so
  // heights and held peaks start again.
  for (TColumnRecord& r : records_) r = TColumnRecord{r.First, r.End, 0, 0, 0};
  highest_height_ = 0;
  highest_bin_ = 0;
  highest_column_ = 0;
  peak_ = TMMSpectrumPeak{};
  peak_label_.clear();
  ClearHistory();
  peak_timer_.ClearMissed();
  // A disabled spectrum keeps all values at zero and asks no handler for data.
  if (!Enabled()) return;
  if (OnNeedData) {
    OnNeedData(this);
  } else if (DesignMode()) {
    // Seeding with the FFT length gives the same design-time picture each time for a given length;
    // the values run 0..32766.
    std::minstd_rand random(static_cast<uint32_t>(fft_length_));
    for (int32_t& v : values_) v = static_cast<int32_t>(random() % 32767);
  }
}

// ---- layout ----

void TMMSpectrum::ApplyMinimumSize() {
  int w = Width();
  int h = Height();
  const int be = BevelExtent();
  // The minimum is 69 pixels wide with the amplitude scale and 45 high with the frequency scale
  // (else 5), plus the bevel on both sides. A control that is already large enough is laid out
  // again anyway.
  const int min_w = 2 * be + (draw_amp_scale_ ? 69 : 5);
  const int min_h = 2 * be + (draw_freq_scale_ ? 45 : 5);
  if (w < min_w || h < min_h)
    SetBounds(Left(), Top(), std::max(w, min_w), std::max(h, min_h));
  else
    Changed();
}

void TMMSpectrum::SetBounds(int left, int top, int width, int height) {
  const int be = BevelExtent();
  // Any size set from outside is raised to the same minimum.
  width = std::max(width, 2 * be + (draw_amp_scale_ ? 69 : 5));
  height = std::max(height, 2 * be + (draw_freq_scale_ ? 45 : 5));
  {
    Lock lock(DisplayLock());
    inherited::SetBounds(left, top, width, height);
  }
  // The base constructor sizes the control before the buffers exist.
  if (template_) Changed();
}

void TMMSpectrum::Changed() {
  if (!template_) return;
  // The ticks read the column records: those due are run on the old ones.
  peak_timer_.Hold();
  try {
    Lock lock(DisplayLock());
    vcl::TRect r = vcl::Rect(0, 0, Width(), Height());
    if (draw_amp_scale_) {
      // The amplitude scale takes kAmpScaleWidth on both the left and the right.
      r.left += kAmpScaleWidth;
      r.right -= kAmpScaleWidth;
    }
    if (draw_freq_scale_) r.bottom -= kFreqScaleHeight;
    const int be = BevelExtent();
    r = vcl::Rect(r.left + be, r.top + be, r.right - be, r.bottom - be);
    draw_rect_ = r;
    // The image is never smaller than 4 x 4, even when bevel and scales leave less room.
    width_ = std::max<int32_t>(r.right - r.left, 4);
    height_ = std::max<int32_t>(r.bottom - r.top, 4);
    // The map arrays carry 10 spare entries beyond width_; the loops only use the first width_.
    first_bins_.assign(static_cast<size_t>(width_) + 10, -1);
    end_bins_.assign(static_cast<size_t>(width_) + 10, 0);
    amp_factors_.assign(static_cast<size_t>(width_), 0);
    runs_.reserve(static_cast<size_t>(width_));
    runs_valid_ = false;
    records_.assign(static_cast<size_t>(width_) + 1, TColumnRecord{});
    levels_.assign(static_cast<size_t>(width_) + 1, TColumnLevels{});
    drawn_levels_.assign(static_cast<size_t>(width_) + 1, TColumnLevels{});
    picture_valid_ = false;
    DIBCanvas()->SetBounds(0, 0, width_, height_);
    template_->SetBounds(0, 0, width_, height_);
    // The order matters: spots, then byte count, then the map (which also builds the tables), then
    // the reset that clears values taken with the old layout.
    CalcSpots();
    UpdateBytesPerRefresh();
    BuildFreqMap();
    RequestReset();
  } catch (...) {
    // The timer resumes on the error path as well, so a failed layout does not leave the ticks
    // held.
    peak_timer_.Resume();
    throw;
  }
  peak_timer_.Resume();
  inherited::Changed();
}

// pitch is one spot plus its gap. For example, 100 rows with height 1 and gap 1 give pitch 2 and
// (100 + 1) / 2 = 50 spots using 99 rows, so the bottom offset is 0.
void TMMSpectrum::CalcSpots() {
  spot_height_ = std::max(spot_height_, 1);
  pitch_ = spot_height_ + spot_space_;
  num_spots_ = std::max((height_ + spot_space_) / pitch_, 1);
  bottom_offset_ = (height_ - (num_spots_ * pitch_ - spot_space_)) / 2;
  baseline_ = kind_ == skScroll ? height_ - height_ / 3 : 1;
  for (int z = 0; z < 2; ++z) {
    const int32_t p = points_[static_cast<size_t>(z)];
    double v;
    // The zone limits are percentages mapped into each kind's own units: rows from the top for
    // dots, spots for bars and peaks, and the lower third for the scroll. For example, Point1 50
    // with 50 spots gives zone 25.
    switch (kind_) {
      case skDots:
        v = height_ - p * height_ / 100.0;
        break;
      case skBars:
      case skPeaks:
        v = p * num_spots_ / 100.0;
        break;
      case skScroll:
        v = p * height_ / 3.0 / 100.0;
        break;
      default:
        v = p * height_ / 100.0;
        break;
    }
    (z == 0 ? zone1_ : zone2_) = static_cast<int32_t>(std::nearbyint(v));
  }
  // Held peaks are cleared because their levels were counted in the old spot units.
  ClearPeaks();
  RedrawTemplate();
  RequestReset();
}

void TMMSpectrum::SetBitsPerPixel(int32_t value) {
  Lock lock(DisplayLock());
  if (value == BitsPerPixel()) return;
  inherited::SetBitsPerPixel(value);
  // The template keeps the same pixel depth as the control's canvas.
  template_->SetBitsPerPixel(value);
  RedrawTemplate();
  Invalidate();
}

void TMMSpectrum::Loaded() {
  inherited::Loaded();
  {
    Lock lock(DisplayLock());
    // The map and reset skipped while loading are done once here, with all published values in
    // place.
    BuildFreqMap();
    RequestReset();
  }
  Invalidate();
}

void TMMSpectrum::CMColorChanged(vcl::TMessage& message) {
  // First the copy the template is drawn with.
  inherited::CMColorChanged(message);
  Lock lock(DisplayLock());
  RedrawTemplate();
}

// ---- writers ----

void TMMSpectrum::SetEnabled(bool value) {
  if (value == Enabled()) return;
  // The read-out ends before the control is disabled, outside the lock; the timer update follows
  // because its run condition reads Enabled().
  if (!value) EndReadout();
  {
    Lock lock(DisplayLock());
    inherited::SetEnabled(value);
  }
  peak_timer_.Update();
  Invalidate();
}

void TMMSpectrum::SetDrawFreqScale(bool value) {
  if (!StoreLocked(draw_freq_scale_, value)) return;
  // ApplyMinimumSize grows the control if the new scale needs more room, and otherwise relays it
  // out.
  ApplyMinimumSize();
  Invalidate();
}

void TMMSpectrum::SetDrawAmpScale(bool value) {
  if (!StoreLocked(draw_amp_scale_, value)) return;
  ApplyMinimumSize();
  Invalidate();
}

void TMMSpectrum::SetDrawGrid(bool value) {
  if (!StoreLocked(draw_grid_, value)) return;
  Invalidate();
}

void TMMSpectrum::SetSpace(int32_t value) {
  // Values outside 0..5 are ignored and do not change the spacing.
  if (value < 0 || value > 5 || value == space_) return;
  {
    Lock lock(DisplayLock());
    space_ = value;
    ClearPeaks();
    RedrawTemplate();
  }
  Invalidate();
}

void TMMSpectrum::SetSpotSpace(int32_t value) {
  if (value < 0 || value > 10 || value == spot_space_) return;
  {
    Lock lock(DisplayLock());
    spot_space_ = value;
    CalcSpots();
  }
  Invalidate();
}

void TMMSpectrum::SetSpotHeight(int32_t value) {
  {
    Lock lock(DisplayLock());
    // The spot height is checked under the lock because its upper limit, a third of the image
    // height, changes with the layout.
    if (value < 1 || value > height_ / 3 || value == spot_height_) return;
    spot_height_ = value;
    CalcSpots();
  }
  Invalidate();
}

void TMMSpectrum::SetColorAt(int index, vcl::TColor value) {
  if (value == colors_[static_cast<size_t>(index)]) return;
  {
    Lock lock(DisplayLock());
    colors_[static_cast<size_t>(index)] = value;
    RedrawTemplate();
  }
  Invalidate();
}

void TMMSpectrum::SetPointAt(int index, int32_t value) {
  // Points are percentages from 1 to 100; other values are ignored.
  if (value < 1 || value > 100 || value == points_[static_cast<size_t>(index)]) return;
  {
    Lock lock(DisplayLock());
    points_[static_cast<size_t>(index)] = value;
    CalcSpots();
  }
  Invalidate();
}

void TMMSpectrum::SetDrawInactive(bool value) {
  if (!StoreLocked(draw_inactive_, value)) return;
  Invalidate();
}

void TMMSpectrum::SetInactiveDoted(bool value) {
  if (StoreLocked(inactive_doted_, value, [&] { RedrawTemplate(); })) Invalidate();
}

void TMMSpectrum::SetActiveDoted(bool value) {
  if (!StoreLocked(active_doted_, value)) return;
  Invalidate();
}

void TMMSpectrum::SetMode(TMMMode value) {
  if (StoreLocked(mode_, value, [&] {
        // The count derived from the mode replaces any count taken from SetWaveFormat.
        channels_ = ChannelsOfMode(mode_);
        UpdateBytesPerRefresh();
      }))
    Invalidate();
}

void TMMSpectrum::SetBitLength(TMMBits value) {
  if (StoreLocked(bit_length_, value, [&] { UpdateBytesPerRefresh(); })) Invalidate();
}

void TMMSpectrum::SetChannel(TMMChannel value) {
  if (StoreLocked(channel_, value, [&] { UpdateBytesPerRefresh(); })) Invalidate();
}

void TMMSpectrum::SetSampleRate(int32_t value) {
  // Compared before the clamp: 4000 over 8000 still rebuilds and resets.
  if (value == sample_rate_) return;
  {
    Lock lock(DisplayLock());
    // Rates are kept within 8000..100000 Hz.
    sample_rate_ = std::clamp(value, 8000, 100000);
    BuildFreqMap();
    RequestReset();
  }
  Invalidate();
}

void TMMSpectrum::SetRefFreq(int32_t value) {
  // The clamp comes before the comparison, so 0 and 1 count as the same value.
  value = std::clamp(value, 1, 44100);
  if (StoreLocked(ref_freq_, value, [&] {
        BuildAmpTables();
        ClearPeaks();
      }))
    Invalidate();
}

void TMMSpectrum::SetGain(TMMSpectrumGain value) {
  // Gains above sg12db are ignored.
  if (value == gain_ || value > sg12db) return;
  {
    Lock lock(DisplayLock());
    gain_ = value;
    BuildAmpTables();
    ClearPeaks();
  }
  Invalidate();
}

void TMMSpectrum::SetFFTLength(int32_t value) {
  int32_t order;
  // Lengths are clamped and rounded down to a power of two, for example 100 to 64 with order 6.
  value = PowerOfTwoBelow(std::clamp(value, 8, kMaxFFTLength), order);
  if (value == fft_length_) return;
  {
    Lock lock(DisplayLock());
    // The new FFT is created before the old one is freed, so a failed creation leaves the spectrum
    // with its old object and length.
    engine::PMMFFTObject fft = engine::CreateFFT(order);
    engine::FreeFFT(fft_);
    fft_ = fft;
    fft_length_ = value;
    // The window table, the map and the byte count all depend on the length and are rebuilt with
    // it.
    engine::BuildFFTWindowTable(window_table_.data(), window_, order);
    BuildFreqMap();
    UpdateBytesPerRefresh();
    RequestReset();
  }
  Invalidate();
}

void TMMSpectrum::SetLogFreq(bool value) {
  if (StoreLocked(log_freq_, value, [&] {
        BuildFreqMap();
        RequestReset();
      }))
    Invalidate();
}

void TMMSpectrum::SetLogAmp(bool value) {
  // Switching LogAmp changes what the values mean, so the tables are rebuilt and the values
  // cleared.
  if (StoreLocked(log_amp_, value, [&] {
        BuildAmpTables();
        RequestReset();
      }))
    Invalidate();
}

void TMMSpectrum::SetKind(TMMSpectrumKind value) {
  // Kinds above skScroll are ignored; CalcSpots runs because the zones and the baseline depend on
  // the kind.
  if (value == kind_ || value > skScroll) return;
  {
    Lock lock(DisplayLock());
    kind_ = value;
    CalcSpots();
  }
  Invalidate();
}

void TMMSpectrum::SetWindow(engine::TMMFFTWindow value) {
  // The new window applies from the next refresh on; nothing is repainted.
  StoreLocked(window_, value, [&] {
    int32_t order;
    PowerOfTwoBelow(fft_length_, order);
    engine::BuildFFTWindowTable(window_table_.data(), window_, order);
  });
}

void TMMSpectrum::SetDecayMode(TMMDecayMode value) {
  // Switching modes clears the history so no state from the old mode is carried over.
  StoreLocked(decay_mode_, value, [&] { ClearHistory(); });
}

void TMMSpectrum::SetDecay(int32_t value) {
  value = std::clamp(value, 1, 16);
  StoreLocked(decay_, value, [&] {
    decay_factor_ = static_cast<float>(DecayFactorOf(value));
    uniform_length_ = UniformDecayLength(value);
    // A new ring length would mix slots of the old length, so the history is cleared when uniform
    // decay is in use.
    if (decay_mode_ == dmUniform) ClearHistory();
  });
}

int32_t TMMSpectrum::VerticalScale() const {
  // The factor is stored as a fraction and reported in percent, for example 1.0 as 100.
  return static_cast<int32_t>(std::lround(vertical_factor_ / 0.01));
}

void TMMSpectrum::SetVerticalScale(int32_t value) {
  value = std::clamp(value, 1, 500);
  if (value == VerticalScale()) return;
  {
    Lock lock(DisplayLock());
    vertical_factor_ = static_cast<float>(value * 0.01);
    BuildAmpTables();
    ClearPeaks();
  }
  Invalidate();
}

void TMMSpectrum::SetFrequencyScale(int32_t value) {
  int32_t order;
  // The scale is rounded down to 1, 2, 4, 8 or 16, for example 12 to 8.
  value = PowerOfTwoBelow(std::clamp(value, 1, 16), order);
  if (value == FrequencyScale()) return;
  {
    Lock lock(DisplayLock());
    frequency_scale_ = static_cast<float>(value);
    BuildFreqMap();
    RequestReset();
  }
  Invalidate();
}

void TMMSpectrum::SetNumPeaks(int32_t value) {
  // Values outside 0..5 are ignored; the timer update follows because the timer runs only while
  // peaks are shown.
  if (value < 0 || value > 5 || value == num_peaks_) return;
  {
    Lock lock(DisplayLock());
    num_peaks_ = value;
    ClearPeaks();
  }
  peak_timer_.Update();
  Invalidate();
}

void TMMSpectrum::SetPeakDelay(int32_t value) {
  // Delays outside 0..50 are ignored; held peaks are cleared because their counters used the old
  // delay.
  if (value < 0 || value > 50 || value == peak_delay_) return;
  {
    Lock lock(DisplayLock());
    peak_delay_ = value;
    ClearPeaks();
  }
  Invalidate();
}

void TMMSpectrum::SetPeakSpeed(int32_t value) {
  // Speeds outside 0..50 are ignored, and held peaks are cleared.
  if (value < 0 || value > 50 || value == peak_speed_) return;
  {
    Lock lock(DisplayLock());
    peak_speed_ = value;
    ClearPeaks();
  }
  Invalidate();
}

void TMMSpectrum::SetDisplayPeak(bool value) {
  if (!StoreLocked(display_peak_, value)) return;
  Invalidate();
}

// These setters only store the value; nothing is rebuilt or repainted.
void TMMSpectrum::SetCustomFreqLabels(bool value) { StoreLocked(custom_freq_labels_, value); }
void TMMSpectrum::SetExternPeakFreq(bool value) { StoreLocked(extern_peak_freq_, value); }
void TMMSpectrum::SetPeaksFall(bool value) { StoreLocked(peaks_fall_, value); }
void TMMSpectrum::SetExternPeakValue(float value) { StoreLocked(extern_peak_value_, value); }
void TMMSpectrum::SetPeakFreqOffset(float value) { StoreLocked(peak_freq_offset_, value); }
void TMMSpectrum::SetFreqLabel(int index, int32_t value) {
  // at throws std::out_of_range for an index outside the label array.
  StoreLocked(freq_labels_.at(static_cast<size_t>(index)), value);
}

// ---- reads ----

std::string TMMSpectrum::PeakLabel() const {
  Lock lock(DisplayLock());
  return peak_label_;
}

int32_t TMMSpectrum::DisplayValue(int32_t k) const {
  Lock lock(DisplayLock());
  // at throws for a bin outside the value array.
  return values_.at(static_cast<size_t>(k));
}

void TMMSpectrum::SetDisplayValue(int32_t k, int32_t value) {
  Lock lock(DisplayLock());
  values_.at(static_cast<size_t>(k)) = value;
}

void TMMSpectrum::SetDisplayValues(std::span<const int32_t> values) {
  Lock lock(DisplayLock());
  // A longer span throws before anything is written; a shorter one leaves the values after it
  // unchanged.
  if (values.size() > values_.size()) throw std::out_of_range("TMMSpectrum::SetDisplayValues");
  std::copy(values.begin(), values.end(), values_.begin());
}

int32_t TMMSpectrum::CopyDisplayValues(std::span<int32_t> out) const {
  Lock lock(DisplayLock());
  // At most FFTLength / 2 values are copied; the return value is the count copied.
  const auto n = std::min(out.size(), static_cast<size_t>(fft_length_ / 2));
  std::copy_n(values_.begin(), n, out.begin());
  return static_cast<int32_t>(n);
}

void TMMSpectrum::DrawValues() {
  // The display lock before the canvas lock, as every other pass takes them.
  Lock lock(DisplayLock());
  DrawRefresh();
}

std::array<int16_t, 2> TMMSpectrum::FFTBin(int32_t k) const {
  Lock lock(DisplayLock());
  // at throws for a bin whose re or im index lies outside fft_out_.
  return {fft_out_.at(static_cast<size_t>(2 * k)), fft_out_.at(static_cast<size_t>(2 * k + 1))};
}

int32_t TMMSpectrum::FirstBin(int32_t column) const {
  Lock lock(DisplayLock());
  return first_bins_.at(static_cast<size_t>(column));
}

int32_t TMMSpectrum::EndBin(int32_t column) const {
  Lock lock(DisplayLock());
  return end_bins_.at(static_cast<size_t>(column));
}

int32_t TMMSpectrum::AmpFactor(int32_t column) const {
  Lock lock(DisplayLock());
  return amp_factors_.at(static_cast<size_t>(column));
}

int32_t TMMSpectrum::LogOffset(int32_t k) const {
  Lock lock(DisplayLock());
  return log_offsets_.at(static_cast<size_t>(k));
}

std::vector<TMMSpectrum::TColumnRecord> TMMSpectrum::ColumnRecords() const {
  Lock lock(DisplayLock());
  peak_timer_.Catch();
  std::vector<TColumnRecord> out;
  for (const TColumnRecord& r : records_) {
    // The copy stops at the terminator record, so only the runs of the last ComputeHeights pass
    // are returned.
    if (r.First == -1 || static_cast<int32_t>(out.size()) >= width_) break;
    out.push_back(r);
  }
  return out;
}

// ---- value files ----

bool TMMSpectrum::SaveToFile(const std::string& file_name) {
  std::string text;
  {
    Lock lock(DisplayLock());
    // One decimal value per line, each ending in CR LF, for FFTLength / 2 bins. The text is built
    // under the lock and written after it is released.
    for (int32_t i = 0; i < fft_length_ / 2; ++i) {
      text += std::to_string(values_[static_cast<size_t>(i)]);
      text += "\r\n";
    }
  }
  // Through a temporary that replaces the file only once it is whole: a
  // full disk or a failed write leaves the file of that name as it was.
  if (plat::WriteFileWhole(plat::ResolvePath(file_name), text)) return true;
  // On a failed write an error box is shown and false is returned.
  plat::MessageBoxA(nullptr, "sp 484", "code", plat::MB_OK | plat::MB_ICONERROR);
  return false;
}

void TMMSpectrum::LoadFromFile(const std::string& file_name) {
  // A pipe would wait for a writer and a device may never end: only regular
  // files are read, and of them no more than the lines in use can take.
  constexpr uint64_t kMaxLineBytes = 64;
  const size_t wanted = static_cast<size_t>(fft_length_ / 2);
  // The byte limit allows 64 bytes per wanted line, plus one line to spare.
  const plat::UserFileLimits limits{(wanted + 1) * kMaxLineBytes, 0, true};
  const plat::UserFile file = plat::ReadUserFile(plat::ResolvePath(file_name), limits);
  // A missing or unreadable file changes nothing, as stored spectra may
  // simply not exist yet.
  if (file.result != plat::UserFileResult::kRead) return;
  // All the lines are read before any value changes: a file that fails
  // part-way leaves the spectrum as it was, not half of one and half of
  // another.
  const std::string& text = file.text;
  std::vector<int32_t> values;
  values.reserve(wanted);
  std::string problem;
  size_t pos = 0;
  // Reading stops after FFTLength / 2 values, so later lines are ignored. A shorter file loads
  // fewer values and leaves the rest unchanged.
  while (values.size() < wanted && pos < text.size()) {
    size_t eol = text.find('\n', pos);
    const size_t number = values.size() + 1;
    if (eol == std::string::npos) {
      // Every line ends in a line break: one without is cut short, and its
      // digits would give another number than the one written.
      problem = file.more ? "line " + std::to_string(number) + " is too long"
                          : "ends in the middle of line " + std::to_string(number);
      break;
    }
    std::string line = text.substr(pos, eol - pos);
    // Lines may end in LF or CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = eol + 1;
    int value;
    // A line that is empty or not a whole number stops the load with a message, and nothing is
    // changed.
    if (!vcl::TryStrToInt(line, value)) {
      problem = "line " + std::to_string(number) + " is not a whole number";
      break;
    }
    values.push_back(value);
  }
  if (!problem.empty()) {
    const std::string message = "sp 5039\n\"" + file_name + "\" " + problem + "; no value was loaded.";
    plat::MessageBoxA(nullptr, message.c_str(), "code", plat::MB_OK | plat::MB_ICONERROR);
    return;
  }
  Lock lock(DisplayLock());
  // Only the values read are copied, from bin 0 on, under the lock.
  std::copy(values.begin(), values.end(), values_.begin());
}

// ---- published table ----

VCL_IMPLEMENT_CLASS(
    TMMSpectrum,
    EnumProp("Align", &TMMSpectrum::Align, &TMMSpectrum::SetAlign,
             {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"})
        .Default(vcl::alNone),
    ObjProp("Bevel", &TMMSpectrum::Bevel, &TMMSpectrum::SetBevel),
    ObjProp("BackGroundDIB", &TMMSpectrum::BackGroundDIB, &TMMSpectrum::SetBackGroundDIB),
    BoolProp("UseBackGroundDIB", &TMMSpectrum::UseBackGroundDIB, &TMMSpectrum::SetUseBackGroundDIB)
        .Default(false),
    BoolProp("PaletteRealize", &TMMSpectrum::PaletteRealize, &TMMSpectrum::SetPaletteRealize).Default(false),
    ColorProp("Color", &TMMSpectrum::Color, &TMMSpectrum::SetColor)
        .Default(vcl::clBlack)
        .Stored(&TMMSpectrum::IsColorStored),
    IntProp("Cursor", &TMMSpectrum::Cursor, &TMMSpectrum::SetCursor).Default(-3).Idents(vcl::CursorIdents()),
    BoolProp("ParentShowHint", &TMMSpectrum::ParentShowHint, &TMMSpectrum::SetParentShowHint).Default(true),
    BoolProp("ParentColor", &TMMSpectrum::ParentColor, &TMMSpectrum::SetParentColor).Default(false),
    RefProp("PopupMenu", &TMMSpectrum::PopupMenu, &TMMSpectrum::SetPopupMenu),
    BoolProp("Visible", &TMMSpectrum::Visible, &TMMSpectrum::SetVisible).Default(true),
    BoolProp("ShowHint", &TMMSpectrum::ShowHint, &TMMSpectrum::SetShowHint)
        .Default(false)
        .Stored(&TMMSpectrum::IsShowHintStored),
    IntProp("Height", &TMMSpectrum::Height, &TMMSpectrum::SetHeight).Default(89),
    IntProp("Width", &TMMSpectrum::Width, &TMMSpectrum::SetWidth).Default(194),
    BoolProp("ShowInfo", &TMMSpectrum::ShowInfo, &TMMSpectrum::SetShowInfo).Default(true),
    BoolProp("Enabled", &TMMSpectrum::Enabled, &TMMSpectrum::SetEnabled).Default(true),
    BoolProp("DrawFreqScale", &TMMSpectrum::DrawFreqScale, &TMMSpectrum::SetDrawFreqScale).Default(false),
    BoolProp("DrawAmpScale", &TMMSpectrum::DrawAmpScale, &TMMSpectrum::SetDrawAmpScale).Default(false),
    BoolProp("DrawGrid", &TMMSpectrum::DrawGrid, &TMMSpectrum::SetDrawGrid).Default(false),
    IntProp("Space", &TMMSpectrum::Space, &TMMSpectrum::SetSpace).Default(1),
    IntProp("SpotSpace", &TMMSpectrum::SpotSpace, &TMMSpectrum::SetSpotSpace).Default(1),
    IntProp("SpotHeight", &TMMSpectrum::SpotHeight, &TMMSpectrum::SetSpotHeight).Default(1),
    ColorProp("Bar1Color", &TMMSpectrum::Bar1Color, &TMMSpectrum::SetBar1Color).Default(vcl::clAqua),
    ColorProp("Bar2Color", &TMMSpectrum::Bar2Color, &TMMSpectrum::SetBar2Color).Default(vcl::clAqua),
    ColorProp("Bar3Color", &TMMSpectrum::Bar3Color, &TMMSpectrum::SetBar3Color).Default(vcl::clRed),
    ColorProp("Inactive1Color", &TMMSpectrum::Inactive1Color, &TMMSpectrum::SetInactive1Color)
        .Default(vcl::clTeal),
    ColorProp("Inactive2Color", &TMMSpectrum::Inactive2Color, &TMMSpectrum::SetInactive2Color)
        .Default(vcl::clTeal),
    ColorProp("Inactive3Color", &TMMSpectrum::Inactive3Color, &TMMSpectrum::SetInactive3Color)
        .Default(vcl::clMaroon),
    ColorProp("ScaleTextColor", &TMMSpectrum::ScaleTextColor, &TMMSpectrum::SetScaleTextColor)
        .Default(vcl::clBlack),
    ColorProp("ScaleLineColor", &TMMSpectrum::ScaleLineColor, &TMMSpectrum::SetScaleLineColor)
        .Default(vcl::clBlack),
    ColorProp("GridColor", &TMMSpectrum::GridColor, &TMMSpectrum::SetGridColor).Default(vcl::clGray),
    IntProp("Point1", &TMMSpectrum::Point1, &TMMSpectrum::SetPoint1).Default(50),
    IntProp("Point2", &TMMSpectrum::Point2, &TMMSpectrum::SetPoint2).Default(85),
    BoolProp("DrawInactive", &TMMSpectrum::DrawInactive, &TMMSpectrum::SetDrawInactive).Default(true),
    BoolProp("InactiveDoted", &TMMSpectrum::InactiveDoted, &TMMSpectrum::SetInactiveDoted).Default(false),
    BoolProp("ActiveDoted", &TMMSpectrum::ActiveDoted, &TMMSpectrum::SetActiveDoted).Default(false),
    EnumProp("Mode", &TMMSpectrum::Mode, &TMMSpectrum::SetMode, {"mMono", "mStereo", "mMultiChannel"})
        .Default(engine::mMono),
    EnumProp("BitLength", &TMMSpectrum::BitLength, &TMMSpectrum::SetBitLength, {"b8Bit", "b16Bit"})
        .Default(engine::b8Bit),
    EnumProp("Channel", &TMMSpectrum::Channel, &TMMSpectrum::SetChannel, {"chBoth", "chLeft", "chRight"})
        .Default(engine::chBoth),
    IntProp("SampleRate", &TMMSpectrum::SampleRate, &TMMSpectrum::SetSampleRate).Default(11025),
    IntProp("RefFreq", &TMMSpectrum::RefFreq, &TMMSpectrum::SetRefFreq).Default(1000),
    EnumProp("Gain", &TMMSpectrum::Gain, &TMMSpectrum::SetGain,
             {"sgNone", "sg3db", "sg6db", "sg9db", "sg12db"})
        .Default(sgNone),
    IntProp("FFTLength", &TMMSpectrum::FFTLength, &TMMSpectrum::SetFFTLength).Default(128),
    BoolProp("LogFreq", &TMMSpectrum::LogFreq, &TMMSpectrum::SetLogFreq).Default(false),
    BoolProp("LogAmp", &TMMSpectrum::LogAmp, &TMMSpectrum::SetLogAmp).Default(false),
    EnumProp("Kind", &TMMSpectrum::Kind, &TMMSpectrum::SetKind,
             {"skDots", "skLines", "skVLines", "skBars", "skPeaks", "skScroll"})
        .Default(skBars),
    EnumProp("Window", &TMMSpectrum::Window, &TMMSpectrum::SetWindow,
             {"fwRectangular", "fwHamming", "fwHanning", "fwBlackman", "fwGaussian", "fwWelch", "fwParzen"})
        .Default(engine::fwHamming),
    EnumProp("DecayMode", &TMMSpectrum::DecayMode, &TMMSpectrum::SetDecayMode,
             {"dmNone", "dmStepUp", "dmExponential", "dmUniform"})
        .Default(dmNone),
    IntProp("Decay", &TMMSpectrum::Decay, &TMMSpectrum::SetDecay).Default(1),
    IntProp("VerticalScale", &TMMSpectrum::VerticalScale, &TMMSpectrum::SetVerticalScale).Default(100),
    IntProp("FrequencyScale", &TMMSpectrum::FrequencyScale, &TMMSpectrum::SetFrequencyScale).Default(1),
    IntProp("NumPeaks", &TMMSpectrum::NumPeaks, &TMMSpectrum::SetNumPeaks).Default(1),
    IntProp("PeakDelay", &TMMSpectrum::PeakDelay, &TMMSpectrum::SetPeakDelay).Default(20),
    IntProp("PeakSpeed", &TMMSpectrum::PeakSpeed, &TMMSpectrum::SetPeakSpeed).Default(0),
    BoolProp("DisplayPeak", &TMMSpectrum::DisplayPeak, &TMMSpectrum::SetDisplayPeak).Default(false),
    EventProp("OnGainOverflow", &TMMSpectrum::OnGainOverflow),
    EventProp("OnPcmOverflow", &TMMSpectrum::OnPcmOverflow),
    EventProp("OnNeedData", &TMMSpectrum::OnNeedData),
    EventProp("OnClearBackground", &TMMSpectrum::OnClearBackground),
    EventProp("OnGetXScale", &TMMSpectrum::OnGetXScale), EventProp("OnDrawBar", &TMMSpectrum::OnDrawBar),
    EventProp("OnClick", &TMMSpectrum::OnClick), EventProp("OnDblClick", &TMMSpectrum::OnDblClick),
    EventProp("OnMouseDown", &TMMSpectrum::OnMouseDown), EventProp("OnMouseMove", &TMMSpectrum::OnMouseMove),
    EventProp("OnMouseUp", &TMMSpectrum::OnMouseUp), EventProp("OnDragDrop", &TMMSpectrum::OnDragDrop),
    EventProp("OnDragOver", &TMMSpectrum::OnDragOver), EventProp("OnEndDrag", &TMMSpectrum::OnEndDrag),
    EventProp("OnStartDrag", &TMMSpectrum::OnStartDrag))

}  // namespace displays
