/*
 * Validates seed lot forms, builds and changes lot records, and derives the rows, counts and texts
 * shown for them. The form, list and tile functions work on records passed in and touch no
 * storage. The save, status and deletion actions take a filtered copy with stored_lots, change it
 * and commit the whole list, so a refusal on the way leaves the store as it was. Dates are
 * compared as text, which follows the calendar only for year-first, zero-padded values. Crop
 * cycles and sowings are read for their `semenceId` and are not written here.
 */
#include "core/production/seeds.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "core/territory/form_values.h"

namespace jardinor::production {

namespace {

// A stored element without an identifier is not a lot: never listed, counted
// nor written back.
bool is_seed_lot(const Record& r) { return r.is_object() && has_text(r, "id"); }

// Gives the actions a list of their own to edit. Since that list is committed whole, elements
// dropped by this filter disappear from the store at the next successful write.
Collection stored_lots(store::Collections& data) {
  return kept_where(*data.get(keys::semences), [](const Record& r) { return is_seed_lot(r); });
}

// Counts records, not collections: a lot named by two cycles and one sowing gives 3. It reads the
// store at the moment of the call, so the deletion guard doesn't rely on counts computed earlier
// for the list.
std::size_t uses_in(store::Collections& data, std::string_view lot_id) {
  std::size_t n = 0;
  for (const char* key : {keys::cultures, keys::pepiniere})
    for (const Record& r : *data.get(key))
      if (r.is_object() && text_of(r, "semenceId") == lot_id) ++n;
  return n;
}

}  // namespace

using territory::form_number;

const std::vector<std::string>& seed_units() {
  static const std::vector<std::string> list = {"g", "kg", "sachets", "graines", "tubercules (kg)"};
  return list;
}

const std::vector<std::string>& seed_statuses() {
  static const std::vector<std::string> list = {"Disponible", "Épuisé"};
  return list;
}

// Plural labels for the list, distinct from the singular statuses kept in records.
// filter_seed_lots maps the first two to a status by exact text; "Tous" matches neither test there
// and so lets every lot through.
const std::vector<std::string>& seed_filters() {
  static const std::vector<std::string> list = {"Disponibles", "Épuisés", "Tous"};
  return list;
}

std::string next_seed_code(const Collection& lots) { return store::next_code(lots, "SEM"); }

// The defaults pass check_seed_save as they stand: 0 is not negative, 85 is within 0 to 100, a
// purchase today is not in the future, and an empty expiry skips the date order test.
Record new_seed_form(std::string_view today) {
  return Record{{"espece", "Tomate"},
                {"variete", ""},
                {"fournisseur", ""},
                {"numeroLot", ""},
                {"quantite", 0},
                {"unite", "g"},
                {"dateAchat", std::string(today)},
                {"datePeremption", ""},
                {"tauxGermination", 85},
                {"statut", "Disponible"},
                {"observations", ""}};
}

// The comparison is strict, so a lot is still good on its expiry day. A lot without an expiry
// never counts as expired.
bool seed_expired(const Record& lot, std::string_view today) {
  std::string end = text_of(lot, "datePeremption");
  return !end.empty() && end < today;
}

// Both ends are included, so a lot expiring today counts here and not in seed_expired; no lot can
// be in both groups.
bool seed_expiring_soon(const Record& lot, std::string_view today) {
  std::string end = text_of(lot, "datePeremption");
  return !end.empty() && end >= today && end <= model::add_days(today, 60);
}

bool seed_badge_green(const Record& lot, std::string_view today) {
  return text_of(lot, "statut") == "Disponible" && !seed_expired(lot, today);
}

// Returns the message of the first rule broken, or nullopt when the form may be saved. Purchase
// and expiry dates are optional.
std::optional<std::string> check_seed_save(const Record& form, std::string_view today) {
  double quantity = form_number(form, "quantite");
  // The finite test is needed because NaN compares false with everything and would slip past the
  // range test alone.
  if (!std::isfinite(quantity) || quantity < 0) return "Quantité invalide.";
  double rate = form_number(form, "tauxGermination");
  if (!std::isfinite(rate) || rate < 0 || rate > 100) return "Le taux de germination va de 0 à 100 %.";
  std::string bought = text_of(form, "dateAchat");
  if (!bought.empty() && bought > today) return "Date d’achat dans le futur.";
  std::string expiry = text_of(form, "datePeremption");
  // Expiry on the day of purchase is accepted; only an earlier one is refused.
  if (!bought.empty() && !expiry.empty() && expiry < bought) return "La péremption doit suivre l’achat.";
  return std::nullopt;
}

namespace {

// The form keys that reach a stored lot. A new form field must be added here to be saved. `id`,
// `code` and the timestamps are left out so that a form can't overwrite them.
const char* const kSeedFields[] = {"espece",          "variete", "fournisseur", "numeroLot",
                                   "quantite",        "unite",   "dateAchat",   "datePeremption",
                                   "tauxGermination", "statut",  "observations"};

void write_seed_fields(Record& r, const Record& form) {
  for (const char* f : kSeedFields) {
    std::string_view field(f);
    if (field == "quantite" || field == "tauxGermination") {
      double v = form_number(form, field);
      // save_seed_lot has already refused such numbers through check_seed_save; the fallback to 0
      // covers callers that build a record without that check.
      r[f] = std::isfinite(v) ? v : 0.0;
    } else if (field == "variete" || field == "fournisseur" || field == "numeroLot") {
      r[f] = model::trim(text_of(form, field));
    } else {
      r[f] = text_of(form, field);
    }
  }
}

}  // namespace

// The code is derived from `lots`, so it must hold the existing lots and not yet the new one.
// `now` is used twice, so both timestamps start equal.
Record build_new_seed_lot(const Record& form, const Collection& lots, std::string id, std::string now) {
  Record r = Record::object();
  r["id"] = std::move(id);
  r["code"] = next_seed_code(lots);
  write_seed_fields(r, form);
  r["createdAt"] = now;
  r["updatedAt"] = now;
  return r;
}

// Starts from a copy of the stored record, so its id, code, creation time and any key outside
// kSeedFields survive the edit.
Record build_edited_seed_lot(const Record& stored, const Record& form, std::string now) {
  Record r = stored.is_object() ? stored : Record::object();
  write_seed_fields(r, form);
  r["updatedAt"] = std::move(now);
  return r;
}

std::string new_seed_message(const Record& lot) { return "Lot de semences " + text_of(lot, "code") + " enregistré."; }

Record set_seed_status(const Record& lot, std::string_view status, std::string now) {
  Record r = lot;
  r["statut"] = std::string(status);
  r["updatedAt"] = std::move(now);
  return r;
}

// Any status other than "Épuisé" gives the "available again" text. The result is never empty,
// which set_seed_lot_status relies on.
std::string seed_status_message(const Record& lot, std::string_view status) {
  return text_of(lot, "code") + (status == "Épuisé" ? " marqué épuisé." : " de nouveau disponible.");
}

// Falls back to the species when no variety is given: code SEM-0002, species Tomate and no lot
// number give "SEM-0002 · Tomate".
std::string seed_option_label(const Record& lot) {
  std::string variete = text_of(lot, "variete");
  std::string label = text_of(lot, "code") + " · " + (variete.empty() ? text_of(lot, "espece") : variete);
  std::string number = text_of(lot, "numeroLot");
  if (!number.empty()) label += " · lot " + number;
  return label;
}

// One pass over both lists serves all lots at once. Only lots with at least one use get an entry,
// so a missing key means zero uses.
std::unordered_map<std::string, std::size_t> seed_use_counts(const Collection& cycles, const Collection& sowings) {
  std::unordered_map<std::string, std::size_t> uses;
  for (const Collection* list : {&cycles, &sowings})
    for (const Record& r : *list) {
      std::string lot = text_of(r, "semenceId");
      if (!lot.empty()) ++uses[lot];
    }
  return uses;
}

std::optional<std::string> seed_deletion_refusal(std::size_t uses) {
  if (uses == 0) return std::nullopt;
  return "Lot utilisé par une culture ou une pépinière : suppression refusée (traçabilité).";
}

// Returns positions in `lots`, not copies, so the result holds only while that list is unchanged.
// Both status and search must match.
std::vector<std::size_t> filter_seed_lots(const Collection& lots, std::string_view query, std::string_view filter) {
  std::string q = model::french_lower(model::trim(query));
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < lots.size(); ++i) {
    const Record& l = lots[i];
    if (!is_seed_lot(l)) continue;
    std::string statut = text_of(l, "statut");
    if (filter == "Disponibles" && statut != "Disponible") continue;
    if (filter == "Épuisés" && statut != "Épuisé") continue;
    if (!q.empty()) {
      // Query and fields go through the same lowercasing, so case doesn't matter. The query may
      // match any part of the joined text.
      std::string text =
          model::french_lower(model::join_fields({text_of(l, "code"), text_of(l, "espece"), text_of(l, "variete"),
                                                      text_of(l, "fournisseur"), text_of(l, "numeroLot")}));
      if (text.find(q) == std::string::npos) continue;
    }
    rows.push_back(i);
  }
  auto key = [&](std::size_t i) {
    std::string d = text_of(lots[i], "datePeremption");
    // As text, "9999" sorts after ordinary year-first dates, which puts lots without an expiry at
    // the end.
    return d.empty() ? std::string("9999") : d;
  };
  std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  return rows;
}

