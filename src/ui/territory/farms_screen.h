#pragma once
// "Exploitations": the farms register, held by the shell.
#include <QVariantMap>
#include <QWidget>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/model/record.h"
#include "core/territory/farms.h"

class QPushButton;

namespace jardinor::ui {

class AppContext;
class TileRow;
class SearchBar;
class RecordTable;
class FormDialog;

class FarmsScreen : public QWidget {
  Q_OBJECT
 public:
  FarmsScreen(AppContext& ctx, const QVariantMap& request);
  RecordTable* table() const { return table_; }
  SearchBar* search() const { return search_; }
  FormDialog* open_form(const QString& editing_id);
  void ask_delete(const QString& id);

 private:
  void refresh();
  void apply_filter();
  void save(FormDialog* form, const QString& editing_id);

  AppContext& ctx_;
  TileRow* tiles_;
  SearchBar* search_;
  RecordTable* table_;
  QPushButton* empty_add_;
  QPushButton* empty_growers_;
  std::vector<std::string> haystacks_;
  std::unordered_map<std::string, std::string> grower_names_;
  std::unordered_map<std::string, territory::FarmCrops> crops_;
};

}  // namespace jardinor::ui
