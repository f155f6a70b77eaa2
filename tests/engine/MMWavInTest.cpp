// The wave input device on the virtual devices and the manual clock: its
// properties, the record limit, stops deferred out of a delivery, the three
// delivery modes, driver errors and what happens when the driver keeps buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "WaveTestChain.h"
#include "engine/MMObj.h"
#include "engine/MMPCMSup.h"
#include "engine/MMUtils.h"
#include "engine/MMWavIn.h"
#include "engine/MMWavOut.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Resources.h"
#include "platform/kernel/SystemInfo.h"
#include "platform/mm/WaveDriver.h"
#include "platform/mm/WaveFaulty.h"
#include "platform/mm/WaveFileInput.h"
#include "platform/user/Messages.h"
#include "platform/vcl/Application.h"
#include "resources/ProgramResources.h"
#include "support/ClockPusher.h"
#include "support/PumpUntil.h"
#include "support/TempDir.h"

namespace engine {
namespace {

using enginetest::TTestWaveSink;
using testsupport::ClockPusher;

// Tests TMMWaveIn against the virtual wave devices. Each test gets a fresh WaveInTest fixture that
// lists the faulty devices, rebuilds the device table, collects application exceptions and message
// boxes into vectors, and pins an OS profile through UseOs. Most tests drive a manual clock in 10
// ms steps, dispatch main-thread messages between steps, and then wait in real time for device
// threads to catch up. WaveInModes repeats the capture and stop tests once per delivery mode, and
// TScriptedWaveIn swaps driver entries to script resets, queueing and position readings. k100ms is
// 100 ms of MakeWaveIn's format: 44100 frames of 4 bytes make 176400 bytes per second, and a tenth
// of that is 17640.
constexpr int32_t k100ms = 17640;  // 44100 Hz, 16-bit stereo

// OS profiles UseOs can pin. The Callback mode case needs kWin95, and kNT3 gives the window-mode
// case of old systems.
enum class Os { kModern, kWin95, kNT3 };

class WaveInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the table rebuild below, so the rebuild lists the virtual devices.
    setenv("QUELLIX_AUDIO", "virtual", 1);
    // Listing the faulty devices before the rebuild is why the device count below is three.
    plat::wavedev::ListFaultyDevices(true);
    ASSERT_TRUE(plat::wavedev::RebuildDeviceTable());
    plat::wavedev::ResetFaulty();
    plat::RegisterResourceTable(nullptr, ProgramResourceTable());
    vcl::InitApplication();
    // Exceptions that reach the application are recorded by message, so a test can check what
    // escaped a delivery.
    vcl::Application->OnException = [this](vcl::TObject*, const vcl::Exception& e) {
      handled_.push_back(e.Message());
    };
    // Every box is recorded as caption|text and answered IDOK at once, so a refusal never blocks
    // and its text can be compared.
    vcl::SetMessageBoxSink([this](const std::string& text, const std::string& caption, unsigned) {
      boxes_.push_back(caption + "|" + text);
      return vcl::IDOK;
    });
    // Tests start on the modern profile; the parameterized suite switches afterwards.
    UseOs(Os::kModern);
  }

  void TearDown() override {
    plat::wavedev::ResetFaulty();
    plat::wavedev::ListFaultyDevices(false);
    vcl::SetMessageBoxSink(nullptr);
    vcl::DoneApplication();
    plat::UnregisterResourceTable(nullptr, ProgramResourceTable());
    // Drops only the hold UseOs took, and only when it succeeded.
    if (held_) MMUtilsFinalize();
    plat::SetVersionProfile(std::nullopt);
  }

  // The unit reads the flags at its first start-up only; other tests of this
  // program may hold one, so drop holds until the profile shows.
  void UseOs(Os os) {
    // The profile carries just platform id and version numbers. The unit derives its Win95, NT3
    // and XP-or-later flags from them.
    plat::OSVERSIONINFOA v;
    v.dwOSVersionInfoSize = sizeof v;
    switch (os) {
      case Os::kModern:
        v.dwPlatformId = plat::VER_PLATFORM_WIN32_NT;
        v.dwMajorVersion = 10;
        break;
      case Os::kWin95:
        v.dwPlatformId = plat::VER_PLATFORM_WIN32_WINDOWS;
        v.dwMajorVersion = 4;
        break;
      case Os::kNT3:
        v.dwPlatformId = plat::VER_PLATFORM_WIN32_NT;
        v.dwMajorVersion = 3;
        v.dwMinorVersion = 51;
        break;
    }
    plat::SetVersionProfile(v);
    // The previous hold goes first, or the count the unit keeps would never reach zero.
    if (held_) MMUtilsFinalize();
    for (int i = 0; i < 32; ++i) {
      MMUtilsInitialize();
      // The unit's flags must match what the profile implies. A mismatch means another hold kept
      // the flags from an earlier start-up.
      if (IsWin95() == OSIsWin95() && IsWinNT3() == OSIsNT3() && IsWinXPOrLater() == OSIsXPOrLater()) {
        held_ = true;
        return;
      }
      // The first call undoes this attempt's initialize and the second drops one foreign hold.
      // After at most 32 tries every hold is gone and the next initialize re-reads the profile.
      MMUtilsFinalize();
      MMUtilsFinalize();
    }
    held_ = false;
    FAIL() << "the unit's flags do not follow the profile";
  }

  // Looks the device up by name, so tests do not depend on the order of the device table.
  static TMMDeviceId InId(const char* name) {
    return static_cast<TMMDeviceId>(plat::wavedev::FindWaveInDevice(name));
  }

  // 44100 Hz, 16-bit stereo, the format k100ms and the byte counts in the tests assume.
  static std::unique_ptr<TMMWaveIn> MakeWaveIn(const char* device = "Loopback Input") {
    auto wave = std::make_unique<TMMWaveIn>(nullptr);
    wave->SetDeviceID(InId(device));
    wave->SetSampleRate(44100);
    wave->SetBitLength(b16Bit);
    wave->SetChannels(2);
    return wave;
  }

  static void Pump() { vcl::Application->ProcessMessages(); }
  // Moves the clock in steps of 10 ms and handles the main thread's messages after each.
  static void Run(int ms, const std::function<bool()>& until = {}) {
    // until may end the run early; otherwise the clock moves ms milliseconds in 10 ms steps.
    testsupport::PumpUntil(until, {.serve = Pump, .clock_step_ms = 10, .limit_ms = ms});
  }

  // Handles the main thread's messages until done holds, for at most 5 s of
  // real time: a device thread follows the clock at its own pace.
  static bool PumpUntil(const std::function<bool()>& done,
                        const std::function<void(const plat::MSG&)>& dispatch = {}) {
    // Drains every pending message. With dispatch given, each message goes to the test's hook
    // instead, so the test can see which message caused an effect.
    auto serve = [&] {
      plat::MSG msg;
      while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
        if (dispatch)
          dispatch(msg);
        else
          plat::DispatchMessageA(&msg);
      }
    };
    return testsupport::PumpUntil(done, {.serve = serve});
  }

  // Messages of exceptions that reached the application, in order.
  std::vector<std::string> handled_;
  // Boxes shown, each as caption|text.
  std::vector<std::string> boxes_;
  // True while this fixture holds an MMUtilsInitialize that TearDown or the next UseOs must undo.
  bool held_ = false;
};

