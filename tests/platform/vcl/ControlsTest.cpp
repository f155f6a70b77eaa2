// Controls: alignment, inherited font and colour, control messages, and a
// form read from its description painted, clicked and focused on the
// headless screen.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/Backend.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/user/Focus.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TypInfo.h"
#include "support/PumpUntil.h"

using namespace vcl;
using plat::backend::HeadlessBackend;
using plat::backend::MouseButton;

namespace {

// A windowless box filled with its colour.
class TBox : public TGraphicControl {
  VCL_DECLARE_CLASS(TBox, TGraphicControl)
 public:
  explicit TBox(TComponent* owner) : TGraphicControl(owner) {
    // Adding csOpaque declares that the box covers its whole area, which Paint does by filling it.
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
  }
  // Color is wrapped by these accessors so the Color property can be registered for TBox, letting
  // the form reader set it from the description.
  TColor BoxColor() const { return Color(); }
  void SetBoxColor(TColor value) { SetColor(value); }

 protected:
  void Paint() override {
    // Fills the box's own area, in its local coordinates, with its colour.
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(Rect(0, 0, Width(), Height()));
  }
};

// A form whose description binds its handlers by name.
class TPanelsForm : public TForm {
  VCL_DECLARE_CLASS(TPanelsForm, TForm)
 public:
  // ShowPanels registers kPanelsForm under the class name before constructing the form, and
  // InitForm reads it.
  explicit TPanelsForm(TComponent* owner) : TForm(owner) { InitForm(this); }
  std::vector<std::string> clicks;
  // Every OnClick in the description is bound to Clicked, so clicks lists the Name of each control
  // that was clicked, in order.
  void Clicked(TObject* sender) { clicks.push_back(static_cast<TComponent*>(sender)->Name()); }
};

}  // namespace

// Registers Color and OnClick for TBox and the method Clicked for TPanelsForm, under the names the
// description uses.
VCL_IMPLEMENT_CLASS(TBox, ColorProp("Color", &TBox::BoxColor, &TBox::SetBoxColor),
                    EventProp("OnClick", &TBox::OnClick))
VCL_IMPLEMENT_CLASS(TPanelsForm, Method("Clicked", &TPanelsForm::Clicked))

namespace {

// Outer (blue) holds Inner (red, a window) and Box2 (yellow, windowless,
// partly under Inner); Box1 (lime) sits in Inner and reaches past its right edge.
const char* const kPanelsForm = R"(object PanelsForm: TPanelsForm
  Left = 100
  Top = 100
  BorderStyle = bsNone
  ClientHeight = 120
  ClientWidth = 200
  Color = clWhite
  OnClick = Clicked
  object Outer: TPanel
    Left = 10
    Top = 10
    Width = 120
    Height = 80
    BevelOuter = bvNone
    Color = clBlue
    OnClick = Clicked
    object Inner: TPanel
      Left = 20
      Top = 20
      Width = 60
      Height = 40
      BevelOuter = bvNone
      Color = clRed
      OnClick = Clicked
      object Box1: TBox
        Left = 50
        Top = 5
        Width = 30
        Height = 10
        Color = clLime
        OnClick = Clicked
      end
    end
    object Box2: TBox
      Left = 70
      Top = 50
      Width = 40
      Height = 20
      Color = clYellow
      OnClick = Clicked
    end
  end
end
)";

// Swaps the low and high colour bytes. TColor keeps red in the low byte, while PresentedPixel
// reports red in the high byte. For example 0x0000FF becomes 0xFF0000.
uint32_t Rgb(TColor c) {
  auto v = static_cast<uint32_t>(c);
  return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

class ControlsTest : public ::testing::Test {
 protected:
  // Registered once for the suite, so the form reader can create TPanel and TBox from their class
  // names.
  static void SetUpTestSuite() { RegisterClasses({TPanel::StaticClass(), TBox::StaticClass()}); }

  void SetUp() override {
    InitApplication();
    InitForms();
  }
  void TearDown() override {
    // Capture is released in case a test ended with the mouse held. The forms are freed and Pump
    // handles what that queued before the application goes.
    plat::ReleaseCapture();
    DoneForms();
    Pump();
    DoneApplication();
  }

  // There is no TranslateMessage here, because these tests need no character messages.
  static void Pump() {
    plat::user::PumpBackendEvents(0);
    plat::MSG msg;
    while (plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_REMOVE)) plat::DispatchMessageA(&msg);
  }

  // The form of kPanelsForm, shown and painted.
  TPanelsForm* ShowPanels() {
    RegisterFormResource("TPanelsForm", kPanelsForm);
    auto* form = new TPanelsForm(Application);
    form->Show();
    // UpdateWindow paints the form at once, and Pump then handles the rest of what Show and the
    // backend queued.
    plat::UpdateWindow(form->Handle());
    Pump();
    return form;
  }

  // Returns null on any backend but the headless one. Tests that need the screen assert on this
  // first.
  HeadlessBackend* Screen() { return dynamic_cast<HeadlessBackend*>(&plat::backend::Current()); }
};

