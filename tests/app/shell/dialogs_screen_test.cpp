// Dialogs as a user meets them on an X server without a compositor, in the signed-in
// window at the default and the smallest size: a card opened from a card over the dimmed
// window, the one-off shift dialog with a wrapped error, the insets and heights of the form
// and map dialogs, the setup wizard inside the window, and the wheel over closed selects.
// CTest runs this file under xvfb-run.

#include "support/look_check.h"
#include "support/screen_fixture.h"

#include "features/directory/accounts_view.h"
#include "features/addresses/dropoff_address_dialog.h"
#include "features/addresses/pin_picker.h"
#include "features/addresses/address_draft.h"
#include "features/addresses/structured_address.h"
#include "features/entry/account_dialogs.h"
#include "features/entry/center_signup.h"
#include "features/setup/setup_wizard.h"
#include "features/shifts/shift_clock_field.h"
#include "features/shifts/shift_number_field.h"
#include "features/shifts/shift_picker.h"
#include "kit/side_panel.h"
#include "support/fit_check.h"
#include "support/press_check.h"
#include "support/ratio_rerun.h"
#include "kit/modal.h"
#include "kit/error_line.h"

#include <QComboBox>
#include <QCursor>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QStandardPaths>

using velmora::test::boxText;
using velmora::test::dimmedOver;
using velmora::test::kWindowSizes;
using velmora::test::paintedBox;
using velmora::test::screenPixels;
using velmora::test::screenPixelsWhen;
using velmora::test::sizeName;
using velmora::test::waitUntil;

namespace {

class DialogsScreen : public velmora::test::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    restaurants.push_back(restaurant("r1", "Şahin Döner ve Lahmacun Salonu"));
    restaurants.push_back(restaurant("r2", "Moda Balıkçısı"));
    couriers.push_back(courier("k1", "Işıl Çelik", "5301112233"));
    orders.push_back(order("o1", 12, "r1", "Caferağa Mh. Moda Cd. No: 184 Daire 7, Kadıköy / İstanbul"));
  }
  void shoot(QWidget* window, const QString& name) {
    const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/screens");
    QDir().mkpath(dir);
    settle();
    QTest::qWait(30);
    screenPixels().copy(onScreen(window)).save(dir + u'/' + name + QStringLiteral(".png"));
  }
};

