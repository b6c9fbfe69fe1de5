/*
 * Builds, numbers, searches, counts and saves the records of one register, using plain functions
 * over JSON collections. Saving and deleting share one path: copy the valid records out of the
 * held data, find the target by id, change the copy, then commit the whole list and report the
 * outcome as an ActionResult. Nothing reaches the held data before that commit, so a refusal on
 * the way leaves it as it was. The search functions return indexes, which are meaningful only
 * against the very list they were given.
 */
#include "core/territory/growers.h"

#include <cstdio>
#include <set>

#include "core/model/text.h"
#include "core/store/collections.h"
#include "core/store/keys.h"
#include "core/territory/form_values.h"

namespace jardinor::territory {

// Like the other lists here, it is built on the first call and lives until the program ends, so
// callers may keep the reference.
const std::vector<std::string>& main_crops() {
  static const std::vector<std::string> list = {"Tomate",
                                                "Oignon",
                                                "Chou",
                                                "Laitue",
                                                "Piment / poivron",
                                                "Aubergine",
                                                "Gombo",
                                                "Carotte",
                                                "Pomme de terre",
                                                "Légumes-feuilles",
                                                "Cucurbitacées (pastèque, concombre)",
                                                "Plusieurs légumes",
                                                "Autre"};
  return list;
}

const std::vector<std::string>& grower_sexes() {
  static const std::vector<std::string> list = {"Homme", "Femme"};
  return list;
}

const std::vector<std::string>& age_categories() {
  static const std::vector<std::string> list = {"", "Jeune", "Adulte"};
  return list;
}

std::string age_category_label(std::string_view value) { return value.empty() ? "Non renseignée" : std::string(value); }

const std::vector<std::string>& register_statuses() {
  static const std::vector<std::string> list = {"Actif", "Inactif"};
  return list;
}

const std::vector<std::string>& status_filters() {
  static const std::vector<std::string> list = {"Tous", "Actif", "Inactif"};
  return list;
}

// Every digit of a code counts, wherever it stands: "MAR-2024-07" reads as 202407 and makes the
// next number 202408. Codes without digits are ignored, and an empty list gives 0001. Four digits
// is a minimum width, so 9999 is followed by 10000. Only the records in the list are considered,
// so removing the one with the highest code frees that number again.
std::string code_from_all_digits(const Collection& list, std::string_view prefix) {
  unsigned long long highest = 0;
  for (const Record& r : list) {
    unsigned long long n = 0;
    bool any = false;
    for (char c : text_of(r, "code")) {
      if (c < '0' || c > '9') continue;
      any = true;
      // A code with absurdly many digits saturates instead of wrapping.
      if (n > (~0ULL - 9) / 10) {
        // One below the maximum, because the final highest + 1 would otherwise wrap to 0.
        n = ~0ULL - 1;
        break;
      }
      n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (any && n > highest) highest = n;
  }
  char digits[32];
  std::snprintf(digits, sizeof digits, "%04llu", highest + 1);
  return std::string(prefix) + "-" + digits;
}

// The preset choices are entries of grower_sexes, age_categories, main_crops and
// register_statuses; keep them in step when one of those lists changes.
Record new_grower_form(const Record& structure) {
  return Record{{"prenom", ""},
                {"nom", ""},
                {"sexe", "Homme"},
                {"categorieAge", ""},
                {"telephone", ""},
                {"region", text_of(structure, "region")},
                {"commune", text_of(structure, "commune")},
                {"village", ""},
                {"especePrincipale", "Tomate"},
                {"statut", "Actif"}};
}

Record edit_form_of(const Record& stored) {
  Record form = Record::object();
  if (!stored.is_object()) return form;
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    if (it.key() == "id" || it.key() == "code" || it.key() == "createdAt") continue;
    form[it.key()] = it.value();
  }
  return form;
}

std::optional<std::string> check_grower(const Record& form) {
  if (text_of(form, "prenom").empty() || text_of(form, "nom").empty()) return "Prénom et nom obligatoires.";
  return std::nullopt;
}

// The identity comes from the arguments alone: the loop skips the same three keys in the form, so
// a form that carries an id cannot replace the new one.
Record create_from_form(const Record& form, std::string code, std::string id, std::string created_at) {
  Record r = Record::object();
  r["id"] = std::move(id);
  r["code"] = std::move(code);
  r["createdAt"] = std::move(created_at);
  if (form.is_object())
    for (auto it = form.begin(); it != form.end(); ++it) {
      if (it.key() == "id" || it.key() == "code" || it.key() == "createdAt") continue;
      r[it.key()] = it.value();
    }
  return r;
}

// The form wins field by field: stored {nom: A, village: B} with form {nom: C, village: ""} gives
// {nom: C, village: ""}. An emptied field therefore erases the stored text, whereas an absent one
// leaves it alone.
Record merge_edit(const Record& stored, const Record& form) {
  Record r = stored.is_object() ? stored : Record::object();
  if (form.is_object())
    for (auto it = form.begin(); it != form.end(); ++it) {
      if (it.key() == "id" || it.key() == "code" || it.key() == "createdAt") continue;
      r[it.key()] = it.value();
    }
  return r;
}

std::string grower_display_name(const Record* grower) {
  if (!grower) return "Non rattaché";
  return text_of(*grower, "prenom") + " " + text_of(*grower, "nom");
}

// An empty id is answered without a lookup, so it can never match a record whose own id is empty.
std::string grower_display_name(const Collection& growers, std::string_view id) {
  return grower_display_name(id.empty() ? nullptr : find_by_id(growers, id));
}

std::string grower_option_label(const Record& grower) {
  return text_of(grower, "code") + " · " + grower_display_name(&grower);
}

std::string grower_initials(const Record& grower) {
  return model::french_upper(model::first_letter(text_of(grower, "prenom")) +
                             model::first_letter(text_of(grower, "nom")));
}

namespace {
// The separator is added only once something has been written, so {"Kollo", "", "Niamey"} gives
// "Kollo, Niamey" with no stray comma at either end.
std::string join_non_empty(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}
}  // namespace

std::string grower_location(const Record& grower) {
  std::string s =
      join_non_empty({text_of(grower, "village"), text_of(grower, "commune"), text_of(grower, "region")}, ", ");
  return s.empty() ? "—" : s;
}

std::string normalize_query(std::string_view query) { return model::french_lower(model::trim(query)); }

// An empty filter behaves like "Tous"; other values must equal the stored statut exactly,
// including case.
bool status_matches(const Record& r, std::string_view filter) {
  return filter.empty() || filter == "Tous" || text_of(r, "statut") == filter;
}

std::string grower_search_text(const Record& grower) {
  return model::french_lower(
      model::join_fields({text_of(grower, "code"), text_of(grower, "nom"), text_of(grower, "prenom"),
                          text_of(grower, "telephone"), text_of(grower, "region"), text_of(grower, "commune"),
                          text_of(grower, "village"), text_of(grower, "especePrincipale")}));
}

// The status test comes first because it is cheap, while the search text is rebuilt for each
// record that reaches it. An empty query keeps every record with the right status. The query is
// looked for as one piece, not word by word.
std::vector<std::size_t> filter_growers(const Collection& growers, std::string_view query, std::string_view status) {
  std::string q = normalize_query(query);
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < growers.size(); ++i) {
    if (!status_matches(growers[i], status)) continue;
    if (!q.empty() && grower_search_text(growers[i]).find(q) == std::string::npos) continue;
    rows.push_back(i);
  }
  return rows;
}

