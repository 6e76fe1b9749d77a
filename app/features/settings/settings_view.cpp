/*
 * Shows one settings group at a time beside a chooser, which is a side list when the view is wide
 * and a strip of tabs when it is narrow. Both choosers lead to showPage(), which settles the key
 * in section_, replaces the old page with one from makePage() and marks the choice in both. Pages
 * come from the external table or from the builders below, and most are made of SettingRow widgets
 * inside cards. Edits refresh the workspace before their form opens, so they start from the
 * current centre record.
 */
#include "features/settings/settings_view.h"

#include "core/api.h"
#include "core/data.h"
#include "core/preferences.h"
#include "core/workspace.h"
#include "features/addresses/dropoff_address_changes.h"
#include "features/dispatch/h3_dispatch_section.h"
#include "features/dispatch/h3_learned_values.h"
#include "features/entry/account_dialogs.h"
#include "features/map/courier_appearance.h"
#include "features/map/map_appearance_dialog.h"
#include "features/orders/special_order_pool.h"
#include "features/settings/settings_dispatch_page.h"
#include "features/setup/invitations.h"
#include "features/setup/operations_setup.h"
#include "features/setup/setup_model.h"
#include "features/shifts/shifts_page.h"
#include "features/shifts/staff_accounts.h"
#include "features/updates/update_panel.h"
#include "features/zones/zones_view.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/filter_tabs.h"
#include "kit/floating_place.h"
#include "kit/forms/contract_dialog.h"
#include "kit/inline_banner.h"
#include "kit/key_hint.h"
#include "kit/notice_host.h"
#include "kit/one_line_label.h"
#include "kit/page_heading.h"
#include "kit/plain_text.h"
#include "kit/preference_changes.h"
#include "kit/section_card.h"
#include "kit/status_pill.h"
#include "kit/style_role.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace json = boost::json;
using theme::TextStyle;

// ---- groups -----------------------------------------------------------------------------------

namespace settings {

// The order here is the order of both choosers, and the first entry is the page shown for an
// unknown key. The keys also select the page in makePage() and end up in object names, so a
// changed key has to be changed there too.
QList<SettingsGroup> settingsGroups(bool canManageStaff) {
  return {
      {QStringLiteral("setup"), QStringLiteral("Kurulum"), QStringLiteral("Kurulum sihirbazı ve merkez bilgileri"), QStringLiteral("rocket_launch")},
      {QStringLiteral("invite"), QStringLiteral("Kurye ve Restoran Davet Et"), QStringLiteral("Merkez kodu ve davet bağlantıları"), QStringLiteral("person_add_alt")},
      {QStringLiteral("operations"), QStringLiteral("Operasyon"), QStringLiteral("Geçmiş siparişler ve adres değişiklikleri"), QStringLiteral("history")},
      {QStringLiteral("dispatch"), QStringLiteral("Sipariş Dağıtımı"), QStringLiteral("Otomatik atama, süreler ve kapasiteler"), QStringLiteral("alt_route")},
      {QStringLiteral("zones"), QStringLiteral("Çalışma Alanları"), QStringLiteral("Ana çalışma alanı ve alt bölgeler"), QStringLiteral("layers")},
      {QStringLiteral("all-restaurants"), QStringLiteral("Tüm Restoranlar"), QStringLiteral("Hizmet bedeli, otomatik gönderim, iade ve hazırlık"), QStringLiteral("storefront")},
      {QStringLiteral("all-couriers"), QStringLiteral("Tüm Kuryeler"), QStringLiteral("Hizmet kazancı, ekler, kapasite ve tahsilat"), QStringLiteral("two_wheeler")},
      {QStringLiteral("shifts"), QStringLiteral("Vardiyalar"), QStringLiteral("Haftalık plan, mola kuralı ve uzatmalar"), QStringLiteral("event_note")},
      {QStringLiteral("map"), QStringLiteral("Harita"), QStringLiteral("Kurye işaretlerinin rengi ve görünürlüğü"), QStringLiteral("palette")},
      {QStringLiteral("accounts"), QStringLiteral("Hesaplar"),
       canManageStaff ? QStringLiteral("Giriş yapılan cihazlar, alt hesaplar ve parola") : QStringLiteral("Parola ve hesap silme"),
       QStringLiteral("group")},
      {QStringLiteral("test-couriers"), QStringLiteral("Simülatör"), QStringLiteral("Test senaryosu, test kuryeleri ve test restoranları"), QStringLiteral("science")},
      {QStringLiteral("app"), QStringLiteral("Uygulama"), QStringLiteral("Ses, sürüm, güncellemeler ve kısayollar"), QStringLiteral("settings")},
  };
}

// This group is not in settingsGroups(), so showPage() has to test for its key separately. The
// static keeps the returned reference valid for the whole run.
const SettingsGroup& balanceGroup() {
  static const SettingsGroup g{QStringLiteral("balance"), QStringLiteral("Kontör"), QStringLiteral("Kalan kontör ve geçmiş hareketler"),
                               QStringLiteral("account_balance_wallet")};
  return g;
}

const SettingsGroup& addressChangesGroup() {
  static const SettingsGroup g{QStringLiteral("address-changes"), QStringLiteral("Adres Değişiklikleri"),
                               QStringLiteral("Teslimat adresi değişen siparişler"), QStringLiteral("edit_location_alt")};
  return g;
}

// Only the id is encoded; the suffix is joined as it stands and must already be a valid piece of
// path. edit() calls this inside a try block and turns an exception into a notice.
QString centerSettingPath(const QString& centerId, const QString& suffix) {
  return QStringLiteral("/centers/") + api::segment(centerId) + QLatin1Char('/') + suffix;
}

// Trimming serves the test only: a text such as " A " comes back with its spaces.
QString _orDash(const QString& text) { return text.trimmed().isEmpty() ? QStringLiteral("—") : text; }

// The scroll area takes ownership of the page. Callers finish the page's layout first, since a
// layout added to a widget already inside a scroll area does not size it properly.
QScrollArea* scrollingPage(QWidget* page) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(page);
  return scroll;
}

