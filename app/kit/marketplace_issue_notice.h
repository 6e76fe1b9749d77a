#pragma once
// The notice of an order whose status change the service has not yet passed on to the
// marketplace, with its summary and detail. It shows nothing at all (takes no space) when
// there is none.

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include "kit/theme.h"

class QLabel;

class MarketplaceIssueNotice : public QWidget {
  Q_OBJECT
 public:
  explicit MarketplaceIssueNotice(const boost::json::value& order = {}, QWidget* parent = nullptr);
  void setOrder(const boost::json::value& order);
  bool isShown() const { return shown_; }
  Tone tone() const { return tone_; }
  QString iconName() const { return iconName_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* box_;
  QLabel* icon_;
  QLabel* summary_;
  QLabel* detail_;
  bool shown_ = false;
  Tone tone_ = Tone::danger;
  QString iconName_;
};
