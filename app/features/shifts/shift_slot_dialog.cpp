/*
 * Shows one shift slot in a modal dialog and turns clicks into changes sent to the service. The
 * dialog draws from slot_: sync() sets the titles, courier rows and button states from it, and a
 * command's answer or a reload replaces it. A click reaches a command method, which checks the
 * state, asks the user where a question is needed and passes a path and body to run(). run() sets
 * busy_, adds the slot's version and sends; finishWith() clears busy_ and syncs again. Questions
 * and requests finish later, so their continuations hold a QPointer and check that the dialog
 * still exists.
 */
#include "features/shifts/shift_slot_dialog.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/shifts/shift_hours_dialog.h"
#include "features/shifts/shift_picker.h"
#include "features/shifts/shift_rules.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/error_line.h"
#include "kit/kept_rows.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/scrim_dialog.h"
#include "kit/side_panel.h"
#include "kit/status_pill.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace json = boost::json;
using theme::TextStyle;

namespace shifts {

// With a slot end of 18:00 and one courier extended to 18:30, the slot is not over at 18:10 but is
// over at 18:31. The comparisons are strict, so at exactly 18:00 a slot without extensions still
// runs.
bool shiftSlotOver(const json::value& slot, const QDateTime& now) {
  const QDateTime end = QDateTime::fromString(data::textOf(data::member(slot, "endAt")), Qt::ISODateWithMs);
  // An end that cannot be parsed counts as not over, so a missing time does not lock the slot.
  if (!end.isValid() || !(end < now)) return false;
  for (const auto& entry : data::rows(data::member(slot, "couriers"))) {
    const QDateTime own = QDateTime::fromString(data::textOf(data::member(entry, "endAt")), Qt::ISODateWithMs);
    // A courier without a readable end of their own is passed over, which leaves the slot's end to
    // decide for them.
    if (own.isValid() && !(own < now)) return false;
  }
  return true;
}

}  // namespace shifts

namespace {

QString headerTitle(const json::object& slot) {
  return shifts::shiftDateLabel(data::textOf(data::member(slot, "date"))) + QStringLiteral(" · ") +
         shifts::shiftRangeLabel(slot);
}

QString headerSubtitle(const json::object& slot) {
  // get_bool() needs a value that holds a bool, so the type is checked first; anything else reads
  // as not cancelled.
  if (data::member(slot, "cancelled").is_bool() && data::member(slot, "cancelled").get_bool())
    return QStringLiteral("İptal edildi");
  QString text = shifts::shiftFillLabel(slot) + QStringLiteral(" kurye");
  if (data::textOf(data::member(slot, "source")) == QLatin1String("ONE_OFF")) text += QStringLiteral(" · Tek seferlik");
  return text;
}

// Builds the small line under a courier's name from the parts that apply, joined with a middle
// dot. A courier who took the shift themselves and used one break gives "Kendisi aldı · 1 mola";
// with no part the text is empty and the row leaves the line out.
QString courierDetails(const json::value& entry, const QString& slotEndAt) {
  QStringList parts;
  if (data::textOf(data::member(entry, "assignedBy")) == QLatin1String("COURIER"))
    parts << QStringLiteral("Kendisi aldı");
  const QString own = data::textOf(data::member(entry, "endAt"));
  // The courier's end is named when its text differs from the slot's, which is how an extended
  // courier stands out from the others.
  if (!own.isEmpty() && own != slotEndAt) parts << QStringLiteral("Bitiş ") + shifts::shiftClock(own);
  if (const auto used = data::integer(data::member(entry, "breaksUsed")); used > 0)
    parts << QString::number(used) + QStringLiteral(" mola");
  if (!data::member(entry, "breakEndsAt").is_null())
    parts << QStringLiteral("Mola ") + shifts::shiftClock(data::textOf(data::member(entry, "breakEndsAt"))) +
                 QStringLiteral("'e kadar");
  return parts.join(QStringLiteral(" · "));
}

}  // namespace