QString screenSwitchDigits(bool financeScreen) {
  // The rail's screens 1 to 8; the seventh (statements) only with the finance right.
  QList<int> digits;
  for (int d = 1; d <= 8; ++d)
    if (d != 7 || financeScreen) digits << d;
  QStringList parts;
  // Each pass takes the longest run of consecutive digits from i to j. Without finance the list is
  // 1 to 6 and 8: the first run ends at j = 5 and gives "1–6", the second is the single 8, and the
  // result is "1–6, 8".
  for (int i = 0; i < digits.size();) {
    int j = i;
    while (j + 1 < digits.size() && digits[j + 1] == digits[j] + 1) ++j;
    // A dash needs at least three digits in the run; a run of two, such as 7 and 8, would be
    // written "7, 8".
    if (j - i >= 2) {
      parts << QString::number(digits[i]) + QStringLiteral("–") + QString::number(digits[j]);
    } else {
      for (int k = i; k <= j; ++k) parts << QString::number(digits[k]);
    }
    i = j + 1;
  }
  return parts.join(QStringLiteral(", "));
}

// The opener lives in a function-local static, so it exists before its first use even if the
// setter is called during the start-up of other static objects.
static std::function<void(QWidget*)>& licenceOpener() {
  static std::function<void(QWidget*)> opener;
  return opener;
}
void setLicencePageOpener(std::function<void(QWidget*)> opener) { licenceOpener() = std::move(opener); }
// Without an opener the call does nothing, so the row that leads here needs no check of its own.
void openLicencePage(QWidget* context) {
  if (licenceOpener()) licenceOpener()(context);
}

}  // namespace settings

// ---- building blocks --------------------------------------------------------------------------

SettingRow::SettingRow(const QString& title, const QString& description, const QString& value, const QString& actionLabel,
                       std::function<void()> onTap, QWidget* trailing, bool danger, const QString& key, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  // One key names three widgets: the row takes the key itself, the value label adds "-value" and
  // the row's own button adds "-button". Without a key none of them is named here.
  if (!key.isEmpty()) setObjectName(key);
  if (onTap_) setCursor(Qt::PointingHandCursor);
  setMinimumHeight(description.isEmpty() ? 44 : 52);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(16, 8, 16, 8);
  h->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  const QColor red = theme::toneStrong(Tone::danger);
  texts->addWidget(components::makeLabel(title, TextStyle::bodyStrong, nullptr, danger ? red : QColor()));
  if (!description.isEmpty()) {
    auto* d = components::makeLabel(description, TextStyle::small, nullptr, theme::color(theme::mutedInk));
    d->setWordWrap(true);
    texts->addWidget(d);
  }
  h->addLayout(texts, 1);
  // The value keeps to one line while the row has room and wraps only when it has not.
  value_ = new components::OneLineLabel(value, TextStyle::bodyStrong);
  value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  value_->setMaximumWidth(260);
  value_->setWordWrap(true);
  // An empty value is hidden, not just blank, so that it takes neither width nor layout spacing.
  // setValue() keeps the same rule when a value arrives later.
  value_->setVisible(!value.isEmpty());
  if (!key.isEmpty()) value_->setObjectName(key + QStringLiteral("-value"));
  h->addWidget(value_);
  // A trailing widget takes the place of the button: actionLabel is then unused and button() stays
  // null. A click on the rest of the row still runs the action. A row with neither a trailing
  // widget nor an action shows plain information.
  if (trailing) {
    h->addWidget(trailing);
  } else if (onTap_) {
    button_ = components::makeButton(actionLabel.isEmpty() ? QStringLiteral("Düzenle") : actionLabel, QStringLiteral("outlined"), this);
    button_->setFixedHeight(30);
    if (danger) theme::setRole(button_, "danger");
    if (!key.isEmpty()) button_->setObjectName(key + QStringLiteral("-button"));
    connect(button_, &QPushButton::clicked, this, [this] { onTap_(); });
    h->addWidget(button_);
  }
}

void SettingRow::setValue(const QString& value) {
  value_->setText(value);
  value_->setVisible(!value.isEmpty());
}
QString SettingRow::value() const { return value_->text(); }

// Clicks on the labels reach the row because labels pass mouse events on, while a button or switch
// inside the row accepts its own, so the action does not run twice. The position is checked
// because Qt sends the release to the widget that was pressed even when the pointer has left it,
// which lets the user back out of a click.
void SettingRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && onTap_ && rect().contains(event->position().toPoint())) onTap_();
  QWidget::mouseReleaseEvent(event);
}

namespace {

// Stacks the rows with a one-pixel rule between neighbours, so three rows get two rules and a
// single row gets none. The spacing is zero because the rows bring their own margins.
QWidget* card(const QString& title, const QList<QWidget*>& rows, const QString& key = QString()) {
  auto* body = new QWidget;
  auto* v = new QVBoxLayout(body);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  for (int i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      auto* line = new QFrame;
      line->setFixedHeight(1);
      theme::setRole(line, "rule");
      v->addWidget(line);
    }
    v->addWidget(rows[i]);
  }
  auto* c = new components::SectionCard(title, body, QString(), {}, 0);
  if (!key.isEmpty()) c->setObjectName(key);
  return c;
}

QWidget* rowsPage(const QList<QWidget*>& items) {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 12, 24);
  v->setSpacing(0);
  page->setMaximumWidth(920);
  for (int i = 0; i < items.size(); ++i) {
    // Item 0 is the heading, which has 12 pixels of margin below it already, so the gap starts
    // with the third item. Four items therefore get two gaps, before items 2 and 3.
    if (i >= 2) v->addSpacing(12);
    v->addWidget(items[i]);
  }
  v->addStretch(1);
  // The scroll area stretches the holder to the full width, while the page inside it stops at 920
  // pixels. The top alignment keeps a short page at its own height.
  auto* holder = new QWidget;
  auto* h = new QHBoxLayout(holder);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(page, 1, Qt::AlignTop);
  h->addStretch(0);
  return settings::scrollingPage(holder);
}

QWidget* heading(const QString& title, const QString& subtitle = QString()) {
  auto* h = new components::PageHeading(title, subtitle);
  h->setContentsMargins(0, 0, 0, 12);
  return h;
}

// A staff user with no centerStaffRole counts as an owner; only another, non-empty role makes this
// false. Users with any other main role are never owners.
bool centerOwner(const json::object& user) {
  if (data::textOf(data::member(user, "role")) != QLatin1String("CENTER_STAFF")) return false;
  const QString role = data::textOf(data::member(user, "centerStaffRole"));
  return role.isEmpty() || role == QLatin1String("OWNER");
}

