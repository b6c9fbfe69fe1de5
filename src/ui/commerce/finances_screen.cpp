#include "ui/commerce/finances_screen.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/commerce/finances.h"
#include "core/commerce/receipts_journal.h"
#include "core/model/dates.h"
#include "ui/commerce/commerce_ui.h"
#include "ui/kit/app_context.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/record_table.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

using namespace commerce_ui;

namespace {
QStringList list_of(const std::vector<std::string>& items) {
  QStringList out;
  for (const auto& i : items) out << qs(i);
  return out;
}

// Runs an action on the shell's finance list and the receipts read here.
commerce::ActionResult with_finance_book(AppContext& ctx, Collection& receipts,
                                         const std::function<commerce::ActionResult(commerce::FinanceBook&)>& action) {
  commerce::FinanceBook book{std::move(ctx.data().finances), std::move(receipts)};
  auto r = action(book);
  ctx.data().finances = std::move(book.finances);
  receipts = std::move(book.encaissements);
  return r;
}
}  // namespace

FinancesScreen::FinancesScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent)
    : QWidget(parent), ctx_(ctx) {
  setObjectName("financesScreen");
  // The finance list and the receipts are read afresh: a payment interrupted
  // between its two writes is completed first.
  ctx_.data().finances = commerce::read_finances(ctx_.kv());
  receipts_ = commerce::read_receipts(ctx_.kv());

  auto* v = new QVBoxLayout(this);
  auto* header = new ScreenHeader(
      QStringLiteral("GESTION"), QStringLiteral("Finances"),
      QStringLiteral("Recettes et dépenses du maraîchage : ventes de légumes, semences, engrais, produits "
                     "phytosanitaires, irrigation (carburant, pompe), main-d’œuvre…"));
  auto* create = make_button(QStringLiteral("+ Nouvelle opération"), "primary");
  create->setObjectName("newOperation");
  header->add_action(create);
  v->addWidget(header);
  tiles_ = new TileRow;
  v->addWidget(tiles_);

  auto* card = new Card;
  search_ = new SearchBar(QStringLiteral("Rechercher par code, libellé, catégorie ou mode de paiement…"));
  search_->add_filter("type", {QStringLiteral("Toutes"), QStringLiteral("Recette"), QStringLiteral("Dépense")},
                      QStringLiteral("Toutes"));
  card->body()->addWidget(search_);
  table_ = new RecordTable;
  const auto* finances = &ctx_.data().finances;
  const auto* receipts = &receipts_;
  auto op_of = [finances](const Record& r) -> const Record* {
    size_t i = position_of(r);
    return i < finances->size() ? &(*finances)[i] : nullptr;
  };
  auto row_of = [op_of, receipts](const Record& r) {
    const Record* op = op_of(r);
    return op ? commerce::finance_row(*op, commerce::is_protected(*op, *receipts)) : commerce::FinanceRow{};
  };
  table_->set_columns(
      {Column{QStringLiteral("Code"), [row_of](const Record& r) { return Cell{qs(row_of(r).code), {}, {}, {}, {}, {}, true}; }, 100},
       Column{QStringLiteral("Type"),
              [row_of](const Record& r) {
                auto row = row_of(r);
                Cell c;
                c.badge = qs(row.type);
                c.badge_colour = row.recette ? badge_green : badge_beige;
                return c;
              },
              110},
       Column{QStringLiteral("Date"), [row_of](const Record& r) { return Cell{qs(row_of(r).date)}; }, 100},
       Column{QStringLiteral("Libellé"),
              [row_of](const Record& r) {
                auto row = row_of(r);
                return Cell{qs(row.arrow) + " " + qs(row.libelle), qs(row.detail), {}, {}, {}, {}, true};
              }},
       Column{QStringLiteral("Catégorie"), [row_of](const Record& r) { return Cell{qs(row_of(r).categorie)}; }, 170},
       Column{QStringLiteral("Montant"), [row_of](const Record& r) { return Cell{qs(row_of(r).montant), {}, {}, {}, {}, {}, true}; }, 130},
       Column{QStringLiteral("Paiement"), [row_of](const Record& r) { return Cell{qs(row_of(r).paiement)}; }, 120}},
      {RowAction{"edit", QStringLiteral("Modifier"), false,
                 [op_of, receipts](const Record& r) { return op_of(r) && !commerce::is_protected(*op_of(r), *receipts); }},
       RowAction{"delete", QStringLiteral("Supprimer"), true,
                 [op_of, receipts](const Record& r) { return op_of(r) && !commerce::is_protected(*op_of(r), *receipts); }}});
  card->body()->addWidget(table_);
  card->body()->addWidget(make_label(
      QStringLiteral("🔒 Les écritures créées automatiquement (encaissements, traitements, achats) sont protégées : "
                     "elles se corrigent dans leur module d’origine ou par une écriture inverse."),
      "lead"));
  v->addWidget(card);
  v->addStretch();

  connect(create, &QPushButton::clicked, this, [this] { open_form(nullptr); });
  connect(search_, &SearchBar::changed, this, &FinancesScreen::refresh);
  connect(table_, &RecordTable::action_triggered, this, &FinancesScreen::on_action);
  refresh();

  if (request.value("form").toString() == "new") open_form(nullptr);
  if (request.contains("edit")) {
    if (const Record* op = find_by_id(ctx_.data().finances, to_std(request.value("edit").toString()))) {
      if (auto refusal = commerce::check_finance_edit(*op, receipts_)) ctx_.show_toast(qs(*refusal));
      else open_form(op);
    }
  }
}

