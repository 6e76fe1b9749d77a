/*
 * Shows a stored setting as a row that turns into an editor in place. The methods change the state
 * (editing_, busy_, error_, unreadable_ and the options) and then call sync, which lays the row
 * out again from it. open fills the editor, save parses its text, and run carries out the save or
 * the reset, closing the editor on success and keeping it open with an error on failure. The row
 * does not take over a saved value by itself: the new one has to come through setValue.
 */
#include "kit/forms/editable_setting.h"

#include "core/api.h"
#include "core/data.h"
#include "domain/distance_bands.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/floating_place.h"
#include "kit/forms/escape_leaves.h"
#include "kit/forms/setting_rows.h"
#include "kit/one_line_label.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using setting_rows::boldLabel;
using theme::TextStyle;

EditableSetting::EditableSetting(const QString& key, const QString& label, const QString& value,
                                 const QString& editText, Parse parse, Save onSave, Options options, QWidget* parent)
    : QWidget(parent),
      label_(label),
      value_(value),
      editText_(editText),
      parse_(std::move(parse)),
      onSave_(std::move(onSave)),
      options_(std::move(options)) {
  setObjectName(key);
  // A row of a settings list: the notice may lie over the last ones in sight, which the
  // page scrolls clear of it.
  floating_place::markRow(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 10, 16, 10);
  column->setSpacing(6);
  // sync empties and refills top_ and below_; the error line stays under them in the column.
  top_ = new QHBoxLayout;
  top_->setSpacing(8);
  column->addLayout(top_);
  below_ = new QVBoxLayout;
  below_->setSpacing(8);
  column->addLayout(below_);
  errorView_ = components::makeLabel(QString(), TextStyle::small, this, theme::color(theme::danger));
  errorView_->setObjectName(key + QStringLiteral("-error"));
  errorView_->setWordWrap(true);
  errorView_->hide();
  column->addWidget(errorView_);

  labelView_ = boldLabel(label, this);
  // A long value is cut with an ellipsis rather than widen the row.
  valueView_ = new components::OneLineLabel(QString(), TextStyle::body, this);
  valueView_->setObjectName(key + QStringLiteral("-value"));
  valueView_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  change_ = components::makeButton(QStringLiteral("Değiştir"), QStringLiteral("text"), this);
  change_->setObjectName(key + QStringLiteral("-change"));
  connect(change_, &QPushButton::clicked, this, &EditableSetting::open);

  if (options_.multiline) {
    multi_ = new QPlainTextEdit(this);
    multi_->setObjectName(key + QStringLiteral("-field"));
    multi_->setPlaceholderText(options_.hint);
    // Three to five lines high with 16 to spare: a line spacing of 16 gives 64 to 96.
    const int line = QFontMetrics(multi_->font()).lineSpacing();
    multi_->setMinimumHeight(line * 3 + 16);
    multi_->setMaximumHeight(line * 5 + 16);
    editor_ = multi_;
  } else {
    line_ = new QLineEdit(this);
    line_->setObjectName(key + QStringLiteral("-field"));
    line_->setPlaceholderText(options_.hint);
    line_->setMinimumHeight(36);
    connect(line_, &QLineEdit::returnPressed, this, [this] {
      if (!busy_) save();
    });
    editor_ = line_;
  }
  actions_ = new QWidget(this);
  auto* actions = new QHBoxLayout(actions_);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(6);
  cancel_ = components::makeButton(QStringLiteral("Vazgeç"), QStringLiteral("muted"), actions_);
  cancel_->setObjectName(key + QStringLiteral("-cancel"));
  connect(cancel_, &QPushButton::clicked, this, &EditableSetting::leave);
  forms::leaveOnEscape(
      this, [this] { return editing_; },
      [this] {
        leave();
        // The focus moves only if leave really closed the editor; a busy row stays open.
        if (!editing_) change_->setFocus();
      });
  actions->addWidget(cancel_);
  // A reset needs both a label and an action. Half of one is dropped here, so later code has to
  // test only the action.
  if (options_.resetLabel.isEmpty() || !options_.resetAction) {
    options_.resetLabel.clear();
    options_.resetAction = nullptr;
  }
  // Made even without a reset, so that setReset can supply one later; sync decides whether it
  // shows.
  reset_ = components::makeButton(options_.resetLabel, QStringLiteral("outlined"), actions_);
  reset_->setObjectName(key + QStringLiteral("-reset"));
  connect(reset_, &QPushButton::clicked, this, &EditableSetting::reset);
  actions->addWidget(reset_);
  save_ = components::makeButton(QString(), QStringLiteral("filled"), actions_);
  save_->setObjectName(key + QStringLiteral("-save"));
  auto* saveLayout = new QHBoxLayout(save_);
  saveLayout->setContentsMargins(14, 0, 14, 0);
  saveLabel_ = new components::BusyLabel(QStringLiteral("Kaydet"), false, QColor(theme::white), 18, save_);
  theme::applyTextStyle(saveLabel_->label(), TextStyle::button, theme::color(theme::white));
  saveLayout->addWidget(saveLabel_, 0, Qt::AlignCenter);
  save_->setMinimumWidth(saveLabel_->sizeHint().width() + 32);
  connect(save_, &QPushButton::clicked, this, &EditableSetting::save);
  actions->addWidget(save_);
  sync();
}

