/*
 * Gives the record of the organisation, stored or default, saves it through a commit and makes the
 * short texts that name it. The default is filled in at reading time only: it reaches the store
 * when a caller passes it to write_structure.
 */
#include "core/shell/structure.h"

#include "core/store/collections.h"

namespace jardinor::shell {

Record default_structure() {
  // The empty responsable makes greeting use its fallback until a name is entered.
  Record r = Record::object();
  r["nom"] = "Coopérative maraîchère pilote";
  r["type"] = "Coopérative";
  r["region"] = "";
  r["commune"] = "";
  r["responsable"] = "";
  return r;
}

const std::vector<std::string>& structure_types() {
  // Built at the first call and kept for the program's life, so the returned reference stays
  // valid.
  static const std::vector<std::string> types = {"Coopérative", "Exploitation maraîchère", "Groupement de maraîchers",
                                                 "ONG",         "Entreprise",              "Administration"};
  return types;
}

Record read_structure(store::Collections& data) {
  auto stored = data.object(keys::structure);
  return stored ? *stored : default_structure();
}

bool write_structure(store::Collections& data, const Record& structure) {
  return data.commit({store::change_object(keys::structure, structure)});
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
