// Every published display class against the list of what it publishes:
// names, kinds and stored defaults, both ways. A form names these
// properties; one the class does not publish makes the whole form fail to
// load ("Property X does not exist").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "displays/DisplayUnits.h"
#include "displays/MMDIBCv.h"
#include "displays/MMScale.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "resources/ProgramResources.h"
#include "support/FormsFixture.h"
#include "support/PublishedTable.h"

namespace displays {
namespace {

using namespace published_table;

// Groups that several displays publish alike.
const Lines kCrossPlaced = {"Left int = 0", "Top int = 0", "Cursor int = crCross", "Hint string = ''"};
// Tag2, Align, Bevel and PopupMenu as TMMLevel, TMMLight, TMMSpectrogram, TMMSpectrum and
// TMMOscope publish them. TMMMeter lists Align, Bevel and PopupMenu in its own lines instead,
// because it publishes no Tag2 and so cannot take this group.
const Lines kBevelled = {"Tag2 int = 0", "Align enum = alNone", "Bevel object", "PopupMenu ref"};
// Mode, BitLength and Channel with their defaults, shared by all six sample-fed displays from
// TMMMeter to TMMOscope. The scales, the DIB canvas, TMMConnector and TMMLevelScale publish no
// audio format and never take this group.
const Lines kAudioFormat = {"Mode enum = mMono", "BitLength enum = b8Bit", "Channel enum = chBoth"};
// Both overflow events, taken only by TMMMeter, TMMLevel, TMMSpectrum and TMMOscope. TMMLight and
// TMMSpectrogram publish OnPcmOverflow but not OnGainOverflow, so each names that single event in
// its own lines.
const Lines kOverflowEvents = {"OnGainOverflow event", "OnPcmOverflow event"};
// Peak hold and decay settings taken by TMMMeter, TMMLevel and TMMSpectrum. TMMLight publishes
// DecayMode and Decay with these same defaults but no PeakDelay or PeakSpeed, so it spells out the
// two it has.
const Lines kPeakDecay = {"PeakDelay int = 20", "PeakSpeed int = 0", "DecayMode enum = dmNone",
                          "Decay int = 1"};
// Gain, sample count, log amplitude, current value and the two DC offsets, which only the needle
// meter TMMMeter and the bar meter TMMLevel share.
const Lines kLevelMeter = {"Gain int = 0",  "Samples int = 50",  "LogAmp bool = True",
                           "Value int = 0", "DCOffsetL int = 0", "DCOffsetR int = 0"};
// Three-zone bar colours, dotting, zone thresholds and peak settings for TMMLevel and TMMSpectrum.
// Point1 = 50 and Point2 = 85 match TMMLevelScale's own lines. TMMMeter's thresholds are 60 and
// 80, which is one reason it lists its own Point1 and Point2 rather than taking this group.
const Lines kBars = {"Bar1Color color = clAqua",
                     "Bar2Color color = clAqua",
                     "Bar3Color color = clRed",
                     "Inactive1Color color = clTeal",
                     "Inactive2Color color = clTeal",
                     "Inactive3Color color = clMaroon",
                     "InactiveDoted bool = False",
                     "ActiveDoted bool = False",
                     "Point1 int = 50",
                     "Point2 int = 85",
                     "SpotSpace int = 1",
                     "NumPeaks int = 1",
                     "OnDrawBar event"};
// The info text and scale colours taken by TMMSpectrogram, TMMSpectrum and TMMOscope.
const Lines kInfoScale = {"ShowInfo bool = True", "ScaleTextColor color = clBlack",
                          "ScaleLineColor color = clBlack"};
// Background DIB, palette, colour and grid settings taken by TMMSpectrum and TMMOscope.
// PaletteRealize here stores False. TMMSpectrogram stores True for it and lists it in its own
// lines instead, so adding this group to the spectrogram would give it two PaletteRealize entries
// with different defaults.
const Lines kGraph = {"BackGroundDIB object",        "UseBackGroundDIB bool = False",
                      "PaletteRealize bool = False", "Color color = clBlack",
                      "ParentColor bool = False",    "GridColor color = clGray",
                      "DrawAmpScale bool = False",   "DrawGrid bool = False"};
// Scroll bar, selection and locator settings with the selection events, shared by TMMSpectrogram
// and TMMOscope.
const Lines kScrolling = {"PaletteMapped bool = False",
                          "Accelerate bool = True",
                          "Scroll bool = False",
                          "BarColor color = clGray",
                          "BarTickColor color = clWhite",
                          "SelectionColor color = clRed",
                          "SelectionDotColor color = clRed",
                          "LocatorColor color = clYellow",
                          "BarWidth int = 5",
                          "Locked bool = False",
                          "UseSelection bool = False",
                          "OnSelecting event",
                          "OnSelectEnd event"};

// What both scale painters publish alike.
const Lines kScale = {"Visible bool = True", "TickCount int = 11",    "EnlargeEvery int = 5",
                      "Size int = 7",        "Origin enum = soInner", "Connect bool = False"};

// Builds the expected table once, on the first call, and returns it by reference. Each entry gives
// a class name and the lines it must publish, put together from the shared groups with + and
// followed by its own lines. Only the three owned objects at the top also name a StaticClass. A
// line reads "Name kind = default"; object, ref and event lines carry no default.
const std::vector<ClassList>& PublishedClasses() {
  // A function-local static, so the table, with its many joined groups, is built only once however
  // often it is asked for. Since C++11 that first build is also safe if several threads call at
  // the same moment.
  static const std::vector<ClassList> classes = {
      // Objects the displays and the slider own, filed as their properties.
      {"TMMDIBCanvas",
       Lines{"BitsPerPixel int = 8", "PaletteRealize bool = False", "PaletteMapped bool = False",
             "BackGroundBitmap object", "StretchBackGround bool = True", "Width int = 1", "Height int = 1"},
       &TMMDIBCanvas::StaticClass},
      {"TMMScale", kScale + Lines{"Color color = clBlack", "Style enum = stColor"}, &TMMScale::StaticClass},
      {"TMMLevScale", kScale, &TMMLevScale::StaticClass},
      {"TMMLevelScale", kComponent + kPlaced + kMouseEvents +
                            Lines{"Width int = 200",
                                  "Height int = 7",
                                  "Align enum = alNone",
                                  "Visible bool = True",
                                  "Enabled bool = True",
                                  "PopupMenu ref",
                                  "ParentShowHint bool = True",
                                  "ParentFont bool = False",
                                  "Font object",
                                  "Color color = clBlack",
                                  "ScaleTicks int = 8",
                                  "Point1 int = 50",
                                  "Point2 int = 85",
                                  "Scale1Color color = clWhite",
                                  "Scale2Color color = clWhite",
                                  "Scale3Color color = clRed",
                                  "Kind enum = lkHorizontal",
                                  "Direction enum = dirNormal",
                                  "Sensitivy int = -35",
                                  "LogAmp bool = True",
                                  "Scale object",
                                  "ScalePos enum = spBoth"}},
      {"TMMMeter", kComponent + kPlaced + kShowing + kAudioFormat + kLevelMeter + kPeakDecay +
                       kOverflowEvents + kMouseEvents + kDragEvents +
                       Lines{"Width int = 170",
                             "Height int = 90",
                             "Align enum = alNone",
                             "Bevel object",
                             "Caption string = 'dB'",
                             "Color color = clBlack",
                             "Font object",
                             "ParentColor bool = False",
                             "ParentFont bool = False",
                             "PopupMenu ref",
                             "Scale1Color color = clGreen",
                             "Scale2Color color = clYellow",
                             "Scale3Color color = clRed",
                             "NeedleColor color = clWhite",
                             "PeakColor color = clRed",
                             "NeedleOffset int = 30",
                             "NeedleWidth int = 1",
                             "ScaleOrigin enum = soInner",
                             "ScaleHeight1 int = 4",
                             "ScaleHeight2 int = 8",
                             "ScaleAngle int = 90",
                             "ScaleTicks int = 41",
                             "ScaleTicksEnlargeEvery int = 4",
                             "ScaleTicksTextEvery int = 8",
                             "DrawScale bool = True",
                             "TopSpace int = 14",
                             "Point1 int = 60",
                             "Point2 int = 80",
                             "Sensitivy int = -50",
                             "ShowPeak bool = True",
                             "BackGroundDIB object",
                             "OnPostPaint event"}},
      {"TMMLevel",
       kComponent + kPlaced + kBevelled + kShowing + kAudioFormat + kLevelMeter + kPeakDecay + kBars +
           kOverflowEvents + kMouseEvents + kDragEvents +
           Lines{"Width int = 200", "Height int = 17", "Color color = clBlack", "DragCursor int = crDrag",
                 "ParentColor bool = False", "Kind enum = lkHorizontal", "SpotWidth int = 1",
                 "Direction enum = dirNormal", "Sensitivy int = -35", "OnPaint event", "OnIntegral event"}},
      {"TMMConnector", kComponent + Lines{"OnTrigger event",
                                          "Enabled bool = True",
                                          "AutoConvert bool = True",
                                          "AutoTrigger bool = True",
                                          "Synchronize bool = True",
                                          "Speed int = 5000",
                                          "TriggerMethod enum = tmMessage",
                                          "TriggerMode enum = tmNone",
                                          "TriggerLevel int = 0",
                                          "RefreshOnStop bool = True",
                                          "RealTime bool = True",
                                          "EnterIdle bool = False",
                                          "Input ref",
                                          "Output ref",
                                          "Level1 ref",
                                          "Level2 ref",
                                          "Meter1 ref",
                                          "Meter2 ref",
                                          "Light1 ref",
                                          "Light2 ref",
                                          "Oscope1 ref",
                                          "Oscope2 ref",
                                          "Spectrogram1 ref",
                                          "Spectrogram2 ref",
                                          "Spectrum1 ref",
                                          "Spectrum2 ref",
                                          "Spectrum3 ref",
                                          "Spectrum4 ref"}},
      {"TMMLight", kComponent + kPlaced + kBevelled + kShowing + kAudioFormat + kMouseEvents + kDragEvents +
                       Lines{"Width int = 194",
                             "Height int = 90",
                             "Color color = clBlack",
                             "PaletteRealize bool = True",
                             "PaletteMapped bool = False",
                             "SampleRate int = 11025",
                             "FFTLength int = 128",
                             "Window enum = fwHamming",
                             "DecayMode enum = dmNone",
                             "Decay int = 1",
                             "AmplitudeScale int = 100",
                             "GainBass int = 100",
                             "GainMiddle int = 100",
                             "GainTreble int = 100",
                             "PeakMode enum = pmPeak",
                             "Kind enum = lkCircle",
                             "Arrange enum = laLine",
                             "TriangleDist int = 10",
                             "SphereHorz float = 1",
                             "SphereVert float = 1",
                             "ZoneCount int = 60",
                             "OnPcmOverflow event"}},
      {"TMMSpectrogram",
       kComponent + kCrossPlaced + kBevelled + kShowing + kAudioFormat + kInfoScale + kScrolling +
           kMouseEvents + kDragEvents +
           Lines{"Width int = 194", "Height int = 90", "PaletteRealize bool = True", "DrawScale bool = False",
                 "SampleRate int = 11025", "Gain enum = sgrNone", "FFTLength int = 128",
                 "Window enum = fwHamming", "LogAmp bool = False", "Embossed bool = False",
                 "AmplitudeScale int = 100", "FrequencyBase int = 0", "FrequencyScale int = 1",
                 "Sensitivy int = -90", "PaletteTyp enum = spThreshold", "OnPcmOverflow event"}},
      {"TMMSpectrum",
       kComponent + kCrossPlaced + kBevelled + kShowing + kAudioFormat + kInfoScale + kGraph + kBars +
           kPeakDecay + kOverflowEvents + kMouseEvents + kDragEvents +
           Lines{"Width int = 194",         "Height int = 89",          "DrawFreqScale bool = False",
                 "Space int = 1",           "SpotHeight int = 1",       "DrawInactive bool = True",
                 "SampleRate int = 11025",  "RefFreq int = 1000",       "Gain enum = sgNone",
                 "FFTLength int = 128",     "LogFreq bool = False",     "LogAmp bool = False",
                 "Kind enum = skBars",      "Window enum = fwHamming",  "VerticalScale int = 100",
                 "FrequencyScale int = 1",  "DisplayPeak bool = False", "OnNeedData event",
                 "OnClearBackground event", "OnGetXScale event"}},
      {"TMMOscope", kComponent + kCrossPlaced + kBevelled + kShowing + kAudioFormat + kInfoScale + kGraph +
                        kScrolling + kOverflowEvents + kMouseEvents + kDragEvents +
                        Lines{"Width int = 194",
                              "Height int = 90",
                              "DrawMidLine bool = False",
                              "Kind enum = okDots",
                              "ForegroundColor color = clAqua",
                              "InactiveColor color = clTeal",
                              "EffectColor color = clRed",
                              "DisabledColor color = clGray",
                              "SampleRate int = 11025",
                              "Steps int = 1",
                              "Zoom int = 1",
                              "Gain int = 0",
                              "Effect enum = efNone",
                              "DrawTimeScale bool = False",
                              "FFTLength int = 128",
                              "LowPass bool = False",
                              "OnDrawLine event",
                              "OnPostPaint event",
                              "OnArrayNew event",
                              "OnArrayFull event",
                              "OnUpdate event"}},
  };
  // The reference stays valid for the rest of the program, because it points at the static.
  return classes;
}

// Builds on the shared forms fixture, so these tests run in whatever form setup FormsTest
// provides.
class PublishedDisplaysTest : public testsupport::FormsTest {
 protected:
  // Google Test runs this once, before the suite's first test. Registration therefore happens a
  // single time, not per test, and every test below can rely on it being done.
  static void SetUpTestSuite() {
    // Program resources are registered before the display classes, and this call order is kept.
    RegisterProgramResources();
    // The registered display classes let the table check, and the written-and-read form, find each
    // class by its name.
    RegisterDisplayClasses();
  }
};

// Any class that publishes a property its list lacks, lacks one its list names, or stores a
// different kind or default makes this test fail.
TEST_F(PublishedDisplaysTest, EveryClassPublishesItsListAndNothingElse) {
  // Runs every entry of the table above through the shared check.
  published_table::ExpectEveryClassPublishesItsList(PublishedClasses());
}

// The DIB canvas's background is written through the class library as the
// canvas's own writer does: a copy is taken, and nil empties it.
TEST_F(PublishedDisplaysTest, TheCanvasBackgroundTakesACopyThroughItsPublishedWriter) {
  // The canvas is made with no owner, so the test itself owns it and frees it when the test ends.
  TMMDIBCanvas canvas(nullptr);
  // The source bitmap is a local object that outlives the canvas's use of it only within this
  // test. The copy checks below make sure the canvas does not keep this pointer.
  vcl::TBitmap bitmap;
  // A 12 by 5 source; the width 12 is what the copy must carry over.
  bitmap.SetSize(12, 5);
  // The write goes by property name through the class library's published writer, not through a
  // direct setter, because form loading writes the property the same way.
  vcl::SetObjectProp(&canvas, "BackGroundBitmap", &bitmap);
  // A different object from the one passed in, so the canvas keeps no pointer to the caller's
  // bitmap.
  EXPECT_NE(canvas.BackGroundBitmap(), &bitmap);
  // The width read back from the canvas's own bitmap is 12, the width of the source.
  EXPECT_EQ(canvas.BackGroundBitmap()->Width(), 12);
  // Assigning a non-empty bitmap also fills the canvas's background bits.
  EXPECT_NE(canvas.BackGroundBits(), nullptr);
  // nil goes through the same published writer, as a form with no background would write it.
  vcl::SetObjectProp(&canvas, "BackGroundBitmap", nullptr);
  // The getter still returns an object after nil, which this line dereferences; nil empties the
  // bitmap instead of removing it.
  EXPECT_TRUE(canvas.BackGroundBitmap()->Empty());
  // Emptying the background also releases the background bits, so the bits and the bitmap stay in
  // step.
  EXPECT_EQ(canvas.BackGroundBits(), nullptr);
}

// A value a user's form holds comes back the same from a form written and
// read again: the spectrogram's default cursor was dropped on writing and
// read back as the cross.
TEST_F(PublishedDisplaysTest, ListedValuesSurviveAFormWrittenAndReadAgain) {
  // Each triple gives a class, a property and a value set on it before the form is written. Both
  // classes take Cursor = crCross from kCrossPlaced, so crDefault differs from the stored default
  // and must be written out. If it were left out, reading the form would restore crCross.
  published_table::ExpectValuesSurviveAFormWrittenAndReadAgain(
      {{"TMMSpectrogram", "Cursor", "crDefault"}, {"TMMSpectrum", "Cursor", "crDefault"}});
}

}  // namespace
}  // namespace displays
