/*
 * Builds one flat settings row that opens the preparation times dialog when clicked.
 */
#include "features/restaurants/restaurant_prep_times_entry.h"

#include "features/restaurants/restaurant_prep_times.h"
#include "features/restaurants/restaurant_prep_times_rules.h"
#include "kit/forms/settings_list.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace restaurant_prep_times;

RestaurantPrepTimesEntry::RestaurantPrepTimesEntry(Workspace& workspace, QString restaurantId, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* row = new QPushButton(this);
  row->setObjectName(QStringLiteral("restaurant-prep-times-entry"));
  row->setFlat(true);
  row->setCursor(Qt::PointingHandCursor);
  row->setMinimumHeight(44);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(14, 0, 14, 0);
  h->addWidget(new QLabel(prepTimeLabels::screen, row), 1);
  auto* chevron = new QLabel(QStringLiteral("›"), row);
  theme::setRole(chevron, "chevron");
  h->addWidget(chevron);
  // The click comes long after the constructor has returned, so the handler keeps the workspace by
  // pointer and its own copy of the id; the workspace must outlive this row.
  Workspace* ws = &workspace;
  // window() is asked at the click, since the row may be put into its window only after this runs.
  connect(row, &QPushButton::clicked, this,
          [this, ws, restaurantId] { showRestaurantPrepTimes(window(), *ws, restaurantId); });
  layout->addWidget(new SettingsList({row}, this));
}
