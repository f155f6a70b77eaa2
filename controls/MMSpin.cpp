/*
 * Builds a spin control from two arrow buttons and an optional grip between them.
 * TMMTimerSpeedButton extends the speed button with auto-repeat through a lazily created timer, an
 * optional framed face and its share of a focus outline. TMMCustomSpinButton owns the arrows,
 * clamps value_ between the minimum and the maximum, disables an arrow at its bound, and turns
 * grip drags into value changes in proportion to the range. Arrow keys act on the control itself
 * or, through a window subclass, on a bound edit, and the file-wide hooked_controls list keeps
 * each edit bound to at most one spin button. Layout runs from SetBounds, WM_SIZE and the property
 * setters, and waits while loading until Loaded.
 */
#include "controls/MMSpin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/MMUtils.h"
#include "platform/user/Controls.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Subclass.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TypInfo.h"

namespace controls {

namespace {

// Every edit some spin button has hooked; one edit serves one spin button.
std::vector<vcl::TWinControl*> hooked_controls;

// Timer intervals in milliseconds: the first repeat after 400, then one every 50.
constexpr unsigned kFirstRepeat = 400;
constexpr unsigned kNextRepeats = 50;

}  // namespace

// ---- TMMTimerSpeedButton ----

VCL_IMPLEMENT_CLASS(TMMTimerSpeedButton)

TMMTimerSpeedButton::TMMTimerSpeedButton(vcl::TComponent* owner) : TMMSpeedButton(owner) {}

TMMTimerSpeedButton::~TMMTimerSpeedButton() { repeat_timer_.reset(); }

void TMMTimerSpeedButton::SetFace(bool value) {
  if (face_ == value) return;
  face_ = value;
  Invalidate();
}

void TMMTimerSpeedButton::StopRepeat() {
  // Reached from inside a tick when the click takes the value to a bound and SetButtonEnabled ends
  // the press.
  if (!repeat_timer_) return;
  // The timer may not go while its own tick runs; it is freed on release.
  if (in_tick_)
    repeat_timer_->SetEnabled(false);
  else
    repeat_timer_.reset();
}

// Ends a held press. When the repeat takes value_ to max_value_, UpdateArrowStates disables the up
// arrow while it is down, so capture, the click flags, tracking and the timer are all cleared
// before the disable.
void TMMTimerSpeedButton::SetButtonEnabled(bool value) {
  if (value == Enabled()) return;
  if (State() == vcl::bsDown && !DesignMode() && Parent()) {
    // The press ends here rather than at a mouse-up that will not count.
    if (MouseCapture()) SetMouseCapture(false);
    // Clearing csClicked and csLButtonDown keeps the base control from treating a later mouse-up
    // as a click.
    SetControlState(ControlState() - vcl::TControlState{vcl::csClicked, vcl::csLButtonDown});
    StopTracking();
    StopRepeat();
    SetState(vcl::bsUp);
  }
  SetEnabled(value);
}

void TMMTimerSpeedButton::CaptureLost() {
  StopRepeat();
  // A lost capture also ends a grip drag, so the grip face stops being drawn pressed.
  if (timer_flags_.Contains(tfDragging)) timer_flags_.Exclude(tfDragging);
  TMMSpeedButton::CaptureLost();
}

void TMMTimerSpeedButton::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // The base MouseDown sets tracking and the pressed state that RepeatTimerTick checks.
  TMMSpeedButton::MouseDown(button, shift, x, y);
  if (!timer_flags_.Contains(tfAutoRepeat)) return;
  // Made on the first press and reused afterwards; setting the interval and enabling the timer
  // restarts the 400 ms delay at each press.
  if (!repeat_timer_) {
    repeat_timer_ = std::make_unique<vcl::TTimer>(nullptr);
    repeat_timer_->OnTimer = [this](vcl::TObject*) { RepeatTimerTick(); };
  }
  repeat_timer_->SetInterval(kFirstRepeat);
  repeat_timer_->SetEnabled(true);
}

void TMMTimerSpeedButton::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  TMMSpeedButton::MouseUp(button, shift, x, y);
  // Any release stops the repeat, inside or outside the button.
  StopRepeat();
}

void TMMTimerSpeedButton::RepeatTimerTick() {
  in_tick_ = true;
  // After the first tick, the interval drops to the fast rate until the next press sets it back.
  repeat_timer_->SetInterval(kNextRepeats);
  try {
    // Clicks only while the button is still drawn pressed and holds the capture. Moving the
    // pointer off shows bsUp and pauses the repeat without stopping the timer.
    if (State() == vcl::bsDown && MouseCapture()) Click();
  } catch (...) {
    // A failing click handler leaves the timer disabled, so it does not fire every 50 ms, and the
    // exception goes on.
    if (repeat_timer_) repeat_timer_->SetEnabled(false);
    in_tick_ = false;
    throw;
  }
  in_tick_ = false;
}

