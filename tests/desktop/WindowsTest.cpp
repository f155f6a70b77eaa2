// How the program's windows stand on a real screen: a modal dialog blocks its
// owner, stay-on-top windows stay above normal ones and their own dialogs
// above them, dialogs open centred on their owner, a window is whole in its
// first frame on the screen, a closed dialog hands the keys back to the
// window that opened it, and one caption at a time is drawn active.
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <vector>

#include "desktop/DesktopFixture.h"
// After the fixture, which brings Xlib after the test framework.
#include "desktop/driver/MapWatch.h"

namespace desktop {
namespace {

// The main window's Generator button, in its bottom bar that the window centres.
Point GeneratorButton(const TopWindow& main) {
  const FormLayout form = FormLayout::Load("MainForm");
  const auto bar = form.Control("pan_buttons");
  const auto button = form.Control("btn_Generator");
  if (!bar || !button) return {};
  const int bar_left = main.rect.x + 4 + (main.rect.width - bar->width) / 2;
  return {bar_left + (button->left - bar->left) + button->width / 2, main.rect.Bottom() - 26};
}

using ModalDialog = DesktopTest;

TEST_P(ModalDialog, ClicksOnTheOwnerDoNothingAndTheDialogKeepsTopAndFocus) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  // The lower part of the main window, where the Generator button opens its page.
  const Rect lower{main->rect.x, main->rect.Bottom() - 140, main->rect.width, 140};
  ASSERT_TRUE(ChooseMenuItem(*main, 6, 1));  // Preferences > Input Device, a modal dialog
  const auto dialog = Desk().WaitWindow(kInputTitle);
  ASSERT_TRUE(dialog) << "no input dialog; windows:" << Windows();
  Desk().Settle(dialog->rect);
  const auto before = Desk().Settle(lower);
  ASSERT_TRUE(before);

