/*
 * Shows one order with a header, a status row, three tabs and a command bar, and holds the rules
 * for its payment text, menu entries and form commands. A ResourceView reads the order and passes
 * each reply to present(), which stores it in loaded_ and brings the summary, the bar and the
 * current tab in line with it. Buttons and menu entries meet in command(), which sends courier
 * changes to courierFlow(), the address to changeAddress() and the rest to guarded().
 * raiseReload() changes the reload key, which is how a finished command gets the order read again.
 * Dialogs, pickers and courier flows are reached through the replaceable functions of
 * orderDetailSeams().
 */
#include "features/orders/order_detail.h"

#include "features/messages/conversation.h"

#include "core/api.h"
#include "core/contracts.h"
#include "core/kurus.h"
#include "core/workspace.h"
#include "features/addresses/dropoff_address.h"
#include "features/addresses/dropoff_address_dialog.h"
#include "features/dispatch/dispatch_decision_panel.h"
#include "features/dispatch/order_stamps.h"
#include "features/map/map_point_picker.h"
#include "features/orders/order_line_view.h"
#include "features/orders/order_list.h"
#include "features/orders/order_panel.h"
#include "domain/order_sheet.h"
#include "kit/courier_release_badge.h"
#include "kit/marketplace_issue_notice.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/filter_tabs.h"
#include "kit/floating_place.h"
#include "kit/info_line.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/overline.h"
#include "kit/plain_text.h"
#include "kit/scrim_dialog.h"
#include "kit/status_dot.h"
#include "kit/status_pill.h"
#include "kit/kept_rows.h"
#include "kit/forms/contract_dialog.h"
#include "domain/statement_words.h"
#include "kit/resource_view.h"
#include "kit/side_panel.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace json = boost::json;

namespace {

QString text(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

// Entries 48 px high.
void dressMenu(QMenu* menu) { theme::setRole(menu, "tall"); }

// A titled block: the title as an overline, the rows in a bordered box with 12 px corners.
QWidget* detailTable(const QString& title, QVBoxLayout** rows) {
  // The block has no parent until the caller puts it in a layout. The layout handed back through
  // rows belongs to the inner box, so it can be used just as long as the block exists. The object
  // name carries the title, as in "order-table-Kurye".
  auto* block = new QWidget;
  block->setObjectName("order-table-" + title);
  auto* v = new QVBoxLayout(block);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  v->addWidget(new components::Overline(title));
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("order-table-box"));
  theme::setRole(box, "card");
  auto* inner = new QVBoxLayout(box);
  inner->setContentsMargins(12, 10, 12, 10);
  inner->setSpacing(6);
  v->addWidget(box);
  *rows = inner;
  return block;
}

// A null context means there is no widget left to show the notice on, and the error is then
// dropped; callers pass a QPointer that may have become null.
void showError(QWidget* context, std::exception_ptr error) {
  if (context) components::notice(context, api::friendlyError(error), true);
}

}  // namespace

// ---- rules --------------------------------------------------------------------------

namespace orders {

// Any method other than CASH and POS reads as already paid. The amount follows when it is at least
// 1 kuruş: CASH with 2500 gives "Kapıda Nakit · " and the formatted amount, while POS with 0 gives
// the method alone.
QString paymentText(const json::value& order) {
  const QString method = text(order, "collectionMethod");
  QString out = method == "CASH" ? QStringLiteral("Kapıda Nakit")
                : method == "POS" ? QStringLiteral("Kapıda Kredi Kartı (POS)")
                                  : QStringLiteral("Ödendi");
  // (an amount beyond the 64-bit range is not 0: its clause stays, with "—")
  const kurus::Amount amount = kurus::of(data::member(order, "collectionAmountKurus"));
  if (!amount || *amount >= 1) out += " · " + data::money(data::member(order, "collectionAmountKurus"));
  return out;
}

// The empty result for any other value matters to syncSummary(): it hides the cancellation line
// and does not by itself bring up the extra block.
QString courierCancelBillingText(const json::value& order) {
  const QString billing = text(order, "cancellationBilling");
  if (billing == "CHARGED") return QStringLiteral("Kurye iptali · para yazılacak");
  if (billing == "FREE") return QStringLiteral("Kurye iptali · para alınmayacak");
  return {};
}

// Maps a command to its form's title, schema, path suffix and HTTP method. For order 7, "extend"
// becomes a POST to /orders/7/preparation-extension. The keys have to match the commands given out
// by orderMenuEntries(), because guarded() does nothing for a command that has neither a row here
// nor a branch of its own.
std::optional<OrderFormRow> orderFormRow(const QString& command) {
  static const std::map<QString, OrderFormRow> rows = {
      {"unassign", {"Kurye Atamasını Kaldır", "UnassignOrderCourierInputSchema", "unassign-courier", "POST"}},
      {"cancel", {"Siparişi İptal Et", "CancelOrderInputSchema", "cancel", "POST"}},
      {"finance", {"Tutar ve Tahsilatı Düzelt", "CorrectOrderFinancialDetailsInputSchema", "financial-corrections", "POST"}},
      {"return", {"İade İşlemi", "UpdateOrderReturnInputSchema", "return", "POST"}},
      {"preparation", {"Hazırlık Süresini Değiştir", "SetOrderPreparationTimeInputSchema", "preparation-time", "POST"}},
      {"extend", {"Hazırlık Süresi Ekle", "ExtendOrderPreparationInputSchema", "preparation-extension", "POST"}},
  };
  const auto it = rows.find(command);
  if (it == rows.end()) return std::nullopt;
  return it->second;
}

// Chooses which version fields go along with a form without being typed by the user. A schema with
// just expectedOrderVersion among its properties gets that one field; one with both gets the same
// version twice.
json::object orderFormHidden(const json::object& schema, const json::value& version) {
  json::object hidden;
  const json::object properties = data::obj(data::member(schema, "properties"));
  const auto* oneOf = schema.if_contains("oneOf");
  // With oneOf the fields may sit inside the alternatives, which are not searched here, so a
  // non-null oneOf is enough to add expectedVersion.
  if (properties.contains("expectedVersion") || (oneOf && !oneOf->is_null())) hidden["expectedVersion"] = version;
  if (properties.contains("expectedOrderVersion")) hidden["expectedOrderVersion"] = version;
  return hidden;
}

// Lists the menu for the order's present state; an entry without a command stands for a separator.
// A closed order without finance rights and with a fixed address keeps just the location and
// return entries. Cancelling depends on the order being active alone, so it is also offered for an
// active order that the marketplace delivers, although the courier and preparation entries are
// not.
std::vector<MenuEntry> orderMenuEntries(const json::value& order, const json::object& center, bool canWriteFinance) {
  std::vector<MenuEntry> out;
  const json::object o = data::obj(order);
  const bool workable = data::activeOrder(order) && !data::marketplaceFulfilled(order);
  if (workable) {
    if (order_sheet::courierChangeAllowed(o)) out.push_back({"Kuryeyi değiştir", "reassign"});
    if (order_sheet::unassignAvailable(o)) out.push_back({"Atamayı kaldır", "unassign"});
    // Separators are added without looking at their neighbours, so the list can start with one or
    // hold two in a row, for instance when the pool entry is absent. QMenu collapses such
    // separators by default.
    out.push_back({});
    out.push_back({"Paket hazır", "prepared"});
    out.push_back({"Hazırlık süresi", "preparation"});
    out.push_back({"Hazırlık süresi ekle", "extend"});
    out.push_back({});
    // The pool entry needs a real boolean true; a setting that is absent or of another kind leaves
    // it out.
    const auto& pool = data::member(data::member(center, "manualDispatchActionSettings"), "courierPoolEnabled");
    if (pool.is_bool() && pool.as_bool()) out.push_back({"Kurye havuzu", "pool"});
    out.push_back({});
  }
  if (dropoff_address::dropoffAddressChangeable(order)) out.push_back({"Adres değiştir", "address"});
  out.push_back({"Teslimat konumunu düzelt", "pin"});
  if (canWriteFinance) out.push_back({"Tutar / tahsilat düzelt", "finance"});
  out.push_back({"İade işlemi", "return"});
  if (data::activeOrder(order)) out.push_back({"Siparişi iptal et", "cancel", true});
  return out;
}

}  // namespace orders

