/*
 * Lays out seven day columns once and then refills them on each apply, so a fresh plan changes
 * existing widgets instead of rebuilding the week. Slots are sorted into columns by their date,
 * ordered by start within the day, and handed to cards that each column keeps and reuses. Surplus
 * cards are hidden, not deleted, which is why the lookup and the count both pass over hidden ones.
 * A click on a card goes back to the owner through the callback given at construction.
 */
#include "features/shifts/shift_week_grid.h"

#include "core/data.h"
#include "features/shifts/shift_card.h"
#include "features/shifts/shift_rules.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <boost/json.hpp>

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

namespace json = boost::json;
using theme::TextStyle;

ShiftWeekGrid::ShiftWeekGrid(std::function<void(const json::object&)> onOpen, QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)) {
  // With six gaps of 8 between columns, this leaves about (1176 - 48) / 7 = 161 pixels for each
  // day.
  setMinimumWidth(kMinWidth);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 24);
  row->setSpacing(8);
  for (int d = 0; d < 7; ++d) {
    Column c{};
    auto* column = new QWidget(this);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    c.header = new QFrame(column);
    c.header->setObjectName(QStringLiteral("shiftDayHeader"));
    c.header->setFixedHeight(40);
    auto* h = new QHBoxLayout(c.header);
    h->setContentsMargins(10, 0, 10, 0);
    c.weekday = components::makeLabel(QString(), TextStyle::bodyStrong, c.header);
    c.dayMonth = components::makeLabel(QString(), TextStyle::small, c.header, theme::color(theme::mutedInk));
    h->addWidget(c.weekday);
    h->addWidget(c.dayMonth, 1);
    v->addWidget(c.header);
    c.empty = components::makeLabel(QStringLiteral("—"), TextStyle::body, column, theme::color(theme::mutedInk));
    c.empty->setAlignment(Qt::AlignHCenter);
    v->addWidget(c.empty);
    c.cards = new QVBoxLayout;
    c.cards->setSpacing(8);
    v->addLayout(c.cards);
    v->addStretch(1);
    row->addWidget(column, 1, Qt::AlignTop);
    columns_.append(c);
  }
}

void ShiftWeekGrid::apply(const json::object& plan, QDate weekStart, QDate today) {
  const auto days = shifts::shiftWeekDays(weekStart);
  // The day's slots, as shifts::shiftSlotsOn orders them, without copying the records.
  QHash<QString, int> dayIndex;
  for (int d = 0; d < 7; ++d) dayIndex.insert(shifts::shiftDateKey(days[d]), d);
  std::array<std::vector<std::pair<QString, const json::object*>>, 7> byDay;
  if (const auto* list = data::member(plan, "slots").if_array()) {
    for (const auto& s : *list) {
      if (!s.is_object()) continue;
      const auto* date = s.get_object().if_contains("date");
      if (!date || !date->is_string()) continue;
      const auto it =
          dayIndex.constFind(QString::fromUtf8(date->get_string().data(), qsizetype(date->get_string().size())));
      // A slot dated outside the shown week belongs to no column and is left out.
      if (it == dayIndex.constEnd()) continue;
      // Only a pointer to the record is kept, so the plan must not change while the columns are
      // filled.
      byDay[size_t(*it)].emplace_back(data::textOf(data::member(s, "startAt")), &s.get_object());
    }
  }
  for (int d = 0; d < 7; ++d) {
    Column& c = columns_[d];
    const QDate day = days[d];
    const QString key = shifts::shiftDateKey(day);
    const QString name = QStringLiteral("shift-day-") + key;
    // The object name doubles as a record of the date shown: the header texts are rewritten only
    // when the column moves to another day.
    if (c.header->parentWidget()->objectName() != name) {
      c.header->parentWidget()->setObjectName(name);
      c.weekday->setText(shifts::weekdayShortName(day.dayOfWeek()));
      c.dayMonth->setText(shifts::shiftDayMonth(day));
    }
    const bool isToday = day == today;
    // An unset property reads as false, so the palette is first touched when the column becomes
    // today.
    if (c.weekday->property("today").toBool() != isToday) {
      c.weekday->setProperty("today", isToday);
      QPalette pal = c.dayMonth->palette();
      pal.setColor(QPalette::WindowText,
                   isToday ? theme::toneStrong(Tone::brand).darker(130) : theme::color(theme::deepInk));
      c.weekday->setPalette(pal);
    }
    theme::setRole(c.header, "day-head");
    theme::setStyleProperty(c.header, "today", isToday);
    auto& daySlots = byDay[size_t(d)];
    // Starts are compared as text, and slots with the same start keep the plan's order.
    std::stable_sort(daySlots.begin(), daySlots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int i = 0;
    for (const auto& entry : daySlots) {
      // Cards are added only when the day needs more than it ever had. Going from three slots to
      // one refills card 0 and hides cards 1 and 2.
      if (i == c.views.size()) {
        auto* card = new ShiftCard(onOpen_, c.header->parentWidget());
        c.cards->addWidget(card);
        c.views.append(card);
      }
      c.views[i]->setSlot(*entry.second);
      if (c.views[i]->isHidden()) c.views[i]->show();
      ++i;
    }
    for (int j = i; j < c.views.size(); ++j)
      if (!c.views[j]->isHidden()) c.views[j]->hide();
    if (c.empty->isHidden() != !daySlots.empty()) c.empty->setVisible(daySlots.empty());
  }
}

// A hidden spare card may still carry the name of a slot from an earlier plan, so only cards in
// use can match. Returns null when no card does.
ShiftCard* ShiftWeekGrid::card(const QString& slotId) const {
  for (const auto& c : columns_)
    for (auto* v : c.views)
      if (!v->isHidden() && v->objectName() == QStringLiteral("shift-card-") + slotId) return v;
  return nullptr;
}

int ShiftWeekGrid::cardCount() const {
  int n = 0;
  for (const auto& c : columns_)
    for (auto* v : c.views) n += v->isHidden() ? 0 : 1;
  return n;
}
