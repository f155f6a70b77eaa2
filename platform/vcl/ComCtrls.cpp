/*
 * Wraps the platform's common controls (track bar, progress bar, date picker, status bar, tab and
 * page controls, header and list view) as components, with published properties declared in the
 * VCL_IMPLEMENT_CLASS lists. Each control keeps its state in fields. CreateParams picks the window
 * class and the style bits that only a new window can take, and CreateWnd pushes the fields into
 * the fresh window. Setters send a message only when a handle exists, or call RecreateWnd for
 * style bits. While a description loads, range setters skip clamping and Loaded settles the values
 * afterwards. Notifications come back as CN_ messages through Dispatch, and a page control and its
 * tab sheets keep matching links through InsertPage and RemovePage.
 */
#include "platform/vcl/ComCtrls.h"

#include <algorithm>

#include "platform/user/DateTimePick.h"
#include "platform/user/Geometry.h"
#include "platform/user/Header.h"
#include "platform/user/ListView.h"
#include "platform/user/Messages.h"
#include "platform/user/Progress.h"
#include "platform/user/StatusBar.h"
#include "platform/user/TabControl.h"
#include "platform/user/TrackBar.h"
#include "platform/vcl/TypInfo.h"

namespace vcl {

namespace {

// Identifiers under which Align and Anchors are filed by every control's property list below.
const std::vector<std::string> kComAlignIdents{"alNone", "alTop",   "alBottom",
                                               "alLeft", "alRight", "alClient"};
const std::vector<std::string> kComAnchorIdents{"akLeft", "akTop", "akRight", "akBottom"};

// The pointer refers into text, so it is good only while that string lives unchanged; every caller
// passes it straight into a single SendMessageA call.
plat::LPARAM TextParam(const std::string& text) { return reinterpret_cast<plat::LPARAM>(text.c_str()); }

// Anchors that only follow from Align are not filed.
template <class C>
TPropInfo AnchorsProp() {
  TPropInfo p = published::SetOfProp("Anchors", &C::Anchors, &C::SetAnchors, kComAnchorIdents)
                    .Default(TAnchors{akLeft, akTop});
  // Set after Default, this test decides filing: the value is compared with AnchorAlign, indexed
  // by the current Align, rather than with the fixed left-and-top default.
  p.stored = [](const TObject* o) {
    const auto* c = static_cast<const C*>(o);
    return c->Anchors() != AnchorAlign[c->Align()];
  };
  return p;
}

}  // namespace

// What every control of this unit publishes; Align is left to each class
// because the status bar's default differs.
#define VCL_COM_CONTROL_PROPS(C)                                                                       \
  AnchorsProp<C>(), BoolProp("Enabled", &C::Enabled, &C::SetEnabled).Default(true),                    \
      ObjProp("Font", &C::Font, &C::SetFont).Stored(&C::IsFontStored),                                 \
      BoolProp("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true),                         \
      BoolProp("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint).Default(true),             \
      RefProp("PopupMenu", &C::PopupMenu, &C::SetPopupMenu),                                           \
      BoolProp("ShowHint", &C::ShowHint, &C::SetShowHint).Default(false).Stored(&C::IsShowHintStored), \
      BoolProp("Visible", &C::Visible, &C::SetVisible).Default(true)

// Focus, keyboard and mouse events shared by the windowed controls; the status bar lists its own
// mouse events instead.
#define VCL_COM_WIN_EVENTS(C)                                                                                \
  EventProp("OnEnter", &C::OnEnter), EventProp("OnExit", &C::OnExit), EventProp("OnKeyDown", &C::OnKeyDown), \
      EventProp("OnKeyPress", &C::OnKeyPress), EventProp("OnKeyUp", &C::OnKeyUp),                            \
      EventProp("OnMouseDown", &C::OnMouseDown), EventProp("OnMouseMove", &C::OnMouseMove),                  \
      EventProp("OnMouseUp", &C::OnMouseUp)

// TabOrder goes through the Published accessors and defaults to -1. stop is each class's TabStop
// default: false for the progress bar and true for the others.
#define VCL_COM_TAB_PROPS(C, stop)                                                  \
  IntProp("TabOrder", &C::PublishedTabOrder, &C::SetPublishedTabOrder).Default(-1), \
      BoolProp("TabStop", &C::TabStop, &C::SetTabStop).Default(stop)

// Align's default is a parameter because the status bar and header start at alBottom and alTop,
// matching the SetAlign calls in their constructors.
#define VCL_COM_ALIGN(C, dflt) EnumProp("Align", &C::Align, &C::SetAlign, kComAlignIdents).Default(dflt)

VCL_IMPLEMENT_CLASS(TTrackBar, VCL_COM_ALIGN(TTrackBar, alNone), VCL_COM_CONTROL_PROPS(TTrackBar),
                    IntProp("Frequency", &TTrackBar::Frequency, &TTrackBar::SetFrequency).Default(1),
                    IntProp("LineSize", &TTrackBar::LineSize, &TTrackBar::SetLineSize).Default(1),
                    IntProp("Max", &TTrackBar::Max, &TTrackBar::SetMax).Default(10),
                    IntProp("Min", &TTrackBar::Min, &TTrackBar::SetMin).Default(0),
                    EnumProp("Orientation", &TTrackBar::Orientation, &TTrackBar::SetOrientation,
                             {"trHorizontal", "trVertical"})
                        .Default(trHorizontal),
                    IntProp("PageSize", &TTrackBar::PageSize, &TTrackBar::SetPageSize).Default(2),
                    IntProp("Position", &TTrackBar::Position, &TTrackBar::SetPosition).Default(0),
                    EnumProp("TickMarks", &TTrackBar::TickMarks, &TTrackBar::SetTickMarks,
                             {"tmBottomRight", "tmTopLeft", "tmBoth"})
                        .Default(tmBottomRight),
                    EnumProp("TickStyle", &TTrackBar::TickStyle, &TTrackBar::SetTickStyle,
                             {"tsNone", "tsAuto", "tsManual"})
                        .Default(tsAuto),
                    VCL_COM_TAB_PROPS(TTrackBar, true), EventProp("OnChange", &TTrackBar::OnChange),
                    VCL_COM_WIN_EVENTS(TTrackBar))

VCL_IMPLEMENT_CLASS(TProgressBar, VCL_COM_ALIGN(TProgressBar, alNone), VCL_COM_CONTROL_PROPS(TProgressBar),
                    IntProp("Max", &TProgressBar::Max, &TProgressBar::SetMax).Default(100),
                    IntProp("Min", &TProgressBar::Min, &TProgressBar::SetMin).Default(0),
                    EnumProp("Orientation", &TProgressBar::Orientation, &TProgressBar::SetOrientation,
                             {"pbHorizontal", "pbVertical"})
                        .Default(pbHorizontal),
                    IntProp("Position", &TProgressBar::Position, &TProgressBar::SetPosition).Default(0),
                    BoolProp("Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth).Default(false),
                    IntProp("Step", &TProgressBar::Step, &TProgressBar::SetStep).Default(10),
                    VCL_COM_TAB_PROPS(TProgressBar, false), VCL_COM_WIN_EVENTS(TProgressBar))

VCL_IMPLEMENT_CLASS(TDateTimePicker, VCL_COM_ALIGN(TDateTimePicker, alNone),
                    VCL_COM_CONTROL_PROPS(TDateTimePicker), VCL_COM_TAB_PROPS(TDateTimePicker, true),
                    EventProp("OnChange", &TDateTimePicker::OnChange), VCL_COM_WIN_EVENTS(TDateTimePicker))

VCL_IMPLEMENT_CLASS(TStatusPanel,
                    EnumProp("Alignment", &TStatusPanel::Alignment, &TStatusPanel::SetAlignment,
                             {"taLeftJustify", "taRightJustify", "taCenter"})
                        .Default(taLeftJustify),
                    EnumProp("Bevel", &TStatusPanel::Bevel, &TStatusPanel::SetBevel,
                             {"pbNone", "pbLowered", "pbRaised"})
                        .Default(pbLowered),
                    StrProp("Text", &TStatusPanel::Text, &TStatusPanel::SetText),
                    IntProp("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth).NoDefault())

VCL_IMPLEMENT_CLASS(TStatusPanels)

VCL_IMPLEMENT_CLASS(
    TStatusBar, VCL_COM_ALIGN(TStatusBar, alBottom), VCL_COM_CONTROL_PROPS(TStatusBar),
    ColorProp("Color", &TStatusBar::Color, &TStatusBar::SetColor)
        .Default(clBtnFace)
        .Stored(&TStatusBar::IsColorStored),
    ObjProp("Panels", &TStatusBar::Panels, &TStatusBar::SetPanels),
    BoolProp("ParentColor", &TStatusBar::ParentColor, &TStatusBar::SetParentColor).Default(false),
    BoolProp("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel).Default(false),
    StrProp("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText),
    BoolProp("SizeGrip", &TStatusBar::SizeGrip, &TStatusBar::SetSizeGrip).Default(true),
    EventProp("OnClick", &TStatusBar::OnClick), EventProp("OnDblClick", &TStatusBar::OnDblClick),
    EventProp("OnMouseDown", &TStatusBar::OnMouseDown), EventProp("OnMouseMove", &TStatusBar::OnMouseMove),
    EventProp("OnMouseUp", &TStatusBar::OnMouseUp))

VCL_IMPLEMENT_CLASS(TCustomTabControl)

#define VCL_TAB_CONTROL_PROPS(C)                                             \
  VCL_COM_ALIGN(C, alNone), VCL_COM_CONTROL_PROPS(C),                        \
      BoolProp("MultiLine", &C::MultiLine, &C::SetMultiLine).Default(false), \
      EnumProp("TabPosition", &C::TabPosition, &C::SetTabPosition, {"tpTop", "tpBottom"}).Default(tpTop)

VCL_IMPLEMENT_CLASS(TTabControl, VCL_TAB_CONTROL_PROPS(TTabControl),
                    ObjProp("Tabs", &TTabControl::Tabs, &TTabControl::SetTabs),
                    IntProp("TabIndex", &TTabControl::TabIndex, &TTabControl::SetTabIndex).Default(-1),
                    VCL_COM_TAB_PROPS(TTabControl, true), EventProp("OnChange", &TTabControl::OnChange),
                    EventProp("OnChanging", &TTabControl::OnChanging), VCL_COM_WIN_EVENTS(TTabControl))

VCL_IMPLEMENT_CLASS(TTabSheet, StrProp("Caption", &TTabSheet::Caption, &TTabSheet::SetCaption),
                    ObjProp("Font", &TTabSheet::Font, &TTabSheet::SetFont).Stored(&TTabSheet::IsFontStored),
                    BoolProp("ParentFont", &TTabSheet::ParentFont, &TTabSheet::SetParentFont).Default(true),
                    EventProp("OnEnter", &TTabSheet::OnEnter), EventProp("OnExit", &TTabSheet::OnExit))

VCL_IMPLEMENT_CLASS(TPageControl, VCL_TAB_CONTROL_PROPS(TPageControl),
                    RefProp("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage),
                    VCL_COM_TAB_PROPS(TPageControl, true), EventProp("OnChange", &TPageControl::OnChange),
                    EventProp("OnChanging", &TPageControl::OnChanging), VCL_COM_WIN_EVENTS(TPageControl))

// ---- TTrackBar ------------------------------------------------------------------

TTrackBar::TTrackBar(TComponent* owner) : TStdWinControl(owner) {
  // Removes mouse capture, click events and caption handling from the inherited style set; the bar
  // starts at 150 by 45 and in the tab order.
  SetControlStyle(ControlStyle() -
                  TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks, csSetCaption});
  SetBounds(0, 0, 150, 45);
  SetTabStop(true);
}

void TTrackBar::CreateParams(TCreateParams& params) {
  TStdWinControl::CreateParams(params);
  // The window class is the platform track bar. The style bits below are read only here, so the
  // setters that change them call RecreateWnd.
  CreateSubClass(params, plat::TRACKBAR_CLASSA);
  params.Style |= plat::WS_TABSTOP | (orientation_ == trVertical ? plat::TBS_VERT : plat::TBS_HORZ);
  // tsManual sets neither tick flag, leaving the ticks to the ones CreateWnd adds from ticks_.
  if (tick_style_ == tsNone)
    params.Style |= plat::TBS_NOTICKS;
  else if (tick_style_ == tsAuto)
    params.Style |= plat::TBS_AUTOTICKS;
  // tmBottomRight adds no bit and keeps the class's own tick placement.
  if (tick_marks_ == tmBoth)
    params.Style |= plat::TBS_BOTH;
  else if (tick_marks_ == tmTopLeft)
    params.Style |= plat::TBS_TOP;
}

void TTrackBar::CreateWnd() {
  TStdWinControl::CreateWnd();
  plat::HWND hwnd = Handle();
  // The range goes in before the position because the window keeps its position inside its current
  // range; TRUE on TBM_SETPOS asks for a redraw.
  plat::SendMessageA(hwnd, plat::TBM_SETRANGEMIN, 0, min_);
  plat::SendMessageA(hwnd, plat::TBM_SETRANGEMAX, 0, max_);
  plat::SendMessageA(hwnd, plat::TBM_SETLINESIZE, 0, line_size_);
  plat::SendMessageA(hwnd, plat::TBM_SETPAGESIZE, 0, page_size_);
  // The frequency travels in wParam, unlike the other values, which go in lParam.
  plat::SendMessageA(hwnd, plat::TBM_SETTICFREQ, static_cast<plat::WPARAM>(frequency_), 0);
  for (int tick : ticks_) plat::SendMessageA(hwnd, plat::TBM_SETTIC, 0, tick);
  plat::SendMessageA(hwnd, plat::TBM_SETPOS, plat::TRUE, position_);
}

void TTrackBar::ApplyRange() {
  if (!HandleAllocated()) return;
  plat::SendMessageA(Handle(), plat::TBM_SETRANGEMIN, 0, min_);
  // Only the second message asks for a redraw, so the bar repaints once for both ends.
  plat::SendMessageA(Handle(), plat::TBM_SETRANGEMAX, plat::TRUE, max_);
}

void TTrackBar::ApplyPosition(int value, bool notify) {
  // A description may give Position before Min and Max; Loaded clamps it.
  if (!Loading(this)) value = std::clamp(value, min_, max_);
  // Outside loading, a value beyond the range is pulled in: with Min 0 and Max 10, a value of 15
  // becomes 10. An equal value stops here, so neither the window nor OnChange hears of it.
  if (value == position_) return;
  position_ = value;
  if (HandleAllocated()) plat::SendMessageA(Handle(), plat::TBM_SETPOS, plat::TRUE, value);
  // Loading never fires OnChange, whatever notify says.
  if (notify && !Loading(this)) Changed();
}

void TTrackBar::SetMin(int value) {
  if (value == min_) return;
  min_ = value;
  // Raising Min above Max drags Max along with it. During loading the pair may stay inverted until
  // Loaded runs.
  if (!Loading(this) && max_ < min_) max_ = min_;
  ApplyRange();
  // Re-clamping may move the position: with Min 0, Max 10 and Position 3, SetMin(5) gives Position
  // 5 and fires OnChange.
  ApplyPosition(position_, true);
}

void TTrackBar::SetMax(int value) {
  if (value == max_) return;
  max_ = value;
  if (!Loading(this) && min_ > max_) min_ = max_;
  ApplyRange();
  ApplyPosition(position_, true);
}

void TTrackBar::SetPosition(int value) { ApplyPosition(value, true); }

void TTrackBar::Loaded() {
  TStdWinControl::Loaded();
  // Settles whatever order the description gave Min, Max and Position in. notify is false, so
  // loading reports no change.
  if (max_ < min_) max_ = min_;
  ApplyRange();
  ApplyPosition(position_, false);
}

void TTrackBar::SetFrequency(int value) {
  if (value == frequency_) return;
  frequency_ = value;
  if (HandleAllocated())
    plat::SendMessageA(Handle(), plat::TBM_SETTICFREQ, static_cast<plat::WPARAM>(value), 0);
}

void TTrackBar::SetLineSize(int value) {
  if (value == line_size_) return;
  line_size_ = value;
  if (HandleAllocated()) plat::SendMessageA(Handle(), plat::TBM_SETLINESIZE, 0, value);
}

void TTrackBar::SetPageSize(int value) {
  if (value == page_size_) return;
  page_size_ = value;
  if (HandleAllocated()) plat::SendMessageA(Handle(), plat::TBM_SETPAGESIZE, 0, value);
}

void TTrackBar::SetOrientation(TTrackBarOrientation value) {
  if (value == orientation_) return;
  orientation_ = value;
  // Turning the bar turns its bounds; a description gives the final bounds itself.
  if (!Loading(this)) SetBounds(Left(), Top(), Height(), Width());
  // TBS_VERT or TBS_HORZ is chosen only in CreateParams, so a new window is needed.
  RecreateWnd();
}

void TTrackBar::SetTickStyle(TTickStyle value) {
  if (value == tick_style_) return;
  tick_style_ = value;
  RecreateWnd();
}

void TTrackBar::SetTickMarks(TTickMark value) {
  if (value == tick_marks_) return;
  tick_marks_ = value;
  RecreateWnd();
}

void TTrackBar::Changed() {
  if (OnChange) OnChange(this);
}

void TTrackBar::Dispatch(TMessage& m) {
  if (m.Msg == CN_HSCROLL || m.Msg == CN_VSCROLL) {
    // The window has already moved its thumb. Reading its position back through SetPosition clamps
    // it and raises OnChange only when it differs from position_.
    SetPosition(static_cast<int>(plat::SendMessageA(Handle(), plat::TBM_GETPOS, 0, 0)));
    return;
  }
  TStdWinControl::Dispatch(m);
}

// ---- TProgressBar ---------------------------------------------------------------------

TProgressBar::TProgressBar(TComponent* owner) : TStdWinControl(owner) {
  SetControlStyle(ControlStyle() -
                  TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks, csSetCaption});
  SetBounds(0, 0, 150, 16);
}

void TProgressBar::CreateParams(TCreateParams& params) {
  TStdWinControl::CreateParams(params);
  CreateSubClass(params, plat::PROGRESS_CLASSA);
  // Smooth and vertical are creation-time styles, which is why their setters call RecreateWnd.
  if (smooth_) params.Style |= plat::PBS_SMOOTH;
  if (orientation_ == pbVertical) params.Style |= plat::PBS_VERTICAL;
}

void TProgressBar::CreateWnd() {
  TStdWinControl::CreateWnd();
  Apply();
}

void TProgressBar::Apply() {
  if (!HandleAllocated()) return;
  plat::HWND hwnd = Handle();
  // Range, step and position are pushed together, range first so that the position lies within it.
  // PBM_SETRANGE32 takes the minimum in wParam and the maximum in lParam.
  plat::SendMessageA(hwnd, plat::PBM_SETRANGE32, static_cast<plat::WPARAM>(min_), max_);
  plat::SendMessageA(hwnd, plat::PBM_SETSTEP, static_cast<plat::WPARAM>(step_), 0);
  plat::SendMessageA(hwnd, plat::PBM_SETPOS, static_cast<plat::WPARAM>(position_), 0);
}

void TProgressBar::SetMin(int value) {
  if (value == min_) return;
  min_ = value;
  // Only outside loading does Min drag Max and clamp the position. The fields hold the result
  // before Apply sends it.
  if (!Loading(this)) {
    max_ = std::max(max_, min_);
    position_ = std::clamp(position_, min_, max_);
  }
  Apply();
}

void TProgressBar::SetMax(int value) {
  if (value == max_) return;
  max_ = value;
  if (!Loading(this)) {
    min_ = std::min(min_, max_);
    position_ = std::clamp(position_, min_, max_);
  }
  Apply();
}

void TProgressBar::SetPosition(int value) {
  // The progress bar has no change event, so a new position is only stored and sent to the window.
  if (!Loading(this)) value = std::clamp(value, min_, max_);
  if (value == position_) return;
  position_ = value;
  if (HandleAllocated()) plat::SendMessageA(Handle(), plat::PBM_SETPOS, static_cast<plat::WPARAM>(value), 0);
}

void TProgressBar::SetStep(int value) {
  if (value == step_) return;
  step_ = value;
  if (HandleAllocated()) plat::SendMessageA(Handle(), plat::PBM_SETSTEP, static_cast<plat::WPARAM>(value), 0);
}

void TProgressBar::Loaded() {
  TStdWinControl::Loaded();
  // Mends an inverted range or an out-of-range position left by loading, then sends all three
  // values to any window.
  max_ = std::max(max_, min_);
  position_ = std::clamp(position_, min_, max_);
  Apply();
}

void TProgressBar::SetSmooth(bool value) {
  if (value == smooth_) return;
  smooth_ = value;
  RecreateWnd();
}

void TProgressBar::SetOrientation(TProgressBarOrientation value) {
  if (value == orientation_) return;
  orientation_ = value;
  if (!Loading(this)) SetBounds(Left(), Top(), Height(), Width());
  RecreateWnd();
}

void TProgressBar::StepIt() {
  // The window class's rule, kept here so the value is right without a window.
  const int span = std::max(1, max_ - min_);
  int next = position_ + step_;
  // The position wraps. With Min 0, Max 100, Step 10 and Position 95, next is 105 and becomes 0 +
  // 5 % 100 = 5.
  if (next > max_) next = min_ + (next - max_) % span;
  // A negative step wraps from the other end: Position 3 with Step -10 gives -7, which becomes 100
  // - 7 % 100 = 93. span is at least one, so the modulo never divides by zero when Min equals Max.
  if (next < min_) next = max_ - (min_ - next) % span;
  SetPosition(next);
}

// ---- TDateTimePicker ---------------------------------------------------------------------

namespace {

// Only the date is converted, as year, month and day from DecodeDate.
plat::SYSTEMTIME ToSystemTime(TDateTime value) {
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  plat::SYSTEMTIME t;
  t.wYear = static_cast<plat::WORD>(year);
  t.wMonth = static_cast<plat::WORD>(month);
  t.wDay = static_cast<plat::WORD>(day);
  return t;
}

}  // namespace

TDateTimePicker::TDateTimePicker(TComponent* owner) : TStdWinControl(owner) {
  SetControlStyle(ControlStyle() -
                  TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks, csSetCaption});
  SetBounds(0, 0, 186, 21);
  SetTabStop(true);
  date_ = vcl::Date();
}

void TDateTimePicker::CreateParams(TCreateParams& params) {
  TStdWinControl::CreateParams(params);
  CreateSubClass(params, plat::DATETIMEPICK_CLASSA);
  params.Style |= plat::WS_TABSTOP;
  params.ExStyle |= plat::WS_EX_CLIENTEDGE;
}

void TDateTimePicker::CreateWnd() {
  TStdWinControl::CreateWnd();
  Apply();
}

void TDateTimePicker::Apply() {
  if (!HandleAllocated()) return;
  const plat::SYSTEMTIME t = ToSystemTime(date_);
  // GDT_VALID marks the time as set rather than cleared; the SYSTEMTIME only has to live for the
  // call.
  plat::SendMessageA(Handle(), plat::DTM_SETSYSTEMTIME, plat::GDT_VALID, reinterpret_cast<plat::LPARAM>(&t));
}

void TDateTimePicker::SetDate(TDateTime value) {
  const plat::SYSTEMTIME t = ToSystemTime(value);
  // Years outside 1601 to 9999 are ignored and date_ keeps its old value. Otherwise date_ is
  // rebuilt from year, month and day alone, so only the date part is kept.
  if (t.wYear < 1601 || t.wYear > 9999) return;
  date_ = EncodeDate(t.wYear, t.wMonth, t.wDay);
  Apply();
}

bool TDateTimePicker::DroppedDown() {
  // DTM_GETMONTHCAL returns a nonzero handle only while the drop-down calendar is shown. Without a
  // window, the picker never counts as dropped down.
  return HandleAllocated() && plat::SendMessageA(Handle(), plat::DTM_GETMONTHCAL, 0, 0) != 0;
}

void TDateTimePicker::Dispatch(TMessage& m) {
  if (m.Msg == CN_NOTIFY && m.LParam &&
      reinterpret_cast<const plat::NMHDR*>(m.LParam)->code == plat::DTN_DATETIMECHANGE) {
    const plat::SYSTEMTIME& t = reinterpret_cast<const plat::NMDATETIMECHANGE*>(m.LParam)->st;
    // The window's new date is stored directly rather than through SetDate, so it is not sent back
    // to the window that reported it.
    date_ = EncodeDate(t.wYear, t.wMonth, t.wDay);
    if (OnChange) OnChange(this);
    return;
  }
  TStdWinControl::Dispatch(m);
}

// ---- TStatusBar -------------------------------------------------------------------------

void TStatusPanel::SetText(const std::string& value) {
  if (value == text_) return;
  text_ = value;
  // Changed goes through the collection to TStatusPanels::Update, which redraws every panel of the
  // bar.
  Changed();
}

void TStatusPanel::SetWidth(int value) {
  if (value == width_) return;
  // A negative width is stored as 0; the comparison above uses the unclamped value.
  width_ = std::max(value, 0);
  Changed();
}

void TStatusPanel::SetAlignment(TAlignment value) {
  if (value == alignment_) return;
  alignment_ = value;
  Changed();
}

void TStatusPanel::SetBevel(TStatusPanelBevel value) {
  if (value == bevel_) return;
  bevel_ = value;
  Changed();
}

void TStatusPanel::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TStatusPanel*>(source)) {
    // The fields are copied directly, so the four values report one Changed instead of one each.
    text_ = other->text_;
    width_ = other->width_;
    alignment_ = other->alignment_;
    bevel_ = other->bevel_;
    Changed();
    return;
  }
  TCollectionItem::Assign(source);
}

TStatusPanels::TStatusPanels(TStatusBar* status_bar)
    : TCollection(TStatusPanel::StaticClass()), status_bar_(status_bar) {}

void TStatusPanels::Update(TCollectionItem* item) {
  // The base call raises OnUpdate, and then the bar is redrawn if this collection was built with
  // one.
  TCollection::Update(item);
  if (status_bar_) status_bar_->UpdatePanels();
}

TStatusBar::TStatusBar(TComponent* owner)
    : TStdWinControl(owner), panels_(std::make_unique<TStatusPanels>(this)) {
  // Only caption handling is removed; the bar keeps the click and mouse styles its published click
  // events use.
  SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
  // The colour, ParentColor and alBottom values match the published defaults.
  SetColor(clBtnFace);
  SetParentColor(false);
  SetBounds(0, 0, 200, 19);
  SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::CreateParams(TCreateParams& params) {
  TStdWinControl::CreateParams(params);
  CreateSubClass(params, plat::STATUSCLASSNAMEA);
  // The object's Align places the bar, not the class.
  params.Style |= plat::CCS_NOPARENTALIGN | plat::CCS_NORESIZE;
  // SBARS_SIZEGRIP is read only at creation, so SetSizeGrip recreates the window.
  if (size_grip_) params.Style |= plat::SBARS_SIZEGRIP;
}

void TStatusBar::CreateWnd() {
  TStdWinControl::CreateWnd();
  UpdatePanels();
}

void TStatusBar::Resize() {
  TStdWinControl::Resize();
  // The last panel reaches the right edge, wherever that now is.
  UpdatePanels();
}

void TStatusBar::UpdatePanels() {
  // Called from CreateWnd, from Resize and on panel changes. With no window it does nothing, and
  // CreateWnd later draws everything.
  if (!HandleAllocated()) return;
  plat::HWND hwnd = Handle();
  const int count = panels_->Count();
  std::vector<int> edges;
  int edge = 0;
  for (int i = 0; i < count; ++i) {
    // edges holds each panel's right edge as a running total, and the last entry is -1 so that
    // panel runs to the bar's right edge: widths 50, 80 and 30 give 50, 130, -1.
    edge += panels_->Items(i)->Width();
    edges.push_back(i == count - 1 ? -1 : edge);
  }
  // With no panels, one part spanning the whole bar is still set rather than none.
  if (edges.empty()) edges.push_back(-1);
  plat::SendMessageA(hwnd, plat::SB_SETPARTS, edges.size(), reinterpret_cast<plat::LPARAM>(edges.data()));
  for (int i = 0; i < count; ++i) {
    const TStatusPanel* panel = panels_->Items(i);
    // The class centres the text after one tab and right-aligns it after two.
    std::string text = panel->Text();
    if (panel->Alignment() == taCenter) text = "\t" + text;
    if (panel->Alignment() == taRightJustify) text = "\t\t" + text;
    // pbLowered sends 0, the class's default border. The kind bits share wParam with the panel
    // index.
    plat::UINT kind = panel->Bevel() == pbNone     ? plat::SBT_NOBORDERS
                      : panel->Bevel() == pbRaised ? plat::SBT_POPOUT
                                                   : 0;
    plat::SendMessageA(hwnd, plat::SB_SETTEXTA, static_cast<plat::WPARAM>(i) | kind, TextParam(text));
  }
  // Simple text and simple mode are sent after the parts on every call, so a recreated window gets
  // them back too.
  plat::SendMessageA(hwnd, plat::SB_SETTEXTA, plat::SB_SIMPLEID, TextParam(simple_text_));
  plat::SendMessageA(hwnd, plat::SB_SIMPLE, simple_panel_ ? plat::TRUE : plat::FALSE, 0);
}

void TStatusBar::SetSimplePanel(bool value) {
  if (value == simple_panel_) return;
  simple_panel_ = value;
  // SB_SIMPLE switches the bar between its single text and its panels.
  if (HandleAllocated()) plat::SendMessageA(Handle(), plat::SB_SIMPLE, value ? plat::TRUE : plat::FALSE, 0);
}

void TStatusBar::SetSimpleText(const std::string& value) {
  if (value == simple_text_) return;
  simple_text_ = value;
  if (HandleAllocated()) plat::SendMessageA(Handle(), plat::SB_SETTEXTA, plat::SB_SIMPLEID, TextParam(value));
}

void TStatusBar::SetSizeGrip(bool value) {
  if (value == size_grip_) return;
  size_grip_ = value;
  RecreateWnd();
}

// ---- TCustomTabControl ---------------------------------------------------------------------

TCustomTabControl::TCustomTabControl(TComponent* owner) : TStdWinControl(owner) {
  // The inherited style set is replaced by exactly these two flags, so the tab control accepts
  // child controls.
  SetControlStyle(TControlStyle{csAcceptsControls, csDoubleClicks});
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
}

void TCustomTabControl::CreateParams(TCreateParams& params) {
  TStdWinControl::CreateParams(params);
  CreateSubClass(params, plat::WC_TABCONTROLA);
  // WS_CLIPCHILDREN keeps the window from painting over its child controls.
  params.Style |= plat::WS_TABSTOP | plat::WS_CLIPCHILDREN;
  if (multi_line_) params.Style |= plat::TCS_MULTILINE;
  if (tab_position_ == tpBottom) params.Style |= plat::TCS_BOTTOM;
}

void TCustomTabControl::CreateWnd() {
  TStdWinControl::CreateWnd();
  // Once the window exists, DisplayRect comes from it, so the children are laid out again.
  Realign();
}

void TCustomTabControl::SetMultiLine(bool value) {
  if (value == multi_line_) return;
  multi_line_ = value;
  RecreateWnd();
}

void TCustomTabControl::SetTabPosition(TTabPosition value) {
  if (value == tab_position_) return;
  tab_position_ = value;
  RecreateWnd();
}

TRect TCustomTabControl::DisplayRect() {
  TRect r = ClientRect();
  if (HandleAllocated()) {
    // FALSE asks the window to shrink the client rectangle, in place, to the display area inside
    // the frame and tabs.
    plat::SendMessageA(Handle(), plat::TCM_ADJUSTRECT, plat::FALSE, reinterpret_cast<plat::LPARAM>(&r));
    return r;
  }
  // Until the window measures its tabs: a frame and one row of tabs.
  constexpr int kFrame = 4, kTabRow = 20;
  // For example, a 200 by 100 client gives 4,4,196,96, and with tabs on top the display area
  // starts at top 24. The max and min calls stop the rectangle from inverting when the client is
  // smaller than the frame and tab row.
  r = Rect(r.left + kFrame, r.top + kFrame, std::max(r.left + kFrame, r.right - kFrame),
           std::max(r.top + kFrame, r.bottom - kFrame));
  if (tab_position_ == tpTop)
    r.top = std::min(r.top + kTabRow, r.bottom);
  else
    r.bottom = std::max(r.bottom - kTabRow, r.top);
  return r;
}

void TCustomTabControl::AlignControls(TControl* control, TRect& rect) {
  // Children are aligned within the tab display area rather than the whole client area; the
  // incoming rect is discarded.
  rect = DisplayRect();
  TStdWinControl::AlignControls(control, rect);
}

bool TCustomTabControl::CanChange() {
  bool allow = true;
  // A handler can clear allow to veto the change.
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TCustomTabControl::Change() {
  if (OnChange) OnChange(this);
}

void TCustomTabControl::Dispatch(TMessage& m) {
  if (m.Msg == CN_NOTIFY && m.LParam) {
    switch (reinterpret_cast<const plat::NMHDR*>(m.LParam)->code) {
      case plat::TCN_SELCHANGING:
        // A nonzero result stops the selection from changing, so OnChanging's veto reaches the
        // window.
        m.Result = CanChange() ? 0 : 1;
        return;
      case plat::TCN_SELCHANGE:
        // TabChosen differs by class: the tab control records its index, and the page control
        // shows the matching page.
        TabChosen();
        return;
      default:
        break;
    }
  }
  TStdWinControl::Dispatch(m);
}

void TCustomTabControl::FillTabs(const std::vector<std::string>& texts, int selected) {
  if (!HandleAllocated()) return;
  plat::HWND hwnd = Handle();
  // All tabs are rebuilt from texts, in order, on every call, so tab i always matches texts[i].
  plat::SendMessageA(hwnd, plat::TCM_DELETEALLITEMS, 0, 0);
  for (size_t i = 0; i < texts.size(); ++i) {
    // Copied because pszText takes a writable buffer; the copy lives until its insert message
    // returns.
    std::string text = texts[i];
    plat::TCITEMA item;
    item.mask = plat::TCIF_TEXT;
    item.pszText = text.data();
    plat::SendMessageA(hwnd, plat::TCM_INSERTITEMA, i, reinterpret_cast<plat::LPARAM>(&item));
  }
  SelectTab(selected);
  // The tab rows may have changed the display area.
  Realign();
}

void TCustomTabControl::SelectTab(int index) {
  // The index goes through intptr_t so that -1 sign-extends into wParam.
  if (HandleAllocated())
    plat::SendMessageA(Handle(), plat::TCM_SETCURSEL, static_cast<plat::WPARAM>(static_cast<intptr_t>(index)),
                       0);
}

int TCustomTabControl::SelectedTab() {
  // Returns -1 without a window, the same value the window reports when no tab is selected.
  return HandleAllocated() ? static_cast<int>(plat::SendMessageA(Handle(), plat::TCM_GETCURSEL, 0, 0)) : -1;
}

// ---- TTabControl -------------------------------------------------------------------------------

TTabControl::TTabControl(TComponent* owner)
    : TCustomTabControl(owner), tabs_(std::make_unique<TStringList>()) {
  // Every edit of the tab strings rebuilds the tabs through TabsChanged.
  tabs_->OnChange = [this](TObject*) { TabsChanged(); };
}

// tabs_ is a member that is destroyed only after this body runs. Clearing the handler keeps
// anything the list reports at that point from calling back into this control.
TTabControl::~TTabControl() { tabs_->OnChange = nullptr; }

std::vector<std::string> TTabControl::TabTexts() const {
  std::vector<std::string> texts;
  for (int i = 0; i < tabs_->Count(); ++i) texts.push_back(tabs_->Strings(i));
  return texts;
}

void TTabControl::TabsChanged() {
  // The index stays on its tab while it exists.
  if (!Loading(this) && tab_index_ >= tabs_->Count()) tab_index_ = -1;
  FillTabs(TabTexts(), tab_index_);
}

void TTabControl::SetTabIndex(int value) {
  // Tabs may come after the index in a description; Loaded checks the range.
  if (value < -1 || (!Loading(this) && value >= tabs_->Count())) value = -1;
  if (value == tab_index_) return;
  tab_index_ = value;
  SelectTab(value);
}

void TTabControl::Loaded() {
  TCustomTabControl::Loaded();
  // Loading left the index unchecked. Now that the tabs are in, an out-of-range index becomes -1
  // and the window is told.
  if (tab_index_ >= tabs_->Count()) tab_index_ = -1;
  SelectTab(tab_index_);
}

void TTabControl::CreateWnd() {
  TCustomTabControl::CreateWnd();
  // A new window has no tabs, so they are rebuilt from tabs_ with the current index.
  FillTabs(TabTexts(), tab_index_);
}

void TTabControl::TabChosen() {
  // Reached only after TCN_SELCHANGING has let the change through, so OnChanging is not asked
  // again.
  tab_index_ = SelectedTab();
  Change();
}

// ---- TTabSheet -------------------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  // Replaces the inherited style set. alClient fills the page control's display area, which
  // AlignControls also gives every page.
  SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks});
  SetAlign(alClient);
  // Hidden until its page control makes it the active page.
  SetVisible(false);
}

TTabSheet::~TTabSheet() {
  // Keeps the page control's list free of a destroyed sheet.
  if (page_control_) page_control_->RemovePage(this);
}

// Joining a page control is just reparenting; SetParent keeps the page list in step.
void TTabSheet::SetPageControl(TPageControl* value) { SetParent(value); }

void TTabSheet::SetParent(TWinControl* value) {
  auto* control = dynamic_cast<TPageControl*>(value);
  // The page leaves its old page control before reparenting. Setting the same control again
  // neither removes nor re-inserts the page.
  if (page_control_ && page_control_ != control) page_control_->RemovePage(this);
  TWinControl::SetParent(value);
  // InsertPage appends the page and sets page_control_, so its tab goes last.
  if (control && page_control_ != control) control->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!page_control_) return -1;
  const auto& pages = page_control_->pages_;
  // The position in the page control's list, which is also the page's tab index.
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int value) {
  // Does nothing without a page control, or when the page already sits at that index.
  if (page_control_ && value != PageIndex()) page_control_->MovePage(this, value);
}

