/*
 * Shows the stored harvests as a table and lets the user add, edit, delete or move one into stock.
 * harvests_description supplies handlers for the base register screen; they go back to the screen
 * for look-ups, formatted rows and dialogs. On refresh, follow_store takes the new list and
 * look-ups and drops the row cache when either differs, so it has to run before rows are read.
 * row_of fills that cache on demand. open_form builds a form whose grower, farm and cycle boxes
 * depend on each other in that order, and hands the result to save_harvest.
 */
#include "ui/production/harvests_screen.h"

#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include "core/commerce/harvest_stock_entry.h"
#include "core/model/dates.h"
#include "core/production/cycle_state.h"
#include "core/store/keys.h"
#include "ui/kit/convert.h"
#include "ui/kit/fields.h"
#include "ui/kit/register_screen.h"
#include "ui/commerce/stock_forms.h"
#include "ui/kit/app_context.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/message_box.h"
#include "ui/kit/modules.h"
#include "ui/kit/record_table.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

namespace {

QString combo_id(const QComboBox* c) { return c->currentData().toString(); }

// An id that is not in the box falls back to the first item, the placeholder in this form. With
// items [placeholder, A, B], id B selects index 2; for an unknown id findData gives -1, so index 0
// is set.
void select_id(QComboBox* c, const QString& id) {
  int i = c->findData(id);
  c->setCurrentIndex(i < 0 ? 0 : i);
}

// The label above a form field, to show or hide the field with it.
QWidget* field_box(QWidget* field) { return field->parentWidget(); }

// The "+ Entrer en stock" button sits in the "Entrée stock" column.
constexpr int kEntryColumn = 7;

}  // namespace

