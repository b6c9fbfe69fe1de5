#pragma once
// "Exploitations": the farms register.
#include <QVariantMap>
#include <string>
#include <unordered_map>

#include "core/territory/farms.h"
#include "ui/kit/register_screen.h"

namespace jardinor::ui {

class FormDialog;

class FarmsScreen : public RegisterScreen {
  Q_OBJECT
 public:
  FarmsScreen(AppContext& ctx, const QVariantMap& request);
  FormDialog* open_form(const QString& editing_id);
  void ask_delete(const QString& id);

  // Looked up once per refresh: growers' names and each farm's crops.
  std::unordered_map<std::string, std::string> grower_names;
  std::unordered_map<std::string, territory::FarmCrops> crops;
};

}  // namespace jardinor::ui
