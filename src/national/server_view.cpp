/*
 * Computes the figures, filter choices and structure list of the national screens from the
 * server's tables. The filters become normalised keys and the scope becomes one array parameter;
 * PostgreSQL does the counting and summing, and the rows fill plain structures that
 * national_view_of and bi_data_of complete. Queries are glued together from shared fragments with
 * fixed parameter numbers, so a query using a fragment must pass its values in those places. Most
 * figures come from national.facts, while server_bi reads national.collections and
 * national.records.
 */
#include "national/server_view.h"

#include <algorithm>

#include "core/decision/sources.h"
#include "core/store/keys.h"

namespace jardinor::national {
namespace {

using decision::name_key;

// Accepts 36 characters with dashes at 8, 13, 18 and 23 and hex digits of either case elsewhere.
// One malformed id would make the cast to uuid[] fail the whole query, so scope_param drops such
// ids first.
bool is_uuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // The first half catches both a missing dash and a stray one. The cast is needed because
    // isxdigit is undefined for negative char values, which accented bytes can be.
    if (dash != (ch == '-') || (!dash && !std::isxdigit(static_cast<unsigned char>(ch)))) return false;
  }
  return true;
}

// An array parameter in PostgreSQL's text form, each element quoted.
std::string array_param(const std::vector<std::string>& items) {
  // Quoting makes commas, braces and the word NULL plain text: the items a,b and x"y give
  // {"a,b","x\"y"}. An empty list gives {}, whose cardinality of 0 kSpecies reads as no limit.
  std::string out = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char ch : items[i]) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    out += '"';
  }
  return out + "}";
}
// NULL (every structure) or the ids; anything that is not an id is dropped.
std::optional<std::string> scope_param(const Scope& scope) {
  // An empty scope becomes SQL NULL, which kScope lets through for every structure.
  if (scope.empty()) return std::nullopt;
  std::vector<std::string> ids;
  for (const auto& s : scope)
    if (is_uuid(s)) ids.push_back(s);
  // A scope whose entries were all dropped must stay a filter: turning it into NULL would widen it
  // to every structure.
  if (ids.empty()) ids.push_back("00000000-0000-0000-0000-000000000000");
  return array_param(ids);
}

// The filters in the normalised form of the columns ending in _n. In the queries, an empty key
// means that level is not filtered.
struct Keys {
  std::string region, departement, commune, species;
  std::vector<std::string> sector;
  bool open = true;  // no species list and no species: harvests are not tested
};
// The sector is replaced by its list of species. open stays true only when that list and the
// species are both empty; a sector without listed species, taken alone, therefore limits nothing.
Keys keys_of(const decision::NationalFilters& f) {
  Keys k{name_key(f.region), name_key(f.departement), name_key(f.commune), name_key(f.species), {}, true};
  for (const std::string& s : decision::crop_sector(f.sector).species) k.sector.push_back(name_key(s));
  k.open = k.sector.empty() && k.species.empty();
  return k;
}

// The fragments every query is made of. Parameters: $1 scope, $2 region,
// $3 department, $4 commune, $5 sector species, $6 species.
constexpr const char* kScope = "($1::uuid[] IS NULL OR structure_id = ANY($1::uuid[]))";
// With no territorial filter, rows without a known place count too. As soon as one level is set,
// only located rows can match, and each level that is set must agree.
constexpr const char* kPlace =
    "(($2 = '' AND $3 = '' AND $4 = '') OR (located AND ($2 = '' OR region_n = $2) AND ($3 = '' OR departement_n = $3) "
    "AND ($4 = '' OR commune_n = $4)))";
// Both tests must hold, so a species outside the chosen sector's list matches nothing.
constexpr const char* kSpecies =
    "((cardinality($5::text[]) = 0 OR espece_n = ANY($5::text[])) AND ($6 = '' OR espece_n = $6))";
// Rows in the order one store holding every structure would list them.
constexpr const char* kFirst = "min(structure_id::text || ':' || lpad(position::text, 10, '0'))";

