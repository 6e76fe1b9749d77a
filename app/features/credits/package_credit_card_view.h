#pragma once
// A package credit card of the settings screen and the credits page: the balance or this
// month's packages.

#include "domain/package_credits.h"

#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// One clickable card: the balance or this month's packages.
class PackageCreditCardView : public QFrame {
  Q_OBJECT
 public:
  explicit PackageCreditCardView(bool balance, std::function<void()> onPressed, QWidget* parent = nullptr);
  void setCard(const package_credits::PackageCreditCard& card);
  QString valueText() const;
  QString captionText() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  bool balance_;
  std::function<void()> onPressed_;
  package_credits::PackageCreditTone tone_ = package_credits::PackageCreditTone::unknown;
  QLabel* icon_;
  QLabel* title_;
  QLabel* value_;
  QLabel* caption_;
  QLabel* detail_;
};
