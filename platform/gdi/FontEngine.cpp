/*
 * Realizes LOGFONTA requests as sized FreeType fonts found through fontconfig, then measures and
 * rasterises text runs with them. FontEngine::Realize maps the face name through aliases and
 * fontconfig, and opens or reuses one FaceRecord per file and face index. It derives the pixel em
 * and cell from the request, and builds a Font with its own FT_Size, metrics, line placement and
 * glyph cache; the results are cached by request. All FreeType and fontconfig work runs under the
 * EngineState's recursive mutex. Fonts and faces reach that state through shared_ptr, so fonts
 * still in use outlive the engine. Font::Render places turned pens along the baseline and
 * composites cached one-bit glyph bitmaps into ink and cell planes.
 */
#include "platform/gdi/FontEngine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "platform/gdi/TextUtf8.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUELLIX_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELLIX_LEAK_CHECKS 1
#endif
#endif
#ifdef QUELLIX_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace plat::fonts {

// One FreeType library, one fontconfig configuration and one lock for both:
// neither library may be entered from two threads on the same objects. Faces
// keep the state alive, so fonts in use outlive the engine that made them.
struct EngineState {
  // Recursive because dropping cached fonts and faces while it is held (Realize's trimming,
  // ~FontEngine) runs ~Font and ~FaceRecord, which lock it again.
  std::recursive_mutex mutex;
  FT_Library library = nullptr;
  FcConfig* config = nullptr;
  // Keyed by file path and face index; every Font sized from the face shares the record.
  std::map<std::pair<std::string, int>, std::shared_ptr<FaceRecord>> faces;
  // Keyed by RequestKey: the raw LOGFONTA bytes before the face name plus the lower-cased name.
  std::map<std::string, std::shared_ptr<const Font>> fonts;

  // Fonts go before faces, and both before the library, because their destructors release FreeType
  // sizes and faces that FT_Done_FreeType would otherwise tear down first.
  ~EngineState() {
    fonts.clear();
    faces.clear();
    if (config) FcConfigDestroy(config);
    if (library) FT_Done_FreeType(library);
  }
};

// An opened font file and the design metrics the sizing rules read.
struct FaceRecord {
  // Keeps the library and the mutex alive while the face is open.
  std::shared_ptr<EngineState> state;
  FT_Face face = nullptr;
  // The metric fields below are in these design units, with descents positive.
  int units_per_em = 2048;
  int win_ascent = 0;
  int win_descent = 0;
  int hhea_ascent = 0;
  int hhea_descent = 0;
  int line_gap = 0;
  int avg_char_width = 0;
  int max_advance = 0;
  int underline_position = 0;
  int underline_thickness = 0;
  int strikeout_position = 0;
  int strikeout_size = 0;
  bool fixed_pitch = false;

  ~FaceRecord() {
    std::lock_guard lock(state->mutex);
    FT_Done_Face(face);
  }
};

// One glyph already turned, sheared and emboldened as its Font needs, with one byte (0 or 1) per
// pixel. top runs downward from the baseline, so it is negative above it.
struct GlyphBitmap {
  int left = 0;  // of the top-left pixel, from the pen position
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bits;
};

// Per-Font caches keyed by glyph index. The bitmaps include the font's rotation, bold and italic,
// so each cache belongs to one Font.
struct GlyphCache {
  std::unordered_map<uint32_t, int> advances;
  std::unordered_map<uint32_t, GlyphBitmap> bitmaps;
};

