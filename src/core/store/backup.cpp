/*
 * Writes the key-value store into one JSON file with a SHA-256 of its data part, checks such a
 * file and puts it back. build_backup lays out the text, make_backup hands it to the caller's save
 * function and notes the date once it is stored. A restore starts from the CheckedBackup that
 * check_backup_file returns; restore_backup first saves the present data, then applies the file in
 * one transaction. Writer and checker must turn the data object into the same bytes, or the
 * checksums no longer agree. The bookkeeping keys stay out of copies, counts and restores, as they
 * describe the backups of this store.
 */
#include "core/store/backup.h"

#include "core/store/held.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/store/json_codec.h"
#include "core/store/keys.h"

namespace jardinor::store {
namespace {

// This mark and the product id below are written by build_backup and compared by
// check_backup_file. Changing either makes the files saved before unreadable to the check.
constexpr const char* kFormat = "zekora-sauvegarde";
constexpr const char* kProductId = "jardinor";
constexpr const char* kProductName = "ZEKORA Jardinor";
constexpr int kMaxFileDepth = 512;

// ---- Standard JSON text -------------------------------------------------


size_t json_string_length(std::string_view s) {
  // Two quotes, one more byte for a short escape and five more for another control character,
  // which needs six. The three characters a, quote and newline give 3 + 2 + 1 + 1 = 7. The result
  // only sizes a reserve, so a difference from append_json_string would cost a reallocation, not a
  // wrong file.
  size_t n = s.size() + 2;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
      n += 1;
    else if (c < 0x20)
      n += 5;
  }
  return n;
}

std::string sha256_hex(std::string_view bytes) {
  static const bool ready = sodium_init() >= 0;  // the hash works either way; init picks the fastest code
  (void)ready;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // sodium_bin2hex ends its text with a zero byte, hence the extra place; the returned string
  // leaves it out and has 64 characters.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex, crypto_hash_sha256_BYTES * 2);
}

// SHA-256 of a JSON object text written member by member. Each string is
// escaped into one reused buffer, so hashing a 50 MB store allocates no
// second copy of it.
class ObjectHash {
 public:
  // Order of use: construct, call member for each entry, then hex once. hex finalises the state,
  // so nothing may be added after it.
  ObjectHash() {
    static const bool ready = sodium_init() >= 0;  // the hash works either way; init picks the fastest code
    (void)ready;
    crypto_hash_sha256_init(&state_);
    feed("{");
  }
  // The counter is still 0 for the first member, which therefore gets no comma. Two members give
  // {"a":"1","b":"2"} with no spaces, the layout build_backup writes; a change to one must be made
  // in the other.
  void member(std::string_view name, std::string_view value) {
    if (members_++) feed(",");
    escaped(name);
    feed(":");
    escaped(value);
  }
  size_t length() const { return length_ + 1; }  // with the closing brace
  std::string hex() {
    feed("}");
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state_, digest);
    char out[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(out, sizeof out, digest, sizeof digest);
    return std::string(out, crypto_hash_sha256_BYTES * 2);
  }

