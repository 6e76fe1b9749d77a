/*
 * Pins the exact Turkish text and the classification that the dispatch decision functions derive
 * from loosely typed JSON. The first tests cover the building blocks: arrival timing, minute
 * wording and the dative suffix on a courier's name. Later tests feed whole decision records
 * through the functions that build the sentence, the fact rows and the full layout, where those
 * same wordings reappear. Wrongly typed, empty and absent values are mixed in throughout, and the
 * expected result is then a fallback text or an empty optional. The tests share no state apart
 * from the parsing helper.
 */
#include "features/dispatch/dispatch_decision.h"

#include <gtest/gtest.h>

namespace json = boost::json;
using namespace dispatch_decision;

namespace {

// The text must hold a JSON object at top level. The result is returned by value, so it outlives
// the temporary that parse creates.
json::object rec(const char* text) { return json::parse(text).as_object(); }

}  // namespace

TEST(DispatchDecision, ArrivalTimingTable) {
  using S = DispatchArrivalTimingState;
  struct Case {
    // The service's own verdict. When true it wins over the numbers: 9000 against 600 still reads
    // as on time. When empty, the state comes from eta, ready and tolerance.
    std::optional<bool> onTime;
    json::value eta, ready, tolerance;
    S state;
    DispatchDecisionTone tone;
    const char* label;
  };
  // A JSON null, standing for a value the record does not carry.
  const json::value none;
  // The rows fit a rule of eta plus tolerance against ready, with 170 seconds when no tolerance is
  // given: 430 + 170 = 600 is on time, 431 is not. A tolerance of -30 turns 610 into 580, again on
  // time. Minutes before ready round down, so 169 seconds gives 2 and 59 seconds gives the text
  // without a number. Ten seconds late already counts as 1 minute. A missing eta or a ready time
  // sent as text gives late with no minutes.
  const Case cases[] = {
      {std::nullopt, 430, 600, none, S::onTime, DispatchDecisionTone::good, "Zamanında"},
      {std::nullopt, 431, 600, none, S::beforeReady, DispatchDecisionTone::early, "Hazırdan 2 dk önce"},
      {std::nullopt, 541, 600, none, S::beforeReady, DispatchDecisionTone::early, "Hazır olurken"},
      {std::nullopt, 610, 600, none, S::late, DispatchDecisionTone::bad, "1 dk geç"},
      {std::nullopt, 700, 600, none, S::late, DispatchDecisionTone::bad, "2 dk geç"},
      {std::nullopt, 610, 600, -30, S::onTime, DispatchDecisionTone::good, "Zamanında"},
      {true, 9000, 600, none, S::onTime, DispatchDecisionTone::good, "Zamanında"},
      // A service "late" never takes the tolerance rule.
      {false, 430, 600, none, S::beforeReady, DispatchDecisionTone::early, "Hazırdan 2 dk önce"},
      {std::nullopt, none, 600, none, S::late, DispatchDecisionTone::bad, "Geç"},
      {std::nullopt, 100, "600", none, S::late, DispatchDecisionTone::bad, "Geç"},
  };
  for (const auto& c : cases) {
    const auto t = dispatchArrivalTiming(c.onTime, c.eta, c.ready, c.tolerance);
    // The trace shows only eta and ready, and the pairs 430 / 600 and 610 / 600 each occur twice,
    // so check the verdict and the tolerance too when tracing a failure.
    SCOPED_TRACE(json::serialize(c.eta) + " / " + json::serialize(c.ready));
    EXPECT_EQ(t.state, c.state);
    EXPECT_EQ(t.tone, c.tone);
    EXPECT_EQ(t.capitalLabel, QString::fromUtf8(c.label));
  }
  // Without an eta the state is still late, but there is no difference to report, so seconds stays
  // empty instead of becoming zero.
  EXPECT_FALSE(dispatchArrivalTiming(std::nullopt, none, 600, none).seconds.has_value());
  // The lower-case variant differs from the capital label in its first letter, which lets it stand
  // inside a longer line.
  EXPECT_EQ(dispatchArrivalTiming(std::nullopt, 431, 600, none).lowerLabel, "hazırdan 2 dk önce");
  EXPECT_EQ(dispatchArrivalTiming(std::nullopt, 610, 600, none).chip().toString(), "1 dk geç (bad)");
}

