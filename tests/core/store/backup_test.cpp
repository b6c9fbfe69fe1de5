/*
 * Exercises the whole life of a backup: a KvStore is turned into sealed JSON text, saved through a
 * host callback, checked, and written back into a store. fill_store supplies the data, FolderHost
 * plays the host in a temporary folder, and snapshot captures the store before and after so that
 * whole states can be compared. A restore takes only what check_backup_file or
 * check_backup_file_at has accepted, so tests that edit a file must call reseal to get past the
 * hash. Further tests cover the refusals, a writer running beside the backups, and the automatic
 * backup, which depends on a pinned day. User messages are compared word for word, so rewording
 * one in the program means changing it here too.
 */
#include "core/store/backup.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <atomic>
#include <fstream>
#include <thread>
#include <map>
#include <regex>

#include "../temp_store.h"
#include "core/model/clock.h"
#include "core/model/dates.h"
#include "core/store/collections.h"
#include "core/store/keys.h"

using namespace jardinor;
using namespace jardinor::store;
using jardinor::testing::TempDir;
using jardinor::testing::TempStore;
namespace fs = std::filesystem;

namespace {

// Kept in one place because several tests expect this exact refusal whenever the hash does not
// match donnees.
const std::string kIntegrity =
    "Sauvegarde endommagée ou modifiée : le contrôle d'intégrité a échoué. Rien n'a été restauré.";

// A structure's store with several registers, tricky texts included.
long long fill_store(KvStore& kv) {
  Collection growers, farms, plots, cycles, stock, sales;
  // The names carry quotes, a backslash, a tab, a newline, a control character, accents and an
  // emoji, so JSON escaping and UTF-8 are both put to work whenever the store is copied.
  const char* names[] = {"Aïssa Maïga",      "Moussa \"Baba\" Issoufou", "Fatouma Hama\\Diallo",
                         "Ibrahim / Zakari", "Mariama Œuvre 🌱",          "Hadiza\tSani",
                         "Ali\nGarba",       "Zeinabou\u001fKané"};
  for (int i = 0; i < 8; ++i) {
    growers.push_back(Record{{"id", new_record_id()},
                             {"code", "MAR-000" + std::to_string(i + 1)},
                             {"nom", names[i]},
                             {"telephone", "+227 90 00 00 0" + std::to_string(i)},
                             {"statut", "Actif"},
                             {"createdAt", "2026-01-0" + std::to_string(i + 1) + "T08:00:00.000Z"}});
    // Must follow the grower's push_back: maraicherId is read from growers.back(), the grower
    // added in this same turn of the loop.
    farms.push_back(Record{{"id", new_record_id()},
                           {"code", "EXP-000" + std::to_string(i + 1)},
                           {"maraicherId", growers.back()["id"]},
                           {"nom", "Jardin " + std::to_string(i)},
                           {"surface", 1250.5 + i}});
  }
  for (int i = 0; i < 20; ++i) {
    // The modulo spreads 20 plots over 8 farms: farms 0 to 3 get three plots each, farms 4 to 7
    // get two.
    plots.push_back(Record{{"id", new_record_id()},
                           {"code", "PAR-" + std::to_string(1000 + i)},
                           {"exploitationId", farms[i % 8]["id"]},
                           {"surface", 200},
                           {"statut", "Libre"}});
    // The digit i % 10 keeps the date valid, from 2026-02-10 to 2026-02-19. The yield, such as 0.1
    // + 1/3.0, has no short decimal form, so its stored digits have to come through a backup
    // unchanged.
    cycles.push_back(Record{{"id", new_record_id()},
                            {"code", "CUL-" + std::to_string(1000 + i)},
                            {"parcelleId", plots.back()["id"]},
                            {"culture", "Tomate"},
                            {"dateMiseEnPlace", "2026-02-1" + std::to_string(i % 10)},
                            {"rendement", 0.1 + i / 3.0},
                            {"notes", "Irrigation “goutte à goutte” – ≥ 5 L/m²"}});
  }
  stock.push_back(Record{{"id", new_record_id()}, {"code", "STK-0001"}, {"quantite", 1234.5}, {"unite", "kg"}});
  sales.push_back(
      Record{{"id", new_record_id()}, {"code", "VTE-0001"}, {"montant", 150000}, {"client", "<b>Sahel</b>"}});
  write_collection(kv, keys::maraichers, growers);
  write_collection(kv, keys::exploitations, farms);
  write_collection(kv, keys::parcelles, plots);
  write_collection(kv, keys::cultures, cycles);
  write_collection(kv, keys::stocks, stock);
  write_collection(kv, keys::ventes, sales);
  write_collection(kv, keys::achats, {});
  write_object(kv, keys::structure, Record{{"nom", "Coopérative de Niamey"}, {"pays", "Niger"}});
  write_object(kv, keys::fiscalite, Record{{"tva", 19}});
  kv.set(keys::meteoCache, "pas du JSON \u0001 du tout");  // any text is copied as it is
  kv.set(keys::logistique, "");
  kv.set(keys::sauvegardeAutoActive, "oui");
  // Growers, farms, plots, cycles, stock and sales make 58. The empty achats array adds 0, and
  // neither the two objects nor the three plain texts count as records. Tests compare this number
  // with the program's own count, so update it with any register added above.
  return 8 + 8 + 20 + 20 + 1 + 1;
}

// Reads every key into a sorted map, so two states of a store can be compared with a single ==. A
// key that is listed but has no value shows up as "<absent>" instead of passing for an empty text.
std::map<std::string, std::string> snapshot(const KvStore& kv) {
  std::map<std::string, std::string> out;
  for (const auto& k : kv.keys()) out[k] = kv.get(k).value_or("<absent>");
  return out;
}

std::string sha256_hex(const std::string& s) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(s.data()), s.size());
  // 64 hex digits for the 32 bytes, plus the closing zero that sodium_bin2hex also writes.
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, d, sizeof d);
  return hex;
}

