// What the spectrum draws: the passes of the six kinds, the unlit bars, the
// grid, the scales, the peak label and the mouse read-out.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "displays/MMSpectrum.h"
#include "engine/MMUtilsBitmaps.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/TextLayout.h"
#include "platform/user/Cursor.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "platform/vcl/SysUtils.h"

namespace displays {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

constexpr int32_t kScrollStep = 2;
constexpr const char* kScaleFont = "ARIAL";
constexpr int kScaleFontHeight = 10;

}  // namespace

// The pixel values of one pass, converted once, and the columns it draws.
struct TMMSpectrum::DrawState {
  TMMDIBCanvas* dib = nullptr;
  bool eight_bits = false;
  // Bar1..3, Inactive1..3.
  std::array<int32_t, 6> pixel{};
  // The columns being drawn: what lies wholly outside is skipped.
  int32_t left = 0;
  int32_t right = INT32_MAX;

  // The zone colour of v in the unit of the kind (heights, spots).
  int32_t Zone(const TMMSpectrum& s, int32_t v) const {
    return pixel[v <= s.zone1_ ? 0 : v <= s.zone2_ ? 1 : 2];
  }
  bool Meets(int32_t from, int32_t to) const { return to > left && from < right; }
};

// ---- the pass ----

TMMSpectrum::TPictureKey TMMSpectrum::PictureKey() const {
  const TMMDIBCanvas& dib = *DIBCanvas();
  TPictureKey k;
  k.dib = dib.Generation();
  k.template_count = template_count_;
  k.bits = dib.BitsPerPixel();
  k.kind = kind_;
  k.width = width_;
  k.height = height_;
  k.colors = colors_;
  k.back = BackColor();
  k.geometry = {num_spots_, pitch_, bottom_offset_, zone1_,    zone2_,
                baseline_,  space_, spot_height_,   num_peaks_};
  k.vertical_factor = vertical_factor_;
  k.flags = static_cast<uint8_t>(draw_grid_ | log_amp_ << 1 | draw_inactive_ << 2 | inactive_doted_ << 3 |
                                 active_doted_ << 4 | Enabled() << 5 | (OnDrawBar || OnClearBackground) << 6 |
                                 template_valid_ << 7);
  return k;
}

void TMMSpectrum::TakeColumnLevels() {
  const bool bars = kind_ == skBars || kind_ == skPeaks;
  const int32_t n = OnDrawBar ? height_ : num_spots_;
  const double per_spot = static_cast<double>(height_) / n;
  size_t r = 0;
  for (; static_cast<int32_t>(r) < width_ && records_[r].First != -1; ++r) {
    TColumnRecord& rec = records_[r];
    TColumnLevels& l = levels_[r];
    l.First = rec.First;
    l.End = rec.End;
    l.Peak = 0;
    if (bars) {
      // Clamped before rounding: loaded values may give any height.
      l.Level = static_cast<int32_t>(std::nearbyint(std::clamp(rec.Height / per_spot + 0.5, 0.0, 1.0 * n)));
      if (num_peaks_ >= 1) {
        HoldPeak(rec, l.Level);
        l.Peak = rec.Peak;
      }
    } else if (kind_ == skDots) {
      l.Level = std::clamp(height_ - rec.Height - 1, 0, height_ - 1);
    } else if (kind_ == skVLines) {
      l.Level = std::clamp(rec.Height, 0, height_ - 1);
    } else {
      l.Level = LineRow(rec.Height);
      if (kind_ == skLines && num_peaks_ >= 1) {
        HoldPeak(rec, rec.Height);
        l.Peak = LineRow(rec.Peak);
      }
    }
  }
  levels_[r].First = -1;
}

// Rows [top, bottom) of the spots of a bar column that show otherwise for
// the levels then and now: between the lit heights and where peak marks
// went or came. Empty when none does.
std::pair<int32_t, int32_t> TMMSpectrum::ChangedSpotRows(const TColumnLevels& then,
                                                         const TColumnLevels& now) const {
  auto shown = [this](int32_t n, const TColumnLevels& l) {
    const bool lit = kind_ == skPeaks ? n == l.Level : n <= l.Level;
    if (lit) return true;
    if (num_peaks_ < 1 || l.Peak <= l.Level) return false;
    return n <= l.Peak && n > l.Peak - std::min(num_peaks_, l.Peak);
  };
  // What a column shows is constant between the ends of its lit spots and
  // peak marks: the spots where those of either levels begin or end are
  // enough to test.
  std::array<int32_t, 10> cuts{};
  size_t count = 0;
  auto cut = [&](int32_t n) {
    if (n >= 1 && n <= num_spots_) cuts[count++] = n;
  };
  cut(1);
  for (const TColumnLevels* l : {&then, &now}) {
    cut(l->Level);
    cut(l->Level + 1);
    const int32_t mark_from = l->Peak - std::min(num_peaks_, l->Peak) + 1;
    cut(mark_from);
    cut(l->Peak + 1);
  }
  std::sort(cuts.begin(), cuts.begin() + static_cast<ptrdiff_t>(count));
  count = static_cast<size_t>(std::unique(cuts.begin(), cuts.begin() + static_cast<ptrdiff_t>(count)) -
                              cuts.begin());
  int32_t low = 0;
  int32_t high = -1;
  for (size_t i = 0; i < count; ++i) {
    if (shown(cuts[i], then) == shown(cuts[i], now)) continue;
    if (low == 0) low = cuts[i];
    high = i + 1 < count ? cuts[i + 1] - 1 : num_spots_;
  }
  if (high < low) return {0, 0};
  const int32_t bottom = height_ - bottom_offset_;
  return {std::max(bottom - (high - 1) * pitch_ - spot_height_, 0),
          std::min(bottom - (low - 1) * pitch_, height_)};
}

