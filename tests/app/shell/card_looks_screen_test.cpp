// Card dialogs as a user meets them on an X server without a compositor, at the default and
// the smallest window size: the insets of the money and shift slot cards, measured in the
// pixels they paint; a wide message count beside its envelope; the set-up wizard under its
// exit question; the button that opened a card, which shows no hover under it; the copy
// icons; the titles of the card dialogs and the command cards as high as what they hold.
// CTest runs this file under xvfb-run.

#include "support/look_check.h"
#include "support/screen_fixture.h"

#include "features/accounts/money_dialogs.h"
#include "features/couriers/courier_account.h"
#include "features/livemap/live_view.h"
#include "features/setup/setup_wizard.h"
#include "features/shifts/shift_settings_dialog.h"
#include "features/shifts/shift_slot_dialog.h"
#include "kit/app_icon_button.h"
#include "kit/count_badge.h"
#include "kit/forms/contract_dialog.h"
#include "kit/modal.h"
#include "kit/theme.h"
#include "support/fit_check.h"
#include "support/press_check.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <functional>

using velmora::test::boxText;
using velmora::test::colourDistance;
using velmora::test::dimmedOver;
using velmora::test::inkIn;
using velmora::test::kWindowSizes;
using velmora::test::paintedBox;
using velmora::test::screenPixels;
using velmora::test::screenPixelsWhen;
using velmora::test::sizeName;
using velmora::test::waitUntil;
using velmora::test::widgetPixels;
using velmora::test::xdo;

namespace {

class CardLooks : public velmora::test::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    restaurants.push_back(restaurant("r1", "Şahin Döner ve Lahmacun Salonu"));
    couriers.push_back(courier("k1", "Işıl Çelik", "5301112233"));
    for (auto& c : couriers) c.as_object()["status"] = "ACTIVE";
    orders.push_back(order("o1", 12, "r1", "Caferağa Mh. Moda Cd. No: 184 Daire 7, Kadıköy / İstanbul"));
  }

  void shoot(QWidget* window, const QString& name) {
    const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/card-looks");
    QDir().mkpath(dir);
    settle();
    QTest::qWait(30);
    screenPixels().copy(onScreen(window)).save(dir + u'/' + name + QStringLiteral(".png"));
  }

  template <class T>
  T* shown(QWidget* root, const QString& name = QString()) const {
    for (T* v : root->findChildren<T*>(name))
      if (v->isVisible()) return v;
    return nullptr;
  }

  // What `widget` paints on the screen, once it shows there.
  QRect painted(QWidget* widget) {
    const QRect box = onScreen(widget);
    const QImage pixels = screenPixelsWhen([&](const QImage& shown) { return paintedBox(shown, box) == box; }, 1500);
    return paintedBox(pixels, box);
  }

  static json::object setupRecord() {
    return json::parse(R"({"centerId":"c1","status":"REQUIRED","mainServiceArea":null,
      "updatedAt":"2026-03-10T08:00:00.000Z","h3DispatchSettings":{"enabled":false},
      "automaticOfferSettings":{"maxPackagesPerCourier":3},"manualDispatchActionSettings":{"courierPoolEnabled":false},
      "zoneMatchMode":"PICKUP_AND_DROPOFF"})")
        .as_object();
  }
};

