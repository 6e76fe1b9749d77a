/*
 * Covers both ends of reporting a message: the dialog that files a report, and the list where a
 * centre decides on the reports it received. reportMessage opens the dialog and gives true once
 * the service has confirmed the report. ContentReportsView loads the reports, filters them by
 * centre and tab, and keeps one ContentReportCard for each. A card sends its decision and calls
 * back to the view, which changes its reload key and refreshes the badges. Both the dialog and the
 * card compare the service's reply with what they sent before they announce success.
 */
#include "features/messages/content_reports.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/field_label.h"
#include "kit/filter_tabs.h"
#include "kit/info_line.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/plain_text.h"
#include "kit/resource_view.h"
#include "kit/status_pill.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace json = boost::json;

namespace content_reports {

// Builds the body of a new report. Details are trimmed and left out when two characters or fewer
// remain, so "ok" is not sent while "spam" is. The dialog refuses one or two characters before it
// gets here, which leaves the empty case.
json::object contentReportBody(const QString& messageId, const QString& contentType, const QString& details,
                               const QString& reason) {
  json::object body{{"contentType", contentType.toStdString()},
                    {"contentId", messageId.toStdString()},
                    {"reason", reason.toStdString()}};
  const QString trimmed = details.trimmed();
  if (trimmed.size() > 2) body["details"] = trimmed.toStdString();
  return body;
}

namespace {

// The codes the service receives, in the order of the radio buttons. The visible words come from
// data::label, and the array's length must match its entries.
const char* const kReasons[4] = {"HARASSMENT_OR_THREAT", "HATEFUL_OR_ABUSIVE", "SPAM_OR_FRAUD", "PERSONAL_DATA"};

// Asks for a reason and optional details, then files the report. sending_ guards the time between
// the request and its reply: the fields are disabled and the dialog cannot be dismissed. It closes
// as accepted only after a matching reply, and after a failure it stays open with the user's
// input.
class ReportMessageDialog : public QDialog {
 public:
  ReportMessageDialog(Workspace& workspace, QString contentType, json::object message, QWidget* parent)
      : QDialog(parent), workspace_(workspace), contentType_(std::move(contentType)), message_(std::move(message)) {
    setObjectName(QStringLiteral("report-message-dialog"));
    setWindowTitle(QStringLiteral("Mesajı Şikâyet Et"));
    setFixedWidth(460);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setSpacing(10);
    v->addWidget(components::makeLabel(QStringLiteral("Mesajı Şikâyet Et"), theme::TextStyle::sectionTitle, content));
    auto* quote = components::makeLabel(QString(), theme::TextStyle::body, content);
    const QString body = data::textOf(data::member(message_, "body"));
    const QStringList lines = body.split(QLatin1Char('\n'));
    // Cuts by line breaks: a body of six lines shows its first four and "…". One long paragraph
    // has no breaks to cut at, so the height limit set below holds back its wrapped lines.
    quote->setText(lines.size() > 4 ? QStringList(lines.mid(0, 4)).join(QLatin1Char('\n')) + QStringLiteral("…") : body);
    quote->setWordWrap(true);
    quote->setObjectName(QStringLiteral("report-quote"));
    theme::setRole(quote, "quote");
    quote->setMaximumHeight(quote->fontMetrics().lineSpacing() * 4 + 18);
    v->addWidget(quote);
    v->addWidget(components::makeLabel(QStringLiteral("Neden şikâyet ediyorsunuz?"), theme::TextStyle::bodyStrong, content));
    group_ = new QButtonGroup(this);
    for (const char* reason : kReasons) {
      auto* radio = new QRadioButton(data::label(QString::fromLatin1(reason)), content);
      radio->setObjectName(QStringLiteral("report-reason-") + QString::fromLatin1(reason));
      // The button's text is a translated label, so the code to send travels with it as a
      // property.
      radio->setProperty("code", QString::fromLatin1(reason));
      group_->addButton(radio);
      v->addWidget(radio);
    }
    connect(group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) {
      if (sending_) return;
      reason_ = b->property("code").toString();
      sync();
    });
    details_ = new QPlainTextEdit(content);
    details_->setObjectName(QStringLiteral("report-details"));
    const int line = details_->fontMetrics().lineSpacing();
    details_->setMinimumHeight(line * 2 + 16);
    details_->setMaximumHeight(line * 4 + 16);
    connect(details_, &QPlainTextEdit::textChanged, this, [this] {
      if (details_->toPlainText().size() > 500) {
        // The replacement would emit textChanged again and re-enter this handler. Setting the text
        // also moves the cursor to the start, so it is put back at the end.
        const QSignalBlocker block(details_);
        details_->setPlainText(details_->toPlainText().left(500));
        details_->moveCursor(QTextCursor::End);
      }
    });
    v->addWidget(new components::FieldLabel(
        QStringLiteral("Açıklama (İsteğe Bağlı)"), details_,
        QStringLiteral("Şikâyet merkezin ana yetkilisinin incelemesine düşer. Kendi mesajınızı şikâyet edemezsiniz.")));
    banner_ = new components::InlineBanner(QString(), Tone::danger, content);
    banner_->setObjectName(QStringLiteral("report-error"));
    v->addWidget(banner_);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = components::makeButton(QStringLiteral("Vazgeç"), QStringLiteral("muted"), this);
    cancel_->setObjectName(QStringLiteral("cancel-report"));
    send_ = components::makeButton(QStringLiteral("Şikâyet et"), QStringLiteral("danger"), this);
    send_->setObjectName(QStringLiteral("send-report"));
    // Without this a QDialog would let Enter press one of the buttons, and a report could be sent
    // or dropped by accident.
    cancel_->setAutoDefault(false);
    send_->setAutoDefault(false);
    actions->addWidget(cancel_);
    actions->addWidget(send_);
    outer->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, [this] {
      if (!sending_) QDialog::reject();
    });
    connect(send_, &QPushButton::clicked, this, [this] { send(); });
    resize(460, 520);
    sync();
  }

