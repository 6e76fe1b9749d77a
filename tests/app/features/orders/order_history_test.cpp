// The past-orders page, the special order pool and the drop-off address change log
// against a scripted service.

#include "features/addresses/dropoff_address.h"
#include "features/addresses/dropoff_address_changes.h"
#include "features/orders/order_history.h"
#include "features/orders/special_order_pool.h"
#include "kit/data_table.h"
#include "kit/error_line.h"
#include "kit/info_line.h"
#include "kit/forms/pickers.h"

#include "app/features/dispatch/controls_fixture.h"

#include "support/money_figures.h"
#include "support/press_check.h"
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

using velmora::test::userClick;

namespace json = boost::json;

namespace {

// Puts one page at a time into a real window on top of the scripted service. Usual order: fill the
// fixture's data, call start(), create the page, host() it, then answer its requests by index.
class OrderScreensTest : public ControlsFixture {
 protected:
  // Owns the hosted page through Qt's parent link; resetting it deletes the page as well.
  std::unique_ptr<QWidget> window;
  // Orders a page handed to its open callback, in the order they came.
  std::vector<json::object> opened;

  void TearDown() override {
    // The pages hold a reference to the workspace, so they have to go before the base fixture
    // takes its own objects down.
    window.reset();
    ControlsFixture::TearDown();
  }
  // Searches the whole widget tree and returns null when nothing has that name and type. Tests use
  // this to prove that a widget doesn't exist.
  template <class T>
  T* find(const QString& name) const {
    return window->findChild<T*>(name);
  }
  // Takes over the page. Hosting another one replaces the window and deletes the previous page, so
  // pointers into it end there. Events are spun so the page is laid out before a test looks at it.
  void host(QWidget* page, int width = 1100) {
    window = std::make_unique<QWidget>();
    window->resize(width, 800);
    auto* layout = new QVBoxLayout(window.get());
    page->setParent(window.get());
    layout->addWidget(page);
    window->show();
    spinEvents();
  }
  // The pending order-list reads (not the workspace's own active scope).
  std::vector<int> historyReads() const {
    // Holds indexes into the request log in sending order, so back() is the newest read. Answered
    // reads stay listed, which lets tests count requests by comparing sizes.
    std::vector<int> out;
    for (int i : sent("GET", "/orders"))
      if (!http->at(i).request.url.query().contains(QLatin1String("scope=ACTIVE"))) out.push_back(i);
    return out;
  }
  static json::object finished(int n) {
    return json::object{{"id", QStringLiteral("o%1").arg(n).toStdString()}, {"displayCode", QStringLiteral("KDK-%1").arg(n).toStdString()},
                        {"status", "DELIVERED"}, {"createdAt", "2026-03-09T10:00:00Z"}, {"deliveredAt", "2026-03-09T10:31:00Z"},
                        {"orderAmountKurus", 12000}};
  }
  // The total is independent of the number of rows, because the pager needs to know about orders
  // beyond the current page. page(100, 20, 120) is the last page, with o100 to o119.
  static json::object page(int from, int count, int total) {
    json::array items;
    for (int i = from; i < from + count; ++i) items.push_back(finished(i));
    return json::object{{"items", items}, {"total", total}};
  }
};

// Fully encoded, so expectations see the escapes as they go over the wire; a decoded query would
// hide an unescaped "&" or "+".
QString queryOf(const FakeHttpClient::Exchange& ex) { return ex.request.url.query(QUrl::FullyEncoded); }

}  // namespace

