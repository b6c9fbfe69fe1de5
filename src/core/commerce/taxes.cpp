/*
 * Keeps the tax settings of a structure in one stored object and computes the taxes of an amount
 * from them. add_tax and remove_tax read that object, change a copy in memory and hand it to
 * save_tax_settings, which writes it back whole. compute_taxes does not touch the store: it rounds
 * the pre-tax amount to whole francs, then works out each ticked tax from that rounded figure in
 * integer arithmetic. The two to_record overloads give the stored forms of the settings and of a
 * computed breakdown.
 */
#include "core/commerce/taxes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/collections.h"

namespace jardinor::commerce {
namespace {

constexpr double kMaxSafe = 9007199254740991.0;  // 2^53 − 1

bool valid_rate(double t) { return std::isfinite(t) && t >= 0 && t <= 100; }

// The shortest decimal form of a finite double as an integer mantissa and a
// count of decimals: value = mantissa × 10^−decimals. False when it does not
// fit (very small or very large values).
bool decimal_parts(double v, __int128& mantissa, int& decimals) {
  // 17 significant digits are enough to give any double back, so the loop stops at the first
  // precision that reads back as the same value. For 18.5, one and two digits fail and three give
  // "1.85e+01".
  char buf[40];
  for (int p = 1; p <= 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*e", p - 1, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  std::string s(buf);
  size_t e = s.find('e');
  int exp = std::atoi(s.c_str() + e + 1);
  bool negative = s[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (s[i] != '.') digits += s[i];
  // value = 0.d1d2… × 10^(exp+1) = digits × 10^(exp + 1 − n)
  int scale = exp + 1 - static_cast<int>(digits.size());
  if (scale > 0) {
    if (scale > 20) return false;
    digits += std::string(static_cast<size_t>(scale), '0');
    scale = 0;
  }
  decimals = -scale;
  // These limits keep the mantissa within __int128, which holds any 38-digit number.
  if (decimals > 20 || digits.size() > 36) return false;
  mantissa = 0;
  for (char c : digits) mantissa = mantissa * 10 + (c - '0');
  if (negative) mantissa = -mantissa;
  return true;
}

// Plain division cuts towards zero, so a negative quotient with a remainder is lowered by one:
// −250 / 200 gives −2, not −1.
__int128 floor_div(__int128 a, __int128 b) {  // b > 0
  __int128 q = a / b;
  if ((a % b != 0) && (a < 0)) --q;
  return q;
}

// round_half_up(whole × rate / 100), exactly.
double tax_amount(double whole, double rate) {
  __int128 m = 0;
  int d = 0;
  // Exact arithmetic needs a whole amount a double holds exactly and a rate that splits into
  // decimals; anything else goes through the floating-point formula.
  if (!is_safe_whole(whole) || !decimal_parts(rate, m, d)) return round_franc(whole * rate / 100);
  __int128 den = 100;
  for (int i = 0; i < d; ++i) den *= 10;
  __int128 num = static_cast<__int128>(static_cast<long long>(whole)) * m;
  // Adding a half before the floor, with both sides doubled to stay in integers. For 50 at 5 %,
  // num is 250 and den 100, so (500 + 100) / 200 gives 3; for −50 it is −400 / 200, so −2.
  __int128 q = floor_div(2 * num + den, 2 * den);
  return static_cast<double>(q);
}

}  // namespace

bool is_safe_whole(double n) { return std::isfinite(n) && std::fabs(n) <= kMaxSafe && std::floor(n) == n; }

double round_franc(double amount) {
  if (!std::isfinite(amount)) return amount;
  double x = model::round_decimal(amount, 6);
  // Returning here also avoids adding 0.5, which at this size can round to a neighbouring whole
  // number.
  if (std::fabs(x) >= 4503599627370496.0) return x;  // 2^52: already whole
  return std::floor(x + 0.5);
}

const std::vector<std::string>& tax_countries() {
  static const std::vector<std::string> v{"Niger", "Burkina Faso", "Mali",     "Sénégal", "Côte d’Ivoire", "Bénin",
                                          "Togo",  "Guinée-Bissau", "Guinée", "Tchad",   "Mauritanie"};
  return v;
}

TaxSettings tax_settings_from(const Record& stored) {
  TaxSettings s;
  if (!stored.is_object()) return s;
  if (has_text(stored, "pays")) s.pays = text_of(stored, "pays");
  if (has_text(stored, "identifiantFiscal")) s.identifiantFiscal = text_of(stored, "identifiantFiscal");
  const Record* taxes = field_of(stored, "taxes");
  if (!taxes || !taxes->is_array()) return s;
  // A bad entry is skipped on its own and the others keep their order. A rate stored as text
  // counts as bad, since only a JSON number is accepted.
  for (const Record& t : *taxes) {
    if (!has_text(t, "nom")) continue;
    const Record* taux = field_of(t, "taux");
    if (!taux || !taux->is_number()) continue;
    double rate = taux->get<double>();
    if (!valid_rate(rate)) continue;
    s.taxes.push_back(Tax{text_of(t, "id"), text_of(t, "nom"), rate});
  }
  return s;
}

TaxSettings read_tax_settings(store::Collections& data) {
  auto stored = data.object(keys::fiscalite);
  return stored ? tax_settings_from(*stored) : TaxSettings{};
}

Record to_record(const TaxSettings& settings) {
  Record r = Record::object();
  r["pays"] = settings.pays;
  r["identifiantFiscal"] = settings.identifiantFiscal;
  r["taxes"] = Record::array();
  for (const Tax& t : settings.taxes) r["taxes"].push_back(Record{{"id", t.id}, {"nom", t.nom}, {"taux", t.taux}});
  return r;
}

ActionResult save_tax_settings(store::Collections& data, const TaxSettings& updated) {
  ActionResult r;
  // The success flags are set only once the commit has gone through; a failed one returns just the
  // message.
  if (!data.commit({store::change_object(keys::fiscalite, to_record(updated))})) {
    r.message = "Échec de sauvegarde des paramètres fiscaux";
    return r;
  }
  r.ok = r.close_form = true;
  r.message = "Paramètres fiscaux enregistrés";
  return r;
}

ActionResult add_tax(store::Collections& data, std::string_view nom, std::string_view taux_typed) {
  std::string name = model::trim(nom);
  // A blank rate counts as 0 and is accepted; text that does not parse leaves no value and is
  // refused below.
  auto rate = model::trim(taux_typed).empty() ? std::optional<double>(0.0) : model::parse_number_text(taux_typed);
  if (name.empty() || !rate || !valid_rate(*rate)) return ActionResult{false, "Nom ou taux invalide", false};
  TaxSettings updated = read_tax_settings(data);
  updated.taxes.push_back(Tax{store::new_record_id(), name, *rate});
  return save_tax_settings(data, updated);
}

ActionResult remove_tax(store::Collections& data, std::string_view tax_id) {
  TaxSettings updated = read_tax_settings(data);
  // An id that matches no tax still rewrites the settings and reports success.
  std::erase_if(updated.taxes, [&](const Tax& t) { return t.id == tax_id; });
  return save_tax_settings(data, updated);
}

std::string tax_label(const Tax& tax) { return tax.nom + " — " + model::format_number(tax.taux, 3) + " %"; }

TaxBreakdown compute_taxes(double pre_tax_amount, const TaxSettings& settings, const std::set<std::string>& ticked) {
  TaxBreakdown b;
  b.pays = settings.pays;
  b.identifiantFiscal = settings.identifiantFiscal;
  b.ht = round_franc(pre_tax_amount);
  double total = b.ht;
  for (const Tax& t : settings.taxes) {
    // Ticks are matched by id, so a tax with an empty id can never be applied.
    if (t.id.empty() || !ticked.count(t.id)) continue;
    // Each tax is taken on ht, never on the running total, so taxes do not compound: 1000 with 18
    // % and 2 % gives 180 and 20, and a ttc of 1200. Adding the rounded amounts keeps ttc equal to
    // the sum of the lines.
    double montant = tax_amount(b.ht, t.taux);
    b.taxes.push_back(TaxLine{t.nom, t.taux, montant});
    total += montant;
  }
  b.ttc = total;
  return b;
}

// The name and rate of each tax are written out instead of its id, so the record can be read
// without the settings.
Record to_record(const TaxBreakdown& b) {
  Record r = Record::object();
  r["pays"] = b.pays;
  r["identifiantFiscal"] = b.identifiantFiscal;
  r["ht"] = b.ht;
  r["taxes"] = Record::array();
  for (const TaxLine& t : b.taxes) r["taxes"].push_back(Record{{"nom", t.nom}, {"taux", t.taux}, {"montant", t.montant}});
  r["ttc"] = b.ttc;
  return r;
}

}  // namespace jardinor::commerce
