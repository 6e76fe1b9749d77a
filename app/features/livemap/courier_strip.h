#pragma once
// The courier strip under the live map: a header that counts the couriers and holds a
// courier search, and a sideways row of courier icons, the busiest first. A click on an
// icon chooses the courier as a click on its map marker does.

#include "features/livemap/live_rules.h"

#include <boost/json.hpp>

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class LiveView;
class Timer;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
namespace components {
class AppIconButton;
}

class CourierStripIcon : public QWidget {
  Q_OBJECT
 public:
  explicit CourierStripIcon(std::function<void()> onTap, QWidget* parent = nullptr);
  // Shows the courier; false when the icon already showed it so (nothing is redrawn).
  // centerSerial changes whenever the centre record does; revision is the courier
  // record's content revision (a live fix moves its location, not its revision), and
  // fixesMoved says whether live fixes came since the last call.
  bool set(const boost::json::object& courier, quint64 revision, const boost::json::object& center,
           quint64 centerSerial, int load, long long capacity, long long unread, const QDateTime& now, bool selected,
           bool fixesMoved = true);
  QString stateText() const { return state_; }
  QString label() const { return label_; }
  bool amber() const { return amber_; }
  bool dimmed() const { return dimmed_; }
  QSize sizeHint() const override { return {76, 88}; }
  // When the shown location's age turns stale (ms since the epoch; the far future when never).
  qint64 ageTurnsAtMs() const { return ageTurnsAtMs_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void updateIfSeen();

  std::function<void()> onTap_;
  QImage token_;
  QString label_;
  QString state_;
  bool selected_ = false;
  bool hovered_ = false;
  bool amber_ = false;
  bool dimmed_ = false;
  QString key_;
  // what the token was last drawn from
  struct Look {
    quint64 center = 0;
    int load = 0;
    long long unread = 0;
    bool selected = false, finishing = false;
    friend bool operator==(const Look&, const Look&) = default;
  };
  std::optional<Look> look_;
  // what the icon was last made from
  struct Made {
    quint64 revision = 0;
    quint64 center = 0;
    int load = 0;
    long long capacity = 0, unread = 0;
    bool selected = false;
    friend bool operator==(const Made&, const Made&) = default;
  };
  std::optional<Made> made_;
  boost::json::value fixedAt_;  // when the location shown was recorded
  qint64 madeAtMs_ = 0, ageTurnsAtMs_ = 0;
};

class CourierStrip : public QWidget {
  Q_OBJECT
 public:
  CourierStrip(LiveView& page, QWidget* parent = nullptr);
  void sync();
  // The strip's own state: the search and whether it is open.
  const QString& query() const { return query_; }
  bool searchOpen() const { return searchOpen_; }
  void openSearch();
  void closeSearch();
  void setQuery(const QString& query);
  // Ids of the couriers shown, in order.
  QStringList shownIds() const { return shownIds_; }
  CourierStripIcon* icon(const QString& courierId) const { return icons_.value(courierId); }
  QLabel* offlineLine() const { return offline_; }
  QLabel* emptyLine() const { return empty_; }
  QScrollArea* row() const { return scroll_; }
  // The tile tooltip on screen (opened after 400 ms over a tile), empty when none.
  const QString& tooltipShown() const { return tipShown_; }

  static constexpr qint64 kTooltipDelayMs = 400;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A press and move over the row (mouse, or touch the system turns into mouse events)
  // drags it sideways; a drag is no click on the tile under it.
  bool dragRow(QEvent* event);
  bool tileTip(QWidget* tile, QEvent* event);
  void hideTip();

  LiveView& page_;
  bool pressed_ = false;
  bool dragging_ = false;
  QPoint pressAt_;
  int pressScroll_ = 0;
  QPointer<Timer> tipTimer_;
  QPointer<QWidget> tipTile_;
  QPoint tipAt_;
  QString tipShown_;
  QString query_;
  bool searchOpen_ = false;
  QStringList shownIds_;
  QLabel* online_ = nullptr;
  QLabel* offline_ = nullptr;
  components::AppIconButton* searchButton_ = nullptr;
  QWidget* searchBox_ = nullptr;
  QLineEdit* search_ = nullptr;
  components::AppIconButton* toggle_ = nullptr;
  QWidget* body_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* iconsHost_ = nullptr;
  QHBoxLayout* iconsRow_ = nullptr;
  QLabel* empty_ = nullptr;
  QHash<QString, CourierStripIcon*> icons_;
  QHash<QString, CourierStripIcon*> spare_;  // icons of couriers not shown now, hidden
  // What the icons were last made from; a sync with the same inputs before the next
  // courier's location turns stale leaves them as they are.
  struct Inputs {
    quint64 state = 0;
    long long capacity = 0;
    QString query, chosen;
    friend bool operator==(const Inputs&, const Inputs&) = default;
  };
  std::optional<Inputs> made_;
  qint64 staleAtMs_ = 0;
  // Live fixes came since the icons were last set, or since the last refresh (whose
  // records may read an older fix than the one patched in).
  bool fixesMoved_ = true, fixedSinceRefresh_ = false;
  quint64 recordsSeen_ = 0;
  // The couriers shown, their loads and counts, made again only when the query or the
  // content of the couriers or of the orders changed (by their revisions): a refresh that
  // replaced the records with same-content copies keeps them.
  struct Listed {
    std::vector<quint64> couriers, orders;  // the revisions they were made from
    QString query;
    QHash<QString, int> load;
    std::vector<QString> carriers;  // the courier carrying each order (empty: none)
    int online = 0, offline = 0;
    std::vector<qsizetype> shown;  // positions in the courier list
    QStringList ids;
    quint64 serial = 0;  // moves each time it is made
  };
  std::optional<Listed> listed_;
  live::StripKeys keys_;  // the couriers' ids and names as the strip sorts them
  std::optional<boost::json::object> centerSeen_;
  quint64 centerSerial_ = 0;
  // What the icons were last set from besides their couriers' records: the same again,
  // with no live fix since and no location age due, leaves every icon as it is.
  struct IconInputs {
    quint64 listed = 0, center = 0;
    long long capacity = 0;
    QString chosen;
    QHash<QString, qint64> unread;
    friend bool operator==(const IconInputs&, const IconInputs&) = default;
  };
  std::optional<IconInputs> iconsMade_;
};

// The map's refresh button: a 32 px white tile with the refresh icon, or the loader while
// its own refresh runs; disabled while the workspace loads.
class MapRefreshButton : public QWidget {
  Q_OBJECT
 public:
  explicit MapRefreshButton(class Workspace& workspace, QWidget* parent = nullptr);
  bool busy() const { return busy_; }
  void press();
  void sync();
  QSize sizeHint() const override { return {32, 32}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  class Workspace& workspace_;
  bool busy_ = false;
  QWidget* loader_ = nullptr;
};
