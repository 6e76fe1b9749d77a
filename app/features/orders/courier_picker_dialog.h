#pragma once
// The courier picker of the order commands: "N Sipariş İçin Kurye Seç" or "Yeni Kuryeyi
// Seç", one line per courier the panel offers, with its load and distance.

#include "features/orders/order_panel.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;
namespace order_row_style {
class ElidedLabel;
}

// "N Sipariş İçin Kurye Seç" / "Yeni Kuryeyi Seç". Its lines are kept by courier id: a
// choice updates them in place (the list keeps its scroll and the line under the pointer).
class CourierPickerDialog : public QDialog {
  Q_OBJECT
 public:
  CourierPickerDialog(OrderPanel& panel, std::vector<boost::json::object> orders, bool change,
                      QWidget* parent = nullptr);
  const std::optional<boost::json::object>& chosen() const { return chosen_; }
  void choose(const QString& courierId);
  QStringList courierIds() const;
  QPushButton* primaryButton() const { return primary_; }
  QPushButton* line(const QString& courierId) const;

 private:
  struct Line {
    QPushButton* button = nullptr;
    QLabel* mark = nullptr;
    order_row_style::ElidedLabel* name = nullptr;
    QLabel* load = nullptr;
    QLabel* distance = nullptr;
    int chosen = -1;  // the style shown: -1 none yet, 0 plain, 1 chosen
  };
  void sync();
  Line makeLine(const QString& id);
  OrderPanel& panel_;
  std::vector<boost::json::object> orders_;
  bool change_;
  std::optional<boost::json::object> chosen_;
  std::vector<CourierChoice> choices_;
  QHash<QString, Line> lines_;
  QLabel* none_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QPushButton* primary_ = nullptr;
};
