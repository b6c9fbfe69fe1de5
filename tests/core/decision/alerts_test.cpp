/*
 * Pins the alert rules at the exact day or amount where each one starts, changes priority or
 * stops. A case puts records in a Registers, which copies its lists into an AlertSources and runs
 * compute_alerts against one fixed day; with_prefix then picks out the alerts of a single rule by
 * the start of their id. Dates are written as offsets from that day, so results do not depend on
 * the clock. Titles and details are compared as whole French strings, so a change of wording,
 * separator or number format fails here as surely as a change of threshold.
 */
#include "core/decision/alerts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/model/dates.h"

namespace jardinor::decision {
namespace {

// The watering cases spell out dates such as 13/12/2026 that are counted back from this day, so
// moving it means rewriting those expectations too.
const std::string kToday = "2026-12-16";
// Negative offsets lie in the past: day(-3) is 2026-12-13 and day(5) is 2026-12-21.
std::string day(int n) { return model::add_days(kToday, n); }

// A small register set; each case adds the records it needs.
struct Registers {
  // A list left untouched is still handed over as an existing, empty register. A register that is
  // absent altogether is a separate situation, tried in the last test.
  Collection cultures, protection, observations, pepiniere, parcelles, irrigation, semences, stocks, fertilisations,
      production, ventes, encaissements, maintenances;
  // False by default, which keeps the backup rule quiet in tests that compare the full list of
  // ids.
  bool has_records = false;
  // An ISO timestamp with its time part, as the backup cases build it, and not a bare date.
  std::string last_backup;

  // Every call copies the lists into new shared objects, so a test can edit its Registers between
  // two calls: the next call sees the edit, while an AlertSources already built keeps the old
  // records.
  AlertSources sources() const {
    AlertSources s;
    s.cultures = std::make_shared<const Collection>(cultures);
    s.protection = std::make_shared<const Collection>(protection);
    s.observations = std::make_shared<const Collection>(observations);
    s.pepiniere = std::make_shared<const Collection>(pepiniere);
    s.parcelles = std::make_shared<const Collection>(parcelles);
    s.irrigation = std::make_shared<const Collection>(irrigation);
    s.semences = std::make_shared<const Collection>(semences);
    s.stocks = std::make_shared<const Collection>(stocks);
    s.fertilisations = std::make_shared<const Collection>(fertilisations);
    s.production = std::make_shared<const Collection>(production);
    s.ventes = std::make_shared<const Collection>(ventes);
    s.encaissements = std::make_shared<const Collection>(encaissements);
    s.maintenances = std::make_shared<const Collection>(maintenances);
    s.store_has_records = has_records;
    s.last_backup = last_backup;
    return s;
  }
  std::vector<Alert> alerts() const { return compute_alerts(sources(), kToday); }
};

// A running cycle set out today with a fertiliser input and an observation
// today, so it raises nothing of its own.
Record quiet_cycle(const std::string& id = "c1") {
  // Silence comes from the dates: set out today, the cycle is too young for the fertiliser and
  // observation rules, and a harvest 60 days away is outside the seven-day notice. Tests move one
  // of these fields to wake one rule. Its plot p1 exists only where a test adds it to parcelles.
  // The expected harvest is 100 m² × 3 kg/m² = 300 kg, a figure the harvest test relies on.
  return Record{{"id", id},         {"code", "CUL-0001"},          {"nom", "Tomates"},
                {"statut", "En cours"}, {"nombrePlants", 1000},     {"surface", 100},
                {"dateMiseEnPlace", kToday}, {"dateRecoltePrevue", day(60)}, {"rendementObjectif", 3},
                {"parcelleId", "p1"}};
}

// Tied to cycle c1 and carried out unless told otherwise. A test that needs another cycle, or a
// planned event, must change that field, since the rules look at both.
Record event(const std::string& id, const std::string& type, const std::string& date, const std::string& statut = "Réalisé") {
  return Record{{"id", id}, {"cultureId", "c1"}, {"statut", statut}, {"type", type}, {"date", date}, {"motif", "Chenilles"}};
}

// Searching backwards from position 0 can match only at the very start, so this is a "starts with"
// test. The order of the alerts is kept, and an id that merely continues the prefix matches as
// well: "stock-k1" would also pick up "stock-k10".
std::vector<Alert> with_prefix(const std::vector<Alert>& alerts, const std::string& prefix) {
  std::vector<Alert> found;
  for (const auto& a : alerts)
    if (a.id.rfind(prefix, 0) == 0) found.push_back(a);
  return found;
}

struct Expect {
  const char* name;
  // Days from kToday, negative for the past.
  int offset;
  std::string priorite;  // "" when no alert is expected
  std::string titre;
};

// The age of the sighting sets the outcome: Attention up to two days, Urgent from the third to the
// fourteenth, nothing from the fifteenth. The cases sit on both sides of each change, so a shift
// of one day in either limit fails.
TEST(Alerts, UntreatedSightingAgesIntoUrgentAndStopsAfterTwoWeeks) {
  const std::vector<Expect> cases = {
      {"two days", -2, "Attention", "Ravageur observé non traité : Chenilles"},
      {"three days", -3, "Urgent", "Ravageur observé non traité : Chenilles"},
      {"fourteen days", -14, "Urgent", "Ravageur observé non traité : Chenilles"},
      {"fifteen days", -15, "", ""},
  };
  for (const auto& c : cases) {
    Registers r;
    r.cultures = {quiet_cycle()};
    r.protection = {event("s1", "Ravageur observé", day(c.offset))};
    auto found = with_prefix(r.alerts(), "signal-");
    if (c.priorite.empty()) {
      EXPECT_TRUE(found.empty()) << c.name;
      continue;
    }
    // ASSERT leaves the test at once, which matters because the next lines read found[0] and would
    // index an empty vector. The later checks are EXPECT so that one wrong text does not hide the
    // others.
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].id, "signal-s1");
    EXPECT_EQ(found[0].priorite, c.priorite) << c.name;
    EXPECT_EQ(found[0].titre, c.titre);
    EXPECT_EQ(found[0].detail, "CUL-0001 · Tomates · signalé le " + model::format_date(day(c.offset)));
    EXPECT_EQ(found[0].module, "protection");
  }
}

