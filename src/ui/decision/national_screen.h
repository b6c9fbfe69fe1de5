#pragma once
// "Tableau national": the territorial view over the eight regions of Niger
// with its filters, tiles, tables, regional bars and stock panel. Reads only.
#include <QWidget>
#include <memory>

#include "core/decision/national.h"
#include "national/server_view.h"

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace jardinor::ui {

class AppContext;
class BarChart;
class FigureTable;
class NationalServerPanel;
class PendingWork;
class ServerQuestions;
class TileRow;

class NationalScreen : public QWidget {
  Q_OBJECT
 public:
  NationalScreen(AppContext& ctx, const QVariantMap& request, QWidget* parent = nullptr);
  void reset();  // "↻ Actualiser / Réinitialiser": clears the places and species, re-reads
  void choose_sector(const std::string& id);
  const decision::NationalFilters& filters() const { return filters_; }
  // "Cette installation" or the national server (national mode only).
  void choose_source(bool server);
  bool on_server() const { return server_; }

 private:
  void fill_choices();
  void refresh();
  void show_view(const decision::NationalView& view);
  // Over the server the queries run on a connection of their own, off the
  // interface thread; only the newest answer is shown.
  struct ServerAnswer;
  void ask_server();  // once the session has reached the server
  void ask_figures();
  void show_answer(const ServerAnswer& answer);
  void show_structures();
  national::Scope scope() const;
  AppContext& ctx_;
  bool server_ = false;
  bool want_structures_ = false, want_choices_ = false;  // for the next question to the server
  int asked_ = 0;                                        // questions asked, to know the newest answer
  PendingWork* pending_;
  ServerQuestions* questions_;
  QLabel* connecting_;
  std::vector<national::StructureSummary> structures_;
  std::string chosen_structure_;
  QComboBox* source_ = nullptr;
  QComboBox* structure_ = nullptr;
  QLabel* scope_line_;
  QLabel* server_error_;
  NationalServerPanel* server_panel_ = nullptr;
  std::shared_ptr<const decision::NationalSources> sources_;
  decision::NationalFilters filters_;
  QComboBox* region_;
  QComboBox* departement_;
  QComboBox* commune_;
  QComboBox* species_;
  std::vector<QPushButton*> sector_buttons_;
  QWidget* figures_;
  QWidget* transformation_;
  QLabel* transformation_box_;
  TileRow* tiles_;
  FigureTable* harvests_;
  QLabel* harvests_empty_;
  FigureTable* areas_;
  QLabel* areas_empty_;
  BarChart* coverage_;
  FigureTable* regions_;
  QLabel* stock_line_;
  QLabel* stock_alerts_;
};

}  // namespace jardinor::ui
