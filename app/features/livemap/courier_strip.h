#pragma once
// The courier strip under the live map: a header that counts the couriers and holds a
// courier search, and a sideways row of courier tiles, the busiest first, painted by one
// widget that draws only the tiles in view. A click on a tile chooses the courier as a
// click on its map marker does.

#include "features/livemap/live_rules.h"

#include <boost/json.hpp>

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QTransform>
#include <QWidget>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

class CourierStripRow;
class LiveView;
class Workspace;
class QPainter;
class Timer;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
namespace components {
class AppIconButton;
}

// One courier's tile in the strip as it was last made: the token, the name under it and
// what its tooltip tells. The strip paints the tiles in view; a tile is no widget.
class CourierStripTile {
 public:
  // What may have moved the courier's location since the last call besides its record's
  // revision: nothing, live fixes (which only ever bring a newer one), or a refresh (whose
  // record may read an older fix than the one patched in).
  enum class Fixes { none, newer, any };
  // Makes the tile show the courier; false when it already showed it so (nothing is to be
  // redrawn). centerSerial changes whenever the centre record does; look is the courier
  // record's look (live::stripLook: its content but its location, which a live fix or a
  // refresh of a courier that only moved changes, and of which the tile shows the age
  // alone). A newer fix changes nothing a fresh tile shows before its age turns (when the
  // tile reads the fix again), so a fresh tile does not read it.
  bool set(const boost::json::object& courier, quint64 look, const boost::json::object& center, quint64 centerSerial,
           int load, long long capacity, long long unread, const QDateTime& now, bool selected,
           Fixes fixes = Fixes::any);
  QString stateText() const { return state_; }
  QString label() const { return label_; }
  // The courier's full name, as assistive technology reads the tile.
  QString name() const { return name_; }
  bool amber() const { return amber_; }
  bool dimmed() const { return dimmed_; }
  bool selected() const { return selected_; }
  // The counts the tooltip tells besides the courier's record.
  int load() const { return made_ ? made_->load : 0; }
  long long capacity() const { return made_ ? made_->capacity : 0; }
  long long unread() const { return made_ ? made_->unread : 0; }
  // A rendered token and the part of it drawn on (in the token box's pixels).
  struct Token {
    QImage image;
    QRectF ink;
  };
  // The courier's token as the tile draws it, its unread count on it.
  const QImage& token() const { return token_.image; }
  // Where the tile draws the token's ink (the pin, its halo and badges), in the tile's
  // coordinates.
  QRectF tokenInk() const;
  // When the shown location's age turns stale (ms since the epoch; the far future when never).
  qint64 ageTurnsAtMs() const { return ageTurnsAtMs_; }
  // Draws the tile into `box` (76 x 102).
  void paint(QPainter& p, const QRect& box, bool hovered) const;
  // The box the label is drawn in under the token's foot, and the part of the tile its text
  // covers, in the tile's coordinates.
  static QRectF labelBox() { return {4, 84, kSize.width() - 8.0, 18}; }
  QRect labelInk() const;

  // A tile is as high as a chosen courier's enlarged token with its unread badge on top and
  // the label under its foot.
  static constexpr QSize kSize{76, 102};
  // The top of the 64 x 50 box the token is centred in, the token's enlargement, and the
  // least room between the token's ink and the tile's side.
  static constexpr int kTokenTop = 37;
  static constexpr qreal kTokenScale = 1.8;
  static constexpr qreal kTokenInset = 2;
  static constexpr int kSpacing = 4;

 private:
  static QFont labelFont();
  // Shows the age of the courier's location recorded at `fixedAt`.
  void followFix(const boost::json::object& courier, const boost::json::value& fixedAt, const QDateTime& now);

  // The token's transform from its box to the tile.
  QTransform tokenTransform() const;

