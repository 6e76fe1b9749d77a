#pragma once
// The sign-in most integration tests begin with: an Api over the desktop HTTP client
// signed in to the running stand-in, and the Workspace's first read. Both fail the test
// when they do not succeed; call them under ASSERT_NO_FATAL_FAILURE so SetUp stops there.

#include "core/api.h"
#include "core/clock.h"
#include "core/http_client.h"
#include "core/secure_vault.h"
#include "core/workspace.h"
#include "support/dev_service.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::test {

// Makes `api` (on `clock`) and signs it in as the account (the demo centre's owner unless
// told otherwise) with the centre staff role.
inline void signIn(std::unique_ptr<Api>& api, const DevService& service, const QString& email = QString::fromLatin1(DevService::kOwnerEmail),
                   const QString& password = QString::fromLatin1(DevService::kOwnerPassword), Clock& clock = systemClock()) {
  api = std::make_unique<Api>(http_client::createDesktopHttpClient(), std::make_shared<MemorySecureVault>(), clock,
                              service.apiUrl().toString());
  auto login = api->login(email, password, QStringLiteral("CENTER_STAFF"));
  ASSERT_TRUE(waitUntil([&] { return login.isSettled(); })) << "the sign-in did not answer";
  ASSERT_TRUE(login.isOk()) << api::friendlyError(login.error()).toStdString();
}

// The workspace's read of its centre, waited for (fresh: a run that starts after the call).
inline void refreshWorkspace(Workspace& ws, bool fresh = false) {
  auto done = ws.refresh(fresh);
  ASSERT_TRUE(waitUntil([&] { return done.isSettled(); })) << "the workspace refresh did not settle";
}

}  // namespace velmora::test