void TTabSheet::CMTextChanged(TMessage& m) {
  TWinControl::CMTextChanged(m);
  // A caption change rewrites the text of every tab.
  if (page_control_) page_control_->UpdateTabs();
}

// ---- TPageControl --------------------------------------------------------------------------------------

TPageControl::TPageControl(TComponent* owner) : TCustomTabControl(owner) {}

TPageControl::~TPageControl() {
  // The pages go with their parent's destructor; they no longer report to us.
  for (TTabSheet* page : pages_) page->page_control_ = nullptr;
  pages_.clear();
  active_page_ = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
  if (index < 0 || index >= PageCount())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return pages_[static_cast<size_t>(index)];
}

int TPageControl::ActivePageIndex() const { return active_page_ ? active_page_->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int value) {
  // Out-of-range indexes, -1 included, clear the active page.
  SetActivePage(value >= 0 && value < PageCount() ? pages_[static_cast<size_t>(value)] : nullptr);
}

void TPageControl::SetActivePage(TTabSheet* value) {
  // A page of another control cannot be made active here.
  if (value && value->page_control_ != this) return;
  if (value == active_page_) return;
  ShowPage(value);
}

void TPageControl::ShowPage(TTabSheet* page) {
  TTabSheet* old = active_page_;
  active_page_ = page;
  if (page) {
    // The new page is raised and shown before the old one is hidden; the tab selection then
    // follows active_page_.
    page->BringToFront();
    page->SetVisible(true);
  }
  if (old && old != page) old->SetVisible(false);
  SelectTab(ActivePageIndex());
}