// Each button stores its minutes and accepts the dialog. The answer comes from the stored value
// and not from the dialog's result code, so closing without a choice gives an empty optional.
Task<std::optional<int>> askShiftExtension(QWidget* context) {
  auto* dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("shift-extend-dialog"));
  dialog->setWindowTitle(QStringLiteral("Vardiyayı Uzat"));
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(components::makeLabel(QStringLiteral("Vardiyayı Uzat"), TextStyle::sectionTitle));
  // Shared between the button handlers and the continuation, because both run after this function
  // has returned.
  auto chosen = std::make_shared<std::optional<int>>();
  for (int minutes : {30, 60, 90, 120}) {
    auto* b = components::makeButton(QString::number(minutes) + QStringLiteral(" dk"), QStringLiteral("text"), dialog);
    b->setObjectName(QStringLiteral("shift-extend-") + QString::number(minutes));
    QObject::connect(b, &QPushButton::clicked, dialog, [dialog, chosen, minutes] {
      *chosen = minutes;
      dialog->accept();
    });
    layout->addWidget(b);
  }
  return components::openModal(dialog).next(nullptr, [chosen](const Task<int>&) { return *chosen; });
}

// Builds the fixed frame once: header, scrolling rows, error line and footer. The contents that
// depend on the slot are filled in by sync().
ShiftSlotDialog::ShiftSlotDialog(Workspace& workspace, json::object slot, OnChanged onChanged, Reload reload,
                                 QWidget* parent)
    : QDialog(parent),
      workspace_(workspace),
      slot_(std::move(slot)),
      onChanged_(std::move(onChanged)),
      reload_(std::move(reload)) {
  setObjectName(QStringLiteral("shift-slot-dialog"));
  // Keeps the dialog 64 pixels lower than its parent, within 320 to 680. A parent 600 high gives
  // 536, one of 900 gives 680, and one of 300 gives 236, which the next line raises to 320.
  const int high = parent ? std::min(680, parent->height() - 64) : 680;
  resize(600, std::max(320, high));
  auto* layout = new QVBoxLayout(this);
  // The header and the rows run to the card's edges; the footer keeps the card's insets.
  layout->setContentsMargins(0, 0, 0, 0);
  loader_ = new velmora_loader::VelmoraLoader(22, QStringLiteral("Yükleniyor"));
  loader_->hide();
  auto* close = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"));
  close->setObjectName(QStringLiteral("shift-slot-close"));
  close->setOnPressed([this] { reject(); });
  auto* title = components::makeLabel(headerTitle(slot_), TextStyle::sectionTitle);
  title->setObjectName(QStringLiteral("shift-slot-title"));
  header_ = new PanelHeader(title, QStringLiteral("VARDİYA"), nullptr, headerSubtitle(slot_), {loader_, close});
  layout->addWidget(header_);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  rows_ = new QVBoxLayout(body);
  rows_->setContentsMargins(20, 8, 20, 8);
  scroll->setWidget(body);
  layout->addWidget(scroll, 1);
  error_ = new components::ErrorLine(QString());
  error_->setObjectName(QStringLiteral("shift-slot-error"));
  error_->setContentsMargins(20, 0, 20, 0);  // in line with the rows and the buttons
  error_->hide();
  layout->addWidget(error_);
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(components::cardInsets(0));
  cancel_ = components::makeButton(QStringLiteral("Vardiyayı İptal Et"), QStringLiteral("text"), this);
  cancel_->setObjectName(QStringLiteral("shift-cancel"));
  theme::setRole(cancel_, "danger");
  connect(cancel_, &QPushButton::clicked, this, [this] { cancelSlot(); });
  hours_ = components::makeButton(QStringLiteral("Saat ve Kişi Sayısı"), QStringLiteral("outlined"), this);
  hours_->setObjectName(QStringLiteral("shift-edit-hours"));
  // Push buttons in a QDialog are auto-default, so Enter could press one of them. Both are
  // switched off to keep a stray Enter from starting a cancellation or an edit.
  hours_->setAutoDefault(false);
  cancel_->setAutoDefault(false);
  connect(hours_, &QPushButton::clicked, this, [this] { editHours(); });
  footer->addWidget(cancel_);
  footer->addStretch(1);
  footer->addWidget(hours_);
  layout->addLayout(footer);
  // Comes last because sync() uses the header, the loader, the row layout and both footer buttons,
  // and these pointers have no value before they are built.
  sync();
}

bool ShiftSlotDialog::cancelled() const {
  return data::member(slot_, "cancelled").is_bool() && data::member(slot_, "cancelled").get_bool();
}
bool ShiftSlotDialog::over() const { return shifts::shiftSlotOver(slot_, workspace_.clock().now()); }
// The strict gate, for adding, replacing, editing hours and cancelling. Removing, extending and
// deciding on a request test just cancelled() and busy_, so they still work once the slot is over.
bool ShiftSlotDialog::editable() const { return !cancelled() && !over() && !busy_; }