// The sighting is five days old, well inside its fourteen-day life, so only a treatment can
// silence it. One on the same day (-5) or later (-4) does; one from the day before (-6) does not,
// and weeding is no treatment however recent.
TEST(Alerts, TreatmentOnOrAfterTheSightingSilencesIt) {
  struct Case {
    std::string type;
    int treated_offset;
    bool silenced;
  };
  for (const Case& c : {Case{"Traitement phytosanitaire", -5, true}, Case{"Traitement biologique", -4, true},
                        Case{"Traitement phytosanitaire", -6, false}, Case{"Désherbage", -1, false}}) {
    Registers r;
    r.cultures = {quiet_cycle()};
    Record sighting = event("s1", "Maladie observée", day(-5));
    sighting["motif"] = "";
    r.protection = {sighting, event("t1", c.type, day(c.treated_offset))};
    auto found = with_prefix(r.alerts(), "signal-");
    EXPECT_EQ(found.empty(), c.silenced) << c.type << " " << c.treated_offset;
    if (!found.empty()) {
      // The title opens with the type of the event, so a disease reads differently from the pest
      // sightings of the previous test.
      EXPECT_EQ(found[0].titre, "Maladie observée non traité : à identifier");
    }
  }
  // A planned treatment does not count, nor one on another cycle.
  Registers r;
  r.cultures = {quiet_cycle()};
  Record other = event("t2", "Traitement biologique", day(0));
  other["cultureId"] = "c2";
  r.protection = {event("s1", "Ravageur observé", day(-1)), event("t1", "Traitement biologique", day(0), "Planifié"),
                  other};
  // Both decoys are dated after the sighting, so their dates would qualify. What rules them out is
  // the planned status of one and the other cycle of the second.
  EXPECT_EQ(with_prefix(r.alerts(), "signal-").size(), 1u);
}

