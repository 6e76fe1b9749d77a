// Every screen, side panel and dialog of the signed-in window walked at the default and the
// smallest window size on an X server without a compositor, looking for what a user sees as
// broken: a part drawn outside the part that holds it, a text that needs more room than it
// has and is not cut with an ellipsis, a side panel that scrolls sideways, and a size the
// code fixed that the style sheet's minimum overrules; and for what tells a view is not
// loaded: a loader still showing, a page the navigation did not reach, a part only the
// loaded view shows missing, a failure's sentence or a text in the danger ink. CTest runs
// this file under xvfb-run.

#include "support/screen_fixture.h"
#include "support/drawn_inks.h"
#include "support/press_check.h"

#include "features/addresses/dropoff_address_dialog.h"
#include "features/accounts/money_dialogs.h"
#include "features/accounts/statement_view.h"
#include "features/addresses/pin_picker.h"
#include "features/couriers/all_couriers_settings_page.h"
#include "features/couriers/courier_stops.h"
#include "features/entry/account_dialogs.h"
#include "features/entry/center_signup.h"
#include "features/interventions/intervention_alerts.h"
#include "features/interventions/notification_toast.h"
#include "features/interventions/notification_toasts.h"
#include "features/livemap/live_view.h"
#include "features/orders/sheet_pill_tabs.h"
#include "features/map/map_appearance_dialog.h"
#include "features/map/map_style.h"
#include "features/orders/order_list_view.h"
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
#include "kit/empty_state.h"
#include "kit/error_line.h"
#include "kit/forms/editable_setting.h"
#include "kit/forms/pickers.h"
#include "kit/forms/service_price.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/one_line_label.h"
#include "kit/side_panel.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "shell/nav_rail.h"
#include "shell/shell.h"
#include "shell/shortcuts.h"
#include "tilvex/style/style_reader.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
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

// The object name of `w` or, for a part without one (a label of a card), of the nearest
// part holding it that has one.
QString namedPart(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (!p->objectName().isEmpty()) return p->objectName();
  return QString();
}

// A failure or an empty view the walk met: where (the window size and the view), the view
// alone, the object name of the part that shows it (namedPart) and what it shows.
struct Seen {
  QString where;
  QString view;
  QString part;
  QString what;
  QString text() const { return where + QStringLiteral(": ") + what; }
};

// The view of a place the walk names "<size> <view>".
QString viewOf(const QString& where) { return where.section(u' ', 1); }

// Every sentence api::friendlyError gives a failed request: the sentences of the statuses
// whose reply says nothing usable, and the failures met before or without a reply.
const QStringList& failureSentences() {
  static const QStringList sentences = [] {
    QStringList out{api::unreadableReply().message(),
                    api::invalidId().message(),
                    QStringLiteral("Bir sorun oluştu."),
                    QStringLiteral("Bağlantı kurulamadı."),
                    QStringLiteral("Sunucu geç yanıt verdi. İşlem durumunu kontrol edin."),
                    QStringLiteral("Sunucu adresi güvenli değil; bağlantı kurulmadı."),
                    QStringLiteral("Oturum değişti."),
                    QStringLiteral("Oturum açmanız gerekiyor."),
                    QStringLiteral("İstek başlatılamadı."),
                    QStringLiteral("Hesabınıza bağlı bir operasyon merkezi bulunamadı.")};
    for (int status : {400, 401, 403, 404, 409, 413, 422, 429, 500, 503, 418}) out << api::statusSentence(status);
    out.removeDuplicates();
    return out;
  }();
  return sentences;
}

// The parts that show their text in the danger ink because the Parts ask for it there, not
// for a failure, by object name (namedPart), each with why.
const QList<std::pair<QString, QString>> kDangerMarks{
    {QStringLiteral("delivered-tile-cancelled"),
     QStringLiteral("Operasyon Özeti's \"İptal\" figure is red once a package was cancelled")},
    {QStringLiteral("dispatch-decision-fact-from"),
     QStringLiteral("the automatic decision tells how late the courier it moved the order from would have been")},
    {QStringLiteral("delete-account"), QStringLiteral("the row that deletes the account names its action in red")},
};

// What a user sees as a failure in `root`'s window: an error line, a red notice, a
// sentence that something could not be opened or read (api::friendlyError's sentences
// among them), a text in the danger ink, and a list or a view that shows itself empty.
QList<Seen> failuresShown(QWidget* root, const QString& where) {
  QList<Seen> out;
  auto note = [&](const QWidget* w, const QString& what) {
    out.append({where, viewOf(where), namedPart(w), nameOf(w) + u' ' + what});
  };
  static const QRegularExpression failed(QStringLiteral("(açılamadı|alınamadı|yüklenemedi|okunamadı)"));
  const QColor danger = theme::color(theme::danger);
  auto host = components::NoticeHost::of(root->window());
  auto inNotice = [&](const QWidget* w) {
    return host && host->current() && (host->current() == w || host->current()->isAncestorOf(w));
  };
  QList<QWidget*> parts = root->findChildren<QWidget*>();
  parts.prepend(root);
  for (QWidget* w : parts) {
    if (!w->isVisible() || w->window() != root->window() || w->width() <= 0 || w->height() <= 0) continue;
    if (auto* error = qobject_cast<components::ErrorLine*>(w))
      note(w, QStringLiteral("shows an error: \"%1\"").arg(error->message()));
    else if (auto* l = qobject_cast<QLabel*>(w);
             l && !inside(l, "components::ErrorLine") && failed.match(l->text()).hasMatch())
      note(w, QStringLiteral("tells of a failure"));
    if (qobject_cast<components::EmptyState*>(w) ||
        (qobject_cast<QLabel*>(w) && w->objectName().endsWith(QLatin1String("-empty")) &&
         !static_cast<QLabel*>(w)->text().isEmpty()))
      note(w, QStringLiteral("shows itself empty"));
    // An error line and a red notice are met above and below, with their sentence.
    if (qobject_cast<components::ErrorLine*>(w) || inside(w, "components::ErrorLine") || inNotice(w) ||
        w->inherits("tilvex::MapView"))
      continue;
    // What the part reads: its label's or button's whole text, and the runs it draws.
    QStringList read;
    if (auto* l = qobject_cast<QLabel*>(w)) read << l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) read << b->text();
    const QList<velmora::test::DrawnText> drawn = velmora::test::drawnInks(w);
    for (const velmora::test::DrawnText& t : drawn) read << t.text;
    for (const QString& sentence : failureSentences()) {
      if (std::any_of(read.begin(), read.end(), [&](const QString& t) { return t.contains(sentence); })) {
        note(w, QStringLiteral("says \"%1\"").arg(sentence));
        break;
      }
    }
    // A control keeps its colours (a button that deletes is red); a text in the danger
    // ink tells of a failure, but for the marks the Parts ask for.
    if (qobject_cast<QAbstractButton*>(w)) continue;
    for (const velmora::test::DrawnText& t : drawn) {
      if (t.ink.alpha() == 0 || t.ink.rgb() != danger.rgb()) continue;
      const QString part = namedPart(w);
      if (std::none_of(kDangerMarks.begin(), kDangerMarks.end(), [&](const auto& m) { return m.first == part; }))
        note(w, QStringLiteral("shows \"%1\" in the danger ink").arg(t.text));
      break;
    }
  }
  if (host && host->current() && host->current()->isVisible()) {
    auto* icon = host->current()->findChild<QLabel*>(QStringLiteral("noticeIcon"));
    if (icon && icon->property("iconName").toString() == QLatin1String("error")) {
      auto* text = host->current()->findChild<QLabel*>(QStringLiteral("noticeMessage"));
      out.append({where, viewOf(where), QStringLiteral("noticeMessage"),
                  QStringLiteral("a red notice \"%1\"").arg(text ? text->text() : QString())});
    }
  }
  return out;
}

