#pragma once
// CSV reports for spreadsheets: UTF-8 with a byte-order mark, ";" between
// fields, CRLF between records, every field quoted, formula guard on texts.
//
// A report card calls
//   auto out = reports::export_report_csv("cultures-jardinor.csv", headers, rows, host_save_csv);
// and shows out.message in a modal box. host_save_csv wraps the host command
// save_report_csv (filename, content) and returns its answer.
#include <functional>
#include <string>
#include <vector>

#include "core/reports/pdf_report.h"  // ExportOutcome
#include "core/reports/report_table.h"

namespace jardinor::reports {

// One field as written: guarded (texts only), quotes doubled, between quotes.
std::string csv_field(const Cell& cell);

// The whole file: BOM, the header record, then one record per row (as many
// fields as the row has cells), joined by CRLF, no line end after the last.
std::string csv_text(const std::vector<std::string>& headers, const std::vector<Row>& rows);

struct CsvSaveAnswer {
  bool ok = false;
  std::string path;
  std::string error;  // the host's French text when !ok
};
using SaveCsvFn = std::function<CsvSaveAnswer(const std::string& filename, const std::string& content)>;

// "CSV enregistré : {chemin}" or "Impossible d'enregistrer le CSV : {erreur}".
ExportOutcome export_report_csv(const std::string& filename, const std::vector<std::string>& headers,
                                const std::vector<Row>& rows, const SaveCsvFn& save);

std::string csv_saved_message(const std::string& path);
std::string csv_failed_message(const std::string& error);

}  // namespace jardinor::reports