namespace {

// Faces the program asks for and the installed families that stand in for them.
struct Alias {
  const char* face;
  const char* family;
};
// Matched case-insensitively after trimming. A Font made through an alias reports the alias's face
// name rather than the installed family.
constexpr Alias kAliases[] = {
    {"Arial", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Microsoft Sans Serif", "Liberation Sans"},
    {"MS Shell Dlg", "Liberation Sans"},
    {"MS Shell Dlg 2", "Liberation Sans"},
    {"System", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"MS Serif", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
    {"Small Fonts", "DejaVu Sans"},
};
constexpr const char* kFallbackFamily = "Liberation Sans";
constexpr double kItalicShear = 0.2;  // slant of a synthesised italic, about 11 degrees
// Asks for outlines hinted for monochrome output and never embedded bitmaps, so glyphs can be
// emboldened and transformed before rendering.
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP;
// Once the realized-font cache holds this many entries, Realize drops those no caller still holds.
constexpr size_t kFontCacheLimit = 256;

// Case-insensitive byte comparison with std::tolower; names of differing length never match.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

const Alias* FindAlias(std::string_view face) {
  for (const Alias& a : kAliases)
    if (SameName(face, a.face)) return &a;
  return nullptr;
}

struct Match {
  std::string file;
  int index = 0;
  std::string family;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
};

// fontconfig's best font for the family; with exact_family, only one that
// really is of that family (fontconfig otherwise offers any font at all).
std::optional<Match> MatchFamily(FcConfig* config, const std::string& family, bool bold, bool italic,
                                 bool exact_family) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return std::nullopt;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Applies the configuration's substitutions and defaults before matching, as FcFontMatch
  // expects.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // fontconfig returns its nearest font even when the family is absent, which is why the family is
  // checked below.
  FcPattern* found = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!found) return std::nullopt;

  std::optional<Match> match;
  FcChar8* file = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
    Match m;
    m.file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(found, FC_INDEX, 0, &m.index);
    FcPatternGetInteger(found, FC_WEIGHT, 0, &m.weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &m.slant);
    FcChar8* name = nullptr;
    // A font can list several family names. The first is kept unless one equals the request, and
    // then that spelling is reported.
    for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
      std::string n = reinterpret_cast<const char*>(name);
      if (i == 0) m.family = n;
      if (SameName(n, family)) {
        m.family = n;
        match = m;
        break;
      }
    }
    // Without exact_family, any match that has a family name is accepted.
    if (!match && !exact_family && !m.family.empty()) match = m;
  }
  FcPatternDestroy(found);
  return match;
}

// Known names map to their stand-ins, unknown ones are tried as installed
// families and otherwise fall back to the default sans, then to anything.
std::optional<Match> Resolve(FcConfig* config, std::string_view face, bool bold, bool italic) {
  std::string name = Trim(face);
  if (const Alias* alias = FindAlias(name)) name = alias->family;
  if (name.empty()) name = kFallbackFamily;
  // Order of tries: the named family exactly, then the fallback family exactly, then whatever
  // fontconfig offers for the name.
  if (auto m = MatchFamily(config, name, bold, italic, true)) return m;
  if (auto m = MatchFamily(config, kFallbackFamily, bold, italic, true)) return m;
  return MatchFamily(config, name, bold, italic, false);
}

std::shared_ptr<FaceRecord> OpenFace(const std::shared_ptr<EngineState>& state, const Match& match) {
  auto key = std::make_pair(match.file, match.index);
  // Reuses the open face for this file and index, so the fonts of one face share one FT_Face.
  if (auto it = state->faces.find(key); it != state->faces.end()) return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(state->library, match.file.c_str(), match.index, &face) != 0) return nullptr;
  // Only scalable faces with a units-per-em are kept, since the sizing rules divide by it.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  auto record = std::make_shared<FaceRecord>();
  record->state = state;
  record->face = face;
  record->units_per_em = face->units_per_EM;
  record->hhea_ascent = face->ascender;
  record->hhea_descent = -face->descender;
  // FreeType's line height less the ascender-to-descender span gives a first line gap; hhea's
  // value replaces it when that table exists.
  record->line_gap = std::max(0, face->height - (face->ascender - face->descender));
  record->max_advance = face->max_advance_width;
  record->underline_position = face->underline_position;
  record->underline_thickness = face->underline_thickness;
  record->fixed_pitch = FT_IS_FIXED_WIDTH(face);
  // An OS/2 version of 0xFFFF is FreeType's marker for a missing table.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
    record->win_ascent = os2->usWinAscent;
    record->win_descent = os2->usWinDescent;
    record->avg_char_width = os2->xAvgCharWidth;
    record->strikeout_position = os2->yStrikeoutPosition;
    record->strikeout_size = os2->yStrikeoutSize;
  }
  // Without usable win metrics the cell is built from the hhea ascent and descent instead.
  if (record->win_ascent + record->win_descent <= 0) {
    record->win_ascent = record->hhea_ascent;
    record->win_descent = record->hhea_descent;
  }
  if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA)))
    record->line_gap = std::max<int>(0, hhea->Line_Gap);
  state->faces.emplace(key, record);
  return record;
}

