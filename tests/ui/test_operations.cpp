// The operations registers through the real window: the free-register pattern
// (quality, deliveries, processing), the keyed registers with a log below
// them (equipment and maintenance, staff and attendance), training sessions
// and users.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/store/collections.h"
#include "core/store/keys.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/record_table.h"
#include "ui/kit/search_bar.h"
#include "ui/kit/toast.h"
#include "ui_test_support.h"

using namespace jardinor;
using jardinor::testing::WindowFixture;

namespace {

// Hidden dialogs can still be children of the window, so visibility decides which form counts as
// open. Null means that no form is showing, which the tests use as proof that a submit was
// accepted and closed its form.
ui::FormDialog* open_form(WindowFixture& f) {
  for (auto* d : f.window->findChildren<ui::FormDialog*>())
    if (d->isVisible()) return d;
  return nullptr;
}

// Looks the table up by object name on the current screen. The default name also accepts a table
// without a name, so screens that leave their main table unnamed work too.
ui::RecordTable* table(WindowFixture& f, const QString& name = "recordTable") {
  for (auto* t : f.window->current_screen()->findChildren<ui::RecordTable*>())
    if (t->objectName() == name || (name == "recordTable" && t->objectName().isEmpty())) return t;
  // A name that matches nothing ends here with the screen's first table, or null when the screen
  // has none, because value(0) on an empty list gives a null pointer.
  return f.window->current_screen()->findChildren<ui::RecordTable*>().value(0);
}

// Row actions are reached by position: the table gives the point of the named action in that row
// and the click goes to the view's viewport. The row is counted in what the table currently shows,
// so filters must be settled before the call.
void click_action(ui::RecordTable* t, int row, const QString& action) {
  QTest::mouseClick(t->view()->viewport(), Qt::LeftButton, {}, t->action_point(row, action));
  QApplication::processEvents();
}

void click(QWidget* w) {
  QTest::mouseClick(w, Qt::LeftButton);
  QApplication::processEvents();
}

// The key is given without its "field_" prefix. setText emits textChanged but not textEdited, so
// live reactions of a form must hang on the former to run here. A missing field records a failure
// and returns from this helper, while the calling test carries on.
void set_text(ui::FormDialog* form, const char* key, const QString& text) {
  auto* e = form->findChild<QLineEdit*>(QString("field_") + key);
  QVERIFY2(e, key);
  e->setText(text);
}

QString toast(WindowFixture& f) { return f.window->toast()->text(); }
QString error(ui::FormDialog* form) { return form->findChild<QLabel*>("formError")->text(); }
// A missing key and an empty value both come back as an empty string. Tests that must prove
// nothing was written ask the store for the key directly instead.
QString stored(WindowFixture& f, const char* key) { return QString::fromStdString(f.kv->get(key).value_or("")); }
Collection stored_list(WindowFixture& f, const char* key) { return store::read_collection_plain(*f.kv, key); }

QString cell(ui::RecordTable* t, int row, int column) {
  return t->model()->data(t->model()->index(row, column), Qt::DisplayRole).toString();
}

// Tiles are compared as one ordered list, so both their number and their order on the screen are
// part of the expectation.
QStringList tile_values(WindowFixture& f) {
  QStringList out;
  for (auto* l : f.window->current_screen()->findChildren<QLabel*>("tileValue")) out << l->text();
  return out;
}

}  // namespace

class OperationsTest : public QObject {
  Q_OBJECT