  Token token_;
  QString label_;
  QString name_;
  QString state_;
  bool selected_ = false;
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
  // what the tile was last made from
  struct Made {
    quint64 look = 0;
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
  // Reads ahead, after a change of the records, what sync() reads of the workspace besides
  // the tiles, one part a call: the couriers' keys, then their loads by at most `orders`
  // of the order changes. True once nothing of it is left to read (a busy centre's page
  // spreads it over turns of the event loop).
  bool readAhead(qsizetype orders);
  // The strip's own state: the search and whether it is open.
  const QString& query() const { return query_; }
  void openSearch();
  void closeSearch();
  void setQuery(const QString& query);
  // Ids of the couriers shown, in order.
  QStringList shownIds() const { return shownIds_; }
  // The courier's tile while it is shown, null otherwise.
  const CourierStripTile* tile(const QString& courierId) const;
  // The tile's rectangle in tiles() (empty when the courier is not shown); the row
  // scrolls, so only its part inside row()->viewport() is in view.
  QRect tileRect(const QString& courierId) const;
  // What the tile's tooltip tells now.
  QString tileToolTip(const QString& courierId) const;
  // The widget that paints the tiles and takes the presses on them.
  CourierStripRow* tiles() const { return tiles_; }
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
  // Sizes the row: the tiles, a gap and the scrollbar, which never lies over a tile.
  void fitRow();
  // Below the tiles: the gap and the bar, and what is left of kRowBelow (the row is 114 px
  // high with the theme's 6 px bar).
  static constexpr int kRowBelow = 12;
  static constexpr int kBarGap = 4;
  void hideTip();
  friend class CourierStripRow;
  // The row's pointer came over the k-th tile (-1: off every tile).
  void hovered(int k, QPoint global);
  // A press and release on the k-th tile.
  void tapped(int k);
  const CourierStripTile* shownTile(int k) const;
  QString toolTipOf(const QString& id, const CourierStripTile& tile) const;

  LiveView& page_;
  bool pressed_ = false;
  bool dragging_ = false;
  QPoint pressAt_;
  int pressScroll_ = 0;
  QPointer<Timer> tipTimer_;
  QString tipId_;  // the courier whose tile the pointer is over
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
  QVBoxLayout* bodyColumn_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  CourierStripRow* tiles_ = nullptr;
  QLabel* empty_ = nullptr;
  // The tiles of the couriers shown, and of couriers left out by a search (which shows
  // them again as they were), as many as there are couriers.
  QHash<QString, CourierStripTile> tileOf_;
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
  // The orders each courier carries, by order id, and how many: counted once, then
  // brought along by the workspace's order changes (counted afresh after a gap or while an
  // id is listed twice).
  struct Loads {
    std::optional<quint64> records;  // the records revision they were counted at
    QString center;
    QHash<QString, QString> carrierOf;  // order id -> the courier carrying it
    QHash<QString, int> load;
    qsizetype orders = 0;  // the orders listed
    bool once = true;      // every order id listed once
    // A follow of the changes to the records revision `to` in slices: how many of them
    // (the removed ids, then the changed, then the added) are applied, and whether a load
    // changed on the way.
    std::optional<quint64> to;
    qsizetype applied = 0;
    bool moved = false;
  };
  Loads loads_;
  // Brings loads_ to the workspace's orders, applying at most `budget` of the order
  // changes; whether a load changed once they are there, none while changes are left.
  std::optional<bool> followLoads(const Workspace& workspace, qsizetype budget = std::numeric_limits<qsizetype>::max());
  // Read ahead by readAhead() since the last sync: the keys or the loads moved.
  bool keysMoved_ = false, loadsMoved_ = false;
  // The couriers shown, their loads and counts, made again only when the query, the
  // couriers' content (by the courier changes) or the loads changed: a refresh that
  // replaced the records with same-content copies keeps them.
  struct Listed {
    quint64 records = 0;  // the records revision the couriers were read at
    QString query;
    QHash<QString, int> load;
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
  qint64 iconsAtMs_ = 0;  // the time of the last sync that set icons
  // The positions in shownIds_ of the tiles marked for an old location (or none), as the
  // icons were last set.
  std::vector<qsizetype> oldFixes_;
};
