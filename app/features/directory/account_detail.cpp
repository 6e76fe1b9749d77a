/*
 * Lays an account's detail beside or over a list, and fills that detail for one restaurant.
 * InlineDetailLayout places both widgets by hand from a panel width shared by its instances.
 * AccountDetail reads the account through a ResourceView; the first reply builds the child views
 * and each later one updates them in place. Two counters drive reading again: reload_ is the key
 * of the account itself, childReload_ is handed to the children that load their own data. Replies
 * may outlive the widget, so callbacks hold a QPointer and check it.
 */
#include "features/directory/account_detail.h"

#include "features/restaurants/restaurant_balance.h"
#include "features/restaurants/restaurant_courier_blocks.h"
#include "features/restaurants/restaurant_order_history.h"
#include "features/restaurants/restaurant_agreement.h"
#include "features/restaurants/restaurant_prep_times_entry.h"
#include "kit/notice_host.h"
#include "kit/forms/service_price.h"

#include "core/api.h"
#include "core/data.h"
#include "core/preferences.h"
#include "core/workspace.h"
#include "features/directory/accounts_view.h"
#include "features/orders/order_row.h"
#include "domain/sheet_rows.h"
#include "features/restaurants/restaurant_identity.h"
#include "features/restaurants/restaurant_lifecycle_actions.h"
#include "features/restaurants/restaurant_operation_settings.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/one_line_label.h"
#include "kit/overline.h"
#include "kit/panel.h"
#include "kit/plain_text.h"
#include "kit/status_pill.h"
#include "kit/forms/contract_dialog.h"
#include "kit/kept_rows.h"
#include "kit/navigator.h"
#include "kit/resource_view.h"
#include "kit/side_panel.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QDialog>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;

namespace account_detail {

// The first clamp keeps the maximum at kMinWidth or more, which the second needs, as std::clamp
// requires ordered bounds. The panel docks only if the list keeps 480 beside it and the 16 gap:
// with 1000 available, a width of 504 leaves exactly 480 and docks, while 505 leaves 479 and
// floats.
Geometry geometry(double available, double detailWidth) {
  const double maxWidth = std::clamp(available - 40, kMinWidth, kMaxWidth);
  const double width = std::clamp(detailWidth, kMinWidth, maxWidth);
  return {maxWidth, width, available - width - 16 >= 480};
}

// Returns nothing for a value that is missing or not a number, so the caller keeps the width it
// has. The finite check matters because NaN passes through std::clamp unchanged.
std::optional<double> storedWidth(const QVariant& value) {
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (!value.isValid() || !ok || !std::isfinite(number)) return std::nullopt;
  return std::clamp(number, kMinWidth, kMaxWidth);
}

// One width for the whole process, handed out by reference so that callers can write it. It is not
// limited to the window here; geometry() does that on each use.
double& sharedWidth() {
  static double width = kDefaultWidth;
  return width;
}

// Lays the saved record over the shown one only if its updatedAt is strictly later; on equal
// stamps the shown record stays. Members that only the shown record has are kept, so a partial
// saved record removes nothing.
json::object current(const json::object& record, const std::optional<json::object>& saved) {
  if (!saved) return record;
  const QString savedText = data::textOf(data::member(*saved, "updatedAt"));
  const QString shownText = data::textOf(data::member(record, "updatedAt"));
  const QDateTime savedAt = QDateTime::fromString(savedText, Qt::ISODateWithMs);
  const QDateTime shownAt = QDateTime::fromString(shownText, Qt::ISODateWithMs);
  // "…T10:00:00.5+03:00" and "…T07:00:01Z" do not sort as text the way they sort in time.
  const bool newer = savedAt.isValid() && shownAt.isValid() ? savedAt > shownAt : savedText > shownText;
  if (!newer) return record;
  json::object out = record;
  for (const auto& member : *saved) out[member.key()] = member.value();
  return out;
}

}  // namespace account_detail

// ---- layout ----------------------------------------------------------------------------

