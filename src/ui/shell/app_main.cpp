/*
 * Turns the command line into one run of the program and its exit code: 0 for success, 1 for a
 * failure, 2 for a wrong usage, 3 when no display is available. run_application parses the
 * options, then serves the commands that need no window and returns. Otherwise it creates the Qt
 * application, opens the store, and writes a demo, times a start, draws off screen or runs the
 * interactive window. Stores are opened through open_store, which first settles with take_lock
 * what to do if another process holds the folder; the lock then stays in g_lock until the process
 * ends.
 */
#include "ui/shell/app_main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

#include "core/commerce/pending_postings.h"
#include "core/consolidation/package.h"
#include "core/demo/demo.h"
#include "core/model/allocator.h"
#include "core/model/clock.h"
#include "core/model/dates.h"
#include "core/store/backup.h"
#include "core/store/held.h"
#include "core/territory/import/importer.h"
#include "core/store/kv_store.h"
#include "core/store/store_lock.h"
#include "host/bridges.h"
#include "host/folders.h"
#include "host/qt_translations.h"
#include "ui/kit/modules.h"
#include "ui/kit/pending_work.h"
#include "ui/kit/text_dump.h"
#include "ui/kit/theme.h"
#include "ui/shell/main_window.h"
#include "ui/decision/national_session.h"
#include "ui/shell/national_commands.h"

// Resources of a static library are registered by hand, outside any namespace.
static void init_packed_assets() { Q_INIT_RESOURCE(assets); }

namespace jardinor::ui {
namespace {

// What the command line asked for. An empty string means the option was not given, so
// run_application chooses its path by testing which fields are filled. error holds the message
// that stopped parsing.
struct Options {
  QString data_dir, module, today, screenshot, demo_scale, check_backup, restore;
  bool backup = false;
  bool export_package = false;
  QString package_target;
  QString national_server, rekey;
  bool national_init = false;
  QStringList import_packages;
  QString import_csv, import_register;
  bool dry_run = false;
  bool dump_text = false, help = false, start_time = false;
  QString error;
};

// Printed on standard output for --help, and on standard error after a parsing error. It is
// written by hand, so an option added to parse needs its lines here too.
constexpr const char* kUsage =
    "Utilisation : jardinor [options]\n"
    "  --data-dir DOSSIER        dossier des données (sinon JARDINOR_DATA_DIR, sinon le dossier de l'application)\n"
    "  --generate-demo ÉCHELLE [DOSSIER]\n"
    "                            écrit une structure de démonstration dans le dossier des données\n"
    "                            (ou DOSSIER), puis quitte\n"
    "  --module ID               module affiché (tableau de bord par défaut)\n"
    "  --today AAAA-MM-JJ        date du jour vue par toute l'application\n"
    "  --screenshot FICHIER.png  dessine la fenêtre hors écran (1440 × 900) dans ce fichier, puis quitte\n"
    "  --dump-text               affiche les textes de la fenêtre dans l'ordre de lecture, puis quitte\n"
    "  --start-time              démarre hors écran comme à l'ordinaire, affiche le temps et la mémoire\n"
    "                            jusqu'à la fenêtre dessinée puis jusqu'au tableau de bord rempli, puis quitte\n"
    "  --backup                  fait une sauvegarde manuelle et affiche le chemin du fichier\n"
    "  --check-backup FICHIER    vérifie un fichier de sauvegarde (code de sortie non nul s'il est refusé)\n"
    "  --restore FICHIER         restaure une sauvegarde, après une copie de sécurité de l'état actuel\n"
    "  --export-package [FICHIER|DOSSIER]\n"
    "                            écrit le paquet de consolidation signé de la structure (par défaut dans\n"
    "                            Documents/ZEKORA Consolidation) et affiche son chemin\n"
    "  --national-server CONNEXION [--init] [--import-package FICHIER…] [--rekey ID_STRUCTURE]\n"
    "                            serveur national PostgreSQL (chaîne de connexion libpq ou nom de service) :\n"
    "                            --init crée ou met à jour le schéma, --import-package importe des paquets,\n"
    "                            --rekey fait accepter la prochaine clé d'une structure ; avec --module national,\n"
    "                            le tableau national porte sur le serveur\n"
    "  --import-csv FICHIER --register maraichers|exploitations|parcelles [--dry-run]\n"
    "                            importe un fichier CSV (sauvegarde manuelle d'abord) et affiche le rapport ;\n"
    "                            avec --dry-run, affiche le rapport sans rien écrire\n";

// Only reads the words: whether a module, date, scale or register name is valid is checked later,
// by the code that uses it. Parsing stops at the first error, and the caller must look at error
// before any other field except help.
Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    QString a = QString::fromLocal8Bit(argv[i]);
    // Takes the word after the option and moves i past it, so the loop doesn't read it again as an
    // option. When no word is left, it sets the error and leaves the field empty.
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
    else if (a == "--generate-demo") {
      // With "--generate-demo 50 demo", value takes "50" and the next test takes "demo" as the
      // data folder. With "--generate-demo 50 --today …" the dash leaves the folder alone.
      value(o.demo_scale);
      // Optional folder right after the scale: jardinor --generate-demo 50 DOSSIER
      if (i + 1 < argc && argv[i + 1][0] != '-') o.data_dir = QString::fromLocal8Bit(argv[++i]);
    }
    else if (a == "--dump-text") o.dump_text = true;
    else if (a == "--start-time") o.start_time = true;
    else if (a == "--backup") o.backup = true;
    else if (a == "--national-server") value(o.national_server);
    else if (a == "--init") o.national_init = true;
    else if (a == "--rekey") value(o.rekey);
    else if (a == "--import-package") {
      while (i + 1 < argc && argv[i + 1][0] != '-') o.import_packages << QString::fromLocal8Bit(argv[++i]);
      // The loop above takes each following word up to the next one that starts with a dash, so
      // several packages can follow one option. Finding none is an error rather than an import of
      // nothing.
      if (o.import_packages.isEmpty()) o.error = "Fichier manquant après --import-package";
    }
    else if (a == "--export-package") {
      o.export_package = true;
      // The target is optional: if the next word is missing or starts with a dash, package_target
      // stays empty and run_export_command picks the default folder.
      if (i + 1 < argc && argv[i + 1][0] != '-') o.package_target = QString::fromLocal8Bit(argv[++i]);
    }
    else if (a == "--check-backup") value(o.check_backup);
    else if (a == "--restore") value(o.restore);
    else if (a == "--import-csv") value(o.import_csv);
    else if (a == "--register") value(o.import_register);
    else if (a == "--dry-run") o.dry_run = true;
    else if (a == "--help" || a == "-h") o.help = true;
    else o.error = "Option inconnue : " + a;
    if (!o.error.isEmpty()) break;
  }
  return o;
}

