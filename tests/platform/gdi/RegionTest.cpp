// Regions: combination, queries, rectangle lists and regions from masks.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/gdi/GdiTestSupport.h"

namespace {

using namespace gditest;

// Paints a region as a picture of w x h.
std::string Picture(HRGN rgn, int w, int h) {
  std::string out;
  for (int y = 0; y < h; ++y) {
    if (y) out += '\n';
    for (int x = 0; x < w; ++x) out += PtInRegion(rgn, x, y) ? '#' : '.';
  }
  return out;
}

TEST(RegionTest, CombineModes) {
  struct Case {
    int mode;
    int kind;
    std::string expected;
  };
  // a covers columns 0-3 in rows 0-2 and b covers columns 2-5 in rows 2-3. They share only (2,2)
  // and (3,2), so AND is one simple rectangle while OR, XOR and DIFF are not rectangles. COPY
  // returns a alone.
  const Case cases[] = {
      {RGN_AND, SIMPLEREGION, Pic({"......", "......", "..##..", "......"})},
      {RGN_OR, COMPLEXREGION, Pic({"####..", "####..", "######", "..####"})},
      {RGN_XOR, COMPLEXREGION, Pic({"####..", "####..", "##..##", "..####"})},
      {RGN_DIFF, COMPLEXREGION, Pic({"####..", "####..", "##....", "......"})},
      {RGN_COPY, SIMPLEREGION, Pic({"####..", "####..", "####..", "......"})},
  };
  HRGN a = CreateRectRgn(0, 0, 4, 3);
  HRGN b = CreateRectRgn(2, 2, 6, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // out starts with no pixels and is overwritten by each CombineRgn.
    HRGN out = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.kind);
    EXPECT_EQ(Picture(out, 6, 4), c.expected);
    DeleteObject(out);
  }
  HRGN empty = CreateRectRgn(0, 0, 0, 0);
  // Subtracting a region from itself leaves no pixels, and GetRgnBox reports the same NULLREGION.
  EXPECT_EQ(CombineRgn(empty, a, a, RGN_DIFF), NULLREGION);
  RECT box;
  EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
  for (HRGN r : {a, b, empty}) DeleteObject(r);
}

TEST(RegionTest, ClippingInPlaceKeepsThePixelsOfAnIntersection) {
  const Region rect(RECT{2, 3, 10, 8});
  // An L shape: a 6x6 square standing on a 12x3 bar.
  const Region ell = Region(RECT{0, 0, 6, 6}).Union(Region(RECT{0, 6, 12, 9}));
  // Some clips have left past right ({8,2,4,9}) or are empty ({5,5,5,5}). {11,0,20,20} misses rect
  // and holes but catches column 11 of the ell's bar.
  const RECT clips[] = {{4, 1, 20, 5}, {0, 0, 30, 30},  {3, 4, 5, 6}, {10, 3, 12, 8},
                        {2, 8, 10, 9}, {8, 2, 4, 9},    {5, 5, 5, 5}, {-5, -5, 3, 4},
                        {1, 5, 7, 7},  {11, 0, 20, 20}, {3, 1, 7, 8}, {0, 2, 3, 9}};
  // Bands of two spans, a gap, bands that become equal once clipped.
  const Region holes = Region(RECT{0, 0, 4, 3})
                           .Union(Region(RECT{6, 0, 9, 3}))
                           .Union(Region(RECT{0, 3, 9, 5}))
                           .Union(Region(RECT{2, 7, 5, 9}));
  for (const Region& base : {rect, ell, holes, Region()})
    for (const RECT& clip : clips) {
      SCOPED_TRACE(testing::Message()
                   << clip.left << "," << clip.top << "," << clip.right << "," << clip.bottom);
      Region clipped = base;
      clipped.ClipTo(clip);
      // Clipping in place and by copy must both equal the intersection, judged by Region's
      // equality.
      EXPECT_EQ(clipped, base.Intersect(clip));
      EXPECT_EQ(base.Clipped(clip), base.Intersect(clip));
    }
}