// One set of functions for the whole process, built on the first call and returned by reference,
// so a replaced function applies to every detail that calls it afterwards. The conversation
// function is not set here; showTab() builds a Conversation when it is empty.
OrderDetailSeams& orderDetailSeams() {
  static OrderDetailSeams seams = [] {
    OrderDetailSeams s;
    s.editForm = [](QWidget* context, Workspace& workspace, const QString& path, const QString& schema,
                    const QString& title, const QString& method, const json::object& initial,
                    const json::object& hidden) {
      forms::ContractOptions options;
      options.method = method;
      options.initial = initial;
      options.hidden = hidden;
      return forms::editContract(context, workspace, path, schema, title, options);
    };
    s.pickPoint = [](QWidget* context, Workspace& workspace, std::optional<data::Point> start, const QString& title) {
      return map::pickMapPoint(context, workspace, start, title);
    };
    s.confirm = [](QWidget* context, const QString& title, const QString& message, const QString& action) {
      return components::confirm(context, title, message, action);
    };
    s.changeAddress = [](QWidget* context, Workspace& workspace, const json::object& order) {
      return dropoff_address::showDropoffAddressDialog(context, workspace, order);
    };
    // The courier changes of the detail run through the same picker flows as the order
    // lists, on the detail's own panel.
    s.courierFlow = [](QWidget* context, OrderPanel& panel, const QString& command,
                       const json::object& order) -> Task<bool> {
      // The picker flows work on a list of orders, so the detail passes a list of one. The last
      // flag of assignWithPicker() is what sets "delivered-assign" apart from "assign", and an
      // unknown command answers false, meaning nothing was done.
      const std::vector<json::object> orders{order};
      if (command == QLatin1String("assign")) return order_list::assignWithPicker(context, panel, orders);
      if (command == QLatin1String("reassign")) return order_list::changeWithPicker(context, panel, orders);
      if (command == QLatin1String("delivered-back")) return order_list::reopenDelivered(context, panel, orders);
      if (command == QLatin1String("delivered-assign"))
        return order_list::assignWithPicker(context, panel, orders, true);
      return resolvedTask(false);
    };
    return s;
  }();
  return seams;
}

// ---- the address block ----------------------------------------------------------------

