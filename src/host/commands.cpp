/*
 * Runs the host commands that write backups, reports and commercial documents to disk and open
 * them for the user. call_host finds a command by name and checks its arguments, then the command
 * checks the content, builds the file name from accepted parts, writes and, for some, launches a
 * viewer. Failures come back as a CommandResult with a French text. The replaceable launcher is
 * the one piece of changing state the commands share, and a mutex guards it.
 */
#include "host/commands.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include "host/folders.h"

namespace fs = std::filesystem;

namespace jardinor::host {
namespace {

// The size must match the list: a missing entry would be a null pointer, which allowed_report
// would turn into a std::string.
constexpr std::array<const char*, 16> kReportNames = {
    "rapport-general-jardinor", "maraichers-jardinor",  "exploitations-jardinor", "parcelles-jardinor",
    "cultures-jardinor",        "protection-jardinor",  "semences-jardinor",      "pepiniere-jardinor",
    "suivi-jardinor",           "irrigation-jardinor",  "recoltes-jardinor",      "stocks-jardinor",
    "finances-jardinor",        "ventes-jardinor",      "achats-jardinor",
    "import-jardinor"};

// A missing or non-text argument becomes an empty string. call_host refuses both beforehand, so
// this matters when a command is called directly.
std::string arg(const Record& args, const char* name) {
  auto it = args.find(name);
  return (it != args.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

std::string sys_text(int err) { return std::generic_category().message(err); }
std::string sys_text(const std::error_code& ec) { return ec.message(); }

// The report's base name when `filename` is an allowed name with that extension.
std::optional<std::string> allowed_report(const std::string& filename, const std::string& ext) {
  // The whole name must match, so no folder part can slip in: "stocks-jardinor.csv" with ".csv"
  // gives "stocks-jardinor".
  for (const char* name : kReportNames)
    if (filename == std::string(name) + ext) return std::string(name);
  return std::nullopt;
}

std::string nanos_now() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::to_string(ns.count());
}

// Creates a new file, failing when one of that name exists: report and
// document names can never overwrite anything.
std::FILE* create_new(const fs::path& p) { return open_file(p, "wbx"); }

// Empty data counts as written. fwrite may only fill the stream's buffer, so a full disk can show
// up later, at the flush or close, which callers must check too.
bool write_all(std::FILE* f, const std::string& data) {
  return data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
}

// Returns 0 or the errno of the step that failed. The stream buffer must go to the system first,
// because the sync covers only what the system already holds.
int flush_to_disk(std::FILE* f) {
  if (std::fflush(f) != 0) return errno;
#ifdef _WIN32
  if (_commit(_fileno(f)) != 0) return errno;
#else
  if (fsync(fileno(f)) != 0) return errno;
#endif
  return 0;
}

int process_id() {
#ifdef _WIN32
  return _getpid();
#else
  return static_cast<int>(getpid());
#endif
}

std::mutex g_launcher_mutex;
Launcher g_launcher;

// Fills `folder` and returns nothing on success, or the error text. A folder that already exists
// is no error.
std::optional<std::string> ensure_backup_folder(fs::path& folder) {
  auto profile = user_profile();
  if (!profile) return "Dossier utilisateur introuvable";
  folder = backup_folder_in(*profile);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return "Creation du dossier de sauvegarde : " + sys_text(ec);
  return std::nullopt;
}

}  // namespace

LaunchResult system_launch(const LaunchRequest& request);  // launcher_system.cpp

void set_launcher(Launcher launcher) {
  std::lock_guard lock(g_launcher_mutex);
  g_launcher = std::move(launcher);
}

LaunchResult launch(const LaunchRequest& request) {
  Launcher l;
  {
    // Copies the launcher under the lock and calls it after release, so a long wait for a viewer
    // does not block set_launcher. An empty launcher falls back to system_launch.
    std::lock_guard lock(g_launcher_mutex);
    l = g_launcher;
  }
  return l ? l(request) : system_launch(request);
}

CommandResult save_backup(const Record& args) {
  const std::string contenu = arg(args, "contenu"), horodatage = arg(args, "horodatage"), motif = arg(args, "motif");
  static const std::string opening = R"({"format":"zekora-sauvegarde")";
  // 29 is the length of `opening`, so the shortest content accepted is that opening alone.
  if (contenu.size() < 29 || contenu.size() > 60'000'000 || contenu.compare(0, opening.size(), opening) != 0)
    return CommandResult::failure("Contenu de sauvegarde invalide");
  // The timestamp becomes part of the file name, so only digits and hyphens pass, 1 to 20 of them.
  if (horodatage.empty() || horodatage.size() > 20 ||
      !std::all_of(horodatage.begin(), horodatage.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; }))
    return CommandResult::failure("Horodatage invalide");
  std::string name;
  if (motif == "manuelle") name = "sauvegarde-" + horodatage + ".json";
  else if (motif == "auto") name = "sauvegarde-auto-" + horodatage + ".json";
  else if (motif == "avant-restauration") name = "avant-restauration-" + horodatage + ".json";
  else return CommandResult::failure("Type de sauvegarde inconnu");