 private:
  void feed(std::string_view bytes) {
    crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    length_ += bytes.size();
  }
  void escaped(std::string_view s) {
    scratch_.clear();
    append_json_string(scratch_, s);
    feed(scratch_);
  }
  crypto_hash_sha256_state state_;
  std::string scratch_;
  size_t length_ = 0;
  size_t members_ = 0;
};

// ---- Record counting ----------------------------------------------------

// Counts the elements of a top-level JSON array without building it. The
// parse is iterative, so no nesting depth can exhaust the stack; `limit`
// stops it early when only "at least n" matters.
struct ElementCounter : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ElementCounter> {
  // Number of containers open around the current value. The start handlers call value() before
  // raising it, so an object or array inside the root array is counted at depth 1 just like a
  // plain number.
  int depth = 0;
  bool root_is_array = false;
  long long count = 0;
  long long limit = -1;
  // [[1,2],{"a":3}] counts 2, since the inner values sit deeper than 1. Returning false makes the
  // reader stop: with a limit of 1 it does so at the first element.
  bool value() {
    if (depth == 1 && root_is_array) ++count;
    return limit < 0 || count < limit;
  }
  bool Default() { return value(); }
  bool Key(const char*, rapidjson::SizeType, bool) { return true; }
  bool StartObject() {
    bool go = value();
    ++depth;
    return go;
  }
  bool EndObject(rapidjson::SizeType) {
    --depth;
    return true;
  }
  bool StartArray() {
    if (depth == 0) root_is_array = true;
    bool go = value();
    ++depth;
    return go;
  }
  bool EndArray(rapidjson::SizeType) {
    --depth;
    return true;
  }
};

// An empty text, a text that is not JSON and one whose root is not an array all count 0, so a key
// holding a single object adds nothing to the number of records.
long long count_records(std::string_view text, long long limit = -1) {
  if (text.empty()) return 0;
  ElementCounter counter;
  counter.limit = limit;
  rapidjson::Reader reader;
  rapidjson::MemoryStream ms(text.data(), text.size());
  auto result = reader.Parse<rapidjson::kParseIterativeFlag>(ms, counter);
  // When the reader stops at a number too big for it, the count starts over on the rewritten text,
  // if zero_mantissas_blanked gives one. Otherwise the error test below ends with 0.
  if (result.Code() == rapidjson::kParseErrorNumberTooBig) {
    if (auto blanked = zero_mantissas_blanked(text)) return count_records(*blanked, limit);
  }
  if (result.IsError()) {
    // Termination is the stop asked for by value() once the limit is reached, not bad JSON, so the
    // count reached so far is the answer.
    if (result.Code() == rapidjson::kParseErrorTermination && limit >= 0) return counter.count;
    return 0;
  }
  return counter.root_is_array ? counter.count : 0;
}

// ---- Reading a backup file ----------------------------------------------

// The file's tree: read iteratively and depth-capped, since the file comes
// from outside; a repeated name keeps its first place and takes its last
// value, as a script's JSON reader does.
std::optional<Record> parse_file(std::string_view text) {
  // The in-place parser works on a copy because it may overwrite its buffer. The original text
  // stays whole for the second attempt with parse_json.
  std::string scratch(text);
  if (auto v = parse_json_in_place(scratch, kMaxFileDepth)) return v;
  return parse_json(text, kMaxFileDepth);
}

// ---- Keys ---------------------------------------------------------------

// Keys sorted by UTF-16 code units, as a script's default sort orders them
// (differs from byte order only beyond U+FFFF).
std::u16string utf16_of(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    // The length is taken from the lead byte alone and the following bytes are not checked, which
    // is enough for a sort key. A sequence cut off by the end of the text is taken byte by byte.
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (len > 1 && i + len <= s.size()) {
      cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    } else {
      len = 1;
    }
    i += len;
    if (cp > 0xFFFF) {
      // Splits the code point into a surrogate pair: U+1F96C leaves 0xF96C and gives D83E DD6C. It
      // thus sorts before U+FFFD, although its UTF-8 bytes sort after.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// The copied keys with their texts, read at one moment, in code-unit order.
std::vector<std::pair<std::string, std::string>> copied_entries(const KvStore& kv, const KeyFilter& left_out) {
  // The UTF-16 form is kept beside its entry so that each key is converted once and not at every
  // comparison. An empty left_out filter excludes nothing.
  std::vector<std::pair<std::u16string, std::pair<std::string, std::string>>> keyed;
  for (auto& entry : kv.snapshot())
    if (!is_backup_bookkeeping_key(entry.first) && !(left_out && left_out(entry.first)))
      keyed.emplace_back(utf16_of(entry.first), std::move(entry));
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.second));
  return out;
}

// Uses local time: "2031-05-09-143005" with the time, "2031-05-09" without. build_backup leaves
// the time out for automatic backups, so those of one day share a file name.
std::string local_stamp(model::clock::TimePoint at, bool with_time) {
  std::time_t tt = std::chrono::system_clock::to_time_t(at);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[64];
  if (with_time)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

BackupCheck refused(std::string message) {
  BackupCheck c;
  c.error = std::move(message);
  return c;
}

}  // namespace

// The last return answers for a value outside the enumeration, which a cast could produce.
const char* backup_motif(BackupKind kind) {
  switch (kind) {
    case BackupKind::Manuelle:
      return "manuelle";
    case BackupKind::Auto:
      return "auto";
    case BackupKind::AvantRestauration:
      return "avant-restauration";
  }
  return "manuelle";
}

// newest_backup_in recognises backups by these prefixes; the automatic one is covered there
// because it also begins with "sauvegarde-". A new prefix has to be added in both places.
std::string backup_file_name(BackupKind kind, std::string_view horodatage) {
  const char* prefix = kind == BackupKind::Auto                ? "sauvegarde-auto-"
                       : kind == BackupKind::AvantRestauration ? "avant-restauration-"
                                                               : "sauvegarde-";
  return prefix + std::string(horodatage) + ".json";
}

// One test shared by the copy, the record count, the check for a due backup and the restore. A
// further key that records backup activity belongs here, or it would be copied and restored like
// user data.
bool is_backup_bookkeeping_key(std::string_view key) {
  return key == keys::sauvegardeDerniere || key == keys::sauvegardeDerniereAuto || key == keys::sauvegardeAutoActive;
}

long long backup_record_count(const KvStore& kv) {
  long long total = 0;
  for (const auto& [key, value] : kv.snapshot())
    if (!is_backup_bookkeeping_key(key)) total += count_records(value);
  return total;
}

BackupFile build_backup(const KvStore& kv, BackupKind kind, model::clock::TimePoint at) {
  return build_backup(kv, kind, at, {});
}

// The creation instant in UTC and the stamp for the file name in local time come from the same
// moment, so they cannot disagree. The caller can pass that moment and a filter for keys to leave
// out.
BackupFile build_backup(const KvStore& kv, BackupKind kind, model::clock::TimePoint at, const KeyFilter& left_out) {
  BackupFile file;
  file.motif = backup_motif(kind);
  file.cree_le = model::clock::iso_utc(at);
  file.horodatage = local_stamp(at, kind != BackupKind::Auto);

  const std::vector<std::pair<std::string, std::string>> entries = copied_entries(kv, left_out);
  // Starts with the two braces; each entry adds its key, its value and two bytes for colon and
  // comma. The 300 bytes added to the reserve leave room for the fields around the data.
  size_t donnees_size = 2;
  for (const auto& [key, value] : entries) {
    donnees_size += json_string_length(key) + json_string_length(value) + 2;
    file.enregistrements += count_records(value);
  }

  // The file is written once, into a buffer of its exact size; the hash is
  // then taken over the donnees part of it and written into its place.
  std::string& out = file.contenu;
  out.reserve(donnees_size + 300);
  out += "{\"format\":";
  append_json_string(out, kFormat);
  out += ",\"versionFormat\":1,\"produit\":{\"id\":";
  append_json_string(out, kProductId);
  out += ",\"nom\":";
  append_json_string(out, kProductName);
  out += ",\"version\":";
  append_json_string(out, JARDINOR_VERSION);
  out += "},\"creeLe\":";
  append_json_string(out, file.cree_le);
  out += ",\"enregistrements\":" + std::to_string(file.enregistrements);
  out += ",\"controle\":\"";
  const size_t controle_at = out.size();
  // Holds the place of the checksum. A SHA-256 in hexadecimal has 64 characters, so writing it in
  // later moves nothing and donnees_at stays right.
  out.append(64, '0');
  out += "\",\"donnees\":";
  const size_t donnees_at = out.size();
  out += '{';
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i) out += ',';
    append_json_string(out, entries[i].first);
    out += ':';
    append_json_string(out, entries[i].second);
  }
  out += '}';
  // Hashes the data object from its opening to its closing brace. This must happen before the
  // outer brace is appended, since the view runs to the end of the buffer.
  file.controle = sha256_hex(std::string_view(out).substr(donnees_at));
  out.replace(controle_at, 64, file.controle);
  out += '}';
  return file;
}

