#pragma once
// The fifteen ready-made reports of the "Rapports" module: the values several
// reports share, the cards, and each report's table (columns, rows, summary
// lines, file names). Tables are built from the held collections as stored;
// nothing here writes.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/record.h"
#include "core/production/kept_facts.h"
#include "core/reports/report_table.h"
#include "core/store/held.h"

namespace jardinor::store {
class Collections;
}

namespace jardinor::reports {

// The collections the reports read: objects only, in stored order. The lists
// are shared and immutable, so a snapshot can be handed to a worker thread.
struct ReportSources {
  std::string structure_name;
  std::string today;  // YYYY-MM-DD; its year is "this year"
  std::vector<store::SharedCollection> held;  // keeps the pointed records alive
  // Whole lists for the cycle state and the plot availability.
  store::SharedCollection all_cycles, all_protection, all_observations, all_production;
  // Of the three lists above, kept beside the held collections when read
  // from them; computed from the lists when null.
  production::ScannedInterventions scanned;
  std::shared_ptr<const production::ObservedByCycle> observed;
  std::shared_ptr<const production::HarvestsByCycle> harvested;
  std::vector<const Record*> maraichers, exploitations, parcelles, cultures, protection, semences, pepiniere,
      observations, irrigation, production, stocks, ventes, encaissements, achats, finances;
};
ReportSources read_report_sources(store::Collections& data, std::string_view today);

// Values several reports share.
struct SharedValues {
  std::size_t active_parcels = 0;
  double active_parcel_area = 0;
  std::size_t ongoing_cycles = 0;
  double area_under_crops = 0;
  std::string breakdown;  // "Tomate : 300 m² · Oignon : 120 m²" or "aucune"
  double expected_harvest = 0;
  double harvested_this_year_kg = 0;
  double plants_lost_this_year = 0;
  double estimated_harvest_value = 0;
  std::string harvest_quantities;  // "120 kg · 4 caisses" or "0"
  std::size_t products_in_stock = 0;
  std::size_t stock_alerts = 0;
  double receipts = 0, expenses = 0, balance = 0;
  double farm_area = 0;
};
SharedValues shared_values(const ReportSources& s);

inline constexpr std::size_t kReportCount = 15;

struct ReportCard {
  std::string title, icon, description;
};
std::vector<ReportCard> report_cards(const ReportSources& s, const SharedValues& v);

// What one report writes: the PDF (title, structure name as subtitle,
// summary boxes) and the CSV (file name), over the same columns and rows.
struct ReportTable {
  std::string pdf_title;
  std::string csv_file;
  std::vector<std::string> headers;
  std::vector<Row> rows;
  std::vector<std::string> summary;
};
// `index` in card order, 0 (general report) to 14 (finances).
ReportTable report_table(std::size_t index, const ReportSources& s, const SharedValues& v);
std::size_t report_row_count(std::size_t index, const ReportSources& s);

struct ReportTile {
  std::string label, value, small;
};
std::vector<ReportTile> report_tiles(const ReportSources& s, const SharedValues& v);

}  // namespace jardinor::reports
