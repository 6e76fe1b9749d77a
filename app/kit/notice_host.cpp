// Notices: the floating outcome message of a window.
#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <memory>

#include "core/clock.h"
#include "kit/app_icon_button.h"
#include "kit/floating_place.h"
#include "kit/motion.h"
#include "kit/notice_host.h"
#include "kit/plain_text.h"
#include "kit/rounded_corners.h"
#include "kit/theme.h"
#include "kit/style_role.h"

namespace components {

namespace {

constexpr int kNoticeMargin = 16;
// The narrowest a notice gets beside the page's side columns (over them, where they leave less).
constexpr int kNoticeLeastWidth = 220;
constexpr qint64 kNoticeLifetimeMs = 4000;
constexpr int kNoticeExitMs = 180;
constexpr int kNoticeExitDrop = 12;

constexpr int kNoticeRadius = 10;

// A notice: inside its window, a rounded card with a shadow; over a dialog, a window of its
// own above the dialog, its corners smoothed over the windows under it (a window system
// need not composite see-through windows).
class NoticeFrame : public QFrame {
 public:
  NoticeFrame(QWidget* parent, bool error, bool ownWindow) : QFrame(parent), error_(error), ownWindow_(ownWindow) {
    setObjectName(QStringLiteral("notice"));
    if (ownWindow) {
      setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
      setAttribute(Qt::WA_ShowWithoutActivating);
      corners_ = makeRoundedCorners(this, kNoticeRadius);
      return;
    }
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
    if (ownWindow_) {
      p.fillRect(rect(), theme::color(error_ ? theme::danger : theme::ink));
      return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::color(error_ ? theme::danger : theme::ink));
    p.drawRoundedRect(QRectF(rect()), kNoticeRadius, kNoticeRadius);
  }
  void resizeEvent(QResizeEvent* e) override {
    QFrame::resizeEvent(e);
    if (ownWindow_) placeRoundedCorners(this, corners_, true);
  }

