// Deliveries and transport of vegetables, processed products and inputs.
#include "core/model/dates.h"
#include "core/operations/common.h"
#include "core/operations/free_register.h"
#include "core/store/keys.h"

namespace jardinor::operations {
namespace {

// The first six texts follow the order of g.columns in make_delivery, so a column moved there must
// move here too; a seventh, empty text closes the row.
std::vector<std::string> delivery_row(const Record& r) {
  std::string goods = text_of(r, "produit");
  // The separator is added along with a quantity, so a delivery without one shows the goods alone,
  // with no dangling dot.
  if (!text_of(r, "quantite").empty()) goods += " · " + text_of(r, "quantite");
  return {model::format_date(text_of(r, "date")),
          text_of(r, "reference"),
          goods,
          or_dash(text_of(r, "origine")) + " → " + text_of(r, "destination"),
          or_dash(text_of(r, "transporteur")),
          text_of(r, "statut"),
          {}};
}

// Settings not assigned here keep their defaults: the status must be a listed one, new deliveries
// go to the end of the list, and no extra check runs after the field checks.
FreeRegister make_delivery() {
  FreeRegister g;
  g.key = keys::logistique;
  g.object_name = "deliveryScreen";
  g.eyebrow = "ZEKORA JARDINOR · TRANSPORT ET CONVOYAGE";
  g.title = "Logistique et livraisons";
  g.lead = "Planifiez les livraisons de légumes frais (caisses ventilées, transport aux heures fraîches), de produits "
           "transformés et les approvisionnements en semences et intrants.";
  // One list feeds both the form's choices and the read check. If the two differed, a delivery
  // could be saved with a status that then hides it from the table.
  const std::vector<std::string> statuses{"Planifiée", "En cours", "Livrée", "Annulée"};
  // Each entry is filled by position, ending with required and trimmed, so a member inserted into
  // FreeField would shift the values. The names are the stored keys that delivery_row and
  // read_texts also use. The status is not marked required because save_free puts "Planifiée" in
  // place of an unlisted value.
  g.fields = {
      {"date", "Date de livraison", FreeField::Date, {}, {}, {}, true, true},
      {"reference", "Référence / Bon de livraison", FreeField::Text, "Ex. : BL-2026-001", {}, {}, true, true},
      {"produit", "Légumes ou produits transportés", FreeField::Text, "Ex. : 40 caisses de tomates, 30 sacs d’oignon",
       {}, {}, true, true},
      {"quantite", "Quantité et unité", FreeField::Text, "Ex. : 25 têtes", {}, {}, false, true},
      {"origine", "Lieu de départ", FreeField::Text, "Ex. : Campement de Dakoro", {}, {}, false, true},
      {"destination", "Destination", FreeField::Text, "Ex. : Marché de Katako, Niamey", {}, {}, true, true},
      {"transporteur", "Transporteur / Chauffeur", FreeField::Text, "Ex. : Transporteur local", {}, {}, false, true},
      {"statut", "Statut de livraison", FreeField::Choice, {}, statuses, "Planifiée", false, true},
      {"observations", "Observations", FreeField::LongText,
       "Glace, oxygène, densité de transport, mortalités à l’arrivée, véhicule...", {}, {}, false, true},
  };
  g.status_field = "statut";
  g.statuses = statuses;
  // Optional fields are listed as well: save_free writes each named field, as "" when left blank,
  // so a saved delivery has them all. The status is left out because it is checked against
  // g.statuses.
  g.read_texts = {"id", "date", "reference", "produit", "quantite", "origine", "destination", "transporteur",
                  "observations"};
  // "Annulée" has no card, so the three status counts can add up to less than the total: 5
  // deliveries with 1 cancelled show 5 against a sum of 4.
  g.counters = {{"Total livraisons", ""}, {"Planifiées", "Planifiée"}, {"En cours", "En cours"}, {"Livrées", "Livrée"}};
  g.form_new = "Nouvelle livraison";
  g.form_edit = "Modifier une livraison";
  g.form_note = "Les champs date, référence, produit et destination sont obligatoires.";
  g.form_note_edit = g.form_note;
  g.save_new = "Enregistrer la livraison";
  g.save_edit = "Enregistrer les modifications";
  g.add_label = "+ Nouvelle livraison";
  // Serves for a missing field and for an unreal date alike, and names the four fields marked
  // required above; change them together.
  g.check_message = "Veuillez renseigner la date, la référence, le produit et la destination.";
  g.saved_new = "Livraison enregistrée avec succès.";
  g.saved_edit = "Livraison modifiée avec succès.";
  g.save_failed = "Échec de l'enregistrement. Vérifiez l'espace de stockage disponible.";
  g.edit_message = "Modification en cours : enregistrez ou annulez vos changements.";
  g.deleted = "Livraison supprimée.";
  g.delete_failed = "La suppression n'a pas pu être enregistrée.";
  g.heading = "Registre des livraisons ({n})";
  g.note = "Historique enregistré localement sur cet appareil.";
  g.empty = "Aucune livraison enregistrée pour le moment.";
  g.columns = {{"Date", 100},        {"Référence", 120, false, true}, {"Produit / Quantité", 0}, {"Trajet", 0},
               {"Transporteur", 140}, {"Statut", 110, true}};
  g.colours = {{"Planifiée", {"#fff3d9", "#916000"}},
               {"En cours", {"#e7f0ff", "#2459a6"}},
               {"Livrée", {"#e4f5ea", "#17663b"}},
               {"Annulée", {"#fce9e7", "#ae3025"}}};
  g.row = &delivery_row;
  return g;
}

}  // namespace

const FreeRegister& delivery_register() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const FreeRegister reg = make_delivery();
  return reg;
}

}  // namespace jardinor::operations