InlineDetailLayout::InlineDetailLayout(QWidget* list, Preferences& prefs, std::function<void()> onClose,
                                       QWidget* parent)
    : QWidget(parent), list_(list), prefs_(prefs), onClose_(std::move(onClose)) {
  // The list becomes a child placed by place(); there is no Qt layout here that would size it.
  list_->setParent(this);
  if (const auto stored = account_detail::storedWidth(prefs_.value(account_detail::kWidthKey))) {
    account_detail::sharedWidth() = *stored;
  }
}

account_detail::Geometry InlineDetailLayout::currentGeometry() const {
  return account_detail::geometry(width(), account_detail::sharedWidth());
}

void InlineDetailLayout::setDetail(QWidget* detail) {
  // The same detail again keeps its panel, and with it the state of the widgets inside.
  if (detail_ == detail) return;
  if (panel_) {
    panel_->hide();
    // Deleted later rather than at once, because this call may come from the panel's own close
    // callback, which is then still running. The pointer is cleared now so that place() does not
    // use the old panel.
    panel_->deleteLater();
    panel_ = nullptr;
  }
  detail_ = detail;
  if (detail) {
    const auto g = currentGeometry();
    SidePanel::Callbacks callbacks;
    callbacks.onResize = [this](double w) {
      // Stored as dragged; place() reads it back through geometry(), which limits it to the
      // present window. A wide choice therefore returns when a narrowed window grows again.
      account_detail::sharedWidth() = w;
      place();
    };
    // The preference is written once at the end of a drag, not at each step of it.
    callbacks.onResizeEnd = [this] { prefs_.setValue(account_detail::kWidthKey, account_detail::sharedWidth()); };
    callbacks.onClose = [this] {
      if (onClose_) onClose_();
    };
    panel_ =
        new SidePanel(detail, g.width, account_detail::kMinWidth, g.maxWidth, PanelSide::right, false, callbacks, this);
    panel_->setObjectName(QStringLiteral("inline-detail-panel"));
    panel_->show();
  }
  place();
}

void InlineDetailLayout::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// Docked, the list gives up room for the panel and the gap; otherwise it takes the full width and
// the panel lies over its right edge with a shadow. Both sides cut the panel width to the same
// whole number, so a width of 400.7 counts as 400 for each and the gap stays 16.
void InlineDetailLayout::place() {
  const auto g = currentGeometry();
  const bool docked = panel_ && g.docked;
  list_->setGeometry(0, 0, docked ? std::max(0, width() - static_cast<int>(g.width) - 16) : width(), height());
  if (!panel_) return;
  panel_->setWidth(g.width);
  panel_->setGeometry(width() - static_cast<int>(g.width), 0, static_cast<int>(g.width), height());
  if (!docked) {
    // Runs on each resize step, so a shadow already there is kept instead of making a new one
    // every time.
    if (!qobject_cast<QGraphicsDropShadowEffect*>(panel_->graphicsEffect())) {
      auto* shadow = new QGraphicsDropShadowEffect(panel_);
      shadow->setBlurRadius(24);
      shadow->setOffset(-4, 0);
      shadow->setColor(theme::color(theme::shadow));
      panel_->setGraphicsEffect(shadow);
    }
  } else {
    // Setting no effect also deletes the installed one, since the widget owns it.
    panel_->setGraphicsEffect(nullptr);
  }
  // Keeps the panel above the list where the two overlap.
  panel_->raise();
}

// ---- restaurant detail -----------------------------------------------------------------

namespace {
// A status other than the three named, including one not known here, reads as deleted.
QString statusWord(const QString& status) {
  if (status == QLatin1String("ACTIVE")) return QStringLiteral("Aktif");
  if (status == QLatin1String("PENDING")) return QStringLiteral("Onay bekliyor");
  if (status == QLatin1String("SUSPENDED")) return QStringLiteral("Pasif");
  return QStringLiteral("Silindi");
}
// A record without a status counts as active, so the header and the pill do not show it as
// deleted.
QString statusOf(const json::object& record) {
  const QString status = data::textOf(data::member(record, "status"));
  return status.isEmpty() ? QStringLiteral("ACTIVE") : status;
}
}  // namespace

