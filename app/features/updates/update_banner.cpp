/*
 * Shows the updater's state as one banner and sends its two buttons back to the updater. No state
 * is kept here: a click changes DesktopUpdates, its changed() signal runs sync(), and sync()
 * derives visibility, text and controls afresh. The updater is held by reference and must outlive
 * the banner.
 */
#include "features/updates/update_banner.h"

#include "features/updates/desktop_updates.h"
#include "features/updates/update_progress.h"
#include "features/updates/update_view.h"
#include "kit/buttons.h"
#include "kit/inline_banner.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using components::InlineBanner;
using update_view::downloadFraction;
using update_view::offeredText;

UpdateBanner::UpdateBanner(DesktopUpdates& updates, QWidget* parent) : QWidget(parent), updates_(updates) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  trailing_ = new QWidget;
  auto* tl = new QHBoxLayout(trailing_);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->setSpacing(8);
  progress_ = new UpdateProgress(trailing_);
  progress_->setFixedWidth(160);
  later_ = components::makeButton(QStringLiteral("Sonra"), QStringLiteral("text"), trailing_);
  update_ = components::makeButton(QStringLiteral("Güncelle"), QStringLiteral("filled"), trailing_);
  for (QPushButton* b : {later_, update_}) {
    b->setFixedHeight(30);
    theme::setRole(b, "short");
  }
  tl->addWidget(progress_);
  tl->addWidget(later_);
  tl->addWidget(update_);
  banner_ = new InlineBanner(QString(), Tone::brand,
                             {.icon = QStringLiteral("system_update"), .trailing = trailing_, .flat = true}, this);
  banner_->setObjectName(QStringLiteral("update-banner"));
  layout->addWidget(banner_);
  connect(later_, &QPushButton::clicked, this, [this] { updates_.dismissBanner(); });
  connect(update_, &QPushButton::clicked, this, [this] { update_view::startUpdate(this, updates_); });
  connect(&updates_, &DesktopUpdates::changed, this, [this] { sync(); });
  // Sets the first state directly, since changed() may not fire for some time after construction.
  sync();
}

// A plain check does not count as working, so the offer text and both buttons stay in place during
// the hourly check.
QString UpdateBanner::text() const { return updates_.isWorking() ? updates_.message() : offeredText(updates_); }

void UpdateBanner::sync() {
  setVisible(updates_.showBanner());
  const bool working = updates_.isWorking();
  banner_->setText(text());
  // The progress bar and the buttons exclude each other, so an update cannot be started twice or
  // put off from here while it runs.
  progress_->setVisible(working);
  progress_->setFraction(downloadFraction(updates_));
  later_->setVisible(!working);
  update_->setVisible(!working);
}