namespace {

// What copying an area to the screen and drawing it costs, in pixels: each
// row of the screen is reached on its own, at the cost of about a hundred
// pixels, and each copy has its cost besides its rows.
constexpr int64_t kRowCost = 96;
constexpr int64_t kAreaCost = 1024;

int64_t AreaCost(const vcl::TRect& r) {
  return static_cast<int64_t>(r.bottom - r.top) * (r.right - r.left + kRowCost) + kAreaCost;
}

vcl::TRect Joined(const vcl::TRect& a, const vcl::TRect& b) {
  return vcl::Rect(std::min<int32_t>(a.left, b.left), std::min<int32_t>(a.top, b.top),
                   std::max<int32_t>(a.right, b.right), std::max<int32_t>(a.bottom, b.bottom));
}

}  // namespace

void TMMSpectrum::FindChangedAreas(bool whole) {
  area_count_ = 0;
  auto add = [this](int32_t from, int32_t to, int32_t top, int32_t bottom) {
    from = std::max(from, 0);
    to = std::min(to, width_);
    if (from >= to || top >= bottom) return;
    const vcl::TRect area = vcl::Rect(from, top, to, bottom);
    // Joined to the last area where one area costs less than two; with
    // every slot taken, the two neighbours that join at the least cost
    // make room.
    if (area_count_ > 0) {
      vcl::TRect& last = areas_[area_count_ - 1];
      const vcl::TRect joined = Joined(last, area);
      if (AreaCost(joined) <= AreaCost(last) + AreaCost(area)) {
        last = joined;
        return;
      }
    }
    if (area_count_ == kMaxAreas) {
      size_t best = 0;
      int64_t best_extra = INT64_MAX;
      for (size_t i = 0; i + 1 < kMaxAreas; ++i) {
        const int64_t extra =
            AreaCost(Joined(areas_[i], areas_[i + 1])) - AreaCost(areas_[i]) - AreaCost(areas_[i + 1]);
        if (extra < best_extra) {
          best_extra = extra;
          best = i;
        }
      }
      areas_[best] = Joined(areas_[best], areas_[best + 1]);
      std::copy(areas_.begin() + static_cast<ptrdiff_t>(best) + 2, areas_.end(),
                areas_.begin() + static_cast<ptrdiff_t>(best) + 1);
      --area_count_;
    }
    areas_[area_count_++] = area;
  };
  if (!whole) {
    const bool bars = kind_ == skBars || kind_ == skPeaks;
    auto center = [this](size_t r) { return LineColumn(levels_[r].First, levels_[r].End); };
    for (size_t r = 0;; ++r) {
      const TColumnLevels& now = levels_[r];
      const TColumnLevels& then = drawn_levels_[r];
      if (now.First == -1 || then.First == -1) {
        // Another count of columns: the layout changed under the pass.
        if (!(now == then)) whole = true;
        break;
      }
      if (now == then) continue;
      if (now.First != then.First || now.End != then.End) {
        whole = true;
        break;
      }
      const int32_t right = std::max(now.End, now.First + 1);
      if (bars) {
        // A bar changes between its old and new heights and peak marks.
        const auto [top, bottom] = ChangedSpotRows(then, now);
        add(now.First, right, top, bottom);
      } else if (kind_ == skDots) {
        add(now.First, right, std::min(now.Level, then.Level), std::max(now.Level, then.Level) + 1);
      } else if (kind_ == skVLines) {
        add(now.First, right, 0, height_);
      } else {
        // A point of the line moves the segments on both sides of it; the
        // last one runs on to the right edge.
        add(r == 0 ? 0 : center(r - 1), levels_[r + 1].First == -1 ? width_ : center(r + 1) + 1, 0, height_);
      }
    }
  }
  if (whole) {
    area_count_ = 1;
    areas_[0] = vcl::Rect(0, 0, width_, height_);
  }
}

void TMMSpectrum::DrawSpectrum(bool full) {
  Lock lock(DisplayLock());
  PreparePass(full);
  DrawPreparedPass(full);
}

void TMMSpectrum::DrawRefresh() {
  // As DrawNow: nothing is due where it would draw nothing.
  if (!Visible() || !Parent() || !Parent()->HandleAllocated()) return;
  PreparePass(false);
  if (PassShowsNothingNew()) return;
  changed_since_asked_ = true;
  DrawNow([this](void*) { DrawPreparedPass(false); }, nullptr);
}

void TMMSpectrum::PreparePass(bool full) {
  peak_timer_.Catch();
  // A DIB due to be made anew is made now, so what changed is reckoned
  // against the picture the pass draws on.
  DIBCanvas()->CheckDIB();
  // Outside the spectrum's pass: the template opens its own.
  if (!OnDrawBar && !template_valid_) RedrawTemplate();
  ComputeHeights();
  TakeColumnLevels();
  prepared_key_ = PictureKey();
  // What a handler draws, and the scroll, are not known column by column.
  const bool whole = full || !picture_valid_ || !(prepared_key_ == drawn_key_) || kind_ == skScroll ||
                     OnDrawBar || OnClearBackground || DesignMode();
  FindChangedAreas(whole);
  LayOutPeakLabel();
}

bool TMMSpectrum::PassShowsNothingNew() const {
  if (area_count_ > 0 || label_layout_due_ || !DIBCanvas()->ScreenCurrent()) return false;
  return label_shown_.SameAs(label_next_);
}

