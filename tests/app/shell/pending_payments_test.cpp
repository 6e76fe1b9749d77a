/*
 * Checks the band that lists payments still waiting in an outbox and lets the user send one again.
 * The vault is the input: a test stores entries there as JSON, then starts the shell or moves the
 * clock on by one poll, and reads the band's rows, buttons, height and focus. The fake HTTP client
 * is the output, where a retry shows up as a POST with the path and idempotency key of its entry.
 * After a later change to the vault, the clock must advance by kPollMs and settle() must run
 * before the band is expected to follow.
 */
#include "shell_fixture.h"

#include "shell/pending_payments.h"

#include "support/press_check.h"
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>

using velmora::test::userClick;

namespace {

class PendingPaymentsBanner : public ShellFixture {
 protected:
  // Replaces the whole outbox of user u1 and adds nothing to it: entries that should stay must be
  // passed again, and an empty array clears it.
  void seed(const json::array& entries) {
    vault->put(SecureVault::paymentsKey(QStringLiteral("u1")), QString::fromStdString(json::serialize(entries)));
  }
  // The account is named only by the id inside the path, and the amount is in kuruş, so 15000
  // reads as ₺150,00. The type is that of a courier's payment whatever the path; a test that
  // depends on another type overwrites it.
  static json::object entry(const std::string& path, int amount, const std::string& note, const std::string& key) {
    return json::object{{"path", path},
                        {"body", json::object{{"type", "COURIER_CASH_HANDOVER"}, {"amountKurus", amount}, {"note", note}}},
                        {"key", key},
                        {"createdAt", "2026-03-10T08:00:00.000Z"}};
  }
};

TEST_F(PendingPaymentsBanner, EmptyOutboxTakesNoSpace) {
  start();
  EXPECT_FALSE(shell->pendingPayments()->isVisible());
  // A hidden widget can still have a height, so the product is the space really taken: the height
  // when visible, otherwise 0.
  EXPECT_EQ(shell->pendingPayments()->height() * shell->pendingPayments()->isVisible(), 0);
}

TEST_F(PendingPaymentsBanner, SeededOutboxShowsAndRetrySendsTheEntryWithItsKey) {
  couriers.push_back(courier("k1", "Mehmet Kaya", "555"));
  // The second entry points at a courier who is not among the records, which is how the "Atanmadı"
  // line comes about. Having two entries also shows that a retry sends just the one pressed.
  seed(json::array{entry("/couriers/k1/balance-entries", 15000, "Nakit teslim", "desktop-key-1"),
                   entry("/couriers/gone/balance-entries", 2500, "Avans", "desktop-key-2")});
  start();
  PendingPayments* banner = shell->pendingPayments();
  ASSERT_TRUE(banner->isVisible());
  ASSERT_EQ(banner->retryButtons().size(), 2);
  EXPECT_EQ(banner->rowText(banner->entries()[0].as_object()), QStringLiteral("Mehmet Kaya · ₺150,00  Nakit teslim"));
  EXPECT_EQ(banner->rowText(banner->entries()[1].as_object()), QStringLiteral("Atanmadı · ₺25,00  Avans"));

  // The retry: all buttons disabled until the re-read and a fresh workspace refresh end.
  holdRefresh = true;
  shell->workspace().refresh();  // a plain refresh already running when the retry begins
  // Requests before this index belong to the start and to the refresh just begun; the loop below
  // looks only at what the retry adds.
  const int before = http->size();
  ASSERT_TRUE(userClick(banner->retryButtons()[0]));
  // Checked before settle(), so the band has to be busy from the press itself and a second press
  // cannot slip in ahead of the first answer.
  EXPECT_TRUE(banner->busy());
  for (auto* b : banner->retryButtons()) EXPECT_FALSE(b->isEnabled());
  settle();
  int posts = 0;
  for (int i = before; i < http->size(); ++i) {
    if (http->at(i).request.method == "POST") {
      ++posts;
      // The stored path has no version prefix; /v1 is put in front of it when the request goes
      // out.
      EXPECT_EQ(http->at(i).target(), QStringLiteral("/v1/couriers/k1/balance-entries"));
      // The key must be the stored one. With a new key the service could not tell that this is the
      // same payment and might book it twice.
      EXPECT_EQ(http->at(i).header("Idempotency-Key"), QByteArray("desktop-key-1"));
    }
  }
  EXPECT_EQ(posts, 1);
  EXPECT_TRUE(banner->busy()) << "waits for a refresh that starts after the payment";
  // Answer only the reads pending now (the refresh that was running before the payment);
  // reads started later stay held until the next call.
  auto answerHeld = [&] {
    // The replies are gathered first and sent afterwards. Answering one read may start another,
    // and sending inside the first loop could answer that one as well, hiding which refresh ended
    // the retry.
    std::vector<std::pair<int, http::Response>> replies;
    holdRefresh = false;
    for (int i = 0; i < http->size(); ++i) {
      if (!http->at(i).pending()) continue;
      if (auto r = answer(http->at(i).request)) replies.emplace_back(i, *r);
    }
    // Raised again before any reply goes out, so reads started by these replies are held for the
    // next call.
    holdRefresh = true;
    for (const auto& [i, r] : replies) http->reply(i, r.status, r.body);
    settle();
  };
  answerHeld();
  EXPECT_TRUE(banner->busy()) << "the refresh that began before the payment does not end the retry";
  for (auto* b : banner->retryButtons()) EXPECT_FALSE(b->isEnabled());
  // The second call answers the refresh that began after the payment, and only that one frees the
  // band.
  answerHeld();
  EXPECT_FALSE(banner->busy());
  ASSERT_EQ(banner->retryButtons().size(), 1) << "the confirmed entry left the outbox";
  for (auto* b : banner->retryButtons()) EXPECT_TRUE(b->isEnabled());
}

// "Önceki işlemi kontrol et" refused by the service (a 4xx such as a reused key): the entry
// stays in the outbox and its row keeps naming the restaurant and the amount, with the
// refusal's sentence under the heading.
TEST_F(PendingPaymentsBanner, ARefusedRetryKeepsTheEntryAndItsLineBesideTheRefusal) {
  restaurants.push_back(json::object{{"id", "r1"}, {"centerId", "c1"}, {"name", "Moda Dürüm"}});
  json::object payment = entry("/restaurant-balances/r1/entries", 9900, "Kasa farkı", "key-r1");
  // entry() writes the courier type, while this path belongs to a restaurant's balance.
  payment["body"].as_object()["type"] = "CENTER_RECEIVED_PAYMENT";
  seed(json::array{payment});
  // Takes the place of the fixture's own answer to this POST, so the retry ends in a refusal with
  // a sentence and a code in its body.
  centre.on("POST", QStringLiteral("/restaurant-balances/r1/entries"), [](const http::Request&) {
    return std::optional(FakeHttpClient::json(
        422, R"({"message":"Bu anahtar başka bir işlemde kullanıldı.","code":"IDEMPOTENCY_KEY_REUSED"})"));
  });
  start();
  PendingPayments* banner = shell->pendingPayments();
  ASSERT_EQ(banner->retryButtons().size(), 1);
  ASSERT_TRUE(userClick(banner->retryButtons()[0]));
  settle();
  EXPECT_FALSE(banner->busy());
  // One request in all: a refusal is not followed by another attempt without a press.
  ASSERT_EQ(http->matching(QStringLiteral("POST"), QStringLiteral("/restaurant-balances/r1/entries")).size(), 1u);
  auto* error = banner->findChild<QLabel*>(QStringLiteral("pending-payments-error"));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), QStringLiteral("Bu anahtar başka bir işlemde kullanıldı."));
  auto* row = banner->findChild<QLabel*>(QStringLiteral("pending-payment-row"));
  ASSERT_TRUE(row && row->isVisible()) << "the entry's line stays";
  EXPECT_TRUE(row->text().startsWith(QStringLiteral("Moda Dürüm · ₺99,00"))) << row->text().toStdString();
  ASSERT_EQ(banner->retryButtons().size(), 1);
  // The button works again after the refusal, so the user can repeat the check.
  EXPECT_TRUE(banner->retryButtons()[0]->isEnabled());
  // a later poll keeps both
  clock.advance(PendingPayments::kPollMs);
  // The poll reads the outbox again and finds the same entry. The error label is reached through
  // the pointer taken before it, so the label has to outlive the poll along with its text.
  settle();
  EXPECT_EQ(banner->entries().size(), 1u);
  EXPECT_EQ(error->text(), QStringLiteral("Bu anahtar başka bir işlemde kullanıldı."));
}

