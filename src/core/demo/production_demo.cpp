/*
 * Fills the seed lots, crop cycles and nursery sowings of a demo store, starting from the plots
 * already stored there. The draws come from the one generator in the context, so their order is
 * part of the result: adding, removing or moving one changes what is drawn after it. Lots come
 * first because later sowings may point at one; cycles and the sowings that fed them are then
 * built plot by plot, so surface and rest periods stay consistent. The three collections are kept
 * in memory and committed one after another at the end.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/demo/demo.h"
#include "core/demo/territory_demo.h"
#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/production/nursery.h"
#include "core/store/collections.h"
#include "core/store/held.h"

namespace jardinor::demo {

namespace {

// Pads the number to four digits: 7 under CUL gives CUL-0007. From 10000 on the code grows longer,
// and text order then stops following number order.
std::string code(const char* prefix, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s-%04d", prefix, n);
  return buf;
}

const std::vector<std::string> kSuppliers = {"Agro-dealer Kollo", "Semencier du Sahel", "Coopérative semencière",
                                             "Boutique intrants Niamey", "Projet maraîcher"};

// The part of a cycle that differs between a past and a running one; make_cycle derives the rest.
// An empty end means the cycle is still running.
struct CycleDraft {
  std::string species, start, end, statut;
  double surface = 0;
};

// Draws a variety when the species has some, then an id, so calling it moves the generator
// forward. The caller passes a number it has already incremented, which keeps the codes unique.
Record make_cycle(DemoContext& ctx, int n, const Record& plot, const CycleDraft& d) {
  const model::CropProfile& p = model::crop_profile_or_other(d.species);
  const auto& varieties = model::crop_varieties(d.species);
  std::string variete = varieties.empty() ? std::string() : ctx.pick(varieties);
  // Rounds to the nearest whole plant, halves upwards: a surface of 85 at a density of 2.5 gives
  // 212.5, stored as 213.
  double plants = std::floor(d.surface * p.densite + 0.5);
  std::string created = demo_instant(d.start);
  // The expected harvest is the start plus the crop's cycle length, whatever the real end was. A
  // past cycle counts as last updated on its end date, a running one on its creation.
  return Record{{"id", demo_id(ctx)},
                {"code", code("CUL", n)},
                {"nom", d.species + (variete.empty() ? "" : " " + variete)},
                {"espece", d.species},
                {"variete", variete},
                {"mode", model::default_planting_mode(d.species)},
                {"exploitationId", text_of(plot, "exploitationId")},
                {"parcelleId", text_of(plot, "id")},
                {"dateMiseEnPlace", d.start},
                {"surface", d.surface},
                {"nombrePlants", plants},
                {"rendementObjectif", p.rendement},
                {"dateRecoltePrevue", model::add_days(d.start, p.cycle)},
                {"semenceId", ""},
                {"responsable", ""},
                {"observations", ""},
                {"statut", d.statut},
                {"dateFin", d.end},
                {"createdAt", created},
                {"updatedAt", d.end.empty() ? created : demo_instant(d.end)}};
}

}  // namespace

// Seed lots, crop cycles consistent with each plot's surface and rest, and
// nursery sowings (some transplanted into the running cycles).
bool add_production_demo(DemoContext& ctx) {
  const std::string today = ctx.today;
  // Read back from the store, so the territory must have been committed before this runs. With no
  // plots the cycle loop does nothing and the loose sowings get an empty farm id.
  Collection plots = store::read_collection(ctx.kv, keys::parcelles);
  plots.reverse();  // oldest first, as they were created

  Collection lots;
  const int lots_n = 20 * ctx.scale;
  for (int i = 1; i <= lots_n; ++i) {
    std::string species = ctx.pick(model::crop_list());
    const auto& varieties = model::crop_varieties(species);
    std::string bought = model::add_days(today, -ctx.uniform(10, 400));
    // One lot in ten on average has no expiry date. The others expire 300 to 720 days after
    // purchase, so a lot bought 400 days ago may already be past its date today.
    lots.push_back(Record{
        {"id", demo_id(ctx)},
        {"code", code("SEM", i)},
        {"espece", species},
        {"variete", varieties.empty() ? std::string() : ctx.pick(varieties)},
        {"fournisseur", ctx.pick(kSuppliers)},
        {"numeroLot", "L" + std::to_string(ctx.uniform(1000, 9999))},
        {"quantite", ctx.uniform(1, 50) * 10},
        {"unite", species == "Pomme de terre" ? "tubercules (kg)" : "g"},
        {"dateAchat", bought},
        {"datePeremption", ctx.uniform(0, 9) == 0 ? std::string() : model::add_days(bought, ctx.uniform(300, 720))},
        {"tauxGermination", ctx.uniform(70, 95)},
        {"statut", ctx.uniform(0, 99) < 85 ? "Disponible" : "Épuisé"},
        {"observations", ""},
        {"createdAt", demo_instant(bought)},
        {"updatedAt", demo_instant(bought)}});
  }

  Collection cycles, sowings;
  // sowing_n runs on through the second group of sowings below, so the two groups share one series
  // of PEP codes without a clash.
  int cycle_n = 0, sowing_n = 0;
  for (const Record& plot : plots) {
    double surface = number_of(plot, "surface");
    double rest = number_of(plot, "reposMinJours");
    // The earliest day a running cycle may start on this plot: 5 to 60 days ago, unless the rest
    // after a past cycle pushes it later.
    std::string ready = model::add_days(today, -ctx.uniform(5, 60));
    if (ctx.uniform(0, 99) < 80) {
      CycleDraft d{ctx.pick(model::crop_list()), "", "", ctx.uniform(0, 9) == 0 ? "Perdue" : "Terminée",
                   std::round(surface * ctx.real(0.5, 1.0))};
      int days = model::crop_profile_or_other(d.species).cycle;
      // The start lies far enough back for the crop to have finished. The cap at yesterday covers
      // the tightest draw: a 90-day crop started 130 days ago and ended 130 days later would
      // otherwise finish today.
      d.start = model::add_days(today, -ctx.uniform(days + 40, days + 300));
      d.end = std::min(model::add_days(d.start, days + ctx.uniform(10, 40)), model::add_days(today, -1));
      // ISO dates sort as text in calendar order, so plain string comparison works. A cycle ended
      // 3 days ago on a plot needing 14 days of rest makes the plot ready in 11 days, and the test
      // below then gives it no running cycle.
      std::string after_rest = model::add_days(d.end, rest);
      if (after_rest > ready) ready = after_rest;
      cycles.push_back(make_cycle(ctx, ++cycle_n, plot, d));
    }
    // Placed after the past cycle is stored, so an inactive or resting plot keeps its history and
    // misses just the running cycles.
    if (text_of(plot, "statut") != "Actif" || ready > today) continue;
    // The second draw happens when the first one misses: about 35% of these plots get two cycles,
    // 55% one and 10% none.
    int running = ctx.uniform(0, 99) < 35 ? 2 : (ctx.uniform(0, 99) < 85 ? 1 : 0);
    double left = surface;
    for (int r = 0; r < running; ++r) {
      // The first of two cycles takes 30 to 60% of the plot, so that room remains; a last or
      // single one takes 50 to 100% of what is left. On a plot of 500, a first share of 0.4 uses
      // 200 and the second can use 300 at most.
      CycleDraft d{ctx.pick(model::crop_list()), ready, "", "En cours",
                   std::round(left * (running == 2 && r == 0 ? ctx.real(0.3, 0.6) : ctx.real(0.5, 1.0)))};
      // A share that rounds to zero ends the plot's cycles before a code or an id is used up.
      if (d.surface <= 0) break;
      left -= d.surface;
      Record cycle = make_cycle(ctx, ++cycle_n, plot, d);
      int nursery = model::crop_profile_or_other(d.species).pepiniere;
      if (nursery > 0 && ctx.uniform(0, 99) < 30) {
        // Counted back from the cycle's start, so that the planned transplanting date and the
        // start are the same day.
        std::string sown = model::add_days(d.start, -nursery);
        // More seeds than plants are sown, and the plants that came up are exactly those
        // transplanted: a cycle of 300 plants gets 310 to 380 seeds.
        Record s{{"id", demo_id(ctx)},
                 {"code", code("PEP", ++sowing_n)},
                 {"createdAt", demo_instant(sown)},
                 {"espece", d.species},
                 {"variete", text_of(cycle, "variete")},
                 {"semenceId", ""},
                 {"exploitationId", text_of(plot, "exploitationId")},
                 {"contenant", ctx.pick(production::nursery_containers())},
                 {"dateSemis", sown},
                 {"grainesSemees", number_of(cycle, "nombrePlants") + ctx.uniform(10, 80)},
                 {"dateRepiquagePrevue", d.start},
                 {"observations", ""},
                 {"dateLevee", model::add_days(sown, 7)},
                 {"plantsLeves", number_of(cycle, "nombrePlants")},
                 {"plantsRepiques", number_of(cycle, "nombrePlants")},
                 {"statut", "Repiquée"},
                 {"cultureId", text_of(cycle, "id")}};
        // The link goes both ways: the sowing holds the cycle's id and the cycle the sowing's.
        // These reads must come before the sowing is moved into its collection.
        cycle["pepiniereId"] = text_of(s, "id");
        cycle["observations"] = "Repiquée depuis la pépinière " + text_of(s, "code");
        sowings.push_back(std::move(s));
      }
      cycles.push_back(std::move(cycle));
    }
  }

  // Sowings still in the nursery, a few failed.
  const int nursery_n = 10 * ctx.scale;
  for (int i = 0; i < nursery_n; ++i) {
    std::string species = ctx.pick(model::crop_list());
    std::string sown = model::add_days(today, -ctx.uniform(0, 40));
    double seeds = ctx.uniform(2, 20) * 50;
    // The emergence date is set at day 7 but shown from day 8, so it lies in the past: a sowing 8
    // days old emerged yesterday. If the days cannot be computed, the sowing counts as not
    // emerged.
    bool emerged = model::days_between(sown, today).value_or(0) >= 8;
    bool failed = ctx.uniform(0, 99) < 8;
    // Needs at least one lot, which a scale of 1 or more ensures. The lot is drawn in each round
    // but is linked, with its variety, only when its species matches the sowing's.
    const Record& lot = ctx.pick(lots);
    bool same = text_of(lot, "espece") == species;
    sowings.push_back(
        Record{{"id", demo_id(ctx)},
               {"code", code("PEP", ++sowing_n)},
               {"createdAt", demo_instant(sown)},
               {"espece", species},
               {"variete", same ? text_of(lot, "variete") : std::string()},
               {"semenceId", same ? text_of(lot, "id") : std::string()},
               {"exploitationId", plots.empty() ? std::string() : text_of(ctx.pick(plots), "exploitationId")},
               {"contenant", ctx.pick(production::nursery_containers())},
               {"dateSemis", sown},
               {"grainesSemees", seeds},
               {"dateRepiquagePrevue", model::add_days(sown, production::nursery_days(species))},
               {"observations", ""},
               {"dateLevee", emerged ? model::add_days(sown, 7) : std::string()},
               {"plantsLeves", emerged ? std::floor(seeds * ctx.real(0.6, 0.95)) : 0.0},
               {"plantsRepiques", 0},
               {"statut", failed ? "Échec" : "En pépinière"},
               {"cultureId", ""}});
  }

  // The sort is stable, so sowings of the same day keep their relative order. The instants share
  // one format, which lets text order stand for time order.
  auto newest_first = [](Collection& c, const char* date_field) {
    c.stable_sort(
                     [&](const Record& a, const Record& b) { return text_of(a, date_field) > text_of(b, date_field); });
  };
  lots.reverse();
  cycles.reverse();
  // Sowings come from two groups with unrelated dates, so reversing them would not be enough; they
  // are sorted by creation instead.
  newest_first(sowings, "createdAt");
  // These are separate commits: the first failure stops the chain, and collections already written
  // stay written.
  return store::commit(ctx.kv, {store::change(keys::semences, std::move(lots))}) &&
         store::commit(ctx.kv, {store::change(keys::cultures, std::move(cycles))}) &&
         store::commit(ctx.kv, {store::change(keys::pepiniere, std::move(sowings))});
}

}  // namespace jardinor::demo