// Returns a copy of the first zone that is both a main service area and active, so the result
// stays valid when the workspace replaces its zones. Without such a zone it is empty, and the
// callers pass that on.
std::optional<json::object> mainZone(const Workspace& workspace) {
  for (const auto& z : workspace.zones())
    if (data::textOf(data::member(z, "kind")) == QLatin1String("MAIN_SERVICE_AREA") &&
        data::textOf(data::member(z, "status")) == QLatin1String("ACTIVE"))
      return z;
  return std::nullopt;
}

QString capacityValue(const json::object& center) {
  return QString::number(data::automaticCourierCapacity(center)) + QStringLiteral(" paket / kurye");
}

}  // namespace

// ---- the screen -------------------------------------------------------------------------------

const QStringList& SettingsView::groupKeys() {
  // The right passed here does not matter, because it changes a subtitle and no key. The list is
  // therefore built once and shared by every view.
  static const QStringList keys = [] {
    QStringList k;
    for (const auto& g : settings::settingsGroups(true)) k << g.key;
    return k;
  }();
  return keys;
}

namespace {

// The side list's subtitles open after a steady 700 ms on the workspace clock rather than
// the system's own tooltip delay.
class GroupTips : public QObject {
 public:
  // One object watches all the side buttons and has a single timer and a single shown text, so at
  // most one tip is pending or open. The clock is kept by reference and must outlive it.
  GroupTips(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}
  const QString& shown() const { return shown_; }

 protected:
  // Entering a button starts the wait, and leaving, pressing or hiding it ends both the wait and
  // an open tip. Apart from the system's own tooltip request, every event is passed on, so the
  // buttons still hover and click as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* item = qobject_cast<QWidget*>(watched);
    if (!item) return false;
    switch (event->type()) {
      case QEvent::ToolTip:
        // Returning true stops the button from opening its tooltip at the system's delay, which
        // would otherwise appear beside the timed one.
        event->ignore();
        return true;
      case QEvent::Enter:
        // The timer of the button left before is dropped first. Otherwise moving quickly from one
        // button to the next could open the first one's tip over the second.
        hide();
        timer_ = clock_.singleShot(700, this, [this, item] {
          // The button is looked at again when the time is up, since it may have been hidden or
          // have lost its text in the meantime.
          if (item->toolTip().isEmpty() || !item->isVisible()) return;
          shown_ = item->toolTip();
          QToolTip::showText(item->mapToGlobal(QPoint(item->width() / 2, item->height())), shown_, item);
        });
        return false;
      case QEvent::Leave:
      case QEvent::MouseButtonPress:
      case QEvent::Hide:
        hide();
        return false;
      default:
        return false;
    }
  }

 private:
  // May be called at any time, also with nothing pending. The system tooltip is closed only if
  // this object opened one, so a tip belonging to another widget is left alone.
  void hide() {
    if (timer_) {
      timer_->stop();
      timer_->deleteLater();
    }
    if (!shown_.isEmpty()) {
      shown_.clear();
      QToolTip::hideText();
    }
  }
  Clock& clock_;
  // The timer is freed later by the event loop, and the QPointer then turns null by itself, so
  // hide() cannot reach a deleted timer.
  QPointer<Timer> timer_;
  QString shown_;
};

}  // namespace