void TMMSpectrum::DrawPreparedPass(bool full) {
  TMMDIBCanvas& dib = *DIBCanvas();
  bool label_due = false;
  {
    TDIBDrawingPass pass(dib);
    DrawState s;
    s.dib = &dib;
    s.eight_bits = dib.BitsPerPixel() == 8;
    for (size_t i = 0; i < 6; ++i) s.pixel[i] = dib.ColorToDIB(colors_[i]);
    const bool spots = kind_ == skBars || kind_ == skPeaks;
    // The picture changed between the halves: it is drawn whole.
    if (!(PictureKey() == prepared_key_)) FindChangedAreas(true);
    if (kind_ == skScroll && !full && !DesignMode()) {
      // The older lines slide down under the newest one.
      TMMDIBCanvas::DIB_CopyRect(dib.PixelBits(), 0, kScrollStep, width_, height_ - kScrollStep, 0, 0);
      dib.DIB_SetTColor(BackColor());
      TMMDIBCanvas::DIB_FillRect(vcl::Rect(0, 0, width_, kScrollStep));
      DrawLines(s);
      // Where the screen shows the last picture, it slides down as well and
      // is given the new rows and the newest line only.
      if (ScrollScreen(dib)) {
        dib.AreaChanged(vcl::Rect(0, 0, width_, kScrollStep));
        TellLineAreas(dib);
      } else {
        dib.AreaChanged(vcl::Rect(0, 0, width_, height_));
      }
      area_count_ = 0;
    } else if (kind_ == skScroll && !full) {
      // At design time the lines go over what is there.
      DrawLines(s);
      dib.AreaChanged(vcl::Rect(0, 0, width_, height_));
      area_count_ = 0;
    }
    // Between the base's resize of the DIB and Changed, the template can
    // still have the old size; it is copied only while the two match.
    const bool template_fits = template_valid_ && template_->Width() == dib.Width() &&
                               template_->Height() == dib.Height() &&
                               template_->BitsPerPixel() == dib.BitsPerPixel();
    for (size_t i = 0; i < area_count_; ++i) {
      const vcl::TRect area = areas_[i];
      s.left = area.left;
      s.right = area.right;
      // A part is drawn as the whole picture would leave it.
      const bool part = area.left > 0 || area.top > 0 || area.right < width_ || area.bottom < height_;
      TMMDIBCanvas::DIB_SetDrawArea(part ? area : vcl::TRect{});
      if (!OnDrawBar && spots && draw_inactive_ && template_fits) {
        TMMDIBCanvas::DIB_CopyRect(template_->PixelBits(), 0, 0, width_, height_, 0, 0);
      } else if (!OnDrawBar && kind_ != skScroll) {
        if (OnClearBackground)
          OnClearBackground(this, &dib, vcl::Rect(0, 0, width_, height_));
        else
          DrawBackGround();
      } else if (OnClearBackground) {
        OnClearBackground(this, &dib, vcl::Rect(0, 0, width_, height_));
      } else {
        dib.DIB_SetTColor(BackColor());
        TMMDIBCanvas::DIB_Clear();
      }
      if (kind_ != skScroll) DrawGridLines(s);
      switch (kind_) {
        case skDots:
          DrawDots(s);
          break;
        case skVLines:
          DrawVertLines(s);
          break;
        case skLines:
        case skScroll:
          DrawLines(s);
          break;
        default:
          DrawBars(s);
          break;
      }
      dib.AreaChanged(area);
    }
    area_count_ = 0;
    TMMDIBCanvas::DIB_SetDrawArea(vcl::TRect{});
    std::copy(levels_.begin(), levels_.end(), drawn_levels_.begin());
    drawn_key_ = PictureKey();
    prepared_key_ = drawn_key_;
    picture_valid_ = true;
    if (Canvas()->HandleAllocated()) {
      // A text not measured before is measured on the screen's DC.
      if (label_layout_due_) LayOutPeakLabel();
      const vcl::TRect copy = vcl::Rect(draw_rect_.left, draw_rect_.top, width_, height_);
      label_due = PeakLabelDue(dib, ScreenDC(), copy);
      dib.DrawChangesToDC(ScreenDC(), copy, 0, 0);
    }
  }
  if (label_due) DrawPeakLabel();
}

bool TMMSpectrum::ScrollScreen(TMMDIBCanvas& dib) {
  const plat::HDC dc = Canvas()->HandleAllocated() ? ScreenDC() : nullptr;
  const vcl::TRect copy = vcl::Rect(draw_rect_.left, draw_rect_.top, width_, height_);
  if (!MoveKeptScreen(dib, dc, copy, 0, kScrollStep)) return false;
  // The label went down with the picture: it is put back in its place.
  if (label_shown_.shown) {
    vcl::TRect moved = label_shown_.box;
    moved.top += kScrollStep;
    moved.bottom += kScrollStep;
    dib.ScreenDrawnOver(moved);
    label_shown_.shown = false;
  }
  return true;
}

void TMMSpectrum::TellLineAreas(TMMDIBCanvas& dib) const {
  if (records_[0].First == -1) return;
  // The line's segments, as DrawLines walks them, joined into bands of
  // columns: a steep segment does not make the whole width change.
  const int32_t band = std::max(width_ / 24, 8);
  vcl::TRect area{};
  bool open = false;
  int32_t px = 0;
  int32_t py = LineRow(records_[0].Height);
  auto add = [&](int32_t x, int32_t y) {
    const vcl::TRect box =
        vcl::Rect(std::min(px, x), std::min(py, y), std::max(px, x) + 1, std::max(py, y) + 1);
    if (open && box.right - area.left > band) {
      dib.AreaChanged(area);
      open = false;
    }
    area =
        open ? vcl::Rect(std::min<int32_t>(area.left, box.left), std::min<int32_t>(area.top, box.top),
                         std::max<int32_t>(area.right, box.right), std::max<int32_t>(area.bottom, box.bottom))
             : box;
    open = true;
    px = x;
    py = y;
  };
  for (int32_t r = 0; r < width_ && records_[static_cast<size_t>(r)].First != -1; ++r) {
    const TColumnRecord& rec = records_[static_cast<size_t>(r)];
    add(LineColumn(rec.First, rec.End), LineRow(rec.Height));
  }
  add(width_, py);
  if (open) dib.AreaChanged(area);
}

