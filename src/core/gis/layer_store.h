#pragma once
// The background layers of the map: a SQLite file of its own beside the
// record store ("zekora-mar-sig-fond-v1.sqlite3", table `fonds`), so a 12 MB
// layer never weighs on the key–value store and stays out of backups. Each
// operation opens and closes the file; reads open it read-only. The historic
// layer ("principal") is only ever read here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jardinor::gis {

inline constexpr const char* kLayerDatabase = "zekora-mar-sig-fond-v1";
inline constexpr const char* kHistoricKey = "principal";

struct ListedLayer {
  std::string key, name;
};

enum class LayerReadState { Found, Missing, Failed };
struct StoredLayer {
  LayerReadState state = LayerReadState::Missing;
  std::string value;  // {name, features} text when Found
};

class LayerStore {
 public:
  // `folder`: the folder of the record store.
  explicit LayerStore(std::string folder);
  static std::string file_in(const std::string& folder);
  const std::string& path() const { return path_; }

  // "principal" and every "pack:" key with its name, in key order;
  // nullopt when the file cannot be read.
  std::optional<std::vector<ListedLayer>> list() const;
  StoredLayer read(std::string_view key) const;
  // Writes and deletions refuse the historic layer and any key that is not a pack.
  bool write(std::string_view key, std::string_view name, std::string_view value);
  bool remove(std::string_view key);

  // Test hook: every operation fails from now on.
  void fail_all(bool fail) { failing_ = fail; }

 private:
  std::string path_;
  bool failing_ = false;
};

bool is_pack_key(std::string_view key);
// "pack:" + milliseconds in base 36 + ":" + six random base-36 characters.
std::string new_pack_key(std::int64_t now_ms);

}  // namespace jardinor::gis
