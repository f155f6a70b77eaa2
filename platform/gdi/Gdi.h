/*
 * Declares the drawing layer's handle kinds, colour helpers, binary records, constants and
 * operations. Each handle kind is its own pointer type, all derived from one base, so objects of
 * different kinds cannot be mixed by accident, yet all reach SelectObject and DeleteObject.
 * Records that are read from or written to bitmap memory have their sizes pinned by static_assert.
 * Records of variable length end in a one-element array that callers allocate past. The operations
 * are grouped under headers naming the source file that defines each group.
 */
#pragma once
// The graphics device interface of the platform model: handle kinds, records,
// constants and the operations the program calls, under their well-known names.
// Text output and fonts are declared in their own headers beside this one.
#include <cstddef>
#include <cstdint>

#include "platform/kernel/Types.h"

namespace plat {

// Every graphics object handle converts to HGDIOBJ, as callers pass them to
// SelectObject and DeleteObject; the way back needs a cast, as it always did.
using HGDIOBJ = HGDIOBJ_;
// Each kind becomes an empty struct derived from HGDIOBJ___, so HPEN and HBRUSH are unrelated
// types: passing a pen where a brush is expected fails to compile instead of failing at run time.
#define PLAT_DECLARE_GDI_HANDLE(name) \
  struct name##__ : HGDIOBJ___ {};    \
  using name = name##__*
PLAT_DECLARE_GDI_HANDLE(HBITMAP);
PLAT_DECLARE_GDI_HANDLE(HPEN);
PLAT_DECLARE_GDI_HANDLE(HBRUSH);
PLAT_DECLARE_GDI_HANDLE(HFONT);
PLAT_DECLARE_GDI_HANDLE(HPALETTE);
PLAT_DECLARE_GDI_HANDLE(HRGN);
#undef PLAT_DECLARE_GDI_HANDLE

using ULONG_PTR = uintptr_t;

// ---- colours ---------------------------------------------------------------

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  // Each byte is widened to COLORREF before shifting, and red sits lowest: RGB(0x12, 0x34, 0x56)
  // gives 0x00563412. The top byte stays zero, which tells a plain colour apart from PALETTEINDEX
  // and from the CLR_ values below.
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
// These undo RGB byte by byte and ignore the top byte: for 0x00563412, red is 0x12 and blue is
// 0x56.
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
// The index goes in the low 16 bits and 0x01 in the top byte, so PALETTEINDEX(7) is 0x01000007.
constexpr COLORREF PALETTEINDEX(WORD i) { return 0x01000000u | i; }
// CLR_INVALID and CLR_NONE have the same bits, so no comparison can tell them apart.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;
// GDI_ERROR also equals CLR_INVALID, so a COLORREF result of all ones reads the same either way.
constexpr DWORD GDI_ERROR = 0xFFFFFFFFu;
// The handle holds -1 converted to a pointer, which is distinct from nullptr. Being inline, it has
// one definition across all translation units.
inline HGDIOBJ const HGDI_ERROR = reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1));

// ---- records ---------------------------------------------------------------

struct RGBQUAD {
  // The byte order is blue, green, red, the reverse of COLORREF's red-lowest packing, so copying
  // between the two needs a swap.
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};

// These are the three-byte entries that follow a BITMAPCOREHEADER in place of RGBQUAD.
struct RGBTRIPLE {
  BYTE rgbtBlue = 0;
  BYTE rgbtGreen = 0;
  BYTE rgbtRed = 0;
};

struct BITMAPINFOHEADER {
  // The default of 40 is the size of this struct. Readers use it to find where the colour table
  // starts.
  DWORD biSize = 40;
  LONG biWidth = 0;
  // In the DIB format a positive height means rows are stored bottom-up, and a negative one means
  // top-down.
  LONG biHeight = 0;
  WORD biPlanes = 1;
  WORD biBitCount = 0;
  DWORD biCompression = 0;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
// The assert ensures the fields pack with no padding, so the struct can be laid directly over DIB
// memory.
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct BITMAPCOREHEADER {
  // The size field of 12 rather than 40 is what marks a header as the core format, and its width
  // and height are WORDs.
  DWORD bcSize = 12;
  WORD bcWidth = 0;
  WORD bcHeight = 0;
  WORD bcPlanes = 1;
  WORD bcBitCount = 0;
};
static_assert(sizeof(BITMAPCOREHEADER) == 12);

// The colour table follows the header; callers index past bmiColors[0] through
// the memory they allocated, so the layer reads it at header + biSize.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // This is a one-element array; the real entry count comes from the header.
  RGBQUAD bmiColors[1];
};

