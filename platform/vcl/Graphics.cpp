/*
 * Wraps GDI drawing objects and the canvas that draws with them. Fonts, pens and brushes do not
 * own their handles: CachedHandle hands out one shared handle per class and attribute bytes,
 * counted by its users, and ReleaseResource frees it when the last user lets go. FreeGdiObject
 * parks a handle that cannot be deleted yet, because a DC still holds it, and retries it on later
 * frees. TCanvas tracks which objects are selected into its DC with state flags. RequiredState
 * selects what a call needs, and the objects' change events clear those flags. TGraphic adds
 * transparency, file loading and saving, and the stored Data property.
 */
#include "platform/vcl/Graphics.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/gdi/Colors.h"
#include "platform/gdi/Font.h"
#include "platform/gdi/Text.h"
#include "platform/kernel/MulDiv.h"
#include "platform/vcl/Filer.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "platform/vcl/GraphicsShared.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

using namespace plat;

namespace {

// Handles that could not be freed because a DC still held them; retried
// whenever another handle is let go. These tables are never destroyed: graphic
// objects that outlive main (a static font, an exit called from a library)
// still release into them, so the process's end never depends on the order
// of static destructors.
std::mutex& PendingMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::vector<HGDIOBJ>& Pending() {
  static auto* pending = new std::vector<HGDIOBJ>;
  return *pending;
}

// Shared handles by attribute key, counted by the objects that use them.
struct CachedResource {
  // The shared handle, or null until CreateResource has made it.
  HGDIOBJ handle = nullptr;
  // The number of objects whose CachedHandle returned this handle. ReleaseResource erases the
  // entry and frees the handle when the count reaches zero.
  int refs = 0;
};
std::mutex& CacheMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::map<std::string, CachedResource>& Cache() {
  static auto* cache = new std::map<std::string, CachedResource>;
  return *cache;
}

// Appends the value's raw bytes, so two keys match only when every byte matches. std::string keeps
// its length, so zero bytes inside the key are harmless.
template <class T>
void AppendKey(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof(value));
}

}  // namespace

// Runs under the pending lock. First it retries every parked handle and drops those that now
// delete or that GetObjectType no longer knows (0). Then it tries `handle` and parks it when it
// fails to delete but still exists. A null handle only drains the list.
void FreeGdiObject(HGDIOBJ handle) {
  std::lock_guard<std::mutex> lock(PendingMutex());
  auto& pending = Pending();
  std::erase_if(pending, [](HGDIOBJ h) { return DeleteObject(h) || GetObjectType(h) == 0; });
  if (handle != nullptr && !DeleteObject(handle) && GetObjectType(handle) != 0) pending.push_back(handle);
}

COLORREF ColorToRGB(TColor color) { return plat::ColorToRGB(color); }

// ---- TGraphicsObject -------------------------------------------------------

VCL_IMPLEMENT_CLASS(TGraphicsObject)

TGraphicsObject::~TGraphicsObject() { ReleaseResource(handle_, owns_handle_); }

// Forwards to OnChange, if any; for a canvas's own objects that is the canvas's FontChanged,
// PenChanged or BrushChanged.
void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

// Notifies listeners before releasing the old handle. A canvas that has the handle selected swaps
// in a stock object first, so the delete in ReleaseResource can succeed instead of the handle
// being parked. The next Handle call builds or looks up a new handle from the current attributes.
void TGraphicsObject::HandleChanged() {
  HGDIOBJ old = handle_;
  bool owned = owns_handle_;
  handle_ = nullptr;
  owns_handle_ = false;
  Changed();
  ReleaseResource(old, owned);
}

// Two fonts with the same name, height, style, pitch and charset get the same handle, and the
// entry's refs becomes 2. A failed CreateResource leaves no empty entry behind: the entry is
// erased before EOutOfResources is thrown.
HGDIOBJ TGraphicsObject::CachedHandle() {
  if (handle_ != nullptr) return handle_;
  // The class-name prefix keeps, for example, a pen and a brush whose attribute bytes happen to
  // match from sharing one entry.
  std::string key = ClassName() + '\0' + ResourceKey();
  std::lock_guard<std::mutex> lock(CacheMutex());
  CachedResource& entry = Cache()[key];
  if (entry.handle == nullptr) entry.handle = CreateResource();
  if (entry.handle == nullptr) {
    Cache().erase(key);
    throw EOutOfResources("Out of system resources");
  }
  ++entry.refs;
  handle_ = entry.handle;
  return handle_;
}

