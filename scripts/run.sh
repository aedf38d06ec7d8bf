#!/usr/bin/env bash
# Builds VekDns, makes a demo VEK installation and starts the program on it under
# Wine: on the current display, or on a virtual one started (and named) here.
# Installs what is missing first.
#
#   scripts/run.sh            the window, VekDns.exe, on the demo installation
#   scripts/run.sh --consola  the console program instead: scripts/demo-console.sh
#                             runs comprobar, aplicar --copia, comprobar and
#                             restaurar --ultima on it, as an administrator would
#   scripts/run.sh --captura  the window until its picture is taken
#                             (build/win/ventana.png), then the end
#
# Without a display, the window is on a virtual one: the script saves a picture
# of it, and says how to look at it live and how to end the demo.
#
# The demo installation is in the Wine prefix's C: drive, where the guide puts
# VEK: C:\VEK, with VEK's files, the stand-in VEK.dll, and VekDns.exe with its
# settings beside them; and C:\Program Files\VekDns, with VekDnsCmd.exe and its
# own VekDns.ini.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

console=false
capture_only=false
case "${1:-}" in
  "") ;;
  --consola) console=true ;;
  --captura) capture_only=true ;;
  *) echo "uso: scripts/run.sh [--consola | --captura]" >&2; exit 2 ;;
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

# The connections as VekDns finds them, and as it leaves them.
show() { "$fixture" dump "$demo/VekDns.ini" "$demo/Vekconex.cfg"; }
cat <<TXT

Instalación de demostración del VEK: C:\\VEK ($demo)
  (en el diálogo de carpetas de Wine: Mi PC > C: > VEK)
Conexiones, antes y después:  $(printf '%q ' "$fixture" dump "$demo/VekDns.ini" "$demo/Vekconex.cfg")
Pantalla: $DISPLAY${VEK_STARTED_DISPLAY:+ (virtual, iniciada por este guion)}

TXT
show
echo
echo "== Iniciando VekDns.exe"
# What Wine says on its standard error (a drive without a volume label, say)
# is no part of the demo: it goes to a log, named if the program fails.
wine_log="$root/build/win/run-wine.log"
shot="$root/build/win/ventana.png"
rm -f "$shot"
set +e
# Through the build tree's wine-run, as the tests: no name lookup leaves the
# machine, and the demo's host name resolves from tests/support/hosts.
(cd "$demo" && "$root/build/win/wine-run" VekDns.exe 2>"$wine_log" </dev/null) &
program=$!
# Ctrl+C ends this script, and with it the Wine session (the program) and the
# virtual display started here.
trap 'echo; echo "Interrumpido: se cierran VekDns, Wine y la pantalla virtual."; exit 130' INT TERM
# The window, once Wine's desktop shows it, in a picture of the screen.
for _ in $(seq 120); do
  xdotool search --onlyvisible --name '^Actualiza direcci' >/dev/null 2>&1 && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.5
done
if kill -0 "$program" 2>/dev/null; then
  sleep 1  # the controls are drawn right after the window shows
  # Wine's desktop, 1024x768, at the screen's top left.
  import -display "$DISPLAY" -window root -crop 1024x768+0+0 +repage "$shot" 2>/dev/null
fi
if [ -n "${VEK_STARTED_DISPLAY:-}" ]; then
  cat <<TXT
No hay ninguna pantalla a la vista: la ventana de VekDns está en la pantalla
virtual $DISPLAY (Xvfb), dentro del escritorio de Wine.
  Captura de la pantalla: ${shot}$([ -f "$shot" ] || echo ' (no se pudo hacer)')
  Otra captura, cuando quiera:  DISPLAY=$DISPLAY import -window root captura.png
  Verla y usarla en vivo:  x11vnc -display $DISPLAY -localhost (paquete x11vnc),
    y un visor VNC en localhost:5900
Para terminar la demostración: Ctrl+C aquí (o cierre la ventana desde el visor).
TXT
else
  echo "La ventana de VekDns está en la pantalla $DISPLAY$([ -f "$shot" ] && echo " (captura: $shot)")."
  echo "Para terminar la demostración: Ctrl+C aquí (o cierre la ventana desde el visor)."
fi
if $capture_only; then
  # Only the picture: the program ends with the session.
  [ -f "$shot" ] || { echo "run.sh: la ventana no apareció; lo que dijo Wine está en $wine_log" >&2; exit 1; }
  exit 0
fi
wait "$program"
code=$?
set -e
echo "VekDns.exe terminó con el código $code"
[ "$code" -eq 0 ] || echo "Lo que dijo Wine: $wine_log"
echo
show
