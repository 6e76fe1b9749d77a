#pragma once
// The settings row "Hazırlık Süreleri" of a restaurant's detail: it opens the panel of the
// restaurant's preparation times.

#include <QString>
#include <QWidget>

class Workspace;

// The settings row "Hazırlık Süreleri" of a restaurant's detail.
class RestaurantPrepTimesEntry : public QWidget {
  Q_OBJECT
 public:
  RestaurantPrepTimesEntry(Workspace& workspace, QString restaurantId, QWidget* parent = nullptr);
};
