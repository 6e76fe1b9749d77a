#include "features/dispatch/dispatch_decision_view.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/orders/order_sheet.h"
#include "kit/components.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

using namespace dispatch_decision;
namespace json = boost::json;

namespace {

Tone toneOf(DispatchDecisionTone tone) {
  switch (tone) {
    case DispatchDecisionTone::good: return Tone::success;
    case DispatchDecisionTone::early: return Tone::warning;
    case DispatchDecisionTone::bad: return Tone::danger;
  }
  return Tone::neutral;
}

QLabel* plain(const QString& text, theme::TextStyle style, QColor color = QColor()) {
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  theme::applyTextStyle(label, style, color);
  return label;
}

bool sameLayout(const DispatchDecisionLayout& a, const DispatchDecisionLayout& b) {
  return a.headline == b.headline && a.sentence == b.sentence && a.facts == b.facts && a.operatorNote == b.operatorNote &&
         a.candidateLines == b.candidateLines && a.candidatesLabel == b.candidatesLabel && a.moves == b.moves &&
         a.movesLabel == b.movesLabel;
}

}  // namespace

DecisionChip::DecisionChip(const DispatchDecisionChip& chip, QWidget* parent) : QWidget(parent), chip_(chip) {
  setFont(theme::font(theme::TextStyle::small, 600));
  setAccessibleName(chip.chipText);
}

QSize DecisionChip::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(chip_.chipText) + 14, fm.height() + 4};
}

void DecisionChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Tone tone = toneOf(chip_.tone);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 6, 6);
  p.fillPath(path, theme::toneSoft(tone));
  p.setPen(theme::toneStrong(tone));
  p.setFont(font());
  p.drawText(rect(), Qt::AlignCenter, chip_.chipText);
}

DispatchDecisionView::DispatchDecisionView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("dispatch-decision"));
  box_ = new QVBoxLayout(this);
  box_->setContentsMargins(0, 8, 0, 4);
  box_->setSpacing(6);
}

void DispatchDecisionView::setLayoutData(const DispatchDecisionLayout& layout, bool expanded) {
  const bool same = layout_ && sameLayout(*layout_, layout);
  layout_ = layout;
  if (same && expanded == expanded_) return;
  if (same) {
    expanded_ = expanded;
    if (toggle_) toggle_->setText(expanded_ ? layout_->hideCandidatesLabel : layout_->candidatesLabel);
    if (candidates_) candidates_->setVisible(expanded_);
    return;
  }
  expanded_ = expanded;
  rebuild();
}

