#include "ui/production/harvests_screen.h"

#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include "core/commerce/harvest_stock_entry.h"
#include "core/model/dates.h"
#include "core/production/cycle_state.h"
#include "ui/commerce/commerce_ui.h"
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

using namespace commerce_ui;

namespace {

// Runs an action on the shell's copies the Récoltes screen works on; they
// move into the book and back, so nothing long is copied.
commerce::ActionResult with_harvest_book(AppContext& ctx,
                                         const std::function<commerce::ActionResult(production::HarvestBook&)>& action) {
  auto& d = ctx.data();
  production::HarvestBook b{std::move(d.production), std::move(d.productionEntrees), std::move(d.maraichers),
                            std::move(d.exploitations), std::move(d.cultures), std::move(d.protection)};
  auto r = action(b);
  d.production = std::move(b.production);
  d.productionEntrees = std::move(b.entrees);
  d.maraichers = std::move(b.maraichers);
  d.exploitations = std::move(b.exploitations);
  d.cultures = std::move(b.cultures);
  d.protection = std::move(b.protection);
  return r;
}

QStringList list_of(const std::vector<std::string>& items) {
  QStringList out;
  for (const auto& i : items) out << qs(i);
  return out;
}

QString combo_id(const QComboBox* c) { return c->currentData().toString(); }

void select_id(QComboBox* c, const QString& id) {
  int i = c->findData(id);
  c->setCurrentIndex(i < 0 ? 0 : i);
}

// The label above a form field, to show or hide the field with it.
QWidget* field_box(QWidget* field) { return field->parentWidget(); }

}  // namespace

HarvestsScreen::HarvestsScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent)
    : QWidget(parent), ctx_(ctx) {
  setObjectName("harvestsScreen");
  auto* v = new QVBoxLayout(this);
  auto* header = new ScreenHeader(
      QStringLiteral("PRODUCTION"), QStringLiteral("Récoltes"),
      QStringLiteral("Enregistrez chaque passage de récolte par culture, avec sa qualité (1er choix, 2e choix, écart de "
                     "tri), et créez des articles de stock traçables. Une « dernière récolte » termine la culture et "
                     "libère la parcelle."));
  auto* create = make_button(QStringLiteral("+ Nouvelle récolte"), "primary");
  create->setObjectName("newHarvest");
  header->add_action(create);
  v->addWidget(header);
  tiles_ = new TileRow;
  v->addWidget(tiles_);

  auto* card = new Card;
  search_ = new SearchBar(QStringLiteral("Rechercher par code, légume, maraîcher, exploitation, culture…"));
  card->body()->addWidget(search_);
  table_ = new RecordTable;
  auto row = [this](const Record& r) -> const production::HarvestRow& { return row_for(r); };
  table_->set_columns(
      {Column{QStringLiteral("Code"), [row](const Record& r) { return text_cell(qs(row(r).code), {}, true); }, 100},
       Column{QStringLiteral("Légume"),
              [row](const Record& r) {
                const auto& h = row(r);
                return text_cell(qs(h.icon) + " " + qs(h.produit), qs(h.detail), true);
              }},
       Column{QStringLiteral("Maraîcher"), [row](const Record& r) { return text_cell(qs(row(r).maraicher)); }, 150},
       Column{QStringLiteral("Exploitation / culture"),
              [row](const Record& r) { return text_cell(qs(row(r).exploitation), qs(row(r).culture)); }, 190},
       Column{QStringLiteral("Date"), [row](const Record& r) { return text_cell(qs(row(r).date)); }, 95},
       Column{QStringLiteral("Quantité"),
              [row](const Record& r) { return text_cell(qs(row(r).quantite), qs(row(r).rendement), true); }, 120},
       Column{QStringLiteral("Prix unitaire"), [row](const Record& r) { return text_cell(qs(row(r).prix)); }, 110},
       Column{QStringLiteral("Entrée stock"),
              [row](const Record& r) {
                const auto& h = row(r);
                Cell c;
                switch (h.entry) {
                  case production::EntryState::InStock: c.line1 = qs(h.entry_text); break;
                  case production::EntryState::Discard:
                    c.badge = qs(h.entry_text);
                    c.badge_colour = badge_beige;
                    c.line2 = qs(h.entry_tooltip);
                    c.line2_colour = theme::warning;
                    break;
                  case production::EntryState::NotMarketable:
                    c.badge = qs(h.entry_text);
                    c.badge_colour = badge_beige;
                    break;
                  case production::EntryState::CanEnter: break;
                }
                return c;
              },
              170}},
      {RowAction{"stock", QStringLiteral("+ Entrer en stock"), false,
                 [row](const Record& r) { return row(r).entry == production::EntryState::CanEnter; }},
       // A harvest in stock is traced: its actions are drawn, disabled.
       RowAction{"edit", QStringLiteral("Modifier"), false, {}, [row](const Record& r) { return row(r).editable; }},
       RowAction{"delete", QStringLiteral("Supprimer"), true, {}, [row](const Record& r) { return row(r).editable; }}});
  card->body()->addWidget(table_);
  card->body()->addWidget(make_label(
      QStringLiteral("Une récolte faite pendant le délai avant récolte (DAR) d’un traitement phytosanitaire est "
                     "signalée « À écarter » et ne peut pas entrer en stock commercialisable. Les écarts de tri restent "
                     "comptés dans le rendement mais pas dans le stock vendable."),
      "lead"));
  v->addWidget(card);
  v->addStretch();

  connect(create, &QPushButton::clicked, this, [this] { open_form(nullptr); });
  connect(search_, &SearchBar::changed, this, &HarvestsScreen::refresh);
  connect(table_, &RecordTable::action_triggered, this, &HarvestsScreen::on_action);
  refresh();

  if (request.value("form").toString() == "new") open_form(nullptr);
}

