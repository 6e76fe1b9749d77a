#pragma once
// The restaurant money accounts: the restaurants tab of the account summary
// (RestaurantAccountsView with its tiles and table, RestaurantAccountList), the account
// of one restaurant (RestaurantAccountDetail: card with equation and payment buttons,
// and the lists of orders, service fees and movements) and its service-fee statement
// (RestaurantServiceFeesView). Every view reads its statement through a ResourceView and
// updates in place when its period or reload key changes.

#include "domain/statement_period.h"
#include "features/accounts/account_host.h"
#include "features/accounts/statement_view.h"
#include "kit/forms/amount_line.h"
#include "kit/forms/equation_lines.h"
#include "kit/forms/money_sentence.h"
#include "kit/forms/money_tile.h"

#include <boost/json.hpp>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// QLabel, QStackedWidget, QVBoxLayout, ResourceView, Workspace, FilterTabs and
// SectionCard come declared with the account host.
class AccountSplit;
class QBoxLayout;
class QPushButton;
class QScrollArea;
namespace components {
class PageHeading;
class TableFooter;
}  // namespace components

// The balance sentence of one restaurant with its due text.
class RestaurantAccountSentence : public QWidget {
  Q_OBJECT
 public:
  RestaurantAccountSentence(const boost::json::object& account, const QString& restaurantId, QWidget* parent = nullptr);
  QLabel* sentence() const { return sentence_; }
  QLabel* due() const { return due_; }

 private:
  QLabel* sentence_;
  QLabel* due_;
};

class FeeOrderRow;

// The deliveries of a service-fee statement: a header and one painted row (40 px) per
// delivery, keyed "fees-order-" + its id. A row is kept by its key and shows its
// delivery's figures again on each statement; rows stand in blocks of kBlock.
class FeeOrdersTable : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBlock = 200;
  struct Row {
    QString key;
    QStringList cells;  // time, order, channel, distance, service fee, return fee
    std::int64_t serviceFeeKurus = 0;
    std::int64_t returnFeeKurus = 0;
  };
  explicit FeeOrdersTable(QWidget* parent = nullptr);
  // Follows `rows` in place: rows of keys gone are dropped, new ones made.
  void setRows(const QList<Row>& rows);
  // Adds rows after the shown ones (a row whose key is shown is only updated).
  void append(const QList<Row>& rows);
  int rowCount() const { return static_cast<int>(rows_.size()); }
  // The row of a key (none when not shown) and the texts it paints.
  QWidget* row(const QString& key) const;
  QString rowText(const QString& key) const;

 private:
  // The block of a position, made (not yet shown) when there is none yet.
  QWidget* blockFor(int position);
  // Adds the blocks made since to the table.
  void showBlocks();
  // Puts `row` at `position` (its block and its place in it).
  void place(FeeOrderRow* row, int position);
  QVBoxLayout* column_;
  QLabel* empty_;
  QList<QWidget*> blocks_;
  QHash<QString, FeeOrderRow*> rows_;
};

// A card of fee lines ("Mesafeye göre", "Kanala göre", "Günlere göre"): its lines are
// kept by key, "Teslimat yok." stands in for none.
struct FeeLinesCard {
  struct Line {
    QString key;
    QString label;
    std::int64_t amountKurus = 0;
    QString note;
  };
  components::SectionCard* card = nullptr;
  QVBoxLayout* lines = nullptr;
  QLabel* none = nullptr;
  QHash<QString, AmountLine*> rows;
  void make(const QString& title, const QString& key);
  void set(const QList<Line>& lines);
};

