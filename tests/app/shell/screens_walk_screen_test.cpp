// Every screen, side panel and dialog of the signed-in window walked at the default and the
// smallest window size on an X server without a compositor, looking for what a user sees as
// broken: a part drawn outside the part that holds it, a text that needs more room than it
// has and is not cut with an ellipsis, a side panel that scrolls sideways, and a size the
// code fixed that the style sheet's minimum overrules. CTest runs this file under xvfb-run.

#include "support/screen_fixture.h"

#include "features/addresses/dropoff_address_dialog.h"
#include "features/accounts/money_dialogs.h"
#include "features/addresses/pin_picker.h"
#include "features/couriers/all_couriers_settings_page.h"
#include "features/couriers/courier_stops.h"
#include "features/entry/account_dialogs.h"
#include "features/entry/center_signup.h"
#include "features/livemap/live_view.h"
#include "features/orders/sheet_pill_tabs.h"
#include "features/map/map_appearance_dialog.h"
#include "features/orders/order_row.h"
#include "features/restaurants/all_restaurants_bulk.h"
#include "features/settings/settings_groups.h"
#include "features/setup/invitations.h"
#include "features/setup/membership_requests.h"
#include "features/shifts/shift_clock_field.h"
#include "features/shifts/shift_hours_dialog.h"
#include "features/shifts/shift_picker.h"
#include "features/shifts/shift_settings_dialog.h"
#include "kit/data_table.h"
#include "kit/error_line.h"
#include "kit/forms/pickers.h"
#include "kit/forms/service_price.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/one_line_label.h"
#include "kit/side_panel.h"
#include "kit/theme.h"
#include "shell/shell.h"
#include "shell/shortcuts.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>

using velmora::test::kWindowSizes;
using velmora::test::sizeName;

namespace {

QString nameOf(const QWidget* w) {
  QString text;
  if (auto* l = qobject_cast<const QLabel*>(w))
    text = l->text();
  else if (auto* b = qobject_cast<const QAbstractButton*>(w))
    text = b->text();
  text = text.simplified();
  if (text.size() > 48) text = text.left(47) + QChar(0x2026);
  QString out = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                          : w->objectName() + u':' + QString::fromLatin1(w->metaObject()->className());
  if (!text.isEmpty()) out += QStringLiteral(" \"%1\"").arg(text);
  return out;
}

bool inside(const QWidget* w, const char* className) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (p->inherits(className)) return true;
  return false;
}

bool isViewport(const QWidget* w) {
  auto* area = w ? qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) : nullptr;
  return area && area->viewport() == w;
}

// The room a plain-text label's text needs, or an empty size where the label draws it
// cut with an ellipsis itself or shows something else than plain text.
std::optional<QSize> plainTextNeeds(const QLabel* l) {
  const QString text = l->text();
  if (text.isEmpty() || l->textFormat() == Qt::RichText || l->textFormat() == Qt::MarkdownText ||
      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
    return std::nullopt;
  if (text.contains(QChar(0x2026))) return std::nullopt;  // cut by its code
  if (dynamic_cast<const components::OneLineLabel*>(l) && !l->wordWrap()) return std::nullopt;
  const QMargins m = l->contentsMargins();
  const int margin = 2 * l->margin();
  if (l->wordWrap()) return QSize(0, l->heightForWidth(l->width()));
  // Its lines as wide as their ink, as high as the label's font sets a line.
  const QRect box = l->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), Qt::TextExpandTabs, text);
  const int lines = int(text.count(u'\n')) + 1;
  return QSize(box.width() + m.left() + m.right() + margin + std::max(0, l->indent()),
               lines * l->fontMetrics().height() + m.top() + m.bottom() + margin);
}

// What a user sees broken in `root`'s window, each finding with where it was seen.
QStringList brokenLooks(QWidget* root, const QString& where) {
  QStringList out;
  auto note = [&](const QWidget* w, const QString& what) {
    out << where + QStringLiteral(": ") + nameOf(w) + u' ' + what;
  };
  QList<QWidget*> parts = root->findChildren<QWidget*>();
  parts.prepend(root);
  for (QWidget* w : parts) {
    if (!w->isVisible() || w->window() != root->window() || w->width() <= 0 || w->height() <= 0) continue;
    QWidget* parent = w->parentWidget();
    // Drawn outside the part that holds it (a scroll area's content scrolls in its view).
    if (parent && !w->isWindow() && !isViewport(parent) && !parent->rect().contains(w->geometry()))
      note(w, QStringLiteral("at %1,%2 %3x%4 stands outside %5 (%6x%7)")
                  .arg(w->x())
                  .arg(w->y())
                  .arg(w->width())
                  .arg(w->height())
                  .arg(nameOf(parent))
                  .arg(parent->width())
                  .arg(parent->height()));
    // A text that needs more room than its label has.
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (const auto needs = plainTextNeeds(l); needs && (needs->width() > l->width() || needs->height() > l->height()))
        note(w, QStringLiteral("needs %1x%2, has %3x%4")
                    .arg(l->wordWrap() ? l->width() : needs->width())
                    .arg(needs->height())
                    .arg(l->width())
                    .arg(l->height()));
    }
    // A side panel scrolls down, never sideways.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w);
        area && area->horizontalScrollBar()->isVisible() && (inside(w, "SidePanel") || w->inherits("SidePanel")))
      note(w, QStringLiteral("scrolls sideways in a side panel"));
    // A size the code fixed, overruled by a minimum of the style sheet.
    if (w->minimumHeight() > w->maximumHeight() || w->minimumWidth() > w->maximumWidth())
      note(w, QStringLiteral("is held at %1x%2 by the style's minimum over its fixed %3x%4")
                  .arg(w->minimumWidth())
                  .arg(w->minimumHeight())
                  .arg(w->maximumWidth())
                  .arg(w->maximumHeight()));
    else if (w->property("_q_stylesheet_minh").toBool() && w->maximumHeight() < QWIDGETSIZE_MAX &&
             w->sizePolicy().verticalPolicy() == QSizePolicy::Fixed && w->height() < w->maximumHeight())
      note(w, QStringLiteral("is laid out %1 high, its code fixed %2").arg(w->height()).arg(w->maximumHeight()));
  }
  return out;
}