// The order here is the numbering $1 to $6 the fragments expect. A query that needs more values
// appends them, starting at $7.
Params base(const Scope& scope, const Keys& k) {
  return {scope_param(scope), k.region, k.departement, k.commune, array_param(k.sector), k.species};
}
// Joins constant text and placeholders only; filter values travel as parameters and never through
// here.
std::string sql(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (auto p : parts) s += p;
  return s;
}

// A recursive WITH entry `name` holding, for each distinct value of `keys`
// among the rows of `collection` (a parameter) that `kept` keeps, its first row
// by primary key (structure, then position) with the `carried` columns. A skip scan over an index
// beginning with (collection, keys…, structure_id, position): one probe per
// distinct value, however many rows hold it (migration 0003).
std::string first_rows(std::string_view name, std::string_view collection, std::string_view kept,
                       const std::vector<std::string_view>& keys, std::string_view carried) {
  // Builds the key list twice, for example "region_n, commune_n" and "s.region_n, s.commune_n".
  // Inside the lateral query the bare names mean the row of facts being read, and the s. names
  // mean the row found by the previous step.
  std::string list, previous;
  for (auto k : keys) {
    list += std::string(list.empty() ? "" : ", ") + std::string(k);
    previous += std::string(previous.empty() ? "" : ", ") + "s." + std::string(k);
  }
  // This SELECT serves as both the starting probe and the repeated one, so the two branches of the
  // UNION have the same columns and conditions.
  const std::string row = sql({"SELECT ", list, ", structure_id, position, ", carried, " FROM national.facts WHERE ",
                               kScope, " AND collection = ", collection, " AND ", kept});
  const std::string order = sql({" ORDER BY ", list, ", structure_id, position LIMIT 1"});
  // The row comparison is lexicographic, so each probe lands on the next distinct key. With keys
  // A, A, A, B, C the probes return A, B and C, and a fourth finds nothing and ends the recursion.
  // ORDER BY and LIMIT belong to each branch, hence the inner parentheses. The caller must open
  // with WITH RECURSIVE.
  return sql({name, " AS ((", row, order, ") UNION ALL SELECT n.* FROM ", name, " s, LATERAL (", row, " AND (", list,
              ") > (", previous, ")", order, ") n)"});
}
// The first row of each place of growers or farms.
std::string first_places(std::string_view name, std::string_view collection) {
  // own_departement is part of the key, so a place with rows of both sorts gives two rows;
  // server_commune_choices needs that difference. The carried columns are the names as displayed.
  return first_rows(name, collection, "is_object", {"region_n", "departement_n", "commune_n", "own_departement"},
                    "collection, departement, commune");
}

// Sorting is done here because DISTINCT ON ties the SQL order to the normalised key, not to the
// French order of the displayed names. Only the first column is read.
std::vector<std::string> french_sorted(const Result& r) {
  std::vector<std::string> out;
  for (int i = 0; i < r.rows(); ++i) out.push_back(r.text(i, 0));
  std::stable_sort(out.begin(), out.end(),
                   [](const std::string& a, const std::string& b) { return decision::french_less(a, b); });
  return out;
}

}  // namespace

std::string server_source_label(std::size_t structures) {
  return "Serveur national (" + std::to_string(structures) + " structures)";
}

