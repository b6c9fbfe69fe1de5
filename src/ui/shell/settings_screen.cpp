/*
 * Builds the settings page as a column of cards: the structure with its signing identity, a
 * text-only preferences card, the backups, and the application with its updates. The structure
 * tiles are filled at the end of construction and again at each structure_changed signal, so an
 * edit made through the form shows up while the page is open. The identity tiles are filled once,
 * during construction. The page keeps a reference to its context, which must outlive it.
 */
#include "ui/shell/settings_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <sodium.h>

#include "core/shell/structure.h"
#include "core/store/identity.h"
#include "ui/kit/app_context.h"
#include "ui/kit/convert.h"
#include "ui/kit/widgets.h"
#include "ui/shell/backup_section.h"
#include "ui/shell/update_block.h"

namespace jardinor::ui {
namespace {

// Inserting at index 0 puts the overline above whatever the card's body already holds. The title
// takes stretch 1 in the title bar, so a widget added after it, such as the edit button, is pushed
// to the far end. The caller still has to add the returned card to its own layout.
Card* section(const QString& overline, const QString& title, QWidget* parent) {
  auto* card = new Card({}, parent);
  card->body()->insertWidget(0, make_label(overline, "overline", card));
  auto* t = make_label(title, nullptr, card);
  t->setStyleSheet("font-weight:800; font-size:16px;");
  card->title_bar()->addWidget(t, 1);
  return card;
}

}  // namespace

SettingsScreen::SettingsScreen(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
  setObjectName("settingsScreen");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 16);
  v->setSpacing(14);
  v->addWidget(new ScreenHeader(QStringLiteral("CONFIGURATION · ZEKORA JARDINOR"), QStringLiteral("Paramètres"),
                                QStringLiteral("Administration de la structure, préférences et configuration de la "
                                               "plateforme."),
                                this));

  auto* org = section(QStringLiteral("01 · ORGANISATION"), QStringLiteral("🏢 Informations de la structure"), this);
  auto* edit = make_button(QStringLiteral("Modifier ma structure"), "primary", org);
  edit->setObjectName("editStructure");
  org->title_bar()->addWidget(edit);
  // Kept as a member because refresh_structure refills this row later; the identity row beside it
  // needs no such handle.
  structure_tiles_ = new TileRow(org, 3);
  org->body()->addWidget(structure_tiles_);
  org->body()->addWidget(identity_tiles());
  v->addWidget(org);
  // The click only opens the form. The tiles are not touched here: they change when
  // structure_changed arrives.
  connect(edit, &QPushButton::clicked, this, [this] { ctx_.open_structure_form(); });
  // Passing `this` as the receiver makes Qt drop the connection when the page is destroyed, so a
  // later signal cannot reach a dead page.
  connect(&ctx_.signals_(), &ShellSignals::structure_changed, this, &SettingsScreen::refresh_structure);

  auto* prefs = section(QStringLiteral("02 · PRÉFÉRENCES"), QStringLiteral("🌍 Préférences générales"), this);
  prefs->body()->addWidget(make_label(
      QStringLiteral("Langue, devise, unités de mesure, saison de production et formats régionaux."), nullptr, prefs));
  prefs->body()->addWidget(make_label(
      QStringLiteral("Configuration prévue pour une prochaine étape. Aucun réglage existant n'est modifié."), "lead",
      prefs));
  v->addWidget(prefs);

  backups_ = new BackupSection(ctx_, this);
  v->addWidget(backups_);

  auto* app = section(QStringLiteral("04 · APPLICATION"), QStringLiteral("ℹ️ Application et mises à jour"), this);
  auto* app_tiles = new TileRow(app, 2);
  app_tiles->set_tiles({{QStringLiteral("Application"), QStringLiteral("ZEKORA Jardinor"), {}, {}}});
  app->body()->addWidget(app_tiles);
  app->body()->addWidget(new UpdateBlock(ctx_, app));
  v->addWidget(app);
  v->addStretch();
  // Must come after structure_tiles_ is created, since it writes into that row without testing it.
  refresh_structure();
}

// The structure's identity for national consolidation, made the first time
// it is shown. The secret key is never shown.
QWidget* SettingsScreen::identity_tiles() {
  auto* tiles = new TileRow(this, 2);
  tiles->setObjectName("identityTiles");
  auto id = store::ensure_identity(ctx_.collections());
  // Without an identity the page still opens: a single tile says that none exists yet and carries
  // the store's error as its detail.
  if (id.identity) {
    tiles->set_tiles({{QStringLiteral("Identifiant de la structure"), qs(id.identity->id),
                       QStringLiteral("Connu de l'organisme de consolidation nationale"), {}},
                      {QStringLiteral("Empreinte de la clé de signature"),
                       qs(store::key_fingerprint(id.identity->public_key)),
                       QStringLiteral("Signe les paquets de consolidation"), {}}});
    // Only the id and the public key's fingerprint are needed for display, so the secret key held
    // in this result is wiped before it goes out of scope. sodium_memzero is used because the
    // compiler may drop a plain memset on memory that is not read again.
    sodium_memzero(id.identity->secret_key.data(), id.identity->secret_key.size());
  } else {
    tiles->set_tiles({{QStringLiteral("Identifiant de la structure"), QStringLiteral("Non encore créé"),
                       qs(id.error), {}}});
  }
  return tiles;
}

void SettingsScreen::refresh_structure() {
  // structure() returns a Record by value; binding it to a const reference keeps that temporary
  // alive to the end of the function, which the lambda below relies on.
  const Record& s = ctx_.structure();
  // An empty text becomes "Non renseigné", so a blank field still gets a readable tile.
  auto value = [&](const char* field) {
    std::string t = text_of(s, field);
    return t.empty() ? QStringLiteral("Non renseigné") : qs(t);
  };
  structure_tiles_->set_tiles({{QStringLiteral("Nom de la structure"), value("nom"), {}, {}},
                               {QStringLiteral("Type de structure"), value("type"), {}, {}},
                               {QStringLiteral("Région"), value("region"), {}, {}},
                               {QStringLiteral("Commune"), value("commune"), {}, {}},
                               {QStringLiteral("Responsable principal"), value("responsable"), {}, {}}});
}

}  // namespace jardinor::ui
