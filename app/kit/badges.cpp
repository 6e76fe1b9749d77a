#include "kit/badges.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/data.h"
#include "kit/plain_text.h"
#include "kit/style_role.h"

namespace {

QLabel* makePill(QWidget* owner, const QString& name) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->setSpacing(0);
  auto* label = new QLabel(owner);
  label->setObjectName(name);
  theme::setRole(label, "pill");
  label->setTextFormat(Qt::PlainText);
  QFont f = theme::font(theme::TextStyle::small, 600);
  label->setFont(f);
  label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  label->setMinimumWidth(24);
  layout->addWidget(label, 0, Qt::AlignLeft);
  layout->addStretch(1);
  return label;
}

// One line with an ellipsis: the label is elided to the width it is given.
void setElided(QLabel* label, const QString& text) {
  label->setProperty("fullText", text);
  label->setText(text);
}

}  // namespace

// ---- CourierReleaseBadge ------------------------------------------------------------

QString CourierReleaseBadge::reasonText(const QString& reason) {
  static const QHash<QString, QString> texts = {
      {QStringLiteral("RESTAURANT_NOT_FOUND"), QStringLiteral("Restoranı bulamadı")},
      {QStringLiteral("PACKAGE_TOO_LARGE"), QStringLiteral("Paket çok büyük")},
      {QStringLiteral("RESTAURANT_CLOSED"), QStringLiteral("Restoran kapalı")},
      {QStringLiteral("PACKAGE_NOT_READY"), QStringLiteral("Paket hazır değil")},
      {QStringLiteral("PACKAGE_DAMAGED"), QStringLiteral("Paket hasarlı")},
      {QStringLiteral("VEHICLE_PROBLEM"), QStringLiteral("Araç sorunu")},
      {QStringLiteral("CUSTOMER_UNREACHABLE"), QStringLiteral("Müşteriye ulaşılamadı")},
      {QStringLiteral("OTHER"), QStringLiteral("Başka bir sorun")},
      {QStringLiteral("CENTER"), QStringLiteral("Merkez kuryeden çıkardı")},
  };
  return texts.value(reason, QStringLiteral("Başka bir sorun"));
}

std::optional<QString> CourierReleaseBadge::text(const boost::json::value& order) {
  const boost::json::object o = data::obj(order);
  const auto* releaseValue = o.if_contains("lastCourierRelease");
  const boost::json::object release = releaseValue ? data::obj(*releaseValue) : boost::json::object();
  if (release.empty()) return std::nullopt;
  if (const auto* active = o.if_contains("activeCourierId"); active && !active->is_null()) return std::nullopt;
  const auto* statusValue = o.if_contains("status");
  const QString status = statusValue ? data::textOf(*statusValue) : QString();
  if (status == QLatin1String("DELIVERED") || status == QLatin1String("CANCELLED")) return std::nullopt;
  const auto* reasonValue = release.if_contains("reason");
  const QString reason = reasonValue ? data::textOf(*reasonValue) : QString();
  const auto* nameValue = release.if_contains("courierName");
  QString name = nameValue ? data::textOf(*nameValue) : QString();
  if (name.isEmpty()) name = QStringLiteral("Kurye");
  QStringList parts;
  if (reason == QLatin1String("CENTER")) {
    parts << QStringLiteral("Merkez kuryeden çıkardı");
  } else {
    parts << name + QStringLiteral(" bıraktı") << reasonText(reason);
  }
  const auto* after = release.if_contains("afterPickup");
  if (after && after->is_bool() && after->as_bool()) parts << QStringLiteral("yeniden teslim alınacak");
  return parts.join(QStringLiteral(" · "));
}

CourierReleaseBadge::CourierReleaseBadge(const boost::json::value& order, QWidget* parent) : QWidget(parent) {
  label_ = makePill(this, QStringLiteral("courierReleasePill"));
  theme::setTone(label_, Tone::warning);
  setOrder(order);
}

