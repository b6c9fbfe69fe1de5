/*
 * Shows the weather of the chosen town and lets the user search for another one. The town and the
 * last forecast come from the store, so something can be drawn before the network replies; a
 * refresh or a search then updates the members, and the show_ methods redraw the widgets from
 * them. Forecast answers replace the cached record on success and leave it alone on failure.
 * Choosing a town stores it first, then starts a new forecast request. Code that changes the state
 * has to call the matching show_ method afterwards, as nothing redraws by itself.
 */
#include "ui/decision/weather_screen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/decision/weather.h"
#include "core/model/action.h"
#include "core/store/collections.h"
#include "ui/decision/weather_client.h"
#include "ui/kit/app_context.h"
#include "ui/kit/pending_work.h"
#include "ui/kit/widgets.h"

namespace jardinor::ui {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Texts shown here can come from a server or the store; plain-text format displays any markup in
// them literally instead of letting the label interpret it.
QLabel* wrapped(const QString& text, const char* css_class, QWidget* parent, const char* name = nullptr) {
  auto* l = make_label(text, css_class, parent);
  l->setWordWrap(true);
  l->setTextFormat(Qt::PlainText);
  if (name) l->setObjectName(name);
  return l;
}

QLabel* card_title(const QString& text, QWidget* parent) {
  auto* t = make_label(text, nullptr, parent);
  t->setStyleSheet("font-weight:800; font-size:16px;");
  return t;
}

// Tiles, current conditions, the 7-day table and the warnings of one answer.
QWidget* build_forecast_view(const Record& answer, QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName("weatherForecast");
  auto* v = new QVBoxLayout(view);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(14);

  auto* tiles = new TileRow(view, 4);
  std::vector<TileData> data;
  for (const auto& t : decision::current_tiles(answer)) data.push_back({qs(t.label), qs(t.value), {}, {}});
  tiles->set_tiles(data);
  v->addWidget(tiles);

  auto* now = new Card({}, view);
  now->title_bar()->addWidget(card_title(QStringLiteral("Conditions actuelles"), now), 1);
  now->body()->addWidget(wrapped(qs(decision::current_conditions(answer)), nullptr, now, "weatherConditions"));
  v->addWidget(now);

  auto* table_card = new Card({}, view);
  table_card->title_bar()->addWidget(card_title(QStringLiteral("Prévisions sur 7 jours"), table_card), 1);
  auto* table = new QWidget(table_card);
  table->setObjectName("forecastTable");
  auto* grid = new QGridLayout(table);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(18);
  grid->setVerticalSpacing(6);
  int column = 0;
  for (const char* header : decision::kForecastColumns) {
    auto* h = make_label(QString::fromUtf8(header), "overline", table);
    grid->addWidget(h, 0, column++);
  }
  // Row 0 holds the headers, so the first day goes in row 1.
  int row = 1;
  for (const auto& r : decision::forecast_rows(answer)) {
    // Cells are placed by position alone, so this order has to match that of kForecastColumns; a
    // column added or moved in one must be changed in the other.
    const std::string cells[] = {r.date, r.conditions, r.min, r.max, r.pluie, r.probabilite, r.vent};
    column = 0;
    for (const auto& cell : cells) {
      auto* l = make_label(qs(cell), nullptr, table);
      l->setTextFormat(Qt::PlainText);
      grid->addWidget(l, row, column++);
    }
    ++row;
  }
  // Column 1, the conditions, has the longest free text and takes the spare width; the others stay
  // near their own size.
  grid->setColumnStretch(1, 1);
  table_card->body()->addWidget(table);
  v->addWidget(table_card);

  auto* risks = new Card({}, view);
  risks->title_bar()->addWidget(card_title(QStringLiteral("Alertes maraîchères indicatives"), risks), 1);
  auto warnings = decision::weather_warnings(answer);
  if (warnings.empty()) {
    risks->body()->addWidget(wrapped(QString::fromUtf8(decision::kNoWarning), nullptr, risks, "weatherWarning"));
  } else {
    for (const auto& w : warnings) {
      auto* l = wrapped(qs(w), nullptr, risks, "weatherWarning");
      l->setStyleSheet("color:#a85b13; font-weight:600;");
      risks->body()->addWidget(l);
    }
  }
  risks->body()->addWidget(wrapped(qs(decision::thresholds_footnote()), "lead", risks, "weatherThresholds"));
  v->addWidget(risks);
  return view;
}

}  // namespace

