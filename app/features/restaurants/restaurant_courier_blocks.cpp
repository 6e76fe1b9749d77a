/*
 * Shows a collapsible list with one switch per active courier, telling whether that courier takes
 * this restaurant's packages. The state shown comes from the workspace's courier records, overlaid
 * by a change still being saved. sync() redraws everything from those two sources and runs after
 * each workspace change, expansion or step of a save. A flipped switch goes through toggle(),
 * which reads the courier's dispatch settings, patches the block list, refreshes the workspace and
 * only then drops the overlay. One save runs at a time for the whole list.
 */
#include "features/restaurants/restaurant_courier_blocks.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/couriers/courier_dispatch_lists.h"
#include "features/couriers/setting_switch.h"
#include "features/restaurants/card.h"
#include "features/restaurants/restaurant_detail_rules.h"
#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/overline.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/tap_frame.h"
#include "kit/chevron.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;

// Reads the copy nested in the courier's record, not the dispatch-settings path that toggle()
// reads and patches. A saved change therefore shows up here only once the workspace has refreshed.
QStringList restaurant_detail::courierBlockedRestaurantIds(const json::object& courier) {
  return data::textsOf(
      data::member(data::obj(data::member(courier, "dispatchSettingsOverride")), "blockedRestaurantIds"));
}

