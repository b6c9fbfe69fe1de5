// Harvests, their entry into stock and two years of treasury. Every record
// passes the same checks as the screens' actions (running cycle, harvest
// after planting, no waiting period, only marketable harvests into stock,
// valid treasury forms) and has the shape those actions write; but each
// collection is written once at the end, not once per record: at scale 50
// the per-record saves rewrote thousands of records each time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "core/model/field_view.h"
#include "core/commerce/finances.h"
#include "core/commerce/harvest_stock_entry.h"
#include "core/commerce/stocks.h"
#include "core/demo/demo.h"
#include "core/demo/territory_demo.h"
#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/production/harvests.h"
#include "core/store/collections.h"
#include "core/store/held.h"

namespace jardinor::demo {

namespace {

std::string code(const char* prefix, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s-%04d", prefix, n);
  return buf;
}

// The record save_harvest writes for a new harvest of a running cycle.
Record harvest_record(DemoContext& ctx, int n, const production::HarvestForm& form) {
  Record h = Record::object();
  h["id"] = demo_id(ctx);
  h["code"] = code("REC", n);
  h["maraicherId"] = form.maraicherId;
  h["exploitationId"] = form.exploitationId;
  h["produit"] = form.produit;
  h["cultureId"] = form.cultureId;
  h["typeRecolte"] = form.typeRecolte;
  h["qualite"] = form.qualite;
  h["dateProduction"] = form.dateProduction;
  h["quantite"] = model::parse_number_text(std::string_view(form.quantite)).value_or(0);
  h["unite"] = form.unite;
  h["prixUnitaire"] = model::parse_number_text(std::string_view(form.prixUnitaire)).value_or(0);
  h["observations"] = form.observations;
  h["createdAt"] = demo_instant(form.dateProduction);
  return h;
}

struct StockEntry {
  Record line, movement, posting;
};

// What enter_harvest_into_stock writes: a new stock line, its entry movement
// and the posting in the entry register.
StockEntry stock_entry(DemoContext& ctx, int n, const Record& h, const Record* cycle, const Record* farm) {
  const std::string hcode = text_of(h, "code");
  const std::string t = demo_instant(model::add_days(text_of(h, "dateProduction"), 1));
  const double quantity = number_of(h, "quantite");
  std::string observations = "Issu de la récolte " + hcode;
  if (cycle) observations += " (" + text_of(*cycle, "code") + ")";
  observations += " · " + production::harvest_quality(h);
  observations += " — " + (farm ? text_of(*farm, "nom") : std::string("Non rattaché"));
  StockEntry e;
  e.line = Record::object();
  e.line["id"] = demo_id(ctx);
  e.line["code"] = code("STK", n);
  e.line["produit"] = text_of(h, "produit");
  e.line["categorie"] = "Production";
  e.line["quantite"] = quantity;
  e.line["unite"] = text_of(h, "unite");
  e.line["emplacement"] = "Magasin / chambre fraîche";
  e.line["seuilAlerte"] = 0;
  e.line["observations"] = observations;
  e.line["createdAt"] = t;
  e.movement = commerce::make_movement(e.line, "Entrée", quantity, 0, quantity, "Récolte " + hcode + " — entrée initiale", t);
  e.movement["id"] = demo_id(ctx);  // seeded, like every demo identifier
  e.posting = Record::object();
  e.posting["productionId"] = text_of(h, "id");
  e.posting["productionCode"] = hcode;
  e.posting["stockId"] = e.line["id"];
  e.posting["stockCode"] = e.line["code"];
  e.posting["movementId"] = e.movement["id"];
  e.posting["quantity"] = quantity;
  e.posting["unite"] = text_of(h, "unite");
  e.posting["createdAt"] = t;
  return e;
}

// The record save_finance_operation writes for a new operation.
Record finance_record(DemoContext& ctx, int n, const commerce::FinanceForm& form) {
  Record op = Record::object();
  op["id"] = demo_id(ctx);
  op["code"] = code("FIN", n);
  op["type"] = form.type;
  op["dateOperation"] = form.dateOperation;
  op["libelle"] = form.libelle;
  op["categorie"] = form.categorie;
  op["montant"] = model::parse_number_text(std::string_view(form.montant)).value_or(0);
  op["modePaiement"] = form.modePaiement;
  op["observations"] = form.observations;
  op["createdAt"] = demo_instant(form.dateOperation);
  return op;
}

struct Line {
  const char* categorie;
  const char* libelle;
  int min_k, max_k;  // amount range, thousands of FCFA
};
// Receipts come from selling; expenses from growing. Labels a treasurer would write.
const std::vector<Line> kReceipts = {
    {"Vente de légumes", "Vente de légumes au marché", 40, 250},
    {"Vente de légumes", "Livraison de légumes à un grossiste", 80, 400},
    {"Vente sur pied", "Vente sur pied à un commerçant", 100, 500},
    {"Vente de plants", "Vente de plants de pépinière", 10, 60},
    {"Vente de produits transformés", "Vente d’oignons séchés et de tomates séchées", 20, 120},
};
const std::vector<Line> kExpenses = {
    {"Semences et plants", "Achat de semences maraîchères", 10, 80},
    {"Engrais et amendements", "Achat d’engrais NPK et de fumure", 20, 120},
    {"Produits phytosanitaires", "Achat de produits de traitement", 10, 60},
    {"Main-d’œuvre", "Paiement des manœuvres", 20, 100},
    {"Eau et pompage", "Carburant et entretien de la motopompe", 10, 60},
    {"Transport", "Transport des légumes au marché", 5, 40},
    {"Matériel", "Petit matériel (arrosoirs, houes, brouettes)", 10, 80},
    {"Location de terre", "Location de terre pour la campagne", 20, 100},
};

}  // namespace

bool add_commerce_demo(DemoContext& ctx) {
  using namespace jardinor::production;
  store::Collections data(ctx.kv);
  HarvestBook book = read_harvest_book(data);
  const Collection parcelles = store::read_collection(ctx.kv, keys::parcelles);
  std::unordered_map<std::string_view, const Record*> plot_by_id, farm_by_id;
  for (const Record& p : parcelles) plot_by_id.emplace(text_view(p, "id"), &p);
  for (const Record& f : book.exploitations) farm_by_id.emplace(text_view(f, "id"), &f);
  auto find = [](const auto& index, const std::string& id) -> const Record* {
    auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
  };

  // Harvests, oldest first while generating; the check sees a book holding
  // only the cycle being harvested, which is all its rules look at.
  Collection harvests;
  std::vector<const Record*> harvest_cycles;
  HarvestBook probe;
  probe.exploitations = book.exploitations;
  probe.cultures.push_back(Record());
  const int wanted = 40 * ctx.scale;
  for (const Record& cycle : book.cultures) {
    if (static_cast<int>(harvests.size()) >= wanted) break;
    const std::string start = text_of(cycle, "dateMiseEnPlace");
    const Record* plot = find(plot_by_id, text_of(cycle, "parcelleId"));
    const Record* farm = plot ? find(farm_by_id, text_of(*plot, "exploitationId")) : nullptr;
    if (!farm || start.empty()) continue;
    const std::string species = text_of(cycle, "espece");
    const auto& profile = model::crop_profile_or_other(species);
    std::string first = model::add_days(start, profile.cycle);
    if (first.empty() || first > ctx.today) continue;
    probe.cultures[0] = cycle;
    const int passes = ctx.uniform(1, 3);
    for (int p = 0; p < passes && static_cast<int>(harvests.size()) < wanted; ++p) {
      std::string date = model::add_days(first, p * ctx.uniform(5, 12));
      if (date > ctx.today) break;
      HarvestForm form;
      form.maraicherId = text_of(*farm, "maraicherId");
      form.exploitationId = text_of(*farm, "id");
      form.cultureId = text_of(cycle, "id");
      form.typeRecolte = "Récolte";
      form.produit = species == "Autre" ? "Légumes divers" : species;
      const int q = ctx.uniform(0, 99);
      form.qualite = q < 70 ? "1er choix" : q < 92 ? "2e choix" : "Écart de tri";
      form.dateProduction = date;
      form.quantite = std::to_string(ctx.uniform(20, 400));
      form.unite = ctx.uniform(0, 9) < 8 ? "kg" : "caisses";
      form.prixUnitaire = std::to_string(ctx.uniform(2, 12) * 50);
      if (check_harvest(form, probe, {}, ctx.today)) continue;  // e.g. a cycle that is not running
      harvests.push_back(harvest_record(ctx, static_cast<int>(harvests.size()) + 1, form));
      harvest_cycles.push_back(&cycle);
    }
  }

  // Most marketable harvests go into stock; some stay waiting.
  Collection lines, movements, postings;
  for (size_t i = 0; i < harvests.size(); ++i) {
    const Record& h = harvests[i];
    if (ctx.uniform(0, 99) >= 65) continue;
    if (!commerce::can_offer_stock_entry(h, postings, book.protection)) continue;
    StockEntry e = stock_entry(ctx, static_cast<int>(lines.size()) + 1, h, harvest_cycles[i],
                               find(farm_by_id, text_of(h, "exploitationId")));
    lines.push_back(std::move(e.line));
    movements.push_back(std::move(e.movement));
    postings.push_back(std::move(e.posting));
  }

  // Two years of treasury, a few operations a month: the month's sales, then
  // what growing cost, which stays below them so the balance ends positive.
  Collection finances;
  const auto& modes = commerce::payment_modes();
  auto add = [&](const char* type, const Line& l, const std::string& date, double amount) {
    commerce::FinanceForm form;
    form.type = type;
    form.dateOperation = date;
    form.categorie = l.categorie;
    form.libelle = l.libelle;
    form.montant = std::to_string(static_cast<long long>(amount));
    form.modePaiement = modes[static_cast<size_t>(ctx.uniform(0, static_cast<int>(modes.size()) - 1))];
    if (commerce::check_finance_form(form)) return;
    finances.push_back(finance_record(ctx, static_cast<int>(finances.size()) + 1, form));
  };
  for (int month = 23; month >= 0; --month) {
    const int count = 1 + ctx.scale * ctx.uniform(1, 2);
    double income = 0;
    for (int i = 0; i < count; ++i) {
      const Line& l = ctx.pick(kReceipts);
      double amount = ctx.uniform(l.min_k, l.max_k) * 1000.0;
      income += amount;
      add("Recette", l, model::add_days(ctx.today, -(month * 30 + ctx.uniform(0, 27))), amount);
    }
    double budget = income * ctx.real(0.55, 0.85);
    while (budget >= 5000) {
      const Line& l = ctx.pick(kExpenses);
      double amount = std::min(budget, ctx.uniform(l.min_k, l.max_k) * 1000.0);
      amount = std::floor(amount / 500) * 500;
      if (amount < 500) break;
      budget -= amount;
      add("Dépense", l, model::add_days(ctx.today, -(month * 30 + ctx.uniform(0, 27))), amount);
    }
  }

  // Newest first, as the actions put new records at the head.
  auto newest_first = [](Collection& c, const char* date_field) {
    c.reverse();
    c.stable_sort(
                     [&](const Record& a, const Record& b) { return text_of(a, date_field) > text_of(b, date_field); });
  };
  newest_first(harvests, "createdAt");
  newest_first(lines, "createdAt");
  newest_first(movements, "createdAt");
  newest_first(postings, "createdAt");
  newest_first(finances, "dateOperation");
  return store::commit(ctx.kv, {store::change(keys::production, std::move(harvests)),
                               store::change(keys::productionEntrees, std::move(postings)),
                               store::change(keys::stocks, std::move(lines)),
                               store::change(keys::mouvements, std::move(movements)),
                               store::change(keys::finances, std::move(finances))});
}

}  // namespace jardinor::demo
