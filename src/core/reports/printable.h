#pragma once
// Printable commercial documents (invoice, receipt): the escaping of every
// value put into their HTML, and the way they are opened for printing.
//
// The sales screen builds its page with escape_html(...) around each value,
// then calls
//   auto out = reports::print_invoice(html, sale_code, host_open_document);
// and shows out.message; the receipts screen calls print_receipt and shows
// the returned message only on failure. host_open_document wraps the host
// command open_commercial_document (html, reference, kind).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/model/record.h"
#include "core/reports/pdf_report.h"  // ExportOutcome

namespace jardinor::reports {

// & < > " ' become &amp; &lt; &gt; &quot; &#039; (in that order).
std::string escape_html(std::string_view text);
inline std::string escape_html(const std::string& text) { return escape_html(std::string_view(text)); }
inline std::string escape_html(const char* text) { return escape_html(std::string_view(text ? text : "")); }
// A stored value: null → "", a number as a script prints it, a text escaped.
std::string escape_html(const Record& value);

// Opens the page; nullopt when it opened, otherwise the host's French text.
using OpenDocumentFn = std::function<std::optional<std::string>(const std::string& html, const std::string& reference,
                                                                const std::string& kind)>;

std::optional<std::string> open_printable_document(const std::string& html, const std::string& reference,
                                                   const std::string& kind, const OpenDocumentFn& open);

// Kind "Facture"; the message says how to print, or why it did not open.
ExportOutcome print_invoice(const std::string& html, const std::string& sale_code, const OpenDocumentFn& open);
// Kind "Reçu"; nullopt on success (nothing is shown), else the failure message.
std::optional<std::string> print_receipt(const std::string& html, const std::string& receipt_code,
                                         const OpenDocumentFn& open);

std::string invoice_opened_message();
std::string invoice_failed_message(const std::string& error);
std::string receipt_failed_message(const std::string& error);

}  // namespace jardinor::reports