// ---- Properties ----

struct ClampCase {
  // One row: a name for the trace, a single write, the property read back, and the value expected
  // on an otherwise untouched input.
  const char* name;
  std::function<void(TMMWaveIn&)> write;
  std::function<int64_t(const TMMWaveIn&)> read;
  int64_t expected;
};

// Each row uses a fresh input, so no earlier write leaks in. Out-of-range writes are clamped: rate
// to 8000..100000, channels to 1..8, buffer size to at least 32, buffers to at most 4096. A write
// of 1 buffer is ignored and leaves the default 10. Device ids past the table or below the mapper
// read back as InvalidId.
TEST_F(WaveInTest, PropertyWritesAreClampedOrIgnored) {
  const ClampCase cases[] = {
      {"NumBuffers 1 is ignored", [](TMMWaveIn& w) { w.SetNumBuffers(1); },
       [](const TMMWaveIn& w) { return w.NumBuffers(); }, 10},
      {"NumBuffers 5000", [](TMMWaveIn& w) { w.SetNumBuffers(5000); },
       [](const TMMWaveIn& w) { return w.NumBuffers(); }, 4096},
      {"SampleRate 7000", [](TMMWaveIn& w) { w.SetSampleRate(7000); },
       [](const TMMWaveIn& w) { return w.SampleRate(); }, 8000},
      {"SampleRate 200000", [](TMMWaveIn& w) { w.SetSampleRate(200000); },
       [](const TMMWaveIn& w) { return w.SampleRate(); }, 100000},
      {"Channels 0", [](TMMWaveIn& w) { w.SetChannels(0); }, [](const TMMWaveIn& w) { return w.Channels(); },
       1},
      {"Channels 12", [](TMMWaveIn& w) { w.SetChannels(12); },
       [](const TMMWaveIn& w) { return w.Channels(); }, 8},
      {"BufferSize 10", [](TMMWaveIn& w) { w.SetBufferSize(10); },
       [](const TMMWaveIn& w) { return w.BufferSize(); }, 32},
      {"DeviceID past the devices", [](TMMWaveIn& w) { w.SetDeviceID(7); },
       [](const TMMWaveIn& w) { return w.DeviceID(); }, InvalidId},
      {"DeviceID below the mapper", [](TMMWaveIn& w) { w.SetDeviceID(-3); },
       [](const TMMWaveIn& w) { return w.DeviceID(); }, InvalidId},
      {"DeviceID mapper", [](TMMWaveIn& w) { w.SetDeviceID(MapperId); },
       [](const TMMWaveIn& w) { return w.DeviceID(); }, MapperId},
      {"Mode stereo", [](TMMWaveIn& w) { w.SetMode(mStereo); },
       [](const TMMWaveIn& w) { return w.Channels(); }, 2},
      {"Mode multichannel is ignored", [](TMMWaveIn& w) { w.SetMode(mMultiChannel); },
       [](const TMMWaveIn& w) { return w.Channels(); }, 1},
      {"Channels 3 reads as multichannel", [](TMMWaveIn& w) { w.SetChannels(3); },
       [](const TMMWaveIn& w) { return static_cast<int64_t>(w.Mode()); }, mMultiChannel},
  };
  // Three inputs make id 7 lie past the devices in the DeviceID row.
  ASSERT_EQ(plat::waveInGetNumDevs(), 3u);  // loopback, file and faulty input
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.name);
    TMMWaveIn wave(nullptr);
    c.write(wave);
    EXPECT_EQ(c.read(wave), c.expected);
  }
}

// The output is attached before the writes, so each writer must pass the new format on. 2 channels
// of 2 bytes give nBlockAlign 4, and 44100 × 4 gives 176400 bytes per second.
TEST_F(WaveInTest, FormatFollowsTheWritersAndTravelsDown) {
  TTestWaveSink sink(nullptr);
  TMMWaveIn wave(nullptr);
  // 11025 Hz is the default, so the later 44100 is a real change.
  ASSERT_EQ(wave.GetFormat()->nSamplesPerSec, 11025u);
  wave.SetOutput(&sink);
  wave.SetSampleRate(44100);
  wave.SetBitLength(b16Bit);
  wave.SetChannels(2);
  const plat::WAVEFORMATEX* down = sink.GetFormat();
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->nSamplesPerSec, 44100u);
  EXPECT_EQ(down->wBitsPerSample, 16);
  EXPECT_EQ(down->nChannels, 2);
  EXPECT_EQ(down->nBlockAlign, 4);
  EXPECT_EQ(down->nAvgBytesPerSec, 176400u);

  // A PCM format written directly sets the properties it implies.
  plat::WAVEFORMATEX f{};
  BuildPCMFormat(f, 8, 1, 22050);
  // Writing a whole format moves rate, bit length and channels together and passes the format down
  // to the sink.
  wave.SetFormat(&f);
  EXPECT_EQ(wave.SampleRate(), 22050);
  EXPECT_EQ(wave.BitLength(), b8Bit);
  EXPECT_EQ(wave.Channels(), 1);
  EXPECT_EQ(sink.GetFormat()->nSamplesPerSec, 22050u);
}

// ProductName comes from the device table and ignores writes. An out-of-range id gives the
// no-device text as product name, while GetWaveInDeviceName returns an empty name for ids past or
// below the table.
TEST_F(WaveInTest, ProductNameComesFromTheDevice) {
  TMMWaveIn wave(nullptr);
  wave.SetDeviceID(InId("Faulty Input"));
  EXPECT_EQ(wave.ProductName(), "Faulty Input");
  wave.SetProductName("ignored");
  EXPECT_EQ(wave.ProductName(), "Faulty Input");
  wave.SetDeviceID(9);
  EXPECT_EQ(wave.ProductName(), "No wave audio recording device found");
  EXPECT_EQ(GetWaveInDeviceName(InId("Loopback Input")), "Loopback Input");
  EXPECT_EQ(GetWaveInDeviceName(9), "");
  EXPECT_EQ(GetWaveInDeviceName(-2), "");
}

