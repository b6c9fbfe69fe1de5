#include "host/folders.h"

#include <cstdlib>

namespace jardinor::host {

std::optional<std::filesystem::path> user_profile() {
#ifdef _WIN32
  const char* base = std::getenv("USERPROFILE");
#else
  const char* base = std::getenv("HOME");
#endif
  if (!base || !*base) return std::nullopt;
  return std::filesystem::path(base);
}

std::filesystem::path backup_folder_in(const std::filesystem::path& profile) {
  std::error_code ec;
  auto documents = profile / "Documents";
  auto base = std::filesystem::is_directory(documents, ec) ? documents : profile;
  return base / "ZEKORA Sauvegardes" / "Jardinor";
}

std::filesystem::path downloads_folder_in(const std::filesystem::path& profile) { return profile / "Downloads"; }

std::filesystem::path document_folder() {
  std::error_code ec;
  auto tmp = std::filesystem::temp_directory_path(ec);
  if (ec) tmp = std::filesystem::path(".");
  return tmp / "zekora-mar-documents-commerciaux";
}

}  // namespace jardinor::host