  void reject() override {
    // Escape and the window's close button arrive here, so they are ignored while a request is
    // running. Otherwise the dialog would end as not accepted although the report may have been
    // stored.
    if (!sending_) QDialog::reject();
  }

 private:
  void send() {
    if (sending_ || reason_.isEmpty()) return;
    const QString details = details_->toPlainText().trimmed();
    // Empty details are fine, and so are three characters or more. "ab " trims to two characters
    // and is refused with a message, because contentReportBody would otherwise drop it silently.
    if (details.size() >= 1 && details.size() <= 2) {
      error_ = QStringLiteral("Açıklama yazarsanız en az 3 karakter olmalı.");
      sync();
      return;
    }
    sending_ = true;
    error_.reset();
    sync();
    const QString id = data::textOf(data::member(message_, "id"));
    QPointer<ReportMessageDialog> self(this);
    workspace_.api()
        .mutate(QStringLiteral("/communication-safety/reports"), contentReportBody(id, contentType_, details, reason_))
        .then(this, [self, id](const Task<json::value>& t) {
          try {
            const json::object report = api::recordOf(data::member(api::recordOf(t.get()), "report"));
            // The report counts as filed only if the reply names the same message. The exception
            // is caught by the handler just below, so a mismatch shows in the banner like any
            // other failure and the dialog stays open for another try.
            if (!data::sameId(data::member(report, "contentId"), id)) {
              throw ApiException(
                  QStringLiteral("Şikâyetin kaydedildiği doğrulanamadı. Konuşmayı yenileyip yeniden deneyin."), 0);
            }
            self->sending_ = false;
            self->accept();
          } catch (...) {
            self->error_ = api::friendlyError(std::current_exception());
            self->sending_ = false;
            self->sync();
          }
        });
  }

  // Brings the banner, the fields and the buttons in line with error_, sending_ and reason_. It
  // has to follow each change of these three, since nothing else updates them.
  void sync() {
    banner_->setVisible(error_.has_value());
    banner_->setText(error_.value_or(QString()));
    details_->setEnabled(!sending_);
    cancel_->setEnabled(!sending_);
    send_->setEnabled(!sending_ && !reason_.isEmpty());
  }