// The money cards ("Restorandan ödeme aldım" and the courier's) stand their actions 20 from
// the card's right edge and 18 above its bottom, and their fields 20 from its left edge, by
// what they paint, as the other card dialogs do.
TEST_F(CardLooks, TheMoneyCardsKeepTheCardInsets) {
  struct Case {
    const char* name;
    const char* prefix;
    std::function<void()> open;
  };
  const std::vector<Case> cases = {
      {"restaurant-receive", "restaurant-payment",
       [&] {
         (void)restaurant_accounts::recordRestaurantPayment(shell.get(), shell->workspace(), -25000, true,
                                                            QStringLiteral("r1"));
       }},
      {"courier-cash", "courier-money",
       [&] {
         (void)courier_accounts::recordCourierMoney(shell.get(), shell->workspace(), QStringLiteral("k1"), 15000, 0,
                                                    true);
       }},
  };
  for (const QSize size : kWindowSizes) {
    show(size);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << sizeName(size).toStdString());
      QDialog* dialog = opened(c.open);
      ASSERT_TRUE(dialog);
      auto* scrim = dynamic_cast<components::ScrimDialog*>(dialog);
      ASSERT_TRUE(scrim);
      const QString prefix = QString::fromLatin1(c.prefix);
      auto* save = dialog->findChild<QPushButton*>(prefix + QStringLiteral("-save"));
      auto* note = dialog->findChild<QWidget*>(prefix + QStringLiteral("-note"));
      ASSERT_TRUE(save && note);
      shoot(dialog, QStringLiteral("money-%1-%2").arg(QLatin1String(c.name), sizeName(size)));
      const QRect card = onScreen(scrim->card());
      const QRect button = painted(save);
      const QRect field = painted(note);
      EXPECT_EQ(card.right() - button.right(), 20) << "the actions from the card's right edge";
      EXPECT_EQ(card.bottom() - button.bottom(), 18) << "the actions above the card's bottom";
      EXPECT_EQ(field.left() - card.left(), 20) << "the fields from the card's left edge";
      EXPECT_EQ(card.right() - field.right(), 20) << "the fields from the card's right edge";
      closeDialogs();
    }
  }
}

// "Vardiya": the slot card's header runs to its edges, and its actions keep the card's
// insets: the outlined "Saat ve Kişi Sayısı" stands 20 from the card's right edge and 18
// above its bottom, "Kurye Ekle" 20 from its left edge, by what they paint.
TEST_F(CardLooks, TheShiftSlotCardKeepsTheCardInsets) {
  const json::object slot = json::parse(R"({"id":"s1","date":"2030-03-16","startAt":"2030-03-16T06:00:00Z",
      "endAt":"2030-03-16T14:00:00Z","capacity":2,"updatedAt":"v1","couriers":[
      {"courierId":"k1","fullName":"Işıl Çelik","status":"SCHEDULED"}]})")
                                .as_object();
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    QDialog* dialog = opened([&] {
      components::openModal(new ShiftSlotDialog(
          shell->workspace(), slot, {}, [] { return resolvedTask(std::optional<json::object>()); }, shell.get()));
    });
    ASSERT_TRUE(dialog);
    auto* hours = shown<QPushButton>(dialog, QStringLiteral("shift-edit-hours"));
    auto* add = shown<QPushButton>(dialog, QStringLiteral("shift-add-courier"));
    ASSERT_TRUE(hours && add);
    shoot(dialog, QStringLiteral("shift-slot-") + sizeName(size));
    const QRect card = onScreen(dialog);
    const QRect button = painted(hours);
    EXPECT_EQ(card.right() - button.right(), 20) << "\"Saat ve Kişi Sayısı\" from the card's right edge";
    EXPECT_EQ(card.bottom() - button.bottom(), 18) << "\"Saat ve Kişi Sayısı\" above the card's bottom";
    EXPECT_EQ(painted(add).left() - card.left(), 20) << "\"Kurye Ekle\" from the card's left edge";
    closeDialogs();
  }
}

