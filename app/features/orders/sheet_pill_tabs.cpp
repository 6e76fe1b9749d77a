/*
 * Lays out, paints and hit-tests a set of pills, each a label with an optional count. New items or
 * a new size go through relayout, where place works out the rectangles, the compact flag and the
 * scale that painting and clicks then share. A click only reports the pill's value through the
 * callback; the selection moves when the owner calls setItems. That call also starts the colour
 * blend between the old and the new pill.
 */
#include "features/orders/sheet_pill_tabs.h"

#include "core/clock.h"
#include "features/orders/sheet_tabs.h"
#include "kit/motion.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using sheet_tabs::countFont;
using sheet_tabs::kBlue;
using sheet_tabs::kGrey;
using sheet_tabs::kInk;
using sheet_tabs::kPillHeight;
using sheet_tabs::kSand;
using sheet_tabs::labelFont;
using sheet_tabs::mix;

SheetPillTabs::SheetPillTabs(std::vector<PillItem> items, std::optional<int> selected,
                             std::function<void(int)> onSelect, bool fit, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), selected_(selected), onSelect_(std::move(onSelect)), fit_(fit) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (!fit_) {
    QSizePolicy p = sizePolicy();
    p.setHeightForWidth(true);
    setSizePolicy(p);
  }
  setMinimumHeight(kPillHeight);
  relayout();
}

void SheetPillTabs::setItems(std::vector<PillItem> items, std::optional<int> selected) {
  // the same pills again (a refresh that changed no count) neither lay out nor paint anew
  if (items == items_ && selected == selected_) return;
  items_ = std::move(items);
  // Compared before selected_ is overwritten, since the pill being left must be remembered for the
  // fade.
  if (selected != selected_) {
    previous_ = selected_;
    if (!blend_) blend_ = new motion::Tween(this, clock_ ? *clock_ : systemClock(), 1.0);
    // A visible change fades from 0 to 1; a hidden one starts at its end, so the pills appear
    // already settled.
    blend_->set(isVisible() ? 0.0 : 1.0);
    blend_->animateTo(1.0, kPillChangeMs);
  }
  selected_ = selected;
  relayout();
  updateGeometry();
  update();
}

double SheetPillTabs::selectionBlend() const { return blend_ ? blend_->value() : 1.0; }

// Text width rounded up, plus both insets and 6 px to spare: 68 px of text with inset 10 gives 68
// + 20 + 6 = 94. The spare also covers the drawn gap of 4 or 5 px being wider than the space
// measured here.
int SheetPillTabs::naturalWidth(const PillItem& item, bool compact, int inset) const {
  const QFontMetricsF label(labelFont(font(), compact));
  const QFontMetricsF count(countFont(font(), compact));
  double w = label.horizontalAdvance(item.label);
  if (item.count)
    w += label.horizontalAdvance(QStringLiteral(" ")) + count.horizontalAdvance(QString::number(*item.count));
  return int(std::ceil(w)) + 2 * inset + 6;
}

int SheetPillTabs::leastWidth(const PillItem& item) const {
  // The count whole and the label cut to its first letters and an ellipsis, or whole when
  // that is not shorter.
  const QFontMetricsF label(labelFont(font(), true));
  const QFontMetricsF count(countFont(font(), true));
  const QString cut = item.label.left(kLeastLetters) + QChar(0x2026);
  // For a short label the ellipsis can take more room than the letters it replaces, so the
  // narrower form counts.
  double w = std::min(label.horizontalAdvance(item.label), label.horizontalAdvance(cut));
  if (item.count) w += kCompactCountGap + count.horizontalAdvance(QString::number(*item.count));
  return int(std::ceil(w)) + 2 * kCompactInset + 6;
}

int SheetPillTabs::leastTotal() const {
  int total = kCompactSpacing * std::max(0, int(items_.size()) - 1);
  for (const auto& item : items_) total += leastWidth(item);
  return total;
}

int SheetPillTabs::wholeWidth() const {
  int total = kCompactSpacing * std::max(0, int(items_.size()) - 1);
  for (const auto& item : items_) total += naturalWidth(item, true, kCompactInset);
  return total;
}