void TMMSpectrum::DrawGridLines(const DrawState& s) {
  if (!draw_grid_) return;
  s.dib->DIB_SetTColor(colors_[8]);
  const int32_t h = height_;
  int32_t d = log_amp_ ? 6 : 10;
  while (h / d < 10 && d > 1) --d;
  for (int32_t i = 0; i <= d; ++i) {
    int32_t row;
    if (log_amp_) {
      row = static_cast<int32_t>(std::trunc((h - 1) * static_cast<double>(i) / d));
    } else {
      const float scale = vertical_factor_ * 32768.0f / static_cast<float>(h);
      row = h -
            static_cast<int32_t>(std::trunc(i * static_cast<double>(vertical_factor_) * 32760 / d / scale)) -
            1;
    }
    TMMDIBCanvas::DIB_HLineDotted(0, width_, row, 1);
  }
  int32_t n = 32;
  while (width_ / n < 10 && n > 1) n /= 2;
  for (int32_t j = 0; j <= n; ++j) TMMDIBCanvas::DIB_VLineDotted((width_ - 1) * j / n, 0, height_, 1);
}

// ---- the kinds ----

void TMMSpectrum::DrawDots(const DrawState& s) {
  for (int32_t r = 0; r < width_ && records_[static_cast<size_t>(r)].First != -1; ++r) {
    const TColumnRecord& rec = records_[static_cast<size_t>(r)];
    const int32_t y = std::clamp(height_ - rec.Height - 1, 0, height_ - 1);
    // Rows count from the top: the zone test runs the other way.
    int32_t pixel = y > zone1_ ? s.pixel[0] : y > zone2_ ? s.pixel[1] : s.pixel[2];
    if (!Enabled()) pixel = s.pixel[3];
    TMMDIBCanvas::DIB_SetColor(pixel);
    TMMDIBCanvas::DIB_HLine(rec.First, rec.End, y);
  }
}

void TMMSpectrum::DrawVertLines(const DrawState& s) {
  for (int32_t r = 0; r < width_ && records_[static_cast<size_t>(r)].First != -1; ++r) {
    const TColumnRecord& rec = records_[static_cast<size_t>(r)];
    int32_t h = std::clamp(rec.Height, 0, height_ - 1);
    const int32_t c = (height_ + h) / 2;
    vcl::TRect box = vcl::Rect(rec.First, height_ - c - 1, rec.End, c + 1);
    if (box.right - box.left < 1) box.right = box.left + 1;
    if (box.right - box.left > space_) {
      box.left += space_ / 2;
      box.right -= space_ - space_ / 2;
    }
    if (!Enabled()) {
      TMMDIBCanvas::DIB_SetColor(s.pixel[3]);
      TMMDIBCanvas::DIB_FillRect(box);
      continue;
    }
    // The lower zone in the middle, the upper zones towards both ends.
    if (h > zone2_) {
      TMMDIBCanvas::DIB_SetColor(s.pixel[2]);
      TMMDIBCanvas::DIB_FillRect(box);
      box.top += (h - zone2_) / 2;
      box.bottom -= (h - zone2_) / 2;
      h = zone2_;
    }
    if (h > zone1_) {
      TMMDIBCanvas::DIB_SetColor(s.pixel[1]);
      TMMDIBCanvas::DIB_FillRect(box);
      box.top += (h - zone1_) / 2;
      box.bottom -= (h - zone1_) / 2;
    }
    TMMDIBCanvas::DIB_SetColor(s.pixel[0]);
    TMMDIBCanvas::DIB_FillRect(box);
  }
}

void TMMSpectrum::DrawLines(const DrawState& s) {
  if (records_[0].First == -1) return;
  const int32_t line_pixel = Enabled() ? s.pixel[0] : s.pixel[3];
  int32_t px = 0;
  int32_t py = 0;
  // 8 bits: each pixel in the zone colour of its own height, end point left
  // out; with thin, a steep flank leaves one pixel per column.
  auto zone_line = [&](int32_t x1, int32_t y1, bool thin) {
    const int32_t dx = std::abs(x1 - px);
    const int32_t dy = std::abs(y1 - py);
    const int32_t sx = x1 > px ? 1 : -1;
    const int32_t sy = y1 > py ? 1 : -1;
    const bool sparse = thin && dy > dx;
    int32_t x = px;
    int32_t y = py;
    int32_t err = (dx > dy ? dx : -dy) / 2;
    bool x_moved = true;
    for (int32_t i = std::max(dx, dy); i > 0; --i) {
      if ((!sparse || x_moved) && x >= 0 && x < width_ && y >= 0 && y < height_)
        TMMDIBCanvas::DIB_SetPixel(x, y, s.Zone(*this, height_ - y - baseline_));
      x_moved = false;
      const int32_t e2 = err;
      if (e2 > -dx) {
        err -= dy;
        x += sx;
        x_moved = true;
      }
      if (e2 < dy) {
        err += dx;
        y += sy;
      }
    }
    px = x1;
    py = y1;
  };
  auto polyline = [&](auto level_of, bool thin, bool close_always) {
    int32_t last_row = 0;
    for (int32_t r = 0; r < width_ && records_[static_cast<size_t>(r)].First != -1; ++r) {
      TColumnRecord& rec = records_[static_cast<size_t>(r)];
      const int32_t y = LineRow(level_of(rec));
      if (r == 0) {
        TMMDIBCanvas::DIB_SetColor(line_pixel);
        TMMDIBCanvas::DIB_MoveTo(0, y);
        px = 0;
        py = y;
      }
      const int32_t x = LineColumn(rec.First, rec.End);
      if (!s.Meets(std::min(px, x), std::max(px, x) + 1)) {
        // Wholly outside the columns drawn: only the pen moves.
        TMMDIBCanvas::DIB_MoveTo(x, y);
        px = x;
        py = y;
      } else if (s.eight_bits) {
        zone_line(x, y, thin);
      } else {
        TMMDIBCanvas::DIB_LineTo(x, y);
        px = x;
        py = y;
      }
      last_row = y;
    }
    if (s.eight_bits || close_always) {
      TMMDIBCanvas::DIB_SetColor(line_pixel);
      TMMDIBCanvas::DIB_MoveTo(px, py);
      TMMDIBCanvas::DIB_LineTo(width_, last_row);
    }
  };
  polyline([](const TColumnRecord& rec) { return rec.Height; }, kind_ == skScroll, false);
  if (kind_ != skLines || num_peaks_ < 1) return;
  // The peaks were held when the pass took the levels.
  polyline([](const TColumnRecord& rec) { return rec.Peak; }, false, true);
}

