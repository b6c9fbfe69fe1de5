#!/usr/bin/env bash
# --dump-text and --screenshot wait for the weather screen's request to end
# (here refused: nothing listens on the port) before printing or drawing.
set -euo pipefail
app="$1"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM || true
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
command -v sqlite3 > /dev/null || exit 77

export JARDINOR_WEATHER_URL="http://127.0.0.1:9" JARDINOR_GEOCODING_URL="http://127.0.0.1:9"
run() { "$app" --data-dir "$work/d" --module meteo-alertes "$@"; }

run --dump-text > "$work/dump.txt" || fail "dump"
grep -qxF "Connexion indisponible : Connexion refusée par le serveur. Aucune prévision en cache." "$work/dump.txt" \
  || fail "message de connexion attendu : $(cat "$work/dump.txt")"
grep -qxF "Aucune donnée météo disponible. Connectez-vous à Internet et cliquez sur « Actualiser la météo »." \
  "$work/dump.txt" || fail "carte sans données attendue"
! grep -qF "Actualisation…" "$work/dump.txt" || fail "le texte a été écrit avant la fin de la requête"

# With a stored forecast, the cached data are shown and flagged.
answer=$(tr -d '\n' < "$here/../fixtures/open_meteo_forecast_niamey.json" | sed "s/'/''/g")
cache="{\"ville\":{\"name\":\"Niamey\",\"country\":\"Niger\",\"latitude\":13.5116,\"longitude\":2.1254},\"meteo\":$answer,\"date\":\"2026-12-16T13:50:07.000Z\"}"
sqlite3 "$work/d/jardinor.sqlite3" "INSERT OR REPLACE INTO kv(key, value) VALUES ('zekora-mar-meteo-cache-v1', '$cache')"
run --dump-text > "$work/dump.txt" || fail "dump avec cache"
grep -qxF "Dernière mise à jour : 16/12/2026 14:50:07 · DONNÉES EN CACHE" "$work/dump.txt" \
  || fail "données en cache attendues : $(cat "$work/dump.txt")"
grep -qxF "33,4 °C" "$work/dump.txt" || fail "température en cache attendue"
run --screenshot "$work/meteo.png" || fail "capture"
[ -s "$work/meteo.png" ] || fail "capture vide"
echo "weather headless: ok"
