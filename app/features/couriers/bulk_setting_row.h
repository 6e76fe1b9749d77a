#pragma once
// A row of the all-couriers page's "Hepsine Uygula" table.

#include "core/async.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// One row of the bulk table: a name, a share text ("4/12") and one outlined button per
// action; the row's buttons are disabled while one of its actions runs.
class BulkSettingRow : public QWidget {
  Q_OBJECT
 public:
  struct Action {
    QString label;
    std::function<Task<void>()> run;
  };
  BulkSettingRow(const QString& key, const QString& name, const QString& share, QList<Action> actions,
                 QWidget* parent = nullptr);
  void setShare(const QString& share);
  QString share() const;
  // Presses the action's button.
  void press(int index);
  bool busy() const { return busy_; }
  QList<QPushButton*> buttons() const { return buttons_; }

 private:
  QList<Action> actions_;
  QList<QPushButton*> buttons_;
  QLabel* share_;
  bool busy_ = false;
};
