/*
 * Implements a bitmap button whose image is a horizontal strip of equal-width glyph cells, picked
 * by state and drawn with a selectable bevel style and an optional caption. Property setters store
 * a field and then either rebuild the strip through PrepareGlyphs or just invalidate.
 * PrepareGlyphs points strip_ at the source bitmap or at an owned copy with grey and embossed
 * cells appended. Paint and Redraw both go through DrawButton, which frames the control and calls
 * DrawContent to place the glyph and caption. Mouse handlers, CaptureLost and the enter/leave
 * messages keep tracking_, pressed_, shown_down_, down_ and mouse_inside_ consistent, and
 * GlyphIndex reads them to choose the cell.
 */
#include "controls/MMBmpBtn.h"

#include <algorithm>
#include <cctype>

#include "engine/MMUtilsBitmaps.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/TextLayout.h"
#include "platform/kernel/ScopeGuard.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TypInfo.h"

namespace controls {

namespace {

// Copies a w by h block from source at (sx, sy) to dest at (dx, dy) between the two bitmaps'
// canvas device contexts.
void CopyBits(vcl::TBitmap* dest, int dx, int dy, int w, int h, vcl::TBitmap* source, int sx, int sy) {
  plat::BitBlt(dest->Canvas()->Handle(), dx, dy, w, h, source->Canvas()->Handle(), sx, sy, plat::SRCCOPY);
}

// Turns a colour, including a system colour such as clBtnFace, into a plain RGB value for
// per-pixel comparison and writing.
plat::COLORREF Rgb(vcl::TColor color) { return vcl::ColorToRGB(color); }

// Pixel access on a 24-bit DIB row: B, G, R.
plat::COLORREF PixelAt(const uint8_t* row, int x) {
  // Reorders the stored B, G, R bytes into a COLORREF with red lowest: bytes 0x10, 0x20, 0x30 give
  // 0x102030.
  return row[3 * x + 2] | (row[3 * x + 1] << 8) | (static_cast<plat::COLORREF>(row[3 * x]) << 16);
}
// Inverse of PixelAt: writes blue, green and red back into the row's three bytes for column x.
void SetPixelAt(uint8_t* row, int x, plat::COLORREF c) {
  row[3 * x] = static_cast<uint8_t>(c >> 16);
  row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
  row[3 * x + 2] = static_cast<uint8_t>(c);
}

// The character after a single '&', lower case; 0 without one.
char Accelerator(const std::string& caption) {
  // A doubled "&&" is skipped as a literal ampersand. In "Save && &Exit" the pair is passed over
  // and "&E" yields 'e'. A trailing lone '&' has no following character, so the loop ends and 0 is
  // returned.
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] != '&')
      return static_cast<char>(std::tolower(static_cast<unsigned char>(caption[i + 1])));
    ++i;
  }
  return 0;
}

}  // namespace

// Replaces every pixel with a weighted sum of its channels divided by 100, written to all three
// channels; the weights add up to 100, so white stays 255 and black stays 0. The bitmap is forced
// to 24 bits first so that PixelAt's three-bytes-per-pixel layout holds.
void GrayGlyph(vcl::TBitmap* glyph) {
  glyph->SetPixelFormat(vcl::pf24bit);
  for (int y = 0; y < glyph->Height(); ++y) {
    auto* row = static_cast<uint8_t*>(glyph->ScanLine(y));
    for (int x = 0; x < glyph->Width(); ++x) {
      const plat::COLORREF c = PixelAt(row, x);
      const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
      const unsigned v = (11 * r + 59 * g + 30 * b) / 100;
      SetPixelAt(row, x, v | (v << 8) | (v << 16));
    }
  }
}

// Forcing 24 bits matches the byte layout PixelAt and SetPixelAt expect.
void DisableGlyph(vcl::TBitmap* glyph) {
  glyph->SetPixelFormat(vcl::pf24bit);
  const int w = glyph->Width(), h = glyph->Height();
  // An empty bitmap has no corner pixel to read, so it is left untouched.
  if (w <= 0 || h <= 0) return;
  // The top-left pixel is taken as the background colour that does not belong to the shape.
  const plat::COLORREF t = PixelAt(static_cast<uint8_t*>(glyph->ScanLine(0)), 0);
  // The shape is what is neither white nor the corner's colour; it is
  // embossed: highlight one pixel down and right, shadow over it in place.
  std::vector<uint8_t> shape(static_cast<size_t>(w) * h);
  // The mask is filled completely before any pixel is rewritten, because the second pass reads the
  // neighbour above-left, which it would otherwise already have overwritten.
  for (int y = 0; y < h; ++y) {
    const auto* row = static_cast<uint8_t*>(glyph->ScanLine(y));
    for (int x = 0; x < w; ++x) {
      const plat::COLORREF c = PixelAt(row, x);
      shape[static_cast<size_t>(y) * w + x] = c != 0xFFFFFF && c != t;
    }
  }
  const plat::COLORREF face = Rgb(vcl::clBtnFace), light = Rgb(vcl::clBtnHighlight),
                       dark = Rgb(vcl::clBtnShadow);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(glyph->ScanLine(y));
    for (int x = 0; x < w; ++x) {
      plat::COLORREF c = face;
      // A pixel whose up-left neighbour is in the shape gets the highlight. For a shape pixel at
      // (3,3), (4,4) turns light unless (4,4) is itself in the shape, in which case the next line
      // turns it dark.
      if (x >= 1 && y >= 1 && shape[static_cast<size_t>(y - 1) * w + x - 1]) c = light;
      if (shape[static_cast<size_t>(y) * w + x]) c = dark;
      SetPixelAt(row, x, c);
    }
  }
}

