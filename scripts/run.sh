#!/usr/bin/env bash
# Builds VekDns, makes a demo VEK installation and starts the program on it under
# Wine: on the current display, or on a virtual one started (and named) here.
# Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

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
cmake --build --preset win -j "$jobs" --target VekDns vek_standin_full >/dev/null

# The demo: VEK's two configuration files, the stand-in cipher library, and
# VekDns with its settings beside it, all in one installation folder.
demo="$root/build/demo/VEK"
fixture="$root/build/native/tools/fixture/vekfixture"
rm -rf "$demo"
mkdir -p "$demo"
cp build/win/src/app/VekDns.exe build/win/standin/full/VEK.dll "$demo/"
printf '[VEK]\r\nDnsHostName=vek.empresa.es\r\nFileCipherKey=DemoClav\r\n' >"$demo/VekDns.ini"
printf 'Configuración de demostración del VEK\r\n' >"$demo/Vekconf.cfg"
"$fixture" sample "$demo/Vekconex.plain"
"$fixture" encrypt "$demo/VekDns.ini" "$demo/Vekconex.plain" "$demo/Vekconex.cfg"
rm "$demo/Vekconex.plain"

show="$fixture dump $demo/VekDns.ini $demo/Vekconex.cfg"
cat <<TXT

Instalación de demostración del VEK: $demo
  (en el diálogo de carpetas de Wine: Mi PC > / > ... o la unidad Z: hasta esa carpeta)
Conexiones, antes y después:  $show
Pantalla: $DISPLAY${VEK_STARTED_DISPLAY:+ (virtual, iniciada por este guion)}

TXT
$show
echo
echo "== Iniciando VekDns.exe"
set +e
(cd "$demo" && vek_wine VekDns.exe)
code=$?
set -e
echo "VekDns.exe terminó con el código $code"
echo
$show