// Rounds up but forgives 1e-6 of floating error, so a product that is whole in exact arithmetic
// does not gain a pixel. Example: 1854 * 12/2048 = 10.86 gives 11.
int CeilScaled(int design, double scale) { return static_cast<int>(std::ceil(design * scale - 1e-6)); }
int RoundScaled(int design, double scale) { return static_cast<int>(std::lround(design * scale)); }

// Two requests share a font when every field before lfFaceName is bytewise equal and the names
// agree ignoring case. The name is cut at its NUL, so bytes after it do not count.
std::string RequestKey(const LOGFONTA& lf) {
  std::string key(reinterpret_cast<const char*>(&lf), offsetof(LOGFONTA, lfFaceName));
  std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  for (char& c : face) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key + face;
}

// Fills the pixels whose centres lie in the rectangle [x0, x1) x [y0, y1) of
// the unrotated run, turned by (c, s) about the reference point.
void FillRotatedRect(TextMask& mask, std::vector<uint8_t>& plane, double c, double s, int x0, int y0, int x1,
                     int y1) {
  // Tests every mask pixel, so each call costs the whole mask area.
  if (x1 <= x0 || y1 <= y0) return;
  for (int py = 0; py < mask.height; ++py) {
    double y = mask.top + py + 0.5;
    for (int px = 0; px < mask.width; ++px) {
      double x = mask.left + px + 0.5;
      // (u, v) is the pixel centre turned back into run coordinates: the inverse of the mapping
      // used by RotatedBounds and the pens.
      double u = x * c - y * s;
      double v = x * s + y * c;
      if (u >= x0 && u < x1 && v >= y0 && v < y1) plane[static_cast<size_t>(py) * mask.width + px] = 1;
    }
  }
}

// Device box of the run rectangle after a turn with y pointing down: run point (u, v) goes to (u*c
// + v*s, -u*s + v*c). The 1e-9 allowance keeps an exact quarter-turn box from widening through
// rounding noise.
RECT RotatedBounds(double c, double s, int x0, int y0, int x1, int y1) {
  double xs[4], ys[4];
  int i = 0;
  for (int u : {x0, x1})
    for (int v : {y0, y1}) {
      xs[i] = u * c + v * s;
      ys[i] = -u * s + v * c;
      ++i;
    }
  auto [xmin, xmax] = std::minmax_element(xs, xs + 4);
  auto [ymin, ymax] = std::minmax_element(ys, ys + 4);
  return RECT{static_cast<LONG>(std::floor(*xmin + 1e-9)), static_cast<LONG>(std::floor(*ymin + 1e-9)),
              static_cast<LONG>(std::ceil(*xmax - 1e-9)), static_cast<LONG>(std::ceil(*ymax - 1e-9))};
}

// Empty rectangles are ignored, and an empty `into` simply takes r.
void Unite(RECT& into, const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (into.right <= into.left || into.bottom <= into.top) {
    into = r;
    return;
  }
  into.left = std::min(into.left, r.left);
  into.top = std::min(into.top, r.top);
  into.right = std::max(into.right, r.right);
  into.bottom = std::max(into.bottom, r.bottom);
}

}  // namespace

// ---- TextMask

bool TextMask::At(const std::vector<uint8_t>& plane, int x, int y) const {
  // Points outside the mask read as unset, so callers may probe any coordinate.
  int px = x - left;
  int py = y - top;
  if (px < 0 || py < 0 || px >= width || py >= height) return false;
  return plane[static_cast<size_t>(py) * width + px] != 0;
}

// Tight box of the set ink pixels in mask coordinates; empty when no pixel is set.
RECT TextMask::InkBounds() const {
  RECT r{};
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px)
      if (ink[static_cast<size_t>(py) * width + px])
        Unite(r, RECT{left + px, top + py, left + px + 1, top + py + 1});
  return r;
}

// ---- Font

Font::~Font() {
  // Frees the size under the engine lock, like every other FreeType call on the shared face.
  if (size_ && face_) {
    std::lock_guard lock(face_->state->mutex);
    FT_Done_Size(size_);
  }
}

// Each Font has its own FT_Size on a shared FT_Face. It must be made active before a glyph is
// loaded, and only under the engine lock.
void Font::Activate() const { FT_Activate_Size(size_); }

