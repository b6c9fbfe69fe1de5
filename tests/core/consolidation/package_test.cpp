/*
 * Checks the identity a structure keeps in its store and the signed package it exports for
 * consolidation. The identity tests create a key pair, carry it through a backup into other stores
 * and damage it. The package tests fill a temporary store with demo data, export a file and hand
 * it, whole or altered, to the verifier. The two halves meet in the header, which carries the id
 * and public key of the store's identity while the secret key stays out of the file.
 */
#include "core/consolidation/package.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../temp_store.h"
#include "core/demo/demo.h"
#include "core/model/clock.h"
#include "core/store/backup.h"
#include "core/store/collections.h"
#include "core/store/identity.h"
#include "core/store/keys.h"

using namespace jardinor;
using jardinor::testing::TempDir;
using jardinor::testing::TempStore;
namespace fs = std::filesystem;

namespace {

// Stands in for the step that saves a backup during a restore: it reports success and a path but
// writes nothing, so these tests need no folder for it.
store::BackupSaveAnswer saved_nowhere(const std::string&, const std::string&, const std::string&) {
  store::BackupSaveAnswer a;
  a.ok = true;
  a.path = "ailleurs";
  return a;
}

TEST(StructureIdentity, MadeOnceKeptInBackupsAndRestoredWithTheBackup) {
  TempStore s;
  // Reading alone doesn't create an identity; only ensure_identity does.
  ASSERT_FALSE(store::read_identity(*s.kv));
  auto first = store::ensure_identity(*s.kv);
  ASSERT_TRUE(first.identity) << first.error;
  EXPECT_EQ(first.identity->id.size(), 36u);
  EXPECT_EQ(first.identity->public_key.size(), 32u);
  auto again = store::ensure_identity(*s.kv);
  ASSERT_TRUE(again.identity);
  EXPECT_EQ(again.identity->id, first.identity->id);
  EXPECT_EQ(again.identity->public_key, first.identity->public_key);
  // Objects, not records: an identity alone is still an empty store.
  EXPECT_EQ(store::backup_record_count(*s.kv), 0);
  EXPECT_EQ(store::key_fingerprint(first.identity->public_key).size(), 39u);

  // A backup carries both keys; restoring it elsewhere brings its identity.
  store::BackupFile file = store::build_backup(*s.kv, store::BackupKind::Manuelle);
  EXPECT_NE(file.contenu.find(keys::identite), std::string::npos);
  EXPECT_NE(file.contenu.find(keys::identiteCle), std::string::npos);
  auto checked = store::check_backup_file(file.contenu);
  ASSERT_TRUE(checked.backup);

  TempStore other;
  // This store gets an identity of its own first, so the restore has to replace one rather than
  // fill a gap.
  auto own = store::ensure_identity(*other.kv);
  ASSERT_TRUE(own.identity);
  // A result that tests false is the success case here.
  ASSERT_FALSE(store::restore_backup(*other.kv, *checked.backup, saved_nowhere));
  other.reopen();
  auto restored = store::read_identity(*other.kv);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->id, first.identity->id);

  // A backup made before identities existed leaves this store's own.
  TempStore older;
  // ensure_identity is not called on this store, so its backup holds a grower but no identity.
  store::write_collection(*older.kv, keys::maraichers, Collection{Record{{"id", "m1"}}});
  auto old_file = store::check_backup_file(store::build_backup(*older.kv, store::BackupKind::Manuelle).contenu);
  ASSERT_TRUE(old_file.backup);
  ASSERT_FALSE(store::restore_backup(*other.kv, *old_file.backup, saved_nowhere));
  other.reopen();
  auto kept = store::read_identity(*other.kv);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->id, first.identity->id);
  // The grower's arrival proves that the restore took place, so the kept id isn't just the sign of
  // a restore that did nothing.
  EXPECT_EQ(store::read_collection(*other.kv, keys::maraichers).size(), 1u);
}

TEST(StructureIdentity, DamagedIdentityIsNeverReplaced) {
  TempStore s;
  ASSERT_TRUE(store::ensure_identity(*s.kv).identity);
  Record bad = *store::read_object(*s.kv, keys::identiteCle);
  // The new value is still well-formed base64, so a check that merely decodes it would let the
  // damage through.
  bad["cleSecrete"] = store::to_base64(std::string(64, 'x'));
  ASSERT_TRUE(store::write_object(*s.kv, keys::identiteCle, bad));
  auto out = store::ensure_identity(*s.kv);
  // An error is wanted rather than a new identity: a fresh one would no longer match the id and
  // public key in packages already exported.
  EXPECT_FALSE(out.identity);
  EXPECT_NE(out.error.find("illisible"), std::string::npos);
}

