#pragma once
// A broadcast stream of live events.

#include <boost/json.hpp>

#include <QObject>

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
