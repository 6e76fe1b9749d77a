/*
 * Asks for a date, a time, a date range or a map point in a modal dialog and returns a Task whose
 * value is empty when the user cancels. Signal handlers copy the choice into a shared value while
 * the dialog is open, and the continuation after components::openModal reads it once the dialog's
 * result is known. Callers reach the pickers through pickers(), which setPickers can point at
 * another implementation. DateRangePicker keeps its own start and end day and redraws from them
 * after each accepted click.
 */
#include "kit/forms/pickers.h"

#include "domain/history_filters.h"
#include "kit/buttons.h"
#include "kit/field_label.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace forms {

namespace {

// Not owned: the object given to setPickers must stay alive until it is replaced. Null selects the
// built-in pickers.
Pickers* g_current = nullptr;

QWidget* windowOf(QWidget* context) { return context ? context->window() : nullptr; }

// A small modal frame: a title, the body and "Vazgeç" / the main button.
struct PickerFrame {
  QDialog* dialog;
  QVBoxLayout* body;
  QPushButton* ok;
};

// The caller puts its input into `body`, between the title and the buttons. The buttons only
// reject or accept the dialog, so the choice itself has to be kept by the caller; `ok` is handed
// out so that it can be disabled.
PickerFrame pickerFrame(QWidget* context, const QString& title, const QString& okText) {
  auto* dialog = new QDialog(windowOf(context));
  dialog->setWindowTitle(title);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->setSpacing(12);
  layout->addWidget(components::makeLabel(title, theme::TextStyle::sectionTitle, dialog));
  auto* body = new QVBoxLayout;
  body->setSpacing(8);
  layout->addLayout(body);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = components::makeCancelButton(dialog);
  cancel->setObjectName(QStringLiteral("picker-cancel"));
  auto* ok = components::makeButton(okText, QStringLiteral("filled"), dialog);
  ok->setObjectName(QStringLiteral("picker-ok"));
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  return {dialog, body, ok};
}

// A date typed into Qt's calendar shows in a small box until Enter, Escape or a pause ends
// it; the calendar frees what holds the typing only then, so a calendar closed mid-typing
// kept it for good. Hiding the calendar ends the typing as Escape does: what was typed but
// never taken is dropped, the selected day stays.
class TypedDateEnder : public QObject {
 public:
  // The calendar is the parent and frees this object, so makeCalendar need not keep the pointer.
  explicit TypedDateEnder(QCalendarWidget* calendar) : QObject(calendar), calendar_(calendar) {
    calendar->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == calendar_ && event->type() == QEvent::Hide) endTyping();
    // Only watches: the hide event goes on to the calendar.
    return false;
  }

 private:
  void endTyping() {
    auto* view = calendar_->findChild<QAbstractItemView*>();
    if (!view) return;
    // Qt's typing helper watches the calendar's day grid; handing it Escape directly keeps
    // the key from reaching the dialog, which would take it as "close".
    for (QObject* child : calendar_->children()) {
      // The helper is a class internal to Qt, so it can be found only by its name. If no child has
      // that name, nothing is sent and the typing is not ended.
      if (qstrcmp(child->metaObject()->className(), "QCalendarTextNavigator") != 0) continue;
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      child->eventFilter(view, &escape);
    }
  }

  QCalendarWidget* calendar_;
};

// An invalid `first` or `last` leaves that end at the calendar's own limit.
QCalendarWidget* makeCalendar(QWidget* parent, QDate first, QDate last) {
  auto* calendar = new QCalendarWidget(parent);
  new TypedDateEnder(calendar);
  calendar->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
  calendar->setFirstDayOfWeek(Qt::Monday);
  calendar->setGridVisible(false);
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  if (first.isValid()) calendar->setMinimumDate(first);
  if (last.isValid()) calendar->setMaximumDate(last);
  calendar->setMinimumSize(320, 240);
  return calendar;
}

}  // namespace