bool EditableSetting::narrow() const {
  // A multiline editor goes below the label at any width.
  if (options_.multiline) return true;
  // The reset button needs more room: a row 500 wide edits inline without one and stacks the
  // editor below with one.
  const int limit = options_.resetAction ? 600 : 440;
  return width() < limit;
}

QString EditableSetting::valueText() const { return value_; }

QString EditableSetting::fieldText() const { return multi_ ? multi_->toPlainText() : line_->text(); }

void EditableSetting::setFieldText(const QString& text) {
  if (multi_) {
    multi_->setPlainText(text);
  } else {
    line_->setText(text);
  }
}

void EditableSetting::setReset(const QString& label, std::function<Task<void>()> action) {
  const bool wanted = !label.isEmpty() && action;
  options_.resetLabel = wanted ? label : QString();
  options_.resetAction = wanted ? std::move(action) : nullptr;
  reset_->setText(options_.resetLabel);
  // Gaining or losing the reset moves the limit in narrow, so the layout may change as well as the
  // button.
  sync();
}

void EditableSetting::setHint(const QString& hint) {
  options_.hint = hint;
  if (line_) line_->setPlaceholderText(hint);
  if (multi_) multi_->setPlaceholderText(hint);
}

void EditableSetting::setUnreadable(std::optional<QString> note) {
  if (note == unreadable_) return;
  // An open editor's note follows the stored value; any other error stays.
  if (editing_ && error_ == unreadable_) error_ = note;
  // Replaced only after the comparison above, which needs the former note.
  unreadable_ = std::move(note);
  sync();
}

void EditableSetting::setValue(const QString& value, const QString& editText) {
  value_ = value;
  // An open editor keeps what was typed; this text is read at the next open.
  editText_ = editText;
  sync();
}

void EditableSetting::open() {
  if (busy_) return;
  setFieldText(editText_);
  // Starts with the note of an unreadable value, or with no error, which also clears one left from
  // before.
  error_ = unreadable_;
  editing_ = true;
  sync();
  editor_->setFocus();
}

void EditableSetting::leave() {
  if (busy_) return;
  editing_ = false;
  // Only the unreadable note goes with the editor. Another error, such as a failed save's, stays
  // under the closed row until open or run replaces it.
  if (error_ && error_ == unreadable_) error_.reset();
  sync();
}

void EditableSetting::save() {
  if (busy_ || !editing_) return;
  // A parser may read empty text as 0, as parseMoneySetting does, which would store 0 in place of
  // an amount nobody could read. The empty field is therefore refused before parsing.
  if (unreadable_ && fieldText().trimmed().isEmpty()) {
    error_ = unreadable_;
    sync();
    return;
  }
  const all_settings::SettingParse parsed = parse_ ? parse_(fieldText()) : all_settings::SettingParse{};
  if (parsed.error) {
    error_ = parsed.error;
    sync();
    return;
  }
  // Without a parser neither side is set, so any text passes and the callback receives 0.
  const std::int64_t value = parsed.value.value_or(0);
  auto save = onSave_;
  // A row without a save callback counts as saved at once, and the editor closes.
  run([save, value] { return save ? save(value) : resolvedTask(); });
}