// A failure or an empty view the walk brings about on purpose: the view, the object name
// of the part that shows it and why. Matched exactly; anything else fails the walk.
struct OnPurpose {
  QString view;
  QString part;
  QString why;
};
bool onPurpose(const QList<OnPurpose>& known, const Seen& seen) {
  return std::any_of(known.begin(), known.end(),
                     [&](const OnPurpose& k) { return k.view == seen.view && k.part == seen.part; });
}

// The views the walk puts in a failed state on purpose, each with why.
const QList<OnPurpose> kFailedOnPurpose{
    {QStringLiteral("Tek Seferlik Vardiya Ekle"), QStringLiteral("shift-one-off-error"),
     QStringLiteral("the service refuses the one-off shift: its error line tells why")},
};

// The views left empty because the walk's fixture has no rows for them, each with why.
const QList<OnPurpose> kEmptyInTheFixture{
    {QStringLiteral("Hesap Özeti"), QStringLiteral("plain-table-empty"),
     QStringLiteral("the fixture has no service fee or earnings entries in the period")},
    {QStringLiteral("Ayarlar → Çalışma Alanları"), QStringLiteral("zones-empty"),
     QStringLiteral("the fixture's centre has no zones")},
    {QStringLiteral("Harita, restoran paneli"), QStringLiteral("dispatch-empty-assigning"),
     QStringLiteral("the restaurant's one order has its courier: none is being assigned")},
};

// What only a view's loaded state shows: a part (by object name) built from the records the
// view read, and where the part is there before the records are, the text it shows from
// them. The walk finds it shown in every view it walks.
struct LoadedMark {
  QString view;
  QString part;
  QString text;  // empty: the part alone tells
};
// The views that read nothing (a static page, a form) name a part of what they always show.
const QList<LoadedMark> kLoadedMarks{
    // The rail's screens.
    {QStringLiteral("Harita"), QStringLiteral("work-order-o2"), {}},
    {QStringLiteral("Siparişler"), QStringLiteral("order-row-o2"), {}},
    {QStringLiteral("Kuryeler"), QStringLiteral("table"), QStringLiteral("Işıl Çelik")},
    {QStringLiteral("Restoranlar"), QStringLiteral("table"), QStringLiteral("Moda Balıkçısı")},
    {QStringLiteral("İletişim"), QStringLiteral("intervention-w1"), {}},
    {QStringLiteral("Operasyon Özeti"), QStringLiteral("delivered-tile-delivered"), QStringLiteral("37")},
    {QStringLiteral("Hesap Özeti"), QStringLiteral("income-credits-value"), QStringLiteral("37 kullanıldı")},
    {QStringLiteral("Ayarlar"), QStringLiteral("package-credit-balance"), QStringLiteral("463")},
    // The groups of the settings.
    {QStringLiteral("Ayarlar → Kurulum"), QStringLiteral("setup-done"), {}},
    {QStringLiteral("Ayarlar → Kurye ve Restoran Davet Et"), QStringLiteral("center-code"), QStringLiteral("4821")},
    {QStringLiteral("Ayarlar → Operasyon"), QStringLiteral("settings-order-history"), {}},
    {QStringLiteral("Ayarlar → Sipariş Dağıtımı"), QStringLiteral("h3-dispatch-corridorSeconds-value"),
     QStringLiteral("4 dk")},
    {QStringLiteral("Ayarlar → Çalışma Alanları"), QStringLiteral("zones-empty"), {}},
    {QStringLiteral("Ayarlar → Tüm Restoranlar"), QStringLiteral("all-restaurants-table"),
     QStringLiteral("Moda Balıkçısı")},
    {QStringLiteral("Ayarlar → Tüm Kuryeler"), QStringLiteral("all-couriers-table"), QStringLiteral("Işıl Çelik")},
    {QStringLiteral("Ayarlar → Vardiyalar"), QStringLiteral("shift-card-s1"), {}},
    {QStringLiteral("Ayarlar → Harita"), QStringLiteral("map-appearance-open"), {}},
    {QStringLiteral("Ayarlar → Hesaplar"), QStringLiteral("staff-row-st1"), {}},
    {QStringLiteral("Ayarlar → Simülatör"), QStringLiteral("test-couriers-toggle"),
     QStringLiteral("Test kuryeleri · 1 · Göster")},
    {QStringLiteral("Ayarlar → Uygulama"), QStringLiteral("notification-sound"), {}},
    // The side panels.
    {QStringLiteral("Siparişler, sipariş ayrıntısı"), QStringLiteral("dispatch-decision-summary"), {}},
    {QStringLiteral("Kuryeler, kurye ayrıntısı"), QStringLiteral("service-price-value-kurye-hak-edişi"),
     QStringLiteral("₺90,00")},
    {QStringLiteral("Harita, restoran paneli"), QStringLiteral("dispatch-empty-assigning"), {}},
    {QStringLiteral("Harita, kurye paneli"), QStringLiteral("dispatch-order-o3"), {}},
    {QStringLiteral("Harita, kurye paneli ve mesajları"), QStringLiteral("message-t1"), {}},
    {QStringLiteral("Mesajlar"), QStringLiteral("panel-threads"), QStringLiteral("Işıl Çelik")},
    // The dialogs.
    {QStringLiteral("Klavye Kısayolları"), QStringLiteral("shortcut-keys-0"), {}},
    {QStringLiteral("Kurye ve Restoran Davet Et"), QStringLiteral("center-code"), QStringLiteral("4821")},
    {QStringLiteral("Başvuruyu Reddet"), QStringLiteral("reject-reason"), {}},
    {QStringLiteral("Adres Değiştir"), QStringLiteral("select-street"), QStringLiteral("Moda Cd.")},
    {QStringLiteral("Duraklar"), QStringLiteral("stop-row-DROPOFF:o3"), {}},
    {QStringLiteral("Kurye ayarları"), QStringLiteral("service-price-value-kurye-hak-edişi"), QStringLiteral("₺90,00")},
    {QStringLiteral("Konum seç"), QStringLiteral("pin-confirm"), {}},
    {QStringLiteral("Harita görünümü"), QStringLiteral("map-color-rgb"), QStringLiteral("RGB 30, 120, 200")},
    {QStringLiteral("Şifremi unuttum"), QStringLiteral("reset-email"), {}},
    {QStringLiteral("Merkez başvurusu"), QStringLiteral("center-signup-submit"), {}},
};

