/*
 * Draws a scrolling or wrapping spectrogram: each refresh turns one block of PCM into FFT bin
 * levels and paints them as one column of palette indices in a DIB. The free routines do the
 * numeric work (palette ramps, mapping image rows to FFT bins, bin levels, column composition,
 * scale labels), and TMMSpectrogram connects them to its properties. RefreshPCMData runs
 * ComputeBins and then DrawSpectrogram under the display lock, which also guards each setter that
 * touches state a pass reads; setters that change geometry or sampling rebuild the row-to-bin map
 * and the divisions. A right-button selection drag and a left-button frequency read-out box are
 * both ended by CancelMouseModes.
 */
#include "displays/MMSpectrogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "engine/MMObj.h"
#include "engine/MMPCMSup.h"
#include "engine/MMUtils.h"
#include "engine/MMUtilsBitmaps.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/TextLayout.h"
#include "platform/user/Cursor.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "platform/vcl/TypInfo.h"

namespace displays {

using Lock = std::lock_guard<std::recursive_mutex>;

using engine::TMMBits;
using engine::TMMChannel;
using engine::TMMMode;

namespace {

constexpr int32_t kEntries = kSpectrogramLastEntry - kSpectrogramFirstEntry + 1;  // 236
constexpr int32_t kEmbossMiddle = kEntries / 2;                                   // 118
// The library cursors of the selection: inside it, moving it, and its edges.
constexpr vcl::TCursor kCursorInSelection = 2003;
constexpr vcl::TCursor kCursorMoveSelection = 2004;
constexpr vcl::TCursor kCursorSelectionEdge = 2009;

// The ramps' constants are extended-precision values: with doubles some
// products land on the other side of a whole number (copper green at level
// 150 would read 117 instead of 116).
static_assert(std::numeric_limits<long double>::digits == 64, "the palettes need 80-bit extended arithmetic");

// Truncates toward zero before clamping to a byte, so a ramp that overshoots saturates instead of
// wrapping: -3.7 becomes 0 and 300.2 becomes 255.
uint8_t Component(long double value) {
  return static_cast<uint8_t>(std::clamp<long double>(std::trunc(value), 0, 255));
}

TMMSpectrogramRGB Rgb(long double r, long double g, long double b) {
  return {Component(r), Component(g), Component(b)};
}

// The value is clamped to the int32_t range before conversion, so an out-of-range level such as a
// huge logarithm becomes INT32_MAX or INT32_MIN rather than an out-of-range float-to-int
// conversion.
int32_t TruncExtended(long double value) {
  constexpr long double lo = std::numeric_limits<int32_t>::min();
  constexpr long double hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::trunc(std::clamp(value, lo, hi)));
}

int16_t Saturate16(long double value) {
  return static_cast<int16_t>(std::clamp<long double>(std::trunc(value), -32768, 32767));
}

// The spectrograms in run mode; changed on the main thread, read by passes
// on any thread.
std::mutex& SpectrogramListMutex() {
  static std::mutex m;
  return m;
}
// Function-local statics are built on first use, so initialisation order between files does not
// matter; every reader and writer in this file holds SpectrogramListMutex.
std::vector<TMMSpectrogram*>& SpectrogramList() {
  static std::vector<TMMSpectrogram*> list;
  return list;
}

}  // namespace

// ---- routines ----

TMMSpectrogramRGB SpectrogramPaletteColor(TMMSpectrogramPalette palette, int32_t entry) {
  // v is computed in integers before the conversion, so it is a whole level from 0 at the first
  // entry to 254 at the last (235*256/236 truncates); entry first+118 gives 30208/236 = 128.
  const long double v = ((entry - kSpectrogramFirstEntry) * 256) / kEntries;
  auto hsv = [&] {
    // Four bands of 64 levels: starting from pure blue, green rises to 255, then blue falls, then
    // red rises, then green falls; v = 64 gives (0, 255, 254).
    if (v < 64) return Rgb(0, 4 * v, 255);
    if (v < 128) return Rgb(0, 255, 510 - 4 * v);
    if (v < 192) return Rgb(4 * v - 510, 255, 0);
    return Rgb(255, 1020 - 4 * v, 0);
  };
  switch (palette) {
    case spHSV:
      return hsv();
    case spThreshold:
      // v < 16 holds for the first 15 entries (14*256/236 = 15), which are black.
      return v < 16 ? Rgb(0, 0, 0) : hsv();
    case spBlackWhite:
      return Rgb(v, v, v);
    case spWhiteBlack:
      return Rgb(255 - v, 255 - v, 255 - v);
    case spBone:
      if (v < 96) return Rgb(0.88889L * v, 0.88889L * v, 1.2L * v);
      if (v < 192) return Rgb(0.88889L * v, 1.2L * v - 29, 0.88889L * v + 29);
      return Rgb(1.2L * v - 60, 0.88889L * v + 29, 0.88889L * v + 29);
    case spCopper:
      return Rgb(v >= 208 ? 255 : 1.23L * v, 0.78L * v, v / 2);
    case spCool:
      return Rgb(v, 255 - v, 255);
    case spHot:
      // Three bands: red climbs first (the +0.5 rounds it), then green, then blue from v = 192; at
      // v = 96 green starts at 2.
      if (v < 96) return Rgb(2.66667L * v + 0.5L, 0, 0);
      if (v < 192) return Rgb(255, 2.66667L * v - 254, 0);
      return Rgb(255, 255, 4 * v - 766);
  }
  return hsv();
}

// Example: at 11025 Hz the base may reach 4512.5 Hz at scale 1 and 1128.125 Hz at scale 4; scales
// below 1 divide by 1.
float SpectrogramBaseLimit(int32_t sample_rate, float scale) {
  // At scale 1 the image keeps at least its top 1000 Hz; at higher scales the
  // same share of the smaller range, so the top stays above the base.
  return static_cast<float>((sample_rate / 2.0L - 1000) / std::max(scale, 1.0f));
}

// For each image row, counted from the bottom (y = 0), fills in the first FFT bin it shows and the
// end of its bin range. f0 is the base in bins, and the rest of the half spectrum, divided by
// scale, is spread over the rows. With FFT length 128, height 32, base 0 and scale 1, row y starts
// at bin 2y and ends at 2y + 2. A row whose range holds only its first bin gets end 0, and a row
// that starts on the same bin as the row below gets -1, so ComposeSpectrogramColumn paints it with
// that row.
void BuildSpectrogramFrequencyMap(int32_t fft_length, int32_t sample_rate, float scale, float base,
                                  int32_t height, int32_t* row_first_bin, int32_t* row_end_bin) {
  // The writes below need at least one row, and the bin formula divides by the rate.
  if (height <= 0 || sample_rate <= 0) return;
  const int32_t half = fft_length / 2;
  const float f0 = static_cast<float>(static_cast<long double>(base) / sample_rate * fft_length);
  for (int32_t y = 0; y < height; ++y) {
    // The 0.01 lets a position just under a whole bin count as that bin.
    const long double b = std::floor(0.01L + f0 +
                                     (static_cast<long double>(y) / height) *
                                         (half - static_cast<long double>(scale) * f0) / scale);
    const int32_t bin = engine::IntClamp(TruncExtended(b), 0, half - 1);
    row_first_bin[y] = bin;
    if (y > 0) row_end_bin[y - 1] = bin;
  }
  // The top row's range runs to the last bin, so its own bins are shown.
  row_end_bin[height - 1] = half;
  // A range that does not reach past its first bin is set to 0, so only the first bin is read.
  for (int32_t y = 0; y < height; ++y)
    if (row_end_bin[y] <= row_first_bin[y] + 1) row_end_bin[y] = 0;
  // The walk goes downward so each comparison sees the lower row's real first bin; an upward walk
  // would compare with a row already set to -1 and mark only every other repeat.
  for (int32_t y = height - 1; y >= 1; --y) {
    if (row_first_bin[y] == row_first_bin[y - 1]) {
      row_first_bin[y] = -1;
      row_end_bin[y] = 0;
    }
  }
}

