#include "features/orders/order_list_view.h"

#include "features/orders/second_clock.h"
#include "kit/kept_rows.h"
#include "kit/motion.h"
#include "kit/style_role.h"
#include "kit/velmora_loader.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHideEvent>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

OrderListView::OrderListView(RowBuilder builder, std::function<void()> onLoadMore, QString emptyText, QWidget* parent)
    : QAbstractScrollArea(parent), builder_(std::move(builder)), onLoadMore_(std::move(onLoadMore)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(24);
  empty_ = new QLabel(emptyText, viewport());
  empty_->setObjectName(QStringLiteral("order-list-empty"));
  empty_->setAlignment(Qt::AlignCenter);
  theme::setRole(empty_, "list-faint");
  loader_ = new velmora_loader::VelmoraLoader(28, QStringLiteral("Yükleniyor"), QColor(), viewport());
  loader_->hide();
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    const int remaining = std::max(0, verticalScrollBar()->maximum() - value);
    if (remaining < kLoadMoreDistance) endReached();
  });
}

void OrderListView::setRows(std::vector<SheetRow> rows, std::optional<QString> scrollKey, bool hasMore, Held held) {
  std::vector<boost::json::object> orders;
  if (!held) {
    orders.reserve(rows.size());
    for (SheetRow& row : rows) {
      if (!row.order) continue;
      orders.push_back(*row.order);
      row.order = &orders.back();
    }
  }
  orders_ = std::move(orders);  // a moved vector keeps its elements where they are
  held_ = std::move(held);
  readable_ = true;
  rows_ = std::move(rows);
  hasMore_ = hasMore;
  const bool toTop = scrollKey && scrollKey != scrollKey_;
  scrollKey_ = std::move(scrollKey);
  layoutRows(true);
  if (toTop && verticalScrollBar()->value() > 0) {
    // Back to the top over a quarter of a second, easing out.
    if (!toTop_) {
      toTop_ = new motion::Tween(viewport(), clock_ ? *clock_ : SecondClock::shared().clock());
      connect(toTop_, &motion::Tween::stepped, this,
              [this](double value) { verticalScrollBar()->setValue(int(std::lround(value))); });
    }
    toTop_->set(verticalScrollBar()->value());
    toTop_->animateTo(0, kScrollToTopMs);
  }
  scheduleFill();
}

void OrderListView::startOver() {
  if (toTop_) toTop_->set(0);
  lastRequestedCount_ = -1;
  verticalScrollBar()->setValue(0);
}

void OrderListView::layoutRows(bool fresh) {
  const int count = int(rows_.size());
  empty_->setVisible(count == 0);
  empty_->setGeometry(viewport()->rect());
  const int items = count + (hasMore_ && count > 0 ? 1 : 0);
  const int total = items * rowHeight_;
  const int vh = viewport()->height();
  verticalScrollBar()->setRange(0, std::max(0, total - vh));
  verticalScrollBar()->setPageStep(vh);
  const int offset = verticalScrollBar()->value();
  const int first = std::max(0, offset / rowHeight_);
  const int last = std::min(count - 1, (offset + vh) / rowHeight_);
  const int width = viewport()->width();
  if (!rowsReadable()) {
    // The list let the owner's records go and its new rows have not come yet: the rows
    // built stay at their places, read from their own copies.
    for (const auto& [i, id] : placed_) {
      if (OrderRow* w = built_.value(id)) w->setGeometry(0, i * rowHeight_ - offset, width, rowHeight_);
    }
    placeLoader(count, offset, width);
    followPointer();
    return;
  }
  placed_.clear();
  // The rows in view, by order id; a row kept from before follows its order in place.
  QSet<QString> seen;
  std::vector<int> unbuilt;  // rows in view without a row widget yet
  for (int i = first; i <= last && count > 0; ++i) {
    const SheetRow& sheetRow = rows_[size_t(i)];
    const QString id = sheetRow.id();
    if (seen.contains(id)) continue;
    OrderRow* w = built_.value(id);
    if (!w) {
      seen.insert(id);
      unbuilt.push_back(i);
      continue;
    }
    if (fresh) {
      std::optional<OrderRowSpec> spec = builder_ ? builder_(sheetRow) : std::nullopt;
      if (!spec) continue;
      w->setSpec(std::move(*spec));
    }
    seen.insert(id);
    placed_.emplace_back(i, id);
    w->setGeometry(0, i * rowHeight_ - offset, width, rowHeight_);
  }
  // A row whose menu is open stays while its order is listed, in view or not, and so does
  // the menu: a refresh that moves the row away does not close it under the pointer.
  for (auto it = built_.cbegin(); it != built_.cend(); ++it) {
    if (seen.contains(it.key()) || !it.value()->openMenu() || !it.value()->openMenu()->isVisible()) continue;
    const auto at = std::find_if(rows_.cbegin(), rows_.cend(), [&](const SheetRow& r) { return r.id() == it.key(); });
    if (at == rows_.cend()) continue;
    if (std::optional<OrderRowSpec> spec = fresh && builder_ ? builder_(*at) : std::nullopt)
      it.value()->setSpec(std::move(*spec));
    seen.insert(it.key());
    it.value()->setGeometry(0, int(at - rows_.cbegin()) * rowHeight_ - offset, width, rowHeight_);
  }
  // With new rows from the owner (a refresh moves some orders out of view and others in),
  // the rows that came into view take the widgets of rows that left it (a row is many
  // widgets: making one costs more than showing another order in it), then new ones. A
  // row that holds the focus or an open menu is not taken: it goes as before.
  std::vector<OrderRow*> spare;
  const QWidget* focus = QApplication::focusWidget();
  for (auto it = built_.begin(); fresh && it != built_.end();) {
    const QMenu* menu = it.value()->openMenu();
    if (seen.contains(it.key()) || (focus && it.value()->isAncestorOf(focus)) || (menu && menu->isVisible())) {
      ++it;
      continue;
    }
    spare.push_back(it.value());
    it = built_.erase(it);
  }
  for (const int i : unbuilt) {
    const SheetRow& sheetRow = rows_[size_t(i)];
    const QString id = sheetRow.id();
    std::optional<OrderRowSpec> spec = builder_ ? builder_(sheetRow) : std::nullopt;
    if (!spec) {
      seen.remove(id);
      continue;
    }
    OrderRow* w = nullptr;
    if (!spare.empty()) {
      w = spare.back();
      spare.pop_back();
      w->setSpec(std::move(*spec));
    } else if (!parked_.empty()) {
      w = parked_.back();
      parked_.pop_back();
      w->setSpec(std::move(*spec));
      w->setGeometry(0, i * rowHeight_ - offset, width, rowHeight_);
      w->show();
    } else {
      w = new OrderRow(std::move(*spec), viewport());
      w->show();
    }
    built_.insert(id, w);
    placed_.emplace_back(i, id);
    w->setGeometry(0, i * rowHeight_ - offset, width, rowHeight_);
  }
  for (OrderRow* w : spare) letGo(w);
  for (auto it = built_.begin(); it != built_.end();) {
    if (seen.contains(it.key())) {
      ++it;
      continue;
    }
    letGo(it.value());
    it = built_.erase(it);
  }
  placeLoader(count, offset, width);
  followPointer();
}