// Cards opened from a card as a user opens them: the order detail's "Diğer" ->
// "Adres değiştir", then "Cadde / Sokak" over it, and a confirmation over the address card.
// The window is dimmed once, under the topmost card, the lower card with it: the window
// around shows the same as under the lower card alone, the lower card shows its own pixels
// dimmed once and keeps its rounded corners, and the top card is not darkened. Closing the top card gives the lower one
// back as it was.
TEST_F(DialogsScreen, DialogsOverACardDimTheWindowOnceUnderTheTopCard) {
  json::object& order = orders[0].as_object();
  order["dropoff"] = json::object{{"fullText", "Caferağa Mh. Moda Cd. No: 184 Daire 7, Kadıköy / İstanbul"},
                                  {"components", json::object{{"province", "İstanbul"},
                                                              {"district", "Kadıköy"},
                                                              {"neighborhood", "Caferağa"},
                                                              {"street", "Moda Cd."},
                                                              {"buildingNumber", "184"}}}};
  // The order as the service gives it when the detail reads it.
  centre.on("GET", QStringLiteral("/v1/orders/o1"),
            [this](const http::Request&) { return std::optional(velmora::test::FakeCentre::reply(orders[0])); });
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    shell->navigate(1);
    shell->selectOrder(order);
    settle();
    QWidget* detail = shell->orderDetail();
    ASSERT_TRUE(detail && detail->isVisible());
    auto* more = detail->findChild<QToolButton*>(QStringLiteral("order-more"));
    ASSERT_TRUE(more && more->isVisible());
    const QImage bare = velmora::test::widgetPixels(shell.get());
    // "Diğer" opens its menu in a loop of its own: the entry is chosen from inside it.
    QDialog* address = opened([&] {
      QTimer::singleShot(100, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions())
          if (a->text() == QStringLiteral("Adres değiştir"))
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
      });
      click(more);
    });
    ASSERT_TRUE(address) << "\"Adres değiştir\" opens the address card";
    // A light spot of the window away from the cards, and a blank spot of the lower card
    // beside where the upper cards stand.
    const QPoint page = shell->mapToGlobal(QPoint(shell->width() - 12, shell->height() - 10));
    ASSERT_FALSE(onScreen(address).contains(page));
    const QPoint lowerCard = onScreen(address).bottomLeft() + QPoint(12, -6);
    const QImage once = screenPixelsWhen(
        [&](const QImage& s) { return dimmedOver(s.pixelColor(page), bare.pixelColor(shell->mapFromGlobal(page))); });
    ASSERT_TRUE(dimmedOver(once.pixelColor(page), bare.pixelColor(shell->mapFromGlobal(page)))) << "the window dimmed";
    const QColor lowerBare = once.pixelColor(lowerCard);
    ASSERT_GE(lowerBare.lightness(), 250) << "the address card itself is not dimmed";

    struct Upper {
      const char* name;
      std::function<void()> open;
    };
    const std::vector<Upper> uppers = {
        {"Cadde / Sokak",
         [&] {
           auto* street = address->findChild<QPushButton*>(QStringLiteral("select-street"));
           ASSERT_TRUE(street && street->isVisible() && street->isEnabled());
           click(street);
         }},
        {"a confirmation",
         [&] {
           components::confirm(address, QStringLiteral("Değişiklikler silinsin mi?"),
                               QStringLiteral("Yazdıklarınız kaydedilmedi."), QStringLiteral("Sil"), true);
         }},
    };
    for (const Upper& u : uppers) {
      SCOPED_TRACE(u.name);
      QDialog* upper = opened(u.open);
      ASSERT_TRUE(upper);
      // The top card itself: its first row's blank left edge, inside its rounded corner.
      QWidget* card = upper->findChild<QFrame*>(QStringLiteral("scrimCard"));
      if (!card) card = upper;
      const QRect top = onScreen(card);
      ASSERT_FALSE(top.contains(lowerCard));
      ASSERT_FALSE(top.contains(page));
      const QImage shown =
          screenPixelsWhen([&](const QImage& s) { return dimmedOver(s.pixelColor(lowerCard), lowerBare); });
      shoot(shell.get(),
            QStringLiteral("card-over-card-%1-%2").arg(u.name == uppers[0].name ? 1 : 2).arg(sizeName(size)));
      EXPECT_TRUE(dimmedOver(shown.pixelColor(lowerCard), lowerBare))
          << "the lower card shows " << shown.pixelColor(lowerCard).name().toStdString() << " over "
          << lowerBare.name().toStdString();
      EXPECT_EQ(shown.pixelColor(page), once.pixelColor(page))
          << "the window is dimmed once: it shows " << shown.pixelColor(page).name().toStdString();
      const QPoint corner = onScreen(address).topLeft();
      // (the card's shadow under the corner, laid under the top card's scrim in its picture of
      // the windows and over the lower card's scrim on screen, may round a step apart)
      const QColor cornerNow = shown.pixelColor(corner), cornerOnce = once.pixelColor(corner);
      EXPECT_LE(
          std::max({std::abs(cornerNow.red() - cornerOnce.red()), std::abs(cornerNow.green() - cornerOnce.green()),
                    std::abs(cornerNow.blue() - cornerOnce.blue())}),
          1)
          << "the lower card keeps its rounded corner: " << cornerNow.name().toStdString() << " where it showed "
          << cornerOnce.name().toStdString();
      EXPECT_GE(shown.pixelColor(top.bottomLeft() + QPoint(16, -16)).lightness(), 250) << "the top card is not dimmed";
      int scrims = 0;
      for (QObject* c : shell->children())
        if (auto* w = qobject_cast<QWidget*>(c); w && w->objectName() == QLatin1String("window-scrim"))
          scrims += w->isVisible();
      EXPECT_EQ(scrims, 1) << "one scrim over the window";

      QPointer<QDialog> gone(upper);
      QTest::keyClick(upper, Qt::Key_Escape);
      settle();
      ASSERT_TRUE(!gone || !gone->isVisible());
      ASSERT_TRUE(address->isVisible());
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      const QImage back = screenPixelsWhen([&](const QImage& s) { return s.pixelColor(lowerCard) == lowerBare; });
      EXPECT_EQ(back.pixelColor(lowerCard), lowerBare);
      EXPECT_EQ(back.pixelColor(page), once.pixelColor(page));
    }
    closeDialogs();
    shell->clearSelectedOrder();
    settle();
  }
}

