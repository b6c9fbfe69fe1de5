/*
 * Shows growing areas, harvests, regional coverage and stock warnings for a chosen territory,
 * species and crop sector, either from this installation or, when a national session exists, from
 * the server. Each control writes its choice to filters_ or chosen_structure_, calls
 * fill_choices() if other lists depend on it, then refresh(). Locally both work at once on
 * sources_, which reset() loads. On the server fill_choices() only raises a flag, and refresh()
 * starts a background question that carries the flags. Both paths end in show_view(), the one
 * place that draws the figures.
 */
#include "ui/decision/national_screen.h"

#include <memory>
#include <utility>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "core/model/clock.h"
#include "core/model/numbers.h"
#include "ui/decision/bar_chart.h"
#include "ui/decision/decision_ui.h"
#include "ui/decision/national_server_panel.h"
#include "ui/decision/national_session.h"
#include "ui/kit/app_context.h"
#include "ui/kit/exports.h"
#include "ui/kit/figure_table.h"
#include "ui/kit/pending_work.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }

QComboBox* make_filter(const char* name, QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setMinimumWidth(170);
  return c;
}
// Adding the field to the layout makes the new widget its parent, so the parent given when the
// field was created is only provisional.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  l->addWidget(make_label(label, "overline", w));
  l->addWidget(field);
  return w;
}
// Fills a filter with its "all" entry then the names, keeping the chosen one.
void set_choices(QComboBox* combo, const QString& all, const std::vector<std::string>& names,
                 const std::string& chosen) {
  // Clearing and refilling a combo changes its current index. Unblocked, that would run the
  // filter's handler, which refreshes the screen and for some filters refills the lists again.
  QSignalBlocker block(combo);
  combo->clear();
  combo->addItem(all, QString());
  for (const auto& n : names) combo->addItem(qs(n), qs(n));
  // A name that is no longer in the list gives -1, and the filter then falls back to entry 0, the
  // "all" entry.
  int i = combo->findData(qs(chosen));
  combo->setCurrentIndex(i < 0 ? 0 : i);
}
// Reads the entry's data, not its text, so the translated "all" entry comes back as an empty
// string, which stands for no filter.
std::string chosen(QComboBox* combo) { return combo->currentData().toString().toStdString(); }
// Used at construction and put back by reset() when the source is local; show_structures()
// replaces it for the server.
const QString kLocalScope = QStringLiteral(
    "Périmètre : données enregistrées dans cette installation ZEKORA Jardinor. Aucun chiffre présenté ici ne "
    "constitue une statistique nationale officielle.");
}  // namespace

// Carries one question to the worker and its results back. The worker fills it and the interface
// reads it once the work is done, so the two do not use it at the same time. The two with_ flags
// tell an empty list that was asked for from a list that was not, and `view` stays empty when the
// question failed.
struct NationalScreen::ServerAnswer {
  int asked = 0;
  bool with_structures = false, with_choices = false;
  std::vector<national::StructureSummary> structures;
  std::vector<std::string> departements, communes, species;
  std::optional<decision::NationalView> view;
  std::string error;
};

