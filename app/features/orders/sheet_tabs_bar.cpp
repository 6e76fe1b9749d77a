/*
 * Joins the five order tabs and an optional round pool button in one row. The owner pushes the
 * whole state in through set, which rebuilds the pill items and shows or hides the pool button.
 * Taps go out through callbacks and change nothing here, so the owner must call set again to show
 * their effect.
 */
#include "features/orders/sheet_tabs_bar.h"

#include "core/clock.h"
#include "domain/order_sheet.h"
#include "features/orders/sheet_pill_tabs.h"
#include "features/orders/sheet_tabs.h"
#include "kit/motion.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

using sheet_tabs::kBlue;
using sheet_tabs::kInk;
using sheet_tabs::kPillHeight;
using sheet_tabs::kSand;
using sheet_tabs::mix;

namespace {

// The round pool toggle, which fades between its sand and blue looks. Its state comes from set
// alone; a tap just runs the callback.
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
      // Made at the first change and started from the look being left, 0 when turning on and 1
      // when turning off. The clock is read only here, so setClock has to come before that first
      // change.
      if (!tween_) tween_ = new motion::Tween(this, clock_ ? *clock_ : systemClock(), active ? 0.0 : 1.0);
      // A hidden pill takes its final colour at once, as there is no change to watch.
      if (isVisible())
        tween_->animateTo(active ? 1.0 : 0.0, kPillChangeMs);
      else
        tween_->set(active ? 1.0 : 0.0);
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

}  // namespace

SheetTabsBar::SheetTabsBar(const QString& keyPrefix, std::function<void(SheetTab)> onTab, QWidget* parent)
    : QWidget(parent), keyPrefix_(keyPrefix) {
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  pills_ = new SheetPillTabs(
      {}, std::nullopt,
      [onTab](int v) {
        if (onTab) onTab(SheetTab(v));
      },
      true, this);
  // The prefix keeps object names distinct when several bars exist, as long as each is given its
  // own.
  pills_->setObjectName(keyPrefix + QStringLiteral("-tabs"));
  h->addWidget(pills_, 1);
  // The other methods cast poolPill_ back to PoolPill without a check, so it must hold nothing
  // else.
  poolPill_ = new PoolPill(this, {});  // NOLINT
  poolPill_->setObjectName(keyPrefix + QStringLiteral("-pool-filter"));
  poolPill_->hide();
  h->addWidget(poolPill_);
}

void SheetTabsBar::setClock(Clock& clock) {
  pills_->setClock(clock);
  static_cast<PoolPill*>(poolPill_)->setClock(clock);
}

int SheetTabsBar::wholeWidth() const {
  // isHidden tells whether the button itself was hidden, so it is counted even before the bar is
  // on screen. The 4 repeats the layout's spacing and must change with it: pills of 300 px give
  // 300 + 4 + 34 = 338.
  return pills_->wholeWidth() + (poolPill_->isHidden() ? 0 : 4 + poolPill_->width());
}

double SheetTabsBar::poolBlend() const { return static_cast<PoolPill*>(poolPill_)->blend(); }

void SheetTabsBar::set(std::optional<SheetTab> tab, const TabCounts& counts, std::optional<Pool> pool) {
  // The order here is the order of the pills on screen.
  static const std::pair<SheetTab, const char*> labels[] = {{SheetTab::waiting, "Bekleyen"},
                                                            {SheetTab::assigned, "Atanan"},
                                                            {SheetTab::onTheWay, "Yolda"},
                                                            {SheetTab::delivered, "Tamamlanan"},
                                                            {SheetTab::cancelled, "İptal"}};
  std::vector<PillItem> items;
  for (const auto& [t, label] : labels)
    items.push_back({counts[t], keyPrefix_ + QStringLiteral("-tab-") + order_sheet::sheetTabName(t),
                     QString::fromUtf8(label), int(t)});
  // Each item carries its tab as an int, the form the selection is matched by and a click hands
  // back. Without a tab no pill is drawn selected.
  pills_->setItems(std::move(items), tab ? std::optional<int>(int(*tab)) : std::nullopt);
  if (pool) {
    // Set before show, so a button that was hidden appears in its final colour instead of fading
    // in.
    static_cast<PoolPill*>(poolPill_)->set(pool->active, pool->onTap);
    poolPill_->setToolTip(QStringLiteral("Havuzdaki siparişler · %1").arg(pool->count));
    poolPill_->show();
  } else {
    poolPill_->hide();
  }
}