#pragma pack(push, 2)
// 2-byte packing keeps bfSize at offset 2 instead of 4. Without it the struct would be 16 bytes
// and would not overlay the 14-byte file header checked below.
struct BITMAPFILEHEADER {
  WORD bfType = 0x4D42;
  DWORD bfSize = 0;
  WORD bfReserved1 = 0;
  WORD bfReserved2 = 0;
  DWORD bfOffBits = 0;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  // This is the row stride in bytes, not a pixel count.
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 1;
  WORD bmBitsPixel = 0;
  void* bmBits = nullptr;
};

struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  // These are the three channel masks used when the compression is BI_BITFIELDS.
  DWORD dsBitfields[3] = {0, 0, 0};
  HANDLE dshSection = nullptr;
  DWORD dsOffset = 0;
};

// Unlike RGBQUAD, the order here is red, green, blue.
struct PALETTEENTRY {
  BYTE peRed = 0;
  BYTE peGreen = 0;
  BYTE peBlue = 0;
  BYTE peFlags = 0;
};

// As with BITMAPINFO, the entries continue past palPalEntry[0].
struct LOGPALETTE {
  WORD palVersion = 0x300;
  WORD palNumEntries = 0;
  // The palette holds palNumEntries entries in all, with storage allocated by the caller past the
  // first.
  PALETTEENTRY palPalEntry[1];
};

struct LOGPEN {
  UINT lopnStyle = 0;
  // Only the x member of this POINT carries the pen width.
  POINT lopnWidth;
  COLORREF lopnColor = 0;
};

struct LOGBRUSH {
  UINT lbStyle = 0;
  COLORREF lbColor = 0;
  // ULONG_PTR is wide enough to hold a pointer-sized value, as well as a hatch style for
  // BS_HATCHED.
  ULONG_PTR lbHatch = 0;
};

struct RGNDATAHEADER {
  // The default dwSize matches four DWORDs plus a RECT, and iType 1 equals RDH_RECTANGLES.
  DWORD dwSize = 32;
  DWORD iType = 1;
  DWORD nCount = 0;
  DWORD nRgnSize = 0;
  RECT rcBound;
};

// The rectangles follow the header in Buffer.
struct RGNDATA {
  RGNDATAHEADER rdh;
  // The buffer carries nCount rectangles, nRgnSize bytes in all.
  char Buffer[1];
};

// ---- constants -------------------------------------------------------------

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
// HOLLOW_BRUSH is the same index as NULL_BRUSH. Index 9 is unused.
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;
// STOCK_LAST is the highest valid index, so a table covering every stock object needs STOCK_LAST +
// 1 slots.
constexpr int STOCK_LAST = 19;

// Object types (GetObjectType).
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
// Object type 4 is not defined here.
constexpr DWORD OBJ_PAL = 5;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;
constexpr DWORD OBJ_MEMDC = 10;

// Ternary raster operations: the operation index is in bits 16..23.
constexpr DWORD SRCCOPY = 0x00CC0020;
// The index byte is the operation's truth table over pattern 0xF0, source 0xCC and destination
// 0xAA. So SRCCOPY's 0xCC returns the source, SRCAND's 0x88 is 0xCC & 0xAA, and DSTINVERT's 0x55
// is ~0xAA.
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
// These flags sit above the index byte, so a code that masks bits 16..23 ignores them.
constexpr DWORD NOMIRRORBITMAP = 0x80000000;
constexpr DWORD CAPTUREBLT = 0x40000000;
// This moves the background operation's index byte into bits 24..31 and keeps the foreground
// whole: MAKEROP4(SRCCOPY, SRCAND) is 0x88000000 | 0x00CC0020 = 0x88CC0020.
constexpr DWORD MAKEROP4(DWORD fore, DWORD back) { return ((back << 8) & 0xFF000000u) | fore; }

// Binary raster operations (pens and brush interiors).
constexpr int R2_BLACK = 1;
// Each value minus one is a truth table over pen 0b1100 and destination 0b1010. R2_COPYPEN gives
// 12 = 0b1100, R2_XORPEN gives 6 = 0b0110 = pen ^ destination, and R2_NOT gives 5 = ~destination.
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;

// Bounds accumulation (SetBoundsRect / GetBoundsRect).
constexpr UINT DCB_RESET = 0x0001;
constexpr UINT DCB_ACCUMULATE = 0x0002;
// DCB_SET has both bits, so a test against DCB_RESET alone is also true for DCB_SET.
constexpr UINT DCB_SET = DCB_RESET | DCB_ACCUMULATE;
constexpr UINT DCB_ENABLE = 0x0004;
constexpr UINT DCB_DISABLE = 0x0008;
// These finish the binary raster list started above, 14 to 16.
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// Pens.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;
// The low four bits carry the style, so a pen value is masked with this before it is compared with
// the PS_ constants.
constexpr int PS_STYLE_MASK = 0x0000000F;

