/*
 * Builds the offline map screen and keeps its panels in step with one shared state, scene_, which
 * the canvas holds by reference. Buttons, clicks and searches change scene_ and then call the
 * refresh methods for the parts concerned; refresh_view comes last, as it recomputes the view and
 * asks for a repaint. Plots come from the register through reread_plots, while packs and contours
 * are read from storage by their own methods. The constructor must create the widgets before
 * loading anything, because the loading methods write straight into them.
 */
#include "ui/territory/map_screen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "core/gis/contours.h"
#include "core/gis/map_view.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/keys.h"
#include "ui/kit/app_context.h"
#include "ui/kit/message_box.h"
#include "ui/kit/record_table.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The map layers are kept beside the collections: a collections path of "/data/garden.db" gives
// "/data". A bare file name gives an empty string.
std::string store_folder(AppContext& ctx) {
  return std::filesystem::path(ctx.collections().path()).parent_path().string();
}

// The labels, the object names below and the fields in switch_slot share one order, index 0 to 8.
// A new switch must be put at the same place in all three, and the loop count in build_controls
// raised. import_contour_file also counts on contours being at index 1.
const char* kSwitchLabels[] = {"Afficher les noms sur la carte", "Afficher les contours", "Régions et limites",
                               "Noms des régions",           "Départements (ADM2)",  "Noms des départements (zoom)",
                               "Routes",                     "Villages",            "Parcelles"};
const char* kSwitchNames[] = {"switchNames",   "switchContours", "switchRegions",  "switchRegionNames", "switchDepartments",
                              "switchDepartmentNames", "switchRoads", "switchVillages", "switchPlots"};

// Returns the address of the flag inside sw, so writing through it changes the scene itself. Index
// 3, for example, gives region_names. There is no range check: i must lie between 0 and 8.
bool* switch_slot(MapSwitches& sw, int i) {
  bool* fields[] = {&sw.names,       &sw.contours,         &sw.regions, &sw.region_names, &sw.departments,
                   &sw.department_names, &sw.roads,       &sw.villages, &sw.plots};
  return fields[i];
}

}  // namespace

