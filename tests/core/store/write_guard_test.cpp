// A stored text that cannot be read is never written over, by any writer,
// for any register: only a restore replaces it.
#include <gtest/gtest.h>

#include "../temp_store.h"
#include "core/store/backup.h"
#include "core/store/collections.h"
#include "core/store/json_codec.h"
#include "core/store/keys.h"

using namespace jardinor;
using namespace jardinor::store;
using jardinor::testing::TempStore;

namespace {

// Each key becomes a test of its own. A new register that holds JSON is covered only once it is
// listed here. Keys that hold plain text stay out and have their own test below.
const char* const kJsonKeys[] = {
    keys::structure,     keys::maraichers,   keys::exploitations,       keys::parcelles,    keys::cultures,
    keys::semences,      keys::protection,   keys::pepiniere,           keys::observations, keys::irrigation,
    keys::fertilisations, keys::production,  keys::productionEntrees,   keys::productionJournal,
    keys::stocks,        keys::mouvements,   keys::finances,            keys::ventes,       keys::clients,
    keys::encaissements, keys::journalEncaissement, keys::fiscalite,    keys::achats,       keys::equipements,
    keys::maintenances,  keys::personnel,    keys::presences,           keys::formations,   keys::qualite,
    keys::logistique,    keys::transformation, keys::meteoCache,        keys::meteoVille,   keys::utilisateurs,
    keys::contoursSig};

// The ways a stored text ends up unreadable: cut short, overwritten, junk.
const char* const kUnreadable[] = {R"([{"id":"a","code":"STK-0001","quantite":12},{"id":"b","co)", "pas une liste",
                                   "[1,2,]", "{\"id\":"};

class UnreadableText : public ::testing::TestWithParam<const char*> {};

// Each unreadable text is planted in turn and then every kind of write is tried on it: set,
// remove, a list, an object and both grouped forms.
TEST_P(UnreadableText, IsNeverReplacedByAnyWriter) {
  const std::string key = GetParam();
  TempStore s;
  // The neighbour has to be a different key from the one under test, so `clients` is paired with
  // `ventes`.
  const std::string other = key == keys::clients ? keys::ventes : keys::clients;
  ASSERT_TRUE(write_collection(*s.kv, other, {Record{{"id", "c1"}}}));
  const std::string other_before = *s.kv->get(other);
  for (const char* text : kUnreadable) {
    // From the second text on, the key already holds something unreadable, so an ordinary set
    // would be refused. The restore path is what can put the next text there.
    ASSERT_TRUE(s.kv->apply_restore({{key, std::string(text)}}));
    s.reopen();  // nothing known in memory: the guard reads the stored text
    for (int round = 0; round < 2; ++round) {  // then again with the parsed text cached
      const Collection one = {Record{{"id", "n1"}}};
      // The new value is valid JSON and is refused all the same, because the guard judges the text
      // already stored and not the one offered.
      EXPECT_FALSE(s.kv->set(key, "[]")) << key;
      EXPECT_NE(s.kv->last_error().find("illisible"), std::string::npos) << s.kv->last_error();
      EXPECT_FALSE(s.kv->remove(key)) << key;
      EXPECT_FALSE(write_collection(*s.kv, key, one)) << key;
      EXPECT_FALSE(write_object(*s.kv, key, Record{{"nom", "x"}})) << key;
      // The healthy key comes first in both grouped writes. If the group were not all or nothing,
      // it would be changed before the second entry is refused, and the comparison with
      // `other_before` would show it.
      EXPECT_FALSE(write_collections_together(*s.kv, {{other, &one}, {key, &one}})) << key;
      // A missing value in a group asks for removal, so this mixes a replacement with a deletion.
      EXPECT_FALSE(s.kv->apply_together({{other, std::string("[]")}, {key, std::nullopt}})) << key;
      EXPECT_EQ(s.kv->get(key), std::string(text)) << key;
      EXPECT_EQ(s.kv->get(other), other_before) << key;
      auto status = read_collection_with_status(*s.kv, key);
      // The reader reports an error, so a caller can tell an unreadable register from an empty
      // one.
      EXPECT_TRUE(status.erreur) << key;
      EXPECT_TRUE(s.kv->stored_text_unreadable(key));
    }
  }
  // The restore's own write may replace it; then ordinary saves work again.
  ASSERT_TRUE(s.kv->apply_restore({{key, std::string("[]")}}));
  EXPECT_TRUE(write_collection(*s.kv, key, {Record{{"id", "n1"}}}));
}

