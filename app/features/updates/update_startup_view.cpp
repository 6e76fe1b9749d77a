/*
 * Builds the start-up update screen and keeps it in step with DesktopUpdates. The constructor lays
 * out a centred column, wires the buttons back to DesktopUpdates and starts a single-shot timer;
 * after that, the changed signal and the timer both lead to sync(), which derives the whole
 * visible state afresh from the current stage, release, message and progress. When the message
 * differs from the last one, sync() hands a two-line version of it to crossFadeStatus(), which
 * swaps the label's text with a fade.
 */
#include "features/updates/update_startup_view.h"

#include "core/clock.h"
#include "features/updates/desktop_updates.h"
#include "features/updates/update_progress.h"
#include "kit/buttons.h"
#include "kit/motion.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 360;

// The text as it shows in at most `maxLines` lines of `width`, the last one cut with "…".
QString elideToLines(const QString& text, const QFont& font, int width, int maxLines) {
  if (text.isEmpty()) return text;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  // Lines are laid out one at a time, and each needs its width set before the next is created,
  // because createLine() continues where the previous line ended. An invalid line means the text
  // is used up.
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    // The last permitted line takes all the text from its start onwards, not just what the layout
    // put on it, so elidedText() sees the overflow and adds the "…" only if the rest is too wide.
    // With maxLines 2 this happens once one line is stored.
    if (int(lines.size()) == maxLines - 1) {
      const QString rest = text.mid(line.textStart()).simplified();
      lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

UpdateStartupView::UpdateStartupView(DesktopUpdates& updates, Clock& clock, QWidget* parent)
    : QWidget(parent), updates_(updates) {
  setObjectName(QStringLiteral("update-startup-view"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, theme::color(theme::pageBackground));
  setPalette(pal);

  auto* outer = new QHBoxLayout(this);
  outer->addStretch();
  auto* column = new QWidget(this);
  column->setFixedWidth(kColumnWidth);
  outer->addWidget(column);
  outer->addStretch();
  auto* col = new QVBoxLayout(column);
  col->setSpacing(14);
  col->addStretch();
  col->addWidget(new velmora_loader::VelmoraLoader(72, QStringLiteral("Yükleniyor"), QColor(), column), 0,
                 Qt::AlignHCenter);
  auto* title = components::makeLabel(QStringLiteral("Velmora Operasyon"), theme::TextStyle::pageTitle, column);
  title->setAlignment(Qt::AlignHCenter);
  col->addWidget(title);
  status_ = components::makeLabel(QString(), theme::TextStyle::body, column);
  status_->setObjectName(QStringLiteral("preparing"));
  status_->setAlignment(Qt::AlignHCenter);
  // At most two lines; the text is cut to fit them.
  status_->setMinimumHeight(QFontMetrics(status_->font()).lineSpacing() * 2 + 4);
  col->addWidget(status_);

  retryRow_ = new QWidget(column);
  auto* rr = new QHBoxLayout(retryRow_);
  rr->setContentsMargins(0, 0, 0, 0);
  rr->addStretch();
  retry_ = components::makeButton(QStringLiteral("Tekrar dene"), QStringLiteral("filled"), retryRow_);
  retry_->setObjectName(QStringLiteral("startup-update-retry"));
  leave_ = components::makeButton(QStringLiteral("Şimdilik devam et"), QStringLiteral("text"), retryRow_);
  leave_->setObjectName(QStringLiteral("startup-update-continue"));
  rr->addWidget(retry_);
  rr->addWidget(leave_);
  rr->addStretch();
  col->addWidget(retryRow_);

  progressRow_ = new QWidget(column);
  auto* pr = new QVBoxLayout(progressRow_);
  pr->setContentsMargins(0, 0, 0, 0);
  pr->setSpacing(10);
  bar_ = new UpdateProgress(progressRow_);
  bar_->setBarHeight(kBarHeight);
  bar_->setFixedSize(180, kBarHeight);
  pr->addWidget(bar_, 0, Qt::AlignHCenter);
  continue_ = components::makeButton(QStringLiteral("Beklemeden devam et"), QStringLiteral("text"), progressRow_);
  continue_->setObjectName(QStringLiteral("startup-update-skip"));
  // The hidden button keeps its room in the layout. The column is centred between two stretches,
  // so without this the logo, title and status would jump when the button appears.
  auto policy = continue_->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  continue_->setSizePolicy(policy);
  pr->addWidget(continue_, 0, Qt::AlignHCenter);
  col->addWidget(progressRow_);
  col->addStretch();

  connect(retry_, &QPushButton::clicked, this, [this] { updates_.retryStartupUpdate(); });
  // Both ways of carrying on, here after a failure and below during a wait, end the start-up phase
  // through the same call.
  connect(leave_, &QPushButton::clicked, this, [this] { updates_.finishStartup(); });
  connect(continue_, &QPushButton::clicked, this, [this] { updates_.finishStartup(); });
  connect(&updates_, &DesktopUpdates::changed, this, [this] { sync(); });
  continueTimer_ = new Timer(clock, this);
  continueTimer_->setSingleShot(true);
  clock_ = &clock;
  // The timer only records that the wait is over; whether the button really shows is left to
  // sync(), as work may be in progress at that moment.
  connect(continueTimer_, &Timer::timeout, this, [this] {
    canContinue_ = true;
    sync();
  });
  continueTimer_->start(kContinueAfterMs);
  // The first sync() fills in the state that already holds, since changed reports only later
  // changes.
  sync();
}

QString UpdateStartupView::statusText() const { return status_->text(); }

void UpdateStartupView::sync() {
  const bool failed = updates_.stage() == UpdateStage::failed;
  const bool offered = updates_.release().has_value();
  const bool working = updates_.isWorking();
  // A failure without an offered release, such as a failed check, shows no message and no retry
  // row; the screen then looks as it does while preparing.
  const bool showStatus = working || (failed && offered);
  const QString message = showStatus ? updates_.message() : QString();
  // sync() also runs for progress steps, so comparing with the full message keeps an unchanged
  // text from fading again. fullStatus_ is set before the call because crossFadeStatus() reads it
  // for the tooltip.
  if (message != fullStatus_) {
    fullStatus_ = message;
    crossFadeStatus(elideToLines(message, status_->font(), kColumnWidth, 2));
  }
  status_->setObjectName(showStatus ? updates_.message() : QStringLiteral("preparing"));
  theme::applyTextStyle(status_, theme::TextStyle::body,
                        failed ? theme::color(theme::danger) : theme::color(theme::mutedInk));
  const bool retry = failed && offered;
  retryRow_->setVisible(retry);
  progressRow_->setVisible(!retry);
  const bool downloading = updates_.stage() == UpdateStage::downloading && updates_.progress();
  bar_->setVisible(true);
  bar_->setFraction(downloading ? updates_.progress() : std::optional<double>(0.0));
  bar_->setVisible(downloading);
  // The bar keeps its height while hidden, so the column does not shift when a download starts or
  // ends.
  auto policy = bar_->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  bar_->setSizePolicy(policy);
  const bool canGo = canContinue_ && !working;
  // isVisibleTo(this) tells whether the button would show with this view, even if the view itself
  // is not on screen yet. It must be read before setVisible() below; afterwards the change from
  // hidden to shown could no longer be seen, and the fade would not start.
  const bool appears = canGo && !continue_->isVisibleTo(this);
  continue_->setVisible(canGo);
  continue_->setEnabled(canGo);
  if (appears) motion::fade(continue_, 0.0, 1.0, kContinueFadeMs, *clock_);
}

void UpdateStartupView::crossFadeStatus(const QString& text) {
  // The old text fades out from a picture of it while the new one fades in.
  if (isVisible() && !status_->text().isEmpty() && status_->width() > 0) {
    // The picture is a sibling laid exactly over the label, and it has to be taken before
    // setText() below replaces the old text. It lets mouse events through, so the label's tooltip
    // stays reachable during the fade.
    auto* old = new QLabel(status_->parentWidget());
    old->setPixmap(status_->grab());
    old->setGeometry(status_->geometry());
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
    old->show();
    old->raise();
    // The column owns the picture and may delete it before the fade ends, so the end callback
    // checks a guarded pointer instead of a raw one.
    QPointer<QLabel> guard(old);
    motion::fade(old, 1.0, 0.0, kStatusFadeMs, *clock_, [guard] {
      if (guard) guard->deleteLater();
    });
  }
  status_->setText(text);
  // A text that was cut or broken over two lines differs from the full message, which then becomes
  // the tooltip; a message shown unchanged on one line clears it.
  status_->setToolTip(text == fullStatus_ ? QString() : components::plainToolTip(fullStatus_));
  if (isVisible() && !text.isEmpty()) motion::fade(status_, 0.0, 1.0, kStatusFadeMs, *clock_);
}
