#pragma once
// The buttons under an order list for the panel's selection: assign, change, take back
// and reopen, as the selection allows, with the panel's message above them.

#include <boost/json.hpp>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class OrderPanel;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The buttons under an order list for the panel's selection.
class OrderActionBar : public QWidget {
  Q_OBJECT
 public:
  OrderActionBar(OrderPanel& panel, std::optional<boost::json::object> preselected = std::nullopt,
                 QWidget* parent = nullptr);
  void setPreselected(std::optional<boost::json::object> courier);
  // Labels of the buttons shown now, in order.
  QStringList buttonLabels() const;
  QPushButton* button(const QString& keyPart) const;
  void sync();

 private:
  void press(const QString& keyPart);
  QPointer<OrderPanel> panel_;
  std::optional<boost::json::object> preselected_;
  QString lastPressed_;
  QLabel* message_ = nullptr;
  QWidget* buttons_ = nullptr;
  QHBoxLayout* buttonLayout_ = nullptr;
  QHash<QString, QPushButton*> buttonsByKey_;
  QList<QPushButton*> shown_;
  QStringList shownKeys_;
};