// A host stand-in that writes each backup as a real file, named as the host names it.
struct FolderHost {
  TempDir dir;
  std::vector<std::string> motifs;
  std::string refuse;  // when not empty, every save fails with this text
  // The returned function holds a pointer to this host, so the host must outlive it. Changing
  // refuse later affects functions already handed out.
  SaveBackupFn fn() {
    return [this](const std::string& contenu, const std::string& horodatage, const std::string& motif) {
      // Recorded before the refusal is looked at, so motifs lists failed attempts as well as saved
      // files.
      motifs.push_back(motif);
      if (!refuse.empty()) return BackupSaveAnswer{false, "", "", refuse};
      BackupKind kind = motif == "auto"                 ? BackupKind::Auto
                        : motif == "avant-restauration" ? BackupKind::AvantRestauration
                                                        : BackupKind::Manuelle;
      fs::path path = dir.path / backup_file_name(kind, horodatage);
      // The stream is a temporary, closed at the end of this statement, so the file is complete
      // before its path is returned. Binary mode keeps the bytes from being translated, which the
      // integrity hash relies on.
      std::ofstream(path, std::ios::binary) << contenu;
      return BackupSaveAnswer{true, path.string(), dir.path.string(), ""};
    };
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir.path)) out.push_back(e.path().filename().string());
    // A directory is listed in no particular order; sorting makes the result comparable with a
    // fixed list.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Re-seals a file whose donnees were edited on purpose: hash over the
// donnees as a standard JSON writer (nlohmann's) prints them.
std::string reseal(Record file) {
  // The file came in by value, so the caller's Record keeps its old hash. The hash covers donnees
  // alone, in the order its members have at this moment.
  file["controle"] = sha256_hex(file["donnees"].dump());
  return file.dump();
}

TEST(Backup, FileIsCompactJsonInTheFixedMemberOrder) {
  TempStore s;
  long long records = fill_store(*s.kv);
  // A bookkeeping key is present on purpose: it must be missing from donnees and leave the record
  // count as it was.
  s.kv->set(keys::sauvegardeDerniere, "2026-01-01T00:00:00.000Z");
  BackupFile f = build_backup(*s.kv, BackupKind::Manuelle);
  // The first 29 characters are exactly the opening brace and the format member, which must
  // therefore come first.
  EXPECT_EQ(f.contenu.substr(0, 29), "{\"format\":\"zekora-sauvegarde\"");
  const std::regex head(
      R"re(\{"format":"zekora-sauvegarde","versionFormat":1,"produit":\{"id":"jardinor","nom":"ZEKORA Jardinor","version":"1\.0\.4"\},"creeLe":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z","enregistrements":(\d+),"controle":"([0-9a-f]{64})","donnees":\{)re");
  std::smatch m;
  // match_continuous ties the match to the first character, while regex_search lets the rest of
  // the file follow unmatched. Group 1 holds the record count, group 2 the hash.
  ASSERT_TRUE(std::regex_search(f.contenu, m, head, std::regex_constants::match_continuous))
      << f.contenu.substr(0, 300);
  EXPECT_EQ(std::stoll(m[1]), records);
  EXPECT_EQ(f.enregistrements, records);
  EXPECT_EQ(backup_record_count(*s.kv), records);

  Record parsed = Record::parse(f.contenu);
  EXPECT_EQ(parsed.dump(), f.contenu);  // compact, UTF-8 unescaped, standard escapes
  std::vector<std::string> members;
  // Names are collected in file order and compared with a sorted list below, so this also proves
  // that donnees is written in key order.
  for (auto it = parsed["donnees"].begin(); it != parsed["donnees"].end(); ++it) members.push_back(std::string(it.key()));
  std::vector<std::string> expected;
  for (auto& k : s.kv->keys())
    if (k.find("sauvegarde") == std::string::npos) expected.push_back(k);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(members, expected);
  EXPECT_EQ(parsed["controle"], sha256_hex(parsed["donnees"].dump()));
  EXPECT_EQ(parsed["donnees"][keys::meteoCache], "pas du JSON \u0001 du tout");
}

TEST(Backup, IntegrityHashUsesStandardLowerCaseEscapes) {
  TempStore s;
  // The literal is split because a hex escape takes every hex digit after it: "\x1fb" would be
  // read as one character instead of 0x1f followed by b.
  s.kv->set("k",
            "a\x1f"
            "b\"\\/é\n");
  BackupFile f = build_backup(*s.kv, BackupKind::Manuelle);
  // SHA-256 of {"k":"a\u001fb\"\\/é\n"}, computed outside this program.
  EXPECT_EQ(f.controle, "bf1a14d43e32f2eaf963d03092b5665967867d133ba61a7b1696c1a01753192d");
  EXPECT_NE(f.contenu.find(R"("donnees":{"k":"a\u001fb\"\\/é\n"}})"), std::string::npos) << f.contenu;
}