OrderAddress::OrderAddress(const json::object& order, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("order-address"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(4);
  address_ = new QLabel;
  address_->setTextFormat(Qt::PlainText);
  address_->setWordWrap(true);
  address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  theme::applyTextStyle(address_, theme::TextStyle::bodyStrong);
  v->addWidget(address_);
  // The rows are made once and later just filled, shown or hidden. Their labels are also the keys
  // that setOrder() looks up with at(), which throws for an unknown key, so a label changed here
  // has to change there as well.
  for (const char* label : {"İlçe / Mahalle", "Sokak / No", "Bina", "Daire", "Adres Tarifi", "Teslimat Notu"}) {
    auto* line = new components::InfoLine(QString::fromUtf8(label), QString());
    rows_[QString::fromUtf8(label)] = line;
    v->addWidget(line);
  }
  setOrder(order);
}

// Can be called again with a newer copy of the order: the widgets stay and their values change, so
// the customer block around them need not be rebuilt.
void OrderAddress::setOrder(const json::object& order) {
  const json::value value(order);
  address_->setText(data::address(value, "dropoff"));
  const json::value& dropoff = data::member(order, "dropoff");
  const json::value& c = data::member(dropoff, "components");
  const auto part = [&c](const char* key) { return data::textOf(data::member(c, key)).trimmed(); };
  // Joins what is present: street "Gül Sk." with number "12" gives "Gül Sk., No: 12", a number
  // alone gives "No: 12", and with neither the text is empty and the row is hidden below.
  QStringList street;
  if (!part("street").isEmpty()) street << part("street");
  if (!part("buildingNumber").isEmpty()) street << "No: " + part("buildingNumber");
  const std::pair<const char*, QString> values[] = {
      {"İlçe / Mahalle", order_sheet::dropoffAreaLabel(order)},
      {"Sokak / No", street.join(", ")},
      {"Bina", part("buildingName")},
      {"Daire", part("apartmentNumber")},
      {"Adres Tarifi", part("additionalText")},
      {"Teslimat Notu", data::textOf(data::member(dropoff, "deliveryNote")).trimmed()},
  };
  for (const auto& [label, v] : values) {
    auto* line = rows_.at(QString::fromUtf8(label));
    line->setValue(v);
    line->setVisible(!v.trimmed().isEmpty());
  }
}

// ---- the detail ---------------------------------------------------------------------------

OrderDetail::OrderDetail(Workspace& workspace, json::object order, std::function<void()> onClose,
                         std::function<void(const json::object&)> onQuickAssign, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      order_(std::move(order)),
      onClose_(std::move(onClose)),
      onQuickAssign_(std::move(onQuickAssign)) {
  // The order passed in supplies the id, the first title and the first reload key. loaded_ stays
  // empty until a reply arrives, and the methods that need the full record test for that.
  setObjectName("order-detail-" + orderId());
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  // The detail has its own panel for courier commands. Its changed signal is what brings the
  // panel's messages and busy state into this view.
  actions_ = new OrderPanel(workspace_, false, nullptr, this);
  connect(actions_, &OrderPanel::changed, this, &OrderDetail::panelChanged);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(buildHeader());
  QWidget* content = buildContent();
  // The id is fixed here for all later reads, so setOrder() is meant for newer copies of the same
  // order; another order needs a new detail.
  const QString id = orderId();
  // Made after the header and the content, because present() writes to widgets of both.
  resource_ = new ResourceView(
      workspace_.clock(), ResourceView::Reads::record,
      // a reply that is not the order is a failed read: a first one shows the failure, a
      // later one leaves the order shown
      [this, id] { return api::expectRecord(workspace_.api().request("/orders/" + api::segment(id))); }, content,
      [this](const json::value& value, const std::function<void()>&) { present(value); }, reloadKey(), id, this);
  // The body scrolls; in a low window it gives up height before the header does.
  resource_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
  layout->addWidget(resource_, 1);
}

// Pending continuations hold a copy of alive_ and turn back once it is false. The panel is
// disconnected before dispose(), so a changed signal sent while it shuts down cannot reach
// panelChanged() on a detail that is being destroyed.
OrderDetail::~OrderDetail() {
  *alive_ = false;
  if (actions_) {
    disconnect(actions_, nullptr, this, nullptr);
    actions_->dispose();
  }
}

QString OrderDetail::orderId() const { return text(order_, "id"); }

// Order 7 at version 5 after two forced reloads gives "7|2|5". The version comes from order_, the
// caller's copy, and not from loaded_: a newer copy handed in changes the key, while a reply to
// the detail's own read leaves it alone and so cannot start another read.
QString OrderDetail::reloadKey() const {
  return orderId() + "|" + QString::number(reload_) + "|" + data::textOf(data::member(order_, "version"));
}

// Takes a newer copy from the owner. Until the first reply it also supplies the title; after that
// the title belongs to present(), so a shorter list record cannot replace what was read in full.
// An equal version leaves the reload key as it was.
void OrderDetail::setOrder(const json::object& order) {
  order_ = order;
  if (loaded_.empty()) title_->setText(data::orderLabel(json::value(order_)));
  resource_->setReloadKey(reloadKey());
}

// The counter makes the key differ even when the owner has not yet handed in a newer version.
void OrderDetail::raiseReload() {
  ++reload_;
  resource_->setReloadKey(reloadKey());
}

// A message is shown as an error notice and then cleared, so the next change does not show it
// again. If clearing it sends changed once more, the nested call finds no message and goes
// straight on to the syncs, which follow the panel's busy state.
void OrderDetail::panelChanged() {
  if (!actions_) return;
  if (!actions_->message().isEmpty()) {
    components::notice(this, actions_->message(), true);
    actions_->setMessage(QString());
  }
  syncSummary();
  syncBar();
}

QWidget* OrderDetail::buildHeader() {
  title_ = new QLabel;
  title_->setTextFormat(Qt::PlainText);
  theme::applyTextStyle(title_, theme::TextStyle::sectionTitle);
  auto* titleRow = new QWidget;
  auto* th = new QHBoxLayout(titleRow);
  th->setContentsMargins(0, 0, 0, 0);
  th->setSpacing(4);
  th->addWidget(title_, 1);
  auto* copy = new components::AppIconButton(
      QStringLiteral("copy"), QStringLiteral("Sipariş kodunu kopyala"), std::nullopt,
      [this] {
        QApplication::clipboard()->setText(data::orderLabel(json::value(loaded_)));
        components::notice(this, QStringLiteral("Sipariş kodu kopyalandı."));
      },
      QColor(), 28);
  copy->setObjectName(QStringLiteral("order-detail-copy"));
  th->addWidget(copy);
  // Until the order is read the title is the caller's label, and there is nothing to copy.
  title_->setText(data::orderLabel(json::value(order_)));
  copy_ = copy;
  // The button stands within the title's line (28 px) and the row keeps its room while it
  // is hidden, so showing it moves nothing.
  QSizePolicy keep = copy->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  copy->setSizePolicy(keep);
  copy_->hide();
  // resource_ is still unset while the header is being built; the lambda looks the member up at
  // the time of the click.
  auto* refresh = new components::AppIconButton(QStringLiteral("refresh"), QStringLiteral("Yenile"), std::nullopt,
                                                [this] { resource_->reload(); });
  refresh->setObjectName(QStringLiteral("order-detail-refresh"));
  auto* close = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Detayı kapat"),
                                              QStringLiteral("Esc"), [this] {
                                                if (onClose_) onClose_();
                                              });
  close->setObjectName(QStringLiteral("order-detail-close"));
  return new PanelHeader(titleRow, QStringLiteral("SİPARİŞ DETAYI"), nullptr, QString(), {refresh, close});
}

// Builds the frame once. The summary's widgets stay for the life of the detail, whereas the
// history and messages pages are empty hosts that showTab() fills and empties.
QWidget* OrderDetail::buildContent() {
  auto* content = new QWidget;
  auto* v = new QVBoxLayout(content);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  auto* statusRow = new QWidget;
  auto* sh = new QHBoxLayout(statusRow);
  sh->setContentsMargins(16, 10, 16, 6);
  sh->setSpacing(8);
  status_ = new components::StatusPill(QString());
  sh->addWidget(status_);
  statusLine_ = new QLabel;
  statusLine_->setTextFormat(Qt::PlainText);
  theme::applyTextStyle(statusLine_, theme::TextStyle::small, theme::color(theme::mutedInk));
  sh->addWidget(statusLine_, 1);
  v->addWidget(statusRow);

  tabs_ = new components::FilterTabs(
      {{std::nullopt, "order-tab-0", QStringLiteral("Özet"), 0},
       {std::nullopt, "order-tab-1", QStringLiteral("Geçmiş"), 1},
       {std::nullopt, "order-tab-2", QStringLiteral("Mesajlar"), 2}},
      0, [this](const QVariant& value) { setTab(value.toInt()); }, true);
  auto* tabsBox = new QWidget;
  auto* tb = new QVBoxLayout(tabsBox);
  tb->setContentsMargins(16, 4, 16, 8);
  tb->addWidget(tabs_);
  v->addWidget(tabsBox);
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  v->addWidget(divider);

  // The pages have to be added in the order of the tab values 0, 1 and 2, because showTab() uses
  // tab_ directly as the page index.
  stack_ = new QStackedWidget;
  summaryScroll_ = new QScrollArea;
  summaryScroll_->setWidgetResizable(true);
  summaryScroll_->setFrameShape(QFrame::NoFrame);
  summaryScroll_->setWidget(buildSummary());
  stack_->addWidget(summaryScroll_);
  historyHost_ = new QWidget;
  new QVBoxLayout(historyHost_);
  historyHost_->layout()->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(historyHost_);
  messagesHost_ = new QWidget;
  new QVBoxLayout(messagesHost_);
  messagesHost_->layout()->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(messagesHost_);
  v->addWidget(stack_, 1);

  bar_ = new QFrame;
  bar_->setObjectName(QStringLiteral("order-command-bar"));
  floating_place::markCommandBar(bar_);
  theme::setRole(bar_, "top-rule");
  auto* bh = new QHBoxLayout(bar_);
  bh->setContentsMargins(16, 10, 16, 10);
  bh->setSpacing(8);
  changeCourier_ = components::makeButton(QStringLiteral("Kuryeyi değiştir"));
  changeCourier_->setObjectName(QStringLiteral("order-change-courier"));
  changeCourier_->setIcon(theme::icon(QStringLiteral("sync"), Qt::white));
  connect(changeCourier_, &QPushButton::clicked, this, [this] {
    // One button serves two commands. syncBar() picks its label with the same
    // courierChangeAllowed() test, so the two have to change together or the button would do
    // something other than it says.
    command(order_sheet::courierChangeAllowed(loaded_) ? QStringLiteral("reassign") : QStringLiteral("unassign"));
  });
  bh->addWidget(changeCourier_, 1);
  assign_ = components::makeButton(QStringLiteral("Kurye ata"));
  assign_->setObjectName(QStringLiteral("order-assign"));
  assign_->setIcon(theme::icon(QStringLiteral("person_add"), Qt::white));
  connect(assign_, &QPushButton::clicked, this, [this] {
    // The owner's quick assignment goes first when there is one; without it, as in
    // openOrderCard(), the detail runs its own picker flow.
    if (onQuickAssign_) onQuickAssign_(loaded_);
    else command(QStringLiteral("assign"));
  });
  bh->addWidget(assign_, 1);
  // Takes up the free width when syncBar() shows neither courier button for an order that is not
  // workable, and so keeps the menu button at the right edge.
  barGap_ = new QWidget;
  barGap_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  bh->addWidget(barGap_, 1);
  more_ = new QToolButton;
  more_->setObjectName(QStringLiteral("order-more"));
  more_->setText(QStringLiteral("Diğer"));
  more_->setToolTip(QStringLiteral("Diğer sipariş işlemleri"));
  more_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  more_->setPopupMode(QToolButton::InstantPopup);
  more_->setArrowType(Qt::NoArrow);
  theme::setRole(more_, "outlined");
  auto* menu = new QMenu(more_);
  // The entries depend on the order's state and the user's rights, so they are made anew at every
  // opening instead of being kept in step with each reply.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    menu->clear();
    QMenu* fresh = buildMenu();
    dressMenu(menu);
    // actions() returns a copy of the list, so the loop is not disturbed by the moves. Each action
    // becomes a child of the lasting menu first; otherwise deleting the temporary menu would
    // delete it as well. As the lasting menu's own children, the actions are then deleted by
    // clear() at the next opening.
    for (QAction* action : fresh->actions()) {
      action->setParent(menu);
      menu->addAction(action);
    }
    fresh->deleteLater();
  });
  more_->setMenu(menu);
  bh->addWidget(more_);
  v->addWidget(bar_);
  return content;
}