BackupFile build_backup(const KvStore& kv, BackupKind kind) { return build_backup(kv, kind, model::clock::now()); }

// Without a save function it fails before reading anything. An error of the save function is
// passed on as it is, and the stored dates then keep their previous values.
BackupResult make_backup(KvStore& kv, BackupKind kind, const SaveBackupFn& save) {
  BackupResult result;
  if (!save) {
    result.error = "Enregistrement des sauvegardes indisponible";
    return result;
  }
  const auto at = model::clock::now();
  // Built before the damage test, because it is the reading of the keys that can bring damage to
  // light.
  BackupFile file = build_backup(kv, kind, at);
  // A key that could not be read would be copied as an empty text: a backup
  // that silently lacks data is worse than none.
  if (kv.damaged()) {
    result.error = "le fichier de données est endommagé, la sauvegarde serait incomplète.";
    return result;
  }
  BackupSaveAnswer answer = save(file.contenu, file.horodatage, file.motif);
  if (!answer.ok) {
    result.error = answer.error;
    return result;
  }
  // Bookkeeping only after the file exists; a failure here is harmless.
  kv.set(keys::sauvegardeDerniere, file.cree_le);
  // Notes the day on which the build began, so an automatic backup that runs past midnight counts
  // for the day before. automatic_backup_due compares today with this text.
  if (kind == BackupKind::Auto) kv.set(keys::sauvegardeDerniereAuto, model::clock::local_date(at));
  result.ok = true;
  result.chemin = answer.path;
  result.dossier = answer.dossier;
  result.enregistrements = file.enregistrements;
  return result;
}

