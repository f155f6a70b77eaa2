// What the oscilloscope draws: the trace of each kind with its effect, the
// mid line, grid, selection and locator, the Scroll columns with their bar,
// and the amplitude and time scales Paint puts around the trace.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "displays/MMOscope.h"
#include "engine/MMUtilsBitmaps.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/Paint.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "platform/vcl/SysUtils.h"

namespace displays {

using Dib = TMMDIBCanvas;

namespace {

// The grid's and time scale's vertical divisions: 32, halved while fewer
// than ten points fall in one.
int32_t TimeDivisions(int32_t point_count) {
  // Starts at 32 and halves until a division holds at least ten points. For 200 points, 200 / 32 =
  // 6 is under ten, so n becomes 16, where 200 / 16 = 12 stops it. The loop never takes n below 1,
  // so callers can divide by it.
  int32_t n = 32;
  while (n > 1 && point_count / n < 10) n /= 2;
  return n;
}

}  // namespace

// The level comes from LevelOf on the current gain and kind, and is then put through the overflow
// tests.
int32_t TMMOscope::CheckedLevel(int32_t value) { return CheckedLevel(value, LevelOf(value)); }

int32_t TMMOscope::CheckedLevel(int32_t value, int32_t level) {
  // Spikes test the magnitude, so a sample of either sign at full scale raises PcmOverflow. The
  // other kinds test the signed value against 32767.
  const int32_t tested = kind_ == okSpikes ? std::abs(value) : value;
  if (tested >= 32767) PcmOverflow();
  // A level above the trace height raises GainOverflow. This is tested per value, so one pass can
  // raise it many times.
  if (level > trace_height_) GainOverflow();
  return level;
}

// Uses this pass's cache only while pass_levels_taken_ holds. The cache then has point_count_
// entries.
int32_t TMMOscope::LevelAt(size_t i) const {
  return pass_levels_taken_ ? pass_levels_[i] : LevelOf(trace_data_[i]);
}

void TMMOscope::TakePassLevels() {
  // A negative point count is read as zero.
  const size_t n = static_cast<size_t>(std::max(point_count_, 0));
  pass_levels_.resize(n);
  for (size_t i = 0; i < n; ++i) pass_levels_[i] = LevelOf(trace_data_[i]);
  pass_levels_taken_ = true;
}

// Takes a level counted from the bottom row. For efSplit with half_height_ 50, level 60 is marked
// and level 30 is not; with efNone nothing is marked.
bool TMMOscope::Marked(int32_t level) const {
  switch (effect_) {
    case efPeak:
      return level < effect_low_ || level > effect_high_;
    case efSplit:
      return level < 0 || level > half_height_;
    default:
      return false;
  }
}

// A clean background, the trace and the Scroll bar at the left again.
void TMMOscope::StartAcross() {
  // The column starts bar_width_ to the left of the bar, so it trails the bar by that much. With
  // bar_width_ 5, column 0 is reached when the bar stands at 5. The connected line restarts from
  // the left end of the centre row.
  DrawBackGround();
  scroll_column_ = -bar_width_;
  bar_position_ = 0;
  prev_trace_point_ = {0, half_height_};
}

TMMOscope::TPassColors TMMOscope::PassColors(Dib& dib) const {
  return {dib.ColorToDIB(ForegroundColor()), dib.ColorToDIB(InactiveColor()), dib.ColorToDIB(EffectColor())};
}

void TMMOscope::DrawTrace(bool full) {
  // Held for the whole pass, including OnPostPaint, so refreshes and setting writers cannot change
  // the data mid-pass.
  std::lock_guard lock(DisplayLock());
  // Counts passes; a read-out box taken in an earlier pass is recognised by this number.
  ++passes_;
  Dib& dib = *DIBCanvas();
  {
    TDIBDrawingPass pass(dib);
    // Without a screen handle, only the DIB is drawn.
    const bool screen = Canvas()->HandleAllocated();
    // Position and size (x, y, width, height) as DrawToDC takes them here. DrawScrollStep passes a
    // width of 1 the same way.
    const vcl::TRect whole{trace_rect_.left, trace_rect_.top, point_count_, trace_height_};
    // A handler replaces all drawing. It gets the DIB-local trace rectangle and the raw points,
    // and the whole trace is then copied to the screen.
    if (OnDrawLine) {
      OnDrawLine(this, &dib, vcl::Rect(0, 0, point_count_, trace_height_), trace_data_.data());
      if (screen) dib.DrawToDC(Canvas()->Handle(), whole, 0, 0);
    } else {
      // The trace's levels, once for the drawing and the columns it changed.
      pass_levels_taken_ = false;
      if (!scroll_) TakePassLevels();
      // The plain trace is drawn afresh each pass where the screen shows it
      // only; where more shows than the last pass drew, all of it is copied.
      const vcl::TRect area = scroll_ || !screen || OnPostPaint ? WholeTrace() : ShownTraceArea();
      // If more is shown now than the last pass drew, the changed-column test cannot be trusted,
      // so the whole trace goes to the screen.
      const bool grown = !Within(area, dib_area_);
      // The draw area is narrowed only when the shown part is smaller than the trace.
      if (!Within(WholeTrace(), area)) Dib::DIB_SetDrawArea(area);
      // The plain trace restarts from a clean background every pass. A scrolling one restarts only
      // on a full pass, a pending full repaint, or a DIB whose last drawn area fell short of the
      // whole trace.
      if (!scroll_ || full || full_repaint_ || !Within(WholeTrace(), dib_area_)) {
        StartAcross();
        if (scroll_ && !full_repaint_) MarkOthersForRepaint();
      }
      dib_area_ = area;
      // Colours are converted to the DIB's pixel format once per pass.
      const TPassColors colors = PassColors(dib);
      if (Enabled()) {
        if (!scroll_) {
          // Fill first, then mid line and grid, then the trace, so each later layer lies over the
          // earlier ones.
          DrawSelectionFill();
          if (draw_mid_line_) {
            dib.DIB_SetTColor(DisabledColor());
            Dib::DIB_HLineDashed(0, point_count_, half_height_);
          }
          DrawGridLines();
        }
        DrawKind(colors);
      } else {
        // A disabled scope shows only a flat line across the centre, 5 pixels short of each end.
        // No levels are taken and no overflow events fire.
        dib.DIB_SetTColor(DisabledColor());
        Dib::DIB_HLine(5, point_count_ - 5, half_height_);
      }
      if (!scroll_) {
        // Drawn after the trace so the outline and locator stay visible on top of it.
        DrawSelectionOutline();
        // What a post-paint handler draws on the screen is not the DIB's.
        if (screen && OnPostPaint)
          dib.DrawToDC(Canvas()->Handle(), whole, 0, 0);
        else if (screen) {
          // The narrowing set above is undone before the changed area is reported.
          Dib::DIB_SetDrawArea(vcl::TRect{});
          // A full pass, or a shown area that grew, reports the whole trace. Either way this call
          // also records the levels now drawn for the next comparison.
          dib.AreaChanged(ChangedTraceColumns(full || grown));
          // Only the reported area is copied to the screen.
          dib.DrawChangesToDC(ScreenDC(), whole, 0, 0);
        }
      } else {
        DrawScrollStep(full);
      }
    }
  }
  // Cleared so that outside a pass, LevelAt reads the current data rather than this pass's cache.
  pass_levels_taken_ = false;
  // Runs after the drawing pass has closed but with the display lock still held.
  if (OnPostPaint) OnPostPaint(this);
}

vcl::TRect TMMOscope::WholeTrace() const { return vcl::Rect(0, 0, point_count_, trace_height_); }

// Inclusive on all four sides: equal rectangles count as within each other.
bool TMMOscope::Within(const vcl::TRect& inner, const vcl::TRect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

vcl::TRect TMMOscope::ShownTraceArea() {
  plat::RECT box{};
  // An error or an empty clip region gives no usable part, so the whole trace is drawn.
  const int kind = plat::GetClipBox(ScreenDC(), &box);
  if (kind == plat::ERROR || kind == plat::NULLREGION) return WholeTrace();
  const vcl::TRect whole = WholeTrace();
  // Moves the clip box from control to DIB coordinates and clamps it to the trace. With
  // trace_rect_.left 32 and a clip left edge of 100, the shown part starts at DIB column 68.
  const vcl::TRect shown{std::clamp(box.left - trace_rect_.left, 0, whole.right),
                         std::clamp(box.top - trace_rect_.top, 0, whole.bottom),
                         std::clamp(box.right - trace_rect_.left, 0, whole.right),
                         std::clamp(box.bottom - trace_rect_.top, 0, whole.bottom)};
  // Nothing of the trace shows: drawn whole, as no part can be drawn alone.
  if (shown.left >= shown.right || shown.top >= shown.bottom) return whole;
  return shown;
}

// Everything besides the levels that changes the picture. The DIB generation changes when the DIB
// itself is remade, and a different key forces the whole trace to the screen.
TMMOscope::TTraceKey TMMOscope::TraceKey() const {
  const Dib& dib = *DIBCanvas();
  TTraceKey k;
  k.dib = dib.Generation();
  k.bits = dib.BitsPerPixel();
  k.colors = colors_;
  k.back = BackColor();
  // Enums and flags are stored as integers so the key compares with ==.
  k.layout = {kind_,         effect_,    effect_low_,    effect_high_, steps_,   point_count_,
              trace_height_, draw_grid_, draw_mid_line_, sel_start_,   sel_end_, locator_pos_};
  k.enabled = Enabled();
  return k;
}

bool TMMOscope::TraceShowsNothingNew() const {
  // Any of these cases needs a real pass, so the answer is false.
  if (scroll_ || OnDrawLine || OnPostPaint || !trace_valid_ || !DIBCanvas()->ScreenCurrent()) return false;
  const size_t n = static_cast<size_t>(std::max(point_count_, 0));
  // A size or key mismatch answers false at once, before the per-point check.
  if (drawn_levels_.size() != n || !(TraceKey() == drawn_key_)) return false;
  for (size_t i = 0; i < n; ++i)
    if (LevelOf(trace_data_[i]) != drawn_levels_[i]) return false;
  return true;
}

// The whole trace is drawn each pass, as cheap as it is; what reaches the
// screen are the columns whose points moved, with the segments on both
// sides of each, and all of it when anything else changed.
vcl::TRect TMMOscope::ChangedTraceColumns(bool whole) {
  const size_t n = static_cast<size_t>(std::max(point_count_, 0));
  // Takes this pass's levels here if the pass has not taken them.
  if (!pass_levels_taken_) TakePassLevels();
  const TTraceKey key = TraceKey();
  // The whole trace is reported when asked, on the first pass, when anything in the key changed,
  // or when the point count changed.
  whole = whole || !trace_valid_ || !(key == drawn_key_) || drawn_levels_.size() != n;
  size_t first = 0;
  size_t last = n;
  if (!whole) {
    while (first < n && pass_levels_[first] == drawn_levels_[first]) ++first;
    while (last > first && pass_levels_[last - 1] == drawn_levels_[last - 1]) --last;
  }
  // Widened by one step on each side, since the segments joining neighbouring marked points cross
  // those columns. With steps_ 2, columns 10 to 13 widen to 8 to 15, clamped to the trace.
  const auto from = std::max(static_cast<int32_t>(first) - steps_, 0);
  const auto to = std::min(static_cast<int32_t>(last) + steps_, point_count_);
  int32_t top = 0;
  int32_t bottom = trace_height_;
  // Only connected lines narrow the rows; the other kinds report full-height columns.
  if (!whole && first < last && kind_ == okConLines) {
    // A connected line changes only between the rows of the points, then
    // and now, whose segments cross the columns.
    int32_t low = INT32_MAX;
    int32_t high = INT32_MIN;
    for (auto i = static_cast<size_t>(from); i < static_cast<size_t>(to); ++i) {
      low = std::min({low, pass_levels_[i], drawn_levels_[i]});
      high = std::max({high, pass_levels_[i], drawn_levels_[i]});
    }
    // Row = height - level - 1, with bottom exclusive. With height 100, high 60 and low 40, top is
    // 39 and bottom 60, covering rows 39 to 59.
    top = std::clamp(trace_height_ - high - 1, 0, trace_height_);
    bottom = std::clamp(trace_height_ - low, 0, trace_height_);
  }
  // The levels just drawn become the reference. The swap leaves the old ones in pass_levels_, so
  // the cache is marked as not taken.
  drawn_levels_.swap(pass_levels_);
  pass_levels_taken_ = false;
  drawn_key_ = key;
  trace_valid_ = true;
  if (whole) return vcl::Rect(0, 0, point_count_, trace_height_);
  // Nothing changed: an empty rectangle, so nothing is copied.
  if (first >= last) return vcl::TRect{};
  return vcl::Rect(from, top, to, bottom);
}

void TMMOscope::DrawKind(const TPassColors& c) {
  switch (kind_) {
    case okDots:
      return DrawDots(c);
    case okConLines:
      return DrawConLines(c);
    case okVertLines:
      return DrawVertLines(c);
    case okMirLines:
      return DrawMirLines(c);
    case okSpikes:
      return DrawSpikes(c);
  }
}

// The index of the Scroll column's value of larger magnitude: the second
// only when strictly larger.
int32_t TMMOscope::ScrollExtremeIndex() const {
  // Ties go to the first value: for -300 and 300 the index is 0.
  return std::abs(static_cast<int32_t>(trace_data_[1])) > std::abs(static_cast<int32_t>(trace_data_[0])) ? 1
                                                                                                         : 0;
}

// The kinds that mark each value on its own: every Steps-th point, or in
// Scroll mode one cleared column with both values or the larger one.
// base_line: the two-row line across the centre first.
template <class Mark>
void TMMOscope::DrawMarks(const TPassColors& c, bool base_line, bool both_values, Mark mark) {
  // One Scroll column is cleared to the background at ScrollColumn and then marked. The base line
  // and steps do not apply here.
  if (scroll_) {
    DIBCanvas()->DIB_SetTColor(BackColor());
    Dib::DIB_VLine(scroll_column_, 0, trace_height_);
    if (both_values) {
      mark(scroll_column_, trace_data_[0]);
      mark(scroll_column_, trace_data_[1]);
    } else {
      mark(scroll_column_, trace_data_[static_cast<size_t>(ScrollExtremeIndex())]);
    }
    return;
  }
  // Two rows across the centre, with the upper one in the effect colour under efSplit.
  if (base_line) {
    Dib::DIB_SetColor(c.foreground);
    Dib::DIB_HLine(0, point_count_, half_height_);
    if (effect_ == efSplit) Dib::DIB_SetColor(c.effect);
    Dib::DIB_HLine(0, point_count_, half_height_ - 1);
  }
  // Only every steps_-th point is marked: with 10 points and steps_ 3, points 0, 3, 6 and 9.
  for (int32_t i = 0; i < point_count_; i += steps_) mark(i, trace_data_[static_cast<size_t>(i)]);
}

void TMMOscope::DrawDots(const TPassColors& c) {
  auto dot = [&](int32_t x, int32_t value) {
    // Level 0 is the bottom row, height - 1.
    const int32_t level = CheckedLevel(value);
    Dib::DIB_SetPixel(x, trace_height_ - level - 1, Marked(level) ? c.effect : c.foreground);
  };
  DrawMarks(c, false, true, dot);
}

void TMMOscope::DrawConLines(const TPassColors& c) {
  if (scroll_) {
    // The Scroll column joins the previous column's end to the first extreme, then to the second.
    // The next column starts from the second.
    const int32_t x = scroll_column_;
    DIBCanvas()->DIB_SetTColor(BackColor());
    Dib::DIB_VLine(x, 0, trace_height_);
    Dib::DIB_MoveTo(prev_trace_point_.x, prev_trace_point_.y);
    int32_t row = 0;
    for (int k = 0; k < 2; ++k) {
      const int32_t level = CheckedLevel(trace_data_[static_cast<size_t>(k)]);
      row = trace_height_ - level - 1;
      Dib::DIB_SetColor(Marked(level) ? c.effect : c.foreground);
      Dib::DIB_LineTo(x, row);
    }
    prev_trace_point_ = {x, row};
    return;
  }
  // Only the plain trace gives the correlation its values.
  const bool values = effect_ == efNone;
  // OnArrayNew fires before any value is written; OnArrayFull then fires once per written value.
  if (values && OnArrayNew) OnArrayNew(this);
  // AmplitudeAt's reckoning, its quotient taken once a pass.
  const int32_t shown_width = trace_rect_.right - trace_rect_.left;
  const int32_t shown_height = trace_rect_.bottom - trace_rect_.top;
  // CentredAmplitude's inputs. With height 100, per_row is 0.1 and mid is 50: row 0 gives 0.1 * 50
  // * 0.2 = 1.0, and row 99 gives t = -49, lowered to -50, so -1.0.
  const double per_row = 10.0 / trace_height_;
  const float mid = static_cast<float>(trace_height_) / 2;
  Dib::DIB_SetColor(c.inactive);
  // Point 0 only places the pen. It is neither tested nor written to point_values_.
  int32_t row = trace_height_ - LevelAt(0) - 1;
  Dib::DIB_MoveTo(0, row);
  int32_t i = steps_;
  for (; i < point_count_; i += steps_) {
    const auto at = static_cast<size_t>(i);
    const int32_t level = CheckedLevel(trace_data_[at], LevelAt(at));
    row = trace_height_ - level - 1;
    Dib::DIB_SetColor(Marked(level) ? c.effect : c.foreground);
    Dib::DIB_LineTo(i, row);
    // Only indices the step lands on and below 601 are written. The other indices keep what an
    // earlier pass left there.
    if (!values || i >= kPointValueCount) continue;
    // In control coordinates, a clipped point at the edge it was clipped to.
    const int32_t y = std::clamp(row, 0, trace_height_ - 1);
    point_values_[static_cast<size_t>(i)] =
        i < shown_width && y < shown_height ? CentredAmplitude(per_row, mid, y) : 0.0f;
    // Fires once per value written, so a handler can read point_values_ as it fills.
    if (OnArrayFull) OnArrayFull(this);
  }
  // The last level continues to the next step position.
  Dib::DIB_LineTo(i, row);
}

void TMMOscope::DrawVertLines(const TPassColors& c) {
  auto bar = [&](int32_t x, int32_t value) {
    const int32_t level = CheckedLevel(value);
    const int32_t row = trace_height_ - level - 1;
    // Split: the bar is in the effect colour when it rises above the centre.
    if (effect_ == efSplit) {
      Dib::DIB_SetColor(row < half_height_ ? c.effect : c.foreground);
      Dib::DIB_VLine(x, half_height_, row);
      return;
    }
    Dib::DIB_SetColor(c.foreground);
    Dib::DIB_VLine(x, half_height_, row);
    if (effect_ != efPeak) return;
    Dib::DIB_SetColor(c.effect);
    // Peak caps are 5 rows long. They are tested here on the row, not on the level as in Marked.
    if (row < effect_low_) Dib::DIB_VLine(x, row, row + 5);
    if (row > effect_high_) Dib::DIB_VLine(x, row, row - 5);
  };
  // Only under efSplit does a Scroll column show both extremes as bars.
  DrawMarks(c, true, effect_ == efSplit, bar);
}

void TMMOscope::DrawMirLines(const TPassColors& c) {
  auto bar = [&](int32_t x, int32_t value) {
    const int32_t level = CheckedLevel(value);
    // level and r are mirror rows about the centre (level + r = height - 1). With height 100 and
    // level 70, r is 29, and the bar spans rows 29 to 70.
    const int32_t r = trace_height_ - level - 1;
    if (effect_ == efSplit) {
      Dib::DIB_SetColor(c.effect);
      // Split: the effect colour goes from the centre to the smaller row, the foreground from the
      // centre to the larger.
      Dib::DIB_VLine(x, half_height_, std::min(level, r));
      Dib::DIB_SetColor(c.foreground);
      Dib::DIB_VLine(x, half_height_, std::max(level, r));
      return;
    }
    Dib::DIB_SetColor(c.foreground);
    Dib::DIB_VLine(x, r, level);
    if (effect_ != efPeak) return;
    Dib::DIB_SetColor(c.effect);
    // Peak: 5-row caps at both ends of the bar, pointing inward or outward as the level falls
    // below or rises above the bounds.
    if (level < effect_low_) {
      Dib::DIB_VLine(x, level, level + 5);
      Dib::DIB_VLine(x, r, r - 5);
    } else if (level > effect_high_) {
      Dib::DIB_VLine(x, level, level - 5);
      Dib::DIB_VLine(x, r, r + 5);
    }
  };
  DrawMarks(c, true, false, bar);
}

void TMMOscope::DrawSpikes(const TPassColors& c) {
  auto spike = [&](int32_t x, int32_t value) {
    // A spike rises from the bottom edge up to the value's row.
    const int32_t level = CheckedLevel(value);
    const int32_t row = trace_height_ - level - 1;
    // Split and above effect_high_: the upper half of the spike is in the effect colour, the lower
    // half in the foreground.
    if (effect_ == efSplit && level > effect_high_) {
      Dib::DIB_SetColor(c.effect);
      Dib::DIB_VLine(x, half_height_, row);
      Dib::DIB_SetColor(c.foreground);
      Dib::DIB_VLine(x, trace_height_, half_height_);
      return;
    }
    Dib::DIB_SetColor(c.foreground);
    Dib::DIB_VLine(x, trace_height_, row);
    // The peak cap is tested on the row against twice effect_low_.
    if (effect_ == efPeak && row < 2 * effect_low_) {
      Dib::DIB_SetColor(c.effect);
      Dib::DIB_VLine(x, row, row + 5);
    }
  };
  DrawMarks(c, false, effect_ == efSplit, spike);
}

void TMMOscope::DrawSelectionFill() {
  // Both ends must be set; -1 means no selection.
  if (sel_start_ < 0 || sel_end_ < 0) return;
  DIBCanvas()->DIB_SetTColor(SelectionColor());
  // sel_end_ is inclusive, hence + 1.
  Dib::DIB_FillRect(vcl::Rect(sel_start_, 0, sel_end_ + 1, trace_height_));
}

void TMMOscope::DrawSelectionOutline() {
  if (sel_start_ >= 0 && sel_end_ >= 0) {
    DIBCanvas()->DIB_SetTColor(SelectionDotColor());
    Dib::DIB_HLineDashed(sel_start_, sel_end_ + 1, 0);
    Dib::DIB_HLineDashed(sel_start_, sel_end_ + 1, trace_height_ - 1);
    Dib::DIB_VLineDashed(sel_start_, 0, trace_height_ - 1);
    Dib::DIB_VLineDashed(sel_end_, 0, trace_height_ - 1);
  }
  // The locator is a solid line over the full height, drawn even when there is no selection.
  if (locator_pos_ < 0) return;
  DIBCanvas()->DIB_SetTColor(LocatorColor());
  Dib::DIB_MoveTo(locator_pos_, 0);
  Dib::DIB_LineTo(locator_pos_, trace_height_);
}

void TMMOscope::DrawGridLines() {
  if (!draw_grid_) return;
  DIBCanvas()->DIB_SetTColor(GridColor());
  // s is the value span per row. With height 100, s = 327.68, and the top line i = 10 of 10 gives
  // 32760 / 327.68 = 99.97, so 99 and row 0. With 32768 it would give 100 and row -1.
  const float s = 32768.0f / static_cast<float>(trace_height_);
  for (int32_t i = 0; i <= amp_divisions_; ++i) {
    // 32760 keeps the top line inside the DIB.
    const auto step = static_cast<int32_t>(static_cast<float>(i) * 32760.0f / amp_divisions_ / s);
    Dib::DIB_HLineDotted(0, point_count_, trace_height_ - step - 1, 1);
  }
  const int32_t n = TimeDivisions(point_count_);
  // Vertical lines at (points - 1) * j / n, so the last one falls on the last column.
  for (int32_t j = 0; j <= n; ++j) Dib::DIB_VLineDotted((point_count_ - 1) * j / n, 0, trace_height_, 1);
}

// ---- Scroll mode ----

void TMMOscope::DrawScrollStep(bool full) {
  Dib& dib = *DIBCanvas();
  // The accelerated path keeps its bar and the moving picture on the screen.
  dib_behind_screen_ = accelerate_;
  const bool screen = Canvas()->HandleAllocated();
  // Full or not accelerated: the bar goes to the DIB (or, when accelerated, to the screen) and the
  // whole DIB is copied to the screen.
  if (full || full_repaint_ || !accelerate_) {
    if (bar_position_ < point_count_) DrawScrollBar(accelerate_);
    if (screen)
      dib.DrawToDC(Canvas()->Handle(),
                   vcl::Rect(trace_rect_.left, trace_rect_.top, point_count_, trace_height_), 0, 0);
    full_repaint_ = false;
  } else if (screen && scroll_column_ >= 0) {
    dib.DrawToDC(Canvas()->Handle(),
                 vcl::Rect(trace_rect_.left + scroll_column_, trace_rect_.top, 1, trace_height_),
                 scroll_column_, 0);
  }
  // While the bar travels, both positions advance one and the picture does not move. With 200
  // points and bar_width_ 5, the bar stops at 200 with the column at 195.
  if (bar_position_ < point_count_) {
    if (accelerate_) DrawScrollBar(true);
    ++scroll_column_;
    ++bar_position_;
    return;
  }
  // At the right edge, the column stays put and the picture moves left one column: on the screen
  // when accelerated, otherwise in the DIB.
  if (accelerate_)
    ScrollScreen();
  else
    Dib::DIB_CopyRect(dib.PixelBits(), 0, 0, point_count_ - 1, trace_height_, 1, 0);
}

void TMMOscope::DrawScrollColumns() {
  std::lock_guard lock(DisplayLock());
  ++passes_;
  Dib& dib = *DIBCanvas();
  {
    TDIBDrawingPass pass(dib);
    const bool screen = Canvas()->HandleAllocated();
    const vcl::TRect whole{trace_rect_.left, trace_rect_.top, point_count_, trace_height_};
    if (OnDrawLine) {
      // A handler gets each column's two values in trace_data_[0] and [1], once per column, and
      // nothing else is drawn.
      for (const auto& column : scroll_columns_) {
        trace_data_[0] = column[0];
        trace_data_[1] = column[1];
        OnDrawLine(this, &dib, vcl::Rect(0, 0, point_count_, trace_height_), trace_data_.data());
      }
    } else {
      // Restarts after a full repaint request, after accelerated steps moved the screen, or when
      // the DIB was last drawn only in part.
      if (full_repaint_ || dib_behind_screen_ || !Within(WholeTrace(), dib_area_)) {
        StartAcross();
        dib_area_ = WholeTrace();
        full_repaint_ = false;
        dib_behind_screen_ = false;
      }
      const TPassColors colors = PassColors(dib);
      const auto count = static_cast<int32_t>(scroll_columns_.size());
      // Columns behind the bar on its way across, then columns that each
      // move the picture one left: all but the last move it at once, each
      // drawn where its moves leave it; the last is drawn and moves as the
      // plain path's, which leaves it also in a bar's place of one column.
      const int32_t before_full = std::clamp(point_count_ - bar_position_, 0, count);
      const int32_t moving = count - before_full;
      auto take = [&](int32_t k) {
        trace_data_[0] = scroll_columns_[static_cast<size_t>(k)][0];
        trace_data_[1] = scroll_columns_[static_cast<size_t>(k)][1];
      };
      // Each column is drawn, then the bar is drawn into the DIB after it, and both advance as a
      // plain step would.
      for (int32_t k = 0; k < before_full; ++k) {
        take(k);
        DrawScrollColumnAt(scroll_column_, colors);
        DrawScrollBar(false);
        ++scroll_column_;
        ++bar_position_;
      }
      if (moving > 0) {
        // With 4 moving columns and the column at 195: shift 3, draw three columns at 192 to 194,
        // draw the last at 195, then shift 1. This leaves them at 191 to 194, where four single
        // steps would leave them.
        ShiftScrollDIB(moving - 1);
        for (int32_t k = 0; k < moving - 1; ++k) {
          take(before_full + k);
          DrawScrollColumnAt(scroll_column_ - (moving - 1) + k, colors);
        }
        take(count - 1);
        DrawScrollColumnAt(scroll_column_, colors);
        ShiftScrollDIB(1);
      }
    }
    // One copy of the whole trace per batch, handler or not.
    if (screen) dib.DrawToDC(Canvas()->Handle(), whole, 0, 0);
  }
  if (OnPostPaint) OnPostPaint(this);
}

void TMMOscope::DrawScrollColumnAt(int32_t x, const TPassColors& c) {
  // Moves the column and the line's start point by the same offset, draws, and moves both back. A
  // connected line's new end at x thus returns as its end at ScrollColumn.
  const int32_t column = scroll_column_;
  // The connected line starts where the last column ended, moved as far.
  scroll_column_ = x;
  prev_trace_point_.x += x - column;
  // A disabled scope redraws its centre line for each column.
  if (Enabled()) {
    DrawKind(c);
  } else {
    DIBCanvas()->DIB_SetTColor(DisabledColor());
    Dib::DIB_HLine(5, point_count_ - 5, half_height_);
  }
  scroll_column_ = column;
  prev_trace_point_.x += column - x;
}

void TMMOscope::ShiftScrollDIB(int32_t columns) {
  // What the move leaves at the right is either the bar, the same in every
  // column, or covered by the columns drawn next.
  const int32_t moved = point_count_ - columns;
  // A shift of zero columns, or of the whole width or more, copies nothing.
  if (columns > 0 && moved > 0)
    Dib::DIB_CopyRect(DIBCanvas()->PixelBits(), 0, 0, moved, trace_height_, columns, 0);
}

void TMMOscope::DrawScrollBar(bool on_screen) {
  // One tick per amplitude division, spread over rows height - 1 down to 0. With height 100 and 10
  // ticks, tick 0 is row 99 and tick 10 is row 0; the 64-bit product keeps a tall trace from
  // overflowing.
  const int32_t ticks = amp_divisions_;
  auto tick_row = [&](int32_t i) {
    return trace_height_ - static_cast<int32_t>(static_cast<int64_t>(trace_height_ - 1) * i / ticks) - 1;
  };
  if (on_screen) {
    vcl::TCanvas* canvas = Canvas();
    // The on-screen bar needs a canvas handle, else nothing is drawn.
    if (!canvas->HandleAllocated()) return;
    const int32_t x = trace_rect_.left + bar_position_;
    canvas->Pen()->SetMode(vcl::pmCopy);
    canvas->Pen()->SetColor(BarColor());
    canvas->Pen()->SetWidth(1);
    canvas->MoveTo(x, trace_rect_.top);
    canvas->LineTo(x, trace_rect_.bottom);
    for (int32_t i = 0; i <= ticks; ++i) canvas->SetPixels(x, trace_rect_.top + tick_row(i), BarTickColor());
    return;
  }
  Dib& dib = *DIBCanvas();
  dib.DIB_SetTColor(BarColor());
  // The DIB bar spans from the column after ScrollColumn to the bar position inclusive. With the
  // column at 10 and the bar at 15, it covers 11 to 15.
  Dib::DIB_FillRect(vcl::Rect(scroll_column_ + 1, 0, bar_position_ + 1, trace_height_));
  dib.DIB_SetTColor(BarTickColor());
  for (int32_t i = 0; i <= ticks; ++i) Dib::DIB_HLine(scroll_column_ + 1, bar_position_ + 1, tick_row(i));
}

void TMMOscope::ScrollScreen() {
  vcl::TWinControl* parent = Parent();
  // Needs a parent window with a handle and a visible control, else the screen is left as it is.
  if (!parent || !parent->HandleAllocated() || !Visible()) return;
  // The trace as laid out, which the DIB has the size of: the bevel changes
  // without the display lock until the layout follows.
  plat::RECT r{Left() + trace_rect_.left, Top() + trace_rect_.top, Left() + trace_rect_.right,
               Top() + trace_rect_.bottom};
  // Leaves the rightmost bar_width_ - 1 columns out of the move: 4 with bar_width_ 5.
  r.right -= bar_width_ - 1;
  // Moves the parent's pixels left by one. With null update arguments and flags 0, the uncovered
  // strip is not invalidated.
  plat::ScrollWindowEx(parent->Handle(), -1, 0, &r, &r, nullptr, nullptr, 0);
}

// ---- Paint and the scales ----

void TMMOscope::Paint() {
  // DrawTrace at the end takes the same lock again while this one holds it.
  std::lock_guard lock(DisplayLock());
  vcl::TCanvas* canvas = Canvas();
  const vcl::TColor parent_color = Parent() ? Parent()->Color() : vcl::clBtnFace;
  const int w = Width(), h = Height();
  // The 3-pixel gaps between the scales and the bevel are filled with the parent's colour.
  if (draw_amp_scale_ || draw_time_scale_) {
    canvas->Brush()->SetStyle(vcl::bsSolid);
    canvas->Brush()->SetColor(parent_color);
    if (draw_amp_scale_) {
      const int sh = draw_time_scale_ ? h - kScaleHeight : h;
      canvas->FillRect(vcl::Rect(29, 0, 32, sh));
      canvas->FillRect(vcl::Rect(w - 32, 0, w - 29, sh));
    }
    if (draw_time_scale_) {
      canvas->FillRect(vcl::Rect(0, h - 40, w, h - 37));
      if (draw_amp_scale_) {
        canvas->FillRect(vcl::Rect(0, h - 40, 32, h));
        canvas->FillRect(vcl::Rect(w - 32, h - 40, w, h));
      }
    }
  }
  if (draw_amp_scale_ && draw_time_scale_) {
    const plat::HDC dc = canvas->Handle();
    plat::SetTextColor(dc, vcl::ColorToRGB(ScaleTextColor()));
    plat::SetBkMode(dc, plat::TRANSPARENT);
    // Unit labels in the corners the two scales leave free.
    engine::DrawRotatedText(dc, 16, h - 34, "V", "ARIAL", 10, 1);
    engine::DrawRotatedText(dc, w - 14, h - 34, "V", "ARIAL", 10, 0);
    engine::DrawRotatedText(dc, w - 30, h - 20, "mS", "ARIAL", 10, 0);
  }
  // The bevel frames the client area less the scale margins.
  vcl::TRect r = ClientRect();
  if (draw_amp_scale_) {
    r.left += kScaleWidth;
    r.right -= kScaleWidth;
  }
  if (draw_time_scale_) r.bottom -= kScaleHeight;
  Bevel()->Paint(canvas, r, true);
  PaintAmpScale();
  PaintTimeScale();
  // Paint starts the scrolling trace over.
  DrawTrace(true);
}

void TMMOscope::PaintAmpScale() {
  if (!draw_amp_scale_) return;
  const int b = BevelExtent();
  const int h = draw_time_scale_ ? Height() - kScaleHeight : Height();
  vcl::TBitmap bitmap;
  bitmap.SetWidth(kScaleWidth);
  bitmap.SetHeight(h);
  vcl::TCanvas* c = bitmap.Canvas();
  // Unlike the grid, 32768 is used here, so the last division reaches the trace height exactly.
  // With height 100 and 10 divisions, offset(5) is 50 and offset(10) is 100.
  const float s = 32768.0f / static_cast<float>(trace_height_);
  auto offset = [&](int32_t i) {
    return static_cast<int32_t>(static_cast<float>(i) * 32768.0f / amp_divisions_ / s);
  };
  // shown: the part of the bitmap inside the control, where labels are kept whole.
  auto draw_side = [&](int axis_x, int tick_x, int label_x, const plat::RECT& shown) {
    c->Brush()->SetStyle(vcl::bsSolid);
    c->Brush()->SetColor(Parent() ? Parent()->Color() : vcl::clBtnFace);
    c->FillRect(vcl::Rect(0, 0, kScaleWidth, h));
    c->Pen()->SetColor(ScaleLineColor());
    // The axis starts at the bottom of the trace inside the bevel and adds one tick per division
    // upward.
    c->MoveTo(axis_x, h - b - 1);
    for (int32_t i = 0; i <= amp_divisions_; ++i) {
      const int y = h - b - offset(i) - 1;
      c->LineTo(axis_x, y);
      c->LineTo(tick_x, y);
      c->MoveTo(axis_x, y);
    }
    const plat::HDC dc = c->Handle();
    plat::SetTextColor(dc, vcl::ColorToRGB(ScaleTextColor()));
    plat::SetBkMode(dc, plat::TRANSPARENT);
    auto label = [&](int y, const std::string& text) {
      engine::DrawRotatedTextInside(dc, label_x, y, text, "ARIAL", 10, 1, shown);
    };
    // Spikes label 0.00 to 1.00 upward from the bottom. The other kinds label about the centre:
    // with 10 divisions, 0.00 at the centre, +0.20 to +1.00 above and -0.20 to -1.00 below.
    if (kind_ == okSpikes) {
      for (int32_t i = 0; i <= amp_divisions_; ++i)
        label(h - b - offset(i) - 1, vcl::Format("%4.2f", static_cast<double>(i) / amp_divisions_));
      return;
    }
    for (int32_t k = 0; k <= amp_divisions_ / 2; ++k) {
      const std::string t = vcl::Format("%4.2f", 2.0 * k / amp_divisions_);
      // The centre's label once, at the centre tick.
      label(h - b - half_height_ - offset(k) - 1, k > 0 ? "+" + t : t);
      // Negative labels are measured down from the top, mirroring the positive ones about the
      // centre.
      if (k > 0) label(b + half_height_ + offset(k) + 1, "-" + t);
    }
  };
  // One bitmap serves both sides. The left copy sits at -3, so its first 3 columns fall off the
  // control; the right one at Width() - 29 loses its last 3. The shown rectangles keep the labels
  // out of those columns.
  draw_side(31, 28, 26, plat::RECT{3, 0, kScaleWidth, h});
  Canvas()->Draw(-3, 0, &bitmap);
  draw_side(0, 3, 29, plat::RECT{0, 0, kScaleWidth - 3, h});
  Canvas()->Draw(Width() - 29, 0, &bitmap);
}

void TMMOscope::PaintTimeScale() {
  if (!draw_time_scale_) return;
  const int b = BevelExtent();
  vcl::TBitmap bitmap;
  // Wide enough for the trace plus the bevel on both sides.
  bitmap.SetWidth(point_count_ + 2 * b);
  bitmap.SetHeight(kScaleHeight);
  vcl::TCanvas* c = bitmap.Canvas();
  c->Brush()->SetStyle(vcl::bsSolid);
  c->Brush()->SetColor(Parent() ? Parent()->Color() : vcl::clBtnFace);
  c->FillRect(vcl::Rect(0, 0, point_count_ + 2 * b, kScaleHeight));
  c->Pen()->SetColor(ScaleLineColor());
  const int32_t n = TimeDivisions(point_count_);
  // Milliseconds per division. For 32 ms over 16 divisions the labels read 0.0, 2.0, up to 32.0.
  const float step = TraceMilliseconds() / static_cast<float>(n);
  const plat::HDC dc = c->Handle();
  plat::SetTextColor(dc, vcl::ColorToRGB(ScaleTextColor()));
  plat::SetBkMode(dc, plat::TRANSPARENT);
  c->MoveTo(b, 0);
  for (int32_t j = 0; j <= n; ++j) {
    // Same positions as the grid's vertical lines, offset by the bevel.
    const int x = b + (point_count_ - 1) * j / n;
    c->LineTo(x, 0);
    c->LineTo(x, 3);
    c->MoveTo(x, 0);
    engine::DrawRotatedTextInside(dc, x, 6, vcl::Format("%4.1f", static_cast<double>(j * step)), "ARIAL", 10,
                                  2, plat::RECT{0, 0, point_count_ + 2 * b, kScaleHeight});
  }
  // Aligned with the bevel's outer left edge, 3 pixels below its bottom.
  Canvas()->Draw(trace_rect_.left - b, trace_rect_.bottom + b + 3, &bitmap);
}

}  // namespace displays
