/*
 * Lists the pending applications to the selected centre and lets the user approve or reject each
 * one in a dialog. Rows come from pendingMemberships through a ResourceView into presentList,
 * which keeps the wanted kinds; a press on a row goes through decide to approveMembership or
 * rejectMembership. Both dialogs are built by dialogFrame and finished by answerActions, which
 * sends the answer and accepts the dialog only after the service took it, so an accepted dialog
 * means a decided request. After a decision the list is reloaded first and the notice comes last.
 */
#include "features/setup/membership_requests.h"

#include "core/api.h"
#include "core/contracts.h"
#include "core/data.h"
#include "core/workspace.h"
#include "domain/distance_bands.h"
#include "features/map/operations_map.h"
#include "kit/buttons.h"
#include "kit/empty_state.h"
#include "kit/field_label.h"
#include "kit/info_line.h"
#include "kit/inline_banner.h"
#include "kit/kept_rows.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/overline.h"
#include "kit/plain_text.h"
#include "kit/resource_view.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace json = boost::json;

namespace invite {

namespace {
// A JSON null counts as missing, an empty string as present; callers that pick a fallback with
// this test fall back only on the first.
bool present(const json::object& r, const char* key) {
  const auto* v = r.if_contains(key);
  return v && !v->is_null();
}
QString text(const json::object& r, const char* key) { return data::textOf(data::member(r, key)); }
// The two kind tests are not opposites: a request of another kind fails both. Code that branches
// on isCourier alone treats such a request as a restaurant, code that branches on isRestaurant
// alone treats it as a courier.
bool isRestaurant(const json::object& r) { return text(r, "kind") == QLatin1String("RESTAURANT"); }
bool isCourier(const json::object& r) { return text(r, "kind") == QLatin1String("COURIER"); }

// Approves or rejects one request; an id that cannot be one path segment fails before
// anything is sent.
Task<json::value> answerRequest(Workspace& ws, const json::object& request, const char* action, const json::object& body) {
  return ws.api().mutate(api::path(QStringLiteral("center"), QStringLiteral("membership-requests"), text(request, "id"),
                                   QString::fromLatin1(action)),
                         body);
}

// Hands two empty layouts back through body and actions: fields go into the first, inside the
// scroll area, buttons into the second, below it, so the buttons stay in reach however long the
// form is. Both pointers are written without a test and must be valid.
QDialog* dialogFrame(QWidget* context, const QString& title, int width, QVBoxLayout** body, QHBoxLayout** actions) {
  auto* dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setWindowTitle(title);
  dialog->setFixedWidth(width);
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(24, 20, 24, 16);
  outer->addWidget(components::makeLabel(title, theme::TextStyle::sectionTitle, dialog));
  auto* scroll = new QScrollArea(dialog);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  *body = new QVBoxLayout(content);
  (*body)->setContentsMargins(0, 8, 0, 8);
  (*body)->setSpacing(8);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);
  *actions = new QHBoxLayout;
  (*actions)->addStretch(1);
  outer->addLayout(*actions);
  // As high as the content while the window has room for it (an error makes it grow),
  // scrolling beyond: no empty band under a short content.
  const int room = dialog->parentWidget() ? dialog->parentWidget()->window()->height() - 48 - 120 : 600;
  // With a window 900 high, room is 900 - 48 - 120 = 732; one 300 high gives 132, which the lower
  // bound lifts to 160. Without a parent there is no window to measure and 600 is used.
  components::fitScrollToContent(scroll, std::max(160, room));
  components::fitHeightToContent(dialog);
  return dialog;
}

struct AnswerButton {
  QString label;
  QString variant;
};

// The end both answers share: the error line, "Vazgeç" and the answer's button (keyed
// "<action>-membership"). A press asks `body` for the request's body (none: the input is
// wrong and stays for the user to mend), keeps `fields` and the buttons off while the
// answer travels, closes the dialog when it is taken and shows the failure otherwise.
void answerActions(QDialog* dialog, QVBoxLayout* layout, QHBoxLayout* actions, Workspace& workspace,
                   const json::object& request, const char* action, const AnswerButton& button, QList<QWidget*> fields,
                   std::function<std::optional<json::object>(components::InlineBanner* banner)> body) {
  const QString key = QString::fromLatin1(action);
  // The banner goes below whatever the caller has already put in the layout, so this function has
  // to run after the fields are added; the stretch then takes the spare height under it.
  auto* banner = new components::InlineBanner(QString(), Tone::danger, layout->parentWidget());
  banner->setObjectName(key + QStringLiteral("-error"));
  banner->hide();
  layout->addWidget(banner);
  layout->addStretch(1);
  auto* cancel = components::makeButton(QStringLiteral("Vazgeç"), QStringLiteral("muted"), dialog);
  auto* answer = components::makeButton(button.label, button.variant, dialog);
  answer->setObjectName(key + QStringLiteral("-membership"));
  // In a QDialog, Enter in a line edit presses an auto-default button; with this off, Enter in the
  // fee field does not send an approval.
  cancel->setAutoDefault(false);
  answer->setAutoDefault(false);
  actions->addWidget(cancel);
  actions->addWidget(answer);
  // A courier's approval passes its null fee field in the list; it has to go before setBusy walks
  // over the fields.
  fields.removeAll(nullptr);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // The lambda copies what it captures, and capturing the reference would copy the workspace
  // itself; the pointer keeps it shared. request and body are copied and so outlive this call,
  // while action stays a bare pointer and has to be a literal or as long-lived.
  Workspace* ws = &workspace;
  QObject::connect(answer, &QPushButton::clicked, dialog, [=] {
    if (!answer->isEnabled()) return;
    // The body is asked for before anything is disabled: on none nothing is sent, nothing is
    // locked, and the message the callback put up stays visible.
    const std::optional<json::object> sent = body(banner);
    if (!sent) return;
    // Cancel is locked along with the rest, so that button cannot close the dialog while the
    // outcome of the answer is still unknown.
    auto setBusy = [=](bool busy) {
      answer->setEnabled(!busy);
      cancel->setEnabled(!busy);
      for (QWidget* field : fields) field->setEnabled(!busy);
    };
    setBusy(true);
    banner->hide();
    answerRequest(*ws, request, action, *sent).then(dialog, [=](const Task<json::value>& t) {
      setBusy(false);
      if (t.isOk()) {
        dialog->accept();
        return;
      }
      banner->setText(api::friendlyError(t.error()));
      banner->show();
    });
  });
}
}  // namespace