// ---- layout and inheritance (no windows needed) -----------------------------

struct AlignCase {
  const char* name;
  // Size is the height for top and bottom, the width for left and right, and 0 for client.
  std::vector<std::pair<TAlign, int>> children;  // alignment and size (height or width)
  std::vector<TRect> expected;
};

TEST_F(ControlsTest, AlignsChildrenTopBottomLeftRightThenClient) {
  // "all kinds" on 200 by 100: the top takes y 0 to 10 and the bottom y 80 to 100, both full
  // width. The left takes x 0 to 30 and the right x 160 to 200 between them, and the client fills
  // x 30 to 160, y 10 to 80.
  const AlignCase cases[] = {
      {"all kinds",
       {{alClient, 0}, {alLeft, 30}, {alTop, 10}, {alRight, 40}, {alBottom, 20}},
       {Rect(30, 10, 160, 80), Rect(0, 10, 30, 80), Rect(0, 0, 200, 10), Rect(160, 10, 200, 80),
        Rect(0, 80, 200, 100)}},
      {"two tops stack in order",
       {{alTop, 10}, {alTop, 15}, {alClient, 0}},
       {Rect(0, 0, 200, 10), Rect(0, 10, 200, 25), Rect(0, 25, 200, 100)}},
      {"lefts and rights meet",
       {{alRight, 50}, {alLeft, 50}, {alLeft, 25}},
       {Rect(150, 0, 200, 100), Rect(0, 0, 50, 100), Rect(50, 0, 75, 100)}},
  };
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(c.name);
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(0, 0, 200, 100);
    std::vector<TPanel*> panels;
    for (auto [align, size] : c.children) {
      auto* p = new TPanel(&form);
      // Later controls start further down and right, as a designer would place them.
      int offset = static_cast<int>(panels.size()) * 2;
      // A client panel with size 0 is given a 10 by 10 start size, which its alignment then
      // replaces.
      p->SetBounds(offset, offset, size ? size : 10, size ? size : 10);
      p->SetParent(&form);
      p->SetAlign(align);
      panels.push_back(p);
    }
    for (size_t i = 0; i < panels.size(); ++i) {
      TRect r = panels[i]->BoundsRect();
      const TRect& e = c.expected[i];
      EXPECT_TRUE(r.left == e.left && r.top == e.top && r.right == e.right && r.bottom == e.bottom)
          << "child " << i << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    // A wider parent: right-aligned controls move, the full-width ones stretch.
    form.SetBounds(0, 0, 300, 100);
    for (size_t i = 0; i < panels.size(); ++i) {
      TRect e = c.expected[i];
      TAlign a = panels[i]->Align();
      if (a == alRight) e.left += 100;
      if (a != alLeft) e.right += 100;
      TRect r = panels[i]->BoundsRect();
      EXPECT_TRUE(r.left == e.left && r.right == e.right)
          << "child " << i << " after resize: " << r.left << "," << r.right;
    }
  }
}

TEST_F(ControlsTest, MovingAnAlignedControlPastAnotherReordersThem) {
  TForm form(nullptr);
  form.SetBorderStyle(bsNone);
  form.SetBounds(0, 0, 200, 100);
  auto* first = new TPanel(&form);
  auto* second = new TPanel(&form);
  int top = 0;
  for (TPanel* p : {first, second}) {
    p->SetParent(&form);
    p->SetBounds(0, top, 100, 10);
    p->SetAlign(alTop);
    top += 50;
  }
  ASSERT_EQ(first->Top(), 0);
  // Two top-aligned panels placed at 0 and 50 stack at 0 and 10.
  ASSERT_EQ(second->Top(), 10);
  first->SetTop(15);
  // Moving first to 15, below second's top of 10, puts second first: second moves to 0 and first
  // to 10.
  EXPECT_EQ(second->Top(), 0);
  EXPECT_EQ(first->Top(), 10);
  // A control freed on its own leaves its parent's layout.
  delete second;
  EXPECT_EQ(form.ControlCount(), 1);
  // With second gone, first moves back to 0.
  EXPECT_EQ(first->Top(), 0);
}

