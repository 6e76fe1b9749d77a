#pragma once
// The set-up the suites over the running stand-in share: the stand-in's day frozen, the
// application prepared as the program prepares it (theme, locale, schemas), an Api signed
// in (as the demo centre's owner unless the suite names another account) and a Workspace
// over it (on the suite's clock when it sets one), read once unless the suite reads it
// itself.

#include "app_frame.h"
#include "core/api.h"
#include "core/clock.h"
#include "core/workspace.h"
#include "support/dev_service_suite.h"
#include "support/screen_shots.h"
#include "support/signed_in.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace velmora::test {

class SignedInSuite : public DevServiceSuite {
 protected:
  void SetUp() override {
    DevServiceSuite::SetUp();
    if (HasFatalFailure()) return;
    service_->freeze(true);
    ASSERT_TRUE(app_frame::prepareApplication(*qApp));
    ASSERT_NO_FATAL_FAILURE(signIn(api, *service_, email, password));
    ws = std::make_unique<Workspace>(*api, workspaceClock ? *workspaceClock : systemClock());
    if (readOnSetUp) ASSERT_NO_FATAL_FAILURE(refreshWorkspace(*ws));
  }
  void TearDown() override { ws.reset(); }

  // A photograph of the whole screen when asked for.
  static void shot(const char* name) { screenShot(name); }

  // Cleared by a suite whose tests watch the first read themselves.
  bool readOnSetUp = true;
  // Set by a suite whose workspace runs on a clock of its own.
  Clock* workspaceClock = nullptr;
  // The account signed in.
  QString email = QString::fromLatin1(DevService::kOwnerEmail);
  QString password = QString::fromLatin1(DevService::kOwnerPassword);
  std::unique_ptr<Api> api;
  std::unique_ptr<Workspace> ws;
};

}  // namespace velmora::test
