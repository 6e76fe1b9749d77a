/*
 * Two lists for a centre: its staff accounts, with forms to add and edit them, and its open device
 * sessions, with an activity view and a way to end them. Both follow the same path: load reads the
 * records into rows_, sync matches them to kept row widgets by id, rowFor makes a row the first
 * time an id appears, and fill writes the current values into it. Buttons hold only an id and look
 * up the record when clicked. The account list also needs the right to manage staff; without it
 * only a lock notice is built.
 */
#include "features/shifts/staff_accounts.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/error_line.h"
#include "kit/info_line.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/panel.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/status_pill.h"
#include "kit/text_helpers.h"
#include "kit/kept_rows.h"
#include "kit/forms/contract_dialog.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace json = boost::json;
using theme::TextStyle;

namespace {

QFrame* rule() {
  auto* line = new QFrame;
  line->setFixedHeight(1);
  theme::setRole(line, "rule");
  return line;
}

QString text(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

// A row that runs an action when clicked outside its buttons.
class ClickRow : public QWidget {
 public:
  explicit ClickRow(std::function<void()> onClick) : onClick_(std::move(onClick)) { setCursor(Qt::PointingHandCursor); }

 protected:
  // The release must fall inside the row, so pressing and then dragging off cancels the click. A
  // button in the row takes its own mouse events, so pressing it does not also run the row's
  // action.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

namespace staff_accounts {
QString staffPath(const QString& id) { return QStringLiteral("/center/accounts/staff/") + api::segment(id); }
}  // namespace staff_accounts

// The right is read once, here, and stays fixed for the widget's life. The widget takes over the
// header widgets in both cases: they join the layout, or are deleted when the list is locked.
StaffAccounts::StaffAccounts(Workspace& workspace, QList<QWidget*> header, QWidget* parent)
    : QWidget(parent), workspace_(workspace), locked_(!workspace.api().canManageStaff()) {
  setObjectName(QStringLiteral("staff-accounts"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  if (locked_) {
    // The page checks the right itself: nothing of the list is built without it.
    for (QWidget* w : header) w->deleteLater();
    auto* lock = new components::EmptyState(QStringLiteral("Alt hesapları yalnız ana yetkili yönetebilir."), QString(),
                                            QStringLiteral("lock"));
    lock->setObjectName(QStringLiteral("staff-locked"));
    layout->addWidget(lock);
    layout->addStretch(1);
    // The button, error line and list are not created on this path, which is why load, edit and
    // sync each test locked_ before doing anything else.
    return;
  }
  for (QWidget* w : header) layout->addWidget(w);
  auto* top = new QHBoxLayout;
  top->addWidget(components::makeLabel(QStringLiteral("Takip Merkezi Alt Hesapları"), TextStyle::sectionTitle), 1);
  add_ = components::makeButton(QStringLiteral("Alt Hesap Ekle"), QStringLiteral("filled"));
  add_->setObjectName(QStringLiteral("staff-add"));
  connect(add_, &QPushButton::clicked, this, [this] { edit(); });
  top->addWidget(add_);
  layout->addLayout(top);
  auto* roles = new QWidget;
  auto* rv = new QVBoxLayout(roles);
  rv->setContentsMargins(0, 0, 0, 0);
  rv->addWidget(new components::InfoLine(QStringLiteral("Operasyon"), QStringLiteral("Sipariş ve kurye yönetimi.")));
  rv->addWidget(
      new components::InfoLine(QStringLiteral("Muhasebe"), QStringLiteral("Para hareketleri ve ücret ayarları.")));
  rv->addWidget(new components::InfoLine(QStringLiteral("Yalnız Görüntüleme"), QStringLiteral("Kayıtları inceleme.")));
  layout->addWidget(new components::SectionCard(QStringLiteral("Yetki Türleri"), roles));
  errorLine_ = new components::ErrorLine(QString(), [this] { load(); });
  errorLine_->setObjectName(QStringLiteral("staff-error"));
  layout->addWidget(errorLine_);
  auto* panelBody = new QWidget;
  auto* pv = new QVBoxLayout(panelBody);
  pv->setContentsMargins(0, 0, 0, 0);
  pv->setSpacing(0);
  caption_ = components::makeLabel(QString(), TextStyle::overline, nullptr, theme::color(theme::mutedInk));
  caption_->setObjectName(QStringLiteral("staff-caption"));
  caption_->setContentsMargins(16, 10, 16, 10);
  pv->addWidget(caption_);
  list_ = new QVBoxLayout;
  list_->setSpacing(0);
  pv->addLayout(list_);
  layout->addWidget(new components::Panel(panelBody));
  layout->addStretch(1);
  shownCenter_ = workspace_.centerId();
  connect(&workspace_, &Workspace::changed, this, [this] {
    // The workspace can announce other changes too, and only a different centre calls for a new
    // read.
    if (workspace_.centerId() == shownCenter_) return;
    shownCenter_ = workspace_.centerId();
    load();
  });
  sync();
  load();
}

// Reads the accounts of the current centre. On failure the rows already shown stay and the error
// line appears above them; the next good read clears it.
void StaffAccounts::load() {
  if (locked_) return;
  // If read 3 is out for one centre and a switch to another starts read 4, reply 3 no longer
  // matches and cannot put the first centre's accounts in the list.
  const int serial = ++readSerial_;
  QPointer<StaffAccounts> self(this);
  api::expectList(workspace_.api().request(workspace_.scope(QStringLiteral("/center/accounts/staff"))))
      .then(this, [self, serial](const Task<json::value>& t) {
        // A read overtaken by a later one (after a create, or for another centre) is dropped.
        if (!self || serial != self->readSerial_) return;
        if (t.isOk()) {
          self->rows_.clear();
          for (const auto& r : data::rows(t.get())) self->rows_.append(r.as_object());
          self->error_.reset();
        } else {
          self->error_ = api::friendlyError(t.error());
        }
        self->sync();
      });
}

// Opens the form to change the given account, or to create one when none is given. busy_ allows
// one form at a time, so each way out of here has to clear it and sync, or the buttons would stay
// disabled.
void StaffAccounts::edit(const std::optional<json::object>& account) {
  if (locked_ || busy_) return;
  busy_ = true;
  // Disables the add and edit buttons before the form opens.
  sync();
  forms::ContractOptions options;
  QString path;
  QString schema;
  QString title;
  if (account) {
    path = staff_accounts::staffPath(text(*account, "id"));
    schema = QStringLiteral("UpdateCenterStaffInputSchema");
    title = QStringLiteral("Alt Hesabı Düzenle");
    options.method = QStringLiteral("PATCH");
    // The form starts from the whole record as last read.
    options.initial = *account;
    // Reading the stamp can throw, and at this point no form is open whose end would clear busy_,
    // so the catch does it.
    try {
      // The account's stamp goes back as read; one that is not a text refuses the edit and
      // the list is read again.
      options.hidden =
          json::object{{"expectedUpdatedAt", api::stampAsRead(data::member(*account, "updatedAt"), api::Stamp::text)}};
    } catch (...) {
      components::notice(this, api::friendlyError(std::current_exception()), true);
      busy_ = false;
      sync();
      load();
      return;
    }
  } else {
    path = QStringLiteral("/center/accounts/staff");
    schema = QStringLiteral("CreateCenterStaffInputSchema");
    title = QStringLiteral("Yeni Alt Hesap");
    options.method = QStringLiteral("POST");
    // A new account starts with this role chosen in the form.
    options.initial = json::object{{"centerStaffRole", "OPERATIONS"}};
    // The centre is fixed when the form opens, so switching centres meanwhile does not change
    // where the account is created.
    options.hidden = json::object{{"centerId", workspace_.centerId().toStdString()}};
  }
  QPointer<StaffAccounts> self(this);
  forms::editContract(this, workspace_, path, schema, title, std::move(options))
      .then(this, [self](const Task<std::optional<json::value>>& t) {
        if (!self) return;
        // Saving, cancelling and failing all continue below; only a failure adds a notice. The
        // list is read again in each case.
        if (t.isFailed()) components::notice(self, api::friendlyError(t.error()), true);
        self->busy_ = false;
        self->sync();
        self->load();
      });
}

// Brings the widgets in line with rows_, error_ and busy_. It is safe to repeat, because rows are
// reused and only ids not seen before create widgets.
void StaffAccounts::sync() {
  if (locked_) return;
  add_->setEnabled(!busy_);
  errorLine_->setVisible(error_.has_value());
  if (error_) errorLine_->setMessage(*error_);
  caption_->setText(components::turkishCaps(QStringLiteral("Hesaplar · ") + QString::number(rows_.size())));
  // Made once and kept as the first item of list_, shown or hidden as needed. The account rows
  // rely on it holding position 0.
  if (!none_) {
    none_ = components::makeLabel(QStringLiteral("Henüz alt hesap yok."), TextStyle::body, nullptr,
                                  theme::color(theme::mutedInk));
    none_->setContentsMargins(16, 12, 16, 16);
    list_->addWidget(none_);
  }
  none_->setVisible(rows_.isEmpty());
  // Rows are kept by id: a read changes the shown rows' texts, adds the new ones and drops
  // the ones gone, in the list's order.
  QSet<QString> seen;
  int index = 1;  // after the empty line
  for (const auto& account : rows_) {
    const QString id = text(account, "id");
    // The first record of an id wins. A repeated one would place the same widget twice and throw
    // off the positions after it.
    if (seen.contains(id)) continue;
    // The reference points into the hash and holds only until another row is inserted, so it must
    // not be kept beyond this pass.
    Row& row = rowFor(id);
    fill(row, id, account);
    // The line sits above its row, so the first row, at index 1, hides it and the rows from index
    // 2 on show it.
    row.rule->setVisible(index > 1);
    kept_rows::place(list_, row.widget, index);
    seen.insert(id);
    ++index;
  }
  // With rows a, b, c on screen and a reply of c, a, the loop puts c at 1 and a at 2, and this
  // removes b.
  kept_rows::dropNotSeen(rowWidgets_, seen, list_, [](const auto& row) { return row.widget; });
}

// Null when the id has no row.
QWidget* StaffAccounts::rowWidget(const QString& id) const {
  const auto it = rowWidgets_.constFind(id);
  return it == rowWidgets_.constEnd() ? nullptr : it->widget;
}

// Returns the row for an id, building it without account data if it is new. The caller must fill
// it afterwards, since the labels start empty and the end of the row has no widget yet.
StaffAccounts::Row& StaffAccounts::rowFor(const QString& id) {
  auto it = rowWidgets_.find(id);
  if (it != rowWidgets_.end()) return *it;
  Row row;
  row.widget = new QWidget;
  auto* outer = new QVBoxLayout(row.widget);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  row.rule = rule();
  outer->addWidget(row.rule);
  auto* line = new QWidget;
  line->setObjectName(QStringLiteral("staff-row-") + id);
  line->setFixedHeight(52);
  auto* h = new QHBoxLayout(line);
  h->setContentsMargins(16, 4, 16, 4);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  row.name = components::makeLabel(QString(), TextStyle::bodyStrong);
  texts->addWidget(row.name);
  row.detail = components::makeLabel(QString(), TextStyle::small, nullptr, theme::color(theme::mutedInk));
  texts->addWidget(row.detail);
  h->addLayout(texts, 1);
  row.status = new components::StatusPill(QStringLiteral("ACTIVE"));
  h->addWidget(row.status);
  auto* end = new QWidget;
  // A fixed width keeps the status pills in line whether the row ends in a button or a label.
  end->setFixedWidth(84);
  row.end = new QHBoxLayout(end);
  row.end->setContentsMargins(0, 0, 0, 0);
  h->addWidget(end);
  outer->addWidget(line);
  // The hash stores a copy of the struct, so later changes must go through the returned reference
  // and not the local one.
  return *rowWidgets_.insert(id, row);
}

// Writes an account into its row. Texts are set on each call, while the widget at the end is
// replaced only when the role moves to or from owner, so an ordinary refresh leaves a focused
// button alone.
void StaffAccounts::fill(Row& row, const QString& id, const json::object& account) {
  row.name->setText(text(account, "fullName"));
  const QString role = text(account, "centerStaffRole");
  QStringList parts{data::label(role.isEmpty() ? QStringLiteral("OWNER") : role)};
  if (!text(account, "email").isEmpty()) parts << text(account, "email");
  // Blank parts are removed before joining, so a missing label does not leave a separator at the
  // start.
  parts.removeAll(QString());
  row.detail->setText(parts.join(QStringLiteral(" · ")));
  const QString status = text(account, "status");
  row.status->set(status.isEmpty() ? QStringLiteral("ACTIVE") : status);
  const bool owner = role == QLatin1String("OWNER");
  if (row.owner != owner) {
    // Only the end of the row changes with the role: the owner has no edit.
    if (row.endWidget) {
      // deleteLater frees the widget only once the event loop runs. Until then it must already be
      // out of the layout, hidden and without a parent, or it would appear next to its
      // replacement.
      row.end->removeWidget(row.endWidget);
      row.endWidget->hide();
      row.endWidget->setParent(nullptr);
      row.endWidget->deleteLater();
    }
    if (owner) {
      auto* label = components::makeLabel(QStringLiteral("Ana yetkili"), TextStyle::small, nullptr,
                                          theme::color(theme::mutedInk));
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      label->setObjectName(QStringLiteral("staff-owner-") + id);
      row.endWidget = label;
    } else {
      auto* editButton = components::makeButton(QStringLiteral("Düzenle"), QStringLiteral("text"));
      editButton->setObjectName(QStringLiteral("staff-edit-") + id);
      // The button edits the account as last read, not as it was when the row was made.
      connect(editButton, &QPushButton::clicked, this, [this, id] {
        // edit takes an optional, so the record is copied for the call and does not depend on
        // rows_ staying the same.
        for (const auto& a : rows_)
          if (data::sameId(data::member(a, "id"), id)) return edit(a);
      });
      row.endWidget = editButton;
    }
    row.end->addWidget(row.endWidget);
    row.owner = owner;
  }
  // Runs on every fill, outside the role check, because busy_ changes far more often than the
  // role.
  if (!owner) row.endWidget->setEnabled(!busy_);
}

// ---- device sessions ------------------------------------------------------------------------

namespace device_sessions {

// Shifts the time by three hours but leaves it marked as UTC, so printing it gives the UTC+3 clock
// on a machine in any zone: 21:30 UTC prints as 00:30 of the next day. The result is for display
// only, as it no longer names the same instant. A text that cannot be parsed gives nothing.
static std::optional<QDateTime> localTime(const QString& value) {
  const QDateTime t = QDateTime::fromString(value, Qt::ISODateWithMs);
  if (!t.isValid()) return std::nullopt;
  const QDateTime local = t.toUTC().addSecs(3 * 3600);  // still in UTC, read as UTC+3
  return local;
}

// The long form with year and seconds, for the activity list. An unreadable time gives an empty
// text.
QString deviceActivityTime(const QString& value) {
  const auto t = localTime(value);
  return t ? QLocale(QLocale::Turkish, QLocale::Turkey).toString(*t, QStringLiteral("d MMMM yyyy HH:mm:ss"))
           : QString();
}

// The short form for a session row. An unreadable time comes back empty, and fill then drops it
// from the detail line.
QString lastUsedLabel(const QString& value) {
  const auto t = localTime(value);
  return t ? QLocale(QLocale::Turkish, QLocale::Turkey).toString(*t, QStringLiteral("d MMM HH:mm")) : QString();
}

// An unknown code is shown as it came, so a new kind of event still appears in the list.
QString eventLabel(const QString& code) {
  if (code == QLatin1String("SIGN_IN")) return QStringLiteral("Giriş yaptı");
  if (code == QLatin1String("OPEN")) return QStringLiteral("Açıldı");
  if (code == QLatin1String("CLOSE")) return QStringLiteral("Kapandı");
  return code;
}

}  // namespace device_sessions

// Builds the card and starts the first read. The footer is optional and, when given, becomes part
// of the card below a dividing line.
DeviceSessions::DeviceSessions(Workspace& workspace, QWidget* footer, QWidget* parent)
    : QWidget(parent), workspace_(workspace) {
  auto* body = new QWidget;
  auto* v = new QVBoxLayout(body);
  v->setContentsMargins(0, 0, 0, 0);
  auto* stackHost = new QWidget;
  stack_ = new QStackedLayout(stackHost);
  // The order of the first two pages matters: sync selects the loader as index 0 and the error
  // line as index 1.
  stack_->addWidget(new velmora_loader::VelmoraLoadingView(48));
  errorLine_ = new components::ErrorLine(QString(), [this] { load(); });
  stack_->addWidget(errorLine_);
  empty_ = components::makeLabel(QStringLiteral("Açık oturum yok."), TextStyle::body, nullptr,
                                 theme::color(theme::mutedInk));
  stack_->addWidget(empty_);
  listHost_ = new QWidget;
  list_ = new QVBoxLayout(listHost_);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(0);
  stack_->addWidget(listHost_);
  v->addWidget(stackHost);
  if (footer) {
    v->addWidget(rule());
    v->addWidget(footer);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* card = new components::SectionCard(QStringLiteral("Giriş Yapılan Cihazlar"), body);
  card->setObjectName(QStringLiteral("device-sessions"));
  layout->addWidget(card);
  sync();
  load();
}

// Reads the open sessions of the current centre. rows_ stays unset until a read succeeds, which
// lets sync tell "not read yet" from "no sessions".
void DeviceSessions::load() {
  QPointer<DeviceSessions> self(this);
  workspace_.api()
      .request(QStringLiteral("/center/accounts/staff/sessions?centerId=") +
               QString::fromUtf8(QUrl::toPercentEncoding(workspace_.centerId())))
      .then(this, [self](const Task<json::value>& t) {
        if (!self) return;
        if (t.isOk()) {
          QList<json::object> rows;
          for (const auto& r : data::rows(t.get())) rows.append(r.as_object());
          self->rows_ = rows;
          self->error_.reset();
        } else {
          // rows_ is left alone here, and sync looks at it first, so a failure after a good read
          // keeps the list on screen.
          self->error_ = api::friendlyError(t.error());
        }
        self->sync();
      });
}

// Asks for confirmation, ends the session on the server and then removes it from the list without
// another read. The row stays until the server has agreed, and a refusal only shows a notice.
void DeviceSessions::end(const json::object& session) {
  // Copied because the session passed in may be gone by the time the answer and the reply arrive.
  const QString id = text(session, "deviceSessionId");
  QPointer<DeviceSessions> self(this);
  components::confirm(this, QStringLiteral("Oturumu Sonlandır"),
                      text(session, "deviceLabel") + QStringLiteral(" · ") + text(session, "fullName"),
                      QStringLiteral("Sonlandır"), true)
      .then(this, [self, id](const Task<bool>& yes) {
        if (!self || !yes.isOk() || !yes.get()) return;
        self->workspace_.api()
            .mutate(QStringLiteral("/center/accounts/staff/sessions/") + api::segment(id) + QStringLiteral("/end"),
                    json::object{})
            .then(self, [self, id](const Task<json::value>& t) {
              if (!self) return;
              if (!t.isOk()) {
                components::notice(self, api::friendlyError(t.error()), true);
                return;
              }
              if (!self->rows_) return;
              QList<json::object> kept;
              // Filters the rows as they are when the reply comes, so a read finished in the
              // meantime is not undone.
              for (const auto& r : *self->rows_)
                if (!data::sameId(data::member(r, "deviceSessionId"), id)) kept.append(r);
              self->rows_ = kept;
              self->sync();
            });
      });
}

// Opens a dialog with the recorded events of one session. It shows a loader first, and the reply
// puts either an error, an empty note or the list in its place.
void DeviceSessions::activity(const json::object& session) {
  auto* dialog = new QDialog(window());
  dialog->setObjectName(QStringLiteral("device-activity-dialog"));
  dialog->setWindowTitle(text(session, "deviceLabel"));
  auto* v = new QVBoxLayout(dialog);
  v->addWidget(components::makeLabel(text(session, "deviceLabel"), TextStyle::sectionTitle));
  auto* area = new QWidget;
  // The fixed size keeps the dialog from jumping when the loader gives way to the reply.
  area->setFixedSize(420, 420);
  auto* stack = new QStackedLayout(area);
  stack->addWidget(new velmora_loader::VelmoraLoadingView(48));
  v->addWidget(area);
  auto* close = components::makeButton(QStringLiteral("Kapat"), QStringLiteral("text"), dialog);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  v->addWidget(close, 0, Qt::AlignRight);
  // The stack belongs to this area, so the guard tells whether the stack can still be used when
  // the reply arrives.
  QPointer<QWidget> guard(area);
  workspace_.api()
      .request(QStringLiteral("/center/accounts/staff/sessions/") + api::segment(text(session, "deviceSessionId")) +
               QStringLiteral("/activity"))
      .then(dialog, [guard, stack](const Task<json::value>& t) {
        if (!guard) return;
        QWidget* shown = nullptr;
        if (!t.isOk()) {
          shown = components::makeLabel(api::friendlyError(t.error()), TextStyle::body, nullptr,
                                        theme::toneStrong(Tone::danger));
          // An error message can be wider than the 420 pixels of the area.
          static_cast<QLabel*>(shown)->setWordWrap(true);
        } else if (data::rows(t.get()).empty()) {
          shown = components::makeLabel(QStringLiteral("Kayıt yok."), TextStyle::body, nullptr,
                                        theme::color(theme::mutedInk));
        } else {
          auto* scroll = new QScrollArea;
          scroll->setObjectName(QStringLiteral("device-activity-list"));
          scroll->setWidgetResizable(true);
          scroll->setFrameShape(QFrame::NoFrame);
          auto* list = new QWidget;
          auto* lv = new QVBoxLayout(list);
          bool first = true;
          for (const auto& e : data::rows(t.get())) {
            // Lines go between entries only, so none is drawn above the first.
            if (!first) lv->addWidget(rule());
            first = false;
            auto* h = new QHBoxLayout;
            h->addWidget(components::makeLabel(device_sessions::eventLabel(text(e, "event")), TextStyle::bodyStrong),
                         1);
            auto* at = components::makeLabel(device_sessions::deviceActivityTime(text(e, "at")), TextStyle::small,
                                             nullptr, theme::color(theme::mutedInk));
            at->setTextInteractionFlags(Qt::TextSelectableByMouse);
            h->addWidget(at);
            lv->addLayout(h);
          }
          lv->addStretch(1);
          scroll->setWidget(list);
          shown = scroll;
        }
        // The loader stays in the stack behind the new page and goes away with the dialog.
        stack->addWidget(shown);
        stack->setCurrentWidget(shown);
      });
  components::openModal(dialog);
}

// Picks one of the four pages. Known rows come before an error, so the error line is reached only
// while no read has succeeded.
void DeviceSessions::sync() {
  if (!rows_) {
    stack_->setCurrentIndex(error_ ? 1 : 0);
    if (error_) errorLine_->setMessage(*error_);
    return;
  }
  if (rows_->isEmpty()) {
    stack_->setCurrentWidget(empty_);
    return;
  }
  // Rows are kept by session id: a change updates the shown rows, adds the new ones and
  // drops the ones gone, in the reply's order, so focus, hover and an open confirmation stay.
  QSet<QString> seen;
  // Counting starts at 0 because the empty label is a page of the stack here, not an item of this
  // list as it is for the accounts.
  int index = 0;
  for (const auto& s : *rows_) {
    const QString id = text(s, "deviceSessionId");
    // A repeated session id keeps its first record and its single row.
    if (seen.contains(id)) continue;
    Row& row = rowFor(id);
    fill(row, id, s);
    kept_rows::place(list_, row.widget, index);
    seen.insert(id);
    ++index;
  }
  kept_rows::dropNotSeen(rowWidgets_, seen, list_, [](const auto& row) { return row.widget; });
  stack_->setCurrentWidget(listHost_);
}

QWidget* DeviceSessions::rowWidget(const QString& id) const {
  const auto it = rowWidgets_.constFind(id);
  return it == rowWidgets_.constEnd() ? nullptr : it->widget;
}

// Finds a session in the latest read and returns a copy, which stays valid if rows_ is replaced
// while a dialog is open. Nothing is returned for a session no longer listed, and a click on its
// row then does nothing.
std::optional<json::object> DeviceSessions::sessionOf(const QString& id) const {
  if (rows_) {
    for (const auto& s : *rows_)
      if (data::sameId(data::member(s, "deviceSessionId"), id)) return s;
  }
  return std::nullopt;
}

// Returns the row of a session, making it on first use with its icon and empty labels. fill adds
// the texts and the widget at the end.
DeviceSessions::Row& DeviceSessions::rowFor(const QString& id) {
  auto it = rowWidgets_.find(id);
  if (it != rowWidgets_.end()) return *it;
  Row row;
  // The row acts on the session as last read, not as it was when the row was made.
  row.widget = new ClickRow([this, id] {
    if (auto session = sessionOf(id)) activity(*session);
  });
  row.widget->setObjectName(QStringLiteral("device-session-") + id);
  row.line = new QHBoxLayout(row.widget);
  row.line->setContentsMargins(0, 8, 0, 8);
  auto* icon = new QLabel;
  icon->setPixmap(theme::iconPixmap(QStringLiteral("keyboard"), theme::color(theme::mutedInk), 20));
  row.line->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  row.label = components::makeLabel(QString(), TextStyle::bodyStrong);
  texts->addWidget(row.label);
  row.detail = components::makeLabel(QString(), TextStyle::small, nullptr, theme::color(theme::mutedInk));
  texts->addWidget(row.detail);
  row.line->addLayout(texts, 1);
  return *rowWidgets_.insert(id, row);
}

// Writes a session into its row. The detail line joins only the parts that have a text: with no
// role and no readable time it is just the name and the email.
void DeviceSessions::fill(Row& row, const QString& id, const json::object& s) {
  row.label->setText(text(s, "deviceLabel"));
  QStringList parts{text(s, "fullName"),
                    text(s, "centerStaffRole").isEmpty() ? QString() : data::label(text(s, "centerStaffRole")),
                    text(s, "email"), device_sessions::lastUsedLabel(text(s, "lastUsedAt"))};
  parts.removeAll(QString());
  row.detail->setText(parts.join(QStringLiteral(" · ")));
  // Anything but a true boolean means another device, whose row gets the end button.
  const bool current = data::member(s, "current").is_bool() && data::member(s, "current").get_bool();
  // With the flag unchanged the end widget is kept and the call stops here, so whatever must be
  // refreshed on each read belongs above this line.
  if (row.current == current) return;
  // Only the end of the row changes with the flag: this device has no end button.
  if (row.endWidget) {
    row.line->removeWidget(row.endWidget);
    row.endWidget->hide();
    row.endWidget->setParent(nullptr);
    row.endWidget->deleteLater();
  }
  if (current) {
    auto* here = components::makeLabel(QStringLiteral("Bu cihaz"), TextStyle::bodyStrong, nullptr,
                                       theme::toneStrong(Tone::success));
    here->setObjectName(QStringLiteral("device-session-current"));
    row.endWidget = here;
  } else {
    auto* endButton = components::makeButton(QStringLiteral("Oturumu Sonlandır"), QStringLiteral("text"));
    endButton->setObjectName(QStringLiteral("device-session-end-") + id);
    theme::setRole(endButton, "danger");
    // The button sits inside the clickable row but takes the click itself, so ending a session
    // does not also open its activity.
    connect(endButton, &QPushButton::clicked, this, [this, id] {
      if (auto session = sessionOf(id)) end(*session);
    });
    row.endWidget = endButton;
  }
  row.line->addWidget(row.endWidget);
  row.current = current;
}
