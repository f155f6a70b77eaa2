#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "BackendTestSupport.h"
#include "platform/backend/SdlBackend.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/RunCounters.h"
#include "platform/kernel/ThreadQueue.h"
#include "support/Needs.h"
#include "support/PumpUntil.h"
#include "support/TempDir.h"

using namespace plat;
using namespace plat::backend;
using namespace backendtest;

namespace {

// Runs on a real display only (for example under Xvfb); elsewhere it fails,
// unless QUELLIX_ALLOW_SKIP names "display".
class SdlDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    QUELLIX_NEEDS("display", display && *display, "no DISPLAY");
    std::string error;
    QUELLIX_NEEDS("display", sdl.Ready(&error), error);
  }
  // Lets the window manager and the X server catch up.
  void Pump(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) sdl.PollEvents(sink, 20);
  }
  // A shown window's surface, a quiet spell after its first picture (the
  // frames follow the layer's clock, which the test drives).
  Surface* OpenQuietWindow(HWND w) {
    if (!sdl.OpenWindow(w, Params(40, 40, 200, 150))) return nullptr;
    Pump();
    clock::AdvanceMs(40);
    return sdl.WindowSurface(w);
  }

  SdlBackend sdl;
  RecordingSink sink;
};

TEST_F(SdlDesktop, PresentedSurfaceIsWhatTheRendererShows) {
  const HWND w = Hwnd(1);
  WindowParams params = Params(40, 40, 200, 150);
  params.title = "backend test";
  ASSERT_TRUE(sdl.OpenWindow(w, params));
  Pump();
  Surface* s = sdl.WindowSurface(w);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->width, 160);
  ASSERT_EQ(s->height, 110);
  Fill(*s, 0x00C08040);
  Fill(*s, 0x0020A0E0, RECT{5, 5, 15, 15});
  ASSERT_TRUE(sdl.Present(w, {}));
  EXPECT_EQ(sdl.ReadBackPixel(w, 0, 0), 0x00C08040u);
  EXPECT_EQ(sdl.ReadBackPixel(w, 7, 7), 0x0020A0E0u);

  // Only the dirty rectangle is uploaded: a change outside it stays unseen.
  Fill(*s, 0x00FFFFFF, RECT{0, 0, 2, 2});
  Fill(*s, 0x00102030, RECT{100, 50, 110, 60});
  ASSERT_TRUE(sdl.Present(w, {RECT{100, 50, 110, 60}}));
  EXPECT_EQ(sdl.ReadBackPixel(w, 105, 55), 0x00102030u);
  EXPECT_EQ(sdl.ReadBackPixel(w, 0, 0), 0x00C08040u);

  // A resize gives a new texture; the kept pixels come along.
  ASSERT_TRUE(sdl.SetWindowRect(w, RECT{40, 40, 260, 200}));
  Pump();
  ASSERT_EQ(sdl.WindowSurface(w), s);
  ASSERT_EQ(s->width, 220);
  Fill(*s, 0x00405060, RECT{200, 140, 220, 160});
  ASSERT_TRUE(sdl.Present(w, {RECT{200, 140, 220, 160}}));
  EXPECT_EQ(sdl.ReadBackPixel(w, 210, 150), 0x00405060u);
  EXPECT_EQ(sdl.ReadBackPixel(w, 105, 55), 0x00102030u);
  EXPECT_EQ(sdl.ReadBackPixel(w, 220, 150), std::nullopt);

  sdl.CloseWindow(w);
  EXPECT_FALSE(sdl.IsOpen(w));
  EXPECT_FALSE(sdl.Present(w, {}));
}

