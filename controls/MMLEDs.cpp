/*
 * Draws LED readouts from bitmap strips that hold every cell side by side, loaded from resources
 * and recolored for the LED, inactive and background colors. Digit strips are shared through one
 * cache keyed by display type, size and colors. GetDigitBitmap creates that cache on first use,
 * and ReleaseDigitBitmap destroys it once it holds nothing. A single digit shows one cell of its
 * strip and sizes itself to that cell. The panel builds a chain of digits, units first, each
 * passing value / 10 on to the next, so writing the units digit spreads a number across the row.
 * The plain lamp fills a rectangle, and the mode indicator keeps a strip of its own outside the
 * cache.
 */
#include "controls/MMLEDs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "engine/MMUtils.h"
#include "engine/MMUtilsBitmaps.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/TextLayout.h"
#include "platform/kernel/Resources.h"
#include "platform/vcl/TypInfo.h"

namespace controls {

namespace {

// These are resource name parts in TMMLEDSize order, the same order as the identifiers below;
// DigitStripName indexes this table by the size value.
constexpr const char* kSizeNames[] = {"06X07", "07X11", "08X13", "11X19", "13X20", "13X21", "15X24",
                                      "15X25", "17X29", "18X25", "19X33", "21X37", "23X41"};

// Shared by every digit, and null whenever no strip is held.
std::unique_ptr<TDigitCache> led_cache;

// The strip's own DC lets go of it, so routines with DCs of their own can select it.
void FreeCanvasContext(vcl::TBitmap& bitmap) {
  static_cast<vcl::TBitmapCanvas*>(bitmap.Canvas())->FreeContext();
}

// The strip is cut into `cells` equal-width columns, and column `cell` is copied into dest.
// Example: a 130-pixel strip with 10 cells gives 13-pixel columns, and cell 3 spans x 39 to 52.
// Any remainder of the width goes unused.
void CopyCell(vcl::TCanvas* canvas, const vcl::TRect& dest, vcl::TBitmap* strip, int cells, int cell) {
  const int w = strip->Width() / cells;
  canvas->CopyRect(dest, strip->Canvas(), vcl::Rect(cell * w, 0, (cell + 1) * w, strip->Height()));
}

bool LoadingOrReading(const vcl::TComponent* c) {
  return c->ComponentState().Contains(vcl::csLoading) || c->ComponentState().Contains(vcl::csReading);
}

}  // namespace

// Published names of TMMLEDSize, used by the DigitSize property of the digit, the panel and the
// spin edit.
const std::vector<std::string>& LEDSizeIdents() {
  static const std::vector<std::string> idents = {"ls06x07", "ls07x11", "ls08x13", "ls11x19", "ls13x20",
                                                  "ls13x21", "ls15x24", "ls15x25", "ls17x29", "ls18x25",
                                                  "ls19x33", "ls21x37", "ls23x41"};
  return idents;
}

std::string DigitStripName(TMMLEDType type, TMMLEDSize size) {
  // ltDigit picks the LCD_ strips and every other display type the LCDS_ ones. The size must lie
  // in ls06x07..ls23x41, which the setters that store it enforce.
  return std::string(type == ltDigit ? "LCD_" : "LCDS_") + kSizeNames[size];
}

std::unique_ptr<vcl::TBitmap> LoadLEDBitmap(const std::string& name, bool draw_inactive, vcl::TColor led,
                                            vcl::TColor inactive, vcl::TColor back) {
  // The resource is checked before anything is allocated, and a missing one raises EMMLEDError.
  if (plat::FindResourceA(nullptr, name.c_str(), plat::RT_BITMAP) == nullptr)
    throw EMMLEDError("LED bitmap resource " + name + " is missing");
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->LoadFromResourceName(nullptr, name);
  FreeCanvasContext(*bitmap);
  // The strip is recolored in place through its handle, with the LED, inactive and background
  // colors; draw_inactive is passed on with them.
  engine::ColorizeLEDBitmap(bitmap->Handle(), draw_inactive, led, inactive, back);
  return bitmap;
}

// ---- digit cache ----

vcl::TBitmap* TDigitCache::GetBitmap(const TDigitKey& key) {
  // The loader handed to Acquire builds the strip from every field of the key.
  return bitmaps_.Acquire(key, [&] {
    return LoadLEDBitmap(DigitStripName(key.display_type, key.digit_size), key.draw_inactive, key.led_color,
                         key.inactive_color, key.back_color);
  });
}

vcl::TBitmap* GetDigitBitmap(const TDigitKey& key) {
  // The cache is made on the first request.
  if (!led_cache) led_cache = std::make_unique<TDigitCache>();
  try {
    return led_cache->GetBitmap(key);
  } catch (...) {
    // A failed load leaves no empty cache behind, and the error still reaches the caller.
    if (led_cache->IsEmpty()) led_cache.reset();
    throw;
  }
}

void ReleaseDigitBitmap(vcl::TBitmap*& bitmap) {
  // A null pointer, or a call when no cache exists, does nothing.
  if (bitmap == nullptr || !led_cache) return;
  bool freed = false;
  // If the cache does not accept the release, the pointer and the cache stay as they are. If it
  // reports the strip freed, the caller's pointer is cleared; an emptied cache is destroyed.
  if (!led_cache->ReleaseBitmap(bitmap, freed)) return;
  if (freed) bitmap = nullptr;
  if (led_cache->IsEmpty()) led_cache.reset();
}

// A read-only view of the shared cache, null when no strip is held.
const TDigitCache* DigitCache() { return led_cache.get(); }

// ---- TMMLED ----

VCL_IMPLEMENT_CLASS(
    TMMLED, ObjProp("Bevel", &TMMLED::Bevel, &TMMLED::SetBevel),
    StrProp("Caption", &TMMLED::Caption, &TMMLED::SetCaption),
    ColorProp("Color", &TMMLED::Color, &TMMLED::SetColor)
        .Default(vcl::clGreen)
        .Stored(&TMMLED::IsColorStored),
    BoolProp("Enabled", &TMMLED::Enabled, &TMMLED::SetEnabled).Default(true),
    ObjProp("Font", &TMMLED::Font, &TMMLED::SetFont),
    ColorProp("LEDColor", &TMMLED::LEDColor, &TMMLED::SetLEDColor).Default(vcl::clLime),
    BoolProp("ParentShowHint", &TMMLED::ParentShowHint, &TMMLED::SetParentShowHint).Default(true),
    BoolProp("ShowHint", &TMMLED::ShowHint, &TMMLED::SetShowHint)
        .Default(false)
        .Stored(&TMMLED::IsShowHintStored),
    BoolProp("Visible", &TMMLED::Visible, &TMMLED::SetVisible).Default(true),
    EventProp("OnClick", &TMMLED::OnClick), EventProp("OnDblClick", &TMMLED::OnDblClick),
    EventProp("OnMouseDown", &TMMLED::OnMouseDown), EventProp("OnMouseMove", &TMMLED::OnMouseMove),
    EventProp("OnMouseUp", &TMMLED::OnMouseUp), EventProp("OnPaint", &TMMLED::OnPaint))

TMMLED::TMMLED(vcl::TComponent* owner) : TMMGraphicControl(owner) {
  // Color is the unlit fill; the lamp starts at 16 x 8.
  SetColor(vcl::clGreen);
  SetBounds(Left(), Top(), 16, 8);
}

// For the lamp, Enabled means lit: the flag picks the fill color in Paint and is not handed to the
// inherited state.
void TMMLED::SetEnabled(bool value) {
  if (value == lit_) return;
  lit_ = value;
  Invalidate();
}

void TMMLED::SetLEDColor(vcl::TColor value) {
  if (value == led_color_) return;
  led_color_ = value;
  Invalidate();
}

void TMMLED::Dispatch(vcl::TMessage& message) {
  // A caption change needs a repaint, since Paint draws the text.
  if (message.Msg == vcl::CM_TEXTCHANGED) Invalidate();
  inherited::Dispatch(message);
}

void TMMLED::Paint() {
  // The bevel is drawn first and the area inside it is returned. An OnPaint handler then gets the
  // whole client rectangle and replaces the fill and the caption.
  vcl::TRect inner = PaintBevel(true);
  vcl::TCanvas* canvas = Canvas();
  if (OnPaint) {
    OnPaint(this, canvas, ClientRect());
    return;
  }
  canvas->Brush()->SetStyle(vcl::bsSolid);
  canvas->Brush()->SetColor(lit_ ? led_color_ : Color());
  canvas->FillRect(inner);
  const std::string caption = Caption();
  if (caption.empty()) return;
  canvas->SetFont(Font());
  canvas->Brush()->SetStyle(vcl::bsClear);
  // The width of W is used as the text height, and the box's top moves to the top of a band that
  // wide centered between the old top and bottom. Example: inner 2..30 with W 8 wide gives a top
  // of (2 + 30 - 8) / 2 = 12. DT_NOCLIP lets the text spill past the box.
  const int w = canvas->TextWidth("W");
  inner.top = (inner.top + inner.bottom - w) / 2;
  plat::DrawTextA(canvas->Handle(), caption.c_str(), -1, &inner,
                  plat::DT_CENTER | plat::DT_VCENTER | plat::DT_NOCLIP);
}

// ---- TMMLEDMode ----

VCL_IMPLEMENT_CLASS(
    TMMLEDMode,
    ColorProp("Color", &TMMLEDMode::Color, &TMMLEDMode::SetColor).Stored(&TMMLEDMode::IsColorStored),
    BoolProp("DrawInactive", &TMMLEDMode::DrawInactive, &TMMLEDMode::SetDrawInactive).Default(true),
    BoolProp("Enabled", &TMMLEDMode::Enabled, &TMMLEDMode::SetEnabled).Default(true),
    ColorProp("InactiveColor", &TMMLEDMode::InactiveColor, &TMMLEDMode::SetInactiveColor)
        .Default(vcl::clGreen),
    ColorProp("LEDColor", &TMMLEDMode::LEDColor, &TMMLEDMode::SetLEDColor).Default(vcl::clLime),
    EnumProp("Mode", &TMMLEDMode::Mode, &TMMLEDMode::SetMode, {"mMono", "mStereo", "mMultiChannel"})
        .Default(mMono),
    BoolProp("ParentColor", &TMMLEDMode::ParentColor, &TMMLEDMode::SetParentColor).Default(true),
    BoolProp("ParentShowHint", &TMMLEDMode::ParentShowHint, &TMMLEDMode::SetParentShowHint).Default(true),
    BoolProp("ShowHint", &TMMLEDMode::ShowHint, &TMMLEDMode::SetShowHint)
        .Default(false)
        .Stored(&TMMLEDMode::IsShowHintStored),
    BoolProp("Visible", &TMMLEDMode::Visible, &TMMLEDMode::SetVisible).Default(true),
    EventProp("OnClick", &TMMLEDMode::OnClick), EventProp("OnDblClick", &TMMLEDMode::OnDblClick),
    EventProp("OnMouseDown", &TMMLEDMode::OnMouseDown), EventProp("OnMouseMove", &TMMLEDMode::OnMouseMove),
    EventProp("OnMouseUp", &TMMLEDMode::OnMouseUp))

TMMLEDMode::TMMLEDMode(vcl::TComponent* owner) : TMMGraphicControl(owner) {
  SetBounds(Left(), Top(), 27, 11);
  // The strip is loaded here and owned by this control, not by the shared cache, so a missing
  // resource makes construction throw.
  LoadStrip();
}

TMMLEDMode::~TMMLEDMode() = default;

void TMMLEDMode::LoadStrip() {
  // Each call reads the resource again with the current colors, and the new strip replaces the
  // previous one.
  strip_ = LoadLEDBitmap("LCD_MODE", draw_inactive_, led_color_, inactive_color_, Color());
}

void TMMLEDMode::SetMode(TMMMode value) {
  if (value == mode_) return;
  mode_ = value;
  Invalidate();
}

void TMMLEDMode::SetEnabled(bool value) {
  // Off shows cell 0, whatever the mode.
  if (value == on_) return;
  on_ = value;
  Invalidate();
}

void TMMLEDMode::SetLEDColor(vcl::TColor value) {
  if (value == led_color_) return;
  led_color_ = value;
  // Color changes take effect by reloading the strip.
  LoadStrip();
  Invalidate();
}

void TMMLEDMode::SetInactiveColor(vcl::TColor value) {
  if (value == inactive_color_) return;
  inactive_color_ = value;
  LoadStrip();
  Invalidate();
}

void TMMLEDMode::SetDrawInactive(bool value) {
  if (value == draw_inactive_) return;
  draw_inactive_ = value;
  LoadStrip();
  Invalidate();
}

void TMMLEDMode::Dispatch(vcl::TMessage& message) {
  inherited::Dispatch(message);
  // The reload comes after the inherited handling, so Color() already holds the new background.
  // The strip_ test skips color notices that arrive before the constructor's first load.
  if (message.Msg == vcl::CM_COLORCHANGED && strip_) {
    LoadStrip();
    Invalidate();
  }
}

void TMMLEDMode::Paint() {
  // The strip has four cells: 0 when off, then mode_ + 1, so mStereo uses cell 2. The cell is
  // copied into the whole client rectangle.
  if (strip_) CopyCell(Canvas(), ClientRect(), strip_.get(), 4, on_ ? mode_ + 1 : 0);
}

// ---- TMMCustomLEDDigit ----

VCL_IMPLEMENT_CLASS(TMMCustomLEDDigit)

TMMCustomLEDDigit::TMMCustomLEDDigit(vcl::TComponent* owner) : TMMGraphicControl(owner) {
  SetBounds(Left(), Top(), 11, 21);
  // The size asked for above holds only until a strip exists. FetchStrip is held off by Quiet()
  // while constructing_ is set, and the first strip is fetched once it is cleared here.
  constructing_ = false;
  FetchStrip();
}

TMMCustomLEDDigit::~TMMCustomLEDDigit() {
  // Unlinking first removes the free notice registered on the next digit; the strip is then handed
  // back to the cache.
  SetConnect(nullptr);
  ReleaseDigitBitmap(strip_);
}

bool TMMCustomLEDDigit::Quiet() const { return constructing_ || LoadingOrReading(this); }

void TMMCustomLEDDigit::FetchStrip() {
  // Skipped while constructing, loading or reading; the constructor and Loaded fetch once
  // afterwards.
  if (Quiet()) return;
  const TDigitKey key{display_type_, digit_size_, draw_inactive_, led_color_, inactive_color_, Color()};
  vcl::TBitmap* fresh = GetDigitBitmap(key);  // before the release, so a shared strip stays
  ReleaseDigitBitmap(strip_);
  strip_ = fresh;
  // Applying the current bounds again lets SetBounds snap the size to the new strip's cell.
  SetBounds(Left(), Top(), Width(), Height());
  Invalidate();
}

void TMMCustomLEDDigit::SetBounds(int left, int top, int width, int height) {
  if (strip_) {
    // With a strip, the size is one cell, strip width / CellCount() by strip height, whatever is
    // asked. Example: a strip 143 wide with 11 cells gives 13.
    width = strip_->Width() / CellCount();
    height = strip_->Height();
  }
  inherited::SetBounds(left, top, width, height);
}

void TMMCustomLEDDigit::SetValue(int value) {
  // The tens go out before the checks below, so the whole chain is updated even when this digit
  // keeps its value. Example: 345 leaves 5 here and passes 34 on, which leaves 4 and passes 3.
  if (cascade_values_ && connect_) connect_->SetValue(value / 10);
  const int d = value % 10;
  // A digit outside min_value_..max_value_ is dropped, not clamped. A negative value gives a
  // negative remainder and is dropped the same way.
  if (d == value_ || d < min_value_ || d > max_value_) return;
  value_ = d;
  Repaint();
}

void TMMCustomLEDDigit::SetMinValue(int value) {
  // Bounds outside 0..9 are ignored. A value below the new bound is raised to it, without
  // cascading.
  if (value == min_value_ || value < 0 || value > 9) return;
  min_value_ = value;
  if (value_ < min_value_) {
    value_ = min_value_;
    Invalidate();
  }
}

void TMMCustomLEDDigit::SetMaxValue(int value) {
  if (value == max_value_ || value < 0 || value > 9) return;
  max_value_ = value;
  if (value_ > max_value_) {
    value_ = max_value_;
    Invalidate();
  }
}

void TMMCustomLEDDigit::SetDrawInactive(bool value) {
  if (value == draw_inactive_) return;
  // The inactive style is part of the cache key, so a new strip is fetched.
  draw_inactive_ = value;
  FetchStrip();
}

void TMMCustomLEDDigit::SetZeroBlank(bool value) {
  if (value == zero_blank_) return;
  // Blanking is decided at paint time by CellShown, so no new strip is needed.
  zero_blank_ = value;
  Invalidate();
}

void TMMCustomLEDDigit::SetInactiveColor(vcl::TColor value) {
  if (value == inactive_color_) return;
  inactive_color_ = value;
  FetchStrip();
}

void TMMCustomLEDDigit::SetLEDColor(vcl::TColor value) {
  if (value == led_color_) return;
  led_color_ = value;
  FetchStrip();
}

void TMMCustomLEDDigit::SetEnabled(bool value) {
  if (value == on_) return;
  // A digit that is off shows cell 0.
  on_ = value;
  Invalidate();
}

void TMMCustomLEDDigit::SetDigitSize(TMMLEDSize value) {
  // Sizes out of range are ignored, which keeps DigitStripName's index valid.
  if (value == digit_size_ || value < ls06x07 || value > ls23x41) return;
  digit_size_ = value;
  FetchStrip();
}

void TMMCustomLEDDigit::SetDisplayType(TMMLEDType value) {
  if (value == display_type_ || value < ltDigit || value > ltMinus) return;
  display_type_ = value;
  FetchStrip();
}

void TMMCustomLEDDigit::SetConnect(TMMCustomLEDDigit* value) {
  // A digit cannot connect to itself. The free notice lets Notification clear connect_ when the
  // next digit is destroyed, so SetValue does not cascade into it.
  if (value == this || value == connect_) return;
  if (connect_) connect_->RemoveFreeNotification(this);
  connect_ = value;
  if (connect_) connect_->FreeNotification(this);
}

int TMMCustomLEDDigit::CellShown() const {
  // A digit shows cell value + 1, so 7 uses cell 8, and a zero under ZeroBlank shows cell 0 like
  // an unlit digit. The other display types use their own ordinal as the cell.
  if (!on_) return 0;
  if (display_type_ != ltDigit) return display_type_;
  return zero_blank_ && value_ == 0 ? 0 : value_ + 1;
}

void TMMCustomLEDDigit::RollForward() {
  // Not raised while loading or reading.
  if (OnRollForward && !LoadingOrReading(this)) OnRollForward(this);
}

void TMMCustomLEDDigit::RollBackward() {
  if (OnRollBackward && !LoadingOrReading(this)) OnRollBackward(this);
}

void TMMCustomLEDDigit::Dispatch(vcl::TMessage& message) {
  inherited::Dispatch(message);
  // The background color is part of the strip's key, so a color change fetches a recolored strip.
  if (message.Msg == vcl::CM_COLORCHANGED) FetchStrip();
}

void TMMCustomLEDDigit::Loaded() {
  inherited::Loaded();
  // Setters skipped the fetch during loading; this loads the strip for the final settings.
  FetchStrip();
}

void TMMCustomLEDDigit::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  inherited::Notification(component, operation);
  if (operation == vcl::opRemove && component == connect_) connect_ = nullptr;
}

