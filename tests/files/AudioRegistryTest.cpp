// The file-class registry: lookup order by priority, the combined open-dialog
// filter, and the base interface's abstract operations.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "files/FileUnits.h"
#include "files/MMAudio.h"
#include "files/MMObjLst.h"
#include "files/MMWave.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/FormWriter.h"
#include "platform/vcl/TypInfo.h"

namespace filestest {

using namespace files;

// Stand-ins for the MPEG and CD audio classes, which arrive later, and a
// third with the wave class's filter.
class TTestMpegFile : public TMMCustomFile {
  VCL_DECLARE_CLASS(TTestMpegFile, TMMCustomFile)
 public:
  explicit TTestMpegFile(vcl::TComponent* owner) : TMMCustomFile(owner) {}
  static TMMAudioFileType FileTypeId() { return ftMpeg; }
  static std::string GetFilter() {
    return "MPEG Files (*.mp?;*.atx)|*.mp2;*.mp3;*.atx|Antex Files (*.atx)|*.atx";
  }
};
class TTestCdaFile : public TMMCustomFile {
  VCL_DECLARE_CLASS(TTestCdaFile, TMMCustomFile)
 public:
  explicit TTestCdaFile(vcl::TComponent* owner) : TMMCustomFile(owner) {}
  static TMMAudioFileType FileTypeId() { return ftCDA; }
  static std::string GetFilter() { return "Digital Audio File (*.cda)|*.cda"; }
};
class TTestWavFile : public TMMCustomFile {
  VCL_DECLARE_CLASS(TTestWavFile, TMMCustomFile)
 public:
  explicit TTestWavFile(vcl::TComponent* owner) : TMMCustomFile(owner) {}
  static TMMAudioFileType FileTypeId() { return ftWave; }
  static std::string GetFilter() { return "Wave Files(*.wav)|*.wav"; }
};
VCL_IMPLEMENT_CLASS(TTestMpegFile)
VCL_IMPLEMENT_CLASS(TTestCdaFile)
VCL_IMPLEMENT_CLASS(TTestWavFile)

namespace {

class AudioRegistry : public ::testing::Test {
 protected:
  // The registry is cleared before and after each test, so every test starts empty and leaves no
  // classes behind for the next.
  void SetUp() override { ClearFileClasses(); }
  void TearDown() override { ClearFileClasses(); }

