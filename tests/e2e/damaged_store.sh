#!/usr/bin/env bash
# A store file with a damaged page: the application stops at start with the
# prefix, the file, the newest backup and the ways back, and leaves the file
# byte for byte as it was.
set -euo pipefail
app="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen HOME="$work/home"
mkdir -p "$HOME/Documents"

"$app" --generate-demo 1 --data-dir "$work/data" > /dev/null || fail "génération de la démonstration"
"$app" --data-dir "$work/data" --backup > /dev/null || fail "sauvegarde manuelle"
store="$work/data/jardinor.sqlite3"
# Overwrite the header of the third page with garbage (page size: bytes 16-17, 1 meaning 65536).
size=$(od -An -tu1 -j16 -N2 "$store" | awk '{ s = $1 * 256 + $2; print (s == 1 ? 65536 : s) }')
head -c 64 /dev/zero | tr '\0' '\377' | dd of="$store" bs=1 seek=$((size * 2)) conv=notrunc status=none
before=$(sha256sum "$store" | cut -d' ' -f1)

set +e
out=$("$app" --data-dir "$work/data" --dump-text 2>&1); rc=$?
set -e
[ "$rc" -ne 0 ] || fail "un fichier endommagé doit arrêter le démarrage"
first=$(printf '%s\n' "$out" | grep -v XDG_RUNTIME_DIR | head -n 1)
case "$first" in "Erreur pendant le démarrage de ZEKORA Jardinor"*) ;; *) fail "préfixe absent : $first" ;; esac
printf '%s\n' "$out" | grep -q "endommagé" || fail "la cause n'est pas nommée"
printf '%s\n' "$out" | grep -qF "$store" || fail "le fichier n'est pas nommé"
printf '%s\n' "$out" | grep -q "sauvegarde-" || fail "la dernière sauvegarde n'est pas nommée"
printf '%s\n' "$out" | grep -q -- "--restore" || fail "la restauration n'est pas expliquée"
[ "$(sha256sum "$store" | cut -d' ' -f1)" = "$before" ] || fail "le fichier endommagé a été modifié"
echo "fichier endommagé : arrêt expliqué, fichier intact"
