/*
 * Draws and drives a windowless push button whose glyph bitmap is cut into up to four cells, one
 * per button state. TButtonGlyph renders each state's image on its first paint and stores it in a
 * TGlyphList slot. Lists come from one process-wide TGlyphCache keyed by image size, which a
 * destroyed glyph resets once the cache holds no list. DropImages must run whenever the bitmap,
 * the cell count or the system colours change, because the stored images bake them in.
 * TMMSpeedButton keeps the state machine: mouse tracking moves state_ between Up, Down and
 * Exclusive, and buttons sharing a GroupIndex coordinate through a CM_BUTTONPRESSED broadcast to
 * their parent.
 */
#include "controls/MMSpeedBtn.h"

#include <cctype>
#include <exception>
#include <functional>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Text.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/vcl/TypInfo.h"

namespace controls {

// ---- glyph lists and their cache ----

namespace {

// Created lazily and reset by a destroyed TButtonGlyph once no list remains, so it can be null
// while buttons still exist.
std::unique_ptr<TGlyphCache> shared_glyph_cache;

// Recreates the cache after a glyph destructor has reset it; RenderStateImage calls this again
// because the cache can be gone while a glyph without a list still lives.
TGlyphCache& EnsureGlyphCache() {
  if (!shared_glyph_cache) shared_glyph_cache = std::make_unique<TGlyphCache>();
  return *shared_glyph_cache;
}

}  // namespace

// Returns the pointer without creating it, so callers see null after the last list was released
// and the cache reset.
TGlyphCache* SharedGlyphCache() { return shared_glyph_cache.get(); }

VCL_IMPLEMENT_CLASS(TGlyphList)

TGlyphList::TGlyphList(int width, int height) : vcl::TImageList(nullptr) {
  SetWidth(width);
  SetHeight(height);
}

// Reuses the lowest clear bit of used_slots_. When every slot is taken, OpenBit gives an index at
// or past Count(), so a blank bitmap of the list's size is appended and the bit set grows to
// match. Example: Count() 3 with all bits set gives 3, the list grows to 4 and slot 3 is returned.
// Slots are never removed.
int TGlyphList::TakeFreeSlot() {
  int slot = used_slots_.OpenBit();
  if (slot >= Count()) {
    vcl::TBitmap blank;
    blank.SetSize(Width(), Height());
    Add(&blank, nullptr);
    used_slots_.SetSize(Count());
    slot = Count() - 1;
  }
  used_slots_.SetBits(slot, true);
  return slot;
}

// On a throw the bit is cleared again, but the appended blank image stays; used_count_ counts only
// fills that succeeded.
int TGlyphList::StoreInSlot(const std::function<void(int slot)>& replace) {
  const int slot = TakeFreeSlot();
  try {
    replace(slot);
  } catch (...) {
    used_slots_.SetBits(slot, false);
    throw;
  }
  ++used_count_;
  return slot;
}

// Replace overwrites the slot's image in place, so reusing a freed slot shifts no other index.
int TGlyphList::AddImage(vcl::TBitmap* image, vcl::TBitmap* mask) {
  return StoreInSlot([&](int slot) { Replace(slot, image, mask); });
}

// Same path, but the mask is built from the pixels of mask_color, so those pixels show the
// background when drawn.
int TGlyphList::AddMaskedImage(vcl::TBitmap* image, vcl::TColor mask_color) {
  return StoreInSlot([&](int slot) { ReplaceMasked(slot, image, mask_color); });
}

void TGlyphList::FreeSlot(int index) {
  // Out-of-range and already-free indices return early, so freeing a slot twice cannot push
  // used_count_ below the number of set bits.
  if (index < 0 || index >= used_slots_.Size() || !used_slots_.Bits(index)) return;
  used_slots_.SetBits(index, false);
  --used_count_;
}

TGlyphList* TGlyphCache::ListForSize(int width, int height) {
  // Searches newest first, compares lists only by width and height, and appends a new list when
  // none matches.
  for (auto it = lists_.rbegin(); it != lists_.rend(); ++it)
    if ((*it)->Width() == width && (*it)->Height() == height) return it->get();
  lists_.push_back(std::make_unique<TGlyphList>(width, height));
  return lists_.back().get();
}

void TGlyphCache::ReleaseList(TGlyphList* list) {
  // Null and lists still holding an image are kept. Erasing the unique_ptr destroys the list, so
  // the caller must drop its pointer afterwards.
  if (!list || list->UsedCount() != 0) return;
  std::erase_if(lists_, [list](const std::unique_ptr<TGlyphList>& l) { return l.get() == list; });
}

// ---- TButtonGlyph ----

TButtonGlyph::TButtonGlyph() : glyph_bitmap_(std::make_unique<vcl::TBitmap>()) {
  // Edits made to the bitmap from outside, through Glyph(), drop the stored images and notify the
  // owner.
  glyph_bitmap_->OnChange = [this](vcl::TObject* sender) { GlyphBitmapChanged(sender); };
  // A cache exists for as long as this glyph does, unless another glyph's destructor resets an
  // empty one.
  EnsureGlyphCache();
}

TButtonGlyph::~TButtonGlyph() {
  // Detached first, so no change to the bitmap during teardown calls back into this half-destroyed
  // object.
  glyph_bitmap_->OnChange = nullptr;
  DropImages();
  // A glyph whose drop left the cache without lists discards it; the next TButtonGlyph or render
  // creates a new one.
  if (shared_glyph_cache && shared_glyph_cache->IsEmpty()) shared_glyph_cache.reset();
}

void TButtonGlyph::AssignBitmap(vcl::TBitmap* value) {
  // Images are dropped before the copy, since they were cut from the old bitmap.
  DropImages();
  glyph_bitmap_->Assign(value);
  if (value && value->Height() > 0) {
    transparent_color_ = value->TransparentColor();
    // A strip of square cells sets the count. 64x16 gives 4 cells. 80x16 gives 5, more than the
    // four states, so it is read as one glyph. 50x16 is not a whole number of squares and leaves
    // num_glyphs_ unchanged.
    if (value->Width() % value->Height() == 0) {
      const int cells = value->Width() / value->Height();
      num_glyphs_ = cells > 4 ? 1 : cells;
    }
  }
}

void TButtonGlyph::SetCellCount(TNumGlyphs value) {
  // Zero is refused because the count divides the bitmap width in RenderStateImage and
  // ComputeLayout.
  if (value == 0 || value == num_glyphs_) return;
  DropImages();
  num_glyphs_ = value;
}

void TButtonGlyph::GlyphBitmapChanged(vcl::TObject*) {
  // An emptied bitmap keeps the previous transparent colour.
  if (!glyph_bitmap_->Empty()) transparent_color_ = glyph_bitmap_->TransparentColor();
  DropImages();
  // Passes null rather than the bitmap; TMMSpeedButton's handler only invalidates.
  if (OnChange) OnChange(nullptr);
}

void TButtonGlyph::DropImages() {
  for (int& index : state_images_) {
    // FreeSlot ignores the negative kImageFailed, so failed entries are just reset to -1 and the
    // glyph is tried again after the next change.
    if (index != -1 && glyph_list_) glyph_list_->FreeSlot(index);
    index = -1;
  }
  // The list goes away only when no glyph of the same size still uses a slot in it.
  if (glyph_list_ && shared_glyph_cache) shared_glyph_cache->ReleaseList(glyph_list_);
  glyph_list_ = nullptr;
}

// Builds the disabled image of a single-cell glyph: its first cell as a shadow-coloured shape with
// a white copy one pixel down and right, on the button face colour.
void TButtonGlyph::RenderEmbossed(vcl::TBitmap* target, int cell_width, int cell_height) {
  // The first cell in colour: a monochrome glyph reads as black on white.
  vcl::TBitmap cell;
  cell.SetSize(cell_width, cell_height);
  plat::HDC cell_dc = cell.Canvas()->Handle();
  plat::SetTextColor(cell_dc, plat::RGB(0, 0, 0));
  plat::SetBkColor(cell_dc, plat::RGB(255, 255, 255));
  plat::BitBlt(cell_dc, 0, 0, cell_width, cell_height, glyph_bitmap_->Canvas()->Handle(), 0, 0,
               plat::SRCCOPY);
  // Its black pixels are the shape (1 in the mask).
  vcl::TBitmap mono;
  mono.SetMonochrome(true);
  mono.SetSize(cell_width, cell_height);
  // A colour-to-mono BitBlt sets 1 where a pixel matches the source background colour, so the
  // black pixels become the shape.
  plat::SetBkColor(cell_dc, plat::RGB(0, 0, 0));
  plat::HDC mono_dc = mono.Canvas()->Handle();
  plat::BitBlt(mono_dc, 0, 0, cell_width, cell_height, cell_dc, 0, 0, plat::SRCCOPY);

  vcl::TCanvas* canvas = target->Canvas();
  canvas->Brush()->SetColor(vcl::clBtnFace);
  canvas->FillRect(vcl::Rect(0, 0, cell_width, cell_height));
  plat::HDC dc = canvas->Handle();
  // A white shape one pixel down and right, then the shape in the shadow colour over it.
  plat::SetTextColor(dc, plat::RGB(255, 255, 255));
  plat::SetBkColor(dc, plat::RGB(0, 0, 0));
  plat::BitBlt(dc, 1, 1, cell_width, cell_height, mono_dc, 0, 0, plat::MERGEPAINT);
  plat::BitBlt(dc, 0, 0, cell_width, cell_height, mono_dc, 0, 0, plat::SRCAND);
  // Now the shape maps to the shadow colour and the rest to black, so SRCPAINT (OR) turns the
  // black-punched shape into the shadow colour and leaves the rest as it was.
  plat::SetTextColor(dc, plat::RGB(0, 0, 0));
  plat::SetBkColor(dc, vcl::ColorToRGB(vcl::clBtnShadow));
  plat::BitBlt(dc, 0, 0, cell_width, cell_height, mono_dc, 0, 0, plat::SRCPAINT);
  canvas->Refresh();
}

int TButtonGlyph::RenderStateImage(TButtonState state) {
  // Without a separate down cell, the pressed image is the up image and shares the bsUp slot, so
  // it is rendered once. Example: with num_glyphs_ 2, bsDown uses state_images_[bsUp].
  if (state == vcl::bsDown && num_glyphs_ < 3) state = vcl::bsUp;
  // Cached indices and kImageFailed both return here, so a failed glyph is not retried until
  // DropImages resets the table.
  if (state_images_[state] != -1) return state_images_[state];
  // A glyph that gives no image (narrower than its cell count) raises once;
  // later paints of any state draw the button without it until the glyph
  // or its cell count changes.
  struct MarkFailedOnThrow {
    int* images;
    // std::uncaught_exceptions counts exceptions in flight. A larger count in the destructor means
    // one is leaving this call, so every state not yet rendered is marked failed.
    int pending = std::uncaught_exceptions();
    ~MarkFailedOnThrow() {
      if (std::uncaught_exceptions() > pending)
        for (int i = 0; i < 4; ++i)
          if (images[i] == -1) images[i] = kImageFailed;
    }
  } mark_failed{state_images_};
  // Cell width from the strip: 64x16 with 4 cells gives 16-pixel cells.
  const int width = glyph_bitmap_->Width() / num_glyphs_;
  const int height = glyph_bitmap_->Height();
  // Obtained on the first render with the current cell size, and released by DropImages.
  if (!glyph_list_) glyph_list_ = EnsureGlyphCache().ListForSize(width, height);
  vcl::TBitmap image;
  image.SetSize(width, height);
  vcl::TCanvas* canvas = image.Canvas();
  canvas->Brush()->SetColor(vcl::clBtnFace);
  // The state's ordinal (Up, Disabled, Down, Exclusive) picks the cell when the strip has it, else
  // the first cell. Example: 64x16 with 4 cells and bsDown picks cell 2, source x 32 to 48; with 3
  // cells, bsExclusive falls back to cell 0.
  const int cell = state < num_glyphs_ ? state : 0;
  const vcl::TRect dest = vcl::Rect(0, 0, width, height);
  const vcl::TRect source = vcl::Rect(cell * width, 0, (cell + 1) * width, height);
  int index = -1;
  switch (state) {
    case vcl::bsUp:
    case vcl::bsDown:
    case vcl::bsDisabled:
      // Only a single-cell glyph is embossed; with two or more cells, the disabled state copies
      // cell 1.
      if (state == vcl::bsDisabled && num_glyphs_ == 1) {
        RenderEmbossed(&image, width, height);
      } else {
        // BrushCopy replaces transparent_color_ with the brush's button-face colour, so this image
        // is stored without a mask.
        canvas->BrushCopy(dest, glyph_bitmap_.get(), source, transparent_color_);
      }
      index = glyph_list_->AddImage(&image, nullptr);
      break;
    case vcl::bsExclusive:
      // Masked, so the checkerboard of the face shows through.
      canvas->CopyRect(dest, glyph_bitmap_->Canvas(), source);
      index = glyph_list_->AddMaskedImage(&image, transparent_color_);
      break;
  }
  state_images_[state] = index;
  return index;
}

void TButtonGlyph::PaintGlyphImage(vcl::TCanvas* canvas, int x, int y, TButtonState state) {
  // An empty bitmap draws nothing and never asks for a list.
  if (glyph_bitmap_->Width() == 0 || glyph_bitmap_->Height() == 0) return;
  const int index = RenderStateImage(state);
  // Negative means kImageFailed, and the button paints without its glyph.
  if (index < 0) return;
  glyph_list_->Draw(canvas, x, y, index, true);
}

void TButtonGlyph::PaintCaption(vcl::TCanvas* canvas, const std::string& caption, const vcl::TRect& text_rect,
                                TButtonState state) {
  if (caption.empty()) return;
  // A clear brush, so the text paints no background over the face or the checkerboard.
  canvas->Brush()->SetStyle(vcl::bsClear);
  constexpr plat::UINT kFormat = plat::DT_CENTER | plat::DT_VCENTER | plat::DT_SINGLELINE;
  const int length = static_cast<int>(caption.size());
  vcl::TRect r = text_rect;
  // Disabled text is drawn twice: a white copy one pixel down and right, then the second colour
  // over it at the original place.
  if (state == vcl::bsDisabled) {
    plat::OffsetRect(&r, 1, 1);
    canvas->Font()->SetColor(vcl::clWhite);
    plat::DrawTextA(canvas->Handle(), caption.c_str(), length, &r, kFormat);
    plat::OffsetRect(&r, -1, -1);
    canvas->Font()->SetColor(static_cast<vcl::TColor>(0x808080));
  }
  plat::DrawTextA(canvas->Handle(), caption.c_str(), length, &r, kFormat);
}

// Places the glyph and the caption inside client: centred on the cross axis, and along the layout
// axis a margin or spacing of -1 means automatic. Example with cw 100, a glyph 16 wide, text 40
// wide and blGlyphLeft: margin -1 and spacing -1 give both (100-56)/3 = 14, glyph at 14, text at
// 44. Margin -1 with spacing 4 centres the 60-pixel block at 20. Margin 2 with spacing -1 gives
// spacing 82/2 - 20 = 21, centring the text in the room after the glyph.
void TButtonGlyph::ComputeLayout(vcl::TCanvas* canvas, const vcl::TRect& client, vcl::TPoint& glyph_pos,
                                 vcl::TRect& text_rect, TButtonLayout layout, int margin, int spacing,
                                 const std::string& caption) {
  const int cw = client.right - client.left, ch = client.bottom - client.top;
  int gw = 0, gh = 0;
  if (!glyph_bitmap_->Empty()) {
    gw = glyph_bitmap_->Width() / num_glyphs_;
    gh = glyph_bitmap_->Height();
  }
  int tw = 0, th = 0;
  if (!caption.empty()) {
    vcl::TRect bounds = vcl::Rect(0, 0, cw, 0);
    // DT_CALCRECT only measures: for single-line text, the zero-height rectangle cw wide gets
    // right and bottom set to the text's extent.
    plat::DrawTextA(canvas->Handle(), caption.c_str(), static_cast<int>(caption.size()), &bounds,
                    plat::DT_CALCRECT);
    tw = bounds.right - bounds.left;
    th = bounds.bottom - bounds.top;
  }
  const bool across = layout == vcl::blGlyphLeft || layout == vcl::blGlyphRight;
  vcl::TPoint text_pos{};
  if (across) {
    glyph_pos.y = ch / 2 - gh / 2;
    text_pos.y = ch / 2 - th / 2;
  } else {
    glyph_pos.x = cw / 2 - gw / 2;
    text_pos.x = cw / 2 - tw / 2;
  }
  // With only a glyph or only a caption there is nothing to space apart, so the margin formulas
  // centre the single item.
  if (tw == 0 || gw == 0) spacing = 0;
  // Along the layout's axis.
  const int extent = across ? cw : ch;
  const int glyph = across ? gw : gh;
  const int text = across ? tw : th;
  if (margin == -1) {
    if (spacing == -1) {
      margin = (extent - (glyph + text)) / 3;
      spacing = margin;
    } else {
      const int total = glyph + spacing + text;
      margin = extent / 2 - total / 2;
    }
  } else if (spacing == -1) {
    const int rest = extent - (margin + glyph);
    spacing = rest / 2 - text / 2;
  }
  switch (layout) {
    case vcl::blGlyphLeft:
      glyph_pos.x = margin;
      text_pos.x = glyph_pos.x + gw + spacing;
      break;
    case vcl::blGlyphRight:
      // Right and bottom layouts measure the margin from the far edge and place the text before
      // the glyph.
      glyph_pos.x = cw - margin - gw;
      text_pos.x = glyph_pos.x - spacing - tw;
      break;
    case vcl::blGlyphTop:
      glyph_pos.y = margin;
      text_pos.y = glyph_pos.y + gh + spacing;
      break;
    case vcl::blGlyphBottom:
      glyph_pos.y = ch - margin - gh;
      text_pos.y = glyph_pos.y - spacing - th;
      break;
  }
  // Positions are computed relative to client and moved into canvas coordinates last.
  glyph_pos.x += client.left;
  glyph_pos.y += client.top;
  text_rect = vcl::Rect(text_pos.x + client.left, text_pos.y + client.top, text_pos.x + client.left + tw,
                        text_pos.y + client.top + th);
}

vcl::TRect TButtonGlyph::DrawGlyphAndCaption(vcl::TCanvas* canvas, const vcl::TRect& client,
                                             TButtonState state, int spacing, int margin,
                                             TButtonLayout layout, const std::string& caption) {
  vcl::TPoint glyph_pos{};
  vcl::TRect text_rect{};
  ComputeLayout(canvas, client, glyph_pos, text_rect, layout, margin, spacing, caption);
  PaintGlyphImage(canvas, glyph_pos.x, glyph_pos.y, state);
  PaintCaption(canvas, caption, text_rect, state);
  return text_rect;
}

// ---- TMMSpeedButton ----

VCL_IMPLEMENT_CLASS(
    TMMSpeedButton, EventProp("OnClick", &TMMSpeedButton::OnClick),
    EventProp("OnDblClick", &TMMSpeedButton::OnDblClick),
    EventProp("OnMouseDown", &TMMSpeedButton::OnMouseDown),
    EventProp("OnMouseMove", &TMMSpeedButton::OnMouseMove),
    EventProp("OnMouseUp", &TMMSpeedButton::OnMouseUp),
    BoolProp("AllowAllUp", &TMMSpeedButton::AllowAllUp, &TMMSpeedButton::SetAllowAllUp).Default(false),
    IntProp("GroupIndex", &TMMSpeedButton::GroupIndex, &TMMSpeedButton::SetGroupIndex).Default(0),
    BoolProp("Down", &TMMSpeedButton::Down, &TMMSpeedButton::SetDown).Default(false),
    StrProp("Caption", &TMMSpeedButton::Caption, &TMMSpeedButton::SetCaption),
    BoolProp("Enabled", &TMMSpeedButton::Enabled, &TMMSpeedButton::SetEnabled).Default(true),
    ObjProp("Font", &TMMSpeedButton::Font, &TMMSpeedButton::SetFont).Stored(&TMMSpeedButton::IsFontStored),
    ObjProp("Glyph", &TMMSpeedButton::Glyph, &TMMSpeedButton::SetGlyph),
    EnumProp("Layout", &TMMSpeedButton::Layout, &TMMSpeedButton::SetLayout,
             {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"})
        .Default(vcl::blGlyphLeft),
    IntProp("Margin", &TMMSpeedButton::Margin, &TMMSpeedButton::SetMargin).Default(-1),
    IntProp("NumGlyphs", &TMMSpeedButton::NumGlyphs, &TMMSpeedButton::SetNumGlyphs).Default(1),
    BoolProp("ParentFont", &TMMSpeedButton::ParentFont, &TMMSpeedButton::SetParentFont).Default(true),
    BoolProp("ParentShowHint", &TMMSpeedButton::ParentShowHint, &TMMSpeedButton::SetParentShowHint)
        .Default(true),
    BoolProp("ShowHint", &TMMSpeedButton::ShowHint, &TMMSpeedButton::SetShowHint)
        .Default(false)
        .Stored(&TMMSpeedButton::IsShowHintStored),
    BoolProp("Visible", &TMMSpeedButton::Visible, &TMMSpeedButton::SetVisible).Default(true),
    IntProp("Spacing", &TMMSpeedButton::Spacing, &TMMSpeedButton::SetSpacing).Default(4),
    EnumProp("Bevel", &TMMSpeedButton::Bevel, &TMMSpeedButton::SetBevel, {"bsLowered", "bsRaised"})
        .Default(vcl::bsRaised),
    ColorProp("DownColor", &TMMSpeedButton::DownColor, &TMMSpeedButton::SetDownColor).Default(vcl::clWhite),
    ColorProp("BevelColor", &TMMSpeedButton::BevelColor, &TMMSpeedButton::SetBevelColor)
        .Default(vcl::clBlack))

TMMSpeedButton::TMMSpeedButton(vcl::TComponent* owner)
    : TMMGraphicControl(owner), glyph_(std::make_unique<TButtonGlyph>()) {
  // 25x25 by default. csCaptureMouse keeps move and up events coming after the pointer leaves,
  // which MouseMove and MouseUp rely on.
  SetBounds(0, 0, 25, 25);
  // Clicks come from MouseUp, which knows about groups.
  SetControlStyle(vcl::TControlStyle{vcl::csCaptureMouse, vcl::csOpaque, vcl::csDoubleClicks});
  // Any change to the glyph bitmap repaints the button.
  glyph_->OnChange = [this](vcl::TObject*) { Invalidate(); };
  SetParentFont(true);
}

// Detached so the glyph, destroyed with glyph_ after this body, cannot invalidate a control that
// is going away.
TMMSpeedButton::~TMMSpeedButton() { glyph_->OnChange = nullptr; }

void TMMSpeedButton::SetGlyph(vcl::TBitmap* value) {
  // AssignBitmap may change NumGlyphs from the strip's shape.
  glyph_->AssignBitmap(value);
  Invalidate();
}

void TMMSpeedButton::SetNumGlyphs(TNumGlyphs value) {
  // Below 1 and the current count are ignored, so from here SetCellCount never receives zero.
  if (value > 4) value = 4;
  if (value < 1 || value == glyph_->NumGlyphs()) return;
  glyph_->SetCellCount(value);
  Invalidate();
}

void TMMSpeedButton::SetLayout(TButtonLayout value) {
  if (layout_ == value) return;
  layout_ = value;
  Invalidate();
}

void TMMSpeedButton::SetMargin(int value) {
  // Values below -1 are dropped without effect.
  if (margin_ == value || value < -1) return;
  margin_ = value;
  Invalidate();
}

// -1 makes ComputeLayout choose the spacing.
void TMMSpeedButton::SetSpacing(int value) {
  if (spacing_ == value) return;
  spacing_ = value;
  Invalidate();
}

void TMMSpeedButton::SetBevel(vcl::TBevelStyle value) {
  if (bevel_ == value) return;
  bevel_ = value;
  Invalidate();
}

void TMMSpeedButton::SetDownColor(vcl::TColor value) {
  if (down_color_ == value) return;
  down_color_ = value;
  Invalidate();
}

void TMMSpeedButton::SetBevelColor(vcl::TColor value) {
  if (bevel_color_ == value) return;
  bevel_color_ = value;
  Invalidate();
}

void TMMSpeedButton::SetAllowAllUp(bool value) {
  if (allow_all_up_ == value) return;
  allow_all_up_ = value;
  // Broadcast so group peers copy the new AllowAllUp in CMButtonPressed.
  NotifyGroup();
}

void TMMSpeedButton::SetGroupIndex(int value) {
  if (group_index_ == value) return;
  group_index_ = value;
  // Peers in the new group copy AllowAllUp and, if this button is down, their own down button
  // comes up.
  NotifyGroup();
}

void TMMSpeedButton::SetDown(bool value) {
  // Outside a group, a button cannot stay down.
  if (group_index_ == 0) value = false;
  if (value == down_) return;
  // A down button refuses to come up unless AllowAllUp is set. Example: in group 1, down, with
  // AllowAllUp false, SetDown(false) changes nothing.
  if (down_ && !allow_all_up_) return;
  down_ = value;
  state_ = value ? vcl::bsExclusive : vcl::bsUp;
  Invalidate();
  // Only becoming down is broadcast; coming up leaves peers alone.
  if (value) NotifyGroup();
}

void TMMSpeedButton::NotifyGroup() {
  if (group_index_ == 0 || !Parent()) return;
  // WParam carries the group and LParam this button; CMButtonPressed reads both back.
  vcl::TMessage m{vcl::CM_BUTTONPRESSED, static_cast<plat::WPARAM>(group_index_),
                  reinterpret_cast<plat::LPARAM>(this), 0};
  Parent()->Broadcast(m);
}

void TMMSpeedButton::CMButtonPressed(vcl::TMessage& m) {
  if (static_cast<int>(m.WParam) != group_index_) return;
  auto* sender = reinterpret_cast<TMMSpeedButton*>(m.LParam);
  if (!sender || sender == this) return;
  // Only a peer that is itself down is released, and it does not broadcast in turn, so the message
  // does not cascade.
  if (sender->Down() && down_) {
    down_ = false;
    state_ = vcl::bsUp;
    Invalidate();
  }
  // Every peer, down or not, adopts the sender's AllowAllUp, which keeps one setting per group.
  allow_all_up_ = sender->AllowAllUp();
}

namespace {

// The accelerator of a caption: the character after a single "&".
bool IsAccel(plat::WPARAM key, const std::string& caption) {
  // Stops one character early because a trailing & has nothing after it, and skips && as an
  // escaped ampersand. Example: "&&Save &As" matches the key 'a' or 'A'.
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return std::toupper(static_cast<unsigned char>(caption[i + 1])) ==
           std::toupper(static_cast<int>(key & 0xFF));
  }
  return false;
}

}  // namespace

void TMMSpeedButton::CMDialogChar(vcl::TMessage& m) {
  // A disabled button leaves the character to the base dispatch.
  if (IsAccel(m.WParam, Caption()) && Enabled()) {
    Click();
    // A nonzero result reports the character as used.
    m.Result = 1;
    return;
  }
  TMMGraphicControl::Dispatch(m);
}

void TMMSpeedButton::Dispatch(vcl::TMessage& m) {
  switch (m.Msg) {
    case vcl::CM_BUTTONPRESSED:
      return CMButtonPressed(m);
    case vcl::CM_DIALOGCHAR:
      return CMDialogChar(m);
    case vcl::CM_HINTSHOW:
      // A nonzero result suppresses the hint, so a disabled button shows none.
      m.Result = Enabled() ? 0 : 1;
      return;
    case vcl::CM_SYSCOLORCHANGE:
      // Stored images have the face and shadow colours baked in, so a system colour change needs a
      // fresh render.
      glyph_->DropImages();
      Invalidate();
      return;
    case plat::WM_CAPTURECHANGED:
    case vcl::CM_CANCELMODE:
      // Only a press in progress is cancelled, and the message still reaches the base handler.
      if (tracking_) CaptureLost();
      break;
    default:
      break;
  }
  TMMGraphicControl::Dispatch(m);
}

void TMMSpeedButton::CaptureLost() {
  tracking_ = false;
  // Returns to the down or the up look without a click.
  state_ = down_ ? vcl::bsExclusive : vcl::bsUp;
  Repaint();
}

void TMMSpeedButton::Click() { TMMGraphicControl::Click(); }

void TMMSpeedButton::DblClick() {
  // Double clicks reach the handler only while the button is down.
  if (down_) TMMGraphicControl::DblClick();
}

bool TMMSpeedButton::Inside(int x, int y) const {
  return x >= 0 && x < ClientWidth() && y >= 0 && y <= ClientHeight();
}

void TMMSpeedButton::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // The base handler runs before the state changes.
  TMMGraphicControl::MouseDown(button, shift, x, y);
  if (button != vcl::mbLeft || !Enabled()) return;
  // A button that is already down keeps its Exclusive look while pressed.
  if (!down_) {
    state_ = vcl::bsDown;
    Repaint();
  }
  // Tracking starts for a down button too, so MouseUp can toggle it.
  tracking_ = true;
}

void TMMSpeedButton::MouseMove(vcl::TShiftState shift, int x, int y) {
  TMMGraphicControl::MouseMove(shift, x, y);
  if (!tracking_) return;
  // Outside the bounds the button shows its resting look; inside, an up button shows pressed and a
  // down one stays Exclusive. It repaints only on a change.
  TButtonState next = down_ ? vcl::bsExclusive : vcl::bsUp;
  if (Inside(x, y)) next = down_ ? vcl::bsExclusive : vcl::bsDown;
  if (next != state_) {
    state_ = next;
    Repaint();
  }
}

void TMMSpeedButton::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  TMMGraphicControl::MouseUp(button, shift, x, y);
  if (!tracking_) return;
  tracking_ = false;
  const bool inside = Inside(x, y);
  // Reset first, so each branch below decides the final look from a known state.
  state_ = vcl::bsUp;
  if (group_index_ == 0) {
    Repaint();
  } else if (inside) {
    // Traces with AllowAllUp false: an up button becomes down and SetDown sets Exclusive. For a
    // down button, SetDown(false) is refused and state_ is still bsUp, so the check below restores
    // Exclusive.
    SetDown(!down_);
    // A down button that may not come up stays drawn down.
    if (down_ && state_ != vcl::bsExclusive) {
      state_ = vcl::bsExclusive;
      Repaint();
    }
  } else {
    if (down_) state_ = vcl::bsExclusive;
    Repaint();
  }
  // A release inside clicks even when the toggle was refused; a release outside never clicks.
  if (inside) Click();
}