 private slots:
  // One pattern, three registers: each opens on its own texts; the processing
  // lots go through create, refused input, edit with the live yield, delete.
  void free_register_pattern() {
    WindowFixture f;
    f.start();
    for (const char* id : {"qualite-tracabilite", "logistique"}) {
      f.window->open_module(id);
      QApplication::processEvents();
      QCOMPARE(tile_values(f), QStringList({"0", "0", "0", "0"}));
    }
    // The loop ended on "logistique", so the empty-state text is looked for on that screen.
    QVERIFY(f.texts().contains("Aucune livraison enregistrée pour le moment."));

    f.window->open_module("transformation");
    QApplication::processEvents();
    QVERIFY(f.texts().contains("Transformation et production"));
    QVERIFY(f.texts().contains("Registre des transformations (0)"));
    click(f.window->current_screen()->findChild<QPushButton*>("addButton"));
    auto* form = open_form(f);
    QVERIFY(form);
    // Submitting the untouched form shows the required-field message. The date is named in it too,
    // yet the test fills in just the three other fields and gets past this check, so the form must
    // propose a date itself.
    click(form->submit_button());
    QCOMPARE(error(form), QString("Renseignez la date, la référence, la matière première et le produit fini."));
    set_text(form, "reference", "TR-2026-001");
    set_text(form, "matiere", "Tomates fraîches");
    set_text(form, "produitFini", "Tomate séchée");
    // With the required fields filled, the negative quantity becomes the reason for refusal, which
    // shows that the number check is reached once the required check passes.
    set_text(form, "quantiteEntree", "-3");
    QCOMPARE(error(form), QString());  // any change clears the message
    click(form->submit_button());
    QCOMPARE(error(form), QString("La quantité entrante doit être un nombre positif ou nul."));
    // A refused form must not touch the store: the key is still absent, not merely an empty list.
    QVERIFY(!f.kv->get(keys::transformation));
    // Numbers are typed the French way, with a space between thousands and a decimal comma. The
    // yield follows while typing, before the submit: 250.5 / 1000 = 0.2505, shown as "25,05 %".
    set_text(form, "quantiteEntree", "1 000");
    set_text(form, "quantiteSortie", "250,5");
    QCOMPARE(form->findChild<QLineEdit*>("field_rendement")->text(), QString("25,05 %"));
    click(form->submit_button());
    QCOMPARE(toast(f), QString("✓ Lot de transformation enregistré avec succès."));
    QVERIFY(!open_form(f));

    // A second lot comes first.
    click(f.window->current_screen()->findChild<QPushButton*>("addButton"));
    // The earlier pointer belongs to the form that was just closed, so the new one has to be
    // looked up again.
    form = open_form(f);
    set_text(form, "reference", "TR-2026-002");
    set_text(form, "matiere", "Oignon");
    set_text(form, "produitFini", "Oignon séché");
    click(form->submit_button());
    auto* t = table(f);
    QCOMPARE(t->row_count(), 2);
    QCOMPARE(cell(t, 0, 1), QString("TR-2026-002"));
    // The first lot has moved down to row 1. Its quantities are formatted again from the stored
    // numbers, with the thousands space and the decimal comma kept.
    QCOMPARE(cell(t, 1, 4), QString("1 000 / 250,5 kg"));
    QCOMPARE(cell(t, 1, 5), QString("25,05 %"));
    QCOMPARE(tile_values(f), QStringList({"2", "2", "0", "0"}));

    // Edit keeps the id and the position.
    const auto id = text_of(stored_list(f, keys::transformation)[1], "id");
    click_action(t, 1, "edit");
    form = open_form(f);
    QCOMPARE(form->findChild<QLabel*>("dialogTitle")->text(), QString("Modifier un lot"));
    form->findChild<QComboBox*>("field_statut")->setCurrentText("Terminée");
    click(form->submit_button());
    QCOMPARE(toast(f), QString("✓ Lot modifié avec succès."));
    auto lots = stored_list(f, keys::transformation);
    QCOMPARE(QString::fromStdString(text_of(lots[1], "id")), QString::fromStdString(id));
    QCOMPARE(QString::fromStdString(text_of(lots[1], "statut")), QString("Terminée"));

    // Delete asks first.
    click_action(t, 0, "delete");
    // The row action opens a confirmation and the lot is removed when its button is clicked, so
    // the toast and the store are checked after this click.
    click(f.find<QPushButton>("confirmButton"));
    QCOMPARE(toast(f), QString("✓ Lot supprimé."));
    QCOMPARE(stored_list(f, keys::transformation).size(), size_t(1));
    QVERIFY(f.texts().contains("Registre des transformations (1)"));
  }