// The couriers already on the slot, which the picker leaves out so that nobody is chosen twice.
QSet<QString> ShiftSlotDialog::onSlot() const {
  QSet<QString> ids;
  for (const auto& e : data::rows(data::member(slot_, "couriers")))
    ids.insert(data::textOf(data::member(e, "courierId")));
  return ids;
}

// Falls back to the id when the courier is not on the slot, so a question built from it still
// names someone.
QString ShiftSlotDialog::fullNameOf(const QString& courierId) const {
  for (const auto& e : data::rows(data::member(slot_, "couriers")))
    if (data::sameId(data::member(e, "courierId"), courierId)) return data::textOf(data::member(e, "fullName"));
  return courierId;
}

// Call this after slot_ or busy_ changes. The button states also depend on the clock but are set
// just when this runs, so a button can stay enabled past the slot's end; the commands therefore
// check the state again themselves.
void ShiftSlotDialog::sync() {
  // The rows follow the shown slot, which changes only with a command's answer. They are
  // kept by courier and made again only when the courier's entry changed; busy and
  // editable states are set on the kept rows.
  findChild<QLabel*>(QStringLiteral("shift-slot-title"))->setText(headerTitle(slot_));
  header_->setSubtitle(headerSubtitle(slot_));
  loader_->setVisible(busy_);
  const bool isCancelled = cancelled();
  // live and canEdit differ once the slot is over. At 18:10 on a slot that ended at 18:00, live is
  // true and canEdit false, so "Uzat" and "Çıkar" work while "Değiştir" and "Kurye Ekle" are off.
  const bool live = !isCancelled && !busy_;
  const bool canEdit = editable();
  const QString slotEnd = data::textOf(data::member(slot_, "endAt"));
  const auto entries = data::rows(data::member(slot_, "couriers"));
  // The stretch stays the last item and pushes the rows to the top. It must exist before the add
  // button is inserted, since that position is counted back from it.
  if (rows_->count() == 0) rows_->addStretch(1);
  // "Kurye Ekle" stands under the rows while the slot is not cancelled.
  if (!isCancelled && !addCourier_) {
    addCourier_ = components::makeButton(QStringLiteral("Kurye Ekle"), QStringLiteral("outlined"));
    addCourier_->setObjectName(QStringLiteral("shift-add-courier"));
    addCourier_->setAutoDefault(false);
    connect(addCourier_, &QPushButton::clicked, this, [this] { addCourier(); });
    rows_->insertWidget(rows_->count() - 1, addCourier_, 0, Qt::AlignLeft);
  } else if (isCancelled && addCourier_) {
    // The pointer is cleared along with the drop, because the end of this method tests it before
    // touching the button, and a slot shown as not cancelled later gets a new one.
    kept_rows::drop(rows_, addCourier_);
    addCourier_ = nullptr;
  }
  std::vector<json::value> shown(entries.begin(), entries.end());
  // A null entry stands for the empty list, so the "Kurye yok." line comes and goes like a courier
  // row.
  if (shown.empty()) shown.emplace_back(nullptr);  // the "Kurye yok." line
  // The three functions give a row's key, the text that tells whether it changed, and its widget.
  // The slot's end is part of that text because courierDetails() compares with it: if the slot
  // moves from 18:00 to 19:00, a row must be made again even when its courier's entry is the same.
  kept_rows::follow(
      rows_, courierRows_, shown,
      [](const json::value& entry) {
        return entry.is_null() ? QString() : data::textOf(data::member(entry, "courierId"));
      },
      [slotEnd](const json::value& entry) { return QString::fromStdString(json::serialize(entry)) + u'\n' + slotEnd; },
      [this, slotEnd](const json::value& entry) -> QWidget* {
        if (entry.is_null())
          return components::makeLabel(QStringLiteral("Kurye yok."), TextStyle::body, nullptr,
                                       theme::color(theme::mutedInk));
        // Copied into the handlers below, which outlive this call and the entry it was read from.
        // They look up the rest in slot_ when they run.
        const QString id = data::textOf(data::member(entry, "courierId"));
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("shift-courier-") + id);
        auto* v = new QVBoxLayout(row);
        v->setContentsMargins(0, 6, 0, 6);
        auto* h = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->addWidget(components::makeLabel(data::textOf(data::member(entry, "fullName")), TextStyle::bodyStrong));
        const QString details = courierDetails(entry, slotEnd);
        if (!details.isEmpty())
          texts->addWidget(components::makeLabel(details, TextStyle::small, nullptr, theme::color(theme::mutedInk)));
        h->addLayout(texts, 1);
        const QString status = data::textOf(data::member(entry, "status"));
        auto* pill = new components::StatusPill(status, shifts::courierShiftStatusLabel(status),
                                                shifts::courierShiftStatusTone(status));
        h->addWidget(pill);
        auto* menuButton = new QToolButton;
        menuButton->setObjectName(QStringLiteral("shift-courier-menu-") + id);
        menuButton->setText(QStringLiteral("İşlemler"));
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // QToolButton::setMenu() does not take ownership, so the button is made the menu's parent
        // and the menu goes when the row does.
        auto* menu = new QMenu(menuButton);
        // The object name matters beyond lookup: the loop at the end of this method uses "replace"
        // to pick the action that follows the stricter canEdit.
        menu->addAction(QStringLiteral("Değiştir"), this, [this, id] { replaceCourier(id); })
            ->setObjectName(QStringLiteral("replace"));
        menu->addAction(QStringLiteral("Uzat"), this, [this, id] { extendCourier(id); })
            ->setObjectName(QStringLiteral("extend"));
        menu->addAction(QStringLiteral("Çıkar"), this, [this, id] { removeCourier(id); })
            ->setObjectName(QStringLiteral("remove"));
        menuButton->setMenu(menu);
        h->addWidget(menuButton);
        v->addLayout(h);
        // The box with the two decision buttons exists while a request is pending. Once it is
        // decided the courier's entry differs, so the row is made again without it.
        if (const auto request = shifts::pendingShiftExtension(entry)) {
          auto* box = new QFrame;
          box->setObjectName(QStringLiteral("shift-extension-") + id);
          theme::setRole(box, "warning-box");
          auto* bh = new QHBoxLayout(box);
          bh->addWidget(components::makeLabel(QString::number(data::integer(data::member(*request, "minutes"))) +
                                                  QStringLiteral(" dk uzatma istiyor"),
                                              TextStyle::body),
                        1);
          auto* reject = components::makeButton(QStringLiteral("Reddet"), QStringLiteral("text"), box);
          reject->setObjectName(QStringLiteral("shift-reject-") + id);
          connect(reject, &QPushButton::clicked, this, [this, id] { decide(id, false); });
          auto* approve = components::makeButton(QStringLiteral("Onayla"), QStringLiteral("filled"), box);
          approve->setObjectName(QStringLiteral("shift-approve-") + id);
          connect(approve, &QPushButton::clicked, this, [this, id] { decide(id, true); });
          bh->addWidget(reject);
          bh->addWidget(approve);
          v->addWidget(box);
        }
        return row;
      });
  // Runs over kept and new rows alike, since a kept row still carries the states of the previous
  // sync. The "Kurye yok." label has no buttons and passes through untouched.
  for (const auto& kept : std::as_const(courierRows_)) {
    for (auto* menuButton : kept.widget->findChildren<QToolButton*>()) {
      menuButton->setEnabled(live);
      if (!menuButton->menu()) continue;
      for (QAction* action : menuButton->menu()->actions())
        action->setEnabled(action->objectName() == QLatin1String("replace") ? canEdit : live);
    }
    // The menu button is a QToolButton and not a QPushButton, so this reaches just "Reddet" and
    // "Onayla".
    for (auto* decision : kept.widget->findChildren<QPushButton*>()) decision->setEnabled(live);
  }
  if (addCourier_) addCourier_->setEnabled(canEdit);
  cancel_->setVisible(!isCancelled);
  hours_->setVisible(!isCancelled);
  cancel_->setEnabled(canEdit);
  hours_->setEnabled(canEdit);
}