// A handle taken from outside is owned, not cached, so releasing it deletes it directly. The old
// handle is released only after the new one is in place.
void TGraphicsObject::AdoptHandle(HGDIOBJ handle) {
  HGDIOBJ old = handle_;
  bool owned = owns_handle_;
  handle_ = handle;
  owns_handle_ = handle != nullptr;
  ReleaseResource(old, owned);
}

// Searches the cache linearly by handle value; a handle that is not owned and not found is left
// alone. The last reference is freed after the cache lock is dropped, so the cache lock and the
// pending lock are never held together.
void TGraphicsObject::ReleaseResource(HGDIOBJ handle, bool owned) {
  if (handle == nullptr) return;
  if (owned) {
    FreeGdiObject(handle);
    return;
  }
  HGDIOBJ to_free = nullptr;
  {
    std::lock_guard<std::mutex> lock(CacheMutex());
    auto& cache = Cache();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
      if (it->second.handle != handle) continue;
      if (--it->second.refs == 0) {
        to_free = handle;
        cache.erase(it);
      }
      break;
    }
  }
  if (to_free != nullptr) FreeGdiObject(to_free);
}

// ---- TFont -----------------------------------------------------------------

VCL_IMPLEMENT_CLASS(TFont, IntProp("Charset", &TFont::Charset, &TFont::SetCharset).Default(DEFAULT_CHARSET),
                    ColorProp("Color", &TFont::Color, &TFont::SetColor),
                    IntProp("Height", &TFont::Height, &TFont::SetHeight),
                    StrProp("Name", &TFont::Name, &TFont::SetName),
                    EnumProp("Pitch", &TFont::Pitch, &TFont::SetPitch, {"fpDefault", "fpVariable", "fpFixed"})
                        .Default(fpDefault),
                    IntProp("Size", &TFont::Size, &TFont::SetSize).Stored(false),
                    SetOfProp("Style", &TFont::Style, &TFont::SetStyle,
                              {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"})
                        .Default(TFontStyles{}))

TFont::TFont() = default;

// Copies every attribute, colour and pixels per inch included, then drops the handle once.
// Assigning a font to itself does nothing, and other source types go to the base class.
void TFont::Assign(const TPersistent* source) {
  if (auto* f = dynamic_cast<const TFont*>(source)) {
    if (f == this) return;
    name_ = f->name_;
    height_ = f->height_;
    style_ = f->style_;
    color_ = f->color_;
    pitch_ = f->pitch_;
    charset_ = f->charset_;
    pixels_per_inch_ = f->pixels_per_inch_;
    HandleChanged();
    return;
  }
  TGraphicsObject::Assign(source);
}

HFONT TFont::Handle() { return static_cast<HFONT>(CachedHandle()); }

// Rebuilds the attributes from the handle's LOGFONT and throws when the handle is null or
// GetObject returns a different size. Weights of at least FW_BOLD count as fsBold, and the low 4
// bits of lfPitchAndFamily give the pitch. The font then owns `handle` and frees it when it is
// replaced or destroyed.
void TFont::SetHandle(HFONT handle) {
  LOGFONTA lf;
  if (handle == nullptr || GetObject(handle, sizeof(lf), &lf) != static_cast<int>(sizeof(lf)))
    throw EInvalidGraphicOperation("Invalid font handle");
  // lfFaceName need not end in a zero inside LF_FACESIZE, so the length is bounded.
  name_ = std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
  height_ = lf.lfHeight;
  TFontStyles style;
  if (lf.lfWeight >= FW_BOLD) style.Include(fsBold);
  if (lf.lfItalic) style.Include(fsItalic);
  if (lf.lfUnderline) style.Include(fsUnderline);
  if (lf.lfStrikeOut) style.Include(fsStrikeOut);
  style_ = style;
  charset_ = lf.lfCharSet;
  int pitch = lf.lfPitchAndFamily & 0x0F;
  pitch_ = pitch == FIXED_PITCH ? fpFixed : pitch == VARIABLE_PITCH ? fpVariable : fpDefault;
  HandleChanged();
  AdoptHandle(handle);
}

// An empty name is ignored and keeps the current face.
void TFont::SetName(const std::string& value) {
  if (value == name_ || value.empty()) return;
  name_ = value;
  HandleChanged();
}

// A negative height is a character height. For example, -16 at 96 ppi gives -MulDiv(-16, 72, 96) =
// 12 points, while a positive (cell) height gives a negative size.
int TFont::Size() const { return -MulDiv(height_, 72, pixels_per_inch_); }

// Size 12 at 96 ppi gives SetHeight(-MulDiv(12, 96, 72)) = -16.
void TFont::SetSize(int value) { SetHeight(-MulDiv(value, pixels_per_inch_, 72)); }

void TFont::SetHeight(int value) {
  if (value == height_) return;
  height_ = value;
  HandleChanged();
}

void TFont::SetStyle(TFontStyles value) {
  if (value == style_) return;
  style_ = value;
  HandleChanged();
}

void TFont::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  Changed();  // the text colour is set on the DC, not held by the handle
}

void TFont::SetPitch(TFontPitch value) {
  if (value == pitch_) return;
  pitch_ = value;
  HandleChanged();
}

void TFont::SetCharset(TFontCharset value) {
  if (value == charset_) return;
  charset_ = value;
  HandleChanged();
}

// The name comes first, ended by a zero, then the raw bytes of height, style bits, pitch and
// charset. Colour and pixels per inch are left out, so fonts that differ only in them share a
// handle.
std::string TFont::ResourceKey() const {
  std::string key = name_;
  key += '\0';
  AppendKey(key, height_);
  AppendKey(key, style_.Bits());
  AppendKey(key, pitch_);
  AppendKey(key, charset_);
  return key;
}

HGDIOBJ TFont::CreateResource() const {
  LOGFONTA lf;
  lf.lfHeight = height_;
  // Only two weights are made, the counterpart of SetHandle's FW_BOLD threshold.
  lf.lfWeight = style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = style_.Contains(fsItalic);
  lf.lfUnderline = style_.Contains(fsUnderline);
  lf.lfStrikeOut = style_.Contains(fsStrikeOut);
  lf.lfCharSet = charset_;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = pitch_ == fpFixed      ? FIXED_PITCH
                        : pitch_ == fpVariable ? VARIABLE_PITCH
                                               : DEFAULT_PITCH;
  std::strncpy(lf.lfFaceName, name_.c_str(), LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

// ---- TPen ------------------------------------------------------------------

VCL_IMPLEMENT_CLASS(TPen, ColorProp("Color", &TPen::Color, &TPen::SetColor).Default(clBlack),
                    EnumProp("Mode", &TPen::Mode, &TPen::SetMode,
                             {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot",
                              "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge",
                              "pmMask", "pmNotMask", "pmXor", "pmNotXor"})
                        .Default(pmCopy),
                    EnumProp("Style", &TPen::Style, &TPen::SetStyle,
                             {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear",
                              "psInsideFrame"})
                        .Default(psSolid),
                    IntProp("Width", &TPen::Width, &TPen::SetWidth).Default(1))

int PenModeToROP2(TPenMode mode) {
  // The table follows TPenMode's order, so pmXor (index 14) gives R2_XORPEN. Indices outside 0..15
  // give R2_COPYPEN.
  static constexpr int kRop2[] = {R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,
                                  R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                                  R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
                                  R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
  int i = static_cast<int>(mode);
  return i >= 0 && i < 16 ? kRop2[i] : R2_COPYPEN;
}

// Copies colour, width, style and mode, then drops the handle once; self-assignment returns early.
void TPen::Assign(const TPersistent* source) {
  if (auto* p = dynamic_cast<const TPen*>(source)) {
    if (p == this) return;
    color_ = p->color_;
    width_ = p->width_;
    style_ = p->style_;
    mode_ = p->mode_;
    HandleChanged();
    return;
  }
  TGraphicsObject::Assign(source);
}

HPEN TPen::Handle() { return static_cast<HPEN>(CachedHandle()); }

void TPen::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  HandleChanged();
}

// Negative widths are ignored.
void TPen::SetWidth(int value) {
  if (value < 0 || value == width_) return;
  width_ = value;
  HandleChanged();
}

void TPen::SetStyle(TPenStyle value) {
  if (value == style_) return;
  style_ = value;
  HandleChanged();
}

// The mode is applied to the DC through SetROP2 in RequiredState, not held by the handle. So only
// Changed runs, and the mode is not part of the key.
void TPen::SetMode(TPenMode value) {
  if (value == mode_) return;
  mode_ = value;
  Changed();
}

// The colour goes into the key as its RGB value, so colours that resolve to the same RGB share a
// pen.
std::string TPen::ResourceKey() const {
  std::string key;
  AppendKey(key, ColorToRGB(color_));
  AppendKey(key, width_);
  AppendKey(key, style_);
  return key;
}

// kStyles follows TPenStyle's order; psClear becomes PS_NULL.
HGDIOBJ TPen::CreateResource() const {
  static constexpr int kStyles[] = {PS_SOLID,      PS_DASH, PS_DOT,        PS_DASHDOT,
                                    PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
  return CreatePen(kStyles[style_], width_, ColorToRGB(color_));
}

// ---- TBrush ----------------------------------------------------------------

VCL_IMPLEMENT_CLASS(TBrush, ColorProp("Color", &TBrush::Color, &TBrush::SetColor).Default(clWhite),
                    EnumProp("Style", &TBrush::Style, &TBrush::SetStyle,
                             {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal",
                              "bsBDiagonal", "bsCross", "bsDiagCross"})
                        .Default(bsSolid))

void TBrush::Assign(const TPersistent* source) {
  if (auto* b = dynamic_cast<const TBrush*>(source)) {
    if (b == this) return;
    color_ = b->color_;
    style_ = b->style_;
    bitmap_ = b->bitmap_;
    HandleChanged();
    return;
  }
  TGraphicsObject::Assign(source);
}

HBRUSH TBrush::Handle() { return static_cast<HBRUSH>(CachedHandle()); }

// Setting a colour on a clear brush always makes it solid, even when the colour is unchanged. For
// example, a bsClear brush with clWhite given SetColor(clWhite) becomes bsSolid.
void TBrush::SetColor(TColor value) {
  if (value == color_ && style_ != bsClear) return;
  color_ = value;
  if (style_ == bsClear) style_ = bsSolid;
  HandleChanged();
}

// A new style drops any pattern bitmap. Repeating the current style still counts as a change when
// a bitmap is set, so that bitmap is removed.
void TBrush::SetStyle(TBrushStyle value) {
  if (value == style_ && bitmap_ == nullptr) return;
  style_ = value;
  bitmap_ = nullptr;
  HandleChanged();
}

void TBrush::SetBitmap(TBitmap* value) {
  if (value == bitmap_) return;
  bitmap_ = value;
  HandleChanged();
}

std::string TBrush::ResourceKey() const {
  std::string key;
  AppendKey(key, ColorToRGB(color_));
  AppendKey(key, style_);
  // A pattern is the bitmap's, so pattern brushes are shared per bitmap handle.
  HBITMAP pattern = bitmap_ != nullptr ? bitmap_->Handle() : nullptr;
  AppendKey(key, pattern);
  return key;
}

// A bitmap with a handle wins over the style. The hatch index is the style's distance from
// bsHorizontal added to HS_HORIZONTAL, which relies on both lists sharing one order: bsCross is
// bsHorizontal + 4 and gives HS_CROSS.
HGDIOBJ TBrush::CreateResource() const {
  if (bitmap_ != nullptr && bitmap_->Handle() != nullptr) return CreatePatternBrush(bitmap_->Handle());
  switch (style_) {
    case bsSolid:
      return CreateSolidBrush(ColorToRGB(color_));
    case bsClear:
      return GetStockObject(NULL_BRUSH);
    default:
      return CreateHatchBrush(static_cast<int>(style_) - bsHorizontal + HS_HORIZONTAL, ColorToRGB(color_));
  }
}

// ---- TCanvas ---------------------------------------------------------------

VCL_IMPLEMENT_CLASS(TCanvas)

TCanvas::TCanvas()
    : font_(std::make_unique<TFont>()), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {
  // Each object's change clears the canvas's matching valid flag, so the next drawing call selects
  // the new handle.
  font_->OnChange = [this](TObject* sender) { FontChanged(sender); };
  pen_->OnChange = [this](TObject* sender) { PenChanged(sender); };
  brush_->OnChange = [this](TObject* sender) { BrushChanged(sender); };
}

// Taking the DC away first puts stock objects back in it, so the objects' handles are no longer
// selected when they are released.
TCanvas::~TCanvas() {
  SetHandle(nullptr);
  // The objects go before the canvas; their change events must not reach it.
  font_->OnChange = nullptr;
  pen_->OnChange = nullptr;
  brush_->OnChange = nullptr;
}

// Callers may draw on the raw DC directly, so every object is selected and OnChanging runs first.
HDC TCanvas::Handle() {
  Changing();
  RequiredState(csAllValid);
  return handle_;
}

// A new DC starts with only csHandleValid, so font, pen and brush are selected at the first call
// that needs them.
void TCanvas::SetHandle(HDC value) {
  if (value == handle_) return;
  if (handle_ != nullptr) DeselectHandles();
  handle_ = value;
  state_ = value != nullptr ? TCanvasState{csHandleValid} : TCanvasState{};
}

// Only the missing flags are handled, in the order DC, font, pen, brush. The base CreateHandle
// does nothing, so a canvas with no DC set throws EInvalidOperation. The font also sets the text
// colour, and the pen sets the ROP2 mode.
void TCanvas::RequiredState(TCanvasState state) {
  TCanvasState needed = state - state_;
  if (needed.Empty()) return;
  if (needed.Contains(csHandleValid)) {
    CreateHandle();
    if (handle_ == nullptr) throw EInvalidOperation("Canvas does not allow drawing");
    state_.Include(csHandleValid);
  }
  if (needed.Contains(csFontValid)) {
    SelectObject(handle_, font_->Handle());
    SetTextColor(handle_, ColorToRGB(font_->Color()));
    state_.Include(csFontValid);
  }
  if (needed.Contains(csPenValid)) {
    SelectObject(handle_, pen_->Handle());
    SetROP2(handle_, PenModeToROP2(pen_->Mode()));
    state_.Include(csPenValid);
  }
  if (needed.Contains(csBrushValid)) {
    SelectObject(handle_, brush_->Handle());
    // Hatches show the background where the brush is not clear and solid.
    if (brush_->Style() == bsSolid) {
      SetBkColor(handle_, ColorToRGB(brush_->Color()));
      SetBkMode(handle_, OPAQUE);
    } else {
      // The background colour is the RGB complement of the brush colour, kept to 24 bits; red
      // 0x0000FF gives 0xFFFF00.
      SetBkColor(handle_, ~ColorToRGB(brush_->Color()) & 0x00FFFFFFu);
      SetBkMode(handle_, TRANSPARENT);
    }
    state_.Include(csBrushValid);
  }
}

// The next drawing call selects the current objects again.
void TCanvas::Refresh() { DeselectHandles(); }

// Stock objects take the place of the canvas's own, so those handles can be freed. Only
// csHandleValid is kept, through the set intersection.
void TCanvas::DeselectHandles() {
  if (handle_ == nullptr) return;
  if (state_.Contains(csFontValid)) SelectObject(handle_, GetStockObject(SYSTEM_FONT));
  if (state_.Contains(csPenValid)) SelectObject(handle_, GetStockObject(BLACK_PEN));
  if (state_.Contains(csBrushValid)) SelectObject(handle_, GetStockObject(HOLLOW_BRUSH));
  state_ = state_ * TCanvasState{csHandleValid};
}

// Runs before the old font handle is released, so the DC no longer holds it by then. Nothing
// happens when the font was not selected.
void TCanvas::FontChanged(TObject*) {
  if (state_.Contains(csFontValid)) {
    state_.Exclude(csFontValid);
    SelectObject(handle_, GetStockObject(SYSTEM_FONT));
  }
}

void TCanvas::PenChanged(TObject*) {
  if (state_.Contains(csPenValid)) {
    state_.Exclude(csPenValid);
    SelectObject(handle_, GetStockObject(BLACK_PEN));
  }
}

void TCanvas::BrushChanged(TObject*) {
  if (state_.Contains(csBrushValid)) {
    state_.Exclude(csBrushValid);
    SelectObject(handle_, GetStockObject(HOLLOW_BRUSH));
  }
}

void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}

// Descendant canvases that can make a DC override this.
void TCanvas::CreateHandle() {}

TPoint TCanvas::PenPos() {
  RequiredState({csHandleValid});
  TPoint p;
  GetCurrentPositionEx(handle_, &p);
  return p;
}

TColor TCanvas::Pixels(int x, int y) {
  RequiredState({csHandleValid});
  return static_cast<TColor>(GetPixel(handle_, x, y));
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  Changing();
  RequiredState({csHandleValid, csPenValid});
  SetPixel(handle_, x, y, ColorToRGB(color));
  Changed();
}

void TCanvas::MoveTo(int x, int y) {
  RequiredState({csHandleValid});
  MoveToEx(handle_, x, y, nullptr);
}

// With a recorder set, the start point is read before drawing, because LineTo moves the current
// position to the end point. The record holds both points and the pen colour.
void TCanvas::LineTo(int x, int y) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  TPoint from;
  if (recorder_) GetCurrentPositionEx(handle_, &from);
  plat::LineTo(handle_, x, y);
  if (recorder_) recorder_({ccLine, Rect(from.x, from.y, x, y), {}, pen_->Color()});
  Changed();
}

void TCanvas::Polyline(std::span<const TPoint> points) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  plat::Polyline(handle_, points.data(), static_cast<int>(points.size()));
  Changed();
}

void TCanvas::Polygon(std::span<const TPoint> points) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  plat::Polygon(handle_, points.data(), static_cast<int>(points.size()));
  Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  plat::Rectangle(handle_, x1, y1, x2, y2);
  Changed();
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  plat::Ellipse(handle_, x1, y1, x2, y2);
  Changed();
}

