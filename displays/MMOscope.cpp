// The oscilloscope's data path, layout, writers and its list; drawing is in
// MMOscopeDraw.cpp, the mouse in MMOscopeMouse.cpp.
#include "displays/MMOscope.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/MMObj.h"
#include "engine/MMPCMSup.h"
#include "platform/user/Cursor.h"
#include "platform/user/Input.h"
#include "platform/vcl/TypInfo.h"

namespace displays {

using engine::TMMBits;
using engine::TMMChannel;
using engine::TMMMode;

namespace {

// Scopes in run mode, for the full-repaint marks of the scrolling ones.
// Changed on the main thread, read by passes on any thread.
std::mutex& OscopeListMutex() {
  // A function-local static, so C++ constructs it once on first use, even when passes on several
  // threads reach it together; it guards every read and write of the list below.
  static std::mutex m;
  return m;
}
// Holds raw pointers to scopes in run mode: the constructor or ChangeDesignMode adds one, the
// destructor erases it, each under the list mutex.
std::vector<TMMOscope*>& OscopeList() {
  static std::vector<TMMOscope*> list;
  return list;
}

// One sample at byte offset `at`, as stored (8-bit keeps its 128).
template <bool Wide>
int32_t Sample(const uint8_t* p, int32_t index) {
  // For 16-bit data the index counts samples, so the byte offset is twice the index; memcpy reads
  // the two bytes without needing an aligned int16_t.
  if constexpr (Wide) {
    int16_t v;
    std::memcpy(&v, p + 2 * index, 2);
    return v;
  } else {
    // 8-bit samples come back as the unsigned byte, 0..255.
    return p[index];
  }
}

// Turns a stored sample into a signed 16-bit point: 16-bit passes through, 8-bit is centred on 128
// and scaled by 256, so 0 gives -32768, 128 gives 0 and 255 gives 32512.
template <bool Wide>
int16_t ToPoint(int32_t stored) {
  return static_cast<int16_t>(Wide ? stored : (stored - 128) * 256);
}

// Sel: 0 mono, 1 left, 2 right, 3 the mean of both.
// A frame holds `channels` samples; of more than two the first two are read.
template <bool Wide, int Sel>
int16_t FrameValue(const uint8_t* p, int32_t f, int32_t channels) {
  // Mono reads sample f directly, since a mono frame is one sample.
  if constexpr (Sel == 0) return ToPoint<Wide>(Sample<Wide>(p, f));
  // The left sample of frame f sits at f * channels and the right one just after it.
  const int32_t left = f * channels;
  if constexpr (Sel == 1) return ToPoint<Wide>(Sample<Wide>(p, left));
  if constexpr (Sel == 2) return ToPoint<Wide>(Sample<Wide>(p, left + 1));
  // Example of the mean: 16-bit l = -3, r = 0 gives -3 / 2 = -1; 8-bit bytes 200 and 101 give 301
  // >> 1 = 150, then (150 - 128) * 256 = 5632.
  const int32_t l = Sample<Wide>(p, left), r = Sample<Wide>(p, left + 1);
  // 16-bit: truncated toward zero; 8-bit: the stored bytes halved.
  return ToPoint<Wide>(Wide ? (l + r) / 2 : (l + r) >> 1);
}

// kChannels: the samples of a frame where known (0: `channels`); a stereo
// trace of every frame, the correlation's, then reads a fixed stride, which
// the compiler takes many points at a time.
template <bool Wide, int Sel, int kChannels>
void ConvertFrames(const uint8_t* p, int16_t* points, int32_t count, int32_t channels, int32_t zoom) {
  // A compile-time channel count replaces the runtime value, so the stride is a constant.
  if constexpr (kChannels > 0) channels = kChannels;
  // Zoom 1 takes one frame per point.
  if (zoom == 1) {
    for (int32_t i = 0; i < count; ++i) points[i] = FrameValue<Wide, Sel>(p, i, channels);
    return;
  }
  // Zoom of 2 or more skips frames: zoom 3 reads frames 0, 3, 6 and so on.
  if (zoom >= 1) {
    for (int32_t i = 0; i < count; ++i) points[i] = FrameValue<Wide, Sel>(p, i * zoom, channels);
    return;
  }
  // Negative zoom stretches instead: each frame fills -zoom + 1 points, so zoom -2 gives
  // 0,0,0,1,1,1...; the inner test stops mid-run when the points are full.
  const int32_t repeat = -zoom + 1;
  for (int32_t i = 0, f = 0; i < count; ++f) {
    const int16_t v = FrameValue<Wide, Sel>(p, f, channels);
    for (int32_t k = 0; k < repeat && i < count; ++k) points[i++] = v;
  }
}

// Picks the specialisation: mono has stride 1, stereo a fixed stride 2, more channels the runtime
// stride; chBoth, or any channel other than left or right, gives the mean.
template <bool Wide>
void ConvertWidth(const uint8_t* p, int16_t* points, int32_t count, int32_t channels, TMMChannel channel,
                  int32_t zoom) {
  if (channels < 2) return ConvertFrames<Wide, 0, 1>(p, points, count, channels, zoom);
  if (channels == 2) {
    if (channel == engine::chLeft) return ConvertFrames<Wide, 1, 2>(p, points, count, channels, zoom);
    if (channel == engine::chRight) return ConvertFrames<Wide, 2, 2>(p, points, count, channels, zoom);
    return ConvertFrames<Wide, 3, 2>(p, points, count, channels, zoom);
  }
  if (channel == engine::chLeft) return ConvertFrames<Wide, 1, 0>(p, points, count, channels, zoom);
  if (channel == engine::chRight) return ConvertFrames<Wide, 2, 0>(p, points, count, channels, zoom);
  ConvertFrames<Wide, 3, 0>(p, points, count, channels, zoom);
}

}  // namespace

// ---- routines ----

int32_t OscopeBytesPerRefresh(int32_t frame_bytes, int32_t point_count, int32_t zoom, bool scroll,
                              int32_t fft_length) {
  // Scroll mode reads fft_length_ frames per refresh, which the pass reduces to one column.
  if (scroll) return frame_bytes * fft_length;
  // Example: 4-byte frames, 190 points and zoom 2 read 4 * 190 * 2 = 1520 bytes.
  if (zoom >= 1) return frame_bytes * point_count * zoom;
  // Stretched zoom reads fewer frames; example: 4-byte frames, 190 points, zoom -1 gives q = 380,
  // then (385 / 4) * 4 = 384 bytes.
  const int32_t q = frame_bytes * point_count / (-zoom + 1);
  return (q + 5) / 4 * 4;
}

// Only b16Bit selects 16-bit conversion; any other bit length is read as 8-bit.
void OscopeConvert(const void* data, int16_t* points, int32_t count, const TMMFrameLayout& layout,
                   TMMChannel channel, int32_t zoom) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (layout.bits == engine::b16Bit)
    ConvertWidth<true>(p, points, count, layout.channels, channel, zoom);
  else
    ConvertWidth<false>(p, points, count, layout.channels, channel, zoom);
}

