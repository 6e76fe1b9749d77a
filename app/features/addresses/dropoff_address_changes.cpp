/*
 * Lists a centre's address changes as cards and loads further pages on request. load() fetches the
 * first page and replaces the list, while loadMore() appends the page behind nextCursor_. Both
 * share requestCount_, which tells an answer whether the list it was asked for is still current.
 * The outcome goes into members, and sync() derives from them which widgets are visible. A card's
 * button passes the entry through open() to the order callback given to the constructor.
 */
#include "features/addresses/dropoff_address_changes.h"

#include "core/api.h"
#include "core/data.h"
#include "core/kurus.h"
#include "core/workspace.h"
#include "kit/app_icon_button.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/error_line.h"
#include "kit/info_line.h"
#include "kit/kept_rows.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QUrl>
#include <QVBoxLayout>

namespace json = boost::json;

namespace dropoff_address_changes {

// A role other than courier or admin, or none at all, reads as "Operasyon". The name is added when
// there is one, so ADMIN with " Ada " gives "Yönetici Ada".
QString changeAuthor(const json::object& entry) {
  const json::value& by = data::member(entry, "changedBy");
  const QString role = data::textOf(data::member(by, "role"));
  QString who = role == QLatin1String("COURIER") ? QStringLiteral("Kurye")
                : role == QLatin1String("ADMIN") ? QStringLiteral("Yönetici")
                                                 : QStringLiteral("Operasyon");
  const QString name = data::textOf(data::member(by, "name")).trimmed();
  if (!name.isEmpty()) who += QLatin1Char(' ') + name;
  return who;
}

// An unchanged amount is still shown, once and without the arrow, so a card has a value on both
// price lines even if just one of them moved.
QString priceLine(const json::value& previous, const json::value& next) {
  // (data::money writes a price beyond the 64-bit range as "—")
  if (kurus::of(previous) == kurus::of(next)) return data::money(next);
  return data::money(previous) + QStringLiteral(" → ") + data::money(next);
}

// Prefers the live order, which holds the full record. An order no longer in that list is replaced
// by a small record with id, display code and restaurant, enough to say which order is meant.
json::object orderRecordFor(const RecordList& liveOrders, const json::object& entry) {
  const QString id = data::textOf(data::member(entry, "orderId"));
  for (const json::object& order : liveOrders)
    if (data::sameId(data::member(order, "id"), id)) return order;
  return json::object{{"id", id.toStdString()},
                      {"displayCode", data::member(entry, "orderDisplayCode")},
                      {"restaurantId", data::member(entry, "restaurantId")}};
}

}  // namespace dropoff_address_changes

using namespace dropoff_address_changes;

