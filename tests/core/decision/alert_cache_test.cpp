// The kept alert list: after a save only the rule groups that read the saved
// collection run again, and the list and badge number stay those of a full
// computation.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/decision/alert_sources.h"
#include "core/decision/alerts.h"
#include "core/demo/demo.h"
#include "core/model/dates.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "../temp_store.h"

namespace jardinor::decision {
namespace {

const std::string kToday = "2026-12-16";

using Groups = std::vector<AlertGroup>;

struct World {
  testing::TempStore s;
  std::unique_ptr<store::Collections> held;
  AlertCache cache;
  World() {
    EXPECT_TRUE(demo::generate_demo(*s.kv, 1, kToday));
    held = std::make_unique<store::Collections>(*s.kv);
  }
  std::vector<Alert> full(const std::string& today = kToday) {
    const auto sources = gather_alert_sources(*held);
    return compute_alerts(sources, today);
  }
  void add(const char* key, Record r) {
    auto list = *held->get(key);
    list.insert(list.begin(), std::move(r));
    ASSERT_TRUE(held->commit({store::change(key, std::move(list))}));
  }
  // The kept list matches a full computation, alert for alert.
  void expect_same_as_full(const std::string& today = kToday) {
    const auto expected = full(today);
    // The dashboard's summary, read before any text is written for the
    // whole list, matches the one taken from the full list.
    const AlertSummary summary = cache.summary(), expected_summary = summarise_alerts(expected);
    EXPECT_EQ(summary.priority_count, expected_summary.priority_count);
    EXPECT_EQ(summary.total, expected_summary.total);
    ASSERT_EQ(summary.first_priority.size(), expected_summary.first_priority.size());
    for (std::size_t i = 0; i < summary.first_priority.size(); ++i) {
      EXPECT_EQ(summary.first_priority[i].id, expected_summary.first_priority[i].id) << i;
      EXPECT_EQ(summary.first_priority[i].titre, expected_summary.first_priority[i].titre) << i;
    }
    const auto& kept = cache.alerts();
    ASSERT_EQ(kept.size(), expected.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(kept[i].id, expected[i].id) << i;
      EXPECT_EQ(kept[i].priorite, expected[i].priorite) << i;
      EXPECT_EQ(kept[i].titre, expected[i].titre) << i;
      EXPECT_EQ(kept[i].detail, expected[i].detail) << i;
    }
    EXPECT_EQ(cache.priority_count(), priority_alert_count(expected));
  }
};

bool ran(const AlertCache& c, AlertGroup g) {
  return std::find(c.last_run().begin(), c.last_run().end(), g) != c.last_run().end();
}

TEST(AlertCache, FirstRefreshComputesEveryGroupAndNothingChangedComputesNone) {
  World w;
  w.cache.refresh(*w.held, kToday);
  EXPECT_EQ(w.cache.last_run().size(), static_cast<std::size_t>(kAlertGroupCount));
  w.expect_same_as_full();
  w.cache.refresh(*w.held, kToday);
  EXPECT_TRUE(w.cache.last_run().empty());
  w.expect_same_as_full();
}

// A save reruns exactly the groups that read the saved key (and the backup
// rule, which looks at the whole store).
TEST(AlertCache, SaveRerunsOnlyTheGroupsReadingTheKey) {
  struct Case {
    const char* key;
    Record record;
    Groups expected;
  };
  const std::vector<Case> cases = {
      {keys::stocks,
       Record{{"id", "s-new"}, {"produit", "Urée"}, {"quantite", 2}, {"unite", "kg"}, {"seuilAlerte", 5}},
       {AlertGroup::Stocks, AlertGroup::Backup}},
      {keys::protection,
       Record{{"id", "p-new"}, {"statut", "Réalisé"}, {"type", "Ravageur observé"}, {"date", model::add_days(kToday, -3)}},
       {AlertGroup::Protection, AlertGroup::Backup}},  // the cycle rules' texts are written again on request
      {keys::cultures, Record{{"id", "c-new"}, {"code", "CUL-9999"}, {"statut", "En cours"}},
       {AlertGroup::Protection, AlertGroup::Cycles, AlertGroup::Watering, AlertGroup::Fertilisation,
        AlertGroup::Backup}},
      {keys::ventes, Record{{"id", "v-new"}, {"code", "VEN-9999"}, {"date", "2020-01-01"}, {"total", 10}},
       {AlertGroup::Unpaid, AlertGroup::Backup}},
      {keys::maraichers, Record{{"id", "m-new"}}, {AlertGroup::Backup}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    World w;
    w.cache.refresh(*w.held, kToday);
    w.add(c.key, c.record);
    w.cache.refresh(*w.held, kToday);
    EXPECT_EQ(w.cache.last_run(), c.expected);
    w.expect_same_as_full();
  }
}

// The badge follows the saves that move it, without building the list.
TEST(AlertCache, BadgeFollowsSavesAndTheDay) {
  World w;
  w.cache.refresh(*w.held, kToday);
  const int before = w.cache.priority_count();
  w.add(keys::stocks, Record{{"id", "s-low"}, {"produit", "Urée"}, {"quantite", 5}, {"seuilAlerte", 5}});
  w.cache.refresh(*w.held, kToday);
  EXPECT_EQ(w.cache.priority_count(), before + 1);
  w.add(keys::protection, Record{{"id", "p-pest"},
                                 {"statut", "Réalisé"},
                                 {"type", "Maladie observée"},
                                 {"date", model::add_days(kToday, -1)}});
  w.cache.refresh(*w.held, kToday);
  EXPECT_EQ(w.cache.priority_count(), before + 2);
  w.expect_same_as_full();

  // The next day every group runs again: dates moved for every rule.
  const std::string tomorrow = model::add_days(kToday, 1);
  w.cache.refresh(*w.held, tomorrow);
  EXPECT_EQ(w.cache.last_run().size(), static_cast<std::size_t>(kAlertGroupCount));
  w.expect_same_as_full(tomorrow);
  // Fifteen days on, the pest report is too old to alert.
  const std::string later = model::add_days(kToday, 15);
  w.cache.refresh(*w.held, later);
  w.expect_same_as_full(later);
  const auto& kept = w.cache.alerts();
  EXPECT_TRUE(std::none_of(kept.begin(), kept.end(), [](const Alert& a) { return a.id == "signal-p-pest"; }));
}

// Plants lost on a cycle change the kilograms its "Récolte proche" alert
// announces, but not which alerts there are: the counts stay, the text is
// written again when the list is asked for.
TEST(AlertCache, ProtectionSaveRewritesTheHarvestTextWithoutRecounting) {
  World w;
  w.cache.refresh(*w.held, kToday);
  const auto before = w.cache.alerts();
  auto near = std::find_if(before.begin(), before.end(),
                           [](const Alert& a) { return a.id.rfind("rec-", 0) == 0 && a.priorite == kInformation; });
  ASSERT_NE(near, before.end());
  const std::string cycle = near->id.substr(4), detail = near->detail;
  w.add(keys::protection, Record{{"id", "p-loss"},
                                 {"statut", "Réalisé"},
                                 {"type", "Ravageur observé"},
                                 {"cultureId", cycle},
                                 {"date", model::add_days(kToday, -30)},
                                 {"plantsPerdus", 1000000}});
  w.cache.refresh(*w.held, kToday);
  EXPECT_FALSE(ran(w.cache, AlertGroup::Cycles));
  w.expect_same_as_full();
  const auto& after = w.cache.alerts();
  auto again = std::find_if(after.begin(), after.end(), [&](const Alert& a) { return a.id == near->id; });
  ASSERT_NE(again, after.end());
  EXPECT_NE(again->detail, detail);
}

TEST(AlertCache, ClearForgetsEverything) {
  World w;
  w.cache.refresh(*w.held, kToday);
  w.cache.clear();
  EXPECT_EQ(w.cache.priority_count(), 0);
  w.cache.refresh(*w.held, kToday);
  EXPECT_EQ(w.cache.last_run().size(), static_cast<std::size_t>(kAlertGroupCount));
  w.expect_same_as_full();
}

// A group is given only the lists it declares: computed from them alone it
// gives the alerts it gives with every list at hand, so none of its rules
// reads a list it did not declare.
TEST(AlertCache, EachGroupNeedsOnlyItsDeclaredLists) {
  World w;
  const auto every = gather_alert_sources(*w.held);
  for (int g = 0; g < kAlertGroupCount; ++g) {
    const auto group = static_cast<AlertGroup>(g);
    const auto own = compute_alert_group(group, gather_alert_sources(*w.held, group), kToday);
    const auto expected = compute_alert_group(group, every, kToday);
    ASSERT_EQ(own.size(), expected.size()) << g;
    for (std::size_t i = 0; i < own.size(); ++i) {
      EXPECT_EQ(own[i].id, expected[i].id) << g << " " << i;
      EXPECT_EQ(own[i].detail, expected[i].detail) << g << " " << i;
    }
  }
  EXPECT_FALSE(compute_alert_group(AlertGroup::Cycles, every, kToday).empty());
  EXPECT_FALSE(compute_alert_group(AlertGroup::Protection, every, kToday).empty());
}

}  // namespace
}  // namespace jardinor::decision