class ScreensWalk : public velmora::test::ScreenFixture {
 protected:
  QStringList findings;
  // What the walk saw failed or empty.
  QList<Seen> failures;
  // The views the walk did not see loaded: a loader still showing after the settle, a
  // navigation that did not reach its page, a view without its loaded mark.
  QStringList notLoaded;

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
    serveWhatTheScreensRead();
  }
  void TearDown() override {
    ScreenFixture::TearDown();
    map::resetStyleLoader();
  }

  // What the walked screens read besides the records above, so that each shows what it
  // shows on a working day: the centre's membership code (the invitations), a courier on
  // the road with an order to deliver (the stops), the map's style (a small one of the
  // walk's own: a ground colour and no tiles).
  void serveWhatTheScreensRead() {
    centers[0].as_object()["registrationCode"] = "4821";
    // The centre's automatic dispatch and its couriers' look on the map, as the centre set
    // them (none of them the program's defaults).
    centers[0].as_object()["h3DispatchSettings"] = json::object{{"enabled", true}, {"corridorSeconds", 240}};
    centers[0].as_object()["mapAppearanceSettings"] =
        json::object{{"assignableCourierOpacity", 0.5},
                     {"fullCourierOpacity", 1.0},
                     {"assignableCourierIconColorRgb", json::object{{"red", 30}, {"green", 120}, {"blue", 200}}},
                     {"fullCourierIconColorRgb", json::object{{"red", 200}, {"green", 30}, {"blue", 30}}}};
    // The centre's package credits (the cards over the settings).
    centre.on("GET", QStringLiteral("/package-credits"),
              json::object{{"balance", 463},
                           {"unlimitedDaysLeft", 0},
                           {"thisMonthDelivered", 37},
                           {"unlimited", false},
                           {"exhausted", false}});
    // A staff account beside the owner.
    centre.on("GET", QStringLiteral("/center/accounts/staff"),
              json::array{json::object{{"id", "st1"},
                                       {"fullName", "Mert Aydın"},
                                       {"centerStaffRole", "OPERATIONS"},
                                       {"email", "mert@ornek.com.tr"},
                                       {"status", "ACTIVE"}}});
    // Couriers at work (the live page's strip lists the active ones).
    for (json::value& c : couriers) c.as_object()["status"] = "ACTIVE";
    // An intervention waiting for the dispatcher (the messages page lists them).
    centre.on("GET", QStringLiteral("/dispatch-interventions"),
              json::object{{"items", json::array{json::object{{"id", "w1"},
                                                              {"status", "OPEN"},
                                                              {"kind", "DELIVERY_SLA_RISK"},
                                                              {"priority", "HIGH"},
                                                              {"title", "Paket restoranda bekliyor"},
                                                              {"details", "Sipariş 12 dakikadır hazır."},
                                                              {"detectedAt", "2026-03-10T08:40:00Z"}}}}});
    // The single records the screens read (a reply that is no record is a failed read):
    // each as a working day's service writes it, without the members the walk does not need.
    centre.on("GET", QStringLiteral("/route-projection"), json::object{{"courierId", "k1"}, {"stops", json::array()}});
    centre.on("GET", QStringLiteral("/special-order-pool"), json::object{{"courierIds", json::array()}});
    centre.on("GET", QStringLiteral("/dispatch-settings"),
              json::object{{"tariff", json::object{{"baseFeeKurus", 9000}}}, {"overrides", json::object()}});
    centre.on("GET", QStringLiteral("/h3-learned-values"), json::object{{"values", json::array()}});
    centre.on("GET", QStringLiteral("/shifts"), json::parse(R"({"settings":{"enabled":true},"slots":[
      {"id":"s1","date":"2026-03-10","startAt":"2026-03-10T06:00:00.000Z","endAt":"2026-03-10T14:00:00.000Z",
       "startTime":"09:00","endTime":"17:00","capacity":2,"couriers":[]}]})"));
    centre.on("GET", QStringLiteral("/statements/couriers/k1"), json::object{{"rows", json::array()}});
    centre.on("GET", QStringLiteral("/accounts/couriers/k1"), json::object{{"id", "k1"}});
    centre.on("GET", QStringLiteral("/statements/center"), json::parse(R"({
      "range":{"period":"THIS_MONTH","fromDate":"2026-03-01","toDate":"2026-03-10"},
      "income":{"deliveryCount":37,"feeKurus":370000,"earningKurus":333000,"courierPayKurus":333000,
                "marginKurus":37000},
      "packageCredits":{"usedCount":37,"remaining":463},
      "position":{"restaurants":{"receivableKurus":0,"receivableCount":0,"payableKurus":0,"payableCount":0},
                  "couriers":{"cashKurus":0,"cashCount":0,"payableKurus":0,"payableCount":0}}})"));
    centre.on("GET", QStringLiteral("/customer-summary"), json::object{});
    // The day's operations report (Operasyon Özeti) and the couriers' settings (Tüm Kuryeler).
    centre.on("GET", QStringLiteral("/reports/operations"), json::parse(R"({
      "generatedAt":"2026-03-10T09:00:00.000Z","range":{"label":"Bugün"},
      "delivered":{"deliveredPackageCount":37,"cancelledPackageCount":2,"deliveringCourierCount":2,
                   "averageOrderToDeliveryMinutes":31.5,"averageRideMinutes":12.4,
                   "averageReadyToPickupWaitMinutes":4.2,"onTimePickupRatePercent":91,"packagesPerCourier":18.5,
                   "busiestDeliveryHour":{"label":"12:00–13:00","packageCount":9}}})"));
    centre.on(
        "GET", QStringLiteral("/couriers/settings"),
        json::object{
            {"couriers",
             json::array{json::object{{"courierId", "k1"}, {"fullName", "Işıl Çelik"}, {"phone", "5301112233"}},
                         json::object{{"courierId", "k2"}, {"fullName", "Burak Doğan"}, {"phone", "5302223344"}}}},
            {"zones", json::array()}});
    json::object onTheRoad = order("o3", 14, "r2", "Bahariye Cd. No: 3, Kadıköy / İstanbul");
    onTheRoad["status"] = "ASSIGNED";
    onTheRoad["activeCourierId"] = "k1";
    orders.push_back(onTheRoad);
    map::setStyleLoader([]() -> Task<tilvex::StylePtr> {
      tilvex::StyleReaderOptions options;
      options.uri = QStringLiteral("asset://walk/style.json");
      options.openCache = [] { return tilvex::Future<tilvex::ByteCachePtr>::ready(nullptr); };
      options.assets = [](const QString&) -> std::optional<QByteArray> {
        // Its tiles would come from a closed port of this machine: the map shows its ground.
        return QByteArray(
            R"({"version":8,"name":"Yürüyüş",)"
            R"("sources":{"sokaklar":{"type":"vector","tiles":["http://127.0.0.1:9/t/{z}/{x}/{y}.pbf"]}},)"
            R"("layers":[{"id":"zemin","type":"background","paint":{"background-color":"#eef0ec"}}]})");
      };
      auto reader = std::make_shared<tilvex::StyleReader>(options);
      Promise<tilvex::StylePtr> promise;
      reader->read().then(nullptr, [promise, reader](const tilvex::Future<tilvex::StylePtr>& read) mutable {
        if (read.hasError()) {
          try {
            std::rethrow_exception(read.error());
          } catch (const std::exception& e) {
            ADD_FAILURE() << "the walk's map style: " << e.what();
          }
          promise.reject(read.error());
        } else {
          promise.resolve(read.get());
        }
      });
      return promise.task();
    });
  }

  // The failures and the empty views the walk met, less those it caused on purpose.
  QStringList unexpectedFailures() const {
    QStringList out;
    for (const Seen& f : failures)
      if (!onPurpose(failedOnPurpose, f) && !onPurpose(kEmptyInTheFixture, f)) out << f.text();
    return out;
  }
  // The failures this walk brings about on purpose (a test of its own adds its views).
  QList<OnPurpose> failedOnPurpose = kFailedOnPurpose;
  // The folder of the test output the walk's pictures go to.
  QString pictures = QStringLiteral("screens-walk");

  // Whether `mark` shows in `root`'s window: its part shown and, where it names a text, the
  // text shown by the part or a part inside it (in a label, on a button or drawn).
  static bool markShown(QWidget* root, const LoadedMark& mark) {
    for (QWidget* part : root->window()->findChildren<QWidget*>(mark.part)) {
      if (!part->isVisible() || part->width() <= 0 || part->height() <= 0) continue;
      if (mark.text.isEmpty()) return true;
      QList<QWidget*> inside = part->findChildren<QWidget*>();
      inside.prepend(part);
      for (QWidget* w : inside) {
        if (!w->isVisible()) continue;
        if (auto* l = qobject_cast<QLabel*>(w); l && l->text() == mark.text) return true;
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->text() == mark.text) return true;
        for (const velmora::test::DrawnText& t : velmora::test::drawnInks(w))
          if (t.text == mark.text) return true;
      }
    }
    return false;
  }

  // What keeps `where` from being seen loaded: a loader still showing after the settle; a
  // view without its loaded mark; a view failed on purpose without that failure shown, or
  // with its loaded mark beside it.
  QStringList loadedOrFailed(QWidget* root, const QString& where, const QList<Seen>& seen) const {
    QStringList out;
    for (QWidget* loader : root->window()->findChildren<velmora_loader::VelmoraLoader*>())
      if (loader->isVisible())
        out << where + QStringLiteral(": a loader still shows in %1")
                           .arg(loader->parentWidget() ? nameOf(loader->parentWidget()) : QStringLiteral("nothing"));
    const QString view = viewOf(where);
    const auto mark =
        std::find_if(kLoadedMarks.begin(), kLoadedMarks.end(), [&](const LoadedMark& m) { return m.view == view; });
    const auto failed = std::find_if(failedOnPurpose.begin(), failedOnPurpose.end(),
                                     [&](const OnPurpose& f) { return f.view == view; });
    if (failed != failedOnPurpose.end()) {
      if (std::none_of(seen.begin(), seen.end(), [&](const Seen& s) { return s.part == failed->part; }))
        out << where + QStringLiteral(": shows no %1 (%2)").arg(failed->part, failed->why);
      if (mark != kLoadedMarks.end() && markShown(root, *mark))
        out << where + QStringLiteral(": shows %1 as if loaded beside its failure").arg(mark->part);
    } else if (mark == kLoadedMarks.end()) {
      out << where + QStringLiteral(": names nothing only its loaded state shows");
    } else if (!markShown(root, *mark)) {
      out << where + QStringLiteral(": does not show %1%2, which only its loaded state shows")
                         .arg(mark->part,
                              mark->text.isEmpty() ? QString() : QStringLiteral(" with \"%1\"").arg(mark->text));
    }
    return out;
  }

  // What keeps the walk from the page it navigated to: the page area shows another frame
  // than `frame` ("live", "orders", …, "settings-<group>"), or the settings not the group's
  // page.
  QStringList pageReached(const QString& where, const QString& frame, const QString& group = QString()) const {
    QWidget* page = shell->currentPage();
    QWidget* holder = page ? page->parentWidget() : nullptr;
    if (!holder || holder->objectName() != frame || !page->isVisible())
      return {where + QStringLiteral(": the navigation did not reach its page (the page area shows %1)")
                          .arg(holder ? nameOf(holder) : QStringLiteral("nothing"))};
    if (!group.isEmpty()) {
      auto* groupPage = page->findChild<QWidget*>(QStringLiteral("settings-page-") + group);
      if (!groupPage || !groupPage->isVisible())
        return {where + QStringLiteral(": the settings do not show the group's page")};
    }
    return {};
  }
  // The frame of the page area that shows screen `index` of the rail.
  QString frameOf(int index) const {
    static const QStringList frames{QStringLiteral("live"),      QStringLiteral("orders"),
                                    QStringLiteral("couriers"),  QStringLiteral("restaurants"),
                                    QStringLiteral("messages"),  QStringLiteral("reports"),
                                    QStringLiteral("statements")};
    return index < frames.size() ? frames[index] : QStringLiteral("settings-") + shell->settingsGroup();
  }

  void look(QWidget* root, const QString& where) {
    settle();
    QTest::qWait(20);
    settle();
    findings << brokenLooks(root, where);
    const QList<Seen> seen = failuresShown(root, where);
    failures << seen;
    notLoaded << loadedOrFailed(root, where, seen);
    // Each view as the walk saw it, to look at when a finding needs a picture.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9x]+"));
    const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/") + pictures;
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
      const QString where = at + shell::screens()[size_t(index)].title;
      shell->navigate(index);
      look(shell.get(), where);
      notLoaded << pageReached(where, frameOf(index));
    }
    for (const SettingsGroup& group : settings::settingsGroups(true)) {
      const QString where = at + QStringLiteral("Ayarlar → ") + group.title;
      shell->navigate(7, group.key);
      look(shell.get(), where);
      notLoaded << pageReached(where, QStringLiteral("settings-") + group.key, group.key);
    }
    // The side panels: the order detail, the couriers' and the restaurants' details, the
    // dispatch panel of a restaurant and of a courier with its chat, the messages.
    shell->navigate(1);
    shell->selectOrder(orders[0].as_object());
    look(shell.get(), at + QStringLiteral("Siparişler, sipariş ayrıntısı"));
    shell->clearSelectedOrder();
    if (courierPanelWithHistory(QStringLiteral("k1")))
      look(shell.get(), at + QStringLiteral("Kuryeler, kurye ayrıntısı"));
    else
      notLoaded << at + QStringLiteral("Kuryeler, kurye ayrıntısı: the courier's detail did not open");
    shell->navigate(0);
    settle();
    if (auto* live = shown<LiveView>(); !live) {
      notLoaded << at + QStringLiteral("Harita: no live page for its panels");
    } else {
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
        {"Kurye ayarları",
         [&] {
           // A row of Tüm Kuryeler's list, as the page opens it.
           all_couriers_settings::showCourierSettings(
               shell.get(), ws, json::object{{"courierId", "k1"}, {"fullName", k1.at("fullName")}});
         }},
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
  EXPECT_TRUE(unexpectedFailures().isEmpty()) << unexpectedFailures().join(u'\n').toStdString();
  EXPECT_TRUE(notLoaded.isEmpty()) << notLoaded.join(u'\n').toStdString();
}

