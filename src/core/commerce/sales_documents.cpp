/*
 * Builds two complete HTML pages as strings: the invoice of a sale and the receipt of one payment.
 * Both functions only read the records they are given and append to a local string, so they write
 * nothing and keep no state between calls. Stored values reach the page through the small helpers
 * below, which escape them for HTML; the static markup is appended as it stands. The invoice
 * prints the amounts recorded in the sale, while the receipt also works out a balance from the
 * list of receipts.
 */
#include "core/commerce/sales_documents.h"

#include <algorithm>

#include "core/commerce/receipts.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/reports/printable.h"

namespace jardinor::commerce {
namespace {

using reports::escape_html;

// Takes the raw record value, so callers can pass the result of value(key, Record()) directly: a
// missing key arrives here as a null record. The result is already escaped and must not be escaped
// again.
std::string money(const Record& value) { return escape_html(model::format_number(model::to_number(value), 3) + " FCFA"); }
std::string money(double value) { return escape_html(model::format_number(value, 3) + " FCFA"); }

// Returns escaped text ready to append. A missing field, or a record that is not an object, gives
// an empty string, so the page shows a blank cell.
std::string field(const Record& r, const char* name) {
  auto it = r.is_object() ? r.find(name) : r.end();
  return it == r.end() ? std::string() : escape_html(*it);
}

std::string name_or_default(const std::string& structure_name) {
  return structure_name.empty() ? std::string("ZEKORA Jardinor") : structure_name;
}

// Keeps the first ten characters of the formatted instant, the dd/mm/yyyy part, and drops the
// time. A shorter or empty result passes through unchanged, since substr starts at 0.
std::string local_date(const Record& sale) { return model::format_instant(text_of(sale, "createdAt")).substr(0, 10); }

}  // namespace

// Appends the page from top to bottom in one pass. Whether the sale holds a "fiscal" object
// decides the amounts: with it, the page shows the pre-tax amount, one line per tax and a
// tax-inclusive total; without it, the recorded total stands alone under a historical label.
// `cycle_line` must be plain text, because it is escaped here.
std::string invoice_html(const Record& sale, const std::string& structure_name, const std::string& cycle_line) {
  const Record* fiscal = field_of(sale, "fiscal");
  // A "fiscal" field that is present but not an object counts as absent, so the later reads
  // through the pointer are made on an object only.
  const bool has_fiscal = fiscal && fiscal->is_object();
  // Changes only the heading of the product column. The cycle detail depends on `cycle_line` being
  // non-empty, not on this flag.
  const bool standing = text_of(sale, "nature") == "Vente sur pied";
  // Escaped once here, then reused in the title, the header, the reference card and the footer.
  const std::string code = escape_html(text_of(sale, "code"));
  std::string h;
  h.reserve(6000);
  h += "<!doctype html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Facture " + code + "</title>\n<style>\n";
  // The styles are inline so the page needs no other file. The print-color-adjust rules ask the
  // browser to keep the green backgrounds on paper, and the break-inside rules keep each block
  // from being split between two pages.
  h += "@page{size:A4 portrait;margin:14mm 15mm}\n"
       "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}\n"
       "body{font:12px/1.45 Arial,Helvetica,sans-serif;color:#173021;background:#fff;margin:0}\n"
       ".sheet{max-width:190mm;margin:0 auto}\n"
       "header{display:flex;justify-content:space-between;border-bottom:2px solid #087744;padding-bottom:8px}\n"
       ".org{color:#087744;font-size:18px;font-weight:bold}\n.muted{color:#5b6b60}\n"
       "h1{margin:0;font-size:20px;text-align:right}\n.right{text-align:right}\n"
       ".cards{display:flex;gap:12px;margin:14px 0}\n.card{flex:1;border:1px solid #d5e3da;border-radius:6px;padding:8px}\n"
       "table{width:100%;border-collapse:collapse}\nth{background:#e8f3ec;text-align:left;padding:6px}\n"
       "td{padding:6px;border-bottom:1px solid #e3e9e5;vertical-align:top}\n.num{text-align:right}\n"
       ".small{font-size:10px;color:#6b7a70}\n.amounts{width:58%;margin-left:auto;margin-top:12px}\n"
       ".amounts div{display:flex;justify-content:space-between;padding:3px 0}\n"
       ".grand{background:#e8f3ec;border-top:2px solid #087744;font-weight:bold;font-size:14px;padding:6px}\n"
       "footer{margin-top:18px;font-size:10px;color:#5b6b60}\n"
       "header,.cards,table,.amounts,.extra,footer{break-inside:avoid;page-break-inside:avoid}\n"
       "</style></head><body><div class=\"sheet\">\n";
  h += "<header><div><div class=\"org\">" + escape_html(name_or_default(structure_name)) +
       "</div><div class=\"muted\">Document commercial établi hors connexion</div></div>";
  h += "<div class=\"right\"><h1>FACTURE</h1><div><b>" + code + "</b></div><div>" + escape_html(local_date(sale)) +
       "</div></div></header>\n";
  h += "<section class=\"cards\"><div class=\"card\"><div class=\"muted\">Client</div><div>" + field(sale, "client") +
       "</div></div><div class=\"card\"><div class=\"muted\">Référence et date</div><div><b>" + code + "</b></div><div>" +
       escape_html(model::format_instant(text_of(sale, "createdAt"))) + "</div></div></section>\n";
  h += "<table><colgroup><col style=\"width:39%\"><col style=\"width:16%\"><col style=\"width:23%\"><col "
       "style=\"width:22%\"></colgroup><thead><tr><th>";
  h += standing ? "Récolte sur pied" : "Produit";
  h += "</th><th>Quantité</th><th class=\"num\">Prix unitaire</th><th class=\"num\">";
  h += has_fiscal ? "Montant HT" : "Montant HT / initial";
  h += "</th></tr></thead><tbody><tr><td>" + field(sale, "produit");
  if (!cycle_line.empty()) h += "<div class=\"small\">" + escape_html(cycle_line) + "</div>";
  // Without a tax breakdown there is no pre-tax amount to show, so the line falls back to the
  // sale's total, which is why the column heading also changes.
  h += "</td><td>" + field(sale, "quantite") + " " + field(sale, "unite") + "</td><td class=\"num\">" +
       money(sale.value("prixUnitaire", Record())) + "</td><td class=\"num\">" +
       (has_fiscal ? money(fiscal->value("ht", Record())) : money(sale.value("total", Record()))) +
       "</td></tr></tbody></table>\n";
  h += "<section class=\"amounts\">";
  if (has_fiscal) {
    h += "<div><span>Montant hors taxes</span><span>" + money(fiscal->value("ht", Record())) + "</span></div>";
    const Record* taxes = field_of(*fiscal, "taxes");
    // Set by the first tax printed. A missing list, a value that is not an array and an empty
    // array therefore all lead to the same "no tax" sentence.
    bool any = false;
    if (taxes && taxes->is_array())
      for (const Record& t : *taxes) {
        any = true;
        h += "<div><span>" + field(t, "nom") + " (" + field(t, "taux") + " %)</span><span>" +
             money(t.value("montant", Record())) + "</span></div>";
      }
    if (!any) h += "<div class=\"muted\">Aucune taxe appliquée à cette vente.</div>";
  } else {
    h += "<div class=\"muted\">Vente historique : aucune ventilation fiscale enregistrée. Montant d’origine "
         "conservé.</div>";
  }
  h += "<div class=\"grand\"><span>";
  h += has_fiscal ? "TOTAL TTC" : "TOTAL HISTORIQUE";
  // The total is the one stored in the sale, not a sum of the lines above, so the invoice keeps
  // showing what was recorded at the time of the sale.
  h += "</span><span>" + money(sale.value("total", Record())) + "</span></div></section>\n";
  h += "<section class=\"extra\"><div>Mode de paiement déclaré : " + field(sale, "paiement") + "</div>";
  if (has_fiscal) {
    h += "<div>Pays : " + field(*fiscal, "pays") + "</div>";
    if (!text_of(*fiscal, "identifiantFiscal").empty())
      h += "<div>Identifiant fiscal déclaré lors de la vente : " + field(*fiscal, "identifiantFiscal") + "</div>";
  }
  h += "</section>\n<footer>Document établi à partir de la vente " + code +
       ". Il ne constitue pas une preuve d'encaissement et ne crée aucune écriture dans Finances. Document commercial "
       "non certifié SECeF/DGI. Les taxes déclarées doivent être vérifiées selon la réglementation applicable. Ne "
       "remplace pas une facture fiscale certifiée.</footer>\n</div></body></html>\n";
  return h;
}

// The balance is the one right after this payment, so a receipt printed again later shows the same
// figure even if other payments have followed. This relies on `receipts` being ordered newest
// first.
std::string receipt_html(const Record& receipt, const Record& sale, const Collection& receipts,
                         const std::string& structure_name) {
  const std::string sale_id = text_of(sale, "id");
  const std::string created = text_of(receipt, "createdAt");
  const std::string self = text_of(receipt, "id");
  // Two payments in the same millisecond share `createdAt`: the list, newest
  // first, tells which came first.
  double paid = 0;
  // With a total of 10000 and two payments in the same millisecond, A of 4000 then B of 3000, the
  // list reads B, A. For A's receipt, B comes before A in the list and is skipped: paid is 4000,
  // balance 6000. For B's receipt, A comes after B and is counted: paid is 7000, balance 3000.
  bool after_self = false;
  for (const Record& r : receipts) {
    if (!is_valid_receipt(r) || text_of(r, "venteId") != sale_id) continue;
    const bool is_self = text_of(r, "id") == self;
    const std::string at = text_of(r, "createdAt");
    // The timestamps are compared as text, which gives the right order only while they share one
    // format whose text order is also time order.
    if (is_self || at < created || (at == created && after_self)) paid += number_of(r, "montant");
    after_self = after_self || is_self;
  }
  const double total = model::to_number(sale.value("total", Record()));
  const std::string code = escape_html(text_of(receipt, "code"));
  std::string h;
  h.reserve(4000);
  h += "<!doctype html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\"><title>" + code + "</title>\n<style>\n";
  h += "@page{size:A4;margin:18mm}\n"
       "body{font:13px Arial,sans-serif;color:#173021;max-width:680px;margin:35px auto 0}\n"
       "header{border-bottom:2px solid #087744;padding-bottom:8px}\nh1{color:#087744;font-size:20px;margin:4px 0}\n"
       "table{width:100%;border-collapse:separate;border-spacing:10px}\ntd{border-bottom:1px solid #ddd;padding:4px 0}\n"
       ".amount{color:#087744;font-size:23px;font-weight:bold}\nfooter{font-size:10px;color:#777;margin-top:18px}\n"
       "</style></head><body>\n";
  h += "<header><div><b>" + escape_html(name_or_default(structure_name)) + "</b></div><h1>REÇU D’ENCAISSEMENT</h1><div>" +
       code + "</div></header>\n<table>";
  // Inserts both arguments as they are, because the amount row passes its own markup. Callers must
  // hand over values that are already escaped, as field() and money() return them.
  auto row = [&h](const std::string& label, const std::string& value) {
    h += "<tr><td>" + label + "</td><td>" + value + "</td></tr>";
  };
  row("Facture liée", field(sale, "code"));
  row("Client", field(sale, "client"));
  row("Objet", field(sale, "produit") + " · " + field(sale, "quantite") + " " + field(sale, "unite"));
  row("Date du versement", field(receipt, "date"));
  row("Mode", field(receipt, "mode"));
  row("Montant encaissé", "<span class=\"amount\">" + money(receipt.value("montant", Record())) + "</span>");
  row("Total de la facture", money(total));
  // Held at zero: if 5000 has been paid on a total of 4500, the receipt shows 0 and not -500.
  row("Solde après ce versement", money(std::max(0.0, total - paid)));
  h += "</table>\n<footer>Reçu du versement " + code +
       ", et non de la totalité de la facture sauf si son solde est nul. Document commercial non certifié "
       "SECeF/DGI.</footer>\n</body></html>\n";
  return h;
}

}  // namespace jardinor::commerce
