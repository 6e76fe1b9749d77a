#pragma once
// The detail of one order: it reads the order again from the service and shows the
// summary ("Özet"), the history ("Geçmiş") and the messages ("Mesajlar") with the command
// bar and the "Diğer" menu. Its commands run through a short-lived OrderPanel of its own.

#include "core/async.h"
#include "core/data.h"
#include "kit/kept_rows.h"

#include <boost/json.hpp>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class Workspace;
class OrderPanel;
class ResourceView;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QStackedWidget;
class QScrollArea;
class DispatchDecisionPanel;
class OrderContents;
class CourierReleaseBadge;
class MarketplaceIssueNotice;
namespace components {
class InfoLine;
class FilterTabs;
class StatusPill;
}  // namespace components

namespace orders {
QString paymentText(const boost::json::value& order);
QString courierCancelBillingText(const boost::json::value& order);

// One row of the schema forms of the detail's commands.
struct OrderFormRow {
  QString title;
  QString schema;
  QString suffix;
  QString method;
};
std::optional<OrderFormRow> orderFormRow(const QString& command);
// The hidden values of a form: expectedVersion when the schema declares it or has a
// oneOf list, expectedOrderVersion when it declares that.
boost::json::object orderFormHidden(const boost::json::object& schema, const boost::json::value& version);
// The entries of the "Diğer" menu (label, command; "" for a divider).
struct MenuEntry {
  QString label;
  QString command;
  bool danger = false;
};
std::vector<MenuEntry> orderMenuEntries(const boost::json::value& order, const boost::json::object& center,
                                        bool canWriteFinance);
}  // namespace orders

// The outside steps of the commands, replaceable in tests and by screens that own them.
struct OrderDetailSeams {
  // The schema form of an order operation (forms::editContract by default).
  std::function<Task<std::optional<boost::json::value>>(QWidget*, Workspace&, const QString& path,
                                                        const QString& schema, const QString& title,
                                                        const QString& method, const boost::json::object& initial,
                                                        const boost::json::object& hidden)>
      editForm;
  // The map point dialog (map::pickMapPoint by default).
  std::function<Task<std::optional<data::Point>>(QWidget*, Workspace&, std::optional<data::Point>, const QString&)>
      pickPoint;
  // A yes/no question (components::confirm by default).
  std::function<Task<bool>(QWidget*, const QString& title, const QString& text, const QString& action)> confirm;
  // The drop-off address dialog; the reply of the change, or none when cancelled.
  std::function<Task<std::optional<boost::json::object>>(QWidget*, Workspace&, const boost::json::object& order)>
      changeAddress;
  // The courier picker flows ("assign", "reassign", "delivered-back", "delivered-assign")
  // on the detail's panel; true when something changed. By default the order lists' flows.
  std::function<Task<bool>(QWidget*, OrderPanel&, const QString& command, const boost::json::object& order)>
      courierFlow;
  // The messages view of the order (path, channel, participant, open for writing); by
  // default the messages desk's conversation.
  std::function<QWidget*(Workspace&, const QString& path, const QString& channel, const QString& participant,
                         bool open)>
      conversation;
};
OrderDetailSeams& orderDetailSeams();

namespace orders {
// An order's detail on a 470 px card over the scrim of `over`'s window, as high as that
// window less 80 px (at least 400); a press beside the card, Esc or the detail's close
// button closes it. `name` is the dialog's object name.
void openOrderCard(QWidget* over, Workspace& workspace, const boost::json::object& order, const QString& name);
}  // namespace orders

class OrderDetail : public QWidget {
  Q_OBJECT
 public:
  OrderDetail(Workspace& workspace, boost::json::object order, std::function<void()> onClose,
              std::function<void(const boost::json::object&)> onQuickAssign = {}, QWidget* parent = nullptr);
  ~OrderDetail() override;
  // The caller's newer copy of the order: a different version reads the order again.
  void setOrder(const boost::json::object& order);
  const boost::json::object& order() const { return order_; }
  QString orderId() const;
  // The order as the service last gave it (empty before the first load).
  const boost::json::object& loaded() const { return loaded_; }
  int tab() const { return tab_; }
  void setTab(int tab);
  int reloadCount() const { return reload_; }
  OrderPanel& actions() const { return *actions_; }
  ResourceView* resource() const { return resource_; }
  // Runs one command on the loaded order; completes when it has finished.
  Task<void> command(const QString& name);
  // The "Diğer" menu as it would open now.
  QMenu* buildMenu();

 private:
  // The header stands above the loaded content, so an order that cannot be read still
  // has its title and its close button.
  QWidget* buildHeader();
  QWidget* buildContent();
  QWidget* buildSummary();
  void present(const boost::json::value& data);
  void syncSummary();
  void syncBar();
  void showTab();
  void raiseReload();
  void panelChanged();
  QString reloadKey() const;
  Task<bool> courierFlow(const QString& name);
  Task<bool> reopenCancelled();
  Task<void> changeAddress();
  Task<void> guarded(const QString& name);

  Workspace& workspace_;
  boost::json::object order_;
  boost::json::object loaded_;
  std::function<void()> onClose_;
  std::function<void(const boost::json::object&)> onQuickAssign_;
  QPointer<OrderPanel> actions_;
  int tab_ = 0;
  int reload_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  ResourceView* resource_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* copy_ = nullptr;
  components::StatusPill* status_ = nullptr;
  QLabel* statusLine_ = nullptr;
  components::FilterTabs* tabs_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QScrollArea* summaryScroll_ = nullptr;
  QWidget* historyHost_ = nullptr;
  QWidget* messagesHost_ = nullptr;
  QPointer<QWidget> history_;
  QPointer<QWidget> messages_;
  QWidget* bar_ = nullptr;
  QPushButton* changeCourier_ = nullptr;
  QPushButton* assign_ = nullptr;
  QWidget* barGap_ = nullptr;
  QToolButton* more_ = nullptr;

  // Summary blocks.
  MarketplaceIssueNotice* marketplace_ = nullptr;
  CourierReleaseBadge* release_ = nullptr;
  QWidget* reopenCard_ = nullptr;
  QLabel* reopenRefusal_ = nullptr;
  QPushButton* reopen_ = nullptr;
  QWidget* deliveredCard_ = nullptr;
  QPushButton* deliveredBack_ = nullptr;
  QPushButton* deliveredAssign_ = nullptr;
  std::map<QString, components::InfoLine*> lines_;
  QWidget* customerHost_ = nullptr;
  QPointer<ResourceView> customer_;
  QWidget* courierTable_ = nullptr;
  QPointer<DispatchDecisionPanel> decision_;
  OrderContents* contents_ = nullptr;
  QWidget* feeTable_ = nullptr;
  QWidget* extraTable_ = nullptr;
  QVBoxLayout* cashReturns_ = nullptr;
  QHash<QString, kept_rows::MadeRow> cashLines_;
};

// The drop-off address block of the detail ("order-address").
class OrderAddress : public QWidget {
  Q_OBJECT
 public:
  explicit OrderAddress(const boost::json::object& order, QWidget* parent = nullptr);
  void setOrder(const boost::json::object& order);

 private:
  QLabel* address_ = nullptr;
  std::map<QString, components::InfoLine*> rows_;
};