// Unknown characters map to glyph index 0. This reads the face, so callers hold the engine lock.
std::vector<uint32_t> Font::Glyphs(std::string_view utf8) const {
  std::vector<uint32_t> glyphs;
  glyphs.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    Utf8Char ch = DecodeUtf8At(utf8, pos);
    glyphs.push_back(FT_Get_Char_Index(face_->face, ch.code));
    pos += ch.length;
  }
  return glyphs;
}

int Font::Advance(uint32_t glyph) const {
  // Expects the engine lock held; Advances, Render and Realize take it before calling.
  if (auto it = glyphs_->advances.find(glyph); it != glyphs_->advances.end()) return it->second;
  Activate();
  int advance = 0;
  FT_GlyphSlot slot = face_->face->glyph;
  if (FT_Load_Glyph(face_->face, glyph, kLoadFlags) == 0) {
    // Rounds 26.6 fixed point to whole pixels: an advance.x of 480 (7.5 px) gives (480 + 32) >> 6
    // = 8.
    advance = static_cast<int>((slot->advance.x + 32) >> 6);
    // Synthetic bold adds one pixel to the advance and emboldens the outline by 64 units (one
    // pixel) horizontally. This matches Render, so the ink check below sees the shape that is
    // drawn.
    if (synthetic_bold_) {
      ++advance;
      if (slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_EmboldenXY(&slot->outline, 64, 0);
    }
    // At small sizes a hinted upright glyph can ink a column past its advance;
    // the cell grows to hold it so measured boxes hold what is drawn.
    if (!request_.lfItalic && slot->format == FT_GLYPH_FORMAT_OUTLINE &&
        FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0 && slot->bitmap.width > 0)
      advance = std::max(advance, slot->bitmap_left + static_cast<int>(slot->bitmap.width));
  }
  // A glyph that fails to load is cached with an advance of 0.
  glyphs_->advances.emplace(glyph, advance);
  return advance;
}

std::vector<int> Font::Advances(std::string_view utf8) const {
  std::lock_guard lock(face_->state->mutex);
  std::vector<int> advances;
  for (uint32_t g : Glyphs(utf8)) advances.push_back(Advance(g));
  return advances;
}

SIZE Font::Extent(std::string_view utf8) const {
  // The height is the cell height whatever the text; the width is the sum of advances, 0 for empty
  // text.
  SIZE size{0, metrics_.tmHeight};
  for (int a : Advances(utf8)) size.cx += a;
  return size;
}

TextMask Font::Render(std::string_view utf8, std::span<const int> char_advances, const RECT* window) const {
  std::lock_guard lock(face_->state->mutex);
  const double c = cos_;
  const double s = sin_;
  std::vector<uint32_t> glyphs = Glyphs(utf8);

  // The pen walks the unrotated baseline by whole pixels; each step is turned
  // and rounded on its own so the run ends where the measured width says.
  std::vector<POINT> pens;
  int run = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    // Example at 45 degrees with run 10: the pen lands at (lround(7.07), lround(-7.07)) = (7, -7);
    // y is negative because device y grows downward.
    pens.push_back(POINT{static_cast<LONG>(std::lround(run * c)), static_cast<LONG>(std::lround(-run * s))});
    run += i < char_advances.size() ? char_advances[i] : Advance(glyphs[i]);
  }

  // Glyphs are made once per glyph, so even a long run of few letters renders
  // little; the planes below are what grow with the run.
  std::vector<const GlyphBitmap*> bitmaps;
  for (uint32_t g : glyphs) {
    // Bitmaps depend only on the glyph and the Font because pens are whole pixels, so a cached
    // bitmap fits any pen position.
    auto it = glyphs_->bitmaps.find(g);
    if (it == glyphs_->bitmaps.end()) {
      GlyphBitmap bitmap;
      Activate();
      FT_Face face = face_->face;
      if (FT_Load_Glyph(face, g, kLoadFlags) == 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Outline* outline = &face->glyph->outline;
        // Embolden before turning so a rotated bold run thickens along its own baseline.
        if (synthetic_bold_) FT_Outline_EmboldenXY(outline, 64, 0);
        // The matrix is a shear by k followed by the turn: x' = c*x + (c*k - s)*y and y' = s*x +
        // (s*k + c)*y. It works in FreeType's y-up outline space, in 16.16 fixed point.
        if (escapement_ != 0 || synthetic_italic_) {
          double k = synthetic_italic_ ? kItalicShear : 0.0;
          FT_Matrix m;
          m.xx = static_cast<FT_Fixed>(std::lround(c * 65536.0));
          m.xy = static_cast<FT_Fixed>(std::lround((c * k - s) * 65536.0));
          m.yx = static_cast<FT_Fixed>(std::lround(s * 65536.0));
          m.yy = static_cast<FT_Fixed>(std::lround((s * k + c) * 65536.0));
          FT_Outline_Transform(outline, &m);
        }
        if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0) {
          const FT_Bitmap& b = face->glyph->bitmap;
          bitmap.left = face->glyph->bitmap_left;
          // FreeType's bitmap_top counts up from the baseline; it is negated so top runs downward
          // like device y.
          bitmap.top = -face->glyph->bitmap_top;
          bitmap.width = static_cast<int>(b.width);
          bitmap.height = static_cast<int>(b.rows);
          bitmap.bits.resize(static_cast<size_t>(bitmap.width) * bitmap.height);
          for (int y = 0; y < bitmap.height; ++y) {
            const unsigned char* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
            for (int x = 0; x < bitmap.width; ++x)
              bitmap.bits[static_cast<size_t>(y) * bitmap.width + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
          }
        }
      }
      // Glyphs that fail to load or render, or are not outlines, are cached as empty bitmaps and
      // draw nothing.
      it = glyphs_->bitmaps.emplace(g, std::move(bitmap)).first;
    }
    // These pointers stay valid while later glyphs are added, because rehashing an unordered_map
    // moves no elements.
    bitmaps.push_back(&it->second);
  }

  TextMask mask;
  // Where the pen ends after the run, turned like the pens.
  mask.advance = POINT{static_cast<LONG>(std::lround(run * c)), static_cast<LONG>(std::lround(-run * s))};
  const int ascent = metrics_.tmAscent;
  const int descent = metrics_.tmDescent;
  // The planes cover the turned cell (from ascent above to descent below the baseline along the
  // run) plus any glyph ink poking outside it. A zero-length run has no cell.
  RECT bounds = RotatedBounds(c, s, 0, -ascent, run, descent);
  if (run == 0) bounds = RECT{};
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    const GlyphBitmap& b = *bitmaps[i];
    Unite(bounds, RECT{pens[i].x + b.left, pens[i].y + b.top, pens[i].x + b.left + b.width,
                       pens[i].y + b.top + b.height});
  }
  // A window limits the planes to what the caller will use, so a long run clipped to a small area
  // does not allocate the whole run.
  if (window != nullptr) {
    bounds.left = std::max(bounds.left, window->left);
    bounds.top = std::max(bounds.top, window->top);
    bounds.right = std::min(bounds.right, window->right);
    bounds.bottom = std::min(bounds.bottom, window->bottom);
  }
  // When nothing remains, the mask has no planes but still carries the advance.
  if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return mask;
  mask.left = bounds.left;
  mask.top = bounds.top;
  mask.width = bounds.right - bounds.left;
  mask.height = bounds.bottom - bounds.top;
  mask.ink.assign(static_cast<size_t>(mask.width) * mask.height, 0);
  mask.cell.assign(mask.ink.size(), 0);

  // The cell plane marks the text background; the ink plane marks underline, strikeout and glyph
  // pixels.
  FillRotatedRect(mask, mask.cell, c, s, 0, -ascent, run, descent);
  if (request_.lfUnderline)
    FillRotatedRect(mask, mask.ink, c, s, 0, underline_top_, run, underline_top_ + underline_size_);
  if (request_.lfStrikeOut)
    FillRotatedRect(mask, mask.ink, c, s, 0, strikeout_top_, run, strikeout_top_ + strikeout_size_);
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    const GlyphBitmap& b = *bitmaps[i];
    const int ox = pens[i].x + b.left - mask.left;
    const int oy = pens[i].y + b.top - mask.top;
    // Only the part of the glyph inside the planes (all of it without a window).
    const int x0 = std::max(0, -ox), x1 = std::min(b.width, mask.width - ox);
    const int y0 = std::max(0, -oy), y1 = std::min(b.height, mask.height - oy);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (b.bits[static_cast<size_t>(y) * b.width + x])
          mask.ink[static_cast<size_t>(oy + y) * mask.width + ox + x] = 1;
  }
  return mask;
}

