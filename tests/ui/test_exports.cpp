// Reports and documents leaving the window through the host: files in the
// user's Downloads, the outcome in a message box, nothing opened for real.
#include <QDir>

#include "host/commands.h"
#include "ui/kit/exports.h"
#include "ui/kit/host_call.h"
#include "ui_test_support.h"

using namespace jardinor;

// Qt Test calls init() and cleanup() around each test function, so every test has a new window and
// an empty launched_.
class ExportsTest : public QObject {
  Q_OBJECT
  jardinor::testing::WindowFixture* f_ = nullptr;
  std::vector<host::LaunchRequest> launched_;

 private slots:
  void init() {
    f_ = new jardinor::testing::WindowFixture;
    f_->start();
    launched_.clear();
    // Stands in for the system's launcher: it notes the request and answers success, which is what
    // lets the export announce a file "enregistré et ouvert".
    host::set_launcher([this](const host::LaunchRequest& r) {
      launched_.push_back(r);
      return host::LaunchResult{true, 0, {}};
    });
  }
  void cleanup() {
    // The launcher captures this test object, so it is taken out before the fixture goes.
    host::set_launcher({});
    delete f_;
  }

  void pdf_and_csv_go_to_downloads() {
    ui::set_host_calls_synchronous(false);  // the real path: a worker thread
    reports::PdfReport report;
    report.title = "Rapport des cultures";
    report.subtitle = "Coopérative maraîchère pilote";
    report.headers = {"Code", "Culture"};
    report.rows = {{reports::Cell("CUL-0001"), reports::Cell("Tomate")}};
    bool done = false;
    reports::ExportOutcome outcome;
    ui::message_box::set_next_answer(true);  // the information box is recorded, not shown
    // The callback writes to locals by reference; the wait on done below keeps them alive until it
    // has run.
    ui::export_pdf(f_->window.get(), report, [&](const reports::ExportOutcome& o) {
      outcome = o;
      done = true;
    });
    QTRY_VERIFY(done);
    QVERIFY2(outcome.ok, outcome.message.c_str());
    // Only the start of the path is compared, enough to prove the folder and the name's prefix.
    QVERIFY(QString::fromStdString(outcome.path).startsWith(f_->dir.filePath("Downloads/cultures-jardinor-")));
    QCOMPARE(ui::message_box::last_message(), QString::fromStdString(outcome.message));
    QVERIFY(ui::message_box::last_message().startsWith("PDF enregistré et ouvert"));

    // Without this reset the second wait would succeed at once on the first export's result.
    done = false;
    ui::message_box::set_next_answer(true);
    ui::export_csv(f_->window.get(), "cultures-jardinor.csv", {"Code"}, {{reports::Cell("=1+1")}},
                   [&](const reports::ExportOutcome& o) {
                     outcome = o;
                     done = true;
                   });
    QTRY_VERIFY(done);
    QVERIFY(outcome.ok);
    QFile csv(QString::fromStdString(outcome.path));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // Byte for byte: the UTF-8 mark, quoted cells, CRLF between lines and none at the end. The
    // cell =1+1 gains a leading apostrophe so that a spreadsheet shows it as text and does not
    // compute it.
    QCOMPARE(csv.readAll(), QByteArray("\xEF\xBB\xBF\"Code\"\r\n\"'=1+1\""));
    ui::set_host_calls_synchronous(true);
  }

  void refused_document_shows_the_host_text() {
    ui::set_host_calls_synchronous(true);
    ui::message_box::set_next_answer(true);
    ui::print_invoice(f_->window.get(), "<!doctype html><p>x</p>", "FAC-0001");
    QVERIFY(ui::message_box::last_message().contains("Reference de document invalide"));
    // The refusal must come before anything is launched, so the recorder is still empty.
    QVERIFY(launched_.empty());
  }
};

QTEST_MAIN(ExportsTest)
#include "test_exports.moc"
