#pragma once
// The 34 px chip of a restaurant's detail that opens a menu of options (the period of the
// balance, the filters of the order history).

#include <QFrame>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <tuple>

class QLabel;

namespace restaurant_detail {

// A 34 px chip that opens a menu of options; values are carried as QVariant, item keys
// are the chip key, "-" and the value's name.
class MenuChip : public QFrame {
  Q_OBJECT
 public:
  struct Option {
    QVariant value;
    QString name;  // the value's name in item keys
    QString label;
  };
  MenuChip(const QString& key, const QString& icon, const QString& label, bool active, QList<Option> options,
           QVariant selected, std::function<void(const QVariant&)> onSelected, QWidget* parent = nullptr);
  void set(const QString& label, bool active, const QVariant& selected);
  // The options from now on (the menu is made from them at each opening); the choice stays.
  void setOptions(QList<Option> options) { options_ = std::move(options); }
  // Highlighted: a value other than "all" is chosen.
  bool active() const { return active_; }
  // The menu's items as (key, label, ticked), for tests and the menu itself.
  QList<std::tuple<QString, QString, bool>> items() const;
  void choose(const QVariant& value);
  void openMenu();

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  QString key_;
  bool active_;
  QList<Option> options_;
  QVariant selected_;
  std::function<void(const QVariant&)> onSelected_;
  QLabel* label_;
};

}  // namespace restaurant_detail