void TMMSpectrum::DrawBarSpots(const DrawState& s, int32_t left, int32_t right, int32_t lit, int32_t peak,
                               bool dotted) {
  if (right - left < 1) right = left + 1;
  if (right - left > space_) {
    left += space_ / 2;
    right -= space_ - space_ / 2;
  }
  TMMDIBCanvas::TSpotColumn column;
  column.left = left;
  column.right = right;
  column.bottom = height_ - bottom_offset_;
  column.height = spot_height_;
  column.pitch = pitch_;
  column.zone1 = zone1_;
  column.zone2 = zone2_;
  column.colors = {s.pixel[0], s.pixel[1], s.pixel[2]};
  column.dotted = dotted;
  // Spots outside 1..num_spots_ are never drawn.
  auto spots = [&](int32_t first, int32_t last) {
    TMMDIBCanvas::DIB_FillSpots(column, std::max(first, 1), std::min(last, num_spots_));
  };
  if (kind_ == skPeaks) {
    if (lit >= 1) spots(lit, lit);
  } else {
    spots(1, lit);
  }
  if (num_peaks_ < 1 || peak <= lit) return;
  spots(peak - std::min(num_peaks_, peak) + 1, peak);
}

void TMMSpectrum::DrawBars(const DrawState& s) {
  for (int32_t r = 0; r < width_ && records_[static_cast<size_t>(r)].First != -1; ++r) {
    const TColumnRecord& rec = records_[static_cast<size_t>(r)];
    const int32_t lit = levels_[static_cast<size_t>(r)].Level;
    if (OnDrawBar)
      OnDrawBar(this, s.dib, vcl::Rect(rec.First, 0, rec.End, height_), lit, rec.Peak);
    else if (s.Meets(rec.First, std::max(rec.End, rec.First + 1)))
      DrawBarSpots(s, rec.First, rec.End, lit, rec.Peak, active_doted_);
  }
}

void TMMSpectrum::RedrawTemplate() {
  if (!template_ || Loading() || ControlState().Contains(vcl::csCreating) || OnDrawBar ||
      (kind_ != skBars && kind_ != skPeaks) || first_bins_.empty()) {
    template_valid_ = false;
    return;
  }
  TDIBDrawingPass pass(*template_);
  DrawState s;
  s.dib = template_.get();
  s.eight_bits = template_->BitsPerPixel() == 8;
  // The unlit spots: every bar lit in the inactive colours.
  for (size_t i = 0; i < 3; ++i) s.pixel[i] = template_->ColorToDIB(colors_[i + 3]);
  template_->DIB_SetTColor(BackColor());
  TMMDIBCanvas::DIB_Clear();
  const TMMSpectrumKind kind = kind_;
  kind_ = skBars;
  int32_t left = 0;
  for (int32_t i = 1; i <= width_; ++i) {
    if (i < width_ && first_bins_[static_cast<size_t>(i)] == -1) continue;
    DrawBarSpots(s, left, i, num_spots_, 0, inactive_doted_);
    left = i;
  }
  kind_ = kind;
  template_valid_ = true;
  ++template_count_;
}

// ---- on the control canvas ----

void TMMSpectrum::Paint() {
  Lock lock(DisplayLock());
  vcl::TCanvas* canvas = Canvas();
  const int w = Width();
  const int h = Height();
  if (draw_freq_scale_ || draw_amp_scale_) {
    canvas->Brush()->SetStyle(vcl::bsSolid);
    canvas->Brush()->SetColor(Parent() ? Parent()->Color() : colors_[9]);
    if (draw_amp_scale_) {
      const int scale_h = draw_freq_scale_ ? h - kFreqScaleHeight : h;
      canvas->FillRect(vcl::Rect(29, 0, 32, scale_h));
      canvas->FillRect(vcl::Rect(w - 32, 0, w - 29, scale_h));
    }
    if (draw_freq_scale_) {
      canvas->FillRect(vcl::Rect(0, h - 40, w, h - 37));
      if (draw_amp_scale_) {
        canvas->FillRect(vcl::Rect(0, h - 40, 32, h));
        canvas->FillRect(vcl::Rect(w - 32, h - 40, w, h));
      }
    }
    if (draw_freq_scale_ && draw_amp_scale_) {
      const plat::HDC dc = canvas->Handle();
      plat::SetTextColor(dc, vcl::ColorToRGB(colors_[6]));
      plat::SetBkMode(dc, plat::TRANSPARENT);
      const char* unit = log_amp_ ? "db" : "V";
      engine::DrawRotatedText(dc, log_amp_ ? 23 : 16, h - 32, unit, kScaleFont, kScaleFontHeight, 1);
      engine::DrawRotatedText(dc, w - 20, h - 32, unit, kScaleFont, kScaleFontHeight, 0);
      engine::DrawRotatedText(dc, w - 30, h - 20, "Hz", kScaleFont, kScaleFontHeight, 0);
    }
  }
  vcl::TRect r = ClientRect();
  if (draw_amp_scale_) {
    r.left += kAmpScaleWidth;
    r.right -= kAmpScaleWidth;
  }
  if (draw_freq_scale_) r.bottom -= kFreqScaleHeight;
  Bevel()->Paint(canvas, r, true);
  PaintAmpScale();
  PaintFreqScale();
  DrawSpectrum(true);
}