  fs::path folder;
  if (auto error = ensure_backup_folder(folder)) return CommandResult::failure(*error);
  fs::path final_path = folder / name;
  // The temporary file sits in the same folder so that the rename stays on one volume. Mode "wb"
  // overwrites one left by an interrupted run.
  fs::path temp_path = folder / (name + ".tmp");

  // Written whole under a temporary name and renamed: a backup never exists
  // half-written under its final name.
  std::FILE* f = open_file(temp_path, "wb");
  if (!f) return CommandResult::failure("Ecriture de la sauvegarde : " + sys_text(errno));
  if (!write_all(f, contenu)) {
    // Keeps errno before fclose, which may change it.
    int err = errno;
    std::fclose(f);
    return CommandResult::failure("Ecriture de la sauvegarde : " + sys_text(err));
  }
  // The data must reach the disk before the rename; otherwise a power cut could leave the final
  // name on an incomplete file.
  if (int err = flush_to_disk(f)) {
    std::fclose(f);
    return CommandResult::failure(sys_text(err));
  }
  std::fclose(f);
  std::error_code ec;
  // Replaces an existing backup that has the same reason and timestamp.
  fs::rename(temp_path, final_path, ec);
  if (ec) return CommandResult::failure("Enregistrement de la sauvegarde : " + sys_text(ec));

  if (motif == "auto") {
    std::vector<std::string> autos;
    fs::directory_iterator it(folder, ec);
    if (ec) return CommandResult::failure(sys_text(ec));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return CommandResult::failure(sys_text(ec));
      std::string n = utf8_of(it->path().filename());
      // The prefix keeps manual and pre-restore backups out of the pruning, and the ending leaves
      // out ".json.tmp" files.
      if (n.rfind("sauvegarde-auto-", 0) == 0 && n.size() >= 5 && n.compare(n.size() - 5, 5, ".json") == 0)
        autos.push_back(n);
    }
    std::sort(autos.begin(), autos.end());
    // Keeps the last 14 names in sort order, which are the newest when timestamps sort by date.
    // With 16 files, i = 0 and 1 are removed and the loop stops at 16 - 2 = 14; with 14 or fewer
    // nothing goes. A file that cannot be removed stays without failing the backup.
    for (size_t i = 0; autos.size() - i > 14; ++i) {
      std::error_code ignored;
      fs::remove(folder / autos[i], ignored);
    }
  }
  Record answer = Record::object();
  answer["path"] = utf8_of(final_path);
  answer["dossier"] = utf8_of(folder);
  return CommandResult::success(answer);
}

