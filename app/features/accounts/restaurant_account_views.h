#pragma once
// The restaurant money accounts: the restaurants tab of the account summary
// (RestaurantAccountsView with its tiles and table, RestaurantAccountList), the account
// of one restaurant (RestaurantAccountDetail: card with equation and payment buttons,
// and the lists of orders, service fees and movements) and its service-fee statement
// (RestaurantServiceFeesView). Every view reads its statement through a ResourceView and
// updates in place when its period or reload key changes.

#include "features/accounts/account_host.h"
#include "features/accounts/statement_view.h"
#include "kit/forms/statement_parts.h"

#include <boost/json.hpp>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// QLabel, QStackedWidget, QVBoxLayout, ResourceView, Workspace, FilterTabs and
// SectionCard come declared with the account host.
class AccountSplit;
class FeeOrdersTable;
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

// The deliveries of a service-fee statement: a header and one painted row (40 px) per
// delivery, keyed "fees-order-" + its id. Rows are added, never rebuilt.
class FeeOrdersTable : public QWidget {
  Q_OBJECT
 public:
  struct Row {
    QString key;
    QStringList cells;  // time, order, channel, distance, service fee, return fee
    std::int64_t serviceFeeKurus = 0;
    std::int64_t returnFeeKurus = 0;
  };
  explicit FeeOrdersTable(QWidget* parent = nullptr);
  void clear();
  void append(const QList<Row>& rows);
  int rowCount() const { return rows_; }

 private:
  QVBoxLayout* column_;
  QLabel* empty_;
  int rows_ = 0;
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
  QWidget* cards_ = nullptr;
  QWidget* bandCard_ = nullptr;
  QWidget* channelCard_ = nullptr;
  QWidget* days_ = nullptr;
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
  void fillCard(const boost::json::value& data);

  List list_ = List::orders;
  std::int64_t paymentBase_ = 0;
  QWidget* actions_ = nullptr;  // the payment buttons, made once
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
