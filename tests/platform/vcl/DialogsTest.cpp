// The class library's dialogs over the layer's scripted dialogs, a page
// printed through TPrinter and a form printed as a page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/user/MessageBox.h"
#include "platform/user/Printing.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "platform/vcl/Printers.h"
#include "support/PdfPages.h"
#include "support/SmallVolume.h"
#include "support/TempDir.h"

namespace vcl {
namespace {

namespace fs = std::filesystem;

// Answers every dialog with `answer` and keeps what was asked.
struct ScriptedAnswers {
  // The callback captures this, so a copy of the object would still feed the original's lists.
  // Each request is recorded before it is answered, and once the scripted answers run out, later
  // requests are still recorded but the script returns nullopt for them.
  explicit ScriptedAnswers(std::vector<plat::DialogAnswer> answers) : answers(std::move(answers)) {
    plat::SetDialogScript([this](const plat::DialogRequest& r) -> std::optional<plat::DialogAnswer> {
      asked.push_back(r);
      // Inside the lambda the member must be named through this, because in the constructor the
      // parameter of the same name shadows it and has already been moved from.
      if (next >= this->answers.size()) return std::nullopt;
      return this->answers[next++];
    });
  }
  // Clearing the script keeps a later dialog from calling into a destroyed object, so tests end
  // one script's scope before the next takes over.
  ~ScriptedAnswers() { plat::SetDialogScript(nullptr); }
  std::vector<plat::DialogAnswer> answers;
  std::vector<plat::DialogRequest> asked;
  // Index of the next answer to hand out; it advances only when an answer is given.
  size_t next = 0;
};

// An answer holding only a button id, with every other field left at its default.
plat::DialogAnswer Press(int id) {
  plat::DialogAnswer a;
  a.button = id;
  return a;
}

// Each case ties a dialog type and button set to the flags and title the layer must receive, and a
// pressed id to the modal result. In the last case mbHelp adds nothing to the flags, so Yes, No
// and Help still give MB_YESNO.
TEST(MessageDlgTest, ButtonsTitlesAndResults) {
  struct Case {
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    int press;
    TModalResult expected;
    plat::UINT flags;
    const char* title;
  };
  const std::vector<Case> cases = {
      {mtConfirmation,
       {mbYes, mbNo},
       plat::IDYES,
       mrYes,
       plat::MB_YESNO | plat::MB_ICONQUESTION,
       "Confirmation"},
      {mtWarning, mbYesNoCancel, plat::IDCANCEL, mrCancel, plat::MB_YESNOCANCEL | plat::MB_ICONWARNING,
       "Warning"},
      {mtError, {mbOK}, plat::IDOK, mrOk, plat::MB_OK | plat::MB_ICONERROR, "Error"},
      {mtInformation,
       {mbOK, mbCancel},
       plat::IDOK,
       mrOk,
       plat::MB_OKCANCEL | plat::MB_ICONINFORMATION,
       "Information"},
      {mtWarning, {mbYes, mbNo, mbHelp}, plat::IDNO, mrNo, plat::MB_YESNO | plat::MB_ICONWARNING, "Warning"},
  };
  for (const Case& c : cases) {
    // A new script for each case, so asked holds exactly that case's one request.
    ScriptedAnswers script({Press(c.press)});
    EXPECT_EQ(MessageDlg("Save changes?", c.type, c.buttons, 0), c.expected) << c.title;
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].flags, c.flags);
    EXPECT_EQ(script.asked[0].title, c.title);
  }
}

TEST(MessageDlgTest, ApplicationMessagesGoThroughTheLayer) {
  // The sink is installed before the application's MessageBox call and cleared at the end, so
  // later tests run without it.
  UseMessageBoxSink();
  ScriptedAnswers script({Press(plat::IDNO)});
  TApplication app(nullptr);
  EXPECT_EQ(app.MessageBox("Quit?", "Q", plat::MB_YESNO), plat::IDNO);
  ASSERT_EQ(script.asked.size(), 1u);
  EXPECT_EQ(script.asked[0].text, "Quit?");
  SetMessageBoxSink(nullptr);
}

