#include "features/accounts/account_host.h"

#include "core/api.h"
#include "core/notifier.h"
#include "core/workspace.h"
#include "features/accounts/account_frame.h"
#include "domain/account_rules.h"
#include "features/accounts/account_tables.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/filter_tabs.h"
#include "kit/page_heading.h"
#include "kit/panel.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/table_footer.h"
#include "kit/resource_view.h"
#include "kit/theme.h"
#include "kit/forms/account_actions.h"
#include "kit/forms/money_sentence.h"
#include "kit/forms/money_tile.h"
#include "kit/forms/money_tiles.h"
#include "kit/forms/statement_excel_button.h"
#include "kit/forms/statement_period_chips.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using theme::TextStyle;

namespace account_host {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("divider"));
  line->setFixedHeight(1);
  theme::setRole(line, "rule");
  return line;
}

QLabel* smallGrey(const QString& text, QWidget* parent) {
  auto* label = components::makeLabel(text, TextStyle::small, parent, theme::color(theme::mutedInk));
  label->setWordWrap(true);
  return label;
}

QString statementQuery(const StatementPeriod& period) { return period.query() + QStringLiteral("&payment=ALL"); }

std::vector<DataTableLite::Row> rowsOf(const boost::json::value& list) {
  std::vector<DataTableLite::Row> out;
  if (list.is_array())
    for (const auto& row : list.as_array())
      if (row.is_object()) out.push_back(row);
  return out;
}

EquationCard equationCard(const QString& key, const QString& periodLabel) {
  EquationCard out;
  out.body = new QWidget;
  out.column = new QVBoxLayout(out.body);
  out.column->setContentsMargins(0, 0, 0, 0);
  out.column->setSpacing(0);
  out.card = new components::SectionCard(QStringLiteral("Hesap"), out.body, periodLabel, {}, 16);
  out.card->setObjectName(key);
  return out;
}

AccountLists accountLists(std::function<void(int)> onSelect) {
  AccountLists out;
  out.body = new QWidget;
  auto* column = new QVBoxLayout(out.body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  out.tabs = new components::FilterTabs({}, QVariant(0), [onSelect](const QVariant& v) { onSelect(v.toInt()); }, false,
                                        out.body);
  auto* tabRow = new QHBoxLayout;
  tabRow->setContentsMargins(12, 10, 12, 10);
  tabRow->addWidget(out.tabs);
  tabRow->addStretch(1);
  column->addLayout(tabRow);
  column->addWidget(divider(out.body));
  out.lists = new QStackedWidget(out.body);
  column->addWidget(out.lists, 1);
  return out;
}

QStackedWidget* tableOrEmpty(DataTableLite* table, const QString& emptyTitle, const QString& icon) {
  auto* stack = new QStackedWidget;
  stack->addWidget(table);
  stack->addWidget(new components::EmptyState(emptyTitle, QString(), icon));
  return stack;
}

AccountDialogFrame* accountFrame(Workspace& workspace, bool courier, const QString& id, const QString& name,
                                 const QString& overline,
                                 std::function<AccountDetailView*(const StatementPeriod&)> makeDetail) {
  Workspace* w = &workspace;
  return new AccountDialogFrame(
      name, overline, [w, courier, id, name] { w->statementRequest().setValue(StatementRequest{courier, id, name}); },
      [makeDetail = std::move(makeDetail)](const StatementPeriod& period) {
        AccountDetailView* detail = makeDetail(period);
        QPointer<AccountDetailView> guard(detail);
        return AccountDialogFrame::Body{detail, [guard](const StatementPeriod& p) {
                                          if (guard) guard->setPeriod(p);
                                        }};
      },
      &workspace.clock());
}

}  // namespace account_host

// ---- AccountList -----------------------------------------------------------------------------

