#pragma once
// PDF reports: one table laid out on A4 landscape pages (title block,
// summary boxes, column headers, striped rows, footer "p / T").
//
// A report card calls
//   auto out = reports::export_report_pdf(title, structure_name, headers, rows,
//                                          summary, host_save_pdf);
// off the interface thread and shows out.message in a modal box.
// host_save_pdf wraps the host command save_report_pdf (filename,
// contentB64) and returns its answer.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reports/report_table.h"

namespace jardinor::reports {

struct PdfReport {
  std::string title;
  std::string subtitle;
  std::vector<std::string> headers;
  std::vector<Row> rows;
  std::vector<std::string> summary;  // one pale box per line, above the table
  // Footer time stamp, dd/mm/yyyy hh:mm:ss; empty: local time now.
  std::string generated_at;
};

struct PdfBytes {
  bool ok = false;
  std::string bytes;  // the whole PDF file
  std::string error;  // when !ok, the text shown after "Impossible d'exporter le PDF : "
  int pages = 0;
};

// Lays the report out. Fails (and keeps nothing) when a row is taller than a page.
PdfBytes build_report_pdf(const PdfReport& report);

// The file name the host accepts for a report title; unknown titles give
// "rapport-general-jardinor.pdf".
std::string pdf_file_name_for_title(std::string_view title);

// Standard base64 with padding.
std::string base64_encode(std::string_view bytes);

// What the host answers to save_report_pdf.
struct PdfSaveAnswer {
  bool ok = false;
  std::string path;
  bool opened = false;
  std::string error;  // the host's French text when !ok
};
using SavePdfFn =
    std::function<PdfSaveAnswer(const std::string& filename, const std::string& bytes, const std::string& content_b64)>;

struct ExportOutcome {
  bool ok = false;
  std::string message;  // ready for the message box
  std::string path;     // where the file went, when ok
};

// Lays out, encodes, saves through `save`, and words the outcome:
// "PDF enregistré et ouvert : …", "PDF enregistré : …" or
// "Impossible d'exporter le PDF : …".
ExportOutcome export_report_pdf(const std::string& title, const std::string& subtitle,
                                const std::vector<std::string>& headers, const std::vector<Row>& rows,
                                const std::vector<std::string>& summary, const SavePdfFn& save);
ExportOutcome export_report_pdf(const PdfReport& report, const SavePdfFn& save);

// Texts of the outcomes, for callers that save in their own way.
std::string pdf_saved_message(const std::string& path, bool opened);
std::string pdf_failed_message(const std::string& error);

// Text of the refusal of an over-tall row, as the export shows it.
inline constexpr const char* kRowTooTallError = "Error: Une ligne du rapport est trop longue pour une page PDF.";

}  // namespace jardinor::reports