TEST(FileDialogsTest, ExecuteReturnsTheScriptedNameWithTheDefaultExtension) {
  // The process id in the folder name keeps concurrent runs apart.
  const fs::path folder = fs::temp_directory_path() / ("quellix-vcl-dialogs-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // taken.wav exists only for the save half below, where its name collides.
  std::ofstream(folder / "taken.wav") << "x";
  plat::DialogAnswer name;
  name.file_name = "song";
  name.filter_index = 2;  // the type picked from the drop-down list
  {
    ScriptedAnswers script({name});
    TOpenDialog open(nullptr);
    open.SetFilter("Wave Files(*.wav)|*.wav|All|*.*");
    open.SetDefaultExt("wav");
    open.SetInitialDir(folder.string());
    open.SetTitle("Open Wave File");
    // The scripted name "song" has no extension and no folder, so the default extension and the
    // initial folder complete it to folder/song.wav.
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(fs::path(open.FileName()), folder / "song.wav");
    EXPECT_EQ(open.Files()->Count(), 1);
    EXPECT_EQ(open.FilterIndex(), 2);
    // The filter string alternates descriptions and patterns separated by '|', and only the
    // descriptions are offered as choices.
    EXPECT_EQ(script.asked[0].choices, (std::vector<std::string>{"Wave Files(*.wav)", "All"}));
  }
  // "taken" plus the default extension names the existing taken.wav, so ofOverwritePrompt raises a
  // question and the scripted No refuses it: Execute returns false and FileName stays empty.
  name.file_name = "taken";
  ScriptedAnswers script({name, Press(plat::IDNO)});
  TSaveDialog save(nullptr);
  save.SetDefaultExt("wav");
  save.SetInitialDir(folder.string());
  save.SetOptions(TOpenOptions{ofOverwritePrompt});
  EXPECT_FALSE(save.Execute());
  EXPECT_EQ(save.FileName(), "");
  fs::remove_all(folder);
}

TEST(ColorDialogTest, ReturnsTheChosenColourAndKeepsCustomColours) {
  plat::DialogAnswer pick;
  pick.color = plat::RGB(10, 20, 30);
  pick.custom_colors = {plat::RGB(0x11, 0x22, 0x33)};
  ScriptedAnswers script({pick});
  TColorDialog dialog(nullptr);
  // The starting red is replaced by the colour the script answers with.
  dialog.SetColor(clRed);
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.Color(), static_cast<TColor>(plat::RGB(10, 20, 30)));
  // The custom colour is stored as six hex digits of its packed value, blue byte first: RGB(0x11,
  // 0x22, 0x33) reads back as 332211.
  EXPECT_EQ(dialog.CustomColors()->Values("ColorA"), "332211");
}

TEST(ColorDialogTest, OptionsReachTheDialogAndBadCustomColoursOfferWhite) {
  struct Case {
    TColorDialogOptions options;
    plat::DWORD flags;
  };
  // No options give no extra flags; each option adds its own CC_ flag.
  for (const Case& c :
       {Case{{}, 0}, Case{{cdFullOpen}, plat::CC_FULLOPEN},
        Case{{cdPreventFullOpen, cdSolidColor}, plat::CC_PREVENTFULLOPEN | plat::CC_SOLIDCOLOR}}) {
    plat::DialogAnswer pick;
    pick.color = plat::RGB(1, 2, 3);
    ScriptedAnswers script({pick});
    TColorDialog dialog(nullptr);
    dialog.SetOptions(c.options);
    // What a stored form may hold: junk, nothing, too many digits, a sign, a good entry.
    for (const char* line : {"ColorA=zz", "ColorB=", "ColorC=123456789AB", "ColorD=-1", "ColorE=00FF00"})
      dialog.CustomColors()->Add(line);
    ASSERT_TRUE(dialog.Execute());
    ASSERT_EQ(script.asked.size(), 1u);
    // In every case CC_RGBINIT is added to the options' flags, so the dialog opens on the current
    // colour.
    EXPECT_EQ(script.asked[0].flags, plat::CC_RGBINIT | c.flags);
    // Entries that are not six hex digits come back as white, and so does ColorP, which was never
    // added. Only the well-formed ColorE keeps its value.
    for (const char* name : {"ColorA", "ColorB", "ColorC", "ColorD", "ColorP"})
      EXPECT_EQ(dialog.CustomColors()->Values(name), "FFFFFF") << name;
    EXPECT_EQ(dialog.CustomColors()->Values("ColorE"), "00FF00");
  }
}