void TMMSpectrum::Dispatch(vcl::TMessage& message) {
  switch (message.Msg) {
    case plat::WM_PAINT: {
      // Before the canvas lock the paint takes: display lock, then canvas lock.
      Lock lock(DisplayLock());
      inherited::Dispatch(message);
      return;
    }
    case vcl::CM_CANCELMODE:
    case vcl::CM_VISIBLECHANGED:
    case plat::WM_CAPTURECHANGED:
      // Whatever took the mouse or the control away ends a read-out, so the
      // cursor is never left confined and the refreshes resume.
      EndReadout();
      break;
    default:
      break;
  }
  inherited::Dispatch(message);
}

namespace {

// A scale bitmap in the parent's colour with the scale's text and line colours.
struct ScaleBitmap {
  ScaleBitmap(int width, int height, vcl::TColor back, vcl::TColor text, vcl::TColor line) {
    bitmap.SetSize(width, height);
    vcl::TCanvas* c = bitmap.Canvas();
    c->Brush()->SetColor(back);
    c->Brush()->SetStyle(vcl::bsSolid);
    c->FillRect(vcl::Rect(0, 0, width, height));
    c->Pen()->SetColor(line);
    plat::SetTextColor(c->Handle(), vcl::ColorToRGB(text));
    plat::SetBkMode(c->Handle(), plat::TRANSPARENT);
  }
  void Clear() {
    vcl::TCanvas* c = bitmap.Canvas();
    c->FillRect(vcl::Rect(0, 0, bitmap.Width(), bitmap.Height()));
  }
  // A label kept whole inside the part of the bitmap that shows.
  void Text(int x, int y, const std::string& text, int orientation, const plat::RECT& shown) {
    engine::DrawRotatedTextInside(bitmap.Canvas()->Handle(), x, y, text, kScaleFont, kScaleFontHeight,
                                  orientation, shown);
  }
  vcl::TBitmap bitmap;
};

}  // namespace

void TMMSpectrum::PaintAmpScale() {
  if (!draw_amp_scale_ || !Canvas()->HandleAllocated()) return;
  const int be = BevelExtent();
  const int h = draw_freq_scale_ ? Height() - kFreqScaleHeight : Height();
  ScaleBitmap scale(kAmpScaleWidth, h, Parent() ? Parent()->Color() : colors_[9], colors_[6], colors_[7]);
  vcl::TCanvas* c = scale.bitmap.Canvas();
  int32_t d = log_amp_ ? 6 : 10;
  while (height_ / d < 10 && d > 1) --d;
  const float s = vertical_factor_ * 32768.0f / static_cast<float>(height_);
  auto tick_y = [&](int32_t i) {
    if (log_amp_) return be + static_cast<int>(std::trunc((height_ - 1) * static_cast<double>(i) / d));
    return h - be - static_cast<int>(std::trunc(i * static_cast<double>(vertical_factor_) * 32760 / d / s)) -
           1;
  };
  auto label = [&](int32_t i, bool left) -> std::string {
    if (log_amp_) {
      const int v = static_cast<int>(std::lround(6.0 / d * i * -10));
      return left ? vcl::Format("%d", v) : vcl::Format("%2.d", v);
    }
    const double v = 10.0 / d * i * vertical_factor_ * 0.1;
    return vertical_factor_ <= 0.095f ? vcl::Format("%5.3f", v) : vcl::Format("%4.2f", v);
  };
  for (bool left : {true, false}) {
    if (!left) scale.Clear();
    const int x0 = left ? 31 : 0;
    const int x1 = left ? 28 : 3;
    c->MoveTo(x0, log_amp_ ? be : h - be - 1);
    for (int32_t i = 0; i <= d; ++i) {
      const int y = tick_y(i);
      c->LineTo(x0, y);
      c->LineTo(x1, y);
      c->MoveTo(x0, y);
      // The left bitmap is drawn 3 pixels left of the control, the right one
      // 3 pixels beyond its right edge.
      if (left)
        scale.Text(log_amp_ ? 27 : 26, y, label(i, true), 1, plat::RECT{3, 0, kAmpScaleWidth, h});
      else
        scale.Text(6, y, label(i, false), 0, plat::RECT{0, 0, kAmpScaleWidth - 3, h});
    }
    Canvas()->Draw(left ? -3 : Width() - 29, 0, &scale.bitmap);
  }
}

void TMMSpectrum::PaintFreqScale() {
  if (!draw_freq_scale_ || !Canvas()->HandleAllocated()) return;
  const int be = BevelExtent();
  ScaleBitmap scale(2 * be + width_, kFreqScaleHeight, Parent() ? Parent()->Color() : colors_[9], colors_[6],
                    colors_[7]);
  vcl::TCanvas* c = scale.bitmap.Canvas();
  int32_t n = 32;
  while (width_ / n < 10 && n > 1) n /= 2;
  const double fs = frequency_scale_;
  const float d = log_freq_ ? static_cast<float>(std::log(fft_length_ / 2.0) / (n * fs))
                            : static_cast<float>((sample_rate_ / 2.0 - start_freq_) / n / fs);
  c->MoveTo(be, 0);
  for (int32_t j = 0; j <= n; ++j) {
    const int x = be + static_cast<int>(std::nearbyint((width_ - 1) * static_cast<double>(j) / n));
    c->LineTo(x, 0);
    c->LineTo(x, 3);
    c->MoveTo(x, 0);
    float f = log_freq_ ? std::exp(j * d) * start_freq_ : j * d + start_freq_;
    f = std::max(f, 0.0f);
    const std::string text =
        custom_freq_labels_ ? std::to_string(freq_labels_[static_cast<size_t>(j)]) : vcl::Format("%.0f", f);
    scale.Text(x, 6, text, 2, plat::RECT{0, 0, 2 * be + width_, kFreqScaleHeight});
  }
  Canvas()->Draw(draw_rect_.left - be, draw_rect_.bottom + be + 3, &scale.bitmap);
}

