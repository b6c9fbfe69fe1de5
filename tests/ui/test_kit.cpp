// The register kit on its own: the table model that points into a held
// collection, row actions drawn disabled, and the register skeleton's search,
// filters, empty state and outcome handling.
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <algorithm>

#include "core/demo/demo.h"
#include "core/model/clock.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/figure_table.h"
#include "ui/kit/history_overlay.h"
#include "ui/kit/message_box.h"
#include "ui/kit/modules.h"
#include "ui/kit/record_table.h"
#include "ui/kit/register_screen.h"
#include "ui/kit/widgets.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "test_territory_helpers.h"
#include "ui_test_support.h"

using namespace jardinor;
using jardinor::testing::WindowFixture;

namespace {

// Tests the parts registers are built from, first the table model alone, then tables, then whole
// register screens and the application's own modules. A small list of three tools and one register
// description serve many of the tests, which change the description where they need other
// behaviour. Changes go through the window's collections, and the screens are then expected to
// show the newly held list. Several tests measure real widgets, so they show them, or open their
// module, and process pending events before reading sizes, positions or pixels.
Collection tools() {
  return {Record{{"id", "a"}, {"nom", "Motopompe"}, {"etat", "Bon"}},
          Record{{"id", "b"}, {"nom", "Pulvérisateur"}, {"etat", "En panne"}},
          Record{{"id", "c"}, {"nom", "Arrosoir"}, {"etat", "Bon"}}};
}

// The counter is followed only when the repair action runs, so a test that never triggers that
// action may pass null.
ui::RegisterDescription tools_description(int* runs) {
  ui::RegisterDescription s;
  s.object_name = "toolsScreen";
  s.eyebrow = "OUTILS";
  s.title = "Outils";
  s.add_label = "+ Nouvel outil";
  s.key = keys::equipements;
  s.columns = {{"Nom", {}, 0}, {"État", {}, 120}};
  // Gives one cell per column, in the order of the columns declared above.
  s.row_cells = [](const Record& r) {
    return std::vector<ui::Cell>{ui::text_cell(QString::fromStdString(text_of(r, "nom"))),
                                 ui::text_cell(QString::fromStdString(text_of(r, "etat")))};
  };
  // The empty function leaves the button on every row; the next one enables it only for a broken
  // tool; the last one counts the runs.
  s.actions = {ui::RowAction{"repair", "Réparer", false, {},
                             [](const Record& r) { return text_of(r, "etat") == "En panne"; },
                             [runs](const Record&) { ++*runs; }, {}}};
  s.search_placeholder = "Rechercher un outil…";
  // The initial value and the reset value differ on purpose here: the register opens on "Bon", and
  // a reset goes to "Tous".
  s.filters = {ui::FilterChoice{"etat", {"Tous", "Bon", "En panne"}, "Bon", "Tous"}};
  // Returns positions in the list, in list order, not records. Both conditions must hold, "Tous"
  // lets each state pass, and the search is a plain match of letters, capitals included.
  s.filter = [](const Collection& list, const ui::SearchState& search) {
    std::vector<size_t> shown;
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string etat = search.filter("etat");
      if (etat != "Tous" && text_of(list[i], "etat") != etat) continue;
      if (!search.query.empty() && text_of(list[i], "nom").find(search.query) == std::string::npos) continue;
      shown.push_back(i);
    }
    return shown;
  };
  // An empty list invites the user to create a tool; a list with records but no match only
  // suggests changing the search, and has no create button.
  s.empty = [](const Collection& list) {
    return list.empty() ? EmptyState{"Aucun outil", "Ajoutez votre premier outil.", true, "🛠️", "Nouvel outil"}
                        : EmptyState{"Aucun résultat", "Modifiez votre recherche.", false, "🛠️", {}};
  };
  return s;
}

// Whether a row of an image holds anything but one colour: ink of a text
// whose top was cut by the edge.
bool row_has_ink(const QImage& image, int y) {
  // Pixel 0 of the row is the reference colour, so the comparison starts at pixel 1 and stops at
  // the first difference.
  for (int x = 1; x < image.width(); ++x)
    if (image.pixel(x, y) != image.pixel(0, y)) return true;
  return false;
}

