/*
 * Renders invoices from a hand-built sale and searches the resulting HTML for texts that must or
 * must not appear. No store is involved: invoice_html gets the sale, a heading name and a crop
 * line as arguments. The first test covers escaping and the tax breakdown, the second covers sales
 * without a breakdown or without taxes, made by altering copies of the same record.
 */
#include "core/commerce/sales_documents.h"

#include <gtest/gtest.h>

using namespace jardinor;
using namespace jardinor::commerce;

namespace {

// The amounts agree with each other: 2.5 × 150 = 375 before tax, 18 % of it is 67.5, rounded to
// 68, and 375 + 68 = 443. The client, product and fiscal identifier contain markup characters on
// purpose, to exercise the escaping.
Record sale_with_fiscal() {
  return Record{{"id", "v1"},         {"code", "VTE-0007"},   {"date", "2026-03-15"},
                {"client", "<b>O'Neil & fils</b>"}, {"nature", "Produit"}, {"produit", "Tomate \"ronde\""},
                {"quantite", 2.5},    {"unite", "kg"},        {"prixUnitaire", 150},
                {"total", 443},       {"paiement", "Espèces"}, {"createdAt", "2026-03-15T09:30:00.000Z"},
                {"fiscal", Record{{"pays", "Niger"}, {"identifiantFiscal", "NIF<1>"}, {"ht", 375},
                                  {"taxes", {Record{{"nom", "TVA"}, {"taux", 18}, {"montant", 68}}}}, {"ttc", 443}}}};
}

TEST(Invoice, EveryValueIsTextAndTheBreakdownIsShown) {
  const std::string html = invoice_html(sale_with_fiscal(), "Coopérative <Saga>", "");
  // rfind with position 0 can match at the very start and nowhere else, so the doctype must be the
  // first thing in the document.
  EXPECT_EQ(html.rfind("<!doctype html>", 0), 0u);
  EXPECT_NE(html.find("<html lang=\"fr\">"), std::string::npos);
  EXPECT_NE(html.find("<title>Facture VTE-0007</title>"), std::string::npos);
  // The ampersand must be escaped once. Replacing it after the angle brackets would turn &lt; into
  // &amp;lt;.
  EXPECT_NE(html.find("&lt;b&gt;O&#039;Neil &amp; fils&lt;/b&gt;"), std::string::npos);
  // The escaped name could appear in one place and the raw one in another, so the raw form is
  // searched for separately.
  EXPECT_EQ(html.find("<b>O'Neil"), std::string::npos);
  EXPECT_NE(html.find("Coopérative &lt;Saga&gt;"), std::string::npos);
  EXPECT_NE(html.find("Tomate &quot;ronde&quot;"), std::string::npos);
  EXPECT_NE(html.find("NIF&lt;1&gt;"), std::string::npos);
  // Niamey is one hour ahead of UTC all year, so the stored 09:30 UTC prints as 10:30.
  EXPECT_NE(html.find("15/03/2026 10:30:00"), std::string::npos);  // local time in Niamey
  // The tax line joins the stored name and rate. The quantity keeps its decimal point here, while
  // the sales screen writes a comma.
  for (const char* text : {"FACTURE", "Document commercial établi hors connexion", "<th>Produit</th>",
                           "Montant HT</th>", "Montant hors taxes", "TVA (18 %)", "68 FCFA", "TOTAL TTC", "443 FCFA",
                           "2.5 kg", "Mode de paiement déclaré : Espèces", "Pays : Niger",
                           "Identifiant fiscal déclaré lors de la vente : ", "@page{size:A4 portrait;margin:14mm 15mm}",
                           "Document établi à partir de la vente VTE-0007. Il ne constitue pas une preuve"})
    EXPECT_NE(html.find(text), std::string::npos) << text;
  // The sentence for untaxed sales must not stand beside a tax line.
  EXPECT_EQ(html.find("Aucune taxe appliquée"), std::string::npos);
}

TEST(Invoice, HistoricalSaleAndStandingSale) {
  Record old = sale_with_fiscal();
  // Without the fiscal record there is nothing to break down, so the invoice shows the stored
  // total as a historical amount and works out no taxes for it.
  old.erase("fiscal");
  old["nature"] = "Vente sur pied";
  const std::string html = invoice_html(old, "", "Culture CUL-0001 · Tomates · 400 m² · Bas-fond");
  for (const char* text : {"ZEKORA Jardinor", "Récolte sur pied", "Montant HT / initial", "TOTAL HISTORIQUE",
                           "Vente historique : aucune ventilation fiscale enregistrée. Montant d’origine conservé.",
                           "Culture CUL-0001 · Tomates · 400 m² · Bas-fond"})
    EXPECT_NE(html.find(text), std::string::npos) << text;
  // The country is stored inside the fiscal record, so its line disappears with it.
  EXPECT_EQ(html.find("Pays :"), std::string::npos);

  Record untaxed = sale_with_fiscal();
  // An empty tax list differs from a missing fiscal record: it states that no tax applied, where
  // the historical sale has no breakdown on record. The amounts are left as they were because the
  // wording alone is checked.
  untaxed["fiscal"]["taxes"] = Record::array();
  untaxed["fiscal"]["identifiantFiscal"] = "";
  const std::string plain = invoice_html(untaxed, "", "");
  EXPECT_NE(plain.find("Aucune taxe appliquée à cette vente."), std::string::npos);
  EXPECT_EQ(plain.find("Identifiant fiscal"), std::string::npos);
}

}  // namespace