TEST_F(ControlsTest, PanelKeepsAlignedChildrenInsideItsEdgesAndAnchorsFollowResize) {
  TForm form(nullptr);
  form.SetBorderStyle(bsNone);
  form.SetBounds(0, 0, 200, 100);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(0, 0, 100, 60);
  panel->SetBevelOuter(bvRaised);
  panel->SetBevelInner(bvLowered);
  panel->SetBevelWidth(2);
  panel->SetBorderWidth(3);
  auto* client = new TPanel(&form);
  client->SetParent(panel);
  client->SetAlign(alClient);
  TRect r = client->BoundsRect();
  // The client is inset by outer bevel 2, border 3 and inner bevel 2, that is 7 on each side: 0 +
  // 7, and 100 - 7 = 93, 60 - 7 = 53.
  EXPECT_EQ(r.left, 7);
  EXPECT_EQ(r.top, 7);
  EXPECT_EQ(r.right, 93);
  EXPECT_EQ(r.bottom, 53);

  auto* corner = new TPanel(&form);
  corner->SetParent(&form);
  corner->SetBounds(150, 70, 40, 20);
  corner->SetAnchors(TAnchors{akRight, akBottom});
  auto* stretch = new TPanel(&form);
  stretch->SetParent(&form);
  stretch->SetBounds(10, 70, 100, 20);
  stretch->SetAnchors(TAnchors{akLeft, akTop, akRight});
  // The form grows by 50 by 30. corner, anchored right and bottom, moves from 150,70 to 200,100.
  // stretch, anchored left and right, keeps its left and widens from 100 to 150.
  form.SetBounds(0, 0, 250, 130);
  EXPECT_EQ(corner->Left(), 200);
  EXPECT_EQ(corner->Top(), 100);
  EXPECT_EQ(stretch->Left(), 10);
  EXPECT_EQ(stretch->Width(), 150);
  EXPECT_EQ(stretch->Top(), 70);
}

// Size limits hold every way a size is set: directly, by a limit set later,
// and by a parent's anchor rules; limits keep each other and the window
// layer's range.
TEST_F(ControlsTest, ConstraintsHoldTheSizeOfWindowlessAndWindowedControls) {
  TForm form(nullptr);
  form.SetBorderStyle(bsNone);
  form.SetBounds(0, 0, 300, 200);
  form.Show();
  // The windowless TBox and the windowed TPanel go through the same steps.
  TControl* controls[] = {new TBox(&form), new TPanel(&form)};
  for (TControl* control : controls) {
    SCOPED_TRACE(control->ClassName());
    control->SetParent(&form);
    control->SetBounds(10, 10, 100, 50);
    TSizeConstraints* limits = control->Constraints();
    limits->SetMaxWidth(80);  // takes effect at once
    EXPECT_EQ(control->Width(), 80);
    limits->SetMinHeight(60);
    EXPECT_EQ(control->Height(), 60);
    // 20 by 500 is inside every limit set so far, since no maximum height exists yet.
    control->SetBounds(10, 10, 20, 500);
    EXPECT_EQ(control->Width(), 20);
    EXPECT_EQ(control->Height(), 500);
    limits->SetMaxHeight(40);  // below the minimum: the minimum follows
    EXPECT_EQ(limits->MinHeight(), 40);
    // A maximum of 40, below the minimum of 60, pulls the minimum down to 40 and the height with
    // it.
    EXPECT_EQ(control->Height(), 40);
    limits->SetMinWidth(90);  // above the maximum: the maximum follows
    EXPECT_EQ(limits->MaxWidth(), 90);
    // A minimum of 90, above the maximum of 80, pushes the maximum up to 90 and the width with it.
    EXPECT_EQ(control->Width(), 90);

    control->SetAnchors(TAnchors{akLeft, akTop, akRight});
    form.SetBounds(0, 0, 600, 200);  // the anchor rule asks for 390
    // Anchored on both sides, the width would be 90 + 300 = 390, but the maximum of 90 holds it.
    EXPECT_EQ(control->Width(), 90);
    form.SetBounds(0, 0, 300, 200);
    // The form is shrunk back and the anchors reset, so later steps do not depend on the wider
    // form.
    control->SetAnchors(TAnchors{akLeft, akTop});

    // Limits are clamped into range: a negative minimum becomes 0, and a maximum above kMaxLimit
    // becomes kMaxLimit.
    limits->SetMinWidth(-5);
    limits->SetMaxWidth(INT32_MAX);
    EXPECT_EQ(limits->MinWidth(), 0);
    EXPECT_EQ(limits->MaxWidth(), TSizeConstraints::kMaxLimit);
  }
}