TEST(Backup, TimeStampsAndFileNamesFollowTheKind) {
  TempStore s;
  fill_store(*s.kv);
  // 2026-03-07 13:25:09 UTC is 14:25:09 in Niamey.
  auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1772889909)) + std::chrono::milliseconds(42);
  BackupFile manual = build_backup(*s.kv, BackupKind::Manuelle, at);
  // The name stamp uses local time, one hour ahead of the UTC time in cree_le, and drops the 42
  // milliseconds that cree_le keeps.
  EXPECT_EQ(manual.horodatage, "2026-03-07-142509");
  EXPECT_EQ(manual.cree_le, "2026-03-07T13:25:09.042Z");
  EXPECT_EQ(manual.motif, "manuelle");
  BackupFile automatic = build_backup(*s.kv, BackupKind::Auto, at);
  // An automatic backup is stamped with the day alone, so two made on the same day would have the
  // same file name.
  EXPECT_EQ(automatic.horodatage, "2026-03-07");
  EXPECT_EQ(automatic.motif, "auto");
  EXPECT_EQ(build_backup(*s.kv, BackupKind::AvantRestauration, at).motif, "avant-restauration");
  EXPECT_EQ(backup_file_name(BackupKind::Manuelle, "2026-03-07-142509"), "sauvegarde-2026-03-07-142509.json");
  EXPECT_EQ(backup_file_name(BackupKind::Auto, "2026-03-07"), "sauvegarde-auto-2026-03-07.json");
  EXPECT_EQ(backup_file_name(BackupKind::AvantRestauration, "2026-03-07-142509"),
            "avant-restauration-2026-03-07-142509.json");
  EXPECT_EQ(format_backup_instant(manual.cree_le), "7 mars 2026 à 14:25");
  // Text that cannot be read as an instant comes back unchanged rather than as an error.
  EXPECT_EQ(format_backup_instant("n'importe quoi"), "n'importe quoi");
}

TEST(Backup, RecordCountSumsStoredArrays) {
  struct Case {
    const char* text;
    long long count;
  };
  // Only the outermost array is counted: [[1,2],{"a":[1]},"x",null] gives 4, whatever its elements
  // contain. An object, a truncated array or extra text after the array gives 0.
  for (Case c : {Case{"[1,2,3]", 3}, Case{"[]", 0}, Case{"{\"a\":[1,2]}", 0}, Case{"nope", 0}, Case{"", 0},
                 Case{"[[1,2],{\"a\":[1]},\"x\",null]", 4}, Case{"[1,2", 0}, Case{"[1] 2", 0}}) {
    TempStore s;
    s.kv->set("zekora-mar-x-v1", c.text);
    s.kv->set(keys::sauvegardeDerniere, "[1,2,3,4]");  // bookkeeping never counts
    EXPECT_EQ(backup_record_count(*s.kv), c.count) << c.text;
  }
}

