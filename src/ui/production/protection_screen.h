#pragma once
// "Protection des cultures": the register of sightings, losses, treatments,
// weeding and visits, its follow-up panels (losses of the last 7 days,
// calendar of passes and planned interventions) and the form per kind.
#include <QVariantMap>
#include <string>

#include "core/production/protection.h"
#include "ui/kit/register_screen.h"

namespace jardinor::ui {

class ListWarningBox;

class ProtectionScreen : public RegisterScreen {
  Q_OBJECT
 public:
  ProtectionScreen(AppContext& ctx, const QVariantMap& request);
  void open_form(const production::ProtectionForm& form, const std::string& editing_id = {});
  void open_new(const char* statut, const char* type);

 private:
  static RegisterDescription describe(ProtectionScreen* self);
  void rebuild_panels();
  void ask_delete(const Record& record);

  std::string today_;
  // Of the held versions below, shared with the memos that keep them.
  std::shared_ptr<const production::ProtectionFollowUp> follow_;
  store::SharedCollection cycles_, protection_;
  std::shared_ptr<const production::CycleIndex> cycle_index_;
  ListWarningBox* dar_warning_ = nullptr;
  QWidget* panels_ = nullptr;
};

}  // namespace jardinor::ui
