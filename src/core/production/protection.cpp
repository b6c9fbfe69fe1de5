/*
 * Holds the rules for crop protection records: sightings, plant losses, treatments, weeding and
 * visits. A form is filled blank, from a stored record or from a due pass, is checked against the
 * cycles and earlier losses, and becomes a record committed to the collections, together with a
 * finance expense when one is asked for. The read side scans the records into a follow-up of
 * passes, planned work, waiting periods and recent losses, from which calendar rows and cards are
 * built, and filters the list for display. Dates are compared as text throughout, which works
 * because they are stored year first.
 */
#include "core/production/protection.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <unordered_map>

#include "core/model/field_view.h"
#include "core/commerce/finances.h"
#include "core/model/dates.h"
#include "core/model/sort_by_key.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/production/care_common.h"
#include "core/production/cycle_state.h"
#include "core/production/dar_end_date.h"
#include "core/production/intervention_fields.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::production {

// These exact strings are stored in a record's "type" and compared literally by is_sighting,
// is_treatment, the form checks and the expense category. Changing the wording of an entry here
// means changing those comparisons too, and stored records would still carry the old text.
const std::vector<std::string>& protection_types() {
  static const std::vector<std::string> list = {
      "Ravageur observé",          "Maladie observée", "Pertes de plants", "Traitement phytosanitaire",
      "Traitement biologique",     "Désherbage",       "Visite technique"};
  return list;
}

// Built once from protection_types(), so a type added there appears here as well. "Tous" is not a
// stored type: filter_protection treats it, like an empty filter, as no restriction.
const std::vector<std::string>& protection_type_filters() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> l = {"Tous"};
    l.insert(l.end(), protection_types().begin(), protection_types().end());
    return l;
  }();
  return list;
}

// "Pulvérisation" and "Autre" are also the defaults set by new_protection_form, so they must keep
// the same spelling in both places.
const std::vector<std::string>& application_methods() {
  static const std::vector<std::string> list = {"Pulvérisation",     "Poudrage",       "Arrosage au pied",
                                                "Piège / phéromone", "Lutte manuelle", "Autre"};
  return list;
}

// Suggestions only: check_protection does not compare the reason with this list, so a record may
// hold other text.
const std::vector<std::string>& protection_reasons() {
  static const std::vector<std::string> list = {"Mineuse de la tomate (Tuta absoluta)",
                                                "Aleurodes (mouches blanches)",
                                                "Pucerons",
                                                "Chenilles (Helicoverpa, noctuelles)",
                                                "Teigne du chou (Plutella)",
                                                "Thrips",
                                                "Acariens",
                                                "Nématodes à galles",
                                                "Mouches des fruits",
                                                "Mildiou",
                                                "Alternariose",
                                                "Oïdium",
                                                "Fusariose",
                                                "Flétrissement bactérien",
                                                "Virus (enroulement jaune, mosaïque)",
                                                "Fonte des semis",
                                                "Stress hydrique",
                                                "Coup de chaleur",
                                                "Animaux en divagation",
                                                "Oiseaux",
                                                "Mauvaises herbes"};
  return list;
}

bool is_sighting(std::string_view type) { return type == "Ravageur observé" || type == "Maladie observée"; }
// Decides more than display: it selects the default application method, the badge colour and the
// "Produits phytosanitaires" expense category.
bool is_treatment(std::string_view type) {
  return type == "Traitement phytosanitaire" || type == "Traitement biologique";
}
// Weeding shows the treatment fields without counting as a treatment, which is why its expense
// goes under labour and its badge keeps the default colour.
bool shows_treatment_fields(std::string_view type) { return is_treatment(type) || type == "Désherbage"; }

// Losses, sightings and treatments have their own colours; weeding, visits and any unknown type
// fall through to the last one.
std::string protection_badge_colour(std::string_view type) {
  if (type == "Pertes de plants") return "#fce9e5";
  if (is_sighting(type)) return "#fff3df";
  if (is_treatment(type)) return "#e4f4e8";
  return "#eaf2ff";
}

std::string reason_label(std::string_view type) {
  if (is_sighting(type)) return "Ravageur ou maladie";
  if (type == "Pertes de plants") return "Cause probable";
  return "Cible / motif";
}