QString membershipTitle(const json::object& request) {
  const char* first = isRestaurant(request) ? "restaurantName" : "displayName";
  if (present(request, first)) return text(request, first);
  if (present(request, "fullName")) return text(request, "fullName");
  return QStringLiteral("Katılım talebi");
}

QString membershipDetail(const json::object& request, bool manyKinds) {
  QStringList parts;
  if (manyKinds) parts << (isCourier(request) ? QStringLiteral("Kurye") : QStringLiteral("Restoran"));
  if (!isCourier(request)) parts << text(request, "fullName");
  parts << (present(request, "email") ? text(request, "email") : text(request, "phone"));
  if (!isCourier(request)) parts << data::textOf(data::member(data::obj(data::member(request, "pickupAddress")), "fullText"));
  // Empty parts go before the join, otherwise the text would show separators with nothing between
  // them. A courier with only a phone, in a list of both kinds, gives the word Kurye, one
  // separator and the phone.
  parts.removeAll(QString());
  return parts.join(QStringLiteral(" · "));
}

json::object approveMembershipBody(const json::object& request, std::optional<std::int64_t> feeKurus) {
  json::object body;
  // The fee is dropped for any other kind even when one is passed, so a courier's approval sends
  // an empty object. A fee of 0 is still sent, because the test is on the optional and not on its
  // number.
  if (isRestaurant(request) && feeKurus) body["deliveryFeeKurus"] = *feeKurus;
  return body;
}

std::optional<std::int64_t> parseFee(const QString& textIn) {
  // An empty field means no fee, not a fee of zero. The caller cannot tell it from a malformed or
  // negative amount, as they all give the same none.
  if (textIn.trimmed().isEmpty()) return std::nullopt;
  const auto kurus = data::parseMoney(textIn);
  if (!kurus || *kurus < 0) return std::nullopt;
  return kurus;
}

