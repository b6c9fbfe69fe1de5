#include "ui/production/cycles_screen.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/production/cycles.h"
#include "core/store/collections.h"
#include "core/territory/growers.h"
#include "ui/kit/app_context.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/record_table.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"
#include "ui/production/cycle_card.h"
#include "ui/production/cycle_form.h"
#include "ui/kit/convert.h"
#include "ui/kit/fields.h"
#include "ui/kit/theme.h"

namespace jardinor::ui {

using namespace jardinor::production;

namespace {
QString whole(double v) { return qs(model::format_number(v, 0)); }
}  // namespace

CyclesScreen::CyclesScreen(AppContext& ctx, const QVariantMap& request)
    : ctx_(ctx),
      cycles_(ctx.data().cultures),
      plots_(ctx.data().parcelles),
      protection_(ctx.data().protection),
      observations_(ctx.data().observations) {
  setObjectName("cyclesScreen");
  today_ = model::today_iso();
  auto top = make_register_top(this, QStringLiteral("PRODUCTION MARAÎCHÈRE"), QStringLiteral("Cultures"),
      QStringLiteral("Mettez en place vos cultures (une espèce, une variété, une parcelle, une date) et suivez les "
                     "plants, le stade, la récolte prévue et les kilos récoltés."), QStringLiteral("+ Nouvelle culture"));
  auto* v = top.layout;
  auto* add = top.add;
  tiles_ = top.tiles;

  auto* card = new Card;
  search_ = new SearchBar(QStringLiteral("Rechercher par code, nom, espèce, variété, parcelle…"), card);
  search_->add_filter("statut", qlist(cycle_status_filters()), QStringLiteral("En cours"), QStringLiteral("Tous"));
  card->body()->addWidget(search_);
  table_ = new RecordTable(card);
  auto state = [this](const Record& c) { return cycle_state(c, facts_.of(text_of(c, "id")), today_); };
  table_->set_columns(
      {Column{QStringLiteral("Code"), [](const Record& c) { return Cell{qs(text_of(c, "code"))}; }, 90},
       Column{QStringLiteral("Culture"),
              [](const Record& c) {
                std::string line2 = text_of(c, "espece");
                if (!text_of(c, "variete").empty()) line2 += " · " + text_of(c, "variete");
                line2 += " · " + model::french_lower(text_of(c, "mode"));
                Cell cell{qs(model::crop_icon(text_of(c, "espece")) + " " + text_of(c, "nom")), qs(line2)};
                cell.bold = true;
                return cell;
              },
              180},
       Column{QStringLiteral("Parcelle"),
              [this](const Record& c) {
                auto it = plot_by_id_.find(text_of(c, "parcelleId"));
                return Cell{it == plot_by_id_.end() ? QStringLiteral("—") : qs(text_of(*it->second, "nom")),
                            whole(number_of(c, "surface")) + QStringLiteral(" m² · le ") +
                                date_text(text_of(c, "dateMiseEnPlace"))};
              },
              150},
       Column{QStringLiteral("Plants"),
              [state](const Record& c) {
                CycleState s = state(c);
                return Cell{qs(model::format_number(s.plantsVivants)),
                            s.reprise ? qs(model::format_fixed(*s.reprise, 1) + " % en place") : QStringLiteral("—")};
              },
              100},
       Column{
           QStringLiteral("Stade"),
           [state](const Record& c) {
             CycleState s = state(c);
             return Cell{qs(s.stade), s.vigueur ? qs("vigueur " + model::format_number(*s.vigueur) + "/5") : QString()};
           },
           110},
       Column{QStringLiteral("Récolte prévue"),
              [state](const Record& c) {
                CycleState s = state(c);
                Cell cell{date_text(text_of(c, "dateRecoltePrevue"))};
                if (s.joursAvantRecolte) {
                  long long j = *s.joursAvantRecolte;
                  if (j >= 0) {
                    cell.line2 = QStringLiteral("dans %1 j").arg(j);
                  } else {
                    cell.line2 = QStringLiteral("depuis %1 j").arg(-j);
                    cell.line2_colour = theme::warning;
                  }
                }
                return cell;
              },
              105},
       Column{QStringLiteral("Récolté / attendu"),
              [state](const Record& c) {
                CycleState s = state(c);
                Cell cell{whole(s.kgRecoltes) + " kg", "sur ≈ " + whole(s.kgAttendus) + " kg"};
                cell.bold = true;
                return cell;
              },
              130},
       Column{QStringLiteral("Statut"),
              [this](const Record& c) {
                Cell cell;
                cell.badge = qs(text_of(c, "statut"));
                if (text_of(c, "statut") == "En cours") cell.badge_colour = theme::green;
                if (auto it = dar_.find(text_of(c, "id")); it != dar_.end()) {
                  cell.line2 = "DAR → " + date_text(it->second);
                  cell.line2_colour = theme::warning;
                }
                return cell;
              },
              120}},
      {RowAction{"card", QStringLiteral("Fiche")},
       RowAction{"end", QStringLiteral("Terminer"), false, {},
                 [](const Record& c) { return text_of(c, "statut") == "En cours"; }},
       RowAction{"edit", QStringLiteral("Modifier")}, RowAction{"delete", QStringLiteral("Supprimer"), true}});
  card->body()->addWidget(table_, 1);
  auto* empty_add = make_button(QStringLiteral("+ Nouvelle culture"), "primary", card);
  empty_add->setObjectName("emptyAddButton");
  card->body()->addWidget(empty_add, 0, Qt::AlignHCenter);
  connect(table_->model(), &QAbstractItemModel::modelReset, empty_add,
          [this, empty_add] { empty_add->setVisible(table_->row_count() == 0); });
  card->body()->addWidget(make_label(
      QStringLiteral(
          "Plants en place = plants mis en place − pertes (Protection des cultures). Récolte attendue = "
          "rendement (dernière estimation du Suivi des cultures, sinon objectif) × surface × part des plants "
          "en place. DAR : délai avant récolte après un traitement. « Terminer » libère la parcelle, qui "
          "passe en repos."),
      "lead", card));
  v->addWidget(card, 1);

  connect(add, &QPushButton::clicked, this, [this] { open_form({}); });
  connect(empty_add, &QPushButton::clicked, this, [this] { open_form({}); });
  connect(search_, &SearchBar::changed, this, &CyclesScreen::apply_filter);
  connect(table_, &RecordTable::action_triggered, this, [this](const QString& action, int row) {
    QString id = qs(text_of(table_->model()->record(row), "id"));
    if (action == "card")
      open_card(id);
    else if (action == "end")
      open_end(id);
    else if (action == "edit")
      open_form(id);
    else if (action == "delete")
      ask_delete(id);
  });

  store::KvStore& kv = ctx_.kv();
  // Entries without a text name are not shown, and go at the next save; the
  // shell's list stays as stored, so every screen sees the same cycles.
  seed_lots_ = store::read_collection(kv, keys::semences);
  fertilisations_ = store::read_collection(kv, keys::fertilisations);
  staff_ = store::read_collection_plain(kv, keys::personnel);
  recompute();
  if (request.value("form").toString() == "new") open_form({});
}

void CyclesScreen::recompute() {
  facts_ = index_cycle_facts(protection_, observations_, ctx_.data().production);
  dar_ = dar_end_by_cycle(cycles_, protection_, today_);
  plot_by_id_.clear();
  for (const Record& p : plots_) plot_by_id_.emplace(text_of(p, "id"), &p);
  farm_by_id_.clear();
  for (const Record& f : ctx_.data().exploitations) farm_by_id_.emplace(text_of(f, "id"), &f);
  haystacks_.clear();
  haystacks_.reserve(cycles_.size());
  for (const Record& c : cycles_) {
    auto p = plot_by_id_.find(text_of(c, "parcelleId"));
    auto f = farm_by_id_.find(text_of(c, "exploitationId"));
    haystacks_.push_back(cycle_search_text(c, p == plot_by_id_.end() ? nullptr : p->second,
                                           f == farm_by_id_.end() ? nullptr : f->second));
  }
  CycleTiles t = cycle_tiles(cycles_, facts_, today_);
  tiles_->set_tiles(
      {{QStringLiteral("Cultures en cours"), QString::number(t.en_cours), whole(t.surface_en_cours) + " m² cultivés"},
       {QStringLiteral("Récolte attendue"), whole(t.kg_attendus) + " kg", QStringLiteral("cultures en cours")},
       {QStringLiteral("Déjà récolté"), whole(t.kg_recoltes) + " kg", QStringLiteral("toutes cultures")},
       {QStringLiteral("À récolter"), QString::number(t.a_recolter), QStringLiteral("récolte prévue sous 7 jours")}});
  apply_filter();
}

void CyclesScreen::apply_filter() {
  std::string q = territory::normalize_query(ss(search_->text()));
  std::string status = ss(search_->filter("statut"));
  Collection rows;
  for (size_t i = 0; i < cycles_.size() && i < haystacks_.size(); ++i) {
    if (!has_text(cycles_[i], "nom") || !territory::status_matches(cycles_[i], status)) continue;
    if (!q.empty() && haystacks_[i].find(q) == std::string::npos) continue;
    rows.push_back(cycles_[i]);
  }
  QString help = plots_.empty() ? QStringLiteral("Créez d’abord une parcelle dans le module Parcelles & planches.")
                                : QStringLiteral("Mettez en place votre première culture sur une parcelle.");
  table_->set_empty_text((cycles_.empty() ? QStringLiteral("Aucune culture enregistrée\n")
                                          : QStringLiteral("Aucune culture pour ces filtres\n")) +
                         help);
  table_->set_rows(std::move(rows));
}

void CyclesScreen::message(const std::string& text) { ctx_.show_sticky(qs(text)); }

bool CyclesScreen::write(Collection next) {
  std::erase_if(next, [](const Record& c) { return !has_text(c, "nom"); });
  if (!store::write_collection(ctx_.kv(), keys::cultures, next)) return false;
  cycles_ = std::move(next);
  recompute();
  return true;
}

CycleForm* CyclesScreen::open_form(const QString& editing_id) {
  const Record* stored = editing_id.isEmpty() ? nullptr : find_by_id(cycles_, ss(editing_id));
  if (!editing_id.isEmpty() && !stored) return nullptr;
  CycleFormData data{cycles_, plots_, ctx_.data().exploitations, seed_lots_, staff_, today_};
  auto* form = new CycleForm(ctx_.dialog_host(), data, stored);
  connect(form, &FormDialog::submitted, this, [this, form] { save(form); });
  form->open();
  return form;
}

void CyclesScreen::save(CycleForm* form) {
  auto values = form->values();
  if (!values) return;
  std::string editing = ss(form->editing_id());
  if (auto error = check_cycle_save(*values, cycles_, plots_, protection_, editing, today_)) {
    message(*error);  // in the notification; the form stays open with what was typed
    return;
  }
  Collection next = cycles_;
  std::string done;
  if (editing.empty()) {
    Record cycle = build_new_cycle(*values, cycles_, store::new_record_id(), store::now_timestamp());
    const Record* plot = find_by_id(plots_, text_of(cycle, "parcelleId"));
    const Record* previous = rotation_check(text_of(cycle, "parcelleId"), text_of(cycle, "espece"), cycles_);
    Record previous_copy = previous ? *previous : Record();
    done = new_cycle_message(cycle, plot ? text_of(*plot, "nom") : std::string(), previous ? &previous_copy : nullptr);
    next.insert(next.begin(), std::move(cycle));
  } else {
    for (Record& c : next)
      if (text_of(c, "id") == editing) c = build_edited_cycle(c, *values, store::now_timestamp());
    done = kCycleEdited;
  }
  form->close_dialog();
  if (write(std::move(next)))
    message(done);
  else
    message(kCycleSaveFailed);
}

CycleCard* CyclesScreen::open_card(const QString& id) {
  const Record* c = find_by_id(cycles_, ss(id));
  if (!c) return nullptr;
  const Record* lot = text_of(*c, "semenceId").empty() ? nullptr : find_by_id(seed_lots_, text_of(*c, "semenceId"));
  CycleCardData data{*c,
                     find_by_id(plots_, text_of(*c, "parcelleId")),
                     lot,
                     protection_,
                     fertilisations_,
                     ctx_.data().production,
                     observations_,
                     today_};
  auto* card = new CycleCard(ctx_.dialog_host(), data);
  card->open();
  return card;
}

CycleEndDialog* CyclesScreen::open_end(const QString& id) {
  const Record* c = find_by_id(cycles_, ss(id));
  if (!c || text_of(*c, "statut") != "En cours") return nullptr;
  auto* d = new CycleEndDialog(ctx_.dialog_host(), *c, today_);
  connect(d, &FormDialog::submitted, this, [this, d, id] { end(d, id); });
  d->open();
  return d;
}

void CyclesScreen::end(CycleEndDialog* d, const QString& id) {
  const Record* c = find_by_id(cycles_, ss(id));
  if (!c) return;
  std::string date = d->date().value_or("?");
  if (auto error = check_cycle_end(*c, date, today_)) {
    d->set_error(qs(*error));
    return;
  }
  std::string issue = ss(d->issue());
  Record ended = end_cycle(*c, issue, date, ss(d->motif()), store::now_timestamp());
  std::string done = end_cycle_message(ended, issue);
  Collection next = cycles_;
  for (Record& r : next)
    if (text_of(r, "id") == ss(id)) r = ended;
  if (!write(std::move(next))) {
    d->set_error(QString::fromUtf8(kCycleSaveFailed));  // the end dialog stays open
    message(kCycleSaveFailed);
    return;
  }
  d->close_dialog();
  message(done);
}

void CyclesScreen::ask_delete(const QString& id) {
  const Record* c = find_by_id(cycles_, ss(id));
  if (!c) return;
  auto* d = new ConfirmDialog(ctx_.dialog_host(), qs("Supprimer " + text_of(*c, "code") + " ?"),
                              qs("La culture " + text_of(*c, "nom") + " sera supprimée de cet ordinateur."),
                              QStringLiteral("Supprimer"));
  d->setObjectName("cycleDeleteDialog");
  connect(d, &ConfirmDialog::confirmed, this, [this, id] {
    if (auto refusal = cycle_deletion_refusal(cycle_links(ctx_.kv(), ss(id)))) {
      message(*refusal);
      return;
    }
    Collection next = cycles_;
    std::erase_if(next, [&](const Record& r) { return text_of(r, "id") == ss(id); });
    if (write(std::move(next)))
      message(kCycleDeleted);
    else
      message(kCycleSaveFailed);
  });
  d->open();
}

}  // namespace jardinor::ui
