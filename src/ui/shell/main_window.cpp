/*
 * Builds the main window and serves as the context its screens receive: store, structure, toasts,
 * alert badge and the screen on display. Start-up has two forms sharing prepare_start: start
 * parses the collections before it opens the dashboard, while start_drawn_first waits for the
 * first paint and parses on a worker. A start-up error takes the place of the screen and blocks
 * open_module until restart_interface clears it. Around a restore, let_go_of_store closes the
 * store, and reopen_store or restart_interface opens it again.
 */
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QEvent>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/commerce/finances.h"
#include "core/commerce/pending_postings.h"
#include "core/commerce/taxes.h"
#include "core/shell/structure.h"
#include "core/store/collections.h"
#include "core/store/kv_store.h"
#include "ui/decision/alert_feed.h"
#include "ui/kit/modules.h"
#include "ui/kit/theme.h"
#include "ui/kit/toast.h"
#include "ui/kit/widgets.h"
#include "ui/shell/side_bar.h"
#include "ui/shell/structure_form.h"
#include "ui/shell/update_banner.h"

namespace jardinor::ui {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Used for a module that has no factory, or whose factory returned null. The widget is made
// without a parent; the scroll area takes ownership when open_module sets it.
QWidget* make_placeholder(const ModuleInfo& m) {
  auto* w = new QWidget;
  w->setObjectName("placeholder_" + m.id);
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  auto* card = new Card;
  auto* symbol = make_label(m.symbol);
  symbol->setStyleSheet("font-size:34px;");
  card->body()->addWidget(symbol);
  auto* title = make_label(m.label, "screenTitle");
  title->setObjectName("placeholderTitle");
  card->body()->addWidget(title);
  card->body()->addWidget(make_label(m.description, "lead"));
  v->addWidget(card);
  v->addStretch();
  return w;
}

}  // namespace

MainWindow::MainWindow(store::KvStore& kv, QWidget* parent) : QWidget(parent), kv_(kv), collections_(kv) {
  setObjectName("mainWindow");
  setWindowTitle(QStringLiteral("ZEKORA Jardinor"));
  resize(1440, 900);
  setMinimumSize(1000, 700);
  // The factories have to be registered before the first open_module, as build_screen shows a
  // placeholder for a module without one.
  register_all_screens();
  build();
}

// Places the side bar on the left and, on the right, the update banner, the header and the scroll
// area that holds the current screen. No module is opened here; that is left to the start methods.
void MainWindow::build() {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  side_bar_ = new SideBar(this);
  row->addWidget(side_bar_);
  connect(side_bar_, &SideBar::module_clicked, this, [this](const QString& id) { open_module(id); });

  auto* main = new QWidget(this);
  main->setObjectName("mainArea");
  main->setAttribute(Qt::WA_StyledBackground);
  auto* mv = new QVBoxLayout(main);
  mv->setContentsMargins(20, 16, 20, 0);
  mv->setSpacing(12);

  mv->addWidget(new UpdateBanner(*this, main));  // hidden until a new version is offered

  auto* header = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* over = new QLabel(QStringLiteral("APPLICATION DESKTOP PROFESSIONNELLE"), main);
  over->setObjectName("headerOverline");
  greeting_ = new QLabel(main);
  greeting_->setObjectName("headerTitle");
  // The greeting is made from the structure's record; as plain text, an angle bracket or ampersand
  // in it shows as typed instead of being read as markup.
  greeting_->setTextFormat(Qt::PlainText);
  ready_line_ = new QLabel(main);
  ready_line_->setObjectName("headerLine");
  ready_line_->setTextFormat(Qt::PlainText);
  texts->addWidget(over);
  texts->addWidget(greeting_);
  texts->addWidget(ready_line_);
  header->addLayout(texts, 1);
  auto* help = new QToolButton(main);
  help->setObjectName("helpButton");
  help->setText(QStringLiteral("?"));
  help->setToolTip(QStringLiteral("Aide"));
  help->setAccessibleName(QStringLiteral("Aide"));
  header->addWidget(help, 0, Qt::AlignTop);
  mv->addLayout(header);

  screen_area_ = new QScrollArea(main);
  screen_area_->setObjectName("screenScroll");
  screen_area_->setWidgetResizable(true);
  screen_area_->setFrameShape(QFrame::NoFrame);
  mv->addWidget(screen_area_, 1);
  row->addWidget(main, 1);

  toast_ = new Toast(this);
  // Must follow the creation of the side bar and both header labels, since it writes into all
  // three.
  refresh_identity();
  // Saves happen on a click or a key: the badge is checked once after each.
  qApp->installEventFilter(this);
}