TEST(PrinterTest, PrintsPagesThroughTheCanvas) {
  // The PDF is read back with poppler's tools, so the test depends on them.
  QUELLIX_NEEDS("poppler", testsupport::HavePdfTools(),
                "pdftoppm or pdfinfo (poppler-utils) is not installed");
  const fs::path pdf = fs::temp_directory_path() / ("quellix-printer-" + std::to_string(::getpid()) + ".pdf");
  TPrinter printer;
  // Index 0 is the PDF printer, which writes to the file set next.
  EXPECT_EQ(printer.Printers()->Strings(0), plat::user::kPdfPrinterName);
  printer.SetPrinterIndex(0);
  printer.SetFileName(pdf.string());
  printer.SetTitle("Spectrum");
  // A4 is 210 mm wide, and at 150 dpi that is 210 / 25.4 * 150 = 1240 pixels. In landscape the
  // width becomes the 297 mm side, which is 1754 pixels.
  EXPECT_EQ(printer.PageWidth(), 1240);
  printer.SetOrientation(poLandscape);
  EXPECT_EQ(printer.PageWidth(), 1754);
  // Portrait is restored before BeginDoc because the probes on the rendered page assume that
  // layout.
  printer.SetOrientation(poPortrait);
  printer.BeginDoc();
  // A second BeginDoc while a document is open throws, and the first document goes on.
  EXPECT_THROW(printer.BeginDoc(), EPrinter);
  printer.Canvas()->Brush()->SetColor(clBlue);
  printer.Canvas()->FillRect(Rect(100, 100, 400, 400));
  printer.NewPage();
  // NewPage moves to page 2, which stays blank.
  EXPECT_EQ(printer.PageNumber(), 2);
  printer.EndDoc();
  EXPECT_FALSE(printer.Printing());
  // Two pages; the first shows the blue square.
  EXPECT_EQ(testsupport::PdfPageCount(pdf), 2);
  // Rendering at 150 dpi matches the printer's units, so (250, 250) falls inside the square drawn
  // from 100 to 400.
  const auto page = testsupport::RenderPdfPage(pdf, 150);
  ASSERT_TRUE(page) << "the printed file does not render";
  const uint32_t px = page->Pixel(250, 250);
  // The pixel is packed as 0xRRGGBB, so a low top byte means little red and a high low byte means
  // strong blue.
  EXPECT_LT(px >> 16, 60u);
  EXPECT_GT(px & 0xFF, 200u);
  fs::remove(pdf);
  // EndDoc with no open document throws as well.
  EXPECT_THROW(printer.EndDoc(), EPrinter);
}

