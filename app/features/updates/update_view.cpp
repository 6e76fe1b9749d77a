#include "features/updates/update_view.h"

#include "features/updates/desktop_updates.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"
#include "kit/overline.h"
#include "kit/plain_text.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>

using components::BusyLabel;
using components::InlineBanner;

namespace {

QString offeredText(const DesktopUpdates& u) {
  const QString shown = u.release() ? u.release()->shortVersion : QString();
  return shown.isEmpty() ? QStringLiteral("Yeni sürüm hazır.") : QStringLiteral("Yeni sürüm hazır: ") + shown;
}

std::optional<double> downloadFraction(const DesktopUpdates& u) {
  return u.stage() == UpdateStage::downloading ? u.progress() : std::nullopt;
}

}  // namespace

// ---- Small parts ----------------------------------------------------------------------

UpdateProgress::UpdateProgress(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(22);
  loader_ = new velmora_loader::VelmoraLoader(22, QStringLiteral("Yükleniyor"), QColor(), this);
  loader_->move(0, 0);
}

void UpdateProgress::setFraction(std::optional<double> fraction) {
  fraction_ = fraction;
  loader_->setVisible(!fraction_);
  update();
}

void UpdateProgress::paintEvent(QPaintEvent*) {
  if (!fraction_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, (height() - barHeight_) / 2.0, width(), barHeight_);
  p.setPen(Qt::NoPen);
  p.setBrush(theme::color(theme::line));
  p.drawRoundedRect(track, barHeight_ / 2.0, barHeight_ / 2.0);
  QRectF bar = track;
  bar.setWidth(track.width() * std::clamp(*fraction_, 0.0, 1.0));
  p.setBrush(theme::color(theme::brand));
  if (bar.width() > 0) p.drawRoundedRect(bar, barHeight_ / 2.0, barHeight_ / 2.0);
}

UpdateIcon::UpdateIcon(const QString& icon, Tone tone, QWidget* parent) : QLabel(parent) {
  setFixedSize(36, 36);
  setAlignment(Qt::AlignCenter);
  set(icon, tone);
}

void UpdateIcon::set(const QString& icon, Tone tone) {
  icon_ = icon;
  setPixmap(theme::iconPixmap(icon, theme::toneStrong(tone), 18));
  theme::setRole(this, "tone-tile");
  theme::setTone(this, tone);
}

VersionChip::VersionChip(const QString& version, bool current, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(version);
  QFont f = theme::font(theme::TextStyle::label);
  f.setStyleStrategy(QFont::PreferAntialias);
  setFont(f);
  theme::setRole(this, "version");
  theme::setStyleProperty(this, "current", current);
}

// ---- Banner ---------------------------------------------------------------------------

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
  sync();
}

QString UpdateBanner::text() const {
  return updates_.isWorking() ? updates_.message() : offeredText(updates_);
}

void UpdateBanner::sync() {
  setVisible(updates_.showBanner());
  const bool working = updates_.isWorking();
  banner_->setText(text());
  progress_->setVisible(working);
  progress_->setFraction(downloadFraction(updates_));
  later_->setVisible(!working);
  update_->setVisible(!working);
}

// ---- Panel ----------------------------------------------------------------------------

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
  auto* cl = new QHBoxLayout(check_);
  cl->setContentsMargins(14, 0, 14, 0);
  checkLabel_ = new BusyLabel(QStringLiteral("Güncellemeleri Kontrol Et"), false, QColor(), 18, check_);
  cl->addWidget(checkLabel_, 0, Qt::AlignCenter);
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
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

QString UpdatePanel::statusText() const { return status_->text(); }

