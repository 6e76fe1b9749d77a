/*
 * Draws the sign-in form and runs its actions: signing in, switching the role, resetting a
 * password and opening the sign-up. The role, the busy flag, the error and the notice are the
 * whole state; after changing them a method calls sync(), which copies them into the widgets.
 * signIn() validates, sets the busy flag, sends the request and finishes in a callback on this
 * object. While the flag is set the actions return at once, so one sign-in runs at a time.
 */
#include "features/entry/login.h"

#include "core/api.h"
#include "features/entry/account_dialogs.h"
#include "features/entry/form_field.h"
#include "features/entry/password_field.h"
#include "features/entry/account_rules.h"
#include "features/entry/center_signup.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/inline_banner.h"
#include "kit/panel.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using components::BusyLabel;
using components::InlineBanner;

namespace {

class MarkTile : public QWidget {
 public:
  explicit MarkTile(int size, QWidget* parent) : QWidget(parent) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A brand-green tile with rounded corners holding the mark in white.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(tile, theme::toneStrong(Tone::brand));
    // A fifth of the width stays free on each side: the 44-pixel tile of the header gets an inset
    // of 8.8 and leaves 26.4 pixels for the mark.
    const qreal inset = width() * 0.2;
    velmora_loader::paintMark(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), std::nullopt, Qt::white);
  }
};

}  // namespace

