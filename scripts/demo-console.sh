#!/usr/bin/env bash
# VekDnsCmd as an administrator sees it in a console (cmd) on the demo
# installation that scripts/run.sh makes: comprobar, aplicar --copia, comprobar
# and restaurar --ultima, as the console example of package/LEEME.txt runs them,
# with VekDnsCmd.exe in C:\Program Files\VekDns, VEK in C:\VEK and its VEK.dll
# named by --biblioteca and checked by --huella. Prints each command line, what
# it writes (output and errors) and its exit code. scripts/run.sh --consola
# makes the installation, opens the Wine session and calls this.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-session.sh
build_win=$PWD/build/win

: "${WINEPREFIX:?demo-console: ejecútelo con scripts/run.sh --consola}"
drive_c="$WINEPREFIX/drive_c"
if [ ! -f "$drive_c/VEK/Vekconex.cfg" ] || [ ! -f "$drive_c/Program Files/VekDns/VekDnsCmd.exe" ]; then
  echo "demo-console: no está la instalación de demostración; ejecute scripts/run.sh --consola" >&2
  exit 1
fi

# What the administrator sets first, as in the guide; cmd sees both through
# the environment that Wine passes on.
export VEKDNSCMD='"C:\Program Files\VekDns\VekDnsCmd.exe"'
HUELLA=$(sha256sum "$drive_c/VEK/VEK.dll" | cut -d' ' -f1)
export HUELLA

# One command line in cmd, from C:\, followed by the echo %ERRORLEVEL% that
# shows its exit code, both run by cmd itself.
run() {
  printf 'C:\\> %s\n' "$1"
  printf '@echo off\r\n%s\r\necho C:\\^> echo %%%%ERRORLEVEL%%%%\r\necho %%ERRORLEVEL%%\r\n' "$1" \
    >"$drive_c/vekdns-demo.cmd"
  # cmd ends with the exit code of the line, which is no failure of this script.
  # Through wine-run, as the tests: the host name resolves from tests/support/hosts, and no lookup leaves the machine.
  (cd "$drive_c" && "$build_win/wine-run" cmd /c 'C:\vekdns-demo.cmd' 2>&1 </dev/null) | tr -d '\r' || true
  rm -f "$drive_c/vekdns-demo.cmd"
}

printf 'C:\\> set VEKDNSCMD=%s\n' "$VEKDNSCMD"
printf 'C:\\> set HUELLA=%s\n' "$HUELLA"
run '%VEKDNSCMD% comprobar "C:\VEK" --biblioteca "C:\VEK\VEK.dll" --huella %HUELLA%'
run '%VEKDNSCMD% aplicar "C:\VEK" --copia --biblioteca "C:\VEK\VEK.dll" --huella %HUELLA%'
run '%VEKDNSCMD% comprobar "C:\VEK" --biblioteca "C:\VEK\VEK.dll" --huella %HUELLA%'
run '%VEKDNSCMD% restaurar "C:\VEK" --ultima --biblioteca "C:\VEK\VEK.dll" --huella %HUELLA%'