// The one-off shift dialog refused with a sentence that wraps onto two lines: the dialog
// grows by the second line and every row keeps its full height, at both window sizes.
TEST_F(DialogsScreen, TheOneOffShiftDialogGrowsWithAWrappedError) {
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    auto* dialog =
        qobject_cast<ShiftFormDialog*>(opened([&] { ShiftFormDialog::open(shell.get(), shell->workspace()); }));
    ASSERT_TRUE(dialog);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    for (const auto& [field, typed] :
         {std::pair{dialog->startField()->input(), "09:30"}, std::pair{dialog->endField()->input(), "09:40"}}) {
      click(field);
      QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(field, QString::fromLatin1(typed));
    }
    const int before = dialog->height();
    auto* save = dialog->findChild<QPushButton*>(QStringLiteral("shift-one-off-save"));
    QLabel* message = dialog->errorLine()->messageLabel();
    // Each part whole, below the one before it, and cut by nothing.
    auto checkRows = [&](const char* what) {
      SCOPED_TRACE(what);
      ASSERT_TRUE(message->isVisible());
      EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "every line of the error shows";
      EXPECT_GE(dialog->height(), before + message->height()) << "the dialog grew by the error's lines";
      QLabel* day = nullptr;
      for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Gün")) day = l;
      ASSERT_TRUE(day);
      const QList<QWidget*> parts{
          day, dialog->dateBox(), dialog->startField(), dialog->couriersLabel(), dialog->errorLine(), save};
      int bottom = 0;
      for (QWidget* part : parts) {
        const QRect box(part->mapTo(dialog, QPoint(0, 0)), part->size());
        EXPECT_GE(box.top(), bottom) << part->objectName().toStdString() << " overlaps the part above";
        EXPECT_LE(box.bottom(), dialog->height() - 1) << part->objectName().toStdString();
        bottom = box.bottom() + 1;
      }
      for (QWidget* part : QList<QWidget*>{day, dialog->dateBox(), dialog->startField()->input(),
                                           dialog->endField()->input(), dialog->capacityField()->input(), message}) {
        if (qobject_cast<QLabel*>(part))
          EXPECT_GE(part->height(), part->minimumSizeHint().height())
              << part->objectName().toStdString() << " squeezed";
        EXPECT_EQ(part->visibleRegion().boundingRect(), part->rect()) << part->objectName().toStdString() << " cut";
      }
    };
    click(save);
    settle();
    QTest::qWait(50);
    settle();
    EXPECT_EQ(message->text(), QStringLiteral("Vardiya en az 30 dakika, en çok 16 saat olmalı."));
    checkRows("the hours refused");
    shoot(dialog, QStringLiteral("shift-one-off-hours-") + sizeName(size));

    // Hours that pass; the service refuses with a sentence of two lines, then with one of
    // three, shown on two.
    click(dialog->endField()->input());
    QTest::keyClick(dialog->endField()->input(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog->endField()->input(), QStringLiteral("17:00"));
    const std::pair<int, const char*> refusals[] = {
        {2,
         R"({"code":"SHIFT_CONFLICT","message":"Bu gün için aynı saatlerde başka bir vardiya zaten var; saatleri değiştirip yeniden deneyin."})"},
        {3,
         R"({"code":"SHIFT_CONFLICT","message":"Bu gün için aynı saatlerde başka bir vardiya zaten var ve seçtiğiniz kuryelerden biri o saatlerde başka bir vardiyada; saatleri ya da kuryeleri değiştirip yeniden deneyin."})"}};
    for (const auto& [lines, reply] : refusals) {
      const int posted = http->size();
      click(save);
      settle();
      ASSERT_GT(http->size(), posted);
      http->reply(http->size() - 1, 409, reply);
      settle();
      QTest::qWait(50);
      settle();
      // At most two lines: a longer sentence shows its first line and a second ending in "…".
      ASSERT_GE(message->heightForWidth(message->width()), 2 * message->fontMetrics().lineSpacing())
          << message->text().toStdString();
      EXPECT_EQ(message->text().endsWith(QChar(0x2026)), lines > 2) << message->text().toStdString();
      EXPECT_EQ(dialog->errorLine()->message(),
                QString::fromStdString(std::string(json::parse(reply).at("message").as_string())));
      checkRows(lines == 2 ? "the service's sentence of two lines" : "the service's sentence of three lines");
      shoot(dialog, QStringLiteral("shift-one-off-refused-%1-lines-").arg(lines) + sizeName(size));
    }
    closeDialogs();
  }
}

