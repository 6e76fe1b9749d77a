#pragma once
// The card that groups the rows of a settings list (per restaurant, per courier, their bulk
// tables and the automatic-dispatch settings).

#include <QFrame>
#include <QList>
#include <QWidget>

// A white card holding rows one under another with thin dividers.
class SettingsList : public QFrame {
  Q_OBJECT
 public:
  explicit SettingsList(QList<QWidget*> children, QWidget* parent = nullptr);
  QList<QWidget*> rows() const { return rows_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QList<QWidget*> rows_;
};