BrandHeader::BrandHeader(const QString& subtitle, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("brand-mark"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  // This stretch and the one at the end share the spare width, which keeps tile and words centred
  // as a group.
  row->addStretch();
  row->addWidget(new MarkTile(44, this));
  auto* words = new QVBoxLayout;
  words->setSpacing(0);
  words->addWidget(components::makeLabel(QStringLiteral("velmora"), theme::TextStyle::pageTitle, this));
  words->addWidget(components::makeLabel(subtitle, theme::TextStyle::label, this, theme::color(theme::mutedInk)));
  row->addLayout(words);
  row->addStretch();
}

LoginView::LoginView(Api& api, std::optional<QString> firstError, QWidget* parent)
    : QWidget(parent), api_(api), error_(std::move(firstError)) {
  setObjectName(QStringLiteral("login-view"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, theme::color(theme::pageBackground));
  setPalette(pal);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  // The page follows the size of the viewport, so the stretches below can centre the column; when
  // the window is lower than the form, the page scrolls.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* page = new QWidget(scroll);
  page->setAutoFillBackground(true);
  page->setPalette(pal);
  scroll->setWidget(page);
  auto* pageLayout = new QHBoxLayout(page);
  pageLayout->addStretch();
  auto* column = new QWidget(page);
  column->setMaximumWidth(400);
  column->setMinimumWidth(360);
  pageLayout->addWidget(column);
  pageLayout->addStretch();

  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 32, 0, 32);
  col->setSpacing(20);
  col->addStretch();
  col->addWidget(new BrandHeader(QStringLiteral("Operasyon"), column));

  auto* form = new QWidget;
  auto* fl = new QVBoxLayout(form);
  fl->setContentsMargins(0, 0, 0, 0);
  fl->setSpacing(14);
  title_ = components::makeLabel(QString(), theme::TextStyle::sectionTitle, form);
  fl->addWidget(title_);
  // Checks for an @ and nothing more, so "a@" passes here and is left for the sign-in request to
  // judge.
  email_ = new FormField(QStringLiteral("E-posta"), QStringLiteral("mail"), [](const QString& v) -> std::optional<QString> {
    if (!v.contains(QLatin1Char('@'))) return QStringLiteral("E-posta adresinizi girin.");
    return std::nullopt;
  }, nullptr, form);
  email_->setObjectName(QStringLiteral("login-email"));
  email_->edit()->setPlaceholderText(QStringLiteral("ornek@merkeziniz.com"));
  // password_ is assigned further down; the lambda reads it when Enter is pressed, by which time
  // the constructor has finished.
  email_->setOnEnter([this] { password_->edit()->setFocus(); });
  fl->addWidget(email_);
  // Has to exist before the password field, which takes it as its trailing widget.
  forgot_ = components::makeButton(QStringLiteral("Şifremi unuttum"), QStringLiteral("text"), form);
  forgot_->setObjectName(QStringLiteral("forgot-password"));
  forgot_->setMinimumHeight(22);
  // Just an empty password is refused here. The false turns autofocus off, because the keyboard
  // goes to the e-mail at the end of the constructor; Enter in this field signs in.
  password_ = new PasswordField(QStringLiteral("Şifre"), [](const QString& v) -> std::optional<QString> {
    if (v.isEmpty()) return QStringLiteral("Şifrenizi girin.");
    return std::nullopt;
  }, false, [this] { signIn(); }, forgot_, form);
  password_->setObjectName(QStringLiteral("login-password"));
  fl->addWidget(password_);
  noticeBanner_ = new InlineBanner(QString(), Tone::success, form);
  noticeBanner_->setObjectName(QStringLiteral("login-notice"));
  fl->addWidget(noticeBanner_);
  errorBanner_ = new InlineBanner(QString(), Tone::danger, form);
  errorBanner_->setObjectName(QStringLiteral("login-error"));
  fl->addWidget(errorBanner_);
  // The button has no text of its own: the BusyLabel laid out inside it carries the caption and
  // gets the busy flag from sync().
  submit_ = components::makeButton(QString(), QStringLiteral("filled"), form);
  submit_->setObjectName(QStringLiteral("login-submit"));
  submit_->setMinimumHeight(42);
  auto* sl = new QHBoxLayout(submit_);
  sl->setContentsMargins(0, 0, 0, 0);
  submitLabel_ = new BusyLabel(QStringLiteral("Giriş yap"), false, theme::color(theme::white), 20, submit_);
  theme::setRole(submitLabel_->label(), "on-brand");
  sl->addWidget(submitLabel_, 0, Qt::AlignCenter);
  fl->addWidget(submit_);
  roleToggle_ = components::makeButton(QString(), QStringLiteral("muted"), form);
  roleToggle_->setObjectName(QStringLiteral("toggle-admin-login"));
  fl->addWidget(roleToggle_, 0, Qt::AlignHCenter);
  auto* panel = new components::Panel(form, 24, column);
  col->addWidget(panel);

  signUp_ = components::makeButton(QStringLiteral("Ücretsiz üye ol"), QStringLiteral("outlined"), column);
  signUp_->setObjectName(QStringLiteral("open-center-signup"));
  signUp_->setIcon(theme::icon(QStringLiteral("business"), theme::color(theme::brand)));
  col->addWidget(signUp_);
  col->addStretch();

  connect(submit_, &QPushButton::clicked, this, [this] { signIn(); });
  connect(roleToggle_, &QPushButton::clicked, this, [this] { toggleRole(); });
  connect(forgot_, &QPushButton::clicked, this, [this] { forgotPassword(); });
  connect(signUp_, &QPushButton::clicked, this, [this] { openSignUp(); });
  // The title, the role switch and both banners were created without text. This first pass fills
  // them, hides the banners that have no message and shows firstError if one was given.
  sync();
  // Tab goes from the e-mail straight to the password, then to the main button; the
  // "forgot" link, drawn above the password, comes after them.
  QWidget::setTabOrder(email_->edit(), password_->edit());
  // Each call puts its second widget right after its first, so the pairs must be chained in this
  // order to form one sequence.
  QWidget::setTabOrder(password_->edit(), submit_);
  QWidget::setTabOrder(submit_, roleToggle_);
  QWidget::setTabOrder(roleToggle_, forgot_);
  QWidget::setTabOrder(forgot_, signUp_);
  email_->edit()->setFocus();
}

QString LoginView::title() const {
  return role_ == QLatin1String("GLOBAL_ADMIN") ? QStringLiteral("Yönetici Girişi") : QStringLiteral("Hesabınıza Girin");
}

// Brings the widgets in line with the state and changes none of it, so it can be called at any
// time once the constructor has created them.
void LoginView::sync() {
  title_->setText(title());
  roleToggle_->setText(role_ == QLatin1String("GLOBAL_ADMIN") ? QStringLiteral("Merkez girişi")
                                                              : QStringLiteral("Yönetici girişi"));
  // Notice and error are independent optionals: having a value, even an empty one, is what makes a
  // banner visible.
  noticeBanner_->setText(notice_.value_or(QString()));
  noticeBanner_->setVisible(notice_.has_value());
  errorBanner_->setText(error_.value_or(QString()));
  errorBanner_->setVisible(error_.has_value());
  email_->edit()->setEnabled(!busy_);
  password_->edit()->setEnabled(!busy_);
  for (QPushButton* b : {forgot_, submit_, roleToggle_, signUp_}) b->setEnabled(!busy_);
  submitLabel_->setBusy(busy_);
}

// Reached from the button and from Enter in the password field; the busy check stops a second
// request while the first is waiting.
void LoginView::signIn() {
  if (busy_) return;
  // Both fields are validated before either result is tested. Joining the calls with && would skip
  // the password's error line whenever the e-mail is wrong.
  const bool a = email_->validate(), b = password_->validate();
  if (!a || !b) return;
  // Set before the request goes out, and the messages of the last attempt are dropped, so the form
  // shows the waiting state while the reply is pending.
  busy_ = true;
  error_.reset();
  notice_.reset();
  sync();
  // The view may be destroyed before the reply arrives; the pointer then reads as null and the
  // callback leaves without touching members.
  QPointer<LoginView> self(this);
  api_.login(email_->text(), password_->text(), role_).then(this, [self](const Task<void>& t) {
    if (!self) return;
    bool refused = false;
    try {
      // Rethrows the failure of the request, which the handler turns into the text of the error
      // banner.
      t.get();
    } catch (...) {
      self->error_ = account::loginErrorText(std::current_exception());
      refused = true;
    }
    // Cleared after success and failure alike, and before sync(): the password input must be
    // enabled again or it could not take the focus below.
    self->busy_ = false;
    self->sync();
    if (refused) {
      // The fields were disabled while waiting and lost the keyboard: give it back to the
      // password, selected, so a corrected one can be typed at once.
      self->password_->edit()->setFocus(Qt::OtherFocusReason);
      self->password_->edit()->selectAll();
    }
  });
}

void LoginView::toggleRole() {
  if (busy_) return;
  // Staff becomes administrator, and every other value goes back to staff. The typed e-mail and
  // password stay, and so does a notice; the error belonged to the other role and is dropped.
  role_ = role_ == QLatin1String("CENTER_STAFF") ? QStringLiteral("GLOBAL_ADMIN") : QStringLiteral("CENTER_STAFF");
  error_.reset();
  sync();
}

void LoginView::forgotPassword() {
  if (busy_) return;
  QPointer<LoginView> self(this);
  // The dialog starts with the typed e-mail and the current role. Its task yields true after a
  // reset; on false the form stays exactly as it was.
  account_dialogs::showForgotPassword(this, api_, email_->text(), role_).then(this, [self](const Task<bool>& t) {
    if (!self || !t.get()) return;
    self->error_.reset();
    self->notice_ = QStringLiteral("Şifreniz yenilendi. Yeni şifrenizle giriş yapabilirsiniz.");
    // The typed password is outdated after a reset, so the field is emptied while the e-mail stays
    // for the next sign-in.
    self->password_->setText(QString());
    self->sync();
  });
}

// The sign-up runs on its own: nothing it returns is used here, and the form keeps its state.
void LoginView::openSignUp() {
  if (busy_) return;
  center_signup::showCenterSignUp(this, api_);
}