// A turn of the real mouse wheel (the X server's buttons 4 and 5) at a point of the screen.
bool turnWheel(QPoint at, int notches) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                 QString::number(at.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                 QString::number(std::abs(notches)), notches > 0 ? QStringLiteral("5") : QStringLiteral("4")});
  return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
}

QAbstractScrollArea* scrollerOf(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p); area && area->verticalScrollBar()->maximum() > 0)
      return area;
  return nullptr;
}

// The wheel over a closed select or a spin box without the focus scrolls the panel around
// it and leaves its value; with the focus, the wheel changes the value.
TEST_F(DialogsScreen, TheWheelOverAClosedSelectScrollsThePanel) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "needs xdotool";
  show(kWindowSizes[1]);
  SidePanel* panel = courierPanelWithHistory(QStringLiteral("k1"));
  ASSERT_TRUE(panel);
  auto* restaurant = panel->findChild<QComboBox*>(QStringLiteral("courier-history-restaurant"));
  ASSERT_TRUE(restaurant && restaurant->isVisible());
  QAbstractScrollArea* scroller = scrollerOf(restaurant);
  ASSERT_TRUE(scroller) << "the panel scrolls at this size";
  if (auto* area = qobject_cast<QScrollArea*>(scroller)) area->ensureWidgetVisible(restaurant, 0, 60);
  settle();
  QTest::qWait(50);
  ASSERT_EQ(restaurant->currentText(), QStringLiteral("Tüm Restoranlar"));
  ASSERT_FALSE(restaurant->hasFocus());
  const int requests = http->size();
  const int scrolled = scroller->verticalScrollBar()->value();
  ASSERT_LT(scrolled, scroller->verticalScrollBar()->maximum());
  ASSERT_TRUE(turnWheel(onScreen(restaurant).center(), 1));
  waitUntil([&] { return scroller->verticalScrollBar()->value() != scrolled; }, 2000);
  settle();
  EXPECT_EQ(restaurant->currentText(), QStringLiteral("Tüm Restoranlar")) << "the wheel chose nothing";
  EXPECT_EQ(http->size(), requests) << "and loaded nothing";
  EXPECT_GT(scroller->verticalScrollBar()->value(), scrolled) << "the panel scrolled";
  EXPECT_FALSE(restaurant->hasFocus()) << "the wheel does not give the select the focus";

  // Focused (as by Tab), the select takes the wheel.
  if (auto* area = qobject_cast<QScrollArea*>(scroller)) area->ensureWidgetVisible(restaurant, 0, 60);
  restaurant->setFocus(Qt::TabFocusReason);
  settle();
  ASSERT_TRUE(restaurant->hasFocus());
  ASSERT_TRUE(turnWheel(onScreen(restaurant).center(), 1));
  waitUntil([&] { return restaurant->currentIndex() != 0; }, 2000);
  EXPECT_EQ(restaurant->currentIndex(), 1) << "a focused select goes on to the next item";
}

