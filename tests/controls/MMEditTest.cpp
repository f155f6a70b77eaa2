// The number edit: which keys it takes, clamping of Value, reading text that
// is no number, and the text it leaves behind when the focus moves on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "controls/MMEdit.h"
#include "platform/user/Clipboard.h"
#include "platform/user/Controls.h"
#include "platform/user/Edit.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/StdControlsTestSupport.h"
#include "platform/vcl/SysUtils.h"

namespace controls {
namespace {

// Fixture on the standard-controls base, which supplies form_, ShowForm, Pump and Screen. It adds
// a second edit box that tests can move the focus to.
class MMEditTest : public vcltest::StdControlsTest {
 protected:
  // Both boxes are owned by form_ and placed one below the other. The plain TEdit exists only as a
  // focus target, so that leaving the number edit runs its exit handling.
  TMMNumberEdit* MakeEdit() {
    auto* edit = new TMMNumberEdit(form_);
    edit->SetParent(form_);
    edit->SetBounds(10, 10, 80, 21);
    other_ = new vcl::TEdit(form_);
    other_->SetParent(form_);
    other_->SetBounds(10, 40, 80, 21);
    return edit;
  }
  // Number of beeps the screen has recorded so far; tests compare it before and after typing to
  // count refused keys.
  size_t Beeps() { return Screen()->Beeps().size(); }