  Workspace& workspace_;
  QString contentType_;
  json::object message_;
  // The code of the chosen reason; empty until a radio button is clicked, which keeps the send
  // button disabled.
  QString reason_;
  bool sending_ = false;
  std::optional<QString> error_;
  QButtonGroup* group_;
  QPlainTextEdit* details_;
  components::InlineBanner* banner_;
  QPushButton* cancel_;
  QPushButton* send_;
};

}  // namespace

// Gives false when the dialog is cancelled, so a caller can tell "nothing was filed" from a
// confirmed report. The message is copied into the dialog, and the caller's object need not
// outlive the call.
Task<bool> reportMessage(QWidget* context, Workspace& workspace, const QString& contentType,
                         const json::object& message) {
  auto* dialog = new ReportMessageDialog(workspace, contentType, message, context ? context->window() : nullptr);
  return components::openModal(dialog).next(nullptr, [](const Task<int>& t) { return t.get() == QDialog::Accepted; });
}

}  // namespace content_reports

// ---- the review list ----------------------------------------------------------------------------

namespace {

// One report, with either the controls to decide it, a notice that someone else must, or the
// outcome once it is closed. setReport picks among the three from the record. The decision runs
// from decide(), which validates and asks, to send(), which makes the request and calls
// onDecided_.
class ContentReportCard : public QFrame {
 public:
  ContentReportCard(Workspace& workspace, json::object report, std::function<void()> onDecided, QWidget* parent)
      : QFrame(parent), workspace_(workspace), onDecided_(std::move(onDecided)) {
    setObjectName(QStringLiteral("report-card-") + data::textOf(data::member(report, "id")));
    theme::setRole(this, "card");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* flag = new QLabel(this);
    flag->setPixmap(theme::iconPixmap(QStringLiteral("warning"), QColor(theme::danger), 18));
    head->addWidget(flag);
    reason_ = components::makeLabel(QString(), theme::TextStyle::bodyStrong, this);
    head->addWidget(reason_, 1);
    pill_ = new components::StatusPill(QString(), QString(), Tone::neutral, this);
    head->addWidget(pill_);
    v->addLayout(head);
    meta_ = components::makeLabel(QString(), theme::TextStyle::small, this, QColor(theme::mutedInk));
    v->addWidget(meta_);
    reporter_ = new components::InfoLine(QStringLiteral("Şikâyet Eden"), QString(), this);
    reported_ = new components::InfoLine(QStringLiteral("Şikâyet Edilen"), QString(), this);
    v->addWidget(reporter_);
    v->addWidget(reported_);
    quote_ = components::makeLabel(QString(), theme::TextStyle::body, this);
    quote_->setObjectName(QStringLiteral("report-content"));
    quote_->setWordWrap(true);
    quote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    theme::setRole(quote_, "quote");
    v->addWidget(quote_);
    sent_ = components::makeLabel(QString(), theme::TextStyle::small, this, QColor(theme::mutedInk));
    v->addWidget(sent_);
    details_ = new components::InfoLine(QStringLiteral("Açıklama"), QString(), this);
    v->addWidget(details_);
    independent_ = new components::InlineBanner(
        QStringLiteral("Operasyon ekibinden biri hakkındaki şikâyeti bağımsız platform yöneticisi inceler."),
        Tone::warning, this);
    v->addWidget(independent_);
    // Holds everything needed for a decision, including the error banner, so that one setVisible()
    // shows or hides it as a whole.
    decide_ = new QWidget(this);
    auto* d = new QVBoxLayout(decide_);
    d->setContentsMargins(0, 0, 0, 0);
    note_ = new QLineEdit(decide_);
    note_->setObjectName(QStringLiteral("report-note"));
    note_->setMaxLength(500);
    d->addWidget(new components::FieldLabel(QStringLiteral("Karar Notu (İsteğe Bağlı)"), note_));
    suspend_ = new QCheckBox(QStringLiteral("İhlal Doğrulanınca Hesabı Askıya Al"), decide_);
    suspend_->setObjectName(QStringLiteral("report-suspend"));
    suspend_->setProperty("variant", "switch");
    suspendHelp_ = components::makeLabel(QStringLiteral("Kullanıcının oturumları kapanır ve uygulamaya erişimi durur."),
                                         theme::TextStyle::small, decide_, QColor(theme::mutedInk));
    d->addWidget(suspend_);
    d->addWidget(suspendHelp_);
    error_ = new components::InlineBanner(QString(), Tone::danger, decide_);
    error_->setObjectName(QStringLiteral("report-card-error"));
    d->addWidget(error_);
    auto* buttons = new QHBoxLayout;
    resolve_ = components::makeButton(QStringLiteral("İhlal var · mesajı kaldır"), QStringLiteral("filled"), decide_);
    resolve_->setObjectName(QStringLiteral("report-resolve"));
    dismiss_ = components::makeButton(QStringLiteral("İhlal yok · şikâyeti kapat"), QStringLiteral("outlined"), decide_);
    dismiss_->setObjectName(QStringLiteral("report-dismiss"));
    buttons->addWidget(resolve_);
    buttons->addWidget(dismiss_);
    buttons->addStretch(1);
    d->addLayout(buttons);
    v->addWidget(decide_);
    outcome_ = new components::InlineBanner(QString(), Tone::neutral, this);
    outcome_->setObjectName(QStringLiteral("report-outcome"));
    v->addWidget(outcome_);
    connect(resolve_, &QPushButton::clicked, this, [this] { decide(QStringLiteral("RESOLVED")); });
    connect(dismiss_, &QPushButton::clicked, this, [this] { decide(QStringLiteral("DISMISSED")); });
    // The widgets above are made empty. Filling them through the same method a reload uses keeps
    // the first and later states alike, and it must come after they exist.
    setReport(std::move(report));
  }

