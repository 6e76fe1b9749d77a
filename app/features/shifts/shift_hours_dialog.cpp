/*
 * Builds a small form from a slot's JSON and turns what the user leaves in it into a ShiftHours
 * value. The constructor fills the fields from the slot, save() runs the texts through the shift
 * rules, and ask() wraps the whole exchange in a task. result_ carries the answer from save() to
 * ask(), so it has to be set before the dialog is accepted.
 */
#include "features/shifts/shift_hours_dialog.h"

#include "core/async.h"
#include "core/data.h"
#include "features/shifts/shift_clock_field.h"
#include "features/shifts/shift_number_field.h"
#include "features/shifts/shift_rules.h"
#include "kit/buttons.h"
#include "kit/error_line.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

namespace json = boost::json;
using theme::TextStyle;

ShiftHoursDialog::ShiftHoursDialog(const json::value& slot, bool started, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("shift-hours-dialog"));
  setWindowTitle(QStringLiteral("Saat ve Kişi Sayısı"));
  setFixedWidth(380);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 16);
  column->setSpacing(12);
  column->addWidget(components::makeLabel(QStringLiteral("Saat ve Kişi Sayısı"), TextStyle::sectionTitle, this));

  const auto submit = [this] { save(); };
  // A started shift locks both clocks but not the head count. Locked fields still hold their text,
  // and save() reads and checks them like the others.
  start_ = new ShiftClockField(QStringLiteral("shift-hours-start"), QStringLiteral("Başlangıç"),
                               shifts::shiftClock(data::textOf(data::member(slot, "startAt"))), {}, submit, !started);
  end_ = new ShiftClockField(QStringLiteral("shift-hours-end"), QStringLiteral("Bitiş"),
                             shifts::shiftClock(data::textOf(data::member(slot, "endAt"))), {}, submit, !started);
  capacity_ = new ShiftNumberField(QStringLiteral("shift-hours-capacity"), QStringLiteral("Kişi sayısı"),
                                   QString::number(data::integer(data::member(slot, "capacity"))), {}, submit);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addWidget(start_, 1);
  row->addWidget(end_, 1);
  row->addWidget(capacity_, 1);
  column->addLayout(row);

  // The error line starts empty and hidden; save() gives it a message and shows it.
  error_ = new components::ErrorLine(QString());
  error_->setObjectName(QStringLiteral("shift-hours-error"));
  error_->setVisible(false);
  column->addWidget(error_);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancel = components::makeCancelButton();
  cancel->setObjectName(QStringLiteral("shift-hours-cancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  actions->addWidget(cancel);
  auto* saveButton = components::makeButton(QStringLiteral("Kaydet"));
  saveButton->setObjectName(QStringLiteral("shift-hours-save"));
  // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a field could
  // press one of them, Cancel included.
  saveButton->setAutoDefault(false);
  cancel->setAutoDefault(false);
  connect(saveButton, &QPushButton::clicked, this, &ShiftHoursDialog::save);
  actions->addWidget(saveButton);
  column->addLayout(actions);
}

void ShiftHoursDialog::save() {
  const QString start = start_->text();
  const QString end = end_->text();
  const QString capacity = capacity_->text();
  if (const auto problem = shifts::shiftHoursProblem(start, end, capacity)) {
    error_->setMessage(*problem);
    error_->setVisible(true);
    return;
  }
  // The three dereferences rely on the check above: no problem means both clocks normalise and the
  // number reads. The values follow the order of the struct, capacity, end, start; swapping the
  // two strings would still compile.
  result_ = ShiftHours{*shifts::readWholeNumber(capacity), *shifts::normalizeShiftClock(end),
                       *shifts::normalizeShiftClock(start)};
  accept();
}

Task<std::optional<ShiftHours>> ShiftHoursDialog::ask(QWidget* context, const json::value& slot, bool started) {
  auto* dialog = new ShiftHoursDialog(slot, started, context ? context->window() : nullptr);
  // The dialog may be gone by the time the task continues. The guarded pointer then reads as null,
  // and the answer is none, the same as for a cancelled dialog.
  QPointer<ShiftHoursDialog> guard(dialog);
  return components::openModal(dialog).next(nullptr, [guard](const Task<int>& t) -> std::optional<ShiftHours> {
    if (t.get() != QDialog::Accepted || !guard) return std::nullopt;
    return guard->result();
  });
}