TEST_F(PendingPaymentsBanner, TheRowTooltipShowsTheNoteAsPlainText) {
  couriers.push_back(courier("k1", "Mehmet Kaya", "555"));
  // The note holds both a tag and an entity. Put into the tooltip unescaped, the tag would vanish
  // into a link and "&amp;" would turn into "&".
  seed(json::array{entry("/couriers/k1/balance-entries", 15000, "<a href='https://x.test'>tıkla</a> &amp;", "key-1")});
  start();
  auto* row = shell->pendingPayments()->findChild<QLabel*>(QStringLiteral("pending-payment-row"));
  ASSERT_NE(row, nullptr);
  // Qt renders a tooltip that looks like markup as rich text, so the test does the same and
  // compares what a reader would see. The note has to come back character for character.
  QTextDocument shown;
  shown.setHtml(row->toolTip());
  EXPECT_TRUE(shown.toPlainText().contains(QStringLiteral(" · ₺150,00"))) << row->toolTip().toStdString();
  EXPECT_TRUE(shown.toPlainText().endsWith(QStringLiteral("<a href='https://x.test'>tıkla</a> &amp;"))) << row->toolTip().toStdString();
}

TEST_F(PendingPaymentsBanner, NamesFollowTheWorkspaceThatLoadsAfterTheFirstRead) {
  restaurants.push_back(json::object{{"id", "r1"}, {"centerId", "c1"}, {"name", "Moda Dürüm"}});
  seed(json::array{entry("/restaurant-balances/r1/entries", 9900, "Kasa farkı", "key-r1")});
  holdRefresh = true;  // the outbox is read before the workspace has loaded
  start();
  PendingPayments* banner = shell->pendingPayments();
  // Searches anew on each call, so it finds the label that is there now, even if the first one was
  // replaced.
  auto rowLabel = [&] { return banner->findChild<QLabel*>(QStringLiteral("pending-payment-row")); };
  ASSERT_TRUE(rowLabel());
  // No restaurant is known yet, so the row shows a general word in place of the name. The amount
  // comes from the entry itself and needs no workspace.
  EXPECT_EQ(rowLabel()->text(), QStringLiteral("Restoran · ₺99,00"));
  // Turns null if the label is deleted, so a rebuilt row fails the comparison at the end even if
  // the new label landed at the same address.
  QPointer<QLabel> before = rowLabel();

  holdRefresh = false;
  // The size is read on each pass, so requests that a reply sets off are answered in the same
  // loop. Held reads are not wanted here, unlike in the retry test.
  for (int i = 0; i < http->size(); ++i) {
    if (http->at(i).pending()) {
      if (auto r = answer(http->at(i).request)) http->reply(i, r->status, r->body);
    }
  }
  settle();
  ASSERT_TRUE(rowLabel());
  EXPECT_EQ(rowLabel()->text(), QStringLiteral("Moda Dürüm · ₺99,00"));
  EXPECT_EQ(rowLabel(), before.data()) << "the row is updated in place, not rebuilt";
}