class ScreensWalk : public velmora::test::ScreenFixture {
 protected:
  QStringList findings;

  void SetUp() override {
    ScreenFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    restaurants.push_back(restaurant("r1", "Şahin Döner ve Lahmacun Salonu Kadıköy Moda Şubesi"));
    restaurants.push_back(restaurant("r2", "Moda Balıkçısı"));
    couriers.push_back(courier("k1", "Işıl Çelik", "5301112233"));
    couriers.push_back(courier("k2", "Burak Doğan", "5302223344"));
    json::object o = order("o1", 12, "r1", "Caferağa Mh. Moda Cd. No: 184 Daire 7, Kadıköy / İstanbul");
    o["status"] = "ASSIGNED";
    o["activeCourierId"] = "k2";
    o["dropoff"] = json::object{{"fullText", "Caferağa Mh. Moda Cd. No: 184 Daire 7, Kadıköy / İstanbul"},
                                {"components", json::object{{"province", "İstanbul"},
                                                            {"district", "Kadıköy"},
                                                            {"neighborhood", "Caferağa"},
                                                            {"street", "Moda Cd."},
                                                            {"buildingNumber", "184"}}}};
    orders.push_back(o);
    orders.push_back(order("o2", 13, "r2", "Rasimpaşa Mh. Söğütlüçeşme Cd. No: 12, Kadıköy / İstanbul"));
    centre.supportThreads.push_back(
        json::object{{"id", "t1"}, {"centerId", "c1"}, {"courierId", "k1"}, {"unreadMessageCount", 473}});
    centre.membershipRequests.push_back(json::object{{"id", "m1"},
                                                     {"centerId", "c1"},
                                                     {"kind", "COURIER"},
                                                     {"status", "PENDING"},
                                                     {"fullName", "Deniz Aksoy"},
                                                     {"phone", "5304445566"}});
    // The automatic decision of a reassigned order, with a long fact about the courier before.
    centre.on("GET", QStringLiteral("/o1/dispatch-decision"), [](const http::Request&) {
      return std::optional(velmora::test::FakeCentre::reply(json::parse(R"({"decision":{
        "rule":"H3_REASSIGNED","action":"OFFER_SEND","readyInSeconds":300,
        "chosen":{"courierName":"Burak Doğan","pickupEtaSeconds":240,"onTime":true,"extraSeconds":180},
        "move":{"reason":"LATE","fromCourierName":"Mehmet Kaya Yılmazoğlu Karadenizli","fromPickupEtaSeconds":600,
                "choice":"AUTOMATIC"}}})")));
    });
    // The simulator with its test couriers on.
    centre.on("GET", QStringLiteral("/test-couriers"), [](const http::Request&) {
      return std::optional(velmora::test::FakeCentre::reply(json::parse(R"({"available":true,
        "couriers":[{"id":"t1","fullName":"Test Kurye 1","activePackageCount":0}],
        "testRestaurants":[{"id":"tr1","name":"Test Restoran 1"}],
        "limits":{"activeCouriers":3,"addCouriers":20,"restaurants":2}})")));
    });
    centre.on("GET", QStringLiteral("/orders/o1"),
              [this](const http::Request&) { return std::optional(velmora::test::FakeCentre::reply(orders[0])); });
  }
  void look(QWidget* root, const QString& where) {
    settle();
    QTest::qWait(20);
    settle();
    findings << brokenLooks(root, where);
    // Each view as the walk saw it, to look at when a finding needs a picture.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9x]+"));
    const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/screens-walk");
    QDir().mkpath(dir);
    root->grab().save(dir + u'/' + QString(where).replace(unsafe, QStringLiteral("-")) + QStringLiteral(".png"));
  }
  void lookAtDialog(const QString& where, const std::function<void()>& open) {
    QDialog* dialog = opened(open);
    if (!dialog) {
      findings << where + QStringLiteral(": did not open");
      return;
    }
    look(dialog, where);
    closeDialogs();
  }

  // The one-off shift dialog refused by the service with a sentence of three lines or more.
  void lookAtRefusedShift(const QString& where) {
    auto* dialog =
        qobject_cast<ShiftFormDialog*>(opened([&] { ShiftFormDialog::open(shell.get(), shell->workspace()); }));
    if (!dialog) {
      findings << where + QStringLiteral(": did not open");
      return;
    }
    dialog->activateWindow();
    (void)QTest::qWaitForWindowActive(dialog);
    for (const auto& [field, typed] :
         {std::pair{dialog->startField()->input(), "09:30"}, std::pair{dialog->endField()->input(), "17:00"}}) {
      click(field);
      QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(field, QString::fromLatin1(typed));
    }
    const int posted = http->size();
    click(dialog->findChild<QPushButton*>(QStringLiteral("shift-one-off-save")));
    settle();
    if (http->size() > posted)
      http->reply(http->size() - 1, 409,
                  R"({"code":"SHIFT_CONFLICT","message":"Bu gün için aynı saatlerde başka bir vardiya zaten var ve )"
                  R"(kuryeler o vardiyaya atanmış; saatleri değiştirip yeniden deneyin ya da önce öteki vardiyadaki )"
                  R"(kuryeleri başka bir vardiyaya taşıyın, sonra bu vardiyayı yeniden kaydedin."})");
    look(dialog, where);
    // Two whole lines, the second ending in "…".
    QLabel* message = dialog->errorLine()->messageLabel();
    const QFontMetrics metrics(message->font());
    const QRect laid =
        metrics.boundingRect(QRect(0, 0, message->contentsRect().width(), 10000), Qt::TextWordWrap, message->text());
    if (qRound(double(laid.height()) / metrics.lineSpacing()) != 2 || !message->text().endsWith(QChar(0x2026)))
      findings << where + QStringLiteral(": the refusal does not show as two lines, the second ending in …");
    if (message->height() < laid.height()) findings << where + QStringLiteral(": the refusal's lines are cut");
    closeDialogs();
  }

  template <class T>
  T* shown() const {
    for (T* v : shell->findChildren<T*>())
      if (v->isVisible()) return v;
    return nullptr;
  }
};

