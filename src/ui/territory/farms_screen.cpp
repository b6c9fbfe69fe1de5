#include "ui/territory/farms_screen.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/numbers.h"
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

FarmsScreen::FarmsScreen(AppContext& ctx, const QVariantMap& request) : ctx_(ctx) {
  setObjectName("farmsScreen");
  auto top = make_register_top(this, QStringLiteral("REGISTRE MÉTIER"), QStringLiteral("Exploitations maraîchères"),
      QStringLiteral("Rattachez les exploitations, jardins et périmètres aux maraîchers et suivez leur implantation, "
                     "leur source d’eau, leur surface et leurs cultures."), QStringLiteral("+ Ajouter une exploitation"));
  auto* v = top.layout;
  auto* add = top.add;
  tiles_ = top.tiles;

  auto* card = new Card;
  search_ = new SearchBar(QStringLiteral("Rechercher par nom, code, maraîcher, commune…"), card);
  search_->add_filter("statut", qlist(status_filters()), QStringLiteral("Tous"));
  card->body()->addWidget(search_);
  table_ = new RecordTable(card);
  auto badge = [](const Record& r) {
    Cell c;
    c.badge = qs(text_of(r, "statut"));
    if (text_of(r, "statut") == "Actif") c.badge_colour = theme::green;
    return c;
  };
  table_->set_columns(
      {Column{QStringLiteral("Code"), [](const Record& f) { return Cell{qs(text_of(f, "code"))}; }, 90},
       Column{QStringLiteral("Exploitation"),
              [](const Record& f) {
                Cell c{qs(text_of(f, "nom")), qs(farm_place(f))};
                c.bold = true;
                return c;
              }},
       Column{QStringLiteral("Maraîcher"),
              [this](const Record& f) {
                auto it = grower_names_.find(text_of(f, "maraicherId"));
                return Cell{it == grower_names_.end() ? QStringLiteral("Non rattaché") : qs(it->second)};
              }},
       Column{QStringLiteral("Type / système"),
              [](const Record& f) {
                return Cell{qs(text_of(f, "type")), qs(farm_system_line(f))};
              }},
       Column{QStringLiteral("Localisation"), [](const Record& f) { return Cell{qs(farm_location(f))}; }},
       Column{QStringLiteral("Surface"),
              [](const Record& f) { return Cell{qs(farm_surface_text(number_of(f, "superficie")))}; }, 80},
       Column{QStringLiteral("Orientation"), [](const Record& f) { return Cell{qs(text_of(f, "orientation"))}; }, 120},
       Column{QStringLiteral("Cultures"),
              [this](const Record& f) {
                auto it = crops_.find(text_of(f, "id"));
                FarmCrops c = it == crops_.end() ? FarmCrops{} : it->second;
                return Cell{qs(farm_crops_line1(c)), qs(farm_crops_line2(c))};
              },
              150},
       Column{QStringLiteral("Statut"), badge, 80}},
      {RowAction{"edit", QStringLiteral("Modifier")}, RowAction{"delete", QStringLiteral("Supprimer"), true}});
  card->body()->addWidget(table_, 1);
  empty_add_ = make_button(QStringLiteral("Ajouter une exploitation"), "primary", card);
  empty_add_->setObjectName("emptyAddButton");
  empty_growers_ = make_button(QStringLiteral("Ouvrir Maraîchers"), "primary", card);
  empty_growers_->setObjectName("emptyGrowersButton");
  card->body()->addWidget(empty_add_, 0, Qt::AlignHCenter);
  card->body()->addWidget(empty_growers_, 0, Qt::AlignHCenter);
  v->addWidget(card, 1);

  connect(add, &QPushButton::clicked, this, [this] { open_form({}); });
  connect(empty_add_, &QPushButton::clicked, this, [this] { open_form({}); });
  connect(empty_growers_, &QPushButton::clicked, this, [this] { ctx_.open_module(QStringLiteral("maraichers")); });
  connect(search_, &SearchBar::changed, this, &FarmsScreen::apply_filter);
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

void FarmsScreen::refresh() {
  const Collection& farms = ctx_.data().exploitations;
  FarmTiles t = farm_tiles(farms);
  tiles_->set_tiles({{QStringLiteral("Total"), QString::number(t.total), QStringLiteral("exploitations enregistrées")},
                     {QStringLiteral("Actifs"), QString::number(t.actifs), QStringLiteral("exploitations en activité")},
                     {QStringLiteral("Surface totale"), qs(farm_surface_text(t.surface_ha)),
                      QStringLiteral("surface totale déclarée")},
                     {QStringLiteral("Rattachés"), QString::number(t.rattaches), QStringLiteral("à un maraîcher")}});
  std::unordered_map<std::string, const Record*> growers;
  grower_names_.clear();
  for (const Record& g : ctx_.data().maraichers) {
    std::string id = text_of(g, "id");
    if (growers.emplace(id, &g).second) grower_names_.emplace(id, grower_display_name(&g));
  }
  crops_ = farm_crops_by_farm(ctx_.data().cultures, ctx_.data().parcelles);
  haystacks_.clear();
  haystacks_.reserve(farms.size());
  for (const Record& f : farms) {
    auto it = growers.find(text_of(f, "maraicherId"));
    haystacks_.push_back(farm_search_text(f, it == growers.end() ? nullptr : it->second));
  }
  apply_filter();
}

void FarmsScreen::apply_filter() {
  const Collection& farms = ctx_.data().exploitations;
  std::string q = normalize_query(ss(search_->text()));
  std::string status = ss(search_->filter("statut"));
  Collection rows;
  for (size_t i = 0; i < farms.size() && i < haystacks_.size(); ++i) {
    if (!status_matches(farms[i], status)) continue;
    if (!q.empty() && haystacks_[i].find(q) == std::string::npos) continue;
    rows.push_back(farms[i]);
  }
  bool no_farm = farms.empty();
  bool no_grower = ctx_.data().maraichers.empty();
  if (!no_farm)
    table_->set_empty_text(QStringLiteral("Aucun résultat\nModifiez les critères de recherche."));
  else if (no_grower)
    table_->set_empty_text(
        QStringLiteral("Aucune exploitation enregistrée\nCréez d’abord un maraîcher, puis son exploitation."));
  else
    table_->set_empty_text(QStringLiteral(
        "Aucune exploitation enregistrée\nAjoutez la première exploitation et rattachez-la à un maraîcher."));
  empty_add_->setVisible(no_farm && !no_grower);
  empty_growers_->setVisible(no_farm && no_grower);
  table_->set_rows(std::move(rows));
}

FormDialog* FarmsScreen::open_form(const QString& editing_id) {
  const Collection& growers = ctx_.data().maraichers;
  const Record* stored = editing_id.isEmpty() ? nullptr : find_by_id(ctx_.data().exploitations, ss(editing_id));
  if (!editing_id.isEmpty() && !stored) return nullptr;
  Record form = stored ? edit_form_of(*stored) : new_farm_form(growers, ctx_.structure());
  auto* d =
      new FormDialog(ctx_.dialog_host(), QStringLiteral("MODULE EXPLOITATIONS"),
                     stored ? QStringLiteral("Modifier l’exploitation") : QStringLiteral("Nouvelle exploitation"));
  d->setObjectName("farmForm");
  d->add_text("nom", QStringLiteral("Nom de l’exploitation"), qs(text_of(form, "nom")), true, false,
              QStringLiteral("Ex. Jardin maraîcher de Kollo"));
  std::vector<std::pair<QString, QString>> options = {{QStringLiteral("Sélectionner un maraîcher"), QString()}};
  for (const Record& g : growers) options.emplace_back(qs(grower_option_label(g)), qs(text_of(g, "id")));
  d->add_field("maraicherId", QStringLiteral("Maraîcher responsable"),
               make_id_choice(options, qs(text_of(form, "maraicherId"))));
  d->add_choice("type", QStringLiteral("Type"), qlist(farm_types()), qs(text_of(form, "type")));
  d->add_choice("systeme", QStringLiteral("Système de production"), qlist(farm_systems()),
                qs(text_of(form, "systeme")));
  d->add_choice("sourceEau", QStringLiteral("Source d’eau"), qlist(water_sources()), qs(text_of(form, "sourceEau")));
  d->add_text("superficie", QStringLiteral("Surface totale du site (ha)"), number_text(form, "superficie"));
  d->add_choice("orientation", QStringLiteral("Orientation principale"), qlist(farm_orientations()),
                qs(text_of(form, "orientation")));
  d->add_text("region", QStringLiteral("Région"), qs(text_of(form, "region")));
  d->add_text("departement", QStringLiteral("Département"), qs(text_of(form, "departement")));
  d->add_text("commune", QStringLiteral("Commune"), qs(text_of(form, "commune")));
  d->add_text("village", QStringLiteral("Village / site"), qs(text_of(form, "village")));
  d->add_choice("statut", QStringLiteral("Statut"), qlist(register_statuses()), qs(text_of(form, "statut")));
  if (growers.empty()) {
    d->add_note(QString::fromUtf8(kNoGrowerWarning));
    d->set_submit_enabled(false);
  }
  d->set_submit_text(stored ? QStringLiteral("Enregistrer les modifications") : QStringLiteral("Créer l’exploitation"));
  connect(d, &FormDialog::submitted, this, [this, d, editing_id] { save(d, editing_id); });
  d->open();
  return d;
}

void FarmsScreen::save(FormDialog* d, const QString& editing_id) {
  Collection& farms = ctx_.data().exploitations;
  const Record* stored = editing_id.isEmpty() ? nullptr : find_by_id(farms, ss(editing_id));
  if (ctx_.data().maraichers.empty()) return;
  Record form = stored ? edit_form_of(*stored) : new_farm_form(ctx_.data().maraichers, ctx_.structure());
  for (const char* key :
       {"nom", "type", "systeme", "sourceEau", "orientation", "region", "departement", "commune", "village", "statut"})
    form[key] = ss(d->text(key));
  form["maraicherId"] = ss(choice_value(qobject_cast<QComboBox*>(d->field("maraicherId"))));
  form["superficie"] = number_input(d->text("superficie"));
  if (auto error = check_farm(form)) {
    d->set_error(qs(*error));
    return;
  }
  if (!editing_id.isEmpty() && !stored) {
    d->set_error(QStringLiteral("Exploitation introuvable : modification refusée."));
    return;
  }
  form = normalize_farm_form(form);
  Collection before = farms;
  if (stored) {
    Record updated = merge_edit(*stored, form);
    for (Record& f : farms)
      if (text_of(f, "id") == ss(editing_id)) f = updated;
  } else {
    farms.insert(farms.begin(),
                 create_from_form(form, next_farm_code(farms), store::new_record_id(), store::now_timestamp()));
  }
  if (!ctx_.write_shell_collection(keys::exploitations)) {
    farms = std::move(before);
    d->set_error(QStringLiteral("Erreur : impossible de sauvegarder."));
    return;
  }
  d->close_dialog();
  ctx_.show_toast(stored ? QStringLiteral("Exploitation modifiée") : QStringLiteral("Exploitation enregistrée"));
  refresh();
}

void FarmsScreen::ask_delete(const QString& id) {
  const Record* f = find_by_id(ctx_.data().exploitations, ss(id));
  if (!f) return;
  QString sentence =
      QStringLiteral("L’exploitation %1 sera supprimée de cet ordinateur. Le maraîcher rattaché restera conservé.")
          .arg(qs(text_of(*f, "nom")));
  ConfirmDialog::ask(ctx_.dialog_host(), QStringLiteral("Supprimer cette exploitation ?"), sentence, [this, id] {
    Collection& farms = ctx_.data().exploitations;
    if (!find_by_id(farms, ss(id))) return;
    if (auto refusal = farm_deletion_refusal(farm_links(ctx_.kv(), ss(id)))) {
      ctx_.show_toast(qs(*refusal));
      return;
    }
    Collection before = farms;
    std::erase_if(farms, [&](const Record& r) { return text_of(r, "id") == ss(id); });
    if (!ctx_.write_shell_collection(keys::exploitations)) {
      farms = std::move(before);
      ctx_.show_toast(QStringLiteral("Erreur : impossible de sauvegarder."));
      return;
    }
    ctx_.show_toast(QStringLiteral("Exploitation supprimée"));
    refresh();
  });
}

}  // namespace jardinor::ui
