/*
 * Shows a form for base minutes and seconds, extra seconds and a load factor, filled from a plan
 * computed from the edit target. Saving parses the four texts into parts, while resetting builds
 * its parts from the target alone; both go through run(), which hands them to the submit action.
 * While that runs, busy_ names the action and the form is disabled. Success closes the dialog, and
 * a failure enables the form again and shows the error in it.
 */
#include "features/restaurants/prep_time_edit_dialog.h"

#include "core/api.h"
#include "kit/buttons.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace restaurant_prep_times;

// plan_ is computed from target_, so target_ must stay declared before it: members are initialised
// in the order of their declaration, and the argument has already been moved from.
PrepTimeEditDialog::PrepTimeEditDialog(PrepTimeEditTarget target, Submit submit, QWidget* parent)
    : QDialog(parent), target_(std::move(target)), plan_(prepTimeEditPlan(target_)), submit_(std::move(submit)) {
  setObjectName(QStringLiteral("prep-edit-dialog"));
  setWindowTitle(plan_.title);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(plan_.title, this);
  // Plain text keeps a title with markup characters from being read as rich text.
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  title->setMaximumWidth(360);
  QFont tf = title->font();
  tf.setBold(true);
  tf.setPointSizeF(tf.pointSizeF() * 1.15);
  title->setFont(tf);
  layout->addWidget(title);

  // These are placeholders only: an empty field reaches the parser as an empty text, not as 0.
  const QString timeHint = plan_.multiple ? QStringLiteral("—") : QStringLiteral("0");
  auto makeField = [&](const QString& name, const QString& text, const QString& hint, int maxLength,
                       const QString& accessible) {
    auto* f = new QLineEdit(text, this);
    f->setObjectName(QStringLiteral("prep-edit-") + name);
    f->setPlaceholderText(hint);
    f->setMaxLength(maxLength);
    f->setFixedWidth(150);
    f->setAccessibleName(accessible);
    // textEdited comes from the user's typing only, not from setText(). The lambda reads error_
    // when it runs, so it can be connected before the error label is made further down.
    connect(f, &QLineEdit::textEdited, this, [this] {
      if (!error_->isHidden()) showError({});
    });
    connect(f, &QLineEdit::returnPressed, this, &PrepTimeEditDialog::save);
    return f;
  };
  auto groupLabel = [&](const QString& text) {
    auto* l = new QLabel(text, this);
    theme::setRole(l, "table-caption");
    layout->addWidget(l);
  };
  auto suffixed = [&](QLineEdit* f, const QString& prefix, const QString& suffix) {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    if (!prefix.isEmpty()) h->addWidget(new QLabel(prefix, row));
    h->addWidget(f);
    if (!suffix.isEmpty()) h->addWidget(new QLabel(suffix, row));
    return row;
  };
  groupLabel(prepTimeLabels::base);
  minutes_ = makeField(QStringLiteral("minutes"), plan_.form.minutes, timeHint, 5,
                       prepTimeLabels::base + QStringLiteral(" dakika"));
  seconds_ = makeField(QStringLiteral("seconds"), plan_.form.seconds, timeHint, 5,
                       prepTimeLabels::base + QStringLiteral(" saniye"));
  auto* baseRow = new QHBoxLayout;
  baseRow->addWidget(suffixed(minutes_, {}, QStringLiteral("dk")));
  baseRow->addWidget(suffixed(seconds_, {}, QStringLiteral("sn")));
  baseRow->addStretch();
  layout->addLayout(baseRow);
  groupLabel(prepTimeLabels::extra);
  extra_ = makeField(QStringLiteral("extra"), plan_.form.extraSeconds, timeHint, 5,
                     prepTimeLabels::extra + QStringLiteral(" saniye"));
  layout->addWidget(suffixed(extra_, {}, QStringLiteral("sn")), 0, Qt::AlignLeft);
  groupLabel(prepTimeLabels::loadFactor);
  load_ = makeField(QStringLiteral("load"), plan_.form.loadFactor,
                    plan_.multiple ? QStringLiteral("—") : QStringLiteral("Öğrenilen"), 6, prepTimeLabels::loadFactor);
  layout->addWidget(suffixed(load_, QStringLiteral("× "), {}), 0, Qt::AlignLeft);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("prep-edit-error"));
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  theme::setRole(error_, "table-error");
  error_->hide();
  layout->addWidget(error_);

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  cancel_ = components::makeCancelButton(this);
  connect(cancel_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  actions->addWidget(cancel_);
  // Without a possible reset reset_ stays null, which is why setBusy() tests it before each use.
  if (plan_.canReset) {
    reset_ = components::makeButton(QStringLiteral("Sıfırla"), QStringLiteral("outlined"), this);
    reset_->setObjectName(QStringLiteral("prep-edit-reset"));
    connect(reset_, &QPushButton::clicked, this, &PrepTimeEditDialog::reset);
    actions->addWidget(reset_);
  }
  save_ = components::makeButton(QStringLiteral("Kaydet"), QStringLiteral("filled"), this);
  save_->setObjectName(QStringLiteral("prep-edit-save"));
  // Enter in a field already calls save() through returnPressed; as an auto-default button this
  // one could be clicked by the same key press too.
  save_->setAutoDefault(false);
  connect(save_, &QPushButton::clicked, this, &PrepTimeEditDialog::save);
  actions->addWidget(save_);
  layout->addLayout(actions);
  minutes_->setFocus();
}