// Opens the store for this one call and releases it on return. A store that does not open gives
// its own error and save is not called.
BackupResult make_backup_at(const std::string& path, BackupKind kind, const SaveBackupFn& save) {
  std::string error;
  auto kv = KvStore::open(path, &error);
  if (!kv) {
    BackupResult r;
    r.error = error;
    return r;
  }
  return make_backup(*kv, kind, save);
}

BackupStatus backup_status(Collections& data) {
  return BackupStatus{automatic_backups_enabled(data.kv()), last_backup_instant(data.kv()),
                      backup_record_count(data.kv())};
}

bool set_automatic_backups_enabled(Collections& data, bool enabled) {
  return set_automatic_backups_enabled(data.kv(), enabled);
}

// An absent key is not equal to "non", so automatic backups are on until they are switched off.
bool automatic_backups_enabled(const KvStore& kv) { return kv.get(keys::sauvegardeAutoActive) != "non"; }

bool set_automatic_backups_enabled(KvStore& kv, bool enabled) {
  return kv.set(keys::sauvegardeAutoActive, enabled ? "oui" : "non");
}

std::optional<std::string> last_backup_instant(const KvStore& kv) { return kv.get(keys::sauvegardeDerniere); }

// The cheap tests come first; the stored texts are scanned only when today's backup is still
// missing. The limit of 1 stops each scan at the first element, and a store without a single
// record is not backed up.
bool automatic_backup_due(const KvStore& kv, std::string_view today) {
  if (!automatic_backups_enabled(kv)) return false;
  if (kv.get(keys::sauvegardeDerniereAuto) == std::optional<std::string>(std::string(today))) return false;
  for (const auto& [key, value] : kv.snapshot())
    if (!is_backup_bookkeeping_key(key) && count_records(value, 1) > 0) return true;
  return false;
}

// False means not due, no save function or a failed backup alike; a caller that needs the reason
// has to use make_backup.
bool automatic_backup_at_start(KvStore& kv, const SaveBackupFn& save) {
  if (!save || !automatic_backup_due(kv, model::today_iso())) return false;
  return make_backup(kv, BackupKind::Auto, save).ok;
}

