#include "ui/territory/plots_screen.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/collections.h"
#include "core/territory/form_values.h"
#include "core/territory/growers.h"
#include "ui/kit/app_context.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/record_table.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"
#include "ui/kit/convert.h"
#include "ui/kit/fields.h"
#include "core/territory/import/importer.h"
#include "ui/territory/import_button.h"
#include "ui/kit/theme.h"

namespace jardinor::ui {

using namespace jardinor::territory;

PlotsScreen::PlotsScreen(AppContext& ctx, const QVariantMap& request)
    : ctx_(ctx), plots_(ctx.data().parcelles), cycles_(ctx.data().cultures) {
  setObjectName("plotsScreen");
  today_ = model::today_iso();
  // Entries without a text name are not shown, and go at the next save; the
  // shell's list stays as stored, so every screen sees the same plots.

  auto top = make_register_top(this, QStringLiteral("FONCIER MARAÎCHER"), QStringLiteral("Parcelles & planches"),
      QStringLiteral("Planches, parcelles de plein champ, serres et tunnels, ombrières et pépinières : surface "
                     "cultivable, système d’irrigation, repos du sol et localisation GPS."), QStringLiteral("+ Nouvelle parcelle"));
  auto* v = top.layout;
  auto* add = top.add;
  add_import_button(ctx, top.header, territory::import::Target::Parcelles, [this] { reload_after_import(); });
  tiles_ = top.tiles;

  auto* card = new Card;
  status_ = new StatusLine(card);
  card->body()->addWidget(status_);
  search_ = new SearchBar(QStringLiteral("Rechercher une parcelle, une planche, une commune, une exploitation…"), card);
  card->body()->addWidget(search_);
  table_ = new RecordTable(card);
  auto derived = [this](const Record& p) -> const Derived& {
    static const Derived none;
    auto it = derived_.find(text_of(p, "id"));
    return it == derived_.end() ? none : it->second;
  };
  table_->set_columns(
      {Column{QStringLiteral("Code"), [](const Record& p) { return Cell{qs(text_of(p, "code"))}; }, 90},
       Column{
           QStringLiteral("Parcelle"),
           [](const Record& p) {
             Cell c{qs(model::plot_type_symbol(text_of(p, "type")) + " " + text_of(p, "nom")), qs(plot_type_line(p))};
             c.bold = true;
             return c;
           },
           190},
       Column{QStringLiteral("Exploitation"),
              [this](const Record& p) {
                auto it = farm_names_.find(text_of(p, "exploitationId"));
                return Cell{it == farm_names_.end() ? QStringLiteral("—") : qs(it->second)};
              },
              140},
       Column{QStringLiteral("Surface"),
              [](const Record& p) { return Cell{qs(whole_text(number_of(p, "surface")) + " m²")}; }, 80},
       Column{QStringLiteral("Occupation"),
              [derived](const Record& p) {
                const Derived& d = derived(p);
                Cell c{qs(whole_text(d.occupied) + " / " + whole_text(number_of(p, "surface")) + " m²"),
                       qs(whole_text(d.free) + " m² libres")};
                c.bold = true;
                return c;
              },
              130},
       Column{QStringLiteral("Eau (7 j)"),
              [derived](const Record& p) {
                const Derived& d = derived(p);
                Cell c{qs(d.water.given_text())};
                if (d.water.show_need) {
                  c.line2 = qs(d.water.need_text());
                  if (d.water.warn) c.line2_colour = theme::warning;
                }
                return c;
              },
              130},
       Column{QStringLiteral("Localisation"),
              [](const Record& p) {
                return Cell{qs(plot_location(p)), qs(plot_coordinates(p))};
              }},
       Column{QStringLiteral("État"),
              [derived](const Record& p) {
                const Derived& d = derived(p);
                Cell c;
                c.badge = qs(d.availability.libelle);
                if (d.availability.libelle == "Disponible") c.badge_colour = theme::green;
                c.line2 = qs(d.availability.detail);
                return c;
              },
              170}},
      {RowAction{"edit", QStringLiteral("Modifier")}, RowAction{"delete", QStringLiteral("Supprimer"), true}});
  card->body()->addWidget(table_, 1);
  card->body()->addWidget(make_label(
      QStringLiteral(
          "Occupation = surface des cultures en cours. Besoin en eau indicatif : environ %1 litres par m² "
          "cultivé et par jour en saison sèche (plus en saison chaude, moins sous goutte-à-goutte). Le "
          "repos minimal est la période sans culture après une récolte (préparation du sol, fumure de fond).")
          .arg(model::water_need_per_m2_day),
      "lead", card));
  v->addWidget(card, 1);

  connect(add, &QPushButton::clicked, this, [this] { open_form({}); });
  connect(search_, &SearchBar::changed, this, &PlotsScreen::apply_filter);
  connect(table_, &RecordTable::action_triggered, this, [this](const QString& action, int row) {
    QString id = qs(text_of(table_->model()->record(row), "id"));
    if (action == "edit")
      open_form(id);
    else if (action == "delete")
      ask_delete(id);
  });
  recompute(false);
  if (request.value("form").toString() == "new")
    open_form({});
  else if (request.contains("edit"))
    open_form(request.value("edit").toString());
}

void PlotsScreen::recompute(bool reread_cycles) {
  if (reread_cycles) cycles_ = store::read_collection(ctx_.kv(), keys::cultures);
  Collection irrigation = store::read_collection(ctx_.kv(), keys::irrigation);
  CyclesByPlot index = index_cycles_by_plot(cycles_);
  auto water = seven_day_water_by_plot(irrigation, seven_day_start(today_));
  derived_.clear();
  derived_.reserve(plots_.size());
  for (const Record& p : plots_) {
    std::string id = text_of(p, "id");
    const CycleRefs& mine = index.of(id);
    Derived d;
    d.availability = plot_availability(p, mine, today_);
    d.free = free_surface(p, mine);
    d.occupied = number_of(p, "surface") - d.free;
    auto w = water.find(id);
    d.water = plot_water(p, d.occupied, w == water.end() ? 0 : w->second);
    derived_.emplace(id, std::move(d));
  }
  farm_names_.clear();
  std::unordered_map<std::string, const Record*> farms;
  for (const Record& f : ctx_.data().exploitations) {
    std::string id = text_of(f, "id");
    if (farms.emplace(id, &f).second) farm_names_.emplace(id, text_of(f, "nom"));
  }
  haystacks_.clear();
  haystacks_.reserve(plots_.size());
  for (const Record& p : plots_) {
    auto it = farms.find(text_of(p, "exploitationId"));
    haystacks_.push_back(plot_search_text(p, it == farms.end() ? nullptr : it->second));
  }

  PlotTiles t;
  for (const Record& p : plots_) {
    ++t.total;
    if (derived_[text_of(p, "id")].availability.libelle == "En culture") ++t.en_culture;
    if (text_of(p, "statut") != "Actif") continue;
    t.surface_active += number_of(p, "surface");
    if (text_of(p, "irrigation") == "Goutte-à-goutte") ++t.goutte_a_goutte;
  }
  for (const Record& c : cycles_)
    if (text_of(c, "statut") == "En cours") t.surface_occupee += number_of(c, "surface");
  tiles_->set_tiles(
      {{QStringLiteral("Parcelles & planches"), QString::number(t.total),
        QStringLiteral("%1 en culture").arg(t.en_culture)},
       {QStringLiteral("Surface cultivable"), qs(whole_text(t.surface_active) + " m²"), qs(t.hectares_line())},
       {QStringLiteral("Surface occupée"), qs(whole_text(t.surface_occupee) + " m²"), qs(t.occupation_line())},
       {QStringLiteral("Goutte-à-goutte"), QString::number(t.goutte_a_goutte),
        QStringLiteral("parcelle(s) économes en eau")}});
  apply_filter();
}

void PlotsScreen::apply_filter() {
  // Lower-cased but not trimmed: a leading space is part of the query.
  std::string q = model::french_lower(ss(search_->text()));
  Collection rows;
  for (size_t i = 0; i < plots_.size() && i < haystacks_.size(); ++i)
    if (has_text(plots_[i], "nom") && (q.empty() || haystacks_[i].find(q) != std::string::npos))
      rows.push_back(plots_[i]);
  QString help = QStringLiteral("Créez une planche, une parcelle ou une serre pour commencer.");
  table_->set_empty_text(
      (plots_.empty() ? QStringLiteral("Aucune parcelle enregistrée\n") : QStringLiteral("Aucun résultat\n")) + help);
  table_->set_rows(std::move(rows));
}

FormDialog* PlotsScreen::open_form(const QString& editing_id) {
  const Record* stored = editing_id.isEmpty() ? nullptr : find_by_id(plots_, ss(editing_id));
  if (!editing_id.isEmpty() && !stored) return nullptr;
  status_->clear_message();
  Record form = stored ? *stored : new_plot_form();
  auto* d = new FormDialog(ctx_.dialog_host(), QStringLiteral("MODULE PARCELLES"),
                           stored ? QStringLiteral("Modifier la parcelle") : QStringLiteral("Nouvelle parcelle"));
  d->setObjectName("plotForm");
  d->add_text("nom", QStringLiteral("Nom"), qs(text_of(form, "nom")), true, false,
              QStringLiteral("Ex. Planches A1 à A10, Serre 1"));
  QStringList types;
  for (const auto& t : model::plot_types()) types << QString::fromUtf8(t.name);
  d->add_choice("type", QStringLiteral("Type"), types, qs(text_of(form, "type")));
  std::vector<std::pair<QString, QString>> farms = {{QString::fromUtf8(kNoFarm), QString()}};
  for (const Record& f : ctx_.data().exploitations)
    farms.emplace_back(qs(text_of(f, "code") + " · " + text_of(f, "nom")), qs(text_of(f, "id")));
  d->add_field("exploitationId", QStringLiteral("Exploitation"),
               make_id_choice(farms, qs(text_of(form, "exploitationId"))));
  d->add_text("surface", QStringLiteral("Surface cultivable (m²)"), number_text(form, "surface"));
  d->add_text("nbPlanches", QStringLiteral("Nombre de planches"), number_text(form, "nbPlanches"));
  d->add_choice("irrigation", QStringLiteral("Irrigation"), qlist(model::irrigation_methods()),
                qs(text_of(form, "irrigation")));
  d->add_text("reposMinJours", QStringLiteral("Repos minimal entre deux cultures (jours)"),
              number_text(form, "reposMinJours"));
  d->add_choice("statut", QStringLiteral("Statut"), qlist(register_statuses()), qs(text_of(form, "statut")));
  d->add_text("region", QStringLiteral("Région"), qs(text_of(form, "region")));
  d->add_text("commune", QStringLiteral("Commune"), qs(text_of(form, "commune")));
  d->add_text("village", QStringLiteral("Village / site"), qs(text_of(form, "village")));
  d->add_text("latitude", QStringLiteral("Latitude GPS"), qs(text_of(form, "latitude")));
  d->add_text("longitude", QStringLiteral("Longitude GPS"), qs(text_of(form, "longitude")));
  d->add_text("observations", QStringLiteral("Observations"), qs(text_of(form, "observations")), false, true,
              QStringLiteral("Type de sol, clôture, haie brise-vent, distance au puits…"));
  connect(d, &FormDialog::submitted, this, [this, d, editing_id] { save(d, editing_id); });
  d->open();
  return d;
}

bool PlotsScreen::write(Collection next, bool reread_cycles) {
  std::erase_if(next, [](const Record& p) { return !has_text(p, "nom"); });
  if (!store::write_collection(ctx_.kv(), keys::parcelles, next)) return false;
  plots_ = std::move(next);
  recompute(reread_cycles);
  return true;
}

void PlotsScreen::save(FormDialog* d, const QString& editing_id) {
  Record form = new_plot_form();
  for (const char* key :
       {"nom", "type", "irrigation", "statut", "region", "commune", "village", "latitude", "longitude", "observations"})
    form[key] = ss(d->text(key));
  form["exploitationId"] = ss(choice_value(qobject_cast<QComboBox*>(d->field("exploitationId"))));
  for (const char* key : {"surface", "nbPlanches", "reposMinJours"}) form[key] = number_input(d->text(key));
  // The save checks see the cycles as they are now in the store.
  cycles_ = store::read_collection(ctx_.kv(), keys::cultures);
  if (auto error = check_plot_save(form, plots_, ctx_.data().exploitations, cycles_, ss(editing_id))) {
    d->set_error(qs(*error));
    return;
  }
  Collection next = plots_;
  if (editing_id.isEmpty()) {
    next.insert(next.begin(), build_new_plot(form, plots_, store::new_record_id(), store::now_timestamp()));
  } else {
    for (Record& p : next)
      if (text_of(p, "id") == ss(editing_id)) p = build_edited_plot(p, form, store::now_timestamp());
  }
  d->close_dialog();
  if (write(std::move(next), false))
    status_->show_success(QString::fromUtf8(kPlotSaved));
  else
    status_->show_error(QString::fromUtf8(kPlotSaveFailed));
}

void PlotsScreen::ask_delete(const QString& id) {
  const Record* plot = find_by_id(plots_, ss(id));
  if (!plot) return;
  if (auto refusal = plot_deletion_refusal(plot_links(ctx_.kv(), ss(id)))) {
    status_->show_error(qs(*refusal));
    return;
  }
  auto* dialog = ConfirmDialog::ask(
      ctx_.dialog_host(), QStringLiteral("Confirmer la suppression"),
      QStringLiteral("Supprimer définitivement la parcelle %1 ?").arg(qs(text_of(*plot, "code"))), [this, id] {
        if (auto refusal = plot_deletion_refusal(plot_links(ctx_.kv(), ss(id)))) {
          status_->show_error(qs(*refusal));
          return;
        }
        Collection next = plots_;
        std::erase_if(next, [&](const Record& r) { return text_of(r, "id") == ss(id); });
        if (write(std::move(next), true))
          status_->show_success(QString::fromUtf8(kPlotDeleted));
        else
          status_->show_error(QString::fromUtf8(kPlotSaveFailed));
      });
  dialog->setObjectName("plotDeleteDialog");
  dialog->set_overline(QStringLiteral("MODULE PARCELLES"));
}

void PlotsScreen::reload_after_import() {
  plots_ = store::read_collection(ctx_.kv(), keys::parcelles);
  recompute(true);
}

}  // namespace jardinor::ui
