#pragma once
// The badge of an order the courier gave back. It shows nothing at all (takes no space)
// when the order was not given back.

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

class CourierReleaseBadge : public QWidget {
  Q_OBJECT
 public:
  explicit CourierReleaseBadge(const boost::json::value& order = {}, QWidget* parent = nullptr);
  void setOrder(const boost::json::value& order);

  // The badge text for an order, or none.
  static std::optional<QString> text(const boost::json::value& order);
  // The Turkish text of a release reason ("Başka bir sorun" for an unlisted one).
  static QString reasonText(const QString& reason);

  bool isShown() const { return shown_; }
  QLabel* label() const { return label_; }

 private:
  QLabel* label_;
  bool shown_ = false;
};
