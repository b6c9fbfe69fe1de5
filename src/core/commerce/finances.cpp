/*
 * Reads the treasury ledger, checks typed forms, plans saves and deletions, and turns operations
 * into totals, cards and filtered rows. A change takes two steps: a plan function works on a copy
 * of the held list and returns either a refusal or the full next list, then apply_plan commits
 * that list. Whether an operation is locked depends on the receipts as well as on the operation
 * itself, so saving, deleting, counting and listing need both collections. An edit keeps the
 * operation's place in the list, while a new one goes to the front.
 */
#include "core/commerce/finances.h"

#include <cmath>
#include <unordered_set>

#include "core/commerce/receipts_journal.h"
#include "core/commerce/taxes.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/collections.h"
#include "core/store/held.h"

namespace jardinor::commerce {
namespace {

constexpr const char* kLocked = "Écriture liée à un autre module : modification interdite";
constexpr const char* kLockedDelete = "Écriture liée à un autre module : suppression interdite";

// Gathers the receipts' links once, so that totals and rows test each operation with a set look-up
// instead of walking the receipts again for every line.
std::unordered_set<std::string> receipt_finance_ids(const Collection& receipts) {
  std::unordered_set<std::string> ids;
  for (const Record& r : receipts) {
    std::string id = text_of(r, "financeId");
    if (!id.empty()) ids.insert(std::move(id));
  }
  return ids;
}

// Must give the same answer as is_protected, which searches the receipt list directly; otherwise a
// row could look editable and then be refused on saving. An operation without an id can be
// protected only by its `origine`.
bool protected_by(const Record& op, const std::unordered_set<std::string>& receipt_ids) {
  if (!text_of(op, "origine").empty()) return true;
  std::string id = text_of(op, "id");
  return !id.empty() && receipt_ids.count(id) > 0;
}

// A well-formed text is not enough: it must also come back unchanged after adding zero days. If
// the calendar arithmetic carries 30 February into March, the result differs from the typed text
// and the date is refused.
bool real_date(std::string_view d) { return model::is_date_text(d) && model::add_days(d, 0) == d; }

void add_field(std::string& out, const std::string& value) {
  if (value.empty()) return;
  if (!out.empty()) out += ' ';
  out += value;
}

}  // namespace

const std::vector<std::string>& finance_categories() {
  static const std::vector<std::string> v{"Vente de légumes",
                                          "Vente sur pied",
                                          "Vente de plants",
                                          "Vente de produits transformés",
                                          "Semences et plants",
                                          "Engrais et amendements",
                                          "Produits phytosanitaires",
                                          "Main-d’œuvre",
                                          "Eau et pompage",
                                          "Transport",
                                          "Matériel",
                                          "Location de terre",
                                          "Services",
                                          "Vente",
                                          "Autre"};
  return v;
}
const std::vector<std::string>& payment_modes() {
  static const std::vector<std::string> v{"Espèces", "Mobile Money", "Virement", "Autre"};
  return v;
}
const std::vector<std::string>& finance_types() {
  static const std::vector<std::string> v{"Recette", "Dépense"};
  return v;
}

Collection read_finances(store::KvStore& kv) {
  recover_receipts_journal(kv);  // a failure leaves the journal for later; the list reads as stored
  return store::read_collection(kv, keys::finances);
}

bool is_protected(const Record& operation, const Collection& receipts) {
  if (!text_of(operation, "origine").empty()) return true;
  std::string id = text_of(operation, "id");
  return !id.empty() && find_by(receipts, "financeId", id) != nullptr;
}

Collection with_finance_operation(const Collection& finances, const Record& operation, const std::string& now,
                                  Record* stored) {
  Record op = Record::object();
  op["id"] = store::new_record_id();
  op["code"] = store::next_code(finances, "FIN");
  for (auto it = operation.begin(); it != operation.end(); ++it) {
    // The caller's own `id` and `code` would overwrite the new ones just set, so a record copied
    // from an existing operation still becomes a distinct one.
    if (it.key() == "id" || it.key() == "code" || it.key() == "createdAt") continue;
    op[it.key()] = it.value();
  }
  op["createdAt"] = now;
  // Copied before the move below, after which `op` no longer holds the operation.
  if (stored) *stored = op;
  Collection next;
  next.reserve(finances.size() + 1);
  next.push_back(std::move(op));
  next.insert(next.end(), finances.begin(), finances.end());
  return next;
}

FinanceForm new_finance_form(std::string_view today) {
  FinanceForm f;
  f.dateOperation = std::string(today);
  return f;
}

// Type, category and payment mode keep the form's defaults when the operation has no text for
// them; the other texts become empty.
FinanceForm finance_form_from(const Record& op) {
  FinanceForm f;
  if (has_text(op, "type")) f.type = text_of(op, "type");
  f.dateOperation = text_of(op, "dateOperation");
  f.libelle = text_of(op, "libelle");
  if (has_text(op, "categorie")) f.categorie = text_of(op, "categorie");
  f.montant = model::js_number(number_of(op, "montant"));
  if (has_text(op, "modePaiement")) f.modePaiement = text_of(op, "modePaiement");
  f.observations = text_of(op, "observations");
  return f;
}

std::optional<std::string> check_finance_edit(const Record& operation, const Collection& receipts) {
  if (is_protected(operation, receipts)) return std::string(kLocked);
  return std::nullopt;
}

// Returns the first refusal, or nullopt when the form can be saved. An unreadable amount counts as
// 0 and meets the same refusal as a zero or negative one; plan_finance_save relies on this when it
// uses the parsed amount without testing it again.
std::optional<std::string> check_finance_form(const FinanceForm& form) {
  double amount = model::parse_number_text(std::string_view(form.montant)).value_or(0);
  if (model::trim(form.libelle).empty() || !(amount > 0)) return std::string("Libellé et montant positif obligatoires");
  // The amount field takes whole francs only; a fraction is refused, not rounded.
  if (!is_safe_whole(amount)) return std::string("Montant en francs entiers obligatoire");
  if (!real_date(form.dateOperation)) return std::string("Date de l’opération invalide");
  return std::nullopt;
}

namespace {

// The next finance list for a save or a deletion; nullopt with the refusal.
struct FinancePlan {
  ActionResult result;
  // The whole list to store, not a difference; absent exactly when the plan is a refusal.
  std::optional<Collection> next;
};

// Works out a save without writing anything. An empty `editing_id` means a new operation; any
// other id must be found in `finances`.
FinancePlan plan_finance_save(const Collection& finances, const Collection& receipts, const FinanceForm& form,
                              std::string_view editing_id) {
  FinancePlan p;
  if (auto refusal = check_finance_form(form)) {
    p.result.message = *refusal;
    return p;
  }
  const double amount = *model::parse_number_text(std::string_view(form.montant));
  // Sets only the fields of the form, so on an edit the id, code and `createdAt` stay as stored
  // and a link to the operation still finds it.
  auto fill = [&](Record& op) {
    op["type"] = form.type;
    op["dateOperation"] = form.dateOperation;
    op["libelle"] = form.libelle;  // stored as typed
    op["categorie"] = form.categorie;
    op["montant"] = amount;
    op["modePaiement"] = form.modePaiement;
    op["observations"] = form.observations;
  };
  Collection next;
  if (!editing_id.empty()) {
    long i = index_of_id(finances, editing_id);
    if (i < 0) {
      p.result.message = "Opération introuvable";
      return p;
    }
    // Tested again on the lists passed in for the save, since check_finance_edit only judged the
    // state in which the form was opened.
    if (is_protected(finances[static_cast<size_t>(i)], receipts)) {
      p.result.message = kLocked;
      return p;
    }
    next = finances;
    fill(next[static_cast<size_t>(i)]);
    p.result = done("Opération financière modifiée");
  } else {
    Record op = Record::object();
    op["id"] = store::new_record_id();
    op["code"] = store::next_code(finances, "FIN");
    fill(op);
    op["createdAt"] = store::now_timestamp();
    next.reserve(finances.size() + 1);
    next.push_back(std::move(op));
    next.insert(next.end(), finances.begin(), finances.end());
    p.result = done("Opération financière enregistrée");
  }
  p.next = std::move(next);
  return p;
}

// The refusal paths return before `next` is set, which is what tells apply_plan to write nothing.
FinancePlan plan_finance_deletion(const Collection& finances, const Collection& receipts, std::string_view id) {
  FinancePlan p;
  long i = index_of_id(finances, id);
  if (i < 0) {
    p.result.message = "Opération introuvable";
    return p;
  }
  if (is_protected(finances[static_cast<size_t>(i)], receipts)) {
    p.result.message = kLockedDelete;
    return p;
  }
  Collection next = finances;
  next.erase(next.begin() + i);
  p.next = std::move(next);
  p.result = done("Opération financière supprimée");
  return p;
}

// The only step here that writes a planned change. A failed commit replaces the plan's success
// text, so success is never announced for a list that was not stored.
ActionResult apply_plan(store::Collections& data, FinancePlan plan) {
  if (!plan.next) return plan.result;
  if (!data.commit({store::change(keys::finances, std::move(*plan.next))})) return refused(kSaveFailed);
  return plan.result;
}

}  // namespace

ActionResult save_finance_operation(store::Collections& data, const FinanceForm& form, std::string_view editing_id) {
  return apply_plan(data,
                    plan_finance_save(*data.get(keys::finances), *data.get(keys::encaissements), form, editing_id));
}

ActionResult delete_finance_operation(store::Collections& data, std::string_view id) {
  return apply_plan(data, plan_finance_deletion(*data.get(keys::finances), *data.get(keys::encaissements), id));
}

std::string finance_deletion_text(const Record& op) {
  return "L’opération " + text_of(op, "code") + " · " + text_of(op, "libelle") + " sera supprimée de cet ordinateur.";
}

// An operation of another type enters neither sum but still counts as an operation. With two
// "Recette" of 15 000 and 5 000 and one "Dépense" of 8 000, the balance is 20 000 − 8 000 = 12 000
// over 3 operations.
FinanceTotals finance_totals(const Collection& finances, const Collection& receipts) {
  FinanceTotals t;
  auto ids = receipt_finance_ids(receipts);
  for (const Record& op : finances) {
    std::string type = text_of(op, "type");
    double amount = number_of(op, "montant");
    if (type == "Recette") t.recettes += amount;
    else if (type == "Dépense") t.depenses += amount;
    if (protected_by(op, ids)) ++t.protegees;
  }
  t.operations = finances.size();
  t.solde = t.recettes - t.depenses;
  return t;
}

std::vector<Card> finance_cards(const Collection& finances, const Collection& receipts) {
  FinanceTotals t = finance_totals(finances, receipts);
  return {
      Card{"Recettes", model::format_amount(t.recettes), "entrées enregistrées"},
      Card{"Dépenses", model::format_amount(t.depenses), "sorties enregistrées"},
      Card{"Solde", model::format_amount(t.solde), "recettes − dépenses"},
      Card{"Opérations", std::to_string(t.operations), std::to_string(t.protegees) + " protégée(s)"},
  };
}

// "Toutes" or an empty filter lets every type through. The query is looked for in the joined text
// fields below; the amount is not among them, so a typed sum matches only if it also appears in
// one of those texts.
bool finance_matches(const Record& op, std::string_view query, std::string_view type_filter) {
  if (type_filter != "Toutes" && !type_filter.empty() && text_of(op, "type") != type_filter) return false;
  std::string q = search_query(query);
  if (q.empty()) return true;
  std::string hay;
  for (const char* f : {"code", "type", "dateOperation", "libelle", "categorie", "modePaiement", "observations", "origine"})
    add_field(hay, text_of(op, f));
  return model::contains_folded(hay, q);
}

FinanceRow finance_row(const Record& op, bool locked) {
  FinanceRow row;
  row.code = text_of(op, "code");
  row.type = text_of(op, "type");
  row.recette = row.type == "Recette";
  row.date = model::format_date(text_of(op, "dateOperation"));
  row.arrow = row.recette ? "↗" : "↘";
  row.libelle = text_of(op, "libelle");
  std::string origine = text_of(op, "origine");
  // The origin takes the detail line even when the operation has observations.
  if (!origine.empty()) row.detail = "🔒 " + origine;
  else row.detail = text_of(op, "observations");
  if (row.detail.empty()) row.detail = "Sans observation";
  row.categorie = text_of(op, "categorie");
  row.montant = model::format_amount(number_of(op, "montant"));
  row.paiement = text_of(op, "modePaiement");
  row.locked = locked;
  return row;
}

std::vector<FinanceRow> finance_rows(const Collection& finances, const Collection& receipts, std::string_view query,
                                     std::string_view type_filter) {
  auto ids = receipt_finance_ids(receipts);
  std::vector<FinanceRow> rows;
  rows.reserve(finances.size());
  for (size_t i = 0; i < finances.size(); ++i) {
    const Record& op = finances[i];
    if (!finance_matches(op, query, type_filter)) continue;
    FinanceRow row = finance_row(op, protected_by(op, ids));
    // Position in the full list, not among the rows shown: when only the third operation matches,
    // its row comes first but carries index 2.
    row.index = i;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Zero means an empty ledger and invites a first entry; any other count means that the filters hid
// everything, so no button text is given.
EmptyState finance_empty_state(size_t operation_count) {
  if (operation_count == 0)
    return {"Aucune opération enregistrée", "Ajoutez votre première recette ou dépense.", true, "💰",
            "Nouvelle opération"};
  return {"Aucun résultat", "Modifiez votre recherche.", false, "💰", {}};
}

// Same matching as finance_rows, but returns positions and builds no rows. Entries that are not
// objects or lack a text id are skipped before the match is tried.
std::vector<size_t> finance_filter(const Collection& finances, std::string_view query, std::string_view type_filter) {
  std::vector<size_t> shown;
  for (size_t i = 0; i < finances.size(); ++i)
    if (finances[i].is_object() && has_text(finances[i], "id") && finance_matches(finances[i], query, type_filter))
      shown.push_back(i);
  return shown;
}

}  // namespace jardinor::commerce