MapScreen::MapScreen(AppContext& ctx, const QVariantMap&) : ctx_(ctx), layers_(store_folder(ctx)) {
  setObjectName("mapScreen");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);

  auto* header = new ScreenHeader("INFRASTRUCTURES · HORS LIGNE", "Carte SIG",
                                  "Visualisation des parcelles maraîchères géolocalisées, sans connexion Internet.");
  auto* refresh_button = make_button("↻ Actualiser les parcelles");
  refresh_button->setObjectName("refreshPlots");
  header->add_action(refresh_button);
  layout->addWidget(header);
  tiles_ = new TileRow(this, 4);
  layout->addWidget(tiles_);

  auto* map_card = new Card("Carte géographique hors ligne");
  map_card->setObjectName("mapCard");
  map_card->body()->addWidget(
      make_label("Fond GeoJSON local facultatif (routes, localités, limites) · aucun accès Internet.", "lead"));
  auto* row = new QHBoxLayout();
  row->setSpacing(16);
  row->addWidget(build_controls(), 3);
  row->addWidget(build_side_panels(), 1);
  map_card->body()->addLayout(row);
  layout->addWidget(map_card);

  selection_box_ = new Card("Parcelle sélectionnée");
  selection_box_->setObjectName("selectedPlot");
  selection_label_ = make_label("");
  selection_label_->setObjectName("selectedPlotText");
  selection_label_->setWordWrap(true);
  static_cast<Card*>(selection_box_)->body()->addWidget(selection_label_);
  layout->addWidget(selection_box_);

  auto* table_card = new Card("Parcelles et coordonnées");
  table_ = new RecordTable();
  table_->setObjectName("recordTable");
  table_->setMinimumHeight(260);
  table_->set_empty_text("Aucune parcelle enregistrée.");
  // Empty when the plot has no usable position. The coordinate columns, the GPS state and the row
  // action all use it, so they agree on which plots are geolocated.
  auto gps = [](const Record& r) { return gis::plot_position(r); };
  // The row action at the end names its column by position, 5 counted from zero. Adding or moving
  // a column before "État GPS" means changing that number too.
  table_->set_columns(
      {Column{"Code", [](const Record& r) { return Cell{q(text_of(r, "code"))}; }, 110},
       Column{"Parcelle", [](const Record& r) { return Cell{q(text_of(r, "nom"))}; }, 0},
       Column{"Surface",
              [](const Record& r) { return Cell{q(model::format_number(number_of(r, "surface")) + " m²")}; }, 120},
       Column{"Latitude",
              [gps](const Record& r) {
                auto p = gps(r);
                return Cell{p ? q(model::js_number(p->lat)) : QString("—")};
              },
              120},
       Column{"Longitude",
              [gps](const Record& r) {
                auto p = gps(r);
                return Cell{p ? q(model::js_number(p->lon)) : QString("—")};
              },
              120},
       Column{"État GPS",
              [gps](const Record& r) { return Cell{gps(r) ? QString() : QString("À renseigner dans Parcelles")}; },
              200}},
      // "Voir le point" sits in the "État GPS" column of a geolocated plot.
      {RowAction{"show", "Voir le point", false, [gps](const Record& r) { return gps(r).has_value(); }, {},
                 [this](const Record& r) { select_plot(q(text_of(r, "id"))); }, {}, 5}});
  table_card->body()->addWidget(table_);
  layout->addWidget(table_card);
  layout->addStretch(1);

  connect(refresh_button, &QPushButton::clicked, this, [this] {
    // refresh works from the plots held in memory, so the register has to be reread first for
    // changes made there to show.
    reread_plots();
    scene_.selected_plot.clear();
    gis::reset_view(scene_.state);
    refresh();
  });

  // The order matters: plots first, then the background, then refresh, which needs both to fill
  // the tiles, the panels and the view line.
  reread_plots();
  load_layers_at_opening();
  refresh();
}

MapScreen::~MapScreen() = default;

