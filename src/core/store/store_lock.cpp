/*
 * Grants or refuses exclusive use of a folder through a system lock on one file inside it. The
 * file is opened or created first, then locked without waiting. The winner replaces the text with
 * its machine name and process id, while the loser reads that text to name the holder. The lock
 * lives in the open handle that the returned object owns, so destroying the object releases it.
 * The file itself stays behind, so neither its presence nor its text means that the lock is held.
 */
#include "core/store/store_lock.h"

#include <cstdint>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace jardinor::store {
namespace {

std::string machine_name() {
#ifdef _WIN32
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  return GetComputerNameA(name, &size) ? std::string(name, size) : std::string("?");
#else
  // One byte less than the buffer is offered, so a truncated name still ends with a zero.
  char name[256] = {};
  return gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string("?");
#endif
}

long process_id() {
#ifdef _WIN32
  return static_cast<long>(GetCurrentProcessId());
#else
  return static_cast<long>(getpid());
#endif
}

// "machine\npid\n" as the holder wrote it, told as a person reads it.
std::string holder_text(const std::string& content) {
  // "PC1\n42\n" gives machine "PC1" and process "42". With no line break, as in an empty file read
  // before the holder has written, the holder stays unnamed.
  const auto end = content.find('\n');
  if (end == std::string::npos) return "un autre programme";
  const std::string machine = content.substr(0, end);
  std::string pid = content.substr(end + 1);
  if (!pid.empty() && pid.back() == '\n') pid.pop_back();
  return "l'ordinateur « " + machine + " », processus " + pid;
}

}  // namespace

#ifdef _WIN32
// The lock is a byte range past the text, so that the text stays readable.
constexpr DWORD kLockedByte = 0x40000000;

std::unique_ptr<StoreLock> StoreLock::take(const std::string& folder, std::string* holder) {
  // The folder is UTF-8; going through u8string keeps accented names from being read in the
  // system's code page.
  const auto path = std::filesystem::path(std::u8string(folder.begin(), folder.end())) / kLockFileName;
  // Sharing reads and writes lets a second process open the file and get as far as the lock test,
  // where it can learn the holder.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (holder) *holder = "le fichier de verrou ne peut pas être créé dans ce dossier";
    return nullptr;
  }
  OVERLAPPED at{};
  at.Offset = kLockedByte;
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    char buf[512] = {};
    DWORD n = 0;
    ReadFile(h, buf, sizeof buf - 1, &n, nullptr);
    CloseHandle(h);
    if (holder) *holder = holder_text(std::string(buf, n));
    return nullptr;
  }
  // The text is replaced only once the lock is held, so a refused process never erases the
  // holder's name.
  const std::string me = machine_name() + "\n" + std::to_string(process_id()) + "\n";
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  SetEndOfFile(h);
  DWORD written = 0;
  WriteFile(h, me.data(), static_cast<DWORD>(me.size()), &written, nullptr);
  return std::unique_ptr<StoreLock>(new StoreLock(reinterpret_cast<std::intptr_t>(h)));
}

StoreLock::~StoreLock() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }
#else
std::unique_ptr<StoreLock> StoreLock::take(const std::string& folder, std::string* holder) {
  const std::string path = (std::filesystem::path(folder) / kLockFileName).string();
  // O_CLOEXEC matters because a program started from this one would otherwise inherit the
  // descriptor and keep the lock after this process ends.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (holder) *holder = "le fichier de verrou ne peut pas être créé dans ce dossier";
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char buf[512] = {};
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    ::close(fd);
    // A failed read returns -1, which must become length 0 before the conversion to an unsigned
    // size.
    if (holder) *holder = holder_text(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0));
    return nullptr;
  }
  const std::string me = machine_name() + "\n" + std::to_string(process_id()) + "\n";
  // Emptying first keeps the tail of a longer earlier text from following the new one.
  if (ftruncate(fd, 0) == 0) {
    const ssize_t ignored = pwrite(fd, me.data(), me.size(), 0);
    (void)ignored;
  }
  return std::unique_ptr<StoreLock>(new StoreLock(fd));
}

StoreLock::~StoreLock() { ::close(static_cast<int>(handle_)); }
#endif

std::string store_in_use_message(const std::string& folder, const std::string& holder) {
  return "Les données de « " + folder + " » sont déjà ouvertes par ZEKORA Jardinor sur " + holder +
         ". Un seul programme à la fois peut les modifier : fermez l'autre fenêtre (ou attendez la fin de la "
         "commande en cours), puis recommencez.";
}

}  // namespace jardinor::store
