// What the date rules of the alerts and of the protection follow-up give for
// every kind of date text a store may hold: a plain day, a date-shaped text
// that names no real day, a timestamp, an empty text and words. The rules
// read the days once per record; these cases keep their results those of
// comparing the texts and counting days as model::days_between does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/decision/alerts.h"
#include "core/model/dates.h"
#include "core/production/protection.h"

namespace jardinor::decision {
namespace {

const std::string kToday = "2026-12-16";
std::string day(int n) { return model::add_days(kToday, n); }

Record cycle_with(const std::string& set_out, const std::string& harvest_due) {
  return Record{{"id", "c1"},
                {"code", "CUL-0001"},
                {"nom", "Tomates"},
                {"statut", "En cours"},
                {"nombrePlants", 1000},
                {"surface", 100},
                {"dateMiseEnPlace", set_out},
                {"dateRecoltePrevue", harvest_due},
                {"rendementObjectif", 3},
                {"parcelleId", "p1"}};
}

Record intervention(const std::string& id, const std::string& type, const std::string& date,
                    const std::string& statut = "Réalisé") {
  return Record{{"id", id}, {"cultureId", "c1"}, {"statut", statut}, {"type", type}, {"date", date}};
}

// The alerts' ids and priorities, one "id:priority" each, in order, for the
// ids with one of `prefixes`.
std::string signature(const std::vector<Alert>& alerts, std::initializer_list<const char*> prefixes) {
  std::string out;
  for (const Alert& a : alerts)
    for (const char* p : prefixes)
      if (a.id.rfind(p, 0) == 0) out += (out.empty() ? "" : " ") + a.id + ":" + a.priorite;
  return out;
}

std::vector<Alert> alerts_of(const Collection& cultures, const Collection& protection,
                             const Collection& observations = {}) {
  AlertSources s;
  s.cultures = std::make_shared<const Collection>(cultures);
  s.protection = std::make_shared<const Collection>(protection);
  s.observations = std::make_shared<const Collection>(observations);
  s.fertilisations = std::make_shared<const Collection>(Collection{});
  return compute_alerts(s, kToday);
}

struct OddDate {
  const char* name;
  std::string text;
  // Protection: a sighting dated `text`; a sighting two days ago treated on
  // `text`; a pass due on `text`; a planned intervention dated `text`; 200
  // plants lost on `text`; a 30-day interval from a weeding on `text`.
  const char* sighting;
  const char* treated;
  const char* pass;
  const char* planned;
  const char* losses;
  const char* interval;
  // Cycles: set out on `text` (no observation), observed on `text`, harvest
  // due on `text`, and the fertilisation rule of a cycle set out on `text`.
  const char* set_out;
  const char* observed;
  const char* harvest;
  const char* unfed;
  // Follow-up: sightings to treat, passes (late), planned, recent losses and
  // cycles under DAR, as "s p/l n r d".
  const char* follow_up;
};

const std::vector<OddDate> kOddDates = {
    {"plain day a week ago", day(-7), "signal-s:Urgent", "signal-s:Attention", "passage-x:Urgent", "plan-x:Attention",
     "pertes-c1:Attention", "dar:Information", "", "", "rec-c1:Information", "", "1 1/1 1 1 1"},
    {"plain day next week", day(7), "signal-s:Attention", "", "passage-x:Attention", "plan-x:Information",
     "pertes-c1:Attention", "dar:Information", "", "", "rec-c1:Information", "", "1 1/0 1 1 1"},
    {"three weeks ago", day(-21), "", "signal-s:Attention", "passage-x:Urgent", "plan-x:Attention", "",
     "dar:Information", "obs-c1:Information", "obs-c1:Information", "rec-c1:Attention", "fumure:Information",
     "0 1/1 1 0 1"},
    {"the 30th of February", "2026-02-30", "", "signal-s:Attention", "passage-x:Urgent", "plan-x:Attention", "", "",
     "obs-c1:Information", "obs-c1:Information", "rec-c1:Attention", "fumure:Information", "0 1/1 1 0 0"},
    {"day 00", "2026-12-00", "", "signal-s:Attention", "passage-x:Urgent", "plan-x:Attention", "", "dar:Information",
     "obs-c1:Information", "obs-c1:Information", "rec-c1:Attention", "", "0 1/1 1 0 1"},
    {"month 13", "2026-13-01", "signal-s:Attention", "", "", "", "pertes-c1:Attention", "dar:Information", "", "", "",
     "", "1 0/0 1 1 1"},
    {"month 00", "2026-00-10", "", "signal-s:Attention", "passage-x:Urgent", "plan-x:Attention", "", "",
     "obs-c1:Information", "obs-c1:Information", "rec-c1:Attention", "fumure:Information", "0 1/1 1 0 0"},
    {"timestamp of today", kToday + "T08:00:00Z", "signal-s:Attention", "", "passage-x:Attention", "plan-x:Information",
     "pertes-c1:Attention", "", "", "", "", "", "1 1/0 1 1 0"},
    {"timestamp last month", day(-30) + "T08:00:00Z", "", "signal-s:Attention", "passage-x:Urgent", "plan-x:Attention",
     "", "", "", "", "", "", "0 1/1 1 0 0"},
    {"empty", "", "", "signal-s:Attention", "", "plan-x:Attention", "", "", "", "obs-c1:Information", "", "",
     "0 0/0 1 0 0"},
    {"words", "hier", "signal-s:Attention", "", "", "", "pertes-c1:Attention", "", "", "", "", "", "1 0/0 1 1 0"},
    {"words before digits", "!", "", "signal-s:Attention", "passage-x:Urgent", "plan-x:Attention", "", "", "", "", "",
     "", "0 1/1 1 0 0"},
};

std::string follow_up_of(const Collection& protection, const Collection& cultures) {
  const auto f = production::protection_follow_up(protection, cultures, kToday);
  std::size_t late = 0;
  for (const auto& p : f.passes) late += p.late;
  return std::to_string(f.sightings_to_treat) + " " + std::to_string(f.passes.size()) + "/" + std::to_string(late) +
         " " + std::to_string(f.planned.size()) + " " + std::to_string(f.losses.size()) + " " +
         std::to_string(f.under_dar.size());
}

TEST(OddDates, ProtectionRulesCompareTheDatesAsTexts) {
  const Collection cultures = {cycle_with(day(-1), day(60))};
  for (const OddDate& c : kOddDates) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(signature(alerts_of(cultures, {intervention("s", "Ravageur observé", c.text)}), {"signal-"}), c.sighting);
    EXPECT_EQ(signature(alerts_of(cultures, {intervention("s", "Ravageur observé", day(-2)),
                                             intervention("t", "Traitement biologique", c.text)}),
                        {"signal-"}),
              c.treated);
    Record pass = intervention("x", "Traitement phytosanitaire", day(-10));
    pass["prochainPassage"] = c.text;
    // A later pass of another kind leaves this one the latest of its kind.
    EXPECT_EQ(signature(alerts_of(cultures, {pass, intervention("y", "Désherbage", day(-1))}), {"passage-"}), c.pass);
    EXPECT_EQ(signature(alerts_of(cultures, {intervention("x", "Désherbage", c.text, "Planifié")}), {"plan-"}),
              c.planned);
    Record lost = intervention("l", "Pertes de plants", c.text);
    lost["plantsPerdus"] = 200;
    EXPECT_EQ(signature(alerts_of(cultures, {lost}), {"pertes-"}), c.losses);
    Record weeded = intervention("d", "Désherbage", c.text);
    weeded["darJours"] = 30;
    EXPECT_EQ(signature(alerts_of(cultures, {weeded}), {"dar"}), c.interval);

    const Collection all = {intervention("s", "Ravageur observé", c.text), pass,
                            intervention("x2", "Désherbage", c.text, "Planifié"), lost, weeded};
    EXPECT_EQ(follow_up_of(all, cultures), c.follow_up);
  }
}

// Two record dates the same day that are not plain days (timestamps, here)
// still compare as their texts: a treatment in the morning does not cover a
// sighting in the afternoon.
TEST(OddDates, RecordDatesOfOneDayCompareAsTexts) {
  const Collection cultures = {cycle_with(day(-1), day(60))};
  const std::string morning = day(-2) + "T08:00:00Z", afternoon = day(-2) + "T15:00:00Z";
  struct Case {
    const char* name;
    std::string sighting, treatment;
    const char* alert;
    std::size_t to_treat;
  };
  const std::vector<Case> cases = {
      {"treated later that day", morning, afternoon, "", 0},
      {"treated earlier that day", afternoon, morning, "signal-s:Attention", 1},
      {"treated at the very time", morning, morning, "", 0},
      {"words after words", "hier", "jeudi", "", 0},
      {"words before words", "jeudi", "hier", "signal-s:Attention", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Collection protection = {intervention("s", "Ravageur observé", c.sighting),
                                   intervention("t", "Traitement biologique", c.treatment)};
    EXPECT_EQ(signature(alerts_of(cultures, protection), {"signal-"}), c.alert);
    EXPECT_EQ(production::protection_follow_up(protection, cultures, kToday).sightings_to_treat, c.to_treat);
  }
}

TEST(OddDates, CycleRulesCountDaysAsDaysBetween) {
  for (const OddDate& c : kOddDates) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(signature(alerts_of({cycle_with(c.text, day(60))}, {}), {"obs-", "rec-"}), c.set_out);
    const Collection seen = {Record{{"id", "o1"}, {"cultureId", "c1"}, {"date", c.text}}};
    EXPECT_EQ(signature(alerts_of({cycle_with(day(-40), day(60))}, {}, seen), {"obs-", "rec-"}), c.observed);
    EXPECT_EQ(signature(alerts_of({cycle_with(kToday, c.text)}, {}), {"obs-", "rec-"}), c.harvest);
    EXPECT_EQ(signature(alerts_of({cycle_with(c.text, day(60))}, {}), {"fumure"}), c.unfed);
  }
}

}  // namespace
}  // namespace jardinor::decision
