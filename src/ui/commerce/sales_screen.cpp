/*
 * Shows the sales register together with panels for purchases, clients and receipts. The
 * constructor describes the register to the base screen through callbacks; on a refresh,
 * update_lookups prepares what the sales rows need, and the refreshed signal runs refresh_panels
 * for the other tables. One reading of the receipts serves both the paid amounts of the sales and
 * the receipts panel, so the two agree. Buttons, row actions and opening requests lead to the
 * dialogs, while invoices and receipts are turned into HTML and printed from here.
 */
#include "ui/commerce/sales_screen.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "core/commerce/clients.h"
#include "core/commerce/purchases.h"
#include "core/commerce/receipts.h"
#include "core/commerce/sales.h"
#include "core/commerce/sales_documents.h"
#include "core/store/keys.h"
#include "ui/commerce/sales_forms.h"
#include "ui/commerce/tax_settings_dialog.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/exports.h"
#include "ui/kit/modules.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {
namespace {

// Payment states: paid in full green, partly paid beige, to confirm grey.
Tag state_tag(const std::string& state) {
  // The comparison is on the exact text core puts in SaleRow::etat. A state reworded or added
  // there falls through to grey without any error.
  if (state == "Soldée") return {theme::badge_ok, theme::green};
  if (state == "Partiellement payée") return {theme::badge_warning, QColor(0x80, 0x53, 0x10)};
  return {theme::neutral_badge, theme::muted};
}

// set_view takes the positions to show, so "no filter" has to be spelled out: three records give
// {0, 1, 2}, and an empty list gives no positions.
std::vector<size_t> all_positions(const Collection& list) {
  std::vector<size_t> out(list.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = i;
  return out;
}

// A panel: a card with its title line and a table.
RecordTable* add_panel(QVBoxLayout* layout, const QString& name, QLabel*& title) {
  auto* card = new Card;
  card->setObjectName(name);
  title = make_label({}, "sectionTitle");
  title->setObjectName(name + "Title");
  card->body()->addWidget(title);
  auto* table = new RecordTable;
  table->setObjectName(name + "Table");
  // build_panels later finds the receipts card through this table's parentWidget(). A container
  // placed between the card and the table would make that cast fail, and the alert would not be
  // added to the layout.
  card->body()->addWidget(table);
  layout->addWidget(card);
  return table;
}

}  // namespace

// The description is built while the base class is being constructed, before lookups_ and the
// other members exist. Its callbacks may therefore capture this, but nothing may read those
// members until a callback runs later.
SalesScreen::SalesScreen(AppContext& ctx, const QVariantMap& request)
    : RegisterScreen(ctx, [this] {
        RegisterDescription s;
        s.object_name = "salesScreen";
        s.eyebrow = "GESTION COMMERCIALE";
        s.title = "Ventes & achats";
        s.lead = "Ventes de légumes en stock (au kg, à la caisse, au sac…) et ventes sur pied d’une culture, factures, "
                 "encaissements ; achats de semences, d’engrais, de produits phytosanitaires et de matériel.";
        s.add_label = "+ Vendre un produit";
        // Inside these lambdas ctx alone would name the constructor's parameter, which is not
        // captured; this->ctx() reaches the method instead.
        s.header_buttons = {
            HeaderButton{"taxSettingsButton", "⚙ Fiscalité", nullptr, HeaderPlace::BeforeAdd,
                         [this] { open_tax_settings_dialog(this->ctx()); }},
            HeaderButton{"newClientButton", "+ Nouveau client", nullptr, HeaderPlace::BeforeAdd,
                         [this] { open_client_form(this); }},
            HeaderButton{"newPurchaseButton", "+ Nouvel achat", nullptr, HeaderPlace::BeforeAdd,
                         [this] { open_purchase_form(this); }},
            HeaderButton{"standingSaleButton", "+ Vendre sur pied", "primary", HeaderPlace::AfterAdd,
                         [this] { open_sale_form(this, true); }}};
        s.key = keys::ventes;
        // Codes, dates, quantities and amounts are read whole; the client
        // (any name typed at the sale) and the object are cut, whole in their tooltip.
        s.columns = {Column{"Facture", {}, 0, true},  Column{"Date", {}, 0, true},
                     Column{"Client", {}, 0},         Column{"Objet", {}, 0},
                     Column{"Quantité", {}, 0, true}, Column{"Montant TTC", {}, 0, true},
                     Column{"Encaissé / Solde", {}, 0, true}};
        s.row_cells = [this](const Record& sale) {
          commerce::SaleRow r = commerce::sale_row(*lookups_, sale);
          Cell state = text_cell(qs(r.encaisse), qs(r.reste));
          const Tag tag = state_tag(r.etat);
          state.badge = qs(r.etat);
          state.badge_colour = tag.background;
          state.badge_text_colour = tag.text;
          return std::vector<Cell>{text_cell(qs(r.code), {}, true), text_cell(qs(r.date)), text_cell(qs(r.client)),
                                   text_cell(qs(r.objet), qs(r.cycle_line)), text_cell(qs(r.quantite)),
                                   text_cell(qs(r.montant), {}, true), state};
        };
        // Whether a payment can be taken is judged from the paid amounts of the last refresh. The
        // action passes only the sale's id, and the dialog looks the sale up again in the stored
        // data.
        s.actions = {RowAction{"invoice", "Imprimer facture", false, {}, {},
                               [this](const Record& sale) { print_sale_invoice(sale); }, {}},
                     RowAction{"pay", "+ Encaisser", false, {},
                               [this](const Record& sale) { return commerce::can_take_payment(sale, *lookups_->paid); },
                               [this](const Record& sale) { open_payment_dialog(this, qs(text_of(sale, "id"))); }, {}}};
        s.actions_header = "Action";
        // The sales rows and the payment condition read lookups_, so this must have run before
        // they are evaluated on new data.
        s.on_refresh = [this](const store::SharedCollection&) { update_lookups(); };
        s.tiles = [this](const Collection&) {
          return commerce::sale_cards(this->ctx().collections());
        };
        s.empty = [](const Collection&) { return commerce::sale_empty_state(); };
        // The tests go from the plain new sale to the named variants: "purchase" fails the first
        // two and opens the purchase form. Another kind or an unknown variant opens nothing,
        // leaving the register on screen.
        s.open = [this](const OpenRequest& r) {
          if (r.kind == OpenRequest::New) open_sale_form(this, false);
          else if (r.kind == OpenRequest::Variant && r.variant == "standing") open_sale_form(this, true);
          else if (r.kind == OpenRequest::Variant && r.variant == "purchase") open_purchase_form(this);
          else if (r.kind == OpenRequest::Variant && r.variant == "client") open_client_form(this);
        };
        return s;
      }()),
      lookups_(std::make_unique<commerce::SaleLookups>()),
      purchase_lookups_(std::make_unique<commerce::PurchaseLookups>()),
      receipts_view_(std::make_unique<commerce::ReceiptsView>()) {
  // The order matters. The connection comes before the first reload so that this refresh fills the
  // panels too; the panels are built before it because refresh_panels uses their widgets without
  // testing them; the request comes last, so a form it asks for opens over a loaded screen.
  connect(this, &RegisterScreen::refreshed, this, &SalesScreen::refresh_panels);
  build_panels();
  reload();
  handle(OpenRequest::from(request));
}

// Defined here, where the types held by the unique_ptr members are complete, as their deletion
// requires.
SalesScreen::~SalesScreen() = default;

void SalesScreen::reload() { refresh(); }

void SalesScreen::update_lookups() {
  auto& data = ctx().collections();
  *receipts_view_ = commerce::read_receipts_view(data);
  // Refers to the member, not to a copy: refresh_panels reads the same view afterwards, including
  // its blocked flag.
  const commerce::ReceiptsView& view = *receipts_view_;
  cultures_ = data.get(keys::cultures);
  parcelles_ = data.get(keys::parcelles);
  // A journal that cannot be completed hides every receipt: nothing counts as paid.
  commerce::fill_sale_lookups(*lookups_, data, view.blocked);
}

// Runs once and creates the widgets, columns and fixed texts; the records and counts come from
// refresh_panels. The order of the calls is the order on screen: purchases, clients, receipts,
// then the closing note.
void SalesScreen::build_panels() {
  QVBoxLayout* layout = body();
  purchases_ = add_panel(layout, "purchasesPanel", purchases_title_);
  purchases_->set_columns({Column{"Code", {}, 0, true}, Column{"Date", {}, 0, true},
                           Column{"Fournisseur", {}, 0, true}, Column{"Nature", {}, 0, true}, Column{"Objet", {}, 0},
                           Column{"Montant", {}, 0, true}, Column{"Liens", {}, 0, true}});
  // Set once, because it reaches purchase_lookups_ through this at each call and so sees what the
  // latest refresh put there.
  purchases_->model()->set_row_cells([this](const Record& p) {
    commerce::PurchaseRow r = commerce::purchase_row(*purchase_lookups_, p);
    return std::vector<Cell>{text_cell(qs(r.code), {}, true), text_cell(qs(r.date)), text_cell(qs(r.fournisseur)),
                             text_cell(qs(r.nature)),          text_cell(qs(r.objet)), text_cell(qs(r.montant), qs(r.mode), true),
                             text_cell(qs(r.liens))};
  });
  purchases_->set_empty_text(qs(commerce::purchases_empty_text()));

  // Built by hand rather than with add_panel, because the search field has to sit between the
  // title and the table.
  auto* card = new Card;
  card->setObjectName("clientsPanel");
  clients_title_ = make_label({}, "sectionTitle");
  clients_title_->setObjectName("clientsPanelTitle");
  card->body()->addWidget(clients_title_);
  client_search_ = new QLineEdit;
  client_search_->setObjectName("clientSearch");
  client_search_->setPlaceholderText("Rechercher un client par nom, code, téléphone ou adresse…");
  card->body()->addWidget(client_search_);
  clients_ = new RecordTable;
  clients_->setObjectName("clientsPanelTable");
  card->body()->addWidget(clients_);
  layout->addWidget(card);
  clients_->set_columns({Column{"Code", {}, 0, true}, Column{"Client", {}, 0, true},
                         Column{"Téléphone", {}, 0, true}, Column{"Adresse", {}, 0},
                         Column{"Ventes associées au nom", {}, 0, true}, Column{"Observations", {}, 0}});
  // Each change of the search text refreshes the purchases and receipts panels as well, but the
  // receipts view is not read again: it stays as update_lookups last left it.
  connect(client_search_, &QLineEdit::textChanged, this, [this] { refresh_panels(); });
  clients_->set_empty_text(qs(commerce::clients_empty_text()));

  receipts_ = add_panel(layout, "receiptsPanel", receipts_title_);
  // A pending payment that cannot be completed is said here, where its
  // receipts would be: until it is dealt with, no payment is accepted.
  receipts_alert_ = make_label({}, "fieldError");
  receipts_alert_->setObjectName("receiptsJournalAlert");
  receipts_alert_->setWordWrap(true);
  receipts_alert_->hide();
  if (auto* card = qobject_cast<Card*>(receipts_->parentWidget())) card->body()->addWidget(receipts_alert_);
  receipts_->set_columns({Column{"Reçu", {}, 0, true}, Column{"Facture", {}, 0, true}, Column{"Date", {}, 0, true},
                          Column{"Montant", {}, 0, true}, Column{"Mode", {}, 0}},
                         {RowAction{"receipt", "Imprimer reçu", false, {}, {},
                                    [this](const Record& r) { print_receipt_of(r); }, {}}});
  receipts_->set_actions_header("Action");
  receipts_->model()->set_row_cells([](const Record& rec) {
    commerce::ReceiptRow r = commerce::receipt_row(rec);
    return std::vector<Cell>{text_cell(qs(r.code), {}, true), text_cell(qs(r.vente)), text_cell(qs(r.date)),
                             text_cell(qs(r.montant)), text_cell(qs(r.mode))};
  });
  receipts_->set_empty_text(qs(commerce::receipts_empty_text()));

  auto* note = make_label(qs(commerce::sales_closing_note()), "lead");
  note->setObjectName("salesClosingNote");
  note->setWordWrap(true);
  layout->addWidget(note);
}

// Runs after a refresh of the register and at each change of the client search. It hands the
// tables their collections with the positions to show, and the titles count the whole purchase and
// client lists, not the filtered rows.
void SalesScreen::refresh_panels() {
  auto& data = ctx().collections();
  auto achats = data.get(keys::achats);
  // Kept in members rather than locals, since purchase rows can be drawn after this method
  // returns, from lookups filled with these two lists.
  stocks_ = data.get(keys::stocks);
  seeds_ = data.get(keys::semences);
  commerce::fill_purchase_lookups(*purchase_lookups_, *stocks_, *seeds_);
  purchases_title_->setText(qs(commerce::purchases_title(achats->size())));
  purchases_->set_view(achats, all_positions(*achats));

  auto clients = data.get(keys::clients);
  sales_for_clients_ = list();
  // Counted when the first client row is drawn: a long sales history costs
  // nothing while the register is empty or scrolled away.
  struct LazyIndex {
    store::SharedCollection sales;
    std::optional<commerce::ClientSalesIndex> index;
  };
  // A new holder is made at each refresh, so counts from older sales are not reused. It is shared
  // because the callback may be copied: when three client rows are drawn, the sales are counted at
  // the first and the result serves the other two.
  auto lazy = std::make_shared<LazyIndex>(LazyIndex{sales_for_clients_, std::nullopt});
  clients_->model()->set_row_cells([lazy](const Record& c) {
    if (!lazy->index) lazy->index = commerce::sales_by_client(*lazy->sales);
    commerce::ClientRow r = commerce::client_row(*lazy->index, c);
    return std::vector<Cell>{text_cell(qs(r.code), {}, true), text_cell(qs(r.nom)),    text_cell(qs(r.telephone)),
                             text_cell(qs(r.adresse)),         text_cell(qs(r.ventes)), text_cell(qs(r.observations))};
  });
  clients_title_->setText(qs(commerce::clients_title(clients->size())));
  clients_->set_view(clients, commerce::client_filter(*clients, ss(client_search_->text())));
  // Tells a search without a match from a register without clients: with five clients and no match
  // the table says "Aucun résultat", with none it shows the register's own empty text.
  if (!clients->empty()) clients_->set_empty_text("Aucun résultat");
  else clients_->set_empty_text(qs(commerce::clients_empty_text()));

  const commerce::ReceiptsView& view = *receipts_view_;
  // The title and the rows follow the same rule. With valid positions {0, 1, 3} the title counts 3
  // and three rows appear; when the view is blocked the count is 0 and no position is passed, even
  // though view.all may hold records.
  receipts_title_->setText(qs(commerce::receipts_title(view.blocked ? 0 : view.valid.size())));
  receipts_alert_->setVisible(view.blocked);
  if (view.blocked)
    receipts_alert_->setText(qs(view.error) +
                             " — paiement interrompu en attente de reprise : aucun nouvel encaissement n'est accepté "
                             "tant que le journal d'encaissement n'est pas traité.");
  receipts_->set_view(view.all, view.blocked ? std::vector<size_t>{} : view.valid);
}

// The culture line comes from the lookups of the last refresh, the rest from the sale's own record
// and the structure's name.
void SalesScreen::print_sale_invoice(const Record& sale) {
  const std::string html = commerce::invoice_html(sale, text_of(ctx().structure(), "nom"),
                                                  commerce::standing_cycle_line(sale, *lookups_));
  print_invoice(this, html, text_of(sale, "code"));
}

void SalesScreen::print_receipt_of(const Record& receipt) {
  // A receipt refers to its sale only by venteId, and the printed text needs both records, so
  // printing stops with a message when the sale is not in the list.
  const Record* sale = find_by_id(*list(), text_of(receipt, "venteId"));
  if (!sale) {
    ctx().show_toast("Vente liée introuvable");
    return;
  }
  // Read again at printing time instead of using receipts_view_, so the receipt is built from what
  // is stored now.
  auto view = commerce::read_receipts_view(ctx().collections());
  // Holds the valid receipts of the whole register, not just those of this sale as in
  // open_payment_dialog; receipt_html gets the sale beside them.
  Collection valid;
  valid.reserve(view.valid.size());
  for (size_t i : view.valid) valid.push_back((*view.all)[i]);
  const std::string html = commerce::receipt_html(receipt, *sale, valid, text_of(ctx().structure(), "nom"));
  print_receipt(this, html, text_of(receipt, "code"));
}

// Called by register_commerce_screens. The factory makes a new screen at each call, and the
// constructor handles the request itself.
void register_sales_screen() {
  register_screen(module_id::ventes_achats,
                  [](AppContext& ctx, const QVariantMap& request) { return new SalesScreen(ctx, request); });
}

}  // namespace jardinor::ui