// ---- TMMBitmapButton ----

VCL_IMPLEMENT_CLASS(
    TMMBitmapButton, EventProp("OnClick", &TMMBitmapButton::OnClick),
    EventProp("OnMouseDown", &TMMBitmapButton::OnMouseDown),
    EventProp("OnMouseMove", &TMMBitmapButton::OnMouseMove),
    EventProp("OnMouseUp", &TMMBitmapButton::OnMouseUp),
    EventProp("OnDragDrop", &TMMBitmapButton::OnDragDrop),
    EventProp("OnDragOver", &TMMBitmapButton::OnDragOver),
    EventProp("OnEndDrag", &TMMBitmapButton::OnEndDrag),
    EventProp("OnStartDrag", &TMMBitmapButton::OnStartDrag),
    EventProp("OnGetGlyphIndex", &TMMBitmapButton::OnGetGlyphIndex),
    EventProp("OnMouseEnter", &TMMBitmapButton::OnMouseEnter),
    EventProp("OnMouseExit", &TMMBitmapButton::OnMouseExit),
    BoolProp("Enabled", &TMMBitmapButton::Enabled, &TMMBitmapButton::SetEnabled).Default(true),
    ObjProp("Font", &TMMBitmapButton::Font, &TMMBitmapButton::SetFont).Stored(&TMMBitmapButton::IsFontStored),
    BoolProp("ParentFont", &TMMBitmapButton::ParentFont, &TMMBitmapButton::SetParentFont).Default(true),
    BoolProp("ParentShowHint", &TMMBitmapButton::ParentShowHint, &TMMBitmapButton::SetParentShowHint)
        .Default(true),
    BoolProp("ShowHint", &TMMBitmapButton::ShowHint, &TMMBitmapButton::SetShowHint)
        .Stored(&TMMBitmapButton::IsShowHintStored),
    BoolProp("Visible", &TMMBitmapButton::Visible, &TMMBitmapButton::SetVisible).Default(true),
    ColorProp("Color", &TMMBitmapButton::Color, &TMMBitmapButton::SetColor)
        .Default(vcl::clWindow)
        .Stored(&TMMBitmapButton::IsColorStored),
    BoolProp("ParentColor", &TMMBitmapButton::ParentColor, &TMMBitmapButton::SetParentColor).Default(true),
    IntProp("DragCursor", &TMMBitmapButton::DragCursor, &TMMBitmapButton::SetDragCursor)
        .Default(vcl::crDrag)
        .Idents(vcl::CursorIdents()),
    RefProp("PopupMenu", &TMMBitmapButton::PopupMenu, &TMMBitmapButton::SetPopupMenu),
    BoolProp("Transparent", &TMMBitmapButton::Transparent, &TMMBitmapButton::SetTransparent).Default(true),
    ColorProp("TransparentColor", &TMMBitmapButton::TransparentColor, &TMMBitmapButton::SetTransparentColor)
        .Default(vcl::clDefault)
        .Stored(&TMMBitmapButton::IsTransparentColorStored),
    EnumProp("TransparentMode", &TMMBitmapButton::TransparentMode, &TMMBitmapButton::SetTransparentMode,
             {"tmAuto", "tmFixed"})
        .Default(vcl::tmAuto),
    RefProp("BitmapList", &TMMBitmapButton::BitmapList, &TMMBitmapButton::SetBitmapList),
    IntProp("BitmapIndex", &TMMBitmapButton::BitmapIndex, &TMMBitmapButton::SetBitmapIndex).Default(-1),
    IntProp("Tag2", &TMMBitmapButton::Tag2, &TMMBitmapButton::SetTag2).Default(0),
    BoolProp("AutoSize", &TMMBitmapButton::AutoSize, &TMMBitmapButton::SetAutoSize).Default(false),
    BoolProp("AutoGray", &TMMBitmapButton::AutoGray, &TMMBitmapButton::SetAutoGray).Default(true),
    BoolProp("ShowDisabled", &TMMBitmapButton::ShowDisabled, &TMMBitmapButton::SetShowDisabled).Default(true),
    IntProp("BorderWidth", &TMMBitmapButton::BorderWidth, &TMMBitmapButton::SetBorderWidth).Default(1),
    StrProp("Caption", &TMMBitmapButton::Caption, &TMMBitmapButton::SetCaption),
    BoolProp("Down", &TMMBitmapButton::Down, &TMMBitmapButton::SetDown).Default(false),
    IntProp("DownIndentHoriz", &TMMBitmapButton::DownIndentHoriz, &TMMBitmapButton::SetDownIndentHoriz)
        .Default(1),
    IntProp("DownIndentVert", &TMMBitmapButton::DownIndentVert, &TMMBitmapButton::SetDownIndentVert)
        .Default(1),
    EnumProp("ButtonStyle", &TMMBitmapButton::ButtonStyle, &TMMBitmapButton::SetButtonStyle,
             {"bsRegular", "bsIndent", "bsLight", "bsDark", "bsMono", "bsExplorer", "bsHighLight", "bsNone"})
        .Default(bsExplorer),
    IntProp("NumGlyphs", &TMMBitmapButton::NumGlyphs, &TMMBitmapButton::SetNumGlyphs).Default(1),
    BoolProp("ShowPressed", &TMMBitmapButton::ShowPressed, &TMMBitmapButton::SetShowPressed).Default(true),
    BoolProp("Switch", &TMMBitmapButton::Switch, &TMMBitmapButton::SetSwitch).Default(false),
    IntProp("Spacing", &TMMBitmapButton::Spacing, &TMMBitmapButton::SetSpacing).Default(2),
    EnumProp("TextAlign", &TMMBitmapButton::TextAlign, &TMMBitmapButton::SetTextAlign,
             {"ttaTopLeft", "ttaTop", "ttaTopRight", "ttaRight", "ttaBottomRight", "ttaBottom",
              "ttaBottomLeft", "ttaLeft", "ttaCenter"})
        .Default(ttaCenter),
    BoolProp("WordWrap", &TMMBitmapButton::WordWrap, &TMMBitmapButton::SetWordWrap).Default(false),
    BoolProp("DoubleBuffer", &TMMBitmapButton::DoubleBuffer, &TMMBitmapButton::SetDoubleBuffer)
        .Default(false),
    BoolProp("AllowRightMouse", &TMMBitmapButton::AllowRightMouse, &TMMBitmapButton::SetAllowRightMouse)
        .Default(false))