Pickers& pickers() {
  static Pickers desktop;
  return g_current ? *g_current : desktop;
}

void setPickers(Pickers* p) { g_current = p; }

Task<std::optional<QDate>> Pickers::pickDate(QWidget* context, QDate initial, QDate first, QDate last) {
  auto frame = pickerFrame(context, QStringLiteral("Tarih Seç"), QStringLiteral("Tamam"));
  auto* calendar = makeCalendar(frame.dialog, first, last);
  calendar->setObjectName(QStringLiteral("date-picker-calendar"));
  calendar->setSelectedDate(initial);
  frame.body->addWidget(calendar);
  // Activating a day, by double click or Enter, confirms it without the button.
  QObject::connect(calendar, &QCalendarWidget::activated, frame.dialog, &QDialog::accept);
  // Shared by the signal handler and the continuation, so the continuation needs nothing from the
  // dialog. It starts as `initial`, which is the answer when the user confirms without changing
  // the selection; an invalid date counts as no answer.
  auto chosen = std::make_shared<QDate>(initial);
  QObject::connect(calendar, &QCalendarWidget::selectionChanged, calendar,
                   [calendar, chosen] { *chosen = calendar->selectedDate(); });
  return components::openModal(frame.dialog).next(nullptr, [chosen](const Task<int>& t) -> std::optional<QDate> {
    if (t.get() != QDialog::Accepted || !chosen->isValid()) return std::nullopt;
    return *chosen;
  });
}

Task<std::optional<QTime>> Pickers::pickTime(QWidget* context, QTime initial) {
  auto frame = pickerFrame(context, QStringLiteral("Saat Seç"), QStringLiteral("Tamam"));
  auto* edit = new QTimeEdit(initial, frame.dialog);
  edit->setObjectName(QStringLiteral("time-picker-edit"));
  edit->setDisplayFormat(QStringLiteral("HH:mm"));
  edit->setMinimumHeight(38);
  frame.body->addWidget(edit);
  auto chosen = std::make_shared<QTime>(initial);
  QObject::connect(edit, &QTimeEdit::timeChanged, edit, [chosen](QTime t) { *chosen = t; });
  return components::openModal(frame.dialog).next(nullptr, [chosen](const Task<int>& t) -> std::optional<QTime> {
    if (t.get() != QDialog::Accepted || !chosen->isValid()) return std::nullopt;
    // Rebuilt from hour and minute because `initial` may carry seconds the field does not show:
    // 14:30:45 comes back as 14:30.
    return QTime(chosen->hour(), chosen->minute());
  });
}

Task<std::optional<DateRange>> Pickers::pickDateRange(QWidget* context, const DateRangeOptions& options) {
  auto* dialog = new DateRangePicker(options, windowOf(context));
  // Filled when the dialog is accepted, so the continuation does not have to ask the dialog for
  // its range.
  auto result = std::make_shared<std::optional<DateRange>>();
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, result] { *result = dialog->range(); });
  return components::openModal(dialog).next(nullptr, [result](const Task<int>& t) -> std::optional<DateRange> {
    if (t.get() != QDialog::Accepted) return std::nullopt;
    return *result;
  });
}

Task<std::optional<DateRange>> pickDays(QWidget* context, const QDateTime& now, const std::optional<DateRange>& range) {
  DateRangeOptions options;
  options.helpText = QStringLiteral("Gün veya Aralık Seç");
  const QDate today = history_filters::istanbulDayOf(now);
  // The choice goes back to 1 January three years before the current year: with today in 2024, to
  // 1 January 2021. Days after today cannot be chosen.
  options.first = QDate(today.year() - 3, 1, 1);
  options.last = today;
  options.initial = range;
  return pickers().pickDateRange(context, options);
}

namespace {
MapPointPicker& mapPointPicker() {
  // Empty until setMapPointPicker is called; being a local static, it exists by the first use,
  // however early that is.
  static MapPointPicker picker;
  return picker;
}
}  // namespace

