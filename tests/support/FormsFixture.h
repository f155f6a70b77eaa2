#pragma once
// A fixture with the application and the screen, for tests that make forms.
#include <gtest/gtest.h>

#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"

namespace testsupport {

class FormsTest : public ::testing::Test {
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

}  // namespace testsupport
