#pragma once
// The "Business Intelligence" overview: record counts over eighteen
// registers with the health of each one's stored text, key figures and
// operational indicators. A register whose stored text is not a list is
// flagged and left out of every figure. Nothing is written.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace jardinor::store {
class Collections;
}

namespace jardinor::decision {

inline constexpr std::size_t kBiSourceCount = 18;

struct BiSource {
  std::string title, domain;
  std::size_t count = 0;
  bool flagged = false;
  std::string state() const;  // "Format à vérifier", "Données disponibles" or "Aucune donnée"
};

struct BiTile {
  std::string label, value, caption;
};
struct BiIndicator {
  std::string label, value, caption;
};

struct BiData {
  std::vector<BiSource> sources;  // the eighteen, in display order
  std::vector<BiTile> tiles;      // the five key figures
  std::vector<BiIndicator> indicators;  // the eight operational indicators
  std::string mean_yield;          // "41,5 %" or "—"
  std::string mean_yield_caption;  // "{n} opération(s) avec quantités …"
  std::string flagged_warning;     // "Attention : … — format de stockage non reconnu. …" or ""
};
BiData compute_bi(store::Collections& data);

// "Toutes", "Production maraîchère", "Opérations", "Organisation".
const std::vector<std::string>& bi_domains();
struct ActivityBar {
  std::string title;
  std::size_t count = 0;
  double ratio = 0;  // count / largest count shown (at least 1)
};
std::vector<ActivityBar> bi_activity(const BiData& data, const std::string& domain);

}  // namespace jardinor::decision