void TMMTimerSpeedButton::DrawFocusLine(int x1, int y1, int x2, int y2) {
  vcl::TCanvas* canvas = Canvas();
  canvas->Pen()->SetColor(focus_color_);
  canvas->Pen()->SetStyle(vcl::psSolid);
  canvas->Pen()->SetWidth(1);
  canvas->MoveTo(x1, y1);
  canvas->LineTo(x2, y2);
}

// Each child draws its share of one outline around the spin. The arrows draw three sides each and
// the grip only the two sides along the arrows' axis; lines are stretched by a pixel or two to
// bridge the gaps between buttons. The arrows use a rectangle inset by one, and the grip uses its
// full client area.
void TMMTimerSpeedButton::PaintFocusShare(TMMCustomSpinButton* spin) {
  const int w = Width(), h = Height();
  const bool grip = this == spin->grip_button_;
  const vcl::TRect r = grip ? vcl::Rect(0, 0, w - 1, h - 1) : vcl::Rect(1, 1, w - 2, h - 2);
  const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
  const bool up = this == spin->up_button_;
  if (spin->Orientation() == orVertical) {
    if (grip) {
      DrawFocusLine(l, t, l, b + 1);
      DrawFocusLine(rt, t, rt, b + 1);
    } else if (up) {
      DrawFocusLine(l, t, l, b + 2);
      DrawFocusLine(l + 1, t, rt, t);
      DrawFocusLine(rt, t, rt, b + 2);
    } else {
      DrawFocusLine(l, t - 1, l, b);
      DrawFocusLine(l, b, rt + 1, b);
      DrawFocusLine(rt, t - 1, rt, b);
    }
  } else {
    if (grip) {
      DrawFocusLine(l, t, rt + 1, t);
      DrawFocusLine(l, b, rt + 1, b);
    } else if (up) {
      DrawFocusLine(l - 1, t, rt + 1, t);
      DrawFocusLine(rt, t, rt, b);
      DrawFocusLine(l - 1, b, rt + 1, b);
    } else {
      DrawFocusLine(l, t, rt + 2, t);
      DrawFocusLine(l, t, l, b);
      DrawFocusLine(l, b, rt + 2, b);
    }
  }
}

void TMMTimerSpeedButton::Paint() {
  // Same first step as the base Paint, but the face is drawn here, without the base frame, caption
  // or checkerboard.
  SyncEnabledState();
  vcl::TCanvas* canvas = Canvas();
  const int w = Width(), h = Height();
  vcl::TRect r = ClientRect();
  canvas->Brush()->SetStyle(vcl::bsSolid);
  canvas->Brush()->SetColor(vcl::clBtnFace);
  canvas->FillRect(r);
  TButtonGlyph* glyph = ButtonGlyph();
  // Without a face, only the glyph is drawn on the plain fill, and the state still selects its
  // cell.
  if (!face_) {
    glyph->DrawGlyphAndCaption(canvas, r, State(), Spacing(), Margin(), Layout(), "");
  } else if (State() == vcl::bsDown || timer_flags_.Contains(tfDragging)) {
    vcl::TRect shifted = r;
    plat::OffsetRect(&shifted, 1, 1);
    glyph->DrawGlyphAndCaption(canvas, shifted, State(), Spacing(), Margin(), Layout(), "");
    vcl::Frame3D(canvas, r, vcl::clBtnShadow, vcl::clBtnFace, 1);
    canvas->SetPixels(0, h - 1, vcl::clBtnShadow);
    canvas->SetPixels(w - 1, 0, vcl::clBtnShadow);
  } else {
    vcl::Frame3D(canvas, r, vcl::clBtnHighlight, vcl::clBtnShadow, 1);
    glyph->DrawGlyphAndCaption(canvas, r, State(), Spacing(), Margin(), Layout(), "");
  }
  auto* spin = dynamic_cast<TMMCustomSpinButton*>(Parent());
  // Focus lines are drawn only while the spin has focus and draws no faces.
  if (spin && spin->Focused() && !spin->ButtonFace()) PaintFocusShare(spin);
}

// ---- TMMCustomSpinButton ----

VCL_IMPLEMENT_CLASS(TMMCustomSpinButton)

