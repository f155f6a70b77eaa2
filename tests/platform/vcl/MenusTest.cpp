// Menus: short-cut text, menus read from form descriptions, short-cuts that
// run items, check marks, and popup and bar menus over the platform menus.
#include <gtest/gtest.h>

#include <set>

#include "TestClasses.h"
#include "platform/backend/Backend.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/FormWriter.h"
#include "platform/vcl/Menus.h"

namespace vcltest {
namespace {

// Each pair must convert both ways: ShortCutToText gives the exact display text, and
// TextToShortCut parses it back to the same value.
TEST(ShortCutText, BothWays) {
  struct Case {
    TShortCut short_cut;
    const char* text;
  };
  for (const Case& c :
       {Case{ShortCut('S', scCtrl), "Ctrl+S"}, Case{ShortCut(plat::VK_F1, scShift), "Shift+F1"},
        Case{ShortCut(plat::VK_F12, scCtrl), "Ctrl+F12"},
        Case{ShortCut(plat::VK_DELETE, scCtrl | scAlt), "Ctrl+Alt+Del"},
        Case{ShortCut(plat::VK_NUMPAD1, scNone), "Num 1"}, Case{ShortCut('4', scAlt), "Alt+4"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ShortCutToText(c.short_cut), c.text);
    EXPECT_EQ(TextToShortCut(c.text), c.short_cut);
  }
  EXPECT_EQ(ShortCut('X', scCtrl), 16472);  // as form descriptions store Ctrl+X
  // Modifier and key names are parsed without regard to letter case.
  EXPECT_EQ(TextToShortCut("ctrl+s"), ShortCut('S', scCtrl));
  // An empty text, a missing key, an unknown key name or an unknown modifier gives scNone rather
  // than part of a short-cut.
  for (const char* bad : {"", "Ctrl+", "Ctrl+Nothing", "Hyper+S"})
    EXPECT_EQ(TextToShortCut(bad), scNone) << bad;
  // scNone has empty text, as an item without a short-cut shows none.
  EXPECT_EQ(ShortCutToText(scNone), "");
}

// A main menu with two top-level items. The caption '-' marks N1 as a separator. Dots1 and Lines1
// share GroupIndex 1 as radio items, and Save1 and Exit1 both send OnClick to the form's
// Button1Click. The writer must reproduce this text exactly, indentation and CRLF included.
const char* const kMenuForm =
    "object Form1: TTestForm\r\n"
    "  object MainMenu1: TMainMenu\r\n"
    "    object File1: TMenuItem\r\n"
    "      Caption = '&File'\r\n"
    "      object Save1: TMenuItem\r\n"
    "        Caption = '&Save Analyzer Setting'\r\n"
    "        ShortCut = 16467\r\n"
    "        OnClick = Button1Click\r\n"
    "      end\r\n"
    "      object N1: TMenuItem\r\n"
    "        Caption = '-'\r\n"
    "      end\r\n"
    "      object Exit1: TMenuItem\r\n"
    "        Caption = 'Exit'\r\n"
    "        ShortCut = 16472\r\n"
    "        OnClick = Button1Click\r\n"
    "      end\r\n"
    "    end\r\n"
    "    object Display1: TMenuItem\r\n"
    "      Caption = 'Dis&play Mode'\r\n"
    "      object Rms1: TMenuItem\r\n"
    "        Caption = 'Display RMS Level Meter'\r\n"
    "        AutoCheck = True\r\n"
    "        Checked = True\r\n"
    "      end\r\n"
    "      object Dots1: TMenuItem\r\n"
    "        Caption = 'Dots'\r\n"
    "        GroupIndex = 1\r\n"
    "        RadioItem = True\r\n"
    "      end\r\n"
    "      object Lines1: TMenuItem\r\n"
    "        Caption = 'Lines'\r\n"
    "        Checked = True\r\n"
    "        GroupIndex = 1\r\n"
    "        RadioItem = True\r\n"
    "      end\r\n"
    "    end\r\n"
    "  end\r\n"
    "end\r\n";

class MenusTest : public ::testing::Test {
 protected:
  // Classes are registered before the text is read, so the reader knows the names TTestForm,
  // TMainMenu and TMenuItem that the text uses.
  void SetUp() override {
    RegisterTestClasses();
    RegisterMenuClasses();
    ReadFormText(&form_, kMenuForm);
    menu_ = dynamic_cast<TMainMenu*>(form_.FindComponent("MainMenu1"));
    ASSERT_NE(menu_, nullptr);
  }
  // dynamic_cast gives null when the component found is not a TMenuItem.
  TMenuItem* Item(const char* name) { return dynamic_cast<TMenuItem*>(form_.FindComponent(name)); }

  TTestForm form_{nullptr};
  TMainMenu* menu_ = nullptr;
};

// Checks the tree built from the nesting, the stored short-cut, the parent links of the menu and
// the items, and that the form writes back byte for byte.
TEST_F(MenusTest, ReadsTheTreeAndWritesItBack) {
  ASSERT_EQ(menu_->Items()->Count(), 2);
  TMenuItem* file = menu_->Items()->Items(0);
  EXPECT_EQ(file, Item("File1"));
  ASSERT_EQ(file->Count(), 3);
  EXPECT_EQ(file->Items(2), Item("Exit1"));
  EXPECT_TRUE(file->Items(1)->IsLine());
  EXPECT_EQ(Item("Exit1")->ShortCut(), ShortCut('X', scCtrl));
  EXPECT_EQ(Item("Exit1")->GetParentMenu(), menu_);
  EXPECT_EQ(Item("File1")->GetParentComponent(), menu_);
  EXPECT_EQ(Item("Save1")->GetParentComponent(), Item("File1"));
  EXPECT_EQ(WriteFormText(&form_), kMenuForm);
}

// IsShortCut finds Exit1 by Ctrl+X and runs its parent File1's OnClick before Exit1's own handler.
// The form records that handler as Button1Click with the sender's name.
TEST_F(MenusTest, ShortCutsRunTheirItemAfterTheParents) {
  std::vector<std::string> clicks;
  Item("File1")->OnClick = [&](TObject*) { clicks.push_back("File1"); };
  EXPECT_TRUE(menu_->IsShortCut('X', scCtrl));
  EXPECT_EQ(clicks, (std::vector<std::string>{"File1"}));
  EXPECT_EQ(form_.calls, (std::vector<std::string>{"Button1Click Exit1"}));

  struct Case {
    const char* name;
    std::function<void()> change;
    bool runs;
  };
  const std::vector<Case> cases = {
      {"other modifiers", [] {}, false},
      {"disabled item", [&] { Item("Exit1")->SetEnabled(false); }, false},
      {"hidden parent", [&] { Item("File1")->SetVisible(false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form_.calls.clear();
    c.change();
    // Only the first case changes the keys: Ctrl+Shift+X must not match an item whose short-cut is
    // Ctrl+X.
    const bool ran = std::string(c.name) == "other modifiers" ? menu_->IsShortCut('X', scCtrl | scShift)
                                                              : menu_->IsShortCut('X', scCtrl);
    EXPECT_EQ(ran, c.runs);
    EXPECT_TRUE(form_.calls.empty());
  }
}

TEST_F(MenusTest, CheckMarksRadioGroupsAndAutoCheck) {
  TMenuItem* rms = Item("Rms1");
  int clicks = 0;
  rms->OnClick = [&](TObject*) { ++clicks; };
  rms->SetChecked(false);  // setting runs nothing
  EXPECT_EQ(clicks, 0);
  rms->Click();  // AutoCheck toggles, then the handler runs
  EXPECT_TRUE(rms->Checked());
  EXPECT_EQ(clicks, 1);

  // Checking a radio item unchecks the other radio items in its GroupIndex.
  Item("Dots1")->SetChecked(true);
  EXPECT_FALSE(Item("Lines1")->Checked());
  EXPECT_TRUE(Item("Rms1")->Checked());  // not a radio item: left alone

  // The platform menu shows the states and the short-cut text.
  plat::HMENU display = Item("Display1")->Handle();
  // Dots1 must show both the check and the radio-style mark.
  EXPECT_EQ(plat::GetMenuState(display, Item("Dots1")->Command(), plat::MF_BYCOMMAND) &
                (plat::MF_CHECKED | plat::MFT_RADIOCHECK),
            plat::MF_CHECKED | plat::MFT_RADIOCHECK);
  EXPECT_EQ(plat::GetMenuState(display, Item("Lines1")->Command(), plat::MF_BYCOMMAND) & plat::MF_CHECKED,
            0u);
  char text[64] = {};
  // The platform menu text is the caption, a tab, then the short-cut text.
  plat::GetMenuStringA(menu_->Handle(), Item("Save1")->Command(), text, sizeof text, plat::MF_BYCOMMAND);
  EXPECT_STREQ(text, "&Save Analyzer Setting\tCtrl+S");
  // A hidden item is removed from the platform submenu, which leaves Save1 and Exit1.
  Item("N1")->SetVisible(false);
  EXPECT_EQ(plat::GetMenuItemCount(Item("File1")->Handle()), 2);
  Item("Exit1")->SetEnabled(false);
  EXPECT_EQ(
      plat::GetMenuState(menu_->Handle(), Item("Exit1")->Command(), plat::MF_BYCOMMAND) & plat::MF_GRAYED,
      plat::MF_GRAYED);
}

// A shown, focused window for menus driven by injected keys.
class MenuWindowTest : public MenusTest {
 protected:
  void SetUp() override {
    MenusTest::SetUp();
    // Injecting keys needs the headless backend, so under any other backend the tests are skipped.
    screen_ = dynamic_cast<plat::backend::HeadlessBackend*>(&plat::backend::Current());
    if (!screen_) GTEST_SKIP() << "by design: needs the headless backend";
    // The function-local static registers the window class only once per process, however many
    // tests use the fixture.
    static const bool registered = [] {
      plat::WNDCLASSA wc;
      wc.lpfnWndProc = plat::DefWindowProcA;
      wc.lpszClassName = "QuellixMenusTestWindow";
      return plat::RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    hwnd_ =
        plat::CreateWindowExA(0, "QuellixMenusTestWindow", "", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE,
                              50, 50, 300, 200, nullptr, nullptr, nullptr, nullptr);
    // A visible window in the foreground with focus is where the injected keys go.
    plat::SetForegroundWindow(hwnd_);
    plat::SetFocus(hwnd_);
  }
  // Guarded because a skipped SetUp leaves no window to destroy.
  void TearDown() override {
    if (hwnd_) plat::DestroyWindow(hwnd_);
  }
  // Each key is sent as a press followed by a release.
  void Keys(std::initializer_list<plat::UINT> keys) {
    for (plat::UINT vk : keys) {
      screen_->InjectKey(vk, true);
      screen_->InjectKey(vk, false);
    }
  }
  plat::backend::HeadlessBackend* screen_ = nullptr;
  plat::HWND hwnd_ = nullptr;
};

// Keys are queued before Popup, which the test expects to consume them while the popup is open:
// two Downs reach Two and Return chooses it. OnPopup must run before the chosen item's OnClick.
TEST_F(MenuWindowTest, PopupRunsOnPopupThenTheChosenItem) {
  TPopupMenu popup(&form_);
  std::vector<std::string> events;
  popup.OnPopup = [&](TObject*) { events.push_back("popup"); };
  const char* names[] = {"One", "Two", "Three"};
  for (const char* name : names) {
    auto* item = new TMenuItem(&form_);
    item->SetCaption(name);
    item->OnClick = [&events, name](TObject*) { events.push_back(name); };
    popup.Items()->Add(item);
  }
  Keys({plat::VK_DOWN, plat::VK_DOWN, plat::VK_RETURN});
  popup.Popup(80, 80);
  EXPECT_EQ(events, (std::vector<std::string>{"popup", "Two"}));
}

// An owner-drawn popup's items are measured and drawn by their handlers,
// the item that opens a submenu too (it comes without a command).
TEST_F(MenuWindowTest, OwnerDrawnPopupItemsReachTheirHandlers) {
  TPopupMenu popup(&form_);
  popup.SetOwnerDraw(true);
  std::vector<std::string> measured, drawn;
  // add builds an item whose handlers record its name and report a size of 60 by 16.
  auto add = [&](TMenuItem* parent, const char* name) {
    auto* item = new TMenuItem(&form_);
    item->SetCaption(name);
    item->OnMeasureItem = [&measured, name](TObject*, TCanvas*, int& w, int& h) {
      measured.push_back(name);
      w = 60;
      h = 16;
    };
    item->OnDrawItem = [&drawn, name](TObject*, TCanvas*, TRect, bool) { drawn.push_back(name); };
    parent->Add(item);
    return item;
  };
  add(popup.Items(), "One");
  TMenuItem* sub = add(popup.Items(), "Sub");
  add(sub, "Inner");
  // Escape is queued so the popup closes after it is shown; only the two top-level items are
  // measured, and Inner is not, because its submenu never opens.
  Keys({plat::VK_ESCAPE});
  popup.Popup(80, 80);
  EXPECT_EQ(measured, (std::vector<std::string>{"One", "Sub"}));
  // A draw request for the submenu item is built by hand; itemData carries the item pointer, since
  // the item has no command to find it by.
  plat::DRAWITEMSTRUCT d{};
  d.CtlType = plat::ODT_MENU;
  d.itemData = reinterpret_cast<plat::ULONG_PTR>(sub);
  d.hDC = plat::GetDC(nullptr);
  // DrawItem returns true when the item belongs to this menu and its handler has been called.
  EXPECT_TRUE(popup.DrawItem(d));
  plat::ReleaseDC(nullptr, d.hDC);
  EXPECT_EQ(drawn, (std::vector<std::string>{"Sub"}));
  // An item of another menu is not this menu's.
  TPopupMenu other(&form_);
  plat::MEASUREITEMSTRUCT m{};
  m.CtlType = plat::ODT_MENU;
  m.itemData = reinterpret_cast<plat::ULONG_PTR>(popup.Items()->Items(0));
  // The other popup does not own the item and declines the request, while the popup that does
  // handles the same request.
  EXPECT_FALSE(other.MeasureItem(m));
  EXPECT_TRUE(popup.MeasureItem(m));
}

TEST_F(MenuWindowTest, MainMenuOnAWindowBar) {
  // Attaching makes the menu the window's bar; passing nullptr later takes it off again.
  menu_->SetWindowHandle(hwnd_);
  EXPECT_EQ(plat::GetMenu(hwnd_), menu_->Handle());
  // Alt+F opens File and s chooses Save, which comes back as the window's WM_COMMAND.
  screen_->InjectKey(plat::VK_MENU, true);
  // F is pressed while Alt is held down, so it opens File on the bar.
  screen_->InjectKey('F', true);
  screen_->InjectKey(plat::VK_MENU, false);
  Keys({'S'});
  plat::user::PumpBackendEvents(0);
  plat::MSG msg;
  std::vector<plat::UINT> commands;
  // Draining twice also catches messages posted while the first round was being dispatched.
  for (int round = 0; round < 2; ++round)
    while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) {
      // WM_COMMAND carries the item's command in its low word and is routed to the menu, as a form
      // would route it, instead of being dispatched.
      if (msg.message == plat::WM_COMMAND) {
        commands.push_back(plat::LOWORD(msg.wParam));
        menu_->DispatchCommand(plat::LOWORD(msg.wParam));
        continue;
      }
      plat::DispatchMessageA(&msg);
    }
  EXPECT_EQ(commands, (std::vector<plat::UINT>{Item("Save1")->Command()}));
  EXPECT_EQ(form_.calls, (std::vector<std::string>{"Button1Click Save1"}));
  menu_->SetWindowHandle(nullptr);
  EXPECT_EQ(plat::GetMenu(hwnd_), nullptr);
}

}  // namespace
}  // namespace vcltest

namespace vcltest {
namespace {

// A program that makes and frees items as it runs (a menu rebuilt on every
// show) must not run out of the 16 bits a WM_COMMAND carries.
TEST_F(MenusTest, CommandsOfFreedItemsAreUsedAgain) {
  // 70,000 is more than the 65,536 values a WORD holds, so the late item's command fits only if
  // freed commands are handed out again.
  for (int i = 0; i < 70000; ++i) delete new TMenuItem(nullptr);
  auto* late = new TMenuItem(&form_);
  int clicks = 0;
  late->OnClick = [&](TObject*) { ++clicks; };
  menu_->Items()->Add(late);
  // Commands are expected to lie between 100 and 0xFFFF.
  EXPECT_GE(late->Command(), 100u);
  EXPECT_LE(late->Command(), 0xFFFFu);
  EXPECT_TRUE(menu_->DispatchCommand(plat::LOWORD(late->Command())));
  EXPECT_EQ(clicks, 1);

  // Live items never share a command; a freed one's is handed out again.
  std::set<plat::UINT> live;
  for (const char* name : {"File1", "Save1", "N1", "Exit1", "Display1", "Rms1", "Dots1", "Lines1"})
    live.insert(Item(name)->Command());
  live.insert(late->Command());
  // The eight items from the form plus late make 9 distinct commands.
  EXPECT_EQ(live.size(), 9u);
  const plat::UINT freed = late->Command();
  delete late;
  TMenuItem again(nullptr);
  // The next item made gets the command that was just freed.
  EXPECT_EQ(again.Command(), freed);
  // Command 0 belongs to no item, so DispatchCommand returns false.
  EXPECT_FALSE(menu_->DispatchCommand(0));
}

}  // namespace
}  // namespace vcltest