void setMapPointPicker(MapPointPicker picker) { mapPointPicker() = std::move(picker); }

Task<std::optional<data::Point>> Pickers::pickMapPoint(QWidget* context, Workspace* workspace,
                                                        std::optional<data::Point> start, const QString& title) {
  // The registered map picker needs a workspace. Without either of them the user types the two
  // coordinates instead.
  if (workspace && mapPointPicker()) return mapPointPicker()(context, *workspace, start, title);
  auto frame = pickerFrame(context, title, QStringLiteral("Konumu kullan"));
  const QLocale c = QLocale::c();
  auto field = [&](const QString& label, const QString& key, std::optional<double> value, double limit) {
    auto* edit = new QLineEdit(frame.dialog);
    edit->setObjectName(key);
    edit->setMinimumHeight(38);
    auto* validator = new QDoubleValidator(-limit, limit, 7, edit);
    // The same C locale formats, checks and later reads the text. With different locales a decimal
    // separator could pass the check and then fail to be read.
    validator->setLocale(c);
    validator->setNotation(QDoubleValidator::StandardNotation);
    edit->setValidator(validator);
    // Six decimals are filled in, while the validator accepts up to seven typed ones.
    if (value) edit->setText(c.toString(*value, 'f', 6));
    frame.body->addWidget(new components::FieldLabel(label, edit));
    return edit;
  };
  auto* lat = field(QStringLiteral("Enlem"), QStringLiteral("map-point-latitude"),
                    start ? std::optional<double>(start->latitude) : std::nullopt, 90);
  auto* lng = field(QStringLiteral("Boylam"), QStringLiteral("map-point-longitude"),
                    start ? std::optional<double>(start->longitude) : std::nullopt, 180);
  // An empty or out-of-range field is not acceptable input, so the button works only with two
  // complete coordinates.
  auto sync = [lat, lng, ok = frame.ok] { ok->setEnabled(lat->hasAcceptableInput() && lng->hasAcceptableInput()); };
  QObject::connect(lat, &QLineEdit::textChanged, frame.dialog, sync);
  QObject::connect(lng, &QLineEdit::textChanged, frame.dialog, sync);
  // The fields were filled before the signals were connected, so the button's first state has to
  // be set here.
  sync();
  auto chosen = std::make_shared<std::optional<data::Point>>();
  QObject::connect(frame.dialog, &QDialog::accepted, frame.dialog, [lat, lng, chosen] {
    bool okLat = false, okLng = false;
    const double la = QLocale::c().toDouble(lat->text(), &okLat);
    const double lo = QLocale::c().toDouble(lng->text(), &okLng);
    // If either text cannot be read, `chosen` stays empty and even an accepted dialog yields no
    // point.
    if (okLat && okLng) *chosen = data::point(data::pointJson({la, lo}));
  });
  return components::openModal(frame.dialog).next(nullptr, [chosen](const Task<int>& t) -> std::optional<data::Point> {
    if (t.get() != QDialog::Accepted) return std::nullopt;
    return *chosen;
  });
}

// ---- DateRangePicker ------------------------------------------------------------------