  // Equipment: create, search and state filter, edit keeping the code; the
  // maintenance log only adds, and refuses a missing description.
  void keyed_register_with_log() {
    WindowFixture f;
    f.start();
    f.window->open_module("equipements");
    QApplication::processEvents();
    click(f.window->current_screen()->findChild<QPushButton*>("addButton"));
    auto* form = open_form(f);
    set_text(form, "nom", "Motopompe");
    // The name alone is not enough: the category is still empty, so the form refuses and the store
    // key stays absent.
    click(form->submit_button());
    QCOMPARE(error(form), QString("Renseignez le nom et la catégorie de l'équipement."));
    QVERIFY(!f.kv->get(keys::equipements));
    set_text(form, "categorie", "Irrigation");
    click(form->submit_button());
    QCOMPARE(toast(f), QString("✓ Équipement enregistré."));
    click(f.window->current_screen()->findChild<QPushButton*>("addButton"));
    form = open_form(f);
    // The name and category are chosen for the search below: "pomp" is found in the name
    // "Motopompe" of the first record and in the category "Pompage" of this one.
    set_text(form, "nom", "Tuyaux");
    set_text(form, "categorie", "Pompage");
    form->findChild<QComboBox*>("field_etat")->setCurrentText("En panne");
    click(form->submit_button());
    auto* t = table(f);
    QCOMPARE(t->row_count(), 2);
    QVERIFY(f.texts().contains("Registre du matériel (2)"));
    QCOMPARE(tile_values(f), QStringList({"2", "1", "0", "1", "0"}));

    auto* search = f.window->current_screen()->findChild<ui::SearchBar*>();
    // Lower-case "pomp" keeps both rows, one through its name and the other through its category,
    // so the search covers several columns and ignores case.
    search->search_box()->setText("pomp");
    QApplication::processEvents();
    QCOMPARE(t->row_count(), 2);
    // The state filter is combined with the text still in the box. Both records match the text,
    // but just the second is "En panne", so one row remains, EQP-0002.
    search->set_filter("etat", "En panne");
    QApplication::processEvents();
    QCOMPARE(t->row_count(), 1);
    QCOMPARE(cell(t, 0, 0), QString("EQP-0002"));
    QCOMPARE(f.window->current_screen()->findChild<QLabel*>("resultCount")->text(), QString("1 résultat(s)"));
    search->search_box()->setText("introuvable");
    QApplication::processEvents();
    QVERIFY(f.texts().contains("Aucun équipement ne correspond aux critères."));
    // Reset must clear the text and the state filter together. Otherwise the next step would not
    // find two rows and row 1 would not be EQP-0002. Unlike the processing lots, equipment is
    // listed with the oldest first.
    search->reset();
    QApplication::processEvents();

    click_action(t, 1, "edit");
    form = open_form(f);
    QCOMPARE(form->findChild<QLabel*>("dialogTitle")->text(), QString("Modifier l'équipement EQP-0002"));
    form->findChild<QComboBox*>("field_etat")->setCurrentText("En service");
    click(form->submit_button());
    QCOMPARE(toast(f), QString("✓ Équipement modifié."));
    auto eq = stored_list(f, keys::equipements);
    QCOMPARE(QString::fromStdString(text_of(eq[1], "code")), QString("EQP-0002"));
    QCOMPARE(QString::fromStdString(text_of(eq[1], "etat")), QString("En service"));

    auto* screen = f.window->current_screen();
    // The maintenance panel sits on the screen itself rather than in a dialog. The choice shows a
    // label but carries the equipment code as item data, hence the lookup by data.
    auto* choice = screen->findChild<QComboBox*>("field_equipementCode");
    choice->setCurrentIndex(choice->findData("EQP-0001"));
    click(screen->findChild<QPushButton*>("maintenancePanelSubmit"));
    // The panel reports its refusal through the toast, where the form dialogs above use their
    // error label. Nothing has been written to the log yet.
    QCOMPARE(toast(f), QString("✓ Décrivez l'intervention."));
    QVERIFY(!f.kv->get(keys::maintenances));
    screen->findChild<QPlainTextEdit*>("field_description")->setPlainText("Vidange");
    click(screen->findChild<QPushButton*>("maintenancePanelSubmit"));
    QCOMPARE(toast(f), QString("✓ Maintenance enregistrée."));
    // After a successful entry the description is emptied, ready for the next one.
    QVERIFY(screen->findChild<QPlainTextEdit*>("field_description")->toPlainText().isEmpty());
    QCOMPARE(chosen_id(f), QString("EQP-0001"));  // the equipment stays chosen
    // The log must be asked for by name, because the default would return the equipment register.
    // It shows the name "Motopompe", although the entry was made by choosing a code.
    auto* log = table(f, "maintenanceHistory");
    QCOMPARE(log->row_count(), 1);
    QCOMPARE(cell(log, 0, 1), QString("Motopompe"));
    QVERIFY(f.texts().contains("Historique des maintenances (1)"));
    // The fifth tile was 0 before the maintenance and is 1 now, so the tiles are refreshed by the
    // log as well as by the register.
    QCOMPARE(tile_values(f).last(), QString("1"));
  }

