/*
 * Shows one courier with open packages, stops, money, contact details, work settings, performance
 * and history. The data has two sources: the workspace's couriers and orders, and the replies that
 * load() stores in members. sync() writes both into the widgets; it runs when the workspace or the
 * order panel changes and when a load ends. A timer repeats load() every 15 seconds. Actions open
 * dialogs or forms and afterwards read again what they may have changed. Replies check a QPointer
 * first, since the view can be deleted while a request runs.
 */
#include "features/couriers/courier_detail.h"

#include "core/api.h"
#include "core/cell_areas.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/kurus.h"
#include "core/url_launcher.h"
#include "core/workspace.h"
#include "features/accounts/courier_money_card.h"
#include "features/accounts/money_dialogs.h"
#include "features/couriers/courier_account.h"
#include "features/accounts/courier_accounts.h"
#include "features/couriers/courier_stops.h"
#include "features/couriers/courier_work_settings.h"
#include "features/couriers/courier_history.h"
#include "features/couriers/courier_operation_settings.h"
#include "features/orders/order_action_bar.h"
#include "features/orders/order_list.h"
#include "features/orders/order_row.h"
#include "features/orders/order_panel.h"
#include "domain/sheet_rows.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/one_line_label.h"
#include "kit/plain_text.h"
#include "kit/scrim_dialog.h"
#include "kit/status_pill.h"
#include "kit/forms/contract_dialog.h"
#include "kit/kept_rows.h"
#include "kit/navigator.h"
#include "kit/side_panel.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace json = boost::json;

namespace {

QString textMember(const json::object& record, std::string_view key) { return data::textOf(data::member(record, key)); }

}  // namespace