  const Point generator = GeneratorButton(*main);
  ASSERT_FALSE(dialog->rect.Contains(generator.x, generator.y))
      << "the test wants the button beside the dialog";
  Desk().Click(generator.x, generator.y);
  const auto titles = MenuTitles(*main);
  ASSERT_GE(titles.size(), 1u);
  Desk().Click(titles[0].CentreX(), titles[0].CentreY());
  // Nothing is to come of the clicks. Had they reached the main window, its
  // answer is on the screen once the program has read them and come round
  // its loop.
  const auto after = Desk().Settle(lower);
  ASSERT_TRUE(after) << "the program did not come round after the clicks";
  EXPECT_LT(after->CountDifferent(*before, lower), 200)
      << "the main window changed under the modal dialog: the Generator button took the click";
  EXPECT_FALSE(ShownMenu()) << "a menu of the main window opened under the modal dialog";
  const auto shown = Desk().Windows();
  const auto now = Find(shown, kInputTitle);
  ASSERT_TRUE(now) << "the dialog went away";
  const auto main_now = Find(shown, kMainTitle);
  ASSERT_TRUE(main_now);
  EXPECT_GT(now->stacking, main_now->stacking) << "the owner came above its modal dialog";
  const Window focus = Desk().Focus();
  EXPECT_TRUE(focus == now->id || focus == now->frame) << "the dialog lost the keyboard focus to " << focus;
  // Keys still go to the dialog: Enter presses its default button.
  Desk().Press(XK_Return);
  Check(Desk().WaitGone(kInputTitle), "Enter closes the dialog that kept the focus");
}

class StayOnTop : public DesktopTest {
 protected:
  // Clicks at (x, y), where `lower` shows, and checks that `upper` still stands above it.
  void ExpectStillAboveAfterClick(int x, int y, const char* upper, const char* lower) {
    const auto clicked = Desk().FindWindow(lower);
    ASSERT_TRUE(clicked) << "windows:" << Windows();
    ASSERT_TRUE(ClickAndLetStackingSettle(*clicked, x, y))
        << "the click on \"" << lower << "\" did not arrive";
    const auto shown = Desk().Windows();
    const auto top = Find(shown, upper);
    const auto bottom = Find(shown, lower);
    ASSERT_TRUE(top && bottom) << "windows:" << Windows();
    EXPECT_GT(top->stacking, bottom->stacking)
        << "a click on \"" << lower << "\" put it above \"" << upper << "\"";
  }
};

TEST_P(StayOnTop, TheStartupWindowStaysAboveNormalWindowsAndItsDialogAboveIt) {
  // A first start with a message: the message is the start-up window's own dialog.
  ASSERT_TRUE(Launch(Registry(true, true)));
  ASSERT_TRUE(Desk().WaitWindow(kMessageTitle, std::chrono::seconds(40)))
      << "no message; windows:" << Windows();
  const auto shown = Desk().Windows();
  const auto box = Find(shown, kMessageTitle);
  ASSERT_TRUE(box) << "the message went; windows:" << Windows();
  const auto startup = Find(shown, kStartupTitle);
  ASSERT_TRUE(startup) << "no start-up window under the message; windows:" << Windows();
  EXPECT_GT(box->stacking, startup->stacking) << "the message is under the stay-on-top start-up window";
  // A click on the start-up window beside the message does not bring it above the message.
  const int x = startup->rect.x + 12 < box->rect.x ? startup->rect.x + 12 : startup->rect.Right() - 12;
  ExpectStillAboveAfterClick(x, startup->rect.Bottom() - 12, kMessageTitle, kStartupTitle);
  const auto ok = MessageBoxButton(*box);
  ASSERT_TRUE(ok);
  Desk().Click(ok->x, ok->y);
  ASSERT_TRUE(Desk().WaitGone(kMessageTitle)) << "the message did not close on OK";

  // Once started: the About window (the start-up window again) stays above the
  // main window when the main window is clicked.
  auto main = Desk().WaitWindow(kMainTitle, std::chrono::seconds(30));
  ASSERT_TRUE(main) << "no main window; windows:" << Windows();
  ASSERT_TRUE(Desk().WaitGone(kStartupTitle));
  Desk().WaitUntil(
      [&] { return MenuTitles(*(main = Desk().FindWindow(kMainTitle).value_or(*main))).size() >= 10; });
  ASSERT_TRUE(ChooseMenuItem(*main, 9, 4));  // Info > About
  ASSERT_TRUE(Desk().WaitWindow(kStartupTitle)) << "About did not show; windows:" << Windows();
  const auto shown_with_about = Desk().Windows();
  const auto about = Find(shown_with_about, kStartupTitle);
  const auto main_now = Find(shown_with_about, kMainTitle);
  ASSERT_TRUE(about && main_now) << "windows:" << Windows();
  EXPECT_GT(about->stacking, main_now->stacking) << "the About window opened under the main window";
  // A click into the main window's spectrum, away from the About window: the
  // maximised main window fills the whole screen on a desktop without a
  // panel, which a window manager may lift above stay-on-top windows while it
  // has the focus, but not above the windows that belong with it.
  const int cx = about->rect.x > main->rect.x + 120 ? main->rect.x + 60 : main->rect.Right() - 60;
  ExpectStillAboveAfterClick(cx, main->rect.CentreY(), kStartupTitle, kMainTitle);
  ClickControl(*about, FormLayout::Load("InfoForm"), "Button1");
  Check(Desk().WaitGone(kStartupTitle), "the About window closes on its Close button");
}

TEST_P(StayOnTop, ADialogShowsAboveTheStayOnTopWindowOpenBeforeIt) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  ASSERT_TRUE(ChooseMenuItem(*main, 6, 3));  // Preferences > Spectrum outfit, a stay-on-top tool window
  const auto outfit = Desk().WaitWindow("Outfit preference");
  ASSERT_TRUE(outfit) << "no outfit window; windows:" << Windows();
  Desk().Settle(outfit->rect);
  ASSERT_TRUE(ChooseMenuItem(*main, 6, 4));  // Preferences > Correlation Settings, a dialog
  const char* const title = "Correlation Meter Settings";
  const auto dialog = Desk().WaitWindow(title);
  ASSERT_TRUE(dialog) << "no correlation settings; windows:" << Windows();
  const Rect& d = dialog->rect;
  const Rect& o = outfit->rect;
  const int left = std::max(d.x, o.x), top = std::max(d.y, o.y);
  const Rect overlap{left, top, std::min(d.Right(), o.Right()) - left,
                     std::min(d.Bottom(), o.Bottom()) - top};
  ASSERT_TRUE(overlap.width >= 40 && overlap.height >= 40)
      << "the test wants the windows over each other: " << Describe(d) << " and " << Describe(o);
  Desk().Settle(d);
  const auto shown = Desk().Windows();
  const auto dialog_now = Find(shown, title);
  const auto outfit_now = Find(shown, "Outfit preference");
  ASSERT_TRUE(dialog_now && outfit_now);
  EXPECT_GT(dialog_now->stacking, outfit_now->stacking) << "the dialog opened under the stay-on-top window";
  Check(Desk().WaitUntil([&] {
    const Window focus = Desk().Focus();
    return focus == dialog_now->id || focus == dialog_now->frame;
  }),
        "the dialog has the keyboard focus");
  const auto with_dialog = Desk().Grab(overlap);
  ASSERT_TRUE(with_dialog);
  // Its button, where the two windows overlap, takes the click: the dialog closes.
  const FormLayout form = FormLayout::Load("Corre");
  const Point okay = ControlCentre(*dialog, form, "btn_okay");
  ASSERT_TRUE(overlap.Contains(okay.x, okay.y))
      << "the test wants the dialog's button over the outfit window";
  Desk().Click(okay.x, okay.y);
  ASSERT_TRUE(Desk().WaitGone(title)) << "a click on the dialog's button did not close it";
  // Where the dialog stood over the outfit window, the outfit window shows now:
  // what was there before was the dialog's.
  Check(Desk().WaitChange(*with_dialog, overlap.width * overlap.height / 4),
        "the dialog's pixels showed over the stay-on-top window");
  const auto outfit_after = Desk().FindWindow("Outfit preference");
  ASSERT_TRUE(outfit_after);
  ClickControl(*outfit_after, FormLayout::Load("SpectrumOutfit"), "Button2");
  Check(Desk().WaitGone("Outfit preference"), "the outfit window closes on its button");
}