// What the walk may still meet, each with why it stays.
const QList<std::pair<QString, QString>> kKnown{
    {QStringLiteral("order-area-"), QStringLiteral("the order row's area line draws itself, cut with an ellipsis")},
    {QStringLiteral("settings-tabs-forward:components::AppIconButton at "),
     QStringLiteral("the settings strip's forward arrow stands unseen past its row when the last group is in sight")},
};

TEST_F(ScreensWalk, NoScreenOrDialogLooksBroken) {
  for (const QSize size : kWindowSizes) {
    const QString at = sizeName(size) + u' ';
    show(size);
    ASSERT_TRUE(shell);
    // The screens of the rail, then every group of the settings.
    for (int index : shell::visibleScreenDigits(*api)) {
      shell->navigate(index);
      look(shell.get(), at + shell::screens()[size_t(index)].title);
    }
    for (const SettingsGroup& group : settings::settingsGroups(true)) {
      shell->navigate(7, group.key);
      look(shell.get(), at + QStringLiteral("Ayarlar → ") + group.title);
    }
    // The side panels: the order detail, the couriers' and the restaurants' details, the
    // dispatch panel of a restaurant and of a courier with its chat, the messages.
    shell->navigate(1);
    shell->selectOrder(orders[0].as_object());
    look(shell.get(), at + QStringLiteral("Siparişler, sipariş ayrıntısı"));
    shell->clearSelectedOrder();
    if (courierPanelWithHistory(QStringLiteral("k1")))
      look(shell.get(), at + QStringLiteral("Kuryeler, kurye ayrıntısı"));
    shell->navigate(0);
    settle();
    if (auto* live = shown<LiveView>()) {
      live->selectRestaurant(restaurants[0].as_object());
      look(shell.get(), at + QStringLiteral("Harita, restoran paneli"));
      shell->escape();
      settle();
      live->selectCourier(couriers[0].as_object());
      look(shell.get(), at + QStringLiteral("Harita, kurye paneli"));
      for (auto* cell : shell->findChildren<QPushButton*>(QStringLiteral("dispatch-shortcut-Mesaj")))
        if (cell->isVisible()) click(cell);
      look(shell.get(), at + QStringLiteral("Harita, kurye paneli ve mesajları"));
      shell->escape();
      shell->escape();
      settle();
    }
    shell->setMessages(true);
    look(shell.get(), at + QStringLiteral("Mesajlar"));
    shell->setMessages(false);
    settle();

    // The dialogs.
    Workspace& ws = shell->workspace();
    const json::object order = orders[0].as_object();
    const json::object k1 = couriers[0].as_object();
    const json::object m1 = centre.membershipRequests[0].as_object();
    const std::vector<std::pair<const char*, std::function<void()>>> dialogs = {
        {"Klavye Kısayolları", [&] { shell->showShortcuts(); }},
        {"Kurye ve Restoran Davet Et", [&] { invite::showInviteDialog(shell.get(), ws); }},
        {"Başvuruyu Reddet", [&] { invite::rejectMembership(shell.get(), ws, m1); }},
        {"Adres Değiştir", [&] { dropoff_address::showDropoffAddressDialog(shell.get(), ws, order); }},
        {"Duraklar", [&] { courier_stops::openCourierStops(shell.get(), ws, k1); }},
        {"Kurye ayarları", [&] { all_couriers_settings::showCourierSettings(shell.get(), ws, k1); }},
        {"Konum seç",
         [&] {
           pin_picker::pickDeliveryPin(shell.get(), QStringLiteral("Moda Cd. No: 184"), std::nullopt, std::nullopt, 15);
         }},
        {"Harita görünümü", [&] { map_appearance::showMapAppearanceDialog(shell.get(), ws); }},
        {"Şifremi unuttum",
         [&] {
           account_dialogs::showForgotPassword(shell.get(), *api, QStringLiteral("a@b.co"),
                                               QStringLiteral("CENTER_STAFF"));
         }},
        {"Merkez başvurusu", [&] { center_signup::showCenterSignUp(shell.get(), *api); }},
    };
    for (const auto& [name, open] : dialogs) lookAtDialog(at + QString::fromUtf8(name), open);
    lookAtRefusedShift(at + QStringLiteral("Tek Seferlik Vardiya Ekle"));
  }
  QStringList unexpected;
  for (const QString& f : findings) {
    bool known = false;
    for (const auto& [part, why] : kKnown) known = known || f.contains(part);
    if (!known) unexpected << f;
  }
  EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(u'\n').toStdString();
}

}  // namespace