// The buttons of a screen's header, left to right, all on one line.
QStringList header_buttons(QWidget* screen) {
  auto* header = screen->findChild<ui::ScreenHeader*>("screenHeader");
  // A text no test expects, so that a missing header shows in the failed comparison instead of
  // following a null pointer.
  if (!header) return {"(pas d'en-tête)"};
  auto buttons = header->findChildren<QPushButton*>();
  // Sorted by position, because findChildren gives the order of creation and not the order on the
  // screen.
  std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
  QStringList out;
  for (auto* b : buttons) {
    if (!b->isVisible()) continue;
    // A button that wrapped to another line adds an extra entry, which makes the compared lists
    // differ even when the order is right.
    if (b->y() != buttons.front()->y()) out << "(autre ligne)";
    out << b->text();
  }
  return out;
}

}  // namespace

// Screens made with new are deleted by the test itself before its fixture goes, since they hold a
// reference to the fixture's window.
class KitTest : public QObject {
  Q_OBJECT

 private slots:
  void model_points_into_the_held_list() {
    // The list is shared and constant, so the model can point into it for as long as it holds its
    // share.
    auto list = std::make_shared<const Collection>(tools());
    ui::RecordTableModel model;
    // Checks the model against the rules of Qt's item models at each change it signals, and
    // reports a breach as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    int built = 0;
    model.set_columns({{"Nom", {}, 0}, {"État", {}, 0}}, {});
    model.set_row_cells([&built](const Record& r) {
      ++built;
      return std::vector<ui::Cell>{ui::text_cell(QString::fromStdString(text_of(r, "nom"))), ui::text_cell({})};
    });
    // Shown row 0 is then the third tool and row 1 the first one.
    model.set_view(list, {2, 0, 7});  // a position past the end is dropped
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(&model.record(0), &(*list)[2]);  // the row is the held record, not a copy
    QCOMPARE(model.data(model.index(1, 0), Qt::DisplayRole).toString(), QString("Motopompe"));
    // Another column, another role, another row and a repeated question: none of them may build a
    // row again.
    model.data(model.index(1, 1), Qt::DisplayRole);
    model.data(model.index(0, 1), Qt::ToolTipRole);
    model.data(model.index(1, 0), Qt::DisplayRole);
    QCOMPARE(built, 2);  // each shown row is built once, whatever is asked of it later
  }

  // A button may sit in a column of its own row; a cut text reads whole in a tooltip.
  void buttons_in_cells_and_tooltips() {
    auto list = std::make_shared<const Collection>(tools());
    ui::RecordTableModel model;
    model.set_columns({{"Nom", {}, 0}, {"État", {}, 0}},
                      {ui::RowAction{"go", "Lancer", false, [](const Record& r) { return text_of(r, "nom") == "Motopompe"; },
                                     {}, {}, "Lancer l’outil", 1}});
    model.set_row_cells([](const Record& r) {
      // The pump's state is left blank, so the text read from that cell can only be the button's
      // label.
      ui::Cell state = ui::text_cell(QString::fromStdString(text_of(r, "nom") == "Motopompe" ? "" : "Au repos"));
      state.tooltip = "Au repos depuis longtemps";
      return std::vector<ui::Cell>{ui::text_cell(QString::fromStdString(text_of(r, "nom")), "une longue description"), state};
    });
    model.set_view(list, {0, 2});
    QCOMPARE(model.columnCount(), 2);  // no "Actions" column when every action sits in a cell
    // With two rows shown, 1 - pump is the other one, the sprinkler's.
    const int pump = 0;  // Motopompe, then Arrosoir
    QCOMPARE(model.data(model.index(pump, 1), Qt::DisplayRole).toString(), QString("Lancer"));
    QCOMPARE(model.data(model.index(pump, 1), Qt::ToolTipRole).toString(), QString("Lancer l’outil"));
    QCOMPARE(model.data(model.index(1 - pump, 1), Qt::ToolTipRole).toString(), QString("Au repos depuis longtemps"));
    // The cell was given a main text and a second one, and the tooltip carries both on separate
    // lines.
    QCOMPARE(model.data(model.index(1 - pump, 0), Qt::ToolTipRole).toString().split('\n').size(), 2);
    // Asked with a column, the model gives the buttons of that cell; asked without one, it gives
    // those of the actions column, and there are none here.
    QCOMPARE(model.actions_for(pump, 1).size(), size_t(1));
    QVERIFY(model.actions_for(1 - pump, 1).empty());
    QVERIFY(model.actions_for(pump).empty());
  }