TEST(Backup, RoundTripGivesBackEveryKeyByteForByte) {
  TempStore s;
  fill_store(*s.kv);
  s.kv->set(keys::sauvegardeDerniereAuto, "2026-01-01");
  const auto before = snapshot(*s.kv);
  FolderHost host;
  BackupResult made = make_backup(*s.kv, BackupKind::Manuelle, host.fn());
  ASSERT_TRUE(made.ok) << made.error;
  EXPECT_EQ(made.dossier, host.dir.path.string());
  const std::string cree_le = Record::parse(host.read(made.chemin))["creeLe"].get<std::string>();
  // make_backup records the creation instant found in the file itself, so the date shown to the
  // user and the file agree exactly.
  EXPECT_EQ(s.kv->get(keys::sauvegardeDerniere), cree_le);

  // Wipe everything but the bookkeeping (unreadable texts included, so
  // through the restore's own write), then restore from the file on disk.
  std::vector<std::pair<std::string, std::optional<std::string>>> wipe;
  // The pairs use nullopt to mean removal. Bookkeeping keys are left out of the wipe so that the
  // test can tell whether the restore leaves them alone.
  for (auto& k : s.kv->keys())
    if (!is_backup_bookkeeping_key(k)) wipe.emplace_back(k, std::nullopt);
  ASSERT_TRUE(s.kv->apply_restore(wipe));
  // Set to a value different from the one in place at backup time, otherwise an untouched key and
  // a wrongly restored one would look the same.
  s.kv->set(keys::sauvegardeDerniereAuto, "2026-02-02");
  BackupCheck checked = check_backup_file_at(made.chemin);
  ASSERT_TRUE(checked.backup) << checked.error;
  EXPECT_EQ(checked.backup->enregistrements, made.enregistrements);
  // The 2 are the bookkeeping keys set at that point, sauvegardeAutoActive and
  // sauvegardeDerniereAuto, which are in the snapshot but not in the file.
  EXPECT_EQ(checked.backup->tables, static_cast<long long>(before.size()) - 2);
  // restore_backup returns an error text on failure, so nullopt means success.
  EXPECT_EQ(restore_backup(*s.kv, *checked.backup, host.fn()), std::nullopt);
  EXPECT_EQ(host.motifs, std::vector<std::string>{"manuelle"});  // an empty store needs no safety copy

  s.reopen();  // read back from the file, not from any cache
  auto after = snapshot(*s.kv);
  for (const auto& [k, v] : before) {
    if (is_backup_bookkeeping_key(k)) continue;
    EXPECT_EQ(after[k], v) << k;
  }
  EXPECT_EQ(after[keys::sauvegardeDerniereAuto], "2026-02-02");  // never touched by a restore
  EXPECT_EQ(after[keys::sauvegardeDerniere], cree_le);
  EXPECT_EQ(after.size(), before.size() + 1);  // + the date of the last backup
  EXPECT_EQ(read_collection(*s.kv, keys::maraichers).size(), 8u);
}

TEST(Backup, RestoreOverDataMakesASafetyCopyAndReplacesEveryKey) {
  TempStore s;
  fill_store(*s.kv);
  FolderHost host;
  BackupResult made = make_backup(*s.kv, BackupKind::Manuelle, host.fn());
  ASSERT_TRUE(made.ok);
  const auto at_backup = snapshot(*s.kv);

  s.kv->set("zekora-mar-nouvelle-cle-v1", "[{\"id\":\"n\"}]");  // appears after the backup
  // With the new key above, this gives the restore two different jobs: remove a key the file does
  // not have, and put back a register emptied since.
  write_collection(*s.kv, keys::stocks, {});
  const auto current = snapshot(*s.kv);
  auto checked = check_backup_file(host.read(made.chemin));
  ASSERT_TRUE(checked.backup);
  ASSERT_EQ(restore_backup(*s.kv, *checked.backup, host.fn()), std::nullopt);
  EXPECT_EQ(host.motifs, (std::vector<std::string>{"manuelle", "avant-restauration"}));

  auto after = snapshot(*s.kv);
  // A restore replaces the whole set of keys and does not merge, so a key created after the backup
  // must be gone.
  EXPECT_EQ(after.count("zekora-mar-nouvelle-cle-v1"), 0u);
  EXPECT_EQ(after[keys::stocks], at_backup.at(keys::stocks));
  // The safety copy holds the state just before the restore.
  auto files = host.files();
  // Found by its prefix, because the rest of the name depends on the time of the run. rfind with
  // position 0 tests the start of the name only.
  auto safety =
      std::find_if(files.begin(), files.end(), [](auto& f) { return f.rfind("avant-restauration-", 0) == 0; });
  ASSERT_NE(safety, files.end());
  auto copy = check_backup_file_at((host.dir.path / *safety).string());
  ASSERT_TRUE(copy.backup) << copy.error;
  const Record& donnees = copy.backup->sauvegarde["donnees"];
  EXPECT_EQ(donnees["zekora-mar-nouvelle-cle-v1"], current.at("zekora-mar-nouvelle-cle-v1"));
  EXPECT_EQ(donnees[keys::stocks], "[]");
}

