// Equipment, staff, attendance, training, quality checks, deliveries,
// processing lots and users of a Sahel market-gardening cooperative. Records
// are built in their stored form (codes, keys and orders as the registers
// make them) and written together.
#include <cstdio>

#include "core/demo/demo.h"
#include "core/model/dates.h"
#include "core/operations/common.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::demo {
namespace {

// Builds an identifier in the version 4 UUID layout from the seeded generator, not from a system
// source, so ids belong to the reproducible data. The masks keep each group at its fixed width,
// and the fourth is forced into 8000 to bfff, the range of the standard variant. The 36 characters
// and the terminator fit in the buffer.
std::string demo_uuid(DemoContext& ctx) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-%04x-%04x%08x", static_cast<unsigned>(ctx.rng()),
                static_cast<unsigned>(ctx.rng() & 0xFFFF), static_cast<unsigned>(ctx.rng() & 0xFFF),
                static_cast<unsigned>((ctx.rng() & 0x3FFF) | 0x8000), static_cast<unsigned>(ctx.rng() & 0xFFFF),
                static_cast<unsigned>(ctx.rng()));
  return buf;
}

// Pads to four digits, so 7 with prefix "EQP" gives "EQP-0007"; larger numbers simply get longer.
std::string code_of(const char* prefix, int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s-%04d", prefix, n);
  return buf;
}

// Draws the list of women's or men's first names with even odds, then a family name. Nothing
// prevents two records from getting the same full name.
std::string person(DemoContext& ctx) {
  const bool woman = ctx.uniform(0, 1) == 0;
  return std::string(woman ? ctx.pick(first_names_women()) : ctx.pick(first_names_men())) + " " +
         ctx.pick(family_names());
}

// Positions 2 to 7 of niger_communes() are the Tillabéri and Dosso entries; the two Niamey ones
// before them are left out.
std::string place(DemoContext& ctx) { return niger_communes()[static_cast<size_t>(ctx.uniform(2, 7))].commune; }

// Goes through the kinds in turn instead of drawing them: item 11 is the first kind again. With at
// least 12 items, each kind appears at least once.
Collection equipment(DemoContext& ctx) {
  struct Kind {
    const char* nom;
    const char* categorie;
  };
  static const std::vector<Kind> kinds{
      {"Motopompe Honda WB20", "Pompage"},      {"Kit goutte-à-goutte 500 m²", "Irrigation"},
      {"Pulvérisateur à dos 16 L", "Traitement"}, {"Pompe solaire immergée", "Pompage"},
      {"Brouette renforcée", "Outillage"},      {"Arrosoirs 12 L (lot de 10)", "Irrigation"},
      {"Séchoir solaire coquille", "Transformation"}, {"Houes et dabas (lot)", "Outillage"},
      {"Bascule 150 kg", "Pesage"},             {"Tricycle de transport", "Transport"}};
  // Repeated entries act as weights: two chances in six each for "Disponible" and "En service",
  // one in six each for the two others.
  static const std::vector<std::string> states{"Disponible", "Disponible", "En service", "En service", "En panne",
                                               "Hors service"};
  Collection list;
  const int n = 12 * ctx.scale;
  for (int i = 1; i <= n; ++i) {
    const Kind& k = kinds[static_cast<size_t>(i - 1) % kinds.size()];
    Record r = Record::object();
    r["code"] = code_of("EQP", i);
    r["nom"] = k.nom;
    r["categorie"] = k.categorie;
    r["etat"] = ctx.pick(states);
    // About one item in four has no assignment and keeps an empty text.
    r["affectation"] = ctx.uniform(0, 3) == 0 ? std::string() : "Site maraîcher de " + place(ctx);
    list.push_back(std::move(r));
  }
  return list;
}