AccountDetail::AccountDetail(Workspace& workspace, Navigator& navigator, json::object restaurant,
                             std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      navigator_(navigator),
      restaurant_(std::move(restaurant)),
      onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("account-detail-") + id());
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* icon = new QLabel();
  icon->setFixedSize(36, 36);
  icon->setAlignment(Qt::AlignCenter);
  theme::setRole(icon, "small-tile");
  icon->setPixmap(theme::icon(QStringLiteral("shop"), theme::color(theme::brand), 20).pixmap(20, 20));
  auto* refresh = new components::AppIconButton(QStringLiteral("refresh"), QStringLiteral("Yenile"), std::nullopt,
                                                [this] { refreshAll(); });
  auto* closeButton = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"),
                                                    QStringLiteral("Esc"), [this] { close(); });
  title_ = new components::OneLineLabel(QString(), theme::TextStyle::sectionTitle, nullptr);
  title_->setObjectName(QStringLiteral("panelTitle"));
  header_ = new PanelHeader(title_, QStringLiteral("RESTORAN"), icon, QString(), {refresh, closeButton});
  layout->addWidget(header_);
  // Works before the first load, since shown() then starts from the record given to the
  // constructor.
  syncHeader();

  auto* scroll = new QScrollArea();
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  content_ = new QWidget();
  contentLayout_ = new QVBoxLayout(content_);
  contentLayout_->setContentsMargins(16, 12, 16, 16);
  contentLayout_->setSpacing(12);
  scroll->setWidget(content_);
  QPointer<AccountDetail> self(this);
  body_ = new ResourceView(
      workspace_.clock(), ResourceView::Reads::record,
      [self]() -> Task<json::value> {
        // A read started after the widget is gone answers with an empty value and sends no
        // request.
        if (!self) return resolvedTask(json::value());
        return self->workspace_.api().request(self->path());
      },
      scroll, [this](const json::value& reply, const std::function<void()>&) { present(reply); }, reload_,
      QStringLiteral("restaurant-account-") + id(), this);
  layout->addWidget(body_, 1);
}

// Taken from the constructor's record and not from a loaded one, so paths, object names and
// matches stay the same through each load.
QString AccountDetail::id() const { return data::textOf(data::member(restaurant_, "id")); }

QString AccountDetail::path() const {
  return api::path(QStringLiteral("center"), QStringLiteral("accounts"), QStringLiteral("restaurants"), id());
}

QString AccountDetail::agreementPath(const QString& restaurantId) {
  return api::path(QStringLiteral("restaurants"), restaurantId, QStringLiteral("agreement"));
}

// Starts from the last loaded record, or from the constructor's while nothing is loaded. The
// workspace's copy is laid over it only when its updatedAt is later, so an old list entry cannot
// undo a fresh load.
json::object AccountDetail::shown() const {
  json::object record = loaded_ ? *loaded_ : restaurant_;
  // The Workspace's copy when it is newer (a change made elsewhere, a status change).
  for (const json::object& r : workspace_.restaurants())
    if (data::sameId(data::member(r, "id"), id())) {
      record = account_detail::current(record, r);
      break;
    }
  return current(record);
}

void AccountDetail::syncHeader() {
  const json::object record = shown();
  title_->setText(data::textOf(data::member(record, "name")));
  header_->setSubtitle(statusWord(statusOf(record)));
}

