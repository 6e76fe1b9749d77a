#pragma once
// The courier money accounts: the couriers tab of the account summary
// (CourierAccountsView with CourierAccountList), one courier's account
// (CourierAccountDetail: the cash and pay equations, the two money buttons, packages and
// movements) and the money card of the courier detail (CourierMoneyCard). A courier's
// cash and pay stay two sides; their net is only shown.

#include "domain/statement_period.h"
#include "features/accounts/account_host.h"
#include "features/accounts/statement_view.h"
#include "kit/forms/amount_line.h"
#include "kit/forms/equation_lines.h"
#include "kit/forms/money_sentence.h"

#include <boost/json.hpp>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// QLabel, QStackedWidget, QVBoxLayout, ResourceView, Workspace, FilterTabs and
// SectionCard come declared with the account host.
class AccountDialogFrame;
class AccountSplit;
namespace components {
class TableFooter;
}  // namespace components

class CourierAccountDetail : public AccountDetailView {
  Q_OBJECT
 public:
  enum class List { orders, movements };
  CourierAccountDetail(Workspace& workspace, const QString& courierId, StatementPeriod period, int hostCounter,
                       std::function<void()> onRecorded = {}, QWidget* parent = nullptr);
  void selectList(List list);
  void record(bool cashHandover);
  std::pair<std::int64_t, std::int64_t> moneyFigures() const { return figures_; }
  void present(const boost::json::value& data);

 protected:
  QString statementPath() const override;
  void selectListAt(int index) override { selectList(static_cast<List>(index)); }
  void showStatement(const boost::json::value& data) override { present(data); }

 private:
  void makeCard();
  void fillCard(const boost::json::value& data);

  List list_ = List::orders;
  std::pair<std::int64_t, std::int64_t> figures_{0, 0};
  // The card's parts, made once and shown or hidden by each statement.
  MoneySentence* sentence_;
  QWidget* actions_;  // the payment buttons (they keep their focus across loads)
  QLabel* noDetail_;
  QWidget* detail_;
  EquationLines* cash_;
  EquationLines* pay_;
  AmountLine* net_;
};

class CourierAccountList : public AccountList {
  Q_OBJECT
 public:
  explicit CourierAccountList(std::function<void(const QString& id, const QString& name)> onOpen,
                              QWidget* parent = nullptr);
  void setStatement(const boost::json::value& statement);

 protected:
  std::vector<TableColumn> columns(bool wide) const override;
};

class CourierAccountsView : public StatementTabHost {
  Q_OBJECT
 public:
  CourierAccountsView(Workspace& workspace, StatementPeriod period, std::function<void(const StatementPeriod&)> onPeriod,
                      components::FilterTabs* tabs, QWidget* parent = nullptr);
  void choose(const QString& id, const QString& name) { open(id, name); }
  void clearChoice() { closeDetail(); }
  const Chosen& chosen() const { return current(); }
  CourierAccountList* list() const { return static_cast<CourierAccountList*>(listWidget()); }
  CourierAccountDetail* detail() const { return qobject_cast<CourierAccountDetail*>(detailWidget()); }
};

// The courier detail's money card: cash held, pay owed and their net.
class CourierMoneyCard : public QFrame {
  Q_OBJECT
 public:
  CourierMoneyCard(std::optional<boost::json::value> statement, std::optional<QString> error,
                   std::function<void()> onTap, QWidget* parent = nullptr);
  void set(std::optional<boost::json::value> statement, std::optional<QString> error);

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  bool tappable_ = false;
  std::function<void()> onTap_;
  QStackedWidget* stack_;
  QLabel* error_;
  QWidget* loader_;
  QLabel* cash_;
  QLabel* pay_;
  QLabel* net_;
  QLabel* sentence_;
};

namespace courier_accounts {
AccountDialogFrame* courierAccountFrame(Workspace& workspace, const QString& courierId, const QString& fullName,
                                        std::function<void()> onRecorded);
}  // namespace courier_accounts
