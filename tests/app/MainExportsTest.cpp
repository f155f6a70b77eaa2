// Exports on the headless main window through the scripted save dialog: the
// spreadsheet text and the equaliser files of a known pair of results, the
// JPEG of a pair and of the live view, and what a cancelled save leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Exports.h"
#include "app/MainForm.h"
#include "app/MainWindowFixture.h"
#include "app/Projects.h"
#include "app/Scans.h"
#include "app/SpecBack.h"
#include "platform/kernel/Locale.h"
#include "platform/shell/ShellExecute.h"
#include "platform/user/Geometry.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/Streams.h"
#include "support/SmallVolume.h"

namespace {

using app::FrmMain;

std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> ReadLines(const std::string& name) {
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
  // A click in the middle of the control, as the user gives it.
  static void Click(vcl::TWinControl* control) {
    plat::RECT r{};
    plat::GetWindowRect(control->Handle(), &r);
    static_cast<plat::backend::HeadlessBackend&>(plat::backend::Current())
        .InjectClick(plat::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    mainwindow::Pump();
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
  const std::vector<std::string> lines = ReadLines(xls);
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
  EXPECT_EQ(ReadLines(folder + "eq_q.sav"), want);
  // Slot 4 has no highest values.
  EXPECT_EQ(ReadLines(folder + "eq_n.sav"), std::vector<std::string>(31, "0"));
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
    if (!volume.Mounted()) GTEST_SKIP() << "by design: cannot mount a small file system here";
    Start();
    ASSERT_TRUE(app::PreparePeakDataFolder());
    WritePairResults();
    // The previous pair's picture.
    vcl::TBitmap previous;
    previous.SetWidth(8);
    previous.SetHeight(8);
    previous.SaveToFile(app::AnalyzerPictureFile());
    const std::string previous_bytes = ReadAll(app::AnalyzerPictureFile());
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
    EXPECT_EQ(ReadAll(app::AnalyzerPictureFile()), previous_bytes);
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
    if (!volume.Mounted()) GTEST_SKIP() << "by design: cannot mount a small file system here";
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
    EXPECT_EQ(ReadAll(target), "older");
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

}  // namespace
