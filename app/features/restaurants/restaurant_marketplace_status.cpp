/*
 * Polls the service for one restaurant's connections and shows them as rows, keeping the widget
 * hidden until a reply holds at least one. The constructor, the timer and a changed reload counter
 * all lead to load(), which passes a good reply to present(). That method compares the reply's ids
 * with the ones the list was built for, rebuilds the list if they differ, then writes the texts
 * into the labels kept by id. A failed request changes nothing on screen.
 */
#include "features/restaurants/restaurant_marketplace_status.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/restaurants/restaurant_detail_rules.h"
#include "kit/forms/settings_list.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using data::member;
using theme::TextStyle;

RestaurantMarketplaceStatus::RestaurantMarketplaceStatus(Workspace& workspace, const QString& restaurantId,
                                                         int reloadCounter, QWidget* parent)
    : QWidget(parent), workspace_(workspace), id_(restaurantId), counter_(reloadCounter) {
  setObjectName(QStringLiteral("restaurant-marketplace"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 12, 0, 0);
  // Hidden from the start, so the 12 px top margin leaves no gap while nothing is known; present()
  // decides visibility from then on.
  hide();
  poll_ = new Timer(workspace_.clock(), this);
  poll_->setInterval(30'000);
  connect(poll_, &Timer::timeout, this, &RestaurantMarketplaceStatus::load);
  poll_->start();
  // The timer first fires after 30 seconds, so the first read is asked for here.
  load();
}

void RestaurantMarketplaceStatus::setReloadCounter(int counter) {
  // The host may pass the same counter with every record it hands down; only a different number
  // costs a request.
  if (counter == counter_) return;
  counter_ = counter;
  load();
}

void RestaurantMarketplaceStatus::load() {
  Task<boost::json::value> task;
  // request() can also fail by throwing before there is a task; that is swallowed like a failed
  // reply, because the timer calls this method with nobody to catch.
  try {
    task = workspace_.api().request(QStringLiteral("/integrations/restaurants/") + api::segment(id_) +
                                    QStringLiteral("/connections"));
  } catch (...) {
    return;
  }
  task.then(this, [this](const Task<boost::json::value>& t) {
    if (!t.isOk()) return;  // the connections shown stay; the next poll tries again
    present(t.get());
  });
}

int RestaurantMarketplaceStatus::rowCount() const { return list_ ? static_cast<int>(list_->rows().size()) : 0; }

void RestaurantMarketplaceStatus::present(const boost::json::value& reply) {
  // The reply may be a bare array or an object carrying the array under "items"; both end up as
  // the same list.
  const boost::json::array connections = reply.is_array() ? data::rows(reply) : data::rows(member(reply, "items"));
  QStringList ids;
  for (const auto& c : connections) ids << data::textOf(member(c, "id"));
  // The list is made again only for another set of connections; a poll that reads the
  // same ones updates their labels in place.
  if (ids != listIds_) {
    // The old list is hidden at once because deleteLater() removes it only when control returns to
    // the event loop, and until then it would show beside the new one.
    if (list_) {
      list_->hide();
      list_->deleteLater();
      list_ = nullptr;
    }
    // These pointers lead to labels inside the rows of the old list, so they must go before
    // anything looks them up again.
    labels_.clear();
    listIds_ = ids;
    if (!connections.empty()) {
      QList<QWidget*> rows;
      for (const QString& id : ids) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("restaurant-marketplace-") + id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 12, 16, 12);
        QLabel* provider = components::makeLabel(QString(), TextStyle::bodyStrong, row);
        line->addWidget(provider, 1);
        QLabel* state = components::makeLabel(QString(), TextStyle::bodyStrong, row);
        state->setObjectName(row->objectName() + QStringLiteral("-state"));
        line->addWidget(state);
        labels_.insert(id, {provider, state});
        rows << row;
      }
      list_ = new SettingsList(rows, this);
      column_->addWidget(list_);
    }
  }
  setVisible(!connections.empty());
  // Runs for new and kept rows alike: rows are built with blank labels, and this pass is what
  // gives them their text.
  for (const auto& c : connections) {
    const auto it = labels_.constFind(data::textOf(member(c, "id")));
    if (it == labels_.cend()) continue;
    const auto state = restaurant_detail::marketState(c);
    const QString stateText = state == restaurant_detail::MarketState::open     ? QStringLiteral("Açık")
                              : state == restaurant_detail::MarketState::closed ? QStringLiteral("Kapalı")
                                                                                : QStringLiteral("Bağlı Değil");
    it->first->setText(data::label(data::textOf(member(c, "provider"))));
    it->second->setText(stateText);
    theme::applyTextStyle(it->second, TextStyle::bodyStrong,
                          theme::color(state == restaurant_detail::MarketState::open ? theme::success : theme::danger));
  }
}
