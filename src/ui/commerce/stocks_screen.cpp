#include "ui/commerce/stocks_screen.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/commerce/commerce_ui.h"
#include "ui/commerce/stock_forms.h"
#include "ui/kit/app_context.h"
#include "ui/kit/record_table.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/theme.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

using namespace commerce_ui;

StocksScreen::StocksScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName("stocksScreen");
  auto* v = new QVBoxLayout(this);
  auto* header = new ScreenHeader(QStringLiteral("STOCKS ET MAGASINS"), QStringLiteral("Stocks"),
                                  QStringLiteral("Récoltes, intrants, produits phytosanitaires et fournitures : chaque "
                                                 "changement de quantité passe par un mouvement motivé."));
  auto* create = make_button(QStringLiteral("+ Nouveau stock"), "primary");
  create->setObjectName("newStock");
  header->add_action(create);
  v->addWidget(header);
  tiles_ = new TileRow;
  v->addWidget(tiles_);

  auto* card = new Card;
  search_ = new SearchBar(QStringLiteral("Rechercher par produit, code, catégorie ou emplacement…"));
  card->body()->addWidget(search_);
  table_ = new RecordTable;
  const auto* stocks = &ctx_.data().stocks;
  auto row_of = [stocks](const Record& r) {
    size_t i = position_of(r);
    return i < stocks->size() ? commerce::stock_row((*stocks)[i]) : commerce::StockRow{};
  };
  table_->set_columns(
      {Column{QStringLiteral("Code"), [row_of](const Record& r) { return Cell{qs(row_of(r).code), {}, {}, {}, {}, {}, true}; }, 110},
       Column{QStringLiteral("Produit"),
              [row_of](const Record& r) {
                auto row = row_of(r);
                return Cell{"📦 " + qs(row.produit), qs(row.detail), {}, {}, {}, {}, true};
              }},
       Column{QStringLiteral("Catégorie"), [row_of](const Record& r) { return Cell{qs(row_of(r).categorie)}; }, 120},
       Column{QStringLiteral("Quantité"),
              [row_of](const Record& r) { return Cell{qs(row_of(r).quantite), {}, {}, {}, {}, {}, true}; }, 120},
       Column{QStringLiteral("Emplacement"), [row_of](const Record& r) { return Cell{qs(row_of(r).emplacement)}; }, 170},
       Column{QStringLiteral("Alerte"),
              [row_of](const Record& r) {
                auto row = row_of(r);
                Cell c;
                c.badge = qs(row.badge);
                c.badge_colour = row.alerte ? badge_beige : badge_green;
                return c;
              },
              150}},
      {RowAction{"move", QStringLiteral("Mouvement")}, RowAction{"edit", QStringLiteral("Modifier")},
       RowAction{"delete", QStringLiteral("Supprimer"), true}});
  card->body()->addWidget(table_);
  v->addWidget(card);

  auto* history = new Card;
  history_title_ = make_label({}, "cardTitle");
  history_title_->setObjectName("historyTitle");
  history->body()->addWidget(history_title_);
  history_ = new RecordTable;
  history_->setObjectName("movementHistory");
  history_->set_empty_text(QStringLiteral("Aucun mouvement enregistré."));
  const auto* moves = &ctx_.data().mouvements;
  auto lookups = &movement_lookups_;
  auto move_of = [moves, lookups](const Record& r) {
    size_t i = position_of(r);
    return i < moves->size() && *lookups ? commerce::movement_row(**lookups, (*moves)[i]) : commerce::MovementRow{};
  };
  history_->set_columns({Column{QStringLiteral("Date"), [move_of](const Record& r) { return Cell{qs(move_of(r).date)}; }, 150},
                         Column{QStringLiteral("Article"), [move_of](const Record& r) { return Cell{qs(move_of(r).article)}; }},
                         Column{QStringLiteral("Type"), [move_of](const Record& r) { return Cell{qs(move_of(r).type)}; }, 100},
                         Column{QStringLiteral("Quantité"), [move_of](const Record& r) { return Cell{qs(move_of(r).quantite)}; }, 110},
                         Column{QStringLiteral("Avant"), [move_of](const Record& r) { return Cell{qs(move_of(r).avant)}; }, 80},
                         Column{QStringLiteral("Après"), [move_of](const Record& r) { return Cell{qs(move_of(r).apres)}; }, 80},
                         Column{QStringLiteral("Motif"), [move_of](const Record& r) { return Cell{qs(move_of(r).motif)}; }}});
  history->body()->addWidget(history_);
  v->addWidget(history);
  v->addStretch();

  QPointer<StocksScreen> self(this);
  auto after = [self] {
    if (self) self->refresh();
  };
  connect(create, &QPushButton::clicked, this, [this, after] { open_stock_form(ctx_, commerce::new_stock_form(), {}, after); });
  connect(search_, &SearchBar::changed, this, &StocksScreen::refresh);
  connect(table_, &RecordTable::action_triggered, this, &StocksScreen::on_action);
  refresh();

  const QString form = request.value("form").toString();
  if (form == "new") open_stock_form(ctx_, commerce::new_stock_form(), {}, after);
  else if (form == "input") open_stock_form(ctx_, commerce::new_input_stock_form(), {}, after);
}

const Record* StocksScreen::line_at(int row) const {
  if (row < 0 || row >= table_->row_count()) return nullptr;
  size_t i = position_of(table_->model()->record(row));
  return i < ctx_.data().stocks.size() ? &ctx_.data().stocks[i] : nullptr;
}

void StocksScreen::on_action(const QString& action, int row) {
  const Record* line = line_at(row);
  if (!line) return;
  const QString id = qs(text_of(*line, "id"));
  QPointer<StocksScreen> self(this);
  auto after = [self] {
    if (self) self->refresh();
  };
  if (action == "move") open_movement_form(ctx_, id, after);
  else if (action == "edit") open_stock_form(ctx_, commerce::stock_form_from(*line), id, after);
  else if (action == "delete") confirm_stock_deletion(ctx_, id, after);
}

void StocksScreen::refresh() {
  const auto& d = ctx_.data();
  tiles_->set_tiles(tiles_of(commerce::stock_cards(d.stocks)));
  auto shown = commerce::stock_filter(d.stocks, to_std(search_->text()));
  table_->set_empty_text(empty_text(commerce::stock_empty_state(d.stocks.size())));
  table_->set_rows(position_rows(d.stocks, shown));
  movement_lookups_ = std::make_shared<commerce::MovementLookups>(commerce::movement_lookups(d.stocks));
  history_title_->setText(qs(commerce::movement_history_title(d.mouvements.size())));
  std::vector<size_t> all(d.mouvements.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  history_->set_rows(position_rows(d.mouvements, all));
}

}  // namespace jardinor::ui
