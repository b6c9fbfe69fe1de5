/*
 * Lists the crop cycles with their latest observation, and lets the user add observations or look
 * through a cycle's history. On each refresh compute builds one board from the store and the
 * search text; the rows, tiles, filter and low-vigour warning all read from it. Rows are matched
 * to board entries by the address of their record, so the board and the displayed collection must
 * be of the same version. open_form and open_history start from a cycle id and write through
 * save_observation and delete_observation.
 */
#include "ui/production/observations_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/store/keys.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/kit/history_overlay.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"
#include "ui/production/care_widgets.h"

namespace jardinor::ui {

using namespace jardinor::production;

namespace {
const QColor kRed{0xbe, 0x2e, 0x2e};
}

// describe(this) runs before the members are constructed, so it only captures the pointer. board_
// and plot_index_ then start as empty objects, not null, and can be read before the first compute.
ObservationsScreen::ObservationsScreen(AppContext& ctx, const QVariantMap& request)
    : RegisterScreen(ctx, describe(this)) {
  today_ = model::today_iso();
  // Created before the refreshed signal is connected, because the handler dereferences warning_
  // without a test.
  warning_ = new ListWarningBox("lowVigourWarning");
  body()->insertWidget(2, warning_);
  auto* note = make_label(
      QStringLiteral("Faites un tour de champ chaque semaine : stade, vigueur (1 très faible à 5 excellente), "
                     "ravageurs. Estimez le rendement en kg/m² dès la nouaison (nombre de fruits par plant × poids "
                     "moyen × plants par m²)."),
      "lead");
  note->setWordWrap(true);
  body()->addWidget(note);
  // Reads board_ when the signal arrives, since compute replaces the whole board and a captured
  // one would go stale.
  connect(this, &RegisterScreen::refreshed, this, [this] {
    warning_->show_warning(board_->low_vigour);
  });
  // Fills the board before the opening request is handled, so a requested form opens over a
  // complete screen.
  refresh();
  handle(OpenRequest::from(request));
}

// Renews the plot index, the board and the address map together. Keeping one of them from an
// earlier refresh would pair rows with positions or records of another version.
void ObservationsScreen::compute() {
  auto& data = ctx().collections();
  plot_index_ = plots_by_id(data);
  // The search text is applied here, while the board is built, which is why the filter hook below
  // has nothing left to test.
  board_ = observation_board(data, search_state().query, today_);
  by_cycle_.clear();
  // Maps each record address to its place in rows: with cycles A and B on the board, A gives 0 and
  // B gives 1.
  for (size_t i = 0; i < board_->rows.size(); ++i) by_cycle_[board_->rows[i].cycle] = i;
}

// Looks up by address, not by id, so a copy of a record finds nothing. Null also means that the
// cycle is not on the current board, and callers must test for it.
const ObservedCycle* ObservationsScreen::row_of(const Record& cycle) const {
  auto it = by_cycle_.find(&cycle);
  return it == by_cycle_.end() ? nullptr : &board_->rows[it->second];
}

RegisterDescription ObservationsScreen::describe(ObservationsScreen* self) {
  RegisterDescription s;
  s.object_name = "observationsScreen";
  s.eyebrow = QStringLiteral("CONDUITE DES CULTURES");
  s.title = QStringLiteral("Suivi des cultures");
  s.lead = QStringLiteral(
      "Tours de champ : stade, vigueur et estimation du rendement de chaque culture. Une estimation remplace "
      "l’objectif dans le calcul de la récolte attendue.");
  s.add_label = QStringLiteral("+ Nouvelle observation");
  s.key = keys::cultures;
  s.columns = {{QStringLiteral("Culture"), {}, 0},          {QStringLiteral("Parcelle"), {}, 120},
               {QStringLiteral("Âge"), {}, 60},             {QStringLiteral("Dernière observation"), {}, 130},
               {QStringLiteral("Stade"), {}, 140},          {QStringLiteral("Vigueur"), {}, 70},
               {QStringLiteral("Rendement attendu"), {}, 130}, {QStringLiteral("Récolte prévue"), {}, 110}};
  s.row_cells = [self](const Record& cycle) {
    const ObservedCycle* row = self->row_of(cycle);
    // A cycle without a board entry gets eight blank cells, one for each column declared above;
    // keep the two counts equal.
    if (!row) return std::vector<Cell>(8);
    ObservationRowTexts t = observation_row(*row, *self->plot_index_, self->today_);
    Cell vigour = text_cell(qs(t.vigueur));
    if (t.vigueur_faible) vigour.line1_colour = kRed;
    // An empty date text means the cycle has no observation yet, and a neutral badge says so in
    // place of a blank cell.
    Cell last = t.derniere.empty() ? badge_cell(QStringLiteral("Jamais observée"), theme::neutral_badge)
                                   : text_cell(qs(t.derniere));
    return std::vector<Cell>{text_cell(qs(t.culture), qs(t.culture_detail), true),
                             text_cell(qs(t.parcelle)),
                             text_cell(qs(t.age)),
                             last,
                             text_cell(qs(t.stade)),
                             vigour,
                             text_cell(qs(t.rendement), qs(t.kg_attendus)),
                             text_cell(qs(t.recolte), qs(t.recolte_detail))};
  };
  s.actions = {RowAction{"observe", QStringLiteral("Observer"), false, {}, {},
                         [self](const Record& c) { self->open_form(text_of(c, "id")); }},
               RowAction{"history", QStringLiteral("Historique"), false, {},
                         [self](const Record& c) {
                           // The history is offered once the cycle has at least one observation; a
                           // cycle missing from the board has none to offer.
                           const ObservedCycle* row = self->row_of(c);
                           return row && row->nombre > 0;
                         },
                         [self](const Record& c) { self->open_history(text_of(c, "id")); }}};
  s.search_placeholder = QStringLiteral("Rechercher une culture, une espèce, une parcelle…");
  // The collection passed in is ignored because compute fetches what it needs from the store,
  // observations and plots included.
  s.on_refresh = [self](const store::SharedCollection&) { self->compute(); };
  s.tiles = [self](const Collection&) { return self->board_->cards; };
  // Returns the positions the board has already chosen, in the board's order: rows at positions 4
  // and 0 give {4, 0}. Both arguments are unused.
  s.filter = [self](const Collection&, const SearchState&) {
    std::vector<size_t> out;
    out.reserve(self->board_->rows.size());
    for (const auto& r : self->board_->rows) out.push_back(r.position);
    return out;
  };
  s.empty = [](const Collection&) { return observation_empty_state(); };
  // An Edit request carries the id of a crop cycle here, not of an observation, and opens a new
  // observation for it.
  s.open = [self](const OpenRequest& r) {
    if (r.kind == OpenRequest::Edit) self->open_form(ss(r.id));
    else self->open_form();
  };
  s.messages_stay = true;
  return s;
}

// An empty or unknown id leaves the general form from new_observation_form; a known one replaces
// it with a form prepared for that cycle and its earlier observations.
void ObservationsScreen::open_form(const std::string& cycle_id) {
  const Collection& cycles = *ctx().collections().get(keys::cultures);
  ObservationForm f = new_observation_form(cycles, today_);
  if (!cycle_id.empty())
    if (const Record* c = find_by_id(cycles, cycle_id))
      f = observe_cycle_form(*c, *ctx().collections().get(keys::observations), today_);
  auto* form = new FormDialog(ctx().dialog_host(), QStringLiteral("MODULE SUIVI DES CULTURES"),
                              QStringLiteral("Nouvelle observation"));
  form->setObjectName("observationForm");
  form->add_field("cultureId", QStringLiteral("Culture"),
                  choice_with_ids(QStringLiteral("Choisir une culture"), observation_cycle_choices(cycles), f.cultureId),
                  false, true);
  form->add_field("date", QStringLiteral("Date"), new DateField(f.date));
  form->add_choice("stade", QStringLiteral("Stade"), qlist(model::crop_stages()), qs(f.stade));
  auto* vigour = new QComboBox;
  // The label is what the user sees, and the numeric value travels as item data for the submit
  // handler.
  for (const auto& [value, label] : vigour_scale()) vigour->addItem(qs(label), value);
  vigour->setEditable(true);  // a typed value is checked by the rules like a chosen one
  // Starts on the entry whose data is 4, wherever it stands in the list.
  vigour->setCurrentIndex(vigour->findData(4));
  form->add_field("vigueur", QStringLiteral("Vigueur"), vigour);
  form->add_text("rendementEstime", QStringLiteral("Rendement estimé (kg/m², facultatif)"), qs(f.rendementEstime));
  form->add_field("observations", QStringLiteral("Observations"),
                  long_text_field({}, QStringLiteral("Ex. début de floraison, feuilles jaunes en bas, fruits nombreux")),
                  false, true);
  // The screen is the context, so the handler is disconnected when the screen is destroyed and
  // needs no guarded pointer. It builds a fresh form from the widgets; the f used to fill them is
  // not reused.
  connect(form, &FormDialog::submitted, this, [this, form, vigour] {
    ObservationForm f;
    f.cultureId = ss(choice_value(qobject_cast<QComboBox*>(form->field("cultureId"))));
    f.date = qobject_cast<DateField*>(form->field("date"))->value();
    f.stade = ss(form->text("stade"));
    // The typed text is looked up again because, in an editable box, the current index can still
    // point to the last entry chosen. A known label yields its number, so the entry with data 4
    // gives "4"; other text, such as a typed "3,5", goes through number_text_for_core and is left
    // to the rules.
    int i = vigour->findText(vigour->currentText());
    f.vigueur = i >= 0 ? std::to_string(vigour->itemData(i).toInt()) : number_text_for_core(vigour->currentText());
    f.rendementEstime = number_text_for_core(form->text("rendementEstime"));
    f.observations = ss(form->text("observations"));
    show_outcome(save_observation(ctx().collections(), f, today_), form);
  });
  form->open();
}

// The list holds pointers into observations, so that shared pointer is kept here and also handed
// to the history. The rows and the vigour curve come from the same list and therefore agree.
void ObservationsScreen::open_history(const std::string& cycle_id) {
  const Record* cycle = find_by_id(*ctx().collections().get(keys::cultures), cycle_id);
  auto observations = ctx().collections().get(keys::observations);
  auto list = cycle_observations(*observations, cycle_id);
  std::vector<PanelRow> rows;
  for (const Record* o : list) {
    ObservationHistoryRow h = observation_history_row(*o);
    // The observation id leads the row so that deletion can name it; the six cells follow the
    // order of the six headings below.
    rows.push_back(PanelRow{text_of(*o, "id"),
                            {text_cell(qs(h.code), {}, true), text_cell(qs(h.date)), text_cell(qs(h.stade)),
                             text_cell(qs(h.vigueur)), text_cell(qs(h.rendement)), text_cell(qs(h.observations))}});
  }
  // The ui:: prefix is needed: inside this class a plain open_history would find the member
  // function and hide the one in the namespace.
  ui::open_history(this, HistoryDescription{
                             "observationHistory",
                             QStringLiteral("HISTORIQUE DU SUIVI"),
                             qs(cycle_label(cycle)),
                             QStringLiteral("Vigueur"),
                             growth_curve_view(vigour_curve(list)),
                             {QStringLiteral("Code"), QStringLiteral("Date"), QStringLiteral("Stade"),
                              QStringLiteral("Vigueur"), QStringLiteral("Rendement estimé"),
                              QStringLiteral("Observations")},
                             std::move(rows),
                             observations,
                             QStringLiteral("Suivi des cultures"),
                             [](const Record& o) { return observation_deletion_question(o); },
                             [this](const std::string& id) { return delete_observation(ctx().collections(), id); }});
}

}  // namespace jardinor::ui