CourierDetail::CourierDetail(Workspace& workspace, Navigator& navigator, json::object courier,
                             std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      navigator_(navigator),
      courier_(std::move(courier)),
      onClose_(std::move(onClose)) {
  // Taken from the member, because the parameter was already moved from in the initialiser list.
  // The order filter, the request paths and the object names below use this id, so it has to be
  // set first.
  id_ = textMember(courier_, "id");
  setObjectName(QStringLiteral("courier-detail"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  panel_ = new OrderPanel(workspace_, false, nullptr, this);
  // The rows are the courier's open orders: one handed to another courier or finished
  // leaves the selection with its row.
  panel_->setShownOrders([id = id_](const json::object& order) {
    return data::sameId(textMember(order, "activeCourierId"), id) && !order_sheet::orderFinished(order);
  });

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  title_ = new components::OneLineLabel(QString(), theme::TextStyle::sectionTitle, this);
  title_->setObjectName(QStringLiteral("courier-detail-title"));
  // The texts given to the two pills here are only starting values; the sync() at the end of the
  // constructor sets their real state.
  bagFull_ = new components::StatusPill(QStringLiteral("BAG_FULL"), QStringLiteral("Çanta dolu"), Tone::warning, this);
  bagFull_->setObjectName(QStringLiteral("courier-detail-bag-full"));
  online_ = new components::StatusPill(QStringLiteral("OFFLINE"), QStringLiteral("Çevrimdışı"), Tone::neutral, this);
  online_->setObjectName(QStringLiteral("courier-detail-online"));
  auto* menuButton = new QToolButton(this);
  menuButton->setObjectName(QStringLiteral("courier-detail-menu"));
  menuButton->setIcon(theme::icon(QStringLiteral("more"), QColor(theme::mutedInk)));
  menuButton->setToolTip(QStringLiteral("Diğer hesap işlemleri"));
  menuButton->setPopupMode(QToolButton::InstantPopup);
  menuButton->setAutoRaise(true);
  // As large as the icon buttons beside it, without the menu arrow that would squeeze it.
  menuButton->setFixedSize(32, 32);
  menuButton->setIconSize(QSize(18, 18));
  theme::setRole(menuButton, "no-indicator");
  auto* menu = new QMenu(menuButton);
  menu->addAction(QStringLiteral("Hesabı düzenle"), this, [this] { editAccount(); });
  menu->addAction(QStringLiteral("Kurye tarifesi"), this, [this] { editTariff(); });
  QAction* remove = order_list::dangerAction(QStringLiteral("Merkezden çıkar"), menu);
  connect(remove, &QAction::triggered, this, [this] { removeFromCenter(); });
  menu->addAction(remove);
  menuButton->setMenu(menu);
  auto* refreshButton = new components::AppIconButton(QStringLiteral("refresh"), QStringLiteral("Yenile"), std::nullopt,
                                          [this] { refresh(); }, QColor(), 32, this);
  refreshButton->setObjectName(QStringLiteral("courier-detail-refresh"));
  auto* closeButton = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"),
                                        [this] { close(); }, QColor(), 32, this);
  closeButton->setObjectName(QStringLiteral("courier-detail-close"));
  header_ = new PanelHeader(title_, QStringLiteral("KURYE"), nullptr, QString(),
                            QList<QWidget*>{bagFull_, online_, menuButton, refreshButton, closeButton}, this);
  outer->addWidget(header_);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("courier-detail-body"));
  column_ = new QVBoxLayout(body);
  column_->setContentsMargins(16, 12, 16, 16);
  column_->setSpacing(12);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  packages_ = new QFrame(body);
  packages_->setObjectName(QStringLiteral("courier-packages"));
  theme::setRole(packages_, "outline");
  auto* pc = new QVBoxLayout(packages_);
  pc->setContentsMargins(0, 0, 0, 0);
  pc->setSpacing(0);
  auto* rowsHolder = new QWidget(packages_);
  packageRows_ = new QVBoxLayout(rowsHolder);
  packageRows_->setContentsMargins(0, 0, 0, 0);
  packageRows_->setSpacing(0);
  pc->addWidget(rowsHolder);
  actionBar_ = new OrderActionBar(*panel_, std::nullopt, packages_);
  pc->addWidget(actionBar_);
  column_->addWidget(packages_);

  stopsRow_ = new QWidget(body);
  auto* sr = new QHBoxLayout(stopsRow_);
  sr->setContentsMargins(0, 0, 0, 0);
  stopsLine_ = components::makeLabel(QString(), theme::TextStyle::small, stopsRow_, QColor(theme::mutedInk));
  stopsLine_->setObjectName(QStringLiteral("courier-stops-line"));
  stopsLine_->setWordWrap(true);
  // Room for two lines of text plus 2 pixels: a line spacing of 16 gives 34. A longer wrapped text
  // is cut off there and does not push the column down.
  stopsLine_->setMaximumHeight(stopsLine_->fontMetrics().lineSpacing() * 2 + 2);
  sr->addWidget(stopsLine_, 1);
  stopsButton_ = new QPushButton(QStringLiteral("D"), stopsRow_);
  stopsButton_->setObjectName(QStringLiteral("courier-stops-open"));
  stopsButton_->setToolTip(QStringLiteral("Durakları düzenle"));
  stopsButton_->setFixedSize(32, 32);
  theme::setRole(stopsButton_, "stops");
  connect(stopsButton_, &QPushButton::clicked, this, [this] { stops(); });
  sr->addWidget(stopsButton_);
  column_->addWidget(stopsRow_);

  // The money card and its two buttons are built only with the finance right. sync() therefore
  // tests money_ before it touches either, and load() asks for the statement under the same
  // condition.
  if (workspace_.api().canWriteFinance()) {
    money_ = new CourierMoneyCard(std::nullopt, std::nullopt,
                                  [this] {
                                    courier_accounts::showCourierMoney(this, workspace_, id_,
                                                                       textMember(current(), "fullName"),
                                                                       [self = QPointer<CourierDetail>(this)] {
                                                                         // Runs when the money dialog reports a record; the
                                                                         // new read brings the card's statement up to date.
                                                                         // The pointer covers a view closed while that dialog
                                                                         // was still open.
                                                                         if (self) self->load();
                                                                       });
                                  },
                                  body);
    money_->setObjectName(QStringLiteral("courier-money-card"));
    column_->addWidget(money_);
    moneyActions_ = new QWidget(body);
    auto* ma = new QVBoxLayout(moneyActions_);
    ma->setContentsMargins(0, 0, 0, 0);
    auto* receive = components::makeButton(QStringLiteral("Kuryeden nakit aldım"), QStringLiteral("outlined"),
                                           moneyActions_);
    receive->setObjectName(QStringLiteral("courier-balance-receive"));
    receive->setIcon(theme::icon(QStringLiteral("arrow_downward"), QColor(theme::brand)));
    connect(receive, &QPushButton::clicked, this, [this] { record(true); });
    auto* pay = components::makeButton(QStringLiteral("Kuryeye ödeme yaptım"), QStringLiteral("outlined"),
                                       moneyActions_);
    pay->setObjectName(QStringLiteral("courier-balance-pay"));
    pay->setIcon(theme::icon(QStringLiteral("arrow_upward"), QColor(theme::brand)));
    connect(pay, &QPushButton::clicked, this, [this] { record(false); });
    ma->addWidget(receive);
    ma->addWidget(pay);
    column_->addWidget(moneyActions_);
  }

  phone_ = components::makeButton(QString(), QStringLiteral("text"), body);
  phone_->setObjectName(QStringLiteral("courier-phone"));
  phone_->setIcon(theme::icon(QStringLiteral("phone"), QColor(theme::brand)));
  connect(phone_, &QPushButton::clicked, this, [this] { call(); });
  column_->addWidget(phone_, 0, Qt::AlignLeft);
  emailRow_ = new QWidget(body);
  emailRow_->setObjectName(QStringLiteral("courier-email"));
  auto* er = new QHBoxLayout(emailRow_);
  er->setContentsMargins(0, 0, 0, 0);
  auto* mailIcon = new QLabel(emailRow_);
  mailIcon->setPixmap(theme::icon(QStringLiteral("mail"), QColor(theme::mutedInk)).pixmap(18, 18));
  er->addWidget(mailIcon);
  emailLabel_ = components::makeLabel(QString(), theme::TextStyle::body, emailRow_);
  emailLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  er->addWidget(emailLabel_, 1);
  column_->addWidget(emailRow_);

  // Called at this point because the layout appends: the settings land between the contact rows
  // and the performance card. Later calls reuse the same view, so its place does not change.
  placeWorkSettings();
  auto* performance = new CourierPerformanceCard(workspace_, courier_, body);
  performance->setProperty("key", QStringLiteral("performance-") + id_);
  column_->addWidget(performance);
  history_ = new CourierOrderHistory(
      workspace_, id_,
      [this](const json::object& order) { openOrder(order); }, body);
  history_->setProperty("key", QStringLiteral("history-") + id_);
  column_->addWidget(history_);
  auto* detailButton = components::makeButton(QStringLiteral("Detay"), QStringLiteral("outlined"), body);
  detailButton->setObjectName(QStringLiteral("courier-account"));
  connect(detailButton, &QPushButton::clicked, this, [this] {
    QPointer<CourierDetail> self(this);
    courier_account::showCourierAccount(this, workspace_, id_).then(this, [self](const Task<bool>& t) {
      // The account dialog has refreshed the workspace by now, which is where the name and
      // telephone come from. The e-mail is held in email_ and needs this read of its own.
      if (self && t.isOk() && t.get()) self->load();
    });
  });
  column_->addWidget(detailButton);
  column_->addStretch(1);

  connect(panel_, &OrderPanel::changed, this, [this] { sync(); });
  connect(&workspace_, &Workspace::changed, this, [this] { sync(); });
  panel_->setActive(true);
  timer_ = new Timer(workspace_.clock(), this);
  timer_->setInterval(15'000);
  connect(timer_, &Timer::timeout, this, [this] { load(); });
  timer_->start();
  // Shows at once what the workspace already knows; load() then adds the route, the statement and
  // the e-mail as they come in.
  sync();
  load();
}

// Both calls need objects that are children of this view. Qt deletes those only after this body,
// so the timer and the panel are still alive here.
CourierDetail::~CourierDetail() {
  timer_->stop();
  panel_->dispose();
}

// Looks the courier up anew on each call, so callers see the workspace's latest record. When the
// courier is no longer in that list, the record given at opening is returned, and the view goes on
// showing a name and telephone.
json::object CourierDetail::current() const {
  for (const json::object& c : workspace_.couriers())
    if (data::sameId(textMember(c, "id"), id_)) return c;
  return courier_;
}

// reloadCounter_ is the reading asked for and workKey_ the one last served. Raising the counter
// from 0 to 1 makes the next call reload once and set workKey_ to 1; a further call returns at
// once. A caller that wants a reload must raise the counter first.
void CourierDetail::placeWorkSettings() {
  if (workKey_ == reloadCounter_ && work_) return;
  workKey_ = reloadCounter_;
  // Made once; a refresh or a tariff save reads the settings again into the same view,
  // so open editors, switches and the lists' folding stay.
  if (work_) {
    work_->load();
    return;
  }
  work_ = new CourierWorkSettings(workspace_, current(), column_->parentWidget());
  work_->setProperty("key", QStringLiteral("work-settings-") + id_);
  column_->addWidget(work_);
}

// Starts its requests side by side, each filling its own member, and completes when all of them
// have ended. It does not fetch the courier or the orders: those are the workspace's, so an action
// that changes them has to refresh the workspace too.
Task<void> CourierDetail::load() {
  QPointer<CourierDetail> self(this);
  Api& api = workspace_.api();
  const json::object courier = current();
  const QString cell = CellAreas::cellOf(json::value(courier));
  // Runs on the side: the task returned below does not wait for the area's label.
  if (!cell.isEmpty()) workspace_.cellAreas().load({cell});

  std::vector<Task<void>> parts;
  parts.push_back(courier_detail::quietly([self, &api, id = id_] {
    return api.get(api::path(QStringLiteral("couriers"), id, QStringLiteral("route-projection")))
        .next(self, [self](const Task<json::value>& t) {
          // A failed read throws before the assignment, so the earlier projection stays and the
          // stops do not vanish after one bad tick.
          if (self) self->projection_ = api::recordOf(t.get());
        });
  }));
  if (api.canWriteFinance()) {
    // Taken before the request is sent, so tickets follow the order in which the reads began, not
    // the order of the answers.
    const int ticket = statementLoads_.begin();
    parts.push_back(courier_detail::quietly([self, &api, id = id_, ticket] {
      return api.get(api::path(QStringLiteral("statements"), QStringLiteral("couriers"), id) +
                     QStringLiteral("?period=THIS_MONTH&payment=ALL&detail=1"))
          .next(self, [self, ticket](const Task<json::value>& t) {
            if (!self) return;
            try {
              json::object statement = api::recordOf(t.get());
              // A load begun before the statement shown (for instance a tick begun
              // before a payout, answering after the reload that followed it) is old.
              if (!self->statementLoads_.land(ticket)) return;
              self->statement_ = std::move(statement);
              self->statementError_.reset();
            } catch (...) {
              // A failure counts only if no later read is on screen. With ticket 5 shown, a
              // failure of 4 is ignored; a failure of 6 sets the message, while the statement of 5
              // stays in statement_.
              if (ticket >= self->statementLoads_.shown())
                self->statementError_ = api::friendlyError(std::current_exception());
            }
          });
    }));
  }
  parts.push_back(courier_detail::quietly([self, &api, id = id_] {
    return api.get(api::path(QStringLiteral("center"), QStringLiteral("accounts"), QStringLiteral("couriers"), id))
        .next(self, [self](const Task<json::value>& t) {
          if (self) self->email_ = data::textOf(data::member(data::member(t.get(), "user"), "email"));
        });
  }));
  // Waits for every part, then rebuilds when still shown.
  auto remaining = std::make_shared<int>(static_cast<int>(parts.size()));
  Promise<void> all;
  Task<void> out = all.task();
  for (Task<void>& part : parts)
    part.then(nullptr, [remaining, all, self](const Task<void>&) mutable {
      // The outcome of a part is not looked at, so a failed one counts down like the others and
      // cannot keep the task from completing.
      if (--*remaining > 0) return;
      if (self) self->sync();
      // Resolved even when the view is gone, so that whoever waits for the load is not left
      // hanging.
      all.resolve();
    });
  return out;
}

void CourierDetail::refresh() {
  // Must come before placeWorkSettings(), which otherwise finds the two counters equal and reads
  // nothing.
  ++reloadCounter_;
  placeWorkSettings();
  load();
}

void CourierDetail::call() {
  const QString phone = textMember(current(), "phone");
  const auto link = courier_detail::telLink(phone);
  if (!link) {
    components::notice(this, QStringLiteral("Kuryeyi aramak için geçerli bir numara yok."), true);
    return;
  }
  bool opened = false;
  try {
    // An exception from the launcher is treated like a false answer: both lead to the notice
    // below.
    opened = url_launcher::current().openUrl(QUrl(*link));
  } catch (...) {
    opened = false;
  }
  // With nothing to open the link, the number itself is shown. A view that has been hidden in the
  // meantime shows no notice.
  if (!opened && isVisible()) components::notice(this, phone);
}

// True is cash received from the courier, false a payment made to the courier, as the two buttons
// pass it. The cash and pay balances come from the statement's account record.
void CourierDetail::record(bool cashHandover) {
  const json::object account =
      statement_ ? data::obj(data::member(data::member(*statement_, "detail"), "account")) : json::object();
  QPointer<CourierDetail> self(this);
  courier_accounts::recordCourierMoney(this, workspace_, id_, kurus::of(data::member(account, "cashKurus")),
                                       kurus::of(data::member(account, "payKurus")), cashHandover)
      .then(this, [self](const Task<bool>& t) {
        if (self && t.isOk() && t.get()) self->load();
      });
}

void CourierDetail::stops() {
  // The button is disabled for the same reason in syncPackages(), but only as of the last sync(),
  // so the panel is asked again at the press.
  if (panel_->busy()) return;
  QPointer<CourierDetail> self(this);
  courier_stops::openCourierStops(this, workspace_, current()).then(this, [self](const Task<bool>& t) {
    if (!self || !t.isOk() || !t.get()) return;
    // The order matters: the courier and the orders come from the workspace, the route projection
    // from load(). Loading after the refresh lets the closing sync() put new orders and new stops
    // together. The load follows even if the refresh failed.
    self->workspace_.refresh().then(self, [self](const Task<void>&) {
      if (self) self->load();
    });
  });
}

void CourierDetail::openOrder(const json::object& order) {
  // over its own scrim, above the courier's
  navigator_.openOrderDialog(this, order, QStringLiteral("courier-order-dialog"));
}

// The owner's callback takes precedence. Without one, as in showCourierDetail(), the dialog around
// the view is rejected; in a window that is not a dialog nothing happens.
void CourierDetail::close() {
  if (onClose_) {
    onClose_();
    return;
  }
  if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->reject();
}

// Reads the account at the press and not from the last tick, so the form's values and the stamps
// sent with them come from one reply. Nothing opens if that read fails; the user gets a notice.
void CourierDetail::editAccount() {
  QPointer<CourierDetail> self(this);
  const QString path = api::path(QStringLiteral("center"), QStringLiteral("accounts"), QStringLiteral("couriers"), id_);
  workspace_.api().get(path).then(this, [self, path](const Task<json::value>& t) {
    if (!self) return;
    try {
      // Kept for the whole block, since courierRead and userRead below are references and not
      // copies.
      const json::value reply = t.get();
      // The account's two records: of another kind, no form opens (nor takes its stamp from
      // another copy); a missing courier record is the workspace's.
      const json::value& courierRead = api::memberToRewrite(reply, "courier", json::kind::object);
      json::object courier = courierRead.is_object() ? courierRead.get_object() : json::object{};
      // The stamp further down is then taken from the workspace's record as well, so values and
      // stamp still belong together.
      if (courier.empty()) courier = self->current();
      const json::value& userRead = api::memberToRewrite(reply, "user", json::kind::object);
      const json::object user = userRead.is_object() ? userRead.get_object() : json::object{};
      forms::ContractOptions options;
      options.initial = courier;
      // The login user's name goes under a key of its own, because the courier record in the same
      // object already has a fullName and the two may differ.
      options.initial["accountFullName"] = data::member(user, "fullName");
      options.initial["email"] = data::member(user, "email");
      options.initial["reason"] = "";
      // the stamps go back exactly as read; one of another kind opens no form
      if (json::value u = api::stampAsRead(data::member(courier, "updatedAt"), api::Stamp::text); !u.is_null())
        options.hidden["expectedUpdatedAt"] = std::move(u);
      if (json::value u = api::stampAsRead(data::member(user, "updatedAt"), api::Stamp::text); !u.is_null())
        options.hidden["expectedUserUpdatedAt"] = std::move(u);
      forms::editContract(self, self->workspace_, path, QStringLiteral("UpdateCenterManagedCourierAccountInputSchema"),
                          QStringLiteral("Hesap Bilgilerini Düzenle"), options)
          .then(self, [self](const Task<std::optional<json::value>>&) {
            // The form's result is not looked at, so the workspace is refreshed after a cancelled
            // form too.
            if (self) self->workspace_.refresh();
          });
    } catch (...) {
      // Also reached when the read itself failed, since t.get() throws inside the try block.
      components::notice(self, api::friendlyError(std::current_exception()), true);
    }
  });
}

// Works like editAccount() but on the dispatch settings. The form starts from the courier's own
// overrides alone, not from the whole reply.
void CourierDetail::editTariff() {
  QPointer<CourierDetail> self(this);
  const QString path = api::path(QStringLiteral("couriers"), id_, QStringLiteral("dispatch-settings"));
  workspace_.api().get(path).then(this, [self, path](const Task<json::value>& t) {
    if (!self) return;
    try {
      const json::value reply = t.get();
      forms::ContractOptions options;
      // What the form rewrites is read for its kind: overrides or a stamp of another kind
      // open no form (the next load reads them again), never one filled with defaults.
      const json::value& overrides = api::memberToRewrite(reply, "overrides", json::kind::object);
      // A null value gets past the kind check; the form then opens without starting values.
      if (overrides.is_object()) options.initial = overrides.get_object();
      // Put in even when it is null, unlike the two stamps in editAccount().
      options.hidden["expectedUpdatedAt"] = api::stampAsRead(data::member(reply, "updatedAt"), api::Stamp::text);
      options.omit = {QStringLiteral("cashOrdersEnabled"), QStringLiteral("posOrdersEnabled"),
                      QStringLiteral("courierPoolEnabled"), QStringLiteral("offShiftWorkEnabled"),
                      QStringLiteral("blockedRestaurantIds")};
      forms::editContract(self, self->workspace_, path, QStringLiteral("UpdateCourierDispatchSettingsInputSchema"),
                          QStringLiteral("Kurye Tarifesi"), options)
          .then(self, [self](const Task<std::optional<json::value>>&) {
            if (!self) return;
            // Without the new count placeWorkSettings() would return at once and the settings view
            // would keep the old tariff. A cancelled form causes the same harmless reading.
            ++self->reloadCounter_;
            self->placeWorkSettings();
          });
    } catch (...) {
      components::notice(self, api::friendlyError(std::current_exception()), true);
    }
  });
}

// Needs no read beforehand: the form gets neither starting values nor stamps and sends its input
// by POST.
void CourierDetail::removeFromCenter() {
  QPointer<CourierDetail> self(this);
  forms::ContractOptions options;
  options.method = QStringLiteral("POST");
  forms::editContract(this, workspace_,
                      api::path(QStringLiteral("center"), QStringLiteral("accounts"), QStringLiteral("couriers"), id_,
                                QStringLiteral("remove")),
                      QStringLiteral("RemoveCenterManagedAccountInputSchema"), QStringLiteral("Hesabı Merkezden Çıkar"),
                      options)
      .then(this, [self](const Task<std::optional<json::value>>& t) {
        // The outer test is for a task that succeeded, the inner one for a reply in the optional.
        // A form that ends without a reply leaves the courier's view open.
        if (self && t.isOk() && t.get()) self->close();
      });
}

// Works out the rows and the stops line from the workspace's orders, then matches the rows with
// the widgets already on screen. It runs on each sync(), so a kept row gets a new spec and is not
// built again.
void CourierDetail::syncPackages(const json::object& courier) {
  // The rules keep only the courier's open orders; the records are borrowed, not copied.
  const order_sheet::OrderList orders = order_sheet::refs(workspace_.orders());
  // Until the first projection has arrived a null pointer is passed, and the stops are worked out
  // without it.
  const RouteStops stops =
      order_sheet::courierRouteStops(courier, orders, projection_ ? &*projection_ : nullptr);
  const auto rows = order_sheet::courierSheetRows(courier, orders, courier_detail::dropoffPositions(stops));
  QStringList ids;
  for (const SheetRow& r : rows) ids << textMember(*r.order, "id");
  QHash<QString, const json::object*> byId;
  for (const json::object* o : orders) byId.insert(textMember(*o, "id"), o);
  const QString line = order_sheet::stopsLine(stops, byId);

  // The rows are kept by order id and follow their orders in place.
  const QString fullName = textMember(courier, "fullName");
  QPointer<CourierDetail> self(this);
  QSet<QString> seen;
  int index = 0;
  for (const SheetRow& r : rows) {
    const QString orderId = textMember(*r.order, "id");
    // A repeated id would find the widget just placed and move it. index grows only for placed
    // rows: the ids A, B, A put A at 0 and B at 1, with no gap.
    if (seen.contains(orderId)) continue;
    seen.insert(orderId);
    QString restaurant = workspace_.restaurantName(textMember(*r.order, "restaurantId"));
    if (restaurant.isEmpty()) restaurant = QStringLiteral("Restoran");
    OrderRowSpec spec = order_list::panelRowSpec(
        this, *panel_, r, fullName, QStringLiteral("courier-order-") + orderId,
        [self](const json::object& o) {
          if (self) self->openOrder(o);
        },
        restaurant);
    // Gives a null pointer for an order that has no row yet.
    OrderRow* row = packageRowWidgets_.value(orderId);
    if (row) {
      row->setSpec(std::move(spec));
    } else {
      row = new OrderRow(std::move(spec), packageRows_->parentWidget());
      packageRowWidgets_.insert(orderId, row);
    }
    kept_rows::place(packageRows_, row, index++);
  }
  // Runs after the loop, when seen is complete; earlier it would drop rows whose orders had not
  // been reached yet.
  kept_rows::dropNotSeen(packageRowWidgets_, seen, packageRows_);
  packageIds_ = ids;
  packages_->setVisible(!rows.empty());
  stopsLine_->setText(line);
  // The button for editing the stops sits in this row, so it disappears together with the text
  // when there are no packages or no stops to name.
  stopsRow_->setVisible(!rows.empty() && !line.isEmpty());
  stopsButton_->setEnabled(!panel_->busy());
}

// Writes the whole view from the workspace and the stored replies and sends no courier request
// itself, so it may run as often as something changes. changed() comes last, when the widgets are
// already up to date.
void CourierDetail::sync() {
  const json::object courier = current();
  title_->setText(textMember(courier, "fullName"));
  const QString cell = CellAreas::cellOf(json::value(courier));
  header_->setSubtitle(cell.isEmpty() ? QString() : workspace_.cellAreas().label(cell));
  bagFull_->setVisible(data::courierBagFull(json::value(courier)));
  // Any value other than ONLINE, a missing one included, is shown as offline.
  if (textMember(courier, "availability") == QLatin1String("ONLINE"))
    online_->set(QStringLiteral("ONLINE"), QStringLiteral("Çevrimiçi"), Tone::success);
  else
    online_->set(QStringLiteral("OFFLINE"), QStringLiteral("Çevrimdışı"), Tone::neutral);
  syncPackages(courier);
  if (money_) {
    // Statement and error are handed over together: after a failed reading the card gets the last
    // good statement along with the message.
    money_->set(statement_ ? std::optional<json::value>(json::value(*statement_)) : std::nullopt, statementError_);
    // Recording money starts from the statement's balances, so the buttons wait for the first one.
    // A later failure does not hide them, because statement_ keeps its value.
    moneyActions_->setVisible(statement_.has_value());
  }
  const QString phone = textMember(courier, "phone");
  phone_->setText(phone);
  phone_->setVisible(!phone.isEmpty());
  emailLabel_->setText(email_);
  emailRow_->setVisible(!email_.isEmpty());
  if (work_) work_->hostRebuilt();
  emit changed();
}

Task<void> courier_detail::showCourierDetail(QWidget* context, Workspace& workspace, Navigator& navigator,
                                             const json::object& courier) {
  // over the window's scrim, as every dialog of the window; a press beside it closes it
  auto* dialog = new components::ScrimDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("courier-detail-dialog"));
  // At most 780, at least 64 less than the window, but never under 400: a window 700 high gives
  // 636, while one of 420 would give 356 and is raised to 400. Without a window the screen's free
  // height is used, and with neither it stays 780.
  int height = 780;
  if (context && context->window())
    height = std::min(780, context->window()->height() - 64);
  else if (const QScreen* screen = QApplication::primaryScreen())
    height = std::min(780, screen->availableGeometry().height() - 64);
  dialog->card()->setFixedSize(560, std::max(400, height));
  auto* col = new QVBoxLayout(dialog->card());
  col->setContentsMargins(0, 0, 0, 0);
  // The empty callback makes the view's close() reject this dialog.
  col->addWidget(new CourierDetail(workspace, navigator, courier, {}, dialog->card()));
  // The dialog's result is dropped: the task says only that it was closed, not whether anything
  // was changed.
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}
