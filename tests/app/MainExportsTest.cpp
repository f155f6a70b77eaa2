// Exports on the headless main window through the scripted save dialog: the
// spreadsheet text and the equaliser files of a known pair of results, the
// JPEG of a pair and of the live view, and what a cancelled save leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/Exports.h"
#include "app/MainForm.h"
#include "app/MainWindowFixture.h"
#include "app/Projects.h"
#include "app/Scans.h"
#include "app/SpecBack.h"
#include "displays/MMSpectrum.h"
#include "platform/kernel/Locale.h"
#include "platform/shell/ShellExecute.h"
#include "platform/user/Geometry.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/Streams.h"
#include "support/Pixels.h"
#include "support/SmallVolume.h"

namespace {

using app::FrmMain;

std::string ReadExport(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> ReadCrlfLines(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> lines;
  std::string all = text.str();
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find("\r\n", at);
    if (end == std::string::npos) end = all.size();
    lines.push_back(all.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

void WriteValues(const std::string& name, int count, int32_t (*value)(int)) {
  std::ofstream out(name, std::ios::binary);
  for (int i = 0; i < count; ++i) out << value(i) << "\r\n";
}

std::pair<int, int> JpegSize(const std::string& name) {
  vcl::TJPEGImage jpeg;
  vcl::TFileStream in(name, vcl::fmOpenRead);
  jpeg.LoadFromStream(in);
  return {jpeg.Width(), jpeg.Height()};
}

// A click in the middle of the control, as the user gives it.
void Click(vcl::TWinControl* control) {
  plat::RECT r{};
  plat::GetWindowRect(control->Handle(), &r);
  static_cast<plat::backend::HeadlessBackend&>(plat::backend::Current())
      .InjectClick(plat::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  mainwindow::Pump();
}

class MainExportsTest : public mainwindow::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    plat::SetLocaleSeparators(plat::LocaleSeparators{'.', ','});
    plat::SetShellSink([this](const plat::ShellCall& call) { opened_.push_back(call.file); });
  }
  void TearDown() override {
    plat::SetShellSink({});
    plat::SetLocaleSeparators(std::nullopt);
    MainWindowTest::TearDown();
  }
  // Both result files of slots 1 and 4, the first pair, in the peak-data folder.
  static void WritePairResults() {
    const std::string folder = app::PeakDataFolder();
    for (int slot : {1, 4}) {
      WriteValues(app::ScanAverageFile(folder, slot), 1024, [](int) { return 29000; });
      WriteValues(app::ScanHighestFile(folder, slot), 1024, [](int) { return 290000; });
    }
  }
  std::vector<std::string> opened_;
};

// The two exports of text the average page's first pair gives, each through
// its button.
struct TextExport {
  const char* what;
  vcl::TWinControl* (*button)();
  std::string (*target)();  // the file the export writes first
  bool asks_for_a_name;
};
const TextExport kTextExports[] = {
    {"spreadsheet text", []() -> vcl::TWinControl* { return FrmMain->btn_txt; },
     [] { return app::ExcelExportFolder() + "pair.xls"; }, true},
    {"equaliser files", []() -> vcl::TWinControl* { return FrmMain->Button22; },
     [] { return app::PeakDataFolder() + "eq_q.sav"; }, false},
};

TEST_F(MainExportsTest, PairsAndTheViewAreExportedOnlyWhenTheSaveIsConfirmed) {
  Start();
  ASSERT_TRUE(app::PreparePeakDataFolder());
  const std::string folder = app::PeakDataFolder();
  WriteValues(app::ScanAverageFile(folder, 1), 1024, [](int) { return 290000; });
  WriteValues(app::ScanAverageFile(folder, 4), 1024, [](int) { return 29000; });
  // Line i is i dB against the equaliser's reference; as long as an FFT 4096 scan's file.
  WriteValues(app::ScanHighestFile(folder, 1), 2048, [](int i) {
    return i <= 60 ? static_cast<int32_t>(std::lround(131072 * std::pow(10.0, i / 20.0))) : 1;
  });
  FrmMain->rg_octave->SetItemIndex(4);
  ASSERT_EQ(FrmMain->MMSpectrum1->FFTLength(), 2048);
  FrmMain->rg_Show->SetItemIndex(0);

  // Cancelled: nothing written and nothing opened.
  FrmMain->btn_txtClick(nullptr);
  ASSERT_FALSE(file_dialogs_.empty());
  EXPECT_EQ(file_dialogs_.back().title, "Save Sonavex Excel export");
  EXPECT_TRUE(std::filesystem::is_directory(app::UserDataFolder() + "Analyzer Excel export"));
  EXPECT_TRUE(opened_.empty());

  const std::string xls = temp_.File("pair.xls");
  file_answers_.push_back(xls);
  FrmMain->btn_txtClick(nullptr);
  const std::vector<std::string> lines = ReadCrlfLines(xls);
  ASSERT_EQ(lines.size(), 1023u);
  EXPECT_EQ(lines[0], "0.10 amp1;-19.90 amp2;21.53 freq");
  EXPECT_EQ(lines[1022], "0.10 amp1;-19.90 amp2;22025.19 freq");
  EXPECT_EQ(opened_, std::vector<std::string>{xls});

  // The pair's picture, in the renderer's size, which is the spectrum's.
  const std::string pair_jpg = temp_.File("pair.jpg");
  file_answers_.push_back(pair_jpg);
  FrmMain->Button11Click(nullptr);
  EXPECT_EQ(file_dialogs_.back().title, "Save Sonavex screen shot as jpg");
  const std::pair<int, int> view_size{FrmMain->MMSpectrum1->Width(), FrmMain->MMSpectrum1->Height()};
  EXPECT_EQ(JpegSize(pair_jpg), view_size);
  EXPECT_TRUE(std::filesystem::exists(app::AnalyzerPictureFile()));
  EXPECT_EQ(opened_.back(), pair_jpg);

  // The highest values: an over-long file fills the equaliser's table and no more.
  ASSERT_EQ(FrmMain->MMSpectrum1->SampleRate(), 44100);
  FrmMain->rg_Show->SetItemIndex(1);
  const size_t opened_before = opened_.size();
  // Where nothing opens documents, the shell has said so for the files above.
  messages_.clear();
  FrmMain->Button22Click(nullptr);
  std::vector<std::string> want = {"14", "18", "22", "28", "36"};
  for (int i = 5; i <= 30; ++i) want.push_back((i < 10 ? " " : "") + std::to_string(i));
  EXPECT_EQ(ReadCrlfLines(folder + "eq_q.sav"), want);
  // Slot 4 has no highest values.
  EXPECT_EQ(ReadCrlfLines(folder + "eq_n.sav"), std::vector<std::string>(31, "0"));
  EXPECT_EQ(FrmMain->Bands().Count(), 0);
  // No equaliser beside the program: nothing started and nothing said.
  EXPECT_EQ(opened_.size(), opened_before);
  EXPECT_TRUE(messages_.empty()) << messages_.front();

  // The live view: its values kept, the view frozen, the picture in its size.
  FrmMain->rg_octave->SetItemIndex(0);
  const std::string view_jpg = temp_.File("view.jpg");
  FrmMain->btn_jpgClick(nullptr);
  EXPECT_TRUE(std::filesystem::exists(folder + "default_jpg.sav"));
  EXPECT_FALSE(std::filesystem::exists(view_jpg));
  EXPECT_EQ(opened_.back(), pair_jpg) << "a cancelled save opens nothing";
  file_answers_.push_back(view_jpg);
  FrmMain->btn_jpgClick(nullptr);
  EXPECT_EQ(JpegSize(view_jpg), view_size);
  EXPECT_FALSE(FrmMain->MMConnector1->AutoTrigger());
  EXPECT_EQ(opened_.back(), view_jpg);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// "Create jpg" when the pair's picture cannot be written (a full disk, a
// read-only one): the user is told why, no save dialog opens, nothing is
// opened, and the previous pair's picture is left as it was rather than
// passed off as this pair's.
TEST_F(MainExportsTest, CreateJpgAfterAFailedPairPictureSaysWhyAndOpensNothing) {
  enum class Fault { kFull, kReadOnly };
  struct Case {
    const char* what;
    Fault fault;
    const char* why;
  };
  const Case cases[] = {
      {"disk full", Fault::kFull, "No space left on device"},
      {"disk read-only", Fault::kReadOnly, "Read-only file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The program's data folder on a small volume of its own.
    testsupport::SmallVolume volume(app::UserDataFolder());
    QUELLIX_NEEDS("mount", volume.Mounted(), "cannot mount a small file system here");
    Start();
    ASSERT_TRUE(app::PreparePeakDataFolder());
    WritePairResults();
    // The previous pair's picture.
    vcl::TBitmap previous;
    previous.SetWidth(8);
    previous.SetHeight(8);
    previous.SaveToFile(app::AnalyzerPictureFile());
    const std::string previous_bytes = ReadExport(app::AnalyzerPictureFile());
    ASSERT_FALSE(previous_bytes.empty());
    if (c.fault == Fault::kFull) {
      ASSERT_TRUE(testsupport::FillLeaving(app::UserDataFolder()));
    }
    if (c.fault == Fault::kReadOnly) {
      ASSERT_TRUE(volume.MakeReadOnly());
    }

    file_answers_.push_back(temp_.File("pair.jpg"));
    errors_.clear();
    const size_t dialogs_before = file_dialogs_.size();
    Click(FrmMain->btn_average);
    ASSERT_TRUE(FrmMain->PanAverage->Visible());
    Click(FrmMain->Button11);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("picture of the pair could not be made"), std::string::npos) << errors_[0];
    EXPECT_NE(errors_[0].find(c.why), std::string::npos) << errors_[0];
    EXPECT_EQ(file_dialogs_.size(), dialogs_before) << "a save dialog offered the previous picture";
    EXPECT_TRUE(opened_.empty()) << opened_.front();
    EXPECT_FALSE(std::filesystem::exists(temp_.File("pair.jpg")));
    EXPECT_EQ(ReadExport(app::AnalyzerPictureFile()), previous_bytes);
    file_answers_.clear();
    Stop();
  }
}

// An export onto a full disk: the user is told once why, with the file's
// name, the older file of that name stays as it was, no temporary is left,
// and nothing is opened or started.
TEST_F(MainExportsTest, TextExportsOntoAFullDiskSayWhyOnceAndOpenNothing) {
  for (const TextExport& e : kTextExports) {
    SCOPED_TRACE(e.what);
    testsupport::SmallVolume volume(app::UserDataFolder());
    QUELLIX_NEEDS("mount", volume.Mounted(), "cannot mount a small file system here");
    Start();
    FrmMain->rg_Show->SetItemIndex(0);
    ASSERT_TRUE(app::PreparePeakDataFolder());
    WritePairResults();
    const std::string target = e.target();
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    std::ofstream(target, std::ios::binary) << "older";
    ASSERT_TRUE(testsupport::FillLeaving(app::UserDataFolder()));
    const auto listing = [&] {
      std::vector<std::string> names;
      for (const auto& entry :
           std::filesystem::directory_iterator(std::filesystem::path(target).parent_path()))
        names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    };
    const std::vector<std::string> before = listing();

    if (e.asks_for_a_name) file_answers_.push_back(target);
    message_button_ = plat::IDYES;  // the older file is to be replaced
    errors_.clear();
    messages_.clear();
    Click(FrmMain->btn_average);
    ASSERT_TRUE(FrmMain->PanAverage->Visible());
    Click(e.button());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find(target), std::string::npos) << errors_[0];
    EXPECT_NE(errors_[0].find("No space left on device"), std::string::npos) << errors_[0];
    // Only the question whether to replace the older file.
    ASSERT_EQ(messages_.size(), e.asks_for_a_name ? 1u : 0u);
    if (e.asks_for_a_name) {
      EXPECT_NE(messages_[0].find("replace it?"), std::string::npos) << messages_[0];
    }
    EXPECT_TRUE(opened_.empty()) << opened_.front();
    EXPECT_EQ(ReadExport(target), "older");
    EXPECT_EQ(listing(), before);
    file_answers_.clear();
    Stop();
  }
}

// A result file cut short in its last line (a copy that stopped part-way)
// stops the export before anything is asked or written: one message names
// the file and the line, and no file is made from the values.
TEST_F(MainExportsTest, AResultFileCutInItsLastLineStopsTheExportWithOneMessageNamingIt) {
  Start();
  FrmMain->rg_Show->SetItemIndex(0);
  ASSERT_TRUE(app::PreparePeakDataFolder());
  WritePairResults();
  // 1024 lines of "29000\r\n"; the last one keeps "290".
  const std::string cut = app::ScanAverageFile(app::PeakDataFolder(), 4);
  ASSERT_EQ(std::filesystem::file_size(cut), 1024u * 7);
  std::filesystem::resize_file(cut, 1023u * 7 + 3);
  Click(FrmMain->btn_average);
  ASSERT_TRUE(FrmMain->PanAverage->Visible());
  for (const TextExport& e : kTextExports) {
    SCOPED_TRACE(e.what);
    if (e.asks_for_a_name) file_answers_.push_back(e.target());
    errors_.clear();
    messages_.clear();
    const size_t dialogs_before = file_dialogs_.size();
    Click(e.button());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("\"" + cut + "\" ends in the middle of line 1024"), std::string::npos)
        << errors_[0];
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(file_dialogs_.size(), dialogs_before);
    EXPECT_TRUE(opened_.empty()) << opened_.front();
    EXPECT_FALSE(std::filesystem::exists(e.target()));
    file_answers_.clear();
  }
}

// ---- the live view's picture ----

using testsupport::Rgb;

// The pixels of an image, row by row, as 0x00RRGGBB.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

Image ReadJpeg(const std::string& name) {
  vcl::TJPEGImage jpeg;
  vcl::TFileStream in(name, vcl::fmOpenRead);
  jpeg.LoadFromStream(in);
  vcl::TBitmap* bitmap = jpeg.Bitmap();
  Image image{bitmap->Width(), bitmap->Height(), {}};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) image.pixels.push_back(Rgb(bitmap->Canvas()->Pixels(x, y)));
  return image;
}

// The control as the screen shows it.
Image ScreenImage(vcl::TControl* control) {
  const auto shot = static_cast<plat::backend::HeadlessBackend&>(plat::backend::Current()).ScreenSnapshot();
  const vcl::TPoint origin = control->ClientToScreen(vcl::TPoint{0, 0});
  Image image{control->Width(), control->Height(), {}};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.pixels.push_back(shot->Pixel(origin.x + x, origin.y + y) & 0xFFFFFF);
  return image;
}

class ViewExportTest : public mainwindow::LoopbackToneTest {
 protected:
  void SetUp() override {
    LoopbackToneTest::SetUp();
    plat::SetShellSink([](const plat::ShellCall&) {});
  }
  void TearDown() override {
    plat::SetShellSink({});
    LoopbackToneTest::TearDown();
  }
};

// The live view's JPEG in the 1/3-octave mode with a 3.3 kHz tone: the
// frequency axis says what the screen's says, so the tone's band stands over
// its own label, and the plot shows the segments the screen shows, no unlit
// ones.
TEST_F(ViewExportTest, TheViewsJpegShowsTheScreensFrequencyAxisAndSegments) {
  Start();
  app::TFrmMain* w = FrmMain;
  displays::TMMSpectrum* view = w->MMSpectrum1;
  w->rg_octave->SetItemIndex(0);
  ASSERT_EQ(w->Bands().Count(), 32);
  constexpr int32_t kBand = 22;
  ASSERT_TRUE(view->CustomFreqLabels());
  ASSERT_EQ(view->FreqLabel(kBand), 3150);
  ASSERT_FALSE(view->DrawInactive());
  generator_.SetFrequency(3300.0f);
  tone_.Start();
  ASSERT_TRUE(Await([&] { return view->DisplayValue(kBand) > 32767 * 120 / 20; }));
  Click(w->btn_analyzer);
  const std::string jpg = temp_.File("view.jpg");
  file_answers_.push_back(jpg);
  Click(w->btn_jpg);
  ASSERT_TRUE(std::filesystem::exists(jpg));
  // The view stays as it was saved.
  mainwindow::Pump();
  const Image screen = ScreenImage(view);
  const Image picture = ReadJpeg(jpg);
  ASSERT_EQ(picture.width, screen.width);
  ASSERT_EQ(picture.height, screen.height);

  const vcl::TRect plot = view->DrawRect();
  auto near = [](uint32_t a, uint32_t b, int within) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > within)
        return false;
    return true;
  };
  // The tone's bar: the columns lit a quarter down the plot, where no other band reaches.
  auto lit_columns = [&](const Image& image) {
    std::pair<int, int> span{-1, -1};
    const int y = plot.top + view->DrawHeight() / 4;
    for (int x = plot.left; x < plot.left + view->DrawWidth(); ++x)
      if (near(image.At(x, y), Rgb(view->Bar1Color()), 60)) {
        if (span.first < 0) span.first = x;
        span.second = x;
      }
    return span;
  };
  const std::pair<int, int> bar = lit_columns(screen);
  ASSERT_GT(bar.second - bar.first, 10) << "no bar on the screen";
  const std::pair<int, int> pictured = lit_columns(picture);
  EXPECT_NEAR(pictured.first, bar.first, 1);
  EXPECT_NEAR(pictured.second, bar.second, 1);

  // The axis's labels: the ink of the strip of text below the plot and its
  // ticks, against the strip's commonest colour, is where the screen has it,
  // within a pixel.
  const int be = view->BevelExtent();
  const int strip_top = plot.bottom + be + 3 + 6;
  const int strip_bottom =
      std::min(plot.bottom + be + 3 + displays::TMMSpectrum::kFreqScaleHeight, screen.height);
  auto ink = [&](const Image& image) {
    std::map<uint32_t, int> counts;
    for (int y = strip_top; y < strip_bottom; ++y)
      for (int x = 0; x < image.width; ++x) ++counts[image.At(x, y)];
    uint32_t ground = counts.begin()->first;
    for (const auto& [colour, n] : counts)
      if (n > counts[ground]) ground = colour;
    std::vector<bool> mask(image.pixels.size());
    for (int y = strip_top; y < strip_bottom; ++y)
      for (int x = 0; x < image.width; ++x)
        mask[static_cast<size_t>(y * image.width + x)] = !near(image.At(x, y), ground, 96);
    return mask;
  };
  const std::vector<bool> screen_ink = ink(screen), picture_ink = ink(picture);
  // Ink of one mask with none of the other's within a pixel.
  auto strays = [&](const std::vector<bool>& of, const std::vector<bool>& in, int from_x, int to_x) {
    int n = 0;
    for (int y = strip_top; y < strip_bottom; ++y)
      for (int x = from_x; x < to_x; ++x) {
        if (!of[static_cast<size_t>(y * screen.width + x)]) continue;
        bool matched = false;
        for (int dy = -1; dy <= 1 && !matched; ++dy)
          for (int dx = -1; dx <= 1 && !matched; ++dx) {
            const int yy = y + dy, xx = x + dx;
            matched = yy >= strip_top && yy < strip_bottom && xx >= 0 && xx < screen.width &&
                      in[static_cast<size_t>(yy * screen.width + xx)];
          }
        n += !matched;
      }
    return n;
  };
  int screen_inked = 0;
  for (int y = strip_top; y < strip_bottom; ++y)
    for (int x = bar.first; x <= bar.second; ++x)
      screen_inked += screen_ink[static_cast<size_t>(y * screen.width + x)];
  ASSERT_GT(screen_inked, 20) << "no label under the tone's bar on the screen";
  EXPECT_EQ(strays(screen_ink, picture_ink, bar.first, bar.second + 1), 0)
      << "the tone's band stands over another label";
  EXPECT_EQ(strays(picture_ink, screen_ink, bar.first, bar.second + 1), 0)
      << "the tone's band stands over another label";
  EXPECT_LE(strays(screen_ink, picture_ink, 0, screen.width), 10) << "the axis differs from the screen's";
  EXPECT_LE(strays(picture_ink, screen_ink, 0, screen.width), 10) << "the axis differs from the screen's";

  // No unlit segments: hardly a pixel of the plot in the unlit colours.
  const displays::TMMSpectrum* renderer = app::fSpecBack->SpeckBack;
  int unlit = 0;
  for (int y = plot.top; y < plot.top + view->DrawHeight(); ++y)
    for (int x = plot.left; x < plot.left + view->DrawWidth(); ++x)
      for (vcl::TColor c :
           {renderer->Inactive1Color(), renderer->Inactive2Color(), renderer->Inactive3Color()})
        unlit += near(picture.At(x, y), Rgb(c), 24);
  EXPECT_LT(unlit, view->DrawWidth() * view->DrawHeight() / 1000) << "unlit segments fill the plot";
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

}  // namespace
