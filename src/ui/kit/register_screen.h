#pragma once
// The skeleton of every register screen. A register is described — header
// texts, tiles, search and filters, columns, row actions, empty state, form —
// and the kit builds and refreshes the screen from the held collection. The
// rows point into the held collection (no copies); filtering is the core's.
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/model/action.h"
#include "core/store/held.h"
#include "ui/kit/record_table.h"
#include "ui/kit/widgets.h"

class QVBoxLayout;
class QPushButton;

namespace jardinor::ui {

class ConfirmDialog;

class AppContext;
class Overlay;
class SearchBar;

// A choice filter of the search bar: its items, the value it starts on and
// the value "Réinitialiser" puts back (two settings: they may differ).
struct FilterChoice {
  QString name;
  QStringList items;
  QString initial;
  QString reset;
};

// What the search bar holds when the rows are filtered.
struct SearchState {
  std::string query;                         // trimmed
  std::map<std::string, std::string> filters;  // filter name → chosen item
  std::string filter(const std::string& name) const {
    auto it = filters.find(name);
    return it == filters.end() ? std::string() : it->second;
  }
};

// How a screen is asked to open: plain, on a new record's form, on a record's
// form, or on a variant the register names ("input", "sowing"…).
struct OpenRequest {
  enum Kind { Plain, New, Edit, Variant } kind = Plain;
  QString id;       // Edit
  QString variant;  // Variant
  static OpenRequest from(const QVariantMap& request);
  QVariantMap to_map() const;
};

// Where a part of the header stands: before the kit's add button or after it
// (and after every part already there). Parts of one place keep the order
// they were given in; without an add button every part follows the last.
enum class HeaderPlace { BeforeAdd, AfterAdd };

// A button of the header besides the add button ("+ Nouvel achat", "⚙ Fiscalité"…).
struct HeaderButton {
  QString object_name;
  QString label;
  const char* style = nullptr;  // "primary", or a plain button
  HeaderPlace place = HeaderPlace::BeforeAdd;
  std::function<void()> run;    // what a click does
};

struct RegisterDescription {
  QString object_name;                       // the screen's objectName
  QString eyebrow, title, lead;
  QString add_label;                         // "+ Nouveau …"; empty: no add button
  std::vector<HeaderButton> header_buttons;  // the header's other buttons, in the register's order
  std::string key;                           // store key of the listed collection
  std::vector<Column> columns;               // headers and widths
  std::function<std::vector<Cell>(const Record&)> row_cells;  // every cell of a row, built once
  std::vector<RowAction> actions;
  QString actions_header = QStringLiteral("Actions");  // "Action" where the register names it so
  QString search_placeholder;                // empty: no text search (the filters alone, if any)
  std::vector<FilterChoice> filters;
  // Positions in the held list of the rows to show, in their order.
  std::function<std::vector<size_t>(const Collection&, const SearchState&)> filter;
  // What the rows, the tiles and the filter look up (names by id, figures
  // per record, a board the core derives from several lists), computed at
  // every refresh once the listed collection is read (`list`, the version
  // the rows will point into) and readable, before the tiles and the filter.
  std::function<void(const store::SharedCollection& list)> on_refresh;
  // The tile row's cards; reads only (what it needs is computed by `on_refresh`).
  std::function<std::vector<::jardinor::Card>(const Collection&)> tiles;   // empty: no tile row
  std::function<EmptyState(const Collection&)> empty;          // empty: "Aucun résultat"
  // Opens the register's form for a request (New, Edit, Variant).
  std::function<void(const OpenRequest&)> open;
  // What the empty state's button does when it is not the add button's job
  // (e.g. open the register this one needs first).
  std::function<void()> empty_create;
  // Where a refused save is told: in the form's own error line, or (default)
  // in the notification.
  bool refusals_in_form = false;
  // How messages are told: the shell's timed "✓ …" notification (default), or
  // the same corner without ✓ and without timer, staying until clicked or
  // replaced (the crop registers).
  bool messages_stay = false;
  // Or in a status line above the search bar, staying until replaced (the
  // land register): successes in green, refusals and failures in red.
  bool messages_in_status_line = false;
};

class RegisterScreen : public QWidget {
  Q_OBJECT
 public:
  RegisterScreen(AppContext& ctx, RegisterDescription description, QWidget* parent = nullptr);

  // Fills tiles and rows from the held collection, after the description's
  // refresh hook. Call after every change.
  void refresh();
  // Handles an open request given to the screen (call at the end of the
  // derived screen's constructor, once its own parts exist).
  void handle(const OpenRequest& request);

  // The outcome of an action: its message in the notification, the form
  // closed when the action says so, the screen refreshed after a change.
  // Returns whether the change was made.
  bool show_outcome(const ActionResult& result, Overlay* form = nullptr);
  // A message in this register's way (see `messages_stay`,
  // `messages_in_status_line`); `error` colours a status line.
  void notify(const QString& message, bool error = false);
  // Asks before an action (a deletion): `act` runs on confirmation, its
  // outcome is shown as above, and a refusal or failure keeps the dialog
  // open with its message. The screen may be gone by then: nothing runs.
  ConfirmDialog* confirm_action(const QString& question, const QString& sentence,
                                std::function<ActionResult()> act,
                                const QString& confirm_text = QStringLiteral("Supprimer définitivement"));

  AppContext& ctx() { return ctx_; }
  store::SharedCollection list() const { return list_; }
  const RegisterDescription& description() const { return description_; }
  RecordTable* table() const { return table_; }
  SearchBar* search() const { return search_; }
  ScreenHeader* header() const { return header_; }
  QPushButton* add_button() const { return add_; }
  StatusLine* status() const { return status_; }  // null unless messages_in_status_line
  // Where a screen adds its own cards (panels, histories) below the register.
  QVBoxLayout* body() const { return layout_; }
  // A part of the header a screen builds itself (a badge, the import button).
  void add_to_header(QWidget* part, HeaderPlace place);
  // A panel between the tiles and the register (e.g. what is due this week).
  void add_above_register(QWidget* panel);
  // A note inside the register's card, under the table.
  void add_under_table(QWidget* note);
  SearchState search_state() const;

 signals:
  void refreshed();

 private:
  void show_empty(const EmptyState& state);

  AppContext& ctx_;
  RegisterDescription description_;
  store::SharedCollection list_;
  QVBoxLayout* layout_ = nullptr;
  ScreenHeader* header_ = nullptr;
  QPushButton* add_ = nullptr;
  TileRow* tiles_ = nullptr;
  SearchBar* search_ = nullptr;
  StatusLine* status_ = nullptr;
  RecordTable* table_ = nullptr;
  QWidget* empty_ = nullptr;
  QWidget* register_card_ = nullptr;
};

std::vector<TileData> tiles_from(const std::vector<::jardinor::Card>& cards);

// A table cell of one or two lines.
inline Cell text_cell(const QString& line1, const QString& line2 = {}, bool bold = false) {
  Cell c;
  c.line1 = line1;
  c.line2 = line2;
  c.bold = bold;
  return c;
}
Cell badge_cell(const QString& badge, const QColor& colour);
// A status tag drawn in its own text colour.
Cell tag_cell(const QString& text, const Tag& tag);

}  // namespace jardinor::ui
