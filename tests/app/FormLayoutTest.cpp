// The layout of every window of the program as the user meets it: each
// window loaded from its description as the program loads it, shown, and its
// controls measured where the window system put them, after alignment and
// automatic sizing. A visible control lies inside its parent's client area
// (inside the frame and below the caption of a group box) and overlaps no
// visible sibling, and a check box's or radio button's caption fits its
// button, except the few listed below with their reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MainWindowFixture.h"
#include "app/PrintPage.h"
#include "controls/MMLabel.h"
#include "platform/gdi/FontEngine.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Text.h"
#include "platform/kernel/Resources.h"
#include "platform/user/Geometry.h"
#include "platform/user/Printing.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Filer.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"

namespace {

using vcl::TControl;
using vcl::TRect;
using vcl::TWinControl;

// A control, or a pair of siblings, that the check leaves alone, and why. A
// name is the control's own; "*" stands for any sibling.
struct Exception {
  const char* form;
  const char* first;
  const char* second;  // nullptr: `first` may leave its parent
  const char* reason;
};

const std::vector<Exception> kExceptions = {
    // Intended by the descriptions.
    {"FrmMain", "os_l", nullptr,
     "the top scopes only feed the correlation meter: above the panel with one row inside, in the "
     "panel's colour, since a display wholly out of sight draws (and so measures) nothing"},
    {"FrmMain", "os_r", nullptr, "as os_l"},
    {"FrmMain", "os_r", "os_l", "the two feeds lie at the same place, out of sight"},
    {"FrmInfo", "Bevel1", "*", "the bevel frames the window's contents"},
    {"fReport", "Image2", "*", "the picture is the window's background"},
    {"*", "<TCustomPanel>", "Memo1", "the skin's scroll bar lies over the memo's own"},
    {"fSpecBack", "SpeckBack", nullptr,
     "the window is never shown: its spectrum is drawn off screen at the main spectrum's size"},
    // Known faults of the main window, left to the work on those parts.
    {"FrmMain", "MMLevel*", nullptr,
     "given the level panel's height at top 11 by the resize step: their last rows are cut"},
};

bool Listed(const std::string& form, const std::string& a, const std::string& b) {
  for (const Exception& e : kExceptions) {
    if (std::string(e.form) != "*" && form != e.form) continue;
    // A pattern ending in '*' matches the names it begins.
    const auto match = [](const char* pattern, const std::string& name) {
      const std::string p(pattern);
      if (!p.empty() && p.back() == '*') return name.compare(0, p.size() - 1, p, 0, p.size() - 1) == 0;
      return name == p;
    };
    if (!e.second) {
      if (b.empty() && match(e.first, a)) return true;
      continue;
    }
    if (b.empty()) continue;
    if ((match(e.first, a) && match(e.second, b)) || (match(e.first, b) && match(e.second, a))) return true;
  }
  return false;
}

std::string Describe(const TRect& r) {
  std::ostringstream s;
  s << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
  return s.str();
}

std::string NameOf(const TControl* c) { return c->Name().empty() ? "<" + c->ClassName() + ">" : c->Name(); }

int CaptionHeight(TWinControl* box) {
  plat::HDC dc = plat::CreateCompatibleDC(nullptr);
  plat::HGDIOBJ old = plat::SelectObject(dc, box->Font()->Handle());
  plat::TEXTMETRICA tm{};
  plat::GetTextMetricsA(dc, &tm);
  plat::SelectObject(dc, old);
  plat::DeleteDC(dc);
  return static_cast<int>(tm.tmHeight);
}

// Where the control is on the screen: the window's own rectangle for a
// control with a window, else its bounds from its parent's client origin.
TRect ScreenRect(TControl* c) {
  if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated()) {
    plat::RECT r{};
    plat::GetWindowRect(w->Handle(), &r);
    return vcl::Rect(r.left, r.top, r.right, r.bottom);
  }
  const vcl::TPoint o = c->Parent()->ClientOrigin();
  const TRect b = c->BoundsRect();
  return vcl::Rect(b.left + o.x, b.top + o.y, b.right + o.x, b.bottom + o.y);
}

