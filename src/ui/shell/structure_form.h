#pragma once
// "Votre structure": edits a working copy; only "Enregistrer" changes the record.
#include "core/model/record.h"
#include "ui/kit/dialogs.h"

namespace jardinor::ui {

class AppContext;

class StructureForm : public FormDialog {
  Q_OBJECT
 public:
  StructureForm(AppContext& ctx, const Record& structure);

 signals:
  void saved(const Record& structure);

 private:
  void save();
  AppContext& ctx_;
  Record working_;
};

}  // namespace jardinor::ui
