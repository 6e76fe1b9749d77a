/*
 * Builds its widgets once and afterwards only shows, hides and relabels them to match a
 * DesktopUpdates object. sync() reads that object afresh on each changed signal, so the dialog
 * keeps no copy of the update state. Clicks on the cancel and main buttons only ask the updates
 * object to act, and the dialog follows when the next signal arrives; the close button ends the
 * dialog itself. The object is held by reference and must outlive the dialog.
 */
#include "features/updates/update_dialog.h"

#include "features/updates/desktop_updates.h"
#include "features/updates/update_icon.h"
#include "features/updates/update_progress.h"
#include "features/updates/update_view.h"
#include "features/updates/version_chip.h"
#include "kit/buttons.h"
#include "kit/inline_banner.h"
#include "kit/overline.h"
#include "kit/plain_text.h"
#include "kit/style_role.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using components::InlineBanner;
using update_view::downloadFraction;

UpdateDialog::UpdateDialog(DesktopUpdates& updates, QWidget* parent) : QDialog(parent), updates_(updates) {
  setObjectName(QStringLiteral("update-dialog"));
  setFixedWidth(440);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 20, 24, 20);
  outer->setSpacing(14);
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  icon_ = new UpdateIcon(QStringLiteral("system_update"), Tone::brand, this);
  title_ = components::makeLabel(QString(), theme::TextStyle::sectionTitle, this);
  head->addWidget(icon_);
  head->addWidget(title_, 1);
  outer->addLayout(head);

  // Everything between the heading and the buttons scrolls, so long text cannot push the buttons
  // out of the dialog.
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  theme::setRole(scroll, "clear");
  auto* body = new QWidget(scroll);
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->setSpacing(12);
  versions_ = new QWidget(body);
  auto* vl = new QHBoxLayout(versions_);
  vl->setContentsMargins(0, 0, 0, 0);
  vl->setSpacing(8);
  current_ = new VersionChip(QString(), true, versions_);
  next_ = new VersionChip(QString(), false, versions_);
  auto* arrow = new QLabel(versions_);
  arrow->setPixmap(theme::iconPixmap(QStringLiteral("arrow_forward"), theme::color(theme::faintInk), 16));
  vl->addWidget(current_);
  vl->addWidget(arrow);
  vl->addWidget(next_);
  vl->addStretch();
  bl->addWidget(versions_);
  notesBox_ = new QWidget(body);
  auto* nl = new QVBoxLayout(notesBox_);
  nl->setContentsMargins(0, 0, 0, 0);
  nl->setSpacing(6);
  nl->addWidget(new components::Overline(QStringLiteral("Bu sürümde"), QMargins(), notesBox_));
  auto* notesScroll = new QScrollArea(notesBox_);
  notesScroll->setWidgetResizable(true);
  notesScroll->setFrameShape(QFrame::NoFrame);
  // The notes scroll in an area of their own, at most 160 px high, so that long notes leave room
  // for the lines below them.
  notesScroll->setMaximumHeight(160);
  theme::setRole(notesScroll, "clear");
  notes_ = components::makeLabel(QString(), theme::TextStyle::body, notesScroll, theme::color(theme::mutedInk));
  notes_->setWordWrap(true);
  notes_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  notesScroll->setWidget(notes_);
  nl->addWidget(notesScroll);
  bl->addWidget(notesBox_);
  progress_ = new UpdateProgress(body);
  bl->addWidget(progress_);
  working_ = components::makeLabel(QString(), theme::TextStyle::body, body, theme::color(theme::mutedInk));
  // This label and the failure banner share one object name. sync() shows at most one of them, so
  // a lookup by name must also check which one is not hidden.
  working_->setObjectName(QStringLiteral("update-status"));
  bl->addWidget(working_);
  failed_ = new InlineBanner(QString(), Tone::danger, body);
  failed_->setObjectName(QStringLiteral("update-status"));
  bl->addWidget(failed_);
  note_ = components::makeLabel(
      QStringLiteral(
          "Güncelleme indirildikten sonra uygulama kapanır ve yeni sürümle yeniden açılır. Kaydetmediğiniz bir "
          "iş varsa önce kaydedin."),
      theme::TextStyle::small, body, theme::color(theme::mutedInk));
  note_->setWordWrap(true);
  bl->addWidget(note_);
  bl->addStretch();
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = components::makeCancelButton(this);
  close_ = components::makeButton(QString(), QStringLiteral("text"), this);
  main_ = components::makeButton(QString(), QStringLiteral("filled"), this);
  buttons->addWidget(cancel_);
  buttons->addWidget(close_);
  buttons->addWidget(main_);
  outer->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] { updates_.cancelDownload(); });
  // Closing puts the offer off and dismisses the banner, except after a failure, where the banner
  // is left as it is. done() is called directly, so the check in reject() does not apply here.
  connect(close_, &QPushButton::clicked, this, [this] {
    if (updates_.stage() != UpdateStage::failed) updates_.dismissBanner();
    done(QDialog::Rejected);
  });
  connect(main_, &QPushButton::clicked, this, [this] { updates_.install(); });
  connect(&updates_, &DesktopUpdates::changed, this, [this] { sync(); });
  // The signal reports later changes only. Without this first call the labels and buttons created
  // with empty text would stay blank until then.
  sync();
  resize(440, 360);
}

