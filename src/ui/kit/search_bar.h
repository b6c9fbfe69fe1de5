#pragma once
// Search box, optional choice filters and "Réinitialiser".
#include <QWidget>
#include <map>

class QLineEdit;
class QComboBox;
class QHBoxLayout;
class QPushButton;

namespace jardinor::ui {

class SearchBar : public QWidget {
  Q_OBJECT
 public:
  explicit SearchBar(const QString& placeholder, QWidget* parent = nullptr);
  // A choice filter; `first` is selected at start, `reset_to` (default: `first`)
  // by "Réinitialiser".
  QComboBox* add_filter(const QString& name, const QStringList& items, const QString& first = {},
                        const QString& reset_to = {});
  QString text() const;
  QString filter(const QString& name) const;
  void set_filter(const QString& name, const QString& value);
  QLineEdit* search_box() const { return search_; }
  QComboBox* filter_box(const QString& name) const;
  // A register listed by filters alone: no text box and no "Réinitialiser".
  void set_filters_only();
  // A short text after the filters (e.g. the register's reference figures).
  void add_note(QWidget* note);
  void reset();

 signals:
  void changed();

 private:
  QLineEdit* search_;
  QHBoxLayout* row_;
  QPushButton* reset_;
  std::map<QString, std::pair<QComboBox*, QString>> filters_;
};

}  // namespace jardinor::ui
