#pragma once
// The tab of the account summary that lists every account of a kind and shows one
// account's detail in the list's place.

#include "domain/statement_period.h"
#include "features/accounts/statement_view.h"
#include "kit/forms/statement_excel_button.h"
#include "kit/forms/statement_period_chips.h"

#include <boost/json.hpp>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QStackedWidget;
class ResourceView;
class Workspace;
namespace components {
class FilterTabs;
}  // namespace components

// The list of every account of one kind for the shared period, and one account's
// detail in its place once chosen: the back button and the chosen name, the period
// chips, the refresh and Excel buttons, and the account summary's requests to open an
// account of this kind.
class StatementTabHost : public QWidget, public StatementPeriodPage {
  Q_OBJECT
 public:
  using Chosen = std::optional<std::pair<QString, QString>>;  // id, name
  // The kind's names (object name, button keys, statement path, Excel kinds) follow
  // from `courier`.
  struct Spec {
    bool courier = false;
    QString subtitle;  // the heading's
    QString allName;   // the back button and the Excel label without a choice
    std::function<QWidget*(std::function<void(const QString& id, const QString& name)> open)> makeList;
    std::function<void(QWidget* list, const boost::json::value& statement)> showStatement;
    std::function<QWidget*(Workspace& workspace, const QString& id, const StatementPeriod& period, int reload)>
        makeDetail;
    std::function<void(QWidget* detail, const StatementPeriod& period, int reload)> syncDetail;
  };

  // A spec with the four hooks filled for a list type (made from the open action, shown
  // by setStatement) and a detail type (made from the workspace, id, period and reload
  // count; kept current by setPeriod and setHostCounter).
  template <class List, class Detail>
  static Spec withViews(Spec spec) {
    spec.makeList = [](std::function<void(const QString&, const QString&)> open) -> QWidget* {
      return new List(std::move(open));
    };
    spec.showStatement = [](QWidget* list, const boost::json::value& data) {
      static_cast<List*>(list)->setStatement(data);
    };
    spec.makeDetail = [](Workspace& w, const QString& id, const StatementPeriod& period, int reload) -> QWidget* {
      return new Detail(w, id, period, reload);
    };
    spec.syncDetail = [](QWidget* detail, const StatementPeriod& period, int reload) {
      auto* d = static_cast<Detail*>(detail);
      d->setPeriod(period);
      d->setHostCounter(reload);
    };
    return spec;
  }

  StatementTabHost(Workspace& workspace, StatementPeriod period, std::function<void(const StatementPeriod&)> onPeriod,
                   components::FilterTabs* tabs, Spec spec, QWidget* parent = nullptr);
  void setPeriod(const StatementPeriod& period) override;
  void reload();
  ResourceView* resource() const { return resource_; }
  boost::json::object excelBody() const;
  QString excelLabel() const;

 protected:
  void open(const QString& id, const QString& name);
  void closeDetail();
  const Chosen& current() const { return chosen_; }
  QWidget* listWidget() const { return list_; }
  QWidget* detailWidget() const { return detail_; }

 private:
  void takeRequest();
  void sync();
  // "couriers" or "restaurants": button keys and the statement path.
  QString key() const;
  // "courier-account" or "restaurant-account": keys of the back button and the name.
  QString itemKey() const;

  Workspace& workspace_;
  StatementPeriod period_;
  std::function<void(const StatementPeriod&)> onPeriod_;
  Spec spec_;
  Chosen chosen_;
  int reload_ = 0;

  StatementExcelButton* excel_;
  QWidget* back_;
  QLabel* name_;
  StatementPeriodChips* chips_;
  QStackedWidget* body_;
  ResourceView* resource_;
  QWidget* list_;
  QPointer<QWidget> detail_;
};
