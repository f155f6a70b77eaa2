/*
 * Draws and measures UTF-8 text on device contexts. Each public call takes the GDI lock, looks up
 * the DC and its selected font, and gives up with FALSE or 0 when either is missing. Character
 * advances come from caller-given per-byte spacing, or from the font plus the DC's character
 * extra. DrawRun turns the DC's alignment and the font's escapement into a baseline origin, asks
 * the font for a mask limited to the visible window, and blends the mask's background and ink
 * planes onto the surface. DrawTextA lays text out into lines and runs, then draws each run
 * through the same path.
 */
#include "platform/gdi/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/TextUtf8.h"

namespace plat {

namespace {

std::string_view Chars(const char* text, int count) {
  // A null pointer gives empty text, and a negative count means up to the terminating zero.
  if (text == nullptr) return {};
  return count < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(count));
}

// Direction of the baseline for an escapement; quarter turns exact.
void Direction(const fonts::Font& font, double* c, double* s) {
  // Escapement is in tenths of a degree, so 1800 is a half turn. Other angles go through sin and
  // cos, for example 450 for 45 degrees.
  switch (font.Escapement()) {
    case 0:
      *c = 1, *s = 0;
      return;
    case 900:
      *c = 0, *s = 1;
      return;
    case 1800:
      *c = -1, *s = 0;
      return;
    case 2700:
      *c = 0, *s = -1;
      return;
    default: {
      double a = font.Escapement() * std::numbers::pi / 1800.0;
      *c = std::cos(a);
      *s = std::sin(a);
    }
  }
}

// Advance of each character: given per byte (a character takes the sum of its
// bytes), or the font's own plus the DC's character extra.
std::vector<int> CharAdvances(const fonts::Font& font, std::string_view text, const int* dx, int extra) {
  std::vector<int> out;
  // Each character's advance is the sum of its bytes' dx entries, so a two-byte character with
  // entries 5 and 6 advances 11; dx must hold one entry per byte. The extra is not added on this
  // path.
  if (dx != nullptr) {
    for (size_t pos = 0; pos < text.size();) {
      size_t len = fonts::DecodeUtf8At(text, pos).length;
      int a = 0;
      for (size_t i = 0; i < len; ++i) a += dx[pos + i];
      out.push_back(a);
      pos += len;
    }
    return out;
  }
  out = font.Advances(text);
  if (extra != 0)
    for (int& a : out) a += extra;
  return out;
}

// Clamps r to its overlap with `with` in place, even when that overlap is empty, and returns
// whether anything is left.
bool Intersect(RECT& r, const RECT& with) {
  r.left = std::max(r.left, with.left);
  r.top = std::max(r.top, with.top);
  r.right = std::min(r.right, with.right);
  r.bottom = std::min(r.bottom, with.bottom);
  return r.left < r.right && r.top < r.bottom;
}

// One plane of a mask whose reference point lies at `origin` on the surface,
// packed to bits and put on the surface in `color`, inside `clip` when given.
void PutPlane(DeviceContext& dc, const fonts::TextMask& mask, const std::vector<uint8_t>& plane, POINT origin,
              const RECT* clip, COLORREF color) {
  // Mask offsets are relative to the reference point, so they are added to origin to get the
  // mask's surface rectangle.
  const int mask_x = origin.x + mask.left;
  const int mask_y = origin.y + mask.top;
  RECT r{mask_x, mask_y, mask_x + mask.width, mask_y + mask.height};
  if (r.left >= r.right || r.top >= r.bottom) return;
  if (clip != nullptr && !Intersect(r, *clip)) return;
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  // Each packed row is rounded up to whole bytes: a width of 10 takes 2 bytes.
  const int stride = (w + 7) / 8;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * h, 0);
  bool any = false;
  for (int y = 0; y < h; ++y) {
    // Clipping can trim the top and left edges, so the source row and column are offset by how far
    // r moved from the mask's corner.
    const uint8_t* src =
        plane.data() + static_cast<size_t>(y + r.top - mask_y) * mask.width + (r.left - mask_x);
    uint8_t* dst = bits.data() + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x)
      if (src[x]) {
        dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        any = true;
      }
  }
  // A plane with no set pixels inside the clip is never blended.
  if (any) dc.BlendMono(r.left, r.top, w, h, bits.data(), stride, color);
}