namespace {


// The status must match exactly. A planned record is not completed, so its figures stay out of the
// plant count until it is marked done.
bool completed(const Record& p) { return p.is_object() && text_view(p, "statut") == "Réalisé"; }
bool running(const Record& c) { return c.is_object() && text_view(c, "statut") == "En cours"; }

// Gives a stored number back as form text. A missing or null field becomes "0", which typed_number
// can read; a field stored as a string is returned unchanged, so the user sees what was kept.
std::string number_text(const Record& r, std::string_view field) {
  const Record* v = field_of(r, field);
  if (!v || v->is_null()) return "0";
  if (v->is_string()) return v->get<std::string>();
  return model::js_number(model::to_number(*v));
}

// Plants still in place on the cycle, without the edited record's losses.
double plants_in_place(const Record& cycle, const Collection& protection, std::string_view editing_id) {
  // With 100 plants set up and completed losses of 20 and 30, the result is 50. While the record
  // of 30 is being edited it is left out, giving 80, so its own old figure does not count against
  // the new one. An empty editing_id leaves nothing out.
  std::string_view id = text_view(cycle, "id");
  double lost = 0;
  for (const Record& p : protection)
    if (completed(p) && text_view(p, "cultureId") == id && (editing_id.empty() || text_view(p, "id") != editing_id))
      lost += number_of(p, "plantsPerdus");
  // Both clamps matter: a negative plant count is read as 0, and losses above the count give 0
  // rather than a negative number of plants.
  return std::max(0.0, std::max(0.0, number_of(cycle, "nombrePlants")) - lost);
}

std::string plural_plants(double n) { return model::format_number(n, 0) + " plant(s)"; }

}  // namespace

// Preselects the first running cycle in collection order. When none is running, cultureId keeps
// the form's default and the user has to choose before check_protection will accept it.
ProtectionForm new_protection_form(std::string_view statut, std::string_view type, const Collection& cycles,
                                   std::string_view today) {
  ProtectionForm f;
  f.statut = std::string(statut);
  f.type = std::string(type);
  f.mode = is_treatment(type) ? "Pulvérisation" : "Autre";
  f.date = std::string(today);
  for (const Record& c : cycles)
    if (running(c)) {
      f.cultureId = text_of(c, "id");
      break;
    }
  return f;
}

// Copies the stored values into the form for editing. The numbers go through number_text because
// the form holds them as typed text.
ProtectionForm protection_form_from(const Record& r) {
  ProtectionForm f;
  f.type = text_of(r, "type");
  f.statut = text_of(r, "statut");
  f.date = text_of(r, "date");
  f.cultureId = text_of(r, "cultureId");
  f.plantsPerdus = number_text(r, "plantsPerdus");
  f.motif = text_of(r, "motif");
  f.produit = text_of(r, "produit");
  f.dose = text_of(r, "dose");
  f.mode = text_of(r, "mode");
  f.intervenant = text_of(r, "intervenant");
  f.cout = number_text(r, "cout");
  f.darJours = number_text(r, "darJours");
  f.prochainPassage = text_of(r, "prochainPassage");
  f.observations = text_of(r, "observations");
  // The expense is only written when a record is created, so the option is switched off for an
  // edit.
  f.depense = false;
  return f;
}

// Prepares a new record that repeats an earlier intervention on its next pass date. Cost, losses,
// notes and the following pass are not copied and keep the form's defaults, since they belong to
// the earlier visit.
ProtectionForm next_pass_form(const Record& r, std::string_view today) {
  ProtectionForm f;
  f.type = text_of(r, "type");
  f.cultureId = text_of(r, "cultureId");
  f.motif = text_of(r, "motif");
  f.produit = text_of(r, "produit");
  f.dose = text_of(r, "dose");
  f.mode = text_of(r, "mode");
  f.intervenant = text_of(r, "intervenant");
  f.darJours = number_text(r, "darJours");
  std::string pass = text_of(r, "prochainPassage");
  // A pass due on 1 March and opened on 10 March is dated 10 March and "Réalisé"; one due on 20
  // March keeps its date and is "Planifié"; one due today is "Réalisé". An empty pass date sorts
  // before today and so gives today. A completed form therefore does not start with a future date,
  // which check_protection would refuse.
  f.date = pass < today ? std::string(today) : pass;
  f.statut = pass <= today ? "Réalisé" : "Planifié";
  f.depense = true;
  return f;
}