AccountList::AccountList(const QString& key, QList<MoneyTile*> tiles, const char* idField, const char* nameField,
                         const QString& emptyTitle, const QString& emptyIcon,
                         std::function<void(const QString& id, const QString& name)> onOpen, QWidget* parent)
    : QWidget(parent), tiles_(std::move(tiles)) {
  setObjectName(key + QStringLiteral("-list"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new MoneyTiles(QList<QWidget*>(tiles_.begin(), tiles_.end()), 190, this));

  auto* inner = new QWidget;
  auto* innerColumn = new QVBoxLayout(inner);
  innerColumn->setContentsMargins(0, 0, 0, 0);
  innerColumn->setSpacing(0);
  body_ = new QStackedWidget(inner);
  const std::string id = idField, name = nameField;
  table_ = new DataTableLite({}, [key, id](const DataTableLite::Row& r) {
    return key + QStringLiteral("-row-") + account_tables::txt(r, id);
  }, 52);
  table_->setObjectName(key + QStringLiteral("-table"));
  table_->setOnOpen([onOpen = std::move(onOpen), id, name](const DataTableLite::Row& r) {
    if (onOpen) onOpen(account_tables::txt(r, id), account_tables::txt(r, name));
  });
  body_->addWidget(table_);
  body_->addWidget(new components::EmptyState(emptyTitle, QString(), emptyIcon));
  innerColumn->addWidget(body_, 1);
  footer_ = new components::TableFooter(QString(), {}, inner);
  footer_->setObjectName(key + QStringLiteral("-footer"));
  innerColumn->addWidget(footer_);
  column->addWidget(new components::Panel(inner), 1);
}

void AccountList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  syncColumns();
}

void AccountList::syncColumns() {
  const bool wide = width() >= account_layout::kWideListWidth;
  if (columnsSet_ && wide == wide_) return;
  wide_ = wide;
  columnsSet_ = true;
  table_->setColumns(columns(wide));
}

void AccountList::showRows(const std::vector<DataTableLite::Row>& rows, const QString& footer) {
  body_->setCurrentIndex(rows.empty() ? 1 : 0);
  footer_->setText(footer);
  table_->setRows(rows);
}

// ---- AccountDetailView -----------------------------------------------------------------------