TMMCustomSpinButton::TMMCustomSpinButton(vcl::TComponent* owner) : TMMCustomControl(owner) {
  // The children are made here, so the spin accepts no others; it has no caption and takes no
  // double clicks itself.
  SetControlStyle(ControlStyle() -
                  vcl::TControlStyle{vcl::csAcceptsControls, vcl::csSetCaption, vcl::csDoubleClicks});
  up_button_ = MakeArrowButton();
  down_button_ = MakeArrowButton();
  down_button_->SetEnabled(false);  // the value starts at the minimum
  // Null loads the built-in glyph for the current orientation.
  SetUpGlyph(nullptr);
  SetDownGlyph(nullptr);
  // Goes through this class's SetBounds, which lays out the arrows.
  SetBounds(0, 0, 21, 28);
  // Starts on the up arrow, so SetFocusedButton always has a button to release.
  focused_button_ = up_button_;
  SetTabStop(true);
}

// Unhooks a bound edit and drops the free notification before the control goes.
TMMCustomSpinButton::~TMMCustomSpinButton() { SetFocusControl(nullptr); }

bool TMMCustomSpinButton::Loading() const {
  // Either flag counts, so streaming at either stage defers layout and OnChange.
  return ComponentState().Contains(vcl::csLoading) || ComponentState().Contains(vcl::csReading);
}

TMMTimerSpeedButton* TMMCustomSpinButton::MakeArrowButton() {
  // Owned and parented by the spin, so destroying the spin destroys its buttons.
  auto* button = new TMMTimerSpeedButton(this);
  button->SetParent(this);
  // Every button's events are routed to the spin, which tells them apart by sender.
  button->OnClick = [this](vcl::TObject* sender) { ButtonClick(sender); };
  button->OnMouseDown = [this](vcl::TObject* sender, vcl::TMouseButton b, vcl::TShiftState, int x, int y) {
    ButtonMouseDown(sender, b, x, y);
  };
  button->OnMouseMove = [this](vcl::TObject* sender, vcl::TShiftState, int x, int y) {
    ButtonMouseMove(sender, x, y);
  };
  button->OnMouseUp = [this](vcl::TObject* sender, vcl::TMouseButton b, vcl::TShiftState, int, int) {
    ButtonMouseUp(sender, b);
  };
  button->SetVisible(true);
  button->SetParentShowHint(false);
  // Every button made here auto-repeats; UpdateMiddleButton clears the flags for the grip.
  button->SetTimerFlags(TMMTimerFlags{tfAutoRepeat});
  button->SetNumGlyphs(1);
  button->SetEnabled(true);
  return button;
}

void TMMCustomSpinButton::LoadDefaultGlyph(TMMTimerSpeedButton* button, bool up) {
  // Indexed first by orientation (horizontal is 1), then by direction (up is 1).
  static constexpr const char* kNames[2][2] = {{"MMSPINDOWNV", "MMSPINUPV"}, {"MMSPINDOWNH", "MMSPINUPH"}};
  vcl::TBitmap bitmap;
  bitmap.LoadFromResourceName(nullptr, kNames[orientation_ == orHorizontal][up]);
  button->SetGlyph(&bitmap);
  // Set after SetGlyph, so the built-in strip is always cut into three cells whatever AssignBitmap
  // derived from its shape.
  button->SetNumGlyphs(3);
  button->Invalidate();
}

void TMMCustomSpinButton::SetUpGlyph(vcl::TBitmap* value) {
  // Null restores the built-in arrow; a given bitmap keeps the current NumGlyphs unless
  // AssignBitmap derives one from square cells.
  if (value)
    up_button_->SetGlyph(value);
  else
    LoadDefaultGlyph(up_button_, true);
}

void TMMCustomSpinButton::SetDownGlyph(vcl::TBitmap* value) {
  if (value)
    down_button_->SetGlyph(value);
  else
    LoadDefaultGlyph(down_button_, false);
}

// ---- layout ----