// A form, never shown, printed on the PDF printer whose file the scripted
// save dialog names: its picture fills the page's width with its proportions kept.
TEST(FormPrintTest, PrintsTheFormsPictureFittedToOnePage) {
  QUELLIX_NEEDS("poppler", testsupport::HavePdfTools(),
                "pdftoppm or pdfinfo (poppler-utils) is not installed");
  testsupport::TempDir folder;
  InitApplication();
  InitForms();
  // SetPrinter returns the previous printer. old keeps it until the end, where it is swapped back
  // in and the test's printer is deleted.
  std::unique_ptr<TPrinter> old(SetPrinter(new TPrinter));
  Printer()->SetPrinterIndex(0);
  // The title must survive Print, which is checked after the form is gone.
  Printer()->SetTitle("kept");
  {
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetColor(clWhite);
    form.SetCaption("Form page");
    // Half the size of a 766 x 996 page window: 1240 x 1612 at 150 dpi on A4.
    form.SetClientWidth(383);
    form.SetClientHeight(498);
    // The form owns the panel, so destroying the form frees it.
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBevelOuter(bvNone);
    panel->SetColor(clBlue);
    panel->SetBounds(0, 0, 100, 100);
    // Paints a 40 by 40 red square in the client area's bottom-right corner, from 343,458 to
    // 383,498.
    form.OnPaint = [&form](TObject*) {
      form.Canvas()->Brush()->SetColor(clRed);
      form.Canvas()->FillRect(Rect(343, 458, 383, 498));
    };

    std::unique_ptr<TBitmap> image = form.GetFormImage();
    EXPECT_EQ(image->Width(), 383);
    EXPECT_EQ(image->Height(), 498);
    EXPECT_EQ(ColorToRGB(image->Canvas()->Pixels(50, 50)), ColorToRGB(clBlue));
    EXPECT_EQ(ColorToRGB(image->Canvas()->Pixels(380, 495)), ColorToRGB(clRed));

    // A cancelled file choice prints nothing and says nothing.
    {
      ScriptedAnswers cancel({Press(plat::IDCANCEL)});
      // A cancelled save dialog makes Print throw EAbort, leaving the printer marked aborted and
      // not printing.
      EXPECT_THROW(form.Print(), EAbort);
      EXPECT_TRUE(Printer()->Aborted());
      EXPECT_FALSE(Printer()->Printing());
    }

    const fs::path pdf = folder.path() / "form.pdf";
    plat::DialogAnswer save;
    save.file_name = pdf.string();
    ScriptedAnswers script({save});
    // The save dialog is the only request, so Print asks for the file name and for nothing else.
    form.Print();
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].kind, plat::DialogKind::Save);
  }
  EXPECT_EQ(Printer()->Title(), "kept");
  const fs::path pdf = folder.path() / "form.pdf";
  EXPECT_EQ(testsupport::PdfPageCount(pdf), 1);
  std::optional<testsupport::RenderedPage> page = testsupport::RenderPdfPage(pdf, 150);
  ASSERT_TRUE(page.has_value());
  // A4 at 150 dpi; the renderer rounds the paper's points up.
  EXPECT_NEAR(page->width, 1240, 1);
  EXPECT_NEAR(page->height, 1754, 1);
  struct Probe {
    int x, y;
    uint32_t rgb;
    const char* what;
  };
  // The 383-pixel-wide picture is scaled to the page's 1240 pixels, a factor of about 3.238. The
  // panel then spans 0 to 324, the red corner spans 1110 to 1240 across and 1483 to 1612 down, and
  // the paper below 1612 stays white.
  const Probe probes[] = {
      {100, 100, 0x0000FF, "the panel, a child window"},
      {330, 330, 0xFFFFFF, "the form beside the panel"},
      {1235, 1605, 0xFF0000, "the painted corner at the page's right edge"},
      {1100, 1470, 0xFFFFFF, "the form beside the corner"},
      {1235, 1625, 0xFFFFFF, "the paper below the picture"},
  };
  for (const Probe& p : probes) EXPECT_EQ(page->Pixel(p.x, p.y), p.rgb) << p.what;
  delete SetPrinter(old.release());
  DoneForms();
  DoneApplication();
}