// The same rule for a spin box of the kit's style, in a plain scrolling panel.
TEST_F(DialogsScreen, TheWheelOverASpinBoxWithoutTheFocusScrollsThePanel) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "needs xdotool";
  QScrollArea panel;
  panel.resize(360, 300);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->addSpacing(80);
  auto* spin = new QSpinBox;
  spin->setRange(0, 99);
  spin->setValue(5);
  column->addWidget(spin);
  column->addSpacing(900);
  panel.setWidget(content);
  panel.setWidgetResizable(true);
  panel.move(40, 40);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  settle();
  QTest::qWait(50);
  const int before = panel.verticalScrollBar()->value();
  ASSERT_TRUE(turnWheel(onScreen(spin).center(), 1));
  waitUntil([&] { return panel.verticalScrollBar()->value() != before; }, 2000);
  EXPECT_EQ(spin->value(), 5);
  EXPECT_GT(panel.verticalScrollBar()->value(), before);
}

// The form and map dialogs as the window shows them: the cards hold their content with no
// empty band above the buttons, the buttons stand 20 from the card's sides and 18 above its
// bottom edge, and every card keeps 32 across and 24 down from the window's edges.
TEST_F(DialogsScreen, DialogCardsKeepTheirInsetsAndStayInsideTheWindow) {
  const json::object order = orders[0].as_object();
  const json::object setup = json::parse(R"({"centerId":"c1","status":"REQUIRED","mainServiceArea":null,
    "updatedAt":"2026-03-10T08:00:00.000Z","h3DispatchSettings":{"enabled":false},
    "automaticOfferSettings":{"maxPackagesPerCourier":3},"manualDispatchActionSettings":{"courierPoolEnabled":false},
    "zoneMatchMode":"PICKUP_AND_DROPOFF"})")
                                 .as_object();
  struct Case {
    const char* name;
    std::function<void()> open;
    const char* button;  // the right-most button at the foot
    bool insets;         // its insets from the card's edges are checked
    bool fitted = true;  // the card as high as its content (no empty band above the buttons)
  };
  std::vector<std::unique_ptr<AddressDraft>> drafts;  // the address pickers' drafts outlive them
  const std::vector<Case> cases = {
      {"forgot-password",
       [&] {
         account_dialogs::showForgotPassword(shell.get(), *api, QStringLiteral("a@b.co"),
                                             QStringLiteral("CENTER_STAFF"));
       },
       "send-reset-code", false},
      {"center-signup", [&] { center_signup::showCenterSignUp(shell.get(), *api); }, "center-signup-submit", false},
      {"pin-picker",
       [&] {
         pin_picker::pickDeliveryPin(shell.get(), QStringLiteral("Moda Cd. No: 184"), std::nullopt, std::nullopt, 15);
       },
       "pin-confirm", true},
      {"address-change", [&] { dropoff_address::showDropoffAddressDialog(shell.get(), shell->workspace(), order); },
       "address-change-save", true},
      {"setup-wizard",
       [&] {
         components::openModal(new operations_setup::OperationsSetupWizard(shell->workspace(), setup, shell.get()));
       },
       "setup-next", false, false},
      {"address-options",
       [&] {
         drafts.push_back(std::make_unique<AddressDraft>(*api));
         components::openModal(new AddressOptionsDialog(*drafts.back(), 0, shell.get()));
       },
       "address-options-cancel", true, false},
      {"one-off-shift", [&] { (void)ShiftFormDialog::open(shell.get(), shell->workspace()); }, "shift-one-off-save",
       true},
  };
  for (const QSize size : kWindowSizes) {
    show(size);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << sizeName(size).toStdString());
      QDialog* dialog = opened(c.open);
      ASSERT_TRUE(dialog);
      const QRect card = onScreen(dialog), window = onScreen(shell.get());
      EXPECT_GE(card.top() - window.top(), 24);
      EXPECT_GE(window.bottom() - card.bottom(), 24);
      EXPECT_GE(card.left() - window.left(), 32);
      EXPECT_GE(window.right() - card.right(), 32);
      auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(c.button));
      ASSERT_TRUE(button && button->isVisible());
      const QRect box(button->mapTo(dialog, QPoint(0, 0)), button->size());
      EXPECT_TRUE(dialog->rect().contains(box)) << "the button on the card";
      // The theme's heights: a filled or outlined button 36 at least, a text button 32.
      const QString variant = button->property("variant").toString();
      EXPECT_GE(button->height(), variant == QLatin1String("muted") || variant == QLatin1String("text") ? 32 : 36)
          << variant.toStdString();
      if (c.insets) {
        EXPECT_EQ(dialog->width() - 1 - box.right(), 20) << "from the right edge";
        EXPECT_EQ(dialog->height() - 1 - box.bottom(), 18) << "above the bottom edge";
      }
      // What the card shows last above its buttons ends a row's gap above them.
      int lowest = 0;
      for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisible() || qobject_cast<QAbstractScrollArea*>(w) || !w->visibleRegion().boundingRect().isValid())
          continue;
        bool leaf = true;
        for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
          leaf = leaf && !child->isVisible();
        const QRect shown = w->visibleRegion().boundingRect().translated(w->mapTo(dialog, QPoint(0, 0)));
        if (leaf && shown.bottom() < box.top() - 4) lowest = std::max(lowest, shown.bottom());
      }
      if (c.fitted) EXPECT_LE(box.top() - lowest, 40) << "an empty band above the buttons";
      shoot(dialog, QStringLiteral("card-%1-%2").arg(QLatin1String(c.name), sizeName(size)));
      shoot(shell.get(), QStringLiteral("window-%1-%2").arg(QLatin1String(c.name), sizeName(size)));
      closeDialogs();
    }
  }
}