NationalScreen::NationalScreen(AppContext& ctx, const QVariantMap&, QWidget* parent)
    : QWidget(parent), ctx_(ctx), pending_(new PendingWork(this)) {
  setObjectName("nationalScreen");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 16);
  v->setSpacing(14);
  auto* header = new ScreenHeader(QStringLiteral("ZEKORA JARDINOR · OBSERVATOIRE TERRITORIAL"),
                                  QStringLiteral("🇳🇪 Tableau national du Niger"),
                                  QStringLiteral("Pilotage maraîcher · Territoires · Filières légumières · Indicateurs "
                                                 "opérationnels"),
                                  this);
  for (const char* badge : {"● HORS LIGNE", "LECTURE SEULE"}) {
    auto* b = make_label(QString::fromUtf8(badge), "overline", header);
    b->setStyleSheet("border:1px solid #176b3a; border-radius:10px; padding:3px 10px; color:#176b3a;");
    header->add_action(b);
  }
  v->addWidget(header);
  scope_line_ = make_label(kLocalScope, "lead", this);
  scope_line_->setObjectName("localDataNotice");
  scope_line_->setWordWrap(true);
  v->addWidget(scope_line_);
  server_error_ = make_label({}, nullptr, this);
  server_error_->setObjectName("serverError");
  server_error_->setStyleSheet("color:#b34130; font-weight:700;");
  server_error_->setWordWrap(true);
  server_error_->hide();
  v->addWidget(server_error_);
  // The notice and pending_ must exist before ServerQuestions, which is given both.
  connecting_ = make_connecting_notice(this);
  v->addWidget(connecting_);
  questions_ = new ServerQuestions(this, pending_, connecting_);

  auto* territory = make_section(QStringLiteral("Explorer le territoire"),
                                 QStringLiteral("Référentiel : 8 régions du Niger · Départements et communes "
                                                "disponibles dans les registres locaux"),
                                 this);
  auto* filters = new QGridLayout();
  auto* country = make_filter("filter_pays", territory);
  // One fixed entry, disabled: it shows the country and takes no part in the filters.
  country->addItem(QStringLiteral("🇳🇪 Niger"));
  country->setEnabled(false);
  region_ = make_filter("filter_region", territory);
  departement_ = make_filter("filter_departement", territory);
  commune_ = make_filter("filter_commune", territory);
  species_ = make_filter("filter_espece", territory);
  filters->addWidget(labelled(QStringLiteral("Pays"), country, territory), 0, 0);
  filters->addWidget(labelled(QStringLiteral("Région"), region_, territory), 0, 1);
  filters->addWidget(labelled(QStringLiteral("Département"), departement_, territory), 0, 2);
  filters->addWidget(labelled(QStringLiteral("Commune"), commune_, territory), 1, 0);
  filters->addWidget(labelled(QStringLiteral("Espèce"), species_, territory), 1, 1);
  auto* reset_button = make_button(QStringLiteral("↻ Actualiser / Réinitialiser"), nullptr, territory);
  reset_button->setObjectName("resetFilters");
  filters->addWidget(reset_button, 1, 2, Qt::AlignBottom);
  // source_, structure_ and, further down, server_panel_ are created only with a national session.
  // They stay null otherwise, which is why later code tests them before use.
  if (NationalSession::current()) {
    source_ = make_filter("filter_source", territory);
    // The entry's data is the flag passed to choose_source(). The server must remain at index 1,
    // because the end of the constructor selects it by position.
    source_->addItem(QStringLiteral("Cette installation"), false);
    source_->addItem(qs(national::server_source_label(0)), true);
    structure_ = make_filter("filter_structure", territory);
    filters->addWidget(labelled(QStringLiteral("Source"), source_, territory), 2, 0);
    filters->addWidget(labelled(QStringLiteral("Structure"), structure_, territory), 2, 1);
    connect(source_, &QComboBox::currentIndexChanged, this, [this] { choose_source(source_->currentData().toBool()); });
    // The lists offered depend on the structure, so they are refilled, while the region and the
    // other filters already chosen are kept.
    connect(structure_, &QComboBox::currentIndexChanged, this, [this] {
      chosen_structure_ = chosen(structure_);
      fill_choices();
      refresh();
    });
  }
  territory->body()->addLayout(filters);
  auto* note = make_label(QStringLiteral("Les départements et communes ne constituent pas encore un référentiel "
                                         "national exhaustif. Les noms issus des registres sont rapprochés sans "
                                         "distinction de casse ou d'accents. Une région sans enregistrement reste "
                                         "visible."),
                          "lead", territory);
  note->setWordWrap(true);
  territory->body()->addWidget(note);
  auto* sectors = new QHBoxLayout();
  for (const auto& s : decision::crop_sectors()) {
    // "&" would mark a keyboard shortcut in a button text.
    auto* b = make_button(qs(s.icon + " " + s.label).replace('&', QStringLiteral("&&")), nullptr, territory);
    b->setObjectName(qs("sector_" + s.id));
    b->setToolTip(qs(s.subtitle));
    b->setCheckable(true);
    // Pushed in the order of crop_sectors(); refresh() pairs button i with sector i by position.
    sector_buttons_.push_back(b);
    sectors->addWidget(b);
    // The id is copied into the lambda, so the handler does not depend on the loop's reference.
    connect(b, &QPushButton::clicked, this, [this, id = s.id] { choose_sector(id); });
  }
  sectors->addStretch();
  territory->body()->addLayout(sectors);
  v->addWidget(territory);

  connect(reset_button, &QPushButton::clicked, this, &NationalScreen::reset);
  // Departments and communes belong to the former region, so both are cleared before the lists are
  // refilled. fill_choices() has to come before refresh(): on the server it only raises the flag
  // that the question started by refresh() carries.
  connect(region_, &QComboBox::currentIndexChanged, this, [this] {
    filters_.region = chosen(region_);
    filters_.departement.clear();
    filters_.commune.clear();
    fill_choices();
    refresh();
  });
  // The region stays, while the commune is cleared because it belongs to the former department.
  connect(departement_, &QComboBox::currentIndexChanged, this, [this] {
    filters_.departement = chosen(departement_);
    filters_.commune.clear();
    fill_choices();
    refresh();
  });
  // The commune is the lowest territorial level, so no list is refilled and only the figures
  // change.
  connect(commune_, &QComboBox::currentIndexChanged, this, [this] {
    filters_.commune = chosen(commune_);
    refresh();
  });
  connect(species_, &QComboBox::currentIndexChanged, this, [this] {
    filters_.species = chosen(species_);
    refresh();
  });

  // The sector "Transformation" replaces the figures by its notice.
  transformation_ = new Card({}, this);
  transformation_->setObjectName("transformationNotice");
  // The cast gives access to body(), and it holds because the member was assigned a Card just
  // above.
  auto* tl = static_cast<Card*>(transformation_)->body();
  const auto& ts = decision::crop_sector("transformation");
  auto* tt = make_label(qs(ts.icon + " " + ts.label), nullptr, transformation_);
  tt->setStyleSheet("font-weight:800; font-size:16px;");
  tl->addWidget(tt);
  auto* tx = make_label(QStringLiteral("Espace de pilotage des unités de transformation des légumes (séchoirs solaires, "
                                       "ateliers de conserves et de purées) et de leurs opérations. Les registres "
                                       "spécialisés et leurs indicateurs devront être développés et vérifiés avant "
                                       "toute consolidation nationale."),
                        "lead", transformation_);
  tx->setWordWrap(true);
  tl->addWidget(tx);
  transformation_box_ = make_label({}, nullptr, transformation_);
  transformation_box_->setStyleSheet("background:#eef5f0; border-radius:8px; padding:10px; font-weight:700;");
  tl->addWidget(transformation_box_);
  tl->addWidget(make_label(QStringLiteral("Architecture prête pour une future extension multi-pays, après intégration "
                                          "de référentiels administratifs vérifiés."),
                           "lead", transformation_));
  v->addWidget(transformation_);

  // Groups the tiles, tables, chart and stock lines, so that show_view() can swap them all for the
  // processing notice with one call.
  figures_ = new QWidget(this);
  auto* fv = new QVBoxLayout(figures_);
  fv->setContentsMargins(0, 0, 0, 0);
  fv->setSpacing(14);
  tiles_ = new TileRow(figures_, 3);
  fv->addWidget(tiles_);

  auto* two = new QHBoxLayout();
  auto* harvest_card = make_section(QStringLiteral("Récoltes par produit"),
                                    QStringLiteral("Volumes regroupés par produit et par unité, sans conversion "
                                                   "implicite."),
                                    figures_);
  harvests_ = new FigureTable({QStringLiteral("Produit · unité"), QStringLiteral("Volume")}, harvest_card);
  harvests_->setObjectName("harvestTable");
  harvests_empty_ = make_label(QStringLiteral("Aucune récolte correspondant à la sélection."), "lead", harvest_card);
  harvest_card->body()->addWidget(harvests_);
  harvest_card->body()->addWidget(harvests_empty_);
  // Takes up the spare height when the neighbouring card is taller, so the table stays at the top.
  harvest_card->body()->addStretch();
  auto* area_card = make_section(QStringLiteral("Surface en culture par légume"), {}, figures_);
  areas_ = new FigureTable({QStringLiteral("Légume"), QStringLiteral("Surface")}, area_card);
  areas_->setObjectName("areaTable");
  areas_empty_ = make_label(QStringLiteral("Aucune culture en cours pour cette sélection."), "lead", area_card);
  area_card->body()->addWidget(areas_);
  area_card->body()->addWidget(areas_empty_);
  area_card->body()->addStretch();
  two->addWidget(harvest_card, 1);
  two->addWidget(area_card, 1);
  fv->addLayout(two);

  auto* coverage = make_section(QStringLiteral("Couverture territoriale"),
                                QStringLiteral("Surfaces en culture (m²) enregistrées dans les huit régions du Niger."),
                                figures_);
  auto* regions_row = new QHBoxLayout();
  coverage_ = new BarChart(coverage);
  coverage_->setObjectName("coverageChart");
  // The top alignment keeps the chart at its own height instead of stretching it to match the
  // region table beside it.
  regions_row->addWidget(coverage_, 2, Qt::AlignTop);
  auto* summary_box = new QVBoxLayout();
  auto* summary_title = make_label(QStringLiteral("Synthèse par région"), nullptr, coverage);
  summary_title->setStyleSheet("font-weight:800;");
  summary_box->addWidget(summary_title);
  summary_box->addWidget(make_label(QStringLiteral("Un territoire sans donnée enregistrée n'est pas assimilé à une "
                                                   "production nulle."),
                                    "lead", coverage));
  // show_view() fills these five columns in this order and colours the last one by its index, 4.
  regions_ = new FigureTable({QStringLiteral("Région"), QStringLiteral("Maraîchers"), QStringLiteral("Exploitations"),
                                QStringLiteral("Surface en culture (m²)"), QStringLiteral("Couverture")},
                               coverage);
  regions_->setObjectName("regionTable");
  summary_box->addWidget(regions_);
  regions_row->addLayout(summary_box, 3);
  coverage->body()->addLayout(regions_row);
  fv->addWidget(coverage);

  auto* stocks = make_section(QStringLiteral("Vigilance sur les stocks"), {}, figures_);
  stock_line_ = make_label({}, nullptr, stocks);
  stock_line_->setObjectName("stockLine");
  stock_line_->setWordWrap(true);
  stock_alerts_ = make_label({}, nullptr, stocks);
  stock_alerts_->setObjectName("stockAlerts");
  stock_alerts_->setStyleSheet("color:#a85b13;");
  stocks->body()->addWidget(stock_line_);
  stocks->body()->addWidget(stock_alerts_);
  fv->addWidget(stocks);
  v->addWidget(figures_);

  if (NationalSession::current()) {
    server_panel_ = new NationalServerPanel(this);
    v->addWidget(server_panel_);
    // An import can change the structures, the choices and the figures; reset() asks for all
    // three.
    connect(server_panel_, &NationalServerPanel::imported, this, &NationalScreen::reset);
  }

  auto* foot = make_label(QStringLiteral("ZEKORA Jardinor · Données locales exclusivement · Lecture seule · Hors ligne · "
                                         "Unités de production conservées séparément · Aucun ajout aux stocks."),
                          "lead", this);
  foot->setWordWrap(true);
  v->addWidget(foot);
  v->addStretch();

  // The region handler is already connected here, but set_choices() blocks signals, so filling the
  // list starts no refresh. The regions come from a fixed list and are not refilled later.
  std::vector<std::string> regions = decision::niger_regions();
  set_choices(region_, QStringLiteral("Toutes les régions"), regions, {});
  // In national mode the screen opens on the server.
  if (source_) {
    // With signals on, selecting the server would run choose_source() and its reset(), and the
    // reset() below would then do the work a second time. server_ is therefore set by hand.
    QSignalBlocker block(source_);
    source_->setCurrentIndex(1);
    server_ = true;
  }
  // Comes last because it touches the filters, the server panel and the figures, which must all
  // exist by then.
  reset();
}