// Takes a reply with a restaurant and a user. An empty restaurant keeps the record loaded before,
// while the user is replaced each time. Both are stored before build(), which reads them.
void AccountDetail::present(const json::value& value) {
  const json::object reply = data::obj(value);
  json::object restaurant = data::obj(data::member(reply, "restaurant"));
  if (!restaurant.empty()) loaded_ = std::move(restaurant);
  user_ = data::obj(data::member(reply, "user"));
  // The views are made once and then follow each load in place.
  if (!status_) build();
  const json::object shownRecord = shown();
  status_->set(statusOf(shownRecord));
  identity_->setRecord(shownRecord, data::textOf(data::member(user_, "email")));
  // Exists only if finance could be written when the views were built.
  if (fee_) {
    std::optional<json::array> bands;
    if (const json::array* list = data::member(shownRecord, "deliveryFeeDistanceBands").if_array()) bands = *list;
    const json::value& fee = data::member(shownRecord, "deliveryFeeKurus");
    fee_->setInputs(kurus::of(fee), bands, std::nullopt, fee);
  }
  operation_->setRecord(shownRecord, childReload_);
  lifecycle_->setRecord(shownRecord);
  syncChildren();
  syncHeader();
  syncActive();
}

// Runs once, at the first reply. Its order of addWidget() calls is the order on the page, and the
// right to write finance is read here a single time, so the balance and fee cards are either made
// now or not at all.
void AccountDetail::build() {
  const json::object restaurant = shown();
  auto* top = new QWidget();
  auto* topRow = new QHBoxLayout(top);
  topRow->setContentsMargins(0, 0, 0, 0);
  status_ = new components::StatusPill(statusOf(restaurant));
  topRow->addWidget(status_);
  topRow->addStretch(1);
  auto* editButton = components::makeButton(QStringLiteral("Hesabı düzenle"), QStringLiteral("outlined"));
  editButton->setMinimumHeight(30);
  connect(editButton, &QPushButton::clicked, this, [this] { edit(shown(), user_); });
  topRow->addWidget(editButton);
  contentLayout_->addWidget(top);

  QPointer<AccountDetail> self(this);
  auto savedFn = [self](const json::value& reply) {
    if (self) self->saved(reply);
  };
  identity_ = new RestaurantIdentity(workspace_, restaurant, data::textOf(data::member(user_, "email")), savedFn);
  contentLayout_->addWidget(identity_);
  const QString restaurantId = id();
  auto openOrderFn = [self](const json::object& order) {
    if (self) self->openOrder(order);
  };
  const bool finance = workspace_.api().canWriteFinance();
  if (finance) {
    // A recorded payment: the views that follow the child reload counter load again.
    balance_ = new RestaurantBalanceCard(workspace_, restaurantId, data::textOf(data::member(restaurant, "name")),
                                         childReload_, [self] {
                                           if (!self) return;
                                           // Only counts here; the new number reaches the children
                                           // when the reloaded account passes through present()
                                           // and syncChildren().
                                           ++self->childReload_;
                                           self->body_->reload();
                                         });
    contentLayout_->addWidget(balance_);
  }
  summary_ = new RestaurantPeriodSummary(workspace_, restaurant, 0, childReload_);
  contentLayout_->addWidget(summary_);
  activeTitle_ = new components::Overline(QString());
  contentLayout_->addWidget(activeTitle_);
  noActive_ = components::makeLabel(QStringLiteral("Şu an aktif paket yok."), theme::TextStyle::small, nullptr,
                                    theme::color(theme::mutedInk));
  contentLayout_->addWidget(noActive_);
  auto* panelBody = new QWidget();
  activeRows_ = new QVBoxLayout(panelBody);
  activeRows_->setContentsMargins(0, 0, 0, 0);
  activeRows_->setSpacing(0);
  activePanel_ = new components::Panel(panelBody);
  contentLayout_->addWidget(activePanel_);
  history_ = new RestaurantOrderHistory(workspace_, restaurantId, openOrderFn, childReload_);
  contentLayout_->addWidget(history_);
  blocks_ = new RestaurantCourierBlocks(workspace_, restaurantId);
  contentLayout_->addWidget(blocks_);
  if (finance) {
    std::optional<json::array> bands;
    if (const json::array* list = data::member(restaurant, "deliveryFeeDistanceBands").if_array()) bands = *list;
    fee_ = new ServicePriceCard(
        QStringLiteral("Hizmet Bedeli"), kurus::of(data::member(restaurant, "deliveryFeeKurus")), bands, std::nullopt,
        [self](const ServicePriceCard::Fee& fee, std::optional<json::array> b) -> Task<void> {
          // The card is given a task without a value, so the reply is dropped on this path;
          // saveFee() passes it to saved() by itself.
          if (!self) return resolvedTask();
          return self->saveFee(fee.value, std::move(b)).next(nullptr, [](const Task<json::value>& t) {
            (void)t.get();
          });
        });
    contentLayout_->addWidget(fee_);
  }
  operation_ = new RestaurantOperationSettings(workspace_, restaurant, savedFn, childReload_);
  contentLayout_->addWidget(operation_);
  contentLayout_->addWidget(new RestaurantPrepTimesEntry(workspace_, restaurantId));
  lifecycle_ = new RestaurantLifecycleActions(
      workspace_, restaurant,
      [self] {
        if (self) self->refreshAll();
      },
      [self] {
        if (self) self->close();
      });
  contentLayout_->addWidget(lifecycle_);
  contentLayout_->addStretch(1);
  // Connected only now, after the child views exist. A workspace change renews the header and the
  // active packages, without reading the account again.
  connect(&workspace_, &Workspace::changed, this, [this] {
    syncHeader();
    syncActive();
  });
}