MainWindow::~MainWindow() = default;

namespace {
// The keys parsed at start-up, with the versions they had when the read
// began: a key written since keeps its newer parse.
std::pair<std::vector<std::string>, std::vector<std::uint64_t>> json_keys_and_versions(store::KvStore& kv) {
  std::vector<std::string> keys;
  for (auto& key : kv.keys())
    if (store::holds_json(key)) keys.push_back(std::move(key));
  // versions[i] belongs to keys[i], so the two lists must keep the same order and length.
  std::vector<std::uint64_t> versions;
  for (const auto& key : keys) versions.push_back(kv.version(key));
  return {std::move(keys), std::move(versions)};
}
}  // namespace

// The blocking start: the window waits while the collections are parsed, then opens the dashboard.
// If preparation fails, nothing more runs and the error card stays.
void MainWindow::start(bool with_splash, bool requests) {
  if (!prepare_start(with_splash, requests)) return;
  warm_cache();
  // prepare_start has stored the choice in requests_, from where restart_interface passes it on
  // again.
  if (requests_)
    for (const auto& step : after_start_steps()) step(*this);
  open_module(module_id::dashboard);
}

// Only sets the flag; eventFilter sees the first paint and leads to fill_after_first_paint. When
// preparation fails, the flag is not set and no loading follows.
void MainWindow::start_drawn_first(bool requests) {
  if (!prepare_start(true, requests)) return;
  awaiting_first_paint_ = true;
}

// Parses on a pool thread and adopts the result on the interface thread. The worker gets the path
// and a copy of the keys, not kv_, so the window can go on using its store meanwhile.
void MainWindow::fill_after_first_paint() {
  auto gathered = json_keys_and_versions(kv_);
  std::vector<std::string> keys = std::move(gathered.first);
  std::vector<std::uint64_t> versions = std::move(gathered.second);
  auto parsed = std::make_shared<store::KvStore::ParsedTexts>();
  const std::string path = kv_.path();
  // Not run_off_thread: the window must stay drawn and usable while the
  // collections are parsed, also where host calls are made synchronous.
  auto* watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, parsed, versions] {
    // The watcher is the sender of the signal being handled, so it is deleted later rather than on
    // the spot.
    watcher->deleteLater();
    kv_.adopt(*parsed, versions);
    // A module the user opened meanwhile stays open.
    if (current_.isEmpty() && startup_error_.isEmpty()) open_module(module_id::dashboard);
    // The daily backup and the update check start once the window is filled.
    if (requests_)
      for (const auto& step : after_start_steps()) step(*this);
    emit filled();
  });
  // Set after finished is connected, so that a parse that ends at once is not missed.
  watcher->setFuture(QtConcurrent::run([parsed, path, keys] {
    *parsed = store::KvStore::parse_stored(path, keys, std::max(1, QThread::idealThreadCount()));
  }));
}

// The counterpart of fill_after_first_paint that makes the caller wait: start needs the parsed
// collections before it opens a screen.
void MainWindow::warm_cache() {
  auto gathered = json_keys_and_versions(kv_);
  std::vector<std::string> keys = std::move(gathered.first);
  std::vector<std::uint64_t> versions = std::move(gathered.second);
  // Held to at least one thread, whatever the system reports.
  kv_.adopt(store::KvStore::parse_stored(kv_.path(), keys, std::max(1, QThread::idealThreadCount())), versions);
}

