#pragma once
// Distance-band fee tables: the editable rows of a table ("up to so many kilometres the
// fee is so much"), the checks that turn edited rows back into stored bands, and the
// reading of the older threshold pricing as bands. Pure functions; the fee editors of
// restaurants and couriers and their settings tables use them.

#include <boost/json.hpp>

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

// One editable row: the upper bound in kilometres and the fee in lira, as typed.
struct DistanceBandDraft {
  QString km;
  QString fee;
  friend bool operator==(const DistanceBandDraft&, const DistanceBandDraft&) = default;
};

namespace distance_bands {

inline constexpr int kMinMeters = 100;
inline constexpr int kMaxMeters = 500000;
inline constexpr int kMaxDrafts = 10;
inline constexpr int kStepMeters = 6000;

std::optional<std::int64_t> parseBandKm(const QString& text);
QString formatBandKm(std::int64_t meters);
// A band fee as its editor shows it: data::moneyInput, the one money input text.
QString bandMoneyInput(std::int64_t kurus);
std::vector<DistanceBandDraft> bandDraftsFrom(const boost::json::array& bands);
std::vector<DistanceBandDraft> defaultBandDrafts(std::int64_t feeKurus);
std::vector<DistanceBandDraft> addBandDraft(const std::vector<DistanceBandDraft>& drafts);
// The stored bands, or the Turkish sentence of the first fault.
std::variant<boost::json::array, QString> parseBandDrafts(const std::vector<DistanceBandDraft>& drafts);
QString bandRangeLabel(const std::vector<std::optional<std::int64_t>>& bounds, int index);
boost::json::array thresholdAsBands(const boost::json::object& pricing);

}  // namespace distance_bands