  vcl::TEdit* other_ = nullptr;
};

// Each row pairs a key code and the enabled state with what IsValidChar must answer. While
// enabled, digits, both signs and the codes 8, 27 and 1 pass. While disabled, only codes 27 and 3
// still pass. Code 13 is refused in both states.
TEST_F(MMEditTest, KeyTable) {
  struct Case {
    char key;
    bool enabled;
    bool valid;
  };
  const Case cases[] = {
      {'0', true, true},  {'9', true, true},  {'+', true, true},  {'-', true, true},   {8, true, true},
      {27, true, true},   {1, true, true},    {13, true, false},  {'a', true, false},  {' ', true, false},
      {'.', true, false}, {'$', true, false}, {127, true, false}, {'5', false, false}, {'-', false, false},
      {8, false, false},  {27, false, true},  {3, false, true},   {13, false, false},
  };
  // A parentless edit is enough, because IsValidChar is called directly with no window or message
  // loop behind it.
  TMMNumberEdit edit(nullptr);
  for (const Case& c : cases) {
    edit.SetEnabled(c.enabled);
    // The key is streamed as an int so that control codes print readably in a failure message.
    EXPECT_EQ(edit.IsValidChar(c.key), c.valid) << int(c.key) << (c.enabled ? " enabled" : " disabled");
  }
}

TEST_F(MMEditTest, TypingIsFilteredWithABeepAndPastingIsNot) {
  TMMNumberEdit* edit = MakeEdit();
  ShowForm();
  edit->SetFocus();
  Pump();
  EXPECT_EQ(edit->SelLength(), 1);  // "0" selected on entry, so typing replaces it
  const size_t before = Beeps();
  // The keys go through the filter one at a time, so the x and the carriage return between valid
  // keys are each refused on their own.
  Screen()->InjectText("1x-\r2");
  Pump();
  EXPECT_EQ(edit->Text(), "1-2");  // every key of it is valid
  ASSERT_EQ(Beeps(), before + 2);  // "x" and Enter
  // The last recorded beep must carry the code 0.
  EXPECT_EQ(Screen()->Beeps().back(), 0u);
  // The text "1-2" passes the key filter key by key but is no decimal number, so reading Value
  // throws.
  EXPECT_THROW(edit->Value(), vcl::EConvertError);

  // Pasting goes around the filter; only reading the value rejects it.
  edit->SetSelText("abc");
  EXPECT_EQ(edit->Text(), "1-2abc");
  EXPECT_THROW(edit->Value(), vcl::EConvertError);
  // A read-only or disabled box drops cut and paste.
  edit->SetText("42");
  edit->SelectAll();
  edit->SetReadOnly(true);
  // Sent as a window message, so the edit's own message handling decides whether the cut happens.
  plat::SendMessageA(edit->Handle(), plat::WM_CUT, 0, 0);
  EXPECT_EQ(edit->Text(), "42");
  edit->SetReadOnly(false);
  plat::SendMessageA(edit->Handle(), plat::WM_CUT, 0, 0);
  EXPECT_EQ(edit->Text(), "");
  edit->SetEnabled(false);
  // While disabled the paste is dropped and the text stays empty, even though the clipboard holds
  // "42".
  plat::SendMessageA(edit->Handle(), plat::WM_PASTE, 0, 0);
  EXPECT_EQ(edit->Text(), "");
  edit->SetEnabled(true);
  plat::SendMessageA(edit->Handle(), plat::WM_PASTE, 0, 0);
  EXPECT_EQ(edit->Text(), "42");
  // The clipboard outlives the test otherwise.
  ASSERT_TRUE(plat::OpenClipboard(nullptr));
  plat::EmptyClipboard();
  plat::CloseClipboard();
}

// Rows cover a sign, leading zeros, both ends of int32, one past the top, a long overflow, a bare
// sign, empty text, an inner sign, a non-digit prefix and spaces at either end. Every invalid row
// must throw rather than return some number.
TEST_F(MMEditTest, ValueReadsDecimalTextOnly) {
  struct Case {
    const char* text;
    bool valid;
    int32_t value;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"-17", true, -17},
      {"+5", true, 5},
      {"0020", true, 20},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"99999999999", false, 0},
      {"-", false, 0},
      {"", false, 0},
      {"1-2", false, 0},
      {"$10", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
  };
  TMMNumberEdit edit(nullptr);
  for (const Case& c : cases) {
    // SetText bypasses the key filter, so text the keyboard would refuse still reaches Value.
    edit.SetText(c.text);
    if (c.valid)
      EXPECT_EQ(edit.Value(), c.value) << c.text;
    else
      EXPECT_THROW(edit.Value(), vcl::EConvertError) << c.text;
  }
}

// With bounds 0..1000, a write of 5000 shows 1000 and -3 shows 0. Equal bounds, 0..0 and 7..7,
// leave the written value as it is. Reversed bounds 10..0 still clamp into 0..10.
TEST_F(MMEditTest, ValueWritesAreClamped) {
  struct Case {
    int32_t min, max, written;
    const char* shown;
  };
  const Case cases[] = {
      {0, 1000, 5000, "1000"},
      {0, 1000, -3, "0"},
      {0, 1000, 500, "500"},
      {0, 0, 5000, "5000"},
      {7, 7, -9, "-9"},
      {INT32_MIN, INT32_MAX, INT32_MIN, "-2147483648"},
      // Bounds given the wrong way round still hold the value between them.
      {10, 0, 5, "5"},
      {10, 0, 20, "10"},
      {10, 0, -5, "0"},
  };
  TMMNumberEdit edit(nullptr);
  // A fresh edit shows "0" with bounds 0..1000, which is the starting state for the first row.
  EXPECT_EQ(edit.Text(), "0");
  EXPECT_EQ(edit.MinValue(), 0);
  EXPECT_EQ(edit.MaxValue(), 1000);
  for (const Case& c : cases) {
    // On each row the bounds are set before the value, so the clamp uses that row's range.
    edit.SetMinValue(c.min);
    edit.SetMaxValue(c.max);
    edit.SetValue(c.written);
    EXPECT_EQ(edit.Text(), c.shown) << c.min << ".." << c.max << " <- " << c.written;
  }
}

// Leaving the box normalises and clamps a number, and replaces anything else with the last number
// the box held. The steps chain: "5000" leaves 1000, a bare "-" puts back that 1000, "-7" clamps
// to 0, and "1-2" puts back that 0.
TEST_F(MMEditTest, LeavingNormalisesTheTextOrPutsBackTheLastNumber) {
  TMMNumberEdit* edit = MakeEdit();
  ShowForm();
  struct Case {
    const char* typed;
    const char* left;
  };
  // Each step starts from what the one before left.
  const Case cases[] = {{"0020", "20"}, {"5000", "1000"}, {"-", "1000"}, {"-7", "0"}, {"1-2", "0"}};
  for (const Case& c : cases) {
    edit->SetFocus();
    Pump();
    // Selecting all makes the injected text replace the previous number instead of joining it.
    edit->SelectAll();
    Screen()->InjectText(c.typed);
    Pump();
    // The typed text must arrive unchanged before the focus moves; otherwise the result would
    // measure the filter rather than the exit handling.
    ASSERT_EQ(edit->Text(), c.typed);
    other_->SetFocus();  // must not raise
    Pump();
    EXPECT_EQ(edit->Text(), c.left) << c.typed;
  }
  // Pasted text that is no number gives way too.
  edit->SetFocus();
  Pump();
  // Writing 33 makes it the last number, which the exit puts back once the pasted text fails to
  // parse.
  edit->SetValue(33);
  edit->SelectAll();
  edit->SetSelText("33 rpm");
  other_->SetFocus();
  Pump();
  EXPECT_EQ(edit->Text(), "33");
}

// Each Alignment change recreates the window with the matching style bit. Only ES_RIGHT and
// ES_CENTER are masked, so the left case passes only when ES_LEFT carries neither bit.
TEST_F(MMEditTest, AlignmentRemakesTheWindowWithItsStyle) {
  TMMNumberEdit* edit = MakeEdit();
  ShowForm();
  edit->SetValue(12);
  struct Case {
    vcl::TAlignment alignment;
    plat::DWORD style;
  };
  for (const Case& c : {Case{vcl::taRightJustify, plat::ES_RIGHT}, Case{vcl::taCenter, plat::ES_CENTER},
                        Case{vcl::taLeftJustify, plat::ES_LEFT}}) {
    edit->SetAlignment(c.alignment);
    const auto style = static_cast<plat::DWORD>(plat::GetWindowLongA(edit->Handle(), plat::GWL_STYLE));
    EXPECT_EQ(style & (plat::ES_RIGHT | plat::ES_CENTER), c.style);
    // ES_MULTILINE and the text "12" must both survive every recreation.
    EXPECT_TRUE(style & plat::ES_MULTILINE);
    EXPECT_EQ(edit->Text(), "12");
  }
}

TEST_F(MMEditTest, AlignmentShowsOnTheScreen) {
  TMMNumberEdit* edit = MakeEdit();
  ShowForm();
  // The inked columns of the number inside the box's border, as the box
  // shows them on the screen.
  const int box_left = 0, box_right = edit->ClientWidth();
  const int box_mid = box_right / 2;
  // Returns the leftmost and rightmost client columns holding any pixel that is not the window
  // colour. If nothing is drawn, the start pair 1000, -1 stays, and the right > left check below
  // rejects it.
  auto ink = [&] {
    // UpdateWindow runs any pending paint before the pixels are read.
    plat::UpdateWindow(edit->Handle());
    plat::HDC dc = plat::GetDC(edit->Handle());
    std::pair<int, int> span{1000, -1};
    for (int x = box_left; x < box_right; ++x)
      for (int y = 0; y < edit->ClientHeight(); ++y)
        if (plat::GetPixel(dc, x, y) != vcl::ColorToRGB(vcl::clWindow)) {
          span.first = std::min(span.first, x);
          span.second = std::max(span.second, x);
        }
    plat::ReleaseDC(edit->Handle(), dc);
    return span;
  };
  for (const vcl::TAlignment alignment : {vcl::taLeftJustify, vcl::taRightJustify, vcl::taCenter}) {
    SCOPED_TRACE(static_cast<int>(alignment));
    edit->SetAlignment(alignment);
    std::vector<std::pair<int, int>> spans;
    for (const int value : {12, 12345}) {
      edit->SetValue(value);
      spans.push_back(ink());
      const auto [left, right] = spans.back();
      ASSERT_GT(right, left) << value << " is drawn";
      // Left text must start within 8 pixels of the left edge and right text must end within 8 of
      // the right edge. Centred text must have its middle within 3 pixels of box_mid.
      switch (alignment) {
        case vcl::taLeftJustify:
          EXPECT_LT(left, box_left + 8);
          break;
        case vcl::taRightJustify:
          EXPECT_GT(right, box_right - 8);
          break;
        default:
          EXPECT_NEAR((left + right) / 2, box_mid, 3);
          break;
      }
    }
    // The longer number grows away from the side it is aligned to.
    if (alignment == vcl::taLeftJustify) {
      // Growing from 12 to 12345, left text keeps its start within 1 pixel and right text keeps
      // its end within 2. Centred text grows to both sides, so its start moves left.
      EXPECT_NEAR(spans[1].first, spans[0].first, 1);
    }
    if (alignment == vcl::taRightJustify) {
      EXPECT_NEAR(spans[1].second, spans[0].second, 2);
    }
    if (alignment == vcl::taCenter) {
      EXPECT_LT(spans[1].first, spans[0].first);
    }
  }
}

// MinValue and MaxValue are stored before Value = -80. The expected -50 shows the value is clamped
// against the bounds that were read first.
TEST_F(MMEditTest, StoredFormSetsBoundsBeforeTheValue) {
  // Registering the class lets the form reader create TMMNumberEdit from its name in the text.
  vcl::RegisterClass(TMMNumberEdit::StaticClass());
  const char* text = R"(object Form1: TForm
  object Edit1: TMMNumberEdit
    MinValue = -50
    MaxValue = 50
    Value = -80
    Alignment = taRightJustify
  end
end
)";
  auto* form = new vcl::TForm(vcl::Application);
  vcl::ReadFormText(form, text);
  auto* edit = dynamic_cast<TMMNumberEdit*>(form->FindComponent("Edit1"));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Value(), -50);
  EXPECT_EQ(edit->Alignment(), vcl::taRightJustify);
}

}  // namespace
}  // namespace controls
