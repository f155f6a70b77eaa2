/*
 * Checks the icon code end to end. IconFile builds icon files in memory from per-image specs, and
 * DecodeIconFile is tested on them both for choosing an image size and for refusing damaged input.
 * The Icons fixture publishes the red-square file as icon resource "APPICON" of a loaded built-in
 * module. That lets LoadIconA, LoadImageA, DrawIconEx, GetIconInfo, CreateIconIndirect, CopyImage
 * and the window icon messages be checked against known pixels. Drawing results are read back
 * through Canvas, a memory DC over a 40 x 40 DIB, and the caption check reads the headless
 * backend's presented pixels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "UserTestSupport.h"
#include "platform/backend/Backend.h"
#include "platform/backend/HeadlessBackend.h"
#include "platform/gdi/Colors.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Resources.h"
#include "platform/user/Controls.h"
#include "platform/user/Geometry.h"
#include "platform/user/Icon.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/NonClient.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"

using namespace plat;

namespace {

// Writes the low 16 bits of v little-endian, low byte first; higher bits are dropped, so 0x12345
// yields 0x45 then 0x23.
void Put16(std::vector<BYTE>& out, uint32_t v) {
  out.push_back(static_cast<BYTE>(v));
  out.push_back(static_cast<BYTE>(v >> 8));
}
// Two Put16 halves, low half first, giving a little-endian 32-bit value.
void Put32(std::vector<BYTE>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// One image of an icon file: 32-bit without alpha (the mask decides) or
// 1-bit black and white. `opaque(x, y)` clears the mask bit, `colour(x, y)`
// gives 0x00RRGGBB (1-bit: non-zero is white).
struct ImageSpec {
  // Side in pixels of a square image; the directory stores it in one byte, so values of 256 or
  // more wrap there.
  int size;
  // The pixel loop handles 32 explicitly; every other value takes the 1-bit packing path.
  int bits;
  std::function<bool(int, int)> opaque;
  std::function<uint32_t(int, int)> colour;
};

// Lays out a 6-byte header (reserved 0, type 1, image count), one 16-byte directory entry per
// image, then each body in order. A body is a 40-byte bitmap header whose height is twice the
// side, because the colour (XOR) rows are followed by the mask (AND) rows. A 1-bit image then gets
// a two-entry black/white palette, and both planes follow, bottom row first.
std::vector<BYTE> IconFile(const std::vector<ImageSpec>& images) {
  std::vector<std::vector<BYTE>> bodies;
  for (const ImageSpec& spec : images) {
    std::vector<BYTE> body;
    Put32(body, 40);
    Put32(body, static_cast<uint32_t>(spec.size));
    Put32(body, static_cast<uint32_t>(spec.size * 2));
    Put16(body, 1);
    Put16(body, static_cast<uint32_t>(spec.bits));
    // Compression, image size, both resolutions and both colour counts, all zero.
    for (int i = 0; i < 6; ++i) Put32(body, 0);
    if (spec.bits == 1) {
      Put32(body, 0x00000000);
      Put32(body, 0x00FFFFFF);
    }
    // Rows pad to 4 bytes: a 16-pixel 32-bit image has 64-byte colour rows and 4-byte mask rows,
    // so its body is 40 + 16 * 64 + 16 * 4 = 1128 bytes; the 32-pixel one is 40 + 32 * 128 + 32 *
    // 4 = 4264.
    const size_t xor_stride = (static_cast<size_t>(spec.size) * spec.bits + 31) / 32 * 4;
    const size_t and_stride = (static_cast<size_t>(spec.size) + 31) / 32 * 4;
    // Bottom-up storage: the first row written is spec row size - 1.
    for (int row = spec.size - 1; row >= 0; --row) {
      std::vector<BYTE> line(xor_stride, 0);
      for (int x = 0; x < spec.size; ++x) {
        const uint32_t c = spec.colour(x, row);
        if (spec.bits == 32) {
          // Blue, green, red byte order; the fourth byte stays zero, so transparency comes only
          // from the mask.
          line[x * 4] = static_cast<BYTE>(c);
          line[x * 4 + 1] = static_cast<BYTE>(c >> 8);
          line[x * 4 + 2] = static_cast<BYTE>(c >> 16);
        } else if (c) {
          // The leftmost pixel takes the high bit: x = 0 sets 0x80 of byte 0, x = 9 sets 0x40 of
          // byte 1.
          line[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
      }
      body.insert(body.end(), line.begin(), line.end());
    }
    // In the mask plane a set bit marks a clear pixel, so opaque pixels leave zeros.
    for (int row = spec.size - 1; row >= 0; --row) {
      std::vector<BYTE> line(and_stride, 0);
      for (int x = 0; x < spec.size; ++x)
        if (!spec.opaque(x, row)) line[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
      body.insert(body.end(), line.begin(), line.end());
    }
    bodies.push_back(std::move(body));
  }
  std::vector<BYTE> file;
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, static_cast<uint32_t>(images.size()));
  // The first body starts after the header and all entries: with two images that is 6 + 16 * 2 =
  // 38, and the second body starts at 38 + 1128. The broken-file cases below rely on these
  // offsets.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    file.push_back(static_cast<BYTE>(images[i].size));
    file.push_back(static_cast<BYTE>(images[i].size));
    // Colour count 0 and the reserved byte.
    file.push_back(0);
    file.push_back(0);
    Put16(file, 1);
    Put16(file, static_cast<uint32_t>(images[i].bits));
    // Byte length and absolute file offset of the body.
    Put32(file, static_cast<uint32_t>(bodies[i].size()));
    Put32(file, offset);
    offset += static_cast<uint32_t>(bodies[i].size());
  }
  for (const auto& body : bodies) file.insert(file.end(), body.begin(), body.end());
  return file;
}

// A red square with a clear border of a quarter of the side; 16 and 32 pixels.
std::vector<BYTE> RedSquareIcon() {
  // Builds the opaque-square predicate: for 16 pixels, columns and rows 4 to 11 are opaque; for 32
  // pixels, 8 to 23.
  auto inside = [](int size) {
    return [size](int x, int y) {
      return x >= size / 4 && x < size - size / 4 && y >= size / 4 && y < size - size / 4;
    };
  };
  return IconFile({ImageSpec{16, 32, inside(16), [](int, int) { return 0x00FF0000u; }},
                   ImageSpec{32, 32, inside(32), [](int, int) { return 0x00FF0000u; }}});
}

// Exposes the red-square file as icon resource "APPICON" of a registered built-in module for each
// test.
class Icons : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = RedSquareIcon();
    // The entry points into file_, which is declared before entries_ and table_ and so outlives
    // the registered table.
    entries_[0] = ResourceEntry{ResourceKey{RT_ICON_ID, nullptr}, ResourceKey{0, "APPICON"}, file_.data(),
                                static_cast<DWORD>(file_.size())};
    RegisterBuiltinModule("iconfixture", {});
    module_ = LoadLibraryA("iconfixture.dll");
    ASSERT_NE(module_, nullptr);
    RegisterResourceTable(module_, table_);
  }
  void TearDown() override {
    UnregisterResourceTable(module_, table_);
    FreeLibrary(module_);
  }

  // A memory DC over a 40 x 40 surface filled with `background`.
  struct Canvas {
    explicit Canvas(COLORREF background) {
      dc = CreateCompatibleDC(nullptr);
      BITMAPINFO info;
      info.bmiHeader.biWidth = 40;
      // Negative height gives a top-down 32-bit DIB.
      info.bmiHeader.biHeight = -40;
      info.bmiHeader.biBitCount = 32;
      bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
      old = SelectObject(dc, bitmap);
      HBRUSH brush = CreateSolidBrush(background);
      const RECT all{0, 0, 40, 40};
      FillRect(dc, &all, brush);
      DeleteObject(brush);
    }
    ~Canvas() {
      // The bitmap is deselected before deletion, since GDI does not delete a bitmap still
      // selected into a DC.
      SelectObject(dc, old);
      DeleteObject(bitmap);
      DeleteDC(dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
  };

  std::vector<BYTE> file_;
  ResourceEntry entries_[1];
  const ResourceTable table_{entries_, 1};
  HMODULE module_ = nullptr;
};

constexpr COLORREF kIconRed = RGB(255, 0, 0);
constexpr COLORREF kIconBlue = RGB(0, 0, 255);

TEST_F(Icons, DecoderPicksTheNearestSizeAndRefusesBrokenFiles) {
  const std::vector<BYTE> good = RedSquareIcon();
  // A damaged image is passed over for the next nearest.
  std::vector<BYTE> damaged = good;
  // Dropping the last 10 bytes truncates the 32-pixel image, which is the last body, leaving the
  // 16-pixel one as the only whole image.
  damaged.resize(damaged.size() - 10);
  ASSERT_TRUE(user::DecodeIconFile(damaged.data(), damaged.size(), 32, 32));
  EXPECT_EQ(user::DecodeIconFile(damaged.data(), damaged.size(), 32, 32)->width, 16);
  // Requests from 8 to 23 are nearer 16 than 32 (20 is 4 from 16 and 12 from 32), so they get the
  // 16-pixel image. Requests of 30 and 48 get 32, and requests outside every size still get the
  // closest.
  for (int want : {8, 16, 20, 30, 48}) {
    auto image = user::DecodeIconFile(good.data(), good.size(), want, want);
    ASSERT_TRUE(image) << want;
    EXPECT_EQ(image->width, want <= 23 ? 16 : 32) << want;
    EXPECT_EQ(image->pixels[0], 0u) << "the border is clear";
    // The centre pixel is opaque red in 0xAARRGGBB form; its alpha comes from the mask, since the
    // file's fourth byte is zero.
    EXPECT_EQ(image->pixels[static_cast<size_t>(image->width / 2) * image->width + image->width / 2],
              0xFFFF0000u);
  }
  // A 1-bit image: white where the colour bit is set, black elsewhere.
  const std::vector<BYTE> mono =
      IconFile({ImageSpec{8, 1, [](int, int) { return true; }, [](int x, int) { return x < 4 ? 1u : 0u; }}});
  // Only an 8-pixel image exists, so a 32-pixel request still returns it; pixels[0] is column 0
  // (white) and pixels[7] column 7 (black), both opaque.
  auto image = user::DecodeIconFile(mono.data(), mono.size(), 32, 32);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixels[0], 0xFFFFFFFFu);
  EXPECT_EQ(image->pixels[7], 0xFF000000u);

  struct Broken {
    const char* what;
    std::function<void(std::vector<BYTE>&)> spoil;
  };
  // Each case spoils a fresh copy of the good file. The type is bytes 2-3 and the count bytes 4-5.
  // Entry i's offset field starts at 6 + 16 * i + 12, and each body's bit count sits 14 bytes in.
  // Setting byte 5 to 0x10 makes the count 0x1002, whose directory alone needs 6 + 16 * 4098
  // bytes.
  const Broken cases[] = {
      {"cut short inside the first image", [](std::vector<BYTE>& f) { f.resize(38 + 60); }},
      {"no images", [](std::vector<BYTE>& f) { f[4] = f[5] = 0; }},
      {"a cursor file", [](std::vector<BYTE>& f) { f[2] = 2; }},
      {"offsets past the end", [](std::vector<BYTE>& f) { f[6 + 12 + 3] = f[6 + 16 + 12 + 3] = 0x7F; }},
      {"16-bit images", [](std::vector<BYTE>& f) { f[38 + 14] = f[38 + 1128 + 14] = 16; }},
      {"directory longer than the file", [](std::vector<BYTE>& f) { f[5] = 0x10; }},
  };
  for (const Broken& c : cases) {
    std::vector<BYTE> f = good;
    c.spoil(f);
    EXPECT_FALSE(user::DecodeIconFile(f.data(), f.size(), 32, 32)) << c.what;
  }
  EXPECT_FALSE(user::DecodeIconFile(nullptr, 0, 32, 32));
}

TEST_F(Icons, LoadedIconsAreSharedAndImagesAreNot) {
  // Names match without regard to case, and both calls return the same shared handle.
  HICON icon = LoadIconA(module_, "appicon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LoadIconA(module_, "APPICON"), icon);
  EXPECT_EQ(user::IconPicture(icon)->width, GetSystemMetrics(SM_CXICON));
  // DestroyIcon reports success on a shared icon yet leaves it alive.
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_TRUE(user::IconPicture(icon)) << "a shared icon stays";
  EXPECT_EQ(LoadIconA(module_, "MISSING"), nullptr);

  // LoadImageA with flags 0 makes a fresh handle per call that DestroyIcon really frees; a second
  // DestroyIcon on it then fails.
  HICON small = static_cast<HICON>(LoadImageA(module_, "APPICON", IMAGE_ICON, 16, 16, 0));
  ASSERT_NE(small, nullptr);
  EXPECT_NE(small, LoadImageA(module_, "APPICON", IMAGE_ICON, 16, 16, 0));
  EXPECT_EQ(user::IconPicture(small)->width, 16);
  EXPECT_TRUE(DestroyIcon(small));
  EXPECT_FALSE(user::IconPicture(small));
  EXPECT_FALSE(DestroyIcon(small));

  // A null module loads system icons, shared per identifier; an identifier outside the system set
  // gives null.
  HICON system = LoadIconA(nullptr, IDI_APPLICATION);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(LoadIconA(nullptr, IDI_APPLICATION), system);
  EXPECT_NE(LoadIconA(nullptr, IDI_ERROR), system);
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
}

TEST_F(Icons, DrawingKeepsWhatIsBelowTheClearParts) {
  // Each case draws at (2, 2) on blue. With cx 0 the icon keeps its 16 pixels and the square
  // covers 4 to 11; at 32 it covers 8 to 23. DI_DEFAULTSIZE is expected to give the same span as
  // 32.
  HICON icon = static_cast<HICON>(LoadImageA(module_, "APPICON", IMAGE_ICON, 16, 16, 0));
  struct Case {
    const char* what;
    int cx;
    UINT flags;
    int red_from, red_to;  // the red square's columns and rows
    COLORREF corner;       // what the icon's clear corner shows
  };
  // Mask alone is copied rather than combined, so clear pixels come out white and the square
  // black. Image alone is copied too, and clear pixels hold 0 in the decoded picture, so the
  // corner shows black.
  const Case cases[] = {
      {"own size", 0, DI_NORMAL, 4, 12, kIconBlue},
      {"doubled", 32, DI_NORMAL, 8, 24, kIconBlue},
      {"default size", 0, DI_NORMAL | DI_DEFAULTSIZE, 8, 24, kIconBlue},
      {"mask only", 16, DI_MASK, -1, -1, RGB(255, 255, 255)},
      {"image only", 16, DI_IMAGE, 4, 12, RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Canvas canvas(kIconBlue);
    ASSERT_TRUE(DrawIconEx(canvas.dc, 2, 2, icon, c.cx, c.cx, 0, nullptr, c.flags));
    EXPECT_EQ(canvas.At(2, 2), c.corner);
    // red_from -1 marks the mask case; (10, 10) is icon pixel (8, 8), inside the black square.
    if (c.red_from >= 0) {
      EXPECT_EQ(canvas.At(2 + c.red_from, 2 + c.red_from), kIconRed);
      EXPECT_EQ(canvas.At(2 + c.red_to - 1, 2 + c.red_to - 1), kIconRed);
      EXPECT_NE(canvas.At(2 + c.red_to, 2 + c.red_to), kIconRed);
    } else {
      EXPECT_EQ(canvas.At(10, 10), RGB(0, 0, 0));
    }
    EXPECT_EQ(canvas.At(1, 1), kIconBlue) << "nothing outside the icon's rectangle";
  }
  // A flicker-free brush paints the clear parts.
  Canvas canvas(kIconBlue);
  // With a brush given, the clear parts show the brush instead of the blue beneath.
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  DrawIconEx(canvas.dc, 0, 0, icon, 16, 16, 0, green, DI_NORMAL);
  DeleteObject(green);
  EXPECT_EQ(canvas.At(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(canvas.At(8, 8), kIconRed);
  EXPECT_FALSE(DrawIconEx(canvas.dc, 0, 0, nullptr, 16, 16, 0, nullptr, DI_NORMAL));
  DestroyIcon(icon);
}

TEST_F(Icons, BitmapsMakeIconsAndIconsGiveTheirBitmapsBack) {
  HICON icon = static_cast<HICON>(LoadImageA(module_, "APPICON", IMAGE_ICON, 16, 16, 0));
  ICONINFO info;
  // GetIconInfo hands out bitmaps the caller deletes; an icon rebuilt from them has identical
  // pixels.
  ASSERT_TRUE(GetIconInfo(icon, &info));
  HICON again = CreateIconIndirect(&info);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(user::IconPicture(again)->pixels, user::IconPicture(icon)->pixels);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);

  // A monochrome icon: the AND half above the XOR half.
  BYTE planes[16 * 2] = {};
  // CreateBitmap rows pad to 2 bytes, so each 8-pixel row is one data byte and one pad byte. Only
  // hbmMask is set, and the 16 rows are expected to read as AND mask above XOR image, giving an
  // icon 8 pixels high.
  for (int row = 0; row < 8; ++row) planes[row * 2] = 0xF0;   // AND: left half keeps the screen
  for (int row = 8; row < 16; ++row) planes[row * 2] = 0x0F;  // XOR: right half white
  ICONINFO mono;
  mono.hbmMask = CreateBitmap(8, 16, 1, 1, planes);
  HICON two_tone = CreateIconIndirect(&mono);
  ASSERT_NE(two_tone, nullptr);
  auto picture = user::IconPicture(two_tone);
  EXPECT_EQ(picture->height, 8);
  // Pixel 0 has AND 1 and XOR 0, so it is clear (0); pixel 7 has AND 0 and XOR 1, so it is opaque
  // white.
  EXPECT_EQ(picture->pixels[0], 0u);
  EXPECT_EQ(picture->pixels[7], 0xFFFFFFFFu);
  DeleteObject(mono.hbmMask);

  // LR_COPYDELETEORG destroys the source once the 32-pixel copy exists, so icon is not destroyed
  // again below.
  HICON copy = static_cast<HICON>(CopyImage(icon, IMAGE_ICON, 32, 32, LR_COPYDELETEORG));
  EXPECT_EQ(user::IconPicture(copy)->width, 32);
  EXPECT_FALSE(user::IconPicture(icon)) << "the original went with the copy";
  ICONINFO none;
  EXPECT_EQ(CreateIconIndirect(&none), nullptr);
  for (HICON h : {again, two_tone, copy}) DestroyIcon(h);
}

// A window keeps the icons it is given and shows the small one in its caption.
TEST_F(Icons, WindowIconsAndTheCaption) {
  auto* screen = dynamic_cast<backend::HeadlessBackend*>(&backend::Current());
  // Presented pixels are read back, which only the headless backend offers.
  if (!screen) GTEST_SKIP() << "by design: needs the headless backend";
  WNDCLASSA wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "QuellixIconWindow";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND hwnd = CreateWindowExA(0, "QuellixIconWindow", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 240, 120,
                              nullptr, nullptr, nullptr, nullptr);
  HICON big = LoadIconA(module_, "APPICON");
  HICON small = static_cast<HICON>(LoadImageA(module_, "APPICON", IMAGE_ICON, 16, 16, 0));
  // WM_SETICON returns the icon it replaces, 0 here. ICON_SMALL2 falls back to the big icon while
  // no small one is set; ICON_SMALL does not.
  EXPECT_EQ(SendMessageA(hwnd, WM_GETICON, ICON_SMALL2, 0), 0);
  EXPECT_EQ(SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
  EXPECT_EQ(SendMessageA(hwnd, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_EQ(SendMessageA(hwnd, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(big));
  EXPECT_EQ(SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)), 0);
  EXPECT_EQ(SendMessageA(hwnd, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(small));
  EXPECT_EQ(SendMessageA(hwnd, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));

  // Pumping and dispatching lets the frame paint before its pixels are read.
  user::PumpBackendEvents(0);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  // The system-menu button is 16 pixels wide, matching the small icon: its centre (8, 8) is red
  // and (1, 1) lies in the clear border.
  const RECT place = WindowFrame::Of(hwnd).ButtonRect(HTSYSMENU);
  ASSERT_EQ(place.right - place.left, 16);
  auto shown = [&](int x, int y) { return screen->PresentedPixel(hwnd, place.left + x, place.top + y); };
  EXPECT_EQ(shown(8, 8), 0x00FF0000u);
  EXPECT_NE(shown(1, 1), 0x00FF0000u) << "the clear border shows the caption";
  DestroyWindow(hwnd);
  UnregisterClassA("QuellixIconWindow", nullptr);
  // Only the LoadImageA handle is destroyed; big is a shared icon.
  DestroyIcon(small);
}

}  // namespace