// A move shifts what the window shows on the server's side: after it the
// screen shows the surface's picture, the parts put before it and those
// still waiting for their frame moved along, the new column beside them.
TEST_F(SdlDesktop, AMoveShiftsWhatTheScreenShowsWithWhatWaitsToBePut) {
  const HWND w = Hwnd(1);
  ASSERT_TRUE(sdl.OpenWindow(w, Params(40, 40, 200, 150)));
  Pump();
  Surface* s = sdl.WindowSurface(w);
  ASSERT_NE(s, nullptr);
  Fill(*s, 0x00C08040);
  Fill(*s, 0x0020A0E0, RECT{50, 0, 60, 110});
  ASSERT_TRUE(sdl.Present(w, {}));
  ASSERT_EQ(sdl.ReadBackPixel(w, 55, 5), 0x0020A0E0u);
  // Two changes in one frame: the second waits for the next.
  Fill(*s, 0x00102030, RECT{80, 20, 90, 30});
  ASSERT_TRUE(sdl.Present(w, {RECT{80, 20, 90, 30}}));
  Fill(*s, 0x00405060, RECT{100, 20, 110, 30});
  ASSERT_TRUE(sdl.Present(w, {RECT{100, 20, 110, 30}}));
  // Everything but the last ten columns slides ten to the left; a new
  // column comes in at the right.
  std::vector<uint32_t> row(static_cast<size_t>(s->width));
  for (int y = 0; y < s->height; ++y) {
    s->GetRow(10, y, s->width - 10, row.data());
    s->PutRow(0, y, s->width - 10, row.data());
  }
  ASSERT_TRUE(sdl.PresentMove(w, RECT{0, 0, s->width - 10, s->height}, -10, 0));
  Fill(*s, 0x00F0F0F0, RECT{s->width - 10, 0, s->width, s->height});
  ASSERT_TRUE(sdl.Present(w, {RECT{s->width - 10, 0, s->width, s->height}}));
  for (const auto& [x, y] : {std::pair{45, 5}, {55, 5}, {75, 25}, {95, 25}, {5, 5}, {100, 60}, {155, 60}})
    EXPECT_EQ(sdl.ReadBackPixel(w, x, y), s->Get(x, y) & 0x00FFFFFFu) << x << ", " << y;
  EXPECT_EQ(sdl.ReadBackPixel(w, 45, 5), 0x0020A0E0u);
  EXPECT_EQ(sdl.ReadBackPixel(w, 95, 25), 0x00405060u);
  sdl.CloseWindow(w);
}

// A move whose source lies partly under another window: what the screen
// could not copy from there is put from the picture, so the window shows
// its picture where the moved part lands.
TEST_F(SdlDesktop, AMoveFromUnderAnotherWindowShowsThePicture) {
  const HWND w = Hwnd(1);
  const HWND cover = Hwnd(2);
  ASSERT_TRUE(sdl.OpenWindow(w, Params(40, 40, 240, 190)));
  sdl.Show(w, true);
  Pump();
  Surface* s = sdl.WindowSurface(w);
  ASSERT_NE(s, nullptr);
  Fill(*s, 0x000000FF);
  Fill(*s, 0x00FF0000, RECT{0, 0, 60, s->height});
  ASSERT_TRUE(sdl.Present(w, {}));
  // Another window over the red columns.
  ASSERT_TRUE(sdl.OpenWindow(cover, Params(30, 30, 110, 200)));
  sdl.Show(cover, true);
  Fill(*sdl.WindowSurface(cover), 0x0000FF00);
  ASSERT_TRUE(sdl.Present(cover, {}));
  Pump();
  // Everything moves 80 to the right: the red columns land at 80..140.
  std::vector<uint32_t> row(static_cast<size_t>(s->width));
  for (int y = 0; y < s->height; ++y) {
    s->GetRow(0, y, s->width - 80, row.data());
    s->PutRow(80, y, s->width - 80, row.data());
  }
  Fill(*s, 0x00FFFFFF, RECT{0, 0, 80, s->height});
  ASSERT_TRUE(sdl.PresentMove(w, RECT{80, 0, s->width, s->height}, 80, 0));
  ASSERT_TRUE(sdl.Present(w, {RECT{0, 0, 80, s->height}}));
  Pump();
  for (const auto& [x, y] : {std::pair{85, 20}, {130, 100}, {150, 20}, {190, 140}})
    EXPECT_EQ(sdl.ReadBackPixel(w, x, y), s->Get(x, y) & 0x00FFFFFFu) << x << ", " << y;
  sdl.CloseWindow(cover);
  sdl.CloseWindow(w);
}

