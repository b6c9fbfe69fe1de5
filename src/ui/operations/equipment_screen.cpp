/*
 * Shows the equipment register with a maintenance log under it. equipment_description supplies the
 * columns, filter, tiles and actions to the RegisterScreen base, while the constructor adds the
 * log panel and its entry fields. Each refreshed signal leads to update_parts, which brings the
 * headings, the equipment choice and the history in line with the stored collections. The two save
 * paths, save_maintenance and the dialog from open_form, hand plain form structs to the operations
 * layer and report the result it returns.
 */
#include "ui/operations/equipment_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "core/store/keys.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/kit/widgets.h"
#include "ui/operations/ops_ui.h"

namespace jardinor::ui {
namespace {

// Green, blue, red and grey tags, each text in the dark shade of its colour.
const Tag kGreenTag{QColor("#e4f5ea"), QColor("#17663b")};
const Tag kBlueTag{QColor("#e7f0ff"), QColor("#2459a6")};
const Tag kRedTag{QColor("#fde9e7"), QColor("#b42318")};
const Tag kGreyTag{QColor("#eceeed"), QColor("#43504a")};

Tag state_tag(const std::string& etat) {
  if (etat == "Disponible") return kGreenTag;
  if (etat == "En service") return kBlueTag;
  if (etat == "En panne") return kRedTag;
  return kGreyTag;  // "Hors service" and anything else
}

Tag maintenance_tag(const std::string& statut) {
  if (statut == "Terminée") return kGreenTag;
  if (statut == "En cours") return kBlueTag;
  return kGreyTag;
}

// Describes the register through callbacks that run later, so they capture by value: `open` is
// copied into the edit action, and the context is held as a pointer that must stay valid as long
// as the screen uses the description.
RegisterDescription equipment_description(AppContext& ctx, std::function<void(const OpenRequest&)> open) {
  RegisterDescription s;
  s.object_name = "equipmentScreen";
  s.eyebrow = QStringLiteral("GESTION DU MATÉRIEL MARAÎCHER");
  s.title = QStringLiteral("Équipements & maintenance");
  s.lead = QStringLiteral("Inventaire, affectations et suivi des interventions · ZEKORA JARDINOR");
  s.add_label = QStringLiteral("+ Ajouter l'équipement");
  s.key = keys::equipements;
  s.columns = {Column{QStringLiteral("Code"), {}, 100}, Column{QStringLiteral("Équipement"), {}, 0},
               Column{QStringLiteral("Catégorie"), {}, 150}, Column{QStringLiteral("État"), {}, 120},
               Column{QStringLiteral("Affectation"), {}, 0}};
  s.row_cells = [](const Record& r) {
    auto row = operations::equipment_row(r);
    // Tags and bold flags go by position: the fourth tag colours État, and the two flags belong to
    // Code and Équipement. Reordering the columns means reordering all three lists.
    return cells_of({row.code, row.nom, row.categorie, row.etat, row.affectation},
                    {Tag{}, Tag{}, Tag{}, state_tag(row.etat)}, {true, true});
  };
  s.actions = {RowAction{"edit", QStringLiteral("Modifier"), false, {}, {}, [open](const Record& r) {
                           open(OpenRequest{OpenRequest::Edit, qs(text_of(r, "code")), {}});
                         }, {}}};
  s.actions_header = QStringLiteral("Action");
  s.search_placeholder = QStringLiteral("Rechercher par nom, code, catégorie ou affectation…");
  QStringList states{QStringLiteral("Tous les états")};
  for (const auto& e : operations::equipment_states()) states << qs(e);
  // The same "Tous les états" entry is both the starting choice and the one restored by a reset.
  // Its text reaches filter_equipment as the "etat" value like any other choice.
  s.filters = {FilterChoice{"etat", states, states.front(), states.front()}};
  s.filter = [](const Collection& list, const SearchState& st) {
    return operations::filter_equipment(list, st.query, st.filter("etat"));
  };
  AppContext* c = &ctx;
  s.tiles = [c](const Collection& list) {
    // The tiles combine two collections. The maintenance log is fetched on each call, so the
    // figures do not rest on a copy taken when the screen was built.
    return operations::equipment_cards(list, *c->collections().get(keys::maintenances));
  };
  s.empty = [](const Collection&) { return operations::equipment_empty(); };
  // The move comes last because the edit action above copies `open`; moved earlier, that copy
  // would be an empty function.
  s.open = std::move(open);
  return s;
}

}  // namespace

EquipmentScreen::EquipmentScreen(AppContext& ctx, const QVariantMap& request)
    : RegisterScreen(ctx, equipment_description(ctx, [this](const OpenRequest& r) { open_form(r); })) {
  auto h = add_register_heading(this);
  heading_ = h.title;
  count_ = h.count;

  // The panel and its fields must exist before the first refresh, since update_parts uses log_ and
  // equipment_choice_ without a null check.
  log_ = std::make_unique<LogPanel>(body(), QStringLiteral("maintenancePanel"), QStringLiteral("Planifier une maintenance"),
                                    QStringLiteral("Consignez les interventions prévues, en cours ou terminées sur votre matériel."),
                                    QStringLiteral("Enregistrer la maintenance"), QStringLiteral("maintenanceHistory"));
  equipment_choice_ = make_id_choice({}, {});
  log_->add_field("equipementCode", QStringLiteral("Équipement *"), equipment_choice_);
  date_ = new DateField;
  log_->add_field("date", QStringLiteral("Date de maintenance *"), date_);
  status_ = new QComboBox;
  status_->addItems(qlist(operations::maintenance_statuses()));
  log_->add_field("statut", QStringLiteral("Statut"), status_);
  description_ = long_text_field({}, QStringLiteral("Nature de l'intervention, pièces, observations…"));
  log_->add_field("description", QStringLiteral("Description *"), description_, true);
  names_ = std::make_shared<operations::EquipmentNames>();
  // The row callback shares ownership of the names map. update_parts must therefore assign into
  // *names_; giving names_ a new object would leave the history reading the old names.
  auto names = names_;
  log_->history()->set_columns({Column{QStringLiteral("Référence"), {}, 100}, Column{QStringLiteral("Équipement"), {}, 0},
                                Column{QStringLiteral("Date"), {}, 110}, Column{QStringLiteral("Description"), {}, 0},
                                Column{QStringLiteral("Statut"), {}, 110}});
  log_->history()->model()->set_row_cells([names](const Record& r) {
    auto row = operations::maintenance_row(*names, r);
    return cells_of({row.code, row.equipement, row.date, row.description, row.statut},
                    {Tag{}, Tag{}, Tag{}, Tag{}, maintenance_tag(row.statut)}, {true});
  });
  log_->history()->set_empty_text(QStringLiteral("Aucune maintenance enregistrée."));
  connect(log_->button(), &QPushButton::clicked, this, &EquipmentScreen::save_maintenance);
  body()->addStretch();

  // Connected before refresh(), so that a signal sent by this first call already reaches
  // update_parts. The opening request is handled last, once all the members are set.
  connect(this, &RegisterScreen::refreshed, this, &EquipmentScreen::update_parts);
  refresh();
  handle(OpenRequest::from(request));
}

// Defined here because destroying the unique_ptr needs the full LogPanel type, which the header
// only forward-declares.
EquipmentScreen::~EquipmentScreen() = default;

void EquipmentScreen::update_parts() {
  const auto equipment = list();
  // The heading counts the whole equipment list and the line below counts the rows in the table,
  // so the two can differ: 12 in the list with 3 rows gives 12 and 3.
  heading_->setText(qs(operations::equipment_heading(equipment->size())));
  count_->setText(qs(operations::results_text(static_cast<size_t>(table()->row_count()))));
  // The choice keeps its selection across refreshes when the code still exists.
  // The choice and the names follow the equipment list only when it changed.
  if (equipment != choices_source_) {
    // Kept so that the next refresh can compare against it and skip both rebuilds when the list is
    // the same.
    choices_source_ = equipment;
    fill_choice(equipment_choice_, QStringLiteral("Choisir un équipement"), operations::equipment_choices(*equipment));
    *names_ = operations::equipment_names(*equipment);
  }
  auto log = ctx().collections().get(keys::maintenances);
  log_->history_title()->setText(qs(operations::maintenance_heading(log->size())));
  // The history shows the log unfiltered and in stored order, so the view is simply every index:
  // three entries give 0, 1, 2, and an empty log gives an empty view.
  std::vector<size_t> all(log->size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  log_->history()->set_view(log, std::move(all));
}

// Checks nothing itself: the fields go as they are to the operation, whose result decides which
// message appears.
void EquipmentScreen::save_maintenance() {
  operations::MaintenanceForm form;
  form.equipementCode = ss(choice_value(equipment_choice_));
  form.date = date_->value();
  form.statut = ss(status_->currentText());
  form.description = ss(description_->toPlainText());
  auto result = operations::save_maintenance(ctx().collections(), form);
  if (result.ok) {
    // Only the description is emptied after a success; equipment, date and status stay for a
    // further entry. After a failure all the input stays for correction.
    description_->clear();
    log_->status()->show_success(qs(result.message));
  } else {
    log_->status()->show_error(qs(result.message));
  }
  show_outcome(result);
}

void EquipmentScreen::open_form(const OpenRequest& request) {
  operations::EquipmentForm values;
  QString code;
  if (request.kind == OpenRequest::Edit) {
    // `held` keeps the collection alive while `r` points into it; the values are copied out before
    // this block ends.
    auto held = list();
    const Record* r = find_by(*held, "code", ss(request.id));
    // A code no longer in the list opens no dialog, rather than turning the edit into a new entry.
    if (!r) return;
    values = operations::equipment_form_from(*r);
    code = request.id;
  }
  const bool editing = !code.isEmpty();
  auto* form = new FormDialog(ctx().dialog_host(), QStringLiteral("GESTION DU MATÉRIEL MARAÎCHER"),
                              editing ? QStringLiteral("Modifier l'équipement %1").arg(code)
                                      : QStringLiteral("Enregistrer un équipement"));
  form->add_text("nom", QStringLiteral("Nom de l'équipement *"), qs(values.nom), false, false,
                 QStringLiteral("Ex. motopompe, kit goutte-à-goutte, pulvérisateur à dos"));
  form->add_text("categorie", QStringLiteral("Catégorie *"), qs(values.categorie), false, false,
                 QStringLiteral("Ex. pompage, irrigation, traitement, outillage"));
  form->add_choice("etat", QStringLiteral("État"), qlist(operations::equipment_states()), qs(values.etat));
  form->add_text("affectation", QStringLiteral("Affectation"), qs(values.affectation), false, false,
                 QStringLiteral("Exploitation, parcelle ou responsable"));
  form->set_submit_text(editing ? QStringLiteral("Enregistrer les modifications") : QStringLiteral("+ Ajouter l'équipement"));
  if (editing) form->cancel_button()->setText(QStringLiteral("Annuler la modification"));
  // Becomes null when the dialog is destroyed, which a raw pointer would not show. The submit
  // handler copies it and the code, so it can run after this method has returned.
  QPointer<FormDialog> guard(form);
  connect(form, &FormDialog::submitted, this, [this, guard, code] {
    if (!guard) return;
    // Filled by position with four strings, so swapping two of them would still compile: the order
    // must follow the members of EquipmentForm.
    operations::EquipmentForm f{ss(guard->text("nom")), ss(guard->text("categorie")), ss(guard->text("etat")),
                                ss(guard->text("affectation"))};
    // `code` is empty for a new item and set for an edit, so one call serves both cases.
    finish(this, operations::save_equipment(ctx().collections(), f, ss(code)), guard);
  });
  form->open();
}

}  // namespace jardinor::ui
