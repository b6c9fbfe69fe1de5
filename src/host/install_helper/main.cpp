// jardinor-install-update PACKAGE SHA256: installs an update package the
// application has verified, as the administrator (through pkexec). The
// package is first copied into a folder only the administrator can write and
// its SHA-256 checked there; only that copy goes to apt-get, which refuses
// an older version than the installed one.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "host/install_helper/take_verified.h"

namespace {

constexpr std::uint64_t kMaxPackageBytes = std::uint64_t(512) << 20;

int run_apt(const std::string& package) {
  const pid_t child = ::fork();
  if (child < 0) return jardinor::host::kTakeIo;
  if (child == 0) {
    char* const argv[] = {const_cast<char*>("apt-get"), const_cast<char*>("install"), const_cast<char*>("-y"),
                          const_cast<char*>("-q"), const_cast<char*>(package.c_str()), nullptr};
    char* const envp[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"),
                          const_cast<char*>("DEBIAN_FRONTEND=noninteractive"), const_cast<char*>("LC_ALL=C.UTF-8"),
                          nullptr};
    ::execve("/usr/bin/apt-get", argv, envp);
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return jardinor::host::kTakeIo;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace jardinor::host;
  if (argc != 3) {
    std::fprintf(stderr, "usage : jardinor-install-update CHEMIN_ABSOLU_DU_PAQUET SHA256\n");
    return kTakeUsage;
  }
  ::umask(077);
  TakenPackage taken = take_verified_package(argv[1], argv[2], "/tmp", kMaxPackageBytes);
  if (!taken.ok()) {
    std::fprintf(stderr, "%s\n", taken.error.c_str());
    return taken.exit_code;
  }
  const int code = run_apt(taken.path);
  discard_package(taken);
  return code;
}