// Turns one bin's real and imaginary parts into an unclamped palette level, with offset = -90 -
// sensitivy running from 0 down to -81. Linear: 3 and 4 give p = 25 and sqrt 5, so at amp 1 and
// sensitivy -90 the result is 5 + 0 + 10 = 15. Logarithmic: ln 25 = 3.22, times 20 gives 64, plus
// 10 gives 74.
int32_t SpectrogramBinValue(int32_t re, int32_t im, bool log_amp, float amp_factor, int32_t sensitivy) {
  // In 64 bits: two 16-bit extremes would wrap a 32-bit sum to a negative.
  const int64_t p = static_cast<int64_t>(re) * re + static_cast<int64_t>(im) * im;
  const long double offset = -90 - sensitivy;
  if (!log_amp) return TruncExtended(std::sqrt(static_cast<long double>(p)) * amp_factor + offset) + 10;
  // p is raised to at least 1 so a silent bin takes log 1 = 0 instead of the logarithm of zero.
  const long double lp = std::log(static_cast<long double>(std::max<int64_t>(p, 1)));
  return TruncExtended(lp * (20 * static_cast<long double>(amp_factor)) + 2 * offset) + 10;
}

// Walks the rows as groups (a row plus the -1 rows above it) and gives each group the loudest of
// its bins, or its first bin alone when its end is 0. The clamped palette index is written into
// column top-down, so row 0 lands in the last byte.
void ComposeSpectrogramColumn(const int32_t* values, const int32_t* row_first_bin, const int32_t* row_end_bin,
                              int32_t height, bool embossed, int16_t* history, uint8_t* column) {
  int32_t group = 0;
  int32_t previous = kSpectrogramFirstEntry;
  int32_t y = 0;
  while (y < height) {
    const int32_t first = std::max(row_first_bin[y], 0);
    int32_t top = y + 1;
    while (top < height && row_first_bin[top] == -1) ++top;
    int32_t value = values[first];
    if (row_end_bin[y] > 0) value = *std::max_element(values + first, values + row_end_bin[y]);
    if (embossed) {
      // history[group] holds the clamped level of group-1 from the previous column, so the pixel
      // shows how this group differs from that lower neighbour, centred on kEmbossMiddle: 100
      // before and 90 now give 100 - 90 + 118 = 128.
      const int32_t e = history[group] - value + kEmbossMiddle;
      history[group] = static_cast<int16_t>(previous);
      // Kept within the palette so a loud linear value cannot wrap 16 bits.
      previous = engine::IntClamp(value, kSpectrogramFirstEntry, kSpectrogramLastEntry);
      value = e;
      ++group;
    }
    const auto pixel =
        static_cast<uint8_t>(engine::IntClamp(value, kSpectrogramFirstEntry, kSpectrogramLastEntry));
    for (; y < top; ++y) column[height - 1 - y] = pixel;
  }
}

// Starts with one division per kilohertz of the half rate, times scale, and halves until each
// division gets at least 10 pixels: 11025 Hz at scale 1 starts at 5, and a 40-pixel image halves
// it to 2 because 40 / 5 = 8.
int32_t SpectrogramFreqDivisions(int32_t sample_rate, float scale, int32_t height) {
  int32_t n = TruncExtended(sample_rate / 2.0L / 1000 * scale);
  while (n > 1 && height / n < 10) n /= 2;
  return std::max(n, 1);
}

// Labels run from the base to the top of the shown range in equal steps; at 11025 Hz, base 0,
// scale 1 and 5 divisions the step is 1.1025 kHz.
std::vector<std::string> SpectrogramScaleLabels(int32_t sample_rate, float scale, float base,
                                                int32_t divisions) {
  divisions = std::max(divisions, 1);
  const long double step =
      (sample_rate / 2.0L - static_cast<long double>(scale) * base) / divisions / scale / 1000;
  std::vector<std::string> labels;
  char text[32];
  for (int32_t i = 0; i <= divisions; ++i) {
    const long double khz = i * step + static_cast<long double>(base) / 1000;
    // With no base and scale 1 the labels are whole kilohertz, rounded after subtracting 0.05:
    // 5.5125 becomes 5 and 2.205 becomes 2. Otherwise they get two decimals.
    if (base == 0 && scale == 1)
      std::snprintf(text, sizeof text, "%d", TruncExtended(std::nearbyint(khz - 0.05L)));
    else
      std::snprintf(text, sizeof text, "%4.2Lf", khz);
    labels.emplace_back(text);
  }
  return labels;
}

// ---- TMMSpectrogram ----