// The structure is forgotten on each change of source, and reset() then clears the filters, since
// names from one source may not exist in the other.
void NationalScreen::choose_source(bool server) {
  server_ = server;
  chosen_structure_.clear();
  reset();
}

// With no structure chosen the default scope is returned; otherwise the scope holds that one
// structure.
national::Scope NationalScreen::scope() const {
  if (chosen_structure_.empty()) return {};
  return {chosen_structure_};
}

// The figures are asked from the first callback. When the second one runs instead, it only shows
// the error: the want_ flags stay raised, so the next refresh() asks for the same lists again.
void NationalScreen::ask_server() {
  questions_->ask([this] { ask_figures(); },
                  [this](const std::string& error) {
                    server_error_->setText(qs(error));
                    server_error_->show();
                  });
}

// Starts one background question. Suppose question 1 carries the structures and the user picks a
// commune before it returns: question 2 is numbered 2 and still finds want_structures_ raised, so
// it carries them too. When answer 1 arrives, 1 differs from 2 and it is dropped, with nothing
// lost.
void NationalScreen::ask_figures() {
  NationalSession* session = NationalSession::current();
  // Shared by both lambdas, so it lives until the later of the two is finished, whatever newer
  // questions do.
  auto answer = std::make_shared<ServerAnswer>();
  answer->asked = ++asked_;
  // What an earlier question asked stays asked until its answer is shown.
  answer->with_structures = want_structures_;
  answer->with_choices = want_choices_;
  pending_->begin();
  // The worker gets copies of the filters, scope, time and connection opener, all taken here on
  // the interface thread. It must not touch the screen's members, which the user may be changing
  // meanwhile.
  run_off_thread(
      this,
      [answer, open = session->opener(), filters = filters_, scope = scope(),
       now = model::clock::iso_utc(model::clock::now())] {
        // The connection is opened and dropped inside the work, so each question has its own and
        // none is shared between threads.
        auto c = open();
        if (!c.connection) {
          answer->error = c.error;
          return;
        }
        std::string error;
        if (answer->with_structures) answer->structures = national::server_structures(*c.connection, now, &error);
        // These three calls report no error of their own; they are skipped if reading the
        // structures has already failed.
        if (answer->with_choices && error.empty()) {
          answer->departements = national::server_department_choices(*c.connection, filters, scope);
          answer->communes = national::server_commune_choices(*c.connection, filters, scope);
          answer->species = national::server_species_choices(*c.connection, filters, scope);
        }
        // Runs only without an earlier error, so the text stored below is that of the first step
        // that failed.
        if (error.empty()) answer->view = national::server_national_view(*c.connection, filters, scope, &error);
        answer->error = error;
      },
      [this, answer] {
        // Only the newest answer is shown: a newer question asked it all again.
        if (answer->asked == asked_) show_answer(*answer);
        // Called for dropped answers as well, so that each begin() gets its end().
        pending_->end();
      });
}

