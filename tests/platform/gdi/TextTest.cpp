/*
 * Tests text drawing and measuring on DCs that draw into memory surfaces. Each test builds a
 * Canvas, which owns a pixel buffer, wraps it in a Surface and creates a DC on it, then selects a
 * font through ScopedFont, draws or measures, and reads pixels back by colour. Canvas clears to
 * white paper, so Changed gives the box of every drawn pixel and Bounds the box of one colour.
 * Opaque cells are painted red and glyphs black, which lets a test tell the background cell from
 * the ink. ScopedFont restores the DC's previous font before deleting its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Surface.h"
#include "platform/gdi/Text.h"

namespace plat {
namespace {

// Clear fills with this colour, so Changed treats every other colour as drawn.
constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kCell = RGB(255, 0, 0);

// Rectangles are compared as strings so a failing expectation prints readable coordinates.
std::string Show(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

// Edges are inclusive on every side, so a box equal to outer counts as inside; an all-zero rect
// counts only when outer reaches the origin.
bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// A surface the test owns, with a DC drawing into it.
class Canvas {
 public:
  // For 8 bits or fewer a colour table is set so that FromColor and ToColor can map through it.
  // surface_.bits points into memory_, which must keep its size while the DC lives. The
  // constructor ends with Clear, so every test starts on paper.
  explicit Canvas(int bits = 32, int width = 240, int height = 160) {
    surface_.width = width;
    surface_.height = height;
    surface_.bits_per_pixel = bits;
    surface_.stride = DibStride(width, bits);
    if (bits <= 8) surface_.colors = DefaultColorTable(bits);
    memory_.assign(static_cast<size_t>(surface_.stride) * height, 0);
    surface_.bits = memory_.data();
    hdc_ = CreateDCForSurface(&surface_);
    Clear();
  }
  // Only the DC is deleted here; the buffer goes with the vector. Copying is deleted because two
  // copies would delete the same DC twice.
  ~Canvas() { DeleteDC(hdc_); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return hdc_; }
  void Clear() {
    for (int y = 0; y < surface_.height; ++y)
      for (int x = 0; x < surface_.width; ++x) surface_.Put(x, y, surface_.FromColor(kPaper));
  }
  // Pixels are read back through ToColor, so 8-bit canvases are checked against the same COLORREF
  // constants.
  COLORREF At(int x, int y) const { return surface_.ToColor(surface_.Get(x, y)); }
  // Smallest rectangle of pixels with this colour; all zero when there are none.
  RECT Bounds(COLORREF color) const {
    return BoundsWhere([&](COLORREF c) { return c == color; });
  }
  // Because any hit gives right of at least 1, right == 0 means nothing was drawn; several tests
  // rely on this.
  RECT Changed() const {
    return BoundsWhere([](COLORREF c) { return c != kPaper; });
  }

 private:
  template <class Pred>
  RECT BoundsWhere(Pred pred) const {
    RECT r{};
    bool any = false;
    for (int y = 0; y < surface_.height; ++y)
      for (int x = 0; x < surface_.width; ++x)
        if (pred(At(x, y))) {
          // The first hit seeds the box; without this the zeroed rect would pull left and top to
          // the origin.
          if (!any) r = RECT{x, y, x + 1, y + 1};
          r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1), r.bottom = std::max<LONG>(r.bottom, y + 1);
          any = true;
        }
    return r;
  }

  Surface surface_;
  std::vector<uint8_t> memory_;
  HDC hdc_ = nullptr;
};

// Selects a font for the life of the object and deletes it afterwards.
class ScopedFont {
 public:
  // old_ is declared after dc_ and font_, so SelectObject runs once both are stored; old_ keeps
  // the previous selection for the destructor.
  ScopedFont(HDC dc, HFONT font) : dc_(dc), font_(font), old_(SelectObject(dc, font)) {}
  // The escapement is passed as both escapement and orientation. A negative height asks for
  // character height rather than cell height.
  ScopedFont(HDC dc, const char* face, int height, int escapement = 0, int weight = FW_NORMAL)
      : ScopedFont(dc, CreateFontA(height, 0, escapement, escapement, weight, 0, 0, 0, DEFAULT_CHARSET,
                                   OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, face)) {}
  // The old font goes back in first, so the font being deleted is no longer selected.
  ~ScopedFont() {
    SelectObject(dc_, old_);
    DeleteObject(font_);
  }

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ old_;
};

// A failed measure is reported but still returns the zeroed size, so the caller carries on.
SIZE Measure(HDC dc, const char* text) {
  SIZE s{};
  EXPECT_TRUE(GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s));
  return s;
}

TEST(TextTest, OpaqueCellIsTheMeasuredRectangleForEveryAlignment) {
  const char* text = "Peak -3.5 dB";
  // Each case runs on a 32-bit canvas and an 8-bit palette canvas.
  for (int bits : {32, 8}) {
    Canvas canvas(bits);
    HDC dc = canvas.dc();
    ScopedFont font(dc, "Arial", -13);
    const SIZE size = Measure(dc, text);
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    // Cell height must equal tmHeight, so the expected boxes below can use size.cy.
    ASSERT_EQ(size.cy, tm.tmHeight);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, kCell);
    SetTextColor(dc, kInk);
    const int x = 120, y = 70;
    struct Case {
      UINT align;
      RECT box;
    } cases[] = {
        {TA_LEFT | TA_TOP, {x, y, x + size.cx, y + size.cy}},
        {TA_RIGHT | TA_TOP, {x - size.cx, y, x, y + size.cy}},
        {TA_CENTER | TA_TOP, {x - size.cx / 2, y, x - size.cx / 2 + size.cx, y + size.cy}},
        {TA_LEFT | TA_BASELINE, {x, y - tm.tmAscent, x + size.cx, y + tm.tmDescent}},
        {TA_RIGHT | TA_BOTTOM, {x - size.cx, y - size.cy, x, y}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(bits) + " bits, align " + std::to_string(c.align));
      canvas.Clear();
      SetTextAlign(dc, c.align);
      ASSERT_TRUE(TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text))));
      // An opaque cell fills exactly the measured box, so Changed must match it. The ink must be
      // non-empty and lie inside it.
      EXPECT_EQ(Show(canvas.Changed()), Show(c.box));
      RECT ink = canvas.Bounds(kInk);
      EXPECT_GT(ink.right, ink.left);
      EXPECT_TRUE(Inside(ink, c.box)) << Show(ink);
    }
  }
}

TEST(TextTest, TransparentTextKeepsTheBackground) {
  Canvas canvas;
  HDC dc = canvas.dc();
  ScopedFont font(dc, "Times New Roman", -16);
  SetBkMode(dc, TRANSPARENT);
  SetBkColor(dc, kCell);
  SetTextColor(dc, kInk);
  TextOutA(dc, 10, 10, "Spectrum", 8);
  // With TRANSPARENT no red pixel appears, so Bounds returns the zero rect.
  EXPECT_EQ(canvas.Bounds(kCell).right, 0);
  SIZE size = Measure(dc, "Spectrum");
  EXPECT_TRUE(Inside(canvas.Changed(), RECT{10, 10, 10 + size.cx, 10 + size.cy}));
}

TEST(TextTest, UpdateCurrentPositionChainsRuns) {
  Canvas canvas;
  HDC dc = canvas.dc();
  ScopedFont font(dc, "Arial", -12);
  SetBkMode(dc, OPAQUE);
  // With TA_UPDATECP the run starts at the DC's current position, which the expected box puts at
  // 0,0. It then advances by the run's width, so the blue run starts at first.cx.
  SetTextAlign(dc, TA_UPDATECP | TA_TOP | TA_LEFT);
  SetBkColor(dc, kCell);
  TextOutA(dc, 99, 99, "Left ", 5);  // the position comes from the DC, not the call
  SetBkColor(dc, RGB(0, 0, 255));
  TextOutA(dc, 99, 99, "Right", 5);
  const SIZE first = Measure(dc, "Left ");
  const SIZE second = Measure(dc, "Right");
  EXPECT_EQ(Show(canvas.Bounds(kCell)), Show(RECT{0, 0, first.cx, first.cy}));
  EXPECT_EQ(Show(canvas.Bounds(RGB(0, 0, 255))), Show(RECT{first.cx, 0, first.cx + second.cx, second.cy}));
}

TEST(TextTest, ExtTextOutFillsAndClipsToItsRectangle) {
  Canvas canvas;
  HDC dc = canvas.dc();
  ScopedFont font(dc, "Arial", -20);
  SetBkMode(dc, TRANSPARENT);
  SetBkColor(dc, kCell);
  SetTextColor(dc, kInk);

  const RECT fill{5, 6, 50, 40};
  // ETO_OPAQUE fills the rectangle in the background colour even in TRANSPARENT mode and with an
  // empty string.
  ASSERT_TRUE(ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &fill, "", 0, nullptr));
  EXPECT_EQ(Show(canvas.Changed()), Show(fill));

  canvas.Clear();
  const RECT clip{20, 12, 60, 25};
  // The text starts left of clip and runs past it; with ETO_CLIPPED only, no cell is filled and
  // every ink pixel must stay inside clip.
  ASSERT_TRUE(ExtTextOutA(dc, 10, 5, ETO_CLIPPED, &clip, "Oscilloscope", 12, nullptr));
  RECT ink = canvas.Changed();
  EXPECT_GT(ink.right, ink.left);
  EXPECT_TRUE(Inside(ink, clip)) << Show(ink);

  canvas.Clear();
  // Adding ETO_OPAQUE fills the whole clip rectangle, so Changed equals it exactly.
  ASSERT_TRUE(ExtTextOutA(dc, 10, 5, ETO_OPAQUE | ETO_CLIPPED, &clip, "Oscilloscope", 12, nullptr));
  EXPECT_EQ(Show(canvas.Changed()), Show(clip));
}

TEST(TextTest, ExtTextOutSpacingArraySetsTheAdvances) {
  Canvas canvas;
  HDC dc = canvas.dc();
  ScopedFont font(dc, "Courier New", -12);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, kCell);
  // There is one advance per byte: 15*4 + 7 + 8 = 75, which gives right = 3 + 75.
  const int dx[] = {15, 15, 15, 15, 7, 8};  // the last character has two bytes
  ASSERT_TRUE(ExtTextOutA(dc, 3, 4, 0, nullptr, "1234\xC2\xB5", 6, dx));
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  EXPECT_EQ(Show(canvas.Changed()), Show(RECT{3, 4, 3 + 75, 4 + tm.tmHeight}));
}

TEST(TextTest, RotatedTextHasTheTransposedExtent) {
  // As the displays label their scales: upward text centred on X, ending at Y.
  Canvas canvas;
  HDC dc = canvas.dc();
  const char* text = "1.5 kHz";
  SIZE flat;
  {
    // The height is 1 - 10 = -9. The flat measure uses its own scope so that font is restored and
    // deleted before the rotated one is selected.
    ScopedFont font(dc, "ARIAL", 1 - 10);
    flat = Measure(dc, text);
  }
  // An escapement of 900 tenths of a degree turns the text upward. The measured extent stays
  // unrotated, equal to the flat one.
  ScopedFont font(dc, "ARIAL", 1 - 10, 900);
  const SIZE size = Measure(dc, text);
  EXPECT_EQ(size.cx, flat.cx);
  EXPECT_EQ(size.cy, flat.cy);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, kCell);
  SetTextColor(dc, kInk);
  const int x = 50, y = 10;
  // Upward, the cell's top edge faces left, so it spans origin.x to origin.x + cy and origin.y -
  // cx to origin.y. Starting at y + cx therefore ends the text at y and centres it on x.
  TextOutA(dc, x - size.cy / 2, y + size.cx, text, 7);
  RECT box{x - size.cy / 2, y, x - size.cy / 2 + size.cy, y + size.cx};
  EXPECT_EQ(Show(canvas.Changed()), Show(box));
  EXPECT_TRUE(Inside(canvas.Bounds(kInk), box));
}

TEST(TextTest, LongRotatedRunDrawsItsVisiblePartWhole) {
  // A run far longer than the target: what lands on the target is what its
  // first few hundred characters alone draw, letters, cell and clip alike.
  std::string run;
  // The letters are 'A' + (i*7) % 26; 7 and 26 share no factor, so each 26 characters use all 26
  // letters.
  for (int i = 0; i < 1200; ++i) run += static_cast<char>('A' + i * 7 % 26);
  const std::string head = run.substr(0, 300);
  const RECT clip{50, 20, 150, 120};
  struct Case {
    int x, y;
    const RECT* clip;
  } cases[] = {{10, 150, nullptr}, {-400, 300, nullptr}, {10, 150, &clip}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << (c.clip ? " clipped" : ""));
    Canvas whole, part;
    for (Canvas* canvas : {&whole, &part}) {
      HDC dc = canvas->dc();
      // An escapement of 300 means 30 degrees; both canvases get identical state and differ only
      // in text length.
      ScopedFont font(dc, "Arial", -12, 300);
      SetBkMode(dc, OPAQUE);
      SetBkColor(dc, kCell);
      SetTextColor(dc, kInk);
      const std::string& text = canvas == &whole ? run : head;
      ASSERT_TRUE(ExtTextOutA(dc, c.x, c.y, c.clip ? ETO_CLIPPED : 0, c.clip, text.data(),
                              static_cast<UINT>(text.size()), nullptr));
    }
    // Without ink on part, two blank canvases would compare equal and prove nothing.
    EXPECT_GT(part.Bounds(kInk).right, part.Bounds(kInk).left) << "the run crosses the target";
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 240; ++x) ASSERT_EQ(whole.At(x, y), part.At(x, y)) << x << "," << y;
  }
}

TEST(TextTest, DrawTextCalcRectWithWordBreakBoundsTheDrawing) {
  Canvas canvas;
  HDC dc = canvas.dc();
  ScopedFont font(dc, "MS Sans Serif", -11);
  const char* text = "Select the input device and the sample rate";
  // The rect starts with zero height; DT_CALCRECT grows bottom to fit the wrapped lines.
  RECT calc{10, 20, 110, 20};
  int height = DrawTextA(dc, text, -1, &calc, DT_CALCRECT | DT_WORDBREAK);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  EXPECT_EQ(calc.left, 10);
  EXPECT_EQ(calc.top, 20);
  EXPECT_LE(calc.right, 110);
  EXPECT_GT(calc.bottom - calc.top, tm.tmHeight);  // it had to wrap
  // Wrapped lines stack at whole multiples of the line height.
  EXPECT_EQ((calc.bottom - calc.top) % tm.tmHeight, 0);
  EXPECT_EQ(height, calc.bottom - calc.top);
  EXPECT_EQ(canvas.Changed().right, 0);  // measuring draws nothing

  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, kCell);
  RECT draw{10, 20, 110, 150};
  // Drawing into a taller rect returns the same height, and the opaque cells cover exactly the
  // computed rect.
  EXPECT_EQ(DrawTextA(dc, text, -1, &draw, DT_WORDBREAK), height);
  EXPECT_EQ(Show(canvas.Changed()), Show(calc));
}

TEST(TextTest, DrawTextCentresASingleLine) {
  Canvas canvas;
  HDC dc = canvas.dc();
  ScopedFont font(dc, "Arial", -12);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, kCell);
  RECT r{0, 0, 201, 101};
  DrawTextA(dc, "Loopback", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SIZE size = Measure(dc, "Loopback");
  // Integer division: a width of 50 would give left (201 - 50) / 2 = 75.
  int left = (201 - size.cx) / 2;
  int top = (101 - size.cy) / 2;
  EXPECT_EQ(Show(canvas.Changed()), Show(RECT{left, top, left + size.cx, top + size.cy}));
}

TEST(TextTest, DrawTextEndEllipsisStaysInTheRectangle) {
  Canvas canvas;
  HDC dc = canvas.dc();
  ScopedFont font(dc, "Arial", -11);
  SetTextColor(dc, kInk);
  const char* text = "Recording of the left and right channels.wav";
  for (int width : {20, 45, 80}) {
    SCOPED_TRACE(width);
    canvas.Clear();
    RECT calc{4, 4, 4 + width, 40};
    DrawTextA(dc, text, -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LE(calc.right, 4 + width);
    RECT r{4, 4, 4 + width, 40};
    // DT_NOCLIP removes clipping by r, so staying inside r shows that the ellipsis shortened the
    // text itself.
    DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    EXPECT_TRUE(Inside(canvas.Changed(), r)) << Show(canvas.Changed());
  }
}

TEST(TextTest, DrawTextPrefixes) {
  Canvas canvas;
  HDC dc = canvas.dc();
  ScopedFont font(dc, "Arial", -14);
  TEXTMETRICA tm;
  GetTextMetricsA(dc, &tm);
  SetTextColor(dc, kInk);
  // "&&" measures as one '&'; the marked character is underlined across its advance.
  RECT calc{0, 0, 200, 0};
  DrawTextA(dc, "Save && &Exit", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc.right, Measure(dc, "Save & Exit").cx);
  RECT literal{0, 0, 200, 0};
  DrawTextA(dc, "Save && &Exit", -1, &literal, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(literal.right, Measure(dc, "Save && &Exit").cx);

  RECT r{0, 0, 200, 40};
  DrawTextA(dc, "&Exit", -1, &r, DT_SINGLELINE);
  const int e = Measure(dc, "E").cx;
  // This is the row just below the baseline: with '&' every pixel across E's advance must be ink,
  // and without it some must stay paper.
  const int row = tm.tmAscent + 1;
  for (int x = 0; x < e; ++x) EXPECT_EQ(canvas.At(x, row), kInk) << x;
  canvas.Clear();
  DrawTextA(dc, "Exit", -1, &r, DT_SINGLELINE);
  int marked = 0;
  for (int x = 0; x < e; ++x) marked += canvas.At(x, row) == kInk;
  EXPECT_LT(marked, e);
}

TEST(TextTest, ExtentsOfPartsAndCharacters) {
  Canvas canvas;
  HDC dc = canvas.dc();
  ScopedFont font(dc, "Arial", -11);
  // The string is 6 bytes: 2 for the first character, then 'V', ' ', 'o', 'k'.
  const char* text = "\xC2\xB5V ok";  // the first character has two bytes
  const int count = 6;
  const SIZE whole = Measure(dc, text);
  int fit = -1;
  int dx[count];
  SIZE size{};
  const int mu = Measure(dc, "\xC2\xB5").cx;
  const int mu_v = Measure(dc, "\xC2\xB5V").cx;
  // fit and dx count bytes. Both bytes of the first character report mu, dx[2] ends after 'V', and
  // the last entry is the whole width. A limit of mu_v lets 3 bytes fit.
  ASSERT_TRUE(GetTextExtentExPointA(dc, text, count, mu_v, &fit, dx, &size));
  EXPECT_EQ(size.cx, whole.cx);
  EXPECT_EQ(fit, 3);
  EXPECT_EQ(dx[0], mu);
  EXPECT_EQ(dx[1], mu);
  EXPECT_EQ(dx[2], mu_v);
  EXPECT_EQ(dx[5], whole.cx);
  // A limit one pixel short of the first character fits nothing.
  ASSERT_TRUE(GetTextExtentExPointA(dc, text, count, mu - 1, &fit, nullptr, &size));
  EXPECT_EQ(fit, 0);

  int widths[3];
  // The range is inclusive, so 'A'..'C' fills three entries.
  ASSERT_TRUE(GetCharWidth32A(dc, 'A', 'C', widths));
  EXPECT_EQ(widths[0], Measure(dc, "A").cx);
  EXPECT_EQ(widths[2], Measure(dc, "C").cx);
  ASSERT_TRUE(GetCharWidth32A(dc, 0xB5, 0xB5, widths));
  EXPECT_EQ(widths[0], mu);

  SIZE plain = Measure(dc, "abc");
  SetTextCharacterExtra(dc, 2);
  // Character extra adds 2 per character: three characters add 6. It is reset afterwards.
  EXPECT_EQ(Measure(dc, "abc").cx, plain.cx + 6);
  SetTextCharacterExtra(dc, 0);
}

TEST(TextTest, FontObjectsDescribeThemselves) {
  HFONT font = CreateFontA(-11, 0, 900, 900, FW_BOLD, 1, 0, 1, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_LH_ANGLES,
                           PROOF_QUALITY, 4, "Courier New");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(GetObjectType(font), OBJ_FONT);
  LOGFONTA lf;
  // With a null buffer, GetObject returns the size it needs.
  EXPECT_EQ(GetObject(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTA)));
  ASSERT_EQ(GetObject(font, sizeof lf, &lf), static_cast<int>(sizeof(LOGFONTA)));
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_EQ(lf.lfEscapement, 900);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfStrikeOut, 1);
  EXPECT_EQ(lf.lfClipPrecision, CLIP_LH_ANGLES);
  EXPECT_STREQ(lf.lfFaceName, "Courier New");
  HFONT copy = CreateFontIndirectA(&lf);
  // A font made from the same LOGFONT is a new object with its own handle.
  EXPECT_NE(copy, font);
  EXPECT_TRUE(DeleteObject(copy));
  EXPECT_TRUE(DeleteObject(font));
  // After deletion, the handle no longer describes a font.
  EXPECT_EQ(GetObject(font, sizeof lf, &lf), 0);
}

TEST(TextTest, StockFonts) {
  // Stock fonts must be installed before GetStockObject can return them.
  InstallStockFonts();
  struct Case {
    int index;
    const char* face;
    LONG height;
  } cases[] = {{DEFAULT_GUI_FONT, "MS Sans Serif", -11},
               {ANSI_VAR_FONT, "MS Sans Serif", -11},
               {SYSTEM_FONT, "System", 16}};
  Canvas canvas;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    HGDIOBJ stock = GetStockObject(c.index);
    LOGFONTA lf;
    ASSERT_EQ(GetObject(stock, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_STREQ(lf.lfFaceName, c.face);
    EXPECT_EQ(lf.lfHeight, c.height);
    HGDIOBJ old = SelectObject(canvas.dc(), stock);
    char face[LF_FACESIZE];
    // The returned count includes the terminator: a face of 6 letters returns 7.
    EXPECT_EQ(GetTextFaceA(canvas.dc(), sizeof face, face), static_cast<int>(std::strlen(c.face)) + 1);
    EXPECT_STREQ(face, c.face);
    EXPECT_TRUE(DeleteObject(stock));  // stock objects survive deletion
    EXPECT_GT(Measure(canvas.dc(), "Sonavex").cx, 0);
    // The canvas's original font goes back, so the checks below see its default font.
    SelectObject(canvas.dc(), old);
  }
  // A new DC draws with the system font.
  TEXTMETRICA tm;
  ASSERT_TRUE(GetTextMetricsA(canvas.dc(), &tm));
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
}

TEST(TextTest, MissingFaceFallsBack) {
  Canvas canvas;
  ScopedFont font(canvas.dc(), "Quellix Imaginary Face", -12);
  char face[LF_FACESIZE];
  GetTextFaceA(canvas.dc(), sizeof face, face);
  EXPECT_STREQ(face, "Liberation Sans");
  SIZE size = Measure(canvas.dc(), "fallback");
  EXPECT_GT(size.cx, 0);
  TEXTMETRICA tm;
  GetTextMetricsA(canvas.dc(), &tm);
  // The -12 request is a character height, so the cell height minus internal leading must be 12.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 12);
}

TEST(TextTest, BadArgumentsFailQuietly) {
  Canvas canvas;
  SIZE size;
  HDC bogus = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x7));
  EXPECT_FALSE(GetTextExtentPoint32A(bogus, "x", 1, &size));
  EXPECT_FALSE(TextOutA(bogus, 0, 0, "x", 1));
  // A null SIZE, a null rect and a null string with zero count all draw nothing, which the final
  // Changed check confirms.
  EXPECT_FALSE(GetTextExtentPoint32A(canvas.dc(), "x", 1, nullptr));
  EXPECT_EQ(DrawTextA(canvas.dc(), "x", 1, nullptr, 0), 0);
  EXPECT_TRUE(TextOutA(canvas.dc(), 0, 0, nullptr, 0));
  EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
  EXPECT_EQ(canvas.Changed().right, 0);
}

TEST(TextTest, ThreadsDrawAndMeasureOnTheirOwnDCs) {
  const char* texts[] = {"-6 dB", "Left channel", "Peak 440 Hz", "A4 +2 cents"};
  std::vector<SIZE> expected;
  {
    Canvas canvas;
    ScopedFont font(canvas.dc(), "Arial", -11);
    for (const char* t : texts) expected.push_back(Measure(canvas.dc(), t));
  }
  // Each thread only increments its own failures[t], and the main thread reads them after join.
  std::vector<int> failures(6, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      // Odd threads draw on 8-bit canvases and even ones on 32-bit canvases, each 120x30.
      Canvas canvas(t % 2 ? 8 : 32, 120, 30);
      HDC dc = canvas.dc();
      ScopedFont font(dc, "Arial", -11);
      SetBkMode(dc, OPAQUE);
      SetBkColor(dc, kCell);
      for (int round = 0; round < 25; ++round) {
        // The index shifts with t, so in the same round the threads draw different texts.
        size_t i = (t + round) % 4;
        SIZE s{};
        GetTextExtentPoint32A(dc, texts[i], static_cast<int>(std::strlen(texts[i])), &s);
        canvas.Clear();
        TextOutA(dc, 0, 0, texts[i], static_cast<int>(std::strlen(texts[i])));
        RECT changed = canvas.Changed();
        // Each thread's extent must match the one measured on the single-threaded canvas, and the
        // opaque cell drawn from 0,0 must end exactly at that extent.
        if (s.cx != expected[i].cx || s.cy != expected[i].cy || changed.right != s.cx ||
            changed.bottom != s.cy)
          ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 6; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace plat
