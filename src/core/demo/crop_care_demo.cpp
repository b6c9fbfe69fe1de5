// Crop care in the demo store: input stock lines and their applications,
// field observations, protection records (some paid, some with a pre-harvest
// interval still running on the demo's today) and recent waterings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "core/commerce/stocks.h"
#include "core/demo/demo.h"
#include "core/demo/territory_demo.h"
#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/production/protection.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::demo {

namespace {

// Pads to four digits and widens beyond that: 12 gives "STK-0012" and 12345 gives "FER-12345".
// trailing_number reads the same shape back.
std::string code(const char* prefix, long n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s-%04ld", prefix, n);
  return buf;
}

// Finds the highest number that ends a code, by walking back over the digits: "FIN-0042" counts as
// 42. Codes with no final digits are skipped, and an empty list gives 0, so a caller that
// increments first starts at 1.
long trailing_number(const Collection& list) {
  long highest = 0;
  for (const Record& r : list) {
    std::string c = text_of(r, "code");
    size_t start = c.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(c[start - 1]))) --start;
    // Ten digits or more are ignored: nine digits fit even a 32-bit long, so std::stol cannot
    // throw for range.
    if (start < c.size() && c.size() - start < 10) highest = std::max(highest, std::stol(c.substr(start)));
  }
  return highest;
}

struct InputKind {
  const char* produit;
  const char* unite;
  double per_m2;  // usual dose in the unit per m²
};
// A position in this list is kept in Draft::input and also sets the order of the new stock lines.
const std::vector<InputKind> kInputs = {{"Fumier de mouton", "kg", 2.5},   {"Compost", "kg", 2.0},
                                        {"NPK 15-15-15", "kg", 0.025},     {"Urée 46 %", "kg", 0.02},
                                        {"Tourteau de neem", "sacs", 0.01}};

// The last day a cycle could receive care: its end, or today.
std::string last_day(const Record& c, const std::string& today) {
  // Dates are compared as text, which orders them properly only while they are year first and
  // zero-padded. An empty end date counts as today.
  std::string end = text_of(c, "dateFin");
  return end.empty() || end > today ? today : end;
}

// Picks a day from both ends inclusive. When the span is zero, negative or cannot be computed, the
// result is `from`, so a cycle planted today gets today. The cap keeps the cast to int in range.
std::string day_between(DemoContext& ctx, const std::string& from, const std::string& to) {
  long long span = model::days_between(from, to).value_or(0);
  if (span <= 0) return from;
  return model::add_days(from, ctx.uniform(0, static_cast<int>(std::min<long long>(span, 100000))));
}

}  // namespace

