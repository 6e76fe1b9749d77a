/*
 * Two dialogs work together here: one picks couriers from a searchable list, the other creates a
 * one-off shift and opens the first to fill its courier list. The picker filters through
 * offeredShiftCouriers, keeps ticks in chosen_ and publishes them in answer_ only when the user
 * confirms. The shift form checks its texts with the shift rules, posts one body through the
 * workspace's API and leaves the reply in created_. Both are opened through static or free
 * functions that return a task and read the dialog's outcome after it closes, so outcomes are
 * stored before accept() is called.
 */
#include "features/shifts/shift_picker.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/shifts/shift_clock_field.h"
#include "features/shifts/shift_number_field.h"
#include "features/shifts/shift_rules.h"
#include "kit/app_icon_button.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/error_line.h"
#include "kit/field_label.h"
#include "kit/kept_rows.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/search_field.h"
#include "kit/side_panel.h"
#include "kit/status_pill.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;
using theme::TextStyle;

namespace shifts {

// Splits the folded search into terms and keeps a courier when each term occurs somewhere in the
// folded name, in whatever order: "yil ah" can find a name holding both pieces. A blank search
// yields no terms, and all_of over none is true, so it keeps everybody who is not excluded.
QList<json::object> offeredShiftCouriers(const QList<json::object>& couriers, const QSet<QString>& exclude,
                                         const QString& search) {
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  const QStringList terms = data::searchKey(search.trimmed()).split(spaces, Qt::SkipEmptyParts);
  struct Entry {
    bool test;
    QString key;
    json::object courier;
  };
  std::vector<Entry> offered;
  for (const auto& c : couriers) {
    if (exclude.contains(data::textOf(data::member(c, "id")))) continue;
    const QString key = data::searchKey(data::textOf(data::member(c, "fullName")));
    if (!std::all_of(terms.begin(), terms.end(), [&](const QString& t) { return key.contains(t); })) continue;
    // The flag counts only when it is a real JSON true; a missing or differently typed value makes
    // the courier a real one. The folded key is stored so that sorting need not compute it again.
    offered.push_back({data::member(c, "simulated").is_bool() && data::member(c, "simulated").get_bool(), key, c});
  }
  // Real couriers come first, then names in folded order. Being stable, the sort leaves couriers
  // with equal keys in the order they came in.
  std::stable_sort(offered.begin(), offered.end(), [](const Entry& a, const Entry& b) {
    if (a.test != b.test) return !a.test;
    return a.key < b.key;
  });
  QList<json::object> out;
  for (auto& e : offered) out.push_back(std::move(e.courier));
  return out;
}

Task<std::optional<QStringList>> pickShiftCouriers(QWidget* context, const QList<json::object>& couriers,
                                                   PickOptions options) {
  // The picker is parented to the context's window rather than to the widget itself; without a
  // context it has no parent.
  auto* picker = new ShiftCourierPicker(couriers, std::move(options), context ? context->window() : nullptr);
  QPointer<ShiftCourierPicker> guard(picker);
  return components::openModal(picker).next(nullptr, [guard](const Task<int>& t) -> std::optional<QStringList> {
    // An empty list is a valid answer in multiple mode, meaning that nobody is chosen. None means
    // the picker was closed without confirming or no longer exists, so callers must tell the two
    // apart.
    if (t.get() != QDialog::Accepted || !guard) return std::nullopt;
    return guard->answer();
  });
}

}  // namespace shifts