// The order decides: losses and sightings keep their own title even when the status is "Planifié".
std::string protection_form_title(const ProtectionForm& f, bool editing) {
  if (editing) return "Modifier l’intervention";
  if (f.type == "Pertes de plants") return "Déclarer des pertes de plants";
  if (is_sighting(f.type)) return "Signaler un ravageur ou une maladie";
  if (f.statut == "Planifié") return "Planifier une intervention";
  return "Nouvelle intervention";
}

// Offers the running cycles, plus the chosen one even if it has ended, so that an old record can
// be edited without losing its cycle. The count in brackets leaves out the losses of the record
// being edited, as the check does.
std::vector<std::pair<std::string, std::string>> protection_cycle_choices(const Collection& cycles,
                                                                          const Collection& protection,
                                                                          const Collection& observations,
                                                                          std::string_view chosen_id,
                                                                          std::string_view editing_id) {
  (void)observations;  // the plants in place depend on the losses only
  std::vector<std::pair<std::string, std::string>> out;
  for (const Record& c : cycles) {
    if (!c.is_object()) continue;
    std::string id = text_of(c, "id");
    if (!running(c) && (chosen_id.empty() || id != chosen_id)) continue;
    out.emplace_back(id, cycle_label(&c) + " · " + text_of(c, "espece") + " (" +
                             model::format_number(plants_in_place(c, protection, editing_id), 0) + " plants)");
  }
  return out;
}

// Returns the first refusal found, or nothing when the form is acceptable. save_protection relies
// on this running first: apply_form dereferences the parsed numbers without testing them again.
std::optional<std::string> check_protection(const ProtectionForm& f, const Collection& cycles,
                                            const Collection& protection, std::string_view editing_id,
                                            std::string_view today) {
  // The text test alone is not enough: counting days from the date to itself asks whether it can
  // be used as a day at all.
  if (!model::is_date_text(f.date) || !model::days_between(f.date, f.date)) return "Date obligatoire.";
  if (f.statut == "Réalisé" && f.date > today)
    return "Une intervention réalisée ne peut pas être datée dans le futur : choisissez « Planifié ».";
  const Record* cycle = nullptr;
  if (!f.cultureId.empty())
    for (const Record& c : cycles)
      if (c.is_object() && text_view(c, "id") == f.cultureId) {
        cycle = &c;
        break;
      }
  // Covers both an empty choice and an identifier no longer in the collection. The lines below
  // dereference the cycle, so this must stay before them.
  if (!cycle) return "Choisissez la culture concernée.";
  if (f.date < text_of(*cycle, "dateMiseEnPlace")) return "Date antérieure à la mise en place de la culture.";
  auto plants = typed_number(f.plantsPerdus);
  if (!plants || !is_whole(*plants) || *plants < 0) return "Nombre de plants perdus invalide (entier positif).";
  // Zero is accepted for the other types, but a loss declaration without a lost plant would record
  // nothing.
  if (f.type == "Pertes de plants" && *plants < 1) return "Indiquez le nombre de plants perdus.";
  // The plants in place are only computed when a loss is declared, as this walks the whole
  // protection list. Losing exactly the plants left is allowed: with 50 in place, 50 passes and 51
  // is refused.
  if (*plants > 0) {
    double in_place = plants_in_place(*cycle, protection, editing_id);
    if (*plants > in_place)
      return "Pertes supérieures aux plants en place (" + model::format_number(in_place, 0) + " plants).";
  }
  // Keeps planned records free of losses, so marking one as done later does not change the number
  // of plants in place.
  if (f.statut == "Planifié" && *plants > 0) return "Une perte se constate : elle ne peut pas être planifiée.";
  auto cost = typed_number(f.cout);
  auto dar = typed_number(f.darJours);
  if (!cost || !dar || *cost < 0 || *dar < 0) return "Coût et délai avant récolte doivent être positifs.";
  // The next pass is optional, but when given it must be strictly later than the intervention; the
  // same day is refused.
  if (!f.prochainPassage.empty() && (!model::is_date_text(f.prochainPassage) || f.prochainPassage <= f.date))
    return "Le prochain passage doit suivre l’intervention.";
  return std::nullopt;
}

