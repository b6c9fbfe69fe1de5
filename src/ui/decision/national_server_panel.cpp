#include "ui/decision/national_server_panel.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "national/server_import.h"
#include "ui/decision/decision_ui.h"
#include "ui/decision/national_session.h"
#include "ui/kit/exports.h"
#include "ui/kit/figure_table.h"
#include "ui/kit/message_box.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {

QString server_date(const std::string& text) {
  if (text.size() < 10) return QStringLiteral("—");
  static const char* months[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                 "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
  const int y = std::atoi(text.substr(0, 4).c_str()), m = std::atoi(text.substr(5, 2).c_str()),
            d = std::atoi(text.substr(8, 2).c_str());
  if (m < 1 || m > 12) return QString::fromStdString(text);
  return QStringLiteral("%1 %2 %3").arg(d).arg(QString::fromUtf8(months[m - 1])).arg(y);
}

NationalServerPanel::NationalServerPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("nationalServerPanel");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  auto* card = make_section(QStringLiteral("Structures consolidées"),
                            QStringLiteral("Chaque structure envoie un paquet signé de ses données ; une structure "
                                           "sans paquet depuis plus de 30 jours est signalée."),
                            this);
  table_ = new FigureTable({QStringLiteral("Structure"), QStringLiteral("Région"),
                            QStringLiteral("Dernier paquet (exporté le)"), QStringLiteral("Reçu le"),
                            QStringLiteral("Enregistrements"), QStringLiteral("État")},
                           card);
  table_->setObjectName("structureTable");
  card->body()->addWidget(table_);
  silent_note_ = make_label({}, nullptr, card);
  silent_note_->setObjectName("silentNote");
  silent_note_->setStyleSheet("color:#a85b13; font-weight:700;");
  silent_note_->setWordWrap(true);
  card->body()->addWidget(silent_note_);
  import_button_ = make_button(QStringLiteral("📥 Importer un paquet…"), "primary", card);
  import_button_->setObjectName("importPackage");
  card->body()->addWidget(import_button_, 0, Qt::AlignLeft);
  status_ = new StatusLine(card);
  status_->setObjectName("importStatus");
  card->body()->addWidget(status_);
  v->addWidget(card);
  connect(import_button_, &QPushButton::clicked, this, &NationalServerPanel::choose_package);
}

void NationalServerPanel::set_structures(const std::vector<national::StructureSummary>& structures) {
  std::vector<QStringList> rows;
  int silent = 0;
  for (const auto& s : structures) {
    rows.push_back({QString::fromStdString(s.nom.empty() ? s.id : s.nom), QString::fromStdString(s.region),
                    server_date(s.exported_at), server_date(s.imported_at), QString::number(s.records),
                    s.silent ? QStringLiteral("⚠️ Silencieuse depuis %1 jours").arg(s.days_silent)
                             : QStringLiteral("À jour")});
    if (s.silent) ++silent;
  }
  table_->set_rows(rows);
  for (int r = 0; r < static_cast<int>(structures.size()); ++r)
    table_->item(r, 5)->setForeground(structures[static_cast<std::size_t>(r)].silent ? QColor(0xa8, 0x5b, 0x13)
                                                                                      : QColor(0x27, 0x73, 0x4e));
  silent_note_->setText(silent ? QStringLiteral("%1 structure(s) sans paquet depuis plus de 30 jours : leurs chiffres "
                                                "datent de leur dernier paquet.")
                                     .arg(silent)
                               : QString());
  silent_note_->setVisible(silent > 0);
}

void NationalServerPanel::choose_package() {
  message_box::choose_file_to_open(this, QStringLiteral("Importer un paquet de consolidation"),
                                   QStringLiteral("Paquets ZEKORA (*.zekora)"), [this](const QString& path) {
                                     if (!path.isEmpty()) import_file(path);
                                   });
}

void NationalServerPanel::import_file(const QString& path) {
  NationalSession* session = NationalSession::current();
  if (!session) return;
  import_button_->setEnabled(false);
  status_->show_success(QStringLiteral("Import en cours…"));
  auto out = std::make_shared<national::ImportOutcome>();
  // Its own connection: the window keeps drawing while the package is read.
  run_off_thread(
      this,
      [out, path = path.toStdString(), open = session->opener()] {
        auto c = open();
        if (!c.connection) {
          out->message = c.error;
          return;
        }
        *out = national::import_package(*c.connection, path);
      },
      [this, out] {
        import_button_->setEnabled(true);
        if (out->ok()) status_->show_success(QString::fromStdString(out->message));
        else status_->show_error(QString::fromStdString(out->message));
        emit imported();
      });
}

}  // namespace jardinor::ui
