/*
 * Computes the folders that host code uses and hides how each platform encodes file names. The
 * folder functions only build paths and create nothing, so a directory must be made before a file
 * is written in it. Two of them take the profile as an argument instead of reading the
 * environment.
 */
#include "host/folders.h"

#include <cstdlib>

namespace jardinor::host {

std::optional<std::filesystem::path> user_profile() {
#ifdef _WIN32
  // The wide variable: the narrow one loses letters outside the ANSI code page.
  const wchar_t* base = _wgetenv(L"USERPROFILE");
#else
  const char* base = std::getenv("HOME");
#endif
  // Empty counts as unset: joining onto an empty base would give a path relative to the current
  // folder.
  if (!base || !*base) return std::nullopt;
  return std::filesystem::path(base);
}

std::filesystem::path backup_folder_in(const std::filesystem::path& profile) {
  std::error_code ec;
  auto documents = profile / "Documents";
  // With ec given, a failed lookup answers false instead of throwing, and the profile is used.
  auto base = std::filesystem::is_directory(documents, ec) ? documents : profile;
  return base / "ZEKORA Sauvegardes" / "Jardinor";
}

std::filesystem::path downloads_folder_in(const std::filesystem::path& profile) { return profile / "Downloads"; }

std::optional<std::filesystem::path> document_folder(std::error_code& ec) {
  ec.clear();
  auto tmp = std::filesystem::temp_directory_path(ec);
  if (ec) return std::nullopt;
  if (tmp.empty()) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return std::nullopt;
  }
  return tmp / "zekora-mar-documents-commerciaux";
}

std::string utf8_of(const std::filesystem::path& p) {
  auto u = p.u8string();
  return std::string(u.begin(), u.end());
}

std::FILE* open_file(const std::filesystem::path& p, const char* mode) {
#ifdef _WIN32
  std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(p.c_str(), wide_mode.c_str());
#else
  return std::fopen(p.c_str(), mode);
#endif
}

}  // namespace jardinor::host
