// Every screen, side panel and dialog of the signed-in window walked at the default and the
// smallest window size on an X server without a compositor, looking for what a user sees as
// broken: a part drawn outside the part that holds it, a text that needs more room than it
// has and is not cut with an ellipsis, a side panel that scrolls sideways, and a size the
// code fixed that the style sheet's minimum overrules. CTest runs this file under xvfb-run.

#include "support/screen_fixture.h"

#include "features/addresses/dropoff_address_dialog.h"
#include "features/addresses/pin_picker.h"
#include "features/couriers/all_couriers_settings_page.h"
#include "features/couriers/courier_stops.h"
#include "features/entry/account_dialogs.h"
#include "features/entry/center_signup.h"
#include "features/livemap/live_view.h"
#include "features/orders/sheet_pill_tabs.h"
#include "features/map/map_appearance_dialog.h"
#include "features/settings/settings_groups.h"
#include "features/setup/invitations.h"
#include "features/setup/membership_requests.h"
#include "features/shifts/shift_clock_field.h"
#include "features/shifts/shift_picker.h"
#include "kit/error_line.h"
#include "kit/one_line_label.h"
#include "kit/side_panel.h"
#include "shell/shell.h"
#include "shell/shortcuts.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QDir>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

  // The one-off shift dialog refused by the service with a sentence of three lines.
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
    QLabel* message = dialog->errorLine()->messageLabel();
    if (message->height() < 3 * message->fontMetrics().lineSpacing())
      findings << where + QStringLiteral(": the refusal shows on fewer than three lines");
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
