#include "ui/production/seeds_screen.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/production/seeds.h"
#include "core/store/collections.h"
#include "ui/kit/app_context.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/record_table.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"
#include "ui/kit/convert.h"
#include "ui/kit/fields.h"
#include "ui/kit/theme.h"

namespace jardinor::ui {

using namespace jardinor::production;

SeedsScreen::SeedsScreen(AppContext& ctx, const QVariantMap& request)
    : ctx_(ctx), cycles_(ctx.data().cultures) {
  setObjectName("seedsScreen");
  today_ = model::today_iso();
  auto top = make_register_top(this, QStringLiteral("INTRANTS · SEMENCES"), QStringLiteral("Semences"),
      QStringLiteral("Lots de semences et de plants : variété, fournisseur, numéro de lot, quantité, faculté "
                     "germinative et date de péremption, pour la traçabilité de chaque culture."), QStringLiteral("+ Nouveau lot de semences"));
  auto* v = top.layout;
  auto* add = top.add;
  tiles_ = top.tiles;

  auto* card = new Card;
  search_ = new SearchBar(QStringLiteral("Rechercher par espèce, variété, fournisseur, numéro de lot…"), card);
  search_->add_filter("statut", qlist(seed_filters()), QStringLiteral("Disponibles"));
  card->body()->addWidget(search_);
  table_ = new RecordTable(card);
  table_->set_columns(
      {Column{QStringLiteral("Code"), [](const Record& l) { return Cell{qs(text_of(l, "code"))}; }, 90},
       Column{
           QStringLiteral("Semence"),
           [](const Record& l) {
             std::string variete = text_of(l, "variete");
             Cell c{qs(text_of(l, "espece")), variete.empty() ? QStringLiteral("variété non précisée") : qs(variete)};
             c.bold = true;
             return c;
           }},
       Column{QStringLiteral("Fournisseur / lot"),
              [](const Record& l) {
                std::string f = text_of(l, "fournisseur"), n = text_of(l, "numeroLot");
                return Cell{f.empty() ? QStringLiteral("—") : qs(f), n.empty() ? QString() : qs("lot " + n)};
              }},
       Column{QStringLiteral("Quantité"), [](const Record& l) { return Cell{qs(seed_quantity_text(l))}; }, 110},
       Column{QStringLiteral("Germination"), [](const Record& l) { return Cell{qs(seed_germination_text(l))}; }, 100},
       Column{QStringLiteral("Péremption"),
              [this](const Record& l) {
                std::string d = text_of(l, "datePeremption");
                Cell c{d.empty() ? QStringLiteral("—") : date_text(d)};
                if (seed_expired(l, today_)) {
                  c.line2 = QStringLiteral("périmée");
                  c.line2_colour = QColor(0xbe, 0x2e, 0x2e);
                } else if (seed_expiring_soon(l, today_)) {
                  c.line2 = QStringLiteral("bientôt");
                  c.line2_colour = theme::warning;
                }
                return c;
              },
              110},
       Column{QStringLiteral("Utilisations"),
              [this](const Record& l) {
                auto it = uses_.find(text_of(l, "id"));
                return Cell{QString::number(it == uses_.end() ? 0 : it->second)};
              },
              100},
       Column{QStringLiteral("Statut"),
              [this](const Record& l) {
                Cell c;
                c.badge = qs(text_of(l, "statut"));
                if (seed_badge_green(l, today_)) c.badge_colour = theme::green;
                return c;
              },
              100}},
      {RowAction{"edit", QStringLiteral("Modifier")},
       RowAction{"spent", QStringLiteral("Épuisé"), false,
                 [](const Record& l) { return text_of(l, "statut") == "Disponible"; }},
       RowAction{"available", QStringLiteral("Disponible"), false,
                 [](const Record& l) { return text_of(l, "statut") == "Épuisé"; }},
       RowAction{"delete", QStringLiteral("Supprimer"), true}});
  card->body()->addWidget(table_, 1);
  card->body()->addWidget(make_label(
      QStringLiteral("Les achats de semences saisis dans Ventes & achats créent automatiquement un lot ici. Une "
                     "faculté germinative faible impose de semer plus dense en pépinière."),
      "lead", card));
  v->addWidget(card, 1);

  connect(add, &QPushButton::clicked, this, [this] { open_form({}); });
  connect(search_, &SearchBar::changed, this, &SeedsScreen::apply_filter);
  connect(table_, &RecordTable::action_triggered, this, [this](const QString& action, int row) {
    QString id = qs(text_of(table_->model()->record(row), "id"));
    if (action == "edit")
      open_form(id);
    else if (action == "spent")
      set_status(id, "Épuisé");
    else if (action == "available")
      set_status(id, "Disponible");
    else if (action == "delete")
      ask_delete(id);
  });

  lots_ = store::read_collection(ctx_.kv(), keys::semences);
  sowings_ = store::read_collection(ctx_.kv(), keys::pepiniere);
  recompute();
  if (request.value("form").toString() == "new") open_form({});
}

void SeedsScreen::recompute() {
  uses_ = seed_use_counts(cycles_, sowings_);
  SeedTiles t = seed_tiles(lots_, cycles_, sowings_, today_);
  tiles_->set_tiles(
      {{QStringLiteral("Lots disponibles"), QString::number(t.disponibles),
        QStringLiteral("%1 espèce(s)").arg(t.especes)},
       {QStringLiteral("Périmés"), QString::number(t.perimes), QStringLiteral("à ne plus semer")},
       {QStringLiteral("Péremption proche"), QString::number(t.peremption_proche), QStringLiteral("dans les 60 jours")},
       {QStringLiteral("Utilisations"), QString::number(t.utilisations),
        QStringLiteral("cultures et pépinières tracées")}});
  apply_filter();
}

void SeedsScreen::apply_filter() {
  Collection rows;
  for (size_t i : filter_seed_lots(lots_, ss(search_->text()), ss(search_->filter("statut")))) rows.push_back(lots_[i]);
  QString help = QStringLiteral(
      "Enregistrez vos sachets de semences pour savoir ce qui a été semé, d’où il vient et jusqu’à quand il est bon.");
  table_->set_empty_text(
      (lots_.empty() ? QStringLiteral("Aucun lot de semences\n") : QStringLiteral("Aucun résultat\n")) + help);
  table_->set_rows(std::move(rows));
}

bool SeedsScreen::write(Collection next) {
  if (!store::write_collection(ctx_.kv(), keys::semences, next)) {
    ctx_.show_sticky(QStringLiteral("Erreur : impossible de sauvegarder."));
    return false;
  }
  lots_ = std::move(next);
  recompute();
  return true;
}

FormDialog* SeedsScreen::open_form(const QString& editing_id) {
  const Record* stored = editing_id.isEmpty() ? nullptr : find_by_id(lots_, ss(editing_id));
  if (!editing_id.isEmpty() && !stored) return nullptr;
  Record form = stored ? *stored : new_seed_form(today_);
  auto* d = new FormDialog(ctx_.dialog_host(), QStringLiteral("MODULE SEMENCES"),
                           stored ? QStringLiteral("Modifier le lot") : QStringLiteral("Nouveau lot de semences"));
  d->setObjectName("seedForm");
  auto* species =
      d->add_choice("espece", QStringLiteral("Espèce"), qlist(model::crop_list()), qs(text_of(form, "espece")));
  auto* variety = new QComboBox;
  variety->setEditable(true);
  variety->addItems(qlist(model::crop_varieties(text_of(form, "espece"))));
  variety->setCurrentText(qs(text_of(form, "variete")));
  variety->lineEdit()->setPlaceholderText(QStringLiteral("Choisir ou saisir"));
  d->add_field("variete", QStringLiteral("Variété"), variety);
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
  connect(d, &FormDialog::submitted, this, [this, d, editing_id] { save(d, editing_id); });
  d->open();
  return d;
}

void SeedsScreen::save(FormDialog* d, const QString& editing_id) {
  Record form = Record::object();
  for (const char* key : {"espece", "variete", "fournisseur", "numeroLot", "unite", "statut", "observations"})
    form[key] = ss(d->text(key));
  for (const char* key : {"quantite", "tauxGermination"}) form[key] = number_input(d->text(key));
  for (const char* key : {"dateAchat", "datePeremption"}) {
    auto date = date_input(d->text(key));
    if (!date) {
      d->set_error(QStringLiteral("Date invalide : saisissez jj/mm/aaaa."));
      return;
    }
    form[key] = *date;
  }
  if (auto error = check_seed_save(form, today_)) {
    d->set_error(qs(*error));
    return;
  }
  const Record* stored = editing_id.isEmpty() ? nullptr : find_by_id(lots_, ss(editing_id));
  Collection next = lots_;
  std::string done;
  if (stored) {
    for (Record& l : next)
      if (text_of(l, "id") == ss(editing_id)) l = build_edited_seed_lot(l, form, store::now_timestamp());
    done = kSeedEdited;
  } else {
    Record lot = build_new_seed_lot(form, lots_, store::new_record_id(), store::now_timestamp());
    done = new_seed_message(lot);
    next.insert(next.begin(), std::move(lot));
  }
  d->close_dialog();
  if (write(std::move(next))) ctx_.show_sticky(qs(done));
}

void SeedsScreen::set_status(const QString& id, const std::string& status) {
  Collection next = lots_;
  std::string done;
  for (Record& l : next)
    if (text_of(l, "id") == ss(id)) {
      l = set_seed_status(l, status, store::now_timestamp());
      done = seed_status_message(l, status);
    }
  if (done.empty()) return;
  if (write(std::move(next))) ctx_.show_sticky(qs(done));
}

void SeedsScreen::ask_delete(const QString& id) {
  const Record* lot = find_by_id(lots_, ss(id));
  if (!lot) return;
  if (auto refusal = seed_deletion_refusal(seed_uses(ctx_.kv(), ss(id)))) {
    ctx_.show_sticky(qs(*refusal));
    return;
  }
  ConfirmDialog::ask(ctx_.dialog_host(), QStringLiteral("Supprimer ce lot ?"),
                     qs("Le lot " + model::seed_label(lot) + " sera supprimé de cet ordinateur."), [this, id] {
                       Collection next = lots_;
                       std::erase_if(next, [&](const Record& r) { return text_of(r, "id") == ss(id); });
                       if (write(std::move(next))) ctx_.show_sticky(QStringLiteral("Lot supprimé."));
                     });
}

}  // namespace jardinor::ui
