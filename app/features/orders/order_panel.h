#pragma once
// The controller of one order list: its tab, its selection, the pool view and the
// visible limit. The shell keeps three for the whole session (two work lists of the live
// page and the orders page). Observable: changed() after each change.

#include "features/orders/order_sheet.h"

#include <boost/json.hpp>

#include <QObject>
#include <QSet>
#include <QString>

class Preferences;
class Workspace;

class OrderPanel : public QObject {
  Q_OBJECT
 public:
  static constexpr int kVisibleLimit = 10;
  enum class WaitingSort { dropoff, pickup };

  explicit OrderPanel(Workspace& workspace, bool loadHistory = true, Preferences* preferences = nullptr,
                      QObject* parent = nullptr);
  ~OrderPanel() override;

  SheetTab tab() const { return tab_; }
  const QSet<QString>& selected() const { return selected_; }
  bool poolView() const { return poolView_; }
  int visibleLimit() const { return visibleLimit_; }
  const QString& error() const { return error_; }
  bool busy() const { return busy_; }
  bool active() const { return active_; }
  bool isDisposed() const { return disposed_; }
  WaitingSort waitingSort() const { return waitingSort_; }
  bool loadsHistory() const { return loadHistory_; }

  void setTab(SheetTab tab);
  void setActive(bool active);
  // Brings an order into view: its tab, only it selected, the limit back to 10.
  void reveal(const boost::json::object& order);
  void dispose();

 signals:
  void changed();

 private:
  Workspace& workspace_;
  Preferences* preferences_;
  bool loadHistory_;
  SheetTab tab_ = SheetTab::waiting;
  QSet<QString> selected_;
  bool poolView_ = false;
  int visibleLimit_ = kVisibleLimit;
  QString error_;
  bool busy_ = false;
  bool active_ = false;
  bool disposed_ = false;
  WaitingSort waitingSort_ = WaitingSort::dropoff;
};
