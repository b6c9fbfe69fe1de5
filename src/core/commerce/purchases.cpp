/*
 * Records purchases, each paid at once, together with what they cause elsewhere: a protected
 * treasury expense and, depending on the nature, a stock entry or a new seed lot. save_purchase
 * validates the form, changes its own copies of the lists, builds the linked records and commits
 * everything at once, so a refusal on the way leaves the held data as it was. The other functions
 * serve the screen: form defaults, choices, captions, and rows whose links are resolved through
 * look-ups filled beforehand. A stored purchase cannot be modified through save_purchase.
 */
#include "core/commerce/purchases.h"

#include <cmath>

#include "core/model/field_view.h"
#include "core/commerce/receipts.h"
#include "core/commerce/stocks.h"
#include "core/commerce/taxes.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/collections.h"

namespace jardinor::commerce {
namespace {

constexpr const char* kRefused = "Achat refusé : fournisseur, date ou montant invalide";
constexpr const char* kNotSaved = "Enregistrement impossible : aucun achat validé";

bool real_date(std::string_view date) { return model::is_date_text(date) && model::add_days(date, 0) == date; }

Collection prepend(Record first, const Collection& rest) {
  Collection out;
  out.reserve(rest.size() + 1);
  out.push_back(std::move(first));
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// Quantities bought are at least a hundredth of their unit; germination
// rates are whole percents.
constexpr double kMinQuantity = 0.01;
// Refuses infinities and NaN as well as fractions: 85 passes, 85.5 does not.
bool whole_number(double v) { return std::isfinite(v) && std::trunc(v) == v; }

// Must list the same natures for which purchase_stock_category returns a category; one listed only
// here would create stock lines with an empty category.
bool is_stock_nature(std::string_view nature) {
  return nature == "Engrais et amendements" || nature == "Produits phytosanitaires";
}

}  // namespace

const std::vector<std::string>& purchase_natures() {
  static const std::vector<std::string> v{"Semences", "Engrais et amendements", "Produits phytosanitaires", "Matériel",
                                          "Autre"};
  return v;
}
const std::vector<std::string>& new_article_units() {
  static const std::vector<std::string> v{"kg", "sacs", "tonnes", "litres", "unités"};
  return v;
}
const std::vector<std::string>& seed_purchase_units() {
  static const std::vector<std::string> v{"g", "kg", "sachets", "graines", "tubercules (kg)"};
  return v;
}

std::string purchase_stock_category(std::string_view nature) {
  if (nature == "Engrais et amendements") return "Intrant";
  if (nature == "Produits phytosanitaires") return "Phytosanitaire";
  return {};
}

// Each result must be one of the texts in finance_categories, since it is stored as the expense's
// category. An unknown nature falls under "Autre".
std::string purchase_expense_category(std::string_view nature) {
  if (nature == "Semences") return "Semences et plants";
  if (nature == "Engrais et amendements" || nature == "Produits phytosanitaires" || nature == "Matériel")
    return std::string(nature);
  return "Autre";
}

PurchaseForm new_purchase_form(const Collection& stocks, std::string_view today) {
  PurchaseForm f;
  f.date = std::string(today);
  f.stockId = proposed_purchase_line(stocks, f.nature);
  return f;
}

// Returns the first matching line in stored order, or an empty id when there is none. A nature
// without stock is treated as "Intrant" here, whereas purchase_line_choices offers nothing for it.
std::string proposed_purchase_line(const Collection& stocks, std::string_view nature) {
  const std::string category = nature == "Produits phytosanitaires" ? "Phytosanitaire" : "Intrant";
  for (const Record& line : stocks)
    if (text_of(line, "categorie") == category) return text_of(line, "id");
  return {};
}

// A line whose balance cannot be read is still offered, shown with 0.
std::vector<PurchaseLineChoice> purchase_line_choices(const Collection& stocks, std::string_view nature) {
  std::vector<PurchaseLineChoice> out;
  const std::string category = purchase_stock_category(nature);
  if (category.empty()) return out;
  for (const Record& line : stocks) {
    if (text_of(line, "categorie") != category) continue;
    auto b = balance_of(line);
    out.push_back({text_of(line, "id"), text_of(line, "code") + " · " + text_of(line, "produit") + " (" +
                                            model::format_number(b ? *b : 0, 3) + " " + text_of(line, "unite") + ")"});
  }
  return out;
}

std::string purchase_form_warning(std::string_view nature) {
  std::string w = "L’achat est considéré comme payé : il crée une dépense protégée dans Finances";
  if (nature == "Semences") w += " et un lot dans le registre Semences";
  else if (is_stock_nature(nature)) w += " et une entrée dans Stocks";
  return w + ".";
}

// The label is optional where save_purchase can compose one from the article or the seed; for
// these two natures it must be typed.
std::string purchase_label_caption(std::string_view nature) {
  return (nature == "Matériel" || nature == "Autre") ? "Libellé " : "Libellé (facultatif)";
}

std::string new_article_placeholder(std::string_view nature) {
  return nature == "Produits phytosanitaires" ? "Ex. huile de neem, insecticide homologué"
                                              : "Ex. NPK 15-15-15, urée 46 %, fumier";
}

// The checks of each nature come before the single commit at the end, so a return on the way
// stores nothing. The purchase's code is drawn early because the notes of the other records quote
// it.
ActionResult save_purchase(store::Collections& data, const PurchaseForm& form, std::string_view id) {
  if (!id.empty()) return refused("Un achat enregistré ne se modifie pas");
  auto typed_amount = model::parse_number_text(std::string_view(form.montant));
  // Rounded before the whole-number test, which therefore judges the rounded amount. An unreadable
  // text becomes NAN, which `amount <= 0` does not catch, so its refusal rests on is_safe_whole.
  const double amount = typed_amount ? round_franc(*typed_amount) : NAN;
  const std::string fournisseur = model::trim(form.fournisseur);
  // Dates compare correctly as text because real_date, tested first, has required the
  // year-month-day form. A purchase dated today is accepted, a later one is not.
  if (fournisseur.empty() || !real_date(form.date) || form.date > model::today_utc() || !is_safe_whole(amount) ||
      amount <= 0)
    return refused(kRefused);

  const std::string now = store::now_timestamp();
  auto achats = data.get(keys::achats);
  const std::string code = store::next_code(*achats, "ACH");
  // Working copies: the branches below insert into them and edit them freely, and the held lists
  // change only through the commit.
  Collection stocks = *data.get(keys::stocks);
  Collection mouvements = *data.get(keys::mouvements);
  Collection semences = *data.get(keys::semences);
  std::string label = model::trim(form.libelle);

  Record purchase = Record::object();
  purchase["id"] = store::new_record_id();
  purchase["code"] = code;
  purchase["date"] = form.date;
  purchase["fournisseur"] = fournisseur;
  purchase["nature"] = form.nature;
  double quantity = 0;
  std::string unit;
  std::string stock_id, movement_id, seed_id, seed_code;

  if (is_stock_nature(form.nature)) {
    auto q = model::parse_number_text(std::string_view(form.quantite));
    if (!q || *q < kMinQuantity) return refused("Indiquez la quantité achetée");
    const std::string category = purchase_stock_category(form.nature);
    long at = form.stockId.empty() ? -1 : index_of_id(stocks, form.stockId);
    // A line of the other category, for instance one chosen before the nature was changed, counts
    // as no choice; the form must then name a new article.
    if (at >= 0 && text_of(stocks[static_cast<size_t>(at)], "categorie") != category) at = -1;
    if (at < 0) {
      const std::string name = model::trim(form.nouvelArticle);
      if (name.empty()) return refused("Choisissez un article existant ou nommez le nouvel article");
      Record line = Record::object();
      line["id"] = store::new_record_id();
      line["code"] = store::next_code(stocks, "STK");
      line["produit"] = name;
      line["categorie"] = category;
      // A new article starts at zero and receives the purchase through the same movement code as
      // an existing one, so its first movement goes from 0 to the quantity bought.
      line["quantite"] = 0;
      line["unite"] = form.uniteArticle;
      line["emplacement"] =
          form.nature == "Engrais et amendements" ? "Magasin à intrants" : "Armoire phytosanitaire fermée";
      line["seuilAlerte"] = 0;
      line["observations"] = "Créé par l'achat " + code;
      line["createdAt"] = now;
      stocks.insert(stocks.begin(), std::move(line));
      at = 0;
    }
    // Taken after the insertion above, which may move the elements of `stocks` and would leave an
    // earlier reference dangling.
    Record& line = stocks[static_cast<size_t>(at)];
    auto before = balance_of(line);
    const double avant = before ? *before : 0;
    // Rounding removes binary residue before the balance is stored: 0.1 + 0.2 gives
    // 0.30000000000000004, kept as 0.3.
    const double apres = model::round_decimal(avant + *q, 9);
    Record movement = make_movement(line, "Entrée", *q, avant, apres, "Achat " + code + " · " + fournisseur, now);
    movement_id = text_of(movement, "id");
    mouvements.insert(mouvements.begin(), std::move(movement));
    // The same figure as the movement's final balance, so line and history agree.
    line["quantite"] = apres;
    stock_id = text_of(line, "id");
    quantity = *q;
    // The unit is the line's own; the form's unit counts only when a new article is created.
    unit = text_of(line, "unite");
    if (label.empty())
      label = text_of(line, "produit") + " (" + model::format_number(*q, 3) + " " + unit + ")";
  } else if (form.nature == "Semences") {
    auto q = model::parse_number_text(std::string_view(form.quantite));
    if (!q || *q < kMinQuantity) return refused("Indiquez la quantité de semences achetée");
    auto rate = model::parse_number_text(std::string_view(form.tauxGermination));
    // Both 0 and 100 are accepted.
    if (!rate || *rate < 0 || *rate > 100 || !whole_number(*rate)) return refused("Taux de germination invalide (0 à 100 %)");
    if (!form.datePeremption.empty() && form.datePeremption < form.date)
      return refused("Date de péremption antérieure à l’achat");
    const std::string variete = model::trim(form.variete);
    // Each seed purchase opens its own lot, even for a species and variety already held.
    Record lot = Record::object();
    lot["id"] = store::new_record_id();
    lot["code"] = store::next_code(semences, "SEM");
    lot["espece"] = form.espece;
    lot["variete"] = variete;
    lot["fournisseur"] = fournisseur;
    lot["numeroLot"] = model::trim(form.numeroLot);
    lot["quantite"] = *q;
    lot["unite"] = form.uniteSemence;
    lot["dateAchat"] = form.date;
    lot["datePeremption"] = form.datePeremption;
    lot["tauxGermination"] = *rate;
    lot["statut"] = "Disponible";
    lot["observations"] = "Acheté (" + code + ")";
    lot["createdAt"] = now;
    lot["updatedAt"] = now;
    // Read before the lot is moved into the list; the purchase and the final message need them.
    seed_id = text_of(lot, "id");
    seed_code = text_of(lot, "code");
    semences.insert(semences.begin(), std::move(lot));
    quantity = *q;
    unit = form.uniteSemence;
    if (label.empty()) {
      // Species "Tomate", variety "Roma" and 2 kg give "Semences de tomate Roma (2 kg)"; without a
      // variety that word is left out.
      label = "Semences de " + model::french_lower(form.espece);
      if (!variete.empty()) label += " " + variete;
      label += " (" + model::format_number(*q, 3) + " " + unit + ")";
    }
  } else if (label.empty()) {
    return refused("Décrivez l'objet de l'achat");
  }

  auto finances = read_finances_held(data);
  Record expense = Record::object();
  expense["id"] = store::new_record_id();
  expense["code"] = store::next_code(*finances, "FIN");
  expense["type"] = "Dépense";
  expense["dateOperation"] = form.date;
  expense["libelle"] = "Achat " + code + " · " + label + " · " + fournisseur;
  expense["categorie"] = purchase_expense_category(form.nature);
  expense["montant"] = amount;
  expense["modePaiement"] = form.modePaiement;
  expense["observations"] = "Écriture créée par l'achat " + code + " — écriture protégée";
  expense["createdAt"] = now;
  // This is what locks the expense: is_protected refuses edits and deletions in the treasury as
  // soon as `origine` is not empty.
  expense["origine"] = "Achat " + code;
  const std::string expense_code = text_of(expense, "code");

  purchase["libelle"] = label;
  purchase["quantite"] = quantity;
  purchase["unite"] = unit;
  purchase["montant"] = amount;
  purchase["modePaiement"] = form.modePaiement;
  purchase["financeId"] = expense["id"];
  purchase["financeCode"] = expense_code;
  // These three links stay empty texts when the nature creates no such record, and purchase_row
  // then shows no link for them.
  purchase["stockId"] = stock_id;
  purchase["movementId"] = movement_id;
  purchase["semenceId"] = seed_id;
  purchase["observations"] = model::trim(form.observations);
  purchase["createdAt"] = now;

  // One commit for the five lists, so that a purchase is not kept without its expense or its stock
  // entry. Lists the nature did not touch are written back with the same content.
  if (!data.commit({store::change(keys::stocks, std::move(stocks)), store::change(keys::mouvements, std::move(mouvements)),
                    store::change(keys::semences, std::move(semences)),
                    store::change(keys::finances, prepend(std::move(expense), *finances)),
                    store::change(keys::achats, prepend(std::move(purchase), *achats))}))
    return refused(kNotSaved);
  std::string message = "Achat " + code + " enregistré · dépense " + expense_code;
  if (!seed_id.empty()) message += " · lot de semences " + seed_code + " créé";
  else if (!stock_id.empty()) message += " · entrée en stock";
  return done(message);
}

// The look-ups hold pointers into `stocks` and `seeds`: both collections must outlive them and
// stay unmodified, and a changed list calls for a new fill before the next purchase_row.
void fill_purchase_lookups(PurchaseLookups& lookups, const Collection& stocks, const Collection& seeds) {
  lookups.stocks.clear();
  lookups.seeds.clear();
  for (const Record& s : stocks)
    if (auto id = text_view(s, "id"); !id.empty()) lookups.stocks.emplace(id, &s);
  for (const Record& s : seeds)
    if (auto id = text_view(s, "id"); !id.empty()) lookups.seeds.emplace(id, &s);
}

PurchaseRow purchase_row(const PurchaseLookups& lookups, const Record& purchase) {
  PurchaseRow row;
  row.code = text_of(purchase, "code");
  row.date = model::format_date(text_of(purchase, "date"));
  row.fournisseur = text_of(purchase, "fournisseur");
  row.nature = text_of(purchase, "nature");
  row.objet = text_of(purchase, "libelle");
  row.montant = model::format_number(number_of(purchase, "montant"), 3) + " FCFA";
  row.mode = text_of(purchase, "modePaiement");
  row.liens = text_of(purchase, "financeCode");
  if (auto stock = text_view(purchase, "stockId"); !stock.empty()) {
    auto it = lookups.stocks.find(stock);
    // A linked line that is no longer in the look-up leaves a general word in place of its code,
    // so the row still shows that stock was involved.
    row.liens += " · " + (it == lookups.stocks.end() ? std::string("stock") : text_of(*it->second, "code"));
  }
  if (auto seed = text_view(purchase, "semenceId"); !seed.empty()) {
    auto it = lookups.seeds.find(seed);
    row.liens += " · " + (it == lookups.seeds.end() ? std::string("semence") : text_of(*it->second, "code"));
  }
  return row;
}

std::string purchases_title(size_t count) { return "Achats (" + std::to_string(count) + ")"; }

std::string purchases_empty_text() {
  return "Aucun achat enregistré. Un achat crée la dépense correspondante dans Finances et, selon sa nature, une "
         "entrée de stock ou un lot dans le registre Semences.";
}

}  // namespace jardinor::commerce
