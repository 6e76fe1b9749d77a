/*
 * Switches one stacked area between a list of accounts and the detail of a chosen one, with the
 * parts that differ by kind supplied by the Spec hooks. Changes of choice, period or reload count
 * are stored first and then applied by sync, which brings the header and the visible page in line.
 * Picking a period in the chips only informs the owner through onPeriod_; it takes effect here
 * when it comes back through setPeriod. A matching workspace request opens its account just as a
 * choice in the list does.
 */
#include "features/accounts/statement_tab_host.h"

#include "core/api.h"
#include "core/statement_request_notifier.h"
#include "core/workspace.h"
#include "features/accounts/account_host.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/page_heading.h"
#include "kit/plain_text.h"
#include "kit/resource_view.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using theme::TextStyle;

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
  auto* refresh = new components::AppIconButton(
      QStringLiteral("refresh"), QStringLiteral("Yenile"), std::nullopt, [this] { reload(); }, QColor(), 32);
  refresh->setObjectName(key() + QStringLiteral("-refresh"));
  excel_ = new StatementExcelButton(
      key() + QStringLiteral("-excel"), workspace_.api(), [this] { return excelBody(); }, excelLabel());
  column->addWidget(
      new components::PageHeading(QStringLiteral("Hesap Özeti"), spec_.subtitle, {refresh, excel_}, nullptr, tabs));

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
  chips_ = new StatementPeriodChips(
      period_,
      [this](const StatementPeriod& p) {
        if (onPeriod_) onPeriod_(p);
      },
      QStringLiteral("statement-period-"), nullptr, &workspace_.clock());
  toolbar->addWidget(chips_, 1);
  column->addLayout(toolbar);
  column->addSpacing(12);

  body_ = new QStackedWidget(this);
  list_ = spec_.makeList([this](const QString& id, const QString& name) { open(id, name); });
  resource_ = new ResourceView(
      workspace_.clock(), ResourceView::Reads::record, {}, list_,
      [this](const boost::json::value& data, const std::function<void()>&) { spec_.showStatement(list_, data); });
  body_->addWidget(resource_);
  column->addWidget(body_, 1);

  connect(&workspace_.statementRequest(), &StatementRequestNotifier::changed, this, &StatementTabHost::takeRequest);
  // Opening an account uses body_ and the header widgets, so a request already waiting is taken
  // only once they exist. The sync that follows covers the case where takeRequest returns early.
  takeRequest();
  sync();
}

void StatementTabHost::takeRequest() {
  const auto& request = workspace_.statementRequest().value();
  if (!request || request->courier != spec_.courier) return;
  // Copied before the clearing, because request is bound by reference to the notifier's value and
  // the id and name are still needed afterwards. Clearing comes before open, so a nested change
  // signal finds no request and returns.
  const StatementRequest taken = *request;
  workspace_.statementRequest().setValue(std::nullopt);
  open(taken.id, taken.name);
}

void StatementTabHost::open(const QString& id, const QString& name) {
  // The account already shown stays as it is (its list, scroll and card); another one
  // takes its place.
  const bool shown = chosen_ && chosen_->first == id && detail_;
  // Set even when the detail stays, so a new name for the same id reaches the header and the Excel
  // label.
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
  // While a detail shows, the list keeps its old loader and keys. It catches up when the choice is
  // dropped: if the period changed and reload_ went from 0 to 1 meanwhile, closeDetail's sync
  // gives it the new query and a reload key ending in |1.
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
  // The loader holds the finished path by value, so it does not depend on period_ at the time it
  // runs. It is set ahead of the keys, so a load that follows a key change uses the new path.
  resource_->setLoad([api, path] { return api->request(path); });
  // The cache key names the period alone and the reload key adds the count, so a refresh changes
  // only the second.
  resource_->setCacheKey(query);
  resource_->setReloadKey(query + QLatin1Char('|') + QString::number(reload_));
}

QString StatementTabHost::excelLabel() const {
  return (chosen_ ? chosen_->second : spec_.allName) + account_host::kSep + period_.label();
}

// Describes what is on screen: without a choice a courier host sends kind COURIERS and no id, with
// one it sends COURIER and the chosen id. payment and id are written after the period's members,
// so they win over members of the same name.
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
