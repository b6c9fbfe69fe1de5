#include "ui/territory/growers_screen.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/store/collections.h"
#include "core/territory/growers.h"
#include "ui/kit/app_context.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/record_table.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/widgets.h"
#include "ui/kit/convert.h"
#include "ui/kit/fields.h"
#include "ui/kit/theme.h"

namespace jardinor::ui {

using namespace jardinor::territory;

GrowersScreen::GrowersScreen(AppContext& ctx, const QVariantMap& request) : ctx_(ctx) {
  setObjectName("growersScreen");
  auto top = make_register_top(this, QStringLiteral("REGISTRE MÉTIER"), QStringLiteral("Maraîchers"),
                                  QStringLiteral("Gérez les maraîchers, leurs coordonnées et le principal légume "
                                                 "qu’ils cultivent."), QStringLiteral("+ Ajouter un maraîcher"));
  auto* v = top.layout;
  auto* add = top.add;
  tiles_ = top.tiles;

  auto* card = new Card;
  search_ = new SearchBar(QStringLiteral("Rechercher par nom, code, téléphone, commune…"), card);
  search_->add_filter("statut", qlist(status_filters()), QStringLiteral("Tous"));
  card->body()->addWidget(search_);
  table_ = new RecordTable(card);
  table_->set_columns(
      {Column{QStringLiteral("Code"), [](const Record& g) { return Cell{qs(text_of(g, "code"))}; }, 100},
       Column{QStringLiteral("Maraîcher"),
              [](const Record& g) {
                Cell c{qs(grower_initials(g) + "  " + grower_display_name(&g)), qs(text_of(g, "sexe"))};
                c.bold = true;
                return c;
              }},
       Column{QStringLiteral("Contact"),
              [](const Record& g) {
                std::string t = text_of(g, "telephone");
                return Cell{t.empty() ? QStringLiteral("—") : qs(t)};
              },
              130},
       Column{QStringLiteral("Localisation"), [](const Record& g) { return Cell{qs(grower_location(g))}; }},
       Column{QStringLiteral("Légume principal"),
              [](const Record& g) { return Cell{qs(text_of(g, "especePrincipale"))}; }, 170},
       Column{QStringLiteral("Statut"),
              [](const Record& g) {
                Cell c;
                c.badge = qs(text_of(g, "statut"));
                if (text_of(g, "statut") == "Actif") c.badge_colour = theme::green;
                return c;
              },
              90}},
      {RowAction{"edit", QStringLiteral("Modifier")}, RowAction{"delete", QStringLiteral("Supprimer"), true}});
  card->body()->addWidget(table_, 1);
  empty_add_ = make_button(QStringLiteral("Ajouter un maraîcher"), "primary", card);
  empty_add_->setObjectName("emptyAddButton");
  card->body()->addWidget(empty_add_, 0, Qt::AlignHCenter);
  v->addWidget(card, 1);

  connect(add, &QPushButton::clicked, this, [this] { open_form({}); });
  connect(empty_add_, &QPushButton::clicked, this, [this] { open_form({}); });
  connect(search_, &SearchBar::changed, this, &GrowersScreen::apply_filter);
  connect(table_, &RecordTable::action_triggered, this, [this](const QString& action, int row) {
    QString id = qs(text_of(table_->model()->record(row), "id"));
    if (action == "edit")
      open_form(id);
    else if (action == "delete")
      ask_delete(id);
  });
  refresh();

  if (request.value("form").toString() == "new")
    open_form({});
  else if (request.contains("edit"))
    open_form(request.value("edit").toString());
}

void GrowersScreen::refresh() {
  const Collection& growers = ctx_.data().maraichers;
  GrowerTiles t = grower_tiles(growers);
  tiles_->set_tiles({{QStringLiteral("Total"), QString::number(t.total), QStringLiteral("fiches enregistrées")},
                     {QStringLiteral("Actifs"), QString::number(t.actifs), QStringLiteral("maraîchers suivis")},
                     {QStringLiteral("Femmes"), QString::number(t.femmes), QStringLiteral("dans le registre")},
                     {QStringLiteral("Régions"), QString::number(t.regions), QStringLiteral("couverture actuelle")}});
  haystacks_.clear();
  haystacks_.reserve(growers.size());
  for (const Record& g : growers) haystacks_.push_back(grower_search_text(g));
  apply_filter();
}

void GrowersScreen::apply_filter() {
  const Collection& growers = ctx_.data().maraichers;
  std::string q = normalize_query(ss(search_->text()));
  std::string status = ss(search_->filter("statut"));
  Collection rows;
  for (size_t i = 0; i < growers.size() && i < haystacks_.size(); ++i) {
    if (!status_matches(growers[i], status)) continue;
    if (!q.empty() && haystacks_[i].find(q) == std::string::npos) continue;
    rows.push_back(growers[i]);
  }
  bool empty_register = growers.empty();
  table_->set_empty_text(
      empty_register ? QStringLiteral("Votre registre est vide\nEnregistrez votre premier maraîcher pour commencer.")
                     : QStringLiteral("Aucun résultat\nModifiez les critères de recherche."));
  empty_add_->setVisible(empty_register);
  table_->set_rows(std::move(rows));
}

FormDialog* GrowersScreen::open_form(const QString& editing_id) {
  const Record* stored = editing_id.isEmpty() ? nullptr : find_by_id(ctx_.data().maraichers, ss(editing_id));
  if (!editing_id.isEmpty() && !stored) return nullptr;
  Record form = stored ? edit_form_of(*stored) : new_grower_form(ctx_.structure());
  auto* d = new FormDialog(ctx_.dialog_host(), QStringLiteral("MODULE MARAÎCHERS"),
                           stored ? QStringLiteral("Modifier le maraîcher") : QStringLiteral("Nouveau maraîcher"));
  d->setObjectName("growerForm");
  d->add_text("prenom", QStringLiteral("Prénom"), qs(text_of(form, "prenom")), true);
  d->add_text("nom", QStringLiteral("Nom"), qs(text_of(form, "nom")), true);
  d->add_choice("sexe", QStringLiteral("Sexe"), qlist(grower_sexes()), qs(text_of(form, "sexe")));
  d->add_choice("categorieAge", QStringLiteral("Tranche d’âge"),
                {QStringLiteral("Non renseignée"), QStringLiteral("Jeune"), QStringLiteral("Adulte")},
                qs(age_category_label(text_of(form, "categorieAge"))));
  d->add_text("telephone", QStringLiteral("Téléphone"), qs(text_of(form, "telephone")), false, false,
              QStringLiteral("Ex. 90 00 00 00"));
  d->add_text("region", QStringLiteral("Région"), qs(text_of(form, "region")));
  d->add_text("commune", QStringLiteral("Commune"), qs(text_of(form, "commune")));
  d->add_text("village", QStringLiteral("Village / site"), qs(text_of(form, "village")));
  d->add_choice("especePrincipale", QStringLiteral("Légume principal"), qlist(main_crops()),
                qs(text_of(form, "especePrincipale")));
  d->add_choice("statut", QStringLiteral("Statut"), qlist(register_statuses()), qs(text_of(form, "statut")));
  d->set_submit_text(stored ? QStringLiteral("Enregistrer les modifications") : QStringLiteral("Créer le maraîcher"));
  connect(d, &FormDialog::submitted, this, [this, d, editing_id] { save(d, editing_id); });
  d->open();
  return d;
}

void GrowersScreen::save(FormDialog* d, const QString& editing_id) {
  Collection& growers = ctx_.data().maraichers;
  const Record* stored = editing_id.isEmpty() ? nullptr : find_by_id(growers, ss(editing_id));
  Record form = stored ? edit_form_of(*stored) : new_grower_form(ctx_.structure());
  for (const char* key :
       {"prenom", "nom", "sexe", "telephone", "region", "commune", "village", "especePrincipale", "statut"})
    form[key] = ss(d->text(key));
  QString age = d->text("categorieAge");
  form["categorieAge"] = age == QStringLiteral("Non renseignée") ? std::string() : ss(age);
  if (auto error = check_grower(form)) {
    d->set_error(qs(*error));
    return;
  }
  if (!editing_id.isEmpty() && !stored) {
    d->set_error(QStringLiteral("Maraîcher introuvable : modification refusée."));
    return;
  }
  Collection before = growers;
  if (stored) {
    Record updated = merge_edit(*stored, form);
    for (Record& g : growers)
      if (text_of(g, "id") == ss(editing_id)) g = updated;
  } else {
    growers.insert(growers.begin(),
                   create_from_form(form, next_grower_code(growers), store::new_record_id(), store::now_timestamp()));
  }
  if (!ctx_.write_shell_collection(keys::maraichers)) {
    growers = std::move(before);
    d->set_error(QStringLiteral("Erreur : impossible de sauvegarder."));
    return;
  }
  d->close_dialog();
  ctx_.show_toast(stored ? QStringLiteral("Maraîcher modifié") : QStringLiteral("Maraîcher enregistré"));
  refresh();
}

void GrowersScreen::ask_delete(const QString& id) {
  const Record* g = find_by_id(ctx_.data().maraichers, ss(id));
  if (!g) return;
  QString sentence = QStringLiteral("La fiche de %1 %2 sera supprimée de cet ordinateur.")
                         .arg(qs(text_of(*g, "prenom")), qs(text_of(*g, "nom")));
  ConfirmDialog::ask(ctx_.dialog_host(), QStringLiteral("Supprimer ce maraîcher ?"), sentence, [this, id] {
    Collection& growers = ctx_.data().maraichers;
    const Record* grower = find_by_id(growers, ss(id));
    if (!grower) return;
    if (auto refusal = grower_deletion_refusal(*grower, ctx_.data().exploitations)) {
      ctx_.show_toast(qs(*refusal));
      return;
    }
    Collection before = growers;
    std::erase_if(growers, [&](const Record& r) { return text_of(r, "id") == ss(id); });
    if (!ctx_.write_shell_collection(keys::maraichers)) {
      growers = std::move(before);
      ctx_.show_toast(QStringLiteral("Erreur : impossible de sauvegarder."));
      return;
    }
    ctx_.show_toast(QStringLiteral("Maraîcher supprimé"));
    refresh();
  });
}

}  // namespace jardinor::ui