// Draws a run with the reference point `ref` (logical) placed by `align`, and
// returns the run's advance. `clip` is a surface rectangle, or null.
POINT DrawRun(DeviceContext& dc, const fonts::Font& font, POINT ref, UINT align, std::string_view text,
              const std::vector<int>& advances, const RECT* clip) {
  // The run's width is the sum of its advances, and it sets the horizontal alignment offset.
  const TEXTMETRICA& tm = font.Metrics();
  int width = 0;
  for (int a : advances) width += a;
  int ox = 0;
  // The whole TA_CENTER pattern is tested first, so a value that also has TA_RIGHT's bits set is
  // read as centred. Centring truncates, so a width of 7 shifts left by 3.
  if ((align & TA_CENTER) == TA_CENTER)
    ox = -width / 2;
  else if (align & TA_RIGHT)
    ox = -width;
  // The reference point starts at the top of the cell, which lies the ascent above the baseline.
  // Baseline alignment uses 0 and bottom alignment uses minus the descent.
  int oy = tm.tmAscent;
  if ((align & TA_BASELINE) == TA_BASELINE)
    oy = 0;
  else if (align & TA_BOTTOM)
    oy = -tm.tmDescent;
  double c = 1, s = 0;
  Direction(font, &c, &s);
  // The offset is rotated onto the escapement. At 900 (c = 0, s = 1), ox = -20 and oy = 10 move
  // the baseline by (10, 20).
  POINT baseline{ref.x + static_cast<LONG>(std::lround(ox * c + oy * s)),
                 ref.y + static_cast<LONG>(std::lround(-ox * s + oy * c))};

  // The mask is made only where drawing can land: the caller's rectangle,
  // the DC's clip and the surface, taken relative to the reference point.
  const POINT origin = dc.ToSurface(baseline);
  // If the caller's rectangle misses the DC clip, Intersect leaves an empty window and nothing is
  // rendered into it.
  RECT window = dc.EffectiveClip().Box();
  if (clip != nullptr) Intersect(window, *clip);
  window =
      RECT{window.left - origin.x, window.top - origin.y, window.right - origin.x, window.bottom - origin.y};
  fonts::TextMask mask = font.Render(text, advances, &window);
  const DCState& state = dc.State();
  // The background cell goes down first, so the ink is blended over it. Without OPAQUE, only the
  // ink is drawn.
  if (state.bk_mode == OPAQUE) PutPlane(dc, mask, mask.cell, origin, clip, state.bk_color);
  PutPlane(dc, mask, mask.ink, origin, clip, state.text_color);
  return mask.advance;
}

