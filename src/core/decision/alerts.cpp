#include "core/decision/alerts.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/production/cycle_state.h"
#include "core/territory/plots.h"

namespace jardinor::decision {
namespace {

const Collection kNone;
const Collection& list(const Collection* c) { return c ? *c : kNone; }

// Registers read strictly keep only objects with a text `id`; the others
// take any object row.
bool strict_row(const Record& r) { return r.is_object() && has_text(r, "id"); }
bool any_row(const Record& r) { return r.is_object(); }

bool is_sighting(const std::string& type) { return type == "Ravageur observé" || type == "Maladie observée"; }
bool is_treatment(const std::string& type) {
  return type == "Traitement phytosanitaire" || type == "Traitement biologique";
}
bool realised(const Record& r) { return text_of(r, "statut") == "Réalisé"; }
bool ongoing(const Record& r) { return text_of(r, "statut") == "En cours"; }

std::string joined(const std::vector<std::string>& items, const char* sep = " · ") {
  std::string out;
  for (const auto& s : items) {
    if (!out.empty()) out += sep;
    out += s;
  }
  return out;
}

std::string number_text(double v, int decimals = 2) { return model::format_number(v, decimals); }

using Running = std::vector<const Record*>;

struct Context {
  const AlertSources& s;
  std::string today;
  std::unordered_map<std::string_view, const Record*> cycle_by_id;
  std::vector<Alert> out;

