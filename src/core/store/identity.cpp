/*
 * Loads or creates the Ed25519 identity of a store, held as two JSON objects with the keys in
 * base64. ensure_identity first asks read_identity, which decodes both objects and checks them
 * against each other. It generates a pair only when neither key holds a value, then saves both
 * objects in one call. The encoding and hashing helpers initialise libsodium themselves, so they
 * can be called in any order.
 */
#include "core/store/identity.h"

#include "core/store/held.h"

#include <sodium.h>

#include "core/model/clock.h"
#include "core/store/collections.h"
#include "core/store/json_codec.h"
#include "core/store/keys.h"

namespace jardinor::store {
namespace {

// The function-local static runs sodium_init once, even when first calls race. It returns 1 when
// the library was already initialised, so only a negative result counts as failure, and that
// result is kept for the whole run.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Checks the shape only: upper-case digits are refused, but the version and variant digits are not
// examined.
bool looks_like_uuid(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string to_base64(std::string_view bytes) {
  sodium_ready();
  // The encoded length counts a terminating zero: 32 bytes need 44 characters plus 1, so 45 here
  // and 44 after the resize.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::optional<std::string> from_base64(std::string_view text) {
  sodium_ready();
  // Decoded bytes are never longer than their base64 text, so this size is enough; len then gives
  // the real one.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  // With no ignore list and no end pointer, a stray character such as a newline makes the whole
  // decode fail. An empty text succeeds with zero bytes, so callers must check the length
  // themselves.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  sodium_ready();
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(hex, crypto_hash_sha256_BYTES * 2);
}

std::optional<StructureIdentity> read_identity(const KvStore& kv) {
  auto pub = read_object(kv, keys::identite);
  auto sec = read_object(kv, keys::identiteCle);
  if (!pub || !sec) return std::nullopt;
  StructureIdentity id;
  id.id = text_of(*pub, "id");
  id.cree_le = text_of(*pub, "creeLe");
  auto pk = from_base64(text_of(*pub, "clePublique"));
  auto sk = from_base64(text_of(*sec, "cleSecrete"));
  // The size tests must come before the derivation below, which reads a full-length secret key
  // from the raw pointer.
  if (!looks_like_uuid(id.id) || !pk || !sk || pk->size() != crypto_sign_PUBLICKEYBYTES ||
      sk->size() != crypto_sign_SECRETKEYBYTES)
    return std::nullopt;
  // The secret key carries its public half: a pair that disagrees is no key.
  unsigned char derived[crypto_sign_PUBLICKEYBYTES];
  if (crypto_sign_ed25519_sk_to_pk(derived, reinterpret_cast<const unsigned char*>(sk->data())) != 0 ||
      std::string_view(reinterpret_cast<const char*>(derived), sizeof derived) != *pk) {
    sodium_memzero(sk->data(), sk->size());
    return std::nullopt;
  }
  id.public_key = std::move(*pk);
  id.secret_key = std::move(*sk);
  return id;
}

IdentityOutcome ensure_identity(KvStore& kv) {
  IdentityOutcome out;
  if ((out.identity = read_identity(kv))) return out;
  // One surviving key is enough to stop here: generating a new pair would overwrite what a backup
  // or a repair might still match.
  if (kv.get(keys::identite) || kv.get(keys::identiteCle)) {
    out.error =
        "L'identité de cette structure (identifiant et clé de signature) est illisible : aucun paquet de "
        "consolidation ne peut être signé. Restaurez une sauvegarde récente.";
    return out;
  }
  if (!sodium_ready()) {
    out.error = "Génération de la clé de signature impossible.";
    return out;
  }
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(pk, sk);
  StructureIdentity id;
  id.id = new_record_id();
  id.public_key.assign(reinterpret_cast<const char*>(pk), sizeof pk);
  id.secret_key.assign(reinterpret_cast<const char*>(sk), sizeof sk);
  id.cree_le = now_timestamp();
  sodium_memzero(sk, sizeof sk);

  Record pub = Record::object();
  pub["id"] = id.id;
  pub["clePublique"] = to_base64(id.public_key);
  pub["creeLe"] = id.cree_le;
  Record sec = Record::object();
  std::string encoded = to_base64(id.secret_key);
  sec["cleSecrete"] = encoded;
  sodium_memzero(encoded.data(), encoded.size());
  // Both or neither: a public key without its secret could never sign.
  if (!kv.apply_together({{keys::identite, dump_json(pub)}, {keys::identiteCle, dump_json(sec)}})) {
    // out.identity is still empty at this point, so a pair that was not saved is not handed out
    // for signing.
    out.error = "Enregistrement de l'identité de la structure impossible : " + kv.last_error();
    return out;
  }
  out.identity = std::move(id);
  return out;
}

std::string key_fingerprint(std::string_view public_key) {
  const std::string hex = sha256_hex(public_key);
  std::string out;
  // Eight groups of four digits joined by seven spaces, 39 characters in total.
  for (std::size_t i = 0; i < 32; i += 4) {
    if (!out.empty()) out += ' ';
    out += hex.substr(i, 4);
  }
  return out;
}

IdentityOutcome ensure_identity(Collections& data) { return ensure_identity(data.kv()); }

}  // namespace jardinor::store