// The dispatch panel's "Mesaj" count of a hundred and more ("99+") stands on the envelope's
// top right corner, over no more of its ink than the corner, whole in its cell.
TEST_F(CardLooks, AWideMessageCountLeavesTheEnvelopeClear) {
  centre.supportThreads.push_back(
      json::object{{"id", "t1"}, {"centerId", "c1"}, {"courierId", "k1"}, {"unreadMessageCount", 150}});
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    shell->navigate(0);
    settle();
    LiveView* page = shown<LiveView>(shell.get());
    ASSERT_TRUE(page);
    page->selectCourier(couriers[0].as_object());
    settle();
    auto* cell = shown<QPushButton>(shell.get(), QStringLiteral("dispatch-shortcut-Mesaj"));
    auto* badge = shown<components::CountBadge>(shell.get(), QStringLiteral("dispatch-shortcut-badge-Mesaj"));
    ASSERT_TRUE(cell && badge);
    ASSERT_TRUE(waitUntil([&] { return badge->isVisible() && badge->count() == 150; }));
    settle();
    shoot(shell.get(), QStringLiteral("dispatch-wide-count-") + sizeName(size));
    // The glyph's ink where it stands beside the count (the count is no part of its picture).
    auto* glyph = cell->findChild<QLabel*>(QStringLiteral("dispatch-shortcut-glyph"));
    ASSERT_TRUE(glyph);
    const QImage drawn = widgetPixels(glyph);
    const QRect ink = inkIn(drawn, drawn.rect(), drawn.pixelColor(1, 1)).translated(glyph->mapTo(cell, QPoint(0, 0)));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(cell->rect().contains(ink)) << "the envelope whole in its cell: " << boxText(ink);
    const QRect over = ink & badge->geometry();
    EXPECT_LE(over.width(), 3) << "the badge lies over the envelope: ink " << boxText(ink) << ", badge "
                               << boxText(badge->geometry());
    EXPECT_LE(over.height(), badge->height() / 2 + 1);
    EXPECT_TRUE(cell->rect().contains(badge->geometry())) << "the badge whole in its cell";
    shell->escape();
    settle();
  }
}

// The set-up wizard under its exit question ("Kurulumdan Çık"): dimmed once like any card,
// and still apart from the page dimmed around it: its shadow lies along its left and bottom
// edges, so the step column, of the page's grey, does not run into the page beside it.
TEST_F(CardLooks, TheWizardStandsApartFromThePageUnderItsExitQuestion) {
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    shell->navigate(7, QStringLiteral("operations"));
    settle();
    QDialog* wizard = opened([&] {
      components::openModal(
          new operations_setup::OperationsSetupWizard(shell->workspace(), setupRecord(), shell.get()));
    });
    ASSERT_TRUE(wizard);
    auto* rail = shown<QWidget>(wizard, QStringLiteral("setup-rail"));
    ASSERT_TRUE(rail);
    const QRect card = onScreen(wizard);
    const int row = card.top() + card.height() / 2;
    const QImage before = screenPixels();
    QDialog* question = opened([&] {
      components::confirm(wizard, QStringLiteral("Kurulumdan Çık"), QStringLiteral("Seçimleriniz kaydedilmeyecek."),
                          QStringLiteral("Çık"));
    });
    ASSERT_TRUE(question);
    const QPoint column(card.left() + 6, row), beside(card.left() - 3, row);
    const QImage after =
        screenPixelsWhen([&](const QImage& s) { return dimmedOver(s.pixelColor(column), before.pixelColor(column)); });
    shoot(shell.get(), QStringLiteral("wizard-question-") + sizeName(size));
    EXPECT_TRUE(dimmedOver(after.pixelColor(column), before.pixelColor(column)))
        << "the step column dimmed once: " << after.pixelColor(column).name().toStdString() << " over "
        << before.pixelColor(column).name().toStdString();
    EXPECT_GE(colourDistance(after.pixelColor(beside), after.pixelColor(column)), 24)
        << "the page beside the card shows " << after.pixelColor(beside).name().toStdString() << ", the step column "
        << after.pixelColor(column).name().toStdString();
    // Under the card's bottom edge, beside the step column.
    const QPoint below(card.left() + 40, card.bottom() + 4), inside(card.left() + 40, card.bottom() - 30);
    EXPECT_GE(colourDistance(after.pixelColor(below), after.pixelColor(inside)), 24)
        << "the page under the card shows " << after.pixelColor(below).name().toStdString();
    closeDialogs();
  }
}