TMMBitmapButton::TMMBitmapButton(vcl::TComponent* owner) : TMMCustomBitmapListControl(owner) {
  // Click and double-click events and opaqueness are removed: clicks are raised from MouseUp and
  // the accelerator handler, and the parent's background must show through.
  SetControlStyle(ControlStyle() -
                  vcl::TControlStyle{vcl::csClickEvents, vcl::csOpaque, vcl::csDoubleClicks});
  // Calls the base setter directly, so the override's invalidation is not requested while the
  // control is still being constructed.
  TMMCustomBitmapListControl::SetTransparent(true);
  SetBounds(0, 0, 40, 40);
}

TMMBitmapButton::~TMMBitmapButton() = default;

// True while streaming in or tearing down; AutoNumGlyphs and PrepareGlyphs do nothing then, and
// Loaded calls PrepareGlyphs once loading has finished.
bool TMMBitmapButton::Loading() const {
  const vcl::TComponentState state = ComponentState();
  return state.Contains(vcl::csLoading) || state.Contains(vcl::csReading) ||
         state.Contains(vcl::csDestroying);
}

void TMMBitmapButton::SetTransparent(bool value) {
  if (value == Transparent()) return;
  TMMCustomBitmapListControl::SetTransparent(value);
  Invalidate();
}

// Has no equality test, so setting the same value still rebuilds the strip and, when true, resizes
// the control to one glyph cell.
void TMMBitmapButton::SetAutoSize(bool value) {
  auto_size_ = value;
  PrepareGlyphs();
}

void TMMBitmapButton::SetAutoGray(bool value) {
  if (value == auto_gray_) return;
  auto_gray_ = value;
  PrepareGlyphs();
}

void TMMBitmapButton::SetShowDisabled(bool value) {
  if (value == show_disabled_) return;
  show_disabled_ = value;
  Invalidate();
}

void TMMBitmapButton::SetBorderWidth(unsigned value) {
  if (value == border_width_) return;
  border_width_ = value;
  Invalidate();
}

void TMMBitmapButton::SetCaption(const std::string& value) {
  if (value == Caption()) return;
  TMMCustomBitmapListControl::SetCaption(value);
  Invalidate();
}

// Latching sets the pressed and shown-down flags too, so a down button draws pressed with no mouse
// involved. Refresh repaints at once instead of waiting for a paint message.
void TMMBitmapButton::SetDown(bool value) {
  if (value == down_) return;
  down_ = value;
  pressed_ = value;
  shown_down_ = value;
  Refresh();
}

void TMMBitmapButton::SetDownIndentHoriz(int value) {
  // Negative indents are clamped to 0, so a pressed image only ever shifts right and down.
  value = std::max(value, 0);
  if (value == down_indent_[0]) return;
  down_indent_[0] = value;
  Invalidate();
}

void TMMBitmapButton::SetDownIndentVert(int value) {
  value = std::max(value, 0);
  if (value == down_indent_[1]) return;
  down_indent_[1] = value;
  Invalidate();
}

void TMMBitmapButton::SetButtonStyle(TMMButtonStyle value) {
  if (value == button_style_) return;
  button_style_ = value;
  PrepareGlyphs();
}

void TMMBitmapButton::SetNumGlyphs(int value) {
  // At least one glyph is kept; GlyphWidth and DrawContent divide the bitmap width by this count.
  value = std::max(value, 1);
  if (value == num_glyphs_) return;
  num_glyphs_ = value;
  PrepareGlyphs();
}

