/*
 * Loads and saves the organisation's record and builds the greeting and name texts shown from it,
 * with a default record standing in when none can be read.
 */
#include "core/shell/structure.h"

#include "core/store/collections.h"

namespace jardinor::shell {

Record default_structure() {
  Record r = Record::object();
  r["nom"] = "Coopérative maraîchère pilote";
  r["type"] = "Coopérative";
  r["region"] = "";
  r["commune"] = "";
  r["responsable"] = "";
  return r;
}

const std::vector<std::string>& structure_types() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<std::string> types = {"Coopérative", "Exploitation maraîchère", "Groupement de maraîchers",
                                                 "ONG",         "Entreprise",              "Administration"};
  return types;
}

Record read_structure(const store::KvStore& kv) {
  auto stored = store::read_object(kv, keys::structure);
  // A stored record is returned as it is and not merged with the defaults: a field it lacks stays
  // absent, which is why the texts below test for emptiness.
  return stored ? *stored : default_structure();
}

bool write_structure(store::KvStore& kv, const Record& structure) {
  return store::write_object(kv, keys::structure, structure);
}

std::string greeting(const Record& structure) {
  std::string who = text_of(structure, "responsable");
  return "Bonjour, " + (who.empty() ? std::string("Administrateur") : who);
}

std::string ready_line(const Record& structure) {
  return text_of(structure, "nom") + " · votre espace ZEKORA Jardinor est prêt.";
}

std::string active_structure_name(const Record& structure) {
  std::string nom = text_of(structure, "nom");
  return nom.empty() ? "À configurer" : nom;
}

}  // namespace jardinor::shell