void TMMCustomLEDDigit::Paint() {
  if (!strip_) return;
  const int w = strip_->Width() / CellCount();
  // Draws the chosen cell at the top left, one cell in size.
  CopyCell(Canvas(), vcl::Rect(0, 0, w, strip_->Height()), strip_, CellCount(), CellShown());
}

// ---- TMMLEDDigit ----

VCL_IMPLEMENT_CLASS(
    TMMLEDDigit,
    BoolProp("CascadeValues", &TMMLEDDigit::CascadeValues, &TMMLEDDigit::SetCascadeValues).Default(false),
    ColorProp("Color", &TMMLEDDigit::Color, &TMMLEDDigit::SetColor).Stored(&TMMLEDDigit::IsColorStored),
    RefProp("Connect", &TMMLEDDigit::Connect, &TMMLEDDigit::SetConnect),
    EnumProp("DigitSize", &TMMLEDDigit::DigitSize, &TMMLEDDigit::SetDigitSize, LEDSizeIdents())
        .Default(ls13x21),
    EnumProp("DisplayType", &TMMLEDDigit::DisplayType, &TMMLEDDigit::SetDisplayType,
             {"ltDigit", "ltPeriod", "ltColon", "ltMinus"})
        .Default(ltDigit),
    BoolProp("DrawInactive", &TMMLEDDigit::DrawInactive, &TMMLEDDigit::SetDrawInactive).Default(true),
    BoolProp("Enabled", &TMMLEDDigit::Enabled, &TMMLEDDigit::SetEnabled).Default(true),
    ColorProp("InactiveColor", &TMMLEDDigit::InactiveColor, &TMMLEDDigit::SetInactiveColor)
        .Default(vcl::clGreen),
    ColorProp("LEDColor", &TMMLEDDigit::LEDColor, &TMMLEDDigit::SetLEDColor).Default(vcl::clLime),
    IntProp("MaxValue", &TMMLEDDigit::MaxValue, &TMMLEDDigit::SetMaxValue).Default(9),
    IntProp("MinValue", &TMMLEDDigit::MinValue, &TMMLEDDigit::SetMinValue).Default(0),
    BoolProp("ParentColor", &TMMLEDDigit::ParentColor, &TMMLEDDigit::SetParentColor).Default(true),
    BoolProp("ParentShowHint", &TMMLEDDigit::ParentShowHint, &TMMLEDDigit::SetParentShowHint).Default(true),
    BoolProp("ShowHint", &TMMLEDDigit::ShowHint, &TMMLEDDigit::SetShowHint)
        .Default(false)
        .Stored(&TMMLEDDigit::IsShowHintStored),
    IntProp("Value", &TMMLEDDigit::Value, &TMMLEDDigit::SetValue).Default(0),
    BoolProp("Visible", &TMMLEDDigit::Visible, &TMMLEDDigit::SetVisible).Default(true),
    BoolProp("ZeroBlank", &TMMLEDDigit::ZeroBlank, &TMMLEDDigit::SetZeroBlank).Default(false),
    EventProp("OnClick", &TMMLEDDigit::OnClick), EventProp("OnDblClick", &TMMLEDDigit::OnDblClick),
    EventProp("OnMouseDown", &TMMLEDDigit::OnMouseDown), EventProp("OnMouseMove", &TMMLEDDigit::OnMouseMove),
    EventProp("OnMouseUp", &TMMLEDDigit::OnMouseUp),
    EventProp("OnRollBackward", &TMMLEDDigit::OnRollBackward),
    EventProp("OnRollForward", &TMMLEDDigit::OnRollForward))

