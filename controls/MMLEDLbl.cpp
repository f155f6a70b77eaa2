/*
 * Draws a caption as a row of LED font cells. A font bitmap, recoloured with the label's LED,
 * inactive and background colours, is cut into two rows of 63 cells. CellCodes turns the UTF-8
 * caption into NumChars cell codes by alignment and scroll step, and DrawCells copies each cell to
 * the canvas one pitch apart. The height is one cell plus the bevel, and the width is whole cells;
 * NumChars follows the caption under AutoSize, else the width. While the label is constructed or
 * read, font loading and sizing wait for Loaded, which also makes the buffer and starts scrolling.
 */
#include "controls/MMLEDLbl.h"

#include <algorithm>
#include <cstdint>

#include "platform/gdi/TextUtf8.h"
#include "platform/kernel/ScopeGuard.h"
#include "platform/vcl/TypInfo.h"

namespace controls {

namespace {

// Each step reads one code point and moves past its bytes, so the result has one element per
// character, not per byte.
std::u32string Decode(const std::string& text) {
  std::u32string out;
  for (size_t pos = 0; pos < text.size();) {
    const plat::fonts::Utf8Char c = plat::fonts::DecodeUtf8At(text, pos);
    out.push_back(c.code);
    pos += c.length;
  }
  return out;
}

}  // namespace

const char* LEDFontName(TMMLEDFontSize size) {
  switch (size) {
    case fs11x13:
      return "FONT_11X13";
    case fs16x20:
      return "FONT_16X20";
    case fs11x13_bold:
      return "FONT_11X13_BOLD";
  }
  // A value outside the enumeration falls back to the default font.
  return "FONT_16X20";
}

TMMLEDFont LoadLEDFont(const std::string& name, bool draw_inactive, vcl::TColor led, vcl::TColor inactive,
                       vcl::TColor back) {
  TMMLEDFont font;
  font.bitmap = LoadLEDBitmap(name, draw_inactive, led, inactive, back);
  // The bitmap is 63 cells wide, and its height holds two rows with a 2-pixel gap. A 693 x 28
  // bitmap gives 11 x 13 cells, since 693 / 63 = 11 and (28 - 2) / 2 = 13.
  font.cell_width = font.bitmap->Width() / 63;
  font.cell_height = (font.bitmap->Height() - 2) / 2;
  if (font.cell_width < 1 || font.cell_height < 1)
    throw EMMLEDLabelError("LED font " + name + " is too small for 2 rows of 63 characters");
  return font;
}

int LEDCellCode(char32_t c) {
  switch (c) {
    // Upper- and lower-case umlauts share one cell. These codes lie above 94, so they are drawn
    // from the second row.
    case U'\u00C4':
    case U'\u00E4':
      return 135;
    case U'\u00D6':
    case U'\u00F6':
      return 140;
    case U'\u00DC':
    case U'\u00FC':
      return 137;
    case U'\u00DF':
      return 149;
    case U'\u00B1':
      return 150;
    default:
      return c >= 32 && c <= 126 ? static_cast<int>(c) : 32;
  }
}

VCL_IMPLEMENT_CLASS(
    TMMLEDLABEL,
    EnumProp("Align", &TMMLEDLABEL::Align, &TMMLEDLABEL::SetAlign,
             {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"})
        .Default(vcl::alNone),
    EnumProp("Alignment", &TMMLEDLABEL::Alignment, &TMMLEDLABEL::SetAlignment,
             {"taLeftJustify", "taRightJustify", "taCenter"})
        .Default(vcl::taLeftJustify),
    BoolProp("AutoScroll", &TMMLEDLABEL::AutoScroll, &TMMLEDLABEL::SetAutoScroll).Default(false),
    BoolProp("AutoSize", &TMMLEDLABEL::AutoSize, &TMMLEDLABEL::SetAutoSize).Default(true),
    ObjProp("Bevel", &TMMLEDLABEL::Bevel, &TMMLEDLABEL::SetBevel),
    StrProp("Caption", &TMMLEDLABEL::Caption, &TMMLEDLABEL::SetCaption),
    ColorProp("Color", &TMMLEDLABEL::Color, &TMMLEDLABEL::SetColor)
        .Default(vcl::clBlack)
        .Stored(&TMMLEDLABEL::IsColorStored),
    IntProp("CurrentStep", &TMMLEDLABEL::CurrentStep, &TMMLEDLABEL::SetCurrentStep).Default(0),
    BoolProp("DoubleBuffer", &TMMLEDLABEL::DoubleBuffer, &TMMLEDLABEL::SetDoubleBuffer).Default(false),
    BoolProp("DrawInactive", &TMMLEDLABEL::DrawInactive, &TMMLEDLABEL::SetDrawInactive).Default(true),
    BoolProp("Enabled", &TMMLEDLABEL::Enabled, &TMMLEDLABEL::SetEnabled).Default(true),
    EnumProp("FontSize", &TMMLEDLABEL::FontSize, &TMMLEDLABEL::SetFontSize,
             {"fs11x13", "fs16x20", "fs11x13_bold"})
        .Default(fs16x20),
    ColorProp("InactiveColor", &TMMLEDLABEL::InactiveColor, &TMMLEDLABEL::SetInactiveColor)
        .Default(vcl::clGreen),
    ColorProp("LEDColor", &TMMLEDLABEL::LEDColor, &TMMLEDLABEL::SetLEDColor).Default(vcl::clLime),
    IntProp("LEDSpace", &TMMLEDLABEL::LEDSpace, &TMMLEDLABEL::SetLEDSpace).Default(1),
    IntProp("NumChars", &TMMLEDLABEL::NumChars, &TMMLEDLABEL::SetNumChars).Default(11),
    BoolProp("ParentColor", &TMMLEDLABEL::ParentColor, &TMMLEDLABEL::SetParentColor).Default(true),
    BoolProp("ParentShowHint", &TMMLEDLABEL::ParentShowHint, &TMMLEDLABEL::SetParentShowHint).Default(true),
    RefProp("PopupMenu", &TMMLEDLABEL::PopupMenu, &TMMLEDLABEL::SetPopupMenu),
    IntProp("ScrollSpeed", &TMMLEDLABEL::ScrollSpeed, &TMMLEDLABEL::SetScrollSpeed).Default(100),
    BoolProp("ShowHint", &TMMLEDLABEL::ShowHint, &TMMLEDLABEL::SetShowHint)
        .Default(false)
        .Stored(&TMMLEDLABEL::IsShowHintStored),
    IntProp("StartStep", &TMMLEDLABEL::StartStep, &TMMLEDLABEL::SetStartStep).Default(0),
    IntProp("Tag2", &TMMLEDLABEL::Tag2, &TMMLEDLABEL::SetTag2).Default(0),
    BoolProp("Visible", &TMMLEDLABEL::Visible, &TMMLEDLABEL::SetVisible).Default(true),
    EventProp("OnBegin", &TMMLEDLABEL::OnBegin), EventProp("OnClick", &TMMLEDLABEL::OnClick),
    EventProp("OnDblClick", &TMMLEDLABEL::OnDblClick), EventProp("OnDrawBitmap", &TMMLEDLABEL::OnDrawBitmap),
    EventProp("OnEnd", &TMMLEDLABEL::OnEnd), EventProp("OnMouseDown", &TMMLEDLABEL::OnMouseDown),
    EventProp("OnMouseMove", &TMMLEDLABEL::OnMouseMove), EventProp("OnMouseUp", &TMMLEDLABEL::OnMouseUp),
    EventProp("OnStep", &TMMLEDLABEL::OnStep))

TMMLEDLABEL::TMMLEDLABEL(vcl::TComponent* owner)
    : TMMGraphicControl(owner), timer_(std::make_unique<vcl::TTimer>(nullptr)) {
  timer_->SetEnabled(false);
  timer_->SetInterval(100);
  timer_->OnTimer = [this](vcl::TObject*) { ScrollTick(); };
  // The timer interval above matches the ScrollSpeed default. Bounds set here pass straight
  // through, because constructing_ still makes the label Quiet.
  SetColor(vcl::clBlack);
  SetParentColor(true);
  Bevel()->SetBorderSpace(2);
  SetBounds(Left(), Top(), 11, 13);
  // From here on LoadFont and the sizing code may act.
  constructing_ = false;
  // Read from a form, the label's colours and font come next: its font is
  // loaded once, when the reading has ended.
  if (owner && owner->ComponentState().Contains(vcl::csReading))
    font_pending_ = true;
  else
    LoadFont();
}

TMMLEDLABEL::~TMMLEDLABEL() {
  timer_.reset();
  buffer_.reset();
}

// True while the label is built, loaded or read. Font loading, sizing and scrolling then wait for
// Loaded.
bool TMMLEDLABEL::Quiet() const {
  return constructing_ || ComponentState().Contains(vcl::csLoading) ||
         ComponentState().Contains(vcl::csReading);
}

// Counts code points: a caption whose 5 bytes hold 4 characters has length 4.
int TMMLEDLABEL::CaptionLength() const { return static_cast<int>(Decode(Caption()).size()); }

void TMMLEDLABEL::LoadFont() {
  if (constructing_) return;
  // Colouring a font takes a while: while the label is read, Loaded does it once.
  if (Quiet()) {
    font_pending_ = true;
    return;
  }
  font_pending_ = false;
  // The background colour goes into the font bitmap, so any colour change needs a reload.
  font_ = LoadLEDFont(LEDFontName(font_size_), draw_inactive_, led_color_, inactive_color_, Color());
  AdjustSize();
  Invalidate();
}

void TMMLEDLABEL::AdjustSize() {
  if (Quiet() || !font_.bitmap) return;
  // AutoSize shows the whole caption, up to kMaxLEDChars cells.
  if (auto_size_) num_chars_ = std::min(CaptionLength(), kMaxLEDChars);
  const int b = BevelExtent();
  int width = Width();
  // A top- or bottom-aligned label keeps the width its parent gives it. Otherwise, with no gap
  // after the last cell, 11 cells of width 11, gap 1 and bevel 2 give 4 + 121 - 0 = 125.
  if (Align() != vcl::alTop && Align() != vcl::alBottom)
    width = std::max(2 * b, 2 * b + Pitch() * num_chars_ - (led_space_ - 1));
  const int height = 2 * b + font_.cell_height;
  // An unchanged size still needs a repaint for new text or settings.
  if (width == Width() && height == Height()) {
    Invalidate();
    return;
  }
  SetBounds(Left(), Top(), width, height);
}

void TMMLEDLABEL::SetBounds(int left, int top, int width, int height) {
  if (!Quiet() && font_.bitmap) {
    const int b = BevelExtent();
    // Without AutoSize the width decides the count, by inverting the width formula. A width of
    // 130, bevel 2 and pitch 11 give (130 - 4 + 0) / 11 = 11 cells, and the width is then snapped
    // back to 125. The 64-bit values keep extreme widths from overflowing.
    if (!auto_size_)
      num_chars_ = static_cast<int>(
          std::clamp((int64_t{width} - 2 * b + led_space_ - 1) / Pitch(), int64_t{0}, int64_t{kMaxLEDChars}));
    if (Align() != vcl::alTop && Align() != vcl::alBottom)
      width = std::max(2 * b, 2 * b + Pitch() * num_chars_ - (led_space_ - 1));
    height = 2 * b + font_.cell_height;
  }
  inherited::SetBounds(left, top, width, height);
  // The buffer covers the area inside the bevel.
  if (buffer_) {
    const int b = BevelExtent();
    buffer_->SetSize(std::max(0, Width() - 2 * b), std::max(0, Height() - 2 * b));
  }
}

void TMMLEDLABEL::SetFontSize(TMMLEDFontSize value) {
  // Values outside the enumeration are ignored.
  if (value == font_size_ || value < fs11x13 || value > fs11x13_bold) return;
  font_size_ = value;
  LoadFont();
}

void TMMLEDLABEL::SetNumChars(int value) {
  value = std::clamp(value, 0, kMaxLEDChars);
  if (value == num_chars_) return;
  num_chars_ = value;
  if (Quiet() || !font_.bitmap) return;
  const int b = BevelExtent();
  // SetBounds derives the count again from this width, which yields the same value.
  SetBounds(Left(), Top(), 2 * b + Pitch() * num_chars_ - (led_space_ - 1), Height());
}

void TMMLEDLABEL::SetAutoSize(bool value) {
  if (value == auto_size_) return;
  auto_size_ = value;
  AdjustSize();
}

void TMMLEDLABEL::SetAlignment(vcl::TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  Invalidate();
}

void TMMLEDLABEL::SetLEDSpace(int value) {
  if (value < 1) return;
  value = std::min(value, kMaxLEDLabelSpace);
  if (value == led_space_) return;
  led_space_ = value;
  AdjustSize();
}

void TMMLEDLABEL::SetLEDColor(vcl::TColor value) {
  if (value == led_color_) return;
  led_color_ = value;
  LoadFont();
}

void TMMLEDLABEL::SetInactiveColor(vcl::TColor value) {
  if (value == inactive_color_) return;
  inactive_color_ = value;
  LoadFont();
}

void TMMLEDLABEL::SetDrawInactive(bool value) {
  if (value == draw_inactive_) return;
  draw_inactive_ = value;
  LoadFont();
}

void TMMLEDLABEL::SetAutoScroll(bool value) {
  if (value == auto_scroll_) return;
  auto_scroll_ = value;
  // While the label is read, Loaded starts the timer instead.
  if (!Quiet()) {
    if (value)
      StartScroll();
    else
      StopScroll();
  }
  Invalidate();
}

void TMMLEDLABEL::SetScrollSpeed(int value) {
  if (value == scroll_speed_ || value < 1) return;
  scroll_speed_ = value;
  // A stopped timer gets its interval from StartScroll.
  if (timer_->Enabled()) timer_->SetInterval(static_cast<unsigned>(value));
}

void TMMLEDLABEL::SetStartStep(int value) {
  if (value < 0 || value > CaptionLength()) return;
  start_step_ = value;
  current_step_ = value;
  Invalidate();
}

void TMMLEDLABEL::SetCurrentStep(int value) {
  if (value == current_step_ || value < 0 || value > CaptionLength()) return;
  current_step_ = value;
  Invalidate();
}

void TMMLEDLABEL::SetDoubleBuffer(bool value) {
  if (value == double_buffer_) return;
  double_buffer_ = value;
  // While the label is read, or in design mode, no buffer is made here; Loaded makes it for a
  // running program.
  if (!Quiet() && !DesignMode()) UpdateBuffer();
}

void TMMLEDLABEL::UpdateBuffer() {
  if (double_buffer_) {
    const int b = BevelExtent();
    buffer_ = std::make_unique<vcl::TBitmap>();
    buffer_->SetSize(std::max(0, Width() - 2 * b), std::max(0, Height() - 2 * b));
  } else {
    buffer_.reset();
  }
  Invalidate();
}

void TMMLEDLABEL::StartScroll() {
  if (timer_->Enabled()) return;
  // A caption shortened since the last run restarts from StartStep.
  if (current_step_ > CaptionLength()) current_step_ = start_step_;
  // Only left justification uses the scroll step, so scrolling forces it.
  if (alignment_ != vcl::taLeftJustify) alignment_ = vcl::taLeftJustify;
  if (OnBegin) OnBegin(this);
  timer_->SetInterval(static_cast<unsigned>(scroll_speed_));
  timer_->SetEnabled(true);
}

void TMMLEDLABEL::StopScroll() { timer_->SetEnabled(false); }

// With a caption of length 5 and StartStep 0, the ticks to steps 1 to 4 fire OnStep. The tick to
// step 5 fires OnEnd and either wraps to 0 or stops the timer.
void TMMLEDLABEL::ScrollTick() {
  ++current_step_;
  DrawNow();
  // At or past the end: a caption shortened while scrolling wraps as well.
  if (current_step_ >= CaptionLength()) {
    if (auto_scroll_)
      current_step_ = start_step_;
    else
      StopScroll();
    if (OnEnd) OnEnd(this);
  } else if (OnStep) {
    OnStep(this);
  }
}

void TMMLEDLABEL::DrawNow() {
  vcl::TWinControl* parent = Parent();
  // Painting needs a parent window with a handle. The label paints at once instead of waiting for
  // an invalidated area to be repainted.
  if (!(Visible() || DesignMode()) || !parent || !parent->HandleAllocated()) return;
  auto* canvas = static_cast<vcl::TControlCanvas*>(Canvas());
  canvas->Lock();
  // The canvas handle is released and the canvas unlocked even when Paint raises.
  plat::ScopeExit release([canvas] {
    canvas->FreeHandle();
    canvas->Unlock();
  });
  Paint();
}

std::vector<int> TMMLEDLABEL::CellCodes() const {
  const std::u32string text = Decode(Caption());
  const int len = static_cast<int>(text.size()), n = num_chars_;
  std::u32string shown;
  switch (alignment_) {
    case vcl::taLeftJustify:
      // Left justification shows NumChars characters from the scroll step. A step at or past the
      // end shows only blanks.
      if (current_step_ < len)
        shown = text.substr(static_cast<size_t>(current_step_), static_cast<size_t>(n));
      shown.resize(static_cast<size_t>(n), U' ');
      break;
    case vcl::taRightJustify:
      // Right justification keeps the last NumChars characters and pads on the left.
      shown = len > n ? text.substr(static_cast<size_t>(len - n)) : text;
      shown.insert(0, static_cast<size_t>(n - static_cast<int>(shown.size())), U' ');
      break;
    case vcl::taCenter:
      if (len >= n) {
        // A caption of 15 characters in 11 cells starts at character 2, dropping 2 on each side.
        shown = text.substr(static_cast<size_t>((len - n) / 2), static_cast<size_t>(n));
      } else {
        // An odd surplus puts the extra blank on the right.
        shown = std::u32string(static_cast<size_t>((n - len) / 2), U' ') + text;
        shown.resize(static_cast<size_t>(n), U' ');
      }
      break;
  }
  std::vector<int> codes;
  for (char32_t c : shown) codes.push_back(LEDCellCode(c));
  return codes;
}

void TMMLEDLABEL::DrawCells(vcl::TCanvas* canvas, int x, int y) {
  const int cw = font_.cell_width, ch = font_.cell_height;
  const std::vector<int> codes = CellCodes();
  for (size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    // Codes up to 94 come from the first row, starting at the space, and higher codes from the
    // second row, whose top is one cell plus the 2-pixel gap down. 'A' (65) is column 33 of row 0,
    // and 135 is column 40 of row 1.
    const int sx = (code <= 94 ? code - 32 : code - 95) * cw, sy = code <= 94 ? 0 : ch + 2;
    // Cells sit one pitch apart: the cell width plus LEDSpace - 1.
    const int dx = x + static_cast<int>(i) * Pitch();
    canvas->CopyRect(vcl::Rect(dx, y, dx + cw, y + ch), font_.bitmap->Canvas(),
                     vcl::Rect(sx, sy, sx + cw, sy + ch));
  }
}

void TMMLEDLABEL::Paint() {
  const vcl::TRect inner = PaintBevel(true);
  vcl::TCanvas* canvas = Canvas();
  // Without a font only the bevel is drawn.
  if (!font_.bitmap) return;
  if (buffer_) {
    vcl::TCanvas* target = buffer_->Canvas();
    target->Brush()->SetStyle(vcl::bsSolid);
    target->Brush()->SetColor(Color());
    target->FillRect(vcl::Rect(0, 0, buffer_->Width(), buffer_->Height()));
    DrawCells(target, 0, 0);
    // A handler replaces the final copy: it must put the buffer into the inner rectangle itself.
    if (OnDrawBitmap)
      OnDrawBitmap(this, buffer_.get(), inner);
    else
      canvas->Draw(inner.left, inner.top, buffer_.get());
    return;
  }
  canvas->Brush()->SetStyle(vcl::bsSolid);
  canvas->Brush()->SetColor(Color());
  canvas->FillRect(inner);
  DrawCells(canvas, inner.left, inner.top);
}

void TMMLEDLABEL::Dispatch(vcl::TMessage& message) {
  inherited::Dispatch(message);
  // The parent's or own colour is baked into the font bitmap. Before the first font exists,
  // LoadFont will pick it up anyway.
  if (message.Msg == vcl::CM_COLORCHANGED && font_.bitmap)
    LoadFont();
  else if (message.Msg == vcl::CM_TEXTCHANGED)
    AdjustSize();
}

void TMMLEDLABEL::BevelChanged() {
  inherited::BevelChanged();
  // A new bevel width changes the size around the cells.
  AdjustSize();
}

void TMMLEDLABEL::Loaded() {
  inherited::Loaded();
  // The font comes first: AdjustSize does nothing without it. The buffer follows so that it takes
  // the final size, and scrolling starts last.
  if (font_pending_) LoadFont();
  AdjustSize();
  if (double_buffer_ && !DesignMode()) UpdateBuffer();
  if (auto_scroll_) StartScroll();
}

}  // namespace controls