bool automatic_backup_at_start_at(const std::string& path, const SaveBackupFn& save) {
  std::string error;
  auto kv = KvStore::open(path, &error);
  return kv && automatic_backup_at_start(*kv, save);
}

// Reads and judges the text without touching a store. The product is examined before the checksum,
// so a file of other software is refused by that software's name and not as damaged. On success
// the parsed tree is handed over, so a restore need not parse again.
BackupCheck check_backup_file(std::string_view text) {
  // Tested before parsing, which builds a copy of the text and a whole tree.
  if (text.size() > kBackupMaxBytes) return refused("Fichier trop volumineux.");
  // A byte-order mark added by an editor is not part of the text.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  auto parsed = parse_file(text);
  if (!parsed) return refused("Ce fichier n'est pas une sauvegarde ZEKORA (format illisible).");
  Record& file = *parsed;
  if (!file.is_object()) return refused("Ce fichier n'est pas une sauvegarde ZEKORA.");
  const Record* format = field_of(file, "format");
  const Record* donnees = field_of(file, "donnees");
  if (!format || !format->is_string() || format->text() != kFormat || !donnees ||
      !donnees->is_object())
    return refused("Ce fichier n'est pas une sauvegarde ZEKORA.");
  const Record* produit = field_of(file, "produit");
  if (!produit || !produit->is_object() || text_of(*produit, "id") != kProductId || !has_text(*produit, "id")) {
    std::string nom = produit && produit->is_object() ? text_of(*produit, "nom") : std::string();
    if (nom.empty()) nom = "un autre logiciel";
    return refused("Cette sauvegarde vient de " + nom + " : elle ne peut pas être restaurée dans " +
                   std::string(kProductName) + ".");
  }
  // A pass of its own before the hash, since the next loop takes the text of each value and relies
  // on all of them being strings.
  for (auto it = donnees->begin(); it != donnees->end(); ++it)
    if (!it.value().is_string()) return refused("Sauvegarde endommagée : contenu inattendu.");

  // The hash is rebuilt from the decoded keys and values in file order. A file that was merely
  // indented anew still passes, while a changed value or a changed order of keys does not. The
  // records are counted from the data, not read from the enregistrements field.
  ObjectHash hash;
  long long records = 0;
  for (auto it = donnees->begin(); it != donnees->end(); ++it) {
    const auto& value = it.value().text();
    hash.member(it.key(), value);
    records += count_records(value);
  }
  if (!has_text(file, "controle") || text_of(file, "controle") != hash.hex())
    return refused("Sauvegarde endommagée ou modifiée : le contrôle d'intégrité a échoué. Rien n'a été restauré.");

  CheckedBackup ok;
  // Taken before file is moved below: donnees points into that tree and must not be used
  // afterwards.
  ok.tables = static_cast<long long>(donnees->size());
  ok.enregistrements = records;
  ok.sauvegarde = std::move(file);
  BackupCheck c;
  c.backup = std::move(ok);
  return c;
}

BackupCheck check_backup_file_at(const std::string& path) {
#ifdef _WIN32
  // The chosen path is UTF-8; a narrow name would use the ANSI code page.
  std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary | std::ios::ate);
#else
  std::ifstream in(path, std::ios::binary | std::ios::ate);
#endif
  if (!in) return refused("Ce fichier n'est pas une sauvegarde ZEKORA (format illisible).");
  // The stream was opened at its end, so the position is the size. An oversized file is thus
  // refused before memory is set aside for it.
  auto size = static_cast<std::uint64_t>(in.tellg());
  if (size > kBackupMaxBytes) return refused("Fichier trop volumineux.");
  std::string text(size, '\0');
  in.seekg(0);
  if (!in.read(text.data(), static_cast<std::streamsize>(size)))
    return refused("Ce fichier n'est pas une sauvegarde ZEKORA (format illisible).");
  return check_backup_file(text);
}