// A two-tap filter in place: each point becomes (previous original + 3 * current) / 4, with prev
// keeping the unfiltered value and 0 before the first point; 100, 200 become 75, 175.
void OscopeLowPass(int16_t* points, int32_t count) {
  int32_t prev = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t s = points[i];
    points[i] = static_cast<int16_t>((prev + 3 * s) / 4);
    prev = s;
  }
}

// ---- TMMOscope ----

TMMOscope::TMMOscope(vcl::TComponent* owner) : TMMDIBGraphicControl(owner) {
  // These match the published defaults: Color clBlack, Cursor crCross, FFTLength 128.
  SetColor(vcl::clBlack);
  SetCursor(vcl::crCross);
  SetFFTLength(128);
  // SetBounds lays the scope out, which sizes the trace buffer and the bytes per refresh.
  SetBounds(Left(), Top(), 194, 90);
  // Only run-mode scopes join the list; registered_ tells the destructor and ChangeDesignMode
  // whether this one did.
  if (!DesignMode()) {
    std::lock_guard list(OscopeListMutex());
    OscopeList().push_back(this);
    registered_ = true;
  }
}

TMMOscope::~TMMOscope() {
  TMMDrawBatch::Forget(this);
  // ClipCursor with null releases the cursor confinement that an active readout holds.
  if (readout_active_) plat::ClipCursor(nullptr);
  // Erased under the mutex, so a MarkOthersForRepaint on another thread never walks to this freed
  // scope.
  if (registered_) {
    std::lock_guard list(OscopeListMutex());
    std::erase(OscopeList(), this);
  }
}

void TMMOscope::ChangeDesignMode(bool value) {
  inherited::ChangeDesignMode(value);
  // Nothing to do while still in design mode or when already on the list.
  if (DesignMode() || registered_) return;
  {
    std::lock_guard list(OscopeListMutex());
    OscopeList().push_back(this);
    registered_ = true;
  }
  // Replaces the design-mode preview sine with silence, under the lock that passes take before
  // reading the trace.
  std::lock_guard lock(DisplayLock());
  ClearData();
}

// Sets full_repaint_ on every other registered scope; the list mutex keeps the list from changing
// during the walk.
void TMMOscope::MarkOthersForRepaint() {
  std::lock_guard list(OscopeListMutex());
  for (TMMOscope* other : OscopeList())
    if (other != this) other->full_repaint_ = true;
}

// ---- display protocol ----