void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  Changing();
  RequiredState({csHandleValid, csPenValid, csBrushValid});
  plat::Pie(handle_, x1, y1, x2, y2, x3, y3, x4, y4);
  Changed();
}

// The brush handle is passed explicitly; the recorder gets the rectangle and the brush colour.
void TCanvas::FillRect(const TRect& rect) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  plat::FillRect(handle_, &rect, brush_->Handle());
  if (recorder_) recorder_({ccFill, rect, {}, brush_->Color()});
  Changed();
}

void TCanvas::FrameRect(const TRect& rect) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  plat::FrameRect(handle_, &rect, brush_->Handle());
  Changed();
}

void TCanvas::DrawFocusRect(const TRect& rect) {
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  plat::DrawFocusRect(handle_, &rect);
  Changed();
}

// A null source does nothing and raises no events. The two rectangles may differ in size, in which
// case StretchBlt scales, using copy_mode_ as the raster operation.
void TCanvas::CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source) {
  if (canvas == nullptr) return;
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  canvas->RequiredState({csHandleValid, csBrushValid});
  StretchBlt(handle_, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, canvas->handle_,
             source.left, source.top, source.right - source.left, source.bottom - source.top, copy_mode_);
  Changed();
}

namespace {

// A memory DC with a bitmap selected, freed with the scope.
class ScratchDC {
 public:
  // Takes over `bitmap`. The destructor reselects the DC's original object before deleting the DC
  // and then the bitmap.
  explicit ScratchDC(HBITMAP bitmap) : dc_(CreateCompatibleDC(nullptr)), bitmap_(bitmap) {
    old_ = SelectObject(dc_, bitmap_);
  }
  ~ScratchDC() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  ScratchDC(const ScratchDC&) = delete;
  ScratchDC& operator=(const ScratchDC&) = delete;
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_ = nullptr;
};

constexpr DWORD kKeepDest = 0x00AA0029;

}  // namespace

