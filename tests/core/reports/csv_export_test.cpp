/*
 * Pins the exact bytes of CSV reports and the wording users see after a CSV export or a print
 * request. The CSV tests compare whole strings built from literal headers and cells. The export
 * and print tests pass lambdas in place of the host: the code under test hands them its content,
 * and their answer is turned into the outcome message. No file is written and no browser is
 * started here.
 */
#include "core/reports/csv_export.h"

#include <gtest/gtest.h>

#include "core/reports/printable.h"

namespace jardinor::reports {
namespace {

// UTF-8 form of U+FEFF. It opens the whole text once, so csv_text expectations start with it and
// csv_field expectations do not.
const std::string kBom = "\xEF\xBB\xBF";

// CRLF stands between rows and not after the last one, so a report without rows is the header line
// alone with no line break.
TEST(CsvExport, FileLayout) {
  EXPECT_EQ(csv_text({"Code", "Nom"}, {}), kBom + "\"Code\";\"Nom\"");
  EXPECT_EQ(csv_text({"Code", "Nom"}, {{"MAR-0001", "Awa"}, {"MAR-0002", "Issa"}}),
            kBom + "\"Code\";\"Nom\"\r\n\"MAR-0001\";\"Awa\"\r\n\"MAR-0002\";\"Issa\"");
  // Rows keep their own field count; absent cells are empty fields.
  EXPECT_EQ(csv_text({"A", "B", "C"}, {{"x"}, {Cell(), 2, "y", "z"}}),
            kBom + "\"A\";\"B\";\"C\"\r\n\"x\"\r\n\"\";\"2\";\"y\";\"z\"");
}

// A text gets a leading apostrophe when its first character after blanks and control characters is
// =, +, - or @. The cell's type decides, not its look: the text "-5" becomes '-5 while the number
// -5 stays as it is. Inner quotes are doubled as well, so ="x" ends up as "'=""x""".
TEST(CsvExport, Fields) {
  struct Case {
    Cell cell;
    const char* field;
  };
  for (const Case& c : std::vector<Case>{
           {Cell("=SOMME(A1)"), "\"'=SOMME(A1)\""},
           {Cell(" +33 6"), "\"' +33 6\""},
           {Cell("-5"), "\"'-5\""},
           {Cell(-5), "\"-5\""},
           {Cell(-0.5), "\"-0.5\""},
           {Cell("@cmd"), "\"'@cmd\""},
           {Cell("\u00A0\u202F=1"), "\"'\u00A0\u202F=1\""},
           {Cell("\t\x01=1"), "\"'\t\x01=1\""},
           {Cell("\n-x"), "\"'\n-x\""},
           {Cell("a-b"), "\"a-b\""},
           {Cell("x=1"), "\"x=1\""},
           {Cell("Dit \"bio\"; frais\r\nligne 2"), "\"Dit \"\"bio\"\"; frais\r\nligne 2\""},
           {Cell("=\"x\""), "\"'=\"\"x\"\"\""},
           {Cell(), "\"\""},
           {Cell(""), "\"\""},
           {Cell(1234.5), "\"1234.5\""},
           {Cell("1\u202F234,5 FCFA"), "\"1\u202F234,5 FCFA\""},
       })
    EXPECT_EQ(csv_field(c.cell), c.field) << c.field;
  // Headers are texts too.
  EXPECT_EQ(csv_text({"=A"}, {}), kBom + "\"'=A\"");
}

TEST(CsvExport, ExportSavesThroughTheHostAndWordsTheOutcome) {
  std::string name, content;
  // The host may save under another name than the one asked for, so the message must quote the
  // path from the answer (…-1.csv) and not the requested name.
  auto out = export_report_csv("cultures-jardinor.csv", {"Code"}, {{"CUL-0001"}},
                               [&](const std::string& n, const std::string& c) {
                                 name = n;
                                 content = c;
                                 return CsvSaveAnswer{true, "/home/a/Downloads/cultures-jardinor-1.csv", ""};
                               });
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(name, "cultures-jardinor.csv");
  EXPECT_EQ(content, kBom + "\"Code\"\r\n\"CUL-0001\"");
  EXPECT_EQ(out.message, "CSV enregistré : /home/a/Downloads/cultures-jardinor-1.csv");
  out = export_report_csv("x.csv", {"Code"}, {}, [](const std::string&, const std::string&) {
    return CsvSaveAnswer{false, "", "Nom de CSV invalide ou contenu trop volumineux"};
  });
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.message, "Impossible d'enregistrer le CSV : Nom de CSV invalide ou contenu trop volumineux");
}

TEST(PrintableDocument, EscapeHtml) {
  EXPECT_EQ(escape_html("<b>Awa</b> & l'épicerie \"Sahel\""),
            "&lt;b&gt;Awa&lt;/b&gt; &amp; l&#039;épicerie &quot;Sahel&quot;");
  // An ampersand that already starts an entity is escaped again, so text must go through
  // escape_html just once on its way into a page.
  EXPECT_EQ(escape_html("&lt;"), "&amp;lt;");
  EXPECT_EQ(escape_html(Record(nullptr)), "");
  EXPECT_EQ(escape_html(Record(12.5)), "12.5");
  EXPECT_EQ(escape_html(Record("<i>")), "&lt;i&gt;");
}

TEST(PrintableDocument, InvoiceAndReceiptGoThroughTheHostWithTheirKind) {
  std::vector<std::string> calls;
  // Empty means the document opened; a text is the reason it did not. The lambda captures it by
  // reference, so assigning it between calls turns the same host from success to failure.
  std::optional<std::string> answer;
  OpenDocumentFn open = [&](const std::string& html, const std::string& ref, const std::string& kind) {
    calls.push_back(kind + "|" + ref + "|" + html);
    return answer;
  };
  auto out = print_invoice("<!doctype html><p>x</p>", "VTE-0001", open);
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.message,
            "Document ouvert pour impression. Sur Mac : Cmd + P, puis PDF > Enregistrer au format PDF. Sur Windows : "
            "Ctrl + P, puis Enregistrer en PDF. Aucune vente, aucun culture ni aucun stock n’a été modifié.");
  // The receipt reports success as nullopt and failure as a message, whereas print_invoice returns
  // an outcome with text in both cases.
  EXPECT_EQ(print_receipt("<!doctype html>", "REC-0003", open), std::nullopt);
  answer = "Navigateur indisponible : introuvable";
  out = print_invoice("<!doctype html>", "VTE-0001", open);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.message, "Impossible d’ouvrir le document imprimable : Navigateur indisponible : introuvable");
  EXPECT_EQ(print_receipt("<!doctype html>", "REC-0003", open),
            "Impossible d'ouvrir le reçu : Navigateur indisponible : introuvable");
  // Failed openings reach the host too, hence four calls. The assertion stops the test before the
  // indexing below could run past the end.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], "Facture|VTE-0001|<!doctype html><p>x</p>");
  EXPECT_EQ(calls[1], "Reçu|REC-0003|<!doctype html>");
}

}  // namespace
}  // namespace jardinor::reports