void TMMOscope::SetWaveFormat(const plat::WAVEFORMATEX* format) {
  // Each setter below takes the display lock on its own; channels_ is written after SetMode.
  const TMMFrameLayout layout = AcceptFrameLayout<EMMOscopeError>(format);
  SetSampleRate(layout.sample_rate);
  SetBitLength(layout.bits);
  SetMode(layout.Mode());
  // Four channels are one mode with three; a refresh takes whole frames.
  std::lock_guard lock(DisplayLock());
  // Must follow SetMode, which sets channels_ from the mode; four channels map to the
  // three-channel mode, so the layout's real count is written here.
  channels_ = layout.channels;
  UpdateBytesPerRefresh();
}

// Rate, bits and channels as one value; FrameBytes of it feeds the byte counts and
// TraceMilliseconds.
TMMFrameLayout TMMOscope::FrameLayout() const { return {sample_rate_, bit_length_, channels_}; }

// Each caller shown holds the display lock, since the pass reads bytes_per_refresh_.
void TMMOscope::UpdateBytesPerRefresh() {
  bytes_per_refresh_ =
      OscopeBytesPerRefresh(FrameLayout().FrameBytes(), point_count_, zoom_, scroll_, fft_length_);
}

// Runs the whole pass under the display lock, so a writer or a layout cannot change the buffer or
// its size midway; null data draws nothing.
void TMMOscope::RefreshPCMData(const void* data) {
  std::lock_guard lock(DisplayLock());
  if (!data) return;
  if (!scroll_) {
    // Plain mode: point_count_ points from the block, through channel and zoom.
    OscopeConvert(data, trace_data_.data(), point_count_, FrameLayout(), channel_, zoom_);
  } else {
    plat::WAVEFORMATEX format{};
    // (bit_length_ + 1) * 8 gives 8 or 16 bits from the enum order b8Bit, b16Bit.
    engine::BuildPCMFormat(format, (bit_length_ + 1) * 8, channels_, sample_rate_);
    int16_t l1, l2, r1, r2;
    engine::FindMinMaxOrdered(&format, data, bytes_per_refresh_, l1, l2, r1, r2);
    // The left values serve mono data and the left channel.
    int32_t a = l1, b = l2;
    const bool stereo = channels_ > 1;
    if (stereo && channel_ == engine::chRight) {
      a = r1;
      b = r2;
    } else if (stereo && channel_ == engine::chBoth) {
      // Both channels: the mean of the two pairs, by the same rule as FrameValue.
      a = bit_length_ == engine::b16Bit ? (l1 + r1) / 2 : (l1 + r1) >> 1;
      b = bit_length_ == engine::b16Bit ? (l2 + r2) / 2 : (l2 + r2) >> 1;
    }
    // 8-bit values are centred and scaled as ToPoint does.
    if (bit_length_ == engine::b8Bit) {
      a = (a - 128) * 256;
      b = (b - 128) * 256;
    }
    // In scroll mode only the first two points matter: they hold the column's pair.
    trace_data_[0] = static_cast<int16_t>(a);
    trace_data_[1] = static_cast<int16_t>(b);
  }
  StoreTrace();
}

// Called with the display lock held; LowPass filters the trace in either mode.
void TMMOscope::StoreTrace() {
  if (low_pass_) OscopeLowPass(trace_data_.data(), point_count_);
  // In an idle step the scope draws once, when its stretches have all been
  // served: the newest trace, or every Scroll column they brought.
  if (scroll_) scroll_columns_.push_back({trace_data_[0], trace_data_[1]});
  // When the batch takes this scope, DrawBatch draws later; otherwise the trace is drawn now and
  // the queued column is dropped.
  if (TMMDrawBatch::Defer(this, [this] { DrawBatch(); })) return;
  scroll_columns_.clear();
  // A plain trace equal to the one drawn is not drawn again.
  if (!scroll_ && TraceShowsNothingNew()) return;
  DrawNow([this](void*) { DrawTrace(false); }, nullptr);
}

// True only while this scope has a deferred batch that would draw: queued columns in scroll mode,
// otherwise a trace that differs from the drawn one.
bool TMMOscope::PictureChanges() const {
  std::lock_guard lock(DisplayLock());
  if (!TMMDrawBatch::Deferred(this)) return false;
  return scroll_ ? !scroll_columns_.empty() : !TraceShowsNothingNew();
}

// Runs when the batch is served, outside the pass, so it takes the display lock itself.
void TMMOscope::DrawBatch() {
  std::lock_guard lock(DisplayLock());
  if (!scroll_) {
    if (TraceShowsNothingNew()) return;
    DrawNow([this](void*) { DrawTrace(false); }, nullptr);
    return;
  }
  if (scroll_columns_.empty()) return;
  // All queued columns go in one draw, then the queue is emptied.
  DrawNow([this](void*) { DrawScrollColumns(); }, nullptr);
  scroll_columns_.clear();
}