// Builds the switches, the view buttons, the canvas and the pack controls. The box has no parent
// yet; the layout it is added to gives it one. Labels and status lines start empty and are filled
// by the refresh methods.
QWidget* MapScreen::build_controls() {
  auto* box = new QWidget();
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);

  auto* grid = new QGridLayout();
  for (int i = 0; i < 9; ++i) {
    auto* check = new QCheckBox(kSwitchLabels[i]);
    check->setObjectName(kSwitchNames[i]);
    // Matches the defaults of MapSwitches, which are all true. It is done before connecting
    // because the handler calls refresh_view, and the canvas and the view line it uses don't exist
    // yet.
    check->setChecked(true);
    // The flag is written first, since both refreshes read the scene. The layers panel is redone
    // as well because its region and department counts come from the labels of the shown layers.
    connect(check, &QCheckBox::toggled, this, [this, i](bool on) {
      *switch_slot(scene_.sw, i) = on;
      refresh_view();
      refresh_layers_panel();
    });
    // Pushed in loop order, so switches_[i] is the box for flag i.
    switches_.push_back(check);
    // Fills a grid of three by three, row by row: switch 5 goes to row 1, column 2.
    grid->addWidget(check, i / 3, i % 3);
  }
  v->addLayout(grid);
  v->addWidget(make_label("Navigation : cliquer-glisser pour déplacer · molette à sensibilité réduite · boutons +, − et "
                          "recentrage dans la carte · double-clic pour agrandir.",
                          "lead"));

  auto* buttons = new QHBoxLayout();
  whole_background_ = make_button("Voir tout le Niger");
  whole_background_->setObjectName("viewBackground");
  whole_plots_ = make_button("Voir les parcelles");
  whole_plots_->setObjectName("viewPlots");
  auto* reset = make_button("Recentrer et réinitialiser");
  reset->setObjectName("resetView");
  buttons->addWidget(whole_background_);
  buttons->addWidget(whole_plots_);
  buttons->addWidget(reset);
  buttons->addStretch(1);
  v->addLayout(buttons);
  connect(whole_background_, &QPushButton::clicked, this, &MapScreen::show_whole_background);
  connect(whole_plots_, &QPushButton::clicked, this, &MapScreen::show_plots);
  // Calls reset_view alone, whereas the two other buttons also choose the mode and clear the
  // contour and locality focus.
  connect(reset, &QPushButton::clicked, this, [this] {
    gis::reset_view(scene_.state);
    refresh_view();
  });

  // The canvas works on scene_ itself, not on a copy, so a change made here is drawn at the next
  // paint without being passed on.
  canvas_ = new MapCanvas(scene_);
  v->addWidget(canvas_);
  // The canvas has already updated the shared view state when it zooms or pans, so a repaint is
  // enough and the panels are left alone.
  connect(canvas_, &MapCanvas::view_changed, this, [this] { canvas_->update(); });
  connect(canvas_, &MapCanvas::plot_clicked, this, &MapScreen::select_plot);
  connect(canvas_, &MapCanvas::place_clicked, this, &MapScreen::choose_locality);

  auto* packs = new QHBoxLayout();
  add_pack_ = make_button("Ajouter un pack GeoJSON local", "primary");
  add_pack_->setObjectName("addPack");
  active_pack_label_ = make_label("Pack actif");
  active_pack_ = new QComboBox();
  active_pack_->setObjectName("activePack");
  remove_pack_ = make_button("Retirer ce pack", "danger");
  remove_pack_->setObjectName("removePack");
  packs->addWidget(add_pack_);
  packs->addWidget(active_pack_label_);
  packs->addWidget(active_pack_, 1);
  packs->addWidget(remove_pack_);
  v->addLayout(packs);
  pack_line_ = make_label("");
  pack_line_->setObjectName("packLine");
  v->addWidget(pack_line_);
  layer_status_ = new StatusLine();
  layer_status_->setObjectName("layerStatus");
  v->addWidget(layer_status_);
  view_line_ = make_label("");
  view_line_->setObjectName("viewLine");
  view_line_->setWordWrap(true);
  v->addWidget(view_line_);
  auto* notice = make_label(
      "Les données du fond proviennent uniquement du fichier GeoJSON importé. Distances, surfaces et limites foncières "
      "non certifiées. Un point représente les coordonnées déclarées, pas le périmètre de la parcelle. Les points "
      "d’eau sont affichés en bleu.",
      "lead");
  notice->setWordWrap(true);
  v->addWidget(notice);

  connect(add_pack_, &QPushButton::clicked, this, [this] {
    message_box::choose_file_to_open(this, "Ajouter un pack GeoJSON local", "GeoJSON (*.geojson *.json)",
                       [this](const QString& path) { import_layer_file(path); });
  });
  // activated fires when the user picks an entry, not when code changes the index.
  // finish_active_change can therefore refill the box without starting select_pack again. The
  // entry's data holds the pack key, as the label is only for display.
  connect(active_pack_, &QComboBox::activated, this, [this](int index) {
    select_pack(active_pack_->itemData(index).toString());
  });
  connect(remove_pack_, &QPushButton::clicked, this, &MapScreen::remove_active_pack);
  return box;
}