using Placement = DesktopTest;

TEST_P(Placement, TheMainWindowFillsTheWorkAreaAndADialogOpensCentredOnIt) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  const Rect work = Desk().WorkArea();
  EXPECT_TRUE(main->rect.x == work.x && main->rect.y == work.y && main->rect.width == work.width &&
              main->rect.height == work.height)
      << "the main window opens maximised: it is " << Describe(main->rect) << ", the work area "
      << Describe(work);
  struct Case {
    int item;
    const char* title;
    const char* form;
    const char* button;
  };
  for (const Case& c : {Case{1, kInputTitle, "DrvIn", "btnCancel"},
                        Case{4, "Correlation Meter Settings", "Corre", "btn_okay"}}) {
    const char* const title = c.title;
    const int item = c.item;
    SCOPED_TRACE(title);
    const auto owner = Desk().FindWindow(kMainTitle);
    ASSERT_TRUE(owner);
    ASSERT_TRUE(ChooseMenuItem(*owner, 6, item));
    const auto dialog = Desk().WaitWindow(title);
    ASSERT_TRUE(dialog) << "no dialog; windows:" << Windows();
    EXPECT_LE(std::abs(dialog->rect.CentreX() - owner->rect.CentreX()), 2)
        << "dialog " << Describe(dialog->rect) << ", owner " << Describe(owner->rect);
    EXPECT_LE(std::abs(dialog->rect.CentreY() - owner->rect.CentreY()), 2)
        << "dialog " << Describe(dialog->rect) << ", owner " << Describe(owner->rect);
    Desk().Settle(dialog->rect);
    ClickControl(*dialog, FormLayout::Load(c.form), c.button);
    ASSERT_TRUE(Desk().WaitGone(title)) << "the dialog did not close on its button";
  }
}

