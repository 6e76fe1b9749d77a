#pragma once
// One courier's account: the card with the cash and pay equations, their net and the two
// money buttons, and the lists of the courier's packages and money movements. A courier's
// cash and pay stay two sides; their net is only shown.

#include "domain/account_rules.h"
#include "domain/statement_period.h"
#include "features/accounts/account_detail_view.h"

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <utility>

class AmountLine;
class EquationLines;
class MoneySentence;
class QLabel;

class CourierAccountDetail : public AccountDetailView {
  Q_OBJECT
 public:
  enum class List { orders, movements };
  CourierAccountDetail(Workspace& workspace, const QString& courierId, StatementPeriod period, int hostCounter,
                       std::function<void()> onRecorded = {}, QWidget* parent = nullptr);
  void selectList(List list);
  void record(bool cashHandover);
  courier_accounts::CashAndPay moneyFigures() const { return figures_; }
  void present(const boost::json::value& data);

 protected:
  QString statementPath() const override;
  void selectListAt(int index) override { selectList(static_cast<List>(index)); }
  void showStatement(const boost::json::value& data) override { present(data); }

 private:
  void makeCard();
  void fillCard(const boost::json::value& data);

  List list_ = List::orders;
  courier_accounts::CashAndPay figures_{0, 0};
  // The card's parts, made once and shown or hidden by each statement.
  MoneySentence* sentence_;
  QWidget* actions_;  // the payment buttons (they keep their focus across loads)
  QLabel* noDetail_;
  QWidget* detail_;
  EquationLines* cash_;
  EquationLines* pay_;
  AmountLine* net_;
};