TEST(Backup, FailedSafetyCopyOrFailedWriteLeavesTheStoreAsItWas) {
  TempStore s;
  fill_store(*s.kv);
  FolderHost host;
  BackupResult made = make_backup(*s.kv, BackupKind::Manuelle, host.fn());
  ASSERT_TRUE(made.ok);
  write_collection(*s.kv, keys::stocks, {});
  s.kv->set("zekora-mar-nouvelle-cle-v1", "[]");
  auto checked = check_backup_file(host.read(made.chemin));
  ASSERT_TRUE(checked.backup);

  const auto before = snapshot(*s.kv);
  host.refuse = "Dossier utilisateur introuvable";
  // The host's own text is passed on as the error. The safety copy comes before any write, so the
  // comparison below can include the bookkeeping keys as well.
  EXPECT_EQ(restore_backup(*s.kv, *checked.backup, host.fn()), "Dossier utilisateur introuvable");
  EXPECT_EQ(snapshot(*s.kv), before);

  host.refuse.clear();
  // This time the safety copy succeeds and the failure comes during the restore's writes, so the
  // keys already handled have to be put back.
  s.kv->fail_writes_of(keys::parcelles);  // the store refuses one key half-way
  EXPECT_EQ(
      restore_backup(*s.kv, *checked.backup, host.fn()),
      "Restauration impossible (espace de stockage insuffisant). Les données précédentes ont été remises en place.");
  auto after = snapshot(*s.kv);
  after.erase(keys::sauvegardeDerniere);  // the safety copy itself succeeded
  auto expected = before;
  expected.erase(keys::sauvegardeDerniere);
  EXPECT_EQ(after, expected);
  s.reopen();
  // The file does not contain this key, so the restore would have removed it. Finding it after
  // reopening shows that the removal was undone on disk too.
  EXPECT_EQ(s.kv->get("zekora-mar-nouvelle-cle-v1"), "[]");
}

// The window saves while a backup is built on a connection of its own: a
// grouped write of two keys must land in a backup whole or not at all.
TEST(Backup, ConcurrentGroupedWritesNeverSplitAcrossABackup) {
  TempStore s;
  std::string error;
  auto reader = KvStore::open(s.kv->path(), &error);
  ASSERT_TRUE(reader) << error;
  // Two keys saved together, and many keys between them in key order, so
  // that a reader going key by key spends a while between the two.
  const std::string first = "zekora-mar-a-test", last = "zekora-mar-z-test";
  std::vector<std::pair<std::string, std::optional<std::string>>> between;
  // Starting at 10000 keeps all numbers at five digits, and "m" sorts between "a" and "z", so
  // these 2000 keys lie between the two watched ones.
  for (int i = 0; i < 2000; ++i) between.emplace_back("zekora-mar-m-test-" + std::to_string(10000 + i), "[]");
  ASSERT_TRUE(s.kv->apply_together(between));
  // Both keys get the same number n in one grouped write, so a backup in which the numbers differ
  // has caught half of a save.
  auto save_pair = [&](int n) {
    Collection a{Record{{"id", "a"}, {"version", n}}}, z{Record{{"id", "z"}, {"version", n}}};
    return write_collections_together(*s.kv, {{first, &a}, {last, &z}});
  };
  // The pair must exist before the first backup, since the loop below parses both values without
  // checking that they are there.
  ASSERT_TRUE(save_pair(0));

  std::atomic<bool> done{false};
  std::atomic<int> writes{0};
  // No ASSERT may stand between here and the join: it would return from the test and destroy a
  // running std::thread, which ends the whole program.
  std::thread writer([&] {
    for (int n = 1; !done; ++n)
      if (save_pair(n)) ++writes;
  });
  int split = 0, backups = 0;
  // At least 200 backups, and enough of them that many saves ran meanwhile.
  while (backups < 200 || (writes < 50 && backups < 5000)) {
    Record file = Record::parse(build_backup(*reader, BackupKind::Manuelle).contenu);
    ++backups;
    const Record& donnees = file["donnees"];
    int a = Record::parse(donnees[first].get<std::string>())[0]["version"].get<int>();
    int z = Record::parse(donnees[last].get<std::string>())[0]["version"].get<int>();
    if (a != z) ++split;
  }
  // Has to come before the join, because the writer's loop ends only when it sees this flag.
  done = true;
  writer.join();
  EXPECT_EQ(split, 0) << "sur " << backups << " sauvegardes";
  // Without enough saves alongside, zero splits would prove nothing. The loop gives up at 5000
  // backups, and a writer that was too slow then fails here instead of hanging the test.
  EXPECT_GE(writes.load(), 50);
}

TEST(Backup, BookkeepingKeysAreNeverCopiedOrReplaced) {
  TempStore s;
  fill_store(*s.kv);
  s.kv->set(keys::sauvegardeDerniere, "2026-01-01T00:00:00.000Z");
  s.kv->set(keys::sauvegardeDerniereAuto, "2026-01-01");
  s.kv->set(keys::sauvegardeAutoActive, "non");
  Record file = Record::parse(build_backup(*s.kv, BackupKind::Manuelle).contenu);
  for (const char* k : {keys::sauvegardeDerniere, keys::sauvegardeDerniereAuto, keys::sauvegardeAutoActive})
    EXPECT_FALSE(file["donnees"].contains(k)) << k;
  // A file that does carry them (edited, re-sealed) leaves ours alone.
  file["donnees"][keys::sauvegardeAutoActive] = "oui";
  file["donnees"][keys::sauvegardeDerniere] = "1999";
  // The file has to be sealed again after the edit, or the integrity check would refuse it before
  // the restore had bookkeeping keys to ignore.
  auto checked = check_backup_file(reseal(file));
  ASSERT_TRUE(checked.backup) << checked.error;
  FolderHost host;
  ASSERT_EQ(restore_backup(*s.kv, *checked.backup, host.fn()), std::nullopt);
  EXPECT_EQ(s.kv->get(keys::sauvegardeAutoActive), "non");
  // Not compared with the January date set above: the restore over existing data makes a safety
  // copy first, and that moves the last backup date forward.
  EXPECT_NE(s.kv->get(keys::sauvegardeDerniere), "1999");
}

