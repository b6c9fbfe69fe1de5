/*
 * Shows records as a table with two-line cells, badges and clickable action chips. The model turns
 * a record into cells on demand, the delegate paints them and finds which chip a click hit, and
 * the widget runs the action, shares out the column widths and swaps in an empty state when there
 * are no rows. A click goes from the delegate's signal to trigger, which checks the action again
 * before running it. Painting, hit testing and width measuring rely on the same paddings and
 * fonts, so these must change together.
 */
#include "ui/kit/record_table.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/theme.h"

namespace jardinor::ui {
namespace {
// Used for the fixed header sections and the delegate's size hint. The panel tables count 46
// pixels per row in their own height, so a change here has to be made there too.
constexpr int kRowHeight = 46;
constexpr int kPad = 8;
constexpr int kChipGap = 4;
// Rows measured for the columns that fit their content: enough for any
// screenful, and a long register is not walked to open its screen.
constexpr int kMeasuredRows = 200;
}  // namespace

// The cached row cells are kept, since they come from the row builder and the records, not from
// the columns.
void RecordTableModel::set_columns(std::vector<Column> columns, std::vector<RowAction> actions) {
  beginResetModel();
  columns_ = std::move(columns);
  actions_ = std::move(actions);
  endResetModel();
}

void RecordTableModel::set_rows(Collection rows) {
  beginResetModel();
  rows_ = std::move(rows);
  // A non-null source_ is what makes rowCount use positions_, so it has to go when the model owns
  // its rows again. The cell cache is keyed by row number and would otherwise show the old
  // records.
  source_.reset();
  positions_.clear();
  cells_.clear();
  endResetModel();
}

void RecordTableModel::set_view(store::SharedCollection source, std::vector<size_t> positions) {
  beginResetModel();
  rows_.clear();
  source_ = std::move(source);
  positions_ = std::move(positions);
  // With no source there must be no positions left, since the filter below dereferences source_
  // for each of them. Positions past the end are dropped, so later rows move up: {0, 9, 2} over
  // three records becomes {0, 2}.
  if (!source_) positions_.clear();
  std::erase_if(positions_, [this](size_t p) { return p >= source_->size(); });
  cells_.clear();
  endResetModel();
}

// Once set, this builder takes precedence over the cell functions of the columns.
void RecordTableModel::set_row_cells(std::function<std::vector<Cell>(const Record&)> row_cells) {
  beginResetModel();
  row_cells_ = std::move(row_cells);
  cells_.clear();
  endResetModel();
}

void RecordTableModel::set_actions_header(const QString& header) {
  actions_header_ = header;
  if (has_actions_column()) emit headerDataChanged(Qt::Horizontal, columnCount() - 1, columnCount() - 1);
}

bool RecordTableModel::action_enabled(int row, const RowAction& action) const {
  if (row < 0 || row >= rowCount()) return false;
  // No condition means enabled. A condition that throws counts as disabled, so odd content in a
  // record cannot open an action.
  if (!action.enabled) return true;
  try {
    return action.enabled(record(row));
  } catch (...) {
    return false;
  }
}

// Returns the actions placed in exactly this column and shown for this record, in declaration
// order. The pointers refer to actions_ and become invalid when set_columns replaces it.
std::vector<const RowAction*> RecordTableModel::actions_for(int row, int column) const {
  std::vector<const RowAction*> out;
  if (row < 0 || row >= rowCount()) return out;
  for (const auto& a : actions_)
    if (a.column == column && (!a.shown || a.shown(record(row)))) out.push_back(&a);
  return out;
}

bool RecordTableModel::has_actions_column() const {
  return std::any_of(actions_.begin(), actions_.end(), [](const RowAction& a) { return a.column < 0; });
}

Cell RecordTableModel::cell(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= static_cast<int>(columns_.size())) return {};
  if (row_cells_) {
    // try_emplace reserves the slot and tells whether it is new, so the builder runs once per row
    // however many columns and roles are asked for. After an exception the empty list stays
    // cached, and the builder is not tried again until the cache is cleared.
    auto [it, fresh] = cells_.try_emplace(static_cast<size_t>(row));
    if (fresh) {
      try {
        it->second = row_cells_(record(row));
      } catch (...) {
        it->second.clear();  // a record with unexpected content shows empty cells, never a crash
      }
    }
    const std::vector<Cell>& cells = it->second;
    // A builder may return fewer cells than there are columns; the missing ones are blank.
    return static_cast<size_t>(column) < cells.size() ? cells[static_cast<size_t>(column)] : Cell{};
  }
  const auto& c = columns_[static_cast<size_t>(column)];
  if (!c.cell) return {};
  try {
    return c.cell(record(row));
  } catch (...) {
    return {};  // a record with unexpected content shows an empty cell, never a crash
  }
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent has no children, as Qt expects of a flat table.
  return parent.isValid() ? 0 : static_cast<int>(source_ ? positions_.size() : rows_.size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
  // The actions column is not part of columns_. It is added as the last one, so its index equals
  // columns_.size().
  return parent.isValid() ? 0 : static_cast<int>(columns_.size()) + (has_actions_column() ? 1 : 0);
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (index.column() >= static_cast<int>(columns_.size())) {
    if (role == Qt::DisplayRole) {
      QStringList labels;
      for (const auto* a : actions_for(index.row())) labels << a->label;
      return labels.join(" ");
    }
    return {};
  }
  // Filters out roles this model does not serve before a cell is built, since views ask for many
  // roles per cell.
  switch (role) {
    case Qt::DisplayRole: case Qt::ToolTipRole: case Line2Role: case BadgeRole: case BoldRole: case Line2ColourRole:
    case Line1ColourRole: case BadgeColourRole: case BadgeTextColourRole: case BoldLeadRole: break;
    default: return {};
  }
  Cell c = cell(index.row(), index.column());
  // The plain text has to read as a whole, so the lead is joined to the first line here;
  // BoldLeadRole still returns it separately.
  c.line1.prepend(c.bold_lead);
  if (c.line1.isEmpty() && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
    // A cell holding a button tells its label, and the button's tooltip.
    const auto buttons = actions_for(index.row(), index.column());
    if (!buttons.empty()) return role == Qt::DisplayRole ? buttons.front()->label : buttons.front()->tooltip;
  }
  switch (role) {
    case Qt::DisplayRole: return c.line1;
    case Qt::ToolTipRole:
      if (!c.tooltip.isEmpty()) return c.tooltip;
      // Without a tooltip of its own, the cell shows its full lines, which helps when the painted
      // text is shortened.
      return c.line2.isEmpty() ? c.line1 : c.line1 + "\n" + c.line2;
    case Line2Role: return c.line2;
    case BadgeRole: return c.badge;
    case BoldRole: return c.bold;
    case Line2ColourRole: return c.line2_colour;
    case Line1ColourRole: return c.line1_colour;
    case BadgeColourRole: return c.badge_colour;
    case BadgeTextColourRole: return c.badge_text_colour;
    case BoldLeadRole: return c.bold_lead;
    default: return {};
  }
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < static_cast<int>(columns_.size())) return columns_[static_cast<size_t>(section)].header;
  return actions_header_;
}