const production::HarvestRow& HarvestsScreen::row_for(const Record& table_row) const {
  static const production::HarvestRow none;
  const size_t i = position_of(table_row);
  const auto& list = ctx_.data().production;
  if (i >= list.size() || !lookups_) return none;
  auto it = rows_.find(i);
  if (it == rows_.end()) it = rows_.emplace(i, production::harvest_row(*lookups_, list[i])).first;
  return it->second;
}

const Record* HarvestsScreen::harvest_at(int row) const {
  if (row < 0 || row >= table_->row_count()) return nullptr;
  size_t i = position_of(table_->model()->record(row));
  return i < ctx_.data().production.size() ? &ctx_.data().production[i] : nullptr;
}

void HarvestsScreen::refresh() {
  const auto& d = ctx_.data();
  tiles_->set_tiles(tiles_of(production::harvest_cards(d.production)));
  // Look-ups point into the shell's copies: rebuilt after every change.
  rows_.clear();
  lookups_ = std::make_unique<production::HarvestLookups>(
      production::harvest_lookups(d.maraichers, d.exploitations, d.cultures, d.productionEntrees, d.protection));
  const std::string query = to_std(search_->text());
  std::vector<size_t> shown;
  shown.reserve(d.production.size());
  for (size_t i = 0; i < d.production.size(); ++i)
    if (production::harvest_matches(*lookups_, d.production[i], query)) shown.push_back(i);
  table_->set_empty_text(empty_text(production::harvest_empty_state(d.production.size())));
  table_->set_rows(position_rows(d.production, shown));
}

void HarvestsScreen::on_action(const QString& action, int row) {
  const Record* h = harvest_at(row);
  if (!h) return;
  if (action == "stock") {
    ask_stock_entry(*h);
  } else if (action == "edit") {
    if (auto refusal = production::check_harvest_edit_open(*h, ctx_.data().productionEntrees)) {
      ctx_.show_toast(qs(*refusal));
      return;
    }
    open_form(h);
  } else if (action == "delete") {
    const QString id = qs(text_of(*h, "id"));
    QPointer<HarvestsScreen> self(this);
    ConfirmDialog::ask(ctx_.dialog_host(), QStringLiteral("Supprimer cette production ?"),
                       qs(production::harvest_deletion_text(*h)), [self, id] {
                         if (!self) return;
                         auto r = with_harvest_book(self->ctx_, [&](production::HarvestBook& b) {
                           return production::delete_harvest(self->ctx_.kv(), b, to_std(id));
                         });
                         self->ctx_.show_toast(qs(r.message));
                         self->refresh();
                       });
  }
}

void HarvestsScreen::ask_stock_entry(const Record& harvest) {
  const QString id = qs(text_of(harvest, "id"));
  QPointer<HarvestsScreen> self(this);
  message_box::ask_yes_no(this, QStringLiteral("Entrée en stock"), qs(production::stock_entry_question(harvest)),
                          [self, id](bool yes) {
                            if (!yes || !self) return;
                            AppContext& ctx = self->ctx_;
                            commerce::ActionResult r = with_harvest_book(ctx, [&](production::HarvestBook& b) {
                              return with_stock_book(ctx, [&](commerce::StockBook& s) {
                                return commerce::enter_harvest_into_stock(ctx.kv(), b, s, to_std(id));
                              });
                            });
                            ctx.show_toast(qs(r.message));
                            self->refresh();
                          });
}