QString SheetPillTabs::shownLabel(size_t index) const {
  if (index >= items_.size() || index >= rects_.size()) return QString();
  const PillItem& item = items_[index];
  const QFont lf = labelFont(font(), compact_);
  const QFont cf = countFont(font(), compact_);
  const int inset = compact_ ? kCompactInset : 10;
  const double gap = compact_ ? kCompactCountGap : 5;
  const double countW = item.count ? QFontMetricsF(cf).horizontalAdvance(QString::number(*item.count)) : 0;
  // Room left for the label in unscaled units: a compact pill 70 px wide with a 14 px count leaves
  // 70 - 12 - (14 + 4) = 40. The count is never cut; only the label gives way.
  const double avail = rects_[index].width() - 2 * inset - (item.count ? countW + gap : 0);
  return QFontMetricsF(lf).elidedText(item.label, Qt::ElideRight, std::max(0.0, avail));
}

// Changes no member and returns everything through its result and out parameters, so
// heightForWidth can try a width without disturbing the current layout.
std::vector<QRectF> SheetPillTabs::place(int width, bool& compact, double& scale, int& height) const {
  auto measure = [&](bool c, int inset, int gap, std::vector<int>& widths) {
    widths.clear();
    int total = 0;
    for (const auto& item : items_) {
      widths.push_back(naturalWidth(item, c, inset));
      total += widths.back();
    }
    return total + gap * std::max(0, int(items_.size()) - 1);
  };
  std::vector<int> widths;
  compact = false;
  int spacing = 4;
  int total = measure(false, 10, 4, widths);
  if (fit_ && width > 0 && total > width) {
    compact = true;
    spacing = kCompactSpacing;
    total = measure(true, kCompactInset, kCompactSpacing, widths);
  }
  scale = 1.0;
  height = kPillHeight;
  std::vector<QRectF> out;
  if (width > 0 && total <= width) {
    // One line, each pill stretched by its flex weight (natural width x 10, rounded).
    double weights = 0;
    // Natural widths 60 and 40 in 204 px with one 4 px gap share 200 px as 120 and 80. The weights
    // use the same rounding as the shares below, so the line ends exactly at the width.
    for (int w : widths) weights += std::round(w * 10.0);
    const double free = width - spacing * std::max(0, int(items_.size()) - 1);
    double x = 0;
    for (int w : widths) {
      const double share = weights > 0 ? free * std::round(w * 10.0) / weights : w;
      out.emplace_back(x, 0, share, kPillHeight);
      x += share + spacing;
    }
    return out;
  }
  if (fit_) {
    // Too narrow for every text whole: the line is scaled down as a whole, but only a
    // little (kLeastScale); past that the widest pills give up room first, down to one
    // width they share, so the shorter labels stay whole and only the longest are cut,
    // none below its count and its first letters. Only a width under even that scales the
    // line down further.
    std::vector<int> least;
    for (const auto& item : items_) least.push_back(leastWidth(item));
    const int leastSum = leastTotal();
    // The line's length before scaling. With total 300 and width 280, 280 / 0.9 is about 311, so
    // the line stays 300 and is scaled to 0.93 with nothing cut. With width 180 it becomes 200 and
    // labels are cut at scale 0.9. If the least widths need 220, it stays 220 and the scale drops
    // to about 0.82.
    const double line = width > 0 ? std::max<double>(leastSum, std::min<double>(total, width / kLeastScale)) : total;
    auto capped = [&](double cap, size_t i) { return std::max<double>(least[i], std::min<double>(widths[i], cap)); };
    double cap = *std::max_element(widths.begin(), widths.end());
    if (line < total) {
      const double room = line - spacing * std::max(0, int(items_.size()) - 1);
      double low = 0, high = cap;
      // Halving the range finds the largest shared cap that fits, with low kept on the fitting
      // side. Widths 100, 60 and 40 in a room of 180 give a cap of 80, so only the first pill
      // shrinks, provided its least width allows it.
      for (int step = 0; step < 40; ++step) {
        const double mid = (low + high) / 2;
        double sum = 0;
        for (size_t i = 0; i < widths.size(); ++i) sum += capped(mid, i);
        (sum <= room ? low : high) = mid;
      }
      cap = low;
    }
    double x = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
      const double w = capped(cap, i);
      out.emplace_back(x, 0, w, kPillHeight);
      x += w + spacing;
    }
    if (width > 0) scale = std::min(1.0, width / line);
    return out;
  }
  double x = 0, y = 0;
  for (int w : widths) {
    // The x > 0 test keeps a pill wider than the whole widget on the row it starts, rather than
    // leaving an empty row above it. Three 90 px pills in 200 px put two on the first row and the
    // third at y = 38, for a height of 72.
    if (x > 0 && x + w > width) {
      x = 0;
      y += kPillHeight + spacing;
    }
    out.emplace_back(x, y, w, kPillHeight);
    x += w + spacing;
  }
  height = int(y) + kPillHeight;
  return out;
}