DropoffAddressChangesPage::DropoffAddressChangesPage(Workspace& workspace, std::function<void()> onBack,
                                                     std::function<void(const json::object&)> onOrder, QWidget* parent)
    : QWidget(parent), workspace_(workspace), onBack_(std::move(onBack)), onOrder_(std::move(onOrder)) {
  setObjectName(QStringLiteral("dropoff-address-changes"));
  setMaximumWidth(920);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  // Keeps the content at the top left when the page gets more room than it needs.
  layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  auto* header = new QHBoxLayout;
  auto* back = new components::AppIconButton(QStringLiteral("chevron_left"), QStringLiteral("Geri"), std::nullopt, [this] {
    if (onBack_) onBack_();
  });
  back->setObjectName(QStringLiteral("dropoff-address-changes-back"));
  header->addWidget(back);
  header->addWidget(components::makeLabel(QStringLiteral("Adres Değişiklikleri"), theme::TextStyle::pageTitle, this), 1);
  auto* refresh = new components::AppIconButton(QStringLiteral("refresh"), QStringLiteral("Yenile"), std::nullopt, [this] { load(); });
  refresh->setObjectName(QStringLiteral("dropoff-address-changes-refresh"));
  header->addWidget(refresh);
  layout->addLayout(header);

  loader_ = new velmora_loader::VelmoraLoadingView(56, this);
  layout->addWidget(loader_, 1);
  errorLine_ = new components::ErrorLine(QString(), [this] { load(); }, true, this);
  errorLine_->setObjectName(QStringLiteral("dropoff-address-changes-error"));
  layout->addWidget(errorLine_, 1);
  empty_ = new components::EmptyState(QStringLiteral("Adres Değişikliği Yok"), QString(), QStringLiteral("edit"), nullptr, this);
  empty_->setObjectName(QStringLiteral("dropoff-address-changes-empty"));
  layout->addWidget(empty_, 1);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("dropoff-address-changes-list"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget(scroll_);
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  cards_ = new QVBoxLayout;
  cards_->setSpacing(10);
  column->addLayout(cards_);
  // This line has no retry action of its own, because the button below it sends the same request
  // again.
  moreErrorLine_ = new components::ErrorLine(QString(), {}, false, inner);
  moreErrorLine_->setObjectName(QStringLiteral("dropoff-address-changes-more-error"));
  column->addWidget(moreErrorLine_);
  // The button has no text itself; the label inside it carries the text and the busy state. The
  // minimum width set below stops the button from shrinking with its content.
  more_ = components::makeButton(QString(), QStringLiteral("outlined"), inner);
  more_->setObjectName(QStringLiteral("dropoff-address-changes-more"));
  moreLabel_ = new components::BusyLabel(QStringLiteral("Daha Fazla"), false, QColor(), 18, more_);
  auto* moreLayout = new QHBoxLayout(more_);
  moreLayout->setContentsMargins(16, 0, 16, 0);
  moreLayout->addWidget(moreLabel_);
  more_->setMinimumWidth(130);
  connect(more_, &QPushButton::clicked, this, &DropoffAddressChangesPage::loadMore);
  column->addWidget(more_, 0, Qt::AlignLeft);
  column->addStretch(1);
  scroll_->setWidget(inner);
  layout->addWidget(scroll_, 1);

  // sync() touches nearly every widget made above without checking for null, so it can only run
  // once they all exist. The same holds for load(), whose answer also fills the card column.
  sync();
  load();
}

QString DropoffAddressChangesPage::pathFor(const std::optional<QString>& cursor) const {
  QString path = api::path(QStringLiteral("centers"), workspace_.centerId(), QStringLiteral("dropoff-address-changes")) +
                 QStringLiteral("?limit=") + QString::number(kPageSize);
  // The cursor is escaped because it goes into the query as data: a "+" or "&" in it would
  // otherwise change the request. A cursor "a+b" is sent as a%2Bb.
  if (cursor) path += QStringLiteral("&before=") + QString::fromLatin1(QUrl::toPercentEncoding(*cursor));
  return path;
}

// Fetches the first page again, for the start, the refresh button and a retry. loaded_ is not
// reset, so a list already on screen stays there while the request runs.
void DropoffAddressChangesPage::load() {
  const int serial = ++requestCount_;
  error_.clear();
  sync();
  Task<json::value> request;
  // An exception thrown while the request is being made becomes a failed task, so it reaches the
  // same handler as a failed answer.
  try {
    request = workspace_.api().request(pathFor(std::nullopt));
  } catch (...) {
    request = Task<json::value>::failed(std::current_exception());
  }
  request.then(this, [this, serial](const Task<json::value>& t) {
    // Only the newest load may write. After two quick refreshes with serials 2 and 3, the answer
    // to 2 is dropped whichever arrives first.
    if (serial != requestCount_) return;
    if (t.isFailed()) {
      error_ = api::friendlyError(t.error());
      sync();
      return;
    }
    const json::value& reply = t.get();
    items_.clear();
    for (const json::value& item : data::rows(data::member(reply, "items"))) items_.push_back(item.as_object());
    const json::value& cursor = data::member(reply, "nextCursor");
    // Anything but a string, such as null or a missing member, means there is no further page and
    // hides the button.
    nextCursor_ = cursor.is_string() ? std::optional<QString>(data::textOf(cursor)) : std::nullopt;
    loaded_ = true;
    // The message belonged to a page of the list that has just been replaced.
    moreError_.clear();
    syncCards();
    sync();
  });
}

void DropoffAddressChangesPage::loadMore() {
  // Without a cursor the request would bring the first page again, and a second click during a
  // request would ask for the same page twice.
  if (!nextCursor_ || nextCursor_->isEmpty() || loadingMore_) return;
  // Reads the counter without raising it: a further page belongs to the current list and must not
  // make a running load() stale.
  const int serial = requestCount_;
  loadingMore_ = true;
  moreError_.clear();
  sync();
  Task<json::value> request;
  try {
    request = workspace_.api().request(pathFor(nextCursor_));
  } catch (...) {
    request = Task<json::value>::failed(std::current_exception());
  }
  request.then(this, [this, serial](const Task<json::value>& t) {
    // Cleared before any of the returns below, or the button would stay disabled after a failure
    // or a dropped answer.
    loadingMore_ = false;
    if (t.isFailed()) {
      moreError_ = api::friendlyError(t.error());
      sync();
      return;
    }
    // A reload began after this page was requested, so its entries continue a list that is being
    // replaced. With serial 3 here and 4 after a refresh, they are left out.
    if (serial != requestCount_) {
      sync();
      return;
    }
    const json::value& reply = t.get();
    // Entries can move between pages when new changes arrive in the meantime. With A and B shown
    // and a page of B and C, only C is added.
    QSet<QString> seen;
    for (const json::object& item : items_) seen.insert(data::textOf(data::member(item, "id")));
    for (const json::value& item : data::rows(data::member(reply, "items"))) {
      const QString id = data::textOf(data::member(item, "id"));
      // an entry without an id is never taken for another one without an id
      if (!id.isEmpty() && seen.contains(id)) continue;
      // Recorded at once, so an id repeated within the same page is skipped as well.
      seen.insert(id);
      items_.push_back(item.as_object());
      cards_->addWidget(card(items_.back()));
    }
    const json::value& cursor = data::member(reply, "nextCursor");
    nextCursor_ = cursor.is_string() ? std::optional<QString>(data::textOf(cursor)) : std::nullopt;
    sync();
  });
}

void DropoffAddressChangesPage::open(const json::object& entry) {
  if (onOrder_) onOrder_(orderRecordFor(workspace_.orders(), entry));
}

// Builds the card without a parent; the layout it is added to takes it over. The object names
// carry the entry's id, so the card and its button can be found one by one.
QWidget* DropoffAddressChangesPage::card(const json::object& entry) {
  const QString id = data::textOf(data::member(entry, "id"));
  auto* frame = new QFrame;
  frame->setObjectName(QStringLiteral("dropoff-address-change-") + id);
  theme::setRole(frame, "card");
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(6);
  auto* top = new QHBoxLayout;
  QString code = data::textOf(data::member(entry, "orderDisplayCode"));
  // Falls back to the order id when there is no display code. Empty parts are left out before
  // joining, so a title has no loose separator: "#A12 · Lokanta", or just "#A12".
  if (code.isEmpty()) code = data::textOf(data::member(entry, "orderId"));
  QStringList head;
  if (!code.isEmpty()) head << QStringLiteral("#") + code;
  const QString restaurant = data::textOf(data::member(entry, "restaurantName")).trimmed();
  if (!restaurant.isEmpty()) head << restaurant;
  auto* title = components::makeLabel(head.join(QStringLiteral(" · ")), theme::TextStyle::bodyStrong, frame);
  title->setObjectName(QStringLiteral("dropoff-address-change-title"));
  top->addWidget(title, 1);
  top->addWidget(components::makeLabel(data::dateLabel(data::member(entry, "changedAt")), theme::TextStyle::small, frame,
                                       theme::color(theme::mutedInk)));
  column->addLayout(top);
  // Changes made by a courier get their own colour, so they stand out from those made by staff.
  const bool courier = data::textOf(data::member(data::member(entry, "changedBy"), "role")) == QLatin1String("COURIER");
  auto* who = components::makeLabel(changeAuthor(entry), theme::TextStyle::bodyStrong, frame,
                                    courier ? theme::color(theme::courierChange) : theme::color(theme::mutedInk));
  who->setObjectName(QStringLiteral("dropoff-address-change-author"));
  column->addWidget(who);
  // Used for both the old and the new address. An address without text is shown as deleted instead
  // of leaving the line blank.
  auto address = [&](std::string_view key) {
    const QString text = data::textOf(data::member(data::member(entry, key), "fullText")).trimmed();
    return text.isEmpty() ? QStringLiteral("Adres bilgisi silinmiş") : text;
  };
  column->addWidget(new components::InfoLine(QStringLiteral("Eski adres"), address("previous"), frame));
  column->addWidget(new components::InfoLine(QStringLiteral("Yeni adres"), address("next"), frame));
  // Fee and earning are left out entirely, labels included, for a user without the finance right.
  if (workspace_.api().canWriteFinance()) {
    auto* fee = new components::InfoLine(
        QStringLiteral("Hizmet bedeli"),
        priceLine(data::member(entry, "previousDeliveryFeeKurus"), data::member(entry, "nextDeliveryFeeKurus")), frame);
    fee->setObjectName(QStringLiteral("dropoff-address-change-fee"));
    column->addWidget(fee);
    auto* earning = new components::InfoLine(
        QStringLiteral("Hak ediş"),
        priceLine(data::member(entry, "previousCourierEarningKurus"), data::member(entry, "nextCourierEarningKurus")), frame);
    earning->setObjectName(QStringLiteral("dropoff-address-change-earning"));
    column->addWidget(earning);
  }
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* openButton = components::makeButton(QStringLiteral("Siparişi aç"), QStringLiteral("text"), frame);
  openButton->setObjectName(QStringLiteral("dropoff-address-change-order-") + id);
  // The button outlives this call, and load() clears items_, so the handler keeps its own copy of
  // the entry and not a reference.
  const json::object copy = entry;
  connect(openButton, &QPushButton::clicked, this, [this, copy] { open(copy); });
  actions->addWidget(openButton);
  column->addLayout(actions);
  return frame;
}

// The cards are kept by change: a reload or a further page keeps the ones already shown
// (with the pointer over their buttons); one is made anew only when its record changed.
void DropoffAddressChangesPage::syncCards() {
  // The first function gives the key a card is kept under, the second the content whose change
  // calls for a new card, the third builds it. An entry without an id uses its whole text as key,
  // so different entries of that kind do not share one empty key.
  kept_rows::follow(
      cards_, cardsById_, items_,
      [](const json::object& entry) {
        const QString id = data::textOf(data::member(entry, "id"));
        return id.isEmpty() ? QString::fromStdString(json::serialize(entry)) : id;
      },
      [](const json::object& entry) { return QString::fromStdString(json::serialize(entry)); },
      [this](const json::object& entry) { return card(entry); });
}

// Safe to repeat at any time, since it only reads members and sets widgets. Until the first
// success either the loader or the error line is visible; from then on it is the empty state or
// the list. The button for more depends on a non-empty cursor alone.
void DropoffAddressChangesPage::sync() {
  loader_->setVisible(!loaded_ && error_.isEmpty());
  errorLine_->setMessage(error_);
  errorLine_->setVisible(!loaded_ && !error_.isEmpty());
  empty_->setVisible(loaded_ && items_.empty());
  scroll_->setVisible(loaded_ && !items_.empty());
  moreErrorLine_->setMessage(moreError_);
  moreErrorLine_->setVisible(!moreError_.isEmpty());
  more_->setVisible(nextCursor_ && !nextCursor_->isEmpty());
  more_->setEnabled(!loadingMore_);
  moreLabel_->setBusy(loadingMore_);
}