// Collects the headers, then for each row the text of its cells and the labels of its chips, one
// entry per line of text. Empty lines are left out, but an empty header is kept. Disabled actions
// are included, as their chips are drawn too. It builds the cells of every row, so its cost grows
// with the whole table.
QStringList RecordTableModel::all_lines() const {
  QStringList out;
  for (int c = 0; c < columnCount(); ++c) out << headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  for (int r = 0; r < rowCount(); ++r) {
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
      Cell cl = cell(r, c);
      for (const QString& part : {cl.bold_lead + cl.line1, cl.badge, cl.line2})
        for (const QString& line : part.split('\n'))
          if (!line.isEmpty()) out << line;
      for (const auto* a : actions_for(r, c)) out << a->label;
    }
    for (const auto* a : actions_for(r)) out << a->label;
  }
  return out;
}

// The single source of chip geometry: painting, clicks and action_point all call it, so what is
// drawn is what can be hit, provided they pass the same font. Chips run from left to right and are
// centred vertically. A label 60 pixels wide gives a chip of 72, and the next chip starts 76
// pixels further on. Nothing stops chips from running past the cell; fit_columns makes room for
// them.
std::vector<std::pair<QString, QRect>> RecordTableDelegate::action_rects(const RecordTableModel& model, int row,
                                                                         const QRect& cell, const QFont& font,
                                                                         int column) {
  std::vector<std::pair<QString, QRect>> out;
  QFontMetrics fm(font);
  int x = cell.left() + kPad;
  const int h = fm.height() + 8;
  const int y = cell.top() + (cell.height() - h) / 2;
  for (const auto* a : model.actions_for(row, column)) {
    int w = fm.horizontalAdvance(a->label) + 12;
    out.emplace_back(a->id, QRect(x, y, w, h));
    x += w + kChipGap;
  }
  return out;
}

