#include "features/updates/update_startup_view.h"

#include "core/clock.h"
#include "features/updates/desktop_updates.h"
#include "features/updates/update_view.h"
#include "kit/components.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
  column->setFixedWidth(360);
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
  status_->setWordWrap(true);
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
  bar_->setFixedSize(180, 22);
  pr->addWidget(bar_, 0, Qt::AlignHCenter);
  continue_ = components::makeButton(QStringLiteral("Beklemeden devam et"), QStringLiteral("text"), progressRow_);
  continue_->setObjectName(QStringLiteral("startup-update-skip"));
  auto policy = continue_->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  continue_->setSizePolicy(policy);
  pr->addWidget(continue_, 0, Qt::AlignHCenter);
  col->addWidget(progressRow_);
  col->addStretch();

  connect(retry_, &QPushButton::clicked, this, [this] { updates_.retryStartupUpdate(); });
  connect(leave_, &QPushButton::clicked, this, [this] { updates_.finishStartup(); });
  connect(continue_, &QPushButton::clicked, this, [this] { updates_.finishStartup(); });
  connect(&updates_, &DesktopUpdates::changed, this, [this] { sync(); });
  continueTimer_ = new Timer(clock, this);
  continueTimer_->setSingleShot(true);
  connect(continueTimer_, &Timer::timeout, this, [this] {
    canContinue_ = true;
    sync();
  });
  continueTimer_->start(kContinueAfterMs);
  sync();
}

QString UpdateStartupView::statusText() const { return status_->text(); }

void UpdateStartupView::sync() {
  const bool failed = updates_.stage() == UpdateStage::failed;
  const bool offered = updates_.release().has_value();
  const bool working = updates_.isWorking();
  const bool showStatus = working || (failed && offered);
  status_->setText(showStatus ? updates_.message() : QString());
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
  auto policy = bar_->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  bar_->setSizePolicy(policy);
  const bool canGo = canContinue_ && !working;
  continue_->setVisible(canGo);
  continue_->setEnabled(canGo);
}
