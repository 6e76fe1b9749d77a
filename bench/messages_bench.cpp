// The messages desk under load: filtering and ordering 2,500 threads at every keystroke
// of the desk search (the thread list of the screen, shown), and the 15-second reload of
// an unchanged 1,000-message conversation. Each must fit one 16.7 ms frame; the reload
// must rebuild no bubble and keep the scroll position (checked, the run fails otherwise).
//
// The service is an in-process client that answers every request at once with reply
// bytes built before the measurement.

#include "features/messages/conversation.h"
#include "features/messages/message_bubble.h"
#include "features/messages/message_desk.h"
#include "features/messages/threads.h"
#include "support/busy_centre.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>
#include <string>

namespace json = boost::json;

namespace {

using bench::wrap;

std::string iso(int i) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "2026-03-%02dT%02d:%02d:%02dZ", 1 + (i / 1440) % 9, (i / 60) % 24, i % 60, (i * 7) % 60);
  return buf;
}

const char* const kWords[] = {"Kadıköy", "Moda", "paket", "hazır", "Şule", "çiğ köfte", "yolda", "İskele", "adres", "Göztepe"};

// The reply bytes: 2,500 threads (support and order threads) and one conversation of
// 1,000 messages.
struct Threads {
  QByteArray threads, orderThreads, messages, empty = wrap(json::array{});

  Threads() {
    json::array support, orders, list;
    for (int i = 0; i < 2500; ++i) {
      json::object t{{"id", "t" + std::to_string(i)},
                     {"centerId", i % 50 == 0 ? "c2" : "c1"},
                     {"lastMessagePreview", std::string(kWords[i % 10]) + " " + kWords[(i * 3) % 10] + " " + std::to_string(i)},
                     {"lastMessageAt", iso(i * 13 % 9000)},
                     {"unreadMessageCount", i % 9 == 0 ? 2 : 0}};
      if (i % 2) {
        t["orderId"] = "o" + std::to_string(i);
        t["dailyNumber"] = i;
        t["restaurantName"] = std::string(kWords[(i * 7) % 10]) + " Lokantası";
        orders.push_back(t);
      } else {
        t["courierId"] = "k" + std::to_string(i % 40);
        support.push_back(t);
      }
    }
    for (int i = 0; i < 1000; ++i) {
      list.push_back(json::object{{"id", "m" + std::to_string(i)},
                                  {"body", std::string(kWords[i % 10]) + " mesajı, sıra " + std::to_string(i)},
                                  {"senderUserId", i % 3 ? "u1" : "k1"},
                                  {"senderName", "Şule İnce"},
                                  {"createdAt", iso(i)}});
    }
    threads = wrap(support);
    orderThreads = wrap(orders);
    messages = wrap(list);
  }
  std::optional<http::Response> answer(const http::Request& r) const {
    const QString path = r.url.path();
    if (path.contains(QLatin1String("/realtime"))) return std::nullopt;  // the live stream stays open
    if (path.endsWith(QLatin1String("/courier-support"))) return bench::jsonReply(threads);
    if (path.endsWith(QLatin1String("/orders/conversations"))) return bench::jsonReply(orderThreads);
    if (path.endsWith(QLatin1String("/messages"))) return bench::jsonReply(messages);
    if (path.endsWith(QLatin1String("/auth/me")))
      return bench::jsonReply(wrap(json::object{{"id", "u1"}, {"role", "CENTER_STAFF"}, {"centerId", "c1"}}));
    if (path.endsWith(QLatin1String("/centers"))) return bench::jsonReply(wrap(json::array{json::object{{"id", "c1"}, {"name", "Kadıköy"}}}));
    return bench::jsonReply(empty);
  }
};

struct Setup : Threads, bench::SignedInCentre {
  Setup() : SignedInCentre([this](const http::Request& r) { return Threads::answer(r); }) {}
};

// One keystroke of the desk search: the shown list filters and orders 2,500 threads.
void BM_ThreadSearchKeystroke(benchmark::State& state) {
  Setup s;
  MessageDesk desk;
  ThreadList list(*s.ws, desk);
  list.resize(300, 800);
  list.show();
  Setup::drain();
  if (list.shownIds().size() < 2000) state.SkipWithError("the threads did not load");
  const QString queries[] = {"k", "ka", "kad", "kadı", "kadık", "kadıkö", "kadıköy", "kadıkö", "kadık", "", "moda", "şule 1"};
  std::size_t i = 0;
  for (auto _ : state) {
    desk.search(queries[i++ % std::size(queries)]);
    benchmark::DoNotOptimize(list.shownIds().size());
  }
  state.counters["threads"] = 2500;
}
BENCHMARK(BM_ThreadSearchKeystroke)->Unit(benchmark::kMillisecond);

// The 15-second reload of a conversation whose 1,000 messages did not change.
void BM_ConversationReloadUnchanged(benchmark::State& state) {
  Setup s;
  ConversationOptions options;
  options.path = QStringLiteral("/courier-support/t0/messages");
  Conversation view(*s.ws, options);
  view.resize(600, 800);
  view.show();
  Setup::drain();
  if (view.bubbleCount() != 1000) state.SkipWithError("the messages did not load");
  QScrollBar* bar = view.scrollArea()->verticalScrollBar();
  bar->setValue(bar->maximum() / 2);
  const int scroll = bar->value();
  MessageBubble* first = view.bubble(QStringLiteral("m0"));
  MessageBubble* last = view.bubble(QStringLiteral("m999"));
  for (auto _ : state) {
    Setup::settle(view.reload());
  }
  if (view.bubble(QStringLiteral("m0")) != first || view.bubble(QStringLiteral("m999")) != last) {
    state.SkipWithError("a reload rebuilt bubbles");
  }
  if (bar->value() != scroll) state.SkipWithError("a reload moved the scroll position");
  state.counters["messages"] = 1000;
}
BENCHMARK(BM_ConversationReloadUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace
