// Notices (the floating outcome message of a window) and the confirmation dialog.
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QScrollArea>
#include <QGuiApplication>
#include <QVBoxLayout>

#include <algorithm>

#include "core/clock.h"
#include "kit/components.h"
#include "kit/floating_place.h"
#include "kit/motion.h"
#include "kit/style_role.h"

namespace components {

namespace {

constexpr int kNoticeMargin = 16;
// The narrowest a notice gets beside the page's side columns (over them, where they leave less).
constexpr int kNoticeLeastWidth = 220;
// The corner radius of the dialog cards.
constexpr qreal kDialogCardRadius = 14;
constexpr qint64 kNoticeLifetimeMs = 4000;
constexpr int kNoticeExitMs = 180;
constexpr int kNoticeExitDrop = 12;

class NoticeFrame : public QFrame {
 public:
  NoticeFrame(QWidget* parent, bool error) : QFrame(parent), error_(error) {
    setObjectName(QStringLiteral("notice"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 3);
    shadow->setColor(theme::color(theme::shadow));
    setGraphicsEffect(shadow);
  }
  bool isError() const { return error_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::color(error_ ? theme::danger : theme::ink));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }

 private:
  bool error_;
};

}  // namespace

NoticeHost::NoticeHost(QWidget* window, Clock& clock) : QObject(window), window_(window), clock_(clock) {
  setObjectName(QStringLiteral("noticeHost"));
  window_->installEventFilter(this);
}

NoticeHost::~NoticeHost() = default;

NoticeHost* NoticeHost::of(QWidget* context) {
  if (!context) return nullptr;
  QWidget* window = context->window();
  for (QObject* child : window->children()) {
    if (auto* host = qobject_cast<NoticeHost*>(child)) return host;
  }
  return nullptr;
}

void NoticeHost::dismiss() {
  if (current_) {
    QFrame* old = current_;
    current_ = nullptr;
    leave(old);
    old->hide();
    old->deleteLater();
  }
}

void NoticeHost::clear() {
  if (current_) {
    QFrame* old = current_;
    current_ = nullptr;
    old->hide();
    old->deleteLater();
  }
  for (QLabel* ghost : window_->findChildren<QLabel*>(QStringLiteral("notice-leaving"), Qt::FindDirectChildrenOnly)) {
    ghost->hide();
    ghost->deleteLater();
  }
}

void NoticeHost::leave(QFrame* notice) {
  // The notice itself goes at once (a new one may take its place); a picture of it slides
  // down a little and fades out.
  if (!notice->isVisible() || notice->width() <= 0) return;
  auto* ghost = new QLabel(window_);
  ghost->setObjectName(QStringLiteral("notice-leaving"));
  ghost->setPixmap(notice->grab());
  ghost->setGeometry(notice->geometry());
  ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
  floating_place::markFloating(ghost);
  ghost->show();
  ghost->raise();
  const QPoint start = ghost->pos();
  auto* slide = new motion::Tween(ghost, clock_, 0.0);
  QObject::connect(slide, &motion::Tween::stepped, ghost,
                   [ghost, start](double v) { ghost->move(start + QPoint(0, int(v * kNoticeExitDrop))); });
  slide->animateTo(1.0, kNoticeExitMs);
  QPointer<QLabel> guard(ghost);
  motion::fade(ghost, 1.0, 0.0, kNoticeExitMs, clock_, [guard] {
    if (guard) guard->deleteLater();
  });
}

void NoticeHost::show(const QString& message, bool error, const std::optional<QString>& actionLabel,
                      std::function<void()> onAction, const QList<NoticeAction>& actions, const QString& key) {
  if (!key.isEmpty() && current_ && key == key_) {
    update(message, actionLabel, std::move(onAction));
    return;
  }
  dismiss();
  key_ = key;
  action_ = std::move(onAction);
  ++serial_;
  auto* frame = new NoticeFrame(window_, error);
  extraActions_ = !actions.isEmpty();
  auto* row = new QHBoxLayout(frame);
  if (extraActions_) {
    row->setContentsMargins(16, 6, 8, 6);
  } else {
    row->setContentsMargins(16, 14, actionLabel ? 8 : 16, 14);
  }
  row->setSpacing(0);

  auto* icon = new QLabel(frame);
  icon->setObjectName(QStringLiteral("noticeIcon"));
  icon->setProperty("iconName", error ? QStringLiteral("error") : QStringLiteral("check_circle"));
  icon->setPixmap(theme::iconPixmap(error ? QStringLiteral("error") : QStringLiteral("check_circle"),
                                    theme::color(theme::white), 16));
  icon->setFixedSize(16, 16);
  row->addWidget(icon, 0, Qt::AlignVCenter);
  row->addSpacing(10);

  auto* text = makeLabel(message, theme::TextStyle::body, frame, theme::color(theme::white));
  text->setObjectName(QStringLiteral("noticeMessage"));
  text->setWordWrap(true);
  text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(text, 1, Qt::AlignVCenter);

  QPointer<NoticeHost> self(this);
  QPointer<QFrame> guard(frame);
  auto addButton = [&](const QString& label, std::function<void()> fn) {
    auto* button = new QPushButton(label, frame);
    button->setObjectName(QStringLiteral("noticeAction"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(theme::font(theme::TextStyle::button));
    theme::setRole(button, "on-dark");
    QObject::connect(button, &QPushButton::clicked, this, [self, guard, fn] {
      // The notice goes first, then the action runs.
      if (self && guard && self->current_ == guard) self->dismiss();
      if (fn) fn();
    });
    row->addSpacing(8);
    row->addWidget(button, 0, Qt::AlignVCenter);
    return button;
  };
  for (const NoticeAction& a : actions) addButton(a.label, a.onPressed);
  if (actionLabel) {
    // The trailing action runs what the notice was last given (an update may change it).
    addButton(*actionLabel, [self] {
      if (!self) return;
      const std::function<void()> fn = self->action_;
      if (fn) fn();
    })->setProperty("trailingAction", true);
    // A notice that waits for its action can also be put away without running it.
    auto* close = new AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), std::nullopt, {},
                                    theme::withAlpha(theme::white, 0.8), 28, frame);
    close->setObjectName(QStringLiteral("noticeClose"));
    theme::setRole(close, "on-dark");
    close->setOnPressed([self, guard] {
      if (self && guard && self->current_ == guard) self->dismiss();
    });
    row->addSpacing(2);
    row->addWidget(close, 0, Qt::AlignVCenter);
  }

  current_ = frame;
  expires_ = !actionLabel;
  new floating_place::Keeper(frame, [self] {
    if (self) self->place();
  });
  place();
  appear();
}

QWidget* NoticeHost::dialogOver() const {
  QWidget* modal = QApplication::activeModalWidget();
  for (QWidget* w = modal; w && w != window_;) {
    QWidget* parent = w->parentWidget();
    if (!parent) return nullptr;
    if (parent->window() == window_) return modal;
    w = parent->window();
  }
  return nullptr;
}

void NoticeHost::appear() {
  if (!current_ || current_->isVisible()) return;
  if (QWidget* dialog = dialogOver()) {
    // A dialog stands over the window: the notice waits behind it, hidden, and comes when
    // the last such dialog has closed.
    if (waitingFor_ != dialog) {
      waitingFor_ = dialog;
      dialog->installEventFilter(this);
      connect(dialog, &QObject::destroyed, this,
              [this] { QMetaObject::invokeMethod(this, &NoticeHost::appear, Qt::QueuedConnection); });
    }
    return;
  }
  waitingFor_ = nullptr;
  place();
  current_->show();
  floating_place::raise(current_);
  // Its time runs from when it can be seen.
  if (expires_) expireLater(serial_);
}

void NoticeHost::update(const QString& message, const std::optional<QString>& actionLabel,
                        std::function<void()> onAction) {
  if (auto* text = current_->findChild<QLabel*>(QStringLiteral("noticeMessage"))) text->setText(message);
  for (auto* button : current_->findChildren<QPushButton*>(QStringLiteral("noticeAction"))) {
    if (button->property("trailingAction").toBool() && actionLabel) button->setText(*actionLabel);
  }
  action_ = std::move(onAction);
  place();
  // A notice that goes by itself gets its full time again (a waiting one gets it when it comes).
  ++serial_;
  if (expires_ && current_->isVisible()) expireLater(serial_);
}

void NoticeHost::expireLater(int serial) {
  QPointer<NoticeHost> self(this);
  clock_.singleShot(kNoticeLifetimeMs, current_, [self, serial] {
    if (self && self->current_ && self->serial_ == serial) self->dismiss();
  });
}

void NoticeHost::place() {
  if (!current_) return;
  // At the bottom right of the part of the window that no side panel takes, clear of the
  // page's controls.
  QFrame* notice = current_;
  const int reach = extraActions_ ? 440 : 400;
  const QRect spot = floating_place::spotFor(
      window_,
      [notice, reach](const QRect& area) {
        const int left = std::max(area.left() + kNoticeMargin, area.right() + 1 - reach);
        const int width = std::max(0, area.right() + 1 - kNoticeMargin - left);
        QLayout* layout = notice->layout();
        int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : notice->sizeHint().height();
        height = std::max(height, 44);
        return QRect(left, area.bottom() + 1 - kNoticeMargin - height, width, height);
      },
      true, kNoticeLeastWidth + 2 * kNoticeMargin);
  current_->setGeometry(spot);
}

bool NoticeHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Resize) place();
  if (watched == waitingFor_ && event->type() == QEvent::Hide) {
    // After the dialog has left the modal stack.
    QMetaObject::invokeMethod(this, &NoticeHost::appear, Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

void notice(QWidget* context, const QString& message, bool error, const std::optional<QString>& actionLabel,
            std::function<void()> onAction, const QList<NoticeAction>& actions, const QString& key) {
  NoticeHost* host = NoticeHost::of(context);
  if (!host) return;
  host->show(message, error, actionLabel, std::move(onAction), actions, key);
}

// ---- Confirm ------------------------------------------------------------------------

namespace {

// The confirmation card over the scrim.
class ConfirmDialog : public ScrimDialog {
 public:
  ConfirmDialog(QWidget* window, const QString& title, const QString& message, const QString& action, bool danger)
      : ScrimDialog(window) {
    setObjectName(QStringLiteral("confirmDialog"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(24, 22, 20, 18);
    col->setSpacing(0);
    auto* titleLabel = makeLabel(title, theme::TextStyle::pageTitle, card());
    titleLabel->setObjectName(QStringLiteral("confirmTitle"));
    col->addWidget(titleLabel);
    col->addSpacing(12);
    auto* body = makeLabel(message, theme::TextStyle::body, card());
    body->setObjectName(QStringLiteral("confirmMessage"));
    body->setWordWrap(true);
    body->setMaximumWidth(420);
    body->setMinimumWidth(std::min(420, std::max(260, body->sizeHint().width())));
    col->addWidget(body);
    col->addSpacing(20);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = makeButton(QStringLiteral("Vazgeç"), QStringLiteral("muted"), card());
    cancel_->setObjectName(QStringLiteral("confirmCancel"));
    cancel_->setAutoDefault(false);
    ok_ = makeButton(action, danger ? QStringLiteral("danger") : QStringLiteral("filled"), card());
    ok_->setObjectName(QStringLiteral("confirmAccept"));
    ok_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    col->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(ok_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  }
  QPushButton* acceptButton() const { return ok_; }
  void showEvent(QShowEvent* e) override {
    ScrimDialog::showEvent(e);
    ok_->setFocus(Qt::OtherFocusReason);
  }

 private:
  QPushButton* cancel_;
  QPushButton* ok_;
};

// While set, the scrims paint nothing: a picture of the windows under a new full-window
// dialog is taken bare, so that dialog dims them once with its own scrim.
bool takingBarePicture = false;

// The scrim laid over a window while one of its dialogs is open: it dims everything of the
// window under the dialog and follows the window's size. The dialog's modality keeps the
// window's input away, so the scrim takes no input itself. Over a card inside a window
// (a scrim dialog's) it follows the card's rounded corners.
class WindowScrim : public QWidget {
 public:
  explicit WindowScrim(QWidget* window, qreal radius = 0) : QWidget(window), radius_(radius) {
    setObjectName(QStringLiteral("window-scrim"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    raise();
    show();
  }
  // The scrim a dialog laid over `window` and has not lifted yet, if any.
  static bool over(const QWidget* window) {
    for (QObject* child : window->children()) {
      auto* scrim = dynamic_cast<WindowScrim*>(child);
      if (scrim && !scrim->isHidden()) return true;
    }
    return false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    if (takingBarePicture) return;
    QPainter p(this);
    if (radius_ <= 0) {
      p.fillRect(rect(), theme::color(theme::scrim));
      return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), radius_, radius_);
    p.fillPath(card, theme::color(theme::scrim));
  }

 private:
  qreal radius_;
};

// The window a dialog was opened over (none for another window).
QWidget* windowUnder(QWidget* window) {
  auto* dialog = qobject_cast<QDialog*>(window);
  QWidget* parent = dialog ? dialog->parentWidget() : nullptr;
  return parent ? parent->window() : nullptr;
}

// The window at the bottom of the stack of dialogs `window` stands on (itself when it is
// no dialog opened over another).
QWidget* bottomWindow(QWidget* window) {
  QWidget* bottom = window;
  for (QWidget* w = windowUnder(window); w && w != bottom; w = windowUnder(w)) bottom = w;
  return bottom;
}

QPixmap barePicture(QWidget* window) {
  takingBarePicture = true;
  QPixmap picture = window->grab();
  takingBarePicture = false;
  return picture;
}

// What the user sees of `top` and the windows under it, none of them dimmed, in the
// coordinates of the bottom one: the bottom window with each card over it drawn in its
// place and shape.
QPixmap stackPicture(QWidget* top) {
  QList<QWidget*> stack;
  for (QWidget* w = top; w && !stack.contains(w); w = windowUnder(w)) stack.prepend(w);
  QWidget* bottom = stack.front();
  QPixmap picture = barePicture(bottom);
  QPainter p(&picture);
  const QPoint origin = bottom->mapToGlobal(QPoint(0, 0));
  for (QWidget* w : stack.mid(1)) {
    if (!w->isVisible()) continue;
    const QPoint at = w->mapToGlobal(QPoint(0, 0)) - origin;
    p.save();
    if (!w->mask().isEmpty()) p.setClipRegion(w->mask().translated(at));
    p.drawPixmap(at, barePicture(w));
    p.restore();
  }
  return picture;
}

// The one keyboard rule of the program's dialogs (every dialog opened over a window comes
// through dimWindowBehind or is a ScrimDialog, and both adopt it):
// - no button is an automatic default: Qt makes every push button of a dialog "auto
//   default", presses the first one for an Enter in a field and the last focused one for
//   an Enter anywhere, so an Enter after a save could open the next row's editor or press
//   "Vazgeç" under a money entry;
// - Enter does what the dialog itself connects: a field's returnPressed (the money amount,
//   the e-mailed code, the next field), or the one button the dialog marks with
//   QPushButton::setDefault (the confirmation's filled button, which also holds the focus);
//   an Enter on any other focused button does nothing (Space still presses it);
// - Escape and a press beside the card go through reject(), which a dialog overrides where
//   it must not close (an entry on its way, a form left only through its buttons).
class DialogKeys : public QObject {
 public:
  static void adopt(QDialog* dialog) {
    static DialogKeys* keys = [] {
      auto* k = new DialogKeys(qApp);
      qApp->installEventFilter(k);
      return k;
    }();
    Q_UNUSED(keys);
    dialog->setProperty(kAdopted, true);
    quiet(dialog);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::FocusIn && type != QEvent::Show) return false;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    auto* dialog = qobject_cast<QDialog*>(widget->window());
    if (!dialog || !dialog->property(kAdopted).toBool()) return false;
    auto* button = qobject_cast<QPushButton*>(widget);
    if (type == QEvent::Show) {
      // Before QDialog::setVisible picks its first auto-default button as the default.
      if (widget == dialog) quiet(dialog);
      if (button) button->setAutoDefault(false);
      return false;
    }
    if (type == QEvent::FocusIn) {
      // Before QPushButton::focusInEvent makes a focused auto-default button the default.
      if (button) button->setAutoDefault(false);
      return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    if (button && !button->isDefault()) {
      event->accept();
      return true;
    }
    if (widget == dialog) {
      // An Enter the focused control left to the dialog. QDialog would press the first
      // default button among all its descendants, the filled button of a question opened
      // over it from that very Enter included: only the dialog's own one is pressed.
      for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->isDefault() && b->window() == dialog && b->isVisible()) {
          if (b->isEnabled()) b->click();
          break;
        }
      }
      event->accept();
      return true;
    }
    return false;
  }

 private:
  using QObject::QObject;
  static constexpr const char* kAdopted = "velmoraDialogKeys";
  static void quiet(QDialog* dialog) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) b->setAutoDefault(false);
  }
};

}  // namespace

void dimWindowBehind(QDialog* dialog) {
  if (dialog) DialogKeys::adopt(dialog);
  if (!dialog || dynamic_cast<ScrimDialog*>(dialog)) return;  // a scrim dialog is its own scrim
  QWidget* parent = dialog->parentWidget();
  QWidget* window = parent ? parent->window() : nullptr;
  if (!window || window == dialog) return;
  // one scrim per dialog, gone with it
  if (dialog->property("velmoraScrim").value<QObject*>()) return;
  // Everything the user sees under the new card is dimmed, and once: the window it was
  // opened from and, when that is a card standing over another window, that window too
  // (and so on down), each unless a lower card dimmed it already. A scrim dialog under it
  // shows the windows under it dimmed already: only its card is dimmed, and the walk ends.
  auto dim = [dialog](QWidget* under, qreal radius) {
    auto* scrim = new WindowScrim(under, radius);
    if (!dialog->property("velmoraScrim").value<QObject*>())
      dialog->setProperty("velmoraScrim", QVariant::fromValue<QObject*>(scrim));
    QPointer<WindowScrim> guard(scrim);
    auto lift = [guard] {
      if (!guard) return;
      guard->hide();
      guard->deleteLater();
    };
    QObject::connect(dialog, &QDialog::finished, scrim, lift);
    QObject::connect(dialog, &QObject::destroyed, scrim, lift);
  };
  QList<QWidget*> seen;
  for (QWidget* w = window; w && !seen.contains(w); w = windowUnder(w)) {
    seen << w;
    if (auto* scrimDialog = dynamic_cast<ScrimDialog*>(w)) {
      dim(scrimDialog->card(), kDialogCardRadius);
      break;
    }
    if (!WindowScrim::over(w)) dim(w, 0);
  }
  shapeAsCard(dialog);
}

// ---- ScrimDialog --------------------------------------------------------------------

ScrimDialog::ScrimDialog(QWidget* window, bool dismissible)
    : QDialog(window, Qt::FramelessWindowHint | Qt::Dialog), window_(window), dismissible_(dismissible) {
  seeThroughWhereComposited(this);
  setModal(true);
  DialogKeys::adopt(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(32, 24, 32, 24);
  card_ = new QFrame(this);
  card_->setObjectName(QStringLiteral("scrimCard"));
  card_->setAttribute(Qt::WA_StyledBackground);
  theme::setRole(card_, "scrim-card");
  auto* shadow = new QGraphicsDropShadowEffect(card_);
  shadow->setBlurRadius(36);
  shadow->setOffset(0, 8);
  shadow->setColor(theme::color(theme::shadow));
  card_->setGraphicsEffect(shadow);
  outer->addWidget(card_, 0, Qt::AlignCenter);
  // Over a card it covers the whole window under the stack of cards, as over that window.
  if (window_) bottom_ = bottomWindow(window_);
  if (bottom_) bottom_->installEventFilter(this);
  cover();
}

void ScrimDialog::cover() {
  if (bottom_) {
    setGeometry(QRect(bottom_->mapToGlobal(QPoint(0, 0)), bottom_->size()));
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    setGeometry(screen->availableGeometry());
  }
  // A move shows the same window; only a new size needs a new picture of it.
  if (isVisible() && !backdrop_.isNull() && backdrop_.deviceIndependentSize().toSize() != size()) takeBackdrop();
}

void ScrimDialog::takeBackdrop() {
  // The windows under are drawn bare and dimmed here once, the cards on them included.
  backdrop_ = window_ && window_ != bottom_ ? stackPicture(window_) : windowPicture(window_);
#if defined(Q_OS_WIN)
  backdrop_ = QPixmap();
#endif
  update();
}

void ScrimDialog::showEvent(QShowEvent* e) {
  takeBackdrop();
  QDialog::showEvent(e);
}

bool ScrimDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == bottom_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) cover();
  return QDialog::eventFilter(watched, event);
}

void ScrimDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (takingBarePicture) {
    p.drawPixmap(rect(), backdrop_);
    return;
  }
  paintScrim(p, this, backdrop_);
}

QPixmap windowPicture(QWidget* window) {
#if defined(Q_OS_WIN)
  Q_UNUSED(window);
  return QPixmap();
#else
  return window ? barePicture(window) : QPixmap();
#endif
}

void seeThroughWhereComposited(QWidget* dialog) {
#if defined(Q_OS_WIN)
  dialog->setAttribute(Qt::WA_TranslucentBackground);
#else
  Q_UNUSED(dialog);
#endif
}

void paintScrim(QPainter& p, QWidget* dialog, const QPixmap& backdrop, QColor scrim) {
  const QRect r = dialog->rect();
  if (!backdrop.isNull()) {
    p.drawPixmap(r, backdrop);
  } else if (!dialog->testAttribute(Qt::WA_TranslucentBackground)) {
    p.fillRect(r, theme::color(theme::pageBackground));
  }
  p.fillRect(r, scrim.isValid() ? scrim : theme::color(theme::scrim));
}

void ScrimDialog::mousePressEvent(QMouseEvent* e) {
  if (!card_->geometry().contains(e->position().toPoint())) {
    if (dismissible_) reject();
    return;
  }
  QDialog::mousePressEvent(e);
}

namespace {

// Resizes a window of fixed width to the height its content needs.
class HeightFitter : public QObject {
 public:
  explicit HeightFitter(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) {
      QPointer<QWidget> guard(window_);
      // After the layout has taken in the change.
      QMetaObject::invokeMethod(this, [this, guard] { if (guard) fit(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void fit() {
    QLayout* layout = window_->layout();
    if (!layout) return;
    layout->activate();
    const int w = window_->width();
    int h = layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : layout->totalSizeHint().height();
    h = std::clamp(h, window_->minimumHeight(), window_->maximumHeight());
    if (h != window_->height()) window_->resize(w, h);
  }
  QWidget* window_;
};

class ScrollFitsContent : public QObject {
 public:
  ScrollFitsContent(QScrollArea* scroll, int most)
      : QObject(scroll), scroll_(scroll), content_(scroll->widget()), most_(most) {
    if (content_) content_->installEventFilter(this);
    fit();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // While the scroll area is torn down its content still gets events; the area is no
    // longer a scroll area then (its type is read from the object, not the pointer).
    if (event->type() == QEvent::LayoutRequest && watched == content_.data() && qobject_cast<QScrollArea*>(parent()))
      fit();
    return QObject::eventFilter(watched, event);
  }

 private:
  void fit() {
    QWidget* content = content_;
    if (!content || scroll_->widget() != content) return;
    if (QLayout* layout = content->layout()) layout->activate();
    const int frame = 2 * scroll_->frameWidth();
    scroll_->setFixedHeight(std::min(content->sizeHint().height() + frame, most_));
  }
  QScrollArea* scroll_;
  QPointer<QWidget> content_;
  int most_;
};

// Keeps a frameless dialog's window cut to a card with the theme's radius, centred over the
// window it was opened from and 32 across and 24 down inside the window under the cards (a
// card larger than that room is cut down to it, as far as its minimum size allows).
class CardShape : public QObject {
 public:
  explicit CardShape(QWidget* dialog) : QObject(dialog), dialog_(dialog) { dialog->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == dialog_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
      if (dialog_->isVisible() && !placing_) place();
      QPainterPath path;
      path.addRoundedRect(QRectF(dialog_->rect()), kDialogCardRadius, kDialogCardRadius);
      dialog_->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void place() {
    QWidget* over = dialog_->parentWidget() ? dialog_->parentWidget()->window() : nullptr;
    if (!over) return;
    QWidget* window = over;
    while (auto* card = qobject_cast<QDialog*>(window)) {
      if (!card->parentWidget()) break;
      window = card->parentWidget()->window();
    }
    const QRect room = QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).adjusted(32, 24, -32, -24);
    const QSize size = dialog_->size().boundedTo(room.size()).expandedTo(dialog_->minimumSize());
    const QRect under(over->mapToGlobal(QPoint(0, 0)), over->size());
    QPoint at = under.center() - QPoint(size.width() / 2, size.height() / 2);
    at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - size.width())));
    at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - size.height())));
    placing_ = true;
    if (size != dialog_->size()) dialog_->resize(size);
    if (at != dialog_->pos()) dialog_->move(at);
    placing_ = false;
  }
  QWidget* dialog_;
  bool placing_ = false;
};

}  // namespace