using FirstFrame = DesktopTest;

// From the moment the X server maps a window its picture is whole: the
// screen read back as soon as the map is heard shows what the window shows
// for good, the frames the skin draws over its controls included (the
// input dialog's device list and the short keys' memo took theirs after
// the map). The picture read at the map is compared with every later one;
// a difference of under 1 % of the window (a readout ticking over) is not
// counted. A reading that the X server's record puts after a drawing into
// the window cannot tell a whole first frame from a later one: the window is
// opened again, until a reading before any drawing has judged it.
TEST_P(FirstFrame, EveryWindowIsWholeFromItsMap) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  MapWatch watch(Desk().DisplayName());
  ASSERT_TRUE(watch.Listening()) << "the X server keeps no record of requests (RECORD extension)";
  struct Case {
    int menu, item;
    const char* title;
  };
  constexpr int kTries = 8;
  for (const Case& c : {Case{9, 1, "Short Keys"}, Case{6, 3, "Outfit preference"}, Case{6, 1, kInputTitle}}) {
    SCOPED_TRACE(c.title);
    int late_readings = 0;
    for (int attempt = 0; attempt < kTries && late_readings == attempt; ++attempt) {
      const auto main_now = Desk().FindWindow(kMainTitle);
      ASSERT_TRUE(main_now) << "windows:" << Windows();
      ASSERT_TRUE(ChooseMenuItem(*main_now, c.menu, c.item));
      const auto click = Desk().LastClick();
      const auto window = Desk().WaitWindow(c.title);
      ASSERT_TRUE(window) << "windows:" << Windows();
      const auto shown = watch.WaitFollowed(window->id, click, std::chrono::seconds(5));
      ASSERT_TRUE(shown && shown->followed) << "its map was not heard";
      ASSERT_GT(shown->area, 0) << "its picture was not read while it was on the screen";
      if (!shown->at_map) {
        ++late_readings;
      } else {
        EXPECT_LT(shown->largest_change * 100, shown->area)
            << "its picture at its map differs from a later one in " << shown->largest_change << " of "
            << shown->area << " pixels";
      }
      Desk().Settle(window->rect);
      Desk().AskToClose(window->id);
      ASSERT_TRUE(Desk().WaitGone(c.title));
    }
    EXPECT_LT(late_readings, kTries) << "no reading came before the window was drawn into after its map";
  }
}

// The outfit window (Preferences > Spectrum outfit) and the colour dialog
// its first colour button's palette opens with its last button.
class OutfitColour : public DesktopTest {
 protected:
  std::optional<TopWindow> OpenOutfit(const TopWindow& main) {
    if (!ChooseMenuItem(main, 6, 3)) return std::nullopt;
    const auto outfit = Desk().WaitWindow("Outfit preference");
    if (outfit) Desk().Settle(outfit->rect);
    return outfit;
  }
  std::optional<TopWindow> OpenColourDialog(const TopWindow& outfit) {
    const Rect colour = ControlRectOnScreen(outfit, FormLayout::Load("SpectrumOutfit"), "MMColorButton1");
    Desk().Click(colour.x + 20, colour.y + 10);
    std::optional<TopWindow> palette;
    if (!Desk().WaitUntil([&] {
          for (const auto& w : Desk().Windows())
            if (w.override_redirect) palette = w;
          return palette.has_value();
        })) {
      ADD_FAILURE() << "the colour palette did not open";
      return std::nullopt;
    }
    Desk().Settle(palette->rect);
    Desk().Click(palette->rect.Right() - 39, palette->rect.Bottom() - 12);
    return Desk().WaitWindow("Color");
  }
  bool HasKeys(const TopWindow& w) {
    return Desk().WaitUntil([&] {
      const Window focus = Desk().Focus();
      return focus == w.id || focus == w.frame;
    });
  }
};

using HandBack = OutfitColour;