VCL_IMPLEMENT_CLASS(
    TMMSpectrogram,
    EnumProp("Align", &TMMSpectrogram::Align, &TMMSpectrogram::SetAlign,
             {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"})
        .Default(vcl::alNone),
    // Made with the cross; the default cursor is then the one to write.
    IntProp("Cursor", &TMMSpectrogram::Cursor, &TMMSpectrogram::SetCursor)
        .Default(vcl::crCross)
        .Idents(vcl::CursorIdents()),
    ObjProp("Bevel", &TMMSpectrogram::Bevel, &TMMSpectrogram::SetBevel),
    RefProp("PopupMenu", &TMMSpectrogram::PopupMenu, &TMMSpectrogram::SetPopupMenu),
    BoolProp("ParentShowHint", &TMMSpectrogram::ParentShowHint, &TMMSpectrogram::SetParentShowHint)
        .Default(true),
    BoolProp("ShowHint", &TMMSpectrogram::ShowHint, &TMMSpectrogram::SetShowHint)
        .Default(false)
        .Stored(&TMMSpectrogram::IsShowHintStored),
    BoolProp("Visible", &TMMSpectrogram::Visible, &TMMSpectrogram::SetVisible).Default(true),
    BoolProp("PaletteRealize", &TMMSpectrogram::PaletteRealize, &TMMSpectrogram::SetPaletteRealize)
        .Default(true),
    BoolProp("PaletteMapped", &TMMSpectrogram::PaletteMapped, &TMMSpectrogram::SetPaletteMapped)
        .Default(false),
    BoolProp("ShowInfo", &TMMSpectrogram::ShowInfo, &TMMSpectrogram::SetShowInfo).Default(true),
    BoolProp("Enabled", &TMMSpectrogram::Enabled, &TMMSpectrogram::SetEnabled).Default(true),
    BoolProp("DrawScale", &TMMSpectrogram::DrawScale, &TMMSpectrogram::SetDrawScale).Default(false),
    BoolProp("Accelerate", &TMMSpectrogram::Accelerate, &TMMSpectrogram::SetAccelerate).Default(true),
    BoolProp("Scroll", &TMMSpectrogram::Scroll, &TMMSpectrogram::SetScroll).Default(false),
    ColorProp("ScaleTextColor", &TMMSpectrogram::ScaleTextColor, &TMMSpectrogram::SetScaleTextColor)
        .Default(vcl::clBlack),
    ColorProp("ScaleLineColor", &TMMSpectrogram::ScaleLineColor, &TMMSpectrogram::SetScaleLineColor)
        .Default(vcl::clBlack),
    ColorProp("BarColor", &TMMSpectrogram::BarColor, &TMMSpectrogram::SetBarColor).Default(vcl::clGray),
    ColorProp("BarTickColor", &TMMSpectrogram::BarTickColor, &TMMSpectrogram::SetBarTickColor)
        .Default(vcl::clWhite),
    ColorProp("SelectionColor", &TMMSpectrogram::SelectionColor, &TMMSpectrogram::SetSelectionColor)
        .Default(vcl::clRed),
    ColorProp("SelectionDotColor", &TMMSpectrogram::SelectionDotColor, &TMMSpectrogram::SetSelectionDotColor)
        .Default(vcl::clRed),
    ColorProp("LocatorColor", &TMMSpectrogram::LocatorColor, &TMMSpectrogram::SetLocatorColor)
        .Default(vcl::clYellow),
    IntProp("BarWidth", &TMMSpectrogram::BarWidth, &TMMSpectrogram::SetBarWidth).Default(5),
    EnumProp("Mode", &TMMSpectrogram::Mode, &TMMSpectrogram::SetMode, {"mMono", "mStereo", "mMultiChannel"})
        .Default(engine::mMono),
    EnumProp("BitLength", &TMMSpectrogram::BitLength, &TMMSpectrogram::SetBitLength, {"b8Bit", "b16Bit"})
        .Default(engine::b8Bit),
    EnumProp("Channel", &TMMSpectrogram::Channel, &TMMSpectrogram::SetChannel,
             {"chBoth", "chLeft", "chRight"})
        .Default(engine::chBoth),
    IntProp("SampleRate", &TMMSpectrogram::SampleRate, &TMMSpectrogram::SetSampleRate).Default(11025),
    EnumProp("Gain", &TMMSpectrogram::Gain, &TMMSpectrogram::SetGain, {"sgrNone", "sgr6db", "sgr12db"})
        .Default(sgrNone),
    IntProp("FFTLength", &TMMSpectrogram::FFTLength, &TMMSpectrogram::SetFFTLength).Default(128),
    EnumProp("Window", &TMMSpectrogram::Window, &TMMSpectrogram::SetWindow,
             {"fwRectangular", "fwHamming", "fwHanning", "fwBlackman", "fwGaussian", "fwWelch", "fwParzen"})
        .Default(engine::fwHamming),
    BoolProp("LogAmp", &TMMSpectrogram::LogAmp, &TMMSpectrogram::SetLogAmp).Default(false),
    BoolProp("Embossed", &TMMSpectrogram::Embossed, &TMMSpectrogram::SetEmbossed).Default(false),
    IntProp("AmplitudeScale", &TMMSpectrogram::AmplitudeScale, &TMMSpectrogram::SetAmplitudeScale)
        .Default(100),
    IntProp("FrequencyBase", &TMMSpectrogram::FrequencyBase, &TMMSpectrogram::SetFrequencyBase).Default(0),
    IntProp("FrequencyScale", &TMMSpectrogram::FrequencyScale, &TMMSpectrogram::SetFrequencyScale).Default(1),
    IntProp("Sensitivy", &TMMSpectrogram::Sensitivy, &TMMSpectrogram::SetSensitivy).Default(-90),
    EnumProp("PaletteTyp", &TMMSpectrogram::PaletteTyp, &TMMSpectrogram::SetPaletteTyp,
             {"spHSV", "spThreshold", "spBlackWhite", "spWhiteBlack", "spBone", "spCopper", "spCool",
              "spHot"})
        .Default(spThreshold),
    BoolProp("Locked", &TMMSpectrogram::Locked, &TMMSpectrogram::SetLocked).Default(false),
    BoolProp("UseSelection", &TMMSpectrogram::UseSelection, &TMMSpectrogram::SetUseSelection).Default(false),
    EventProp("OnPcmOverflow", &TMMSpectrogram::OnPcmOverflow),
    EventProp("OnSelecting", &TMMSpectrogram::OnSelecting),
    EventProp("OnSelectEnd", &TMMSpectrogram::OnSelectEnd), EventProp("OnClick", &TMMSpectrogram::OnClick),
    EventProp("OnDblClick", &TMMSpectrogram::OnDblClick),
    EventProp("OnMouseDown", &TMMSpectrogram::OnMouseDown),
    EventProp("OnMouseMove", &TMMSpectrogram::OnMouseMove),
    EventProp("OnMouseUp", &TMMSpectrogram::OnMouseUp), EventProp("OnDragDrop", &TMMSpectrogram::OnDragDrop),
    EventProp("OnDragOver", &TMMSpectrogram::OnDragOver), EventProp("OnEndDrag", &TMMSpectrogram::OnEndDrag),
    EventProp("OnStartDrag", &TMMSpectrogram::OnStartDrag))

TMMSpectrogram::TMMSpectrogram(vcl::TComponent* owner)
    : TMMDIBGraphicControl(owner),
      fft_data_(kSpectrogramMaxFFT),
      emboss_history_(kSpectrogramMaxFFT / 2),
      window_table_(kSpectrogramMaxFFT),
      bin_values_(kSpectrogramMaxFFT / 2),
      work_(kSpectrogramMaxFFT) {
  SetPaletteRealize(true);
  // Order 3 is the smallest FFT that SetFFTLength makes (length 8); it gives fft_ an object before
  // the length is set below.
  fft_ = engine::CreateFFT(3);
  SetColor(vcl::clBlack);
  SetCursor(vcl::crCross);
  // This goes through the class's own SetBounds, which enforces the minimum size and runs Changed
  // to size the image, the DIB and the row maps.
  SetBounds(Left(), Top(), 194, 90);
  SetFFTLength(128);
  // Built now, so a display made in code is not drawn with black entries
  // until its palette is first changed; a stored form builds it in Loaded.
  ApplyPalette();
  // Only run-mode displays join the list that full redraws mark; a display that leaves design mode
  // later joins through ChangeDesignMode.
  if (!DesignMode()) RegisterSpectrogram();
}

// The display leaves the list first, under its mutex, so another display's MarkOthersForRepaint no
// longer reaches it while it is being destroyed.
TMMSpectrogram::~TMMSpectrogram() {
  UnregisterSpectrogram();
  // Releases the cursor confinement that a read-out set in MouseDown.
  if (readout_active_) plat::ClipCursor(nullptr);
  engine::FreeFFT(fft_);
}

void TMMSpectrogram::RegisterSpectrogram() {
  std::lock_guard list(SpectrogramListMutex());
  auto& all = SpectrogramList();
  // Registering twice leaves one entry, since both the constructor and ChangeDesignMode may
  // register.
  if (std::find(all.begin(), all.end(), this) == all.end()) all.push_back(this);
}

void TMMSpectrogram::UnregisterSpectrogram() {
  std::lock_guard list(SpectrogramListMutex());
  auto& all = SpectrogramList();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// Sets the flag that makes each other registered display redraw its whole image at its next pass.
void TMMSpectrogram::MarkOthersForRepaint() {
  std::lock_guard list(SpectrogramListMutex());
  for (TMMSpectrogram* other : SpectrogramList())
    if (other != this) other->full_repaint_ = true;
}

void TMMSpectrogram::ChangeDesignMode(bool value) {
  inherited::ChangeDesignMode(value);
  if (!DesignMode()) RegisterSpectrogram();
}

// ---- display protocol ----

void TMMSpectrogram::SetWaveFormat(const plat::WAVEFORMATEX* format) {
  const TMMFrameLayout layout = AcceptFrameLayout<EMMSpectrogramError>(format);
  Lock lock(DisplayLock());
  SetSampleRate(layout.sample_rate);
  SetBitLength(layout.bits);
  // SetMode sets channels_ from the mode, so the layout's own channel count is written after it.
  SetMode(layout.Mode());
  // Four channels are one mode with three; a refresh takes whole frames.
  channels_ = layout.channels;
  UpdateBytesPerRefresh();
}

// bit_length_ + 1 is used as the byte size of one sample: two bytes, two channels and FFT length
// 128 give 512 bytes per refresh.
void TMMSpectrogram::UpdateBytesPerRefresh() {
  bytes_per_refresh_ = (bit_length_ + 1) * channels_ * fft_length_;
}

// Reads fft_length_ frames from the block, applies the gain filter and the window, runs the real
// FFT, then scales and saturates its output. It leaves one level per bin in bin_values_, reading
// fft_data_[2k] and [2k+1] as bin k's real and imaginary parts.
void TMMSpectrogram::ComputeBins(const void* data) {
  const int32_t n = fft_length_;
  const bool wide = bit_length_ == engine::b16Bit;
  // Of more channels than two, the first two of each frame are read.
  const bool stereo = channels_ > 1;
  const ptrdiff_t channels = channels_;
  const auto* bytes = static_cast<const uint8_t*>(data);
  auto sample = [&](ptrdiff_t index) -> int32_t {
    if (!wide) return bytes[index];
    int16_t v;  // the block may start at any byte
    std::memcpy(&v, bytes + 2 * index, 2);
    return v;
  };
  auto read = [&](int32_t i) -> int32_t {
    if (!stereo) return sample(i);
    const ptrdiff_t left = i * channels;
    if (channel_ == engine::chLeft) return sample(left);
    if (channel_ == engine::chRight) return sample(left + 1);
    // Signed 16-bit sums are halved by division; 8-bit sums are never negative, so the shift gives
    // the same result as halving.
    if (wide) return (sample(left) + sample(left + 1)) / 2;
    return (sample(left) + sample(left + 1)) >> 1;
  };
  // PcmOverflow fires once for each sample read at or above top.
  int32_t top = 32767;
  if (!wide)
    top = 255;
  else if (stereo && channel_ == engine::chBoth && gain_ != sgr12db)
    top = 32766;
  // Scales a full-range value to about ±1 before the FFT: centred 8-bit samples span ±128 and
  // 16-bit ones ±32768.
  const int64_t divisor = wide ? 32768 : 128;
  // The filter history starts at the first sample, so the first differences are 0 rather than a
  // jump from zero.
  const int32_t s0 = read(0);
  int32_t s1 = s0, s2 = s0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t s = read(i);
    if (s >= top) PcmOverflow();
    int32_t v;
    switch (gain_) {
      case sgr6db:
        v = s - s1;
        break;
      // Second difference: 10, 12, 15 give 15 - 24 + 10 = 1.
      case sgr12db:
        v = s - 2 * s1 + s2;
        break;
      default:
        v = wide ? s : s - 128;
        break;
    }
    s2 = s1;
    s1 = s;
    work_[static_cast<size_t>(i)] =
        static_cast<float>(static_cast<int64_t>(v) * window_table_[static_cast<size_t>(i)] / divisor);
  }
  engine::RealFFT(fft_, work_.data(), 1);
  const long double half = n / 2;
  // Saturated: a loud low tone must not wrap round to a quiet one.
  for (int32_t i = 0; i < n; ++i)
    fft_data_[static_cast<size_t>(i)] = Saturate16(work_[static_cast<size_t>(i)] / half);
  for (int32_t k = 0; k < n / 2; ++k)
    bin_values_[static_cast<size_t>(k)] =
        SpectrogramBinValue(fft_data_[static_cast<size_t>(2 * k)], fft_data_[static_cast<size_t>(2 * k + 1)],
                            log_amp_, amp_factor_, sensitivy_);
}

void TMMSpectrogram::RefreshPCMData(const void* data) {
  Lock lock(DisplayLock());
  // Skipped while a read-out is open: its box is drawn over a frozen copy of the image and
  // restored from that copy, and a new column would not be in it.
  if (!data || !Enabled() || !Visible() || readout_active_) return;
  ComputeBins(data);
  DrawNow([this](void*) { DrawSpectrogram(false); }, nullptr);
}

void TMMSpectrogram::ResetState() {
  full_repaint_ = true;
  sel_start_ = -1;
  sel_end_ = -1;
  // The writing column starts bar_width_ behind the bar, and each pass advances both, so the bar
  // stays bar_width_ columns ahead of the new column.
  scroll_column_ = -bar_width_;
  bar_position_ = 0;
  std::fill(emboss_history_.begin(), emboss_history_.end(), int16_t{0});
}

void TMMSpectrogram::ResetData() {
  Lock lock(DisplayLock());
  if (readout_active_) {
    plat::POINT p{};
    plat::GetCursorPos(&p);
    p = ScreenToClient(p);
    // Sent through Perform so the control's own mouse-up handling runs as it would for a release
    // at the pointer.
    Perform(plat::WM_LBUTTONUP, 0,
            plat::MAKELPARAM(static_cast<plat::WORD>(p.x), static_cast<plat::WORD>(p.y)));
    // A release the control does not take as the end still ends it.
    EndReadout();
  }
  ResetState();
  Refresh();
}

void TMMSpectrogram::PcmOverflow() {
  if (OnPcmOverflow) OnPcmOverflow(this);
}

// ---- properties ----

void TMMSpectrogram::SetEnabled(bool value) {
  // Mouse modes end before the control is disabled, because EndReadout erases the read-out box
  // only while Enabled() holds.
  if (!value) CancelMouseModes();
  {
    Lock lock(DisplayLock());
    inherited::SetEnabled(value);
  }
  Invalidate();
}

void TMMSpectrogram::SetDrawScale(bool value) {
  if (!StoreLocked(draw_scale_, value)) return;
  const int b = BevelExtent();
  // The image needs 5 pixels inside the bevel on both sides, plus 64 more when the scales are
  // drawn. The width is raised to that, or Changed runs directly, because the image rectangle
  // depends on draw_scale_.
  const int min_width = 2 * b + (draw_scale_ ? 69 : 5);
  if (Width() < min_width)
    SetBounds(Left(), Top(), min_width, Height());
  else
    Changed();
  Invalidate();
}

void TMMSpectrogram::SetAccelerate(bool value) {
  if (!StoreLocked(accelerate_, value)) return;
  // The screen moved on its own; the image has to be drawn from the DIB again.
  if (!value && scroll_) Invalidate();
}

void TMMSpectrogram::SetScroll(bool value) {
  if (!StoreLocked(scroll_, value)) return;
  Invalidate();
}

// Indices used in drawing: 0 scale text, 1 scale lines, 2 bar, 3 bar ticks, 5 selection fill, 6
// selection outline.
void TMMSpectrogram::SetColorIndex(int index, vcl::TColor value) {
  if (colors_[static_cast<size_t>(index)] == value) return;
  {
    Lock lock(DisplayLock());
    colors_[static_cast<size_t>(index)] = value;
  }
  Invalidate();
}

void TMMSpectrogram::SetBarWidth(int32_t value) {
  if (value == bar_width_) return;
  {
    Lock lock(DisplayLock());
    bar_width_ = std::max(value, 0);
  }
  Invalidate();
}

void TMMSpectrogram::SetMode(TMMMode value) {
  if (StoreLocked(mode_, value, [&] {
        channels_ = ChannelsOfMode(value);
        UpdateBytesPerRefresh();
      }))
    Invalidate();
}

void TMMSpectrogram::SetBitLength(TMMBits value) {
  if (StoreLocked(bit_length_, value, [&] { UpdateBytesPerRefresh(); })) Invalidate();
}

void TMMSpectrogram::SetChannel(TMMChannel value) {
  if (StoreLocked(channel_, value, [&] { UpdateBytesPerRefresh(); })) Invalidate();
}

// Both the row map and the divisions depend on the rate, so both are rebuilt.
void TMMSpectrogram::SetSampleRate(int32_t value) {
  if (value == sample_rate_) return;
  {
    Lock lock(DisplayLock());
    sample_rate_ = engine::IntClamp(value, 8000, 100000);
    BuildFrequencyMap();
    UpdateFreqDivisions();
  }
  Invalidate();
}

void TMMSpectrogram::SetFFTLength(int32_t value) {
  value = engine::IntClamp(value, 8, kSpectrogramMaxFFT);
  // Rounds down to a power of two: 1000 gives order 9 (since 2 << 9 = 1024 exceeds it) and length
  // 512; the clamp keeps the order at 3 or more.
  int32_t order = 0;
  while ((2 << order) <= value) ++order;
  value = 1 << order;
  if (value == fft_length_) return;
  {
    Lock lock(DisplayLock());
    // The new FFT object is made before the old one is freed, so fft_ never points at a freed
    // object.
    engine::PMMFFTObject fft = engine::CreateFFT(order);
    engine::FreeFFT(fft_);
    fft_ = fft;
    fft_length_ = value;
    engine::BuildFFTWindowTable(window_table_.data(), window_, order);
    BuildFrequencyMap();
    UpdateBytesPerRefresh();
  }
  Invalidate();
}

void TMMSpectrogram::SetWindow(engine::TMMFFTWindow value) {
  StoreLocked(window_, value, [&] {
    int32_t order = 0;
    while ((1 << order) < fft_length_) ++order;
    engine::BuildFFTWindowTable(window_table_.data(), window_, order);
  });
}

void TMMSpectrogram::SetGain(TMMSpectrogramGain value) { StoreLocked(gain_, value); }

void TMMSpectrogram::SetLogAmp(bool value) { StoreLocked(log_amp_, value); }

void TMMSpectrogram::SetEmbossed(bool value) {
  if (StoreLocked(embossed_, value,
                  [&] { std::fill(emboss_history_.begin(), emboss_history_.end(), int16_t{0}); }))
    Invalidate();
}

// Reads amp_factor_ back as a percentage, rounded so that a factor like 0.07f still reads 7.
int32_t TMMSpectrogram::AmplitudeScale() const {
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(amp_factor_) / 0.01));
}

