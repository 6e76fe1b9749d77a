/*
 * Runs the sign-up dialog for a new center: a form page and a success page in one window, of which
 * one is visible at a time. The state is a few flags and an optional error text; handlers change
 * these and then call sync(), which carries them over to the widgets. submit() validates the
 * fields, sends the application and, on success, switches to the success page. The password rule
 * list has its own refresh, syncRules(), run on each change of the password.
 */
#include "features/entry/center_signup.h"

#include "core/api.h"
#include "core/url_launcher.h"
#include "features/entry/form_field.h"
#include "features/entry/password_field.h"
#include "features/entry/center_signup_rules.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/info_line.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using components::BusyLabel;
using components::InlineBanner;

namespace {

// Starts hidden with its text already set; sync() only switches its visibility.
QLabel* dangerLine(const QString& text, QWidget* parent) {
  auto* label = components::makeLabel(text, theme::TextStyle::small, parent, theme::color(theme::danger));
  label->setWordWrap(true);
  label->hide();
  return label;
}

// A consent text with one link drawn in the brand colour.
QLabel* consentText(const QString& before, const QString& link, const QString& after, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  // The pieces are escaped because the label reads rich text. The "doc" target is only a token:
  // the label does not open links itself, and the handlers connected to linkActivated choose the
  // page. The colour is filled in on the literal alone, so a percent sign in the texts is left
  // untouched.
  label->setText(before.toHtmlEscaped() + QStringLiteral("<a href=\"doc\" style=\"color:%1; font-weight:600; "
                                                         "text-decoration: underline;\">")
                                              .arg(theme::color(theme::brand).name()) +
                 link.toHtmlEscaped() + QStringLiteral("</a>") + after.toHtmlEscaped());
  label->setFont(theme::font(theme::TextStyle::body));
  label->setCursor(Qt::PointingHandCursor);
  return label;
}

// The dialog's title, button row, spacing and margins around the form.
constexpr int kChromeHeight = 130;

}  // namespace

// The document paths are appended to this directly, with no separator added between them.
QString CenterSignUpDialog::siteAddress() { return QStringLiteral("https://www.velmora.com.tr"); }

