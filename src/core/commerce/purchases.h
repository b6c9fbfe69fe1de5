#pragma once
// Purchases, always paid: one grouped write of the purchase, its protected
// expense and either a stock entry (fertilisers, plant-protection products)
// or a new seed lot. Never edited or deleted; a correction is a reverse
// finance operation.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/commerce/actions.h"
#include "core/model/record.h"
#include "core/store/held.h"

namespace jardinor::commerce {

const std::vector<std::string>& purchase_natures();     // "Semences", "Engrais et amendements", …
const std::vector<std::string>& new_article_units();    // "kg", "sacs", "tonnes", "litres", "unités"
const std::vector<std::string>& seed_purchase_units();  // "g", "kg", "sachets", "graines", "tubercules (kg)"

// Stock category a nature enters ("Intrant", "Phytosanitaire"), or "" when it enters none.
std::string purchase_stock_category(std::string_view nature);
std::string purchase_expense_category(std::string_view nature);

struct PurchaseForm {
  std::string nature = "Engrais et amendements";
  std::string fournisseur;
  std::string date;            // YYYY-MM-DD
  std::string montant = "0";   // as typed
  std::string modePaiement = "Espèces";
  std::string libelle;
  std::string stockId;         // chosen line; empty: a new article
  std::string quantite = "0";  // as typed: stock quantity or seed quantity
  std::string nouvelArticle;
  std::string uniteArticle = "kg";
  std::string espece = "Tomate";
  std::string variete;
  std::string uniteSemence = "g";
  std::string numeroLot;
  std::string datePeremption;
  std::string tauxGermination = "85";  // as typed
  std::string observations;
};
// Date today_utc, stock line the first "Intrant" line (or none).
PurchaseForm new_purchase_form(const Collection& stocks, std::string_view today);
// First line of the nature's category (or none).
std::string proposed_purchase_line(const Collection& stocks, std::string_view nature);

struct PurchaseLineChoice {
  std::string id, label;  // "STK-0004 · NPK 15-15-15 (3 sacs)"
};
std::vector<PurchaseLineChoice> purchase_line_choices(const Collection& stocks, std::string_view nature);

std::string purchase_form_warning(std::string_view nature);
std::string purchase_label_caption(std::string_view nature);      // "Libellé (facultatif)" or "Libellé "
std::string new_article_placeholder(std::string_view nature);

// New purchases only (a non-empty `id` is refused).
ActionResult save_purchase(store::Collections& data, const PurchaseForm& form, std::string_view id = {});

struct PurchaseRow {
  std::string code, date, fournisseur, nature, objet, montant, mode, liens;
};
struct PurchaseLookups {
  std::unordered_map<std::string_view, const Record*> stocks, seeds;
};
void fill_purchase_lookups(PurchaseLookups& lookups, const Collection& stocks, const Collection& seeds);
PurchaseRow purchase_row(const PurchaseLookups& lookups, const Record& purchase);
std::string purchases_title(size_t count);  // "Achats ({n})"
std::string purchases_empty_text();

}  // namespace jardinor::commerce
