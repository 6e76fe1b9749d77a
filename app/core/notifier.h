#pragma once
// Small observable helpers: a plain change notifier, a broadcast stream of live events,
// and a value notifier.

#include <boost/json.hpp>

#include <QObject>

#include <optional>

class ChangeNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void notify() { emit changed(); }
 signals:
  void changed();
};

// Listeners that connect late miss earlier events.
class EventStream : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void add(const boost::json::object& event) {
    if (!closed_) emit received(event);
  }
  void close() { closed_ = true; }
  bool isClosed() const { return closed_; }
 signals:
  void received(const boost::json::object& event);

 private:
  bool closed_ = false;
};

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