// Losses are judged as a share of the plants set out: 99 of 1000 is 9.9 % and stays silent, 100
// reaches 10 % and gives Attention, 249 is 24.9 % and still Attention, 250 reaches 25 % and
// becomes Urgent. A loss seven days old counts and one eight days old does not, even at 50 %. With
// no plants recorded there is nothing to divide by, and a single loss is reported as 100 %.
TEST(Alerts, PlantLossesOverSevenDaysAtTheirThresholds) {
  struct Case {
    double lost;
    double planted;
    // Day of the loss record, counted from kToday.
    int offset;
    std::string priorite, titre, detail;
  };
  const std::vector<Case> cases = {
      {99, 1000, 0, "", "", ""},
      {100, 1000, 0, "Attention", "Pertes de plants élevées : CUL-0001 · Tomates", "100 plant(s) perdu(s) en 7 jours (10 %)"},
      {249, 1000, -7, "Attention", "Pertes de plants élevées : CUL-0001 · Tomates", "249 plant(s) perdu(s) en 7 jours (24,9 %)"},
      {250, 1000, 0, "Urgent", "Pertes de plants graves : CUL-0001 · Tomates", "250 plant(s) perdu(s) en 7 jours (25 %)"},
      {500, 1000, -8, "", "", ""},  // older than seven days
      {1, 0, 0, "Urgent", "Pertes de plants graves : CUL-0001 · Tomates", "1 plant(s) perdu(s) en 7 jours (100 %)"},
  };
  for (const auto& c : cases) {
    Registers r;
    Record cycle = quiet_cycle();
    cycle["nombrePlants"] = c.planted;
    r.cultures = {cycle};
    Record loss = event("l1", "Pertes de plants", day(c.offset));
    loss["plantsPerdus"] = c.lost;
    r.protection = {loss};
    auto found = with_prefix(r.alerts(), "pertes-");
    if (c.priorite.empty()) {
      EXPECT_TRUE(found.empty()) << c.lost;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.lost;
    EXPECT_EQ(found[0].priorite, c.priorite);
    EXPECT_EQ(found[0].titre, c.titre);
    // Percentages use the French decimal comma and drop a zero decimal: 24,9 % but 25 %.
    EXPECT_EQ(found[0].detail, c.detail);
  }
}

// Announced passes and planned interventions share the same window, from today to seven days
// ahead, but not the same weight. A missed pass is Urgent and a coming one Attention; a missed
// planned intervention is Attention and a coming one Information.
TEST(Alerts, NextPassAndPlannedInterventionsByDate) {
  const std::vector<Expect> passes = {
      {"yesterday", -1, "Urgent", "Passage traitement phytosanitaire en retard"},
      {"today", 0, "Attention", "Passage traitement phytosanitaire à venir"},
      {"in seven days", 7, "Attention", "Passage traitement phytosanitaire à venir"},
      {"in eight days", 8, "", ""},
  };
  for (const auto& c : passes) {
    Registers r;
    r.cultures = {quiet_cycle()};
    // The treatment itself stays at ten days ago in each case, before all the announced dates, so
    // the day of the next pass is the one thing that varies.
    Record t = event("t1", "Traitement phytosanitaire", day(-10));
    t["motif"] = "";
    t["produit"] = "Neem";
    t["prochainPassage"] = day(c.offset);
    r.protection = {t};
    auto found = with_prefix(r.alerts(), "passage-");
    if (c.priorite.empty()) {
      EXPECT_TRUE(found.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].priorite, c.priorite) << c.name;
    EXPECT_EQ(found[0].titre, c.titre);
    // The wording depends on the side of today: a late pass reads "prévu le", one due today or
    // later just "le". Today itself (offset 0) belongs to the second group.
    EXPECT_EQ(found[0].detail, "CUL-0001 · Tomates · Neem · " + std::string(c.offset < 0 ? "prévu le " : "le ") +
                                    model::format_date(day(c.offset)));
  }
  // A later pass of the same kind replaces the announced one.
  Registers r;
  r.cultures = {quiet_cycle()};
  Record first = event("t1", "Traitement phytosanitaire", day(-10));
  // Alone, this pass would be three days late and Urgent. The second treatment, two days ago,
  // comes after both the first one and the announced day, and carries no next pass of its own, so
  // nothing remains to announce.
  first["prochainPassage"] = day(-3);
  r.protection = {first, event("t2", "Traitement phytosanitaire", day(-2))};
  EXPECT_TRUE(with_prefix(r.alerts(), "passage-").empty());

  const std::vector<Expect> planned = {
      {"yesterday", -1, "Attention", "Désherbage planifié non réalisé"},
      {"today", 0, "Information", "Désherbage planifié"},
      {"in seven days", 7, "Information", "Désherbage planifié"},
      {"in eight days", 8, "", ""},
  };
  for (const auto& c : planned) {
    Registers r2;
    r2.cultures = {quiet_cycle()};
    // The planned status is what brings the event under this rule; the same weeding marked as
    // carried out would be plain history.
    r2.protection = {event("p1", "Désherbage", day(c.offset), "Planifié")};
    auto found = with_prefix(r2.alerts(), "plan-");
    if (c.priorite.empty()) {
      EXPECT_TRUE(found.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].priorite, c.priorite) << c.name;
    EXPECT_EQ(found[0].titre, c.titre);
    EXPECT_EQ(found[0].detail, "CUL-0001 · Tomates · " + model::format_date(day(c.offset)));
  }
}

// The notice runs from seven days before the planned harvest to seven days after it, as
// Information. From the eighth day late it becomes Attention, under another title.
TEST(Alerts, HarvestDueOrLateUnlessHarvested) {
  const std::vector<Expect> cases = {
      {"eight days late", -8, "Attention", "Récolte en retard : CUL-0001 · Tomates"},
      {"seven days late", -7, "Information", "Récolte proche : CUL-0001 · Tomates"},
      {"in seven days", 7, "Information", "Récolte proche : CUL-0001 · Tomates"},
      {"in eight days", 8, "", ""},
  };
  for (const auto& c : cases) {
    Registers r;
    Record cycle = quiet_cycle();
    cycle["dateRecoltePrevue"] = day(c.offset);
    r.cultures = {cycle};
    auto found = with_prefix(r.alerts(), "rec-");
    if (c.priorite.empty()) {
      EXPECT_TRUE(found.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].priorite, c.priorite) << c.name;
    EXPECT_EQ(found[0].titre, c.titre);
    EXPECT_EQ(found[0].module, "production");
    const std::string planned = "prévue le " + model::format_date(day(c.offset));
    // The two details differ: the late one says that no harvest is recorded, the near one gives
    // the expected weight, 100 m² × 3 kg/m² = 300 kg with no losses recorded.
    EXPECT_EQ(found[0].detail, c.offset < -7 ? planned + ", aucune récolte enregistrée"
                                             : planned + " · environ 300 kg attendus");
    // Any recorded harvest silences both.
    r.production = {Record{{"id", "h1"}, {"cultureId", "c1"}, {"quantite", 2}, {"unite", "caisses"}}};
    // The harvest just added has no date and is counted in crates, so its mere link to the cycle
    // is enough. Cases that expect no alert have already moved on and do not reach this check.
    EXPECT_TRUE(with_prefix(r.alerts(), "rec-").empty()) << c.name;
  }
}

TEST(Alerts, WeakVigourAndFieldRoundDue) {
  Registers r;
  Record cycle = quiet_cycle();
  // Thirty days back, so that further down, once the observations are cleared, the planting date
  // is itself old enough to call for a field round.
  cycle["dateMiseEnPlace"] = day(-30);
  r.cultures = {cycle};
  r.fertilisations = {Record{{"id", "f1"}, {"cultureId", "c1"}}};
  // One record wakes two rules: a vigour of 2 is weak, and fifteen days is too long since the last
  // round.
  r.observations = {Record{{"id", "o1"}, {"cultureId", "c1"}, {"date", day(-15)}, {"vigueur", 2}}};
  auto alerts = r.alerts();
  auto vig = with_prefix(alerts, "vig-");
  ASSERT_EQ(vig.size(), 1u);
  EXPECT_EQ(vig[0].titre, "Vigueur faible : CUL-0001 · Tomates");
  EXPECT_EQ(vig[0].detail, "2/5 au dernier tour de champ · vérifier eau, fumure et ravageurs");
  auto obs = with_prefix(alerts, "obs-");
  ASSERT_EQ(obs.size(), 1u);
  EXPECT_EQ(obs[0].detail, "CUL-0001 · Tomates : aucune observation depuis le " + model::format_date(day(-15)));

  // Both values move one step to the quiet side, vigour from 2 to 3 and age from 15 days to 14,
  // which fixes the two limits.
  r.observations = {Record{{"id", "o1"}, {"cultureId", "c1"}, {"date", day(-14)}, {"vigueur", 3}}};
  alerts = r.alerts();
  EXPECT_TRUE(with_prefix(alerts, "vig-").empty());
  EXPECT_TRUE(with_prefix(alerts, "obs-").empty());

  // Without observation the planting date is the reference; without a
  // readable one there is no reference at all.
  r.observations.clear();
  EXPECT_EQ(with_prefix(r.alerts(), "obs-").size(), 1u);
  // Text that is not a date must not be taken for a very old one, or the cycle would be reported
  // forever.
  r.cultures[0]["dateMiseEnPlace"] = "bientôt";
  EXPECT_TRUE(with_prefix(r.alerts(), "obs-").empty());
}

// The window is uneven: notice starts three days ahead, and the seedlings are called late only
// from the sixth day after the planned date. Until then the alert stays at Information, even when
// the date has passed.
TEST(Alerts, TransplantingLateOrSoon) {
  const std::vector<Expect> cases = {
      {"six days late", -6, "Attention", "Repiquage en retard"},
      {"five days late", -5, "Information", "Repiquage à préparer"},
      {"in three days", 3, "Information", "Repiquage à préparer"},
      {"in four days", 4, "", ""},
  };
  for (const auto& c : cases) {
    Registers r;
    // No cycle is set up, because the nursery rule needs nothing beyond its own list.
    r.pepiniere = {Record{{"id", "n1"}, {"code", "PEP-0001"}, {"espece", "Oignon"}, {"statut", "En pépinière"},
                          {"dateRepiquagePrevue", day(c.offset)}}};
    auto found = with_prefix(r.alerts(), "rep-");
    if (c.priorite.empty()) {
      EXPECT_TRUE(found.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].priorite, c.priorite) << c.name;
    EXPECT_EQ(found[0].titre, c.titre);
    const std::string head = "PEP-0001 · Oignon · prévu le " + model::format_date(day(c.offset));
    // The warning about the plants appears only with the late alert. Its apostrophe is the curly
    // one, and a straight one would not compare equal.
    EXPECT_EQ(found[0].detail, c.offset < -5 ? head + " : les plants s’étiolent" : head);
  }
}

// A plot is followed only if it is not rain-fed and carries a running cycle. Silent up to two days
// after the last watering, the rule gives Attention at three and four days and Urgent from five. A
// plot never watered stays at Attention, as there is no date to count from.
TEST(Alerts, WateringOfCultivatedIrrigatedPlots) {
  struct Case {
    const char* name;
    // Without a value the irrigation list stays empty, which is the "never watered" situation and
    // differs from 0, watered today.
    std::optional<int> watered;  // days ago
    std::string irrigation;
    bool cultivated;
    std::string priorite, detail;
  };
  const std::vector<Case> cases = {
      {"two days", 2, "Goutte-à-goutte", true, "", ""},
      {"three days", 3, "Goutte-à-goutte", true, "Attention", "dernier arrosage le 13/12/2026 (3 j)"},
      {"four days", 4, "Goutte-à-goutte", true, "Attention", "dernier arrosage le 12/12/2026 (4 j)"},
      {"five days", 5, "Goutte-à-goutte", true, "Urgent", "dernier arrosage le 11/12/2026 (5 j)"},
      {"never", std::nullopt, "Arrosoir", true, "Attention", "aucun arrosage enregistré"},
      {"rain-fed", std::nullopt, "Pluvial", true, "", ""},
      {"no running cycle", std::nullopt, "Arrosoir", false, "", ""},
  };
  for (const auto& c : cases) {
    Registers r;
    Record cycle = quiet_cycle();
    // The cycle still points to the plot, but a finished one no longer makes it cultivated.
    if (!c.cultivated) cycle["statut"] = "Terminée";
    r.cultures = {cycle};
    r.parcelles = {Record{{"id", "p1"}, {"nom", "Planche Nord"}, {"statut", "Actif"}, {"irrigation", c.irrigation},
                          {"surface", 200}}};
    if (c.watered) {
      // The older watering, nine days ago, is there as a trap: counted from it, each of these
      // cases would be Urgent. The most recent record must win.
      r.irrigation = {Record{{"id", "i0"}, {"parcelleId", "p1"}, {"date", day(-9)}},
                      Record{{"id", "i1"}, {"parcelleId", "p1"}, {"date", day(-*c.watered)}}};
    }
    auto found = with_prefix(r.alerts(), "arr-");
    if (c.priorite.empty()) {
      EXPECT_TRUE(found.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].priorite, c.priorite) << c.name;
    EXPECT_EQ(found[0].titre, "Parcelle à arroser : Planche Nord");
    EXPECT_EQ(found[0].detail, c.detail) << c.name;
  }
}

// The rules keep what they read of a list for as long as they are given the
// very same records: each new version, made as a save makes it (a copy with
// one record added or changed), must be read again.
TEST(Alerts, EachNewVersionOfAListIsReadAgain) {
  Registers r;
  Record cycle = quiet_cycle();
  // Thirty days is long enough for both the missing input and the missing observation, so the
  // starting set holds four alerts, each from a different list or date.
  cycle["dateMiseEnPlace"] = day(-30);
  r.cultures = {cycle};
  r.parcelles = {Record{{"id", "p1"}, {"nom", "Planche Nord"}, {"statut", "Actif"}, {"irrigation", "Arrosoir"},
                        {"surface", 200}}};
  r.protection = {event("e1", "Désherbage", day(1), "Planifié")};
  // Recomputes on every call, since r is captured by reference. Sorting the ids leaves priority
  // and rule order out of this test; they have one of their own further down.
  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& a : r.alerts()) out.push_back(a.id);
    std::sort(out.begin(), out.end());
    return out;
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(ids(), (Ids{"arr-p1", "fumure", "obs-c1", "plan-e1"}));
  EXPECT_EQ(with_prefix(r.alerts(), "plan-")[0].detail, "CUL-0001 · Tomates · " + model::format_date(day(1)));

  // A watering today must clear the plot's alert and leave the other three alone.
  Collection watered = r.irrigation;
  watered.push_back(Record{{"id", "i1"}, {"parcelleId", "p1"}, {"date", kToday}});
  r.irrigation = watered;
  EXPECT_EQ(ids(), (Ids{"fumure", "obs-c1", "plan-e1"}));

  // An input today removes the fertiliser alert only.
  Collection fed = r.fertilisations;
  fed.push_back(Record{{"id", "f1"}, {"cultureId", "c1"}, {"date", kToday}});
  r.fertilisations = fed;
  EXPECT_EQ(ids(), (Ids{"obs-c1", "plan-e1"}));

  // Here neither the number of records nor any id changes, only a name inside one record. A
  // reading kept on the strength of the list's length would still say Tomates.
  Collection renamed = r.cultures;
  renamed[0]["nom"] = "Oignons";
  r.cultures = renamed;
  EXPECT_EQ(with_prefix(r.alerts(), "plan-")[0].detail, "CUL-0001 · Oignons · " + model::format_date(day(1)));

  // Ending the cycle clears the observation alert, while the planned weeding stays: that rule does
  // not ask for a running cycle.
  Collection ended = r.cultures;
  ended[0]["statut"] = "Terminée";
  r.cultures = ended;
  EXPECT_EQ(ids(), (Ids{"plan-e1"}));
}

