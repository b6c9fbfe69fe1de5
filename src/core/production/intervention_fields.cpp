#include "core/production/intervention_fields.h"

#include "core/model/dates.h"
#include "core/model/numbers.h"

namespace jardinor::production {

double InterventionFields::plants_lost() const { return lost ? model::to_number(*lost) : 0.0; }
double InterventionFields::dar_days() const { return dar ? model::to_number(*dar) : 0.0; }
double InterventionFields::cout() const { return cost ? model::to_number(*cost) : 0.0; }

std::string InterventionFields::dar_end() const {
  if (!realised()) return {};
  const double days = dar_days();
  if (!(days > 0)) return {};
  return model::add_days(date, days);
}

std::vector<InterventionFields> scan_interventions(const Collection& protection) {
  std::vector<InterventionFields> out;
  out.reserve(protection.size());
  for (const Record& r : protection) {
    InterventionFields p;
    p.r = &r;
    p.object = r.is_object();
    if (p.object) {
      for (const auto& [key, value] : r.items()) {
        const std::string_view k = key;
        const std::string_view text =
            value.is_string() ? std::string_view(value.get_ref<const std::string&>()) : std::string_view();
        if (k == "id") p.id = text, p.strict = value.is_string();
        else if (k == "cultureId") p.culture = text;
        else if (k == "statut") p.statut = text;
        else if (k == "type") p.type = text;
        else if (k == "date") p.date = text;
        else if (k == "prochainPassage") p.next = text;
        else if (k == "motif") p.motif = text;
        else if (k == "produit") p.produit = text;
        else if (k == "plantsPerdus") p.lost = &value;
        else if (k == "darJours") p.dar = &value;
        else if (k == "cout") p.cost = &value;
      }
    }
    out.push_back(p);
  }
  return out;
}

}  // namespace jardinor::production
