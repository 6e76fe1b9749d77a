#pragma once
// The white card of a restaurant's detail: a thin border, 12 px corners and 12 px inside
// around one child.

#include <QFrame>
#include <QString>

namespace restaurant_detail {

// A white card with a thin border, 12 px corners and 12 px inside.
class Card : public QFrame {
  Q_OBJECT
 public:
  Card(QWidget* child, const QString& key = QString(), QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace restaurant_detail