// Builds the locality search, the contour list and the overlay boxes, kept between 340 and 420
// pixels wide beside the map. The variable parts are empty layouts here: refresh_localities,
// refresh_contours and refresh_layers_panel clear and refill them.
QWidget* MapScreen::build_side_panels() {
  auto* box = new QWidget();
  box->setMinimumWidth(340);
  box->setMaximumWidth(420);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);

  v->addWidget(make_label("Rechercher une localité", "overline"));
  locality_query_ = new QLineEdit();
  locality_query_->setObjectName("localitySearch");
  locality_query_->setPlaceholderText("Nom du village...");
  v->addWidget(locality_query_);
  locality_count_ = make_label("");
  locality_count_->setObjectName("localityCount");
  v->addWidget(locality_count_);
  locality_results_ = new QWidget();
  locality_results_layout_ = new QVBoxLayout(locality_results_);
  locality_results_layout_->setContentsMargins(0, 0, 0, 0);
  v->addWidget(locality_results_);
  locality_box_ = new QWidget();
  locality_box_->setObjectName("selectedLocality");
  auto* lb = new QVBoxLayout(locality_box_);
  lb->setContentsMargins(0, 0, 0, 0);
  locality_name_label_ = make_label("");
  locality_gps_label_ = make_label("");
  auto* back = make_button("Retour à la vue générale");
  back->setObjectName("localityBack");
  lb->addWidget(locality_name_label_);
  lb->addWidget(locality_gps_label_);
  lb->addWidget(back);
  v->addWidget(locality_box_);
  // textEdited fires for typing only. choose_locality can thus put the chosen name in the field
  // without setting off a search from here.
  connect(locality_query_, &QLineEdit::textEdited, this, [this] { refresh_localities(); });
  connect(back, &QPushButton::clicked, this, [this] {
    // The flag drives the panel and the focus drives the view, so both are cleared together;
    // otherwise one would still show the locality the other has left.
    locality_selected_ = false;
    scene_.state.locality.reset();
    gis::reset_view(scene_.state);
    refresh_localities();
    refresh_view();
  });

  v->addSpacing(10);
  v->addWidget(make_label("Contours GPS des parcelles", "overline"));
  auto* import_contour = make_button("Importer un contour de parcelle (GeoJSON)");
  import_contour->setObjectName("importContour");
  v->addWidget(import_contour);
  connect(import_contour, &QPushButton::clicked, this, [this] {
    message_box::choose_file_to_open(this, "Importer un contour de parcelle (GeoJSON)", "GeoJSON (*.geojson *.json)",
                       [this](const QString& path) { import_contour_file(path); });
  });
  // Holds one block per contour, each with its measure line and its two buttons.
  contour_lines_ = new QVBoxLayout();
  v->addLayout(contour_lines_);
  contour_status_ = new StatusLine();
  contour_status_->setObjectName("contourStatus");
  v->addWidget(contour_status_);
  auto* note = make_label(
      "Un fichier GeoJSON par parcelle, avec un seul polygone et la propriété « code » (ex. PAR-0001). Mesure "
      "indicative non cadastrale ; surface du registre non modifiée.",
      "lead");
  note->setWordWrap(true);
  v->addWidget(note);

  v->addSpacing(10);
  v->addWidget(make_label("Régions et départements", "overline"));
  auto* help = make_label(
      "Cochez un pack pour le superposer au pack actif, sans supprimer ni remplacer les données enregistrées.", "lead");
  help->setWordWrap(true);
  v->addWidget(help);
  overlay_checks_ = new QVBoxLayout();
  v->addLayout(overlay_checks_);
  layers_summary_ = make_label("");
  layers_summary_->setObjectName("layersSummary");
  layers_summary_->setWordWrap(true);
  v->addWidget(layers_summary_);
  v->addStretch(1);
  return box;
}

// Rereads the plots from the register without touching any widget. plots_ keeps the whole list for
// the table and the tiles, while the scene gets only the geolocated plots, the ones that can be
// drawn. Both are replaced together so that they describe the same register.
void MapScreen::reread_plots() {
  plots_ = gis::map_plots(*ctx_.collections().get(keys::parcelles));
  scene_.plots = gis::geolocated(plots_);
}