// Callers hold the display lock.
void TMMOscope::ClearData() {
  if (DesignMode()) {
    // A decaying sine of eight periods as a preview.
    double a = 1.0;
    // The period is (point_count_ - 1) / 8 points, so eight sine periods span the trace; the
    // amplitude starts at 1 and falls by 1 / point_count_ each point, nearly to 0 at the end.
    const double period = (point_count_ - 1) / 8.0;
    for (int32_t i = 0; i < point_count_; ++i) {
      trace_data_[static_cast<size_t>(i)] =
          static_cast<int16_t>(std::lround(std::sin(2 * i * 3.14159265358979323846 / period) * a * 30719));
      a -= 1.0 / point_count_;
    }
  } else {
    // Silence up to point_count_; the spare slots past it keep what Layout wrote.
    std::fill_n(trace_data_.begin(), point_count_, int16_t{0});
  }
  // -1 means no selection and no locator.
  sel_start_ = sel_end_ = locator_pos_ = -1;
}

void TMMOscope::ResetData() {
  // The readout ends before the display lock is taken; Invalidate comes after the lock is
  // released.
  if (readout_active_) {
    // As the button's release would: the box, the cursor clip and the capture go.
    EndReadout();
    if (MouseCapture()) SetMouseCapture(false);
  }
  {
    std::lock_guard lock(DisplayLock());
    ClearData();
  }
  Invalidate();
}

// ---- geometry ----

std::vector<int16_t> TMMOscope::TraceData() const {
  // A copy of the live points only, without the spare slots.
  std::lock_guard lock(DisplayLock());
  return {trace_data_.begin(), trace_data_.begin() + point_count_};
}

// Rows above the bottom for a value: Spikes uses the magnitude over 32767, other kinds the value
// plus 32767 over 65535, after gain_factor_ / 8; with trace height 80 and gain 0, value 0 gives
// 32767 * 80 / 65535 = 39.
int32_t TMMOscope::LevelOf(int32_t value) const {
  int64_t v = value;
  if (kind_ == okSpikes) v = static_cast<uint16_t>(std::abs(value));
  // 64-bit, so gain times a tall trace cannot overflow.
  return static_cast<int32_t>((v * gain_factor_ / 8 + level_offset_) * trace_height_ / level_span_);
}

// Turns the level into a screen row counted from the top: with height 80, value 0 gives row 80 -
// 39 - 1 = 40.
int32_t TMMOscope::RowOf(int32_t value) const { return trace_height_ - LevelOf(value) - 1; }

double TMMOscope::PointValue(int32_t index) const {
  std::lock_guard lock(DisplayLock());
  // An index out of range gives 0.0.
  return index >= 0 && index < kPointValueCount ? point_values_[static_cast<size_t>(index)] : 0.0;
}

std::array<double, TMMOscope::kPointValueCount> TMMOscope::PointValues() const {
  std::lock_guard lock(DisplayLock());
  return point_values_;
}

void TMMOscope::CopyPointValues(int32_t first, std::span<double> out) const {
  std::lock_guard lock(DisplayLock());
  for (size_t i = 0; i < out.size(); ++i) {
    // The index is 64-bit so first + i cannot overflow; slots outside the values are filled with
    // 0.0.
    const int64_t index = first + static_cast<int64_t>(i);
    out[i] = index >= 0 && index < kPointValueCount ? point_values_[static_cast<size_t>(index)] : 0.0;
  }
}

// A point outside trace_rect_ reads 0.
float TMMOscope::AmplitudeAt(vcl::TPoint p) const {
  const vcl::TRect& r = trace_rect_;
  if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return 0;
  const int32_t dy = p.y - r.top;
  if (kind_ == okSpikes)
    return static_cast<float>(10.0 / (trace_height_ - 1) * (trace_height_ - dy - 1) * 0.1);
  // Other kinds measure from the middle row, at 10 / trace height per row.
  return CentredAmplitude(10.0 / trace_height_, static_cast<float>(trace_height_) / 2, dy);
}

float TMMOscope::TraceMilliseconds() const {
  // In fractions of a millisecond: a short trace must not read 0 everywhere.
  const double bytes_per_second = static_cast<double>(sample_rate_) * FrameLayout().FrameBytes();
  // Example: 11025 Hz with 4-byte frames is 44100 bytes a second, so 1520 bytes last 1520 * 1000 /
  // 44100 = 34.47 ms.
  return static_cast<float>(bytes_per_refresh_ * 1000.0 / bytes_per_second);
}

