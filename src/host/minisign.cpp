/*
 * Decides whether downloaded bytes carry a valid minisign signature, answering with a refusal text
 * or nothing. verify_minisign reads the public key, splits the signature text into lines, matches
 * the key identifiers, then checks one signature over the file and a second over the first
 * signature joined to the trusted comment. It returns at the first failure, so reaching the last
 * line means both held. The helpers keep no state and report unreadable input as an empty result.
 */
#include "host/minisign.h"

#include <sodium.h>

#include <cstdint>
#include <vector>

namespace jardinor::host {
namespace {

constexpr std::size_t kKeyIdBytes = 8;
// Both blobs start with a two-byte algorithm mark and the key identifier, so the payload begins at
// offset 10.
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
  // Four characters decode to at most three bytes, with three spare for a partial group: 56
  // characters reserve 45 bytes and decode to 42.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  // With no characters to ignore and no end pointer, a stray character anywhere fails the whole
  // decoding instead of cutting it short.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// The views point into the given text, which must outlive them. A final newline adds no empty
// line: "a\nb\n" gives two.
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
  return {};
}

struct PublicKey {
  unsigned char key_id[kKeyIdBytes];
  unsigned char key[crypto_sign_PUBLICKEYBYTES];
};

std::optional<PublicKey> read_public_key(std::string_view given) {
  given = trim(given);
  std::string text(given);
  // A bare key line is 56 characters, since 42 bytes make 14 groups of four. Any other length
  // without the comment header is taken as the encoded two-line text.
  if (!starts_with(given, "untrusted comment:") && given.size() != 56) {
    // The configuration keeps the two-line text in base64.
    auto decoded = from_base64(given);
    if (!decoded) return std::nullopt;
    text.assign(decoded->begin(), decoded->end());
  }
  std::string_view key_line = trim(text);
  if (starts_with(key_line, "untrusted comment:")) {
    auto lines = lines_of(key_line);
    if (lines.size() < 2) return std::nullopt;
    key_line = trim(lines[1]);
  }
  auto blob = from_base64(key_line);
  // The size is tested before the two mark bytes are read, so a short blob is never indexed.
  if (!blob || blob->size() != kPublicKeyBlob || (*blob)[0] != 'E' || (*blob)[1] != 'd') return std::nullopt;
  PublicKey pk;
  std::copy(blob->begin() + 2, blob->begin() + 2 + kKeyIdBytes, pk.key_id);
  std::copy(blob->begin() + 2 + kKeyIdBytes, blob->end(), pk.key);
  return pk;
}

}  // namespace

std::optional<std::string> verify_minisign(std::string_view data, std::string_view signature,
                                           std::string_view public_key) {
  // A repeated call returns 1, which is not a failure, so only negative values count.
  if (sodium_init() < 0) return std::string("la vérification des signatures n'est pas disponible");
  auto pk = read_public_key(public_key);
  if (!pk) return std::string("la clé publique de vérification est illisible");

  // Kept in a named variable because the lines below are views into it.
  const std::string text = signature_text(signature);
  auto lines = lines_of(text);
  if (lines.size() < 4 || !starts_with(lines[0], "untrusted comment:") ||
      !starts_with(lines[2], "trusted comment: "))
    return std::string("la signature publiée est illisible");
  auto blob = from_base64(lines[1]);
  if (!blob) return std::string("la signature publiée est illisible");
  if (blob->size() != kSignatureBlob) return std::string("la signature publiée n'a pas la bonne longueur");
  // 'D' means the signature covers a BLAKE2b hash of the file, 'd' the file's own bytes.
  const bool prehashed = (*blob)[0] == 'E' && (*blob)[1] == 'D';
  const bool legacy = (*blob)[0] == 'E' && (*blob)[1] == 'd';
  if (!prehashed && !legacy) return std::string("la signature publiée utilise un procédé inconnu");
  // Matching identifiers prove nothing by themselves; the test lets the message tell a different
  // key from a changed file.
  if (!std::equal(blob->begin() + 2, blob->begin() + 2 + kKeyIdBytes, pk->key_id))
    return std::string("la signature a été faite avec une autre clé que celle de ce logiciel");
  const unsigned char* sig = blob->data() + 2 + kKeyIdBytes;

  int verified;
  if (prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    verified = crypto_sign_verify_detached(sig, digest, sizeof digest, pk->key);
  } else {
    verified = crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                           pk->key);
  }
  if (verified != 0) return std::string("la signature ne correspond pas au fichier téléchargé");

  // The trusted comment is signed together with the file's signature.
  std::string_view comment = lines[2].substr(std::string_view("trusted comment: ").size());
  auto global = from_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES)
    return std::string("la signature publiée n'a pas la bonne longueur");
  // The signed message is the bare 64-byte signature, without its mark and key identifier,
  // followed by the comment without its prefix or line ending.
  std::vector<unsigned char> signed_comment(sig, sig + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), pk->key) != 0)
    return std::string("le commentaire signé ne correspond pas à la signature");
  return std::nullopt;
}

}  // namespace jardinor::host