void TPageControl::SelectNextPage(bool go_forward) {
  if (pages_.empty()) return;
  const int count = PageCount();
  int index = ActivePageIndex();
  // Wraps both ways. With three pages, forward from 2 gives 0, and backward from 0 gives (0 + 2) %
  // 3 = 2. With no active page, it starts at the first or the last page.
  index = index < 0 ? (go_forward ? 0 : count - 1) : (index + (go_forward ? 1 : count - 1)) % count;
  TTabSheet* next = pages_[static_cast<size_t>(index)];
  // Nothing changes or is reported when OnChanging refuses, or when a single page leads back to
  // itself.
  if (next == active_page_ || !CanChange()) return;
  ShowPage(next);
  Change();
}

void TPageControl::TabChosen() {
  const int index = SelectedTab();
  // A selection beyond the pages, or -1, leaves no page active.
  ShowPage(index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr);
  Change();
}

void TPageControl::InsertPage(TTabSheet* page) {
  pages_.push_back(page);
  page->page_control_ = this;
  // FreeNotification makes a destroyed page reach Notification, which removes it.
  page->FreeNotification(this);
  UpdateTabs();
  // The first page shows until another is chosen.
  if (!active_page_ && !Loading(this)) ShowPage(page);
}

void TPageControl::RemovePage(TTabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  const auto index = it - pages_.begin();
  pages_.erase(it);
  page->page_control_ = nullptr;
  if (page == active_page_) {
    // Its neighbour takes its place, as when the user closes a page.
    active_page_ = nullptr;
    if (!pages_.empty()) {
      // Shows the page that moved into the removed index, or the new last page when the removed
      // one was last: removing index 2 of 3 shows index 1.
      const auto next = std::min<std::ptrdiff_t>(index, static_cast<std::ptrdiff_t>(pages_.size()) - 1);
      ShowPage(pages_[static_cast<size_t>(next)]);
    }
  }
  UpdateTabs();
}