// The chosen device is kept by its identity: taken away, it stays the choice,
// can be handed to another input as such, and opening it says it is
// missing; back, it opens at its place.
TEST_F(WaveInTest, TheChosenDeviceIsKeptByItsIdentityWhileItIsAway) {
  const TMMDeviceId faulty = InId("Faulty Input");
  TMMWaveIn wave(nullptr);
  wave.SetDeviceID(faulty);
  // The chosen device holds the id plus two strings. Both strings equal the device name here.
  EXPECT_EQ(wave.ChosenDevice(), (TMMChosenDevice{faulty, "Faulty Input", "Faulty Input"}));
  EXPECT_EQ(GetWaveInDeviceIdentity(faulty), "Faulty Input");
  // The mapper and ids outside the table have no identity.
  EXPECT_EQ(GetWaveInDeviceIdentity(MapperId), "");
  EXPECT_EQ(GetWaveInDeviceIdentity(9), "");
  wave.SetDeviceID(MapperId);
  EXPECT_EQ(wave.ChosenDevice().identity, "");
  // Chosen by identity at a place that is another's now: found where it is.
  wave.SetChosenDevice({0, "Faulty Input", "Faulty Input"});
  // The identity wins over the id 0 it was given, so the choice resolves to wherever the faulty
  // input sits now.
  EXPECT_EQ(wave.DeviceID(), faulty);

  // Unlisting the faulty devices and rebuilding takes the chosen device out of the table.
  plat::wavedev::ListFaultyDevices(false);
  ASSERT_TRUE(plat::wavedev::RebuildDeviceTable());
  TMMWaveIn other(nullptr);
  // The choice is handed over while the device is absent; the receiver keeps its identity and name
  // all the same.
  other.SetChosenDevice(wave.ChosenDevice());
  EXPECT_EQ(other.ChosenDevice().identity, "Faulty Input");
  EXPECT_EQ(other.ProductName(), "Faulty Input");
  // Both inputs fail alike: the one that chose the device while present and the one given it while
  // absent. The message names the device, and the choice is kept after the failure.
  for (TMMWaveIn* input : {&wave, &other}) {
    input->SetSampleRate(44100);
    try {
      input->Start();
      ADD_FAILURE() << "the input started without its device";
    } catch (const EMMWaveInError& e) {
      EXPECT_EQ(e.Message(), "WaveInOpen:\n\rThe device \"Faulty Input\" is not present.");
    }
    EXPECT_FALSE(input->DeviceOpened());
    EXPECT_EQ(input->ChosenDevice().identity, "Faulty Input");
  }

  // Relisted, the device gets back its old id, and the kept choice opens there.
  plat::wavedev::ListFaultyDevices(true);
  ASSERT_TRUE(plat::wavedev::RebuildDeviceTable());
  ClockPusher pusher;
  other.Start();
  EXPECT_TRUE(other.DeviceStarted());
  EXPECT_EQ(other.DeviceID(), faulty);
  other.Close();
}

TEST_F(WaveInTest, WritesThatChangeTheDeviceRaiseWhileOpen) {
  struct Case {
    const char* name;
    std::function<void(TMMWaveIn&)> write;
    std::function<int64_t(const TMMWaveIn&)> read;
  };
  // Each write would change what the open device was opened with. It must raise, leave the value
  // unchanged, fire OnError once and leave the device open.
  const Case cases[] = {
      {"SampleRate", [](TMMWaveIn& w) { w.SetSampleRate(22050); },
       [](const TMMWaveIn& w) { return w.SampleRate(); }},
      {"Channels", [](TMMWaveIn& w) { w.SetChannels(1); }, [](const TMMWaveIn& w) { return w.Channels(); }},
      {"BitLength", [](TMMWaveIn& w) { w.SetBitLength(b8Bit); },
       [](const TMMWaveIn& w) { return w.BitLength(); }},
      {"NumBuffers", [](TMMWaveIn& w) { w.SetNumBuffers(4); },
       [](const TMMWaveIn& w) { return w.NumBuffers(); }},
      {"BufferSize", [](TMMWaveIn& w) { w.SetBufferSize(4096); },
       [](const TMMWaveIn& w) { return w.BufferSize(); }},
      {"DeviceID", [](TMMWaveIn& w) { w.SetDeviceID(InId("Faulty Input")); },
       [](const TMMWaveIn& w) { return w.DeviceID(); }},
      {"CallBackMode", [](TMMWaveIn& w) { w.SetCallBackMode(cmThread); },
       [](const TMMWaveIn& w) { return w.CallBackMode(); }},
  };
  // MakeWaveIn's values differ from every write in the table, so each write is a real change.
  auto wave = MakeWaveIn();
  int errors = 0;
  wave->OnError = [&](vcl::TObject*) { ++errors; };
  wave->Open();
  ASSERT_TRUE(wave->DeviceOpened());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before = c.read(*wave);
    const int errors_before = errors;
    try {
      c.write(*wave);
      ADD_FAILURE() << "no error";
    } catch (const EMMWaveInError& e) {
      EXPECT_EQ(e.Message(), "Change to property while device was open");
    }
    EXPECT_EQ(c.read(*wave), before);
    EXPECT_EQ(errors, errors_before + 1);
    EXPECT_TRUE(wave->DeviceOpened());
  }
  // Writing the value it has is no change.
  EXPECT_NO_THROW(wave->SetSampleRate(44100));
  wave->Close();
}

TEST_F(WaveInTest, OpenRefusesAnInvalidDevice) {
  auto wave = MakeWaveIn();
  int errors = 0;
  wave->OnError = [&](vcl::TObject*) { ++errors; };
  // Id 7 lies past the three devices.
  wave->SetDeviceID(7);
  try {
    wave->Open();
    ADD_FAILURE() << "no error";
  } catch (const EMMWaveInError& e) {
    EXPECT_EQ(e.Message(), "Invalid DeviceID");
  }
  // Once from Error, once more from Open's own handler.
  EXPECT_EQ(errors, 2);
  EXPECT_FALSE(wave->DeviceOpened());
}

