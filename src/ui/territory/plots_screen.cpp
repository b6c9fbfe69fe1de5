/*
 * Shows the plots as a register table and lets the user add, edit and delete them. A description
 * made of callbacks tells the base screen what to display. On refresh, look_up() joins the plots
 * with crop cycles, irrigation records and farms into two maps, and the row callback reads those
 * maps beside the plot itself. The form and the delete dialog find their plot by id and leave the
 * writing to save_plot and delete_plot. The day is read once at construction, so the figures of
 * one screen all refer to the same date.
 */
#include "ui/territory/plots_screen.h"

#include <QComboBox>
#include <QPointer>

#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/store/keys.h"
#include "core/territory/form_values.h"
#include "core/territory/growers.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"
#include "core/territory/import/importer.h"
#include "ui/territory/import_button.h"

namespace jardinor::ui {

using namespace jardinor::territory;

// Handlers run only while the screen lives (the description is the screen’s own).
RegisterDescription plots_description(PlotsScreen* self) {
  // The constructor calls this before the base class is built, so self may only be stored in the
  // lambdas here; calling ctx() or reading a member at this point would touch an object that does
  // not exist yet.
  RegisterDescription s;
  s.object_name = "plotsScreen";
  s.eyebrow = QStringLiteral("FONCIER MARAÎCHER");
  s.title = QStringLiteral("Parcelles & planches");
  s.lead = QStringLiteral(
      "Planches, parcelles de plein champ, serres et tunnels, ombrières et pépinières : surface cultivable, "
      "système d’irrigation, repos du sol et localisation GPS.");
  s.add_label = QStringLiteral("+ Nouvelle parcelle");
  s.key = keys::parcelles;
  s.columns = {{QStringLiteral("Code"), {}, 90},       {QStringLiteral("Parcelle"), {}, 190},
               {QStringLiteral("Exploitation"), {}, 140}, {QStringLiteral("Surface"), {}, 80},
               {QStringLiteral("Occupation"), {}, 130}, {QStringLiteral("Eau (7 j)"), {}, 130},
               {QStringLiteral("Localisation"), {}, 0}, {QStringLiteral("État"), {}, 170}};
  // Gives one cell per column, in the order of s.columns above; adding or moving a column means
  // changing both lists.
  s.row_cells = [self](const Record& p) {
    const auto& d = self->derived(p);
    // A farm id with no entry in the map, such as that of a farm no longer registered, shows a
    // dash.
    auto farm = self->farm_names_.find(text_of(p, "exploitationId"));
    Cell water = text_cell(qs(d.water.given_text()));
    // The need line is optional, and the warning colour applies to that second line only, so a
    // plot without a need line cannot show a warning here.
    if (d.water.show_need) {
      water.line2 = qs(d.water.need_text());
      if (d.water.warn) water.line2_colour = theme::warning;
    }
    // The badge is green only for the exact text "Disponible"; rewording it in plot_availability
    // without changing this test would turn every badge neutral.
    Cell state = badge_cell(qs(d.availability.libelle),
                            d.availability.libelle == "Disponible" ? theme::green : theme::neutral_badge);
    state.line2 = qs(d.availability.detail);
    return std::vector<Cell>{
        text_cell(qs(text_of(p, "code"))),
        text_cell(qs(model::plot_type_symbol(text_of(p, "type")) + " " + text_of(p, "nom")), qs(plot_type_line(p)),
                  true),
        text_cell(farm == self->farm_names_.end() ? QStringLiteral("—") : qs(farm->second)),
        text_cell(qs(whole_text(number_of(p, "surface")) + " m²")),
        text_cell(qs(whole_text(d.occupied) + " / " + whole_text(number_of(p, "surface")) + " m²"),
                  qs(whole_text(d.free) + " m² libres"), true),
        water,
        text_cell(qs(plot_location(p)), qs(plot_coordinates(p))),
        state};
  };
  // Actions pass on the id, not the record, so that open_form and ask_delete look the plot up
  // again in the collection held at the time of the click.
  auto id_of = [](const Record& p) { return qs(text_of(p, "id")); };
  s.actions = {RowAction{"edit", QStringLiteral("Modifier"), false, {}, {},
                         [self, id_of](const Record& p) { self->open_form(id_of(p)); }, {}},
               RowAction{"delete", QStringLiteral("Supprimer"), true, {}, {},
                         [self, id_of](const Record& p) { self->ask_delete(id_of(p)); }, {}}};
  s.search_placeholder = QStringLiteral("Rechercher une parcelle, une planche, une commune, une exploitation…");
  // The query comes straight from the search bar; the SearchState argument is left unused.
  s.filter = [self](const Collection& plots, const SearchState&) {
    // Lower-cased but not trimmed: a leading space is part of the query.
    return filter_plots(plots, *self->ctx().collections().get(keys::exploitations), ss(self->search()->text()));
  };
  // The rows depend on derived_ and farm_names_, so both must be rebuilt whenever the register is.
  // look_up() fetches the plots itself and ignores the argument.
  s.on_refresh = [self](const store::SharedCollection&) { self->look_up(); };
  s.tiles = [self](const Collection& plots) {
    return plot_cards(plot_tiles(plots, *self->ctx().collections().get(keys::cultures), self->today_));
  };
  // With no farms and no query given, the current search plays no part: the text chosen depends
  // only on the plots passed in.
  s.empty = [](const Collection& plots) { return plot_empty_state(filter_plots(plots, {}, {}).empty()); };
  // Request kinds other than New and Edit open nothing, and so does an Edit whose id is unknown,
  // because open_form then returns nullptr.
  s.open = [self](const OpenRequest& request) {
    if (request.kind == OpenRequest::New) self->open_form({});
    else if (request.kind == OpenRequest::Edit) self->open_form(request.id);
  };
  s.refusals_in_form = true;
  s.messages_in_status_line = true;
  return s;
}

// The order matters: the base takes the description, then today_ is set, and only then may
// refresh() run, since look_up() needs the day. The request comes last, when the table is already
// filled.
PlotsScreen::PlotsScreen(AppContext& ctx, const QVariantMap& request)
    : RegisterScreen(ctx, plots_description(this)), today_(model::today_iso()) {
  add_import_button(this, territory::import::Target::Parcelles);
  add_under_table(make_label(
      QStringLiteral("Occupation = surface des cultures en cours. Besoin en eau indicatif : environ %1 litres par "
                     "m² cultivé et par jour en saison sèche (plus en saison chaude, moins sous goutte-à-goutte). "
                     "Le repos minimal est la période sans culture après une récolte (préparation du sol, fumure "
                     "de fond).")
          .arg(model::water_need_per_m2_day),
      "lead"));
  refresh();
  handle(OpenRequest::from(request));
}

// Groups cycles and waterings by plot once, before the loop, so that each plot needs a lookup
// instead of a scan of all the records.
void PlotsScreen::look_up() {
  auto& data = ctx().collections();
  const auto plots = data.get(keys::parcelles);
  CyclesByPlot index = index_cycles_by_plot(*data.get(keys::cultures));
  auto water = seven_day_water_by_plot(*data.get(keys::irrigation), seven_day_start(today_));
  // emplace does not replace an existing entry, so without this clear a plot would keep its
  // figures from the previous refresh.
  derived_.clear();
  derived_.reserve(plots->size());
  for (const Record& p : *plots) {
    const std::string id = text_of(p, "id");
    const CycleRefs& mine = index.of(id);
    Derived d;
    d.availability = plot_availability(p, mine, today_);
    d.free = free_surface(p, mine);
    // Occupation is what the free surface leaves of the total: a 500 m² plot with 180 free gives
    // 320, shown as "320 / 500 m²". It must be set before plot_water, which takes it as an
    // argument.
    d.occupied = number_of(p, "surface") - d.free;
    auto w = water.find(id);
    // A plot with no watering in the period is missing from the map and counts as having received
    // 0.
    d.water = plot_water(p, d.occupied, w == water.end() ? 0 : w->second);
    derived_.emplace(id, std::move(d));
  }
  farm_names_.clear();
  for (const Record& f : *data.get(keys::exploitations)) farm_names_.emplace(text_of(f, "id"), text_of(f, "nom"));
}

// Falls back to one shared value with zero surfaces when the plot is not in the map, so a row can
// still be drawn. A reference to an entry is valid until the next look_up() clears the map.
const PlotsScreen::Derived& PlotsScreen::derived(const Record& plot) const {
  static const Derived none;
  auto it = derived_.find(text_of(plot, "id"));
  return it == derived_.end() ? none : it->second;
}

// Returns nullptr for an id that names no plot, before the status message is cleared or a dialog
// is made.
FormDialog* PlotsScreen::open_form(const QString& editing_id) {
  auto& data = ctx().collections();
  // stored points inside this collection, so the local handle is kept while the record is in use.
  const auto plots = data.get(keys::parcelles);
  const Record* stored = editing_id.isEmpty() ? nullptr : find_by_id(*plots, ss(editing_id));
  if (!editing_id.isEmpty() && !stored) return nullptr;
  status()->clear_message();  // a message stays until replaced or until a form opens
  Record form = stored ? *stored : new_plot_form();
  auto* d = new FormDialog(ctx().dialog_host(), QStringLiteral("MODULE PARCELLES"),
                           stored ? QStringLiteral("Modifier la parcelle") : QStringLiteral("Nouvelle parcelle"));
  d->setObjectName("plotForm");
  d->add_text("nom", QStringLiteral("Nom"), qs(text_of(form, "nom")), true, false,
              QStringLiteral("Ex. Planches A1 à A10, Serre 1"));
  QStringList types;
  for (const auto& t : model::plot_types()) types << QString::fromUtf8(t.name);
  d->add_choice("type", QStringLiteral("Type"), types, qs(text_of(form, "type")));
  // The first item carries an empty id, which is how a plot is left without a farm. The others
  // show code and name but carry the farm's id.
  std::vector<std::pair<QString, QString>> farms = {{QString::fromUtf8(kNoFarm), QString()}};
  for (const Record& f : *data.get(keys::exploitations))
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
  // The connection belongs to the dialog, not to the screen, so the handler could outlive the
  // screen; the QPointer then turns null and the submission is dropped.
  QPointer<PlotsScreen> self(this);
  connect(d, &FormDialog::submitted, d, [self, d, editing_id] {
    if (!self) return;
    // Built from a blank form, not from the stored record, so it holds the defaults and what was
    // typed. Which plot to change is told to save_plot separately by editing_id, empty for a new
    // one.
    Record values = new_plot_form();
    for (const char* key : {"nom", "type", "irrigation", "statut", "region", "commune", "village", "latitude",
                            "longitude", "observations"})
      values[key] = ss(d->text(key));
    values["exploitationId"] = ss(choice_value(qobject_cast<QComboBox*>(d->field("exploitationId"))));
    // These three pass through number_input, whereas latitude and longitude are copied as text
    // with the fields above.
    for (const char* key : {"surface", "nbPlanches", "reposMinJours"}) values[key] = number_input(d->text(key));
    self->show_outcome(save_plot(self->ctx().collections(), values, ss(editing_id)), d);
  });
  d->open();
  return d;
}

// An unknown id does nothing. A plot whose links forbid deletion gets the refusal at once, without
// being asked to confirm.
void PlotsScreen::ask_delete(const QString& id) {
  auto& data = ctx().collections();
  const Record* plot = find_by_id(*data.get(keys::parcelles), ss(id));
  if (!plot) return;
  if (auto refusal = plot_deletion_refusal(plot_links(data, ss(id)))) {
    notify(qs(*refusal), true);
    return;
  }
  // The callback keeps the id and not the plot pointer, since the collection may have changed by
  // the time the user confirms.
  auto* dialog = confirm_action(
      QStringLiteral("Confirmer la suppression"),
      QStringLiteral("Supprimer définitivement la parcelle %1 ?").arg(qs(text_of(*plot, "code"))),
      [this, id] { return delete_plot(ctx().collections(), ss(id)); });
  dialog->setObjectName("plotDeleteDialog");
  dialog->set_overline(QStringLiteral("MODULE PARCELLES"));
}

}  // namespace jardinor::ui
