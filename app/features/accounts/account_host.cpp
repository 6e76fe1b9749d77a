#include "features/accounts/account_host.h"

#include "core/api.h"
#include "core/notifier.h"
#include "core/workspace.h"
#include "features/accounts/account_tables.h"
#include "kit/components.h"
#include "kit/resource_view.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using theme::TextStyle;

namespace account_host {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setObjectName(QStringLiteral("divider"));
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(theme::css(theme::line)));
  return line;
}

QLabel* smallGrey(const QString& text, QWidget* parent) {
  auto* label = components::makeLabel(text, TextStyle::small, parent, theme::color(theme::mutedInk));
  label->setWordWrap(true);
  return label;
}

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    } else if (QLayout* l = item->layout()) {
      clearLayout(l);
    }
    delete item;
  }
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

AccountTable accountTable(const QString& key, const char* idField, const char* nameField, const QString& emptyTitle,
                          const QString& emptyIcon, std::function<void(const QString& id, const QString& name)> onOpen) {
  AccountTable out;
  auto* inner = new QWidget;
  auto* innerColumn = new QVBoxLayout(inner);
  innerColumn->setContentsMargins(0, 0, 0, 0);
  innerColumn->setSpacing(0);
  out.body = new QStackedWidget(inner);
  const std::string id = idField, name = nameField;
  out.table = new DataTableLite({}, [key, id](const DataTableLite::Row& r) {
    return key + QStringLiteral("-row-") + account_tables::txt(r, id);
  }, 52);
  out.table->setObjectName(key + QStringLiteral("-table"));
  out.table->setOnOpen([onOpen = std::move(onOpen), id, name](const DataTableLite::Row& r) {
    if (onOpen) onOpen(account_tables::txt(r, id), account_tables::txt(r, name));
  });
  out.body->addWidget(out.table);
  out.body->addWidget(new components::EmptyState(emptyTitle, QString(), emptyIcon));
  innerColumn->addWidget(out.body, 1);
  out.footer = new components::TableFooter(QString(), {}, inner);
  out.footer->setObjectName(key + QStringLiteral("-footer"));
  innerColumn->addWidget(out.footer);
  out.panel = new components::Panel(inner);
  return out;
}

QStackedWidget* tableOrEmpty(DataTableLite* table, const QString& emptyTitle, const QString& icon) {
  auto* stack = new QStackedWidget;
  stack->addWidget(table);
  stack->addWidget(new components::EmptyState(emptyTitle, QString(), icon));
  return stack;
}

}  // namespace account_host

// ---- StatementTabHost ------------------------------------------------------------------------

StatementTabHost::StatementTabHost(Workspace& workspace, StatementPeriod period,
                                   std::function<void(const StatementPeriod&)> onPeriod, components::FilterTabs* tabs,
                                   Spec spec, QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      period_(std::move(period)),
      onPeriod_(std::move(onPeriod)),
      spec_(std::move(spec)) {
  setObjectName(spec_.objectName);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* refresh = new components::AppIconButton(QStringLiteral("refresh"), QStringLiteral("Yenile"), std::nullopt,
                                                [this] { reload(); }, QColor(), 32);
  refresh->setObjectName(spec_.key + QStringLiteral("-refresh"));
  excel_ = new StatementExcelButton(spec_.key + QStringLiteral("-excel"), workspace_.api(), [this] { return excelBody(); },
                                    excelLabel());
  column->addWidget(new components::PageHeading(QStringLiteral("Hesap Özeti"), spec_.subtitle, {refresh, excel_}, nullptr, tabs));

  auto* toolbar = new QHBoxLayout;
  toolbar->setSpacing(12);
  auto* back = components::makeButton(spec_.allName, QStringLiteral("text"));
  back->setObjectName(spec_.itemKey + QStringLiteral("-back"));
  back->setIcon(theme::icon(QStringLiteral("chevron_left"), theme::color(theme::brand), 16));
  connect(back, &QPushButton::clicked, this, &StatementTabHost::closeDetail);
  back_ = back;
  toolbar->addWidget(back_);
  name_ = components::makeLabel(QString(), TextStyle::bodyStrong);
  name_->setObjectName(spec_.itemKey + QStringLiteral("-name"));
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
  chosen_ = std::make_pair(id, name);
  if (detail_) {
    body_->removeWidget(detail_);
    detail_->deleteLater();
  }
  detail_ = spec_.makeDetail(workspace_, id, period_, reload_);
  body_->addWidget(detail_);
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
  const QString path = api::path(QStringLiteral("statements"), spec_.key) + QLatin1Char('?') + query + QStringLiteral("&detail=1");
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
  body["kind"] = (chosen_ ? spec_.kindOne : spec_.kindAll).toStdString();
  for (const auto& member : period_.body()) body[member.key()] = member.value();
  body["payment"] = "ALL";
  if (chosen_) body["id"] = chosen_->first.toStdString();
  return body;
}
