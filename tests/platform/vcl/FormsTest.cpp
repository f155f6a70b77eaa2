// Forms: modal loops, closing, the main form and the application's loop,
// client sizes from descriptions, key preview and the screen's form list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/kernel/Clock.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Icon.h"
#include "platform/user/Input.h"
#include "platform/user/Menu.h"
#include "platform/user/Messages.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ExtTimer.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

using namespace vcl;
using plat::backend::HeadlessBackend;

namespace {

// Each test runs on the manual clock, so time moves only where a test or an idle handler advances
// it.
class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::clock::UseManual();
    InitApplication();
    InitForms();
  }
  // OnIdle is cleared first so no idle handler runs during shutdown; anything queued after
  // DoneForms is dispatched before the application ends.
  void TearDown() override {
    Application->OnIdle = nullptr;
    DoneForms();
    Pump();
    DoneApplication();
    plat::clock::UseReal();
  }

  static void Pump() {
    // One round of backend events, then the queue is drained with PM_REMOVE without waiting for
    // new messages.
    plat::user::PumpBackendEvents(0);
    plat::MSG msg;
    while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageA(&msg);
  }

  // Idle time moves the manual clock on, so timers fire inside modal loops.
  void TickWhenIdle() {
    // Each idle call adds 50 ms, so a 100 ms timer inside a modal loop falls due after two idle
    // calls.
    Application->OnIdle = [](TObject*, bool& done) {
      plat::clock::AdvanceMs(50);
      done = false;
    };
  }

  // Gives null when the current backend is not the headless one; the key test asserts this before
  // injecting.
  HeadlessBackend* Screen() { return dynamic_cast<HeadlessBackend*>(&plat::backend::Current()); }
};

// One modal scenario: close_query may be null for no OnCloseQuery, and expected_ticks counts timer
// ticks before ShowModal returns.
struct ModalCase {
  const char* name;
  // Runs on each timer tick inside the modal loop.
  std::function<void(TForm* dialog, int tick)> on_tick;
  std::function<void(TObject*, bool&)> close_query;
  TModalResult expected;
  int expected_ticks;
};

TEST_F(FormsTest, ModalFormRunsItsOwnLoopUntilItHasAResult) {
  // Close without a result gives mrCancel. In the third case the counter is shared by copies of
  // the lambda: the first query sees 1 and refuses, so the loop runs on until the second tick sets
  // mrYes again and the query sees 2.
  const ModalCase cases[] = {
      {"result set", [](TForm* d, int) { d->SetModalResult(mrOk); }, nullptr, mrOk, 1},
      {"closed", [](TForm* d, int) { d->Close(); }, nullptr, mrCancel, 1},
      {"close refused once", [](TForm* d, int) { d->SetModalResult(mrYes); },
       [n = std::make_shared<int>(0)](TObject*, bool& can_close) { can_close = ++*n > 1; }, mrYes, 2},
  };
  TForm* main = nullptr;
  ApplicationCreateForm(main);
  main->Show();
  Pump();
  ASSERT_TRUE(plat::IsWindowEnabled(main->Handle()));
  for (const ModalCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* dialog = new TForm(Application);
    dialog->SetBorderStyle(bsDialog);
    dialog->OnCloseQuery = c.close_query;
    std::vector<bool> main_enabled;
    int ticks = 0;
    auto* timer = new TTimer(dialog);
    timer->SetInterval(100);
    // Samples the main form's enabled state on every tick, then runs the case's action with the
    // 1-based tick number.
    timer->OnTimer = [&](TObject*) {
      main_enabled.push_back(plat::IsWindowEnabled(main->Handle()) != 0);
      c.on_tick(dialog, ++ticks);
    };
    TickWhenIdle();
    EXPECT_EQ(dialog->ShowModal(), c.expected);
    Application->OnIdle = nullptr;
    timer->SetEnabled(false);
    EXPECT_EQ(ticks, c.expected_ticks);
    // The main form must be disabled at every tick while the dialog is modal, and enabled again
    // afterwards.
    EXPECT_EQ(main_enabled, std::vector<bool>(static_cast<size_t>(c.expected_ticks), false));
    EXPECT_TRUE(plat::IsWindowEnabled(main->Handle()));
    EXPECT_FALSE(dialog->Visible());
    EXPECT_FALSE(dialog->FormState().Contains(fsModal));
    delete dialog;
  }
  // A shown form cannot become modal.
  EXPECT_THROW(main->ShowModal(), EInvalidOperation);
}