// The menu returned is a child of the detail and stays until the caller deletes it or the detail
// goes. Its actions carry their command both as data and in the object name, as in
// "order-menu-cancel".
QMenu* OrderDetail::buildMenu() {
  auto* menu = new QMenu(this);
  dressMenu(menu);
  const auto entries =
      orders::orderMenuEntries(json::value(loaded_), workspace_.center(), workspace_.api().canWriteFinance());
  for (const auto& entry : entries) {
    if (entry.command.isEmpty()) {
      menu->addSeparator();
      continue;
    }
    QAction* action = entry.danger ? order_list::dangerAction(entry.label, menu) : new QAction(entry.label, menu);
    menu->addAction(action);
    action->setData(entry.command);
    action->setObjectName("order-menu-" + entry.command);
    if (entry.danger) action->setProperty("danger", true);
    // The lambda needs its own copy of the command, because the entries are gone once this method
    // returns.
    const QString name = entry.command;
    QPointer<OrderDetail> self(this);
    connect(action, &QAction::triggered, this, [self, name] {
      if (self) self->command(name);
    });
  }
  return menu;
}

// Creates the summary's widgets without values; syncSummary() fills them and decides which are
// visible. The customer block is the exception: it has its own read and is put into customerHost_
// by showTab().
QWidget* OrderDetail::buildSummary() {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("order-summary"));
  auto* v = new QVBoxLayout(body);
  v->setContentsMargins(16, 12, 16, 16);
  v->setSpacing(14);
  marketplace_ = new MarketplaceIssueNotice;
  v->addWidget(marketplace_);
  release_ = new CourierReleaseBadge;
  v->addWidget(release_, 0, Qt::AlignLeft);

  reopenCard_ = new QFrame;
  reopenCard_->setObjectName(QStringLiteral("order-reopen-card"));
  {
    auto* cv = new QVBoxLayout(reopenCard_);
    cv->setContentsMargins(0, 0, 0, 0);
    reopenRefusal_ = new QLabel(QStringLiteral("Aktif iade akışı tamamlanmadan sipariş tekrar yayına alınamaz."));
    reopenRefusal_->setWordWrap(true);
    theme::applyTextStyle(reopenRefusal_, theme::TextStyle::small, theme::color(theme::mutedInk));
    cv->addWidget(reopenRefusal_);
    reopen_ = components::makeButton(QStringLiteral("Tekrar yayına al"));
    reopen_->setObjectName(QStringLiteral("order-reopen"));
    connect(reopen_, &QPushButton::clicked, this, [this] { command(QStringLiteral("reopen")); });
    cv->addWidget(reopen_);
  }
  v->addWidget(reopenCard_);
  deliveredCard_ = new QFrame;
  deliveredCard_->setObjectName(QStringLiteral("order-delivered-card"));
  {
    auto* cv = new QVBoxLayout(deliveredCard_);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->addWidget(components::makeLabel(QStringLiteral("Teslim Edilen Siparişi Geri Getir"), theme::TextStyle::bodyStrong));
    auto* row = new QHBoxLayout;
    deliveredBack_ = components::makeButton(QStringLiteral("Geri al"), QStringLiteral("outlined"));
    deliveredBack_->setObjectName(QStringLiteral("order-delivered-back"));
    connect(deliveredBack_, &QPushButton::clicked, this, [this] { command(QStringLiteral("delivered-back")); });
    deliveredAssign_ = components::makeButton(QStringLiteral("Kurye ata"));
    deliveredAssign_->setObjectName(QStringLiteral("order-delivered-assign"));
    connect(deliveredAssign_, &QPushButton::clicked, this, [this] { command(QStringLiteral("delivered-assign")); });
    row->addWidget(deliveredBack_, 1);
    row->addWidget(deliveredAssign_, 1);
    cv->addLayout(row);
  }
  v->addWidget(deliveredCard_);

  // The prefix keeps equal labels apart, such as "restaurant.Telefon" and "courier.Telefon".
  // syncSummary() finds the lines with at(), which throws on an unknown key, so labels and
  // prefixes have to match there letter by letter.
  const auto addLines = [this](QVBoxLayout* rows, std::initializer_list<const char*> labels, const QString& prefix) {
    for (const char* label : labels) {
      auto* line = new components::InfoLine(QString::fromUtf8(label), QString());
      lines_[prefix + QString::fromUtf8(label)] = line;
      rows->addWidget(line);
    }
  };
  QVBoxLayout* rows = nullptr;
  v->addWidget(detailTable(QStringLiteral("Sipariş"), &rows));
  addLines(rows, {"Sipariş Kodu", "Durum", "Oluşturuldu", "Hazır", "Bitiş", "Kaynak", "Teslimat", "Tutar", "Ödeme",
                  "Teslim Hedefi", "Not"},
           "order.");
  v->addWidget(detailTable(QStringLiteral("Restoran"), &rows));
  addLines(rows, {"Restoran", "Telefon", "Adres"}, "restaurant.");
  // Holds the customer's place between the restaurant and the courier, so the block comes back to
  // the same spot each time it is rebuilt.
  customerHost_ = new QWidget;
  auto* ch = new QVBoxLayout(customerHost_);
  ch->setContentsMargins(0, 0, 0, 0);
  v->addWidget(customerHost_);
  courierTable_ = detailTable(QStringLiteral("Kurye"), &rows);
  addLines(rows, {"Kurye", "Telefon"}, "courier.");
  v->addWidget(courierTable_);
  QVBoxLayout* contentRows = nullptr;
  v->addWidget(detailTable(QStringLiteral("İçerik"), &contentRows));
  contents_ = new OrderContents(json::object());
  contentRows->addWidget(contents_);
  feeTable_ = detailTable(QStringLiteral("Ücret"), &rows);
  addLines(rows, {"Hizmet bedeli", "Hak ediş"}, "fee.");
  v->addWidget(feeTable_);
  extraTable_ = detailTable(QStringLiteral("Ek Durumlar"), &rows);
  addLines(rows, {"İptal", "İptal Gerekçesi"}, "extra.");
  lines_.at("extra.İptal")->setObjectName(QStringLiteral("order-courier-cancel-billing"));
  auto* cashBox = new QWidget;
  cashReturns_ = new QVBoxLayout(cashBox);
  cashReturns_->setContentsMargins(0, 0, 0, 0);
  // rows is reused by each detailTable() call and at this point means the extra block. Another
  // table built in between would draw the cash lines into itself.
  rows->addWidget(cashBox);
  v->addWidget(extraTable_);
  v->addStretch(1);
  return body;
}

