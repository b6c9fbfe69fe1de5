/*
 * Shows the register of protection work on crops, with a harvest-delay warning, recent plant
 * losses and a calendar of coming work placed above it. On each refresh the hook in describe
 * stores the cycles, the register, the cycle index and the follow-up; rows and tiles read these,
 * and the refreshed signal makes rebuild_panels redraw the panels from them. Header buttons, row
 * actions, calendar passes and opening requests lead to the single form in open_form, which saves
 * through save_protection. Marking work done and deleting go straight to their own core functions
 * by record id.
 */
#include "ui/production/protection_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/production/care_common.h"
#include "core/production/cycle_state.h"
#include "core/store/keys.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/fields.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"
#include "ui/production/care_widgets.h"

namespace jardinor::ui {

using namespace jardinor::production;

namespace {
const QColor kRed{0xbe, 0x2e, 0x2e};
// Background of the calendar's red state, used with kRed as its text colour.
const QColor kLateBadge{0xfc, 0xe9, 0xe5};
const QColor kTypeText{0x25, 0x37, 0x2d};  // every intervention type's tag
// Also the fallback: a loss level other than "Faible" or "À surveiller" is drawn with this tag.
const Tag kSevereTag{QColor(0xfc, 0xe9, 0xe5), QColor(0xa4, 0x39, 0x29)};
const Tag kWatchTag{QColor(0xff, 0xf3, 0xdf), QColor(0x80, 0x53, 0x10)};
}  // namespace

// describe(this) runs before the members exist and therefore only captures the pointer.
ProtectionScreen::ProtectionScreen(AppContext& ctx, const QVariantMap& request)
    : RegisterScreen(ctx, describe(this)) {
  today_ = model::today_iso();
  dar_warning_ = new ListWarningBox("darWarning");
  // The warning goes in at place 2 and the panels at place 3, so they sit one under the other.
  // Inserting another widget above them shifts both numbers.
  body()->insertWidget(2, dar_warning_);
  // This container stays for the life of the screen; rebuild_panels replaces what is inside it.
  // Its margins are set to zero so that it adds no border of its own when there is no panel to
  // show.
  panels_ = new QWidget;
  panels_->setLayout(new QVBoxLayout);
  panels_->layout()->setContentsMargins(0, 0, 0, 0);
  body()->insertWidget(3, panels_);
  auto* note = make_label(
      QStringLiteral("Les plants perdus sont déduits des plants en place de la culture. Respectez toujours la dose et "
                     "le délai avant récolte (DAR) indiqués sur l’étiquette du produit, portez une protection pendant "
                     "le traitement, et privilégiez la lutte intégrée (filets, pièges, neem, rotation). Le DAR bloque "
                     "la récolte et la vente de la culture concernée."),
      "lead");
  note->setWordWrap(true);
  body()->addWidget(note);
  // Connected before the first refresh, otherwise the panels would stay empty until the next one.
  // The warning box and the container must already exist, as rebuild_panels uses them untested.
  connect(this, &RegisterScreen::refreshed, this, &ProtectionScreen::rebuild_panels);
  refresh();
  handle(OpenRequest::from(request));  // "sighting", like "new", opens on a pest seen
}

RegisterDescription ProtectionScreen::describe(ProtectionScreen* self) {
  RegisterDescription s;
  s.object_name = "protectionScreen";
  s.eyebrow = QStringLiteral("SANTÉ DES CULTURES");
  s.title = QStringLiteral("Protection des cultures");
  s.lead = QStringLiteral(
      "Ravageurs et maladies observés, traitements (phytosanitaires ou biologiques), désherbages et pertes de "
      "plants : délais avant récolte, prochains passages et coûts.");
  s.add_label = QStringLiteral("+ Signaler un ravageur ou une maladie");
  // Planning, treatment and losses come before the kit's "+ Signaler…".
  s.header_buttons = {HeaderButton{"planButton", QStringLiteral("+ Planifier"), "primary", HeaderPlace::BeforeAdd,
                                   [self] { self->open_new("Planifié", "Traitement phytosanitaire"); }},
                      HeaderButton{"treatmentButton", QStringLiteral("+ Traitement"), "primary", HeaderPlace::BeforeAdd,
                                   [self] { self->open_new("Réalisé", "Traitement phytosanitaire"); }},
                      HeaderButton{"lossButton", QStringLiteral("+ Pertes de plants"), "primary", HeaderPlace::BeforeAdd,
                                   [self] { self->open_new("Réalisé", "Pertes de plants"); }}};
  s.key = keys::protection;
  s.columns = {{QStringLiteral("Code"), {}, 90},          {QStringLiteral("Date"), {}, 90},
               {QStringLiteral("Intervention"), {}, 0},   {QStringLiteral("Culture"), {}, 0},
               {QStringLiteral("Plants perdus"), {}, 90}, {QStringLiteral("Produit / dose"), {}, 0},
               {QStringLiteral("Intervenant"), {}, 110},  {QStringLiteral("DAR"), {}, 110},
               {QStringLiteral("Prochain passage"), {}, 110}, {QStringLiteral("Coût"), {}, 110}};
  s.row_cells = [self](const Record& r) {
    ProtectionRow row = protection_row(r, *self->cycle_index_);
    // The note under the date takes the warning colour, and the one under the cost further down is
    // green; their first lines keep the normal colour.
    Cell date = text_cell(qs(row.date), qs(row.date_note));
    date.line2_colour = theme::warning;
    // The type is drawn as a coloured tag, with the reason added beneath it as plain second-line
    // text.
    Cell type = tag_cell(qs(row.type), Tag{hex(protection_badge_colour(row.type)), kTypeText});
    type.line2 = qs(row.motif);
    // The last argument, which the code column also sets, is switched on when there is a real
    // count and not the dash that stands for none.
    Cell plants = text_cell(qs(row.plants), {}, row.plants != "—");
    Cell cost = text_cell(qs(row.cout), qs(row.cout_note));
    cost.line2_colour = theme::green;
    return std::vector<Cell>{text_cell(qs(row.code), {}, true), date, type, text_cell(qs(row.culture)), plants,
                             text_cell(qs(row.produit), qs(row.produit_detail)), text_cell(qs(row.intervenant)),
                             text_cell(qs(row.dar)), text_cell(qs(row.prochain)), cost};
  };
  // Only planned work can be marked done. Deletion is offered on each row, even where it will be
  // refused, so that ask_delete can tell the user why.
  s.actions = {
      RowAction{"done", QStringLiteral("Réalisée"), false,
                [](const Record& r) { return text_of(r, "statut") == "Planifié"; }, {},
                [self](const Record& r) {
                  self->show_outcome(mark_protection_done(self->ctx().collections(), text_of(r, "id"), self->today_));
                }},
      RowAction{"edit", QStringLiteral("Modifier"), false, {}, {},
                [self](const Record& r) { self->open_form(protection_form_from(r), text_of(r, "id")); }},
      RowAction{"delete", QStringLiteral("Supprimer"), true, {}, {}, [self](const Record& r) { self->ask_delete(r); }}};
  s.search_placeholder = QStringLiteral("Rechercher par ravageur, maladie, produit, intervenant, culture…");
  s.filters = {FilterChoice{"type", qlist(protection_type_filters()), QStringLiteral("Tous"), QStringLiteral("Tous")}};
  // These four members are replaced together because the follow-up points to records in the cycles
  // and in the register. Renewing only some of them would mix two versions of the store.
  s.on_refresh = [self](const store::SharedCollection& protection) {
    self->cycles_ = self->ctx().collections().get(keys::cultures);
    self->protection_ = protection;
    self->cycle_index_ = cycles_by_id(self->ctx().collections());
    self->follow_ = protection_follow_up(self->ctx().collections(), self->today_);
  };
  s.tiles = [self](const Collection&) { return self->follow_->cards; };
  // filter_protection works from the whole store, the search text and the chosen type, so the
  // collection passed in is unused.
  s.filter = [self](const Collection&, const SearchState& state) {
    return filter_protection(self->ctx().collections(), state.query, state.filter("type"));
  };
  // The size given is that of the full register, which lets the message differ between no records
  // and no matches.
  s.empty = [](const Collection& list) { return protection_empty_state(list.size()); };
  s.open = [self](const OpenRequest& r) {
    // The braces keep the else with the test on the request kind. Without them it would belong to
    // the inner if, and an edit of an unknown id would open a new sighting where it now opens
    // nothing.
    if (r.kind == OpenRequest::Edit) {
      if (const Record* rec = find_by_id(*self->ctx().collections().get(keys::protection), ss(r.id)))
        self->open_form(protection_form_from(*rec), ss(r.id));
    } else {
      self->open_new("Réalisé", "Ravageur observé");
    }
  };
  s.messages_stay = true;
  return s;
}

// Redraws the warning and both panels from follow_. A panel with nothing to show is not created at
// all, so there is no empty card to hide.
void ProtectionScreen::rebuild_panels() {
  dar_warning_->show_warning(follow_->dar);
  // takeAt hands over the layout item, and deleting that item does not delete its widget, so both
  // are deleted here. The loop ends when takeAt returns null on an empty layout.
  while (QLayoutItem* item = panels_->layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (!follow_->losses.empty()) {
    auto* card = new Card;
    card->setObjectName("lossesPanel");
    card->body()->addWidget(make_label(QStringLiteral("Pertes de plants des 7 derniers jours"), "overline"));
    card->body()->addWidget(make_label(QStringLiteral("par culture en cours"), "lead"));
    // One id per loss, in the order of follow_->losses, because the cell builder below receives
    // the row's index and uses it on that same list.
    std::vector<std::string> ids;
    ids.reserve(follow_->losses.size());
    for (const auto& l : follow_->losses) ids.push_back(text_of(*l.cycle, "id"));
    // The cells are built from an index when asked for, which can be after a later refresh. The
    // lambda therefore holds its own shared pointer to the follow-up, so replacing follow_ does
    // not pull the losses away.
    card->body()->addWidget(lazy_panel_table(
        {QStringLiteral("Culture"), QStringLiteral("Plants perdus"), QStringLiteral("Part des plants"),
         QStringLiteral("Niveau")},
        std::move(ids), [follow = follow_](size_t i) {
          const RecentLoss& l = follow->losses[i];
          // Two levels are named and the rest falls to the severe tag, so a new level added in the
          // core would look severe until it gets its own case.
          Cell level = l.level == "Faible"         ? badge_cell(qs(l.level), theme::neutral_badge)
                       : l.level == "À surveiller" ? tag_cell(qs(l.level), kWatchTag)
                                                   : tag_cell(qs(l.level), kSevereTag);
          return std::vector<Cell>{text_cell(qs(cycle_label(l.cycle))), text_cell(qs(model::format_number(l.plants, 0))),
                                   text_cell(qs(fixed_number(l.share, 1) + " %")), level};
        }));
    panels_->layout()->addWidget(card);
  }
  // Counts the passes and the planned work together; the card is built when either exists.
  const size_t calendar = calendar_size(*follow_);
  if (calendar > 0) {
    auto* card = new Card;
    card->setObjectName("calendarPanel");
    card->body()->addWidget(make_label(QStringLiteral("Calendrier de protection"), "overline"));
    card->body()->addWidget(make_label(QStringLiteral("Prochains passages et interventions planifiées"), "lead"));
    // Passes come first, then planned work. is_pass, record_of and calendar_row all rely on this
    // order, so changing it here means changing it there as well.
    std::vector<std::string> ids;
    ids.reserve(calendar);
    for (const auto& p : follow_->passes) ids.push_back(text_of(*p.record, "id"));
    for (const Record* r : follow_->planned) ids.push_back(text_of(*r, "id"));
    // The rows point into this version of the register and its follow-up.
    auto protection = protection_;
    auto cycles = cycles_;
    auto follow = follow_;
    auto index = cycle_index_;
    // The number of passes is copied, so is_pass keeps working on the count these rows were built
    // with, even after follow_ has been replaced.
    const size_t passes = follow_->passes.size();
    auto is_pass = [passes](const Record& row) { return panel_row_index(row) < passes; };
    // Turns a row back into its record. With 2 passes and 3 planned items, index 1 is the second
    // pass, index 3 becomes 3 - 2 = 1 and gives the second planned item, and index 5 becomes 3,
    // which is past the end and gives null.
    auto record_of = [follow](const Record& row) -> const Record* {
      size_t i = panel_row_index(row);
      if (i < follow->passes.size()) return follow->passes[i].record;
      i -= follow->passes.size();
      return i < follow->planned.size() ? follow->planned[i] : nullptr;
    };
    auto* table = lazy_panel_table(
        {QStringLiteral("Échéance"), QStringLiteral("Intervention"), QStringLiteral("Culture"), QStringLiteral("État")},
        std::move(ids),
        [follow, index, cycles, protection, today = today_](size_t i) {
          // Takes the same running index as record_of, passes first, along with the day and the
          // cycle index captured when the table was made.
          CalendarRow c = calendar_row(*follow, i, *index, today);
          Cell state = c.red ? tag_cell(qs(c.etat), Tag{kLateBadge, kRed}) : text_cell(qs(c.etat));
          return std::vector<Cell>{text_cell(qs(c.echeance)), text_cell(qs(c.intervention)), text_cell(qs(c.culture)),
                                   state};
        },
        {RowAction{"pass", QStringLiteral("Enregistrer le passage"), false, is_pass, {},
                   [this, record_of, protection](const Record& row) {
                     // Opens a form prepared from the earlier intervention but without an editing
                     // id, so saving goes the way of a new record and not of a change to the old
                     // one. The captured register keeps the record pointer valid.
                     if (const Record* r = record_of(row)) open_form(next_pass_form(*r, today_));
                   }},
         RowAction{"markDone", QStringLiteral("Marquer réalisée"), false,
                   [is_pass](const Record& row) { return !is_pass(row); }, {},
                   [this](const Record& row) {
                     // Uses the id stored in the panel row, not a record pointer, so the change is
                     // applied to the store as it is at that moment.
                     show_outcome(mark_protection_done(ctx().collections(), row.value("id", std::string()), today_));
                   }}});
    table->setObjectName("calendarTable");
    table->set_actions_header(QStringLiteral("Action"));
    card->body()->addWidget(table);
    panels_->layout()->addWidget(card);
  }
}

// Status comes first and type second. Both are plain strings, so swapping them compiles, and the
// form would then start with the wrong values.
void ProtectionScreen::open_new(const char* statut, const char* type) {
  open_form(new_protection_form(statut, type, *ctx().collections().get(keys::cultures), today_));
}

// Serves both creation and editing: f gives the starting values, and an empty editing_id means a
// new record. The title, the expense box and the final save all depend on that id.
void ProtectionScreen::open_form(const ProtectionForm& f, const std::string& editing_id) {
  auto& data = ctx().collections();
  // Both collections are held in local shared pointers, so stored and the lists used for the
  // choices stay valid while the form is being built.
  auto cycles = data.get(keys::cultures);
  auto protection = data.get(keys::protection);
  const Record* stored = editing_id.empty() ? nullptr : find_by_id(*protection, editing_id);
  // An intervention that already carries a financeId has its cost field disabled below. The test
  // on stored comes first because a new record, or an id not found, leaves it null.
  bool booked = stored && !text_of(*stored, "financeId").empty();
  auto* form = new FormDialog(ctx().dialog_host(), QStringLiteral("MODULE PROTECTION"),
                              qs(protection_form_title(f, !editing_id.empty())));
  form->setObjectName("protectionForm");
  auto* type = form->add_choice("type", QStringLiteral("Type d’intervention"), qlist(protection_types()), qs(f.type));
  auto* statut = form->add_choice("statut", QStringLiteral("Statut"), {QStringLiteral("Réalisé"), QStringLiteral("Planifié")},
                                  qs(f.statut));
  form->add_field("date", QStringLiteral("Date"), new DateField(f.date));
  form->add_field("cultureId", QStringLiteral("Culture"),
                  choice_with_ids(QStringLiteral("Choisir une culture"),
                                  protection_cycle_choices(*cycles, *protection, {}, f.cultureId, editing_id),
                                  f.cultureId));
  form->add_text("plantsPerdus", QStringLiteral("Plants perdus constatés"), qs(f.plantsPerdus));
  auto* motif = new QComboBox;
  // The reason can be free text. In an editable box setCurrentText shows the text even when it is
  // not in the list, so a stored reason of the user's own wording appears again on editing.
  motif->setEditable(true);
  motif->addItems(qlist(protection_reasons()));
  motif->setCurrentText(qs(f.motif));
  motif->lineEdit()->setPlaceholderText(QStringLiteral("Choisir ou saisir"));
  form->add_field("motif", qs(reason_label(f.type)), motif, false, true);
  form->add_text("produit", QStringLiteral("Produit"), qs(f.produit), false, false,
                 QStringLiteral("Ex. extrait de neem, Bacillus thuringiensis, Emamectine"));
  form->add_text("dose", QStringLiteral("Dose"), qs(f.dose), false, false, QStringLiteral("Ex. 1 L / 15 L d’eau"));
  form->add_choice("mode", QStringLiteral("Mode d’application"), qlist(application_methods()), qs(f.mode));
  form->add_text("darJours", QStringLiteral("Délai avant récolte (jours)"), qs(f.darJours));
  form->add_field("prochainPassage", QStringLiteral("Prochain passage"), new DateField(f.prochainPassage));
  form->add_text("intervenant", QStringLiteral("Intervenant"), qs(f.intervenant), false, false,
                 QStringLiteral("Ex. conseiller agricole, applicateur formé"));
  auto* cost = form->add_text("cout", QStringLiteral("Coût (FCFA)"), qs(f.cout));
  // Locked against typing only; the text is still in the field and is read on submission with the
  // rest.
  cost->setEnabled(!booked);
  auto* expense = new QCheckBox(QStringLiteral("Enregistrer le coût en dépense dans Finances"));
  expense->setChecked(f.depense);
  form->add_field("depense", QString(), expense);
  form->add_field("observations", QStringLiteral("Observations"),
                  long_text_field(qs(f.observations), QStringLiteral("Symptômes, part de la parcelle touchée, conditions météo…")),
                  false, true);
  if (!editing_id.empty()) form->set_submit_text(QStringLiteral("Enregistrer les modifications"));
  bool is_new = editing_id.empty();
  // Adapts the form to the chosen type and status. The treatment fields follow the type, while the
  // expense box needs a new record with status "Réalisé": switching to "Planifié" hides it, and an
  // edit does not show it in either case. The keys in the loop must match those given when the
  // fields were added.
  auto sync = [form, type, statut, is_new] {
    std::string t = ss(type->currentText());
    set_field_label(form, "motif", qs(reason_label(t)));
    bool treatment = shows_treatment_fields(t);
    for (const char* key : {"produit", "dose", "mode", "darJours"}) set_field_visible(form, key, treatment);
    set_field_visible(form, "depense", is_new && statut->currentText() == QStringLiteral("Réalisé"));
  };
  // Called once by hand because the two signals below fire only on a change, and the form would
  // otherwise open with fields that do not suit its starting type.
  sync();
  // The form is the context of both connections, as sync holds plain pointers to the form and its
  // boxes.
  connect(type, &QComboBox::currentTextChanged, form, sync);
  connect(statut, &QComboBox::currentTextChanged, form, sync);
  // The screen is the context here, so the handler goes away with it and can use this directly.
  // editing_id is copied because the reference passed to open_form may be gone by the time the
  // user submits.
  connect(form, &FormDialog::submitted, this, [this, form, type, statut, motif, expense, editing_id] {
    // Built afresh from the widgets, hidden ones included: what was typed before a field was
    // hidden still reaches save_protection, together with the type and status.
    ProtectionForm f;
    f.type = ss(type->currentText());
    f.statut = ss(statut->currentText());
    // The cast result is used without a test, so the key must name a field that was added above as
    // a DateField. The same holds for prochainPassage and for the combo box of cultureId.
    f.date = qobject_cast<DateField*>(form->field("date"))->value();
    f.cultureId = ss(choice_value(qobject_cast<QComboBox*>(form->field("cultureId"))));
    // Plants, delay and cost go through number_text_for_core and stay text in the form; whether
    // they are valid numbers is not checked here.
    f.plantsPerdus = number_text_for_core(form->text("plantsPerdus"));
    f.motif = ss(motif->currentText());
    f.produit = ss(form->text("produit"));
    f.dose = ss(form->text("dose"));
    f.mode = ss(form->text("mode"));
    f.darJours = number_text_for_core(form->text("darJours"));
    f.prochainPassage = qobject_cast<DateField*>(form->field("prochainPassage"))->value();
    f.intervenant = ss(form->text("intervenant"));
    f.cout = number_text_for_core(form->text("cout"));
    f.observations = ss(form->text("observations"));
    // An edit sends false whatever the box holds, so the request to book an expense can only come
    // from a new record.
    f.depense = editing_id.empty() && expense->isChecked();
    show_outcome(save_protection(ctx().collections(), f, editing_id, today_), form);
  });
  form->open();
}

void ProtectionScreen::ask_delete(const Record& record) {
  // A refusal carries its reason, which is shown as a message, and the confirmation is not opened.
  if (auto refusal = check_protection_deletion(record)) {
    notify(qs(*refusal));
    return;
  }
  // The id is copied out before asking, because the record belongs to a collection that may be
  // replaced before the user confirms.
  std::string id = text_of(record, "id");
  auto* d = ConfirmDialog::ask(ctx().dialog_host(), qs("Supprimer " + text_of(record, "code") + " ?"),
                               qs(protection_deletion_text(record)),
                               [this, id] { show_outcome(delete_protection(ctx().collections(), id)); });
  d->set_overline(QStringLiteral("CONFIRMATION"));
  d->set_closes_on_backdrop(false);
}

}  // namespace jardinor::ui
