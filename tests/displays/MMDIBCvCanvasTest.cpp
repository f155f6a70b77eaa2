/*
 * Checks TMMDIBCanvas, a canvas whose pixels live in a GDI DIB section with a 256-entry colour
 * table and a matching logical palette. Small helpers read the table and palette back through GDI
 * and turn entries into COLORREFs. ErrorOf turns a thrown EMMDIBError into its message, so
 * refusals compare as strings. Most tests size the canvas with dibcvtest::Prepare, draw through
 * the static DIB_ calls only while a TDIBDrawingPass on that canvas is open, and then inspect
 * pixel bytes, table colours or palette flags. Palette tests rely on static colours at both ends
 * of the table, with private, background and animated colours placed between entries 10 and 246.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "displays/DibCanvasTestSupport.h"
#include "displays/MMDIBCv.h"
#include "engine/MMDIB.h"
#include "engine/MMUtils.h"

namespace {

using namespace plat;
using dibcvtest::PixelMap;
using displays::EMMDIBError;
using displays::TDIBDrawingPass;
using displays::TMMDIBCanvas;
using displays::TRect;
using C = displays::TMMDIBCanvas;

// Asks for all 256 entries, then shrinks the vector to the count GetDIBColorTable reports. A short
// table, or a failed call returning 0, therefore shows up as a size mismatch instead of trailing
// zero entries.
std::vector<RGBQUAD> ColorTable(TMMDIBCanvas& canvas) {
  std::vector<RGBQUAD> table(256);
  table.resize(GetDIBColorTable(canvas.Handle(), 0, 256, table.data()));
  return table;
}

// Same shrink-to-reported-count pattern as ColorTable, applied to a logical palette.
std::vector<PALETTEENTRY> PaletteEntries(HPALETTE palette) {
  std::vector<PALETTEENTRY> entries(256);
  entries.resize(GetPaletteEntries(palette, 0, 256, entries.data()));
  return entries;
}

// RGBQUAD stores blue first, so the fields are reordered into a COLORREF that compares directly
// with RGB(...). The reserved and flag bytes are dropped.
COLORREF ColorOf(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }
COLORREF ColorOf(const PALETTEENTRY& e) { return RGB(e.peRed, e.peGreen, e.peBlue); }

// Returns the message of an EMMDIBError, or "no error" when the action returns normally. Any other
// exception type propagates and fails the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EMMDIBError& e) {
    return e.Message();
  }
  return "no error";
}

// A fresh canvas is a 1x1, 8-bit DIB whose single pixel is index 0, and entry 0 is black. It has
// no background buffer.
TEST(DIBCanvas, NewCanvasHoldsOneBlackPixelAt8Bits) {
  TMMDIBCanvas canvas(nullptr);
  EXPECT_EQ(canvas.BitsPerPixel(), 8);
  EXPECT_EQ(canvas.Width(), 1);
  EXPECT_EQ(canvas.Height(), 1);
  EXPECT_TRUE(canvas.HandleAllocated());
  ASSERT_NE(canvas.PixelBits(), nullptr);
  EXPECT_EQ(canvas.PixelBits()[0], 0);
  EXPECT_EQ(ColorOf(ColorTable(canvas)[0]), RGB(0, 0, 0));
  EXPECT_EQ(canvas.BackGroundBits(), nullptr);
}

// Setting the width to 0 drops the handle until CheckDIB rebuilds it. The canvas then reports
// width 0 and an empty clip, while the GDI bitmap stays one pixel wide with the requested height
// of 3.
TEST(DIBCanvas, ZeroWidthKeepsAOnePixelDIBWithNothingToClip) {
  TMMDIBCanvas canvas(nullptr);
  canvas.SetWidth(0);
  canvas.SetHeight(3);
  EXPECT_FALSE(canvas.HandleAllocated());  // rebuilt lazily
  canvas.CheckDIB();
  EXPECT_EQ(canvas.Width(), 0);
  const TRect clip = canvas.ClipRect();
  EXPECT_EQ(clip.right - clip.left, 0);
  EXPECT_EQ(clip.bottom, 3);
  DIBSECTION ds;
  ASSERT_EQ(GetObject(GetCurrentObject(canvas.Handle(), OBJ_BITMAP), sizeof ds, &ds), int{sizeof ds});
  EXPECT_EQ(ds.dsBm.bmWidth, 1);
  EXPECT_EQ(ds.dsBm.bmHeight, 3);
  // Because the clip is empty, Clear and FillRect write nothing, so byte 0 keeps 0 instead of 7,
  // and GetPixel reports -1 for a point outside the clip.
  TDIBDrawingPass pass(canvas);
  C::DIB_SetColor(7);
  C::DIB_Clear();
  C::DIB_FillRect(TRect{-5, -5, 5, 5});
  EXPECT_EQ(C::DIB_GetPixel(0, 0), -1);
  EXPECT_EQ(canvas.PixelBits()[0], 0);
}

// A 16-bit request throws and leaves the depth at 8; a 24-bit request rebuilds the DIB, as the GDI
// bitmap confirms.
TEST(DIBCanvas, RefusesDepthsOtherThan8And24) {
  TMMDIBCanvas canvas(nullptr);
  EXPECT_EQ(ErrorOf([&] { canvas.SetBitsPerPixel(16); }), "Bitlength not supported yet");
  EXPECT_EQ(canvas.BitsPerPixel(), 8);
  canvas.SetBitsPerPixel(24);
  DIBSECTION ds;
  GetObject(GetCurrentObject(canvas.Handle(), OBJ_BITMAP), sizeof ds, &ds);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 24);
}

TEST(DIBCanvas, ChangesThatRebuildTheDIBAreRefusedInsideAPass) {
  vcl::TComponent owner(nullptr);
  TMMDIBCanvas canvas(&owner);
  dibcvtest::Prepare(canvas, 4, 2, 8);
  const std::string refused = "TComponent: Attempt to create new DIB while initialized for drawing";
  // While the pass is open, each setter that would rebuild the DIB throws the same message. The
  // checks below show that each refusal happens before any state changes.
  TDIBDrawingPass pass(canvas);
  uint8_t* bits = canvas.PixelBits();
  EXPECT_EQ(ErrorOf([&] { canvas.SetBitsPerPixel(24); }), refused);
  EXPECT_EQ(ErrorOf([&] { canvas.SetPaletteRealize(true); }), refused);
  EXPECT_EQ(ErrorOf([&] { canvas.SetAnimatedColorCount(4); }), refused);
  EXPECT_EQ(ErrorOf([&] { canvas.RecreateDIB(); }), refused);
  // Nothing changed under the pass: same depth, same pixels.
  EXPECT_EQ(canvas.BitsPerPixel(), 8);
  EXPECT_FALSE(canvas.PaletteRealize());
  EXPECT_EQ(canvas.AnimatedColorCount(), 0);
  // The pixel pointer taken under the pass stays valid, so drawing still reaches the same buffer.
  EXPECT_EQ(canvas.PixelBits(), bits);
  C::DIB_SetColor(1);
  C::DIB_Clear();
  EXPECT_EQ(bits[0], 1);
}

// The default palette and the DIB colour table agree entry for entry: entries 0-9 and 246-255 copy
// the system palette, and 10-245 are black.
TEST(DIBCanvas, PaletteHoldsTheStaticColoursAroundABlackMiddle) {
  TMMDIBCanvas canvas(nullptr);
  engine::TGlobalPtr<LOGPALETTE> system(engine::CreateSystemLogPalette());
  const auto table = ColorTable(canvas);
  const auto entries = PaletteEntries(canvas.Palette());
  ASSERT_EQ(table.size(), 256u);
  ASSERT_EQ(entries.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    const bool middle = i >= 10 && i <= 245;
    const COLORREF expected = middle ? RGB(0, 0, 0) : ColorOf(system->palPalEntry[i]);
    EXPECT_EQ(ColorOf(table[i]), expected) << i;
    EXPECT_EQ(ColorOf(entries[i]), expected) << i;
  }
}

TEST(DIBCanvas, PrivatePaletteFillsEntries10To246) {
  // The buffer has room for 300 entries after the 4-byte header, but only 200 are declared.
  std::vector<uint8_t> block(4 + 300 * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = 200;
  for (int i = 0; i < 200; ++i) palette->palPalEntry[i] = PALETTEENTRY{BYTE(i), 7, BYTE(255 - i), 0};
  TMMDIBCanvas canvas(nullptr);
  canvas.SetLogPalette(palette);
  engine::TGlobalPtr<LOGPALETTE> system(engine::CreateSystemLogPalette());
  auto entries = PaletteEntries(canvas.Palette());
  // Private entry i lands at palette entry i. Entries 0-9 keep the system colours, so private
  // entries 0-9 are not used. The copied entries carry PC_NOCOLLAPSE.
  EXPECT_EQ(ColorOf(entries[9]), ColorOf(system->palPalEntry[9]));
  EXPECT_EQ(ColorOf(entries[10]), RGB(10, 7, 245));
  EXPECT_EQ(entries[10].peFlags, PC_NOCOLLAPSE);
  EXPECT_EQ(ColorOf(entries[199]), RGB(199, 7, 56));
  // Entries from the private count (200) up to 246 stay black, and 247 onward keep the system
  // colours.
  EXPECT_EQ(ColorOf(entries[200]), RGB(0, 0, 0));  // past the private palette's count
  EXPECT_EQ(ColorOf(entries[246]), RGB(0, 0, 0));
  EXPECT_EQ(ColorOf(entries[247]), ColorOf(system->palPalEntry[247]));
  // RGB(120, 7, 135) is exactly private entry 120 (120, 7, 255-120), so the conversion yields
  // index 120.
  EXPECT_EQ(canvas.ColorToDIB(RGB(120, 7, 135)), 120);

  // An invalid palette leaves the default one.
  palette->palVersion = 0x200;
  canvas.SetLogPalette(palette);
  entries = PaletteEntries(canvas.Palette());
  EXPECT_EQ(ColorOf(entries[10]), RGB(0, 0, 0));
  palette->palVersion = 0x300;
  palette->palNumEntries = 257;
  canvas.SetLogPalette(palette);
  EXPECT_EQ(ColorOf(PaletteEntries(canvas.Palette())[10]), RGB(0, 0, 0));
}

TEST(DIBCanvas, AnimatedBlockEndsAtEntry246WithColoursNoOtherEntryHolds) {
  struct Case {
    int count;
    int first;
  } cases[] = {{3, 244}, {236, 11}, {1, 246}, {0, 256}};
  for (const Case& c : cases) {
    TMMDIBCanvas canvas(nullptr);
    canvas.SetAnimatedColorCount(c.count);
    EXPECT_EQ(canvas.AnimatedColorCount(), c.count);
    EXPECT_EQ(canvas.AnimatedColorIndex(0), c.first);
    const auto entries = PaletteEntries(canvas.Palette());
    for (int i = c.first; i < 247 && c.count > 0; ++i) {
      // Each animated entry is flagged PC_RESERVED and holds a colour that appears nowhere else in
      // the palette.
      EXPECT_EQ(entries[i].peFlags, PC_RESERVED) << i;
      for (int k = 0; k < 256; ++k) {
        if (k == i) continue;
        EXPECT_NE(ColorOf(entries[k]), ColorOf(entries[i])) << i << " vs " << k;
      }
    }
  }
  TMMDIBCanvas canvas(nullptr);
  canvas.SetAnimatedColorCount(3);
  // The smallest free values, in order: black is taken by entry 0.
  const auto entries = PaletteEntries(canvas.Palette());
  // These COLORREFs are RGB(1,0,0), RGB(2,0,0) and RGB(3,0,0), assigned from 244 upward.
  EXPECT_EQ(ColorOf(entries[244]), 1u);
  EXPECT_EQ(ColorOf(entries[245]), 2u);
  EXPECT_EQ(ColorOf(entries[246]), 3u);
  // 237 and -1 are rejected, and the earlier count of 3 survives.
  EXPECT_EQ(ErrorOf([&] { canvas.SetAnimatedColorCount(237); }), "Invalid count of animated colors");
  EXPECT_EQ(ErrorOf([&] { canvas.SetAnimatedColorCount(-1); }), "Invalid count of animated colors");
  EXPECT_EQ(canvas.AnimatedColorCount(), 3);
}

TEST(DIBCanvas, AnimationChangesTheColourTableNotThePixels) {
  TMMDIBCanvas canvas(nullptr);
  dibcvtest::Prepare(canvas, 3, 1, 8);
  // Two animated colours occupy 245 and 246, so AnimatedColorIndex(1) is 246.
  canvas.SetAnimatedColorCount(2);
  {
    TDIBDrawingPass pass(canvas);
    C::DIB_SetColor(canvas.AnimatedColorIndex(1));
    C::DIB_HLine(0, 2, 0);
  }
  // Four bytes cover the three 8-bit pixels plus the padding that rounds a DIB row to 4 bytes.
  std::vector<uint8_t> before(canvas.PixelBits(), canvas.PixelBits() + 4);
  canvas.SetAnimatedColor(1, vcl::clRed);
  EXPECT_EQ(std::vector<uint8_t>(canvas.PixelBits(), canvas.PixelBits() + 4), before);
  EXPECT_EQ(ColorOf(ColorTable(canvas)[246]), RGB(255, 0, 0));
  EXPECT_EQ(ColorOf(PaletteEntries(canvas.Palette())[246]), RGB(255, 0, 0));
  EXPECT_EQ(PaletteEntries(canvas.Palette())[246].peFlags, PC_RESERVED);
  // GetPixel goes through the updated colour table, so pixel 1 now reads red without any byte
  // changing. Pixel 2 was not covered by the line and stays black.
  EXPECT_EQ(GetPixel(canvas.Handle(), 1, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(canvas.Handle(), 2, 0), RGB(0, 0, 0));
  // With two animated colours, only indices 0 and 1 are accepted.
  EXPECT_EQ(ErrorOf([&] { canvas.SetAnimatedColor(2, vcl::clRed); }), "Invalidate animated color index");
  EXPECT_EQ(ErrorOf([&] { canvas.SetAnimatedColor(-1, vcl::clRed); }), "Invalidate animated color index");
}

TEST(DIBCanvas, BatchesWriteOnlyAtTheOutermostEnd) {
  TMMDIBCanvas canvas(nullptr);
  canvas.SetAnimatedColorCount(2);
  const COLORREF first = ColorOf(ColorTable(canvas)[245]);
  // Nested BeginAnimate calls defer colour writes. The inner EndAnimate leaves entry 246 at its
  // initial RGB(2,0,0); only the outermost EndAnimate writes the table and palette.
  canvas.BeginAnimate();
  canvas.BeginAnimate();
  canvas.SetAnimatedColor(1, vcl::clLime);
  canvas.EndAnimate();
  EXPECT_EQ(ColorOf(ColorTable(canvas)[246]), 2u) << "an inner end writes nothing";
  canvas.EndAnimate();
  EXPECT_EQ(ColorOf(ColorTable(canvas)[245]), first);
  EXPECT_EQ(ColorOf(ColorTable(canvas)[246]), RGB(0, 255, 0));
  EXPECT_EQ(ColorOf(PaletteEntries(canvas.Palette())[246]), RGB(0, 255, 0));
  // An unmatched end changes nothing.
  canvas.EndAnimate();
  canvas.SetAnimatedColor(0, vcl::clBlue);
  EXPECT_EQ(ColorOf(ColorTable(canvas)[245]), RGB(0, 0, 255));
}

TEST(DIBCanvas, ColoursConvertToPixelValuesOfTheDepth) {
  TMMDIBCanvas canvas(nullptr);
  const auto entries = PaletteEntries(canvas.Palette());
  // At 8 bits a colour becomes the index of a palette entry holding it, and DIB_SetTColor uses the
  // same conversion for drawing.
  const int red = canvas.ColorToDIB(vcl::clRed);
  EXPECT_EQ(ColorOf(entries[red]), RGB(255, 0, 0));
  {
    TDIBDrawingPass pass(canvas);
    canvas.DIB_SetTColor(vcl::clRed);
    C::DIB_Clear();
    EXPECT_EQ(C::DIB_GetPixel(0, 0), red);
  }
  // At 24 bits the value is a packed colour instead of an index, and each pixel is stored with
  // blue in its first byte.
  canvas.SetBitsPerPixel(24);
  EXPECT_EQ(canvas.ColorToDIB(vcl::clRed), 0x0000FF);
  TDIBDrawingPass pass(canvas);
  canvas.DIB_SetTColor(vcl::clBlue);
  C::DIB_Clear();
  const uint8_t* p = canvas.PixelBits();
  EXPECT_EQ(p[0], 255);  // blue byte first
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 0);
}

// A 24-bit bitmap: red in the top-left pixel, blue everywhere else.
std::unique_ptr<vcl::TBitmap> MarkedBitmap(int width, int height) {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetPixelFormat(vcl::pf24bit);
  bitmap->SetSize(width, height);
  // Blue fill plus one red pixel at the origin makes every tile start visible in the background.
  bitmap->Canvas()->Brush()->SetColor(vcl::clBlue);
  bitmap->Canvas()->FillRect(TRect{0, 0, width, height});
  bitmap->Canvas()->SetPixels(0, 0, vcl::clRed);
  return bitmap;
}

TEST(DIBCanvas, BackgroundIsTiledFromTheTopLeftCorner) {
  TMMDIBCanvas canvas(nullptr);
  dibcvtest::Prepare(canvas, 300, 100, 24);
  canvas.SetStretchBackGround(false);
  auto bitmap = MarkedBitmap(128, 128);
  canvas.SetBackGroundBitmap(bitmap.get());
  ASSERT_NE(canvas.BackGroundBits(), nullptr);
  const uint8_t* bg = canvas.BackGroundBits();
  // Unstretched, the 128-pixel tile repeats from the top-left corner: the red marker appears at x
  // = 0, 128 and 256. Row 99 is still inside the first tile row, so it is blue.
  for (int x : {0, 128, 256}) EXPECT_EQ(dibcvtest::RawPixel(canvas, bg, x, 0), 0x0000FFu) << x;
  for (int x : {1, 127, 129, 299}) EXPECT_EQ(dibcvtest::RawPixel(canvas, bg, x, 0), 0xFF0000u) << x;
  EXPECT_EQ(dibcvtest::RawPixel(canvas, bg, 0, 99), 0xFF0000u);
  // The drawing DIB itself starts black.
  EXPECT_EQ(dibcvtest::RawPixel(canvas, canvas.PixelBits(), 0, 0), 0u);
}

TEST(DIBCanvas, BackgroundIsStretchedOverTheWholeDIB) {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetPixelFormat(vcl::pf24bit);
  bitmap->SetSize(2, 1);
  bitmap->Canvas()->SetPixels(0, 0, vcl::clRed);
  bitmap->Canvas()->SetPixels(1, 0, vcl::clBlue);
  TMMDIBCanvas canvas(nullptr);
  dibcvtest::Prepare(canvas, 10, 4, 24);
  canvas.SetBackGroundBitmap(bitmap.get());
  const uint8_t* bg = canvas.BackGroundBits();
  ASSERT_NE(bg, nullptr);
  // Stretching 2x1 over 10x4 gives red to x 0-4 and blue to x 5-9 on every row.
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(dibcvtest::RawPixel(canvas, bg, 0, y), 0x0000FFu);
    EXPECT_EQ(dibcvtest::RawPixel(canvas, bg, 4, y), 0x0000FFu);
    EXPECT_EQ(dibcvtest::RawPixel(canvas, bg, 5, y), 0xFF0000u);
    EXPECT_EQ(dibcvtest::RawPixel(canvas, bg, 9, y), 0xFF0000u);
  }
  // Copied under a frame as the displays do; emptied by assigning nothing.
  {
    TDIBDrawingPass pass(canvas);
    // The background buffer matches the DIB's layout, so it copies straight into the drawing
    // pixels.
    C::DIB_CopyRect(canvas.BackGroundBits(), 0, 0, 10, 4, 0, 0);
  }
  EXPECT_EQ(dibcvtest::RawPixel(canvas, canvas.PixelBits(), 9, 3), 0xFF0000u);
  canvas.SetBackGroundBitmap(nullptr);
  EXPECT_EQ(canvas.BackGroundBits(), nullptr);
}

TEST(DIBCanvas, BackgroundColoursFillThePaletteAt8Bits) {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetPixelFormat(vcl::pf8bit);
  bitmap->SetSize(2, 2);
  std::vector<PALETTEENTRY> colours(256);
  for (int i = 0; i < 256; ++i) colours[i] = PALETTEENTRY{BYTE(i), BYTE(100), BYTE(3), 0};
  // The allocation is the 4-byte header plus 256 four-byte entries.
  engine::TGlobalPtr<LOGPALETTE> log(static_cast<LOGPALETTE*>(engine::GlobalAllocZeroed(4 + 256 * 4)));
  log->palVersion = 0x300;
  log->palNumEntries = 256;
  std::memcpy(log->palPalEntry, colours.data(), 256 * 4);
  bitmap->SetPalette(CreatePalette(log.get()));
  TMMDIBCanvas canvas(nullptr);
  canvas.SetBackGroundBitmap(bitmap.get());
  const auto entries = PaletteEntries(canvas.Palette());
  // An 8-bit background's colours fill the canvas palette at their own indices from 10 through
  // 244. Entry 245 stays black.
  EXPECT_EQ(ColorOf(entries[10]), RGB(10, 100, 3));
  EXPECT_EQ(ColorOf(entries[244]), RGB(244, 100, 3));
  EXPECT_EQ(ColorOf(entries[245]), RGB(0, 0, 0));
}

TEST(DIBCanvas, DrawToDCCopiesThePartInsideTheDIB) {
  TMMDIBCanvas canvas(nullptr);
  dibcvtest::Prepare(canvas, 3, 2, 24);
  {
    TDIBDrawingPass pass(canvas);
    C::DIB_SetColor(RGB(10, 20, 30));
    C::DIB_Clear();
    C::DIB_SetPixel(2, 1, RGB(200, 0, 0));
    TMMDIBCanvas target(nullptr);
    // A target canvas is a separate DIB; its own pass is not opened here.
    dibcvtest::Prepare(target, 6, 4, 24);
    // Source pixel (x, y) lands at target (x - 1 + 1, y - 0 + 1) here, so source (2,1) maps to
    // target (2,2). Target x = 3 corresponds to source x = 3, which is past the 3-pixel width, so
    // nothing is drawn there.
    canvas.DrawToDC(target.Handle(), TRect{1, 1, 6, 6}, 1, 0);
    EXPECT_EQ(GetPixel(target.Handle(), 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(target.Handle(), 1, 1), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(target.Handle(), 2, 2), RGB(200, 0, 0));
    EXPECT_EQ(GetPixel(target.Handle(), 3, 1), RGB(0, 0, 0));  // beyond the DIB
    canvas.SetPaletteMapped(true);
    // No assertion follows: with palette mapping on, a null DC only has to complete without
    // throwing.
    canvas.DrawToDC(nullptr, TRect{0, 0, 3, 2}, 0, 0);
  }
}

TEST(DIBCanvas, DrawToDCRealisesThePaletteAndPutsTheOldOneBack) {
  TMMDIBCanvas canvas(nullptr);
  canvas.SetPaletteRealize(true);
  TMMDIBCanvas target(nullptr);
  HDC dc = target.Handle();
  HPALETTE before = static_cast<HPALETTE>(GetCurrentObject(dc, OBJ_PAL));
  // With realisation on, DrawToDC selects the canvas palette into the target DC and must restore
  // the DC's previous palette before returning.
  canvas.DrawToDC(dc, TRect{0, 0, 1, 1}, 0, 0);
  EXPECT_EQ(static_cast<HPALETTE>(GetCurrentObject(dc, OBJ_PAL)), before);
}

}  // namespace
