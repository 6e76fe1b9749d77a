/*
 * Keeps the page's state between loads, namely the last good history and credit view and whether
 * reading has failed so far, from which sync() fills the labels and lines.
 */
#pragma once
// The credits page: the package credit summary and the credit history.

#include <boost/json.hpp>

#include <QFrame>
#include <QHash>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;
class Timer;
class Workspace;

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
  // Empty until the first good read; a later failure does not clear it.
  std::optional<boost::json::value> history_;
  bool failed_ = false;
  std::optional<boost::json::object> summary_;
  Timer* refreshTimer_;
  // Shared with the pending replies, which check it before they use the page.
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