GrowerTiles grower_tiles(const Collection& growers) {
  GrowerTiles t;
  std::set<std::string> regions;
  for (const Record& g : growers) {
    ++t.total;
    if (text_of(g, "statut") == "Actif") ++t.actifs;
    if (text_of(g, "sexe") == "Femme") ++t.femmes;
    // Trimming makes "Niamey" and " Niamey " one region; "niamey" would still count as a second
    // one.
    std::string region = model::trim(text_of(g, "region"));
    if (!region.empty()) regions.insert(region);
  }
  t.regions = regions.size();
  return t;
}

// Counts the farms that point to this grower through maraicherId. The id is tested for emptiness
// because an empty one would match each farm whose maraicherId is empty too.
std::optional<std::string> grower_deletion_refusal(const Record& grower, const Collection& farms) {
  std::string id = text_of(grower, "id");
  std::size_t n = 0;
  for (const Record& f : farms)
    if (!id.empty() && text_of(f, "maraicherId") == id) ++n;
  if (n == 0) return std::nullopt;
  return "Suppression refusée : " + std::to_string(n) + " exploitation(s) rattachée(s) à ce maraîcher";
}

Collection valid_records(const Collection& stored) {
  return kept_where(stored, [](const Record& r) { return r.is_object() && has_text(r, "id"); });
}

