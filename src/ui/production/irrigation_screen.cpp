/*
 * Shows, plot by plot, the water given over 7 days against the need, and lets the user record a
 * watering or look through past ones. A refresh computes one board for all plots and indexes its
 * rows by plot record; the cells, tiles, filter and history action then read that board, so it
 * must exist before any of them runs. open_form starts from a plot and saves through
 * save_watering, while open_history lists a plot's waterings with a curve and allows deletion.
 */
#include "ui/production/irrigation_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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

IrrigationScreen::IrrigationScreen(AppContext& ctx, const QVariantMap& request)
    : RegisterScreen(ctx, describe(this)) {
  // today_ is set before refresh because on_refresh passes it to irrigation_board; refresh in turn
  // comes before handle because open_form reads board_.
  today_ = model::today_iso();
  auto* note = make_label(qs(irrigation_note()), "lead");
  note->setWordWrap(true);
  body()->addWidget(note);
  refresh();
  handle(OpenRequest::from(request));
}

// Plots are matched by address, so plot must come from the list the board was built from. The
// result is null for a plot the board does not hold, and it should not be kept across a refresh,
// which replaces the board.
const PlotIrrigation* IrrigationScreen::row_of(const Record& plot) const {
  auto it = by_plot_.find(&plot);
  return it == by_plot_.end() ? nullptr : &board_->rows[it->second];
}

RegisterDescription IrrigationScreen::describe(IrrigationScreen* self) {
  // The base class is still being built at this point, so self may be captured but not
  // dereferenced.
  RegisterDescription s;
  s.object_name = "irrigationScreen";
  s.eyebrow = QStringLiteral("GESTION DE L’EAU");
  s.title = QStringLiteral("Irrigation");
  s.lead = QStringLiteral(
      "Arrosages par parcelle : volume, durée et mode. Comparaison de l’eau apportée sur 7 jours avec le besoin "
      "indicatif des cultures en place. L’eau est souvent le premier facteur limitant en maraîchage.");
  s.add_label = QStringLiteral("+ Nouvel arrosage");
  s.key = keys::parcelles;
  s.columns = {{QStringLiteral("Parcelle"), {}, 0},        {QStringLiteral("Surface cultivée"), {}, 110},
               {QStringLiteral("Dernier arrosage"), {}, 130}, {QStringLiteral("Apporté (7 j)"), {}, 100},
               {QStringLiteral("Besoin (7 j)"), {}, 100},  {QStringLiteral("Couverture"), {}, 90},
               {QStringLiteral("État"), {}, 110}};
  s.row_cells = [self](const Record& plot) {
    const PlotIrrigation* row = self->row_of(plot);
    // Seven blank cells, one per column, so that a plot missing from the board still gives a full
    // row.
    if (!row) return std::vector<Cell>(7);
    IrrigationRowTexts t = irrigation_row(*row);
    Cell last = t.dernier.empty() ? badge_cell(QStringLiteral("Aucun"), theme::neutral_badge)
                                  : text_cell(qs(t.dernier), qs(t.dernier_detail));
    // The colours are picked by the French text from irrigation_row, so the labels must match
    // exactly. "Déficit" fails the first two tests and takes the third pair; a label not listed
    // here falls through to the neutral badge.
    const Tag tag = t.etat == "Bon"         ? Tag{theme::green_light, theme::green}
                    : t.etat == "À arroser" ? Tag{hex("#fce9e5"), hex("#a43929")}
                    : t.etat == "Déficit"   ? Tag{hex("#fff3df"), hex("#805310")}
                                            : Tag{theme::neutral_badge, {}};
    return std::vector<Cell>{text_cell(qs(t.parcelle), qs(t.parcelle_detail), true),
                             text_cell(qs(t.cultivee)),
                             last,
                             text_cell(qs(t.apporte)),
                             text_cell(qs(t.besoin)),
                             text_cell(qs(t.couverture)),
                             tag_cell(qs(t.etat), tag)};
  };
  s.actions = {RowAction{"water", QStringLiteral("Arroser"), false, {}, {},
                         [self](const Record& p) { self->open_form(text_of(p, "id")); }},
               RowAction{"history", QStringLiteral("Historique"), false, {},
                         [self](const Record& p) {
                           const PlotIrrigation* row = self->row_of(p);
                           return row && row->count > 0;
                         },
                         [self](const Record& p) { self->open_history(text_of(p, "id")); }}};
  s.on_refresh = [self](const store::SharedCollection&) {
    self->board_ = irrigation_board(self->ctx().collections(), self->today_);
    // The index is rebuilt with the board, since its addresses and positions mean nothing for
    // another one. If rows[2] describes a plot, that plot's address maps to 2.
    self->by_plot_.clear();
    for (size_t i = 0; i < self->board_->rows.size(); ++i) self->by_plot_[self->board_->rows[i].plot] = i;
  };
  s.tiles = [self](const Collection&) { return self->board_->cards; };
  // The board, not the list or the search text, decides which plots are shown and in what order.
  s.filter = [self](const Collection&, const SearchState&) {
    std::vector<size_t> out;
    for (const auto& r : self->board_->rows) out.push_back(r.position);
    return out;
  };
  s.empty = [](const Collection&) { return irrigation_empty_state(); };
  // An Edit request carries a plot id, yet what opens is a new watering for that plot. Other kinds
  // pass an empty id and leave the choice to open_form.
  s.open = [self](const OpenRequest& r) { self->open_form(r.kind == OpenRequest::Edit ? ss(r.id) : std::string()); };
  s.messages_stay = true;
  return s;
}