TEST_F(ControlsTest, FontAndColorFollowTheParentUntilSetOnTheChild) {
  TForm form(nullptr);
  auto* outer = new TPanel(&form);
  outer->SetParent(&form);
  outer->SetParentColor(true);
  auto* inner = new TPanel(&form);
  inner->SetParent(outer);
  inner->SetParentColor(true);
  auto* box = new TBox(&form);
  box->SetParent(inner);
  box->SetParentColor(true);

  form.Font()->SetName("Arial");
  form.Font()->SetSize(12);
  form.SetColor(clNavy);
  // Each control follows its own parent (form, outer, inner), so the form's font and colour reach
  // all three.
  for (TControl* c : std::initializer_list<TControl*>{outer, inner, box}) {
    SCOPED_TRACE(c->ClassName());
    EXPECT_EQ(c->Font()->Name(), "Arial");
    EXPECT_EQ(c->Font()->Size(), 12);
    EXPECT_TRUE(c->ParentFont());
    EXPECT_EQ(c->Color(), clNavy);
    EXPECT_TRUE(c->ParentColor());
  }

  // A value of its own ends the inheritance for the control, not for its children.
  inner->Font()->SetSize(20);
  inner->SetColor(clMaroon);
  EXPECT_FALSE(inner->ParentFont());
  EXPECT_FALSE(inner->ParentColor());
  // Setting its own size ends inner's following, but box still follows inner and so takes 20. A
  // later change on the form reaches outer only.
  EXPECT_EQ(box->Font()->Size(), 20);
  EXPECT_EQ(box->Color(), clMaroon);
  form.Font()->SetSize(9);
  form.SetColor(clTeal);
  EXPECT_EQ(outer->Font()->Size(), 9);
  EXPECT_EQ(inner->Font()->Size(), 20);
  EXPECT_EQ(box->Font()->Size(), 20);
  EXPECT_EQ(inner->Color(), clMaroon);

  // Asking to follow again takes the parent's values at once.
  inner->SetParentFont(true);
  inner->SetParentColor(true);
  // Following again copies the form's current size 9 at once, and box, which follows inner, takes
  // it too.
  EXPECT_EQ(inner->Font()->Size(), 9);
  EXPECT_EQ(box->Font()->Size(), 9);
  EXPECT_EQ(box->Color(), clTeal);

  // A control placed later picks the values up when it gets its parent.
  auto* late = new TBox(&form);
  late->SetParentColor(true);
  late->SetParent(outer);
  // late gets the parent's colour and font when SetParent runs, though it was made before it had a
  // parent.
  EXPECT_EQ(late->Color(), clTeal);
  EXPECT_EQ(late->Font()->Size(), 9);
}

