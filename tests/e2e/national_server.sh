#!/usr/bin/env bash
# A national office's road on the command line, against a throwaway
# PostgreSQL cluster started here (as nobody when run as root, never a
# system service): two structures export their packages, the schema is
# created (twice: nothing changes), the packages are imported, then the
# national screen is drawn over the server.
set -euo pipefail
app="$1"
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "PostgreSQL absent : test sauté"; exit 77; }
work=$(mktemp -d /tmp/jardinor-e2e-pg-XXXXXX)
as=()
if [ "$(id -u)" -eq 0 ]; then
  command -v runuser > /dev/null || { echo "runuser absent sous root : test sauté"; exit 77; }
  chown nobody "$work"; as=(runuser -u nobody --)
fi
cleanup() {
  "${as[@]}" "$bin/pg_ctl" -D "$work/pg" -m immediate stop > /dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
"${as[@]}" "$bin/initdb" -D "$work/pg" -U jardinor --auth=trust -E UTF8 --locale=C.UTF-8 > "$work/initdb.log" 2>&1 ||
  fail "initdb"
"${as[@]}" "$bin/pg_ctl" -D "$work/pg" -w -l "$work/pg.log" -o "-k $work -c listen_addresses=''" start > /dev/null ||
  fail "démarrage du serveur de test"
PGHOST="$work" "$bin/createdb" -U jardinor national
server="host=$work user=jardinor dbname=national"

export QT_QPA_PLATFORM=offscreen HOME="$work/home"
mkdir -p "$HOME/Documents"
for s in a b; do
  "$app" --generate-demo 1 --data-dir "$work/$s" > /dev/null
done
pa=$("$app" --data-dir "$work/a" --export-package "$work/a.zekora") || fail "export a"
pb=$("$app" --data-dir "$work/b" --export-package) || fail "export b dans le dossier par défaut"
case "$pb" in "$HOME/Documents/ZEKORA Consolidation/consolidation-"*.zekora) ;; *) fail "dossier par défaut : $pb" ;; esac

"$app" --national-server "$server" --init | grep -q "Schéma national à la version" || fail "--init"
"$app" --national-server "$server" --init | grep -q "déjà à jour" || fail "--init une seconde fois"
out=$("$app" --national-server "$server" --import-package "$pa" "$pb") || fail "import : $out"
printf '%s\n' "$out" | grep -q "2 paquet(s) importé(s)" || fail "bilan de l'import : $out"
out=$("$app" --national-server "$server" --import-package "$pa") || fail "ré-import"
printf '%s\n' "$out" | grep -q "déjà importé" || fail "ré-import : $out"
set +e
out=$("$app" --national-server "$server" --rekey 00000000-0000-4000-8000-000000000000 2>&1); rc=$?
set -e
[ "$rc" -ne 0 ] && printf '%s\n' "$out" | grep -q "Structure inconnue" || fail "--rekey d'une structure inconnue : $out"

out=$("$app" --data-dir "$work/a" --national-server "$server" --module national --dump-text 2> /dev/null)
printf '%s\n' "$out" | grep -q "Serveur national (2 structures)" || fail "source du tableau national : $out"
printf '%s\n' "$out" | grep -q "Structures consolidées" || fail "liste des structures"
printf '%s\n' "$out" | grep -qx "200" || fail "les maraîchers des deux structures (200) : $out"
echo "tableau national sur le serveur : ok"

out=$("$app" --data-dir "$work/a" --national-server "$server" --module decision --dump-text 2> /dev/null)
printf '%s\n' "$out" | grep -q "Source : Serveur national (2 structures) · toutes les structures." ||
  fail "source de la Business Intelligence : $out"
printf '%s\n' "$out" | grep -A1 -x "Maraîchers" | grep -qx "200" || fail "les maraîchers des deux structures en BI : $out"
echo "business intelligence sur le serveur : ok"
