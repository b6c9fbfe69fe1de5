/*
 * Keeps the stock lines and their register of movements, and prepares the texts and rows that show
 * them. Each write first builds a plan from the current collections: either a refusal message, or
 * full replacement copies of the collections to change. apply_plan then commits these copies
 * together, so a refused request leaves the data untouched. Once a line exists, its balance
 * changes here only through a recorded movement, which stores the balance before and after. New
 * lines and movements go to the front of their collections, so both lists run newest first.
 */
#include "core/commerce/stocks.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "core/model/dates.h"
#include "core/model/field_view.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/collections.h"
#include "core/store/held.h"

namespace jardinor::commerce {
namespace {

constexpr const char* kCheckForm = "Vérifiez le produit et les quantités.";
constexpr const char* kNotFound = "Article introuvable";

// A typed number: empty means `empty_value` (nullopt: refused).
std::optional<double> typed_number(std::string_view text, std::optional<double> empty_value) {
  // Blank and unreadable are different cases: a blank field takes the caller's default, while text
  // that cannot be parsed gives nullopt whatever the default is. A blank threshold thus becomes 0,
  // but a threshold of "abc" is refused.
  if (model::trim(text).empty()) return empty_value;
  return model::parse_number_text(text);
}

void add_field(std::string& out, const std::string& value) {
  // Empty values are skipped before the separator is added, so the joined text never holds two
  // spaces in a row because of a missing field.
  if (value.empty()) return;
  if (!out.empty()) out += ' ';
  out += value;
}

}  // namespace

// Built on the first call and shared afterwards, so callers may keep the reference.
const std::vector<std::string>& stock_categories() {
  static const std::vector<std::string> v{"Production", "Intrant", "Phytosanitaire", "Autre"};
  return v;
}
// These strings are stored in the lines and compared exactly elsewhere; stock_cards looks for "kg"
// and "tonnes" to build its total.
const std::vector<std::string>& stock_units() {
  static const std::vector<std::string> v{"kg", "tonnes", "litres", "sacs", "caisses", "bottes", "unités"};
  return v;
}
// plan_movement compares these exact strings. A type added here without a branch there would have
// every movement refused.
const std::vector<std::string>& movement_types() {
  static const std::vector<std::string> v{"Entrée", "Sortie", "Ajustement"};
  return v;
}

// Optional on purpose: plan_movement can then refuse a line whose stored balance is not usable,
// rather than treat it as zero and write a wrong history.
std::optional<double> balance_of(const Record& line) { return stored_number(line, "quantite"); }

// A threshold of 0 means no alert, even for an empty line. The limit itself counts: with a
// threshold of 10, a balance of 10 raises the alert and 10.5 does not.
bool at_threshold(const Record& line) {
  double seuil = number_of(line, "seuilAlerte");
  return seuil > 0 && number_of(line, "quantite") <= seuil;
}

// Copies the line's code and product name into the movement, so the register keeps the names in
// use at that time even if the line is renamed. `quantite` is the figure as entered: adjusting a
// balance of 40 to 25 stores quantite 25, avant 40, apres 25. The unit is not stored.
Record make_movement(const Record& line, std::string_view type, double quantite, double avant, double apres,
                     std::string_view motif, std::string_view created_at) {
  Record m = Record::object();
  m["id"] = store::new_record_id();
  m["stockId"] = text_of(line, "id");
  m["stockCode"] = text_of(line, "code");
  m["produit"] = text_of(line, "produit");
  m["type"] = std::string(type);
  m["quantite"] = quantite;
  m["avant"] = avant;
  m["apres"] = apres;
  m["motif"] = std::string(motif);
  m["createdAt"] = std::string(created_at);
  return m;
}

// Computes the balances before and after without changing anything. With a balance of 50, a
// "Sortie" of 20 gives 30, while one of 60 would give -10 and is refused. The checks run in order,
// quantity, then resulting balance, then reason, and the first failure sets the message.
MovementPlan plan_movement(const Record& line, std::string_view type, std::optional<double> quantity,
                           std::string_view motif) {
  MovementPlan plan;
  // Zero makes no sense for an entry or an exit, but an adjustment to 0 is how a line is declared
  // empty.
  if (!quantity || !std::isfinite(*quantity) || *quantity < 0 || (*quantity == 0 && type != "Ajustement")) {
    plan.refusal = "Quantité invalide";
    return plan;
  }
  double q = *quantity;
  auto before = balance_of(line);
  // Starts as NaN so that a type matching no branch fails the isfinite test below and is refused.
  // The same test catches an entry so large that the sum overflows to infinity.
  double after = NAN;
  if (before) {
    if (type == "Entrée") after = *before + q;
    else if (type == "Sortie") after = *before - q;
    else if (type == "Ajustement") after = q;
  }
  if (!before || !std::isfinite(after) || after < 0) {
    plan.refusal = "Mouvement refusé : stock insuffisant ou invalide";
    return plan;
  }
  if (model::trim(motif).empty()) {
    plan.refusal = "Indiquez le motif du mouvement";
    return plan;
  }
  plan.avant = *before;
  plan.apres = after;
  return plan;
}

// --- Stock form ---------------------------------------------------------

StockForm new_stock_form() { return StockForm{}; }

// Only presets fields; the result goes through the same checks and saving as any other stock form.
StockForm new_input_stock_form() {
  StockForm f;
  f.categorie = "Intrant";
  f.unite = "kg";
  f.emplacement = "Magasin à intrants";
  return f;
}

// Turns a stored line back into the typed text that the form works with. The quantity is filled in
// because check_stock_form requires a valid one, but saving an edit does not write it.
StockForm stock_form_from(const Record& line) {
  StockForm f;
  f.produit = text_of(line, "produit");
  f.categorie = has_text(line, "categorie") ? text_of(line, "categorie") : f.categorie;
  f.quantite = model::js_number(number_of(line, "quantite"));
  f.unite = has_text(line, "unite") ? text_of(line, "unite") : f.unite;
  f.emplacement = text_of(line, "emplacement");
  f.seuilAlerte = model::js_number(number_of(line, "seuilAlerte"));
  f.observations = text_of(line, "observations");
  return f;
}

// One message covers a missing product and bad numbers alike. A quantity of 0 is accepted, so a
// line can be created before anything is in stock; a blank quantity is refused, while a blank
// threshold reads as 0.
std::optional<std::string> check_stock_form(const StockForm& form) {
  auto q = typed_number(form.quantite, std::nullopt);
  auto s = typed_number(form.seuilAlerte, 0.0);
  if (model::trim(form.produit).empty() || !q || !s || *q < 0 || *s < 0) return std::string(kCheckForm);
  return std::nullopt;
}

namespace {

// What an accepted change writes; `changes` empty with a message: refused.
struct StockPlan {
  ActionResult result;
  std::vector<store::Change> changes;
};

// An empty `editing_id` creates a line, any other value edits the line with that id. Both paths
// work on copies and leave the current collections as they are.
StockPlan plan_stock_line(const Collection& current_stocks, const Collection& current_moves, const StockForm& form,
                          std::string_view editing_id) {
  StockPlan p;
  if (auto refusal = check_stock_form(form)) {
    p.result.message = *refusal;
    return p;
  }
  // Neither optional can be empty here: check_stock_form has already parsed the same texts with
  // the same defaults.
  const double quantity = *typed_number(form.quantite, std::nullopt);
  const double threshold = *typed_number(form.seuilAlerte, 0.0);
  const std::string produit = model::trim(form.produit);

  if (!editing_id.empty()) {
    long i = index_of_id(current_stocks, editing_id);
    if (i < 0) {
      p.result.message = kNotFound;
      return p;
    }
    const Record& stored = current_stocks[static_cast<size_t>(i)];
    // Movements hold bare numbers and movement_row reads the unit from the line. Changing kg to
    // tonnes would make an old entry of 10 kg read as 10 tonnes.
    if (text_of(stored, "unite") != form.unite) {
      p.result.message = "Changement d’unité interdit : créez une nouvelle fiche pour éviter une incohérence d’historique.";
      return p;
    }
    // Starts from the stored record so that everything the form does not carry, such as the id,
    // the code and the creation date, survives the edit.
    Record edited = stored;
    edited["produit"] = produit;
    edited["categorie"] = form.categorie;
    // The balance moves only through movements: an edit keeps the stored one.
    edited["unite"] = form.unite;
    edited["emplacement"] = form.emplacement;
    edited["seuilAlerte"] = threshold;
    edited["observations"] = form.observations;
    Collection next = current_stocks;
    next[static_cast<size_t>(i)] = std::move(edited);
    p.changes.push_back(store::change(keys::stocks, std::move(next)));
    p.result = done("Fiche article modifiée");
    return p;
  }

  // Taken once, so the line and its opening movement carry the same creation time.
  const std::string now = store::now_timestamp();
  Record line = Record::object();
  line["id"] = store::new_record_id();
  line["code"] = store::next_code(current_stocks, "STK");
  line["produit"] = produit;
  line["categorie"] = form.categorie;
  line["quantite"] = quantity;
  line["unite"] = form.unite;
  line["emplacement"] = form.emplacement;
  line["seuilAlerte"] = threshold;
  line["observations"] = form.observations;
  line["createdAt"] = now;

  Collection stocks;
  stocks.reserve(current_stocks.size() + 1);
  stocks.push_back(line);
  stocks.insert(stocks.end(), current_stocks.begin(), current_stocks.end());
  p.changes.push_back(store::change(keys::stocks, std::move(stocks)));
  // With an opening quantity of 0 nothing has moved, so no movement is written and the line can
  // still be deleted. A line opened with 30 gets an entry going from 0 to 30.
  if (quantity > 0) {
    // The line and its first movement are stored together or not at all.
    Collection mouvements;
    mouvements.reserve(current_moves.size() + 1);
    mouvements.push_back(make_movement(line, "Entrée", quantity, 0, quantity, "Stock initial", now));
    mouvements.insert(mouvements.end(), current_moves.begin(), current_moves.end());
    p.changes.push_back(store::change(keys::mouvements, std::move(mouvements)));
  }
  p.result = done("Article créé");
  return p;
}

// Replaces the line's balance with the one computed by plan_movement and puts the matching
// movement at the front of the register.
StockPlan plan_movement_record(const Collection& current_stocks, const Collection& current_moves,
                               std::string_view line_id, const MovementForm& form) {
  StockPlan p;
  long i = index_of_id(current_stocks, line_id);
  if (i < 0) {
    p.result.message = kNotFound;
    return p;
  }
  const Record& line = current_stocks[static_cast<size_t>(i)];
  MovementPlan plan = plan_movement(line, form.type, typed_number(form.quantite, std::nullopt), form.motif);
  if (plan.refusal) {
    p.result.message = *plan.refusal;
    return p;
  }
  // Has a value here, because plan_movement refuses a quantity that could not be read.
  double q = *typed_number(form.quantite, std::nullopt);
  Collection stocks = current_stocks;
  stocks[static_cast<size_t>(i)]["quantite"] = plan.apres;
  Collection mouvements;
  mouvements.reserve(current_moves.size() + 1);
  mouvements.push_back(
      make_movement(line, form.type, q, plan.avant, plan.apres, model::trim(form.motif), store::now_timestamp()));
  mouvements.insert(mouvements.end(), current_moves.begin(), current_moves.end());
  // Balance and movement together: the register never shows one without the other.
  p.changes.push_back(store::change(keys::stocks, std::move(stocks)));
  // Both copies go into the same plan. Storing only one would leave a balance that the last
  // movement does not explain.
  p.changes.push_back(store::change(keys::mouvements, std::move(mouvements)));
  p.result = done("Mouvement enregistré");
  return p;
}

// Only the stock collection is rewritten: a line that passes the check has no movement pointing to
// it, so the register has nothing to remove.
StockPlan plan_stock_deletion(const Collection& current_stocks, const Collection& current_moves,
                              std::string_view line_id) {
  StockPlan p;
  long i = index_of_id(current_stocks, line_id);
  if (i < 0) {
    p.result.message = kNotFound;
    return p;
  }
  if (auto refusal = check_stock_deletion(current_stocks[static_cast<size_t>(i)], current_moves)) {
    p.result.message = *refusal;
    return p;
  }
  Collection next = current_stocks;
  next.erase(next.begin() + i);
  p.changes.push_back(store::change(keys::stocks, std::move(next)));
  // A refused deletion keeps its confirmation open with the message.
  p.result = done("Article supprimé");
  return p;
}

// An empty list of changes marks a refusal, whose message goes back as it is. The success message
// is prepared before anything is written, so a failed commit must replace it with the save error.
ActionResult apply_plan(store::Collections& data, StockPlan plan) {
  if (plan.changes.empty()) return plan.result;
  if (!data.commit(plan.changes)) return refused(kSaveFailed);
  return plan.result;
}

}  // namespace

ActionResult save_stock_line(store::Collections& data, const StockForm& form, std::string_view editing_id) {
  return apply_plan(data, plan_stock_line(*data.get(keys::stocks), *data.get(keys::mouvements), form, editing_id));
}

// --- Movements ----------------------------------------------------------

ActionResult record_movement(store::Collections& data, std::string_view line_id, const MovementForm& form) {
  return apply_plan(data, plan_movement_record(*data.get(keys::stocks), *data.get(keys::mouvements), line_id, form));
}

std::string movement_form_title(const Record& line) { return "Mouvement : " + text_of(line, "produit"); }

// Gives the user the present balance beside the quantity field, which matters for an adjustment,
// where the figure typed replaces it.
std::string movement_form_balance(const Record& line) {
  return "Quantité actuelle : " + model::format_number(number_of(line, "quantite"), 3) + " " + text_of(line, "unite");
}

// Follows the arithmetic of plan_movement: an adjustment takes the figure as the new balance, the
// other types add or subtract it.
std::string movement_quantity_label(std::string_view type) {
  return type == "Ajustement" ? "Nouveau solde" : "Quantité";
}

// --- Deletion -----------------------------------------------------------

std::optional<std::string> check_stock_deletion(const Record& line, const Collection& mouvements) {
  // A single movement is enough to refuse, including the "Stock initial" one. A line created with
  // a quantity above 0 therefore cannot be deleted, even if its balance has since returned to 0.
  const std::string id = text_of(line, "id");
  if (find_by(mouvements, "stockId", id)) return std::string("Suppression refusée : cet article possède un historique");
  return std::nullopt;
}

std::string stock_deletion_text(const Record& line) {
  return "Le stock " + text_of(line, "code") + " · " + text_of(line, "produit") + " sera supprimé de cet ordinateur.";
}

ActionResult delete_stock_line(store::Collections& data, std::string_view line_id) {
  return apply_plan(data, plan_stock_deletion(*data.get(keys::stocks), *data.get(keys::mouvements), line_id));
}

// --- Screen values ------------------------------------------------------

std::vector<Card> stock_cards(const Collection& stocks) {
  double kg = 0;
  size_t alerts = 0;
  static const char* const kCaptionUnits[] = {"litres", "sacs", "unités", "doses"};
  double per_unit[4] = {0, 0, 0, 0};
  std::unordered_set<std::string> products;
  for (const Record& line : stocks) {
    const std::string unite = text_of(line, "unite");
    auto balance = balance_of(line);
    // A line without a usable balance adds nothing to the quantities, but it still counts as a
    // line and as a product.
    if (balance) {
      if (unite == "kg") kg += *balance;
      else if (unite == "tonnes") kg += *balance * 1000;
      for (int u = 0; u < 4; ++u)
        if (unite == kCaptionUnits[u]) per_unit[u] += *balance;
    }
    std::string produit = text_of(line, "produit");
    // The set compares exact text, so two lines of "Tomate" count as one product, while "tomate"
    // counts as another.
    if (!produit.empty()) products.insert(std::move(produit));
    if (at_threshold(line)) ++alerts;
  }
  std::string caption;
  for (int u = 0; u < 4; ++u) {
    // Units whose sum is 0 are left out; if none remains, the caption explains the conversion
    // instead.
    if (per_unit[u] == 0) continue;
    if (!caption.empty()) caption += " · ";
    caption += model::format_number(per_unit[u], 3) + " " + kCaptionUnits[u];
  }
  if (caption.empty()) caption = "kg et tonnes convertis en kg";
  return {
      Card{"Lignes de stock", std::to_string(stocks.size()), "enregistrements locaux"},
      Card{"Quantité totale", model::format_number(kg, 3) + " kg", caption},
      Card{"Produits", std::to_string(products.size()), "références différentes"},
      Card{"Alertes", std::to_string(alerts), "au seuil minimum"},
  };
}

// Joins the fields into one text before searching, so a query may run across neighbouring fields:
// "Tomate Production" finds a line with that product and that category. An empty query matches
// every line.
bool stock_matches(const Record& line, std::string_view query) {
  std::string q = search_query(query);
  if (q.empty()) return true;
  std::string hay;
  for (const char* f : {"code", "produit", "categorie", "unite", "emplacement", "observations"}) add_field(hay, text_of(line, f));
  return model::contains_folded(hay, q);
}

// Leaves `index` unset, since a single record does not know its position; stock_rows fills it in.
StockRow stock_row(const Record& line) {
  StockRow row;
  row.code = text_of(line, "code");
  row.produit = text_of(line, "produit");
  row.detail = text_of(line, "observations");
  if (row.detail.empty()) row.detail = "Sans observation";
  row.categorie = text_of(line, "categorie");
  row.quantite = model::format_number(number_of(line, "quantite"), 3);
  row.quantite += ' ';
  row.quantite += text_view(line, "unite");
  row.emplacement = text_of(line, "emplacement");
  if (row.emplacement.empty()) row.emplacement = "—";
  row.alerte = at_threshold(line);
  row.badge = row.alerte ? "À réapprovisionner" : "Disponible";
  return row;
}

// Returns positions in `stocks`, in their original order. The query is prepared before the loop so
// that an empty one accepts each line without building its search text.
std::vector<size_t> stock_filter(const Collection& stocks, std::string_view query) {
  std::vector<size_t> out;
  out.reserve(stocks.size());
  const std::string q = search_query(query);
  for (size_t i = 0; i < stocks.size(); ++i)
    if (q.empty() || stock_matches(stocks[i], q)) out.push_back(i);
  return out;
}

std::vector<StockRow> stock_rows(const Collection& stocks, std::string_view query) {
  std::vector<StockRow> rows;
  rows.reserve(stocks.size());
  for (size_t i : stock_filter(stocks, query)) {
    rows.push_back(stock_row(stocks[i]));
    // The position in the full collection, not in the filtered list: if only the third line
    // matches, the first row carries index 2.
    rows.back().index = i;
  }
  return rows;
}

// The map points at the records inside `stocks`, so that collection must outlive the lookups and
// stay unchanged while they are used. Lines without an id are left out, and if two share an id the
// first one is kept.
MovementLookups movement_lookups(const Collection& stocks) {
  MovementLookups l;
  l.lines.reserve(stocks.size());
  for (const Record& line : stocks) {
    std::string_view id = text_view(line, "id");
    if (!id.empty()) l.lines.emplace(id, &line);
  }
  return l;
}

MovementRow movement_row(MovementLookups& l, const Record& m) {
  // The order must match kNames, because each value indexes the fields picked by those names.
  // Moving or adding an entry in one list means doing the same in the other.
  enum { kCreated, kCode, kProduit, kType, kStock, kQuantite, kAvant, kApres, kMotif };
  static constexpr std::array<std::string_view, 9> kNames{"createdAt", "stockCode", "produit", "type", "stockId",
                                                          "quantite",  "avant",     "apres",   "motif"};
  const auto f = pick_fields(m, kNames);
  // A field the movement does not have reads as 0.
  auto number = [&](int i) { return f[i] ? model::to_number(*f[i]) : 0.0; };
  MovementRow row;
  row.date = l.dates.format(text_in(f[kCreated]));
  row.article = text_in(f[kCode]);
  row.article += " · ";
  row.article += text_in(f[kProduit]);
  row.type = text_in(f[kType]);
  std::string_view unite;
  if (std::string_view id = text_in(f[kStock]); !id.empty()) {
    auto it = l.lines.find(id);
    // The unit is that of the line as it stands now. If the line is not found, the quantity is
    // shown without a unit.
    if (it != l.lines.end()) unite = text_view(*it->second, "unite");
  }
  row.quantite = model::js_number(number(kQuantite));
  row.quantite += ' ';
  row.quantite += unite;
  row.avant = model::js_number(number(kAvant));
  row.apres = model::js_number(number(kApres));
  row.motif = text_in(f[kMotif]);
  return row;
}

std::vector<MovementRow> movement_rows(const Collection& mouvements, const Collection& stocks) {
  // Built once and used for the whole list, so each movement finds its line by id without a scan
  // of the stocks.
  MovementLookups l = movement_lookups(stocks);
  std::vector<MovementRow> rows;
  rows.reserve(mouvements.size());
  for (const Record& m : mouvements) rows.push_back(movement_row(l, m));
  return rows;
}

std::string movement_history_title(size_t count) {
  return "Historique des mouvements (" + std::to_string(count) + ")";
}

EmptyState stock_empty_state(size_t line_count) {
  // No line at all offers the button to create one. With a count above 0 the list is empty because
  // of the search, so the text suggests changing it and offers no button.
  if (line_count == 0)
    return {"Aucun stock enregistré", "Ajoutez votre premier produit en stock.", true, "📦", "Nouveau stock"};
  return {"Aucun résultat", "Modifiez votre recherche.", false, "📦", {}};
}

}  // namespace jardinor::commerce
