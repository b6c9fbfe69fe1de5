/*
 * Supplies the farms register with its texts, columns and callbacks as a RegisterDescription,
 * which the RegisterScreen base class works from. on_refresh puts growers' names and each farm's
 * crops into two maps on the screen, and row_cells looks them up for each row; the other callbacks
 * that need growers read the store when called. open_form() serves both creation and editing and
 * passes its values to save_farm(), while ask_delete() goes through a confirmation to
 * delete_farm().
 */
#include "ui/territory/farms_screen.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QVBoxLayout>

#include "core/model/numbers.h"
#include "core/store/collections.h"
#include "core/territory/growers.h"
#include "core/store/keys.h"
#include "ui/kit/app_context.h"
#include "ui/kit/modules.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/record_table.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/widgets.h"
#include "ui/kit/convert.h"
#include "ui/kit/fields.h"
#include "ui/kit/theme.h"
#include "core/territory/import/importer.h"
#include "ui/territory/import_button.h"

namespace jardinor::ui {

using namespace jardinor::territory;

namespace {

// Handlers run only while the screen lives (the description is the screen’s own).
RegisterDescription farms_description(AppContext& ctx, FarmsScreen* self) {
  // self is still under construction when this runs, as its base class is being initialised. It
  // may be stored in the callbacks here but not used.
  RegisterDescription s;
  s.object_name = "farmsScreen";
  s.eyebrow = QStringLiteral("REGISTRE MÉTIER");
  s.title = QStringLiteral("Exploitations maraîchères");
  s.lead = QStringLiteral(
      "Rattachez les exploitations, jardins et périmètres aux maraîchers et suivez leur implantation, leur source "
      "d’eau, leur surface et leurs cultures.");
  s.add_label = QStringLiteral("+ Ajouter une exploitation");
  s.key = keys::exploitations;
  // row_cells must return its cells in this order, one for each of these nine columns.
  s.columns = {{QStringLiteral("Code"), {}, 90},         {QStringLiteral("Exploitation"), {}, 0},
               {QStringLiteral("Maraîcher"), {}, 0},     {QStringLiteral("Type / système"), {}, 0},
               {QStringLiteral("Localisation"), {}, 0},  {QStringLiteral("Surface"), {}, 80},
               {QStringLiteral("Orientation"), {}, 120}, {QStringLiteral("Cultures"), {}, 150},
               {QStringLiteral("Statut"), {}, 80}};
  s.row_cells = [self](const Record& f) {
    // Both lookups can miss: a farm without a known grower shows "Non rattaché", and one without
    // an entry in crops gets an empty FarmCrops. The maps are as recent as the last refresh.
    auto g = self->grower_names.find(text_of(f, "maraicherId"));
    auto c = self->crops.find(text_of(f, "id"));
    const territory::FarmCrops crops = c == self->crops.end() ? territory::FarmCrops{} : c->second;
    return std::vector<Cell>{
        text_cell(qs(text_of(f, "code"))),
        text_cell(qs(text_of(f, "nom")), qs(farm_place(f)), true),
        text_cell(g == self->grower_names.end() ? QStringLiteral("Non rattaché") : qs(g->second)),
        text_cell(qs(text_of(f, "type")), qs(farm_system_line(f))),
        text_cell(qs(farm_location(f))),
        text_cell(qs(farm_surface_text(number_of(f, "superficie")))),
        text_cell(qs(text_of(f, "orientation"))),
        text_cell(qs(farm_crops_line1(crops)), qs(farm_crops_line2(crops))),
        badge_cell(qs(text_of(f, "statut")), text_of(f, "statut") == "Actif" ? theme::green : theme::neutral_badge)};
  };
  // The actions pass on the id, not the record. open_form() and ask_delete() look it up again and
  // do nothing if the farm has gone meanwhile.
  s.actions = {RowAction{"edit", QStringLiteral("Modifier"), false, {}, {},
                         [self](const Record& f) { self->open_form(qs(text_of(f, "id"))); }, {}},
               RowAction{"delete", QStringLiteral("Supprimer"), true, {}, {},
                         [self](const Record& f) { self->ask_delete(qs(text_of(f, "id"))); }, {}}};
  s.search_placeholder = QStringLiteral("Rechercher par nom, code, maraîcher, commune…");
  s.filters = {FilterChoice{"statut", qlist(status_filters()), QStringLiteral("Tous"), QStringLiteral("Tous")}};
  s.filter = [&ctx](const Collection& stored, const SearchState& search) {
    return farm_positions(stored, valid_records(*ctx.collections().get(keys::maraichers)), search.query,
                          search.filter("statut"));
  };
  s.on_refresh = [&ctx, self](const store::SharedCollection&) {
    // emplace() keeps an entry that already exists, so without this clearing a renamed grower
    // would keep the old name. For the same reason the first of two growers sharing an id wins.
    self->grower_names.clear();
    for (const Record& g : *ctx.collections().get(keys::maraichers))
      if (g.is_object() && has_text(g, "id")) self->grower_names.emplace(text_of(g, "id"), grower_display_name(&g));
    // Computed once for all farms from the crops and plots together, so that drawing a row costs
    // one lookup and not a pass over both collections.
    self->crops = farm_crops_by_farm(*ctx.collections().get(keys::cultures), *ctx.collections().get(keys::parcelles));
  };
  s.tiles = [](const Collection& stored) { return farm_cards(stored); };
  // The message depends on two facts: how many valid farms are stored, and whether there is any
  // grower to attach one to.
  s.empty = [&ctx](const Collection& stored) {
    return farm_empty_state(valid_records(stored).size(), !valid_records(*ctx.collections().get(keys::maraichers)).empty());
  };
  s.empty_create = [&ctx, self] {
    // A farm cannot be created without a grower, since open_form() disables its submit button
    // then. The button of the empty register therefore leads to the growers module first.
    if (valid_records(*ctx.collections().get(keys::maraichers)).empty()) ctx.open_module(module_id::maraichers);
    else self->open_form({});
  };
  s.open = [self](const OpenRequest& request) {
    // An empty id asks open_form() for a new farm. Requests of other kinds open nothing.
    if (request.kind == OpenRequest::New) self->open_form({});
    else if (request.kind == OpenRequest::Edit) self->open_form(request.id);
  };
  s.refusals_in_form = true;
  return s;
}

}  // namespace

// refresh() waits for this body because on_refresh fills the two maps, which are constructed after
// the base class. The request comes last, as it may open the form at once over the filled table.
FarmsScreen::FarmsScreen(AppContext& ctx, const QVariantMap& request) : RegisterScreen(ctx, farms_description(ctx, this)) {
  add_import_button(this, territory::import::Target::Exploitations);
  refresh();
  handle(OpenRequest::from(request));
}


FormDialog* FarmsScreen::open_form(const QString& editing_id) {
  const Collection growers = valid_records(*ctx().collections().get(keys::maraichers));
  // Held in a variable because stored points into this collection and must not outlive it.
  auto farms = ctx().collections().get(keys::exploitations);
  const Record* stored = editing_id.isEmpty() ? nullptr : find_by_id(*farms, ss(editing_id));
  // An id that matches no farm returns null and opens nothing, rather than falling back to a form
  // for a new farm.
  if (!editing_id.isEmpty() && !stored) return nullptr;
  Record form = stored ? edit_form_of(*stored) : new_farm_form(growers, ctx().structure());
  // The dialog belongs to the window's dialog host and not to this screen, so it can still be open
  // after the screen is gone.
  auto* d =
      new FormDialog(ctx().dialog_host(), QStringLiteral("MODULE EXPLOITATIONS"),
                     stored ? QStringLiteral("Modifier l’exploitation") : QStringLiteral("Nouvelle exploitation"));
  d->setObjectName("farmForm");
  d->add_text("nom", QStringLiteral("Nom de l’exploitation"), qs(text_of(form, "nom")), true, false,
              QStringLiteral("Ex. Jardin maraîcher de Kollo"));
  // The first choice carries an empty id, which stands for no grower selected. The others show a
  // label but hand back the grower's id.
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
  // Without growers the form still opens, but only to explain why: the warning is shown and
  // nothing can be submitted.
  if (growers.empty()) {
    d->add_note(QString::fromUtf8(kNoGrowerWarning));
    d->set_submit_enabled(false);
  }
  d->set_submit_text(stored ? QStringLiteral("Enregistrer les modifications") : QStringLiteral("Créer l’exploitation"));
  QPointer<FarmsScreen> self(this);
  // The submitted record starts from this copy, so whatever edit_form_of() or new_farm_form() put
  // in besides the twelve form fields is passed on to save_farm() unchanged.
  const Record base = form;
  connect(d, &FormDialog::submitted, d, [self, d, editing_id, base] {
    // The dialog can outlive the screen; a submission after that is dropped.
    if (!self) return;
    Record values = base;
    // These are both the names the fields were added under and the keys of the record, so the
    // three places must change together. The grower and the surface are left out because their
    // values need converting: a choice to its id, a text to a number.
    for (const char* key :
         {"nom", "type", "systeme", "sourceEau", "orientation", "region", "departement", "commune", "village", "statut"})
      values[key] = ss(d->text(key));
    values["maraicherId"] = ss(choice_value(qobject_cast<QComboBox*>(d->field("maraicherId"))));
    values["superficie"] = number_input(d->text("superficie"));
    // editing_id is empty for a new farm, just as in open_form().
    self->show_outcome(save_farm(self->ctx().collections(), values, ss(editing_id)), d);
  });
  d->open();
  return d;
}

void FarmsScreen::ask_delete(const QString& id) {
  auto farms = ctx().collections().get(keys::exploitations);
  const Record* f = find_by_id(*farms, ss(id));
  // The farm may have been removed since its row was drawn; then there is nothing to confirm.
  if (!f) return;
  const QString sentence =
      QStringLiteral("L’exploitation %1 sera supprimée de cet ordinateur. Le maraîcher rattaché restera conservé.")
          .arg(qs(text_of(*f, "nom")));
  // Only the id is kept for the confirmed deletion: f points into a collection that this function
  // releases when it returns.
  confirm_action(QStringLiteral("Supprimer cette exploitation ?"), sentence,
                 [this, id] { return delete_farm(ctx().collections(), ss(id)); });
}

}  // namespace jardinor::ui