float TMMOscope::TimeAt(vcl::TPoint p) const {
  const vcl::TRect& r = trace_rect_;
  if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) return 0;
  // x is counted from 1, so the leftmost column reads one point's time: 34.47 ms over 190 points
  // gives 0.18 ms.
  const int32_t x = p.x - r.left + 1;
  return static_cast<float>(x * static_cast<double>(TraceMilliseconds()) / point_count_);
}

void TMMOscope::SetSelection(int32_t start, int32_t finish, bool redraw) {
  bool changed;
  {
    std::lock_guard lock(DisplayLock());
    const int32_t old_start = sel_start_, old_end = sel_end_;
    // Only a changed end is rewritten: negative becomes -1, larger values are clipped to
    // point_count_.
    if (start != sel_start_) sel_start_ = start < 0 ? -1 : std::min(start, point_count_);
    if (finish != sel_end_) sel_end_ = finish < 0 ? -1 : std::min(finish, point_count_);
    // Ends given in reverse are swapped: (50, 20) becomes (20, 50); an empty range clears both
    // ends.
    if (sel_start_ > sel_end_) std::swap(sel_start_, sel_end_);
    if (sel_end_ - sel_start_ <= 0) sel_start_ = sel_end_ = -1;
    changed = old_start != sel_start_ || old_end != sel_end_;
  }
  // Repaints after the lock is released, and only when an end moved.
  if (redraw && changed) Repaint();
}

// ---- layout ----

void TMMOscope::SetBounds(int left, int top, int width, int height) {
  // Held across the resize; Changed below takes the display lock again on this thread.
  std::lock_guard lock(DisplayLock());
  // Minimum size: the bevel on both sides plus the scale strips and 2 pixels; with bevel extent 2
  // and no amp scale the width is at least 6.
  const int b2 = 2 * BevelExtent();
  width = std::max(width, b2 + (draw_amp_scale_ ? 2 * kScaleWidth + 2 : 2));
  height = std::max(height, b2 + (draw_time_scale_ ? kScaleHeight + 2 : 2));
  inherited::SetBounds(left, top, width, height);
  Changed();
}

// Layout runs under the display lock; the inherited Changed runs after it is released.
void TMMOscope::Changed() {
  {
    std::lock_guard lock(DisplayLock());
    Layout();
  }
  inherited::Changed();
}

// Callers hold the display lock, as passes read every value set here.
void TMMOscope::Layout() {
  vcl::TRect r{0, 0, Width(), Height()};
  if (draw_amp_scale_) {
    r.left += kScaleWidth;
    r.right -= kScaleWidth;
  }
  if (draw_time_scale_) r.bottom -= kScaleHeight;
  const int b = BevelExtent();
  r = vcl::Rect(r.left + b, r.top + b, r.right - b, r.bottom - b);
  trace_rect_ = r;
  // At least 4 points and 4 rows, however small the rectangle.
  point_count_ = std::max(r.right - r.left, 4);
  trace_height_ = std::max(r.bottom - r.top, 4);
  half_height_ = trace_height_ / 2;
  // Reallocated and zeroed at each layout, with 40 slots past the points.
  trace_data_.assign(static_cast<size_t>(point_count_) + 40, 0);
  // Levels taken for the old trace would be read past its end.
  pass_levels_taken_ = false;
  ClearData();
  // The DIB canvas covers only the trace, not the scales or bevel.
  DIBCanvas()->SetBounds(0, 0, point_count_, trace_height_);
  UpdateEffectLevels();
  UpdateBytesPerRefresh();
  // Divisions drop by 2 until each holds 10 rows, but not below 2: height 46 goes 10, 8, 6, then 4
  // with 11 rows each.
  amp_divisions_ = 10;
  while (trace_height_ / amp_divisions_ < 10 && amp_divisions_ > 2) amp_divisions_ -= 2;
  // The picture restarts: the Scroll columns, and the readout's saved pixels,
  // which belong to the old one.
  scroll_column_ = -bar_width_;
  bar_position_ = 0;
  readout_saved_valid_ = false;
  scroll_columns_.clear();
  ++passes_;
}

// Callers hold the display lock; efNone leaves both levels as they are.
void TMMOscope::UpdateEffectLevels() {
  if (effect_ == efPeak) {
    // Peak marks the middle third: height 90 gives 30 and 60.
    effect_low_ = trace_height_ / 3;
    effect_high_ = trace_height_ - effect_low_;
  } else if (effect_ == efSplit) {
    effect_low_ = 0;
    effect_high_ = half_height_;
  }
}

void TMMOscope::RaiseToMinimum() {
  // SetBounds raises the size and lays out; an equal size still needs the layout.
  SetBounds(Left(), Top(), Width(), Height());
}

// ---- writers ----

void TMMOscope::SetIndexedColor(int index, vcl::TColor value) {
  // An index outside colors_ or an unchanged colour is ignored; this check runs before the lock.
  if (index < 0 || index >= static_cast<int>(colors_.size()) || colors_[static_cast<size_t>(index)] == value)
    return;
  {
    std::lock_guard lock(DisplayLock());
    colors_[static_cast<size_t>(index)] = value;
  }
  Invalidate();
}

