// Every published control class against the list of what it publishes:
// names, kinds and stored defaults, both ways. A form names these
// properties; one the class does not publish makes the whole form fail to
// load ("Property X does not exist").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlTestSupport.h"
#include "controls/ControlUnits.h"
#include "engine/MMObj.h"
#include "resources/ProgramResources.h"
#include "support/PublishedTable.h"

namespace controls {
namespace {

using namespace published_table;

// Groups that several controls here publish alike.
const Lines kFocusKeys = {"OnEnter event", "OnExit event", "OnKeyDown event", "OnKeyPress event",
                          "OnKeyUp event"};
// The LED colour trio shared by TMMLEDMode, TMMLEDDigit, TMMLEDPanel, TMMLEDLABEL and TMMLEDSpin;
// TMMLED does not add it and lists only LEDColor itself, with its own Color default of clGreen.
const Lines kLedColours = {"DrawInactive bool = True", "InactiveColor color = clGreen",
                           "LEDColor color = clLime"};
// Added only to TMMLEDPanel and TMMLEDSpin; TMMLEDDigit publishes DigitSize and ZeroBlank with the
// same defaults but neither LEDSpace nor NumDigits, so it lists those two lines itself instead of
// adding this group.
const Lines kDigits = {"DigitSize enum = ls13x21", "LEDSpace int = 1", "NumDigits int = 2",
                       "ZeroBlank bool = False"};
// Used by TMMLEDPanel, TMMSpinButton and TMMLEDSpin only, where the range really is 0 to 100;
// TMMNumberEdit (MaxValue 1000), TMMSlider (10), TMMLEDDigit (9) and TMMGauge (100, but with
// Progress in place of Value) each spell out their own range.
const Lines kValueTo100 = {"MinValue int = 0", "MaxValue int = 100", "Value int = 0"};
// Shared by TMMSpinButton and TMMLEDSpin, so neither lists TabStop, TabOrder or OnChange again.
// Its Bevel line is the spin buttons' own; TMMLEDSpin publishes a second frame as SpinBevel. The
// same name can carry another kind in another class: TMMSpeedButton lists Bevel as an enum, not an
// object.
const Lines kSpin = {"Bevel object",        "ButtonFace bool = False", "MiddleButton bool = False",
                     "DownGlyph object",    "DownNumGlyphs int = 3",   "UpGlyph object",
                     "UpNumGlyphs int = 3", "Increment int = 1",       "TabStop bool = True",
                     "TabOrder int = -1",   "OnChange event",          "OnDownClick event",
                     "OnUpClick event"};

// Built once, as a function-local static, and handed out by const reference, so both tests read
// the same vector. Each entry gives a class name and its lines, each written "Name kind =
// default"; a few lines, such as "Width int", give no default. TMMBevel's entry alone adds a third
// element, a pointer to engine::TMMBevel::StaticClass.
const std::vector<ClassList>& ControlClasses() {
  // Each class's list is a sum of the shared groups it publishes plus its own lines. For example,
  // TMMLEDSpin's own part is kLedColours (3) + kDigits (4) + kSpin (13) + kValueTo100 (3) + its
  // five lines, giving 28 lines on top of kComponent, kPlaced, kShowing and kMouseEvents.
  // TMMWndProcComponent adds an empty Lines, so it publishes exactly kComponent. TMMColorButton
  // takes only kComponent and kPlaced and lists Enabled and Visible itself.
  static const std::vector<ClassList> classes = {
      // Every control's frame, filed as its Bevel.
      {"TMMBevel",
       Lines{"BevelInner enum = bvNone", "BevelOuter enum = bvLowered", "BevelInnerWidth int = 1",
             "BevelOuterWidth int = 1", "BorderStyle enum = bsNone", "BorderWidth int = 0",
             "BorderSpace int = 0", "BorderColor color = clBtnFace", "BorderSpaceColor color = clBlack",
             "InnerLightColor color = clBtnHighlight", "InnerShadowColor color = clBtnShadow",
             "OuterLightColor color = clBtnHighlight", "OuterShadowColor color = clBtnShadow"},
       &engine::TMMBevel::StaticClass},
      {"TMMBitmapList",
       kComponent + Lines{"Compressed bool = False", "HandleType enum = bmDDB", "OnChange event",
                          "OnChanging event", "OnEncode event", "OnDecode event", "OnBmpLoaded event"}},
      {"TMMPanelFill", kComponent + kPlaced + kShowing + kMouseEvents + kDragEvents +
                           Lines{"Width int = 185",
                                 "Height int = 41",
                                 "Align enum = alNone",
                                 "Alignment enum = taCenter",
                                 "Bevel object",
                                 "Caption string = ''",
                                 "Color color = clBtnFace",
                                 "Ctl3D bool = True",
                                 "DragCursor int = crDrag",
                                 "DragMode enum = dmManual",
                                 "Font object",
                                 "ParentColor bool = False",
                                 "ParentCtl3D bool = True",
                                 "ParentFont bool = True",
                                 "PopupMenu ref",
                                 "TabOrder int = -1",
                                 "TabStop bool = False",
                                 "OnEnter event",
                                 "OnExit event",
                                 "OnResize event",
                                 "BitmapList ref",
                                 "BitmapIndex int = -1",
                                 "BitmapBackIndex int = -1",
                                 "FillBevel bool = True",
                                 "OnFillPanel event"}},
      {"TMMWndProcComponent", kComponent + Lines{}},
      {"TMMDesigner",
       kComponent + Lines{"Active bool = True", "Color color = clRed", "LineWidth int = 1", "Margin int = 6",
                          "AutoUpdate bool = True", "Update bool = False", "Sound bool = True",
                          "ShowButton bool = False", "RuntimeHeight int = -1"}},
      {"TMMNumberEdit", kComponent + kPlaced + kShowing + kMouseEvents + kFocusKeys +
                            Lines{"Width int = 121",
                                  "Height int = 21",
                                  "Align enum = alNone",
                                  "Anchors set = [akLeft,akTop]",
                                  "Font object",
                                  "ParentFont bool = True",
                                  "PopupMenu ref",
                                  "AutoSelect bool = True",
                                  "BorderStyle enum = bsSingle",
                                  "CharCase enum = ecNormal",
                                  "Color color = clWindow",
                                  "MaxLength int = 0",
                                  "ParentColor bool = False",
                                  "ReadOnly bool = False",
                                  "PasswordChar int = 0",
                                  "Text string = '0'",
                                  "TabOrder int = -1",
                                  "TabStop bool = True",
                                  "OnChange event",
                                  "OnMouseEnter event",
                                  "OnMouseLeave event",
                                  "MinValue int = 0",
                                  "MaxValue int = 1000",
                                  "Value int = 0",
                                  "Alignment enum = taLeftJustify"}},
      {"TMMGauge",
       kComponent + kPlaced + kShowing +
           Lines{"Width int = 150", "Height int = 18", "Align enum = alNone", "Bevel object", "Font object",
                 "ParentFont bool = True", "PopupMenu ref", "Kind enum = gkHorizontalBar",
                 "ShowText bool = True", "ForeColor color = clActiveCaption", "BackColor color = clWhite",
                 "MinValue int = 0", "MaxValue int = 100", "Progress int = 0", "Caption string = ''",
                 "BWText bool = False"}},
      {"TMMLabel", kComponent + kPlaced + kShowing + kMouseEvents +
                       Lines{"Width int = 142",
                             "Height int = 33",
                             "Align enum = alNone",
                             "Caption string = ''",
                             "Color color = clWindow",
                             "Font object",
                             "ParentColor bool = True",
                             "ParentFont bool = False",
                             "Bevel object",
                             "Alignment enum = taLeftJustify",
                             "Transparent bool = True",
                             "Bitmap object",
                             "DepthHighlight int = 1",
                             "DepthShadow int = 1",
                             "DirectionHighlight enum = ldUpLeft",
                             "DirectionShadow enum = ldDownRight",
                             "ColourHighlight color = clWhite",
                             "ColourShadow color = clGray",
                             "StyleHighlight enum = loNormal",
                             "StyleShadow enum = loNormal",
                             "EffectStyle enum = lsRaised",
                             "AsButton bool = False",
                             "Angle int = 0",
                             "OnDragDrop event",
                             "OnDragOver event",
                             "OnEndDrag event",
                             "DragCursor int = crDrag",
                             "DragMode enum = dmManual"}},
      {"TMMLED",
       kComponent + kPlaced + kShowing + kMouseEvents +
           Lines{"Width int = 16", "Height int = 8", "Bevel object", "Caption string = ''",
                 "Color color = clGreen", "Font object", "LEDColor color = clLime", "OnPaint event"}},
      {"TMMLEDMode", kComponent + kPlaced + kShowing + kMouseEvents + kLedColours +
                         Lines{"Width int = 27", "Height int = 11", "Color color = clWindow",
                               "Mode enum = mMono", "ParentColor bool = True"}},
      {"TMMLEDDigit",
       kComponent + kPlaced + kShowing + kMouseEvents + kLedColours +
           Lines{"Width int", "Height int", "CascadeValues bool = False", "Color color = clWindow",
                 "Connect ref", "DigitSize enum = ls13x21", "DisplayType enum = ltDigit", "MaxValue int = 9",
                 "MinValue int = 0", "ParentColor bool = True", "Value int = 0", "ZeroBlank bool = False",
                 "OnRollBackward event", "OnRollForward event"}},
      {"TMMLEDPanel",
       kComponent + kPlaced + kShowing + kMouseEvents + kLedColours + kDigits + kValueTo100 +
           Lines{"Width int", "Height int", "Bevel object", "Color color = clBlack",
                 "ParentColor bool = False", "TabOrder int = -1", "TabStop bool = False", "OnChange event"}},
      {"TMMLEDLABEL", kComponent + kPlaced + kShowing + kMouseEvents + kLedColours +
                          Lines{"Width int",
                                "Height int",
                                "Align enum = alNone",
                                "Alignment enum = taLeftJustify",
                                "AutoScroll bool = False",
                                "AutoSize bool = True",
                                "Bevel object",
                                "Caption string = ''",
                                "Color color = clBlack",
                                "CurrentStep int = 0",
                                "DoubleBuffer bool = False",
                                "FontSize enum = fs16x20",
                                "LEDSpace int = 1",
                                "NumChars int",
                                "ParentColor bool = True",
                                "PopupMenu ref",
                                "ScrollSpeed int = 100",
                                "StartStep int = 0",
                                "Tag2 int = 0",
                                "OnBegin event",
                                "OnDrawBitmap event",
                                "OnEnd event",
                                "OnStep event"}},
      {"TMMBitmapButton", kComponent + kPlaced + kShowing + kDragEvents +
                              Lines{"Width int = 40",
                                    "Height int = 40",
                                    "OnClick event",
                                    "OnMouseDown event",
                                    "OnMouseMove event",
                                    "OnMouseUp event",
                                    "OnGetGlyphIndex event",
                                    "OnMouseEnter event",
                                    "OnMouseExit event",
                                    "Font object",
                                    "ParentFont bool = True",
                                    "Color color = clWindow",
                                    "ParentColor bool = True",
                                    "PopupMenu ref",
                                    "Transparent bool = True",
                                    "TransparentColor color = clDefault",
                                    "TransparentMode enum = tmAuto",
                                    "BitmapList ref",
                                    "BitmapIndex int = -1",
                                    "Tag2 int = 0",
                                    "AutoSize bool = False",
                                    "AutoGray bool = True",
                                    "ShowDisabled bool = True",
                                    "BorderWidth int = 1",
                                    "Caption string = ''",
                                    "Down bool = False",
                                    "DownIndentHoriz int = 1",
                                    "DownIndentVert int = 1",
                                    "ButtonStyle enum = bsExplorer",
                                    "NumGlyphs int = 1",
                                    "ShowPressed bool = True",
                                    "Switch bool = False",
                                    "Spacing int = 2",
                                    "TextAlign enum = ttaCenter",
                                    "WordWrap bool = False",
                                    "DoubleBuffer bool = False",
                                    "AllowRightMouse bool = False",
                                    "DragCursor int = crDrag"}},
      {"TMMSlider", kComponent + kPlaced + kShowing + kFocusKeys +
                        Lines{"Width int = 200",
                              "Height int = 40",
                              "OnChange event",
                              "OnTrack event",
                              "OnTrackEnd event",
                              "OnDrawThumb event",
                              "OnDrawGroove event",
                              "OnMouseEnter event",
                              "OnMouseLeave event",
                              "OnGetFocus event",
                              "OnLostFocus event",
                              "OnMouseDown event",
                              "OnMouseMove event",
                              "OnMouseUp event",
                              "Align enum = alNone",
                              "Color color = clWindow",
                              "PopupMenu ref",
                              "TabOrder int = -1",
                              "TabStop bool = True",
                              "Bevel object",
                              "Groove object",
                              "FocusAction enum = faFocusRect",
                              "FocusColor color = clActiveCaption",
                              "GrooveColor color = clBtnFace",
                              "ThumbColor color = clBtnFace",
                              "ThumbBorder bool = True",
                              "DisabledColor color = clWhite",
                              "HandCursor bool = False",
                              "ThumbCursor int = crDefault",
                              "MinValue int = 0",
                              "MaxValue int = 10",
                              "LineSize int = 1",
                              "PageSize int = 5",
                              "Orientation enum = orHorizontal",
                              "Position int = 0",
                              "GrooveSize int = 3",
                              "ThumbWidth int = 11",
                              "ThumbHeight int = 23",
                              "ThumbStyle enum = tsRect",
                              "GrooveStyle enum = gsRect",
                              "ScaleDistance int = 10",
                              "ScalePosition enum = spBelowOrRight",
                              "Scale object",
                              "PicLeft object",
                              "PicRight object",
                              "Logarithmic bool = False",
                              "Sensitivity int = -24"}},
      {"TMMSpeedButton",
       kComponent + kPlaced + kShowing + kMouseEvents +
           Lines{"Width int = 25", "Height int = 25", "AllowAllUp bool = False", "GroupIndex int = 0",
                 "Down bool = False", "Caption string = ''", "Font object", "Glyph object",
                 "Layout enum = blGlyphLeft", "Margin int = -1", "NumGlyphs int = 1",
                 "ParentFont bool = True", "Spacing int = 4", "Bevel enum = bsRaised",
                 "DownColor color = clWhite", "BevelColor color = clBlack"}},
      {"TMMSpinButton", kComponent + kPlaced + kShowing + kSpin + kValueTo100 +
                            Lines{"Width int = 21", "Height int = 28", "Orientation enum = orVertical",
                                  "DragCursor int = crDrag", "DragMode enum = dmManual",
                                  "FocusColor color = clBlack", "FocusControl ref", "PopupMenu ref"}},
      {"TMMLEDSpin",
       kComponent + kPlaced + kShowing + kMouseEvents + kLedColours + kDigits + kSpin + kValueTo100 +
           Lines{"Width int", "Height int", "Color color = clBlack", "Space int = 2", "SpinBevel object"}},
      {"TMMColorButton",
       kComponent + kPlaced +
           Lines{"Width int = 43", "Height int = 21", "TabStop bool = True", "TabOrder int = -1",
                 "FocusColor color = clBlack", "Glyph object", "NumGlyphs int = 1", "Value color = clBlack",
                 "CustomColors object", "ButtonCaption string = '&Other...'", "ShowCurrent bool = False",
                 "OnChange event", "Enabled bool = True", "Visible bool = True"}},
  };
  // The reference stays valid for the rest of the run, because it refers to the function's static.
  return classes;
}

// Every test in this suite shares one registration, made before its first test.
class PublishedControlsTest : public testing::FormsTest {
 protected:
  // gtest calls this once for the whole suite, not before each test, so both tests below see the
  // same classes and resources.
  static void SetUpTestSuite() {
    RegisterProgramResources();
    // The names in ControlClasses and in the round-trip table are looked up among the classes
    // registered here.
    RegisterControlClasses();
  }
};

// One assertion covers all nineteen entries in ControlClasses. Adding a published property to a
// control means adding its line to that class's entry, or to a shared group only when every class
// that adds the group publishes it with the same kind and default.
TEST_F(PublishedControlsTest, EveryClassPublishesItsListAndNothingElse) {
  // The table is passed whole, so a failure reports the class and line at fault rather than
  // stopping at the first class.
  published_table::ExpectEveryClassPublishesItsList(ControlClasses());
}

// Values a user's form holds read in, and come back the same from a form
// written and read again: each of these was refused, or lost on the way.
TEST_F(PublishedControlsTest, ListedValuesSurviveAFormWrittenAndReadAgain) {
  // Each triple gives a class, a property and a value in the form's own notation, and each value
  // differs from the default listed above. For example, TMMLEDSpin's ZeroBlank is listed False
  // through kDigits and is tried here as True; TMMSlider's ThumbCursor is listed crDefault and is
  // tried as crHandPoint. Cursor is not among TMMLabel's own lines.
  published_table::ExpectValuesSurviveAFormWrittenAndReadAgain({
      {"TMMLEDSpin", "ZeroBlank", "True"},
      {"TMMLabel", "DragCursor", "crHandPoint"},
      {"TMMLabel", "DragMode", "dmAutomatic"},
      {"TMMLabel", "Cursor", "crHandPoint"},
      {"TMMLabel", "ParentFont", "True"},
      {"TMMBitmapButton", "DragCursor", "crNo"},
      {"TMMSlider", "ThumbCursor", "crHandPoint"},
      {"TMMBitmapButton", "AllowRightMouse", "True"},
      {"TMMBitmapButton", "DoubleBuffer", "True"},
  });
}

}  // namespace
}  // namespace controls
