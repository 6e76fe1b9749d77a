#pragma once

#include <QWidget>

namespace components {

// A small key cap ("Enter", "Esc", "↑↓").
class KeyHint : public QWidget {
  Q_OBJECT
 public:
  explicit KeyHint(const QString& label, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString label_;
};

}  // namespace components
