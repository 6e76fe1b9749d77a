/*
 * Turns stored fee bands into editable rows and back: stored metres and kuruş become kilometre and
 * lira texts, and parseBandDrafts checks the edited texts and rebuilds the stored array. Both
 * directions share parseBandKm and formatBandKm, so a limit survives the round trip to the nearest
 * 100 m. Pricing that still has a single threshold is first rewritten as two bands by
 * thresholdAsBands and can then follow the same path.
 */
#include "domain/distance_bands.h"

#include "core/data.h"
#include "core/kurus.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace distance_bands {

namespace json = boost::json;

// Reads up to three digits of whole kilometres and at most one decimal after a comma or point.
// "12,5" gives 12 * 1000 + 5 * 100 = 12500 m; "12,55" does not match, and "0" matches but falls
// below kMinMeters.
std::optional<std::int64_t> parseBandKm(const QString& text) {
  static const QRegularExpression shape(QStringLiteral("^(\\d{1,3})(?:[,.](\\d))?$"));
  const auto m = shape.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const std::int64_t meters =
      m.captured(1).toLongLong() * 1000 + (m.captured(2).isEmpty() ? 0 : m.captured(2).toLongLong() * 100);
  if (meters < kMinMeters || meters > kMaxMeters) return std::nullopt;
  return meters;
}

// Rounds to tenths of a kilometre and leaves out a zero decimal: 12540 m is 125 tenths, so "12,5",
// while 6000 m is plain "6".
QString formatBandKm(std::int64_t meters) {
  const std::int64_t tenths = std::llround(double(meters) / 100.0);
  const std::int64_t whole = tenths / 10;
  const std::int64_t digit = std::llabs(tenths % 10);
  if (digit == 0) return QString::number(whole);
  return QString::number(whole) + QLatin1Char(',') + QString::number(digit);
}

QString bandMoneyInput(std::int64_t kurus) { return data::moneyInput(kurus); }

std::vector<DistanceBandDraft> bandDraftsFrom(const json::array& bands) {
  std::vector<DistanceBandDraft> out;
  for (const json::value& band : bands) {
    // A limit or fee beyond what a figure may stand for opens empty, never as a made-up 0
    // or 0,00.
    const kurus::Amount limit = kurus::of(data::member(band, "upToMeters"));
    const kurus::Amount fee = kurus::of(data::member(band, "feeKurus"));
    out.push_back({limit ? formatBandKm(*limit) : QString(), fee ? bandMoneyInput(*fee) : QString()});
  }
  return out;
}

std::vector<DistanceBandDraft> defaultBandDrafts(std::int64_t feeKurus) {
  const QString fee = bandMoneyInput(feeKurus);
  return {{formatBandKm(6000), fee}, {formatBandKm(12000), fee}, {formatBandKm(18000), fee}};
}

std::vector<DistanceBandDraft> addBandDraft(const std::vector<DistanceBandDraft>& drafts) {
  std::vector<DistanceBandDraft> out = drafts;
  if (int(drafts.size()) >= kMaxDrafts) return out;
  // An unreadable last limit counts as 0, so the new row then opens at 6 km. After "18" it opens
  // at "24" and repeats that row's fee; the clamp keeps the text within what parseBandKm accepts.
  const std::int64_t last = drafts.empty() ? 0 : parseBandKm(drafts.back().km).value_or(0);
  out.push_back({formatBandKm(std::min<std::int64_t>(last + kStepMeters, kMaxMeters)),
                 drafts.empty() ? QString() : drafts.back().fee});
  return out;
}

// Checks row by row and, within a row, limit, fee and then order, so the message belongs to the
// first faulty row. Limits must rise strictly: two equal ones are refused, as the second band
// would be empty.
std::variant<json::array, QString> parseBandDrafts(const std::vector<DistanceBandDraft>& drafts) {
  if (drafts.empty()) return QStringLiteral("En az bir kilometre aralığı ekleyin.");
  json::array bands;
  std::optional<std::int64_t> previous;
  for (const auto& draft : drafts) {
    const auto bound = parseBandKm(draft.km);
    if (!bound) return QStringLiteral("Kilometre sınırlarını kontrol edin.");
    const auto fee = data::parseMoney(draft.fee);
    if (!fee || *fee < 0) return QStringLiteral("Fiyatları kontrol edin.");
    if (previous && *previous >= *bound) return QStringLiteral("Kilometre sınırları küçükten büyüğe olmalı.");
    bands.push_back(json::object{{"upToMeters", *bound}, {"feeKurus", *fee}});
    previous = bound;
  }
  return bands;
}

// With bounds 6000 and 12000, index 1 gives "6–12 km" and index 2, one past the end, gives the
// open range "12–… km". A larger index makes at() throw.
QString bandRangeLabel(const std::vector<std::optional<std::int64_t>>& bounds, int index) {
  auto text = [](const std::optional<std::int64_t>& m) { return m ? formatBandKm(*m) : QStringLiteral("…"); };
  const std::optional<std::int64_t> lower =
      index <= 0 ? std::optional<std::int64_t>(0) : bounds.at(std::size_t(index - 1));
  const std::optional<std::int64_t> upper =
      index >= 0 && index < int(bounds.size()) ? bounds[std::size_t(index)] : std::nullopt;
  return text(lower) + QStringLiteral("–") + text(upper) + QStringLiteral(" km");
}

json::array thresholdAsBands(const json::object& pricing) {
  // A figure that cannot be read stays as the service wrote it, so the bands show and open
  // it as unreadable, never as a made-up 0.
  const auto figure = [&pricing](std::string_view key) {
    const json::value& stored = data::member(pricing, key);
    const kurus::Amount read = kurus::of(stored);
    return read ? json::value(*read) : stored;
  };
  const json::value threshold = figure("thresholdMeters");
  const std::int64_t t = threshold.is_int64() ? threshold.get_int64() : 0;
  // Clamped before the step is added, so a huge stored threshold cannot overflow the sum.
  const std::int64_t from = std::min<std::int64_t>(t, kMaxMeters);
  // The second band ends at 18 km or one step past the threshold, whichever is further: 6000 gives
  // 18000, 15000 gives 21000. An unreadable threshold counts as 0 here and gives 18000.
  const std::int64_t second = std::min<std::int64_t>(std::max<std::int64_t>(from + kStepMeters, 18000), kMaxMeters);
  return json::array{
      json::object{{"upToMeters", threshold}, {"feeKurus", figure("upToThresholdFeeKurus")}},
      json::object{{"upToMeters", second}, {"feeKurus", figure("beyondThresholdFeeKurus")}},
  };
}

}  // namespace distance_bands
