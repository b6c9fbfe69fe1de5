#!/usr/bin/env bash
# The Windows installer's script, as configured here for CPack: run with
# /PASSIVE (as the updater does), it skips every page that asks something
# and closes by itself after its progress page. The installer itself is
# built on Windows; this checks the script CPack will use there.
set -euo pipefail
app="$1"
skip() { echo "SAUTÉ : $*"; exit 77; }
fail() { echo "ÉCHEC : $*" >&2; exit 1; }
build=$(dirname "$app")
while [ "$build" != "/" ] && [ ! -f "$build/CPackConfig.cmake" ]; do build=$(dirname "$build"); done
[ -f "$build/CPackConfig.cmake" ] || skip "CPackConfig.cmake introuvable au-dessus de $app"
script="$build/packaging/windows/NSIS.template.in"
[ -f "$script" ] || fail "script NSIS non produit : $script"

# Each asking page has the skip function just before it; the progress page closes by itself.
for page in WELCOME DIRECTORY STARTMENU FINISH; do
  grep -B1 -x "  !insertmacro MUI_PAGE_${page}.*" "$script" | head -1 \
    | grep -qx "  !define MUI_PAGE_CUSTOMFUNCTION_PRE JardinorSkipWhenPassive" || fail "page $page sans mode passif"
done
grep -B1 -x "  !insertmacro MUI_PAGE_INSTFILES" "$script" | head -1 \
  | grep -qx "  !define MUI_PAGE_CUSTOMFUNCTION_PRE JardinorCloseWhenPassive" || fail "page de progression"
grep -qx "  Page custom JardinorInstallOptionsPage" "$script" || fail "page d'options sans mode passif"
! grep -qx "  Page custom InstallOptionsPage" "$script" || fail "page d'options encore présente"
[ "$(grep -c "MUI_PAGE_CUSTOMFUNCTION_PRE" "$script")" -eq 5 ] || fail "nombre de fonctions de page"

# The functions reach the script through CPACK_NSIS_DEFINES, as CPack reads
# its configuration back (NSIS's own ${...} macros kept as they are).
defines="$(mktemp)"
trap 'rm -f "$defines" "$defines.cmake"' EXIT
printf 'include("%s")\nfile(WRITE "%s" "${CPACK_NSIS_DEFINES}")\n' "$build/CPackConfig.cmake" "$defines" > "$defines.cmake"
cmake -P "$defines.cmake" || fail "CPackConfig.cmake illisible"
grep -qx '    ${GetParameters} $R9' "$defines" || fail "lecture de la ligne de commande absente : $(cat "$defines")"
grep -qx '    ${GetOptions} $R9 /PASSIVE $R8' "$defines" || fail "lecture de /PASSIVE absente"
for fn in JardinorReadPassive JardinorSkipWhenPassive JardinorCloseWhenPassive JardinorInstallOptionsPage; do
  grep -qx "  Function $fn" "$defines" || fail "fonction $fn absente"
done
[ "$(grep -c '^  FunctionEnd$' "$defines")" -eq 4 ] || fail "fonctions incomplètes"
grep -q 'set(CPACK_NSIS_IGNORE_LICENSE_PAGE "ON")' "$build/CPackConfig.cmake" || fail "page de licence"
echo "nsis passive: ok"
