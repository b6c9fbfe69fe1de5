#pragma once
// "Parcelles & planches": the land register, with occupation, water and
// availability computed from the crop cycles and irrigation records.
#include <QVariantMap>
#include <string>
#include <unordered_map>

#include "core/territory/plots.h"
#include "ui/kit/register_screen.h"

namespace jardinor::ui {

class FormDialog;

class PlotsScreen : public RegisterScreen {
  Q_OBJECT
 public:
  PlotsScreen(AppContext& ctx, const QVariantMap& request);
  FormDialog* open_form(const QString& editing_id);  // empty: a new plot
  void ask_delete(const QString& id);

 private:
  friend RegisterDescription plots_description(PlotsScreen* self);
  struct Derived {
    territory::PlotAvailability availability;
    double occupied = 0, free = 0;
    territory::PlotWater water;
  };
  const Derived& derived(const Record& plot) const;
  void look_up();  // the refresh hook: what the rows show besides the plot

  std::string today_;
  // Per refresh, from the cycles, waterings and farms held at that moment.
  std::unordered_map<std::string, Derived> derived_;
  std::unordered_map<std::string, std::string> farm_names_;
};

}  // namespace jardinor::ui
