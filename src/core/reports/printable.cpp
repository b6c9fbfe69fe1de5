/*
 * Escapes values for HTML and passes finished printable pages to an opener supplied by the caller,
 * wording the result in French. An empty optional from the opener means success, and a string
 * means failure. The page itself is forwarded unchanged, so its values must be escaped before they
 * reach the print functions.
 */
#include "core/reports/printable.h"

#include "core/reports/report_table.h"

namespace jardinor::reports {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        // Both quote characters are replaced, so a value can also stand inside a quoted attribute.
        out += "&#039;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Goes through Cell so that a value reads the same in a printed document as in a report.
std::string escape_html(const Record& value) { return escape_html(cell_text(cell_from(value))); }

std::optional<std::string> open_printable_document(const std::string& html, const std::string& reference,
                                                   const std::string& kind, const OpenDocumentFn& open) {
  // Calling an empty std::function would throw; this text reaches the user through the failure
  // message instead.
  if (!open) return std::string("ouverture indisponible");
  return open(html, reference, kind);
}

std::string invoice_opened_message() {
  return "Document ouvert pour impression. Sur Mac : Cmd + P, puis PDF > Enregistrer au format PDF. Sur Windows : "
         "Ctrl + P, puis Enregistrer en PDF. Aucune vente, aucun culture ni aucun stock n’a été modifié.";
}
std::string invoice_failed_message(const std::string& error) {
  return "Impossible d’ouvrir le document imprimable : " + error;
}
std::string receipt_failed_message(const std::string& error) { return "Impossible d'ouvrir le reçu : " + error; }

ExportOutcome print_invoice(const std::string& html, const std::string& sale_code, const OpenDocumentFn& open) {
  ExportOutcome out;
  // Tests the optional, not its text: an empty error string still counts as a failure.
  if (auto error = open_printable_document(html, sale_code, "Facture", open)) {
    out.message = invoice_failed_message(*error);
    return out;
  }
  out.ok = true;
  out.message = invoice_opened_message();
  return out;
}

std::optional<std::string> print_receipt(const std::string& html, const std::string& receipt_code,
                                         const OpenDocumentFn& open) {
  if (auto error = open_printable_document(html, receipt_code, "Reçu", open)) return receipt_failed_message(*error);
  return std::nullopt;
}

}  // namespace jardinor::reports