AccountDetailView::AccountDetailView(Workspace& workspace, const QString& id, StatementPeriod period, int hostCounter,
                                     std::function<void()> onRecorded, const QString& kind, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      id_(id),
      kind_(kind),
      period_(std::move(period)),
      host_(hostCounter),
      onRecorded_(std::move(onRecorded)) {
  setObjectName(kind + QStringLiteral("-account-") + id);
  const auto card = account_host::equationCard(kind + QStringLiteral("-equation"), period_.label());
  card_ = card.card;
  cardBody_ = card.body;
  cardColumn_ = card.column;
  const auto lists = account_host::accountLists([this](int v) { selectListAt(v); });
  listsBody_ = lists.body;
  tabs_ = lists.tabs;
  lists_ = lists.lists;
}

DataTableLite* AccountDetailView::addTable(DataTableLite* table, const QString& emptyTitle, const QString& icon,
                                           QStackedWidget*& stack) {
  stack = account_host::tableOrEmpty(table, emptyTitle, icon);
  lists_->addWidget(stack);
  return table;
}

void AccountDetailView::finish() {
  // The card's last line, under the parts the derived card made.
  cardColumn_->addSpacing(8);
  counts_ = account_host::smallGrey(QString(), cardBody_);
  counts_->setObjectName(kind_ + QStringLiteral("-equation-counts"));
  cardColumn_->addWidget(counts_);
  cardColumn_->addStretch(1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new components::Panel(listsBody_);
  panel->setObjectName(kind_ + QStringLiteral("-lists"));
  split_ = new AccountSplit(card_, panel);
  resource_ = new ResourceView(workspace_.clock(), {}, split_,
                               [this](const boost::json::value& data, const std::function<void()>&) { showStatement(data); });
  outer->addWidget(resource_);
  selectListAt(0);
  load();
}

QString AccountDetailView::query() const { return account_host::statementQuery(period_); }

void AccountDetailView::load() {
  const QString path = statementPath();
  Api* api = &workspace_.api();
  resource_->setLoad([api, path] { return api->request(path); });
  resource_->setCacheKey(id_ + QLatin1Char('|') + query());
  resource_->setReloadKey(id_ + QLatin1Char('|') + query() + QLatin1Char('|') + QString::number(host_) +
                          QLatin1Char('|') + QString::number(own_));
  card_->setSubtitle(period_.label());
  loaded();
}

void AccountDetailView::setPeriod(const StatementPeriod& period) {
  if (period == period_) return;
  period_ = period;
  load();
}

void AccountDetailView::setHostCounter(int counter) {
  if (counter == host_) return;
  host_ = counter;
  load();
}

void AccountDetailView::afterRecord(const Task<bool>& recorded) {
  if (!recorded.isOk() || !recorded.get()) return;
  ++own_;
  load();
  if (onRecorded_) onRecorded_();
}

void AccountDetailView::showCounts(const boost::json::value& data) {
  const boost::json::value& totals = data::member(data, "totals");
  auto t = [&](std::string_view k) { return data::integer(data::member(totals, k)); };
  counts_->setText(QString::number(t("deliveredCount")) + QStringLiteral(" teslim · ") +
                   QString::number(t("cancelledCount")) + QStringLiteral(" iptal · ") +
                   QString::number(t("returnedCount")) + QStringLiteral(" iade"));
}

MoneySentence* AccountDetailView::addSentence(const QString& key, TextStyle style, int pixelSize) {
  auto* sentence = new MoneySentence(key, QString(), Tone::neutral, style, cardBody_);
  QFont f = sentence->font();
  f.setPixelSize(pixelSize);
  f.setBold(true);
  sentence->setFont(f);
  cardColumn_->addWidget(sentence);
  return sentence;
}

QWidget* AccountDetailView::addPaymentActions(QList<AccountAction> actions) {
  auto* buttons = new AccountActions(std::move(actions), cardBody_);
  buttons->layout()->setContentsMargins(0, 12, 0, 0);
  cardColumn_->addWidget(buttons);
  return buttons;
}

void AccountDetailView::showLists(QList<components::FilterTabItem> tabs, const std::vector<DataTableLite::Row>& orders,
                                  const std::vector<DataTableLite::Row>& movements, int selected) {
  tabs_->setItems(std::move(tabs));
  tabs_->setValue(selected);
  ordersStack_->setCurrentIndex(orders.empty() ? 1 : 0);
  movementsStack_->setCurrentIndex(movements.empty() ? 1 : 0);
  orders_->setRows(orders);
  movements_->setRows(movements);
}

// ---- StatementTabHost ------------------------------------------------------------------------

QString StatementTabHost::key() const {
  return spec_.courier ? QStringLiteral("couriers") : QStringLiteral("restaurants");
}

QString StatementTabHost::itemKey() const {
  return spec_.courier ? QStringLiteral("courier-account") : QStringLiteral("restaurant-account");
}

StatementTabHost::StatementTabHost(Workspace& workspace, StatementPeriod period,
                                   std::function<void(const StatementPeriod&)> onPeriod, components::FilterTabs* tabs,
                                   Spec spec, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      period_(std::move(period)),
      onPeriod_(std::move(onPeriod)),
      spec_(std::move(spec)) {
  setObjectName(spec_.courier ? QStringLiteral("CourierAccountsView") : QStringLiteral("RestaurantAccountsView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* refresh = new components::AppIconButton(QStringLiteral("refresh"), QStringLiteral("Yenile"), std::nullopt,
                                                [this] { reload(); }, QColor(), 32);
  refresh->setObjectName(key() + QStringLiteral("-refresh"));
  excel_ = new StatementExcelButton(
      key() + QStringLiteral("-excel"), workspace_.api(), [this] { return excelBody(); }, excelLabel());
  column->addWidget(new components::PageHeading(QStringLiteral("Hesap Özeti"), spec_.subtitle, {refresh, excel_}, nullptr, tabs));

  auto* toolbar = new QHBoxLayout;
  toolbar->setSpacing(12);
  auto* back = components::makeButton(spec_.allName, QStringLiteral("text"));
  back->setObjectName(itemKey() + QStringLiteral("-back"));
  back->setIcon(theme::icon(QStringLiteral("chevron_left"), theme::color(theme::brand), 16));
  connect(back, &QPushButton::clicked, this, &StatementTabHost::closeDetail);
  back_ = back;
  toolbar->addWidget(back_);
  name_ = components::makeLabel(QString(), TextStyle::bodyStrong);
  name_->setObjectName(itemKey() + QStringLiteral("-name"));
  QFont nameFont = name_->font();
  nameFont.setPixelSize(15);
  nameFont.setBold(true);
  name_->setFont(nameFont);
  toolbar->addWidget(name_);
  chips_ = new StatementPeriodChips(period_, [this](const StatementPeriod& p) {
    if (onPeriod_) onPeriod_(p);
  }, QStringLiteral("statement-period-"), nullptr, &workspace_.clock());
  toolbar->addWidget(chips_, 1);
  column->addLayout(toolbar);
  column->addSpacing(12);

  body_ = new QStackedWidget(this);
  list_ = spec_.makeList([this](const QString& id, const QString& name) { open(id, name); });
  resource_ = new ResourceView(workspace_.clock(), {}, list_,
                               [this](const boost::json::value& data, const std::function<void()>&) {
                                 spec_.showStatement(list_, data);
                               });
  body_->addWidget(resource_);
  column->addWidget(body_, 1);

  connect(&workspace_.statementRequest(), &StatementRequestNotifier::changed, this, &StatementTabHost::takeRequest);
  takeRequest();
  sync();
}

void StatementTabHost::takeRequest() {
  const auto& request = workspace_.statementRequest().value();
  if (!request || request->courier != spec_.courier) return;
  const StatementRequest taken = *request;
  workspace_.statementRequest().setValue(std::nullopt);
  open(taken.id, taken.name);
}

void StatementTabHost::open(const QString& id, const QString& name) {
  // The account already shown stays as it is (its list, scroll and card); another one
  // takes its place.
  const bool shown = chosen_ && chosen_->first == id && detail_;
  chosen_ = std::make_pair(id, name);
  if (!shown) {
    if (detail_) {
      body_->removeWidget(detail_);
      detail_->deleteLater();
    }
    detail_ = spec_.makeDetail(workspace_, id, period_, reload_);
    body_->addWidget(detail_);
  }
  sync();
}

void StatementTabHost::closeDetail() {
  chosen_.reset();
  if (detail_) {
    body_->removeWidget(detail_);
    detail_->deleteLater();
    detail_ = nullptr;
  }
  sync();
}

void StatementTabHost::reload() {
  ++reload_;
  sync();
}

void StatementTabHost::setPeriod(const StatementPeriod& period) {
  if (period == period_) return;
  period_ = period;
  chips_->setPeriod(period_);
  sync();
}

void StatementTabHost::sync() {
  back_->setVisible(chosen_.has_value());
  name_->setVisible(chosen_.has_value());
  name_->setText(chosen_ ? chosen_->second : QString());
  excel_->setToolTip(components::plainToolTip(excelLabel()));
  if (chosen_ && detail_) {
    spec_.syncDetail(detail_, period_, reload_);
    body_->setCurrentWidget(detail_);
    return;
  }
  body_->setCurrentWidget(resource_);
  const QString query = account_host::statementQuery(period_);
  const QString path =
      api::path(QStringLiteral("statements"), key()) + QLatin1Char('?') + query + QStringLiteral("&detail=1");
  Api* api = &workspace_.api();
  resource_->setLoad([api, path] { return api->request(path); });
  resource_->setCacheKey(query);
  resource_->setReloadKey(query + QLatin1Char('|') + QString::number(reload_));
}

QString StatementTabHost::excelLabel() const {
  return (chosen_ ? chosen_->second : spec_.allName) + account_host::kSep + period_.label();
}

boost::json::object StatementTabHost::excelBody() const {
  boost::json::object body;
  body["kind"] = (spec_.courier ? (chosen_ ? QStringLiteral("COURIER") : QStringLiteral("COURIERS"))
                                : (chosen_ ? QStringLiteral("RESTAURANT") : QStringLiteral("RESTAURANTS")))
                     .toStdString();
  for (const auto& member : period_.body()) body[member.key()] = member.value();
  body["payment"] = "ALL";
  if (chosen_) body["id"] = chosen_->first.toStdString();
  return body;
}
