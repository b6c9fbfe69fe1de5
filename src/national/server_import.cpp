/*
 * Loads a consolidation package into the national PostgreSQL tables and lets an operator clear a
 * structure's registered key. An import verifies the package, restores its backup into a throwaway
 * local store, flattens the extract into two COPY texts, and only then opens a transaction that
 * locks the structure, compares the package with what is registered, deletes the old rows and
 * writes the new ones. The import_log row is inserted before BEGIN, so it outlives a ROLLBACK and
 * can still receive its outcome. Between imports, national.structures carries the state the next
 * package is compared with: key, export date and package hash.
 */
#include "national/server_import.h"

#include <sodium.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_set>

#include "core/commerce/pending_postings.h"
#include "core/consolidation/package.h"
#include "core/decision/national.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/identity.h"
#include "core/store/json_codec.h"
#include "core/store/keys.h"
#include "core/store/kv_store.h"

namespace jardinor::national {
namespace {

namespace fs = std::filesystem;

// The function-local static is built at first use and shared by set_import_hook and step. No lock
// guards it, so install the hook before imports start.
std::function<void(std::string_view)>& hook() {
  static std::function<void(std::string_view)> h;
  return h;
}
// With no hook installed, the normal case, this does nothing. A hook that blocks holds the import
// at that step, with its transaction and lock still open.
void step(std::string_view name) {
  if (hook()) hook()(name);
}

std::string hex_of(std::string_view bytes) {
  // sodium_bin2hex writes two lowercase digits per byte plus a closing NUL, hence the extra
  // character, which pop_back then drops: 32 bytes need a buffer of 65 and give 64 digits.
  // import_package compares this text with PostgreSQL's encode(..., 'hex'), which is lowercase
  // too.
  std::string out(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  out.pop_back();
  return out;
}

// jsonb holds no U+0000: such an escape becomes U+FFFD, the rest is kept as stored.
std::string jsonb_text(std::string text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (text[i + 1] == 'u' && text.compare(i + 2, 4, "0000") == 0) text.replace(i + 2, 4, "fffd");
    ++i;  // the escaped character
  }
  return text;
}

// Each field ends with a tab, the last one of a row included; end_row relies on that.
void field(std::string& out, std::string_view v) {
  append_copy_field(out, v);
  out += '\t';
}
// A missing value, a NaN and an infinity all become NULL. Seventeen significant digits are enough
// for a double to read back as the same value, for example 0.1 goes out as 0.10000000000000001,
// and the longest such text fits the buffer.
void field(std::string& out, const std::optional<double>& v) {
  if (v && std::isfinite(*v)) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", *v);
    out += buf;
  } else {
    append_copy_null(out);
  }
  out += '\t';
}
void flag(std::string& out, bool v) {
  out += v ? "t" : "f";
  out += '\t';
}
// Turns the tab left by the last field into the row's newline. At least one field must have been
// written, since back() needs a non-empty string.
void end_row(std::string& out) { out.back() = '\n'; }

// The two texts feed kCopyRecords and kCopyCollections; the counts go to the log, the structures
// table and the outcome.
struct Rows {
  std::string records, collections;
  long long record_count = 0;
  int collection_count = 0;
};

// The structure's records, read into a store of their own by the readers the
// local screens use, as COPY rows.
Rows rows_of(const consolidation::VerifiedPackage& p, std::string* error) {
  // Failure is told only through *error, which the caller passes in empty and tests afterwards;
  // the Rows returned is then empty.
  Rows out;
  std::string why;
  // A store file of its own in the temporary folder, removed once read.
  struct Scratch {
    fs::path dir;
    // Runs on every way out, early returns included. The error_code overload keeps a failed
    // removal from throwing inside a destructor. The store is declared after scratch, so it is
    // destroyed first and its folder goes last.
    ~Scratch() {
      std::error_code ec;
      if (!dir.empty()) fs::remove_all(dir, ec);
    }
  } scratch;
  std::error_code ec;
  scratch.dir = fs::temp_directory_path(ec) / ("jardinor-import-" + store::new_record_id());
  fs::create_directories(scratch.dir, ec);
  if (ec) {
    *error = "dossier temporaire indisponible (" + ec.message() + ")";
    return out;
  }
  auto kv = store::KvStore::open((scratch.dir / store::kStoreFileName).string(), &why);
  if (!kv) {
    *error = why;
    return out;
  }
  // Only string entries of the backup are restored; an entry of another JSON type is left out of
  // the store.
  std::vector<std::pair<std::string, std::optional<std::string>>> texts;
  const Record& donnees = p.backup.sauvegarde["donnees"];
  for (auto it = donnees.begin(); it != donnees.end(); ++it)
    if (it.value().is_string()) texts.emplace_back(it.key(), it.value().get<std::string>());
  if (!kv->apply_restore(texts)) {
    *error = kv->last_error();
    return out;
  }
  // A posting left half-done on the structure's PC is completed as its own
  // screens would complete it.
  commerce::complete_pending_postings(*kv);
  // Opened once the postings are completed, so the extract reads the store as they leave it.
  store::Collections data(*kv);
  const decision::NationalExtract extract = decision::national_extract(data);
  const std::string& sid = p.header.structure_id;
  // Holds the ids met in the current collection and is cleared when the collection name changes.
  // This counts on the extract giving each collection's rows together: a collection split in two
  // runs would have its duplicates missed.
  std::unordered_set<std::string> ids;
  std::string current;
  for (const decision::TypedRow& t : extract.rows) {
    if (t.collection != current) {
      ids.clear();
      current = t.collection;
    }
    std::string rid;
    if (t.object && has_text(*t.record, "id")) rid = text_of(*t.record, "id");
    // A record keeps its own id only if it is non-empty, does not start with '@' and is the first
    // with that id in its collection. Others are named by position: with "a7" at positions 3 and
    // 9, the first stays "a7" and the second becomes "@9". Reserving '@' keeps these names from
    // meeting a record's own id.
    if (rid.empty() || rid[0] == '@' || !ids.insert(rid).second) rid = "@" + std::to_string(t.position);
    std::string& o = out.records;
    // COPY matches fields to columns by position alone, so these 25 calls must keep the order of
    // the list in kCopyRecords. The names differ in places: t.region fills region_n, and
    // t.departement_name fills departement.
    field(o, sid);
    field(o, t.collection);
    field(o, rid);
    field(o, std::to_string(t.position));
    field(o, jsonb_text(store::dump_json(*t.record)));
    flag(o, t.object);
    flag(o, t.strict);
    flag(o, t.located);
    flag(o, t.own_departement);
    field(o, t.region);
    field(o, t.departement);
    field(o, t.commune);
    field(o, t.departement_name);
    field(o, t.commune_name);
    field(o, t.espece);
    field(o, t.espece_key);
    field(o, t.produit);
    field(o, t.unite);
    field(o, t.surface);
    field(o, t.quantite);
    field(o, t.seuil);
    field(o, t.statut);
    field(o, t.kg);
    field(o, t.rendement);
    field(o, t.plants_perdus);
    end_row(o);
    ++out.record_count;
  }
  for (const decision::CollectionState& s : extract.collections) {
    std::string& o = out.collections;
    field(o, sid);
    field(o, s.collection);
    // Any kind other than List or Object is stored as "illisible". server_bi flags a collection as
    // soon as one structure's state is not "liste".
    field(o, std::string_view(s.kind == decision::CollectionState::List     ? "liste"
                              : s.kind == decision::CollectionState::Object ? "objet"
                                                                            : "illisible"));
    field(o, std::to_string(s.rows));
    field(o, std::to_string(s.object_rows));
    if (s.kind == decision::CollectionState::Object)
      field(o, jsonb_text(store::dump_json(s.value)));
    else {
      // Only an Object keeps its value here. append_copy_null writes no separator, so the tab
      // end_row expects is added by hand.
      append_copy_null(o);
      o += '\t';
    }
    end_row(o);
    ++out.collection_count;
  }
  return out;
}

constexpr const char* kCopyRecords =
    "COPY national.records (structure_id, collection, record_id, position, record, is_object, strict, located, "
    "own_departement, region_n, departement_n, commune_n, departement, commune, espece, espece_n, produit, unite, "
    "surface, quantite, seuil, statut, quantite_kg, rendement, plants_perdus) FROM STDIN";
constexpr const char* kCopyCollections =
    "COPY national.collections (structure_id, collection, state, row_count, object_rows, value) FROM STDIN";

// The fallback is for messages and the log; the structures table receives the name as the header
// has it, even when empty.
std::string nom_of(const consolidation::PackageHeader& h) {
  std::string nom = text_of(h.structure, "nom");
  return nom.empty() ? std::string("sans nom") : nom;
}

}  // namespace