// Accents are dropped, and a run of other characters becomes one hyphen, with none left at the
// start: "../../etc/passwd" gives "etc-passwd". An empty name falls back to "structure", so the
// file name keeps its middle part.
TEST(PackageFileName, PlainLettersOnly) {
  EXPECT_EQ(consolidation::package_file_name("Union des maraîchers du fleuve", "2026-03-07"),
            "consolidation-union-des-maraichers-du-fleuve-2026-03-07.zekora");
  EXPECT_EQ(consolidation::package_file_name("../../etc/passwd", "2026-03-07"),
            "consolidation-etc-passwd-2026-03-07.zekora");
  EXPECT_EQ(consolidation::package_file_name("", "2026-03-07"), "consolidation-structure-2026-03-07.zekora");
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(demo::generate_demo(*s.kv, 1, "2026-03-01", 7)); }
  // Exports the store and returns the file's bytes. It uses EXPECT because the ASSERT macros can't
  // be used in a function that returns a value, so after a failed export it still goes on to read.
  // Binary mode keeps newline translation from changing the signed bytes.
  std::string exported() {
    auto out = consolidation::export_package(*s.kv, dir.path);
    EXPECT_TRUE(out.ok()) << out.error;
    std::ifstream in(out.path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  TempStore s;
  TempDir dir;
};

TEST_F(PackageTest, ExportedPackagePassesItsChecksWithoutTheSecretKey) {
  std::vector<double> steps;
  auto out = consolidation::export_package(*s.kv, dir.path, [&](double f) { steps.push_back(f); });
  ASSERT_TRUE(out.ok()) << out.error;
  EXPECT_EQ(fs::path(out.path).filename().string(), consolidation::package_file_name("Union des maraîchers du fleuve",
                                                                                      model::clock::local_date(
                                                                                          model::clock::now())));
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), 1.0);
  auto check = consolidation::verify_package_at(out.path);
  ASSERT_TRUE(check.package) << check.error;
  const auto& h = check.package->header;
  auto identity = store::read_identity(*s.kv);
  ASSERT_TRUE(identity);
  EXPECT_EQ(h.structure_id, identity->id);
  EXPECT_EQ(h.public_key, identity->public_key);
  EXPECT_EQ(text_of(h.structure, "nom"), "Union des maraîchers du fleuve");
  // The identity objects are left out of this count on both sides.
  EXPECT_EQ(h.enregistrements, store::backup_record_count(*s.kv));
  const Record& donnees = check.package->backup.sauvegarde["donnees"];
  EXPECT_TRUE(donnees.contains(keys::identite));
  EXPECT_FALSE(donnees.contains(keys::identiteCle));
  const std::string text = exported();
  // Searches the whole file, header included, since the check on donnees above covers the payload
  // alone.
  EXPECT_EQ(text.find(text_of(*store::read_object(*s.kv, keys::identiteCle), "cleSecrete")), std::string::npos);
}

TEST_F(PackageTest, EveryDamageIsRefusedWithItsReason) {
  const std::string good = exported();
  const std::size_t header_at = good.find('\n') + 1;
  // The file is a first line, a header line, a signature line, then the payload. The inner search
  // finds the end of the header and the outer one the end of the signature.
  const std::size_t payload_at = good.find('\n', good.find('\n', header_at) + 1) + 1;
  auto with_byte = [&](std::size_t at) {
    std::string t = good;
    // Swapping to 'b' when the byte is already 'a' guarantees a real change.
    t[at] = t[at] == 'a' ? 'b' : 'a';
    return t;
  };
  std::string other_version = good;
  // Both texts are 17 characters long, so nothing else moves. The header is not signed again, yet
  // the version is the reason expected, so it must be checked before the signature.
  other_version.replace(other_version.find("\"versionFormat\":1"), 17, "\"versionFormat\":9");
  // Signed by another key: the header names the new key, but the signature is the old one's.
  std::string other_key = good;
  {
    TempStore t;
    auto id = store::ensure_identity(*t.kv);
    const std::string old_b64 = store::to_base64(store::read_identity(*s.kv)->public_key);
    other_key.replace(other_key.find(old_b64), old_b64.size(), store::to_base64(id.identity->public_key));
  }
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  };
  // The reasons tell the layers apart: a changed header fails the signature, a changed payload
  // fails its fingerprint. Cutting 40 characters into the header loses the line ends that follow,
  // hence "tronqué". The payload offset lands about a third of the way in: with a size of 3000 and
  // a payload at 600, it is 600 + 1000 - 200 = 1400.
  const std::vector<Case> cases = {
      {"not a package", "{\"format\":\"zekora-sauvegarde\"}", "n'est pas un paquet"},
      {"cut in the header", good.substr(0, header_at + 40), "tronqué"},
      {"cut in the payload", good.substr(0, good.size() - 100), "empreinte"},
      {"header byte changed", with_byte(header_at + 60), "Signature invalide"},
      {"payload byte changed", with_byte(payload_at + good.size() / 3 - payload_at / 3), "empreinte"},
      {"signature byte changed", with_byte(good.find('\n', header_at) + 5), "Signature"},
      {"unknown format version", other_version, "Version de format"},
      {"another key", other_key, "Signature invalide"},
  };
  for (const Case& c : cases) {
    auto check = consolidation::verify_package(c.text);
    EXPECT_FALSE(check.package) << c.name;
    EXPECT_NE(check.error.find(c.reason), std::string::npos) << c.name << ": " << check.error;
  }
  // The untouched text still passes, so the refusals above come from the damage and not from the
  // export.
  EXPECT_TRUE(consolidation::verify_package(good).package);
}

}  // namespace
