/*
 * Decides whether an order shows a "given back" pill, and fills that pill. text() reads the
 * order's JSON and yields either the finished sentence or nothing; setOrder() turns that answer
 * into visibility, then label, object name and tooltip. The constructor builds the pill first and
 * then runs setOrder(), so later updates take the same path as the first one.
 */
#include "kit/courier_release_badge.h"

#include "core/data.h"
#include "kit/badges.h"
#include "kit/plain_text.h"
#include "kit/style_role.h"

#include <QHash>
#include <QLabel>

using badges::makePill;
using badges::setElided;

// The table is built once, on the first call. An unlisted or empty reason falls back to the same
// text as OTHER.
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

// A reason of PACKAGE_NOT_READY with courierName "Ali" and afterPickup true gives "Ali bıraktı ·
// Paket hazır değil · yeniden teslim alınacak". With CENTER the name is left out.
std::optional<QString> CourierReleaseBadge::text(const boost::json::value& order) {
  const boost::json::object o = data::obj(order);
  const auto* releaseValue = o.if_contains("lastCourierRelease");
  const boost::json::object release = releaseValue ? data::obj(*releaseValue) : boost::json::object();
  if (release.empty()) return std::nullopt;
  // A missing activeCourierId and a null one both mean that nobody holds the order now; any other
  // value hides the badge.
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
  // Keeps the decision itself, which can differ from isVisible() while a parent is hidden.
  shown_ = t.has_value();
  setVisible(shown_);
  // A hidden badge keeps the label text, object name and tooltip of the last order that was shown.
  if (!shown_) return;
  const boost::json::object o = data::obj(order);
  const auto* id = o.if_contains("id");
  label_->setObjectName(QStringLiteral("courier-release-") + (id ? data::textOf(*id) : QString()));
  setElided(label_, *t);
  const auto* releaseValue = o.if_contains("lastCourierRelease");
  const boost::json::object release = releaseValue ? data::obj(*releaseValue) : boost::json::object();
  const auto* detailsValue = release.if_contains("details");
  const QString details = detailsValue ? data::textOf(*detailsValue).trimmed() : QString();
  // The pill may cut its text, so the tooltip repeats it in full, with the trimmed details on a
  // second line when there are any.
  const QString tip = details.isEmpty() ? *t : *t + QLatin1Char('\n') + details;
  label_->setToolTip(components::plainToolTip(tip));
  label_->setProperty("plainToolTip", tip);
}
