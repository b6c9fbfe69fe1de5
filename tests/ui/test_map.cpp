// The "Carte SIG" screen on a real store: plots drawn at their points,
// background packs imported, overlaid and removed, contours, navigation.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWheelEvent>
#include <sqlite3.h>

#include <cmath>

#include "core/demo/demo.h"
#include "core/gis/layer_store.h"
#include "core/model/clock.h"
#include "core/store/keys.h"
#include "ui/kit/record_table.h"
#include "ui/territory/map_screen.h"
#include "ui/ui_test_support.h"

using namespace jardinor;

namespace {

// The local QFile closes when the function returns, so the bytes are on disk before the caller
// hands the path to an import. WriteOnly truncates, so reusing a name in the same directory
// replaces the earlier file. The directory must outlive every use of the path, since QTemporaryDir
// deletes its contents when it is destroyed.
QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(bytes);
  return path;
}

// The tests' expected texts depend on these four features: the total of 4 counts all of them, even
// the line with no properties, while the 2 named localities are the points with "name" and
// "place". The polygon carries its name in "shapeName" instead. Changing a feature here means
// changing the counts asserted below.
QByteArray places_layer() {
  return R"({"type":"FeatureCollection","features":[
    {"type":"Feature","properties":{"name":"Kollo","place":"town"},"geometry":{"type":"Point","coordinates":[2.34,13.31]}},
    {"type":"Feature","properties":{"name":"Koné Béri","place":"village"},"geometry":{"type":"Point","coordinates":[2.2,13.6]}},
    {"type":"Feature","properties":{"shapeName":"Tillabéri"},"geometry":{"type":"Polygon","coordinates":[[[0.5,12.5],[4,12.5],[4,15.5],[0.5,15.5],[0.5,12.5]]]}},
    {"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[1,13],[3,14]]}}]})";
}

// The texts of the shown buttons of that name (the ones being replaced are hidden at once).
QStringList shown_buttons(QWidget* w, const QString& name) {
  // findChildren also returns buttons that are hidden or waiting for deletion, hence the filter.
  // isVisibleTo(w) asks whether a button would show if w were shown, so the result doesn't depend
  // on w itself being on screen.
  QStringList out;
  for (auto* b : w->findChildren<QPushButton*>(name))
    if (b->isVisibleTo(w)) out << b->text();
  return out;
}

// Same filter as shown_buttons, but for labels of whatever name, so a test can look for a text
// without knowing which label holds it.
QStringList labels_of(QWidget* w) {
  QStringList out;
  for (auto* l : w->findChildren<QLabel*>())
    if (l->isVisibleTo(w)) out << l->text();
  return out;
}

}  // namespace

// A demo store at scale 1 (plots with GPS points).
#define ASSERT_DEMO(f) QVERIFY(demo::generate_demo(*(f).kv, 1, "2026-12-16"))

