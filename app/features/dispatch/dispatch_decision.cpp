/*
 * Turns the JSON record of one automatic dispatch decision into Turkish text: a headline sentence,
 * fact rows, lines for the other candidates and a list of hand-overs. orderDispatchDecisionLayout
 * collects all of it and calls the smaller builders, which can also be called on their own.
 * Arrival wording goes through dispatchArrivalTiming, so the chips, the reason clauses and the
 * candidate lines judge on time, before ready and late by one rule. Missing sections of the record
 * read as empty objects, and missing numbers become a dash, a plain "Geç" or a left-out row. The
 * functions keep no state beyond constant lookup tables.
 */
#include "features/dispatch/dispatch_decision.h"

#include "core/data.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>

namespace dispatch_decision {

namespace json = boost::json;

namespace {

// Lower case only, so text must go through turkishLower before it is searched here; the words from
// numberWord are lower case already.
const QString kVowels = QStringLiteral("aeıioöuü");

// The shared empty object lets nested lookups such as decision, move, reason run without a check
// at each level. The result is a reference into the argument, so the value passed in must outlive
// it.
const json::object& asObject(const json::value& value) {
  static const json::object empty;
  return value.is_object() ? value.as_object() : empty;
}

QString text(const json::object& record, std::string_view key) { return data::textOf(data::member(record, key)); }

// The clause lands after the dash in the decision sentence, hence no capital and no full stop. A
// rule that is not in the table gets a general phrase, so the sentence still ends properly when a
// new rule name arrives.
QString reasonClause(const QString& rule) {
  static const std::map<QString, QString> table = {
      {"ONLY_COURIER", "alabilecek tek kurye oydu"},
      {"LEAST_LATE", "en az gecikmeyle o yetişiyordu"},
      {"MORE_PACKAGES", "aynı seferde daha çok paket alabiliyordu"},
      {"PREFER_IDLE", "merkez ayarı boştaki kuryeyi öne alıyordu"},
      {"ON_TIME", "paket hazır olunca restoranda olabiliyordu"},
      {"FASTEST_READY", "paket hazırdı, en erken o teslim ediyordu"},
      {"NEAREST", "restorana en yakın oydu"},
      {"FASTEST_DELIVERY", "aynı dakikada varanlardan en erken o teslim ediyordu"},
      {"LONGEST_IDLE", "aynı dakikada varanlardan en uzun o bekliyordu"},
      {"BALANCED", "aynı dakikada varanlardan en dengelisi oydu"},
      {"IDLE_TURN", "boş kuryeler arasında sıra ondaydı"},
      {"FRESH_LOCATION", "konumu güncel olan oydu"},
      {"FIRST_CHOICE_UNAVAILABLE", "öndeki kurye o an uygun değildi"},
      {"CAPACITY_FILL", "öndeki kurye daha dolu bir grubu aldı"},
      {"CAPACITY_GROUP", "yakında hazır olacak paketlerle kapasitesini doldurdu"},
      {"H3_GROUP", "paket zaten yolunun üstündeydi"},
      {"H3_NEAREST", "restorana en erken o varıyordu"},
      {"H3_LONGEST_IDLE", "aynı dakikada varanlardan en uzun o bekliyordu"},
      {"H3_ONLY_COURIER", "alabilecek tek kurye oydu"},
      {"H3_OVERFLOW_GROUP", "herkes doluydu, paket onun yolundaydı"},
      {"H3_AFTER_FREE", "elindekileri bitirince en erken o varıyordu"},
      {"H3_REASSIGNED", "restorana daha erken varıyordu"},
  };
  const auto it = table.find(rule);
  return it == table.end() ? QStringLiteral("otomatik atama seçti") : it->second;
}

// Unlike reasonClause there is no fallback phrase: an unknown choice gives none, and the facts
// then leave the row out.
std::optional<QString> choiceText(const QString& choice) {
  if (choice == "LONGEST_IDLE") return QStringLiteral("Zamanında yetişenlerden en uzun boşta olan");
  if (choice == "LEAST_WAIT") return QStringLiteral("Zamanında yetişenlerden en az bekleyecek olan");
  if (choice == "SOONEST") return QStringLiteral("Kimse zamanında değildi, en erken varan");
  if (choice == "ONLY_COURIER") return QStringLiteral("Alabilecek tek kurye");
  return std::nullopt;
}

// Keeps three cases apart: true, false, and none for anything that is not a boolean.
// dispatchArrivalTiming works out punctuality from the times only in the last case.
std::optional<bool> flag(const json::value& value) {
  if (value.is_bool()) return value.as_bool();
  return std::nullopt;
}

// The difference is fixed at 0, however early the courier really arrives, because on-time arrivals
// are shown without minutes.
DispatchArrivalTiming onTimeTiming() {
  return {DispatchArrivalTimingState::onTime, DispatchDecisionTone::good, 0.0, QStringLiteral("Zamanında"),
          QStringLiteral("zamanında")};
}

}  // namespace

QString toneName(DispatchDecisionTone tone) {
  switch (tone) {
    case DispatchDecisionTone::good: return QStringLiteral("good");
    case DispatchDecisionTone::early: return QStringLiteral("early");
    case DispatchDecisionTone::bad: return QStringLiteral("bad");
  }
  return {};
}

QString DispatchDecisionChip::toString() const { return chipText + " (" + toneName(tone) + ")"; }

// Integers and doubles both come back as double; strings, null, infinities and NaN give none.
// Callers can then do arithmetic without checking again.
std::optional<double> finite(const json::value& value) {
  if (!value.is_number()) return std::nullopt;
  const double d = value.to_number<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Minutes beyond any real wait are held at a bound, so a wild number stays a number.
long long roundedMinutes(double seconds) {
  // Negative seconds count as 0, and halves round up: 29 s gives 0, 30 s gives 1 and 90 s gives 2.
  return std::llround(std::clamp(seconds, 0.0, 1e15) / 60.0);
}
// The lower bound of one keeps a delay of a few seconds from being shown as "0 dk geç".
long long wholeMinutes(double seconds) { return std::max(roundedMinutes(seconds), 1LL); }

// For a moment ahead: 90 s reads "2 dk sonra", while anything that rounds to zero, negative values
// included, reads "1 dk içinde". A value that is not a finite number becomes a dash.
QString automaticDispatchSoonLabel(const json::value& seconds) {
  const auto x = finite(seconds);
  if (!x) return QStringLiteral("—");
  const auto m = roundedMinutes(*x);
  return m > 0 ? QString::number(m) + " dk sonra" : QStringLiteral("1 dk içinde");
}

// Same rounding as the label above, but worded as a duration, so other text can follow it, as in
// the gain clause of automaticDispatchMoveReason.
QString automaticDispatchMinutesLabel(const json::value& seconds) {
  const auto x = finite(seconds);
  if (!x) return QStringLiteral("—");
  const auto m = roundedMinutes(*x);
  return m > 0 ? QString::number(m) + " dk" : QStringLiteral("1 dk'dan az");
}

// The order of the checks matters. A given true wins even when the times are missing; a given
// false rules out on time, leaving before ready or late; with none, the times decide.
DispatchArrivalTiming dispatchArrivalTiming(std::optional<bool> onTime, const json::value& etaValue,
                                            const json::value& readyValue, const json::value& toleranceValue) {
  if (onTime == true) return onTimeTiming();
  const auto eta = finite(etaValue);
  const auto ready = finite(readyValue);
  if (!eta || !ready)
    return {DispatchArrivalTimingState::late, DispatchDecisionTone::bad, std::nullopt, QStringLiteral("Geç"),
            QStringLiteral("geç")};
  // Without a usable tolerance 180 s applies, and a negative one counts as 0.
  const double tolerance = std::max(finite(toleranceValue).value_or(180.0), 0.0);
  // Ten seconds of slack are added to the limit. With ready at 600 and tolerance 180, an arrival
  // at 430 is on time, while 431 falls through to the branch below and reads "Hazırdan 2 dk önce".
  if (!onTime.has_value() && *eta <= *ready - tolerance + 10.0) return onTimeTiming();
  if (*eta <= *ready) {
    // Rounded down so the lead is not overstated: 169 s gives 2, and 59 s gives 0 and so "Hazır
    // olurken". The bound keeps the cast to an integer within range.
    const auto n = static_cast<long long>(std::floor(std::min((*ready - *eta) / 60.0, 1e15)));
    if (n >= 1)
      return {DispatchArrivalTimingState::beforeReady, DispatchDecisionTone::early, *ready - *eta,
              "Hazırdan " + QString::number(n) + " dk önce", "hazırdan " + QString::number(n) + " dk önce"};
    return {DispatchArrivalTimingState::beforeReady, DispatchDecisionTone::early, *ready - *eta,
            QStringLiteral("Hazır olurken"), QStringLiteral("hazır olurken")};
  }
  // Here the arrival is strictly after ready, so the difference is positive; 10 s late reads "1 dk
  // geç".
  const QString late = QString::number(wholeMinutes(*eta - *ready)) + " dk geç";
  return {DispatchArrivalTimingState::late, DispatchDecisionTone::bad, *eta - *ready, late, late};
}

// A null candidate means the chosen courier. Ready time and tolerance come from the decision in
// both cases, so alternatives are measured against the same package.
DispatchArrivalTiming automaticDispatchCandidateTiming(const json::object& decision, const json::object* candidate) {
  const json::object chosen = data::obj(data::member(decision, "chosen"));
  const json::object& who = candidate ? *candidate : chosen;
  return dispatchArrivalTiming(flag(data::member(who, "onTime")), data::member(who, "pickupEtaSeconds"),
                               data::member(decision, "readyInSeconds"),
                               data::member(decision, "readyToleranceSeconds"));
}

// Judges how the previous courier would have arrived. Gives none unless the rule is H3_REASSIGNED
// and the move holds a finite arrival time, so callers need a wording for that case.
std::optional<DispatchArrivalTiming> automaticDispatchMoveFromTiming(const json::object& decision) {
  if (text(decision, "rule") != "H3_REASSIGNED") return std::nullopt;
  const json::object& move = asObject(data::member(decision, "move"));
  const auto& from = data::member(move, "fromPickupEtaSeconds");
  if (!finite(from)) return std::nullopt;
  // A move made for lateness passes false, so the previous courier cannot come out as on time even
  // if the times alone would say so. Other reasons pass none and let the times decide.
  const std::optional<bool> onTime =
      text(move, "reason") == "LATE" ? std::optional<bool>(false) : std::optional<bool>();
  return dispatchArrivalTiming(onTime, from, data::member(decision, "readyInSeconds"),
                               data::member(decision, "readyToleranceSeconds"));
}

DispatchDecisionChip automaticDispatchTimingChip(const json::object& decision) {
  return automaticDispatchCandidateTiming(decision).chip();
}

// Rules whose wording depends on the details are handled first; the rest take their clause from
// the table. A LATE move without the previous courier's name also falls back to the table, since
// its sentence would lack a subject.
QString automaticDispatchWhy(const json::object& decision) {
  const QString rule = text(decision, "rule");
  const json::object& chosen = asObject(data::member(decision, "chosen"));
  if (rule == "H3_REASSIGNED") {
    const json::object& move = asObject(data::member(decision, "move"));
    const QString reason = text(move, "reason");
    const QString from = text(move, "fromCourierName");
    if (reason == "LATE" && !from.isEmpty()) {
      const auto timing = automaticDispatchMoveFromTiming(decision);
      // Arriving before the package is ready can still miss the tolerance, so this text says "not
      // on time" rather than "late". Without a timing the wording below is used.
      if (timing && timing->state == DispatchArrivalTimingState::beforeReady) return from + " zamanında yetişemeyecekti";
      return from + " geç kalacaktı";
    }
    if (reason == "GAIN") return QStringLiteral("daha erken alabiliyordu");
    return reasonClause(rule);
  }
  if (rule == "H3_NEAREST" && flag(data::member(chosen, "onTime")) != true) {
    if (automaticDispatchCandidateTiming(decision).state == DispatchArrivalTimingState::beforeReady)
      return QStringLiteral("paket hazır olmadan en erken o varıyordu");
    return QStringLiteral("kimse zamanında yetişemiyordu, en erken o varıyordu");
  }
  // The table's clause for this rule says nothing of full couriers; that part is added only when
  // the chosen courier goes over capacity.
  if (rule == "H3_AFTER_FREE" && data::integer(data::member(chosen, "overflow")) > 0)
    return QStringLiteral("herkes doluydu, elindekileri bitirince en erken o varıyordu");
  return reasonClause(rule);
}

// Rule NEAREST and courier "Ali" give "Ali'ye verildi — restorana en yakın oydu". A reassignment
// takes precedence over an offer when the verb is picked, and an empty name becomes "kuryeye".
QString automaticDispatchDecisionSentence(const json::object& decision) {
  const json::object& chosen = asObject(data::member(decision, "chosen"));
  QString verb = QStringLiteral("verildi");
  if (text(decision, "rule") == "H3_REASSIGNED") verb = QStringLiteral("aktarıldı");
  else if (text(decision, "action") == "OFFER_SEND") verb = QStringLiteral("teklif edildi");
  return turkishDative(text(chosen, "courierName")) + " " + verb + " — " + automaticDispatchWhy(decision);
}

std::optional<QString> automaticDispatchZonePrioritySentence(const json::object& decision) {
  const QString zone = text(asObject(data::member(decision, "zonePriority")), "zoneName");
  if (zone.isEmpty()) return std::nullopt;
  return zone + " bölgesinin kuryesi önce geldi";
}

// Rows come out in the order they are pushed. Arrival and ready are there for each decision; the
// others depend on what the record holds.
std::vector<DispatchDecisionFact> automaticDispatchDecisionFacts(const json::object& decision) {
  const json::object& chosen = asObject(data::member(decision, "chosen"));
  std::vector<DispatchDecisionFact> facts;
  facts.push_back({"arrival", "Restorana varış", automaticDispatchSoonLabel(data::member(chosen, "pickupEtaSeconds")),
                   automaticDispatchTimingChip(decision)});
  const auto& ready = data::member(decision, "readyInSeconds");
  // Zero or a negative time means the package was ready at decision time, which the label function
  // alone would show as "1 dk içinde".
  facts.push_back({"ready", "Paket hazır",
                   data::number(ready) > 0 ? automaticDispatchSoonLabel(ready) : QStringLiteral("Hazırdı"),
                   std::nullopt});
  const auto& extra = data::member(chosen, "extraSeconds");
  // The type check drops the row when there is no value, instead of showing a dash. An extra of 0
  // still gets a row, reading "1 dk'dan az".
  if (extra.is_number()) facts.push_back({"extra", "Ek yol", automaticDispatchMinutesLabel(extra), std::nullopt});
  const auto overflow = data::integer(data::member(chosen, "overflow"));
  if (overflow > 0) facts.push_back({"overflow", "Kapasite", QString::number(overflow) + " paket fazla", std::nullopt});
  if (text(decision, "rule") == "H3_REASSIGNED") {
    const json::object& move = asObject(data::member(decision, "move"));
    const QString from = text(move, "fromCourierName");
    // The choice row hangs on this name too: without a previous courier both rows are left out.
    if (!from.isEmpty()) {
      QString value = from;
      const auto& eta = data::member(move, "fromPickupEtaSeconds");
      if (eta.is_number()) value += " · " + automaticDispatchSoonLabel(eta) + " varacaktı";
      std::optional<DispatchDecisionChip> chip;
      if (const auto timing = automaticDispatchMoveFromTiming(decision)) chip = timing->chip();
      facts.push_back({"from", "Önceki kurye", value, chip});
      if (const auto choice = choiceText(text(move, "choice")))
        facts.push_back({"choice", "Seçim", *choice, std::nullopt});
    }
  }
  if (const auto zone = automaticDispatchZonePrioritySentence(decision))
    facts.push_back({"zone", "Bölge", *zone, std::nullopt});
  return facts;
}

// Alternatives come first, then rejected couriers. The id prefixes keep the two kinds apart should
// one courier appear in both, and the last field tells them apart for the reader of the lines.
std::vector<DispatchDecisionCandidateLine> automaticDispatchCandidateLines(const json::object& decision) {
  std::vector<DispatchDecisionCandidateLine> lines;
  const auto name = [](const json::object& entry) {
    const QString n = text(entry, "courierName");
    return n.isEmpty() ? QStringLiteral("—") : n;
  };
  for (const auto& item : data::rows(data::member(decision, "alternatives"))) {
    // as_object needs an object, so this loop, like the others over data::rows, relies on getting
    // only objects from it.
    const json::object& entry = item.as_object();
    lines.push_back({"alternative-" + text(entry, "courierId"), name(entry),
                     automaticDispatchMinutesLabel(data::member(entry, "pickupEtaSeconds")) + " · " +
                         automaticDispatchCandidateTiming(decision, &entry).lowerLabel,
                     true});
  }
  for (const auto& item : data::rows(data::member(decision, "rejected"))) {
    const json::object& entry = item.as_object();
    // A rejected courier shows the reason text from the record, as no arrival is judged for it.
    lines.push_back({"rejected-" + text(entry, "courierId"), name(entry), text(entry, "reason"), false});
  }
  return lines;
}

QString firstName(const QString& name) {
  const QString trimmed = name.trimmed();
  static const QRegularExpression space(QStringLiteral("\\s+"));
  const QString first = trimmed.section(space, 0, 0);
  return first.isEmpty() ? trimmed : first;
}

// With reason LATE, a late previous courier and a gain of 240 s for "Ali Kaya" this gives "Paket
// geç kalacaktı; Ali 4 dk önce alabiliyordu". With GAIN only the second half is used, and without
// a positive gain the general sentence at the end stands in.
QString automaticDispatchMoveReason(const json::object& decision) {
  const json::object& move = asObject(data::member(decision, "move"));
  const json::object& chosen = asObject(data::member(decision, "chosen"));
  std::optional<QString> gain;
  const auto& gainSeconds = data::member(move, "gainSeconds");
  if (gainSeconds.is_number() && gainSeconds.to_number<double>() > 0)
    gain = firstName(text(chosen, "courierName")) + " " + automaticDispatchMinutesLabel(gainSeconds) +
           " önce alabiliyordu";
  const QString reason = text(move, "reason");
  if (reason == "LATE") {
    const auto timing = automaticDispatchMoveFromTiming(decision);
    QString base = timing && timing->state == DispatchArrivalTimingState::beforeReady
                       ? QStringLiteral("Zamanında alınamayacaktı")
                       : QStringLiteral("Paket geç kalacaktı");
    if (gain) base += "; " + *gain;
    return base;
  }
  if (reason == "GAIN" && gain) return *gain;
  return QStringLiteral("Daha erken varacak kuryeye aktarıldı");
}

// Without a decision object any operator change counts. Otherwise only the last change is
// compared, which relies on the list running from oldest to newest.
bool orderDispatchOperatorOverrode(const json::value& record) {
  const auto changes = data::rows(data::member(record, "operatorChanges"));
  if (changes.empty()) return false;
  const auto& decision = data::member(record, "decision");
  if (decision.is_object()) {
    const QString at = text(changes.back().as_object(), "at");
    // The times are compared as text, which matches time order only while both use the same
    // fixed-width format. A change at the very moment of the decision does not count.
    if (!(at > text(decision.as_object(), "decidedAt"))) return false;
  }
  return true;
}

// Merges two sources into one timeline: reassignments from the history and the operator's changes.
// Other history entries are skipped because no package changed hands by H3_REASSIGNED there.
std::vector<DispatchDecisionMoveEntry> orderDispatchMoveEntries(const json::value& record) {
  std::vector<DispatchDecisionMoveEntry> entries;
  for (const auto& item : data::rows(data::member(record, "history"))) {
    const json::object& entry = item.as_object();
    if (text(entry, "rule") != "H3_REASSIGNED") continue;
    const json::object& move = asObject(data::member(entry, "move"));
    const json::object& chosen = asObject(data::member(entry, "chosen"));
    QString from = text(move, "fromCourierName");
    if (from.isEmpty()) from = QStringLiteral("—");
    entries.push_back({text(entry, "decidedAt"), from + " → " + text(chosen, "courierName"),
                       automaticDispatchMoveReason(entry)});
  }
  for (const auto& item : data::rows(data::member(record, "operatorChanges"))) {
    const json::object& change = item.as_object();
    if (text(change, "kind") == "MOVED") {
      QString from = text(change, "fromCourierName");
      if (from.isEmpty()) from = QStringLiteral("—");
      entries.push_back({text(change, "at"), from + " → " + text(change, "courierName"),
                         QStringLiteral("Operatör aktardı")});
    } else {
      // Any kind other than MOVED is shown as a first assignment, with only the new courier and no
      // arrow.
      entries.push_back({text(change, "at"), text(change, "courierName"), QStringLiteral("Operatör atadı")});
    }
  }
  // Times are compared as text here too. The stable sort keeps an automatic move ahead of an
  // operator change with the same time, following the order in which they were added.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const DispatchDecisionMoveEntry& a, const DispatchDecisionMoveEntry& b) { return a.time < b.time; });
  return entries;
}

// Gives none when the record has no decision object, even if it holds operator changes.
std::optional<DispatchDecisionLayout> orderDispatchDecisionLayout(const json::value& record) {
  const auto& decisionValue = data::member(record, "decision");
  if (!decisionValue.is_object()) return std::nullopt;
  const json::object& decision = decisionValue.as_object();
  DispatchDecisionLayout layout;
  layout.headline = QStringLiteral("Atama Nedeni");
  layout.sentence = automaticDispatchDecisionSentence(decision);
  layout.facts = automaticDispatchDecisionFacts(decision);
  if (orderDispatchOperatorOverrode(record)) layout.operatorNote = QStringLiteral("Kuryeyi sonra operatör değiştirdi.");
  layout.candidateLines = automaticDispatchCandidateLines(decision);
  // Must follow the filling of candidateLines, whose size it prints; rejected couriers are counted
  // along with alternatives.
  layout.candidatesLabel = "Diğer adaylar · " + QString::number(layout.candidateLines.size());
  layout.hideCandidatesLabel = QStringLiteral("Diğer adayları gizle");
  layout.moves = orderDispatchMoveEntries(record);
  layout.movesLabel = "Aktarmalar · " + QString::number(layout.moves.size());
  return layout;
}

QString turkishLower(const QString& text) {
  QString s = text;
  s.replace(QChar(u'I'), QChar(u'ı'));
  s.replace(QChar(u'İ'), QChar(u'i'));
  return s.toLower();
}

// Returns the last spoken word of a number, which decides its suffix. Seven digits are kept so
// that a long digit run cannot overflow the conversion. The checks climb from the ones: 20 gives
// "yirmi", 100 "yüz", 2000 "bin".
QString numberWord(const QString& digits) {
  const QString last = digits.right(7);
  const long long n = last.toLongLong();
  static const char16_t* ones[] = {u"sıfır", u"bir", u"iki", u"üç", u"dört", u"beş", u"altı", u"yedi", u"sekiz", u"dokuz"};
  static const char16_t* tens[] = {u"on", u"yirmi", u"otuz", u"kırk", u"elli", u"altmış", u"yetmiş", u"seksen", u"doksan"};
  if (n % 10 != 0) return QString::fromUtf16(ones[n % 10]);
  // The table starts at ten, hence the minus one: 30 gives index 2, "otuz". The ones digit is
  // known to be zero here.
  if (n % 100 != 0) return QString::fromUtf16(tens[(n % 100) / 10 - 1]);
  if (n % 1000 != 0) return QStringLiteral("yüz");
  // Has to come before the million check, which zero would also pass through to "milyon".
  if (n == 0) return QStringLiteral("sıfır");
  if (n % 1000000 != 0) return QStringLiteral("bin");
  return QStringLiteral("milyon");
}

// Adds the Turkish "to" suffix by vowel harmony. The name is printed as given apart from trimming;
// only its sound picks the suffix: "Fatma" gives "Fatma'ya", "Kurye 3" (üç) gives "Kurye 3'e" and
// "Kurye 6" (altı) gives "Kurye 6'ya".
QString turkishDative(const QString& rawName) {
  const QString name = rawName.trimmed();
  if (name.isEmpty()) return QStringLiteral("kuryeye");
  static const QRegularExpression trailingDigits(QStringLiteral("[0-9]+$"));
  const auto match = trailingDigits.match(name);
  QString sound;
  if (match.hasMatch()) {
    sound = numberWord(match.captured(0));
  } else {
    sound = turkishLower(name);
    // A name ending in a sign such as a bracket has no sound to attach a suffix to, so the suffix
    // goes on the word "kurye" instead.
    if (!sound.back().isLetter()) return name + " adlı kuryeye";
  }
  // Stays in force when the name has no vowel: "Brk" becomes "Brk'e".
  QChar vowel = u'e';
  for (auto i = sound.size(); i > 0; --i) {
    if (kVowels.contains(sound[i - 1])) {
      vowel = sound[i - 1];
      break;
    }
  }
  // A final vowel needs a "y" before the suffix; the last vowel, final or not, then decides
  // between "a" and "e".
  const bool buffer = kVowels.contains(sound.back());
  const bool back = QStringLiteral("aıou").contains(vowel);
  return name + "'" + (buffer ? "y" : "") + (back ? "a" : "e");
}

}  // namespace dispatch_decision