// Fills client with the face colour and draws the frame; pressed ignores Bevel. Each Frame3D call
// shrinks r by its width, so the second ring sits inside the first.
vcl::TRect TMMSpeedButton::PaintFace(const vcl::TRect& client, bool pressed) {
  vcl::TCanvas* canvas = Canvas();
  canvas->Brush()->SetStyle(vcl::bsSolid);
  canvas->Brush()->SetColor(vcl::clBtnFace);
  canvas->FillRect(client);
  vcl::TRect r = client;
  const int left = client.left, top = client.top, right = client.right, bottom = client.bottom;
  if (pressed) {
    vcl::Frame3D(canvas, r, bevel_color_, vcl::clBtnHighlight, 1);
    vcl::Frame3D(canvas, r, vcl::clBtnShadow, vcl::clBtnFace, 1);
  } else if (bevel_ == vcl::bsRaised) {
    vcl::Frame3D(canvas, r, vcl::clBtnHighlight, bevel_color_, 1);
    vcl::Frame3D(canvas, r, vcl::clBtnFace, vcl::clBtnShadow, 1);
  } else {
    // Etched: a dark outline with a light line inside it on the top and
    // left and outside it on the right and bottom.
    canvas->Pen()->SetColor(bevel_color_);
    canvas->Brush()->SetStyle(vcl::bsClear);
    canvas->Rectangle(left, top, right - 1, bottom - 1);
    canvas->Pen()->SetColor(vcl::clBtnHighlight);
    canvas->Polyline({{left + 1, bottom}, {left + 1, top + 1}, {right - 2, top + 1}});
    canvas->Polyline({{right - 1, top}, {right - 1, bottom - 1}, {left + 1, bottom - 1}});
    canvas->Brush()->SetStyle(vcl::bsSolid);
  }
  // The content leaves out the right and bottom lines. Pressed content moves one pixel down and
  // right, so the glyph and caption appear pushed in.
  vcl::TRect content = vcl::Rect(left, top, right - 1, bottom - 1);
  if (pressed) plat::OffsetRect(&content, 1, 1);
  return content;
}