// The part of a parent's client area its children may take, on the screen.
TRect ChildArea(TWinControl* parent) {
  TRect r;
  if (parent->HandleAllocated()) {
    plat::RECT client{};
    plat::GetClientRect(parent->Handle(), &client);
    plat::POINT origin{0, 0};
    plat::ClientToScreen(parent->Handle(), &origin);
    r = vcl::Rect(origin.x, origin.y, origin.x + client.right, origin.y + client.bottom);
  } else {
    const vcl::TPoint o = parent->ClientOrigin();
    const TRect c = parent->ClientRect();
    r = vcl::Rect(c.left + o.x, c.top + o.y, c.right + o.x, c.bottom + o.y);
  }
  if (dynamic_cast<vcl::TCustomGroupBox*>(parent)) {
    // Inside the frame, below the caption's line.
    r.left += 2;
    r.right -= 2;
    r.bottom -= 2;
    r.top += CaptionHeight(parent);
  }
  return r;
}

// How wide a check box's or radio button's caption is on the screen, with
// the box before it and the gap between them.
int CheckCaptionWidth(TControl* c) {
  // A single '&' marks the accelerator and takes no room.
  std::string text;
  const std::string caption = c->Caption();
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    text += caption[i];
  }
  plat::HDC dc = plat::CreateCompatibleDC(nullptr);
  plat::HGDIOBJ old = plat::SelectObject(dc, c->Font()->Handle());
  plat::SIZE size{};
  plat::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  plat::SelectObject(dc, old);
  plat::DeleteDC(dc);
  return 13 + 4 + static_cast<int>(size.cx);
}

