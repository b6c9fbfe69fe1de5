#pragma once
// The user's folders: USERPROFILE on Windows, HOME elsewhere.
#include <filesystem>
#include <optional>

namespace jardinor::host {

std::optional<std::filesystem::path> user_profile();
// Documents\ZEKORA Sauvegardes\Jardinor, or beside Documents when it is missing.
std::filesystem::path backup_folder_in(const std::filesystem::path& profile);
std::filesystem::path downloads_folder_in(const std::filesystem::path& profile);
std::filesystem::path document_folder();  // temp/zekora-mar-documents-commerciaux

}  // namespace jardinor::host
