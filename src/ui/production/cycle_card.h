#pragma once
// The cycle card ("Fiche") and the end-of-cycle dialog ("Terminer").
#include "core/model/record.h"
#include "ui/kit/dialogs.h"

namespace jardinor::ui {

struct CycleCardData {
  const Record& cycle;
  const Record* plot;
  const Record* seed_lot;
  const Collection& protection;
  const Collection& fertilisations;
  const Collection& harvests;
  const Collection& observations;
  std::string today;
};

class CycleCard : public Overlay {
  Q_OBJECT
 public:
  CycleCard(QWidget* host, const CycleCardData& data);
};

class CycleEndDialog : public FormDialog {
  Q_OBJECT
 public:
  CycleEndDialog(QWidget* host, const Record& cycle, const std::string& today);
  QString issue() const;
  QString motif() const;
  std::optional<std::string> date() const;  // nullopt when the text is not a date
};

}  // namespace jardinor::ui