// loaded_ is replaced first because the steps below read it. showTab() comes last: on the first
// reply it builds the chosen tab, and on later ones it finds the block already there and leaves
// it.
void OrderDetail::present(const json::value& value) {
  loaded_ = data::obj(value);
  const json::value order(loaded_);
  title_->setText(data::orderLabel(order));
  copy_->show();
  status_->set(text(order, "status"));
  statusLine_->setText(data::label(text(order, "source")) + " · " + data::dateLabel(data::member(order, "createdAt")));
  syncSummary();
  syncBar();
  showTab();
}

// Brings the summary in line with loaded_ and the panel's busy state. It runs after every reply
// and on every change of the panel.
void OrderDetail::syncSummary() {
  // The panel can report a change before the first reply; the cards that offer commands must not
  // appear without an order behind them.
  if (loaded_.empty()) {
    reopenCard_->hide();
    deliveredCard_->hide();
    return;
  }
  const json::value order(loaded_);
  // Without a panel the view counts as busy, so the courier buttons stay disabled.
  const bool idle = actions_ && !actions_->busy();
  marketplace_->setOrder(order);
  release_->setOrder(order);

  const bool cancelled = text(order, "status") == "CANCELLED";
  // A cancelled order shows the card in either case. If it cannot be reopened, the reason appears
  // and the button is off; if it can, the reason is hidden and the button is on unless the panel
  // is busy.
  const bool canReopen = order_sheet::cancelledCanReopen(loaded_);
  reopenCard_->setVisible(cancelled);
  reopenRefusal_->setVisible(cancelled && !canReopen);
  reopen_->setEnabled(canReopen && idle);
  deliveredCard_->setVisible(!cancelled && order_sheet::deliveredCanReopen(loaded_));
  deliveredBack_->setEnabled(idle);
  deliveredAssign_->setEnabled(idle);

  const auto set = [this](const QString& key, const QString& value, bool shown = true) {
    auto* line = lines_.at(key);
    line->setValue(value);
    line->setVisible(shown);
  };
  // A delivery time takes precedence over a cancellation time; with neither, the line gets an
  // empty value.
  const auto& finished = data::member(order, "deliveredAt").is_null() ? data::member(order, "cancelledAt")
                                                                      : data::member(order, "deliveredAt");
  set("order.Sipariş Kodu", order_sheet::orderShortCode(order));
  set("order.Durum", data::label(text(order, "status")));
  set("order.Oluşturuldu", data::dateLabel(data::member(order, "createdAt")));
  set("order.Hazır", data::member(order, "readyAt").is_null() ? QString() : data::dateLabel(data::member(order, "readyAt")));
  set("order.Bitiş", finished.is_null() ? QString() : data::dateLabel(finished));
  set("order.Kaynak", data::label(text(order, "source")));
  const bool marketplace = data::marketplaceFulfilled(order);
  // A marketplace order without a stated fulfilment reads as MARKETPLACE_COURIER. For other orders
  // the line is hidden, so the value put into it does not show.
  const QString fulfilment = text(order, "marketplaceFulfillment");
  set("order.Teslimat", data::label(fulfilment.isEmpty() ? QStringLiteral("MARKETPLACE_COURIER") : fulfilment),
      marketplace);
  set("order.Tutar", data::money(data::member(order, "orderAmountKurus")));
  set("order.Ödeme", orders::paymentText(order));
  const bool due = !data::member(order, "deliveryDueAt").is_null();
  set("order.Teslim Hedefi", due ? data::dateLabel(data::member(order, "deliveryDueAt")) : QString(), due);
  set("order.Not", text(order, "notes").trimmed());

  // The order supplies just the restaurant's id here; the phone comes from the workspace's list
  // and stays empty when no restaurant there has that id.
  const QString restaurantId = text(order, "restaurantId");
  QString restaurantPhone;
  for (const auto& r : workspace_.restaurants())
    if (data::sameId(text(r, "id"), restaurantId)) restaurantPhone = text(r, "phone");
  set("restaurant.Restoran", workspace_.restaurantName(restaurantId));
  set("restaurant.Telefon", restaurantPhone);
  set("restaurant.Adres", data::address(order, "pickup"));

  const QString courierId = text(order, "activeCourierId");
  QString courierPhone;
  for (const auto& c : workspace_.couriers())
    if (data::sameId(text(c, "id"), courierId)) courierPhone = text(c, "phone");
  set("courier.Kurye", courierId.isEmpty() ? QString() : workspace_.courierName(courierId));
  set("courier.Telefon", courierId.isEmpty() ? QString() : courierPhone);
  if (courierId.isEmpty()) {
    // Without a courier there is no decision to show. The next call tests decision_ again, so this
    // relies on the handle turning null together with the panel; deleting a null handle does
    // nothing.
    delete decision_;
  } else if (decision_) {
    decision_->setOrder(text(order, "id"), courierId);
  } else {
    decision_ = new DispatchDecisionPanel(workspace_, text(order, "id"), courierId);
    decision_->setObjectName(QStringLiteral("order-dispatch-decision"));
    // The phone line's parent is the box of the courier table, so this layout is the table's row
    // layout. The panel lands below the phone and is owned by the box from then on.
    lines_.at("courier.Telefon")->parentWidget()->layout()->addWidget(decision_);
  }

  contents_->setOrder(loaded_);
  // The fee lines are filled just for users with finance rights; for others the whole block is
  // hidden and its values are left untouched.
  const bool finance = workspace_.api().canWriteFinance();
  feeTable_->setVisible(finance);
  if (finance) {
    set("fee.Hizmet bedeli", statement_words::statementMoney(kurus::of(data::member(order, "deliveryFeeKurus"))));
    set("fee.Hak ediş", statement_words::statementMoney(kurus::of(data::member(order, "courierEarningKurus"))));
  }
  const QString billing = orders::courierCancelBillingText(order);
  const auto& reason = data::member(order, "cancellationReason");
  const auto cash = data::rows(data::member(order, "cashReturns"));
  // Any one of reason, billing note or cash entry brings up the block; the lines inside it are
  // then shown one by one according to their own values.
  extraTable_->setVisible(!reason.is_null() || !billing.isEmpty() || !cash.empty());
  set("extra.İptal", billing, !billing.isEmpty());
  set("extra.İptal Gerekçesi", data::textOf(reason), !reason.is_null());
  // The cash lines are kept by entry (a refresh keeps a selection in them, and the menu of
  // a selectable line), under one heading.
  std::vector<json::value> cashLines;
  // A null value stands for the heading, and the functions below test for it first. With no cash
  // entries the list is empty, so the heading goes too.
  if (!cash.empty()) cashLines.emplace_back(nullptr);  // the heading
  for (const auto& r : cash) cashLines.push_back(r);
  // The functions give, in this order, a row's key, the text by which a change is noticed, and a
  // new widget for it. An entry whose line still reads the same keeps its label.
  kept_rows::follow(
      cashReturns_, cashLines_, cashLines,
      [](const json::value& r) { return r.is_null() ? QStringLiteral("heading") : QStringLiteral("entry:") + text(r, "id"); },
      [](const json::value& r) { return r.is_null() ? QString() : data::cashReturnLine(r); },
      [](const json::value& r) -> QWidget* {
        if (r.is_null()) return new components::Overline(QStringLiteral("Nakit teslimi"));
        auto* line = new QLabel;
        line->setTextFormat(Qt::PlainText);
        line->setText(data::cashReturnLine(r));
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->setObjectName("cash-return-" + text(r, "id"));
        return line;
      });
  // The address and its button live inside the customer block, which exists just while the summary
  // tab is open, so they are looked up by type and name. The name has to equal the one set in
  // showTab(). The customer's name and phone come from their own read and are not touched.
  if (customer_) {
    if (auto* address = customer_->findChild<OrderAddress*>()) address->setOrder(loaded_);
    if (auto* change = customer_->findChild<QPushButton*>(QStringLiteral("order-change-address")))
      change->setVisible(dropoff_address::dropoffAddressChangeable(order));
  }
}

