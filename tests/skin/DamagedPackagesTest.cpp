// A shipped package cut short or with a bit flipped, read as the stored skin
// is: every copy is either refused, leaving the component not loaded, or
// loads and frames a window with its caption bar and caption text, never a
// black box without a caption.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "skin/SkinBitmaps.h"
#include "skin/SkinFormFixture.h"
#include "skin/SkinLzh.h"

using namespace skin;
using namespace skin_test;

namespace {

// The package the main window stores.
std::vector<uint8_t> ShippedPackage() {
  std::ifstream in(std::string(QUELLIX_SKINS_DIR) + "/default.skn", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using CaptionRows = std::vector<std::vector<uint32_t>>;

class DamagedPackageTest : public SkinScreenTest {
 protected:
  void TearDown() override {
    delete dialog_;
    SkinScreenTest::TearDown();
  }

  // A dialog wearing `package` as the stored skin; false when the package is
  // refused.
  bool Wear(const std::vector<uint8_t>& package) {
    delete dialog_;
    dialog_ = nullptr;
    data_.reset();
    data_ = NewSkinData(package);
    if (data_->NotLoaded()) return false;
    dialog_ = new vcl::TForm(vcl::Application);
    dialog_->SetBorderStyle(vcl::bsDialog);
    dialog_->SetBounds(200, 120, 360, 200);
    dialog_->SetCaption("");
    ShowAndSkin(dialog_);
    return true;
  }

  // The caption bar as the screen shows it, with the caption `text`.
  CaptionRows CaptionBar(const std::string& text) {
    dialog_->SetCaption(text);
    Pump();
    TWinSkinForm* skinned = SkinOf(dialog_);
    CaptionRows rows;
    for (int y = 0; skinned && y < skinned->BorderTop(); ++y) {
      rows.emplace_back();
      for (int x = 0; x < dialog_->Width(); ++x)
        rows.back().push_back(Screen()->PresentedPixel(dialog_->Handle(), x, y) & 0xFFFFFF);
    }
    return rows;
  }

  // What a user sees of a package that loads: a framed window whose caption
  // bar is the skin's (as the whole package paints it, but for a few damaged
  // pixels) and whose caption text stands out from the bar.
  void ExpectCaption(const CaptionRows& intact_bare, const std::string& what) {
    TWinSkinForm* skinned = SkinOf(dialog_);
    ASSERT_NE(skinned, nullptr) << what << ": the window is not skinned";
    const CaptionRows bare = CaptionBar("");
    ASSERT_EQ(bare.size(), intact_bare.size()) << what << ": the caption bar's height changed";
    size_t same = 0, all = 0;
    for (size_t y = 0; y < bare.size(); ++y)
      for (size_t x = 0; x < bare[y].size(); ++x, ++all) same += bare[y][x] == intact_bare[y][x] ? 1 : 0;
    EXPECT_GE(same * 10, all * 9) << what << ": the caption bar is not the skin's";
    const CaptionRows titled = CaptionBar("Input Preferences");
    int contrast = 0;
    for (size_t y = 0; y < titled.size(); ++y)
      for (size_t x = static_cast<size_t>(skinned->BorderLeft()); x < titled[y].size(); ++x)
        contrast = std::max(contrast, std::abs(Luminance(titled[y][x]) - Luminance(bare[y][x])));
    EXPECT_GE(contrast, 80) << what << ": no caption text on the bar";
  }

  vcl::TForm* dialog_ = nullptr;
};

TEST_F(DamagedPackageTest, CutOrFlippedPackagesAreRefusedOrDrawTheirCaption) {
  const std::vector<uint8_t> package = ShippedPackage();
  ASSERT_GT(package.size(), 1000u);
  ASSERT_TRUE(Wear(package));
  const CaptionRows intact_bare = CaptionBar("");

  // Cut anywhere, from the size word on: the stream then needs bits past
  // its end, and nothing of it is worn.
  const size_t step = package.size() / 150;
  for (size_t cut = 0; cut < package.size(); cut += step) {
    const std::vector<uint8_t> part(package.begin(), package.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(Wear(part)) << "cut at " << cut << " of " << package.size() << " loads";
  }
  EXPECT_FALSE(Wear({package.begin(), package.end() - 1})) << "the last byte cut loads";

  // One bit flipped at places spread over the stream, a different bit each
  // time: refused, or a window that wears it keeps its caption.
  for (size_t at = 4; at < package.size(); at += step / 2 + 1) {
    std::vector<uint8_t> flipped = package;
    flipped[at] ^= static_cast<uint8_t>(1u << (at % 8));
    if (!Wear(flipped)) continue;
    ExpectCaption(intact_bare, "bit " + std::to_string(at % 8) + " of byte " + std::to_string(at));
    if (HasFailure()) break;
  }
}

// The size word is checked against what the bytes behind it can hold, before
// anything is decoded: four bytes announcing 16 MiB, or a good stream
// announcing more than it decodes to, are refused.
TEST_F(DamagedPackageTest, ASizeTheStreamCannotHoldIsRefused) {
  std::vector<uint8_t> package = ShippedPackage();
  const uint32_t size =
      package[0] | package[1] << 8 | package[2] << 16 | static_cast<uint32_t>(package[3]) << 24;
  auto announcing = [&package](uint32_t n, size_t keep) {
    std::vector<uint8_t> p(package.begin(), package.begin() + static_cast<std::ptrdiff_t>(keep));
    for (int i = 0; i < 4; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    return p;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> package;
  };
  const Case cases[] = {
      {"4 bytes announcing 16 MiB", announcing(kSkinMaxPackageSize, 4)},
      {"the stream announcing 16 MiB", announcing(kSkinMaxPackageSize, package.size())},
      {"the stream announcing one byte more", announcing(size + 1, package.size())},
      {"the stream announcing twice its size", announcing(size * 2, package.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Wear(c.package));
    EXPECT_EQ(data_->LastLoadStatus(), TSkinLoadStatus::Corrupt);
  }
  EXPECT_TRUE(Wear(package));
}

// A package that reads whole but whose frame, caption or caption-button
// picture does not decode would leave windows without a caption: it is
// refused as a whole. A caption picture the description does not name is
// no loss.
TEST_F(DamagedPackageTest, APictureTheFrameNeedsThatDoesNotDecodeRefusesThePackage) {
  const Member broken = {"broken.bmp", "BM" + std::string(60, '\x7f')};
  struct Case {
    const char* what;
    std::string personality;
    std::string buttons;
    bool loads;
  };
  const std::string buttons = TestSkinOptions{}.buttons;
  const Case cases[] = {
      {"every picture decodes", "", buttons, true},
      {"the caption picture is a damaged member", "TextBack=broken.bmp\n", buttons, false},
      {"the caption picture is missing", "TextBack=gone.bmp\n", buttons, false},
      {"the top border's picture is damaged", "Top=broken.bmp\n", buttons, false},
      {"the left border names no picture", "Left=\n", buttons, false},
      {"the bottom border's picture is no bitmap", "Bottom=bottom.png\n", buttons, false},
      {"a caption button's picture is damaged", "",
       buttons + "[ButtonHelp]\nAction=4\nAlign=1\nXcoord=76\nYcoord=4\nButtonImage=broken.bmp\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSkinOptions o;
    o.personality = c.personality;
    o.buttons = c.buttons;
    o.extra = {broken};
    EXPECT_EQ(Wear(TestSkinPackage(o)), c.loads);
    EXPECT_EQ(data_->LastLoadStatus(), c.loads ? TSkinLoadStatus::Ok : TSkinLoadStatus::Corrupt);
  }
}

}  // namespace
