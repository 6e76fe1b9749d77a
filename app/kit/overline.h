#pragma once

#include <QLabel>
#include <QWidget>

namespace components {

// Small heading in capitals over a group of lines.
class Overline : public QLabel {
  Q_OBJECT
 public:
  explicit Overline(const QString& text, QMargins padding = QMargins(), QWidget* parent = nullptr);
  void setOverline(const QString& text);
};

}  // namespace components