// Decides the bar's buttons from the order. A workable order with a courier shows the change
// button, one without shows the assign button if it can be selected for dispatch, and any other
// order leaves the gap and the menu.
void OrderDetail::syncBar() {
  if (loaded_.empty()) {
    // Without the order's fields no courier command applies.
    changeCourier_->hide();
    assign_->hide();
    return;
  }
  const json::value order(loaded_);
  const bool idle = actions_ && !actions_->busy();
  const bool workable = data::activeOrder(order) && !data::marketplaceFulfilled(order);
  const bool hasCourier = !text(order, "activeCourierId").isEmpty();
  changeCourier_->setVisible(workable && hasCourier);
  // The same test picks the command when the button is clicked: where changing is not allowed, the
  // button takes the courier off the order instead.
  changeCourier_->setText(order_sheet::courierChangeAllowed(loaded_) ? QStringLiteral("Kuryeyi değiştir")
                                                                     : QStringLiteral("Kuryeden çıkar"));
  changeCourier_->setEnabled(idle);
  assign_->setVisible(workable && !hasCourier && order_sheet::selectableForCourierDispatch(loaded_));
  assign_->setEnabled(idle);
  barGap_->setVisible(!workable);
}

// tab_ is set before the tab row is updated. Should setValue() call back in here, the call finds
// the tab unchanged and returns, so the two cannot call each other endlessly.
void OrderDetail::setTab(int tab) {
  if (tab == tab_) return;
  tab_ = tab;
  tabs_->setValue(tab_);
  showTab();
}

// Makes the page of tab_ current and builds its block if there is none, so repeated calls after
// each reply cost nothing more. A tab chosen before the first reply is just remembered in tab_;
// present() calls again once the order is there.
void OrderDetail::showTab() {
  if (loaded_.empty()) return;
  const QString id = text(loaded_, "id");
  // The blocks of a tab that is left go away, so their reads start again when it returns.
  if (tab_ != 0 && customer_) delete customer_;
  if (tab_ != 1 && history_) delete history_;
  if (tab_ != 2 && messages_) delete messages_;
  stack_->setCurrentIndex(tab_);
  if (tab_ == 0 && !customer_) {
    auto* content = new QWidget;
    auto* cv = new QVBoxLayout(content);
    cv->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* rows = nullptr;
    cv->addWidget(detailTable(QStringLiteral("Müşteri"), &rows));
    auto* name = new components::InfoLine(QStringLiteral("Ad"), QString());
    auto* phone = new components::InfoLine(QStringLiteral("Telefon"), QString());
    rows->addWidget(name);
    rows->addWidget(phone);
    rows->addSpacing(4);
    rows->addWidget(new OrderAddress(loaded_));
    auto* change = components::makeButton(QStringLiteral("Adres değiştir"), QStringLiteral("text"));
    change->setObjectName(QStringLiteral("order-change-address"));
    change->setIcon(theme::icon(QStringLiteral("edit_location"), theme::color(theme::brand)));
    change->setVisible(dropoff_address::dropoffAddressChangeable(json::value(loaded_)));
    connect(change, &QPushButton::clicked, this, [this] { command(QStringLiteral("address")); });
    rows->addWidget(change, 0, Qt::AlignLeft);
    // The reload key is the id alone, so reloading the order does not repeat this read. name and
    // phone are plain pointers into content, which is handed to the same view as the callback that
    // uses them.
    customer_ = new ResourceView(
        workspace_.clock(), ResourceView::Reads::record,
        [this, id] { return workspace_.api().request("/orders/" + api::segment(id) + "/customer-summary"); }, content,
        [name, phone](const json::value& reply, const std::function<void()>&) {
          const json::value& customer = data::member(reply, "customer");
          // The name may stand in three places: fullName of the reply, then fullName of its
          // customer, then customerName. The first that is not empty wins, and the phone is looked
          // up in the same way in two places.
          QString n = text(reply, "fullName");
          if (n.isEmpty()) n = text(customer, "fullName");
          if (n.isEmpty()) n = text(reply, "customerName");
          QString p = text(reply, "phone");
          if (p.isEmpty()) p = text(customer, "phone");
          name->setValue(n);
          phone->setValue(p);
        },
        id, id);
    customer_->setObjectName(QStringLiteral("order-customer"));
    customerHost_->layout()->addWidget(customer_);
  }
  if (tab_ == 1 && !history_) {
    auto* content = new QScrollArea;
    content->setWidgetResizable(true);
    content->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* lv = new QVBoxLayout(list);
    lv->setContentsMargins(16, 12, 16, 16);
    lv->setSpacing(10);
    content->setWidget(list);
    // Naming the workspace here lets the load function do without this. Capturing a reference by
    // reference binds to the Workspace itself, so it outlives this local name.
    Workspace& workspace = workspace_;
    auto load = [&workspace, id]() -> Task<json::value> {
      Promise<json::value> done;
      auto activity = workspace.api().request("/orders/" + api::segment(id) + "/activity");
      auto offers = workspace.api().request("/orders/" + api::segment(id) + "/offer-history");
      // Joins two reads that run side by side. It is called whenever one of them settles: the
      // first success finds the other still open and returns, the second resolves the promise. A
      // failure is tested before that, so it rejects at once without waiting. The other read may
      // then reject again, and the code counts on the first outcome standing.
      auto both = [done, activity, offers]() mutable {
        if (activity.isFailed()) return done.reject(activity.error());
        if (offers.isFailed()) return done.reject(offers.error());
        if (!activity.isSettled() || !offers.isSettled()) return;
        // both replies are records; another kind is a failed read, never an empty history
        if (!activity.get().is_object() || !offers.get().is_object()) return done.rejectWith(api::unreadableReply());
        json::array entries = data::rows(data::member(activity.get(), "entries"));
        const json::value& o = offers.get();
        json::array more = data::rows(data::member(o, "items"));
        // The offers are taken from "items", or from "entries" when that is null, or from "offers"
        // when both are null. An empty list under "items" is an answer and stops the search.
        if (data::member(o, "items").is_null()) more = data::rows(data::member(o, "entries"));
        if (data::member(o, "items").is_null() && data::member(o, "entries").is_null())
          more = data::rows(data::member(o, "offers"));
        // Offers go behind the activity without sorting: three activity entries and two offers
        // give five rows, with the activity in places 0 to 2.
        for (auto& e : more) entries.push_back(std::move(e));
        done.resolve(json::value(std::move(entries)));
      };
      activity.then(nullptr, [both](const Task<json::value>&) mutable { both(); });
      offers.then(nullptr, [both](const Task<json::value>&) mutable { both(); });
      return done.task();
    };
    const bool finance = workspace_.api().canWriteFinance();
    // A reload keeps the entries that read the same (by place: the newest is marked).
    auto present = [lv, finance, kept = std::make_shared<QHash<QString, kept_rows::MadeRow>>()](
                       const json::value& value, const std::function<void()>&) {
      // kept sits behind a shared pointer so that copies of this callback work on the same record
      // of rows already made.
      const json::array entries = data::rows(value);
      std::vector<std::pair<int, json::value>> shown;
      // The place is the row's key and the serialized entry its content. An entry added at the end
      // leaves the earlier rows alone, while one added at the front moves all the others to a new
      // place, so those rows are made again.
      for (const auto& entry : entries) shown.emplace_back(static_cast<int>(shown.size()), entry);
      if (shown.empty()) shown.emplace_back(-1, nullptr);  // "Henüz Hareket Yok"
      // Added on the first call alone, to hold the rows at the top.
      if (lv->count() == 0) lv->addStretch(1);
      kept_rows::follow(
          lv, *kept, shown, [](const auto& e) { return QString::number(e.first); },
          [](const auto& e) { return QString::fromStdString(json::serialize(e.second)); },
          [finance](const auto& e) -> QWidget* {
            if (e.first < 0)
              return new components::EmptyState(QStringLiteral("Henüz Hareket Yok"), QString(), QStringLiteral("history"));
            const int i = e.first;
            const json::value& entry = e.second;
            auto* row = new QWidget;
            row->setObjectName("order-history-" + QString::number(i));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(10);
            h->addWidget(new components::StatusDot(theme::color(i == 0 ? theme::brand : theme::faintInk), 8), 0, Qt::AlignTop);
            auto* col = new QVBoxLayout;
            col->setSpacing(2);
            // Looks for wording in title, description and message before it falls back to the
            // type. An entry with nothing but ORDER_SELF_DELIVERY_UPDATED and status DELIVERED
            // reads "KG · Restoran teslim etti"; with any other status it reads as on the way.
            // Other types use their label, or the status's label if the type is empty.
            QString title = text(entry, "title");
            if (title.isEmpty()) title = text(entry, "description");
            if (title.isEmpty()) title = text(entry, "message");
            const QString type = text(entry, "type");
            if (title.isEmpty()) {
              if (type == "ORDER_SELF_DELIVERY_UPDATED")
                title = text(entry, "status") == "DELIVERED" ? QStringLiteral("KG · Restoran teslim etti")
                                                             : QStringLiteral("KG · Restoran yola çıktı");
              else
                title = data::label(type.isEmpty() ? text(entry, "status") : type);
            }
            col->addWidget(components::makeLabel(title, theme::TextStyle::body));
            if (type == "DROPOFF_ADDRESS_CHANGED")
              for (const QString& line : dropoff_address::dropoffActivityDetails(entry, finance))
                col->addWidget(components::makeLabel(line, theme::TextStyle::small, nullptr, theme::color(theme::mutedInk)));
            // Entries from the two reads name their time differently; the first of occurredAt,
            // createdAt, at and offeredAt that is not null is shown.
            json::value when = data::member(entry, "occurredAt");
            for (const char* key : {"createdAt", "at", "offeredAt"})
              if (when.is_null()) when = data::member(entry, key);
            col->addWidget(components::makeLabel(data::dateLabel(when), theme::TextStyle::small, nullptr,
                                                 theme::color(theme::faintInk)));
            h->addLayout(col, 1);
            return row;
          });
    };
    // As with the customer block, the key is the id alone: a reload of the order leaves the
    // history as it is, and coming back to the tab reads it anew.
    history_ = new ResourceView(workspace_.clock(), ResourceView::Reads::list, load, content, present, id, id);
    history_->setObjectName(QStringLiteral("order-history"));
    historyHost_->layout()->addWidget(history_);
  }
  if (tab_ == 2 && !messages_) {
    const QString path = "/orders/" + api::segment(id) + "/messages";
    const bool open = data::activeOrder(json::value(loaded_));
    // A conversation function set in the seams takes the place of the built-in view and gets the
    // same path, channel, participant and open state.
    if (orderDetailSeams().conversation) {
      messages_ = orderDetailSeams().conversation(workspace_, path, QStringLiteral("RESTAURANT_CENTER"),
                                                  workspace_.centerId(), open);
    } else {
      // The restaurant conversation of the order, written to while the order is open.
      ConversationOptions options;
      options.path = path;
      options.channel = QStringLiteral("RESTAURANT_CENTER");
      options.participantId = workspace_.centerId();
      options.canSend = open;
      options.contentType = QStringLiteral("ORDER_MESSAGE");
      messages_ = new Conversation(workspace_, std::move(options));
    }
    // Set after both branches, so the path and open state can be read from the widget whichever
    // view was built.
    messages_->setProperty("conversationPath", path);
    messages_->setProperty("conversationOpen", open);
    messages_->setObjectName(QStringLiteral("order-messages"));
    messagesHost_->layout()->addWidget(messages_);
  }
}

