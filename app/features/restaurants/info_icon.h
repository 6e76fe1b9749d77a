#pragma once
// The 30 px rounded square in the brand's soft tone with a 16 px icon that opens the lines of
// a restaurant's detail (its address, phone and e-mail).

#include <QLabel>
#include <QString>

namespace restaurant_detail {

// A 30 px rounded square in the brand's soft tone with a 16 px icon.
class InfoIcon : public QLabel {
  Q_OBJECT
 public:
  explicit InfoIcon(const QString& icon, QWidget* parent = nullptr);
};

}  // namespace restaurant_detail
