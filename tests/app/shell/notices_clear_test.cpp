// The notice and the intervention toasts stand clear of what the user works with: beside
// an open side panel (the dispatch panel, the order detail, the messages panel), the notice
// under a page that ends above it and the toasts past the page's own controls (the map's
// tools, the courier strip's tiles, the past orders' pager, a settings row's button), in the
// default and in a small window. A real press at the centre of each of those controls
// reaches it while both are shown.

#include "app/shell/shell_fixture.h"

#include "core/data.h"
#include "features/dispatch/dispatch_controller.h"
#include "features/interventions/intervention_alerts.h"
#include "features/interventions/intervention_tile.h"
#include "features/interventions/notification_toast.h"
#include "features/interventions/notification_toasts.h"
#include "features/livemap/courier_strip.h"
#include "features/livemap/courier_strip_row.h"
#include "features/orders/order_row.h"
#include "kit/notice_host.h"
#include "kit/side_panel.h"
#include "support/press_check.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrlQuery>

#include <functional>

using velmora::test::onTopAtCentre;
using velmora::test::onTopName;
using velmora::test::pressReaches;
using velmora::test::shownControls;
using velmora::test::shownRect;

namespace {

json::object intervention(const std::string& id, const std::string& at) {
  return json::object{{"id", id},
                      {"status", "OPEN"},
                      {"kind", "DELIVERY_SLA_RISK"},
                      {"priority", "HIGH"},
                      {"title", "Paket restoranda bekliyor"},
                      {"details", "Sipariş 12 dakikadır hazır, kurye henüz almadı."},
                      {"detectedAt", at}};
}

QString describe(const QWidget* w) {
  QString name = w->objectName();
  if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
    name += QStringLiteral(" \"") + b->text() + '"';
  if (name.isEmpty()) name = QString::fromLatin1(w->metaObject()->className());
  return name;
}

class NoticesClear : public ShellFixture {
 protected:
  json::array open;

  void SetUp() override {
    ShellFixture::SetUp();
    restaurants.push_back(restaurant("r1", "Şahin Döner ve Lahmacun Salonu"));
    couriers.push_back(courier("k1", "Işıl Çelik", "5301112233"));
    orders.push_back(order("o1", 12, "r1", "Caferağa Mh. Moda Cd. No: 184, Kadıköy"));
    orders.push_back(order("o2", 13, "r1", "Bahariye Cd. No: 3, Kadıköy"));
    open = json::array{intervention("a", "2026-03-10T08:50:00Z")};
    using velmora::test::FakeCentre;
    centre.on("GET", QStringLiteral("/dispatch-interventions"), [this](const http::Request&) {
      return std::optional(FakeCentre::reply(json::object{{"items", open}}));
    });
    centre.on("GET", QStringLiteral("/v1/orders/o1"),
              [this](const http::Request&) { return std::optional(FakeCentre::reply(orders[0])); });
    centre.on(
        "GET", QStringLiteral("/orders"),
        [this](const http::Request&) {
          return std::optional(FakeCentre::reply(json::object{{"items", orders}, {"total", 40}}));
        },
        [](const http::Request& r) {
          return QUrlQuery(r.url).queryItemValue(QStringLiteral("scope")) == QLatin1String("HISTORY");
        });
  }
  void TearDown() override {
    closeDialogs();
    ShellFixture::TearDown();
  }
  void closeDialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A new intervention comes in: its toast shows.
  void interventionArrives() {
    open.push_back(
        intervention("b" + std::to_string(open.size()), "2026-03-10T08:5" + std::to_string(open.size()) + ":00Z"));
    shell->workspace().events().add(
        json::object{{"type", "dispatch.intervention.updated"},
                     {"payload", json::object{{"interventionId", "x"}, {"status", "OPEN"}}}});
    clock.advance(InterventionAlerts::kEventDelayMs);
    settle();
    clock.advance(400);  // the card's arrival
    settle();
  }
  // A message comes in: "Yeni mesaj var" shows (with the messages panel open, which holds
  // that news back, a notice of another kind).
  void messageArrives() {
    if (shell->messagesOpen()) {
      components::notice(shell.get(), QStringLiteral("Sipariş kodu kopyalandı."), false, QStringLiteral("Geri al"),
                         [] {});
    } else {
      ++orderUnread;
      shell->workspace().refresh(true);
    }
    settle();
  }
  components::NoticeHost* host() { return components::NoticeHost::of(shell.get()); }

