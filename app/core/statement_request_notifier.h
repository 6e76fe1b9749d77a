#pragma once
// A value notifier of the account statement asked to be opened.

#include <QObject>
#include <QString>

#include <optional>
#include <utility>

// A request to open the account statement of a courier (courier = true) or restaurant.
struct StatementRequest {
  bool courier = false;
  QString id;
  QString name;
  bool operator==(const StatementRequest& o) const { return courier == o.courier && id == o.id && name == o.name; }
};

class StatementRequestNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  const std::optional<StatementRequest>& value() const { return value_; }
  void setValue(std::optional<StatementRequest> value) {
    if (value == value_) return;
    value_ = std::move(value);
    emit changed();
  }
 signals:
  void changed();

 private:
  std::optional<StatementRequest> value_;
};
