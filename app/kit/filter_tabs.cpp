/*
 * Draws a segmented strip of tabs. FilterTabs holds the items and the current value; the tab
 * widgets hold only a pointer to it and their place, and look up their item whenever they measure
 * or paint. A left release runs through pressed to the signal and then the callback, while the
 * highlight moves only once setValue brings a different value. setItems and setValue both end in
 * sync, which brings names, sizes and painting up to date. Without expand the row sits in a scroll
 * area, so it can be wider than the control.
 */
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

#include "kit/filter_tabs.h"
#include "kit/kept_rows.h"
#include "kit/theme.h"
#include "kit/style_role.h"

namespace components {

using theme::TextStyle;

class FilterTab : public QWidget {
 public:
  FilterTab(FilterTabs* owner, int index) : QWidget(), owner_(owner), index_(index) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(28);
    // Hover makes Qt repaint the tab when the pointer enters or leaves, which the underMouse fill
    // in paintEvent relies on.
    setAttribute(Qt::WA_Hover);
  }
  void setIndex(int index) { index_ = index; }
  // The selected label is measured at its heavier weight, so a change of selection changes widths
  // too. A label of 40.3 with a count of 12 gives 40.3 + 6 + 12 = 58.3, rounded up to 59, plus 20
  // of padding: 79.
  QSize sizeHint() const override {
    const FilterTabItem& item = owner_->items_[index_];
    const bool selected = owner_->isSelected(index_);
    const QFont f = theme::font(TextStyle::label, selected ? 700 : 600);
    double w = QFontMetricsF(f).horizontalAdvance(item.label);
    if (item.count)
      w += 6 + QFontMetricsF(theme::font(TextStyle::label)).horizontalAdvance(QString::number(*item.count));
    const int pad = owner_->expand_ ? 6 : 10;
    return QSize(static_cast<int>(std::ceil(w)) + 2 * pad, 28);
  }
  // An expanded tab may shrink to 24 and elide its label; otherwise it keeps its full width and
  // the row overflows into the scroll area.
  QSize minimumSizeHint() const override { return owner_->expand_ ? QSize(24, 28) : sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const FilterTabItem& item = owner_->items_[index_];
    const bool selected = owner_->isSelected(index_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (selected) {
      p.setPen(QPen(theme::color(theme::line), 1));
      p.setBrush(theme::color(theme::white));
      p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    } else if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme::withAlpha(theme::ink, 0.04));
      p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const int pad = owner_->expand_ ? 6 : 10;
    const QFont labelFont = theme::font(TextStyle::label, selected ? 700 : 600);
    const QFont countFont = theme::font(TextStyle::label);
    QString countText;
    double countWidth = 0;
    if (item.count) {
      countText = QString::number(*item.count);
      countWidth = 6 + QFontMetricsF(countFont).horizontalAdvance(countText);
    }
    const double avail = width() - 2 * pad;
    const double labelFull = QFontMetricsF(labelFont).horizontalAdvance(item.label);
    // The count keeps its room and the label gives way: with 60 available, 18 for gap and count
    // and a label of 50, the label gets 42.
    const double labelWidth = std::max(0.0, std::min(labelFull, avail - countWidth));
    const double start = pad + std::max(0.0, (avail - labelWidth - countWidth) / 2);
    p.setFont(labelFont);
    p.setPen(theme::color(selected ? theme::ink : theme::mutedInk));
    const QString shown =
        QFontMetrics(labelFont).elidedText(item.label, Qt::ElideRight, static_cast<int>(std::ceil(labelWidth)));
    p.drawText(QRectF(start, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               shown);
    if (item.count) {
      QRgb c = selected ? theme::brand : theme::mutedInk;
      // A count of zero is faint even on the selected tab.
      if (*item.count == 0) c = theme::faintInk;
      p.setFont(countFont);
      p.setPen(theme::color(c));
      p.drawText(QRectF(start + labelWidth + 6, 0, countWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, countText);
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release outside the tab does nothing, so a press can be cancelled by dragging away.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) owner_->pressed(index_);
  }

 private:
  FilterTabs* owner_;
  int index_;
};

FilterTabs::FilterTabs(QList<FilterTabItem> items, QVariant value, std::function<void(const QVariant&)> onChanged,
                       bool expand, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), onChanged_(std::move(onChanged)), expand_(expand) {
  setFixedHeight(32);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(2, 2, 2, 2);
  outer->setSpacing(0);
  row_ = new QWidget();
  row_->setObjectName(QStringLiteral("filterTabsRow"));
  row_->setAutoFillBackground(false);
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setContentsMargins(0, 0, 0, 0);
  rowLayout_->setSpacing(0);
  if (expand_) {
    outer->addWidget(row_);
  } else {
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row stretches to fill a wider viewport; the minimum width set in sync stops it from
    // being squeezed into a narrower one.
    scroll_->setWidgetResizable(true);
    theme::setRole(scroll_, "clear");
    scroll_->viewport()->setAutoFillBackground(false);
    theme::setRole(scroll_->viewport(), "clear");
    scroll_->setWidget(row_);
    outer->addWidget(scroll_);
  }
  setItems(std::move(items));
}

void FilterTabs::setItems(QList<FilterTabItem> items) {
  items_ = std::move(items);
  // The tabs are kept by place (the one under the pointer keeps its hover); only tabs
  // beyond the new count go, taken out of the tree at once since they read their item
  // by place when painted.
  while (tabs_.size() > items_.size()) kept_rows::drop(rowLayout_, tabs_.takeLast());
  // The stretch goes in before the first tab, and tabs are inserted at their own index, so it
  // stays last and keeps them packed to the left.
  if (!expand_ && rowLayout_->count() == 0) rowLayout_->addStretch(1);
  for (int i = static_cast<int>(tabs_.size()); i < items_.size(); ++i) {
    auto* tab = new FilterTab(this, i);
    tab->setParent(row_);
    tabs_.push_back(tab);
    rowLayout_->insertWidget(i, tab, expand_ ? 1 : 0);
  }
  sync();
}

void FilterTabs::setValue(const QVariant& value) {
  if (value == value_) return;
  value_ = value;
  sync();
}

void FilterTabs::sync() {
  for (int i = 0; i < tabs_.size(); ++i) {
    // Tabs are reused by place, so a kept tab may now stand for another item and needs its names
    // set again.
    tabs_[i]->setObjectName(items_[i].key);
    tabs_[i]->setAccessibleName(items_[i].label);
    tabs_[i]->updateGeometry();
    tabs_[i]->update();
  }
  if (!expand_) {
    row_->setMinimumWidth(row_->sizeHint().width());
  }
  updateGeometry();
}

QWidget* FilterTabs::tab(int index) const { return index >= 0 && index < tabs_.size() ? tabs_[index] : nullptr; }

bool FilterTabs::isSelected(int index) const {
  // Selection is found by comparing values, so items with equal values all show as selected, and a
  // value no item has selects none.
  return index >= 0 && index < items_.size() && items_[index].value == value_;
}

void FilterTabs::pressed(int index) {
  if (index < 0 || index >= items_.size()) return;
  // The value is copied first because a slot or the callback may replace items_ before the last
  // use.
  const QVariant v = items_[index].value;
  emit tabPressed(v);
  if (onChanged_) onChanged_(v);
}

void FilterTabs::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme::color(theme::line), 1));
  p.setBrush(theme::color(theme::fieldFill));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

QSize FilterTabs::sizeHint() const {
  // Starts from the 2 pixels of margin on each side.
  int w = 4;
  for (FilterTab* t : tabs_) w += t->sizeHint().width();
  return QSize(w, 32);
}

}  // namespace components