// Brushes.
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;
// Brush style 4 is not defined here.
constexpr UINT BS_DIBPATTERN = 5;
constexpr UINT BS_DIBPATTERNPT = 6;
constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

// DC attributes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
// These are aliases, so each STRETCH_ name equals the older name with the same meaning.
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int STRETCH_HALFTONE = HALFTONE;
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;
// This is the only mapping mode declared here.
constexpr int MM_TEXT = 1;
constexpr int AD_COUNTERCLOCKWISE = 1;
constexpr int AD_CLOCKWISE = 2;
// TA_LEFT, TA_TOP and TA_NOUPDATECP are zero, so they cannot be tested with &. TA_CENTER (6)
// contains TA_RIGHT's bit and TA_BASELINE (24) contains TA_BOTTOM's, so `align & TA_RIGHT` is also
// true for centred text. Compare the masked field instead, as in (align & TA_BASELINE) ==
// TA_BOTTOM.
constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT TA_RTLREADING = 256;

// Device-independent bitmaps.
constexpr UINT DIB_RGB_COLORS = 0;
// With DIB_PAL_COLORS the colour table holds 16-bit indices into the selected palette instead of
// RGBQUADs.
constexpr UINT DIB_PAL_COLORS = 1;
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;

// Palettes.
constexpr BYTE PC_RESERVED = 0x01;
// These are single bits, meant to be ORed into peFlags.
constexpr BYTE PC_EXPLICIT = 0x02;
constexpr BYTE PC_NOCOLLAPSE = 0x04;

// Regions.
constexpr int ERROR = 0;
// ERROR doubles as RGN_ERROR. Region calls return one of these four to report how complex the
// result is.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = ERROR;
// The RGN_ modes are the mode argument of CombineRgn and ExtSelectClipRgn.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;
constexpr DWORD RDH_RECTANGLES = 1;

// GetDeviceCaps.
constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMBRUSHES = 16;
constexpr int NUMPENS = 18;
constexpr int NUMFONTS = 22;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
// These report pixels per logical inch, across and down.
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int COLORRES = 108;
constexpr int DT_RASDISPLAY = 1;
// The RC_ values are bits ORed together in the RASTERCAPS result.
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_BITMAP64 = 0x0008;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_DIBTODEV = 0x0200;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;

// DrawEdge.
constexpr UINT BDR_RAISEDOUTER = 0x0001;
constexpr UINT BDR_SUNKENOUTER = 0x0002;
constexpr UINT BDR_RAISEDINNER = 0x0004;
constexpr UINT BDR_SUNKENINNER = 0x0008;
constexpr UINT BDR_OUTER = BDR_RAISEDOUTER | BDR_SUNKENOUTER;
constexpr UINT BDR_INNER = BDR_RAISEDINNER | BDR_SUNKENINNER;
constexpr UINT BDR_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT BDR_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
// Each edge combines one outer and one inner bit: RAISED is 0x5, SUNKEN 0xA, ETCHED 0x6 and BUMP
// 0x9.
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x0001;
constexpr UINT BF_TOP = 0x0002;
constexpr UINT BF_RIGHT = 0x0004;
constexpr UINT BF_BOTTOM = 0x0008;
constexpr UINT BF_TOPLEFT = BF_TOP | BF_LEFT;
constexpr UINT BF_TOPRIGHT = BF_TOP | BF_RIGHT;
constexpr UINT BF_BOTTOMLEFT = BF_BOTTOM | BF_LEFT;
constexpr UINT BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT;
// BF_RECT is 0xF, all four sides.
constexpr UINT BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr UINT BF_DIAGONAL = 0x0010;
constexpr UINT BF_MIDDLE = 0x0800;
constexpr UINT BF_SOFT = 0x1000;
constexpr UINT BF_ADJUST = 0x2000;
constexpr UINT BF_FLAT = 0x4000;
constexpr UINT BF_MONO = 0x8000;

// ---- device contexts (DeviceContext.cpp) ------------------------------------

HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
// Callers keep the returned handle so they can select it back before deleting their own object.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
// The saved state can be restored by the number returned here, or by a negative count relative to
// the newest save.
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int saved);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetViewportOrgEx(HDC hdc, POINT* org);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old);
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetWindowOrgEx(HDC hdc, POINT* org);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
int SetROP2(HDC hdc, int rop2);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
int SetPolyFillMode(HDC hdc, int mode);
int GetDeviceCaps(HDC hdc, int index);
BOOL GdiFlush();
// While enabled (DCB_ENABLE), every drawing call on the DC adds the rectangle
// it may have changed to the DC's bounds; DCB_RESET empties them,
// DCB_ACCUMULATE adds `rect` (logical). Returns the state before: DCB_ENABLE
// or DCB_DISABLE, with DCB_SET when the bounds were not empty, else DCB_RESET.
UINT SetBoundsRect(HDC hdc, const RECT* rect, UINT flags);
// The accumulated bounds in logical coordinates; DCB_RESET afterwards when
// `flags` has it. DCB_SET when not empty, DCB_RESET when empty, 0 on error.
UINT GetBoundsRect(HDC hdc, RECT* rect, UINT flags);
DWORD GetObjectType(HGDIOBJ obj);
DWORD GetObjectType(HDC hdc);  // OBJ_DC or OBJ_MEMDC