// Buttons as the window paints them, in the real pages and dialogs: a filled button fills
// its whole box and stands level with the outlined one beside it, both 36 high; a text
// button's hover wash covers its whole box, 32 high; and the actions of the one-off shift
// dialog (Vardiyalar) and of a restaurant's "İl Seçin" picker stand, by what they paint, 20
// from the card's right edge and 18 above its bottom.
TEST_F(DialogsScreen, ButtonsPaintTheirWholeBoxInThePagesAndDialogs) {
  const double ratio = velmora::test::ratioFromOutside() > 0 ? velmora::test::ratioFromOutside() : 1;
  // At ratio 2 the X server's screen holds a window half as large.
  const QList<QSize> sizes = ratio > 1 ? QList<QSize>{QSize(800, 500)} : kWindowSizes;
  centre.on("GET", QStringLiteral("/restaurants/r1"), restaurants[0]);
  const QPoint away(2, 2);
  // What `button` paints, hovered by the pointer when `hover` (else with the pointer away):
  // its whole box, `least` high at least.
  const auto whole = [&](QPushButton* button, bool hover, int least) -> QRect {
    if (!button || !button->isVisible()) {
      ADD_FAILURE() << "the button is not shown";
      return QRect();
    }
    SCOPED_TRACE(button->objectName().isEmpty() ? button->text().toStdString() : button->objectName().toStdString());
    QCursor::setPos(hover ? onScreen(button).center() : away);
    if (hover) EXPECT_TRUE(waitUntil([&] { return button->underMouse(); })) << "the pointer over the button";
    settle();
    const QRect box = onScreen(button);
    const QRect seen =
        paintedBox(screenPixelsWhen([&](const QImage& shown) { return paintedBox(shown, box) == box; }, 1500), box);
    EXPECT_TRUE(seen == box) << "it paints " << boxText(seen) << " of its box " << boxText(box);
    EXPECT_GE(seen.height(), least) << "it paints " << seen.height() << " px high";
    return seen;
  };
  const auto find = [&](QWidget* root, const QString& text) -> QPushButton* {
    for (auto* b : root->findChildren<QPushButton*>())
      if (b->isVisible() && (b->text() == text || b->objectName() == text)) return b;
    return nullptr;
  };
  for (const QSize size : sizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);

    // Vardiyalar: "Vardiya Ayarları" (outlined) beside "Tek Seferlik Vardiya Ekle" (filled).
    shell->navigate(7, QStringLiteral("shifts"));
    settle();
    QPushButton* oneOff = find(shell.get(), QStringLiteral("shift-one-off-open"));
    const QRect settings = whole(find(shell.get(), QStringLiteral("shift-settings-open")), false, 36);
    const QRect filled = whole(oneOff, false, 36);
    EXPECT_EQ(filled.top(), settings.top()) << "the filled button's top against the outlined one's";
    EXPECT_EQ(filled.height(), settings.height());

    // The one-off shift dialog, opened by a press on its page's button.
    QDialog* dialog = opened([&] { EXPECT_TRUE(velmora::test::userClick(oneOff)); });
    ASSERT_TRUE(dialog);
    shoot(dialog, QStringLiteral("buttons-one-off-") + sizeName(size));
    whole(find(dialog, QStringLiteral("shift-one-off-pick")), false, 36);
    const QRect save = whole(find(dialog, QStringLiteral("shift-one-off-save")), false, 36);
    whole(find(dialog, QStringLiteral("Vazgeç")), true, 32);
    QRect card = onScreen(dialog);
    EXPECT_EQ(card.right() - save.right(), 20) << "the actions from the card's right edge";
    EXPECT_EQ(card.bottom() - save.bottom(), 18) << "the actions above the card's bottom";
    closeDialogs();

    // Restoranlar: the heading's outlined buttons beside the filled "Yeni restoran".
    shell->navigate(3);
    settle();
    const QRect bulk = whole(find(shell.get(), QStringLiteral("accounts-bulk-price")), false, 36);
    const QRect create = whole(find(shell.get(), QStringLiteral("Yeni restoran")), false, 36);
    EXPECT_EQ(create.top(), bulk.top()) << "the filled button's top against the outlined one's";
    EXPECT_EQ(create.height(), bulk.height());

    // A restaurant's address fields, then their "İl" picker, each opened by a press.
    AccountsView* view = nullptr;
    for (auto* v : shell->findChildren<AccountsView*>())
      if (!v->courier() && v->isVisible()) view = v;
    ASSERT_TRUE(view);
    view->select(QStringLiteral("r1"));
    settle();
    ASSERT_TRUE(velmora::test::userClick(find(shell.get(), QStringLiteral("restaurant-address"))));
    settle();
    QWidget* province = nullptr;
    for (auto* w : shell->findChildren<QWidget*>(QStringLiteral("select-province")))
      if (w->isVisible()) province = w;
    ASSERT_TRUE(province);
    dialog = opened([&] { EXPECT_TRUE(velmora::test::userClick(province)); });
    ASSERT_TRUE(dialog);
    shoot(dialog, QStringLiteral("buttons-province-") + sizeName(size));
    const QRect cancel = whole(find(dialog, QStringLiteral("address-options-cancel")), true, 32);
    card = onScreen(dialog);
    EXPECT_EQ(card.right() - cancel.right(), 20) << "the action from the card's right edge";
    EXPECT_EQ(card.bottom() - cancel.bottom(), 18) << "the action above the card's bottom";
    closeDialogs();
    QCursor::setPos(away);
  }
}