  // A reload brings the record again; the note, the switch and the error stay.
  void setReport(json::object report) {
    report_ = std::move(report);
    // Reads from report_, so the new record has to be stored first.
    const auto text = [this](const char* key) { return data::textOf(data::member(report_, key)); };
    reason_->setText(data::label(text("reason")));
    pill_->set(text("status"));
    meta_->setText(data::label(text("contentType")) + QStringLiteral(" · ") +
                   data::dateLabel(data::member(report_, "createdAt")));
    reporter_->setValue(text("reporterFullName"));
    QStringList who{text("reportedFullName")};
    if (report_.contains("reportedUserRole") && !report_.at("reportedUserRole").is_null()) {
      who << data::label(text("reportedUserRole"));
    }
    // Drops an empty name or role before joining, so a report with just a role shows the role
    // alone and no stray separator.
    who.removeAll(QString());
    reported_->setValue(who.join(QStringLiteral(" · ")));
    const bool hasBody = report_.contains("contentBody") && !report_.at("contentBody").is_null();
    // A missing or null body means the content can't be shown any more, which is different from an
    // empty text.
    quote_->setText(hasBody ? text("contentBody") : QStringLiteral("Mesaj içeriği artık görüntülenemiyor."));
    const bool hasSent = report_.contains("contentCreatedAt") && !report_.at("contentCreatedAt").is_null();
    const auto& truncated = data::member(report_, "contentTruncated");
    sent_->setVisible(hasSent);
    sent_->setText(QStringLiteral("Gönderim: ") + data::dateLabel(data::member(report_, "contentCreatedAt")) +
                   (truncated.is_bool() && truncated.get_bool() ? QStringLiteral(" · Önizleme kısaltıldı") : QString()));
    details_->setVisible(!text("details").isEmpty());
    details_->setValue(text("details"));
    const bool open = text("status") == QLatin1String("OPEN");
    const QString me = data::textOf(data::member(workspace_.api().user(), "id"));
    const QString role = text("reportedUserRole");
    // Decides who may rule on the report. One about the signed-in user, about centre staff or
    // about a global administrator can't be decided here: while it is open, the card shows the
    // notice instead of the controls. A report about a courier leaves the controls visible, unless
    // that courier is the signed-in user.
    const bool independent = data::sameId(text("reportedUserId"), me) || role == QLatin1String("CENTER_STAFF") ||
                             role == QLatin1String("GLOBAL_ADMIN");
    // Suspension is offered only for an active courier or restaurant staff account. An account
    // with another status, such as one already suspended, hides the switch.
    canSuspend_ = text("reportedUserStatus") == QLatin1String("ACTIVE") &&
                  (role == QLatin1String("COURIER") || role == QLatin1String("RESTAURANT_STAFF"));
    independent_->setVisible(open && independent);
    decide_->setVisible(open && !independent);
    suspend_->setVisible(canSuspend_);
    suspendHelp_->setVisible(canSuspend_);
    outcome_->setVisible(!open);
    // Builds one sentence for the decision, then adds the suspension and the note when the record
    // has them. A status other than OPEN and RESOLVED is worded as a dismissal.
    if (!open) {
      const bool resolved = text("status") == QLatin1String("RESOLVED");
      QStringList parts{resolved ? QStringLiteral("İhlal doğrulandı; mesaj kaldırıldı.")
                                 : QStringLiteral("İhlal bulunmadı; şikâyet kapatıldı.")};
      const auto& suspended = data::member(report_, "reportedUserSuspended");
      if (suspended.is_bool() && suspended.get_bool()) parts << QStringLiteral("Kullanıcının hesabı askıya alındı.");
      if (!text("resolutionNote").isEmpty()) parts << QStringLiteral("Karar notu: ") + text("resolutionNote");
      outcome_->setText(parts.join(QLatin1Char(' ')));
      outcome_->setTone(resolved ? Tone::success : Tone::neutral);
    }
    sync();
  }

