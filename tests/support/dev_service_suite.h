#pragma once
// A test suite that shares one running stand-in service, started once per suite and
// reset before every test. A service that cannot start fails the tests: integration
// tests never pass by skipping.

#include "support/dev_service.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {

class DevServiceSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = std::make_unique<DevService>();
    if (!service_->start()) service_.reset();
  }
  static void TearDownTestSuite() { service_.reset(); }

  void SetUp() override {
    ASSERT_TRUE(service_) << "the stand-in service could not be started";
    service_->reset();
  }

  static inline std::unique_ptr<DevService> service_;
};

}  // namespace velmora::test