// Copies the source region scaled to `r`, leaving the destination untouched wherever the source
// has `transparent`. Any empty size returns without drawing.
void TransparentStretch(HDC dest, const TRect& r, HDC src, int sx, int sy, int w, int h,
                        COLORREF transparent) {
  int dw = r.right - r.left, dh = r.bottom - r.top;
  if (dw <= 0 || dh <= 0 || w <= 0 || h <= 0) return;
  // Stretch first, so the mask matches the destination pixel for pixel.
  ScratchDC image(CreateBitmap(dw, dh, 1, 32, nullptr));
  SetStretchBltMode(image.dc(), COLORONCOLOR);
  StretchBlt(image.dc(), 0, 0, dw, dh, src, sx, sy, w, h, SRCCOPY);
  ScratchDC mask(CreateBitmap(dw, dh, 1, 1, nullptr));
  // The colour-to-mono BitBlt below turns pixels equal to the source DC's background colour into
  // 1; the old background is restored right after.
  COLORREF old_bk = SetBkColor(image.dc(), transparent);
  BitBlt(mask.dc(), 0, 0, dw, dh, image.dc(), 0, 0, SRCCOPY);  // 1 where transparent
  SetBkColor(image.dc(), old_bk);
  // Where the mask is 1 the kKeepDest operation applies, and elsewhere SRCCOPY copies the
  // stretched image.
  MaskBlt(dest, r.left, r.top, dw, dh, image.dc(), 0, 0, mask.bitmap(), 0, 0, MAKEROP4(kKeepDest, SRCCOPY));
}

