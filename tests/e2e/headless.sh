#!/usr/bin/env bash
# The executable's headless options on an empty store, a demo store and a
# file that is not a store.
set -euo pipefail
app="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM || true
fail() { echo "ÉCHEC : $*" >&2; exit 1; }

labels=("Tableau de bord" "Alertes" "Maraîchers" "Exploitations" "Parcelles & planches" "Carte SIG" "Cultures"
  "Semences" "Protection des cultures" "Pépinière" "Suivi des cultures" "Récoltes" "Fertilisation" "Irrigation"
  "Stocks" "Ventes & achats" "Finances" "Rapports" "Équipements" "Ressources humaines" "Logistique" "Formations"
  "Qualité" "Météo" "Transformation" "Business Intelligence" "Conseiller Intelligent" "Prévisions"
  "Tableau national" "Utilisateurs" "Paramètres")

check_store() {
  local dir="$1"
  "$app" --data-dir "$dir" --screenshot "$work/shot.png" || fail "capture sur $dir"
  [ -s "$work/shot.png" ] || fail "capture vide"
  head -c 8 "$work/shot.png" | od -An -c | grep -q 'P   N   G' || fail "la capture n'est pas un PNG"
  "$app" --data-dir "$dir" --today 2026-03-15 --dump-text > "$work/dump.txt" || fail "dump sur $dir"
  for l in "${labels[@]}"; do grep -qxF "$l" "$work/dump.txt" || fail "libellé absent : $l"; done
  grep -qxF "v1.0.4" "$work/dump.txt" || fail "version absente"
  # Into a file first: grep -q stops reading early, and a longer dump would
  # then end on a broken pipe.
  # A module id that does not exist is refused with the list of ids.
  set +e
  "$app" --data-dir "$dir" --module "inconnu" --dump-text > "$work/inconnu.txt" 2>&1; rc=$?
  set -e
  [ $rc -eq 2 ] || fail "un module inconnu doit être refusé (code $rc)"
  grep -qxF "Module inconnu : inconnu" "$work/inconnu.txt" || fail "message du module inconnu : $(cat "$work/inconnu.txt")"
  grep -q "^Modules disponibles : dashboard, alertes, maraichers, .*ventes-achats, .*parametres$" "$work/inconnu.txt" \
    || fail "liste des modules absente : $(cat "$work/inconnu.txt")"
  "$app" --data-dir "$dir" --module "ventes-achats" --dump-text > "$work/ventes.txt" || fail "dump de ventes-achats"
  grep -qxF "GESTION COMMERCIALE" "$work/ventes.txt" || fail "le module demandé doit s'ouvrir"
}

check_store "$work/vide"
grep -qxF "Coopérative maraîchère pilote" "$work/dump.txt" || fail "structure par défaut"
grep -qxF "Bonjour, Administrateur" "$work/dump.txt" || fail "salutation par défaut"

"$app" --generate-demo 1 --data-dir "$work/demo" > /dev/null || fail "génération de la démonstration"
check_store "$work/demo"
grep -qxF "Union des maraîchers du fleuve" "$work/dump.txt" || fail "structure de démonstration"

# Without a display and without headless options, the program explains instead of crashing.
set +e
out=$("$app" --data-dir "$work/vide" 2>&1); rc=$?
set -e
[ $rc -ne 0 ] || fail "sans écran, le programme doit s'arrêter"
grep -q "QT_QPA_PLATFORM=offscreen" <<<"$out" || fail "sans écran, le programme doit dire comment faire"
head -n 1 <<<"$out" | grep -q "^Erreur pendant le démarrage de ZEKORA Jardinor" \
  || fail "sans écran, le message doit commencer par « Erreur pendant le démarrage de ZEKORA Jardinor » : $out"

# A file that is not a database is refused and left untouched.
mkdir -p "$work/abime"
printf 'ceci est un texte et non une base de donnees' > "$work/abime/jardinor.sqlite3"
before=$(sha256sum "$work/abime/jardinor.sqlite3")
set +e
out=$("$app" --data-dir "$work/abime" --dump-text 2>&1); rc=$?
set -e
[ $rc -ne 0 ] || fail "un fichier abîmé doit être refusé"
grep -q "n'est pas une base de données" <<<"$out" || fail "message en français attendu : $out"
[ "$before" = "$(sha256sum "$work/abime/jardinor.sqlite3")" ] || fail "le fichier abîmé a été modifié"
echo "headless: ok"
