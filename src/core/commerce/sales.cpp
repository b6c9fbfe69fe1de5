/*
 * Records sales of stocked products and of standing crops, and prepares the values of the sale
 * form and the sales screen. save_sale checks the client and the price, then hands over to one of
 * two writers; each finishes its checks before a single commit that changes the sales list
 * together with the stock or the crop cycle. Payments are not recorded here: valid receipts are
 * summed per sale into an index, which the rows use for the paid amount, the rest and the state.
 * fill_sale_lookups must run before rows are built.
 */
#include "core/commerce/sales.h"

#include <algorithm>
#include <cmath>

#include "core/commerce/receipts.h"
#include "core/commerce/stocks.h"
#include "core/commerce/taxes.h"
#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/field_view.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/production/care_common.h"
#include "core/production/cycle_state.h"
#include "core/production/kept_facts.h"
#include "core/production/dar_end_date.h"
#include "core/store/collections.h"

namespace jardinor::commerce {
namespace {

constexpr const char* kClientOrPrice = "Vente refusée : client ou prix invalide";
constexpr const char* kChooseCycle = "Vente refusée : choisissez une culture en cours";
constexpr const char* kAgreedPrice = "Indiquez le prix convenu pour la récolte sur pied";
constexpr const char* kProductRefused = "Vente refusée : client, quantité, prix ou stock invalide";
constexpr const char* kBadFiscal = "Montant fiscal invalide";
constexpr const char* kNotSaved = "Enregistrement impossible : aucune vente validée";

std::optional<double> typed_number(std::string_view typed) { return model::parse_number_text(typed); }

// The form takes at least a hundredth of a unit: less would be sold for a
// total that rounds to nothing while still leaving the stock.
constexpr double kMinQuantity = 0.01;

// The finite test is needed because truncating infinity gives infinity again, which would pass as
// whole.
bool whole_francs(double amount) { return std::isfinite(amount) && std::trunc(amount) == amount; }

// Balances lose binary noise (0.3 − 0.1) so that what is shown is what can be sold.
double clean_balance(double value) { return model::round_decimal(value, 9); }

// Gives "Tomate sur pied (Roma)" for species "Tomate" and variety "Roma"; a blank variety adds no
// empty brackets.
std::string standing_product(const Record& cycle) {
  std::string p = text_of(cycle, "espece") + " sur pied";
  std::string variete = model::trim(text_of(cycle, "variete"));
  if (!variete.empty()) p += " (" + variete + ")";
  return p;
}

// A missing or unreadable surface counts as 0, which the unit price in save_standing_sale allows
// for.
double surface_of(const Record& cycle) {
  auto s = stored_number(cycle, "surface");
  return s ? *s : 0;
}

// Starts the record with the fields common to both kinds of sale. The date is the first ten
// characters of `now`, so it agrees with the `createdAt` that the callers set from the same value.
Record base_sale(const SaleForm& form, const std::string& code, const std::string& now) {
  Record sale = Record::object();
  sale["id"] = store::new_record_id();
  sale["code"] = code;
  sale["date"] = now.substr(0, 10);
  sale["client"] = model::trim(form.client);
  return sale;
}

// Sells a whole crop at one agreed price and ends its cycle. The cycle must be "En cours" and out
// of its waiting period before harvest.
ActionResult save_standing_sale(store::Collections& data, const SaleForm& form, const std::string& code,
                                const std::string& now, double price) {
  auto cycles = data.get(keys::cultures);
  long at = index_of_id(*cycles, form.cultureId);
  // The negative position is tested before the list is indexed; an empty id is refused even if
  // some stored cycle has no id.
  if (form.cultureId.empty() || at < 0 || text_of((*cycles)[at], "statut") != "En cours") return refused(kChooseCycle);
  const Record& cycle = (*cycles)[at];
  // A date that is not empty means the waiting period still runs, and the refusal tells the user
  // when it ends.
  std::string dar = production::dar_end_date(cycle, *data.get(keys::protection), model::today_iso());
  if (!dar.empty())
    return refused("Vente refusée : délai avant récolte de " + text_of(cycle, "code") + " jusqu'au " +
                   model::format_date(dar));
  TaxBreakdown fiscal = compute_taxes(price, read_tax_settings(data), form.taxes);
  // The total must be above zero, so a price of 0, which save_sale lets through, is stopped here;
  // a product sale may total zero.
  if (!is_safe_whole(fiscal.ttc) || fiscal.ttc <= 0 || !is_safe_whole(fiscal.ht)) return refused(kAgreedPrice);

  const double surface = surface_of(cycle);
  // 50000 francs for 200 m² gives 250 per m². Below 1 m², or with no surface, the divisor is 1:
  // the unit price is then the agreed price and nothing is divided by zero.
  const double divisor = (surface < 1) ? 1 : surface;
  Record sale = base_sale(form, code, now);
  sale["nature"] = kNatureSurPied;
  sale["stockId"] = "";
  sale["stockCode"] = "";
  sale["produit"] = standing_product(cycle);
  sale["quantite"] = surface;
  sale["unite"] = "m²";
  // The link by which standing_cycle_line finds the crop again; the stock fields stay empty
  // because no stock line is involved.
  sale["cultureId"] = text_of(cycle, "id");
  sale["prixUnitaire"] = round_franc(price / divisor);
  sale["total"] = fiscal.ttc;
  sale["paiement"] = form.paiement;
  sale["createdAt"] = now;
  sale["fiscal"] = to_record(fiscal);

  auto ventes = data.get(keys::ventes);
  Collection next_sales;
  next_sales.reserve(ventes->size() + 1);
  next_sales.push_back(sale);
  next_sales.insert(next_sales.end(), ventes->begin(), ventes->end());
  // The held list is left as it is and a copy is changed; `at` stays right because the copy keeps
  // the same order. Once "Terminée", the cycle is no longer offered and a second sale of it is
  // refused.
  Collection next_cycles = *cycles;
  Record& closed = next_cycles[static_cast<size_t>(at)];
  closed["statut"] = "Terminée";
  closed["dateFin"] = sale["date"];
  closed["updatedAt"] = store::now_timestamp();
  // The sale and the end of its cycle belong together: a sale stored while
  // its cycle stayed "En cours" would let the same crop be sold twice.
  if (!data.commit({store::change(keys::ventes, std::move(next_sales)),
                    store::change(keys::cultures, std::move(next_cycles))}))
    return refused(kNotSaved);
  return done("Vente " + code + " enregistrée · culture " + text_of(cycle, "code") + " vendue sur pied et terminée");
}

// Sells a quantity from one stock line, lowering its balance and recording the movement along with
// the sale.
ActionResult save_product_sale(store::Collections& data, const SaleForm& form, const std::string& code,
                               const std::string& now, double price) {
  auto stocks = data.get(keys::stocks);
  // An empty id becomes -1 without a search, so it cannot match a stored line that has no id.
  long at = form.stockId.empty() ? -1 : index_of_id(*stocks, form.stockId);
  auto q = typed_number(form.quantite);
  if (at < 0 || !q || *q < kMinQuantity) return refused(kProductRefused);
  const Record& line = (*stocks)[at];
  auto balance = balance_of(line);
  // The cleaned balance is the one compared, so a stored 0.19999999999999998 still lets the
  // displayed 0.2 be sold. A line whose balance cannot be read sells nothing.
  if (!balance || *q > clean_balance(*balance)) return refused(kProductRefused);
  // The taxes apply to the whole line amount: 2.5 units at 400 francs start from 1000.
  TaxBreakdown fiscal = compute_taxes(*q * price, read_tax_settings(data), form.taxes);
  if (!is_safe_whole(fiscal.ttc) || fiscal.ttc < 0 || !is_safe_whole(fiscal.ht)) return refused(kBadFiscal);

  const std::string client = model::trim(form.client);
  Record sale = base_sale(form, code, now);
  sale["nature"] = kNatureProduit;
  sale["stockId"] = text_of(line, "id");
  sale["stockCode"] = text_of(line, "code");
  sale["produit"] = text_of(line, "produit");
  sale["quantite"] = *q;
  sale["unite"] = text_of(line, "unite");
  sale["prixUnitaire"] = price;
  sale["total"] = fiscal.ttc;
  sale["paiement"] = form.paiement;
  sale["createdAt"] = now;
  sale["fiscal"] = to_record(fiscal);

  // Cleaned again after the subtraction so that noise does not build up from sale to sale: 0.3
  // less 0.1 is stored as 0.2.
  const double after = clean_balance(*balance - *q);
  Collection next_stocks = *stocks;
  next_stocks[static_cast<size_t>(at)]["quantite"] = after;
  // `line` still refers to the unchanged held list, so the movement is built from the line as it
  // was before the sale, with the balance before and after it.
  Record movement = make_movement(line, "Sortie", *q, *balance, after, "Vente " + code + " · " + client, now);
  auto mouvements = data.get(keys::mouvements);
  Collection next_movements;
  next_movements.reserve(mouvements->size() + 1);
  next_movements.push_back(std::move(movement));
  next_movements.insert(next_movements.end(), mouvements->begin(), mouvements->end());
  auto ventes = data.get(keys::ventes);
  Collection next_sales;
  next_sales.reserve(ventes->size() + 1);
  next_sales.push_back(std::move(sale));
  next_sales.insert(next_sales.end(), ventes->begin(), ventes->end());
  // The three lists go in one commit: a lowered balance without its sale or its movement could not
  // be explained later.
  if (!data.commit({store::change(keys::stocks, std::move(next_stocks)),
                    store::change(keys::mouvements, std::move(next_movements)),
                    store::change(keys::ventes, std::move(next_sales))}))
    return refused(kNotSaved);
  return done("Vente " + code + " enregistrée");
}

}  // namespace

const std::vector<std::string>& sale_payment_modes() {
  static const std::vector<std::string> v{"Espèces", "Mobile Money", "Virement", "À crédit"};
  return v;
}

// A sale stored without a nature counts as a product sale; is_standing_sale agrees, since a
// missing nature does not match there either.
std::string sale_nature(const Record& sale) {
  std::string n = text_of(sale, "nature");
  return n.empty() ? kNatureProduit : n;
}

bool is_standing_sale(const Record& sale) { return text_of(sale, "nature") == kNatureSurPied; }

// Checks what both kinds of sale share, then chooses the writer. Any nature other than the
// standing one is handled as a product sale.
ActionResult save_sale(store::Collections& data, const SaleForm& form, std::string_view id) {
  if (!id.empty()) return refused("Une vente enregistrée ne se modifie pas");
  const std::string now = store::now_timestamp();
  // Numbering stores nothing by itself, so a refused sale uses up no code.
  const std::string code = store::next_code(*data.get(keys::ventes), "VTE");
  auto price = typed_number(form.prix);
  // Zero passes here, while a negative price or a fraction of a franc such as 12.5 is refused. A
  // client made only of spaces counts as empty.
  if (model::trim(form.client).empty() || !price || *price < 0 || !whole_francs(*price)) return refused(kClientOrPrice);
  if (form.nature == kNatureSurPied) return save_standing_sale(data, form, code, now, *price);
  return save_product_sale(data, form, code, now, *price);
}

// --- Sale form ----------------------------------------------------------

SaleTotals sale_form_totals(store::Collections& data, const SaleForm& form) {
  // Starts from the same amount as the two writers: the price alone for a standing crop, quantity
  // times price for a product, so 3 at 500 gives 1500 before taxes. If a needed number cannot be
  // read, the totals are returned untouched.
  SaleTotals t;
  auto price = typed_number(form.prix);
  std::optional<double> amount = price;
  if (form.nature != kNatureSurPied) {
    auto q = typed_number(form.quantite);
    amount = (price && q) ? std::optional<double>(*q * *price) : std::nullopt;
  }
  if (!amount) return t;
  TaxBreakdown b = compute_taxes(*amount, read_tax_settings(data), form.taxes);
  t.ht = b.ht;
  t.ttc = b.ttc;
  t.valid = std::isfinite(b.ttc);
  return t;
}

std::vector<Choice> sale_stock_choices(const Collection& stocks) {
  std::vector<Choice> out;
  for (const Record& line : stocks) {
    auto b = balance_of(line);
    // Lines with an unreadable balance or nothing left are not offered, since save_product_sale
    // would refuse them.
    if (!b || clean_balance(*b) <= 0) continue;
    out.push_back(Choice{text_of(line, "id"),
                         text_of(line, "code") + " · " + text_of(line, "produit") + " · " +
                             model::format_number(clean_balance(*b), 3) + " " + text_of(line, "unite") + " disponibles",
                         true});
  }
  return out;
}

// The first "Production" line with something left wins, wherever it stands; failing that, the
// first line of another category with something left. With an input at 5, a production line at 0
// and another at 8, the last is proposed. Empty when nothing is left.
std::string proposed_stock_line(const Collection& stocks) {
  std::string first;
  for (const Record& line : stocks) {
    auto b = balance_of(line);
    if (!b || clean_balance(*b) <= 0) continue;
    if (text_of(line, "categorie") == "Production") return text_of(line, "id");
    if (first.empty()) first = text_of(line, "id");
  }
  return first;
}

std::vector<Choice> standing_cycle_choices(store::Collections& data, std::string_view today) {
  auto cycles = data.get(keys::cultures);
  auto protection = data.get(keys::protection);
  // Waiting periods and cycle facts are gathered once for all cycles, then looked up by id in the
  // loop.
  auto dar = production::dar_end_by_cycle(*cycles, *protection, today);
  auto facts = production::index_cycle_facts(data);
  std::vector<Choice> out;
  for (const Record& cycle : *cycles) {
    if (text_of(cycle, "statut") != "En cours") continue;
    const std::string id = text_of(cycle, "id");
    auto state = production::cycle_state(cycle, facts.of(id), today);
    std::string label = model::crop_label(&cycle) + " · " + model::format_number(surface_of(cycle), 0) +
                        " m² · environ " + model::format_number(state.kgAttendus, 0) + " kg attendus";
    auto it = dar.find(id);
    // A crop still waiting stays in the list but disabled, with the end date in its label, so the
    // user sees why it cannot be sold yet.
    bool waiting = it != dar.end() && !it->second.empty();
    if (waiting) label += " — délai avant récolte jusqu’au " + model::format_date(it->second);
    out.push_back(Choice{id, std::move(label), !waiting});
  }
  return out;
}

// Skips the crops still in their waiting period; empty when none can be sold.
std::string proposed_cycle(const std::vector<Choice>& choices) {
  for (const Choice& c : choices)
    if (c.enabled) return c.id;
  return {};
}

std::string sale_form_warning(std::string_view nature) {
  std::string w = nature == kNatureSurPied
                      ? "La validation cède toute la culture au client et la termine : la parcelle est libérée."
                      : "La validation déduit immédiatement la quantité vendue de Stocks.";
  return w + " Cette vente ne crée pas automatiquement une recette dans Finances. Encaissez ensuite uniquement les "
             "montants réellement reçus.";
}

// --- Screen values ------------------------------------------------------

PaidIndex paid_by_sale(const Collection& receipts) {
  PaidIndex paid;
  for (const Record& r : receipts) {
    // The same validity test as in receipts.cpp, so the screen and confirm_payment count the same
    // receipts. Receipts of 3000 and 2000 on one sale add up to 5000 under its id.
    if (!is_valid_receipt(r)) continue;
    paid[text_of(r, "venteId")] += number_of(r, "montant");
  }
  return paid;
}

namespace {
constexpr std::array<const char*, 1> kPaidBySale{keys::encaissements};
constexpr std::array<const char*, 1> kSaleSums{keys::ventes};
constexpr std::array<const char*, 1> kPurchaseSums{keys::achats};
}  // namespace

// Keeps the index beside the held receipts, so that showing many sales does not sum the receipts
// again for each row.
std::shared_ptr<const PaidIndex> paid_by_sale(store::Collections& data) {
  return data.derived<PaidIndex>(kPaidBySale, {}, [](const auto& lists) { return paid_by_sale(*lists[0]); });
}

double paid_for(const PaidIndex& paid, const Record& sale) {
  auto it = paid.find(text_of(sale, "id"));
  return it == paid.end() ? 0 : it->second;
}

// The unpaid case is tested first, so a sale of total 0 without receipts reads "À confirmer", not
// "Soldée". For a total of 10000, 4000 paid is partial and 10000 or more is settled.
std::string payment_state(double total, double paid) {
  if (paid <= 0) return "À confirmer";
  if (paid >= total) return "Soldée";
  return "Partiellement payée";
}

// Strictly below the total: a settled or overpaid sale takes no more, nor does one whose total is
// 0.
bool can_take_payment(const Record& sale, const PaidIndex& paid) {
  return paid_for(paid, sale) < model::to_number(sale.value("total", Record()));
}

namespace {

// `ca` adds up every sale; `standing_total` is the part of it that comes from standing crops, and
// `standing` is their number.
struct SaleSums {
  double count = 0, ca = 0, standing = 0, standing_total = 0;
};
SaleSums sums_of_sales(const Collection& ventes) {
  SaleSums s;
  s.count = static_cast<double>(ventes.size());
  for (const Record& v : ventes) {
    const double total = number_of(v, "total");
    s.ca += total;
    if (is_standing_sale(v)) {
      ++s.standing;
      s.standing_total += total;
    }
  }
  return s;
}
struct PurchaseSums {
  double count = 0, total = 0;
};
PurchaseSums sums_of_purchases(const Collection& achats) {
  PurchaseSums s;
  s.count = static_cast<double>(achats.size());
  for (const Record& a : achats) s.total += number_of(a, "montant");
  return s;
}

// Shared by both sale_cards functions, so the cards read the same whether the sums were just
// computed or held.
std::vector<Card> cards_of(const SaleSums& v, const PurchaseSums& a) {
  return {
      Card{"Ventes", model::format_number(v.count, 0), "opérations validées", "🛒"},
      Card{"Chiffre d'affaires", model::format_number(v.ca, 3) + " FCFA", "montant des ventes, non encaissé automatiquement",
           "💰"},
      Card{"Ventes sur pied", model::format_number(v.standing, 0),
           model::format_number(v.standing_total, 3) + " FCFA · cultures cédées", "🌾"},
      Card{"Achats", model::format_number(a.total, 3) + " FCFA",
           model::format_number(a.count, 0) + " achat(s) · dépenses liées", "🧾"},
  };
}

}  // namespace

std::vector<Card> sale_cards(const Collection& ventes, const Collection& achats) {
  return cards_of(sums_of_sales(ventes), sums_of_purchases(achats));
}

std::vector<Card> sale_cards(store::Collections& data) {
  // The two sums are derived separately, each from its own collection.
  return cards_of(*data.derived<SaleSums>(kSaleSums, {}, [](const auto& lists) { return sums_of_sales(*lists[0]); }),
                  *data.derived<PurchaseSums>(kPurchaseSums, {},
                                              [](const auto& lists) { return sums_of_purchases(*lists[0]); }));
}

// Must run before sale_row or standing_cycle_line, which dereference these pointers. When the
// receipts are blocked an empty index is used, so each sale shows nothing paid rather than a
// figure that may lack the pending payment.
void fill_sale_lookups(SaleLookups& lookups, store::Collections& data, bool receipts_blocked) {
  lookups.paid = receipts_blocked ? std::make_shared<const PaidIndex>() : paid_by_sale(data);
  lookups.cycles = production::cycles_by_id(data);
  lookups.plots = production::plots_by_id(data);
}

// Empty for a product sale and when the cycle can no longer be found; an unknown plot only leaves
// its name blank.
std::string standing_cycle_line(const Record& sale, const SaleLookups& lookups) {
  if (!is_standing_sale(sale)) return {};
  const Record* found = production::indexed(*lookups.cycles, text_view(sale, "cultureId"));
  if (!found) return {};
  const Record& cycle = *found;
  std::string plot;
  if (const Record* p = production::indexed(*lookups.plots, text_view(cycle, "parcelleId"))) plot = text_of(*p, "nom");
  return "Culture " + text_of(cycle, "code") + " · " + text_of(cycle, "nom") + " · " +
         model::format_number(surface_of(cycle), 0) + " m² · " + plot;
}

SaleRow sale_row(SaleLookups& lookups, const Record& sale) {
  SaleRow row;
  // The positions in `f` follow the order of the names: f[4] is the quantity, which may be absent
  // and then shows as 0.
  auto f = pick_fields<6>(sale, {"code", "createdAt", "client", "produit", "quantite", "unite"});
  row.code = std::string(text_in(f[0]));
  // Only the first ten characters of the formatted timestamp, its date part, are passed on to
  // format_date.
  row.date = model::format_date(lookups.dates.format(text_in(f[1])).substr(0, 10));
  row.client = std::string(text_in(f[2]));
  row.objet = std::string(text_in(f[3]));
  row.cycle_line = standing_cycle_line(sale, lookups);
  row.quantite = model::format_number(f[4] ? model::to_number(*f[4]) : 0, 3) + " " + std::string(text_in(f[5]));
  const double total = model::to_number(sale.value("total", Record()));
  const double paid = paid_for(*lookups.paid, sale);
  row.montant = model::format_number(total, 3) + " FCFA";
  row.encaisse = model::format_number(paid, 3) + " FCFA";
  // With 12000 received on a total of 10000 the rest shows 0, while the paid column keeps the true
  // 12000.
  row.reste = "Reste : " + model::format_number(std::max(0.0, total - paid), 3) + " FCFA";
  row.etat = payment_state(total, paid);
  // The same comparison as can_take_payment, on figures already at hand.
  row.can_pay = paid < total;
  return row;
}

EmptyState sale_empty_state() {
  return EmptyState{"Aucune vente enregistrée",
                    "Vendez un produit présent dans Stocks (tomates, oignons…) ou une culture sur pied.", true, "🛒",
                    "Vendre un produit"};
}

// Restates for the user rules kept by save_product_sale, save_standing_sale and confirm_payment; a
// change there has to be carried into this text.
std::string sales_closing_note() {
  return "Une vente de produit déduit le stock une seule fois ; une vente sur pied cède la culture entière et la "
         "termine. Une culture en délai avant récolte (traitement récent) ne peut pas être vendue sur pied. Un "
         "versement confirmé crée une recette protégée dans Finances ; un achat crée une dépense protégée.";
}

}  // namespace jardinor::commerce
