#pragma once
// The treasury ledger: income ("Recette") and expenses ("Dépense") in whole
// FCFA. Operations written by other modules carry an `origine` and are
// protected: they are corrected in their module of origin, never here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commerce/actions.h"
#include "core/model/record.h"
#include "core/store/held.h"
#include "core/store/kv_store.h"

namespace jardinor::commerce {

const std::vector<std::string>& finance_categories();  // the 15 categories, in their order
const std::vector<std::string>& payment_modes();       // "Espèces", "Mobile Money", "Virement", "Autre"
const std::vector<std::string>& finance_types();       // "Recette", "Dépense"

// The finance list as the shell and the screen read it: a pending receipts
// journal is completed first (its errors do not stop the reading), then the
// objects whose `id` is a text.
Collection read_finances(store::KvStore& kv);

// Protected: a non-empty `origine`, or named by a receipt's `financeId`.
bool is_protected(const Record& operation, const Collection& receipts);

// Shared add operation for other modules: `operation` (an object) gets a new
// `id`, the next `FIN` code and `createdAt` (`now`), and goes at the front of
// `finances`. Returns the list to commit with the caller's own record, so
// neither is written without the other; `stored` receives the operation.
Collection with_finance_operation(const Collection& finances, const Record& operation, const std::string& now,
                                  Record* stored = nullptr);

struct FinanceForm {
  std::string type = "Dépense";
  std::string dateOperation;  // YYYY-MM-DD
  std::string libelle;
  std::string categorie = "Engrais et amendements";
  std::string montant = "0";  // as typed, whole francs
  std::string modePaiement = "Espèces";
  std::string observations;
};
FinanceForm new_finance_form(std::string_view today);  // today: today_utc()
FinanceForm finance_form_from(const Record& operation);

// Opening the edit form: refused for a protected operation.
std::optional<std::string> check_finance_edit(const Record& operation, const Collection& receipts);
std::optional<std::string> check_finance_form(const FinanceForm& form);

// On the held collections (the receipts tell which operations are protected).
ActionResult save_finance_operation(store::Collections& data, const FinanceForm& form, std::string_view editing_id = {});
ActionResult delete_finance_operation(store::Collections& data, std::string_view id);
std::string finance_deletion_text(const Record& operation);  // "L’opération {code} · {libelle} sera supprimée de cet ordinateur."

// --- Screen values ------------------------------------------------------
struct FinanceTotals {
  double recettes = 0;
  double depenses = 0;
  double solde = 0;
  size_t operations = 0;
  size_t protegees = 0;
};
FinanceTotals finance_totals(const Collection& finances, const Collection& receipts);
std::vector<Card> finance_cards(const Collection& finances, const Collection& receipts);

struct FinanceRow {
  size_t index = 0;
  std::string code;
  std::string type;
  bool recette = false;     // green badge and ↗; else warning badge and ↘
  std::string date;         // dd/mm/yyyy
  std::string arrow;        // "↗" or "↘"
  std::string libelle;
  std::string detail;       // "🔒 {origine}", observations, or "Sans observation"
  std::string categorie;
  std::string montant;      // "15 000 FCFA"
  std::string paiement;
  bool locked = false;      // edit and delete disabled
};
// One row; `locked` tells whether the operation is protected.
FinanceRow finance_row(const Record& operation, bool locked);
// `type_filter`: "Toutes", "Recette" or "Dépense".
std::vector<FinanceRow> finance_rows(const Collection& finances, const Collection& receipts,
                                     std::string_view query = {}, std::string_view type_filter = "Toutes");
bool finance_matches(const Record& operation, std::string_view query, std::string_view type_filter);
EmptyState finance_empty_state(size_t operation_count);
// Positions of the operations the filters show (objects with a text `id`), stored order.
std::vector<size_t> finance_filter(const Collection& finances, std::string_view query, std::string_view type_filter);

}  // namespace jardinor::commerce