// Builds the finance entry from the finished record, so its code, date and cost must already be
// set. "origine" carries the protection code, which lets a reader of the finances find the
// intervention again.
Record protection_expense(const Record& r) {
  std::string type = text_of(r, "type");
  std::string code = text_of(r, "code");
  std::string libelle = type + " " + code;
  if (!text_of(r, "motif").empty()) libelle += " · " + text_of(r, "motif");
  std::string categorie = is_treatment(type) ? "Produits phytosanitaires" : type == "Désherbage" ? "Main-d’œuvre" : "Services";
  std::string who = text_of(r, "intervenant").empty() ? std::string("intervenant non précisé") : text_of(r, "intervenant");
  return Record{{"type", "Dépense"},
                {"dateOperation", text_of(r, "date")},
                {"libelle", libelle},
                {"categorie", categorie},
                {"montant", std::floor(number_of(r, "cout") + 0.5)},
                {"modePaiement", "Espèces"},
                {"observations", "Écriture créée par le module Protection des cultures (" + who + ")"},
                {"origine", "Protection " + code}};
}

namespace {

// The form's fields over `base` (a new record or the stored one).
void apply_form(Record& r, const ProtectionForm& f) {
  // Only the form's own fields are written. Identifier, code, creation time and finance link are
  // left alone, so an edited record keeps them. The three numbers must already have passed
  // check_protection, since an empty parse result is dereferenced here.
  r["date"] = f.date;
  r["type"] = f.type;
  r["cultureId"] = f.cultureId;
  r["plantsPerdus"] = *typed_number(f.plantsPerdus);
  r["motif"] = model::trim(f.motif);
  r["produit"] = model::trim(f.produit);
  r["dose"] = f.dose;
  r["mode"] = f.mode;
  r["intervenant"] = model::trim(f.intervenant);
  r["cout"] = *typed_number(f.cout);
  r["darJours"] = *typed_number(f.darJours);
  r["prochainPassage"] = f.prochainPassage;
  r["statut"] = f.statut;
  r["observations"] = f.observations;
}

// Works on a copy, so the held list stays as it was if the commit fails. The position must come
// from the same list.
Collection replaced(const Collection& list, size_t at, Record r) {
  Collection next = list;
  next.replace(at, std::move(r));
  return next;
}

std::optional<size_t> position_of(const Collection& list, std::string_view id) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].is_object() && text_view(list[i], "id") == id) return i;
  return std::nullopt;
}

}  // namespace