void OrderListView::letGo(OrderRow* row) {
  const QWidget* focus = QApplication::focusWidget();
  const QMenu* menu = row->openMenu();
  const size_t room = size_t(std::max(1, viewport()->height() / rowHeight_ + 2));
  if (parked_.size() >= room || (focus && row->isAncestorOf(focus)) || (menu && menu->isVisible())) {
    kept_rows::drop(nullptr, row);
    return;
  }
  row->park();
  parked_.push_back(row);
}

void OrderListView::followPointer() {
  const bool resting = viewport()->underMouse();
  const QPoint at = viewport()->mapFromGlobal(QCursor::pos());
  for (OrderRow* row : std::as_const(built_)) row->setHovered(resting && row->geometry().contains(at));
}

void OrderListView::placeLoader(int count, int offset, int width) {
  if (hasMore_ && count > 0) {
    loader_->setGeometry(width / 2 - 14, count * rowHeight_ - offset + (rowHeight_ - 28) / 2, 28, 28);
    loader_->show();
  } else {
    loader_->hide();
  }
}

void OrderListView::endReached() {
  if (!hasMore_) return;
  const int count = int(rows_.size());
  if (count == lastRequestedCount_) return;
  lastRequestedCount_ = count;
  if (onLoadMore_) onLoadMore_();
}

// The check waits for the frame that shows the new rows: it runs once the viewport has
// been painted (a list that is not on screen asks for nothing).
void OrderListView::scheduleFill() {
  if (!hasMore_) return;
  fillPending_ = true;
  viewport()->update();
}

void OrderListView::fillViewport() {
  if (!hasMore_ || rows_.empty()) return;
  if (verticalScrollBar()->maximum() <= 0) endReached();
}

void OrderListView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // A resize in the middle of the owner's change (before it hands over new rows) reads
  // nothing that is gone: the rows point into the list's own copy of their orders, or
  // into the owner's records that the list keeps.
  layoutRows();
  scheduleFill();
}

void OrderListView::scrollContentsBy(int, int) { layoutRows(); }

void OrderListView::hideEvent(QHideEvent* event) {
  QAbstractScrollArea::hideEvent(event);
  // (a minimized window is not another page: it keeps them)
  if (!held_ || event->spontaneous()) return;
  held_.reset();
  readable_ = false;
}

bool OrderListView::viewportEvent(QEvent* event) {
  const bool handled = QAbstractScrollArea::viewportEvent(event);
  if (event->type() == QEvent::Paint && fillPending_) {
    fillPending_ = false;
    QPointer<OrderListView> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->fillViewport();
    });
  }
  return handled;
}