// Several of these rules gather all their rows into one alert with a count in the title, so each
// list mixes rows that must be counted with near misses that must not. Stocks are the exception,
// with one alert per row.
TEST(Alerts, OneAlertRulesOverSeedsStocksFertilisationSalesMaintenance) {
  Registers r;
  Record old_cycle = quiet_cycle("c2");
  old_cycle["code"] = "CUL-0002";
  old_cycle["nom"] = "Oignons";
  // Exactly three weeks, the first day on which a missing input is reported. The other cycle, at
  // twenty days, must stay out of the count.
  old_cycle["dateMiseEnPlace"] = day(-21);
  Record young_cycle = quiet_cycle("c3");
  young_cycle["dateMiseEnPlace"] = day(-20);
  r.cultures = {old_cycle, young_cycle};
  r.observations = {Record{{"id", "o"}, {"cultureId", "c2"}, {"date", kToday}}};
  // Two lots count: s1 and s2, both available and past their date. s3 expires today and is still
  // good, and s4 is past its date but used up. The detail follows the order of the list, not the
  // dates.
  r.semences = {Record{{"id", "s1"}, {"code", "SEM-0001"}, {"espece", "Tomate"}, {"variete", "Mongal F1"},
                       {"statut", "Disponible"}, {"datePeremption", day(-1)}},
                Record{{"id", "s2"}, {"code", "SEM-0002"}, {"espece", "Oignon"}, {"statut", "Disponible"},
                       {"datePeremption", day(-100)}},
                Record{{"id", "s3"}, {"code", "SEM-0003"}, {"espece", "Chou"}, {"statut", "Disponible"},
                       {"datePeremption", kToday}},
                Record{{"id", "s4"}, {"code", "SEM-0004"}, {"espece", "Chou"}, {"statut", "Épuisé"},
                       {"datePeremption", day(-3)}}};
  // Reaching the threshold is enough, as k1 shows with 1250.5 on both sides. k2 has its quantity
  // as text, read as 3 and below 5. k3 has a threshold of 0, which means none is set; otherwise 0
  // against 0 would raise an alert. k4 holds 6 for a threshold of 5.
  r.stocks = {Record{{"id", "k1"}, {"produit", "NPK 15-15-15"}, {"categorie", "Intrant"}, {"quantite", 1250.5},
                     {"unite", "kg"}, {"seuilAlerte", 1250.5}},
              Record{{"id", "k2"}, {"produit", "Tomate"}, {"quantite", "3"}, {"unite", "caisses"}, {"seuilAlerte", 5}},
              Record{{"id", "k3"}, {"produit", "Oignon"}, {"quantite", 0}, {"unite", "kg"}, {"seuilAlerte", 0}},
              Record{{"id", "k4"}, {"produit", "Chou"}, {"quantite", 6}, {"unite", "kg"}, {"seuilAlerte", 5}}};
  // v1 is 31 days old and one franc short, so it counts. v2 is older but fully paid, and v3, at
  // exactly 30 days, is not yet "more than 30".
  r.ventes = {Record{{"id", "v1"}, {"code", "VEN-0001"}, {"client", "Marché Katako"}, {"date", day(-31)}, {"total", 1000}},
              Record{{"id", "v2"}, {"code", "VEN-0002"}, {"client", "Soldé"}, {"date", day(-40)}, {"total", 1000}},
              Record{{"id", "v3"}, {"code", "VEN-0003"}, {"client", "Récent"}, {"date", day(-30)}, {"total", 1000}}};
  // Payments are added up per sale, text amounts included: 600 + "400" settles the 1000 of v2.
  r.encaissements = {Record{{"venteId", "v1"}, {"montant", 999}}, Record{{"venteId", "v2"}, {"montant", 600}},
                     Record{{"venteId", "v2"}, {"montant", "400"}}};
  // Work planned for today is not overdue; only the row dated yesterday counts.
  r.maintenances = {Record{{"code", "MNT-0001"}, {"description", "Vidange motopompe"}, {"statut", "Prévue"}, {"date", day(-1)}},
                    Record{{"code", "MNT-0002"}, {"description", "Filtre"}, {"statut", "Prévue"}, {"date", kToday}}};
  const auto alerts = r.alerts();
  // Checks that the rule gave a single alert, then hands it over. When there is none it returns a
  // blank Alert, so the comparisons below fail with a message and do not read past an empty
  // vector.
  auto only = [&](const std::string& id) {
    auto found = with_prefix(alerts, id);
    EXPECT_EQ(found.size(), 1u) << id;
    return found.empty() ? Alert{} : found[0];
  };
  Alert seeds = only("semences");
  EXPECT_EQ(seeds.titre, "2 lot(s) de semences périmé(s)");
  EXPECT_EQ(seeds.detail, "SEM-0001 · Tomate Mongal F1 · SEM-0002 · Oignon");
  Alert input = only("stock-k1");
  // An input (Intrant) is filed under fertilisation, so its alert opens that module, while
  // ordinary produce such as k2 stays under Stocks.
  EXPECT_EQ(input.domaine, "Fertilisation");
  EXPECT_EQ(input.module, "fertilisation");
  // Thousands are separated by a narrow no-break space (U+202F) and decimals by a comma; a normal
  // space here would not match.
  EXPECT_EQ(input.detail, "NPK 15-15-15 : 1\u202f250,5 kg (seuil 1\u202f250,5)");
  Alert produce = only("stock-k2");
  EXPECT_EQ(produce.domaine, "Stocks");
  EXPECT_EQ(produce.titre, "Stock au seuil d’alerte");
  EXPECT_TRUE(with_prefix(alerts, "stock-k3").empty());
  EXPECT_TRUE(with_prefix(alerts, "stock-k4").empty());
  Alert fumure = only("fumure");
  EXPECT_EQ(fumure.titre, "1 culture(s) sans apport enregistré depuis 3 semaines");
  EXPECT_EQ(fumure.detail, "CUL-0002 · Oignons");
  Alert unpaid = only("impayes");
  EXPECT_EQ(unpaid.priorite, "Attention");
  EXPECT_EQ(unpaid.titre, "1 facture(s) non soldée(s) depuis plus de 30 jours");
  EXPECT_EQ(unpaid.detail, "VEN-0001 · Marché Katako");
  EXPECT_EQ(unpaid.module, "ventes-achats");
  Alert upkeep = only("maintenance");
  EXPECT_EQ(upkeep.titre, "1 maintenance(s) prévue(s) dépassée(s)");
  EXPECT_EQ(upkeep.detail, "MNT-0001 · Vidange motopompe");
}

