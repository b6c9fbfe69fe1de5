/*
 * Runs the register of crop cycles: the table with its tiles and filter, and the form, card, end
 * dialog and deletion opened from it. Each refresh first gathers facts, treatment delays and plot
 * names into members, which the row and tile handlers then read instead of searching the lists for
 * each cycle. Row actions pass on an id, and the opener looks the record up again. Changes go
 * through the production functions on the shared collections, and those of the form and end dialog
 * come back through show_outcome.
 */
#include "ui/production/cycles_screen.h"

#include <QPointer>

#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/production/cycles.h"
#include "core/store/keys.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"
#include "ui/production/cycle_card.h"
#include "ui/production/cycle_form.h"

namespace jardinor::ui {

using namespace jardinor::production;

namespace {
QString whole(double v) { return qs(model::format_number(v, 0)); }
QString id_of(const Record& c) { return qs(text_of(c, "id")); }
}  // namespace

// Handlers run only while the screen lives (the description is the screen’s own).
RegisterDescription cycles_description(CyclesScreen* self) {
  // This runs while the base class is being initialised, before today_, facts_, dar_ and
  // plot_names_ are constructed. It may store self in the handlers, but reading a member outside a
  // lambda here would touch an object that does not exist yet.
  RegisterDescription s;
  s.object_name = "cyclesScreen";
  s.eyebrow = QStringLiteral("PRODUCTION MARAÎCHÈRE");
  s.title = QStringLiteral("Cultures");
  s.lead = QStringLiteral(
      "Mettez en place vos cultures (une espèce, une variété, une parcelle, une date) et suivez les plants, le "
      "stade, la récolte prévue et les kilos récoltés.");
  s.add_label = QStringLiteral("+ Nouvelle culture");
  s.key = keys::cultures;
  s.columns = {{QStringLiteral("Code"), {}, 90},           {QStringLiteral("Culture"), {}, 180},
               {QStringLiteral("Parcelle"), {}, 150},      {QStringLiteral("Plants"), {}, 110},
               {QStringLiteral("Stade"), {}, 110},         {QStringLiteral("Récolte prévue"), {}, 105},
               {QStringLiteral("Récolté / attendu"), {}, 130}, {QStringLiteral("Statut"), {}, 120}};
  s.row_cells = [self](const Record& c) {
    // Reads the facts indexed by the last on_refresh, so a row costs a lookup rather than a pass
    // over the harvests and treatments.
    const CycleState st = cycle_state(c, self->facts_.of(text_of(c, "id")), self->today_);
    std::string kind = text_of(c, "espece");
    if (!text_of(c, "variete").empty()) kind += " · " + text_of(c, "variete");
    kind += " · " + model::french_lower(text_of(c, "mode"));
    auto plot = self->plot_names_.find(text_of(c, "parcelleId"));
    Cell harvest = text_cell(date_text(text_of(c, "dateRecoltePrevue")));
    // With 5 days left the second line reads "dans 5 j" and with 0 it reads "dans 0 j"; at -3 the
    // sign is dropped and it reads "depuis 3 j" in the warning colour. Without a value there is no
    // second line.
    if (st.joursAvantRecolte) {
      const long long j = *st.joursAvantRecolte;
      if (j >= 0) {
        harvest.line2 = QStringLiteral("dans %1 j").arg(j);
      } else {
        harvest.line2 = QStringLiteral("depuis %1 j").arg(-j);
        harvest.line2_colour = theme::warning;
      }
    }
    Cell statut = badge_cell(qs(text_of(c, "statut")),
                             text_of(c, "statut") == "En cours" ? theme::green : theme::neutral_badge);
    // A cycle has an entry in dar_ only when dar_end_by_cycle returned one, so other rows show the
    // status badge alone.
    if (auto it = self->dar_.find(text_of(c, "id")); it != self->dar_.end()) {
      statut.line2 = "DAR → " + date_text(it->second);
      statut.line2_colour = theme::warning;
    }
    return std::vector<Cell>{
        text_cell(qs(text_of(c, "code"))),
        text_cell(qs(model::crop_icon(text_of(c, "espece")) + " " + text_of(c, "nom")), qs(kind), true),
        text_cell(plot == self->plot_names_.end() ? QStringLiteral("—") : qs(plot->second),
                  whole(number_of(c, "surface")) + QStringLiteral(" m² · le ") +
                      date_text(text_of(c, "dateMiseEnPlace"))),
        text_cell(qs(model::format_number(st.plantsVivants)),
                  st.reprise ? qs(model::format_fixed(*st.reprise, 1) + " % en place") : QStringLiteral("—")),
        text_cell(qs(st.stade), st.vigueur ? qs("vigueur " + model::format_number(*st.vigueur) + "/5") : QString()),
        harvest,
        text_cell(whole(st.kgRecoltes) + " kg", "sur ≈ " + whole(st.kgAttendus) + " kg", true),
        statut};
  };
  // The handlers take the id out of the row's record and pass that on, since the record may have
  // been replaced by the time a dialog is submitted. "Terminer" is offered for running cycles
  // only, and open_end repeats the test.
  s.actions = {
      RowAction{"card", QStringLiteral("Fiche"), false, {}, {},
                [self](const Record& c) { self->open_card(id_of(c)); }, {}},
      RowAction{"end", QStringLiteral("Terminer"), false, {},
                [](const Record& c) { return text_of(c, "statut") == "En cours"; },
                [self](const Record& c) { self->open_end(id_of(c)); }, {}},
      RowAction{"edit", QStringLiteral("Modifier"), false, {}, {},
                [self](const Record& c) { self->open_form(id_of(c)); }, {}},
      RowAction{"delete", QStringLiteral("Supprimer"), true, {}, {},
                [self](const Record& c) { self->ask_delete(id_of(c)); }, {}}};
  s.search_placeholder = QStringLiteral("Rechercher par code, nom, espèce, variété, parcelle…");
  s.filters = {FilterChoice{"statut", qlist(cycle_status_filters()), QStringLiteral("En cours"), QStringLiteral("Tous")}};
  // Plots and farms are passed along with the cycles because a cycle stores only its plot's id,
  // while the search also covers the plot's name.
  s.filter = [self](const Collection& cycles, const SearchState& search) {
    auto& data = self->ctx().collections();
    return filter_cycles(cycles, *data.get(keys::parcelles), *data.get(keys::exploitations), search.query,
                         search.filter("statut"));
  };
  // Has to run before the rows and tiles are built, as both read facts_ and the rows also read
  // dar_ and plot_names_. All three come from the same collections, so they must be renewed
  // together.
  s.on_refresh = [self](const store::SharedCollection& cycles) {
    auto& data = self->ctx().collections();
    const auto protection = data.get(keys::protection);
    self->facts_ = index_cycle_facts(data);
    self->dar_ = dar_end_by_cycle(*cycles, *protection, self->today_);
    // Emptied first because emplace does not overwrite: without this a renamed plot would keep its
    // old name and a deleted one would still be found.
    self->plot_names_.clear();
    for (const Record& p : *data.get(keys::parcelles)) self->plot_names_.emplace(text_of(p, "id"), text_of(p, "nom"));
  };
  s.tiles = [self](const Collection& cycles) { return cycle_cards(cycle_tiles(cycles, self->facts_, self->today_)); };
  // Asks again with no search text and the "Tous" status, so a search or filter that matches
  // nothing is not mistaken for a register without cycles. The second flag tells whether there is
  // a plot to grow on at all.
  s.empty = [self](const Collection& cycles) {
    return cycle_empty_state(filter_cycles(cycles, {}, {}, {}, "Tous").empty(),
                             self->ctx().collections().get(keys::parcelles)->empty());
  };
  // A new request opens a blank form and an edit request the form of its id; other kinds are
  // ignored here.
  s.open = [self](const OpenRequest& request) {
    if (request.kind == OpenRequest::New) self->open_form({});
    else if (request.kind == OpenRequest::Edit) self->open_form(request.id);
  };
  s.messages_stay = true;
  return s;
}

// today_ is read once, so the rows, tiles and dialogs of one screen agree on the day. refresh()
// comes after it because the handlers need it, and the request is handled last, once the register
// is filled.
CyclesScreen::CyclesScreen(AppContext& ctx, const QVariantMap& request)
    : RegisterScreen(ctx, cycles_description(this)), today_(model::today_iso()) {
  add_under_table(make_label(
      QStringLiteral("Plants en place = plants mis en place − pertes (Protection des cultures). Récolte attendue = "
                     "rendement (dernière estimation du Suivi des cultures, sinon objectif) × surface × part des "
                     "plants en place. DAR : délai avant récolte après un traitement. « Terminer » libère la "
                     "parcelle, qui passe en repos."),
      "lead"));
  refresh();
  handle(OpenRequest::from(request));
}


// The pointer leads into the stored collection and does not keep it alive. Read it straight away
// and let handlers hold the id instead, as the ones below do.
const Record* CyclesScreen::cycle(const QString& id) {
  return find_by_id(*ctx().collections().get(keys::cultures), ss(id));
}

// An empty id means a new cycle. An id that no longer exists returns null and opens nothing,
// rather than falling through to a blank form that would create a second cycle.
CycleForm* CyclesScreen::open_form(const QString& editing_id) {
  const Record* stored = editing_id.isEmpty() ? nullptr : cycle(editing_id);
  if (!editing_id.isEmpty() && !stored) return nullptr;
  auto& data = ctx().collections();
  // Hands the form its own shares of the lists, so they stay valid while it is open even if the
  // store moves on to newer ones.
  CycleFormData form_data{data.get(keys::cultures), data.get(keys::parcelles), data.get(keys::exploitations),
                          data.get(keys::semences), data.get(keys::personnel), today_};
  auto* form = new CycleForm(ctx().dialog_host(), form_data, stored);
  // The form belongs to the dialog host and not to this screen, so it may still be open when the
  // screen is gone. The QPointer then turns null and the submission is dropped.
  QPointer<CyclesScreen> self(this);
  connect(form, &FormDialog::submitted, form, [self, form] {
    if (!self) return;
    auto values = form->values();
    // No value means a date could not be read; the form has already shown the message, so nothing
    // is saved.
    if (!values) return;
    self->show_outcome(save_cycle(self->ctx().collections(), *values, ss(form->editing_id()), self->today_), form);
  });
  form->open();
  return form;
}

CycleCard* CyclesScreen::open_card(const QString& id) {
  const Record* c = cycle(id);
  if (!c) return nullptr;
  auto& data = ctx().collections();
  // These named handles keep the lists alive while card_data refers to them. Writing the get calls
  // directly inside the initialiser would drop the handles before the card is built.
  const auto lots = data.get(keys::semences);
  const auto plots = data.get(keys::parcelles);
  const auto protection = data.get(keys::protection);
  const auto fertilisations = data.get(keys::fertilisations);
  const auto harvests = data.get(keys::production);
  const auto observations = data.get(keys::observations);
  // A cycle without a seed lot skips the search, and the null lot makes the card leave the seed
  // part out.
  const Record* lot = text_of(*c, "semenceId").empty() ? nullptr : find_by_id(*lots, text_of(*c, "semenceId"));
  CycleCardData card_data{*c,           find_by_id(*plots, text_of(*c, "parcelleId")),
                          lot,          *protection,
                          *fertilisations, *harvests,
                          *observations, today_};
  auto* card = new CycleCard(ctx().dialog_host(), card_data);  // reads everything it shows while built
  card->open();
  return card;
}

CycleEndDialog* CyclesScreen::open_end(const QString& id) {
  const Record* c = cycle(id);
  // Checked again here because this method is public and can be called without the button, whose
  // own condition would not apply.
  if (!c || text_of(*c, "statut") != "En cours") return nullptr;
  auto* d = new CycleEndDialog(ctx().dialog_host(), *c, today_);
  QPointer<CyclesScreen> self(this);
  connect(d, &FormDialog::submitted, d, [self, d, id] {
    if (!self) return;
    // An unreadable date is refused by the date check, in its turn.
    self->show_outcome(finish_cycle(self->ctx().collections(), ss(id), ss(d->issue()), d->date().value_or("?"),
                                    ss(d->motif()), self->today_),
                       d);
  });
  d->open();
  return d;
}

// The question is worded from the record as it is now, but the deletion goes by id once confirmed.
// Its result is returned to the confirmation dialog, and an unknown id opens no dialog.
void CyclesScreen::ask_delete(const QString& id) {
  const Record* c = cycle(id);
  if (!c) return;
  auto* d = confirm_action(qs("Supprimer " + text_of(*c, "code") + " ?"),
                           qs("La culture " + text_of(*c, "nom") + " sera supprimée de cet ordinateur."),
                           [this, id] { return delete_cycle(ctx().collections(), ss(id)); },
                           QStringLiteral("Supprimer"));
  d->setObjectName("cycleDeleteDialog");
}

}  // namespace jardinor::ui
