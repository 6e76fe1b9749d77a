#pragma once
// Badges of an order that must stand out wherever it is shown: the courier gave it back
// (CourierReleaseBadge), and the service has not yet passed a status change on to the
// marketplace (MarketplaceIssueBadge, MarketplaceIssueNotice). Each shows nothing at all
// (takes no space) when its fact does not hold.

#include <boost/json.hpp>

#include <QWidget>

#include <optional>

#include "kit/theme.h"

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
