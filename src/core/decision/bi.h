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

// The counts behind the view, from one installation or a national server's
// queries. Sources in display order.
struct BiCounts {
  std::array<std::size_t, kBiSourceCount> rows{};
  std::array<bool, kBiSourceCount> flagged{};
  std::size_t cycles_ongoing = 0, deliveries_done = 0, deliveries_planned = 0, deliveries_ongoing = 0;
  std::size_t lots_done = 0, lots_ongoing = 0, treatments_planned = 0, sowings_in_nursery = 0;
  std::size_t checks_failed = 0, checks_to_verify = 0;
  double kg = 0, plants_lost = 0, yield_sum = 0;
  std::size_t yield_count = 0;
};
BiData bi_data_of(const BiCounts& counts);
// The store key of each source, in display order.
const std::array<const char*, kBiSourceCount>& bi_source_keys();

// "Toutes", "Production maraîchère", "Opérations", "Organisation".
const std::vector<std::string>& bi_domains();
struct ActivityBar {
  std::string title;
  std::size_t count = 0;
  double ratio = 0;  // count / largest count shown (at least 1)
};
std::vector<ActivityBar> bi_activity(const BiData& data, const std::string& domain);

}  // namespace jardinor::decision