// Each entry refers to an item by its code, so the equipment list must be built first and must not
// be empty, as the draw needs at least one position.
Collection maintenance(DemoContext& ctx, const Collection& equipment) {
  static const std::vector<std::string> works{
      "Vidange moteur et changement du filtre à air", "Remplacement des goutteurs colmatés",
      "Changement du joint de la lance", "Nettoyage du panneau solaire et contrôle du câblage",
      "Réparation du pneu et graissage", "Contrôle de l'étalonnage"};
  Collection list;
  const int n = 20 * ctx.scale;
  for (int i = 1; i <= n; ++i) {
    // Days from today, negative in the past. A positive offset is always "Prévue". From 0 down,
    // one entry in six is still "Prévue", a quarter of the rest is "En cours", and the remainder,
    // five in eight of these entries, is "Terminée".
    const int offset = ctx.uniform(-150, 30);
    Record r = Record::object();
    r["code"] = code_of("MNT", i);
    r["equipementCode"] = text_of(equipment[static_cast<size_t>(ctx.uniform(0, static_cast<int>(equipment.size()) - 1))], "code");
    r["date"] = model::add_days(ctx.today, offset);
    r["description"] = ctx.pick(works);
    // Past entries are mostly done; a few planned ones are overdue on purpose.
    r["statut"] = offset > 0 ? "Prévue" : (ctx.uniform(0, 5) == 0 ? "Prévue" : (ctx.uniform(0, 3) == 0 ? "En cours" : "Terminée"));
    list.push_back(std::move(r));
  }
  return list;
}

// Builds the staff register. Attendance reads the matricule and statut set here, so a change to
// either has to be followed there.
Collection staff(DemoContext& ctx) {
  static const std::vector<std::string> jobs{"Ouvrier maraîcher", "Ouvrière maraîchère", "Pépiniériste", "Gardien",
                                             "Saisonnier de récolte", "Chef d'équipe", "Magasinier"};
  // "Saisonnier" is listed twice and so comes up in two cases out of five.
  static const std::vector<std::string> contracts{"CDI", "CDD", "Saisonnier", "Saisonnier", "Journalier"};
  Collection list;
  const int n = 15 * ctx.scale;
  for (int i = 1; i <= n; ++i) {
    Record r = Record::object();
    char number[32];
    // The year is fixed text and does not follow ctx.today. Numbers are padded to three digits, so
    // person 7 gets "MAT-2026-007".
    std::snprintf(number, sizeof number, "MAT-2026-%03d", i);
    const std::string contract = ctx.pick(contracts);
    const std::string start = model::add_days(ctx.today, -ctx.uniform(30, 900));
    r["matricule"] = number;
    r["nom"] = person(ctx);
    r["fonction"] = ctx.pick(jobs);
    r["affectation"] = "Site maraîcher de " + place(ctx);
    char phone[32];
    // The first digit after the 9 is drawn alone, the rest in padded pairs: 4, 5, 12 and 40 give
    // "+227 94 05 12 40".
    std::snprintf(phone, sizeof phone, "+227 9%d %02d %02d %02d", ctx.uniform(0, 9), ctx.uniform(0, 99),
                  ctx.uniform(0, 99), ctx.uniform(0, 99));
    r["telephone"] = phone;
    // The second draw happens only when the first did not give leave, so about 10 % are on leave
    // and 7 % inactive.
    r["statut"] = ctx.uniform(0, 9) == 0 ? "En congé" : (ctx.uniform(0, 12) == 0 ? "Inactif" : "Actif");
    r["typeContrat"] = contract;
    r["dateDebut"] = start;
    // A CDI is open-ended and keeps an empty end date. Other contracts end 60 to 365 days after
    // their start, which may be before or after today.
    r["dateFin"] = contract == "CDI" ? std::string() : model::add_days(start, ctx.uniform(60, 365));
    list.push_back(std::move(r));
  }
  return list;
}