// Reverse-domain identifier of the application (desktop entry, AppStream).
constexpr const char* kApplicationId = "com.zekora.Jardinor";

QIcon application_icon() {
  // The icons live in resources of a static library, so they must be registered before the ":/"
  // paths below can be found.
  init_packed_assets();
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/jardinor/icons/jardinor-%1.png").arg(size), QSize(size, size));
  return icon;
}

// Tested before the QApplication is built, because Qt ends the process by itself when it can't
// connect to a display, which would leave no chance to print the advice.
bool has_display() {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
  // A variable that is set but empty counts as absent. QT_QPA_PLATFORM counts as a display, since
  // whoever sets it has chosen how Qt should draw, for instance "offscreen".
  auto set = [](const char* n) { const char* v = std::getenv(n); return v && *v; };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#else
  return true;
#endif
}

void fail(const QString& message) {
  std::cerr << "Erreur pendant le démarrage de ZEKORA Jardinor : " << message.toStdString() << std::endl;
}

// The first non-empty choice wins: the option, then JARDINOR_DATA_DIR, then the application's own
// folder.
QString data_folder(const Options& o) {
  QString dir = o.data_dir;
  if (dir.isEmpty()) dir = qEnvironmentVariable("JARDINOR_DATA_DIR");
  if (dir.isEmpty()) {
    // Same folder as the window uses, without creating an application object.
    QCoreApplication::setOrganizationName(QStringLiteral("ZEKORA"));
    // Qt builds AppDataLocation from these two names. They must stay equal to the ones set in
    // run_application, or commands without a window would work on another folder than the window
    // does.
    QCoreApplication::setApplicationName(QStringLiteral("ZEKORA Jardinor"));
    dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  }
  return dir;
}