// The common way out for the commands, one at a time: a call made while another runs is dropped.
// The lock set here is released in finishWith(), so each path below that leaves the dialog open
// must end there.
void ShiftSlotDialog::run(const QString& path, json::object body, const QString& method) {
  if (busy_) return;
  busy_ = true;
  error_->hide();
  sync();
  // Taken before sending, to compare with the id in the reply.
  const QString slotId = data::textOf(data::member(slot_, "id"));
  json::object versioned;
  try {
    // The slot's stamp goes back as read; one that is not a text refuses the command.
    versioned = shifts::shiftVersionBody(slot_, std::move(body));
  } catch (...) {
    finishWith(std::current_exception(), true);
    return;
  }
  QPointer<ShiftSlotDialog> self(this);
  // The answer reaches the page even when this dialog has closed meanwhile.
  auto onChanged = onChanged_;
  auto reload = reload_;
  Task<json::value> sent = workspace_.api().mutate(path, versioned, method);
  sent.then(nullptr, [self, slotId, onChanged, reload](const Task<json::value>& t) {
    // A conflict means slot_ is stale and has to be read again. After other failures it is kept
    // and the error is shown at once.
    if (t.isFailed()) {
      if (self) self->finishWith(t.error(), shifts::isShiftConflict(t.error()));
      return;
    }
    // The reply is taken as the slot only when it is this slot; otherwise the slot is
    // read again.
    const auto answer = api::changedRecord(t.get());
    if (answer && data::sameId(data::member(*answer, "id"), slotId)) {
      // Stored before the page is told, so the dialog already holds the new slot if the callback
      // looks at it. self is tested again afterwards because the callback could close the dialog.
      if (self) self->slot_ = *answer;
      if (onChanged) onChanged(*answer);
      if (self) self->finishWith(nullptr, false);
      return;
    }
    if (self) {
      self->finishWith(nullptr, true);
    } else if (reload) {
      // With the dialog gone there is nothing to unlock or show, so the reload is started for the
      // page's sake and its result is dropped.
      reload().then(nullptr, [](const Task<std::optional<json::object>>&) {});
    }
  });
}

