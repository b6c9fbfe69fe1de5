// The protection screen counts every realised record, the alerts only those
// with a text `id`: the latest dates both weigh a record against are read
// once, and each keeps its own reading of them.
#include <gtest/gtest.h>

#include <string>

#include "../temp_store.h"
#include "core/decision/alert_sources.h"
#include "core/decision/alerts.h"
#include "core/model/dates.h"
#include "core/production/protection.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::decision {
namespace {

// Each date below is counted from this fixed day, so the results do not depend on the day the
// tests run: day(-3) is 2026-12-13.
const std::string kToday = "2026-12-16";
std::string day(int n) { return model::add_days(kToday, n); }

// The id is a Record rather than a string so that a case can give it a number or a null, the two
// kinds of id that are not text.
Record done(Record id, const std::string& type, const std::string& date) {
  return Record{{"id", std::move(id)}, {"cultureId", "c1"}, {"statut", "Réalisé"}, {"type", type}, {"date", date}};
}

bool has_alert(const std::vector<Alert>& alerts, const std::string& id) {
  for (const Alert& a : alerts)
    if (a.id == id) return true;
  return false;
}

TEST(ProtectionReadings, RecordsWithoutTextIdCountForTheScreenOnly) {
  testing::TempStore s;
  store::Collections data(*s.kv);
  const Record cycle{{"id", "c1"},          {"code", "CUL-0001"},         {"statut", "En cours"},
                     {"nombrePlants", 100}, {"dateMiseEnPlace", day(-1)}, {"dateRecoltePrevue", day(60)}};
  // A pass done ten days ago and due again in three. A later record of the same type supersedes
  // it, which is why the follow-up records below are also "Désherbage".
  Record pass = done("x", "Désherbage", day(-10));
  pass["prochainPassage"] = day(3);
  struct Case {
    const char* name;
    Collection protection;
    bool alert;          // the alert is raised
    std::size_t screen;  // sightings to treat and passes the screen counts
  };
  // In the second case the treatment has the number 7 as its id: the screen accepts it and counts
  // 0 sightings, while the alerts ignore it and still report the sighting. The fifth case does the
  // same for a pass, with a null id.
  const std::vector<Case> cases = {
      {"sighting treated by a record with a text id",
       {done("s", "Ravageur observé", day(-5)), done("t", "Traitement biologique", day(-3))},
       false,
       0},
      {"sighting treated by a record without one",
       {done("s", "Ravageur observé", day(-5)), done(Record(7), "Traitement biologique", day(-3))},
       true,
       0},
      {"sighting untreated", {done("s", "Ravageur observé", day(-5))}, true, 1},
      {"pass followed by a record with a text id", {pass, done("y", "Désherbage", day(-2))}, false, 0},
      {"pass followed by a record without one", {pass, done(Record(), "Désherbage", day(-2))}, true, 0},
      {"pass followed by nothing", {pass}, true, 1},
  };
  // One cache serves all the cases, so each refresh must also pick up the collections just
  // committed although the day stays the same.
  AlertCache cache;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed commit ends the test, since the checks would otherwise run on the records of the
    // previous case.
    ASSERT_TRUE(
        data.commit({store::change(keys::cultures, Collection{cycle}), store::change(keys::protection, c.protection)}));
    cache.refresh(data, kToday);
    const auto& alerts = cache.alerts();
    // Each case holds either a sighting or a pass, so one flag here, and one sum below, is enough
    // for both kinds.
    EXPECT_EQ(has_alert(alerts, "signal-s") || has_alert(alerts, "passage-x"), c.alert);
    const auto f = production::protection_follow_up(data, kToday);
    EXPECT_EQ(f->sightings_to_treat + f->passes.size(), c.screen);
  }
}

}  // namespace
}  // namespace jardinor::decision