Task<std::vector<json::object>> pendingMemberships(Workspace& workspace) {
  // The id is percent-encoded so that characters such as & or # in it stay part of the value
  // instead of ending the parameter.
  const QString path = QStringLiteral("/center/membership-requests?centerId=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(workspace.centerId()));
  return workspace.api().request(path).next(nullptr, [](const Task<json::value>& t) {
    std::vector<json::object> out;
    for (auto& r : api::rowsOf(t.get())) {
      if (text(r.as_object(), "status") == QLatin1String("PENDING")) out.push_back(r.as_object());
    }
    return out;
  });
}

// Shows what the applicant sent, with a fee field for a restaurant, and completes after the dialog
// closes. The result is true only for QDialog::Accepted, which answerActions sets once the service
// has taken the answer; cancelling gives false.
Task<bool> approveMembership(QWidget* context, Workspace& workspace, const json::object& request) {
  const bool restaurant = isRestaurant(request);
  QVBoxLayout* body = nullptr;
  QHBoxLayout* actions = nullptr;
  QDialog* dialog = dialogFrame(context, restaurant ? QStringLiteral("Restoran Başvurusunu Onayla")
                                                    : QStringLiteral("Kurye Başvurusunu Onayla"),
                                560, &body, &actions);
  dialog->setObjectName(QStringLiteral("approve-membership-dialog"));
  QWidget* content = body->parentWidget();
  body->addWidget(new components::InfoLine(restaurant ? QStringLiteral("Restoran") : QStringLiteral("Kurye"),
                                           membershipTitle(request), content));
  if (restaurant) body->addWidget(new components::InfoLine(QStringLiteral("Yetkili"), text(request, "fullName"), content));
  body->addWidget(new components::InfoLine(QStringLiteral("E-posta"), text(request, "email"), content));
  if (!text(request, "phone").isEmpty()) {
    body->addWidget(new components::InfoLine(QStringLiteral("Telefon"), text(request, "phone"), content));
  }
  body->addWidget(new components::InfoLine(QStringLiteral("Başvuru"), data::dateLabel(data::member(request, "createdAt")), content));
  QLineEdit* fee = nullptr;
  QLabel* feeError = nullptr;
  if (restaurant) {
    const json::object pickup = data::obj(data::member(request, "pickupAddress"));
    body->addWidget(new components::InfoLine(
        QStringLiteral("Restoran Adresi"),
        present(pickup, "fullText") ? text(pickup, "fullText") : QStringLiteral("Adres bilgisi yok"), content));
    const json::object parts = data::obj(data::member(pickup, "components"));
    QStringList detail;
    for (const char* key : {"neighborhood", "street", "district", "province"}) detail << text(parts, key);
    detail.removeAll(QString());
    if (!detail.isEmpty()) {
      body->addWidget(new components::InfoLine(QStringLiteral("Adres Ayrıntısı"), detail.join(QStringLiteral(", ")), content));
    }
    const auto point = data::point(data::member(pickup, "point"));
    // A missing point is only a warning: the approval stays possible without it.
    if (!point) {
      body->addWidget(new components::InlineBanner(
          QStringLiteral("Restoran konumu işaretlenmemiş. Onaydan sonra restoran bilgilerinden düzeltebilirsiniz."),
          Tone::warning, content));
    } else {
      OperationsMapParams params;
      params.pin = *point;
      params.rounded = true;
      params.standalone = true;
      auto* map = new OperationsMap(workspace, params, workspace.clock(), content);
      map->setObjectName(QStringLiteral("membership-pickup-map"));
      map->setFixedHeight(190);
      // Mouse events pass through to what lies beneath, so the map acts as a picture and does not
      // take the wheel from the scrolling form.
      map->setAttribute(Qt::WA_TransparentForMouseEvents);
      body->addWidget(map);
    }
    body->addWidget(new components::Overline(QStringLiteral("Anlaşma")));
    fee = new QLineEdit(distance_bands::bandMoneyInput(Contracts::constant()), content);
    fee->setObjectName(QStringLiteral("approve-fee"));
    fee->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* feeRow = new QWidget(content);
    auto* feeLayout = new QHBoxLayout(feeRow);
    feeLayout->setContentsMargins(0, 0, 0, 0);
    feeLayout->setSpacing(8);
    feeLayout->addWidget(fee, 1);
    feeLayout->addWidget(components::makeLabel(QStringLiteral("TL"), theme::TextStyle::bodyStrong, feeRow, QColor(theme::mutedInk)));
    body->addWidget(new components::FieldLabel(QStringLiteral("Paket Başı Teslimat Ücreti"), feeRow));
    feeError = components::makeLabel(QString(), theme::TextStyle::small, content, QColor(theme::danger));
    feeError->setObjectName(QStringLiteral("approve-fee-error"));
    feeError->hide();
    body->addWidget(feeError);
    body->addWidget(components::makeLabel(QStringLiteral("Bu ücreti daha sonra restoranın bilgilerinden değiştirebilirsiniz."),
                                          theme::TextStyle::small, content, QColor(theme::mutedInk)));
  } else {
    auto* note = components::makeLabel(QStringLiteral("Onaylarsanız kuryenin hesabı açılır ve merkezinize bağlanır."),
                                       theme::TextStyle::body, content, QColor(theme::mutedInk));
    note->setWordWrap(true);
    body->addWidget(note);
  }
  answerActions(dialog, body, actions, workspace, request, "approve",
                {.label = QStringLiteral("Onayla"), .variant = QStringLiteral("filled")}, {fee},
                [=](components::InlineBanner*) -> std::optional<json::object> {
                  std::optional<std::int64_t> kurus;
                  if (restaurant) {
                    // A restaurant is not approved without a readable fee: anything parseFee
                    // refuses shows the line under the field and stops the press. The line is
                    // hidden again once a press finds a valid amount.
                    kurus = parseFee(fee->text());
                    feeError->setVisible(!kurus);
                    feeError->setText(kurus ? QString() : QStringLiteral("Ücreti TL olarak yazın. Örnek: 85,00"));
                    if (!kurus) return std::nullopt;
                  }
                  return approveMembershipBody(request, kurus);
                });
  return components::openModal(dialog).next(nullptr, [](const Task<int>& t) { return t.get() == QDialog::Accepted; });
}

Task<bool> rejectMembership(QWidget* context, Workspace& workspace, const json::object& request) {
  QVBoxLayout* body = nullptr;
  QHBoxLayout* actions = nullptr;
  QDialog* dialog = dialogFrame(context, QStringLiteral("Başvuruyu Reddet"), 460, &body, &actions);
  dialog->setObjectName(QStringLiteral("reject-membership-dialog"));
  QWidget* content = body->parentWidget();
  auto* sentence = components::makeLabel(
      membershipTitle(request) + QStringLiteral(" başvurusu reddedilecek. Bu kişi aynı hesapla giriş yapamaz."),
      theme::TextStyle::body, content);
  sentence->setWordWrap(true);
  body->addWidget(sentence);
  body->addSpacing(8);
  auto* reason = new QPlainTextEdit(content);
  reason->setObjectName(QStringLiteral("reject-reason"));
  // The height follows the font: with a line spacing of 18 the box may be 52 to 106 high, and a
  // longer reason scrolls inside it.
  const int line = reason->fontMetrics().lineSpacing();
  reason->setMinimumHeight(line * 2 + 16);
  reason->setMaximumHeight(line * 5 + 16);
  QObject::connect(reason, &QPlainTextEdit::textChanged, reason, [reason] {
    if (reason->toPlainText().size() > 500) {
      // setPlainText would emit textChanged again from inside its own handler; the blocker stops
      // that. It also puts the cursor back at the start, hence the move to the end.
      const QSignalBlocker block(reason);
      reason->setPlainText(reason->toPlainText().left(500));
      reason->moveCursor(QTextCursor::End);
    }
  });
  body->addWidget(new components::FieldLabel(QStringLiteral("Gerekçe (İsteğe Bağlı)"), reason,
                                             QStringLiteral("Yazdığınız gerekçe başvuru sahibine e-postayla gönderilir.")));
  answerActions(dialog, body, actions, workspace, request, "reject",
                {.label = QStringLiteral("Reddet"), .variant = QStringLiteral("danger")}, {reason},
                [reason](components::InlineBanner* banner) -> std::optional<json::object> {
                  const QString trimmed = reason->toPlainText().trimmed();
                  // The length is measured after trimming: blanks alone count as no reason and
                  // pass, one or two characters are refused, three are enough.
                  if (trimmed.size() >= 1 && trimmed.size() <= 2) {
                    banner->setText(QStringLiteral("Gerekçe yazarsanız en az 3 karakter olmalı."));
                    banner->show();
                    return std::nullopt;
                  }
                  json::object bodyJson;
                  // Without a reason the key is left out and an empty object is sent, not an empty
                  // string.
                  if (!trimmed.isEmpty()) bodyJson["reason"] = trimmed.toStdString();
                  return bodyJson;
                });
  return components::openModal(dialog).next(nullptr, [](const Task<int>& t) { return t.get() == QDialog::Accepted; });
}

namespace {

// The widget behind makeMembershipRequests. The view runs the loading and hands each result to
// presentList; made_ remembers the rows between calls so that they can survive a reload. The
// workspace is held by reference and has to outlive the widget.
class MembershipRequests : public QWidget {
 public:
  MembershipRequests(Workspace& workspace, QStringList kinds, QWidget* parent)
      : QWidget(parent), workspace_(workspace), kinds_(std::move(kinds)) {
    setObjectName(QStringLiteral("membership-requests"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    scroll->setWidget(list);
    Workspace* ws = &workspace_;
    view_ = new ResourceView(
        workspace_.clock(), ResourceView::Reads::list,
        [ws]() -> Task<json::value> {
          // The view deals in JSON values, so the typed rows are packed back into an array here
          // and taken apart again in presentList.
          return pendingMemberships(*ws).next(nullptr, [](const Task<std::vector<json::object>>& t) {
            json::array out;
            for (const auto& r : t.get()) out.push_back(r);
            return json::value(std::move(out));
          });
        },
        scroll, [this](const json::value& data, const std::function<void()>& reload) { presentList(data, reload); },
        QVariant(), std::nullopt, this);
    v->addWidget(view_);
  }

 private:
  // The rows are kept by request id; a row is made again only when its request changed.
  void presentList(const json::value& data, const std::function<void()>& reload) {
    QWidget* list = rows_->parentWidget();
    std::vector<json::object> shown;
    for (const auto& r : data::rows(data)) {
      const auto& request = r.as_object();
      if (kinds_.contains(text(request, "kind"))) shown.push_back(request);
    }
    // Made on the first call and kept; the stretch after it is added once too, and keeps the rows
    // at the top when they do not fill the height.
    if (!none_) {
      none_ = new components::EmptyState(QStringLiteral("Bekleyen Başvuru Yok"), QString(), QStringLiteral("task_done"),
                                         nullptr, list);
      rows_->addWidget(none_);
      rows_->addStretch(1);
    }
    // The serialized request serves as the row's version: a changed field changes the text, so the
    // row is made again, while an unchanged one keeps its widget. The buttons thereby hold the
    // request as it is shown.
    kept_rows::follow(
        rows_, made_, shown, [](const json::object& r) { return text(r, "id"); },
        [](const json::object& r) { return QString::fromStdString(json::serialize(r)); },
        [this, reload, list](const json::object& request) {
          auto* holder = new QWidget(list);
          auto* v = new QVBoxLayout(holder);
          v->setContentsMargins(0, 0, 0, 0);
          v->setSpacing(0);
          auto* line = new QFrame(holder);
          line->setObjectName(QStringLiteral("membership-rule"));
          line->setFrameShape(QFrame::HLine);
          v->addWidget(line);
          v->addWidget(row(request, reload, holder));
          return static_cast<QWidget*>(holder);
        });
    // The rule separates a row from the one above it, so it depends on the position and not on the
    // request. When the first of three requests is answered, the second moves up with its kept
    // widget, and its rule has to be hidden here because the row is not made again.
    for (size_t i = 0; i < shown.size(); ++i)
      if (auto* rule = made_.value(text(shown[i], "id")).widget->findChild<QFrame*>(QStringLiteral("membership-rule")))
        rule->setVisible(i > 0);
    none_->setVisible(shown.empty());
    kept_rows::place(rows_, none_, int(shown.size()));
  }

  QWidget* row(const json::object& request, const std::function<void()>& reload, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("membership-") + text(request, "id"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(16, 12, 16, 12);
    h->setSpacing(12);
    auto* icon = new QLabel(row);
    icon->setFixedSize(32, 32);
    icon->setAlignment(Qt::AlignCenter);
    theme::setRole(icon, "small-tile");
    icon->setPixmap(theme::iconPixmap(isCourier(request) ? QStringLiteral("two_wheeler") : QStringLiteral("shop"),
                                      QColor(theme::brand), 18));
    h->addWidget(icon, 0, Qt::AlignTop);
    auto* v = new QVBoxLayout;
    v->setSpacing(2);
    v->addWidget(components::makeLabel(membershipTitle(request), theme::TextStyle::bodyStrong, row));
    const QString detail = membershipDetail(request, kinds_.size() > 1);
    if (!detail.isEmpty()) {
      auto* d = components::makeLabel(detail, theme::TextStyle::small, row, QColor(theme::mutedInk));
      d->setObjectName(QStringLiteral("membership-detail"));
      d->setWordWrap(true);
      v->addWidget(d);
    }
    if (present(request, "createdAt")) {
      v->addWidget(components::makeLabel(QStringLiteral("Başvuru ") + data::dateLabel(data::member(request, "createdAt")),
                                         theme::TextStyle::small, row, QColor(theme::faintInk)));
    }
    h->addLayout(v, 1);
    auto* reject = components::makeButton(QStringLiteral("Reddet"), QStringLiteral("text"), row);
    reject->setObjectName(QStringLiteral("membership-reject-") + text(request, "id"));
    theme::setRole(reject, "danger");
    auto* approve = components::makeButton(QStringLiteral("Onayla"), QStringLiteral("filled"), row);
    approve->setObjectName(QStringLiteral("membership-approve-") + text(request, "id"));
    approve->setFixedHeight(30);
    h->addWidget(reject, 0, Qt::AlignVCenter);
    h->addSpacing(4);
    h->addWidget(approve, 0, Qt::AlignVCenter);
    QObject::connect(approve, &QPushButton::clicked, row, [this, row, request, reload] { decide(row, request, true, reload); });
    QObject::connect(reject, &QPushButton::clicked, row, [this, row, request, reload] { decide(row, request, false, reload); });
    return row;
  }

  // Runs the dialog, then brings the screen up to date. A cancelled or failed dialog changes
  // nothing here; after a decision the list is reloaded, so the answered request drops out of it,
  // and the badges are loaded before the notice is shown.
  void decide(QWidget* context, const json::object& request, bool approve, std::function<void()> reload) {
    QPointer<QWidget> row(context);
    QPointer<MembershipRequests> self(this);
    Workspace* ws = &workspace_;
    QWidget* window = window_();
    (approve ? approveMembership(context, workspace_, request) : rejectMembership(context, workspace_, request))
        .then(this, [self, row, ws, approve, reload, window](const Task<bool>& t) {
          if (!t.isOk() || !t.get()) return;
          if (reload) reload();
          ws->loadBadges();
          const QString sentence = approve ? QStringLiteral("Başvuru onaylandı; hesap merkezinize bağlandı.")
                                           : QStringLiteral("Başvuru reddedildi.");
          QPointer<QWidget> host(window);
          // Only an approval adds an account to the centre, so only then is the workspace
          // refreshed; a rejection goes on with a finished task. The outcome of the refresh is not
          // read, because the decision has been taken either way.
          auto after = approve ? ws->refresh() : resolvedTask();
          after.then(self, [host, sentence](const Task<void>&) {
            if (host) components::notice(host, sentence);
          });
        });
  }

  QWidget* window_() { return window(); }

  Workspace& workspace_;
  QStringList kinds_;
  QVBoxLayout* rows_;
  // Keyed by request id; presentList updates it through kept_rows and then reads the row widgets
  // back from it.
  QHash<QString, kept_rows::MadeRow> made_;
  QWidget* none_ = nullptr;
  ResourceView* view_;
};

}  // namespace

QWidget* makeMembershipRequests(Workspace& workspace, QStringList kinds, QWidget* parent) {
  return new MembershipRequests(workspace, std::move(kinds), parent);
}

}  // namespace invite