class RestaurantServiceFeesView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kStep = 200;
  RestaurantServiceFeesView(Workspace& workspace, const QString& restaurantId, StatementPeriod period, int reloadKey,
                            QWidget* parent = nullptr);
  void setPeriod(const StatementPeriod& period);
  void setReloadKey(int key);
  int shown() const { return shown_; }
  // Rows in the deliveries table.
  int rowCount() const;
  void showMore();
  ResourceView* resource() const { return resource_; }
  // Shows a statement reply (what a load does).
  void present(const boost::json::value& data);

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void load();
  QString query() const;
  void syncMore();
  // The table rows of the deliveries from `from` to before `to`.
  QList<FeeOrdersTable::Row> feeRows(int from, int to) const;
  // The band and channel cards side by side from 640 px of view on, else one over the other.
  void placeCards();

  Workspace& workspace_;
  QString id_;
  StatementPeriod period_;
  int reloadKey_;
  int shown_ = kStep;
  boost::json::array orders_;
  int presentedOrders_ = 0;

  ResourceView* resource_;
  QScrollArea* scroll_;
  QVBoxLayout* column_;
  QLabel* tariff_;
  MoneyTile* deliveries_;
  MoneyTile* service_;
  MoneyTile* returns_;
  MoneyTile* total_;
  QLabel* notBilled_;
  QBoxLayout* cards_;
  FeeLinesCard bands_;
  FeeLinesCard channels_;
  FeeLinesCard days_;
  FeeOrdersTable* table_;
  QPushButton* more_;
};

class RestaurantAccountDetail : public AccountDetailView {
  Q_OBJECT
 public:
  enum class List { orders, fees, movements };
  RestaurantAccountDetail(Workspace& workspace, const QString& restaurantId, StatementPeriod period, int outerKey,
                          std::function<void()> onRecorded = {}, QWidget* parent = nullptr);
  void setOuterKey(int key) { setHostCounter(key); }
  void selectList(List list);
  List list() const { return list_; }
  // The two payment buttons: record(received) with the payment base balance.
  void record(bool received);
  std::int64_t paymentBase() const { return paymentBase_; }
  int innerCounter() const { return ownCounter(); }
  RestaurantServiceFeesView* fees() const { return fees_; }
  void present(const boost::json::value& data);

 protected:
  QString statementPath() const override;
  void selectListAt(int index) override { selectList(static_cast<List>(index)); }
  void showStatement(const boost::json::value& data) override { present(data); }
  void loaded() override;

 private:
  void makeCard();
  void fillCard(const boost::json::value& data);

  List list_ = List::orders;
  std::int64_t paymentBase_ = 0;
  // The card's parts, made once and shown or hidden by each statement.
  MoneySentence* sentence_;
  QWidget* dueRow_;
  QLabel* due_;
  QWidget* overdue_;
  QWidget* actions_;  // the payment buttons (they keep their focus across loads)
  EquationLines* lines_;
  RestaurantServiceFeesView* fees_ = nullptr;
  QWidget* feesHolder_;
};

// Tiles and table of the restaurants statement.
class RestaurantAccountList : public AccountList {
  Q_OBJECT
 public:
  RestaurantAccountList(std::function<void(const QString& id, const QString& name)> onSelect,
                        QWidget* parent = nullptr);
  void setStatement(const boost::json::value& statement);

 protected:
  std::vector<TableColumn> columns(bool wide) const override;
};

class RestaurantAccountsView : public StatementTabHost {
  Q_OBJECT
 public:
  RestaurantAccountsView(Workspace& workspace, StatementPeriod period,
                         std::function<void(const StatementPeriod&)> onPeriod, components::FilterTabs* tabs,
                         QWidget* parent = nullptr);
  void select(const QString& id, const QString& name) { open(id, name); }
  void clearSelection() { closeDetail(); }
  const Chosen& selected() const { return current(); }
  RestaurantAccountList* list() const { return static_cast<RestaurantAccountList*>(listWidget()); }
  RestaurantAccountDetail* detail() const { return qobject_cast<RestaurantAccountDetail*>(detailWidget()); }
};

class AccountDialogFrame;

namespace restaurant_accounts {
// The frame of the restaurant account dialog ("RESTORANLA HESAP"): its body is the
// restaurant's account detail for the frame's period; "Hesap Özeti'nde aç" asks the
// account summary for this restaurant.
AccountDialogFrame* restaurantAccountFrame(Workspace& workspace, const QString& name, const QString& id,
                                           std::function<void()> onRecorded);
}  // namespace restaurant_accounts
