#pragma once

#include <QLabel>
#include <QWidget>

namespace components {

// One label and value line of a detail view.
class InfoLine : public QWidget {
  Q_OBJECT
 public:
  InfoLine(const QString& label, const QString& value, QWidget* parent = nullptr);
  void setValue(const QString& value);
  QLabel* valueLabel() const { return value_; }

 private:
  QLabel* value_;
};

}  // namespace components