 private:
  // Validates the note and asks for confirmation; nothing is sent until the user agrees. Like the
  // details of a new report, the note may be empty or have at least three characters after
  // trimming.
  void decide(const QString& status) {
    if (busy_) return;
    const QString note = note_->text().trimmed();
    if (note.size() >= 1 && note.size() <= 2) {
      error_text_ = QStringLiteral("Not yazarsanız en az 3 karakter olmalı.");
      sync();
      return;
    }
    const bool resolved = status == QLatin1String("RESOLVED");
    // A hidden switch keeps its checked state, so canSuspend_ is tested as well. Dismissing a
    // report never suspends, whatever the switch says.
    const bool suspend = resolved && canSuspend_ && suspend_->isChecked();
    const QString message =
        resolved ? QStringLiteral("Mesaj konuşmalardan kaldırılacak; asıl kayıt denetim için saklanır.") +
                       (suspend ? QStringLiteral(" Kullanıcının hesabı askıya alınacak ve oturumları kapanacak.") : QString())
                 : QStringLiteral("Mesaj görünür kalacak ve şikâyet \"ihlal yok\" kararıyla kapanacak.");
    QPointer<ContentReportCard> self(this);
    components::confirm(this, resolved ? QStringLiteral("İhlali Doğrula") : QStringLiteral("Şikâyeti Kapat"), message,
                        resolved ? QStringLiteral("İhlal var · mesajı kaldır") : QStringLiteral("İhlal yok · kapat"))
        .then(this, [self, status, suspend, note](const Task<bool>& t) {
          // Declining leaves the card as it was, with its note and switch untouched.
          if (!t.isOk() || !t.get()) return;
          self->send(status, suspend, note);
        });
  }

  // Sends the confirmed decision. busy_ is set before sync() so that the controls are locked while
  // the request runs, and an earlier error is cleared.
  void send(const QString& status, bool suspend, const QString& note) {
    const QString id = data::textOf(data::member(report_, "id"));
    const QString path =
        api::path(QStringLiteral("communication-safety"), QStringLiteral("reports"), id, QStringLiteral("resolve"));
    busy_ = true;
    error_text_.reset();
    sync();
    json::object body{{"status", status.toStdString()}};
    // Optional fields are added only when they carry something: a plain dismissal sends just the
    // status.
    if (suspend) body["suspendReportedUser"] = true;
    if (!note.isEmpty()) body["note"] = note.toStdString();
    QPointer<ContentReportCard> self(this);
    workspace_.api().mutate(path, body).then(this, [self, id, status](const Task<json::value>& t) {
      self->busy_ = false;
      try {
        const json::object reply = api::recordOf(t.get());
        // Both the id and the new status must match. A reply that still says OPEN after a RESOLVED
        // request is treated as unconfirmed, and the exception ends in the banner through the
        // handler below.
        if (!data::sameId(data::member(reply, "id"), id) || data::textOf(data::member(reply, "status")) != status) {
          throw ApiException(QStringLiteral("Kararın kaydedildiği doğrulanamadı. Listeyi yenileyip kontrol edin."), 0);
        }
        components::notice(self, status == QLatin1String("RESOLVED") ? QStringLiteral("İhlal doğrulandı; mesaj kaldırıldı.")
                                                                     : QStringLiteral("İhlal bulunmadı; şikâyet kapatıldı."));
        self->sync();
        // Called last, after the card has been unlocked. The card does not edit report_ itself:
        // its outcome appears when the view hands it the updated record through setReport.
        if (self->onDecided_) self->onDecided_();
      } catch (...) {
        self->error_text_ = api::friendlyError(std::current_exception());
        self->sync();
      }
    });
  }