// ---- TMMLEDPanel ----

VCL_IMPLEMENT_CLASS(
    TMMLEDPanel, ObjProp("Bevel", &TMMLEDPanel::Bevel, &TMMLEDPanel::SetBevel),
    ColorProp("Color", &TMMLEDPanel::Color, &TMMLEDPanel::SetColor)
        .Default(vcl::clBlack)
        .Stored(&TMMLEDPanel::IsColorStored),
    EnumProp("DigitSize", &TMMLEDPanel::DigitSize, &TMMLEDPanel::SetDigitSize, LEDSizeIdents())
        .Default(ls13x21),
    BoolProp("DrawInactive", &TMMLEDPanel::DrawInactive, &TMMLEDPanel::SetDrawInactive).Default(true),
    BoolProp("Enabled", &TMMLEDPanel::Enabled, &TMMLEDPanel::SetEnabled).Default(true),
    ColorProp("InactiveColor", &TMMLEDPanel::InactiveColor, &TMMLEDPanel::SetInactiveColor)
        .Default(vcl::clGreen),
    ColorProp("LEDColor", &TMMLEDPanel::LEDColor, &TMMLEDPanel::SetLEDColor).Default(vcl::clLime),
    IntProp("LEDSpace", &TMMLEDPanel::LEDSpace, &TMMLEDPanel::SetLEDSpace).Default(1),
    IntProp("MaxValue", &TMMLEDPanel::MaxValue, &TMMLEDPanel::SetMaxValue).Default(100),
    IntProp("MinValue", &TMMLEDPanel::MinValue, &TMMLEDPanel::SetMinValue).Default(0),
    IntProp("NumDigits", &TMMLEDPanel::NumDigits, &TMMLEDPanel::SetNumDigits).Default(2),
    BoolProp("ParentColor", &TMMLEDPanel::ParentColor, &TMMLEDPanel::SetParentColor).Default(false),
    BoolProp("ParentShowHint", &TMMLEDPanel::ParentShowHint, &TMMLEDPanel::SetParentShowHint).Default(true),
    BoolProp("ShowHint", &TMMLEDPanel::ShowHint, &TMMLEDPanel::SetShowHint)
        .Default(false)
        .Stored(&TMMLEDPanel::IsShowHintStored),
    IntProp("TabOrder", &TMMLEDPanel::PublishedTabOrder, &TMMLEDPanel::SetPublishedTabOrder).Default(-1),
    BoolProp("TabStop", &TMMLEDPanel::TabStop, &TMMLEDPanel::SetTabStop).Default(false),
    IntProp("Value", &TMMLEDPanel::Value, &TMMLEDPanel::SetValue).Default(0),
    BoolProp("Visible", &TMMLEDPanel::Visible, &TMMLEDPanel::SetVisible).Default(true),
    BoolProp("ZeroBlank", &TMMLEDPanel::ZeroBlank, &TMMLEDPanel::SetZeroBlank).Default(false),
    EventProp("OnChange", &TMMLEDPanel::OnChange), EventProp("OnClick", &TMMLEDPanel::OnClick),
    EventProp("OnDblClick", &TMMLEDPanel::OnDblClick), EventProp("OnMouseDown", &TMMLEDPanel::OnMouseDown),
    EventProp("OnMouseMove", &TMMLEDPanel::OnMouseMove), EventProp("OnMouseUp", &TMMLEDPanel::OnMouseUp))