// Makes one row per person and day for the seven days that end today, oldest day first. Fifteen
// people, none of them inactive, give 105 rows.
Collection attendance(DemoContext& ctx, const Collection& staff) {
  Collection list;
  for (int day = 6; day >= 0; --day) {
    const std::string date = model::add_days(ctx.today, -day);
    for (const Record& s : staff) {
      // Inactive staff are skipped before any draw, so they have no rows at all and use up no
      // random values.
      if (text_of(s, "statut") == "Inactif") continue;
      // A roll of 0, one chance in twenty, marks an absence. Leave goes before it: someone on
      // leave in the staff list is on leave for all seven days.
      const int roll = ctx.uniform(0, 19);
      Record r = Record::object();
      r["code"] = demo_uuid(ctx);
      r["matricule"] = text_of(s, "matricule");
      r["date"] = date;
      r["statut"] = text_of(s, "statut") == "En congé" ? "Congé" : (roll == 0 ? "Absent" : "Présent");
      r["observation"] = roll == 0 ? "Malade, prévenu par téléphone" : "";
      list.push_back(std::move(r));
    }
  }
  return list;
}

// Themes are taken in turn, six per unit of scale, so each one is used equally often. Dates are
// drawn freely, so the list is not in date order.
Collection trainings(DemoContext& ctx) {
  static const std::vector<std::string> themes{
      "Conduite d'une pépinière de tomate", "Irrigation goutte-à-goutte et économie d'eau",
      "Compostage et fertilisation organique", "Protection intégrée contre la mineuse de la tomate",
      "Usage sûr des pesticides et délais avant récolte", "Récolte, tri et conservation de l'oignon"};
  static const std::vector<std::string> trainers{"Conseiller agricole INRAN", "Technicien de la chambre d'agriculture",
                                                 "Formatrice ONG Eau Vive", "Agent de la DRA Tillabéri"};
  Collection list;
  const int n = 6 * ctx.scale;
  for (int i = 0; i < n; ++i) {
    const int offset = ctx.uniform(-200, 60);
    const std::string start = model::add_days(ctx.today, offset);
    Record r = Record::object();
    r["id"] = demo_uuid(ctx);
    r["theme"] = themes[static_cast<size_t>(i) % themes.size()];
    r["formateur"] = ctx.pick(trainers);
    r["lieu"] = "Centre communal de " + place(ctx);
    r["dateDebut"] = start;
    r["dateFin"] = model::add_days(start, ctx.uniform(0, 3));
    // A course lasts at most 3 days beyond its start, so one begun 4 or more days ago is over.
    // Offsets from -3 to 0 are "En cours", later ones "Planifiée".
    r["statut"] = offset > 0 ? "Planifiée" : (offset > -4 ? "En cours" : "Terminée");
    list.push_back(std::move(r));
  }
  return list;
}

// The lot texts stop short of their last two digits, which are added on use: "CUL-00" with 47
// becomes "CUL-0047" and "TR-2026-0" becomes "TR-2026-047". They are plain text, not looked up in
// other collections.
Collection quality(DemoContext& ctx) {
  static const std::vector<std::string> lots{"Tomates 1er choix – CUL-00", "Oignon violet de Galmi – CUL-00",
                                             "Poivron vert – CUL-00", "Tomate séchée – TR-2026-0",
                                             "Chou pommé – CUL-00", "Laitue – CUL-00"};
  static const std::vector<std::string> notes{"Calibre homogène, fraîcheur correcte.",
                                              "Traces de mineuse sur 5 % des fruits.",
                                              "Délai avant récolte respecté (fiche de traitement vérifiée).",
                                              "Humidité trop élevée, à ressécher.", ""};
  Collection list;
  const int n = 25 * ctx.scale;
  for (int i = 0; i < n; ++i) {
    Record r = Record::object();
    r["id"] = demo_uuid(ctx);
    // One check every 3 days, oldest first: with 25 checks the first is 75 days ago and the last 3
    // days ago.
    r["date"] = model::add_days(ctx.today, -(n - i) * 3);
    r["produitLot"] = ctx.pick(lots) + std::to_string(ctx.uniform(10, 99));
    const int roll = ctx.uniform(0, 9);
    // Out of ten rolls, six are compliant, two are to be checked and two fail.
    r["resultat"] = roll < 6 ? "Conforme" : (roll < 8 ? "À vérifier" : "Non conforme");
    r["observations"] = ctx.pick(notes);
    list.push_back(std::move(r));
  }
  return list;
}

