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
  // Plots written by an import: the list is read again from the store.
  void reload_after_import();

 private:
  struct Derived {
    territory::PlotAvailability availability;
    double occupied = 0, free = 0;
    territory::PlotWater water;
  };
  // After the plot list changed the cycles and irrigation records are read
  // again; at opening the shell has just read the cycles.
  void recompute(bool reread_cycles);
  void apply_filter();  // one search keystroke
  void save(FormDialog* form, const QString& editing_id);
  bool write(Collection next, bool reread_cycles);

  AppContext& ctx_;
  // The shell's copies, re-read at every change of module.
  Collection& plots_;
  Collection& cycles_;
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