void TPageControl::MovePage(TTabSheet* page, int index) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  pages_.erase(it);
  // Clamped after the erase, so any index past the end puts the page last.
  index = std::clamp(index, 0, PageCount());
  pages_.insert(pages_.begin() + index, page);
  UpdateTabs();
}

void TPageControl::UpdateTabs() {
  std::vector<std::string> texts;
  texts.reserve(pages_.size());
  for (TTabSheet* page : pages_) texts.push_back(page->Caption());
  // Captions in page order, with the active page's index selected, or -1 when there is none.
  FillTabs(texts, ActivePageIndex());
}

void TPageControl::CreateWnd() {
  TCustomTabControl::CreateWnd();
  UpdateTabs();
}

void TPageControl::AlignControls(TControl* control, TRect& rect) {
  TCustomTabControl::AlignControls(control, rect);
  // Hidden pages take the display area too, ready to be shown.
  for (TTabSheet* page : pages_)
    page->SetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void TPageControl::Loaded() {
  TCustomTabControl::Loaded();
  // After loading, the first page is shown if none was made active, because InsertPage shows no
  // page while loading.
  if (!active_page_ && !pages_.empty()) ShowPage(pages_.front());
}

void TPageControl::Notification(TComponent* component, TOperation operation) {
  TCustomTabControl::Notification(component, operation);
  if (operation == opRemove) {
    // Only pages still linked to this control are removed, and RemovePage ignores a page it no
    // longer holds.
    if (auto* page = dynamic_cast<TTabSheet*>(component); page && page->page_control_ == this)
      RemovePage(page);
  }
}

// Pages are filed in page order, so when they are parented again in that order, InsertPage's
// appending rebuilds the same order. Only children owned by root are passed.
void TPageControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  // Pages in page order (the active one is on top of the z-order), then any other child.
  for (TTabSheet* page : pages_)
    if (page->Owner() == root) proc(page);
  // Other children follow. This control's own pages are skipped so that none is passed twice.
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    auto* page = dynamic_cast<TTabSheet*>(c);
    if (c->Owner() == root && !(page && page->page_control_ == this)) proc(c);
  }
}

