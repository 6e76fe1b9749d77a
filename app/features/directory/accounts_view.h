#pragma once
// The couriers and restaurants directories and the account dialog.

#include "core/async.h"
#include "features/accounts/statement_view.h"
#include "kit/theme.h"

#include <boost/json.hpp>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DataTableLite;
class DirectoryLoads;
class InlineDetailLayout;
class FrameGate;
class Navigator;
class Preferences;
class QLabel;
class QPushButton;
class QStackedWidget;
class Timer;
class Workspace;
class ZoneCourierList;
struct TableColumn;
namespace components {
class EmptyState;
class FilterTabs;
class PageHeading;
class SearchField;
class TableFooter;
}  // namespace components

namespace accounts {
// Restaurant list order: test restaurants last, then folded name, then id.
bool compareRestaurantDirectory(const boost::json::object& a, const boost::json::object& b);
bool isTestRestaurant(const boost::json::object& restaurant);
int courierCapacity(const Workspace& workspace);
// The folded search text of a record (name, phone, plate, pick-up address).
QString directorySearchText(const boost::json::object& record);

// What the restaurants directory's "Hesap" cell shows for a restaurant: "—" without a
// balance row, else the balance sentence in its tone and the due text below it.
struct BalanceCell {
  QString sentence;
  QString due;
  Tone tone = Tone::neutral;
  bool grey = true;      // the sentence is grey (no row, or a closed account)
  bool overdue = false;  // the due text is red
};
BalanceCell balanceCell(const std::optional<QHash<QString, boost::json::object>>& balances,
                        const QString& restaurantId);

// The restaurant account form with its pick-up address; none when cancelled.
Task<std::optional<boost::json::value>> editRestaurantAccount(QWidget* context, Workspace& workspace,
                                                              const boost::json::object& hidden, const QString& path,
                                                              const QString& schemaName, const QString& title,
                                                              const boost::json::object& initial = {},
                                                              const QString& method = QStringLiteral("PATCH"),
                                                              const boost::json::object& saved = {});

// Opens the courier detail (courier = true) or the restaurant account dialog; completes
// when it closes.
Task<void> showAccount(QWidget* context, Workspace& workspace, Navigator& navigator, const boost::json::object& record,
                       bool courier);
}  // namespace accounts

class AccountsView : public QWidget {
  Q_OBJECT
 public:
  // The details open their orders through the navigator.
  AccountsView(Workspace& workspace, Navigator& navigator, bool courier, const QString& text, Preferences& preferences,
               std::function<void()> onAllSettings, std::function<void()> onShifts = {}, QWidget* parent = nullptr);
  ~AccountsView() override;
  bool courier() const { return courier_; }
  // A visit of the page (the shell keeps it behind the others between visits). Its end lets
  // go of what works while it shows: the balance poll stops at once and the open account's
  // detail goes. Its start is that of a page made anew: an empty search (nothing of the
  // last visit to undo), the list from its top with no account picked, the couriers' list
  // mode with the offline ones folded away, the balances read again and polled; the page
  // then shows the records as they are now (it followed none of their changes while away).
  void endVisit();
  void startVisit();

  // The records listed for the current search, in display order.
  std::vector<const boost::json::object*> shown() const;
  // The content revision of each listed record (0: not one of the workspace's list).
  std::vector<quint64> revisionsOf(const std::vector<const boost::json::object*>& list) const;
  void setQuery(const QString& query);
  void select(const std::optional<QString>& id);
  void openZones();
  void setShowOffline(bool show);
  void loadBalances();
  QString subtitle() const;
  QString footerText() const;
  QString footerFor(const std::vector<const boost::json::object*>& list) const;
  std::optional<QString> emptyTitleFor(const std::vector<const boost::json::object*>& list) const;
  std::optional<QString> emptyTitle() const;
  const std::optional<QHash<QString, boost::json::object>>& balances() const { return balances_; }
  DataTableLite* table() const { return table_; }
  InlineDetailLayout* layoutHost() const { return host_; }
  ZoneCourierList* zoneList() const { return zones_; }
  QPushButton* offlineToggle() const { return offlineToggle_; }
  std::vector<TableColumn> columns(int width) const;

 private:
  void sync();
  void refold() const;
  bool online(const boost::json::object& courier) const;
  const QHash<QString, int>& loads() const;
  void create();
  void bulkPrice();
  const boost::json::object* selectedRecord() const;