void TMMBitmapButton::SetSpacing(int value) {
  if (value == spacing_) return;
  spacing_ = value;
  Invalidate();
}

void TMMBitmapButton::SetTextAlign(TMMTextAlign value) {
  if (value == text_align_) return;
  text_align_ = value;
  Invalidate();
}

void TMMBitmapButton::SetWordWrap(bool value) {
  if (value == word_wrap_) return;
  word_wrap_ = value;
  Invalidate();
}

void TMMBitmapButton::SetDoubleBuffer(bool value) {
  // Returns early only when nothing would change. A true value with no buffer yet goes on, which
  // lets Loaded create the buffer that was skipped while loading.
  if (value == double_buffer_ && (!value || buffer_)) return;
  double_buffer_ = value;
  if (value) {
    // In design mode or while loading, only the flag is stored; Loaded calls this setter again
    // later.
    if (DesignMode() || Loading() || buffer_) return;
    buffer_ = std::make_unique<vcl::TBitmap>();
    buffer_->SetPixelFormat(vcl::pf24bit);
    // Twice the height: the top half is where a frame is composed and the bottom half keeps the
    // snapshot of what lay under the button, taken in Paint.
    buffer_->SetSize(Width(), 2 * Height());
    Repaint();
  } else {
    buffer_.reset();
    Repaint();
  }
}

void TMMBitmapButton::SetBounds(int left, int top, int width, int height) {
  // Keeps the buffer's two-halves layout in step with the new size before the base class moves the
  // control.
  if (buffer_ && (width != Width() || height != Height())) buffer_->SetSize(width, 2 * height);
  inherited::SetBounds(left, top, width, height);
}

void TMMBitmapButton::Loaded() {
  inherited::Loaded();
  PrepareGlyphs();
  // Runs the setter with its own stored value so that a buffer requested during loading gets
  // created now.
  SetDoubleBuffer(double_buffer_);
}

void TMMBitmapButton::BitmapChanged() {
  // The glyph count is guessed before the strip is rebuilt so that PrepareGlyphs slices the new
  // bitmap into the right cells.
  if (BitmapValid()) AutoNumGlyphs();
  PrepareGlyphs();
  inherited::BitmapChanged();
}

void TMMBitmapButton::CMBitmapListChanged(vcl::TMessage& message) {
  PrepareGlyphs();
  inherited::CMBitmapListChanged(message);
}

void TMMBitmapButton::AutoNumGlyphs() {
  if (Loading()) return;
  vcl::TBitmap* bitmap = CurrentBitmap();
  if (!bitmap || bitmap->Height() <= 0 || num_glyphs_ != 1) return;
  // Square cells are assumed when exactly one glyph is set: 64x16 gives 4, 48x16 gives 3, 80x16
  // would give 5 but is capped at 4, and 50x16 is not a whole multiple and stays at 1. Only the
  // field is set; the caller rebuilds the strip.
  if (bitmap->Width() % bitmap->Height() == 0) num_glyphs_ = std::min(bitmap->Width() / bitmap->Height(), 4);
}

int TMMBitmapButton::GlyphWidth() const {
  vcl::TBitmap* bitmap = CurrentBitmap();
  if (!bitmap || bitmap->Width() <= 0) return 0;
  // More glyphs than pixel columns would make zero-wide cells.
  return std::max(bitmap->Width() / num_glyphs_, 1);
}

// Drops the owned copy and the pointer together, so strip_ never points at a freed bitmap.
void TMMBitmapButton::ReleaseStrip() {
  owned_strip_.reset();
  strip_ = nullptr;
}

void TMMBitmapButton::PrepareGlyphs() {
  if (Loading()) return;
  vcl::TBitmap* bitmap = CurrentBitmap();
  // With no image there is nothing to slice; the stale strip is released and the control repainted
  // without a glyph.
  if (!bitmap || bitmap->Empty()) {
    ReleaseStrip();
    Invalidate();
    return;
  }
  const int gw = GlyphWidth();
  const int gh = bitmap->Height();
  // Auto-sizing makes the control exactly one cell, for example 16x16 cells in a 64-pixel-wide
  // strip.
  if (auto_size_ && gw > 0 && gh > 0) SetBounds(Left(), Top(), gw, gh);
  const bool gray_cells = button_style_ == bsExplorer || button_style_ == bsHighLight;
  // Two cells are appended when there is a single glyph, or when a hover style shows greyed glyphs
  // and AutoGray is on. With one 16-pixel glyph, n is 3 and the strip is 48 wide: cell 0 is the
  // original, cell 1 grey, cell 2 embossed.
  const int n = num_glyphs_ == 1 || (gray_cells && auto_gray_) ? num_glyphs_ + 2 : num_glyphs_;
  if (n == num_glyphs_) {
    owned_strip_.reset();
    // No extra cells are needed, so the source bitmap is drawn from directly and no copy is kept.
    strip_ = bitmap;
  } else {
    if (!owned_strip_) owned_strip_ = std::make_unique<vcl::TBitmap>();
    strip_ = owned_strip_.get();
    strip_->SetPixelFormat(vcl::pf24bit);
    strip_->SetSize(n * gw, gh);
    // Copies the existing cells unchanged; the min keeps the copy within the source width.
    CopyBits(strip_, 0, 0, std::min(bitmap->Width(), n * gw), gh, bitmap, 0, 0);
    vcl::TBitmap scratch;
    scratch.SetPixelFormat(vcl::pf24bit);
    scratch.SetSize(gw, gh);
    // The scratch bitmap is refilled from cell 0 before each effect, because GrayGlyph and
    // DisableGlyph both alter it in place.
    CopyBits(&scratch, 0, 0, gw, gh, bitmap, 0, 0);
    GrayGlyph(&scratch);
    // The grey cell goes right after the original cells, at index num_glyphs_, which is where
    // GlyphIndex looks for it.
    CopyBits(strip_, num_glyphs_ * gw, 0, gw, gh, &scratch, 0, 0);
    CopyBits(&scratch, 0, 0, gw, gh, bitmap, 0, 0);
    DisableGlyph(&scratch);
    CopyBits(strip_, (num_glyphs_ + 1) * gw, 0, gw, gh, &scratch, 0, 0);
  }
  Invalidate();
}

