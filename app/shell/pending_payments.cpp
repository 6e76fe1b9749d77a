#include "shell/pending_payments.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "kit/buttons.h"
#include "kit/kept_rows.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kReadFailure =
    QStringLiteral("Bekleyen ödeme kayıtları okunamadı. Yeni ödeme yapmadan önce tekrar deneyin.");
}

PendingPayments::PendingPayments(Workspace& workspace, QWidget* parent) : QFrame(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("pending-payments"));
  setMaximumHeight(kMaxHeight);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  theme::setRole(this, "warning-strip");

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 1);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The band's height is its content's: a horizontal bar would take that height from the
  // rows and leave the heading alone in view.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  theme::setRole(scroll, "clear");
  outer->addWidget(scroll);

  auto* content = new QWidget;
  content_ = content;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 10, 24, 10);
  column->setSpacing(4);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  auto* icon = new QLabel;
  icon->setPixmap(theme::iconPixmap(QStringLiteral("warning"), theme::color(theme::warning), 18));
  heading->addWidget(icon);
  auto* title = components::makeLabel(QStringLiteral("Sonucu Kontrol Edilecek Para Hareketleri"),
                                      theme::TextStyle::bodyStrong, nullptr, theme::color(theme::warning));
  heading->addWidget(title, 1);
  column->addLayout(heading);
  error_label_ = components::makeLabel(QString(), theme::TextStyle::small, nullptr, theme::color(theme::mutedInk));
  error_label_->setObjectName(QStringLiteral("pending-payments-error"));
  error_label_->setWordWrap(true);
  error_label_->setContentsMargins(26, 0, 0, 0);
  column->addWidget(error_label_);
  rows_ = new QWidget;
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(26, 0, 0, 0);
  rowsLayout_->setSpacing(0);
  column->addWidget(rows_);
  scroll->setWidget(content);
  content->installEventFilter(this);

  pollTimer_ = new Timer(workspace_.clock(), this);
  pollTimer_->setInterval(kPollMs);
  connect(pollTimer_, &Timer::timeout, this, [this] { load(); });
  pollTimer_->start();
  // The names come from the workspace, which may load after the first read of the outbox.
  connect(&workspace_, &Workspace::changed, this, &PendingPayments::syncNames);
  // A press on a row's button (or a Tab) brings the focus into the band; what it came from
  // is where it goes back when that part goes or turns disabled.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (now && isAncestorOf(now) && old && old != this && !isAncestorOf(old)) focusBefore_ = old;
  });
  sync();
  load();
}

PendingPayments::~PendingPayments() {
  if (pollTimer_) pollTimer_->stop();
}

QSize PendingPayments::sizeHint() const {
  if (isHidden()) return QSize(0, 0);
  return QSize(QFrame::sizeHint().width(), wantedHeight());
}

int PendingPayments::wantedHeight() const {
  QLayout* column = content_->layout();
  const int w = std::max(1, width());
  int contentHeight = column->hasHeightForWidth() ? column->totalHeightForWidth(w) : column->totalSizeHint().height();
  // The scroll area never shrinks its content below the content's minimum.
  contentHeight = std::max(contentHeight, column->totalMinimumSize().height());
  // One pixel for the line at the bottom.
  return std::min(kMaxHeight, contentHeight + 1);
}

void PendingPayments::fitHeight() {
  const int wanted = wantedHeight();
  if (height() != wanted || minimumHeight() != wanted) setFixedHeight(wanted);
  // The scroll area takes the new height now, not at the layout's next pass.
  if (layout()) layout()->setGeometry(rect());
}

void PendingPayments::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // A narrower band wraps the sentence onto more lines.
  fitHeight();
}

bool PendingPayments::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_ && event->type() == QEvent::LayoutRequest && isVisible()) fitHeight();
  return QFrame::eventFilter(watched, event);
}

void PendingPayments::syncNames() {
  for (int i = 0; i < names_.size() && i < int(shown_.size()); ++i) {
    const boost::json::object entry = data::obj(shown_[size_t(i)]);
    const QString text = accountName(data::textOf(data::member(entry, "path"))) + QStringLiteral(" · ") +
                         data::money(data::member(data::member(entry, "body"), "amountKurus"));
    if (names_[i]->text() != text) names_[i]->setText(text);
    names_[i]->setToolTip(components::plainToolTip(rowText(entry)));
  }
}

QString PendingPayments::accountName(const QString& path) const {
  const QStringList pieces = path.split(QLatin1Char('/'));
  const QString id = pieces.size() > 2 ? pieces.at(2) : QString();
  if (path.startsWith(QLatin1String("/restaurant-balances/"))) return workspace_.restaurantName(id);
  return workspace_.courierName(id);
}

QString PendingPayments::rowText(const boost::json::object& entry) const {
  const auto& body = data::member(entry, "body");
  QString text = accountName(data::textOf(data::member(entry, "path"))) + QStringLiteral(" · ") +
                 data::money(data::member(body, "amountKurus"));
  const QString note = data::textOf(data::member(body, "note"));
  if (!note.isEmpty()) text += QStringLiteral("  ") + note;
  return text;
}

Task<void> PendingPayments::load() {
  return workspace_.api().pendingPayments().next(this, [this](const Task<boost::json::array>& t) {
    try {
      entries_ = t.get();
    } catch (...) {
      error_ = kReadFailure;
    }
    sync();
  });
}

