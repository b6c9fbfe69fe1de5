#pragma once
// "Maraîchers": the growers register, held by the shell.
#include <QVariantMap>
#include <QWidget>
#include <string>
#include <vector>

#include "core/model/record.h"

class QPushButton;

namespace jardinor::ui {

class AppContext;
class TileRow;
class SearchBar;
class RecordTable;
class FormDialog;

class GrowersScreen : public QWidget {
  Q_OBJECT
 public:
  GrowersScreen(AppContext& ctx, const QVariantMap& request);
  RecordTable* table() const { return table_; }
  SearchBar* search() const { return search_; }
  FormDialog* open_form(const QString& editing_id);  // empty: a new grower
  void ask_delete(const QString& id);

 private:
  void refresh();       // tiles, search texts, rows
  void apply_filter();  // rows only: one search keystroke
  void save(FormDialog* form, const QString& editing_id);

  AppContext& ctx_;
  TileRow* tiles_;
  SearchBar* search_;
  RecordTable* table_;
  QPushButton* empty_add_;
  std::vector<std::string> haystacks_;
};

}  // namespace jardinor::ui