// A handler that leaves the index at -1 falls through to the built-in mapping. With 4 glyphs:
// disabled is 1, latched down is 3, pressed but not latched is 2, otherwise 0.
int TMMBitmapButton::GlyphIndex() {
  int index = -1;
  if (OnGetGlyphIndex) OnGetGlyphIndex(this, shown_down_, index);
  if (index != -1) return index;
  index = 0;
  const bool enabled = Enabled();
  if (num_glyphs_ == 2) {
    if (!enabled) index = 1;
  } else if (num_glyphs_ == 3) {
    if (!enabled)
      index = 1;
    else if (shown_down_)
      index = 2;
  } else if (num_glyphs_ == 4) {
    if (!enabled)
      index = 1;
    else if (down_)
      index = 3;
    else if (shown_down_)
      index = 2;
  }
  // The hover styles show a dimmed cell while enabled, not latched, and not under the mouse: the
  // appended grey cell when AutoGray is on, else cell 1 if there is one.
  if ((button_style_ == bsExplorer || button_style_ == bsHighLight) && enabled && !down_ && !mouse_inside_ &&
      show_disabled_) {
    if (auto_gray_)
      index = num_glyphs_;
    else if (num_glyphs_ > 1)
      index = 1;
  }
  // A lone glyph uses the embossed cell PrepareGlyphs appended at index 2.
  if (!enabled && num_glyphs_ == 1) index = 2;
  return index;
}

void TMMBitmapButton::DrawGlyph(vcl::TCanvas* canvas, vcl::TRect glyph) {
  if (!BitmapValid() || !strip_) return;
  const int gw = GlyphWidth();
  const int index = GlyphIndex();
  // A handler may answer any number; only cells of the strip are drawn.
  if (gw <= 0 || index < 0 || index >= strip_->Width() / gw) return;
  const plat::RECT source{gw * index, 0, gw * (index + 1), strip_->Height()};
  // The glyph follows the press by the down indents, as DrawCaption does with the text, so both
  // move together.
  if (shown_down_ && show_pressed_) {
    glyph.left += down_indent_[0];
    glyph.top += down_indent_[1];
  }
  vcl::TColor transparent;
  vcl::TCanvas* strip_canvas = LockBitmap(strip_);
  // Unlocks the strip's canvas on every path out of this method, including when drawing fails.
  plat::ScopeExit unlock([strip_canvas] { strip_canvas->Unlock(); });
  // The transparent key is the configured colour, or else the bottom-left pixel of the chosen
  // cell.
  if (Transparent())
    transparent = GetEffectiveTransparentColor();
  else
    transparent = engine::GetBitmapPixel(strip_->Handle(), plat::POINT{gw * index, strip_->Height() - 1});
  engine::DrawTransparentBitmapRect(canvas->Handle(), strip_->Handle(), glyph.left, glyph.top, source,
                                    transparent);
}