TMMLEDPanel::TMMLEDPanel(vcl::TComponent* owner) : TMMCustomPanel(owner) {
  SetTabStop(false);
  SetColor(vcl::clBlack);
  SetParentColor(false);
  // Starts with two digits, matching the NumDigits default.
  MakeDigits(2);
  Arrange();
}

TMMLEDPanel::~TMMLEDPanel() { FreeDigits(); }

bool TMMLEDPanel::Quiet() const { return LoadingOrReading(this); }

void TMMLEDPanel::MakeDigits(int count) {
  for (int i = 0; i < count; ++i) {
    // Each digit is configured before it gets its parent.
    auto* digit = new TMMCustomLEDDigit(this);
    digit->SetCascadeValues(true);
    digit->SetEnabled(Enabled());
    digit->SetDigitSize(digit_size_);
    digit->SetInactiveColor(inactive_color_);
    digit->SetLEDColor(led_color_);
    digit->SetDrawInactive(draw_inactive_);
    digit->SetParentShowHint(false);
    digit->SetColor(Color());
    // Clicks and mouse events on a digit are raised as the panel's own, with the digit's
    // coordinates.
    digit->OnClick = [this](vcl::TObject*) { Click(); };
    digit->OnDblClick = [this](vcl::TObject*) { DblClick(); };
    digit->OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
      MouseDown(b, s, x, y);
    };
    digit->OnMouseMove = [this](vcl::TObject*, vcl::TShiftState s, int x, int y) { MouseMove(s, x, y); };
    digit->OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState s, int x, int y) {
      MouseUp(b, s, x, y);
    };
    digit->SetParent(this);
    // digits_[0] is the units digit. Each earlier digit connects to the one made after it, so
    // value / 10 travels from the units digit leftwards.
    if (!digits_.empty()) digits_.back()->SetConnect(digit);
    digits_.push_back(digit);
  }
  // The units digit never blanks, so a value of zero still shows 0. count must be at least 1 for
  // front().
  digits_.front()->SetZeroBlank(false);
  ShowValue();
  ApplyZeroBlank();
}