// ---- THeaderControl ----------------------------------------------------------------

VCL_IMPLEMENT_CLASS(THeaderControl, VCL_COM_ALIGN(THeaderControl, alTop),
                    VCL_COM_CONTROL_PROPS(THeaderControl), VCL_COM_WIN_EVENTS(THeaderControl))

THeaderControl::THeaderControl(TComponent* owner) : TStdWinControl(owner) {
  // Keeps click events but drops mouse capture and caption handling; the header starts at 200 by
  // 17 and at the top.
  SetControlStyle(ControlStyle() - TControlStyle{csCaptureMouse, csSetCaption});
  SetBounds(0, 0, 200, 17);
  SetAlign(alTop);
}

void THeaderControl::CreateParams(TCreateParams& params) {
  TStdWinControl::CreateParams(params);
  CreateSubClass(params, plat::WC_HEADERA);
  // HDS_BUTTONS makes the sections behave as buttons.
  params.Style |= plat::HDS_BUTTONS;
}

void THeaderControl::CreateWnd() {
  TStdWinControl::CreateWnd();
  // Sections live in sections_ and are inserted again, in order, into every new window.
  for (int i = 0; i < SectionCount(); ++i) InsertSection(i);
}

int THeaderControl::AddSection(const std::string& text, int width) {
  // A negative width is stored as 0. The section goes into the window at once only if a window
  // exists; otherwise CreateWnd adds it.
  sections_.push_back(TSection{text, std::max(width, 0)});
  const int index = SectionCount() - 1;
  if (HandleAllocated()) InsertSection(index);
  return index;
}