// The file input's file cannot be played: the open names the file and says
// why, as the player's messages do, instead of a driver's number.
TEST_F(WaveInTest, AFileInputThatCannotPlayItsFileSaysWhichAndWhy) {
  // Each file lives in a fresh temporary directory, so the missing case really has no file.
  testsupport::TempDir dir;
  struct Case {
    const char* what;
    std::string content;  // written to the file; "-" for none
    const char* why;
  };
  const Case cases[] = {
      {"empty", "", "is empty"},
      {"junk", std::string(64, 'j'), "is not a wave file"},
      {"missing", "-", "does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File(std::string(c.what) + ".wav");
    // The "-" row writes nothing, which leaves the path absent.
    if (c.content != "-") testsupport::WriteWhole(path, c.content);
    // Points the file input at this path before the open reads it.
    plat::wavedev::SetFileInputPath(path);
    auto wave = MakeWaveIn();
    wave->SetDeviceID(InId("File Input"));
    try {
      wave->Open();
      ADD_FAILURE() << "no error";
    } catch (const EMMWaveInError& e) {
      EXPECT_EQ(e.Message(), "WaveInOpen:\n\rthe file input's file \"" + path + "\" " + c.why);
    }
    EXPECT_FALSE(wave->DeviceOpened());
  }
  // Set back after the loop so the path does not carry into later tests.
  plat::wavedev::SetFileInputPath("");
}

// On the modern profile callback mode is refused: one box is shown and the mode stays at window.
// Thread mode is accepted without a box. After switching to the Win95 profile, callback mode is
// taken and the box count stays at one.
TEST_F(WaveInTest, CallbackModeIsRefusedOutsideTheOldPlatform) {
  TMMWaveIn wave(nullptr);
  wave.SetCallBackMode(cmCallback);
  EXPECT_EQ(wave.CallBackMode(), cmWindow);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(
      boxes_[0],
      "TMMWaveIn|\"CallBacks\" are called at interrupt time !\n\rThis is currently only supported under "
      "Windows 95");
  wave.SetCallBackMode(cmThread);
  EXPECT_EQ(wave.CallBackMode(), cmThread);

  UseOs(Os::kWin95);
  wave.SetCallBackMode(cmCallback);
  EXPECT_EQ(wave.CallBackMode(), cmCallback);
  EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(WaveInTest, TimeFormatKeepsTheRecordLimit) {
  TMMWaveIn wave(nullptr);
  wave.SetSampleRate(44100);
  wave.SetBitLength(b16Bit);
  wave.SetChannels(2);
  wave.SetTimeFormat(tfMillisecond);
  wave.SetMaxRecordTime(1000);
  wave.SetTimeFormat(tfByte);
  // 1000 ms at 176400 bytes per second is 176400 bytes, or 44100 samples. Going back to
  // milliseconds gives 1000 exactly.
  EXPECT_EQ(wave.MaxRecordTime(), 176400);
  wave.SetTimeFormat(tfSample);
  EXPECT_EQ(wave.MaxRecordTime(), 44100);
  wave.SetTimeFormat(tfMillisecond);
  EXPECT_EQ(wave.MaxRecordTime(), 1000);
  // Without a limit there is nothing to re-express.
  wave.SetMaxRecordTime(-1);
  wave.SetTimeFormat(tfByte);
  EXPECT_EQ(wave.MaxRecordTime(), -1);
  // Limits past 32 bits stay exact: 10 hours.
  wave.SetTimeFormat(tfMillisecond);
  wave.SetMaxRecordTime(int64_t{36'000'000});
  wave.SetTimeFormat(tfByte);
  // 36,000,000 ms × 176.4 bytes/ms is 6,350,400,000, past 2^32 (4,294,967,296).
  EXPECT_EQ(wave.MaxRecordTime(), int64_t{6'350'400'000});
  // Milliseconds become bytes as everywhere else: 5 ms of 11025 Hz 16-bit
  // stereo are 220.5 bytes, rounded to 221 and up to a whole frame.
  wave.SetSampleRate(11025);
  wave.SetTimeFormat(tfMillisecond);
  wave.SetMaxRecordTime(5);
  wave.SetTimeFormat(tfByte);
  EXPECT_EQ(wave.MaxRecordTime(), 224);
}

// ---- Record limit ----

TEST_F(WaveInTest, RecordLimitStopsAfterExactlyItsBytes) {
  // With the manual clock, time moves only when the loop advances it, so the position can be
  // checked every 10 ms.
  plat::ScopedManualClock clock;
  TTestWaveSink sink(nullptr);
  auto wave = MakeWaveIn();
  wave->SetOutput(&sink);
  // 1000 ms is 176400 bytes, which fits in ten full 16384-byte buffers (163840) plus 12560 bytes.
  // That makes eleven deliveries, the last one cut at the limit.
  wave->SetBufferSize(16384);
  wave->SetNumBuffers(2);
  wave->SetTimeFormat(tfMillisecond);
  wave->SetMaxRecordTime(1000);
  int stops = 0;
  wave->OnStop = [&](vcl::TObject*) { ++stops; };
  wave->Start();
  int64_t highest = 0;
  // Ends at the first stop or after 2000 ms of clock time, twice the limit.
  for (int t = 0; t < 2000 && stops == 0; t += 10) {
    plat::clock::AdvanceMs(10);
    Pump();
    const int64_t position = wave->GetPosition();
    // The position, in milliseconds, never runs past the limit between steps.
    EXPECT_LE(position, 1000) << "at " << t;
    highest = std::max(highest, position);
  }
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(highest, 1000);
  EXPECT_EQ(sink.Total(), 176400);
  EXPECT_EQ(wave->BytesRecorded(), 176400);
  const auto sizes = sink.Sizes();
  ASSERT_EQ(sizes.size(), 11u);
  for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 16384u);
  // 176400 - 163840 = 12560 bytes in the last buffer.
  EXPECT_EQ(sizes.back(), 176400u - 10 * 16384u);
  EXPECT_FALSE(wave->DeviceStarted());
  // Reaching the limit stops the device but leaves it open.
  EXPECT_TRUE(wave->DeviceOpened());
  // Nothing is queued again after the stop.
  Run(500);
  EXPECT_EQ(sink.Total(), 176400);
  wave->Close();
  EXPECT_FALSE(wave->DeviceOpened());
}

// ---- Delivery modes ----

struct WaveInModeCase {
  // One parameter: the delivery mode under test and the OS profile that permits it.
  const char* name;
  TMMCBMode mode;
  Os os;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const WaveInModeCase& c, std::ostream* os) { *os << c.name; }

class WaveInModes : public WaveInTest, public ::testing::WithParamInterface<WaveInModeCase> {
 protected:
  void SetUp() override {
    WaveInTest::SetUp();
    // Applied after the base SetUp, which pins the modern profile first.
    UseOs(GetParam().os);
  }
  std::unique_ptr<TMMWaveIn> MakeModeWaveIn() {
    auto wave = MakeWaveIn();
    wave->SetCallBackMode(GetParam().mode);
    // Fails at once if the profile refused the mode.
    EXPECT_EQ(wave->CallBackMode(), GetParam().mode);
    // Each buffer holds 100 ms, 17640 bytes, so counts of buffers and milliseconds convert simply.
    wave->SetBufferSize(k100ms);
    // More than a test runs for: a delivery thread that lags behind the
    // clock loses nothing.
    wave->SetNumBuffers(10);
    return wave;
  }
};

// A pattern that differs at nearly every byte.
std::vector<char> Pattern(size_t size) {
  // A linear congruential generator with a fixed seed, so every call yields the same bytes. Each
  // byte is bits 16 to 23 of the state.
  std::vector<char> data(size);
  unsigned x = 12345;
  for (char& c : data) {
    x = x * 1103515245u + 12345;
    c = static_cast<char>(x >> 16);
  }
  return data;
}

// A 300 ms pattern goes straight into the loopback output 50 ms after the input starts. The
// capture must contain it whole, with silence around it and exactly 50 ms of silence before it.
// The test also checks which thread each mode delivers on.
TEST_P(WaveInModes, CapturesWhatTheLoopbackPlaysOnTheModesThread) {
  plat::ScopedManualClock clock;
  TTestWaveSink sink(nullptr);
  auto wave = MakeModeWaveIn();
  wave->SetOutput(&sink);

  // Played straight into the loopback output.
  struct Output {
    plat::HWAVEOUT handle = nullptr;
    std::vector<char> played = Pattern(3 * k100ms);
    plat::WAVEHDR hdr;
    ~Output() {
      if (!handle) return;
      plat::waveOutReset(handle);
      plat::waveOutUnprepareHeader(handle, &hdr, sizeof hdr);
      plat::waveOutClose(handle);
    }
  } out;
  // Opened with the input's own format and no callback, so captured bytes can be compared one to
  // one.
  ASSERT_EQ(plat::waveOutOpen(&out.handle, plat::wavedev::FindWaveOutDevice("Loopback Output"),
                              wave->GetFormat(), 0, 0, plat::CALLBACK_NULL),
            plat::MMSYSERR_NOERROR);
  const std::vector<char>& played = out.played;
  out.hdr.lpData = out.played.data();
  out.hdr.dwBufferLength = static_cast<plat::DWORD>(played.size());
  ASSERT_EQ(plat::waveOutPrepareHeader(out.handle, &out.hdr, sizeof out.hdr), plat::MMSYSERR_NOERROR);

  wave->Start();
  // Read straight after Start. The switch below expects it to be nonzero only in thread mode.
  const plat::DWORD device_thread = wave->DeviceThreadID();
  // 50 ms pass before the write, giving the offset checked below.
  Run(50);
  ASSERT_EQ(plat::waveOutWrite(out.handle, &out.hdr, sizeof out.hdr), plat::MMSYSERR_NOERROR);
  Run(500);
  // Five buffers (88200 bytes) cover 50 ms of silence plus 300 ms of pattern. The wait is in real
  // time because a device thread may lag the clock.
  ASSERT_TRUE(PumpUntil([&] { return sink.Total() >= 5 * k100ms; }));
  wave->Stop();
  EXPECT_FALSE(wave->DeviceStarted());

  const std::vector<char> captured = sink.Data();
  ASSERT_GE(captured.size(), played.size());
  const auto at = std::search(captured.begin(), captured.end(), played.begin(), played.end());
  ASSERT_NE(at, captured.end()) << "the played block was not captured whole";
  // Silence before and after it, 50 ms of it before.
  EXPECT_EQ(at - captured.begin(), 5 * k100ms / 10);
  EXPECT_TRUE(std::all_of(captured.begin(), at, [](char c) { return c == 0; }));
  EXPECT_TRUE(std::all_of(at + static_cast<std::ptrdiff_t>(played.size()), captured.end(),
                          [](char c) { return c == 0; }));

  const auto threads = sink.Threads();
  ASSERT_FALSE(threads.empty());
  // Every delivery comes from a single thread.
  const std::set<plat::DWORD> distinct(threads.begin(), threads.end());
  EXPECT_EQ(distinct.size(), 1u);
  const plat::DWORD thread = threads.front();
  // The NT3 case runs window mode and is checked by the window branch; it must never reach the
  // thread branch.
  const bool window_callback = GetParam().os == Os::kNT3;
  switch (GetParam().mode) {
    case cmWindow:
      EXPECT_EQ(thread, plat::GetMainThreadId());
      EXPECT_EQ(device_thread, 0u);
      break;
    case cmCallback:
      EXPECT_NE(thread, plat::GetMainThreadId());
      EXPECT_EQ(device_thread, 0u);
      break;
    case cmThread:
      ASSERT_FALSE(window_callback);
      EXPECT_NE(device_thread, 0u);
      EXPECT_EQ(thread, device_thread);
      break;
  }

  wave->Close();
  // Closing drops the device thread, so the id goes back to 0.
  EXPECT_EQ(wave->DeviceThreadID(), 0u);
}

// A chain source that hands out a pattern once, then silence.
class TPatternSource : public TMMDSPComponent {
  // A chain component feeding TMMWaveOut with pattern bytes.
  VCL_DECLARE_CLASS(TPatternSource, TMMDSPComponent)
 public:
  explicit TPatternSource(vcl::TComponent* owner) : TMMDSPComponent(owner) {}
  // Zero-fills the whole buffer, copies the next slice of the pattern, and reports the full length
  // recorded with more_buffers set, so the output plays silence forever once the pattern is used
  // up. With 8820-byte buffers the 52920-byte pattern fills exactly six buffers.
  void BufferLoad(plat::WAVEHDR* lpwh, bool& more_buffers) override {
    std::fill(lpwh->lpData, lpwh->lpData + lpwh->dwBufferLength, 0);
    const size_t take =
        std::min<size_t>(lpwh->dwBufferLength, pattern.size() - std::min(next, pattern.size()));
    std::copy_n(pattern.begin() + static_cast<std::ptrdiff_t>(next), take, lpwh->lpData);
    next += take;
    lpwh->dwBytesRecorded = lpwh->dwBufferLength;
    more_buffers = true;
  }
  std::vector<char> pattern;
  size_t next = 0;
};

// Registers the class with DSPOutputProp().
VCL_IMPLEMENT_CLASS(TPatternSource, DSPOutputProp())

TEST_P(WaveInModes, CapturesWhatTheWaveOutputPlays) {
  plat::ScopedManualClock clock;
  TTestWaveSink sink(nullptr);
  TPatternSource source(nullptr);
  source.pattern = Pattern(3 * k100ms);
  TMMWaveOut out(nullptr);
  out.SetDeviceID(static_cast<TMMDeviceId>(plat::wavedev::FindWaveOutDevice("Loopback Output")));
  out.SetInput(&source);
  out.SetBufferSize(k100ms / 2);
  auto wave = MakeModeWaveIn();
  wave->SetOutput(&sink);
  // The source produces the format the input records, so the captured bytes equal the pattern.
  source.SetFormat(wave->GetFormat());

  wave->Start();
  out.Start();
  Run(600);
  ASSERT_TRUE(PumpUntil([&] { return sink.Total() >= 5 * k100ms; }));
  // Both devices are stopped before either is closed.
  out.Stop();
  wave->Stop();
  out.Close();
  wave->Close();

  const std::vector<char> captured = sink.Data();
  const auto at = std::search(captured.begin(), captured.end(), source.pattern.begin(), source.pattern.end());
  ASSERT_NE(at, captured.end()) << "the played block was not captured whole";
  EXPECT_TRUE(std::all_of(captured.begin(), at, [](char c) { return c == 0; }));
}

// The first delivery calls Stop. Inside it the device still reads started and reports a pending
// stop. The stop completes later: one MM_WIM_STOP to the input's window, carrying the device
// handle, fires OnStop on the main thread outside any delivery. No further buffer is delivered.
TEST_P(WaveInModes, StopFromADeliveryCompletesLaterOnTheMainThread) {
  plat::ScopedManualClock clock;
  TTestWaveSink sink(nullptr);
  auto wave = MakeModeWaveIn();
  wave->SetOutput(&sink);
  std::atomic<bool> in_delivery{false};
  std::atomic<int> deliveries{0};
  std::atomic<bool> started_after_stop{false}, pending_after_stop{false};
  wave->OnBufferReady = [&](vcl::TObject*, plat::WAVEHDR*) {
    in_delivery = true;
    // Only the first delivery stops the device.
    if (deliveries++ == 0) {
      wave->Stop();
      started_after_stop = wave->DeviceStarted();
      pending_after_stop = wave->StopPending();
    }
    in_delivery = false;
  };
  int stops = 0;
  bool stop_in_delivery = true;
  plat::DWORD stop_thread = 0;
  wave->OnStop = [&](vcl::TObject*) {
    ++stops;
    stop_in_delivery = in_delivery;
    stop_thread = plat::GetCurrentThreadId();
  };
  wave->Start();
  // Kept before the stop, since the completing message must carry this handle.
  const plat::HWAVEIN handle = wave->Handle();

  // Handle the main thread's messages one by one, to see which one completes the stop.
  int stops_by_message = 0;
  // Dispatches each message and checks any that fired OnStop, counting them to prove a single
  // message did it.
  auto dispatch = [&](const plat::MSG& msg) {
    const int before = stops;
    plat::DispatchMessageA(&msg);
    if (stops != before) {
      EXPECT_EQ(msg.hwnd, wave->WindowHandle());
      EXPECT_EQ(msg.message, MM_WIM_STOP);
      EXPECT_EQ(msg.wParam, reinterpret_cast<plat::WPARAM>(handle));
      ++stops_by_message;
    }
  };
  // 300 ms of clock with messages drained after each step, then a real-time wait for the stop.
  for (int t = 0; t < 300; t += 10) {
    plat::clock::AdvanceMs(10);
    plat::MSG msg;
    while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) dispatch(msg);
  }
  EXPECT_TRUE(PumpUntil([&] { return stops > 0; }, dispatch));
  // A further 300 ms shows no second stop and no later delivery.
  Run(300);
  EXPECT_TRUE(started_after_stop);
  EXPECT_TRUE(pending_after_stop);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(stops_by_message, 1);
  EXPECT_FALSE(stop_in_delivery);
  EXPECT_EQ(stop_thread, plat::GetMainThreadId());
  // The buffer in process was the last one passed down.
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(sink.Count(), 1u);
  EXPECT_FALSE(wave->DeviceStarted());
  EXPECT_FALSE(wave->StopPending());
  wave->Close();
}

// Stop and Close called inside the first delivery: the device stays open right after Close, then
// stops and closes on the main thread in that order. Position and handle are reset, and the input
// starts again normally.
TEST_P(WaveInModes, CloseDuringADeferredStopClosesOnceTheStopHasCompleted) {
  plat::ScopedManualClock clock;
  auto wave = MakeModeWaveIn();
  std::atomic<bool> opened_after_close{false};
  std::atomic<int> deliveries{0};
  wave->OnBufferReady = [&](vcl::TObject*, plat::WAVEHDR*) {
    if (deliveries++ == 0) {
      wave->Stop();
      wave->Close();
      // Close was deferred behind the pending stop, so the device still reads open here.
      opened_after_close = wave->DeviceOpened();
    }
  };
  std::vector<std::string> log;
  wave->OnStop = [&](vcl::TObject*) { log.push_back("stop"); };
  wave->OnClose = [&](vcl::TObject*) {
    log.push_back(plat::IsMainThread() ? "close" : "close off the main thread");
  };
  wave->Start();
  Run(300, [&] { return log.size() >= 2; });
  EXPECT_TRUE(PumpUntil([&] { return log.size() >= 2; }));
  EXPECT_TRUE(opened_after_close);
  EXPECT_EQ(log, (std::vector<std::string>{"stop", "close"}));
  EXPECT_FALSE(wave->DeviceOpened());
  EXPECT_EQ(wave->Handle(), nullptr);
  EXPECT_EQ(wave->GetPosition(), 0);
  // Reusable afterwards.
  wave->OnBufferReady = nullptr;
  wave->Start();
  EXPECT_TRUE(wave->DeviceStarted());
  wave->Close();
  // A close outside a delivery completes at once.
  EXPECT_EQ(log.back(), "close");
}

// The sink's exception must reach the application once by its message. The device ends closed with
// its handle cleared and no buffers left quarantined.
TEST_P(WaveInModes, DeliveryErrorClosesAndReachesTheApplication) {
  plat::ScopedManualClock clock;
  auto wave = MakeModeWaveIn();
  int errors = 0;
  // Atomic because OnError may run on the delivery thread; errors is touched only on the main
  // thread.
  std::atomic<int> errors_off_main{0};
  wave->OnError = [&](vcl::TObject*) {
    if (plat::IsMainThread())
      ++errors;
    else
      ++errors_off_main;
  };
  wave->OnBufferReady = [](vcl::TObject*, plat::WAVEHDR*) { throw vcl::Exception("sink failed"); };
  wave->Start();
  Run(400, [&] { return !handled_.empty(); });
  EXPECT_TRUE(PumpUntil([&] { return !handled_.empty(); }));
  EXPECT_EQ(handled_, std::vector<std::string>{"sink failed"});
  EXPECT_GE(errors + errors_off_main, 1);
  EXPECT_FALSE(wave->DeviceOpened());
  EXPECT_EQ(wave->Handle(), nullptr);
  EXPECT_EQ(wave->QuarantinedBuffers(), 0);
}

// One instance per mode. Callback needs the Win95 profile, since other profiles refuse it; the NT3
// case runs window mode under the old-system profile.
INSTANTIATE_TEST_SUITE_P(Modes, WaveInModes,
                         ::testing::Values(WaveInModeCase{"Window", cmWindow, Os::kModern},
                                           WaveInModeCase{"Callback", cmCallback, Os::kWin95},
                                           WaveInModeCase{"Thread", cmThread, Os::kModern},
                                           WaveInModeCase{"WindowCallbackOfOldSystems", cmWindow, Os::kNT3}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Driver errors ----

struct ErrorCase {
  // One fault: how the faulty input is set up, the call that meets the fault, and the full message
  // of the raised error.
  const char* name;
  std::function<void(plat::wavedev::FaultyConfig&)> configure;
  std::function<void(TMMWaveIn&)> act;
  std::string expected;
};

// Each message is the failing operation, then "\n\r", then the driver's text or the input's own. A
// code outside the known range gets the out-of-range text. Announcing every standard format except
// 44.1 kHz 16-bit stereo refuses the format MakeWaveIn asks for.
TEST_F(WaveInTest, DriverErrorsRaiseWithTheOperationAndTheDriversText) {
  using plat::wave::Call;
  const ErrorCase cases[] = {
      {"open", [](auto& c) { c.fail[Call::kOpen] = plat::MMSYSERR_ALLOCATED; },
       [](TMMWaveIn& w) { w.Open(); }, "WaveInOpen:\n\rThe device is already in use by another client."},
      {"format refused", [](auto& c) { c.refuse_format = [](const plat::WAVEFORMATEX&) { return true; }; },
       [](TMMWaveIn& w) { w.Open(); }, "WaveInOpen:\n\rThe actual device can''t record this format"},
      {"standard format not announced",
       [](auto& c) { c.formats = plat::WAVE_FORMAT_STANDARD_ALL & ~plat::WAVE_FORMAT_4S16; },
       [](TMMWaveIn& w) { w.Open(); }, "WaveInOpen:\n\rThe actual device can''t record this format"},
      {"open notice withheld", [](auto& c) { c.withhold.insert(plat::WIM_OPEN); },
       [](TMMWaveIn& w) { w.Open(); }, "WaveInOpen:\n\rUnable to open device"},
      {"prepare", [](auto& c) { c.fail[Call::kPrepare] = plat::MMSYSERR_NOMEM; },
       [](TMMWaveIn& w) { w.Open(); },
       "WaveInPrepareHeader:\n\rNot enough memory is available for the operation."},
      {"add buffer", [](auto& c) { c.fail[Call::kQueue] = plat::MMSYSERR_INVALPARAM; },
       [](TMMWaveIn& w) { w.Start(); }, "WaveInAddBuffer:\n\rAn invalid parameter was passed."},
      {"start with an unknown code", [](auto& c) { c.fail[Call::kStart] = 999; },
       [](TMMWaveIn& w) { w.Start(); },
       "WaveInStart:\n\rSpecified error number is out of range (unknown error)"},
      {"pause", [](auto& c) { c.fail[Call::kStop] = plat::MMSYSERR_ERROR; },
       [](TMMWaveIn& w) {
         w.Start();
         w.Pause();
       },
       "WaveInPause:\n\rAn unspecified error occurred."},
      {"buffers never reported back", [](auto& c) { c.withhold.insert(plat::WIM_DATA); },
       [](TMMWaveIn& w) {
         w.Start();
         w.Stop();
       },
       "WaveInStop:\n\rBuffers are still queued with the device."},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own manual clock, so no case's time carries over.
    plat::ScopedManualClock clock;
    plat::wavedev::FaultyConfig config;
    c.configure(config);
    // Configures the faulty input before it is opened.
    plat::wavedev::SetFaultyInput(config);
    auto wave = MakeWaveIn("Faulty Input");
    int errors = 0;
    wave->OnError = [&](vcl::TObject*) { ++errors; };
    {
      // The device's bounded waits run out on the clock.
      ClockPusher pusher;
      try {
        c.act(*wave);
        ADD_FAILURE() << "no error";
      } catch (const EMMWaveInError& e) {
        EXPECT_EQ(e.Message(), c.expected);
      }
    }
    // At least two OnError calls per case; the exact count may differ by operation.
    EXPECT_GE(errors, 2);
    EXPECT_FALSE(wave->DeviceOpened());
    EXPECT_EQ(wave->Handle(), nullptr);
    EXPECT_EQ(wave->QuarantinedBuffers(), 0);
    // Nothing was left behind: without the fault the device works.
    plat::wavedev::ResetFaulty();
    wave->OnError = nullptr;
    EXPECT_NO_THROW(wave->Start());
    EXPECT_TRUE(wave->DeviceStarted());
    wave->Close();
    EXPECT_FALSE(wave->DeviceOpened());
  }
  // A device table that refuses a rebuild still has a port open.
  EXPECT_TRUE(plat::wavedev::RebuildDeviceTable());
}

// ---- A driver that keeps its buffers, and wrapping counters ----

// The platform's driver with some operations replaced, to show what the
// device does when a driver misbehaves.
class TScriptedWaveIn : public TMMWaveIn {
 public:
  // Swaps three entries of the driver table for scripted ones; all other calls go to the platform
  // unchanged.
  TScriptedWaveIn() : TMMWaveIn(nullptr) {
    driver_.Reset = &ScriptedReset;
    driver_.AddBuffer = &ScriptedAdd;
    driver_.GetPosition = &ScriptedPosition;
  }

  // While true, a reset reports success but does nothing, so the driver keeps every queued buffer.
  static inline bool swallow_reset = false;
  // Every header handed to the driver, in order. Static, so tests clear it before use.
  static inline std::vector<plat::WAVEHDR*> added;
  // Handle of the most recent queue call, used later to reach the driver directly.
  static inline plat::HWAVEIN last_handle = nullptr;
  // Scripted readings of type and counter, consumed front first. When empty, the real driver
  // answers.
  static inline std::vector<std::pair<plat::UINT, plat::DWORD>> positions;

 private:
  static plat::MMRESULT ScriptedReset(plat::HWAVEIN h) {
    return swallow_reset ? plat::MMSYSERR_NOERROR : plat::waveInReset(h);
  }
  static plat::MMRESULT ScriptedAdd(plat::HWAVEIN h, plat::WAVEHDR* hdr, plat::UINT size) {
    added.push_back(hdr);
    last_handle = h;
    return plat::waveInAddBuffer(h, hdr, size);
  }
  static plat::MMRESULT ScriptedPosition(plat::HWAVEIN h, plat::MMTIME* time, plat::UINT size) {
    if (positions.empty()) return plat::waveInGetPosition(h, time, size);
    time->wType = positions.front().first;
    time->u.cb = positions.front().second;
    positions.erase(positions.begin());
    return plat::MMSYSERR_NOERROR;
  }
};

// With resets swallowed, Close cannot get back the three 4096-byte buffers. It still closes,
// reports the queued-buffers error, and quarantines every header the driver did not mark done. A
// later start allocates fresh headers. Once the driver has filled and returned the old ones, the
// next Open closes the old handle and releases them.
TEST_F(WaveInTest, BuffersTheDriverKeepsAreNeverFreedOrReused) {
  plat::ScopedManualClock clock;
  TScriptedWaveIn wave;
  wave.SetDeviceID(InId("Loopback Input"));
  wave.SetSampleRate(44100);
  wave.SetBitLength(b16Bit);
  wave.SetChannels(2);
  wave.SetNumBuffers(3);
  wave.SetBufferSize(4096);
  int errors = 0;
  wave.OnError = [&](vcl::TObject*) { ++errors; };
  bool closed = false;
  wave.OnClose = [&](vcl::TObject*) { closed = true; };
  TScriptedWaveIn::added.clear();
  // Swallowed from the start onward, so no reset by the device can take buffers back.
  TScriptedWaveIn::swallow_reset = true;
  wave.Start();
  const plat::HWAVEIN kept_by_driver = TScriptedWaveIn::last_handle;
  const std::vector<plat::WAVEHDR*> kept = TScriptedWaveIn::added;
  ASSERT_EQ(kept.size(), 3u);
  {
    // The close's bounded waits for the kept buffers run out on the clock.
    ClockPusher pusher;
    wave.Close();
  }
  TScriptedWaveIn::swallow_reset = false;
  // Closed all the same, and the error was reported.
  EXPECT_TRUE(closed);
  EXPECT_FALSE(wave.DeviceOpened());
  EXPECT_EQ(wave.Handle(), nullptr);
  EXPECT_GE(errors, 2);
  EXPECT_EQ(wave.LastErrorMessage(), "WaveInClose:\n\rBuffers are still queued with the device.");
  // The stop may hand back the one being filled; the rest stay with the driver.
  std::vector<plat::WAVEHDR*> held;
  // Headers still without WHDR_DONE are the ones the driver holds.
  for (plat::WAVEHDR* hdr : kept)
    if (!(hdr->dwFlags & plat::WHDR_DONE)) held.push_back(hdr);
  EXPECT_GE(held.size(), 2u);
  EXPECT_EQ(wave.QuarantinedBuffers(), static_cast<int>(held.size()));

  // A new start takes new memory while the driver holds the old.
  TScriptedWaveIn::added.clear();
  TScriptedWaveIn::swallow_reset = true;
  wave.Start();
  TScriptedWaveIn::swallow_reset = false;
  for (plat::WAVEHDR* hdr : TScriptedWaveIn::added)
    EXPECT_EQ(std::find(kept.begin(), kept.end(), hdr), kept.end());
  wave.Close();
  EXPECT_EQ(wave.QuarantinedBuffers(), static_cast<int>(held.size()));

  // The driver still owns them and may fill them; the memory is still there.
  ASSERT_EQ(plat::waveInStart(kept_by_driver), plat::MMSYSERR_NOERROR);
  Run(100);
  for (plat::WAVEHDR* hdr : held) {
    EXPECT_TRUE(hdr->dwFlags & plat::WHDR_DONE);
    EXPECT_EQ(hdr->dwBytesRecorded, 4096u);
  }

  // Once the driver has given them back, the next open closes it and lets them go.
  wave.Open();
  EXPECT_EQ(wave.QuarantinedBuffers(), 0);
  // The old handle was closed by the Open above, so closing it again is refused.
  EXPECT_EQ(plat::waveInClose(kept_by_driver), plat::MMSYSERR_INVALHANDLE);
  wave.Close();
}

TEST_F(WaveInTest, DeviceThreadThatCannotBeMadeGivesTheThreadMessage) {
  // Device-thread creation always throws, to see how Open reports it in thread mode.
  struct TNoThreadWaveIn : TMMWaveIn {
    TNoThreadWaveIn() : TMMWaveIn(nullptr) {}
    TMMWaveDeviceThread* NewDeviceThread() override { throw vcl::EThread("no thread"); }
  };
  TNoThreadWaveIn wave;
  wave.SetDeviceID(InId("Loopback Input"));
  wave.SetCallBackMode(cmThread);
  try {
    wave.Open();
    ADD_FAILURE() << "no error";
  } catch (const EMMWaveInError& e) {
    // Thread failures are prefixed "WaveIn:" and use the library's message 88.
    EXPECT_EQ(e.Message(), "WaveIn:\n\r" + LoadLibraryMessage(88));
  }
  EXPECT_FALSE(wave.DeviceOpened());
  // The failed open leaves no thread id behind.
  EXPECT_EQ(wave.DeviceThreadID(), 0u);
}

TEST_F(WaveInTest, PositionCountsPastAWrappingDriverCounter) {
  struct Case {
    const char* name;
    TMMTimeFormats format;
    std::vector<std::pair<plat::UINT, plat::DWORD>> script;
    std::vector<int64_t> expected;
  };
  const int64_t k2p32 = int64_t{1} << 32;
  // A reading below the last one counts as a wrap. 0xFFFFFF00 then 0x100 gives 2^32 + 0x100. Byte
  // format multiplies samples by 4. A byte counter is divided by 4 for samples, so 0xFFFFFFF0
  // gives 0x3FFFFFFC. The 20-bit counter wraps at 0x100000. A drop from 70000 to 10000 is taken as
  // a step back, not a wrap.
  const Case cases[] = {
      {"samples",
       tfSample,
       {{plat::TIME_SAMPLES, 0xFFFFFF00u}, {plat::TIME_SAMPLES, 0x100}, {plat::TIME_SAMPLES, 0x200}},
       {0xFFFFFF00, k2p32 + 0x100, k2p32 + 0x200}},
      {"bytes of samples",
       tfByte,
       {{plat::TIME_SAMPLES, 0xFFFFFF00u}, {plat::TIME_SAMPLES, 0x100}},
       {int64_t{0xFFFFFF00} * 4, (k2p32 + 0x100) * 4}},
      {"driver that counts bytes",
       tfSample,
       {{plat::TIME_BYTES, 0xFFFFFFF0u}, {plat::TIME_BYTES, 0x10}},
       {0xFFFFFFF0 / 4, (k2p32 + 0x10) / 4}},
      {"a 20-bit counter",
       tfSample,
       {{plat::TIME_SAMPLES, 0xFFF00}, {plat::TIME_SAMPLES, 0x10}},
       {0xFFF00, 0x100000 + 0x10}},
      {"small steps back are no wrap",
       tfSample,
       {{plat::TIME_SAMPLES, 70000}, {plat::TIME_SAMPLES, 10000}},
       {70000, 10000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedWaveIn wave;
    wave.SetDeviceID(InId("Loopback Input"));
    wave.SetSampleRate(44100);
    wave.SetBitLength(b16Bit);
    wave.SetChannels(2);
    wave.SetTimeFormat(c.format);
    wave.Open();
    // The script is set only after Open, so each GetPosition below takes the next pair.
    TScriptedWaveIn::positions = c.script;
    for (int64_t expected : c.expected) EXPECT_EQ(wave.GetPosition(), expected);
    TScriptedWaveIn::positions.clear();
    wave.Close();
    // Closing resets the position, wrap counting included.
    EXPECT_EQ(wave.GetPosition(), 0);
  }
}

TEST_F(WaveInTest, PublishesItsProperties) {
  TMMWaveIn wave(nullptr);
  for (const char* name :
       {"Output",    "BufferSize",    "NumBuffers", "DeviceID",   "ProductName", "CallBackMode",
        "Mode",      "Channels",      "BitLength",  "SampleRate", "TimeFormat",  "MaxRecordTime",
        "Priority",  "OnBufferReady", "OnError",    "OnOpen",     "OnStart",     "OnPause",
        "OnRestart", "OnStop",        "OnClose"})
    EXPECT_TRUE(vcl::IsPublishedProp(&wave, name)) << name;
  // Input is no published property of a wave input.
  EXPECT_FALSE(vcl::IsPublishedProp(&wave, "Input"));
  // DeviceID is shown as a number, except the mapper, which is shown by name.
  EXPECT_EQ(vcl::GetPropValue(&wave, "DeviceID"), "0");
  wave.SetDeviceID(MapperId);
  EXPECT_EQ(vcl::GetPropValue(&wave, "DeviceID"), "MapperId");
  vcl::SetPropValue(&wave, "TimeFormat", "tfMillisecond");
  EXPECT_EQ(wave.TimeFormat(), tfMillisecond);
  // Priority's default is tpHigher.
  EXPECT_EQ(vcl::GetPropValue(&wave, "Priority"), "tpHigher");
}

}  // namespace
}  // namespace engine