SettingsView::SettingsView(Workspace& workspace, DesktopUpdates* updates, Preferences& preferences, const QString& group,
                           std::function<void()> onPastOrders, std::function<void(const json::object&)> onOrder,
                           std::function<void()> onReport, std::function<void()> onSignOut, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      updates_(updates),
      preferences_(preferences),
      section_(group),
      onPastOrders_(std::move(onPastOrders)),
      onOrder_(std::move(onOrder)),
      onReport_(std::move(onReport)),
      onSignOut_(std::move(onSignOut)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new components::PageHeading(QStringLiteral("Ayarlar")));
  const auto& external = settings::externalPages();
  // The cards are optional and are left out when the table has no such entry. The context is
  // handed over while the view is still half built, so its setSection must not be called before
  // the constructor ends: showPage() needs the page host and the tabs made further down.
  if (auto it = external.find(QStringLiteral("credit-cards")); it != external.end()) {
    layout->addSpacing(12);
    auto* cards = it.value()(context());
    cards->setMaximumWidth(640);
    layout->addWidget(cards, 0, Qt::AlignLeft);
  }
  layout->addSpacing(20);

  // The right to manage staff is read once here, so the subtitle of "accounts" stays as it is for
  // the life of this view.
  const auto groups = settings::settingsGroups(workspace_.api().canManageStaff());
  QList<components::FilterTabItem> items;
  for (const auto& g : groups) items.append({std::nullopt, QStringLiteral("settings-tab-") + g.key, g.title, g.key});
  tabsRow_ = new QWidget;
  auto* tabsLayout = new QHBoxLayout(tabsRow_);
  tabsLayout->setContentsMargins(0, 0, 0, 16);
  tabsLayout->setSpacing(4);
  auto* back = new components::AppIconButton(QStringLiteral("chevron_left"), QStringLiteral("Önceki gruplar"),
                                             std::nullopt, [this] { scrollTabs(-1); });
  back->setObjectName(QStringLiteral("settings-tabs-back"));
  tabsBack_ = back;
  tabs_ = new components::FilterTabs(items, QString(), [this](const QVariant& v) { showPage(v.toString()); });
  auto* forward = new components::AppIconButton(QStringLiteral("chevron_right"), QStringLiteral("Sonraki gruplar"),
                                                std::nullopt, [this] { scrollTabs(1); });
  forward->setObjectName(QStringLiteral("settings-tabs-forward"));
  tabsForward_ = forward;
  tabsLayout->addWidget(back);
  tabsLayout->addWidget(tabs_, 1, Qt::AlignLeft);
  tabsLayout->addWidget(forward);
  layout->addWidget(tabsRow_);
  floating_place::markHeading(tabsRow_);
  // The tabs may come without a scroll area, in which case there is nothing to follow. The range
  // of its scroll bar changes when the strip or its contents change width, and its value changes
  // when it is scrolled; the arrows depend on both.
  if (QScrollArea* strip = tabsStrip()) {
    // A new width of the strip brings the chosen group back into sight.
    connect(strip->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
      showChosenTab();
      syncTabArrows();
    });
    connect(strip->horizontalScrollBar(), &QScrollBar::valueChanged, this, &SettingsView::syncTabArrows);
  }
  // The arrows get a correct state now, as neither signal may have been sent yet.
  syncTabArrows();

  auto* row = new QHBoxLayout;
  row->setSpacing(24);
  side_ = new QScrollArea;
  // The cast holds because the line above has just put a QScrollArea into side_.
  auto* sideScroll = static_cast<QScrollArea*>(side_);
  sideScroll->setWidgetResizable(true);
  sideScroll->setFrameShape(QFrame::NoFrame);
  sideScroll->setFixedWidth(240);
  auto* sideBody = new QWidget;
  auto* sv = new QVBoxLayout(sideBody);
  sv->setContentsMargins(0, 0, 0, 0);
  sv->setSpacing(2);
  for (const auto& g : groups) {
    auto* item = new QPushButton(g.title);
    item->setObjectName(QStringLiteral("settings-tab-") + g.key);
    theme::setRole(item, "settings-tab");
    item->setFixedHeight(36);
    item->setCursor(Qt::PointingHandCursor);
    item->setToolTip(g.subtitle);
    // The filter is made with the first button and then shared by the rest. It belongs to the
    // view, which also owns the buttons it watches.
    if (!groupTips_) groupTips_ = new GroupTips(workspace_.clock(), this);
    item->installEventFilter(groupTips_);
    // A click on a checkable button flips its mark before the handler runs, so clicking the chosen
    // group would unmark it. showPage() ends in syncChooser(), which sets the mark again.
    item->setCheckable(true);
    // The side list takes its icons from this table by key and does not use the icon field of the
    // group. A new group needs an entry here, otherwise the lookup gives an empty icon name.
    static const QHash<QString, QString> kitIcons = {
        {QStringLiteral("setup"), QStringLiteral("rocket")},       {QStringLiteral("invite"), QStringLiteral("person_add")},
        {QStringLiteral("operations"), QStringLiteral("history")}, {QStringLiteral("dispatch"), QStringLiteral("sliders")},
        {QStringLiteral("zones"), QStringLiteral("map")},          {QStringLiteral("all-restaurants"), QStringLiteral("shop")},
        {QStringLiteral("all-couriers"), QStringLiteral("two_wheeler")}, {QStringLiteral("shifts"), QStringLiteral("calendar")},
        {QStringLiteral("map"), QStringLiteral("place")},          {QStringLiteral("accounts"), QStringLiteral("person")},
        {QStringLiteral("test-couriers"), QStringLiteral("wand")}, {QStringLiteral("app"), QStringLiteral("keyboard")}};
    item->setIcon(theme::icon(kitIcons.value(g.key), theme::color(theme::mutedInk), 18));
    item->setIconSize(QSize(18, 18));
    // The key is copied for the lambda, because the list that g refers to ends with the
    // constructor.
    const QString key = g.key;
    connect(item, &QPushButton::clicked, this, [this, key] { showPage(key); });
    sideItems_.insert(g.key, item);
    sv->addWidget(item);
  }
  auto* divider = new QFrame;
  divider->setFixedHeight(1);
  theme::setRole(divider, "rule");
  sv->addSpacing(8);
  sv->addWidget(divider);
  auto* signOut = components::makeButton(QStringLiteral("Çıkış Yap"), QStringLiteral("text"));
  signOut->setObjectName(QStringLiteral("settings-sign-out"));
  connect(signOut, &QPushButton::clicked, this, [this] {
    if (onSignOut_) onSignOut_();
  });
  sv->addWidget(signOut, 0, Qt::AlignLeft);
  sv->addStretch(1);
  sideScroll->setWidget(sideBody);
  row->addWidget(side_);
  pageHost_ = new QVBoxLayout;
  pageHost_->setContentsMargins(0, 0, 0, 0);
  row->addLayout(pageHost_, 1);
  // A page narrower than the room (one with a greatest width) leaves the rest empty at its
  // right; the side list stays at the left edge.
  row->addStretch(0);
  layout->addLayout(row, 1);
  // These two calls come last. applyWidth() needs both choosers, and showPage() needs the page
  // host, the tabs and the side buttons to mark the choice.
  applyWidth(width());
  showPage(section_);
}

// Gives a page its way back into the screen. The wrappers check the optional handlers at the
// moment of the call, so a page may call them without asking whether they were set. They hold this
// view's pointer and must not be used after it is gone.
settings::PageContext SettingsView::context() {
  return settings::PageContext{workspace_, this, [this](const QString& key) { showPage(key); },
                               [this] {
                                 if (onReport_) onReport_();
                               },
                               [this](const json::object& order) {
                                 if (onOrder_) onOrder_(order);
                               }};
}

// Maps the shown section to the chooser entry to mark. The address changes are reached from
// "operations" and keep that entry marked. "balance" returns its own key, which matches no listed
// group, so no side button is marked while it is open.
QString SettingsView::highlight() const {
  if (section_ == settings::addressChangesGroup().key) return QStringLiteral("operations");
  if (section_ == settings::balanceGroup().key) return section_;
  return groupKeys().contains(section_) ? section_ : groupKeys().front();
}

// The cast relies on groupTips_ holding nothing but a GroupTips. Before the filter exists the text
// is empty.
QString SettingsView::groupTip() const { return groupTips_ ? static_cast<GroupTips*>(groupTips_)->shown() : QString(); }

void SettingsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyWidth(event->size().width());
}

// Exactly one chooser is visible at a time. A width equal to kWideWidth already counts as wide and
// shows the side list.
void SettingsView::applyWidth(int width) {
  wide_ = width >= kWideWidth;
  side_->setVisible(wide_);
  tabsRow_->setVisible(!wide_);
}

// The strip is looked up inside the tabs at each call and may be null, which is why the callers
// check it.
QScrollArea* SettingsView::tabsStrip() const { return tabs_->findChild<QScrollArea*>(); }

// The arrows appear only when the tabs do not fit. With a range of 0 to 300, value 0 enables just
// the forward arrow, value 300 just the back arrow, and anything between enables both. When
// overflow is false the null bar is never read, because the conditions stop early.
void SettingsView::syncTabArrows() {
  const QScrollBar* bar = tabsStrip() ? tabsStrip()->horizontalScrollBar() : nullptr;
  const bool overflow = bar && bar->maximum() > 0;
  tabsBack_->setVisible(overflow);
  tabsForward_->setVisible(overflow);
  tabsBack_->setEnabled(overflow && bar->value() > bar->minimum());
  tabsForward_->setEnabled(overflow && bar->value() < bar->maximum());
}