TEST_F(FormsTest, ClosingTheMainFormEndsTheApplicationLoop) {
  TForm* main = nullptr;
  TForm* second = nullptr;
  ApplicationCreateForm(main);
  ApplicationCreateForm(second);
  EXPECT_EQ(ApplicationMainForm(), main);
  EXPECT_EQ(vcl::Screen->FormCount(), 2);
  std::vector<std::string> log;
  // The close is posted from OnShow, so ApplicationRun shows the main form and then handles the
  // close inside its own loop.
  main->OnShow = [&](TObject*) {
    log.push_back("show");
    plat::PostMessageA(main->Handle(), plat::WM_CLOSE, 0, 0);
  };
  main->OnClose = [&](TObject*, TCloseAction& action) {
    // The main form's OnClose must receive caHide as the default action; the loop then ends and
    // Terminated is set.
    log.push_back(action == caHide ? "close caHide" : "close other");
  };
  ApplicationRun();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(log, (std::vector<std::string>{"show", "close caHide"}));
}

// A show handler that raises: the application's handler reports it once and
// the form is on the screen all the same, for the main form that the
// application's loop shows as for any other.
TEST_F(FormsTest, AShowHandlerThatRaisesIsReportedAndTheFormStillShows) {
  std::vector<std::string> reported;
  // OnException collects messages, so the test can check that each error is reported once.
  Application->OnException = [&](TObject*, const Exception& e) { reported.push_back(e.Message()); };
  TForm* main = nullptr;
  ApplicationCreateForm(main);
  main->OnShow = [&](TObject*) {
    // The close is posted before the throw, so the application loop still ends even though the
    // handler raises.
    plat::PostMessageA(main->Handle(), plat::WM_CLOSE, 0, 0);
    throw Exception("WaveInOpen: the device is in use");
  };
  bool shown_when_closed = false;
  main->OnClose = [&](TObject*, TCloseAction&) { shown_when_closed = plat::IsWindowVisible(main->Handle()); };
  ApplicationRun();
  EXPECT_TRUE(shown_when_closed) << "the main form never showed";
  EXPECT_EQ(reported, std::vector<std::string>{"WaveInOpen: the device is in use"});

  reported.clear();
  auto* other = new TForm(Application);
  // Show must not pass the exception on; the form is visible and the error reaches OnException
  // instead.
  other->OnShow = [](TObject*) { throw Exception("no picture"); };
  EXPECT_NO_THROW(other->Show());
  Pump();
  EXPECT_TRUE(other->Visible());
  EXPECT_TRUE(plat::IsWindowVisible(other->Handle()));
  EXPECT_EQ(reported, std::vector<std::string>{"no picture"});
  Application->OnException = nullptr;
  delete other;
}

TEST_F(FormsTest, CloseActionDecidesWhatClosingDoes) {
  TForm* main = nullptr;
  ApplicationCreateForm(main);
  const std::pair<TCloseAction, const char*> cases[] = {
      {caNone, "stays"}, {caHide, "hidden"}, {caMinimize, "minimised"}, {caFree, "freed"}};
  // Each handler overwrites the action with its case's value; caNone keeps the form on the screen,
  // and caMinimize iconises it.
  for (const auto& [action, outcome] : cases) {
    SCOPED_TRACE(outcome);
    auto* form = new TForm(Application);
    bool destroyed = false;
    form->OnDestroy = [&](TObject*) { destroyed = true; };
    form->OnClose = [a = action](TObject*, TCloseAction& act) { act = a; };
    form->Show();
    Pump();
    form->Close();
    Pump();
    switch (action) {
      case caNone:
        EXPECT_TRUE(form->Visible());
        break;
      case caHide:
        EXPECT_FALSE(form->Visible());
        break;
      case caMinimize:
        EXPECT_EQ(form->WindowState(), wsMinimized);
        EXPECT_TRUE(plat::IsIconic(form->Handle()));
        break;
      case caFree:
        EXPECT_TRUE(destroyed);
        break;
    }
    // A caFree form is already destroyed by closing, so only the others are deleted here.
    if (action != caFree) delete form;
  }
  // None of these forms is the main form, so closing them must not end the application.
  EXPECT_FALSE(Application->Terminated());
}

