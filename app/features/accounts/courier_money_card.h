#pragma once
// The money card of the courier detail: the cash the courier holds, the pay owed and their
// net with its sentence, or the loader or the failure while there is no statement.

#include <boost/json.hpp>

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;

// The courier detail's money card: cash held, pay owed and their net.
class CourierMoneyCard : public QFrame {
  Q_OBJECT
 public:
  CourierMoneyCard(std::optional<boost::json::value> statement, std::optional<QString> error,
                   std::function<void()> onTap, QWidget* parent = nullptr);
  void set(std::optional<boost::json::value> statement, std::optional<QString> error);

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  bool tappable_ = false;
  std::function<void()> onTap_;
  QStackedWidget* stack_;
  QLabel* error_;
  QWidget* loader_;
  QLabel* cash_;
  QLabel* pay_;
  QLabel* net_;
  QLabel* sentence_;
};
