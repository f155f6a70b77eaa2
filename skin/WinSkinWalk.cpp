/*
 * Walks a form's components, child controls and raw child windows, and attaches a skin companion
 * (a TSkinControl) to each one it recognises. SkinClassRows maps each companion class name to a
 * factory and an attach mode. Attach and AttachWindow look a row up, build the companion, and
 * attach it to a VCL control or to a bare window handle. SkinControl decides which row applies,
 * checking in this order: the disable tag, whether the control is already skinned, the
 * OnSkinControl hook, the Skin3rd list, and then a fixed chain of class and type tests.
 * SkinWindowByClass does the same for windows that have no VCL control, using the lowercase window
 * class name and the style bits.
 */
#include "skin/WinSkinWalk.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "platform/user/Button.h"
#include "platform/user/ComboBox.h"
#include "platform/user/Geometry.h"
#include "platform/user/Messages.h"
#include "platform/user/TabControl.h"
#include "platform/user/Window.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImageCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SysUtils.h"
#include "skin/SkinData.h"
#include "skin/WinSkinBoxes.h"
#include "skin/WinSkinButtons.h"
#include "skin/WinSkinData.h"
#include "skin/WinSkinDlg.h"
#include "skin/WinSkinEdits.h"
#include "skin/WinSkinForm.h"
#include "skin/WinSkinHeader.h"
#include "skin/WinSkinMenuItems.h"
#include "skin/WinSkinPlayer.h"
#include "skin/WinSkinRanges.h"
#include "skin/WinSkinScroll.h"
#include "skin/WinSkinTabs.h"
#include "skin/WinSkinUpDown.h"
#include "skin/WinSubClass.h"
#include "skin/WinSubClassPaint.h"