void DispatchDecisionView::rebuild() {
  while (auto* item = box_->takeAt(0)) {
    if (auto* w = item->widget()) w->deleteLater();
    delete item;
  }
  toggle_ = nullptr;
  candidates_ = nullptr;
  const auto& l = *layout_;
  box_->addWidget(new components::Overline(l.headline));
  auto* summary = plain(l.sentence, theme::TextStyle::bodyStrong);
  summary->setObjectName(QStringLiteral("dispatch-decision-summary"));
  box_->addWidget(summary);
  for (const auto& fact : l.facts) {
    auto* row = new QWidget;
    row->setObjectName("dispatch-decision-fact-" + fact.factKey);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* caption = plain(fact.caption, theme::TextStyle::small, theme::color(theme::mutedInk));
    caption->setFixedWidth(112);
    h->addWidget(caption, 0, Qt::AlignTop);
    auto* value = plain(fact.value, theme::TextStyle::body);
    value->setWordWrap(false);
    h->addWidget(value);
    if (fact.chip) h->addWidget(new DecisionChip(*fact.chip), 0, Qt::AlignTop);
    h->addStretch(1);
    box_->addWidget(row);
  }
  if (l.operatorNote) {
    auto* note = plain(*l.operatorNote, theme::TextStyle::small, theme::color(theme::mutedInk));
    note->setObjectName(QStringLiteral("dispatch-decision-note"));
    box_->addWidget(note);
  }
  if (!l.candidateLines.empty()) {
    toggle_ = new QPushButton(expanded_ ? l.hideCandidatesLabel : l.candidatesLabel);
    toggle_->setObjectName(QStringLiteral("dispatch-decision-alternatives"));
    toggle_->setFlat(true);
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setStyleSheet(QStringLiteral("QPushButton{color:%1;text-align:left;padding:2px 0;border:none;}")
                               .arg(theme::color(theme::brand).name()));
    connect(toggle_, &QPushButton::clicked, this, [this] {
      if (onToggle_) onToggle_();
    });
    box_->addWidget(toggle_, 0, Qt::AlignLeft);
    candidates_ = new QWidget;
    auto* v = new QVBoxLayout(candidates_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    for (const auto& line : l.candidateLines) {
      const QColor strong = line.alternative ? theme::color(theme::ink) : theme::color(theme::faintInk);
      const QColor soft = line.alternative ? theme::color(theme::mutedInk) : theme::color(theme::faintInk);
      auto* row = new QWidget;
      row->setObjectName("dispatch-decision-" + line.lineKey);
      row->setAccessibleName(line.candidateName + " — " + line.detail);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(0);
      auto* name = plain(line.candidateName, theme::TextStyle::small, strong);
      name->setFont(theme::font(theme::TextStyle::small, 600));
      name->setWordWrap(false);
      h->addWidget(name);
      h->addWidget(plain(" — " + line.detail, theme::TextStyle::small, soft), 1);
      v->addWidget(row);
    }
    candidates_->setVisible(expanded_);
    box_->addWidget(candidates_);
  }
  if (!l.moves.empty()) {
    box_->addWidget(new components::Overline(l.movesLabel));
    int i = 0;
    for (const auto& move : l.moves) {
      auto* entry = new QWidget;
      entry->setObjectName("dispatch-decision-move-" + QString::number(i++));
      auto* v = new QVBoxLayout(entry);
      v->setContentsMargins(0, 0, 0, 0);
      v->setSpacing(0);
      QString clock = move.time.isEmpty() ? QString() : order_sheet::istanbulClock(json::value(move.time.toStdString()));
      if (clock.isEmpty()) clock = QStringLiteral("—");
      v->addWidget(plain(clock + " · " + move.couriers, theme::TextStyle::body));
      v->addWidget(plain(move.detail, theme::TextStyle::small, theme::color(theme::mutedInk)));
      box_->addWidget(entry);
    }
  }
}

DispatchDecisionPanel::DispatchDecisionPanel(Workspace& workspace, QString orderId, QString courierId, QWidget* parent)
    : QWidget(parent), workspace_(workspace), orderId_(std::move(orderId)), courierId_(std::move(courierId)) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  view_ = new DispatchDecisionView(this);
  view_->setOnToggle([this] {
    expanded_ = !expanded_;
    sync();
  });
  box->addWidget(view_);
  sync();
  load();
}

void DispatchDecisionPanel::setOrder(const QString& orderId, const QString& courierId) {
  if (orderId == orderId_ && courierId == courierId_) return;
  if (orderId != orderId_) expanded_ = false;
  orderId_ = orderId;
  courierId_ = courierId;
  load();
}

void DispatchDecisionPanel::load() {
  const QString asked = orderId_;
  workspace_.api()
      .request("/orders/" + api::segment(asked) + "/dispatch-decision")
      .then(this, [this, asked](const Task<json::value>& t) {
        if (t.isFailed()) {
          record_.reset();
        } else {
          if (asked != orderId_) return;
          const json::value reply = t.get();
          if (data::member(reply, "decision").is_object()) record_ = reply;
          else record_.reset();
        }
        sync();
      });
}

void DispatchDecisionPanel::sync() {
  const auto layout = record_ ? orderDispatchDecisionLayout(*record_) : std::nullopt;
  if (!layout) {
    setVisible(false);
    return;
  }
  view_->setLayoutData(*layout, expanded_);
  setVisible(true);
}