// The restaurant's active packages from the Workspace: the count (the overline and the
// period summary's "Açık") and one row per package, kept by order id.
void AccountDetail::syncActive() {
  // Before build() there are no rows to fill, and the labels used below are null too.
  if (!activeRows_) return;
  const QString restaurantId = id();
  order_sheet::OrderList list;
  for (const auto* o : workspace_.activeOrders())
    if (data::sameId(data::member(*o, "restaurantId"), restaurantId)) list.push_back(o);
  const int activeOrders = int(list.size());
  summary_->setOpenCount(activeOrders);
  activeTitle_->setOverline(QStringLiteral("Aktif paketler · ") + QString::number(activeOrders));
  noActive_->setVisible(activeOrders == 0);
  activePanel_->setVisible(activeOrders > 0);
  QPointer<AccountDetail> self(this);
  QSet<QString> seen;
  int index = 0;
  for (const auto& row : order_sheet::restaurantSheetRows(restaurantId, list, workspace_.clock().now())) {
    if (!row.order) continue;
    const json::object& order = *row.order;
    const QString orderId = data::textOf(data::member(order, "id"));
    // Widgets are kept by order id, so a second row with the same id would take over the first
    // one's widget and move it; the first row wins.
    if (seen.contains(orderId)) continue;
    seen.insert(orderId);
    OrderRowSpec spec;
    spec.row = row;
    spec.restaurantName = workspace_.restaurantName(data::textOf(data::member(order, "restaurantId")));
    if (spec.restaurantName.isEmpty()) spec.restaurantName = QStringLiteral("Restoran");
    const QString courierId = data::textOf(data::member(order, "activeCourierId"));
    if (!courierId.isEmpty()) {
      const QString name = workspace_.courierName(courierId);
      // A courier id whose name the workspace does not know shows as not assigned; without an id
      // the courier name is left as it is.
      spec.courierName = name.isEmpty() ? QStringLiteral("Atanmadı") : name;
    }
    // Copies the order into the callback, because a click comes later, when the workspace may hold
    // other data.
    spec.onDetail = [self, order] {
      if (self) self->openOrder(order);
    };
    spec.key = QStringLiteral("account-order-") + orderId;
    OrderRow* w = activeRowWidgets_.value(orderId);
    if (w) {
      w->setSpec(std::move(spec));
    } else {
      w = new OrderRow(std::move(spec), activeRows_->parentWidget());
      activeRowWidgets_.insert(orderId, w);
    }
    // The index moves on only for rows really shown, so skipped ones leave no hole in the order.
    kept_rows::place(activeRows_, w, index++);
  }
  // What this pass did not see is no longer among the active packages, so its row goes.
  kept_rows::dropNotSeen(activeRowWidgets_, seen, activeRows_);
}