Task<void> PendingPayments::retry(const boost::json::object& entry) {
  if (busy_) return resolvedTask();
  busy_ = true;
  error_.reset();
  sync();
  Promise<void> done;
  QPointer<PendingPayments> self(this);
  auto finish = [self, done](std::exception_ptr failure) mutable {
    if (self) {
      if (failure) self->error_ = api::friendlyError(failure);
      self->busy_ = false;
      self->sync();
    }
    done.resolve();
  };
  workspace_.api().retryPayment(entry).then(this, [this, finish](const Task<boost::json::value>& sent) mutable {
    if (sent.isFailed()) {
      finish(sent.error());
      return;
    }
    load().then(this, [this, finish](const Task<void>& loaded) mutable {
      if (loaded.isFailed()) {
        finish(loaded.error());
        return;
      }
      // A fresh refresh: one already running may have read the balances before the
      // payment landed, and the screen must show the balance after it.
      workspace_.refresh(true).then(this, [finish](const Task<void>& refreshed) mutable {
        finish(refreshed.isFailed() ? refreshed.error() : nullptr);
      });
    });
  });
  return done.task();
}

void PendingPayments::handBackFocus(const QWidget* going) {
  QWidget* focused = QApplication::focusWidget();
  if (!going || !focused || (focused != going && !going->isAncestorOf(focused))) return;
  // Else the toolkit hands it to the next control in the window's order, the page's search
  // field under the band.
  QWidget* back = focusBefore_;
  if (!back || !back->isVisible() || !back->isEnabled() || back->window() != window()) {
    back = nullptr;
    for (QWidget* w = parentWidget(); w && !back; w = w->parentWidget())
      if (w->focusPolicy() != Qt::NoFocus && w->isEnabled()) back = w;
  }
  if (back)
    back->setFocus(Qt::OtherFocusReason);
  else
    focused->clearFocus();
}

QString PendingPayments::entryKey(const boost::json::object& entry) {
  const QString key = data::textOf(data::member(entry, "key"));
  return key.isEmpty() ? QString::fromStdString(boost::json::serialize(entry)) : key;
}

PendingPayments::EntryRow PendingPayments::makeRow(const QString& key) {
  EntryRow r;
  r.row = new QWidget(rows_);
  auto* layout = new QHBoxLayout(r.row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  r.name = components::makeLabel(QString(), theme::TextStyle::bodyStrong);
  QFont f = r.name->font();
  f.setWeight(QFont::DemiBold);
  f.setStyleHint(QFont::Monospace);
  r.name->setFont(f);
  r.name->setObjectName(QStringLiteral("pending-payment-row"));
  layout->addWidget(r.name);
  layout->addSpacing(8);
  r.note = components::makeLabel(QString(), theme::TextStyle::small, nullptr, theme::color(theme::mutedInk));
  r.note->setMinimumWidth(0);
  layout->addWidget(r.note, 1);
  r.button = components::makeButton(QStringLiteral("Önceki işlemi kontrol et"), QStringLiteral("text"), r.row);
  r.button->setObjectName(QStringLiteral("pending-payment-retry"));
  connect(r.button, &QPushButton::clicked, this, [this, key] {
    const auto it = rowsByKey_.constFind(key);
    if (it == rowsByKey_.cend()) return;
    const boost::json::object entry = it->entry;  // the row may go while the retry runs
    retry(entry);
  });
  layout->addWidget(r.button);
  return r;
}

void PendingPayments::sync() {
  const bool show = !entries_.empty() || error_.has_value();
  error_label_->setVisible(error_.has_value());
  error_label_->setText(error_.value_or(QString()));
  if (shown_ != entries_) {
    shown_ = entries_;
    // The rows are kept by the entry's idempotency key: a poll that brings another entry
    // leaves the rows that stay (and a retry button under the pointer) as they are.
    buttons_.clear();
    names_.clear();
    QSet<QString> seen;
    int index = 0;
    for (const auto& value : entries_) {
      const boost::json::object entry = data::obj(value);
      const QString key = entryKey(entry);
      if (seen.contains(key)) continue;
      seen.insert(key);
      auto it = rowsByKey_.find(key);
      if (it == rowsByKey_.end()) it = rowsByKey_.insert(key, makeRow(key));
      EntryRow& row = *it;
      row.entry = entry;
      const auto& body = data::member(entry, "body");
      const QString name = accountName(data::textOf(data::member(entry, "path")));
      row.name->setText(name + QStringLiteral(" · ") + data::money(data::member(body, "amountKurus")));
      // The account name and the note are outside text: shown as they are, never as markup.
      row.name->setToolTip(components::plainToolTip(rowText(entry)));
      row.note->setText(data::textOf(data::member(body, "note")));
      kept_rows::place(rowsLayout_, row.row, index++);
      // Shown now rather than at the layout's next pass, so the band's height counts it.
      row.row->show();
      names_ << row.name;
      buttons_ << row.button;
    }
    for (auto it = rowsByKey_.cbegin(); it != rowsByKey_.cend(); ++it)
      if (!seen.contains(it.key())) handBackFocus(it->row);
    kept_rows::dropNotSeen(rowsByKey_, seen, rowsLayout_, [](const EntryRow& r) { return r.row; });
    // The column keeps the rows' old size until told: without this the band would fit the
    // heading alone and leave the rows to scrolling.
    rows_->updateGeometry();
  }
  if (busy_)
    for (auto* button : buttons_) handBackFocus(button);
  for (auto* button : buttons_) button->setEnabled(!busy_);
  if (!show) handBackFocus(this);
  setVisible(show);
  fitHeight();
  updateGeometry();
}