TEST(BackupCheck, ChangingAnyStoredTextIsRefusedButNotTheDateOrCount) {
  TempStore s;
  fill_store(*s.kv);
  const std::string text = build_backup(*s.kv, BackupKind::Manuelle).contenu;
  const Record original = Record::parse(text);
  ASSERT_TRUE(check_backup_file(text).backup);
  for (auto it = original["donnees"].begin(); it != original["donnees"].end(); ++it) {
    std::string value = it.value().get<std::string>();
    // First, middle and last byte of each text. An empty text has no byte to change and gets a
    // space instead, while an existing 'x' becomes 'y' so that the edit always makes a difference.
    for (size_t pos : {size_t(0), value.size() / 2, value.size() ? value.size() - 1 : 0}) {
      Record edited = original;
      std::string changed = value;
      if (changed.empty())
        changed = " ";
      else
        changed[pos] = changed[pos] == 'x' ? 'y' : 'x';
      edited["donnees"][it.key()] = changed;
      auto checked = check_backup_file(edited.dump());
      EXPECT_FALSE(checked.backup) << it.key() << " @" << pos;
      EXPECT_EQ(checked.error, kIntegrity) << it.key();
    }
  }
  for (auto edit : std::vector<std::function<void(Record&)>>{
           [](Record& f) { f["creeLe"] = "2020-01-01T00:00:00.000Z"; },
           [](Record& f) { f["enregistrements"] = 999999; },
           [](Record& f) { f["versionFormat"] = 7; },
           [](Record& f) { f["produit"]["version"] = "0.9"; },
       }) {
    Record edited = original;
    edit(edited);
    auto checked = check_backup_file(edited.dump());
    ASSERT_TRUE(checked.backup) << checked.error;
    // The count is worked out again from donnees: with 999999 written in the file, the checked
    // backup still reports the original number.
    EXPECT_EQ(checked.backup->enregistrements, original["enregistrements"].get<long long>());
  }
}

TEST(BackupCheck, MembersInAnotherOrderPassWhenSealedInThatOrder) {
  TempStore s;
  fill_store(*s.kv);
  FolderHost host;
  Record file = Record::parse(build_backup(*s.kv, BackupKind::Manuelle).contenu);
  Record reversed = Record::object();
  std::vector<std::string> names;
  for (auto it = file["donnees"].begin(); it != file["donnees"].end(); ++it) names.push_back(std::string(it.key()));
  // Record keeps its members in the order they were added, so filling it from the last name to the
  // first reverses donnees.
  for (auto n = names.rbegin(); n != names.rend(); ++n) reversed[*n] = file["donnees"][*n];
  Record unsealed = file;
  unsealed["donnees"] = reversed;
  EXPECT_EQ(check_backup_file(unsealed.dump()).error, kIntegrity);  // same data, other order, old hash
  auto checked = check_backup_file(reseal(unsealed));
  ASSERT_TRUE(checked.backup) << checked.error;
  const auto before = snapshot(*s.kv);
  ASSERT_EQ(restore_backup(*s.kv, *checked.backup, host.fn()), std::nullopt);
  auto after = snapshot(*s.kv);
  for (const auto& [k, v] : before) {
    if (is_backup_bookkeeping_key(k)) continue;
    EXPECT_EQ(after[k], v) << k;
  }
}