Task<json::value> AccountDetail::saveFee(const json::value& fee, std::optional<json::array> bands) {
  QPointer<AccountDetail> self(this);
  // the restaurant's updatedAt as shown goes back with the change
  Task<json::value> task =
      restaurant_agreement::saveFee(workspace_.api(), id(), shown(), fee, std::move(bands), [self] {
        if (self) self->refreshAll();
      });
  // Only a success is handled here. The caller gets the same task back and so sees a failure too.
  task.then(this, [self](const Task<json::value>& t) {
    if (self && t.isOk()) self->saved(t.get());
  });
  return task;
}

void AccountDetail::saved(const json::value& value) {
  // Only a reply that is this restaurant's record is adopted (the reload below reads it
  // again), and only a newer record replaces the one already adopted.
  if (const auto reply = restaurant_agreement::changedRestaurant(value, id()))
    savedRecord_ = account_detail::current(savedRecord_.value_or(json::object{}), *reply);
  ++reload_;
  syncHeader();
  body_->setReloadKey(reload_);
  workspace_.refresh();
}

// Both counters move before the children are told, as syncChildren() passes on the present number.
// The children thus start at once and do not wait for the account's reply.
void AccountDetail::refreshAll() {
  ++reload_;
  ++childReload_;
  syncHeader();
  syncChildren();
  body_->setReloadKey(reload_);
}

// The views that take the child counter load again when it moved.
void AccountDetail::syncChildren() {
  if (balance_) balance_->setReloadCounter(childReload_);
  if (summary_) summary_->setReloadCounter(childReload_);
  if (history_) history_->setReloadCounter(childReload_);
  if (operation_) operation_->setRecord(shown(), childReload_);
}

// A given callback takes over closing completely. Otherwise the signal is sent, and if the widget
// stands in a dialog, that dialog is accepted.
void AccountDetail::close() {
  if (onClose_) {
    onClose_();
    return;
  }
  emit closeRequested();
  if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->accept();
}

void AccountDetail::openOrder(const json::object& order) {
  // over its own scrim, above the account's
  navigator_.openOrderDialog(this, order, QStringLiteral("account-order-dialog"));
}

void AccountDetail::edit(const json::object& restaurant, const json::object& user) {
  // The form starts from the whole record, with the fields that have other names in the form added
  // from the restaurant and the user. The reason starts empty for each edit.
  json::object initial = restaurant;
  initial["restaurantName"] = data::member(restaurant, "name");
  initial["accountFullName"] = data::member(user, "fullName");
  initial["email"] = data::member(user, "email");
  initial["reason"] = "";
  json::object hidden;
  // The stamps go back exactly as read; one of another kind opens no form, and the account
  // is read again.
  try {
    // A null stamp is left out of the hidden fields rather than sent as null.
    if (json::value stamp = api::stampAsRead(data::member(restaurant, "updatedAt"), api::Stamp::text); !stamp.is_null())
      hidden["expectedUpdatedAt"] = std::move(stamp);
    if (json::value stamp = api::stampAsRead(data::member(user, "updatedAt"), api::Stamp::text); !stamp.is_null())
      hidden["expectedUserUpdatedAt"] = std::move(stamp);
  } catch (...) {
    components::notice(this, api::friendlyError(std::current_exception()), true);
    ++reload_;
    body_->setReloadKey(reload_);
    return;
  }
  const QString target = path();
  if (api::refusedPath(target)) return;  // an id that is no path segment was never loaded, so it has nothing to edit
  QPointer<AccountDetail> self(this);
  accounts::editRestaurantAccount(this, workspace_, hidden, target,
                                  QStringLiteral("UpdateCenterManagedRestaurantAccountInputSchema"),
                                  QStringLiteral("Hesap Bilgilerini Düzenle"), initial, QStringLiteral("PATCH"),
                                  data::obj(data::member(restaurant, "pickupAddress")))
      .then(this, [self](const auto&) {
        if (!self) return;
        ++self->reload_;
        self->body_->setReloadKey(self->reload_);
      });
}
