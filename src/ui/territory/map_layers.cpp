// The map screen's background layers (the layer store) and plot contours.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <QtConcurrent>
#include <chrono>

#include "core/gis/contours.h"
#include "core/model/clock.h"
#include "core/store/keys.h"
#include "ui/kit/app_context.h"
#include "ui/kit/message_box.h"
#include "ui/kit/widgets.h"
#include "ui/territory/map_screen.h"

namespace jardinor::ui {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// What the import worker hands back to the interface thread. Either layer is set, or error holds
// the text to show; the finished handler tests layer first and reads error only when it is empty.
struct LayerImportOutcome {
  std::optional<gis::Layer> layer;
  QString error;
};

}  // namespace

void MapScreen::layer_error(const QString& text) { layer_status_->show_error(text); }

// Reads one stored pack and parses it. An absent pack and a failed read both come back as an empty
// optional with message untouched; message is set to "unreadable" only when stored text was found
// but gave no layer. Callers that don't need the difference pass nullptr.
std::optional<gis::Layer> MapScreen::load_layer(const std::string& key, std::string* message) {
  gis::StoredLayer stored = layers_.read(key);
  if (stored.state != gis::LayerReadState::Found) return std::nullopt;
  gis::LayerRead r = gis::read_stored_layer(key, stored.value);
  if (!r.layer && message) *message = "unreadable";
  return std::move(r.layer);
}

// On failure packs_ keeps its former content and false is returned, so each caller decides whether
// the old list may still be shown. remove_active_pack, for one, empties it.
bool MapScreen::refresh_pack_list() {
  auto listed = layers_.list();
  if (!listed) return false;
  packs_ = std::move(*listed);
  return true;
}

// Runs once from the constructor, after the widgets exist. Only the historic pack is made active
// by itself; other packs wait until the user picks them. Each way out goes through
// finish_active_change, so the controls match the state even when nothing could be loaded.
void MapScreen::load_layers_at_opening() {
  if (!refresh_pack_list()) {
    layer_error("Lecture des fonds hors ligne impossible.");
    finish_active_change();
    return;
  }
  bool historic = std::any_of(packs_.begin(), packs_.end(), [](const auto& p) { return p.key == gis::kHistoricKey; });
  if (historic) {
    gis::StoredLayer stored = layers_.read(gis::kHistoricKey);
    // Only a failed read is reported here. When the pack is missing or gives no layer, active_
    // stays null and the pack line says that no background is installed.
    if (stored.state == gis::LayerReadState::Failed) {
      layer_error("Lecture des fonds hors ligne impossible.");
    } else if (stored.state == gis::LayerReadState::Found) {
      gis::LayerRead r = gis::read_stored_layer(gis::kHistoricKey, stored.value);
      if (r.layer) {
        active_ = std::make_unique<gis::Layer>(std::move(*r.layer));
        active_key_ = gis::kHistoricKey;
      }
    }
  }
  finish_active_change();
}

// After the active layer changed: the scene, the pack controls and the panel.
void MapScreen::finish_active_change() {
  // The scene holds plain pointers while active_ and overlays_ own the layers. Replacing active_
  // destroys the old layer, so this pointer must be renewed before the next paint.
  scene_.active = active_.get();
  // A pack is either active or superposed, not both, otherwise it would be in the scene twice. The
  // erase destroys that overlay's layer, which is why the pointer list is rebuilt just below. With
  // an empty active key nothing matches and the overlays stay.
  overlays_.erase(active_key_);
  scene_.overlays.clear();
  for (const auto& [key, layer] : overlays_) scene_.overlays.push_back(layer.get());

  active_pack_->clear();
  for (const auto& p : packs_) {
    QString label = q(p.name.empty() ? p.key : p.name);
    if (p.key == gis::kHistoricKey) label += " (historique protégé)";
    active_pack_->addItem(label, q(p.key));
  }
  // findData returns -1 when the active key isn't listed, for instance with no active pack, and
  // the combo box then shows no choice.
  int at = active_pack_->findData(q(active_key_));
  active_pack_->setCurrentIndex(at);
  bool any = !packs_.empty();
  active_pack_->setVisible(any);
  active_pack_label_->setVisible(any);
  // The historic pack can't be removed, and a pack without any feature gets no button either.
  // remove_active_pack checks the key again for itself.
  remove_pack_->setVisible(active_ && active_->feature_count > 0 && active_key_ != gis::kHistoricKey);
  pack_line_->setText(active_ ? q(std::to_string(active_->feature_count) + " objets cartographiques chargés · " +
                                  active_->name)
                              : QString("Aucun fond cartographique installé"));
  // Both panels read the layers through scene_, so they come after the pointers above have been
  // renewed.
  refresh_layers_panel();
  refresh_localities();
}

