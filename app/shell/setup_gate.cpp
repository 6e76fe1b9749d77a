// The set-up gate shown in place of every page until the centre's set-up is completed.
#include "kit/buttons.h"
#include "kit/panel.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"
#include "shell/setup_gate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

SetupGate::SetupGate(std::function<Task<void>()> onOpen, std::function<void()> onSignOut, QString key, QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)), onSignOut_(std::move(onSignOut)), key_(std::move(key)) {
  // Reads the member, because the key parameter has already been moved from.
  setObjectName(key_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  // The area fills the viewport, which lets the grid centre the card; in a window too short for
  // it, the card scrolls.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  theme::setRole(scroll, "clear");
  outer->addWidget(scroll);
  auto* area = new QWidget;
  auto* grid = new QGridLayout(area);
  grid->setContentsMargins(32, 32, 32, 32);
  scroll->setWidget(area);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* badge = new QLabel;
  badge->setFixedSize(40, 40);
  badge->setAlignment(Qt::AlignCenter);
  theme::setRole(badge, "tile");
  badge->setPixmap(theme::iconPixmap(QStringLiteral("rocket"), theme::color(theme::brand), 22));
  column->addWidget(badge);
  column->addSpacing(16);
  auto* title = components::makeLabel(QStringLiteral("Önce Kurulumu Tamamlayın"), theme::TextStyle::largeHeading);
  QFont f = title->font();
  f.setPixelSize(24);
  f.setWeight(QFont::Bold);
  title->setFont(f);
  column->addWidget(title);
  column->addSpacing(8);
  auto* text = components::makeLabel(QStringLiteral("Başlamak için çalışma alanınızı belirleyin."),
                                     theme::TextStyle::body, nullptr, theme::color(theme::mutedInk));
  text->setWordWrap(true);
  column->addWidget(text);
  column->addSpacing(24);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  auto* start = components::makeButton(QStringLiteral("Kurulumu başlat"), QStringLiteral("filled"));
  start->setObjectName(QStringLiteral("setup-gate-open"));
  start->setIcon(theme::icon(QStringLiteral("wand"), Qt::white));
  start->setMinimumHeight(40);
  connect(start, &QPushButton::clicked, this, [this] { open(); });
  openButton_ = start;
  buttons->addWidget(start);
  auto* signOut = components::makeButton(QStringLiteral("Çıkış yap"), QStringLiteral("muted"));
  signOut->setObjectName(QStringLiteral("setup-gate-sign-out"));
  signOut->setIcon(theme::icon(QStringLiteral("logout"), theme::color(theme::mutedInk)));
  signOut->setMinimumHeight(40);
  connect(signOut, &QPushButton::clicked, this, [this] {
    // The callback may be empty. This button stays enabled while the set-up runs, as sync()
    // touches the open button alone.
    if (onSignOut_) onSignOut_();
  });
  buttons->addWidget(signOut);
  buttons->addStretch(1);
  column->addLayout(buttons);

  auto* card = new components::Panel(content, 28);
  card->setMaximumWidth(520);
  card->setObjectName(QStringLiteral("setup-gate-card"));
  grid->addWidget(card, 0, 0, Qt::AlignCenter);
  // Needs openButton_, so it comes after the buttons are built.
  sync();
}

QWidget* SetupGate::openButton() const { return openButton_; }

// The button's state is derived from busy_, so each change of busy_ is followed by a call to this.
void SetupGate::sync() { openButton_->setEnabled(!busy_); }

void SetupGate::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A widget gets a show event every time it is shown again; opened_ limits the automatic opening
  // to the first. After that the set-up opens through the button or a direct call to open().
  if (opened_) return;
  opened_ = true;
  // Once the first frame is up, the set-up opens by itself.
  QMetaObject::invokeMethod(
      this, [this] { open(); }, Qt::QueuedConnection);
}

Task<void> SetupGate::open() {
  // A call during a run, or while the gate is hidden, gets a task that is already resolved: it
  // neither starts the set-up nor waits for the one in progress. The visibility check also covers
  // a gate hidden between showEvent and its queued call.
  if (busy_ || !isVisible()) return resolvedTask();
  // Set before onOpen_ is called, so a second call made from inside the callback is turned away.
  busy_ = true;
  sync();
  Task<void> running = onOpen_ ? onOpen_() : resolvedTask();
  Promise<void> done;
  // The gate may be destroyed while the set-up runs. The continuation then skips its fields but
  // still settles done for whoever waits on it.
  QPointer<SetupGate> self(this);
  running.then(nullptr, [self, done](const Task<void>& t) mutable {
    if (self) {
      self->busy_ = false;
      self->sync();
    }
    // Comes after busy_ is cleared, so a waiter finds the gate ready for another try. A failure is
    // passed on to the caller and not shown here.
    if (t.isFailed()) {
      done.reject(t.error());
    } else {
      done.resolve();
    }
  });
  return done.task();
}