void SettingsView::scrollTabs(int direction) {
  QScrollArea* strip = tabsStrip();
  if (!strip) return;
  // Most of a view's width at a time, so one group of the last view stays in sight.
  QScrollBar* bar = strip->horizontalScrollBar();
  // A strip 600 pixels wide moves by 400. The lower bound of 1 keeps a very narrow strip moving,
  // where the integer division would give 0. Going past an end needs no check, as the scroll bar
  // limits its value to its range.
  bar->setValue(bar->value() + direction * std::max(1, strip->viewport()->width() * 2 / 3));
}

void SettingsView::showChosenTab() {
  QScrollArea* strip = tabsStrip();
  // Before the first layout the strip may have no width, and scrolling to a tab would be
  // pointless. The change of range that follows the layout calls this again.
  if (!strip || strip->viewport()->width() <= 0) return;
  for (int i = 0; i < tabs_->items().size(); ++i)
    if (tabs_->isSelected(i)) strip->ensureWidgetVisible(tabs_->tab(i), 24, 0);
}

// Both choosers are updated, the hidden one too, so a change of width can swap them without
// another sync. Each side button is set explicitly, which also clears the one chosen before.
void SettingsView::syncChooser() {
  const QString key = highlight();
  tabs_->setValue(key);
  showChosenTab();
  for (auto it = sideItems_.begin(); it != sideItems_.end(); ++it) it.value()->setChecked(it.key() == key);
}

void SettingsView::showPage(const QString& key) {
  // An unknown key opens the first group.
  if (key == settings::balanceGroup().key || key == settings::addressChangesGroup().key || groupKeys().contains(key)) {
    section_ = key;
  } else {
    section_ = groupKeys().front();
  }
  // The old page is deleted later and not at once, because the call often comes from a button on
  // that very page, whose click handler is still running. Asking for the section already shown
  // also builds it anew, and editMapAppearance() uses that to redraw.
  if (page_) {
    pageHost_->removeWidget(page_);
    page_->deleteLater();
  }
  page_ = makePage(section_);
  // This name replaces any object name the builder gave the page. It is made from the settled
  // section, so an unknown key yields the name of the first group.
  page_->setObjectName(QStringLiteral("settings-page-") + section_);
  pageHost_->addWidget(page_);
  syncChooser();
}

QWidget* SettingsView::makePage(const QString& key) {
  const auto& external = settings::externalPages();
  // The external table is asked first. Its factories return a finished widget, scrolling or not,
  // and the view places it as it is.
  if (auto it = external.find(key); it != external.end()) return it.value()(context());
  // This page stands in neither chooser, so it gets a callback that leads back to "operations",
  // from where it is opened.
  if (key == QLatin1String("address-changes")) {
    auto* page = new DropoffAddressChangesPage(workspace_, [this] { showPage(QStringLiteral("operations")); },
                                              [this](const json::object& order) {
                                                if (onOrder_) onOrder_(order);
                                              });
    return page;
  }
  if (key == QLatin1String("invite")) {
    auto* title = heading(QStringLiteral("Kurye ve Restoran Davet Et"));
    return rowsPage({title, new InvitePanel(workspace_)});
  }
  if (key == QLatin1String("operations")) return operationsPage();
  if (key == QLatin1String("dispatch")) return dispatchPage();
  if (key == QLatin1String("zones")) return new ZonesView(workspace_, operations_setup::configureServiceArea);
  if (key == QLatin1String("shifts")) return new ShiftsPage(workspace_, 0);
  if (key == QLatin1String("map")) return mapPage();
  if (key == QLatin1String("accounts")) return accountsPage();
  if (key == QLatin1String("app")) return appPage();
  // "setup": showPage lets only the listed groups through, and every one has its page.
  return setupPage();
}

// ---- own pages --------------------------------------------------------------------------------

QWidget* SettingsView::setupPage() {
  auto* wizard = new QWidget;
  wizard->setObjectName(QStringLiteral("setup-wizard-card"));
  auto* h = new QHBoxLayout(wizard);
  h->setContentsMargins(16, 12, 16, 12);
  auto* tile = new QLabel;
  tile->setPixmap(theme::iconPixmap(QStringLiteral("rocket"), theme::toneStrong(Tone::brand), 20));
  tile->setFixedSize(40, 40);
  tile->setAlignment(Qt::AlignCenter);
  theme::setRole(tile, "tint-tile");
  h->addWidget(tile);
  auto* texts = new QVBoxLayout;
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(components::makeLabel(QStringLiteral("Kurulum Sihirbazı"), TextStyle::bodyStrong));
  // The text and tone given here are only a start; the sync below sets both before the page is
  // returned.
  auto* pill = new components::StatusPill(QStringLiteral("COMPLETED"), QStringLiteral("Tamamlandı"), Tone::success);
  titleRow->addWidget(pill);
  titleRow->addStretch(1);
  texts->addLayout(titleRow);
  auto* summary = new QVBoxLayout;
  summary->setSpacing(0);
  texts->addLayout(summary);
  h->addLayout(texts, 1);
  auto* open = components::makeButton(QStringLiteral("Sihirbazı aç"), QStringLiteral("filled"));
  open->setObjectName(QStringLiteral("open-setup-wizard"));
  connect(open, &QPushButton::clicked, this, [this] { operations_setup::configureServiceArea(this, workspace_); });
  h->addWidget(open);

  // Rows with an empty action have no button and no hand cursor. Their values are left empty here
  // and filled in by the sync.
  auto* nameRow = new SettingRow(QStringLiteral("Merkez Adı"), QString(), QString(), QString(), {});
  auto* codeRow = new SettingRow(QStringLiteral("Merkez Kodu"), QString(), QString(), QString(), {});
  auto* next = new SettingRow(QStringLiteral("Kurye ve Restoranlarınızı Davet Edin"),
                              QStringLiteral("Davet bağlantısını kopyalayın ya da WhatsApp'ta paylaşın."), QString(),
                              QStringLiteral("Davet et"), [this] { showPage(QStringLiteral("invite")); });
  auto* page = rowsPage({heading(QStringLiteral("Kurulum"), QStringLiteral("Merkezinizi çalışmaya hazırlayan adımlar.")),
                         card(QString(), {wizard}), card(QStringLiteral("Merkez Bilgileri"), {nameRow, codeRow}),
                         card(QStringLiteral("Sonraki Adımlar"), {next})});
  // The page follows the workspace: the labels change in place.
  auto lines = std::make_shared<QList<QLabel*>>();
  // Brings everything on the page that depends on the centre up to date. The list of labels is
  // shared through a pointer because the lambda is copied into the connection; the first direct
  // call and the later signals must see the same labels.
  auto sync = [this, pill, summary, nameRow, codeRow, lines] {
    const auto& center = workspace_.center();
    // Only the status "REQUIRED" counts as missing. Any other text, or none, shows the setup as
    // completed.
    const bool missing = data::textOf(data::member(center, "operationsSetupStatus")) == QLatin1String("REQUIRED");
    pill->setObjectName(missing ? QStringLiteral("setup-missing") : QStringLiteral("setup-done"));
    pill->set(missing ? QStringLiteral("PENDING") : QStringLiteral("COMPLETED"), missing ? QStringLiteral("Eksik") : QStringLiteral("Tamamlandı"),
              missing ? Tone::warning : Tone::success);
    const auto rows = missing ? std::vector<std::pair<QString, QString>>() : operations_setup::setupSummaryRows(center, mainZone(workspace_));
    // Labels are reused and added only when there are too few. If three rows shrink to two, the
    // third label is hidden, and it is filled and shown again once a third row returns. Setup that
    // is missing gives no rows, which hides them all.
    for (size_t i = 0; i < rows.size(); ++i) {
      if (int(i) == lines->size()) {
        auto* l = components::makeLabel(QString(), TextStyle::small, nullptr, theme::color(theme::mutedInk));
        summary->addWidget(l);
        lines->append(l);
      }
      (*lines)[i]->setObjectName(QStringLiteral("setup-summary-") + rows[i].first);
      (*lines)[i]->setText(rows[i].first + QStringLiteral(": ") + rows[i].second);
      (*lines)[i]->show();
    }
    for (int i = int(rows.size()); i < lines->size(); ++i) (*lines)[i]->hide();
    nameRow->setValue(settings::_orDash(data::textOf(data::member(center, "name"))));
    codeRow->setValue(settings::_orDash(data::textOf(data::member(center, "registrationCode"))));
  };
  sync();
  // The page is the connection's context, so replacing the page ends the updates and the lambda
  // cannot reach its deleted labels.
  connect(&workspace_, &Workspace::changed, page, sync);
  return page;
}

