/*
 * Builds a signed text package from the store, writes it to disk, and checks such a package before
 * giving back its contents. The text is a mark line, a one-line JSON header, a base64 signature
 * line, then the backup up to the end. The signature covers only the mark and the header, but the
 * header carries the SHA-256 of the backup, which ties the content to it as well. export_package
 * relies on build_package, and verify_package_at on verify_package; writer and reader share
 * signed_message, so a change of layout must be made on both sides.
 */
#include "core/consolidation/package.h"

#include <sodium.h>

#include <fstream>
#include <system_error>

#include "core/decision/sources.h"
#include "core/model/numbers.h"
#include "core/shell/structure.h"
#include "core/store/identity.h"
#include "core/store/json_codec.h"
#include "core/store/keys.h"

namespace jardinor::consolidation {
namespace {

namespace fs = std::filesystem;

// The callback is optional: an empty one is skipped.
void report(const Progress& p, double f) {
  if (p) p(f);
}

// The exact bytes that are signed: mark, line feed, header line, with no line feed at the end.
// Signing and checking must both go through here, as one differing byte makes the signature
// invalid.
std::string signed_message(std::string_view header_line) {
  std::string m(kMark);
  m += '\n';
  m += header_line;
  return m;
}

// verify_package looks these fields up by the same names, so a key renamed here must be renamed
// there too.
Record header_record(const PackageHeader& h) {
  Record r = Record::object();
  r["format"] = "zekora-consolidation";
  r["versionFormat"] = h.version_format;
  r["structureId"] = h.structure_id;
  r["structure"] = h.structure;
  r["exporteLe"] = h.exporte_le;
  Record app = Record::object();
  app["id"] = "jardinor";
  app["nom"] = shell::kProductName;
  app["version"] = h.version_application;
  r["application"] = std::move(app);
  r["clePublique"] = store::to_base64(h.public_key);
  r["empreinte"] = h.empreinte;
  r["controle"] = h.controle;
  r["enregistrements"] = h.enregistrements;
  return r;
}

PackageCheck refused(std::string why) {
  PackageCheck c;
  c.error = std::move(why);
  return c;
}

// Lower case only, because the hashes are compared as text.
bool is_hex64(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Checks the 8-4-4-4-12 layout in lower-case hexadecimal; the version and variant digits are not
// looked at.
bool is_uuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (c == '-')) return false;
    if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The next line of `text` from `at` (without its line feed); nullopt when
// there is no line feed.
std::optional<std::string_view> line_at(std::string_view text, std::size_t& at) {
  // `at` moves past the line feed only when one is found: from 0 in "ab\ncd" it returns "ab" and
  // leaves `at` at 3. A carriage return stays part of the line.
  const std::size_t end = text.find('\n', at);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(at, end - at);
  at = end + 1;
  return line;
}

}  // namespace

std::string package_file_name(std::string_view structure_name, std::string_view local_date) {
  // Accents and apostrophes go the way name matching takes them; anything
  // else that is not a plain letter or digit becomes a hyphen.
  const std::string key = decision::name_key(structure_name);
  // A run of other characters gives a single hyphen, and none at the start: a key "ferme & verger"
  // becomes "ferme-verger".
  std::string slug;
  for (unsigned char c : key) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (plain)
      slug += static_cast<char>(c);
    else if (!slug.empty() && slug.back() != '-')
      slug += '-';
    // The cut can fall just after a hyphen; the loop below removes it.
    if (slug.size() >= 60) break;
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  if (slug.empty()) slug = "structure";
  // Keeping only digits and hyphens means no path separator can enter the file name through the
  // date.
  std::string date;
  for (char c : local_date)
    if ((c >= '0' && c <= '9') || c == '-') date += c;
  return "consolidation-" + slug + "-" + date + kExtension;
}

// The order matters: the identity comes first, the backup is hashed into the header, the header is
// signed, and only then is the text put together. Once the identity is loaded, the returns below
// are each preceded by wiping the secret key from memory.
BuiltPackage build_package(store::KvStore& kv, model::clock::TimePoint at, const Progress& progress) {
  BuiltPackage out;
  report(progress, 0.02);
  auto identity = store::ensure_identity(kv);
  if (!identity.identity) {
    out.error = identity.error;
    return out;
  }
  store::StructureIdentity& id = *identity.identity;
  report(progress, 0.05);
  // One read of the store, without the secret key.
  store::BackupFile backup = store::build_backup(kv, store::BackupKind::Manuelle, at, [](std::string_view key) {
    // True leaves the key out of the backup. verify_package refuses a package that contains it.
    return key == keys::identiteCle;
  });
  // Tested before signing, so a store known to be damaged never yields a signed package.
  if (kv.damaged()) {
    sodium_memzero(id.secret_key.data(), id.secret_key.size());
    out.error = "le fichier de données est endommagé, le paquet serait incomplet.";
    return out;
  }
  report(progress, 0.6);
  PackageHeader& h = out.header;
  h.structure_id = id.id;
  store::Collections data(kv);
  h.structure = shell::read_structure(data);
  h.exporte_le = model::clock::iso_utc(at);
  h.version_application = shell::kVersion;
  h.version_format = kFormatVersion;
  h.public_key = id.public_key;
  // Hash of the very bytes appended after the signature line; they must not be changed between
  // here and there.
  h.empreinte = store::sha256_hex(backup.contenu);
  h.controle = backup.controle;
  h.enregistrements = backup.enregistrements;
  // Has to remain a single line, since the reader ends the header at the first line feed.
  const std::string header_line = store::dump_json(header_record(h));
  report(progress, 0.75);

  const std::string message = signed_message(header_line);
  unsigned char signature[crypto_sign_BYTES];
  // The length output is not asked for: a detached signature has the fixed size crypto_sign_BYTES.
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       reinterpret_cast<const unsigned char*>(id.secret_key.data()));
  sodium_memzero(id.secret_key.data(), id.secret_key.size());