void TMMOscope::SetEnabled(bool value) {
  if (value == Enabled()) return;
  {
    std::lock_guard lock(DisplayLock());
    // The switch changes under the lock the pass takes.
    inherited::SetEnabled(value);
  }
  Invalidate();
}

void TMMOscope::SetAccelerate(bool value) {
  // StoreLocked reports whether the value changed; turning acceleration off in scroll mode
  // repaints.
  if (!StoreLocked(accelerate_, value)) return;
  if (!value && scroll_) Invalidate();
}

void TMMOscope::SetScroll(bool value) {
  if (value == scroll_) return;
  {
    // Together with the bytes a refresh in the new mode reads.
    std::lock_guard lock(DisplayLock());
    scroll_ = value;
    UpdateBytesPerRefresh();
  }
  // Changed lays out again, restarting the scroll column and the trace.
  Changed();
}

void TMMOscope::SetDrawMidLine(bool value) {
  if (!StoreLocked(draw_mid_line_, value)) return;
  Invalidate();
}

void TMMOscope::SetKind(TMMOscopeKind value) {
  // Span and offset change in the same locked store as the kind, matching how LevelOf reads them.
  if (StoreLocked(kind_, value, [&] {
        level_span_ = value == okSpikes ? 32767 : 65535;
        level_offset_ = value == okSpikes ? 0 : 32767;
      }))
    Invalidate();
}

void TMMOscope::SetBarWidth(int32_t value) {
  // A bar is at least 1 pixel wide.
  value = std::max(value, 1);
  if (!StoreLocked(bar_width_, value)) return;
  Invalidate();
}

void TMMOscope::SetBitLength(TMMBits value) {
  if (StoreLocked(bit_length_, value, [&] { UpdateBytesPerRefresh(); })) Invalidate();
}

void TMMOscope::SetChannel(TMMChannel value) {
  if (StoreLocked(channel_, value, [&] { UpdateBytesPerRefresh(); })) Invalidate();
}

void TMMOscope::SetSampleRate(int32_t value) {
  if (value == sample_rate_) return;
  {
    std::lock_guard lock(DisplayLock());
    // Compared before the clamp: 96000 is stored as 88200.
    sample_rate_ = std::clamp(value, 8000, 88200);
  }
  Invalidate();
}

void TMMOscope::SetMode(TMMMode value) {
  if (StoreLocked(mode_, value, [&] {
        // channels_ follows the mode so the byte count uses the right frame size.
        channels_ = ChannelsOfMode(value);
        UpdateBytesPerRefresh();
      }))
    Invalidate();
}

void TMMOscope::SetSteps(int32_t value) {
  // Steps is kept within 1..9.
  value = std::clamp(value, 1, 9);
  if (!StoreLocked(steps_, value)) return;
  Invalidate();
}

void TMMOscope::SetZoom(int32_t value) {
  // Zoom 0 is refused outright; other values are clamped, so 12 becomes 9 and -20 becomes -9.
  if (value == 0) return;
  value = std::clamp(value, -9, 9);
  if (value == zoom_) return;
  {
    std::lock_guard lock(DisplayLock());
    zoom_ = value;
    UpdateBytesPerRefresh();
  }
  Invalidate();
}

void TMMOscope::SetGain(int32_t value) {
  // Values outside -8..32 are ignored, not clamped; gain 8 makes the factor 16, doubling every
  // level.
  if (value < -8 || value > 32 || value + 8 == gain_factor_) return;
  {
    std::lock_guard lock(DisplayLock());
    gain_factor_ = value + 8;
  }
  Invalidate();
}

void TMMOscope::SetEffect(TMMOscopeEffect value) {
  {
    std::lock_guard lock(DisplayLock());
    // No change check: each write recomputes the levels and invalidates.
    effect_ = value;
    UpdateEffectLevels();
  }
  Invalidate();
}

void TMMOscope::SetDrawAmpScale(bool value) {
  if (!StoreLocked(draw_amp_scale_, value)) return;
  // The minimum size depends on the scales, so the size is raised if needed and laid out again.
  RaiseToMinimum();
  Invalidate();
}

void TMMOscope::SetDrawTimeScale(bool value) {
  if (!StoreLocked(draw_time_scale_, value)) return;
  RaiseToMinimum();
  Invalidate();
}

void TMMOscope::SetDrawGrid(bool value) {
  if (!StoreLocked(draw_grid_, value)) return;
  Invalidate();
}

// No invalidate: the filter applies from the next StoreTrace.
void TMMOscope::SetLowPass(bool value) { StoreLocked(low_pass_, value); }