void THeaderControl::InsertSection(int index) {
  // Needs a window and an existing index. item points into the stored text, which outlives the
  // message.
  TSection& section = sections_[static_cast<size_t>(index)];
  plat::HDITEMA item;
  item.mask = plat::HDI_TEXT | plat::HDI_WIDTH | plat::HDI_FORMAT;
  item.cxy = section.width;
  item.pszText = section.text.data();
  item.fmt = plat::HDF_LEFT | plat::HDF_STRING;
  plat::SendMessageA(Handle(), plat::HDM_INSERTITEMA, static_cast<plat::WPARAM>(index),
                     reinterpret_cast<plat::LPARAM>(&item));
}

// ---- TListView ----------------------------------------------------------------------

VCL_IMPLEMENT_CLASS(TListView, VCL_COM_ALIGN(TListView, alNone), VCL_COM_CONTROL_PROPS(TListView),
                    EnumProp("BorderStyle", &TListView::BorderStyle, &TListView::SetBorderStyle,
                             {"bsNone", "bsSingle"})
                        .Default(bsSingle),
                    VCL_COM_TAB_PROPS(TListView, true), VCL_COM_WIN_EVENTS(TListView))

TListView::TListView(TComponent* owner) : TStdWinControl(owner) {
  SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
  SetBounds(0, 0, 250, 150);
  SetTabStop(true);
}