// Redoes every panel from the plots in memory; call reread_plots before it if the register may
// have changed. The contours, by contrast, are reread here from the collections.
void MapScreen::refresh() {
  gis::MapTiles t = gis::map_tiles(plots_);
  tiles_->set_tiles({{"Parcelles", q(std::to_string(t.plots)), "dans le registre", ""},
                     {"Géolocalisées", q(std::to_string(t.geolocated)), "positions GPS valides", ""},
                     {"Sans GPS", q(std::to_string(t.missing)), "à compléter dans Parcelles", ""},
                     {"Surface géolocalisée", q(model::format_number(t.surface) + " m²"),
                      "surface déclarée, non mesurée", ""}});
  table_->set_rows(plots_);
  // Reread before refresh_contours and refresh_view, which both use this list.
  scene_.contours = gis::readable_contours(*ctx_.collections().get(keys::contoursSig));
  refresh_localities();
  refresh_contours();
  refresh_layers_panel();
  refresh_selection();
  refresh_view();
}

void MapScreen::refresh_view() {
  // Only the active pack counts here: with overlays alone, or an active pack without positions,
  // the button for the whole background stays disabled.
  bool has_positions = scene_.active && !scene_.active->positions.empty();
  whole_background_->setEnabled(has_positions);
  whole_plots_->setEnabled(!scene_.plots.empty());
  // Asks the computed view rather than state.mode, so that the line tells what is really framed
  // and not just what was requested.
  bool background = scene_.view().background;
  view_line_->setText(QString("Vue active : ") + (background ? "fond du Niger" : "parcelles") +
                      ". Les coordonnées GPS sont affichées selon leur position déclarée ; les points hors cadre ne "
                      "sont pas déplacés artificiellement.");
  // Only schedules a paint, so several refreshes in one turn usually end in a single drawing.
  canvas_->update();
}

// Rebuilds the count, the matches and the box of the selected locality. It has to run after every
// change of layers, since the result buttons hold positions in the list of places as it was when
// they were made.
void MapScreen::refresh_localities() {
  auto places = scene_.places();
  locality_count_->setText(QString::number(places.size()) + " localités nommées dans le fond importé");
  clear_layout(locality_results_layout_);
  std::string query = locality_query_->text().toStdString();
  // The matches stay listed while a locality is selected: its name is in the
  // query, and the user may pick another one.
  if (!model::trim(query).empty()) {
    auto found = gis::search_localities(places, query);
    if (found.empty()) {
      locality_results_layout_->addWidget(make_label("Aucune localité correspondante dans le fond importé."));
    }
    for (const auto* p : found) {
      auto* b = make_button(q(p->name + " · " + p->kind));
      b->setObjectName("locality");
      // Looks the match up by pointer, not by name, so two villages of the same name keep their
      // own index. A match that is the third place gives 2. Were it not in the list, the index
      // would equal the size, which choose_locality refuses.
      int index = static_cast<int>(std::find(places.begin(), places.end(), p) - places.begin());
      connect(b, &QPushButton::clicked, this, [this, index] { choose_locality(index); });
      locality_results_layout_->addWidget(b);
    }
  }
  locality_box_->setVisible(locality_selected_);
  if (locality_selected_) {
    // Shown from the copies made in choose_locality, so the text doesn't depend on the layer the
    // place came from.
    locality_name_label_->setText(q("Localité : " + locality_name_));
    locality_gps_label_->setText(
        q("GPS : " + gis::format_coordinate(locality_lat_) + ", " + gis::format_coordinate(locality_lon_)));
  }
}

// Reached from a click on the map and from a search result, both giving an index into
// scene_.places(). The list is computed anew here, so the index must come from the same set of
// shown layers.
void MapScreen::choose_locality(int index) {
  auto places = scene_.places();
  // An index outside the list is ignored and leaves the view as it was.
  if (index < 0 || index >= static_cast<int>(places.size())) return;
  const gis::Place* p = places[static_cast<std::size_t>(index)];
  // Contour and locality are two rival focuses: setting one clears the other, here and in
  // focus_contour.
  scene_.state.contour.reset();
  scene_.state.locality = gis::Focus{p->lat, p->lon, 0};
  scene_.state.mode = gis::ViewMode::Fond;
  gis::reset_view(scene_.state);
  locality_selected_ = true;
  // Name and position are copied, because the place belongs to a layer that may be replaced or
  // removed while the selection is still displayed.
  locality_name_ = p->name;
  locality_lat_ = p->lat;
  locality_lon_ = p->lon;
  // setText doesn't emit textEdited, hence the explicit refresh on the next line.
  locality_query_->setText(q(p->name));
  refresh_localities();
  refresh_view();
}

