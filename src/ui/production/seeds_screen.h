#pragma once
// "Semences": the seed lots register, with expiry and uses.
#include <QVariantMap>
#include <QWidget>
#include <string>
#include <unordered_map>

#include "core/model/record.h"

namespace jardinor::ui {

class AppContext;
class TileRow;
class SearchBar;
class RecordTable;
class FormDialog;

class SeedsScreen : public QWidget {
  Q_OBJECT
 public:
  SeedsScreen(AppContext& ctx, const QVariantMap& request);
  RecordTable* table() const { return table_; }
  SearchBar* search() const { return search_; }
  FormDialog* open_form(const QString& editing_id);
  void set_status(const QString& id, const std::string& status);
  void ask_delete(const QString& id);

 private:
  void recompute();
  void apply_filter();
  void save(FormDialog* form, const QString& editing_id);
  bool write(Collection next);

  AppContext& ctx_;
  std::string today_;
  Collection lots_, sowings_;
  const Collection& cycles_;  // the shell's copy, re-read at every change of module
  std::unordered_map<std::string, std::size_t> uses_;
  TileRow* tiles_;
  SearchBar* search_;
  RecordTable* table_;
};

}  // namespace jardinor::ui