// The colour a button's label is drawn in: of the button's pixels, the farthest from the
// ground at its corner.
QColor inkOf(QWidget* button) {
  const QImage image = button->grab().toImage();
  const QColor ground = image.pixelColor(1, 1);
  auto apart = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  QColor ink = ground;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (apart(image.pixelColor(x, y), ground) > apart(ink, ground)) ink = image.pixelColor(x, y);
  return ink;
}

// Every dialog's "Vazgeç" is a text button in the muted ink, never brand green.
TEST_F(ScreensWalk, EveryDialogCancelsWithAMutedTextButton) {
  show(QSize(1600, 1000));
  ASSERT_TRUE(shell);
  Workspace& ws = shell->workspace();
  const json::object order = orders[0].as_object();
  const json::object k1 = couriers[0].as_object();
  const json::object slot{{"startTime", "09:00"}, {"endTime", "17:00"}, {"capacity", 2}};
  const std::vector<std::pair<const char*, std::function<void()>>> dialogs = {
      {"Tek Seferlik Vardiya Ekle", [&] { (void)ShiftFormDialog::open(shell.get(), ws); }},
      {"Saat ve Kişi Sayısı", [&] { (void)ShiftHoursDialog::ask(shell.get(), slot, false); }},
      {"Diğer günlere kopyala", [&] { (void)ShiftCopyDaysDialog::ask(shell.get(), QStringLiteral("1")); }},
      {"Gün veya Aralık Seç", [&] { (void)forms::pickDays(shell.get(), clock.now(), std::nullopt); }},
      {"Adres Değiştir", [&] { dropoff_address::showDropoffAddressDialog(shell.get(), ws, order); }},
      {"Duraklar", [&] { courier_stops::openCourierStops(shell.get(), ws, k1); }},
      {"Kurye ödemesi",
       [&] { (void)courier_accounts::recordCourierMoney(shell.get(), ws, QStringLiteral("k1"), 12000, 3000, true); }},
      {"Binanın Girişini İşaretleyin",
       [&] {
         (void)pin_picker::pickDeliveryPin(shell.get(), QStringLiteral("Moda Cd. No: 1, Kadıköy / İstanbul"),
                                           std::nullopt, std::nullopt, 15);
       }},
  };
  const QColor muted = theme::color(theme::mutedInk);
  const QColor brand = theme::color(theme::brand);
  auto apart = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  QStringList wrong;
  for (const auto& [name, open] : dialogs) {
    const QString where = QString::fromUtf8(name);
    QDialog* dialog = opened(open);
    if (!dialog) {
      wrong << where + QStringLiteral(": did not open");
      continue;
    }
    QTest::qWait(20);
    int cancels = 0;
    for (auto* b : dialog->findChildren<QPushButton*>()) {
      if (!b->isVisible() || b->text() != QStringLiteral("Vazgeç")) continue;
      ++cancels;
      const QColor ink = inkOf(b);
      if (apart(ink, muted) >= apart(ink, brand) || b->isDefault())
        wrong << where + QStringLiteral(": \"Vazgeç\" is drawn in %1%2")
                             .arg(ink.name())
                             .arg(b->isDefault() ? QStringLiteral(" as the default button") : QString());
    }
    if (cancels == 0) wrong << where + QStringLiteral(": no \"Vazgeç\"");
    closeDialogs();
  }
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
}