// A read answered with a list where its view reads a record is a failed read: Operasyon
// Özeti and Tüm Kuryeler show their failure with "Tekrar dene" in place of the page, never
// the list read as an empty record ("Başarılı 0") or a page without its table.
TEST_F(ScreensWalk, AListWhereARecordBelongsShowsAsAFailedRead) {
  centre.on("GET", QStringLiteral("/reports/operations"), json::array());
  centre.on("GET", QStringLiteral("/couriers/settings"), json::array());
  // Each view: the rail's screen, the group of the settings, the failure it shows.
  struct FailedRead {
    int screen;
    QString group;
    OnPurpose failure;
  };
  const QList<FailedRead> reads{
      {5,
       {},
       {QStringLiteral("Operasyon Özeti"), QStringLiteral("errorLine"),
        QStringLiteral("the report's read is answered with a list: its error line in place of the figures")}},
      {7,
       QStringLiteral("all-couriers"),
       {QStringLiteral("Ayarlar → Tüm Kuryeler"), QStringLiteral("all-couriers-error"),
        QStringLiteral("the couriers' settings are answered with a list: its error line in place of the table")}},
  };
  for (const FailedRead& read : reads) failedOnPurpose << read.failure;
  pictures = QStringLiteral("screens-walk-failed-reads");
  QStringList wrong;
  for (const QSize size : kWindowSizes) {
    show(size);
    ASSERT_TRUE(shell);
    for (const FailedRead& read : reads) {
      const QString where = sizeName(size) + u' ' + read.failure.view;
      if (read.group.isEmpty())
        shell->navigate(read.screen);
      else
        shell->navigate(read.screen, read.group);
      look(shell.get(), where);
      notLoaded << pageReached(
          where, read.group.isEmpty() ? frameOf(read.screen) : QStringLiteral("settings-") + read.group, read.group);
      // The failure says what failed and offers the read again.
      for (auto* error : shell->findChildren<components::ErrorLine*>(read.failure.part)) {
        if (!error->isVisible()) continue;
        if (error->message() != api::unreadableReply().message())
          wrong << where + QStringLiteral(": the error line says \"%1\"").arg(error->message());
        if (!error->retryButton() || !error->retryButton()->isVisible() ||
            error->retryButton()->text() != QStringLiteral("Tekrar dene"))
          wrong << where + QStringLiteral(": the error line offers no \"Tekrar dene\"");
      }
    }
  }
  EXPECT_TRUE(unexpectedFailures().isEmpty()) << unexpectedFailures().join(u'\n').toStdString();
  EXPECT_TRUE(notLoaded.isEmpty()) << notLoaded.join(u'\n').toStdString();
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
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
    // The orders page's selection (a selected row the command bar pushes out of sight too).
    o.selected = int(shell->pageOrders().selectedIds().size());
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
    if (!shell->pageOrders().selectedIds().isEmpty()) {
      shell->pageOrders().clearSelection();
      settle();
    }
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
    // The pointer comes to the place first, as a user's does.
    QTest::mouseMove(shell->windowHandle(), at);
    settle();
    QTest::mouseClick(shell->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    settle();
    const bool changed = !(opened() == before);
    closeWhatOpened();
    return changed;
  }

  // Scrolls `w` and every scroll area that holds it to their ends, as a user scrolls down;
  // whether any of them scrolled.
  // (A list that loads more rows at its end grows or ends meanwhile: it is scrolled again
  // until its end stays.)
  bool scrollToEnd(QWidget* w) {
    bool scrolled = false;
    for (int round = 0; round < 4; ++round) {
      bool moved = false;
      for (QWidget* p = w; p && p != shell.get(); p = p->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(p);
        if (!area || area->verticalScrollBar()->maximum() <= 0) continue;
        scrolled = true;
        if (area->verticalScrollBar()->value() == area->verticalScrollBar()->maximum()) continue;
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        moved = true;
      }
      settle();
      QTest::qWait(20);
      settle();
      if (!moved && round > 0) break;
    }
    return scrolled;
  }

  // The biggest table on screen scrolled to its end: a press in the middle of each cell of
  // its last row opens it. Describes every press that did not.
  QStringList pressLastTableRow(const QString& where) {
    showMessageNotice();
    DataTableLite* table = nullptr;
    for (auto* t : shell->findChildren<DataTableLite*>()) {
      if (!t->isVisible() || t->rows().empty()) continue;
      if (!table || shownPart(t).height() > shownPart(table).height()) table = t;
    }
    if (!table) return {where + QStringLiteral(": no table")};
    if (!scrollToEnd(table)) return {where + QStringLiteral(": the table does not fill its place")};
    keepPicture(where);
    QWidget* view = table->viewport();
    const QRect shown = shownPart(view);
    const QPoint origin = view->mapTo(shell.get(), QPoint(0, 0));
    const int last = int(table->rows().size()) - 1;
    const int extent = table->rowExtent();
    const int top = origin.y() + DataTableLite::headerHeight + last * extent - table->verticalScrollBar()->value();
    if (!shown.contains(QPoint(shown.x(), top)) || !shown.contains(QPoint(shown.x(), top + extent - 1)))
      return {where + QStringLiteral(": the last row stands at %1..%2, out of the table's sight %3..%4")
                          .arg(top)
                          .arg(top + extent - 1)
                          .arg(shown.top())
                          .arg(shown.bottom())};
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
        out << where + QStringLiteral(": a press on cell %1 of the last row at %2,%3 opened nothing (under it: %4)")
                           .arg(cell)
                           .arg(x)
                           .arg(y)
                           .arg(under ? nameOf(under) : QStringLiteral("nothing"));
      }
    }
    return out;
  }

  // The order list scrolled to its end: a press in the middle of its last row selects it.
  QStringList pressLastOrderRow(const QString& where) {
    showMessageNotice();
    OrderListView* list = nullptr;
    for (auto* l : shell->findChildren<OrderListView*>())
      if (l->isVisible() && !l->rows().empty() && !inside(l, "SidePanel")) list = l;
    if (!list) return {where + QStringLiteral(": no order list")};
    if (!scrollToEnd(list)) return {where + QStringLiteral(": the list does not fill its place")};
    keepPicture(where);
    // The last row's box, the list scrolled to its end again first (the pointer's move over
    // the list may load more rows or end them).
    const auto lastRow = [&]() -> std::optional<QRect> {
      scrollToEnd(list);
      OrderRow* last = list->rowWidget(list->rows().back().id());
      if (!last || !last->isVisible()) return std::nullopt;
      return QRect(last->mapTo(shell.get(), QPoint(0, 0)), last->size());
    };
    QStringList out;
    // Across the row, its middle and both halves (a notice is higher than half a row).
    for (const double part : {0.25, 0.5, 0.75}) {
      std::optional<QRect> box = lastRow();
      if (!box) return {where + QStringLiteral(": the last order row is not built")};
      QTest::mouseMove(shell->windowHandle(), QPoint(box->center().x(), box->top() + int(box->height() * part)));
      settle();
      box = lastRow();
      if (!box) return {where + QStringLiteral(": the last order row is not built")};
      const QRect shownBox = shownPart(list->rowWidget(list->rows().back().id()));
      if (shownBox != *box)
        return {where +
                QStringLiteral(": the last order row shows %1 of its %2 px").arg(shownBox.height()).arg(box->height())};
      const QPoint at(box->center().x(), box->top() + int(box->height() * part));
      if (!pressOpens(at))
        out << where + QStringLiteral(": a press on the last order row at %1,%2 selected nothing (under it: %3)")
                           .arg(at.x())
                           .arg(at.y())
                           .arg(shell->childAt(at) ? nameOf(shell->childAt(at)) : QStringLiteral("nothing"));
    }
    return out;
  }
};