// The button that opened a modal card shows no hover wash while the card is open: the
// wizard's "Vazgeç" under "Kurulumdan Çık", pressed with the pointer on it, and the order
// detail's "Diğer" under "Paket Hazır", chosen from its menu. Under the card's scrim the
// button shows its plain pixels dimmed once.
TEST_F(CardLooks, TheButtonThatOpenedACardShowsNoHoverUnderIt) {
  json::object& record = orders[0].as_object();
  record["status"] = "ASSIGNED";
  record["activeCourierId"] = "k1";
  centre.on("GET", QStringLiteral("/v1/orders/o1"),
            [this](const http::Request&) { return std::optional(velmora::test::FakeCentre::reply(orders[0])); });
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    const QPoint away = onScreen(shell.get()).topLeft() + QPoint(300, 12);
    // Whether `button`, with the card `card` open, shows its plain pixels dimmed once.
    const auto unwashed = [&](QWidget* button, const QImage& plain, QWidget* card) {
      const QRect box = onScreen(button);
      EXPECT_FALSE(onScreen(card).intersects(box)) << "the card covers the button";
      EXPECT_FALSE(button->underMouse()) << "the button still takes itself for hovered";
      auto washed = [&](const QImage& s) {
        int n = 0;
        for (int y = 0; y < box.height(); ++y)
          for (int x = 0; x < box.width(); ++x)
            n += !dimmedOver(s.pixelColor(box.topLeft() + QPoint(x, y)), plain.pixelColor(x, y));
        return n;
      };
      const QImage now = screenPixelsWhen([&](const QImage& s) { return washed(s) == 0; }, 1500);
      EXPECT_EQ(washed(now), 0) << "pixels of the button are not its plain ones dimmed";
    };

    // The wizard's "Vazgeç", with a choice made.
    auto* wizard = new operations_setup::OperationsSetupWizard(shell->workspace(), setupRecord(), shell.get());
    ASSERT_TRUE(opened([&] { components::openModal(wizard); }));
    wizard->choose(QStringLiteral("automatic"), true);
    settle();
    auto* cancel = shown<QPushButton>(wizard, QStringLiteral("setup-cancel"));
    ASSERT_TRUE(cancel);
    QCursor::setPos(away);
    settle();
    const QImage cancelPlain = screenPixels().copy(onScreen(cancel));
    QCursor::setPos(onScreen(cancel).center());
    ASSERT_TRUE(waitUntil([&] { return cancel->underMouse(); })) << "the pointer over \"Vazgeç\"";
    settle();
    QDialog* question =
        opened([&] { QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, cancel->rect().center()); });
    ASSERT_TRUE(question) << "\"Vazgeç\" asks \"Kurulumdan Çık\"";
    shoot(shell.get(), QStringLiteral("hover-wizard-cancel-") + sizeName(size));
    {
      SCOPED_TRACE("the wizard's \"Vazgeç\"");
      unwashed(cancel, cancelPlain, question->findChild<QFrame*>(QStringLiteral("scrimCard")));
    }
    closeDialogs();
    QCursor::setPos(away);

    // The order detail's "Diğer", then "Paket hazır" from its menu.
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "needs xdotool";
    shell->navigate(1);
    shell->selectOrder(record);
    settle();
    QWidget* detail = shell->orderDetail();
    ASSERT_TRUE(detail && detail->isVisible());
    auto* more = shown<QToolButton>(detail, QStringLiteral("order-more"));
    ASSERT_TRUE(more);
    settle();
    const QImage morePlain = screenPixels().copy(onScreen(more));
    QCursor::setPos(onScreen(more).center());
    ASSERT_TRUE(waitUntil([&] { return more->underMouse(); })) << "the pointer over \"Diğer\"";
    settle();
    // The user's own presses through the X server, grabs and all: on "Diğer", then on the
    // menu's item once the menu is open.
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      watch.stop();
      QTest::qWait(150);
      for (QAction* a : menu->actions()) {
        if (a->text() != QStringLiteral("Paket hazır")) continue;
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(a).center());
        EXPECT_TRUE(xdo(
            {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()), QString::number(at.y())}));
        QTest::qWait(100);
        EXPECT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
      }
    });
    QDialog* ready = opened([&] {
      watch.start();
      EXPECT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
      waitUntil([&] { return !watch.isActive() && !QApplication::activePopupWidget(); }, 3000);
      settle();
    });
    ASSERT_TRUE(ready) << "\"Paket hazır\" asks for a confirmation";
    shoot(shell.get(), QStringLiteral("hover-order-more-") + sizeName(size));
    {
      SCOPED_TRACE("the order detail's \"Diğer\"");
      QWidget* card = ready->findChild<QFrame*>(QStringLiteral("scrimCard"));
      unwashed(more, morePlain, card ? card : ready);
    }
    closeDialogs();
    QCursor::setPos(away);
    shell->clearSelectedOrder();
    settle();
  }
}