float TMMSpectrum::PeakLabelFrequency() const {
  const double sr = sample_rate_;
  const int32_t b = highest_bin_;
  if (log_freq_) return static_cast<float>((b > 1 ? b : b + 0.25) * sr / fft_length_);
  return static_cast<float>((b + 0.5) * sr / fft_length_);
}

void TMMSpectrum::LayOutPeakLabel() {
  peak_label_.clear();
  label_next_.shown = false;
  label_layout_due_ = false;
  if (DesignMode() || !display_peak_ || highest_height_ < 6) return;
  const float f = PeakLabelFrequency();
  peak_.Frequency = f;
  double value;
  if (extern_peak_freq_) {
    peak_.Frequency = extern_peak_value_;
    value = extern_peak_value_.load();
  } else {
    // The offset applies at every frequency.
    value = static_cast<double>(f) + peak_freq_offset_;
  }
  if (value != label_value_ || label_text_.empty()) {
    std::string text = vcl::Format("%7.1f Hz", value);
    text.erase(0, text.find_first_not_of(
                      std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
                                  "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f ",
                                  32)));
    label_value_ = value;
    label_text_ = std::move(text);
  }
  const std::string& text = label_text_;
  peak_label_ = text;
  if (text != label_measured_) {
    vcl::TCanvas* canvas = Canvas();
    if (!canvas->HandleAllocated()) {
      label_layout_due_ = true;
      return;
    }
    canvas->Font()->SetName("MS Sans Serif");
    canvas->Font()->SetStyle(vcl::TFontStyles{vcl::fsBold});
    canvas->Font()->SetSize(8);
    label_width_ = canvas->TextWidth(text);
    label_height_ = canvas->TextHeight(text);
    canvas->Font()->SetStyle(vcl::TFontStyles{});
    label_measured_ = text;
  }
  const int tw = label_width_;
  const int th = label_height_;
  if (tw + highest_column_ >= width_) highest_column_ = width_ - tw - 1;
  const int y = std::max(height_ - highest_height_ - baseline_ - th, 0);
  // The label stands over the picture on the screen only; a glyph may reach
  // a little beyond its text box.
  constexpr int kGlyphReach = 4;
  label_next_.shown = true;
  label_next_.text = text;
  label_next_.x = highest_column_;
  label_next_.y = y;
  label_next_.box = vcl::Rect(highest_column_ - kGlyphReach, y - kGlyphReach,
                              highest_column_ + tw + kGlyphReach, y + th + kGlyphReach);
}

bool TMMSpectrum::PeakLabelDue(TMMDIBCanvas& dib, plat::HDC dc, const vcl::TRect& copy) {
  if (!dib.KeepsScreen(dc, copy, 0, 0)) {
    // The whole picture goes over the old label.
    label_shown_ = label_next_;
    return label_next_.shown;
  }
  const TPeakLabelPlace& was = label_shown_;
  const TPeakLabelPlace& now = label_next_;
  // Drawn again over itself, its edges would darken: it stays as it is
  // unless it moves, says something else or the picture under it changes.
  if (was.shown && was.SameAs(now) && !dib.ChangesMeet(was.box)) return false;
  if (was.shown) dib.ScreenDrawnOver(was.box);
  label_shown_ = label_next_;
  return now.shown;
}

void TMMSpectrum::DrawPeakLabel() {
  if (!label_next_.shown) return;
  vcl::TCanvas* canvas = Canvas();
  if (!canvas->HandleAllocated()) return;
  canvas->Font()->SetName("MS Sans Serif");
  canvas->Font()->SetStyle(vcl::TFontStyles{vcl::fsBold});
  canvas->Font()->SetSize(8);
  canvas->Font()->SetColor(vcl::clWhite);
  canvas->Brush()->SetStyle(vcl::bsClear);
  // Placed by the layout, which the picture has: the bevel changes without
  // the display lock until Changed follows.
  canvas->TextOut(draw_rect_.left + label_next_.x, draw_rect_.top + label_next_.y, label_next_.text);
  canvas->Font()->SetStyle(vcl::TFontStyles{});
  canvas->Brush()->SetStyle(vcl::bsSolid);
}

// ---- mouse read-out ----

float TMMSpectrum::FrequencyAt(vcl::TPoint p) const {
  Lock lock(DisplayLock());
  if (!plat::PtInRect(&draw_rect_, p)) return 0;
  const int32_t x = p.x - draw_rect_.left;
  double f;
  if (log_freq_) {
    const float k = static_cast<float>(std::log(fft_length_ / 2.0) / ((width_ - 1) * frequency_scale_));
    f = std::exp(x * static_cast<double>(k)) * start_freq_;
  } else {
    const float k = static_cast<float>((sample_rate_ / 2.0 - start_freq_) / (width_ - 1) / frequency_scale_);
    f = x * static_cast<double>(k) + start_freq_;
  }
  return static_cast<float>(std::max(f, 0.0));
}

float TMMSpectrum::AmplitudeAt(vcl::TPoint p) const {
  Lock lock(DisplayLock());
  if (!plat::PtInRect(&draw_rect_, p)) return 0;
  const int32_t y = p.y - draw_rect_.top;
  if (log_amp_) return static_cast<float>(-10 * (6.0 / (height_ - 1) * y));
  return static_cast<float>(10.0 / (height_ - 1) * (height_ - 1 - y) * vertical_factor_ * 0.1);
}

std::string TMMSpectrum::ReadoutText(vcl::TPoint p) const {
  Lock lock(DisplayLock());
  if (!plat::PtInRect(&draw_rect_, p)) return {};
  std::string text = vcl::Format("%2.3f KHz", FrequencyAt(p) / 1000.0);
  if (kind_ == skScroll) return text;
  const double a = AmplitudeAt(p);
  if (log_amp_) return text + vcl::Format(" %2.2f dB", a);
  return text + (VerticalScale() <= 9 ? vcl::Format(" %5.3f V", a) : vcl::Format(" %4.2f V", a));
}