void TMMCustomSpinButton::LayoutButtons(int& width, int& height) {
  // Grows width and height to the least size that fits the glyphs, the bevel and the separators,
  // then places the children. It does nothing while loading or before both arrows exist.
  if (Loading() || !up_button_ || !down_button_) return;
  const int b = BevelExtent();
  auto cell_width = [](TMMTimerSpeedButton* button) {
    // max guards against a count of 0.
    return button->Glyph()->Width() / std::max(button->NumGlyphs(), 1);
  };
  const int gu = cell_width(up_button_), gd = cell_width(down_button_);
  const int hu = up_button_->Glyph()->Height(), hd = down_button_->Glyph()->Height();
  const bool grip = middle_button_ && grip_button_;
  const bool vertical = orientation_ == orVertical;
  // Extra room along the arrows' axis: the separator lines of a face, the grip.
  const int along = button_face_ ? (middle_button_ ? 10 : 5) : (middle_button_ ? 6 : 0);
  const int across = button_face_ ? 2 : 0;
  const int min_width = vertical ? gu + 2 * b + across : gd + gu + 2 * b + along;
  const int min_height = vertical ? hu + hd + 2 * b + along : hd + 2 * b + across;
  width = std::max(width, min_width);
  height = std::max(height, min_height);
  // Example: vertical, bevel 1, no face or grip, arrow cells 7x4 give a minimum of 9x10. At the
  // default 21x28, the up arrow gets (1,1,19,13) and the down arrow (1,14,19,13). With a grip and
  // no face, split and gap are 6: each arrow is 10 high, the grip sits at y 12 and the down arrow
  // starts at y 17.
  const int w = width, h = height;
  // Gap between the arrows: a face's separator line, then the grip with its box.
  const int gap = middle_button_ ? 6 : (button_face_ ? 1 : 0);
  const int split = middle_button_ ? (button_face_ ? 5 : 6) : 0;
  if (vertical) {
    // The up arrow is on top, and the down arrow takes the remainder, including any odd pixel.
    up_button_->SetBounds(b, b, w - 2 * b, (h - 2 * b - split) / 2);
    const int uh = up_button_->Height();
    down_button_->SetBounds(b, b + uh + gap, w - 2 * b, h - 2 * b - uh - gap);
    if (grip) {
      if (button_face_)
        grip_button_->SetBounds(b, b + uh + 1, w - 2 * b, 4);
      else
        grip_button_->SetBounds(b + 1, b + uh + 1, w - 2 * b - 2, 4);
    }
  } else {
    // The horizontal order is reversed: down on the left, up on the right.
    down_button_->SetBounds(b, b, (w - 2 * b - split) / 2, h - 2 * b);
    const int dw = down_button_->Width();
    up_button_->SetBounds(b + dw + gap, b, w - 2 * b - dw - gap, h - 2 * b);
    if (grip) {
      if (button_face_)
        grip_button_->SetBounds(b + dw + 1, b, 4, h - 2 * b);
      else
        grip_button_->SetBounds(b + dw + 1, b + 1, 4, h - 2 * b - 2);
    }
  }
}

void TMMCustomSpinButton::UpdateLayout() {
  int w = Width(), h = Height();
  LayoutButtons(w, h);
  // LayoutButtons can only grow the size. If it is unchanged the control repaints; if it grew,
  // SetBounds applies it and lays out again.
  if (w == Width() && h == Height())
    Invalidate();
  else
    SetBounds(Left(), Top(), w, h);
}

void TMMCustomSpinButton::SetBounds(int left, int top, int width, int height) {
  // Every resize passes through the minimum-size clamp before the base applies it.
  LayoutButtons(width, height);
  TMMCustomControl::SetBounds(left, top, width, height);
}

void TMMCustomSpinButton::Changed() {
  UpdateLayout();
  TMMCustomControl::Changed();
}

void TMMCustomSpinButton::Loaded() {
  TMMCustomControl::Loaded();
  // Arrow enabling and layout are both held back while loading and done once here.
  UpdateArrowStates();
  UpdateLayout();
}

void TMMCustomSpinButton::Paint() {
  TMMCustomControl::Paint();
  const int b = BevelExtent(), w = Width(), h = Height();
  const bool grip = middle_button_ && grip_button_;
  vcl::TCanvas* canvas = Canvas();
  canvas->Pen()->SetColor(vcl::clBlack);
  canvas->Pen()->SetWidth(1);
  auto line = [canvas](int x1, int y1, int x2, int y2) {
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
  };
  // Vertical: with faces, a line under the up arrow and another under the grip; without faces, a
  // box around the grip spanning its 4-pixel height plus one. Example: bevel 1 and an up arrow 10
  // high give y1 11 and y2 16.
  if (orientation_ == orVertical) {
    const int uh = up_button_->Height();
    if (button_face_) {
      line(b, uh + b, w - b, uh + b);
      if (grip) line(b, uh + b + grip_button_->Height() + 1, w - b, uh + b + grip_button_->Height() + 1);
    } else if (grip) {
      const int y1 = uh + b, y2 = y1 + grip_button_->Height() + 1;
      line(b, y1, w - b, y1);
      line(b, y1, b, y2);
      line(w - b - 1, y1, w - b - 1, y2);
      line(b, y2, w - b, y2);
    }
  } else {
    const int dw = down_button_->Width();
    if (button_face_) {
      line(dw + b, b, dw + b, h - b);
      if (grip) line(dw + b + grip_button_->Width() + 1, b, dw + b + grip_button_->Width() + 1, h - b);
    } else if (grip) {
      const int x1 = dw + b, x2 = x1 + grip_button_->Width() + 1;
      line(x1, b, x1, h - b);
      line(x2, b, x2, h - b);
      line(x1 + 1, b, x2, b);
      line(x1 + 1, h - b - 1, x2, h - b - 1);
    }
  }
}

