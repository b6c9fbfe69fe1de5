/*
 * Edits the structure in a dialog that works on its own copy of the record. The fields are filled
 * from the copy, and submitting writes them back into it, stores it, announces it through saved
 * and closes the dialog.
 */
#include "ui/shell/structure_form.h"

#include <QComboBox>

#include "core/shell/structure.h"
#include "ui/kit/app_context.h"

namespace jardinor::ui {
namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

StructureForm::StructureForm(AppContext& ctx, const Record& structure)
    : FormDialog(ctx.dialog_host(), QStringLiteral("CONFIGURATION"), QStringLiteral("Votre structure")),
      ctx_(ctx),
      working_(structure) {
  setObjectName("structureForm");
  add_text("nom", QStringLiteral("Nom de la structure"), qs(text_of(working_, "nom")), true);
  QStringList types;
  for (const auto& t : shell::structure_types()) types << qs(t);
  add_choice("type", QStringLiteral("Type"), types, qs(text_of(working_, "type")));
  add_text("region", QStringLiteral("Région"), qs(text_of(working_, "region")));
  add_text("commune", QStringLiteral("Commune"), qs(text_of(working_, "commune")));
  add_text("responsable", QStringLiteral("Responsable principal"), qs(text_of(working_, "responsable")), false, true);
  connect(this, &FormDialog::submitted, this, &StructureForm::save);
}

void StructureForm::save() {
  // Keys are assigned below, so a record that is not an object is first replaced by the default
  // one. Otherwise, keys that the form does not show keep their values.
  if (!working_.is_object()) working_ = shell::default_structure();
  // Texts are stored as typed, without trimming.
  for (const char* key : {"nom", "type", "region", "commune", "responsable"})
    working_[key] = text(key).toStdString();
  // On failure the dialog stays open and saved is not emitted, so the user can submit again.
  if (!shell::write_structure(ctx_.collections(), working_)) {
    set_error(QStringLiteral("Enregistrement impossible : la structure n’a pas été enregistrée. Vos saisies sont conservées."));
    return;
  }
  // The signal passes a reference to this form's own member, so it goes out before the dialog
  // closes.
  emit saved(working_);
  close_dialog();
}

}  // namespace jardinor::ui