// The folder the host writes backups into.
std::string backup_folder() {
  // Without a user profile the result is an empty path, not an error.
  auto profile = host::user_profile();
  return profile ? host::backup_folder_in(*profile).string() : std::string();
}

// The data folder's lock, held until the process ends.
std::unique_ptr<store::StoreLock> g_lock;

// How a start meets a data folder that another process already holds.
enum class WhenHeld {
  Ignore,     // reads, and writes only bookkeeping (--backup, --dry-run)
  Refuse,     // writes (--restore, --import-csv, --generate-demo)
  ReadOnly,   // a window drawn without a person (--dump-text, --screenshot…)
  Ask,        // the window: open read-only or quit
};

// Takes the folder's lock. False when the start must stop; *read_only when
// the store opens with every write refused.
bool take_lock(const QString& dir, WhenHeld when, bool* read_only) {
  *read_only = false;
  // A lock already held by this process is enough; taking it again would make the process compete
  // with itself.
  if (when == WhenHeld::Ignore || g_lock) return true;
  std::string holder;
  g_lock = store::StoreLock::take(dir.toStdString(), &holder);
  if (g_lock) return true;
  const QString message = QString::fromStdString(store::store_in_use_message(dir.toStdString(), holder));
  switch (when) {
    // The start ends here because the command is about to write. The message names the holder
    // through store_in_use_message.
    case WhenHeld::Refuse: fail(message); return false;
    case WhenHeld::ReadOnly:
      // Goes to standard error, so the output of --dump-text holds nothing but the window's texts.
      std::cerr << message.toStdString() << "\nOuverture en lecture seule.\n";
      *read_only = true;
      return true;
    case WhenHeld::Ask: {
      // Needs a living QApplication, which holds because WhenHeld::Ask is only passed by
      // run_application after it has built one.
      QMessageBox box(QMessageBox::Warning, QStringLiteral("ZEKORA Jardinor"), message);
      auto* read = box.addButton(QStringLiteral("Ouvrir en lecture seule"), QMessageBox::AcceptRole);
      box.addButton(QStringLiteral("Quitter"), QMessageBox::RejectRole);
      box.setDefaultButton(read);
      box.exec();
      *read_only = box.clickedButton() == read;
      // Closing the box without choosing counts as quitting: only a click on the read-only button
      // lets the start go on.
      return *read_only;
    }
    // Already answered at the top of the function; the case is here so that the switch names each
    // value.
    case WhenHeld::Ignore: break;
  }
  return true;
}

std::unique_ptr<store::KvStore> open_store(const Options& o, QString* why = nullptr,
                                           store::OpenFailure* cause = nullptr, WhenHeld when = WhenHeld::Refuse) {
  // The steps have a fixed order: the folder must exist before a lock can be taken in it, and the
  // lock must be settled before the store is opened. A null result means the start must stop; why
  // and cause are optional and tell the caller the reason.
  QString dir = data_folder(o);
  if (!QDir().mkpath(dir)) {
    if (why) *why = "Impossible de créer le dossier des données " + dir;
    fail("impossible de créer le dossier des données " + dir);
    return nullptr;
  }
  bool read_only = false;
  if (!take_lock(dir, when, &read_only)) {
    // An empty reason tells run_application not to show a second box, since the user has already
    // seen the question and chosen to quit. The cause is Other, so that a restore can't take a
    // held folder for a damaged store and go on.
    if (why) why->clear();
    if (cause) *cause = store::OpenFailure::Other;
    return nullptr;
  }
  std::string error;
  store::OpenFailure failure = store::OpenFailure::None;
  const std::string path = QDir(dir).filePath(store::kStoreFileName).toStdString();
  auto kv = store::KvStore::open(path, &error, &failure);
  if (cause) *cause = failure;
  if (!kv) {
    // A damaged store stops the start with the way back to the last backup.
    if (failure == store::OpenFailure::Damaged)
      error += "\n" + store::damaged_store_message(path, backup_folder(), store::newest_backup_in(backup_folder()));
    if (why) *why = QString::fromStdString(error);
    fail(QString::fromStdString(error));
  }
  // Writes are refused on the store itself, so no caller has to remember that the folder belongs
  // to another process.
  if (kv && read_only)
    kv->refuse_writes("Enregistrement refusé : ZEKORA Jardinor est ouvert en lecture seule, car un autre programme "
                      "modifie déjà ces données.");
  return kv;
}