// A change within a frame of the last shown one waits for that frame: the
// backend says when it is due, and a poll then puts it on the screen. The
// frames follow the layer's clock, which the test drives.
TEST_F(SdlDesktop, AChangeHeldForTheFrameSaysWhenItIsDue) {
  ScopedManualClock clock;
  const HWND w = Hwnd(1);
  Surface* s = OpenQuietWindow(w);
  ASSERT_NE(s, nullptr);
  Fill(*s, 0x00C08040);
  const uint64_t before = counters::Presents();
  ASSERT_TRUE(sdl.Present(w, {}));
  EXPECT_EQ(counters::Presents(), before + 1) << "the first change after a quiet spell waits";
  EXPECT_EQ(sdl.MillisecondsToNextPresent(), -1) << "nothing waits";

  Fill(*s, 0x00102030, RECT{10, 10, 20, 20});
  ASSERT_TRUE(sdl.Present(w, {RECT{10, 10, 20, 20}}));
  EXPECT_EQ(counters::Presents(), before + 1) << "a change in the same frame shows at once";
  const int due = sdl.MillisecondsToNextPresent();
  ASSERT_GE(due, 16) << "a held change is not announced, or announced before its frame";
  EXPECT_LE(due, 18);
  clock::AdvanceMs(due - 2);
  sdl.PollEvents(sink, 0);
  EXPECT_EQ(counters::Presents(), before + 1) << "the held change is shown before its frame";
  clock::AdvanceMs(2);
  sdl.PollEvents(sink, 0);
  EXPECT_EQ(counters::Presents(), before + 2) << "the held change is not shown when due";
  EXPECT_EQ(sdl.MillisecondsToNextPresent(), -1);
  EXPECT_EQ(sdl.ReadBackPixel(w, 12, 12), 0x00102030u);
  sdl.CloseWindow(w);
}

// Changes presented while held go to the screen as one put when the last hold
// ends, the first of them included: not the first at once and the rest a
// frame later.
TEST_F(SdlDesktop, PresentsHeldTogetherGoToTheScreenAsOne) {
  ScopedManualClock clock;
  const HWND w = Hwnd(1);
  Surface* s = OpenQuietWindow(w);
  ASSERT_NE(s, nullptr);
  const uint64_t before = counters::Presents();
  sdl.HoldPresents(true);
  sdl.HoldPresents(true);
  Fill(*s, 0x00C08040, RECT{0, 0, 10, 10});
  ASSERT_TRUE(sdl.Present(w, {RECT{0, 0, 10, 10}}));
  Fill(*s, 0x00102030, RECT{50, 50, 60, 60});
  ASSERT_TRUE(sdl.Present(w, {RECT{50, 50, 60, 60}}));
  sdl.HoldPresents(false);
  EXPECT_EQ(counters::Presents(), before) << "an inner hold's end put the changes";
  sdl.HoldPresents(false);
  EXPECT_EQ(counters::Presents(), before + 1);
  EXPECT_EQ(sdl.MillisecondsToNextPresent(), -1) << "a change was left for the next frame";
  EXPECT_EQ(sdl.ReadBackPixel(w, 5, 5), 0x00C08040u);
  EXPECT_EQ(sdl.ReadBackPixel(w, 55, 55), 0x00102030u);
  sdl.CloseWindow(w);
}

TEST_F(SdlDesktop, SeveralWindowsCursorsAndScreen) {
  ASSERT_TRUE(sdl.OpenWindow(Hwnd(1), Params(0, 0, 100, 100)));
  WindowParams tool = Params(120, 0, 220, 100);
  tool.tool_window = true;
  tool.topmost = true;
  ASSERT_TRUE(sdl.OpenWindow(Hwnd(2), tool));
  WindowParams popup = Params(240, 0, 300, 60);
  popup.popup = true;
  ASSERT_TRUE(sdl.OpenWindow(Hwnd(3), popup));
  Pump();
  for (HWND h : {Hwnd(1), Hwnd(2), Hwnd(3)}) EXPECT_TRUE(sdl.Present(h, {}));

  const SIZE screen = sdl.ScreenSize();
  const RECT work = sdl.WorkArea();
  EXPECT_GT(screen.cx, 0);
  EXPECT_LE(work.right - work.left, screen.cx);
  EXPECT_GT(work.bottom - work.top, 0);

  for (CursorShape shape : {CursorShape::IBeam, CursorShape::SizeNWSE, CursorShape::Hand})
    sdl.SetCursor(shape);
  CursorImage image{16, 16, POINT{3, 4}, std::vector<uint32_t>(256, 0xFF00FF00u)};
  EXPECT_TRUE(sdl.SetCursorImage(image));
  image.pixels.pop_back();
  EXPECT_FALSE(sdl.SetCursorImage(image)) << "pixels must fill the image";

  sdl.SetCursorPos(POINT{50, 50});
  Pump();
  EXPECT_EQ(sdl.CursorPos().x, 50);
  sdl.SetCapture(Hwnd(1));
  sdl.ClipCursor(RECT{0, 0, 60, 60});
  sdl.ClipCursor(std::nullopt);
  sdl.SetCapture(nullptr);
}

