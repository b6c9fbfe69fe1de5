/*
 * Confirms payments on sales and reads them back for the screens. Reading first replays a pending
 * journal, then pairs the held receipts with the positions of the valid ones, over which the paid
 * amounts are summed. Confirming checks the pending journal, the sale, the amount and the date in
 * that order, then builds a receipt and a treasury operation that refer to each other and commits
 * both lists under the journal. The summary, row and title functions only format text.
 */
#include "core/commerce/receipts.h"

#include <algorithm>

#include "core/commerce/receipts_journal.h"
#include "core/commerce/sales.h"
#include "core/commerce/taxes.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "core/store/json_codec.h"

namespace jardinor::commerce {
namespace {

// The collection the valid positions are derived from; it is the one the callback receives as
// `lists[0]`.
constexpr std::array<const char*, 1> kValidReceipts{keys::encaissements};

constexpr const char* kPending = "Reprise en attente : redémarrez avant un autre paiement";
constexpr const char* kAmountRefused = "Montant refusé : vérifiez le solde restant";
constexpr const char* kBadDate = "Date de paiement invalide";
constexpr const char* kCodeUsed = "Référence financière déjà utilisée : opération refusée";
constexpr const char* kIncomplete =
    "Enregistrement incomplet : fermez puis rouvrez ZEKORA Jardinor pour reprise, sans revalider";
constexpr const char* kUnreadableReceipts = "Registre des encaissements illisible : aucun paiement enregistré";

// Passes when the text has the form of a date and adding zero days gives the very same text back,
// so a day that the date arithmetic would shift is refused.
bool real_date(std::string_view date) { return model::is_date_text(date) && model::add_days(date, 0) == date; }

double sale_total(const Record& sale) { return model::to_number(sale.value("total", Record())); }

// Sums the valid receipts of one sale: receipts of 4000 and 2500 give 6500. `positions` must index
// this same `receipts` list; when null, the whole list is walked. Validity is tested either way,
// so both paths count alike.
double paid_on(const Record& sale, const Collection& receipts, const std::vector<size_t>* positions) {
  const std::string id = text_of(sale, "id");
  double paid = 0;
  auto add = [&](const Record& r) {
    if (is_valid_receipt(r) && text_of(r, "venteId") == id) paid += number_of(r, "montant");
  };
  if (positions)
    for (size_t i : *positions) add(receipts[i]);
  else
    for (const Record& r : receipts) add(r);
  return paid;
}

}  // namespace

// An amount stored as text fails even when it reads as a number, and so do zero, negative and
// fractional amounts. Balances, numbering and the screens all rely on this one test.
bool is_valid_receipt(const Record& r) {
  if (!r.is_object() || !has_text(r, "id") || !has_text(r, "venteId") || !has_text(r, "financeId")) return false;
  const Record* m = field_of(r, "montant");
  if (!m || !m->is_number()) return false;
  double v = m->get<double>();
  return is_safe_whole(v) && v > 0;
}

// The recovery must run before the list is fetched, since it may add the receipt of an interrupted
// payment. When it fails, `all` is still set but `valid` stays empty, so callers test `blocked`
// before trusting the positions.
ReceiptsView read_receipts_view(store::Collections& data) {
  ReceiptsView view;
  auto outcome = recover_receipts_journal(data.kv());
  view.all = data.get(keys::encaissements);
  if (!outcome.ok) {
    view.blocked = true;
    view.error = outcome.error;
    return view;
  }
  // Kept beside the held receipts: opening the sales screen again, or the
  // payment dialog, does not check sixty thousand receipts again.
  view.valid = *data.derived<std::vector<size_t>>(kValidReceipts, {}, [](const auto& lists) {
    const Collection& all = *lists[0];
    std::vector<size_t> valid;
    valid.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i)
      if (is_valid_receipt(all[i])) valid.push_back(i);
    return valid;
  });
  return view;
}