void TMMSpectrogram::SetAmplitudeScale(int32_t value) {
  value = engine::IntClamp(value, 0, 1000);
  if (value == AmplitudeScale()) return;
  Lock lock(DisplayLock());
  amp_factor_ = static_cast<float>(value * 0.01);
}

// Truncated. BuildFrequencyMap may have lowered frequency_base_ to the base limit, so this can
// read less than the value last set.
int32_t TMMSpectrogram::FrequencyBase() const {
  Lock lock(DisplayLock());
  return TruncExtended(frequency_base_);
}

float TMMSpectrogram::FrequencyBaseValue() const {
  Lock lock(DisplayLock());
  return frequency_base_;
}

void TMMSpectrogram::SetFrequencyBase(int32_t value) {
  value = std::max(value, 0);
  if (value == FrequencyBase()) return;
  {
    Lock lock(DisplayLock());
    frequency_base_ = static_cast<float>(value);
    BuildFrequencyMap();
    UpdateFreqDivisions();
  }
  Invalidate();
}

int32_t TMMSpectrogram::FrequencyScale() const { return TruncExtended(frequency_scale_); }

void TMMSpectrogram::SetFrequencyScale(int32_t value) {
  value = engine::IntClamp(value, 1, 16);
  if (value == FrequencyScale()) return;
  {
    Lock lock(DisplayLock());
    frequency_scale_ = static_cast<float>(value);
    BuildFrequencyMap();
    UpdateFreqDivisions();
  }
  Invalidate();
}