void TMMSpeedButton::SyncEnabledState() {
  if (!DesignMode()) {
    if (!Enabled()) {
      state_ = vcl::bsDisabled;
      tracking_ = false;
    } else if (state_ == vcl::bsDisabled) {
      state_ = vcl::bsUp;
    }
  }
}

void TMMSpeedButton::Paint() {
  // Runs first, so the painted state follows Enabled.
  SyncEnabledState();
  vcl::TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  vcl::TRect content =
      PaintFace(vcl::Rect(0, 0, Width(), Height()), state_ == vcl::bsDown || state_ == vcl::bsExclusive);
  // Exclusive fills the content with an 8x8 checkerboard that alternates DownColor with the face
  // colour.
  if (state_ == vcl::bsExclusive) {
    vcl::TBitmap pattern;
    pattern.SetSize(8, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        pattern.Canvas()->SetPixels(x, y, (x + y) % 2 == 0 ? down_color_ : vcl::clBtnFace);
    --content.right;
    --content.bottom;
    canvas->Brush()->SetBitmap(&pattern);
    canvas->FillRect(content);
    // The brush bitmap is cleared before pattern goes out of scope at the end of this block.
    canvas->Brush()->SetBitmap(nullptr);
    canvas->Brush()->SetStyle(vcl::bsSolid);
  }
  // The glyph and caption use the content rectangle, so a pressed button draws them offset too.
  glyph_->DrawGlyphAndCaption(canvas, content, state_, spacing_, margin_, layout_, Caption());
}

}  // namespace controls