// Nothing here depends on the workspace record, so the page needs no connection to its changes.
// Whether there is a handler for past orders is checked at the click.
QWidget* SettingsView::operationsPage() {
  return rowsPage({heading(QStringLiteral("Operasyon")),
                   card(QStringLiteral("Canlı Operasyon"),
                        {new SettingRow(QStringLiteral("Geçmiş Siparişler"),
                                        QStringLiteral("Siparişlerin tüm ayrıntılarını, hareket geçmişini ve işlemlerini açın."), QString(),
                                        QStringLiteral("Aç"),
                                        [this] {
                                          if (onPastOrders_) onPastOrders_();
                                        },
                                        nullptr, false, QStringLiteral("settings-order-history")),
                         new SettingRow(QStringLiteral("Adres Değişiklikleri"),
                                        QStringLiteral("Teslimat adresi değişen siparişler: eski ve yeni adres, ücret değişikliği."), QString(),
                                        QStringLiteral("Aç"), [this] { showPage(QStringLiteral("address-changes")); }, nullptr, false,
                                        QStringLiteral("settings-dropoff-address-changes"))})});
}

QWidget* SettingsView::dispatchPage() {
  // This reference is used only while the page is being built. The handler below asks the
  // workspace for the centre again, because the record may have been replaced by then.
  const auto& center = workspace_.center();
  auto* mode = new SettingRow(QStringLiteral("Alan Kontrolü"),
                              QStringLiteral("Siparişin alanınızın içinde sayılması için restorana mı, müşteriye mi, ikisine mi bakılacağı."),
                              data::label(data::textOf(data::member(center, "zoneMatchMode"))), QString(),
                              [this] { edit(QStringLiteral("Alan Kontrolü"), QStringLiteral("UpdateOperationZoneMatchModeInputSchema"), QStringLiteral("zone-match-mode")); },
                              nullptr, false, QStringLiteral("settings-zone-match-mode"));
  auto* capacity = new SettingRow(
      QStringLiteral("Otomatik Atama Kapasitesi"),
      QStringLiteral("Otomatik atamanın bir kuryeye aynı anda verebileceği en fazla paket. Elle atama ve kurye havuzu bu sınıra bağlı değildir."),
      capacityValue(center), QString(),
      [this] { edit(QStringLiteral("Otomatik Atama Kapasitesi"), QStringLiteral("UpdateCourierCapacityInputSchema"), QStringLiteral("courier-capacity"), true); },
      nullptr, false, QStringLiteral("settings-automatic-capacity"));
  auto* pool = new SettingRow(QStringLiteral("Özel Sipariş Havuzu"),
                              QStringLiteral("Eklediğiniz kuryeler, çalışırken atanmamış bütün siparişleri görür ve dilediğini üstlenir. Başlangıçta kimse yoktur."),
                              settings_dispatch::specialPoolValue(center), QStringLiteral("Yönet"),
                              [this] { special_order_pool::openSpecialOrderPool(this, workspace_); }, nullptr, false,
                              QStringLiteral("settings-special-order-pool"));
  auto* page = rowsPage({heading(QStringLiteral("Sipariş Dağıtımı"),
                                 QStringLiteral("Siparişlerin kuryelere nasıl gideceği. Elle ve otomatik gönderim bu ayarlara uyar.")),
                         new H3DispatchSettingsSection(workspace_), new H3LearnedValuesSection(workspace_),
                         card(QStringLiteral("Nasıl Gönderilsin"), {mode}), card(QStringLiteral("Kapasiteler"), {capacity}),
                         card(QStringLiteral("Özel Sipariş Havuzu"), {pool})});
  page->setProperty("settingsDispatch", true);
  // The three rows sit inside the page, which is also the connection's context, so the plain
  // pointers are valid for as long as the signal can arrive. Only the values change; the rows and
  // their actions stay.
  connect(&workspace_, &Workspace::changed, page, [this, mode, capacity, pool] {
    const auto& c = workspace_.center();
    mode->setValue(data::label(data::textOf(data::member(c, "zoneMatchMode"))));
    capacity->setValue(capacityValue(c));
    pool->setValue(settings_dispatch::specialPoolValue(c));
  });
  return page;
}

