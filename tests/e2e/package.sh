#!/usr/bin/env bash
# The Debian package: built with cpack, its control fields and files checked,
# then installed with apt and started headless from /usr/bin. Installing
# changes the machine, so it runs only as root with CI=true, or when asked
# with JARDINOR_E2E_INSTALL=1 (or --install); otherwise that part is skipped.
set -euo pipefail
app="$1"
install=0
[ "${2:-}" = "--install" ] && install=1
[ "${JARDINOR_E2E_INSTALL:-}" = "1" ] && install=1
[ "${CI:-}" = "true" ] && [ "$(id -u)" -eq 0 ] && install=1
skip() { echo "SAUTÉ : $*"; exit 77; }
fail() { echo "ÉCHEC : $*" >&2; exit 1; }

command -v cpack > /dev/null || skip "cpack absent"
command -v dpkg-deb > /dev/null || skip "dpkg-deb absent"
build=$(dirname "$app")
while [ "$build" != "/" ] && [ ! -f "$build/CPackConfig.cmake" ]; do build=$(dirname "$build"); done
[ -f "$build/CPackConfig.cmake" ] || skip "CPackConfig.cmake introuvable au-dessus de $app"

work=$(mktemp -d)
installed=0
cleanup() {
  if [ $installed -eq 1 ]; then apt-get remove -y -q zekora-jardinor > /dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/out/zekora-jardinor_*.deb 2> /dev/null | head -n 1)
[ -n "$deb" ] || fail "aucun paquet produit"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "zekora-jardinor" ] || fail "nom du paquet"
[ "$(field Version)" = "1.0.4" ] || fail "version : $(field Version)"
[ "$(field Section)" = "misc" ] || fail "section : $(field Section)"
field Depends | grep -q "fonts-noto-color-emoji" || fail "dépendance à la police emoji absente : $(field Depends)"
field Depends | grep -q "libqt6widgets6" || fail "dépendances de bibliothèques absentes : $(field Depends)"

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' > "$work/files.txt"
for f in /usr/bin/jardinor /usr/libexec/zekora-jardinor/jardinor-install-update \
  /usr/share/polkit-1/actions/com.zekora.Jardinor.update.policy \
  /usr/share/applications/com.zekora.Jardinor.desktop \
  /usr/share/metainfo/com.zekora.Jardinor.metainfo.xml \
  /usr/share/icons/hicolor/32x32/apps/com.zekora.Jardinor.png \
  /usr/share/icons/hicolor/128x128/apps/com.zekora.Jardinor.png \
  /usr/share/icons/hicolor/256x256/apps/com.zekora.Jardinor.png; do
  grep -qxF "$f" "$work/files.txt" || fail "fichier absent du paquet : $f"
done

dpkg-deb -x "$deb" "$work/root"
desktop="$work/root/usr/share/applications/com.zekora.Jardinor.desktop"
grep -qxF "Name=ZEKORA Jardinor" "$desktop" || fail "nom dans le menu"
grep -qxF "Exec=jardinor" "$desktop" || fail "commande du menu"
grep -qxF "Icon=com.zekora.Jardinor" "$desktop" || fail "icône du menu"
if command -v desktop-file-validate > /dev/null; then desktop-file-validate "$desktop" || fail "entrée de menu invalide"; fi
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/com.zekora.Jardinor.metainfo.xml" \
    > "$work/appstream.log" 2>&1 || { cat "$work/appstream.log" >&2; fail "métadonnées AppStream invalides"; }
fi
# pkexec runs the update helper at the path the application was built with, and only that one.
grep -qF "<annotate key=\"org.freedesktop.policykit.exec.path\">/usr/libexec/zekora-jardinor/jardinor-install-update</annotate>" \
  "$work/root/usr/share/polkit-1/actions/com.zekora.Jardinor.update.policy" || fail "règle pkexec de l'outil de mise à jour"
if command -v xmllint > /dev/null; then
  xmllint --noout "$work/root/usr/share/polkit-1/actions/com.zekora.Jardinor.update.policy" || fail "règle pkexec invalide"
fi
head -c 8 "$work/root/usr/share/icons/hicolor/128x128/apps/com.zekora.Jardinor.png" | od -An -c | grep -q 'P   N   G' \
  || fail "l'icône n'est pas un PNG"

if [ $install -eq 0 ]; then
  echo "package: paquet vérifié ($(basename "$deb")) ; installation sautée (root avec CI=true, ou JARDINOR_E2E_INSTALL=1)"
  exit 0
fi
[ "$(id -u)" -eq 0 ] || fail "l'installation avec apt demande les droits root"

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q "$deb" > "$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "installation avec apt"; }
installed=1
[ -x /usr/bin/jardinor ] || fail "/usr/bin/jardinor absent après installation"
[ -f /usr/share/applications/com.zekora.Jardinor.desktop ] || fail "entrée de menu absente après installation"
helper=/usr/libexec/zekora-jardinor/jardinor-install-update
[ "$(stat -c '%u %a' "$helper")" = "0 755" ] || fail "outil de mise à jour : propriétaire ou droits $(stat -c '%u %a' "$helper")"
unset DISPLAY WAYLAND_DISPLAY || true
QT_QPA_PLATFORM=offscreen /usr/bin/jardinor --data-dir "$work/data" --today 2026-03-15 --dump-text > "$work/dump.txt" \
  || fail "démarrage du programme installé"
grep -qxF "Tableau de bord" "$work/dump.txt" || fail "le programme installé n'affiche pas le tableau de bord"
grep -qxF "v1.0.4" "$work/dump.txt" || fail "version absente"
echo "package: installé avec apt et démarré sans écran"
