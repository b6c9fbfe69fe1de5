#pragma once
// "Semences": the seed lots register, with expiry and uses.
#include <QVariantMap>
#include <string>
#include <unordered_map>

#include "ui/kit/register_screen.h"

namespace jardinor::ui {

class FormDialog;

class SeedsScreen : public RegisterScreen {
  Q_OBJECT
 public:
  SeedsScreen(AppContext& ctx, const QVariantMap& request);
  FormDialog* open_form(const QString& editing_id);  // empty: a new lot
  void set_status(const QString& id, const std::string& status);
  void ask_delete(const QString& id);

 private:
  friend RegisterDescription seeds_description(SeedsScreen* self);
  std::size_t uses_of(const Record& lot) const;

  std::string today_;
  std::unordered_map<std::string, std::size_t> uses_;  // lot id → cycles and sowings naming it
};

}  // namespace jardinor::ui
