// Demo sales and purchases: a client register, product and standing sales
// with taxes, part-paid and paid sales with their receipts, and purchases of
// inputs and seeds — all recorded through the sales, receipts and purchases
// rules, so the demo store tells the same story as a real one.
#include <algorithm>
#include <cmath>
#include <map>

#include "core/commerce/clients.h"
#include "core/commerce/finances.h"
#include "core/commerce/purchases.h"
#include "core/commerce/receipts.h"
#include "core/commerce/sales.h"
#include "core/commerce/stocks.h"
#include "core/commerce/taxes.h"
#include "core/demo/demo.h"
#include "core/model/catalogues.h"
#include "core/model/clock.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/store/collections.h"
#include "core/store/held.h"

namespace jardinor::demo {

namespace {

// Declared ahead of its body so that the function that pins the clock can come first. It expects
// the clock to stand on the demo's day already.
bool add_sales(DemoContext& ctx, store::Collections& data);

}  // namespace

bool add_sales_demo(DemoContext& ctx) {
  // Sales and payments are stamped with the clock: the demo's day is theirs.
  const std::string before = model::today_iso();
  // Must come before the first sale is saved, and before add_sales asks for today's date to list
  // the standing cycles.
  model::clock::pin_today(ctx.today);
  store::Collections data(ctx.kv);
  // The result is held rather than returned at once, so the earlier day is put back after a
  // failure too.
  const bool ok = add_sales(ctx, data);
  model::clock::pin_today(before);
  return ok;
}

namespace {

// The steps feed one another: clients are named by the sales, taxes are referred to by id, and
// payments need the sales to exist. The first refused form ends the run with false, and nothing is
// rolled back here.
bool add_sales(DemoContext& ctx, store::Collections& data) {
  static const std::vector<const char*> clients{
      "Marché de Katako",        "Hôtel Gaweye",          "Restaurant Le Pilier", "Cantine scolaire de Kollo",
      "Mme Haoua Abdou",         "Boutique Alhéri",       "Grossiste Dan Kano",   "Coopérative Hadin Kai",
      "Supermarché Score Niamey", "Mairie de Kollo",       "M. Ibrahim Moussa",    "Transformatrices de Say"};
  // Gives 8 clients at scale 1, 10 at scale 2 and the full dozen from scale 3. Later draws stay
  // below this count, so a sale does not name a client who was never registered.
  const size_t client_count = std::min(clients.size(), static_cast<size_t>(6 + ctx.scale * 2));
  for (size_t i = 0; i < client_count; ++i) {
    // Clients 0, 3, 6 and so on get no phone number, and no number is drawn for them. Towns
    // alternate, starting with Kollo.
    commerce::ClientForm f{clients[i], i % 3 ? "+227 9" + std::to_string(ctx.uniform(1000000, 9999999)) : "",
                           i % 2 ? "Niamey" : "Kollo", i == 0 ? "Paie au marché chaque samedi" : ""};
    if (!commerce::save_client(data, f).ok) return false;
  }

  // The structure's taxes, as an administrator would enter them.
  commerce::TaxSettings taxes = commerce::read_tax_settings(data);
  // Taxes already entered are left alone. The sales below refer to these two by their ids, so an
  // id changed here must be changed there too.
  if (taxes.taxes.empty()) {
    taxes.identifiantFiscal = "NIF 45871/R";
    taxes.taxes = {commerce::Tax{"demo-tva", "TVA", 19}, commerce::Tax{"demo-communale", "Taxe communale", 2}};
    if (!commerce::save_tax_settings(data, taxes).ok) return false;
  }

  // Product sales out of the production lines, a few kilograms at a time.
  const int wanted_sales = std::min(12 + 8 * ctx.scale, 160);
  int sales = 0;
  // A line sells at most once per round, which spreads the sales over the lines. After three
  // rounds the loop gives up, so a store with little stock ends below the target.
  for (int round = 0; round < 3 && sales < wanted_sales; ++round) {
    auto stocks = data.get(keys::stocks);
    std::vector<std::string> lines;
    for (const Record& line : *stocks) {
      auto b = commerce::balance_of(line);
      // Just the ids are kept, because saving a sale can change the stock; each line is looked up
      // again by id before it is sold from. A balance below 4 is left out, as is a line without a
      // balance.
      if (b && *b >= 4 && text_of(line, "categorie") == "Production") lines.push_back(text_of(line, "id"));
    }
    for (const std::string& id : lines) {
      if (sales >= wanted_sales) break;
      const Record* line = find_by_id(*data.get(keys::stocks), id);
      auto b = line ? commerce::balance_of(*line) : std::nullopt;
      if (!b || *b < 4) continue;
      commerce::SaleForm f;
      f.client = ctx.uniform(0, 9) < 8 ? clients[static_cast<size_t>(ctx.uniform(0, static_cast<int>(client_count) - 1))]
                                       : "Client de passage";
      f.stockId = id;
      // Sells 10 to 35% of the balance in whole units, and at least 1: a balance of 100 at 20%
      // sells 20, a balance of 4 at 35% comes to 1.4 and sells 1. The sale therefore stays well
      // within the stock.
      f.quantite = model::js_number(std::max(1.0, std::floor(*b * ctx.uniform(10, 35) / 100.0)));
      f.prix = std::to_string(ctx.uniform(3, 14) * 50);
      // Draws among the first four payment modes, so the list must hold at least four.
      f.paiement = commerce::sale_payment_modes()[static_cast<size_t>(ctx.uniform(0, 3))];
      // A third of the sales carry the first tax alone. One in five of the others carries both,
      // about 13% of the total, and the rest carry none.
      if (ctx.uniform(0, 2) == 0) f.taxes = {"demo-tva"};
      else if (ctx.uniform(0, 4) == 0) f.taxes = {"demo-tva", "demo-communale"};
      if (!commerce::save_sale(data, f).ok) return false;
      ++sales;
    }
  }

  // A few running cycles sold standing, outside any waiting period, alone
  // on their plot (the plot then rests).
  auto choices = commerce::standing_cycle_choices(data, model::today_iso());
  // Counted once, before the first standing sale. The count need not be refreshed, because a plot
  // qualifies with exactly one running cycle and so cannot be sold from twice.
  std::map<std::string, int> running_on_plot;
  for (const Record& c : *data.get(keys::cultures))
    if (text_of(c, "statut") == "En cours") ++running_on_plot[text_of(c, "parcelleId")];
  int standing = 0;
  std::vector<std::string> sold_cycles;
  for (const auto& c : choices) {
    // At most 1 standing sale at scale 1 and 3 at scale 4. Once the limit is reached, the
    // remaining choices are passed over without a draw.
    if (!c.enabled || standing >= 1 + ctx.scale / 2) continue;
    const Record* cycle = find_by_id(*data.get(keys::cultures), c.id);
    if (!cycle || running_on_plot[text_of(*cycle, "parcelleId")] != 1) continue;
    // Keeps about one eligible cycle in three, so a small store may end up with no standing sale
    // at all.
    if (ctx.uniform(0, 2) != 0) continue;
    commerce::SaleForm f;
    f.nature = commerce::kNatureSurPied;
    f.client = clients[static_cast<size_t>(ctx.uniform(0, static_cast<int>(client_count) - 1))];
    f.cultureId = c.id;
    f.prix = std::to_string(ctx.uniform(40, 400) * 1000);
    f.paiement = "Virement";
    f.taxes = {"demo-tva"};
    if (!commerce::save_sale(data, f).ok) return false;
    sold_cycles.push_back(c.id);
    ++standing;
  }
  if (!sold_cycles.empty()) {
    // The same seed gives the same store: the closing instant follows the demo's convention.
    Collection cycles = *data.get(keys::cultures);
    // The id is read through a const view, so the writable access is used just for the cycles that
    // were sold.
    for (std::size_t i = 0; i < cycles.size(); ++i)
      if (std::find(sold_cycles.begin(), sold_cycles.end(), text_of(std::as_const(cycles)[i], "id")) !=
          sold_cycles.end())
        cycles[i]["updatedAt"] = ctx.today + "T08:00:00.000Z";
    if (!data.commit({store::change(keys::cultures, std::move(cycles))})) return false;
  }

  // Payments: about half the sales paid in full, a quarter in part.
  const auto& modes = commerce::payment_modes();
  // Fetched after both kinds of sale are saved, so standing sales get payments too.
  auto all_sales = data.get(keys::ventes);
  for (const Record& sale : *all_sales) {
    const double total = number_of(sale, "total");
    // One draw decides the case: below 50 the sale is paid in two steps, from 50 to 74 half is
    // paid, and from 75 nothing. For a total of 1000, a draw of 20 with a share of 40% pays 400
    // and then 600; a draw of 60 pays 500 and stops.
    const int pick = ctx.uniform(0, 99);
    if (total < 2 || pick >= 75) continue;
    const std::string id = text_of(sale, "id");
    double first = pick < 50 ? std::floor(total * ctx.uniform(30, 70) / 100.0) : std::floor(total / 2);
    // At least 1 is paid, because 30% of a total of 2 rounds down to 0. The date goes back up to
    // three days.
    commerce::PaymentForm p{model::js_number(std::max(1.0, first)), model::add_days(ctx.today, -ctx.uniform(0, 3)),
                            modes[static_cast<size_t>(ctx.uniform(0, 2))]};
    if (!commerce::confirm_payment(data, p, id).ok) return false;
    if (pick < 50) {
      // Worked out from the stored receipts once the first payment is in, so the second one
      // settles exactly what is left. It is dated today and so cannot come before the first. A
      // rest below 1 is not collected.
      const double rest = commerce::remaining_balance(sale, *data.get(keys::encaissements));
      if (rest >= 1) {
        p.montant = model::js_number(rest);
        p.date = ctx.today;
        if (!commerce::confirm_payment(data, p, id).ok) return false;
      }
    }
  }

  // Purchases of inputs and seeds over the last months.
  const int purchases = std::min(6 + 3 * ctx.scale, 80);
  const auto& species = model::crop_list();
  for (int i = 0; i < purchases; ++i) {
    commerce::PurchaseForm f;
    f.date = model::add_days(ctx.today, -ctx.uniform(0, 120));
    f.modePaiement = modes[static_cast<size_t>(ctx.uniform(0, 2))];
    // The kinds rotate instead of being drawn, so even a small store shows each of them: 9
    // purchases make four of fertiliser, two of crop protection, two of seeds and one of
    // equipment.
    const int kind = i % 5;
    if (kind == 0 || kind == 3) {
      f.nature = "Engrais et amendements";
      f.fournisseur = "Agro-dealer Kollo";
      f.stockId = commerce::proposed_purchase_line(*data.get(keys::stocks), f.nature);
      // Kind 0 adds to the proposed stock line when there is one. Kind 3, or a missing line, opens
      // a new article instead, and stockId is cleared so that the form does not name both.
      if (f.stockId.empty() || kind == 3) {
        f.stockId.clear();
        f.nouvelArticle = kind == 3 ? "Urée 46 %" : "NPK 15-15-15";
        f.uniteArticle = "sacs";
      }
      f.quantite = std::to_string(ctx.uniform(2, 20));
      f.montant = std::to_string(ctx.uniform(10, 60) * 1000);
    } else if (kind == 1) {
      f.nature = "Produits phytosanitaires";
      f.fournisseur = "Phyto-Sahel";
      f.nouvelArticle = "Huile de neem";
      f.uniteArticle = "litres";
      // Here the article name stays filled in beside the proposed line, unlike in the fertiliser
      // case.
      f.stockId = commerce::proposed_purchase_line(*data.get(keys::stocks), f.nature);
      f.quantite = std::to_string(ctx.uniform(1, 10));
      f.montant = std::to_string(ctx.uniform(5, 30) * 1000);
    } else if (kind == 2) {
      f.nature = "Semences";
      f.fournisseur = "Semencier du Sahel";
      // The upper bound is the size minus 2, which leaves out the last entry of the crop list; the
      // list needs at least two entries.
      f.espece = species[static_cast<size_t>(ctx.uniform(0, static_cast<int>(species.size()) - 2))];
      const auto& varieties = model::crop_varieties(f.espece);
      if (!varieties.empty()) f.variete = varieties[static_cast<size_t>(ctx.uniform(0, static_cast<int>(varieties.size()) - 1))];
      f.quantite = std::to_string(ctx.uniform(1, 10) * 50);
      f.uniteSemence = "g";
      f.numeroLot = "L" + std::to_string(ctx.uniform(1000, 9999));
      f.datePeremption = model::add_days(ctx.today, 365);
      f.montant = std::to_string(ctx.uniform(5, 40) * 500);
    } else {
      f.nature = "Matériel";
      f.fournisseur = "Quincaillerie du fleuve";
      f.libelle = ctx.uniform(0, 1) ? "Arrosoirs (lot de 4)" : "Tuyau d’arrosage 50 m";
      f.montant = std::to_string(ctx.uniform(5, 50) * 1000);
    }
    if (f.datePeremption.size() && f.datePeremption < f.date) f.datePeremption.clear();
    if (!commerce::save_purchase(data, f).ok) return false;
  }
  return true;
}

}  // namespace
}  // namespace jardinor::demo