namespace {
// The two fonts of a cell: its first line (bold or not) and the smaller one
// of its second line and chip.
std::pair<QFont, QFont> cell_fonts(const QFont& base, bool bold) {
  QFont f1 = base;
  f1.setBold(bold);
  // The second font is 88 % of the base: 10 points become 8.8, and 16 pixels become 14. Pixel
  // sizes are not taken below 9.
  QFont f2 = base;
  // Fonts set by a style sheet in pixels have no point size.
  if (base.pointSizeF() > 0) f2.setPointSizeF(base.pointSizeF() * 0.88);
  else if (base.pixelSize() > 0) f2.setPixelSize(std::max(9, static_cast<int>(base.pixelSize() * 0.88)));
  return {f1, f2};
}
}  // namespace

int RecordTableDelegate::content_width(const RecordTableModel& model, int row, int column, const QFont& font) {
  const auto buttons = model.actions_for(row, column);
  // Buttons are tested first because paint draws them in place of the cell's text.
  if (!buttons.empty()) {
    int w = 2 * kPad;
    QFontMetrics fm(font);
    for (const auto* a : buttons) w += fm.horizontalAdvance(a->label) + 12 + kChipGap;
    return w;
  }
  const Cell c = model.cell(row, column);
  const auto [f1, f2] = cell_fonts(font, c.bold);
  QFontMetrics fm1(f1), fm2(f2);
  int first = fm1.horizontalAdvance(c.line1) + QFontMetrics(cell_fonts(font, true).first).horizontalAdvance(c.bold_lead);
  // Mirrors paint: 8 pixels before the badge if there is a first line, and 16 of padding inside
  // it. With a line of 100 and a badge of 30 this gives 154, and 174 once the margins and rounding
  // below are added.
  if (!c.badge.isEmpty()) first += (c.line1.isEmpty() ? 0 : 8) + fm2.horizontalAdvance(c.badge) + 16;
  // Room for the cell's margins, and a pixel or two of rounding.
  return std::max(first, fm2.horizontalAdvance(c.line2)) + 2 * kPad + 4;
}

namespace {
// The action chips of a row in one column: greyed when disabled.
void draw_chips(QPainter* p, const RecordTableModel& model, int row, const QRect& cell, const QFont& font, int column) {
  for (const auto& [id, rect] : RecordTableDelegate::action_rects(model, row, cell, font, column)) {
    const RowAction* action = nullptr;
    // Looks the action up by id to get its colours and state. An id without an action is drawn
    // greyed, with the id as its text.
    for (const auto& a : model.actions())
      if (a.id == id) action = &a;
    QPainterPath path;
    path.addRoundedRect(rect, 6, 6);
    const bool enabled = action && model.action_enabled(row, *action);
    QColor fg = !enabled ? theme::muted : action->danger ? theme::danger : theme::green;
    p->fillPath(path, !enabled ? QColor(0xee, 0xee, 0xec) : action->danger ? theme::danger_light : theme::green_light);
    p->setPen(fg);
    p->setFont(font);
    p->drawText(rect, Qt::AlignCenter, action ? action->label : id);
  }
}
}  // namespace

void RecordTableDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const RecordTableModel*>(index.model());
  // An index from another model, such as a proxy, gets the standard painting, because the code
  // below needs the cells and actions themselves.
  if (!model) return QStyledItemDelegate::paint(p, option, index);
  p->save();
  if (option.state & QStyle::State_Selected) p->fillRect(option.rect, theme::green_light);
  p->setRenderHint(QPainter::Antialiasing);
  QRect r = option.rect.adjusted(kPad, 4, -kPad, -4);
  QFont base = option.font;

  const int action_column = model->action_column(index.column());
  // Applies to the actions column and to ordinary columns holding a button visible for this row.
  // The chips get the full option.rect, since action_rects adds its own padding; passing `r` would
  // shift them away from the area that reacts to clicks.
  if (action_column < 0 || !model->actions_for(index.row(), action_column).empty()) {
    draw_chips(p, *model, index.row(), option.rect, base, action_column);
    p->restore();
    return;
  }

  Cell c = model->cell(index.row(), index.column());
  const auto [f1, f2] = cell_fonts(base, c.bold);
  QFontMetrics fm1(f1), fm2(f2);
  const bool two = !c.line2.isEmpty();
  // Centres one line or the pair of lines in the cell. With 38 pixels of height and lines of 16
  // and 14, the text starts (38 - 30) / 2 = 4 pixels down.
  int y1 = two ? r.top() + (r.height() - fm1.height() - fm2.height()) / 2 : r.top() + (r.height() - fm1.height()) / 2;
  p->setPen(c.line1_colour.isValid() ? c.line1_colour : option.palette.color(QPalette::Text));
  int x1 = r.left();
  // The badge's room is set aside before the text is shortened, so a long first line is cut rather
  // than the badge. In a width of 200, a badge text of 40 leaves 136 for the line: 8 of gap and 16
  // of padding are counted.
  const int room1 = r.width() - (c.badge.isEmpty() ? 0 : fm2.horizontalAdvance(c.badge) + 24);
  if (!c.bold_lead.isEmpty()) {
    const QFont bold = cell_fonts(base, true).first;
    QFontMetrics fmb(bold);
    const QString lead = fmb.elidedText(c.bold_lead, Qt::ElideRight, room1);
    p->setFont(bold);
    p->drawText(QRect(x1, y1, r.width(), fm1.height()), Qt::AlignLeft | Qt::AlignVCenter, lead);
    x1 += fmb.horizontalAdvance(lead);
  }
  p->setFont(f1);
  // The lead is served first and this line gets what remains. The max guards against a negative
  // width when the lead has filled the room.
  QString l1 = fm1.elidedText(c.line1, Qt::ElideRight, std::max(0, room1 - (x1 - r.left())));
  p->drawText(QRect(x1, y1, std::max(0, r.right() - x1), fm1.height()), Qt::AlignLeft | Qt::AlignVCenter, l1);
  if (!c.badge.isEmpty()) {
    // Follows the shortened text, not the original one, so the chip sits right behind what is
    // visible. With neither lead nor first line it starts at the left edge.
    int bx = c.line1.isEmpty() && c.bold_lead.isEmpty() ? r.left() : x1 + fm1.horizontalAdvance(l1) + 8;
    QRect chip(bx, y1, fm2.horizontalAdvance(c.badge) + 16, fm1.height());
    QPainterPath path;
    path.addRoundedRect(chip, chip.height() / 2.0, chip.height() / 2.0);
    QColor bg = c.badge_colour.isValid() ? c.badge_colour : theme::neutral_badge;
    p->fillPath(path, bg);
    p->setFont(f2);
    // Without a given text colour, white is used on backgrounds darker than a lightness of 140 and
    // a dark tone on lighter ones.
    p->setPen(c.badge_text_colour.isValid() ? c.badge_text_colour
              : bg.lightness() < 140        ? QColor(Qt::white)
                                            : QColor(0x1f, 0x2a, 0x22));
    p->drawText(chip, Qt::AlignCenter, c.badge);
  }
  if (two) {
    p->setFont(f2);
    p->setPen(c.line2_colour.isValid() ? c.line2_colour : theme::muted);
    p->drawText(QRect(r.left(), y1 + fm1.height(), r.width(), fm2.height()), Qt::AlignLeft | Qt::AlignVCenter,
                fm2.elidedText(c.line2, Qt::ElideRight, r.width()));
  }
  p->restore();
}