// ---- value ----

void TMMCustomSpinButton::SetValue(int value) {
  // Clamped first, so an out-of-range value lands on the bound, and an unchanged result fires
  // nothing.
  value = engine::IntClamp(value, min_value_, max_value_);
  if (value == value_) return;
  value_ = value;
  UpdateArrowStates();
  Change();
}

void TMMCustomSpinButton::SetMinValue(int value) {
  if (value == min_value_) return;
  min_value_ = value;
  // Raising the minimum above the value pulls the value up and fires OnChange; the arrows update
  // either way.
  if (value > value_) SetValue(value);
  UpdateArrowStates();
}

void TMMCustomSpinButton::SetMaxValue(int value) {
  if (value == max_value_) return;
  max_value_ = value;
  if (value < value_) SetValue(value);
  UpdateArrowStates();
}

void TMMCustomSpinButton::UpClick() {
  // Added in 64 bits and clamped to int, so a large increment cannot overflow; SetValue then
  // clamps to the range. OnUpClick fires even when the value is already at the maximum.
  SetValue(static_cast<int>(std::clamp<int64_t>(int64_t{value_} + increment_, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max())));
  if (OnUpClick) OnUpClick(this);
}

void TMMCustomSpinButton::DownClick() {
  SetValue(static_cast<int>(std::clamp<int64_t>(int64_t{value_} - increment_, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max())));
  if (OnDownClick) OnDownClick(this);
}

void TMMCustomSpinButton::Change() {
  // Loading suppresses OnChange, so a streamed Value and its limits raise no events.
  if (!Loading() && OnChange) OnChange(this);
}

void TMMCustomSpinButton::UpdateArrowStates() {
  // An arrow is disabled at its bound or while the spin is disabled, and SetButtonEnabled ends any
  // press on an arrow that goes disabled.
  down_button_->SetButtonEnabled(value_ != min_value_ && Enabled());
  up_button_->SetButtonEnabled(value_ != max_value_ && Enabled());
}

void TMMCustomSpinButton::UpdateMiddleButton() {
  // Reapplied after each appearance change: the grip follows Enabled and FocusColor, always draws
  // a face and never auto-repeats.
  if (!middle_button_ || !grip_button_) return;
  grip_button_->SetEnabled(Enabled());
  grip_button_->SetFace(true);
  grip_button_->SetFocusColor(focus_color_);
  grip_button_->SetTimerFlags(TMMTimerFlags{});
}

void TMMCustomSpinButton::SetEnabled(bool value) {
  // Both arrows go disabled together; enabling restores them from the value through
  // UpdateArrowStates.
  if (value == Enabled()) return;
  TMMCustomControl::SetEnabled(value);
  UpdateMiddleButton();
  if (!value) {
    down_button_->SetButtonEnabled(false);
    up_button_->SetButtonEnabled(false);
  } else {
    UpdateArrowStates();
  }
}

// ---- appearance ----

void TMMCustomSpinButton::SetOrientation(TMMOrientation value) {
  if (value == orientation_) return;
  orientation_ = value;
  // At design time both glyphs reload as the built-in arrows of the new direction; at run time the
  // glyphs are kept.
  if (DesignMode()) {
    SetUpGlyph(nullptr);
    SetDownGlyph(nullptr);
  }
  UpdateLayout();
}

void TMMCustomSpinButton::SetMiddleButton(bool value) {
  if (value == middle_button_) return;
  if (grip_button_) {
    TMMTimerSpeedButton* grip = grip_button_;
    grip_button_ = nullptr;
    delete grip;
  }
  middle_button_ = value;
  if (value) {
    grip_button_ = MakeArrowButton();
    // Group 0 keeps the grip from staying down.
    grip_button_->SetGroupIndex(0);
    UpdateMiddleButton();
  }
  // The grip changes the minimum size and the gap, so the layout runs again.
  UpdateLayout();
}

