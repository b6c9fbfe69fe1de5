#pragma once
// "Fertilisation": the inputs (stock lines "Intrant") with their autonomy,
// the applications per running cycle with the dose per m², the list of
// applications and the application form.
#include <QVariantMap>
#include <string>
#include <unordered_map>

#include "ui/kit/register_screen.h"

namespace jardinor::ui {

class FertilisationScreen : public RegisterScreen {
  Q_OBJECT
 public:
  FertilisationScreen(AppContext& ctx, const QVariantMap& request);
  void open_application_form();

 private:
  static RegisterDescription describe(FertilisationScreen* self);
  void rebuild_panels();

  std::string today_;
  store::SharedCollection applications_;
  // By input, over the recent 30 days.
  std::shared_ptr<const std::unordered_map<std::string, double>> recent_use_ =
      std::make_shared<const std::unordered_map<std::string, double>>();
  QWidget* panels_ = nullptr;
};

}  // namespace jardinor::ui