// Runs six queries and stops at the first that fails, returning nothing rather than partial
// figures. Place filters apply to growers, farms, cycles and harvests; the regions table follows
// only the sector and species, and stocks and lots follow only the scope.
std::optional<decision::NationalFigures> server_national_figures(Connection& c, const decision::NationalFilters& f,
                                                                 const Scope& scope, std::string* error) {
  const Keys k = keys_of(f);
  decision::NationalFigures n;
  auto failed = [&](const Result& r) {
    if (error) *error = "Lecture du serveur national impossible : " + r.error();
    return std::nullopt;
  };
  const std::string growers = keys::maraichers, farms = keys::exploitations, cycles = keys::cultures,
                    harvests = keys::production, stocks = keys::stocks, lots = keys::transformation;

  // Growers and farms on their own places.
  Result gf = c.query(sql({"SELECT collection = $5, count(*), coalesce(sum(surface), 0) FROM national.facts WHERE ",
                           kScope, " AND collection IN ($5, $6) AND is_object AND ", kPlace, " GROUP BY collection"}),
                      {scope_param(scope), k.region, k.departement, k.commune, growers, farms});
  // In this query $5 and $6 are collection names, not species. That works because kScope and
  // kPlace stop at $4 and kSpecies is not used.
  if (!gf.ok()) return failed(gf);
  // A collection with no matching row gives no group, so its count keeps its initial value. The
  // surface is taken from farms only.
  for (int i = 0; i < gf.rows(); ++i) {
    if (gf.boolean(i, 0)) n.growers = static_cast<std::size_t>(gf.integer(i, 1));
    else {
      n.farms = static_cast<std::size_t>(gf.integer(i, 1));
      n.site_area = gf.number(i, 2);
    }
  }

  // Ongoing crop cycles of the sector and species, by species label.
  Params p = base(scope, k);
  // Becomes $7. In kFirst the position is padded to ten digits so that text order follows number
  // order: 9 becomes 0000000009 and sorts before 0000000010, whereas "10" would sort before "9".
  p.push_back(cycles);
  // Summed per structure first: the order of first appearance is then taken over a few rows per structure.
  Result areas = c.query(
      sql({"SELECT label, sum(n), sum(s), ", kFirst, " AS first FROM (SELECT CASE WHEN espece = '' THEN 'Espèce non "
           "renseignée' ELSE espece END AS label, structure_id, min(position) AS position, count(*) AS n, sum(surface) "
           "AS s FROM national.facts WHERE ", kScope, " AND collection = $7 AND strict AND statut = 'En cours' AND ",
           kSpecies, " AND ", kPlace, " GROUP BY label, structure_id) g GROUP BY label ORDER BY first"}),
      p);
  if (!areas.ok()) return failed(areas);
  // The totals are the sums of the lines. Lines are grouped by the species as written while the
  // filter compares espece_n, so two spellings of one species give two lines that both pass.
  for (int i = 0; i < areas.rows(); ++i) {
    n.cycles += static_cast<std::size_t>(areas.integer(i, 1));
    n.area += areas.number(i, 2);
    n.areas.push_back({areas.text(i, 0), areas.number(i, 2), {}});
  }

  // Harvests by product and unit.
  p = base(scope, k);
  p.push_back(harvests);
  // Becomes $8, the switch that lets harvests through without a species test. The unit is part of
  // the label, so quantities in different units are never added together.
  p.push_back(k.open ? "t" : "f");
  Result volumes = c.query(
      sql({"SELECT label, sum(n), sum(q), ", kFirst, " AS first FROM (SELECT CASE WHEN produit = '' THEN 'Produit non "
           "renseigné' ELSE produit END || ' · ' || unite AS label, structure_id, min(position) AS position, count(*) "
           "AS n, sum(quantite) AS q FROM national.facts WHERE ", kScope, " AND collection = $7 AND is_object AND ",
           kPlace, " AND ($8::boolean OR ", kSpecies, ") GROUP BY label, structure_id) g GROUP BY label ORDER BY first"}),
      p);
  if (!volumes.ok()) return failed(volumes);
  for (int i = 0; i < volumes.rows(); ++i) {
    n.harvests += static_cast<std::size_t>(volumes.integer(i, 1));
    n.volumes.push_back({volumes.text(i, 0), volumes.number(i, 2), {}});
  }

  // The eight regions, whatever the territorial filters.
  std::vector<std::string> region_keys;
  // region_keys and n.regions are filled side by side, and the index of a key found below is used
  // to reach its summary: keep the two in the same order and length. A region without rows keeps
  // its initial figures.
  for (const std::string& r : decision::niger_regions()) {
    region_keys.push_back(name_key(r));
    n.regions.push_back(decision::RegionSummary{r});
  }
  // Numbered on its own, with the region list as $2 and the species values as $6 and $7. That is
  // why the query spells out the species test instead of using kSpecies.
  Params rp = {scope_param(scope), array_param(region_keys), growers, farms, cycles, array_param(k.sector), k.species};
  Result regions = c.query(
      sql({"SELECT region_n, count(*) FILTER (WHERE collection = $3), count(*) FILTER (WHERE collection = $4), "
           "coalesce(sum(surface) FILTER (WHERE collection = $5), 0) FROM national.facts WHERE ", kScope,
           " AND region_n = ANY($2::text[]) AND ((collection IN ($3, $4) AND is_object) OR (collection = $5 AND "
           "strict AND located AND statut = 'En cours' AND (cardinality($6::text[]) = 0 OR espece_n = "
           "ANY($6::text[])) AND ($7 = '' OR espece_n = $7))) GROUP BY region_n"}),
      rp);
  if (!regions.ok()) return failed(regions);
  // The area is the surface of ongoing crop cycles, not that of the farms; growers and farms are
  // counted whatever the sector or species.
  for (int i = 0; i < regions.rows(); ++i) {
    auto at = std::find(region_keys.begin(), region_keys.end(), regions.text(i, 0));
    if (at == region_keys.end()) continue;
    auto& r = n.regions[static_cast<std::size_t>(at - region_keys.begin())];
    r.growers = static_cast<std::size_t>(regions.integer(i, 1));
    r.farms = static_cast<std::size_t>(regions.integer(i, 2));
    r.area = regions.number(i, 3);
  }

  // Stock lines and their alerts; transformation lots.
  Result counts = c.query(
      sql({"SELECT count(*) FILTER (WHERE collection = $2), count(*) FILTER (WHERE collection = $2 AND seuil > 0 AND "
           "quantite <= seuil), count(*) FILTER (WHERE collection = $3) FROM national.facts WHERE ", kScope,
           " AND collection IN ($2, $3) AND is_object"}),
      {scope_param(scope), stocks, lots});
  if (!counts.ok()) return failed(counts);
  // An aggregate without GROUP BY gives one row even over an empty table, so row 0 exists. A line
  // is in alert at or below a positive threshold: with a threshold of 10, a quantity of 10 counts
  // and 11 does not; a threshold of 0 never alerts.
  n.stock_lines = static_cast<std::size_t>(counts.integer(0, 0));
  n.stock_alerts = static_cast<std::size_t>(counts.integer(0, 1));
  n.transformation_lots = static_cast<std::size_t>(counts.integer(0, 2));
  Result alerts = c.query(sql({"SELECT produit, unite, quantite, seuil FROM national.facts WHERE ", kScope,
                               " AND collection = $2 AND is_object AND seuil > 0 AND quantite <= seuil "
                               "ORDER BY structure_id, position LIMIT 8"}),
                          {scope_param(scope), stocks});
  if (!alerts.ok()) return failed(alerts);
  // Holds at most eight lines, while stock_alerts counts them all. The condition is written in
  // both queries and has to stay the same in both.
  for (int i = 0; i < alerts.rows(); ++i)
    n.first_stock_alerts.push_back({alerts.text(i, 0), alerts.text(i, 1), alerts.number(i, 2), alerts.number(i, 3)});
  return n;
}