  std::string cycle(std::string_view id) const {
    auto it = cycle_by_id.find(id);
    return model::crop_label(it == cycle_by_id.end() ? nullptr : it->second);
  }
  void add(std::string id, const char* priorite, const char* domaine, std::string titre, std::string detail,
           const char* module) {
    out.push_back(Alert{std::move(id), priorite, domaine, std::move(titre), std::move(detail), module});
  }
};

void untreated_sightings(Context& c) {
  const std::string since = model::add_days(c.today, -14);
  // Latest realised treatment per cycle: a sighting is handled when a
  // treatment on the same cycle is dated the same day or later.
  std::unordered_map<std::string, std::string> last_treatment;
  for (const auto& r : list(c.s.protection)) {
    if (!strict_row(r) || !realised(r) || !is_treatment(text_of(r, "type"))) continue;
    auto& d = last_treatment[text_of(r, "cultureId")];
    d = std::max(d, text_of(r, "date"));
  }
  for (const auto& r : list(c.s.protection)) {
    if (!strict_row(r) || !realised(r)) continue;
    const std::string type = text_of(r, "type");
    const std::string date = text_of(r, "date");
    if (!is_sighting(type) || date < since) continue;
    auto t = last_treatment.find(text_of(r, "cultureId"));
    if (t != last_treatment.end() && t->second >= date) continue;
    const auto age = model::days_between(date, c.today);
    const std::string motif = text_of(r, "motif");
    c.add("signal-" + text_of(r, "id"), age && *age >= 3 ? kUrgent : kAttention, "Protection",
          type + " non traité : " + (motif.empty() ? "à identifier" : motif),
          c.cycle(text_of(r, "cultureId")) + " · signalé le " + model::format_date(date), "protection");
  }
}

void plant_losses(Context& c) {
  const std::string since = model::add_days(c.today, -7);
  std::unordered_map<std::string, double> lost;
  for (const auto& r : list(c.s.protection))
    if (strict_row(r) && realised(r) && text_of(r, "date") >= since)
      lost[text_of(r, "cultureId")] += number_of(r, "plantsPerdus");
  for (const auto& cycle : list(c.s.cultures)) {
    if (!strict_row(cycle) || !ongoing(cycle)) continue;
    auto it = lost.find(text_of(cycle, "id"));
    if (it == lost.end() || it->second == 0) continue;
    const double l = it->second;
    const double rate = l / std::max(1.0, number_of(cycle, "nombrePlants")) * 100;
    if (!(rate >= 10)) continue;
    const bool grave = rate >= 25;
    c.add("pertes-" + text_of(cycle, "id"), grave ? kUrgent : kAttention, "Protection",
          std::string("Pertes de plants ") + (grave ? "graves" : "élevées") + " : " + model::crop_label(&cycle),
          number_text(l) + " plant(s) perdu(s) en 7 jours (" + number_text(rate, 1) + " %)", "protection");
  }
}

std::string pass_subject(const Record& r) {
  for (const char* f : {"motif", "produit", "type"}) {
    std::string v = text_of(r, f);
    if (!v.empty()) return v;
  }
  return {};
}

void next_passes(Context& c) {
  const std::string horizon = model::add_days(c.today, 7);
  // Latest realised date per (cycle, type): only the latest pass of a kind
  // announces the next one.
  std::map<std::pair<std::string, std::string>, std::string> latest;
  for (const auto& r : list(c.s.protection)) {
    if (!strict_row(r) || !realised(r)) continue;
    auto& d = latest[{text_of(r, "cultureId"), text_of(r, "type")}];
    d = std::max(d, text_of(r, "date"));
  }
  for (const auto& r : list(c.s.protection)) {
    if (!strict_row(r) || !realised(r)) continue;
    const std::string next = text_of(r, "prochainPassage");
    if (next.empty()) continue;
    const std::string type = text_of(r, "type");
    if (latest[{text_of(r, "cultureId"), type}] > text_of(r, "date")) continue;
    const std::string head = c.cycle(text_of(r, "cultureId")) + " · " + pass_subject(r);
    const std::string kind = model::french_lower(type);
    if (next < c.today)
      c.add("passage-" + text_of(r, "id"), kUrgent, "Protection", "Passage " + kind + " en retard",
            head + " · prévu le " + model::format_date(next), "protection");
    else if (next <= horizon)
      c.add("passage-" + text_of(r, "id"), kAttention, "Protection", "Passage " + kind + " à venir",
            head + " · le " + model::format_date(next), "protection");
  }
}

void planned_interventions(Context& c) {
  const std::string horizon = model::add_days(c.today, 7);
  for (const auto& r : list(c.s.protection)) {
    if (!strict_row(r) || text_of(r, "statut") != "Planifié") continue;
    const std::string date = text_of(r, "date");
    if (date > horizon) continue;
    const std::string type = text_of(r, "type");
    const bool late = date < c.today;
    c.add("plan-" + text_of(r, "id"), late ? kAttention : kInformation, "Protection",
          type + (late ? " planifié non réalisé" : " planifié"),
          c.cycle(text_of(r, "cultureId")) + " · " + model::format_date(date), "protection");
  }
}

void pre_harvest_intervals(Context& c, const Running& running) {
  const auto ends = production::dar_end_by_cycle(list(c.s.cultures), list(c.s.protection), c.today);
  std::vector<std::string> items;
  for (const Record* cycle : running) {
    auto it = ends.find(text_of(*cycle, "id"));
    if (it == ends.end() || it->second.empty()) continue;
    items.push_back(model::crop_label(cycle) + " → " + model::format_date(it->second));
  }
  if (items.empty()) return;
  c.add("dar", kInformation, "Protection", std::to_string(items.size()) + " culture(s) en délai avant récolte",
        joined(items), "protection");
}

void cycle_rules(Context& c, const Running& running) {
  const auto facts = production::index_cycle_facts(list(c.s.protection), list(c.s.observations),
                                                   list(c.s.production));
  for (const Record* p : running) {
    const Record& cycle = *p;
    const std::string id = text_of(cycle, "id");
    const auto& f = facts.of(id);
    const auto state = production::cycle_state(cycle, f, c.today);
    const std::string label = model::crop_label(&cycle);
    if (state.joursAvantRecolte && state.nbRecoltes == 0) {
      const std::string planned = model::format_date(text_of(cycle, "dateRecoltePrevue"));
      if (*state.joursAvantRecolte < -7)
        c.add("rec-" + id, kAttention, "Récoltes", "Récolte en retard : " + label,
              "prévue le " + planned + ", aucune récolte enregistrée", "production");
      else if (*state.joursAvantRecolte <= 7)
        c.add("rec-" + id, kInformation, "Récoltes", "Récolte proche : " + label,
              "prévue le " + planned + " · environ " + number_text(state.kgAttendus, 0) + " kg attendus",
              "production");
    }
    if (state.vigueur && *state.vigueur <= 2)
      c.add("vig-" + id, kAttention, "Suivi", "Vigueur faible : " + label,
            number_text(*state.vigueur) + "/5 au dernier tour de champ · vérifier eau, fumure et ravageurs",
            "observations");
    std::string reference = f.derniereObservation ? text_of(*f.derniereObservation, "date") : std::string();
    if (reference.empty()) reference = text_of(cycle, "dateMiseEnPlace");
    const auto since = model::days_between(reference, c.today);
    if (since && *since > 14)
      c.add("obs-" + id, kInformation, "Suivi", "Tour de champ à faire",
            label + " : aucune observation depuis le " + model::format_date(reference), "observations");
  }
}

void transplanting(Context& c) {
  const std::string late = model::add_days(c.today, -5);
  const std::string soon = model::add_days(c.today, 3);
  for (const auto& r : list(c.s.pepiniere)) {
    if (!strict_row(r) || text_of(r, "statut") != "En pépinière") continue;
    const std::string planned = text_of(r, "dateRepiquagePrevue");
    const std::string head =
        text_of(r, "code") + " · " + text_of(r, "espece") + " · prévu le " + model::format_date(planned);
    if (planned < late)
      c.add("rep-" + text_of(r, "id"), kAttention, "Pépinière", "Repiquage en retard",
            head + " : les plants s’étiolent", "pepiniere");
    else if (planned <= soon)
      c.add("rep-" + text_of(r, "id"), kInformation, "Pépinière", "Repiquage à préparer", head, "pepiniere");
  }
}

void watering(Context& c) {
  std::unordered_map<std::string, std::string> last_watering;
  for (const auto& r : list(c.s.irrigation)) {
    if (!strict_row(r)) continue;
    const std::string date = text_of(r, "date");
    if (!model::is_date_text(date)) continue;  // an unreadable date is no watering
    auto& d = last_watering[text_of(r, "parcelleId")];
    d = std::max(d, date);
  }
  const auto by_plot = territory::index_cycles_by_plot(list(c.s.cultures));
  for (const auto& plot : list(c.s.parcelles)) {
    if (!strict_row(plot) || text_of(plot, "statut") != "Actif" || text_of(plot, "irrigation") == "Pluvial")
      continue;
    const std::string id = text_of(plot, "id");
    const auto& refs = by_plot.of(id);
    if (!(number_of(plot, "surface") - territory::free_surface(plot, refs) > 0)) continue;
    auto it = last_watering.find(id);
    const std::optional<long long> d =
        it == last_watering.end() ? std::nullopt : model::days_between(it->second, c.today);
    if (d && *d <= 2) continue;
    c.add("arr-" + id, d && *d > 4 ? kUrgent : kAttention, "Irrigation", "Parcelle à arroser : " + text_of(plot, "nom"),
          d ? "dernier arrosage le " + model::format_date(it->second) + " (" + std::to_string(*d) + " j)"
            : std::string("aucun arrosage enregistré"),
          "irrigation");
  }
}

void expired_seeds(Context& c) {
  std::vector<std::string> items;
  for (const auto& r : list(c.s.semences)) {
    if (!strict_row(r) || text_of(r, "statut") != "Disponible") continue;
    const std::string end = text_of(r, "datePeremption");
    if (end.empty() || !(end < c.today)) continue;
    std::string item = text_of(r, "code") + " · " + text_of(r, "espece");
    if (const std::string v = text_of(r, "variete"); !v.empty()) item += " " + v;
    items.push_back(std::move(item));
  }
  if (items.empty()) return;
  c.add("semences", kInformation, "Semences", std::to_string(items.size()) + " lot(s) de semences périmé(s)",
        joined(items), "semences");
}

void stock_thresholds(Context& c) {
  for (const auto& r : list(c.s.stocks)) {
    if (!any_row(r)) continue;
    const double seuil = number_of(r, "seuilAlerte");
    const double quantite = number_of(r, "quantite");
    if (!(seuil > 0) || !(quantite <= seuil)) continue;
    const bool input = text_of(r, "categorie") == "Intrant";
    c.add("stock-" + text_of(r, "id"), kAttention, input ? "Fertilisation" : "Stocks", "Stock au seuil d’alerte",
          text_of(r, "produit") + " : " + number_text(quantite) + " " + text_of(r, "unite") + " (seuil " +
              number_text(seuil) + ")",
          input ? "fertilisation" : "stocks");
  }
}

void no_fertilisation(Context& c, const Running& running) {
  std::set<std::string, std::less<>> fed;
  for (const auto& r : list(c.s.fertilisations))
    if (strict_row(r)) fed.insert(text_of(r, "cultureId"));
  std::vector<std::string> labels;
  std::size_t n = 0;
  for (const Record* cycle : running) {
    const auto age = model::days_between(text_of(*cycle, "dateMiseEnPlace"), c.today);
    if (!age || *age < 21 || fed.count(text_of(*cycle, "id"))) continue;
    if (++n <= 10) labels.push_back(model::crop_label(cycle));
  }
  if (n == 0) return;
  c.add("fumure", kInformation, "Fertilisation",
        std::to_string(n) + " culture(s) sans apport enregistré depuis 3 semaines", joined(labels), "fertilisation");
}

void unpaid_invoices(Context& c) {
  const std::string limit = model::add_days(c.today, -30);
  std::unordered_map<std::string, double> paid;
  for (const auto& r : list(c.s.encaissements))
    if (any_row(r)) paid[text_of(r, "venteId")] += number_of(r, "montant");
  std::vector<std::string> items;
  for (const auto& r : list(c.s.ventes)) {
    if (!any_row(r)) continue;
    const std::string date = text_of(r, "date");
    if (date.empty() || !(date < limit)) continue;
    auto it = paid.find(text_of(r, "id"));
    const double received = it == paid.end() ? 0 : it->second;
    if (!(received < number_of(r, "total"))) continue;
    items.push_back(text_of(r, "code") + " · " + text_of(r, "client"));
  }
  if (items.empty()) return;
  c.add("impayes", kAttention, "Ventes",
        std::to_string(items.size()) + " facture(s) non soldée(s) depuis plus de 30 jours", joined(items),
        "ventes-achats");
}

void overdue_maintenance(Context& c) {
  std::vector<std::string> items;
  for (const auto& r : list(c.s.maintenances)) {
    if (!any_row(r) || text_of(r, "statut") != "Prévue") continue;
    const std::string date = text_of(r, "date");
    if (date.empty() || !(date < c.today)) continue;
    items.push_back(text_of(r, "code") + " · " + text_of(r, "description"));
  }
  if (items.empty()) return;
  c.add("maintenance", kInformation, "Équipements",
        std::to_string(items.size()) + " maintenance(s) prévue(s) dépassée(s)", joined(items), "equipements");
}

void backup(Context& c) {
  if (!c.s.store_has_records) return;
  const std::optional<long long> d =
      c.s.last_backup.empty() ? std::nullopt : model::days_between(c.s.last_backup.substr(0, 10), c.today);
  if (d && *d <= 7) return;
  c.add("sauvegarde", !d || *d > 30 ? kAttention : kInformation, "Sauvegarde",
        d ? "Dernière sauvegarde il y a " + std::to_string(*d) + " jours" : std::string("Aucune sauvegarde des données"),
        "Paramètres › Données et sauvegardes : sauvegardez, puis copiez le dossier « ZEKORA Sauvegardes » sur une "
        "clé USB",
        "parametres");
}

}  // namespace

int priority_rank(std::string_view p) {
  if (p == kUrgent) return 0;
  if (p == kAttention) return 1;
  return 2;
}

std::vector<Alert> compute_alerts(const AlertSources& sources, std::string_view today) {
  Context c{sources, std::string(today), {}, {}};
  Running running;  // ongoing cycles, in collection order
  for (const auto& cycle : list(sources.cultures)) {
    if (!strict_row(cycle)) continue;
    c.cycle_by_id.emplace(cycle["id"].get_ref<const std::string&>(), &cycle);
    if (ongoing(cycle)) running.push_back(&cycle);
  }
  untreated_sightings(c);
  plant_losses(c);
  next_passes(c);
  planned_interventions(c);
  pre_harvest_intervals(c, running);
  cycle_rules(c, running);
  transplanting(c);
  watering(c);
  expired_seeds(c);
  stock_thresholds(c);
  no_fertilisation(c, running);
  unpaid_invoices(c);
  overdue_maintenance(c);
  backup(c);
  std::stable_sort(c.out.begin(), c.out.end(),
                   [](const Alert& a, const Alert& b) { return priority_rank(a.priorite) < priority_rank(b.priorite); });
  return std::move(c.out);
}

int priority_alert_count(const std::vector<Alert>& alerts) {
  int n = 0;
  for (const auto& a : alerts) n += a.priorite != kInformation;
  return n;
}

AlertCounts count_alerts(const std::vector<Alert>& alerts) {
  AlertCounts n;
  for (const auto& a : alerts) {
    if (a.priorite == kUrgent) ++n.urgent;
    else if (a.priorite == kAttention) ++n.attention;
    else if (a.priorite == kInformation) ++n.information;
  }
  n.domaines = static_cast<int>(alert_domains(alerts).size());
  return n;
}

std::vector<std::string> alert_domains(const std::vector<Alert>& alerts) {
  std::vector<std::string> domains;
  for (const auto& a : alerts)
    if (std::find(domains.begin(), domains.end(), a.domaine) == domains.end()) domains.push_back(a.domaine);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> coll(icu::Collator::createInstance(icu::Locale::getFrench(), status));
  if (U_FAILURE(status) || !coll) {
    std::sort(domains.begin(), domains.end());
    return domains;
  }
  std::sort(domains.begin(), domains.end(), [&](const std::string& a, const std::string& b) {
    UErrorCode st = U_ZERO_ERROR;
    return coll->compareUTF8(a, b, st) == UCOL_LESS;
  });
  return domains;
}

std::vector<std::size_t> filter_alerts(const std::vector<Alert>& alerts, std::string_view priorite,
                                       std::string_view domaine) {
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < alerts.size(); ++i) {
    if (priorite != "Toutes" && !priorite.empty() && alerts[i].priorite != priorite) continue;
    if (domaine != "Tous" && !domaine.empty() && alerts[i].domaine != domaine) continue;
    shown.push_back(i);
  }
  return shown;
}

}  // namespace jardinor::decision