  // The notice and the toasts on screen.
  QList<QWidget*> floating() {
    QList<QWidget*> out;
    if (host() && host()->current()) out << host()->current();
    if (shell->notificationToasts()->isVisible()) out << shell->notificationToasts();
    return out;
  }
  // The controls under `root` (outside the notice and the toasts, and outside a list's
  // rows) that the notice or the toasts lie over, with what lies over them.
  QStringList coveredControls(QWidget* root) {
    QStringList covered;
    const QList<QWidget*> over = floating();
    for (QWidget* control : shownControls(root)) {
      bool inside = false;
      for (QWidget* f : over) inside |= f->isAncestorOf(control);
      for (QWidget* p = control; p; p = p->parentWidget()) inside |= qobject_cast<OrderRow*>(p) != nullptr;
      if (inside) continue;
      for (QWidget* f : over) {
        if (shownRect(control).intersects(f->geometry()))
          covered << describe(control) + QStringLiteral(" under ") + f->objectName();
      }
    }
    return covered;
  }
};

struct Case {
  const char* name;
  std::function<void()> open;
  // The controls pressed once the notice and the toasts are shown.
  std::function<QList<QWidget*>()> targets;
  // Whether the small window leaves the notice and the toasts room beside the live page's
  // lists (else they stand over the lists, clear of the side panels and the map's tools).
  bool roomInTheSmallWindow = true;
};

QList<QWidget*> named(QWidget* root, std::initializer_list<const char*> names) {
  QList<QWidget*> out;
  for (const char* n : names) {
    QWidget* w = root->findChild<QWidget*>(QString::fromLatin1(n));
    if (w && w->isVisible()) out << w;
  }
  return out;
}

QList<QWidget*> mapTools(QWidget* root) {
  QList<QWidget*> out = named(root, {"map-zoom-in", "map-zoom-out", "map-fit"});
  if (auto* row = root->findChild<QWidget*>(QStringLiteral("live-map-buttons")))
    for (auto* b : row->findChildren<QAbstractButton*>())
      if (b->isVisible()) out << b;
  return out;
}

QList<QWidget*> buttonsOf(QWidget* root, const QStringList& texts) {
  QList<QWidget*> out;
  if (!root) return out;
  for (auto* b : root->findChildren<QPushButton*>())
    if (b->isVisible() && texts.contains(b->text())) out << b;
  return out;
}

TEST_F(NoticesClear, ControlsOfOpenPanelsAndPagesStayReachableUnderNoticesAndToasts) {
  const std::vector<Case> cases = {
      {"dispatch panel on the map",
       [this] {
         shell->dispatch().selectRestaurant(shell->workspace().restaurants().front());
         settle();
       },
       [this] {
         QList<QWidget*> out = named(shell.get(), {"dispatch-assign"});
         return out + mapTools(shell.get());
       },
       // In the small window the map (here without its style, so its error line and
       // "Tekrar dene" stand in its middle) leaves two toasts no room clear of every
       // control above the courier strip: they lie over the lists' rows and the map.
       false},
      {"map without a panel", [] {}, [this] { return mapTools(shell.get()); }, false},
      {"order detail beside the orders page",
       [this] {
         shell->navigate(1);
         shell->selectOrder(orders[0].as_object());
         settle();
       },
       [this] {
         // Its close button ends the case: the check above covers it.
         QList<QWidget*> out;
         for (auto* b : shell->orderDetail()->findChildren<QAbstractButton*>())
           if (b->isVisible() && !shownRect(b).isEmpty() && b->objectName() != QLatin1String("order-detail-close"))
             out << b;
         return out;
       }},
      {"past orders' pager",
       [this] {
         shell->openOrderHistory();
         settle();
       },
       [this] {
         return named(shell.get(), {"history-previous", "history-next"});
       }},
      {"special order pool's row at the bottom of the settings",
       [this] {
         shell->navigate(7, QStringLiteral("dispatch"));
         settle();
       },
       [this] {
         // The row's button scrolled to the bottom right of the page (which ends above the
         // notice), where the notice's corner is.
         QList<QWidget*> manage = buttonsOf(shell->currentPage(), {QStringLiteral("Yönet")});
         for (auto* area : shell->currentPage()->findChildren<QScrollArea*>()) {
           if (manage.isEmpty() || !area->widget() || !area->widget()->isAncestorOf(manage.front())) continue;
           const int y = manage.front()->mapTo(area->widget(), QPoint(0, 0)).y();
           area->verticalScrollBar()->setValue(y + manage.front()->height() + 12 - area->viewport()->height());
         }
         settle();
         EXPECT_FALSE(manage.isEmpty());
         return manage;
       }},
      {"messages panel",
       [this] {
         shell->setMessages(true);
         settle();
       },
       [this] {
         // Its close and open-as-page buttons end the case: the check above covers them.
         QList<QWidget*> out;
         for (auto* b : shell->messagesPanel()->findChildren<QAbstractButton*>())
           if (b->isVisible() && !shownRect(b).isEmpty() &&
               !b->objectName().startsWith(QLatin1String("messages-panel-")))
             out << b;
         return out;
       },
       false},
  };
  for (const QSize size : {QSize(1600, 1000), QSize(1000, 700)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
      open = json::array{intervention("a", "2026-03-10T08:50:00Z")};
      orderUnread = 0;
      start(QStringLiteral("CENTER_STAFF"), "OWNER", size.width(), size.height());
      ASSERT_TRUE(shell->alerts().loaded());
      c.open();
      if (HasFatalFailure()) return;
      interventionArrives();
      interventionArrives();
      messageArrives();
      ASSERT_TRUE(host()->current()) << "a notice is shown";
      ASSERT_TRUE(shell->notificationToasts()->isVisible()) << "the toasts are shown";
      shell->grab().save(testOutput(QStringLiteral("notices-clear-%1-%2.png")
                                        .arg(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-')))
                                        .arg(size.width())));
      // Nothing the user presses is covered, in the small window too: there the toasts
      // stand whole beside the dispatch panel, over the live page's lists' rows. Where even
      // that leaves no room, nothing of an open side panel is covered.
      QList<QWidget*> roots;
      if (size == QSize(1600, 1000) || c.roomInTheSmallWindow) {
        roots << shell.get();
      } else {
        for (SidePanel* panel : shell->findChildren<SidePanel*>())
          if (panel->isVisible()) roots << panel;
      }
      for (QWidget* root : roots) {
        const QStringList covered = coveredControls(root);
        EXPECT_TRUE(covered.isEmpty()) << covered.join(QStringLiteral(", ")).toStdString();
      }
      // A press may open a menu that waits in its own loop: it closes again at once.
      QTimer closer;
      closer.setInterval(20);
      QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      });
      closer.start();
      QList<QPointer<QWidget>> targets;
      for (QWidget* w : c.targets()) targets << w;
      EXPECT_FALSE(targets.isEmpty());
      for (const QPointer<QWidget>& target : targets) {
        if (!target || !target->isVisible()) continue;  // gone with what an earlier press did
        EXPECT_TRUE(onTopAtCentre(target))
            << describe(target).toStdString() << " lies under " << onTopName(target).toStdString();
        EXPECT_TRUE(pressReaches(target)) << describe(target).toStdString();
        closeDialogs();
      }
      closeDialogs();
      shell->setMessages(false);  // the next case starts without the stored panel
      shell.reset();
      settle();
    }
  }
}