const Record* FinancesScreen::operation_at(int row) const {
  if (row < 0 || row >= table_->row_count()) return nullptr;
  size_t i = position_of(table_->model()->record(row));
  return i < ctx_.data().finances.size() ? &ctx_.data().finances[i] : nullptr;
}

void FinancesScreen::on_action(const QString& action, int row) {
  const Record* op = operation_at(row);
  if (!op) return;
  if (action == "edit") {
    if (auto refusal = commerce::check_finance_edit(*op, receipts_)) {
      ctx_.show_toast(qs(*refusal));
      return;
    }
    open_form(op);
  } else if (action == "delete") {
    const QString id = qs(text_of(*op, "id"));
    QPointer<FinancesScreen> self(this);
    ConfirmDialog::ask(ctx_.dialog_host(), QStringLiteral("Supprimer cette opération ?"),
                       qs(commerce::finance_deletion_text(*op)), [self, id] {
                         if (!self) return;
                         auto r = with_finance_book(self->ctx_, self->receipts_, [&](commerce::FinanceBook& b) {
                           return commerce::delete_finance_operation(self->ctx_.kv(), b, to_std(id));
                         });
                         self->ctx_.show_toast(qs(r.message));
                         self->refresh();
                       });
  }
}

void FinancesScreen::open_form(const Record* editing) {
  const commerce::FinanceForm initial =
      editing ? commerce::finance_form_from(*editing) : commerce::new_finance_form(model::today_utc());
  const QString id = editing ? qs(text_of(*editing, "id")) : QString();
  auto* form = new FormDialog(ctx_.dialog_host(), QStringLiteral("MODULE FINANCES"),
                              editing ? QStringLiteral("Modifier l’opération") : QStringLiteral("Nouvelle opération"));
  form->setProperty("formId", "financeForm");
  form->add_choice("type", QStringLiteral("Type"), list_of(commerce::finance_types()), qs(initial.type));
  form->add_field("dateOperation", QStringLiteral("Date *"), date_field(initial.dateOperation));  // never empty
  form->add_text("libelle", QStringLiteral("Libellé"), qs(initial.libelle), true, true,
                 QStringLiteral("Ex. salaire du gardien, carburant de la pompe, cotisation"));
  form->add_choice("categorie", QStringLiteral("Catégorie"), list_of(commerce::finance_categories()), qs(initial.categorie));
  form->add_text("montant", QStringLiteral("Montant (FCFA)"), qs(initial.montant), true);
  form->add_choice("modePaiement", QStringLiteral("Mode de paiement"), list_of(commerce::payment_modes()),
                   qs(initial.modePaiement));
  form->add_field("observations", QStringLiteral("Observations"),
                  long_text(qs(initial.observations), QStringLiteral("Facultatif")), false, true);
  form->set_submit_text(editing ? QStringLiteral("Enregistrer les modifications") : QStringLiteral("Créer l’opération"));
  QPointer<FinancesScreen> self(this);
  connect(form, &FormDialog::submitted, form, [self, form, id] {
    if (!self) return;
    commerce::FinanceForm f;
    f.type = to_std(form->text("type"));
    f.dateOperation = iso_of(qobject_cast<QDateEdit*>(form->field("dateOperation")));
    f.libelle = to_std(form->text("libelle"));
    f.categorie = to_std(form->text("categorie"));
    f.montant = to_std(form->text("montant"));
    f.modePaiement = to_std(form->text("modePaiement"));
    f.observations = to_std(form->text("observations"));
    auto r = with_finance_book(self->ctx_, self->receipts_, [&](commerce::FinanceBook& b) {
      return commerce::save_finance_operation(self->ctx_.kv(), b, f, to_std(id));
    });
    self->ctx_.show_toast(qs(r.message));
    if (!r.ok) return;
    form->close_dialog();
    self->refresh();
  });
  form->open();
}

void FinancesScreen::refresh() {
  const auto& d = ctx_.data();
  tiles_->set_tiles(tiles_of(commerce::finance_cards(d.finances, receipts_)));
  const std::string query = to_std(search_->text());
  const std::string type = to_std(search_->filter("type"));
  std::vector<size_t> shown;
  for (size_t i = 0; i < d.finances.size(); ++i)
    if (commerce::finance_matches(d.finances[i], query, type)) shown.push_back(i);
  table_->set_empty_text(empty_text(commerce::finance_empty_state(d.finances.size())));
  table_->set_rows(position_rows(d.finances, shown));
}

}  // namespace jardinor::ui