void EditableSetting::reset() {
  // The typed text is neither parsed nor used, and the editor need not be open.
  if (busy_ || !options_.resetAction) return;
  run(options_.resetAction);
}

void EditableSetting::run(std::function<Task<void>()> action) {
  // Busy is set and shown before the action starts, so save, reset, open and leave return at once
  // until it ends.
  busy_ = true;
  error_.reset();
  sync();
  Task<void> task;
  // An action that throws before returning its task becomes a failed task, so it reaches the same
  // handler and busy_ is lifted again.
  try {
    task = action();
  } catch (...) {
    task = Task<void>::failed(std::current_exception());
  }
  task.then(this, [this](const Task<void>& t) {
    if (t.isOk()) {
      editing_ = false;
    } else {
      // editing_ stays true, so the typed text is still there for another try.
      error_ = api::friendlyError(t.error());
    }
    busy_ = false;
    sync();
  });
}

void EditableSetting::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wantInline = !narrow();
  // The row is laid out again only when its width crosses the limit. sync stores the new inline_,
  // so further resizes on the same side do nothing here.
  if (wantInline != inline_) sync();
}

void EditableSetting::sync() {
  // Take the movable parts out and lay them out for the current state.
  auto takeAll = [](QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) delete item;
  };
  // takeAt removes only the layout's item. The widgets stay alive as children of the row and are
  // added again below, while old stretches go with their items.
  takeAll(top_);
  takeAll(below_);
  inline_ = !narrow();
  const bool help = options_.help != nullptr;
  // Closed and without help, the value takes the free width, so a long one is cut only
  // when the row is really too narrow for it.
  top_->addWidget(labelView_, editing_ || !help ? 0 : 1);
  if (help) top_->addWidget(options_.help);
  valueView_->setVisible(!editing_);
  change_->setVisible(!editing_);
  editor_->setVisible(editing_);
  actions_->setVisible(editing_);
  if (!editing_) {
    valueView_->setWordWrap(options_.multiline && !help);
    const QFontMetrics fm(valueView_->font());
    if (help) {
      // Beside a help widget the value gets 72 pixels and is cut to fit; the tooltip holds the
      // whole text.
      valueView_->setFixedWidth(72);
      valueView_->setText(fm.elidedText(value_, Qt::ElideRight, 72));
    } else {
      valueView_->setMinimumWidth(0);
      valueView_->setMaximumWidth(QWIDGETSIZE_MAX);
      valueView_->setText(value_);
      // A closed multiline value shows about three lines: a line spacing of 16 gives a height of
      // 50.
      if (options_.multiline) valueView_->setMaximumHeight(fm.lineSpacing() * 3 + 2);
    }
    valueView_->setToolTip(components::plainToolTip(value_));
    if (help) top_->addStretch(1);
    top_->addWidget(valueView_, help ? 0 : 1);
    top_->addWidget(change_);
  } else if (inline_) {
    if (line_) line_->setFixedWidth(140);
    top_->addStretch(1);
    top_->addWidget(editor_);
    top_->addWidget(actions_);
  } else {
    if (line_) {
      // Undoes the fixed width of 140 that an inline layout may have set, so the field can fill
      // the row below.
      line_->setMinimumWidth(0);
      line_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    top_->addStretch(1);
    below_->addWidget(editor_);
    below_->addWidget(actions_, 0, Qt::AlignRight);
  }
  editor_->setEnabled(!busy_);
  cancel_->setEnabled(!busy_);
  // actions_ hides the button while the row is closed, so only the presence of an action counts
  // here.
  reset_->setVisible(bool(options_.resetAction));
  reset_->setEnabled(!busy_);
  save_->setEnabled(!busy_);
  saveLabel_->setBusy(busy_);
  errorView_->setText(error_.value_or(QString()));
  errorView_->setVisible(error_.has_value());
}

void showMoneySetting(EditableSetting& row, kurus::Amount amount, const std::optional<QString>& shown) {
  // Without an amount the row gets the note and an empty edit text, so its editor opens empty and
  // save refuses until something is typed. A readable amount clears the note.
  row.setUnreadable(amount ? std::nullopt : std::optional(all_settings::unreadableAmountNote()));
  // shown replaces only the displayed text; the editor is still filled from the amount.
  row.setValue(shown.value_or(data::moneyOf(amount)), amount ? distance_bands::bandMoneyInput(*amount) : QString());
}
