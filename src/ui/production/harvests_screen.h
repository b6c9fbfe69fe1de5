#pragma once
// The Récoltes screen: harvest passes with their quality, the harvest form,
// and the irreversible entry of a harvest into stock.
#include <QVariantMap>
#include <memory>
#include <unordered_map>

#include "core/production/harvests.h"
#include "ui/kit/register_screen.h"

namespace jardinor::ui {

class HarvestsScreen : public RegisterScreen {
  Q_OBJECT
 public:
  HarvestsScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent = nullptr);

  // The harvest form, new (nullptr) or on a stored harvest.
  void open_form(const Record* editing);
  void ask_stock_entry(const Record& harvest);
  const production::HarvestRow& row_of(const Record& harvest);
  const production::HarvestLookups& lookups();

  // After a change of the harvests or the cycles: the look-ups follow.
  void refresh_lookups();

 private:
  friend RegisterDescription harvests_description(AppContext& ctx, HarvestsScreen* self);

  std::vector<store::SharedCollection> lookup_sources_;
  std::unique_ptr<production::HarvestLookups> lookups_;
  std::unordered_map<const Record*, production::HarvestRow> rows_;  // valid until the next refresh
};

// Registers the Récoltes screen (module `production`).
void register_harvests_screen();

}  // namespace jardinor::ui