void TMMLEDPanel::FreeDigits() {
  std::vector<TMMCustomLEDDigit*> going;
  // Swapping first leaves digits_ empty during the deletes, so Arrange, SetBounds and ShowValue
  // called meanwhile find no digits. Deleting from the top digit down lets each removal notice
  // clear the link of the digit below before that digit is deleted.
  going.swap(digits_);
  for (auto it = going.rbegin(); it != going.rend(); ++it) delete *it;
}

void TMMLEDPanel::SetNumDigits(int value) {
  // Counts outside 1..9 are ignored; the digits are all rebuilt rather than added or removed one
  // at a time.
  if (value == NumDigits() || value < 1 || value > 9) return;
  FreeDigits();
  MakeDigits(value);
  Arrange();
}

vcl::TPoint TMMLEDPanel::ArrangedSize() const {
  // All digits share one size, so the first stands for all. Example: bevel 2, three digits of 13 x
  // 21 and LEDSpace 1 give 2*2 + 3*14 - 1 = 45 by 25.
  const int b = BevelExtent(), n = NumDigits();
  const int w = digits_.front()->Width(), h = digits_.front()->Height();
  return {2 * b + n * (w + led_space_) - led_space_, 2 * b + h};
}

void TMMLEDPanel::Arrange() {
  // Skipped while loading or reading; Loaded arranges once afterwards.
  if (digits_.empty() || Quiet()) return;
  const int b = BevelExtent(), n = NumDigits();
  const int w = digits_.front()->Width(), h = digits_.front()->Height();
  // Index n - 1 - i goes to slot i from the left, so the units digit digits_[0] sits rightmost and
  // the last digit leftmost.
  for (int i = 0; i < n; ++i)
    digits_[static_cast<size_t>(n - 1 - i)]->SetBounds(b + i * (w + led_space_), b, w, h);
  const vcl::TPoint size = ArrangedSize();
  if (size.x == Width() && size.y == Height())
    Invalidate();
  else
    SetBounds(Left(), Top(), size.x, size.y);
}

