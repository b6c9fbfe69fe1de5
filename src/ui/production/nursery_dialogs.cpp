/*
 * Builds the three dialogs through which a sowing is entered, its emergence recorded and its
 * plants moved to a plot. Each constructor fills its fields from defaults computed by the core
 * functions, then connects the few fields that drive others, such as a date that moves a planned
 * date. The dialogs save nothing themselves: the caller listens for submission, reads the typed
 * values back through the accessors and passes them to the core. Input that cannot be read is
 * turned into a marker value (an empty text, "?" or NaN) and still handed on to the caller.
 */
#include "ui/production/nursery_dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <cmath>
#include <limits>

#include "core/model/catalogues.h"
#include "core/model/numbers.h"
#include "core/production/nursery.h"
#include "core/production/seeds.h"
#include "core/territory/form_values.h"
#include "core/territory/plots.h"
#include "ui/kit/convert.h"
#include "ui/kit/fields.h"
#include "ui/kit/theme.h"

namespace jardinor::ui {

using namespace jardinor::production;

// Seed lots are held by shared pointer because fill_lots() reads them again at each species
// change, while farms is only read here to build its list. The connections come last, so filling
// the fields does not trigger the handlers.
SowingForm::SowingForm(QWidget* host, const Collection& farms, store::SharedCollection seed_lots,
                       const std::string& today)
    : FormDialog(host, QStringLiteral("MODULE PÉPINIÈRE"), QStringLiteral("Nouveau semis")),
      seed_lots_(std::move(seed_lots)) {
  setObjectName("sowingForm");
  // form_ is the working draft: it supplies the defaults, and the two handlers below let the core
  // rewrite it before the planned date is shown again.
  form_ = new_sowing_form(farms, today);
  species_ = add_choice("espece", QStringLiteral("Espèce"), qlist(model::crop_list()), qs(text_of(form_, "espece")));
  variety_ = new QComboBox;
  variety_->setEditable(true);
  variety_->addItems(qlist(model::crop_varieties(text_of(form_, "espece"))));
  // Adding items to an empty combo box selects the first one, so the text is cleared to avoid
  // proposing a variety nobody chose.
  variety_->setCurrentText({});
  variety_->lineEdit()->setPlaceholderText(QStringLiteral("Choisir ou saisir"));
  add_field("variete", QStringLiteral("Variété"), variety_);
  lot_ = new QComboBox;
  add_field("semenceId", QStringLiteral("Lot de semences"), lot_);
  // Needs both species_ and lot_ to exist, since it reads the first and fills the second.
  fill_lots();
  std::vector<std::pair<QString, QString>> farm_items = {{QStringLiteral("Non précisée"), QString()}};
  for (const Record& f : farms)
    farm_items.emplace_back(qs(text_of(f, "code") + " · " + text_of(f, "nom")), qs(text_of(f, "id")));
  // An empty id stands for "Non précisée", the first entry; the other entries carry the farm's id
  // behind a "code · nom" label.
  farm_ = make_id_choice(farm_items, qs(text_of(form_, "exploitationId")));
  add_field("exploitationId", QStringLiteral("Exploitation"), farm_);
  add_choice("contenant", QStringLiteral("Contenant"), qlist(nursery_containers()), qs(text_of(form_, "contenant")));
  sown_ = add_text("dateSemis", QStringLiteral("Date de semis"), date_text(text_of(form_, "dateSemis")));
  add_text("grainesSemees", QStringLiteral("Graines semées"), number_text(form_, "grainesSemees"));
  planned_ = add_text("dateRepiquagePrevue", QStringLiteral("Repiquage prévu"),
                      date_text(text_of(form_, "dateRepiquagePrevue")));
  add_text("observations", QStringLiteral("Observations"), {}, false, true,
           QStringLiteral("Ex. terreau, ombrage, filet anti-insectes"));
  set_submit_text(QStringLiteral("Enregistrer le semis"));
  set_checks_in_core(true);  // the save checks decide, in their order

  connect(species_, &QComboBox::currentTextChanged, this, [this](const QString& s) {
    // The typed sowing date is copied into the draft first, so the core call below works from what
    // is on screen. An empty or unreadable date leaves the draft's last good one in place.
    if (auto d = date_input(sown_->text()); d && !d->empty()) form_["dateSemis"] = *d;
    on_sowing_species_changed(form_, ss(s));
    variety_->clear();
    variety_->addItems(qlist(model::crop_varieties(ss(s))));
    variety_->setCurrentText({});
    // Replaces the field with the draft's date. A planned date typed by hand is not copied into
    // form_ before values(), so it is overwritten here and in the sowing date handler.
    planned_->setText(date_text(text_of(form_, "dateRepiquagePrevue")));
    fill_lots();
  });
  // textEdited fires for typing only, not for setText(). While the date is still incomplete the
  // handler returns early and the planned date stays as it was.
  connect(sown_, &QLineEdit::textEdited, this, [this](const QString& t) {
    auto d = date_input(t);
    if (!d || d->empty()) return;
    // Brings the draft's species in line with the combo box before the core reads it.
    form_["espece"] = ss(species_->currentText());
    on_sowing_date_changed(form_, *d);
    planned_->setText(date_text(text_of(form_, "dateRepiquagePrevue")));
  });
}

// Rebuilds the lot list for the current species. Clearing it drops the earlier choice, so the box
// falls back to its first entry, the one with an empty id.
void SowingForm::fill_lots() {
  lot_->clear();
  lot_->addItem(QStringLiteral("Non précisé"), QString());
  for (const Record* l : sowing_seed_choices(*seed_lots_, ss(species_->currentText())))
    lot_->addItem(qs(seed_option_label(*l)), qs(text_of(*l, "id")));
}

std::optional<Record> SowingForm::values() {
  // Starts from a copy of the draft, so keys that have no field in the form keep the value
  // new_sowing_form() gave them, and form_ itself stays unchanged if the save is refused.
  Record f = form_;
  f["espece"] = ss(species_->currentText());
  f["variete"] = ss(variety_->currentText());
  f["semenceId"] = ss(choice_value(lot_));
  f["exploitationId"] = ss(choice_value(farm_));
  f["contenant"] = ss(text("contenant"));
  f["grainesSemees"] = number_input(text("grainesSemees"));
  f["observations"] = ss(text("observations"));
  // A date that is not a real date reaches the save checks as an empty one, so
  // it is refused in its turn.
  f["dateSemis"] = date_input(sown_->text()).value_or(std::string());
  f["dateRepiquagePrevue"] = date_input(planned_->text()).value_or(std::string());
  return f;
}

// The seed count is copied into seeds_ because the rate is recomputed at each keystroke, after the
// sowing reference may have gone.
EmergenceDialog::EmergenceDialog(QWidget* host, const Record& sowing, const std::string& today)
    : FormDialog(host, qs("LEVÉE · " + text_of(sowing, "code")), qs(text_of(sowing, "espece"))),
      seeds_(number_of(sowing, "grainesSemees")) {
  setObjectName("emergenceDialog");
  add_text("dateLevee", QStringLiteral("Date de levée"), date_text(today));
  auto* plants = add_text("plantsLeves", QStringLiteral("Plants levés"), QString::number(proposed_emergence(sowing)));
  auto* rate = add_text("taux", QStringLiteral("Taux de levée"));
  // The rate is only shown; neither accessor returns it.
  rate->setReadOnly(true);
  auto update = [this, rate](const QString& t) {
    Record n = number_input(t);
    // Text that is not a number blanks the rate instead of leaving the previous one on display.
    rate->setText(n.is_number() ? qs(emergence_rate_text(n.get<double>(), seeds_)) : QString());
  };
  connect(plants, &QLineEdit::textChanged, this, update);
  // The proposed count was set before the connection existed, so the first rate has to be computed
  // by a direct call.
  update(plants->text());
  set_submit_text(QStringLiteral("Enregistrer la levée"));
}

// Holds no value when the text cannot be read as a date; the caller chooses what to send in that
// case.
std::optional<std::string> EmergenceDialog::date() const { return date_input(text("dateLevee")); }

double EmergenceDialog::plants() const {
  Record n = number_input(text("plantsLeves"));
  return n.is_number() ? n.get<double>() : std::numeric_limits<double>::quiet_NaN();
}

// Everything is derived from the arguments during construction, and no reference to them is kept.
// Only plots whose statut is "Actif" are listed, after a first entry with an empty id.
TransplantDialog::TransplantDialog(QWidget* host, const Record& sowing, const Collection& plots,
                                   const Collection& cycles, const std::string& today)
    : FormDialog(host, qs("REPIQUAGE · " + text_of(sowing, "code")), QStringLiteral("Créer la culture")) {
  setObjectName("transplantDialog");
  TransplantProposal p = propose_transplant(sowing, plots, cycles, today);
  add_text("nom", QStringLiteral("Nom de la culture"), qs(p.nom));
  add_text("date", QStringLiteral("Date de repiquage"), date_text(p.date));
  // Indexed once by plot, so that labelling each plot does not need its own pass over all the
  // cycles.
  territory::CyclesByPlot index = territory::index_cycles_by_plot(cycles);
  std::vector<std::pair<QString, QString>> items = {{QStringLiteral("Choisir une parcelle"), QString()}};
  for (const Record& plot : plots)
    if (text_of(plot, "statut") == "Actif")
      items.emplace_back(qs(territory::plot_option_label(plot, index.of(text_of(plot, "id")), today)),
                         qs(text_of(plot, "id")));
  add_field("parcelleId", QStringLiteral("Parcelle"), make_id_choice(items, qs(p.parcelleId)));
  add_text("plants", QStringLiteral("Plants repiqués"), QString::number(p.plants));
  add_text("surface", QStringLiteral("Surface (m²)"), qs(model::js_number(p.surface)));
  add_text("rendementObjectif", QStringLiteral("Rendement objectif (kg/m²)"),
           qs(model::js_number(p.rendementObjectif)));
  auto* note = add_note(qs(transplant_note(text_of(sowing, "espece"), p.date)));
  note->setObjectName("transplantNote");
  // The expected harvest follows the transplanting date as it is typed.
  const std::string espece = text_of(sowing, "espece");
  // The species is captured by value because the handler outlives the sowing reference. With note
  // as context object, the connection ends when the label is destroyed. A half-typed date leaves
  // the last note standing.
  connect(qobject_cast<QLineEdit*>(field("date")), &QLineEdit::textChanged, note, [note, espece](const QString& t) {
    auto date = date_input(t);
    if (date && !date->empty()) note->setText(qs(transplant_note(espece, *date)));
  });
  set_submit_text(QStringLiteral("Repiquer et créer la culture"));
}

std::optional<Record> TransplantDialog::values() {
  // An unreadable date is sent as "?" and an empty field as an empty text, so the two stay
  // distinct: "31/" would give "?" if it does not parse, whereas a cleared field gives "".
  auto date = date_input(text("date"));
  Record f{{"nom", ss(text("nom"))},
           {"date", date ? *date : std::string("?")},
           {"parcelleId", ss(choice_value(qobject_cast<QComboBox*>(field("parcelleId"))))},
           {"plants", number_input(text("plants"))},
           {"surface", number_input(text("surface"))},
           {"rendementObjectif", number_input(text("rendementObjectif"))}};
  return f;
}

}  // namespace jardinor::ui