void TMMBitmapButton::DrawCaption(vcl::TCanvas* canvas, const vcl::TRect& glyph) {
  const int w = Width(), h = Height();
  canvas->SetFont(Font());
  const std::string text = Caption();
  const plat::UINT wrap = word_wrap_ ? plat::DT_WORDBREAK : plat::DT_SINGLELINE;
  plat::RECT t{0, 0, w, h};
  // DT_CALCRECT only measures: it shrinks t to the text's extent within the control's size, and
  // nothing is drawn yet.
  plat::DrawTextA(canvas->Handle(), text.c_str(), static_cast<int>(text.size()), &t,
                  plat::DT_CALCRECT | plat::DT_END_ELLIPSIS | wrap);
  const int tw = t.right - t.left, th = t.bottom - t.top;
  // Vertical positions relative to the glyph: above it, below it, or centred on the control. With
  // h 40 and th 14, middle is 13.
  const int above = glyph.top - th - spacing_, below = glyph.bottom + spacing_, middle = h / 2 - th / 2;
  // Horizontal positions: spacing from the left edge, centred, or spacing from the right edge.
  // With w 80 and tw 30, centre is 25 and right is 48 with spacing 2.
  const int left = spacing_, centre = w / 2 - tw / 2, right = w - tw - spacing_;
  int dx = 0, dy = 0;
  switch (text_align_) {
    case ttaTopLeft:
      dx = left, dy = above;
      break;
    case ttaTop:
      dx = centre, dy = above;
      break;
    case ttaTopRight:
      dx = right, dy = above;
      break;
    case ttaRight:
      dx = right, dy = middle;
      break;
    case ttaBottomRight:
      dx = right, dy = below;
      break;
    case ttaBottom:
      dx = centre, dy = below;
      break;
    case ttaBottomLeft:
      dx = left, dy = below;
      break;
    case ttaLeft:
      dx = left, dy = middle;
      break;
    case ttaCenter:
      dx = centre - 7, dy = middle;
      break;  // the design's offset, kept
  }
  plat::RECT r{dx, dy, dx + tw, dy + th};
  // The text moves with the pressed glyph by the same indents.
  if (shown_down_ && show_pressed_) plat::OffsetRect(&r, down_indent_[0], down_indent_[1]);
  const plat::UINT format = plat::DT_CENTER | plat::DT_NOCLIP | plat::DT_END_ELLIPSIS | wrap;
  // A clear brush leaves the button face behind the text untouched.
  canvas->Brush()->SetStyle(vcl::bsClear);
  // Sets the font colour, shifts the text rectangle diagonally by offset and draws; this changes
  // the canvas font colour for later drawing.
  auto draw = [&](vcl::TColor color, int offset) {
    canvas->Font()->SetColor(color);
    plat::RECT moved = r;
    plat::OffsetRect(&moved, offset, offset);
    plat::DrawTextA(canvas->Handle(), text.c_str(), static_cast<int>(text.size()), &moved, format);
  };
  // Disabled text is drawn twice: a highlight copy one pixel down and right, then a shadow copy in
  // place over it, giving an engraved look.
  if (!Enabled()) {
    draw(vcl::clBtnHighlight, 1);
    draw(vcl::clBtnShadow, 0);
  } else {
    draw(Font()->Color(), 0);
  }
}

void TMMBitmapButton::DrawContent(vcl::TCanvas* canvas) {
  const int w = Width(), h = Height();
  int gw = 0, gh = 0;
  if (vcl::TBitmap* bitmap = CurrentBitmap()) {
    // The cell width is taken from the source bitmap, not the strip; if it rounds to 0, the whole
    // width is used.
    gw = bitmap->Width() / num_glyphs_;
    if (gw < 1) gw = bitmap->Width();
    gh = bitmap->Height();
  }
  // The glyph is centred by default. With h 40 and gh 16, top is 12.
  int top = (h - gh) / 2;
  // Text below the glyph pushes the glyph to the top, and text above pushes it to the bottom,
  // leaving room for the caption.
  if (text_align_ == ttaBottomRight || text_align_ == ttaBottom || text_align_ == ttaBottomLeft)
    top = spacing_;
  if (text_align_ == ttaTopLeft || text_align_ == ttaTop || text_align_ == ttaTopRight)
    top = h - gh - spacing_;
  int left = (w - gw) / 2;
  // Left-aligned text moves the glyph to the right edge, and right-aligned text moves it to the
  // left edge.
  if (text_align_ == ttaLeft) left = w - gw - spacing_;
  if (text_align_ == ttaRight) left = spacing_;
  const vcl::TRect glyph{left, top, left + gw, top + gh};
  if (BitmapValid()) DrawGlyph(canvas, glyph);
  if (!Caption().empty()) DrawCaption(canvas, glyph);
}

