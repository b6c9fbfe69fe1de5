/*
 * Shows the stock lines as a register with a movement history card below it. A description made of
 * callbacks supplies the rows, tiles, filter and actions; the actions open forms that call back
 * into the screen once a change is stored. That callback refreshes the register, whose refreshed
 * signal then rebuilds the history from the lines now shown. The history widgets and the signal
 * connection must exist before the first refresh.
 */
#include "ui/commerce/stocks_screen.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/commerce/stocks.h"
#include "core/store/keys.h"
#include "ui/commerce/stock_forms.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

namespace {

// Handlers run only while the screen lives (the description is the screen’s own);
// the forms they open may outlive it, so they refresh through a guarded pointer.
RegisterDescription stocks_description(AppContext& ctx, StocksScreen* self) {
  // Called while the base class is still being constructed, so `self` may only be stored in the
  // callbacks here, not used.
  RegisterDescription s;
  s.object_name = "stocksScreen";
  s.eyebrow = QStringLiteral("STOCKS ET MAGASINS");
  s.title = QStringLiteral("Stocks");
  s.lead = QStringLiteral(
      "Récoltes, intrants, produits phytosanitaires et fournitures : chaque changement de quantité passe par un "
      "mouvement motivé.");
  s.add_label = QStringLiteral("+ Nouveau stock");
  s.key = keys::stocks;
  s.columns = {{QStringLiteral("Code"), {}, 110},       {QStringLiteral("Produit"), {}, 0},
               {QStringLiteral("Catégorie"), {}, 120},  {QStringLiteral("Quantité"), {}, 120},
               {QStringLiteral("Emplacement"), {}, 170}, {QStringLiteral("Alerte"), {}, 150}};
  // Depends on the line alone, without look-ups, so rows can be drawn at any time. The alerte flag
  // picks the badge's colour, the core row its text.
  s.row_cells = [](const Record& line) {
    const auto row = commerce::stock_row(line);
    return std::vector<Cell>{text_cell(qs(row.code), {}, true),
                             text_cell("📦 " + qs(row.produit), qs(row.detail), true),
                             text_cell(qs(row.categorie)),
                             text_cell(qs(row.quantite), {}, true),
                             text_cell(qs(row.emplacement)),
                             badge_cell(qs(row.badge), row.alerte ? theme::badge_warning : theme::badge_ok)};
  };
  // `after` is a factory: it is called at each click and returns the callback for that form. The
  // QPointer has to be made at that point, because `self` is not yet a constructed QObject while
  // this description is built. It turns null when the screen is destroyed, so a form finishing
  // later refreshes nothing.
  auto after = [self] {
    return [screen = QPointer<StocksScreen>(self)] {
      if (screen) screen->refresh();
    };
  };
  // Each action passes the line's id, so the form looks the line up again in the collection
  // instead of holding on to the row's record.
  s.actions = {
      RowAction{"move", QStringLiteral("Mouvement"), false, {}, {},
                [&ctx, after](const Record& line) { open_movement_form(ctx, qs(text_of(line, "id")), after()); }, {}},
      RowAction{"edit", QStringLiteral("Modifier"), false, {}, {},
                [&ctx, after](const Record& line) {
                  // The form starts from the values of the clicked line, and the non-empty id
                  // makes it an edit.
                  open_stock_form(ctx, commerce::stock_form_from(line), qs(text_of(line, "id")), after());
                },
                {}},
      RowAction{"delete", QStringLiteral("Supprimer"), true, {}, {},
                [&ctx, after](const Record& line) { confirm_stock_deletion(ctx, qs(text_of(line, "id")), after()); }, {}},
  };
  s.search_placeholder = QStringLiteral("Rechercher par produit, code, catégorie ou emplacement…");
  // Only the query text of the search state takes part in the filter.
  s.filter = [](const Collection& lines, const SearchState& search) { return commerce::stock_filter(lines, search.query); };
  s.tiles = [](const Collection& lines) { return commerce::stock_cards(lines); };
  s.empty = [](const Collection& lines) { return commerce::stock_empty_state(lines.size()); };
  // Both cases pass an empty id and so create a line; they differ only in the values the form
  // starts with. Other requests open nothing.
  s.open = [&ctx, after](const OpenRequest& request) {
    if (request.kind == OpenRequest::New) open_stock_form(ctx, commerce::new_stock_form(), {}, after());
    else if (request.kind == OpenRequest::Variant && request.variant == "input")
      open_stock_form(ctx, commerce::new_input_stock_form(), {}, after());
  };
  return s;
}

}  // namespace

StocksScreen::StocksScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent)
    : RegisterScreen(ctx, stocks_description(ctx, this), parent) {
  auto* history = new Card;
  history_title_ = make_label({}, "cardTitle");
  history_title_->setObjectName("historyTitle");
  history->body()->addWidget(history_title_);
  history_ = new RecordTable;
  history_->setObjectName("movementHistory");
  history_->set_empty_text(QStringLiteral("Aucun mouvement enregistré."));
  history_->set_columns({{QStringLiteral("Date"), {}, 175},
                         {QStringLiteral("Article"), {}, 0},
                         {QStringLiteral("Type"), {}, 100},
                         {QStringLiteral("Quantité"), {}, 110},
                         {QStringLiteral("Avant"), {}, 80},
                         {QStringLiteral("Après"), {}, 80},
                         {QStringLiteral("Motif"), {}, 0}});
  history->body()->addWidget(history_);
  body()->addWidget(history);
  // Connected before the refresh below, so the history is filled on opening as well. The table and
  // title must already exist, since refresh_history() uses them unchecked.
  connect(this, &RegisterScreen::refreshed, this, &StocksScreen::refresh_history);
  refresh();
  // The request comes after the first refresh, so a form it opens appears over a loaded screen.
  handle(OpenRequest::from(request));
}

void StocksScreen::refresh_history() {
  auto moves = ctx().collections().get(keys::mouvements);
  // Each movement shows its line's current unit: the look-ups follow the lines shown now.
  auto lookups = std::make_shared<commerce::MovementLookups>(commerce::movement_lookups(*list()));
  auto lines = list();  // keeps the lines the look-ups point into alive
  // The callback owns a share of both the look-ups and the lines, so they live as long as rows may
  // be drawn. Each refresh installs a new callback, which releases the previous pair.
  history_->model()->set_row_cells([lookups, lines](const Record& m) {
    const auto row = commerce::movement_row(*lookups, m);
    return std::vector<Cell>{text_cell(qs(row.date)),     text_cell(qs(row.article)), text_cell(qs(row.type)),
                             text_cell(qs(row.quantite)), text_cell(qs(row.avant)),   text_cell(qs(row.apres)),
                             text_cell(qs(row.motif))};
  });
  // Counts the stored movements, not the lines matched by the register's search.
  history_title_->setText(qs(commerce::movement_history_title(moves->size())));
  // The history is not filtered: every position is listed in stored order. With no movement the
  // list is empty and the table falls back to its empty text.
  std::vector<size_t> all(moves->size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  history_->set_view(moves, std::move(all));
}

}  // namespace jardinor::ui