  // Staff: a number differing only by case is refused; an edit cannot change
  // it; attendance is one per person and day, and deletion frees the day.
  void staff_and_attendance() {
    WindowFixture f;
    f.start();
    f.window->open_module("ressources-humaines");
    QApplication::processEvents();
    QVERIFY(f.texts().contains("Aucun employé enregistré pour le moment."));
    // Returns the form after submitting it. An accepted form has closed by then and the caller
    // ignores it; a refused one is still open, so the caller can read its error and correct it.
    auto add = [&](const QString& number, const QString& name) {
      click(f.window->current_screen()->findChild<QPushButton*>("addButton"));
      auto* form = open_form(f);
      set_text(form, "matricule", number);
      set_text(form, "nom", name);
      set_text(form, "fonction", "Ouvrier maraîcher");
      click(form->submit_button());
      return form;
    };
    add("mat-01", "Aïssa Moussa");
    QCOMPARE(toast(f), QString("✓ Fiche du personnel enregistrée."));
    // The raw text of the whole collection is kept, so a refused duplicate that altered or rewrote
    // a record differently would show up in the comparison.
    const QString before = stored(f, keys::personnel);
    auto* form = add("MAT-01", "Autre");
    QCOMPARE(error(form), QString("Ce matricule existe déjà. Utilisez le matricule officiel de cet autre employé."));
    QCOMPARE(stored(f, keys::personnel), before);
    set_text(form, "matricule", "MAT-02");
    // No start date is typed in this test, so the refusal rests on the start date proposed by the
    // form being later than 01/01/2026.
    set_text(form, "dateFin", "01/01/2026");
    click(form->submit_button());
    QCOMPARE(error(form), QString("La date de fin doit être postérieure ou égale à la date de début."));
    // An empty end date is accepted, so the same form now goes through with its corrected number.
    set_text(form, "dateFin", "");
    click(form->submit_button());
    auto* t = table(f);
    QCOMPARE(t->row_count(), 2);

    click_action(t, 0, "edit");
    form = open_form(f);
    QVERIFY(!form->findChild<QLineEdit*>("field_matricule")->isEnabled());
    set_text(form, "nom", "Aïssa Moussa Garba");
    click(form->submit_button());
    // The number keeps the case in which it was first entered, even though the duplicate check
    // treats "mat-01" and "MAT-01" as equal.
    QCOMPARE(QString::fromStdString(text_of(stored_list(f, keys::personnel)[0], "matricule")), QString("mat-01"));
    QCOMPARE(cell(t, 0, 1), QString("Aïssa Moussa Garba"));

    auto* screen = f.window->current_screen();
    auto* person = screen->findChild<QComboBox*>("field_matricule");
    // The panel's choices are rebuilt after an edit: the label already carries the new name.
    // People start at index 1, because index 0 is another entry.
    QCOMPARE(person->itemText(1), QString("Aïssa Moussa Garba — mat-01"));
    person->setCurrentIndex(1);
    auto* submit = screen->findChild<QPushButton*>("attendancePanelSubmit");
    click(submit);
    QCOMPARE(toast(f), QString("✓ Présence enregistrée."));
    // A different status does not make a different entry. Person and date alone identify an
    // attendance, so this second submit is refused and the log stays at one row.
    screen->findChild<QComboBox*>("field_statut")->setCurrentText("Absent");
    click(submit);
    QCOMPARE(toast(f), QString("✓ Une présence existe déjà pour cet employé à cette date."));
    auto* log = table(f, "attendanceHistory");
    QCOMPARE(log->row_count(), 1);
    click_action(log, 0, "delete");
    click(f.find<QPushButton>("confirmButton"));
    QCOMPARE(log->row_count(), 0);
    // The same submit works once the entry is gone. The panel still holds "Absent" from the
    // refused attempt, and that is what gets logged.
    click(submit);
    QCOMPARE(log->row_count(), 1);
    QCOMPARE(cell(log, 0, 3), QString("Absent"));
    QCOMPARE(tile_values(f), QStringList({"2", "2", "0", "1"}));
  }

