#pragma once
// Tax settings of the structure and the tax computation a sale freezes into
// itself. No rate is built in: the user defines every tax.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/commerce/actions.h"
#include "core/model/record.h"
#include "core/store/held.h"

namespace jardinor::commerce {

struct Tax {
  std::string id;
  std::string nom;
  double taux = 0;  // percentage, 0 to 100 inclusive
};

struct TaxSettings {
  std::string pays = "Niger";
  std::string identifiantFiscal;
  std::vector<Tax> taxes;
};

const std::vector<std::string>& tax_countries();  // the "Pays" choice list

// Reading never fails: unreadable parts fall back to their defaults and
// invalid taxes are dropped.
TaxSettings tax_settings_from(const Record& stored);
TaxSettings read_tax_settings(store::Collections& data);
Record to_record(const TaxSettings& settings);

// Writes the whole object, which the next sale then uses.
// Messages: "Paramètres fiscaux enregistrés" / "Échec de sauvegarde des paramètres fiscaux".
ActionResult save_tax_settings(store::Collections& data, const TaxSettings& updated);

// "+ Ajouter cette taxe": refused with "Nom ou taux invalide" when the trimmed
// name is blank or the rate (as typed) is not a number from 0 to 100.
ActionResult add_tax(store::Collections& data, std::string_view nom, std::string_view taux_typed);
ActionResult remove_tax(store::Collections& data, std::string_view tax_id);
std::string tax_label(const Tax& tax);  // "TVA — 18 %"

// Whole francs, halves rounded up (1000.5 → 1001, 2.5 → 3, −2.5 → −2).
// Binary noise of an amount computed from decimals (0.7 × 215 giving
// 150.49999999999997) is taken away first, so the result is the one a person
// gets on paper.
double round_franc(double amount);

struct TaxLine {
  std::string nom;
  double taux = 0;
  double montant = 0;  // whole FCFA
};
struct TaxBreakdown {
  std::string pays;
  std::string identifiantFiscal;
  double ht = 0;  // whole FCFA
  std::vector<TaxLine> taxes;
  double ttc = 0;  // whole FCFA
};
// Taxes come in the settings' order, whatever the order they were ticked in.
// Each amount is `ht` × rate / 100 computed exactly in decimal, then rounded.
TaxBreakdown compute_taxes(double pre_tax_amount, const TaxSettings& settings, const std::set<std::string>& ticked);
Record to_record(const TaxBreakdown& breakdown);

// True for a whole number that a double holds exactly (|n| ≤ 2^53 − 1).
bool is_safe_whole(double n);

}  // namespace jardinor::commerce