bool Overlap(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const TRect& inner, const TRect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool Empty(const TRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Every fault of `parent`'s children and, below them, of theirs.
void CheckChildren(const std::string& form, TWinControl* parent, std::vector<std::string>& faults) {
  std::vector<std::pair<TControl*, TRect>> shown;
  const TRect area = ChildArea(parent);
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    // A hidden page's controls are laid out for when it shows.
    if (auto* w = dynamic_cast<TWinControl*>(c)) CheckChildren(form, w, faults);
    if (!c->Visible()) continue;
    const TRect r = ScreenRect(c);
    if (Empty(r)) continue;
    if (!Inside(r, area) && !Listed(form, NameOf(c), ""))
      faults.push_back(form + ": " + NameOf(c) + " " + Describe(r) + " leaves " + NameOf(parent) + " " +
                       Describe(area));
    // A caption cut at its button's edge runs into the next button.
    if (dynamic_cast<vcl::TRadioButton*>(c) || dynamic_cast<vcl::TCustomCheckBox*>(c)) {
      const int need = CheckCaptionWidth(c);
      if (need > r.right - r.left && !Listed(form, NameOf(c), ""))
        faults.push_back(form + ": the caption \"" + c->Caption() + "\" of " + NameOf(c) + " in " +
                         NameOf(parent) + " needs " + std::to_string(need) + " pixels, its button has " +
                         std::to_string(r.right - r.left));
    }
    for (const auto& [other, other_r] : shown)
      if (Overlap(r, other_r) && !Listed(form, NameOf(c), NameOf(other)))
        faults.push_back(form + ": " + NameOf(c) + " " + Describe(r) + " overlaps " + NameOf(other) + " " +
                         Describe(other_r));
    shown.emplace_back(c, r);
  }
}

class FormLayoutTest : public mainwindow::MainWindowTest {};

TEST_F(FormLayoutTest, NoControlLeavesItsParentOrCoversASibling) {
  Start();
  std::vector<std::string> faults;
  int checked = 0;
  const auto check = [&](vcl::TCustomForm* form) {
    ASSERT_NE(form, nullptr);
    CheckChildren(form->Name(), form, faults);
    ++checked;
  };
  // The main window as start-up leaves it.
  check(app::FrmMain);
  // Every dialog as the user opens it.
  for (const mainwindow::ProgramWindow& window : mainwindow::ProgramWindows()) {
    vcl::TCustomForm* form = window.form();
    ASSERT_NE(form, nullptr) << window.name;
    EXPECT_TRUE(OpenAndClose(form, window.open, [&] { check(form); })) << window.name;
  }
  // The frozen background's window and the printed page, as loaded.
  check(app::fSpecBack);
  // The page prints as it is made: into a PDF file here.
  vcl::Printer()->SetPrinterIndex(vcl::Printer()->Printers()->IndexOf(plat::user::kPdfPrinterName));
  file_answers_.push_back(temp_.File("page.pdf"));
  auto* page = new app::TfPrint(vcl::Application);
  check(page);
  delete page;
  EXPECT_EQ(checked, 22) << "every form description of the program";
  std::ostringstream all;
  for (const std::string& f : faults) all << "\n  " << f;
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << all.str();
}

// ---- the fonts and captions of the labels ----

// A form's description as the program reads it.
vcl::TFormObject Description(const vcl::TCustomForm* form) {
  std::string name = form->ClassName();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const plat::HRSRC found = plat::FindResourceA(nullptr, name.c_str(), plat::RT_RCDATA);
  if (!found) return {};
  const auto* text = static_cast<const char*>(plat::LockResource(plat::LoadResource(nullptr, found)));
  return vcl::ParseFormText(std::string_view(text, plat::SizeofResource(nullptr, found)));
}

const vcl::TFormObject* FindObject(const vcl::TFormObject& root, const std::string& name) {
  if (root.name == name) return &root;
  for (const vcl::TFormObject& child : root.children)
    if (const vcl::TFormObject* found = FindObject(child, name)) return found;
  return nullptr;
}

const vcl::TFormValue* FindProperty(const vcl::TFormObject* object, const std::string& name) {
  if (!object) return nullptr;
  for (const vcl::TFormProperty& p : object->properties)
    if (p.name == name) return &p.value;
  return nullptr;
}

// The face and size a control's description names for it; what it does not
// name is its parent's: the form's own font is its form's choice.
struct NamedFont {
  std::string name;
  int size = 0;
};

NamedFont Named(const vcl::TFormObject& description, TControl* c) {
  const vcl::TFormObject* own = FindObject(description, c->Name());
  NamedFont named{c->Parent()->Font()->Name(), c->Parent()->Font()->Size()};
  if (const vcl::TFormValue* v = FindProperty(own, "Font.Name")) named.name = v->text;
  if (const vcl::TFormValue* v = FindProperty(own, "Font.Size")) named.size = static_cast<int>(v->int_value);
  if (const vcl::TFormValue* v = FindProperty(own, "Font.Height")) {
    vcl::TFont font;
    font.SetHeight(static_cast<int>(v->int_value));
    named.size = font.Size();
  }
  return named;
}

// The caption as drawn: a single '&' marks the accelerator and takes no room.
std::string DrawnText(const std::string& caption) {
  std::string text;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    text += caption[i];
  }
  return text;
}

