#pragma once
// "Parcelles & planches": the land register, with occupation, water and
// availability computed from the crop cycles and irrigation records.
#include <QVariantMap>
#include <QWidget>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/record.h"
#include "core/territory/plots.h"

namespace jardinor::ui {

class AppContext;
class TileRow;
class SearchBar;
class RecordTable;
class FormDialog;
class StatusLine;

class PlotsScreen : public QWidget {
  Q_OBJECT
 public:
  PlotsScreen(AppContext& ctx, const QVariantMap& request);
  RecordTable* table() const { return table_; }
  SearchBar* search() const { return search_; }
  StatusLine* status() const { return status_; }
  const Collection& plots() const { return plots_; }
  FormDialog* open_form(const QString& editing_id);
  void ask_delete(const QString& id);

 private:
  struct Derived {
    territory::PlotAvailability availability;
    double occupied = 0, free = 0;
    territory::PlotWater water;
  };
  void recompute();     // after the plot list changed: cycles and irrigation read again
  void apply_filter();  // one search keystroke
  void save(FormDialog* form, const QString& editing_id);
  bool write(Collection next);

  AppContext& ctx_;
  Collection plots_;
  Collection cycles_;
  std::string today_;
  std::unordered_map<std::string, Derived> derived_;
  std::unordered_map<std::string, std::string> farm_names_;
  std::vector<std::string> haystacks_;
  TileRow* tiles_;
  StatusLine* status_;
  SearchBar* search_;
  RecordTable* table_;
};

}  // namespace jardinor::ui
