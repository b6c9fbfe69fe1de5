#pragma once
// The growers register (maraîchers): defaults, codes, labels, search, tiles
// and the deletion guard. The screen holds the list; these rules never throw.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/action.h"
#include "core/model/record.h"
#include "core/store/held.h"

namespace jardinor::territory {

// The growers' own list of main crops, in the order of the form.
const std::vector<std::string>& main_crops();
const std::vector<std::string>& grower_sexes();          // "Homme", "Femme"
const std::vector<std::string>& age_categories();        // "", "Jeune", "Adulte"
std::string age_category_label(std::string_view value);  // "" shows "Non renseignée"
const std::vector<std::string>& register_statuses();     // "Actif", "Inactif"
const std::vector<std::string>& status_filters();        // "Tous", "Actif", "Inactif"

// Codes of growers and farms: one more than the largest number formed by all
// the digits of an existing code (MAR-0012 gives 12), padded to four digits.
std::string code_from_all_digits(const Collection& list, std::string_view prefix);
inline std::string next_grower_code(const Collection& growers) { return code_from_all_digits(growers, "MAR"); }

// A new grower form: region and commune come from the structure record.
Record new_grower_form(const Record& structure);
// The edit form of a grower or a farm: the record without id, code, createdAt.
Record edit_form_of(const Record& stored);

// Form-level checks: first and last name are required (as typed, not trimmed).
std::optional<std::string> check_grower(const Record& form);

// A new record built from its form, with the identity fields first.
Record create_from_form(const Record& form, std::string code, std::string id, std::string created_at);
// An edit: the form over the stored record; id, code, createdAt and any field
// the form does not carry are kept.
Record merge_edit(const Record& stored, const Record& form);

// "Prénom Nom" of the grower, or "Non rattaché" when there is none.
std::string grower_display_name(const Record* grower);
std::string grower_display_name(const Collection& growers, std::string_view id);
std::string grower_option_label(const Record& grower);  // "MAR-0001 · Aïssa Maïga"
std::string grower_initials(const Record& grower);      // "AM"
std::string grower_location(const Record& grower);      // "village, commune, region" or "—"

// Search of the registers: the query is trimmed and lower-cased (French rules).
std::string normalize_query(std::string_view query);
bool status_matches(const Record& r, std::string_view filter);  // "Tous" matches all
// The lower-cased text a query is searched in; screens may keep it per row.
std::string grower_search_text(const Record& grower);
// Rows shown, as indexes into the stored list (stored order kept).
std::vector<std::size_t> filter_growers(const Collection& growers, std::string_view query, std::string_view status);

struct GrowerTiles {
  std::size_t total = 0;
  std::size_t actifs = 0;
  std::size_t femmes = 0;
  std::size_t regions = 0;  // distinct non-empty trimmed regions, compared exactly
};
GrowerTiles grower_tiles(const Collection& growers);

// Refusal message when farms (in memory) are attached to the grower.
std::optional<std::string> grower_deletion_refusal(const Record& grower, const Collection& farms);

// --- Actions on the held collections --------------------------------------
// The stored list as the register keeps it: objects with a text `id` (others
// are left out, and go at the next save).
Collection valid_records(const Collection& stored);

// Creates (empty `editing_id`) or edits a grower from the form's values;
// refusals come in the form's order with its texts.
ActionResult save_grower(store::Collections& data, const Record& form, std::string_view editing_id);
ActionResult delete_grower(store::Collections& data, std::string_view id);

std::vector<Card> grower_cards(const Collection& growers);
EmptyState grower_empty_state(size_t grower_count);
// Positions of the growers the filters show (valid records only), stored order.
std::vector<std::size_t> grower_positions(const Collection& stored, std::string_view query, std::string_view status);

}  // namespace jardinor::territory