TEST_F(PendingPaymentsBanner, TheBandGrowsWithItsContentUpToItsLimit) {
  seed(json::array{entry("/couriers/k1/balance-entries", 15000, "Nakit teslim", "key-1")});
  start();
  PendingPayments* banner = shell->pendingPayments();
  const int oneRow = banner->height();
  EXPECT_GT(oneRow, 30);
  // With one row the band gets all the height it asks for; the limit plays no part yet.
  EXPECT_EQ(oneRow, banner->wantedHeight());

  // A read failure adds its sentence: the band grows so the row stays whole.
  vault->put(SecureVault::paymentsKey(QStringLiteral("u1")), QStringLiteral("not json"));
  // The vault is read at the poll, so the broken text has no effect until the clock moves.
  clock.advance(PendingPayments::kPollMs);
  settle();
  ASSERT_TRUE(banner->error().has_value());
  EXPECT_GT(banner->height(), oneRow);
  auto* row = banner->findChild<QLabel*>(QStringLiteral("pending-payment-row"));
  ASSERT_TRUE(row);
  // The row sits inside nested widgets, so its corner is mapped to the band's coordinates before
  // the two rectangles can be compared.
  const QRect rowInBanner(row->mapTo(banner, QPoint(0, 0)), row->size());
  EXPECT_TRUE(banner->rect().contains(rowInBanner)) << "the row is not cut by the band";
  // Keeps a picture to look at; no check depends on it.
  shell->grab().save(testOutput(QStringLiteral("pending-payments-error.png")));

  // Many entries: the band stops at its limit and scrolls.
  json::array many;
  // Twelve rows want more height than the band may take, which is why the check below can ask for
  // exactly the limit. Each gets its own key, as rows are told apart by it.
  for (int i = 0; i < 12; ++i)
    many.push_back(entry("/couriers/k1/balance-entries", 1000 + i, "Not", "key-" + std::to_string(i)));
  seed(many);
  clock.advance(PendingPayments::kPollMs);
  settle();
  EXPECT_EQ(banner->height(), PendingPayments::kMaxHeight);
}