void TMMOscope::SetFFTLength(int32_t value) {
  // Clamped to 1..4096 and rounded down to a power of two: 1000 becomes 512, 0 becomes 1.
  value = static_cast<int32_t>(std::bit_floor(static_cast<uint32_t>(std::clamp(value, 1, 4096))));
  if (value == fft_length_) return;
  {
    std::lock_guard lock(DisplayLock());
    fft_length_ = value;
    // Outside scroll mode the length is stored but does not enter the byte count; SetScroll
    // recomputes it when scrolling starts.
    if (!scroll_) return;
    UpdateBytesPerRefresh();
  }
  Invalidate();
}

void TMMOscope::GainOverflow() {
  // Raised only when a handler is assigned.
  if (OnGainOverflow) OnGainOverflow(this);
}

void TMMOscope::PcmOverflow() {
  if (OnPcmOverflow) OnPcmOverflow(this);
}

void TMMOscope::Dispatch(vcl::TMessage& message) {
  switch (message.Msg) {
    case plat::WM_PAINT: {
      // Before the canvas lock the paint takes: display lock, then canvas lock.
      std::lock_guard lock(DisplayLock());
      return inherited::Dispatch(message);
    }
    case plat::WM_CAPTURECHANGED:
    case vcl::CM_CANCELMODE:
      // Losing the capture ends the mouse action before the default handling.
      CaptureLost();
      return inherited::Dispatch(message);
    default:
      return inherited::Dispatch(message);
  }
}

// ---- published ----