void TListView::CreateParams(TCreateParams& params) {
  TStdWinControl::CreateParams(params);
  CreateSubClass(params, plat::WC_LISTVIEWA);
  // Report view, with the selection kept visible when the control lacks focus.
  params.Style |= plat::LVS_REPORT | plat::LVS_SHOWSELALWAYS | plat::WS_TABSTOP;
  // bsSingle adds the sunken client edge. The style is fixed at creation, so SetBorderStyle
  // recreates the window.
  if (border_style_ == bsSingle) params.ExStyle |= plat::WS_EX_CLIENTEDGE;
}

void TListView::CreateWnd() {
  TStdWinControl::CreateWnd();
  // Columns go in before items, each in stored order, so a recreated window gets all of them back.
  for (int i = 0; i < ColumnCount(); ++i) InsertColumn(i);
  for (int i = 0; i < ItemCount(); ++i) InsertItem(i);
}

void TListView::SetBorderStyle(TBorderStyle value) {
  if (value == border_style_) return;
  border_style_ = value;
  RecreateWnd();
}

int TListView::AddColumn(const std::string& caption, int width) {
  columns_.push_back(TColumn{caption, std::max(width, 0)});
  const int index = ColumnCount() - 1;
  if (HandleAllocated()) InsertColumn(index);
  return index;
}