void IrrigationScreen::open_form(const std::string& plot_id) {
  auto plots = ctx().collections().get(keys::parcelles);
  const Record* plot = plot_id.empty() ? nullptr : find_by_id(*plots, plot_id);
  // With no id, or one that is not found, the form starts on the first plot of the board. If the
  // board is empty too, new_watering_form receives null.
  if (!plot && !board_->rows.empty()) plot = board_->rows.front().plot;
  WateringForm f = new_watering_form(plot, today_);
  auto* form = new FormDialog(ctx().dialog_host(), QStringLiteral("MODULE IRRIGATION"), QStringLiteral("Nouvel arrosage"));
  form->setObjectName("wateringForm");
  auto* plot_box = choice_with_ids(QStringLiteral("Choisir une parcelle"), watering_plot_choices(*plots), f.parcelleId);
  form->add_field("parcelleId", QStringLiteral("Parcelle"), plot_box, false, true);
  form->add_field("date", QStringLiteral("Date"), new DateField(f.date));
  form->add_text("heure", QStringLiteral("Heure"), qs(f.heure));
  form->add_text("volume", QStringLiteral("Volume d’eau (litres)"), qs(f.volume));
  form->add_text("duree", QStringLiteral("Durée (minutes)"), qs(f.duree));
  auto* mode = form->add_choice("mode", QStringLiteral("Mode"), qlist(model::irrigation_methods()), qs(f.mode));
  form->add_field("observations", QStringLiteral("Observations"),
                  long_text_field({}, QStringLiteral("Ex. 40 arrosoirs de 15 L, motopompe 1 h, sol encore humide")),
                  false, true);
  form->set_submit_text(QStringLiteral("Enregistrer l’arrosage"));
  // Another plot brings its own irrigation method.
  connect(plot_box, &QComboBox::currentIndexChanged, form, [this, plot_box, mode] {
    // Connected after the initial choice, so opening the form keeps the mode from
    // new_watering_form. A later change of plot replaces a mode the user had picked.
    if (const Record* p = find_by_id(*ctx().collections().get(keys::parcelles), ss(choice_value(plot_box))))
      mode->setCurrentText(qs(watering_mode_of(*p)));
  });
  connect(form, &FormDialog::submitted, this, [this, form, plot_box] {
    // This f hides the outer one, which held the starting values; it is read from the widgets at
    // submit. The screen is the connection's context object, so Qt drops the handler if the screen
    // is destroyed first.
    WateringForm f;
    f.parcelleId = ss(choice_value(plot_box));
    f.date = qobject_cast<DateField*>(form->field("date"))->value();
    f.heure = ss(form->text("heure").trimmed());
    f.volume = number_text_for_core(form->text("volume"));
    f.duree = number_text_for_core(form->text("duree"));
    f.mode = ss(form->text("mode"));
    f.observations = ss(form->text("observations"));
    show_outcome(save_watering(ctx().collections(), f, today_), form);
  });
  form->open();
}

void IrrigationScreen::open_history(const std::string& plot_id) {
  const Record* plot = find_by_id(*ctx().collections().get(keys::parcelles), plot_id);
  // Held for the whole method because list points into this collection.
  auto waterings = ctx().collections().get(keys::irrigation);
  auto list = plot_waterings(*waterings, plot_id);
  std::vector<PanelRow> rows;
  for (const Record* w : list) {
    WateringHistoryRow h = watering_history_row(*w);
    // The id identifies the row, and the six cells follow the order of the six headings below.
    rows.push_back(PanelRow{text_of(*w, "id"),
                            {text_cell(qs(h.code), {}, true), text_cell(qs(h.date)), text_cell(qs(h.volume)),
                             text_cell(qs(h.duree)), text_cell(qs(h.mode)), text_cell(qs(h.observations))}});
  }
  // The ui:: prefix is needed because the member open_history hides the free function of that
  // name. If the plot is not found, the title is empty and the history still opens.
  ui::open_history(this, HistoryDescription{
                             "wateringHistory",
                             QStringLiteral("HISTORIQUE DES ARROSAGES"),
                             plot ? qs(text_of(*plot, "nom")) : QString(),
                             QStringLiteral("Litres apportés par jour"),
                             growth_curve_view(litres_curve(list)),
                             {QStringLiteral("Code"), QStringLiteral("Date"), QStringLiteral("Volume"),
                              QStringLiteral("Durée"), QStringLiteral("Mode"), QStringLiteral("Observations")},
                             std::move(rows),
                             waterings,
                             QStringLiteral("Irrigation"),
                             [](const Record& w) { return watering_deletion_question(w); },
                             [this](const std::string& id) { return delete_watering(ctx().collections(), id); }});
}

}  // namespace jardinor::ui