  void register_skeleton_search_filters_actions_and_empty_state() {
    WindowFixture f;
    f.start();

    // The tools are committed before the screen is built, so its first refresh already finds them.
    QVERIFY(f.window->collections().commit({store::change(keys::equipements, tools())}));
    int runs = 0;
    auto* screen = new ui::RegisterScreen(*f.window, tools_description(&runs));
    screen->resize(1000, 700);
    screen->refresh();
    auto* table = screen->table();
    QCOMPARE(table->row_count(), 2);  // starts on "Bon"

    // A disabled action is drawn but a click does nothing; an enabled one runs its handler.
    auto* bar = screen->search();
    bar->set_filter("etat", "Tous");
    QCOMPARE(table->row_count(), 3);
    // The label is among the table's lines although the action is disabled for two of the three
    // tools.
    QVERIFY(table->model()->all_lines().contains("Réparer"));
    // Row 0 is the pump in good state, whose action is disabled; row 1 is the broken sprayer.
    table->trigger("repair", 0);
    QCOMPARE(runs, 0);
    table->trigger("repair", 1);
    QCOMPARE(runs, 1);

    // "Réinitialiser" goes to its own value, not the initial one.
    bar->search_box()->setText("zzz");
    // No name holds this text, but the list itself is not empty: the screen must say that nothing
    // matches, without offering a creation.
    QCOMPARE(table->row_count(), 0);
    QVERIFY(ui::dump_texts(screen).contains("Aucun résultat"));
    QVERIFY(!screen->findChild<QPushButton*>("emptyCreate"));
    // Three rows again means that the reset has cleared the search text as well as the state
    // filter.
    bar->reset();
    QCOMPARE(bar->filter("etat"), QString("Tous"));
    QCOMPARE(table->row_count(), 3);

    // An action's outcome: the message in the notification, the rows from the held list.
    QVERIFY(f.window->collections().commit({store::change(keys::equipements, Collection{})}));
    // The outcome's message is shown and the rows follow the list committed just above, now empty,
    // which brings the first of the two empty states.
    QVERIFY(screen->show_outcome(done("Outil supprimé")));
    QCOMPARE(f.window->toast()->text(), QString("✓ Outil supprimé"));
    QCOMPARE(table->row_count(), 0);
    const QStringList texts = ui::dump_texts(screen);
    QVERIFY(texts.contains("🛠️"));
    QVERIFY(texts.contains("Aucun outil"));
    auto* create = screen->findChild<QPushButton*>("emptyCreate");
    QVERIFY(create);
    // The button's label comes from the empty state, not from the header's "+ Nouvel outil".
    QCOMPARE(create->text(), QString("Nouvel outil"));
    delete screen;
  }

