#!/usr/bin/env bash
# Administrator commands: backup, check and restore without a window.
set -euo pipefail
app="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME/Documents"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM || true
fail() { echo "ÉCHEC : $*" >&2; exit 1; }

"$app" --generate-demo 1 --data-dir "$work/a" > /dev/null
path=$("$app" --data-dir "$work/a" --backup) || fail "sauvegarde"
[ -f "$path" ] || fail "fichier absent : $path"
case "$path" in "$HOME/Documents/ZEKORA Sauvegardes/Jardinor/sauvegarde-"*.json) ;; *) fail "chemin inattendu : $path" ;; esac
"$app" --check-backup "$path" | grep -q "Contrôle d'intégrité : ✓" || fail "vérification"

# One changed character in a stored text: refused with the integrity message.
sed 's/Union des mara/Union des marA/' "$path" > "$work/abime.json"
set +e
out=$("$app" --check-backup "$work/abime.json" 2>&1); rc=$?
set -e
[ $rc -ne 0 ] || fail "un fichier modifié doit être refusé"
grep -qF "Sauvegarde endommagée ou modifiée : le contrôle d'intégrité a échoué. Rien n'a été restauré." <<<"$out" \
  || fail "message d'intégrité attendu : $out"

# Restore into another store: same texts (a backup of it carries the same
# integrity hash over every copied text), and a safety copy when it held data.
cp "$path" "$work/a.json"
"$app" --data-dir "$work/b" --restore "$path" > /dev/null || fail "restauration"
path_b=$("$app" --data-dir "$work/b" --backup) || fail "sauvegarde du magasin restauré"
hash_of() { grep -o '"controle":"[0-9a-f]*"' "$1"; }
[ -n "$(hash_of "$work/a.json")" ] && [ "$(hash_of "$work/a.json")" = "$(hash_of "$path_b")" ] \
  || fail "les données restaurées diffèrent"
ls "$HOME/Documents/ZEKORA Sauvegardes/Jardinor/" | grep -q '^avant-restauration-' && fail "copie de sécurité inutile sur un magasin vide"
"$app" --data-dir "$work/b" --restore "$work/a.json" > /dev/null || fail "seconde restauration"
ls "$HOME/Documents/ZEKORA Sauvegardes/Jardinor/" | grep -q '^avant-restauration-' || fail "copie de sécurité absente"
echo "admin: ok"