// ---- FontEngine

namespace {

// fontconfig points into the configuration it loads with encoded offsets,
// which the leak checker cannot follow: while the configuration lives, a check
// in the middle of a process (the fuzz targets check after an input) takes
// some of its pieces for leaked. They go with the configuration
// (FcConfigDestroy), as a check when the process ends sees.
FcConfig* LoadSystemConfig() {
#ifdef QUELLIX_LEAK_CHECKS
  __lsan::ScopedDisabler loaded_unchecked;
#endif
  return FcInitLoadConfigAndFonts();
}

}  // namespace

// If FT_Init_FreeType fails, library stays null and Realize returns null for every request.
FontEngine::FontEngine() : state_(std::make_shared<EngineState>()) {
  FT_Init_FreeType(&state_->library);
  state_->config = LoadSystemConfig();
}

// Uses only the given font directories, not the system configuration, plus the user's fontconfig
// cache directory.
FontEngine::FontEngine(const std::vector<std::string>& font_dirs) : state_(std::make_shared<EngineState>()) {
  FT_Init_FreeType(&state_->library);
  state_->config = FcConfigCreate();
  if (state_->config) {
    // Share the user's font cache rather than rescan (and complain) every time.
    static const char kCacheConfig[] =
        "<?xml version=\"1.0\"?><fontconfig><cachedir prefix=\"xdg\">fontconfig</cachedir></fontconfig>";
    FcConfigParseAndLoadFromMemory(state_->config, reinterpret_cast<const FcChar8*>(kCacheConfig), FcFalse);
    for (const std::string& dir : font_dirs)
      FcConfigAppFontAddDir(state_->config, reinterpret_cast<const FcChar8*>(dir.c_str()));
  }
}