std::optional<decision::NationalView> server_national_view(Connection& c, const decision::NationalFilters& f,
                                                           const Scope& scope, std::string* error) {
  auto figures = server_national_figures(c, f, scope, error);
  if (!figures) return std::nullopt;
  return decision::national_view_of(std::move(*figures), f);
}

// Only farms supply departments, and only the region filter narrows them. DISTINCT ON keeps one
// spelling per normalised name, that of the first farm by structure and position.
std::vector<std::string> server_department_choices(Connection& c, const decision::NationalFilters& f,
                                                   const Scope& scope) {
  // A department's first farm is the first of its places' first farms.
  Result r = c.query(sql({"WITH RECURSIVE ", first_places("farms", "$2"),
                          " SELECT DISTINCT ON (departement_n) departement FROM farms WHERE departement_n <> '' AND "
                          "($3 = '' OR region_n = $3) ORDER BY departement_n, structure_id, position"}),
                     {scope_param(scope), std::string(keys::exploitations), name_key(f.region)});
  return french_sorted(r);
}

// Suppose department D is chosen and a farm in region R and commune C belongs to D: a grower in R
// and C with no department of its own then offers C as well. "collection <> $2" is false for farms
// and false sorts first, so the farm's spelling wins when both kinds hold the same commune.
std::vector<std::string> server_commune_choices(Connection& c, const decision::NationalFilters& f, const Scope& scope) {
  // A place without a department still belongs to the chosen one when a farm
  // of the same region and commune does; farms are listed before growers.
  Result r = c.query(
      sql({"WITH RECURSIVE ", first_places("farms", "$2"), ", ", first_places("growers", "$3"),
           ", places AS (SELECT * FROM farms UNION ALL SELECT * FROM growers), in_department AS (SELECT DISTINCT "
           "region_n, commune_n FROM farms WHERE departement_n = $5) SELECT DISTINCT ON (commune_n) commune FROM places "
           "p WHERE commune_n <> '' AND ($4 = '' OR region_n = $4) AND ($5 = '' OR departement_n = $5 OR (NOT "
           "own_departement AND EXISTS (SELECT 1 FROM in_department q WHERE q.region_n = p.region_n AND q.commune_n = "
           "p.commune_n))) ORDER BY commune_n, collection <> $2, structure_id, position"}),
      {scope_param(scope), std::string(keys::exploitations), std::string(keys::maraichers), name_key(f.region),
       name_key(f.departement)});
  return french_sorted(r);
}