// "Sipariş kodunu kopyala" beside the order's code and "Diğer günlere kopyala" in "Vardiya
// Ayarları" show the copy icon (two overlapping rounded squares), not the open envelope.
TEST_F(CardLooks, TheCopyButtonsShowTheCopyIcon) {
  const QImage copy = theme::iconPixmap(QStringLiteral("copy"), theme::color(theme::mutedInk), 18, 1).toImage();
  const QImage envelope = theme::iconPixmap(QStringLiteral("drafts"), theme::color(theme::mutedInk), 18, 1).toImage();
  int inked = 0;
  for (int y = 0; y < copy.height(); ++y)
    for (int x = 0; x < copy.width(); ++x) inked += qAlpha(copy.pixel(x, y)) > 128;
  ASSERT_GT(inked, 30) << "the program carries a copy icon";
  ASSERT_NE(copy, envelope);
  // What `button` shows as its icon, drawn at 18 px in `colour`, against the copy icon.
  const auto showsCopy = [](QAbstractButton* button, QColor colour) {
    const QImage shown =
        button->icon().pixmap(QSize(18, 18), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage want = theme::iconPixmap(QStringLiteral("copy"), colour, 18, 1)
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return shown == want;
  };
  centre.on("GET", QStringLiteral("/v1/orders/o1"),
            [this](const http::Request&) { return std::optional(velmora::test::FakeCentre::reply(orders[0])); });
  show(kWindowSizes[0]);
  shell->navigate(1);
  shell->selectOrder(orders[0].as_object());
  settle();
  QWidget* detail = shell->orderDetail();
  ASSERT_TRUE(detail);
  auto* code = shown<components::AppIconButton>(detail, QStringLiteral("order-detail-copy"));
  ASSERT_TRUE(code);
  EXPECT_TRUE(showsCopy(code, theme::color(theme::mutedInk))) << "\"Sipariş kodunu kopyala\"";
  shell->clearSelectedOrder();
  settle();

  const json::value plan = json::parse(R"({"slots":[],"weeklyTemplate":{},"rules":{}})");
  QDialog* settings =
      opened([&] { components::openModal(new ShiftSettingsDialog(shell->workspace(), plan, shell.get())); });
  ASSERT_TRUE(settings);
  auto* days = settings->findChild<QPushButton*>(QStringLiteral("shift-copy-days"));
  ASSERT_TRUE(days);
  EXPECT_TRUE(showsCopy(days, theme::color(theme::ink))) << "\"Diğer günlere kopyala\"";
  closeDialogs();
}

// The card dialogs' titles: "Detay" (the courier's login account) in the same style as the
// command cards' and the money cards' titles. The command cards "Kurye Atamasını Kaldır",
// "Hazırlık Süresi Ekle", "Hazırlık Süresini Değiştir" and the courier's "Kurye Tarifesi"
// are as high as what they hold: no blank band above their actions.
TEST_F(CardLooks, CardTitlesMatchAndCommandCardsHoldNoBlankBand) {
  struct Command {
    const char* title;
    const char* schema;
    const char* path;
    bool tariff;
  };
  const std::vector<Command> commands = {
      {"Kurye Atamasını Kaldır", "UnassignOrderCourierInputSchema", "/orders/o1/unassign-courier", false},
      {"Hazırlık Süresi Ekle", "ExtendOrderPreparationInputSchema", "/orders/o1/preparation-extension", false},
      {"Hazırlık Süresini Değiştir", "SetOrderPreparationTimeInputSchema", "/orders/o1/preparation-time", false},
      {"Kurye Tarifesi", "UpdateCourierDispatchSettingsInputSchema", "/couriers/k1/dispatch-settings", true},
  };
  for (const QSize size : kWindowSizes) {
    show(size);
    QFont commandTitle;
    for (const Command& c : commands) {
      SCOPED_TRACE(testing::Message() << c.title << " at " << sizeName(size).toStdString());
      forms::ContractOptions options;
      if (c.tariff) {
        options.omit = {QStringLiteral("cashOrdersEnabled"), QStringLiteral("posOrdersEnabled"),
                        QStringLiteral("courierPoolEnabled"), QStringLiteral("offShiftWorkEnabled"),
                        QStringLiteral("blockedRestaurantIds")};
      } else {
        options.method = QStringLiteral("POST");
        options.hidden["expectedVersion"] = 3;
      }
      QDialog* dialog = opened([&] {
        (void)forms::editContract(shell.get(), shell->workspace(), QString::fromLatin1(c.path),
                                  QString::fromLatin1(c.schema), QString::fromUtf8(c.title), options);
      });
      ASSERT_TRUE(dialog);
      auto* submit = shown<QPushButton>(dialog, QStringLiteral("contract-submit"));
      auto* title = shown<QLabel>(dialog, QStringLiteral("contract-title"));
      ASSERT_TRUE(submit && title);
      commandTitle = title->font();
      shoot(dialog, QStringLiteral("command-%1-%2").arg(QString::fromLatin1(c.schema), sizeName(size)));
      const QRect buttons(submit->mapTo(dialog, QPoint(0, 0)), submit->size());
      // What the card shows last above its buttons, by its pixels: the lowest row of the
      // card above them that is not the card's white.
      const QImage pixels = widgetPixels(dialog);
      const QColor white = theme::color(theme::white);
      int lowest = 0;
      for (int y = 0; y < buttons.top() - 1; ++y)
        for (int x = 24; x < pixels.width() - 24; ++x)
          if (colourDistance(pixels.pixelColor(x, y), white) > 30) {
            lowest = y;
            break;
          }
      if (getenv("DUMP_TREE")) {
        std::function<void(QWidget*, int)> dump = [&](QWidget* w, int depth) {
          if (!w->isVisible()) return;
          qDebug().noquote() << QString(depth * 2, u' ') << w->metaObject()->className() << w->objectName()
                             << QRect(w->mapTo(dialog, QPoint(0, 0)), w->size()) << "hint" << w->sizeHint() << "min"
                             << w->minimumSize();
          for (QWidget* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) dump(c, depth + 1);
        };
        dump(dialog, 0);
      }
      EXPECT_LE(buttons.top() - lowest, 30) << "a blank band of " << buttons.top() - lowest << " px above the buttons";
      closeDialogs();
    }
    // "Detay": the courier's login account.
    QDialog* account = opened([&] {
      components::openModal(
          new courier_account::CourierAccountDialog(shell->workspace(), QStringLiteral("k1"), shell.get()));
    });
    ASSERT_TRUE(account);
    QLabel* title = nullptr;
    for (auto* l : account->findChildren<QLabel*>())
      if (l->isVisible() && l->text() == QStringLiteral("Detay")) title = l;
    ASSERT_TRUE(title);
    shoot(account, QStringLiteral("courier-account-") + sizeName(size));
    const QFontInfo detay(title->font()), command(commandTitle);
    EXPECT_EQ(detay.pixelSize(), command.pixelSize()) << "\"Detay\" against the command cards' titles";
    EXPECT_EQ(detay.weight(), command.weight());
    closeDialogs();
    // The money cards' titles are in that style too.
    QDialog* money = opened([&] {
      (void)restaurant_accounts::recordRestaurantPayment(shell.get(), shell->workspace(), 0, true,
                                                         QStringLiteral("r1"));
    });
    ASSERT_TRUE(money);
    auto* moneyTitle = money->findChild<QLabel*>(QStringLiteral("restaurant-payment-title"));
    ASSERT_TRUE(moneyTitle);
    EXPECT_EQ(QFontInfo(moneyTitle->font()).pixelSize(), detay.pixelSize());
    closeDialogs();
  }
}

}  // namespace
