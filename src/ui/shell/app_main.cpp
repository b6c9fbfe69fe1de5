#include "ui/shell/app_main.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "core/demo/demo.h"
#include "core/model/clock.h"
#include "core/model/dates.h"
#include "core/store/kv_store.h"
#include "ui/kit/text_dump.h"
#include "ui/kit/theme.h"
#include "ui/shell/main_window.h"

namespace jardinor::ui {
namespace {

struct Options {
  QString data_dir, module, today, screenshot, demo_scale;
  bool dump_text = false, help = false;
  QString error;
};

constexpr const char* kUsage =
    "Utilisation : jardinor [options]\n"
    "  --data-dir DOSSIER        dossier des données (sinon JARDINOR_DATA_DIR, sinon le dossier de l'application)\n"
    "  --generate-demo ÉCHELLE   écrit une structure de démonstration dans le dossier des données, puis quitte\n"
    "  --module ID               module affiché (tableau de bord par défaut)\n"
    "  --today AAAA-MM-JJ        date du jour vue par toute l'application\n"
    "  --screenshot FICHIER.png  dessine la fenêtre hors écran (1440 × 900) dans ce fichier, puis quitte\n"
    "  --dump-text               affiche les textes de la fenêtre dans l'ordre de lecture, puis quitte\n";

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    QString a = QString::fromLocal8Bit(argv[i]);
    auto value = [&](QString& into) {
      if (i + 1 >= argc) {
        o.error = "Valeur manquante après " + a;
        return;
      }
      into = QString::fromLocal8Bit(argv[++i]);
    };
    if (a == "--data-dir") value(o.data_dir);
    else if (a == "--module") value(o.module);
    else if (a == "--today") value(o.today);
    else if (a == "--screenshot") value(o.screenshot);
    else if (a == "--generate-demo") value(o.demo_scale);
    else if (a == "--dump-text") o.dump_text = true;
    else if (a == "--help" || a == "-h") o.help = true;
    else o.error = "Option inconnue : " + a;
    if (!o.error.isEmpty()) break;
  }
  return o;
}

bool has_display() {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
  auto set = [](const char* n) { const char* v = std::getenv(n); return v && *v; };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#else
  return true;
#endif
}

void fail(const QString& message) {
  std::cerr << "Erreur pendant le démarrage de ZEKORA Jardinor : " << message.toStdString() << std::endl;
}

}  // namespace

int run_application(int argc, char** argv) {
  Options o = parse(argc, argv);
  if (o.help) {
    std::cout << kUsage;
    return 0;
  }
  if (!o.error.isEmpty()) {
    std::cerr << o.error.toStdString() << "\n" << kUsage;
    return 2;
  }
  const bool headless = o.dump_text || !o.screenshot.isEmpty() || !o.demo_scale.isEmpty();
  if (headless && !std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!headless && !has_display()) {
    std::cerr << "Aucun écran n'est disponible. Pour utiliser ZEKORA Jardinor sans écran :\n"
                 "  QT_QPA_PLATFORM=offscreen jardinor --data-dir DOSSIER --screenshot capture.png\n"
                 "  jardinor --data-dir DOSSIER --dump-text\n"
                 "ou lancez-le sous un serveur X virtuel : xvfb-run jardinor\n";
    return 3;
  }
  if (!o.today.isEmpty() && !model::clock::pin_today(o.today.toStdString())) {
    std::cerr << "Date invalide pour --today (attendu AAAA-MM-JJ) : " << o.today.toStdString() << "\n";
    return 2;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ZEKORA Jardinor"));
  QApplication::setOrganizationName(QStringLiteral("ZEKORA"));
  QApplication::setApplicationVersion(QStringLiteral(JARDINOR_VERSION));

  QString dir = o.data_dir;
  if (dir.isEmpty()) dir = qEnvironmentVariable("JARDINOR_DATA_DIR");
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (!QDir().mkpath(dir)) {
    fail("impossible de créer le dossier des données " + dir);
    return 1;
  }
  std::string error;
  auto kv = store::KvStore::open(QDir(dir).filePath(store::kStoreFileName).toStdString(), &error);
  if (!kv) {
    fail(QString::fromStdString(error));
    if (!headless) QMessageBox::critical(nullptr, QStringLiteral("ZEKORA Jardinor"), QString::fromStdString(error));
    return 1;
  }

  if (!o.demo_scale.isEmpty()) {
    bool ok = false;
    int scale = o.demo_scale.toInt(&ok);
    if (!ok || scale < 1) {
      std::cerr << "Échelle de démonstration invalide : " << o.demo_scale.toStdString() << "\n";
      return 2;
    }
    if (!demo::generate_demo(*kv, scale, model::today_iso())) {
      fail("écriture des données de démonstration impossible");
      return 1;
    }
    std::cout << "Données de démonstration écrites dans " << QDir(dir).filePath(store::kStoreFileName).toStdString()
              << "\n";
    return 0;
  }

  theme::apply_style();
  MainWindow window(*kv);
  window.start(!headless);
  if (!o.module.isEmpty()) window.open_module(o.module);

  if (headless) {
    window.resize(1440, 900);
    window.show();
    QApplication::processEvents();
    if (o.dump_text) {
      for (const QString& line : dump_texts(&window)) std::cout << line.toStdString() << "\n";
    }
    if (!o.screenshot.isEmpty()) {
      if (!window.grab().save(o.screenshot, "PNG")) {
        std::cerr << "Impossible d'écrire la capture " << o.screenshot.toStdString() << "\n";
        return 1;
      }
    }
    return 0;
  }
  window.show();
  return QApplication::exec();
}

}  // namespace jardinor::ui
