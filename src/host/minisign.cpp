/*
 * Reads minisign keys and signatures in the forms they are carried in and checks them with
 * libsodium. Reading comes first: read_minisign decodes the key and the signature text, matches
 * their key ids, checks the signed trusted comment and returns the pieces a later check needs. The
 * file's own signature is still unchecked at that point; verify_prehashed settles it from a digest
 * fed piece by piece, and verify_minisign takes the whole path for bytes already in memory. The
 * parsing helpers pass string_views around, so the text they point into must outlive them.
 */
#include "host/minisign.h"

#include <sodium.h>

#include <cstdint>
#include <vector>

namespace jardinor::host {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
// Both blobs start with two algorithm letters and the key id, followed by the key or the signature
// itself: 2 + 8 + 32 = 42 and 2 + 8 + 64 = 74.
constexpr std::size_t kPublicKeyBlob = 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES;  // 42
constexpr std::size_t kSignatureBlob = 2 + kKeyIdBytes + crypto_sign_BYTES;           // 74

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::optional<std::vector<unsigned char>> from_base64(std::string_view text) {
  text = trim(text);
  // An upper bound, cut to the real length below: 56 characters reserve 56 / 4 * 3 + 3 = 45 bytes
  // for the 42 they decode to.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  // No characters to ignore and no end pointer are given, so a stray character or a line break
  // inside the text fails the whole decoding.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// The lines are views into `text`. A final newline adds no empty last line, but an empty line in
// the middle is kept, so line positions stay meaningful to the callers.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The signature file's text: given as is, or base64-encoded as manifests carry it.
std::string signature_text(std::string_view given) {
  given = trim(given);
  if (starts_with(given, "untrusted comment:")) return std::string(given);
  if (auto decoded = from_base64(given)) return std::string(decoded->begin(), decoded->end());
  // An empty text has no lines, so read_minisign refuses it as unreadable.
  return {};
}

struct PublicKey {
  unsigned char key_id[kKeyIdBytes];
  unsigned char key[crypto_sign_PUBLICKEYBYTES];
};

std::optional<PublicKey> read_public_key(std::string_view given) {
  given = trim(given);
  std::string text(given);
  // A 42-byte key blob is 42 / 3 * 4 = 56 characters of base64, which is how a bare key line is
  // told from the wrapped text.
  if (!starts_with(given, "untrusted comment:") && given.size() != 56) {
    // The configuration keeps the two-line text in base64.
    auto decoded = from_base64(given);
    if (!decoded) return std::nullopt;
    text.assign(decoded->begin(), decoded->end());
  }
  // From here on key_line and the lines cut from it point into `text`, which must not be modified
  // any more.
  std::string_view key_line = trim(text);
  if (starts_with(key_line, "untrusted comment:")) {
    auto lines = lines_of(key_line);
    if (lines.size() < 2) return std::nullopt;
    key_line = trim(lines[1]);
  }
  auto blob = from_base64(key_line);
  // The exact size is checked before the letters are read and before the copies below, which rely
  // on it to fill both arrays exactly.
  if (!blob || blob->size() != kPublicKeyBlob || (*blob)[0] != 'E' || (*blob)[1] != 'd') return std::nullopt;
  PublicKey pk;
  std::copy(blob->begin() + 2, blob->begin() + 2 + kKeyIdBytes, pk.key_id);
  std::copy(blob->begin() + 2 + kKeyIdBytes, blob->end(), pk.key);
  return pk;
}

}  // namespace

bool public_key_readable(std::string_view public_key) {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure.
  return sodium_init() >= 0 && read_public_key(public_key).has_value();
}

MinisignReading read_minisign(std::string_view signature, std::string_view public_key) {
  MinisignReading out;
  auto refuse = [&](const char* why) {
    out.error = why;
    return out;
  };
  if (sodium_init() < 0) return refuse("la vérification des signatures n'est pas disponible");
  auto pk = read_public_key(public_key);
  if (!pk) return refuse("la clé publique de vérification est illisible");

  // Kept in a named string because the lines, and later the comment, are views into it.
  const std::string text = signature_text(signature);
  auto lines = lines_of(text);
  // The four lines expected are a free comment, the signature blob, the trusted comment and the
  // global signature. Lines after the fourth are ignored.
  if (lines.size() < 4 || !starts_with(lines[0], "untrusted comment:") ||
      !starts_with(lines[2], "trusted comment: "))
    return refuse("la signature publiée est illisible");
  auto blob = from_base64(lines[1]);
  if (!blob) return refuse("la signature publiée est illisible");
  if (blob->size() != kSignatureBlob) return refuse("la signature publiée n'a pas la bonne longueur");
  // "ED" marks a signature over the file's BLAKE2b-512 digest, "Ed" one over the file's bytes
  // themselves. The callers choose their check from this flag.
  const bool prehashed = (*blob)[0] == 'E' && (*blob)[1] == 'D';
  const bool legacy = (*blob)[0] == 'E' && (*blob)[1] == 'd';
  if (!prehashed && !legacy) return refuse("la signature publiée utilise un procédé inconnu");
  // Comparing the ids first lets a signature from another key be reported as such, instead of as a
  // mismatch.
  if (!std::equal(blob->begin() + 2, blob->begin() + 2 + kKeyIdBytes, pk->key_id))
    return refuse("la signature a été faite avec une autre clé que celle de ce logiciel");
  const unsigned char* sig = blob->data() + 2 + kKeyIdBytes;

  // The trusted comment is signed together with the file's signature.
  std::string_view comment = lines[2].substr(std::string_view("trusted comment: ").size());
  auto global = from_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return refuse("la signature publiée n'a pas la bonne longueur");
  // The global signature covers the 64 signature bytes followed by the comment without its prefix.
  // The comment must therefore stay byte for byte as read, trailing spaces included.
  std::vector<unsigned char> signed_comment(sig, sig + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), pk->key) != 0)
    return refuse("le commentaire signé ne correspond pas à la signature");

  MinisignSignature s;
  s.prehashed = prehashed;
  s.trusted_comment = std::string(comment);
  std::copy(sig, sig + crypto_sign_BYTES, s.file_signature.begin());
  // The key travels with the signature, so the later file check uses the same key as the comment
  // check.
  std::copy(pk->key, pk->key + crypto_sign_PUBLICKEYBYTES, s.key.begin());
  out.signature = std::move(s);
  return out;
}