// A form printed into a PDF on a full disk, or on one with room for only
// part of the document, so the write fails half-way: the printer says once
// that the document could not be written, no unreadable file takes the chosen
// name, an older file of that name stays byte for byte, and nothing else is
// left on the disk.
TEST(FormPrintTest, APrintOntoAFullDiskSaysSoAndKeepsTheOlderFile) {
  // The folder is made first because the probe volume is mounted inside it.
  testsupport::TempDir folder;
  QUELLIX_NEEDS("mount", testsupport::SmallVolume((folder.path() / "probe").string()).Mounted(),
                "no tmpfs can be mounted here");
  InitApplication();
  InitForms();
  std::unique_ptr<TPrinter> old(SetPrinter(new TPrinter));
  Printer()->SetPrinterIndex(0);
  // Prints a page of stripes, which does not pack into a few blocks, and
  // returns what the user was told: the printer's error and every message
  // but the question whether to replace an older file.
  auto print = [](const fs::path& pdf) {
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetColor(clWhite);
    form.SetClientWidth(383);
    form.SetClientHeight(498);
    form.OnPaint = [&form](TObject*) {
      for (int x = 0; x < 383; x += 2) {
        // One-pixel stripes at every even x, each with a colour computed from x.
        form.Canvas()->Brush()->SetColor(static_cast<TColor>((x * 2654435761u) & 0xFFFFFF));
        form.Canvas()->FillRect(Rect(x, 0, x + 1, 498));
      }
    };
    plat::DialogAnswer save;
    save.file_name = pdf.string();
    ScriptedAnswers script({save});
    std::vector<std::string> told;
    // Only EPrinter is caught, so any other exception from Print fails the test.
    try {
      form.Print();
    } catch (const EPrinter& e) {
      told.push_back(e.Message());
    }
    // The script holds only the file name, so a replace question is recorded but gets no answer
    // from the list. It is left out so that only what reports a result counts.
    for (const plat::DialogRequest& r : script.asked)
      if (r.kind == plat::DialogKind::MessageBox &&
          r.text.find("Do you want to replace it?") == std::string::npos)
        told.push_back(r.text);
    return told;
  };
  constexpr off_t kRoom = 8 * 1024;
  EXPECT_TRUE(print(folder.path() / "whole.pdf").empty());
  // The whole document must exceed 4 * 8 KiB, so 8 KiB of room is sure to cut the write off
  // part-way.
  ASSERT_GT(fs::file_size(folder.path() / "whole.pdf"), 4 * kRoom) << "the document fits the room";

  struct Case {
    const char* what;
    bool older;
    off_t room;
  } cases[] = {
      {"a new file, no room", false, 0},
      {"over an older file, no room", true, 0},
      {"over an older file, room for part of it", true, kRoom},
  };
  const std::string older_bytes = "%PDF-1.5 the older print";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The index of the case in the array names a separate volume for it: 0, 1 or 2.
    const fs::path volume = folder.path() / std::to_string(&c - cases);
    testsupport::SmallVolume small(volume.string());
    ASSERT_TRUE(small.Mounted());
    const fs::path pdf = volume / "form.pdf";
    // The older file is written before the fill, so it already holds its space.
    if (c.older) std::ofstream(pdf, std::ios::binary) << older_bytes;
    // The fill leaves a file named filler on the volume, which the listings below expect.
    ASSERT_TRUE(testsupport::FillLeaving(volume, c.room));
    const std::vector<std::string> told = print(pdf);
    // Exactly one report: either the printer's error or a single message, never both.
    ASSERT_EQ(told.size(), 1u) << "the print went through, or was told of more than once";
    EXPECT_NE(told[0].find("could not be written"), std::string::npos) << told[0];
    EXPECT_FALSE(Printer()->Printing());
    std::vector<std::string> names;
    // The names are sorted so the comparison does not depend on directory order.
    for (const auto& entry : fs::directory_iterator(volume)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    if (c.older) {
      std::ifstream in(pdf, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), older_bytes);
      EXPECT_EQ(names, (std::vector<std::string>{"filler", "form.pdf"}));
    } else {
      EXPECT_EQ(names, std::vector<std::string>{"filler"});
    }
  }
  delete SetPrinter(old.release());
  DoneForms();
  DoneApplication();
}

}  // namespace
}  // namespace vcl
