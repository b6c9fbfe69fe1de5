#pragma once
// The stock register: lines with a running balance in one fixed unit, and the
// movements that are the only way a balance ever changes. Every change of a
// balance comes with exactly one movement holding the balance before and
// after and a reason; a line with movements is never deleted; a line's unit
// never changes.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/commerce/actions.h"
#include "core/model/dates.h"
#include "core/model/record.h"
#include "core/store/held.h"
#include "core/store/kv_store.h"

namespace jardinor::commerce {

const std::vector<std::string>& stock_categories();  // "Production", "Intrant", "Phytosanitaire", "Autre"
const std::vector<std::string>& stock_units();       // "kg", "tonnes", "litres", "sacs", "caisses", "bottes", "unités"
const std::vector<std::string>& movement_types();    // "Entrée", "Sortie", "Ajustement"

// A line's balance when it is a finite number (a number, or a text holding
// one); nullopt otherwise.
std::optional<double> balance_of(const Record& line);

// At threshold: `seuilAlerte` > 0 and `quantite` ≤ `seuilAlerte`.
bool at_threshold(const Record& line);

// The one movement record format, shared by every writer of the register
// (sales, purchases, fertiliser applications, harvest entries).
Record make_movement(const Record& line, std::string_view type, double quantite, double avant, double apres,
                     std::string_view motif, std::string_view created_at);

// The arithmetic and checks of a movement on `line` (checks in their order).
// `quantity` is the entered number (nullopt when not a number). For "Entrée"
// and "Sortie" it is the quantity moved, for "Ajustement" the new balance.
struct MovementPlan {
  std::optional<std::string> refusal;  // French message, when refused
  double avant = 0;
  double apres = 0;
};
MovementPlan plan_movement(const Record& line, std::string_view type, std::optional<double> quantity,
                           std::string_view motif);

// --- Stock form ---------------------------------------------------------
struct StockForm {
  std::string produit;
  std::string categorie = "Production";
  std::string quantite = "0";  // as typed; ignored when editing
  std::string unite = "kg";
  std::string emplacement = "Magasin principal";
  std::string seuilAlerte = "0";  // as typed
  std::string observations;
};
StockForm new_stock_form();
// The form the fertilisation screen opens: an input kept in the input store.
StockForm new_input_stock_form();
StockForm stock_form_from(const Record& line);

// First failing check of the form itself ("Vérifiez le produit et les quantités.").
std::optional<std::string> check_stock_form(const StockForm& form);

// Creates (empty `editing_id`) or edits a line. A line created with a
// positive quantity gets its "Stock initial" movement in the same write.
ActionResult save_stock_line(store::Collections& data, const StockForm& form, std::string_view editing_id = {});

// --- Movement form ------------------------------------------------------
struct MovementForm {
  std::string type = "Entrée";
  std::string quantite = "0";  // as typed
  std::string motif;
};
ActionResult record_movement(store::Collections& data, std::string_view line_id, const MovementForm& form);
std::string movement_form_title(const Record& line);    // "Mouvement : {produit}"
std::string movement_form_balance(const Record& line);  // "Quantité actuelle : {quantite} {unite}"
std::string movement_quantity_label(std::string_view type);  // "Quantité" or "Nouveau solde"

// --- Deletion -----------------------------------------------------------
std::optional<std::string> check_stock_deletion(const Record& line, const Collection& mouvements);
std::string stock_deletion_text(const Record& line);  // "Le stock {code} · {produit} sera supprimé de cet ordinateur."
// A refusal (linked movements) keeps the confirmation open with its message.
ActionResult delete_stock_line(store::Collections& data, std::string_view line_id);

// --- Screen values ------------------------------------------------------
std::vector<Card> stock_cards(const Collection& stocks);

struct StockRow {
  size_t index = 0;          // position in the collection
  std::string code;
  std::string produit;
  std::string detail;        // observations, or "Sans observation"
  std::string categorie;
  std::string quantite;      // "12,5 kg"
  std::string emplacement;   // or "—"
  bool alerte = false;
  std::string badge;         // "À réapprovisionner" or "Disponible"
};
StockRow stock_row(const Record& line);
bool stock_matches(const Record& line, std::string_view query);
// Positions of the lines the query shows (all lines when it is blank), stored order.
std::vector<size_t> stock_filter(const Collection& stocks, std::string_view query);
std::vector<StockRow> stock_rows(const Collection& stocks, std::string_view query = {});

struct MovementRow {
  std::string date;      // local date and time of `createdAt`
  std::string article;   // "{stockCode} · {produit}"
  std::string type;
  std::string quantite;  // plain number, a space, the line's current unit
  std::string avant;
  std::string apres;
  std::string motif;
};
// Lines by `id`, to show each movement with its line's current unit; valid
// until the stock lines change.
struct MovementLookups {
  std::unordered_map<std::string_view, const Record*> lines;
  model::InstantFormatter dates;
};
MovementLookups movement_lookups(const Collection& stocks);
MovementRow movement_row(MovementLookups& lookups, const Record& movement);
std::vector<MovementRow> movement_rows(const Collection& mouvements, const Collection& stocks);
std::string movement_history_title(size_t count);  // "Historique des mouvements ({n})"

// Empty state of the lines table.
EmptyState stock_empty_state(size_t line_count);

}  // namespace jardinor::commerce
