#!/usr/bin/env bash
# Benchmarks, not tests: each figure is measured side by side with a floor in
# the same run and printed as a ratio.
#   1. start-up under Wine: VekDns.exe against an empty window built the same way,
#      and against its own window written plainly (the cost of the window, and
#      the cost of everything else)
#   2. the store natively: LoadConnections and UpdateConnections of 26 records
#      against the same cipher calls and whole-file reads and writes alone
#   3. VekDnsCmd.exe's comprobar and aplicar under Wine, from process start to
#      exit, against a console program that makes the same cipher calls and
#      file reads and writes
#   4. resumen natively: a line of 80,000 members against the same bytes
#      without names, and three such lines against ordinary records
#   5. the size of both programs and VekDns.exe's memory while its window is shown
# Builds in build/bench (optimised, no sanitizers) with its own Wine prefix and
# session. Installs what is missing first.
#
#   scripts/bench.sh [START_RUNS [STORE_ITERATIONS [CONSOLE_RUNS]]]     (defaults: 20, 3000 and 20)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start_runs=${1:-20}
store_iterations=${2:-3000}
console_runs=${3:-20}
start_warmup=3

scripts/setup.sh

jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8
out=$root/build/bench/results
mkdir -p "$out"

echo "== Compilando (build/bench/native: -O2 sin sanitizers; build/bench/win: Release)"
cmake --preset bench-native >/dev/null
cmake --build --preset bench-native -j "$jobs" --target vekbench_store vekbench_json >/dev/null
cmake --preset bench-win >/dev/null
cmake --build --preset bench-win -j "$jobs" --target VekDns VekDnsCmd vek_standin_full vekbench_floor vekbench_window \
  vekbench_startup vekbench_console vekbench_console_floor >/dev/null

vekdns_exe=build/bench/win/src/app/VekDns.exe
vekdnscmd_exe=build/bench/win/src/cli/VekDnsCmd.exe
floor_exe=build/bench/win/bench/vekbench_floor.exe
window_exe=build/bench/win/bench/vekbench_window.exe

echo "== Almacén nativo ($store_iterations + $store_iterations operaciones alternas)"
store_folder=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then store_folder=/dev/shm; fi
build/bench/native/bench/vekbench_store --folder "$store_folder" --iterations "$store_iterations" --rounds 10 \
  >"$out/store.txt"

echo "== resumen nativo (líneas anchas)"
build/bench/native/bench/vekbench_json 5 >"$out/json.txt"

echo "== Arranque bajo Wine ($start_warmup + $start_runs ejecuciones de cada programa, alternas)"
# Each program from a scratch folder of its own with nothing beside it: VekDns
# shows its window without settings.
scratch=$root/build/bench/startup
rm -rf "$scratch"
mkdir -p "$scratch/floor" "$scratch/window" "$scratch/vekdns"
cp "$floor_exe" "$scratch/floor/Floor.exe"
cp "$window_exe" "$scratch/window/Window.exe"
cp "$vekdns_exe" "$scratch/vekdns/VekDns.exe"

# The console programs: each with VekDns.ini and the stand-in VEK.dll beside
# it, and a VEK folder of its own whose 26 records are put back before each run.
console=$root/build/bench/console
rm -rf "$console"
for side in cmd floor; do
  mkdir -p "$console/$side/program" "$console/$side/vek"
  printf '[VEK]\r\nDnsHostName=vek.empresa.es\r\nFileCipherKey=BancoKey\r\n' >"$console/$side/program/VekDns.ini"
  cp build/bench/win/standin/full/VEK.dll "$console/$side/program/"
  printf '[VEK]\r\n' >"$console/$side/vek/Vekconf.cfg"  # VEK's own settings: only their presence matters
done
cp "$vekdnscmd_exe" "$console/cmd/program/VekDnsCmd.exe"
cp build/bench/win/bench/vekbench_console_floor.exe "$console/floor/program/Floor.exe"
build/bench/native/bench/vekbench_store --write-connections "$console/Vekconex.cfg"

source scripts/wine-session.sh
vek_open_session "$root/build/bench/win/wineprefix"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
vek_wine build/bench/win/bench/vekbench_startup.exe "$start_warmup" "$start_runs" \
  floor "$(winpath "$scratch/floor/Floor.exe")" window "$(winpath "$scratch/window/Window.exe")" \
  vekdns "$(winpath "$scratch/vekdns/VekDns.exe")" \
  </dev/null >"$out/startup.raw"
tr -d '\r' <"$out/startup.raw" >"$out/startup.txt"

echo "== Programa de consola bajo Wine ($start_warmup + $console_runs ejecuciones de cada orden, alternas)"
console_args=()
for command in comprobar aplicar; do
  console_args+=("cmd_$command" "$(winpath "$console/cmd/program/VekDnsCmd.exe")" "$command" "$(winpath "$console/cmd/vek")"
    "floor_$command" "$(winpath "$console/floor/program/Floor.exe")" "$command" "$(winpath "$console/floor/vek")")
done
# Through the build tree's wine-run, as the tests: the host name resolves from
# tests/support/hosts, in a network namespace of its own, and no lookup leaves the machine.
build/bench/win/wine-run build/bench/win/bench/vekbench_console.exe "$start_warmup" "$console_runs" "$(winpath "$console/Vekconex.cfg")" \
  "${console_args[@]}" </dev/null >"$out/console.raw"
tr -d '\r' <"$out/console.raw" >"$out/console.txt"

strip_size() {  # FILE: its size without symbols
  local copy
  copy=$(mktemp)
  i686-w64-mingw32-strip -o "$copy" "$1"
  stat -c %s "$copy"
  rm -f "$copy"
}
{
  echo "vekdns.size $(stat -c %s "$vekdns_exe")"
  echo "floor.size $(stat -c %s "$floor_exe")"
  echo "vekdns.stripped $(strip_size "$vekdns_exe")"
  echo "floor.stripped $(strip_size "$floor_exe")"
  echo "window.size $(stat -c %s "$window_exe")"
  echo "window.stripped $(strip_size "$window_exe")"
  echo "vekdnscmd.size $(stat -c %s "$vekdnscmd_exe")"
  echo "vekdnscmd.stripped $(strip_size "$vekdnscmd_exe")"
} >"$out/size.txt"

# The table. Every figure comes from this run.
cat "$out/store.txt" "$out/json.txt" "$out/startup.txt" "$out/console.txt" "$out/size.txt" | python3 bench/table.py
echo "Datos en bruto: $out"