// The colour dialog, opened from the outfit window's colour palette, closed
// by its close box: the outfit window has the keys again, and Escape, which
// ends the program in the main window, leaves it running. A window manager
// that hears of the focused dialog gone before it takes the focus on gives it
// to the main window of its own accord.
TEST_P(HandBack, AClosedDialogGivesTheKeysBackToTheWindowThatOpenedIt) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  const auto outfit = OpenOutfit(*main);
  ASSERT_TRUE(outfit) << "windows:" << Windows();
  const auto dialog = OpenColourDialog(*outfit);
  ASSERT_TRUE(dialog) << "windows:" << Windows();
  Desk().Settle(dialog->rect);
  const Point close = CloseBox(*dialog);
  Desk().Click(close.x, close.y);
  ASSERT_TRUE(Desk().WaitGone("Color"));
  const auto has_keys = [&] {
    const Window focus = Desk().Focus();
    return focus == outfit->id || focus == outfit->frame;
  };
  EXPECT_TRUE(Desk().WaitUntil(has_keys, std::chrono::seconds(5)))
      << "the keys went to 0x" << std::hex << Desk().Focus() << ", not to the outfit window 0x" << outfit->id;
  // Nothing takes them away again: a focus change one side makes in answer
  // to the other's is done once both have come round.
  ASSERT_TRUE(Desk().RoundTrip(main->id) && Desk().RoundTrip(main->id))
      << "the program or the window manager did not come round";
  EXPECT_TRUE(has_keys()) << "the keys went on to 0x" << std::hex << Desk().Focus();
  Desk().Press(XK_Escape);
  // No event tells that the program will not end: a close the key began
  // serves messages, pings too, while it saves and stops the devices, so
  // round trips end before it does. The end is given a bounded time instead.
  EXPECT_FALSE(Desk().WaitUntil([&] { return !Desk().ProgramAlive(); }, std::chrono::milliseconds(1500)))
      << "Escape after the colour dialog ended the program";
  EXPECT_TRUE(Desk().FindWindow(kMainTitle)) << "Escape after the colour dialog closed the main window";
}

using ActiveCaption = OutfitColour;

// The outfit window opens the colour dialog: the dialog's caption is drawn
// active and the outfit window's inactive, and the other way round once the
// dialog is closed. Without a window manager the program alone decides which
// caption is active.
TEST_P(ActiveCaption, OneCaptionIsDrawnActiveAtATime) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  const auto outfit = OpenOutfit(*main);
  ASSERT_TRUE(outfit) << "windows:" << Windows();
  ASSERT_TRUE(HasKeys(*outfit));
  // A point of the caption's bar right of the title and left of the boxes.
  const auto caption_at = [&](const TopWindow& w) -> std::optional<uint32_t> {
    const auto grab = Desk().Grab(Rect{w.rect.Right() - 90, w.rect.y + 6, 1, 1});
    if (!grab) return std::nullopt;
    return grab->At(w.rect.Right() - 90, w.rect.y + 6);
  };
  // The outfit window, just opened, is the active one.
  const auto active = caption_at(*outfit);
  ASSERT_TRUE(active);

  const auto dialog = OpenColourDialog(*outfit);
  ASSERT_TRUE(dialog) << "windows:" << Windows();
  ASSERT_TRUE(HasKeys(*dialog)) << "the colour dialog does not have the keys";
  // Both as they stay, once the program has done with the dialog's opening.
  const auto one_active = [&](const TopWindow& on, const TopWindow& off) {
    const auto holds = [&] { return caption_at(on) == active && caption_at(off) != active; };
    return Desk().WaitUntil(holds) && Desk().ProgramRoundTrip(on.id) && holds();
  };
  EXPECT_TRUE(one_active(*dialog, *outfit))
      << "with the colour dialog active, its caption is 0x" << std::hex << caption_at(*dialog).value_or(0)
      << " and the outfit window's 0x" << caption_at(*outfit).value_or(0) << "; active is 0x" << *active;

  const Point close = CloseBox(*dialog);
  Desk().Click(close.x, close.y);
  ASSERT_TRUE(Desk().WaitGone("Color"));
  ASSERT_TRUE(HasKeys(*outfit)) << "the outfit window did not take the keys back";
  EXPECT_TRUE(one_active(*outfit, *main))
      << "with the colour dialog closed, the outfit window's caption is 0x" << std::hex
      << caption_at(*outfit).value_or(0) << " and the main window's 0x" << caption_at(*main).value_or(0);
}

