/*
 * Lets staff reorder a courier's stops and sends the result, as a stored plan or together with an
 * assignment. load() fills a working list, current_, and the list as read, initial_; until its
 * reply is in, edits and saves are refused. Drags and arrow presses turn a row's key into its
 * present place, ask order_sheet for a new order and pass it to apply(), which checks it and
 * stores it. sync() then redraws the whole dialog from those lists and the panel's busy state and
 * message, so it follows each change of state. save() hands the list to the panel and closes,
 * reads again or stays open by its outcome.
 */
#include "features/couriers/courier_stops.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/orders/order_panel.h"
#include "domain/order_sheet.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/kept_rows.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace json = boost::json;

namespace courier_stops {

namespace {

// The drop handler divides by this height to find the target row, so it must stay the fixed height
// of each row, with no spacing between rows.
constexpr int kRowHeight = 56;

// Gives an empty string for a record without an id. The result is the key by which stops, active
// orders and new orders are matched.
QString idText(const json::object& record) {
  const json::value* id = record.if_contains("id");
  return id ? data::textOf(*id) : QString();
}

// The grip a row is dragged by; dropping it on another row's place moves the stop.
class DragHandle : public QLabel {
 public:
  DragHandle(std::function<void(QPoint)> onDropped, QWidget* parent = nullptr)
      : QLabel(parent), onDropped_(std::move(onDropped)) {
    setPixmap(theme::icon(QStringLiteral("more"), QColor(theme::faintInk)).pixmap(18, 18));
    setCursor(Qt::OpenHandCursor);
    setFixedSize(24, 24);
    setAlignment(Qt::AlignCenter);
    setObjectName(QStringLiteral("stop-drag"));
  }

 protected:
  // Only a left press on an enabled handle starts a drag. Qt then keeps sending the mouse events
  // to this label until the button is released, so the release arrives here even when the pointer
  // is over another row.
  void mousePressEvent(QMouseEvent* e) override {
    if (isEnabled() && e->button() == Qt::LeftButton) {
      dragging_ = true;
      setCursor(Qt::ClosedHandCursor);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release with no drag begun, such as that of a right click, is ignored.
    if (!dragging_) return;
    dragging_ = false;
    setCursor(Qt::OpenHandCursor);
    // The position is handed over in global coordinates, because the handle knows nothing of the
    // list; the dialog maps it to a row.
    if (onDropped_) onDropped_(e->globalPosition().toPoint());
  }

 private:
  std::function<void(QPoint)> onDropped_;
  bool dragging_ = false;
};

}  // namespace

// A plan whose revision is missing or null falls through to the projection: {"revision": null}
// with a projected routePlanRevision of 7 gives 7, while a plan revision of 0 is a value and is
// returned. Nothing is converted, so a text or a fraction comes out as it was stored.
json::value expectedRevision(const json::object& courier, const std::optional<json::object>& projection) {
  if (const json::value* plan = courier.if_contains("routePlan"); plan && plan->is_object()) {
    const json::value* revision = plan->as_object().if_contains("revision");
    if (revision && !revision->is_null()) return *revision;
  }
  if (projection) {
    if (const json::value* revision = projection->if_contains("routePlanRevision"); revision && !revision->is_null())
      return *revision;
  }
  return 0;
}

bool readableRevision(const json::value& revision) {
  try {
    // Called only to see whether it throws; the stamp it makes is dropped.
    api::stampAsRead(revision, api::Stamp::version, 0);
    return true;
  } catch (...) {
    return false;
  }
}

// ---- PanelTitle ------------------------------------------------------------------------

PanelTitle::PanelTitle(const QString& title, QWidget* parent) : QWidget(parent) {
  setMinimumHeight(52);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 8, 8);
  title_ = components::makeLabel(title, theme::TextStyle::sectionTitle, this);
  title_->setTextFormat(Qt::PlainText);
  title_->setMinimumWidth(0);
  // With the width ignored, a long name cannot force the dialog wider. What does not fit can be
  // read in the tooltip that setTitle() puts on the label.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(title_, 1);
  close_ = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"),
                             [this] {
                               if (onClose_) onClose_();
                             },
                             QColor(), 32, this);
  close_->setObjectName(QStringLiteral("panel-title-close"));
  row->addWidget(close_);
  theme::setRole(this, "bottom-rule");
  // The button starts disabled and stays so until the owner gives a close action.
  setCloseAction({});
}

