/*
 * Exercises the wave device layer through its public wave calls: the table of virtual devices, how
 * the faulty pair is listed, device identities, the checks made on open, the header life cycle,
 * what stop, reset and close do to queued buffers, each way notices are delivered, faults injected
 * into the faulty devices, error texts, volume and the loopback output's single player. Each test
 * opens its own handles and closes them before it ends. Tests that change the table or the faulty
 * configuration put it back in a destructor, so the table holds three inputs and two outputs again
 * for the next test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "WaveTestSupport.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"

using namespace plat;
using namespace wavetest;

namespace {

// Fixture for every test in this file; the manual clock makes the clock::AdvanceMs calls below
// decide how much audio is captured or played.
class WaveDevices : public WaveFixture {
 protected:
  ScopedManualClock clock_;
};

TEST_F(WaveDevices, VirtualTableHoldsTheVirtualDevicesAndTheMapperIsTheLoopback) {
  // With the faulty pair listed there are three inputs and two outputs; ids are positions in the
  // table, so id 3 is one past the last input.
  ASSERT_EQ(waveInGetNumDevs(), 3u);
  ASSERT_EQ(waveOutGetNumDevs(), 2u);
  const char* in_names[] = {"Loopback Input", "File Input", "Faulty Input"};
  for (UINT id = 0; id < 3; ++id) {
    WAVEINCAPSA caps;
    ASSERT_EQ(waveInGetDevCapsA(id, &caps, sizeof(caps)), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, in_names[id]);
    EXPECT_EQ(caps.dwFormats, WAVE_FORMAT_STANDARD_ALL);
    EXPECT_FALSE(wavedev::IsRealWaveInDevice(id));
  }
  WAVEOUTCAPSA out_caps;
  ASSERT_EQ(waveOutGetDevCapsA(OutId("Loopback Output"), &out_caps, sizeof(out_caps)), MMSYSERR_NOERROR);
  EXPECT_TRUE(out_caps.dwSupport & WAVECAPS_VOLUME);
  EXPECT_TRUE(out_caps.dwSupport & WAVECAPS_LRVOLUME);
  EXPECT_EQ(wavedev::MappedWaveInDevice(), InId("Loopback Input"));
  EXPECT_EQ(wavedev::MappedWaveOutDevice(), OutId("Loopback Output"));
  WAVEINCAPSA mapper;
  EXPECT_EQ(waveInGetDevCapsA(WAVE_MAPPER, &mapper, sizeof(mapper)), MMSYSERR_NOERROR);
  // The mapper is accepted as an id for caps, but 3, just past the table, is refused.
  EXPECT_EQ(waveInGetDevCapsA(3, &mapper, sizeof(mapper)), MMSYSERR_BADDEVICEID);

  // The mapper opens the loopback pair, and the handle names it.
  Recorder rec;
  HWAVEIN in = nullptr;
  // Opening WAVE_MAPPER resolves to a concrete device, which waveInGetID then reports; 99 is only
  // a value that no device has, so a lookup that leaves id untouched fails the check.
  ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &kCd, Recorder::InProc(), rec.instance(), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  UINT id = 99;
  EXPECT_EQ(waveInGetID(in, &id), MMSYSERR_NOERROR);
  EXPECT_EQ(id, InId("Loopback Input"));
  EXPECT_FALSE(wavedev::RebuildDeviceTable()) << "refused while a device is open";
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

// The test devices are there only where a test asks for them: by this
// process, or by either variable for a program started on its own.
TEST_F(WaveDevices, TheFaultyPairIsListedOnlyWhereATestAsksForIt) {
  // The destructor runs even when an ASSERT returns early, so later tests always get back the
  // environment without the variables and the table with the faulty pair listed.
  struct Restore {
    ~Restore() {
      unsetenv("QUELLIX_FAULTY_INPUT");
      unsetenv("QUELLIX_FAULTY_OUTPUT");
      wavedev::ListFaultyDevices(true);
      wavedev::RebuildDeviceTable();
    }
  } restore;
  const struct {
    const char* variable;  // set to "", or null
    bool listed;
  } cases[] = {{nullptr, false}, {"QUELLIX_FAULTY_INPUT", true}, {"QUELLIX_FAULTY_OUTPUT", true}};
  // Turning off the in-process request leaves the environment as the only reason to list the
  // faulty pair.
  wavedev::ListFaultyDevices(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable ? c.variable : "no variable");
    unsetenv("QUELLIX_FAULTY_INPUT");
    unsetenv("QUELLIX_FAULTY_OUTPUT");
    // The value is empty, so a listed result shows that the variable's presence alone is enough.
    if (c.variable) setenv(c.variable, "", 1);
    ASSERT_TRUE(wavedev::RebuildDeviceTable());
    EXPECT_EQ(waveInGetNumDevs(), c.listed ? 3u : 2u);
    // Either variable lists both faulty devices, so the input and output counts change together.
    EXPECT_EQ(waveOutGetNumDevs(), c.listed ? 2u : 1u);
    // InId gives WAVE_MAPPER for a name not in the table, which makes this comparison a presence
    // test.
    EXPECT_EQ(InId("Faulty Input") != WAVE_MAPPER, c.listed);
    EXPECT_EQ(OutId("Faulty Output") != WAVE_MAPPER, c.listed);
    std::vector<std::string> names;
    for (UINT id = 0; id < waveInGetNumDevs(); ++id) {
      WAVEINCAPSA caps;
      ASSERT_EQ(waveInGetDevCapsA(id, &caps, sizeof(caps)), MMSYSERR_NOERROR);
      names.push_back(caps.szPname);
    }
    // Guards the indexing below; the loopback and file inputs keep ids 0 and 1 whether or not the
    // faulty input follows them.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[0], "Loopback Input");
    EXPECT_EQ(names[1], "File Input");
  }
}

// Each device has an identity beside its name, which stays the same while
// its id moves; the program's own devices are known by their names.
TEST_F(WaveDevices, DevicesAreFoundByTheirIdentities) {
  struct Restore {
    ~Restore() {
      wavedev::ListFaultyDevices(true);
      wavedev::RebuildDeviceTable();
    }
  } restore;
  // For these virtual devices the identity string equals the display name.
  const std::vector<wavedev::WaveDeviceEntry> in = {
      {"Loopback Input", "Loopback Input"}, {"File Input", "File Input"}, {"Faulty Input", "Faulty Input"}};
  EXPECT_EQ(wavedev::WaveInDeviceEntries(), in);
  EXPECT_EQ(wavedev::WaveOutDeviceEntries(),
            (std::vector<wavedev::WaveDeviceEntry>{{"Loopback Output", "Loopback Output"},
                                                   {"Faulty Output", "Faulty Output"}}));
  // The identity lookup must invert the id lookup for every listed input.
  for (UINT id = 0; id < in.size(); ++id) {
    EXPECT_EQ(wavedev::WaveInDeviceIdentity(id), in[id].identity);
    EXPECT_EQ(wavedev::FindWaveInDeviceByIdentity(in[id].identity), id);
  }
  EXPECT_EQ(wavedev::WaveOutDeviceIdentity(OutId("Faulty Output")), "Faulty Output");
  EXPECT_EQ(wavedev::FindWaveOutDeviceByIdentity("Faulty Output"), OutId("Faulty Output"));
  // An id that names no table entry, the mapper included, has an empty identity.
  EXPECT_EQ(wavedev::WaveInDeviceIdentity(WAVE_MAPPER), "");
  EXPECT_EQ(wavedev::WaveInDeviceIdentity(3), "");
  EXPECT_EQ(wavedev::WaveOutDeviceIdentity(2), "");
  // An empty identity, or one that no listed device has, finds nothing and yields WAVE_MAPPER.
  EXPECT_EQ(wavedev::FindWaveInDeviceByIdentity(""), WAVE_MAPPER);
  EXPECT_EQ(wavedev::FindWaveInDeviceByIdentity("pulse:qsink.monitor"), WAVE_MAPPER);

  // Once the faulty pair is removed, its identities no longer resolve, which is why an identity
  // can outlive the id it had.
  wavedev::ListFaultyDevices(false);
  ASSERT_TRUE(wavedev::RebuildDeviceTable());
  EXPECT_EQ(wavedev::FindWaveInDeviceByIdentity("Faulty Input"), WAVE_MAPPER);
  EXPECT_EQ(wavedev::FindWaveOutDeviceByIdentity("Faulty Output"), WAVE_MAPPER);
  EXPECT_EQ(wavedev::WaveInDeviceEntries().size(), 2u);
}

TEST_F(WaveDevices, OpenChecksFlagsFormatsAndDevices) {
  struct Case {
    UINT id;
    WAVEFORMATEX format;
    DWORD flags;
    MMRESULT expected;
  };
  // Only the block align differs from kCd, so a refusal of this format comes from that field
  // alone.
  WAVEFORMATEX odd_align = kCd;
  odd_align.nBlockAlign = 3;
  WAVEFORMATEX float_format = kCd;
  float_format.wFormatTag = 3;
  const UINT loop_in = InId("Loopback Input");
  // Every case passes a null callback; only the last asks for a function callback, so it alone is
  // refused as a parameter error rather than passing or failing on its format, flags or device.
  const Case cases[] = {
      {loop_in, kCd, WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
      {loop_in, PcmFormat(96000, 16, 2), WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
      {loop_in, PcmFormat(44100, 24, 2), WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
      {loop_in, odd_align, WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
      {loop_in, float_format, WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
      {loop_in, kCd, WAVE_FORMAT_QUERY | 0x100, MMSYSERR_INVALFLAG},
      {loop_in, kCd, 0x40000, MMSYSERR_INVALFLAG},
      {7, kCd, WAVE_FORMAT_QUERY, MMSYSERR_BADDEVICEID},
      {WAVE_MAPPER, kCd, WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC, MMSYSERR_NOERROR},
      {loop_in, kCd, CALLBACK_FUNCTION, MMSYSERR_INVALPARAM},  // no function given
  };
  for (const Case& c : cases) {
    HWAVEIN h = nullptr;
    EXPECT_EQ(waveInOpen(&h, c.id, &c.format, 0, 0, c.flags), c.expected)
        << "device " << c.id << " flags " << c.flags;
    // Neither a query nor a refused open may hand back a handle.
    EXPECT_EQ(h, nullptr);
  }
  // A real open needs somewhere to put the handle, and a query needs a format, so each null is a
  // parameter error.
  EXPECT_EQ(waveInOpen(nullptr, loop_in, &kCd, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInOpen(nullptr, loop_in, nullptr, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_INVALPARAM);
}

TEST_F(WaveDevices, HeaderRulesAndClosedHandles) {
  HWAVEIN in = nullptr;
  ASSERT_EQ(waveInOpen(&in, InId("Loopback Input"), &kCd, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  // A 1024-byte buffer is enough; it is never captured into because the device is never started.
  Buffer b(1024);
  const UINT size = sizeof(WAVEHDR);
  // A header must be prepared before it is queued, and preparing checks the size passed.
  EXPECT_EQ(waveInAddBuffer(in, &b.header, size), WAVERR_UNPREPARED);
  EXPECT_EQ(waveInPrepareHeader(in, &b.header, size - 1), MMSYSERR_INVALPARAM);
  EXPECT_EQ(waveInPrepareHeader(in, &b.header, size), MMSYSERR_NOERROR);
  EXPECT_TRUE(b.header.dwFlags & WHDR_PREPARED);
  EXPECT_EQ(waveInAddBuffer(in, &b.header, size), MMSYSERR_NOERROR);
  EXPECT_TRUE(b.header.dwFlags & WHDR_INQUEUE);
  // A header already queued cannot be queued again, unprepared, or have its device closed under
  // it.
  EXPECT_EQ(waveInAddBuffer(in, &b.header, size), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInUnprepareHeader(in, &b.header, size), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveInClose(in), WAVERR_STILLPLAYING);
  // Reset takes the buffer out of the queue and marks it done, which unblocks unprepare and close.
  EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  EXPECT_EQ(b.header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  EXPECT_EQ(waveInUnprepareHeader(in, &b.header, size), MMSYSERR_NOERROR);
  EXPECT_FALSE(b.header.dwFlags & WHDR_PREPARED);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  // A closed handle names nothing, in either direction.
  EXPECT_EQ(waveInStart(in), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInClose(in), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutReset(reinterpret_cast<HWAVEOUT>(in)), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveDevices, StopReturnsThePartialBufferAndKeepsTheRestQueued) {
  Recorder rec;
  // The faulty input captures silence; each buffer's second argument fills its data with 1, so
  // bytes left untouched stay visible.
  HWAVEIN in = OpenIn("Faulty Input", rec);
  Buffer a(17640, 1), b(17640, 1);
  AddIn(in, a);
  AddIn(in, b);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  // Half of the first buffer's time passes: 50 ms fills 8820 of its 17640 bytes, as the checks
  // below expect.
  clock::AdvanceMs(50);
  ASSERT_EQ(waveInStop(in), MMSYSERR_NOERROR);
  // Two notices are the open and the first buffer's partial data.
  ASSERT_TRUE(rec.WaitFor(2));
  auto data = rec.Of(WIM_DATA);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].header, &a.header);
  EXPECT_EQ(data[0].bytes, 8820u);
  EXPECT_TRUE(data[0].flags & WHDR_DONE);
  EXPECT_EQ(a.data[8819], 0);  // silence captured
  EXPECT_EQ(a.data[8820], 1);  // the rest untouched
  // Stopped, nothing more is captured; the next buffer is still queued.
  clock::AdvanceMs(200);
  EXPECT_TRUE(b.header.dwFlags & WHDR_INQUEUE);
  EXPECT_EQ(b.header.dwBytesRecorded, 0u);
  // A restart fills it from the start.
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  clock::AdvanceMs(100);
  ASSERT_TRUE(rec.WaitFor(3));
  // After 100 ms the restarted buffer is full, so 17640 bytes take 100 ms.
  EXPECT_EQ(rec.Of(WIM_DATA).back().bytes, 17640u);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

TEST_F(WaveDevices, ResetReturnsEverythingInOrderWithoutWaitingForABlockedCallback) {
  Recorder rec;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> blocked{false};
  // Only the first data notice blocks; exchange makes later ones pass straight through, so the
  // notices owed after it can still be delivered once it is released.
  rec.on_notice = [&](const Notice& n) {
    if (n.message == WIM_DATA && !blocked.exchange(true)) released.wait();
  };
  HWAVEIN in = OpenIn("Loopback Input", rec);
  std::vector<Buffer> buffers;
  // Reserving keeps the three Buffers from being moved while they are built, so their header
  // addresses match what the notices carry.
  buffers.reserve(3);
  for (int i = 0; i < 3; ++i) buffers.emplace_back(17640);
  for (auto& b : buffers) AddIn(in, b);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  // 10 ms captures part of the first buffer, which stop then returns.
  clock::AdvanceMs(10);
  ASSERT_EQ(waveInStop(in), MMSYSERR_NOERROR);  // the first comes back; its notice blocks
  while (!blocked) std::this_thread::yield();

  // Reset must return while the callback thread is still blocked, marking the other two buffers
  // done at once.
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  for (auto& b : buffers) EXPECT_EQ(b.header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  // Close waits for the notices owed, so it runs once the callback is free.
  auto closed = std::async(std::launch::async, [&] { return waveInClose(in); });
  // Releasing the blocked callback lets the remaining data notices and the close notice be
  // delivered, and the close can then finish.
  release.set_value();
  EXPECT_EQ(closed.get(), MMSYSERR_NOERROR);
  const auto notices = rec.notices();
  // Open, one data notice per buffer in queue order, and close: five in all.
  ASSERT_EQ(notices.size(), 5u);
  EXPECT_EQ(notices[0].message, WIM_OPEN);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(notices[1 + i].message, WIM_DATA);
    EXPECT_EQ(notices[1 + i].header, &buffers[i].header);
  }
  EXPECT_EQ(notices[4].message, WIM_CLOSE);
}

TEST_F(WaveDevices, CloseFromInsideANoticeEndsTheDevice) {
  Recorder rec;
  HWAVEIN in = OpenIn("Loopback Input", rec);
  // 99 is not a result this test expects, so a close that never ran shows up as a mismatch.
  std::atomic<MMRESULT> close_result{99};
  rec.on_notice = [&](const Notice& n) {
    // dwUser marks buffer a, so the reset and close happen once, from a's notice, while b is still
    // queued.
    if (n.message == WIM_DATA && n.header->dwUser == 1) {
      // Reset first returns b, since close refuses while a buffer is queued.
      waveInReset(in);
      close_result = waveInClose(in);
    }
  };
  Buffer a(1764), b(1764);
  a.header.dwUser = 1;
  AddIn(in, a);
  AddIn(in, b);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  clock::AdvanceMs(10);
  // Waiting for notices gives the callback thread time to run the close before the checks.
  ASSERT_TRUE(rec.WaitFor(3));
  EXPECT_EQ(close_result, MMSYSERR_NOERROR);
  const auto notices = rec.notices();
  EXPECT_EQ(notices.back().message, WIM_CLOSE);
  EXPECT_TRUE(b.header.dwFlags & WHDR_DONE);
  // The handle closed from inside the notice names nothing afterwards.
  EXPECT_EQ(waveInStart(in), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveDevices, EventAndThreadNotices) {
  // An auto-reset event starting unsignaled: each wait that succeeds consumes one signal.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HWAVEIN in = nullptr;
  ASSERT_EQ(
      waveInOpen(&in, InId("Loopback Input"), &kCd, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT),
      MMSYSERR_NOERROR);
  // The zero-time wait consumes the open notice's signal, so the infinite wait below can only be
  // satisfied by the data notice.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "open notice";
  Buffer a(1764);
  AddIn(in, a);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  clock::AdvanceMs(10);
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(a.header.dwFlags & WHDR_DONE);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  CloseHandle(event);

  // Thread notices are MM_* messages with the handle and the header.
  CurrentThreadQueue();
  HWAVEOUT out = nullptr;
  // For CALLBACK_THREAD the callback argument is the id of the thread whose queue receives the
  // messages.
  ASSERT_EQ(waveOutOpen(&out, OutId("Faulty Output"), &kCd, GetCurrentThreadId(), 0, CALLBACK_THREAD),
            MMSYSERR_NOERROR);
  Buffer b(1764);
  WriteOut(out, b);
  clock::AdvanceMs(10);
  ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  std::vector<MSG> messages;
  {
    // The posted list is shared with the posting side, so it is copied and cleared under the
    // mutex; clearing leaves nothing behind for later tests.
    std::lock_guard lock(waitcore::Mutex());
    for (const MSG& m : CurrentThreadQueue()->posted) messages.push_back(m);
    CurrentThreadQueue()->posted.clear();
  }
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].message, MM_WOM_OPEN);
  EXPECT_EQ(messages[1].message, MM_WOM_DONE);
  EXPECT_EQ(messages[1].wParam, reinterpret_cast<WPARAM>(out));
  EXPECT_EQ(messages[1].lParam, reinterpret_cast<LPARAM>(&b.header));
  EXPECT_EQ(messages[2].message, MM_WOM_CLOSE);
}

TEST_F(WaveDevices, WindowNoticesArePostedToTheWindow) {
  WNDCLASSA window_class;
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.lpszClassName = "WaveNoticeWindow";
  RegisterClassA(&window_class);
  HWND window = CreateWindowExA(0, "WaveNoticeWindow", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  HWAVEIN in = nullptr;
  // 0x7777 is not a created window, so a window callback with it is refused.
  EXPECT_EQ(waveInOpen(&in, InId("Loopback Input"), &kCd, 0x7777, 0, CALLBACK_WINDOW), MMSYSERR_INVALPARAM);
  ASSERT_EQ(
      waveInOpen(&in, InId("Loopback Input"), &kCd, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW),
      MMSYSERR_NOERROR);
  Buffer a(1764);
  AddIn(in, a);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  clock::AdvanceMs(10);
  // Closing before draining means all three notices are already queued on the window.
  ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  std::vector<MSG> messages;
  MSG msg;
  while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) messages.push_back(msg);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].message, MM_WIM_OPEN);
  EXPECT_EQ(messages[1].message, MM_WIM_DATA);
  EXPECT_EQ(messages[1].wParam, reinterpret_cast<WPARAM>(in));
  EXPECT_EQ(messages[1].lParam, reinterpret_cast<LPARAM>(&a.header));
  EXPECT_EQ(messages[2].message, MM_WIM_CLOSE);
  DestroyWindow(window);
}

TEST_F(WaveDevices, FaultyDeviceFailsTheCallsItIsToldTo) {
  struct Case {
    wave::Call call;
    MMRESULT code;
    // Each case makes one wave call on the open handle and returns its result, which must be the
    // configured code.
    std::function<MMRESULT(HWAVEIN, WAVEHDR*)> run;
  };
  const UINT size = sizeof(WAVEHDR);
  const Case cases[] = {
      {wave::Call::kPrepare, MMSYSERR_NOMEM,
       [&](HWAVEIN h, WAVEHDR* b) { return waveInPrepareHeader(h, b, size); }},
      {wave::Call::kQueue, MMSYSERR_ERROR,
       [&](HWAVEIN h, WAVEHDR* b) { return waveInAddBuffer(h, b, size); }},
      {wave::Call::kStart, MMSYSERR_NODRIVER, [](HWAVEIN h, WAVEHDR*) { return waveInStart(h); }},
      {wave::Call::kStop, MMSYSERR_NOTSUPPORTED, [](HWAVEIN h, WAVEHDR*) { return waveInStop(h); }},
      {wave::Call::kReset, MMSYSERR_ERROR, [](HWAVEIN h, WAVEHDR*) { return waveInReset(h); }},
      {wave::Call::kGetPosition, MMSYSERR_NOTSUPPORTED,
       [](HWAVEIN h, WAVEHDR*) {
         MMTIME t;
         t.wType = TIME_BYTES;
         return waveInGetPosition(h, &t, sizeof(t));
       }},
      {wave::Call::kClose, MMSYSERR_ERROR, [](HWAVEIN h, WAVEHDR*) { return waveInClose(h); }},
  };
  for (const Case& c : cases) {
    HWAVEIN in = nullptr;
    ASSERT_EQ(waveInOpen(&in, InId("Faulty Input"), &kCd, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    Buffer b(64);
    // Only the queue case prepares first, so its failure comes from the injected fault and not
    // from WAVERR_UNPREPARED.
    if (c.call == wave::Call::kQueue) {
      ASSERT_EQ(waveInPrepareHeader(in, &b.header, size), MMSYSERR_NOERROR);
    }
    wavedev::FaultyConfig config;
    config.fail[c.call] = c.code;
    wavedev::SetFaultyInput(config);
    EXPECT_EQ(c.run(in, &b.header), c.code) << static_cast<int>(c.call);
    // A failed call must leave the buffer out of the queue.
    EXPECT_FALSE(b.header.dwFlags & WHDR_INQUEUE);
    // Clearing the faults first lets this close succeed, including after the close case where the
    // injected close failure left the handle open.
    wavedev::ResetFaulty();
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  }

  wavedev::FaultyConfig config;
  config.fail[wave::Call::kOpen] = MMSYSERR_ALLOCATED;
  config.fail[wave::Call::kGetDevCaps] = MMSYSERR_NODRIVER;
  wavedev::SetFaultyInput(config);
  HWAVEIN in = nullptr;
  EXPECT_EQ(waveInOpen(&in, InId("Faulty Input"), &kCd, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  // A format query ignores the injected open fault and succeeds.
  EXPECT_EQ(waveInOpen(nullptr, InId("Faulty Input"), &kCd, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  WAVEINCAPSA caps;
  EXPECT_EQ(waveInGetDevCapsA(InId("Faulty Input"), &caps, sizeof(caps)), MMSYSERR_NODRIVER);
}

// A program that a test starts in a process of its own gets its faults from
// the environment: the lists name calls and codes; a list that is not all
// understood says so and keeps what it understood.
TEST_F(WaveDevices, FaultyDevicesTakeTheirFaultsFromTheEnvironment) {
  struct Case {
    const char* list;
    bool understood;
    std::map<wave::Call, MMRESULT> fail;
  };
  // Entries are call names, optionally with =code where the number is the code itself, as open=6
  // giving MMSYSERR_NODRIVER; without one the code is MMSYSERR_ALLOCATED. Empty entries are
  // skipped, names are case-sensitive, and an unknown name, a code of 0 or a non-number drops that
  // entry and marks the list not understood while the rest is kept.
  const Case cases[] = {
      {"", true, {}},
      {"open", true, {{wave::Call::kOpen, MMSYSERR_ALLOCATED}}},
      {"open=6,start",
       true,
       {{wave::Call::kOpen, MMSYSERR_NODRIVER}, {wave::Call::kStart, MMSYSERR_ALLOCATED}}},
      {"queue,,position=11",
       true,
       {{wave::Call::kQueue, MMSYSERR_ALLOCATED}, {wave::Call::kGetPosition, MMSYSERR_INVALPARAM}}},
      {"queue,opne", false, {{wave::Call::kQueue, MMSYSERR_ALLOCATED}}},
      {"open=0", false, {}},
      {"open=x", false, {}},
      {"Open", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::map<wave::Call, MMRESULT> fail;
    EXPECT_EQ(wavedev::ParseFaultyCalls(c.list, &fail), c.understood);
    EXPECT_EQ(fail, c.fail);
  }

  // Removes the variable and clears the faults even if an ASSERT returns early.
  struct Unset {
    ~Unset() {
      unsetenv("QUELLIX_FAULTY_INPUT");
      wavedev::ResetFaulty();
    }
  } unset;
  setenv("QUELLIX_FAULTY_INPUT", "open", 1);
  // Rebuilding the table is what reads the variable, so setting it alone does nothing until this
  // call.
  ASSERT_TRUE(wavedev::RebuildDeviceTable());
  HWAVEIN in = nullptr;
  EXPECT_EQ(waveInOpen(&in, InId("Faulty Input"), &kCd, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  // The other devices, and the faulty output without a list, open.
  ASSERT_EQ(waveInOpen(&in, InId("Loopback Input"), &kCd, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  HWAVEOUT out = nullptr;
  ASSERT_EQ(waveOutOpen(&out, OutId("Faulty Output"), &kCd, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(WaveDevices, FaultyDeviceRefusesFormatsWithholdsNoticesAndCountsInBytes) {
  wavedev::FaultyConfig config;
  // Any format at 48000 Hz is refused, both for a query and for a real open.
  config.refuse_format = [](const WAVEFORMATEX& f) { return f.nSamplesPerSec == 48000; };
  // The withheld notices are never delivered, so the recorder sees only the close.
  config.withhold = {WIM_OPEN, WIM_DATA};
  // The reported formats replace the standard set in the device's caps.
  config.formats = WAVE_FORMAT_1M08;
  config.position_in_bytes_only = true;
  wavedev::SetFaultyInput(config);
  const UINT id = InId("Faulty Input");
  WAVEINCAPSA caps;
  ASSERT_EQ(waveInGetDevCapsA(id, &caps, sizeof(caps)), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.dwFormats, WAVE_FORMAT_1M08);
  const WAVEFORMATEX refused = PcmFormat(48000, 16, 2);
  EXPECT_EQ(waveInOpen(nullptr, id, &refused, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
  HWAVEIN in = nullptr;
  EXPECT_EQ(waveInOpen(&in, id, &refused, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);

  Recorder rec;
  in = OpenIn("Faulty Input", rec);
  Buffer a(1764);
  AddIn(in, a);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  clock::AdvanceMs(10);
  EXPECT_TRUE(a.header.dwFlags & WHDR_DONE) << "the buffer completes; only its notice is withheld";
  MMTIME t;
  t.wType = TIME_SAMPLES;
  ASSERT_EQ(waveInGetPosition(in, &t, sizeof(t)), MMSYSERR_NOERROR);
  // Asked for samples, the device answers in bytes: after 10 ms, 1764 bytes.
  EXPECT_EQ(t.wType, TIME_BYTES);
  EXPECT_EQ(t.u.cb, 1764u);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  // With the open and data notices withheld, the single notice is the close.
  ASSERT_TRUE(rec.WaitFor(1));
  ASSERT_EQ(rec.notices().size(), 1u);
  EXPECT_EQ(rec.notices()[0].message, WIM_CLOSE);
}

TEST_F(WaveDevices, ErrorTextsForEveryCodeAndUnknownCodesAreOutOfRange) {
  const MMRESULT codes[] = {MMSYSERR_NOERROR,    MMSYSERR_ERROR,      MMSYSERR_BADDEVICEID,
                            MMSYSERR_NOTENABLED, MMSYSERR_ALLOCATED,  MMSYSERR_INVALHANDLE,
                            MMSYSERR_NODRIVER,   MMSYSERR_NOMEM,      MMSYSERR_NOTSUPPORTED,
                            MMSYSERR_INVALFLAG,  MMSYSERR_INVALPARAM, WAVERR_BADFORMAT,
                            WAVERR_STILLPLAYING, WAVERR_UNPREPARED,   WAVERR_SYNC};
  std::set<std::string> texts;
  for (MMRESULT code : codes) {
    // Each text must be longer than ten characters, distinct from every other, and the same for
    // input and output.
    char text[MAXERRORLENGTH];
    ASSERT_EQ(waveInGetErrorTextA(code, text, sizeof(text)), MMSYSERR_NOERROR) << code;
    EXPECT_GT(std::strlen(text), 10u);
    texts.insert(text);
    char out_text[MAXERRORLENGTH];
    ASSERT_EQ(waveOutGetErrorTextA(code, out_text, sizeof(out_text)), MMSYSERR_NOERROR);
    EXPECT_STREQ(text, out_text);
  }
  EXPECT_EQ(texts.size(), std::size(codes)) << "every code has its own text";
  // An eight-byte buffer takes seven characters and the terminator, so a long text is cut without
  // an error.
  char small[8];
  ASSERT_EQ(waveInGetErrorTextA(WAVERR_BADFORMAT, small, sizeof(small)), MMSYSERR_NOERROR);
  EXPECT_EQ(std::strlen(small), 7u);
  char text[MAXERRORLENGTH];
  // 999 is not among the codes, so it has no text.
  EXPECT_EQ(waveInGetErrorTextA(999, text, sizeof(text)), MMSYSERR_BADERRNUM);
  EXPECT_EQ(waveInGetErrorTextA(MMSYSERR_ERROR, nullptr, 10), MMSYSERR_INVALPARAM);
}

TEST_F(WaveDevices, VolumeByHandleOrDeviceIdScalesWhatIsPlayed) {
  const UINT out_id = OutId("Loopback Output");
  // The device id passed as a handle reads the device's volume without opening it.
  auto id_handle = reinterpret_cast<HWAVEOUT>(static_cast<uintptr_t>(out_id));
  DWORD volume = 0;
  ASSERT_EQ(waveOutGetVolume(id_handle, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, 0xFFFFFFFFu);
  Recorder in_rec, out_rec;
  HWAVEIN in = OpenIn("Loopback Input", in_rec);
  HWAVEOUT out = OpenOut("Loopback Output", out_rec);
  // The volume is two 16-bit halves: low word for left, high word for right.
  ASSERT_EQ(waveOutSetVolume(out, 0x0000FFFF), MMSYSERR_NOERROR);  // left full, right silent
  ASSERT_EQ(waveOutGetVolume(id_handle, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, 0x0000FFFFu);
  Buffer capture(1764), played(1764);
  // 882 interleaved samples of 1000 fill the 1764-byte buffer; even indexes are left, odd are
  // right.
  std::vector<int16_t> samples(882, 1000);
  std::memcpy(played.data.data(), samples.data(), played.data.size());
  AddIn(in, capture);
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  WriteOut(out, played);
  clock::AdvanceMs(10);
  std::memcpy(samples.data(), capture.data.data(), capture.data.size());
  // Left keeps 1000 and right is scaled to 0, from the first frame to the last.
  EXPECT_EQ(samples[0], 1000);
  EXPECT_EQ(samples[1], 0);
  EXPECT_EQ(samples[880], 1000);
  EXPECT_EQ(samples[881], 0);
  // The volume set through the handle was read back by device id, so it belongs to the device; it
  // is put back to full before closing so later tests hear unscaled audio.
  EXPECT_EQ(waveOutSetVolume(out, 0xFFFFFFFF), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  // 77 is neither an open handle nor a listed device id.
  EXPECT_EQ(waveOutGetVolume(reinterpret_cast<HWAVEOUT>(uintptr_t{77}), &volume), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveDevices, LoopbackOutputTakesOnePlayer) {
  Recorder rec;
  HWAVEOUT first = OpenOut("Loopback Output", rec);
  HWAVEOUT second = nullptr;
  // A second player is refused while the first holds the loopback output, and admitted once it
  // closes.
  EXPECT_EQ(waveOutOpen(&second, OutId("Loopback Output"), &kCd, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  EXPECT_EQ(waveOutClose(first), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutOpen(&second, OutId("Loopback Output"), &kCd, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(second), MMSYSERR_NOERROR);
}

}  // namespace
