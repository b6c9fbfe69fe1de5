#include "ui/production/nursery_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/production/nursery.h"
#include "core/store/collections.h"
#include "ui/kit/app_context.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/message_box.h"
#include "ui/kit/record_table.h"
#include "ui/kit/widgets.h"
#include "ui/production/nursery_dialogs.h"
#include "ui/kit/convert.h"
#include "ui/kit/fields.h"
#include "ui/kit/theme.h"

namespace jardinor::ui {

using namespace jardinor::production;

namespace {
QString whole(double v) { return qs(model::format_number(v, 0)); }
bool in_nursery(const Record& s) { return text_of(s, "statut") == "En pépinière"; }
}  // namespace

NurseryScreen::NurseryScreen(AppContext& ctx, const QVariantMap& request)
    : ctx_(ctx), plots_(ctx.data().parcelles) {
  setObjectName("nurseryScreen");
  today_ = model::today_iso();
  auto top = make_register_top(this, QStringLiteral("PRODUCTION DE PLANTS"), QStringLiteral("Pépinière"),
      QStringLiteral("Semis en plaques, en planche ou en sachets, levée, puis repiquage : au repiquage, les plants "
                     "deviennent automatiquement une culture sur la parcelle choisie."), QStringLiteral("+ Nouveau semis"));
  auto* v = top.layout;
  auto* add = top.add;
  tiles_ = top.tiles;

  due_card_ = new Card(QStringLiteral("Repiquages à prévoir"));
  due_card_->setObjectName("dueCard");
  due_card_->title_bar()->addWidget(make_label(QStringLiteral("7 prochains jours"), "lead", due_card_));
  due_table_ = new RecordTable(due_card_);
  due_table_->setObjectName("dueTable");
  due_table_->set_columns(
      {Column{QStringLiteral("Semis"),
              [](const Record& s) {
                std::string title = text_of(s, "espece");
                if (!text_of(s, "variete").empty()) title += " · " + text_of(s, "variete");
                Cell c{qs(title), qs(text_of(s, "code") + " · semé le " + model::format_date(text_of(s, "dateSemis")) +
                                     " · repiquage prévu le " + model::format_date(text_of(s, "dateRepiquagePrevue")))};
                c.bold = true;
                return c;
              }},
       Column{QStringLiteral("Échéance"),
              [this](const Record& s) {
                DueBadge b = due_badge(s, today_);
                Cell c;
                c.badge = qs(b.text);
                if (b.green) c.badge_colour = theme::green;
                return c;
              },
              160}},
      {RowAction{"transplant", QStringLiteral("Repiquer")}});
  due_table_->view()->setMinimumHeight(120);
  due_card_->body()->addWidget(due_table_);
  v->addWidget(due_card_);

  auto* card = new Card;
  auto* bar = new QHBoxLayout;
  filter_ = new QComboBox(card);
  filter_->setObjectName("filter_statut");
  filter_->addItems(qlist(sowing_filters()));
  bar->addWidget(filter_);
  bar->addWidget(make_label(qs(nursery_durations_text()), "lead", card), 1);
  card->body()->addLayout(bar);
  table_ = new RecordTable(card);
  table_->set_columns(
      {Column{QStringLiteral("Code"), [](const Record& s) { return Cell{qs(text_of(s, "code"))}; }, 90},
       Column{QStringLiteral("Espèce / variété"),
              [this](const Record& s) {
                std::string variete = text_of(s, "variete");
                QString line2 = variete.empty() ? QStringLiteral("—") : qs(variete);
                if (auto it = lot_codes_.find(text_of(s, "semenceId")); it != lot_codes_.end())
                  line2 += " · " + qs(it->second);
                Cell c{qs(text_of(s, "espece")), line2};
                c.bold = true;
                return c;
              }},
       Column{QStringLiteral("Contenant"), [](const Record& s) { return Cell{qs(text_of(s, "contenant"))}; }, 150},
       Column{QStringLiteral("Semis"),
              [this](const Record& s) {
                return Cell{date_text(text_of(s, "dateSemis")), QStringLiteral("%1 j").arg(sowing_age_days(s, today_))};
              },
              100},
       Column{QStringLiteral("Graines"), [](const Record& s) { return Cell{whole(number_of(s, "grainesSemees"))}; },
              80},
       Column{QStringLiteral("Levée"),
              [](const Record& s) {
                double plants = number_of(s, "plantsLeves");
                if (plants == 0) return Cell{QStringLiteral("—")};
                return Cell{whole(plants), qs(emergence_cell(s))};
              },
              120},
       Column{QStringLiteral("Repiquage"),
              [this](const Record& s) {
                if (text_of(s, "statut") == "Repiquée") {
                  auto it = cycle_codes_.find(text_of(s, "cultureId"));
                  return Cell{whole(number_of(s, "plantsRepiques")) + " plants",
                              "✓ " + (it == cycle_codes_.end() ? QStringLiteral("culture") : qs(it->second))};
                }
                return Cell{date_text(text_of(s, "dateRepiquagePrevue")), QStringLiteral("prévu")};
              },
              120},
       Column{QStringLiteral("Statut"),
              [](const Record& s) {
                Cell c;
                c.badge = qs(text_of(s, "statut"));
                if (text_of(s, "statut") == "Repiquée") c.badge_colour = theme::green;
                return c;
              },
              110}},
      {RowAction{"emergence", QStringLiteral("Levée"), false, in_nursery},
       RowAction{"transplant", QStringLiteral("Repiquer"), false, in_nursery},
       RowAction{"failure", QStringLiteral("Échec"), false, in_nursery},
       RowAction{"delete", QStringLiteral("Supprimer"), true,
                 [](const Record& s) { return text_of(s, "statut") != "Repiquée"; }}});
  card->body()->addWidget(table_, 1);
  auto* empty_add = make_button(QStringLiteral("Nouveau semis"), "primary", card);
  empty_add->setObjectName("emptyAddButton");
  card->body()->addWidget(empty_add, 0, Qt::AlignHCenter);
  card->body()->addWidget(make_label(
      QStringLiteral(
          "Taux de levée = plants levés ÷ graines semées. Endurcissez les plants (moins d’eau, plein soleil) "
          "quelques jours avant le repiquage, et repiquez en fin de journée, suivi d’un arrosage."),
      "lead", card));
  v->addWidget(card, 1);

  connect(add, &QPushButton::clicked, this, [this] { open_form(); });
  connect(empty_add, &QPushButton::clicked, this, [this] { open_form(); });
  connect(table_->model(), &QAbstractItemModel::modelReset, empty_add,
          [this, empty_add] { empty_add->setVisible(sowings_.empty()); });
  connect(filter_, &QComboBox::currentTextChanged, this, &NurseryScreen::apply_filter);
  auto on_action = [this](RecordTable* t) {
    return [this, t](const QString& action, int row) {
      QString id = qs(text_of(t->model()->record(row), "id"));
      if (action == "emergence")
        open_emergence(id);
      else if (action == "transplant")
        open_transplant(id);
      else if (action == "failure")
        ask_failure(id);
      else if (action == "delete")
        ask_delete(id);
    };
  };
  connect(table_, &RecordTable::action_triggered, this, on_action(table_));
  connect(due_table_, &RecordTable::action_triggered, this, on_action(due_table_));
  connect(due_table_, &RecordTable::row_double_clicked, this,
          [this](int row) { open_transplant(qs(text_of(due_table_->model()->record(row), "id"))); });

  sowings_ = store::read_collection(ctx_.kv(), keys::pepiniere);
  seed_lots_ = store::read_collection(ctx_.kv(), keys::semences);
  recompute();
  if (request.value("form").toString() == "new") open_form();
}

void NurseryScreen::recompute() {
  cycle_codes_.clear();
  for (const Record& c : ctx_.data().cultures) cycle_codes_.emplace(text_of(c, "id"), text_of(c, "code"));
  lot_codes_.clear();
  for (const Record& l : seed_lots_) lot_codes_.emplace(text_of(l, "id"), text_of(l, "code"));
  NurseryTiles t = nursery_tiles(sowings_, today_);
  tiles_->set_tiles(
      {{QStringLiteral("En pépinière"), QString::number(t.en_pepiniere),
        QStringLiteral("%1 repiquage(s) sous 7 jours").arg(t.repiquages_7j)},
       {QStringLiteral("Graines en pépinière"), whole(t.graines), QStringLiteral("semées, non repiquées")},
       {"Plants repiqués " + qs(today_.substr(0, 4)), whole(t.plants_repiques_annee),
        QStringLiteral("passés en culture")},
       {QStringLiteral("Taux de levée"), t.taux_levee ? whole(*t.taux_levee) + " %" : QStringLiteral("—"),
        QStringLiteral("plants levés ÷ graines semées")}});
  Collection due;
  for (size_t i : transplantings_due(sowings_, today_)) due.push_back(sowings_[i]);
  due_card_->setVisible(!due.empty());
  due_table_->set_rows(std::move(due));
  apply_filter();
}

void NurseryScreen::apply_filter() {
  Collection rows;
  for (size_t i : filter_sowings(sowings_, ss(filter_->currentText()))) rows.push_back(sowings_[i]);
  QString help = QStringLiteral("Enregistrez un semis pour suivre la levée et préparer le repiquage.");
  table_->set_empty_text((sowings_.empty() ? QStringLiteral("Aucun semis en pépinière\n")
                                           : QStringLiteral("Aucun semis dans ce filtre\n")) +
                         help);
  table_->set_rows(std::move(rows));
}

void NurseryScreen::message(const std::string& text) { ctx_.show_sticky(qs(text)); }

bool NurseryScreen::write(Collection next) {
  if (!store::write_collection(ctx_.kv(), keys::pepiniere, next)) {
    message(kNurserySaveFailed);
    return false;
  }
  sowings_ = std::move(next);
  recompute();
  return true;
}

SowingForm* NurseryScreen::open_form() {
  auto* form = new SowingForm(ctx_.dialog_host(), ctx_.data().exploitations, seed_lots_, today_);
  connect(form, &FormDialog::submitted, this, [this, form] {
    auto values = form->values();
    if (!values) return;
    if (auto error = check_sowing_save(*values, today_)) {
      message(*error);  // in the notification; the form stays open
      return;
    }
    Record sowing = build_new_sowing(*values, sowings_, seed_lots_, store::new_record_id(), store::now_timestamp());
    std::string done = new_sowing_message(sowing);
    Collection next = sowings_;
    next.insert(next.begin(), std::move(sowing));
    form->close_dialog();
    if (write(std::move(next))) message(done);
  });
  form->open();
  return form;
}

EmergenceDialog* NurseryScreen::open_emergence(const QString& id) {
  const Record* s = find_by_id(sowings_, ss(id));
  if (!s || !in_nursery(*s)) return nullptr;
  auto* d = new EmergenceDialog(ctx_.dialog_host(), *s, today_);
  connect(d, &FormDialog::submitted, this, [this, d, id] {
    const Record* s = find_by_id(sowings_, ss(id));
    if (!s) return;
    std::string date = d->date().value_or("?");
    if (auto error = check_emergence(*s, date, d->plants(), today_)) {
      d->set_error(qs(*error));
      return;
    }
    Record updated = apply_emergence(*s, date, d->plants());
    std::string done = emergence_message(updated);
    Collection next = sowings_;
    for (Record& r : next)
      if (text_of(r, "id") == ss(id)) r = updated;
    d->close_dialog();
    if (write(std::move(next))) message(done);
  });
  d->open();
  return d;
}

TransplantDialog* NurseryScreen::open_transplant(const QString& id) {
  const Record* s = find_by_id(sowings_, ss(id));
  if (!s || !in_nursery(*s)) return nullptr;
  Collection cycles = store::read_collection(ctx_.kv(), keys::cultures);
  auto* d = new TransplantDialog(ctx_.dialog_host(), *s, plots_, cycles, today_);
  connect(d, &FormDialog::submitted, this, [this, d, id] {
    auto values = d->values();
    if (!values) return;
    TransplantOutcome out = transplant(ctx_.kv(), sowings_, ss(id), *values, plots_, today_, store::new_record_id(),
                                       store::now_timestamp());
    if (!out.ok) {
      d->set_error(qs(out.message));
      return;
    }
    sowings_ = std::move(out.sowings);
    ctx_.data().cultures = std::move(out.cycles);
    d->close_dialog();
    recompute();
    message(out.message);
  });
  d->open();
  return d;
}

void NurseryScreen::ask_failure(const QString& id) {
  const Record* s = find_by_id(sowings_, ss(id));
  if (!s || !in_nursery(*s)) return;
  message_box::ask_yes_no(this, QStringLiteral("Pépinière"), qs(failure_question(*s)), [this, id](bool yes) {
    if (!yes) return;
    Collection next = sowings_;
    std::string done;
    for (Record& r : next)
      if (text_of(r, "id") == ss(id)) {
        r = declare_failure(r);
        done = failure_message(r);
      }
    if (!done.empty() && write(std::move(next))) message(done);
  });
}

void NurseryScreen::ask_delete(const QString& id) {
  const Record* s = find_by_id(sowings_, ss(id));
  if (!s) return;
  ConfirmDialog::ask(ctx_.dialog_host(), qs("Supprimer " + text_of(*s, "code") + " ?"), qs(sowing_deletion_text(*s)),
                     [this, id] {
                       const Record* s = find_by_id(sowings_, ss(id));
                       if (!s) return;
                       if (auto refusal = sowing_deletion_refusal(*s)) {
                         message(*refusal);
                         return;
                       }
                       Collection next = sowings_;
                       std::erase_if(next, [&](const Record& r) { return text_of(r, "id") == ss(id); });
                       if (write(std::move(next))) message(kSowingDeleted);
                     });
}

}  // namespace jardinor::ui
