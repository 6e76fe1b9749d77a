#pragma once

#include <QObject>

namespace components {

// The program-wide counter of local preference writes that open views also show.
class PreferenceChanges : public QObject {
  Q_OBJECT
 public:
  int value() const { return value_; }
  void bump() {
    ++value_;
    emit changed();
  }
 signals:
  void changed();

 private:
  int value_ = 0;
};
PreferenceChanges& preferenceChanges();

}  // namespace components
