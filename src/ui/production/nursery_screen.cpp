/*
 * Presents the sowings register and leads a sowing through emergence, transplanting, failure or
 * deletion. nursery_description hands the base class callbacks that capture the screen, and its
 * refresh hook calls look_up, which rebuilds the code maps read by the rows and the panel of
 * transplantings due. Row actions pass an id to the open_ and ask_ methods, which find the record
 * again in the current store before showing a dialog. Submitted values go to the core functions,
 * and their outcome comes back through show_outcome or confirm_action. The due panel has to exist
 * before the constructor refreshes, or it would stay hidden.
 */
#include "ui/production/nursery_screen.h"

#include <QComboBox>
#include <QPointer>

#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/production/nursery.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/kit/message_box.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"
#include "ui/production/nursery_dialogs.h"

namespace jardinor::ui {

using namespace jardinor::production;

namespace {
QString whole(double v) { return qs(model::format_number(v, 0)); }
// Compares with the exact accented status text. The row actions and the methods they open share
// this test, so a change of wording must be made here and in the status filter together.
bool in_nursery(const Record& s) { return text_of(s, "statut") == "En pépinière"; }
QString id_of(const Record& s) { return qs(text_of(s, "id")); }
}  // namespace

// Handlers run only while the screen lives (the description is the screen’s own).
RegisterDescription nursery_description(NurseryScreen* self) {
  // Evaluated as an argument of the base constructor, before the members of NurseryScreen exist.
  // For that reason self is only stored in the lambdas here and nothing is read through it yet.
  RegisterDescription s;
  s.object_name = "nurseryScreen";
  s.eyebrow = QStringLiteral("PRODUCTION DE PLANTS");
  s.title = QStringLiteral("Pépinière");
  s.lead = QStringLiteral(
      "Semis en plaques, en planche ou en sachets, levée, puis repiquage : au repiquage, les plants deviennent "
      "automatiquement une culture sur la parcelle choisie.");
  s.add_label = QStringLiteral("+ Nouveau semis");
  s.key = keys::pepiniere;
  s.columns = {{QStringLiteral("Code"), {}, 90},      {QStringLiteral("Espèce / variété"), {}, 0},
               {QStringLiteral("Contenant"), {}, 150}, {QStringLiteral("Semis"), {}, 100},
               {QStringLiteral("Graines"), {}, 80},   {QStringLiteral("Levée"), {}, 150},
               {QStringLiteral("Repiquage"), {}, 120}, {QStringLiteral("Statut"), {}, 110}};
  s.row_cells = [self](const Record& r) {
    const std::string variete = text_of(r, "variete");
    // With variety "Roma" and a lot whose code is "L-12", the second line reads "Roma · L-12".
    // Without a variety it starts with a dash, and a lot id missing from lot_codes_ adds nothing.
    QString species_line2 = variete.empty() ? QStringLiteral("—") : qs(variete);
    if (auto it = self->lot_codes_.find(text_of(r, "semenceId")); it != self->lot_codes_.end())
      species_line2 += " · " + qs(it->second);
    // Zero is treated as no emergence recorded: the cell then shows a dash, and emergence_cell is
    // not called.
    const double emerged = number_of(r, "plantsLeves");
    Cell transplanting;
    // A transplanted sowing shows the plants set out and the code of the crop it became. If that
    // crop is not in cycle_codes_, the word "culture" stands in for its code. Other statuses,
    // failures included, show the planned date.
    if (text_of(r, "statut") == "Repiquée") {
      auto it = self->cycle_codes_.find(text_of(r, "cultureId"));
      transplanting = text_cell(whole(number_of(r, "plantsRepiques")) + " plants",
                                "✓ " + (it == self->cycle_codes_.end() ? QStringLiteral("culture") : qs(it->second)));
    } else {
      transplanting = text_cell(date_text(text_of(r, "dateRepiquagePrevue")), QStringLiteral("prévu"));
    }
    Cell statut;
    statut.badge = qs(text_of(r, "statut"));
    if (text_of(r, "statut") == "Repiquée") statut.badge_colour = theme::green;
    return std::vector<Cell>{
        text_cell(qs(text_of(r, "code"))),
        text_cell(qs(text_of(r, "espece")), species_line2, true),
        text_cell(qs(text_of(r, "contenant"))),
        text_cell(date_text(text_of(r, "dateSemis")), QStringLiteral("%1 j").arg(sowing_age_days(r, self->today_))),
        text_cell(whole(number_of(r, "grainesSemees"))),
        emerged == 0 ? text_cell(QStringLiteral("—")) : text_cell(whole(emerged), qs(emergence_cell(r))),
        transplanting,
        statut};
  };
  // The row tests tie emergence, transplanting and failure to sowings still in the nursery.
  // Deletion is offered for the others too, except transplanted ones, so a failed sowing can still
  // be removed.
  s.actions = {
      RowAction{"emergence", QStringLiteral("Levée"), false, in_nursery, {},
                [self](const Record& r) { self->open_emergence(id_of(r)); }, {}},
      RowAction{"transplant", QStringLiteral("Repiquer"), false, in_nursery, {},
                [self](const Record& r) { self->open_transplant(id_of(r)); }, {}},
      RowAction{"failure", QStringLiteral("Échec"), false, in_nursery, {},
                [self](const Record& r) { self->ask_failure(id_of(r)); }, {}},
      RowAction{"delete", QStringLiteral("Supprimer"), true,
                [](const Record& r) { return text_of(r, "statut") != "Repiquée"; }, {},
                [self](const Record& r) { self->ask_delete(id_of(r)); }, {}}};
  s.filters = {FilterChoice{"statut", qlist(sowing_filters()), QStringLiteral("En pépinière"),
                            QStringLiteral("En pépinière")}};
  // Only the status choice narrows this register; the search text in SearchState is not used.
  s.filter = [](const Collection& sowings, const SearchState& search) {
    return filter_sowings(sowings, search.filter("statut"));
  };
  s.on_refresh = [self](const store::SharedCollection& sowings) { self->look_up(sowings); };
  s.tiles = [self](const Collection& sowings) { return nursery_cards(nursery_tiles(sowings, self->today_), self->today_); };
  // Tests the register under "Toutes" and not under the current filter, so that
  // nursery_empty_state can tell a register without sowings from a filter that matches none.
  s.empty = [](const Collection& sowings) { return nursery_empty_state(filter_sowings(sowings, "Toutes").empty()); };
  // Only a request for a new sowing opens something; the other kinds just show the register.
  s.open = [self](const OpenRequest& request) {
    if (request.kind == OpenRequest::New) self->open_form();
  };
  s.messages_stay = true;
  return s;
}

// today_ is read once here, and the ages, the due list and the saves all use that same day.
NurseryScreen::NurseryScreen(AppContext& ctx, const QVariantMap& request)
    : RegisterScreen(ctx, nursery_description(this)), today_(model::today_iso()) {
  search()->add_note(make_label(qs(nursery_durations_text()), "lead"));

  due_card_ = new Card(QStringLiteral("Repiquages à prévoir"));
  due_card_->setObjectName("dueCard");
  due_card_->setVisible(false);  // until a readable register has a transplanting due
  due_card_->title_bar()->addWidget(make_label(QStringLiteral("7 prochains jours"), "lead", due_card_));
  due_table_ = new RecordTable(due_card_);
  due_table_->setObjectName("dueTable");
  due_table_->set_columns(
      {Column{QStringLiteral("Semis"),
              [](const Record& s) {
                std::string title = text_of(s, "espece");
                if (!text_of(s, "variete").empty()) title += " · " + text_of(s, "variete");
                return text_cell(qs(title), qs(text_of(s, "code") + " · semé le " +
                                                model::format_date(text_of(s, "dateSemis")) +
                                                " · repiquage prévu le " +
                                                model::format_date(text_of(s, "dateRepiquagePrevue"))),
                                 true);
              }},
       Column{QStringLiteral("Échéance"),
              [this](const Record& s) {
                // The badge is worked out from today_ when the cell is built; green or neutral is
                // the only choice of colour made here.
                DueBadge b = due_badge(s, today_);
                return badge_cell(qs(b.text), b.green ? theme::green : theme::neutral_badge);
              },
              160}},
      {RowAction{"transplant", QStringLiteral("Repiquer"), false, {}, {},
                 [this](const Record& r) { open_transplant(id_of(r)); }, {}}});
  due_table_->view()->setMinimumHeight(120);
  due_card_->body()->addWidget(due_table_);
  add_above_register(due_card_);
  // Double-clicking a due row takes the same path as its button. The view row is turned into a
  // record, and only its id is passed on.
  connect(due_table_, &RecordTable::row_double_clicked, this,
          [this](int row) { open_transplant(id_of(due_table_->model()->record(row))); });

  add_under_table(make_label(
      QStringLiteral("Taux de levée = plants levés ÷ graines semées. Endurcissez les plants (moins d’eau, plein "
                     "soleil) quelques jours avant le repiquage, et repiquez en fin de journée, suivi d’un arrosage."),
      "lead"));
  // Comes after the due panel is built, because look_up skips that panel while due_table_ is null.
  // The request is handled last, so a form it asks for opens over a filled register.
  refresh();
  handle(OpenRequest::from(request));
}

QComboBox* NurseryScreen::filter() const { return search()->filter_box("statut"); }

// Called on each refresh. Both maps are emptied first, so a crop or seed lot that has left the
// store no longer lends its code to a row.
void NurseryScreen::look_up(const store::SharedCollection& sowings) {
  auto& data = ctx().collections();
  cycle_codes_.clear();
  // emplace keeps the first record if two share an id.
  for (const Record& c : *data.get(keys::cultures)) cycle_codes_.emplace(text_of(c, "id"), text_of(c, "code"));
  lot_codes_.clear();
  for (const Record& l : *data.get(keys::semences)) lot_codes_.emplace(text_of(l, "id"), text_of(l, "code"));
  if (!due_table_) return;  // the first refresh runs once the panel exists
  // The card is shown or hidden before due is moved into set_view, since a moved-from list can no
  // longer be asked whether it was empty. The shared sowings go along with it because due was
  // computed from that same version.
  auto due = transplantings_due(*sowings, today_);
  due_card_->setVisible(!due.empty());
  due_table_->set_view(sowings, std::move(due));
}

// Gives null for an unknown id, which the callers test. The pointer leads into the collection the
// store holds now, so it serves to open a dialog, while later callbacks keep the id instead.
const Record* NurseryScreen::sowing(const QString& id) {
  return find_by_id(*ctx().collections().get(keys::pepiniere), ss(id));
}

// The farms are passed by reference and read during construction; the seed lots are passed as a
// shared pointer because the form keeps them while it is open.
SowingForm* NurseryScreen::open_form() {
  auto& data = ctx().collections();
  auto* form = new SowingForm(ctx().dialog_host(), *data.get(keys::exploitations), data.get(keys::semences), today_);
  QPointer<NurseryScreen> self(this);
  // The form is the context of this connection, so the handler lives as long as the form and may
  // outlast the screen. The QPointer turns null when the screen is destroyed, and the handler then
  // does nothing.
  connect(form, &FormDialog::submitted, form, [self, form] {
    if (!self) return;
    auto values = form->values();
    // No values means a date could not be read and the form has already shown its message, so
    // nothing is saved.
    if (!values) return;
    self->show_outcome(save_sowing(self->ctx().collections(), *values, self->today_), form);
  });
  form->open();
  return form;
}

// Returns null when the sowing is gone or has left the nursery, so callers must test the result.
EmergenceDialog* NurseryScreen::open_emergence(const QString& id) {
  const Record* s = sowing(id);
  if (!s || !in_nursery(*s)) return nullptr;
  auto* d = new EmergenceDialog(ctx().dialog_host(), *s, today_);
  QPointer<NurseryScreen> self(this);
  connect(d, &FormDialog::submitted, d, [self, d, id] {
    if (!self) return;
    // An unreadable date is refused by the date check, in its turn.
    const std::string date = d->date().value_or("?");
    // The id is used here and not the record found at opening, because the store may have changed
    // since. A plant count that is not a number arrives as NaN and is passed on for
    // record_emergence to judge.
    self->show_outcome(record_emergence(self->ctx().collections(), ss(id), date, d->plants(), self->today_), d);
  });
  d->open();
  return d;
}

// Repeats the status test because the due table offers its button without a row test, and a double
// click reaches this method directly.
TransplantDialog* NurseryScreen::open_transplant(const QString& id) {
  const Record* s = sowing(id);
  if (!s || !in_nursery(*s)) return nullptr;
  auto& data = ctx().collections();
  auto* d = new TransplantDialog(ctx().dialog_host(), *s, *data.get(keys::parcelles), *data.get(keys::cultures),
                                 today_);
  QPointer<NurseryScreen> self(this);
  connect(d, &FormDialog::submitted, d, [self, d, id] {
    if (!self) return;
    auto values = d->values();
    if (!values) return;
    // The new id and the timestamp are made at each submission, not when the dialog opens.
    self->show_outcome(transplant(self->ctx().collections(), ss(id), *values, self->today_, store::new_record_id(),
                                  store::now_timestamp()),
                       d);
  });
  d->open();
  return d;
}

void NurseryScreen::ask_failure(const QString& id) {
  const Record* s = sowing(id);
  if (!s || !in_nursery(*s)) return;
  QPointer<NurseryScreen> self(this);
  // The answer arrives later, so the callback holds the id and a guarded pointer; a "no" or a
  // closed screen changes nothing.
  message_box::ask_yes_no(this, QStringLiteral("Pépinière"), qs(failure_question(*s)), [self, id](bool yes) {
    if (yes && self) self->show_outcome(declare_sowing_failure(self->ctx().collections(), ss(id)));
  });
}

void NurseryScreen::ask_delete(const QString& id) {
  const Record* s = sowing(id);
  if (!s) return;
  // The callback returns the outcome of delete_sowing to confirm_action instead of calling
  // show_outcome itself.
  confirm_action(qs("Supprimer " + text_of(*s, "code") + " ?"), qs(sowing_deletion_text(*s)),
                 [this, id] { return delete_sowing(ctx().collections(), ss(id)); });
}

}  // namespace jardinor::ui