DateRangePicker::DateRangePicker(const DateRangeOptions& options, QWidget* parent)
    : QDialog(parent), options_(options) {
  setObjectName(QStringLiteral("date-range-picker"));
  setWindowTitle(options.helpText);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 18, 20, 16);
  layout->setSpacing(10);
  auto* help = components::makeLabel(options.helpText, theme::TextStyle::sectionTitle, this);
  help->setObjectName(QStringLiteral("date-range-help"));
  layout->addWidget(help);
  summary_ = components::makeLabel(QString(), theme::TextStyle::body, this, theme::color(theme::mutedInk));
  summary_->setObjectName(QStringLiteral("date-range-summary"));
  layout->addWidget(summary_);
  calendar_ = makeCalendar(this, options.first, options.last);
  calendar_->setObjectName(QStringLiteral("date-range-calendar"));
  layout->addWidget(calendar_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = components::makeCancelButton(this);
  cancel->setObjectName(QStringLiteral("date-range-cancel"));
  save_ = components::makeButton(QStringLiteral("Kaydet"), QStringLiteral("filled"), this);
  save_->setObjectName(QStringLiteral("date-range-save"));
  buttons->addWidget(cancel);
  buttons->addWidget(save_);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, [this] {
    // Accepting requires both days, so the range copied by pickDateRange is complete.
    if (range()) accept();
  });
  // Listens to clicks, not to selection changes: a click on the day already selected changes no
  // selection, yet it must count, for instance as the end of a one-day range.
  connect(calendar_, &QCalendarWidget::clicked, this, &DateRangePicker::pick);
  if (options.initial && options.initial->start.isValid() && options.initial->end.isValid()) {
    start_ = options.initial->start;
    end_ = options.initial->end;
    calendar_->setSelectedDate(end_);
  } else if (options.last.isValid()) {
    // This only moves the calendar to the last allowed day; start_ stays empty, so no range is
    // chosen yet.
    calendar_->setSelectedDate(options.last);
  }
  sync();
}

// Empty until both days are set. A single day is a range with equal start and end.
std::optional<DateRange> DateRangePicker::range() const {
  if (!start_.isValid() || !end_.isValid()) return std::nullopt;
  return DateRange{start_, end_};
}

// The first click sets the start and the next one the end. A click before the start, or after a
// finished range, begins again: 10 then 14 gives 10–14, and a further click on 12 starts a new
// range at 12. Clicking 10 then 8 moves the start to 8, and 10 twice gives the single day 10. So
// the end is never before the start.
void DateRangePicker::pick(QDate day) {
  if (!day.isValid()) return;
  if ((options_.first.isValid() && day < options_.first) || (options_.last.isValid() && day > options_.last)) return;
  if (!start_.isValid() || end_.isValid() || day < start_) {
    start_ = day;
    end_ = QDate();
  } else {
    end_ = day;
  }
  sync();
}

void DateRangePicker::sync() {
  // With an invalid date Qt clears the formats of all days, which removes the previous highlight
  // before the new one is painted.
  calendar_->setDateTextFormat(QDate(), QTextCharFormat());
  if (start_.isValid()) {
    QTextCharFormat inside;
    inside.setBackground(theme::color(theme::brandSoft));
    inside.setForeground(theme::color(theme::brandDeep));
    // While the end is still open only the start day is marked.
    const QDate last = end_.isValid() ? end_ : start_;
    // Paints at most 401 days, so a very long range does not slow down each click; the range
    // itself is not shortened.
    for (QDate d = start_; d <= last && start_.daysTo(d) <= 400; d = d.addDays(1)) calendar_->setDateTextFormat(d, inside);
    QTextCharFormat edge;
    edge.setBackground(theme::color(theme::brand));
    edge.setForeground(theme::color(theme::white));
    edge.setFontWeight(QFont::Bold);
    // Comes after the loop because a day has one format and the later call replaces the earlier;
    // the other way round the edge days would look like inner ones.
    calendar_->setDateTextFormat(start_, edge);
    if (end_.isValid()) calendar_->setDateTextFormat(end_, edge);
  }
  const QString format = QStringLiteral("dd.MM.yyyy");
  if (!start_.isValid()) {
    summary_->setText(QStringLiteral("Başlangıç günü seçin"));
  } else if (!end_.isValid()) {
    summary_->setText(start_.toString(format) + QStringLiteral(" – Bitiş günü seçin"));
  } else {
    summary_->setText(start_.toString(format) + QStringLiteral(" – ") + end_.toString(format));
  }
  // Keeps the button in step with range(), so it is off while only a start is chosen.
  save_->setEnabled(range().has_value());
}

}  // namespace forms
