#pragma once
// The module table (side-bar order) and the registry of module screens.
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace jardinor::store {
class KvStore;
}

namespace jardinor::ui {

class AppContext;

// Module identifiers, as the side bar and the shortcuts name them.
namespace module_id {
inline constexpr const char* dashboard = "dashboard";
inline constexpr const char* alertes = "alertes";
inline constexpr const char* maraichers = "maraichers";
inline constexpr const char* exploitations = "exploitations";
inline constexpr const char* parcelles = "parcelles";
inline constexpr const char* carte = "carte";
inline constexpr const char* cultures = "cultures";
inline constexpr const char* semences = "semences";
inline constexpr const char* protection = "protection";
inline constexpr const char* pepiniere = "pepiniere";
inline constexpr const char* observations = "observations";
inline constexpr const char* production = "production";
inline constexpr const char* fertilisation = "fertilisation";
inline constexpr const char* irrigation = "irrigation";
inline constexpr const char* stocks = "stocks";
inline constexpr const char* ventes_achats = "ventes-achats";
inline constexpr const char* finances = "finances";
inline constexpr const char* rapports = "rapports";
inline constexpr const char* equipements = "equipements";
inline constexpr const char* ressources_humaines = "ressources-humaines";
inline constexpr const char* logistique = "logistique";
inline constexpr const char* formations = "formations";
inline constexpr const char* qualite = "qualite-tracabilite";
inline constexpr const char* meteo = "meteo-alertes";
inline constexpr const char* transformation = "transformation";
inline constexpr const char* decision = "decision";
inline constexpr const char* conseiller = "conseiller-intelligent";
inline constexpr const char* previsions = "previsions";
inline constexpr const char* national = "national";
inline constexpr const char* utilisateurs = "utilisateurs";
inline constexpr const char* parametres = "parametres";
}  // namespace module_id

struct ModuleInfo {
  QString id, label, description, symbol;
};
const std::vector<ModuleInfo>& module_table();
const ModuleInfo* find_module(const QString& id);

// A screen factory builds a fresh screen each time its module is opened. A
// module id missing from the module table is a programming error: it aborts
// at registration instead of leaving a screen nobody can open.
using ScreenFactory = std::function<QWidget*(AppContext& ctx, const QVariantMap& request)>;
void register_screen(const QString& module_id, ScreenFactory factory);
const ScreenFactory* screen_factory(const QString& module_id);

// Requests started once the window is up (automatic backup, update check);
// they must not block the interface.
using AfterStartStep = std::function<void(AppContext& ctx)>;
void register_after_start(AfterStartStep step);
const std::vector<AfterStartStep>& after_start_steps();

// Each subsystem registers its screens in its own function (ui/<subsystem>/register.cpp).
void register_all_screens();

}  // namespace jardinor::ui