FontEngine::~FontEngine() {
  // Fonts still held keep EngineState and FreeType alive after this; only the caches and the
  // configuration go.
  std::lock_guard lock(state_->mutex);
  state_->fonts.clear();
  state_->faces.clear();
  // Fonts still in use need only FreeType; the configuration goes with the engine.
  if (state_->config) FcConfigDestroy(state_->config);
  state_->config = nullptr;
}

// A single engine on the system configuration, made on first use; function-local static
// initialisation runs once even across threads.
FontEngine& FontEngine::Default() {
  static FontEngine engine;
  return engine;
}

// The family fontconfig would use for the face at regular weight and slant, or empty without a
// configuration or a match.
std::string FontEngine::ResolveFamily(std::string_view face) {
  std::lock_guard lock(state_->mutex);
  if (!state_->config) return {};
  auto m = Resolve(state_->config, face, false, false);
  return m ? m->family : std::string();
}

namespace {

// The pixel em of a request and the cell it gets. Negative heights ask for
// the character height (the em), positive ones for the cell; the cell is
// always whole pixels of ascent and descent.
struct PixelSize {
  int ppem = 0;
  int ppem_x = 0;  // differs from ppem where the request asks for a width
  int ascent = 0;
  int descent = 0;
};

PixelSize PixelSizeFor(const FaceRecord& record, const LOGFONTA& request) {
  const int upem = record.units_per_em;
  const int wa = record.win_ascent;
  const int wd = record.win_descent;
  const int height = request.lfHeight == 0 ? -kDefaultCharHeight : request.lfHeight;
  PixelSize px;
  if (height < 0) {
    px.ppem = -height;
    px.ascent = CeilScaled(wa, double(px.ppem) / upem);
    px.descent = CeilScaled(wd, double(px.ppem) / upem);
  } else {
    // The largest em whose cell fits, then the cell padded to the asked height.
    px.ppem = std::max(1, static_cast<int>(std::ceil(double(height) * upem / std::max(1, wa + wd))));
    while (px.ppem > 1 &&
           CeilScaled(wa, double(px.ppem) / upem) + CeilScaled(wd, double(px.ppem) / upem) > height)
      --px.ppem;
    px.descent = CeilScaled(wd, double(px.ppem) / upem);
    px.ascent = std::max(height - px.descent, CeilScaled(wa, double(px.ppem) / upem));
  }
  px.ppem_x = px.ppem;
  // lfWidth scales the horizontal em so the average character width comes out as asked. Example:
  // lfWidth 8 with an average of 1000 units at 2048 upem gives lround(16.38) = 16.
  if (request.lfWidth != 0 && record.avg_char_width > 0)
    px.ppem_x = std::max(
        1, static_cast<int>(std::lround(double(std::abs(request.lfWidth)) * upem / record.avg_char_width)));
  return px;
}

// A FreeType size of the face at the pixel em; null when FreeType refuses it.
FT_Size NewPixelSize(const FaceRecord& record, const PixelSize& px) {
  FT_Size size = nullptr;
  // A new size per Font, so fonts of one face at different sizes can coexist. It is activated
  // before the pixel sizes are set so the setting lands on it.
  if (FT_New_Size(record.face, &size) != 0) return nullptr;
  FT_Activate_Size(size);
  if (FT_Set_Pixel_Sizes(record.face, px.ppem_x, px.ppem) != 0) {
    FT_Done_Size(size);
    return nullptr;
  }
  return size;
}

// The family bits of the metrics: the request's, else a guess from the face.
BYTE PitchFamilyOf(const FaceRecord& record, const std::string& family, BYTE requested) {
  // Pitch-family bits from the request win. Otherwise fixed pitch gives modern, a family name with
  // "Serif" but no "Sans" gives roman, and anything else gives swiss.
  if (requested != FF_DONTCARE) return requested;
  if (record.fixed_pitch) return FF_MODERN;
  if (family.find("Serif") != std::string::npos && family.find("Sans") == std::string::npos) return FF_ROMAN;
  return FF_SWISS;
}

}  // namespace