void MapScreen::refresh_layers_panel() {
  clear_layout(overlay_checks_);
  for (const auto& p : packs_) {
    // The active pack is drawn already, so it gets no box.
    if (p.key == active_key_) continue;
    auto* check = new QCheckBox(q(p.name.empty() ? p.key : p.name));
    check->setObjectName("overlay");
    check->setProperty("packKey", q(p.key));
    // The state is set before the signal is connected; the other way round, building the panel
    // would call set_overlay and read the pack again.
    check->setChecked(overlays_.count(p.key) > 0);
    // The key is copied into the handler because p lives in packs_, which a later
    // refresh_pack_list replaces.
    QString key = q(p.key);
    connect(check, &QCheckBox::toggled, this, [this, key](bool on) { set_overlay(key, on); });
    overlay_checks_->addWidget(check);
  }
  std::size_t regions = 0, departments = 0;
  // Level 1 counts as a region and any other level as a department. With labels of levels 1, 2 and
  // 2 the summary says 1 region and 2 departments.
  for (const auto* l : scene_.labels()) (l->level == 1 ? regions : departments)++;
  layers_summary_->setText(q(std::to_string(overlays_.size()) + " pack(s) superposé(s) · " + std::to_string(regions) +
                             " région(s) · " + std::to_string(departments) +
                             " département(s) dans les packs visibles. Les limites sont indicatives, non cadastrales."));
}

// Imports a pack in two halves: a worker reads, checks and stores the file, then the finished
// handler, back on the interface thread, makes the layer active. importing_ and the disabled
// button keep a second import from starting meanwhile. The handler must release both before it
// looks at the result, so that a failed import can be tried again.
void MapScreen::import_layer_file(const QString& path) {
  if (path.isEmpty() || importing_) return;
  importing_ = true;
  add_pack_->setEnabled(false);
  layer_status_->show_success("Import du fond en cours…");
  // Reading, checking and storing a 12 MB file runs off the interface thread.
  gis::LayerStore store = layers_;
  auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(model::clock::now().time_since_epoch()).count();
  auto* watcher = new QFutureWatcher<LayerImportOutcome>(this);
  // Connected before setFuture, so that even a very quick import can't finish unheard. The watcher
  // is a child of the screen: if the screen goes first, this handler no longer runs.
  connect(watcher, &QFutureWatcher<LayerImportOutcome>::finished, this, [this, watcher] {
    // The watcher is the sender of the running signal, so it is deleted on a later turn of the
    // event loop and result() can still be read below.
    watcher->deleteLater();
    importing_ = false;
    add_pack_->setEnabled(true);
    LayerImportOutcome out = watcher->result();
    if (!out.layer) {
      layer_error(out.error);
      return;
    }
    layer_status_->clear_message();
    // The old message is cleared first, so that a listing error shown here stays visible. The
    // imported layer becomes active even then.
    if (!refresh_pack_list()) layer_error("Lecture des fonds hors ligne impossible.");
    active_ = std::make_unique<gis::Layer>(std::move(*out.layer));
    active_key_ = active_->key;
    // Zoom, pan and focus belonged to the previous background, so the new one starts from a fresh
    // view.
    scene_.state = gis::ViewState{};
    locality_selected_ = false;
    finish_active_change();
    refresh_view();
  });
  // The worker gets copies of the store, the path and the time, and touches neither widgets nor
  // members of the screen. It must stay so, since it runs on another thread and may outlive the
  // screen.
  watcher->setFuture(QtConcurrent::run([store, path, now_ms]() mutable {
    LayerImportOutcome out;
    QFileInfo info(path);
    std::string name = info.fileName().toStdString();
    auto size = static_cast<std::uint64_t>(info.size());
    // Checked before opening, so an oversized file is never read into memory; a file of exactly
    // the limit passes. For a path that doesn't exist the size is 0 and the open below fails
    // instead.
    if (size > gis::kMaxLayerBytes) {
      out.error = gis::kLayerTooLarge;
      return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      out.error = gis::kImportFailed;
      return out;
    }
    QByteArray bytes = file.readAll();
    // The view points into bytes, which therefore must live until the import returns. It is
    // emptied right after, so the raw file isn't held in memory during the write.
    gis::LayerRead r = gis::import_layer(name, size, std::string_view(bytes.constData(), bytes.size()));
    bytes.clear();
    if (!r.layer) {
      out.error = q(r.error);
      return out;
    }
    std::string key = gis::new_pack_key(now_ms);
    // What is stored is the text produced by the import, not the raw bytes. The layer is handed
    // back only once this write has succeeded, so an imported pack that becomes active has a
    // stored copy.
    if (!store.write(key, name, r.stored_text)) {
      out.error = gis::kImportFailed;
      return out;
    }
    r.layer->key = key;
    out.layer = std::move(r.layer);
    return out;
  }));
}

