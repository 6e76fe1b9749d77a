#include "features/orders/sheet_tabs.h"

#include "core/clock.h"
#include "kit/motion.h"
#include "kit/theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor kBlue = theme::color(theme::indigo);
const QColor kSand = theme::color(theme::mapChipFill);
const QColor kInk = theme::color(theme::listInk);
const QColor kGrey = theme::color(theme::listMutedInk);
constexpr int kPillHeight = 34;

QFont labelFont(const QFont& base, bool compact) {
  QFont f = base;
  f.setPixelSize(compact ? 11 : 12);  // 11.5 / 12.5 px on whole pixels
  f.setWeight(QFont::Bold);
  return f;
}

QFont countFont(const QFont& base, bool compact) {
  QFont f = labelFont(base, compact);
  f.setWeight(QFont::ExtraBold);
  return f;
}

QColor mix(const QColor& from, const QColor& to, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                          float(from.greenF() + (to.greenF() - from.greenF()) * t),
                          float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

}  // namespace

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
  if (selected != selected_) {
    previous_ = selected_;
    if (!blend_) blend_ = new motion::Tween(this, clock_ ? *clock_ : systemClock(), 1.0);
    blend_->set(isVisible() ? 0.0 : 1.0);
    blend_->animateTo(1.0, kPillChangeMs);
  }
  selected_ = selected;
  relayout();
  updateGeometry();
  update();
}

double SheetPillTabs::selectionBlend() const { return blend_ ? blend_->value() : 1.0; }

int SheetPillTabs::naturalWidth(const PillItem& item, bool compact, int inset) const {
  const QFontMetricsF label(labelFont(font(), compact));
  const QFontMetricsF count(countFont(font(), compact));
  double w = label.horizontalAdvance(item.label);
  if (item.count) w += label.horizontalAdvance(QStringLiteral(" ")) + count.horizontalAdvance(QString::number(*item.count));
  return int(std::ceil(w)) + 2 * inset + 6;
}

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
    spacing = 3;
    total = measure(true, 6, 3, widths);
  }
  scale = 1.0;
  height = kPillHeight;
  std::vector<QRectF> out;
  if (width > 0 && total <= width) {
    // One line, each pill stretched by its flex weight (natural width x 10, rounded).
    double weights = 0;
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
    double x = 0;
    for (int w : widths) {
      out.emplace_back(x, 0, w, kPillHeight);
      x += w + spacing;
    }
    if (width > 0 && total > width) scale = double(width) / total;
    return out;
  }
  double x = 0, y = 0;
  for (int w : widths) {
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

QSize SheetPillTabs::minimumSizeHint() const { return QSize(40, kPillHeight); }

void SheetPillTabs::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  relayout();
}

void SheetPillTabs::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(scale_, scale_);
  const int inset = compact_ ? 6 : 10;
  for (size_t i = 0; i < items_.size() && i < rects_.size(); ++i) {
    const auto& item = items_[i];
    const QRectF r = rects_[i];
    const bool on = selected_ && *selected_ == item.value;
    const bool leaving = !on && previous_ && *previous_ == item.value;
    // How selected the pill is drawn: the new one fills, the old one empties.
    const double amount = on ? selectionBlend() : leaving ? 1.0 - selectionBlend() : 0.0;
    QPainterPath path;
    path.addRoundedRect(r, kPillHeight / 2.0, kPillHeight / 2.0);
    p.fillPath(path, mix(kSand, kBlue, amount));
    const QFont lf = labelFont(font(), compact_);
    const QFont cf = countFont(font(), compact_);
    const QString count = item.count ? QString::number(*item.count) : QString();
    const double gap = compact_ ? 4 : 5;
    const double countW = count.isEmpty() ? 0 : QFontMetricsF(cf).horizontalAdvance(count);
    const double avail = r.width() - 2 * inset - (count.isEmpty() ? 0 : countW + gap);
    const QString label = QFontMetricsF(lf).elidedText(item.label, Qt::ElideRight, std::max(0.0, avail));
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
  const QPointF at = e->position() / scale_;
  for (size_t i = 0; i < rects_.size() && i < items_.size(); ++i)
    if (rects_[i].contains(at)) {
      if (onSelect_) onSelect_(items_[i].value);
      return;
    }
}

// ---- SheetTabsBar --------------------------------------------------------------------------------

