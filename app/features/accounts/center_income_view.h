#pragma once
// "Gelir", the income tab of the account summary: the centre's own money in the shared
// period (service fees, courier pay, what remains, package credits, the days and the top
// restaurants, the orders not billed) and today's money position, all from one read of
// "/statements/center". A day row narrows the shared period to that day; a restaurant row
// asks the summary to open that restaurant's account. The spreadsheet of the same period
// is made by the service and opened in the browser.

#include "features/accounts/statement_view.h"

#include <boost/json.hpp>

#include <QWidget>

class MoneySentence;
class MoneyTile;
class PlainTable;
class QBoxLayout;
class QLabel;
class ResourceView;
class StatementExcelButton;
class StatementPeriodChips;
class Workspace;
namespace components {
class InlineBanner;
}

class CenterIncomeView : public QWidget, public StatementPeriodPage {
  Q_OBJECT
 public:
  CenterIncomeView(const StatementPageContext& context, std::function<void()> onRestaurants,
                   std::function<void()> onCouriers, QWidget* parent = nullptr);

  void setPeriod(const StatementPeriod& period) override;
  const StatementPeriod& period() const { return period_; }
  // Loads again for the same period ("Yenile").
  void reload();
  ResourceView* resource() const { return resource_; }
  StatementExcelButton* excelButton() const { return excel_; }
  // The days and top restaurants cards stand side by side (content at least 1000 wide).
  bool cardsSideBySide() const;

  // The Excel tooltip for a period: "Gelir · Bu ay (Özet, Günler, Restoranlar, Kuryeler)".
  static QString excelTooltip(const StatementPeriod& period);
  // 1234567 -> "1.234.567".
  static QString _count(qint64 value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void present(const boost::json::value& reply);
  void arrangeCards();
  QString reloadKey() const;

  Workspace& workspace_;
  StatementPeriod period_;
  std::function<void(const StatementPeriod&)> onPeriod_;
  std::function<void()> onRestaurants_;
  std::function<void()> onCouriers_;
  int reloadCount_ = 0;

  StatementPeriodChips* chips_;
  StatementExcelButton* excel_;
  ResourceView* resource_;
  QWidget* content_;
  QLabel* rangeLine_;
  MoneySentence* sentence_;
  MoneyTile* fee_;
  MoneyTile* pay_;
  MoneyTile* margin_;
  MoneyTile* credits_;
  MoneyTile* whereReceivable_;
  MoneyTile* wherePayable_;
  MoneyTile* whereCash_;
  MoneyTile* whereCourierPay_;
  components::InlineBanner* overdue_;
  PlainTable* days_;
  PlainTable* restaurants_;
  QWidget* daysCard_;
  QWidget* restaurantsCard_;
  QBoxLayout* cards_;
  QLabel* notBilled_;
};