  // A session's end may fall on its start day but not before it. The scenario shows both sides of
  // that limit, then deletes the session through its confirmation.
  void training_sessions() {
    WindowFixture f;
    f.start();
    f.window->open_module("formations");
    QApplication::processEvents();
    click(f.window->current_screen()->findChild<QPushButton*>("addButton"));
    auto* form = open_form(f);
    set_text(form, "theme", "Irrigation goutte-à-goutte");
    set_text(form, "formateur", "INRAN");
    set_text(form, "lieu", "Kollo");
    set_text(form, "dateDebut", "10/03/2026");
    set_text(form, "dateFin", "09/03/2026");
    click(form->submit_button());
    QCOMPARE(error(form), QString("Les dates de formation sont invalides."));
    QVERIFY(!f.kv->get(keys::formations));
    // Moving the end from 09/03 to 10/03, equal to the start, is enough to be accepted. With equal
    // dates the table's date column shows the date once.
    set_text(form, "dateFin", "10/03/2026");
    click(form->submit_button());
    QCOMPARE(toast(f), QString("✓ Session enregistrée avec succès."));
    auto* t = table(f);
    QCOMPARE(cell(t, 0, 4), QString("10/03/2026"));
    QVERIFY(f.texts().contains("Sessions enregistrées (1)"));
    click_action(t, 0, "delete");
    // The question quotes the session's theme, and it has to be read before confirming, while the
    // dialog is still open.
    QVERIFY(f.texts().contains("Supprimer définitivement la formation « Irrigation goutte-à-goutte » ?"));
    click(f.find<QPushButton>("confirmButton"));
    QCOMPARE(toast(f), QString("✓ Session supprimée avec succès."));
    QVERIFY(f.texts().contains("Aucune session de formation enregistrée."));
  }

  void users_register() {
    WindowFixture f;
    f.start();
    f.window->open_module("utilisateurs");
    QApplication::processEvents();
    QVERIFY(f.window->current_screen()->findChild<QLabel*>("usersNotice")->text().contains("Aucun mot de passe n'est collecté."));
    // Both users get the same name and first name, so the identifier and the role are what tells
    // them apart in the checks and searches below.
    auto add = [&](const QString& id, const QString& role) {
      click(f.window->current_screen()->findChild<QPushButton*>("addButton"));
      auto* form = open_form(f);
      set_text(form, "nom", "Issoufou");
      set_text(form, "prenom", "Amina");
      set_text(form, "identifiant", id);
      form->findChild<QComboBox*>("field_role")->setCurrentText(role);
      click(form->submit_button());
      return form;
    };
    add("amina", "Administrateur");
    // "AMina" differs from "amina" by case alone and is refused as a duplicate. The form stays
    // open, so the identifier can be corrected and submitted again.
    auto* form = add("AMina", "Comptable");
    QCOMPARE(error(form), QString("Cet identifiant existe déjà."));
    set_text(form, "identifiant", "amina2");
    click(form->submit_button());
    auto* t = table(f);
    QCOMPARE(t->row_count(), 2);
    auto* search = f.window->current_screen()->findChild<ui::SearchBar*>();
    // The word occurs in neither name nor identifier: the search finds the second user through the
    // role, whatever its capital letter.
    search->search_box()->setText("comptable");
    QApplication::processEvents();
    QCOMPARE(t->row_count(), 1);
    QCOMPARE(cell(t, 0, 1), QString("amina2"));
    search->reset();
    QApplication::processEvents();
    // Suspending the administrator (the older row) keeps the role count.
    click_action(t, 1, "suspend");
    QCOMPARE(toast(f), QString("✓ Compte suspendu."));
    QCOMPARE(tile_values(f), QStringList({"2", "1", "1"}));
    search->set_filter("statut", "Suspendu");
    QApplication::processEvents();
    QCOMPARE(t->row_count(), 1);
    // Reactivating takes effect at once, with the "Suspendu" filter still on. The user no longer
    // matches, so the table empties and shows its empty text although two users are stored.
    click_action(t, 0, "reactivate");
    QVERIFY(f.texts().contains("Aucun utilisateur à afficher. Utilisez « Nouvel utilisateur » pour créer la première fiche."));
  }

 private:
  // Reads the code carried as item data, not the label. It is kept out of the private slots, since
  // Qt Test would otherwise treat it as a test to run.
  static QString chosen_id(WindowFixture& f) {
    return f.window->current_screen()->findChild<QComboBox*>("field_equipementCode")->currentData().toString();
  }
};

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included after it, or the link would fail.
QTEST_MAIN(OperationsTest)
#include "test_operations.moc"
