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
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Text.h"
#include "platform/user/Geometry.h"
#include "platform/user/Printing.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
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

}  // namespace
