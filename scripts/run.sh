#!/usr/bin/env bash
# Builds VekDns, makes a demo VEK installation and starts the program on it under
# Wine: on the current display, or on a virtual one started (and named) here.
# Installs what is missing first.
#
#   scripts/run.sh            the window, VekDns.exe, on the demo installation
#   scripts/run.sh --consola  the console program instead: scripts/demo-console.sh
#                             runs comprobar, aplicar --copia, comprobar and
#                             restaurar --ultima on it, as an administrator would
#
# The demo installation is in the Wine prefix's C: drive, where the guide puts
# VEK: C:\VEK, with VEK's files, the stand-in VEK.dll, and VekDns.exe with its
# settings beside them; and C:\Program Files\VekDns, with VekDnsCmd.exe and its
# own VekDns.ini.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

console=false
case "${1:-}" in
  "") ;;
  --consola) console=true ;;
  *) echo "uso: scripts/run.sh [--consola]" >&2; exit 2 ;;
esac

scripts/setup.sh

jobs=$(nproc)
source scripts/wine-session.sh
# When the program ends (or this script does), so do the Wine server and the
# virtual display started here; a display that was already there stays.
vek_open_session "$root/build/win/wineprefix"

echo "== Compilando"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs" --target vekfixture >/dev/null
cmake --preset win >/dev/null
cmake --build --preset win -j "$jobs" --target VekDns VekDnsCmd vek_standin_full >/dev/null

# The demo: VEK's two configuration files, the stand-in cipher library, and
# VekDns with its settings beside them, all in VEK's folder; the console
# program in a folder of its own.
demo="$WINEPREFIX/drive_c/VEK"
program="$WINEPREFIX/drive_c/Program Files/VekDns"
fixture="$root/build/native/tools/fixture/vekfixture"
settings='[VEK]\r\nDnsHostName=vek.empresa.es\r\nFileCipherKey=DemoClav\r\n'
rm -rf "$demo" "$program"
mkdir -p "$demo" "$program"
cp build/win/src/app/VekDns.exe build/win/standin/full/VEK.dll "$demo/"
printf "$settings" >"$demo/VekDns.ini"
cp build/win/src/cli/VekDnsCmd.exe "$program/"
printf "$settings" >"$program/VekDns.ini"
printf 'Configuración de demostración del VEK\r\n' >"$demo/Vekconf.cfg"
"$fixture" sample "$demo/Vekconex.plain"
"$fixture" encrypt "$demo/VekDns.ini" "$demo/Vekconex.plain" "$demo/Vekconex.cfg"
rm "$demo/Vekconex.plain"

if $console; then
  echo "== VekDnsCmd en una consola (cmd), sobre la instalación de demostración"
  echo
  scripts/demo-console.sh
  exit 0
fi

show="$fixture dump $demo/VekDns.ini $demo/Vekconex.cfg"
cat <<TXT

Instalación de demostración del VEK: C:\\VEK ($demo)
  (en el diálogo de carpetas de Wine: Mi PC > C: > VEK)
Conexiones, antes y después:  $show
Pantalla: $DISPLAY${VEK_STARTED_DISPLAY:+ (virtual, iniciada por este guion)}

TXT
$show
echo
echo "== Iniciando VekDns.exe"
set +e
# Through the build tree's wine-run, as the tests: no name lookup leaves the
# machine, and the demo's host name resolves from tests/support/hosts.
(cd "$demo" && "$root/build/win/wine-run" VekDns.exe)
code=$?
set -e
echo "VekDns.exe terminó con el código $code"
echo
$show
