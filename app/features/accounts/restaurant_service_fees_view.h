#pragma once
// A restaurant's service-fee statement for a period: the tariff, the money tiles, the fee
// lines by distance band, channel and day (FeeLinesCard) and the deliveries table shown
// 200 at a time, read through a ResourceView and updated in place.

#include "core/kurus.h"
#include "domain/statement_period.h"
#include "features/accounts/fee_orders_table.h"

#include <boost/json.hpp>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>

class AmountLine;
class MoneyTile;
class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ResourceView;
class Workspace;
namespace components {
class SectionCard;
}

// A card of fee lines ("Mesafeye göre", "Kanala göre", "Günlere göre"): its lines are
// kept by key, "Teslimat yok." stands in for none.
struct FeeLinesCard {
  struct Line {
    QString key;
    QString label;
    kurus::Amount amountKurus = 0;  // none beyond the 64-bit range, written "—"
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