// isHidden() asks about the label's own state, so the answer is right even while the dialog is not
// on screen, when isVisible() would be false.
QString PrepTimeEditDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

// Takes the same short names that follow "prep-edit-" in the fields' object names; an unknown name
// gives null.
QLineEdit* PrepTimeEditDialog::field(const QString& name) const {
  if (name == QLatin1String("minutes")) return minutes_;
  if (name == QLatin1String("seconds")) return seconds_;
  if (name == QLatin1String("extra")) return extra_;
  if (name == QLatin1String("load")) return load_;
  return nullptr;
}

// An empty text hides the label, which is how an error is cleared.
void PrepTimeEditDialog::showError(const QString& error) {
  error_->setText(error);
  error_->setVisible(!error.isEmpty());
}

// Takes "save" or "reset", which turns that button's text into "…" and disables the form, or an
// empty text, which brings everything back to normal.
void PrepTimeEditDialog::setBusy(const QString& busy) {
  busy_ = busy;
  const bool idle = busy.isEmpty();
  for (QWidget* w : {static_cast<QWidget*>(minutes_), static_cast<QWidget*>(seconds_), static_cast<QWidget*>(extra_),
                     static_cast<QWidget*>(load_), static_cast<QWidget*>(cancel_), static_cast<QWidget*>(save_)})
    w->setEnabled(idle);
  if (reset_) reset_->setEnabled(idle);
  save_->setText(busy == QLatin1String("save") ? QStringLiteral("…") : QStringLiteral("Kaydet"));
  if (reset_) reset_->setText(busy == QLatin1String("reset") ? QStringLiteral("…") : QStringLiteral("Sıfırla"));
}

void PrepTimeEditDialog::save() {
  if (!busy_.isEmpty()) return;
  const PrepTimeFormText text{minutes_->text(), seconds_->text(), extra_->text(), load_->text()};
  const auto result = parsePrepTimeForm(text, plan_.hadLoadFactor, plan_.baseRequired);
  // A form that does not parse sends nothing and stays editable, because busy_ is set only once
  // run() goes ahead.
  if (!result.values) {
    showError(result.error);
    return;
  }
  run(QStringLiteral("save"), prepTimeSaveParts(target_, *result.values));
}

// Uses none of the typed text, so a form that would not parse can still be reset.
void PrepTimeEditDialog::reset() { run(QStringLiteral("reset"), prepTimeResetParts(target_)); }

void PrepTimeEditDialog::run(const QString& action, const boost::json::object& parts) {
  // Empty parts end here with no message and leave the dialog open. The busy test also covers
  // reset(), which has none of its own.
  if (parts.empty() || !busy_.isEmpty() || !submit_) return;
  setBusy(action);
  showError({});
  // A thrown failure and a returned error text end alike: the message is shown and the form can be
  // sent again. Only an empty answer counts as success.
  submit_(parts).then(this, [this](const Task<std::optional<QString>>& t) {
    std::optional<QString> error;
    try {
      error = t.get();
    } catch (...) {
      error = api::friendlyError(std::current_exception());
    }
    if (!error) {
      done(QDialog::Accepted);
      return;
    }
    setBusy({});
    showError(*error);
  });
}
