#pragma once

#include <QFrame>
#include <QLabel>
#include <QWidget>

namespace components {

// A white card with a line border, radius 12 and an optional header row.
class SectionCard : public QFrame {
  Q_OBJECT
 public:
  SectionCard(const QString& title, QWidget* child, const QString& subtitle = QString(), QList<QWidget*> actions = {},
              int padding = 16, const QString& icon = QString(), QWidget* parent = nullptr);
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
};

}  // namespace components