static_assert(sizeof(crypto_generichash_state) <= 384, "MinisignPrehash keeps the hash state inline");

MinisignPrehash::MinisignPrehash() {
  // read_minisign has already initialised the library; this keeps the class usable alone.
  if (sodium_init() < 0) std::fill(std::begin(state_), std::end(state_), 0);
  // A null key of length 0 selects the plain, unkeyed hash. The output length fixed here, 64
  // bytes, must be the one digest() asks for.
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_), nullptr, 0,
                          crypto_generichash_BYTES_MAX);
}

void MinisignPrehash::update(const void* data, std::size_t size) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_),
                            static_cast<const unsigned char*>(data), size);
}

// Finishes the hash, so call it once, after the last update.
std::array<unsigned char, 64> MinisignPrehash::digest() {
  std::array<unsigned char, 64> d{};
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_), d.data(), d.size());
  return d;
}

std::optional<std::string> verify_prehashed(const MinisignSignature& signature,
                                            const std::array<unsigned char, 64>& digest) {
  // A legacy signature covers the file's bytes, not a digest, so it is refused here with its own
  // reason.
  if (!signature.prehashed) return std::string("la signature publiée n'est pas faite sur l'empreinte du fichier");
  if (crypto_sign_verify_detached(signature.file_signature.data(), digest.data(), digest.size(),
                                  signature.key.data()) != 0)
    return std::string("la signature ne correspond pas au fichier téléchargé");
  return std::nullopt;
}

// Counts the matching words rather than stopping at the first: "version:1.1.0 version:1.2.0" gives
// an empty string, and so does the same version named twice.
std::string signed_version(std::string_view trusted_comment) {
  std::string found;
  int count = 0;
  std::size_t at = 0;
  while (at < trusted_comment.size()) {
    while (at < trusted_comment.size() && (trusted_comment[at] == ' ' || trusted_comment[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < trusted_comment.size() && trusted_comment[end] != ' ' && trusted_comment[end] != '\t') ++end;
    std::string_view word = trusted_comment.substr(at, end - at);
    if (starts_with(word, "version:")) {
      found = std::string(word.substr(8));
      ++count;
    }
    at = end;
  }
  return count == 1 ? found : std::string();
}

std::optional<std::string> verify_minisign(std::string_view data, std::string_view signature,
                                           std::string_view public_key) {
  MinisignReading reading = read_minisign(signature, public_key);
  if (!reading.signature) return reading.error;
  const MinisignSignature& s = *reading.signature;
  if (s.prehashed) {
    MinisignPrehash hash;
    hash.update(data.data(), data.size());
    return verify_prehashed(s, hash.digest());
  }
  // Legacy form: the signature is checked over the data directly, which needs all of it in memory.
  if (crypto_sign_verify_detached(s.file_signature.data(), reinterpret_cast<const unsigned char*>(data.data()),
                                  data.size(), s.key.data()) != 0)
    return std::string("la signature ne correspond pas au fichier téléchargé");
  return std::nullopt;
}

}  // namespace jardinor::host