// ---- commands -------------------------------------------------------------------------

Task<void> OrderDetail::command(const QString& name) {
  // Courier commands run on the panel, which has its own busy state; their yes or no is dropped
  // here because callers just need to know when the command has ended.
  if (name == "address") return changeAddress();
  if (name == "assign" || name == "reassign" || name == "reopen" || name == "delivered-back" ||
      name == "delivered-assign")
    return courierFlow(name).next(nullptr, [](const Task<bool>&) {});
  return guarded(name);
}

// Runs the commands that send the order's version, and the pool form, which does not. It works on
// a copy of the order taken at the start: if a reload replaces loaded_ while a dialog is open, the
// request still carries the version the user was looking at.
Task<void> OrderDetail::guarded(const QString& name) {
  const json::object order = loaded_;
  // The version goes back exactly as read (null when missing); one of another kind refuses
  // the command before anything is asked or sent, and the order is read again.
  json::value version;
  if (name != QLatin1String("pool")) {
    try {
      version = order_stamps::versionOf(order);
    } catch (...) {
      showError(this, std::current_exception());
      raiseReload();
      return resolvedTask();
    }
  }
  const QString id = text(order, "id");
  const QString base = "/orders/" + api::segment(id);
  QPointer<OrderDetail> self(this);
  // Kept apart from self because the later steps need the workspace even when the detail has been
  // closed in the meantime.
  Workspace* workspace = &workspace_;
  auto& seams = orderDetailSeams();
  // Each step answers whether the command ran to its end.
  Task<bool> run;
  if (name == "pin") {
    const auto start = data::point(data::member(data::member(order, "dropoff"), "point"));
    run = seams.pickPoint(this, workspace_, start, QStringLiteral("Teslimat Konumunu Düzelt"))
              .next(this, [self, workspace, order, version, base](const Task<std::optional<data::Point>>& t) -> Task<bool> {
                // get() throws again if the picker failed, which makes the whole run fail and
                // brings the error to the handler at the end. An empty point means nothing was
                // chosen, and the command stops without a notice.
                const auto point = t.get();
                if (!point || !self) return resolvedTask(false);
                return orderDetailSeams()
                    .confirm(self, QStringLiteral("Konumu Kaydet"),
                             QStringLiteral("Seçilen teslimat konumu siparişe kaydedilecek."), QStringLiteral("Onayla"))
                    .next(self, [workspace, order, version, base, point](const Task<bool>& yes) -> Task<bool> {
                      if (!yes.get()) return resolvedTask(false);
                      json::object body;
                      body["point"] = data::pointJson(*point);
                      // A location corrected on an order with status DELIVERED is marked
                      // POST_DELIVERY; any other status gives PRE_DELIVERY.
                      body["context"] = text(order, "status") == "DELIVERED" ? "POST_DELIVERY" : "PRE_DELIVERY";
                      body["expectedVersion"] = version;
                      return workspace->api().mutate(base + "/dropoff-pin", body, QStringLiteral("PATCH"))
                          .next(nullptr, [](const Task<json::value>& r) {
                            // Called for its exception alone: without it a refused request would
                            // count as a completed command.
                            r.get();
                            return true;
                          });
                    });
              });
  } else if (name == "pool") {
    json::object initial;
    // The form starts with the opposite of the present state: an order not yet published to the
    // pool proposes true, a published one false.
    initial["enabled"] = data::member(order, "courierPoolPublishedAt").is_null();
    json::object hidden;
    hidden["orderIds"] = json::array{json::value(id.toStdString())};
    run = seams.editForm(this, workspace_, QStringLiteral("/orders/courier-pool"),
                         QStringLiteral("UpdateCourierOrderPoolInputSchema"), QStringLiteral("Kurye Havuzu"),
                         QStringLiteral("POST"), initial, hidden)
              .next(nullptr, [](const Task<std::optional<json::value>>& t) {
                // The result is not looked at beyond a failure, so a form that returns no value
                // also leads to the refresh below.
                t.get();
                return true;
              });
  } else if (name == "prepared") {
    run = seams.confirm(this, QStringLiteral("Paket Hazır"), QStringLiteral("Paketin hazır olduğunu bildirmek istiyor musunuz?"),
                        QStringLiteral("Onayla"))
              .next(this, [workspace, version, base](const Task<bool>& yes) -> Task<bool> {
                if (!yes.get()) return resolvedTask(false);
                json::object body;
                body["expectedVersion"] = version;
                return workspace->api().mutate(base + "/prepared", body).next(nullptr, [](const Task<json::value>& r) {
                  r.get();
                  return true;
                });
              });
  } else if (const auto row = orders::orderFormRow(name)) {
    // The form's schema decides which version fields are sent along, so a row added to
    // orderFormRow() needs no change here.
    const json::object schema = Contracts::schema(row->schema);
    const json::object hidden = orders::orderFormHidden(schema, version);
    // The whole order serves as the start values, which lets a form field take over the order's
    // value of the same name. The reason of a correction has to be given afresh, so it starts
    // empty.
    json::object initial = order;
    if (name == "finance") initial["reason"] = "";
    run = seams.editForm(this, workspace_, base + "/" + row->suffix, row->schema, row->title, row->method, initial, hidden)
              .next(nullptr, [](const Task<std::optional<json::value>>& t) {
                t.get();
                return true;
              });
  } else {
    return resolvedTask();
  }
  auto alive = alive_;
  // The common end of all branches. False ends the command quietly, a failure is shown, and true
  // refreshes the workspace before the order is read again. The refresh also runs when the detail
  // is already closed, because the data it brings is the workspace's and not this view's.
  return run.next(nullptr, [self, workspace, alive](const Task<bool>& t) -> Task<void> {
    try {
      if (!t.get()) return resolvedTask();
    } catch (...) {
      if (*alive) showError(self, std::current_exception());
      return resolvedTask();
    }
    return workspace->refresh().next(nullptr, [self, alive](const Task<void>& r) {
      if (!*alive || !self) return;
      // After a failed refresh the error is shown and the order's own read is not started.
      if (r.isFailed()) {
        showError(self, r.error());
        return;
      }
      self->raiseReload();
    });
  });
}

