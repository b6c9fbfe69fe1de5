// Quality checks of fresh or processed products and lots.
#include "core/model/dates.h"
#include "core/operations/common.h"
#include "core/operations/free_register.h"
#include "core/store/keys.h"

namespace jardinor::operations {
namespace {

// Texts come in the order of g.columns in make_quality, followed by an empty one. Observations are
// optional, hence the dash; the product is required by the form and shown as it is.
std::vector<std::string> quality_row(const Record& r) {
  return {model::format_date(text_of(r, "date")), text_of(r, "produitLot"), text_of(r, "resultat"),
          or_dash(text_of(r, "observations")), {}};
}

FreeRegister make_quality() {
  FreeRegister g;
  g.key = keys::qualite;
  g.object_name = "qualityScreen";
  g.eyebrow = "ZEKORA JARDINOR · SUIVI DE LA PRODUCTION";
  g.title = "Qualité et traçabilité";
  g.lead = "Contrôlez la conformité des légumes frais (calibre, fraîcheur, résidus, délai avant récolte) et des "
           "produits transformés, et retrouvez l'historique de chaque lot.";
  // Shared by the choice field and the read check, so each result the form can save is one the
  // table accepts.
  const std::vector<std::string> results{"À vérifier", "Conforme", "Non conforme"};
  // The default result comes from the entry's own initial value, not from its place in the list,
  // so reordering results leaves it alone. Only the date and the product or lot are required,
  // which is what check_message asks for.
  g.fields = {
      {"date", "Date du contrôle", FreeField::Date, {}, {}, {}, true, true},
      {"produitLot", "Produit / Lot", FreeField::Text, "Ex. : Tomates 1er choix – CUL-0003", {}, {}, true, true},
      {"resultat", "Résultat du contrôle", FreeField::Choice, {}, results, "À vérifier", false, true},
      {"observations", "Observations", FreeField::LongText, "Constats, anomalies ou remarques sur le contrôle…", {}, {},
       false, true},
  };
  g.status_field = "resultat";
  g.statuses = results;
  // "id" is not among the form fields; save_free adds it to the record itself. The result is
  // absent here because it is matched against g.statuses.
  g.read_texts = {"id", "date", "produitLot", "observations"};
  // The three results each have a card and the read check admits no other, so they add up to the
  // total: 3 conforming, 1 not and 2 to check make 6.
  g.counters = {{"Total contrôles", ""}, {"Conformes", "Conforme"}, {"Non conformes", "Non conforme"},
                {"À vérifier", "À vérifier"}};
  g.form_new = "Nouveau contrôle qualité";
  g.form_edit = "Modifier un contrôle qualité";
  g.form_note = "Saisissez les informations du produit ou du lot à contrôler.";
  g.form_note_edit = "Les changements seront appliqués au contrôle sélectionné.";
  g.save_new = "Enregistrer le contrôle";
  g.save_edit = "Enregistrer les modifications";
  g.add_label = "+ Nouveau contrôle qualité";
  g.check_message = "Renseignez la date et le produit / lot avant d'enregistrer.";
  g.saved_new = "Contrôle qualité enregistré avec succès.";
  g.saved_edit = "Contrôle qualité modifié avec succès.";
  g.save_failed = "Enregistrement impossible. Vérifiez l'espace de stockage disponible.";
  g.edit_message = "Modification en cours : ajustez les champs, puis enregistrez.";
  g.deleted = "Contrôle qualité supprimé avec succès.";
  g.delete_failed = "Suppression impossible. Les données existantes ont été conservées.";
  g.heading = "Registre des contrôles qualité · {n}";
  g.note = "Historique des contrôles enregistrés sur cet appareil.";
  g.empty = "Aucun contrôle qualité enregistré pour le moment.";
  g.columns = {{"Date", 100}, {"Produit / Lot", 0, false, true}, {"Résultat", 130, true}, {"Observations", 0}};
  // Keyed by the exact result text, accents and capitals included, so renaming a result means
  // renaming its key here and its counter above.
  g.colours = {{"Conforme", {"#e6f6ec", "#17663b"}},
               {"Non conforme", {"#fde9e7", "#b42318"}},
               {"À vérifier", {"#fff2d9", "#946200"}}};
  g.row = &quality_row;
  return g;
}

}  // namespace

const FreeRegister& quality_register() {
  // Initialised once, on first use; later calls return the same object.
  static const FreeRegister reg = make_quality();
  return reg;
}

}  // namespace jardinor::operations
