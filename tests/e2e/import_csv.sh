#!/usr/bin/env bash
# The administrator's import from the command line: a dry run writes nothing,
# the import makes its manual backup first and prints the same report.
set -euo pipefail
app="$1"
fixtures="$(cd "$(dirname "$0")/../fixtures/import" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME/Documents"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM || true
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
count() { sqlite3 "$work/d/jardinor.sqlite3" "SELECT json_array_length(value) FROM kv WHERE key = '$1'"; }

out=$("$app" --data-dir "$work/d" --import-csv "$fixtures/maraichers-excel-fr.csv" --register maraichers --dry-run) \
  || fail "aperçu"
grep -qF "Maraîchers : 3 à créer, 0 doublon(s) ignoré(s), 0 refusé(s) sur 3 ligne(s)." <<<"$out" || fail "aperçu : $out"
[ -z "$(count zekora-mar-maraichers-v1)" ] || fail "l'aperçu ne doit rien écrire"
[ ! -d "$HOME/Documents/ZEKORA Sauvegardes" ] || fail "l'aperçu ne doit pas sauvegarder"

out=$("$app" --data-dir "$work/d" --import-csv "$fixtures/maraichers-excel-fr.csv" --register maraichers) || fail "import"
grep -qF "Sauvegarde faite avant l’import : $HOME/Documents/ZEKORA Sauvegardes/Jardinor/sauvegarde-" <<<"$out" \
  || fail "sauvegarde : $out"
grep -qF "Maraîchers : 3 créé(s)" <<<"$out" || fail "rapport : $out"
"$app" --data-dir "$work/d" --import-csv "$fixtures/exploitations-excel-fr.csv" --register exploitations > /dev/null \
  || fail "exploitations"
"$app" --data-dir "$work/d" --import-csv "$fixtures/parcelles-tabulations.txt" --register parcelles > /dev/null \
  || fail "parcelles"
[ "$(count zekora-mar-maraichers-v1)" = 3 ] && [ "$(count zekora-mar-exploitations-v1)" = 3 ] \
  && [ "$(count zekora-mar-parcelles-v1)" = 3 ] || fail "enregistrements attendus : 3, 3 et 3"

# One file of plots carrying their farms and growers fills the three registers.
out=$("$app" --data-dir "$work/e" --import-csv "$fixtures/parcelles-maraichers-exploitations-excel-fr.csv" \
  --register parcelles) || fail "parcelles, exploitations et maraîchers : $out"
grep -qF "3 maraîcher(s), 4 exploitation(s) et 6 parcelle(s) ont été créés." <<<"$out" || fail "rapport : $out"
counte() { sqlite3 "$work/e/jardinor.sqlite3" "SELECT json_array_length(value) FROM kv WHERE key = '$1'"; }
[ "$(counte zekora-mar-maraichers-v1)" = 3 ] && [ "$(counte zekora-mar-exploitations-v1)" = 4 ] \
  && [ "$(counte zekora-mar-parcelles-v1)" = 6 ] || fail "enregistrements attendus : 3, 4 et 6"

set +e
out=$("$app" --data-dir "$work/d" --import-csv "$work/absent.csv" --register parcelles 2>&1); rc=$?
set -e
[ $rc -ne 0 ] && grep -qF "Fichier introuvable ou illisible" <<<"$out" || fail "fichier absent : $out"
set +e
out=$("$app" --data-dir "$work/d" --import-csv "$fixtures/maraichers-excel-fr.csv" --register cultures 2>&1); rc=$?
set -e
[ $rc -eq 2 ] || fail "registre inconnu : $out"
echo "import_csv: ok"