void TMMLEDPanel::SetBounds(int left, int top, int width, int height) {
  // The panel's size always follows its digits, except while loading or reading and before any
  // digit exists.
  if (!digits_.empty() && !Quiet()) {
    const vcl::TPoint size = ArrangedSize();
    width = size.x;
    height = size.y;
  }
  inherited::SetBounds(left, top, width, height);
}

void TMMLEDPanel::ShowValue() {
  if (digits_.empty()) return;
  const int n = NumDigits();
  const int64_t v = value_;
  // 64 bits keep the negation of the smallest int from overflowing.
  const int64_t magnitude = v < 0 ? -v : v;
  int64_t limit = 1;
  for (int i = 0; i < n; ++i) limit *= 10;
  // The minus takes the leftmost place, so a negative value has one digit less.
  const bool fits = magnitude < (v < 0 ? limit / 10 : limit);
  // Only the units digit is written, and the connect_ chain spreads the rest. A value that does
  // not fit is not written, and every place shows a minus instead. Example: with three digits, -45
  // fits below 100 and shows as minus, 4, 5, while 1000 shows three minus signs.
  if (fits) digits_.front()->SetValue(static_cast<int>(magnitude));
  for (int i = 0; i < n; ++i) {
    const bool minus = !fits || (v < 0 && i == n - 1);
    digits_[static_cast<size_t>(i)]->SetDisplayType(minus ? ltMinus : ltDigit);
  }
}

