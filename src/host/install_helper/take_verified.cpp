/*
 * Copies a package into a new private folder and accepts it only if the copy, read back from disk,
 * has the expected SHA-256. Because the copy is what gets hashed and handed on, later changes to
 * the source file have no effect. On success the caller owns the folder and must pass the result
 * to discard_package after use; on failure it is already removed.
 */
#include "host/install_helper/take_verified.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

namespace jardinor::host {
namespace {

constexpr const char* kCopyName = "jardinor-mise-a-jour.deb";

bool write_all(int fd, const unsigned char* data, std::size_t size) {
  // write may take only part of the data, so the loop advances by what was accepted. An
  // interrupted call is retried.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The SHA-256 of the file at `path`, read again from the disk; empty on failure.
std::string sha256_of(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::vector<unsigned char> buffer(64 * 1024);
  bool ok = true;
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    // Both the end of the file and an error leave the loop; `ok` tells them apart.
    if (n <= 0) break;
    crypto_hash_sha256_update(&state, buffer.data(), static_cast<unsigned long long>(n));
  }
  ::close(fd);
  if (!ok) return {};
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

}  // namespace

bool sha256_text(std::string_view text) {
  if (text.size() != 64) return false;
  // The cast matters: isxdigit is undefined for negative char values.
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

TakenPackage take_verified_package(const std::string& source, std::string_view expected_sha256,
                                   const std::string& base_folder, std::uint64_t max_bytes) {
  TakenPackage out;
  auto fail = [&](int code, const char* why) {
    // Removal needs the paths, so they are cleared only afterwards. Before the folder exists both
    // are empty and nothing is removed.
    discard_package(out);
    out.folder.clear();
    out.path.clear();
    out.exit_code = code;
    out.error = why;
    return out;
  };
  if (sodium_init() < 0) return fail(kTakeIo, "le calcul des empreintes n'est pas disponible");
  if (source.empty() || source.front() != '/' || !sha256_text(expected_sha256))
    return fail(kTakeUsage, "usage : jardinor-install-update CHEMIN_ABSOLU_DU_PAQUET SHA256");

  std::string folder = base_folder + "/jardinor-maj-XXXXXX";
  // mkdtemp replaces the XXXXXX in place and creates the folder with access for its owner only.
  if (!::mkdtemp(folder.data())) return fail(kTakeIo, "le dossier de l'installation n'a pas pu être créé");
  out.folder = folder;
  out.path = folder + "/" + kCopyName;

  // O_NONBLOCK keeps the open from hanging on a named pipe, which the fstat check then rejects.
  const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return fail(kTakeIo, "le paquet vérifié n'a pas pu être ouvert");
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return fail(kTakeIo, "le paquet vérifié n'est pas un fichier ordinaire");
  }
  const int outfd = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (outfd < 0) {
    ::close(in);
    return fail(kTakeIo, "la copie du paquet n'a pas pu être créée");
  }
  std::vector<unsigned char> buffer(64 * 1024);
  std::uint64_t copied = 0;
  bool ok = true;
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    copied += static_cast<std::uint64_t>(n);
    // The total is tested before writing, so the copy never exceeds max_bytes; a file of exactly
    // that size passes.
    ok = copied <= max_bytes && write_all(outfd, buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(in);
  // fsync and close stand before `&& ok` so that they run even after a failed copy.
  ok = ::fsync(outfd) == 0 && ok;
  ok = ::close(outfd) == 0 && ok;
  if (!ok) return fail(kTakeIo, "la copie du paquet n'a pas pu être faite");

  // The copy, read back from where only we can write, must be the verified bytes.
  std::string digest = sha256_of(out.path);
  std::string expected(expected_sha256);
  // The computed digest is in lower case, while sha256_text also admits capitals.
  for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (digest.empty()) return fail(kTakeIo, "la copie du paquet n'a pas pu être relue");
  if (digest != expected)
    return fail(kTakeChanged, "le fichier de mise à jour a changé après sa vérification ; il n'a pas été installé");
  return out;
}

void discard_package(const TakenPackage& taken) {
  // The file goes first, as rmdir removes only an empty folder.
  if (!taken.path.empty()) ::unlink(taken.path.c_str());
  if (!taken.folder.empty()) ::rmdir(taken.folder.c_str());
}

}  // namespace jardinor::host