TEST(Alerts, PreHarvestIntervalListsRunningCycles) {
  Registers r;
  r.cultures = {quiet_cycle()};
  Record t = event("t1", "Traitement phytosanitaire", day(-2));
  // Treated two days ago with a seven-day interval, the crop can be picked from day(5),
  // 21/12/2026, which is the date shown in the detail.
  t["darJours"] = 7;
  r.protection = {t};
  auto found = with_prefix(r.alerts(), "dar");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].priorite, "Information");
  EXPECT_EQ(found[0].titre, "1 culture(s) en délai avant récolte");
  EXPECT_EQ(found[0].detail, "CUL-0001 · Tomates → " + model::format_date(day(5)));
  r.protection[0]["date"] = day(-8);  // interval over yesterday
  EXPECT_TRUE(with_prefix(r.alerts(), "dar").empty());
}

// Silent up to seven days, Information from 8 to 30, Attention from 31 or when no backup was ever
// made. A store without records has nothing to save and raises nothing.
TEST(Alerts, BackupAgeAndEmptyStore) {
  struct Case {
    bool records;
    std::string last;
    std::string priorite, titre;
  };
  // Age is counted in calendar days: a backup at 23:59 on day(-30) is 30 days old, although barely
  // more than 29 full days separate it from the start of today.
  const std::vector<Case> cases = {
      {true, day(-7) + "T09:00:00.000Z", "", ""},
      {true, day(-8) + "T09:00:00.000Z", "Information", "Dernière sauvegarde il y a 8 jours"},
      {true, day(-30) + "T23:59:00.000Z", "Information", "Dernière sauvegarde il y a 30 jours"},
      {true, day(-31) + "T09:00:00.000Z", "Attention", "Dernière sauvegarde il y a 31 jours"},
      {true, "", "Attention", "Aucune sauvegarde des données"},
      {false, "", "", ""},
  };
  for (const auto& c : cases) {
    Registers r;
    r.has_records = c.records;
    r.last_backup = c.last;
    auto found = with_prefix(r.alerts(), "sauvegarde");
    if (c.priorite.empty()) {
      EXPECT_TRUE(found.empty()) << c.last;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.last;
    EXPECT_EQ(found[0].priorite, c.priorite);
    EXPECT_EQ(found[0].titre, c.titre);
    EXPECT_EQ(found[0].module, "parametres");
  }
}

// Expects one Urgent, four Attention and one Information. Within the Attention group the order is
// that of the rules, not of the records: sightings, losses, passes, then backup.
TEST(Alerts, SortedByPriorityKeepingRuleOrderAndBadgeCount) {
  Registers r;
  Record cycle = quiet_cycle();
  cycle["dateRecoltePrevue"] = day(3);  // Information
  r.cultures = {cycle};
  Record loss = event("l1", "Pertes de plants", kToday);
  // 150 of 1000 plants is 15 %, between the two loss limits.
  loss["plantsPerdus"] = 150;  // Attention
  // Twenty days ago, before both sightings, so this treatment silences neither of them.
  Record t = event("t1", "Traitement biologique", day(-20));
  t["prochainPassage"] = day(2);  // Attention
  r.protection = {event("s1", "Ravageur observé", day(-1)),  // Attention
                  loss, t, event("s2", "Ravageur observé", day(-4))};  // Urgent
  r.has_records = true;  // no backup: Attention
  const auto alerts = r.alerts();
  std::vector<std::string> ids;
  for (const auto& a : alerts) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"signal-s2", "signal-s1", "pertes-c1", "passage-t1", "sauvegarde", "rec-c1"}));
  // The badge adds Urgent and Attention, 1 + 4, and leaves Information out.
  EXPECT_EQ(priority_alert_count(alerts), 5);
  const auto counts = count_alerts(alerts);
  EXPECT_EQ(counts.urgent, 1);
  EXPECT_EQ(counts.attention, 4);
  EXPECT_EQ(counts.information, 1);
  // Six alerts but three domains, because sightings, losses and passes all belong to Protection.
  EXPECT_EQ(counts.domaines, 3);
  EXPECT_EQ(alert_domains(alerts), (std::vector<std::string>{"Protection", "Récoltes", "Sauvegarde"}));
  // The filter returns positions in the sorted list, not alerts, so they hold only for that same
  // list. "Toutes" and "Tous" stand for no restriction on priority and on domain.
  EXPECT_EQ(filter_alerts(alerts, "Urgent", "Tous"), (std::vector<std::size_t>{0}));
  EXPECT_EQ(filter_alerts(alerts, "Toutes", "Récoltes"), (std::vector<std::size_t>{5}));
  EXPECT_TRUE(filter_alerts(alerts, "Information", "Protection").empty());
}