// Replaces the hook in place; an empty function switches it off.
void set_import_hook(std::function<void(std::string_view)> h) { hook() = std::move(h); }

// Call it with no transaction open on c: the log row must commit on its own before BEGIN, or a
// ROLLBACK would take it away too.
ImportOutcome import_package(Connection& c, const fs::path& file) {
  ImportOutcome out;
  const std::string name = file.filename().string();
  // For a refusal that comes before any log row exists: it writes a finished row in one go, with
  // NULL for an unknown id, hash or name.
  auto log_refusal = [&](const std::optional<std::string>& id, const std::string& hash, const std::string& message) {
    c.query("INSERT INTO national.import_log (file_name, file_hash, structure_id, structure_nom, outcome, message, "
            "finished_at) VALUES ($1, $2, $3::uuid, $4, 'refusé', $5, now())",
            {name, hash.empty() ? std::nullopt : std::optional<std::string>(hash), id,
             out.structure_nom.empty() ? std::nullopt : std::optional<std::string>(out.structure_nom), message});
  };

  // Nothing of the package is read before its signature and hash are checked.
  auto check = consolidation::verify_package_at(file);
  // The header of a package that failed verification is not used, so neither its structure nor its
  // hash reaches the log.
  if (!check.package) {
    out.status = ImportStatus::Refused;
    out.message = "Paquet « " + name + " » refusé : " + check.error;
    log_refusal(std::nullopt, {}, out.message);
    return out;
  }
  // p and h point into check, which therefore has to live until the function returns.
  const consolidation::VerifiedPackage& p = *check.package;
  const consolidation::PackageHeader& h = p.header;
  out.structure_id = h.structure_id;
  out.structure_nom = nom_of(h);
  const std::string key_hex = hex_of(h.public_key);
  const std::string fingerprint = store::key_fingerprint(h.public_key);

  std::string error;
  // The backup is read and flattened before BEGIN, so this local work holds neither the
  // structure's lock nor a transaction.
  Rows rows = rows_of(p, &error);
  if (!error.empty()) {
    out.status = ImportStatus::Failed;
    out.message = "Paquet « " + name + " » non importé : lecture de son contenu impossible (" + error + ").";
    return out;
  }

  // Commits by itself with the outcome 'en cours'. An import cut off before its end, by a lost
  // connection for instance, leaves the row in that state.
  Result logged = c.query(
      "INSERT INTO national.import_log (file_name, file_hash, structure_id, structure_nom, exported_at, outcome) "
      "VALUES ($1, $2, $3::uuid, $4, $5::timestamptz, 'en cours') RETURNING id",
      {name, p.file_hash, h.structure_id, out.structure_nom, h.exporte_le});
  if (!logged.ok()) {
    out.status = ImportStatus::Failed;
    out.message = "Paquet « " + name + " » non importé : le serveur national ne répond pas (" + logged.error() +
                  "). Le schéma est-il initialisé (--init) ?";
    return out;
  }
  const std::string log_id = logged.text(0, 0);
  // Call it after the ROLLBACK: PostgreSQL rejects statements in a failed transaction, and in a
  // live one the update would be undone with the rest.
  auto finish_log = [&](const char* outcome, const std::string& message) {
    c.query("UPDATE national.import_log SET outcome = $2, message = $3, finished_at = now() WHERE id = $1",
            {log_id, std::string(outcome), message});
  };
  // ROLLBACK comes first so that the log update runs outside the transaction. After a failed BEGIN
  // there is nothing to undo and the command changes nothing.
  auto lost = [&](const std::string& why) {
    c.exec("ROLLBACK");
    out.status = ImportStatus::Failed;
    out.message = "Import du paquet « " + name + " » interrompu : " + why +
                  ". La transaction est annulée : rien de ce paquet n'a été importé, la structure garde ses "
                  "données précédentes.";
    if (c.alive()) finish_log("échec", out.message);
    return out;
  };
  // Same path as lost, for a package that breaks a rule while the server works normally; the
  // structure's previous rows stand.
  auto refuse = [&](const std::string& why) {
    c.exec("ROLLBACK");
    out.status = ImportStatus::Refused;
    out.message = "Paquet « " + name + " » refusé : " + why;
    finish_log("refusé", out.message);
    return out;
  };

  // The advisory lock taken next belongs to this transaction, so COMMIT or ROLLBACK releases it.
  // It also covers a structure's first import, when FOR UPDATE finds no row to lock.
  if (!c.exec("BEGIN").ok()) return lost("la connexion au serveur national a été perdue");
  // One import per structure at a time: a second one waits here.
  Result lock = c.query("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {h.structure_id});
  if (!lock.ok()) return lost(lock.error());
  step("verrou");
  // The server compares the dates as instants, so 10:00Z and 12:00+02:00 of one day count as
  // equal. FOR UPDATE also makes a rekey of this structure wait for the end of the import.
  Result known = c.query(
      "SELECT encode(public_key, 'hex'), key_fingerprint, exported_at, package_hash, $2::timestamptz <= exported_at "
      "FROM national.structures WHERE structure_id = $1::uuid FOR UPDATE",
      {h.structure_id, h.exporte_le});
  if (!known.ok()) return lost(known.error());
  if (known.rows() == 1) {
    // Tested before the key and date rules: the same package has an equal export date, which the
    // date rule would refuse. After a rekey it still ends here, leaving the key cleared until a
    // different package arrives.
    if (known.text(0, 3) == p.file_hash) {
      c.exec("ROLLBACK");
      out.status = ImportStatus::AlreadyImported;
      out.message = "Paquet « " + name + " » déjà importé (structure " + out.structure_nom + ") : rien n'a changé.";
      finish_log("déjà importé", out.message);
      return out;
    }
    // A NULL key means the structure was re-registered: this package's key is accepted, whichever
    // it is, and the upsert below stores it.
    if (!known.null(0, 0) && known.text(0, 0) != key_hex)
      return refuse("il est signé par une autre clé (empreinte " + fingerprint + ") que celle enregistrée pour la "
                    "structure " + out.structure_nom + " (" + h.structure_id + ", empreinte " + known.text(0, 1) +
                    "). Si cette structure a vraiment changé de clé (nouvel ordinateur, réinstallation), un "
                    "opérateur doit d'abord l'enregistrer à nouveau : jardinor --national-server … --rekey " +
                    h.structure_id + ".");
    // Still applies after a rekey, which leaves exported_at as it was.
    if (known.boolean(0, 4))
      return refuse("il a été exporté le " + h.exporte_le + ", mais le serveur a déjà un paquet de la structure " +
                    out.structure_nom + " exporté le " + known.text(0, 2) + " ; un paquet plus ancien ne remplace "
                    "jamais un plus récent.");
  }
  // The structure's records are replaced whole.
  for (const char* sql : {"DELETE FROM national.records WHERE structure_id = $1::uuid",
                          "DELETE FROM national.facts WHERE structure_id = $1::uuid",
                          "DELETE FROM national.collections WHERE structure_id = $1::uuid"}) {
    // The deletes belong to the transaction, so other connections keep reading the previous rows
    // until COMMIT.
    Result r = c.query(sql, {h.structure_id});
    if (!r.ok()) return lost(r.error());
  }
  if (!c.copy_in(kCopyRecords, rows.records, &error)) return lost(error);
  {
    // facts is a narrower copy of six collections, filled from the rows just copied; the raw
    // record, quantite_kg, rendement and plants_perdus stay in records only. The INSERT names no
    // columns, so the SELECT must follow the table's own column order.
    Result facts = c.query(
        "INSERT INTO national.facts SELECT structure_id, collection, position, is_object, strict, located, "
        "own_departement, region_n, departement_n, commune_n, departement, commune, espece, espece_n, produit, unite, "
        "surface, quantite, seuil, statut FROM national.records WHERE structure_id = $1::uuid AND collection = "
        "ANY($2::text[])",
        {h.structure_id, "{" + std::string(keys::maraichers) + "," + keys::exploitations + "," + keys::cultures + "," +
                             keys::production + "," + keys::stocks + "," + keys::transformation + "}"});
    if (!facts.ok()) return lost(facts.error());
  }
  step("lignes");
  if (!c.copy_in(kCopyCollections, rows.collections, &error)) return lost(error);
  // EXCLUDED is the row that would have been inserted. Overwriting public_key changes nothing for
  // a known key and registers the new one after a rekey.
  Result upsert = c.query(
      "INSERT INTO national.structures (structure_id, nom, structure, public_key, key_fingerprint, exported_at, "
      "imported_at, package_hash, app_version, records) VALUES ($1::uuid, $2, $3::jsonb, decode($4, 'hex'), $5, "
      "$6::timestamptz, now(), $7, $8, $9) ON CONFLICT (structure_id) DO UPDATE SET nom = EXCLUDED.nom, "
      "structure = EXCLUDED.structure, public_key = EXCLUDED.public_key, key_fingerprint = EXCLUDED.key_fingerprint, "
      "exported_at = EXCLUDED.exported_at, imported_at = EXCLUDED.imported_at, package_hash = EXCLUDED.package_hash, "
      "app_version = EXCLUDED.app_version, records = EXCLUDED.records",
      {h.structure_id, text_of(h.structure, "nom"), jsonb_text(store::dump_json(h.structure)), key_hex, fingerprint,
       h.exporte_le, p.file_hash, h.version_application, std::to_string(rows.record_count)});
  if (!upsert.ok()) return lost(upsert.error());
  out.records = rows.record_count;
  out.status = ImportStatus::Imported;
  out.message = "Paquet « " + name + " » importé : structure " + out.structure_nom + ", " +
                std::to_string(rows.record_count) + " enregistrement(s).";
  // Unlike finish_log, this runs inside the transaction, so the log says 'importé' only if the
  // data is committed with it. If COMMIT fails, the row is back to 'en cours' and lost can then
  // mark it.
  Result noted = c.query(
      "UPDATE national.import_log SET outcome = 'importé', message = $2, records = $3, collections = $4, "
      "finished_at = now() WHERE id = $1",
      {log_id, out.message, std::to_string(rows.record_count), std::to_string(rows.collection_count)});
  if (!noted.ok()) return lost(noted.error());
  // The last point where the whole import can still be rolled back.
  step("avant-validation");
  Result commit = c.exec("COMMIT");
  if (!commit.ok()) return lost("la connexion au serveur national a été perdue (" + commit.error() + ")");
  return out;
}

// Clears the key alone: records, fingerprint, package hash and export date stay. The id is
// compared as text, so a malformed one matches no row instead of failing a cast; it has to be
// written as PostgreSQL prints a uuid, in lowercase with dashes.
RekeyOutcome rekey_structure(Connection& c, const std::string& structure_id) {
  RekeyOutcome out;
  Result r = c.query(
      "UPDATE national.structures SET public_key = NULL WHERE structure_id::text = $1 RETURNING nom, key_fingerprint",
      {structure_id});
  if (!r.ok()) {
    out.message = "Réenregistrement impossible : " + r.error();
    return out;
  }
  if (r.rows() == 0) {
    out.message = "Structure inconnue du serveur national : " + structure_id + ".";
    return out;
  }
  out.ok = true;
  out.message = "Structure " + r.text(0, 0) + " (" + structure_id + ") réenregistrée : la clé de son prochain paquet "
                "sera enregistrée comme la sienne.";
  // No package is involved, hence the empty file name. The result of this insert does not alter
  // the outcome, already set from the UPDATE.
  c.query("INSERT INTO national.import_log (file_name, structure_id, structure_nom, outcome, message, finished_at) "
          "VALUES ('', $1::uuid, $2, 'clé réinitialisée', $3, now())",
          {structure_id, r.text(0, 0), out.message});
  return out;
}

}  // namespace jardinor::national
