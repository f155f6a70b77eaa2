// What a crash or a kill left behind is cleared at start-up, in every folder
// the program wrote into; recordings are offered instead: kept under a
// visible name, deleted, or left to be offered again, as the user answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ProgramFixture.h"
#include "app/MainWindowFixture.h"
#include "app/Recovery.h"
#include "app/Settings.h"
#include "files/WaveFixtures.h"
#include "platform/registry/Registry.h"
#include "platform/user/MessageBox.h"
#include "support/TempDir.h"

namespace {

using filestest::Bytes;
using filestest::Pcm;
using filestest::ReadWaveData;

class RecoveryTest : public mainwindow::MainWindowTest {
 protected:
  // A cut-off recording under the writer's temporary name (a process id no process has).
  std::string MakeLeftover(const std::string& folder, const Bytes& samples) {
    std::filesystem::create_directories(folder);
    const std::string name = folder + "/.take.wav.4194304.0.tmp";
    filestest::WriteCutOffRecording(name, Pcm(16, 2, 44100), samples);
    return name;
  }
};

TEST_F(RecoveryTest, ALeftoverRecordingIsKeptDeletedOrOfferedAgainAsTheUserAnswers) {
  const Bytes tone = filestest::Tone(Pcm(16, 2, 44100), 22050);  // half a second
  struct Case {
    const char* name;
    int answer;
    bool kept, left;
  };
  for (const Case& c : {Case{"yes", plat::IDYES, true, false}, Case{"no", plat::IDNO, false, false},
                        Case{"cancel", plat::IDCANCEL, false, true}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = temp_.File(c.name);
    const std::string leftover = MakeLeftover(folder, tone);
    messages_.clear();
    message_button_ = c.answer;
    app::OfferLeftoverRecordings({"", folder, folder + "/."});
    ASSERT_EQ(messages_.size(), 1u);  // once, though the folder is named twice
    EXPECT_NE(messages_[0].find("\"take.wav\""), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find("0.5 s of sound"), std::string::npos) << messages_[0];
    const std::string visible = folder + "/take (recovered).wav";
    EXPECT_EQ(std::filesystem::exists(visible), c.kept);
    if (c.kept) {
      EXPECT_EQ(ReadWaveData(visible), tone);
    }
    EXPECT_EQ(std::filesystem::exists(leftover), c.left);
    // What the user left is asked about again at the next start.
    messages_.clear();
    app::OfferLeftoverRecordings({folder});
    EXPECT_EQ(messages_.size(), c.left ? 1u : 0u);
  }
}

// The program's start with every message answered by Cancel, as a user who
// decides later would.
class RecoveryStartTest : public mainwindow::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    plat::SetDialogScript([this](const plat::DialogRequest& request) -> std::optional<plat::DialogAnswer> {
      if (request.kind != plat::DialogKind::MessageBox) return std::nullopt;
      messages_.push_back(request.text);
      plat::DialogAnswer answer;
      answer.button = (request.flags & 0xF) == plat::MB_OK ? plat::IDOK : plat::IDCANCEL;
      return answer;
    });
  }
};

// The program's start asks about a leftover in the folder recordings last
// went to; left unanswered, it stays for the next start.
TEST_F(RecoveryStartTest, TheProgramsStartOffersALeftoverInTheRecordingFolder) {
  const std::string folder = temp_.File("records");
  std::filesystem::create_directories(folder);
  const std::string leftover = folder + "/.take.wav.4194304.7.tmp";
  filestest::WriteWave(leftover, Pcm(16, 2, 44100), filestest::Tone(Pcm(16, 2, 44100), 4410));
  app::WriteString("Rec InitDir", folder);
  Start();
  const auto offer = std::find_if(messages_.begin(), messages_.end(), [](const std::string& m) {
    return m.find("\"take.wav\" was cut off") != std::string::npos;
  });
  EXPECT_NE(offer, messages_.end());
  EXPECT_TRUE(std::filesystem::exists(leftover));
}

std::set<std::string> RecoveryListing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// A tool killed while it writes leaves its temporaries in a folder that is
// not the recording folder; the next start finds the folder, removes them,
// and asks only about the recording a crash left there.
TEST_F(RecoveryStartTest, TheStartClearsWhatAKilledToolLeftAndOffersOnlyRecordings) {
  const std::string folder = temp_.File("tools");
  std::filesystem::create_directories(folder);
  const plat::WAVEFORMATEX f = Pcm(16, 2, 44100);
  filestest::WriteWave(folder + "/long.wav", f, filestest::Tone(f, 44100 * 120));
  const std::string recording = folder + "/.take.wav.4194304.7.tmp";
  filestest::WriteWave(recording, f, filestest::Tone(f, 4410));
  {
    // The killed process cannot clean up after itself; its folders go with ours.
    testsupport::ScopedEnv child_temp("TMPDIR", temp_.path().string());
    // A second run of the program on the same settings store, encoding a long file there.
    testsupport::ScopedEnv child_store("QUELLIX_TOOL_KILL_STORE", plat::RegistryStorePath());
    ASSERT_TRUE(filestest::KillChildOnceMarked("FileToolsTest.KilledEncoderChild", "QUELLIX_TOOL_KILL_FOLDER",
                                               folder, ".marked"));
  }
  const std::set<std::string> before = RecoveryListing(folder);
  ASSERT_GT(before.size(), 2u) << "the killed tool left nothing";
  for (const std::string& name : before) EXPECT_TRUE(name == "long.wav" || name.ends_with(".tmp")) << name;

  Start();
  EXPECT_EQ(RecoveryListing(folder), (std::set<std::string>{"long.wav", ".take.wav.4194304.7.tmp"}));
  std::vector<std::string> offers;
  for (const std::string& m : messages_)
    if (m.find("was cut off") != std::string::npos) offers.push_back(m);
  ASSERT_EQ(offers.size(), 1u) << offers.front();
  EXPECT_NE(offers[0].find("\"take.wav\" was cut off"), std::string::npos) << offers[0];
}

}  // namespace