TEST(RegionTest, SamePixelsMakeEqualRegionsWhateverTheirHistory) {
  HRGN whole = CreateRectRgn(0, 0, 4, 4);
  HRGN left = CreateRectRgn(0, 0, 2, 4);
  HRGN right = CreateRectRgn(2, 0, 4, 4);
  HRGN joined = CreateRectRgn(0, 0, 0, 0);
  // left and right meet at x = 2, so the union holds the same 16 pixels as whole. SIMPLEREGION
  // from GetRgnBox shows the two halves merged into one rectangle.
  CombineRgn(joined, left, right, RGN_OR);
  EXPECT_TRUE(EqualRgn(whole, joined));
  RECT box;
  EXPECT_EQ(GetRgnBox(joined, &box), SIMPLEREGION);
  OffsetRgn(joined, 1, 0);
  EXPECT_FALSE(EqualRgn(whole, joined));
  RECT probe{4, 3, 9, 9}, miss{5, 0, 9, 9};
  // Shifted right by 1, joined covers columns 1-4. probe still overlaps column 4, but miss starts
  // at 5 and touches nothing.
  EXPECT_TRUE(RectInRegion(joined, &probe));
  EXPECT_FALSE(RectInRegion(joined, &miss));
  for (HRGN r : {whole, left, right, joined}) DeleteObject(r);
}

TEST(RegionTest, RectangleListsRoundTrip) {
  HRGN ring = CreateRectRgn(0, 0, 5, 5);
  HRGN hole = CreateRectRgn(1, 1, 4, 4);
  // Only a one-pixel border remains: a top band, a left and right side in the middle rows, and a
  // bottom band.
  CombineRgn(ring, ring, hole, RGN_DIFF);
  // With no buffer, GetRegionData returns the size it needs.
  DWORD size = GetRegionData(ring, 0, nullptr);
  ASSERT_EQ(size, sizeof(RGNDATAHEADER) + 4 * sizeof(RECT));  // top band, two sides, bottom band
  // A buffer one byte short gets 0 and nothing written; the temporary vector lasts to the end of
  // the statement.
  EXPECT_EQ(GetRegionData(ring, size - 1, reinterpret_cast<RGNDATA*>(std::vector<uint8_t>(size).data())), 0u);
  std::vector<uint8_t> data(size);
  ASSERT_EQ(GetRegionData(ring, size, reinterpret_cast<RGNDATA*>(data.data())), size);
  auto* rd = reinterpret_cast<RGNDATA*>(data.data());
  EXPECT_EQ(rd->rdh.nCount, 4u);
  EXPECT_EQ(rd->rdh.rcBound.right, 5);
  // The returned data rebuilds a region with the same pixels.
  HRGN copy = ExtCreateRegion(nullptr, size, rd);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(EqualRgn(copy, ring));
  rd->rdh.nCount = 1000;  // more rectangles than the data holds
  EXPECT_EQ(ExtCreateRegion(nullptr, size, rd), nullptr);
  for (HRGN r : {ring, hole, copy}) DeleteObject(r);
}

TEST(RegionTest, EllipticAndPolygonRegions) {
  HRGN e = CreateEllipticRgn(0, 0, 6, 4);
  // The corners of the 6x4 box fall outside the ellipse.
  EXPECT_EQ(Picture(e, 6, 4), Pic({".####.", "######", "######", ".####."}));
  const POINT tri[] = {{0, 0}, {4, 0}, {0, 4}};
  // The slanted edge is x + y = 4. In row 0 the centres x + 0.5 + 0.5 stay below 4 for x < 3,
  // giving three pixels; each row below loses one.
  HRGN t = CreatePolygonRgn(tri, 3, ALTERNATE);
  // Pixel centres on the slanted edge stay out.
  EXPECT_EQ(Picture(t, 5, 4), Pic({"###..", "##...", "#....", "....."}));
  DeleteObject(e);
  DeleteObject(t);
}

TEST(RegionTest, RegionFromMaskCoversEveryPixelButTheTransparentColour) {
  Canvas canvas(4, 3, 24);
  canvas.Paint(Pic({"MRRM", "RRRR", "MMRM"}));
  // The pixels painted 'M' are exactly those left out, which matches the colour passed as
  // transparent.
  HRGN rgn = CreateRegionFromMask(canvas.bitmap(), RGB(255, 0, 255));
  EXPECT_EQ(Picture(rgn, 4, 3), Pic({".##.", "####", "..#."}));
  // Filling through it touches exactly those pixels.
  Canvas dst(4, 3, 8);
  FillRgn(dst.dc(), rgn, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(dst.Map(), Pic({".WW.", "WWWW", "..W."}));
  HRGN frame = CreateRectRgn(0, 0, 4, 3);
  dst.Clear('.');
  // A 1x1 frame paints the outer ring of the 4x3 region, leaving only the two middle pixels of row
  // 1.
  FrameRgn(dst.dc(), frame, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)), 1, 1);
  EXPECT_EQ(dst.Map(), Pic({"WWWW", "W..W", "WWWW"}));
  DeleteObject(rgn);
  DeleteObject(frame);
}

}  // namespace
