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

#include "core/clock.h"
#include "kit/app_icon_button.h"
#include "kit/floating_place.h"
#include "kit/motion.h"
#include "kit/notice_host.h"
#include "kit/plain_text.h"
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
  // A policy set after the wrap keeps its height for its width, so a notice that wraps
  // stands as high as its lines.
  QSizePolicy textPolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  textPolicy.setHeightForWidth(true);
  text->setSizePolicy(textPolicy);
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
  new floating_place::Keeper(
      frame,
      [self] {
        if (self) self->place();
      },
      true);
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
  // At the bottom right of the part of the window beside the rail and the open side panels,
  // up its right edge where the page's controls or the toasts shown stand there.
  QFrame* notice = current_;
  const int reach = extraActions_ ? 440 : 400;
  const QRect spot = floating_place::noticeSpot(
      window_,
      [notice, reach](const QRect& area) {
        const int left = std::max(area.left() + kNoticeMargin, area.right() + 1 - reach);
        const int width = std::max(0, area.right() + 1 - kNoticeMargin - left);
        QLayout* layout = notice->layout();
        int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : notice->sizeHint().height();
        height = std::max(height, 44);
        return QRect(left, area.bottom() + 1 - kNoticeMargin - height, width, height);
      },
      kNoticeLeastWidth + 2 * kNoticeMargin, current_);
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

}  // namespace components