SeedTiles seed_tiles(const Collection& lots, const Collection& cycles, const Collection& sowings,
                     std::string_view today) {
  SeedTiles t;
  std::set<std::string> species;
  for (const Record& l : lots) {
    if (!is_seed_lot(l)) continue;
    // Counted before the status test, so finished lots add their species too. With an expired
    // available Tomate, a finished Tomate and a finished Piment, the tiles show 1 available, 1
    // expired and 2 species.
    species.insert(text_of(l, "espece"));
    if (text_of(l, "statut") != "Disponible") continue;
    ++t.disponibles;
    if (seed_expired(l, today)) ++t.perimes;
    if (seed_expiring_soon(l, today)) ++t.peremption_proche;
  }
  t.especes = species.size();
  for (const Collection* list : {&cycles, &sowings})
    for (const Record& r : *list)
      if (!text_of(r, "semenceId").empty()) ++t.utilisations;
  return t;
}

std::string seed_quantity_text(const Record& lot) {
  return model::format_number(number_of(lot, "quantite")) + " " + text_of(lot, "unite");
}

std::string seed_germination_text(const Record& lot) {
  return model::format_number(number_of(lot, "tauxGermination"), 0) + " %";
}

ActionResult save_seed_lot(store::Collections& data, const Record& form, std::string_view editing_id,
                           std::string_view today) {
  if (auto error = check_seed_save(form, today)) return refused(*error);
  Collection lots = stored_lots(data);
  // An empty editing_id means a new lot. The pointer leads into the local copy and afterwards
  // serves only to tell an edit from a creation.
  const Record* stored = editing_id.empty() ? nullptr : find_by_id(lots, editing_id);
  if (!editing_id.empty() && !stored) return refused("Lot de semences introuvable : modification refusée.");
  std::string message;
  if (stored) {
    replace_where(
        lots, [&](const Record& l) { return text_of(l, "id") == editing_id; },
        [&](const Record& l) { return build_edited_seed_lot(l, form, store::now_timestamp()); });
    message = kSeedEdited;
  } else {
    Record lot = build_new_seed_lot(form, lots, store::new_record_id(), store::now_timestamp());
    // The message reads the lot's code, so it must be made before the lot is moved into the list.
    message = new_seed_message(lot);
    // New lots go to the front, which also places them first among equal expiries in the sorted
    // list.
    lots.insert(lots.begin(), std::move(lot));
  }
  if (!data.commit({store::change(keys::semences, std::move(lots))})) return refused(kSaveFailed);
  return done(std::move(message));
}

