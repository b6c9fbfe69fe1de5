#pragma once
// The privileged installer step's first half, kept apart so it is tested
// without privileges: the package the application verified is copied into a
// new folder that only this process's user can write, and the copy's SHA-256
// is checked against the one the application computed from the verified
// bytes. Whatever happened to the original meanwhile, only a copy equal to
// the verified bytes goes further. No Qt here.
#include <cstdint>
#include <string>
#include <string_view>

namespace jardinor::host {

struct TakenPackage {
  std::string folder;  // created for this copy, mode 0700
  std::string path;    // the copy, inside `folder`
  int exit_code = 0;   // 0, or the helper's exit code for the failure
  std::string error;   // French reason when it failed (nothing is left behind then)
  bool ok() const { return exit_code == 0; }
};

// Exit codes shared with the application (host/updater.cpp).
inline constexpr int kTakeUsage = 64;    // bad arguments
inline constexpr int kTakeChanged = 65;  // the copy is not the verified bytes
inline constexpr int kTakeIo = 74;       // the copy could not be made

// True for 64 hexadecimal digits.
bool sha256_text(std::string_view text);

// Copies `source` (a regular file, not a link, at most `max_bytes`) into a new
// folder under `base_folder` and checks the copy against `expected_sha256`.
TakenPackage take_verified_package(const std::string& source, std::string_view expected_sha256,
                                   const std::string& base_folder, std::uint64_t max_bytes);

// Removes the copy and its folder.
void discard_package(const TakenPackage& taken);

}  // namespace jardinor::host