void TMMCustomSpinButton::SetButtonFace(bool value) {
  if (value == button_face_) return;
  button_face_ = value;
  up_button_->SetFace(value);
  down_button_->SetFace(value);
  UpdateMiddleButton();
  UpdateLayout();
  Invalidate();
}

void TMMCustomSpinButton::SetFocusColor(vcl::TColor value) {
  if (value == focus_color_) return;
  focus_color_ = value;
  up_button_->SetFocusColor(value);
  down_button_->SetFocusColor(value);
  UpdateMiddleButton();
  Invalidate();
}

// ---- mouse ----

void TMMCustomSpinButton::SetFocusedButton(TMMTimerSpeedButton* button) {
  // The grip is never focused. The previous button is forced up, so a key press on it does not
  // stay drawn.
  if (!TabStop() || !CanFocus() || button == focused_button_ || button == grip_button_) return;
  focused_button_->SetState(vcl::bsUp);
  focused_button_->Invalidate();
  focused_button_ = button;
  // The spin repaints only while it has focus, since only then are focus lines drawn.
  if (Focused()) Invalidate();
}

void TMMCustomSpinButton::ButtonMouseDown(vcl::TObject* sender, vcl::TMouseButton button, int x, int y) {
  if (button != vcl::mbLeft) return;
  // A grip press starts a drag from the current value and the pointer position along the arrows'
  // axis.
  if (grip_button_ && sender == grip_button_) {
    grip_button_->timer_flags_.Include(tfDragging);
    drag_start_value_ = value_;
    if (orientation_ == orVertical) {
      grip_button_->SetCursor(vcl::crVSplit);
      drag_start_pos_ = y;
    } else {
      grip_button_->SetCursor(vcl::crHSplit);
      drag_start_pos_ = x;
    }
  } else {
    SetFocusedButton(static_cast<TMMTimerSpeedButton*>(sender));
  }
  // Focus goes to a bound control that can take it, else to the spin if it is a tab stop.
  if (focus_control_ && focus_control_->TabStop() && focus_control_->CanFocus()) {
    if (!focus_control_->Focused()) focus_control_->SetFocus();
  } else if (TabStop() && !Focused() && CanFocus()) {
    SetFocus();
  }
}

void TMMCustomSpinButton::ButtonMouseMove(vcl::TObject* sender, int x, int y) {
  // Moves over the arrows are ignored, and the grip shows the split cursor even when not dragging.
  if (!grip_button_ || sender != grip_button_) return;
  if (!grip_button_->timer_flags_.Contains(tfDragging)) {
    grip_button_->SetCursor(orientation_ == orVertical ? vcl::crVSplit : vcl::crHSplit);
    return;
  }
  const int pos = orientation_ == orVertical ? y : x;
  // Wide ranges overflow 32 bits, and so does their product with the distance.
  const double range = static_cast<double>(int64_t{max_value_} - min_value_);
  // Each pixel is one hundredth of the range, and moving up or left raises the value. Example:
  // with range 0..100, a pointer 10 pixels above the start gives +10; with range 0..50, 3 pixels
  // give trunc(1.5) = 1.
  const double moved = std::trunc(static_cast<double>(int64_t{drag_start_pos_} - pos) * range / 100.0);
  const double target =
      std::clamp(moved + drag_start_value_, static_cast<double>(std::numeric_limits<int>::min()),
                 static_cast<double>(std::numeric_limits<int>::max()));
  // Clamped to int before the cast, then to the range by SetValue.
  SetValue(static_cast<int>(target));
}

void TMMCustomSpinButton::ButtonMouseUp(vcl::TObject* sender, vcl::TMouseButton button) {
  // Ends the drag and repaints the grip face unpressed.
  if (button == vcl::mbLeft && grip_button_ && sender == grip_button_) {
    grip_button_->timer_flags_.Exclude(tfDragging);
    grip_button_->Invalidate();
  }
}

void TMMCustomSpinButton::ButtonClick(vcl::TObject* sender) {
  // Grip clicks change nothing.
  if (sender == up_button_)
    UpClick();
  else if (sender == down_button_)
    DownClick();
}

// ---- keys and focus ----