// -90 to -9, giving bin offsets from 0 down to -81; there is no redraw, so only later columns
// change.
void TMMSpectrogram::SetSensitivy(int32_t value) {
  Lock lock(DisplayLock());
  sensitivy_ = engine::IntClamp(value, -90, -9);
}

void TMMSpectrogram::SetPaletteTyp(TMMSpectrogramPalette value) {
  if (value == palette_typ_) return;
  palette_typ_ = value;
  // While the form is loading or being read, the palette is left for Loaded to build once the
  // other properties are in.
  if (Loading() || ComponentState().Contains(vcl::csReading)) return;
  ApplyPalette();
}

// Builds a 256-entry LOGPALETTE (version 0x300) with the ramp colours in the entries first to last
// and zeros elsewhere. It hands it to the DIB canvas under the display lock, since passes draw
// with that palette.
void TMMSpectrogram::ApplyPalette() {
  struct {
    plat::WORD version = 0x300;
    plat::WORD count = 256;
    std::array<plat::PALETTEENTRY, 256> entries{};
  } palette;
  for (int32_t i = kSpectrogramFirstEntry; i <= kSpectrogramLastEntry; ++i) {
    const TMMSpectrogramRGB c = SpectrogramPaletteColor(palette_typ_, i);
    palette.entries[static_cast<size_t>(i)] = plat::PALETTEENTRY{c.r, c.g, c.b, 0};
  }
  static_assert(sizeof(palette) == 4 + 256 * sizeof(plat::PALETTEENTRY));
  {
    Lock lock(DisplayLock());
    DIBCanvas()->SetLogPalette(reinterpret_cast<const plat::LOGPALETTE*>(&palette));
  }
  Invalidate();
}

// ---- layout ----

void TMMSpectrogram::SetBounds(int left, int top, int width, int height) {
  // With a bevel extent of 2 and the scales on, the smallest size is 73 by 9.
  const int b = BevelExtent();
  width = std::max(width, 2 * b + (draw_scale_ ? 69 : 5));
  height = std::max(height, 2 * b + 5);
  {
    // The base resizes the picture a pass on another thread may be drawing.
    Lock lock(DisplayLock());
    inherited::SetBounds(left, top, width, height);
  }
  Changed();
}

void TMMSpectrogram::Changed() {
  {
    Lock lock(DisplayLock());
    // The image sits inside the bevel, and also inside a kScaleWidth strip on each side when the
    // scales are drawn.
    vcl::TRect r = vcl::Rect(0, 0, Width(), Height());
    if (draw_scale_) {
      r.left += kScaleWidth;
      r.right -= kScaleWidth;
    }
    const int b = BevelExtent();
    r = vcl::Rect(r.left + b, r.top + b, r.right - b, r.bottom - b);
    image_rect_ = r;
    // At least 4 by 4, so the row buffers and the DIB are never empty.
    image_width_ = std::max(r.right - r.left, 4);
    image_height_ = std::max(r.bottom - r.top, 4);
    // The row buffers must be resized before BuildFrequencyMap, which writes image_height_ entries
    // and does nothing while they are empty.
    column_pixels_.assign(static_cast<size_t>(image_height_), 0);
    row_first_bin_.assign(static_cast<size_t>(image_height_), 0);
    row_end_bin_.assign(static_cast<size_t>(image_height_), 0);
    DIBCanvas()->SetBounds(0, 0, image_width_, image_height_);
    UpdateBytesPerRefresh();
    BuildFrequencyMap();
    UpdateFreqDivisions();
    // Selections and read-outs hold positions from the old geometry, so they end here, and
    // ResetState drops the selection and restarts the image.
    CancelMouseModes();
    ResetState();
  }
  inherited::Changed();
}

void TMMSpectrogram::BuildFrequencyMap() {
  if (Loading() || row_first_bin_.empty()) return;
  // The base is kept within SpectrogramBaseLimit for the current rate and scale before the rows
  // are mapped.
  frequency_base_ = std::clamp(frequency_base_, 0.0f, SpectrogramBaseLimit(sample_rate_, frequency_scale_));
  BuildSpectrogramFrequencyMap(fft_length_, sample_rate_, frequency_scale_, frequency_base_, image_height_,
                               row_first_bin_.data(), row_end_bin_.data());
  // The groups changed: an embossed column must not compare with old ones.
  std::fill(emboss_history_.begin(), emboss_history_.end(), int16_t{0});
}

void TMMSpectrogram::UpdateFreqDivisions() {
  freq_divisions_ = SpectrogramFreqDivisions(sample_rate_, frequency_scale_, image_height_);
}

void TMMSpectrogram::Loaded() {
  inherited::Loaded();
  {
    Lock lock(DisplayLock());
    BuildFrequencyMap();
    UpdateFreqDivisions();
  }
  // The palette is built now, because SetPaletteTyp may have deferred it, and before the first
  // full draw.
  ApplyPalette();
  Lock lock(DisplayLock());
  DrawNow([this](void*) { DrawSpectrogram(true); }, nullptr);
}

// ---- reading the state ----

vcl::TRect TMMSpectrogram::ImageRect() const {
  Lock lock(DisplayLock());
  return image_rect_;
}
int32_t TMMSpectrogram::ImageWidth() const {
  Lock lock(DisplayLock());
  return image_width_;
}
int32_t TMMSpectrogram::ImageHeight() const {
  Lock lock(DisplayLock());
  return image_height_;
}
int32_t TMMSpectrogram::ScrollColumn() const {
  Lock lock(DisplayLock());
  return scroll_column_;
}
int32_t TMMSpectrogram::BarPosition() const {
  Lock lock(DisplayLock());
  return bar_position_;
}
int32_t TMMSpectrogram::FreqDivisions() const {
  Lock lock(DisplayLock());
  return freq_divisions_;
}
int32_t TMMSpectrogram::SelStart() const {
  Lock lock(DisplayLock());
  return sel_start_;
}
int32_t TMMSpectrogram::SelEnd() const {
  Lock lock(DisplayLock());
  return sel_end_;
}
bool TMMSpectrogram::ReadoutActive() const {
  Lock lock(DisplayLock());
  return readout_active_;
}
bool TMMSpectrogram::SelectDragging() const {
  Lock lock(DisplayLock());
  return select_dragging_;
}
std::vector<int32_t> TMMSpectrogram::RowFirstBin() const {
  Lock lock(DisplayLock());
  return row_first_bin_;
}
std::vector<int32_t> TMMSpectrogram::RowEndBin() const {
  Lock lock(DisplayLock());
  return row_end_bin_;
}
std::vector<int32_t> TMMSpectrogram::BinValues() const {
  Lock lock(DisplayLock());
  // At this length ComputeBins writes only the first fft_length_ / 2 entries.
  return {bin_values_.begin(), bin_values_.begin() + fft_length_ / 2};
}

float TMMSpectrogram::FrequencyAt(vcl::TPoint p) const {
  Lock lock(DisplayLock());
  if (!plat::PtInRect(&image_rect_, p)) return 0;
  // The bottom row maps to the base and the top row to the top of the shown range: at 11025 Hz,
  // scale 1, base 0 and height 90, the top row gives 89 / 89 * 5512.5 = 5512.5 Hz.
  const long double rows = std::max(image_height_ - 1, 1);
  const long double f = (sample_rate_ / 2.0L - static_cast<long double>(frequency_scale_) * frequency_base_) *
                            (image_height_ - (p.y - image_rect_.top) - 1) / rows / frequency_scale_ +
                        frequency_base_;
  return static_cast<float>(f);
}