TEST(OrderHistoryQuery, ParametersInTheirOrder) {
  const QDateTime now(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
  OrderHistoryView::Filters filters;
  // The ALL tab is a scope of its own. The other tabs tried here send scope=HISTORY together with
  // a status.
  EXPECT_EQ(OrderHistoryView::requestPath(QStringLiteral("c1"), QStringLiteral("ALL"), 0, QString(), filters, now),
            QStringLiteral("/orders?centerId=c1&scope=ALL&limit=50&offset=0"));
  filters.restaurant = QStringLiteral("r 1");
  filters.payment = QStringLiteral("NONE");
  // Today means the Istanbul calendar day, not the operational day starting at 04:00. At 09:00 UTC
  // on 10 March it runs from 21:00 UTC on the 9th to 21:00 UTC on the 10th.
  filters.date = HistoryDate::today;
  // The search text is trimmed and its reserved characters escaped, so "a&b=c+d" stays one value
  // and can't add parameters.
  EXPECT_EQ(OrderHistoryView::requestPath(QStringLiteral("c1"), QStringLiteral("DELIVERED"), 50, QStringLiteral("  a&b=c+d "), filters, now),
            QStringLiteral("/orders?centerId=c1&scope=HISTORY&limit=50&offset=50&status=DELIVERED&q=a%26b%3Dc%2Bd&restaurantId=r%201"
                           "&collectionMethod=NONE&completedFrom=2026-03-09T21%3A00%3A00.000Z&completedTo=2026-03-10T21%3A00%3A00.000Z"));
  const QString longText = QString(130, QLatin1Char('x'));
  // An empty centre id leaves the parameter out altogether, and the 130 typed characters are cut
  // to 120.
  const QString path = OrderHistoryView::requestPath(QString(), QStringLiteral("CANCELLED"), 0, longText, {}, now);
  EXPECT_TRUE(path.startsWith(QStringLiteral("/orders?scope=HISTORY&limit=50&offset=0&status=CANCELLED&q=")));
  // mid(8) skips "/orders?" so that QUrlQuery sees just the query part.
  EXPECT_EQ(QUrlQuery(path.mid(8)).queryItemValue(QStringLiteral("q")).size(), 120);
  // A range of one day is written as that day, without the dash.
  EXPECT_EQ(OrderHistoryView::rangeText({QDate(2026, 1, 5), QDate(2026, 1, 5)}), QStringLiteral("5 Oca"));
  EXPECT_EQ(OrderHistoryView::rangeText({QDate(2026, 1, 5), QDate(2026, 1, 9)}), QStringLiteral("5 Oca – 9 Oca"));
}

TEST_F(OrderScreensTest, TabsSearchPauseAndPager) {
  start();
  auto* view = new OrderHistoryView(*ws, [this](const json::object& o) { opened.push_back(o); }, QString(), {});
  host(view);
  ASSERT_EQ(historyReads().size(), 1u);
  EXPECT_EQ(queryOf(http->at(historyReads().back())), QStringLiteral("centerId=c1&scope=ALL&limit=50&offset=0"));
  // 120 orders at 50 to a page make three pages, the last one with 20 rows.
  answer(historyReads().back(), page(0, 50, 120));
  EXPECT_EQ(view->rows().size(), 50u);
  EXPECT_EQ(find<QLabel>(QStringLiteral("history-page"))->text(), QStringLiteral("1"));
  EXPECT_FALSE(find<QPushButton>(QStringLiteral("history-previous"))->isEnabled());
  ASSERT_TRUE(userClick(find<QPushButton>(QStringLiteral("history-next"))));
  answer(historyReads().back(), page(50, 50, 120));
  EXPECT_EQ(find<QLabel>(QStringLiteral("history-page"))->text(), QStringLiteral("2"));
  EXPECT_TRUE(find<QPushButton>(QStringLiteral("history-previous"))->isEnabled());
  EXPECT_TRUE(find<QPushButton>(QStringLiteral("history-next"))->isEnabled());
  // The argument is a step relative to the current page, so this asks for offset 100.
  view->turnPage(1);
  answer(historyReads().back(), page(100, 20, 120));
  // 100 + 20 reaches the total of 120, so there is nothing further to turn to.
  EXPECT_FALSE(find<QPushButton>(QStringLiteral("history-next"))->isEnabled());

  // Three keystrokes within the pause send one request.
  const std::size_t before = historyReads().size();
  for (const char* typed : {"K", "KD", "KDK"}) {
    view->onSearch(QString::fromLatin1(typed));
    // Stays shorter than the pause, so each keystroke restarts the wait and nothing has been sent
    // when the loop ends.
    clock.advance(100);
  }
  spinEvents();
  EXPECT_EQ(historyReads().size(), before);
  clock.advance(OrderHistoryView::kSearchPauseMs);
  spinEvents();
  ASSERT_EQ(historyReads().size(), before + 1);
  // A new search goes back to the first page; keeping offset 100 could skip the few matches there
  // are.
  EXPECT_TRUE(queryOf(http->at(historyReads().back())).endsWith(QStringLiteral("offset=0&q=KDK")));

  view->selectFilter(QStringLiteral("DELIVERED"));
  EXPECT_TRUE(queryOf(http->at(historyReads().back())).contains(QStringLiteral("scope=HISTORY&limit=50&offset=0&status=DELIVERED")));
  // Settles what is still open, so that a request seen after this point can't be a leftover of the
  // earlier tabs.
  for (int i : historyReads())
    if (http->at(i).pending()) answer(i, page(0, 1, 1));
  // A workspace tab asks nothing, typed or not.
  const std::size_t sentSoFar = historyReads().size();
  // ACTIVE is served by the workspace's own data. Changing the tab, typing and letting the poll
  // time pass must therefore leave the history requests untouched.
  view->selectFilter(QStringLiteral("ACTIVE"));
  view->onSearch(QStringLiteral("abc"));
  clock.advance(OrderHistoryView::kPollMs + 1000);
  spinEvents();
  // Reports the query of an unexpected request, which says more than a count that doesn't match.
  for (std::size_t i = sentSoFar; i < historyReads().size(); ++i) ADD_FAILURE() << queryOf(http->at(historyReads()[i])).toStdString();
}

TEST_F(OrderScreensTest, FailuresKeepRowsAndTheBackgroundPollStaysQuiet) {
  start();
  auto* view = new OrderHistoryView(*ws, {}, QString(), {});
  host(view);
  http->fail(historyReads().back(), http::ErrorKind::Network);
  // Gives the retry of the GET time to go out before the log is looked at again.
  spinEvents(40);
  // A GET is sent once more after a network failure.
  if (http->at(historyReads().back()).pending()) {
    http->fail(historyReads().back(), http::ErrorKind::Network);
    spinEvents(40);
  }
  ASSERT_TRUE(view->loadError());
  EXPECT_TRUE(find<QWidget>(QStringLiteral("history-load-error"))->isVisible());
  // A load asked for explicitly recovers from the error and brings the three rows the poll must
  // not lose.
  view->load();
  answer(historyReads().back(), page(0, 3, 3));
  clock.advance(OrderHistoryView::kPollMs);
  spinEvents();
  // The background poll fails while rows are on screen, so the old rows stay and no error is
  // raised. The first load above had nothing to show and did report its failure.
  refuse(historyReads().back(), 500, "Sunucu hatası.", "INTERNAL");
  EXPECT_FALSE(view->loadError());
  EXPECT_EQ(view->rows().size(), 3u);
}

TEST_F(OrderScreensTest, FiltersAndTheirClearButton) {
  couriers.push_back(courier("k1", "Zeki"));
  couriers.push_back(courier("k2", "Ahmet"));
  // A simulated courier is no choice for filtering real orders and must be missing from the box.
  auto simulated = courier("k3", "Test");
  simulated["simulated"] = true;
  couriers.push_back(simulated);
  start();
  auto* view = new OrderHistoryView(*ws, {}, QString(), {});
  host(view);
  auto* box = find<QComboBox>(QStringLiteral("history-courier"));
  // One entry that names no courier plus two couriers. They are sorted by name: Ahmet comes first
  // although Zeki was added before him.
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->itemText(1), QStringLiteral("Ahmet"));
  // isVisibleTo asks whether the button would show within its window, whatever the state of the
  // window itself.
  EXPECT_FALSE(find<QPushButton>(QStringLiteral("history-filters-clear"))->isVisibleTo(window.get()));
  // The filters are changed through a function that edits them in place, and the change sends a
  // new read by itself.
  view->setFilters([](OrderHistoryView::Filters& f) { f.payment = QStringLiteral("NONE"); });
  EXPECT_TRUE(queryOf(http->at(historyReads().back())).endsWith(QStringLiteral("collectionMethod=NONE")));
  EXPECT_TRUE(find<QPushButton>(QStringLiteral("history-filters-clear"))->isVisibleTo(window.get()));
  ASSERT_TRUE(userClick(find<QPushButton>(QStringLiteral("history-filters-clear"))));
  EXPECT_FALSE(queryOf(http->at(historyReads().back())).contains(QStringLiteral("collectionMethod")));
}