// The message notice may lie over the last rows a page list shows; scrolled to its end, the
// list keeps room under its last row for the notice, so that row takes a press anywhere on
// it and opens.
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

namespace {

// The walk's screens with the message notice and an intervention toast on them.
class FloatingOverPages : public ScreensWalk {
 protected:
  json::array interventions;

  void SetUp() override {
    ScreensWalk::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A busy day: lists that fill every page.
    for (int i = 1; i <= 40; ++i) {
      const std::string n = std::to_string(i);
      json::object c = courier("b" + n, "Kurye Numara " + n + " Yılmazoğlu", "53022233" + std::to_string(10 + i));
      c["status"] = "ACTIVE";
      couriers.push_back(c);
      restaurants.push_back(restaurant("s" + n, "Restoran Numara " + n));
      orders.push_back(order("p" + n, 100 + i, "s" + n, "Caferağa Mh. Moda Cd. No: " + n + ", Kadıköy / İstanbul"));
    }
    centre.on("GET", QStringLiteral("/dispatch-interventions"), [this](const http::Request&) {
      return std::optional(velmora::test::FakeCentre::reply(json::object{{"items", interventions}}));
    });
    // A full week of shifts: the slot cards, each pressable, reach the page's bottom right
    // corner.
    json::array week;
    for (int day = 9; day <= 15; ++day)
      for (int hour = 6; hour < 22; hour += 2) {
        const std::string date = "2026-03-" + std::to_string(day);
        const std::string at = (hour < 10 ? "0" : "") + std::to_string(hour);
        const std::string to = (hour + 2 < 10 ? "0" : "") + std::to_string(hour + 2);
        week.push_back(json::object{{"id", "v" + std::to_string(day) + "-" + at},
                                    {"date", date},
                                    {"startAt", date + "T" + at + ":00:00Z"},
                                    {"endAt", date + "T" + to + ":00:00Z"},
                                    {"capacity", 2},
                                    {"updatedAt", "v1"},
                                    {"couriers", json::array()}});
      }
    centre.on("GET", QStringLiteral("/shifts"), json::object{{"slots", week}});
  }