namespace skin {

namespace {

// Factory used by most rows; the subject is handed straight to the companion's constructor.
template <class T>
TSkinControl* Make(vcl::TComponent* subject) {
  return new T(subject);
}
// Ignores the subject and builds the companion empty; in this file only AttachWindow uses this
// row, and AttachWindow passes a null subject anyway.
TSkinControl* MakeBoxH(vcl::TComponent*) { return new TSkinBoxH(); }
// Only the kind "advpagecontrol" makes these: its pictures are applied.
TSkinControl* MakeAdvPage(vcl::TComponent* subject) {
  auto* page = new TSkinAdvPage(subject);
  // Set inside the factory, so it is already in place when Attach later calls AttachControl.
  page->PageKind = 4;
  return page;
}

// A null object also yields false, because dynamic_cast of a null pointer is null.
template <class T>
bool Is(const vcl::TObject* object) {
  return dynamic_cast<const T*>(object) != nullptr;
}

// The class name is read into a zero-filled 256-byte buffer, so longer names are cut off and the
// text always ends with a terminator. It is lowercased so SkinWindowByClass can compare it with
// lowercase literals such as "button".
std::string WindowClassOf(plat::HWND window) {
  char name[256] = {};
  plat::GetClassNameA(window, name, static_cast<int>(sizeof name));
  return vcl::LowerCase(name);
}

// Case-sensitive substring test; callers lowercase or uppercase the text first and pass a part in
// the same case.
bool HasPart(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Sets the glyph kind of an object-image companion before it attaches.
std::function<void(TSkinControl*)> GlyphKind(int kind) {
  return [kind](TSkinControl* c) {
    if (auto* image = dynamic_cast<TSkinObjImage*>(c)) image->GlyphKind = kind;
  };
}

}  // namespace

// One row per companion class; the families add theirs.
const std::vector<TSkinClassRow>& SkinClassRows() {
  // Built once, on first use, as a function-local static. The Graphic mode is used only by the
  // speed button row, and Attach treats Scrollbars exactly like Control.
  static const std::vector<TSkinClassRow> rows = {
      {"TSkinButton", &Make<TSkinButton>, TSkinAttach::Control},
      {"TSkinSpeedButton", &Make<TSkinSpeedButton>, TSkinAttach::Graphic},
      {"TSkinBitButton", &Make<TSkinBitButton>, TSkinAttach::Control},
      {"TSkinMenuButton", &Make<TSkinMenuButton>, TSkinAttach::Control},
      {"TSkinMP", &Make<TSkinMP>, TSkinAttach::Control},
      {"TSkinObjImage", &Make<TSkinObjImage>, TSkinAttach::Control},
      {"TSkinCheckBox", &Make<TSkinCheckBox>, TSkinAttach::Control},
      {"TSkinRadioButton", &Make<TSkinRadioButton>, TSkinAttach::Control},
      {"TSkinGroupBox", &Make<TSkinGroupBox>, TSkinAttach::Control},
      {"TSkinBox", &Make<TSkinBox>, TSkinAttach::Control},
      {"TSkinBoxH", &MakeBoxH, TSkinAttach::Control},
      {"TSkinSizer", &Make<TSkinSizer>, TSkinAttach::Control},
      {"TSkinTabSheet", &Make<TSkinTabSheet>, TSkinAttach::Control},
      {"TSkinStatusBar", &Make<TSkinStatusBar>, TSkinAttach::Control},
      {"TSkinEdit", &Make<TSkinEdit>, TSkinAttach::Control},
      {"TSkinComBox", &Make<TSkinComBox>, TSkinAttach::Control},
      {"TSkinProgress", &Make<TSkinProgress>, TSkinAttach::Control},
      {"TSkinTrackBar", &Make<TSkinTrackBar>, TSkinAttach::Control},
      {"TSkinDateTime", &Make<TSkinDateTime>, TSkinAttach::Control},
      {"TSkinScrollbar", &Make<TSkinScrollbar>, TSkinAttach::Scrollbars},
      {"TSkinTab", &Make<TSkinTab>, TSkinAttach::Control},
      {"TSkinTab31", &Make<TSkinTab31>, TSkinAttach::Control},
      {"TSkinAdvPage", &MakeAdvPage, TSkinAttach::Control},
      {"TSkinUpDown", &Make<TSkinUpDown>, TSkinAttach::Control},
      {"TSkinListView", &Make<TSkinListView>, TSkinAttach::Scrollbars},
      {"TSkinScrollbarH", &Make<TSkinScrollbarH>, TSkinAttach::Control},
      {"TSkinScControl", &Make<TSkinScControl>, TSkinAttach::Control},
      {"TSkinHeader", &Make<TSkinHeader>, TSkinAttach::Control},
  };
  return rows;
}

// Linear scan with an exact, case-sensitive name match; the first row with a given name wins. An
// unknown name returns null, which makes Attach and AttachWindow do nothing.
const TSkinClassRow* FindSkinClassRow(const std::string& name) {
  for (const TSkinClassRow& row : SkinClassRows())
    if (name == row.name) return &row;
  return nullptr;
}

// skin_form must be non-null, because its skin data is read here and cached for the whole walk.
TSkinWalk::TSkinWalk(TWinSkinForm* skin_form) : skin_form_(skin_form), data_(skin_form->SkinData()) {}

// The member is an xc flag passed as an int and cast to the enum; it reports whether that kind of
// control is enabled in the skin's control set.
bool TSkinWalk::Has(int member) const {
  return data_->SkinControls().Contains(static_cast<TSkinControlType>(member));
}

// Tab companions need the skin's tab pictures, so every tab branch also requires this.
bool TSkinWalk::HasTabs() const { return data_->Skin().Tabs != nullptr; }

// Returns null for an unknown name, a null control, a control that is already skinned, or a
// companion that fails to attach. A negative mode keeps the companion's own Mode; for example,
// Attach("TSkinTab", c, false, 2) sets Mode to 2. prepare runs before attaching, so settings such
// as GlyphKind or GlyphProperty are in place when the companion hooks the control.
TSkinControl* TSkinWalk::Attach(const std::string& name, vcl::TControl* control, bool colour, int mode,
                                const std::function<void(TSkinControl*)>& prepare) {
  const TSkinClassRow* row = FindSkinClassRow(name);
  // A group's children may have been reached on their own already: one
  // companion each.
  if (!row || !control || IsControlSkinned(control)) return nullptr;
  TSkinControl* companion = row->make(control);
  if (mode >= 0) companion->Mode = mode;
  if (prepare) prepare(companion);
  switch (row->attach) {
    case TSkinAttach::Graphic:
      // Only a TSkinSpeedButton can take this path; any other companion stays unattached and is
      // freed below.
      if (auto* speed = dynamic_cast<TSkinSpeedButton*>(companion))
        speed->AttachGraphic(skin_form_, data_, skin_form_->WorkCanvas());
      break;
    case TSkinAttach::Control:
    case TSkinAttach::Scrollbars:
      // The colour flag is forwarded only here; the speed-button path does not take it.
      companion->AttachControl(skin_form_, data_, colour, skin_form_->WorkCanvas());
      break;
  }
  if (!companion->Attached()) {
    // Never listed: still its maker's.
    TSkinControl::Free(companion);
    return nullptr;
  }
  return companion;
}

// Unlike Attach, there is no already-skinned check and no Attached test: the companion is returned
// whatever AttachWindow did. Callers check for an existing companion with FindSkinOfWindow before
// calling.
TSkinControl* TSkinWalk::AttachWindow(const std::string& name, plat::HWND window) {
  const TSkinClassRow* row = FindSkinClassRow(name);
  if (!row || !window) return nullptr;
  TSkinControl* companion = row->make(nullptr);
  companion->AttachWindow(window, data_, skin_form_, skin_form_->WorkCanvas());
  return companion;
}

// Two checks. First, the control answering SKM_ISSKINNED with 1. Second, a scan of the form's list
// for a companion that holds it as Control or GraphicControl, which also covers controls without a
// window.
bool TSkinWalk::IsControlSkinned(vcl::TControl* control) const {
  if (!control) return false;
  if (control->Perform(SKM_ISSKINNED) == 1) return true;
  TSkinControlList& list = skin_form_->SkinnedControls();
  for (int i = 0; i < list.Count(); ++i) {
    TSkinControl* c = list.Items(i);
    if (c->Control() == control || c->GraphicControl() == control) return true;
  }
  return false;
}

// A null handle returns null without searching the list.
TSkinControl* TSkinWalk::FindSkinOfWindow(plat::HWND window) const {
  return window ? skin_form_->SkinnedControls().Find(window) : nullptr;
}

// List boxes and memos always count. Other windowed controls count only if their handle exists and
// its style has WS_HSCROLL or WS_VSCROLL. Controls without a window count only through the first
// test.
bool TSkinWalk::HasScrollBars(vcl::TControl* control) {
  if (Is<vcl::TCustomListBox>(control) || Is<vcl::TMemo>(control)) return true;
  auto* win = dynamic_cast<vcl::TWinControl*>(control);
  if (!win || !win->HandleAllocated()) return false;
  const auto style = static_cast<plat::DWORD>(plat::GetWindowLongA(win->Handle(), plat::GWL_STYLE));
  return (style & (plat::WS_HSCROLL | plat::WS_VSCROLL)) != 0;
}

void TSkinWalk::SkinFormControls(vcl::TCustomForm* form) {
  skin_form_->SkinnedControls().Sweep();
  // Components owned by the form come first. The tab-order pass below then reaches windowed
  // controls that the component walk did not skin.
  WalkComponents(form);
  std::vector<vcl::TWinControl*> list;
  form->GetTabOrderList(list);
  for (vcl::TWinControl* c : list) {
    // Controls without a handle are skipped here, because the SendMessageA and handle lookup below
    // both need one.
    if (!c->HandleAllocated() || c->Tag() == data_->DisableTag()) continue;
    if (plat::SendMessageA(c->Handle(), SKM_ISSKINNED, 0, 0) == 1) continue;
    if (FindSkinOfWindow(c->Handle())) continue;
    // The form is passed as the context for the hook.
    SkinControl(c, form);
  }
}

void TSkinWalk::WalkComponents(vcl::TComponent* owner) {
  // A companion may make components of its own; walk what was there.
  std::vector<vcl::TComponent*> components;
  for (int i = 0; i < owner->ComponentCount(); ++i) components.push_back(owner->Components(i));
  for (vcl::TComponent* c : components)
    if (auto* control = dynamic_cast<vcl::TControl*>(c))
      SkinControl(control, dynamic_cast<vcl::TControl*>(owner));
  // Popup menus are switched to owner-draw only after the controls, and only when the skin enables
  // xcPopupMenu.
  if (data_->SkinControls().Contains(xcPopupMenu)) SetPopupMenusOwnerDraw(data_, owner, true);
}

// The children are copied first so that companions created during the loop do not change the list
// being walked; each child gets the parent as its context.
void TSkinWalk::WalkChildControls(vcl::TWinControl* parent) {
  if (!parent) return;
  std::vector<vcl::TControl*> children;
  for (int i = 0; i < parent->ControlCount(); ++i) children.push_back(parent->Controls(i));
  for (vcl::TControl* c : children) SkinControl(c, parent);
}

void TSkinWalk::SkinControl(vcl::TControl* control, vcl::TControl* context) {
  if (!control) return;
  auto* win = dynamic_cast<vcl::TWinControl*>(control);
  const int disable = data_->DisableTag();
  // A control carrying the disable tag is never skinned. For a radio or check group (for example
  // "tradiogroup"), the tag is copied to every child, so the children's own visits skip them too.
  if (control->Tag() == disable) {
    const std::string lower = vcl::LowerCase(control->ClassName());
    if (win && win->ControlCount() > 0 && (HasPart(lower, "radiogroup") || HasPart(lower, "checkgroup")))
      for (int i = 0; i < win->ControlCount(); ++i) win->Controls(i)->SetTag(disable);
    return;
  }
  // Controls without a parent are skipped, so a form reaches the form branch below only when it is
  // embedded in another control.
  if (!control->Parent() || IsControlSkinned(control)) return;
  // The uppercase name is compared with the uppercase literals below and is also handed to the
  // hook and to SkinBySkin3rd.
  const std::string n = vcl::UpperCase(control->ClassName());
  // The handle is forced before the hook and the attach, so window-based companions have a handle
  // to hook.
  if (win && !win->HandleAllocated()) {
    try {
      win->HandleNeeded();
    } catch (const std::exception&) {
      // The walk goes on with the next control.
    }
  }
  // The hook may build its own companion in made. When it does, that companion ends the handling:
  // it is attached only if it is not yet listed, panels get their children walked, and the chain
  // below is skipped. Any other result falls through.
  if (data_->OnSkinControl) {
    vcl::TComponent* made = nullptr;
    data_->OnSkinControl(skin_form_, data_, context, control, n, made);
    if (auto* companion = dynamic_cast<TSkinControl*>(made)) {
      TSkinControlList& list = skin_form_->SkinnedControls();
      bool listed = false;
      // Membership is tested by pointer identity over the whole list.
      for (int i = 0; i < list.Count(); ++i) listed = listed || list.Items(i) == companion;
      if (!listed)
        companion->AttachControl(skin_form_, data_, companion->UseSkinColour, skin_form_->WorkCanvas());
      if (Is<vcl::TCustomPanel>(control)) WalkChildControls(win);
      return;
    }
  }
  // True means the class appears in the Skin3rd list, even when nothing was attached, so the
  // built-in chain does not run.
  if (SkinBySkin3rd(n, control)) return;
  if (n == "TDBCOMBOBOXEH" || n == "TFRDESIGNERPAGE" || n == "TFRPBOX") return;

  // A rule holds only when its test passes and its xc flag is enabled; a negative member skips the
  // flag check. The chain stops at the first rule that holds. A test that passes but whose flag is
  // off falls on to later rules; for example, a tab control with xcTab off can still reach the
  // scroll-bar rule.
  auto rule = [&](bool test, int member) { return test && (member < 0 || Has(member)); };
  if (rule(Is<vcl::TCustomTabControl>(control) && HasTabs(), xcTab)) {
    Attach("TSkinTab", control, false, 2);
  } else if (rule(n == "TTABSET" && HasTabs(), xcTab)) {
    Attach("TSkinTab31", control, false);
  } else if (rule(Is<vcl::TTabSheet>(control) && HasTabs(), xcTab)) {
    Attach("TSkinTabSheet", control, false);
  } else if (rule(n == "TTABBEDNOTEBOOK" && HasTabs(), xcTab)) {
    Attach("TSkinTab", control, false);
  } else if (n == "TMVCPANEL") {
    WalkChildControls(win);
  } else if (rule(Is<vcl::TCustomCheckBox>(control), xcCheckBox)) {
    Attach("TSkinCheckBox", control, false);
  } else if (rule(n == "TUPDOWN" || n == "TSPINBUTTON", xcSpin)) {
    Attach("TSkinUpDown", control, false);
  } else if (rule(n == "TMEDIAPLAYER", xcButton)) {
    Attach("TSkinMP", control, false);
  } else if (rule(Is<vcl::TCustomRadioGroup>(control), xcRadioButton)) {
    // The radio buttons are attached before the group box that holds them.
    for (int i = 0; i < win->ControlCount(); ++i) Attach("TSkinRadioButton", win->Controls(i), false);
    Attach("TSkinGroupBox", control, true);
  } else if (rule(n == "TDBNAVIGATOR", xcPanel)) {
    Attach("TSkinBox", control, true);
    // The navigator's own buttons are walked with a null context.
    for (int i = 0; win && i < win->ControlCount(); ++i) SkinControl(win->Controls(i), nullptr);
  } else if (rule(n == "TRZDBCHECKBOX" || n == "TRZCHECKBOX", xcCheckBox)) {
    Attach("TSkinObjImage", control, true, -1, GlyphKind(1));
  } else if (rule(n == "TRZRADIOBUTTON" || n == "TRZDBRADIOBUTTON", xcRadioButton)) {
    Attach("TSkinObjImage", control, true, -1, GlyphKind(2));
  } else if (rule(n == "TCXDBCHECKBOX" || n == "TCXCHECKBOX", xcCheckBox)) {
    Attach("TSkinObjImage", control, true, -1, GlyphKind(3));
  } else if (rule(Is<vcl::TCustomGroupBox>(control), xcPanel)) {
    // Children are walked before the group box gets its companion; the panel branch below keeps
    // the same order.
    WalkChildControls(win);
    Attach("TSkinGroupBox", control, true);
  } else if (rule(Is<vcl::TRadioButton>(control), xcRadioButton)) {
    Attach("TSkinRadioButton", control, false);
  } else if (rule(Is<vcl::TStatusBar>(control), xcStatusBar)) {
    Attach("TSkinStatusBar", control, false);
  } else if (rule(Is<vcl::TProgressBar>(control), xcProgress)) {
    Attach("TSkinProgress", control, false);
  } else if (rule(n == "TTNTCOMBOBOX" || Is<vcl::TCustomComboBox>(control), xcCombo)) {
    Attach("TSkinComBox", control, false);
  } else if (rule(n == "TRICHEDIT" || n == "TWWDBRICHEDIT" || n == "TDXDBMEMO", xcScrollbar)) {
    Attach("TSkinScrollbar", control, false);
  } else if (rule(Is<vcl::TSpeedButton>(control), xcSpeedButton)) {
    Attach("TSkinSpeedButton", control, false);
  } else if (rule(Is<vcl::TCustomPanel>(control), xcPanel)) {
    WalkChildControls(win);
    Attach("TSkinBox", control, true);
  } else if (rule(n == "TDXTREELIST" || n == "TDXDBTREELIST" || n == "TDXDBGRID" ||
                      Is<vcl::TCustomMemo>(control) || HasScrollBars(control),
                  xcScrollbar)) {
    Attach("TSkinScrollbar", control, false);
  } else if (rule(Is<vcl::TButton>(control), xcButton)) {
    Attach("TSkinButton", control, false);
  } else if (rule(Is<vcl::TCustomEdit>(control), xcEdit)) {
    Attach("TSkinEdit", control, false);
  } else if (n != "TDCEDIT" && n != "TDCDBEDIT") {
    if (auto* form = dynamic_cast<vcl::TCustomForm*>(control)) {
      Attach("TSkinBox", control, true);
      WalkComponents(form);
    }
  } else {
    // The NumButtons property picks the companion: 1 gives a combo box, and 0 gives an edit
    // attached by handle. Any other count attaches nothing.
    const int buttons = GetIntProp(control, "NumButtons");
    if (buttons == 1 && Has(xcCombo)) {
      Attach("TSkinComBox", control, false);
    } else if (buttons == 0 && Has(xcEdit) && win) {
      AttachWindow("TSkinEdit", win->Handle());
    }
  }
}

// Lines have the form "classname=kind" and are matched case-insensitively on that prefix, with the
// first matching line winning. For example, "TMyCombo=ComboBox" gives the key "tmycombo=" and the
// kind "combobox". "nil" leaves the control unskinned. Any matched line returns true, even when
// its kind is unknown or its flag is off, so the built-in chain is bypassed.
bool TSkinWalk::SkinBySkin3rd(const std::string& upper_name, vcl::TControl* control) {
  vcl::TStringList* lines = data_->Skin3rd();
  if (!lines) return false;
  const std::string key = vcl::LowerCase(upper_name) + "=";
  std::string kind;
  bool found = false;
  for (int i = 0; i < lines->Count() && !found; ++i) {
    const std::string line = vcl::LowerCase(lines->Strings(i));
    if (line.rfind(key, 0) != 0) continue;
    found = true;
    // The line starts with the key, so the first '=' is the key's own, and the kind is at most the
    // next 50 characters.
    kind = line.substr(line.find('=') + 1, 50);
  }
  if (!found) return false;
  if (kind == "nil") return true;
  auto* win = dynamic_cast<vcl::TWinControl*>(control);
  auto each_child = [&](auto&& act) {
    for (int i = 0; win && i < win->ControlCount(); ++i) act(win->Controls(i));
  };
  if (kind == "combobox") {
    if (Has(xcCombo)) Attach("TSkinComBox", control, false);
  } else if (kind == "edit") {
    if (Has(xcEdit) && win && win->HandleAllocated()) {
      plat::RECT window{}, client{};
      plat::GetWindowRect(win->Handle(), &window);
      plat::GetClientRect(win->Handle(), &client);
      // Attaches only when the window is larger than its client area in some dimension, that is,
      // when the control has a border. For example, a 100x24 window with a 96x20 client is
      // skinned, while a 100x24 window with a 100x24 client is not.
      if (window.right - window.left > client.right || window.bottom - window.top > client.bottom)
        Attach("TSkinEdit", control, false);
    }
  } else if (kind == "radiobutton") {
    if (Has(xcRadioButton)) Attach("TSkinRadioButton", control, false);
  } else if (kind == "panel") {
    if (Has(xcPanel)) {
      // Transparent is set by property name before the companion attaches; the trackbar branch
      // does the same.
      SetPropByName(control, "Transparent", "True");
      Attach("TSkinBox", control, true);
    }
  } else if (kind == "trackbar") {
    if (Has(xcButton)) {
      SetPropByName(control, "Transparent", "True");
      Attach("TSkinTrackBar", control, false);
    }
  } else if (kind == "button") {
    if (Has(xcButton)) Attach("TSkinButton", control, false);
  } else if (kind == "datetimepicker") {
    if (Has(xcCombo)) Attach("TSkinDateTime", control, false);
  } else if (kind == "mediaplayer") {
    if (Has(xcButton)) Attach("TSkinMP", control, false);
  } else if (kind == "bitbtn") {
    if (Has(xcButton)) {
      // Only the tcxbutton class whose Kind is cxbkDropDownButton gets a menu button; every other
      // bitbtn class gets a bit button.
      const bool menu = key == "tcxbutton=" && GetPropText(control, "Kind") == "cxbkDropDownButton";
      Attach(menu ? "TSkinMenuButton" : "TSkinBitButton", control, false);
    }
  } else if (kind == "pngbitbtn") {
    if (Has(xcButton))
      Attach("TSkinBitButton", control, false, -1, [](TSkinControl* c) {
        // Set in the prepare step so the button reads its glyph from the PngImage property when it
        // attaches.
        if (auto* bit = dynamic_cast<TSkinBitButton*>(c)) bit->GlyphProperty = "PngImage";
      });
  } else if (kind == "menubtn") {
    if (Has(xcButton)) Attach("TSkinMenuButton", control, false);
  } else if (kind == "speedbutton") {
    if (Has(xcSpeedButton)) Attach("TSkinSpeedButton", control, false);
  } else if (kind == "tab") {
    if (Has(xcTab) && HasTabs()) Attach("TSkinTab", control, false);
  } else if (kind == "progress") {
    if (Has(xcProgress)) Attach("TSkinProgress", control, false);
  } else if (kind == "scrollbar") {
    if (Has(xcScrollbar)) {
      Attach("TSkinScrollbar", control, false);
      WalkChildControls(win);
    }
  } else if (kind == "singlescrollbar") {
    // Same companion as "scrollbar", but with Mode 1 and no walk of the children.
    if (Has(xcScrollbar)) Attach("TSkinScrollbar", control, false, 1);
  } else if (kind == "embedscrollbar") {
    if (Has(xcScrollbar))
      each_child([&](vcl::TControl* c) {
        if (HasScrollBars(c)) Attach("TSkinScrollbar", c, false);
      });
  } else if (kind == "container") {
    // The container itself gets no companion; its children go through SkinControl with it as their
    // context.
    WalkChildControls(win);
  } else if (kind == "groupbox") {
    if (Has(xcGroupBox)) Attach("TSkinGroupBox", control, true);
  } else if (kind == "advpagecontrol") {
    if (Has(xcTab)) Attach("TSkinAdvPage", control, true);
  } else if (kind == "radiogroup") {
    if (Has(xcGroupBox)) {
      if (Has(xcRadioButton)) {
        // upper_name is uppercase, so the uppercase part "TRZ" matches case for case.
        const bool other = HasPart(upper_name, "TRZ");
        each_child([&](vcl::TControl* c) {
          if (other)
            Attach("TSkinObjImage", c, true, -1, GlyphKind(2));
          else
            Attach("TSkinRadioButton", c, false);
        });
      }
      Attach("TSkinGroupBox", control, true);
    }
  } else if (kind == "checkgroup" && Has(xcPanel)) {
    if (Has(xcRadioButton)) {
      const bool other = HasPart(upper_name, "TRZ");
      each_child([&](vcl::TControl* c) {
        if (other)
          Attach("TSkinObjImage", c, true, -1, GlyphKind(1));
        else
          Attach("TSkinCheckBox", c, false);
      });
    }
    if (Has(xcGroupBox)) Attach("TSkinGroupBox", control, true);
  } else if (kind == "checkbox") {
    if (Has(xcCheckBox)) Attach("TSkinCheckBox", control, false);
  }
  return true;
}

void TSkinWalk::WalkChildWindows(plat::HWND window) {
  // Direct children, first to last; a companion made on the way may add
  // windows of its own, which are not walked.
  std::vector<plat::HWND> children;
  // Only windows with the WS_CHILD style are collected; IsWindow is checked again because a
  // companion made for an earlier sibling may have destroyed a later one.
  for (plat::HWND c = plat::GetWindow(window, plat::GW_CHILD); c; c = plat::GetWindow(c, plat::GW_HWNDNEXT))
    if (static_cast<plat::DWORD>(plat::GetWindowLongA(c, plat::GWL_STYLE)) & plat::WS_CHILD)
      children.push_back(c);
  for (plat::HWND c : children)
    if (plat::IsWindow(c)) SkinWindowByClass(c);
}

void TSkinWalk::SkinWindowByClass(plat::HWND window) {
  // A window that already has a listed companion is left alone.
  if (!window || FindSkinOfWindow(window)) return;
  const std::string c = WindowClassOf(window);
  const auto s = static_cast<plat::DWORD>(plat::GetWindowLongA(window, plat::GWL_STYLE));
  // Panels get no companion; their VCL control, when one is found for the window, takes the skin's
  // button face colour.
  auto take_face = [&] {
    if (vcl::TControl* control = FindControlOfWindow(window)) control->SetColor(data_->Skin().ButtonFace);
  };
  if (c == "button") {
    // The low four bits hold the button type. Owner-drawn buttons, group boxes and bitmap buttons
    // are skipped, and any type not listed below attaches nothing.
    const plat::DWORD kind = s & 0xF;
    if (kind == plat::BS_OWNERDRAW || kind == plat::BS_GROUPBOX || (s & plat::BS_BITMAP)) return;
    if (kind == plat::BS_CHECKBOX || kind == plat::BS_AUTOCHECKBOX || kind == plat::BS_3STATE ||
        kind == plat::BS_AUTO3STATE)
      AttachWindow("TSkinCheckBox", window);
    else if (kind == plat::BS_PUSHBUTTON || kind == plat::BS_DEFPUSHBUTTON || kind == plat::BS_USERBUTTON)
      AttachWindow("TSkinButton", window);
    else if (kind == plat::BS_RADIOBUTTON || kind == plat::BS_AUTORADIOBUTTON)
      AttachWindow("TSkinRadioButton", window);
  } else if (c == "combobox") {
    // The low two bits hold the combo style; simple combos are skipped.
    if ((s & 0x3) != plat::CBS_SIMPLE) AttachWindow("TSkinComBox", window);
  } else if (c == "comboboxex32") {
    // The companion goes on the extended combo's first child window rather than on the outer
    // window.
    if (plat::HWND inner = plat::GetWindow(window, plat::GW_CHILD)) AttachWindow("TSkinComBox", inner);
  } else if (c == "scrollbar") {
    // Only scroll bars without a tab stop get a sizer companion.
    if (!(s & plat::WS_TABSTOP)) AttachWindow("TSkinSizer", window);
  } else if (c == "#32770") {
    if (!(s & plat::WS_TABSTOP)) {
      // A dialog's child windows are skinned before the dialog itself gets its box companion.
      WalkChildWindows(window);
      AttachWindow("TSkinBoxH", window);
    }
  } else if (c == "tpanel" || c == "ttntpanel.unicodeclass" || c == "ttntsilentpaintpanel.unicodeclass") {
    WalkChildWindows(window);
    take_face();
  } else if (c == "tcheckbox") {
    AttachWindow("TSkinCheckBox", window);
  } else if (c == "tcombobox") {
    AttachWindow("TSkinComBox", window);
  } else if (c == "tbutton") {
    AttachWindow("TSkinButton", window);
  } else if (c == "tprogressbar") {
    AttachWindow("TSkinProgress", window);
  } else if (c == "tsilentpaintpanel") {
    take_face();
  } else if (c == "systabcontrol32") {
    // Owner-drawn tab controls are left unskinned.
    if (!(s & plat::TCS_OWNERDRAWFIXED)) AttachWindow("TSkinTab", window);
  } else if (c == "edit") {
    AttachWindow("TSkinEdit", window);
  }
}

}  // namespace skin
