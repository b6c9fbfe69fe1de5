#pragma once
// The user's folders: USERPROFILE on Windows, HOME elsewhere.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace jardinor::host {

std::optional<std::filesystem::path> user_profile();
// Documents\ZEKORA Sauvegardes\Jardinor, or beside Documents when it is missing.
std::filesystem::path backup_folder_in(const std::filesystem::path& profile);
std::filesystem::path downloads_folder_in(const std::filesystem::path& profile);
// temp/zekora-mar-documents-commerciaux; nullopt with the system's reason
// when there is no usable temporary folder (never the current folder).
std::optional<std::filesystem::path> document_folder(std::error_code& ec);

// A path as UTF-8 text, for answers and for the programs that open files
// (on Windows, path.string() would use the ANSI code page and garble
// "C:\Users\Aïssa").
std::string utf8_of(const std::filesystem::path& p);
// Opens a file with a wide-character name on Windows (a profile folder may
// hold any letter), fopen elsewhere. `mode` is ASCII ("wb", "wbx").
std::FILE* open_file(const std::filesystem::path& p, const char* mode);

}  // namespace jardinor::host
