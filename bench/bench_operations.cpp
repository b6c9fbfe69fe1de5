// The operations registers at 20 000 records each: opening each screen on the
// real window, and one save through the screens' actions.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "core/model/clock.h"
#include "core/operations/equipment.h"
#include "core/operations/free_register.h"
#include "core/operations/staff.h"
#include "core/operations/training.h"
#include "core/operations/users.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"
#include "ui/shell/main_window.h"

using namespace jardinor;

namespace {

// The day the clock is pinned to, and the day given to new forms of the free registers.
constexpr const char* kToday = "2026-03-15";
// Size of each of the nine lists, and also the modulus that links maintenance records to existing
// equipment.
constexpr int kRecords = 20000;

std::string n4(const char* prefix, int i) {
  char buf[32];
  // Four digits is a minimum width: 7 gives EQP-0007 and 20000 gives EQP-20000. The code is copied
  // into the returned string, so the local buffer may go.
  std::snprintf(buf, sizeof buf, "%s-%04d", prefix, i);
  return buf;
}

void fill(store::KvStore& kv) {
  // The nine lists grow side by side in one pass, so record i of one can name a record of another
  // by computing its code.
  Collection eq, mnt, rh, pr, fo, qu, lo, tr, us;
  const char* states[] = {"Disponible", "En service", "En panne", "Hors service"};
  for (int i = 1; i <= kRecords; ++i) {
    // Months run from 01 to 03 and days from 01 to 28, so February stays valid. The zero is added
    // when i % 28 is below 9, as the day is one more: i = 8 gives 2026-03-09 and i = 9 gives
    // 2026-01-10.
    const std::string date = "2026-0" + std::to_string(1 + i % 3) + "-" + (i % 28 < 9 ? "0" : "") + std::to_string(1 + i % 28);
    eq.push_back(Record{{"code", n4("EQP", i)}, {"nom", "Motopompe Honda n°" + std::to_string(i)}, {"categorie", "Pompage"},
                        {"etat", states[i % 4]}, {"affectation", "Site maraîcher de Kollo"}});
    // The shift keeps the code within 1 to 20000: record 1 names EQP-0002 and record 20000 comes
    // round to EQP-0001, so each piece of equipment has one maintenance record. One record in
    // three is "Prévue".
    mnt.push_back(Record{{"code", n4("MNT", i)}, {"equipementCode", n4("EQP", 1 + i % kRecords)}, {"date", date},
                         {"description", "Vidange moteur et changement du filtre"}, {"statut", i % 3 ? "Terminée" : "Prévue"}});
    rh.push_back(Record{{"matricule", n4("MAT", i)}, {"nom", "Aïssa Moussa " + std::to_string(i)}, {"fonction", "Ouvrière"},
                        {"affectation", "Kollo"}, {"telephone", "+227 90 00 00 00"}, {"statut", "Actif"},
                        {"typeContrat", "Saisonnier"}, {"dateDebut", "2025-10-01"}, {"dateFin", ""}});
    // Only the first 500 staff members have attendance, 40 records each. The row number glued to
    // the date keeps staff member and date unique together: without it, rows 1 and 10501 would
    // both be MAT-0002 on 2026-02-02. The result, such as 2026-02-021, is no longer a calendar
    // date.
    pr.push_back(Record{{"code", store::new_record_id()}, {"matricule", n4("MAT", 1 + i % 500)}, {"date", date + std::to_string(i)},
                        {"statut", "Présent"}, {"observation", ""}});
    fo.push_back(Record{{"id", store::new_record_id()}, {"theme", "Irrigation goutte-à-goutte " + std::to_string(i)},
                        {"formateur", "INRAN"}, {"lieu", "Kollo"}, {"dateDebut", date}, {"dateFin", date}, {"statut", "Terminée"}});
    qu.push_back(Record{{"id", store::new_record_id()}, {"date", date}, {"produitLot", "Tomates – CUL-" + std::to_string(i)},
                        {"resultat", "Conforme"}, {"observations", "Calibre homogène"}});
    lo.push_back(Record{{"id", store::new_record_id()}, {"date", date}, {"reference", "BL-" + std::to_string(i)},
                        {"produit", "Caisses de tomates"}, {"quantite", "40 caisses"}, {"origine", "Kollo"},
                        {"destination", "Marché de Katako, Niamey"}, {"transporteur", "Transporteur local"},
                        {"statut", "Livrée"}, {"observations", ""}});
    // Quantities are stored as text, here with a decimal comma.
    tr.push_back(Record{{"id", store::new_record_id()}, {"date", date}, {"reference", "TR-" + std::to_string(i)},
                        {"matiere", "Tomates fraîches"}, {"produitFini", "Tomate séchée"}, {"quantiteEntree", "100"},
                        {"quantiteSortie", "8,5"}, {"unite", "kg"}, {"atelier", "Séchoir"}, {"responsable", "Rakia"},
                        {"statut", "Terminée"}, {"observations", ""}});
    // Names are the same throughout; the identifiant and the id tell the users apart. The first
    // record gets user1, which the user save below relies on.
    us.push_back(Record{{"id", store::new_record_id()}, {"nom", "Issa"}, {"prenom", "Moussa"},
                        {"identifiant", "user" + std::to_string(i)}, {"fonction", "Agent"}, {"structure", "Union"},
                        {"role", "Agent de terrain"}, {"statut", "Actif"}, {"createdAt", "2026-01-01T08:00:00.000Z"}});
  }
  // One commit carries all nine lists, and each list is moved into its change rather than copied,
  // so none may be read after this.
  store::commit(kv, {store::change(keys::equipements, std::move(eq)), store::change(keys::maintenances, std::move(mnt)),
                     store::change(keys::personnel, std::move(rh)), store::change(keys::presences, std::move(pr)),
                     store::change(keys::formations, std::move(fo)), store::change(keys::qualite, std::move(qu)),
                     store::change(keys::logistique, std::move(lo)), store::change(keys::transformation, std::move(tr)),
                     store::change(keys::utilisateurs, std::move(us))});
}

struct Bench {
  // The folder comes first so that it is removed last, after the window and the store that use it.
  QTemporaryDir dir;
  std::unique_ptr<store::KvStore> kv;
  std::unique_ptr<ui::MainWindow> window;
  Bench() {
    std::string error;
    kv = store::KvStore::open(dir.filePath("jardinor.sqlite3").toStdString(), &error);
    // The registers are filled before the window exists, so it starts on the full lists.
    fill(*kv);
    window = std::make_unique<ui::MainWindow>(*kv);
    window->start(false);
    window->show();
    QApplication::processEvents();
  }
};

std::unique_ptr<Bench> g_bench;
Bench& bench() {
  // The first benchmark to run pays for the filling, before its timed loop; the others find the
  // same store and window, with whatever earlier saves left there.
  if (!g_bench) g_bench = std::make_unique<Bench>();
  return *g_bench;
}

void open_screen(benchmark::State& state, const char* module) {
  Bench& b = bench();
  for (auto _ : state) {
    b.window->open_module("dashboard");
    QApplication::processEvents();
    auto start = std::chrono::steady_clock::now();
    b.window->open_module(module);
    QApplication::processEvents();
    // The registrations ask for manual time, so this figure is what is reported, and the return to
    // the dashboard above is left out.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// One save as the screen makes it: the held list, the next list, the write.
template <class F>
void one_save(benchmark::State& state, F save) {
  // The save works on the collections held by the window, not on a second set over the same store.
  // Nothing is undone between rounds, so a save starts from what the one before left.
  Bench& b = bench();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ActionResult r = save(b.window->collections());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Checked after the clock is read, so the test costs nothing in the figure; a refused save
    // would otherwise pass for a fast one.
    if (!r.ok) state.SkipWithError(r.message.c_str());
  }
}

}  // namespace

// Benchmarks run in the order they are registered, so these openings see the registers as filled,
// before the saves further down change them.
BENCHMARK_CAPTURE(open_screen, equipements, "equipements")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(open_screen, ressources_humaines, "ressources-humaines")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(open_screen, formations, "formations")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(open_screen, qualite, "qualite-tracabilite")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(open_screen, logistique, "logistique")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(open_screen, transformation, "transformation")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(open_screen, utilisateurs, "utilisateurs")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_SaveEquipment(benchmark::State& s) {
  one_save(s, [](store::Collections& d) {
    // EQP-0001 is the first code written by fill, so the save names a record that exists.
    return operations::save_equipment(d, operations::EquipmentForm{"Houe", "Outillage", "Disponible", ""}, "EQP-0001");
  });
}
static void BM_SaveMaintenance(benchmark::State& s) {
  one_save(s, [](store::Collections& d) {
    // The equipment code must be one that fill created; the day is the pinned today.
    return operations::save_maintenance(d, operations::MaintenanceForm{"EQP-0001", "2026-03-15", "Terminée", "Vidange"});
  });
}
static void BM_SaveStaff(benchmark::State& s) {
  one_save(s, [](store::Collections& d) {
    // Only the name and the function are set; the other fields keep the form's defaults.
    operations::StaffForm f;
    f.nom = "Aïssa Moussa";
    f.fonction = "Pépiniériste";
    return operations::save_staff(d, f, "MAT-0001");
  });
}
static void BM_SaveAttendance(benchmark::State& s) {
  // Captured by reference, so the day moves on from round to round: ten rounds give 2027-01-10 to
  // 2027-01-19. The year keeps clear of the 2026 dates of fill, and starting at 10 avoids padding.
  // More than 22 rounds would run past 31 January.
  int day = 0;
  one_save(s, [&day](store::Collections& d) {
    return operations::save_attendance(d, operations::AttendanceForm{"MAT-0001", "2027-01-" + std::to_string(10 + day++), "Présent", ""});
  });
}
static void BM_SaveTraining(benchmark::State& s) {
  one_save(s, [](store::Collections& d) {
    return operations::save_training(d, operations::TrainingForm{"Compost", "INRAN", "Kollo", "2026-03-15", "2026-03-16", "Planifiée"}, {});
  });
}
static void BM_SaveQualityCheck(benchmark::State& s) {
  one_save(s, [](store::Collections& d) {
    // The register's description serves both to prepare the form and to save it; the processing
    // lot below takes the same path with another register.
    const auto& reg = operations::quality_register();
    auto f = operations::new_free_form(reg, kToday);
    f["produitLot"] = "Oignon violet";
    return operations::save_free(d, reg, f, {});
  });
}
static void BM_SaveProcessingLot(benchmark::State& s) {
  one_save(s, [](store::Collections& d) {
    const auto& reg = operations::processing_register();
    auto f = operations::new_free_form(reg, kToday);
    // These three fields are set over the prepared form, which keeps its other values.
    f["reference"] = "TR-X";
    f["matiere"] = "Tomates";
    f["produitFini"] = "Purée";
    return operations::save_free(d, reg, f, {});
  });
}
static void BM_SaveUser(benchmark::State& s) {
  one_save(s, [](store::Collections& d) {
    // Ids are generated in fill, so this one has to be looked up, and the lookup is part of the
    // time. Element 0 is the record with identifiant user1, so the form keeps that user's own
    // identifiant.
    return operations::save_user(d, operations::UserForm{"Issa", "Moussa", "user1", "", "", "Comptable"},
                                 text_of((*d.get(keys::utilisateurs))[0], "id"));
  });
}
// Ten rounds are few beside 20 000 records, so the size of the register hardly moves during a
// measure.
BENCHMARK(BM_SaveEquipment)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SaveMaintenance)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SaveStaff)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SaveAttendance)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SaveTraining)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SaveQualityCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SaveProcessingLot)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SaveUser)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Pinned before the benchmarks run, since the window is built during the first of them.
  model::clock::pin_today(kToday);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Closes the window and the store before app goes out of scope.
  g_bench.reset();
  return 0;
}