void MapScreen::select_pack(const QString& key_text) {
  std::string key = key_text.toStdString();
  bool listed = std::any_of(packs_.begin(), packs_.end(), [&](const auto& p) { return p.key == key; });
  // The historic key is let through even when the list lacks it; the read below then tells whether
  // it exists.
  if (key != gis::kHistoricKey && !listed) {
    layer_error("Pack introuvable.");
    return;
  }
  gis::StoredLayer stored = layers_.read(key);
  if (stored.state == gis::LayerReadState::Missing) {
    layer_error("Pack introuvable.");
    finish_active_change();
    return;
  }
  // A failed read becomes an empty result, so it ends in the same message as a text that can't be
  // parsed. The refresh that follows puts the combo box back on the pack still active.
  gis::LayerRead r = stored.state == gis::LayerReadState::Found ? gis::read_stored_layer(key, stored.value)
                                                                : gis::LayerRead{};
  if (!r.layer) {
    layer_error("Sélection impossible.");
    finish_active_change();
    return;
  }
  layer_status_->clear_message();
  // Reached only with a parsed layer, so a failed choice leaves the former background in place.
  active_ = std::make_unique<gis::Layer>(std::move(*r.layer));
  active_key_ = key;
  scene_.state = gis::ViewState{};
  locality_selected_ = false;
  finish_active_change();
  refresh_view();
}

// Loads or drops one superposed pack. overlays_ owns the layers and the scene's pointer list is
// rebuilt from it after each change. The places change with the layers, so the locality results,
// whose buttons hold indexes into them, are rebuilt too.
void MapScreen::set_overlay(const QString& key_text, bool on) {
  std::string key = key_text.toStdString();
  if (!on) {
    overlays_.erase(key);
  } else {
    gis::StoredLayer stored = layers_.read(key);
    if (stored.state != gis::LayerReadState::Found) {
      layer_error(stored.state == gis::LayerReadState::Missing ? "Pack introuvable." : "Calque indisponible.");
      refresh_layers_panel();
      return;
    }
    gis::LayerRead r = gis::read_stored_layer(key, stored.value);
    if (!r.layer) {
      layer_error("Calque indisponible.");
      refresh_layers_panel();
      return;
    }
    overlays_[key] = std::make_unique<gis::Layer>(std::move(*r.layer));
  }
  layer_status_->clear_message();
  scene_.overlays.clear();
  for (const auto& [k, layer] : overlays_) scene_.overlays.push_back(layer.get());
  // Rebuilding the check boxes inside their own signal waits for the next turn.
  QMetaObject::invokeMethod(this, [this] { refresh_layers_panel(); refresh_localities(); }, Qt::QueuedConnection);
  refresh_view();
}