bool TMMCustomSpinButton::HandleKey(plat::UINT message, uint16_t key) {
  // Serves both the spin and a bound edit. By orientation, Up or Right press the up arrow and Down
  // or Left the down arrow; it returns true for each key it takes.
  const bool vertical = orientation_ == orVertical;
  if (message == plat::WM_KEYDOWN) {
    TMMTimerSpeedButton* button = nullptr;
    if (key == (vertical ? plat::VK_UP : plat::VK_RIGHT))
      button = up_button_;
    else if (key == (vertical ? plat::VK_DOWN : plat::VK_LEFT))
      button = down_button_;
    if (!button) return false;
    SetFocusedButton(button);
    // Drawn pressed only while enabled.
    if (button->State() != vcl::bsDown && button->Enabled()) {
      button->SetState(vcl::bsDown);
      button->Invalidate();
    }
    // Clicks also while the arrow is disabled, so a bound edit steps a disabled control.
    button->Click();
    return true;
  }
  // Every arrow key release is taken, whatever the orientation.
  if (message == plat::WM_KEYUP &&
      (key == plat::VK_UP || key == plat::VK_DOWN || key == plat::VK_LEFT || key == plat::VK_RIGHT)) {
    // Both arrows: a key may have pressed one that did not become the focused one.
    for (TMMTimerSpeedButton* button : {focused_button_, up_button_, down_button_}) {
      // The focused button is always reset; the others only when drawn pressed.
      if (button != focused_button_ && button->State() != vcl::bsDown) continue;
      button->SetState(vcl::bsUp);
      button->Invalidate();
    }
    return true;
  }
  return false;
}

void TMMCustomSpinButton::KeyDown(uint16_t& key, vcl::TShiftState) {
  // A zeroed key is not processed further.
  if (HandleKey(plat::WM_KEYDOWN, key)) key = 0;
}

void TMMCustomSpinButton::KeyUp(uint16_t& key, vcl::TShiftState) {
  if (HandleKey(plat::WM_KEYUP, key)) key = 0;
}

void TMMCustomSpinButton::Dispatch(vcl::TMessage& m) {
  switch (m.Msg) {
    case plat::WM_GETDLGCODE:
      // Asks the dialog manager to pass arrow keys to this control instead of moving focus with
      // them.
      m.Result = plat::DLGC_WANTARROWS;
      return;
    case plat::WM_SETFOCUS:
    case plat::WM_KILLFOCUS:
      TMMCustomControl::Dispatch(m);
      // Focus lines appear or go, so the arrows are redrawn.
      Invalidate();
      return;
    case plat::WM_SIZE:
      TMMCustomControl::Dispatch(m);
      // Follows size changes that do not come through SetBounds.
      UpdateLayout();
      m.Result = 0;
      return;
    default:
      TMMCustomControl::Dispatch(m);
  }
}

// ---- the bound edit ----

plat::LRESULT TMMCustomSpinButton::HookProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wparam,
                                            plat::LPARAM lparam, plat::UINT_PTR, plat::DWORD_PTR ref_data) {
  // ref_data is the spin that installed the hook, and the subclass id is the same pointer.
  auto* self = reinterpret_cast<TMMCustomSpinButton*>(ref_data);
  if (message == plat::WM_NCDESTROY) {
    // The window goes; the binding stays, without its hook.
    plat::RemoveWindowSubclass(hwnd, &HookProc, reinterpret_cast<plat::UINT_PTR>(self));
    self->hooked_window_ = nullptr;
    return plat::DefSubclassProc(hwnd, message, wparam, lparam);
  }
  const bool held = (self->up_button_->Tracking() && self->up_button_->State() == vcl::bsDown) ||
                    (self->down_button_->Tracking() && self->down_button_->State() == vcl::bsDown);
  // Keys are skipped while a mouse press holds an arrow down. A taken key returns 0, so the edit
  // never sees it, and every other message reaches the edit.
  if (!held && self->HandleKey(message, static_cast<uint16_t>(plat::LOWORD(wparam)))) return 0;
  return plat::DefSubclassProc(hwnd, message, wparam, lparam);
}

void TMMCustomSpinButton::Unhook() {
  if (hooked_window_) {
    plat::RemoveWindowSubclass(hooked_window_, &HookProc, reinterpret_cast<plat::UINT_PTR>(this));
    hooked_window_ = nullptr;
  }
  // The edit leaves the global list even after its window was destroyed, so it can be bound again.
  std::erase(hooked_controls, focus_control_);
  hooks_focus_control_ = false;
}

