// Harvests, their entry into stock and two years of treasury, written
// through the same actions as the screens so every rule holds (waiting
// periods, last harvests ending their cycle, one movement per entry).
#include <algorithm>

#include "core/commerce/finances.h"
#include "core/commerce/harvest_stock_entry.h"
#include "core/commerce/stocks.h"
#include "core/demo/demo.h"
#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/production/harvests.h"
#include "core/store/collections.h"

namespace jardinor::demo {

bool add_commerce_demo(DemoContext& ctx) {
  using namespace jardinor::production;
  HarvestBook book = read_harvest_book(ctx.kv);
  const Collection parcelles = store::read_collection(ctx.kv, keys::parcelles);
  const Collection cycles = book.cultures;  // a copy: saving last harvests changes book.cultures
  int made = 0;
  const int wanted = 40 * ctx.scale;
  for (const Record& cycle : cycles) {
    if (made >= wanted) break;
    const std::string start = text_of(cycle, "dateMiseEnPlace");
    const Record* plot = find_by_id(parcelles, text_of(cycle, "parcelleId"));
    const Record* farm = plot ? find_by_id(book.exploitations, text_of(*plot, "exploitationId")) : nullptr;
    if (!farm || start.empty()) continue;
    const std::string species = text_of(cycle, "espece");
    const auto& profile = model::crop_profile_or_other(species);
    std::string first = model::add_days(start, profile.cycle);
    if (first.empty() || first > ctx.today) continue;
    const bool ended = text_of(cycle, "statut") != "En cours";
    const int passes = ctx.uniform(1, 3);
    for (int p = 0; p < passes && made < wanted; ++p) {
      std::string date = model::add_days(first, p * ctx.uniform(5, 12));
      if (date > ctx.today) break;
      HarvestForm form;
      form.maraicherId = text_of(*farm, "maraicherId");
      form.exploitationId = text_of(*farm, "id");
      form.cultureId = text_of(cycle, "id");
      form.typeRecolte = ended && p == passes - 1 ? "Dernière récolte" : "Récolte";
      form.produit = species == "Autre" ? "Légumes divers" : species;
      const int q = ctx.uniform(0, 99);
      form.qualite = q < 70 ? "1er choix" : q < 92 ? "2e choix" : "Écart de tri";
      form.dateProduction = date;
      form.quantite = std::to_string(ctx.uniform(20, 400));
      form.unite = ctx.uniform(0, 9) < 8 ? "kg" : "caisses";
      form.prixUnitaire = std::to_string(ctx.uniform(2, 12) * 50);
      if (check_harvest(form, book, {}, ctx.today)) continue;  // e.g. within a waiting period's rules
      if (!save_harvest(ctx.kv, book, form, {}, ctx.today).ok) return false;
      ++made;
    }
  }

  // Most marketable harvests go into stock; some stay waiting.
  commerce::StockBook stock = commerce::read_stock_book(ctx.kv);
  const Collection harvests = book.production;
  for (const Record& h : harvests) {
    if (ctx.uniform(0, 99) >= 65) continue;
    if (!commerce::can_offer_stock_entry(h, book.entrees, book.protection)) continue;
    if (!commerce::enter_harvest_into_stock(ctx.kv, book, stock, text_of(h, "id")).ok) return false;
  }

  // Two years of receipts and expenses, a few a month.
  commerce::FinanceBook finances{store::read_collection(ctx.kv, keys::finances), {}};
  const auto& categories = commerce::finance_categories();
  const auto& modes = commerce::payment_modes();
  for (int month = 23; month >= 0; --month) {
    const int count = 2 + ctx.scale * ctx.uniform(1, 3);
    for (int i = 0; i < count; ++i) {
      commerce::FinanceForm form;
      form.dateOperation = model::add_days(ctx.today, -(month * 30 + ctx.uniform(0, 27)));
      const bool receipt = ctx.uniform(0, 99) < 45;
      form.type = receipt ? "Recette" : "Dépense";
      form.categorie = categories[static_cast<size_t>(ctx.uniform(0, static_cast<int>(categories.size()) - 1))];
      form.libelle = receipt ? "Vente de légumes au marché" : "Achat pour la campagne : " + form.categorie;
      form.montant = std::to_string(ctx.uniform(5, 300) * 500);
      form.modePaiement = modes[static_cast<size_t>(ctx.uniform(0, static_cast<int>(modes.size()) - 1))];
      if (commerce::check_finance_form(form)) continue;
      if (!commerce::save_finance_operation(ctx.kv, finances, form).ok) return false;
    }
  }
  return true;
}

}  // namespace jardinor::demo
