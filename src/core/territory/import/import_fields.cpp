// Fields of the imported registers and how file columns are matched to them.
#include <algorithm>
#include <map>

#include "core/territory/import/import_fields.h"
#include "core/territory/import/importer.h"

namespace jardinor::territory::import {
namespace {

// Ties a field to the header spellings that lead to it. import_fields hands out the field alone;
// the spellings serve only guess_mapping, which folds them first, so they need no capitals,
// accents or punctuation: a header "H/F" folds to "h f".
struct FieldSpec {
  ImportField field;
  std::vector<const char*> variants;  // header texts besides the label
};

// The grower's own columns in farm and plot files: they let a row create the
// grower it names when the register does not hold it yet.
std::vector<FieldSpec> grower_columns() {
  // These keys are matched literally by grower_column when rows are read and by
  // mapping_can_create_growers below; renaming one here means renaming it there. A bare "nom" is
  // absent because in farm and plot files it heads the farm's or plot's own name.
  return {
      {{"maraicherPrenom", "Prénom du maraîcher", false},
       {"prenom", "prenom maraicher", "prenom du responsable", "prenom producteur", "prenom du producteur"}},
      {{"maraicherNom", "Nom du maraîcher", false},
       {"nom maraicher", "nom du responsable", "nom producteur", "nom du producteur", "nom de famille"}},
      {{"maraicherSexe", "Sexe du maraîcher", false}, {"sexe", "genre", "sexe maraicher"}},
      {{"maraicherTelephone", "Téléphone du maraîcher", false},
       {"telephone", "tel", "contact", "portable", "telephone maraicher", "tel maraicher"}},
      {{"maraicherVillage", "Village du maraîcher", false}, {"village maraicher", "localite du maraicher"}},
  };
}

// Appended after the register's own fields, which therefore win any spelling both lists might
// claim, since guess_mapping keeps the first.
std::vector<FieldSpec> with_grower_columns(std::vector<FieldSpec> fields) {
  for (FieldSpec& f : grower_columns()) fields.push_back(std::move(f));
  return fields;
}

// The lists are built once, on first use, and live until the program ends, so the returned
// reference stays valid. Their order counts twice: it is the order import_fields gives, and the
// earlier field wins a shared spelling.
const std::vector<FieldSpec>& specs(Target target) {
  static const std::vector<FieldSpec> growers = {
      {{"prenom", "Prénom", true}, {"prenoms", "first name", "firstname"}},
      {{"nom", "Nom", true}, {"nom de famille", "last name", "lastname", "surname"}},
      {{"sexe", "Sexe", false}, {"genre", "sex", "h f"}},
      {{"categorieAge", "Tranche d’âge", false}, {"age", "categorie d age", "tranche age", "classe d age"}},
      {{"telephone", "Téléphone", false},
       {"tel", "telephone portable", "portable", "mobile", "phone", "contact", "numero de telephone", "numero", "cel",
        "cellulaire", "n telephone", "no telephone", "num tel"}},
      {{"region", "Région", false}, {}},
      {{"commune", "Commune", false}, {}},
      {{"village", "Village / site", false}, {"village", "localite", "site", "quartier", "lieu", "village site"}},
      {{"especePrincipale", "Légume principal", false},
       {"espece principale", "culture principale", "legume", "speculation principale", "speculation", "main crop", "crop"}},
      {{"statut", "Statut", false}, {"etat", "status"}},
  };
  // "maraicher" is required here, but mapping_refusal waives it when the grower's own name columns
  // are mapped.
  static const std::vector<FieldSpec> farms = with_grower_columns({
      {{"nom", "Nom de l’exploitation", true}, {"nom", "exploitation", "nom exploitation", "jardin", "site maraicher"}},
      {{"maraicher", "Maraîcher responsable", true},
       {"maraicher", "responsable", "producteur", "proprietaire", "code maraicher"}},
      {{"type", "Type", false}, {"type d exploitation"}},
      {{"systeme", "Système de production", false}, {"systeme"}},
      {{"sourceEau", "Source d’eau", false}, {"source eau", "eau", "point d eau"}},
      {{"superficie", "Surface totale du site (ha)", false},
       {"surface totale du site", "surface", "superficie", "surface ha", "superficie ha", "surface totale"}},
      {{"orientation", "Orientation principale", false}, {"orientation"}},
      {{"region", "Région", false}, {}},
      {{"departement", "Département", false}, {}},
      {{"commune", "Commune", false}, {}},
      {{"village", "Village / site", false}, {"village", "localite", "site", "quartier", "lieu"}},
      {{"statut", "Statut", false}, {"etat", "status"}},
  });
  // "site" leads to the farm here, whereas in the two lists above it leads to the village; the
  // village entry leaves it out for that reason. Neither the farm nor the grower column is
  // required by the mapping of a plot file.
  static const std::vector<FieldSpec> plots = with_grower_columns({
      {{"nom", "Nom", true}, {"parcelle", "nom de la parcelle", "planche", "nom parcelle"}},
      {{"type", "Type", false}, {"type de parcelle"}},
      {{"exploitation", "Exploitation", false},
       {"code exploitation", "nom de l exploitation", "jardin", "site", "ferme"}},
      {{"surface", "Surface cultivable (m²)", true},
       {"surface cultivable", "surface", "surface m2", "superficie", "superficie m2", "surface cultivable m2"}},
      {{"nbPlanches", "Nombre de planches", false}, {"planches", "nb planches", "nombre planches", "nbre de planches"}},
      {{"irrigation", "Irrigation", false}, {"systeme d irrigation", "mode d irrigation", "arrosage"}},
      {{"reposMinJours", "Repos minimal entre deux cultures (jours)", false},
       {"repos minimal", "repos", "repos jours", "repos minimal jours"}},
      {{"statut", "Statut", false}, {"etat", "status"}},
      {{"region", "Région", false}, {}},
      {{"commune", "Commune", false}, {}},
      {{"village", "Village / site", false}, {"village", "localite", "lieu"}},
      {{"latitude", "Latitude GPS", false}, {"latitude", "lat"}},
      {{"longitude", "Longitude GPS", false}, {"longitude", "lon", "long", "lng"}},
      {{"observations", "Observations", false}, {"remarques", "notes", "commentaire", "commentaires"}},
      {{"maraicher", "Maraîcher responsable", false},
       {"maraicher", "responsable", "producteur", "proprietaire", "code maraicher"}},
  });
  switch (target) {
    case Target::Maraichers: return growers;
    case Target::Exploitations: return farms;
    default: return plots;
  }
}

}  // namespace

// Copies the fields out of the specs in the same order, once per register, so callers can keep the
// reference.
const std::vector<ImportField>& import_fields(Target target) {
  static const auto build = [](Target t) {
    std::vector<ImportField> out;
    for (const auto& s : specs(t)) out.push_back(s.field);
    return out;
  };
  static const std::vector<ImportField> g = build(Target::Maraichers), f = build(Target::Exploitations),
                                        p = build(Target::Parcelles);
  return target == Target::Maraichers ? g : target == Target::Exploitations ? f : p;
}

std::string field_label(Target target, std::string_view key) {
  for (const auto& f : import_fields(target))
    if (f.key == key) return f.label;
  // An unknown key is shown as it stands, so a message can still name the column.
  return std::string(key);
}

ColumnMapping guess_mapping(Target target, const std::vector<std::string>& headers) {
  std::map<std::string, std::string> by_key;  // folded header text → field
  for (const auto& s : specs(target)) {
    // emplace never overwrites: a spelling already claimed by an earlier field, or by this field's
    // label, stays as it was.
    by_key.emplace(fold_key(s.field.label), s.field.key);
    by_key.emplace(fold_key(s.field.key), s.field.key);
    for (const char* v : s.variants) by_key.emplace(fold_key(v), s.field.key);
  }
  // One entry per header, at the same index, because row_form pairs mapping[c] with cell c. An
  // entry left empty means the column is ignored.
  ColumnMapping mapping(headers.size());
  std::set<std::string> taken;
  for (std::size_t c = 0; c < headers.size(); ++c) {
    auto it = by_key.find(fold_key(headers[c]));
    // The first column to claim a field keeps it. With growers, "Tél." then "Contact" gives
    // "telephone" and an empty entry, so a guessed mapping never meets the duplicate refusal of
    // mapping_refusal.
    if (it == by_key.end() || taken.count(it->second)) continue;
    mapping[c] = it->second;
    taken.insert(it->second);
  }
  return mapping;
}

// plan_import calls this before it reads any row, and a refusal ends the plan there. A field
// chosen twice is reported before missing ones; ignored columns may repeat freely.
std::optional<std::string> mapping_refusal(Target target, const ColumnMapping& mapping) {
  std::set<std::string> seen;
  for (const auto& key : mapping) {
    if (key.empty()) continue;
    if (!seen.insert(key).second)
      return "La colonne « " + field_label(target, key) +
             " » est choisie pour deux colonnes du fichier : gardez-en une seule.";
  }
  // Missing fields are gathered rather than reported one at a time, so a single message names them
  // all.
  std::vector<std::string> missing;
  for (const auto& f : import_fields(target)) {
    // A farm's grower may also be named by the grower's own columns.
    const bool grower_by_columns = f.key == "maraicher" && mapping_can_create_growers(target, mapping);
    // The waiver does not depend on the option to create missing growers: first and last name
    // columns can also find a grower already stored.
    if (f.required && !seen.count(f.key) && !grower_by_columns) missing.push_back("« " + f.label + " »");
  }
  if (missing.empty()) return std::nullopt;
  std::string list;
  for (std::size_t i = 0; i < missing.size(); ++i) list += (i ? ", " : "") + missing[i];
  return "Aucune colonne du fichier ne correspond à " + list +
         ". Choisissez la colonne correspondante dans la correspondance des colonnes.";
}

// False for a grower file, whose rows are growers themselves. One of the two name columns is
// enough here; whether a given row holds enough for a new grower is left to check_grower.
bool mapping_can_create_growers(Target target, const ColumnMapping& mapping) {
  if (target == Target::Maraichers) return false;
  return std::find(mapping.begin(), mapping.end(), "maraicherNom") != mapping.end() ||
         std::find(mapping.begin(), mapping.end(), "maraicherPrenom") != mapping.end();
}

// A new farm needs a name and an owner, and the owner may be a stored grower or a new one.
// "exploitation" with "maraicherNom" gives true; "exploitation" alone gives false, and a farm name
// not found then stays unknown.
bool mapping_can_create_farms(Target target, const ColumnMapping& mapping) {
  if (target != Target::Parcelles) return false;
  const bool names_farm = std::find(mapping.begin(), mapping.end(), "exploitation") != mapping.end();
  const bool names_grower = std::find(mapping.begin(), mapping.end(), "maraicher") != mapping.end();
  return names_farm && (names_grower || mapping_can_create_growers(target, mapping));
}

namespace {
// Spreadsheet spellings of the form's choices.
const std::map<std::string, std::string>& value_synonyms() {
  // Keys must be written already folded, since they are looked up with a folded cell; values must
  // match the form's option exactly, as they are searched for without folding.
  static const std::map<std::string, std::string> m = {
      {"h", "Homme"},       {"m", "Homme"},        {"masculin", "Homme"}, {"homme", "Homme"},  {"f", "Femme"},
      {"feminin", "Femme"}, {"femme", "Femme"},    {"actif", "Actif"},    {"active", "Actif"}, {"oui", "Actif"},
      {"inactif", "Inactif"}, {"inactive", "Inactif"}, {"non", "Inactif"}, {"non renseignee", ""},
      {"non renseigne", ""}};
  return m;
}
}  // namespace

// Tries the full option text, then the synonyms, then a unique beginning, so an exact match is
// never made ambiguous by a longer option.
std::optional<std::string> choice_value(std::string_view cell, const std::vector<std::string>& options) {
  const std::string key = fold_key(cell);
  for (const auto& o : options)
    if (fold_key(o) == key) return o;
  // The table serves every choice field, so a synonym counts only when its value is among this
  // field's options; "oui" gives "Actif" for a status but nothing for a sex. Otherwise the search
  // goes on.
  if (auto it = value_synonyms().find(key); it != value_synonyms().end())
    if (std::find(options.begin(), options.end(), it->second) != options.end()) return it->second;
  // "Sous abri" for "Sous abri (serre, tunnel)": a unique start of a choice.
  if (key.empty()) return std::nullopt;
  std::optional<std::string> found;
  for (const auto& o : options) {
    std::string ok = fold_key(o);
    // The beginning must stop at a word boundary: "sous abri" is 9 characters and is followed by a
    // space in "sous abri serre tunnel", while "sous ab" is followed by "r" and fails. The size
    // test comes first so that the character after the beginning exists.
    if (ok.size() > key.size() && ok.compare(0, key.size(), key) == 0 && ok[key.size()] == ' ') {
      // A second option with the same beginning makes the cell ambiguous; it is then refused like
      // an unknown value instead of taking the first.
      if (found) return std::nullopt;
      found = o;
    }
  }
  return found;
}

}  // namespace jardinor::territory::import