// An empty id creates a record, any other id edits the one it names. Both paths pass the same
// check first, with the id given so that the edited record's own losses are left out.
ActionResult save_protection(store::Collections& data, const ProtectionForm& form, std::string_view id,
                             std::string_view today) {
  auto cycles = data.get(keys::cultures);
  auto protection = data.get(keys::protection);
  if (auto refusal = check_protection(form, *cycles, *protection, id, today)) return refused(*refusal);
  ActionResult failed{false, kSaveFailed, true};

  if (!id.empty()) {
    auto at = position_of(*protection, id);
    if (!at) return refused("Intervention introuvable : modification refusée.");
    const Record& stored = (*protection)[*at];
    // Once an expense is linked, its amount must go on matching the record, so cost and status are
    // frozen. The other fields can still be changed.
    if (!text_of(stored, "financeId").empty() &&
        (*typed_number(form.cout) != number_of(stored, "cout") || form.statut != text_of(stored, "statut")))
      return refused("Coût déjà comptabilisé dans Finances : montant et statut non modifiables.");
    // Starting from the stored record keeps every field the form does not carry, including the
    // finance link.
    Record r = stored;
    apply_form(r, form);
    if (!data.commit({store::change(keys::protection, replaced(*protection, *at, std::move(r)))})) return failed;
    return done("Intervention modifiée.");
  }

  Record r = Record::object();
  // Identifier, code and creation time are set before the expense is built, because
  // protection_expense uses the code and the finance operation takes the same timestamp.
  r["id"] = store::new_record_id();
  r["code"] = store::next_code(*protection, "PRO");
  r["createdAt"] = store::now_timestamp();
  apply_form(r, form);
  r["financeId"] = "";
  std::vector<store::Change> changes;
  // Three conditions are needed: the option ticked, the work done and a cost above zero. A planned
  // intervention with a cost therefore writes no expense.
  bool with_expense = form.depense && form.statut == "Réalisé" && *typed_number(form.cout) > 0;
  if (with_expense) {
    // The finance side hands back the entry it created, whose identifier is stored in the record.
    // That link is what later blocks deletion and changes to the cost.
    Record expense;
    Collection next_finances = commerce::with_finance_operation(*data.get(keys::finances), protection_expense(r),
                                                                text_of(r, "createdAt"), &expense);
    r["financeId"] = expense["id"];
    changes.push_back(store::change(keys::finances, std::move(next_finances)));
  }
  // Read before the record is moved into the new list; the closing message still needs both
  // values.
  std::string code = text_of(r, "code");
  double plants = number_of(r, "plantsPerdus");
  // The new record goes to the front. filter_protection sorts by date with a stable sort, so among
  // records of one day the latest created is listed first.
  Collection next;
  next.reserve(protection->size() + 1);
  next.push_back(std::move(r));
  next.insert(next.end(), protection->begin(), protection->end());
  changes.push_back(store::change(keys::protection, std::move(next)));
  // The expense and its record are one write: neither exists without the other.
  if (!data.commit(changes)) {
    if (with_expense) return ActionResult{false, "Écriture financière impossible : intervention non enregistrée.", true};
    return failed;
  }
  std::string libelle = form.type == "Pertes de plants" ? "Perte de " + plural_plants(plants) : form.type;
  return done(libelle + " " + code + " enregistrée" + (with_expense ? " et dépense ajoutée dans Finances" : "") + ".");
}

// Changes the status of a planned record without opening the form. No expense is written, even if
// the record has a cost; the message sends the user to Finances for it.
ActionResult mark_protection_done(store::Collections& data, std::string_view id, std::string_view today) {
  auto protection = data.get(keys::protection);
  auto at = position_of(*protection, id);
  if (!at) return refused("Intervention introuvable.");
  Record r = (*protection)[*at];
  r["statut"] = "Réalisé";
  // Work planned for 12 June and done on 10 June is dated 10 June, because a completed record may
  // not lie in the future. A planned date already past is kept.
  if (text_of(r, "date") > today) r["date"] = std::string(today);
  std::string code = text_of(r, "code");
  if (!data.commit({store::change(keys::protection, replaced(*protection, *at, std::move(r)))}))
    return refused(kSaveFailed);
  return done(code + " marquée comme réalisée. Le coût éventuel peut être saisi dans Finances.");
}

// Deleting a linked record would leave an expense in the finances whose "origine" names an
// intervention that no longer exists.
std::optional<std::string> check_protection_deletion(const Record& r) {
  if (!text_of(r, "financeId").empty())
    return "Intervention comptabilisée dans Finances : suppression refusée pour préserver la traçabilité.";
  return std::nullopt;
}

std::string protection_deletion_text(const Record& r) {
  std::string text = "L’intervention " + text_of(r, "type") + " du " + model::format_date(text_of(r, "date")) +
                     " sera supprimée de cet ordinateur.";
  double lost = number_of(r, "plantsPerdus");
  // Nothing has to be added back to the cycle: plants in place are computed from the loss records,
  // so removing one restores its plants.
  if (lost > 0) text += " Les " + model::format_number(lost, 0) + " plants perdus seront réintégrés à la culture.";
  return text;
}

// The finance link is checked again on the stored record here, whatever the screen checked before
// asking for confirmation.
ActionResult delete_protection(store::Collections& data, std::string_view id) {
  auto protection = data.get(keys::protection);
  auto at = position_of(*protection, id);
  if (!at) return refused("Intervention introuvable.");
  if (auto refusal = check_protection_deletion((*protection)[*at])) return refused(*refusal);
  Collection next = *protection;
  next.erase(next.begin() + static_cast<std::ptrdiff_t>(*at));
  if (!data.commit({store::change(keys::protection, std::move(next))})) return refused(kSaveFailed);
  return done("Intervention supprimée.");
}