// chosen_ starts from options_.initial and not from the parameter, which has been moved from by
// then. That works because options_ is declared before chosen_, and members are initialised in
// declaration order.
ShiftCourierPicker::ShiftCourierPicker(QList<json::object> couriers, shifts::PickOptions options, QWidget* parent)
    : QDialog(parent), couriers_(std::move(couriers)), options_(std::move(options)), chosen_(options_.initial) {
  setObjectName(QStringLiteral("shift-courier-picker"));
  setWindowTitle(options_.title);
  // As high as the screen allows, at most 560 px (the one-off dialog that opens it is small).
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  // An available height of 600 px gives 536, while 1080 is capped at 560. The resize below never
  // goes under 240, even on a very low screen.
  const int high = screen ? std::min(560, screen->availableGeometry().height() - 64) : 560;
  resize(420, std::max(240, high));
  auto* layout = new QVBoxLayout(this);
  auto* close = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"));
  close->setOnPressed([this] { reject(); });
  layout->addWidget(new PanelHeader(options_.title, QString(), nullptr, QString(), {close}));
  auto* search = new components::SearchField(
      QStringLiteral("Kurye ara"), [this](const QString& t) { setSearch(t); }, true);
  search->setObjectName(QStringLiteral("shift-courier-search"));
  layout->addWidget(search);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  list_ = new QVBoxLayout(body);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(2);
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);
  // The confirm button exists only in multiple mode, so done_ stays null for a single pick and
  // each use of it is preceded by a check.
  if (options_.multiple) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    done_ = components::makeButton(QStringLiteral("Tamam"), QStringLiteral("filled"), this);
    done_->setObjectName(QStringLiteral("shift-pick-done"));
    // Ticks reach answer_ only here. Closing the picker in another way leaves answer_ empty,
    // however many boxes were changed.
    connect(done_, &QPushButton::clicked, this, [this] {
      answer_ = chosen_;
      accept();
    });
    row->addWidget(done_);
    layout->addLayout(row);
  }
  // Comes last because sync() needs list_, and needs done_ if the initial choice is to show on the
  // button.
  sync();
}

void ShiftCourierPicker::setSearch(const QString& text) {
  search_ = text;
  sync();
}

// Runs the same filter as sync(), so the ids come in the order in which the rows are shown.
QStringList ShiftCourierPicker::offeredIds() const {
  QStringList ids;
  for (const auto& c : shifts::offeredShiftCouriers(couriers_, options_.exclude, search_))
    ids << data::textOf(data::member(c, "id"));
  return ids;
}

void ShiftCourierPicker::sync() {
  // The rows are kept by courier while the typed search narrows and widens the list: the
  // row under the pointer stays, and a box keeps its tick.
  const auto offered = shifts::offeredShiftCouriers(couriers_, options_.exclude, search_);
  std::vector<json::value> shown(offered.begin(), offered.end());
  // A null value stands for the "no result" row, so the callbacks below must test for null before
  // reading a courier. Its key is the empty string.
  if (shown.empty()) shown.emplace_back(nullptr);  // "Sonuç yok."
  // Runs on the first sync only, while the layout is still empty; otherwise each keystroke in the
  // search would add another stretch.
  if (list_->count() == 0) list_->addStretch(1);
  kept_rows::follow(
      list_, rows_, shown,
      [](const json::value& c) { return c.is_null() ? QString() : data::textOf(data::member(c, "id")); },
      [](const json::value& c) {
        // Sums up what a row displays, the name and the test mark. The tick is left out because it
        // changes inside the box itself.
        if (c.is_null()) return QString();
        const bool test = data::member(c, "simulated").is_bool() && data::member(c, "simulated").get_bool();
        return data::textOf(data::member(c, "fullName")) + (test ? QStringLiteral("\ntest") : QString());
      },
      [this](const json::value& c) -> QWidget* {
        if (c.is_null())
          return components::makeLabel(QStringLiteral("Sonuç yok."), TextStyle::body, nullptr,
                                       theme::color(theme::mutedInk));
        const QString id = data::textOf(data::member(c, "id"));
        const QString name = data::textOf(data::member(c, "fullName"));
        if (options_.multiple) {
          auto* box = new QCheckBox(name);
          box->setObjectName(QStringLiteral("shift-pick-") + id);
          // Restores the tick from chosen_, which outlives the rows: a courier who was filtered
          // away and comes back is still chosen. It is set before the connection is made, so
          // filling the box does not run the handler.
          box->setChecked(chosen_.contains(id));
          connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
            // Removing before appending keeps each id at most once. The list follows the order of
            // ticking: with [a, b], unticking a and ticking it again gives [b, a].
            chosen_.removeAll(id);
            if (on) chosen_.append(id);
            if (done_)
              done_->setText(chosen_.isEmpty() ? QStringLiteral("Tamam")
                                               : QStringLiteral("Seç · ") + QString::number(chosen_.size()));
          });
          return box;
        }
        auto* row = new QPushButton;
        row->setObjectName(QStringLiteral("shift-pick-") + id);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        row->setMinimumHeight(36);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 4, 8, 4);
        h->addWidget(components::makeLabel(name, TextStyle::body), 1);
        if (data::member(c, "simulated").is_bool() && data::member(c, "simulated").get_bool()) {
          auto* pill = new components::StatusPill(QStringLiteral("TEST"), QStringLiteral("Test"), Tone::neutral);
          h->addWidget(pill);
        }
        // In single mode the click itself is the answer: one id is stored and the dialog closes,
        // without touching chosen_.
        connect(row, &QPushButton::clicked, this, [this, id] {
          answer_ = QStringList{id};
          accept();
        });
        return row;
      });
  // Needed besides the toggle handler because an initial choice causes no toggle. Two preselected
  // couriers show as "Seç · 2" from the start. The count covers all chosen ids, also those the
  // search currently hides.
  if (done_)
    done_->setText(chosen_.isEmpty() ? QStringLiteral("Tamam")
                                     : QStringLiteral("Seç · ") + QString::number(chosen_.size()));
}

