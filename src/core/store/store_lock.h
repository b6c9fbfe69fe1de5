#pragma once
// One writer per data folder: the window, and the command-line commands
// that write, hold the folder's lock file for as long as they run. The lock
// is the system's own (it ends with the process, also when it is killed);
// the file names who holds it, for the message of the one refused.
#include <cstdint>
#include <memory>
#include <string>

namespace jardinor::store {

inline constexpr const char* kLockFileName = "jardinor.lock";

class StoreLock {
 public:
  // Takes the lock of `folder`. nullptr when another process holds it:
  // `holder` then says who, in French ("l'ordinateur « X », processus 12"),
  // or why the lock could not be taken.
  static std::unique_ptr<StoreLock> take(const std::string& folder, std::string* holder);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  explicit StoreLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// "Les données … sont déjà ouvertes par ZEKORA Jardinor sur …".
std::string store_in_use_message(const std::string& folder, const std::string& holder);

}  // namespace jardinor::store
