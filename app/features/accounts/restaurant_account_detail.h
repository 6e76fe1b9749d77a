#pragma once
// The account of one restaurant: the card with its balance sentence, due date, equation
// and payment buttons, and the lists of its orders, service fees and money movements.

#include "core/kurus.h"
#include "domain/statement_period.h"
#include "features/accounts/account_detail_view.h"

#include <boost/json.hpp>

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class EquationLines;
class MoneySentence;
class QLabel;
class RestaurantServiceFeesView;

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
  // none when the balance is beyond the 64-bit range
  kurus::Amount paymentBase() const { return paymentBase_; }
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
  kurus::Amount paymentBase_ = 0;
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