// Returns nothing on success and the message to show otherwise. The keys of the store become those
// of the file: present keys that the file lacks are removed, apart from the exceptions below.
std::optional<std::string> restore_backup(KvStore& kv, const CheckedBackup& file, const SaveBackupFn& save) {
  std::vector<std::string> current;
  for (auto& k : kv.keys())
    if (!is_backup_bookkeeping_key(k)) current.push_back(std::move(k));
  // An empty store has nothing to preserve and skips the safety copy. Otherwise a failed copy ends
  // the restore before any key is changed.
  if (!current.empty()) {
    BackupResult safety = make_backup(kv, BackupKind::AvantRestauration, save);
    if (!safety.ok) return safety.error;
  }
  const Record* donnees = field_of(file.sauvegarde, "donnees");
  // Each key once: the file's text, or its removal when the file lacks it.
  std::vector<std::pair<std::string, std::optional<std::string>>> changes;
  changes.reserve(current.size() + (donnees ? donnees->size() : 0));
  // Serves twice: it keeps a repeated key from being written again, and it tells which present
  // keys to remove. With a and b in the store and b and c in the file, b and c are written and a
  // is removed.
  std::unordered_set<std::string> restored;
  if (donnees && donnees->is_object()) {
    for (auto it = donnees->begin(); it != donnees->end(); ++it) {
      // Skipping these keys leaves this store's own backup dates and its automatic setting as they
      // are.
      if (is_backup_bookkeeping_key(it.key()) || !it.value().is_string()) continue;
      if (restored.insert(std::string(it.key())).second) changes.emplace_back(std::string(it.key()), it.value().get<std::string>());
    }
  }
  // A backup made before structures had an identity keeps this store's:
  // the national office would otherwise take it for a new structure.
  const bool keeps_identity = !restored.count(keys::identite);
  for (auto& k : current)
    if (!restored.count(k) && !(keeps_identity && (k == keys::identite || k == keys::identiteCle)))
      changes.emplace_back(std::move(k), std::nullopt);
  // One transaction: on any refused write the store keeps every previous key.
  // The one write allowed to replace stored texts that cannot be read: the
  // user chose this backup to put in their place.
  if (!kv.apply_restore(changes))
    return std::string(
        "Restauration impossible (espace de stockage insuffisant). Les données précédentes ont été remises en place.");
  return std::nullopt;
}

bool found_damaged(KvStore& kv) {
  // Parses the keys that hold JSON for the side effect alone: the results are dropped, and the
  // store remembers whether one could not be read.
  for (const auto& key : kv.keys())
    if (holds_json(key)) kv.cached_parse(key);
  return kv.damaged();
}

// Restores even over a store that cannot be read. Damage leads to the file being set aside and a
// new store opened in its place; any other failure to open ends the call with its error and leaves
// the file where it is.
RestoreOutcome restore_backup_at(const std::string& path, const CheckedBackup& file, const SaveBackupFn& save) {
  RestoreOutcome out;
  std::string error;
  OpenFailure cause = OpenFailure::None;
  auto kv = KvStore::open(path, &error, &cause);
  if (!kv && cause != OpenFailure::Damaged) {
    out.error = error;
    return out;
  }
  if (!kv || found_damaged(*kv)) {
    // Closes the store first, so that its file is no longer in use here when it is moved away.
    kv.reset();
    out.set_aside = KvStore::set_aside(path);
    // An empty path means the file could not be moved. Stopping here keeps the restore from
    // writing over it.
    if (out.set_aside.empty()) {
      out.error = "Impossible de mettre de côté le fichier endommagé « " + path + " » : rien n'a été restauré.";
      return out;
    }
    kv = KvStore::open(path, &error);
    if (!kv) {
      out.error = error;
      return out;
    }
  }
  // If the newly opened store has no keys, restore_backup makes no safety copy; the former data
  // are in the file set aside, whose path is returned with the outcome.
  out.error = restore_backup(*kv, file, save);
  return out;
}

