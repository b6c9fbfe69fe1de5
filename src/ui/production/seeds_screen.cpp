/*
 * Shows the register of seed lots as a table and edits its lots through a dialog.
 * seeds_description gives the base class the columns and a set of callbacks that turn records into
 * cells, tiles and row actions; actions and open requests lead to open_form, set_status and
 * ask_delete, which leave the writing to the production core and show its outcome. Each refresh
 * recounts uses_, which the rows then read. today_ is taken once in the constructor, so expiry
 * marks, tiles, new forms and saves all work from the same day.
 */
#include "ui/production/seeds_screen.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/production/seeds.h"
#include "core/store/keys.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/kit/theme.h"

namespace jardinor::ui {

using namespace jardinor::production;

// Handlers run only while the screen lives (the description is the screen’s own).
RegisterDescription seeds_description(SeedsScreen* self) {
  RegisterDescription s;
  s.object_name = "seedsScreen";
  s.eyebrow = QStringLiteral("INTRANTS · SEMENCES");
  s.title = QStringLiteral("Semences");
  s.lead = QStringLiteral(
      "Lots de semences et de plants : variété, fournisseur, numéro de lot, quantité, faculté germinative et date "
      "de péremption, pour la traçabilité de chaque culture.");
  s.add_label = QStringLiteral("+ Nouveau lot de semences");
  s.key = keys::semences;
  s.columns = {{QStringLiteral("Code"), {}, 90},          {QStringLiteral("Semence"), {}, 0},
               {QStringLiteral("Fournisseur / lot"), {}, 0}, {QStringLiteral("Quantité"), {}, 110},
               {QStringLiteral("Germination"), {}, 100},  {QStringLiteral("Péremption"), {}, 110},
               {QStringLiteral("Utilisations"), {}, 100}, {QStringLiteral("Statut"), {}, 100}};
  s.row_cells = [self](const Record& l) {
    // Optional texts are read first because an empty one gets its own wording below: a dash for
    // the supplier or date, "variété non précisée" for the variety, no second line for the lot
    // number.
    const std::string variete = text_of(l, "variete"), fournisseur = text_of(l, "fournisseur"),
                      numero = text_of(l, "numeroLot"), expiry = text_of(l, "datePeremption");
    Cell peremption = text_cell(expiry.empty() ? QStringLiteral("—") : date_text(expiry));
    // Expired is tested first, so a lot past its date gets the red mark and can't also be
    // announced as expiring soon.
    if (seed_expired(l, self->today_)) {
      peremption.line2 = QStringLiteral("périmée");
      peremption.line2_colour = QColor(0xbe, 0x2e, 0x2e);
    } else if (seed_expiring_soon(l, self->today_)) {
      peremption.line2 = QStringLiteral("bientôt");
      peremption.line2_colour = theme::warning;
    }
    Cell statut;
    statut.badge = qs(text_of(l, "statut"));
    // The colour is set only for a green badge; otherwise the cell keeps its default colour. The
    // choice depends on today_ as well as on the record.
    if (seed_badge_green(l, self->today_)) statut.badge_colour = theme::green;
    // One cell per heading, in the order of s.columns. Only the position ties a cell to its
    // column, so a column added, moved or removed there needs the same change here.
    return std::vector<Cell>{
        text_cell(qs(text_of(l, "code"))),
        text_cell(qs(text_of(l, "espece")), variete.empty() ? QStringLiteral("variété non précisée") : qs(variete),
                  true),
        text_cell(fournisseur.empty() ? QStringLiteral("—") : qs(fournisseur),
                  numero.empty() ? QString() : qs("lot " + numero)),
        text_cell(qs(seed_quantity_text(l))),
        text_cell(qs(seed_germination_text(l))),
        peremption,
        text_cell(QString::number(self->uses_of(l))),
        statut};
  };
  // Captured by copy in the actions below, because they outlive this function's locals.
  auto id_of = [](const Record& l) { return qs(text_of(l, "id")); };
  // The two status actions exclude each other: a "Disponible" lot can be marked "Épuisé" and the
  // reverse. The comparison is on the exact stored text, so the spelling tested here must stay the
  // one passed to set_status.
  s.actions = {
      RowAction{"edit", QStringLiteral("Modifier"), false, {}, {},
                [self, id_of](const Record& l) { self->open_form(id_of(l)); }, {}},
      RowAction{"spent", QStringLiteral("Épuisé"), false,
                [](const Record& l) { return text_of(l, "statut") == "Disponible"; }, {},
                [self, id_of](const Record& l) { self->set_status(id_of(l), "Épuisé"); }, {}},
      RowAction{"available", QStringLiteral("Disponible"), false,
                [](const Record& l) { return text_of(l, "statut") == "Épuisé"; }, {},
                [self, id_of](const Record& l) { self->set_status(id_of(l), "Disponible"); }, {}},
      RowAction{"delete", QStringLiteral("Supprimer"), true, {}, {},
                [self, id_of](const Record& l) { self->ask_delete(id_of(l)); }, {}}};
  s.search_placeholder = QStringLiteral("Rechercher par espèce, variété, fournisseur, numéro de lot…");
  // The id "statut" is the one s.filter asks the search state for; the two must change together.
  s.filters = {FilterChoice{"statut", qlist(seed_filters()), QStringLiteral("Disponibles"),
                            QStringLiteral("Disponibles")}};
  s.filter = [](const Collection& lots, const SearchState& search) {
    return filter_seed_lots(lots, search.query, search.filter("statut"));
  };
  // The counts come from the crop and nursery collections, not from the lots, so the argument is
  // ignored. Counting once per refresh lets uses_of do a plain lookup for each row instead of
  // going through both collections again.
  s.on_refresh = [self](const store::SharedCollection&) {
    auto& data = self->ctx().collections();
    self->uses_ = seed_use_counts(*data.get(keys::cultures), *data.get(keys::pepiniere));
  };
  s.tiles = [self](const Collection& lots) {
    auto& data = self->ctx().collections();
    return seed_cards(seed_tiles(lots, *data.get(keys::cultures), *data.get(keys::pepiniere), self->today_));
  };
  // Asks with an empty query and "Tous", whatever the user has typed or chosen, so the message can
  // tell an empty register from a search that finds nothing.
  s.empty = [](const Collection& lots) { return seed_empty_state(filter_seed_lots(lots, {}, "Tous").empty()); };
  s.open = [self](const OpenRequest& request) {
    if (request.kind == OpenRequest::New) self->open_form({});
    else if (request.kind == OpenRequest::Edit) self->open_form(request.id);
  };
  s.messages_stay = true;
  return s;
}

// The description is built before today_ and uses_ exist, so seeds_description may store the
// screen pointer in its callbacks but must not read those members itself.
SeedsScreen::SeedsScreen(AppContext& ctx, const QVariantMap& request)
    : RegisterScreen(ctx, seeds_description(this)), today_(model::today_iso()) {
  add_under_table(make_label(
      QStringLiteral("Les achats de semences saisis dans Ventes & achats créent automatiquement un lot ici. Une "
                     "faculté germinative faible impose de semer plus dense en pépinière."),
      "lead", this));
  // The table is filled before the request is handled, so a form asked for at opening appears over
  // an up-to-date register.
  refresh();
  handle(OpenRequest::from(request));
}

// on_refresh fills uses_; a lot absent from it counts as 0 uses. The lookup is const and adds no
// entry for an unused lot.
std::size_t SeedsScreen::uses_of(const Record& lot) const {
  auto it = uses_.find(text_of(lot, "id"));
  return it == uses_.end() ? 0 : it->second;
}

// Returns the opened dialog, or null when editing_id names a lot that no longer exists. The dialog
// isn't waited for: saving happens later, in the submitted handler.
FormDialog* SeedsScreen::open_form(const QString& editing_id) {
  // Held in a local because stored points into this collection while the form is being filled.
  auto lots = ctx().collections().get(keys::semences);
  const Record* stored = editing_id.isEmpty() ? nullptr : find_by_id(*lots, ss(editing_id));
  if (!editing_id.isEmpty() && !stored) return nullptr;
  Record form = stored ? *stored : new_seed_form(today_);
  auto* d = new FormDialog(ctx().dialog_host(), QStringLiteral("MODULE SEMENCES"),
                           stored ? QStringLiteral("Modifier le lot") : QStringLiteral("Nouveau lot de semences"));
  d->setObjectName("seedForm");
  auto* species =
      d->add_choice("espece", QStringLiteral("Espèce"), qlist(model::crop_list()), qs(text_of(form, "espece")));
  // Editable, so a variety outside the catalogue can be typed, and a stored one that the list
  // lacks still shows when the lot is edited.
  auto* variety = new QComboBox;
  variety->setEditable(true);
  variety->addItems(qlist(model::crop_varieties(text_of(form, "espece"))));
  variety->setCurrentText(qs(text_of(form, "variete")));
  variety->lineEdit()->setPlaceholderText(QStringLiteral("Choisir ou saisir"));
  d->add_field("variete", QStringLiteral("Variété"), variety);
  // Connected after the first fill, so the lot's own variety survives the opening. On a later
  // change of species the list is replaced and the text emptied: filling an empty combo box
  // selects its first item, which would otherwise pass for the user's choice.
  connect(species, &QComboBox::currentTextChanged, variety, [variety](const QString& s) {
    variety->clear();
    variety->addItems(qlist(model::crop_varieties(ss(s))));
    variety->setCurrentText({});
  });
  d->add_text("fournisseur", QStringLiteral("Fournisseur"), qs(text_of(form, "fournisseur")), false, false,
              QStringLiteral("Ex. agro-dealer, semencier"));
  d->add_text("numeroLot", QStringLiteral("Numéro de lot"), qs(text_of(form, "numeroLot")), false, false,
              QStringLiteral("Inscrit sur le sachet"));
  d->add_text("quantite", QStringLiteral("Quantité"), number_text(form, "quantite"));
  d->add_choice("unite", QStringLiteral("Unité"), qlist(seed_units()), qs(text_of(form, "unite")));
  d->add_text("tauxGermination", QStringLiteral("Taux de germination (%)"), number_text(form, "tauxGermination"));
  d->add_text("dateAchat", QStringLiteral("Date d’achat"), date_text(text_of(form, "dateAchat")));
  d->add_text("datePeremption", QStringLiteral("Date de péremption"), date_text(text_of(form, "datePeremption")));
  d->add_choice("statut", QStringLiteral("Statut"), qlist(seed_statuses()), qs(text_of(form, "statut")));
  d->add_text("observations", QStringLiteral("Observations"), qs(text_of(form, "observations")), false, true,
              QStringLiteral("Ex. semences hybrides F1, conservation au frais"));
  d->set_submit_text(stored ? QStringLiteral("Enregistrer les modifications") : QStringLiteral("Enregistrer le lot"));
  // The dialog may outlive the screen, so the handler checks this guarded pointer before it
  // touches anything of the screen.
  QPointer<SeedsScreen> self(this);
  connect(d, &FormDialog::submitted, d, [self, d, editing_id] {
    if (!self) return;
    // Holds only the fields of the form. The lot's identity travels apart, as editing_id, which is
    // empty for a new lot.
    Record values = Record::object();
    for (const char* key : {"espece", "variete", "fournisseur", "numeroLot", "unite", "statut", "observations"})
      values[key] = ss(d->text(key));
    for (const char* key : {"quantite", "tauxGermination"}) values[key] = number_input(d->text(key));
    // Both dates are parsed before anything is saved, so one bad date leaves the register as it
    // was.
    for (const char* key : {"dateAchat", "datePeremption"}) {
      auto date = date_input(d->text(key));
      if (!date) {  // refused like the other checks: in the notification, the form kept
        self->notify(QStringLiteral("Date invalide : saisissez jj/mm/aaaa."));
        return;
      }
      values[key] = *date;
    }
    // The dialog goes along with the outcome of the save, as the outcome concerns the form still
    // on screen.
    self->show_outcome(save_seed_lot(self->ctx().collections(), values, ss(editing_id), self->today_), d);
  });
  d->open();
  return d;
}

void SeedsScreen::set_status(const QString& id, const std::string& status) {
  show_outcome(set_seed_lot_status(ctx().collections(), ss(id), status));
}

void SeedsScreen::ask_delete(const QString& id) {
  auto& data = ctx().collections();
  const Record* lot = find_by_id(*data.get(keys::semences), ss(id));
  if (!lot) return;
  // The refusal is looked for before the question, so the user isn't asked to confirm a deletion
  // that can't be done.
  if (auto refusal = seed_lot_deletion_refusal(data, ss(id))) {
    notify(qs(*refusal));
    return;
  }
  // The sentence is composed now, from the lot as it stands; the deletion itself runs only from
  // the confirmation's callback, which finds the lot again by its id.
  const QString sentence = qs("Le lot " + model::seed_label(lot) + " sera supprimé de cet ordinateur.");
  confirm_action(QStringLiteral("Supprimer ce lot ?"), sentence,
                 [this, id] { return delete_seed_lot(ctx().collections(), ss(id)); });
}

}  // namespace jardinor::ui