void Font::SetEscapement(LONG tenths) {
  // Normalises to 0..3599 tenths of a degree: -900 becomes 2700 and 3600 becomes 0.
  int escapement = tenths % 3600;
  if (escapement < 0) escapement += 3600;
  escapement_ = escapement;
  // Quarter turns are exact so rotated runs land on whole pixels.
  switch (escapement) {
    case 0:
      cos_ = 1, sin_ = 0;
      break;
    case 900:
      cos_ = 0, sin_ = 1;
      break;
    case 1800:
      cos_ = -1, sin_ = 0;
      break;
    case 2700:
      cos_ = 0, sin_ = -1;
      break;
    default: {
      double a = escapement * std::numbers::pi / 1800.0;
      cos_ = std::cos(a);
      sin_ = std::sin(a);
    }
  }
}

// The underline top is measured down from the baseline, at least 1 px, and pulled up so the line
// ends inside the descent. Example: descent 3, size 1 and position 4 px give a top of 2.
void Font::PlaceLines(int ppem, int ascent, int descent) {
  const double sy = double(ppem) / face_->units_per_em;
  int underline_size = std::max(1, RoundScaled(face_->underline_thickness, sy));
  int underline_top = std::max(1, RoundScaled(-face_->underline_position, sy));
  if (underline_top + underline_size > descent) underline_top = std::max(0, descent - underline_size);
  underline_top_ = underline_top;
  underline_size_ = underline_size;
  // Without an OS/2 strikeout, the line copies the underline thickness and sits a third of the
  // ascent above the baseline.
  if (face_->strikeout_size > 0) {
    strikeout_size_ = std::max(1, RoundScaled(face_->strikeout_size, sy));
    strikeout_top_ = -RoundScaled(face_->strikeout_position, sy);
  } else {
    strikeout_size_ = underline_size;
    strikeout_top_ = -std::max(1, ascent / 3);
  }
}