Collection deliveries(DemoContext& ctx) {
  static const std::vector<std::string> goods{"Caisses de tomates", "Sacs d'oignon", "Cartons de poivron",
                                              "Sacs de semences et engrais", "Bocaux de purée de tomate"};
  static const std::vector<std::string> destinations{"Marché de Katako, Niamey", "Petit marché, Niamey",
                                                     "Marché de Dosso", "Magasin de l'union, Kollo"};
  static const std::vector<std::string> carriers{"Transporteur local", "Tricycle de la coopérative",
                                                 "Camion de M. Garba", ""};
  Collection list;
  const int n = 20 * ctx.scale;
  for (int i = 0; i < n; ++i) {
    // Deliveries are 4 days apart and rise with i. The last four fall at -6, -2, 2 and 6 days
    // whatever the scale, so the list always ends with one delivery under way and two planned.
    const int offset = -(n - i) * 4 + 10;
    Record r = Record::object();
    r["id"] = demo_uuid(ctx);
    r["date"] = model::add_days(ctx.today, offset);
    char ref[32];
    std::snprintf(ref, sizeof ref, "BL-2026-%03d", i + 1);
    r["reference"] = ref;
    r["produit"] = ctx.pick(goods);
    // The quantity is stored as text with its unit, for example "25 caisses", so it cannot be
    // summed as a number.
    r["quantite"] = std::to_string(ctx.uniform(10, 80)) + (ctx.uniform(0, 1) ? " caisses" : " sacs");
    r["origine"] = ctx.uniform(0, 4) == 0 ? std::string() : "Site maraîcher de " + place(ctx);
    r["destination"] = ctx.pick(destinations);
    r["transporteur"] = ctx.pick(carriers);
    // Among the deliveries 4 or more days old, about one in ten is cancelled and the others are
    // delivered.
    r["statut"] = offset > 0 ? "Planifiée" : (offset > -4 ? "En cours" : (ctx.uniform(0, 9) == 0 ? "Annulée" : "Livrée"));
    r["observations"] = ctx.uniform(0, 2) == 0 ? "Transport aux heures fraîches, caisses ventilées" : "";
    list.push_back(std::move(r));
  }
  return list;
}

// Builds the lots oldest first with rising references and puts each at the front, so the newest
// ends up first in the list.
Collection lots(DemoContext& ctx) {
  struct Kind {
    const char* matiere;
    const char* produit;
    // Share of the raw weight left in the finished product, before the random spread applied
    // below.
    double ratio;
  };
  static const std::vector<Kind> kinds{{"Tomates fraîches", "Tomate séchée", 0.08},
                                       {"Tomates fraîches", "Purée de tomate", 0.35},
                                       {"Oignon violet", "Oignon séché en lamelles", 0.12},
                                       {"Piment frais", "Piment séché moulu", 0.2},
                                       {"Moringa (feuilles)", "Poudre de moringa", 0.25}};
  Collection list;
  const int n = 12 * ctx.scale;
  for (int i = 0; i < n; ++i) {
    const Kind& k = ctx.pick(kinds);
    const int in = ctx.uniform(4, 40) * 10;
    // Lots are 7 days apart. The last three fall at -7, 0 and 7 days, which gives one planned lot,
    // one under way today and finished ones before that.
    const int offset = -(n - i) * 7 + 14;
    Record r = Record::object();
    r["id"] = demo_uuid(ctx);
    r["date"] = model::add_days(ctx.today, offset);
    char ref[32];
    std::snprintf(ref, sizeof ref, "TR-2026-%03d", i + 1);
    r["reference"] = ref;
    r["matiere"] = k.matiere;
    r["produitFini"] = k.produit;
    r["quantiteEntree"] = std::to_string(in);
    const std::string status = offset > 0 ? "Planifiée" : (offset > -7 ? "En cours" : "Terminée");
    char out[32];
    // For 200 kg at a ratio of 0.08 and a factor of 1, this writes "16.0". It is computed for each
    // lot, finished or not, so the number of draws does not depend on the status.
    std::snprintf(out, sizeof out, "%.1f", in * k.ratio * ctx.real(0.85, 1.1));
    std::string typed = out;
    // Swaps the point for a decimal comma, so "16.0" is stored as "16,0". Text that has no point
    // is left alone.
    if (auto dot = typed.find('.'); dot != std::string::npos) typed[dot] = ',';
    // Only a finished lot has an output; the others keep an empty text.
    r["quantiteSortie"] = status == "Terminée" ? typed : std::string();
    r["unite"] = "kg";
    r["atelier"] = ctx.uniform(0, 1) ? "Séchoir solaire de " + place(ctx) : "Atelier de transformation de Kollo";
    r["responsable"] = person(ctx);
    r["statut"] = status;
    r["observations"] = ctx.uniform(0, 1) ? "Conditionnement en sachets de 250 g" : "";
    // New lots go first.
    list.insert(list.begin(), std::move(r));
  }
  return list;
}