CommandResult open_backup_folder(const Record&) {
  fs::path folder;
  if (auto error = ensure_backup_folder(folder)) return CommandResult::failure(*error);
  auto r = launch({LaunchRequest::Folder, utf8_of(folder)});
  if (!r.started) return CommandResult::failure("Ouverture du dossier impossible : " + r.error);
  return CommandResult::success(utf8_of(folder));
}

CommandResult save_report_csv(const Record& args) {
  const std::string filename = arg(args, "filename"), content = arg(args, "content");
  auto base = allowed_report(filename, ".csv");
  if (!base || content.size() > 8'000'000) return CommandResult::failure("Nom de CSV invalide ou contenu trop volumineux");
  auto profile = user_profile();
  if (!profile) return CommandResult::failure("Dossier utilisateur introuvable");
  fs::path downloads = downloads_folder_in(*profile);
  std::error_code ec;
  // Unlike the backup folder, this one is not created when absent.
  if (!fs::is_directory(downloads, ec)) return CommandResult::failure("Dossier Telechargements introuvable");
  fs::path path = downloads / (*base + "-" + nanos_now() + ".csv");
  std::FILE* f = create_new(path);
  if (!f) return CommandResult::failure("Creation du CSV : " + sys_text(errno));
  bool ok = write_all(f, content);
  int err = errno;
  // Closing writes out what is still buffered, so its failure means lost data. An earlier write
  // error is kept in preference to this one.
  if (std::fclose(f) != 0 && ok) { ok = false; err = errno; }
  if (!ok) return CommandResult::failure("Ecriture du CSV : " + sys_text(err));
  launch({LaunchRequest::FileNoWait, utf8_of(path)});  // a viewer that fails to start is not an error
  return CommandResult::success(utf8_of(path));
}