// Takes a percentage, not a fraction. Both limits are inclusive: 25 is already serious, 10 is to
// be watched, 9.9 is low.
std::string loss_level(double share) {
  if (share >= 25) return "Grave : chercher la cause";
  if (share >= 10) return "À surveiller";
  return "Faible";
}

namespace {

// The follow-up from the protection records as scanned.
ProtectionFollowUp follow_up_of(const ProtectionLatest& latest, const Collection& cycles, std::string_view today) {
  const std::vector<InterventionFields>& scanned = *latest.scanned;
  ProtectionFollowUp f;
  // The window reaches seven days either way, ends included: on 15 March it runs from 8 to 22
  // March.
  const model::Day day(today), week_ago(model::add_days(today, -7)), week_ahead(model::add_days(today, 7));
  // Keys are views into the records: one pass, no copies.
  std::unordered_map<std::string_view, double> recent_lost;  // cycle → plants lost in 7 days
  // The cost adds up all completed interventions whatever their date, while losses are gathered
  // only from the last seven days.
  for (const InterventionFields& p : scanned) {
    if (!p.done) continue;
    f.cost += p.cost;
    if (p.on >= week_ago) recent_lost[p.culture] += p.lost_plants;
  }
  // These keys are filled in step with the planned list and the passes, entry for entry. Adding to
  // one without the other would sort the items by the wrong dates.
  std::vector<std::string_view> planned_dates, pass_dates;
  for (const InterventionFields& p : scanned) {
    if (!p.object) continue;
    if (!p.done) {
      if (p.statut == "Planifié") f.planned.push_back(p.r), planned_dates.push_back(p.date);
      continue;
    }
    // A sighting counts while it is recent and no treatment answers it.
    if (p.sighting && p.on >= week_ago && !latest.treated(p, Reading::Any)) ++f.sightings_to_treat;
    // A pass is listed from seven days ahead and stays there, however late, until a later record
    // supersedes it. One due today is not late yet.
    if (p.next_on.empty() || p.next_on > week_ahead || latest.superseded(p, Reading::Any)) continue;
    f.passes.push_back({p.r, p.next_on < day});
    pass_dates.push_back(p.next);
  }
  model::stable_sort_by_key(f.passes, pass_dates);
  model::stable_sort_by_key(f.planned, planned_dates);
  // Waiting periods and losses are reported for running cycles only; those of an ended cycle are
  // dropped here.
  for (const Record& c : cycles) {
    if (!running(c)) continue;
    std::string_view id = text_view(c, "id");
    if (id.empty()) continue;
    if (auto it = latest.dar_end.find(model::HashedView(id)); it != latest.dar_end.end())
      f.under_dar.emplace_back(&c, it->second.text());
    if (auto it = recent_lost.find(id); it != recent_lost.end() && it->second > 0) {
      // 12 plants lost out of 80 give 15 %, "À surveiller". The floor of 1 avoids dividing by zero
      // when the cycle has no plant count.
      double share = it->second / std::max(1.0, number_of(c, "nombrePlants")) * 100;
      f.losses.push_back(RecentLoss{&c, it->second, share, loss_level(share)});
    }
  }
  // Heaviest share first; equal shares keep the order of the cycles.
  std::stable_sort(f.losses.begin(), f.losses.end(),
                   [](const RecentLoss& a, const RecentLoss& b) { return a.share > b.share; });
  size_t late = 0;
  for (const auto& p : f.passes) late += p.late ? 1 : 0;
  f.cards = {Card{"Signalements à traiter", std::to_string(f.sightings_to_treat),
                  "ravageur ou maladie sans traitement (7 j)", "🐛"},
             Card{"Passages", std::to_string(f.passes.size()),
                  std::to_string(late) + " en retard · " + std::to_string(f.planned.size()) + " planifié(s)", "📅"},
             Card{"Délai avant récolte", std::to_string(f.under_dar.size()), "culture(s) non récoltables", "⏳"},
             Card{"Coût de protection", model::format_number(f.cost, 0) + " FCFA", "interventions réalisées", "💰"}};
  if (!f.under_dar.empty()) {
    f.dar.head = "⚠️ Délai avant récolte en cours : ";
    for (const auto& [cycle, end] : f.under_dar)
      f.dar.items.push_back(cycle_label(cycle) + " (→ " + model::format_date(end) + ")");
    f.dar.tail = ". Ces légumes ne doivent être ni récoltés pour la consommation ni vendus.";
  }
  f.dar_warning = f.dar.text();
  return f;
}

}  // namespace