RestaurantCourierBlocks::RestaurantCourierBlocks(Workspace& workspace, const QString& restaurantId, QWidget* parent)
    : QWidget(parent), workspace_(workspace), restaurantId_(restaurantId) {
  auto* body = new QWidget(this);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  auto* header = new components::TapFrame([this] { setExpanded(!expanded_); }, body);
  header->setObjectName(QStringLiteral("restaurant-couriers-toggle"));
  auto* hr = new QHBoxLayout(header);
  hr->setContentsMargins(0, 0, 0, 0);
  hr->addWidget(new components::Overline(QStringLiteral("Kuryeler"), QMargins(), header));
  hr->addStretch(1);
  count_ = components::makeLabel(QString(), theme::TextStyle::bodyStrong, header);
  count_->setObjectName(QStringLiteral("restaurant-couriers-count"));
  hr->addWidget(count_);
  arrow_ = new components::Chevron(header);
  hr->addWidget(arrow_);
  col->addWidget(header);
  list_ = new QWidget(body);
  rows_ = new QVBoxLayout(list_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  col->addWidget(list_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new restaurant_detail::Card(body, QStringLiteral("restaurant-couriers"), this));
  // sync() writes to the count, arrow, list and row layout, so both this connection and the first
  // call come after all of them exist.
  connect(&workspace_, &Workspace::changed, this, [this] { sync(); });
  sync();
}

// A pending change wins over the record, so the switch and the closed count follow the click
// before the service has answered. Without one, a courier is open unless this restaurant's id is
// in the block list.
bool RestaurantCourierBlocks::isOpen(const json::object& courier) const {
  const QString id = data::textOf(data::member(courier, "id"));
  if (auto it = pending_.find(id); it != pending_.end()) return *it;
  return !restaurant_detail::courierBlockedRestaurantIds(courier).contains(restaurantId_);
}

QString RestaurantCourierBlocks::countText() const { return count_->text(); }

void RestaurantCourierBlocks::setExpanded(bool expanded) {
  expanded_ = expanded;
  sync();
}

// Starts one save and ignores calls while another is under way. busy_ and pending_ are set before
// sync(), so the redraw already shows the new position with the switches disabled.
void RestaurantCourierBlocks::toggle(const json::object& courier, bool open) {
  if (busy_) return;
  const QString id = data::textOf(data::member(courier, "id"));
  busy_ = id;
  pending_.insert(id, open);
  sync();
  QPointer<RestaurantCourierBlocks> self(this);
  Api& api = workspace_.api();
  Workspace& ws = workspace_;
  const QString path = api::path(QStringLiteral("couriers"), id, QStringLiteral("dispatch-settings"));
  const QString restaurant = restaurantId_;
  api.get(path)
      .next(this,
            [&api, path, courier, restaurant, open](const Task<json::value>& t) {
              const json::object settings = api::recordOf(t.get());
              // The stored list read right now; the record's copy only when the service
              // keeps none. Either, of another kind, refuses the change.
              json::array list = courier_lists::blocksAfter(
                  settings, restaurant, open, [&courier] { return courier_lists::recordBlocks(courier); });
              // The settings' stamp, else the courier's older ones; each sent as read.
              json::value stamp = api::stampAsRead(data::member(settings, "updatedAt"), api::Stamp::text);
              if (stamp.is_null())
                stamp = api::stampAsRead(data::member(courier, "dispatchSettingsUpdatedAt"), api::Stamp::text);
              if (stamp.is_null()) stamp = api::stampAsRead(data::member(courier, "createdAt"), api::Stamp::text);
              // The patch carries the whole block list, not just the one change, so it must be
              // built from the settings just fetched. The stamp names the state that list was
              // derived from.
              return api.mutate(path,
                                json::object{{"blockedRestaurantIds", std::move(list)}, {"expectedUpdatedAt", stamp}},
                                QStringLiteral("PATCH"));
            })
      .next(this,
            [&ws](const Task<json::value>& t) {
              // The reply's value is not needed; get() is called so that a failed patch ends the
              // chain here instead of going on to the refresh.
              t.get();
              return ws.refresh();
            })
      .then(this, [self, id](const Task<void>& t) {
        if (!self) return;
        // Runs after the refresh on success, so the record already holds the new value and the
        // switch doesn't jump back. After a failure, dropping the entry returns the switch to what
        // the record says.
        self->pending_.remove(id);
        if (!t.isOk()) {
          auto* dialog = new QDialog(self->window());
          dialog->setObjectName(QStringLiteral("setting-failure"));
          dialog->setWindowTitle(QStringLiteral("Ayar Kaydedilemedi"));
          auto* col = new QVBoxLayout(dialog);
          col->addWidget(
              components::makeLabel(QStringLiteral("Ayar Kaydedilemedi"), theme::TextStyle::sectionTitle, dialog));
          auto* text = components::makeLabel(api::friendlyError(t.error()), theme::TextStyle::body, dialog);
          text->setObjectName(QStringLiteral("setting-failure-text"));
          text->setWordWrap(true);
          col->addWidget(text);
          auto* ok = components::makeButton(QStringLiteral("Tamam"), QStringLiteral("filled"), dialog);
          QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
          // The dialog is a child of the window, not of this widget, so it can outlive it; hence
          // the second check of self.
          col->addWidget(ok, 0, Qt::AlignRight);
          // Every switch stays off until the dialog closes; then the records are read again.
          components::openModal(dialog).then(self, [self](const Task<int>&) {
            if (!self) return;
            self->busy_.reset();
            self->sync();
            self->workspace_.refresh();
          });
          // busy_ is still set here, so this redraw puts the switch back but leaves it disabled.
          self->sync();
          return;
        }
        self->busy_.reset();
        self->sync();
      });
}

void RestaurantCourierBlocks::sync() {
  std::vector<const json::object*> couriers;
  // The pointers refer to the workspace's own records and must not be kept beyond this call.
  for (const json::object& c : workspace_.couriers())
    if (data::textOf(data::member(c, "status")) == QLatin1String("ACTIVE")) couriers.push_back(&c);
  // Sort keys are worked out once per courier, not once per comparison.
  std::vector<std::pair<QString, const json::object*>> keyed;
  keyed.reserve(couriers.size());
  for (const json::object* c : couriers)
    keyed.emplace_back(data::searchKey(data::textOf(data::member(*c, "fullName"))), c);
  // Only the keys are compared; couriers with equal names keep the workspace's order, so their
  // rows don't swap between redraws.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  int closed = 0;
  // Counted through isOpen(), so a pending change is included: with 2 of 5 blocked, closing a
  // third shows "3 kapalı" at once.
  for (const auto& [key, c] : keyed)
    if (!isOpen(*c)) ++closed;
  count_->setText(closed == 0 ? QStringLiteral("Hepsi açık") : QStringLiteral("%1 kapalı").arg(closed));
  arrow_->setOpen(expanded_);
  list_->setVisible(expanded_);
  // The header is up to date by now. Rows are neither built nor updated while collapsed;
  // setExpanded() calls sync() again, which catches up.
  if (!expanded_) return;
  QSet<QString> seen;
  int index = 0;
  for (const auto& [key, c] : keyed) {
    const QString id = data::textOf(data::member(*c, "id"));
    seen.insert(id);
    const QString name = data::textOf(data::member(*c, "fullName"));
    auto it = switches_.find(id);
    if (it == switches_.end()) {
      QPointer<RestaurantCourierBlocks> self(this);
      // The callback keeps the id rather than the record and looks the courier up at the click,
      // since a switch outlives many refreshes. If the courier is gone, nothing happens.
      auto* s = new courier_detail::SettingSwitch(
          QStringLiteral("restaurant-courier-") + id, name,
          [self, id](bool on) {
            if (!self) return;
            for (const json::object& rec : self->workspace_.couriers())
              if (data::sameId(data::member(rec, "id"), id)) {
                self->toggle(rec, on);
                return;
              }
          },
          list_);
      s->setMinimumHeight(44);
      s->box()->setToolTip(components::plainToolTip(name + QStringLiteral(" bu restoranın paketlerini alır")));
      it = switches_.emplace(id, s).first;
    }
    // Rows before index are already in place, so a row is moved only when its position differs.
    // With A, C shown and B joining, A stays at 0, B (indexOf gives -1) goes in at 1, and C is
    // then already at 2.
    if (rows_->indexOf(it->second) != index) rows_->insertWidget(index, it->second);
    ++index;
    it->second->set(isOpen(*c), !busy_.has_value());
  }
  // Removes the rows of couriers no longer listed as active. deleteLater() matters because a
  // switch's own callback can lead here through toggle(); erase() hands back the next iterator, so
  // the loop advances only in the other branch.
  for (auto it = switches_.begin(); it != switches_.end();) {
    if (seen.contains(it->first)) {
      ++it;
      continue;
    }
    it->second->deleteLater();
    it = switches_.erase(it);
  }
}