class TSizedForm : public TForm {
  VCL_DECLARE_CLASS(TSizedForm, TForm)
 public:
  explicit TSizedForm(TComponent* owner) : TForm(owner) { InitForm(this); }
  std::vector<std::string> keys;
  // Logs each key and clears Escape to 0, which stops it before it reaches the focused control.
  void FormKeyDown(TObject*, uint16_t& key, TShiftState) {
    keys.push_back("form " + std::to_string(key));
    if (key == plat::VK_ESCAPE) key = 0;
  }
};

}  // namespace

VCL_IMPLEMENT_CLASS(TSizedForm, Method("FormKeyDown", &TSizedForm::FormKeyDown))

namespace {

TEST_F(FormsTest, DescriptionGivesClientSizeInsideTheFrameAndKeyPreview) {
  RegisterClasses({TPanel::StaticClass()});
  // The client is 300 by 200, so the window with its frame must be larger. KeyPreview routes keys
  // to FormKeyDown first, and poScreenCenter centres the form when it is first shown.
  RegisterFormResource("TSizedForm", R"(object SizedForm: TSizedForm
  Left = 50
  Top = 40
  Caption = 'Sized'
  ClientHeight = 200
  ClientWidth = 300
  KeyPreview = True
  Position = poScreenCenter
  OnKeyDown = FormKeyDown
  object Field: TPanel
    Left = 10
    Top = 10
    Width = 100
    Height = 30
    TabOrder = 0
  end
end
)");
  TSizedForm* form = nullptr;
  ApplicationCreateForm(form);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->ClientWidth(), 300);
  EXPECT_EQ(form->ClientHeight(), 200);
  EXPECT_GT(form->Width(), 300);
  EXPECT_GT(form->Height(), 200);
  char title[32] = {};
  plat::GetWindowTextA(form->Handle(), title, sizeof title);
  EXPECT_STREQ(title, "Sized");

  form->Show();
  Pump();
  // Centred on the screen at its first showing.
  EXPECT_EQ(form->Left(), (vcl::Screen->Width() - form->Width()) / 2);
  EXPECT_EQ(vcl::Screen->ActiveForm(), form);

  auto* field = dynamic_cast<TPanel*>(form->FindComponent("Field"));
  std::vector<std::string>& keys = form->keys;
  field->OnKeyDown = [&keys](TObject*, uint16_t& key, TShiftState) {
    keys.push_back("field " + std::to_string(key));
  };
  field->SetFocus();
  Pump();
  ASSERT_TRUE(field->Focused());
  // The form sees keys first; a key it clears goes no further.
  const std::pair<plat::UINT, std::vector<std::string>> cases[] = {
      {plat::VK_F2, {"form 113", "field 113"}},
      {plat::VK_ESCAPE, {"form 27"}},
  };
  for (const auto& [vk, expected] : cases) {
    keys.clear();
    ASSERT_NE(Screen(), nullptr);
    Screen()->InjectKey(vk, true);
    Screen()->InjectKey(vk, false);
    Pump();
    EXPECT_EQ(keys, expected);
  }
}

}  // namespace