  Workspace& workspace_;
  Navigator& navigator_;
  bool courier_;
  Preferences& prefs_;
  std::function<void()> onAllSettings_;
  std::function<void()> onShifts_;
  QString query_;
  std::optional<QString> selectedId_;
  std::optional<QString> detailFor_;
  bool showOffline_ = false;
  bool zonesMode_ = false;
  bool zonesLoading_ = false;
  std::optional<QString> zonesError_;
  std::optional<QHash<QString, boost::json::object>> balances_;
  Timer* balanceTimer_ = nullptr;
  // The workspace's notifications, held while the page is behind another.
  FrameGate* changes_ = nullptr;
  // Live locations arrive many times a second: at most once a frame they redraw the
  // places of the couriers listed (nothing else on the page follows a location).
  FrameGate* locationGate_ = nullptr;
  void locationsMoved();
  // Asks for the area names of the listed couriers' cells: those not asked for since the
  // list was made, or whose cell moved since (each courier's last asked cell is kept by its
  // place in the list).
  void loadPlaces(const std::vector<const boost::json::object*>& list);
  std::vector<const boost::json::object*> askedList_;
  std::vector<std::string> askedCells_;
  // Whatever a workspace notification brings: a whole sync when something the page shows
  // may read differently, else a repaint when only the unread counts moved.
  void workspaceChanged();
  // What the last sync showed of the workspace (a notification that moves none of it, as
  // the refresh's start and the badges, is followed by nothing).
  struct SyncedFrom {
    quint64 records = 0;
    QString center;
    qint64 activeZones = 0;
    QHash<QString, qint64> unread;
    bool operator==(const SyncedFrom&) const = default;
  };
  std::optional<SyncedFrom> syncedFrom_;
  SyncedFrom syncedFromNow() const;
  qint64 activeZones() const;
  // The columns set last, and what they were made for (their cells read the counts and
  // the workspace as they paint, so a refresh repaints them and makes them again only
  // when the width, the balances or the finance right moved).
  struct ColumnsKey {
    bool areas = false, address = false, fee = false, finance = false;
    quint64 balances = 0;
    bool operator==(const ColumnsKey&) const = default;
  };
  std::optional<ColumnsKey> columnsFor_;
  // Sets the columns for the table's width when they are not those already; true then.
  bool fitColumns();
  // The search field's width and the columns follow the page's and the table's width.
  bool eventFilter(QObject* watched, QEvent* event) override;
  quint64 balancesSerial_ = 0;
  // The mode tabs and the offline toggle as last set.
  std::optional<std::pair<qint64, bool>> tabsFor_;
  std::optional<std::pair<qsizetype, bool>> toggleFor_;
  // The place each courier's row showed when it was last painted, by courier id: a move
  // repaints only the rows in view whose place now reads differently.
  std::shared_ptr<QHash<QString, QString>> placesPainted_ = std::make_shared<QHash<QString, QString>>();
  // Made once per replacement of the records: the counts of active orders (followed
  // through the workspace's order changes), the online and listed counts; the folded
  // search texts at the first search after it (followed through the record changes).
  quint64 foldGeneration_ = 0;
  std::optional<quint64> foldedRevision_;
  QString foldedCenter_;
  mutable bool foldedMade_ = false;
  mutable bool foldedTwice_ = false;  // an id listed twice: made anew, not followed
  mutable QHash<QString, QString> folded_;
  std::shared_ptr<DirectoryLoads> loads_;
  int listed_ = 0;
  int online_ = 0;
  mutable std::vector<const boost::json::object*> matched_;
  mutable std::vector<const boost::json::object*> others_;
  // The list shown() last made, and what it was made for.
  struct ShownKey {
    quint64 generation = 0;
    QString query;
    bool showOffline = false;
    bool operator==(const ShownKey&) const = default;
  };
  mutable std::optional<ShownKey> shownFor_;
  mutable std::vector<const boost::json::object*> shown_;
  // The records the table's rows were copied from, and the content revision of each (0:
  // unknown): a row whose record comes back with its revision is kept, not copied again.
  std::optional<std::pair<quint64, std::vector<const boost::json::object*>>> rowsFor_;
  std::vector<quint64> rowRevisions_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  InlineDetailLayout* host_ = nullptr;
  components::PageHeading* heading_ = nullptr;
  components::FilterTabs* modeTabs_ = nullptr;
  components::SearchField* search_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  DataTableLite* table_ = nullptr;
  QHash<QString, components::EmptyState*> empties_;  // by title, each made once
  QWidget* tableArea_ = nullptr;
  components::TableFooter* footer_ = nullptr;
  QPushButton* offlineToggle_ = nullptr;
  ZoneCourierList* zones_ = nullptr;
  QWidget* emptyHolder_ = nullptr;
};