// Both pages and all three buttons are created up front and stay in the layout. The closing sync()
// decides which of them show, so it has to come after everything it touches exists.
CenterSignUpDialog::CenterSignUpDialog(Api& api, QWidget* parent) : QDialog(parent), api_(api) {
  setObjectName(QStringLiteral("center-signup-dialog"));
  setWindowTitle(QStringLiteral("Merkez Hesabı Aç"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(14);
  title_ = components::makeLabel(QStringLiteral("Merkez Hesabı Aç"), theme::TextStyle::sectionTitle, this);
  layout->addWidget(title_);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  theme::setRole(scroll, "clear");
  scroll->setWidget(buildForm());
  formPage_ = scroll;
  // The form's own height while the window has room for it (errors and the rule list make
  // it grow), scrolling beyond: no empty band above the buttons.
  const QWidget* window = parent ? parent->window() : nullptr;
  // The form may use the window's height less 48 and the dialog's own parts, but never less than
  // 240. A window 800 high allows 800 - 48 - 130 = 622, and one 400 high would give 222, so 240 is
  // used. Without a parent the limit is 480.
  components::fitScrollToContent(scroll, window ? std::max(240, window->height() - 48 - kChromeHeight) : 480);
  layout->addWidget(scroll);
  successPage_ = buildSuccess();
  layout->addWidget(successPage_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = components::makeButton(QStringLiteral("Vazgeç"), QStringLiteral("muted"), this);
  // The button has no text of its own; the BusyLabel inside it draws the words and the loader. Its
  // minimum width is therefore taken from the label.
  submit_ = components::makeButton(QString(), QStringLiteral("filled"), this);
  submit_->setObjectName(QStringLiteral("center-signup-submit"));
  auto* sl = new QHBoxLayout(submit_);
  sl->setContentsMargins(16, 0, 16, 0);
  submitLabel_ = new BusyLabel(QStringLiteral("Başvuruyu gönder"), false, theme::color(theme::white), 18, submit_);
  sl->addWidget(submitLabel_, 0, Qt::AlignCenter);
  submit_->setMinimumWidth(submitLabel_->sizeHint().width() + 40);
  back_ = components::makeButton(QStringLiteral("Giriş ekranına dön"), QStringLiteral("filled"), this);
  back_->setObjectName(QStringLiteral("center-signup-back"));
  buttons->addWidget(cancel_);
  buttons->addWidget(submit_);
  buttons->addWidget(back_);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
  // Accepting is reachable from the success page only, since sync() keeps this button hidden until
  // the application has gone through.
  connect(back_, &QPushButton::clicked, this, &QDialog::accept);
  // Enter belongs to the fields (next field, or submit in "Parola Tekrar").
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  // The form's 520 with the card's insets (20 on each side): the buttons end with the fields.
  setFixedWidth(520 + 2 * 20);
  components::fitHeightToContent(this);
  sync();
}

// Creates the fields, the rule list, the consent rows and the error banner. The form has no parent
// yet; the scroll area takes ownership in setWidget().
QWidget* CenterSignUpDialog::buildForm() {
  auto* form = new QWidget;
  form->setMaximumWidth(520);
  auto* l = new QVBoxLayout(form);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(12);
  centerName_ = new FormField(QStringLiteral("Merkez Adı"), QStringLiteral("business"), center_signup::validateCenterName,
                              nullptr, form);
  centerName_->edit()->setPlaceholderText(QStringLiteral("Örnek: Tulvane Kurye Merkezi"));
  fullName_ = new FormField(QStringLiteral("Yetkili Adı Soyadı"), QStringLiteral("person"), center_signup::validateFullName,
                            nullptr, form);
  phone_ = new FormField(QStringLiteral("Telefon (İsteğe Bağlı)"), QStringLiteral("phone"), center_signup::validatePhone,
                         nullptr, form);
  phone_->edit()->setPlaceholderText(QStringLiteral("0532 123 45 67"));
  phone_->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  email_ = new FormField(QStringLiteral("E-posta"), QStringLiteral("mail"), center_signup::validateEmail, nullptr, form);
  email_->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  password_ = new PasswordField(QStringLiteral("Parola"), center_signup::validatePassword, false, {}, nullptr, form);
  // The check reads the first password at the moment it runs, so it compares with the current text
  // and not with a copy from construction. Enter in this last field submits the form.
  repeat_ = new PasswordField(QStringLiteral("Parola Tekrar"), [this](const QString& v) {
    return center_signup::validatePasswordRepeat(v, password_->text());
  }, false, [this] { submit(); }, nullptr, form);
  for (PasswordField* f : {password_, repeat_}) {
    f->setEyeTooltips(QStringLiteral("Parolayı göster"), QStringLiteral("Parolayı gizle"));
    // One eye controls both fields: the state of the pressed one is copied to the pair, so the two
    // passwords are shown or hidden together.
    connect(f, &PasswordField::eyePressed, this, [this, f] {
      showPasswords_ = f->passwordShown();
      password_->setPasswordShown(showPasswords_);
      repeat_->setPasswordShown(showPasswords_);
    });
  }
  // Enter walks through the fields in their visual order, from the center's name to the repeated
  // password, whose own handler submits.
  centerName_->setOnEnter([this] { fullName_->edit()->setFocus(); });
  fullName_->setOnEnter([this] { phone_->edit()->setFocus(); });
  phone_->setOnEnter([this] { email_->edit()->setFocus(); });
  email_->setOnEnter([this] { password_->edit()->setFocus(); });
  password_->setOnEnter([this] { repeat_->edit()->setFocus(); });
  // Only the rule marks follow the typing; the fields' error texts are not refreshed by this
  // handler.
  connect(password_->edit(), &QLineEdit::textChanged, this, [this] { syncRules(); });

  l->addWidget(centerName_);
  auto* row1 = new QHBoxLayout;
  row1->setSpacing(12);
  // Side by side fields keep their tops level when only one shows an error under it.
  row1->addWidget(fullName_, 1, Qt::AlignTop);
  row1->addWidget(phone_, 1, Qt::AlignTop);
  l->addLayout(row1);
  l->addWidget(email_);
  auto* row2 = new QHBoxLayout;
  row2->setSpacing(12);
  row2->addWidget(password_, 1, Qt::AlignTop);
  row2->addWidget(repeat_, 1, Qt::AlignTop);
  l->addLayout(row2);

  rules_ = new QFrame(form);
  rules_->setObjectName(QStringLiteral("center-signup-rules"));
  theme::setRole(rules_, "note-box");
  auto* rl = new QVBoxLayout(rules_);
  rl->setContentsMargins(12, 10, 12, 10);
  rl->setSpacing(4);
  // The marks are stored in the order of passwordRules(), and syncRules() pairs mark and rule by
  // index, so the two must stay in the same order.
  for (const PasswordRule& rule : center_signup::passwordRules()) {
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* mark = new QLabel(rules_);
    mark->setFixedSize(16, 16);
    ruleMarks_ << mark;
    line->addWidget(mark);
    line->addWidget(components::makeLabel(rule.label, theme::TextStyle::small, rules_), 1);
    rl->addLayout(line);
  }
  l->addWidget(rules_);

  auto* divider = new QFrame(form);
  divider->setFrameShape(QFrame::HLine);
  l->addWidget(divider);

  // Lays out one consent: the box with its text, and the hidden error line below. The box and the
  // error line are handed back through references to the members. The text is a label of its own
  // beside the box, so following its link does not tick the consent.
  auto consentRow = [&](QCheckBox*& box, const QString& key, QLabel* text, QLabel*& error, const QString& missing) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    box = new QCheckBox(form);
    box->setObjectName(key);
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    l->addLayout(row);
    error = dangerLine(missing, form);
    l->addWidget(error);
  };
  auto* privacyText = consentText(QStringLiteral("KVKK "), QStringLiteral("aydınlatma metnini"), QStringLiteral(" okudum."), form);
  auto* termsText = consentText(QString(), QStringLiteral("Kullanım şartlarını"), QStringLiteral(" okudum, kabul ediyorum."), form);
  consentRow(privacy_, QStringLiteral("center-signup-privacy"), privacyText, privacyError_,
             QStringLiteral("Devam etmek için aydınlatma metnini okuduğunuzu onaylayın."));
  consentRow(terms_, QStringLiteral("center-signup-terms"), termsText, termsError_,
             QStringLiteral("Devam etmek için kullanım şartlarını kabul edin."));
  connect(privacyText, &QLabel::linkActivated, this, [this] { openPrivacy(); });
  connect(termsText, &QLabel::linkActivated, this, [this] { openTerms(); });
  // Ticking the box removes its error at once. Unticking does not bring it back; submit() decides
  // that again.
  connect(privacy_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) privacyMissing_ = false;
    sync();
  });
  connect(terms_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) termsMissing_ = false;
    sync();
  });

  // Carries both a refused application and a document that could not be opened. sync() hides it
  // while error_ is empty.
  errorBanner_ = new InlineBanner(QString(), Tone::danger, form);
  errorBanner_->setObjectName(QStringLiteral("center-signup-error"));
  l->addWidget(errorBanner_);
  l->addStretch();
  // Sets the marks and hides the list for the empty password. It needs password_, rules_ and
  // ruleMarks_, so it runs after all three are ready.
  syncRules();
  return form;
}

