#pragma once
// The pill of an order whose status change the service has not yet passed on to the
// marketplace. It shows nothing at all (takes no space) when there is none.

#include <boost/json.hpp>

#include <QWidget>

#include "kit/theme.h"

class QLabel;

class MarketplaceIssueBadge : public QWidget {
  Q_OBJECT
 public:
  explicit MarketplaceIssueBadge(const boost::json::value& order = {}, QWidget* parent = nullptr);
  void setOrder(const boost::json::value& order);
  bool isShown() const { return shown_; }
  Tone tone() const { return tone_; }
  QLabel* label() const { return label_; }

 private:
  QLabel* label_;
  bool shown_ = false;
  Tone tone_ = Tone::danger;
};
