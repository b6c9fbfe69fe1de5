#pragma once
// "Cultures": crop cycles with plants, stage, expected and harvested kg, the
// DAR end date, and their form, card, end dialog and deletion.
#include <QVariantMap>
#include <string>
#include <unordered_map>

#include "core/production/cycle_state.h"
#include "core/production/kept_facts.h"
#include "ui/kit/register_screen.h"

namespace jardinor::ui {

class CycleForm;
class CycleCard;
class CycleEndDialog;

class CyclesScreen : public RegisterScreen {
  Q_OBJECT
 public:
  CyclesScreen(AppContext& ctx, const QVariantMap& request);
  CycleForm* open_form(const QString& editing_id);  // empty: a new cycle
  CycleCard* open_card(const QString& id);
  CycleEndDialog* open_end(const QString& id);
  void ask_delete(const QString& id);

 private:
  friend RegisterDescription cycles_description(CyclesScreen* self);
  const Record* cycle(const QString& id);

  std::string today_;
  // Per refresh: what the rows show besides the cycle itself.
  production::CycleFactsIndex facts_;
  std::unordered_map<std::string, std::string> dar_;             // cycle id → DAR end date
  std::unordered_map<std::string, std::string> plot_names_;      // plot id → name
};

}  // namespace jardinor::ui
