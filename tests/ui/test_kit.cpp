// The register kit on its own: the table model that points into a held
// collection, row actions drawn disabled, and the register skeleton's search,
// filters, empty state and outcome handling.
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/store/held.h"
#include "core/store/keys.h"
#include "ui/kit/record_table.h"
#include "ui/kit/register_screen.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/toast.h"
#include "ui_test_support.h"

using namespace jardinor;
using jardinor::testing::WindowFixture;

namespace {

Collection tools() {
  return {Record{{"id", "a"}, {"nom", "Motopompe"}, {"etat", "Bon"}},
          Record{{"id", "b"}, {"nom", "Pulvérisateur"}, {"etat", "En panne"}},
          Record{{"id", "c"}, {"nom", "Arrosoir"}, {"etat", "Bon"}}};
}

ui::RegisterDescription tools_description(int* runs) {
  ui::RegisterDescription s;
  s.object_name = "toolsScreen";
  s.eyebrow = "OUTILS";
  s.title = "Outils";
  s.add_label = "+ Nouvel outil";
  s.key = keys::equipements;
  s.columns = {{"Nom", {}, 0}, {"État", {}, 120}};
  s.row_cells = [](const Record& r) {
    return std::vector<ui::Cell>{ui::text_cell(QString::fromStdString(text_of(r, "nom"))),
                                 ui::text_cell(QString::fromStdString(text_of(r, "etat")))};
  };
  s.actions = {ui::RowAction{"repair", "Réparer", false, {},
                             [](const Record& r) { return text_of(r, "etat") == "En panne"; },
                             [runs](const Record&) { ++*runs; }, {}}};
  s.search_placeholder = "Rechercher un outil…";
  s.filters = {ui::FilterChoice{"etat", {"Tous", "Bon", "En panne"}, "Bon", "Tous"}};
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
  s.empty = [](const Collection& list) {
    return list.empty() ? EmptyState{"Aucun outil", "Ajoutez votre premier outil.", true, "🛠️", "Nouvel outil"}
                        : EmptyState{"Aucun résultat", "Modifiez votre recherche.", false, "🛠️", {}};
  };
  return s;
}

}  // namespace

class KitTest : public QObject {
  Q_OBJECT

 private slots:
  void model_points_into_the_held_list() {
    auto list = std::make_shared<const Collection>(tools());
    ui::RecordTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    int built = 0;
    model.set_columns({{"Nom", {}, 0}, {"État", {}, 0}}, {});
    model.set_row_cells([&built](const Record& r) {
      ++built;
      return std::vector<ui::Cell>{ui::text_cell(QString::fromStdString(text_of(r, "nom"))), ui::text_cell({})};
    });
    model.set_view(list, {2, 0, 7});  // a position past the end is dropped
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(&model.record(0), &(*list)[2]);  // the row is the held record, not a copy
    QCOMPARE(model.data(model.index(1, 0), Qt::DisplayRole).toString(), QString("Motopompe"));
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
      ui::Cell state = ui::text_cell(QString::fromStdString(text_of(r, "nom") == "Motopompe" ? "" : "Au repos"));
      state.tooltip = "Au repos depuis longtemps";
      return std::vector<ui::Cell>{ui::text_cell(QString::fromStdString(text_of(r, "nom")), "une longue description"), state};
    });
    model.set_view(list, {0, 2});
    QCOMPARE(model.columnCount(), 2);  // no "Actions" column when every action sits in a cell
    const int pump = 0;  // Motopompe, then Arrosoir
    QCOMPARE(model.data(model.index(pump, 1), Qt::DisplayRole).toString(), QString("Lancer"));
    QCOMPARE(model.data(model.index(pump, 1), Qt::ToolTipRole).toString(), QString("Lancer l’outil"));
    QCOMPARE(model.data(model.index(1 - pump, 1), Qt::ToolTipRole).toString(), QString("Au repos depuis longtemps"));
    QCOMPARE(model.data(model.index(1 - pump, 0), Qt::ToolTipRole).toString().split('\n').size(), 2);
    QCOMPARE(model.actions_for(pump, 1).size(), size_t(1));
    QVERIFY(model.actions_for(1 - pump, 1).empty());
    QVERIFY(model.actions_for(pump).empty());
  }

  void register_skeleton_search_filters_actions_and_empty_state() {
    WindowFixture f;
    f.start();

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
    QVERIFY(table->model()->all_lines().contains("Réparer"));
    table->trigger("repair", 0);
    QCOMPARE(runs, 0);
    table->trigger("repair", 1);
    QCOMPARE(runs, 1);

    // "Réinitialiser" goes to its own value, not the initial one.
    bar->search_box()->setText("zzz");
    QCOMPARE(table->row_count(), 0);
    QVERIFY(ui::dump_texts(screen).contains("Aucun résultat"));
    QVERIFY(!screen->findChild<QPushButton*>("emptyCreate"));
    bar->reset();
    QCOMPARE(bar->filter("etat"), QString("Tous"));
    QCOMPARE(table->row_count(), 3);

    // An action's outcome: the message in the notification, the rows from the held list.
    QVERIFY(f.window->collections().commit({store::change(keys::equipements, Collection{})}));
    QVERIFY(screen->show_outcome(done("Outil supprimé")));
    QCOMPARE(f.window->toast()->text(), QString("✓ Outil supprimé"));
    QCOMPARE(table->row_count(), 0);
    const QStringList texts = ui::dump_texts(screen);
    QVERIFY(texts.contains("🛠️"));
    QVERIFY(texts.contains("Aucun outil"));
    auto* create = screen->findChild<QPushButton*>("emptyCreate");
    QVERIFY(create);
    QCOMPARE(create->text(), QString("Nouvel outil"));
    delete screen;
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
    QVERIFY(!screen->add_button()->isEnabled());
    QCOMPARE(*f.kv->get(keys::equipements), cut);
    delete screen;
  }
};

QTEST_MAIN(KitTest)
#include "test_kit.moc"