// Each test slot builds its own WindowFixture, so plots, packs and contours left by one test are
// not seen by the next.
class MapTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this once, before the test slots. The date is the one ASSERT_DEMO gives the
  // generator, so the demo records and the application's clock agree on today.
  void initTestCase() { model::clock::pin_today("2026-12-16"); }

  void demo_store_shows_plots_at_their_points() {
    testing::WindowFixture f;
    // Filled before the window starts, so the map finds the plots when it opens. ASSERT_DEMO is a
    // macro because a failing QVERIFY returns from the enclosing function: here that ends the test
    // slot itself, where a helper function would only end the helper.
    ASSERT_DEMO(f);
    auto& w = f.start();
    w.open_module("carte");
    auto* screen = f.find<ui::MapScreen>("mapScreen");
    QVERIFY(screen);
    QStringList texts = f.texts();
    for (const char* t : {"Carte SIG", "INFRASTRUCTURES · HORS LIGNE", "Aucun fond cartographique installé",
                          "Parcelles et coordonnées", "Géolocalisées", "Surface géolocalisée"})
      QVERIFY2(texts.join("\n").contains(t), t);
    QVERIFY(texts.join("\n").contains("Vue active : parcelles."));
    QVERIFY(!screen->scene().plots.empty());
    // Every plot's marker is drawn in its colour at its projected point.
    auto* canvas = screen->canvas();
    // 900 by 430 is also the size the pixel arithmetic below divides by; the two must change
    // together.
    canvas->resize(900, 430);
    QImage image = canvas->grab().toImage();
    gis::View v = screen->scene().view();
    int checked = 0;
    for (const auto& p : screen->scene().plots) {
      gis::Point2 at = ui::plot_marker(v, p);
      // The grabbed image can have more pixels than the widget has units on a high-density
      // display, so the point is scaled: with an image 1800 wide, x = 450 reads pixel column 900.
      QColor c = image.pixelColor(static_cast<int>(at.x * image.width() / 900), static_cast<int>(at.y * image.height() / 430));
      bool ours = c == QColor("#087b4a") || c == QColor("#2c6fb0");
      if (ours) ++checked;
    }
    // A marker counts only if its centre pixel has exactly one of the two colours, so one covered
    // by something else is missed. Half is enough, by integer division: with 7 plots, 3 matches
    // pass.
    QVERIFY2(checked >= static_cast<int>(screen->scene().plots.size()) / 2, qPrintable(QString::number(checked)));
    QVERIFY(f.find<QPushButton>("viewPlots")->isEnabled());
    // With no pack imported there is no background to switch to and no pack to choose, so the
    // button is disabled and the list hidden.
    QVERIFY(!f.find<QPushButton>("viewBackground")->isEnabled());
    QVERIFY(!f.find<QComboBox>("activePack")->isVisibleTo(screen));

    // "État GPS" holds "Voir le point" for a geolocated plot, else the invitation.
    auto* table = screen->findChild<ui::RecordTable*>();
    auto* model = table->model();
    QCOMPARE(model->columnCount(), 6);
    QCOMPARE(model->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), QString("État GPS"));
    QStringList states;
    // Read through the model, so rows scrolled out of sight are checked too. Column 5 is the last
    // of the six, counted from 0.
    for (int r = 0; r < table->row_count(); ++r) states << model->data(model->index(r, 5), Qt::DisplayRole).toString();
    QVERIFY(states.contains("Voir le point"));
    for (const QString& s : states) QVERIFY2(s == "Voir le point" || s == "À renseigner dans Parcelles", qPrintable(s));
    // Every map button draws its sign with the fonts at hand; "⌖" is drawn by the button itself.
    auto* recentre = f.find<QPushButton>("mapRecentre");
    QCOMPARE(recentre->accessibleName(), QString("⌖"));
    QVERIFY(!recentre->icon().isNull());
    for (auto* b : screen->findChildren<QPushButton*>()) {
      // Text is checked by whole code points, since a sign outside the basic plane takes two
      // QChars that mean nothing separately. A sign passes if either the button's own font or the
      // emoji font has it.
      const QFontMetrics fm(b->font()), emoji(QFont("Noto Color Emoji"));
      for (char32_t c : b->text().toUcs4())
        QVERIFY2(fm.inFontUcs4(c) || emoji.inFontUcs4(c), qPrintable(b->objectName() + " : " + b->text()));
    }

    // Choosing a plot in the table shows its summary.
    QString first = QString::fromStdString(text_of(*screen->scene().plots.front().plot, "id"));
    // Plots are selected by "id", not by the "code" that contour files use. Taking the front plot
    // relies on the non-empty check made above.
    screen->select_plot(first);
    QVERIFY(f.find<QLabel>("selectedPlotText")->text().contains("GPS : "));
  }

  void packs_are_imported_overlaid_and_removed() {
    testing::WindowFixture f;
    ASSERT_DEMO(f);
    auto& w = f.start();
    w.open_module("carte");
    auto* screen = f.find<ui::MapScreen>("mapScreen");
    QTemporaryDir files;
    // A 13 MB file is refused before anything is read or stored.
    QByteArray big(13 * 1024 * 1024, ' ');
    screen->import_layer_file(write_file(files, "gros.geojson", big));
    // QTRY_COMPARE keeps the event loop running and retries until the text matches or time runs
    // out, so the import may finish after the call returns. Plain QCOMPARE elsewhere demands the
    // result at once.
    QTRY_COMPARE(f.find<QLabel>("layerStatus")->text(),
                 QString("Fichier trop volumineux (12 Mo maximum). Utiliser un GeoJSON simplifié."));
    // The brackets balance, so this is well-formed JSON nested 10,000 deep. It must end in the
    // ordinary error message, not exhaust the stack.
    screen->import_layer_file(write_file(files, "profond.geojson", QByteArray(10000, '[') + QByteArray(10000, ']')));
    QTRY_COMPARE(f.find<QLabel>("layerStatus")->text(), QString("GeoJSON invalide."));
    // Neither refused file may leave an entry behind.
    QVERIFY(screen->layer_store().list()->empty());

    screen->import_layer_file(write_file(files, "NER_ADM1.geojson", places_layer()));
    QTRY_COMPARE(f.find<QLabel>("packLine")->text(), QString("4 objets cartographiques chargés · NER_ADM1.geojson"));
    QCOMPARE(screen->layer_store().list()->size(), size_t(1));
    QVERIFY(f.find<QPushButton>("viewBackground")->isEnabled());
    QVERIFY(f.find<QLabel>("viewLine")->text().startsWith("Vue active : fond du Niger."));
    QVERIFY(f.find<QLabel>("layersSummary")->text().startsWith("0 pack(s) superposé(s) · 1 région(s) · 0 département(s)"));
    QCOMPARE(f.find<QLabel>("localityCount")->text(), QString("2 localités nommées dans le fond importé"));

    // Locality search, then the locality focus.
    auto* search = f.find<QLineEdit>("localitySearch");
    // Typed in capitals to show that case is ignored, for the accented letter as well: "BÉRI"
    // finds "Koné Béri" and leaves out "Kollo".
    QTest::keyClicks(search, "BÉRI");
    QTRY_VERIFY(f.find<QPushButton>("locality"));
    QCOMPARE(f.find<QPushButton>("locality")->text(), QString("Koné Béri · village"));
    f.find<QPushButton>("locality")->click();
    QVERIFY(labels_of(screen).contains("Localité : Koné Béri"));
    // GeoJSON puts longitude first and the label puts latitude first, so [2.2,13.6] reads
    // "13.600000, 2.200000".
    QVERIFY(labels_of(screen).contains("GPS : 13.600000, 2.200000"));
    // The query holds the chosen name: its matches stay listed.
    QTRY_COMPARE(shown_buttons(screen, "locality"), QStringList{"Koné Béri · village"});
    search->clear();
    QTest::keyClicks(search, "zinder");
    f.find<QPushButton>("localityBack")->click();
    // Neither "Kollo" nor "Koné Béri" contains an x, so nothing can match whether or not "zinder"
    // is still in the field.
    QTest::keyClicks(search, "x");
    QTRY_VERIFY(labels_of(screen).contains("Aucune localité correspondante dans le fond importé."));

    // A second pack becomes active; the first can be overlaid.
    screen->import_layer_file(write_file(files, "routes.json", places_layer()));
    // Both packs hold the same features, so only the file name in this line tells which one is
    // active.
    QTRY_COMPARE(f.find<QLabel>("packLine")->text(), QString("4 objets cartographiques chargés · routes.json"));
    auto* overlay = f.find<QCheckBox>("overlay");
    QVERIFY(overlay);
    overlay->setChecked(true);
    QTRY_VERIFY(f.find<QLabel>("layersSummary")->text().startsWith("1 pack(s) superposé(s) · 1 région(s)"));
    QCOMPARE(screen->scene().overlays.size(), size_t(1));

    // Removing a pack asks first; a failed removal keeps it.
    screen->layer_store().fail_all(true);
    // The answer has to be set before the click, because the question is asked and answered while
    // click() runs. Here removal is confirmed but the store fails, so the pack must stay.
    ui::message_box::set_next_answer(true);
    f.find<QPushButton>("removePack")->click();
    QCOMPARE(f.find<QLabel>("layerStatus")->text(), QString("Retrait du pack impossible."));
    screen->layer_store().fail_all(false);
    ui::message_box::set_next_answer(true);
    f.find<QPushButton>("removePack")->click();
    QCOMPARE(ui::message_box::last_message(),
             QString("Retirer uniquement ce pack cartographique ? Les parcelles et leurs contours ne seront pas supprimés."));
    // Removing the active routes.json makes the remaining pack active, although it was serving as
    // an overlay. The next removal leaves none.
    QCOMPARE(f.find<QLabel>("packLine")->text(), QString("4 objets cartographiques chargés · NER_ADM1.geojson"));
    ui::message_box::set_next_answer(true);
    f.find<QPushButton>("removePack")->click();
    QCOMPARE(f.find<QLabel>("packLine")->text(), QString("Aucun fond cartographique installé"));
    QVERIFY(screen->layer_store().list()->empty());
  }

  // Choosing another active pack rebuilds the overlay boxes: the replaced
  // ones are hidden at once, so a capture or a text dump taken before they
  // are deleted never shows the active pack as an overlay.
  void replaced_layer_boxes_are_hidden_at_once() {
    testing::WindowFixture f;
    ASSERT_DEMO(f);
    auto& w = f.start();
    w.open_module("carte");
    auto* screen = f.find<ui::MapScreen>("mapScreen");
    QTemporaryDir files;
    screen->import_layer_file(write_file(files, "NER_ADM1.geojson", places_layer()));
    QTRY_COMPARE(f.find<QLabel>("packLine")->text(), QString("4 objets cartographiques chargés · NER_ADM1.geojson"));
    screen->import_layer_file(write_file(files, "routes.json", places_layer()));
    QTRY_COMPARE(f.find<QLabel>("packLine")->text(), QString("4 objets cartographiques chargés · routes.json"));
    // Two packs give one box, since the active pack is not offered as its own overlay. The count
    // includes hidden boxes, so it is retried until the replaced ones have been deleted.
    QTRY_COMPARE(screen->findChildren<QCheckBox*>("overlay").size(), 1);
    const auto packs = screen->layer_store().list();
    QVERIFY(packs && packs->size() == 2);
    for (const auto& p : *packs)
      if (p.name == "NER_ADM1.geojson") screen->select_pack(QString::fromStdString(p.key));
    // Deliberately not a QTRY check: running the event loop here could delete the replaced boxes
    // and hide what the loop below tests.
    QCOMPARE(f.find<QLabel>("packLine")->text(), QString("4 objets cartographiques chargés · NER_ADM1.geojson"));
    for (auto* box : screen->findChildren<QCheckBox*>("overlay"))
      QVERIFY2(!box->isVisibleTo(screen) || box->text() == "routes.json", qPrintable(box->text()));
  }

  void historic_layer_is_active_and_never_removable() {
    testing::WindowFixture f;
    {
      // This block ends before f.start(), so the store object is gone by the time the window opens
      // the same directory.
      gis::LayerStore layers(f.dir.path().toStdString());
      QVERIFY(layers.write("pack:0:aaaaaa", "x", "{}"));  // creates the file
      sqlite3* db = nullptr;
      QCOMPARE(sqlite3_open(layers.path().c_str(), &db), SQLITE_OK);
      // The first '[' opens the features array, so the substring runs from there to the end of the
      // text, including the collection's final brace. That brace is dropped and one is added back
      // to close the new outer object, giving {"name":"Niger.geojson","features":[...]}.
      std::string value = "{\"name\":\"Niger.geojson\",\"features\":" +
                          std::string(places_layer().constData()).substr(std::string(places_layer().constData()).find('[')) ;
      value.pop_back();  // the collection's closing brace
      value += "}";
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "INSERT INTO fonds VALUES ('principal', 'Niger.geojson', ?1)", -1, &st, nullptr);
      sqlite3_bind_text(st, 1, value.c_str(), -1, SQLITE_TRANSIENT);
      QCOMPARE(sqlite3_step(st), SQLITE_DONE);
      // The statement must be finalized before closing: sqlite3_close refuses with SQLITE_BUSY
      // while one is outstanding, and the connection would stay open.
      sqlite3_finalize(st);
      sqlite3_close(db);
    }
    auto& w = f.start();
    w.open_module("carte");
    auto* screen = f.find<ui::MapScreen>("mapScreen");
    QCOMPARE(f.find<QLabel>("packLine")->text(), QString("4 objets cartographiques chargés · Niger.geojson"));
    auto* combo = f.find<QComboBox>("activePack");
    QVERIFY(combo->isVisibleTo(screen));
    QCOMPARE(combo->currentText(), QString("Niger.geojson (historique protégé)"));
    QVERIFY(!f.find<QPushButton>("removePack")->isVisibleTo(screen));
    // An unknown key only produces a status message.
    screen->select_pack("pack:inconnu");
    QCOMPARE(f.find<QLabel>("layerStatus")->text(), QString("Pack introuvable."));
  }

  void contours_are_imported_replaced_and_removed() {
    testing::WindowFixture f;
    ASSERT_DEMO(f);
    auto& w = f.start();
    w.open_module("carte");
    auto* screen = f.find<ui::MapScreen>("mapScreen");
    std::string code = text_of(*screen->scene().plots.front().plot, "code");
    QTemporaryDir files;
    // Builds a three-cornered polygon whose ring repeats its first point, as GeoJSON requires. For
    // 2.1 the corners are (2.1, 13.5), (2.101, 13.5) and (2.101, 13.501). The longitude tells
    // later which import was kept.
    auto contour = [&](double lon, const std::string& plot_code) {
      return QByteArray::fromStdString(
          R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"code":")" + plot_code +
          R"("},"geometry":{"type":"Polygon","coordinates":[[[)" + std::to_string(lon) + R"(,13.5],[)" +
          std::to_string(lon + 0.001) + R"(,13.5],[)" + std::to_string(lon + 0.001) + R"(,13.501],[)" +
          std::to_string(lon) + R"(,13.5]]]}}]})");
    };
    screen->import_contour_file(write_file(files, "a.geojson", contour(2.1, "PAR-9999")));
    QCOMPARE(f.find<QLabel>("contourStatus")->text(),
             QString("La propriété « code » du polygone doit correspondre à une parcelle enregistrée (ex. PAR-0001)."));
    // The refused contour must not even create the key.
    QVERIFY(!f.kv->get(keys::contoursSig));

    screen->import_contour_file(write_file(files, "b.geojson", contour(2.1, code)));
    screen->import_contour_file(write_file(files, "c.geojson", contour(2.2, code)));
    // Read straight after the two calls, so contour imports must be stored before they return.
    // Both carry the same plot code, so the second replaces the first: one record, whose first
    // longitude is 2.2 and not 2.1.
    auto stored = Record::parse(*f.kv->get(keys::contoursSig));
    QCOMPARE(stored.size(), size_t(1));
    QCOMPARE(stored[0]["ring"][0][0].get<double>(), 2.2);
    QVERIFY(screen->scene().state.contour.has_value());
    QVERIFY(f.find<QLabel>("viewLine")->text().startsWith("Vue active : parcelles."));
    QTRY_VERIFY(labels_of(screen).join("\n").contains(QString::fromStdString(code) + " · superficie calculée du polygone : "));
    QVERIFY(f.find<QPushButton>("centreContour")->text() == "Centrer " + QString::fromStdString(code));

    ui::message_box::set_next_answer(false);
    f.find<QPushButton>("removeContour")->click();
    QCOMPARE(Record::parse(*f.kv->get(keys::contoursSig)).size(), size_t(1));
    ui::message_box::set_next_answer(true);
    f.find<QPushButton>("removeContour")->click();
    QCOMPARE(ui::message_box::last_message(),
             "Retirer le contour GPS de " + QString::fromStdString(code) + " ? Le registre Parcelles ne sera pas modifié.");
    // Removing the last contour leaves an empty list under the key; the key itself stays, or there
    // would be no value to parse.
    QCOMPARE(Record::parse(*f.kv->get(keys::contoursSig)).size(), size_t(0));
    QVERIFY(!screen->scene().state.contour.has_value());
  }

  void wheel_keeps_the_point_under_the_pointer_and_buttons_zoom() {
    testing::WindowFixture f;
    ASSERT_DEMO(f);
    auto& w = f.start();
    w.open_module("carte");
    auto* screen = f.find<ui::MapScreen>("mapScreen");
    auto* canvas = screen->canvas();
    canvas->resize(900, 430);
    // Well away from the canvas centre at (450, 215): a zoom about the centre would shift this
    // point and fail the check below.
    QPointF pointer(700, 100);
    gis::Position under = gis::unproject(screen->scene().view(), 700, 100);
    QWheelEvent wheel(pointer, canvas->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    QVERIFY(screen->scene().state.zoom > 1);
    gis::Point2 still = gis::project(screen->scene().view(), under.lon, under.lat);
    QVERIFY(std::abs(still.x - 700) < 1e-6 && std::abs(still.y - 100) < 1e-6);

    f.find<QPushButton>("mapRecentre")->click();
    QCOMPARE(screen->scene().state.zoom, 1.0);
    f.find<QPushButton>("mapZoomIn")->click();
    QCOMPARE(screen->scene().state.zoom, 1.2);
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, QPoint(5, 5));
    // Button and double click each multiply the zoom by 1.2, so 1.2 × 1.2 = 1.44. The product
    // isn't exact in floating point, hence the tolerance.
    QVERIFY(std::abs(screen->scene().state.zoom - 1.44) < 1e-12);
    f.find<QPushButton>("resetView")->click();
    // Dragging moves the view by the pointer's displacement.
    double lon_before = screen->scene().view().centre_lon;
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(400, 200));
    // A move event reports no changed button, but must list the left one as held to count as a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(490, 200), canvas->mapToGlobal(QPointF(490, 200)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(490, 200));
    // Dragging 90 pixels to the right pulls the map east and brings western ground to the centre,
    // so the centre longitude falls.
    QVERIFY(screen->scene().view().centre_lon < lon_before);
    // Switching "Parcelles" off hides the markers, the table stays.
    f.find<QCheckBox>("switchPlots")->setChecked(false);
    QVERIFY(!screen->scene().sw.plots);
  }
};

// Supplies main() with the QApplication that widgets need, then runs the slots. The .moc include
// after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(MapTest)
#include "test_map.moc"
