/*
 * Builds a register screen from its description and keeps it in step with the held collection. The
 * constructor lays out the header, tiles, search bar and table once but fills nothing in; rows
 * appear at the first refresh(). That call reads the list again, then runs the hook, the tiles and
 * the filter, and gives the table positions into that same list. A change in the search bar and a
 * successful action both lead back to refresh(). Open requests go the other way, out to the
 * description's `open`.
 */
#include "ui/kit/register_screen.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/model/text.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

// "edit" wins over "form", and its presence alone is enough, even with an empty id. Otherwise
// {"form": "new"} gives New, {"form": "sowing"} gives Variant with "sowing", and a missing or
// empty form stays Plain.
OpenRequest OpenRequest::from(const QVariantMap& request) {
  OpenRequest r;
  if (request.contains("edit")) {
    r.kind = Edit;
    r.id = request.value("edit").toString();
  } else if (const QString form = request.value("form").toString(); form == "new") {
    r.kind = New;
  } else if (!form.isEmpty()) {
    r.kind = Variant;
    r.variant = form;
  }
  return r;
}

// Writes the keys that from() reads. New and Variant share "form", so a variant named "new" would
// come back as New, and an empty one as Plain.
QVariantMap OpenRequest::to_map() const {
  switch (kind) {
    case New: return {{"form", "new"}};
    case Edit: return {{"edit", id}};
    case Variant: return {{"form", variant}};
    case Plain: break;
  }
  return {};
}

std::vector<TileData> tiles_from(const std::vector<::jardinor::Card>& cards) {
  std::vector<TileData> tiles;
  tiles.reserve(cards.size());
  for (const auto& c : cards) tiles.push_back(TileData{qs(c.title), qs(c.value), qs(c.caption), qs(c.symbol)});
  return tiles;
}

Cell badge_cell(const QString& badge, const QColor& colour) {
  Cell c;
  c.badge = badge;
  c.badge_colour = colour;
  return c;
}

Cell tag_cell(const QString& text, const Tag& tag) {
  Cell c = badge_cell(text, tag.background);
  c.badge_text_colour = tag.text;
  return c;
}

RegisterScreen::RegisterScreen(AppContext& ctx, RegisterDescription description, QWidget* parent)
    : QWidget(parent), ctx_(ctx), description_(std::move(description)) {
  // The `description` parameter has been moved from, so the body reads description_ only.
  setObjectName(description_.object_name);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 12);
  layout_->setSpacing(12);
  header_ = new ScreenHeader(description_.eyebrow, description_.title, description_.lead, this);
  layout_->addWidget(header_);
  if (!description_.add_label.isEmpty()) {
    add_ = make_button(description_.add_label, "primary");
    add_->setObjectName("addButton");
    header_->add_action(add_);
    connect(add_, &QPushButton::clicked, this, [this] {
      if (description_.open) description_.open(OpenRequest{OpenRequest::New, {}, {}});
    });
  }
  // Comes after the add button is made, because a BeforeAdd part is placed relative to add_.
  for (const HeaderButton& b : description_.header_buttons) {
    auto* button = make_button(b.label, b.style);
    button->setObjectName(b.object_name);
    add_to_header(button, b.place);
    if (b.run) connect(button, &QPushButton::clicked, this, b.run);
  }
  if (description_.tiles) {
    tiles_ = new TileRow(this);
    layout_->addWidget(tiles_);
  }
  auto* card = new Card;
  if (description_.messages_in_status_line) {
    status_ = new StatusLine(card);
    card->body()->addWidget(status_);
  }
  if (!description_.search_placeholder.isEmpty() || !description_.filters.empty()) {
    search_ = new SearchBar(description_.search_placeholder);
    if (description_.search_placeholder.isEmpty()) search_->set_filters_only();
    for (const auto& f : description_.filters) search_->add_filter(f.name, f.items, f.initial, f.reset);
    card->body()->addWidget(search_);
    // Connected once the filters are in: refresh() uses table_, which is still null here, so no
    // signal may reach it while the bar is being filled.
    connect(search_, &SearchBar::changed, this, &RegisterScreen::refresh);
  }
  table_ = new RecordTable;
  table_->set_columns(description_.columns, description_.actions);
  table_->set_actions_header(description_.actions_header);
  if (description_.row_cells) table_->model()->set_row_cells(description_.row_cells);
  card->body()->addWidget(table_, 1);
  layout_->addWidget(card, 1);  // the register takes the height the window has
  register_card_ = card;
}

void RegisterScreen::add_to_header(QWidget* part, HeaderPlace place) {
  if (place == HeaderPlace::BeforeAdd) header_->insert_action(part, add_);
  else header_->add_action(part);
}

// The cast holds because register_card_ is only ever set to the Card made in the constructor.
void RegisterScreen::add_under_table(QWidget* note) { static_cast<Card*>(register_card_)->body()->addWidget(note); }

// Inserting at the card's own index pushes the card down, so panels keep their call order: with
// the card at 2, the first panel takes 2, the card moves to 3, and the next panel takes 3.
void RegisterScreen::add_above_register(QWidget* panel) {
  layout_->insertWidget(layout_->indexOf(register_card_), panel);
}

// Without a search bar the query and the filters are both empty. Choices are keyed by filter name,
// so two filters of one name would leave only the later one.
SearchState RegisterScreen::search_state() const {
  SearchState s;
  if (!search_) return s;
  s.query = model::trim(ss(search_->text()));
  for (const auto& f : description_.filters) s.filters[ss(f.name)] = ss(search_->filter(f.name));
  return s;
}