  // A tag is drawn in its own text colour, not only on its background.
  void tags_draw_their_text_colour() {
    ui::RecordTable table;
    table.set_columns({{"État", {}, 0}});
    table.model()->set_row_cells([](const Record&) {
      return std::vector<ui::Cell>{ui::tag_cell("À arroser", ui::Tag{QColor("#ffffff"), QColor("#0000ff")})};
    });
    table.set_rows({Record{{"id", "a"}}});
    table.resize(400, 200);
    table.show();
    QApplication::processEvents();
    QCOMPARE(table.model()->data(table.model()->index(0, 0), ui::BadgeTextColourRole).value<QColor>(), QColor("#0000ff"));
    // Grabs the viewport alone, so the header row is not part of the image.
    const QImage image = table.view()->viewport()->grab().toImage();
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // White has red and green at 255 and is rejected, and so are edge pixels blended halfway.
        // Only pixels close to the pure blue of the text count, and more than ten are needed.
        if (c.blue() > 180 && c.red() < 90 && c.green() < 90) ++blue;
      }
    QVERIFY2(blue > 10, qPrintable(QString::number(blue)));
  }

  // Columns that fit their content hold codes and amounts whole in a narrow
  // table; a free text is cut and reads whole in its tooltip; the actions
  // column is named as the register says.
  void fitted_columns_are_never_cut() {
    ui::RecordTable table;
    const QString objet = "Concombre sur pied (Tokita) · Culture CUL-0416 · Planche B2 du périmètre nord";
    // The outer columns ask to fit their content and the middle one does not, so at a width of 520
    // the long text must give way.
    table.set_columns({{"Facture", {}, 40, true}, {"Objet", {}, 0}, {"Montant TTC", {}, 60, true}},
                      {ui::RowAction{"print", "Imprimer facture"}});
    table.set_actions_header("Action");
    table.model()->set_row_cells([objet](const Record&) {
      return std::vector<ui::Cell>{ui::text_cell("VTE-0021", {}, true), ui::text_cell(objet),
                                   ui::text_cell("249 900 FCFA", {}, true)};
    });
    table.set_rows({Record{{"id", "a"}}});
    table.resize(520, 200);
    table.show();
    QApplication::processEvents();
    // The fitted cells are marked bold, and bold text is wider, so measuring with the plain font
    // would let a cut pass.
    QFont bold = table.view()->font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    auto* header = table.view()->horizontalHeader();
    // The text needs some margin around it: a column exactly as wide as the text would still cut
    // it.
    QVERIFY(header->sectionSize(0) >= fm.horizontalAdvance("VTE-0021") + 16);
    QVERIFY(header->sectionSize(2) >= fm.horizontalAdvance("249 900 FCFA") + 16);
    // Proves that the text really is cut at this width, which is the case the tooltip below is
    // for.
    QVERIFY(header->sectionSize(1) < QFontMetrics(table.view()->font()).horizontalAdvance(objet));
    QCOMPARE(table.model()->data(table.model()->index(0, 1), Qt::ToolTipRole).toString(), objet);
    // Columns 0 to 2 hold data, so the actions stand in column 3.
    QCOMPARE(table.model()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Action"));
  }

  // On the demo at 1440 × 900, codes, names and amounts of "Ventes & achats"
  // and "Ressources humaines" are read whole, and every table keeps its
  // actions in view without scrolling sideways.
  void sales_and_staff_columns_read_whole() {
    // The same day as the one given to the demo generator, so that the screens and the records
    // agree on today.
    model::clock::pin_today("2026-12-16");
    WindowFixture f;
    QVERIFY(demo::generate_demo(*f.kv, 1, "2026-12-16"));
    auto& w = f.start();
    w.resize(1440, 900);
    // Headers whose columns must be fitted wherever they occur in the two modules.
    const QStringList whole{"Facture", "Montant TTC", "Encaissé / Solde", "Code", "Montant", "Reçu", "Matricule", "Nom"};
    for (const char* module : {"ventes-achats", "ressources-humaines"}) {
      w.open_module(module);
      QApplication::processEvents();
      int measured = 0;
      for (auto* t : w.current_screen()->findChildren<ui::RecordTable*>()) {
        // Hidden tables have not been laid out for the screen, and empty ones have nothing to
        // measure.
        if (!t->isVisible() || t->row_count() == 0) continue;
        auto* model = t->model();
        auto* header = t->view()->horizontalHeader();
        // A maximum of 0 means that the scroll bar has nowhere to go: all columns are in view.
        QCOMPARE(t->view()->horizontalScrollBar()->maximum(), 0);
        for (int c = 0; c < model->columnCount(); ++c) {
          const QString name = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
          if (whole.contains(name)) QVERIFY2(model->fits(c), qPrintable(name));
          // The columns named above must fit; others that ask for it are measured as well, and the
          // rest may be cut.
          if (!model->fits(c)) continue;
          // At most the first 50 rows of a table, to bound the work. The loop also counts the
          // cells measured.
          for (int r = 0; r < std::min(t->row_count(), 50); ++r, ++measured)
            QVERIFY2(header->sectionSize(c) >= ui::RecordTableDelegate::content_width(*model, r, c, t->view()->font()),
                     qPrintable(QString(module) + " · " + name + " · " + model->data(model->index(r, c), Qt::DisplayRole).toString()));
        }
      }
      // Guards against a pass on nothing: a module with few visible cells would satisfy the loops
      // without testing much.
      QVERIFY2(measured > 50, module);
    }
    // The tests that follow run on the real date again, unless they pin their own.
    model::clock::unpin();
  }

  // Accents on small capitals are drawn whole in every screen: no eyebrow's
  // ink touches its top edge.
  void small_capitals_keep_their_accents() {
    ui::theme::apply_style();  // the style sheet sizes the eyebrows
    WindowFixture f;
    auto& w = f.start();
    w.resize(1440, 900);
    int checked = 0, accented = 0;
    for (const auto& m : ui::module_table()) {
      w.open_module(m.id);
      QApplication::processEvents();
      // The search covers the whole window, the menu and earlier screens included, so hidden
      // labels are sorted out below.
      for (QLabel* l : w.findChildren<QLabel*>()) {
        const QString t = l->text();
        // Small capitals are recognised by their look. A text equal to its own lower case, such as
        // a number, has no letters to check; a font sized in points has a pixel size of -1; and
        // rich text would be judged by its markup.
        const bool small_capitals = l->isVisible() && t != t.toLower() && t == t.toUpper() && l->font().pixelSize() > 0 &&
                                    l->font().pixelSize() <= 12 && !t.contains('<') &&
                                    !l->styleSheet().contains("border");  // a framed tag's edge is not ink
        if (!small_capitals) continue;
        ++checked;
        if (t.contains(QRegularExpression("[ÉÈÊÀÂÎÏÔÛÇ]"))) ++accented;
        // Row 0 is the topmost line of the label. Anything but a plain colour there means that an
        // accent reaches the edge.
        QVERIFY2(!row_has_ink(l->grab().toImage(), 0), qPrintable(m.id + " : " + t));
      }
    }
    // The counts must show that the loop has met enough labels, and some with accents, or its
    // silence would prove nothing.
    QVERIFY2(checked >= 20 && accented >= 3, qPrintable(QString("%1 / %2").arg(checked).arg(accented)));
  }

  // What the rows and tiles look up is computed once per refresh, from the
  // version the rows point into, before the tiles and the filter read it;
  // never on a register that cannot be read.
  void refresh_hook_runs_before_tiles_and_rows() {
    WindowFixture f;
    f.start();
    QVERIFY(f.window->collections().commit({store::change(keys::equipements, tools())}));
    int runs = 0;
    QStringList order;
    store::SharedCollection seen;
    // Held by a shared pointer because two functions copied into the description must work on one
    // value, even after the description has moved into the screen.
    auto broken = std::make_shared<size_t>(0);  // what the hook derives: tools out of order
    ui::RegisterDescription s = tools_description(&runs);
    s.on_refresh = [&order, &seen, broken](const store::SharedCollection& list) {
      order << "hook";
      seen = list;
      *broken = 0;
      // The comparison adds 1 for each broken tool and 0 for the others.
      for (const Record& r : *list) *broken += text_of(r, "etat") == "En panne";
    };
    s.tiles = [&order, broken](const Collection&) {
      order << "tiles";
      return std::vector<Card>{Card{"En panne", std::to_string(*broken), {}, {}}};
    };
    // Copies the original filter before the field is replaced, so the wrapper notes the call and
    // then hands it on.
    const auto filter = s.filter;
    s.filter = [&order, filter](const Collection& list, const ui::SearchState& search) {
      order << "filter";
      return filter(list, search);
    };
    auto* screen = new ui::RegisterScreen(*f.window, std::move(s));
    screen->refresh();
    // Fixes both the order and the count: each step appears once for one refresh.
    QCOMPARE(order, (QStringList{"hook", "tiles", "filter"}));
    // Compares addresses, not contents: the hook must get the very version the rows point into.
    QCOMPARE(seen.get(), screen->list().get());
    // Only the sprayer is broken, and the tile can show this 1 only if the hook ran first.
    QCOMPARE(screen->findChild<QLabel*>("tileValue")->text(), QString("1"));

    // Cleared so that the next comparison sees the second refresh alone.
    order.clear();
    QVERIFY(f.window->collections().commit({store::change(keys::equipements, Collection{})}));
    screen->search()->set_filter("etat", "Tous");  // a search refreshes too
    QCOMPARE(order, (QStringList{"hook", "tiles", "filter"}));
    QCOMPARE(seen.get(), screen->list().get());
    // The tile must follow the emptied list; a count kept from the first refresh would still read
    // 1.
    QCOMPARE(screen->findChild<QLabel*>("tileValue")->text(), QString("0"));
    delete screen;

    WindowFixture unreadable;
    // The JSON stops before its closing brace and bracket, and is stored before the window starts.
    QVERIFY(unreadable.kv->set(keys::equipements, "[{\"id\":\"a\""));
    unreadable.start();
    // The same list of steps serves both halves, so it must be empty for the check below to mean
    // that the hook did not run.
    order.clear();
    ui::RegisterDescription t = tools_description(&runs);
    t.on_refresh = [&order](const store::SharedCollection&) { order << "hook"; };
    auto* other = new ui::RegisterScreen(*unreadable.window, std::move(t));
    other->refresh();
    QVERIFY(order.isEmpty());
    delete other;
  }

  // Header parts stand where their register puts them: declared buttons
  // before or after the add button in their order, then parts a screen adds.
  void header_slots_keep_their_order() {
    WindowFixture f;
    f.start();
    QStringList clicked;
    // No test step here runs the repair action, so the description needs no counter.
    ui::RegisterDescription s = tools_description(nullptr);
    // The names are string literals and outlive the handlers that keep them; the list of clicks
    // outlives the screen, which is deleted at the end.
    auto button = [&clicked](const char* name, const char* label, ui::HeaderPlace place) {
      return ui::HeaderButton{name, label, nullptr, place, [&clicked, name] { clicked << name; }};
    };
    // Declared out of their final order: the place comes first, and the order of declaration
    // counts only among buttons of the same place.
    s.header_buttons = {button("after1", "Après 1", ui::HeaderPlace::AfterAdd),
                        button("before1", "Avant 1", ui::HeaderPlace::BeforeAdd),
                        button("before2", "Avant 2", ui::HeaderPlace::BeforeAdd),
                        button("after2", "Après 2", ui::HeaderPlace::AfterAdd)};
    auto* screen = new ui::RegisterScreen(*f.window, std::move(s));
    // Parts added later go to the end of their own side, after the declared buttons and, for this
    // one, still before the add button.
    screen->add_to_header(ui::make_button("Ajout avant"), ui::HeaderPlace::BeforeAdd);
    screen->add_to_header(ui::make_button("Ajout après"), ui::HeaderPlace::AfterAdd);
    // Wide enough for seven buttons on one line, and shown, because header_buttons skips hidden
    // buttons and reads real positions.
    screen->resize(1400, 600);
    screen->show();
    QApplication::processEvents();
    QCOMPARE(header_buttons(screen), (QStringList{"Avant 1", "Avant 2", "Ajout avant", "+ Nouvel outil", "Après 1",
                                                  "Après 2", "Ajout après"}));
    // Found by the declared names, which therefore must be set on the buttons; the clicks must
    // come back in the order made.
    for (const char* name : {"before2", "after1"})
      QTest::mouseClick(screen->findChild<QPushButton*>(name), Qt::LeftButton);
    QCOMPARE(clicked, (QStringList{"before2", "after1"}));
    delete screen;
  }

  // A figure table reads only, is as tall as its rows (taller for lines
  // that do not fit one row, capped where asked), and says when it is
  // empty across its width.
  void figure_table_fits_its_rows() {
    struct Case {
      const char* name;
      std::vector<QStringList> rows;
      QString empty;
      int max_height;
      int row_count;
      bool spanned;
    };
    const std::vector<QStringList> three{{"Maraîchers", "100"}, {"Cultures", "419"}, {"Irrigation", "1 491"}};
    std::vector<QStringList> many(30, QStringList{"Récolte", "12 kg"});
    // With a text for it, an empty table still has one row, holding that text across both columns;
    // without a text it has no row at all. The thirty rows of the last case exceed its limit of
    // 200.
    for (const Case& c : {Case{"rows", three, "Aucun", 0, 3, false}, Case{"empty", {}, "Aucune récolte.", 0, 1, true},
                          Case{"empty, no text", {}, {}, 0, 0, false}, Case{"capped", many, {}, 200, 30, false}}) {
      ui::FigureTable table({"Module", "Enregistrements"});
      table.resize(500, 100);
      table.set_rows({}, "avant");  // spanned before: the next rows clear the span
      // Set before the rows, since it is the filling of the table that settles its height.
      if (c.max_height) table.set_max_height(c.max_height);
      table.set_rows(c.rows, c.empty);
      QCOMPARE(table.rowCount(), c.row_count);
      QCOMPARE(table.columnSpan(0, 0), c.spanned ? 2 : 1);
      int rows_height = 0;
      for (int r = 0; r < table.rowCount(); ++r) rows_height += table.rowHeight(r);
      // The expected height is the header, the frame above and below, the rows at their real
      // heights, and 2 pixels more.
      const int fitted = table.horizontalHeader()->sizeHint().height() + 2 * table.frameWidth() + rows_height + 2;
      QCOMPARE(table.height(), c.max_height ? std::min(fitted, c.max_height) : fitted);
      for (int r = 0; r < table.rowCount(); ++r) {
        QVERIFY2(!(table.item(r, 0)->flags() & (Qt::ItemIsEditable | Qt::ItemIsSelectable)), c.name);
        // In the spanned case the first cell holds the message instead of a figure.
        QCOMPARE(table.item(r, 0)->text(), c.spanned ? c.empty : c.rows[static_cast<size_t>(r)][0]);
      }
    }
    ui::FigureTable table({"Produit", "Central"});
    table.set_rows({{"Tomate", "12"}});
    const int one_line = table.height();
    // Three lines in one cell must make the row, and so the table, taller than with one line.
    table.set_rows({{"Tomate\nRoma\nsous serre", "12"}});
    QVERIFY(table.height() > one_line);
    // The texts come out line by line, so the cell gives three entries before the figure.
    QCOMPARE(ui::dump_texts(&table), (QStringList{"Tomate", "Roma", "sous serre", "12"}));
  }

  // A history's "Supprimer" asks first: "Non" keeps everything; "Oui" runs
  // the deletion, whose refusal keeps the history open with its message in
  // the notification, and whose success closes it and refreshes the register.
  void history_overlay_deletes_after_its_question() {
    // The cases cover the three ends of a deletion: not confirmed, confirmed but refused, and
    // confirmed and done. The refusal has no effect in the first case, since the deletion is never
    // called.
    struct Case {
      const char* name;
      bool yes;
      bool refuse;
      bool stays_open;
      int tools_left;
      QString toast;
    };
    for (const Case& c : {Case{"non", false, false, true, 3, {}},
                          Case{"oui, refusé", true, true, true, 3, "Outil prêté : suppression impossible."},
                          Case{"oui", true, false, false, 2, "Outil supprimé."}}) {
      WindowFixture f;
      f.start();
      QVERIFY(f.window->collections().commit({store::change(keys::equipements, tools())}));
      ui::RegisterDescription d = tools_description(nullptr);
      d.messages_stay = true;  // as the crop registers holding histories tell them
      auto* screen = new ui::RegisterScreen(*f.window, std::move(d));
      screen->refresh();
      // The register opens on "Bon", which would hide the sprayer and make the row counts below
      // differ from the number of tools.
      screen->search()->set_filter("etat", "Tous");
      QCOMPARE(screen->table()->row_count(), 3);
      // Keeps the version the rows are made from, which the history also receives; a later commit
      // changes the collection without changing this list.
      auto held = f.window->collections().get(keys::equipements);
      std::vector<ui::PanelRow> rows;
      for (const Record& r : *held)
        rows.push_back(ui::PanelRow{text_of(r, "id"), {ui::text_cell(QString::fromStdString(text_of(r, "nom")))}});
      QStringList asked_for;
      auto* chart = ui::make_label("courbe");
      ui::Overlay* overlay = ui::open_history(
          screen, ui::HistoryDescription{"toolHistory", "HISTORIQUE", "Outils", "Entretiens", chart, {"Nom"},
                                         std::move(rows), held, "Outils",
                                         [](const Record& r) { return "Supprimer " + text_of(r, "nom") + " ?"; },
                                         [&f, &c, &asked_for](const std::string& id) {
                                           // Records each call, which tells a deletion that was
                                           // refused from one that was never asked for.
                                           asked_for << QString::fromStdString(id);
                                           if (c.refuse) return refused("Outil prêté : suppression impossible.");
                                           // The held list is constant, so the deletion builds a
                                           // new one without the record and commits it as a whole.
                                           Collection next;
                                           for (const Record& r : *f.window->collections().get(keys::equipements))
                                             if (text_of(r, "id") != id) next.push_back(r);
                                           f.window->collections().commit({store::change(keys::equipements, next)});
                                           return done("Outil supprimé.");
                                         }});
      QApplication::processEvents();
      QCOMPARE(testing::open_dialog(*f.window, "toolHistory"), overlay);
      QVERIFY(chart->isVisibleTo(overlay));
      QVERIFY(ui::dump_texts(overlay).contains("Entretiens"));
      auto* table = overlay->findChild<ui::RecordTable*>("historyTable");
      QCOMPARE(table->row_count(), 3);

      ui::message_box::set_next_answer(c.yes);
      // Row 1 is the sprayer, whose id is "b", so the question and the recorded id can both be
      // checked.
      testing::click_action(table, 1, "delete");
      QCOMPARE(ui::message_box::last_message(), QString("Supprimer Pulvérisateur ?"));
      QCOMPARE(asked_for, c.yes ? QStringList{"b"} : QStringList{});
      // Compares with the overlay's own pointer: it must still be the open dialog, or be so no
      // longer.
      QCOMPARE(testing::open_dialog(*f.window, "toolHistory") == overlay, c.stays_open);
      QCOMPARE(f.window->collections().get(keys::equipements)->size(), size_t(c.tools_left));
      // Equal to the stored count in each case, so after a success the register behind the history
      // has been refreshed too.
      QCOMPARE(screen->table()->row_count(), c.tools_left);
      QCOMPARE(testing::toast_text(*f.window), c.toast);
      if (c.stays_open) {
        // A history left open is closed with its own button, which checks that button and clears
        // the window before the screen is deleted.
        QTest::mouseClick(overlay->findChild<QPushButton*>("historyClose"), Qt::LeftButton);
        QApplication::processEvents();
        QVERIFY2(!testing::open_dialog(*f.window, "toolHistory"), c.name);
      }
      delete screen;
    }
  }

  // Header buttons on one line, in the order their registers give.
  void header_buttons_in_their_order() {
    WindowFixture f;
    auto& w = f.start();
    // At this width each module's buttons must hold on one line; a wrapped one would add an entry
    // to the list.
    w.resize(1440, 900);
    struct Case {
      const char* module;
      QStringList buttons;
    };
    for (const Case& c :
         {Case{"ventes-achats",
               {"⚙ Fiscalité", "+ Nouveau client", "+ Nouvel achat", "+ Vendre un produit", "+ Vendre sur pied"}},
          Case{"protection",
               {"+ Planifier", "+ Traitement", "+ Pertes de plants", "+ Signaler un ravageur ou une maladie"}},
          Case{"fertilisation", {"+ Nouvel intrant", "+ Enregistrer un apport"}},
          Case{"maraichers", {"+ Ajouter un maraîcher", "Importer (CSV)"}}}) {
      // One window goes through the four modules, so each header is read after others have been
      // shown.
      w.open_module(c.module);
      QApplication::processEvents();
      QCOMPARE(header_buttons(w.current_screen()), c.buttons);
    }
  }

  // The actions column reads "Action" where the register names it so.
  void actions_columns_are_named_as_their_registers_say() {
    WindowFixture f;
    // Written before the window starts; the calendar of planned treatments is one of the tables
    // checked below.
    store::write_collection(*f.kv, keys::protection,
                            {Record{{"id", "p1"}, {"code", "PRO-0001"}, {"cultureId", "c1"}, {"date", "2026-12-20"},
                                    {"type", "Traitement phytosanitaire"}, {"statut", "Planifié"}}});
    auto& w = f.start();
    struct Case {
      const char* module;
      const char* table;
      const char* header;
    };
    for (const Case& c : {Case{"ventes-achats", "recordTable", "Action"},
                          Case{"ventes-achats", "receiptsPanelTable", "Action"},
                          Case{"equipements", "recordTable", "Action"},
                          Case{"ressources-humaines", "recordTable", "Action"},
                          Case{"ressources-humaines", "attendanceHistory", "Action"},
                          Case{"protection", "calendarTable", "Action"},
                          Case{"protection", "recordTable", "Actions"},
                          Case{"formations", "recordTable", "Actions"},
                          Case{"qualite-tracabilite", "recordTable", "Actions"},
                          Case{"maraichers", "recordTable", "Actions"}}) {
      w.open_module(c.module);
      QApplication::processEvents();
      QAbstractItemModel* model = nullptr;
      // The name may be on the table or on the view inside it, and the first match is kept.
      for (auto* t : w.current_screen()->findChildren<ui::RecordTable*>())
        if (!model && (t->objectName() == c.table || t->view()->objectName() == c.table)) model = t->model();
      QVERIFY2(model, c.table);
      // The actions stand after the data columns, so their header is that of the last one.
      QCOMPARE(model->headerData(model->columnCount() - 1, Qt::Horizontal, Qt::DisplayRole).toString(),
               QString(c.header));
    }
  }

  void an_unreadable_register_says_so_and_offers_no_write() {
    WindowFixture f;
    // Escaped, not raw: Qt's moc does not read raw string literals.
    const std::string cut = "[{\"id\":\"a\",\"nom\":\"Motopompe\"},{\"id\":\"b\",\"no";
    QVERIFY(f.kv->set(keys::equipements, cut));
    f.start();
    int runs = 0;
    auto* screen = new ui::RegisterScreen(*f.window, tools_description(&runs));
    screen->refresh();
    QVERIFY(ui::dump_texts(screen).contains("Registre illisible"));
    // Adding from this state would write a list built without the stored records, so the button
    // must be disabled.
    QVERIFY(!screen->add_button()->isEnabled());
    // Showing the screen must leave the stored text exactly as it was.
    QCOMPARE(*f.kv->get(keys::equipements), cut);
    delete screen;
  }
};

// Provides main with a Qt application for the widgets; the moc output is included below because
// the class with Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(KitTest)
#include "test_kit.moc"