void CourierReleaseBadge::setOrder(const boost::json::value& order) {
  const std::optional<QString> t = text(order);
  shown_ = t.has_value();
  setVisible(shown_);
  if (!shown_) return;
  const boost::json::object o = data::obj(order);
  const auto* id = o.if_contains("id");
  label_->setObjectName(QStringLiteral("courier-release-") + (id ? data::textOf(*id) : QString()));
  setElided(label_, *t);
  const auto* releaseValue = o.if_contains("lastCourierRelease");
  const boost::json::object release = releaseValue ? data::obj(*releaseValue) : boost::json::object();
  const auto* detailsValue = release.if_contains("details");
  const QString details = detailsValue ? data::textOf(*detailsValue).trimmed() : QString();
  const QString tip = details.isEmpty() ? *t : *t + QLatin1Char('\n') + details;
  label_->setToolTip(components::plainToolTip(tip));
  label_->setProperty("plainToolTip", tip);
}

// ---- MarketplaceIssueBadge ----------------------------------------------------------

MarketplaceIssueBadge::MarketplaceIssueBadge(const boost::json::value& order, QWidget* parent) : QWidget(parent) {
  label_ = makePill(this, QStringLiteral("marketplaceIssuePill"));
  setOrder(order);
}

void MarketplaceIssueBadge::setOrder(const boost::json::value& order) {
  const auto issue = data::marketplaceOutboundIssue(order);
  shown_ = issue.has_value();
  setVisible(shown_);
  if (!issue) return;
  tone_ = issue->critical ? Tone::danger : Tone::warning;
  theme::setTone(label_, tone_);
  setElided(label_, issue->title);
  label_->setToolTip(components::plainToolTip(issue->detail));
  label_->setProperty("plainToolTip", issue->detail);
}

// ---- MarketplaceIssueNotice ---------------------------------------------------------

MarketplaceIssueNotice::MarketplaceIssueNotice(const boost::json::value& order, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 12);
  box_ = new QWidget(this);
  outer->addWidget(box_);
  auto* row = new QHBoxLayout(box_);
  row->setContentsMargins(15, 10, 12, 10);
  row->setSpacing(10);
  icon_ = new QLabel(box_);
  icon_->setFixedSize(18, 18);
  row->addWidget(icon_, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout();
  col->setSpacing(2);
  summary_ = components::makeLabel(QString(), theme::TextStyle::bodyStrong, box_);
  summary_->setObjectName(QStringLiteral("marketplaceSummary"));
  summary_->setWordWrap(true);
  detail_ = components::makeLabel(QString(), theme::TextStyle::body, box_);
  detail_->setObjectName(QStringLiteral("marketplaceDetail"));
  detail_->setWordWrap(true);
  detail_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  col->addWidget(summary_);
  col->addWidget(detail_);
  row->addLayout(col, 1);
  setOrder(order);
}

void MarketplaceIssueNotice::setOrder(const boost::json::value& order) {
  const auto issue = data::marketplaceOutboundIssue(order);
  shown_ = issue.has_value();
  setVisible(shown_);
  if (!issue) return;
  tone_ = issue->critical ? Tone::danger : Tone::warning;
  iconName_ = issue->critical ? QStringLiteral("error") : QStringLiteral("sync");
  const QColor strong = theme::toneStrong(tone_);
  icon_->setPixmap(theme::iconPixmap(iconName_, strong, 18));
  summary_->setText(issue->summary);
  theme::applyTextStyle(summary_, theme::TextStyle::bodyStrong, strong);
  detail_->setText(issue->detail);
  update();
}

void MarketplaceIssueNotice::paintEvent(QPaintEvent*) {
  if (!shown_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = box_->geometry();
  QPainterPath clip;
  clip.addRoundedRect(r, 8, 8);
  p.setClipPath(clip);
  p.fillRect(r, theme::toneSoft(tone_));
  p.fillRect(QRectF(r.left(), r.top(), 3, r.height()), theme::toneStrong(tone_));
}