// A null or empty bitmap does nothing and raises no events. An empty source rectangle still raises
// both events but draws nothing.
void TCanvas::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& source, TColor color) {
  if (bitmap == nullptr || bitmap->Empty()) return;
  Changing();
  RequiredState({csHandleValid, csBrushValid});
  int w = source.right - source.left, h = source.bottom - source.top;
  if (w > 0 && h > 0) {
    // The brush where the bitmap has `color`, the bitmap elsewhere.
    ScratchDC work(CreateBitmap(w, h, 1, 32, nullptr));
    // The brush is selected only for the PatBlt and then put back, so the scratch DC never holds
    // it when it is deleted.
    HGDIOBJ old_brush = SelectObject(work.dc(), brush_->Handle());
    PatBlt(work.dc(), 0, 0, w, h, PATCOPY);
    SelectObject(work.dc(), old_brush);
    HDC src = bitmap->Canvas()->Handle();
    TransparentStretch(work.dc(), Rect(0, 0, w, h), src, source.left, source.top, w, h, ColorToRGB(color));
    StretchBlt(handle_, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, work.dc(), 0, 0,
               w, h, SRCCOPY);
  }
  Changed();
}

// Draws at the graphic's own size; a null or empty graphic raises no events.
void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (graphic == nullptr || graphic->Empty()) return;
  Changing();
  RequiredState({csHandleValid});
  graphic->Draw(this, Bounds(x, y, graphic->Width(), graphic->Height()));
  Changed();
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic* graphic) {
  if (graphic == nullptr || graphic->Empty()) return;
  Changing();
  RequiredState({csHandleValid});
  graphic->Draw(this, rect);
  Changed();
}

