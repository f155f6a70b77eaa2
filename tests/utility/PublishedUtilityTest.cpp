// Every published utility component class against the list of what it publishes:
// names, kinds and stored defaults, both ways. A form names these
// properties; one the class does not publish makes the whole form fail to
// load ("Property X does not exist").
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/Icon.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/FormWriter.h"
#include "support/FormsFixture.h"
#include "support/PublishedTable.h"
#include "utility/qelComponents.h"
#include "utility/qelLabels.h"
#include "utility/qelPropertyDesc.h"
#include "utility/qelTrayIcon.h"

namespace utility {
namespace {

using namespace published_table;

// What both labels publish alike.
const Lines kLabel = kShowing + kMouseEvents + kDragEvents +
                     Lines{"Align enum = alNone",
                           "Alignment enum = taLeftJustify",
                           "Anchors set = [akLeft,akTop]",
                           "BiDiMode enum = bdLeftToRight",
                           "Caption string = ''",
                           "Constraints object",
                           "DragCursor int = crDrag",
                           "DragKind enum = dkDrag",
                           "DragMode enum = dmManual",
                           "FocusControl ref",
                           "Font object",
                           "ParentBiDiMode bool = True",
                           "ParentFont bool = False",
                           "PopupMenu ref",
                           "Layout enum = tlTop",
                           "ShowAccelChar bool = True",
                           "Transparent bool = False",
                           "WordWrap bool = False",
                           "About string = ''",
                           "AutoSize bool = True",
                           "OnStartDock event",
                           "OnEndDock event",
                           "OnMouseEnter event",
                           "OnMouseLeave event"};

// The four entries of a run-time set, one per state.
Lines RunTimeSet(const std::string& kind) {
  // No line carries "= value", so only each state's name and kind are checked; RunTimeSet("color")
  // gives "Normal color", "Selected color", "Active color" and "Disabled color".
  return {"Normal " + kind, "Selected " + kind, "Active " + kind, "Disabled " + kind};
}

// Built once, on the first call, and the same vector is handed to every caller after that. An
// entry is a class name and its expected lines, joined with + from the shared lists, and the first
// ten entries also carry their class's StaticClass accessor. A line is a name, a kind and, where
// it has "= value", the stored default, as in "Width int = 3".
const std::vector<ClassList>& PublishedClasses() {
  // The finished labels stack kComponent, kPlaced, kLabel and then their own lines, while their
  // bases TqelCustomLabel and TqelCustomActiveLabel stop after kPlaced and their sizes. So none of
  // kLabel is expected on a base, and the finished labels repeat their bases' sizes, 3 x 14 and 8
  // x 27.
  static const std::vector<ClassList> classes = {
      // The active label's descriptors, filed as its properties. They are made
      // by their owners only, so values are checked where the table keeps a
      // stored default.
      {"TqelTextDecorationDesc", Lines{"Color color", "Style set"}, &TqelTextDecorationDesc::StaticClass},
      {"TqelColorDecorationDesc", Lines{"Color color", "Visible bool"},
       &TqelColorDecorationDesc::StaticClass},
      {"TqelRunTimeColorDesc", RunTimeSet("color"), &TqelRunTimeColorDesc::StaticClass},
      {"TqelRunTimeCursorDesc", RunTimeSet("int"), &TqelRunTimeCursorDesc::StaticClass},
      {"TqelRunTimeTextDecorationDesc", RunTimeSet("object"), &TqelRunTimeTextDecorationDesc::StaticClass},
      {"TqelRunTimeColorDecorationDesc", RunTimeSet("object") + Lines{"SizeX int = 1", "SizeY int = 1"},
       &TqelRunTimeColorDecorationDesc::StaticClass},
      {"TqelActiveLabelColors", RunTimeSet("color"), &TqelActiveLabelColors::StaticClass},
      {"TqelActiveLabelCursors", RunTimeSet("int"), &TqelActiveLabelCursors::StaticClass},
      {"TqelActiveLabelTextDecorations", RunTimeSet("object"), &TqelActiveLabelTextDecorations::StaticClass},
      {"TqelActiveLabelColorDecorations", RunTimeSet("object") + Lines{"SizeX int = 1", "SizeY int = 1"},
       &TqelActiveLabelColorDecorations::StaticClass},
      {"TqelComponent", kComponent + Lines{"About string = ''"}},
      {"TqelLabel", kComponent + kPlaced + kLabel +
                        Lines{"Width int = 3", "Height int = 14", "Color color = clWindow", "Angle int = 0"}},
      {"TqelActiveLabel",
       kComponent + kPlaced + kLabel +
           Lines{"Width int = 8", "Height int = 27", "Active bool = True", "Borders object", "Colors object",
                 "Cursors object", "RuntimeState enum = rtsNormal", "Shadows object",
                 "TextDecorations object"}},
      {"TqelAutoRun", kComponent + Lines{"About string = ''", "AutoRun bool = False", "FileName string",
                                         "Kind enum = aekMachineRun"}},
      {"TqelOneInstance",
       kComponent + Lines{"About string = ''", "ActivatePrevInstance bool = True",
                          "ExeNameAsIdentifier bool = False", "Identifier string = ''",
                          "ShowMessage bool = False", "Message string = ''", "OnShowMessage event"}},
      {"TqelShutdown", kComponent + Lines{"About string = ''", "ActionType enum = aatPowerOff",
                                          "Force bool = False", "OnQueryShutdown event"}},
      {"TqelTrayIcon", kComponent + Lines{"About string = ''",
                                          "CycleIcons bool = False",
                                          "CycleInterval int = 200",
                                          "Enabled bool = True",
                                          "Hint string = ''",
                                          "ImageList ref",
                                          "ImageIndex int = 0",
                                          "IconID int = 0",
                                          "MinimizeToTray bool = False",
                                          "MinimizeOnStart bool = False",
                                          "PopupMenu ref",
                                          "PopupByLeft bool = False",
                                          "ShowHint bool = True",
                                          "Visible bool = False",
                                          "VisibleOnDesigning bool = False",
                                          "InfoText string = ''",
                                          "InfoTitle string = ''",
                                          "InfoTimeout int = 10000",
                                          "InfoType enum = tiiNone",
                                          "OnMinimize event",
                                          "OnClick event",
                                          "OnDblClick event",
                                          "OnPopupMenu event",
                                          "OnShow event",
                                          "OnHide event",
                                          "OnCycleIcons event",
                                          "OnBalloonShow event",
                                          "OnBalloonTimeout event",
                                          "OnBalloonClick event",
                                          "OnMouseMove event",
                                          "OnMouseDown event",
                                          "OnMouseUp event",
                                          "Icon object"}},
      {"TqelWndProcHook",
       kComponent + Lines{"About string = ''", "Active bool = False", "AutoDrag bool = False",
                          "WinControl ref", "OnChangeHandle event", "OnChangeWinControl event",
                          "OnMessageAfter event", "OnMessageBefore event"}},
      {"TqelFileStorage",
       kComponent + Lines{"About string = ''", "FileData binary", "SaveName string = ''",
                          "FileName string = ''", "DataSize int = 0", "AutoSave bool = False", "OnLoad event",
                          "OnSave event", "OnConfirmOverride event"}},
      {"TqelWav",
       kComponent + Lines{"About string = ''", "FileData binary", "AsyncPlay bool = True",
                          "Looped bool = False", "NoDefaultSound bool = True", "NoStopSound bool = False",
                          "NoWaitIfBusy bool = True", "PlayFrom enum = pfFile", "FileName string = ''",
                          "ResourceName string = 'WAVE1'", "EventAlias string = '.Default'",
                          "DataSize int = 0", "OnPlayBefore event", "OnPlayAfter event"}},
      {"TqelThreadComponent",
       kComponent + Lines{"About string = ''", "Priority enum = tpNormal", "ReturnValue int = 0",
                          "Suspended bool = True", "Synchronized bool = False", "OnException event",
                          "OnExecute event", "OnFinish event", "OnTerminate event"}},
      {"TqelThreadTimer",
       kComponent + Lines{"About string = ''", "Enabled bool = False", "Interval int = 1000",
                          "Priority enum = tpNormal", "Synchronized bool = False", "OnTimer event"}},
      {"TqelFileOperation",
       kComponent + Lines{"About string = ''", "FileList object", "DestFolder string = ''",
                          "ProgressTitle string = ''", "Operation enum = fotCopy",
                          "Options set = [fofAllowUndo,fofFilesOnly,fofRenameCollision]", "OnError event"}},
      {"TqelFileAssociation",
       kComponent + Lines{"About string = ''", "Extension string = ''", "ExtDescription string = ''",
                          "FileDescription string = ''", "IconFile string = ''", "IconIndex int = 0",
                          "ReadOnly bool = True", "OpenCommand string = ''",
                          "OpenCommandDescription string = ''", "OpenNewCommand string = ''",
                          "OpenNewCommandDescription string = ''", "EditCommand string = ''",
                          "EditCommandDescription string = ''", "PrintCommand string = ''",
                          "PrintCommandDescription string = ''", "PrintToCommand string = ''",
                          "PrintToCommandDescription string = ''"}},
      {"TqelFolderMonitor",
       kComponent + Lines{"About string = ''", "Active bool = False", "Folder string = 'C:\\'",
                          "NotifyFilters set = [fmfFileNameChange,fmfDirNameChange]",
                          "WatchSubTree bool = True", "OnChange event"}},
      {"TqelRegistryMonitor", kComponent + Lines{"About string = ''", "Active bool = False",
                                                 "RegistryKey string = ''", "RootKey enum = rrkCurrentUser",
                                                 "NotifyFilters set = [rmfSubTreeChange,rmfValueChange]",
                                                 "WatchSubTree bool = True", "OnChange event"}},
      {"TqelStartButtonProperties", kComponent + Lines{"About string = ''"}},
      {"TqelColorPicker",
       kComponent + Lines{"About string = ''", "Enabled bool = True", "Interval int = 100", "OnTimer event"}},
      {"TqelCustomTimer", kComponent + Lines{"About string = ''"}},
      {"TqelCustomThreadComponent", kComponent + Lines{"About string = ''"}},
      {"TqelCustomThreadTimer", kComponent + Lines{"About string = ''"}},
      {"TqelCustomWndProcHook", kComponent + Lines{"About string = ''"}},
      {"TqelCustomFileStorage", kComponent + Lines{"About string = ''", "FileData binary"}},
      {"TqelCustomFolderMonitor", kComponent + Lines{"About string = ''"}},
      {"TqelCustomRegistryMonitor", kComponent + Lines{"About string = ''"}},
      {"TqelCustomLabel", kComponent + kPlaced + Lines{"Width int = 3", "Height int = 14"}},
      {"TqelCustomActiveLabel", kComponent + kPlaced + Lines{"Width int = 8", "Height int = 27"}},
  };
  // A reference to the static, so no test rebuilds the table.
  return classes;
}

class PublishedUtilityTest : public testsupport::FormsTest {
 protected:
  // Runs once, before the suite's first test, so the components unit is set up and the label
  // classes registered before any test reads a form naming a qel class.
  static void SetUpTestSuite() {
    InitComponentsUnit();
    RegisterLabelClasses();
  }
};

TEST_F(PublishedUtilityTest, EveryClassPublishesItsListAndNothingElse) {
  // One call covers every entry of PublishedClasses, so a class or property added to the table
  // needs no new test.
  published_table::ExpectEveryClassPublishesItsList(PublishedClasses());
}

// Values a user's form holds on the labels read in, and come back the same
// from a form written and read again; before, each of these failed the form.
TEST_F(PublishedUtilityTest, LabelValuesSurviveAFormWrittenAndReadAgain) {
  // Nineteen cases in all: nine for each label class, then one for the active label alone.
  std::vector<ValueCase> cases;
  for (const char* cls : {"TqelLabel", "TqelActiveLabel"}) {
    // Where the table lists a default, the value here differs from it: alTop against alNone,
    // dkDock against dkDrag, crHandPoint against crDrag. So the round trip cannot pass just
    // because the property kept its default.
    const std::vector<ValueCase> label = {
        {cls, "Align", "alTop"},
        {cls, "Anchors", "[akLeft,akTop,akRight]"},
        {cls, "BiDiMode", "bdRightToLeft"},
        {cls, "ParentBiDiMode", "False"},
        {cls, "DragCursor", "crHandPoint"},
        {cls, "DragKind", "dkDock"},
        {cls, "DragMode", "dmAutomatic"},
        {cls, "ShowHint", "True"},
        {cls, "ParentShowHint", "False"},
    };
    // Appended per class, so the same nine property names are checked on both labels.
    cases.insert(cases.end(), label.begin(), label.end());
  }
  // The dotted name reaches into the active label's Cursors object, whose four state entries
  // RunTimeSet("int") lists; crArrow is given there as a cursor name, as DragCursor takes
  // crHandPoint.
  cases.push_back({"TqelActiveLabel", "Cursors.Selected", "crArrow"});
  // Each case is expected to read in and to come back unchanged after the form is written and read
  // again.
  published_table::ExpectValuesSurviveAFormWrittenAndReadAgain(cases);
}

// A label's stored size limits hold its automatic size, and survive a form
// written and read again.
TEST_F(PublishedUtilityTest, LabelConstraintsHoldItsSize) {
  // One property line, indented to sit inside an object block. It is long enough that a label
  // sized to fit it is wider than 40 pixels, which the first form checks.
  const std::string caption = "    Caption = 'A caption much wider than forty pixels'\n";
  // Each call reads the text into a new form that has no owner. The returned unique_ptr owns it,
  // so the three forms of a pass are freed when that pass of the loop ends.
  auto read = [](const std::string& text) {
    auto form = std::make_unique<vcl::TForm>(nullptr);
    vcl::ReadFormText(form.get(), text);
    return form;
  };
  for (const char* cls : {"TqelLabel", "TqelActiveLabel"}) {
    // Each failure is tagged with the class that was being checked.
    SCOPED_TRACE(cls);
    // The unconstrained form is the baseline. It shows that the caption alone gives a width over
    // 40 and a height under 60, so the 40 and 60 seen below come from Constraints and not from the
    // caption.
    auto free =
        read(std::string("object Main: TForm\n  object L1: ") + cls + "\n" + caption + "  end\nend\n");
    // The cast must give a TControl so that Width and Height can be read; an ASSERT failure ends
    // the whole test, including the loop's remaining class.
    auto* label = dynamic_cast<vcl::TControl*>(free->FindComponent("L1"));
    ASSERT_NE(label, nullptr);
    ASSERT_GT(label->Width(), 40);
    // Under 60 here means the MinHeight of 60 below has to raise the height, not merely match it.
    ASSERT_LT(label->Height(), 60);

    // MaxWidth 40 lowers the width the caption asks for, and MinHeight 60 raises the height, so
    // each limit is seen acting in its own direction.
    auto held = read(std::string("object Main: TForm\n  object L1: ") + cls + "\n" + caption +
                     "    Constraints.MaxWidth = 40\n    Constraints.MinHeight = 60\n  end\nend\n");
    label = dynamic_cast<vcl::TControl*>(held->FindComponent("L1"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Width(), 40);
    EXPECT_EQ(label->Height(), 60);

    // The held form is written out and read into a third form: the limits themselves must come
    // back as values and then hold the size again on their own.
    auto again = read(vcl::WriteFormText(held.get()));
    label = dynamic_cast<vcl::TControl*>(again->FindComponent("L1"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Constraints()->MaxWidth(), 40);
    EXPECT_EQ(label->Constraints()->MinHeight(), 60);
    EXPECT_EQ(label->Width(), 40);
    EXPECT_EQ(label->Height(), 60);
  }
}

// A 2 x 2 icon file, 32 bits a pixel: red, green on the bottom row, blue,
// white on the top row, as the file stores rows bottom up.
std::string IconFileHex() {
  const uint8_t bytes[] = {
      0,   0, 1, 0,   1,   0,                                               // icon directory, one image
      2,   2, 0, 0,   1,   0,   32,  0,   64, 0, 0,   0,   22, 0,   0,  0,  // 2 x 2, 64 bytes at 22
      40,  0, 0, 0,   2,   0,   0,   0,   4,  0, 0,   0,   1,  0,   32, 0,  // header, height twice over
      0,   0, 0, 0,   24,  0,   0,   0,   0,  0, 0,   0,   0,  0,   0,  0,
      0,   0, 0, 0,   0,   0,   0,   0,   0,  0, 255, 255, 0,  255, 0,  255,  // bottom row: red, green
      255, 0, 0, 255, 255, 255, 255, 255,                                     // top row: blue, white
      0,   0, 0, 0,   0,   0,   0,   0};                                      // mask rows: all shown
  // Form text stores binary data as hex digits between braces; the tray icon test below places
  // this string after Icon.Data.
  std::string hex;
  const char* digits = "0123456789ABCDEF";
  // Each byte becomes two upper-case digits, high half first: 255 gives "FF", 22 gives "16" and 0
  // gives "00". The string is twice as long as the byte table.
  for (uint8_t b : bytes) hex += {digits[b >> 4], digits[b & 15]};
  return hex;
}

// A stored form's tray icon shows the icon the form holds, and writes it
// back the same; a form naming Icon failed to load before.
TEST_F(PublishedUtilityTest, TheTrayIconShowsTheIconItsFormHolds) {
  // The whole hex string sits on one line between the braces, inside the tray icon's object block.
  const std::string text = "object Main: TForm\n  object TrayIcon1: TqelTrayIcon\n    Icon.Data = {\n      " +
                           IconFileHex() + "}\n  end\nend\n";
  vcl::TForm form(nullptr);
  // A form that fails to load fails here, before any pixel is looked at.
  ASSERT_NO_THROW(vcl::ReadFormText(&form, text));
  // The component is found by the name the form text gave it, and must be a TqelTrayIcon for
  // Icon() to be reached.
  auto* tray = dynamic_cast<TqelTrayIcon*>(form.FindComponent("TrayIcon1"));
  ASSERT_NE(tray, nullptr);
  // IconPicture gives no value when there is no picture to take from the icon; the checks after it
  // need a picture of some size.
  auto picture = plat::user::IconPicture(tray->Icon());
  ASSERT_TRUE(picture.has_value());
  ASSERT_GT(picture->width, 0);
  ASSERT_GT(picture->height, 0);
  // The corners come from the picture's own width and height, so the checks do not depend on it
  // being exactly 2 x 2.
  const int w = picture->width, h = picture->height;
  // Pixels run row by row from the top, at y * w + x. The mask keeps the low 24 bits and drops the
  // top byte, so a value compares as 0xRRGGBB; red is 0xFF0000.
  auto at = [&](int x, int y) { return picture->pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFFu; };
  // Blue top left and red bottom left: the file's bottom-up rows must come out top down in the
  // picture.
  EXPECT_EQ(at(0, 0), 0x0000FFu);          // blue, top left
  EXPECT_EQ(at(w - 1, 0), 0xFFFFFFu);      // white, top right
  EXPECT_EQ(at(0, h - 1), 0xFF0000u);      // red, bottom left
  EXPECT_EQ(at(w - 1, h - 1), 0x00FF00u);  // green, bottom right

  // The written text must name Icon.Data again; on failure the whole text is printed.
  const std::string written = vcl::WriteFormText(&form);
  EXPECT_NE(written.find("Icon.Data"), std::string::npos) << written;
  vcl::TForm again(nullptr);
  // The written form must load as the first did, with the icon's data included.
  ASSERT_NO_THROW(vcl::ReadFormText(&again, written));
  auto* copy = dynamic_cast<TqelTrayIcon*>(again.FindComponent("TrayIcon1"));
  ASSERT_NE(copy, nullptr);
  // The copy is checked only for having a picture, not for its pixels.
  EXPECT_TRUE(plat::user::IconPicture(copy->Icon()).has_value());
}

}  // namespace
}  // namespace utility
