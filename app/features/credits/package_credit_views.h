#pragma once
// The package credit cards of the settings screen and the credits page.

#include "domain/package_credits.h"
#include "kit/kept_rows.h"

#include <boost/json.hpp>

#include <QFrame>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;
class Timer;
class Workspace;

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

class PackageCreditCards : public QWidget {
  Q_OBJECT
 public:
  PackageCreditCards(Workspace& workspace, std::function<void()> onOpenCredits, std::function<void()> onOpenSummary,
                     QWidget* parent = nullptr);
  ~PackageCreditCards() override;
  std::optional<boost::json::object> shownView() const;
  PackageCreditCardView* balanceCard() const { return balance_; }
  PackageCreditCardView* monthCard() const { return month_; }

 private:
  void sync();
  void maybeFetch();
  Workspace& workspace_;
  std::optional<boost::json::object> fetchedView_;
  std::optional<qint64> fetchedAt_;
  bool fetching_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  PackageCreditCardView* balance_;
  PackageCreditCardView* month_;
};

class PackageCreditHistoryPage : public QWidget {
  Q_OBJECT
 public:
  explicit PackageCreditHistoryPage(Workspace& workspace, QWidget* parent = nullptr);
  ~PackageCreditHistoryPage() override;
  void load();
  QString emptyText() const;
  int rowCount() const { return rowCount_; }

 private:
  void sync();
  Workspace& workspace_;
  std::optional<boost::json::value> history_;
  bool failed_ = false;
  std::optional<boost::json::object> summary_;
  Timer* refreshTimer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QFrame* summaryBox_;
  QLabel* summaryValue_;
  QLabel* summaryCaption_;
  QLabel* summaryDetails_;
  QWidget* rows_;
  QVBoxLayout* rowsLayout_;
  QHash<QString, QWidget*> historyLines_;  // by place
  QLabel* empty_;
  int rowCount_ = 0;
};