// The page is built before there is anything to show: the name and e-mail start empty, and
// submit() fills them in when the application succeeds.
QWidget* CenterSignUpDialog::buildSuccess() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("center-signup-success"));
  auto* l = new QVBoxLayout(page);
  l->setContentsMargins(0, 8, 0, 8);
  l->setSpacing(14);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* tile = new QLabel(page);
  tile->setFixedSize(40, 40);
  tile->setAlignment(Qt::AlignCenter);
  tile->setPixmap(theme::iconPixmap(QStringLiteral("drafts"), theme::color(theme::brand), 20));
  theme::setRole(tile, "tile");
  row->addWidget(tile);
  successName_ = components::makeLabel(QString(), theme::TextStyle::bodyStrong, page);
  row->addWidget(successName_, 1);
  l->addLayout(row);
  auto* sentence = components::makeLabel(QStringLiteral("Onaylanınca bu e-postayla giriş yapabilirsiniz."),
                                         theme::TextStyle::body, page);
  sentence->setWordWrap(true);
  l->addWidget(sentence);
  successEmail_ = new components::InfoLine(QStringLiteral("E-posta"), QString(), page);
  l->addWidget(successEmail_);
  l->addStretch();
  return page;
}

// isHidden() reports the list's own flag, whereas isVisible() would also be false while the dialog
// or the form page around it is not shown.
bool CenterSignUpDialog::rulesShown() const { return !rules_->isHidden(); }

// Tests the current password against each rule and redraws the marks, then decides whether the
// list is needed.
void CenterSignUpDialog::syncRules() {
  const QString pw = password_->text();
  const auto& rules = center_signup::passwordRules();
  // The loop stops at the shorter of the two lists, so the index is valid in both.
  for (int i = 0; i < ruleMarks_.size() && i < int(rules.size()); ++i) {
    const bool pass = rules[size_t(i)].test(pw);
    ruleMarks_[i]->setPixmap(pass ? theme::iconPixmap(QStringLiteral("check_circle"), theme::color(theme::brand), 16)
                                  // Unmet: a clear mark of the same size, inside the ring its border draws.
                                  : theme::iconPixmap(QStringLiteral("check_circle"), QColor(Qt::transparent), 16));
    theme::setRole(ruleMarks_[i], pass ? "" : "ring");
  }
  // The list helps only while a password is being worked on: it is hidden for an empty field,
  // appears with the first character if a rule is still unmet, and goes away once the policy is
  // satisfied.
  rules_->setVisible(!pw.isEmpty() && !center_signup::passwordMeetsPolicy(pw));
}

