/*
 * Declares a strip whose text can be changed later, while its action widgets are handed over at
 * construction.
 */
#pragma once

#include <QLabel>
#include <QWidget>

namespace components {

class TableFooter : public QWidget {
  Q_OBJECT
 public:
  TableFooter(const QString& text, QList<QWidget*> actions = {}, QWidget* parent = nullptr);
  void setText(const QString& text);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QLabel* text_;
};

}  // namespace components
