/*
 * Draws one shift slot as a clickable card and keeps it in step with the plan's JSON. The
 * constructor builds empty child widgets once, and setSlot then fills them from a slot record and
 * can be called again whenever the plan changes. It keeps a pointer to that record for later taps,
 * and reduces the slot to two flags, warn_ and cancelled_, which are all that paintEvent reads for
 * the frame. A left click released inside the card hands a copy of the slot to the callback.
 */
#include "features/shifts/shift_card.h"

#include "core/data.h"
#include "features/shifts/shift_courier_chips.h"
#include "features/shifts/shift_rules.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/status_pill.h"

#include <boost/json.hpp>

#include <QFrame>
#include <QHBoxLayout>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <functional>

namespace json = boost::json;
using theme::TextStyle;

namespace {

// Strict read: a value that is not a JSON boolean, such as 1 or "true", counts as false.
bool flag(const json::value& record, std::string_view key) {
  const auto& v = data::member(record, key);
  return v.is_bool() && v.get_bool();
}

}  // namespace

ShiftCard::ShiftCard(std::function<void(const json::object&)> onTap, QWidget* parent)
    : QFrame(parent), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(10, 8, 10, 8);
  v->setSpacing(2);
  auto* top = new QHBoxLayout;
  range_ = components::makeLabel(QString(), TextStyle::bodyStrong, this);
  fill_ = new components::StatusPill(QStringLiteral("FILL"), QString(), Tone::neutral, this);
  // The stretch of 1 gives the hours label the spare width, which keeps the pill at the right
  // edge.
  top->addWidget(range_, 1);
  top->addWidget(fill_);
  v->addLayout(top);
  line_ = components::makeLabel(QString(), TextStyle::small, this, theme::color(theme::mutedInk));
  v->addWidget(line_);
  v->addSpacing(6);
  chips_ = new ShiftCourierChips(this);
  v->addWidget(chips_);
}

void ShiftCard::setSlot(const json::object& slot) {
  // Each view below compares before it changes, so an unchanged slot costs no repaint.
  slot_ = &slot;
  const QString id = data::textOf(data::member(slot, "id"));
  if (objectName() != QStringLiteral("shift-card-") + id) setObjectName(QStringLiteral("shift-card-") + id);
  const bool cancelled = flag(slot, "cancelled");
  const QString range = shifts::shiftRangeLabel(slot);
  if (range_->text() != range) range_->setText(range);
  QFont f = range_->font();
  if (f.strikeOut() != cancelled) {
    f.setStrikeOut(cancelled);
    range_->setFont(f);
  }
  // Stands in when "couriers" is not an array, so both loops below run zero times and the card
  // shows no chips.
  static const json::array none;
  const json::array* entries = data::member(slot, "couriers").if_array();
  if (!entries) entries = &none;
  qint64 count = 0;
  int pending = 0;
  for (const auto& e : *entries) {
    if (!e.is_object()) continue;
    ++count;
    if (shifts::pendingShiftExtension(e)) ++pending;
  }
  // Cancellation outranks the fill level. With capacity 3, two couriers give warning and three or
  // more give success; capacity 0 is success even when empty. Entries that are not objects were
  // left out of count.
  const Tone tone = cancelled                                               ? Tone::neutral
                    : count < data::integer(data::member(slot, "capacity")) ? Tone::warning
                                                                            : Tone::success;
  const QString fill = shifts::shiftFillLabel(slot);
  if (fill_->text() != fill || fill_->tone() != tone) fill_->set(QStringLiteral("FILL"), fill, tone);
  const QString line = cancelled ? QStringLiteral("İptal edildi")
                       : data::textOf(data::member(slot, "source")) == QLatin1String("ONE_OFF")
                           ? QStringLiteral("Tek seferlik")
                           : QString();
  if (line_->text() != line) line_->setText(line);
  // isHidden() tells whether the label itself was hidden, whereas isVisible() would also be false
  // while the card is not yet on screen and so force needless calls.
  if (line_->isHidden() != line.isEmpty()) line_->setVisible(!line.isEmpty());
  QList<ShiftCourierChips::Chip> chips;
  for (const auto& entry : *entries) {
    if (!entry.is_object()) continue;
    const QString status = data::textOf(data::member(entry, "status"));
    const QString name = data::textOf(data::member(entry, "fullName"));
    // Stays empty unless an extension is pending; a request with minutes 30 gives "+30 dk".
    QString badge;
    if (const auto request = shifts::pendingShiftExtension(entry))
      badge = QStringLiteral("+") + QString::number(data::integer(data::member(*request, "minutes"))) +
              QStringLiteral(" dk");
    chips.append({theme::toneStrong(shifts::courierShiftStatusTone(status)), name, badge,
                  name + QStringLiteral(" · ") + shifts::courierShiftStatusLabel(status)});
  }
  chips_->setChips(std::move(chips));
  // One pending extension is enough to colour the border. The child widgets refresh themselves, so
  // update() is needed just when a flag used by paintEvent changes.
  const bool warn = pending >= 1;
  if (warn != warn_ || cancelled != cancelled_) {
    warn_ = warn;
    cancelled_ = cancelled;
    update();
  }
}

void ShiftCard::paintEvent(QPaintEvent*) {
  // Painted, not styled: a style sheet per card makes every change re-polish the card.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Fades the background and border alone, since the labels and chips are child widgets with their
  // own painting.
  if (cancelled_) p.setOpacity(0.55);
  p.setPen(QPen(warn_ ? theme::toneStrong(Tone::warning) : theme::color(theme::dayLine), 1));
  p.setBrush(Qt::white);
  // The half-pixel inset centres the 1-pixel pen inside the outermost pixels; on the bare rect,
  // half of the stroke would be clipped.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void ShiftCard::mouseReleaseEvent(QMouseEvent* event) {
  // Testing the release position lets the user drag off the card to abandon a tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_ && slot_) {
    const json::object slot = *slot_;  // the tap may replace the plan
    onTap_(slot);
  }
  QFrame::mouseReleaseEvent(event);
}