// Handlers run only while the screen lives (the description is the screen’s own).
RegisterDescription harvests_description(AppContext& ctx, HarvestsScreen* self) {
  // This runs while the base class is being built, before the screen's own members exist. Handlers
  // may capture self here, but nothing may dereference it until one of them is called.
  RegisterDescription s;
  s.object_name = "harvestsScreen";
  s.eyebrow = QStringLiteral("PRODUCTION");
  s.title = QStringLiteral("Récoltes");
  s.lead = QStringLiteral(
      "Enregistrez chaque passage de récolte par culture, avec sa qualité (1er choix, 2e choix, écart de tri), et "
      "créez des articles de stock traçables. Une « dernière récolte » termine la culture et libère la parcelle.");
  s.add_label = QStringLiteral("+ Nouvelle récolte");
  s.key = keys::production;
  // row_cells returns its eight cells in this same order, and kEntryColumn counts from zero, so 7
  // is the eighth column, "Entrée stock". Moving a column means changing those too.
  s.columns = {{QStringLiteral("Code"), {}, 100},
               {QStringLiteral("Légume"), {}, 0},
               {QStringLiteral("Maraîcher"), {}, 150},
               {QStringLiteral("Exploitation / culture"), {}, 190},
               {QStringLiteral("Date"), {}, 95},
               {QStringLiteral("Quantité"), {}, 110},
               {QStringLiteral("Prix unitaire"), {}, 110},
               {QStringLiteral("Entrée stock"), {}, 170}};
  s.row_cells = [self](const Record& r) {
    const production::HarvestRow h = self->row_of(r);
    Cell entry;
    switch (h.entry) {
      case production::EntryState::InStock: entry.line1 = qs(h.entry_text); break;
      case production::EntryState::Discard:
        entry = badge_cell(qs(h.entry_text), theme::badge_warning);
        entry.tooltip = qs(h.entry_tooltip);
        break;
      case production::EntryState::NotMarketable: entry = badge_cell(qs(h.entry_text), theme::badge_warning); break;
      // The cell stays blank because the "stock" action is offered for this same state and takes
      // that column.
      case production::EntryState::CanEnter: break;
    }
    return std::vector<Cell>{text_cell(qs(h.code), {}, true),
                             text_cell(qs(h.icon) + " " + qs(h.produit), qs(h.detail), true),
                             text_cell(qs(h.maraicher)),
                             text_cell(qs(h.exploitation), qs(h.culture)),
                             text_cell(qs(h.date)),
                             text_cell(qs(h.quantite), qs(h.rendement), true),
                             text_cell(qs(h.prix)),
                             entry};
  };
  auto editable = [self](const Record& r) { return self->row_of(r).editable; };
  s.actions = {
      RowAction{"stock", QStringLiteral("+ Entrer en stock"), false,
                [self](const Record& r) { return self->row_of(r).entry == production::EntryState::CanEnter; }, {},
                [self](const Record& r) { self->ask_stock_entry(r); },
                QStringLiteral("Créer un article de stock traçable"), kEntryColumn},
      // A harvest in stock is traced: its actions are drawn, disabled.
      RowAction{"edit", QStringLiteral("Modifier"), false, {}, editable,
                [&ctx, self](const Record& r) {
                  // The editable flag dates from when the row was formatted; this check reads the
                  // stock entries again at the click and may still refuse, in which case the form
                  // does not open.
                  if (auto refusal = production::check_harvest_edit_open(
                          r, *ctx.collections().get(keys::productionEntrees)))
                    ctx.show_toast(qs(*refusal));
                  else
                    self->open_form(&r);
                },
                {}},
      RowAction{"delete", QStringLiteral("Supprimer"), true, {}, editable,
                [&ctx, self](const Record& r) {
                  // The id is copied out so that the confirmed action does not depend on r still
                  // being there.
                  const std::string id = text_of(r, "id");
                  self->confirm_action(QStringLiteral("Supprimer cette production ?"),
                                       qs(production::harvest_deletion_text(r)), [&ctx, self, id] {
                                         return production::delete_harvest(ctx.collections(), id);
                                       });
                },
                {}},
  };
  s.search_placeholder = QStringLiteral("Rechercher par code, légume, maraîcher, exploitation, culture…");
  s.filter = [self](const Collection& list, const SearchState& search) {
    std::vector<size_t> shown;
    shown.reserve(list.size());
    const production::HarvestLookups& lookups = self->lookups();
    for (size_t i = 0; i < list.size(); ++i)
      if (production::harvest_matches(lookups, list[i], search.query)) shown.push_back(i);
    return shown;
  };
  s.on_refresh = [self](const store::SharedCollection& harvests) { self->follow_store(harvests); };
  s.tiles = [](const Collection& list) { return production::harvest_cards(list); };
  s.empty = [](const Collection& list) { return production::harvest_empty_state(list.size()); };
  s.open = [self](const OpenRequest& request) {
    if (request.kind == OpenRequest::New) self->open_form(nullptr);
  };
  return s;
}

HarvestsScreen::HarvestsScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent)
    : RegisterScreen(ctx, harvests_description(ctx, this), parent) {
  auto* note = make_label(
      QStringLiteral("Une récolte faite pendant le délai avant récolte (DAR) d’un traitement phytosanitaire est "
                     "signalée « À écarter » et ne peut pas entrer en stock commercialisable. Les écarts de tri restent "
                     "comptés dans le rendement mais pas dans le stock vendable."),
      "lead");
  note->setWordWrap(true);
  table()->parentWidget()->layout()->addWidget(note);
  // Called from the constructor body, once this class's members exist, because the handlers use
  // them. refresh comes first so that the list and look-ups are in place before the request is
  // handled.
  refresh();
  handle(OpenRequest::from(request));
}

void HarvestsScreen::follow_store(const store::SharedCollection& harvests) {
  auto lookups = production::harvest_lookups(ctx().collections());
  // The formatted rows hold while neither the harvests nor the look-ups
  // changed version; the held list keeps every record at its address.
  if (harvests != rows_harvests_ || lookups != lookups_) rows_.clear();
  // Stored after the comparison above: assigning first would make both sides equal and stale rows
  // would never be cleared. Holding the list also prevents an address used as a key in rows_ from
  // being reused by another record.
  rows_harvests_ = harvests;
  lookups_ = std::move(lookups);
}

const production::HarvestLookups& HarvestsScreen::lookups() { return *lookups_; }