void PanelTitle::setTitle(const QString& title) {
  title_->setText(title);
  title_->setToolTip(components::plainToolTip(title));
}

// The button's enabled state follows the action: an empty function disables it, so the owner needs
// no second call to block closing.
void PanelTitle::setCloseAction(std::function<void()> onClose) {
  onClose_ = std::move(onClose);
  close_->setEnabled(static_cast<bool>(onClose_));
}

// ---- CourierStopsDialog ----------------------------------------------------------------

CourierStopsDialog::CourierStopsDialog(Workspace& workspace, json::object courier, std::vector<json::object> newOrders,
                                       QWidget* parent)
    : QDialog(parent), workspace_(workspace), courier_(std::move(courier)), newOrders_(std::move(newOrders)) {
  setObjectName(QStringLiteral("courier-stops"));
  setModal(true);
  setWindowTitle(QStringLiteral("Duraklar"));
  // The height is 640, less when the parent window or the screen is too low, but not under 320. A
  // parent window 600 high gives 600 - 64 = 536; one 300 high gives 236, which is raised to 320.
  int height = 640;
  if (parent && parent->window()) height = std::min(640, parent->window()->height() - 64);
  else if (const QScreen* screen = QApplication::primaryScreen())
    height = std::min(640, screen->availableGeometry().height() - 64);
  resize(560, std::max(320, height));

  // Must exist before the first sync(), which reads the panel's busy state and message.
  panel_ = new OrderPanel(workspace_, false, nullptr, this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  title_ = new PanelTitle(data::textOf(data::member(courier_, "fullName")) + QStringLiteral(" · Duraklar"), this);
  // Sets the same text again for the sake of the tooltip, which the constructor of PanelTitle does
  // not set.
  title_->setTitle(data::textOf(data::member(courier_, "fullName")) + QStringLiteral(" · Duraklar"));
  column->addWidget(title_);

  loader_ = new velmora_loader::VelmoraLoadingView(40, this);
  column->addWidget(loader_, 1);
  empty_ = new components::EmptyState(QStringLiteral("Planlanacak Durak Yok"), QString(), QStringLiteral("map"),
                                      nullptr, this);
  empty_->setObjectName(QStringLiteral("stops-empty"));
  column->addWidget(empty_, 1);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  list_ = new QWidget(scroll);
  list_->setObjectName(QStringLiteral("stops-list"));
  list_->setAutoFillBackground(true);
  QPalette white = list_->palette();
  white.setColor(QPalette::Window, Qt::white);
  list_->setPalette(white);
  rows_ = new QVBoxLayout(list_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  // The stretch takes up the spare height, so a short list stays at the top and its rows begin at
  // y = 0, as the drop handler assumes.
  rows_->addStretch(1);
  scroll->setWidget(list_);
  column->addWidget(scroll, 1);
  // The class has no field for the scroll area, so the list carries a pointer to it; sync() reads
  // it back to show or hide the whole area.
  list_->setProperty("scroll", QVariant::fromValue<QObject*>(scroll));

  banner_ = new components::InlineBanner(QString(), Tone::danger, {.flat = true}, this);
  banner_->setObjectName(QStringLiteral("stops-error"));
  column->addWidget(banner_);

  auto* footer = new QWidget(this);
  footer->setObjectName(QStringLiteral("stops-footer"));
  theme::setRole(footer, "top-rule");
  auto* foot = new QHBoxLayout(footer);
  foot->setContentsMargins(16, 10, 16, 10);
  count_ = components::makeLabel(QString(), theme::TextStyle::label, footer, QColor(theme::mutedInk));
  count_->setObjectName(QStringLiteral("stops-count"));
  foot->addWidget(count_, 1);
  cancel_ = components::makeCancelButton(footer);
  cancel_->setObjectName(QStringLiteral("stops-cancel"));
  connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
  foot->addWidget(cancel_);
  // newOrders_ does not change after construction, so this label, the object name and the branches
  // in sync() and save() agree for the dialog's whole life.
  main_ = components::makeButton(newOrders_.empty() ? QStringLiteral("Sırayı kaydet") : QStringLiteral("Bu sırayla ata"),
                                 QStringLiteral("filled"), footer);
  main_->setObjectName(newOrders_.empty() ? QStringLiteral("stops-save") : QStringLiteral("stops-assign"));
  connect(main_, &QPushButton::clicked, this, [this] { save(); });
  foot->addWidget(main_);
  column->addWidget(footer);

  // The panel's changes of state reach the dialog through this signal.
  connect(panel_, &OrderPanel::changed, this, [this] { sync(); });
  // Shows the loader, since current_ is still empty, and gives the title bar its close action
  // before the read starts.
  sync();
  load();
}

// The panel is a child and is deleted only by the base destructor, after this body, so it still
// exists here.
CourierStopsDialog::~CourierStopsDialog() { panel_->dispose(); }

// The panel is the one source of this state; the dialog keeps no flag of its own that could drift
// from it.
bool CourierStopsDialog::busy() const { return panel_->busy().has_value(); }

// Counts as unchanged until both lists are there, which keeps the plan save disabled while
// loading. The lists themselves are compared; no edit is recorded.
bool CourierStopsDialog::unchanged() const {
  if (!current_ || !initial_) return true;
  return order_sheet::sameStops(*current_, *initial_);
}

void CourierStopsDialog::load() {
  // The reply can come after the dialog is gone; self is null then and the handler returns.
  QPointer<CourierStopsDialog> self(this);
  workspace_.api()
      .get(api::path(QStringLiteral("couriers"), idText(courier_), QStringLiteral("route-projection")))
      .then(this, [self](const Task<json::value>& t) {
        if (!self) return;
        std::optional<json::object> projection;
        try {
          projection = api::recordOf(t.get());
        } catch (...) {
          // An unreadable projection leaves the plan and the open orders to decide.
        }
        // Taken when the reply arrives, not when the request was sent, so the stops are built from
        // the orders the workspace holds by then.
        const order_sheet::OrderList orders = self->workspace_.activeOrders();
        RouteStops stops = order_sheet::courierRouteStops(self->courier_, orders, projection ? &*projection : nullptr);
        self->revision_ = expectedRevision(self->courier_, projection);
        // Copied before the new orders are added, so initial_ holds only what the courier already
        // had. With 3 stops and 2 new orders, initial_ has 3 entries and current_ has 3 + 2 * 2 =
        // 7, each new pick-up right before its own drop-off.
        self->initial_ = stops;
        for (const json::object& order : self->newOrders_) {
          stops.push_back(RouteStop{idText(order), QStringLiteral("PICKUP")});
          stops.push_back(RouteStop{idText(order), QStringLiteral("DROPOFF")});
        }
        self->current_ = std::move(stops);
        self->sync();
      });
}

// Once the stops are loaded, each edit reaches current_ through here. A refusal returns false and
// leaves both the list and the display as they were.
bool CourierStopsDialog::apply(const RouteStops& next) {
  if (!current_ || busy() || !order_sheet::validStopOrder(next)) return false;
  current_ = next;
  sync();
  return true;
}

bool CourierStopsDialog::drop(int from, int to) {
  // Checked before apply() does so again, because current_ is dereferenced on the next line.
  if (!current_ || busy()) return false;
  const auto next = order_sheet::dropStop(*current_, from, to);
  return next && apply(*next);
}

// Sends the working list in one of two ways: as a plan with the revision it was read under, or as
// the stop order of an assignment. An accepted command closes the dialog; any other outcome keeps
// it open.
void CourierStopsDialog::save() {
  if (!current_ || busy()) return;
  QPointer<CourierStopsDialog> self(this);
  Task<bool> command;
  if (newOrders_.empty()) {
    command = panel_->saveRoutePlan(courier_, *current_, revision_);
  } else {
    AskOperator ask = [self](const QString& title, const QString& message, const QString& action) -> Task<bool> {
      // The panel may ask after the dialog has gone; that counts as a no.
      if (!self) return resolvedTask(false);
      return components::confirm(self, title, message, action);
    };
    command = panel_->assign(courier_, newOrders_, ask, /*overrideCollection=*/false, /*reopenFirst=*/false, *current_);
  }
  // Runs after the command is handed over, so a busy state or message the panel already has shows
  // at once.
  sync();
  // Only the plan save sends revision_, so an unreadable one matters only without new orders. The
  // answer is captured now, as load() may replace revision_ later.
  const bool unreadable = newOrders_.empty() && !readableRevision(revision_);
  command.then(this, [self, unreadable](const Task<bool>& t) {
    if (!self) return;
    // isOk() comes first so that get() is not called on a failed task, where it would throw.
    if (t.isOk() && t.get()) {
      self->done_ = true;
      self->accept();
      return;
    }
    // The panel refused a revision it could not send back as read: the stops are read again.
    if (unreadable) {
      self->reload();
      return;
    }
    // The command was refused or failed: the edited order is kept, and the panel's message and the
    // buttons are brought up to date.
    self->sync();
  });
}

void CourierStopsDialog::reload() {
  // Emptying both lists brings the loader back and blocks edits and saves until load() has new
  // stops. The order staff had arranged is dropped.
  current_.reset();
  initial_.reset();
  sync();
  QPointer<CourierStopsDialog> self(this);
  workspace_.refresh().then(this, [self](const Task<void>&) {
    if (!self) return;
    // Must come before load(): the courier's own plan revision wins over the projection's, so an
    // old record would bring the same unreadable revision back. If the workspace has no such
    // courier, the held record is used.
    if (const json::object* fresh = self->workspace_.courier(idText(self->courier_))) self->courier_ = *fresh;
    self->load();
  });
}

void CourierStopsDialog::cancel() {
  if (busy()) return;
  // The base version is named on purpose: the override of reject() calls cancel(), so a plain
  // reject() here would recurse without end.
  QDialog::reject();
}

void CourierStopsDialog::reject() {
  // Escape and the window's own close come here; a running command keeps the dialog.
  cancel();
}

void CourierStopsDialog::keyPressEvent(QKeyEvent* event) {
  // The key is consumed while a command runs too; cancel() then does nothing.
  if (event->key() == Qt::Key_Escape) {
    cancel();
    return;
  }
  QDialog::keyPressEvent(event);
}

// The stop's place in the current order; -1 when it left.
int CourierStopsDialog::positionOf(const QString& stopText) const {
  if (!current_) return -1;
  for (int i = 0; i < static_cast<int>(current_->size()); ++i)
    if ((*current_)[i].text() == stopText) return i;
  return -1;
}

// Builds the widgets and callbacks of one stop; updateRow() fills in what depends on place or
// state. The callbacks hold the stop's key, not an index, because the same row is reused at other
// places.
CourierStopsDialog::StopRow CourierStopsDialog::makeRow(const RouteStop& stop) {
  StopRow made;
  auto* row = new QFrame(list_);
  made.widget = row;
  const QString key = stop.text();
  row->setObjectName(QStringLiteral("stop-row-") + key);
  row->setFixedHeight(kRowHeight);
  row->setFrameShape(QFrame::NoFrame);
  row->setAutoFillBackground(true);
  // The row's content over a rule as wide as the row.
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* line = new QHBoxLayout;
  column->addLayout(line, 1);
  auto* rule = new QFrame(row);
  rule->setFixedHeight(1);
  theme::setRole(rule, "rule");
  column->addWidget(rule);
  line->setContentsMargins(12, 0, 8, 0);
  line->setSpacing(10);
  QPointer<CourierStopsDialog> self(this);
  made.handle = new DragHandle(
      [self, key](QPoint global) {
        if (!self || !self->current_) return;
        const int from = self->positionOf(key);
        if (from < 0) return;
        const QPoint local = self->list_->mapFromGlobal(global);
        // Whole rows above the point give the target: y = 130 gives 130 / 56 = 2, the third row. A
        // point above the list gives 0, and y = 500 in a list of 5 gives 8, cut to 4. The stop was
        // found just before, so the list is not empty and the bounds hold.
        const int target = std::clamp(local.y() / kRowHeight, 0, static_cast<int>(self->current_->size()) - 1);
        self->drop(from, target);
      },
      row);
  line->addWidget(made.handle);
  made.number = components::makeLabel(QString(), theme::TextStyle::bodyStrong, row, QColor(theme::mutedInk));
  made.number->setObjectName(QStringLiteral("stop-number"));
  made.number->setFixedWidth(28);
  line->addWidget(made.number);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->setContentsMargins(0, 8, 0, 8);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(0);
  made.title = components::makeLabel(QString(), theme::TextStyle::bodyStrong, row);
  made.title->setObjectName(QStringLiteral("stop-title"));
  titleRow->addWidget(made.title);
  made.newMark = components::makeLabel(QStringLiteral("  Yeni"), theme::TextStyle::label, row, QColor(theme::brand));
  made.newMark->setObjectName(QStringLiteral("stop-new"));
  titleRow->addWidget(made.newMark);
  titleRow->addStretch(1);
  texts->addLayout(titleRow);
  made.subtitle = components::makeLabel(QString(), theme::TextStyle::small, row, QColor(theme::mutedInk));
  made.subtitle->setObjectName(QStringLiteral("stop-subtitle"));
  made.subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(made.subtitle);
  line->addLayout(texts, 1);

  // The arrows find the stop's place when pressed: the row stays while the order changes.
  auto move = [self, key](int step) {
    if (!self || !self->current_) return;
    const int from = self->positionOf(key);
    if (from < 0) return;
    // No result means the stop cannot move that way, and the press changes nothing.
    if (const auto next = order_sheet::moveStop(*self->current_, from, step)) self->apply(*next);
  };
  made.up = new components::AppIconButton(QStringLiteral("arrow_upward"), QString(), std::nullopt, [move] { move(-1); },
                                          QColor(), 32, row);
  made.down = new components::AppIconButton(QStringLiteral("arrow_downward"), QString(), std::nullopt, [move] { move(1); },
                                            QColor(), 32, row);
  line->addWidget(made.up);
  line->addWidget(made.down);
  return made;
}

// Needs current_ to be set, as the arrows are tried out on it. position counts from 0 and is shown
// from 1. The pointers in byId lead into the workspace and newOrders_ and are used only during the
// call.
void CourierStopsDialog::updateRow(StopRow& made, int position, const RouteStop& stop,
                                   const QHash<QString, const json::object*>& byId, const QSet<QString>& newIds) {
  static const json::object emptyOrder;
  const json::object* found = byId.value(stop.orderId, nullptr);
  // A stop whose order is in neither list is drawn from an empty record; it is static so that the
  // reference stays valid.
  const json::object& order = found ? *found : emptyOrder;
  const bool isNew = newIds.contains(stop.orderId);
  const bool busyNow = busy();

  made.widget->setProperty("isNew", isNew);
  QPalette tint = made.widget->palette();
  tint.setColor(QPalette::Window, QColor(isNew ? theme::brandSoft : theme::white));
  made.widget->setPalette(tint);
  made.handle->setEnabled(!busyNow);
  made.number->setText(QString::number(position + 1) + QLatin1Char('.'));
  made.title->setText(order_sheet::orderShortCode(order) + QStringLiteral(" · ") +
                      (stop.isPickup() ? QStringLiteral("Alış") : QStringLiteral("Teslim")));
  made.newMark->setVisible(isNew);
  QString subtitle;
  if (stop.isPickup()) {
    const QString name = workspace_.restaurantName(data::textOf(data::member(order, "restaurantId")));
    subtitle = name.isEmpty() ? QStringLiteral("Restoran") : name;
  } else {
    subtitle = order_sheet::dropoffAreaLabel(order);
  }
  made.subtitle->setText(subtitle);

  const QString n = QString::number(position + 1);
  // The arrows are named by place, not by stop, so the names are rewritten when the row moves: the
  // top row has stop-up-0.
  made.up->setObjectName(QStringLiteral("stop-up-%1").arg(position));
  made.up->setTooltipText(n + QStringLiteral(". durağı yukarı taşı"));
  // Tries the same move a press would make, so the arrow is enabled only when that press would
  // have a result.
  made.up->setEnabled(order_sheet::moveStop(*current_, position, -1).has_value() && !busyNow);
  made.down->setObjectName(QStringLiteral("stop-down-%1").arg(position));
  made.down->setTooltipText(n + QStringLiteral(". durağı aşağı taşı"));
  made.down->setEnabled(order_sheet::moveStop(*current_, position, 1).has_value() && !busyNow);
}

void CourierStopsDialog::sync() {
  const bool busyNow = busy();
  // An empty action disables the title bar's button while a command runs, in step with cancel(),
  // which refuses then.
  title_->setCloseAction(busyNow ? std::function<void()>() : [this] { cancel(); });
  // Exactly one of the loader, the empty state and the list is visible: no stops read yet, none to
  // plan, or some.
  loader_->setVisible(!current_);
  empty_->setVisible(current_ && current_->empty());
  auto* scroll = qobject_cast<QWidget*>(list_->property("scroll").value<QObject*>());
  if (scroll) scroll->setVisible(current_ && !current_->empty());
  banner_->setText(panel_->message());
  banner_->setVisible(!panel_->message().isEmpty());
  count_->setText(current_ ? QStringLiteral("%1 durak").arg(current_->size()) : QString());
  cancel_->setEnabled(!busyNow);
  // A plan is worth saving only when it has stops and differs from the one read. An assignment may
  // go out in the proposed order, so it needs no edit.
  if (newOrders_.empty())
    main_->setEnabled(current_ && !current_->empty() && !unchanged() && !busyNow);
  else
    main_->setEnabled(current_ && !busyNow);

  // The rows are kept by stop and placed in the current order: a move keeps the row (and
  // the arrow that has the focus), only its number and arrows change.
  QHash<QString, const json::object*> byId;
  for (const json::object* o : workspace_.activeOrders()) byId.insert(idText(*o), o);
  QSet<QString> newIds;
  for (const json::object& o : newOrders_) {
    // Inserted after the active orders, so for an id in both the dialog's own copy replaces the
    // workspace's.
    byId.insert(idText(o), &o);
    newIds.insert(idText(o));
  }
  QSet<QString> seen;
  if (current_) {
    for (int i = 0; i < static_cast<int>(current_->size()); ++i) {
      const RouteStop& stop = (*current_)[i];
      const QString key = stop.text();
      // A repeated stop gets one row at its first place; otherwise the one widget would be moved
      // on to the later place.
      if (seen.contains(key)) continue;
      seen.insert(key);
      auto it = stopRows_.find(key);
      if (it == stopRows_.end()) it = stopRows_.insert(key, makeRow(stop));
      updateRow(*it, i, stop, byId, newIds);
      kept_rows::place(rows_, it->widget, i);
    }
  }
  // While the stops are being read again seen is empty, so all rows go and are built anew from the
  // next list.
  kept_rows::dropNotSeen(stopRows_, seen, rows_, [](const StopRow& r) { return r.widget; });
}

}  // namespace courier_stops

// An absent list and an empty one mean the same, a plan edit. The task gives true only after
// accept(), which save() calls once its command succeeded; closing in another way gives false.
Task<bool> courier_stops::openCourierStops(QWidget* context, Workspace& workspace, const json::object& courier,
                                           std::optional<std::vector<json::object>> newOrders) {
  auto* dialog = new CourierStopsDialog(workspace, courier, newOrders.value_or(std::vector<json::object>{}),
                                        context ? context->window() : nullptr);
  return components::openModal(dialog).next(nullptr, [](const Task<int>& t) { return t.get() == QDialog::Accepted; });
}