// The band's first row (the account, the amount and "Önceki işlemi kontrol et") is in view
// without scrolling: after a restart with an entry pending, and when an entry arrives
// while the band is already laid out.
TEST_F(PendingPaymentsBanner, TheFirstRowIsAlwaysInView) {
  // A failed ASSERT inside the lambda leaves only the lambda, and the test goes on to its next
  // stage; the text in "when" tells which stage a message belongs to.
  auto firstRowInView = [this](const char* when) {
    PendingPayments* banner = shell->pendingPayments();
    ASSERT_TRUE(banner->isVisible()) << when;
    auto* row = banner->findChild<QLabel*>(QStringLiteral("pending-payment-row"));
    ASSERT_TRUE(row && banner->retryButtons().size() >= 1) << when;
    QWidget* button = banner->retryButtons().front();
    for (QWidget* w : {static_cast<QWidget*>(row), button}) {
      ASSERT_TRUE(w->isVisible()) << when;
      const QRect inBanner(w->mapTo(banner, QPoint(0, 0)), w->size());
      EXPECT_TRUE(banner->rect().contains(inBanner)) << when << ": " << w->objectName().toStdString() << " cut by the band";
    }
    auto* scroll = banner->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll) << when;
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << when;
    // Lying inside the band is not enough, since the scroll area clips its content to the
    // viewport. The button is therefore measured against the viewport too, by top and bottom only.
    const QRect buttonInViewport(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
    const QRect viewport = scroll->viewport()->rect();
    EXPECT_TRUE(viewport.top() <= buttonInViewport.top() && buttonInViewport.bottom() <= viewport.bottom())
        << when << ": reached only by scrolling (button " << buttonInViewport.top() << ".." << buttonInViewport.bottom()
        << ", view " << viewport.top() << ".." << viewport.bottom() << ", band " << banner->height() << " wants "
        << banner->wantedHeight() << ", scroll " << scroll->height() << ")";
  };

  seed(json::array{entry("/couriers/k1/balance-entries", 15000, "Nakit teslim", "key-1")});
  start();
  firstRowInView("after a restart");

  // Emptying the outbox hides the band, so the entry that follows has to bring it back and give it
  // the right height without a restart.
  seed(json::array{});
  clock.advance(PendingPayments::kPollMs);
  settle();
  ASSERT_FALSE(shell->pendingPayments()->isVisible());
  seed(json::array{entry("/couriers/k1/balance-entries", 2500, "Avans", "key-2")});
  clock.advance(PendingPayments::kPollMs);
  settle();
  firstRowInView("an entry arriving later");
}

