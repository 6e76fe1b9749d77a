#pragma once
// The account summary "Hesap Özeti": four tabs under one tab bar, "Gelir" (the centre's
// income), "Restoranlarla hesap", "Kuryelerle hesap" and "Restoran satışları". A tab's
// page is built the first time it is shown and kept, with its state and requests, until
// the screen is left. The first three pages share one statement period (this month at
// first); the sales page keeps its own. The screen follows the workspace's statement
// request (a restaurant or courier another screen asked to show) and never clears it:
// the restaurants or couriers page clears it when it takes it.
//
// Every page shows the heading "Hesap Özeti" with the tab bar under it. Each page asks
// the screen for its own tab bar through StatementPageContext::tabs; the screen keeps
// all bars on the selected tab, so the user sees one bar.

#include "domain/statement_period.h"

#include <boost/json.hpp>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QStackedLayout;
class Workspace;
namespace components {
class FilterTabs;
}

enum class StatementTab { income, restaurants, couriers, sales };

// A page of the summary that shows the shared period.
class StatementPeriodPage {
 public:
  virtual ~StatementPeriodPage() = default;
  virtual void setPeriod(const StatementPeriod& period) = 0;
};

// What the screen hands a page of one of the period-sharing tabs.
struct StatementPageContext {
  Workspace& workspace;
  StatementPeriod period;
  std::function<void(const StatementPeriod&)> onPeriod;  // replaces the shared period
  std::function<components::FilterTabs*()> tabs;         // a new tab bar for the page's heading
};

// The pages of the two account tabs. Each takes the statement request that names one of
// its records (and clears it), shows the context's period, and implements
// StatementPeriodPage so a new shared period reaches it.
namespace statement_pages {
QWidget* restaurants(const StatementPageContext& context);
QWidget* couriers(const StatementPageContext& context);
}  // namespace statement_pages

class StatementView : public QWidget {
  Q_OBJECT
 public:
  StatementView(Workspace& workspace, StatementTab initialTab, std::function<void(const boost::json::object&)> selectOrder,
                QWidget* parent = nullptr);
  ~StatementView() override;

  StatementTab tab() const { return tab_; }
  bool isBuilt(StatementTab tab) const { return built_.contains(int(tab)); }
  const StatementPeriod& period() const { return period_; }
  // The page of a tab, or null while it is not built.
  QWidget* page(StatementTab tab) const;

  void select(StatementTab tab);
  void setPeriod(const StatementPeriod& period);

  // The tab names as the keys use them ("income", "restaurants", "couriers", "sales").
  static QString tabName(StatementTab tab);

 private:
  void _request();
  void build(StatementTab tab);
  components::FilterTabs* makeTabs();

  Workspace& workspace_;
  std::function<void(const boost::json::object&)> selectOrder_;
  StatementTab tab_;
  QSet<int> built_;
  StatementPeriod period_{QStringLiteral("THIS_MONTH"), std::nullopt};
  QStackedLayout* stack_;
  QList<QWidget*> pages_;  // one slot per tab: a placeholder until built
  QList<QPointer<components::FilterTabs>> bars_;
};