// ---- objects (GdiObjects.cpp) -----------------------------------------------

HGDIOBJ GetStockObject(int index);
BOOL DeleteObject(HGDIOBJ obj);
int GetObject(HGDIOBJ obj, int size, void* out);
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);

// ---- bitmaps (Bitmaps.cpp) --------------------------------------------------

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// `bits` receives the address of the section's pixel memory, which the caller then writes into
// directly.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// The info header tells the call which format the rows are converted to.
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage);
int SetDIBitsToDevice(HDC hdc, int x_dest, int y_dest, DWORD width, DWORD height, int x_src, int y_src,
                      UINT start_scan, UINT scan_lines, const void* bits, const BITMAPINFO* info, UINT usage);
int StretchDIBits(HDC hdc, int x_dest, int y_dest, int dest_width, int dest_height, int x_src, int y_src,
                  int src_width, int src_height, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);
UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors);
UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors);

// ---- palettes (Palettes.cpp) ------------------------------------------------

HPALETTE CreatePalette(const LOGPALETTE* palette);
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL force_background);
UINT RealizePalette(HDC hdc);
// The result indexes the palette's entries, for use with PALETTEINDEX.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
COLORREF GetNearestColor(HDC hdc, COLORREF color);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
BOOL ResizePalette(HPALETTE palette, UINT count);
BOOL AnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, PALETTEENTRY* entries);

// ---- block transfers (Blit.cpp) ---------------------------------------------

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int x_src, int y_src, DWORD rop);
// Source and destination sizes may differ, and the DC's stretch mode picks how rows and columns
// are dropped or merged.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int x_src, int y_src, int src_width,
                int src_height, DWORD rop);
// rop4 comes from MAKEROP4: the high byte applies where the mask is 0, the low operation where it
// is 1.
BOOL MaskBlt(HDC dest, int x, int y, int width, int height, HDC src, int x_src, int y_src, HBITMAP mask,
             int x_mask, int y_mask, DWORD rop4);
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);

// ---- drawing (Shapes.cpp) ---------------------------------------------------

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL GetCurrentPositionEx(HDC hdc, POINT* pos);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* points, int count);
BOOL Polygon(HDC hdc, const POINT* points, int count);
BOOL PolyPolygon(HDC hdc, const POINT* points, const int* counts, int polygons);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int ellipse_width, int ellipse_height);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int x_start, int y_start, int x_end, int y_end);
// The brush may be a system colour index + 1 instead of a handle, as callers pass it.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC hdc, const RECT* rect);
BOOL DrawFocusRect(HDC hdc, const RECT* rect);
BOOL DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags);
// The return value is the colour actually set, which can differ from the one asked for on a
// palette device.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);

// ---- regions and clipping (RegionApi.cpp) -----------------------------------

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreatePolygonRgn(const POINT* points, int count, int fill_mode);
HRGN ExtCreateRegion(const void* xform, DWORD size, const RGNDATA* data);
DWORD GetRegionData(HRGN region, DWORD size, RGNDATA* data);
// The mode is one of RGN_AND to RGN_COPY, and the result is ERROR or the complexity of dest.
int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode);
int OffsetRgn(HRGN region, int dx, int dy);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
int GetRgnBox(HRGN region, RECT* box);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL FillRgn(HDC hdc, HRGN region, HBRUSH brush);
BOOL FrameRgn(HDC hdc, HRGN region, HBRUSH brush, int width, int height);
// Region covering the pixels of a bitmap that differ from the transparent colour.
HRGN CreateRegionFromMask(HBITMAP bitmap, COLORREF transparent);

int SelectClipRgn(HDC hdc, HRGN region);
// The mode combines the region with the current clip as in CombineRgn.
int ExtSelectClipRgn(HDC hdc, HRGN region, int mode);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
// The result is a region complexity value, with the clip's bounding box written to rect.
int GetClipBox(HDC hdc, RECT* rect);
BOOL RectVisible(HDC hdc, const RECT* rect);
BOOL PtVisible(HDC hdc, int x, int y);

}  // namespace plat