TEST(Alerts, DamagedRowsAndMissingRegistersNeverThrow) {
  Registers r;
  // A row that is not an object, a number as id, then a date and a plant count that are plain
  // words: each must be skipped or read as missing without stopping the other rules.
  r.cultures = {Record("texte"), Record{{"id", 5}, {"statut", "En cours"}}, Record{{"id", "c1"}, {"statut", "En cours"},
                {"dateRecoltePrevue", "bientôt"}, {"nombrePlants", "beaucoup"}}};
  r.protection = {Record::array(), Record{{"id", "x"}, {"statut", "Réalisé"}, {"type", "Ravageur observé"}, {"date", 12}}};
  r.stocks = {Record(3), Record{{"quantite", "abc"}, {"seuilAlerte", "2"}}};
  r.ventes = {Record{{"date", day(-90)}, {"total", "n/a"}}};
  EXPECT_NO_THROW(r.alerts());
  EXPECT_EQ(with_prefix(r.alerts(), "stock-").size(), 1u);  // unreadable quantity counts 0
  // Unlike an unfilled Registers, which hands over empty lists, this hands over no lists at all.
  AlertSources none;  // every register absent
  EXPECT_TRUE(compute_alerts(none, kToday).empty());
}

}  // namespace
}  // namespace jardinor::decision
