#pragma once
// "Météo": the chosen town's current weather, its 7-day forecast and the
// indicative crop warnings, with the last forecast kept for offline use.
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "core/model/record.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace jardinor::decision {
struct HttpAnswer;
}

namespace jardinor::ui {

class AppContext;
class PendingWork;
class WeatherClient;

class WeatherScreen : public QWidget {
  Q_OBJECT
 public:
  explicit WeatherScreen(AppContext& ctx, QWidget* parent = nullptr);

  void refresh_forecast();
  void search();
  void choose(int candidate);

 private:
  void forecast_answered(const Record& town, const decision::HttpAnswer& answer);
  void search_answered(const decision::HttpAnswer& answer);
  void show_town();
  void show_search();
  void show_forecast();

  AppContext& ctx_;
  WeatherClient* client_;
  PendingWork* pending_;

  Record town_;
  std::optional<Record> cache_;
  QString error_;  // the last forecast request's failure, "" after a success
  QString search_message_;
  std::vector<Record> candidates_;
  int forecasts_running_ = 0;
  bool search_running_ = false;

  QLabel* town_name_;
  QLabel* town_coordinates_;
  QPushButton* refresh_;
  QLineEdit* search_box_;
  QPushButton* search_button_;
  QLabel* search_message_label_;
  QWidget* candidates_box_;
  QVBoxLayout* candidates_layout_;
  QLabel* failure_;
  QLabel* updated_;
  QWidget* forecast_ = nullptr;  // rebuilt at each change
  QVBoxLayout* forecast_slot_;
};

}  // namespace jardinor::ui