namespace {

// Answers the range picker as the user would, and remembers what it was opened with.
class RangeAnswer : public forms::Pickers {
 public:
  // What the user is said to have picked; left empty it stands for dismissing the picker.
  std::optional<forms::DateRange> answer;
  // Stays empty until a picker is opened, so it also proves that one was.
  std::optional<forms::DateRangeOptions> asked;
  Task<std::optional<forms::DateRange>> pickDateRange(QWidget*, const forms::DateRangeOptions& options) override {
    asked = options;
    // The task is already finished when returned, so no real dialog opens and one round of events
    // carries the result to the page.
    return resolvedTask(answer);
  }
};

}  // namespace

TEST_F(OrderScreensTest, ACustomRangeFiltersByIstanbulDaysAndADismissChangesNothing) {
  start();
  RangeAnswer pickers;
  // The picker is installed globally while the object lives on this test's stack, hence the reset
  // to nullptr at the end.
  forms::setPickers(&pickers);
  auto* view = new OrderHistoryView(*ws, {}, QString(), {});
  host(view);
  const std::size_t before = historyReads().size();
  view->pickDays();
  spinEvents();
  EXPECT_EQ(historyReads().size(), before);  // dismissed
  ASSERT_TRUE(pickers.asked);
  EXPECT_EQ(pickers.asked->first, QDate(2023, 1, 1));
  EXPECT_EQ(pickers.asked->helpText, QStringLiteral("Gün ya da tarih aralığı seçin"));
  // Both days are meant inclusively. 5 January starts at 21:00 UTC on the 4th, and the 9th ends at
  // 21:00 UTC on the 9th, which becomes completedTo.
  pickers.answer = forms::DateRange{QDate(2026, 1, 5), QDate(2026, 1, 9)};
  view->pickDays();
  spinEvents();
  EXPECT_TRUE(queryOf(http->at(historyReads().back()))
                  .endsWith(QStringLiteral("completedFrom=2026-01-04T21%3A00%3A00.000Z&completedTo=2026-01-09T21%3A00%3A00.000Z")));
  // The date box shows the chosen range in place of one of its fixed choices.
  EXPECT_EQ(find<QComboBox>(QStringLiteral("history-date"))->currentText(), QStringLiteral("5 Oca – 9 Oca"));
  forms::setPickers(nullptr);
}

TEST_F(OrderScreensTest, AReplyOfThePreviousCentreIsNotShown) {
  start();
  auto* view = new OrderHistoryView(*ws, {}, QString(), {});
  host(view);
  // Remembered before the centre changes, because later reads would move back() on to another
  // request.
  const int first = historyReads().back();
  center["id"] = "c2";
  await(ws->refresh());
  // The reply arrives after the workspace has moved to c2. Showing it would put the orders of c1
  // under the wrong centre.
  answer(first, page(0, 5, 5));
  EXPECT_TRUE(view->rows().empty());
}

// ---- special order pool -------------------------------------------------------------------------

