#pragma once
// The Turkish explanation of the service's automatic dispatch decision for one order:
// pure functions from the decision record (the reply of the order's dispatch-decision
// read) to a layout of texts. Missing or mistyped members never fail: they read as "—",
// empty texts or the stated defaults.

#include <QString>

#include <boost/json.hpp>

#include <optional>
#include <vector>

namespace dispatch_decision {

enum class DispatchDecisionTone { good, early, bad };
enum class DispatchArrivalTimingState { onTime, beforeReady, late };

QString toneName(DispatchDecisionTone tone);

struct DispatchDecisionChip {
  QString chipText;
  DispatchDecisionTone tone = DispatchDecisionTone::good;
  friend bool operator==(const DispatchDecisionChip&, const DispatchDecisionChip&) = default;
  // "text (tone)"
  QString toString() const;
};

struct DispatchArrivalTiming {
  DispatchArrivalTimingState state = DispatchArrivalTimingState::late;
  DispatchDecisionTone tone = DispatchDecisionTone::bad;
  std::optional<double> seconds;
  QString capitalLabel;
  QString lowerLabel;
  DispatchDecisionChip chip() const { return {capitalLabel, tone}; }
  friend bool operator==(const DispatchArrivalTiming&, const DispatchArrivalTiming&) = default;
};

struct DispatchDecisionFact {
  QString factKey;
  QString caption;
  QString value;
  std::optional<DispatchDecisionChip> chip;
  friend bool operator==(const DispatchDecisionFact&, const DispatchDecisionFact&) = default;
};

struct DispatchDecisionCandidateLine {
  QString lineKey;
  QString candidateName;
  QString detail;
  bool alternative = true;
  friend bool operator==(const DispatchDecisionCandidateLine&, const DispatchDecisionCandidateLine&) = default;
};

struct DispatchDecisionMoveEntry {
  QString time;
  QString couriers;
  QString detail;
  friend bool operator==(const DispatchDecisionMoveEntry&, const DispatchDecisionMoveEntry&) = default;
};

struct DispatchDecisionLayout {
  QString headline;
  QString sentence;
  std::vector<DispatchDecisionFact> facts;
  std::optional<QString> operatorNote;
  std::vector<DispatchDecisionCandidateLine> candidateLines;
  QString candidatesLabel;
  QString hideCandidatesLabel;
  std::vector<DispatchDecisionMoveEntry> moves;
  QString movesLabel;
};

// The layout, or none without a record or when its `decision` is not an object.
std::optional<DispatchDecisionLayout> orderDispatchDecisionLayout(const boost::json::value& record);
bool orderDispatchOperatorOverrode(const boost::json::value& record);
QString automaticDispatchDecisionSentence(const boost::json::object& decision);
QString automaticDispatchWhy(const boost::json::object& decision);
std::vector<DispatchDecisionFact> automaticDispatchDecisionFacts(const boost::json::object& decision);
std::optional<QString> automaticDispatchZonePrioritySentence(const boost::json::object& decision);
std::vector<DispatchDecisionCandidateLine> automaticDispatchCandidateLines(const boost::json::object& decision);
std::vector<DispatchDecisionMoveEntry> orderDispatchMoveEntries(const boost::json::value& record);
QString automaticDispatchMoveReason(const boost::json::object& decision);

// The timing rule: `onTime` none when the service did not say; eta, ready and tolerance
// count only as finite JSON numbers (tolerance 180 s by default, negative as 0).
DispatchArrivalTiming dispatchArrivalTiming(std::optional<bool> onTime, const boost::json::value& eta,
                                            const boost::json::value& ready, const boost::json::value& tolerance);
// The timing of `candidate`, by default the chosen courier.
DispatchArrivalTiming automaticDispatchCandidateTiming(const boost::json::object& decision,
                                                       const boost::json::object* candidate = nullptr);
std::optional<DispatchArrivalTiming> automaticDispatchMoveFromTiming(const boost::json::object& decision);
DispatchDecisionChip automaticDispatchTimingChip(const boost::json::object& decision);

QString automaticDispatchSoonLabel(const boost::json::value& seconds);
QString automaticDispatchMinutesLabel(const boost::json::value& seconds);
// Seconds (negative as 0) to minutes, halves away from zero; the whole form is at least 1.
long long roundedMinutes(double seconds);
long long wholeMinutes(double seconds);
// A JSON number that is neither infinite nor NaN.
std::optional<double> finite(const boost::json::value& value);

// The courier's name in the dative: "Ali'ye", "Kurye 10'a", "Ali (Yedek) adlı kuryeye".
QString turkishDative(const QString& name);
QString turkishLower(const QString& text);
// The last word a Turkish reader says for the number (its last seven digits).
QString numberWord(const QString& digits);
QString firstName(const QString& name);

}  // namespace dispatch_decision
