#pragma once
// Pieces the operations screens share: cells from the core's row texts, the
// register card's heading, the end of a form action, and an in-screen panel
// holding a small form above a history table (maintenance, attendance).
#include <QColor>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "core/model/action.h"
#include "ui/kit/record_table.h"

class QComboBox;
class QLabel;
class QGridLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace jardinor::ui {

class RegisterScreen;
class FormDialog;
class StatusLine;

// Builds the cells of one row from the core's texts; `tags` gives, per
// column, the tag colours of its text (invalid background: plain text).
std::vector<Cell> cells_of(const std::vector<std::string>& texts, const std::vector<Tag>& tags = {},
                           const std::vector<bool>& bold = {});

// The register card of a screen (where the table sits) and a heading placed
// on its title bar: `registerHeading` and `resultCount` labels.
struct RegisterHeading {
  QLabel* title = nullptr;
  QLabel* count = nullptr;
  QLabel* note = nullptr;
};
RegisterHeading add_register_heading(RegisterScreen* screen, const QString& note = {});

// Fills a choice with a first empty entry and one entry per (label, value),
// keeping the chosen value when it is still offered. Built as one model, so
// tens of thousands of entries stay quick.
void fill_choice(QComboBox* box, const QString& placeholder,
                 const std::vector<std::pair<std::string, std::string>>& items);

// Ends a form action: a refusal also stays on the form's error line; the rest
// as the kit shows outcomes. Returns whether the change was made.
bool finish(RegisterScreen* screen, const ActionResult& result, FormDialog* form);

// A card with a title, an optional line of text, a grid of fields, a button
// and a message line, then a titled history table.
class LogPanel {
 public:
  LogPanel(QVBoxLayout* into, const QString& object_name, const QString& title, const QString& text,
           const QString& button_label, const QString& history_object_name);
  void add_field(const QString& key, const QString& label, QWidget* field, bool wide = false);
  QPushButton* button() const { return button_; }
  StatusLine* status() const { return status_; }
  QLabel* history_title() const { return history_title_; }
  RecordTable* history() const { return history_; }

 private:
  QWidget* card_;  // the panel's card
  QGridLayout* grid_;
  int row_ = 0, col_ = 0;
  QPushButton* button_;
  StatusLine* status_;
  QLabel* history_title_;
  RecordTable* history_;
};

}  // namespace jardinor::ui