TEST_F(OrderScreensTest, PoolAfterAFailedReadOffersNoChangesUntilItReads) {
  // Couriers have to be in place before start(), which loads the workspace from them.
  couriers.push_back(courier("k1", "Zeki Kaya", "0532 111 22 33"));
  couriers.push_back(courier("k2", "ahmet Işık", "0533 444 55 66"));
  start();
  auto* dialog = new SpecialOrderPoolDialog(*ws);
  host(dialog);
  const auto reads = [&] { return sent("GET", "/centers/c1/special-order-pool"); };
  ASSERT_EQ(reads().size(), 1u);
  refuse(reads().back(), 503, "Servis geçici olarak kullanılamıyor.", "UNAVAILABLE");
  EXPECT_FALSE(dialog->readOk());
  EXPECT_FALSE(find<QPushButton>(QStringLiteral("special-pool-add"))->isEnabled());
  EXPECT_FALSE(find<QPushButton>(QStringLiteral("special-pool-save"))->isEnabled());
  // Calls the methods directly, past the disabled buttons: the guard against writing over an
  // unread pool has to sit in the dialog itself.
  dialog->toggle(QStringLiteral("k1"));
  dialog->save();
  EXPECT_TRUE(sent("PUT", "/special-order-pool").empty());
  auto* error = find<components::ErrorLine>(QStringLiteral("special-pool-error"));
  ASSERT_TRUE(error->retryButton() && error->retryButton()->isVisibleTo(window.get()));
  ASSERT_TRUE(userClick(error->retryButton()));
  ASSERT_EQ(reads().size(), 2u);
  // The reply has no updatedAt, which decides the body of the save further down.
  answer(reads().back(), json::object{{"courierIds", json::array{"k9"}}});
  EXPECT_TRUE(find<QPushButton>(QStringLiteral("special-pool-add"))->isEnabled());
  ASSERT_TRUE(find<QWidget>(QStringLiteral("special-pool-member-k9")));  // no longer an active courier: "Kurye"
  // Candidates: plain lower-case name, or the phone as typed.
  dialog->setAdding(true);
  // The case of the query doesn't matter: "AHMET" finds "ahmet Işık".
  dialog->setQuery(QStringLiteral("AHMET"));
  spinEvents();
  EXPECT_TRUE(find<QWidget>(QStringLiteral("special-pool-candidate-k2")));
  EXPECT_FALSE(find<QWidget>(QStringLiteral("special-pool-candidate-k1")));
  const auto offered = special_order_pool::offeredCouriers(ws->couriers());
  // The phone is compared as text with its spaces: "111 22" occurs in "0532 111 22 33", while the
  // same number typed without spaces finds nothing.
  EXPECT_EQ(special_order_pool::candidates(offered, {}, QStringLiteral("111 22")).size(), 1u);
  EXPECT_EQ(special_order_pool::candidates(offered, {}, QStringLiteral("05321112233")).size(), 0u);
  // Choosing and unchoosing k2 returns to the stored list, yet the save stays available and k9
  // goes out unchanged although no courier has that id.
  dialog->toggle(QStringLiteral("k2"));
  dialog->toggle(QStringLiteral("k2"));
  EXPECT_TRUE(find<QPushButton>(QStringLiteral("special-pool-save"))->isEnabled());
  dialog->save();
  const int put = last("PUT", "/centers/c1/special-order-pool");
  ASSERT_GE(put, 0);
  EXPECT_EQ(http->at(put).bodyText(), QStringLiteral(R"({"courierIds":["k9"]})"));  // never written: no version
  // A conflict shows the service's sentence and keeps the list as edited, ready for another try.
  refuse(put, 409, "Özel sipariş havuzu siz düzenlerken değişti.");
  EXPECT_EQ(dialog->error().value_or(QString()), QStringLiteral("Özel sipariş havuzu siz düzenlerken değişti."));
  EXPECT_EQ(dialog->courierIds(), QStringList{QStringLiteral("k9")});
  EXPECT_TRUE(find<QPushButton>(QStringLiteral("special-pool-save"))->isEnabled());
}

TEST_F(OrderScreensTest, PoolLinesStayWhileCouriersAreChosenAndTheDayRefreshes) {
  couriers.push_back(courier("k1", "Zeki Kaya", "0532 111 22 33"));
  couriers.push_back(courier("k2", "Ahmet Işık", "0533 444 55 66"));
  couriers.push_back(courier("k3", "Can Er", "0534 777 88 99"));
  start();
  auto* dialog = new SpecialOrderPoolDialog(*ws);
  host(dialog);
  answer(last("GET", "/centers/c1/special-order-pool"), json::object{{"courierIds", json::array{"k1"}}, {"updatedAt", "v1"}});
  // A QPointer turns null when its widget is deleted, so the comparison after the refresh tells a
  // kept line from one rebuilt with the same name.
  QPointer<QWidget> member = find<QWidget>(QStringLiteral("special-pool-member-k1"));
  ASSERT_TRUE(member);
  await(ws->refresh());
  spinEvents();
  EXPECT_EQ(find<QWidget>(QStringLiteral("special-pool-member-k1")), member.data()) << "a refresh keeps the line";

  dialog->setAdding(true);
  spinEvents();
  QPointer<QWidget> chosen = find<QWidget>(QStringLiteral("special-pool-candidate-k2"));
  QPointer<QPushButton> other = find<QPushButton>(QStringLiteral("special-pool-candidate-k3-toggle"));
  ASSERT_TRUE(chosen && other);
  // Focus is put on a line that isn't touched. If choosing k2 rebuilt the list, the keyboard focus
  // would be lost with the old button.
  other->setFocus();
  ASSERT_TRUE(userClick(find<QPushButton>(QStringLiteral("special-pool-candidate-k2-toggle"))));
  spinEvents();
  // Widgets removed with deleteLater linger until their deferred delete event is delivered;
  // sending it here makes the check on the chosen line meaningful.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(dialog->courierIds(), (QStringList{"k1", "k2"}));
  EXPECT_FALSE(chosen) << "the chosen courier leaves the candidates";
  ASSERT_TRUE(other);
  EXPECT_EQ(find<QPushButton>(QStringLiteral("special-pool-candidate-k3-toggle")), other.data());
  EXPECT_EQ(dialog->focusWidget(), other.data());
  await(ws->refresh());
  spinEvents();
  EXPECT_EQ(find<QPushButton>(QStringLiteral("special-pool-candidate-k3-toggle")), other.data());
}