void TMMCustomSpinButton::SetFocusControl(vcl::TWinControl* value) {
  if (value == focus_control_) return;
  if (focus_control_) {
    if (hooks_focus_control_) Unhook();
    focus_control_->RemoveFreeNotification(this);
  }
  focus_control_ = value;
  if (!value) return;
  value->FreeNotification(this);
  // Any control may be bound for focus, but only edit controls get the key hook.
  if (!dynamic_cast<vcl::TCustomEdit*>(value)) return;
  // An edit hooked by another spin is refused: the binding is undone and a message box is shown.
  if (std::find(hooked_controls.begin(), hooked_controls.end(), value) != hooked_controls.end()) {
    value->RemoveFreeNotification(this);
    focus_control_ = nullptr;
    vcl::ShowMessageBox("Control is already Hooked", "Error", vcl::MB_OK | vcl::MB_ICONSTOP);
    return;
  }
  hooked_controls.push_back(value);
  hooks_focus_control_ = true;
  // Reading Handle creates the edit's window if needed, so the hook attaches at once.
  hooked_window_ = value->Handle();
  plat::SetWindowSubclass(hooked_window_, &HookProc, reinterpret_cast<plat::UINT_PTR>(this),
                          reinterpret_cast<plat::DWORD_PTR>(this));
}

void TMMCustomSpinButton::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  TMMCustomControl::Notification(component, operation);
  // A bound control that is being freed is unbound and unhooked before it goes.
  if (operation == vcl::opRemove && component == focus_control_) SetFocusControl(nullptr);
}

// ---- TMMSpinButton ----

VCL_IMPLEMENT_CLASS(
    TMMSpinButton, EventProp("OnChange", &TMMSpinButton::OnChange),
    EventProp("OnDownClick", &TMMSpinButton::OnDownClick), EventProp("OnUpClick", &TMMSpinButton::OnUpClick),
    ObjProp("Bevel", &TMMSpinButton::Bevel, &TMMSpinButton::SetBevel),
    EnumProp("Orientation", &TMMSpinButton::Orientation, &TMMSpinButton::SetOrientation,
             {"orVertical", "orHorizontal"})
        .Default(orVertical),
    ObjProp("DownGlyph", &TMMSpinButton::DownGlyph, &TMMSpinButton::SetDownGlyph),
    IntProp("DownNumGlyphs", &TMMSpinButton::DownNumGlyphs, &TMMSpinButton::SetDownNumGlyphs).NoDefault(),
    IntProp("DragCursor", &TMMSpinButton::DragCursor, &TMMSpinButton::SetDragCursor)
        .Default(vcl::crDrag)
        .Idents(vcl::CursorIdents()),
    EnumProp("DragMode", &TMMSpinButton::DragMode, &TMMSpinButton::SetDragMode, vcl::DragModeIdents())
        .Default(vcl::dmManual),
    BoolProp("Enabled", &TMMSpinButton::Enabled, &TMMSpinButton::SetEnabled).Default(true),
    ColorProp("FocusColor", &TMMSpinButton::FocusColor, &TMMSpinButton::SetFocusColor).Default(vcl::clBlack),
    RefProp("FocusControl", &TMMSpinButton::FocusControl, &TMMSpinButton::SetFocusControl),
    BoolProp("ParentShowHint", &TMMSpinButton::ParentShowHint, &TMMSpinButton::SetParentShowHint)
        .Default(true),
    RefProp("PopupMenu", &TMMSpinButton::PopupMenu, &TMMSpinButton::SetPopupMenu),
    BoolProp("ShowHint", &TMMSpinButton::ShowHint, &TMMSpinButton::SetShowHint)
        .Default(false)
        .Stored(&TMMSpinButton::IsShowHintStored),
    BoolProp("TabStop", &TMMSpinButton::TabStop, &TMMSpinButton::SetTabStop).Default(true),
    IntProp("TabOrder", &TMMSpinButton::PublishedTabOrder, &TMMSpinButton::SetPublishedTabOrder).Default(-1),
    ObjProp("UpGlyph", &TMMSpinButton::UpGlyph, &TMMSpinButton::SetUpGlyph),
    IntProp("UpNumGlyphs", &TMMSpinButton::UpNumGlyphs, &TMMSpinButton::SetUpNumGlyphs).NoDefault(),
    BoolProp("Visible", &TMMSpinButton::Visible, &TMMSpinButton::SetVisible).Default(true),
    BoolProp("ButtonFace", &TMMSpinButton::ButtonFace, &TMMSpinButton::SetButtonFace).Default(false),
    BoolProp("MiddleButton", &TMMSpinButton::MiddleButton, &TMMSpinButton::SetMiddleButton).Default(false),
    IntProp("Increment", &TMMSpinButton::Increment, &TMMSpinButton::SetIncrement).Default(1),
    IntProp("MaxValue", &TMMSpinButton::MaxValue, &TMMSpinButton::SetMaxValue).Default(100),
    IntProp("MinValue", &TMMSpinButton::MinValue, &TMMSpinButton::SetMinValue).Default(0),
    IntProp("Value", &TMMSpinButton::Value, &TMMSpinButton::SetValue).Default(0))

}  // namespace controls
