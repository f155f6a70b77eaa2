// The connector on the manual clock with recording displays: due times and
// offsets of the refreshes, the group steps, slot rules, pause with silence,
// the shared idle step, errors in a pass, and the connector's lifetime among
// others that keep running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "displays/ConnectorTestSupport.h"
#include "displays/DisplayUnits.h"
#include "displays/MMConect.h"
#include "engine/MMACM.h"
#include "engine/MMPCMSup.h"
#include "engine/MMUtils.h"
#include "engine/MMWaveHdr.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/ClockSleepAdvance.h"
#include "platform/kernel/Resources.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/kernel/WaitCore.h"
#include "platform/mm/Acm.h"
#include "platform/user/Messages.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/FormWriter.h"
#include "platform/vcl/TypInfo.h"
#include "resources/ProgramResources.h"
#include "support/ClockPusher.h"
#include "support/CountedNew.h"

using namespace displays;

namespace {

using connectortest::EFakeDisplayError;
using connectortest::TDisplayLog;
using connectortest::TFakeDisplay;

// The root a description is read into.
class TConnectorTestForm : public vcl::TComponent {
  VCL_DECLARE_CLASS(TConnectorTestForm, vcl::TComponent)
 public:
  explicit TConnectorTestForm(vcl::TComponent* owner) : vcl::TComponent(owner) {}
};

plat::WAVEFORMATEX PcmAt(plat::DWORD rate, plat::WORD channels, plat::WORD bits) {
  const auto align = static_cast<plat::WORD>(channels * bits / 8);
  return {plat::WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

const plat::WAVEFORMATEX kCd = PcmAt(44100, 2, 16);

// Bytes whose aligned words hold their own offset, so a display tells where
// its stretch began.
std::vector<uint8_t> OffsetData(int32_t size) {
  std::vector<uint8_t> data(static_cast<size_t>(size));
  for (int32_t k = 0; k + 4 <= size; k += 4) std::memcpy(&data[static_cast<size_t>(k)], &k, 4);
  return data;
}

// Takes the connector window's waiting messages of one kind out of the queue
// and handles up to `limit` of them; the rest stay queued.
int Dispatch(plat::UINT kind, int limit = 1000) {
  int n = 0;
  plat::MSG msg;
  while (n < limit && plat::PeekMessageA(&msg, ConnectorWindow(), kind, kind, plat::PM_REMOVE)) {
    plat::DispatchMessageA(&msg);
    ++n;
  }
  return n;
}

// How many messages of one kind wait; the queue is left as it was.
int Queued(plat::UINT kind) {
  std::vector<plat::MSG> held;
  plat::MSG msg;
  while (plat::PeekMessageA(&msg, ConnectorWindow(), kind, kind, plat::PM_REMOVE)) held.push_back(msg);
  for (const plat::MSG& m : held) plat::PostMessageA(m.hwnd, m.message, m.wParam, m.lParam);
  return static_cast<int>(held.size());
}

class ConnectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::RegisterResourceTable(nullptr, ProgramResourceTable());
    vcl::InitApplication();
    vcl::Application->OnException = [this](vcl::TObject*, const vcl::Exception& e) {
      errors_.push_back(e.Message());
    };
  }
  void TearDown() override {
    connectors_.clear();
    displays_.clear();
    EXPECT_EQ(ConnectorWindow(), nullptr);
    vcl::Application->OnException = nullptr;
    vcl::DoneApplication();
    plat::UnregisterResourceTable(nullptr, ProgramResourceTable());
  }

  TFakeDisplay& AddDisplay(const std::string& name, int32_t bytes) {
    displays_.push_back(std::make_unique<TFakeDisplay>(name, bytes, log_));
    return *displays_.back();
  }
  // A connector driven by Trigger on the main thread unless told otherwise.
  TMMConnector& AddConnector(const plat::WAVEFORMATEX& format = kCd, int32_t buffer_size = 16384,
                             bool auto_trigger = false) {
    connectors_.push_back(std::make_unique<TMMConnector>(nullptr));
    TMMConnector& c = *connectors_.back();
    c.SetAutoTrigger(auto_trigger);
    c.SetBufferSize(buffer_size);
    c.SetFormat(&format);
    return c;
  }
  static void Start(TMMConnector& c) {
    c.Opened();
    c.Started();
    Dispatch(MM_CONNECTOR_START);
  }
  static void Store(TMMConnector& c, int32_t size) {
    const std::vector<uint8_t> data = OffsetData(size);
    c.StoreData(data.data(), static_cast<uint32_t>(size));
  }
  static void ClockTo(int64_t at) { plat::clock::Advance(at - plat::ClockNowMicroseconds()); }

  plat::ScopedManualClock clock_;
  TDisplayLog log_;
  std::vector<std::string> errors_;
  std::vector<std::unique_ptr<TFakeDisplay>> displays_;
  std::vector<std::unique_ptr<TMMConnector>> connectors_;
};

// ---- Pacing ----

struct DueCase {
  const char* name;
  TMMDisplayGroup group;
  int32_t step;
  int32_t buffer_size;
  bool zero_rate;               // the header says 0 bytes per second and 0 block align
  std::vector<int64_t> due_us;  // refresh k (from 1) is due this long after the block came
};

void PrintTo(const DueCase& c, std::ostream* os) { *os << c.name; }

class ConnectorDueTest : public ConnectorTest, public ::testing::WithParamInterface<DueCase> {};

TEST_P(ConnectorDueTest, RefreshKComesNoEarlierThanItsShareOfTheByteRate) {
  const DueCase& p = GetParam();
  plat::WAVEFORMATEX format = kCd;
  if (p.zero_rate) format.nAvgBytesPerSec = format.nBlockAlign = 0;
  ASSERT_TRUE(engine::IsValidPCMFormat(&format));
  TMMConnector& c = AddConnector(format, p.buffer_size);
  c.SetDisplay(p.group, 0, &AddDisplay("d", p.step));
  Start(c);
  ASSERT_TRUE(c.Running());
  EXPECT_EQ(c.DisplayFormat()->nAvgBytesPerSec, 176400u);

  const int64_t t0 = plat::ClockNowMicroseconds();
  Store(c, p.buffer_size);
  c.Trigger();
  ASSERT_EQ(log_.Tags("d"), std::vector<uint32_t>{0});
  for (size_t k = 1; k <= p.due_us.size(); ++k) {
    ClockTo(t0 + p.due_us[k - 1] - 1);
    c.Trigger();
    EXPECT_EQ(log_.Count("d"), k) << "refresh " << k << " came early";
    ClockTo(t0 + p.due_us[k - 1]);
    c.Trigger();
    ASSERT_EQ(log_.Count("d"), k + 1) << "refresh " << k << " not at its time";
    EXPECT_EQ(log_.Tags("d").back(), static_cast<uint32_t>(k * p.step));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ConnectorDueTest,
    ::testing::Values(DueCase{"Level200", dgLevel, 200, 16384, false, {1133, 2267, 3401}},
                      DueCase{"Spectrum8192", dgSpectrum, 8192, 32768, false, {46439, 92879}},
                      DueCase{"ZeroByteRate", dgLevel, 200, 16384, true, {1133, 2267, 3401}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConnectorTest, WithoutSynchronizeABlockIsFedOneStepPerPassAtItsOffsets) {
  TMMConnector& c = AddConnector();
  c.SetSynchronize(false);
  c.SetDisplay(dgLevel, 0, &AddDisplay("level", 200));
  c.SetDisplay(dgSpectrum, 0, &AddDisplay("spectrum", 8192));
  Start(c);
  Store(c, 16384);
  c.Trigger();
  EXPECT_EQ(log_.Count("level"), 1u);
  EXPECT_EQ(log_.Count("spectrum"), 1u);
  for (int pass = 0; pass < 100; ++pass) c.Trigger();

  std::vector<uint32_t> level;
  for (uint32_t k = 0; k <= 16000; k += 200) level.push_back(k);
  EXPECT_EQ(log_.Tags("level"), level);
  EXPECT_EQ(log_.Tags("spectrum"), (std::vector<uint32_t>{0, 8192}));
  EXPECT_FALSE(c.RefreshDue(dgLevel));

  // A block shorter than the step: nothing, and the group waits for the next block.
  Store(c, 100);
  EXPECT_TRUE(c.RefreshDue(dgLevel));
  c.Trigger();
  EXPECT_EQ(log_.Count("level"), 81u);
  EXPECT_FALSE(c.RefreshDue(dgLevel));
}

// A display whose stretch grew after the connector took its step (its
// setting changed on the main thread while the pass ran on another) is fed
// only where the block still holds all of it.
TEST_F(ConnectorTest, AStretchThatGrewDuringThePassIsFedOnlyWhereTheBlockHoldsIt) {
  TMMConnector& c = AddConnector();
  c.SetSynchronize(false);
  TFakeDisplay& level = AddDisplay("level", 200);
  c.SetDisplay(dgLevel, 0, &level);
  Start(c);
  Store(c, 16384);
  for (int pass = 0; pass < 3; ++pass) c.Trigger();
  level.grows_to = 16384;
  for (int pass = 0; pass < 10; ++pass) c.Trigger();
  // The next block holds the whole of the new stretch.
  Store(c, 16384);
  c.Trigger();
  std::lock_guard guard(log_.lock);
  for (const TDisplayLog::Refresh& r : log_.refreshes)
    EXPECT_LE(r.tag + r.bytes.size(), 16384u) << "a stretch from " << r.tag << " of " << r.bytes.size();
  ASSERT_EQ(log_.refreshes.size(), 4u);
  EXPECT_EQ(log_.refreshes.back().tag, 0u);
  EXPECT_EQ(log_.refreshes.back().bytes.size(), 16384u);
}

// A display whose analysis starts over at a new stretch (a spectrum's
// transform doubled to the whole block, which no pass can feed before the
// next block) is fed at once from the held block: the stretch the block's
// sound has got to, or the last one the block holds whole. Nothing without a
// block, for a display in no slot, or for a stretch longer than the block.
TEST_F(ConnectorTest, RefreshNowFeedsADisplayTheHeldBlocksStretchOfNow) {
  TMMConnector& c = AddConnector();
  TFakeDisplay& spectrum = AddDisplay("spectrum", 4096);
  TFakeDisplay& unlinked = AddDisplay("unlinked", 4096);
  c.SetDisplay(dgSpectrum, 0, &spectrum);
  Start(c);
  EXPECT_FALSE(c.RefreshNow(&spectrum));
  const int64_t t0 = plat::ClockNowMicroseconds();
  Store(c, 16384);
  EXPECT_FALSE(c.RefreshNow(&unlinked));
  // 20 ms of the block's 93 have played: 3528 bytes.
  ClockTo(t0 + 20000);
  EXPECT_TRUE(c.RefreshNow(&spectrum));
  ClockTo(t0 + 80000);
  EXPECT_TRUE(c.RefreshNow(&spectrum));
  spectrum.grows_to = 16384;
  spectrum.BytesPerRefresh();
  EXPECT_TRUE(c.RefreshNow(&spectrum));
  spectrum.grows_to = 32768;
  spectrum.BytesPerRefresh();
  EXPECT_FALSE(c.RefreshNow(&spectrum));
  EXPECT_EQ(log_.Tags("spectrum"), (std::vector<uint32_t>{3528, 12288, 0}));
  EXPECT_EQ(log_.Count("unlinked"), 0u);
  EXPECT_TRUE(errors_.empty());
}

struct AdvanceCase {
  const char* name;
  TMMDisplayGroup group;
  int32_t step;
  int32_t fft_length;
  std::vector<uint32_t> offsets;
};

void PrintTo(const AdvanceCase& c, std::ostream* os) { *os << c.name; }

class ConnectorAdvanceTest : public ConnectorTest, public ::testing::WithParamInterface<AdvanceCase> {};

TEST_P(ConnectorAdvanceTest, AcceleratedDisplaysMoveOnByPartOfTheirStep) {
  const AdvanceCase& p = GetParam();
  TMMConnector& c = AddConnector();
  c.SetSynchronize(false);
  TFakeDisplay& d = AddDisplay("d", p.step);
  d.scroll = d.accelerate = true;
  d.fft_length = p.fft_length;
  c.SetDisplay(p.group, 0, &d);
  Start(c);
  Store(c, 16384);
  for (size_t pass = 0; pass < p.offsets.size(); ++pass) c.Trigger();
  EXPECT_EQ(log_.Tags("d"), p.offsets);
}

INSTANTIATE_TEST_SUITE_P(Groups, ConnectorAdvanceTest,
                         ::testing::Values(AdvanceCase{"Oscope256", dgOscope, 1024, 256, {0, 256, 512, 768}},
                                           // A quarter of a two-sample trace is still one frame.
                                           AdvanceCase{"Oscope2", dgOscope, 8, 2, {0, 4, 8, 12}},
                                           AdvanceCase{
                                               "Spectrogram", dgSpectrogram, 8192, 0, {0, 2048, 4096, 6144}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Trigger ----

struct TriggerCase {
  const char* name;
  plat::WORD bits;
  plat::WORD channels;
  TMMTriggerMode mode;
  int32_t level;
  int stepping;   // the channel whose signal passes the level at kStepFrame
  bool searched;  // whether the search sees that channel at all
};

void PrintTo(const TriggerCase& c, std::ostream* os) { *os << c.name; }

class ConnectorTriggerTest : public ConnectorTest, public ::testing::WithParamInterface<TriggerCase> {};

// Every channel rises slowly within a low band (the up flank) or a high band
// (the down flank), except the stepping channel, which jumps to the other
// band at kStepFrame. No band crosses a level of the table, so the one
// crossing is that step, and the ramps make each stretch tell where it began
// and which channel is which.
TEST_P(ConnectorTriggerTest, TheScopesGetWholeFramesFromTheCrossingOn) {
  const TriggerCase& p = GetParam();
  constexpr int32_t kFrames = 160;
  constexpr int32_t kStepFrame = 37;
  constexpr int32_t kStepFrames = 32;
  const plat::WAVEFORMATEX format = PcmAt(44100, p.channels, p.bits);
  const int32_t align = format.nBlockAlign;
  const bool wide = p.bits == 16;
  auto low = [&](int32_t f) { return wide ? -30000 + 40 * (f % 100) : f % 60; };
  auto high = [&](int32_t f) { return wide ? 20000 + 40 * (f % 100) : 200 + f % 50; };
  const bool up = p.mode == tmUpFlank;
  std::vector<uint8_t> data(static_cast<size_t>(kFrames * align));
  for (int32_t f = 0; f < kFrames; ++f)
    for (int ch = 0; ch < p.channels; ++ch) {
      const bool stepped = ch == p.stepping && f >= kStepFrame;
      const int32_t v = (up != stepped) ? low(f) : high(f);
      uint8_t* at = &data[static_cast<size_t>(f * align + ch * (wide ? 2 : 1))];
      if (wide) {
        const auto w = static_cast<int16_t>(v);
        std::memcpy(at, &w, 2);
      } else {
        *at = static_cast<uint8_t>(v);
      }
    }
  const int32_t step = kStepFrames * align;
  TMMConnector& c = AddConnector(format, static_cast<int32_t>(data.size()));
  c.SetSynchronize(false);
  c.SetTriggerMode(p.mode);
  c.SetTriggerLevel(p.level);
  c.SetDisplay(dgOscope, 0, &AddDisplay("scope", step));
  Start(c);
  c.StoreData(data.data(), static_cast<uint32_t>(data.size()));
  c.Trigger();
  c.Trigger();
  ASSERT_EQ(log_.refreshes.size(), 2u);
  const int32_t first = p.searched ? kStepFrame * align : 0;
  for (int32_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const auto from = data.begin() + first + k * step;
    EXPECT_EQ(log_.refreshes[static_cast<size_t>(k)].bytes, std::vector<uint8_t>(from, from + step));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Flanks, ConnectorTriggerTest,
    ::testing::Values(TriggerCase{"Up8MonoAtZero", 8, 1, tmUpFlank, 0, 0, true},
                      TriggerCase{"Down8MonoAtHalf", 8, 1, tmDownFlank, 50, 0, true},
                      TriggerCase{"Up16MonoBelowZero", 16, 1, tmUpFlank, -25, 0, true},
                      TriggerCase{"Down16MonoAtZero", 16, 1, tmDownFlank, 0, 0, true},
                      TriggerCase{"Up8StereoLeft", 8, 2, tmUpFlank, 50, 0, true},
                      // The right channel's crossing lies one byte into its frame.
                      TriggerCase{"Up8StereoRight", 8, 2, tmUpFlank, 0, 1, true},
                      TriggerCase{"Down8StereoRight", 8, 2, tmDownFlank, -25, 1, true},
                      TriggerCase{"Down16StereoLeft", 16, 2, tmDownFlank, 50, 0, true},
                      // 16-bit stereo is searched on the left only.
                      TriggerCase{"Up16StereoRightUnseen", 16, 2, tmUpFlank, 0, 1, false},
                      // Four channels are searched as pairs: the third one's
                      // crossing lies half a frame in.
                      TriggerCase{"Up16FourChannelsThird", 16, 4, tmUpFlank, 0, 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Slots ----

TEST_F(ConnectorTest, ADescriptionLinksTheDisplaysByName) {
  RegisterDisplayClasses();
  vcl::RegisterClass(TConnectorTestForm::StaticClass());
  const std::string connector_text =
      "  object MMConnector1: TMMConnector\r\n"
      "    Speed = 1000\r\n"
      "    TriggerMode = tmDownFlank\r\n"
      "    EnterIdle = False\r\n"
      "    Level2 = MMLevel1\r\n"
      "    Meter1 = MMMeter1\r\n"
      "    Light2 = MMLight1\r\n"
      "    Oscope1 = MMOscope1\r\n"
      "    Spectrogram2 = MMSpectrogram1\r\n"
      "    Spectrum3 = MMSpectrum1\r\n"
      "  end\r\n";
  TConnectorTestForm form(nullptr);
  vcl::ReadFormText(&form,
                    "object Form1: TConnectorTestForm\r\n"
                    "  object MMLevel1: TMMLevel\r\n"
                    "  end\r\n"
                    "  object MMMeter1: TMMMeter\r\n"
                    "  end\r\n"
                    "  object MMLight1: TMMLight\r\n"
                    "  end\r\n"
                    "  object MMSpectrogram1: TMMSpectrogram\r\n"
                    "  end\r\n"
                    "  object MMOscope1: TMMOscope\r\n"
                    "  end\r\n"
                    "  object MMSpectrum1: TMMSpectrum\r\n"
                    "  end\r\n" +
                        connector_text + "end\r\n");
  auto* connector = dynamic_cast<TMMConnector*>(form.FindComponent("MMConnector1"));
  ASSERT_NE(connector, nullptr);
  EXPECT_EQ(connector->Level1(), nullptr);
  EXPECT_EQ(connector->Level2(), form.FindComponent("MMLevel1"));
  EXPECT_EQ(connector->Display(dgLevel, 1), form.FindComponent("MMLevel1"));
  EXPECT_EQ(connector->Meter1(), form.FindComponent("MMMeter1"));
  EXPECT_EQ(connector->Light1(), nullptr);
  EXPECT_EQ(connector->Light2(), form.FindComponent("MMLight1"));
  EXPECT_EQ(connector->Display(dgLight, 1), form.FindComponent("MMLight1"));
  EXPECT_EQ(connector->Spectrogram1(), nullptr);
  EXPECT_EQ(connector->Spectrogram2(), form.FindComponent("MMSpectrogram1"));
  EXPECT_EQ(connector->Oscope1(), form.FindComponent("MMOscope1"));
  EXPECT_EQ(connector->Oscope2(), nullptr);
  EXPECT_EQ(connector->Spectrum1(), nullptr);
  EXPECT_EQ(connector->Spectrum3(), form.FindComponent("MMSpectrum1"));
  EXPECT_EQ(connector->Display(dgSpectrum, 2), form.FindComponent("MMSpectrum1"));
  EXPECT_EQ(connector->Speed(), 1000);
  EXPECT_EQ(connector->TriggerMode(), tmDownFlank);
  // The shared EnterIdle has no default, so it is always written.
  EXPECT_NE(vcl::WriteFormText(&form).find(connector_text), std::string::npos) << vcl::WriteFormText(&form);
}

TEST_F(ConnectorTest, PairedSlotsRefuseTheOtherSlotsDisplayAndSpectraMayRepeat) {
  TMMConnector& c = AddConnector();
  TFakeDisplay& a = AddDisplay("a", 200);
  for (TMMDisplayGroup g : {dgLevel, dgMeter, dgOscope, dgLight, dgSpectrogram}) {
    for (int first : {0, 1}) {
      c.SetDisplay(g, first, &a);
      c.SetDisplay(g, 1 - first, &a);
      EXPECT_EQ(c.Display(g, 1 - first), nullptr) << "group " << int(g) << " slot " << 1 - first;
      c.SetDisplay(g, first, nullptr);
    }
  }
  log_.calls.clear();
  c.SetDisplay(dgSpectrum, 0, &a);
  c.SetDisplay(dgSpectrum, 3, &a);
  EXPECT_EQ(log_.calls, (std::vector<std::string>{"a.Format", "a.Format", "a.Format"}));
  c.SetDisplay(dgSpectrum, 3, &a);  // already there: nothing
  EXPECT_EQ(log_.calls.size(), 3u);

  c.SetSynchronize(false);
  Start(c);
  Store(c, 400);
  c.Trigger();
  EXPECT_EQ(log_.Tags("a"), (std::vector<uint32_t>{0, 0}));

  vcl::TComponent plain(nullptr);
  EXPECT_THROW(c.SetDisplay(dgLevel, 0, &plain), EMMConnectorError);
  EXPECT_THROW(c.SetDisplay(dgLevel, 2, &a), EMMConnectorError);
  EXPECT_THROW(c.Display(dgSpectrum, 4), EMMConnectorError);

  // A display that goes leaves its slots.
  displays_.clear();
  EXPECT_EQ(c.Display(dgSpectrum, 0), nullptr);
  EXPECT_EQ(c.Display(dgSpectrum, 3), nullptr);
}

TEST_F(ConnectorTest, DisablingResetsEveryDisplayInSlotOrderAlsoWhenStopped) {
  TMMConnector& c = AddConnector();
  std::vector<std::string> expected;
  for (int g = 0; g < kDisplayGroupCount; ++g) {
    for (int i = 0; i < GroupSlotCount(TMMDisplayGroup(g)); ++i) {
      const std::string name = "g" + std::to_string(g) + "s" + std::to_string(i);
      c.SetDisplay(TMMDisplayGroup(g), i, &AddDisplay(name, 4));
      expected.push_back(name + ".Reset");
    }
  }
  ASSERT_EQ(expected.size(), 14u);
  log_.calls.clear();
  c.SetEnabled(false);
  EXPECT_EQ(log_.calls, expected);
}

TEST_F(ConnectorTest, RealTimeCannotChangeWhileOpened) {
  TMMConnector& c = AddConnector();
  c.Opened();
  EXPECT_NO_THROW(c.SetRealTime(true));
  try {
    c.SetRealTime(false);
    ADD_FAILURE() << "no error";
  } catch (const EMMConnectorError& e) {
    EXPECT_EQ(e.Message(), "Change to property while device was open");
  }
  EXPECT_TRUE(c.RealTime());
  c.Closed();
  c.SetRealTime(false);
  EXPECT_FALSE(c.RealTime());
}

TEST_F(ConnectorTest, FailedStartLeavesTheConnectorStopped) {
  TMMConnector& c = AddConnector();
  TFakeDisplay& d = AddDisplay("d", 200);
  c.SetDisplay(dgLevel, 0, &d);
  d.refuse = true;
  c.Opened();
  EXPECT_THROW(c.Started(), EFakeDisplayError);
  EXPECT_FALSE(c.Feeding());
  EXPECT_EQ(Queued(MM_CONNECTOR_START), 0);
  Store(c, 400);
  c.Trigger();
  EXPECT_EQ(log_.Count("d"), 0u);

  d.refuse = false;
  c.Stopped();
  c.Started();
  Dispatch(MM_CONNECTOR_START);
  EXPECT_TRUE(c.Running());
}

// ---- Pause ----

struct PauseCase {
  const char* name;
  plat::WORD bits;
  int32_t buffer_size;
  bool zero_rate;
  int expected_fill;
};

void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class ConnectorPauseTest : public ConnectorTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(ConnectorPauseTest, PausedDisplaysGetSilenceAfterEveryTickThenLiveDataAgain) {
  const PauseCase& p = GetParam();
  plat::WAVEFORMATEX format = PcmAt(44100, 2, p.bits);
  if (p.zero_rate) format.nAvgBytesPerSec = format.nBlockAlign = 0;
  TMMConnector& c = AddConnector(format, p.buffer_size);
  c.SetSynchronize(false);
  c.SetDisplay(dgLevel, 0, &AddDisplay("d", 200));
  Start(c);
  Store(c, p.buffer_size);
  c.Trigger();
  c.Paused();
  ASSERT_NE(c.PauseTimerClient(), nullptr);
  // 4096 bytes last 23 ms: the shared timer's period is the least.
  EXPECT_EQ(c.PauseTimerClient()->Interval, 25);

  for (int tick = 0; tick < 2; ++tick) {
    log_.refreshes.clear();
    plat::clock::AdvanceMs(25);
    c.Trigger();
    c.Trigger();
    ASSERT_EQ(log_.refreshes.size(), 2u) << "tick " << tick;
    EXPECT_EQ(log_.refreshes[0].uniform, p.expected_fill);
    EXPECT_EQ(log_.refreshes[1].uniform, p.expected_fill);
  }
  Store(c, p.buffer_size);  // ignored while paused
  c.Restarted();
  EXPECT_EQ(c.PauseTimerClient(), nullptr);
  Store(c, p.buffer_size);
  log_.refreshes.clear();
  c.Trigger();
  c.Trigger();
  EXPECT_EQ(log_.Tags("d"), (std::vector<uint32_t>{0, 200}));
}

INSTANTIATE_TEST_SUITE_P(Formats, ConnectorPauseTest,
                         ::testing::Values(PauseCase{"Bits16", 16, 16384, false, 0},
                                           PauseCase{"Bits8", 8, 16384, false, 128},
                                           PauseCase{"ShortBuffer", 16, 4096, false, 0},
                                           PauseCase{"ZeroByteRate", 16, 4096, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The shared idle step ----

class ConnectorIdleTest : public ConnectorTest {
 protected:
  // What OnTrigger saw: how often it came, and the refresh passes it stood for.
  struct TTriggers {
    int calls = 0;
    int passes = 0;
  };
  // Message-driven, counting its OnTrigger events, with a display that takes
  // 200 of the 16384 bytes a block brings every pass: 81 stretches.
  TMMConnector& AddRunning(TTriggers& triggers) {
    TMMConnector& c = AddConnector(kCd, 16384, true);
    c.SetSynchronize(false);
    c.SetDisplay(dgLevel, 0, &AddDisplay("level" + std::to_string(connectors_.size()), 200));
    Count(c, triggers);
    return c;
  }
  static void Count(TMMConnector& c, TTriggers& triggers) {
    c.OnTrigger = [&triggers, &c](vcl::TObject*) {
      ++triggers.calls;
      triggers.passes += c.TriggerPasses();
    };
  }
  static void StartFed(TMMConnector& c) {
    Start(c);
    Store(c, 16384);
  }
  // An idle step waits on the layer's clock, which the pusher moves.
  static int IdleSteps(int count) {
    testsupport::ClockPusher pusher;
    return Dispatch(MM_CONNECTOR_IDLESTEP, count);
  }
  static constexpr int kStretches = 81;
};

TEST_F(ConnectorIdleTest, OneIdleStepServesEveryStretchDueAndFiresOneOnTrigger) {
  TTriggers triggers;
  TMMConnector& c = AddRunning(triggers);
  StartFed(c);
  EXPECT_EQ(ConnectorRunningCount(), 1);
  EXPECT_EQ(IdleSteps(5), 5);
  EXPECT_EQ(triggers.calls, 1);
  EXPECT_EQ(triggers.passes, kStretches);
  EXPECT_EQ(log_.Count("level1"), static_cast<size_t>(kStretches));
  EXPECT_EQ(c.TriggerPasses(), 1);
  EXPECT_EQ(Queued(MM_CONNECTOR_IDLESTEP), 1);
  // The next block goes the same way.
  Store(c, 16384);
  IdleSteps(5);
  EXPECT_EQ(triggers.calls, 2);
  EXPECT_EQ(triggers.passes, 2 * kStretches);
  c.Stopped();
  EXPECT_EQ(IdleSteps(5), 1);
  EXPECT_FALSE(ConnectorIdleStepPending());
  EXPECT_EQ(triggers.calls, 2);
}

TEST_F(ConnectorIdleTest, ASecondOfSteadyInputTakesAnIdleStepAFrameNotAStretch) {
  // Blocks of 20 ms delivered on the main thread, to a synchronised connector
  // whose display takes a stretch every 1.13 ms and to one that takes its
  // stretches as fast as it is served: 17 stretches a block each. The idle
  // step's waits move the clock, as the real ones would.
  constexpr int32_t kBlock = 3528;
  constexpr int kBlockStretches = 17;
  TTriggers paced;
  TTriggers unpaced;
  TMMConnector& a = AddConnector(kCd, kBlock, true);
  a.SetDisplay(dgLevel, 0, &AddDisplay("paced", 200));
  Count(a, paced);
  TMMConnector& b = AddConnector(kCd, kBlock, true);
  b.SetSynchronize(false);
  b.SetDisplay(dgLevel, 0, &AddDisplay("unpaced", 200));
  Count(b, unpaced);
  Start(a);
  Start(b);
  plat::clock::AdvanceBySleepsOfThisThread();
  const int64_t start = plat::ClockNowMicroseconds();
  int64_t next_block = start;
  int steps = 0;
  int blocks = 0;
  while (plat::ClockNowMicroseconds() < start + 1'000'000) {
    for (; plat::ClockNowMicroseconds() >= next_block; next_block += 20'000, ++blocks) {
      Store(a, kBlock);
      Store(b, kBlock);
    }
    ASSERT_EQ(Dispatch(MM_CONNECTOR_IDLESTEP, 1), 1);
    ++steps;
  }
  EXPECT_EQ(blocks, 50);
  // A step a frame, not one a stretch; OnTrigger once in each.
  EXPECT_EQ(steps, 50);
  EXPECT_EQ(paced.calls, 50);
  EXPECT_EQ(unpaced.calls, 50);
  // Every stretch reaches its display, the last block's as far as it is due.
  EXPECT_EQ(paced.passes, 49 * kBlockStretches + 1);
  EXPECT_EQ(log_.Count("paced"), static_cast<size_t>(paced.passes));
  EXPECT_EQ(unpaced.passes, 50 * kBlockStretches);
  EXPECT_EQ(log_.Count("unpaced"), static_cast<size_t>(unpaced.passes));
}

TEST_F(ConnectorIdleTest, AStandingPictureLetsItsStretchesWaitForOtherWakes) {
  // A synchronised connector whose display takes a stretch every 1.13 ms. A
  // display whose picture stood after a step lets its next stretch wait
  // 100 ms for other work's wakes. A new block that changes the picture says
  // nothing of the stretches between blocks: the picture stands on through
  // such steps for 300 ms after it was last seen standing; a change in a
  // step between blocks, or after that, has it due on time again.
  plat::clock::AdvanceBySleepsOfThisThread();
  TMMConnector& c = AddConnector(kCd, 16384, true);
  TFakeDisplay& display = AddDisplay("level", 200);
  c.SetDisplay(dgLevel, 0, &display);
  Start(c);
  struct Case {
    const char* name;
    int64_t after_us;  // the clock moves on by this much first
    bool block;        // a new block comes before the step
    bool changes;
    int64_t wait_us;
  };
  const Case cases[] = {
      {"changing", 0, true, true, 0},
      {"standing", 0, true, false, 100'000},
      {"changed by a new block", 90'000, true, true, 100'000},
      {"changed between blocks", 25'000, false, true, 0},
      {"standing again", 0, true, false, 100'000},
      {"a new block's change 300 ms after it last stood", 300'000, true, true, 0},
  };
  int64_t stored = 0;
  size_t block_start = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    plat::clock::Advance(k.after_us);
    display.changes = k.changes;
    const size_t fed = log_.Count("level");
    if (k.block) {
      stored = engine::GetTimeMicroseconds();
      Store(c, 16384);
      // What was due of the last block is served as the new one comes.
      block_start = log_.Count("level");
    }
    ASSERT_EQ(Dispatch(MM_CONNECTOR_IDLESTEP, 1), 1);
    ASSERT_GT(log_.Count("level"), fed) << "the step fed the display";
    const auto next = static_cast<int64_t>(log_.Count("level") - block_start);
    EXPECT_EQ(c.NextStretchDue(), stored + next * 200 * 1'000'000 / 176'400 + k.wait_us);
  }
}

TEST_F(ConnectorIdleTest, WhatOnTriggerDrawsFromTheStepCountsForItsPicture) {
  // A display whose picture OnTrigger draws from the step's passes (as a
  // spectrum whose values the handler sets): it is asked once the handler
  // ran, so the step's answer is what the handler drew, not what it was
  // before.
  plat::clock::AdvanceBySleepsOfThisThread();
  TMMConnector& c = AddConnector(kCd, 16384, true);
  TFakeDisplay& display = AddDisplay("drawn", 200);
  c.SetDisplay(dgSpectrum, 0, &display);
  bool draws = false;
  c.OnTrigger = [&](vcl::TObject*) { display.changes = draws; };
  Start(c);
  struct Case {
    const char* name;
    int64_t after_us;
    bool draws;
    int64_t wait_us;
  };
  const Case cases[] = {
      {"drawn", 0, true, 0}, {"nothing drawn", 0, false, 100'000}, {"drawn again", 300'000, true, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    plat::clock::Advance(k.after_us);
    draws = k.draws;
    display.changes = !k.draws;
    const int64_t stored = engine::GetTimeMicroseconds();
    Store(c, 16384);
    ASSERT_EQ(Dispatch(MM_CONNECTOR_IDLESTEP, 1), 1);
    EXPECT_EQ(c.NextStretchDue(), stored + 200 * 1'000'000 / 176'400 + k.wait_us);
  }
}

TEST_F(ConnectorIdleTest, ABlockIsServedInTheWakeItArrivesInOnceAFrame) {
  // Blocks of 92.9 ms from a device thread while the idle step waits for its
  // next frame, to a synchronised connector: a block's first stretch reaches
  // the display when the block arrives, not up to a frame later, and the
  // frames run on from there; a block within a frame of the last one served
  // waits for the frame. The device thread moves the clock once the idle
  // step waits.
  TMMConnector& c = AddConnector(kCd, 16384, true);
  c.SetDisplay(dgLevel, 0, &AddDisplay("level", 200));
  std::mutex lock;
  std::condition_variable served;
  std::vector<int64_t> first_stretches;  // clock times, from the first block's
  size_t seen = 0;
  c.OnTrigger = [&](vcl::TObject*) {
    std::lock_guard guard(lock);
    for (; seen < log_.refreshes.size(); ++seen)
      if (log_.refreshes[seen].tag == 0) first_stretches.push_back(plat::ClockNowMicroseconds());
    served.notify_all();
  };
  Start(c);
  const int64_t t0 = plat::ClockNowMicroseconds();
  Store(c, 16384);
  std::atomic<bool> done{false};
  std::thread device([&] {
    plat::clock::WaitForTimedWaiters(1);
    plat::clock::AdvanceMs(27);  // past the frame at 20 ms
    Store(c, 16384);
    {
      // The second block's first stretch served; the bound only keeps a
      // fault from hanging the test.
      std::unique_lock guard(lock);
      served.wait_for(guard, std::chrono::seconds(5), [&] { return first_stretches.size() >= 2; });
    }
    // That stretch was served inside a pass, which goes on after it: the clock
    // moves once the idle step waits for its next frame again.
    plat::clock::WaitForTimedWaiters(1);
    plat::clock::AdvanceMs(5);
    Store(c, 16384);  // within a frame of the last block
    plat::clock::AdvanceMs(20);
    done = true;
    plat::clock::AdvanceMs(20);
  });
  while (!done) Dispatch(MM_CONNECTOR_IDLESTEP, 1);
  // Joining is no wait of the layer's: the clock is told this thread settled.
  plat::waitcore::ThreadIdle();
  device.join();
  EXPECT_EQ(first_stretches, (std::vector<int64_t>{t0, t0 + 27'000, t0 + 47'000}));
}

TEST_F(ConnectorIdleTest, APassWithNoStretchDueFiresNoOnTrigger) {
  // Synchronised: the block's stretches fall due one by one as time passes.
  int triggers = 0;
  TMMConnector& c = AddConnector(kCd, 16384, true);
  c.SetDisplay(dgLevel, 0, &AddDisplay("level", 8192));
  c.OnTrigger = [&triggers](vcl::TObject*) { ++triggers; };
  Start(c);
  EXPECT_EQ(c.NextStretchDue(), std::numeric_limits<int64_t>::max());
  c.IdlePass();
  EXPECT_EQ(triggers, 0);  // no data yet

  const int64_t t0 = plat::ClockNowMicroseconds();
  Store(c, 16384);
  EXPECT_EQ(c.NextStretchDue(), t0);
  c.IdlePass();
  c.IdlePass();
  EXPECT_EQ(triggers, 1);
  // 8192 bytes of 176400 a second later.
  const int64_t second = t0 + int64_t{8192} * 1'000'000 / 176400;
  EXPECT_EQ(c.NextStretchDue(), second);
  ClockTo(second - 1);
  c.IdlePass();
  EXPECT_EQ(triggers, 1);
  ClockTo(second);
  c.IdlePass();
  EXPECT_EQ(triggers, 2);
  EXPECT_EQ(log_.Count("level"), 2u);
  // The block is used up: passes go on, the per-pass work does not.
  plat::clock::AdvanceMs(500);
  for (int pass = 0; pass < 10; ++pass) c.IdlePass();
  EXPECT_EQ(triggers, 2);
  EXPECT_EQ(c.NextStretchDue(), std::numeric_limits<int64_t>::max());

  // Without a display, a pass after new data is the refresh pass.
  int bare_triggers = 0;
  TMMConnector& bare = AddConnector(kCd, 16384, true);
  bare.OnTrigger = [&bare_triggers](vcl::TObject*) { ++bare_triggers; };
  Start(bare);
  bare.IdlePass();
  EXPECT_EQ(bare_triggers, 0);
  Store(bare, 16384);
  bare.IdlePass();
  bare.IdlePass();
  EXPECT_EQ(bare_triggers, 1);
}

TEST_F(ConnectorIdleTest, TheWorkAfterPassesFollowsTheDataNotTheRateOfIdlePasses) {
  // One second of blocks of 4410 bytes (25 ms) as a device delivers them, a
  // display taking 1764 bytes (10 ms) a stretch, and idle passes every 1 ms
  // or every 7 ms: OnTrigger comes once a stretch either way.
  std::vector<int> counts;
  for (const int pass_ms : {1, 7}) {
    SCOPED_TRACE(pass_ms);
    int triggers = 0;
    TMMConnector& c = AddConnector(kCd, 4410, true);
    c.SetDisplay(dgLevel, 0, &AddDisplay("level", 1764));
    c.OnTrigger = [&triggers](vcl::TObject*) { ++triggers; };
    Start(c);
    const int64_t start = plat::ClockNowMicroseconds();
    int64_t next_block = start;
    while (plat::ClockNowMicroseconds() < start + 1'000'000) {
      if (plat::ClockNowMicroseconds() >= next_block) {
        Store(c, 4410);
        next_block += 25'000;
      }
      c.IdlePass();
      plat::clock::AdvanceMs(pass_ms);
    }
    counts.push_back(triggers);
    c.Stopped();
  }
  // Two stretches of each of the 40 blocks.
  EXPECT_EQ(counts[0], 80);
  EXPECT_EQ(counts[1], 80);
}

TEST_F(ConnectorIdleTest, DestroyingOneConnectorKeepsTheOthersRunning) {
  TTriggers t1, t2, t3;
  TMMConnector& c1 = AddRunning(t1);
  TMMConnector& c2 = AddRunning(t2);
  TMMConnector& c3 = AddRunning(t3);
  for (TMMConnector* c : {&c1, &c2, &c3}) {
    c->Opened();
    c->Started();
    Store(*c, 16384);
  }
  // Its start message goes with it; the others' stay.
  connectors_.pop_back();
  EXPECT_EQ(Queued(MM_CONNECTOR_START), 2);
  Dispatch(MM_CONNECTOR_START);
  EXPECT_EQ(ConnectorRunningCount(), 2);
  EXPECT_EQ(IdleSteps(3), 3);
  EXPECT_EQ(t1.passes, kStretches);
  EXPECT_EQ(t2.passes, kStretches);

  // Once running, the same: the idle step stays and serves the rest.
  connectors_.erase(connectors_.begin());
  EXPECT_EQ(Queued(MM_CONNECTOR_IDLESTEP), 1);
  Store(c2, 16384);
  EXPECT_EQ(IdleSteps(3), 3);
  EXPECT_EQ(t1.passes, kStretches);
  EXPECT_EQ(t2.passes, 2 * kStretches);
  EXPECT_EQ(t3.calls, 0);
}

TEST_F(ConnectorIdleTest, StopStartCyclesLeaveOneIdleStep) {
  TTriggers t1, t2;
  TMMConnector& other = AddRunning(t1);
  TMMConnector& c = AddRunning(t2);
  StartFed(other);
  StartFed(c);
  for (int cycle = 0; cycle < 10; ++cycle) {
    c.Stopped();
    c.Started();
    Dispatch(MM_CONNECTOR_START);
  }
  Store(c, 16384);
  EXPECT_EQ(Queued(MM_CONNECTOR_IDLESTEP), 1);
  EXPECT_EQ(ConnectorRunningCount(), 2);
  IdleSteps(4);
  EXPECT_EQ(t1.passes, kStretches);
  EXPECT_EQ(t2.passes, kStretches);
  EXPECT_EQ(Queued(MM_CONNECTOR_IDLESTEP), 1);
}

TEST_F(ConnectorIdleTest, ARaisingDisplayGivesOneErrorAndLeavesTheOthersRefreshing) {
  TTriggers triggers;
  TMMConnector& c = AddConnector(kCd, 16384, true);
  c.SetSynchronize(false);
  Count(c, triggers);
  TFakeDisplay& bad = AddDisplay("bad", 200);
  bad.raise = true;
  c.SetDisplay(dgLevel, 0, &bad);
  c.SetDisplay(dgLevel, 1, &AddDisplay("level", 200));
  c.SetDisplay(dgSpectrum, 0, &AddDisplay("spectrum", 200));
  Start(c);
  Store(c, 16384);
  EXPECT_EQ(IdleSteps(5), 5);
  EXPECT_EQ(errors_, std::vector<std::string>{"bad failed"});
  EXPECT_EQ(log_.Count("bad"), 1u);
  EXPECT_EQ(c.Display(dgLevel, 0), nullptr);
  EXPECT_EQ(log_.Count("level"), static_cast<size_t>(kStretches));
  EXPECT_EQ(log_.Count("spectrum"), static_cast<size_t>(kStretches));
  EXPECT_EQ(triggers.passes, kStretches);
  EXPECT_EQ(Queued(MM_CONNECTOR_IDLESTEP), 1);
}

TEST_F(ConnectorIdleTest, IdleStepsOfRunningConnectorsAllocateNothing) {
  // Two connectors, block after block: once the first steps have sized what
  // the steps keep, serving the stretches, the list of connectors and the
  // OnTrigger of each step take no memory.
  TTriggers first;
  TTriggers second;
  TMMConnector& a = AddRunning(first);
  TMMConnector& b = AddRunning(second);
  for (TMMConnector* c : {&a, &b}) static_cast<TFakeDisplay*>(c->Display(dgLevel, 0))->log_refreshes = false;
  StartFed(a);
  StartFed(b);
  const std::vector<uint8_t> block = OffsetData(16384);
  // The steps' waits move the clock, as the real ones would.
  plat::clock::AdvanceBySleepsOfThisThread();
  // Steps until both have fired OnTrigger for `blocks` blocks; false when
  // they never do.
  const auto serve = [&](int blocks) {
    for (int step = 0; step < 100 && (first.calls < blocks || second.calls < blocks); ++step)
      if (Dispatch(MM_CONNECTOR_IDLESTEP, 1) != 1) return false;
    return first.calls == blocks && second.calls == blocks;
  };
  ASSERT_TRUE(serve(1));
  testsupport::CountedAllocations allocations;
  for (int n = 2; n <= 9; ++n) {
    allocations.Start();
    a.StoreData(block.data(), static_cast<uint32_t>(block.size()));
    b.StoreData(block.data(), static_cast<uint32_t>(block.size()));
    const bool served = serve(n);
    allocations.Stop();
    ASSERT_TRUE(served) << "block " << n;
  }
  EXPECT_EQ(allocations.Count(), 0);
  EXPECT_EQ(first.calls, 9);
  EXPECT_EQ(second.passes, 9 * kStretches);
  for (TMMConnector* c : {&a, &b})
    EXPECT_EQ(static_cast<TFakeDisplay*>(c->Display(dgLevel, 0))->refreshes, 9 * kStretches);
}

// ---- Trigger from other threads ----

TEST_F(ConnectorTest, APassMessageAlwaysCountsItselfOff) {
  TMMConnector& c = AddConnector();
  c.SetSynchronize(false);
  c.SetDisplay(dgLevel, 0, &AddDisplay("d", 200));
  Start(c);
  Store(c, 16384);
  std::thread([&] { c.Trigger(); }).join();
  EXPECT_EQ(c.PendingPasses(), 1);
  std::thread([&] { c.Trigger(); }).join();  // one at a time
  EXPECT_EQ(Queued(MM_CONNECTOR_PASS), 1);
  c.SetEnabled(false);
  Dispatch(MM_CONNECTOR_PASS);
  EXPECT_EQ(c.PendingPasses(), 0);
  EXPECT_EQ(log_.Count("d"), 0u);

  c.SetEnabled(true);
  Dispatch(MM_CONNECTOR_START);
  Store(c, 16384);
  std::thread([&] { c.Trigger(); }).join();
  Dispatch(MM_CONNECTOR_PASS);
  EXPECT_EQ(log_.Count("d"), 1u);
  EXPECT_EQ(c.PendingPasses(), 0);

  // A pass message for a connector that is gone changes nothing.
  std::thread([&] { c.Trigger(); }).join();
  int dummy = 0;
  plat::PostMessageA(ConnectorWindow(), MM_CONNECTOR_PASS, 0, reinterpret_cast<plat::LPARAM>(&dummy));
  auto& second = AddConnector();  // keeps the window
  (void)second;
  connectors_.erase(connectors_.begin());
  EXPECT_EQ(Queued(MM_CONNECTOR_PASS), 1);
  EXPECT_EQ(Dispatch(MM_CONNECTOR_PASS), 1);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ConnectorTest, WithoutRealTimeThePassRunsOnTheDeliveringThread) {
  TMMConnector& c = AddConnector(kCd, 16384, true);
  c.SetRealTime(false);
  c.SetSynchronize(false);
  c.SetDisplay(dgLevel, 0, &AddDisplay("d", 8192));
  int triggers = 0;
  c.OnTrigger = [&](vcl::TObject*) { ++triggers; };
  Start(c);
  EXPECT_FALSE(c.Running());
  EXPECT_EQ(Queued(MM_CONNECTOR_START), 0);
  plat::DWORD delivering = 0;
  std::thread([&] {
    delivering = plat::GetCurrentThreadId();
    Store(c, 16384);
  }).join();
  ASSERT_EQ(log_.refreshes.size(), 1u);
  EXPECT_EQ(log_.refreshes[0].thread, delivering);
  EXPECT_EQ(triggers, 1);
}

TEST_F(ConnectorTest, ATimerDrivenConnectorPassesOnItsTicksAndTakesThemAlongWhenItGoes) {
  TMMConnector& c = AddConnector(kCd, 16384, true);
  c.SetTriggerMethod(tmTimer);
  int triggers = 0;
  c.OnTrigger = [&](vcl::TObject*) { ++triggers; };
  Start(c);
  EXPECT_EQ(ConnectorRunningCount(), 0);
  EXPECT_EQ(Queued(MM_CONNECTOR_IDLESTEP), 0);
  for (int step = 0; step < 10; ++step) {
    plat::clock::AdvanceMs(10);
    vcl::Application->ProcessMessages();
  }
  EXPECT_EQ(triggers, 5);  // every 20 ms

  // Ticks wait in the queue when the connector goes; none reaches it.
  plat::clock::AdvanceMs(60);
  connectors_.clear();
  vcl::Application->ProcessMessages();
  EXPECT_EQ(triggers, 5);
  EXPECT_TRUE(errors_.empty());
}

// ---- Chain paths ----

TEST_F(ConnectorTest, SynchronizedPlaybackStoresTheHeaderPlayingNow) {
  for (bool synchronize : {true, false}) {
    TMMConnector& c = AddConnector();
    c.SetSynchronize(false);
    c.SetDisplay(dgLevel, 0, &AddDisplay("d", 4));
    Start(c);
    c.SetSynchronize(synchronize);
    std::vector<char> given(16, 1), playing(16, 2);
    engine::TMMWaveHdr now{}, next{};
    now.lpData = given.data();
    now.dwBufferLength = now.dwBytesRecorded = 16;
    next.lpData = playing.data();
    next.dwBufferLength = next.dwBytesRecorded = 16;
    now.NextHeader = &next;
    c.BufferReady(&now);
    log_.refreshes.clear();
    c.Trigger();
    ASSERT_EQ(log_.refreshes.size(), 1u);
    EXPECT_EQ(log_.refreshes[0].uniform, synchronize ? 2 : 1);
    connectors_.clear();
    displays_.clear();
  }
}

TEST_F(ConnectorTest, ANonPcmChainIsConvertedForTheDisplays) {
  plat::RegisterAcmModule();
  engine::LoadACM();
  ASSERT_TRUE(engine::ACMUsable());
  const plat::WAVEFORMATEX alaw{plat::WAVE_FORMAT_ALAW, 2, 8000, 16000, 2, 8, 0};
  TMMConnector& c = AddConnector(alaw, 800);
  c.SetSynchronize(false);
  TFakeDisplay& d = AddDisplay("d", 200);
  c.SetDisplay(dgLevel, 0, &d);
  EXPECT_EQ(d.Format().wBitsPerSample, 16);
  Start(c);
  ASSERT_TRUE(c.Feeding());
  std::vector<uint8_t> block(800, 0xD5);  // A-law near silence
  c.StoreData(block.data(), 800);
  for (int pass = 0; pass < 20; ++pass) c.Trigger();
  // 400 stereo frames of 16 bits.
  EXPECT_EQ(log_.Count("d"), 8u);
  c.SetAutoConvert(false);
  c.Stopped();
  c.Started();
  EXPECT_FALSE(c.Feeding());
  connectors_.clear();
  engine::UnloadACM();
}

}  // namespace

VCL_IMPLEMENT_CLASS(TConnectorTestForm)
