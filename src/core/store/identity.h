#pragma once
// The structure's identity: a random id and an Ed25519 key pair, made once
// per store and kept in it (so backups carry it and a restore brings back the
// restored store's own). The national office knows a structure by this id
// and trusts the public key it first saw; the secret key signs the
// consolidation packages and is never shown, logged or exported in them.
#include <optional>
#include <string>
#include <string_view>

#include "core/store/kv_store.h"

namespace jardinor::store {

class Collections;

struct StructureIdentity {
  std::string id;          // version-4 UUID, lower case
  std::string public_key;  // 32 raw bytes
  std::string secret_key;  // 64 raw bytes (libsodium form: seed then public key)
  std::string cree_le;     // when it was made
};

// The stored identity when both keys hold a consistent one; nullopt when
// absent, unreadable, or the secret key does not match the public key.
std::optional<StructureIdentity> read_identity(const KvStore& kv);

struct IdentityOutcome {
  std::optional<StructureIdentity> identity;
  std::string error;  // French text when none could be read or made
};
// The stored identity, or a new one written now (both keys in one
// transaction) when the store has none. A damaged identity is never
// replaced: a new key would make the national office refuse the structure.
IdentityOutcome ensure_identity(KvStore& kv);
// The same on the window's store, through its held collections.
IdentityOutcome ensure_identity(Collections& data);

// "9f3a 1c2b 77e0 …": the first 16 bytes of the public key's SHA-256, in
// groups of four hexadecimal digits, for comparing keys by eye.
std::string key_fingerprint(std::string_view public_key);

std::string to_base64(std::string_view bytes);
std::optional<std::string> from_base64(std::string_view text);
std::string sha256_hex(std::string_view bytes);

}  // namespace jardinor::store