// Plans the applications first, sizes the input lines to cover them, then replays them to write
// movements and balances. Observations, protection and waterings follow from the same cycles.
// Stocks, movements and finances already in the store are read at the start and put back behind
// the new records, so this step must run after add_commerce_demo, which writes those collections
// whole. The result is that of the single commit at the end.
bool add_crop_care_demo(DemoContext& ctx) {
  const Collection cycles = store::read_collection(ctx.kv, keys::cultures);
  const Collection plots = store::read_collection(ctx.kv, keys::parcelles);
  Collection stocks = store::read_collection(ctx.kv, keys::stocks);
  Collection mouvements = store::read_collection(ctx.kv, keys::mouvements);
  Collection finances = store::read_collection(ctx.kv, keys::finances);
  const std::string& today = ctx.today;
  const std::string now = demo_instant(today);

  // Applications first: they tell how much each input line must hold.
  struct Draft {
    // Points into `cycles`, which is const and outlives the drafts.
    const Record* cycle;
    size_t input;
    double quantite;
    std::string date;
  };
  std::vector<Draft> drafts;
  for (const Record& c : cycles) {
    if (ctx.uniform(0, 99) >= 85) continue;
    double surface = std::max(1.0, number_of(c, "surface"));
    size_t input = static_cast<size_t>(ctx.uniform(0, static_cast<int>(kInputs.size()) - 1));
    // 200 m² of NPK at 0.025 is 5 kg, so the factor gives 3 to 7 kg. Small doses that round to 0
    // are raised to 1, so no application is empty.
    double q = std::max(1.0, std::round(surface * kInputs[input].per_m2 * ctx.real(0.6, 1.4)));
    drafts.push_back({&c, input, q, day_between(ctx, text_of(c, "dateMiseEnPlace"), last_day(c, today))});
  }
  // The order must be settled before `used` is summed, because the position of a draft chooses its
  // stock line. Sorting by date also makes the balances in the movements run forward in time.
  std::stable_sort(drafts.begin(), drafts.end(), [](const Draft& a, const Draft& b) { return a.date < b.date; });

  // Scales 1 to 7 give one line per kind, 8 gives two and 50 gives twelve.
  const int lines_per_kind = std::max(1, ctx.scale / 4);
  long stock_number = trailing_number(stocks);
  std::vector<size_t> line_at;  // kind × copy → position in `stocks`
  // One total per stock line, flattened as kind × lines_per_kind + copy: with three lines per
  // kind, kind 2 and copy 1 is slot 7.
  std::vector<double> used(kInputs.size() * static_cast<size_t>(lines_per_kind), 0);
  // Drafts are dealt to the copies in turn by d % lines_per_kind. The replay below must use the
  // same formula, or a line would be charged for quantities it was not sized for.
  for (size_t d = 0; d < drafts.size(); ++d)
    used[drafts[d].input * static_cast<size_t>(lines_per_kind) + d % static_cast<size_t>(lines_per_kind)] += drafts[d].quantite;
  Collection new_lines;
  Collection new_moves;
  for (size_t k = 0; k < kInputs.size(); ++k)
    for (int copy = 0; copy < lines_per_kind; ++copy) {
      // Lines are pushed in this same order, so the slot is also the line's index in new_lines.
      size_t slot = k * static_cast<size_t>(lines_per_kind) + static_cast<size_t>(copy);
      // Some lines end close to their threshold so the screen shows both badges.
      double left = std::round(used[slot] * ctx.real(0.1, 1.2)) + 5;
      // With 100 used and a factor of 0.1, 15 are left of 115 and the threshold is 17, so the line
      // ends below it. With 1.2, 125 are left of 225 against a threshold of 34. A line nobody
      // draws on starts and stays at 5.
      double initial = used[slot] + left;
      Record line{{"id", demo_id(ctx)},
                  {"code", code("STK", ++stock_number)},
                  {"produit", kInputs[k].produit},
                  {"categorie", "Intrant"},
                  {"quantite", initial},
                  {"unite", kInputs[k].unite},
                  {"emplacement", "Magasin à intrants"},
                  {"seuilAlerte", std::round(initial * 0.15)},
                  {"observations", ""},
                  {"createdAt", demo_instant(model::add_days(today, -400))},
                  {"updatedAt", now}};
      // Built while the line still holds its opening quantity and before it is moved into
      // new_lines.
      new_moves.push_back(commerce::make_movement(line, "Entrée", initial, 0, initial, "Stock initial",
                                                  text_of(line, "createdAt")));
      new_lines.push_back(std::move(line));
    }
  Collection applications;
  applications.reserve(drafts.size());
  for (size_t d = 0; d < drafts.size(); ++d) {
    const Draft& a = drafts[d];
    // The reference stays valid because new_lines does not grow during this loop.
    Record& line = new_lines[a.input * static_cast<size_t>(lines_per_kind) + d % static_cast<size_t>(lines_per_kind)];
    double avant = number_of(line, "quantite");
    // Each application starts from the balance the previous one left, so after its last one the
    // line holds exactly the `left` computed above.
    line["quantite"] = avant - a.quantite;
    std::string at = demo_instant(a.date);
    Record m = commerce::make_movement(line, "Sortie", a.quantite, avant, avant - a.quantite,
                                       "Apport " + text_of(*a.cycle, "code") + " · " + text_of(*a.cycle, "nom"), at);
    // Takes the movement's id before the movement itself is moved away, which is what ties the
    // application to its stock exit.
    applications.push_back(Record{{"id", demo_id(ctx)},
                                  {"code", code("FER", static_cast<long>(d + 1))},
                                  {"date", a.date},
                                  {"cultureId", text_of(*a.cycle, "id")},
                                  {"stockId", text_of(line, "id")},
                                  {"stockCode", text_of(line, "code")},
                                  {"intrant", text_of(line, "produit")},
                                  {"quantite", a.quantite},
                                  {"unite", text_of(line, "unite")},
                                  {"movementId", m["id"]},
                                  {"observations", d % 3 == 0 ? "Fumure de fond" : ""},
                                  {"createdAt", at}});
    new_moves.push_back(std::move(m));
  }
  // Newest first, as the registers keep them.
  applications.reverse();
  // The opening entries were pushed first, so the reversal puts them after the exits.
  new_moves.reverse();
  // The commit replaces the whole collection, so without this the harvest lines already in stock
  // would be lost.
  new_lines.insert(new_lines.end(), stocks.begin(), stocks.end());
  new_moves.insert(new_moves.end(), mouvements.begin(), mouvements.end());

  // Observations: weekly rounds on running cycles, none on some.
  Collection observations;
  long obs_number = 0;
  const auto& stages = model::crop_stages();
  for (const Record& c : cycles) {
    // The draw happens only for running cycles. Swapping the two tests would shift each later
    // number from the seeded generator.
    if (text_of(c, "statut") != "En cours" || ctx.uniform(0, 99) < 15) continue;
    std::string start = text_of(c, "dateMiseEnPlace");
    long long age = model::days_between(start, today).value_or(0);
    // One round per full week of age, up to three: 6 days give none, 10 days one, 30 days three.
    int rounds = std::min<int>(3, static_cast<int>(age / 7));
    // r counts weeks back, oldest round first: r = 3 falls 14 to 19 days ago, r = 1 within the
    // last 5 days.
    for (int r = rounds; r >= 1; --r) {
      std::string date = model::add_days(today, -(r - 1) * 7 - ctx.uniform(0, 5));
      if (date < start) continue;
      // A stage lasts 25 days here, up to the last one: at age 100 and r = 1, 93 / 25 gives index
      // 3. The list of stages must not be empty, or size() - 1 wraps around.
      size_t stage = std::min(stages.size() - 1, static_cast<size_t>(std::max<long long>(0, age - r * 7) / 25));
      // Only from the fourth stage on, and then about half the time, is a yield estimated, to one
      // decimal. Otherwise it is 0.
      double estimate = stage >= 3 && ctx.uniform(0, 1) ? std::round(number_of(c, "rendementObjectif") * ctx.real(0.7, 1.3) * 10) / 10 : 0;
      observations.push_back(Record{{"id", demo_id(ctx)},
                                    {"code", code("OBS", ++obs_number)},
                                    {"cultureId", text_of(c, "id")},
                                    {"date", date},
                                    {"stade", stages[stage]},
                                    {"vigueur", ctx.uniform(0, 9) == 0 ? 2 : ctx.uniform(3, 5)},
                                    {"rendementEstime", estimate},
                                    {"observations", ""},
                                    {"createdAt", demo_instant(date)}});
    }
  }
  observations.stable_sort(
                   [](const Record& a, const Record& b) { return text_of(a, "date") > text_of(b, "date"); });

  // Protection: about two and a half records a cycle.
  Collection protection;
  long pro_number = 0;
  // Continues after the highest number among the stored operations, so after FIN-0120 the first
  // expense here is FIN-0121.
  long fin_number = trailing_number(finances);
  Collection expenses;
  const auto& reasons = production::protection_reasons();
  const std::vector<std::string> actors = {"Conseiller agricole", "Applicateur formé", "", "Groupement"};
  for (const Record& c : cycles) {
    bool running = text_of(c, "statut") == "En cours";
    std::string start = text_of(c, "dateMiseEnPlace"), end = last_day(c, today);
    double plants = std::max(0.0, number_of(c, "nombrePlants")), lost = 0;
    int count = ctx.uniform(1, 4);
    for (int i = 0; i < count; ++i) {
      Record r = Record::object();
      // Needs at least seven protection types; the index runs from 0 to 6.
      std::string type = production::protection_types()[static_cast<size_t>(ctx.uniform(0, 6))];
      std::string date = day_between(ctx, start, end);
      std::string statut = "Réalisé";
      // About one record in ten on a running cycle is only planned, dated from two days ago to ten
      // days ahead. A plant loss cannot be planned, so it becomes a visit.
      if (running && ctx.uniform(0, 9) == 0) {
        statut = "Planifié";
        date = model::add_days(today, ctx.uniform(-2, 10));
        if (type == "Pertes de plants") type = "Visite technique";
      }
      double perdus = 0;
      if (type == "Pertes de plants") {
        // Takes 1 to 8 % of the plants still standing, so losses never add up to more than were
        // planted: 1000 plants lose 10 to 80 the first time. A loss below one plant turns into a
        // visit.
        perdus = std::floor(std::max(0.0, plants - lost) * ctx.real(0.01, 0.08));
        if (perdus < 1) type = "Visite technique";
        lost += perdus;
      }
      double dar = production::is_treatment(type) ? ctx.uniform(3, 14) : 0;
      // A few running cycles are treated two days ago: their interval runs on today.
      if (running && production::is_treatment(type) && statut == "Réalisé" && ctx.uniform(0, 14) == 0)
        date = std::max(start, model::add_days(today, -2));
      // Treatments and weeding cost 1000 to 15000 in steps of 500; other types cost nothing and so
      // never produce an expense.
      double cout = production::is_treatment(type) || type == "Désherbage" ? ctx.uniform(2, 30) * 500 : 0;
      std::string code_text = code("PRO", ++pro_number);
      r["id"] = demo_id(ctx);
      r["code"] = code_text;
      r["createdAt"] = demo_instant(date);
      r["date"] = date;
      r["type"] = type;
      r["cultureId"] = text_of(c, "id");
      r["plantsPerdus"] = perdus;
      r["motif"] = type == "Désherbage" ? std::string("Mauvaises herbes") : ctx.pick(reasons);
      r["produit"] = production::is_treatment(type) ? (type == "Traitement biologique" ? "Extrait de neem" : "Emamectine benzoate") : "";
      r["dose"] = production::is_treatment(type) ? "1 L / 15 L d’eau" : "";
      r["mode"] = production::is_treatment(type) ? "Pulvérisation" : "Autre";
      r["intervenant"] = ctx.pick(actors);
      r["cout"] = cout;
      r["darJours"] = dar;
      r["prochainPassage"] = production::is_treatment(type) && running && ctx.uniform(0, 2) == 0 ? model::add_days(date, 10) : "";
      r["statut"] = statut;
      r["observations"] = "";
      r["financeId"] = "";
      // About half of the completed records with a cost are paid.
      if (statut == "Réalisé" && cout > 0 && ctx.uniform(0, 1)) {
        Record e = production::protection_expense(r);
        Record expense{{"id", demo_id(ctx)}, {"code", code("FIN", ++fin_number)}};
        // Copied over the id and code set just above, so a field of the same name in `e` would
        // replace them.
        for (auto it = e.begin(); it != e.end(); ++it) expense[it.key()] = it.value();
        expense["createdAt"] = r["createdAt"];
        // Must be read before the expense is moved into the list.
        r["financeId"] = expense["id"];
        expenses.push_back(std::move(expense));
      }
      protection.push_back(std::move(r));
    }
  }
  protection.stable_sort(
                   [](const Record& a, const Record& b) { return text_of(a, "date") > text_of(b, "date"); });
  expenses.reverse();
  expenses.insert(expenses.end(), finances.begin(), finances.end());

  // Waterings over the last three weeks on plots with crops, every two or three days.
  Collection waterings;
  long arr_number = 0;
  // Surface of the running cycles, summed per plot, so two cycles of 60 and 40 on one plot count
  // as 100.
  std::unordered_map<std::string, double> cultivated;
  for (const Record& c : cycles)
    if (text_of(c, "statut") == "En cours") cultivated[text_of(c, "parcelleId")] += number_of(c, "surface");
  for (const Record& p : plots) {
    if (text_of(p, "statut") != "Actif" || text_of(p, "irrigation") == "Pluvial") continue;
    // A plot without a running cycle gets 0 from the map and is skipped below.
    double m2 = cultivated[text_of(p, "id")];
    if (m2 <= 0 || ctx.uniform(0, 9) == 0) continue;
    int step = ctx.uniform(1, 4);
    // Goes from 18 to 21 days ago towards today. With a step of 4 and a start at 20, it waters 20,
    // 16, 12, 8 and 4 days ago; a step of 1 reaches today.
    for (int back = 21 - ctx.uniform(0, 3); back >= step - 1; back -= step) {
      std::string date = model::add_days(today, -back);
      // The amount grows with the days between waterings: 100 m² every two days is 1000 before the
      // factor, so 400 to 1300.
      double volume = std::round(m2 * 5 * step * ctx.real(0.4, 1.3));
      waterings.push_back(Record{{"id", demo_id(ctx)},
                                 {"code", code("ARR", ++arr_number)},
                                 {"parcelleId", text_of(p, "id")},
                                 {"date", date},
                                 {"heure", ctx.uniform(0, 1) ? "07:00" : "17:30"},
                                 {"volume", volume},
                                 {"duree", ctx.uniform(0, 1) ? ctx.uniform(15, 90) : 0},
                                 {"mode", text_of(p, "irrigation").empty() ? "Arrosoir / seau" : text_of(p, "irrigation")},
                                 {"observations", ""},
                                 {"createdAt", demo_instant(date)}});
    }
  }
  // Numbers were given plot by plot, so after this sort the codes no longer follow the list order.
  waterings.stable_sort(
                   [](const Record& a, const Record& b) { return text_of(a, "date") > text_of(b, "date"); });

  return store::commit(ctx.kv, {store::change(keys::stocks, std::move(new_lines)),
                               store::change(keys::mouvements, std::move(new_moves)),
                               store::change(keys::fertilisations, std::move(applications)),
                               store::change(keys::observations, std::move(observations)),
                               store::change(keys::protection, std::move(protection)),
                               store::change(keys::finances, std::move(expenses)),
                               store::change(keys::irrigation, std::move(waterings))});
}

}  // namespace jardinor::demo