// ExtTextOutA leaves the current position alone, so it is moved to the text's right end by hand; a
// following LineTo starts there. The recorder gets the text's bounds from TextExtent.
void TCanvas::TextOut(int x, int y, const std::string& text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  ExtTextOutA(handle_, x, y, static_cast<UINT>(text_flags_), nullptr, text.data(),
              static_cast<UINT>(text.size()), nullptr);
  const TSize extent = TextExtent(text);
  MoveToEx(handle_, x + extent.cx, y, nullptr);
  if (recorder_) recorder_({ccText, Bounds(x, y, extent.cx, extent.cy), text, font_->Color()});
  Changed();
}

// Text is clipped to `rect`, and the rectangle is filled with the background unless the brush is
// clear.
void TCanvas::TextRect(const TRect& rect, int x, int y, const std::string& text) {
  Changing();
  RequiredState({csHandleValid, csFontValid, csBrushValid});
  UINT options = ETO_CLIPPED | static_cast<UINT>(text_flags_);
  if (brush_->Style() != bsClear) options |= ETO_OPAQUE;
  ExtTextOutA(handle_, x, y, options, &rect, text.data(), static_cast<UINT>(text.size()), nullptr);
  Changed();
}

TSize TCanvas::TextExtent(const std::string& text) {
  RequiredState({csHandleValid, csFontValid});
  TSize size;
  GetTextExtentPoint32A(handle_, text.data(), static_cast<int>(text.size()), &size);
  return size;
}