void TMMLEDPanel::ApplyZeroBlank() {
  const int n = NumDigits();
  const int64_t magnitude = value_ < 0 ? -static_cast<int64_t>(value_) : value_;
  bool blank = false;
  int64_t power = 1;
  // The zero-blank flag starts at the first place whose power of ten is not below the magnitude,
  // or at the leftmost place, and every place above keeps it. The flag only hides a zero, and
  // place 0 is never touched. Example: with three digits, 45 keeps place 1 (10 < 45) and flags
  // place 2, whose 0 is hidden.
  for (int i = 1; i < n; ++i) {
    power *= 10;
    if (zero_blank_ && !(power < magnitude && i < n - 1)) blank = true;
    digits_[static_cast<size_t>(i)]->SetZeroBlank(blank);
  }
}

void TMMLEDPanel::SetValue(int value) {
  // Clamped to min_value_..max_value_, and a result equal to the old value does nothing. The blank
  // flags are set before the digits are written.
  const int v = engine::IntClamp(value, min_value_, max_value_);
  if (v == value_) return;
  value_ = v;
  ApplyZeroBlank();
  ShowValue();
  if (OnChange && !Quiet()) OnChange(this);
}

void TMMLEDPanel::SetMinValue(int value) {
  if (value == min_value_) return;
  min_value_ = value;
  // A value pushed out of range moves with the bound through SetValue, which raises OnChange.
  if (value_ < min_value_) SetValue(min_value_);
}