// Runs in a fixed order: refresh the workspace, build the path, read the centre's stamp, then open
// the form. A failure at any step shows a notice and opens nothing. The suffix names the setting
// in the path, and the schema decides the form.
void SettingsView::edit(const QString& title, const QString& schema, const QString& suffix, bool capacityBanner) {
  // The view may be closed while a refresh or a form is still open. The QPointer then reads as
  // null, and each continuation checks it before touching a member.
  QPointer<SettingsView> self(this);
  workspace_.refresh().then(this, [self, title, schema, suffix, capacityBanner](const Task<void>&) {
    if (!self) return;
    Workspace& ws = self->workspace_;
    // The continuation ignores the task it is given and asks the workspace for its error instead,
    // so a failed refresh stops here and no form opens on old data.
    if (ws.error()) {
      components::notice(self, *ws.error(), true);
      return;
    }
    QString path;
    try {
      path = settings::centerSettingPath(ws.centerId(), suffix);
    } catch (...) {
      components::notice(self, api::friendlyError(std::current_exception()), true);
      return;
    }
    forms::ContractOptions options;
    // The centre's stamp goes back exactly as read (null when missing); one of another kind
    // opens no form, and the centre is read again.
    try {
      options.hidden = json::object{
          {"expectedUpdatedAt", api::stampAsRead(data::member(ws.center(), "updatedAt"), api::Stamp::text)}};
    } catch (...) {
      components::notice(self, api::friendlyError(std::current_exception()), true);
      ws.refresh(true);
      return;
    }
    // The starting values come from the same record as the stamp above, so what the user sees and
    // what the stamp stands for belong together.
    options.initial = ws.center();
    if (capacityBanner) {
      options.header = [](QWidget*, const forms::ContractFormScope&) -> QWidget* {
        auto* holder = new QWidget;
        auto* v = new QVBoxLayout(holder);
        v->setContentsMargins(0, 0, 0, 16);
        auto* banner = new components::InlineBanner(
            QStringLiteral("Yalnız otomatik atamaları sınırlar. Elle atama ve kuryenin havuzdan paket alması bu sınıra bağlı değildir."), Tone::info);
        banner->setObjectName(QStringLiteral("automatic-capacity-scope"));
        v->addWidget(banner);
        return holder;
      };
    }
    // Only a failure is handled here. The form's result is not read, because the rows take their
    // new values from the workspace when it reports a change.
    forms::editContract(self, ws, path, schema, title, std::move(options)).then(self, [self](const Task<std::optional<json::value>>& t) {
      if (!self) return;
      if (t.isFailed()) components::notice(self, api::friendlyError(t.error()), true);
    });
  });
}

QWidget* SettingsView::mapPage() {
  json::object settingsObject = data::obj(data::member(workspace_.center(), "mapAppearanceSettings"));
  // The colours are read once while the page is built, and no connection keeps them current. A new
  // colour appears when the page is built again.
  const auto draft = MapAppearanceDraft::fromSettings(settingsObject);
  auto* trailing = new QWidget;
  auto* h = new QHBoxLayout(trailing);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  for (auto [state, tip] : {std::pair{CourierState::assignable, QStringLiteral("Boşta")}, std::pair{CourierState::full, QStringLiteral("Dolu")}}) {
    auto* dot = new QLabel;
    dot->setFixedSize(16, 16);
    dot->setToolTip(tip);
    // A radius of 8 pixels on a label of 16 by 16 makes the square a circle. The fill is the
    // colour the draft gives for the courier state.
    dot->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 8px;")
                           .arg(draft.color(state).name())
                           .arg(theme::hex(theme::swatchLine)));
    h->addWidget(dot);
  }
  h->addSpacing(8);
  auto* edit = components::makeButton(QStringLiteral("Düzenle"), QStringLiteral("outlined"));
  edit->setObjectName(QStringLiteral("map-appearance-open"));
  edit->setFixedHeight(30);
  // The trailing widget replaces the row's own button, so this one has to be connected by hand. It
  // runs the same action as a click elsewhere on the row.
  connect(edit, &QPushButton::clicked, this, [this] { editMapAppearance(); });
  h->addWidget(edit);
  return rowsPage({heading(QStringLiteral("Harita"), QStringLiteral("Kuryelerin haritada nasıl görüneceği.")),
                   card(QString(), {new SettingRow(QStringLiteral("Kurye İşaret Renkleri"),
                                                   QStringLiteral("Boşta ve dolu kuryelerin haritadaki rengi ve ne kadar belirgin görüneceği."),
                                                   QString(), QString(), [this] { editMapAppearance(); }, trailing)})});
}

void SettingsView::editMapAppearance() {
  QPointer<SettingsView> self(this);
  // The dialog opens only after a refresh without error, so it starts from the current appearance
  // settings.
  workspace_.refresh().then(this, [self](const Task<void>&) {
    if (!self) return;
    if (self->workspace_.error()) {
      components::notice(self, *self->workspace_.error(), true);
      return;
    }
    map_appearance::showMapAppearanceDialog(self, self->workspace_).then(self, [self](const Task<bool>& saved) {
      if (!self) return;
      if (saved.isFailed()) {
        components::notice(self, api::friendlyError(saved.error()), true);
        return;
      }
      // A result of false means nothing was saved, so there is neither a notice nor a rebuild.
      if (!saved.get()) return;
      components::notice(self, QStringLiteral("Kurye işaret renkleri kaydedildi."));
      // Rebuilding is what brings the new colours into the dots. The section is read now and not
      // remembered from the start, so a user who has moved on in the meantime stays on the group
      // then open.
      self->showPage(self->section_);
    });
  });
}