void shapeAsCard(QDialog* dialog) {
  if (!dialog || dynamic_cast<ScrimDialog*>(dialog) || (dialog->windowFlags() & Qt::FramelessWindowHint)) return;
  // Without the window frame the frame's title is gone: a dialog that does not show its
  // title itself gets it as its first line.
  const QString title = dialog->windowTitle();
  bool carriesTitle = title.isEmpty();
  for (QLabel* label : dialog->findChildren<QLabel*>()) carriesTitle |= label->text() == title;
  if (!carriesTitle) {
    if (auto* column = qobject_cast<QBoxLayout*>(dialog->layout()); column && column->direction() == QBoxLayout::TopToBottom) {
      auto* heading = makeLabel(title, theme::TextStyle::pageTitle, dialog);
      heading->setObjectName(QStringLiteral("dialogTitle"));
      heading->setWordWrap(true);
      column->insertWidget(0, heading);
    }
  }
  dialog->setWindowFlag(Qt::FramelessWindowHint, true);
  new CardShape(dialog);
}

void fitScrollToContent(QScrollArea* scroll, int most) {
  if (scroll) new ScrollFitsContent(scroll, most);
}

void fitHeightToContent(QWidget* window) {
  if (!window) return;
  // HeightFitter has no meta-object of its own: findChild<HeightFitter*> would take any
  // child (the window's layout) for one.
  for (QObject* child : window->children())
    if (dynamic_cast<HeightFitter*>(child)) return;
  new HeightFitter(window);
}

Task<int> openModal(QDialog* dialog) {
  Promise<int> promise;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  QObject::connect(dialog, &QDialog::finished, dialog, [promise](int result) mutable { promise.resolve(result); });
  // A dialog destroyed without an answer (its window closed) answers "rejected". That
  // answer comes while the dialog is being destroyed: a continuation reads the dialog only
  // after it saw "accepted".
  QObject::connect(dialog, &QObject::destroyed, [promise]() mutable { promise.resolve(int(QDialog::Rejected)); });
  dimWindowBehind(dialog);
  shapeAsCard(dialog);
  dialog->open();
  return promise.task();
}

Task<bool> confirm(QWidget* context, const QString& title, const QString& message, const QString& action,
                   bool danger) {
  QWidget* window = context ? context->window() : nullptr;
  return openModal(new ConfirmDialog(window, title, message, action, danger))
      .next(nullptr, [](const Task<int>& result) { return result.get() == QDialog::Accepted; });
}

}  // namespace components