void TMMBitmapButton::DrawButton(vcl::TCanvas* canvas) {
  const int w = Width(), h = Height();
  // The unsigned border width is capped before conversion so a huge value cannot become a negative
  // int.
  const int bw = static_cast<int>(std::min(border_width_, 1000u));
  const vcl::TColor face = vcl::clBtnFace, shadow = vcl::clBtnShadow, light = vcl::clBtnHighlight,
                    dark = vcl::cl3DDkShadow, black = vcl::clBlack;
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(vcl::bsSolid);
  canvas->Pen()->SetColor(black);
  canvas->Pen()->SetWidth(bw);
  // Draws a bevel and returns the rectangle as Frame3D leaves it, so a nested call draws the
  // second bevel inside the first.
  auto frame = [&](vcl::TRect r, vcl::TColor top, vcl::TColor bottom, int n) {
    vcl::Frame3D(canvas, r, top, bottom, n);
    return r;
  };
  const vcl::TRect all{0, 0, w, h};
  const bool transparent = Transparent();
  switch (button_style_) {
    case bsRegular:
      if (!transparent)
        canvas->Rectangle(1, 1, w, h);
      else
        frame({1, 1, w, h}, black, black, bw);
      break;
    case bsIndent:
      if (!transparent) {
        canvas->Pen()->SetColor(shadow);
        canvas->Rectangle(0, 0, w - 1, h - 1);
      } else {
        frame({0, 0, w - 1, h - 1}, shadow, shadow, bw);
      }
      frame({1, 1, w, h}, light, light, bw);
      break;
    default:
      // Flat styles fill the face only when opaque; in design mode they get a thin outline, so an
      // invisible button can still be seen and selected.
      if (!transparent) canvas->FillRect(all);
      if (DesignMode()) {
        if (button_style_ == bsLight || button_style_ == bsExplorer) frame(all, light, shadow, 1);
        if (button_style_ == bsDark) frame(all, face, dark, 1);
        if (button_style_ == bsMono) frame(all, light, dark, 1);
        if (button_style_ == bsHighLight || button_style_ == bsNone) {
          canvas->Brush()->SetStyle(vcl::bsClear);
          canvas->Pen()->SetWidth(1);
          canvas->Pen()->SetStyle(vcl::psDot);
          canvas->Rectangle(all);
          canvas->Pen()->SetStyle(vcl::psSolid);
        }
      }
      break;
  }
  // The pressed look depends on ShowPressed, except Explorer, which bevels only while hovered or
  // latched, sunken or raised as ShowPressed says.
  if (shown_down_ && button_style_ != bsNone) {
    switch (button_style_) {
      case bsRegular:
      case bsIndent:
        if (show_pressed_) frame(frame(all, black, light, bw), shadow, face, bw);
        break;
      case bsLight:
        if (show_pressed_) frame(all, shadow, light, 1);
        break;
      case bsDark:
        if (show_pressed_) frame(all, dark, face, 1);
        break;
      case bsMono:
        if (show_pressed_) frame(all, dark, light, 1);
        break;
      case bsExplorer:
        if (mouse_inside_ || down_) {
          if (show_pressed_)
            frame(all, shadow, light, bw);
          else
            frame(all, light, shadow, bw);
        }
        break;
      default:
        break;
    }
  } else if (!shown_down_) {
    switch (button_style_) {
      case bsRegular:
        frame(frame(all, light, black, bw), face, shadow, bw);
        break;
      case bsIndent:
        frame(all, shadow, light, bw);
        break;
      case bsLight:
        frame(all, light, shadow, 1);
        break;
      case bsDark:
        frame(all, face, dark, 1);
        break;
      case bsMono:
        frame(all, light, dark, 1);
        break;
      case bsExplorer:
        if (mouse_inside_) frame(all, light, shadow, bw);
        break;
      default:
        break;
    }
  }
  plat::HDC dc = canvas->Handle();
  // Content is clipped to the client area, and the device context's clip state is restored when
  // this method returns.
  const int saved = plat::SaveDC(dc);
  plat::ScopeExit restore([dc, saved] { plat::RestoreDC(dc, saved); });
  plat::IntersectClipRect(dc, 0, 0, w, h);
  DrawContent(canvas);
}

// The button is not opaque, so in the bottom half of the buffer a normal paint records what
// currently lies under it.
void TMMBitmapButton::Paint() {
  if (!DesignMode() && buffer_) {
    // The button is not opaque: what lies under it now is the parent's background.
    plat::BitBlt(buffer_->Canvas()->Handle(), 0, Height(), Width(), Height(), Canvas()->Handle(), 0, 0,
                 plat::SRCCOPY);
  }
  DrawButton(Canvas());
}

// Draws outside of paint messages, as on hover and press changes.
void TMMBitmapButton::Redraw() {
  if (!Visible()) return;
  vcl::TWinControl* parent = Parent();
  // Without a parent handle, or at design time, it falls back to an ordinary repaint.
  if (DesignMode() || !parent || !parent->HandleAllocated()) return Repaint();
  auto* canvas = static_cast<vcl::TControlCanvas*>(Canvas());
  canvas->Lock();
  // The control canvas's device context is released and the canvas unlocked on every path out.
  plat::ScopeExit release([canvas] {
    canvas->FreeHandle();
    canvas->Unlock();
  });
  if (buffer_) {
    vcl::TCanvas* bc = buffer_->Canvas();
    // The top half is reset from the background snapshot first, so the new frame is not drawn over
    // the previous one; the finished image is then copied to the screen in one blit.
    plat::BitBlt(bc->Handle(), 0, 0, Width(), Height(), bc->Handle(), 0, Height(), plat::SRCCOPY);
    DrawButton(bc);
    plat::BitBlt(canvas->Handle(), 0, 0, Width(), Height(), bc->Handle(), 0, 0, plat::SRCCOPY);
  } else {
    DrawButton(canvas);
  }
}

bool TMMBitmapButton::PressButton(vcl::TMouseButton button) const {
  // The right button counts as a press only when AllowRightMouse is set.
  return button == vcl::mbLeft || (allow_right_mouse_ && button == vcl::mbRight);
}

bool TMMBitmapButton::Inside(int x, int y) const { return x >= 0 && x < Width() && y >= 0 && y < Height(); }