store::SharedCollection read_finances_held(store::Collections& data) {
  recover_receipts_journal(data.kv());  // its errors leave the list as stored
  return data.get(keys::finances);
}

// The standing sale is tested first because its product text, such as "Tomate sur pied", would
// otherwise end among the vegetables. Processed products come before plants, so a name holding
// both "séché" and "plant" counts as processed.
std::string receipt_category(const Record& sale) {
  if (is_standing_sale(sale)) return "Vente sur pied";
  const std::string p = model::french_lower(text_of(sale, "produit"));
  for (const char* word : {"séché", "transformé", "purée", "conserve"})
    if (p.find(word) != std::string::npos) return "Vente de produits transformés";
  if (p.find("plant") != std::string::npos) return "Vente de plants";
  return "Vente de légumes";
}

double remaining_balance(const Record& sale, const Collection& receipts) {
  return sale_total(sale) - paid_on(sale, receipts, nullptr);
}

// Proposes the whole remaining balance, held at zero when the receipts exceed the total; a zero
// left as it is will be refused by confirm_payment.
PaymentForm new_payment_form(store::Collections& data, const Record& sale) {
  auto view = read_receipts_view(data);
  PaymentForm f;
  double r = std::max(0.0, sale_total(sale) - paid_on(sale, *view.all, &view.valid));
  f.montant = model::js_number(r);
  f.date = model::today_utc();
  return f;
}

ActionResult confirm_payment(store::Collections& data, const PaymentForm& form, std::string_view sale_id) {
  store::KvStore& kv = data.kv();
  // Tested before read_receipts_view, whose recovery could complete the pending payment and remove
  // its journal: the user is told of it instead of having a second payment follow unnoticed.
  if (kv.get(keys::journalEncaissement)) return refused(kPending);
  auto ventes = data.get(keys::ventes);
  // `sale` points into the held list, so `ventes` must stay in scope until both records are built.
  const Record* sale = find_by_id(*ventes, sale_id);
  if (!sale) return refused("Vente liée introuvable");
  auto view = read_receipts_view(data);
  if (view.blocked) return refused(kPending);
  // A receipts text that cannot be read is never written over: the payment
  // is refused before anything is written.
  if (data.state(keys::encaissements) == store::StoredState::Unreadable) return refused(kUnreadableReceipts);
  // With a total of 10000 and receipts of 6000 and 1500, 2500 remains: 2500 is accepted, 2501 and
  // 0.5 are refused. A balance that is not itself whole refuses any amount.
  const double remaining = sale_total(*sale) - paid_on(*sale, *view.all, &view.valid);
  auto amount = model::parse_number_text(std::string_view(form.montant));
  if (!amount || !is_safe_whole(*amount) || *amount <= 0 || *amount > remaining || !is_safe_whole(remaining))
    return refused(kAmountRefused);
  if (!real_date(form.date)) return refused(kBadDate);

  const std::string now = store::now_timestamp();
  // Drawn before the records are built because the receipt keeps it as `financeId` and the
  // operation as `id`; the recovery rejects a journal in which the two differ.
  const std::string finance_id = store::new_record_id();
  auto finances = read_finances_held(data);
  // The commit replaces the whole treasury list, so an unreadable one stops the payment while
  // nothing has been written yet.
  if (data.state(keys::finances) == store::StoredState::Unreadable) return refused(kIncomplete);
  const std::string finance_code = store::next_code(*finances, "FIN");
  // Numbered over the valid receipts; when all are valid (the usual case) the
  // stored list itself is numbered, without a copy of its codes.
  std::string code;
  if (view.valid.size() == view.all->size()) {
    code = store::next_code(*view.all, "REC");
  } else {
    Collection valid_receipts;
    valid_receipts.reserve(view.valid.size());
    for (size_t i : view.valid) valid_receipts.push_back(Record{{"code", (*view.all)[i].value("code", Record())}});
    code = store::next_code(valid_receipts, "REC");
  }
  const std::string sale_code = text_of(*sale, "code");

  Record receipt = Record::object();
  receipt["id"] = store::new_record_id();
  receipt["code"] = code;
  receipt["venteId"] = text_of(*sale, "id");
  receipt["venteCode"] = sale_code;
  // Stored as the parsed number, not the typed text, since is_valid_receipt only counts numeric
  // amounts.
  receipt["montant"] = *amount;
  receipt["mode"] = form.mode;
  receipt["date"] = form.date;
  receipt["createdAt"] = now;
  receipt["financeId"] = finance_id;
  receipt["financeCode"] = finance_code;

  Record operation = Record::object();
  operation["id"] = finance_id;
  operation["code"] = finance_code;
  operation["type"] = "Recette";
  operation["dateOperation"] = form.date;
  operation["libelle"] = "Encaissement " + code + " · " + sale_code + " · " + text_of(*sale, "client");
  operation["categorie"] = receipt_category(*sale);
  operation["montant"] = *amount;
  operation["modePaiement"] = form.mode;
  operation["observations"] = "Versement confirmé " + code + " pour " + sale_code + " — écriture protégée";
  operation["createdAt"] = now;
  operation["origine"] = "Encaissement " + code;

  // Last guard before writing: two treasury operations must not share a code.
  if (find_by(*finances, "code", finance_code)) return refused(kCodeUsed);

  Collection next_receipts;
  next_receipts.reserve(view.all->size() + 1);
  // Newest first, the same place the recovery inserts at. The held lists are shared, so new ones
  // are built rather than changing them.
  next_receipts.push_back(receipt);
  next_receipts.insert(next_receipts.end(), view.all->begin(), view.all->end());
  Collection next_finances;
  next_finances.reserve(finances->size() + 1);
  next_finances.push_back(operation);
  next_finances.insert(next_finances.end(), finances->begin(), finances->end());

  // Under the journal: whatever the interruption, the next reading completes
  // exactly this payment, and the two records are never one without the
  // other.
  Record journal = Record::object();
  // The lists above already hold copies, so both records can be moved here. The two field names
  // are those recover_receipts_journal looks for.
  journal["paiement"] = std::move(receipt);
  journal["operation"] = std::move(operation);
  if (!data.commit({store::change(keys::encaissements, std::move(next_receipts)),
                    store::change(keys::finances, std::move(next_finances))},
                   {keys::journalEncaissement, std::move(journal)}))
    return refused(kIncomplete);
  return done(code + " confirmé · " + model::format_number(*amount, 3) + " FCFA");
}