void MapScreen::remove_active_pack() {
  if (!active_ || active_key_ == gis::kHistoricKey) return;
  message_box::ask_yes_no(
      this, "Retirer ce pack",
      "Retirer uniquement ce pack cartographique ? Les parcelles et leurs contours ne seront pas supprimés.",
      [this](bool yes) {
        if (!yes) return;
        // The store goes first: if it refuses, the pack stays loaded and active as before.
        if (!layers_.remove(active_key_)) {
          layer_error("Retrait du pack impossible.");
          return;
        }
        overlays_.erase(active_key_);
        active_.reset();
        active_key_.clear();
        if (!refresh_pack_list()) {
          // The old list would still offer the pack just removed, so it is emptied when no new one
          // can be read.
          packs_.clear();
          layer_error("Lecture des fonds hors ligne impossible.");
        } else {
          layer_status_->clear_message();
        }
        // Picks the next active pack: the historic one wherever it stands in the list, else the
        // first listed. If that one can't be loaded, active_ stays null and the screen shows no
        // background.
        std::string next;
        for (const auto& p : packs_)
          if (p.key == gis::kHistoricKey) next = p.key;
        if (next.empty() && !packs_.empty()) next = packs_.front().key;
        if (!next.empty()) {
          if (auto layer = load_layer(next, nullptr)) {
            active_ = std::make_unique<gis::Layer>(std::move(*layer));
            active_key_ = next;
          }
        }
        scene_.state = gis::ViewState{};
        finish_active_change();
        refresh_view();
      });
}

// Unlike a pack, a contour is read on the interface thread. Size, open and parse errors all end up
// in r.error, so one test below covers them. Nothing is saved unless a contour came out.
void MapScreen::import_contour_file(const QString& path) {
  if (path.isEmpty()) return;
  QFileInfo info(path);
  auto size = static_cast<std::uint64_t>(info.size());
  gis::ContourImport r;
  if (size > gis::kMaxContourBytes) {
    r.error = "Fichier trop volumineux.";
  } else {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      r.error = gis::kImportFailed;
    } else {
      QByteArray bytes = file.readAll();
      r = gis::import_contour(size, std::string_view(bytes.constData(), bytes.size()),
                              *ctx_.collections().get(keys::parcelles));
    }
  }
  if (!r.contour) {
    contour_status_->show_error(q(r.error));
    return;
  }
  ActionResult saved = gis::save_contour(ctx_.collections(), *r.contour);
  if (!saved.ok) {
    contour_status_->show_error(q(saved.message));
    return;
  }
  contour_status_->clear_message();
  scene_.contours = gis::readable_contours(*ctx_.collections().get(keys::contoursSig));
  // Index 1 is the contours switch, following the order of kSwitchLabels. If it was off, checking
  // it emits toggled, which sets the scene flag, so the new outline isn't left hidden.
  switches_[1]->setChecked(true);
  refresh_contours();
  // focus_contour searches scene_.contours, so the reread above must come first.
  focus_contour(q(text_of(*r.contour, "code")));
}

void MapScreen::remove_contour(const QString& code) {
  message_box::ask_yes_no(this, "Retirer ce contour",
                          "Retirer le contour GPS de " + code + " ? Le registre Parcelles ne sera pas modifié.",
                          [this, code](bool yes) {
                            if (!yes) return;
                            ActionResult r = gis::delete_contour(ctx_.collections(), code.toStdString());
                            if (!r.ok) {
                              contour_status_->show_error(q(r.message));
                              return;
                            }
                            contour_status_->clear_message();
                            scene_.contours = gis::readable_contours(*ctx_.collections().get(keys::contoursSig));
                            // The contour focus is dropped so that the view doesn't stay framed on
                            // an outline that is gone.
                            scene_.state.contour.reset();
                            refresh_contours();
                            refresh_view();
                          });
}

}  // namespace jardinor::ui