// The first half of both starts. False means an error card is on display and the caller must not
// open a module.
bool MainWindow::prepare_start(bool with_splash, bool requests) {
  requests_ = requests;
  if (with_splash) {
    auto* splash = new QWidget(this);
    splash->setObjectName("splash");
    splash->setAttribute(Qt::WA_StyledBackground);
    splash->setAccessibleName(QStringLiteral("Chargement de ZEKORA Jardinor"));
    auto* v = new QVBoxLayout(splash);
    v->addStretch();
    auto* logo = new QLabel(splash);
    logo->setPixmap(theme::logo(96));
    logo->setAlignment(Qt::AlignCenter);
    v->addWidget(logo);
    auto* name = new QLabel(QStringLiteral("ZEKORA Jardinor"), splash);
    name->setAlignment(Qt::AlignCenter);
    v->addWidget(name);
    auto* bar = new QProgressBar(splash);
    bar->setRange(0, 0);  // a moving bar
    bar->setTextVisible(false);
    bar->setFixedSize(220, 6);
    v->addWidget(bar, 0, Qt::AlignHCenter);
    v->addStretch();
    // The splash is in no layout, so it is sized by hand to cover the window and raised above what
    // build placed.
    splash->setGeometry(rect());
    splash->show();
    splash->raise();
    splash_ = splash;
    // The splash goes after 900 ms by this timer alone; its removal is not tied to the end of
    // loading.
    QTimer::singleShot(900, this, [this] {
      if (splash_) splash_->deleteLater();
    });
  }

  // Comes before the collections are parsed, so that the cache is filled from the completed data.
  if (auto error = commerce::complete_pending_postings(kv_)) {
    show_startup_error(QString::fromStdString(*error));
    return false;
  }
  refresh_identity();
  forget_alerts();
  return true;
}

// Shows the error card and disables the side bar. The message must not be empty: open_module and
// the badge check recognise this state by a non-empty startup_error_.
void MainWindow::show_startup_error(const QString& message) {
  startup_error_ = message;
  side_bar_->setEnabled(false);
  auto* w = new QWidget;
  auto* v = new QVBoxLayout(w);
  auto* card = new Card(QStringLiteral("Démarrage interrompu"));
  auto* l = make_label(message, "statusError");
  l->setObjectName("startupError");
  card->body()->addWidget(l);
  v->addWidget(card);
  v->addStretch();
  screen_area_->setWidget(w);
  screen_ = w;
}

Record MainWindow::structure() { return shell::read_structure(collections_); }

commerce::TaxSettings MainWindow::tax_settings() { return commerce::read_tax_settings(collections_); }

// Closes the store and returns an empty text, or leaves it open and returns the reason it refuses
// writes. After a close, the store has to be reopened before the window reads from it again.
std::string MainWindow::let_go_of_store() {
  if (!kv_.write_refusal().empty()) return kv_.write_refusal();
  kv_.close();
  return {};
}

bool MainWindow::reopen_store(std::string* error) { return kv_.reopen(error); }

void MainWindow::refresh_identity() {
  const Record s = structure();
  side_bar_->set_structure_name(qs(shell::active_structure_name(s)));
  greeting_->setText(qs(shell::greeting(s)));
  ready_line_->setText(qs(shell::ready_line(s)));
}

void MainWindow::show_toast(const QString& message) { toast_->show_timed(message); }
void MainWindow::show_sticky(const QString& message) { toast_->show_sticky(message); }

void MainWindow::set_alert_count(int count) { side_bar_->set_alert_count(count); }

// Before the first module is open there is nothing to refresh, so a click made while the
// collections are still loading does not set off an alert count.
void MainWindow::refresh_alert_badge() {
  if (!startup_error_.isEmpty() || current_.isEmpty()) return;
  set_alert_count(current_priority_alert_count(*this));
}

