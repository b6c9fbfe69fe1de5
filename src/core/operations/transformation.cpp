// Processing lots: drying, preserves, purées, with their yield.
#include "core/model/dates.h"
#include "core/model/text.h"
#include "core/operations/common.h"
#include "core/operations/free_register.h"
#include "core/store/keys.h"

namespace jardinor::operations {
namespace {

// The trim only decides whether there is something to show: a text of spaces gives "—", while "
// 25" comes back with its space, since the table shows what was typed.
std::string shown_quantity(const std::string& typed) { return model::trim(typed).empty() ? "—" : typed; }

// Builds the cells in the order of the columns set in make_processing. The first seven cells match
// its seven columns and an eighth stays empty, so a new column needs its cell at the same position
// here.
std::vector<std::string> processing_row(const Record& r) {
  // Entry and exit share one cell, with the unit once at the end: "100", "25" and "kg" give "100 /
  // 25 kg", and a blank exit gives "100 / — kg".
  std::string moved = shown_quantity(text_of(r, "quantiteEntree")) + " / " + shown_quantity(text_of(r, "quantiteSortie"));
  if (!text_of(r, "unite").empty()) moved += " " + text_of(r, "unite");
  return {model::format_date(text_of(r, "date")),
          text_of(r, "reference"),
          text_of(r, "matiere"),
          text_of(r, "produitFini"),
          moved,
          processing_yield(text_of(r, "quantiteEntree"), text_of(r, "quantiteSortie")),
          text_of(r, "statut"),
          {}};
}

// Returns the message that refuses the form, or nullopt to accept it. Zero passes; a negative
// number, or a text from which lot_quantity gets no value, does not. The entry is checked first,
// so when both are wrong the user sees just the message about the entry.
std::optional<std::string> check_quantities(const FreeForm& form) {
  auto typed = [&](const char* name) {
    // A field missing from the form is read as empty text and so takes the same path as a field
    // left blank.
    auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
  };
  auto in = lot_quantity(typed("quantiteEntree"));
  if (!in || *in < 0) return std::string("La quantité entrante doit être un nombre positif ou nul.");
  auto out = lot_quantity(typed("quantiteSortie"));
  if (!out || *out < 0) return std::string("La quantité sortante doit être un nombre positif ou nul.");
  return std::nullopt;
}

FreeRegister make_processing() {
  FreeRegister g;
  g.key = keys::transformation;
  g.object_name = "processingScreen";
  g.eyebrow = "ZEKORA JARDINOR · VALORISATION DES LÉGUMES";
  g.title = "Transformation et production";
  g.lead = "Suivez vos lots de transformation, les matières premières et les produits finis.";
  // One list feeds both the choices of the status field and the register's own statuses, so the
  // two cannot drift apart.
  const std::vector<std::string> statuses{"Planifiée", "En cours", "Terminée", "Annulée"};
  // Lots keep their fields exactly as typed.
  g.fields = {
      {"date", "Date de production", FreeField::Date, {}, {}, {}, true, false},
      {"reference", "Référence du lot", FreeField::Text, "Ex. : TR-2026-001", {}, {}, true, false},
      {"matiere", "Matière première", FreeField::Text, "Ex. : Tomates fraîches", {}, {}, true, false},
      {"produitFini", "Produit fini", FreeField::Text, "Ex. : Tomate séchée, purée de tomate, oignon séché", {}, {}, true,
       false},
      {"quantiteEntree", "Quantité entrante", FreeField::Number, "Ex. : 100", {}, {}, false, false},
      {"quantiteSortie", "Quantité sortante", FreeField::Number, "Ex. : 25", {}, {}, false, false},
      {"unite", "Unité", FreeField::Choice, {}, {"kg", "tonnes", "litres", "unités", "sacs"}, "kg", false, false},
      {"statut", "Statut", FreeField::Choice, {}, statuses, "Planifiée", false, false},
      {"atelier", "Atelier / Site", FreeField::Text, "Ex. : séchoir solaire, atelier de transformation", {}, {}, false,
       false},
      {"responsable", "Responsable", FreeField::Text, "Ex. : Chef d'atelier", {}, {}, false, false},
      {"", "Rendement indicatif", FreeField::Yield, {}, {}, {}, false, false},
      {"observations", "Observations", FreeField::LongText, "Procédé utilisé, conditionnement, contrôles, remarques...",
       {}, {}, false, false},
  };
  g.status_field = "statut";
  g.statuses = statuses;
  g.read_texts = {"id", "reference", "matiere", "produitFini", "statut"};
  g.status_checked = false;
  g.new_first = true;
  // The status texts here must match the list above letter for letter. "Annulée" has no counter of
  // its own.
  g.counters = {{"Total lots", ""}, {"Planifiés", "Planifiée"}, {"En cours", "En cours"}, {"Terminés", "Terminée"}};
  g.form_new = "Nouveau lot de transformation";
  g.form_edit = "Modifier un lot";
  g.form_note = "La date, la référence, la matière première et le produit fini sont obligatoires.";
  // Copies the text, so form_note has to be set before this line.
  g.form_note_edit = g.form_note;
  g.save_new = "Enregistrer le lot";
  g.save_edit = "Enregistrer les modifications";
  g.add_label = "+ Nouveau lot";
  g.check_message = "Renseignez la date, la référence, la matière première et le produit fini.";
  g.saved_new = "Lot de transformation enregistré avec succès.";
  g.saved_edit = "Lot modifié avec succès.";
  g.save_failed = "Impossible d'enregistrer localement. Vérifiez l'espace disponible.";
  g.deleted = "Lot supprimé.";
  g.delete_failed = "Impossible d'enregistrer localement. Vérifiez l'espace disponible.";
  g.heading = "Registre des transformations ({n})";
  g.note = "Historique enregistré localement sur cet appareil.";
  g.empty = "Aucun lot de transformation enregistré pour le moment.";
  g.columns = {{"Date", 100},           {"Référence", 120, false, true}, {"Matière première", 0},
               {"Produit fini", 0},     {"Entrée / Sortie", 150},       {"Rendement", 100},
               {"Statut", 100, false, true}};
  g.row = &processing_row;
  g.extra_check = &check_quantities;
  return g;
}

}  // namespace

// The register is built on the first call and then shared. Later calls return the same object,
// which lives until the program ends, so callers may keep the reference.
const FreeRegister& processing_register() {
  static const FreeRegister reg = make_processing();
  return reg;
}

}  // namespace jardinor::operations