class PoolPill : public QWidget {
 public:
  PoolPill(QWidget* parent, std::function<void()> onTap) : QWidget(parent), onTap_(std::move(onTap)) {
    setFixedSize(34, kPillHeight);
    setCursor(Qt::PointingHandCursor);
  }
  void set(bool active, std::function<void()> onTap) {
    onTap_ = std::move(onTap);
    if (active != active_) {
      active_ = active;
      if (!tween_) tween_ = new motion::Tween(this, clock_ ? *clock_ : systemClock(), active ? 0.0 : 1.0);
      if (isVisible()) tween_->animateTo(active ? 1.0 : 0.0, kPillChangeMs);
      else tween_->set(active ? 1.0 : 0.0);
    }
    update();
  }
  bool active() const { return active_; }
  double blend() const { return tween_ ? tween_->value() : (active_ ? 1.0 : 0.0); }
  void setClock(Clock& clock) { clock_ = &clock; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kPillHeight / 2.0, kPillHeight / 2.0);
    p.fillPath(path, mix(kSand, kBlue, blend()));
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Black);
    p.setFont(f);
    p.setPen(mix(kInk, Qt::white, blend()));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("H"));
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (onTap_) onTap_();
  }

 private:
  bool active_ = false;
  std::function<void()> onTap_;
  Clock* clock_ = nullptr;
  QPointer<motion::Tween> tween_;
};

SheetTabsBar::SheetTabsBar(const QString& keyPrefix, std::function<void(SheetTab)> onTab, QWidget* parent)
    : QWidget(parent), keyPrefix_(keyPrefix) {
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  pills_ = new SheetPillTabs({}, std::nullopt, [onTab](int v) { if (onTab) onTab(SheetTab(v)); }, true, this);
  pills_->setObjectName(keyPrefix + QStringLiteral("-tabs"));
  h->addWidget(pills_, 1);
  poolPill_ = new PoolPill(this, {});  // NOLINT
  poolPill_->setObjectName(keyPrefix + QStringLiteral("-pool-filter"));
  poolPill_->hide();
  h->addWidget(poolPill_);
}

void SheetTabsBar::setClock(Clock& clock) {
  pills_->setClock(clock);
  static_cast<PoolPill*>(poolPill_)->setClock(clock);
}

double SheetTabsBar::poolBlend() const { return static_cast<PoolPill*>(poolPill_)->blend(); }

void SheetTabsBar::set(std::optional<SheetTab> tab, const TabCounts& counts, std::optional<Pool> pool) {
  static const std::pair<SheetTab, const char*> labels[] = {{SheetTab::waiting, "Bekleyen"},
                                                            {SheetTab::assigned, "Atanan"},
                                                            {SheetTab::onTheWay, "Yolda"},
                                                            {SheetTab::delivered, "Tamamlanan"},
                                                            {SheetTab::cancelled, "İptal"}};
  std::vector<PillItem> items;
  for (const auto& [t, label] : labels)
    items.push_back({counts[t], keyPrefix_ + QStringLiteral("-tab-") + order_sheet::sheetTabName(t),
                     QString::fromUtf8(label), int(t)});
  pills_->setItems(std::move(items), tab ? std::optional<int>(int(*tab)) : std::nullopt);
  if (pool) {
    static_cast<PoolPill*>(poolPill_)->set(pool->active, pool->onTap);
    poolPill_->setToolTip(QStringLiteral("Havuzdaki siparişler · %1").arg(pool->count));
    poolPill_->show();
  } else {
    poolPill_->hide();
  }
}

// ---- WaitingSortSwitch -----------------------------------------------------------------------------

WaitingSortSwitch::WaitingSortSwitch(WaitingSort sort, std::function<void(WaitingSort)> onChanged, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("waiting-sort-switch"));
  setFixedSize(64, 34);
  setCursor(Qt::PointingHandCursor);
  setSort(sort);
}

void WaitingSortSwitch::setSort(WaitingSort sort) {
  sort_ = sort;
  setToolTip(sort_ == WaitingSort::pickup ? QStringLiteral("Sıralama: en yakın restoran (R)")
                                          : QStringLiteral("Sıralama: en yakın teslimat (T)"));
  update();
}

void WaitingSortSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
  p.fillPath(path, kSand);
  p.setPen(theme::color(theme::mapLine));
  p.drawPath(path);
  QFont f = font();
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  const QRectF discs[] = {QRectF(4, 4, 26, 26), QRectF(34, 4, 26, 26)};
  const char* letters[] = {"R", "T"};
  for (int i = 0; i < 2; ++i) {
    const bool on = (i == 0) == (sort_ == WaitingSort::pickup);
    if (on) {
      p.setPen(Qt::NoPen);
      p.setBrush(kBlue);
      p.drawEllipse(discs[i]);
    }
    QColor c = on ? QColor(Qt::white) : kGrey;
    if (!on) c.setAlphaF(0.55);
    p.setPen(c);
    p.drawText(discs[i], Qt::AlignCenter, QString::fromLatin1(letters[i]));
  }
}

void WaitingSortSwitch::mouseReleaseEvent(QMouseEvent*) {
  if (onChanged_) onChanged_(sort_ == WaitingSort::pickup ? WaitingSort::dropoff : WaitingSort::pickup);
}