TEST_F(ControlsTest, ControlMessagesReachAHookedWindowProc) {
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  std::vector<plat::UINT> seen;
  // The old procedure is kept so the hook can pass every message on, and it is restored at the
  // end.
  TWndMethod old = panel->WindowProc;
  panel->WindowProc = [&](TMessage& m) {
    // Only control messages between CM_BASE and CM_BASE + 99 are recorded.
    if (m.Msg >= CM_BASE && m.Msg < CM_BASE + 100) seen.push_back(m.Msg);
    old(m);
  };
  const std::pair<std::function<void()>, plat::UINT> cases[] = {
      {[&] { panel->SetEnabled(false); }, CM_ENABLEDCHANGED},
      {[&] { panel->SetVisible(false); }, CM_VISIBLECHANGED},
      {[&] { panel->Font()->SetSize(14); }, CM_FONTCHANGED},
      {[&] { panel->SetCaption("x"); }, CM_TEXTCHANGED},
      {[&] { panel->SetColor(clAqua); }, CM_COLORCHANGED},
      {[&] {
         // The form's size is changed first, so following the parent again brings a value (10)
         // different from the panel's own 14.
         form.Font()->SetSize(10);
         panel->SetParentFont(true);
       },
       CM_PARENTFONTCHANGED},
      {[&] { panel->SetParentColor(true); }, CM_PARENTCOLORCHANGED},
      {[&] { panel->Perform(CM_MOUSEENTER); }, CM_MOUSEENTER},
  };
  for (const auto& [act, message] : cases) {
    seen.clear();
    act();
    EXPECT_NE(std::find(seen.begin(), seen.end(), message), seen.end()) << std::hex << message;
  }
  // Unchanged values send nothing.
  seen.clear();
  // These repeat the values already set, so no control message is expected.
  panel->SetEnabled(false);
  panel->SetCaption("x");
  EXPECT_TRUE(seen.empty());
  panel->WindowProc = old;
}