  std::string& text = out.text;
  text.reserve(backup.contenu.size() + header_line.size() + 200);
  text += kMark;
  text += '\n';
  text += header_line;
  text += '\n';
  text += store::to_base64(std::string_view(reinterpret_cast<const char*>(signature), sizeof signature));
  text += '\n';
  text += backup.contenu;
  // The file name takes the local day while the header holds the same instant in UTC, so the two
  // days can differ around midnight.
  out.file_name = package_file_name(text_of(h.structure, "nom"), model::clock::local_date(at));
  report(progress, 0.85);
  return out;
}

// Only works out the path; the folder itself is created by export_package. A "Documents" that
// cannot be examined counts as absent.
fs::path default_package_folder(const fs::path& profile) {
  std::error_code ec;
  auto documents = profile / "Documents";
  auto base = fs::is_directory(documents, ec) ? documents : profile;
  return base / "ZEKORA Consolidation";
}

ExportOutcome export_package(store::KvStore& kv, const fs::path& target, const Progress& progress) {
  ExportOutcome out;
  BuiltPackage built = build_package(kv, model::clock::now(), progress);
  if (!built.ok()) {
    out.error = built.error;
    return out;
  }
  out.header = built.header;
  std::error_code ec;
  fs::path file = target;
  // A name with an extension is the file; anything else is a folder.
  const bool folder = target.empty() || fs::is_directory(target, ec) || !target.has_extension();
  if (folder) {
    fs::create_directories(target, ec);
    if (ec) {
      out.error = "Impossible de créer le dossier « " + target.string() + " » : " + ec.message();
      return out;
    }
    file = target / built.file_name;
  }
  // Written beside, then renamed: a package is never found half written.
  fs::path partial = file;
  // Added to the full name, so the partial file sits in the same folder and the final step is a
  // rename, not a copy between disks.
  partial += ".partiel";
  {
    std::ofstream o(partial, std::ios::binary | std::ios::trunc);
    // The flush is tested because an error met while the destructor closes the stream would go
    // unnoticed. On failure the stream is closed before the removal, as Windows may refuse to
    // delete an open file.
    if (!o.write(built.text.data(), static_cast<std::streamsize>(built.text.size())) || !(o.flush())) {
      o.close();
      fs::remove(partial, ec);
      out.error = "Écriture impossible dans « " + file.string() + " ».";
      return out;
    }
  }
  // The stream is closed by now, since its block has ended. A file already bearing this name is
  // replaced.
  fs::rename(partial, file, ec);
  if (ec) {
    fs::remove(partial, ec);
    out.error = "Écriture impossible dans « " + file.string() + " ».";
    return out;
  }
  report(progress, 1.0);
  out.path = file.string();
  return out;
}