TEST(BackupCheck, RefusalsInOrder) {
  const std::string good_head = R"({"format":"zekora-sauvegarde","versionFormat":1,)";
  const std::string empty_hash = sha256_hex("{}");
  struct Case {
    std::string text;
    std::string error;
  };
  // Deep nesting must end in the ordinary unreadable-format refusal rather than exhaust the stack
  // of a recursive reader.
  std::string deep(200000, '[');
  // The cases follow the order of the checks: size, readable JSON, format with an object in
  // donnees, product, texts only in donnees, then the hash. Where several things are wrong, the
  // earlier message wins: the file with "b":5 also has the hash "x", yet is refused for its
  // content.
  for (const Case& c : std::vector<Case>{
           {std::string(60'000'001, ' '), "Fichier trop volumineux."},
           {"pas du json", "Ce fichier n'est pas une sauvegarde ZEKORA (format illisible)."},
           {"", "Ce fichier n'est pas une sauvegarde ZEKORA (format illisible)."},
           {deep, "Ce fichier n'est pas une sauvegarde ZEKORA (format illisible)."},
           {"{\"a\":1} {}", "Ce fichier n'est pas une sauvegarde ZEKORA (format illisible)."},
           {"[]", "Ce fichier n'est pas une sauvegarde ZEKORA."},
           {R"({"format":"autre","donnees":{}})", "Ce fichier n'est pas une sauvegarde ZEKORA."},
           {R"({"format":"zekora-sauvegarde"})", "Ce fichier n'est pas une sauvegarde ZEKORA."},
           {R"({"format":"zekora-sauvegarde","donnees":[]})", "Ce fichier n'est pas une sauvegarde ZEKORA."},
           {good_head + R"("produit":{"id":"pastoral","nom":"ZEKORA Pastoral"},"donnees":{}})",
            "Cette sauvegarde vient de ZEKORA Pastoral : elle ne peut pas être restaurée dans ZEKORA Jardinor."},
           {good_head + R"("donnees":{}})",
            "Cette sauvegarde vient de un autre logiciel : elle ne peut pas être restaurée dans ZEKORA Jardinor."},
           {good_head + R"("produit":{"id":"jardinor"},"donnees":{"a":"[]","b":5},"controle":"x"})",
            "Sauvegarde endommagée : contenu inattendu."},
           {good_head + R"("produit":{"id":"jardinor"},"donnees":{},"controle":")" + std::string(64, '0') + "\"}",
            kIntegrity},
           {good_head + R"("produit":{"id":"jardinor"},"donnees":{}})", kIntegrity},
       }) {
    auto checked = check_backup_file(c.text);
    EXPECT_FALSE(checked.backup) << c.text.substr(0, 80);
    EXPECT_EQ(checked.error, c.error) << c.text.substr(0, 80);
  }
  // A leading UTF-8 byte order mark is accepted, and so are an empty donnees and a missing
  // enregistrements member.
  auto ok = check_backup_file("\xEF\xBB\xBF" + good_head + R"("produit":{"id":"jardinor"},"donnees":{},"controle":")" +
                              empty_hash + "\"}");
  ASSERT_TRUE(ok.backup) << ok.error;
  EXPECT_EQ(ok.backup->tables, 0);
  EXPECT_EQ(ok.backup->enregistrements, 0);
}

TEST(BackupCheck, RepeatedNamesKeepTheirFirstPlaceAndLastValue) {
  const std::string head = R"({"format":"zekora-sauvegarde","produit":{"id":"jardinor"},"controle":")";
  const std::string donnees = R"({"a":"[1]","b":"[]","a":"[1,2]"})";
  // The hash is taken over the object after repeats are merged: "a" keeps its place before "b" but
  // has the later value [1,2]. That leaves two tables and two records, as "b" is empty.
  auto checked = check_backup_file(head + sha256_hex(R"({"a":"[1,2]","b":"[]"})") + R"(","donnees":)" + donnees + "}");
  ASSERT_TRUE(checked.backup) << checked.error;
  EXPECT_EQ(checked.backup->tables, 2);
  EXPECT_EQ(checked.backup->enregistrements, 2);
  EXPECT_EQ(checked.backup->sauvegarde["donnees"].dump(), R"({"a":"[1,2]","b":"[]"})");
  // A hash over the text as written, with "a" still in it twice, does not match.
  EXPECT_EQ(check_backup_file(head + sha256_hex(donnees) + R"(","donnees":)" + donnees + "}").error, kIntegrity);
}

TEST(BackupCheck, AHugeObjectIsReadInLinearTime) {
  std::string text = R"({"format":"zekora-sauvegarde","produit":{)";
  // If each new member were searched for among those already read, 100000 names would cost about
  // five billion comparisons. No time limit is asserted, so slow reading would show only as a very
  // long run.
  for (int i = 0; i < 100000; ++i) text += "\"m" + std::to_string(i) + "\":0,";
  text += R"("id":"autre"},"donnees":{}})";
  EXPECT_EQ(check_backup_file(text).error,
            "Cette sauvegarde vient de un autre logiciel : elle ne peut pas être restaurée dans ZEKORA Jardinor.");
}

TEST(BackupCheck, OversizeFileIsRefusedBeforeReading) {
  TempDir dir;
  fs::path p = dir.path / "gros.json";
  {
    std::ofstream out(p, std::ios::binary);
    // Seeking past the end and writing one byte gives a file of 60,000,001 bytes without producing
    // that much content. The inner block closes the stream before the size is checked.
    out.seekp(60'000'000);
    out.put('}');
  }
  EXPECT_EQ(check_backup_file_at(p.string()).error, "Fichier trop volumineux.");
  // A file that cannot be opened gets the same message as one that is not JSON.
  EXPECT_EQ(check_backup_file_at((dir.path / "absent.json").string()).error,
            "Ce fichier n'est pas une sauvegarde ZEKORA (format illisible).");
}