 private:
  bool error_;
  bool ownWindow_;
  std::vector<QWidget*> corners_;
};

}  // namespace

NoticeHost::NoticeHost(QWidget* window, Clock& clock) : QObject(window), window_(window), clock_(clock) {
  setObjectName(QStringLiteral("noticeHost"));
  window_->installEventFilter(this);
}

NoticeHost::~NoticeHost() = default;

NoticeHost* NoticeHost::of(QWidget* context) {
  // A dialog's window holds no host: the window it was opened over (and so on down) does.
  for (QWidget* window = context ? context->window() : nullptr; window;
       window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
    for (QObject* child : window->children()) {
      if (auto* host = qobject_cast<NoticeHost*>(child)) return host;
    }
  }
  return nullptr;
}

int NoticeHost::room() const {
  if (!current_ || !current_->isVisible() || expires_) return 0;
  return current_->height() + 2 * kNoticeMargin;
}

void NoticeHost::announce() {
  const int now = room();
  if (now == room_) return;
  room_ = now;
  emit roomChanged(now);
}

void NoticeHost::dismiss() {
  if (current_) {
    QFrame* old = current_;
    current_ = nullptr;
    leave(old);
    old->hide();
    old->deleteLater();
  }
  announce();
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
  dismissOverDialog();
  announce();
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
  // Under the scrim of a dialog over the window, as the notice it shows was.
  floating_place::raise(ghost);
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

QFrame* NoticeHost::build(QWidget* parent, const Request& request, bool overDialog) {
  auto* frame = new NoticeFrame(parent, request.error, overDialog);
  const bool extra = !request.actions.isEmpty();
  auto* row = new QHBoxLayout(frame);
  if (extra) {
    row->setContentsMargins(16, 6, 8, 6);
  } else {
    row->setContentsMargins(16, 14, request.actionLabel ? 8 : 16, 14);
  }
  row->setSpacing(0);

  auto* icon = new QLabel(frame);
  icon->setObjectName(QStringLiteral("noticeIcon"));
  icon->setProperty("iconName", request.error ? QStringLiteral("error") : QStringLiteral("check_circle"));
  icon->setPixmap(theme::iconPixmap(request.error ? QStringLiteral("error") : QStringLiteral("check_circle"),
                                    theme::color(theme::white), 16));
  icon->setFixedSize(16, 16);
  row->addWidget(icon, 0, Qt::AlignVCenter);
  row->addSpacing(10);

  auto* text = makeLabel(request.message, theme::TextStyle::body, frame, theme::color(theme::white));
  text->setObjectName(QStringLiteral("noticeMessage"));
  text->setWordWrap(true);
  // A policy set after the wrap keeps its height for its width, so a notice that wraps
  // stands as high as its lines.
  QSizePolicy textPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  textPolicy.setHeightForWidth(true);
  text->setSizePolicy(textPolicy);
  row->addWidget(text, 1, Qt::AlignVCenter);

  QPointer<NoticeHost> self(this);
  QPointer<QFrame> guard(frame);
  // The notice goes first, then the action runs.
  const auto goes = [self, guard] {
    if (!self || !guard) return;
    if (self->current_ == guard) self->dismiss();
    if (self->overDialog_ == guard) self->dismissOverDialog();
  };
  auto addButton = [&](const QString& label, std::function<void()> fn) {
    auto* button = new QPushButton(label, frame);
    button->setObjectName(QStringLiteral("noticeAction"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(theme::font(theme::TextStyle::button));
    theme::setRole(button, "on-dark");
    QObject::connect(button, &QPushButton::clicked, this, [goes, fn] {
      goes();
      if (fn) fn();
    });
    row->addSpacing(8);
    row->addWidget(button, 0, Qt::AlignVCenter);
    return button;
  };
  for (const NoticeAction& a : request.actions) addButton(a.label, a.onPressed);
  if (request.actionLabel) {
    // The trailing action runs what the notice was last given (an update may change it).
    addButton(*request.actionLabel, [self, overDialog] {
      if (!self) return;
      const std::function<void()> fn = overDialog ? self->dialogRequest_.onAction : self->action_;
      if (fn) fn();
    })->setProperty("trailingAction", true);
    // A notice that waits for its action can also be put away without running it.
    auto* close = new AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), std::nullopt, {},
                                    theme::withAlpha(theme::white, 0.8), 28, frame);
    close->setObjectName(QStringLiteral("noticeClose"));
    theme::setRole(close, "on-dark");
    close->setOnPressed(goes);
    row->addSpacing(2);
    row->addWidget(close, 0, Qt::AlignVCenter);
  }
  return frame;
}

void NoticeHost::show(const QString& message, bool error, const std::optional<QString>& actionLabel,
                      std::function<void()> onAction, const QList<NoticeAction>& actions, const QString& key,
                      QWidget* from) {
  Request request{message, error, actionLabel, std::move(onAction), actions, key};
  // From inside an open dialog of the window: over that dialog, at once.
  if (auto* dialog = from ? qobject_cast<QDialog*>(from->window()) : nullptr;
      dialog && dialog != window_ && dialog->isVisible()) {
    showOverDialog(dialog, std::move(request));
    return;
  }
  if (!key.isEmpty() && current_ && key == key_) {
    update(message, actionLabel, std::move(request.onAction));
    return;
  }
  dismiss();
  key_ = key;
  action_ = std::move(request.onAction);
  ++serial_;
  extraActions_ = !actions.isEmpty();
  QFrame* frame = build(window_, request, false);
  current_ = frame;
  expires_ = !actionLabel;
  QPointer<NoticeHost> self(this);
  new floating_place::Keeper(frame, [self] {
    if (self) self->place();
  });
  place();
  appear();
}

void NoticeHost::showOverDialog(QDialog* dialog, Request request) {
  dismissOverDialog();
  const bool stays = request.actionLabel.has_value();
  dialogExtraActions_ = !request.actions.isEmpty();
  dialogRequest_ = std::move(request);
  dialog_ = dialog;
  dialog->installEventFilter(this);
  overDialog_ = build(dialog, dialogRequest_, true);
  placeOverDialog();
  overDialog_->show();
  overDialog_->raise();
  if (stays) return;
  const int serial = ++dialogSerial_;
  QPointer<NoticeHost> self(this);
  clock_.singleShot(kNoticeLifetimeMs, overDialog_, [self, serial] {
    if (self && self->overDialog_ && self->dialogSerial_ == serial) self->dismissOverDialog();
  });
}

void NoticeHost::dismissOverDialog() {
  ++dialogSerial_;
  if (dialog_) dialog_->removeEventFilter(this);
  dialog_ = nullptr;
  if (!overDialog_) return;
  QFrame* old = overDialog_;
  overDialog_ = nullptr;
  old->hide();
  old->deleteLater();
}

void NoticeHost::passToWindow() {
  if (!overDialog_) return;
  auto request = std::make_shared<Request>(std::move(dialogRequest_));
  dismissOverDialog();
  // After the dialog has left the modal stack, or the notice would wait for it.
  QMetaObject::invokeMethod(
      this,
      [this, request] {
        show(request->message, request->error, request->actionLabel, std::move(request->onAction), request->actions,
             request->key);
      },
      Qt::QueuedConnection);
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
  announce();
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

QRect NoticeHost::spotFor(QFrame* notice, bool extraActions) const {
  // At the bottom right of the part of the window beside the rail and the side panels that
  // reach down to it: the shell keeps its pages, with their own side columns, above a
  // notice that stays.
  const int reach = extraActions ? 440 : 400;
  const QRect area = floating_place::freeArea(window_, kNoticeLeastWidth + 2 * kNoticeMargin, kNoticeMargin);
  const int left = std::max(area.left() + kNoticeMargin, area.right() + 1 - reach);
  const int width = std::max(0, area.right() + 1 - kNoticeMargin - left);
  QLayout* layout = notice->layout();
  int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : notice->sizeHint().height();
  height = std::max(height, 44);
  return QRect(left, area.bottom() + 1 - kNoticeMargin - height, width, height);
}

void NoticeHost::place() {
  if (!current_) return;
  current_->setGeometry(spotFor(current_, extraActions_));
  announce();
}

void NoticeHost::placeOverDialog() {
  if (!overDialog_) return;
  const QRect spot = spotFor(overDialog_, dialogExtraActions_);
  overDialog_->setGeometry(QRect(window_->mapToGlobal(spot.topLeft()), spot.size()));
}

bool NoticeHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Resize) {
    place();
    placeOverDialog();
  }
  if (watched == window_ && event->type() == QEvent::Move) placeOverDialog();
  if (watched == waitingFor_ && event->type() == QEvent::Hide) {
    // After the dialog has left the modal stack.
    QMetaObject::invokeMethod(this, &NoticeHost::appear, Qt::QueuedConnection);
  }
  if (watched == dialog_ && dialog_ && event->type() == QEvent::Hide) passToWindow();
  return QObject::eventFilter(watched, event);
}

void notice(QWidget* context, const QString& message, bool error, const std::optional<QString>& actionLabel,
            std::function<void()> onAction, const QList<NoticeAction>& actions, const QString& key) {
  NoticeHost* host = NoticeHost::of(context);
  if (!host) return;
  host->show(message, error, actionLabel, std::move(onAction), actions, key, context);
}

}  // namespace components