// The key is the address, not the id, so harvest must belong to the list held in rows_harvests_; a
// temporary copy would leave a key that a later record could match by accident. The returned
// reference survives further insertions, but not the clear in follow_store.
const production::HarvestRow& HarvestsScreen::row_of(const Record& harvest) {
  // Actions ask for the row at every paint: each held record is formatted once.
  auto it = rows_.find(&harvest);
  if (it == rows_.end()) it = rows_.emplace(&harvest, production::harvest_row(lookups(), harvest)).first;
  return it->second;
}

// The answer comes through a callback, so nothing in it refers to harvest: the id is copied, and
// the QPointer turns null if the screen is destroyed meanwhile.
void HarvestsScreen::ask_stock_entry(const Record& harvest) {
  const QString id = qs(text_of(harvest, "id"));
  QPointer<HarvestsScreen> self(this);
  message_box::ask_yes_no(this, QStringLiteral("Entrée en stock"), qs(production::stock_entry_question(harvest)),
                          [self, id](bool yes) {
                            if (!yes || !self) return;
                            AppContext& ctx = self->ctx();
                            commerce::ActionResult r = commerce::enter_harvest_into_stock(ctx.collections(), ss(id));
                            ctx.show_toast(qs(r.message));
                            self->refresh();
                          });
}