// The result points into both collections passed in, so they must outlive it and stay unchanged
// while it is used.
ProtectionFollowUp protection_follow_up(const Collection& protection, const Collection& cycles,
                                        std::string_view today) {
  return follow_up_of(latest_in_protection(scan_interventions(protection), today), cycles, today);
}

CycleIndex index_cycles(const Collection& cycles) { return index_by_id(cycles); }

const Record* cycle_in(const CycleIndex& index, std::string_view id) { return indexed(index, id); }

size_t calendar_size(const ProtectionFollowUp& f) { return f.passes.size() + f.planned.size(); }

// One index covers two lists, passes first and planned work after. With 3 passes and 2 planned,
// row 4 is the second planned item. The index must be below calendar_size.
CalendarRow calendar_row(const ProtectionFollowUp& f, size_t i, const CycleIndex& cycles, std::string_view today) {
  // Falls back from the reason to the product, then to a dash, so the label does not end on a bare
  // separator.
  auto reason = [](const Record& r) {
    if (!text_view(r, "motif").empty()) return text_of(r, "motif");
    if (!text_view(r, "produit").empty()) return text_of(r, "produit");
    return std::string("—");
  };
  CalendarRow row;
  if (i < f.passes.size()) {
    const ProtectionPass& p = f.passes[i];
    row.record = p.record;
    row.is_pass = true;
    row.echeance = model::format_date(text_of(*p.record, "prochainPassage"));
    row.intervention = "Passage " + model::french_lower(text_of(*p.record, "type")) + " · " + reason(*p.record);
    row.culture = cycle_label(cycle_in(cycles, text_view(*p.record, "cultureId")));
    row.etat = p.late ? "En retard" : "À venir";
    row.red = p.late;
    row.action = "Enregistrer le passage";
    return row;
  }
  const Record* r = f.planned[i - f.passes.size()];
  row.record = r;
  row.echeance = model::format_date(text_of(*r, "date"));
  row.intervention = text_of(*r, "type") + " · " + reason(*r);
  row.culture = cycle_label(cycle_in(cycles, text_view(*r, "cultureId")));
  row.etat = text_view(*r, "date") < today ? "Planifiée, dépassée" : "Planifiée";
  row.action = "Marquer réalisée";
  return row;
}

std::vector<CalendarRow> protection_calendar(const ProtectionFollowUp& f, const Collection& cycles,
                                             std::string_view today) {
  // Indexed once for all rows, rather than searching the cycles again for each one.
  CycleIndex index = index_cycles(cycles);
  std::vector<CalendarRow> rows;
  rows.reserve(calendar_size(f));
  for (size_t i = 0; i < calendar_size(f); ++i) rows.push_back(calendar_row(f, i, index, today));
  return rows;
}