// A window manager that comes or goes while the program runs.
using LateManager = DesktopTest;
using EndedManager = DesktopTest;

// The window's frame extents as the manager gives them (left, right, top, bottom).
std::vector<long> FrameExtents(DesktopSession& desk, Window w) {
  return desk.ReadLongs(w, XInternAtom(desk.X(), "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 4);
}

// One started after the program (a session that brings it up late) frames
// nothing over the caption the program draws, and leaves the window where it was.
TEST_P(LateManager, AManagerStartedAfterTheProgramLeavesTheWindowAsItWas) {
  QUELLIX_NEEDS_MANAGER(WindowManager::kOpenbox);
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  std::string why;
  ASSERT_TRUE(Desk().StartWindowManager(WindowManager::kOpenbox, &why)) << why;
  std::optional<TopWindow> now;
  ASSERT_TRUE(Desk().WaitUntil([&] {
    now = Desk().FindWindow(kMainTitle);
    return now && now->frame != now->id && !FrameExtents(Desk(), now->id).empty();
  })) << "openbox did not take the main window in; windows:"
      << Windows();
  ASSERT_TRUE(Desk().RoundTrip(now->id));
  now = Desk().FindWindow(kMainTitle);
  ASSERT_TRUE(now);
  EXPECT_EQ(FrameExtents(Desk(), now->id), std::vector<long>(4, 0));
  EXPECT_EQ(now->rect.x, main->rect.x);
  EXPECT_EQ(now->rect.y, main->rect.y);
  EXPECT_EQ(now->rect.height, main->rect.height);
}

// One that ends under the program leaves the keyboard with none of its
// windows: a click on the main window gives it the keys again, and Alt+F
// opens its File menu.
TEST_P(EndedManager, AClickGivesTheKeysBackAfterTheManagerEnded) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  ASSERT_TRUE(Desk().StopWindowManager()) << "the windows were not handed back; windows:" << Windows();
  const auto now = Desk().FindWindow(kMainTitle);
  ASSERT_TRUE(now);
  ASSERT_TRUE(ClickAndLetStackingSettle(*now, now->rect.x + 40, now->rect.CentreY()))
      << "the click on the main window did not arrive";
  EXPECT_TRUE(Desk().WaitUntil([&] { return Desk().Focus() == now->id; }))
      << "the keyboard is with 0x" << std::hex << Desk().Focus();
  Desk().Press(XK_f, {XK_Alt_L});
  EXPECT_TRUE(Desk().WaitUntil([&] { return ShownMenu().has_value(); })) << "Alt+F opened no menu";
  Desk().Press(XK_Escape);
  EXPECT_TRUE(Desk().WaitUntil([&] { return !ShownMenu(); }));
}

QUELLIX_DESKTOP_MODES(ModalDialog);
QUELLIX_DESKTOP_MODES(StayOnTop);
QUELLIX_DESKTOP_MODES(Placement);
QUELLIX_DESKTOP_ALL_MANAGERS(FirstFrame);
QUELLIX_DESKTOP_ALL_MANAGERS(HandBack);
QUELLIX_DESKTOP_ALL_MANAGERS(ActiveCaption);
INSTANTIATE_TEST_SUITE_P(NoWm, LateManager, ::testing::Values(WindowManager::kNone), ModeParamName);
INSTANTIATE_TEST_SUITE_P(Openbox, EndedManager, ::testing::Values(WindowManager::kOpenbox), ModeParamName);
INSTANTIATE_TEST_SUITE_P(Xfwm4, EndedManager, ::testing::Values(WindowManager::kXfwm4), ModeParamName);

}  // namespace
}  // namespace desktop