TEST(DispatchDecision, MinuteTexts) {
  struct Case {
    json::value x;
    const char* soon;
    const char* minutes;
  };
  // Minutes round to the nearest with halves going up: 30 seconds gives 1, 89.9 gives 1 and 150
  // gives 3. Below 30 seconds, negatives included, the text switches to a "within a minute" form.
  // A number sent as text is not converted and yields the dash.
  const Case cases[] = {
      {29, "1 dk içinde", "1 dk'dan az"}, {30, "1 dk sonra", "1 dk"},     {-100, "1 dk içinde", "1 dk'dan az"},
      {"120", "—", "—"},                  {150, "3 dk sonra", "3 dk"},     {89.9, "1 dk sonra", "1 dk"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(automaticDispatchSoonLabel(c.x), QString::fromUtf8(c.soon)) << json::serialize(c.x);
    EXPECT_EQ(automaticDispatchMinutesLabel(c.x), QString::fromUtf8(c.minutes)) << json::serialize(c.x);
  }
}

TEST(DispatchDecision, TurkishDativeTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ali", "Ali'ye"},
      {"Murat", "Murat'a"},
      {"Ömer", "Ömer'e"},
      {"ISIK", "ISIK'a"},
      {"İpek", "İpek'e"},
      {"Kurye 6", "Kurye 6'ya"},
      {"Kurye 10", "Kurye 10'a"},
      {"Kurye 100", "Kurye 100'e"},
      {"Kurye 2000", "Kurye 2000'e"},
      {"Kurye 2000000", "Kurye 2000000'a"},
      {"Kurye 12345678", "Kurye 12345678'e"},
      {"Kurye 0", "Kurye 0'a"},
      {"Ali (Yedek)", "Ali (Yedek) adlı kuryeye"},
      {"  Ali  ", "Ali'ye"},
      {"", "kuryeye"},
      {"   ", "kuryeye"},
      {"Nkz", "Nkz'e"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(turkishDative(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
}

TEST(DispatchDecision, SentenceClauses) {
  struct Case {
    const char* decision;
    const char* sentence;
  };
  // The verb depends on the record: an OFFER_SEND action reads as offered, a reassignment as
  // handed over, the rest as given. For H3_NEAREST the reason follows the timing: 500 against 600
  // is before ready, 300 against 60 is late. In the LATE move with 400 against 600, the numbers
  // alone would count as on time, yet the sentence still says the previous courier would not make
  // it. An unknown rule gets a generic reason, and a chosen value that is an array counts as
  // having no name.
  const Case cases[] = {
      {R"({"rule":"H3_NEAREST","chosen":{"courierName":"Ali","onTime":true}})",
       "Ali'ye verildi — restorana en erken o varıyordu"},
      {R"({"rule":"H3_NEAREST","readyInSeconds":600,"chosen":{"courierName":"Ali","pickupEtaSeconds":500}})",
       "Ali'ye verildi — paket hazır olmadan en erken o varıyordu"},
      {R"({"rule":"H3_NEAREST","readyInSeconds":60,"chosen":{"courierName":"Ali","pickupEtaSeconds":300}})",
       "Ali'ye verildi — kimse zamanında yetişemiyordu, en erken o varıyordu"},
      {R"({"rule":"H3_AFTER_FREE","action":"OFFER_SEND","chosen":{"courierName":"Murat","overflow":"2"}})",
       "Murat'a teklif edildi — herkes doluydu, elindekileri bitirince en erken o varıyordu"},
      {R"({"rule":"SOMETHING_NEW","chosen":{"courierName":"Ali"}})", "Ali'ye verildi — otomatik atama seçti"},
      {R"({"rule":"H3_REASSIGNED","move":{"reason":"LATE","fromCourierName":"Veli"},"chosen":{"courierName":"Ali"}})",
       "Ali'ye aktarıldı — Veli geç kalacaktı"},
      {R"({"rule":"H3_REASSIGNED","readyInSeconds":600,"move":{"reason":"LATE","fromCourierName":"Veli","fromPickupEtaSeconds":400},"chosen":{"courierName":"Ali"}})",
       "Ali'ye aktarıldı — Veli zamanında yetişemeyecekti"},
      {R"({"rule":"H3_REASSIGNED","move":{"reason":"GAIN"},"chosen":{"courierName":"Ali"}})",
       "Ali'ye aktarıldı — daha erken alabiliyordu"},
      {R"({"rule":"ONLY_COURIER","chosen":[]})", "kuryeye verildi — alabilecek tek kurye oydu"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(automaticDispatchDecisionSentence(rec(c.decision)), QString::fromUtf8(c.sentence)) << c.decision;
}

TEST(DispatchDecision, FactsOfAReassignment) {
  const auto decision = rec(R"({"rule":"H3_REASSIGNED","readyInSeconds":0,
    "chosen":{"courierName":"Ali","pickupEtaSeconds":240,"onTime":true,"extraSeconds":95,"overflow":1},
    "move":{"reason":"LATE","fromCourierName":"Veli","fromPickupEtaSeconds":600,"choice":"SOONEST"},
    "zonePriority":{"zoneName":"Kadıköy"}})");
  const auto facts = automaticDispatchDecisionFacts(decision);
  // Stops the test here on a wrong count, since the checks below index into the list.
  ASSERT_EQ(facts.size(), 7u);
  // Arrival is 240 seconds after a ready time of 0, yet the chip is good because onTime is true.
  EXPECT_EQ(facts[0], (DispatchDecisionFact{"arrival", "Restorana varış", "4 dk sonra",
                                            DispatchDecisionChip{"Zamanında", DispatchDecisionTone::good}}));
  EXPECT_EQ(facts[1].value, "Hazırdı");
  // 95 extra seconds round to 2 minutes.
  EXPECT_EQ(facts[2].value, "2 dk");
  EXPECT_EQ(facts[3].value, "1 paket fazla");
  // The previous courier's chip is computed from the move: 600 seconds against ready at 0 is 10
  // minutes late.
  EXPECT_EQ(facts[4], (DispatchDecisionFact{"from", "Önceki kurye", "Veli · 10 dk sonra varacaktı",
                                            DispatchDecisionChip{"10 dk geç", DispatchDecisionTone::bad}}));
  EXPECT_EQ(facts[5].value, "Kimse zamanında değildi, en erken varan");
  EXPECT_EQ(facts[6].value, "Kadıköy bölgesinin kuryesi önce geldi");

  // Ready in the future; no extra, overflow, move or zone.
  const auto plain = automaticDispatchDecisionFacts(rec(R"({"rule":"H3_NEAREST","readyInSeconds":"-5","chosen":{}})"));
  // Arrival and readiness are listed even when chosen is empty; the other rows appear only when
  // the record has data for them.
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].value, "—");
  EXPECT_EQ(plain[1].value, "Hazırdı");
}

TEST(DispatchDecision, LayoutNoteCandidatesAndMoves) {
  const auto record = rec(R"({
    "decision":{"rule":"H3_NEAREST","decidedAt":"2026-12-14T09:00:00.000Z","readyInSeconds":600,
      "chosen":{"courierName":"Ali","pickupEtaSeconds":300,"onTime":true},
      "alternatives":[{"courierId":7,"courierName":"Veli","pickupEtaSeconds":700},{"courierId":"c8","courierName":"","pickupEtaSeconds":20,"onTime":true}],
      "rejected":[{"courierId":"c9","courierName":"Can","reason":"Çantası dolu"}]},
    "history":[
      {"rule":"H3_REASSIGNED","decidedAt":"2026-12-14T08:50:00.000Z","move":{"reason":"GAIN","fromCourierName":"Can","gainSeconds":120},"chosen":{"courierName":"Ali Kaya"}},
      {"rule":"H3_NEAREST","decidedAt":"2026-12-14T08:40:00.000Z"},
      {"rule":"H3_REASSIGNED","decidedAt":"","move":"x","chosen":5}],
    "operatorChanges":[
      {"at":"2026-12-14T08:50:00.000Z","kind":"MOVED","fromCourierName":"","courierName":"Ece"},
      {"at":"2026-12-14T09:00:00.000Z","kind":"ASSIGNED","courierName":"Deniz"}]})");
  const auto layout = orderDispatchDecisionLayout(record);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->headline, "Atama Nedeni");
  // The operator's last change carries exactly the decidedAt time, so this pins the comparison as
  // strictly later.
  EXPECT_FALSE(layout->operatorNote) << "a change at the decision's own time is no override";
  ASSERT_EQ(layout->candidateLines.size(), 3u);
  // 700 seconds rounds to 12 minutes, and 100 seconds past the ready time of 600 rounds to 2
  // minutes late. The key is built from the id, whether it arrives as a number or as text.
  EXPECT_EQ(layout->candidateLines[0],
            (DispatchDecisionCandidateLine{"alternative-7", "Veli", "12 dk · 2 dk geç", true}));
  EXPECT_EQ(layout->candidateLines[1],
            (DispatchDecisionCandidateLine{"alternative-c8", "—", "1 dk'dan az · zamanında", true}));
  // Rejected couriers follow the alternatives, show their reason in place of a timing and carry
  // false in the last field.
  EXPECT_EQ(layout->candidateLines[2], (DispatchDecisionCandidateLine{"rejected-c9", "Can", "Çantası dolu", false}));
  EXPECT_EQ(layout->candidatesLabel, "Diğer adaylar · 3");
  ASSERT_EQ(layout->moves.size(), 4u);
  // Moves run oldest first, and an empty time sorts ahead of real ones. The malformed entry is
  // kept with fallback texts, while the H3_NEAREST history entry is left out because it moved
  // nothing.
  EXPECT_EQ(layout->moves[0], (DispatchDecisionMoveEntry{"", "— → ", "Daha erken varacak kuryeye aktarıldı"}));
  EXPECT_EQ(layout->moves[1], (DispatchDecisionMoveEntry{"2026-12-14T08:50:00.000Z", "Can → Ali Kaya",
                                                         "Ali 2 dk önce alabiliyordu"}));
  // Shares its time with the entry above; on a tie, history comes before operator changes.
  EXPECT_EQ(layout->moves[2], (DispatchDecisionMoveEntry{"2026-12-14T08:50:00.000Z", "— → Ece", "Operatör aktardı"}));
  EXPECT_EQ(layout->moves[3], (DispatchDecisionMoveEntry{"2026-12-14T09:00:00.000Z", "Deniz", "Operatör atadı"}));
  EXPECT_EQ(layout->movesLabel, "Aktarmalar · 4");

  auto later = record;
  // One millisecond past decidedAt is enough to make the operator note appear. The edit is made on
  // a copy, leaving the first record as it was.
  later["operatorChanges"].as_array().back().as_object()["at"] = "2026-12-14T09:00:00.001Z";
  EXPECT_EQ(orderDispatchDecisionLayout(later)->operatorNote, QString("Kuryeyi sonra operatör değiştirdi."));

  // A decision that is not an object, or a null record, gives no layout at all.
  EXPECT_FALSE(orderDispatchDecisionLayout(rec(R"({"decision":"x"})")));
  EXPECT_FALSE(orderDispatchDecisionLayout(json::value()));
}

TEST(DispatchDecision, LateMoveWithoutEtaReadsLate) {
  // The previous eta is text, so no timing can be computed. The wording must then rest on the LATE
  // reason alone, and the optional timing stays empty.
  const auto d = rec(R"({"rule":"H3_REASSIGNED","move":{"reason":"LATE","fromCourierName":"Veli","fromPickupEtaSeconds":"x","gainSeconds":0},"chosen":{"courierName":"Ali"}})");
  EXPECT_EQ(automaticDispatchWhy(d), "Veli geç kalacaktı");
  EXPECT_EQ(automaticDispatchMoveReason(d), "Paket geç kalacaktı");
  EXPECT_FALSE(automaticDispatchMoveFromTiming(d));
}