// Tries without blocking first, and counts itself in lock_waiters_ only while it has to wait.
void TCanvas::Lock() {
  if (!lock_.try_lock()) {
    ++lock_waiters_;
    lock_.lock();
    --lock_waiters_;
  }
  ++lock_count_;
}

void TCanvas::Unlock() {
  --lock_count_;
  lock_.unlock();
}

// Returns false at once when the lock is taken.
bool TCanvas::TryLock() {
  if (!lock_.try_lock()) return false;
  ++lock_count_;
  return true;
}

// Draws `width` rings inward with a 1-pixel pen and leaves the pen in bottom_color. `rect` ends as
// the area inside the frame. For example, (0,0,10,10) with width 1 becomes (1,1,9,9). A width of 0
// or less draws nothing and leaves `rect` unchanged.
void Frame3D(TCanvas* canvas, TRect& rect, TColor top_color, TColor bottom_color, int width) {
  canvas->Pen()->SetWidth(1);
  --rect.bottom;
  --rect.right;
  // Each ring: top colour from the bottom-left up and across, bottom colour
  // from the top-right down and back; lines leave out their end points.
  for (; width > 0; --width) {
    canvas->Pen()->SetColor(top_color);
    canvas->Polyline(
        {Point(rect.left, rect.bottom), Point(rect.left, rect.top), Point(rect.right, rect.top)});
    canvas->Pen()->SetColor(bottom_color);
    // The end point at rect.left - 1 is left out, so the bottom line still reaches rect.left.
    canvas->Polyline(
        {Point(rect.right, rect.top), Point(rect.right, rect.bottom), Point(rect.left - 1, rect.bottom)});
    ++rect.left;
    ++rect.top;
    --rect.right;
    --rect.bottom;
  }
  ++rect.bottom;
  ++rect.right;
}

// ---- TGraphic --------------------------------------------------------------

VCL_IMPLEMENT_CLASS(TGraphic)

void TGraphic::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  Changed(this);
}

// Marks the graphic modified before notifying, which setters such as SetTransparent depend on.
void TGraphic::Changed(TObject*) {
  modified_ = true;
  if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(const std::string& file_name) {
  // The file stays open for reading by others while it loads.
  TFileStream stream(file_name, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& file_name) {
  TFileStream stream(file_name, fmCreate);
  SaveToStream(stream);
}

// The Data property is written only when the graphic is not empty. Reading and writing use the
// class's own stream format through ReadData and WriteData.
void TGraphic::DefineProperties(TFiler& filer) {
  filer.DefineBinaryProperty(
      "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, !Empty());
}

void TGraphic::ReadData(TStream& stream) { LoadFromStream(stream); }
void TGraphic::WriteData(TStream& stream) { SaveToStream(stream); }

}  // namespace vcl