// Starts a courier command unless the panel is still busy with another one, so two changes cannot
// overlap on it. Reopening a cancelled order is handled here and not in the seams' flow. The
// answer is true when the change went through; a failure also comes out as false, so callers need
// not catch anything.
Task<bool> OrderDetail::courierFlow(const QString& name) {
  if (!actions_ || actions_->busy()) return resolvedTask(false);
  Task<bool> flow;
  if (name == "reopen") {
    flow = reopenCancelled();
  } else if (orderDetailSeams().courierFlow) {
    flow = orderDetailSeams().courierFlow(this, *actions_, name, loaded_);
  } else {
    return resolvedTask(false);
  }
  auto alive = alive_;
  QPointer<OrderDetail> self(this);
  return flow.next(nullptr, [self, alive](const Task<bool>& t) {
    const bool done = !t.isFailed() && t.get();
    if (done && *alive && self) self->raiseReload();
    return done;
  });
}

// Tests the same rule as the button, because command() can be called without it. The order is
// copied before the question, and the panel is held by a QPointer since both it and the detail may
// be gone by the time the user answers.
Task<bool> OrderDetail::reopenCancelled() {
  if (!order_sheet::cancelledCanReopen(loaded_)) return resolvedTask(false);
  const json::object order = loaded_;
  QPointer<OrderDetail> self(this);
  QPointer<OrderPanel> panel(actions_);
  return orderDetailSeams()
      .confirm(this, QStringLiteral("Siparişi Tekrar Yayına Al"),
               QStringLiteral("Aynı sipariş ve gelişme geçmişi korunarak kurye havuzuna dönecek. Eski oluşturulma ve "
                              "hazırlanma saatleri değişmeyecek."),
               QStringLiteral("Tekrar yayına al"))
      .next(this, [self, panel, order](const Task<bool>& yes) -> Task<bool> {
        if (!yes.get() || !panel) return resolvedTask(false);
        return panel->reopen({order}).next(nullptr, [self](const Task<bool>& t) {
          // A failure is thrown on from here and becomes false in courierFlow(), so the success
          // notice appears just for a reopening that really happened.
          const bool ok = t.get();
          if (ok && self) components::notice(self, QStringLiteral("Sipariş tekrar yayında."));
          return ok;
        });
      });
}

// Stands apart from guarded() because the dialog receives the whole order and does its own
// sending; here just the outcome is handled.
Task<void> OrderDetail::changeAddress() {
  auto& seams = orderDetailSeams();
  if (!seams.changeAddress) return resolvedTask();
  QPointer<OrderDetail> self(this);
  Workspace* workspace = &workspace_;
  auto alive = alive_;
  return seams.changeAddress(this, workspace_, loaded_)
      .next(nullptr, [self, workspace, alive](const Task<std::optional<json::object>>& t) -> Task<void> {
        // A failure, an empty answer or a closed detail ends the command without a notice or a
        // refresh.
        if (t.isFailed() || !t.get() || !*alive || !self) return resolvedTask();
        const json::object reply = *t.get();
        components::notice(self, dropoff_address::dropoffChangeNotice(data::member(reply, "change"),
                                                                      workspace->api().canWriteFinance()));
        // The refresh's result is not looked at: the address has changed by now, so the order is
        // read again either way.
        return workspace->refresh().next(nullptr, [self, alive](const Task<void>&) {
          if (*alive && self) self->raiseReload();
        });
      });
}

namespace orders {

// Shows the detail as a card in a modal dialog over the window that holds the given widget. The
// detail's close button accepts the dialog, and since no quick assignment is passed, its assign
// button uses the picker flow.
void openOrderCard(QWidget* over, Workspace& workspace, const boost::json::object& order, const QString& name) {
  QWidget* window = over ? over->window() : nullptr;
  auto* dialog = new components::ScrimDialog(window);
  dialog->setObjectName(name);
  // Leaves 80 px of the window free but keeps at least 400: a window 900 px high gives 820, one of
  // 450 gives 400 instead of 370, and without a window the height is 700.
  const int height = window ? window->height() - 80 : 700;
  dialog->card()->setFixedSize(470, std::max(400, height));
  auto* col = new QVBoxLayout(dialog->card());
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(new OrderDetail(workspace, order, [dialog] { dialog->accept(); }, {}, dialog->card()));
  components::openModal(dialog);
}

}  // namespace orders