// The live page's courier strip filled with couriers: its tiles are pressed, not buttons,
// and the notice stands clear of them; a real press at each tile's centre reaches it.
TEST_F(NoticesClear, TheCourierStripsTilesStayReachableUnderTheNotice) {
  for (int i = 0; i < 24; ++i) {
    json::object c =
        courier("s" + std::to_string(i), "Kurye " + std::to_string(i), "53011100" + std::to_string(10 + i));
    c["status"] = "ACTIVE";
    couriers.push_back(c);
  }
  for (const QSize size : {QSize(1600, 1000), QSize(1000, 700)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    orderUnread = 0;
    start(QStringLiteral("CENTER_STAFF"), "OWNER", size.width(), size.height());
    messageArrives();
    ASSERT_TRUE(host()->current()) << "\"Yeni mesaj var\" is shown";
    auto* strip = shell->findChild<CourierStrip*>();
    ASSERT_TRUE(strip && strip->isVisible());
    // The tiles are painted by one row widget; each tile's part in view, in the window.
    CourierStripRow* row = strip->tiles();
    const QRect view = shownRect(strip->row()->viewport());
    auto tileInWindow = [&](const QString& id) {
      const QRect r = strip->tileRect(id);
      return QRect(row->mapTo(shell.get(), r.topLeft()), r.size()) & view;
    };
    QStringList shown;
    for (const QString& id : strip->shownIds())
      if (!tileInWindow(id).isEmpty()) shown << id;
    ASSERT_GE(shown.size(), 6) << "the strip is filled";
    shell->grab().save(testOutput(QStringLiteral("notices-clear-courier-strip-%1.png").arg(size.width())));
    const QRect notice = host()->current()->geometry();
    for (const QString& id : shown) {
      const QRect tile = tileInWindow(id);
      EXPECT_FALSE(tile.intersects(notice)) << id.toStdString() << " under the notice";
      const QWidget* at = shell->childAt(tile.center());
      EXPECT_EQ(at, row) << id.toStdString() << " lies under " << (at ? at->metaObject()->className() : "nothing");
      QTest::mouseClick(shell->windowHandle(), Qt::LeftButton, Qt::NoModifier, tile.center());
      settle();
      EXPECT_EQ(shell->dispatch().courierId(), id) << "the press on " << id.toStdString() << " chose its courier";
      shell->dispatch().close();
      settle();
    }
    shell.reset();
    settle();
  }
}

// On a page whose rows fill the window the notice keeps its corner (the page ends above it);
// the intervention toasts at the top stand clear of it, so neither hides the other's text,
// whichever came first, and when a second toast makes the column longer.
TEST_F(NoticesClear, ANoticeOverTheLastRowsKeepsItsCornerAndClearOfTheToasts) {
  for (int i = 2; i <= 40; ++i) {
    const std::string n = std::to_string(i);
    couriers.push_back(courier("k" + n, "Kurye Numara " + n, "53011122" + std::to_string(10 + i)));
  }
  for (const QSize size : {QSize(1000, 700), QSize(1600, 1000)})
    for (const bool toastFirst : {true, false}) {
      SCOPED_TRACE(toastFirst ? "the toast came first" : "the notice came first");
      SCOPED_TRACE(size.width());
      open = json::array{intervention("a", "2026-03-10T08:50:00Z")};
      start(QStringLiteral("CENTER_STAFF"), "OWNER", size.width(), size.height());
      shell->navigate(2);
      settle();
      if (toastFirst) {
        interventionArrives();
        messageArrives();
      } else {
        messageArrives();
        interventionArrives();
      }
      for (int more = 0; more < 2; ++more) {
        if (more) interventionArrives();
        ASSERT_TRUE(host()->current());
        auto* toasts = shell->notificationToasts();
        ASSERT_TRUE(toasts->isVisible());
        ASSERT_FALSE(toasts->cards().isEmpty());
        const QRect notice = host()->current()->geometry();
        // It keeps the bottom right corner.
        EXPECT_EQ(notice.right() + 1, shell->width() - 16);
        EXPECT_EQ(notice.bottom() + 1, shell->height() - 16);
        for (auto* card : toasts->cards()) {
          const QRect at(card->mapTo(shell.get(), QPoint(0, 0)), card->size());
          EXPECT_FALSE(at.intersects(notice))
              << "the notice at " << notice.y() << ".." << notice.bottom() << " lies over a toast at " << at.y() << ".."
              << at.bottom() << " (" << toasts->cards().size() << " toasts)";
        }
        const QStringList covered = coveredControls(shell.get());
        EXPECT_TRUE(covered.isEmpty()) << covered.join(QStringLiteral(", ")).toStdString();
      }
      shell.reset();
      settle();
    }
}

// A side panel that opens while the notice and the toasts are shown moves them beside it.

TEST_F(NoticesClear, APanelOpeningUnderTheNoticeMovesItBesideThePanel) {
  start(QStringLiteral("CENTER_STAFF"), "OWNER", 1600, 1000);
  interventionArrives();
  interventionArrives();
  messageArrives();
  ASSERT_TRUE(host()->current());
  const QRect before = host()->current()->geometry();
  EXPECT_EQ(before.right() + 1, shell->width() - 16) << "the bottom right corner of the window";
  EXPECT_EQ(before.bottom() + 1, shell->height() - 16);
  shell->dispatch().selectRestaurant(shell->workspace().restaurants().front());
  settle();
  SidePanel* panel = shell->findChild<SidePanel*>(QStringLiteral("live-detail-panel"));
  ASSERT_TRUE(panel && panel->isVisible());
  const int panelLeft = panel->mapTo(shell.get(), QPoint(0, 0)).x();
  const QRect notice = host()->current()->geometry();
  EXPECT_EQ(notice.right() + 1, panelLeft - 16) << "the bottom right corner of the part beside the panel";
  EXPECT_EQ(notice.width(), before.width());
  auto* toasts = shell->notificationToasts();
  const QRect card(toasts->cards().front()->mapTo(shell.get(), QPoint(0, 0)), toasts->cards().front()->size());
  EXPECT_EQ(card.right() + 1, panelLeft - 16);
  const QStringList covered = coveredControls(shell.get());
  EXPECT_TRUE(covered.isEmpty()) << covered.join(QStringLiteral(", ")).toStdString();
}

}  // namespace