WeatherScreen::WeatherScreen(AppContext& ctx, QWidget* parent)
    : QWidget(parent),
      ctx_(ctx),
      client_(new WeatherClient(this)),
      pending_(new PendingWork(this)),
      town_(decision::read_town(ctx.collections())),
      cache_(decision::read_weather_cache(ctx.collections())) {
  setObjectName("weatherScreen");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 16);
  v->setSpacing(14);
  v->addWidget(new ScreenHeader(QString::fromUtf8(decision::kEyebrow), QString::fromUtf8(decision::kTitle),
                                QString::fromUtf8(decision::kLead), this));

  auto* town = new Card({}, this);
  auto* town_text = new QVBoxLayout();
  town_name_ = make_label({}, nullptr, town);
  town_name_->setObjectName("weatherTown");
  town_name_->setTextFormat(Qt::PlainText);
  town_name_->setStyleSheet("font-weight:800; font-size:18px;");
  town_coordinates_ = make_label({}, "lead", town);
  town_coordinates_->setObjectName("weatherCoordinates");
  town_text->addWidget(town_name_);
  town_text->addWidget(town_coordinates_);
  town->title_bar()->addLayout(town_text, 1);
  refresh_ = make_button(QString::fromUtf8(decision::kRefresh), "primary", town);
  refresh_->setObjectName("weatherRefresh");
  town->title_bar()->addWidget(refresh_);
  v->addWidget(town);

  auto* search = new Card({}, this);
  auto* search_label = make_label(QString::fromUtf8(decision::kSearchLabel), "overline", search);
  search->body()->addWidget(search_label);
  auto* search_row = new QHBoxLayout();
  search_box_ = new QLineEdit(search);
  search_box_->setObjectName("townSearch");
  search_box_->setPlaceholderText(QString::fromUtf8(decision::kSearchPlaceholder));
  search_label->setBuddy(search_box_);
  search_button_ = make_button(QString::fromUtf8(decision::kSearch), nullptr, search);
  search_button_->setObjectName("townSearchButton");
  search_row->addWidget(search_box_, 1);
  search_row->addWidget(search_button_);
  search->body()->addLayout(search_row);
  search_message_label_ = wrapped({}, "lead", search, "townSearchMessage");
  search->body()->addWidget(search_message_label_);
  candidates_box_ = new QWidget(search);
  candidates_layout_ = new QVBoxLayout(candidates_box_);
  candidates_layout_->setContentsMargins(0, 0, 0, 0);
  search->body()->addWidget(candidates_box_);
  v->addWidget(search);

  failure_ = wrapped({}, nullptr, this, "weatherFailure");
  failure_->setStyleSheet("color:#a85b13; font-weight:600;");
  v->addWidget(failure_);
  updated_ = wrapped({}, "lead", this, "weatherUpdated");
  v->addWidget(updated_);
  // The forecast is rebuilt inside a holder made here, so that it keeps its
  // place before the footer in reading order too.
  auto* holder = new QWidget(this);
  forecast_slot_ = new QVBoxLayout(holder);
  forecast_slot_->setContentsMargins(0, 0, 0, 0);
  v->addWidget(holder);
  v->addWidget(wrapped(QString::fromUtf8(decision::kFooter), "lead", this, "weatherFooter"));
  v->addStretch();

  connect(refresh_, &QPushButton::clicked, this, &WeatherScreen::refresh_forecast);
  connect(search_button_, &QPushButton::clicked, this, &WeatherScreen::search);
  connect(search_box_, &QLineEdit::returnPressed, this, &WeatherScreen::search);

  // These calls write into the labels, buttons and layouts made above, so they must come after all
  // of them. The last one also draws the stored forecast, if there is one, while its request is
  // under way.
  show_town();
  show_search();
  refresh_forecast();
}

void WeatherScreen::refresh_forecast() {
  error_.clear();
  // A count rather than a flag, because choose() can start a request while another is running.
  // With two under way the count is 2; the first answer brings it to 1 and the button stays
  // disabled, and the second brings it to 0 and enables it again.
  ++forecasts_running_;
  pending_->begin();
  // The callback keeps its own copy, so the answer is recorded for the town it was asked for even
  // if town_ changes meanwhile.
  const Record requested = town_;
  show_town();
  show_forecast();
  client_->get(WeatherClient::Service::Forecast, decision::forecast_query(requested),
               [this, requested](const decision::HttpAnswer& answer) {
                 forecast_answered(requested, answer);
                 pending_->end();
               });
}

void WeatherScreen::forecast_answered(const Record& town, const decision::HttpAnswer& answer) {
  // Lowered before show_town() below, which reads the count to decide whether the refresh button
  // is enabled.
  --forecasts_running_;
  auto outcome = decision::accept_forecast(answer, town, store::now_timestamp());
  if (outcome.ok) {
    // Shown even when the store refuses it: the answer is there; only the
    // offline copy is missing, and the next request tries again.
    decision::write_weather_cache(ctx_.collections(), outcome.cache);
    // The move comes after the write because it gives up the contents of outcome.cache. On a
    // failure this branch is skipped, so the previous forecast stays on screen under the failure
    // line.
    cache_ = std::move(outcome.cache);
    error_.clear();
  } else {
    error_ = qs(outcome.error);
  }
  show_town();
  show_forecast();
}