std::string format_backup_instant(std::string_view iso) {
  int y, mo, d, h, mi, s;
  std::string text(iso);
  // Needs all six numbers and ignores what follows the seconds, such as ".000Z". A text of another
  // form comes back unchanged, so the caller still has something to show.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6) return text;
  std::tm utc{};
  utc.tm_year = y - 1900;
  utc.tm_mon = mo - 1;
  utc.tm_mday = d;
  utc.tm_hour = h;
  utc.tm_min = mi;
  utc.tm_sec = s;
  // timegm reads the fields as UTC, where mktime would take them for local time and shift the
  // hour. localtime_r then converts to the zone of the machine.
  std::time_t tt = timegm(&utc);
  std::tm local{};
  localtime_r(&tt, &local);
  static const char* months[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                 "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
  char buf[96];
  // On a machine two hours ahead of UTC, "2031-05-09T14:05:00.000Z" gives "9 mai 2031 à 16:05".
  std::snprintf(buf, sizeof buf, "%d %s %d à %02d:%02d", local.tm_mday, months[local.tm_mon], local.tm_year + 1900,
                local.tm_hour, local.tm_min);
  return buf;
}

std::optional<std::string> newest_backup_in(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::optional<std::string> best;
  fs::file_time_type best_time{};
  // A folder that is missing or cannot be read sets ec, so the loop does not start and the result
  // is empty. The error_code forms keep the scan from throwing on such errors.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& p = it->path();
    if (p.extension() != ".json" || !it->is_regular_file(ec)) continue;
    const std::string name = p.filename().string();
    if (name.rfind("sauvegarde-", 0) != 0 && name.rfind("avant-restauration-", 0) != 0) continue;
    auto t = it->last_write_time(ec);
    // Skips just this file: the increment that follows sets ec anew, so the scan goes on.
    if (ec) continue;
    // Newest by modification time, not by the date in the name. Of two files with equal times the
    // first one met stays.
    if (!best || t > best_time) {
      best = p.string();
      best_time = t;
    }
  }
  return best;
}

std::string damaged_store_message(const std::string& store_path, const std::string& backup_folder,
                                  const std::optional<std::string>& last_backup) {
  std::string m = "Le fichier de données « " + store_path +
                  " » est endommagé : ZEKORA Jardinor s'arrête sans rien y modifier.\n";
  // Without a backup to name, the text points to a copy elsewhere and leaves the file name open;
  // with one, it gives the full command ready to copy. The option and menu names quoted in both
  // must follow the program.
  if (!last_backup) {
    return m + "Aucune sauvegarde n'a été trouvée dans « " + backup_folder +
           " ». Cherchez une copie du dossier « ZEKORA Sauvegardes » (clé USB) : elle se restaure avec "
           "jardinor --restore FICHIER.";
  }
  m += "Dernière sauvegarde trouvée : « " + *last_backup + " ».\n";
  m += "Pour la restaurer : en administrateur, lancez  jardinor --restore \"" + *last_backup +
       "\"  (le fichier endommagé est mis de côté, pas effacé) ; ou renommez le fichier endommagé, relancez "
       "ZEKORA Jardinor et choisissez la sauvegarde dans Paramètres › Données et sauvegardes › « ♻️ Restaurer une "
       "sauvegarde… ».";
  return m;
}

std::string backup_done_message(long long enregistrements, const std::string& chemin) {
  return "Sauvegarde terminée : " + model::format_number(static_cast<double>(enregistrements), 0) +
         " enregistrement(s) dans « " + chemin + " ».";
}

std::string backup_failed_message(const std::string& error) { return "Sauvegarde impossible : " + error; }

std::string restore_done_message() {
  // The restart announced here is not started by this function; it is left to the caller.
  return "Restauration terminée. Le logiciel redémarre avec les données de la sauvegarde…";
}

}  // namespace jardinor::store