void SheetPillTabs::relayout() {
  int height = kPillHeight;
  rects_ = place(width(), compact_, scale_, height);
  // Wrapped pills claim the height of their rows. Acting only on a real change keeps the resize
  // this may cause from asking for layout again and again.
  if (!fit_ && minimumHeight() != height) {
    setMinimumHeight(height);
    updateGeometry();
  }
}

int SheetPillTabs::heightForWidth(int width) const {
  bool c;
  double s;
  int h = kPillHeight;
  place(width, c, s, h);
  return h;
}

QSize SheetPillTabs::sizeHint() const {
  int total = 0;
  for (const auto& item : items_) total += naturalWidth(item, false, 10) + 4;
  return QSize(total, fit_ ? kPillHeight : heightForWidth(width()));
}

QSize SheetPillTabs::minimumSizeHint() const {
  // Fitted pills stay readable: never narrower than their counts and the labels' first letters.
  return QSize(fit_ ? int(std::ceil(leastTotal() * kLeastScale)) : 40, kPillHeight);
}

void SheetPillTabs::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  relayout();
}

void SheetPillTabs::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale_, scale_);
  for (size_t i = 0; i < items_.size() && i < rects_.size(); ++i) {
    const auto& item = items_[i];
    const QRectF r = rects_[i];
    const bool on = selected_ && *selected_ == item.value;
    // previous_ is not cleared after the fade; at rest the blend is 1, so the old pill's amount is
    // 0 and it looks like the others.
    const bool leaving = !on && previous_ && *previous_ == item.value;
    // How selected the pill is drawn: the new one fills, the old one empties.
    const double amount = on ? selectionBlend() : leaving ? 1.0 - selectionBlend() : 0.0;
    QPainterPath path;
    path.addRoundedRect(r, kPillHeight / 2.0, kPillHeight / 2.0);
    p.fillPath(path, mix(kSand, kBlue, amount));
    const QFont lf = labelFont(font(), compact_);
    const QFont cf = countFont(font(), compact_);
    const QString count = item.count ? QString::number(*item.count) : QString();
    const double gap = compact_ ? kCompactCountGap : 5;
    const double countW = count.isEmpty() ? 0 : QFontMetricsF(cf).horizontalAdvance(count);
    const QString label = shownLabel(i);
    const double labelW = QFontMetricsF(lf).horizontalAdvance(label);
    double x = r.center().x() - (labelW + (count.isEmpty() ? 0 : gap + countW)) / 2;
    p.setFont(lf);
    p.setPen(mix(kInk, Qt::white, amount));
    p.drawText(QRectF(x, r.top(), labelW + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    if (!count.isEmpty()) {
      p.setFont(cf);
      p.setPen(mix(kGrey, Qt::white, amount));
      p.drawText(QRectF(x + labelW + gap, r.top(), countW + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft, count);
    }
  }
}

void SheetPillTabs::mouseReleaseEvent(QMouseEvent* e) {
  // The rectangles are stored unscaled, so the click is taken back through the painter's scale: x
  // = 180 at scale 0.9 tests as 200.
  const QPointF at = e->position() / scale_;
  for (size_t i = 0; i < rects_.size() && i < items_.size(); ++i)
    if (rects_[i].contains(at)) {
      if (onSelect_) onSelect_(items_[i].value);
      // Leaves right after the callback, which may call setItems and replace the lists being
      // walked.
      return;
    }
}
