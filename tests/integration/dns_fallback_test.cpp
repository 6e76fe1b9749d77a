// With the system resolver failing, a request still reaches the stand-in service: the
// host name is answered by its DNS-over-HTTPS endpoint.
#include "core/clock.h"
#include "core/http_client.h"
#include "core/resilient_dns.h"
#include "support/dev_service.h"
#include "support/fake_http_client.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

namespace {

// Stands for a machine whose name resolution is broken. It returns a task that has already failed,
// so the fallback starts without a resolver timeout, and it counts how often it was asked.
class FailingResolver : public resilient_dns::SystemResolver {
 public:
  int asked = 0;
  Task<resilient_dns::Addresses> lookup(const QString&) override {
    ++asked;
    return Task<resilient_dns::Addresses>::failedWith(resilient_dns::SocketError(QStringLiteral("no resolver")));
  }
};

// Runs the event loop until the task settles. It returns silently when the time is up, so callers
// check the task afterwards. The default of 15 seconds outlasts the request's own 10, which lets
// the request report its timeout first.
template <class T>
void waitFor(const Task<T>& task, int ms = 15000) {
  QDeadlineTimer deadline(ms);
  while (!task.isSettled() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace

TEST(DnsFallback, RequestReachesTheServiceThroughDnsOverHttps) {
  velmora::test::DevService service;
  ASSERT_TRUE(service.start()) << "the stand-in service could not start";
  const QString port = QString::number(service.port());
  auto resolver = std::make_shared<FailingResolver>();
  // Both endpoints are given by IP address. Reached by name, they would themselves need the
  // resolver that fails here.
  ResilientDns dns(resolver, systemClock(),
                   {QUrl(QStringLiteral("http://127.0.0.1:%1/dns-query").arg(port)),
                    QUrl(QStringLiteral("http://127.0.0.1:%1/resolve").arg(port))});
  // The client gets a plain pointer to dns, which is declared earlier and so is destroyed after
  // it.
  auto client = http_client::createCurlClient(8000, &dns);
  http::Request request;
  request.url = QUrl(QStringLiteral("http://api.velmora.test:%1/health").arg(port));
  request.timeoutMs = 10000;
  http::Call call = client->send(request);
  waitFor(call.result);
  ASSERT_TRUE(call.result.isOk()) << (call.result.isFailed() ? "failed" : "still running");
  EXPECT_EQ(call.result.get().status, 200);
  // The system resolver was tried, and tried once: the fallback did not bypass it or ask it again.
  EXPECT_EQ(resolver->asked, 1);
  const auto log = service.requestLog(QStringLiteral("/dns-query"));
  EXPECT_FALSE(log.empty()) << "the stand-in answered the name";
}