// A click that waits to be read while a press on another window takes the
// capture (the user clicked twice, quicker than the program): its events
// name the window X gave them to, not the one the capture names by the time
// they are read.
TEST_F(SdlDesktop, PointerEventsNameTheWindowXGaveThemTo) {
  ASSERT_TRUE(sdl.OpenWindow(Hwnd(1), Params(0, 0, 100, 100)));
  ASSERT_TRUE(sdl.OpenWindow(Hwnd(2), Params(150, 0, 250, 100)));
  Pump();
  for (HWND h : {Hwnd(1), Hwnd(2)}) ASSERT_TRUE(sdl.Present(h, {}));
  Pump();
  // The server has sent the click on once xdotool ends (it waits for its requests).
  ASSERT_EQ(std::system("xdotool mousemove 200 50 click 1"), 0);
  sdl.SetCapture(Hwnd(1));
  sink.events.clear();
  // Read until the release is in, each wait ended by the connection.
  for (int i = 0; i < 100 && sink.Of(EventType::MouseUp).empty(); ++i) sdl.PollEvents(sink, 20);
  sdl.SetCapture(nullptr);
  for (EventType type : {EventType::MouseDown, EventType::MouseUp}) {
    const auto found = sink.Of(type);
    ASSERT_EQ(found.size(), 1u) << static_cast<int>(type);
    EXPECT_EQ(found[0].window, Hwnd(2)) << static_cast<int>(type);
    EXPECT_EQ(found[0].screen.x, 200);
    EXPECT_EQ(found[0].screen.y, 50);
  }
}

// A shaped window keeps its place, its picture and its size changes.
TEST_F(SdlDesktop, ShapedWindowKeepsPlacePictureAndSize) {
  const HWND w = Hwnd(1);
  ASSERT_TRUE(sdl.OpenWindow(w, Params(300, 200, 400, 280)));
  Pump();
  Surface* s = sdl.WindowSurface(w);
  Fill(*s, 0x00208040);
  ASSERT_TRUE(sdl.Present(w, {}));
  EXPECT_TRUE(sdl.SetWindowShape(w, std::nullopt)) << "a plain window stays plain";
  EXPECT_FALSE(sdl.IsShaped(w));

  QUELLIX_NEEDS("display",
                sdl.SetWindowShape(w, std::vector<RECT>{RECT{0, 0, 100, 20}, RECT{10, 20, 90, 80}}),
                "this display cannot shape windows");
  Pump();
  EXPECT_TRUE(sdl.IsShaped(w));
  EXPECT_EQ(sdl.ReadBackPixel(w, 50, 50), 0x00208040u);

  ASSERT_TRUE(sdl.SetWindowRect(w, RECT{310, 210, 450, 330}));
  Pump();
  EXPECT_EQ(Rects({*sdl.WindowRect(w)}), Rects({RECT{310, 210, 450, 330}}));
  Fill(*sdl.WindowSurface(w), 0x00C0C0C0, RECT{100, 80, 140, 120});
  ASSERT_TRUE(sdl.Present(w, {RECT{100, 80, 140, 120}}));
  EXPECT_EQ(sdl.ReadBackPixel(w, 120, 100), 0x00C0C0C0u);
  EXPECT_TRUE(sdl.SetWindowShape(w, std::nullopt));
  Pump();
  for (const Event& e : sink.Of(EventType::Moved)) EXPECT_GE(e.rect.left, 0) << "parked: " << e.rect.left;
  EXPECT_EQ(Rects({*sdl.WindowRect(w)}), Rects({RECT{310, 210, 450, 330}}));
  sdl.CloseWindow(w);
}