TEST(Backup, FailedSaveLeavesTheBookkeepingAsItWas) {
  TempStore s;
  fill_store(*s.kv);
  s.kv->set(keys::sauvegardeDerniere, "2026-01-01T00:00:00.000Z");
  FolderHost host;
  host.refuse = "Ecriture de la sauvegarde : disque plein";
  // The Auto kind is used because a success would set both dates; after the refusal the old date
  // must remain and the automatic one stay unset.
  BackupResult r = make_backup(*s.kv, BackupKind::Auto, host.fn());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Ecriture de la sauvegarde : disque plein");
  EXPECT_EQ(backup_failed_message(r.error), "Sauvegarde impossible : Ecriture de la sauvegarde : disque plein");
  EXPECT_EQ(s.kv->get(keys::sauvegardeDerniere), "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(s.kv->get(keys::sauvegardeDerniereAuto), std::nullopt);
  // Thousands are separated by a narrow no-break space, U+202F, and the path appears with its
  // backslashes as they are.
  EXPECT_EQ(backup_done_message(12345, "C:\\x\\s.json"),
            "Sauvegarde terminée : 12\u202F345 enregistrement(s) dans « C:\\x\\s.json ».");
}

class AutomaticBackup : public ::testing::Test {
 protected:
  // The pinned day outlives a single test. TearDown runs even when an ASSERT leaves the test
  // early, so later tests get the real day back.
  void TearDown() override { model::clock::unpin(); }
};

TEST_F(AutomaticBackup, OnePerDayOverFifteenDays) {
  TempStore s;
  fill_store(*s.kv);
  FolderHost host;
  std::vector<std::string> days;
  for (int d = 0; d < 15; ++d) {
    // Starts on 22 February 2026; step 6 is the 28th, step 7 is 1 March and step 14 is 8 March.
    std::string day = model::add_days("2026-02-22", d);  // runs over the end of February
    days.push_back(day);
    ASSERT_TRUE(model::clock::pin_today(day));
    EXPECT_TRUE(automatic_backup_at_start(*s.kv, host.fn())) << day;
    EXPECT_FALSE(automatic_backup_at_start(*s.kv, host.fn())) << day;  // second start that day
    EXPECT_EQ(s.kv->get(keys::sauvegardeDerniereAuto), day);
  }
  // Thirty calls but fifteen entries: the second start of a day does not even reach the host.
  EXPECT_EQ(host.motifs, std::vector<std::string>(15, "auto"));
  // One file per day, whose names sort in the order of the days (the host
  // prunes the oldest by name).
  std::vector<std::string> expected;
  for (auto& d : days) expected.push_back("sauvegarde-auto-" + d + ".json");
  EXPECT_EQ(host.files(), expected);
}

TEST_F(AutomaticBackup, ConditionsThatHoldItBack) {
  TempStore s;
  FolderHost host;
  ASSERT_TRUE(model::clock::pin_today("2026-05-10"));
  write_object(*s.kv, keys::structure, Record{{"nom", "Coopérative"}});
  write_collection(*s.kv, keys::maraichers, {});
  // The store does hold keys, but an object and an empty array add up to zero records, and that is
  // what holds the automatic backup back.
  EXPECT_FALSE(automatic_backup_due(*s.kv, "2026-05-10"));  // nothing recorded yet
  EXPECT_FALSE(automatic_backup_at_start(*s.kv, host.fn()));
  EXPECT_TRUE(host.motifs.empty());
  // A manual backup of an empty store is still possible.
  EXPECT_TRUE(make_backup(*s.kv, BackupKind::Manuelle, host.fn()).ok);

  fill_store(*s.kv);
  EXPECT_TRUE(automatic_backups_enabled(*s.kv));
  ASSERT_TRUE(set_automatic_backups_enabled(*s.kv, false));
  EXPECT_EQ(s.kv->get(keys::sauvegardeAutoActive), "non");
  EXPECT_FALSE(automatic_backup_at_start(*s.kv, host.fn()));
  s.kv->remove(keys::sauvegardeAutoActive);                        // an absent switch counts as on
  EXPECT_FALSE(automatic_backup_at_start(*s.kv, SaveBackupFn{}));  // no host: nothing
  host.refuse = "Dossier utilisateur introuvable";
  EXPECT_FALSE(automatic_backup_at_start(*s.kv, host.fn()));  // swallowed, tried again next start
  // The day is recorded only after a successful save. If it were set on failure, the next start
  // that day would take the backup as done.
  EXPECT_EQ(s.kv->get(keys::sauvegardeDerniereAuto), std::nullopt);
  host.refuse.clear();
  EXPECT_TRUE(automatic_backup_at_start(*s.kv, host.fn()));
  EXPECT_EQ(s.kv->get(keys::sauvegardeDerniereAuto), "2026-05-10");
  // The stored instant is in UTC, so its first ten characters are compared with the UTC day, not
  // the local one.
  EXPECT_EQ(last_backup_instant(*s.kv)->substr(0, 10), model::today_utc());
}

}  // namespace
