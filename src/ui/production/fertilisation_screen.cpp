/*
 * Shows the fertilisers and amendments held in the shared stock, and below them two panels: doses
 * per running cycle and the applications recorded. A refresh loads the applications and recent use
 * first, then the register rows, and its refreshed signal rebuilds the panels from the same data.
 * Stock changes go through the stock forms, which call back to refresh. Recording an application
 * has its own form here, with a dose hint that follows the input, and save_application does the
 * checking and saving.
 */
#include "ui/production/fertilisation_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/commerce/stocks.h"
#include "core/model/dates.h"
#include "core/production/fertilisation.h"
#include "core/store/keys.h"
#include "ui/commerce/stock_forms.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"
#include "ui/production/care_widgets.h"

namespace jardinor::ui {

using namespace jardinor::production;

FertilisationScreen::FertilisationScreen(AppContext& ctx, const QVariantMap& request)
    : RegisterScreen(ctx, describe(this)) {
  // Applications are dated on the UTC day, as harvests and purchases are:
  // the form's default, its latest date and the 30-day window all read it.
  today_ = model::today_utc();
  // A container of its own lets rebuild_panels empty its layout without touching the register
  // above it in body().
  panels_ = new QWidget;
  panels_->setLayout(new QVBoxLayout);
  panels_->layout()->setContentsMargins(0, 0, 0, 0);
  body()->addWidget(panels_);
  // Connected before the first refresh(), otherwise the panels would stay empty until the next
  // one. today_ is set earlier still, because the refresh handlers read it, and the opening
  // request waits until all is filled.
  connect(this, &RegisterScreen::refreshed, this, &FertilisationScreen::rebuild_panels);
  refresh();
  handle(OpenRequest::from(request));  // "apply" opens the application form
}

// Called while the base class is being initialised, so self is only stored in handlers here; its
// members are not constructed yet.
RegisterDescription FertilisationScreen::describe(FertilisationScreen* self) {
  RegisterDescription s;
  s.object_name = "fertilisationScreen";
  s.eyebrow = QStringLiteral("CONDUITE DES CULTURES");
  s.title = QStringLiteral("Fertilisation");
  s.lead = QStringLiteral(
      "Engrais et amendements (fumier, compost, NPK, urée…), apports par culture et dose par m² : un seul stock "
      "partagé avec le module Stocks.");
  s.add_label = QStringLiteral("+ Nouvel intrant");
  s.header_buttons = {HeaderButton{"applyButton", QStringLiteral("+ Enregistrer un apport"), "primary",
                                   HeaderPlace::AfterAdd, [self] { self->open_application_form(); }}};
  s.key = keys::stocks;
  s.columns = {{QStringLiteral("Code"), {}, 90},        {QStringLiteral("Intrant"), {}, 0},
               {QStringLiteral("Quantité"), {}, 110},   {QStringLiteral("Emplacement"), {}, 130},
               {QStringLiteral("Autonomie"), {}, 100},  {QStringLiteral("Seuil"), {}, 130}};
  s.row_cells = [self](const Record& line) {
    // recent_use_ is filled by on_refresh and dereferenced here without a test, so no row may be
    // built before the first refresh.
    InputRowTexts t = input_row(line, input_autonomy(line, *self->recent_use_));
    // The text functions decide whether the autonomy deserves a badge and whether it is a warning;
    // this code only picks the colour, and without a badge the cell is plain text.
    Cell autonomy = t.autonomie_badge
                        ? badge_cell(qs(t.autonomie), t.autonomie_warning ? hex("#fff3df") : theme::green_light)
                        : text_cell(qs(t.autonomie));
    Cell threshold = badge_cell(qs(t.seuil), t.seuil_warning ? hex("#fff3df") : theme::green_light);
    return std::vector<Cell>{text_cell(qs(t.code), {}, true), text_cell(qs(t.produit), qs(t.detail), true),
                             text_cell(qs(t.quantite)), text_cell(qs(t.emplacement)), autonomy, threshold};
  };
  // Both forms get the line's id and a callback that refreshes this screen, so the register and
  // the panels follow a change made in the stock forms.
  s.actions = {RowAction{"move", QStringLiteral("Entrée / sortie"), false, {}, {},
                         [self](const Record& line) {
                           open_movement_form(self->ctx(), qs(text_of(line, "id")), [self] { self->refresh(); });
                         }},
               RowAction{"edit", QStringLiteral("Modifier"), false, {}, {}, [self](const Record& line) {
                           open_stock_form(self->ctx(), commerce::stock_form_from(line), qs(text_of(line, "id")),
                                           [self] { self->refresh(); });
                         }}};
  // Loads what the rows and panels share. rebuild_panels dereferences applications_, so this has
  // to run before refreshed is emitted.
  s.on_refresh = [self](const store::SharedCollection&) {
    self->applications_ = self->ctx().collections().get(keys::fertilisations);
    self->recent_use_ = recent_use_by_input(self->ctx().collections(), self->today_);
  };
  s.tiles = [self](const Collection&) { return fertilisation_cards(self->ctx().collections(), self->today_); };
  // The register is bound to the whole stock list, and this narrows it to the inputs. The search
  // state is not used.
  s.filter = [](const Collection& stocks, const SearchState&) { return input_positions(stocks); };
  s.empty = [](const Collection&) { return input_empty_state(); };
  s.open = [self](const OpenRequest& r) {
    // Only the "apply" variant leads to the application form; any other request that arrives here
    // opens a blank stock form preset for an input, with no id.
    if (r.kind == OpenRequest::Variant && r.variant == "apply") {
      self->open_application_form();
      return;
    }
    open_stock_form(self->ctx(), commerce::new_input_stock_form(), {}, [self] { self->refresh(); });
  };
  return s;
}

void FertilisationScreen::rebuild_panels() {
  // takeAt hands over the layout item but not the widget it wraps, so both are deleted. Deleting
  // the card takes its labels and table with it, and the loop ends when takeAt returns null.
  while (QLayoutItem* item = panels_->layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  auto cycles = ctx().collections().get(keys::cultures);
  const Collection& apps = *applications_;

  auto* per_cycle = new Card;
  per_cycle->setObjectName("cyclesPanel");
  per_cycle->body()->addWidget(make_label(QStringLiteral("Apports par culture en cours"), "overline"));
  auto* guidance = make_label(qs(kFertilisationGuidance), "lead");
  guidance->setWordWrap(true);
  per_cycle->body()->addWidget(guidance);
  auto by_cycle = fertilisation_by_cycle(ctx().collections());
  if (by_cycle->empty()) {
    per_cycle->body()->addWidget(make_label(QStringLiteral("Aucune culture en cours."), "lead"));
  } else {
    // One id per row, in the order of by_cycle: the row builder uses the same index i for both, so
    // neither may be sorted or filtered alone.
    std::vector<std::string> ids;
    ids.reserve(by_cycle->size());
    for (const auto& c : *by_cycle) ids.push_back(text_of(*c.cycle, "id"));
    auto* table = lazy_panel_table(
        {QStringLiteral("Culture"), QStringLiteral("Surface"), QStringLiteral("Apports"), QStringLiteral("Total apporté"),
         QStringLiteral("Dose"), QStringLiteral("Dernier apport")},
        std::move(ids), [by_cycle, cycles](size_t i) {
          // Rows are built later, after this method has returned. Capturing by_cycle and cycles
          // holds both lists for as long as the table may ask for a row, even though cycles is not
          // read here.
          const CycleFertilisation& c = (*by_cycle)[i];
          // The code goes into bold_lead and the text starts with the separator, so the cell reads
          // as a bold code followed by the plain name.
          Cell culture = text_cell(qs(" · " + c.culture_nom));
          culture.bold_lead = qs(c.culture_code);
          Cell last = c.dernier.empty() ? badge_cell(QStringLiteral("Aucun"), hex("#fff3df")) : text_cell(qs(c.dernier));
          return std::vector<Cell>{culture, text_cell(qs(c.surface)), text_cell(qs(c.apports)), text_cell(qs(c.total)),
                                   text_cell(qs(c.dose)), last};
        });
    table->setObjectName("cyclesTable");
    per_cycle->body()->addWidget(table);
  }
  panels_->layout()->addWidget(per_cycle);

  auto* list = new Card;
  list->setObjectName("applicationsPanel");
  // Newest first, as stored; rows are built as they are drawn.
  std::vector<size_t> shown;
  // Holds positions in apps, not copies. If the second of three entries is not an object, shown is
  // 0 and 2, and the heading counts 2.
  shown.reserve(apps.size());
  for (size_t i = 0; i < apps.size(); ++i)
    if (apps[i].is_object()) shown.push_back(i);
  list->body()->addWidget(make_label(QStringLiteral("Apports enregistrés (%1)").arg(shown.size()), "overline"));
  if (shown.empty()) {
    list->body()->addWidget(make_label(QStringLiteral("Aucun apport enregistré."), "lead"));
  } else {
    auto index = cycles_by_id(ctx().collections());
    // The positions in shown only make sense for the list they were taken from, so applications_
    // is passed with them. The heading has read the size by now, since shown is moved away here.
    auto* table = pointing_panel_table(
        {QStringLiteral("Code"), QStringLiteral("Date"), QStringLiteral("Culture"), QStringLiteral("Intrant"),
         QStringLiteral("Quantité"), QStringLiteral("Observations")},
        applications_, std::move(shown), [cycles, index](const Record& application) {
          ApplicationRowTexts t = application_row(application, *index);
          return std::vector<Cell>{text_cell(qs(t.code), {}, true), text_cell(qs(t.date)), text_cell(qs(t.culture)),
                                   text_cell(qs(t.intrant)), text_cell(qs(t.quantite)), text_cell(qs(t.observations))};
        });
    table->setObjectName("applicationsTable");
    list->body()->addWidget(table);
  }
  auto* note = make_label(qs(kApplicationsNote), "lead");
  note->setWordWrap(true);
  list->body()->addWidget(note);
  panels_->layout()->addWidget(list);
}

// Builds the form, keeps its dose hint in step with the input, and saves on submission. The lists
// fetched here fill the choices; the hint and the save go back to the collections, so they work on
// the current stock.
void FertilisationScreen::open_application_form() {
  auto& data = ctx().collections();
  auto cycles = data.get(keys::cultures);
  auto stocks = data.get(keys::stocks);
  ApplicationForm f = new_application_form(*cycles, *stocks, today_);
  auto* form = new FormDialog(ctx().dialog_host(), QStringLiteral("MODULE FERTILISATION"),
                              QStringLiteral("Enregistrer un apport"));
  form->setObjectName("applicationForm");
  // The leading entry carries an empty id, so an untouched box submits an empty cultureId rather
  // than the first cycle by accident. The input box works alike.
  auto* cycle_box = choice_with_ids(QStringLiteral("Choisir une culture"), application_cycle_choices(*cycles), f.cultureId);
  form->add_field("cultureId", QStringLiteral("Culture fertilisée"), cycle_box, false, true);
  auto inputs = application_input_choices(*stocks);
  auto* input_box = choice_with_ids(QStringLiteral("Choisir un intrant"), inputs, f.stockId);
  form->add_field("stockId", QStringLiteral("Engrais ou amendement"), input_box, false, true);
  auto* quantity = form->add_text("quantite", QStringLiteral("Quantité apportée"), qs(f.quantite));
  form->add_field("date", QStringLiteral("Date"), new DateField(f.date));
  form->add_field("observations", QStringLiteral("Observations"),
                  long_text_field({}, QStringLiteral("Ex. fumure de fond, apport en couverture au pied, suivi d’un arrosage")),
                  false, true);
  auto* hint = make_label({}, "lead");
  hint->setObjectName("doseHint");
  // Rich text lets the dose appear in bold. The sentence is escaped before the bold tags go in, so
  // an ampersand in a product name is shown as typed.
  hint->setTextFormat(Qt::RichText);
  // The place is counted from the end: with seven items in the body the hint goes in at index 5,
  // ahead of the last two. It therefore has to follow the add_field calls.
  form->body()->insertWidget(form->body()->count() - 2, hint);
  form->set_submit_text(QStringLiteral("Enregistrer et sortir du stock"));
  // Without an input in stock there is nothing to take out, so the form opens but cannot be
  // submitted.
  form->set_submit_enabled(!inputs.empty());
  auto update_hint = [this, form, cycle_box, input_box, quantity, hint] {
    // A throwaway form holding just the three values the dose depends on; nothing is saved from
    // it.
    ApplicationForm probe;
    probe.cultureId = ss(choice_value(cycle_box));
    probe.stockId = ss(choice_value(input_box));
    probe.quantite = number_text_for_core(quantity->text());
    std::string text = dose_hint(probe, *ctx().collections().get(keys::cultures), *ctx().collections().get(keys::stocks));
    // The dose per m² in bold, as the rest of the sentence is plain.
    QString html = qs(text).toHtmlEscaped();
    // In "Dose : 0,5 kg/m² environ" start is 4 and end is 10. The bold part begins at 7, after the
    // three characters of the separator, and runs for 10 + 6 - 4 - 3 = 9 characters, which is "0,5
    // kg/m²". If either mark is missing the sentence stays plain.
    int start = html.indexOf(QStringLiteral(" : ")), end = html.indexOf(QStringLiteral(" kg/m²"));
    if (start >= 0 && end > start) html = html.left(start + 3) + "<b>" + html.mid(start + 3, end + 6 - start - 3) + "</b>" + html.mid(end + 6);
    hint->setText(html);
    hint->setVisible(!text.empty());
    (void)form;
  };
  // Run once by hand, because the signals connected next report only later changes and the boxes
  // may already hold a choice.
  update_hint();
  connect(cycle_box, &QComboBox::currentIndexChanged, form, update_hint);
  connect(input_box, &QComboBox::currentIndexChanged, form, update_hint);
  connect(quantity, &QLineEdit::textChanged, form, update_hint);
  // The captured fields belong to the form that emits the signal, so they exist whenever this
  // runs. With this screen as context, the connection ends if the screen is destroyed first.
  connect(form, &FormDialog::submitted, this, [this, form, cycle_box, input_box, quantity] {
    ApplicationForm f;
    f.cultureId = ss(choice_value(cycle_box));
    f.stockId = ss(choice_value(input_box));
    f.quantite = number_text_for_core(quantity->text());
    // Relies on the field named "date" being the DateField added above; with another widget type
    // the cast would give null.
    f.date = qobject_cast<DateField*>(form->field("date"))->value();
    f.observations = ss(form->text("observations"));
    ActionResult r = save_application(ctx().collections(), f, today_);
    show_outcome(r, form);
  });
  form->open();
}

}  // namespace jardinor::ui