  // Lists the registered class names in lookup order, each followed by a space, so every expected
  // string ends with one.
  static std::string Order() {
    std::string names;
    for (const TMMFileClass* c : RegisteredFileClasses()) names += c->ClassName() + " ";
    return names;
  }
};

// A lower priority number comes first: 1, 4 and 5 give MPEG, CD audio, wave. Registering a class
// again, even with 0 or 9, keeps its first place.
TEST_F(AudioRegistry, PriorityDecidesTheOrderAndASecondRegistrationChangesNothing) {
  EXPECT_EQ(FindFileClass(ftWave), nullptr);
  // With nothing registered the filter is empty, even when the leading all-files entry is asked
  // for.
  EXPECT_EQ(BuildAudioFileFilter(true), "");
  RegisterFileClass(FileClassOf<TTestWavFile>(), 5);
  RegisterFileClass(FileClassOf<TTestMpegFile>(), 1);
  RegisterFileClass(FileClassOf<TTestCdaFile>(), 4);
  EXPECT_EQ(Order(), "TTestMpegFile TTestCdaFile TTestWavFile ");
  RegisterFileClass(FileClassOf<TTestWavFile>(), 0);
  RegisterFileClass(FileClassOf<TTestMpegFile>(), 9);
  EXPECT_EQ(Order(), "TTestMpegFile TTestCdaFile TTestWavFile ");
  EXPECT_EQ(FindFileClass(ftCDA), &FileClassOf<TTestCdaFile>());
  // No class was registered for ftWMA or ftNone, so both lookups find nothing.
  EXPECT_EQ(FindFileClass(ftWMA), nullptr);
  EXPECT_EQ(FindFileClass(ftNone), nullptr);
}

// With equal priorities the classes keep the order in which they were registered.
TEST_F(AudioRegistry, EqualPrioritiesKeepRegistrationOrder) {
  RegisterFileClass(FileClassOf<TTestCdaFile>(), 3);
  RegisterFileClass(FileClassOf<TTestWavFile>(), 3);
  RegisterFileClass(FileClassOf<TTestMpegFile>(), 3);
  EXPECT_EQ(Order(), "TTestCdaFile TTestWavFile TTestMpegFile ");
}

TEST_F(AudioRegistry, TheFilterLeadsWithAllAudioFilesOnlyForTwoClassesOrMore) {
  RegisterFileClass(FileClassOf<TTestWavFile>(), 5);
  // One class alone gives just its own filter: the all-files entry appears only when two or more
  // classes are registered.
  EXPECT_EQ(BuildAudioFileFilter(true), "Wave Files(*.wav)|*.wav");
  RegisterFileClass(FileClassOf<TTestMpegFile>(), 1);
  RegisterFileClass(FileClassOf<TTestCdaFile>(), 4);
  const std::string joined =
      "MPEG Files (*.mp?;*.atx)|*.mp2;*.mp3;*.atx|Antex Files (*.atx)|*.atx|"
      "Digital Audio File (*.cda)|*.cda|Wave Files(*.wav)|*.wav";
  EXPECT_EQ(BuildAudioFileFilter(false), joined);
  // The all-files entry joins the merged patterns in priority order; *.atx appears once, though
  // the MPEG filter names it twice.
  EXPECT_EQ(BuildAudioFileFilter(true),
            "All Audio Files (*.mp2;*.mp3;*.atx;*.cda;*.wav)|*.mp2;*.mp3;*.atx;*.cda;*.wav|" + joined);
}

// RegisterFileUnits only enters the units in the table. Initialize runs them, which registers the
// three file classes and the envelope point item class, and Finalize undoes this.
TEST_F(AudioRegistry, StartUpRegistersTheMpegTheCDAndTheWaveClassInOrder) {
  plat::UnitTable table;
  RegisterFileUnits(table);
  ASSERT_TRUE(table.IsRegistered("MMAudReg"));
  table.Initialize();
  EXPECT_EQ(FindFileClass(ftWave), &FileClassOf<TMMWaveFile>());
  EXPECT_NE(vcl::GetClass("TMMWaveFile"), nullptr);
  EXPECT_NE(FindItemClass("TMMEnvelopePoint"), nullptr);
  EXPECT_NE(vcl::GetClass("TMMMPEGFile"), nullptr);
  EXPECT_NE(vcl::GetClass("TMMCDAFile"), nullptr);
  // The CD audio class goes between them.
  EXPECT_EQ(Order(), "TMMMPEGFile TMMCDAFile TMMWaveFile ");
  EXPECT_EQ(
      BuildAudioFileFilter(true),
      "All Audio Files (*.mp1;*.mp2;*.mp3;*.mpga;*.atx;*.cda;*.wav;*.bwf;*.wave)|"
      "*.mp1;*.mp2;*.mp3;*.mpga;*.atx;*.cda;*.wav;*.bwf;*.wave|"
      "MPEG Files (*.mp1;*.mp2;*.mp3;*.mpga;*.atx)|*.mp1;*.mp2;*.mp3;*.mpga;*.atx|Antex Files (*.atx)|*.atx|"
      "Digital Audio File (*.cda)|*.cda|Wave Files(*.wav;*.bwf;*.wave)|*.wav;*.bwf;*.wave");

  // A form description holds a wave file with its wave's settings.
  vcl::TComponent root(nullptr);
  // Dotted names such as Wave.TimeFormat set the settings of the wave object that the wave file
  // component holds.
  vcl::ReadFormText(&root,
                    "object Root: TComponent\n"
                    "  object WaveFile1: TMMWaveFile\n"
                    "    Wave.TimeFormat = tfMillisecond\n"
                    "    Wave.FileMustExist = False\n"
                    "    Wave.IOBufferSize = 65536\n"
                    "    OverwriteExisting = False\n"
                    "  end\n"
                    "end\n");
  auto* wave_file = dynamic_cast<TMMWaveFile*>(root.FindComponent("WaveFile1"));
  ASSERT_NE(wave_file, nullptr);
  EXPECT_EQ(wave_file->Wave()->TimeFormat(), engine::tfMillisecond);
  EXPECT_FALSE(wave_file->Wave()->FileMustExist());
  EXPECT_EQ(wave_file->Wave()->IOBufferSize(), 65536);
  EXPECT_FALSE(wave_file->OverwriteExisting());
  // Written back, only the changed settings appear, and they read the same.
  const std::string written = vcl::WriteFormText(&root);
  for (const char* line : {"Wave.TimeFormat = tfMillisecond", "Wave.FileMustExist = False",
                           "Wave.IOBufferSize = 65536", "OverwriteExisting = False"})
    EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
  for (const char* absent : {"SampleRate", "BitLength", "DataSize", "Enabled"})
    EXPECT_EQ(written.find(absent), std::string::npos) << absent << "\n" << written;
  vcl::TComponent again(nullptr);
  vcl::ReadFormText(&again, written);
  auto* copy = dynamic_cast<TMMWaveFile*>(again.FindComponent("WaveFile1"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Wave()->IOBufferSize(), 65536);
  // After Finalize the wave class is gone from the registry, so the lookup finds nothing.
  table.Finalize();
  EXPECT_EQ(FindFileClass(ftWave), nullptr);
}

// Takes the pattern field of each description|pattern pair and splits it on ';'. Empty parts are
// dropped, and so is any part already found as a substring of the merged text: in
// "A|*.wav|B|*.wa", "*.wa" is inside "*.wav" and is left out. A trailing description with no
// pattern adds nothing.
TEST(MergeExtensionList, TakesPatternPartsAndSkipsContainedOnes) {
  struct Case {
    const char* filter;
    const char* merged;
  } cases[] = {
      {"", ""},
      {"Wave|*.wav", "*.wav"},
      {"A|*.mp2;*.mp3;*.atx|B|*.atx", "*.mp2;*.mp3;*.atx"},
      {"A|*.a;|B|*.b", "*.a;*.b"},
      {"A|*.wav|B|*.wa", "*.wav"},  // a substring counts as present
      {"A|*.x|B", "*.x"},
  };
  for (const Case& c : cases) EXPECT_EQ(MergeExtensionList(c.filter), c.merged) << c.filter;
}

// The base class reports 0 for sample rate, channels and bit rate. Block size, opening a file and
// reading tags throw EAbstractError, and its file-info and can-open checks return false.
TEST(CustomFile, BaseOperations) {
  TTestCdaFile file(nullptr);
  EXPECT_TRUE(file.GetEnabled());
  file.SetEnabled(false);
  EXPECT_FALSE(file.GetEnabled());
  EXPECT_EQ(file.GetSampleRate(), 0);
  EXPECT_EQ(file.GetChannels(), 0);
  EXPECT_EQ(file.GetBitRate(), 0);
  EXPECT_THROW(file.GetBlockSize(), EAbstractError);
  EXPECT_THROW(file.SetFileName("x"), EAbstractError);
  TMMTagInfo tag;
  EXPECT_THROW(file.ReadTagInfo(tag), EAbstractError);
  TMMFileInfo info;
  EXPECT_FALSE(TMMCustomFile::GetFileInfo("x", info, false, 0, nullptr, {}));
  EXPECT_FALSE(FileClassOf<TTestCdaFile>().CanOpenFile("x.cda", {}, nullptr, 0));
  std::string log;
  file.OnChange = [&](vcl::TObject*) { log += "change "; };
  file.OnChanged = [&](vcl::TObject*) { log += "changed "; };
  // DoChange fires OnChange first and then OnChanged.
  file.DoChange();
  EXPECT_EQ(log, "change changed ");
  // Create on the class reference builds the class it refers to; the unique_ptr owns the new
  // object.
  std::unique_ptr<TMMCustomFile> made(FileClassOf<TTestMpegFile>().Create(nullptr));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ClassName(), "TTestMpegFile");
}

}  // namespace
}  // namespace filestest