namespace {

// A form with a bar holding one item, "&File".
struct MenuForm {
  TForm* form = nullptr;
  TMainMenu* bar = nullptr;
  TMenuItem* file = nullptr;
};
// The form owns both the bar and the item; the item is added to the bar before the bar is set as
// the form's menu.
MenuForm MakeMenuForm() {
  RegisterMenuClasses();
  MenuForm m;
  ApplicationCreateForm(m.form);
  m.bar = new TMainMenu(m.form);
  m.file = new TMenuItem(m.form);
  m.file->SetCaption("&File");
  m.bar->Items()->Add(m.file);
  m.form->SetMenu(m.bar);
  return m;
}

// A skin that draws its own bar takes the menu off the window and puts it
// back when the form hears that the items changed.
TEST_F(FormsTest, MenuChangesReachTheFormAndPutTheBarBack) {
  auto [main, bar, file] = MakeMenuForm();
  const plat::HWND hwnd = main->Handle();
  ASSERT_EQ(plat::GetMenu(hwnd), bar->Handle());

  std::vector<plat::LPARAM> notices;
  TWndMethod previous = main->WindowProc;
  // Wraps the window procedure to log CM_MENUCHANGED, whose LParam is the changed menu, and then
  // passes every message on.
  main->WindowProc = [&](TMessage& m) {
    if (m.Msg == CM_MENUCHANGED) notices.push_back(m.LParam);
    previous(m);
  };
  // Takes the bar off the window; changing a caption must then notify the form once and put the
  // bar back with the new text.
  plat::SetMenu(hwnd, nullptr);
  file->SetCaption("&Datei");
  EXPECT_EQ(notices, (std::vector<plat::LPARAM>{reinterpret_cast<plat::LPARAM>(bar)}));
  EXPECT_EQ(plat::GetMenu(hwnd), bar->Handle());
  char text[32] = {};
  plat::GetMenuStringA(bar->Handle(), 0, text, sizeof text, plat::MF_BYPOSITION);
  EXPECT_STREQ(text, "&Datei");
  // Restores the original procedure, because the wrapper captures locals of this test.
  main->WindowProc = previous;
}

// A shown form whose frame changes inside an unchanged window (its bar
// taken off, as a skin does) realigns its children and hears OnResize.
TEST_F(FormsTest, AClientAreaChangedByTheFrameRealignsAndResizes) {
  auto [main, bar, file] = MakeMenuForm();
  auto* bottom = new TPanel(main);
  bottom->SetParent(main);
  bottom->SetHeight(40);
  // An alBottom panel must keep its bottom edge on the client's bottom edge after each realign.
  bottom->SetAlign(alBottom);
  int resizes = 0;
  main->OnResize = [&](TObject*) { ++resizes; };
  main->Show();
  Pump();
  const plat::HWND hwnd = main->Handle();
  plat::RECT window{};
  plat::GetWindowRect(hwnd, &window);
  const int height = main->ClientHeight();
  ASSERT_EQ(bottom->Top() + bottom->Height(), height);

  resizes = 0;
  // Removing the bar keeps the window rectangle the same but enlarges the client, which must give
  // exactly one OnResize.
  plat::SetMenu(hwnd, nullptr);
  plat::RECT now{};
  plat::GetWindowRect(hwnd, &now);
  ASSERT_EQ(now.bottom - now.top, window.bottom - window.top) << "the window itself keeps its size";
  ASSERT_GT(main->ClientHeight(), height);
  EXPECT_EQ(resizes, 1);
  EXPECT_EQ(bottom->Top() + bottom->Height(), main->ClientHeight())
      << "the bottom panel follows the client's edge";

  // Putting the bar back gives a second resize and returns the panel's bottom to the original
  // client height.
  plat::SetMenu(hwnd, bar->Handle());
  EXPECT_EQ(resizes, 2);
  EXPECT_EQ(bottom->Top() + bottom->Height(), height);
}

}  // namespace

namespace {

// Without a program icon among the resources the system's application icon stands in.
TEST_F(FormsTest, FormsShowTheApplicationsIcon) {
  TForm* main = nullptr;
  ApplicationCreateForm(main);
  const plat::HWND app = ApplicationHandle();
  // The application window's big icon must be non-zero; the main form must give the same big icon
  // and the same ICON_SMALL2 icon.
  const plat::LRESULT big = plat::SendMessageA(app, plat::WM_GETICON, plat::ICON_BIG, 0);
  EXPECT_NE(big, 0);
  EXPECT_EQ(plat::SendMessageA(main->Handle(), plat::WM_GETICON, plat::ICON_BIG, 0), big);
  EXPECT_EQ(plat::SendMessageA(main->Handle(), plat::WM_GETICON, plat::ICON_SMALL2, 0),
            plat::SendMessageA(app, plat::WM_GETICON, plat::ICON_SMALL2, 0));
}

}  // namespace