// ---- drawing ----

void TMMSpectrogram::DrawSpectrogram(bool full) {
  // Adds one column, or clears the image when the draw is full or flagged, copies what changed to
  // the screen, and moves the writing column and the bar. In wrap mode both advance and restart at
  // 0. In scroll mode they advance until the bar reaches the right edge; after that each pass
  // slides either the screen (accelerated) or the DIB one column left instead. With accelerate_
  // the bar is drawn straight onto the screen canvas, otherwise into the DIB.
  TMMDIBCanvas& dib = *DIBCanvas();
  dib.Handle();  // the DIB is rebuilt, if it must be, before the pass
  // Read once, so every choice below uses the same value.
  const bool repaint = full_repaint_;
  const int32_t w = image_width_;
  const int32_t h = image_height_;
  // Without a window DC the DIB is still updated, but nothing is copied to the screen.
  plat::HDC dc = Canvas()->HandleAllocated() ? ScreenDC() : nullptr;
  TDIBDrawingPass pass(dib);
  // Whether the image moved left since it was last copied, which the next
  // copy's screen has to follow.
  const bool slid = image_slid_;
  image_slid_ = false;
  if (full || repaint) {
    TMMDIBCanvas::DIB_SetColor(embossed_ ? kSpectrogramMiddleEntry : kSpectrogramFirstEntry);
    TMMDIBCanvas::DIB_Clear();
    scroll_column_ = -bar_width_;
    bar_position_ = 0;
    std::fill(emboss_history_.begin(), emboss_history_.end(), int16_t{0});
    // Only a full draw this display started on its own marks the others, so a flagged redraw does
    // not set them marking in turn.
    if (!repaint) MarkOthersForRepaint();
  } else {
    ComposeSpectrogramColumn(bin_values_.data(), row_first_bin_.data(), row_end_bin_.data(), h, embossed_,
                             emboss_history_.data(), column_pixels_.data());
    TMMDIBCanvas::DIB_PutColumn(scroll_column_, 0, column_pixels_.data(), h);
  }
  // A plain accelerated pass copies only the new column to the screen; the bar goes onto the
  // screen after the column and bar move, below.
  if (!full && !repaint && accelerate_) {
    if (dc)
      dib.DrawToDC(dc, vcl::Rect(image_rect_.left + scroll_column_, image_rect_.top, 1, h), scroll_column_,
                   0);
  } else {
    // Steady scroll means the bar has reached the right edge and every pass slides the image, so
    // no bar is drawn into the DIB.
    const bool steady_scroll = scroll_ && bar_position_ >= w;
    if (!steady_scroll) DrawBar();
    const bool selected = sel_start_ >= 0 && sel_end_ >= 0;
    // The selection is drawn for the copy only: the stored image keeps its
    // columns as they were, so later copies do not invert them again.
    const size_t size = static_cast<size_t>((w * dib.BitsPerPixel() / 8 + 3) & ~3) * static_cast<size_t>(h);
    if (selected) {
      selection_kept_.assign(dib.PixelBits(), dib.PixelBits() + size);
      DrawSelection(true, colors_[5]);
      DrawSelection(false, colors_[6]);
    }
    const vcl::TRect copy = vcl::Rect(image_rect_.left, image_rect_.top, w, h);
    if (dc && (full || repaint || selected)) {
      dib.DrawToDC(dc, copy, 0, 0);
    } else if (dc) {
      // A refresh changes its column and the bar; where the screen shows
      // the last picture only those go to it, after the screen's own picture
      // slid left with the image's.
      if (steady_scroll && slid && !MoveKeptScreen(dib, dc, copy, -1, 0))
        dib.AreaChanged(vcl::Rect(0, 0, w, h));
      dib.AreaChanged(vcl::Rect(scroll_column_, 0, scroll_column_ + 1, h));
      // The bar band runs from the column after the new one up to the bar, or from column 0 once
      // the bar has wrapped round and the column has not.
      if (!steady_scroll && bar_width_ > 0)
        dib.AreaChanged(scroll_column_ < bar_position_
                            ? vcl::Rect(scroll_column_ + 1, 0, bar_position_ + 1, h)
                            : vcl::Rect(0, 0, bar_position_ + 1, h));
      dib.DrawChangesToDC(dc, copy, 0, 0);
    }
    if (selected) std::memcpy(dib.PixelBits(), selection_kept_.data(), size);
    full_repaint_ = false;
  }
  if (scroll_ && bar_position_ < w) {
    if (accelerate_) DrawBar();
    ++scroll_column_;
    ++bar_position_;
  } else if (scroll_ && accelerate_) {
    // The image as laid out, which the DIB has the size of: the bevel
    // changes without the display lock until Changed follows.
    plat::RECT r = vcl::Rect(Left() + image_rect_.left, Top() + image_rect_.top, Left() + image_rect_.right,
                             Top() + image_rect_.bottom);
    // The last bar_width_ - 1 columns are left out of the scroll: with a bar width of 5, the
    // rightmost 4 stay in place.
    r.right -= std::max(bar_width_ - 1, 0);
    ScrollScreen(r);
  } else if (scroll_) {
    // Without acceleration the DIB itself slides one column left, and image_slid_ makes the next
    // copy move the screen picture to match.
    TMMDIBCanvas::DIB_CopyRect(dib.PixelBits(), 0, 0, w - 1, h, 1, 0);
    image_slid_ = true;
  } else {
    if (accelerate_) DrawBar();
    if (++scroll_column_ >= w) scroll_column_ = 0;
    if (++bar_position_ >= w) bar_position_ = 0;
  }
}

// The region is in parent coordinates, because the control draws on its parent's window, and it is
// scrolled one pixel left; with no parent window nothing moves.
void TMMSpectrogram::ScrollScreen(const plat::RECT& rect) {
  vcl::TWinControl* parent = Parent();
  if (!parent || !parent->HandleAllocated()) return;
  plat::ScrollWindowEx(parent->Handle(), -1, 0, &rect, &rect, nullptr, nullptr, 0);
}

void TMMSpectrogram::DrawBar() {
  if (bar_width_ <= 0) return;
  const int32_t n = std::max(freq_divisions_, 1);
  const int32_t h = image_height_;
  // Tick i of n runs from the bottom row (i = 0) to the top row (i = n): height 90 with 5
  // divisions puts tick 1 at row 90 - 17 - 1 = 72.
  auto tick = [&](int32_t i) { return h - static_cast<int32_t>(static_cast<int64_t>(h - 1) * i / n) - 1; };
  // Accelerated: one vertical line at the bar on the screen canvas, with a tick pixel per
  // division; skipped when the canvas has no handle.
  if (accelerate_) {
    vcl::TCanvas* c = Canvas();
    if (!c->HandleAllocated()) return;
    c->Pen()->SetMode(vcl::pmCopy);
    c->Pen()->SetColor(colors_[2]);
    c->Pen()->SetWidth(1);
    const int x = image_rect_.left + bar_position_;
    c->MoveTo(x, image_rect_.top);
    c->LineTo(x, image_rect_.bottom);
    for (int32_t i = 0; i <= n; ++i) c->SetPixels(x, image_rect_.top + tick(i), colors_[3]);
    return;
  }
  // Otherwise the whole band between the new column and the bar is filled in the DIB, with one
  // horizontal tick line per division.
  vcl::TCanvas* c = DIBCanvas();
  c->Pen()->SetMode(vcl::pmCopy);
  c->Brush()->SetStyle(vcl::bsSolid);
  c->Brush()->SetColor(colors_[2]);
  const vcl::TRect r = scroll_column_ < bar_position_ ? vcl::Rect(scroll_column_ + 1, 0, bar_position_ + 1, h)
                                                      : vcl::Rect(0, 0, bar_position_ + 1, h);
  c->FillRect(r);
  c->Pen()->SetColor(colors_[3]);
  for (int32_t i = 0; i <= n; ++i) {
    c->MoveTo(r.left, tick(i));
    c->LineTo(r.right, tick(i));
  }
}