// The rows are kept by the entry's key: an entry that arrives or leaves at a poll leaves
// the other rows' widgets (a retry button under the pointer, its focus) where they are,
// and a kept button still sends its own entry.
TEST_F(PendingPaymentsBanner, RowsAreKeptByTheEntrysKeyAcrossPolls) {
  couriers.push_back(courier("k1", "Mehmet Kaya", "555"));
  couriers.push_back(courier("k2", "Ali Can", "556"));
  const json::object first = entry("/couriers/k1/balance-entries", 15000, "Nakit teslim", "key-1");
  const json::object second = entry("/couriers/k2/balance-entries", 2500, "Avans", "key-2");
  seed(json::array{first, second});
  start();
  PendingPayments* banner = shell->pendingPayments();
  ASSERT_EQ(banner->retryButtons().size(), 2);
  // Guarded pointers again: if the poll deleted the button, this one would be null and the
  // comparisons would fail instead of touching freed memory.
  QPointer<QPushButton> secondButton = banner->retryButtons()[1];
  secondButton->setFocus();

  // Passes the two old entries again along with the third, because seeding replaces the list.
  seed(json::array{first, second, entry("/couriers/gone/balance-entries", 900, "Ek ödeme", "key-3")});
  clock.advance(PendingPayments::kPollMs);
  settle();
  ASSERT_EQ(banner->retryButtons().size(), 3);
  EXPECT_EQ(banner->retryButtons()[1], secondButton.data()) << "a new entry leaves the other rows";

  // Without the first entry the second moves from index 1 to index 0, which separates a row kept
  // by key from one kept by position.
  seed(json::array{second, entry("/couriers/gone/balance-entries", 900, "Ek ödeme", "key-3")});
  clock.advance(PendingPayments::kPollMs);
  settle();
  ASSERT_EQ(banner->retryButtons().size(), 2);
  ASSERT_TRUE(secondButton);
  EXPECT_EQ(banner->retryButtons()[0], secondButton.data()) << "the row moves up, the same widget";
  // A widget has the focus only while its window is active, and a test run may not get an active
  // window; in that case this check has nothing to say.
  EXPECT_TRUE(secondButton->hasFocus() || !banner->window()->isActiveWindow());
  QStringList names;
  // Counts only labels that are not hidden within the band, so a row already taken away does not
  // show up in the names.
  for (auto* l : banner->findChildren<QLabel*>(QStringLiteral("pending-payment-row")))
    if (l->isVisibleTo(banner)) names << l->text();
  EXPECT_EQ(names, (QStringList{"Ali Can · ₺25,00", "Atanmadı · ₺9,00"}));

  const int before = http->size();
  ASSERT_TRUE(userClick(secondButton));
  settle();
  int posts = 0;
  for (int i = before; i < http->size(); ++i)
    if (http->at(i).request.method == "POST") {
      ++posts;
      // The button was made when its entry was second and is pressed when it is first. Sending by
      // a remembered position would pick "key-3" here.
      EXPECT_EQ(http->at(i).header("Idempotency-Key"), QByteArray("key-2"));
    }
  EXPECT_EQ(posts, 1);
}

