/*
 * Shows the state of a DesktopUpdates object as a card with one action button at a time. The
 * constructor creates all widgets and sync() refreshes them on each changed signal, so the panel
 * stores no update state itself. Clicks go to the updates object or to update_view::startUpdate(),
 * and the panel changes when the next signal arrives. The object is held by reference and must
 * outlive the panel.
 */
#include "features/updates/update_panel.h"

#include "features/updates/desktop_updates.h"
#include "features/updates/update_icon.h"
#include "features/updates/update_progress.h"
#include "features/updates/update_view.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using components::BusyLabel;
using update_view::downloadFraction;
using update_view::offeredText;

UpdatePanel::UpdatePanel(DesktopUpdates& updates, QWidget* parent) : QFrame(parent), updates_(updates) {
  setObjectName(QStringLiteral("update-panel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 14, 16, 14);
  outer->setSpacing(10);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  icon_ = new UpdateIcon(QStringLiteral("system_update"), Tone::brand, this);
  row->addWidget(icon_, 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  version_ = components::makeLabel(QString(), theme::TextStyle::bodyStrong, this);
  status_ = components::makeLabel(QString(), theme::TextStyle::body, this);
  status_->setObjectName(QStringLiteral("update-panel-status"));
  status_->setWordWrap(true);
  checked_ = components::makeLabel(QString(), theme::TextStyle::small, this, theme::color(theme::mutedInk));
  lines->addWidget(version_);
  lines->addWidget(status_);
  lines->addWidget(checked_);
  row->addLayout(lines, 1);
  update_ = components::makeButton(QStringLiteral("Güncelle"), QStringLiteral("filled"), this);
  check_ = components::makeButton(QString(), QStringLiteral("outlined"), this);
  // The button has no text of its own. Its caption is a BusyLabel laid out inside it, which lets
  // sync() switch the caption to its busy form.
  auto* cl = new QHBoxLayout(check_);
  cl->setContentsMargins(14, 0, 14, 0);
  checkLabel_ = new BusyLabel(QStringLiteral("Güncellemeleri Kontrol Et"), false, QColor(), 18, check_);
  cl->addWidget(checkLabel_, 0, Qt::AlignCenter);
  // QPushButton works out its size from its own text and ignores a layout inside it, so the width
  // is set by hand. The 32 px cover the two side margins of 14 px with 4 px to spare: a caption of
  // 170 px gives 202 px.
  check_->setMinimumWidth(checkLabel_->sizeHint().width() + 32);
  row->addWidget(update_, 0, Qt::AlignVCenter);
  row->addWidget(check_, 0, Qt::AlignVCenter);
  outer->addLayout(row);
  progress_ = new UpdateProgress(this);
  outer->addWidget(progress_);
  connect(update_, &QPushButton::clicked, this, [this] { update_view::startUpdate(this, updates_); });
  connect(check_, &QPushButton::clicked, this, [this] { updates_.check(); });
  connect(&updates_, &DesktopUpdates::changed, this, [this] { sync(); });
  sync();
}

void UpdatePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme::color(theme::line), 1));
  p.setBrush(theme::color(theme::white));
  // A 1 px pen is centred on its path. The inset of half a pixel puts the line on whole pixels and
  // keeps it from being cut off at the widget's edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

QString UpdatePanel::statusText() const { return status_->text(); }

void UpdatePanel::sync() {
  const UpdateStage stage = updates_.stage();
  const bool failed = stage == UpdateStage::failed;
  // A failed stage with a known release still counts as installable, so the update button stays
  // available for another try.
  const bool installable = updates_.release() && stage != UpdateStage::checking && !updates_.isWorking();
  if (failed) {
    icon_->set(QStringLiteral("error"), Tone::danger);
  } else if (stage != UpdateStage::upToDate) {
    icon_->set(QStringLiteral("system_update"), Tone::brand);
  } else {
    icon_->set(QStringLiteral("check_circle"), Tone::success);
  }
  version_->setText(QStringLiteral("Sürüm ") + updates_.currentVersionLabel());
  // The offer is described only when it can be installed and nothing has failed; in every other
  // case the object's own message is shown.
  const QString status = installable && !failed ? offeredText(updates_) : updates_.message();
  status_->setText(status);
  status_->setVisible(!status.isEmpty());
  // Applied on each pass because the colour depends on the stage; otherwise the danger colour
  // would remain after a failure is over.
  theme::applyTextStyle(status_, theme::TextStyle::body,
                        failed ? theme::color(theme::danger) : theme::color(theme::mutedInk));
  if (updates_.lastCheckedAt())
    checked_->setText(QStringLiteral("Son kontrol: ") + update_view::updateCheckedLabel(*updates_.lastCheckedAt()));
  // Without a time the label may still hold earlier text, so it is hidden.
  checked_->setVisible(updates_.lastCheckedAt().has_value());
  // The two buttons use opposite conditions, so exactly one of them is shown.
  update_->setVisible(installable);
  check_->setVisible(!installable);
  checkLabel_->setBusy(stage == UpdateStage::checking);
  check_->setEnabled(updates_.enabled() && !updates_.isBusy());
  progress_->setVisible(updates_.isWorking());
  progress_->setFraction(downloadFraction(updates_));
}
