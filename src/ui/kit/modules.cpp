/*
 * Holds the fixed table of modules, the map from module id to screen factory, and the list of
 * steps to run after start. Registration is checked against the table, so a factory can only exist
 * for an id listed there. The three containers are function-local statics, created on first use,
 * which makes registering possible before main without depending on the order of static
 * initialisation.
 */
#include "ui/kit/modules.h"

#include <map>

namespace jardinor::ui {

void register_shell_screens();
void register_territory_screens();
void register_production_screens();
void register_commerce_screens();
void register_operations_screens();
void register_decision_screens();
void register_reports_screens();

const std::vector<ModuleInfo>& module_table() {
  // The order of the entries is part of the data, since the side bar follows it. Each id must
  // match the string used in register_screen, otherwise registration aborts the program.
  static const std::vector<ModuleInfo> table = {
      {"dashboard", "Tableau de bord", "Vue générale des parcelles et des cultures", "⌂"},
      {"alertes", "Alertes", "Récoltes, ravageurs, arrosages, échéances", "🔔"},
      {"maraichers", "Maraîchers", "Registre des maraîchers", "🧑🏾"},
      {"exploitations", "Exploitations", "Jardins, périmètres et sites maraîchers", "🏡"},
      {"parcelles", "Parcelles & planches", "Planches, parcelles, serres et pépinières", "🟫"},
      {"carte", "Carte SIG", "Localisation cartographique", "🗺️"},
      {"cultures", "Cultures", "Cycles de culture, plants et récolte attendue", "🥬"},
      {"semences", "Semences", "Lots de semences, variétés et péremption", "🌰"},
      {"protection", "Protection des cultures", "Ravageurs, maladies, traitements, pertes", "🐛"},
      {"pepiniere", "Pépinière", "Semis, levée et repiquage des plants", "🌱"},
      {"observations", "Suivi des cultures", "Stades, vigueur et rendement estimé", "🔎"},
      {"production", "Récoltes", "Récoltes successives, qualité, mise en stock", "🧺"},
      {"fertilisation", "Fertilisation", "Fumure, compost, engrais et apports", "🧪"},
      {"irrigation", "Irrigation", "Arrosages, volumes et besoins en eau", "💧"},
      {"stocks", "Stocks", "Stocks et magasins", "📦"},
      {"ventes-achats", "Ventes & achats", "Ventes, achats et facturation", "🛒"},
      {"finances", "Finances", "Trésorerie et dépenses", "💰"},
      {"rapports", "Rapports", "Rapports et exports PDF", "📄"},
      {"equipements", "Équipements", "Motopompes, goutte-à-goutte, outils", "🛠️"},
      {"ressources-humaines", "Ressources humaines", "Ouvriers agricoles et présences", "👥"},
      {"logistique", "Logistique", "Transport des légumes et livraisons", "🚚"},
      {"formations", "Formations", "Formations en maraîchage", "🎓"},
      {"qualite-tracabilite", "Qualité", "Qualité et traçabilité", "✓"},
      {"meteo-alertes", "Météo", "Météo et risques pour les cultures", "☀️"},
      {"transformation", "Transformation", "Séchage, conserves, purées", "🏭"},
      {"decision", "Business Intelligence", "Analyse décisionnelle", "📊"},
      {"conseiller-intelligent", "Conseiller Intelligent", "Conseils calculés à partir des données", "✨"},
      {"previsions", "Prévisions", "Récoltes et scénarios", "📈"},
      {"national", "Tableau national", "Pilotage consolidé", "🇳🇪"},
      {"utilisateurs", "Utilisateurs", "Utilisateurs et permissions", "🔐"},
      {"parametres", "Paramètres", "Configuration de la plateforme", "⚙️"},
  };
  return table;
}

// Scans the table from the start and returns null for an unknown id. The table is const and lives
// until the program ends, so the pointer may be kept.
const ModuleInfo* find_module(const QString& id) {
  for (const auto& m : module_table())
    if (m.id == id) return &m;
  return nullptr;
}

namespace {
std::map<QString, ScreenFactory>& registry() {
  static std::map<QString, ScreenFactory> r;
  return r;
}
}  // namespace

void register_screen(const QString& module_id, ScreenFactory factory) {
  if (!find_module(module_id)) qFatal("Module inconnu : %s", qPrintable(module_id));
  // A second registration for the same id replaces the first without notice.
  registry()[module_id] = std::move(factory);
}

// Null means that no screen is registered for the id, even if the module is in the table. Map
// nodes do not move, so registering other modules later leaves the returned pointer valid.
const ScreenFactory* screen_factory(const QString& module_id) {
  auto it = registry().find(module_id);
  return it == registry().end() ? nullptr : &it->second;
}

namespace {
std::vector<AfterStartStep>& after_starts() {
  static std::vector<AfterStartStep> v;
  return v;
}
}  // namespace

// Steps are kept in the order of registration and without a check for duplicates. Adding one may
// reallocate the vector, so do not register from inside a loop over after_start_steps.
void register_after_start(AfterStartStep step) { after_starts().push_back(std::move(step)); }
const std::vector<AfterStartStep>& after_start_steps() { return after_starts(); }

void register_all_screens() {
  static bool done = false;
  if (done) return;
  // Set before the calls below, so that a nested call returns at once as well as a later one. The
  // explicit calls also make the linker keep the files that define these functions.
  done = true;
  register_shell_screens();
  register_territory_screens();
  register_production_screens();
  register_commerce_screens();
  register_operations_screens();
  register_decision_screens();
  register_reports_screens();
}

}  // namespace jardinor::ui