TEST_F(DialogsScreen, ButtonsPaintTheirWholeBoxAtRatioTwo) {
  if (velmora::test::ratioFromOutside() > 0) GTEST_SKIP() << "run by the test at ratio 1";
  velmora::test::expectPassesAtRatio(QStringLiteral("DialogsScreen.ButtonsPaintTheirWholeBoxInThePagesAndDialogs"), 2);
}

// A card keeps its place from the window's edges while the window is resized under it:
// "Toplu fiyat" opened in the large window stays 32 across and 24 down inside the small
// one, and stands in the middle of the large one again when it grows back.
TEST_F(DialogsScreen, ACardKeepsItsPlaceWhileTheWindowIsResized) {
  show(QSize(1000, 700));
  shell->navigate(3);
  settle();
  QPushButton* bulk = nullptr;
  for (auto* b : shell->findChildren<QPushButton*>(QStringLiteral("accounts-bulk-price")))
    if (b->isVisible()) bulk = b;
  ASSERT_TRUE(bulk);
  QDialog* dialog = opened([&] { click(bulk); });
  ASSERT_TRUE(dialog);
  for (const QSize size : {QSize(1600, 1000), QSize(1000, 700), QSize(1600, 1000)}) {
    SCOPED_TRACE(sizeName(size).toStdString());
    shell->resize(size);
    settle();
    QTest::qWait(50);
    settle();
    const QRect card = onScreen(dialog), window = onScreen(shell.get());
    EXPECT_TRUE(window.adjusted(32, 24, -32, -24).contains(card))
        << card.x() << "," << card.y() << " " << card.width() << "x" << card.height();
    const QPoint off = card.center() - window.center();
    EXPECT_LE(std::abs(off.x()), 1) << "centred across";
    EXPECT_LE(std::abs(off.y()), 1) << "centred down";
    shoot(shell.get(), QStringLiteral("card-follows-window-") + sizeName(size));
  }
  closeDialogs();
}