// Installed on qApp, so it sees events for every object of the interface thread. It only observes:
// each event goes on to the base class.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  // The first paint may reach any widget inside the window, hence the test on window(). The flag
  // is cleared at once, or the paints that follow would each start another load.
  if (awaiting_first_paint_ && type == QEvent::Paint && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    // The paint under way ends before this runs: the window is on screen.
    awaiting_first_paint_ = false;
    QTimer::singleShot(0, this, [this] {
      emit first_painted();
      fill_after_first_paint();
    });
  }
  // The zero delay lets the click or key be handled first, so a save it causes is already counted.
  // The flag merges releases: one event passed from a label to its two parents arrives here three
  // times but gives one check.
  if ((type == QEvent::MouseButtonRelease || type == QEvent::KeyRelease) && !badge_check_pending_) {
    badge_check_pending_ = true;
    QTimer::singleShot(0, this, [this] {
      badge_check_pending_ = false;
      refresh_alert_badge();
    });
  }
  return QWidget::eventFilter(watched, event);
}

// The id must be a known module, as the result of find_module is dereferenced for the placeholder.
// open_module ensures this by turning an unknown id into the dashboard.
QWidget* MainWindow::build_screen(const QString& id, const QVariantMap& request) {
  if (const ScreenFactory* factory = screen_factory(id)) {
    if (QWidget* w = (*factory)(*this, request)) return w;
  }
  return make_placeholder(*find_module(id));
}

void MainWindow::open_module(const QString& requested, const QVariantMap& request) {
  if (!startup_error_.isEmpty()) return;
  QString id = find_module(requested) ? requested : QStringLiteral("dashboard");
  // Clicking the module already open leaves its screen alone, with whatever was typed there. A
  // non-empty request always rebuilds it, because the request reaches a screen only through its
  // factory.
  if (id == current_ && request.isEmpty() && screen_) return;
  const bool changing = id != current_;
  current_ = id;
  side_bar_->set_current(id);
  // A text starting with a check mark survives the change of screen, so a confirmation can still
  // be read after moving on.
  if (changing) {
    // A message belonging to the screen we leave goes with it.
    if (!toast_->text().isEmpty() && !toast_->text().startsWith(QStringLiteral("✓ "))) toast_->dismiss();
  }
  // The badge, the dashboard and the alerts screen share one computed list.
  side_bar_->set_alert_count(current_priority_alert_count(*this));
  // Dialogs of the previous screen close with it.
  for (auto* child : findChildren<QWidget*>("dialogOverlay", Qt::FindDirectChildrenOnly)) child->deleteLater();
  // setWidget would delete the old screen at once, even when this call comes from one of its own
  // buttons. Taking it out first allows deleteLater, which waits until that handler has returned.
  QWidget* old = screen_area_->takeWidget();
  if (old) old->deleteLater();
  screen_ = build_screen(id, request);
  screen_area_->setWidget(screen_);
  if (toast_->isVisible()) toast_->raise();
}

// Starts the interface over on the store file as it is now, without the splash. Open dialogs and
// the toast go first, since they belong to the former data.
void MainWindow::restart_interface() {
  for (auto* child : findChildren<QWidget*>("dialogOverlay", Qt::FindDirectChildrenOnly)) child->deleteLater();
  toast_->dismiss();
  // The store file may have been replaced (a restore): read it anew.
  std::string error;
  if (!kv_.reopen(&error)) {
    // Forgotten on failure too, so no collection of the former file stays in memory behind the
    // error card.
    collections_.forget_all();
    show_startup_error(QString::fromStdString(error));
    return;
  }
  collections_.forget_all();
  // Both must be empty before start: with startup_error_ set, open_module would return at once,
  // and with the dashboard still in current_ it would keep the old screen and its former data.
  current_.clear();
  startup_error_.clear();
  side_bar_->setEnabled(true);
  start(false, requests_);
}

// The form receives the structure as stored now. After a save, the header and side bar are updated
// before structure_changed tells the others.
void MainWindow::open_structure_form() {
  auto* form = new StructureForm(*this, structure());
  connect(form, &StructureForm::saved, this, [this](const Record&) {
    refresh_identity();
    emit signals_obj_.structure_changed();
    show_toast(QStringLiteral("Configuration de la structure enregistrée"));
  });
  form->open();
}

}  // namespace jardinor::ui