// The save is built from the pool as read: `courierIds` and the stamp, set in turn to each
// other kind, open and go out exactly as stored, or the pool reads as unreadable (no count,
// the note, nothing to change) or the save is refused and the pool read again; nothing
// built on a made-up empty list or stamp replaces the stored pool.
TEST_F(OrderScreensTest, PoolSavesWhatItReadOrNothing) {
  couriers.push_back(courier("k1", "Zeki Kaya"));
  couriers.push_back(courier("k2", "Ahmet Işık"));
  start();
  const QString unreadMembers =
      QStringLiteral("Kayıtlı havuz kuryeleri okunamadı; değişiklik gönderilmedi. Ayarları yenileyip tekrar deneyin.");
  // Also tells the two kinds of refusal apart below: this sentence goes with a second read of the
  // pool, the invalid id does not.
  const QString unreadReply = QStringLiteral("Sunucudan gelen yanıt okunamadı.");
  const char* const missing = "(missing)";
  // Sent means a PUT leaves with the stored values. Unreadable means the pool never opens for
  // editing. Refused means it opens, but the save stops before a PUT.
  enum class Outcome { sent, unreadable, refused };
  // A row replaces one member of a valid pool and leaves the other intact, so a failure points at
  // that member. Null or missing courierIds count as an empty pool, whereas a list with one entry
  // of a wrong kind is unreadable as a whole.
  struct Case {
    const char* member;
    const char* value;  // as JSON, or `missing`
    Outcome outcome;
    const char* body;  // the body sent after adding k2, or the sentence shown
  } cases[] = {
      {"courierIds", R"(["k1"])", Outcome::sent, R"({"courierIds":["k1","k2"],"expectedUpdatedAt":"v1"})"},
      {"courierIds", R"("k1")", Outcome::unreadable, ""},
      {"courierIds", "7", Outcome::unreadable, ""},
      {"courierIds", "true", Outcome::unreadable, ""},
      {"courierIds", R"({"id":"k1"})", Outcome::unreadable, ""},
      {"courierIds", R"(["k1",7])", Outcome::unreadable, ""},
      {"courierIds", R"(["k1",null])", Outcome::unreadable, ""},
      {"courierIds", R"(["k1",{"id":"k3"}])", Outcome::unreadable, ""},
      {"courierIds", R"([["k1"]])", Outcome::unreadable, ""},
      {"courierIds", "null", Outcome::sent, R"({"courierIds":["k2"],"expectedUpdatedAt":"v1"})"},
      {"courierIds", missing, Outcome::sent, R"({"courierIds":["k2"],"expectedUpdatedAt":"v1"})"},
      {"courierIds", R"(["k1",".."])", Outcome::refused, "Kayıt kimliği geçersiz."},
      {"courierIds", R"(["k1",""])", Outcome::refused, "Kayıt kimliği geçersiz."},
      {"courierIds", R"([".","k1"])", Outcome::refused, "Kayıt kimliği geçersiz."},
      {"updatedAt", "7", Outcome::refused, "Sunucudan gelen yanıt okunamadı."},
      {"updatedAt", "true", Outcome::refused, "Sunucudan gelen yanıt okunamadı."},
      {"updatedAt", R"({"at":"v1"})", Outcome::refused, "Sunucudan gelen yanıt okunamadı."},
      {"updatedAt", R"(["v1"])", Outcome::refused, "Sunucudan gelen yanıt okunamadı."},
      {"updatedAt", "null", Outcome::sent, R"({"courierIds":["k1","k2"]})"},  // never written: no stamp
      {"updatedAt", missing, Outcome::sent, R"({"courierIds":["k1","k2"]})"},
      {"updatedAt", R"("")", Outcome::sent, R"({"courierIds":["k1","k2"]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " = " + c.value);
    json::object pool = json::parse(R"({"courierIds":["k1"],"updatedAt":"v1"})").as_object();
    // Compares pointers, not text: rows without the member hold this very pointer, so it can't be
    // mistaken for a JSON value.
    if (c.value == missing)
      pool.erase(c.member);
    else
      pool[c.member] = json::parse(c.value);
    // The request log grows across the cases, so counting from here keeps the requests of earlier
    // rows out.
    const int before = http->size();
    // The requests of this case on the pool's path.
    const auto since = [&](const char* method) {
      std::vector<int> out;
      for (int i : sent(method, "/centers/c1/special-order-pool"))
        if (i >= before) out.push_back(i);
      return out;
    };
    auto* dialog = new SpecialOrderPoolDialog(*ws);
    host(dialog);
    ASSERT_EQ(since("GET").size(), 1u);
    answer(since("GET").back(), pool);
    auto* count = find<QLabel>(QStringLiteral("special-pool-count"));
    auto* error = find<components::ErrorLine>(QStringLiteral("special-pool-error"));
    if (c.outcome == Outcome::unreadable) {
      EXPECT_FALSE(dialog->readOk());
      // An empty count is expected, because showing zero members would pass off an unreadable pool
      // as an empty one.
      EXPECT_EQ(count->text(), QString()) << "never \"Havuzda Kurye Yok\"";
      EXPECT_TRUE(error->isVisibleTo(window.get()));
      EXPECT_EQ(dialog->error().value_or(QString()), unreadMembers);
      EXPECT_FALSE(find<QPushButton>(QStringLiteral("special-pool-add"))->isEnabled());
      // Edits and saves anyway, to show that the refusal doesn't rest on disabled buttons.
      dialog->toggle(QStringLiteral("k2"));
      dialog->save();
      EXPECT_TRUE(since("PUT").empty());
      window.reset();
      continue;
    }
    ASSERT_TRUE(dialog->readOk());
    dialog->toggle(QStringLiteral("k2"));
    ASSERT_TRUE(userClick(find<QPushButton>(QStringLiteral("special-pool-save"))));
    const std::vector<int> puts = since("PUT");
    if (c.outcome == Outcome::refused) {
      // The streamed message is evaluated just when the expectation fails, so front() isn't
      // reached on an empty list.
      EXPECT_TRUE(puts.empty()) << http->at(puts.front()).bodyText().toStdString();
      const bool readAgain = QString::fromUtf8(c.body) == unreadReply;
      // An unreadable stamp can't guard the write, so the dialog fetches the pool again, making
      // two reads. An invalid courier id leaves it at the first one.
      EXPECT_EQ(since("GET").size(), readAgain ? 2u : 1u);
      // The second read succeeds with the same pool, and the sentence explaining the refusal must
      // still be standing afterwards.
      if (readAgain) answer(since("GET").back(), pool);
      EXPECT_EQ(dialog->error().value_or(QString()), QString::fromUtf8(c.body));
      EXPECT_TRUE(error->isVisibleTo(window.get()));
      window.reset();
      continue;
    }
    ASSERT_EQ(puts.size(), 1u);
    // Compared as parsed JSON, so the order of the members doesn't matter but their values and
    // presence do.
    EXPECT_EQ(json::parse(http->at(puts[0]).bodyText().toStdString()), json::parse(c.body));
    window.reset();
  }
}

// A change's reply that is not the pool is not taken for it: the dialog stays open and
// reads the pool again; a reply that is the pool closes it with its notice.
TEST_F(OrderScreensTest, PoolReadsAgainAfterAReplyThatIsNotThePool) {
  couriers.push_back(courier("k1", "Zeki Kaya"));
  start();
  for (const bool record : {false, true}) {
    SCOPED_TRACE(record ? "the pool" : "a text");
    const int before = http->size();
    // An accepted reply closes the dialog and may delete it, which a plain pointer would not show.
    QPointer<SpecialOrderPoolDialog> dialog = new SpecialOrderPoolDialog(*ws);
    host(dialog);
    answer(last("GET", "/centers/c1/special-order-pool"),
           json::object{{"courierIds", json::array{}}, {"updatedAt", "v1"}});
    // The index of the opening read; a higher one after the save means the pool was fetched again.
    const int read = last("GET", "/centers/c1/special-order-pool");
    dialog->toggle(QStringLiteral("k1"));
    dialog->save();
    const int put = last("PUT", "/centers/c1/special-order-pool");
    // Makes sure the PUT belongs to this round and is not the one left in the log by the previous
    // round.
    ASSERT_GE(put, before);
    answer(put, record ? json::value(json::object{{"courierIds", json::array{"k1"}}, {"updatedAt", "v2"}})
                       : json::value("x"));
    EXPECT_EQ(last("GET", "/centers/c1/special-order-pool") > read, !record) << "read again";
    // Closed counts whether the dialog was deleted or just hidden.
    EXPECT_EQ(dialog && dialog->isVisible(), !record);
    if (!record) {
      // After the second read the stored list already contains k1, so the choice no longer counts
      // as an unsaved change.
      answer(last("GET", "/centers/c1/special-order-pool"),
             json::object{{"courierIds", json::array{"k1"}}, {"updatedAt", "v2"}});
      EXPECT_EQ(dialog->courierIds(), QStringList{QStringLiteral("k1")});
      EXPECT_FALSE(dialog->dirty());
    }
    window.reset();
  }
}

// The pool opens over its window's scrim; a press on the card keeps it, a press beside it
// closes it without writing the changed list.
TEST_F(OrderScreensTest, APressBesideThePoolClosesItWithoutSaving) {
  couriers.push_back(courier("k1", "Zeki Kaya", "0532 111 22 33"));
  start();
  QWidget page;
  page.resize(1000, 760);
  page.show();
  spinEvents();
  bool ended = false;
  // The page is the context of the continuation, which ties the callback to the page's lifetime.
  special_order_pool::openSpecialOrderPool(&page, *ws).then(&page, [&](const Task<void>&) { ended = true; });
  spinEvents();
  auto* dialog = page.findChild<SpecialOrderPoolDialog*>();
  ASSERT_TRUE(dialog);
  answer(last("GET", "/centers/c1/special-order-pool"), json::object{{"courierIds", json::array{}}, {"updatedAt", "v1"}});
  dialog->toggle(QStringLiteral("k1"));
  // Without an unsaved change the missing PUT at the end would prove nothing.
  ASSERT_TRUE(dialog->dirty());
  // The press goes to the dialog in its own coordinates, and the middle of the card's geometry
  // lands on the card.
  QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, dialog->card()->geometry().center());
  spinEvents();
  EXPECT_FALSE(ended) << "a press on the card keeps it open";
  // A point near the corner lies outside the card and so hits the scrim.
  QTest::mouseClick(dialog, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  spinEvents();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(sent("PUT", "/special-order-pool").empty());
}

// ---- drop-off address changes -------------------------------------------------------------------

namespace {

// The name is padded to show trimming. The fee rises from 45,00 to 52,50 while the courier's
// earning stays at 45,00, which covers both forms of a price line.
json::object change(const char* id, const char* role = "COURIER", const char* name = " Ali ") {
  return json::object{{"id", id}, {"orderId", "o1"}, {"orderDisplayCode", "KDK-7"}, {"restaurantId", "r1"}, {"restaurantName", "Çiya"},
                      {"changedAt", "2026-03-09T10:00:00Z"}, {"changedBy", json::object{{"role", role}, {"name", name}}},
                      {"previous", json::object{{"fullText", "Eski Sok. 1"}}}, {"next", json::object{{"fullText", ""}}},
                      {"previousDeliveryFeeKurus", 4500}, {"nextDeliveryFeeKurus", 5250},
                      {"previousCourierEarningKurus", 4500}, {"nextCourierEarningKurus", 4500}};
}

}  // namespace

TEST(DropoffAddressChangeTexts, AuthorsPricesAndTheMinimalOrder) {
  using namespace dropoff_address_changes;
  EXPECT_EQ(changeAuthor(change("a", "COURIER", " Ali ")), QStringLiteral("Kurye Ali"));
  // With an empty name the role word stands alone, without a trailing space.
  EXPECT_EQ(changeAuthor(change("a", "ADMIN", "")), QStringLiteral("Yönetici"));
  EXPECT_EQ(changeAuthor(change("a", "CENTER_STAFF", "Deniz")), QStringLiteral("Operasyon Deniz"));
  // An unchanged price is written once; the arrow appears when the two sides differ.
  EXPECT_EQ(priceLine(json::value(4500), json::value(4500)), data::moneyKurus(4500));
  EXPECT_EQ(priceLine(json::value(4500), json::value(5250)), data::moneyKurus(4500) + QStringLiteral(" → ") + data::moneyKurus(5250));
  // With no listed order to match, a minimal record is put together from the change itself, enough
  // to open the order by its id.
  EXPECT_EQ(json::serialize(orderRecordFor({}, change("a"))), R"({"id":"o1","displayCode":"KDK-7","restaurantId":"r1"})");
}

// A change without an order id opens no listed order without an id: the empty id names none.
TEST(DropoffAddressChangeTexts, TheEmptyOrderIdNamesNoListedOrder) {
  using namespace dropoff_address_changes;
  // The first order has no id and the second an empty one. Both would match a careless comparison
  // with the change's empty or null id.
  const RecordList live = RecordList::of({json::object{{"displayCode", "KDK-1"}, {"status", "CREATED"}},
                                          json::object{{"id", ""}, {"displayCode", "KDK-2"}},
                                          json::object{{"id", "o1"}, {"displayCode", "KDK-7"}, {"status", "CREATED"}}});
  for (const json::value orderId : {json::value(""), json::value(nullptr)}) {
    json::object entry = change("a");
    entry["orderId"] = orderId;
    EXPECT_EQ(json::serialize(orderRecordFor(live, entry)), R"({"id":"","displayCode":"KDK-7","restaurantId":"r1"})");
  }
  // With a real id the listed record is returned instead; its status, which the change doesn't
  // carry, shows where it came from.
  EXPECT_EQ(json::serialize(orderRecordFor(live, change("a"))),
            R"({"id":"o1","displayCode":"KDK-7","status":"CREATED"})");
}

TEST_F(OrderScreensTest, ChangesPageMoreRefreshAndNoMoneyWithoutFinance) {
  // Has to be set before start(). This role sees the address changes but no amounts.
  staffRole = "OPERATIONS";
  start();
  auto* page = new DropoffAddressChangesPage(*ws, {}, [this](const json::object& o) { opened.push_back(o); });
  host(page);
  const auto reads = [&] { return sent("GET", "/centers/c1/dropoff-address-changes"); };
  ASSERT_EQ(reads().size(), 1u);
  EXPECT_EQ(queryOf(http->at(reads().back())), QStringLiteral("limit=50"));
  // The cursor contains "/" and "+", so the next request shows whether it is escaped; an unescaped
  // plus could be read as a space.
  answer(reads().back(), json::object{{"items", json::array{change("a"), change("b")}}, {"nextCursor", "b/2+"}});
  EXPECT_EQ(page->items().size(), 2u);
  EXPECT_FALSE(find<QWidget>(QStringLiteral("dropoff-address-change-fee")));
  auto* more = find<QPushButton>(QStringLiteral("dropoff-address-changes-more"));
  ASSERT_TRUE(more->isVisibleTo(window.get()));
  ASSERT_TRUE(userClick(more));
  ASSERT_EQ(reads().size(), 2u);
  EXPECT_EQ(queryOf(http->at(reads().back())), QStringLiteral("limit=50&before=b%2F2%2B"));
  // Two items are there already. "b" is among them and "c" comes twice, so one new item makes
  // three.
  answer(reads().back(), json::object{{"items", json::array{change("b"), change("c"), change("c")}}, {"nextCursor", "c"}});
  EXPECT_EQ(page->items().size(), 3u);  // repeats are added once
  // "Yenile" while the next page loads: that page is dropped.
  ASSERT_TRUE(userClick(more));
  // Taken before load() sends its own read, because reads().back() then means the refresh.
  const int next = reads().back();
  page->load();
  answer(reads().back(), json::object{{"items", json::array{change("z")}}, {"nextCursor", nullptr}});
  // The reply of the abandoned page comes last. Adding it would append "d" to the fresh list and
  // bring back an outdated cursor.
  answer(next, json::object{{"items", json::array{change("d")}}, {"nextCursor", "d"}});
  ASSERT_EQ(page->items().size(), 1u);
  EXPECT_EQ(data::textOf(data::member(page->items().front(), "id")), QStringLiteral("z"));
  // A null cursor marks the end of the log, so there is nothing more to offer.
  EXPECT_FALSE(more->isVisibleTo(window.get()));
  // The change names o1, which no listed order matches here, so the callback gets the record built
  // from the change.
  ASSERT_TRUE(userClick(find<QPushButton>(QStringLiteral("dropoff-address-change-order-z"))));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(data::textOf(data::member(opened.front(), "displayCode")), QStringLiteral("KDK-7"));
}

// A price of an address change beyond the 64-bit range shows "—" on its side of the
// arrow, never 0 nor a line left out; one in the range is written as it is.
TEST_F(OrderScreensTest, ChangesPagePricesBeyondTheRangeShowTheDash) {
  start();
  auto* page = new DropoffAddressChangesPage(*ws, {}, {});
  host(page);
  const auto reads = [&] { return sent("GET", "/dropoff-address-changes"); };
  const auto& cases = velmora::test::kOrderMoneyFigures;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.figure);
    json::object entry = change(c.figure);  // each its own entry, with lines of its own
    // The figure goes on the old side of the fee and the new side of the earning, so one round
    // covers both sides of the arrow. It is parsed as JSON to keep it a number as the service
    // would send it.
    entry["previousDeliveryFeeKurus"] = json::parse(c.figure);
    entry["nextCourierEarningKurus"] = json::parse(c.figure);
    page->load();
    answer(reads().back(), json::object{{"items", json::array{entry}}});
    // Clears away the lines of the previous round; otherwise the search by name would find more
    // than one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Returns the number of lines found when there isn't exactly one, so a missing or doubled line
    // shows up in the failure text.
    const auto line = [&](const char* name) {
      const auto lines = window->findChildren<components::InfoLine*>(QString::fromLatin1(name));
      return lines.size() == 1 ? lines[0]->valueLabel()->text() : QStringLiteral("<%1 lines>").arg(lines.size());
    };
    const QString shown = QString::fromUtf8(c.shown);
    EXPECT_EQ(line("dropoff-address-change-fee"), shown + QStringLiteral(" → ₺52,50"));
    EXPECT_EQ(line("dropoff-address-change-earning"), QStringLiteral("₺45,00 → ") + shown);
    // The notice is built from the same entry, which keeps its wording of the amounts in step with
    // the page.
    EXPECT_EQ(dropoff_address::dropoffChangeNotice(json::value(entry), true),
              QStringLiteral("Adres güncellendi · Hizmet bedeli ") + shown +
                  QStringLiteral(" → ₺52,50 · Hak ediş ₺45,00 → ") + shown);
  }
}

TEST_F(OrderScreensTest, ChangesPageShowsMoneyToFinanceAndAFirstFailureWithARetry) {
  // The fixture's default role is kept here, and it is one that may see the amounts.
  start();
  auto* page = new DropoffAddressChangesPage(*ws, {}, {});
  host(page);
  const auto reads = [&] { return sent("GET", "/dropoff-address-changes"); };
  // Fails the very first read, when there are no items to fall back on, so the refusal's sentence
  // is shown on the page.
  refuse(reads().back(), 403, "Bu işlem için yetkiniz yok.", "FORBIDDEN");
  EXPECT_EQ(page->error(), QStringLiteral("Bu işlem için yetkiniz yok."));
  EXPECT_TRUE(find<QWidget>(QStringLiteral("dropoff-address-changes-error"))->isVisible());
  page->load();
  // The reply has no nextCursor at all, which hides the button for more just as a null cursor
  // does.
  answer(reads().back(), json::object{{"items", json::array{change("a")}}});
  EXPECT_TRUE(find<QWidget>(QStringLiteral("dropoff-address-change-fee")));
  EXPECT_FALSE(find<QPushButton>(QStringLiteral("dropoff-address-changes-more"))->isVisibleTo(window.get()));
}