// "Hepsine Uygula" of Tüm Restoranlar, open with the fee in distance bands: the body takes
// the height its fields need and scrolls with the page, and every field and button of it,
// "Kaydet" too, is shown whole once the page is scrolled to it.
TEST_F(ScreensWalk, AllRestaurantsBulkSettingsShowEveryFieldWhole) {
  QStringList wrong;
  for (const QSize size : {QSize(1480, 920), QSize(1600, 1000), QSize(1000, 700)}) {
    const QString at = sizeName(size) + u' ';
    show(size);
    ASSERT_TRUE(shell);
    shell->navigate(7, QStringLiteral("all-restaurants"));
    settle();
    auto* bulk = shown<AllRestaurantsBulkSettings>();
    if (!bulk) {
      auto* bar = shell->findChild<QWidget*>(QStringLiteral("all-restaurants-bulk-toggle"));
      ASSERT_TRUE(bar && bar->isVisible());
      QTest::mouseClick(shell->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        bar->mapTo(shell.get(), bar->rect().center()));
      settle();
      bulk = shown<AllRestaurantsBulkSettings>();
    }
    ASSERT_TRUE(bulk) << "the bar opens the settings for all restaurants";
    ServicePriceCard* fee = bulk->feeCard();
    ASSERT_TRUE(fee);
    if (!fee->editing()) fee->open();
    fee->setBandsMode(true);
    settle();
    look(shell.get(), at + QStringLiteral("Tüm Restoranlar, Hepsine Uygula"));
    // The scroll area the body stands in is the page's, with the page's heading.
    QScrollArea* area = nullptr;
    for (QWidget* p = bulk->parentWidget(); p && !area; p = p->parentWidget()) area = qobject_cast<QScrollArea*>(p);
    bool withHeading = false;
    if (area && area->widget())
      for (auto* l : area->widget()->findChildren<QLabel*>())
        withHeading |= l->text() == QStringLiteral("Tüm Restoranlar");
    if (!withHeading)
      wrong << at + QStringLiteral("the body scrolls in a band of its own, %1 px high").arg(area ? area->height() : 0);
    QList<QWidget*> parts;
    for (auto* f : bulk->findChildren<QLineEdit*>()) parts << f;
    for (auto* b : bulk->findChildren<QAbstractButton*>()) parts << b;
    for (QWidget* w : parts) {
      if (!w->isVisible()) continue;
      // Scrolled to as a user scrolls: every scroll area it stands in brings it into view.
      for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* a = qobject_cast<QScrollArea*>(p)) a->ensureWidgetVisible(w, 0, 0);
      settle();
      QRect part(w->mapTo(shell.get(), QPoint(0, 0)), w->size());
      const QRect whole = part;
      for (const QWidget* p = w->parentWidget(); p && p != shell.get(); p = p->parentWidget())
        part &= QRect(p->mapTo(shell.get(), QPoint(0, 0)), p->size());
      if (part != whole)
        wrong << at + nameOf(w) +
                     QStringLiteral(" shows %1 of its %2 px height once scrolled to")
                         .arg(part.height())
                         .arg(whole.height());
    }
  }
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
}