ActionResult set_seed_lot_status(store::Collections& data, std::string_view id, std::string_view status) {
  Collection lots = stored_lots(data);
  // Doubles as the "found" flag: it stays empty unless a lot matched the id.
  std::string message;
  replace_where(
      lots, [&](const Record& l) { return text_of(l, "id") == id; },
      [&](const Record& l) {
        Record changed = set_seed_status(l, status, store::now_timestamp());
        message = seed_status_message(changed, status);
        return changed;
      });
  if (message.empty()) return refused("Lot de semences introuvable.");
  if (!data.commit({store::change(keys::semences, std::move(lots))})) return refused(kSaveFailed);
  return done(std::move(message));
}

std::optional<std::string> seed_lot_deletion_refusal(store::Collections& data, std::string_view id) {
  return seed_deletion_refusal(uses_in(data, id));
}

// Repeats the use check itself, so a caller need not have asked seed_lot_deletion_refusal first.
// Uses are tested before existence: an unknown id still named by a cycle gets the traceability
// refusal.
ActionResult delete_seed_lot(store::Collections& data, std::string_view id) {
  if (auto refusal = seed_lot_deletion_refusal(data, id)) return refused(*refusal);
  Collection lots = stored_lots(data);
  if (erase_if(lots, [&](const Record& r) { return text_of(r, "id") == id; }) == 0)
    return refused("Lot de semences introuvable.");
  if (!data.commit({store::change(keys::semences, std::move(lots))})) return refused(kSaveFailed);
  return done("Lot supprimé.");
}

// The "60 jours" text has to follow the 60 days set in seed_expiring_soon.
std::vector<Card> seed_cards(const SeedTiles& t) {
  return {Card{"Lots disponibles", std::to_string(t.disponibles), std::to_string(t.especes) + " espèce(s)", {}},
          Card{"Périmés", std::to_string(t.perimes), "à ne plus semer", {}},
          Card{"Péremption proche", std::to_string(t.peremption_proche), "dans les 60 jours", {}},
          Card{"Utilisations", std::to_string(t.utilisations), "cultures et pépinières tracées", {}}};
}

// `no_lot` separates an empty register from a search without matches; the hint below the title is
// the same for both.
EmptyState seed_empty_state(bool no_lot) {
  return {no_lot ? "Aucun lot de semences" : "Aucun résultat",
          "Enregistrez vos sachets de semences pour savoir ce qui a été semé, d’où il vient et jusqu’à quand il est bon.",
          false, {}, {}};
}

}  // namespace jardinor::production