// With filled set, columns sel_start_ to sel_end_ inclusive are XOR-filled; otherwise a dashed
// outline is drawn along both edges and the top and bottom rows.
void TMMSpectrogram::DrawSelection(bool filled, vcl::TColor color) {
  TMMDIBCanvas& dib = *DIBCanvas();
  const int32_t h = dib.Height();
  dib.DIB_SetTColor(color);
  if (filled) {
    TMMDIBCanvas::DIB_XorRect(vcl::Rect(sel_start_, 0, sel_end_ + 1, h));
    return;
  }
  TMMDIBCanvas::DIB_HLineDashed(sel_start_, sel_end_ + 1, 0);
  TMMDIBCanvas::DIB_HLineDashed(sel_start_, sel_end_ + 1, h - 1);
  TMMDIBCanvas::DIB_VLineDashed(sel_start_, 0, h - 1);
  TMMDIBCanvas::DIB_VLineDashed(sel_end_, 0, h - 1);
}

// Renders the scale once as a left strip drawn at x = -3 and once as a right strip at Width() -
// 29, with ticks pointing the other way. One kScaleWidth bitmap is reused and cleared between the
// two. Labels sit on the same rows as DrawBar's ticks, offset by the bevel.
void TMMSpectrogram::DrawScales() {
  if (!draw_scale_) return;
  const int height = Height();
  const int b = BevelExtent();
  vcl::TBitmap bitmap;
  bitmap.SetWidth(kScaleWidth);
  bitmap.SetHeight(height);
  vcl::TCanvas* c = bitmap.Canvas();
  c->Font()->SetColor(colors_[0]);
  c->Pen()->SetColor(colors_[1]);
  c->Brush()->SetStyle(vcl::bsSolid);
  c->Brush()->SetColor(Parent() ? Parent()->Color() : Color());
  const int32_t n = std::max(freq_divisions_, 1);
  const std::vector<std::string> labels =
      SpectrogramScaleLabels(sample_rate_, frequency_scale_, frequency_base_, n);
  const bool khz = frequency_base_ == 0 && frequency_scale_ == 1;
  auto y_of = [&](int32_t i) {
    return height - b - static_cast<int32_t>(static_cast<int64_t>(image_height_ - 1) * i / n) - 1;
  };
  auto text = [&](int x, int y, const std::string& s, int orientation) {
    plat::HDC dc = c->Handle();
    plat::SetTextColor(dc, static_cast<plat::COLORREF>(vcl::ColorToRGB(colors_[0])));
    plat::SetBkMode(dc, plat::TRANSPARENT);
    engine::DrawRotatedText(dc, x, y, s, "ARIAL", 10, orientation);
  };
  c->FillRect(vcl::Rect(0, 0, kScaleWidth, height));
  c->MoveTo(31, height - b - 1);
  for (int32_t i = 0; i <= n; ++i) {
    c->LineTo(31, y_of(i));
    c->LineTo(28, y_of(i));
    c->MoveTo(31, y_of(i));
    text(26, y_of(i), labels[static_cast<size_t>(i)], 1);
  }
  if (khz) text(2, height - 5, "KHz", 0);
  Canvas()->Draw(-3, 0, &bitmap);
  c->FillRect(vcl::Rect(0, 0, kScaleWidth, height));
  c->MoveTo(0, height - b - 1);
  for (int32_t i = 0; i <= n; ++i) {
    c->LineTo(0, y_of(i));
    c->LineTo(3, y_of(i));
    c->MoveTo(0, y_of(i));
    text(6, y_of(i), labels[static_cast<size_t>(i)], 0);
  }
  if (khz) text(13, height - 5, "KHz", 0);
  Canvas()->Draw(Width() - 29, 0, &bitmap);
}

void TMMSpectrogram::Paint() {
  Lock lock(DisplayLock());
  vcl::TCanvas* c = Canvas();
  vcl::TRect r = ClientRect();
  if (draw_scale_) {
    c->Brush()->SetColor(Parent() ? Parent()->Color() : Color());
    c->Brush()->SetStyle(vcl::bsSolid);
    c->FillRect(vcl::Rect(29, 0, 32, Height()));
    c->FillRect(vcl::Rect(Width() - 32, 0, Width() - 29, Height()));
    r.left += kScaleWidth;
    r.right -= kScaleWidth;
  }
  Bevel()->Paint(c, r, true);
  DrawScales();
  // A paint restarts the image: DrawSpectrogram(true) clears the DIB and resets the writing column
  // and the bar.
  DrawSpectrogram(true);
}

void TMMSpectrogram::Dispatch(vcl::TMessage& message) {
  switch (message.Msg) {
    case plat::WM_PAINT: {
      // Before the canvas lock the paint takes: display lock, then canvas lock.
      Lock lock(DisplayLock());
      return inherited::Dispatch(message);
    }
    // Losing capture or a cancel-mode message ends the selection drag and the read-out, which
    // releases capture and the cursor clip.
    case vcl::CM_CANCELMODE:
    case plat::WM_CAPTURECHANGED:
      CancelMouseModes();
      break;
    case vcl::CM_VISIBLECHANGED:
      if (!Visible()) CancelMouseModes();
      break;
    default:
      break;
  }
  inherited::Dispatch(message);
}

// ---- selection ----

void TMMSpectrogram::SetSelection(int32_t start, int32_t finish, bool redraw) {
  // Only endpoints that changed are clamped (negative to -1, past the width to the width).
  // Reversed ends are swapped and an empty range is cleared: (50, 20) becomes 20..50 and (30, 30)
  // becomes -1..-1. The control refreshes only when redraw is asked for and something changed.
  bool changed;
  {
    Lock lock(DisplayLock());
    const int32_t old_start = sel_start_;
    const int32_t old_end = sel_end_;
    auto clamp = [&](int32_t v) { return v < 0 ? -1 : std::min(v, image_width_); };
    if (start != sel_start_) sel_start_ = clamp(start);
    if (finish != sel_end_) sel_end_ = clamp(finish);
    if (sel_start_ > sel_end_) std::swap(sel_start_, sel_end_);
    if (sel_end_ - sel_start_ <= 0) sel_start_ = sel_end_ = -1;
    changed = sel_start_ != old_start || sel_end_ != old_end;
  }
  if (redraw && changed) Refresh();
}

void TMMSpectrogram::DoSelecting(int32_t min, int32_t max) {
  SetSelection(min, max, true);
  if (OnSelecting) OnSelecting(this, min, max);
}

void TMMSpectrogram::DoSelectEnd(int32_t min, int32_t max) {
  SetSelection(min, max, false);
  if (OnSelectEnd) OnSelectEnd(this, min, max);
}

// Hit zones run from 3 pixels before to 2 after the start edge, and from 2 before to 3 after the
// end edge: a start at 40 with the image at left 2 answers for x from 39 to 44.
bool TMMSpectrogram::NearSelStart(int x) const {
  const int l = image_rect_.left;
  return x >= 0 && x <= Width() && sel_start_ >= 0 && l + sel_start_ - 3 <= x && x <= l + sel_start_ + 2;
}

bool TMMSpectrogram::NearSelEnd(int x) const {
  const int l = image_rect_.left;
  return x >= 0 && x <= Width() && sel_end_ >= 0 && l + sel_end_ - 2 <= x && x <= l + sel_end_ + 3;
}

bool TMMSpectrogram::InSelection(int x) const {
  const int l = image_rect_.left;
  return x >= 0 && x <= Width() && sel_start_ >= 0 && sel_end_ >= 0 && l + sel_start_ <= x &&
         x <= l + sel_end_;
}

// A selection one column wide, as a click without a drag leaves, is cleared before the end is
// reported.
void TMMSpectrogram::EndSelectDrag() {
  if (!select_dragging_) return;
  select_dragging_ = false;
  SetMouseCapture(false);
  if (vcl::Screen) vcl::Screen->SetCursor(vcl::crDefault);
  if (sel_end_ == sel_start_ + 1 || sel_end_ == sel_start_ - 1) DoSelecting(-1, -1);
  DoSelectEnd(sel_start_, sel_end_);
}

void TMMSpectrogram::CancelMouseModes() {
  Lock lock(DisplayLock());
  EndSelectDrag();
  EndReadout();
}

// ---- mouse ----