void ShiftSlotDialog::finishWith(std::exception_ptr error, bool readAgain) {
  const QString sentence = error ? api::friendlyError(error) : QString();
  QPointer<ShiftSlotDialog> self(this);
  // Holds its own copy of the sentence and the guarded pointer, because it may run after the
  // reload, when finishWith() has long returned.
  auto finish = [self, sentence] {
    if (!self) return;
    if (!sentence.isEmpty()) {
      self->error_->setMessage(sentence);
      self->error_->show();
    }
    // Must come before sync(), which reads it to hide the loader and enable the buttons.
    self->busy_ = false;
    self->sync();
  };
  if (readAgain && reload_) {
    // busy_ stays set during this read, so no command goes out with the old version. If the read
    // fails or finds no slot, the old one is kept, and finish() still runs to unlock the dialog.
    reload_().then(nullptr, [self, finish](const Task<std::optional<json::object>>& fresh) {
      if (self && fresh.isOk() && fresh.get()) self->slot_ = *fresh.get();
      finish();
    });
    return;
  }
  finish();
}

void ShiftSlotDialog::addCourier() {
  if (!editable()) return;
  shifts::PickOptions options;
  options.exclude = onSlot();
  const QList<json::object> couriers(workspace_.couriers().begin(), workspace_.couriers().end());
  QPointer<ShiftSlotDialog> self(this);
  shifts::pickShiftCouriers(this, couriers, options).then(this, [self](const Task<std::optional<QStringList>>& t) {
    // Closing the picker, a failed task and an empty choice all end here without a request.
    // Otherwise the first chosen id is sent.
    if (!self || !t.isOk() || !t.get() || t.get()->isEmpty()) return;
    // The slot's id is read from slot_ when the answer arrives, and run() adds the version it
    // holds at that moment.
    self->run(shifts::shiftSlotPath(self->workspace_.centerId(), data::textOf(data::member(self->slot_, "id")),
                                    QStringLiteral("couriers")),
              json::object{{"courierId", t.get()->front().toStdString()}});
  });
}

// The courier who leaves is named in the path and the one who takes over in the body. Couriers
// already on the slot, the leaving one included, are not offered.
void ShiftSlotDialog::replaceCourier(const QString& courierId) {
  if (!editable()) return;
  shifts::PickOptions options;
  options.exclude = onSlot();
  options.title = QStringLiteral("Kuryeyi Değiştir");
  const QList<json::object> couriers(workspace_.couriers().begin(), workspace_.couriers().end());
  QPointer<ShiftSlotDialog> self(this);
  shifts::pickShiftCouriers(this, couriers, options)
      .then(this, [self, courierId](const Task<std::optional<QStringList>>& t) {
        if (!self || !t.isOk() || !t.get() || t.get()->isEmpty()) return;
        self->run(shifts::shiftCourierPath(self->workspace_.centerId(), data::textOf(data::member(self->slot_, "id")),
                                           courierId, QStringLiteral("replace")),
                  json::object{{"courierId", t.get()->front().toStdString()}});
      });
}