// Runs for the newest answer only. The flags are lowered here and not when the question is sent,
// so a question overtaken by another leaves them raised. The structures come before the figures,
// because they also settle the scope line and the chosen structure.
void NationalScreen::show_answer(const ServerAnswer& answer) {
  server_error_->setText(qs(answer.error));
  server_error_->setVisible(!answer.error.empty());
  if (answer.with_structures) {
    want_structures_ = false;
    structures_ = answer.structures;
    show_structures();
  }
  if (answer.with_choices) {
    want_choices_ = false;
    // The filters have not changed since this question was sent, as each change sends a newer one,
    // so the selections kept here match the lists received.
    set_choices(departement_, QStringLiteral("Tous les départements"), answer.departements, filters_.departement);
    set_choices(commune_, QStringLiteral("Toutes les communes"), answer.communes, filters_.commune);
    set_choices(species_, QStringLiteral("Toutes les espèces"), answer.species, filters_.species);
  }
  // Without a view, one is built from empty input, so figures from an earlier selection do not
  // stay on screen beside the error.
  show_view(answer.view ? *answer.view : decision::national_view_of({}, filters_));
}

void NationalScreen::show_structures() {
  const QString scope = show_structure_choices(source_, structure_, structures_, qs(chosen_structure_));
  // Read back from the combo after it was refilled, so the member follows what is selected there
  // even if the former structure is no longer offered.
  chosen_structure_ = chosen(structure_);
  if (server_panel_) server_panel_->set_structures(structures_);
  scope_line_->setText(QStringLiteral("Source : %1 · %2. Aucun chiffre présenté ici ne constitue une statistique "
                                      "nationale officielle.")
                           .arg(qs(national::server_source_label(structures_.size())), scope));
}