int TListView::AddItem(const std::string& caption) {
  items_.push_back(caption);
  const int index = ItemCount() - 1;
  if (HandleAllocated()) InsertItem(index);
  return index;
}

void TListView::InsertColumn(int index) {
  TColumn& column = columns_[static_cast<size_t>(index)];
  plat::LVCOLUMNA c;
  c.mask = plat::LVCF_TEXT | plat::LVCF_WIDTH | plat::LVCF_SUBITEM;
  c.cx = column.width;
  c.pszText = column.caption.data();
  // iSubItem ties the column to its own index.
  c.iSubItem = index;
  plat::SendMessageA(Handle(), plat::LVM_INSERTCOLUMNA, static_cast<plat::WPARAM>(index),
                     reinterpret_cast<plat::LPARAM>(&c));
}

void TListView::InsertItem(int index) {
  plat::LVITEMA item;
  item.mask = plat::LVIF_TEXT;
  // The position goes in iItem; wParam is passed as 0.
  item.iItem = index;
  item.pszText = items_[static_cast<size_t>(index)].data();
  plat::SendMessageA(Handle(), plat::LVM_INSERTITEMA, 0, reinterpret_cast<plat::LPARAM>(&item));
}

void RegisterComCtrlClasses() {
  // Registers the listed classes, by their StaticClass, in a single RegisterClasses call.
  RegisterClasses({TTrackBar::StaticClass(), TProgressBar::StaticClass(), TStatusBar::StaticClass(),
                   TTabControl::StaticClass(), TPageControl::StaticClass(), TTabSheet::StaticClass(),
                   THeaderControl::StaticClass(), TListView::StaticClass()});
}

}  // namespace vcl