// Asks first, then sends an empty body to which run() adds the version. The slot may already be
// over.
void ShiftSlotDialog::removeCourier(const QString& courierId) {
  if (cancelled() || busy_) return;
  QPointer<ShiftSlotDialog> self(this);
  components::confirm(this, QStringLiteral("Vardiyadan Çıkar"),
                      fullNameOf(courierId) + QStringLiteral(" vardiyadan çıkarılsın mı?"), QStringLiteral("Çıkar"),
                      true)
      .then(this, [self, courierId](const Task<bool>& yes) {
        if (!self || !yes.isOk() || !yes.get()) return;
        self->run(shifts::shiftCourierPath(self->workspace_.centerId(), data::textOf(data::member(self->slot_, "id")),
                                           courierId, QStringLiteral("remove")),
                  json::object{});
      });
}

void ShiftSlotDialog::extendCourier(const QString& courierId) {
  if (cancelled() || busy_) return;
  QPointer<ShiftSlotDialog> self(this);
  askShiftExtension(this).then(this, [self, courierId](const Task<std::optional<int>>& t) {
    if (!self || !t.isOk() || !t.get()) return;
    // The minutes are one of the four choices of askShiftExtension(); a dialog closed without a
    // choice has returned above.
    self->run(shifts::shiftCourierPath(self->workspace_.centerId(), data::textOf(data::member(self->slot_, "id")),
                                       courierId, QStringLiteral("extend")),
              json::object{{"minutes", *t.get()}});
  });
}

// Answers a courier's pending request. There is no further question, as the two buttons in the row
// are the decision, and both use the same path with a different flag.
void ShiftSlotDialog::decide(const QString& courierId, bool approve) {
  if (cancelled() || busy_) return;
  run(shifts::shiftCourierPath(workspace_.centerId(), data::textOf(data::member(slot_, "id")), courierId,
                               QStringLiteral("extension-decision")),
      json::object{{"approve", approve}});
}

void ShiftSlotDialog::editHours() {
  if (!editable()) return;
  const QDateTime start = QDateTime::fromString(data::textOf(data::member(slot_, "startAt")), Qt::ISODateWithMs);
  // Tells the hours dialog whether the shift is already running. A start that cannot be parsed
  // counts as not started.
  const bool started = start.isValid() && start < workspace_.clock().now();
  QPointer<ShiftSlotDialog> self(this);
  ShiftHoursDialog::ask(this, slot_, started).then(this, [self](const Task<std::optional<ShiftHours>>& t) {
    if (!self || !t.isOk() || !t.get()) return;
    const ShiftHours& hours = *t.get();
    std::optional<json::object> body;
    try {
      body = shifts::shiftEditBody(self->slot_, hours.capacity, hours.end, hours.start);
    } catch (...) {
      // run() has not been reached, so the lock is set by hand. It keeps other commands out while
      // finishWith() reads the slot again, and finishWith() clears it.
      self->busy_ = true;
      self->finishWith(std::current_exception(), true);
      return;
    }
    // Without a body there is no change to send, and the dialog stays as it is.
    if (!body) return;
    // The edit body already carries the version; run adds the same one.
    self->run(shifts::shiftSlotPath(self->workspace_.centerId(), data::textOf(data::member(self->slot_, "id"))), *body,
              QStringLiteral("PATCH"));
  });
}

// The question names the date and hours as shown at the click. The version is added after the user
// agrees, from the slot held then.
void ShiftSlotDialog::cancelSlot() {
  if (!editable()) return;
  QPointer<ShiftSlotDialog> self(this);
  const QString message = shifts::shiftDateLabel(data::textOf(data::member(slot_, "date"))) + QLatin1Char(' ') +
                          shifts::shiftRangeLabel(slot_) + QStringLiteral(" vardiyası iptal edilsin mi?");
  components::confirm(this, QStringLiteral("Vardiyayı İptal Et"), message, QStringLiteral("İptal Et"), true)
      .then(this, [self](const Task<bool>& yes) {
        if (!self || !yes.isOk() || !yes.get()) return;
        self->run(shifts::shiftSlotPath(self->workspace_.centerId(), data::textOf(data::member(self->slot_, "id")),
                                        QStringLiteral("cancel")),
                  json::object{});
      });
}

void ShiftSlotDialog::open(QWidget* context, Workspace& workspace, const json::object& slot, OnChanged onChanged,
                           Reload reload) {
  // The parent is the whole window and not the calling widget, because the constructor derives the
  // dialog's height from it.
  auto* dialog = new ShiftSlotDialog(workspace, slot, std::move(onChanged), std::move(reload),
                                     context ? context->window() : nullptr);
  components::openModal(dialog);
}