void HarvestsScreen::open_form(const Record* editing) {
  const auto& d = ctx_.data();
  const bool is_edit = editing != nullptr;
  const production::HarvestForm initial =
      is_edit ? production::harvest_form_from(*editing)
              : production::new_harvest_form(d.maraichers, d.exploitations, model::today_utc());
  const QString editing_id = is_edit ? qs(text_of(*editing, "id")) : QString();

  auto* form = new FormDialog(ctx_.dialog_host(), QStringLiteral("MODULE RÉCOLTES"),
                              is_edit ? QStringLiteral("Modifier la récolte") : QStringLiteral("Nouvelle récolte"));
  form->setProperty("formId", "harvestForm");

  auto* grower = new QComboBox;
  grower->addItem(QStringLiteral("Sélectionner un maraîcher"), QString());
  for (const Record& g : d.maraichers) grower->addItem(qs(production::grower_choice_label(g)), qs(text_of(g, "id")));
  form->add_field("maraicherId", QStringLiteral("Maraîcher"), grower, true);
  auto* farm = new QComboBox;
  form->add_field("exploitationId", QStringLiteral("Exploitation"), farm, true);
  auto* type = form->add_choice("typeRecolte", QStringLiteral("Type de récolte"), list_of(production::harvest_types()),
                                qs(initial.typeRecolte));
  type->setEnabled(!is_edit);
  auto* cycle = new QComboBox;
  form->add_field("cultureId", QStringLiteral("Culture récoltée"), cycle);
  cycle->setEnabled(!is_edit);
  auto* product = form->add_text("produit", QStringLiteral("Légume / produit"), qs(initial.produit), true);
  auto* suggestions = new QStringListModel(list_of(production::product_suggestions(initial.produit)), product);
  auto* completer = new QCompleter(suggestions, product);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  product->setCompleter(completer);
  form->add_choice("qualite", QStringLiteral("Qualité"), list_of(production::harvest_qualities()), qs(initial.qualite));
  auto* end_of_cycle = form->add_text("finDeCulture", QStringLiteral("Fin de culture"));
  end_of_cycle->setReadOnly(true);
  auto* date = date_field(initial.dateProduction);
  form->add_field("dateProduction", QStringLiteral("Date de récolte *"), date);  // a date field is never empty
  form->add_text("quantite", QStringLiteral("Quantité récoltée"), qs(initial.quantite), true);
  form->add_choice("unite", QStringLiteral("Unité"), list_of(production::harvest_units()), qs(initial.unite));
  form->add_text("prixUnitaire", QStringLiteral("Prix unitaire (FCFA)"), qs(initial.prixUnitaire));
  form->add_field("observations", QStringLiteral("Observations"),
                  long_text(qs(initial.observations),
                            QStringLiteral("Ex. 2e passage de cueillette, fruits tachés écartés, vendu au marché de Katako")),
                  false, true);
  auto* hint = make_label({}, "lead", form->panel());
  hint->setObjectName("harvestCycleHint");
  hint->setWordWrap(true);
  form->body()->insertWidget(form->body()->count() - 2, hint);
  auto* dar = make_label({}, "statusError", form->panel());
  dar->setObjectName("harvestDarWarning");
  dar->setWordWrap(true);
  form->body()->insertWidget(form->body()->count() - 2, dar);
  form->set_submit_text(is_edit ? QStringLiteral("Enregistrer les modifications")
                                : QStringLiteral("Enregistrer la récolte"));
  if (d.maraichers.empty() || d.exploitations.empty()) {
    auto* none = make_label(QString::fromUtf8(production::kNoGrowerOrFarm), "statusError", form->panel());
    none->setObjectName("harvestNoGrower");
    form->body()->insertWidget(form->body()->count() - 2, none);
    form->set_submit_enabled(false);
  }

  AppContext* ctx = &ctx_;
  auto fill_farms = [ctx, grower, farm](const QString& chosen) {
    QSignalBlocker block(farm);
    farm->clear();
    farm->addItem(QStringLiteral("Sélectionner une exploitation"), QString());
    for (const Record* f : production::farms_of(ctx->data().exploitations, to_std(combo_id(grower))))
      farm->addItem(qs(production::farm_choice_label(*f)), qs(text_of(*f, "id")));
    select_id(farm, chosen);
  };
  auto fill_cycles = [ctx, farm, cycle](const QString& chosen) {
    QSignalBlocker block(cycle);
    cycle->clear();
    cycle->addItem(QStringLiteral("Choisir une culture"), QString());
    for (const Record* c : production::cycle_choices(ctx->data().cultures, to_std(combo_id(farm)), to_std(chosen)))
      cycle->addItem(qs(production::cycle_choice_label(*c)), qs(text_of(*c, "id")));
    select_id(cycle, chosen);
  };
  auto update = [ctx, type, cycle, date, end_of_cycle, dar, hint, is_edit] {
    const bool outside = type->currentText() == QStringLiteral("Hors culture");
    const Record* chosen = outside ? nullptr : find_by_id(ctx->data().cultures, to_std(combo_id(cycle)));
    if (chosen) {
      const auto& d = ctx->data();
      auto state = production::cycle_state(*chosen, d.protection, d.observations, d.production, model::today_iso());
      hint->setText(qs(production::cycle_hint(text_of(*chosen, "code"), state.plantsVivants, state.kgRecoltes,
                                              static_cast<double>(state.nbRecoltes), state.kgAttendus)));
    }
    hint->setVisible(chosen != nullptr);
    field_box(cycle)->setVisible(!outside);
    field_box(end_of_cycle)->setVisible(!is_edit && type->currentText() == QStringLiteral("Dernière récolte"));
    end_of_cycle->setText(qs(production::end_of_cycle_text(to_std(combo_id(cycle)), ctx->data().cultures)));
    production::HarvestForm probe;
    probe.typeRecolte = to_std(type->currentText());
    probe.cultureId = to_std(combo_id(cycle));
    probe.dateProduction = iso_of(date);
    const std::string end = production::form_dar_end(probe, ctx->data().protection);
    dar->setText(end.empty() ? QString() : qs(production::dar_warning(end)));
    dar->setVisible(!end.empty());
  };

  select_id(grower, qs(initial.maraicherId));
  fill_farms(qs(initial.exploitationId));
  fill_cycles(qs(initial.cultureId));
  update();

  connect(grower, &QComboBox::currentIndexChanged, form, [=] {
    fill_farms(qs(production::first_farm_id(ctx->data().exploitations, to_std(combo_id(grower)))));
    fill_cycles(is_edit ? combo_id(cycle) : QString());
    update();
  });
  connect(farm, &QComboBox::currentIndexChanged, form, [=] {
    fill_cycles(is_edit ? combo_id(cycle) : QString());
    update();
  });
  connect(type, &QComboBox::currentTextChanged, form, [=](const QString& t) {
    if (t == QStringLiteral("Hors culture")) select_id(cycle, QString());
    update();
  });
  connect(cycle, &QComboBox::currentIndexChanged, form, [=] {
    if (const Record* c = find_by_id(ctx->data().cultures, to_std(combo_id(cycle)))) product->setText(qs(text_of(*c, "espece")));
    update();
  });
  connect(date, &QDateEdit::dateChanged, form, [=] { update(); });
  connect(product, &QLineEdit::textEdited, form, [suggestions](const QString& t) {
    suggestions->setStringList(list_of(production::product_suggestions(to_std(t))));
  });

  QPointer<HarvestsScreen> self(this);
  connect(form, &FormDialog::submitted, form, [self, form, editing_id, grower, farm, type, cycle, date] {
    if (!self) return;
    production::HarvestForm f;
    f.maraicherId = to_std(combo_id(grower));
    f.exploitationId = to_std(combo_id(farm));
    f.typeRecolte = to_std(type->currentText());
    f.cultureId = to_std(combo_id(cycle));
    f.produit = to_std(form->text("produit"));
    f.qualite = to_std(form->text("qualite"));
    f.dateProduction = iso_of(date);
    f.quantite = to_std(form->text("quantite"));
    f.unite = to_std(form->text("unite"));
    f.prixUnitaire = to_std(form->text("prixUnitaire"));
    f.observations = to_std(form->text("observations"));
    auto r = with_harvest_book(self->ctx_, [&](production::HarvestBook& b) {
      return production::save_harvest(self->ctx_.kv(), b, f, to_std(editing_id), model::today_utc());
    });
    self->ctx_.show_toast(qs(r.message));
    if (r.close_form) form->close_dialog();
    if (r.ok) self->refresh();
  });
  form->open();
}

void register_harvests_screen() {
  register_screen(QStringLiteral("production"),
                  [](AppContext& ctx, const QVariantMap& request) { return new HarvestsScreen(ctx, request); });
}

}  // namespace jardinor::ui