VCL_IMPLEMENT_CLASS(
    TMMOscope,
    EnumProp("Align", &TMMOscope::Align, &TMMOscope::SetAlign,
             {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"})
        .Default(vcl::alNone),
    ObjProp("Bevel", &TMMOscope::Bevel, &TMMOscope::SetBevel),
    ObjProp("BackGroundDIB", &TMMOscope::BackGroundDIB, &TMMOscope::SetBackGroundDIB),
    BoolProp("UseBackGroundDIB", &TMMOscope::UseBackGroundDIB, &TMMOscope::SetUseBackGroundDIB)
        .Default(false),
    BoolProp("PaletteRealize", &TMMOscope::PaletteRealize, &TMMOscope::SetPaletteRealize).Default(false),
    BoolProp("PaletteMapped", &TMMOscope::PaletteMapped, &TMMOscope::SetPaletteMapped).Default(false),
    ColorProp("Color", &TMMOscope::Color, &TMMOscope::SetColor)
        .Default(vcl::clBlack)
        .Stored(&TMMOscope::IsColorStored),
    IntProp("Cursor", &TMMOscope::Cursor, &TMMOscope::SetCursor)
        .Default(vcl::crCross)
        .Idents(vcl::CursorIdents()),
    BoolProp("ParentColor", &TMMOscope::ParentColor, &TMMOscope::SetParentColor).Default(false),
    BoolProp("ParentShowHint", &TMMOscope::ParentShowHint, &TMMOscope::SetParentShowHint).Default(true),
    RefProp("PopupMenu", &TMMOscope::PopupMenu, &TMMOscope::SetPopupMenu),
    BoolProp("ShowHint", &TMMOscope::ShowHint, &TMMOscope::SetShowHint)
        .Default(false)
        .Stored(&TMMOscope::IsShowHintStored),
    BoolProp("Visible", &TMMOscope::Visible, &TMMOscope::SetVisible).Default(true),
    BoolProp("ShowInfo", &TMMOscope::ShowInfo, &TMMOscope::SetShowInfo).Default(true),
    BoolProp("Enabled", &TMMOscope::Enabled, &TMMOscope::SetEnabled).Default(true),
    BoolProp("Accelerate", &TMMOscope::Accelerate, &TMMOscope::SetAccelerate).Default(true),
    BoolProp("Scroll", &TMMOscope::Scroll, &TMMOscope::SetScroll).Default(false),
    BoolProp("DrawMidLine", &TMMOscope::DrawMidLine, &TMMOscope::SetDrawMidLine).Default(false),
    EnumProp("Kind", &TMMOscope::Kind, &TMMOscope::SetKind,
             {"okDots", "okConLines", "okVertLines", "okMirLines", "okSpikes"})
        .Default(okDots),
    ColorProp("ForegroundColor", &TMMOscope::ForegroundColor, &TMMOscope::SetForegroundColor)
        .Default(vcl::clAqua),
    ColorProp("InactiveColor", &TMMOscope::InactiveColor, &TMMOscope::SetInactiveColor).Default(vcl::clTeal),
    ColorProp("EffectColor", &TMMOscope::EffectColor, &TMMOscope::SetEffectColor).Default(vcl::clRed),
    ColorProp("DisabledColor", &TMMOscope::DisabledColor, &TMMOscope::SetDisabledColor).Default(vcl::clGray),
    ColorProp("ScaleTextColor", &TMMOscope::ScaleTextColor, &TMMOscope::SetScaleTextColor)
        .Default(vcl::clBlack),
    ColorProp("ScaleLineColor", &TMMOscope::ScaleLineColor, &TMMOscope::SetScaleLineColor)
        .Default(vcl::clBlack),
    ColorProp("GridColor", &TMMOscope::GridColor, &TMMOscope::SetGridColor).Default(vcl::clGray),
    ColorProp("BarColor", &TMMOscope::BarColor, &TMMOscope::SetBarColor).Default(vcl::clGray),
    ColorProp("BarTickColor", &TMMOscope::BarTickColor, &TMMOscope::SetBarTickColor).Default(vcl::clWhite),
    ColorProp("SelectionColor", &TMMOscope::SelectionColor, &TMMOscope::SetSelectionColor)
        .Default(vcl::clRed),
    ColorProp("SelectionDotColor", &TMMOscope::SelectionDotColor, &TMMOscope::SetSelectionDotColor)
        .Default(vcl::clRed),
    ColorProp("LocatorColor", &TMMOscope::LocatorColor, &TMMOscope::SetLocatorColor).Default(vcl::clYellow),
    IntProp("BarWidth", &TMMOscope::BarWidth, &TMMOscope::SetBarWidth).Default(5),
    EnumProp("BitLength", &TMMOscope::BitLength, &TMMOscope::SetBitLength, {"b8Bit", "b16Bit"})
        .Default(engine::b8Bit),
    EnumProp("Channel", &TMMOscope::Channel, &TMMOscope::SetChannel, {"chBoth", "chLeft", "chRight"})
        .Default(engine::chBoth),
    IntProp("SampleRate", &TMMOscope::SampleRate, &TMMOscope::SetSampleRate).Default(11025),
    EnumProp("Mode", &TMMOscope::Mode, &TMMOscope::SetMode, {"mMono", "mStereo", "mMultiChannel"})
        .Default(engine::mMono),
    IntProp("Steps", &TMMOscope::Steps, &TMMOscope::SetSteps).Default(1),
    IntProp("Zoom", &TMMOscope::Zoom, &TMMOscope::SetZoom).Default(1),
    IntProp("Gain", &TMMOscope::Gain, &TMMOscope::SetGain).Default(0),
    EnumProp("Effect", &TMMOscope::Effect, &TMMOscope::SetEffect, {"efNone", "efPeak", "efSplit"})
        .Default(efNone),
    BoolProp("DrawAmpScale", &TMMOscope::DrawAmpScale, &TMMOscope::SetDrawAmpScale).Default(false),
    BoolProp("DrawTimeScale", &TMMOscope::DrawTimeScale, &TMMOscope::SetDrawTimeScale).Default(false),
    BoolProp("DrawGrid", &TMMOscope::DrawGrid, &TMMOscope::SetDrawGrid).Default(false),
    IntProp("FFTLength", &TMMOscope::FFTLength, &TMMOscope::SetFFTLength).Default(128),
    BoolProp("LowPass", &TMMOscope::LowPass, &TMMOscope::SetLowPass).Default(false),
    BoolProp("Locked", &TMMOscope::Locked, &TMMOscope::SetLocked).Default(false),
    BoolProp("UseSelection", &TMMOscope::UseSelection, &TMMOscope::SetUseSelection).Default(false),
    EventProp("OnClick", &TMMOscope::OnClick), EventProp("OnDblClick", &TMMOscope::OnDblClick),
    EventProp("OnMouseDown", &TMMOscope::OnMouseDown), EventProp("OnMouseMove", &TMMOscope::OnMouseMove),
    EventProp("OnMouseUp", &TMMOscope::OnMouseUp), EventProp("OnDragDrop", &TMMOscope::OnDragDrop),
    EventProp("OnDragOver", &TMMOscope::OnDragOver), EventProp("OnEndDrag", &TMMOscope::OnEndDrag),
    EventProp("OnStartDrag", &TMMOscope::OnStartDrag),
    EventProp("OnGainOverflow", &TMMOscope::OnGainOverflow),
    EventProp("OnPcmOverflow", &TMMOscope::OnPcmOverflow), EventProp("OnDrawLine", &TMMOscope::OnDrawLine),
    EventProp("OnPostPaint", &TMMOscope::OnPostPaint), EventProp("OnSelecting", &TMMOscope::OnSelecting),
    EventProp("OnSelectEnd", &TMMOscope::OnSelectEnd), EventProp("OnArrayNew", &TMMOscope::OnArrayNew),
    EventProp("OnArrayFull", &TMMOscope::OnArrayFull), EventProp("OnUpdate", &TMMOscope::OnUpdate))

}  // namespace displays