void TMMBitmapButton::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // Presses that do not qualify, and presses while already tracking, go only to the base class.
  if (!PressButton(button) || !Enabled() || tracking_) return inherited::MouseDown(button, shift, x, y);
  // Capturing the mouse makes MouseUp arrive even if the button is released outside the control.
  SetMouseCapture(true);
  tracking_ = true;
  // A press outside the control still starts tracking, but nothing is drawn pressed.
  if (Inside(x, y)) {
    pressed_ = true;
    shown_down_ = true;
    Redraw();
  }
  inherited::MouseDown(button, shift, x, y);
  auto* menu = dynamic_cast<vcl::TPopupMenu*>(PopupMenu());
  if (menu && menu->AutoPopup()) {
    // The menu opens just below the button's left edge, 2 pixels under its bottom.
    const vcl::TPoint p = ClientToScreen(vcl::Point(0, Height() + 2));
    menu->SetPopupComponent(this);
    menu->Popup(p.x, p.y);
    plat::MSG msg;
    // After Popup returns, every queued message in the given range is discarded before the release
    // is simulated.
    while (plat::PeekMessageA(&msg, nullptr, 0x200, 0x20A, plat::PM_REMOVE)) {
    }
    // Ends tracking as if the button had been released. Because the press coordinates are reused,
    // a press inside the control also fires Click.
    MouseUp(button, shift, x, y);
    SetMouseCapture(false);
  }
}

void TMMBitmapButton::MouseMove(vcl::TShiftState shift, int x, int y) {
  inherited::MouseMove(shift, x, y);
  // Only an unlatched press in progress follows the pointer; a latched button stays down.
  if (!pressed_ || down_) return;
  const bool inside = Inside(x, y);
  // Redraws only when the pointer crosses the edge, flipping the drawn state between pressed and
  // released.
  if (inside != shown_down_) {
    shown_down_ = inside;
    Redraw();
  }
}

void TMMBitmapButton::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // Releases that do not end a tracked press go only to the base class.
  if (!PressButton(button) || !Enabled() || !tracking_) return inherited::MouseUp(button, shift, x, y);
  tracking_ = false;
  pressed_ = false;
  // A latched button keeps its down look after release.
  if (!down_) shown_down_ = false;
  const bool inside = Inside(x, y);
  mouse_inside_ = inside;
  // A switch toggles only when released inside the control; SetDown then refreshes, so no separate
  // redraw is needed.
  if (switch_ && inside)
    SetDown(!down_);
  else
    Redraw();
  inherited::MouseUp(button, shift, x, y);
  SetMouseCapture(false);
  // Click comes last, after capture is released, so the handler sees the final down and tracking
  // state. Releasing outside cancels the click.
  if (inside) Click();
}

// Abandons a press when capture is taken away: the drawn state returns to the latched state and no
// click is raised.
void TMMBitmapButton::CaptureLost() {
  if (!tracking_) return;
  tracking_ = false;
  pressed_ = false;
  shown_down_ = down_;
  Redraw();
}

void TMMBitmapButton::CMEnabledChanged(vcl::TMessage& message) {
  inherited::CMEnabledChanged(message);
  // Disabling clears every transient mouse state so a re-enabled button starts idle, releasing
  // capture if a press was being tracked.
  if (!Enabled()) {
    if (tracking_ && MouseCapture()) SetMouseCapture(false);
    shown_down_ = false;
    pressed_ = false;
    tracking_ = false;
    mouse_inside_ = false;
  }
  Repaint();
}

void TMMBitmapButton::CMMouseEnter(vcl::TMessage& message) {
  // Only messages with LParam 0 are handled here; others go to the base class.
  if (message.LParam != 0) return inherited::CMMouseEnter(message);
  // Hover changes are ignored while disabled or latched down, so the glyph and frame stay as they
  // are.
  if (!Enabled() || down_) return;
  mouse_inside_ = true;
  // Only the hover styles look different under the mouse, so only they redraw.
  if (button_style_ == bsExplorer || button_style_ == bsHighLight) Redraw();
  if (OnMouseEnter) OnMouseEnter(this);
}

void TMMBitmapButton::CMMouseLeave(vcl::TMessage& message) {
  // Mirrors CMMouseEnter: only LParam 0 is handled here, and nothing changes while disabled or
  // latched.
  if (message.LParam != 0) return inherited::CMMouseLeave(message);
  if (!Enabled() || down_) return;
  mouse_inside_ = false;
  if (button_style_ == bsExplorer || button_style_ == bsHighLight) Redraw();
  if (OnMouseExit) OnMouseExit(this);
}

void TMMBitmapButton::Dispatch(vcl::TMessage& message) {
  switch (message.Msg) {
    // Both losing capture and a cancel-mode request end any press in progress before the base
    // class sees the message.
    case plat::WM_CAPTURECHANGED:
    case vcl::CM_CANCELMODE:
      CaptureLost();
      return inherited::Dispatch(message);
    case vcl::CM_DIALOGCHAR: {
      // The low byte of WParam is lower-cased so it matches Accelerator's lower-case result.
      const char key = static_cast<char>(std::tolower(static_cast<int>(message.WParam & 0xFF)));
      const char accel = Accelerator(Caption());
      if (accel != 0 && key == accel && Enabled()) {
        Click();
        // A nonzero result reports the key as handled, and the base class is not called.
        message.Result = 1;
        return;
      }
      return inherited::Dispatch(message);
    }
    default:
      return inherited::Dispatch(message);
  }
}

}  // namespace controls