void TMMSpectrogram::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  {
    // The left button opens the frequency read-out when show_info_ is set; the right button starts
    // a selection drag when use_selection_ is set and the display is not locked.
    Lock lock(DisplayLock());
    if (button == vcl::mbLeft && !DesignMode() && Enabled() && show_info_ && !readout_active_) {
      // The pointer is confined to the image on screen until EndReadout releases it.
      vcl::TPoint tl = ClientToScreen(vcl::TPoint{image_rect_.left, image_rect_.top});
      vcl::TPoint br = ClientToScreen(vcl::TPoint{image_rect_.right, image_rect_.bottom});
      plat::RECT confine{tl.x, tl.y, br.x, br.y};
      plat::ClipCursor(&confine);
      readout_active_ = true;
      saved_show_hint_ = ShowHint();
      if (saved_show_hint_) {
        SetShowHint(false);
        Update();
      }
      // The box is drawn over what the user sees, which an accelerated
      // scroll has moved on from the DIB.
      TMMDIBCanvas& dib = *DIBCanvas();
      dib.Handle();
      DrawControlNow(
          *this, [&] { dib.CopyRect(vcl::Rect(0, 0, image_width_, image_height_), Canvas(), image_rect_); });
      const size_t size = static_cast<size_t>((image_width_ * dib.BitsPerPixel() / 8 + 3) & ~3) *
                          static_cast<size_t>(image_height_);
      // This is the frozen copy ShowReadout restores from as the box moves; rows are padded as in
      // DrawSpectrogram.
      readout_image_.assign(dib.PixelBits(), dib.PixelBits() + size);
      readout_box_ = vcl::Rect(0, 0, 0, 0);
      ShowReadout(vcl::TPoint{x, y});
    } else if (button == vcl::mbRight && !DesignMode() && Enabled() && use_selection_ && !locked_ &&
               !select_dragging_) {
      const vcl::TRect client = BevelClientRect();
      if (plat::PtInRect(&client, vcl::TPoint{x, y})) {
        select_dragging_ = true;
        drag_moving_ = false;
        SetMouseCapture(true);
        const int l = image_rect_.left;
        // Grabbing an edge anchors the other edge, so the drag moves only the grabbed one.
        if (NearSelStart(x)) {
          drag_anchor_ = sel_end_;
        } else if (NearSelEnd(x)) {
          drag_anchor_ = sel_start_;
        } else if (InSelection(x)) {
          if (vcl::Screen) vcl::Screen->SetCursor(kCursorMoveSelection);
          drag_moving_ = true;
          drag_anchor_ = x - l;
          // The move limits keep the selection within 0..width-1: 20..50 in a 100-pixel image may
          // move by -20 to +49.
          drag_min_delta_ = -sel_start_;
          drag_max_delta_ = image_width_ - 1 - sel_end_;
        } else {
          if (vcl::Screen) vcl::Screen->SetCursor(vcl::crSizeWE);
          drag_anchor_ = std::clamp(x - l, 0, image_width_);
          DoSelecting(-1, -1);
          DoSelecting(drag_anchor_, drag_anchor_ + 1);
        }
      }
    }
  }
  inherited::MouseDown(button, shift, x, y);
}

void TMMSpectrogram::MouseMove(vcl::TShiftState shift, int x, int y) {
  Lock lock(DisplayLock());
  if (select_dragging_ && use_selection_ && !locked_) {
    const int l = image_rect_.left;
    x = engine::IntClampEither(x, l, image_rect_.right - 1);
    if (drag_moving_) {
      // Each step is clamped to the room left, and the anchor and limits shift by it: limits of
      // -20..49 become -30..39 after a step of 10.
      const int32_t d = std::clamp(x - l - drag_anchor_, drag_min_delta_, drag_max_delta_);
      DoSelecting(sel_start_ + d, sel_end_ + d);
      drag_anchor_ += d;
      drag_min_delta_ -= d;
      drag_max_delta_ -= d;
    } else {
      DoSelecting(drag_anchor_, std::clamp(x - l, 0, image_width_));
    }
    inherited::MouseMove(shift, x, y);
    return;
  }
  inherited::MouseMove(shift, x, y);
  if (readout_active_) {
    if (show_info_) ShowReadout(vcl::TPoint{x, y});
    return;
  }
  // With no drag or read-out, the cursor follows where the pointer is relative to the selection,
  // and a cursor the selection set goes back to the default once the pointer leaves it.
  const vcl::TCursor cursor = Cursor();
  if (use_selection_ && !locked_) {
    if (NearSelStart(x) || NearSelEnd(x))
      SetCursor(vcl::crSizeWE);
    else if (InSelection(x))
      SetCursor(kCursorInSelection);
    else if (cursor == vcl::crSizeWE || cursor == kCursorInSelection || cursor == kCursorSelectionEdge)
      SetCursor(vcl::crDefault);
  } else if (cursor != vcl::crCross && cursor != vcl::crHourGlass) {
    SetCursor(vcl::crDefault);
  }
}

void TMMSpectrogram::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  {
    Lock lock(DisplayLock());
    if (button == vcl::mbRight && select_dragging_)
      EndSelectDrag();
    else if (button == vcl::mbLeft && readout_active_)
      EndReadout();
  }
  inherited::MouseUp(button, shift, x, y);
}

// ---- read-out ----

void TMMSpectrogram::EndReadout() {
  // The box is erased while readout_active_ is still set, because ShowReadout does nothing
  // otherwise; the point (-1, -1) lies outside the image, so only the restore runs.
  if (!readout_active_) return;
  if (Enabled()) ShowReadout(vcl::TPoint{-1, -1});
  readout_active_ = false;
  readout_image_.clear();
  plat::ClipCursor(nullptr);
  SetShowHint(saved_show_hint_);
}

// Puts the part of the image the last box covered back from the frozen copy, draws a box 15 pixels
// below the pointer showing the frequency there, then copies the whole image to the screen.
void TMMSpectrogram::ShowReadout(vcl::TPoint p) {
  Lock lock(DisplayLock());
  if (!readout_active_ || readout_image_.empty()) return;
  TMMDIBCanvas& dib = *DIBCanvas();
  dib.Handle();
  const int32_t w = image_width_;
  const int32_t h = image_height_;
  {
    TDIBDrawingPass pass(dib);
    const vcl::TRect old = readout_box_;
    if (old.right > old.left && old.bottom > old.top)
      TMMDIBCanvas::DIB_CopyRect(readout_image_.data(), old.left, old.top, old.right - old.left,
                                 old.bottom - old.top, old.left, old.top);
    readout_box_ = vcl::Rect(0, 0, 0, 0);
    if (plat::PtInRect(&image_rect_, p)) {
      char text[48];
      std::snprintf(text, sizeof text, "%2.3f KHz", static_cast<double>(FrequencyAt(p)) / 1000);
      dib.Font()->SetName("MS Sans Serif");
      dib.Font()->SetSize(8);
      dib.Font()->SetStyle({});
      dib.Font()->SetColor(vcl::clInfoText);
      const int tw = dib.TextWidth(text);
      const int th = dib.TextHeight(text);
      vcl::TRect box;
      box.left = p.x - image_rect_.left;
      box.top = p.y - image_rect_.top + 15;
      box.right = box.left + tw + 4;
      box.bottom = box.top + th + 2;
      // A box past the bottom moves 40 pixels up: with the pointer at image row 80 in a 90-row
      // image, its top goes from 95 to 55.
      if (box.bottom > h) {
        box.top -= 40;
        box.bottom -= 40;
      }
      if (box.right > w) {
        box.left -= box.right - w;
        box.right = w;
      }
      if (box.top < 0) {
        box.top = 0;
        box.bottom = th + 2;
      }
      dib.Brush()->SetColor(vcl::clWhite);
      dib.Brush()->SetStyle(vcl::bsSolid);
      dib.Pen()->SetColor(vcl::clBlack);
      dib.Rectangle(box);
      dib.Brush()->SetStyle(vcl::bsClear);
      vcl::TRect text_rect = box;
      plat::DrawTextA(dib.Handle(), text, -1, &text_rect,
                      plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
      dib.Brush()->SetStyle(vcl::bsSolid);
      // What the box covers, within the image, is put back exactly.
      readout_box_ = vcl::Rect(std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, w),
                               std::min(box.bottom, h));
    }
  }
  DrawControlNow(*this, [&] {
    TDIBDrawingPass pass(dib);
    dib.DrawToDC(Canvas()->Handle(), vcl::Rect(image_rect_.left, image_rect_.top, w, h), 0, 0);
  });
}

}  // namespace displays