// Hooks chain in front of WndProc and leave by key in any order, also from
// inside a message: what has left is not called again, the rest still is.
TEST_F(ControlsTest, WindowProcHooksLeaveInAnyOrder) {
  // An otherwise unused control message, sent only to probe the hook chain.
  constexpr plat::UINT kProbe = CM_BASE + 90;
  struct Case {
    const char* name;
    std::vector<int> removed_before;  // hooks 0, 1, 2 added in that order
    int remover = -1;                 // this hook removes `victim` while it runs
    int victim = -1;
    std::vector<int> called;  // in the order they see the message
  };
  const Case cases[] = {
      {"all three, last added first", {}, -1, -1, {2, 1, 0}},
      {"first removed", {0}, -1, -1, {2, 1}},
      {"middle removed", {1}, -1, -1, {2, 0}},
      {"last removed", {2}, -1, -1, {1, 0}},
      {"all removed in reverse", {2, 1, 0}, -1, -1, {}},
      {"an outer hook removes an inner one on the way", {}, 2, 0, {2, 1}},
      {"a hook removes itself on the way", {}, 1, 1, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    TPanel panel(nullptr);
    std::vector<int> called;
    int handled = 0;
    int keys[3] = {0, 1, 2};
    bool removed_on_the_way = false;
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(panel.AddWindowProcHook(&keys[i], [&, i](TMessage& m, const TWndHookNext& next) {
        // Each hook records its index and may remove the victim once during the first probe, then
        // always calls next.
        if (m.Msg == kProbe) called.push_back(i);
        if (m.Msg == kProbe && i == c.remover && !removed_on_the_way) {
          EXPECT_TRUE(panel.RemoveWindowProcHook(&keys[c.victim]));
          removed_on_the_way = true;
        }
        next(m);
      }));
    // A second hook with a key already in use is refused.
    EXPECT_FALSE(panel.AddWindowProcHook(&keys[0], [](TMessage&, const TWndHookNext&) {}));
    TWndMethod outer = panel.WindowProc;
    // handled counts each probe at WindowProc. It must reach 1 whatever hooks remain or leave
    // during the call.
    panel.WindowProc = [&](TMessage& m) {
      if (m.Msg == kProbe) ++handled;
      outer(m);
    };
    for (int k : c.removed_before) EXPECT_TRUE(panel.RemoveWindowProcHook(&keys[k]));
    panel.Perform(kProbe);
    EXPECT_EQ(called, c.called) << c.name;
    EXPECT_EQ(handled, 1) << c.name;
    // A second message sees only the hooks still there.
    called.clear();
    panel.Perform(kProbe);
    std::vector<int> left;
    // The second probe should see the first run's order without the victim. Where a hook removed
    // itself, it ran the first time but not the second.
    for (int k : c.called)
      if (k != c.victim) left.push_back(k);
    EXPECT_EQ(called, left) << c.name;
    // Any hooks left are removed. Removing a key that is already gone is allowed, and its result
    // is ignored here.
    for (int k = 0; k < 3; ++k) panel.RemoveWindowProcHook(&keys[k]);
    EXPECT_FALSE(panel.HasWindowProcHook(&keys[0]));
  }
}

TEST_F(ControlsTest, BroadcastStopsAtTheFirstAnswerAndSystemColoursReachNestedChildren) {
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  auto* first = new TBox(&form);
  first->SetParent(&form);
  auto* second = new TBox(&form);
  second->SetParent(&form);
  auto* nested = new TBox(&form);
  nested->SetParent(panel);
  std::vector<std::pair<TControl*, TMessage>> heard;
  std::vector<TWndMethod> olds;
  for (TControl* c :
       {static_cast<TControl*>(first), static_cast<TControl*>(second), static_cast<TControl*>(nested)}) {
    TWndMethod old = c->WindowProc;
    // For second, the hook answers CM_BUTTONPRESSED with 7. Both watched messages stop at the
    // hook, and everything else reaches the old procedure.
    c->WindowProc = [&heard, c, second, old](TMessage& m) {
      if (m.Msg == CM_BUTTONPRESSED || m.Msg == CM_SYSCOLORCHANGE) {
        heard.emplace_back(c, m);
        if (m.Msg == CM_BUTTONPRESSED && c == second) m.Result = 7;
        return;
      }
      old(m);
    };
  }
  TMessage m{CM_BUTTONPRESSED, 3, 0x1234, 0};
  form.Broadcast(m);
  EXPECT_EQ(m.Result, 7);
  ASSERT_EQ(heard.size(), 2u);  // the first answer ends it; the panel's child is not asked
  EXPECT_EQ(heard[0].first, first);
  EXPECT_EQ(heard[0].second.WParam, 3u);
  EXPECT_EQ(heard[0].second.LParam, 0x1234);
  EXPECT_EQ(heard[1].first, second);

  heard.clear();
  // WM_SYSCOLORCHANGE reaches every box, the one nested in the panel too, in the order they were
  // created.
  form.Perform(plat::WM_SYSCOLORCHANGE);
  std::vector<TControl*> told;
  for (const auto& h : heard) told.push_back(h.first);
  EXPECT_EQ(told, (std::vector<TControl*>{first, second, nested}));
}

// ---- a form from its description on the headless screen ---------------------

TEST_F(ControlsTest, FormFromDescriptionPaintsChildrenInOrderAndClipped) {
  ASSERT_NE(Screen(), nullptr);
  TPanelsForm* form = ShowPanels();
  ASSERT_TRUE(form->HandleAllocated());
  EXPECT_EQ(form->ClientWidth(), 200);
  EXPECT_EQ(form->ClientHeight(), 120);
  EXPECT_EQ(dynamic_cast<TPanel*>(form->FindComponent("Inner"))->Parent(), form->FindComponent("Outer"));

  struct Probe {
    int x, y;
    TColor color;
    const char* what;
  };
  // Form coordinates: Inner spans x 30 to 90, y 30 to 70, and Box1 spans x 80 to 110, y 35 to 45,
  // so x 95 lies past Inner's edge and shows Outer's blue. Box2 spans x 80 to 120, y 60 to 80, so
  // (85,65) is covered by Inner's window and shows red.
  const Probe probes[] = {
      {5, 5, clWhite, "form"},
      {15, 15, clBlue, "outer panel"},
      {35, 35, clRed, "inner panel over outer"},
      {85, 40, clLime, "box inside inner"},
      {95, 40, clBlue, "box clipped at inner's edge"},
      {100, 75, clYellow, "windowless box in outer"},
      {85, 65, clRed, "inner window above outer's windowless box"},
      {150, 100, clWhite, "form right of outer"},
  };
  // Through the window's own paint cycle, and through PaintTo into a bitmap.
  plat::HDC screen_dc = plat::GetDC(nullptr);
  plat::HDC mem = plat::CreateCompatibleDC(screen_dc);
  plat::HBITMAP bmp = plat::CreateCompatibleBitmap(screen_dc, 200, 120);
  plat::HGDIOBJ old = plat::SelectObject(mem, bmp);
  // PaintTo draws the form and its children into the bitmap. GetPixel returns a COLORREF in
  // TColor's byte order, so only the screen check needs Rgb.
  form->PaintTo(mem, 0, 0);
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(Screen()->PresentedPixel(form->Handle(), p.x, p.y), Rgb(p.color));
    EXPECT_EQ(plat::GetPixel(mem, p.x, p.y), static_cast<plat::COLORREF>(p.color));
  }
  // The old bitmap is selected back before the bitmap and DCs are freed.
  plat::SelectObject(mem, old);
  plat::DeleteObject(bmp);
  plat::DeleteDC(mem);
  plat::ReleaseDC(nullptr, screen_dc);
}