CommandResult save_report_pdf(const Record& args) {
  const std::string filename = arg(args, "filename"), b64 = arg(args, "contentB64");
  auto base = allowed_report(filename, ".pdf");
  if (!base || b64.size() > 20'000'000) return CommandResult::failure("Nom de PDF invalide ou contenu trop volumineux");
  static const bool ready = sodium_init() >= 0;
  (void)ready;
  // Four base64 characters give three bytes; the extra 3 covers what the division drops: 10
  // characters give 10 / 4 * 3 + 3 = 9 bytes of room.
  std::string bytes(b64.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Given `end`, the decoder stops at the first character it cannot use and still returns 0, so
  // the text counts as valid only if `end` reached its last character.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), b64.data(), b64.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != b64.data() + b64.size())
    return CommandResult::failure("Décodage du PDF : base64 invalide");
  bytes.resize(len);
  if (len < 100 || len > 15'000'000 || bytes.compare(0, 5, "%PDF-") != 0)
    return CommandResult::failure("Fichier PDF invalide");
  auto profile = user_profile();
  if (!profile) return CommandResult::failure("Dossier utilisateur introuvable");
  fs::path downloads = downloads_folder_in(*profile);
  std::error_code ec;
  if (!fs::is_directory(downloads, ec)) return CommandResult::failure("Dossier Téléchargements introuvable");
  fs::path path = downloads / (*base + "-" + nanos_now() + ".pdf");
  std::FILE* f = create_new(path);
  if (!f) return CommandResult::failure("Création du PDF : " + sys_text(errno));
  // The stream stays open until the launch returns, so this flush is what lets the viewer read the
  // whole file.
  if (!write_all(f, bytes) || std::fflush(f) != 0) {
    int err = errno;
    std::fclose(f);
    return CommandResult::failure("Écriture du PDF : " + sys_text(err));
  }
  // The PDF is already saved here: a viewer that fails only sets `opened` to false.
  auto r = launch({LaunchRequest::FileWait, utf8_of(path)});
  std::fclose(f);
  Record answer = Record::object();
  answer["path"] = utf8_of(path);
  // A launcher still running when the wait ended has not reported success.
  answer["opened"] = r.started && !r.timed_out && r.exit_code == 0;
  return CommandResult::success(answer);
}

CommandResult open_commercial_document(const Record& args) {
  const std::string html = arg(args, "html"), reference = arg(args, "reference"), kind = arg(args, "kind");
  if (html.size() < 15 || html.size() > 2'000'000 || html.compare(0, 15, "<!doctype html>") != 0)
    return CommandResult::failure("Document HTML invalide ou trop volumineux");
  // The reference goes into the file name, hence the fixed prefixes and the plain letters, digits
  // and hyphens.
  bool ref_ok = reference.size() >= 4 &&
                (reference.rfind("VTE-", 0) == 0 || reference.rfind("REC-", 0) == 0 || reference.rfind("ACH-", 0) == 0) &&
                std::all_of(reference.begin(), reference.end(), [](char c) {
                  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
                });
  if (!ref_ok) return CommandResult::failure("Reference de document invalide");
  std::string kind_part;
  if (kind == "Facture") kind_part = "Facture";
  else if (kind == "Reçu") kind_part = "Reçu";
  else if (kind == "Bon d'achat") kind_part = "Bondachat";
  else return CommandResult::failure("Type de document invalide");
  std::error_code ec;
  auto temp = document_folder(ec);
  if (!temp) return CommandResult::failure("Dossier temporaire : " + sys_text(ec));
  const fs::path& folder = *temp;
  fs::create_directories(folder, ec);
  if (ec) return CommandResult::failure("Dossier temporaire : " + sys_text(ec));
  // Process id and time keep repeated openings of one document apart: "Facture-VTE-0012-4120-"
  // plus the nanoseconds. A clash would fail in create_new.
  fs::path path = folder / (kind_part + "-" + reference + "-" + std::to_string(process_id()) + "-" + nanos_now() + ".html");
  std::FILE* f = create_new(path);
  if (!f) return CommandResult::failure("Creation du document : " + sys_text(errno));
  bool ok = write_all(f, html);
  int err = errno;
  if (std::fclose(f) != 0 && ok) { ok = false; err = errno; }
  if (!ok) return CommandResult::failure("Ecriture du document : " + sys_text(err));
  auto r = launch({LaunchRequest::Browser, utf8_of(path)});
  // Showing the document is the purpose here, so a browser failure fails the command, unlike the
  // report commands.
  if (!r.started) return CommandResult::failure("Navigateur indisponible : " + r.error);
  if (r.exit_code != 0) return CommandResult::failure("Ouverture du document echouee : " + std::to_string(r.exit_code));
  return CommandResult::success(nullptr);
}

CommandResult call_host(const std::string& command, const Record& args) {
  struct Entry {
    const char* name;
    std::vector<const char*> params;
    CommandResult (*run)(const Record&);
  };
  static const std::vector<Entry> table = {
      {"save_backup", {"contenu", "horodatage", "motif"}, &save_backup},
      {"open_backup_folder", {}, &open_backup_folder},
      {"save_report_csv", {"filename", "content"}, &save_report_csv},
      {"save_report_pdf", {"filename", "contentB64"}, &save_report_pdf},
      {"open_commercial_document", {"html", "reference", "kind"}, &open_commercial_document},
  };
  for (const Entry& e : table) {
    if (command != e.name) continue;
    for (const char* p : e.params) {
      // Arguments that are not an object count as having none: save_backup then reports `contenu`
      // missing, while open_backup_folder, which needs none, still runs. Extra arguments are
      // ignored.
      auto it = args.is_object() ? args.find(p) : args.end();
      if (it == args.end()) return CommandResult::failure(std::string("Argument manquant : ") + p);
      if (!it->is_string()) return CommandResult::failure(std::string("Argument invalide : ") + p);
    }
    return e.run(args);
  }
  return CommandResult::failure("Commande inconnue : " + command);
}

}  // namespace jardinor::host
