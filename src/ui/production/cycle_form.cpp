/*
 * Builds the dialog that creates or edits a crop cycle and keeps its fields consistent while the
 * user types. A working record, form_, starts from the stored cycle or from defaults and fills the
 * widgets. Signal handlers copy typed values into it, let the production rules adjust the
 * dependent ones, then write those back to the widgets. On submission values() lays the widget
 * contents over a copy of form_ and returns that record; saving is left to the caller.
 */
#include "ui/production/cycle_form.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/model/catalogues.h"
#include "core/model/text.h"
#include "core/operations/staff.h"
#include "core/production/cycle_state.h"
#include "core/production/cycles.h"
#include "core/production/seeds.h"
#include "core/territory/plots.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"
#include "ui/kit/convert.h"
#include "ui/kit/fields.h"
#include "ui/kit/theme.h"

namespace jardinor::ui {

using namespace jardinor::production;

CycleForm::CycleForm(QWidget* host, const CycleFormData& data, const Record* stored)
    : FormDialog(host, QStringLiteral("CULTURES"),
                 stored ? QStringLiteral("Modifier la culture") : QStringLiteral("Nouvelle culture")),
      data_(data) {
  setObjectName("cycleForm");
  // Stays empty for a new cycle. It must be set before the plot labels are built below, since they
  // use it too.
  if (stored) editing_id_ = qs(text_of(*stored, "id"));
  form_ = stored ? edit_cycle_form(*stored) : new_cycle_form(*data.plots, *data.farms, *data.cycles, data.today);

  add_text("nom", QStringLiteral("Nom de la culture"), qs(text_of(form_, "nom")), true, false,
           QStringLiteral("Ex. Tomate de contre-saison"));
  species_ = add_choice("espece", QStringLiteral("Espèce"), qlist(model::crop_list()), qs(text_of(form_, "espece")));
  // The list only suggests, as the box is editable. The text is set after the items because
  // filling an empty combo box selects its first entry, which would otherwise show as the variety.
  variety_ = new QComboBox;
  variety_->setEditable(true);
  variety_->addItems(qlist(model::crop_varieties(text_of(form_, "espece"))));
  variety_->setCurrentText(qs(text_of(form_, "variete")));
  variety_->lineEdit()->setPlaceholderText(QStringLiteral("Facultatif"));
  add_field("variete", QStringLiteral("Variété"), variety_);
  mode_ =
      add_choice("mode", QStringLiteral("Mode de mise en place"), qlist(planting_modes()), qs(text_of(form_, "mode")));

  // The prompt entry has an empty id, so leaving it selected makes values() store an empty string.
  // The plot list works the same way.
  std::vector<std::pair<QString, QString>> farms = {{QStringLiteral("Sélectionner une exploitation"), QString()}};
  for (const Record& f : *data.farms)
    farms.emplace_back(qs(text_of(f, "code") + " · " + text_of(f, "nom")), qs(text_of(f, "id")));
  farm_ = make_id_choice(farms, qs(text_of(form_, "exploitationId")));
  add_field("exploitationId", QStringLiteral("Exploitation"), farm_);

  // Indexed once, so that each plot label looks up its own cycles instead of scanning the whole
  // list.
  territory::CyclesByPlot index = territory::index_cycles_by_plot(*data.cycles);
  std::vector<std::pair<QString, QString>> plots = {{QStringLiteral("Sélectionner une parcelle"), QString()}};
  for (const Record* p : cycle_plot_choices(*data.plots, text_of(form_, "parcelleId")))
    plots.emplace_back(qs(territory::plot_option_label(*p, index.of(text_of(*p, "id")), data.today, ss(editing_id_))),
                       qs(text_of(*p, "id")));
  plot_ = make_id_choice(plots, qs(text_of(form_, "parcelleId")));
  add_field("parcelleId", QStringLiteral("Parcelle"), plot_);

  start_ = add_text("dateMiseEnPlace", QStringLiteral("Date de mise en place"),
                    date_text(text_of(form_, "dateMiseEnPlace")));
  surface_ = add_text("surface", QStringLiteral("Surface (m²)"), number_text(form_, "surface"));
  plants_ = add_text("nombrePlants", QStringLiteral("Nombre de plants"), number_text(form_, "nombrePlants"));
  target_ = add_text("rendementObjectif", QStringLiteral("Rendement objectif (kg/m²)"),
                     number_text(form_, "rendementObjectif"));
  harvest_ =
      add_text("dateRecoltePrevue", QStringLiteral("Récolte prévue"), date_text(text_of(form_, "dateRecoltePrevue")));
  seed_ = new QComboBox;
  add_field("semenceId", QStringLiteral("Lot de semences"), seed_);
  fill_seed_lots();
  auto* responsible = new QComboBox;
  responsible->setEditable(true);
  for (const auto& name : operations::staff_names(*data.staff)) responsible->addItem(qs(name));
  responsible->setCurrentText(qs(text_of(form_, "responsable")));
  responsible->lineEdit()->setPlaceholderText(QStringLiteral("Facultatif"));
  add_field("responsable", QStringLiteral("Responsable"), responsible);
  expected_ = add_text("recolteAttendue", QStringLiteral("Récolte attendue"));
  // Display only: refresh_notes computes it and values() does not read it.
  expected_->setReadOnly(true);
  add_text("observations", QStringLiteral("Observations"), qs(text_of(form_, "observations")), false, true,
           QStringLiteral("Facultatif : écartement, paillage, tuteurage…"));

  profile_note_ = make_label({}, "lead", panel());
  profile_note_->setObjectName("profileNote");
  rotation_note_ = make_label({}, nullptr, panel());
  rotation_note_->setObjectName("rotationWarning");
  rotation_note_->setStyleSheet(QStringLiteral("color:%1;").arg(theme::warning.name()));
  // Inserted by position once the fields exist, so both notes land just below the first item of
  // the body. The warning takes index 2 only after the profile note holds index 1.
  body()->insertWidget(1, profile_note_);
  body()->insertWidget(2, rotation_note_);
  if (data.plots->empty()) {
    add_note(QStringLiteral("Créez d’abord une parcelle dans le module Parcelles & planches."));
  }
  set_submit_enabled(!data.plots->empty() && !data.farms->empty());
  // The save checks decide, in their order and with their texts.
  set_checks_in_core(true);
  set_submit_text(stored ? QStringLiteral("Enregistrer les modifications")
                         : QStringLiteral("Mettre en place la culture"));

  // The handlers run after this constructor has returned, so they capture this flag and not the
  // stored pointer. They are connected last, so filling the fields triggers none of them and the
  // widgets they use all exist.
  const bool is_new = !stored;
  // Date and surface go into form_ first, so that the species rule works on what is on screen; an
  // unreadable date leaves the earlier one in place. Adding varieties to the cleared box selects
  // the first, hence the reset to an empty text. The setText calls do not emit textEdited, so the
  // notes are refreshed explicitly at the end.
  connect(species_, &QComboBox::currentTextChanged, this, [this](const QString& s) {
    if (auto v = date_input(start_->text())) form_["dateMiseEnPlace"] = *v;
    form_["surface"] = number_input(surface_->text());
    on_species_changed(form_, ss(s));
    variety_->clear();
    variety_->addItems(qlist(model::crop_varieties(ss(s))));
    variety_->setCurrentText({});
    mode_->setCurrentText(qs(text_of(form_, "mode")));
    plants_->setText(number_text(form_, "nombrePlants"));
    target_->setText(number_text(form_, "rendementObjectif"));
    harvest_->setText(date_text(text_of(form_, "dateRecoltePrevue")));
    fill_seed_lots();
    refresh_notes();
  });
  // Typing a date passes through incomplete texts. Those, and an empty field, return early and
  // leave the harvest date as it was until a full date can be read.
  connect(start_, &QLineEdit::textEdited, this, [this, is_new](const QString& t) {
    auto v = date_input(t);
    if (!v || v->empty()) return;
    on_planting_date_changed(form_, *v, is_new);
    harvest_->setText(date_text(text_of(form_, "dateRecoltePrevue")));
  });
  // Only a readable number changes the plant count, but the notes are refreshed either way because
  // the expected harvest must follow the field.
  connect(surface_, &QLineEdit::textEdited, this, [this, is_new](const QString& t) {
    Record n = number_input(t);
    if (n.is_number()) {
      form_["espece"] = ss(species_->currentText());
      on_surface_changed(form_, n.get<double>(), is_new);
      plants_->setText(number_text(form_, "nombrePlants"));
    }
    refresh_notes();
  });
  connect(target_, &QLineEdit::textEdited, this, [this] { refresh_notes(); });
  connect(plot_, &QComboBox::currentIndexChanged, this, [this] {
    on_plot_chosen(form_, *data_.plots, ss(current_plot()));
    select_value(farm_, qs(text_of(form_, "exploitationId")));
    refresh_notes();
  });
  refresh_notes();
}

QString CycleForm::current_plot() const { return choice_value(plot_); }

// Rebuilds the list for the species on screen, so species_ must exist before the first call.
// Clearing the box loses its selection, so the lot held in form_ is selected again afterwards. The
// first entry has an empty id.
void CycleForm::fill_seed_lots() {
  QString chosen = qs(text_of(form_, "semenceId"));
  seed_->clear();
  seed_->addItem(QStringLiteral("Non précisé"), QString());
  for (const Record* l : cycle_seed_choices(*data_.seed_lots, ss(species_->currentText()), ss(chosen)))
    seed_->addItem(qs(seed_option_label(*l)), qs(text_of(*l, "id")));
  select_value(seed_, chosen);
}

void CycleForm::refresh_notes() {
  // Built from the text on screen, so the expected harvest follows unsaved typing and form_ stays
  // untouched.
  Record n{{"surface", number_input(surface_->text())}, {"rendementObjectif", number_input(target_->text())}};
  expected_->setText(qs(expected_harvest_text(n)));
  std::string species = ss(species_->currentText());
  const Record* plot = current_plot().isEmpty() ? nullptr : find_by_id(*data_.plots, ss(current_plot()));
  if (plot) {
    // The cycle list still holds the stored version of the cycle being edited, which is why its id
    // goes along here and to rotation_check.
    double free = territory::free_surface(*plot, *data_.cycles, ss(editing_id_));
    profile_note_->setText(qs(plot_profile_note(*plot, free, species)));
  }
  // Without a plot the label keeps its old text but is hidden. The rotation warning is then
  // emptied and hidden too, as previous is null.
  profile_note_->setVisible(plot != nullptr);
  const Record* previous =
      plot ? rotation_check(text_of(*plot, "id"), species, *data_.cycles, ss(editing_id_)) : nullptr;
  rotation_note_->setText(previous ? qs(rotation_warning(*previous)) : QString());
  rotation_note_->setVisible(previous != nullptr);
}

std::optional<Record> CycleForm::values() {
  // Working on a copy carries over the fields that have no widget and leaves form_ unchanged if
  // the save is refused.
  Record f = form_;
  f["nom"] = ss(text("nom"));
  f["espece"] = ss(species_->currentText());
  f["variete"] = ss(variety_->currentText());
  f["mode"] = ss(mode_->currentText());
  f["exploitationId"] = ss(choice_value(farm_));
  f["parcelleId"] = ss(current_plot());
  f["surface"] = number_input(surface_->text());
  f["nombrePlants"] = number_input(plants_->text());
  f["rendementObjectif"] = number_input(target_->text());
  f["semenceId"] = ss(choice_value(seed_));
  f["responsable"] = ss(text("responsable"));
  f["observations"] = ss(text("observations"));
  // A date that is not a real date reaches the save checks as an empty one, so
  // it is refused in its turn, after the name and the figures.
  auto start = date_input(start_->text());
  auto harvest = date_input(harvest_->text());
  f["dateMiseEnPlace"] = start.value_or(std::string());
  f["dateRecoltePrevue"] = harvest.value_or(std::string());
  return f;
}

}  // namespace jardinor::ui