TEST_F(ControlsTest, InjectedClickReachesTheControlUnderThePointer) {
  ASSERT_NE(Screen(), nullptr);
  TPanelsForm* form = ShowPanels();
  const std::pair<plat::POINT, const char*> cases[] = {
      {{35, 35}, "Inner"}, {{85, 40}, "Box1"},  {{95, 40}, "Outer"},
      {{100, 75}, "Box2"}, {{85, 65}, "Inner"}, {{5, 5}, "PanelsForm"},
  };
  for (const auto& [point, name] : cases) {
    SCOPED_TRACE(name);
    form->clicks.clear();
    // The form sits at screen 100,100 with no border, so its client origin is there and each point
    // is offset by 100.
    Screen()->InjectClick(plat::POINT{100 + point.x, 100 + point.y});
    Pump();
    EXPECT_EQ(form->clicks, std::vector<std::string>{name});
  }
}

TEST_F(ControlsTest, CaptureKeepsMouseEventsAtThePressedControl) {
  ASSERT_NE(Screen(), nullptr);
  TPanelsForm* form = ShowPanels();
  auto* box = dynamic_cast<TBox*>(form->FindComponent("Box2"));
  auto* inner = dynamic_cast<TPanel*>(form->FindComponent("Inner"));
  std::vector<std::string> log;
  box->OnMouseMove = [&](TObject*, TShiftState, int x, int y) {
    log.push_back("box move " + std::to_string(x) + "," + std::to_string(y));
  };
  box->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
    log.push_back("box up " + std::to_string(x) + "," + std::to_string(y));
  };
  inner->OnMouseMove = [&](TObject*, TShiftState, int, int) { log.push_back("inner move"); };
  inner->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { log.push_back("inner up"); };

  // Press on Box2 (form 100,75 = box 20,15), drag off it to form 40,40, release there.
  Screen()->InjectMouseMove(plat::POINT{200, 175});
  Screen()->InjectMouseButton(MouseButton::Left, true);
  Pump();
  // The pressed windowless box becomes the capture control.
  EXPECT_EQ(GetCaptureControl(), box);
  log.clear();
  Screen()->InjectMouseMove(plat::POINT{140, 140});
  Screen()->InjectMouseButton(MouseButton::Left, false);
  Pump();
  // The pointer is over Inner at form 40,40, yet while the box holds capture Inner hears neither
  // the move nor the release.
  EXPECT_EQ(log, (std::vector<std::string>{"box move -40,-20", "box up -40,-20"}));
  EXPECT_EQ(GetCaptureControl(), nullptr);
  // Released away from the box: no click.
  EXPECT_TRUE(form->clicks.empty());
}

TEST_F(ControlsTest, WindowlessCaptureControlHearsWhenItsWindowLosesCapture) {
  ASSERT_NE(Screen(), nullptr);
  TPanelsForm* form = ShowPanels();
  auto* box = dynamic_cast<TBox*>(form->FindComponent("Box2"));
  auto* inner = dynamic_cast<TPanel*>(form->FindComponent("Inner"));
  std::vector<plat::LPARAM> notices;
  TWndMethod old = box->WindowProc;
  box->WindowProc = [&](TMessage& m) {
    if (m.Msg == plat::WM_CAPTURECHANGED) notices.push_back(m.LParam);
    old(m);
  };
  auto press_box = [&] {
    Screen()->InjectMouseMove(plat::POINT{200, 175});
    Screen()->InjectMouseButton(MouseButton::Left, true);
    Pump();
    ASSERT_EQ(GetCaptureControl(), box);
  };
  auto release = [&] {
    Screen()->InjectMouseButton(MouseButton::Left, false);
    Pump();
  };

  // Another window takes capture: one notice naming it, and the press gives no click.
  press_box();
  // When Inner's window takes capture, the box gets one WM_CAPTURECHANGED with Inner's handle in
  // LParam and stops being the capture control.
  plat::SetCapture(inner->Handle());
  EXPECT_EQ(notices, std::vector<plat::LPARAM>{reinterpret_cast<plat::LPARAM>(inner->Handle())});
  EXPECT_EQ(GetCaptureControl(), nullptr);
  EXPECT_FALSE(box->MouseCapture());
  plat::ReleaseCapture();
  release();
  EXPECT_TRUE(form->clicks.empty());
  EXPECT_EQ(notices.size(), 1u);

  // Capture released behind the control's back (a modal box, a disabled window).
  notices.clear();
  press_box();
  // When capture is released outright, the notice carries 0 in LParam.
  plat::ReleaseCapture();
  EXPECT_EQ(notices, std::vector<plat::LPARAM>{0});
  EXPECT_EQ(GetCaptureControl(), nullptr);
  release();

  // Giving capture up itself on the button release is no loss; the next click works.
  notices.clear();
  form->clicks.clear();
  press_box();
  // Releasing capture on button-up sends no notice, and the click reaches Box2.
  release();
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(form->clicks, std::vector<std::string>{"Box2"});
  box->WindowProc = old;
}