// Returns positions in the given collection, newest date first. They are only meaningful for that
// same list: an added or removed record shifts them.
std::vector<size_t> filter_protection(const Collection& protection, const Collection& cycles, std::string_view query,
                                      std::string_view type) {
  CycleIndex by_id;
  std::string needle = model::trim(query);
  // The cycle label is needed only for a text search, so without one the index stays empty and is
  // not consulted.
  if (!needle.empty()) by_id = index_cycles(cycles);
  // (date, position): the sort compares views, never copies.
  std::vector<std::pair<std::string_view, size_t>> kept;
  kept.reserve(protection.size());
  for (size_t i = 0; i < protection.size(); ++i) {
    const Record& p = protection[i];
    if (!p.is_object()) continue;
    if (!type.empty() && type != "Tous" && text_view(p, "type") != type) continue;
    if (!needle.empty()) {
      std::string hay = model::join_fields({text_of(p, "code"), text_of(p, "type"), text_of(p, "motif"),
                                            text_of(p, "produit"), text_of(p, "intervenant"),
                                            cycle_label(cycle_in(by_id, text_view(p, "cultureId")))});
      if (!model::contains_folded(hay, needle)) continue;
    }
    kept.emplace_back(text_view(p, "date"), i);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<size_t> out;
  out.reserve(kept.size());
  for (const auto& k : kept) out.push_back(k.second);
  return out;
}

namespace {
// The order here fixes the order of the lists handed to the callbacks below: protection is 0,
// cycles are 1.
constexpr std::array<const char*, 2> kFilteredProtection{keys::protection, keys::cultures};
constexpr std::array<const char*, 2> kProtectionFollowUp{keys::protection, keys::cultures};
}  // namespace

std::vector<size_t> filter_protection(store::Collections& data, std::string_view query, std::string_view type) {
  // The separator keeps type and query apart in the key; without it, "ab" with "c" and "a" with
  // "bc" would share one cached result.
  const std::string search = std::string(type) + '\x1f' + std::string(query);
  return *data.derived<std::vector<size_t>>(kFilteredProtection, search, [&](const auto& lists) {
    return filter_protection(*lists[0], *lists[1], query, type);
  });
}

// The day is the cache key because lateness and the seven-day windows move with it even when no
// record changes.
std::shared_ptr<const ProtectionFollowUp> protection_follow_up(store::Collections& data, std::string_view today) {
  return data.derived<ProtectionFollowUp>(kProtectionFollowUp, today, [&data, today](const auto& lists) {
    return follow_up_of(*latest_in_protection(data, today), *lists[1], today);
  });
}

// Builds a whole index for a single row. For a list, build the index once and call the other
// overload.
ProtectionRow protection_row(const Record& r, const Collection& cycles) {
  return protection_row(r, index_cycles(cycles));
}

ProtectionRow protection_row(const Record& r, const CycleIndex& cycles) {
  ProtectionRow row;
  row.code = text_of(r, "code");
  row.date = model::format_date(text_of(r, "date"));
  row.planned = text_of(r, "statut") == "Planifié";
  if (row.planned) row.date_note = "planifiée";
  row.type = text_of(r, "type");
  row.motif = text_of(r, "motif").empty() ? "—" : text_of(r, "motif");
  row.culture = cycle_label(cycle_in(cycles, text_view(r, "cultureId")));
  double plants = number_of(r, "plantsPerdus");
  row.plants = plants > 0 ? model::format_number(plants, 0) : "—";
  std::string produit = text_of(r, "produit");
  row.produit = produit.empty() ? "—" : produit;
  std::vector<std::string> detail;
  if (!text_of(r, "dose").empty()) detail.push_back(text_of(r, "dose"));
  // The application method is shown only beside a product, while the dose appears even without
  // one.
  if (!produit.empty() && !text_of(r, "mode").empty()) detail.push_back(text_of(r, "mode"));
  for (size_t i = 0; i < detail.size(); ++i) row.produit_detail += (i ? " · " : "") + detail[i];
  row.intervenant = text_of(r, "intervenant").empty() ? "—" : text_of(r, "intervenant");
  double dar = number_of(r, "darJours");
  // A delay of 7 days on an intervention of 1 March 2025 reads "7 j → 08/03/2025". Zero means no
  // waiting period and shows a dash.
  row.dar = dar > 0 ? model::format_number(dar, 0) + " j → " + model::format_date(model::add_days(text_of(r, "date"), dar))
                    : "—";
  row.prochain = text_of(r, "prochainPassage").empty() ? "—" : model::format_date(text_of(r, "prochainPassage"));
  double cost = number_of(r, "cout");
  row.cout = cost > 0 ? model::format_number(cost, 0) + " FCFA" : "—";
  if (!text_of(r, "financeId").empty()) row.cout_note = "✓ comptabilisé";
  return row;
}

// The count separates an empty register from a search without matches; the flag set by count == 0
// is true only in the first case.
EmptyState protection_empty_state(size_t count) {
  return EmptyState{count == 0 ? "Aucune intervention enregistrée" : "Aucun résultat",
                    "Signalez un ravageur ou une maladie dès qu’il apparaît, puis enregistrez le traitement.",
                    count == 0, "🐛", "Signaler un ravageur"};
}

}  // namespace jardinor::production