namespace {

// A centre with more couriers, restaurants and orders than any page shows at once, for the
// lists that fill a page.
class NoticeOverRows : public velmora::test::ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    json::array settingsRows;
    for (int i = 1; i <= 40; ++i) {
      const std::string n = std::to_string(i);
      couriers.push_back(courier("k" + n, "Kurye Numara " + n + " Yılmazoğlu", "53011122" + std::to_string(10 + i)));
      restaurants.push_back(restaurant("r" + n, "Restoran Numara " + n));
      orders.push_back(order("o" + n, i, "r" + n, "Caferağa Mh. Moda Cd. No: " + n + ", Kadıköy / İstanbul"));
      settingsRows.push_back(json::object{{"courierId", "k" + n}, {"fullName", "Kurye Numara " + n}});
    }
    // Couriers off duty put their button in the couriers table's footer.
    for (const char* id : {"k41", "k42"}) {
      json::object off = courier(id, std::string("Çevrimdışı Kurye ") + id, "5309998877");
      off["availability"] = "OFFLINE";
      couriers.push_back(off);
    }
    centre.on("GET", QStringLiteral("/couriers/settings"),
              json::object{{"couriers", settingsRows}, {"zones", json::array()}});
  }

  // "N yeni mesaj var" on screen: messages came in after the counts were first read.
  void showMessageNotice() {
    auto* host = components::NoticeHost::of(shell.get());
    if (host && host->currentKey() == QStringLiteral("new-messages")) return;
    shell->setMessages(false);
    orderUnread += 3;
    shell->workspace().refresh(true);
    settle();
    ASSERT_TRUE(host && host->currentKey() == QStringLiteral("new-messages")) << "the message notice shows";
  }

  // What a press on a row opens: a dialog, a detail panel, the order detail, a selection.
  struct Opened {
    int dialogs = 0;
    int panels = 0;
    bool order = false;
    int selected = 0;
    bool operator==(const Opened&) const = default;
  };
  Opened opened() const {
    Opened o;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w) && w->isVisible()) ++o.dialogs;
    for (auto* p : shell->findChildren<SidePanel*>())
      if (p->isVisible()) ++o.panels;
    o.order = shell->orderDetail() && shell->orderDetail()->isVisible();
    for (auto* row : shell->findChildren<OrderRow*>())
      if (row->isVisible() && row->spec().selected) ++o.selected;
    return o;
  }
  void closeWhatOpened() {
    const Opened now = opened();
    if (now == Opened{}) return;
    for (int round = 0; round < 4 && opened().dialogs > 0; ++round) {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->done(QDialog::Rejected);
      settle();
    }
    for (auto* v : shell->findChildren<AccountsView*>())
      if (v->isVisible()) v->select(std::nullopt);
    if (now.order) shell->clearSelectedOrder();
    for (auto* row : shell->findChildren<OrderRow*>())
      if (row->isVisible() && row->spec().selected) row->tap();
    settle();
  }

  // The window with the notice as the presses meet it, to look at when one misses.
  void keepPicture(const QString& where) {
    showMessageNotice();
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9x]+"));
    const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/notice-over-rows");
    QDir().mkpath(dir);
    shell->grab().save(dir + u'/' + QString(where).replace(unsafe, QStringLiteral("-")) + QStringLiteral(".png"));
  }

  // The part of `w` its window shows, in the window's coordinates: cut by every part that
  // holds it (a scrolling page shows a slice of a tall table).
  QRect shownPart(const QWidget* w) const {
    QRect part(w->mapTo(shell.get(), QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != shell.get(); p = p->parentWidget())
      part &= QRect(p->mapTo(shell.get(), QPoint(0, 0)), p->size());
    return part;
  }

  // Presses at `at` (window coordinates) as a user does, through the window, and tells
  // whether that opened something; closes what opened.
  bool pressOpens(const QPoint& at) {
    showMessageNotice();
    const Opened before = opened();
    QTest::mouseClick(shell->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    settle();
    const bool changed = !(opened() == before);
    closeWhatOpened();
    return changed;
  }

  // The last row of the biggest table on screen that is shown whole: a press in the middle
  // of each of its cells opens it. Describes every press that did not.
  QStringList pressLastTableRow(const QString& where) {
    keepPicture(where);
    DataTableLite* table = nullptr;
    for (auto* t : shell->findChildren<DataTableLite*>()) {
      if (!t->isVisible() || t->rows().empty()) continue;
      if (!table || shownPart(t).height() > shownPart(table).height()) table = t;
    }
    if (!table) return {where + QStringLiteral(": no table")};
    QWidget* view = table->viewport();
    const QRect shown = shownPart(view);
    const QPoint origin = view->mapTo(shell.get(), QPoint(0, 0));
    const int scrollY = table->verticalScrollBar()->value();
    int last = -1;
    for (int i = 0; i < int(table->rows().size()); ++i) {
      const QRect row(origin.x(), origin.y() + DataTableLite::headerHeight + i * table->rowExtent() - scrollY,
                      view->width(), table->rowExtent());
      if (shown.contains(row.adjusted(0, 0, 0, -1).topLeft()) && shown.contains(QPoint(row.x(), row.bottom())))
        last = i;
    }
    if (last < 0) return {where + QStringLiteral(": no row shown whole")};
    if (last + 1 >= int(table->rows().size())) return {where + QStringLiteral(": the table does not fill its place")};
    const int top = origin.y() + DataTableLite::headerHeight + last * table->rowExtent() - scrollY;
    const int extent = table->rowExtent();
    QStringList out;
    const int scrollX = table->horizontalScrollBar()->value();
    int cell = 0;
    for (const auto& [left, width] : table->cellGeometry(table->tableWidth())) {
      ++cell;
      const int x = origin.x() + left - scrollX + width / 2;
      if (x < shown.left() || x > shown.right()) continue;
      // In the cell's upper and lower half (a notice is higher than half a row).
      for (const int y : {top + extent / 4, top + extent * 3 / 4}) {
        if (pressOpens(QPoint(x, y))) continue;
        QWidget* under = shell->childAt(x, y);
        out << where + QStringLiteral(": a press on cell %1 of row %2 at %3,%4 opened nothing (under it: %5)")
                           .arg(cell)
                           .arg(last + 1)
                           .arg(x)
                           .arg(y)
                           .arg(under ? nameOf(under) : QStringLiteral("nothing"));
      }
    }
    return out;
  }

  // The order list's last row shown whole: a press in its middle selects it.
  QStringList pressLastOrderRow(const QString& where) {
    keepPicture(where);
    OrderRow* last = nullptr;
    int hidden = 0;
    for (auto* row : shell->findChildren<OrderRow*>()) {
      if (!row->isVisible()) continue;
      const QRect box(row->mapTo(shell.get(), QPoint(0, 0)), row->size());
      if (shownPart(row) != box) {
        ++hidden;
        continue;
      }
      if (!last || box.top() > last->mapTo(shell.get(), QPoint(0, 0)).y()) last = row;
    }
    if (!last) return {where + QStringLiteral(": no order row shown whole")};
    if (hidden == 0) return {where + QStringLiteral(": the list does not fill its place")};
    const QPoint at = shownPart(last).center();
    if (pressOpens(at)) return {};
    return {where +
            QStringLiteral(": a press on the last order row at %1,%2 selected nothing").arg(at.x()).arg(at.y())};
  }
};

// The message notice stands clear of the rows of every list that fills a page: the last
// row in sight takes a press anywhere on it.
TEST_F(NoticeOverRows, TheLastRowInSightOfEveryPageListOpensUnderTheMessageNotice) {
  QStringList missed;
  for (const QSize size : kWindowSizes) {
    const QString at = sizeName(size) + u' ';
    show(size);
    ASSERT_TRUE(shell);
    showMessageNotice();
    shell->navigate(1);
    settle();
    missed << pressLastOrderRow(at + QStringLiteral("Siparişler"));
    shell->openOrderHistory();
    settle();
    missed << pressLastTableRow(at + QStringLiteral("Geçmiş siparişler"));
    shell->closeOrderHistory();
    for (const int screen : {2, 3}) {
      shell->navigate(screen);
      settle();
      missed << pressLastTableRow(at + shell::screens()[size_t(screen)].title);
    }
    for (const auto& [group, title] :
         {std::pair{"all-restaurants", "Tüm Restoranlar"}, std::pair{"all-couriers", "Tüm Kuryeler"}}) {
      shell->navigate(7, QString::fromLatin1(group));
      settle();
      missed << pressLastTableRow(at + QStringLiteral("Ayarlar → ") + QString::fromUtf8(title));
    }
  }
  EXPECT_TRUE(missed.isEmpty()) << missed.join(u'\n').toStdString();
}

}  // namespace