void Font::FillMetrics(int ppem, int ppem_x, int ascent, int descent) {
  const FaceRecord& record = *face_;
  const double sy = double(ppem) / record.units_per_em;
  const double sx = double(ppem_x) / record.units_per_em;
  const int wa = record.win_ascent;
  const int wd = record.win_descent;
  TEXTMETRICA& tm = metrics_;
  tm.tmAscent = ascent;
  tm.tmDescent = descent;
  tm.tmHeight = ascent + descent;
  // Internal leading is the part of the cell beyond the em: a cell of 14 at ppem 12 gives 2.
  tm.tmInternalLeading = std::max(0, tm.tmHeight - ppem);
  // External leading is the line gap less what the win metrics already add over the hhea ascent
  // and descent, and never negative.
  tm.tmExternalLeading = std::max(
      0, RoundScaled(record.line_gap - ((wa + wd) - (record.hhea_ascent + record.hhea_descent)), sy));
  const int extra = synthetic_bold_ ? 1 : 0;
  // Without an OS/2 average width, the advance of 'x' stands in; this needs glyphs_ and size_,
  // which Realize sets before calling.
  tm.tmAveCharWidth = record.avg_char_width > 0 ? RoundScaled(record.avg_char_width, sx) + extra
                                                : Advance(FT_Get_Char_Index(record.face, 'x'));
  tm.tmMaxCharWidth = CeilScaled(record.max_advance, sx) + extra;
  tm.tmWeight = request_.lfWeight >= FW_SEMIBOLD ? FW_BOLD : FW_NORMAL;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = request_.lfItalic != 0 ? 1 : 0;
  tm.tmUnderlined = request_.lfUnderline ? 1 : 0;
  tm.tmStruckOut = request_.lfStrikeOut ? 1 : 0;
  const BYTE family = PitchFamilyOf(record, family_, request_.lfPitchAndFamily & 0xF0);
  // In these flags a set TMPF_FIXED_PITCH marks a variable-pitch font, so it goes on when the face
  // is not fixed-pitch.
  tm.tmPitchAndFamily = family | TMPF_TRUETYPE | TMPF_VECTOR | (record.fixed_pitch ? 0 : TMPF_FIXED_PITCH);
  tm.tmCharSet = request_.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : request_.lfCharSet;
}

std::shared_ptr<const Font> FontEngine::Realize(const LOGFONTA& request) {
  std::lock_guard lock(state_->mutex);
  if (!state_->library || !state_->config) return nullptr;
  std::string key = RequestKey(request);
  // An equal request shares the cached font; a font changes after realization only in its glyph
  // caches.
  if (auto it = state_->fonts.find(key); it != state_->fonts.end()) return it->second;

  std::string_view face_name(request.lfFaceName, strnlen(request.lfFaceName, LF_FACESIZE));
  const bool bold = request.lfWeight >= FW_SEMIBOLD;
  const bool italic = request.lfItalic != 0;
  auto match = Resolve(state_->config, face_name, bold, italic);
  if (!match) return nullptr;
  auto record = OpenFace(state_, *match);
  if (!record) return nullptr;
  const PixelSize px = PixelSizeFor(*record, request);
  FT_Size size = NewPixelSize(*record, px);
  if (!size) return nullptr;

  std::shared_ptr<Font> font(new Font());
  font->face_ = record;
  font->size_ = size;
  font->glyphs_ = std::make_unique<GlyphCache>();
  font->request_ = request;
  font->family_ = match->family;
  const Alias* alias = FindAlias(Trim(face_name));
  font->face_name_ = alias ? alias->face : match->family;
  // Bold or italic that the matched file lacks is synthesised: emboldening when fontconfig's
  // weight is below demibold, shearing when its slant is roman.
  font->synthetic_bold_ = bold && match->weight < FC_WEIGHT_DEMIBOLD;
  font->synthetic_italic_ = italic && match->slant == FC_SLANT_ROMAN;
  // PlaceLines and FillMetrics read face_, request_ and the flags set above, and FillMetrics may
  // call Advance, which needs glyphs_ and size_.
  font->SetEscapement(request.lfEscapement);
  font->PlaceLines(px.ppem, px.ascent, px.descent);
  font->FillMetrics(px.ppem, px.ppem_x, px.ascent, px.descent);

  // Only entries that the cache alone holds are dropped. Fonts go first, so the faces they release
  // are already unused when the faces are trimmed. The cache can still pass the limit while every
  // font is in use.
  if (state_->fonts.size() >= kFontCacheLimit) {
    std::erase_if(state_->fonts, [](const auto& entry) { return entry.second.use_count() == 1; });
    std::erase_if(state_->faces, [](const auto& entry) { return entry.second.use_count() == 1; });
  }
  state_->fonts.emplace(key, font);
  return font;
}

}  // namespace plat::fonts