// Derives the visible state from the flags and error_ and changes none of them, so it can be
// called repeatedly. Code that changes one of these members has to call it afterwards, or the
// window keeps showing the old state.
void CenterSignUpDialog::sync() {
  privacyError_->setVisible(privacyMissing_);
  termsError_->setVisible(termsMissing_);
  errorBanner_->setText(error_.value_or(QString()));
  errorBanner_->setVisible(error_.has_value());
  // The inputs and both form buttons are locked while the request runs, so the fields still hold
  // what was sent when the answer arrives.
  for (QWidget* w : std::initializer_list<QWidget*>{centerName_, fullName_, phone_, email_, password_, repeat_, privacy_,
                                                    terms_, cancel_, submit_})
    w->setEnabled(!submitting_);
  submitLabel_->setBusy(submitting_);
  formPage_->setVisible(!submitted_);
  successPage_->setVisible(submitted_);
  title_->setText(submitted_ ? QStringLiteral("Başvurunuz Alındı") : QStringLiteral("Merkez Hesabı Aç"));
  cancel_->setVisible(!submitted_);
  submit_->setVisible(!submitted_);
  back_->setVisible(submitted_);
}

// Reached from the button and from Enter in the repeated password. The first test drops a second
// call while a request is running or after it has succeeded, so one application is not sent twice.
void CenterSignUpDialog::submit() {
  if (submitting_ || submitted_) return;
  bool valid = true;
  // validate() stands on the left of && so that it runs for every field. With the operands
  // swapped, the first failure would skip the rest and their errors would not appear.
  for (FormField* f : std::initializer_list<FormField*>{centerName_, fullName_, phone_, email_, password_, repeat_})
    valid = f->validate() && valid;
  privacyMissing_ = !privacy_->isChecked();
  termsMissing_ = !terms_->isChecked();
  // Runs before the early return so that missing consents are displayed along with the field
  // errors.
  sync();
  if (!valid || privacyMissing_ || termsMissing_) return;
  submitting_ = true;
  // The message of an earlier attempt goes away only when a new request really starts.
  error_.reset();
  sync();
  // The two consents can be sent as plain true, because the return above has already stopped a
  // form where either box is unticked.
  const Api::Object body = center_signup::centerApplicationBody({.centerName = centerName_->text(),
                                                                 .fullName = fullName_->text(),
                                                                 .phone = phone_->text(),
                                                                 .email = email_->text(),
                                                                 .password = password_->text(),
                                                                 .privacyNoticeAcknowledged = true,
                                                                 .termsAccepted = true});
  // The dialog may be closed and deleted before the answer arrives, so the callback holds it
  // weakly and does nothing if it is gone.
  QPointer<CenterSignUpDialog> self(this);
  api_.registerCenter(body).then(this, [self](const Task<Api::Object>& t) {
    if (!self) return;
    try {
      // The answer's content is not used; get() is called because it rethrows a failed request,
      // which leads to the catch below.
      t.get();
      self->submitted_ = true;
      self->successName_->setText(self->centerName_->text().trimmed());
      // successEmail_ is declared with a more general type. The cast holds because buildSuccess()
      // always stores an InfoLine there.
      static_cast<components::InfoLine*>(self->successEmail_)->setValue(self->email_->text().trimmed());
    } catch (...) {
      self->error_ = center_signup::centerApplicationError(std::current_exception());
    }
    // Done for both outcomes. After a failure the fields are unlocked with their contents kept, so
    // the user can correct them and send again; after a success, sync() changes the page.
    self->submitting_ = false;
    self->sync();
  });
}

// A launcher that returns false and one that throws are treated alike: the banner names the
// document and its address, so the user can open it by hand. The consent boxes are not touched, as
// opening a document does not count as accepting it.
void CenterSignUpDialog::openDocument(const QString& address, const QString& title) {
  bool opened = false;
  try {
    opened = url_launcher::current().openUrl(QUrl(address));
  } catch (...) {
    opened = false;
  }
  if (!opened) {
    error_ = title + QStringLiteral(" açılamadı. Tarayıcıda ") + address + QStringLiteral(" adresini açabilirsiniz.");
    sync();
  }
}

void CenterSignUpDialog::openPrivacy() {
  openDocument(siteAddress() + QLatin1String(kPrivacyPath), QStringLiteral("Aydınlatma metni"));
}

void CenterSignUpDialog::openTerms() {
  openDocument(siteAddress() + QLatin1String(kTermsPath), QStringLiteral("Kullanım şartları"));
}

namespace center_signup {

// The dialog's result is dropped, so the caller learns that it has closed but not whether an
// application was sent.
Task<void> showCenterSignUp(QWidget* context, Api& api) {
  return components::openModal(new CenterSignUpDialog(api, context)).next(nullptr, [](const Task<int>&) {});
}

}  // namespace center_signup
