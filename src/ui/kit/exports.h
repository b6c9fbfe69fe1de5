#pragma once
// Reports and documents leave the window off the interface thread; the
// outcome comes back as a message box (reports, invoices) or, for receipts,
// only when something went wrong.
#include <QString>
#include <functional>

#include "core/reports/pdf_report.h"
#include "core/reports/report_table.h"

class QWidget;

namespace jardinor::ui {

// `done` (optional) receives the outcome after the message box is shown.
void export_pdf(QWidget* parent, reports::PdfReport report,
                std::function<void(const reports::ExportOutcome&)> done = {});
void export_csv(QWidget* parent, std::string filename, std::vector<std::string> headers,
                std::vector<reports::Row> rows, std::function<void(const reports::ExportOutcome&)> done = {});
void print_invoice(QWidget* parent, std::string html, std::string sale_code);
void print_receipt(QWidget* parent, std::string html, std::string receipt_code);

// Runs `work` on a worker thread, then `then` on the interface thread if
// `receiver` still exists. Synchronous when host calls are (tests).
void run_off_thread(QObject* receiver, std::function<void()> work, std::function<void()> then);

}  // namespace jardinor::ui
