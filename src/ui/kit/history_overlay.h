#pragma once
// A record's history over the window (a plot's waterings, a cycle's
// observations): an optional chart, the table of its entries with a
// "Supprimer" on each, and "Fermer". A deletion asks the simple yes/no
// question first; once made, the overlay closes, since what it showed has
// changed, and the register behind refreshes.
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "core/model/action.h"
#include "core/store/held.h"
#include "ui/kit/panel_table.h"

class QWidget;

namespace jardinor::ui {

class Overlay;
class RegisterScreen;

struct HistoryDescription {
  QString object_name;  // the overlay's objectName
  QString overline, title;
  QString chart_label;       // the overline above the chart
  QWidget* chart = nullptr;  // none: no chart; the overlay takes it
  QStringList headers;
  std::vector<PanelRow> rows;        // each row's id is an entry of `entries`
  store::SharedCollection entries;   // the held version the rows were read from
  QString question_title;            // the yes/no box's title (the module's name)
  std::function<std::string(const Record& entry)> question;  // "Supprimer … ?"
  std::function<ActionResult(const std::string& id)> remove;
};

// Opens the history over `screen`'s window. The table is `historyTable`, the
// close button `historyClose`.
Overlay* open_history(RegisterScreen* screen, HistoryDescription description);

}  // namespace jardinor::ui
