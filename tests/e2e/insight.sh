#!/usr/bin/env bash
# The reports and decision screens on a demo store, as --dump-text shows
# them: their figures and every row of their tables.
set -euo pipefail
app="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM || true
fail() { echo "ÉCHEC : $*" >&2; exit 1; }

"$app" --generate-demo 1 --data-dir "$work/demo" --today 2026-12-16 > /dev/null || fail "génération de la démonstration"
dump() { "$app" --data-dir "$work/demo" --today 2026-12-16 --module "$1" --dump-text > "$work/$1.txt" || fail "dump $1"; }
has() { grep -qxF "$2" "$work/$1.txt" || fail "$1 : texte absent : $2"; }
matches() { grep -qE "$2" "$work/$1.txt" || fail "$1 : aucune ligne ne correspond à $2"; }

dump rapports
has rapports "Rapports & exports"
has rapports "Exporter le rapport général"
matches rapports '^[0-9]+ fiche\(s\) enregistrée\(s\)\.$'
matches rapports '^Solde : -?[0-9].* FCFA\.$'
[ "$(grep -cxF "PDF" "$work/rapports.txt")" = 15 ] || fail "rapports : quinze boutons PDF attendus"

dump previsions
has previsions "Simulation des récoltes"
has previsions "🔻 Pessimiste : baisse de 20 %"
matches previsions '^Récoltes enregistrés$'
matches previsions '^[0-9]+,[0-9]+$'  # scenario figures

dump decision
has decision "Business Intelligence"
has decision "Enregistrements analysés"
has decision "Rendement moyen des transformations renseignées"
for source in "Maraîchers" "Irrigation" "Fertilisation" "Ressources humaines" "Transformation"; do has decision "$source"; done
[ "$(grep -cE '^(Données disponibles|Aucune donnée|Format à vérifier)$' "$work/decision.txt")" = 18 ] \
  || fail "decision : dix-huit états de sources attendus"

dump national
has national "🇳🇪 Tableau national du Niger"
has national "Couverture territoriale"
for region in Agadez Diffa Dosso Maradi Niamey Tahoua "Tillabéri" Zinder; do has national "$region"; done
matches national ' · kg$'
matches national '^[0-9]+ ligne\(s\) de stock · [0-9]+ alerte\(s\) au regard des seuils enregistrés\.$'
echo "OK"
