/*
 * Wraps host commands as callbacks for the core's writers. Each lambda packs its arguments into a
 * record, sends it through call_host by command name and unpacks the result into the answer type
 * its caller expects. On a refusal the error text is passed on and the path fields keep their
 * defaults.
 */
#include "host/bridges.h"

#include "host/commands.h"

namespace jardinor::host {

store::SaveBackupFn backup_saver() {
  return [](const std::string& contenu, const std::string& horodatage, const std::string& motif) {
    auto r = call_host("save_backup", Record{{"contenu", contenu}, {"horodatage", horodatage}, {"motif", motif}});
    store::BackupSaveAnswer a;
    a.ok = r.ok;
    a.error = r.error;
    if (r.ok) {
      a.path = text_of(r.answer, "path");
      a.dossier = text_of(r.answer, "dossier");
    }
    return a;
  };
}

reports::SavePdfFn pdf_saver() {
  return [](const std::string& filename, const std::string&, const std::string& content_b64) {
    auto r = call_host("save_report_pdf", Record{{"filename", filename}, {"contentB64", content_b64}});
    reports::PdfSaveAnswer a;
    a.ok = r.ok;
    a.error = r.error;
    if (r.ok) {
      a.path = text_of(r.answer, "path");
      // Looks for the flag only in an object, since value() throws on other JSON types; a missing
      // flag reads as not opened.
      a.opened = r.answer.is_object() && r.answer.value("opened", false);
    }
    return a;
  };
}

reports::SaveCsvFn csv_saver() {
  return [](const std::string& filename, const std::string& content) {
    auto r = call_host("save_report_csv", Record{{"filename", filename}, {"content", content}});
    reports::CsvSaveAnswer a;
    a.ok = r.ok;
    a.error = r.error;
    if (r.ok && r.answer.is_string()) a.path = r.answer.get<std::string>();
    return a;
  };
}

reports::OpenDocumentFn document_opener() {
  return [](const std::string& html, const std::string& reference, const std::string& kind) -> std::optional<std::string> {
    auto r = call_host("open_commercial_document", Record{{"html", html}, {"reference", reference}, {"kind", kind}});
    // Here an empty optional means success, and a text is the reason for failure.
    if (r.ok) return std::nullopt;
    return r.error;
  };
}

}  // namespace jardinor::host
