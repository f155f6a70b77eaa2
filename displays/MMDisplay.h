#pragma once
// What every analysis display offers the connector that feeds it: the format
// of the data, how many bytes one refresh consumes, the refresh itself and a
// reset. The connector holds displays of any kind through this interface.
//
// Threads: SetWaveFormat and ResetData come from the thread that changes the
// connector's links or stream state; RefreshPCMData comes on the thread that
// runs the connector's pass (the main thread, or the delivering thread of a
// connector that is not real-time) and draws there. Each display therefore
// guards its state with its own display lock, taken in its pass, in calls
// like ShowLevel, in its timer procedures, in layout changes, in the writers
// of every setting its pass reads (the DIB base's depth, palette and
// background among them), and in Paint. Of what the class library stores
// without that lock, a pass reads Color only as a copy taken under it
// (TMMDIBGraphicControl::BackColor) and the bevel only through the
// rectangles of the last layout. Visible, the parent and the events are not
// guarded: they are set while no pass runs on another thread.
// Lock order: connector lock, display lock, the control canvas's lock
// (DrawNow, WM_PAINT), DIB drawing lock, GDI lock. Where the canvas lock
// would come first (a paint, values drawn from outside the pass), the
// display takes its own lock before it. A timer client is never added,
// suspended, resumed or removed while a display lock is held (the timer's
// thread takes the display lock inside its own).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>

#include "displays/MMFrameLayout.h"
#include "engine/MMTypes.h"
#include "platform/mm/MMSystem.h"

namespace displays {

class TMMDisplayProtocol {
 public:
  virtual ~TMMDisplayProtocol() = default;

  // `format` is PCM with 8 or 16 bits; the caller owns it for the call. A
  // display raises its own error with "Invalid WaveFormat" unless the format
  // passes IsValidPCMFormat, and keeps its settings then.
  virtual void SetWaveFormat(const plat::WAVEFORMATEX* format) = 0;
  // Bytes of PCM data one refresh consumes; kept current by the display.
  virtual int32_t BytesPerRefresh() const = 0;
  // At least BytesPerRefresh valid bytes lie from `data` on.
  virtual void RefreshPCMData(const void* data) = 0;
  // Clears levels, held peaks, history and the picture of the data, and
  // repaints.
  virtual void ResetData() = 0;
  // Asked inside the draw batch of an idle step that fed the display, once
  // the connector's OnTrigger ran: whether what it was fed, or what the
  // handler drew from it, changes its picture. While it does not, the connector
  // lets its stretches wait for other work's wakes a while (the picture
  // stands). Displays that cannot tell answer true.
  virtual bool PictureChanges() const { return true; }

  // Sample width and channels of the last accepted format.
  virtual engine::TMMBits BitLength() const = 0;
  virtual engine::TMMMode Mode() const = 0;
  // Read by the connector of the oscilloscopes and spectrograms only.
  virtual bool Scroll() const { return false; }
  virtual bool Accelerate() const { return false; }
  virtual int32_t FFTLength() const { return 0; }

  // Before the control canvas's lock and DIBDrawLock (the order above).
  std::recursive_mutex& DisplayLock() const { return display_lock_; }

 protected:
  // Stores a setting a pass reads, under the display lock. False, with
  // nothing done, when the field already holds the value.
  template <class T, class V>
  bool StoreLocked(T& field, const V& value) {
    return StoreLocked(field, value, [] {});
  }
  // The same, with `follow` run under the lock after the store: what the
  // setting decides is brought up to date before a pass can read it.
  template <class T, class V, class F>
  bool StoreLocked(T& field, const V& value, F&& follow) {
    if (field == value) return false;
    std::lock_guard lock(display_lock_);
    field = value;
    follow();
    return true;
  }

 private:
  mutable std::recursive_mutex display_lock_;
};

// Shape and fill direction of level meters and their scales.
enum TMMLevelKind : uint8_t { lkHorizontal, lkVertical };
enum TMMLevelDirection : uint8_t { dirNormal, dirReversed, dirSymetric };
// How the level meters and the spectrum let a shown value fall back.
enum TMMDecayMode : uint8_t { dmNone, dmStepUp, dmExponential, dmUniform };
// The fall of dmStepUp and dmExponential for Decay 1..16: 0.0001 with the
// square root taken Decay times (0.01 for 1).
inline double DecayFactorOf(int32_t decay) {
  double factor = 0.0001;
  for (int32_t i = 0; i < decay; ++i) factor = std::sqrt(factor);
  return factor;
}
// The values dmUniform averages for Decay 1..16: (Decay - 1) x 2 within 1..32.
inline int32_t UniformDecayLength(int32_t decay) { return std::clamp((decay - 1) * 2, 1, 32); }

// Trunc into an Integer; curve and level values stay far inside it, the clamp
// only keeps a wild input defined.
inline int32_t TruncToInt(double value) {
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::trunc(std::clamp(value, lo, hi)));
}

}  // namespace displays
