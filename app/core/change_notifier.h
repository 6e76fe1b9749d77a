#pragma once
// A plain change notifier.

#include <QObject>

class ChangeNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  void notify() { emit changed(); }
 signals:
  void changed();
};