void TMMSpectrum::RestoreReadoutBox() {
  if (readout_save_.empty()) return;
  TMMDIBCanvas& dib = *DIBCanvas();
  const int32_t bpp = dib.BitsPerPixel() / 8;
  const int32_t stride = (dib.Width() * bpp + 3) & ~3;
  const size_t row_bytes = static_cast<size_t>(readout_box_.right - readout_box_.left) * bpp;
  const uint8_t* from = readout_save_.data();
  for (int32_t y = readout_box_.top; y < readout_box_.bottom; ++y, from += row_bytes)
    std::memcpy(
        dib.PixelBits() + static_cast<ptrdiff_t>(dib.Height() - 1 - y) * stride + readout_box_.left * bpp,
        from, row_bytes);
  readout_save_.clear();
}

void TMMSpectrum::ShowReadout(vcl::TPoint p) {
  Lock lock(DisplayLock());
  if (!readout_active_) return;
  TMMDIBCanvas& dib = *DIBCanvas();
  // The box comes and goes in the picture itself: the next pass draws it all.
  picture_valid_ = false;
  {
    TDIBDrawingPass pass(dib);
    RestoreReadoutBox();
    if (plat::PtInRect(&draw_rect_, p)) {
      const std::string text = ReadoutText(p);
      dib.Font()->SetName("MS Sans Serif");
      dib.Font()->SetStyle(vcl::TFontStyles{});
      dib.Font()->SetSize(8);
      dib.Font()->SetColor(vcl::clInfoText);
      const int tw = dib.TextWidth(text);
      const int th = dib.TextHeight(text);
      vcl::TRect box;
      box.left = p.x - BevelExtent() - (draw_amp_scale_ ? kAmpScaleWidth : 0);
      box.top = p.y - BevelExtent() + 15;
      box.right = box.left + tw + 4;
      box.bottom = box.top + th + 2;
      if (box.bottom > height_) {
        box.top -= 40;
        box.bottom -= 40;
      }
      if (box.right > width_) {
        box.left -= box.right - width_;
        box.right = width_;
      }
      if (box.top < 0) {
        box.top = 0;
        box.bottom = th + 2;
      }
      // Exactly the box's pixels inside the DIB are kept for the restore.
      readout_box_ = vcl::Rect(std::max<int>(box.left, 0), std::max<int>(box.top, 0),
                               std::min<int>(box.right, width_), std::min<int>(box.bottom, height_));
      if (readout_box_.right > readout_box_.left && readout_box_.bottom > readout_box_.top) {
        const int32_t bpp = dib.BitsPerPixel() / 8;
        const int32_t stride = (dib.Width() * bpp + 3) & ~3;
        const size_t row_bytes = static_cast<size_t>(readout_box_.right - readout_box_.left) * bpp;
        readout_save_.resize(row_bytes * static_cast<size_t>(readout_box_.bottom - readout_box_.top));
        uint8_t* to = readout_save_.data();
        for (int32_t y = readout_box_.top; y < readout_box_.bottom; ++y, to += row_bytes)
          std::memcpy(to,
                      dib.PixelBits() + static_cast<ptrdiff_t>(dib.Height() - 1 - y) * stride +
                          readout_box_.left * bpp,
                      row_bytes);
      }
      dib.Brush()->SetColor(vcl::clWhite);
      dib.Brush()->SetStyle(vcl::bsSolid);
      dib.Pen()->SetColor(vcl::clBlack);
      dib.Rectangle(box);
      dib.Brush()->SetStyle(vcl::bsClear);
      plat::RECT rect = box;
      plat::DrawTextA(dib.Handle(), text.c_str(), static_cast<int>(text.size()), &rect,
                      plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE | plat::DT_NOPREFIX);
      dib.Brush()->SetStyle(vcl::bsSolid);
    }
  }
  DrawNow(
      [this](void*) {
        TMMDIBCanvas& d = *DIBCanvas();
        {
          TDIBDrawingPass pass(d);
          d.DrawToDC(Canvas()->Handle(), vcl::Rect(draw_rect_.left, draw_rect_.top, width_, height_), 0, 0);
        }
        label_shown_ = label_next_;
        DrawPeakLabel();
      },
      nullptr);
}

void TMMSpectrum::EndReadout() {
  if (!readout_active_) return;
  {
    Lock lock(DisplayLock());
    if (!readout_active_) return;
    if (Enabled()) ShowReadout(vcl::TPoint{-1, -1});
    readout_save_.clear();
    readout_active_ = false;
  }
  plat::ClipCursor(nullptr);
  if (MouseCapture()) SetMouseCapture(false);
  // Turning the hint off detached it from the parent's; both come back.
  SetShowHint(saved_show_hint_);
  SetParentShowHint(saved_parent_show_hint_);
}

void TMMSpectrum::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  if (!DesignMode() && Enabled() && show_info_ && button == vcl::mbLeft && !readout_active_) {
    const vcl::TPoint top_left = ClientToScreen(vcl::TPoint{draw_rect_.left, draw_rect_.top});
    const vcl::TPoint bottom_right = ClientToScreen(vcl::TPoint{draw_rect_.right, draw_rect_.bottom});
    const plat::RECT clip{top_left.x, top_left.y, bottom_right.x, bottom_right.y};
    plat::ClipCursor(&clip);
    readout_active_ = true;
    saved_show_hint_ = ShowHint();
    saved_parent_show_hint_ = ParentShowHint();
    if (saved_show_hint_) {
      SetShowHint(false);
      Update();
    }
    ShowReadout(vcl::TPoint{x, y});
  }
  inherited::MouseDown(button, shift, x, y);
}

void TMMSpectrum::MouseMove(vcl::TShiftState shift, int x, int y) {
  inherited::MouseMove(shift, x, y);
  if (readout_active_) ShowReadout(vcl::TPoint{x, y});
}

void TMMSpectrum::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  if (button == vcl::mbLeft) EndReadout();
  inherited::MouseUp(button, shift, x, y);
}

}  // namespace displays
