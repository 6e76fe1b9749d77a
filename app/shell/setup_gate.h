/*
 * Holds the page that stands in for the others until set-up is done: it opens the set-up once by
 * itself on first show, then on request, one run at a time.
 */
#pragma once

#include "core/async.h"

#include <QString>
#include <QWidget>

#include <functional>

class SetupGate : public QWidget {
  Q_OBJECT
 public:
  SetupGate(std::function<Task<void>()> onOpen, std::function<void()> onSignOut, QString key,
            QWidget* parent = nullptr);
  bool busy() const { return busy_; }
  const QString& key() const { return key_; }
  QWidget* openButton() const;
  Task<void> open();

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void sync();
  std::function<Task<void>()> onOpen_;
  std::function<void()> onSignOut_;
  QString key_;
  bool busy_ = false;
  /* Stays true once set, unlike busy_, which covers a single run. */
  bool opened_ = false;
  QWidget* openButton_ = nullptr;
};