// Checks run from the outside in: size, mark, header, signature, header fields, content hash, then
// the backup itself. The first failure returns its French message, and a package is returned only
// when all of them pass.
PackageCheck verify_package(std::string_view text) {
  if (text.size() > kPackageMaxBytes) return refused("Paquet trop volumineux.");
  std::size_t at = 0;
  auto mark = line_at(text, at);
  if (!mark || *mark != kMark) return refused("Ce fichier n'est pas un paquet de consolidation ZEKORA.");
  auto header_line = line_at(text, at);
  // When the header has no line feed, `at` has not moved and this call fails too, so one test
  // covers both lines.
  auto signature_line = line_at(text, at);
  if (!header_line || !signature_line) return refused("Paquet tronqué : l'en-tête ou la signature manque.");
  auto parsed = store::parse_json(*header_line);
  if (!parsed || !parsed->is_object() || text_of(*parsed, "format") != "zekora-consolidation")
    return refused("En-tête du paquet illisible.");
  const Record& hr = *parsed;
  const Record* version = field_of(hr, "versionFormat");
  // Tested ahead of the signature so that a package in another format gets its own message. The
  // version must be a JSON integer: a text or a decimal number is refused.
  if (!version || !version->is_number_integer() || version->get<long long>() != kFormatVersion) {
    std::string shown = version ? store::dump_json(*version) : std::string("absente");
    return refused("Version de format de paquet inconnue (" + shown +
                   ") : ce paquet vient d'une autre version de ZEKORA Jardinor.");
  }
  auto public_key = store::from_base64(text_of(hr, "clePublique"));
  auto signature = store::from_base64(*signature_line);
  // libsodium reads fixed lengths from these buffers, so both sizes must be right before the call
  // below.
  if (!public_key || public_key->size() != crypto_sign_PUBLICKEYBYTES || !signature ||
      signature->size() != crypto_sign_BYTES)
    return refused("Signature ou clé publique illisible.");
  // Uses the header line as received, not the parsed record written out again, whose bytes could
  // differ.
  const std::string message = signed_message(*header_line);
  // sodium_init returns 1 when the library is already initialised, so only a negative value is a
  // failure. The key comes from the header itself: success shows that its holder signed this
  // header, not which structure that holder is.
  if (sodium_init() < 0 ||
      crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                  reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                  reinterpret_cast<const unsigned char*>(public_key->data())) != 0)
    return refused("Signature invalide : l'en-tête a été modifié ou n'a pas été signé par la clé qu'il annonce.");

  PackageHeader h;
  h.structure_id = text_of(hr, "structureId");
  if (const Record* s = field_of(hr, "structure"); s && s->is_object()) h.structure = *s;
  h.exporte_le = text_of(hr, "exporteLe");
  if (const Record* app = field_of(hr, "application"); app && app->is_object())
    h.version_application = text_of(*app, "version");
  h.version_format = kFormatVersion;
  h.public_key = std::move(*public_key);
  h.empreinte = text_of(hr, "empreinte");
  h.controle = text_of(hr, "controle");
  if (const Record* n = field_of(hr, "enregistrements"); n && n->is_number_integer()) h.enregistrements = n->get<long long>();
  if (!is_uuid(h.structure_id)) return refused("Identifiant de structure invalide dans l'en-tête.");
  // Checks the shape only: YYYY-MM-DDTHH:MM:SS.mmmZ has 24 characters with the T at index 10. The
  // size comes first, as it makes the two accesses after it valid.
  if (h.exporte_le.size() != 24 || h.exporte_le[10] != 'T' || h.exporte_le.back() != 'Z')
    return refused("Instant d'export invalide dans l'en-tête.");
  if (!is_hex64(h.empreinte) || !is_hex64(h.controle)) return refused("Empreinte du contenu absente de l'en-tête.");

  // Everything after the line feed of the signature, further line feeds included; one extra byte
  // at the end changes the hash.
  const std::string_view payload = text.substr(at);
  if (store::sha256_hex(payload) != h.empreinte)
    return refused("Contenu tronqué ou modifié : son empreinte ne correspond pas à celle de l'en-tête signé.");
  store::BackupCheck backup = store::check_backup_file(payload);
  if (!backup.backup) return refused("Contenu refusé : " + backup.error);
  // The backup carries its own control value, which must also be the one that was signed.
  if (text_of(backup.backup->sauvegarde, "controle") != h.controle)
    return refused("Contenu refusé : son contrôle d'intégrité n'est pas celui de l'en-tête signé.");
  // The secret key has no business in a package; one that carries it is not ours.
  if (const Record* d = field_of(backup.backup->sauvegarde, "donnees"); d && d->contains(keys::identiteCle))
    return refused("Paquet refusé : il contient la clé secrète de la structure.");

  VerifiedPackage v;
  v.header = std::move(h);
  // Covers the whole text, mark and signature included, unlike `empreinte`, which covers only the
  // content.
  v.file_hash = store::sha256_hex(text);
  v.backup = std::move(*backup.backup);
  PackageCheck c;
  c.package = std::move(v);
  return c;
}

PackageCheck verify_package_at(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return refused(fs::exists(path) ? "fichier illisible." : "fichier introuvable.");
  // The limit is applied before the buffer is allocated, so an oversized file is never loaded.
  if (size > kPackageMaxBytes) return refused("Paquet trop volumineux.");
  std::ifstream in(path, std::ios::binary);
  std::string text(size, '\0');
  // A file that became shorter since its size was taken makes the read fail and is reported as
  // unreadable.
  if (!in || !in.read(text.data(), static_cast<std::streamsize>(size))) return refused("fichier illisible.");
  return verify_package(text);
}

// Meant for an outcome without error: export_package fills in `path` only at its last step.
std::string export_done_message(const ExportOutcome& outcome) {
  return "Paquet de consolidation enregistré : " +
         model::format_number(static_cast<double>(outcome.header.enregistrements), 0) + " enregistrement(s) dans « " +
         outcome.path + " ».";
}

}  // namespace jardinor::consolidation