// Serves --backup and --restore. A restore refuses a folder held by another process, because it
// replaces the data; a backup goes ahead, because it mainly reads.
int run_admin_command(const Options& o) {
  const bool restoring = !o.restore.isEmpty();
  std::optional<store::CheckedBackup> chosen;
  if (restoring) {
    // The backup file is checked in full before the store is opened, so a bad file ends the
    // command with the current data untouched.
    auto check = store::check_backup_file_at(o.restore.toStdString());
    if (!check.backup) {
      std::cerr << check.error << "\n";
      return 1;
    }
    chosen = std::move(check.backup);
  }
  store::OpenFailure cause = store::OpenFailure::None;
  auto kv = open_store(o, nullptr, &cause, restoring ? WhenHeld::Refuse : WhenHeld::Ignore);
  // Restoring over a damaged store: it is set aside by the restore itself.
  if (!kv && !(restoring && cause == store::OpenFailure::Damaged)) return 1;
  if (kv) {
    // A damaged list stops the recovery; the restore replaces it.
    if (auto error = commerce::complete_pending_postings(*kv); error && !(restoring && kv->damaged())) {
      std::cerr << *error << "\n";
      return 1;
    }
  }
  if (o.backup) {
    auto r = store::make_backup(*kv, store::BackupKind::Manuelle, host::backup_saver());
    if (!r.ok) {
      std::cerr << store::backup_failed_message(r.error) << "\n";
      return 1;
    }
    std::cout << r.chemin << "\n";
    return 0;
  }
  // When the store was too damaged to open there is no kv to ask, so the path is rebuilt in the
  // same way as in open_store.
  const std::string path = kv ? kv->path() : QDir(data_folder(o)).filePath(store::kStoreFileName).toStdString();
  // The restore works on the file by its path, so this process closes its own store first. The
  // folder's lock stays held in g_lock, which keeps other instances out meanwhile.
  kv.reset();
  auto outcome = store::restore_backup_at(path, *chosen, host::backup_saver());
  // Printed before the error is tested, so the user learns where the damaged file went even if the
  // restore then fails.
  if (!outcome.set_aside.empty()) std::cout << "Fichier endommagé mis de côté : " << outcome.set_aside << "\n";
  if (outcome.error) {
    std::cerr << *outcome.error << "\n";
    return 1;
  }
  std::cout << "Restauration terminée : " << chosen->enregistrements << " enregistrement(s) dans "
            << chosen->tables << " registre(s).\n";
  return 0;
}

// --import-csv: the same import and report as the screens' "Importer (CSV)".
int run_import_command(const Options& o) {
  // The register name is checked before the store is opened, so a typing error costs nothing and
  // returns 2, like other wrong usages.
  auto target = territory::import::target_from_name(o.import_register.toStdString());
  if (!target) {
    std::cerr << "Registre à importer inconnu ou absent (--register maraichers, exploitations ou parcelles).\n";
    return 2;
  }
  // A dry run only reports, so it may run beside an open window; a real import needs the folder to
  // itself.
  auto kv = open_store(o, nullptr, nullptr, o.dry_run ? WhenHeld::Ignore : WhenHeld::Refuse);
  if (!kv) return 1;
  if (auto error = commerce::complete_pending_postings(*kv)) {
    std::cerr << *error << "\n";
    return 1;
  }
  store::Collections data(*kv);
  auto out = territory::import::import_command(data, o.import_csv.toStdString(), *target, o.dry_run,
                                               host::backup_saver());
  (out.exit_code == 0 ? std::cout : std::cerr) << out.output;
  // The import decides the exit code. Its report goes to standard output when that code is 0 and
  // to standard error otherwise.
  return out.exit_code;
}

// --export-package: the consolidation package, as Paramètres writes it.
int run_export_command(const Options& o) {
  // The lock is ignored, so a package can be exported while the window is open on the same data.
  auto kv = open_store(o, nullptr, nullptr, WhenHeld::Ignore);
  if (!kv) return 1;
  std::filesystem::path target = o.package_target.toStdString();
  // With no target given, the package goes to the default folder under the user's profile. Without
  // a profile there is nowhere to put it, and the command stops rather than choose a place.
  if (target.empty()) {
    auto profile = host::user_profile();
    if (!profile) {
      std::cerr << "Dossier personnel introuvable : indiquez le fichier ou le dossier du paquet.\n";
      return 1;
    }
    target = consolidation::default_package_folder(*profile);
  }
  auto out = consolidation::export_package(*kv, target);
  if (!out.ok()) {
    std::cerr << "Export impossible : " << out.error << "\n";
    return 1;
  }
  std::cout << out.path << "\n";
  return 0;
}

