/*
 * Checks two window helpers of MMUtils on real forms: a point in one control's client area mapped
 * into another's through screen coordinates, and the height of a caption plus its top and bottom
 * frames from system metrics.
 */
#include <gtest/gtest.h>

#include "engine/MMUtils.h"
#include "platform/user/Screen.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"

namespace {

class WindowRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::InitApplication();
    vcl::InitForms();
  }
  void TearDown() override {
    vcl::DoneForms();
    vcl::DoneApplication();
  }
};

TEST_F(WindowRoutines, MapClientPointGoesThroughScreenCoordinates) {
  vcl::TForm form(nullptr);
  form.SetBorderStyle(vcl::bsNone);
  form.SetBounds(100, 50, 300, 200);
  auto* left = new vcl::TPanel(&form);
  left->SetParent(&form);
  left->SetBevelOuter(vcl::bvNone);
  left->SetBounds(10, 20, 50, 50);
  auto* right = new vcl::TPanel(&form);
  right->SetParent(&form);
  right->SetBevelOuter(vcl::bvNone);
  right->SetBounds(150, 5, 50, 50);
  form.Show();

  // With no border the form's client origin is its window origin, so left's (10, 20) plus (3, 4)
  // is (13, 24), which against right at (150, 5) gives (-137, 19).
  const plat::POINT p = engine::MapClientPoint(right, left, plat::POINT{3, 4});
  EXPECT_EQ(p.x, 10 + 3 - 150);
  EXPECT_EQ(p.y, 20 + 4 - 5);
  // Without both controls the point is returned as it is.
  EXPECT_EQ(engine::MapClientPoint(nullptr, left, plat::POINT{7, 8}).x, 7);
}

TEST(WindowRoutinesMetrics, CaptionFrameHeightIsCaptionPlusTwoFrames) {
  EXPECT_EQ(engine::GetCaptionFrameHeight(),
            plat::GetSystemMetrics(plat::SM_CYCAPTION) + 2 * plat::GetSystemMetrics(plat::SM_CYFRAME));
  EXPECT_GT(engine::GetCaptionFrameHeight(), plat::GetSystemMetrics(plat::SM_CYCAPTION));
}

}  // namespace