QSize RecordTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  return {s.width(), kRowHeight};
}

bool RecordTableDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  auto* m = qobject_cast<RecordTableModel*>(model);
  // Acts on release only; other events, and releases outside a chip, go on to the base class.
  if (m && event->type() == QEvent::MouseButtonRelease) {
    auto* me = static_cast<QMouseEvent*>(event);
    const int column = m->action_column(index.column());
    for (const auto& [id, rect] : action_rects(*m, index.row(), option.rect, option.font, column)) {
      if (rect.contains(me->position().toPoint())) {
        // The click on a disabled chip is consumed without a signal.
        for (const auto& a : m->actions())
          if (a.id == id && !m->action_enabled(index.row(), a)) return true;  // disabled: drawn, not clickable
        // The slot may run a handler that rebuilds the table, so `index` must not be used after
        // this.
        emit action_clicked(id, index.row());
        return true;
      }
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

RecordTable::RecordTable(QWidget* parent) : QStackedWidget(parent) {
  model_ = new RecordTableModel(this);
  view_ = new QTableView(this);
  view_->setObjectName("recordTable");
  view_->setModel(model_);
  auto* delegate = new RecordTableDelegate(view_);
  view_->setItemDelegate(delegate);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows have one fixed height, so the view does not have to measure their content.
  view_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  view_->horizontalHeader()->setHighlightSections(false);
  view_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setShowGrid(false);
  view_->setWordWrap(false);
  view_->setMinimumHeight(260);
  empty_ = new QLabel(this);
  empty_->setObjectName("emptyState");
  empty_->setProperty("class", "emptyState");
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  addWidget(view_);
  addWidget(empty_);
  connect(delegate, &RecordTableDelegate::action_clicked, this, &RecordTable::trigger);
  // The viewport is watched rather than this widget, because its width also changes when a
  // vertical scroll bar appears.
  view_->viewport()->installEventFilter(this);
  view_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { emit row_double_clicked(i.row()); });
  // A new table has no rows yet, so it starts on the empty page.
  setCurrentWidget(empty_);
}

void RecordTable::set_columns(std::vector<Column> columns, std::vector<RowAction> actions) {
  width_hints_.clear();
  // Widths are copied before the columns are moved into the model, which leaves the vector
  // unspecified. A width of zero or less marks a flexible column, which fit_columns fills with the
  // spare room.
  for (const auto& c : columns) width_hints_.push_back(c.width);
  model_->set_columns(std::move(columns), std::move(actions));
  auto* header = view_->horizontalHeader();
  for (int i = 0; i < model_->columnCount(); ++i) header->setSectionResizeMode(i, QHeaderView::Interactive);
  content_widths_.clear();
  // The actions column follows the data columns, so its index is the number of width hints. It is
  // fixed, so the user cannot drag it too narrow for its chips.
  if (model_->has_actions_column())
    header->setSectionResizeMode(static_cast<int>(width_hints_.size()), QHeaderView::Fixed);
  fit_columns();
}

// Columns share the visible width so the actions column is always in view:
// columns that fit their content take what they need, columns without a
// width take the room left, and the other columns shrink in proportion when
// the window is too narrow for their widths. What still does not fit
// scrolls sideways rather than cutting a code or an amount.
void RecordTable::fit_columns() {
  auto* header = view_->horizontalHeader();
  const int n = static_cast<int>(width_hints_.size());
  if (n == 0) return;
  // The actions column holds every chip side by side, in the font the style
  // sheet gave the table (known only once it is shown), and its header.
  actions_width_ = 0;
  if (model_->has_actions_column()) {
    int w = 2 * kPad;
    QFontMetrics fm(view_->font());
    // Counts every action of that column, even those hidden on some rows, so the width suits the
    // fullest row.
    for (const auto& a : model_->actions())
      if (a.column < 0) w += fm.horizontalAdvance(a.label) + 12 + kChipGap;
    actions_width_ = std::max(w, header->sectionSizeHint(n));
  }
  // The floor of 200 keeps the sums meaningful before the view has its real size.
  const int available = std::max(200, view_->viewport()->width() - actions_width_);
  constexpr int kFlexible = 160;
  constexpr int kKeep = 110;  // narrow columns (codes, amounts) keep their width
  std::vector<int> widths(static_cast<size_t>(n), 0);
  int fitted = 0;
  // Columns that fit their content are settled first and are not shrunk; their hint acts as a
  // minimum. Only what they leave is shared among the others.
  for (int i = 0; i < n; ++i)
    if (model_->fits(i))
      fitted += widths[static_cast<size_t>(i)] = std::max(width_hints_[static_cast<size_t>(i)], fitted_width(i));
  const int room = std::max(0, available - fitted);
  int kept = 0, shrinkable = 0, flexible = 0, fixed = 0;
  for (int i = 0; i < n; ++i) {
    if (model_->fits(i)) continue;
    const int w = width_hints_[static_cast<size_t>(i)];
    if (w <= 0) ++flexible;
    else fixed += w;
    // Narrow columns count as kept, while wider and flexible ones share the loss. A flexible
    // column counts for 160 pixels here.
    if (w > 0 && w <= kKeep) kept += w;
    else shrinkable += w > 0 ? w : kFlexible;
  }
  const int wanted = fixed + flexible * kFlexible;
  // Example with hints 100, 300 and 0 in a room of 500: 560 is wanted, 100 is kept, and 400 / 460
  // gives a factor of about 0.87, so the widths become 100, 260 and 139. The factor does not go
  // below 0.3; past that point the table scrolls.
  const double shrink =
      wanted > room ? std::max(0.3, static_cast<double>(room - kept) / std::max(1, shrinkable)) : 1.0;
  // With the same hints in a room of 700, the fixed columns take 400 and the flexible one gets the
  // remaining 300. Several flexible columns share it equally.
  const int spare = wanted > room ? 0 : room - fixed;
  int used = 0;
  for (int i = 0; i < n; ++i) {
    int& w = widths[static_cast<size_t>(i)];
    if (!model_->fits(i)) {
      const int hint = width_hints_[static_cast<size_t>(i)];
      if (shrink < 1.0) w = hint > 0 && hint <= kKeep ? hint : static_cast<int>((hint > 0 ? hint : kFlexible) * shrink);
      else w = hint > 0 ? hint : spare / std::max(1, flexible);
      // A free text keeps room for a few words beside columns that fit.
      w = std::max(w, hint > 0 ? 48 : 72);
    }
    used += w;
  }
  // Without a column to stretch, the last one takes the room left.
  if (flexible == 0 && used < available) widths.back() += available - used;
  // Applied only once the widths are settled, so the header never shows an intermediate state.
  for (int i = 0; i < n; ++i) header->resizeSection(i, widths[static_cast<size_t>(i)]);
  if (actions_width_ > 0) header->resizeSection(n, actions_width_);
}

int RecordTable::fitted_width(int column) {
  const QFont font = view_->font();
  // The cached widths hold for one font and one number of columns. The font can change when a
  // style sheet takes effect, so it is compared on each call.
  if (content_widths_.size() != width_hints_.size() || font != measured_font_) {
    content_widths_.assign(width_hints_.size(), -1);
    measured_font_ = font;
  }
  int& w = content_widths_[static_cast<size_t>(column)];
  // -1 marks a column not measured yet. Measuring starts from the header's own width and covers
  // the first rows only, so a wider cell further down may be cut.
  if (w < 0) {
    w = view_->horizontalHeader()->sectionSizeHint(column);
    const int rows = std::min(model_->rowCount(), kMeasuredRows);
    for (int r = 0; r < rows; ++r) w = std::max(w, RecordTableDelegate::content_width(*model_, r, column, font));
  }
  return w;
}

bool RecordTable::eventFilter(QObject* watched, QEvent* event) {
  // Only observes: the event still reaches the viewport.
  if (watched == view_->viewport() && event->type() == QEvent::Resize) fit_columns();
  return QStackedWidget::eventFilter(watched, event);
}

void RecordTable::set_rows(Collection rows) {
  model_->set_rows(std::move(rows));
  // The measured widths belong to the old rows. They are dropped after the model has the new ones
  // and before fit_columns measures again.
  content_widths_.clear();
  fit_columns();
  setCurrentWidget(model_->rowCount() > 0 ? static_cast<QWidget*>(view_) : (empty_widget_ ? empty_widget_ : empty_));
}

void RecordTable::set_view(store::SharedCollection source, std::vector<size_t> positions) {
  model_->set_view(std::move(source), std::move(positions));
  content_widths_.clear();
  fit_columns();
  // The custom empty widget, once set, takes the place of the label.
  setCurrentWidget(model_->rowCount() > 0 ? static_cast<QWidget*>(view_) : (empty_widget_ ? empty_widget_ : empty_));
}

void RecordTable::trigger(const QString& action, int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  for (const auto& a : model_->actions()) {
    if (a.id != action) continue;
    // Conditions are checked again here, so a call that does not come from a drawn chip obeys them
    // too. A hidden or disabled action returns without the signal.
    if ((a.shown && !a.shown(model_->record(row))) || !model_->action_enabled(row, a)) return;
    // The handler may rebuild the table: it gets its own copy of the record.
    if (a.run) {
      auto run = a.run;
      Record r = model_->record(row);
      run(r);
    }
  }
  // Sent after the handler, and also for actions without one. If the handler rebuilt the table,
  // `row` may no longer stand for the same record.
  emit action_triggered(action, row);
}

void RecordTable::set_empty_text(const QString& text) { empty_->setText(text); }

void RecordTable::set_empty_widget(QWidget* widget) {
  // Read before removeWidget, which makes the stack choose another current page. The new widget is
  // then shown only if the empty page was showing; otherwise the rows stay in view.
  const bool showing_empty = currentWidget() == empty_;
  removeWidget(empty_);
  empty_->hide();
  widget->setObjectName("emptyState");
  addWidget(widget);
  if (showing_empty) setCurrentWidget(widget);
  empty_widget_ = widget;
}

// Gives the centre of a chip in the coordinates of the view's viewport. The result is a null point
// if the id is unknown or the action is not shown on that row; a disabled action still has its
// point.
QPoint RecordTable::action_point(int row, const QString& action) const {
  for (const auto& a : model_->actions()) {
    if (a.id != action) continue;
    const int col = a.column < 0 ? model_->columnCount() - 1 : a.column;
    QRect cell = view_->visualRect(model_->index(row, col));
    for (const auto& [id, rect] : RecordTableDelegate::action_rects(*model_, row, cell, view_->font(), a.column))
      if (id == action) return rect.center();
  }
  return {};
}

}  // namespace jardinor::ui
