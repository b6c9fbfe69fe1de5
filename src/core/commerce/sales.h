#pragma once
// Sales: a quantity taken out of a stock line ("Produit"), or a whole crop
// cycle still in the field ("Vente sur pied"). A sale records what is due,
// taxes frozen in at the moment of the sale, and is never edited or deleted;
// money received is confirmed separately (receipts.h).
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/commerce/actions.h"
#include "core/model/dates.h"
#include "core/model/record.h"
#include "core/store/held.h"

namespace jardinor::commerce {

inline constexpr const char* kNatureProduit = "Produit";
inline constexpr const char* kNatureSurPied = "Vente sur pied";

const std::vector<std::string>& sale_payment_modes();  // "Espèces", "Mobile Money", "Virement", "À crédit"

// A sale's nature; records without one are product sales.
std::string sale_nature(const Record& sale);
bool is_standing_sale(const Record& sale);

struct SaleForm {
  std::string nature = kNatureProduit;
  std::string client;
  std::string stockId;    // product sale
  std::string cultureId;  // standing sale
  std::string quantite = "1";  // as typed (product sale)
  std::string prix = "0";      // as typed: unit price, or the agreed price of a standing sale
  std::string paiement = "Espèces";
  std::set<std::string> taxes;  // ticked tax ids
};

// Records a new sale (sales are never edited: a non-empty `id` is refused).
// A product sale writes the stock line, its "Sortie" movement and the sale in
// one transaction; a standing sale writes the sale and closes its crop cycle
// in one transaction, so a cycle is never sold twice.
ActionResult save_sale(store::Collections& data, const SaleForm& form, std::string_view id = {});

// --- Sale form ----------------------------------------------------------
// Pre-tax amount the form shows while typing (quantity × price, or the
// agreed price), nullopt while a number cannot be read.
struct SaleTotals {
  double ht = 0;
  double ttc = 0;
  bool valid = false;
};
SaleTotals sale_form_totals(store::Collections& data, const SaleForm& form);

struct Choice {
  std::string id;
  std::string label;
  bool enabled = true;
};
// Stock lines with a balance > 0: "STK-0001 · Tomate · 120 kg disponibles".
std::vector<Choice> sale_stock_choices(const Collection& stocks);
// The line proposed when the form opens: the first "Production" line with a
// balance > 0, else the first line with a balance > 0, else none.
std::string proposed_stock_line(const Collection& stocks);
// Crop cycles in progress; those within their waiting period today are
// shown but cannot be chosen.
std::vector<Choice> standing_cycle_choices(store::Collections& data, std::string_view today);
// The first cycle in progress outside any waiting period, or none.
std::string proposed_cycle(const std::vector<Choice>& choices);

std::string sale_form_warning(std::string_view nature);

// --- Screen values ------------------------------------------------------
// Amount paid per sale id, over valid receipts.
using PaidIndex = std::unordered_map<std::string, double>;
PaidIndex paid_by_sale(const Collection& receipts);
// The same for the held receipts, kept beside the collections.
std::shared_ptr<const PaidIndex> paid_by_sale(store::Collections& data);
double paid_for(const PaidIndex& paid, const Record& sale);
// "À confirmer", "Partiellement payée" or "Soldée".
std::string payment_state(double total, double paid);
// "+ Encaisser" is offered while the amount paid is below the total.
bool can_take_payment(const Record& sale, const PaidIndex& paid);

std::vector<Card> sale_cards(const Collection& ventes, const Collection& achats);
// The same for the held sales and purchases: their sums are kept beside the
// collections.
std::vector<Card> sale_cards(store::Collections& data);

struct SaleLookups {
  std::shared_ptr<const PaidIndex> paid = std::make_shared<const PaidIndex>();
  // Records by id, shared per held version (see production::cycles_by_id).
  std::shared_ptr<const std::unordered_map<std::string_view, const Record*>> cycles =
      std::make_shared<const std::unordered_map<std::string_view, const Record*>>();
  std::shared_ptr<const std::unordered_map<std::string_view, const Record*>> plots = cycles;
  model::InstantFormatter dates;
};
// The lookups of the held collections (they keep what they point into);
// with `receipts_blocked` (a payment journal that cannot be completed)
// nothing counts as paid.
void fill_sale_lookups(SaleLookups& lookups, store::Collections& data, bool receipts_blocked);

struct SaleRow {
  std::string code;
  std::string date;      // local date of `createdAt`, dd/mm/yyyy
  std::string client;
  std::string objet;
  std::string cycle_line;  // standing sale whose cycle exists: "Culture CUL-0001 · … m² · {parcelle}"
  std::string quantite;  // "12,5 kg"
  std::string montant;   // "4 500 FCFA"
  std::string encaisse;  // "1 000 FCFA"
  std::string reste;     // "Reste : 3 500 FCFA"
  std::string etat;      // payment state
  bool can_pay = false;
};
SaleRow sale_row(SaleLookups& lookups, const Record& sale);
// The cycle line of a standing sale ("" for a product sale or a missing cycle).
std::string standing_cycle_line(const Record& sale, const SaleLookups& lookups);

EmptyState sale_empty_state();
std::string sales_closing_note();

}  // namespace jardinor::commerce
