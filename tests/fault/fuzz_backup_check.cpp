// Any file a user may pick as a backup: the checker answers a message or a
// checked backup, never crashes, and a checked backup's record counts hold.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/store/backup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto checked = jardinor::store::check_backup_file(text);
  if (checked.backup) {
    if (checked.backup->tables < 0 || checked.backup->enregistrements < 0) __builtin_trap();
  } else if (checked.error.empty()) {
    __builtin_trap();
  }
  return 0;
}