void RegisterScreen::show_empty(const EmptyState& state) {
  // A fresh widget each time: the texts depend on whether the register is empty.
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  v->setAlignment(Qt::AlignCenter);
  if (!state.symbol.empty()) {
    auto* symbol = make_label(qs(state.symbol), "emptySymbol");
    symbol->setAlignment(Qt::AlignCenter);
    v->addWidget(symbol);
  }
  auto* title = make_label(qs(state.title), "emptyTitle");
  title->setAlignment(Qt::AlignCenter);
  v->addWidget(title);
  if (!state.text.empty()) {
    auto* text = make_label(qs(state.text), "emptyText");
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    v->addWidget(text);
  }
  // Needs the add button as well as the offer: it lends its label when the state gives none and,
  // without `empty_create`, its click.
  if (state.offer_create && add_) {
    auto* create = make_button(state.create_label.empty() ? add_->text() : qs(state.create_label), "primary");
    create->setObjectName("emptyCreate");
    if (description_.empty_create) connect(create, &QPushButton::clicked, this, [this] { description_.empty_create(); });
    else connect(create, &QPushButton::clicked, add_, &QPushButton::click);
    v->addWidget(create, 0, Qt::AlignCenter);
  }
  // Deleted later rather than at once, since the click that led here may come from a button inside
  // this very widget.
  if (empty_) empty_->deleteLater();
  empty_ = w;
  table_->set_empty_widget(w);
}

void RegisterScreen::refresh() {
  // The hook, the filter and the table all get this one version; positions computed on another
  // list could point at the wrong rows.
  list_ = ctx_.collections().get(description_.key);
  const Collection& list = *list_;
  // A stored text that cannot be read is not an empty register: say so, and
  // offer nothing that would write over it.
  const bool unreadable = ctx_.collections().state(description_.key) == store::StoredState::Unreadable;
  // Set at every refresh, so the button comes back once the list can be read.
  if (add_) add_->setEnabled(!unreadable);
  if (unreadable) {
    if (tiles_) tiles_->set_tiles({});
    show_empty(EmptyState{"Registre illisible",
                          "Les données enregistrées de ce registre ne peuvent pas être lues. Rien n’a été effacé "
                          "et rien ne sera enregistré par-dessus : restaurez une sauvegarde depuis Paramètres › "
                          "Données et sauvegardes.",
                          false, "⚠️", {}});
    table_->set_view(list_, {});
    return;  // no `refreshed`: a screen's own panels are built on a readable register only
  }
  if (description_.on_refresh) description_.on_refresh(list_);
  if (tiles_) tiles_->set_tiles(tiles_from(description_.tiles(list)));
  std::vector<size_t> shown;
  // Without a filter every row is shown in stored order (three records give 0, 1, 2), whatever the
  // search bar holds.
  if (description_.filter) {
    shown = description_.filter(list, search_state());
  } else {
    shown.resize(list.size());
    for (size_t i = 0; i < shown.size(); ++i) shown[i] = i;
  }
  // Tested before `shown` is moved into the table. `empty` gets the whole list, not the filtered
  // rows, so it can tell an empty register from a search without results.
  if (shown.empty()) show_empty(description_.empty ? description_.empty(list) : EmptyState{"Aucun résultat", "Modifiez votre recherche.", false, {}, {}});
  table_->set_view(list_, std::move(shown));
  emit refreshed();
}

void RegisterScreen::handle(const OpenRequest& request) {
  if (request.kind != OpenRequest::Plain && description_.open) description_.open(request);
}

// The status line comes first, then the staying message, then the timed one; `error` changes
// nothing in the last two.
void RegisterScreen::notify(const QString& message, bool error) {
  if (status_) {
    if (error) status_->show_error(message);
    else status_->show_success(message);
  } else if (description_.messages_stay) {
    ctx_.show_sticky(message);
  } else {
    ctx_.show_toast(message);
  }
}

// A refusal goes to the form's error line only if the register asks for it, the form is a
// FormDialog and it stays open; otherwise any non-empty message is notified. Closing depends on
// `close_form` alone, so a failure can close the form while the rows stay as they were.
bool RegisterScreen::show_outcome(const ActionResult& result, Overlay* form) {
  auto* form_dialog = qobject_cast<FormDialog*>(form);
  // A refusal that keeps the form open is told in it where the register says
  // so; anything else (a success, a failure that closes the form) is notified.
  if (!result.ok && description_.refusals_in_form && form_dialog && !result.close_form)
    form_dialog->set_error(qs(result.message));
  else if (!result.message.empty())
    notify(qs(result.message), !result.ok);
  if (form && result.close_form) form->close_dialog();
  if (result.ok) refresh();
  return result.ok;
}

ConfirmDialog* RegisterScreen::confirm_action(const QString& question, const QString& sentence,
                                              std::function<ActionResult()> act, const QString& confirm_text) {
  // The dialog belongs to the shell's host and may outlive the screen, hence the guarded pointer
  // instead of `this`.
  QPointer<RegisterScreen> self(this);
  return ConfirmDialog::ask_action(
      ctx_.dialog_host(), question, sentence,
      [self, act = std::move(act)]() -> std::optional<QString> {
        if (!self) return std::nullopt;
        const ActionResult r = act();
        // Checked again because `act` may itself have led to the screen's destruction.
        if (!self) return std::nullopt;
        // No form is passed, so `close_form` has no effect here; a refusal is both notified and
        // returned to the dialog.
        self->show_outcome(r);
        if (!r.ok) return qs(r.message);
        return std::nullopt;
      },
      confirm_text);
}

}  // namespace jardinor::ui