// A null editing means a new harvest. The record is read during this call alone: its values go
// into initial and its id into editing_id, and the handlers connected below keep no pointer to it.
void HarvestsScreen::open_form(const Record* editing) {
  auto& data = ctx().collections();
  const auto growers = data.get(keys::maraichers);
  const auto farms = data.get(keys::exploitations);
  const bool is_edit = editing != nullptr;
  const production::HarvestForm initial =
      is_edit ? production::harvest_form_from(*editing)
              : production::new_harvest_form(*growers, *farms, model::today_utc());
  const QString editing_id = is_edit ? qs(text_of(*editing, "id")) : QString();

  auto* form = new FormDialog(ctx().dialog_host(), QStringLiteral("MODULE RÉCOLTES"),
                              is_edit ? QStringLiteral("Modifier la récolte") : QStringLiteral("Nouvelle récolte"));
  form->setProperty("formId", "harvestForm");

  auto* grower = new QComboBox;
  grower->addItem(QStringLiteral("Sélectionner un maraîcher"), QString());
  for (const Record& g : *growers)
    if (has_text(g, "id")) grower->addItem(qs(production::grower_choice_label(g)), qs(text_of(g, "id")));
  form->add_field("maraicherId", QStringLiteral("Maraîcher"), grower, true);
  auto* farm = new QComboBox;
  form->add_field("exploitationId", QStringLiteral("Exploitation"), farm, true);
  auto* type = form->add_choice("typeRecolte", QStringLiteral("Type de récolte"), qlist(production::harvest_types()),
                                qs(initial.typeRecolte));
  // Type and cycle are locked on a stored harvest, so the user cannot pick another cycle for it.
  // The grower and farm handlers therefore have to carry the cycle over when they refill the box.
  type->setEnabled(!is_edit);
  auto* cycle = new QComboBox;
  form->add_field("cultureId", QStringLiteral("Culture récoltée"), cycle);
  cycle->setEnabled(!is_edit);
  auto* product = form->add_text("produit", QStringLiteral("Légume / produit"), qs(initial.produit), true);
  auto* suggestions = new QStringListModel(qlist(production::product_suggestions(initial.produit)), product);
  auto* completer = new QCompleter(suggestions, product);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  product->setCompleter(completer);
  form->add_choice("qualite", QStringLiteral("Qualité"), qlist(production::harvest_qualities()), qs(initial.qualite));
  // Filled by update from the chosen cycle and not read on submit.
  auto* end_of_cycle = form->add_text("finDeCulture", QStringLiteral("Fin de culture"));
  end_of_cycle->setReadOnly(true);
  auto* date = new DateField(initial.dateProduction);
  form->add_field("dateProduction", QStringLiteral("Date de récolte"), date, true);
  form->add_text("quantite", QStringLiteral("Quantité récoltée"), qs(initial.quantite), true);
  form->add_choice("unite", QStringLiteral("Unité"), qlist(production::harvest_units()), qs(initial.unite));
  form->add_text("prixUnitaire", QStringLiteral("Prix unitaire (FCFA)"), qs(initial.prixUnitaire));
  form->add_field("observations", QStringLiteral("Observations"),
                  long_text_field(qs(initial.observations),
                            QStringLiteral("Ex. 2e passage de cueillette, fruits tachés écartés, vendu au marché de Katako")),
                  false, true);
  auto* hint = make_label({}, "lead", form->panel());
  hint->setObjectName("harvestCycleHint");
  hint->setWordWrap(true);
  // Inserting at count - 2 keeps the last two items of the body last. With 5 items the hint goes
  // to index 3; the count is then 6, so the next label goes to 4, just after it.
  form->body()->insertWidget(form->body()->count() - 2, hint);
  auto* dar = make_label({}, "statusError", form->panel());
  dar->setObjectName("harvestDarWarning");
  dar->setWordWrap(true);
  form->body()->insertWidget(form->body()->count() - 2, dar);
  form->set_submit_text(is_edit ? QStringLiteral("Enregistrer les modifications")
                                : QStringLiteral("Enregistrer la récolte"));
  if (growers->empty() || farms->empty()) {
    auto* none = make_label(QString::fromUtf8(production::kNoGrowerOrFarm), "statusError", form->panel());
    none->setObjectName("harvestNoGrower");
    form->body()->insertWidget(form->body()->count() - 2, none);
    form->set_submit_enabled(false);
  }

  AppContext* ctx = &this->ctx();
  auto fill_farms = [ctx, grower, farm](const QString& chosen) {
    // Without the blocker, refilling would fire currentIndexChanged and run the farm handler on a
    // half-filled box. As the box stays silent, callers must refill the cycles and call update
    // themselves.
    QSignalBlocker block(farm);
    farm->clear();
    farm->addItem(QStringLiteral("Sélectionner une exploitation"), QString());
    for (const Record* f : production::farms_of(*ctx->collections().get(keys::exploitations), ss(combo_id(grower))))
      farm->addItem(qs(production::farm_choice_label(*f)), qs(text_of(*f, "id")));
    select_id(farm, chosen);
  };
  auto fill_cycles = [ctx, farm, cycle](const QString& chosen) {
    // Blocked also because the cycle handler overwrites the product field, and a refill must not
    // replace what the user typed there.
    QSignalBlocker block(cycle);
    cycle->clear();
    cycle->addItem(QStringLiteral("Choisir une culture"), QString());
    for (const Record* c : production::cycle_choices(*ctx->collections().get(keys::cultures), ss(combo_id(farm)), ss(chosen)))
      cycle->addItem(qs(production::cycle_choice_label(*c)), qs(text_of(*c, "id")));
    select_id(cycle, chosen);
  };
  // Recomputes the hint, the end-of-cycle text, the DAR warning and which fields show. It reads
  // the widgets afresh and keeps no state, so repeated calls do no harm.
  auto update = [ctx, type, cycle, date, end_of_cycle, dar, hint, is_edit] {
    // The type is recognised by its French label, so this text and "Dernière récolte" below must
    // match the entries of harvest_types() exactly.
    const bool outside = type->currentText() == QStringLiteral("Hors culture");
    auto& d = ctx->collections();
    const auto cycles = d.get(keys::cultures);
    const auto protection = d.get(keys::protection);
    const Record* chosen = outside ? nullptr : find_by_id(*cycles, ss(combo_id(cycle)));
    if (chosen) {
      auto state = production::cycle_state(*chosen, *protection, *d.get(keys::observations), *d.get(keys::production),
                                           model::today_iso());
      hint->setText(qs(production::cycle_hint(text_of(*chosen, "code"), state.plantsVivants, state.kgRecoltes,
                                              static_cast<double>(state.nbRecoltes), state.kgAttendus)));
    }
    hint->setVisible(chosen != nullptr);
    field_box(cycle)->setVisible(!outside);
    field_box(end_of_cycle)->setVisible(!is_edit && type->currentText() == QStringLiteral("Dernière récolte"));
    end_of_cycle->setText(qs(production::end_of_cycle_text(ss(combo_id(cycle)), *cycles)));
    // A partial form with just the type, cycle and date is enough for form_dar_end. An empty
    // result hides the label; otherwise the warning appears while the user is still choosing,
    // before anything is saved.
    production::HarvestForm probe;
    probe.typeRecolte = ss(type->currentText());
    probe.cultureId = ss(combo_id(cycle));
    probe.dateProduction = date->value();
    const std::string end = production::form_dar_end(probe, *protection);
    dar->setText(end.empty() ? QString() : qs(production::dar_warning(end)));
    dar->setVisible(!end.empty());
  };

  // The order matters: farms are listed for the selected grower, cycles for the selected farm, and
  // update reads the boxes. The signals are connected afterwards, so setting these values does not
  // overwrite the initial product.
  select_id(grower, qs(initial.maraicherId));
  fill_farms(qs(initial.exploitationId));
  fill_cycles(qs(initial.cultureId));
  update();

  // A new grower preselects the farm given by first_farm_id. For a new harvest the cycle goes back
  // to the placeholder; in edit mode its id is read before the box is cleared, so it is selected
  // again if still listed.
  connect(grower, &QComboBox::currentIndexChanged, form, [=] {
    fill_farms(qs(production::first_farm_id(*ctx->collections().get(keys::exploitations), ss(combo_id(grower)))));
    fill_cycles(is_edit ? combo_id(cycle) : QString());
    update();
  });
  connect(farm, &QComboBox::currentIndexChanged, form, [=] {
    fill_cycles(is_edit ? combo_id(cycle) : QString());
    update();
  });
  connect(type, &QComboBox::currentTextChanged, form, [=](const QString& t) {
    // The cycle is reset as well as hidden; otherwise the submit would still send its id.
    if (t == QStringLiteral("Hors culture")) select_id(cycle, QString());
    update();
  });
  connect(cycle, &QComboBox::currentIndexChanged, form, [=] {
    if (const Record* c = find_by_id(*ctx->collections().get(keys::cultures), ss(combo_id(cycle))))
      product->setText(qs(text_of(*c, "espece")));
    update();
  });
  connect(date, &QLineEdit::textChanged, form, [=] { update(); });
  // textEdited fires for typing and not for setText, so a product set by the cycle handler does
  // not rebuild the suggestions.
  connect(product, &QLineEdit::textEdited, form, [suggestions](const QString& t) {
    suggestions->setStringList(qlist(production::product_suggestions(ss(t))));
  });

  QPointer<HarvestsScreen> self(this);
  // The form is the context object, so the connection lasts as long as the form. The QPointer
  // covers the screen: if that has gone, the submit does nothing.
  connect(form, &FormDialog::submitted, form, [self, form, editing_id, grower, farm, type, cycle, date] {
    if (!self) return;
    production::HarvestForm f;
    f.maraicherId = ss(combo_id(grower));
    f.exploitationId = ss(combo_id(farm));
    f.typeRecolte = ss(type->currentText());
    f.cultureId = ss(combo_id(cycle));
    f.produit = ss(form->text("produit"));
    f.qualite = ss(form->text("qualite"));
    f.dateProduction = date->value();
    f.quantite = ss(form->text("quantite"));
    f.unite = ss(form->text("unite"));
    f.prixUnitaire = ss(form->text("prixUnitaire"));
    f.observations = ss(form->text("observations"));
    // editing_id is empty for a new harvest. The day is read at submit, so a form left open past
    // midnight UTC is saved with the new day.
    auto r = production::save_harvest(self->ctx().collections(), f, ss(editing_id), model::today_utc());
    self->show_outcome(r, form);
  });
  form->open();
}

void register_harvests_screen() {
  // The factory leaves out the parent, which then defaults to nullptr.
  register_screen(module_id::production,
                  [](AppContext& ctx, const QVariantMap& request) { return new HarvestsScreen(ctx, request); });
}

}  // namespace jardinor::ui