// Every fault of the labels of `parent` and below it: a font its description
// does not name, a face that is not the one named, text that leaves its box.
void CheckLabels(const std::string& where, const vcl::TFormObject& description, TWinControl* parent,
                 std::vector<std::string>& faults) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* c = parent->Controls(i);
    if (auto* w = dynamic_cast<TWinControl*>(c)) CheckLabels(where, description, w, faults);
    auto* label = dynamic_cast<vcl::TCustomLabel*>(c);
    auto* mm_label = dynamic_cast<controls::TMMLabel*>(c);
    if (!label && !mm_label) continue;
    const std::string who = where + ": " + NameOf(c) + " \"" + c->Caption() + "\"";
    vcl::TFont* font = c->Font();
    const NamedFont named = Named(description, c);
    // The peak window sizes its read-out's font to its width.
    const bool sized_by_window = where == "fPeak" && c->Name() == "Label1";
    if (font->Name() != named.name || (font->Size() != named.size && !sized_by_window))
      faults.push_back(who + " draws with " + font->Name() + " " + std::to_string(font->Size()) +
                       ", which its form does not name (" + named.name + " " + std::to_string(named.size) +
                       ")");
    // The face that draws answers to the name, not a stand-in for an unknown one.
    plat::HDC dc = plat::CreateCompatibleDC(nullptr);
    plat::HGDIOBJ old = plat::SelectObject(dc, font->Handle());
    char face[64] = {};
    plat::GetTextFaceA(dc, sizeof face, face);
    const std::string text = DrawnText(c->Caption());
    plat::SIZE size{};
    plat::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    plat::RECT wrapped{0, 0, c->Width(), 0};
    const bool wraps = label && label->WordWrap();
    if (wraps)
      plat::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &wrapped,
                      plat::DT_CALCRECT | plat::DT_WORDBREAK);
    plat::SelectObject(dc, old);
    plat::DeleteDC(dc);
    if (vcl::CompareText(face, named.name) != 0)
      faults.push_back(who + " is drawn in the face " + face + " for " + named.name);
    if (text.empty()) continue;
    // The 3-D label draws its copies displaced by their depths.
    const int extra = mm_label ? std::max(mm_label->DepthHighlight(), mm_label->DepthShadow()) : 0;
    const int need_w = wraps ? 0 : static_cast<int>(size.cx) + extra;
    const int need_h = (wraps ? static_cast<int>(wrapped.bottom) : static_cast<int>(size.cy)) + extra;
    if (need_w > c->Width() || need_h > c->Height())
      faults.push_back(who + " needs " + std::to_string(need_w) + "x" + std::to_string(need_h) +
                       ", its box is " + std::to_string(c->Width()) + "x" + std::to_string(c->Height()));
  }
}

TEST_F(FormLayoutTest, EveryLabelDrawsInTheFontItsFormNamesAndFitsItsBox) {
  Start();
  std::vector<std::string> faults;
  const auto check = [&](vcl::TCustomForm* form, const std::string& when) {
    ASSERT_NE(form, nullptr);
    const vcl::TFormObject description = Description(form);
    ASSERT_FALSE(description.class_name.empty()) << form->Name();
    CheckLabels(form->Name() + when, description, form, faults);
  };
  // The main window in every display mode, each of which sets the
  // resolution read-out, and with the peak detector started, which sets it too.
  app::TFrmMain* w = app::FrmMain;
  const char* const modes[] = {"1/3", "1/6", "1/12", "1/24", "FFT 2048", "FFT 4096", "zoom"};
  for (int mode = 0; mode < 7; ++mode) {
    w->rg_octave->SetItemIndex(mode);
    check(w, std::string(" in ") + modes[mode]);
  }
  w->Button9->Click();
  check(w, " with the peak detector started");
  w->Button10->Click();
  for (const mainwindow::ProgramWindow& window : mainwindow::ProgramWindows()) {
    vcl::TCustomForm* form = window.form();
    ASSERT_NE(form, nullptr) << window.name;
    EXPECT_TRUE(OpenAndClose(form, window.open, [&] { check(form, ""); })) << window.name;
  }
  check(app::fSpecBack, "");
  vcl::Printer()->SetPrinterIndex(vcl::Printer()->Printers()->IndexOf(plat::user::kPdfPrinterName));
  file_answers_.push_back(temp_.File("page.pdf"));
  auto* page = new app::TfPrint(vcl::Application);
  check(page, "");
  delete page;
  std::ostringstream all;
  for (const std::string& f : faults) all << "\n  " << f;
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << all.str();
}

}  // namespace