// The keyboard focus stays where the user had it when the band changes: a press on
// "Önceki işlemi kontrol et" takes it into the band, and when the button turns disabled for
// the retry and the band goes with the confirmed entry, it goes back where it was (never to
// the live page's order search field under the band); so does a focus tabbed onto a row
// that a poll takes away.
TEST_F(PendingPaymentsBanner, TheFocusGoesBackWhereItWasWhenTheBandChanges) {
  couriers.push_back(courier("k1", "Mehmet Kaya", "555"));
  const json::object payment = entry("/couriers/k1/balance-entries", 15000, "Nakit teslim", "desktop-key-1");
  // Used only in failure messages: the object name, the class name when there is none, or
  // "nothing" when no widget has the focus.
  const auto focusName = [] {
    QWidget* f = QApplication::focusWidget();
    return f ? (f->objectName().isEmpty() ? QString::fromLatin1(f->metaObject()->className()) : f->objectName())
                   .toStdString()
             : std::string("nothing");
  };
  // Both passes end with an empty outbox and a hidden band, but by different ways: the first
  // through a confirmed payment, the second through a poll that finds the entry gone.
  for (const bool pressed : {true, false}) {
    SCOPED_TRACE(pressed ? "a press on the retry, the entry confirmed" : "a tab onto the row, the entry gone");
    seed(json::array{payment});
    // The shell is started in the first pass only. The second reuses it, so its new entry reaches
    // the band through the poll below.
    if (!shell) start();
    shell->navigate(0);
    clock.advance(PendingPayments::kPollMs);
    settle();
    PendingPayments* banner = shell->pendingPayments();
    ASSERT_TRUE(banner->isVisible());
    ASSERT_EQ(banner->retryButtons().size(), 1);
    shell->setFocus();
    settle();
    QWidget* before = QApplication::focusWidget();
    // Makes sure the starting point is the shell itself; otherwise the later comparisons could
    // hold for the wrong widget.
    ASSERT_EQ(before, shell.get());
    QPushButton* retry = banner->retryButtons()[0];
    if (pressed) {
      ASSERT_TRUE(userClick(retry));
      // Read right after the click and before settle(), because the button is disabled at once and
      // Qt moves the focus on from a widget that turns disabled.
      EXPECT_EQ(QApplication::focusWidget(), before) << "the disabled button left the focus to " << focusName();
    } else {
      // Gives the button the focus as the Tab key would, without a press, so no payment is sent in
      // this pass.
      retry->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(retry->hasFocus());
      seed(json::array{});
      clock.advance(PendingPayments::kPollMs);
    }
    settle();
    EXPECT_FALSE(banner->isVisible()) << "the band goes with its last entry";
    EXPECT_EQ(QApplication::focusWidget(), before) << "the focus went to " << focusName();
  }
}

TEST_F(PendingPaymentsBanner, ReadFailureKeepsItsSentenceUntilTheNextRetry) {
  seed(json::array{entry("/couriers/k1/balance-entries", 15000, "Nakit teslim", "key-1")});
  start();
  PendingPayments* banner = shell->pendingPayments();
  ASSERT_EQ(banner->entries().size(), 1u);
  // Text that does not parse as JSON stands for a failed read, which the band must not take for an
  // empty outbox.
  vault->put(SecureVault::paymentsKey(QStringLiteral("u1")), QStringLiteral("not json"));
  clock.advance(PendingPayments::kPollMs);
  settle();
  ASSERT_TRUE(banner->error().has_value());
  EXPECT_EQ(*banner->error(),
            QStringLiteral("Bekleyen ödeme kayıtları okunamadı. Yeni ödeme yapmadan önce tekrar deneyin."));
  // Dropping the entries here would hide a payment that may still be open, just when the user is
  // told to be careful.
  EXPECT_EQ(banner->entries().size(), 1u) << "the entries last read stay";
  // The outbox is readable again and really empty, so the entries go while the sentence stays.
  // Visibility therefore depends on entries or an error, not on entries alone.
  seed(json::array{});
  clock.advance(PendingPayments::kPollMs);
  settle();
  EXPECT_TRUE(banner->entries().empty());
  EXPECT_TRUE(banner->error().has_value()) << "a later successful poll does not clear it";
  EXPECT_TRUE(banner->isVisible()) << "an error alone still shows the banner";
}

}  // namespace