// Peak resident memory of the process so far, in megabytes.
double peak_memory_mb() {
#if defined(Q_OS_UNIX)
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) return static_cast<double>(usage.ru_maxrss) / 1024.0;
#endif
  // Reached where getrusage doesn't exist or fails; the report then shows 0 and the timing is
  // still printed.
  return 0;
}

// --start-time: the interactive start (window drawn first, then filled),
// timed from the start of the program, without the after-start requests.
int timed_start(MainWindow& window, const QElapsedTimer& started) {
  // Copied into both handlers below, but it refers to started, which must therefore outlive the
  // event loop; it does, as a local of run_application.
  auto report = [&started](const char* what) {
    std::cout << what << " : " << started.elapsed() << " ms, mémoire max " << static_cast<long>(peak_memory_mb())
              << " Mo" << std::endl;
  };
  // Both signals are connected before the window starts, so neither can be emitted unheard.
  QObject::connect(&window, &MainWindow::first_painted, &window, [report] { report("Fenêtre dessinée"); });
  QObject::connect(&window, &MainWindow::filled, &window, [report] {
    report("Tableau de bord rempli");
    // Quitting is posted rather than called directly: a quit asked for before exec() runs would
    // have no effect, while a posted one is handled as soon as the loop turns.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  });
  window.resize(1440, 900);
  window.start_drawn_first(false);
  window.show();
  // A start stopped by an error never fills the window.
  if (!window.startup_error().isEmpty()) {
    // Tested before the event loop, which would otherwise wait forever for a filled signal that
    // can't come.
    std::cerr << window.startup_error().toStdString() << "\n";
    return 1;
  }
  return QApplication::exec();
}

}  // namespace

int run_application(int argc, char** argv) {
  // Started before everything else, so the times of --start-time include reading the options,
  // creating the application and opening the store.
  QElapsedTimer started;
  started.start();
  model::tune_allocator();
  Options o = parse(argc, argv);
  if (o.help) {
    std::cout << kUsage;
    return 0;
  }
  if (!o.error.isEmpty()) {
    std::cerr << o.error.toStdString() << "\n" << kUsage;
    return 2;
  }
  // A mistyped module would otherwise open the dashboard without a word.
  if (!o.module.isEmpty() && !find_module(o.module)) {
    QStringList ids;
    for (const ModuleInfo& m : module_table()) ids << m.id;
    std::cerr << "Module inconnu : " << o.module.toStdString() << "\nModules disponibles : "
              << ids.join(QStringLiteral(", ")).toStdString() << "\n";
    return 2;
  }
  // Administrator commands: no window at all.
  if (!o.check_backup.isEmpty()) {
    // Only reads the given file: no data folder is opened or locked. This test comes before the
    // other commands, so it wins if several are given.
    auto check = store::check_backup_file_at(o.check_backup.toStdString());
    if (!check.backup) {
      std::cerr << check.error << "\n";
      return 1;
    }
    std::cout << "Sauvegarde valide : " << check.backup->enregistrements << " enregistrement(s) dans "
              << check.backup->tables << " registre(s). Contrôle d'intégrité : ✓ fichier complet et non modifié\n";
    return 0;
  }
  if (o.backup || !o.restore.isEmpty()) return run_admin_command(o);
  if (o.export_package) return run_export_command(o);
  // These options act on a server, so they make no sense without a connection. --national-server
  // alone passes both tests and goes on to the window, in national mode.
  if ((o.national_init || !o.import_packages.isEmpty() || !o.rekey.isEmpty()) && o.national_server.isEmpty()) {
    std::cerr << "--init, --import-package et --rekey demandent --national-server CONNEXION.\n";
    return 2;
  }
  if (o.national_init || !o.import_packages.isEmpty() || !o.rekey.isEmpty()) {
    NationalCommand command;
    command.conninfo = o.national_server.toStdString();
    command.init = o.national_init;
    for (const QString& f : o.import_packages) command.packages.push_back(f.toStdString());
    command.rekey = o.rekey.toStdString();
    return run_national_command(command);
  }
  if (!o.import_csv.isEmpty()) return run_import_command(o);

  const bool headless = o.dump_text || !o.screenshot.isEmpty() || !o.demo_scale.isEmpty() || o.start_time;
  // Qt reads this variable when the QApplication is built, so it must be set before that. A value
  // set by the user is kept.
  if (headless && !std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!headless && !has_display()) {
    fail(QStringLiteral("aucun écran n'est disponible."));
    std::cerr << "Pour utiliser ZEKORA Jardinor sans écran :\n"
                 "  QT_QPA_PLATFORM=offscreen jardinor --data-dir DOSSIER --screenshot capture.png\n"
                 "  jardinor --data-dir DOSSIER --dump-text\n"
                 "ou lancez-le sous un serveur X virtuel : xvfb-run jardinor\n";
    return 3;
  }
  // Pinned before the demo data and the window are made, since both depend on the current day.
  if (!o.today.isEmpty() && !model::clock::pin_today(o.today.toStdString())) {
    std::cerr << "Date invalide pour --today (attendu AAAA-MM-JJ) : " << o.today.toStdString() << "\n";
    return 2;
  }

  // From here on Qt is available, and it must be before open_store, which may have to show the
  // question about a held folder.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ZEKORA Jardinor"));
  QApplication::setOrganizationName(QStringLiteral("ZEKORA"));
  QApplication::setApplicationVersion(QStringLiteral(JARDINOR_VERSION));
  // The desktop entry's name: the window is matched to its menu entry and icon.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
  QApplication::setWindowIcon(application_icon());
  host::install_qt_french(app);

  QString why;
  // The demo is tested first because it also counts as headless: the other way round, it would get
  // a read-only store and then try to write to it.
  const WhenHeld when = !o.demo_scale.isEmpty() ? WhenHeld::Refuse : headless ? WhenHeld::ReadOnly : WhenHeld::Ask;
  auto kv = open_store(o, &why, nullptr, when);
  if (!kv) {
    // A box is shown only to a person at a window, and only when there is a reason to tell. The
    // same reason has already gone to standard error.
    if (!headless && !why.isEmpty()) QMessageBox::critical(nullptr, QStringLiteral("ZEKORA Jardinor"), why);
    return 1;
  }

  if (!o.demo_scale.isEmpty()) {
    bool ok = false;
    int scale = o.demo_scale.toInt(&ok);
    // "50" gives 50; "abc" fails the conversion and "0" fails the lower bound, and both return 2
    // without writing demo data.
    if (!ok || scale < 1) {
      std::cerr << "Échelle de démonstration invalide : " << o.demo_scale.toStdString() << "\n";
      return 2;
    }
    if (!demo::generate_demo(*kv, scale, model::today_iso())) {
      fail("écriture des données de démonstration impossible");
      return 1;
    }
    std::cout << "Données de démonstration écrites dans " << kv->path() << "\n";
    return 0;
  }

  // National mode: the national screen reads the national server.
  if (!o.national_server.isEmpty()) NationalSession::start(o.national_server.toStdString());
  else if (const std::string saved = NationalSession::saved_conninfo(); !saved.empty()) NationalSession::start(saved);

  // Applied before the window is built, so its widgets are created with the style already in
  // place.
  theme::apply_style();
  // Works on *kv, which is declared earlier and so is destroyed after the window when the function
  // ends.
  MainWindow window(*kv);
  if (o.start_time) return timed_start(window, started);
  window.start(!headless, !headless);
  if (!o.module.isEmpty()) window.open_module(o.module);

  if (headless) {
    window.resize(1440, 900);
    window.show();
    // Lets the shown window lay itself out and handle what it has queued before the wait for its
    // requests begins.
    QApplication::processEvents();
    // The opened screen's requests finish (answer, failure or time-out)
    // before anything is drawn or printed.
    wait_until_settled(&window);
    // The answers may have queued repaints and layout changes; they are handled here so that the
    // texts and the picture show the final state.
    QApplication::processEvents();
    if (o.dump_text) {
      // Printed before the picture is taken, so --dump-text and --screenshot can be used together
      // in one run.
      for (const QString& line : dump_texts(&window)) std::cout << line.toStdString() << "\n";
    }
    if (!o.screenshot.isEmpty()) {
      // A picture that can't be written returns 1, so a script can tell it from a finished run.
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
