#pragma once
// Checking a downloaded file against a minisign signature. The public key is
// a parameter: the application passes the one fixed at build time, tests
// pass their own. No Qt here.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace jardinor::host {

// Accepts a public key as the base64 encoding of its two-line text form (the
// way the build configuration stores it), as the two-line text itself, or as
// the bare key line. Returns the French reason when the file is refused,
// nothing when the signature holds for exactly these bytes.
//
// `signature` is the signature file's text, or its base64 encoding (the form
// update manifests carry). Both the signature over the file and the global
// signature over the trusted comment must hold.
std::optional<std::string> verify_minisign(std::string_view data, std::string_view signature,
                                           std::string_view public_key);

// True when `public_key` can be read as a minisign public key.
bool public_key_readable(std::string_view public_key);

// A signature read and checked without its file: its form, the key that made
// it, and the trusted comment's own signature. The file's signature is
// checked afterwards, against the file's bytes or (prehashed signatures)
// against their BLAKE2b-512 digest, which a download computes as it goes.
struct MinisignSignature {
  bool prehashed = false;
  std::string trusted_comment;
  std::array<unsigned char, 64> file_signature{};
  std::array<unsigned char, 32> key{};
};
struct MinisignReading {
  std::optional<MinisignSignature> signature;
  std::string error;  // French reason when the signature cannot be used
};
MinisignReading read_minisign(std::string_view signature, std::string_view public_key);

// The digest a prehashed signature covers, fed piece by piece.
class MinisignPrehash {
 public:
  MinisignPrehash();
  void update(const void* data, std::size_t size);
  std::array<unsigned char, 64> digest();

 private:
  alignas(64) unsigned char state_[384];
};

// Checks a prehashed signature against the digest of the file's bytes.
std::optional<std::string> verify_prehashed(const MinisignSignature& signature,
                                            const std::array<unsigned char, 64>& digest);

// The version a trusted comment names with a "version:1.1.0" word (words are
// separated by spaces or tabs); empty when it names none, or more than one.
std::string signed_version(std::string_view trusted_comment);

}  // namespace jardinor::host