void MapScreen::refresh_contours() {
  clear_layout(contour_lines_);
  for (const auto& c : scene_.contours) {
    // The handlers below capture this copy and not the record, because scene_.contours is replaced
    // whenever a contour is imported or removed.
    QString code = q(text_of(c, "code"));
    auto* line = new QWidget();
    auto* h = new QVBoxLayout(line);
    h->setContentsMargins(0, 2, 0, 2);
    auto* text = make_label(q(gis::contour_line(c)));
    text->setWordWrap(true);
    h->addWidget(text);
    auto* actions = new QHBoxLayout();
    auto* centre = make_button("Centrer " + code);
    centre->setObjectName("centreContour");
    auto* remove = make_button("Retirer ce contour", "danger");
    remove->setObjectName("removeContour");
    actions->addWidget(centre);
    actions->addWidget(remove);
    actions->addStretch(1);
    h->addLayout(actions);
    contour_lines_->addWidget(line);
    connect(centre, &QPushButton::clicked, this, [this, code] { focus_contour(code); });
    connect(remove, &QPushButton::clicked, this, [this, code] { remove_contour(code); });
  }
}

// Frames the map on the first contour bearing this code. The loop compares codes as displayed on
// the buttons; without a match nothing changes, neither the mode nor the current focus.
void MapScreen::focus_contour(const QString& code) {
  for (const auto& c : scene_.contours)
    if (q(text_of(c, "code")) == code) {
      // The focus is worked out from the contour's ring, and the mode goes to Parcelles; a
      // locality uses Fond instead. The locality focus and its flag are both dropped, then the
      // locality panel is redone so that its box disappears.
      scene_.state.contour = gis::contour_focus(gis::ring_of(c));
      scene_.state.mode = gis::ViewMode::Parcelles;
      scene_.state.locality.reset();
      locality_selected_ = false;
      gis::reset_view(scene_.state);
      refresh_localities();
      refresh_view();
      return;
    }
}

// Finds the selected plot again by its id each time, so no pointer into plots_ is kept across a
// reread. When the id is no longer found the box is hidden and its old text stays unseen.
void MapScreen::refresh_selection() {
  const Record* plot = nullptr;
  for (const auto& p : plots_)
    if (text_of(p, "id") == scene_.selected_plot) plot = &p;
  selection_box_->setVisible(plot != nullptr);
  if (plot) selection_label_->setText(q(gis::plot_summary(*plot)));
}

// Shared by the canvas and the "Voir le point" button of the table. The id goes into the scene
// before the refreshes, because refresh_selection looks the plot up by it.
void MapScreen::select_plot(const QString& id) {
  scene_.selected_plot = id.toStdString();
  scene_.state.mode = gis::ViewMode::Parcelles;
  gis::reset_view(scene_.state);
  refresh_selection();
  refresh_view();
}

// Differs from show_plots only in the mode. Any contour or locality focus is cleared first, so
// that the view computed by refresh_view rests on the mode and not on an earlier choice.
void MapScreen::show_whole_background() {
  scene_.state.mode = gis::ViewMode::Fond;
  scene_.state.contour.reset();
  scene_.state.locality.reset();
  locality_selected_ = false;
  gis::reset_view(scene_.state);
  refresh_localities();
  refresh_view();
}

void MapScreen::show_plots() {
  scene_.state.mode = gis::ViewMode::Parcelles;
  scene_.state.contour.reset();
  scene_.state.locality.reset();
  // Cleared before refresh_localities, which reads it to hide the box of the selected locality.
  locality_selected_ = false;
  gis::reset_view(scene_.state);
  refresh_localities();
  refresh_view();
}

}  // namespace jardinor::ui
