#!/usr/bin/env bash
# One writer per data folder: while another program holds the folder, the
# command-line writes refuse with who holds it, and the window drawn without
# a person opens read-only; once it lets go, they work. Then a store whose
# list lost one of its parts is restored from the command line.
set -euo pipefail
app="$1"
work=$(mktemp -d)
trap 'kill "$holder" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
command -v flock > /dev/null || { echo "flock absent"; exit 77; }
export QT_QPA_PLATFORM=offscreen HOME="$work/home"
mkdir -p "$HOME/Documents" "$work/data"
data="$work/data"

# Another program holding the lock, as a window would (same lock, same file).
printf 'poste-du-magasin\n4242\n' > "$data/jardinor.lock"
flock -o "$data/jardinor.lock" sleep 30 > /dev/null 2>&1 &
holder=$!
sleep 0.3
set +e
out=$("$app" --generate-demo 1 --data-dir "$data" 2>&1); rc=$?
set -e
[ "$rc" -ne 0 ] || fail "une écriture en ligne de commande doit être refusée pendant qu'un autre programme tient les données"
printf '%s\n' "$out" | grep -q "déjà ouvertes" || fail "le refus n'est pas expliqué : $out"
printf '%s\n' "$out" | grep -q "poste-du-magasin" || fail "l'ordinateur qui tient les données n'est pas nommé : $out"
[ ! -e "$data/jardinor.sqlite3" ] || fail "rien ne devait être écrit"
kill "$holder"; wait "$holder" 2>/dev/null || true

"$app" --generate-demo 1 --data-dir "$data" > /dev/null || fail "génération après la fin de l'autre programme"
"$app" --data-dir "$data" --backup > /dev/null || fail "sauvegarde manuelle"
backup=$(ls "$HOME"/Documents/ZEKORA\ Sauvegardes/Jardinor/sauvegarde-*.json | head -n 1)

flock -o "$data/jardinor.lock" sleep 30 > /dev/null 2>&1 &
holder=$!
sleep 0.3
out=$("$app" --data-dir "$data" --dump-text 2>&1) || fail "la fenêtre en lecture seule doit s'ouvrir : $out"
printf '%s\n' "$out" | grep -q "lecture seule" || fail "la lecture seule n'est pas annoncée"
set +e
"$app" --data-dir "$data" --restore "$backup" > /dev/null 2>&1; rc=$?
set -e
[ "$rc" -ne 0 ] || fail "la restauration doit attendre que l'autre programme ait fini"
kill "$holder"; wait "$holder" 2>/dev/null || true

# A list whose part is gone: the store opens, the list is unreadable, and the
# restore sets the file aside and puts the backup back.
key=$(sqlite3 "$data/jardinor.sqlite3" "SELECT key FROM kv WHERE value LIKE char(31) || 'parts:%' LIMIT 1")
[ -n "$key" ] || fail "aucune liste en parties dans la démonstration"
sqlite3 "$data/jardinor.sqlite3" "DELETE FROM kv_part WHERE id = (SELECT min(id) FROM kv_part WHERE key = '$key')"
out=$("$app" --data-dir "$data" --restore "$backup" 2>&1) || fail "la restauration d'un fichier endommagé a échoué : $out"
printf '%s\n' "$out" | grep -q "mis de côté" || fail "le fichier endommagé n'a pas été mis de côté : $out"
printf '%s\n' "$out" | grep -q "Restauration terminée" || fail "la restauration n'est pas annoncée : $out"
ls "$data"/jardinor.sqlite3.endommage-* > /dev/null || fail "copie du fichier endommagé absente"
echo "verrou des données et restauration d'un fichier endommagé : conformes"
