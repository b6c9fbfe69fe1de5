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

 private:
  // At each refresh: the look-ups of the held lists, and the formatted rows
  // kept while nothing they read changed.
  void follow_store(const store::SharedCollection& harvests);

  friend RegisterDescription harvests_description(AppContext& ctx, HarvestsScreen* self);

  // Kept beside the held collections (it holds the lists it points into).
  std::shared_ptr<const production::HarvestLookups> lookups_ = std::make_shared<const production::HarvestLookups>();
  store::SharedCollection rows_harvests_;  // the version `rows_` were formatted from
  std::unordered_map<const Record*, production::HarvestRow> rows_;
};

// Registers the Récoltes screen (module `production`).
void register_harvests_screen();

}  // namespace jardinor::ui