void TMMLEDPanel::SetMaxValue(int value) {
  if (value == max_value_) return;
  max_value_ = value;
  if (value_ > max_value_) SetValue(max_value_);
}

void TMMLEDPanel::SetDigitSize(TMMLEDSize value) {
  if (value == digit_size_ || value < ls06x07 || value > ls23x41) return;
  digit_size_ = value;
  // Each digit fetches its strip at the new size and resizes, and Arrange then places them.
  for (auto* d : digits_) d->SetDigitSize(value);
  Arrange();
}

void TMMLEDPanel::SetLEDSpace(int value) {
  // Values below 1 are ignored, and values above kMaxLEDSpace are cut to it; 0, for example,
  // leaves the spacing as it was.
  if (value < 1) return;
  value = std::min(value, kMaxLEDSpace);
  if (value == led_space_) return;
  led_space_ = value;
  Arrange();
}

void TMMLEDPanel::SetLEDColor(vcl::TColor value) {
  if (value == led_color_) return;
  led_color_ = value;
  // Color settings pass on to the digits, each of which fetches a recolored strip.
  for (auto* d : digits_) d->SetLEDColor(value);
}

void TMMLEDPanel::SetInactiveColor(vcl::TColor value) {
  if (value == inactive_color_) return;
  inactive_color_ = value;
  for (auto* d : digits_) d->SetInactiveColor(value);
}

void TMMLEDPanel::SetDrawInactive(bool value) {
  if (value == draw_inactive_) return;
  draw_inactive_ = value;
  for (auto* d : digits_) d->SetDrawInactive(value);
}

void TMMLEDPanel::SetZeroBlank(bool value) {
  if (value == zero_blank_) return;
  zero_blank_ = value;
  ApplyZeroBlank();
}

void TMMLEDPanel::SetEnabled(bool value) {
  inherited::SetEnabled(value);
  // A disabled panel switches its digits off, so each shows cell 0.
  for (auto* d : digits_) d->SetEnabled(value);
}

void TMMLEDPanel::Dispatch(vcl::TMessage& message) {
  inherited::Dispatch(message);
  if (message.Msg == vcl::CM_COLORCHANGED)
    for (auto* d : digits_) d->SetColor(Color());
}

void TMMLEDPanel::Loaded() {
  inherited::Loaded();
  // Arrange skipped itself while loading, so it runs here.
  Arrange();
}

void TMMLEDPanel::BevelChanged() {
  inherited::BevelChanged();
  // The bevel width moves the digits and changes the panel's size.
  Arrange();
}

}  // namespace controls