std::vector<std::string> server_species_choices(Connection& c, const decision::NationalFilters& f, const Scope& scope) {
  // Only the sector is carried over, so a chosen place or species does not shrink the list it is
  // picked from.
  decision::NationalFilters sector_only;
  sector_only.sector = f.sector;
  const Keys k = keys_of(sector_only);
  // "espece_n > ''": the empty name is the first, and the probes start after it.
  Result r = c.query(sql({"WITH RECURSIVE ", first_rows("species", "$2", "strict AND espece_n > ''", {"espece_n"}, "espece"),
                          " SELECT espece FROM species WHERE cardinality($3::text[]) = 0 OR espece_n = ANY($3::text[])"}),
                     {scope_param(scope), std::string(keys::cultures), array_param(k.sector)});
  return french_sorted(r);
}

// The rows and flagged arrays of BiCounts follow the order of bi_source_keys; index_of turns a
// collection name from the server back into that position.
std::optional<decision::BiData> server_bi(Connection& c, const Scope& scope, std::string* error) {
  const auto& source_keys = decision::bi_source_keys();
  std::vector<std::string> all(source_keys.begin(), source_keys.end());
  decision::BiCounts counts;
  auto index_of = [&](const std::string& key) -> int {
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == key) return static_cast<int>(i);
    return -1;
  };
  // Adds up the object rows of each collection over the structures in scope. bool_or flags a
  // collection when a single structure holds it as an object or unreadable; a collection with no
  // row at all keeps its initial counts.
  Result rows = c.query(sql({"SELECT collection, sum(object_rows), bool_or(state <> 'liste') FROM national.collections "
                             "WHERE ", kScope, " AND collection = ANY($2::text[]) GROUP BY collection"}),
                        {scope_param(scope), array_param(all)});
  if (!rows.ok()) {
    if (error) *error = "Lecture du serveur national impossible : " + rows.error();
    return std::nullopt;
  }
  for (int i = 0; i < rows.rows(); ++i)
    if (int at = index_of(rows.text(i, 0)); at >= 0) {
      counts.rows[static_cast<std::size_t>(at)] = static_cast<std::size_t>(rows.integer(i, 1));
      counts.flagged[static_cast<std::size_t>(at)] = rows.boolean(i, 2);
    }
  // The collections whose figures depend on a status or an extra measure. They are read from
  // national.records because the kilograms, lost plants and yields are not copied to facts.
  const std::vector<std::string> detailed = {keys::cultures,   keys::production, keys::logistique, keys::transformation,
                                             keys::protection, keys::pepiniere,  keys::qualite};
  Result by_status = c.query(
      sql({"SELECT collection, statut, count(*), coalesce(sum(quantite_kg), 0), coalesce(sum(plants_perdus), 0), "
           "coalesce(sum(rendement), 0), count(rendement) FROM national.records WHERE ", kScope,
           " AND is_object AND collection = ANY($2::text[]) GROUP BY collection, statut"}),
      {scope_param(scope), array_param(detailed)});
  if (!by_status.ok()) {
    if (error) *error = "Lecture du serveur national impossible : " + by_status.error();
    return std::nullopt;
  }
  // Each row is one collection and status pair. Counts are taken under a status test, while
  // kilograms, yields and lost plants are added for every status. count(rendement) skips NULL:
  // yields of 80, none and 90 give a sum of 170 over 2 lots.
  for (int i = 0; i < by_status.rows(); ++i) {
    const std::string key = by_status.text(i, 0), statut = by_status.text(i, 1);
    const auto n = static_cast<std::size_t>(by_status.integer(i, 2));
    if (key == keys::cultures && statut == "En cours") counts.cycles_ongoing += n;
    if (key == keys::production) counts.kg += by_status.number(i, 3);
    if (key == keys::logistique) {
      if (statut == "Livrée") counts.deliveries_done += n;
      if (statut == "Planifiée") counts.deliveries_planned += n;
      if (statut == "En cours") counts.deliveries_ongoing += n;
    }
    if (key == keys::transformation) {
      if (statut == "Terminée") counts.lots_done += n;
      if (statut == "En cours") counts.lots_ongoing += n;
      counts.yield_sum += by_status.number(i, 5);
      counts.yield_count += static_cast<std::size_t>(by_status.integer(i, 6));
    }
    if (key == keys::protection) {
      if (statut == "Planifié") counts.treatments_planned += n;
      counts.plants_lost += by_status.number(i, 4);
    }
    if (key == keys::pepiniere && statut == "En pépinière") counts.sowings_in_nursery += n;
    if (key == keys::qualite) {
      if (statut == "Non conforme") counts.checks_failed += n;
      if (statut == "À vérifier") counts.checks_to_verify += n;
    }
  }
  return decision::bi_data_of(counts);
}

// Ages are measured from the caller's now_iso, not the server's clock. The day count holds whole
// days: an export 30 days and 1 hour old shows 30 and is flagged, one of exactly 30 days is not. A
// failure returns an empty list, so error is what tells it from a server without structures.
std::vector<StructureSummary> server_structures(Connection& c, const std::string& now_iso, std::string* error) {
  std::vector<StructureSummary> out;
  Result r = c.query(
      "SELECT structure_id, nom, coalesce(structure->>'region', ''), coalesce(exported_at::text, ''), "
      "coalesce(imported_at::text, ''), records, coalesce(extract(day FROM $1::timestamptz - exported_at), 0), "
      "coalesce($1::timestamptz - exported_at > interval '30 days', false) FROM national.structures "
      "ORDER BY nom, structure_id",
      {now_iso});
  if (!r.ok()) {
    if (error) *error = "Lecture du serveur national impossible : " + r.error();
    return out;
  }
  // The values are matched to the members of StructureSummary by position, so the SELECT list and
  // that struct must change together.
  for (int i = 0; i < r.rows(); ++i)
    out.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.text(i, 4), r.integer(i, 5),
                   r.integer(i, 6), r.boolean(i, 7)});
  return out;
}

}  // namespace jardinor::national
