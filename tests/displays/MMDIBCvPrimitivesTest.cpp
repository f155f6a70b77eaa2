/*
 * Checks the static DIB_ drawing primitives of TMMDIBCanvas pixel by pixel. Each PixelCase draws
 * inside a TDIBDrawingPass into a black DIB that the test support prepares. PixelMap then turns
 * the result into text, where '.' is black, '#' is ink 1, 'o' is ink 2 and 'x' is ink 3, and every
 * case runs at 8 and at 24 bits. DrawAreas reruns the cases with a draw area that limits the
 * output, and Padding checks that no primitive writes into row padding. Single tests cover Clear,
 * PutColumn and the sine table.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "displays/DibCanvasTestSupport.h"
#include "displays/MMDIBCv.h"

namespace {

using dibcvtest::Ink;
using dibcvtest::PixelMap;
using displays::TDIBDrawingPass;
using displays::TMMDIBCanvas;
using Canvas = displays::TMMDIBCanvas;
using displays::TRect;

// One drawing on a black DIB, with ink 1 as the current colour when it starts;
// the same map is expected at 8 and at 24 bits.
struct PixelCase {
  // Gives the test-name part and is what PrintTo prints.
  const char* name;
  int width;
  int height;
  // Receives the Ink of the current depth so that colours can be given as ink numbers, and the
  // canvas for cases that need its PixelBits.
  std::function<void(const Ink&, TMMDIBCanvas&)> draw;
  // One line per row, each ending in a newline, in PixelMap's characters.
  const char* expected;
};

// Lets gtest print a case by its name instead of by its bytes.
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

const std::vector<PixelCase>& Cases() {
  // Built once, and both the instantiation and AreaCases read this same vector.
  static const std::vector<PixelCase> cases = {
      // Lines leave out their end point: the larger x of a horizontal line,
      // the larger y of a vertical one, the second end of a slanted one.
      {"LineToLeftwardThenUp", 12, 7,
       [](const Ink&, Canvas&) {
         Canvas::DIB_MoveTo(10, 5);
         Canvas::DIB_LineTo(0, 5);  // x = 0..9, position now (0, 5)
         Canvas::DIB_LineTo(0, 2);  // rows 2..4
       },
       "............\n"
       "............\n"
       "#...........\n"
       "#...........\n"
       "#...........\n"
       "##########..\n"
       "............\n"},
      {"ZeroLengthLineDrawsNothing", 3, 3, [](const Ink&, Canvas&) { Canvas::DIB_Line(1, 1, 1, 1); },
       "...\n"
       "...\n"
       "...\n"},
      {"SteepLine", 3, 4, [](const Ink&, Canvas&) { Canvas::DIB_Line(0, 0, 1, 3); },
       "#..\n"
       "#..\n"
       ".#.\n"
       "...\n"},
      {"SteepLineDrawnBackwardsIsTheSame", 3, 4, [](const Ink&, Canvas&) { Canvas::DIB_Line(1, 3, 0, 0); },
       "#..\n"
       "#..\n"
       ".#.\n"
       "...\n"},
      {"ShallowLineUpward", 6, 3, [](const Ink&, Canvas&) { Canvas::DIB_Line(0, 2, 5, 0); },
       "....#.\n"
       "..##..\n"
       "##....\n"},
      {"DiagonalClippedAtBothEnds", 6, 6, [](const Ink&, Canvas&) { Canvas::DIB_Line(-3, -3, 10, 10); },
       "#.....\n"
       ".#....\n"
       "..#...\n"
       "...#..\n"
       "....#.\n"
       "......\n"},
      {"LineRunningOffTheRightEdge", 6, 3, [](const Ink&, Canvas&) { Canvas::DIB_Line(-4, 1, 20, 1); },
       "......\n"
       "######\n"
       "......\n"},
      {"LinesOnTheRightAndBottomEdgesDrawNothing", 4, 3,
       [](const Ink&, Canvas&) {
         // With width 4 and height 3, x = 4 and y = 3 lie just outside, so each of these four
         // spans lies wholly past the right or bottom edge.
         Canvas::DIB_Line(4, 0, 4, 3);
         Canvas::DIB_Line(0, 3, 4, 3);
         Canvas::DIB_VLine(4, 0, 3);
         Canvas::DIB_HLine(0, 4, 3);
       },
       "....\n"
       "....\n"
       "....\n"},
      {"XorLineTogglesWithTheInvertedColour", 5, 2,
       [](const Ink& ink, Canvas&) {
         // Row 0 is filled with ink 3 first so the xor line has something to toggle.
         Canvas::DIB_SetColor(ink(3));
         Canvas::DIB_HLine(0, 5, 0);
         // The map expects each xor to toggle by ink 1 when the colour is set to its inverse.
         Canvas::DIB_SetColor(ink.Not(1));
         Canvas::DIB_XorLine(0, 0, 3, 0);  // 3 xor 1 = 2
         Canvas::DIB_XorLine(1, 1, 4, 1);
         Canvas::DIB_XorLine(2, 1, 3, 1);  // toggled back
       },
       "oooxx\n"
       ".#.#.\n"},
      {"HorizontalSpansOrderAndClip", 6, 3,
       [](const Ink&, Canvas&) {
         // HLine takes x1, x2 and y and leaves x2 out: (4, 1) is reordered to x = 1..3, (-5, 2)
         // clips to 0..1, (3, 99) clips to 3..5, and the last two spans lie wholly outside.
         Canvas::DIB_HLine(4, 1, 0);
         Canvas::DIB_HLine(-5, 2, 1);
         Canvas::DIB_HLine(3, 99, 2);
         Canvas::DIB_HLine(-9, -1, 2);
         Canvas::DIB_HLine(6, 9, 2);
       },
       ".###..\n"
       "##....\n"
       "...###\n"},
      {"VerticalSpansOrderAndClip", 3, 5,
       [](const Ink&, Canvas&) {
         // VLine takes x, y1 and y2 the same way: (3, 1) gives rows 1..2, (-4, 2) gives rows 0..1,
         // (3, 50) gives rows 3..4, and x = -1 is off the DIB.
         Canvas::DIB_VLine(0, 3, 1);
         Canvas::DIB_VLine(1, -4, 2);
         Canvas::DIB_VLine(2, 3, 50);
         Canvas::DIB_VLine(-1, 0, 5);
       },
       ".#.\n"
       "##.\n"
       "#..\n"
       "..#\n"
       "..#\n"},
      {"DashedSpans", 12, 5,
       [](const Ink&, Canvas&) {
         Canvas::DIB_HLineDashed(0, 10, 0);  // offsets 0-3 and 8-9
         Canvas::DIB_HLineDashed(0, 3, 1);   // too short
         Canvas::DIB_HLineDashed(9, 13, 2);  // 3 pixels after clipping
         Canvas::DIB_VLineDashed(11, 1, 4);  // all 3
       },
       "####....##..\n"
       "...........#\n"
       "...........#\n"
       "...........#\n"
       "............\n"},
      {"DottedSpans", 6, 6,
       [](const Ink&, Canvas&) {
         // The last argument is the gap between dots: gap 1 gives x = 0, 2, 4 out of 0..4, gap 2
         // gives x = 0 and 3 on row 2, and the vertical span at x = 5 gets rows 2 and 5 the same
         // way.
         Canvas::DIB_HLineDotted(0, 5, 0, 1);
         Canvas::DIB_HLineDotted(5, 0, 1, 0);  // gap 0 counts as 1
         Canvas::DIB_HLineDotted(0, 6, 2, 2);
         Canvas::DIB_VLineDotted(5, 2, 6, 2);
       },
       "#.#.#.\n"
       "#.#.#.\n"
       "#..#.#\n"
       "......\n"
       "......\n"
       ".....#\n"},
      {"FillRectOrdersCornersAndClips", 5, 4,
       [](const Ink& ink, Canvas&) {
         // The corners are reordered, so {3, 2, 1, 0} fills columns 1..2 of rows 0..1, with right
         // and bottom left out.
         Canvas::DIB_FillRect(TRect{3, 2, 1, 0});
         Canvas::DIB_SetColor(ink(2));
         // This one clips to columns 3..4 of rows 2..3, and the next rectangle ends left of the
         // DIB.
         Canvas::DIB_FillRect(TRect{3, 2, 9, 9});
         Canvas::DIB_FillRect(TRect{-3, -3, -1, 9});
         Canvas::DIB_FillRect(TRect{0, 3, 0, 4});  // no width
       },
       ".##..\n"
       ".##..\n"
       "...oo\n"
       "...oo\n"},
      {"XorRect", 4, 3,
       [](const Ink& ink, Canvas&) {
         // XorRect xors the colour as given: 1 xor 3 = 2 in column 1, and 0 xor 3 = 3 in columns
         // 2..3.
         Canvas::DIB_FillRect(TRect{0, 0, 2, 3});
         Canvas::DIB_SetColor(ink(3));
         Canvas::DIB_XorRect(TRect{1, 1, 4, 3});
       },
       "##..\n"
       "#oxx\n"
       "#oxx\n"},
      {"DottedFillOfThreeByThreeDrawsTheCorners", 5, 5,
       [](const Ink&, Canvas&) {
         // Dots fall on every other pixel from the rectangle's corner, so at columns and rows 1
         // and 3 of the range 1..3.
         Canvas::DIB_FillRectDotted(TRect{1, 1, 4, 4}, true);
       },
       ".....\n"
       ".#.#.\n"
       ".....\n"
       ".#.#.\n"
       ".....\n"},
      {"DottedFillCountsFromTheClippedCorner", 4, 3,
       [](const Ink&, Canvas&) {
         // After clipping the count starts at (0, 0), so dots fall at x = 0, 2 and y = 0, 2, where
         // counting from -1 would have put them at odd positions.
         Canvas::DIB_FillRectDotted(TRect{-1, -1, 4, 3}, true);
       },
       "#.#.\n"
       "....\n"
       "#.#.\n"},
      {"UndottedFillIsAFill", 3, 2,
       [](const Ink&, Canvas&) {
         // false fills every pixel of the rectangle, leaving out its right and bottom edges.
         Canvas::DIB_FillRectDotted(TRect{0, 0, 2, 2}, false);
       },
       "##.\n"
       "##.\n"},
      {"FrameRect", 5, 4, [](const Ink&, Canvas&) { Canvas::DIB_FrameRect(0, 0, 4, 4); },
       "####.\n"
       "#..#.\n"
       "#..#.\n"
       "####.\n"},
      {"XorVerticalSpans", 2, 3,
       [](const Ink& ink, Canvas&) {
         // The area is filled with 3, then ink 1 is xored into rows 0..1 of column 0 to give 2,
         // while row 2 stays 3.
         Canvas::DIB_SetColor(ink(3));
         Canvas::DIB_FillRect(TRect{0, 0, 2, 3});
         Canvas::DIB_SetColor(ink(1));
         Canvas::DIB_XorVLine(0, 0, 2);
         // The reversed ends (3, 1) are reordered to rows 1..2 of column 1, and the map expects a
         // xor by 3 there, taking them to 0.
         Canvas::DIB_SetColor(ink.Not(3));
         Canvas::DIB_XorNotVLine(1, 3, 1);
       },
       "ox\n"
       "o.\n"
       "x.\n"},
      {"SetPixelClipsAndGetPixelReadsBack", 3, 2,
       [](const Ink& ink, Canvas&) {
         // (2, 1) is the last pixel, and the other three calls fall one step past the right, left
         // and bottom edges and draw nothing.
         Canvas::DIB_SetPixel(2, 1, ink(2));
         Canvas::DIB_SetPixel(3, 0, ink(1));
         Canvas::DIB_SetPixel(-1, 0, ink(1));
         Canvas::DIB_SetPixel(0, 2, ink(1));
         EXPECT_EQ(Canvas::DIB_GetPixel(2, 1), ink(2));
         EXPECT_EQ(Canvas::DIB_GetPixel(0, 0), 0);
         // Reading outside the DIB returns -1 rather than a colour.
         EXPECT_EQ(Canvas::DIB_GetPixel(3, 0), -1);
         EXPECT_EQ(Canvas::DIB_GetPixel(0, -1), -1);
       },
       "...\n"
       "..o\n"},
      {"FillEllipseRadiusOne", 5, 5, [](const Ink&, Canvas&) { Canvas::DIB_FillEllipse(2, 2, 1, 1); },
       ".....\n"
       "..#..\n"
       ".###.\n"
       "..#..\n"
       ".....\n"},
      {"FillEllipseWithoutRadiusDrawsNothing", 3, 3,
       [](const Ink&, Canvas&) {
         // A zero or negative radius on either axis draws nothing.
         Canvas::DIB_FillEllipse(1, 1, 0, 1);
         Canvas::DIB_FillEllipse(1, 1, 1, -1);
       },
       "...\n"
       "...\n"
       "...\n"},
      {"FillEllipseClippedAtTheCorner", 4, 3,
       [](const Ink&, Canvas&) { Canvas::DIB_FillEllipse(0, 0, 3, 2); },
       "####\n"
       "###.\n"
       "##..\n"},
      {"FillEllipse", 13, 9, [](const Ink&, Canvas&) { Canvas::DIB_FillEllipse(6, 4, 5, 3); },
       ".............\n"
       "....#####....\n"
       "..#########..\n"
       ".###########.\n"
       ".###########.\n"
       ".###########.\n"
       "..#########..\n"
       "....#####....\n"
       ".............\n"},
      // Angles run counter-clockwise from three o'clock; both ends are drawn.
      {"ArcWholeCircle", 7, 7, [](const Ink&, Canvas&) { Canvas::DIB_Arc(3, 3, 0, 360, 3, 3); },
       "..###..\n"
       ".#...#.\n"
       "#.....#\n"
       "#.....#\n"
       "#.....#\n"
       ".#...#.\n"
       "..###..\n"},
      {"ArcFirstQuarter", 7, 7, [](const Ink&, Canvas&) { Canvas::DIB_Arc(3, 3, 0, 90, 3, 3); },
       "...##..\n"
       ".....#.\n"
       "......#\n"
       "......#\n"
       ".......\n"
       ".......\n"
       ".......\n"},
      {"ArcPassingAngleZero", 7, 7, [](const Ink&, Canvas&) { Canvas::DIB_Arc(3, 3, 90, 0, 3, 3); },
       "..##...\n"
       ".#.....\n"
       "#......\n"
       "#.....#\n"
       "#.....#\n"
       ".#...#.\n"
       "..###..\n"},
      {"ArcOfNoSpanDrawsNothing", 3, 3, [](const Ink&, Canvas&) { Canvas::DIB_Arc(1, 1, 45, 45, 1, 1); },
       "...\n"
       "...\n"
       "...\n"},
      {"CopyShiftedOneRightInPlace", 5, 2,
       [](const Ink& ink, Canvas& canvas) {
         Canvas::DIB_SetPixel(0, 0, ink(1));
         Canvas::DIB_SetPixel(1, 0, ink(2));
         Canvas::DIB_SetPixel(2, 0, ink(3));
         Canvas::DIB_SetPixel(0, 1, ink(3));
         // The arguments read as destination x, y, width and height, then source x and y, so
         // columns 0..3 move to 1..4. Because the copy overlaps its source it must run right to
         // left, since copying left to right would smear ink 1 along row 0.
         Canvas::DIB_CopyRect(canvas.PixelBits(), 1, 0, 4, 2, 0, 0);
       },
       "##ox.\n"
       "xx...\n"},
      {"CopyShiftedOneRowDownInPlace", 2, 4,
       [](const Ink& ink, Canvas& canvas) {
         Canvas::DIB_SetPixel(0, 0, ink(1));
         Canvas::DIB_SetPixel(1, 1, ink(2));
         Canvas::DIB_SetPixel(0, 2, ink(3));
         // Rows 0..2 move to rows 1..3, and an overlapping downward copy must start from the
         // bottom row.
         Canvas::DIB_CopyRect(canvas.PixelBits(), 0, 1, 2, 3, 0, 0);
       },
       "#.\n"
       "#.\n"
       ".o\n"
       "x.\n"},
      {"CopyShiftedUpAndLeftInPlace", 3, 3,
       [](const Ink& ink, Canvas& canvas) {
         Canvas::DIB_SetPixel(1, 1, ink(1));
         Canvas::DIB_SetPixel(2, 1, ink(2));
         Canvas::DIB_SetPixel(2, 2, ink(3));
         // The 2x2 block at (1, 1) moves to (0, 0), while column 2 and row 2 keep their old
         // pixels.
         Canvas::DIB_CopyRect(canvas.PixelBits(), 0, 0, 2, 2, 1, 1);
       },
       "#o.\n"
       ".xo\n"
       "..x\n"},
      // A copy whose source starts left of the DIB keeps every pixel in the
      // place it would have without clipping.
      {"CopyFromPartlyOutsideKeepsPixelsInPlace", 6, 1,
       [](const Ink& ink, Canvas& canvas) {
         Canvas::DIB_SetPixel(0, 0, ink(1));
         Canvas::DIB_SetPixel(1, 0, ink(2));
         // Source columns -2..1 map to destination columns 2..5, so destination 2..3 stay
         // unchanged and source columns 0..1 land at 4..5.
         Canvas::DIB_CopyRect(canvas.PixelBits(), 2, 0, 4, 1, -2, 0);
         Canvas::DIB_CopyRect(canvas.PixelBits(), -1, 0, 1, 1, 0, 0);  // wholly outside
       },
       "#o..#o\n"},
      {"CopyToPartlyOutsideKeepsPixelsInPlace", 4, 1,
       [](const Ink& ink, Canvas& canvas) {
         Canvas::DIB_SetPixel(2, 0, ink(1));
         Canvas::DIB_SetPixel(3, 0, ink(2));
         // Destination columns -2..1 take source columns 1..4, and only destination 0 has both
         // sides inside, so it gets ink 2 from column 3. The next copy has zero width.
         Canvas::DIB_CopyRect(canvas.PixelBits(), -2, 0, 4, 1, 1, 0);
         Canvas::DIB_CopyRect(canvas.PixelBits(), 0, 0, 0, 1, 0, 0);
       },
       "o.#o\n"},
      {"PrimitivesAfterThePassDrawNothing", 2, 1, [](const Ink&, Canvas&) {}, "..\n"},
  };
  return cases;
}

// Each parameter pairs a case with a bit depth.
class Pixels : public testing::TestWithParam<std::tuple<PixelCase, int>> {};

TEST_P(Pixels, MatchTheMap) {
  const auto& [c, bits] = GetParam();
  TMMDIBCanvas canvas(nullptr);
  dibcvtest::Prepare(canvas, c.width, c.height, bits);
  const Ink ink{bits};
  {
    // The scope ends the pass before the calls below.
    TDIBDrawingPass pass(canvas);
    Canvas::DIB_SetColor(ink(1));
    c.draw(ink, canvas);
  }
  // Nothing may reach the DIB once the pass is over.
  Canvas::DIB_FillRect(TRect{0, 0, c.width, c.height});
  Canvas::DIB_Clear();
  Canvas::DIB_LineTo(c.width, c.height);
  EXPECT_EQ(PixelMap(canvas), c.expected);
}

// Test names join the case name and the depth, as in SteepLine_8.
INSTANTIATE_TEST_SUITE_P(AtBothDepths, Pixels,
                         testing::Combine(testing::ValuesIn(Cases()), testing::Values(8, 24)),
                         [](const testing::TestParamInfo<Pixels::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

// Within a draw area every primitive puts exactly the pixels the whole
// drawing puts there, and none outside: a display redraws a part of its
// picture as a whole redraw leaves it. Areas of every span of columns and of
// rows. Drawings that read the DIB itself (copies within it, GetPixel) read
// what the area left out, so they are not among them.
std::vector<PixelCase> AreaCases() {
  std::vector<PixelCase> cases;
  for (const PixelCase& c : Cases()) {
    const std::string name = c.name;
    // Cases are matched by name, so a new case that reads the DIB must have Copy or GetPixel in
    // its name to be left out.
    if (name.find("Copy") == std::string::npos && name.find("GetPixel") == std::string::npos)
      cases.push_back(c);
  }
  return cases;
}

class DrawAreas : public testing::TestWithParam<std::tuple<PixelCase, int>> {};

TEST_P(DrawAreas, HoldThePixelsOfTheWholeDrawing) {
  const auto& [c, bits] = GetParam();
  const Ink ink{bits};
  auto draw = [&](const TRect& area) {
    // Each area gets a fresh canvas, and the pass ends when the lambda returns while the heap
    // canvas lives on in the returned pointer.
    auto canvas = std::make_unique<TMMDIBCanvas>(nullptr);
    dibcvtest::Prepare(*canvas, c.width, c.height, bits);
    TDIBDrawingPass pass(*canvas);
    // The draw area is set inside the pass, before the colour and the drawing.
    TMMDIBCanvas::DIB_SetDrawArea(area);
    TMMDIBCanvas::DIB_SetColor(ink(1));
    c.draw(ink, *canvas);
    return canvas;
  };
  // The test takes an empty TRect as the unrestricted drawing.
  const std::string whole = PixelMap(*draw(TRect{}));
  std::vector<TRect> areas;
  // Areas are every column span [a, b) over the full height, then every row span over the full
  // width, so a width of 6 gives 21 column areas.
  for (int a = 0; a < c.width; ++a)
    for (int b = a + 1; b <= c.width; ++b) areas.push_back(TRect{a, 0, b, c.height});
  for (int a = 0; a < c.height; ++a)
    for (int b = a + 1; b <= c.height; ++b) areas.push_back(TRect{0, a, c.width, b});
  for (const TRect& area : areas) {
    std::string expected = whole;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        if (x < area.left || x >= area.right || y < area.top || y >= area.bottom)
          expected[static_cast<size_t>(y * (c.width + 1) + x)] = '.';
    EXPECT_EQ(PixelMap(*draw(area)), expected)
        << "area " << area.left << "," << area.top << " to " << area.right << "," << area.bottom;
  }
}

INSTANTIATE_TEST_SUITE_P(AtBothDepths, DrawAreas,
                         testing::Combine(testing::ValuesIn(AreaCases()), testing::Values(8, 24)),
                         [](const testing::TestParamInfo<DrawAreas::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace

namespace {

// Row padding lies just right of the clip rectangle: a primitive that writes
// one pixel too far shows up there.
class Padding : public testing::TestWithParam<int> {};

TEST_P(Padding, StaysUntouchedByClippedDrawing) {
  const int bits = GetParam();
  TMMDIBCanvas canvas(nullptr);
  dibcvtest::Prepare(canvas, 5, 5, bits);
  {
    TDIBDrawingPass pass(canvas);
    Canvas::DIB_SetColor(Ink{bits}(1));
    // The line ends step from beyond one side of the 5x5 DIB to beyond the other.
    for (int x1 = -7; x1 <= 12; x1 += 3)
      for (int y1 = -7; y1 <= 12; y1 += 3)
        for (int x2 = -6; x2 <= 11; x2 += 4)
          for (int y2 = -6; y2 <= 11; y2 += 4) {
            Canvas::DIB_Line(x1, y1, x2, y2);
            Canvas::DIB_XorLine(x1, y1, x2, y2);
          }
    for (int c = -2; c <= 7; ++c) {
      Canvas::DIB_FillEllipse(c, 2, 3, 2);
      Canvas::DIB_Arc(c, c, 0, 360, 3, 4);
      Canvas::DIB_FillRect(TRect{c, c, c + 3, c + 3});
      Canvas::DIB_FillRectDotted(TRect{c, -c, c + 4, 9}, true);
      Canvas::DIB_HLineDotted(c, 9, c, 1);
      Canvas::DIB_HLineDashed(-9, c + 4, c);
      Canvas::DIB_VLineDashed(c, -3, 9);
      const uint8_t column[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
      Canvas::DIB_PutColumn(c, c - 4, column, 12);
      // Copies within the DIB, with source and destination sliding across opposite edges.
      Canvas::DIB_CopyRect(canvas.PixelBits(), c, 2 - c, 4, 4, 2 - c, c);
    }
  }
  // Five pixels use 5 bytes at 8 bits and 15 at 24, and every byte after that up to the stride is
  // padding, which must still read 0.
  const int used = 5 * bits / 8;
  const int stride = dibcvtest::Stride(canvas);
  for (int y = 0; y < 5; ++y)
    for (int i = used; i < stride; ++i)
      EXPECT_EQ(dibcvtest::Row(canvas, canvas.PixelBits(), y)[i], 0) << "row " << y << " byte " << i;
}

INSTANTIATE_TEST_SUITE_P(AtBothDepths, Padding, testing::Values(8, 24),
                         [](const auto& info) { return std::to_string(info.param) + "Bits"; });

TEST(Clear, FillsTheRowPaddingAt8BitsAndOnlyThePixelsAt24) {
  for (int bits : {8, 24}) {
    TMMDIBCanvas canvas(nullptr);
    dibcvtest::Prepare(canvas, 3, 2, bits);
    {
      TDIBDrawingPass pass(canvas);
      Canvas::DIB_SetColor(Ink{bits}(2));
      Canvas::DIB_Clear();
    }
    EXPECT_EQ(PixelMap(canvas), "ooo\nooo\n");
    const int stride = dibcvtest::Stride(canvas);
    // At 8 bits Clear is expected to fill whole rows, padding included, with the byte 2, while at
    // 24 bits the padding stays 0.
    const uint8_t padding = bits == 8 ? 2 : 0;
    for (int y = 0; y < 2; ++y)
      for (int i = 3 * bits / 8; i < stride; ++i)
        EXPECT_EQ(dibcvtest::Row(canvas, canvas.PixelBits(), y)[i], padding);
  }
}

TEST(PutColumn, StartsItsDataAtTheFirstVisibleRowAndIgnores24Bits) {
  const uint8_t data[4] = {1, 2, 3, 1};
  TMMDIBCanvas canvas(nullptr);
  dibcvtest::Prepare(canvas, 3, 3, 8);
  {
    TDIBDrawingPass pass(canvas);
    Canvas::DIB_PutColumn(0, 1, data, 4);   // rows 1 and 2 take data 0 and 1
    Canvas::DIB_PutColumn(2, -2, data, 4);  // rows 0 and 1 take data 0 and 1
    // A count of 0 draws nothing.
    Canvas::DIB_PutColumn(1, 0, data, 0);
  }
  EXPECT_EQ(PixelMap(canvas), "..#\n#.o\no..\n");

  TMMDIBCanvas deep(nullptr);
  dibcvtest::Prepare(deep, 2, 2, 24);
  {
    TDIBDrawingPass pass(deep);
    // At 24 bits PutColumn is expected to leave the DIB black.
    Canvas::DIB_PutColumn(0, 0, data, 2);
  }
  EXPECT_EQ(PixelMap(deep), "..\n..\n");
}

// Entries are sines of whole degrees scaled so that sin 90° is 8192: 8192 × sin 1° ≈ 142.97, which
// rounds to 143.
TEST(SineTable, HoldsRoundedSinesInDegrees) {
  const auto& t = displays::SineTable();
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 143);
  EXPECT_EQ(t[2], 286);
  EXPECT_EQ(t[90], 8192);
  EXPECT_EQ(t[270], -8192);
  EXPECT_EQ(t[359], -143);
}

}  // namespace