TEST_F(SdlDesktop, WakeEndsAnUnboundedWaitFromAnotherThread) {
  ASSERT_TRUE(sdl.OpenWindow(Hwnd(1), Params(0, 0, 50, 50)));
  Pump();
  // The wake comes while the loop waits, not before it looks.
  std::atomic<bool> waited{false};
  std::thread waker([&] {
    waited = testsupport::PumpUntil([&] { return sdl.WaitingForInput(); }, {});
    sdl.Wake();
  });
  sdl.PollEvents(sink, INFINITE);
  waker.join();
  EXPECT_TRUE(waited);
  EXPECT_FALSE(sdl.WaitingForInput());
}

// SDL's audio devices coming and going, and anything else another thread
// puts in SDL's queue, show nowhere on X's connection: the driving thread's
// waits end on the event itself, in the backend's own wait and in its queue
// while X's connection is watched for it.
TEST_F(SdlDesktop, AnEventPutInSdlsQueueByAnotherThreadEndsTheWaits) {
  ASSERT_TRUE(sdl.OpenWindow(Hwnd(1), Params(0, 0, 50, 50)));
  Pump();
  const Uint32 type = SDL_RegisterEvents(1);
  ASSERT_NE(type, static_cast<Uint32>(-1));
  const auto push = [type] {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
  };
  const auto queued = [type] { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type); };

  {
    std::atomic<bool> waited{false}, ended_by_wake{false};
    std::thread pusher([&] {
      waited = testsupport::PumpUntil([&] { return sdl.WaitingForInput(); }, {});
      push();
      // A wait the event left running is ended, late, so the test can say so.
      if (!testsupport::PumpUntil([&] { return !sdl.WaitingForInput(); }, {})) {
        ended_by_wake = true;
        sdl.Wake();
      }
    });
    sdl.PollEvents(sink, INFINITE);
    pusher.join();
    ASSERT_TRUE(waited);
    EXPECT_FALSE(ended_by_wake) << "the backend's wait went on past the event";
    EXPECT_EQ(queued(), 0) << "the event was left in SDL's queue";
  }

  {
    // The driving thread has its queue from its first message on.
    CurrentThreadQueue();
    const DWORD self = GetCurrentThreadId();
    ASSERT_EQ(sdl.WatchInput(self), Backend::InputWatch::kWatched);
    std::atomic<bool> woken{false}, ended_by_signal{false};
    std::thread pusher([&] {
      push();
      if (!testsupport::PumpUntil([&] { return woken.load(); }, {})) {
        ended_by_signal = true;
        SignalQueueInput(self);
      }
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_INPUT), WAIT_OBJECT_0);
    woken = true;
    pusher.join();
    EXPECT_FALSE(ended_by_signal) << "the wait in the queue went on past the event";
    EXPECT_EQ(queued(), 1);
    sdl.PollEvents(sink, 0);
    EXPECT_EQ(queued(), 0) << "the next look left the event in SDL's queue";
  }
}

// SDL's video starts once per process, so this runs in a fresh one.
TEST(SdlNoDisplay, ReportsWhyInsteadOfFailingLater) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("DISPLAY", ":987", 1);
        SdlBackend sdl;
        std::string error;
        RecordingSink sink;
        const bool refused = !sdl.Ready(&error) && error.find("display") != std::string::npos &&
                             !sdl.OpenWindow(Hwnd(1), Params(0, 0, 10, 10)) && !sdl.WindowSurface(Hwnd(1)) &&
                             sdl.PollEvents(sink, 10) == 0 && sdl.ScreenSize().cx == 0;
        std::fprintf(stderr, "%s\n", error.c_str());
        // _Exit: the leak check at exit would report what the X and D-Bus libraries keep.
        std::_Exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "could not be opened");
}

}  // namespace