  // Applies error_text_ and busy_ to the widgets. Which sections are visible is settled in
  // setReport, so this can run at any time without changing them.
  void sync() {
    error_->setVisible(error_text_.has_value());
    error_->setText(error_text_.value_or(QString()));
    note_->setEnabled(!busy_);
    suspend_->setEnabled(!busy_);
    resolve_->setEnabled(!busy_);
    dismiss_->setEnabled(!busy_);
  }

  Workspace& workspace_;
  std::function<void()> onDecided_;
  json::object report_;
  bool busy_ = false;
  // Worked out by setReport from the latest record and read again by decide().
  bool canSuspend_ = false;
  std::optional<QString> error_text_;
  QLabel* reason_;
  components::StatusPill* pill_;
  QLabel* meta_;
  components::InfoLine* reporter_;
  components::InfoLine* reported_;
  QLabel* quote_;
  QLabel* sent_;
  components::InfoLine* details_;
  components::InlineBanner* independent_;
  QWidget* decide_;
  QLineEdit* note_;
  QCheckBox* suspend_;
  QLabel* suspendHelp_;
  components::InlineBanner* error_;
  QPushButton* resolve_;
  QPushButton* dismiss_;
  components::InlineBanner* outcome_;
};

// Loads the reports and shows those of the current centre, either the open ones or all. The
// records stay in records_, so changing the tab only runs present() again and needs no request.
// Cards are kept by report id, which preserves a half-written note across reloads and tab changes.
class ContentReportsView : public QWidget {
 public:
  ContentReportsView(Workspace& workspace, QWidget* parent) : QWidget(parent), workspace_(workspace) {
    setObjectName(QStringLiteral("content-reports"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* c = new QVBoxLayout(content);
    c->setContentsMargins(16, 16, 16, 16);
    c->setSpacing(12);
    auto* head = new QHBoxLayout;
    heading_ = components::makeLabel(QString(), theme::TextStyle::sectionTitle, content);
    heading_->setObjectName(QStringLiteral("content-reports-heading"));
    head->addWidget(heading_, 1);
    // The tabs start without items because their labels carry counts; present() sets these once
    // the records are known.
    tabs_ = new components::FilterTabs({}, false, [this](const QVariant& v) {
      all_ = v.toBool();
      present();
    });
    tabs_->setMaximumWidth(240);
    head->addWidget(tabs_);
    c->addLayout(head);
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    cards_ = new QVBoxLayout(list);
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setSpacing(12);
    empty_ = new components::EmptyState(
        QStringLiteral("İnceleme Bekleyen Şikâyet Yok"),
        QStringLiteral("Kurye, restoran veya ekibinizden biri bir mesajı şikâyet edince burada görünür."),
        QStringLiteral("lock"), nullptr, list);
    cards_->addWidget(empty_);
    cards_->addStretch(1);
    scroll->setWidget(list);
    c->addWidget(scroll, 1);
    // Made after the heading, the tabs, the cards layout and the empty state, since its callback
    // runs present(), which uses them all.
    resource_ = new ResourceView(
        workspace_.clock(), ResourceView::Reads::list,
        [this] { return workspace_.api().request(QStringLiteral("/communication-safety/reports")); }, content,
        [this](const json::value& data, const std::function<void()>&) {
          records_.clear();
          for (auto& r : data::rows(data)) records_.push_back(r.as_object());
          present();
        },
        key(), std::nullopt, this);
    v->addWidget(resource_);
    // The badge count is part of the key, so a new report noticed by the workspace changes it.
    // Workspace changes that leave the count alone produce the same key.
    connect(&workspace_, &Workspace::changed, this, [this] { resource_->setReloadKey(key()); });
  }

 private:
  // Joins the local decisions with the workspace's open count. From "0-3" a decision gives "1-3"
  // at once, before the badges have caught up, and the new count then gives "1-2". The dash keeps
  // pairs apart: without it 1 and 12 would read the same as 11 and 2.
  QString key() const { return QString::number(decisions_) + QLatin1Char('-') + QString::number(workspace_.openReports()); }

  // Rebuilds the visible list from records_ in two passes: the first filters by centre and counts,
  // the second updates or creates the cards for the chosen tab. It makes no request and may be
  // repeated freely.
  void present() {
    const QString centre = workspace_.centerId();
    std::vector<json::object> mine;
    int open = 0;
    for (const auto& r : records_) {
      const auto* c = r.if_contains("centerId");
      // A report without a centre, or with a null one, is shown in whichever centre is open.
      if (c && !c->is_null() && !data::sameId(*c, centre)) continue;
      if (data::textOf(data::member(r, "status")) == QLatin1String("OPEN")) ++open;
      mine.push_back(r);
    }
    heading_->setText(QString::number(open) + QStringLiteral(" Açık Şikâyet"));
    // Counts are taken before the tab filter, so both tabs keep their numbers whichever is chosen.
    // Two open reports and one closed show 2 and 3.
    tabs_->setItems({{open, QStringLiteral("content-reports-open"), QStringLiteral("Açık"), false},
                     {qint64(mine.size()), QStringLiteral("content-reports-all"), QStringLiteral("Tümü"), true}});
    tabs_->setValue(all_);
    QSet<QString> shownIds;
    int index = 0;
    for (const auto& r : mine) {
      if (!all_ && data::textOf(data::member(r, "status")) != QLatin1String("OPEN")) continue;
      // a report without an id is kept by what it says, never taken for another without one
      const QString rid = data::textOf(data::member(r, "id"));
      const QString id = rid.isEmpty() ? QLatin1Char('~') + QString::fromStdString(json::serialize(r)) : rid;
      shownIds.insert(id);
      auto* card = cards_by_id_.value(id);
      if (card) {
        card->setReport(r);
      } else {
        // Runs after a confirmed decision. The counter goes up first, because key() reads it and
        // must differ from the key in use; loadBadges() then refreshes the counts shown elsewhere.
        card = new ContentReportCard(workspace_, r, [this] {
          ++decisions_;
          resource_->setReloadKey(key());
          workspace_.loadBadges();
        }, cards_->parentWidget());
        cards_by_id_.insert(id, card);
      }
      // Moves the card to its place in the new order. Taking it out first avoids a second entry in
      // the layout. Shown cards fill positions 0, 1, 2 and so on, which pushes hidden cards, the
      // empty state and the stretch behind them.
      cards_->removeWidget(card);
      cards_->insertWidget(index++, card);
      card->show();
    }
    for (auto it = cards_by_id_.begin(); it != cards_by_id_.end();) {
      if (!shownIds.contains(it.key())) {
        // Kept hidden while the report may come back, so its note and switch survive.
        it.value()->hide();
      }
      ++it;
    }
    // index now equals the number of cards shown, so zero means the chosen tab has nothing to
    // list.
    empty_->setVisible(index == 0);
  }

  Workspace& workspace_;
  // Confirmed decisions made in this view; used only to make key() change.
  int decisions_ = 0;
  bool all_ = false;
  // The latest loaded records before any filter by centre or status.
  std::vector<json::object> records_;
  QLabel* heading_;
  components::FilterTabs* tabs_;
  QVBoxLayout* cards_;
  components::EmptyState* empty_;
  // Holds hidden cards too, and entries are not removed while the view lives. The widgets belong
  // to the list widget, which destroys them.
  QHash<QString, ContentReportCard*> cards_by_id_;
  ResourceView* resource_;
};

}  // namespace

QWidget* makeContentReportsView(Workspace& workspace, QWidget* parent) { return new ContentReportsView(workspace, parent); }