// Walks the receipts it is given: a total of 10000 with 7500 paid leaves 2500. An overpaid sale
// shows 0 rather than a negative rest.
PaymentSummary payment_summary(const Record& sale, const Collection& receipts) {
  PaymentSummary s;
  const double total = sale_total(sale);
  const double paid = paid_on(sale, receipts, nullptr);
  s.heading = text_of(sale, "code") + " · " + text_of(sale, "client");
  s.total = model::format_number(total, 3) + " FCFA";
  s.paid = model::format_number(paid, 3) + " FCFA";
  s.remaining = model::format_number(std::max(0.0, total - paid), 3) + " FCFA";
  return s;
}

// The sale's code is read from the copy kept on the receipt, so no sale needs to be looked up.
ReceiptRow receipt_row(const Record& receipt) {
  ReceiptRow row;
  row.code = text_of(receipt, "code");
  row.vente = text_of(receipt, "venteCode");
  row.date = text_of(receipt, "date");
  row.montant = model::format_number(number_of(receipt, "montant"), 3) + " FCFA";
  row.mode = text_of(receipt, "mode");
  return row;
}

std::string receipts_title(size_t count) {
  return "Reçus des encaissements confirmés (" + std::to_string(count) + ")";
}

std::string receipts_empty_text() {
  return "Aucun paiement confirmé. Le mode de paiement déclaré sur une vente ne constitue pas une preuve "
         "d’encaissement.";
}

}  // namespace jardinor::commerce