// "Pini Değiştir" in "Adres Değiştir" trades the legend of the pin and of the order's courier
// for the map's hint: the card keeps its place inside its window at every size.
class CardInsideWindow : public ScreensWalk {
 protected:
  static std::string rectText(QRect r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
  }
};

TEST_F(CardInsideWindow, AddressChangeStaysInsideItsWindowWhilePlacingThePin) {
  couriers[1].as_object()["currentLocation"] = json::object{{"latitude", 40.985}, {"longitude", 29.03}};
  orders[0].as_object()["dropoff"].as_object()["point"] = json::object{{"latitude", 40.987}, {"longitude", 29.026}};
  for (const QSize size : kWindowSizes) {
    show(size);
    ASSERT_TRUE(shell);
    const QRect window = onScreen(shell.get());
    QDialog* dialog = opened(
        [&] { dropoff_address::showDropoffAddressDialog(shell.get(), shell->workspace(), orders[0].as_object()); });
    ASSERT_NE(dialog, nullptr) << sizeName(size).toStdString();
    auto* pin = dialog->findChild<QPushButton*>(QStringLiteral("address-change-pin"));
    ASSERT_NE(pin, nullptr);
    const QRect before = onScreen(dialog);
    for (int press = 0; press < 2; ++press) {
      QTest::mouseClick(pin, Qt::LeftButton, Qt::NoModifier, pin->rect().center());
      settle();
      QTest::qWait(20);
      settle();
      const QString at = sizeName(size) + (press == 0 ? QStringLiteral(", placing") : QStringLiteral(", placed"));
      EXPECT_TRUE(window.contains(onScreen(dialog)))
          << at.toStdString() << ": the card stands at " << onScreen(dialog).x() << ',' << onScreen(dialog).y() << ' '
          << dialog->width() << 'x' << dialog->height() << " over a window of " << window.width() << 'x'
          << window.height();
      EXPECT_TRUE(window.contains(onScreen(pin))) << at.toStdString() << ": \"Pini Değiştir\" is off the window";
      // The button changes what the map shows, not where the card stands.
      EXPECT_EQ(rectText(onScreen(dialog)), rectText(before))
          << at.toStdString() << ": the card moved or changed its size";
      const QStringList broken = brokenLooks(dialog, at);
      EXPECT_TRUE(broken.isEmpty()) << broken.join(u'\n').toStdString();
    }
    closeDialogs();
  }
}

// The order lists' filter tabs with an order's detail open beside them, on the orders page
// and on the live map: each tab drawn at (nearly) its own size, its count whole and its label
// whole or cut with an ellipsis after its first letters, inside the bar.
class ReadableTabs : public ScreensWalk {
 protected:
  QStringList unreadable(const QString& where) {
    QStringList out;
    for (SheetPillTabs* tabs : shell->findChildren<SheetPillTabs*>()) {
      if (!tabs->isVisible()) continue;
      const QString at = where + u' ' + tabs->objectName();
      if (tabs->scale() < SheetPillTabs::kLeastScale)
        out << at + QStringLiteral(": drawn at %1 of its size").arg(tabs->scale(), 0, 'f', 2);
      for (size_t i = 0; i < tabs->items().size() && i < tabs->pillRects().size(); ++i) {
        const QString label = tabs->items()[i].label;
        const QString shown = tabs->shownLabel(i);
        if (shown != label && (!shown.endsWith(QChar(0x2026)) || shown.size() < 2))
          out << at + QStringLiteral(": \"%1\" shows as \"%2\"").arg(label, shown);
        const QRectF r = tabs->pillRects()[i];
        if (r.right() * tabs->scale() > tabs->width() + 0.5)
          out << at + QStringLiteral(": \"%1\" ends past the bar").arg(label);
      }
      if (tabs->parentWidget() && !tabs->parentWidget()->rect().contains(tabs->geometry()))
        out << at + QStringLiteral(": stands outside its bar");
    }
    return out;
  }
};