QWidget* SettingsView::accountsPage() {
  Api& api = workspace_.api();
  const json::object user = api.user();
  auto* password = card(QString(), {new SettingRow(QStringLiteral("Parolayı Değiştir"), QString(),
                                                   settings::_orDash(data::textOf(data::member(user, "email"))), QStringLiteral("Değiştir"),
                                                   [this] { account_dialogs::showChangePassword(this, workspace_.api()); }, nullptr, false,
                                                   QStringLiteral("change-password"))});
  // Stays null for users who are not centre staff. Both branches below have to cope with that: one
  // hands the pointer on as it is, the other leaves out the card.
  SettingRow* deletion = nullptr;
  if (data::textOf(data::member(user, "role")) == QLatin1String("CENTER_STAFF")) {
    // Ownership is settled while the page is built and captured by value, so the description and
    // the dialog agree even if the user record changes later.
    const bool owner = centerOwner(user);
    deletion = new SettingRow(QStringLiteral("Hesabımı Sil"),
                              owner ? QStringLiteral("Oturumlarınız hemen kapanır, hesabınız 30 gün sonra silinir. Merkezin tek ana yetkilisiyseniz önce başka birini ana yetkili yapın.")
                                    : QStringLiteral("Oturumlarınız hemen kapanır; hesabınız 30 gün sonra kalıcı olarak silinir."),
                              QString(), QStringLiteral("Sil"),
                              [this, owner] { account_dialogs::requestAccountDeletion(this, workspace_.api(), owner); }, nullptr, true,
                              QStringLiteral("delete-account"));
  }
  // The password card and the deletion row are each handed over in just one of the two branches,
  // as a widget can have only one place. The gaps are empty widgets because StaffAccounts takes a
  // list of widgets, which has no room for layout spacing.
  if (api.canManageStaff()) {
    auto* sessions = new DeviceSessions(workspace_, deletion);
    auto* gap1 = new QWidget;
    gap1->setFixedHeight(16);
    auto* gap2 = new QWidget;
    gap2->setFixedHeight(16);
    auto* staff = new StaffAccounts(workspace_, {heading(QStringLiteral("Hesaplar")), sessions, gap1, password, gap2});
    staff->setMaximumWidth(920);
    return settings::scrollingPage(staff);
  }
  QList<QWidget*> items{heading(QStringLiteral("Hesaplar")), password};
  if (deletion) items << card(QString(), {deletion});
  return rowsPage(items);
}

// The preference is stored before the change is announced, because listeners such as the switch on
// the app page read the stored value again when the signal arrives.
void SettingsView::setSound(bool on) {
  preferences_.setValue(QStringLiteral("notification.sound"), on);
  components::preferenceChanges().bump();
}

QWidget* SettingsView::appPage() {
  auto* sound = new QCheckBox;
  sound->setObjectName(QStringLiteral("notification-sound"));
  sound->setProperty("variant", QStringLiteral("switch"));
  sound->setCursor(Qt::PointingHandCursor);
  // Sound counts as on while nothing has been stored. The handler below uses the same default;
  // with a different one the switch would jump at the first change of any preference.
  sound->setChecked(preferences_.boolValue(QStringLiteral("notification.sound"), true));
  connect(sound, &QCheckBox::toggled, this, [this](bool on) { setSound(on); });
  // The switch follows the stored preference wherever it changes (the top bar included).
  connect(&components::preferenceChanges(), &components::PreferenceChanges::changed, sound, [this, sound] {
    const bool on = preferences_.boolValue(QStringLiteral("notification.sound"), true);
    // This ends the circle from switch to setSound() to signal and back: after a click the switch
    // already equals the stored value and nothing happens. When the value was changed elsewhere,
    // the blocker moves the switch without a toggled signal, so it is not stored a second time.
    if (sound->isChecked() != on) {
      QSignalBlocker block(sound);
      sound->setChecked(on);
    }
  });
  // A click on the row does not move the switch itself. It stores the opposite of the present
  // state, and the change signal then moves the switch to match.
  auto* soundRow = new SettingRow(QStringLiteral("Bildirimlerde Ses Çal"), QStringLiteral("Uygulama açıkken yeni bildirimler sesle haber verilir."),
                                  QString(), QString(), [this, sound] { setSound(!sound->isChecked()); }, sound);

  // The entries in keys are alternatives for the same action and not a sequence; the loop below
  // puts "veya" between them.
  struct Line {
    QString text;
    QStringList keys;
  };
  const QList<Line> lines = {
      {QStringLiteral("Ara / komut paleti"), {QStringLiteral("Ctrl+K")}},
      {QStringLiteral("Mesaj kutusunu aç / kapat"), {QStringLiteral("Ctrl+J")}},
      {QStringLiteral("Ekranlar arasında geçiş (soldaki sırayla)"),
       {QStringLiteral("Ctrl+") + settings::screenSwitchDigits(workspace_.api().canWriteFinance())}},
      {QStringLiteral("Menüyü daralt / genişlet"), {QStringLiteral("Ctrl+B")}},
      {QStringLiteral("Verileri yenile"), {QStringLiteral("F5")}},
      {QStringLiteral("Açık paneli kapat"), {QStringLiteral("Esc")}},
      {QStringLiteral("Kısayollar penceresi"), {QStringLiteral("?"), QStringLiteral("Ctrl+/")}},
      {QStringLiteral("Listede gezin ve aç"), {QStringLiteral("↑ ↓  Enter")}},
      {QStringLiteral("Mesajı gönder"), {QStringLiteral("Enter")}},
      {QStringLiteral("Mesajda yeni satır"), {QStringLiteral("Shift+Enter")}},
  };
  QList<QWidget*> shortcutRows;
  for (const auto& line : lines) {
    auto* row = new QWidget;
    row->setFixedHeight(36);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 0, 16, 0);
    h->addWidget(components::makeLabel(line.text, TextStyle::body), 1);
    // The joining word comes before every key but the first, so two keys get one and a single key
    // gets none. The accessible name repeats the key text for screen readers.
    for (int i = 0; i < line.keys.size(); ++i) {
      if (i > 0) h->addWidget(components::makeLabel(QStringLiteral("veya"), TextStyle::small, nullptr, theme::color(theme::mutedInk)));
      auto* key = new components::KeyHint(line.keys[i]);
      key->setObjectName(QStringLiteral("shortcut-key"));
      key->setAccessibleName(line.keys[i]);
      h->addWidget(key);
    }
    shortcutRows << row;
  }
  QList<QWidget*> items{heading(QStringLiteral("Uygulama"), QStringLiteral("Bu bilgisayardaki Velmora Operasyon uygulaması.")),
                        card(QStringLiteral("Bildirimler"), {soundRow})};
  // Without an updates object there is no update panel, and the cards before and after it simply
  // follow one another.
  if (updates_) items << new UpdatePanel(*updates_);
  items << card(QStringLiteral("Klavye Kısayolları"), shortcutRows, QStringLiteral("settings-shortcuts"));
  items << card(QStringLiteral("Hakkında"),
                {new SettingRow(QStringLiteral("Açık Kaynak Lisansları"), QStringLiteral("Uygulamada kullanılan açık kaynak yazılımların lisansları."),
                                QString(), QStringLiteral("Göster"), [this] { settings::openLicencePage(this); })});
  return rowsPage(items);
}