// Starts again from the whole territory and fresh data. The crop sector and the chosen structure
// are not cleared, so the user stays on the same theme.
void NationalScreen::reset() {
  filters_.region.clear();
  filters_.departement.clear();
  filters_.commune.clear();
  filters_.species.clear();
  // On the server the structures are only marked as wanted and refresh() below asks for them.
  // Locally the registers are read here, once, and later filter changes reuse sources_.
  if (server_) {
    want_structures_ = true;
  } else {
    sources_ = decision::read_national_sources(ctx_.collections());
    scope_line_->setText(kLocalScope);
    server_error_->hide();
  }
  // Choosing a structure has a meaning only for the server source.
  if (structure_) structure_->setEnabled(server_);
  if (server_panel_) server_panel_->setVisible(server_);
  {
    // The region list is not refilled, so it is moved back by hand, with signals blocked to avoid
    // an extra refresh. The other three filters are reset by set_choices() when their lists are
    // filled.
    QSignalBlocker block(region_);
    region_->setCurrentIndex(0);
  }
  fill_choices();
  refresh();
}

void NationalScreen::choose_sector(const std::string& id) {
  filters_.sector = decision::crop_sector(id).id;
  // The species offered depend on the sector, so the former choice may not apply; the territory is
  // kept.
  filters_.species.clear();
  fill_choices();
  refresh();
}