QString UpdateDialog::titleText() const { return title_->text(); }

// isHidden() reflects the flag set by sync(), while isVisible() would be false for every child
// until the dialog itself is shown. The result is empty when neither status line is in use.
QString UpdateDialog::statusText() const {
  if (!working_->isHidden()) return working_->text();
  if (!failed_->isHidden()) return updates_.message();
  return QString();
}

// Qt sends both the Escape key and the window's close button through here. Returning without
// closing leaves the dialog visible, and QDialog then ignores the close event.
void UpdateDialog::reject() {
  // No gesture closes the dialog while an update is being installed.
  if (updates_.isWorking()) return;
  QDialog::reject();
}

void UpdateDialog::sync() {
  const UpdateStage stage = updates_.stage();
  const bool failed = stage == UpdateStage::failed;
  const bool working = updates_.isWorking();
  icon_->set(failed ? QStringLiteral("error") : QStringLiteral("system_update"), failed ? Tone::danger : Tone::brand);
  title_->setText(failed ? QStringLiteral("Güncelleme Tamamlanamadı") : QStringLiteral("Yeni Sürüm Hazır"));
  // The window's title is the heading the dialog shows: shaped as a card, it gets no
  // second one above it.
  setWindowTitle(title_->text());
  const auto& release = updates_.release();
  versions_->setVisible(release.has_value());
  current_->setText(updates_.currentVersionLabel());
  next_->setText(release ? release->shortVersion : QString());
  // The order of the tests matters: the release and then its notes must exist before they are
  // dereferenced. The line that sets the text relies on this same flag.
  const bool notes = release && release->notes && !release->notes->isEmpty() && !working;
  notesBox_->setVisible(notes);
  notes_->setText(notes ? *release->notes : QString());
  progress_->setVisible(working);
  progress_->setFraction(downloadFraction(updates_));
  working_->setVisible(working);
  working_->setText(updates_.message());
  failed_->setVisible(!working && failed);
  failed_->setText(updates_.message());
  note_->setVisible(!working && !failed);
  // Cancel belongs to the downloading stage alone, which is narrower than isWorking(). The other
  // two buttons are hidden for as long as isWorking() holds.
  cancel_->setVisible(stage == UpdateStage::downloading);
  close_->setVisible(!working);
  close_->setText(failed ? QStringLiteral("Kapat") : QStringLiteral("Sonra"));
  // Installing needs a release. A failure with one known offers both "Kapat" and "Tekrar dene"; a
  // failure without one leaves just "Kapat".
  main_->setVisible(!working && release.has_value());
  main_->setText(failed ? QStringLiteral("Tekrar dene") : QStringLiteral("Şimdi güncelle"));
}