void UpdatePanel::sync() {
  const UpdateStage stage = updates_.stage();
  const bool failed = stage == UpdateStage::failed;
  const bool installable = updates_.release() && stage != UpdateStage::checking && !updates_.isWorking();
  if (failed) {
    icon_->set(QStringLiteral("error"), Tone::danger);
  } else if (stage != UpdateStage::upToDate) {
    icon_->set(QStringLiteral("system_update"), Tone::brand);
  } else {
    icon_->set(QStringLiteral("check_circle"), Tone::success);
  }
  version_->setText(QStringLiteral("Sürüm ") + updates_.currentVersionLabel());
  const QString status = installable && !failed ? offeredText(updates_) : updates_.message();
  status_->setText(status);
  status_->setVisible(!status.isEmpty());
  theme::applyTextStyle(status_, theme::TextStyle::body,
                        failed ? theme::color(theme::danger) : theme::color(theme::mutedInk));
  if (updates_.lastCheckedAt()) checked_->setText(QStringLiteral("Son kontrol: ") +
                                                  update_view::updateCheckedLabel(*updates_.lastCheckedAt()));
  checked_->setVisible(updates_.lastCheckedAt().has_value());
  update_->setVisible(installable);
  check_->setVisible(!installable);
  checkLabel_->setBusy(stage == UpdateStage::checking);
  check_->setEnabled(updates_.enabled() && !updates_.isBusy());
  progress_->setVisible(updates_.isWorking());
  progress_->setFraction(downloadFraction(updates_));
}

// ---- Dialog ---------------------------------------------------------------------------

UpdateDialog::UpdateDialog(DesktopUpdates& updates, QWidget* parent) : QDialog(parent), updates_(updates) {
  setObjectName(QStringLiteral("update-dialog"));
  setWindowTitle(QStringLiteral("Güncelleme"));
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
  working_->setObjectName(QStringLiteral("update-status"));
  bl->addWidget(working_);
  failed_ = new InlineBanner(QString(), Tone::danger, body);
  failed_->setObjectName(QStringLiteral("update-status"));
  bl->addWidget(failed_);
  note_ = components::makeLabel(
      QStringLiteral("Güncelleme indirildikten sonra uygulama kapanır ve yeni sürümle yeniden açılır. Kaydetmediğiniz bir "
                     "iş varsa önce kaydedin."),
      theme::TextStyle::small, body, theme::color(theme::mutedInk));
  note_->setWordWrap(true);
  bl->addWidget(note_);
  bl->addStretch();
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = components::makeButton(QStringLiteral("Vazgeç"), QStringLiteral("text"), this);
  close_ = components::makeButton(QString(), QStringLiteral("text"), this);
  main_ = components::makeButton(QString(), QStringLiteral("filled"), this);
  buttons->addWidget(cancel_);
  buttons->addWidget(close_);
  buttons->addWidget(main_);
  outer->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] { updates_.cancelDownload(); });
  connect(close_, &QPushButton::clicked, this, [this] {
    if (updates_.stage() != UpdateStage::failed) updates_.dismissBanner();
    done(QDialog::Rejected);
  });
  connect(main_, &QPushButton::clicked, this, [this] { updates_.install(); });
  connect(&updates_, &DesktopUpdates::changed, this, [this] { sync(); });
  sync();
  resize(440, 360);
}

QString UpdateDialog::titleText() const { return title_->text(); }

QString UpdateDialog::statusText() const {
  if (!working_->isHidden()) return working_->text();
  if (!failed_->isHidden()) return updates_.message();
  return QString();
}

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
  const auto& release = updates_.release();
  versions_->setVisible(release.has_value());
  current_->setText(updates_.currentVersionLabel());
  next_->setText(release ? release->shortVersion : QString());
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
  cancel_->setVisible(stage == UpdateStage::downloading);
  close_->setVisible(!working);
  close_->setText(failed ? QStringLiteral("Kapat") : QStringLiteral("Sonra"));
  main_->setVisible(!working && release.has_value());
  main_->setText(failed ? QStringLiteral("Tekrar dene") : QStringLiteral("Şimdi güncelle"));
}

namespace update_view {

Task<void> showUpdateDialog(QWidget* context, DesktopUpdates& updates) {
  return components::openModal(new UpdateDialog(updates, context)).next(nullptr, [](const Task<int>&) {});
}

Task<void> startUpdate(QWidget* context, DesktopUpdates& updates) { return showUpdateDialog(context, updates); }

QString updateCheckedLabel(const QDateTime& time) {
  const QTimeZone istanbul("Europe/Istanbul");
  const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
  if (istanbul.isValid()) return turkish.toString(time.toTimeZone(istanbul), QStringLiteral("d MMMM HH:mm"));
  return QLocale().toString(time.toLocalTime(), QStringLiteral("d MMMM HH:mm"));
}

}  // namespace update_view