void NationalScreen::fill_choices() {
  if (server_) {
    want_choices_ = true;  // asked with the figures, by refresh()
    return;
  }
  // sources_ is dereferenced unchecked. That holds because switching to the local source goes
  // through reset(), which loads it before calling here.
  const auto deps = decision::department_choices(*sources_, filters_);
  const auto communes = decision::commune_choices(*sources_, filters_);
  const auto species = decision::species_choices(*sources_, filters_);
  set_choices(departement_, QStringLiteral("Tous les départements"), deps, filters_.departement);
  set_choices(commune_, QStringLiteral("Toutes les communes"), communes, filters_.commune);
  set_choices(species_, QStringLiteral("Toutes les espèces"), species, filters_.species);
}

// Brings the sector buttons in line with filters_, then redraws at once from local data or sends a
// question whose answer redraws later.
void NationalScreen::refresh() {
  for (std::size_t i = 0; i < sector_buttons_.size(); ++i) {
    bool on = decision::crop_sectors()[i].id == filters_.sector;
    // Set for each button, because a click on the active sector would otherwise leave it
    // unchecked.
    sector_buttons_[i]->setChecked(on);
    sector_buttons_[i]->setProperty("class", on ? "primary" : "");
    // Style rules that depend on the class property are applied again only when the widget is
    // polished anew.
    sector_buttons_[i]->style()->unpolish(sector_buttons_[i]);
    sector_buttons_[i]->style()->polish(sector_buttons_[i]);
  }
  if (server_) {
    ask_server();
    return;
  }
  show_view(decision::national_view(*sources_, filters_));
}