// "Tüm Restoranların Teslimat Fiyatı" shows its fields whole where the window has room for
// them: its body is as high as what it holds, not a fixed guess that scrolls.
TEST_F(DialogsScreen, TheBulkDeliveryPriceDialogShowsItsFieldsWithoutScrolling) {
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    shell->navigate(3);
    settle();
    QPushButton* bulk = nullptr;
    for (auto* b : shell->findChildren<QPushButton*>(QStringLiteral("accounts-bulk-price")))
      if (b->isVisible()) bulk = b;
    ASSERT_TRUE(bulk);
    QDialog* dialog = opened([&] { click(bulk); });
    ASSERT_TRUE(dialog);
    auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("contract-scroll"));
    ASSERT_TRUE(scroll);
    auto* fee = dialog->findChild<QWidget*>(QStringLiteral("field-deliveryFeeKurus"));
    auto* reason = dialog->findChild<QWidget*>(QStringLiteral("field-reason"));
    ASSERT_TRUE(fee && reason);
    // Sent empty: the sentence under the price makes the body taller, and it grows with it.
    click(dialog->findChild<QPushButton*>(QStringLiteral("contract-submit")));
    settle();
    QTest::qWait(50);
    settle();
    auto* feeError = dialog->findChild<QLabel*>(QStringLiteral("field-deliveryFeeKurus-error"));
    ASSERT_TRUE(feeError && feeError->isVisible());
    shoot(shell.get(), QStringLiteral("bulk-price-") + sizeName(size));
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the body is " << scroll->height() << " px high";
    for (QWidget* part : {fee, static_cast<QWidget*>(feeError), reason})
      EXPECT_EQ(part->visibleRegion().boundingRect(), part->rect()) << part->objectName().toStdString();
    closeDialogs();
  }
}

}  // namespace
