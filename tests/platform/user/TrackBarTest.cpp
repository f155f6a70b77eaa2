/*
 * Tests a trackbar. Make creates it 210 pixels long and 40 across, turned upright for TBS_VERT.
 * The parent's scroll notices are gathered in notices_, and Scrolls reduces them to (code,
 * position) pairs. The checks cover keys, clamping to the range, tick counting, and thumb and
 * channel rectangles. They also cover mouse drags and held page clicks, where a manual clock and
 * PumpTimers drive the repeat timer. TrackBarDraw's hook records custom-draw stages and lets each
 * test choose its answers.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ControlTestSupport.h"
#include "platform/kernel/Clock.h"
#include "platform/user/Focus.h"
#include "platform/user/TrackBar.h"

using namespace plat;

namespace {

class TrackBar : public usertest::ControlTest {
 protected:
  // 0..100, 210 pixels long: the channel runs 8..202, about two pixels a step.
  HWND Make(DWORD style = 0) {
    // The vertical bar swaps width and height, so its channel is as long as the horizontal one.
    HWND bar = style & TBS_VERT ? Child(TRACKBAR_CLASSA, "", style, 10, 10, 40, 210, 7)
                                : Child(TRACKBAR_CLASSA, "", style, 10, 10, 210, 40, 7);
    notices_.clear();
    return bar;
  }
  static int Pos(HWND bar) { return static_cast<int>(SendMessageA(bar, TBM_GETPOS, 0, 0)); }
  static RECT Thumb(HWND bar) {
    RECT r;
    SendMessageA(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // With a manual clock, only timers made due by clock::AdvanceMs are found. Dispatching them runs
  // the trackbar's repeat step.
  static void PumpTimers() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageA(&msg);
  }
  // (code, position word) of every scroll notice.
  std::vector<std::pair<WORD, WORD>> Scrolls() const {
    std::vector<std::pair<WORD, WORD>> out;
    // Keeps only WM_HSCROLL and WM_VSCROLL notices, pairing the notice code with its extra
    // position word.
    for (const auto& n : notices_)
      if (n.message == WM_HSCROLL || n.message == WM_VSCROLL) out.emplace_back(n.code, n.extra);
    return out;
  }
};

struct TrackKeyCase {
  int vk;
  WORD code;
  int expected_pos;
};

TEST_F(TrackBar, KeysMoveByLineAndPageAndReportTheirCodes) {
  // Every case starts at 50 with a page size of 20. Arrows move 1 in either orientation: right and
  // down give TB_LINEDOWN, left and up give TB_LINEUP. Page keys move 20, and Home and End go to 0
  // and 100.
  const TrackKeyCase cases[] = {
      {VK_RIGHT, TB_LINEDOWN, 51}, {VK_DOWN, TB_LINEDOWN, 51}, {VK_LEFT, TB_LINEUP, 49},
      {VK_UP, TB_LINEUP, 49},      {VK_NEXT, TB_PAGEDOWN, 70}, {VK_PRIOR, TB_PAGEUP, 30},
      {VK_HOME, TB_TOP, 0},        {VK_END, TB_BOTTOM, 100},
  };
  for (DWORD style : {TBS_HORZ, TBS_VERT}) {
    HWND bar = Make(style);
    SendMessageA(bar, TBM_SETPAGESIZE, 0, 20);
    for (const TrackKeyCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "style " << style << " key " << c.vk);
      SendMessageA(bar, TBM_SETPOS, TRUE, 50);
      notices_.clear();
      Key(bar, c.vk);
      EXPECT_EQ(Pos(bar), c.expected_pos);
      // Each key sends its own code and then TB_ENDTRACK, both with position word 0.
      EXPECT_EQ(Scrolls(), (std::vector<std::pair<WORD, WORD>>{{c.code, 0}, {TB_ENDTRACK, 0}}));
      ASSERT_FALSE(notices_.empty());
      EXPECT_EQ(notices_[0].message, style == TBS_VERT ? WM_VSCROLL : WM_HSCROLL);
      EXPECT_EQ(notices_[0].from, bar);
    }
    DestroyWindow(bar);
  }
}

TEST_F(TrackBar, PositionsStayInsideTheRange) {
  HWND bar = Make();
  // 500 is clamped to the default maximum of 100.
  SendMessageA(bar, TBM_SETPOS, TRUE, 500);
  EXPECT_EQ(Pos(bar), 100);
  // The new range 10 to 40 pulls the position of 100 down to 40.
  SendMessageA(bar, TBM_SETRANGE, TRUE, MAKELPARAM(10, 40));
  EXPECT_EQ(Pos(bar), 40);
  EXPECT_EQ(SendMessageA(bar, TBM_GETRANGEMIN, 0, 0), 10);
  EXPECT_EQ(SendMessageA(bar, TBM_GETRANGEMAX, 0, 0), 40);
  SendMessageA(bar, TBM_SETRANGEMIN, TRUE, -20);
  SendMessageA(bar, TBM_SETPOS, TRUE, -30);
  EXPECT_EQ(Pos(bar), -20);
  // At the minimum of -20 the step is lost, but the TB_LINEUP notice is still sent.
  Key(bar, VK_LEFT);
  EXPECT_EQ(Pos(bar), -20) << "no step below the minimum";
  EXPECT_EQ(Scrolls().front().first, TB_LINEUP) << "the parent still hears the key";
  // The selection end 99 is clamped to the maximum of 40, while the start of 5 is kept.
  SendMessageA(bar, TBM_SETSEL, FALSE, MAKELPARAM(5, 99));
  EXPECT_EQ(SendMessageA(bar, TBM_GETSELSTART, 0, 0), 5);
  EXPECT_EQ(SendMessageA(bar, TBM_GETSELEND, 0, 0), 40);
}

TEST_F(TrackBar, TicksAreCountedWithBothEnds) {
  HWND bar = Make(TBS_AUTOTICKS);
  // With frequency 25 over 0 to 100, the ticks are 0, 25, 50, 75 and 100, which makes 5.
  // TBM_GETTIC indexes only the inner three, so index 1 is 50 and index 3 is -1.
  SendMessageA(bar, TBM_SETTICFREQ, 25, 0);
  EXPECT_EQ(SendMessageA(bar, TBM_GETNUMTICS, 0, 0), 5);
  EXPECT_EQ(SendMessageA(bar, TBM_GETTIC, 1, 0), 50);
  EXPECT_EQ(SendMessageA(bar, TBM_GETTIC, 3, 0), -1);
  SendMessageA(bar, TBM_CLEARTICS, TRUE, 0);
  // 30 is inside the range and 130 is not. The count of 3 is 30 plus the two ends, and
  // TBM_GETPTICS lists only 30.
  EXPECT_TRUE(SendMessageA(bar, TBM_SETTIC, 0, 30));
  EXPECT_FALSE(SendMessageA(bar, TBM_SETTIC, 0, 130));
  EXPECT_EQ(SendMessageA(bar, TBM_GETNUMTICS, 0, 0), 3);
  const auto* tics = reinterpret_cast<const DWORD*>(SendMessageA(bar, TBM_GETPTICS, 0, 0));
  ASSERT_NE(tics, nullptr);
  EXPECT_EQ(tics[0], 30u);
  EXPECT_EQ(SendMessageA(Make(TBS_NOTICKS), TBM_GETNUMTICS, 0, 0), 0);
}

TEST_F(TrackBar, ThumbAndChannelRectanglesFollowThePosition) {
  for (DWORD style : {TBS_HORZ, TBS_VERT}) {
    SCOPED_TRACE(style);
    HWND bar = Make(style);
    const bool vertical = style == TBS_VERT;
    RECT channel;
    SendMessageA(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    EXPECT_GT(vertical ? channel.bottom - channel.top : channel.right - channel.left, 150)
        << "a vertical channel is reported standing up";
    const RECT at0 = Thumb(bar);
    SendMessageA(bar, TBM_SETPOS, TRUE, 100);
    const RECT at100 = Thumb(bar);
    const int centre0 = vertical ? (at0.top + at0.bottom) / 2 : (at0.left + at0.right) / 2;
    const int centre100 = vertical ? (at100.top + at100.bottom) / 2 : (at100.left + at100.right) / 2;
    // At position 0 the thumb centre sits within a pixel of the channel start. At 100 it sits
    // within a pixel of the channel end minus one.
    EXPECT_NEAR(centre0, vertical ? channel.top : channel.left, 1);
    EXPECT_NEAR(centre100, (vertical ? channel.bottom : channel.right) - 1, 1);
    DestroyWindow(bar);
  }
}

TEST_F(TrackBar, ThumbDragTracksThenReportsTheDropPosition) {
  HWND bar = Make();
  const RECT thumb = Thumb(bar);
  const int y = (thumb.top + thumb.bottom) / 2;
  const int x = (thumb.left + thumb.right) / 2;
  SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
  EXPECT_EQ(GetCapture(), bar);
  EXPECT_EQ(GetFocus(), bar);
  // The channel spans about 194 pixels for 100 steps, so moving 97 pixels reaches position 50.
  SendMessageA(bar, WM_MOUSEMOVE, MK_LBUTTON, At(x + 97, y));
  // Moving across the bar without changing x sends no notice.
  SendMessageA(bar, WM_MOUSEMOVE, MK_LBUTTON, At(x + 97, y + 30));  // across the bar: no change
  // Dragging far past the end clamps the position at 100. The release then reports
  // TB_THUMBPOSITION 100, TB_ENDTRACK and frees the capture.
  SendMessageA(bar, WM_MOUSEMOVE, MK_LBUTTON, At(x + 500, y));
  SendMessageA(bar, WM_LBUTTONUP, 0, At(x + 500, y));
  EXPECT_EQ(Scrolls(),
            (std::vector<std::pair<WORD, WORD>>{
                {TB_THUMBTRACK, 50}, {TB_THUMBTRACK, 100}, {TB_THUMBPOSITION, 100}, {TB_ENDTRACK, 0}}));
  EXPECT_EQ(Pos(bar), 100);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(TrackBar, HeldPageClickRepeatsUntilTheThumbReachesThePoint) {
  ScopedManualClock manual;
  HWND bar = Make();
  SendMessageA(bar, TBM_SETPAGESIZE, 0, 10);
  // A point between positions 40 and 50.
  const int x = 8 + 194 * 45 / 100;
  SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, At(x, 20));
  EXPECT_EQ(Pos(bar), 10) << "the press pages at once";
  clock::AdvanceMs(user::kTrackBarFirstDelayMs - 1);
  PumpTimers();
  EXPECT_EQ(Pos(bar), 10);
  clock::AdvanceMs(1);
  // The first repeat comes only after kTrackBarFirstDelayMs: one millisecond earlier, the position
  // stays at 10.
  PumpTimers();
  EXPECT_EQ(Pos(bar), 20);
  for (int i = 0; i < 10; ++i) {
    clock::AdvanceMs(user::kTrackBarRepeatMs);
    PumpTimers();
  }
  // Pages go 10, 20, 30, 40, 50. At 50 the thumb has passed pixel 95, so the remaining repeats do
  // nothing, which gives five TB_PAGEDOWN notices.
  EXPECT_EQ(Pos(bar), 50) << "paging stops once the thumb has reached the mouse";
  SendMessageA(bar, WM_LBUTTONUP, 0, At(x, 20));
  EXPECT_EQ(Scrolls(), (std::vector<std::pair<WORD, WORD>>{{TB_PAGEDOWN, 0},
                                                           {TB_PAGEDOWN, 0},
                                                           {TB_PAGEDOWN, 0},
                                                           {TB_PAGEDOWN, 0},
                                                           {TB_PAGEDOWN, 0},
                                                           {TB_ENDTRACK, 0}}));

  notices_.clear();
  // Pixel 9 lies at the start of the channel, below the thumb at 50, so one page up gives 40.
  SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, At(9, 20));
  SendMessageA(bar, WM_LBUTTONUP, 0, At(9, 20));
  EXPECT_EQ(Scrolls(), (std::vector<std::pair<WORD, WORD>>{{TB_PAGEUP, 0}, {TB_ENDTRACK, 0}}));
  EXPECT_EQ(Pos(bar), 40);
}

// One recorded custom-draw stage. item is 0 for stages without CDDS_ITEM, so only item stages
// compare by item.
struct Stage {
  DWORD stage;
  DWORD_PTR item;
  bool operator==(const Stage&) const = default;
};

class TrackBarDraw : public TrackBar {
 protected:
  // Records every custom-draw stage and answers with `answer` for it.
  void Answer(std::function<LRESULT(const NMCUSTOMDRAW&)> answer) {
    on_parent_ = [this, answer](UINT message, WPARAM, LPARAM lparam, LRESULT* result) {
      if (message != WM_NOTIFY) return false;
      const auto* cd = reinterpret_cast<const NMCUSTOMDRAW*>(lparam);
      if (cd->hdr.code != NM_CUSTOMDRAW) return false;
      // dwItemSpec is kept only when the CDDS_ITEM bit is set; otherwise 0 is recorded.
      stages_.push_back({cd->dwDrawStage, cd->dwDrawStage & CDDS_ITEM ? cd->dwItemSpec : 0});
      *result = answer(*cd);
      return true;
    };
  }
  std::vector<Stage> stages_;
};

TEST_F(TrackBarDraw, StagesComeInOrderAsTheAnswersAsk) {
  HWND bar = Make();
  Answer([](const NMCUSTOMDRAW& cd) -> LRESULT {
    // Asking for item and post-paint notices at the start yields channel, tics and thumb items.
    // The thumb alone then gets an item post-paint, followed by the overall post-paint.
    if (cd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    if (cd.dwDrawStage == CDDS_ITEMPREPAINT && cd.dwItemSpec == TBCD_THUMB) return CDRF_NOTIFYPOSTPAINT;
    return CDRF_DODEFAULT;
  });
  Snapshot shot(bar);
  EXPECT_EQ(stages_, (std::vector<Stage>{{CDDS_PREPAINT, 0},
                                         {CDDS_ITEMPREPAINT, TBCD_CHANNEL},
                                         {CDDS_ITEMPREPAINT, TBCD_TICS},
                                         {CDDS_ITEMPREPAINT, TBCD_THUMB},
                                         {CDDS_ITEMPOSTPAINT, TBCD_THUMB},
                                         {CDDS_POSTPAINT, 0}}));

  stages_.clear();
  Answer([](const NMCUSTOMDRAW&) { return CDRF_DODEFAULT; });
  Snapshot plain(bar);
  // Answering CDRF_DODEFAULT at CDDS_PREPAINT gives just that one stage.
  EXPECT_EQ(stages_, (std::vector<Stage>{{CDDS_PREPAINT, 0}})) << "no item stages unless asked for";
}

TEST_F(TrackBarDraw, ItemRectanglesAreTheOnesTheMessagesReport) {
  HWND bar = Make();
  SendMessageA(bar, TBM_SETPOS, TRUE, 30);
  RECT thumb{}, channel{};
  Answer([&](const NMCUSTOMDRAW& cd) -> LRESULT {
    if (cd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd.dwItemSpec == TBCD_THUMB) thumb = cd.rc;
    if (cd.dwItemSpec == TBCD_CHANNEL) channel = cd.rc;
    return CDRF_DODEFAULT;
  });
  Snapshot shot(bar);
  const RECT expected_thumb = Thumb(bar);
  RECT expected_channel;
  SendMessageA(bar, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&expected_channel));
  // The rectangles handed out with the item stages must equal the ones TBM_GETTHUMBRECT and
  // TBM_GETCHANNELRECT report.
  EXPECT_TRUE(EqualRect(&thumb, &expected_thumb));
  EXPECT_TRUE(EqualRect(&channel, &expected_channel));
}

TEST_F(TrackBarDraw, SkipDefaultLeavesTheThumbToTheParent) {
  HWND bar = Make();
  SendMessageA(bar, TBM_SETPOS, TRUE, 50);
  const RECT thumb = Thumb(bar);
  // This point lies 3 pixels inside the thumb, where the parent's red fill is checked.
  const int x = thumb.left + 3, y = thumb.top + 3;
  const COLORREF red = RGB(255, 0, 0);
  for (LRESULT thumb_answer : {CDRF_SKIPDEFAULT, CDRF_DODEFAULT}) {
    SCOPED_TRACE(thumb_answer);
    Answer([&](const NMCUSTOMDRAW& cd) -> LRESULT {
      if (cd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
      if (cd.dwDrawStage == CDDS_ITEMPREPAINT && cd.dwItemSpec == TBCD_THUMB) {
        HBRUSH brush = CreateSolidBrush(red);
        FillRect(cd.hdc, &cd.rc, brush);
        DeleteObject(brush);
        return thumb_answer;
      }
      return CDRF_DODEFAULT;
    });
    Snapshot shot(bar);
    // With CDRF_SKIPDEFAULT the red fill survives. With CDRF_DODEFAULT the control draws its thumb
    // over it in COLOR_3DFACE.
    if (thumb_answer == CDRF_SKIPDEFAULT)
      EXPECT_EQ(shot.At(x, y), red);
    else
      EXPECT_EQ(shot.At(x, y), GetSysColor(COLOR_3DFACE)) << "the default thumb covers the parent's";
  }

  // Skipping at the first stage leaves the whole control to the parent.
  Answer([](const NMCUSTOMDRAW&) { return CDRF_SKIPDEFAULT; });
  stages_.clear();
  Snapshot none(bar);
  // After CDRF_SKIPDEFAULT at the first stage no item stages follow, so only CDDS_PREPAINT is
  // recorded.
  EXPECT_EQ(stages_.size(), 1u);
}

}  // namespace