// Draws a view whatever its source. It must run on the interface thread, and reads server_ and
// filters_ as they are now, which is why outdated answers are dropped before reaching it.
void NationalScreen::show_view(const decision::NationalView& view) {
  // Exactly one of the two blocks is visible. For the processing sector the method returns early,
  // leaving the hidden figures as they were until the next ordinary view refills them.
  transformation_->setVisible(view.transformation);
  figures_->setVisible(!view.transformation);
  if (view.transformation) {
    transformation_box_->setText(
        QString::fromUtf8(server_ ? "%1 opération(s) de transformation présentes dans les registres des structures "
                                    "(non ventilés géographiquement)."
                                  : "%1 opération(s) de transformation présentes dans le registre local "
                                    "(non ventilés géographiquement).")
            .arg(static_cast<qulonglong>(view.transformation_lots)));
    return;
  }
  std::vector<TileData> tiles;
  for (const auto& t : view.tiles) tiles.push_back({qs(t.label), qs(t.value), qs(t.caption), qs(t.icon)});
  tiles_->set_tiles(tiles);

  // Each table has its own notice, and one of the pair is shown depending on whether there are
  // rows.
  auto fill = [](FigureTable* table, QLabel* empty, const std::vector<decision::NamedFigure>& rows) {
    std::vector<QStringList> texts;
    for (const auto& row : rows) texts.push_back({qs(row.name), qs(row.shown)});
    table->set_rows(texts);
    table->setVisible(!rows.empty());
    empty->setVisible(rows.empty());
  };
  fill(harvests_, harvests_empty_, view.harvests);
  fill(areas_, areas_empty_, view.areas);

  std::vector<Bar> bars;
  std::vector<QStringList> region_rows;
  for (const auto& reg : view.regions) {
    // Formatted once, so the table cell and the text of the bar cannot differ; the bar's length
    // uses the unrounded value.
    const QString area = qs(model::format_number(reg.area, 2));
    region_rows.push_back({qs(reg.region), QString::number(static_cast<qulonglong>(reg.growers)),
                           QString::number(static_cast<qulonglong>(reg.farms)), area, qs(reg.coverage())});
    bars.push_back({qs(reg.region), reg.area, area});
  }
  regions_->set_rows(region_rows);
  // The items can be coloured only after set_rows() has created them. Rows follow view.regions, so
  // r finds the region whose has_data() decides between green and brown.
  for (int r = 0; r < static_cast<int>(view.regions.size()); ++r)
    regions_->item(r, 4)->setForeground(view.regions[static_cast<std::size_t>(r)].has_data() ? QColor(0x27, 0x73, 0x4e)
                                                                                             : QColor(0x8a, 0x5a, 0x2b));
  coverage_->set_bars(std::move(bars));

  stock_line_->setText(qs(view.stock_line));
  QStringList alerts;
  for (const auto& a : view.stock_alerts) alerts << qs(a);
  // The reassuring line is added only for the whole country. With a territorial filter and no
  // alerts the list stays empty, and the label is hidden below instead of claiming that nothing
  // was found.
  if (!filters_.territorial() && view.stock_alerts.empty())
    alerts << QStringLiteral("Aucune alerte détectée selon les seuils enregistrés.");
  stock_alerts_->setText(alerts.join('\n'));
  stock_alerts_->setVisible(!alerts.isEmpty());
}

}  // namespace jardinor::ui