// The people are fixed and do not grow with the scale; only their ids are drawn. Each is inserted
// at the front, so the stored order is the reverse of the table.
Collection users(DemoContext& ctx) {
  struct U {
    const char* prenom;
    const char* nom;
    const char* identifiant;
    const char* fonction;
    const char* role;
    const char* statut;
  };
  static const std::vector<U> people{
      {"Mariama", "Issoufou", "mariama.issoufou", "Présidente de l'union", "Administrateur", "Actif"},
      {"Hamidou", "Garba", "hamidou.garba", "Gestionnaire", "Responsable", "Actif"},
      {"Rakia", "Soumana", "rakia.soumana", "Animatrice de terrain", "Agent de terrain", "Actif"},
      {"Seydou", "Djibo", "seydou.djibo", "Conseiller maraîcher", "Conseiller agricole", "Actif"},
      {"Hadiza", "Alzouma", "hadiza.alzouma", "Comptable", "Comptable", "Actif"},
      {"Oumarou", "Hassane", "oumarou.hassane", "Consultant suivi-évaluation", "Consultant", "Suspendu"}};
  Collection list;
  for (const auto& p : people) {
    Record r = Record::object();
    r["id"] = demo_uuid(ctx);
    r["nom"] = p.nom;
    r["prenom"] = p.prenom;
    r["identifiant"] = p.identifiant;
    r["fonction"] = p.fonction;
    // Repeats the name that generate_demo gives the structure; change both together.
    r["structure"] = "Union des maraîchers du fleuve";
    r["role"] = p.role;
    r["statut"] = p.statut;
    // All accounts carry the same instant, 08:00 UTC on the demo's today, so their order comes
    // from the insertion alone.
    r["createdAt"] = ctx.today + "T08:00:00.000Z";
    // Newest first.
    list.insert(list.begin(), std::move(r));
  }
  return list;
}

}  // namespace

// Builds the linked collections first: maintenance needs the equipment codes, and attendance needs
// the staff.
bool add_operations_demo(DemoContext& ctx) {
  Collection eq = equipment(ctx);
  Collection mnt = maintenance(ctx, eq);
  Collection rh = staff(ctx);
  Collection pr = attendance(ctx, rh);
  std::vector<store::Change> changes;
  // The lists are moved into the changes, so eq and rh must not be read after this block;
  // maintenance and attendance are already built by then.
  changes.push_back(store::change(keys::equipements, std::move(eq)));
  changes.push_back(store::change(keys::maintenances, std::move(mnt)));
  changes.push_back(store::change(keys::personnel, std::move(rh)));
  changes.push_back(store::change(keys::presences, std::move(pr)));
  // Each generator is called in its own statement, which fixes the order in which they draw from
  // the shared generator.
  changes.push_back(store::change(keys::formations, trainings(ctx)));
  changes.push_back(store::change(keys::qualite, quality(ctx)));
  changes.push_back(store::change(keys::logistique, deliveries(ctx)));
  changes.push_back(store::change(keys::transformation, lots(ctx)));
  changes.push_back(store::change(keys::utilisateurs, users(ctx)));
  // Nothing from this function reaches the store before this single commit, and its result tells
  // generate_demo whether the write worked.
  return store::commit(ctx.kv, changes);
}

}  // namespace jardinor::demo
