#pragma once
// The national and business-intelligence views over every structure of the
// national server: each figure is a query over the typed columns, with the
// same rules as the local views (their formatting is shared: national_view_of,
// bi_data_of). A structure filter narrows every query to the chosen ones.
#include <optional>
#include <string>
#include <vector>

#include "core/decision/bi.h"
#include "core/decision/national.h"
#include "national/pg.h"

namespace jardinor::national {

// Structure ids to keep; empty: every structure.
using Scope = std::vector<std::string>;

std::optional<decision::NationalFigures> server_national_figures(Connection& c, const decision::NationalFilters& f,
                                                                 const Scope& scope, std::string* error);
std::optional<decision::NationalView> server_national_view(Connection& c, const decision::NationalFilters& f,
                                                           const Scope& scope, std::string* error);
// The filters' choices, as the local screen lists them (first spelling, French order).
std::vector<std::string> server_department_choices(Connection& c, const decision::NationalFilters& f,
                                                   const Scope& scope);
std::vector<std::string> server_commune_choices(Connection& c, const decision::NationalFilters& f, const Scope& scope);
std::vector<std::string> server_species_choices(Connection& c, const decision::NationalFilters& f, const Scope& scope);

std::optional<decision::BiData> server_bi(Connection& c, const Scope& scope, std::string* error);

// The structures known to the server and when each last sent a package.
struct StructureSummary {
  std::string id, nom, region;
  std::string exported_at, imported_at;  // "2026-03-01 08:00:00+00"
  long long records = 0;
  long long days_silent = 0;  // whole days since its last export
  bool silent = false;        // more than 30 days
};
std::vector<StructureSummary> server_structures(Connection& c, const std::string& now_iso, std::string* error);

// "Serveur national (N structures)"
std::string server_source_label(std::size_t structures);

}  // namespace jardinor::national