  // A new intervention comes in: its toast shows.
  void interventionArrives() {
    const std::string n = std::to_string(interventions.size());
    interventions.push_back(json::object{{"id", "i" + n},
                                         {"status", "OPEN"},
                                         {"kind", "DELIVERY_SLA_RISK"},
                                         {"priority", "HIGH"},
                                         {"title", "Paket restoranda bekliyor"},
                                         {"details", "Sipariş 12 dakikadır hazır, kurye henüz almadı."},
                                         {"detectedAt", "2026-03-10T08:5" + n + ":00Z"}});
    shell->workspace().events().add(
        json::object{{"type", "dispatch.intervention.updated"},
                     {"payload", json::object{{"interventionId", "x"}, {"status", "OPEN"}}}});
    clock.advance(InterventionAlerts::kEventDelayMs);
    settle();
    clock.advance(400);  // the card's arrival
    settle();
  }

  // "N yeni mesaj var" and a toast on screen. The messages page holds that news back: there
  // the same notice is asked for as the shell asks for it.
  void showNoticeAndToast() {
    auto* host = components::NoticeHost::of(shell.get());
    ASSERT_TRUE(host);
    if (host->currentKey() != QStringLiteral("new-messages")) {
      orderUnread += 3;
      shell->workspace().refresh(true);
      settle();
    }
    if (host->currentKey() != QStringLiteral("new-messages")) {
      components::notice(
          shell.get(), QStringLiteral("3 yeni mesaj var"), false, QStringLiteral("Aç"), [] {}, {},
          QStringLiteral("new-messages"));
      settle();
    }
    if (!shell->notificationToasts()->isVisible() || shell->notificationToasts()->cards().isEmpty())
      interventionArrives();
    QTest::qWait(20);
    settle();
    ASSERT_TRUE(host->current() && host->current()->isVisible()) << "the notice shows";
    ASSERT_TRUE(shell->notificationToasts()->isVisible()) << "a toast shows";
  }