TEST_F(ReadableTabs, OrderTabsStayReadableBesideAnOrderDetail) {
  // Counts of two and three digits, as late in a busy day.
  for (int n = 0; n < 120; ++n) {
    json::object done = order("d" + std::to_string(n), 100 + n, "r2", "Moda Cd. No: 3, Kadıköy / İstanbul");
    done["status"] = "DELIVERED";
    orders.push_back(done);
  }
  QStringList found;
  for (const QSize size : kWindowSizes) {
    show(size);
    ASSERT_TRUE(shell);
    const QString at = sizeName(size) + u' ';
    shell->navigate(1);
    shell->selectOrder(orders[0].as_object());
    settle();
    QTest::qWait(20);
    settle();
    found << unreadable(at + QStringLiteral("Siparişler, sipariş ayrıntısı"));
    found << brokenLooks(shell.get(), at + QStringLiteral("Siparişler, sipariş ayrıntısı"));
    shell->clearSelectedOrder();
    shell->navigate(0);
    settle();
    if (auto* live = shown<LiveView>()) {
      live->openOrder(orders[0].as_object());
      settle();
      QTest::qWait(20);
      settle();
      found << unreadable(at + QStringLiteral("Harita, sipariş ayrıntısı"));
      shell->escape();
      settle();
    } else {
      found << at + QStringLiteral("Harita: no live page");
    }
  }
  QStringList unexpected;
  for (const QString& f : found) {
    bool known = false;
    for (const auto& [part, why] : kKnown) known = known || f.contains(part);
    if (!known) unexpected << f;
  }
  EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(u'\n').toStdString();
}

namespace {

// The window with the message notice on it, for what a dialog over the window does to it.
class NoticeUnderDialogs : public velmora::test::ScreenFixture {
 protected:
  // "N yeni mesaj var" on screen, or brought up to date: `more` messages came in.
  void messagesCameIn(int more) {
    shell->setMessages(false);
    orderUnread += more;
    shell->workspace().refresh(true);
    settle();
  }
  // What the X server shows at `r` (screen coordinates), with whatever stands over it.
  static QImage onScreenPixels(const QRect& r) {
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
  }
  static int brightest(const QImage& image) {
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) most = std::max(most, qGray(image.pixel(x, y)));
    return most;
  }
};

// A modal dialog dims the whole window behind it, the message notice included: where the
// notice stands, its white text shows as dimmed as the rest of the window while the dialog
// is open, also when more messages come in and when another notice takes its place under
// the dialog.
TEST_F(NoticeUnderDialogs, AModalDialogDimsTheMessageNoticeWithTheWindow) {
  QStringList bright;
  // White under the scrim, with a little room for the text's smoothing.
  const QColor scrim = theme::color(theme::scrim);
  const double a = scrim.alphaF();
  const int dimmedWhite = qGray(QColor::fromRgbF(float((1 - a) + a * scrim.redF()), float((1 - a) + a * scrim.greenF()),
                                                 float((1 - a) + a * scrim.blueF()))
                                    .rgb()) +
                          6;
  const std::vector<std::pair<const char*, std::function<void()>>> dialogs = {
      {"Klavye Kısayolları", [&] { shell->showShortcuts(); }},
      {"Komut paleti", [&] { (void)shell->palette(); }},
      {"Onay",
       [&] { (void)components::confirm(shell.get(), QStringLiteral("Çıkış"), QStringLiteral("Emin misiniz?")); }},
  };
  for (const QSize size : kWindowSizes) {
    show(size);
    ASSERT_TRUE(shell);
    for (const auto& [name, open] : dialogs) {
      const QString where = sizeName(size) + u' ' + QString::fromUtf8(name);
      messagesCameIn(3);
      auto* host = components::NoticeHost::of(shell.get());
      ASSERT_TRUE(host && host->current() && host->currentKey() == QStringLiteral("new-messages"));
      const QRect spot = onScreen(host->current());
      ASSERT_GT(brightest(onScreenPixels(spot)), dimmedWhite) << "the notice's text is white";
      QDialog* dialog = opened(open);
      if (!dialog) {
        bright << where + QStringLiteral(": did not open");
        continue;
      }
      for (const char* when : {"as it opens", "after more messages", "after another notice"}) {
        if (QLatin1String(when) == QLatin1String("after more messages")) messagesCameIn(2);
        if (QLatin1String(when) == QLatin1String("after another notice")) {
          components::notice(shell.get(), QStringLiteral("Kaydedildi."));
          settle();
        }
        QTest::qWait(50);
        const int most = brightest(onScreenPixels(spot));
        if (most > dimmedWhite)
          bright << where + QStringLiteral(" %1: the notice shows undimmed (brightest %2, dimmed white %3)")
                                .arg(QString::fromLatin1(when))
                                .arg(most)
                                .arg(dimmedWhite);
      }
      closeDialogs();
      host->clear();
      settle();
    }
  }
  EXPECT_TRUE(bright.isEmpty()) << bright.join(u'\n').toStdString();
}

}  // namespace
