#pragma once
// In-window dialogs: a panel centred over a dimmed backdrop covering the
// window. A press on the backdrop or on "×" closes without effect. Opening
// never blocks, so tests drive dialogs like a person would.
#include <QFrame>
#include <QWidget>
#include <functional>
#include <optional>
#include <map>

class QLabel;
class QGridLayout;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
class QLineEdit;
class QComboBox;

namespace jardinor::ui {

class Overlay : public QWidget {
  Q_OBJECT
 public:
  Overlay(QWidget* host, const QString& overline, const QString& title, int panel_width = 620);
  void open();            // shows it over the host, focused
  void close_dialog();    // closes without effect and deletes itself later
  QVBoxLayout* body() const { return body_; }
  QFrame* panel() const { return panel_; }
  void set_overline(const QString& overline);
  // Some confirmations must be answered: a press outside does not close them.
  void set_closes_on_backdrop(bool closes) { closes_on_backdrop_ = closes; }

 signals:
  void closed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void place();
  QFrame* panel_;
  QVBoxLayout* body_;
  bool closes_on_backdrop_ = true;
};

// A form on a two-column grid ending with "Annuler" and "Enregistrer".
class FormDialog : public Overlay {
  Q_OBJECT
 public:
  FormDialog(QWidget* host, const QString& overline, const QString& title);
  // Adds a labelled field. A required field must be filled before submitting.
  void add_field(const QString& key, const QString& label, QWidget* field, bool required = false, bool wide = false);
  QLineEdit* add_text(const QString& key, const QString& label, const QString& value = {}, bool required = false,
                      bool wide = false, const QString& placeholder = {});
  QComboBox* add_choice(const QString& key, const QString& label, const QStringList& items, const QString& value = {},
                        bool wide = false);
  QLabel* add_note(const QString& text);  // a full-width line of text in the grid
  QWidget* field(const QString& key) const;
  QString text(const QString& key) const;  // QLineEdit text, QComboBox current text, QTextEdit plain text
  void set_error(const QString& message);  // red line above the buttons; empty hides it
  void set_submit_enabled(bool enabled);
  QPushButton* submit_button() const { return submit_; }
  QPushButton* cancel_button() const { return cancel_; }
  void set_submit_text(const QString& text);
  // The register's own checks decide, in their order and with their texts:
  // required marks stay drawn but never stop a submission.
  void set_checks_in_core(bool in_core) { checks_in_core_ = in_core; }

 signals:
  void submitted();  // required fields are filled; the screen validates and closes

 private:
  void try_submit();
  QGridLayout* grid_;
  int next_row_ = 0, next_col_ = 0;
  std::map<QString, QWidget*> fields_;
  std::vector<std::pair<QWidget*, QLabel*>> required_;
  QLabel* error_;
  QPushButton* cancel_;
  QPushButton* submit_;
  bool checks_in_core_ = false;
};

// "Annuler" and the red "Supprimer définitivement".
class ConfirmDialog : public Overlay {
  Q_OBJECT
 public:
  ConfirmDialog(QWidget* host, const QString& question, const QString& sentence,
                const QString& confirm_text = QStringLiteral("Supprimer définitivement"));
  QPushButton* confirm_button() const { return confirm_; }
  // Confirmations must be answered: a press outside does not close them.
  static ConfirmDialog* ask(QWidget* host, const QString& question, const QString& sentence,
                            std::function<void()> on_confirm);
  // `act` returns the message of a refused or failed deletion: the dialog
  // then stays open showing it; nothing returned closes it.
  static ConfirmDialog* ask_action(QWidget* host, const QString& question, const QString& sentence,
                                   std::function<std::optional<QString>()> act,
                                   const QString& confirm_text = QStringLiteral("Supprimer définitivement"));
  void set_error(const QString& message);
 signals:
  void confirmed();

 private:
  QPushButton* confirm_;
  QLabel* error_ = nullptr;
  bool closes_on_confirm_ = true;
};

}  // namespace jardinor::ui