  // The notice's and the toasts' rectangles in the window.
  QList<std::pair<QString, QRect>> floatingRects() const {
    QList<std::pair<QString, QRect>> out;
    if (auto* host = components::NoticeHost::of(shell.get()); host && host->current())
      out.append({QStringLiteral("the notice"), host->current()->geometry()});
    for (NotificationToast* card : shell->notificationToasts()->cards())
      if (card->isVisible())
        out.append({QStringLiteral("a toast"), QRect(card->mapTo(shell.get(), QPoint(0, 0)), card->size())});
    return out;
  }

  bool insideFloating(const QWidget* w) const {
    auto* host = components::NoticeHost::of(shell.get());
    if (host && host->current() && (host->current() == w || host->current()->isAncestorOf(w))) return true;
    return shell->notificationToasts() == w || shell->notificationToasts()->isAncestorOf(w);
  }

  // A row of a list (an order, a setting) and what it holds: no control (the list scrolls
  // it clear of the notice).
  static bool inRow(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
      if (qobject_cast<const OrderRow*>(p) || qobject_cast<const EditableSetting*>(p)) return true;
    return false;
  }

  // The shown, enabled controls of the window: buttons, fields, choosers, tab bars and the
  // tabs, switches and chips that show the pointing hand (not a list's rows).
  QList<QWidget*> controls() const {
    QList<QWidget*> out;
    for (QWidget* w : shell->findChildren<QWidget*>()) {
      if (!w->isVisible() || !w->isEnabled() || qobject_cast<QScrollBar*>(w) || isViewport(w) || insideFloating(w) ||
          inRow(w) || velmora::test::shownRect(w).isEmpty())
        continue;
      const bool hand = w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
      if (hand || qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
          qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QTabBar*>(w))
        out << w;
    }
    return out;
  }

  // The rail's items and the page's search fields, tabs, switches and filter choosers.
  QList<QWidget*> railAndFilters() const {
    QList<QWidget*> out;
    if (auto* rail = shell->findChild<NavRail*>())
      for (int i = 0; i < 8; ++i)
        if (QWidget* item = rail->item(i); item && item->isVisible()) out << item;
    for (QWidget* w : controls()) {
      if (inside(w, "SidePanel") || inside(w, "NavRail")) continue;
      if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || w->inherits("SheetPillTabs") ||
          w->inherits("WaitingSortSwitch") || w->inherits("SettingsListFilterButton") ||
          inside(w, "components::FilterTabs"))
        out << w;
    }
    return out;
  }

  // Every shown widget of the page area that meets the notice (`notice`): a row, a label, a
  // header as well as a control. The page ends above a notice that stays; the parts that
  // hold the page (and so reach down past it) are not counted.
  QStringList underTheNotice(const QString& where, const QRect& notice) const {
    QStringList out;
    QWidget* body = shell->body();
    QWidget* page = shell->currentPage();
    if (!body || !page) return out;
    for (QWidget* w : body->findChildren<QWidget*>()) {
      if (!w->isVisible() || insideFloating(w) || w == page || w->isAncestorOf(page)) continue;
      const QRect shown = velmora::test::shownRect(w);
      if (shown.isEmpty() || !shown.intersects(notice)) continue;
      // Only the innermost: a widget whose part under the notice is a shown child's says it.
      bool child = false;
      for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child |= c->isVisible() && velmora::test::shownRect(c).intersects(notice);
      if (child) continue;
      out << where + QStringLiteral(": %1 at %2,%3 %4x%5 lies under the notice at %6,%7 %8x%9")
                         .arg(nameOf(w))
                         .arg(shown.x())
                         .arg(shown.y())
                         .arg(shown.width())
                         .arg(shown.height())
                         .arg(notice.x())
                         .arg(notice.y())
                         .arg(notice.width())
                         .arg(notice.height());
      if (out.size() >= 6) break;  // enough to see what lies there
    }
    return out;
  }

  // What keeps a user from `where`'s controls: a widget of the page under the notice, a
  // control under a toast, and a press at the point of a rail item or a filter control
  // nearest the notice that misses it.
  QStringList blocked(const QString& where) {
    QStringList out;
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9x]+"));
    const QString dir = QStringLiteral(VELMORA_TEST_OUTPUT_DIR "/screens-walk");
    QDir().mkpath(dir);
    shell->grab().save(dir + QStringLiteral("/floating-") + QString(where).replace(unsafe, QStringLiteral("-")) +
                       QStringLiteral(".png"));
    const auto floating = floatingRects();
    for (QWidget* control : controls()) {
      const QRect shown = velmora::test::shownRect(control);
      for (const auto& [what, rect] : floating)
        if (shown.intersects(rect))
          out << where + QStringLiteral(": %1 at %2,%3 %4x%5 lies under %6")
                             .arg(nameOf(control))
                             .arg(shown.x())
                             .arg(shown.y())
                             .arg(shown.width())
                             .arg(shown.height())
                             .arg(what);
    }
    auto* host = components::NoticeHost::of(shell.get());
    if (!host || !host->current()) return out << where + QStringLiteral(": no notice");
    const QRect notice = host->current()->geometry();
    out << underTheNotice(where, notice);
    // The toasts stand whole, clear of the notice and of each other.
    const QList<NotificationToast*> cards = shell->notificationToasts()->cards();
    for (qsizetype i = 0; i < cards.size(); ++i) {
      const QRect card(cards[i]->mapTo(shell.get(), QPoint(0, 0)), cards[i]->size());
      if (card.width() != NotificationToasts::kCardWidth)
        out << where + QStringLiteral(": a toast is %1 wide").arg(card.width());
      if (card.intersects(notice))
        out << where + QStringLiteral(": a toast at %1,%2 lies under the notice").arg(card.x()).arg(card.y());
      for (qsizetype j = i + 1; j < cards.size(); ++j)
        if (card.intersects(QRect(cards[j]->mapTo(shell.get(), QPoint(0, 0)), cards[j]->size())))
          out << where + QStringLiteral(": two toasts lie over each other");
    }
    QList<QPointer<QWidget>> targets;
    for (QWidget* w : railAndFilters()) targets << w;
    for (const QPointer<QWidget>& target : targets) {
      if (!target || !target->isVisible()) continue;
      const QRect shown = velmora::test::shownRect(target);
      if (shown.isEmpty()) continue;
      const QPoint at(std::clamp(notice.center().x(), shown.left(), shown.right()),
                      std::clamp(notice.center().y(), shown.top(), shown.bottom()));
      // A press there, let go beside the window's corner: it reaches the control and sets
      // nothing off.
      bool reached = false;
      {
        velmora::test::PressSeen seen(target);
        QTest::mousePress(shell->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(shell->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(shell->width() - 2, 2));
        reached = seen.reached;
      }
      // A chooser's list opened by the press closes again.
      for (int round = 0; round < 3 && QApplication::activePopupWidget(); ++round) {
        QApplication::activePopupWidget()->close();
        settle();
      }
      settle();
      if (!reached) {
        QWidget* under = shell->childAt(at);
        out << where + QStringLiteral(": a press on %1 at %2,%3 does not reach it (under it: %4)")
                           .arg(nameOf(target))
                           .arg(at.x())
                           .arg(at.y())
                           .arg(under ? nameOf(under) : QStringLiteral("nothing"));
      }
    }
    return out;
  }

