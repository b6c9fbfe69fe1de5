#pragma once
// Payments confirmed on a sale: one at a time, whole francs, never above the
// remaining balance. Each payment is a numbered receipt and a protected
// income in the treasury, written under the receipts journal so that an
// interruption between the writes is completed at the next reading.
#include <string>
#include <string_view>
#include <vector>

#include "core/commerce/actions.h"
#include "core/model/record.h"
#include "core/store/held.h"

namespace jardinor::commerce {

// An object with a text `id`, `venteId` and `financeId` and a whole positive `montant`.
bool is_valid_receipt(const Record& receipt);

// The receipts after the journal recovery: the held list and the positions
// of its valid receipts. When the recovery cannot complete a pending
// journal, no receipt is shown (`blocked`, with the reason).
struct ReceiptsView {
  store::SharedCollection all;
  std::vector<size_t> valid;
  bool blocked = false;
  std::string error;
};
ReceiptsView read_receipts_view(store::Collections& data);
// The treasury after the journal recovery.
store::SharedCollection read_finances_held(store::Collections& data);

// Treasury category of a payment on this sale.
std::string receipt_category(const Record& sale);

struct PaymentForm {
  std::string montant;  // as typed
  std::string date;     // YYYY-MM-DD
  std::string mode = "Espèces";
};
PaymentForm new_payment_form(store::Collections& data, const Record& sale);  // remaining balance, today_utc

// Remaining balance of a sale over valid receipts (total − paid; may be negative).
double remaining_balance(const Record& sale, const Collection& receipts);

// Confirms a payment on the sale `sale_id`. Messages in their order:
// "Reprise en attente : redémarrez avant un autre paiement", "Montant refusé :
// vérifiez le solde restant", "Date de paiement invalide", "Référence
// financière déjà utilisée : opération refusée", "Enregistrement incomplet :
// fermez puis rouvrez ZEKORA Jardinor pour reprise, sans revalider";
// success: "{code du reçu} confirmé · {montant} FCFA".
ActionResult confirm_payment(store::Collections& data, const PaymentForm& form, std::string_view sale_id);

// The payment dialog's summary: "Total facture : … · Déjà encaissé : … · Reste : …".
struct PaymentSummary {
  std::string heading;  // "{code} · {client}"
  std::string total, paid, remaining;  // "10 000 FCFA"
};
PaymentSummary payment_summary(const Record& sale, const Collection& receipts);

struct ReceiptRow {
  std::string code, vente, date, montant, mode;
};
ReceiptRow receipt_row(const Record& receipt);
std::string receipts_title(size_t count);  // "Reçus des encaissements confirmés ({n})"
std::string receipts_empty_text();

}  // namespace jardinor::commerce