// The width is the sum of advances including character extra, and the height is tmHeight whatever
// the string. Without a font the size is zeroed and FALSE is returned.
BOOL Extent(HDC hdc, std::string_view text, SIZE* size) {
  if (size == nullptr) return FALSE;
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr) return FALSE;
  auto font = SelectedFont(dc->State().font);
  if (!font) {
    *size = SIZE{0, 0};
    return FALSE;
  }
  size->cx = 0;
  for (int a : CharAdvances(*font, text, nullptr, dc->State().text_char_extra)) size->cx += a;
  size->cy = font->Metrics().tmHeight;
  return TRUE;
}

}  // namespace

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count,
                 const int* dx) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr) return FALSE;
  DCState& state = dc->State();
  RECT clip_rect{};
  const RECT* clip = nullptr;
  if (rect != nullptr) {
    RECT surface_rect = dc->ToSurface(*rect);
    // The opaque fill happens before the empty-text check, so an empty string still paints the
    // rectangle. Clipping only applies when both rect and ETO_CLIPPED are given.
    if (options & ETO_OPAQUE) dc->FillSurfaceRect(surface_rect, state.bk_color);
    if (options & ETO_CLIPPED) {
      clip_rect = surface_rect;
      clip = &clip_rect;
    }
  }
  std::string_view chars = Chars(text, static_cast<int>(count));
  // Empty text succeeds without needing a selected font.
  if (chars.empty()) return TRUE;
  auto font = SelectedFont(state.font);
  if (!font) return FALSE;

  const bool update_cp = (state.text_align & TA_UPDATECP) != 0;
  // With TA_UPDATECP, x and y are ignored and the run starts at the current position.
  POINT ref = update_cp ? state.current_pos : POINT{x, y};
  POINT advance = DrawRun(*dc, *font, ref, state.text_align, chars,
                          CharAdvances(*font, chars, dx, state.text_char_extra), clip);
  // The position moves by the run's advance vector, which follows the escapement. Right-aligned
  // runs move it backwards.
  if (update_cp) {
    if ((state.text_align & TA_CENTER) == TA_CENTER) {
      // A centred run leaves the current position where it was.
    } else if (state.text_align & TA_RIGHT) {
      state.current_pos = POINT{ref.x - advance.x, ref.y - advance.y};
    } else {
      state.current_pos = POINT{ref.x + advance.x, ref.y + advance.y};
    }
  }
  return TRUE;
}

BOOL TextOutA(HDC hdc, int x, int y, const char* text, int count) {
  // A negative count is refused here, although Chars would read it as up to the terminating zero.
  if (count < 0) return FALSE;
  return ExtTextOutA(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL GetTextExtentPoint32A(HDC hdc, const char* text, int count, SIZE* size) {
  if (count < 0) return FALSE;
  return Extent(hdc, Chars(text, count), size);
}

BOOL GetTextExtentExPointA(HDC hdc, const char* text, int count, int max_extent, int* fit, int* dx,
                           SIZE* size) {
  if (count < 0 || size == nullptr) return FALSE;
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr) return FALSE;
  auto font = SelectedFont(dc->State().font);
  if (!font) return FALSE;
  std::string_view chars = Chars(text, count);
  std::vector<int> advances = CharAdvances(*font, chars, nullptr, dc->State().text_char_extra);
  int x = 0;
  int fitted = 0;
  bool fitting = true;
  size_t c = 0;
  // c counts characters while pos walks bytes, so advances must hold one entry per character as
  // decoded here.
  for (size_t pos = 0; pos < chars.size(); ++c) {
    size_t len = fonts::DecodeUtf8At(chars, pos).length;
    x += advances[c];
    // Fitting stops at the first character that crosses max_extent, and fit counts bytes of whole
    // characters. With advances 5 and 6 and max_extent 8, fit is 1 and dx is {5, 11}.
    if (fitting && x <= max_extent)
      fitted = static_cast<int>(pos + len);
    else
      fitting = false;
    if (dx != nullptr)
      for (size_t i = 0; i < len; ++i) dx[pos + i] = x;
    pos += len;
  }
  if (fit != nullptr) *fit = fitted;
  *size = SIZE{x, font->Metrics().tmHeight};
  return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm) {
  if (tm == nullptr) return FALSE;
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr) return FALSE;
  auto font = SelectedFont(dc->State().font);
  if (!font) {
    *tm = TEXTMETRICA{};
    return FALSE;
  }
  *tm = font->Metrics();
  return TRUE;
}

int GetTextFaceA(HDC hdc, int count, char* name) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr) return 0;
  std::string face;
  if (auto font = SelectedFont(dc->State().font)) {
    face = font->FaceName();
  } else if (auto* object = LookupAs<FontObject>(dc->State().font, OBJ_FONT)) {
    face = std::string(object->logfont.lfFaceName, strnlen(object->logfont.lfFaceName, LF_FACESIZE));
  }
  // With a null buffer, the needed size including the terminating zero is returned. The face comes
  // from the realised font, or from the font object's LOGFONT when it has none.
  if (name == nullptr) return static_cast<int>(face.size()) + 1;
  if (count <= 0) return 0;
  // The copy is cut to count - 1 bytes and always terminated: a 5-character face with count 3
  // copies 2 and returns 3.
  size_t n = std::min(face.size(), static_cast<size_t>(count - 1));
  std::memcpy(name, face.data(), n);
  name[n] = '\0';
  return static_cast<int>(n) + 1;
}

BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, int* widths) {
  // widths must hold last - first + 1 entries.
  if (widths == nullptr || last < first || last > 0x10FFFF) return FALSE;
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr) return FALSE;
  auto font = SelectedFont(dc->State().font);
  if (!font) return FALSE;
  // Each code point is encoded and measured on its own, so the DC's character extra is not
  // included. A code point with no advance gets 0.
  for (UINT code = first; code <= last; ++code) {
    std::string utf8;
    fonts::AppendUtf8(utf8, code);
    std::vector<int> a = font->Advances(utf8);
    widths[code - first] = a.empty() ? 0 : a[0];
  }
  return TRUE;
}

int SetTextCharacterExtra(HDC hdc, int extra) {
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  // On an unknown DC the value 0x80000000, read as an int, is returned in place of an old extra.
  if (dc == nullptr) return static_cast<int>(0x80000000);
  int old = dc->State().text_char_extra;
  dc->State().text_char_extra = extra;
  return old;
}

int DrawTextA(HDC hdc, const char* text, int count, RECT* rect, UINT format) {
  if (rect == nullptr || text == nullptr) return 0;
  GdiLock lock;
  DeviceContext* dc = LookupDC(hdc);
  if (dc == nullptr) return 0;
  auto font = SelectedFont(dc->State().font);
  if (!font) return 0;
  const TEXTMETRICA& tm = font->Metrics();
  const int extra = dc->State().text_char_extra;

  fonts::LayoutFont layout_font;
  // DT_EXTERNALLEADING adds the font's external leading to every line's spacing.
  layout_font.line_height = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  layout_font.ave_char_width = tm.tmAveCharWidth;
  // Layout measures with the same advances as drawing, character extra included, so line breaks
  // match what is drawn.
  layout_font.advances = [&](std::string_view s) { return CharAdvances(*font, s, nullptr, extra); };
  fonts::TextLayout layout = fonts::LayoutText(Chars(text, count), *rect, format, layout_font);

  // Only right and bottom are changed; left and top stay as given.
  if (format & DT_CALCRECT) {
    rect->right = layout.bounds.right;
    rect->bottom = layout.bounds.bottom;
    return layout.height;
  }

  RECT clip_rect = dc->ToSurface(*rect);
  // Runs are clipped to the layout rectangle unless DT_NOCLIP is set.
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : &clip_rect;
  for (const fonts::TextLine& line : layout.lines) {
    // Each run is placed by its top-left corner, whatever the DC's text alignment or current
    // position.
    for (const fonts::TextRun& run : line.runs)
      DrawRun(*dc, *font, POINT{run.x, line.y}, TA_LEFT | TA_TOP, run.text, layout_font.advances(run.text),
              clip);
    // The mark row is ascent + 1, held to the cell's last row: ascent 12 and height 16 give row 13
    // below the line's top, and ascent 15 gives 15. It is filled in the text colour and clipped
    // like the runs.
    if (line.underline_right > line.underline_left) {
      // The accelerator's mark: one line just under the baseline, inside the cell.
      int uy = line.y + std::min(tm.tmAscent + 1, tm.tmHeight - 1);
      RECT mark = dc->ToSurface(RECT{line.underline_left, uy, line.underline_right, uy + 1});
      if (clip == nullptr || Intersect(mark, *clip)) dc->FillSurfaceRect(mark, dc->State().text_color);
    }
  }
  // This is the same height that DT_CALCRECT returns, so measuring and drawing report alike.
  return layout.height;
}

}  // namespace plat