// The name drops the key's first 11 characters and keeps letters and digits, which GoogleTest
// accepts: "zekora-mar-registre-0-v1" would give "registre0v1". A key shorter than 11 characters
// makes substr throw.
INSTANTIATE_TEST_SUITE_P(EveryKey, UnreadableText, ::testing::ValuesIn(kJsonKeys), [](const auto& info) {
  std::string name;
  for (char c : std::string(info.param).substr(11))
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name;
});

TEST(WriteGuard, ReadableAbsentAndPlainTextKeysStayWritable) {
  TempStore s;
  // Absent, empty, JSON that is not an array: a writer may replace them.
  EXPECT_TRUE(write_collection(*s.kv, keys::stocks, {}));
  // An empty text is not valid JSON either, yet it holds nothing to lose, so it counts as
  // writable.
  ASSERT_TRUE(s.kv->set(keys::cultures, ""));
  EXPECT_TRUE(write_collection(*s.kv, keys::cultures, {Record{{"id", "c"}}}));
  ASSERT_TRUE(s.kv->set(keys::ventes, "{}"));
  // After reopening, the guard has to judge the stored "{}" itself: it can be read, though it is
  // not a list, and may be replaced.
  s.reopen();
  EXPECT_TRUE(write_collection(*s.kv, keys::ventes, {}));
  // The backup bookkeeping keys hold plain texts, not JSON.
  for (const char* k : {keys::sauvegardeDerniere, keys::sauvegardeDerniereAuto, keys::sauvegardeAutoActive}) {
    // The second write is the one that matters: it replaces a text that would block a JSON key.
    ASSERT_TRUE(s.kv->set(k, "pas du JSON"));
    EXPECT_TRUE(s.kv->set(k, "2026-01-01"));
  }
  EXPECT_TRUE(set_automatic_backups_enabled(*s.kv, false));
}

// The journal holds a record that was not yet saved, while its target register is cut short.
// Replaying must fail without touching either one.
TEST(WriteGuard, ReplayedJournalDoesNotWriteOverAnUnreadableCollection) {
  TempStore s;
  ASSERT_TRUE(s.kv->set(keys::journalEncaissement, R"({"encaissement":{"id":"e1"}})"));
  ASSERT_TRUE(s.kv->apply_restore({{keys::encaissements, std::string("[{\"id\":\"e0\"")}}));
  auto outcome = replay_journal(*s.kv, keys::journalEncaissement,
                                {JournalPart{keys::encaissements, Record{{"id", "e1"}}, "id"}});
  EXPECT_EQ(outcome, ReplayOutcome::WriteFailed);
  // The cut text stays exactly as it was, so whatever it still holds can be recovered by hand.
  EXPECT_EQ(s.kv->get(keys::encaissements), "[{\"id\":\"e0\"");
  EXPECT_TRUE(s.kv->get(keys::journalEncaissement).has_value());  // kept for the next try
}

// The damaged store has one good register and one unreadable one. The backup comes from a second
// store that knows only `cultures`, so both replacement and removal can be seen.
TEST(WriteGuard, RestoreReplacesUnreadableTextsAfterItsSafetyCopy) {
  TempStore s;
  ASSERT_TRUE(write_collection(*s.kv, keys::maraichers, {Record{{"id", "m1"}}}));
  ASSERT_TRUE(s.kv->apply_restore({{keys::cultures, std::string("[{\"id\":")}}));
  TempStore source;
  ASSERT_TRUE(write_collection(*source.kv, keys::cultures, {Record{{"id", "c1"}}, Record{{"id", "c2"}}}));
  auto checked = check_backup_file(build_backup(*source.kv, BackupKind::Manuelle).contenu);
  ASSERT_TRUE(checked.backup);
  std::string safety;
  // Stands in for the user's save: it keeps the text in memory and answers that it succeeded,
  // which lets the restore go on.
  auto save = [&](const std::string& contenu, const std::string&, const std::string&) {
    safety = contenu;
    return BackupSaveAnswer{true, "avant.json", "d", ""};
  };
  EXPECT_EQ(restore_backup(*s.kv, *checked.backup, save), std::nullopt);
  // Stored texts sit inside the backup as JSON strings, so their quotes are escaped and the search
  // is for \"id\": with its backslashes.
  EXPECT_NE(safety.find(R"(\"id\":)"), std::string::npos);  // the unreadable text went into the safety copy
  EXPECT_EQ(read_collection(*s.kv, keys::cultures).size(), 2u);
  // A restore replaces the whole store: a register that is not in the backup is gone afterwards,
  // even if it was readable.
  EXPECT_FALSE(s.kv->get(keys::maraichers).has_value());
}

}  // namespace