// The form is checked before the list is read. An editing_id that is no longer in the list is
// refused instead of being turned into a creation, so a record deleted meanwhile does not come
// back under a new code.
ActionResult save_grower(store::Collections& data, const Record& form, std::string_view editing_id) {
  if (auto error = check_grower(form)) return refused(*error);
  Collection growers = valid_records(*data.get(keys::maraichers));
  const Record* stored = editing_id.empty() ? nullptr : find_by_id(growers, editing_id);
  if (!editing_id.empty() && !stored) return refused("Maraîcher introuvable : modification refusée.");
  if (stored) {
    // Merged into a separate record first, since `stored` points into the list that replace_where
    // is about to rewrite.
    Record updated = merge_edit(*stored, form);
    replace_where(
        growers, [&](const Record& g) { return text_of(g, "id") == editing_id; },
        [&](const Record&) { return updated; });
  } else {
    // New growers go to the front, so the stored order runs from newest to oldest. The code is
    // computed from the list as it stands before the insertion.
    growers.insert(growers.begin(),
                   create_from_form(form, next_grower_code(growers), store::new_record_id(), store::now_timestamp()));
  }
  if (!data.commit({store::change(keys::maraichers, std::move(growers))})) return refused(kSaveFailed);
  return done(stored ? "Maraîcher modifié" : "Maraîcher enregistré");
}

ActionResult delete_grower(store::Collections& data, std::string_view id) {
  Collection growers = valid_records(*data.get(keys::maraichers));
  const Record* grower = find_by_id(growers, id);
  if (!grower) return refused("Maraîcher introuvable");
  // Only farms with a text id are counted, so a malformed farm record does not block the deletion.
  if (auto refusal = grower_deletion_refusal(*grower, valid_records(*data.get(keys::exploitations))))
    return refused(*refusal);
  // `grower` points into this list and must not be used after this line, which is why the refusal
  // check runs earlier. Any duplicates sharing the id go as well.
  erase_if(growers, [&](const Record& r) { return text_of(r, "id") == id; });
  if (!data.commit({store::change(keys::maraichers, std::move(growers))})) return refused(kSaveFailed);
  return done("Maraîcher supprimé");
}

// Counts cover the whole valid register, whatever search or status filter is active.
std::vector<Card> grower_cards(const Collection& stored) {
  GrowerTiles t = grower_tiles(valid_records(stored));
  return {Card{"Total", std::to_string(t.total), "fiches enregistrées", {}},
          Card{"Actifs", std::to_string(t.actifs), "maraîchers suivis", {}},
          Card{"Femmes", std::to_string(t.femmes), "dans le registre", {}},
          Card{"Régions", std::to_string(t.regions), "couverture actuelle", {}}};
}

// The count separates a register with nothing in it, which gets the text for adding a first
// grower, from one whose records are hidden by the filters.
EmptyState grower_empty_state(size_t grower_count) {
  if (grower_count == 0)
    return {"Votre registre est vide", "Enregistrez votre premier maraîcher pour commencer.", true, {},
            "Ajouter un maraîcher"};
  return {"Aucun résultat", "Modifiez les critères de recherche.", false, {}, {}};
}

// Applies the tests of filter_growers but steps over invalid records instead of removing them, so
// positions still fit the stored list. With stored = [invalid, A, B] it returns 1 and 2; filtering
// the output of valid_records would give 0 and 1, which point to the wrong records here.
std::vector<std::size_t> grower_positions(const Collection& stored, std::string_view query, std::string_view status) {
  const std::string q = normalize_query(query);
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const Record& g = stored[i];
    if (!g.is_object() || !has_text(g, "id") || !status_matches(g, status)) continue;
    if (!q.empty() && grower_search_text(g).find(q) == std::string::npos) continue;
    shown.push_back(i);
  }
  return shown;
}

}  // namespace jardinor::territory