  // The accounts page of couriers or of restaurants, shown.
  AccountsView* accounts(bool couriers) const {
    for (auto* v : shell->findChildren<AccountsView*>())
      if (v->isVisible() && v->courier() == couriers) return v;
    return nullptr;
  }
};

// On every screen of the walk, at both sizes, with the notice and a toast shown and an
// order's or a restaurant's detail open where the page has one: no control lies under the
// notice or a toast, and the rail's items and the page's filters take a press at their
// point nearest the notice.
TEST_F(FloatingOverPages, NoControlLiesUnderTheNoticeOrAToast) {
  QStringList blocks;
  for (const QSize size : kWindowSizes) {
    const QString at = sizeName(size) + u' ';
    show(size);
    ASSERT_TRUE(shell);
    ASSERT_TRUE(shell->alerts().loaded());
    // Each view: how to get there, with what open.
    std::vector<std::pair<QString, std::function<void()>>> views;
    for (int index : shell::visibleScreenDigits(*api))
      views.emplace_back(shell::screens()[size_t(index)].title, [this, index] { shell->navigate(index); });
    views.emplace_back(QStringLiteral("Harita, restoran paneli"), [this] {
      shell->navigate(0);
      settle();
      if (auto* live = shown<LiveView>()) live->selectRestaurant(restaurants[0].as_object());
    });
    views.emplace_back(QStringLiteral("Siparişler, sipariş ayrıntısı"), [this] {
      shell->navigate(1);
      shell->selectOrder(orders[0].as_object());
    });
    views.emplace_back(QStringLiteral("Geçmiş siparişler, sipariş ayrıntısı"), [this] {
      shell->navigate(1);
      shell->openOrderHistory();
      settle();
      shell->selectOrder(orders[0].as_object());
    });
    views.emplace_back(QStringLiteral("Kuryeler, kurye ayrıntısı"), [this] {
      shell->navigate(2);
      settle();
      if (auto* v = accounts(true)) v->select(QStringLiteral("k1"));
    });
    views.emplace_back(QStringLiteral("Restoranlar, restoran ayrıntısı"), [this] {
      shell->navigate(3);
      settle();
      if (auto* v = accounts(false)) v->select(QStringLiteral("r1"));
    });
    for (const SettingsGroup& group : settings::settingsGroups(true))
      views.emplace_back(QStringLiteral("Ayarlar → ") + group.title,
                         [this, key = group.key] { shell->navigate(7, key); });
    // Every tab of "Hesap Özeti", with its heading's filters and choosers.
    for (const StatementTab tab :
         {StatementTab::income, StatementTab::restaurants, StatementTab::couriers, StatementTab::sales})
      views.emplace_back(QStringLiteral("Hesap Özeti → ") + StatementView::tabName(tab), [this, tab] {
        shell->navigate(6);
        settle();
        if (auto* v = shown<StatementView>()) v->select(tab);
      });
    for (const auto& [name, open] : views) {
      open();
      settle();
      showNoticeAndToast();
      if (HasFatalFailure()) return;
      blocks << blocked(at + name);
      // Back to a plain page for the next view.
      if (shell->historyOpen()) shell->closeOrderHistory();
      shell->clearSelectedOrder();
      shell->escape();
      settle();
    }
  }
  EXPECT_TRUE(blocks.isEmpty()) << blocks.join(u'\n').toStdString();
}

// Two toasts with the message notice on "Ayarlar → Kurulum", whose heading band holds the
// groups' strip and whose page holds "Sihirbazı aç": the toasts stand whole, clear of the
// heading band's controls, of the notice and of each other, at both sizes.
TEST_F(FloatingOverPages, TwoToastsAndTheNoticeKeepClearOfEachOther) {
  QStringList blocks;
  for (const QSize size : kWindowSizes) {
    show(size);
    ASSERT_TRUE(shell);
    ASSERT_TRUE(shell->alerts().loaded());
    shell->navigate(7, QStringLiteral("setup"));
    settle();
    showNoticeAndToast();
    if (HasFatalFailure()) return;
    while (shell->notificationToasts()->cards().size() < 2) interventionArrives();
    blocks << blocked(sizeName(size) + QStringLiteral(" Ayarlar → Kurulum, two toasts"));
  }
  EXPECT_TRUE(blocks.isEmpty()) << blocks.join(u'\n').toStdString();
}

// A notice asked for inside a card dialog ("Kopyala" of "Davet et" on the couriers' page)
// shows at once over that dialog, undimmed by the scrim the dialog lays over the window.
TEST_F(FloatingOverPages, ANoticeFromACardDialogShowsOverIt) {
  for (const QSize size : kWindowSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    show(size);
    ASSERT_TRUE(shell);
    shell->navigate(2);
    settle();
    QDialog* dialog = opened([&] { invite::showInviteDialog(shell.get(), shell->workspace()); });
    ASSERT_TRUE(dialog);
    auto* copy = dialog->findChild<QPushButton*>(QStringLiteral("center-code-copy"));
    ASSERT_TRUE(copy && copy->isVisible());
    // At its visible centre (the panel scrolls inside the card).
    QTest::mouseClick(copy, Qt::LeftButton, Qt::NoModifier,
                      velmora::test::shownRect(copy).center() - copy->mapTo(copy->window(), QPoint(0, 0)));
    settle();
    QTest::qWait(50);  // the X server's copy of the notice
    QLabel* message = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
      auto* l = qobject_cast<QLabel*>(w);
      if (l && l->objectName() == QLatin1String("noticeMessage") && l->isVisible() &&
          l->text().endsWith(QStringLiteral("kopyalandı.")))
        message = l;
    }
    ASSERT_TRUE(message) << "no \"… kopyalandı.\" shows";
    // Its white text shows white on the screen: nothing dims it.
    const QRect spot(message->mapToGlobal(QPoint(0, 0)), message->size());
    const QImage pixels =
        QGuiApplication::primaryScreen()->grabWindow(0, spot.x(), spot.y(), spot.width(), spot.height()).toImage();
    int brightest = 0;
    for (int y = 0; y < pixels.height(); ++y)
      for (int x = 0; x < pixels.width(); ++x) brightest = std::max(brightest, qGray(pixels.pixel(x, y)));
    EXPECT_GT(brightest, 240) << "the notice shows dimmed or under the dialog";
    closeDialogs();
  }
}

}  // namespace
