/*
 * Produces PDF, CSV and printed documents through the host's savers and opener, away from the
 * interface thread. Each function gives run_off_thread() two steps: the first writes a shared
 * result on the worker, the second reads it on the interface thread and shows the message. The
 * second starts only once the first has finished, so the result needs no lock.
 */
#include "ui/kit/exports.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrent>
#include <memory>

#include "core/reports/csv_export.h"
#include "core/reports/printable.h"
#include "host/bridges.h"
#include "ui/kit/host_call.h"
#include "ui/kit/message_box.h"

namespace jardinor::ui {

// The watcher is a child of `receiver`: if that is destroyed, `then` is dropped, but work already
// started still runs to its end. `work` must therefore own what it uses and touch no widget.
void run_off_thread(QObject* receiver, std::function<void()> work, std::function<void()> then) {
  if (host_calls_synchronous()) {
    work();
    if (then) then();
    return;
  }
  auto* watcher = new QFutureWatcher<void>(receiver);
  QObject::connect(watcher, &QFutureWatcher<void>::finished, receiver, [watcher, then] {
    if (then) then();
    watcher->deleteLater();
  });
  // Set after the connection, so that even very short work cannot finish unnoticed.
  watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void export_pdf(QWidget* parent, reports::PdfReport report, std::function<void(const reports::ExportOutcome&)> done) {
  // Shared by both steps because this function returns before the worker is done, and the worker
  // may outlive `parent`.
  auto out = std::make_shared<reports::ExportOutcome>();
  run_off_thread(
      parent, [out, report = std::move(report)] { *out = reports::export_report_pdf(report, host::pdf_saver()); },
      [parent, out, done] {
        message_box::inform(parent, QStringLiteral("Export PDF"), QString::fromStdString(out->message));
        if (done) done(*out);
      });
}

void export_csv(QWidget* parent, std::string filename, std::vector<std::string> headers,
                std::vector<reports::Row> rows, std::function<void(const reports::ExportOutcome&)> done) {
  auto out = std::make_shared<reports::ExportOutcome>();
  run_off_thread(
      parent,
      [out, filename = std::move(filename), headers = std::move(headers), rows = std::move(rows)] {
        *out = reports::export_report_csv(filename, headers, rows, host::csv_saver());
      },
      [parent, out, done] {
        message_box::inform(parent, QStringLiteral("Export CSV"), QString::fromStdString(out->message));
        if (done) done(*out);
      });
}

void print_invoice(QWidget* parent, std::string html, std::string sale_code) {
  auto out = std::make_shared<reports::ExportOutcome>();
  run_off_thread(
      parent,
      [out, html = std::move(html), code = std::move(sale_code)] {
        *out = reports::print_invoice(html, code, host::document_opener());
      },
      [parent, out] { message_box::inform(parent, QStringLiteral("Facture"), QString::fromStdString(out->message)); });
}

void print_receipt(QWidget* parent, std::string html, std::string receipt_code) {
  auto out = std::make_shared<std::optional<std::string>>();
  run_off_thread(
      parent,
      [out, html = std::move(html), code = std::move(receipt_code)] {
        *out = reports::print_receipt(html, code, host::document_opener());
      },
      [parent, out] {
        // `*out` is the optional and `**out` its message.
        if (*out) message_box::warn(parent, QStringLiteral("Reçu"), QString::fromStdString(**out));
      });
}

}  // namespace jardinor::ui