// ---- one-off shift ----------------------------------------------------------------------

ShiftFormDialog::ShiftFormDialog(Workspace& workspace, QWidget* parent)
    : QDialog(parent), workspace_(workspace), days_(shifts::oneOffShiftDays(workspace.clock().now())) {
  // days_ was computed from the workspace clock in the initialiser list, so the offered days stay
  // as they were when the dialog was opened.
  setObjectName(QStringLiteral("shift-one-off-dialog"));
  setWindowTitle(QStringLiteral("Tek Seferlik Vardiya Ekle"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(12);
  layout->addWidget(components::makeLabel(QStringLiteral("Tek Seferlik Vardiya Ekle"), TextStyle::sectionTitle));
  date_ = new QComboBox(this);
  date_->setObjectName(QStringLiteral("shift-one-off-date"));
  // Each item shows a readable day and carries the date key as its data. save() sends that data,
  // so the label can change without affecting the request.
  for (const QDate& d : days_)
    date_->addItem(shifts::weekdayName(d.dayOfWeek()) + QLatin1Char(' ') + shifts::shiftDayMonth(d),
                   shifts::shiftDateKey(d));
  layout->addWidget(new components::FieldLabel(QStringLiteral("Gün"), date_));
  auto* hours = new QHBoxLayout;
  // All three fields submit through save(), the same path as the button, so the checks and the
  // busy guard apply to each of them.
  start_ = new ShiftClockField(QStringLiteral("shift-one-off-start"), QStringLiteral("Başlangıç"),
                               QStringLiteral("09:00"), {}, [this] { save(); });
  end_ = new ShiftClockField(QStringLiteral("shift-one-off-end"), QStringLiteral("Bitiş"), QStringLiteral("17:00"), {},
                             [this] { save(); });
  capacity_ = new ShiftNumberField(QStringLiteral("shift-one-off-capacity"), QStringLiteral("Kişi sayısı"),
                                   QStringLiteral("1"), {}, [this] { save(); });
  hours->addWidget(start_);
  hours->addWidget(end_);
  hours->addWidget(capacity_);
  layout->addLayout(hours);
  auto* couriers = new QHBoxLayout;
  couriersLabel_ = components::makeLabel(QString(), TextStyle::body);
  couriersLabel_->setObjectName(QStringLiteral("shift-one-off-couriers"));
  couriersLabel_->setWordWrap(true);
  // Room for two lines of names plus 2 px; a long selection does not stretch the dialog further.
  couriersLabel_->setMaximumHeight(couriersLabel_->fontMetrics().lineSpacing() * 2 + 2);
  couriers->addWidget(couriersLabel_, 1);
  pick_ = components::makeButton(QStringLiteral("Kurye Seç"), QStringLiteral("outlined"), this);
  pick_->setObjectName(QStringLiteral("shift-one-off-pick"));
  // Neither this button nor Cancel may become the auto-default one, or Enter in a field could open
  // the picker or close the form.
  pick_->setAutoDefault(false);
  connect(pick_, &QPushButton::clicked, this, [this] { pickCouriers(); });
  couriers->addWidget(pick_);
  layout->addLayout(couriers);
  error_ = new components::ErrorLine(QString());
  error_->setObjectName(QStringLiteral("shift-one-off-error"));
  error_->hide();
  layout->addWidget(error_);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = components::makeCancelButton(this);
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
  save_ = components::makeBusyButton(QStringLiteral("Ekle"), saveLabel_, QStringLiteral("filled"), this);
  save_->setObjectName(QStringLiteral("shift-one-off-save"));
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  actions->addWidget(cancel_);
  actions->addWidget(save_);
  layout->addLayout(actions);
  // 440 px of content; the dialog takes the height its rows ask for at that width (a
  // wrapped error line's second line included), so it grows when the error line shows
  // instead of squeezing the fields.
  setFixedWidth(440 + 48);
  components::fitHeightToContent(this);
  sync();
}

// Replaces the whole selection instead of adding to it, then refreshes the label.
void ShiftFormDialog::setCourierIds(const QStringList& ids) {
  courierIds_ = ids;
  sync();
}

// Brings the label and the controls in line with courierIds_ and busy_. Call it after changing
// either of them.
void ShiftFormDialog::sync() {
  QStringList names;
  for (const QString& id : courierIds_) {
    // Falls back to the raw id when the workspace has no such courier, so the label still accounts
    // for each chosen id.
    QString name = id;
    for (const auto& c : workspace_.couriers())
      if (data::sameId(data::member(c, "id"), id)) name = data::textOf(data::member(c, "fullName"));
    names << name;
  }
  couriersLabel_->setText(names.isEmpty() ? QStringLiteral("Kurye seçilmedi") : names.join(QStringLiteral(", ")));
  date_->setEnabled(!busy_);
  pick_->setEnabled(!busy_);
  cancel_->setEnabled(!busy_);
  save_->setEnabled(!busy_);
  // The busy state is also shown on the save button's label, and cleared there by the same call
  // once the request ends.
  saveLabel_->setBusy(busy_);
}

void ShiftFormDialog::pickCouriers() {
  if (busy_) return;
  shifts::PickOptions options;
  options.title = QStringLiteral("Kurye Seç");
  options.multiple = true;
  // Hands over the current choice, so the picker opens with those boxes ticked and its answer is
  // the complete new list.
  options.initial = courierIds_;
  // Copies the couriers into a list of its own for the picker, which then does not follow later
  // changes in the workspace.
  const QList<json::object> couriers(workspace_.couriers().begin(), workspace_.couriers().end());
  shifts::pickShiftCouriers(this, couriers, options).then(this, [this](const Task<std::optional<QStringList>>& t) {
    // Takes over the ids only from a confirmed picker. A closed one or a failed task leaves the
    // selection as it was, whereas a confirmed empty list clears it.
    if (t.isOk() && t.get()) setCourierIds(*t.get());
  });
}

void ShiftFormDialog::save() {
  // The fields can call save() too, so disabling the button is not enough to prevent a second
  // request while one is running.
  if (busy_) return;
  if (auto problem = shifts::shiftHoursProblem(start_->text(), end_->text(), capacity_->text())) {
    error_->setMessage(*problem);
    error_->show();
    return;
  }
  // Set before the request starts, so a further save() or pickCouriers() returns at once.
  busy_ = true;
  error_->hide();
  sync();
  // The check above already proved that the text reads as a number, so the fallback 0 is not
  // reached.
  const qint64 capacity = shifts::readWholeNumber(capacity_->text()).value_or(0);
  const auto body =
      shifts::oneOffShiftBody(capacity, courierIds_, date_->currentData().toString(), end_->text(), start_->text());
  // The reply may arrive after the dialog is gone. The callback therefore touches members only
  // through this guarded pointer, after testing it.
  QPointer<ShiftFormDialog> self(this);
  workspace_.api()
      .mutate(shifts::shiftsPath(workspace_.centerId()), body)
      .then(this, [self](const Task<json::value>& t) {
        if (!self) return;
        // Cleared for success and failure alike; after a failure the form stays open with its
        // texts and can be saved again.
        self->busy_ = false;
        if (t.isOk()) {
          // A reply that is not the slot is not taken as one.
          self->created_ = api::changedRecord(t.get());
          // created_ is filled before accept(), because open() reads it once the dialog has
          // closed.
          self->sync();
          self->accept();
          return;
        }
        self->error_->setMessage(api::friendlyError(t.error()));
        self->error_->show();
        self->sync();
      });
}

// Separates two kinds of "nothing": none means the dialog was not accepted, while a Saved with an
// empty slot means that a save went through but no slot can be handed over, either because the
// reply was not one or because the dialog is already gone.
Task<std::optional<ShiftFormDialog::Saved>> ShiftFormDialog::open(QWidget* context, Workspace& workspace) {
  auto* dialog = new ShiftFormDialog(workspace, context ? context->window() : nullptr);
  QPointer<ShiftFormDialog> guard(dialog);
  return components::openModal(dialog).next(nullptr, [guard](const Task<int>& t) -> std::optional<Saved> {
    if (t.get() != QDialog::Accepted) return std::nullopt;
    return Saved{guard ? guard->created() : std::nullopt};
  });
}