void WeatherScreen::search() {
  auto text = decision::search_text(search_box_->text().toStdString());
  // Emptied before the text is checked, so towns found by an earlier search do not stay clickable
  // beside a "too short" message or during the new request.
  candidates_.clear();
  if (!text) {
    search_message_ = QString::fromUtf8(decision::kSearchTooShort);
    show_search();
    return;
  }
  search_message_.clear();
  search_running_ = true;
  pending_->begin();
  show_search();
  client_->get(WeatherClient::Service::Geocoding, decision::search_query(*text),
               [this](const decision::HttpAnswer& answer) {
                 search_answered(answer);
                 pending_->end();
               });
}

void WeatherScreen::search_answered(const decision::HttpAnswer& answer) {
  search_running_ = false;
  auto outcome = decision::read_search_answer(answer);
  // Replaces the whole list, whether or not the search succeeded; the message says what happened,
  // and is hidden when empty.
  candidates_ = std::move(outcome.towns);
  search_message_ = qs(outcome.message);
  show_search();
}

void WeatherScreen::choose(int candidate) {
  // With three candidates, 0 to 2 are accepted, while -1 and 3 are ignored without a message.
  if (candidate < 0 || candidate >= static_cast<int>(candidates_.size())) return;
  // A copy, not a reference: candidates_ is cleared below while the town is still part of this
  // change.
  const Record town = candidates_[static_cast<std::size_t>(candidate)];
  // Nothing on the screen changes until the store has accepted the town. When it refuses, the old
  // town and the list of candidates remain, so the user can click again, and the store's own
  // reason is shown if it gives one.
  if (!decision::write_town(ctx_.collections(), town)) {
    const std::string why = ctx_.collections().last_error();
    ctx_.show_sticky(qs(why.empty() ? kSaveFailed : why));
    return;
  }
  town_ = town;
  candidates_.clear();
  search_message_.clear();
  search_box_->clear();
  show_search();
  // Comes after town_ is set, since the request is built from it. Until the answer arrives, the
  // forecast drawn is still the one held in cache_.
  refresh_forecast();
}

void WeatherScreen::show_town() {
  town_name_->setText(qs(decision::town_label(town_)));
  town_coordinates_->setText(qs(decision::coordinates_line(town_)));
  const bool running = forecasts_running_ > 0;
  refresh_->setText(QString::fromUtf8(running ? decision::kRefreshing : decision::kRefresh));
  refresh_->setEnabled(!running);
}

void WeatherScreen::show_search() {
  search_button_->setText(QString::fromUtf8(search_running_ ? decision::kSearching : decision::kSearch));
  search_button_->setEnabled(!search_running_);
  search_message_label_->setText(search_message_);
  search_message_label_->setVisible(!search_message_.isEmpty());
  // The buttons are rebuilt from scratch because each one carries its position in candidates_. Any
  // change to that list must be followed by this method, or a click would pick the wrong town or
  // none.
  clear_layout(candidates_layout_);
  for (int i = 0; i < static_cast<int>(candidates_.size()); ++i) {
    auto* b = make_button(qs(decision::candidate_label(candidates_[static_cast<std::size_t>(i)])), nullptr,
                          candidates_box_);
    b->setObjectName("townCandidate");
    connect(b, &QPushButton::clicked, this, [this, i] { choose(i); });
    candidates_layout_->addWidget(b);
  }
  candidates_box_->setVisible(!candidates_.empty());
}

void WeatherScreen::show_forecast() {
  const bool failed = !error_.isEmpty();
  // A failure and a forecast can show together: failure_line() is told whether a stored forecast
  // exists, and update_line() whether the last request failed. With neither a failure nor a cache,
  // both lines are hidden and the "no data" card stands alone.
  failure_->setText(failed ? qs(decision::failure_line(error_.toStdString(), cache_.has_value())) : QString());
  failure_->setVisible(failed);
  updated_->setText(cache_ ? qs(decision::update_line(*cache_, failed, town_)) : QString());
  updated_->setVisible(cache_.has_value());

  if (forecast_) {
    forecast_slot_->removeWidget(forecast_);
    // deleteLater() waits for the event loop and removeWidget() does not hide anything, so without
    // this the old view could still be painted over the new one.
    forecast_->hide();
    forecast_->deleteLater();
    forecast_ = nullptr;
  }
  if (cache_) {
    // The server's answer sits under "meteo" in the cached record; update_line() above takes the
    // whole record.
    forecast_ = build_forecast_view((*cache_)["meteo"], forecast_slot_->parentWidget());
  } else {
    auto* empty = new Card({}, forecast_slot_->parentWidget());
    empty->setObjectName("weatherNoData");
    empty->body()->addWidget(wrapped(QString::fromUtf8(decision::kNoData), nullptr, empty));
    forecast_ = empty;
  }
  forecast_slot_->addWidget(forecast_);
}

}  // namespace jardinor::ui