TEST_F(ControlsTest, FocusMovesBetweenWindowedControlsWithExitAndEnter) {
  ASSERT_NE(Screen(), nullptr);
  TPanelsForm* form = ShowPanels();
  auto* outer = dynamic_cast<TPanel*>(form->FindComponent("Outer"));
  auto* inner = dynamic_cast<TPanel*>(form->FindComponent("Inner"));
  // A third windowed control, placed outside Outer, to move the focus to and away from.
  auto* side = new TPanel(form);
  side->SetName("Side");
  side->SetBounds(140, 10, 50, 50);
  side->SetParent(form);
  std::vector<std::string> log;
  for (TWinControl* c : std::initializer_list<TWinControl*>{outer, inner, side}) {
    c->OnEnter = [&log](TObject* s) { log.push_back("enter " + static_cast<TComponent*>(s)->Name()); };
    c->OnExit = [&log](TObject* s) { log.push_back("exit " + static_cast<TComponent*>(s)->Name()); };
  }
  outer->SetFocus();
  Pump();
  EXPECT_TRUE(outer->Focused());
  side->SetFocus();
  Pump();
  EXPECT_TRUE(side->Focused());
  EXPECT_FALSE(outer->Focused());
  inner->SetFocus();
  Pump();
  // Focusing Inner from Side enters Outer before Inner, because Inner lies inside Outer. Moving
  // between siblings exits one and enters the other.
  EXPECT_EQ(log, (std::vector<std::string>{"enter Outer", "exit Outer", "enter Side", "exit Side",
                                           "enter Outer", "enter Inner"}));
  EXPECT_EQ(form->ActiveControl(), inner);
  EXPECT_EQ(plat::GetFocus(), inner->Handle());

  // A control that cannot take the focus refuses it.
  side->SetEnabled(false);
  // A disabled control throws EInvalidOperation instead of taking the focus.
  EXPECT_THROW(side->SetFocus(), EInvalidOperation);
}

// While one thread draws with a DC the canvas fetched for itself, a paint on
// another thread waits for the canvas instead of releasing that DC under it.
TEST_F(ControlsTest, PaintOnWaitsForTheCanvasBeforeLettingGoOfItsOwnDc) {
  TPanelsForm* form = ShowPanels();
  auto* canvas = static_cast<TControlCanvas*>(static_cast<TBox*>(form->FindComponent("Box2"))->Canvas());
  // While this thread holds the lock, the canvas uses a DC it fetched for itself.
  canvas->Lock();
  const plat::HDC own = canvas->Handle();
  ASSERT_NE(own, nullptr);
  std::atomic<bool> painted{false};
  std::thread other([&] {
    const plat::HDC dc = plat::GetDC(form->Handle());
    // PaintOn on the other thread has to wait for the canvas lock before it can draw.
    canvas->PaintOn(dc, [&] { painted = true; });
    plat::ReleaseDC(form->Handle(), dc);
  });
  // PumpUntil keeps this thread handling messages until the other thread is counted as waiting on
  // the lock.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return canvas->LockWaiters() == 1; }, {}))
      << "the other thread did not wait for the canvas";
  EXPECT_FALSE(painted);
  // Still the canvas's own DC, not released and fetched anew.
  EXPECT_EQ(canvas->HandleAllocated() ? canvas->Handle() : nullptr, own);
  // Unlocking lets the waiting paint run. After join it has painted, and the lock count is back to
  // 0.
  canvas->Unlock();
  other.join();
  EXPECT_TRUE(painted);
  EXPECT_EQ(canvas->LockCount(), 0);
}

}  // namespace
